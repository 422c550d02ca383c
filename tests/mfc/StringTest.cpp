// CString/CStringA: the printf dialect, conversions, the editing members and buffer sharing.
#include "kvafx.h"
#include <gtest/gtest.h>
#include <math.h>

namespace {

// Checks the string classes against literal results, or against the Windows conversion calls and
// the C run time where those give the reference answer. Each test builds its own strings, so no
// test depends on another. Inside an editing test, though, steps often work on the text the step
// before left, so changing one shifts the later expectations. The wide formatting test fills its
// strings first and then compares them through a table of this struct.
struct WideFormatCase {
    const wchar_t* expected;
    CString actual;
};

TEST(StringFormat, WideDialect)
{
    CString s1, s2, s3, s4, s5, s6, s7, s8, s9;
    // A plain %s takes the format's own width and %S the other one; the h and l prefixes fix the
    // width whatever the format is.
    s1.Format(L"%s|%S|%hs|%ls", L"wide", "narrow", "hnarrow", L"lwide");
    // -5000000000 does not fit in 32 bits, so a formatter that dropped the I64 prefix would print
    // another number.
    s2.Format(L"%I64X %I64d %I64u", 0x1234567890ABCDEFULL, -5000000000LL, 18000000000ULL);
    s3.Format(L"%3d%%", 7);
    // Infinity must print in the older Microsoft run time style; %f pads it to six places after
    // the point, hence "1.#INF00".
    s4.Format(L"%g %f", HUGE_VAL, -HUGE_VAL);
    s5.Format(L"%.3f|%-5s|%05d|%x", 2.0 / 3.0, L"ab", 42, 255);
    s6.Format(L"%c%C", L'W', 'n');
    s7.Format(L"%d", 1);
    s7.AppendFormat(L"+%s", L"2");
    s8.Format(L"%s", L"");
    s9.Format(L"%s-%S-%S-%.1f", CString(L"w"), CStringA("n"), CW2A(L"c"), 0.5f); // objects pass as text
    const WideFormatCase cases[] = {
        {L"wide|narrow|hnarrow|lwide", s1},
        {L"1234567890ABCDEF -5000000000 18000000000", s2},
        {L"  7%", s3},
        {L"1.#INF -1.#INF00", s4},
        {L"0.667|ab   |00042|ff", s5},
        {L"Wn", s6},
        {L"1+2", s7},
        {L"", s8},
        {L"w-n-c-0.5", s9},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.expected, c.actual.GetString());
}

TEST(StringFormat, NarrowDialect)
{
    CStringA a, b, c;
    // The mirror of the wide case: here %s is narrow and %S is wide.
    a.Format("%s|%S|%ls|%hs", "narrow", L"wide", L"lwide", "h");
    b.Format("%I64X %3d%%", 0xFFULL, 12);
    c.Format("%s\t%s\t%I64d\t", "x", "y", 9LL);
    EXPECT_STREQ("narrow|wide|lwide|h", a);
    EXPECT_STREQ("FF  12%", b);
    EXPECT_STREQ("x\ty\t9\t", c);
}

TEST(StringFormat, LongOutputAndNullFormat)
{
    CString s;
    s.Format(L"%s%s", CString(L'x', 3000).GetString(), CString(L'y', 3000).GetString());
    EXPECT_EQ(6000, s.GetLength());
    // Index 5999 is the last character, so the second run of 3000 must have arrived uncut.
    EXPECT_EQ(L'y', s[5999]);
    EXPECT_THROW(s.Format(static_cast<const wchar_t*>(nullptr)), CInvalidArgException*);
}

TEST(StringConvert, AnsiCodePageAndUtf8)
{
    // Conversions between the widths go through the ANSI code page.
    const wchar_t* wideText = L"caf\u00E9 \u4E2D";
    char expected[32] = {};
    // The system call supplies the expected bytes, so the check holds under whatever ANSI code
    // page the machine uses.
    WideCharToMultiByte(CP_ACP, 0, wideText, -1, expected, sizeof(expected), nullptr, nullptr);
    EXPECT_STREQ(expected, CStringA(wideText));
    EXPECT_STREQ(expected, (const char*)CT2A(wideText));
    wchar_t back[32] = {};
    MultiByteToWideChar(CP_ACP, 0, expected, -1, back, 32);
    EXPECT_STREQ(back, CString(CStringA(expected)));
    if (GetACP() == 1252) {
        EXPECT_STREQ("caf\xE9 ?", CStringA(wideText)); // outside the code page: '?'
        EXPECT_STREQ(L"caf\u00E9", CString("caf\xE9"));
    }
    EXPECT_STREQ("caf\xC3\xA9", (const char*)CW2A(L"caf\u00E9", CP_UTF8));
    EXPECT_STREQ(L"caf\u00E9", (const wchar_t*)CA2W("caf\xC3\xA9", CP_UTF8));
    // A null source stays null instead of turning into an empty string.
    EXPECT_EQ(nullptr, (const char*)CW2A(nullptr));
    CString assigned;
    assigned = "plain";
    EXPECT_STREQ(L"plain", assigned);
}

TEST(StringResource, StringTableEntries)
{
    CString s;
    EXPECT_TRUE(s.LoadString(101));
    EXPECT_STREQ(L"Loaded %d", s);
    EXPECT_FALSE(s.LoadString(999));
    // The pointer carries a resource id rather than an address, and the constructor must load that
    // string instead of reading through it.
    EXPECT_STREQ(L"Loaded %d", CString(MAKEINTRESOURCEW(101)));
    EXPECT_STREQ("Loaded %d", CStringA(MAKEINTRESOURCEW(101)));
    s.Format(101, 5);
    EXPECT_STREQ(L"Loaded 5", s);
    s.AppendFormat(101, 6);
    EXPECT_STREQ(L"Loaded 5Loaded 6", s);
}

TEST(StringEdit, SearchAndExtract)
{
    CString s(L"alpha,beta,,gamma");
    EXPECT_EQ(5, s.Find(L','));
    // The commas stand at 5, 10 and 11, so a search from 6 finds the one at 10.
    EXPECT_EQ(10, s.Find(L',', 6));
    EXPECT_EQ(6, s.Find(L"beta"));
    EXPECT_EQ(-1, s.Find(L"delta"));
    EXPECT_EQ(3, s.Find(L"", 3));
    EXPECT_EQ(-1, s.Find(L'a', 100));
    EXPECT_EQ(11, s.ReverseFind(L','));
    EXPECT_EQ(1, s.FindOneOf(L"lz"));
    EXPECT_STREQ(L"beta", s.Mid(6, 4));
    EXPECT_STREQ(L"gamma", s.Mid(12));
    EXPECT_STREQ(L"", s.Mid(100, 2));
    // A negative start counts as 0, so the five characters taken are "alpha".
    EXPECT_STREQ(L"alpha", s.Mid(-3, 5 + 0).Left(5));
    EXPECT_STREQ(L"al", s.Left(2));
    EXPECT_STREQ(s, s.Left(99));
    EXPECT_STREQ(L"mma", s.Right(3));
    EXPECT_STREQ(L"", s.Right(-1));
    EXPECT_STREQ(L"alp", s.SpanIncluding(L"alp"));
    EXPECT_STREQ(L"alpha", s.SpanExcluding(L","));
}

TEST(StringEdit, TokenizeSkipsEmptyTokens)
{
    CString s(L",alpha,beta,,gamma,");
    int pos = 0;
    CString tokens;
    // The end shows in pos, not in the token: the call that finds no more text sets it to -1, so
    // it must be tested after each call.
    for (CString t = s.Tokenize(L",", pos); pos != -1; t = s.Tokenize(L",", pos)) tokens += t + L"|";
    EXPECT_STREQ(L"alpha|beta|gamma|", tokens);
    pos = 0;
    CString whole(L"abc");
    // With no delimiters the whole rest is one token; pos had to go back to 0 because the loop
    // left it at -1.
    EXPECT_STREQ(L"abc", whole.Tokenize(L"", pos));
    EXPECT_STREQ(L"", whole.Tokenize(L"", pos));
    EXPECT_EQ(-1, pos);
}

TEST(StringEdit, ModifyInPlace)
{
    CString s(L"  Hello World \t\r\n");
    s.Trim();
    EXPECT_STREQ(L"Hello World", s);
    EXPECT_EQ(1, s.Replace(L"World", L"There"));
    EXPECT_STREQ(L"Hello There", s);
    EXPECT_EQ(0, s.Replace(L"", L"x"));
    EXPECT_EQ(3, s.Replace(L'e', L'E'));
    EXPECT_STREQ(L"HEllo ThErE", s);
    EXPECT_EQ(2, s.Remove(L'l'));
    EXPECT_STREQ(L"HEo ThErE", s);
    // Insert and Delete return the new length: 9 + 3 = 12 here, then 12 - 3 = 9.
    EXPECT_EQ(12, s.Insert(3, L"---"));
    EXPECT_STREQ(L"HEo--- ThErE", s);
    EXPECT_EQ(9, s.Delete(3, 3));
    EXPECT_STREQ(L"HEo ThErE", s);
    // An index past the end appends, giving 9 + 1 = 10.
    EXPECT_EQ(10, s.Insert(99, L'!'));
    s.MakeLower();
    EXPECT_STREQ(L"heo there!", s);
    s.MakeUpper();
    EXPECT_STREQ(L"HEO THERE!", s);
    CString accents(L"\u00E9t\u00E9");
    accents.MakeUpper();
    EXPECT_STREQ(L"\u00C9T\u00C9", accents);
    s.MakeReverse();
    EXPECT_STREQ(L"!EREHT OEH", s);
    CString t(L"xxabcxx");
    EXPECT_STREQ(L"abc", t.Trim(L'x'));
    CString u(L"-+abc+-");
    // The argument is a set of characters, not a sequence. TrimLeft changes u itself, so the
    // TrimRight below starts from "abc+-".
    EXPECT_STREQ(L"abc+-", u.TrimLeft(L"+-").Right(5));
    EXPECT_STREQ(L"abc", u.TrimRight(L"-+"));
    CString r(L"aaa");
    // Inserted text is not searched again: three matches turn 3 characters into 6.
    EXPECT_EQ(3, r.Replace(L"a", L"bb"));
    EXPECT_STREQ(L"bbbbbb", r);
}

TEST(StringCompare, CaseAndOrder)
{
    CString s(L"Apple");
    EXPECT_EQ(0, s.CompareNoCase(L"aPPLE"));
    EXPECT_LT(s.Compare(L"apple"), 0);
    EXPECT_TRUE(s == L"Apple");
    EXPECT_TRUE(L"Apple" == s);
    EXPECT_TRUE(s != CString(L"apple"));
    EXPECT_TRUE(s < CString(L"Banana"));
    // Case-insensitive order folds to lower case: '_' sorts before letters.
    EXPECT_LT(CString(L"_x").CompareNoCase(L"ax"), 0);
    EXPECT_EQ(L"ab" + CString(L"cd") + L'e', CString(L"abcde"));
}

// ASCII is folded without the run time; the order must stay the run time's, also past ASCII and
// around the characters between the two cases' letters.
TEST(StringCompare, CaseBlindOrderIsTheRuntimes)
{
    const wchar_t* texts[] = {L"", L"a", L"A", L"ab", L"AB_", L"ab[", L"a`", L"Z", L"z", L"\u00C4b", L"\u00E4B",
                              L"\u00E4c", L"a\u00C4", L"A\u00E4", L"a\u00C5", L"~"};
    // Only the sign of a comparison is compared, since the size of the result may differ between
    // the two functions.
    auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    for (const wchar_t* a : texts)
        for (const wchar_t* b : texts)
            EXPECT_EQ(sign(CString(a).CompareNoCase(b)), sign(_wcsicmp(a, b))) << a << L" / " << b;
}

TEST(StringBuffer, SharingAndDirectAccess)
{
    CString a(L"shared text");
    CString b = a;
    EXPECT_EQ(a.GetString(), b.GetString()); // one buffer while unchanged
    b.SetAt(0, L'S');
    EXPECT_NE(a.GetString(), b.GetString());
    EXPECT_STREQ(L"shared text", a);
    EXPECT_STREQ(L"Shared text", b);

    CString c;
    wchar_t* p = c.GetBuffer(10);
    wcscpy(p, L"direct");
    CString copyWhileHeld = c; // must not share the buffer being written
    // Writing through the pointer leaves the stored length alone; ReleaseBuffer measures up to the
    // terminator and finds 6.
    c.ReleaseBuffer();
    EXPECT_EQ(6, c.GetLength());
    EXPECT_STREQ(L"direct", c);
    EXPECT_NE(copyWhileHeld.GetString(), c.GetString());

    CString d(L"abcdef");
    d.GetBuffer();
    // An explicit length cuts the text there without looking for a terminator.
    d.ReleaseBuffer(3);
    EXPECT_STREQ(L"abc", d);
    CString e;
    // The length is 4 at once, with no ReleaseBuffer, though only the first character is written.
    e.GetBufferSetLength(4)[0] = L'z';
    EXPECT_EQ(4, e.GetLength());
    d.Empty();
    EXPECT_TRUE(d.IsEmpty());
}

TEST(StringBuffer, SysStringAndAppend)
{
    CString s(L"bstr");
    // The caller owns the returned BSTR and has to free it.
    BSTR b = s.AllocSysString();
    EXPECT_EQ(4u, SysStringLen(b));
    EXPECT_STREQ(L"bstr", b);
    SysFreeString(b);
    CStringA a("x");
    for (int i = 0; i < 1000; i++) a += "y";
    EXPECT_EQ(1001, a.GetLength());
    CString self(L"ab");
    self += self;
    // The source points into the string's own buffer, so it must survive that buffer growing:
    // "abab" plus "bab" gives "ababbab".
    self.Append(self.GetString() + 1);
    EXPECT_STREQ(L"ababbab", self);
}

} // namespace
