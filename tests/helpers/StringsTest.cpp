// The C-string library: comparisons, fields and tokens, copies, replacement and argv splitting.
#include <gtest/gtest.h>
#include "HelpersSupport.h"
#include "stringu.h"
#include <string>
#include <vector>

namespace {

TEST(Strings, NullSafeComparisons)
{
    // Two nulls are unequal for wcseq but equal for wcsieq, so one cannot simply replace the other
    // where null may occur.
    EXPECT_FALSE(wcseq(nullptr, nullptr));
    EXPECT_FALSE(streq("a", nullptr));
    EXPECT_TRUE(strieq("AbC", "aBc"));
    EXPECT_TRUE(wcsieq(nullptr, nullptr));
    EXPECT_FALSE(wcsieq(L"a", nullptr));
    EXPECT_TRUE(wcsieq(L"ABC", L"abc"));
    // Only the length of the second text is compared, so it acts as a prefix: "abcdef" matches
    // "abc", but "ab" does not.
    EXPECT_EQ(wcsdbcmp(L"abcdef", L"abc"), 0);
    EXPECT_NE(wcsdbcmp(L"ab", L"abc"), 0);
    EXPECT_EQ(wcsidbcmp(L"ABCdef", L"abc"), 0);
    EXPECT_TRUE(wcsieqn(L"Drawing1", L"draw"));
    EXPECT_FALSE(wcsieqn(nullptr, L""));
}

// Sorts and key searches rely on the fast comparison ordering exactly as _wcsicmp does, also past
// ASCII and around the characters between the two cases' letters.
TEST(Strings, FastCaseBlindOrderIsTheRuntimes)
{
    // The characters '[', '_' and '`' lie between 'Z' and 'a', so their order depends on whether
    // letters are folded up or down. Folded down, "a`" comes before "ab"; folded up, it would come
    // after.
    const wchar_t* texts[] = {L"", L"a", L"A", L"ab", L"AB_", L"ab_", L"AB[", L"a`", L"Z", L"z", L"1F",
                              L"1f", L"1F0", L"\u00C4b", L"\u00E4B", L"\u00E4c", L"a\u00C4", L"A\u00E4", L"~"};
    // Only the sign of a comparison has a meaning, so the two results are reduced to it before
    // they are compared.
    auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    for (const wchar_t* a : texts)
        for (const wchar_t* b : texts)
            EXPECT_EQ(sign(wcsicmpfast(a, b)), sign(_wcsicmp(a, b))) << a << L" / " << b;
}

TEST(Strings, Tests)
{
    int at = -1;
    EXPECT_TRUE(strisascii("09AF", true));
    // The lower-case 'a' at index 2 is refused, and its position is returned through the pointer.
    EXPECT_FALSE(strisascii("09aF", true, &at));
    EXPECT_EQ(at, 2);
    // The number ends at white space, so the tab and the 'z' after it do not matter. With the flag
    // set, lower-case digits are refused.
    EXPECT_TRUE(wcsishex(L"00FFa\tz"));
    EXPECT_FALSE(wcsishex(L"00FFa", true));
    // These are 17 digits, one more than a 64-bit value can hold.
    EXPECT_FALSE(wcsishex(L"12345678901234567"));
    EXPECT_FALSE(wcsishex(L""));
    EXPECT_TRUE(wcsisint(L"12abc"));
    EXPECT_FALSE(wcsisint(L"abc"));
    EXPECT_TRUE(wcsisint(L" -5", true));
    EXPECT_FALSE(wcsisint(L"-5"));
    EXPECT_FALSE(wcsisint(L"12345678901234567890"));
    EXPECT_TRUE(wcsisansi(L"\xFE"));
    EXPECT_FALSE(wcsisansi(L"\xFF"));
    EXPECT_EQ(wcsnife(L""), nullptr);
    EXPECT_STREQ(wcseifn(nullptr), L"");
    EXPECT_STREQ(wcscoalesce(nullptr, L"", L"c"), L"c");
    EXPECT_EQ(wcscoalesce(nullptr, L""), nullptr);
}

TEST(Strings, FieldsAndTokens)
{
    // For wcsfld each delimiter ends a field, so the empty field between the commas counts and
    // field 1 starts at the second comma. For wcsspnx a run of delimiters is one gap, so token 1
    // is already "b".
    EXPECT_EQ(str(wcsfld(L"a,,b", L",", 1)), L",b");
    EXPECT_EQ(str(wcsfld(L"a,,b", L",", 2)), L"b");
    EXPECT_EQ(wcsfld(L"a,,b", L",", 3), nullptr);
    EXPECT_EQ(str(wcsspnx(L"a,,b", L",", 1)), L"b");
    EXPECT_EQ(wcsspnx(L"a,,b", L",", 2), nullptr);
    EXPECT_EQ(str(wcsspnx(L"  x  y", nullptr, 0)), L"x  y");
    // Counting stops at the newline, which gives 3 and not 5.
    EXPECT_EQ(wcsfldcount(L"a,b,c\nd,e", L",\n"), 3);
    EXPECT_EQ(wcsfldcount(L"", L","), 0);
    EXPECT_EQ(strspncount(" a  b c ", nullptr), 3);
    EXPECT_STREQ(strskip(" \t x", nullptr), "x");
    EXPECT_EQ(strskip(" \t ", nullptr), nullptr);
}

TEST(Strings, Copies)
{
    char out[32];
    // An escaped delimiter does not end the copy, and its backslash is copied along with it.
    EXPECT_STREQ(strdcpyesc(out, "a\\;b;c", ";", nullptr), "a\\;b");
    EXPECT_STREQ(strdcpy(out, "word rest", nullptr, 0), "word");
    EXPECT_STREQ(strdcpy(out, "abcdef", ",", 3), "abc");
    wchar_t w[16];
    // The count leaves out the terminator, so the buffer needs one element more than the 4 given.
    EXPECT_STREQ(wcsncpytz(w, L"abcdef", 4), L"abcd");
    wchar_t ten[] = L"0123456789";
    // The limit of 8 includes the three dots, which leaves five characters of the text. The second
    // call finds a text that already fits and returns false.
    EXPECT_TRUE(wcsellipsis(ten, 8));
    EXPECT_STREQ(ten, L"01234...");
    EXPECT_FALSE(wcsellipsis(ten, 8));

    const char* cursor = "ab cd";
    EXPECT_STREQ(strtokcpy(out, &cursor, nullptr), "ab");
    EXPECT_STREQ(strtokcpy(out, &cursor, nullptr), "cd");
    EXPECT_EQ(*cursor, '\0'); // never moved past the terminator
    EXPECT_EQ(strtokcpy(out, &cursor, nullptr), nullptr);
    EXPECT_EQ(*cursor, '\0');

    wchar_t* text = _wcsdup(L"long text");
    // The text must come from the heap, since it may be replaced by a new block. Only the returned
    // pointer is used and freed afterwards.
    text = wcsredup(&text, L"short");
    EXPECT_STREQ(text, L"short");
    text = wcsredup(&text, L"a much longer text");
    EXPECT_STREQ(text, L"a much longer text");
    free(text);
}

TEST(Strings, ReplacesInPlace)
{
    wchar_t buffer[32] = L"aXbXc";
    // The replacement comes before the text to look for, the reverse of what many such functions
    // take.
    EXPECT_STREQ(wcstrans(buffer, L"YY", L"X"), L"aYYbYYc");
    EXPECT_STREQ(wcstrans(buffer, L"Y", L"YY"), L"aYbYc");  // inserted text is not rescanned
    EXPECT_STREQ(wcsitrans(buffer, L"-", L"y"), L"a-b-c");
    EXPECT_STREQ(wcstrans(buffer, L"x", L""), L"a-b-c");
    char narrow[8] = "abab";
    EXPECT_EQ(strtrans(narrow, "long text", "a", 8), nullptr); // would not fit
    EXPECT_STREQ(narrow, "abab");
    EXPECT_STREQ(stritrans(narrow, "x", "B", 8), "axax");
    wchar_t trim[] = L"abc \t\r\n";
    EXPECT_STREQ(wcsrtrim(trim), L"abc");
    EXPECT_STREQ(wcsistr(L"Drawing1 - AutoCAD", L"autocad"), L"AutoCAD");
    // An empty search text finds nothing here, whereas wcsstr would return the start of the text.
    EXPECT_EQ(wcsistr(L"abc", L""), nullptr);
}

std::vector<std::wstring> args(const wchar_t* line, int* count)
{
    int argc = 0;
    wchar_t** argv = nullptr;
    *count = ipu_getargv(&argc, &argv, line);
    // Slot 0 is not one of the line's parameters, so argc is one more than the returned count, and
    // a null pointer closes the array.
    EXPECT_EQ(argc, *count + 1);
    std::vector<std::wstring> result;
    for (int i = 1; i < argc; ++i)
        result.push_back(argv[i]);
    EXPECT_EQ(argv[argc], nullptr);
    // The parameters were copied into strings above, because this releases the array and sets the
    // pointer to null.
    ipu_freeargv(argc, &argv);
    EXPECT_EQ(argv, nullptr);
    return result;
}

TEST(Strings, SplitsCommandLines)
{
    // A backslash escapes a quote or another backslash, so six become three, while one before an
    // ordinary letter stays. Quotes only group: "a b" directly followed by "c d" is one parameter,
    // and a blank line gives none.
    struct Case {
        const wchar_t* line;
        std::vector<std::wstring> expected;
    } cases[] = {
        {L"\"C:\\Program Files\\x.dwg\" /q", {L"C:\\Program Files\\x.dwg", L"/q"}},
        {L"a \\\"b\\\" c", {L"a", L"\"b\"", L"c"}},
        {L"\\\\server\\\\share x", {L"\\server\\share", L"x"}},
        {L"\\\\\\\\\\\\", {L"\\\\\\"}},
        {L"  ", {}},
        {L"\"a b\"\"c d\"", {L"a bc d"}},
    };
    for (const auto& c : cases) {
        int count = 0;
        EXPECT_EQ(args(c.line, &count), c.expected) << c.line;
        EXPECT_EQ(count, static_cast<int>(c.expected.size()));
    }
}

} // namespace
