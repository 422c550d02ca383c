// Selection, navigation by character, word and paragraph, and forward search.
#include "EditSupport.h"

using namespace edittest;

namespace {

TEST(SelectionTest, SetSelClampsAndTakesTheTypingFormat)
{
    CRchTextBlock block;
    block.InsertText(0, L"abc");
    block.SetCharFormat(colourFormat(RGB(0, 200, 0)), 0, 2);
    // The insert and the format call above may have raised flags of their own, so they are dropped
    // here. The exact comparison below can then prove that SetSel raises the selection flag and no
    // other.
    block.ClearChangeFlags();
    // 5 lies past the three characters and -1 stands for the end of the text, so both ends land on
    // 3.
    block.SetSel(5, -1);
    EXPECT_EQ(3, block.GetAnchor());
    EXPECT_EQ(3, block.GetCaret());
    EXPECT_EQ(CRchTextBlockBase::chSelection, block.GetChangeFlags());
    block.SetSel(2, 2); // after the green b: typing goes on green
    block.InsertText(2, L"X");
    EXPECT_EQ(RGB(0, 200, 0), block.GetCharProp(2).attr->m_cf.crTextColor);
    // The attribute pointers are compared, not only the colours: equal formatting shares one
    // record.
    EXPECT_EQ(block.GetCharProp(0).attr, block.GetCharProp(2).attr);
    int first, second;
    // The text is now "abXc" and the selection runs right to left. GetSel sorts the ends by
    // default, giving 1 and 3; with false it reports the anchor first, so 3.
    block.SetSel(3, 1);
    EXPECT_TRUE(block.GetSel(first, second));
    EXPECT_EQ(1, first);
    EXPECT_EQ(3, second);
    block.GetSel(first, second, false);
    EXPECT_EQ(3, first);
    EXPECT_TRUE(block.DeleteSelection());
    EXPECT_EQ(L"ac", textOf(block));
    EXPECT_EQ(1, block.GetCaret());
    EXPECT_FALSE(block.HasSelection());
    EXPECT_FALSE(block.DeleteSelection());
    EXPECT_EQ(L"ac", textOf(block));
    block.InsertText(1, L"\r\n");
    // The text is "a\r\nc", so 2 lies between CR and LF. The deletion widens to take in the CR,
    // removes 1 to 4 and leaves the caret at 1.
    block.SetSel(4, 2); // from inside the pair to the end
    EXPECT_TRUE(block.DeleteSelection());
    EXPECT_EQ(L"a", textOf(block));
    EXPECT_EQ(1, block.GetCaret());
}

TEST(SelectionTest, CharacterAndWordSteps)
{
    CRchTextBlock block;
    // Break at 8 and 9, x at 10, end at 16. Punctuation and blanks are skipped on the way to a
    // word, so 0 goes on to 5. The underscore and digit belong to x_1, and as no word follows it,
    // 10 goes on to the end.
    block.InsertText(0, L"foo, bar\r\nx_1 ()");
    struct Case {
        int pos, next, prev, nextWord, prevWord;
    } cases[] = {
        {0, 1, 0, 5, 0},
        {3, 4, 2, 5, 0},
        {5, 6, 4, 10, 0},
        {8, 10, 7, 10, 5},   // on the CR: the pair is one step
        {10, 11, 8, 16, 5},  // after the LF: back over the pair
        {14, 15, 13, 16, 10},
        {16, 16, 15, 16, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.next, block.NextChar(c.pos)) << c.pos;
        EXPECT_EQ(c.prev, block.PrevChar(c.pos)) << c.pos;
        EXPECT_EQ(c.nextWord, block.NextWord(c.pos)) << c.pos;
        EXPECT_EQ(c.prevWord, block.PrevWord(c.pos)) << c.pos;
    }
}

TEST(SelectionTest, WordAndParagraphSelection)
{
    CRchTextBlock block;
    // The words span 0 to 7 and 8 to 11, with the break at 11 and 12. A position just behind a
    // word, such as 7 or 11, still selects that word. A paragraph takes its break along, so the
    // first ends at 13.
    block.InsertText(0, L"foo_bar baz\r\nlast");
    struct Case {
        bool paragraph;
        int pos, anchor, caret;
    } cases[] = {
        {false, 2, 0, 7}, {false, 7, 0, 7}, {false, 8, 8, 11}, {false, 11, 8, 11},
        {true, 3, 0, 13}, {true, 14, 13, 17},
    };
    for (const Case& c : cases) {
        if (c.paragraph) block.SelectParagraph(c.pos, false);
        else block.SelectWord(c.pos, false);
        EXPECT_EQ(c.anchor, block.GetAnchor()) << c.pos;
        EXPECT_EQ(c.caret, block.GetCaret()) << c.pos;
    }
    block.SetSel(9, 9);
    block.SelectWord(2, true); // extending keeps the anchor and reaches the word's end
    EXPECT_EQ(9, block.GetAnchor());
    EXPECT_EQ(7, block.GetCaret());
}

TEST(SelectionTest, FindText)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* find;
        DWORD flags;
        LONG from, to;
        int found;
    } cases[] = {
        {L"ffoo", L"foo", 0, 0, 4, 1},
        {L"xFOO foo", L"foo", 0, 0, -1, 1},
        {L"xFOO foo", L"foo", CRchTextBlock::frMatchCase, 0, -1, 5},
        {L"foo", L"Foo", CRchTextBlock::frMatchCase, 0, 3, -1},
        {L"food foo", L"foo", CRchTextBlock::frWholeWord, 0, -1, 5},
        {L"food", L"foo", CRchTextBlock::frWholeWord, 0, -1, -1},
        {L"a foo b", L"o b", CRchTextBlock::frWholeWord, 0, -1, -1},
        {L"abc abc", L"abc", 0, 1, -1, 4},
        {L"abc abc", L"abc", 0, 1, 6, -1},
        {L"abc", L"abc", 0, 0, 500, 0},   // a range past the text ends at the text
        {L"abc", L"c", 0, 2, 3, 2},
        {L"abc", L"", 0, 0, -1, -1},
    };
    for (const Case& c : cases) {
        CRchTextBlock block;
        block.InsertText(0, c.text);
        FINDTEXTEXW ft{};
        ft.chrg = {c.from, c.to};
        ft.lpstrText = c.find;
        // A value no search would return, so that the failing cases can show that the output range
        // is left unwritten.
        ft.chrgText = {-7, -7};
        // The whole match must fit in the range: in "abc abc" from 1 to 6 the second abc ends at
        // 7, so nothing is found. In "ffoo" the search has to resume at 1 after the false start at
        // 0.
        EXPECT_EQ(c.found, block.FindText(c.flags, ft)) << testing::PrintToString(c.text) << " " << testing::PrintToString(c.find);
        if (c.found >= 0) EXPECT_EQ(c.found + (LONG)wcslen(c.find), ft.chrgText.cpMax);
        else EXPECT_EQ(-7, ft.chrgText.cpMin);
    }
}

} // namespace
