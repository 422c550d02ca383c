// The rows clipboard form: what Copy data writes, Paste data and Paste data new rows back into a grid
// (columns found by name or made), the earlier byte-widened form still accepted, rows beyond the last
// appended, and the paste undoable.
#include <gtest/gtest.h>

#include <cmath>

#include "CiMoxelCmdPipe.h"
#include "GridCells.h"
#include "GridDocFixture.h"
#include "uni.h"

using griddoc::Grid;

namespace {

// Columns by data name (code 1) with a row of given elements each.
void fillNamed(Grid& g, const std::vector<const wchar_t*>& names, const std::vector<IRb>& rows)
{
    // Both lists are written directly rather than through commands, so the setup puts nothing into
    // the undo history.
    g.doc.m_columns.empty();
    g.doc.m_rows.empty();
    // The label repeats the data name, which lets the tests read back through labels() which
    // columns a paste found or made.
    for (size_t i = 0; i < names.size(); ++i)
        g.doc.m_columns.append(IRb(CiMoxelGridDoc::colIndex, static_cast<int>(i), CiMoxelGridDoc::colName, names[i],
                                   CiMoxelGridDoc::colLabel, names[i], 0));
    for (const IRb& row : rows)
        g.doc.m_rows.append(row);
    g.doc.NormalizeGrid(false);
}

// A null note becomes a void element instead of being left out, so the handle stays third, under
// its column 5.
IRb layerRow(const wchar_t* layer, const wchar_t* note, const wchar_t* handle)
{
    IRb row(8, layer, 0);
    if (note)
        row += IRb(note);
    else
        row.appendvoid(false);
    row += IRb(5, handle, 0);
    return row;
}

// Two rows of a snapshot: layer (group 8), a NOTE text column, the handle (group 5).
void snapshot(Grid& g)
{
    fillNamed(g, {L"8", L"NOTE", L"5"}, {layerRow(L"W\u00e4nd", L"n1", L"1A"), layerRow(L"T\u00fcr", nullptr, L"2B")});
}

// The earlier clipboard form: the UTF-8 bytes widened one by one through the ANSI code page.
CString widenedBytes(const CString& text)
{
    // Under code page 1252, for example, the a-umlaut is the bytes C3 A4 and turns into two
    // characters, U+00C3 and U+00A4.
    const CStringA bytes = UniToUtf8(text);
    const int n = MultiByteToWideChar(CP_ACP, 0, bytes, bytes.GetLength(), nullptr, 0);
    CString wide;
    MultiByteToWideChar(CP_ACP, 0, bytes, bytes.GetLength(), wide.GetBuffer(n), n);
    // The length was given explicitly, so n counts no terminator and the buffer must be released
    // with that same n.
    wide.ReleaseBuffer(n);
    return wide;
}

} // namespace

TEST(GridClipboard, CopyDataWritesTypedItemsAsUnicodeText)
{
    Grid g;
    snapshot(g);
    int fields = 0;
    const CString withIds = g.doc.CopyRowsText({0, 1}, true, false, &fields);
    // Each cell is a code line and a value line; 5000 closes a row and one more 5000 closes the
    // text. NOTE is no group code, so its name goes out as a 5005 text ahead of its value. The
    // second row's void note writes neither name nor value.
    EXPECT_EQ(std::wstring(withIds.GetString()),
              L"8\r\nW\u00e4nd\r\n5005\r\nNOTE\r\n5005\r\nn1\r\n5\r\n1A\r\n5000\r\n"
              L"8\r\nT\u00fcr\r\n5\r\n2B\r\n5000\r\n5000\r\n");
    // Five cells were written, but the count is 3: it is not a total over the rows.
    EXPECT_EQ(fields, 3);
    // This row has no note anyway, so the handle is what the false flag drops, leaving one field.
    const CString withoutIds = g.doc.CopyRowsText({1}, false, false, &fields);
    EXPECT_EQ(std::wstring(withoutIds.GetString()), L"8\r\nT\u00fcr\r\n5000\r\n5000\r\n");
    EXPECT_EQ(fields, 1);
}

TEST(GridClipboard, PasteDataNewRowsMakesColumnsAndAcceptsTheEarlierForm)
{
    Grid from;
    snapshot(from);
    const CString text = from.doc.CopyRowsText({0, 1}, true, false, nullptr);
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier);
        Grid to;
        fillNamed(to, {L"NOTE"}, {IRb(L"kept")});
        // NOTE is found by name, while 8 and 5 are added behind it in the order the text brings
        // them. The row already there gets voids in the new columns, and with -1 the pasted rows
        // follow it.
        ASSERT_TRUE(to.doc.PasteRowsNewText(earlier ? widenedBytes(text) : text, -1));
        EXPECT_EQ(to.rows(), L"kept||/n1|W\u00e4nd|1A/|T\u00fcr|2B");
        EXPECT_EQ(to.labels(), L"NOTE,8,5");
        EXPECT_TRUE(to.messages.has(L"Adding column: 8"));
        EXPECT_TRUE(to.doc.ValidateGrid(true));
    }
}

TEST(GridClipboard, PasteDataAppendsBeyondTheLastRowAndUndoes)
{
    Grid from;
    snapshot(from);
    // Row 0 is copied twice to get three rows for a grid of one: the first overwrites "old" and
    // the other two are appended.
    const CString text = from.doc.CopyRowsText({0, 1, 0}, true, false, nullptr);
    Grid to;
    fillNamed(to, {L"8", L"NOTE", L"5"}, {layerRow(L"old", L"o", L"9")});
    ASSERT_TRUE(to.doc.PasteRowsText(text, 0));
    EXPECT_EQ(to.rows(), L"W\u00e4nd|n1|1A/T\u00fcr||2B/W\u00e4nd|n1|1A");
    // The paste may take several history steps, so undo runs until none is left.
    while (to.doc.CanUndo())
        to.doc.Undo();
    EXPECT_EQ(to.rows(), L"old|o|9");
}

TEST(GridClipboard, PasteDataRefusesOtherText)
{
    // In turn: nothing at all, tab-separated cells, and a row closed by 5000 without the second
    // 5000 that ends the text.
    for (const wchar_t* text : {L"", L"a\tb\r\nc\td\r\n", L"8\r\nx\r\n5000\r\n"}) {
        Grid g;
        snapshot(g);
        EXPECT_FALSE(g.doc.PasteRowsText(text, 0));
        EXPECT_FALSE(g.doc.PasteRowsNewText(text, 0));
        EXPECT_TRUE(g.messages.has(L"Unexpected clipboard format. Copy Rows expected."));
        EXPECT_EQ(g.rows(), L"W\u00e4nd|n1|1A/T\u00fcr||2B");
    }
}

TEST(GridClipboard, CopiedRowsPasteBackAsTheyWere)
{
    IRb voids;
    for (int i = 0; i < 3; ++i)
        voids.appendvoid(false);
    const double flat[3] = {1.5, -2.0, std::nan("")};
    // Several cases hold values that look like the form's own marks, 5000 and 5005, which only
    // their position in the text tells apart.
    const struct {
        const char* name;
        std::vector<const wchar_t*> columns;
        std::vector<IRb> rows;
    } cases[] = {
        {"a row of nothing copied stays a row, and the next keeps its cells",
         {L"8", L"NOTE", L"5"},
         {layerRow(L"W\u00e4nd", L"n1", L"1A"), voids, layerRow(L"T\u00fcr", nullptr, L"2B")}},
        {"a single row of nothing copied", {L"8", L"NOTE", L"5"}, {voids}},
        {"a value 5000 stays a value", {L"8", L"NOTE", L"5"}, {layerRow(L"5000", L"5000", L"1A")}},
        {"an empty text stays, and the cells after it", {L"8", L"NOTE", L"5"}, {layerRow(L"", L"", L"1A")}},
        {"the values of a column named by the text type's code",
         {L"5005", L"8"},
         {IRb(RTSTR, L"x", 8, L"L", 0), IRb(RTSTR, L"5005", 8, L"M", 0)}},
        {"a point without Z stays without", {L"10"}, {IRb(const_cast<double*>(flat))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Grid from, to;
        fillNamed(from, c.columns, c.rows);
        fillNamed(to, c.columns, {});
        std::vector<int> all;
        for (int r = 0; r < from.doc.m_rows.count(); ++r)
            all.push_back(r);
        ASSERT_TRUE(to.doc.PasteRowsNewText(from.doc.CopyRowsText(all, true, false, nullptr), -1));
        EXPECT_EQ(to.labels(), from.labels());
        // The row data is compared, not the rows() text, where a void cell prints as nothing and
        // could pass for an empty text.
        EXPECT_EQ(kvtest::firstDifference(from.doc.m_rows, to.doc.m_rows), "");
    }
}

TEST(GridClipboard, AnotherSpellingOfAGroupCodeFindsItsColumn)
{
    Grid g;
    fillNamed(g, {L"8", L"10"}, {});
    // The first row names its column by the text 010, the second by the plain code 10. Matching
    // the names as text would add a third column, 010.
    ASSERT_TRUE(g.doc.PasteRowsNewText(L"5005\r\n010\r\n5009\r\n1.0,2.0,3.0\r\n5000\r\n"
                                       L"10\r\n4.0,5.0,6.0\r\n5000\r\n5000\r\n", -1));
    EXPECT_EQ(g.labels(), L"8,10");
    EXPECT_EQ(g.rows(), L"|1.0,2.0,3.0/|4.0,5.0,6.0");
}
