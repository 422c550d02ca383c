// Texts of values as framework strings, and the row index search.
#include <gtest/gtest.h>
#include "ValuesSupport.h"
#include "rbutil.h"
#include "rblist.h"
#include <string>

namespace {

// wcscmp needs two texts, so a row without one is compared as if it were empty.
int compareText(const resbuf* a, const resbuf* b, bool)
{
    return wcscmp(rbstr(a) ? rbstr(a) : L"", rbstr(b) ? rbstr(b) : L"");
}

} // namespace

TEST(Strings, Ids)
{
    // The second argument decides how a zero handle looks: empty with true, "0" with false.
    EXPECT_EQ(dxfsID(0, true), CString());
    EXPECT_EQ(dxfsID(0, false), CString(L"0"));
    EXPECT_EQ(dxfsID(42), CString(L"2A"));
    EXPECT_EQ(dxfsID(0xFFFFFFFFFFFFFFFFULL), CString(L"FFFFFFFFFFFFFFFF"));
}

TEST(Strings, ElementAndChainTexts)
{
    Chain c(iads_buildlist(40, 2.5, RBVOID, 70, 3, 0));
    // sprintrb1 writes the first element alone, while sprintrb below follows the chain. A void has
    // no value, so only its code 5014 and one delimiter appear there.
    EXPECT_EQ(sprintrb1(c), CStringA("40\n2.5\n"));
    EXPECT_EQ(sprintrb1(c, 3, -1, "\r\n", true), CStringA("2.5\r\n"));
    EXPECT_EQ(sprintrb1(c, 3, 2, "\t"), CStringA("40\t2.5\t"));
    EXPECT_EQ(sprintrb(c, 3, -1, "\t"), CStringA("40\t2.5\t5014\t70\t3\t"));
    EXPECT_EQ(sprintrb(nullptr), CStringA());
    std::vector<char> big(3000, 'x');
    Chain b(iads_buildlist(310, 3000, big.data(), 0));
    // "310" and its line feed take 4 characters, 3000 bytes become 6000 hex digits, and the
    // closing line feed is one more.
    EXPECT_EQ(sprintrb1(b).GetLength(), 4 + 6000 + 1);
}

// Text values: ASCII, empty, beyond ASCII and longer than the formatter's stack buffer, alone and
// into a string that held an earlier value.
TEST(Strings, TextValues)
{
    const std::wstring longText(5000, L'y');
    Chain c(iads_buildlist(RTSTR, L"abc", RTSTR, L"", RTSTR, L"\u00e9t\u00e9", RTSTR, longText.c_str(), 0));
    const resbuf* r = c;
    EXPECT_EQ(sprintrb1(r, 3, -1, "|", true), CStringA("abc|"));
    CStringA into("stale");
    // The target is overwritten, not appended to; "stale" must be gone, and the next call must
    // leave an empty text in place of "abc".
    sprintrb1into(&into, r, 3, -1, "", true);
    EXPECT_EQ(into, CStringA("abc"));
    sprintrb1into(&into, r = r->next, 3, -1, "", true);
    EXPECT_EQ(into, CStringA());
    EXPECT_EQ(sprintrb1(r, 3, -1, "\n", true), CStringA("\n"));
    EXPECT_EQ(sprintrb1(r = r->next, 3, -1, "", true), CStringA("\xC3\xA9t\xC3\xA9"));
    EXPECT_EQ(sprintrb1(r = r->next, 3, -1, ";", true), CStringA((std::string(5000, 'y') + ";").c_str()));
}

TEST(Strings, ValueTexts)
{
    const double pt[3] = {1, 2, 3};
    Chain c(iads_buildlist(RTSTR, L"text", 70, 5, 90, 5, 10, pt, RBVOIDRUN, 3, RBVOID, 330, 0x2ALL, 0));
    resbuf* r = c;
    EXPECT_EQ(rbstring(r), CString(L"text"));
    // Argument 1 asks for the aligned form: width 6 for the 16-bit group 70, width 9 for the
    // 32-bit group 90 below. With 0 the number stands without blanks.
    EXPECT_EQ(rbstring(r = r->next, 1), CString(L"     5"));
    EXPECT_EQ(rbstring(r, 0), CString(L"5"));
    EXPECT_EQ(rbstring(r = r->next, 1), CString(L"        5"));
    EXPECT_EQ(rbstring(r = r->next), CString(L"1.0,2.0,3.0"));
    // Void runs and single voids both give an empty text, without the run's length.
    EXPECT_EQ(rbstring(r = r->next), CString());
    EXPECT_EQ(rbstring(r = r->next), CString());
    EXPECT_EQ(rbstring(r = r->next), CString(L"2A"));
    EXPECT_EQ(rbstring(nullptr), CString());

    CString buffer;
    EXPECT_EQ(rbstring_ufq(&buffer, c), c->value.text);
    EXPECT_STREQ(rbstring_ufq(&buffer, c->next), L"5");

    std::vector<char> big(600, 'y');
    Chain b(iads_buildlist(310, 600, big.data(), 0));
    EXPECT_EQ(rbstring(b).GetLength(), 1200);
}

TEST(Strings, DxfLines)
{
    std::vector<char> bytes(200, 0x5A);
    Chain b(iads_buildlist(310, 200, bytes.data(), 0));
    CStringArray lines;
    EXPECT_TRUE(rbstringa(&lines, b, 310, 0, 2049));
    ASSERT_EQ(lines.GetSize(), 2);
    // 200 bytes make 400 hex digits. The first line takes 254 of them, that is 127 whole bytes,
    // and the remaining 146 go to the second.
    EXPECT_EQ(lines[0].GetLength(), 254);
    EXPECT_EQ(lines[1].GetLength(), 146);

    const double pt[3] = {1, 2.5, 3};
    Chain p(iads_buildlist(10, pt, 0));
    EXPECT_TRUE(rbstringa(&lines, p, 10, 0, 2049));
    // A point is split into one line for each coordinate. The count is 3 and not 5, so the two
    // lines from before are gone.
    ASSERT_EQ(lines.GetSize(), 3);
    EXPECT_EQ(lines[1], CString(L"2.5"));

    Chain t(iads_buildlist(1, L"abcdef", 0));
    // The last argument limits the text's length: six characters against 5 return false, though
    // one line is still delivered, and against 6 they pass.
    EXPECT_FALSE(rbstringa(&lines, t, 1, 0, 5));
    EXPECT_EQ(lines.GetSize(), 1);
    EXPECT_TRUE(rbstringa(&lines, t, 1, 0, 6));
    EXPECT_FALSE(rbstringa(nullptr, t, 1, 0, 6));
}

TEST(Strings, IndexSearch)
{
    rblist* ring = nullptr;
    for (const wchar_t* s : {L"A", L"B", L"A"}) {
        resbuf* row = iads_buildlist(RTSTR, s, 0);
        rblappend(&ring, &row);
    }
    CArray<const resbuf*> index;
    Chain key(iads_buildlist(RTSTR, L"A", 0));
    const resbuf* found = rblbsearch(key, ring, compareText, &index);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->value.text, L"A");
    // Three rows hold two different texts, so the index has one entry for each text. The later
    // searches use the same index, and it stays at 2 even after a miss.
    EXPECT_EQ(index.GetSize(), 2);
    Chain missing(iads_buildlist(RTSTR, L"C", 0));
    EXPECT_EQ(rblbsearch(missing, ring, compareText, &index), nullptr);
    Chain b(iads_buildlist(RTSTR, L"B", 0));
    EXPECT_NE(rblbsearch(b, ring, compareText, &index), nullptr);
    EXPECT_EQ(index.GetSize(), 2);
    // This ring is a bare pointer without a scoped owner, so it has to be released by hand.
    rblrel(&ring);
}
