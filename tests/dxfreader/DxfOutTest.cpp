// DXF output of a snapshot grid: ordinals resolution, value lines, failures that leave no partial
// drawing, and the round trip of real drawings through the reader.
#include <gtest/gtest.h>
#include "CiMoxelAgent.h"
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgDxfText.h"
#include "MoxelDxfReader.h"
#include "TestSupport.h"
#include "kvmodal.h"
#include "MessageCapture.h"
#include "rbutil.h"
#include "strmfc.h"
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string u8(const CString& s)
{
    CW2A utf8(s, CP_UTF8);
    return static_cast<const char*>(utf8);
}

// Messages are compared whole.
struct WholeCapture : kvtest::MessageCapture {
    bool has(const wchar_t* text) const { return hasExactly(text); }
};

struct Snapshot {
    IRbl rows, columns;
    IRb link;
    bool ok = false;
};

void readDxf(Snapshot& s, const std::wstring& path)
{
    CiMoxelDxfReader::resetSettings();
    CiMoxelDxfReader::m_sCurrentFile = path.c_str();
    s.ok = CiMoxelDxfReader::DataLoadDxf(&s.rows, &s.columns, &s.link);
}

std::vector<CString> columnNames(const IRbl& columns)
{
    std::vector<CString> names;
    const rblist* n = columns.getrbl();
    for (int i = 0; i < columns.count(); ++i, n = n->next) {
        const resbuf* name = rbfind(n->rb, 1);
        names.push_back(name ? rbstring(name) : CString());
    }
    return names;
}

// Cell texts of a row by column name.
std::vector<std::pair<CString, CString>> rowCells(const resbuf* row, const std::vector<CString>& names)
{
    std::vector<std::pair<CString, CString>> cells;
    for (size_t c = 0; c < names.size(); ++c) {
        const resbuf* cell = rbfindnth(row, static_cast<unsigned>(c), true);
        bool isVoid = !cell || cell->type == RBVOID || cell->type == RBVOIDRUN;
        if (!isVoid)
            cells.push_back({names[c], rbstring(cell)});
    }
    std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return cells;
}

int columnPos(const std::vector<CString>& names, const wchar_t* name)
{
    auto at = std::find(names.begin(), names.end(), CString(name));
    return at == names.end() ? -1 : static_cast<int>(at - names.begin());
}

std::wstring outFixture(const wchar_t* name)
{
    return kvtest::testData(L"tests\\fixtures\\dxfout\\" + std::wstring(name));
}

// The grid written as a DXF file the way the drawing agents write it: straight into the bytes of its
// release and code page. The line form, encoded line by line, must give the same bytes. False when
// the engine refused; bytes receives the file's content.
bool writeGrid(const Snapshot& s, const std::wstring& path, std::string* bytes)
{
    if (!kvdwg::dxfGridBytes(bytes, &s.rows, &s.columns))
        return false;
    CStringArray lines;
    std::string viaLines;
    EXPECT_TRUE(CiMoxelDwgEngine::dataDxfLines(&lines, &s.rows, &s.columns) &&
                kvdwg::dxfFileBytes(&viaLines, lines, kvdwg::dxfTextEncoding(&s.rows, &s.columns)));
    EXPECT_TRUE(viaLines == *bytes) << "the line form differs from the file's bytes";
    return kvtest::writeFileBytes(path, *bytes);
}

// Both grids hold the same rows with the same cells, column by column name.
void expectSameCells(const Snapshot& first, const Snapshot& second, const std::string& what)
{
    std::vector<CString> names1 = columnNames(first.columns), names2 = columnNames(second.columns);
    ASSERT_EQ(first.rows.count(), second.rows.count()) << what;
    const rblist* a = first.rows.getrbl();
    const rblist* b = second.rows.getrbl();
    for (int r = 0; r < first.rows.count(); ++r, a = a->next, b = b->next) {
        auto ca = rowCells(a->rb, names1), cb = rowCells(b->rb, names2);
        ASSERT_EQ(ca.size(), cb.size()) << what << " row " << r;
        for (size_t i = 0; i < ca.size(); ++i) {
            EXPECT_EQ(ca[i].first, cb[i].first) << what << " row " << r;
            EXPECT_EQ(u8(ca[i].second), u8(cb[i].second)) << what << " row " << r << " column " << u8(ca[i].first);
        }
    }
}

// The first row of a type; null when there is none.
resbuf* rowOfType(const Snapshot& s, const wchar_t* type)
{
    int typeCol = columnPos(columnNames(s.columns), L"5020");
    rblist* n = s.rows.getrbl();
    for (int r = 0; r < s.rows.count(); ++r, n = n->next)
        if (rbstring(rbfindnth(n->rb, static_cast<unsigned>(typeCol), true)) == type)
            return n->rb;
    return nullptr;
}

std::string encoded(const wchar_t* text, UINT encoding)
{
    CW2A bytes(text, encoding);
    return static_cast<const char*>(bytes);
}

// Column descriptions of the given names in the snapshot form (".key", ".ordinals", groups).
void addColumn(IRbl& cols, const wchar_t* name, int code, int ordinal)
{
    cols.append(IRb(1, name, 95, code, 90, ordinal, RTNONE));
}

} // namespace

TEST(DxfOut, OrdinalsResolveToColumnsAndValueNumbers)
{
    WholeCapture capture;
    struct Case {
        std::vector<short> codes;
        const wchar_t* ordinals;
        std::vector<int> columns, values;
    } cases[] = {
        // Two columns of a code take one value each; a single column takes them all in turn.
        {{-1, RTDXF0, 5, 10, 10}, L"0,5,10,20,10,20", {1, 2, 3, 4}, {1, 1, 1, 1}},
        {{-1, RTDXF0, 5, 10}, L"0,5,10,20,10,20", {1, 2, 3, 3}, {1, 1, 1, 2}},
        {{-1, RTDXF0, 330, 330}, L"0,330,330,330", {1, 2, 3, 2}, {1, 1, 1, 2}},
        // Column 0 takes no value 1 while another column of its code is free, and then all the rest.
        {{5, 5, 8}, L"5,8,5,5", {1, 2, 0, 0}, {1, 1, 1, 2}},
    };
    for (const Case& c : cases) {
        CArray<short, short> codes;
        for (short v : c.codes)
            codes.Add(v);
        CArray<int, int> cols, vals, uses;
        ASSERT_TRUE(CiMoxelDwgEngine::dxfgco(cols, vals, uses, codes, c.ordinals)) << c.ordinals;
        ASSERT_EQ(cols.GetSize(), static_cast<INT_PTR>(c.columns.size())) << c.ordinals;
        for (size_t i = 0; i < c.columns.size(); ++i) {
            EXPECT_EQ(cols[static_cast<INT_PTR>(i)], c.columns[i]) << c.ordinals << " item " << i;
            EXPECT_EQ(vals[static_cast<INT_PTR>(i)], c.values[i]) << c.ordinals << " item " << i;
        }
        // A second call with the same text appends the same pairs.
        ASSERT_TRUE(CiMoxelDwgEngine::dxfgco(cols, vals, uses, codes, c.ordinals));
        EXPECT_EQ(cols.GetSize(), static_cast<INT_PTR>(2 * c.columns.size()));
    }

    CArray<short, short> codes;
    codes.Add(-1);
    codes.Add(RTDXF0);
    CArray<int, int> cols, vals, uses;
    EXPECT_FALSE(CiMoxelDwgEngine::dxfgco(cols, vals, uses, codes, L"0,8"));
    EXPECT_TRUE(capture.has(L"DXF column 8 not found."));
    EXPECT_FALSE(CiMoxelDwgEngine::dxfgco(cols, vals, uses, codes, L"0,x1"));
    EXPECT_TRUE(capture.has(L"Unrecognized DXF group code: x1 in 0,x1"));
}

TEST(DxfOut, ValueLinesOfPointsCombinedCellsAndLimits)
{
    WholeCapture capture;
    CStringArray lines;
    resbuf* point = iads_newrb(RT3DPOINT);
    point->value.point[0] = 1.5;
    point->value.point[1] = -2.5;
    point->value.point[2] = 0.25;
    ASSERT_TRUE(CiMoxelDwgEngine::dxStringChunk(&lines, point, 10, 1));
    ASSERT_EQ(lines.GetSize(), 3);
    EXPECT_EQ(lines[0], L"1.5");
    EXPECT_EQ(lines[1], L"-2.5");
    EXPECT_EQ(lines[2], L"0.25");
    EXPECT_FALSE(CiMoxelDwgEngine::dxStringChunk(&lines, point, 10, 0));
    iads_relrb(point);

    // A combined cell gives one field per value number; a missing field is refused.
    resbuf* combined = iads_newrb(RTSTR);
    CString text = L"A";
    text += dxfcdelim(330)[0];
    text += L"1F";
    combined->value.text = iads_strdup(text);
    lines.RemoveAll();
    ASSERT_TRUE(CiMoxelDwgEngine::dxStringChunk(&lines, combined, 330, 2));
    ASSERT_EQ(lines.GetSize(), 1);
    EXPECT_EQ(lines[0], L"1F");
    EXPECT_FALSE(CiMoxelDwgEngine::dxStringChunk(&lines, combined, 330, 3));
    EXPECT_TRUE(capture.has(L"Value not valid for DXF group: 330-3"));
    iads_relrb(combined);

    resbuf* longText = iads_newrb(RTSTR);
    longText->value.text = iads_strdup(CString(std::wstring(12000, L'x').c_str()));
    EXPECT_FALSE(CiMoxelDwgEngine::dxStringChunk(&lines, longText, 1, 1));
    EXPECT_TRUE(capture.has(L"Value not valid for DXF group: 1"));
    iads_relrb(longText);
}

TEST(DxfOut, LinesOfASmallGridAndFailuresLeaveNoPartialOutput)
{
    WholeCapture capture;
    IRbl cols;
    addColumn(cols, L".key", 0, -2);
    addColumn(cols, L"5020", RTDXF0, 1);
    addColumn(cols, L"10", 10, 2);
    addColumn(cols, L"1", 1, 3);
    addColumn(cols, L".ordinals", 0, -2);
    IRbl rows;
    rows.append(IRb(5005, L"K1", 5005, L"LINE", 5005, L"1,2,3", 5005, L"text", 5005, L"0,10,1", RTNONE));
    CStringArray out;
    ASSERT_TRUE(CiMoxelDwgEngine::dataDxfLines(&out, &rows, &cols));
    std::vector<CString> expected = {L"  0", L"LINE", L" 10", L"1", L" 20", L"2", L" 30", L"3", L"  1", L"text"};
    ASSERT_EQ(out.GetSize(), static_cast<INT_PTR>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(out[static_cast<INT_PTR>(i)], expected[i]) << i;

    // Output not empty: refused without a message.
    WholeCapture::messages().clear();
    EXPECT_FALSE(CiMoxelDwgEngine::dataDxfLines(&out, &rows, &cols));
    EXPECT_TRUE(WholeCapture::messages().empty());

    // A second row with a value too long fails after the first was written: nothing stays.
    rows.append(IRb(5005, L"K2", 5005, L"TEXT", 5005, L"1,2,3", 5005, std::wstring(12000, L'y').c_str(),
                    5005, L"0,1", RTNONE));
    CStringArray out2;
    EXPECT_FALSE(CiMoxelDwgEngine::dataDxfLines(&out2, &rows, &cols));
    EXPECT_EQ(out2.GetSize(), 0);
    EXPECT_TRUE(capture.has(L"Could not create DXF output."));
}

TEST(DxfOut, OrdinalsResolvedForOtherColumnsAreNotReused)
{
    // Two grids of one ordinals text, their columns in another order, each written after the other
    // and after a resolution of the same text against a third column list: each must be resolved
    // against its own columns.
    WholeCapture capture;
    CArray<short, short> other;
    for (short code : {short(RTDXF0), short(1), short(10)})
        other.Add(code);
    CArray<int, int> c, v, u;
    ASSERT_TRUE(CiMoxelDwgEngine::dxfgco(c, v, u, other, L"0,10,1"));
    const char* expected = "  0\r\nLINE\r\n 10\r\n1.5\r\n 20\r\n2.0\r\n 30\r\n3.0\r\n  1\r\ntext\r\n";
    struct Layout {
        std::vector<const wchar_t*> names;
    } layouts[] = {{{L".key", L"5020", L"10", L"1", L".ordinals"}}, {{L".ordinals", L"1", L"10", L".key", L"5020"}}};
    for (const Layout& layout : layouts) {
        IRbl cols;
        int ordinal = 0;
        resbuf* cells = nullptr;
        for (const wchar_t* name : layout.names) {
            const CString n(name);
            const bool special = n[0] == L'.';
            addColumn(cols, name, special ? 0 : n == L"5020" ? RTDXF0 : _wtoi(name), special ? -2 : ++ordinal);
            resbuf* cell = n == L"10" ? iads_newrb(RT3DPOINT) : iads_newrb(RTSTR);
            if (n == L"10") {
                cell->value.point[0] = 1.5;
                cell->value.point[1] = 2;
                cell->value.point[2] = 3;
            } else {
                cell->value.text = iads_strdup(n == L".key" ? L"K1" : n == L"5020" ? L"LINE" : n == L"1" ? L"text"
                                                                                                         : L"0,10,1");
            }
            rbadd(&cells, &cell);
        }
        IRbl rows;
        rows.append(&cells);
        std::string bytes;
        ASSERT_TRUE(kvdwg::dxfGridBytes(&bytes, &rows, &cols)) << u8(capture.all());
        EXPECT_EQ(bytes, expected) << u8(layout.names[0]);
    }
}

TEST(DxfOut, RealDrawingsSurviveTheRoundTrip)
{
    const wchar_t* samples[] = {
        L"ezdxf\\integration_tests\\data\\small_r14.dxf",
        L"sample-files\\dxf\\autocad2017\\2Dhatch.dxf",
    };
    for (const wchar_t* sample : samples) {
        WholeCapture capture;
        Snapshot first;
        readDxf(first, kvtest::samplesFolder() + sample);
        ASSERT_TRUE(first.ok) << u8(sample);
        kvtest::TempFolder temp;
        std::string text;
        ASSERT_TRUE(writeGrid(first, temp / L"out.dxf", &text)) << u8(sample);
        Snapshot second;
        readDxf(second, temp / L"out.dxf");
        ASSERT_TRUE(second.ok) << u8(sample) << " " << u8(capture.all());
        expectSameCells(first, second, u8(sample));
    }
}

TEST(DxfOut, ReleaseAndCodePageDecideTheEncoding)
{
    struct Case {
        const wchar_t* acadver;
        const wchar_t* codepage;
        UINT encoding;
    } cases[] = {
        {L"AC1015", L"ANSI_1252", 1252},   {L"AC1018", L"ANSI_1251", 1251}, {L"ac1018", L"ansi_1250", 1250},
        {L"AC1009", nullptr, 1252},        {L"AC1015", L"dos850", 850},     {L"AC1015", L"ISO8859-2", 28592},
        {L"AC1015", L"BIG5", 950},         {L"AC1015", L"nonsense", 1252},  {L"AC1021", L"ANSI_1251", CP_UTF8},
        {L"AC1032", L"ANSI_1252", CP_UTF8}, {L"", L"ANSI_1251", CP_UTF8},   {nullptr, nullptr, CP_UTF8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvdwg::dxfEncoding(c.acadver, c.codepage), c.encoding)
            << u8(c.acadver ? c.acadver : L"(none)") << " " << u8(c.codepage ? c.codepage : L"(none)");
}

TEST(DxfOut, EachReleaseIsWrittenInTheEncodingItWasReadIn)
{
    struct Case {
        const wchar_t* file;
        UINT encoding;
        const wchar_t* layer;
        const wchar_t* text;
        const wchar_t* mtext;
    } cases[] = {
        {L"text_ANSI_1252_R2000.dxf", 1252, L"W\u00e4nde", L"Gr\u00f6\u00dfe \u00d845 \u00b5m",
         L"Ma\u00dfe: \u00bd\\P\u00c4u\u00dferes \u2013 \u20ac"},
        {L"text_ANSI_1251_R2004.dxf", 1251, L"\u0421\u0442\u0435\u043d\u044b", L"\u0420\u0430\u0437\u043c\u0435\u0440",
         L"\u0414\u043b\u0438\u043d\u0430\\P\u0448\u0438\u0440\u0438\u043d\u0430 \u21165"},
        {L"text_utf8_R2018.dxf", CP_UTF8, L"W\u00e4nde \u0421\u0442\u0435\u043d\u044b",
         L"Gr\u00f6\u00dfe \u0420\u0430\u0437\u043c\u0435\u0440 \u5bf8\u6cd5",
         L"\u0394\u03bb\\P\u00c4u\u00dferes \u20ac"},
    };
    for (const Case& c : cases) {
        WholeCapture capture;
        Snapshot first;
        readDxf(first, outFixture(c.file));
        ASSERT_TRUE(first.ok) << u8(c.file);
        const std::vector<CString> names = columnNames(first.columns);
        EXPECT_EQ(u8(rbstring(rbfindnth(rowOfType(first, L"TEXT"), columnPos(names, L"1"), true))), u8(c.text));
        EXPECT_EQ(kvdwg::dxfTextEncoding(&first.rows, &first.columns), c.encoding) << u8(c.file);

        kvtest::TempFolder temp;
        std::string bytes;
        ASSERT_TRUE(writeGrid(first, temp / L"out.dxf", &bytes)) << u8(c.file) << u8(capture.all());
        EXPECT_EQ(kvtest::readFileBytes(temp / L"out.dxf"), bytes);
        for (const wchar_t* text : {c.layer, c.text, c.mtext}) {
            EXPECT_NE(bytes.find("\r\n" + encoded(text, c.encoding) + "\r\n"), std::string::npos)
                << u8(c.file) << ": " << u8(text);
            if (c.encoding != CP_UTF8) {
                EXPECT_EQ(bytes.find(encoded(text, CP_UTF8)), std::string::npos) << u8(c.file) << ": " << u8(text);
            }
        }
        Snapshot second;
        readDxf(second, temp / L"out.dxf");
        ASSERT_TRUE(second.ok) << u8(c.file) << " " << u8(capture.all());
        expectSameCells(first, second, u8(c.file));
    }
}

namespace {

// The row a case changes: the first of its type, or the header variable.
resbuf* rowToChange(const Snapshot& s, const wchar_t* type)
{
    if (type[0] != L'$')
        return rowOfType(s, type);
    const std::vector<CString> names = columnNames(s.columns);
    rblist* n = s.rows.getrbl();
    for (int r = 0; r < s.rows.count(); ++r, n = n->next)
        if (rbstring(rbfindnth(n->rb, columnPos(names, L"9"), true)) == type)
            return n->rb;
    return nullptr;
}

} // namespace

// A character the drawing's code page lacks is written as its \U+XXXX escape, as DXF readers expect
// (one beyond the basic plane as the escapes of its two halves), and reads back as the character.
TEST(DxfOut, CharactersTheCodePageLacksAreWrittenAsEscapes)
{
    struct Case {
        const wchar_t* file;
        const wchar_t* type; // the row changed: the first of its type, or the header variable
        const wchar_t* column;
        const wchar_t* text;
        const char* line; // the value's line in the written file
    } cases[] = {
        {L"text_ANSI_1252_R2000.dxf", L"TEXT", L"1", L"\u041f\u043b\u0430\u043d \u00d840",
         "\\U+041F\\U+043B\\U+0430\\U+043D \xD8" "40"},
        // Best fit would write "a" in place of the letter.
        {L"text_ANSI_1251_R2004.dxf", L"LAYER", L"2", L"\u0421\u0442\u0435\u043d\u044b W\u00e4nde",
         "\xD1\xF2\xE5\xED\xFB W\\U+00E4nde"},
        {L"text_ANSI_1252_R2000.dxf", L"$MENU", L"1", L"\U0001F600 \u00b0", "\\U+D83D\\U+DE00 \xB0"},
    };
    for (const Case& c : cases) {
        WholeCapture capture;
        Snapshot s;
        readDxf(s, outFixture(c.file));
        ASSERT_TRUE(s.ok) << u8(c.file);
        resbuf* row = rowToChange(s, c.type);
        ASSERT_NE(row, nullptr) << u8(c.type);
        rbsetats(row, columnPos(columnNames(s.columns), c.column), c.text, RTSTR, true);

        kvtest::TempFolder temp;
        std::string bytes;
        ASSERT_TRUE(writeGrid(s, temp / L"out.dxf", &bytes)) << u8(c.type) << u8(capture.all());
        EXPECT_NE(bytes.find("\r\n" + std::string(c.line) + "\r\n"), std::string::npos) << u8(c.type);
        Snapshot back;
        readDxf(back, temp / L"out.dxf");
        ASSERT_TRUE(back.ok) << u8(capture.all());
        expectSameCells(s, back, u8(c.file));
    }
}

// What no encoding holds, half of a surrogate pair alone, is refused naming its object: nothing is
// written.
TEST(DxfOut, ACharacterNoEncodingHoldsIsRefusedNamingItsObject)
{
    struct Case {
        const wchar_t* file;
        const wchar_t* type;
        const wchar_t* column;
        const wchar_t* text;
        const wchar_t* message; // %s: the row's handle
    } cases[] = {
        {L"text_ANSI_1252_R2000.dxf", L"TEXT", L"1", L"\u041f\u043b\xDC00",
         L"The character U+DC00 of object %s (TEXT), group 1, cannot be written in the drawing's code page 1252."},
        {L"text_utf8_R2018.dxf", L"MTEXT", L"1", L"x\xD800y",
         L"The character U+D800 of object %s (MTEXT), group 1, cannot be written in the drawing's UTF-8."},
    };
    for (const Case& c : cases) {
        WholeCapture capture;
        Snapshot s;
        readDxf(s, outFixture(c.file));
        ASSERT_TRUE(s.ok) << u8(c.file);
        const std::vector<CString> names = columnNames(s.columns);
        resbuf* row = rowToChange(s, c.type);
        ASSERT_NE(row, nullptr) << u8(c.type);
        rbsetats(row, columnPos(names, c.column), c.text, RTSTR, true);
        const CString handle = rbstring(rbfindnth(row, columnPos(names, L"5"), true));

        kvtest::TempFolder temp;
        std::string bytes = "old";
        EXPECT_FALSE(writeGrid(s, temp / L"out.dxf", &bytes)) << u8(c.type);
        EXPECT_TRUE(bytes.empty());
        EXPECT_EQ(GetFileAttributesW((temp / L"out.dxf").c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_TRUE(capture.has(strformat(c.message, handle.GetString()))) << u8(capture.all());
        EXPECT_TRUE(capture.has(L"Could not create DXF output."));
    }
}

// A drawing of a code page that holds \U+XXXX escapes reads them as their characters where the writer
// made them (upper-case digits, a character the page lacks); any other escape stays as it stands. Read
// and written unchanged, the drawing keeps its bytes. A file in UTF-8 keeps every escape.
TEST(DxfOut, EscapesReadAsTheirCharactersAndWriteBackAsTheyStood)
{
    WholeCapture capture;
    const std::wstring file = outFixture(L"text_escapes_ANSI_1252_R2000.dxf");
    Snapshot s;
    // Numbers keep the text they were read in, as a drawing read to be written back unchanged.
    CiMoxelDxfReader::resetSettings();
    CiMoxelDxfReader::m_bVerbatim = true;
    CiMoxelDxfReader::m_sCurrentFile = file.c_str();
    s.ok = CiMoxelDxfReader::DataLoadDxf(&s.rows, &s.columns, &s.link);
    CiMoxelDxfReader::resetSettings();
    ASSERT_TRUE(s.ok) << u8(capture.all());
    const std::vector<CString> names = columnNames(s.columns);
    const struct {
        const wchar_t* type;
        const wchar_t* column;
        const wchar_t* text;
    } read[] = {
        {L"TEXT", L"8", L"\u0421\u0442\u0435\u043d\u044b"},
        {L"TEXT", L"1", L"\u041f\u043b\u0430\u043d \u00d840"},
        {L"MTEXT", L"1", L"45\\U+00B0 \u2205 12 \\U+041f"},
    };
    for (const auto& r : read) {
        const resbuf* row = rowOfType(s, r.type);
        ASSERT_NE(row, nullptr) << u8(r.type);
        EXPECT_EQ(u8(rbstring(rbfindnth(row, columnPos(names, r.column), true))), u8(r.text)) << u8(r.type);
    }
    kvtest::TempFolder temp;
    std::string bytes;
    ASSERT_TRUE(writeGrid(s, temp / L"out.dxf", &bytes)) << u8(capture.all());
    const std::string original = kvtest::readFileBytes(file);
    const size_t differs = std::mismatch(bytes.begin(), bytes.end(), original.begin(), original.end()).first - bytes.begin();
    EXPECT_TRUE(bytes == original) << "the drawing written unchanged differs from its file at byte " << differs << ": "
                                   << bytes.substr(differs > 40 ? differs - 40 : 0, 80);

    // The same texts in a UTF-8 drawing are what they say.
    for (const char* text : {"\\U+041F", "x\\U+0041"}) {
        std::string line = text;
        EXPECT_FALSE(kvdwg::dxfUnescape(&line, CP_UTF8));
        EXPECT_EQ(line, text);
    }
    // Escapes the writer never makes stay: a short one, a half pair, and one at the very end.
    for (const char* text : {"\\U+41F", "\\U+D83D", "\\U+DE00x", "a\\U+"}) {
        std::string line = text;
        EXPECT_FALSE(kvdwg::dxfUnescape(&line, 1252)) << text;
        EXPECT_EQ(line, text);
    }
}

// The values of a group in the first object of a type, in the order of a DXF file's lines.
std::vector<std::string> groupValues(const std::string& dxf, const char* type, int code)
{
    std::vector<std::string> values;
    std::istringstream in(dxf);
    std::string codeLine, value;
    bool inside = false;
    while (std::getline(in, codeLine) && std::getline(in, value)) {
        if (!value.empty() && value.back() == '\r')
            value.pop_back();
        const int c = atoi(codeLine.c_str());
        if (c == 0 && inside)
            break;
        if (c == 0)
            inside = value == type;
        else if (inside && c == code)
            values.push_back(value);
    }
    return values;
}

bool sameNumbers(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (strtod(a[i].c_str(), nullptr) != strtod(b[i].c_str(), nullptr))
            return false;
    return true;
}

TEST(DxfOut, LongRecordsAreWrittenValueForValue)
{
    struct Case {
        const wchar_t* file;
        const char* type;
        std::vector<int> codes;
        size_t count; // values of the first code
    } cases[] = {
        {L"dxf-lwpolyline-40000.dxf", "LWPOLYLINE", {10, 20}, 40000},
        {L"dxf-write-repeated-90-fuzzed.dxf", "ACDBDETAILVIEWSTYLE", {90}, 35021},
    };
    for (const Case& c : cases) {
        WholeCapture capture;
        const std::wstring path = kvtest::reproFolder() + c.file;
        Snapshot s;
        readDxf(s, path);
        ASSERT_TRUE(s.ok) << u8(c.file) << u8(capture.all());
        kvtest::TempFolder temp;
        std::string bytes;
        ASSERT_TRUE(writeGrid(s, temp / L"out.dxf", &bytes)) << u8(c.file) << u8(capture.all());
        const std::string source = kvtest::readFileBytes(path);
        for (int code : c.codes) {
            const std::vector<std::string> written = groupValues(bytes, c.type, code);
            const std::vector<std::string> read = groupValues(source, c.type, code);
            EXPECT_EQ(read.size(), c.count) << u8(c.file) << " group " << code;
            EXPECT_TRUE(sameNumbers(written, read)) << u8(c.file) << " group " << code << ": " << written.size()
                                                    << " values written";
        }
    }
}

TEST(DxfOut, PrepareFixesColumnIdsAndOrdinalsAndReportsMismatches)
{
    WholeCapture capture;
    IRbl cols;
    cols.append(IRb(1, L".key", 95, 0, 90, -2, RTNONE));
    cols.append(IRb(1, L"5020", 95, RTDXF0, 90, 1, RTNONE));
    cols.append(IRb(1, L"330-2", 95, 0, RTNONE)); // no ordinal: the columns are renumbered
    cols.append(IRb(1, L"X", 95, 330, 90, 3, RTNONE));
    IRbl rows;
    EXPECT_FALSE(CiMoxelDwgEngine::prepareGridForWrite(&rows, &cols, false));
    EXPECT_TRUE(capture.has(L"Unexpected name (X) vs. DXF code (330)."));
    const rblist* n = cols.getrbl()->next->next;
    EXPECT_EQ(rbint(rbfind(n->rb, 95), 0), 330);
    EXPECT_EQ(rbint(rbfind(n->rb, 90), 0), 2);
    EXPECT_EQ(rbint(rbfind(n->next->rb, 90), 0), 3);
    EXPECT_EQ(rbint(rbfind(cols.getrbl()->rb, 90), 0), -2);
}

TEST(DxfOut, RekeyRestoresTheReadersKeysAndNamesTheMissingColumn)
{
    WholeCapture capture;
    Snapshot s;
    readDxf(s, kvtest::samplesFolder() + L"ezdxf\\integration_tests\\data\\small_r14.dxf");
    ASSERT_TRUE(s.ok);
    std::vector<CString> names = columnNames(s.columns);
    int pKey = static_cast<int>(std::find(names.begin(), names.end(), CString(L".key")) - names.begin());
    ASSERT_LT(pKey, static_cast<int>(names.size()));
    std::vector<CString> keys;
    rblist* n = s.rows.getrbl();
    for (int r = 0; r < s.rows.count(); ++r, n = n->next) {
        keys.push_back(rbstring(rbfindnth(n->rb, static_cast<unsigned>(pKey), true)));
        rbsetats(n->rb, pKey, L"stale", RTSTR, true);
    }
    EXPECT_TRUE(CiMoxelDwgEngine::prepareGridForWrite(&s.rows, &s.columns, true)) << u8(capture.all());
    n = s.rows.getrbl();
    for (int r = 0; r < s.rows.count(); ++r, n = n->next)
        EXPECT_EQ(u8(rbstring(rbfindnth(n->rb, static_cast<unsigned>(pKey), true))), u8(keys[static_cast<size_t>(r)]))
            << "row " << r;

    // Without column "2" the check fails, naming it, and the keys are still computed.
    IRbl cols;
    cols.append(IRb(1, L".key", 95, 0, 90, -2, RTNONE));
    cols.append(IRb(1, L"5020", 95, RTDXF0, 90, 1, RTNONE));
    cols.append(IRb(1, L"5", 95, 5, 90, 2, RTNONE));
    IRbl rows;
    rows.append(IRb(RTSTR, L"", RTSTR, L"LINE", RTSTR, L"2A", RTNONE));
    EXPECT_FALSE(CiMoxelDwgEngine::prepareGridForWrite(&rows, &cols, true));
    EXPECT_TRUE(capture.has(L"Required columns: .key, 0, 2, 5"));
    EXPECT_EQ(u8(rbstring(rows.getrbl()->rb)), "2A");
}

TEST(DxfOut, RowsAreReLaidByColumnNameIgnoringCase)
{
    WholeCapture capture;
    IRbl source, target;
    source.append(IRb(1, L"8", RTNONE));
    source.append(IRb(1, L"5020", RTNONE));
    target.append(IRb(1, L"5020", RTNONE));
    target.append(IRb(1, L"62", RTNONE));
    target.append(IRb(1, L"8", RTNONE));
    EXPECT_EQ(CiMoxelDwgEngine::matchColumn(IRb(1, L"62", RTNONE), &target), 1);
    EXPECT_EQ(CiMoxelDwgEngine::matchColumn(IRb(RTSTR, L"62", RTNONE), &target), -1);

    CArray<int, int> map;
    IRb result;
    ASSERT_TRUE(CiMoxelDwgEngine::mergerow(&result, &target, IRb(RTSTR, L"LAYER0", RTSTR, L"LINE", RTNONE), &source, &map));
    ASSERT_EQ(map.GetSize(), 3);
    const resbuf* row = result;
    EXPECT_EQ(u8(rbstring(rbfindnth(row, 0, true))), "LINE");
    EXPECT_TRUE(rbisvoid(rbfindnth(row, 1, true)));
    EXPECT_EQ(u8(rbstring(rbfindnth(row, 2, true))), "LAYER0");
    // The map serves the next row as it is.
    ASSERT_TRUE(CiMoxelDwgEngine::mergerow(&result, &target, IRb(RTSTR, L"L2", RTSTR, L"ARC", RTNONE), &source, &map));
    EXPECT_EQ(u8(rbstring(rbfindnth(static_cast<resbuf*>(result), 0, true))), "ARC");

    // A source column the target lacks cannot be placed.
    source.append(IRb(1, L"370", RTNONE));
    CArray<int, int> map2;
    EXPECT_FALSE(CiMoxelDwgEngine::mergerow(&result, &target, IRb(RTSTR, L"a", RTSTR, L"b", RTSTR, L"c", RTNONE), &source,
                                            &map2));
    EXPECT_TRUE(capture.has(L"Cannot merge columns in the entity section with the DXF template."));
}
