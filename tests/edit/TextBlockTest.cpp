// Text block storage and editing: insertion with line-break normalisation, deletion and
// replacement at every kind of position, the records kept in step, the buffer's growth steps, and
// positions outside the text or inside a CR LF pair.
#include "EditSupport.h"
#include "RchGlobalParams.h"
#include <algorithm>
#include <random>

using namespace edittest;

namespace {

TEST(TextBlockTest, NewBlockIsOneEmptyParagraphInCourierNew)
{
    CRchTextBlock block;
    expectConsistent(block);
    EXPECT_EQ(1, block.GetLineCount());
    EXPECT_EQ(1, block.GetParaCount());
    // Even an empty block holds its first buffer step of 2048 characters.
    EXPECT_EQ(2048, block.GetCapacity());
    CHARFORMATW cf;
    EXPECT_EQ(0xF800000Fu, block.GetDefaultCharFormat(cf));
    EXPECT_STREQ(L"Courier New", cf.szFaceName);
    EXPECT_EQ(180, cf.yHeight);
    EXPECT_GT(block.GetLineHeight(), 0);
    // The one line of an empty block already has a full height, taken from the default format.
    EXPECT_EQ(block.GetLineHeight(), block.GetLineProp(0).height);
}

TEST(TextBlockTest, InsertNormalisesLineBreaks)
{
    struct Case {
        const wchar_t* before;
        int pos;
        const wchar_t* inserted;
        const wchar_t* after;
        int returned;
    } cases[] = {
        {L"", 0, L"a\rb\nc", L"a\r\nb\r\nc", 7},
        {L"", 0, L"\r\n", L"\r\n", 2},
        {L"xy", 1, L"\n\r", L"x\r\n\r\ny", 4},
        {L"xy", 2, L"\r", L"xy\r\n", 2},
        {L"abc", 10, L"X", L"abcX", 1},          // past the end: at the end
        {L"a\r\nb", 2, L"X", L"aX\r\nb", 1},      // between CR and LF: before the pair
        {L"a\r\nb", 2, L"\r\n", L"a\r\n\r\nb", 2},
        {L"abc", 1, L"", L"abc", 0},
    };
    for (const Case& c : cases) {
        CRchTextBlock block;
        block.InsertText(0, c.before);
        block.ClearChangeFlags();
        // The return value counts the characters stored, not those passed in: "a\rb\nc" has 5 and
        // stores 7. CR LF counts as one break, but LF CR as two, which is why "\n\r" returns 4.
        EXPECT_EQ(c.returned, block.InsertText(c.pos, c.inserted)) << testing::PrintToString(c.inserted);
        EXPECT_EQ(std::wstring(c.after), textOf(block));
        // Inserting nothing must not mark the text as changed. The flags were cleared after the
        // set-up insertion, so only the call under test can raise chText.
        EXPECT_EQ(c.returned ? CRchTextBlockBase::chText : 0, block.GetChangeFlags() & CRchTextBlockBase::chText);
        expectConsistent(block);
    }
    CRchTextBlock block;
    block.InsertText(0, L"a\rb\nc");
    // Two breaks make three paragraphs, and without wrapping each paragraph is one line.
    EXPECT_EQ(3, block.GetParaCount());
    EXPECT_EQ(3, block.GetLineCount());
}

TEST(TextBlockTest, NegativeInsertionPositionIsRefusedAndChangesNothing)
{
    CRchTextBlock block;
    block.InsertText(0, L"abc");
    // The pool is shared by all blocks and may already hold entries from elsewhere, so the test
    // compares its size before and after instead of expecting a fixed number.
    const INT_PTR pooled = CRchGlobalParams::Get().m_charPool.GetSize();
    CHARFORMATW cf = colourFormat(RGB(1, 2, 3));
    block.SetDefaultCharFormat(cf); // a format no pooled attribute has yet
    // The position has to be refused before an attribute is made for the new default format;
    // otherwise the pool would keep an entry that no text uses. MFC throws its exceptions as
    // pointers, hence the pointer type.
    EXPECT_THROW(block.InsertText(-1, L"X"), CInvalidArgException*);
    EXPECT_EQ(L"abc", textOf(block));
    EXPECT_EQ(pooled, CRchGlobalParams::Get().m_charPool.GetSize());
}

TEST(TextBlockTest, DeleteAcrossBreaksAndAtTheirEdges)
{
    struct Case {
        const wchar_t* before;
        int start, end;
        const wchar_t* after;
        int returned;
    } cases[] = {
        {L"a\r\nb\r\nc", 1, 6, L"ac", 5},
        {L"a\r\nb\r\nc", 0, -1, L"", 7},
        {L"ab\r\ncd", 1, 3, L"acd", 3},        // end between CR and LF takes the LF too
        {L"ab\r\ncd", 3, 5, L"abd", 3},        // start between CR and LF takes the CR too
        {L"abcdefg", 5, 5, L"abcdefg", 0},
        {L"abc", 2, 99, L"ab", 1},
        {L"abc", -4, 1, L"bc", 1},
        {L"", 0, -1, L"", 0},
        {L"\r\n\r\n", 2, 4, L"\r\n", 2},
    };
    for (const Case& c : cases) {
        CRchTextBlock block;
        block.InsertText(0, c.before);
        block.ClearChangeFlags();
        // Unlike InsertText, DeleteText takes a negative start as 0 and an end past the text as
        // its end. The count includes characters added by widening: 1 to 3 in "ab\r\ncd" becomes 1
        // to 4 and returns 3.
        EXPECT_EQ(c.returned, block.DeleteText(c.start, c.end)) << testing::PrintToString(c.before);
        EXPECT_EQ(std::wstring(c.after), textOf(block));
        EXPECT_EQ(c.returned ? CRchTextBlockBase::chText : 0, block.GetChangeFlags() & CRchTextBlockBase::chText);
        expectConsistent(block);
    }
}

TEST(TextBlockTest, DeletedParagraphsReleaseTheirAttributes)
{
    CRchTextBlock block;
    block.SetOptions(63, CRchTextBlockBase::optWordWrap); // proportional: paragraph formats apply
    block.InsertText(0, L"a\r\nb\r\nc");
    PARAFORMAT pf{};
    pf.cbSize = sizeof pf;
    pf.dwMask = PFM_RIGHTINDENT;
    pf.dxRightIndent = 777;
    // The range 3 to 7 covers b, its break and c, so paragraphs 1 and 2 get the format and
    // paragraph 0 keeps its own.
    ASSERT_TRUE(block.SetParaFormat(pf, 3, 7));
    CRchParaAttr* attr = block.GetParaProp(1).attr;
    EXPECT_EQ(attr, block.GetParaProp(2).attr);
    // One reference for each paragraph that uses the attribute.
    EXPECT_EQ(2, attr->m_refs);
    block.DeleteText(3, 6); // b and its break: c joins paragraph 1
    EXPECT_EQ(L"a\r\nc", textOf(block));
    EXPECT_EQ(1, attr->m_refs);
    EXPECT_EQ(attr, block.GetParaProp(1).attr);
    // Removing the break after a joins the last paragraph to paragraph 0. The joined paragraph
    // keeps the format of the first, so nothing refers to the indented attribute any longer.
    block.DeleteText(1, 3); // the last reference: the attribute leaves the pool
    EXPECT_EQ(L"ac", textOf(block));
    // The lookup compares values, so the test need not touch attr after its last reference is
    // gone.
    CRchParaAttr probe;
    probe.m_rightIndent = 777;
    EXPECT_EQ(nullptr, CRchGlobalParams::Get().FindParaAttr(probe));
    expectConsistent(block);
}

TEST(TextBlockTest, ReplaceInPlaceAndAcrossBreaks)
{
    struct Case {
        const wchar_t* before;
        int start, end;
        const wchar_t* with;
        const wchar_t* after;
        bool changed;
    } cases[] = {
        {L"dim x\r\nend", 0, 3, L"dim", L"dim x\r\nend", false},
        {L"dim x\r\nend", 0, 3, L"Dim", L"Dim x\r\nend", true},
        {L"dim x\r\nend", 4, 7, L"y z", L"dim y zend", true},   // same length over the break
        {L"dim x\r\nend", 4, 5, L"x\r\n", L"dim x\r\n\r\nend", true},
        {L"abc", 1, 2, L"", L"ac", true},
        {L"abc", 3, -1, L"d", L"abcd", true},
        {L"ab\r\ncd", 3, 5, L"XY", L"abXYd", true}, // an edge inside the pair takes in the pair
    };
    for (const Case& c : cases) {
        CRchTextBlock block;
        block.InsertText(0, c.before);
        block.ClearChangeFlags();
        // The replacement strings hold breaks only as whole CR LF pairs, so normalisation adds
        // nothing and the plain length is the right result. It is returned even when the new text
        // equals the old.
        EXPECT_EQ((int)wcslen(c.with), block.ReplaceText(c.start, c.end, c.with)) << testing::PrintToString(c.after);
        EXPECT_EQ(std::wstring(c.after), textOf(block));
        // Replacing "dim" by "dim" must not raise chText. Putting "y z" over x and its break keeps
        // the length the same but removes a paragraph, so equal length alone does not mean that
        // the records can stay.
        EXPECT_EQ(c.changed, (block.GetChangeFlags() & CRchTextBlockBase::chText) != 0);
        expectConsistent(block);
    }
}

TEST(TextBlockTest, BufferGrowsAndShrinksInSteps)
{
    CRchTextBlock block;
    // 2047 characters and the closing NUL fill the first step of 2048 exactly; one more character
    // needs the next step.
    const std::wstring text(2047, L'x');
    block.InsertText(0, text.c_str());
    EXPECT_EQ(2048, block.GetCapacity());
    block.InsertText(0, L"y");
    EXPECT_EQ(4096, block.GetCapacity());
    block.InsertText(0, std::wstring(1000, L'z').c_str());
    block.DeleteText(0, 1000);
    EXPECT_EQ(2048, block.GetTextLength());
    // 2048 characters and the NUL need 2049 places, so the buffer cannot shrink yet. Deleting one
    // more character brings the need down to 2048, and it does.
    EXPECT_EQ(4096, block.GetCapacity());
    block.DeleteText(0, 1);
    EXPECT_EQ(2048, block.GetCapacity());
    // What is left is the first text again, so its characters survived both the growth and the
    // shrinking.
    EXPECT_EQ(text, textOf(block));
}

TEST(TextBlockTest, GetTextNeedsRoomForTheNul)
{
    CRchTextBlock block;
    block.InsertText(0, L"0123456789");
    wchar_t buffer[6] = L"junk";
    // A buffer that is too small gets an empty string, not a cut one, and the call reports
    // failure.
    EXPECT_FALSE(block.GetText(buffer, 5, 0, -1));
    EXPECT_STREQ(L"", buffer);
    // The five characters from 3 to 8 and the NUL fill the buffer of 6 exactly.
    EXPECT_TRUE(block.GetText(buffer, 6, 3, 8));
    EXPECT_STREQ(L"34567", buffer);
    // An empty range also counts as a failure.
    EXPECT_FALSE(block.GetText(buffer, 6, 4, 4));
}

TEST(TextBlockTest, LineQueries)
{
    CRchTextBlock block;
    block.InsertText(0, L"one\r\ntwo2\r\n\r\nx");
    struct Case {
        int pos, line, length;
    } cases[] = {{0, 0, 3}, {3, 0, 3}, {4, 0, 3}, {5, 1, 4}, {11, 2, 0}, {13, 3, 1}, {14, 3, 1}, {99, 3, 1}, {-5, 0, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.line, block.LineFromChar(c.pos)) << c.pos;
        EXPECT_EQ(c.length, block.LineLength(c.pos)) << c.pos;
    }
    EXPECT_EQ(11, block.GetLineStart(2));
    // A line number out of range throws, whereas the character positions above are clamped.
    EXPECT_THROW(block.GetLineStart(9), CInvalidArgException*);
}

// A long series of random edits against a plain string: the text and every record stay right.
TEST(TextBlockTest, RandomEditsKeepTheRecordsInStep)
{
    // A fixed seed gives the same edits on every run, so a failing step can be reproduced.
    std::mt19937 random(20);
    const std::wstring block1000(1000, L'b');
    // Breaks appear only as whole pairs. The plain string can therefore take each piece as it is,
    // with no normalisation of its own.
    const wchar_t* pieces[] = {L"a", L"word ", L"\r\n", L"x\r\ny", L"\t", L"\r\n\r\n", block1000.c_str()};
    for (int wrap = 0; wrap < 2; wrap++) {
        CRchTextBlock block;
        if (wrap) {
            block.SetOptions(63, CRchTextBlockBase::optWordWrap);
            // A narrow width makes paragraphs wrap, so the second pass also exercises line records
            // that do not match paragraphs one to one.
            block.SetLayoutWidth(60);
        }
        std::wstring model;
        auto anyPos = [&]() {
            int pos = (int)(random() % (model.size() + 1));
            // The model never holds a lone CR, so a CR just before pos means that pos splits a
            // pair. The block would widen such an edit and the plain string would not, and the two
            // would drift apart.
            if (pos > 0 && pos < (int)model.size() && model[pos - 1] == L'\r') pos--; // not inside a pair
            return pos;
        };
        for (int step = 0; step < 400; step++) {
            const int kind = random() % 3;
            const int a = anyPos(), b = anyPos();
            const int start = std::min(a, b), end = std::max(a, b);
            const std::wstring piece = pieces[random() % 7];
            if (kind == 0) {
                block.InsertText(a, piece.c_str());
                model.insert(a, piece);
            } else if (kind == 1) {
                block.DeleteText(start, end);
                model.erase(start, end - start);
            } else {
                block.ReplaceText(start, end, piece.c_str());
                model.replace(start, end - start, piece);
            }
            ASSERT_EQ(model, textOf(block)) << "step " << step;
            // Now and then only: the full check reads the text in one piece, which closes the gap.
            if (step % 8 == 7) expectConsistent(block, "random edit");
            // A failed check inside expectConsistent does not end this function by itself.
            // Stopping here keeps one error from being reported again at every later step.
            if (HasFatalFailure() || HasFailure()) return;
        }
    }
}

TEST(TextBlockTest, AssignmentCopiesTextRecordsAndReferences)
{
    CRchTextBlock one, two;
    one.InsertText(0, L"abc\r\ndef");
    one.SetCharFormat(colourFormat(RGB(9, 8, 7)), 1, 2);
    CRchCharAttr* coloured = one.GetCharProp(1).attr;
    EXPECT_EQ(1, coloured->m_refs);
    // 5000 characters exceed the first buffer step, so the assignment below has to bring a larger
    // buffer's worth of text across.
    two.InsertText(0, std::wstring(5000, L'q').c_str());
    // The cast selects the assignment of the base class, while the next line goes through the
    // derived class, so both are tried. The coloured character's reference in one is given up
    // here.
    static_cast<CRchTextBlockBase&>(one) = two;
    two = one; // and back over the same text: no reference lost or doubled
    EXPECT_EQ(5000, one.GetTextLength());
    expectConsistent(one);
    // Assigning from a temporary that dies at the end of the statement shows that the copy does
    // not lean on its source.
    static_cast<CRchTextBlockBase&>(two) = CRchTextBlock();
    EXPECT_EQ(0, two.GetTextLength());
    expectConsistent(two);
}

} // namespace
