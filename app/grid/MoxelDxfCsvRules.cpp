// The DXF-CSV export's column titles and per-object rules.
#include "MoxelDxfCsvRules.h"
#include "MoxelDwgCatalogue.h"
#include "rb.h"
#include "strmfc.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>

// ---- Row state ---------------------------------------------------------------------------------

DxfCsvRowState::DxfCsvRowState() : m_pos(kCodes, -1) {}

// The rules look columns up by group code for each row, so the scan over the codes is done once
// here and kept as a table indexed by code.
void DxfCsvRowState::lookup(const std::vector<short>& codes)
{
    std::fill(m_pos.begin(), m_pos.end(), -1);
    m_type = -1;
    // Runs from the last column to the first, so the lowest index is written last and stands. With
    // the codes RTDXF0, 10, 40, 10 the entry for 10 is set to 3, then to 1. Codes outside 0 to
    // 1071, RTDXF0 apart, get no position.
    for (size_t i = codes.size(); i-- > 0;) {
        short c = codes[i];
        if (c == RTDXF0)
            m_type = static_cast<int>(i);
        else if (c >= 0 && c < kCodes)
            m_pos[static_cast<size_t>(c)] = static_cast<int>(i);
    }
    // A section name left from an earlier table would otherwise decide how the first rows of the
    // next one are treated.
    m_sSection.Empty();
    m_bReady = true;
}

int DxfCsvRowState::at(int code) const
{
    // Has to come before the range test: RTDXF0 lies beyond kCodes and would give -1.
    if (code == RTDXF0)
        return m_type;
    return code >= 0 && code < kCodes ? m_pos[static_cast<size_t>(code)] : -1;
}

// ---- Column titles -----------------------------------------------------------------------------

namespace {

// Both ends belong to the range; a single code has first equal to last. The search stops at the
// first hit, so an overlapping row added further down has no effect on the shared codes.
struct CodeTitle {
    short first, last;
    const char* title;
    bool leftOut;
};

// Titles by group code; codes not listed take their title from their value type.
const CodeTitle kCodeTitles[] = {
    {1, 1, "text", false},        {2, 2, "name", false},        {3, 4, "text", false},
    {5, 5, "handle", true},       {6, 6, "linetype", false},    {7, 7, "style", false},
    {8, 8, "layer", false},       {9, 9, "var", false},         {38, 38, "elev", false},
    {39, 39, "thick", false},     {62, 62, "color", false},     {66, 66, "seq", false},
    {67, 67, "paper", false},     {100, 100, "class", true},    {102, 102, "ctl", true},
    {105, 105, "handle", true},   {210, 210, "ext", false},     {370, 370, "lwt", false},
    {380, 380, "plotst", false},  {440, 440, "trans", false},   {1000, 1001, "text", true},
    {1002, 1002, "ctl", true},    {1003, 1003, "text", true},   {1004, 1004, "bin", true},
    {1005, 1005, "id", true},     {1010, 1012, "pt", true},     {1013, 1013, "vect", true},
    {1040, 1042, "real", true},   {1070, 1071, "int", true},    {RTDXF0, RTDXF0, "type", false},
};

struct TypeTitle {
    short type;
    const char* title;
    bool leftOut;
};

const TypeTitle kTypeTitles[] = {
    {RBBOOL, "bool", false},     {RBSMALL, "char", false},   {RTSHORT, "int", false},
    {RTLONG, "long", false},     {RTINT64, "i64", false},    {RTSTR, "string", false},
    {RTPOINT, "pt", false},      {RT3DPOINT, "pt", false},   {RTREAL, "real", false},
    {RBANGLE, "angle", false},   {5008, "angle", false},     {RTBINARY, "binary", true},
    {RTENAME, "id", true},
};

} // namespace

// Looks in kCodeTitles first and asks dxftypex for the value type only when no range holds the
// code, so 38 is "elev" whatever its type. A code found in neither table gives null with leftOut
// false, so the title itself has to be tested.
const char* DxfCsvColumnTitle(short code, bool* leftOut)
{
    const char* title = nullptr;
    bool out = false;
    for (const CodeTitle& t : kCodeTitles)
        if (code >= t.first && code <= t.last) {
            title = t.title;
            out = t.leftOut;
            break;
        }
    if (!title) {
        short type = dxftypex(code);
        for (const TypeTitle& t : kTypeTitles)
            if (type == t.type) {
                title = t.title;
                out = t.leftOut;
                break;
            }
    }
    if (leftOut)
        *leftOut = out;
    return title;
}

// ---- Release 12 clean-up -----------------------------------------------------------------------

namespace {

// Stops at the first value of 0 or less, so a list without its closing 0 would be read past its
// end.
bool listed(short code, const short* further)
{
    for (; further && *further > 0; ++further)
        if (*further == code)
            return true;
    return false;
}

// The value type is tried first: angles and the type column pass whatever their number, and the
// ranges decide for the rest.
bool r12Code(short code)
{
    short type = dxftypex(code);
    if (type == RBANGLE || type == RTDXF0)
        return true;
    return (code >= 1 && code <= 79) || code == 105 || (code >= 140 && code <= 149) || (code >= 170 && code <= 179) ||
           (code >= 210 && code <= 239) || code == 999 || (code >= 1000 && code <= 1079);
}

} // namespace

void ClearNonR12Cells(DxfCsvRow* row, const std::vector<short>& codes, const short* further)
{
    // The shorter of the two lengths bounds the loop, so neither vector is read past its end.
    size_t n = std::min(row->size(), codes.size());
    for (size_t i = 0; i < n; ++i)
        if (!r12Code(codes[i]) || listed(codes[i], further))
            (*row)[i].Empty();
}

// ---- Row rules ---------------------------------------------------------------------------------

namespace {

// One row under the rules: its cells by group code through the export's positions.
class RowRules {
public:
    // Keeps references only, so all four arguments must outlive the object. The type must not be
    // the row's own cell: setType would then change what is() answers while rules are still
    // running.
    RowRules(DxfCsvRow& row, const std::vector<short>& codes, const DxfCsvRowState& state, const CStringA& type)
        : m_row(row), m_codes(codes), m_state(state), m_type(type)
    {
    }

    // Tells whether the table has the column, not whether this row has a value in it; an empty
    // cell counts as present.
    bool has(int code) const { return m_state.at(code) >= 0; }
    bool is(const char* type) const { return DxfCsvNameIs(std::string_view(m_type, m_type.GetLength()), type); }
    // The cell of a code; an empty text when the export has no such column.
    const CStringA& cell(int code) const
    {
        // One shared empty text stands in for absent columns, so callers can hold a reference
        // without a test. A reference to a real cell shows later blanking too.
        static const CStringA none;
        int p = m_state.at(code);
        return p >= 0 ? m_row[static_cast<size_t>(p)] : none;
    }
    CStringA* place(int code)
    {
        int p = m_state.at(code);
        return p >= 0 ? &m_row[static_cast<size_t>(p)] : nullptr;
    }
    void blank(int code)
    {
        if (CStringA* c = place(code))
            c->Empty();
    }
    void blankWhen(int code, const char* value)
    {
        // Compares text, not numbers: "0" does not clear a cell that reads "0.0", so each rule
        // must spell the default as the cell does.
        CStringA* c = place(code);
        if (c && *c == value)
            c->Empty();
    }
    void blankExcept(std::initializer_list<short> keep)
    {
        // The type cell survives whatever the list says; with an empty list it is all that
        // remains. Unlike blank, this reaches every column of a code, not just the first.
        int type = m_state.at(RTDXF0);
        for (size_t i = 0; i < m_row.size() && i < m_codes.size(); ++i)
            if (static_cast<int>(i) != type && std::find(keep.begin(), keep.end(), m_codes[i]) == keep.end())
                m_row[i].Empty();
    }
    void clearNonR12(const short* further) { ClearNonR12Cells(&m_row, m_codes, further); }
    void setType(const CStringA& name)
    {
        if (CStringA* c = place(RTDXF0))
            *c = name;
    }

private:
    DxfCsvRow& m_row;
    const std::vector<short>& m_codes;
    const DxfCsvRowState& m_state;
    const CStringA& m_type; // the type as the row came in
};

// The DXF class behind a proxy's 91 value: the drawing's class n - 500, else one of the solids.
CStringA proxyClass(const CStringA& value, const CStringAArray& classNames)
{
    int n = atoi(value);
    // 502 gives index 2, the third class name. An empty cell reads as 0, so index -500 fails the
    // range test, and the switch ends in an empty name.
    int index = n - 500;
    if (index >= 0 && index < classNames.GetSize())
        return classNames[index];
    switch (n) {
    case 37: return "REGION";
    case 38: return "3DSOLID";
    case 39: return "BODY";
    default: return CStringA();
    }
}

void proxyRule(RowRules& r, const CStringAArray& classNames, CStringAArray* proxyNames)
{
    CStringA name = proxyClass(r.cell(91), classNames);
    // Without a name the row keeps both its proxy type and its 91 value. With one, only the cell
    // is renamed: is() goes on testing the incoming type, so the rules of the new name do not run
    // on this row.
    if (!name.IsEmpty()) {
        r.setType(name);
        r.blank(91);
        if (strifind(name, *proxyNames) < 0)
            proxyNames->Add(name);
    }
    r.blank(90);
    r.blankWhen(70, "0");
    r.blank(71);
    r.blank(97);
    r.blankWhen(94, "0");
    for (int code : {160, 161, 162, 310, 311})
        r.blank(code);
}

// These codes lie inside the ranges r12Code accepts, so they would survive ClearNonR12Cells unless
// listed.
const short kTableFurther[] = {145, 171, 172, 173, 174, 175, 176, 177, 178, 179, 0};
const short kHatchFurther[] = {72, 75, 76, 77, 78, 79, 0};
const short kMTextFurther[] = {11, 31, 41, 42, 43, 44, 46, 70, 71, 72, 73, 74, 0};
const short kMLeaderFurther[] = {40,  41,  42,  43,  44,  45,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,
                                 140, 141, 142, 143, 145, 170, 171, 172, 173, 174, 175, 176, 177, 178, 179, 0};

// Cuts a cell at the first occurrence of a character.
void cutAt(CStringA* cell, char c)
{
    // An absent column comes in as null and counts as nothing found.
    int at = cell ? cell->Find(c) : -1;
    if (at >= 0)
        *cell = cell->Left(at);
}

// The type rules, tried in order; several can apply. The VIEWPORT rule, which ends a row, comes last.
void typeRules(RowRules& r, DWORD* flags, const CStringAArray& classNames, CStringAArray* proxyNames)
{
    // The has() guards ask about the table's columns. When one of them is missing the whole rule
    // is skipped, and the row keeps its defaults in the others.
    if ((r.is("ACAD_PROXY_ENTITY") || r.is("ACAD_PROXY_OBJECT")) && r.has(90) && r.has(91))
        proxyRule(r, classNames, proxyNames);
    if (r.is("ACAD_TABLE") && r.has(95) && r.has(96))
        r.clearNonR12(kTableFurther);
    if (r.is("BLOCK_RECORD") && r.has(280) && r.has(281)) {
        r.blankWhen(280, "1");
        r.blankWhen(281, "0");
    }
    // The 11 cell, the major axis end point, stays: without it the ellipse cannot be drawn.
    if (r.is("ELLIPSE") && r.has(11) && r.has(41))
        r.blankWhen(41, "0.0");
    if (r.is("DIMSTYLE") && r.has(73) && r.has(74) && r.has(77))
        for (int code : {73, 74, 77, 45, 46, 47, 48})
            r.blankWhen(code, "0");
    if (r.is("DIMENSION") && r.has(70) && r.has(73) && r.has(74) && r.has(75)) {
        r.blankWhen(70, "0");
        // Only the exact texts "0" and "32" go; a value such as 33 stays.
        r.blankWhen(70, "32");
        for (int code : {73, 74, 75, 280})
            r.blankWhen(code, "0");
    }
    if (r.is("HATCH") && r.has(70) && r.has(71)) {
        r.blankWhen(70, "0");
        r.blankWhen(71, "0");
        for (int code : {42, 43, 44, 47, 52})
            r.blankWhen(code, "0.0");
        r.clearNonR12(kHatchFurther);
    }
    if ((r.is("HELIX") || r.is("IMAGE")) && r.has(70))
        r.blankWhen(70, "0");
    if (r.is("LAYER") && r.has(370)) {
        r.blankWhen(370, "-3");
        r.blankWhen(290, "0");
    }
    if (r.is("LEADER") && r.has(73) && r.has(76)) {
        r.blankWhen(73, "3");
        r.blank(76);
    }
    if (r.is("LTYPE") && r.has(72) && r.has(73)) {
        r.blank(72);
        r.blank(73);
    }
    if (r.is("LWPOLYLINE") && r.has(70) && r.has(90)) {
        r.blank(90);
        r.blankWhen(70, "0");
        r.blankWhen(43, "0.0");
        r.blankWhen(370, "-3");
    }
    if (r.is("MLINE") && r.has(72)) {
        r.blankWhen(70, "0");
        r.blank(73);
    }
    if (r.is("MTEXT") && r.has(10)) {
        r.clearNonR12(kMTextFurther);
        cutAt(r.place(10), ' ');
        // Keeps what precedes the first comma: "2.5,0.2" becomes "2.5".
        cutAt(r.place(40), ',');
    }
    if (r.is("MULTILEADER"))
        r.clearNonR12(kMLeaderFurther);
    if (r.is("OLE2FRAME"))
        r.clearNonR12(nullptr);
    if (r.is("POLYLINE")) {
        *flags |= eDxfCsvSequence;
        const CStringA& f = r.cell(70);
        // Tests one bit, so 17 (16 + 1) raises the mesh flag and 8 does not.
        if (!f.IsEmpty() && (atoi(f) & 16))
            *flags |= eDxfCsvMesh;
    }
    if (r.is("STYLE") && r.has(40) && r.has(50) && r.has(71)) {
        r.blankWhen(40, "0.0");
        r.blankWhen(50, "0.0");
        r.blankWhen(71, "0");
    }
    if (r.is("VIEWPORT"))
        r.blankExcept({5, 8, 10, 40, 41, 67});
}

// The rules every object row passes before the type rules; false when the row is done.
bool commonRules(RowRules& r, DWORD* flags)
{
    const CStringA& three = r.cell(3);
    if (r.has(3) && !three.IsEmpty()) {
        // A 3 cell that repeats the name in 2 carries nothing new and must not raise eDxfCsvCode3,
        // which would keep the column.
        if ((r.is("BLOCK") || r.is("STYLE")) && three == r.cell(2))
            r.blank(3);
        else
            *flags |= eDxfCsvCode3;
    }
    // Comes before the 67 and 210 tests below, so a SEQEND row, emptied here, raises neither of
    // their flags.
    if (r.is("SEQEND") || r.is("ENDBLK"))
        r.blankExcept({});
    if (r.is("BLOCK") || r.is("ENDBLK")) {
        *flags |= eDxfCsvBlocks;
        r.blank(67);
        r.blankWhen(70, "0");
        // Ends the row's handling: block rows reach neither the paper and extrusion flags nor the
        // type rules.
        return false;
    }
    if (atoi(r.cell(67)) != 0)
        *flags |= eDxfCsvPaper;
    if (!r.cell(210).IsEmpty()) {
        const CStringA& ext = r.cell(210);
        // Two spellings of the default are known; any other text, even one of equal value, raises
        // the flag.
        if (ext == "0,0,1" || ext == "0.0,0.0,1.0")
            r.blank(210);
        else
            *flags |= eDxfCsvExtrusion;
    }
    return true;
}

} // namespace

bool DxfCsvNameIs(std::string_view text, const char* name)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const size_t length = strnlen(text.data(), text.size());
    // The test of name[i] keeps a longer text from running past the name's end: "LAYER" against
    // "LAY" fails at index 3.
    for (size_t i = 0; i < length; ++i)
        if (!name[i] || lower(text[i]) != lower(name[i]))
            return false;
    // Rejects a text that is only the beginning of the name, as "ATT" is of "ATTDEF".
    return name[length] == 0;
}

bool SimplifyDxfCsvRow(DxfCsvRow* row, const std::vector<short>& codes, DWORD* flags, const CStringAArray& classNames,
                       CStringAArray* proxyNames, DxfCsvRowState* state)
{
    // The rules reach cells by the columns' positions: a row of another width is not theirs.
    if (row->size() != codes.size())
        return false;
    if (!state->ready())
        state->lookup(codes);
    int typePos = state->at(RTDXF0);
    if (typePos < 0)
        return false;
    // A copy, because proxyRule may overwrite the type cell while RowRules still refers to this
    // text.
    const CStringA type = (*row)[static_cast<size_t>(typePos)];
    // The title row is recognised by its type cell and passes unchanged. It repeats the lookup
    // even when the state is ready, since the state may come from another table.
    if (DxfCsvNameIs(std::string_view(type, type.GetLength()), "TYPE")) {
        state->lookup(codes);
        return true;
    }
    if (state->at(2) < 0)
        return false;
    RowRules r(*row, codes, *state, type);
    // These rows open a new context: their name decides how the rows after them are handled, until
    // the next such row.
    if (r.is("HEADER") || r.is("SECTION") || r.is("TABLE")) {
        state->m_sSection = r.cell(2);
        r.blank(70);
        r.blank(71);
        return true;
    }
    // Rows inside these two sections stay as they are and raise no flags.
    if (state->m_sSection == "HEADER" || state->m_sSection == "CLASSES")
        return true;
    if (!commonRules(r, flags))
        return true;
    if (get_entity_istbl(CString(type), nullptr, false) || r.is("ATTDEF") || r.is("ATTRIB"))
        r.blankWhen(70, "0");
    // Any text in 42 counts, "0.0" included.
    if ((r.is("VERTEX") || r.is("LWPOLYLINE")) && !r.cell(42).IsEmpty())
        *flags |= eDxfCsvBulge;
    if (r.is("ATTDEF")) {
        *flags |= eDxfCsvAttdef;
        r.blank(280);
    }
    if (r.is("ATTRIB")) {
        *flags |= eDxfCsvAttrib;
        r.blank(280);
    }
    if ((r.is("ARC") || r.is("TEXT")) && !r.cell(51).IsEmpty())
        *flags |= eDxfCsvAngle;
    typeRules(r, flags, classNames, proxyNames);
    return true;
}
