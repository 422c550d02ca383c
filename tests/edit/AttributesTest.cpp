// Interned attributes: shared by equal formats, deleted with their last reference, measured
// through GDI; formats read back over ranges; formatted text carried from block to block through
// the binary payload, and a payload that does not fit its text refused before anything changes.
#include "EditSupport.h"
#include "RchGlobalParams.h"
#include <vector>

using namespace edittest;

namespace {

// Follows one colour through the pool: created by the first range, shared by the second, gone when
// no character uses it any more.
TEST(AttributesTest, EqualFormatsShareOnePooledAttribute)
{
    CRchGlobalParams& pool = CRchGlobalParams::Get();
    CRchTextBlock block;
    block.InsertText(0, L"abcdef");
    // Counted after the insertion, so the attribute of the plain text is already in the pool and
    // the colour alone accounts for the one added.
    const INT_PTR before = pool.m_charPool.GetSize();
    ASSERT_TRUE(block.SetCharFormat(colourFormat(RGB(200, 0, 1)), 0, 2));
    EXPECT_EQ(before + 1, pool.m_charPool.GetSize());
    ASSERT_TRUE(block.SetCharFormat(colourFormat(RGB(200, 0, 1)), 4, 6));
    EXPECT_EQ(before + 1, pool.m_charPool.GetSize());
    CRchCharAttr* red = block.GetCharProp(0).attr;
    EXPECT_EQ(red, block.GetCharProp(5).attr);
    EXPECT_NE(red, block.GetCharProp(2).attr);
    // One reference for each character that wears the colour: 0, 1, 4 and 5.
    EXPECT_EQ(4, red->m_refs);

    // Neither an empty range nor a format with no mask bits has anything to apply, and both calls
    // report that with false.
    EXPECT_FALSE(block.SetCharFormat(colourFormat(RGB(1, 1, 1)), 3, 3));
    CHARFORMATW none = colourFormat(0);
    none.dwMask = 0;
    EXPECT_FALSE(block.SetCharFormat(none, 0, 6));

    // Takes away characters 4 and 5, and with them two of the four references; the text is now
    // "abcd".
    block.DeleteText(4, 6);
    block.SetCharFormat(colourFormat(RGB(0, 0, 0)), 0, 2); // the last two references go
    // From here on red may point to a deleted attribute, so it is not read again. An equal one is
    // built instead, from the plain attribute of character 2 with the same colour applied, and
    // looked up by value.
    CRchCharAttr probe(*block.GetCharProp(2).attr);
    probe.ApplyCharFormat(colourFormat(RGB(200, 0, 1)));
    EXPECT_EQ(nullptr, pool.FindCharAttr(probe));
}

// In the uniform layout each character fills the same cell, so a bold italic one must keep the
// height, ascent and width of its plain neighbour, although the two have different attributes.
TEST(AttributesTest, UniformLayoutMeasuresBoldAsRegular)
{
    CRchTextBlock block;
    block.InsertText(0, L"ab");
    block.SetCharFormat(effectFormat(CFM_BOLD | CFM_ITALIC, CFE_BOLD | CFE_ITALIC), 1, 2);
    const CRchCharAttr* regular = block.GetCharProp(0).attr;
    const CRchCharAttr* bold = block.GetCharProp(1).attr;
    ASSERT_NE(regular, bold);
    EXPECT_TRUE(bold->m_cf.dwEffects & CFE_BOLD);
    EXPECT_GT(regular->m_fontHeight, 0);
    EXPECT_EQ(regular->m_fontHeight, bold->m_fontHeight);
    EXPECT_EQ(regular->m_fontAscent, bold->m_fontAscent);
    EXPECT_EQ(block.GetUniformWidth(), block.GetCharProp(1).width);
}

TEST(AttributesTest, ProportionalWidthsComeFromTheFont)
{
    CRchCharAttr attr;
    CHARFORMATW cf = effectFormat(CFM_SIZE | CFM_FACE, 0);
    // In twips, twentieths of a point: 240 is 12 points.
    cf.yHeight = 240;
    wcscpy(cf.szFaceName, L"Times New Roman");
    attr.ApplyCharFormat(cf);
    attr.Measure();
    EXPECT_GT(attr.m_fontHeight, 10);
    EXPECT_GT(attr.GetCharWidth(L'W'), attr.GetCharWidth(L'i'));
    EXPECT_GT(attr.GetCharWidth(L'i'), 0);
    LOGFONTW lf;
    attr.MakeLogFont(lf);
    // The height stays in twips and is not scaled to pixels; the minus sign asks GDI for the
    // character height rather than the cell height.
    EXPECT_EQ(-240, lf.lfHeight);
    EXPECT_STREQ(L"Times New Roman", lf.lfFaceName);
}

// Bold covers all four characters and blue only the last two. Over 0 to 4 the mask therefore keeps
// bold and drops colour, while over 2 to 4 colour comes back.
TEST(AttributesTest, FormatsOfARangeKeepOnlyWhatAllShare)
{
    CRchTextBlock block;
    block.InsertText(0, L"abcd");
    block.SetCharFormat(effectFormat(CFM_BOLD, CFE_BOLD), 0, 4);
    block.SetCharFormat(colourFormat(RGB(0, 0, 255)), 2, 4);
    CHARFORMATW cf;
    const DWORD mask = block.GetCharFormat(cf, 0, 4);
    EXPECT_TRUE(mask & CFM_BOLD);
    EXPECT_TRUE(cf.dwEffects & CFE_BOLD);
    EXPECT_FALSE(mask & CFM_COLOR);
    EXPECT_TRUE(mask & CFM_FACE);
    EXPECT_TRUE(block.GetCharFormat(cf, 2, 4) & CFM_COLOR);
    EXPECT_EQ(RGB(0, 0, 255), cf.crTextColor);
    // An empty range has no characters to agree on anything, so no mask bit is set.
    EXPECT_EQ(0u, block.GetCharFormat(cf, 3, 3));

    PARAFORMAT pf;
    EXPECT_EQ(63u, block.GetParaFormat(pf, 0, -1));
    EXPECT_EQ(PFA_LEFT, pf.wAlignment);
    EXPECT_EQ(0, pf.dxStartIndent);
    EXPECT_EQ(0, pf.cTabCount);
}

TEST(AttributesTest, UniformTabStopSetsTheTabSize)
{
    CRchTextBlock block;
    block.InsertText(0, L"\tx");
    PARAFORMAT pf{};
    pf.cbSize = sizeof pf;
    pf.dwMask = PFM_TABSTOPS;
    pf.cTabCount = 1;
    // Tab stops are given in twips, 1440 to the inch, and cells are measured in pixels. With cells
    // 8 pixels wide at 96 dpi, eight cells are 64 pixels, or 1440 * 64 / 96 = 960 twips.
    pf.rgxTabs[0] = 1440 * 8 * block.GetUniformWidth() / CRchGlobalParams::Get().m_dpiX; // eight cells
    // The range 0 to 0 is accepted here, unlike an empty range for a character format: it still
    // stands for the paragraph it lies in.
    EXPECT_TRUE(block.SetParaFormat(pf, 0, 0));
    EXPECT_EQ(8, block.GetTabSize());
    // The tab is character 0, so the x after it starts exactly at the tab stop.
    EXPECT_EQ(8 * block.GetUniformWidth(), block.GetCharProp(1).x);
}

// Writes the record to bytes and reads it back, so that a test works with what survives the binary
// form. The first Write, without a buffer, only returns the size needed.
CRchTextAttributes throughPayload(const CRchTextAttributes& record)
{
    std::vector<uint8_t> bytes(record.Write(nullptr, 0));
    record.Write(bytes.data(), (int)bytes.size());
    CRchTextAttributes back;
    EXPECT_EQ(0, back.Read(bytes.data(), (int)bytes.size()));
    return back;
}

TEST(AttributesTest, FormattedTextTravelsThroughThePayload)
{
    CRchTextBlock from;
    from.InsertText(0, L"red\r\nbold");
    from.SetCharFormat(colourFormat(RGB(255, 0, 0)), 0, 3);
    from.SetCharFormat(effectFormat(CFM_BOLD, CFE_BOLD), 5, 9);
    CRchTextAttributes record;
    // Characters 1 to 7 are "ed", the break and "bo": three runs of two characters, in red, plain
    // and bold.
    ASSERT_TRUE(from.GetAttributes(record, 1, 7));
    EXPECT_EQ(3, record.m_charRunLengths.GetSize());
    EXPECT_EQ(3, record.m_charFormats.GetSize());
    EXPECT_EQ(1, record.m_paraRunLengths.GetSize()); // one paragraph attribute throughout
    EXPECT_EQ(6, record.m_paraRunLengths[0]);
    wchar_t text[16];
    from.GetText(text, 16, 1, 7);

    CRchTextBlock to;
    to.InsertText(0, L"<>");
    // Inserted at 1, where the copied range also began, so each copied character has the same
    // index in both blocks.
    EXPECT_EQ(6, to.InsertFormattedText(1, text, throughPayload(record)));
    EXPECT_EQ(L"<ed\r\nbo>", textOf(to));
    expectConsistent(to);
    // Pointers are compared, not just formats: both blocks draw on the same pool, so a format read
    // from the payload must end up at the attribute the source block already uses.
    EXPECT_EQ(from.GetCharProp(1).attr, to.GetCharProp(1).attr);   // red
    EXPECT_EQ(from.GetCharProp(3).attr, to.GetCharProp(3).attr);   // the break
    EXPECT_EQ(from.GetCharProp(6).attr, to.GetCharProp(6).attr);   // bold
    // The brackets around the insertion keep the attribute they had.
    EXPECT_EQ(to.GetCharProp(0).attr, to.GetCharProp(7).attr);
}

TEST(AttributesTest, PayloadThatDoesNotFitItsTextIsRefused)
{
    CRchTextBlock from;
    from.InsertText(0, L"abc");
    CRchTextAttributes record;
    from.GetAttributes(record, 0, 3);
    CRchTextBlock to;
    to.InsertText(0, L"keep");
    // MFC throws its exceptions by pointer, hence the pointer type.
    EXPECT_THROW(to.InsertFormattedText(0, L"abcdef", record), CInvalidArgException*); // runs cover 3 of 6
    // The run lengths now fit the three characters, but the run names a format the record does not
    // hold.
    record.m_charRunIndexes[0] = 5;
    EXPECT_THROW(to.InsertFormattedText(0, L"abc", record), CInvalidArgException*);
    EXPECT_EQ(L"keep", textOf(to));
    // The refusal must not leave the layout locked, or the block could not go on being used
    // normally.
    EXPECT_FALSE(to.IsLayoutLocked());
}

// A CR and its LF in two runs (a format set between them) are one break, not two.
TEST(AttributesTest, BreakSplitAcrossRunsStaysOneBreak)
{
    // Built by hand so that the run boundary falls inside the break: two runs of two characters
    // make "a\r" green and "\nb" blue. There are no paragraph runs, and the insertion accepts
    // that.
    CRchTextAttributes record;
    record.m_charFormats.Add(colourFormat(RGB(0, 128, 0)));
    record.m_charFormats.Add(colourFormat(RGB(0, 0, 128)));
    record.m_charRunIndexes.Add(0);
    record.m_charRunIndexes.Add(1);
    record.m_charRunLengths.Add(2);
    record.m_charRunLengths.Add(2);
    CRchTextBlock block;
    EXPECT_EQ(4, block.InsertFormattedText(0, L"a\r\nb", record));
    EXPECT_EQ(L"a\r\nb", textOf(block));
    EXPECT_EQ(RGB(0, 128, 0), block.GetCharProp(1).attr->m_cf.crTextColor);
    EXPECT_EQ(RGB(0, 0, 128), block.GetCharProp(2).attr->m_cf.crTextColor);
    // A lone CR in the source gains its LF inside its own run.
    CRchTextBlock other;
    // Four characters go in and five come out. The green run "a\r" grows to "a\r\n", so the blue
    // run must move along by one and start at b, now character 3.
    EXPECT_EQ(5, other.InsertFormattedText(0, L"a\rbc", record));
    EXPECT_EQ(L"a\r\nbc", textOf(other));
    EXPECT_EQ(RGB(0, 128, 0), other.GetCharProp(2).attr->m_cf.crTextColor);
    EXPECT_EQ(RGB(0, 0, 128), other.GetCharProp(3).attr->m_cf.crTextColor);
    expectConsistent(other);
}

} // namespace
