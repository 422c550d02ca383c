// Cell values and their display: values of each kind as display cells, typed text back to values,
// the cell cursor's steps, and refused text leaving the stored value as it was.
#include <gtest/gtest.h>

#include "CiMoxelState.h"
#include "GridDocFixture.h"

using griddoc::Grid;

namespace {

// Runs values through ValueToCell into display cells and typed text through CellTextToValue back
// into values, then does the same at the grid's cursor. In the cursor tests GetCellAt moves to a
// column and row and leaves the cell in m_cache.cell; TransferCell then takes the text set there
// back to the row, so the seek has to come first. The table tests build a new Grid for each case,
// which keeps properties and captured messages from reaching the next one. Column and row indexes
// start at 0, and -1 stands for the headings.
IRb owned(resbuf* rb)
{
    return IRb(&rb);
}

// The length of the run is kept in value.i32 of a single resbuf, so voidRun(3) stands for three
// empty cells and displays as "(Nothing-3)".
IRb voidRun(int n)
{
    resbuf* rb = iads_newrb(RBVOIDRUN);
    rb->value.i32 = n;
    return owned(rb);
}

// Asked of the user's locale at run time, so the expected text follows the machine's settings. The
// buffer starts out empty, so a failed call yields empty text.
CString currencySymbol()
{
    wchar_t symbol[16] = L"";
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SCURRENCY, symbol, 16);
    return symbol;
}

// The first five fields are the input, the rest what the cell must show. A back of 0 or a cellType
// of -1 leaves that property unchecked.
struct DisplayCase {
    const char* name;
    IRb value;
    DWORD oleType;
    const wchar_t* label; // the column's label
    bool displayText;
    const wchar_t* text;
    const wchar_t* cellLabel;
    // COLORREF is laid out as 0x00bbggrr, so 0xFFEFEF is a pale blue and 0xEFEFFF a pale red.
    COLORREF back;        // 0: none set
    int cellType;         // -1: the normal type
};

} // namespace

TEST(GridCells, ValuesBecomeDisplayCells)
{
    // The last byte is a zero that belongs to the data, so the length is passed separately. 'A'
    // shows as itself, while '[' becomes [5B] because brackets mark the hex bytes: the result is
    // [01][02]A[5B][00].
    const char bytes[] = {1, 2, 'A', '[', 0};
    // Voids and nulls keep their text empty; their words go into the label, and only when display
    // text is on, while the background is set either way. In the column labelled "0" the
    // background depends on what the text names.
    const DisplayCase cases[] = {
        {"void run with display text", voidRun(3), 0, L"A", true, L"", L"(Nothing-3)", 0xFFEFEF, -1},
        {"single void with display text", owned(iads_newrb(RBVOID)), 0, L"A", true, L"", L"(Nothing)", 0xFFEFEF, -1},
        {"void without display text", owned(iads_newrb(RBVOID)), 0, L"A", false, L"", L"", 0xFFEFEF, -1},
        {"null with display text", owned(iads_newrb(RBNIL)), 0, L"A", true, L"", L"(Null)", 0xEFEFFF, -1},
        {"long", IRb(5010, 42, 0), 3, L"A", false, L"42", L"", 0, -1},
        {"text with a comma in a long column", IRb(L"1,000"), 3, L"A", false, L"1,000", L"", 0, -1},
        {"boolean column", IRb(5052, 1, 0), 11, L"A", false, L"1", L"", 0, KVG_CT_CHECKBOX},
        {"binary of five bytes", owned(iads_buildlist(RTBINARY, 5, bytes, 0)), 128, L"A", false, L"[01][02]A[5B][00]",
         L"<binary> (5 bytes)", 0, 3},
        {"line in the type column", IRb(L"LINE"), 0, L"0", false, L"LINE", L"", 0xEFFFEF, -1},
        {"layer record in the type column", IRb(L"LAYER"), 0, L"0", false, L"LAYER", L"", 0xFFFFEF, -1},
        {"unknown type in the type column", IRb(L"NOSUCHTHING"), 0, L"0", false, L"NOSUCHTHING", L"", 0xEFEFFF, -1},
        {"real", IRb(5001, 2.5, 0), 0, L"A", false, L"2.5", L"", 0, -1},
    };
    for (const DisplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        Grid g;
        // Property 292 set to 1 turns the display text on; a new grid has it off.
        if (c.displayText)
            g.doc.m_properties.set(IRb(292, 1, 0));
        CiMoxelGridCell cell;
        cell.Clear();
        EXPECT_TRUE(g.doc.ValueToCell(&cell, c.value.m_rb, c.oleType, c.label));
        // CString compares the characters; two bare wide pointers would be compared by address.
        EXPECT_EQ(CString(cell.GetText()), c.text);
        EXPECT_EQ(cell.m_strLabel, c.cellLabel);
        if (c.back) {
            EXPECT_EQ(cell.GetBackColor(), c.back);
        }
        if (c.cellType >= 0) {
            EXPECT_EQ(cell.GetCellType(), c.cellType);
        }
    }
}

TEST(GridCells, CurrencyShowsTheLocaleSymbolAndTwoDecimals)
{
    Grid g;
    CiMoxelGridCell cell;
    // Currency is a 64-bit count of ten-thousandths: 123456 is 12.3456, which rounds to 12.35. The
    // cast selects the 64-bit value that the RTINT64 check below relies on.
    IRb value(static_cast<__int64>(123456));
    EXPECT_TRUE(g.doc.ValueToCell(&cell, value.m_rb, 6, L"A"));
    EXPECT_EQ(CString(cell.GetText()), currencySymbol() + L"12.35");
    EXPECT_EQ(cell.m_nEffectiveType, RTINT64);
}

TEST(GridCells, BinaryTextIsLeftOutWhilePainting)
{
    Grid g;
    CiMoxelGridCell cell;
    const char bytes[] = {1, 2, 3};
    IRb value = owned(iads_buildlist(RTBINARY, 3, bytes, 0));
    // The state is not passed to ValueToCell; it holds for as long as this object lives. It
    // therefore needs a name, since an unnamed temporary would be gone before the call.
    CiMoxelState painting(CiMoxelState::eStatePaint);
    EXPECT_TRUE(g.doc.ValueToCell(&cell, value.m_rb, 128, L"A"));
    EXPECT_EQ(CString(cell.GetText()), L"");
    EXPECT_EQ(cell.m_strLabel, L"<binary> (3 bytes)");
}

namespace {

// The type is the column's, or 0 to take it from the stored cell's OLE type. A resultType of 0
// means no value came out; a null resultText or message is not checked.
struct TextCase {
    const char* name;
    const wchar_t* text;
    short type;
    DWORD storedOleType;
    bool ok;
    short resultType;
    const wchar_t* resultText;
    const wchar_t* message;
};

} // namespace

TEST(GridCells, TypedTextBecomesAValueOfTheColumnsType)
{
    // Whole-text rules: "12 feet" is refused, not cut to 12, and 70000 is refused because a short
    // ends at 32767. A comma turns "1,000" into a string even in a long column. Currency is scaled
    // by 10000, so "12.5" is stored as 125000.
    const TextCase cases[] = {
        {"long", L"12", RTLONG, 0, true, RTLONG, L"12", nullptr},
        {"a comma keeps a number as text", L"1,000", RTLONG, 0, true, RTSTR, L"1,000", nullptr},
        {"text of a long column", L"twelve", RTLONG, 0, false, 0, L"", L"Could not set value."},
        {"a number past a short column's width", L"70000", RTSHORT, 0, false, 0, L"", L"Could not set value."},
        {"digits and more", L"12 feet", RTLONG, 0, false, 0, L"", L"Could not set value."},
        {"a real", L" 2.5 ", RTREAL, 0, true, RTREAL, L"2.5", nullptr},
        {"the column's type from the stored cell", L"7", 0, 2, true, RTSHORT, L"7", nullptr},
        {"wide text", L"a,b", RBWSTR, 0, true, RBWSTR, L"a,b", nullptr},
        {"currency", L"12.5", RTINT64, 6, true, RTINT64, L"125000", nullptr},
        // Text that is no amount is refused; it was once stored as 0.
        {"currency from text that is no amount", L"twelve", RTINT64, 6, false, 0, L"", L"Could not set value."},
        {"binary", L"[01]A", RTBINARY, 0, true, RTBINARY, nullptr, nullptr},
        {"malformed binary", L"[0", RTBINARY, 0, false, 0, L"", L"Binary format error."},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        Grid g;
        CiMoxelGridCell typed, stored;
        typed.SetText(c.text);
        stored.m_nOleType = c.storedOleType;
        IRb out;
        EXPECT_EQ(g.doc.CellTextToValue(out, typed, c.type, stored), c.ok);
        // Refused text must leave the output empty; testing that first avoids reading a type from
        // a value that is not there.
        EXPECT_EQ(out.isempty() ? 0 : out.m_rb->type, c.resultType);
        if (c.resultText) {
            EXPECT_EQ(rbstring(out.m_rb), c.resultText);
        }
        if (c.message) {
            EXPECT_TRUE(g.messages.has(c.message));
        }
    }
}

TEST(GridCells, TheCursorStepsAndSkipsHiddenColumns)
{
    Grid g;
    g.fill({L"A", L"B", L"C", L"D"}, {{L"a1", L"b1", L"c1", L"d1"}, {L"a2", L"", L"", L"d2"}});
    // Group 296 set to 1 hides column C. The visible columns are then A, B and D, so index 2 means
    // D and index 3 is past the end.
    g.doc.m_columns.setat(2, IRb(96, 2, 6, L"C", 296, 1, 0));
    g.doc.RefreshGrid(false, true, false, false);
    rbvoids(rblat(g.doc.m_rows.m_rbl, 1)->rb, true); // row 2 holds a run of two voids
    struct Seek {
        int column, row;
        bool found;
        const wchar_t* text;
    };
    // The order matters, since each seek starts where the last one left the cursor: row 1 is
    // walked backwards, from d2 over the run to a2. The run covers B and the hidden C, so reaching
    // d2 means stepping over both. Column -1 gives the row number counted from 1, row -1 the
    // column label.
    const Seek seeks[] = {
        {0, 0, true, L"a1"}, {1, 0, true, L"b1"}, {2, 0, true, L"d1"}, {3, 0, false, L""},
        {2, 1, true, L"d2"}, {1, 1, true, L""},   {0, 1, true, L"a2"}, {0, 2, false, L""},
        {-1, 0, true, L"1"}, {0, -1, true, L"A"}, {2, -1, true, L"D"},
    };
    for (const Seek& s : seeks) {
        SCOPED_TRACE(std::to_string(s.column) + "," + std::to_string(s.row));
        short type = 0;
        CiMoxelGridCell* cell = g.doc.GetCellAt(s.column, s.row, &type);
        EXPECT_EQ(cell != nullptr, s.found);
        if (cell) {
            EXPECT_EQ(CString(cell->GetText()), s.text);
        }
    }
    // Both indexes at -1 give the corner cell, which has the ellipsis cell type.
    EXPECT_NE(g.doc.GetCellAt(-1, -1, nullptr), nullptr);
    EXPECT_EQ(g.doc.m_cache.cell.GetCellType(), g.doc.m_nEllipsisCellType);
    // The heading row takes no text.
    ASSERT_TRUE(g.doc.SeekCell(0, -1));
    EXPECT_FALSE(g.doc.TransferCell(false));
}

// Jumps between rows start from the cursor, the first row or the last, whichever is nearest; each
// lands on its own row.
TEST(GridCells, RowJumpsLandOnTheirRows)
{
    Grid g;
    g.fill({L"A"}, {{L"r0"}, {L"r1"}, {L"r2"}, {L"r3"}, {L"r4"}, {L"r5"}, {L"r6"}});
    // With seven rows the nearest start varies: 5 to 1 is closest from the first row, 1 to 3 from
    // the cursor, 3 to 6 from the last row.
    for (const int row : {6, 0, 5, 1, 3, 6, 2, 4, 0, 6}) {
        CiMoxelGridCell* cell = g.doc.GetCellAt(0, row, nullptr);
        ASSERT_NE(cell, nullptr) << row;
        // Adding the row to '0' makes one digit, so this works for rows 0 to 9 only.
        EXPECT_EQ(CString(cell->GetText()), CString(L"r") + CString(static_cast<wchar_t>(L'0' + row))) << row;
    }
}

TEST(GridCells, RefusedTextKeepsTheStoredValue)
{
    Grid g;
    g.fill({L"A", L"B"}, {{L"x", L""}});
    g.doc.m_columns.setat(1, IRb(96, 1, 6, L"B", 70, 3, 0)); // a long column
    rblat(g.doc.m_rows.m_rbl, 0)->rb->next->type = RTLONG;
    rblat(g.doc.m_rows.m_rbl, 0)->rb->next->value.i32 = 5;
    g.doc.RefreshGrid(false, true, false, false);
    // Puts the cursor on column B and loads m_cache.cell, the cell the next two transfers write
    // from.
    ASSERT_NE(g.doc.GetCellAt(1, 0, nullptr), nullptr);
    g.doc.m_cache.cell.SetText(L"five");
    EXPECT_FALSE(g.doc.TransferCell(false));
    EXPECT_EQ(g.row(0), L"x|5");
    // No new seek: the refusal left the cursor on the same cell, so a corrected text can be
    // transferred at once.
    g.doc.m_cache.cell.SetText(L"6");
    EXPECT_TRUE(g.doc.TransferCell(false));
    EXPECT_EQ(g.row(0), L"x|6");
    // The row's text reads the same for a string "6" and a number 6, so the type is checked as
    // well.
    EXPECT_EQ(rblat(g.doc.m_rows.m_rbl, 0)->rb->next->type, RTLONG);
}

TEST(GridCells, WritingIntoAVoidRunSplitsIt)
{
    Grid g;
    g.fill({L"A", L"B", L"C"}, {{L"", L"", L""}});
    // Folds the three voids into one resbuf, so the row holds fewer items than the grid has
    // columns.
    rbvoids(rblat(g.doc.m_rows.m_rbl, 0)->rb, true);
    ASSERT_EQ(g.row(0), L"~3");
    ASSERT_NE(g.doc.GetCellAt(1, 0, nullptr), nullptr);
    g.doc.m_cache.cell.SetText(L"b");
    EXPECT_TRUE(g.doc.TransferCell(false));
    // The run of three becomes one void, the text and one void, which keeps b in the second
    // column.
    EXPECT_EQ(g.row(0), L"|b|");
    EXPECT_TRUE(g.doc.ValidateGrid(false));
}
