// The DXF-CSV export: column titles, the per-object rules, both modes with their dropped rows and
// columns, the metadata lines and flags, quoting, the written file and its messages, and golden files
// of shared samples read by the drawing agent's DXF reader.
#include <gtest/gtest.h>
#include "CiMoxelAgent.h"
#include "CiMoxelEngine.h"
#include "CiMoxelState.h"
#include "MoxelDxfCsvExport.h"
#include "MoxelDxfReader.h"
#include "PrintMessage.h"
#include "TestSupport.h"
#include "kvmodal.h"
#include "rbutil.h"
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- Fixtures ----------------------------------------------------------------------------------

std::vector<CString> g_messages;

// Captures the messages of the export; boxes are answered by the framework's seam.
struct Capture {
    // Saved by the member initializer, which runs before the constructor body puts the fixed date
    // in its place.
    CStringA lastUpdated = CiMoxelEngine::m_sLastUpdated;
    Capture()
    {
        g_messages.clear();
        *CiMoxelAgent::GetManager() = CiMoxelAgentManager();
        CiMoxelAgent::GetManager()->m_pfnResults = [](const wchar_t* t, bool, bool, bool, bool, bool) {
            g_messages.push_back(t);
        };
        KvModal::Install();
        PrintError(0, nullptr);
        // Metadata lines carry the core library's build date: fixed here so that files compare.
        CiMoxelEngine::m_sLastUpdated = "2026-01-01";
    }
    // Undoes the constructor, and the batch setting as well, which a test may have turned on in
    // between.
    ~Capture()
    {
        CiMoxelEngine::m_sLastUpdated = lastUpdated;
        KvModal::SetBatch(false);
        KvModal::Remove();
        *CiMoxelAgent::GetManager() = CiMoxelAgentManager();
    }
    bool said(const wchar_t* part) const
    {
        for (const CString& m : g_messages)
            if (m.Find(part) >= 0)
                return true;
        return false;
    }
};

// The string copies the bytes while the CW2A object that owns them still exists.
std::string utf8(const CString& s) { return std::string(CW2A(s, CP_UTF8)); }

// A snapshot grid made by hand: column names as the reader names them ("5020", "10", "10-2") and rows
// of cell texts in the DXF text form (null for a void cell).
struct HandGrid {
    IRbl rows, columns, links;
    // Group codes beside the columns, index for index; row() needs them to give each cell its
    // type.
    std::vector<short> codes;

    // atoi reads the leading digits, so 10-2 yields code 10 and .bookmark yields 0. The label is
    // the name up to the hyphen, except that 5020 is labelled 0. With sections null the link gets
    // no code 300, and the export then takes raw mode.
    explicit HandGrid(std::initializer_list<const char*> names, const wchar_t* sections = L"ENTITIES")
    {
        for (const char* name : names) {
            CString n(name);
            short code = static_cast<short>(atoi(name));
            CString label = code == RTDXF0 ? CString(L"0") : n.SpanExcluding(L"-");
            columns.append(IRb(1, n.GetString(), 6, label.GetString(), 0));
            codes.push_back(code);
        }
        IRb link;
        if (sections)
            link.append(300, sections, 0);
        // Added even when it is empty, because link() takes record 0 out and puts it back.
        links.append(link);
    }
    // Cell i takes its code from codes[i], so a row must not have more cells than the grid has
    // columns.
    void row(std::initializer_list<const char*> cells)
    {
        IRb r;
        size_t i = 0;
        for (const char* cell : cells) {
            resbuf* e = nullptr;
            if (cell) {
                // Code and text are joined as 10, the unit separator, 1,2,3, and parsed into the
                // buffer type of the group code.
                std::string text = std::to_string(codes[i]) + "\x1f" + cell;
                e = sscanrb1(text.c_str(), "\x1f");
            }
            // Covers a null cell and a text that did not parse; the void keeps the later cells
            // under their own columns.
            if (!e)
                e = iads_newrb(RBVOID);
            r.append(&e);
            ++i;
        }
        rows.append(r);
    }
    // Sets one group of the link record, such as 296 for release 12 codes or 301 for the class
    // names.
    void link(short code, const IRb& value)
    {
        IRb l = links.getatk(0);
        l.set(value, code);
        links.setat(0, l);
    }
    // Goes from link info over the mode to the text, but stays in memory; the null says that the
    // row count is not wanted.
    std::string text(const DxfCsvExportOptions& options = DxfCsvExportOptions()) const
    {
        DxfCsvLinkInfo info;
        GetDxfCsvLinkInfo(links, &info);
        return MakeDxfCsvText(rows, columns, info, GetDxfCsvMode(info, options), nullptr);
    }
};

// Splits at CR LF alone, so a bare line feed inside a cell stays in its line. A rest without CR LF
// gets a mark, which makes a comparison fail when the last line is not closed; a text that ends in
// CR LF adds no further element.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        out.push_back(text.substr(start, end - start));
    if (start < text.size())
        out.push_back(text.substr(start) + "<no line end>");
    return out;
}

// The data lines of a filtered export (the four metadata lines cut off).
std::vector<std::string> dataLines(const std::string& text)
{
    std::vector<std::string> l = lines(text);
    // The size is unsigned: without the test, 3 - 4 would wrap to a huge number. The four lines
    // are a blank one, the two metadata lines and the closing line, which is empty or lists
    // proxies.
    l.resize(l.size() >= 4 ? l.size() - 4 : 0);
    return l;
}

// A row for the rules: cells by group code under the given columns.
struct RuleRow {
    std::vector<short> codes;
    DxfCsvRow cells;
    // Gathered over the title, section and object rows, since the three calls share it.
    DWORD flags = 0;
    CStringAArray proxies;
    // Result of the call for the object row; those for the title and the section are not kept.
    bool result = false;

    // SimplifyDxfCsvRow carries a state from row to row: it takes the first row as the title and
    // learns the section from a SECTION row. So the constructor sends a title and a SECTION row
    // ahead of the row under test, all with one state.
    RuleRow(std::vector<short> c, const std::map<short, const char*>& values, const char* section = "ENTITIES",
            const CStringAArray* classes = nullptr)
        : codes(std::move(c))
    {
        DxfCsvRowState state;
        CStringAArray none;
        // Refers to the caller's list or to the empty local one, both of which last until the
        // constructor ends.
        const CStringAArray& names = classes ? *classes : none;
        DxfCsvRow title(codes.size(), "t");
        for (size_t i = 0; i < codes.size(); ++i)
            if (codes[i] == RTDXF0)
                title[i] = "type";
        SimplifyDxfCsvRow(&title, codes, &flags, names, &proxies, &state);
        DxfCsvRow sectionRow(codes.size());
        set(sectionRow, RTDXF0, "SECTION");
        set(sectionRow, 2, section);
        SimplifyDxfCsvRow(&sectionRow, codes, &flags, names, &proxies, &state);
        cells.assign(codes.size(), CStringA());
        for (const auto& [code, value] : values)
            set(cells, code, value);
        result = SimplifyDxfCsvRow(&cells, codes, &flags, names, &proxies, &state);
    }
    void set(DxfCsvRow& row, short code, const char* value)
    {
        // Fills the first column with this code; a code without a column is ignored.
        for (size_t i = 0; i < codes.size(); ++i)
            if (codes[i] == code) {
                row[i] = value;
                return;
            }
    }
    // Cells as "code=value" for the non-empty ones.
    std::string shown() const
    {
        std::string s;
        // Follows the order of codes, not that of the values passed in.
        for (size_t i = 0; i < codes.size(); ++i)
            if (!cells[i].IsEmpty()) {
                if (!s.empty())
                    s.push_back(' ');
                s.append(std::to_string(codes[i])).append("=").append(cells[i].GetString());
            }
        return s;
    }
};

// ---- Column titles -----------------------------------------------------------------------------

TEST(DxfCsvColumns, TitlesAndLeftOutColumnsByGroupCode)
{
    struct Case {
        short code;
        const char* title; // null: never exported
        // True for a column that the filtered export omits though it has a title; raw mode shows
        // it, as with handle[5].
        bool leftOut;
    } cases[] = {
        {1, "text", false},    {2, "name", false},      {3, "text", false},     {4, "text", false},
        {5, "handle", true},   {105, "handle", true},   {6, "linetype", false}, {8, "layer", false},
        {9, "var", false},     {38, "elev", false},     {62, "color", false},   {67, "paper", false},
        {100, "class", true},  {102, "ctl", true},      {210, "ext", false},    {370, "lwt", false},
        {440, "trans", false}, {1000, "text", true},    {1002, "ctl", true},    {1004, "bin", true},
        {1005, "id", true},    {1011, "pt", true},      {1013, "vect", true},   {1041, "real", true},
        {1071, "int", true},   {RTDXF0, "type", false}, {10, "pt", false},      {40, "real", false},
        {50, "angle", false},  {70, "int", false},      {90, "long", false},    {160, "i64", false},
        {280, "char", false},  {290, "bool", false},    {310, "binary", true},  {330, "id", true},
        {RTNONE, nullptr, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so the check passes only if the function
        // writes it.
        bool leftOut = !c.leftOut;
        const char* title = DxfCsvColumnTitle(c.code, &leftOut);
        if (!c.title) {
            EXPECT_EQ(title, nullptr) << c.code;
            continue;
        }
        ASSERT_NE(title, nullptr) << c.code;
        EXPECT_STREQ(title, c.title) << c.code;
        EXPECT_EQ(leftOut, c.leftOut) << c.code;
    }
}

TEST(DxfCsvColumns, TitleRowNamesEveryOccurrenceByItsCodeAndFiltersBookkeeping)
{
    HandGrid g({"5020", "5", "8", "10", "10-2", "100", ".bookmark"});
    g.row({"LINE", "2A", "0", "1,2,3", "4,5,6", "AcDbLine", nullptr});
    // The handle, the class marker and .bookmark are gone. Both point columns have the same title,
    // without the -2, and a point is written with decimals and quoted for its commas.
    EXPECT_EQ(dataLines(g.text()),
              (std::vector<std::string>{"type,layer[8],pt[10],pt[10]", "LINE,0,\"1.0,2.0,3.0\",\"4.0,5.0,6.0\""}));
}

// ---- Row rules ---------------------------------------------------------------------------------

TEST(DxfCsvRules, ObjectRulesBlankDefaultsAndGatherFlags)
{
    // One wide table for the cases, because some rules run only when the table has their columns.
    const std::vector<short> common = {RTDXF0, 2, 3, 5, 8, 10, 11, 40, 41, 42, 43, 50, 51, 62, 67, 70, 71, 73, 74, 75, 90, 210, 280, 370};
    struct Case {
        const char* name;
        std::map<short, const char*> in;
        const char* out;
        // The whole word is compared, so a flag too many fails as well.
        DWORD flags;
    } cases[] = {
        {"a block whose 3 copies its name loses it", {{RTDXF0, "BLOCK"}, {2, "B1"}, {3, "B1"}, {70, "0"}, {67, "1"}},
         "5020=BLOCK 2=B1", eDxfCsvBlocks},
        {"any other 3 value keeps the code-3 column", {{RTDXF0, "INSERT"}, {2, "B1"}, {3, "X"}}, "5020=INSERT 2=B1 3=X",
         eDxfCsvCode3},
        {"a style whose 3 differs keeps it", {{RTDXF0, "STYLE"}, {2, "S"}, {3, "F"}}, "5020=STYLE 2=S 3=F", eDxfCsvCode3},
        {"sequence ends keep only their type", {{RTDXF0, "SEQEND"}, {8, "0"}, {5, "1F"}}, "5020=SEQEND", 0},
        {"block ends keep only their type", {{RTDXF0, "endblk"}, {8, "0"}, {67, "1"}}, "5020=endblk", eDxfCsvBlocks},
        {"paper space sets its flag", {{RTDXF0, "LINE"}, {67, "1"}}, "5020=LINE 67=1", eDxfCsvPaper},
        {"a zero 67 does not", {{RTDXF0, "LINE"}, {67, "0"}}, "5020=LINE 67=0", 0},
        {"the default extrusion goes", {{RTDXF0, "CIRCLE"}, {210, "0,0,1"}}, "5020=CIRCLE", 0},
        {"the default extrusion with decimals goes", {{RTDXF0, "CIRCLE"}, {210, "0.0,0.0,1.0"}}, "5020=CIRCLE", 0},
        {"another extrusion stays and sets its flag", {{RTDXF0, "CIRCLE"}, {210, "0,0,-1"}}, "5020=CIRCLE 210=0,0,-1",
         eDxfCsvExtrusion},
        {"a table record's zero 70 goes", {{RTDXF0, "LAYER"}, {2, "L"}, {70, "0"}, {370, "-3"}}, "5020=LAYER 2=L", 0},
        {"a layer's line weight stays when set", {{RTDXF0, "LAYER"}, {2, "L"}, {70, "4"}, {370, "25"}},
         "5020=LAYER 2=L 70=4 370=25", 0},
        {"attribute definitions", {{RTDXF0, "ATTDEF"}, {2, "TAG"}, {70, "0"}, {280, "0"}}, "5020=ATTDEF 2=TAG",
         eDxfCsvAttdef},
        {"attributes", {{RTDXF0, "ATTRIB"}, {2, "TAG"}, {70, "1"}, {280, "0"}}, "5020=ATTRIB 2=TAG 70=1", eDxfCsvAttrib},
        {"vertex bulges", {{RTDXF0, "VERTEX"}, {42, "0.5"}}, "5020=VERTEX 42=0.5", eDxfCsvBulge},
        {"arc end angles", {{RTDXF0, "ARC"}, {51, "90"}}, "5020=ARC 51=90", eDxfCsvAngle},
        {"the ellipse keeps its axis end point", {{RTDXF0, "ELLIPSE"}, {10, "0,0,0"}, {11, "5,0,0"}, {41, "0.0"}},
         "5020=ELLIPSE 10=0,0,0 11=5,0,0", 0},
        {"the ellipse keeps a start parameter", {{RTDXF0, "ELLIPSE"}, {11, "5,0,0"}, {41, "1.5"}},
         "5020=ELLIPSE 11=5,0,0 41=1.5", 0},
        {"dimensions of type 32", {{RTDXF0, "DIMENSION"}, {70, "32"}, {280, "0"}}, "5020=DIMENSION", 0},
        {"hatch defaults and release 12 clean-up", {{RTDXF0, "HATCH"}, {70, "0"}, {71, "0"}, {42, "0.0"}, {90, "3"}, {2, "ANSI31"}},
         "5020=HATCH 2=ANSI31", 0},
        {"lightweight polylines", {{RTDXF0, "LWPOLYLINE"}, {90, "4"}, {70, "0"}, {43, "0.0"}, {370, "-3"}, {42, "1"}},
         "5020=LWPOLYLINE 42=1", eDxfCsvBulge},
        {"polylines follow with vertices", {{RTDXF0, "POLYLINE"}, {70, "8"}}, "5020=POLYLINE 70=8", eDxfCsvSequence},
        {"polyline meshes", {{RTDXF0, "POLYLINE"}, {70, "16"}}, "5020=POLYLINE 70=16", eDxfCsvSequence | eDxfCsvMesh},
        {"multiline text keeps its first point and height",
         {{RTDXF0, "MTEXT"}, {10, "1,2,0 3,4,0"}, {40, "2.5,3"}, {11, "1,0,0"}, {71, "1"}, {90, "1"}, {280, "0"}},
         "5020=MTEXT 10=1,2,0 40=2.5", 0},
        {"text styles", {{RTDXF0, "STYLE"}, {2, "S"}, {40, "0.0"}, {50, "0.0"}, {71, "0"}}, "5020=STYLE 2=S", 0},
        {"viewports keep their place", {{RTDXF0, "VIEWPORT"}, {5, "1A"}, {8, "0"}, {10, "1,1,0"}, {40, "5"}, {70, "3"}, {90, "1"}},
         "5020=VIEWPORT 5=1A 8=0 10=1,1,0 40=5", 0},
        {"the release 12 clean-up keeps angles", {{RTDXF0, "OLE2FRAME"}, {50, "1.5"}, {90, "7"}, {280, "1"}, {8, "0"}},
         "5020=OLE2FRAME 8=0 50=1.5", 0},
    };
    for (const Case& c : cases) {
        // A fresh RuleRow per case starts with no flags and a new state. Some cases worth
        // following: BLOCK loses 3 because it equals 2, and its 67 goes without setting
        // eDxfCsvPaper; MTEXT keeps 1,2,0 of two points and 2.5 of two heights; a POLYLINE sets
        // the mesh flag with 70 = 16 but not with 8.
        RuleRow r(common, c.in);
        EXPECT_TRUE(r.result) << c.name;
        EXPECT_EQ(r.shown(), c.out) << c.name;
        EXPECT_EQ(r.flags, c.flags) << c.name;
    }
}

TEST(DxfCsvRules, RulesActOnlyWhenTheTableHasTheirColumns)
{
    // Without a 41 column the ellipse rule does not run; without 370 the layer rule leaves 290 alone.
    RuleRow ellipse({RTDXF0, 2, 11, 40}, {{RTDXF0, "ELLIPSE"}, {11, "5,0,0"}, {40, "0.5"}});
    EXPECT_EQ(ellipse.shown(), "5020=ELLIPSE 11=5,0,0 40=0.5");
    RuleRow layer({RTDXF0, 2, 290}, {{RTDXF0, "LAYER"}, {2, "L"}, {290, "0"}});
    EXPECT_EQ(layer.shown(), "5020=LAYER 2=L 290=0");
    // The 370 column is there but its cell is empty: the presence of the column is what lets the
    // rule run.
    RuleRow withColumn({RTDXF0, 2, 290, 370}, {{RTDXF0, "LAYER"}, {2, "L"}, {290, "0"}});
    EXPECT_EQ(withColumn.shown(), "5020=LAYER 2=L");
}

TEST(DxfCsvRules, ProxiesTakeTheirClassNamesOnceWhateverTheCase)
{
    CStringAArray classes;
    // Class numbers start at 500, so 500 is this first name and 501 the second; 502 lies past the
    // end and the row keeps its proxy type. 37, 38 and 39 give fixed names without the list.
    classes.Add("ACDBDICTIONARYWDFLT");
    classes.Add("MyWidget");
    const std::vector<short> codes = {RTDXF0, 2, 70, 90, 91, 94, 310};
    struct Case {
        const char* n91;
        const char* type;
    } cases[] = {{"501", "MyWidget"}, {"500", "ACDBDICTIONARYWDFLT"}, {"37", "REGION"}, {"38", "3DSOLID"},
                 {"39", "BODY"}, {"502", "ACAD_PROXY_ENTITY"}, {"7", "ACAD_PROXY_ENTITY"}};
    for (const Case& c : cases) {
        RuleRow r(codes, {{RTDXF0, "ACAD_PROXY_ENTITY"}, {90, "499"}, {91, c.n91}, {70, "0"}, {94, "0"}, {310, "00FF"}},
                  "ENTITIES", &classes);
        bool named = strcmp(c.type, "ACAD_PROXY_ENTITY") != 0;
        // A row that got its class name also loses 91, while one that did not keeps it.
        EXPECT_EQ(r.shown(), std::string("5020=") + c.type + (named ? "" : std::string(" 91=") + c.n91)) << c.n91;
        EXPECT_EQ(r.proxies.GetSize(), named ? 1 : 0) << c.n91;
    }
    // A name met again in other letters is not listed twice.
    DxfCsvRowState state;
    DWORD flags = 0;
    CStringAArray proxies, lower;
    lower.Add("acdbdictionarywdflt");
    lower.Add("mywidget");
    DxfCsvRow title = {"type", "name", "t", "t", "t", "t", "t"};
    SimplifyDxfCsvRow(&title, codes, &flags, classes, &proxies, &state);
    // The cell takes the spelling of the list in use, MyWidget, mywidget, MyWidget, while proxies
    // keeps the first one met.
    for (const CStringAArray* names : {&classes, &lower, &classes}) {
        DxfCsvRow row = {"ACAD_PROXY_OBJECT", "", "", "", "501", "", ""};
        SimplifyDxfCsvRow(&row, codes, &flags, *names, &proxies, &state);
        EXPECT_EQ(row[0], (*names)[1]);
    }
    ASSERT_EQ(proxies.GetSize(), 1);
    EXPECT_EQ(proxies[0], "MyWidget");
}

TEST(DxfCsvRules, SectionsTablesAndTheRowsThatCannotBeHandled)
{
    // Header and class rows pass untouched; section, table and header rows lose 70 and 71.
    RuleRow header({RTDXF0, 2, 70, 210}, {{RTDXF0, "LINE"}, {70, "0"}, {210, "0,0,1"}}, "HEADER");
    // In ENTITIES the default extrusion 0,0,1 would be blanked; in HEADER it stays.
    EXPECT_EQ(header.shown(), "5020=LINE 70=0 210=0,0,1");
    RuleRow classes({RTDXF0, 2, 70}, {{RTDXF0, "CLASS"}, {70, "0"}}, "CLASSES");
    EXPECT_EQ(classes.shown(), "5020=CLASS 70=0");
    RuleRow table({RTDXF0, 2, 70, 71}, {{RTDXF0, "TABLE"}, {2, "LAYER"}, {70, "3"}, {71, "1"}});
    EXPECT_EQ(table.shown(), "5020=TABLE 2=LAYER");

    DxfCsvRowState state;
    DWORD flags = 0;
    CStringAArray none, proxies;
    DxfCsvRow noType = {"LINE", "0"};
    EXPECT_FALSE(SimplifyDxfCsvRow(&noType, {8, 62}, &flags, none, &proxies, &state));
    DxfCsvRowState fresh;
    DxfCsvRow title = {"type", "layer[8]"}, line = {"LINE", "0"};
    EXPECT_TRUE(SimplifyDxfCsvRow(&title, {RTDXF0, 8}, &flags, none, &proxies, &fresh));
    // The title is accepted, but the LINE right behind it is refused in this table, which has no
    // column for code 2.
    EXPECT_FALSE(SimplifyDxfCsvRow(&line, {RTDXF0, 8}, &flags, none, &proxies, &fresh));
    DxfCsvRow narrow = {"LINE"};
    // One cell against three codes: a row narrower than the code list is refused.
    EXPECT_FALSE(SimplifyDxfCsvRow(&narrow, {RTDXF0, 2, 8}, &flags, none, &proxies, &fresh));
}

TEST(DxfCsvRules, TypeNamesCompareAsCStringsWithoutAsciiCase)
{
    using namespace std::string_view_literals;
    const struct {
        // A view made with sv keeps the bytes behind an embedded zero, so the cases show that the
        // comparison ends there: EOF, zero, junk equals EOF, but E, zero, F reads as E.
        std::string_view text;
        const char* name;
        bool same;
    } cases[] = {
        {"SECTION", "SECTION", true}, {"section", "SECTION", true}, {"EndSec", "ENDSEC", true},
        {"SECTIO", "SECTION", false}, {"SECTIONS", "SECTION", false}, {"", "EOF", false}, {"", "", true},
        {"EOF\0junk"sv, "EOF", true}, {"E\0F"sv, "EOF", false}, {"\xC9OF", "\xE9OF", false}, {"[OF", "{OF", false},
    };
    // The last two pairs differ by 0x20, as upper and lower case letters do, but they are no ASCII
    // letters and must not compare equal.
    for (const auto& c : cases)
        EXPECT_EQ(DxfCsvNameIs(c.text, c.name), c.same) << c.name;
}

TEST(DxfCsvRules, ReleaseTwelveCleanUpKeepsItsRangesAndBlanksFurtherCodes)
{
    const std::vector<short> codes = {RTDXF0, 1, 50, 79, 90, 105, 140, 170, 210, 280, 330, 999, 1000, 1071, 72};
    DxfCsvRow row(codes.size(), "x");
    // The 0 ends the list: 72 and 140 stand before it and are blanked, 1 stands behind it and is
    // kept. 90, 280 and 330 go without being listed, for they are outside the kept ranges.
    const short further[] = {72, 140, 0, 1};
    ClearNonR12Cells(&row, codes, further);
    std::string kept;
    for (size_t i = 0; i < codes.size(); ++i)
        if (!row[i].IsEmpty())
            kept += std::to_string(codes[i]) + " ";
    EXPECT_EQ(kept, "5020 1 50 79 105 170 210 999 1000 1071 ");
}

// ---- Modes, rows and columns dropped -----------------------------------------------------------

// DXF lines of (group code, value) pairs.
std::string dxf(std::initializer_list<std::pair<int, const char*>> pairs)
{
    // Writes the code on one line and the value on the next, as a text DXF file has them.
    std::string s;
    for (const auto& [code, value] : pairs)
        s += std::to_string(code) + "\n" + value + "\n";
    return s;
}

// A block with its handle, name, flags and contents (DXF lines), and its ENDBLK with its own handle.
std::string block(const char* handle, const char* end, const char* name, const char* flags, const std::string& contents)
{
    // The name goes under both 2 and 3, so the rule for blocks blanks the 3 and the column can go.
    return dxf({{0, "BLOCK"}, {5, handle}, {8, "0"}, {2, name}, {70, flags}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"},
                {3, name}}) +
           contents + dxf({{0, "ENDBLK"}, {5, end}, {8, "0"}});
}

std::string line(const char* handle, const char* x1, const char* y1, const char* x2, const char* y2)
{
    return dxf({{0, "LINE"}, {5, handle}, {8, "0"}, {10, x1}, {20, y1}, {30, "0.0"}, {11, x2}, {21, y2}, {31, "0.0"}});
}

// A drawing with the objects the filtered mode drops: the header, table markers, the VPORT table, the
// model space block, an anonymous *D block and an empty block; *U2 stays.
const std::string kDrawing =
    dxf({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1032"}, {9, "$INSUNITS"}, {70, "4"}, {0, "ENDSEC"},
         {0, "SECTION"}, {2, "CLASSES"}, {0, "CLASS"}, {1, "MYCLASS"}, {2, "MyWidget"}, {3, "app"}, {90, "0"},
         {91, "0"}, {280, "0"}, {281, "0"}, {0, "ENDSEC"},
         {0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "VPORT"}, {5, "8"}, {70, "1"}, {0, "VPORT"}, {5, "29"},
         {2, "*ACTIVE"}, {70, "0"}, {0, "ENDTAB"}, {0, "TABLE"}, {2, "LAYER"}, {5, "2"}, {70, "1"}, {0, "LAYER"},
         {5, "10"}, {2, "0"}, {70, "0"}, {62, "7"}, {6, "CONTINUOUS"}, {0, "ENDTAB"}, {0, "ENDSEC"},
         {0, "SECTION"}, {2, "BLOCKS"}}) +
    block("20", "21", "*Model_Space", "0", "") + block("22", "24", "*U2", "1", line("23", "0.0", "0.0", "1.0", "1.0")) +
    block("25", "27", "*D5", "1", line("26", "0.0", "0.0", "2.0", "2.0")) + block("28", "2A", "EMPTY", "0", "") +
    dxf({{0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}}) + line("30", "1.0", "2.0", "3.0", "4.0") +
    dxf({{0, "CIRCLE"}, {5, "31"}, {8, "0"}, {10, "5.0"}, {20, "5.0"}, {30, "0.0"}, {40, "2.5"}, {0, "ENDSEC"},
         {0, "EOF"}});

struct ReadGrid {
    IRbl rows, columns, links;
    // Set instead of an assertion, since ASSERT macros return from their function and cannot stand
    // in a constructor; the test checks it.
    bool ok = false;
    // Reads the DXF text through the drawing agent's reader, with the link record as a new link holds it.
    ReadGrid(const std::string& dxf, const wchar_t* sections, const wchar_t* drawingName = L"plan.dxf")
    {
        // The folder goes when the constructor ends, so the file has to be read in here.
        kvtest::TempFolder temp;
        std::wstring path = temp / drawingName;
        EXPECT_TRUE(kvtest::writeFileBytes(path, dxf));
        IRb link;
        link.append(2, path.c_str(), 0);
        if (sections && *sections)
            link.append(300, sections, 0);
        // The reader also adds to the link, here the units and the class names, so it is appended
        // to links only afterwards.
        ok = CiMoxelDxfReader::DataLoadDxfFile(path.c_str(), &rows, &columns, &link);
        links.append(link);
        // The temporary copy goes with its folder: the link names a missing file (hash "000000000000").
        IRb kept = links.getatk(0);
        kept.set(IRb(L"missing.dxf"), 2);
        links.setat(0, kept);
    }
    std::string text(const DxfCsvExportOptions& options = DxfCsvExportOptions()) const
    {
        DxfCsvLinkInfo info;
        GetDxfCsvLinkInfo(links, &info);
        return MakeDxfCsvText(rows, columns, info, GetDxfCsvMode(info, options), nullptr);
    }
};

TEST(DxfCsvModes, FilteredExportDropsBookkeepingRowsAndEmptyColumns)
{
    Capture capture;
    ReadGrid g(kDrawing, L"HEADER,CLASSES,TABLES,BLOCKS,ENTITIES");
    ASSERT_TRUE(g.ok);
    // The reader fills the link groups the export reads: INSUNITS and the class names.
    DxfCsvLinkInfo info;
        GetDxfCsvLinkInfo(g.links, &info);
    EXPECT_EQ(info.units, 4);
    ASSERT_EQ(info.classNames.GetSize(), 1);
    EXPECT_EQ(info.classNames[0], "MYCLASS");

    std::vector<std::string> l = dataLines(g.text());
    // What the expected text also shows: the EOF row is dropped, int[70] stays for the 1 of *U2
    // alone because the zero 70 of layer 0 was blanked, and the app under 3 in the CLASS row
    // disappears with its column.
    std::string all;
    for (const std::string& s : l)
        all += s + "\n";
    // The header, the table markers, the VPORT table, *Model_Space, *D5 and the empty block are gone;
    // *U2 stays with its contents; handles are left out; the code-3 column goes (3 copies the names).
    // The class rows pass untouched.
    EXPECT_EQ(all, "type,text[1],name[2],linetype[6],layer[8],pt[10],pt[11],real[40],color[62],int[70],long[90],"
                   "long[91],char[280],char[281]\n"
                   "SECTION,,CLASSES,,,,,,,,,,,\n"
                   "CLASS,MYCLASS,MyWidget,,,,,,,,0,0,0,0\n"
                   "ENDSEC,,,,,,,,,,,,,\n"
                   "SECTION,,TABLES,,,,,,,,,,,\n"
                   "LAYER,,0,CONTINUOUS,,,,,7,,,,,\n"
                   "ENDSEC,,,,,,,,,,,,,\n"
                   "SECTION,,BLOCKS,,,,,,,,,,,\n"
                   "BLOCK,,*U2,,0,\"0.0,0.0,0.0\",,,,1,,,,\n"
                   "LINE,,,,0,\"0.0,0.0,0.0\",\"1.0,1.0,0.0\",,,,,,,\n"
                   "ENDBLK,,,,,,,,,,,,,\n"
                   "ENDSEC,,,,,,,,,,,,,\n"
                   "SECTION,,ENTITIES,,,,,,,,,,,\n"
                   "LINE,,,,0,\"1.0,2.0,0.0\",\"3.0,4.0,0.0\",,,,,,,\n"
                   "CIRCLE,,,,0,\"5.0,5.0,0.0\",,2.5,,,,,,\n"
                   "ENDSEC,,,,,,,,,,,,,\n")
        << all;
}

TEST(DxfCsvModes, MetadataLinesCloseTheFilteredFile)
{
    Capture capture;
    ReadGrid g(kDrawing, L"HEADER,CLASSES,TABLES,BLOCKS,ENTITIES", L"my plan's.dxf");
    IRb link = g.links.getatk(0);
    // A path that does not exist, so the hash is twelve zeros; the apostrophe in the name comes
    // out doubled, between single quotes.
    link.set(IRb(L"C:\\no such folder\\my plan's.dxf"), 2);
    g.links.setat(0, link);
    std::vector<std::string> l = lines(g.text());
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(l[l.size() - 4], "");
    EXPECT_EQ(l[l.size() - 3], "#DXF-CSV v1.0 | audience:ai | source:'my plan''s.dxf' | sha1:000000000000 | "
                               "codes:dxf-2018 | dxfcsv:https://docs.tarnwick.example/korvane/dxf-csv-v1 | "
                               "last-updated:2026-01-01 | units:mm | coords:xyz z-absent=truly-2D | "
                               "design:r12-extended | color:aci absent=BYLAYER | "
                               "missing:linetype=BYLAYER color=BYBLOCK lwt=-3");
    // blocks:inline comes from *U2, and space:model from there being no 67 set.
    EXPECT_EQ(l[l.size() - 2], "#DXF-CSV-cond | blocks:inline | space:model");
    // Without proxies the file ends with an empty line.
    EXPECT_EQ(l.back(), "");
    std::string text = g.text();
    // One line end closes the condition line, the other is the empty last line.
    EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
}

TEST(DxfCsvModes, RawModeKeepsEveryRowAndTitledColumnWithoutMetadata)
{
    Capture capture;
    struct Case {
        const char* name;
        const wchar_t* sections;
        DxfCsvExportOptions options;
        // Two separate results: a link without sections gives raw mode without the [line] column,
        // Ctrl gives raw mode with it.
        bool raw, bookmark;
    } cases[] = {
        {"a link without a selector", L"", {}, true, false},
        {"Ctrl held: all columns", L"ENTITIES", {L"", true, true, false, false}, true, true},
        {"the accelerator Ctrl+E stays filtered", L"ENTITIES", {L"", true, true, true, false}, false, false},
        {"keys of a command-line export are not read", L"ENTITIES", {L"", false, true, false, false}, false, false},
    };
    for (const Case& c : cases) {
        ReadGrid g(kDrawing, c.sections);
        std::vector<std::string> l = lines(g.text(c.options));
        ASSERT_FALSE(l.empty()) << c.name;
        // handle[5] is a title that the filtered mode leaves out, so it tells the mode from the
        // title line.
        EXPECT_EQ(l[0].find("handle[5]") != std::string::npos, c.raw) << c.name << ": " << l[0];
        EXPECT_EQ(l[0].find("[line]") != std::string::npos, c.bookmark) << c.name << ": " << l[0];
        // The v1.0 line is third from the end, before the condition line and the closing line; the
        // size is tested first so that the index stays valid.
        bool metadata = l.size() >= 3 && l[l.size() - 3].rfind("#DXF-CSV v1.0", 0) == 0;
        EXPECT_EQ(metadata, !c.raw) << c.name;
        if (c.raw) { // every object of the file has its line
            EXPECT_EQ(static_cast<int>(l.size()), g.rows.count() + 1) << c.name;
        }
    }
    // The rules still blank defaults in raw mode: the layer keeps its handle, its zero 70 goes.
    ReadGrid raw(kDrawing, L"");
    std::string text = raw.text();
    EXPECT_NE(text.find("\r\nLAYER,,0,,10,CONTINUOUS,,,,,,7,,,,,\r\n"), std::string::npos) << text;
}

TEST(DxfCsvModes, ReleaseTwelveCodesFromTheLinkOrShift)
{
    Capture capture;
    struct Case {
        // The link's group 296 counts by itself, Shift only in an interactive export, so Shift
        // without it leaves dxf-2018.
        bool linkR12, interactive, shift;
        const char* codes;
    } cases[] = {{false, false, false, "codes:dxf-2018"},
                 {true, false, false, "codes:dxf-r12"},
                 {false, true, true, "codes:dxf-r12"},
                 {false, false, true, "codes:dxf-2018"}};
    for (const Case& c : cases) {
        HandGrid g({"5020", "2", "8"});
        g.row({"LINE", nullptr, "0"});
        if (c.linkR12)
            g.link(296, IRb(short(1)));
        DxfCsvExportOptions o;
        o.interactive = c.interactive;
        o.shift = c.shift;
        EXPECT_NE(g.text(o).find(c.codes), std::string::npos) << c.codes;
    }
}

TEST(DxfCsvModes, ConditionLineFieldsFollowTheRowsFlags)
{
    CStringA first, condition;
    // With all bits set the condition line shows its fields together, which fixes their order; the
    // first line changes to codes:dxf-r12. The empty path gives an empty source and a zero hash.
    MakeDxfCsvHeaderLines(0xFFFFFFFF, "in", L"", &first, &condition);
    EXPECT_EQ(condition, "#DXF-CSV-cond | blocks:inline | space:model-and-paper | paper[67]:paper-space | "
                         "ext[210]:ocs-normal absent=0 0 1 | mesh:MxN | attrib:tag=name[2] | "
                         "angle[51]:arc-end or text-oblique | bulge:tan(theta/4) in real[42] | seq[66]:sequence-follows");
    EXPECT_NE(first.Find(" | source: | sha1:000000000000 | codes:dxf-r12 | "), -1) << first.GetString();
    MakeDxfCsvHeaderLines(eDxfCsvAttrib, "in", L"", &first, &condition);
    // One flag gives one field; space is still written, as model when the paper flag is not set.
    EXPECT_EQ(condition, "#DXF-CSV-cond | space:model | attrib:tag=name[2]");

    struct Units {
        // Values outside 0 to 24 give drawing, as 25 and -1 show.
        int value;
        const char* name;
    } units[] = {{0, "unitless"}, {1, "in"}, {4, "mm"}, {13, "um"}, {24, "us-mi"}, {25, "drawing"}, {-1, "drawing"}};
    for (const Units& u : units)
        EXPECT_STREQ(DxfCsvUnitsName(u.value), u.name) << u.value;

    // The hash is the linked file's git blob id.
    kvtest::TempFolder temp;
    ASSERT_TRUE(kvtest::writeFileBytes(temp / L"a.dxf", "hello\n"));
    MakeDxfCsvHeaderLines(0, "mm", (temp / L"a.dxf").c_str(), &first, &condition);
    // Git hashes the text "blob 6", a zero byte and the six bytes of the file; the line carries
    // the first twelve digits of the SHA-1.
    EXPECT_NE(first.Find(" | source:a.dxf | sha1:ce013625030b | "), -1) << first.GetString();
}

TEST(DxfCsvModes, ProxyClassLineListsTheNamesSorted)
{
    HandGrid g({"5020", "2", "90", "91"});
    // 500 picks ZEBRA and 501 Apple from this list; 38 is a fixed name.
    g.link(301, IRb(L"ZEBRA,Apple"));
    g.row({"ACAD_PROXY_ENTITY", nullptr, "499", "500"});
    g.row({"ACAD_PROXY_OBJECT", nullptr, "499", "501"});
    g.row({"ACAD_PROXY_ENTITY", nullptr, "499", "38"});
    std::vector<std::string> l = lines(g.text());
    EXPECT_EQ(l.back(), "#zombies: 3DSOLID Apple ZEBRA");
    // The lines hold the type alone: 2 is empty, and 90 and 91 are blanked for a named proxy, so
    // these columns go.
    EXPECT_EQ(l[1], "ZEBRA");
    EXPECT_EQ(l[2], "Apple");
}

TEST(DxfCsvModes, CodeThreeColumnStaysForOneRowWhoseValueIsNoName)
{
    HandGrid g({"5020", "2", "3"}, L"BLOCKS,ENTITIES");
    g.row({"SECTION", "BLOCKS", nullptr});
    g.row({"BLOCK", "B", "B"});
    g.row({"LINE", nullptr, nullptr});
    g.row({"ENDBLK", nullptr, nullptr});
    g.row({"ENDSEC", nullptr, nullptr});
    // B under 3 equals the name and is blanked, so the column is empty. The INSERT added next has
    // X, which is not its name B, and brings the column back, as text() exports the rows anew.
    EXPECT_EQ(dataLines(g.text())[0], "type,name[2]");
    g.row({"INSERT", "B", "X"});
    EXPECT_EQ(dataLines(g.text())[0], "type,name[2],text[3]");
}

TEST(DxfCsvModes, GridWithoutDataRowsKeepsItsTitle)
{
    HandGrid g({"5020", "2", "8"});
    std::vector<std::string> l = lines(g.text());
    // The title and the four metadata lines. Without rows each column would count as empty, yet
    // the titles stay.
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[0], "type,name[2],layer[8]");
}

// ---- Quoting and bytes -------------------------------------------------------------------------

TEST(DxfCsvLines, CellsWithSeparatorsQuotesOrLineBreaksAreQuoted)
{
    // Without sections the export is raw: no metadata and no dropped columns, so the whole text
    // can be compared.
    HandGrid g({"5020", "1"}, nullptr);
    // Cells longer than the buffer the lines are made in, plain and quoted.
    const std::string longCell(100000, 'x'), longQuoted = std::string(70000, 'y') + ",";
    // Kept in variables because the cases below hold pointers into them. The comma that calls for
    // quotes is the last of 70001 characters, long after the start of the cell.
    const std::string longQuotedWritten = "\"" + longQuoted + "\"";
    struct Case {
        const char* cell;
        const char* written;
    } cases[] = {
        {longCell.c_str(), longCell.c_str()},
        {longQuoted.c_str(), longQuotedWritten.c_str()},
        {"plain", "plain"},
        {"with blank", "with blank"},
        {"it's", "it's"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"carriage\rreturn", "\"carriage\rreturn\""},
        {"\xC3\xA4rger", "\xC3\xA4rger"},
    };
    for (const Case& c : cases)
        g.row({"TEXT", c.cell});
    std::string text = g.text();
    std::string expected = "type,text[1]\r\n";
    // A comma, quote, line feed or carriage return calls for quotes, and a quote inside is
    // doubled; blanks, apostrophes and UTF-8 bytes do not.
    for (const Case& c : cases)
        expected += std::string("TEXT,") + c.written + "\r\n";
    EXPECT_EQ(text, expected);
}

// ---- The written file and its messages ---------------------------------------------------------

struct HeldState {
    // Holds the start-up bit, so that no Explorer window is opened for the written file.
    CiMoxelState startup{CiMoxelState::eStateInitInstance};
};

TEST(DxfCsvFile, WrittenBytesAndTheMessageAfterTheWrite)
{
    Capture capture;
    HeldState held;
    kvtest::TempFolder temp;
    HandGrid g({"5020", "8"}, nullptr);
    g.row({"LINE", "0"});
    g.row({"CIRCLE", "\xC3\xA4"});
    DxfCsvExportOptions o;
    o.path = (temp / L"out.csv").c_str();
    ASSERT_TRUE(ExportDxfCsv(g.rows, g.columns, g.links, o));
    // The bytes start with the title, with no byte order mark in front.
    EXPECT_EQ(kvtest::readFileBytes(temp / L"out.csv"), "type,layer[8]\r\nLINE,0\r\nCIRCLE,\xC3\xA4\r\n");
    EXPECT_TRUE(capture.said(L"Exported to CSV: 2 rows."));
}

TEST(DxfCsvFile, FailuresAreReportedWithThePathAndNoSuccessMessage)
{
    HandGrid g({"5020", "8"}, nullptr);
    g.row({"LINE", "0"});
    kvtest::TempFolder temp;
    std::wstring locked = temp / L"locked.csv";
    ASSERT_TRUE(kvtest::writeFileBytes(locked, "old"));
    struct Case {
        const char* name;
        std::wstring path;
        bool interactive, batch;
        // Answers are used up in order: Yes tries again, fails and asks a second time, which
        // Cancel ends, hence two boxes.
        std::vector<int> answers;
        int boxes;
    } cases[] = {
        {"a missing folder, from the command line", (temp / L"no\\such\\x.csv"), false, false, {}, 0},
        {"a file held open, from the command line", locked, false, false, {}, 0},
        {"held open: the user tries again, then gives up", locked, true, false, {IDYES, IDCANCEL}, 2},
        {"held open: the user says No", locked, true, false, {IDNO}, 1},
        {"held open in a batch run: no question", locked, true, true, {}, 0},
        {"a full disk", L"Z:\\dev\\full", false, false, {}, 0},
    };
    // Share mode 0 refuses any other open while the handle exists, so a write to locked meets a
    // sharing violation.
    HANDLE hold = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hold, INVALID_HANDLE_VALUE);
    for (const Case& c : cases) {
        // Made anew for each case, so that the messages and the box count start from nothing.
        Capture capture;
        HeldState held;
        KvModal::SetBatch(c.batch);
        for (int a : c.answers)
            KvModal::Push(a);
        DxfCsvExportOptions o;
        o.path = c.path.c_str();
        o.interactive = c.interactive;
        EXPECT_FALSE(ExportDxfCsv(g.rows, g.columns, g.links, o)) << c.name;
        EXPECT_EQ(KvModal::GetCount(), c.boxes) << c.name;
        // The path and the system's reason ("Sharing violation.", "Disk full." ...).
        EXPECT_TRUE(capture.said((L"Could not write CSV file: " + c.path + L" (").c_str())) << c.name;
        EXPECT_FALSE(capture.said(L"Exported to CSV")) << c.name;
    }
    // Closed before the read, which share mode 0 would block too. The old content shows that a
    // failed export does not cut the file.
    CloseHandle(hold);
    EXPECT_EQ(kvtest::readFileBytes(locked), "old");
}

TEST(DxfCsvFile, TryAgainWritesTheFileOnceAnotherProgramLetsItGo)
{
    Capture capture;
    HeldState held;
    kvtest::TempFolder temp;
    std::wstring path = temp / L"held.csv";
    ASSERT_TRUE(kvtest::writeFileBytes(path, "old"));
    HANDLE hold = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hold, INVALID_HANDLE_VALUE);
    // The other program lets the file go a moment later; meanwhile every question is answered Yes.
    std::thread other([hold] {
        // Leaves time for the first try to meet the held file and ask at least once.
        Sleep(100);
        CloseHandle(hold);
    });
    HandGrid g({"5020", "8"}, nullptr);
    g.row({"LINE", "0"});
    DxfCsvExportOptions o;
    o.path = path.c_str();
    o.interactive = true;
    bool written = ExportDxfCsv(g.rows, g.columns, g.links, o);
    // Joined before the checks: a std::thread destroyed while still joinable ends the program, and
    // the file has to be free for the read.
    other.join();
    EXPECT_TRUE(written);
    // The number of questions depends on timing, so only a lower bound is checked.
    EXPECT_GE(KvModal::GetCount(), 1);
    EXPECT_EQ(kvtest::readFileBytes(path), "type,layer[8]\r\nLINE,0\r\n");
    EXPECT_TRUE(capture.said(L"Exported to CSV: 1 rows."));
}

// The export writes its lines as it makes them: the file holds MakeDxfCsvText's bytes exactly, in both
// modes, for a grid whose text is several times the writer's buffer (its joints between buffers included).
TEST(DxfCsvFile, StreamedFileHoldsTheTextFormsBytes)
{
    kvtest::TempFolder temp;
    // Filtered, then raw. The cast gives both list elements one type; with a bare nullptr the list
    // type could not be deduced.
    for (const wchar_t* sections : {L"ENTITIES", static_cast<const wchar_t*>(nullptr)}) {
        HandGrid g({"5020", "5", "8", "10", "40", "1"}, sections);
        for (int i = 0; i < 6000; ++i) {
            const std::string handle = std::to_string(0x100 + i), radius = std::to_string(i % 7) + ".25";
            // Every third row has a cell with quotes and a comma, so that doubled quotes and
            // uneven line lengths meet the buffer joints at changing places.
            if (i % 3 == 0)
                g.row({"TEXT", handle.c_str(), "walls", "1.5,2.5,0", nullptr, "a \"quoted\", text"});
            else
                g.row({"CIRCLE", handle.c_str(), "0", "3,4,0", radius.c_str(), nullptr});
        }
        DxfCsvLinkInfo info;
        GetDxfCsvLinkInfo(g.links, &info);
        const DxfCsvMode mode = GetDxfCsvMode(info, DxfCsvExportOptions());
        int textRows = 0, fileRows = 0;
        const std::string text = MakeDxfCsvText(g.rows, g.columns, info, mode, &textRows);
        // More than 131072 bytes, so that the text really spans several buffers.
        ASSERT_GT(text.size(), size_t(2) << 16);
        const std::wstring path = temp / L"streamed.csv";
        // Same grid, info and mode as the text above, so a difference can come from the writer
        // alone.
        ASSERT_TRUE(WriteDxfCsv(path.c_str(), g.rows, g.columns, info, mode, &fileRows, false));
        EXPECT_EQ(fileRows, textRows);
        // Compared as a bool, for EXPECT_EQ would print both texts of over 128 KB on failure.
        EXPECT_TRUE(kvtest::readFileBytes(path) == text) << (sections ? "filtered" : "raw");
    }
}

TEST(DxfCsvFile, ShownOnlyForAPathWithAFolder)
{
    // A bare file name has no folder to open, so the result is false.
    EXPECT_FALSE(ShowDxfCsvFile(L"plain.csv"));
}

// ---- Golden files of shared samples ------------------------------------------------------------

// Each sample's filtered export against tests/dxfcsv/golden (README.md there says how to remake them).
TEST(DxfCsvGolden, SharedSamplesMatchTheirGoldenFiles)
{
    const wchar_t* samples[] = {
        L"ezdxf\\integration_tests\\data\\POLI-ALL210_12.DXF",
        L"sample-files\\dxf\\autocad2017\\2Dhatch.dxf",
        L"ezdxf\\examples_dxf\\text.dxf",
        L"ACadSharp\\samples\\sample_AC1015_ascii.dxf",
    };
    // The variable counts by being set, whatever its value.
    bool remake = _wgetenv(L"KV_DXFCSV_REMAKE") != nullptr;
    for (const wchar_t* sample : samples) {
        // Its fixed date goes into the last-updated field; without it the golden files would
        // differ with the build date of the library.
        Capture capture;
        std::wstring path = kvtest::samplesFolder() + sample;
        IRbl rows, columns, links;
        IRb link;
        // The path stays in the link, so the hash in the golden file is that of the sample itself
        // and changes with its bytes.
        link.append(2, path.c_str(), 300, L"HEADER,CLASSES,TABLES,BLOCKS,ENTITIES,OBJECTS", 0);
        ASSERT_TRUE(CiMoxelDxfReader::DataLoadDxfFile(path.c_str(), &rows, &columns, &link)) << utf8(sample);
        links.append(link);
        DxfCsvLinkInfo info;
        GetDxfCsvLinkInfo(links, &info);
        std::string text = MakeDxfCsvText(rows, columns, info, GetDxfCsvMode(info, DxfCsvExportOptions()), nullptr);
        // Text behind the last backslash: the golden file of text.dxf is text.dxf.csv.
        CString name = CString(sample).Mid(CString(sample).ReverseFind(L'\\') + 1);
        std::wstring golden = kvtest::sourceFolder() + L"tests\\dxfcsv\\golden\\" + name.GetString() + L".csv";
        if (remake) {
            // After a remake the comparison below reads back what was just written, so it then
            // checks the writing and not the export.
            ASSERT_TRUE(kvtest::writeFileBytes(golden, text));
        }
        EXPECT_TRUE(text == kvtest::readFileBytes(golden)) << utf8(sample) << " differs from " << utf8(golden.c_str());
    }
}

} // namespace
