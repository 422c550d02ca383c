// Text encodings: byte-order marks, code units, re-encoding and escaped binary text.
#include <gtest/gtest.h>
#include "uni.h"
#include <stdlib.h>
#include <string>

namespace {

// Builds the string byte by byte so that zero bytes are kept. Passing a literal as a C string
// would end it at the first zero.
std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s += static_cast<char>(b);
    return s;
}

TEST(Encodings, FindsByteOrderMarks)
{
    // The first row begins with FF FE, which is also the UTF-16 mark, so the longer UTF-32 mark
    // has to win. The last four rows have no mark and a length of 0: with sniffing on, the valid
    // pair C3 A9 is enough for UTF-8, while C3 followed by 41, or C3 at the end of the data, is
    // not.
    struct Case {
        std::string data;
        bool sniff;
        int expected;
        int length;
    } cases[] = {
        {bytes({0xFF, 0xFE, 0x00, 0x00, 0x41, 0x00}), false, eUniUtf32, 4},
        {bytes({0xFF, 0xFE, 0x41, 0x00}), false, eUniUtf16, 2},
        {bytes({0xFE, 0xFF, 0x00, 0x41}), false, eUniUtf16BE, 2},
        {bytes({0x00, 0x00, 0xFE, 0xFF}), false, eUniUtf32BE, 4},
        {bytes({0xEF, 0xBB, 0xBF, 0x41}), false, eUniUtf8, 3},
        {bytes({0x43, 0x3A, 0x5C, 0xC3, 0xA9}), true, eUniUtf8, 0},
        {bytes({0x43, 0x3A, 0x5C, 0xC3, 0xA9}), false, eUniNone, 0},
        {bytes({0x43, 0xC3, 0x41}), true, eUniNone, 0},
        {bytes({0xC3}), true, eUniNone, 0},
    };
    for (const auto& c : cases) {
        // A start value of -1 proves that the length is written even when no mark is found.
        int length = -1;
        EXPECT_EQ(UniFindSig(reinterpret_cast<const BYTE*>(c.data.data()), c.data.size(), &length, c.sniff),
                  c.expected);
        EXPECT_EQ(length, c.length);
    }
    EXPECT_EQ(UniInfo(eUniUtf16BE)->unit, 2);
    // An unknown encoding number still gives a usable entry, the ANSI one, instead of a null
    // pointer.
    EXPECT_STREQ(UniInfo(99)->name, L"ANSI");
}

TEST(Encodings, CodeUnitsInBothByteOrders)
{
    // The same bytes serve every width: the 16-bit reads use only 12 34, the 32-bit reads use all
    // four. An unknown encoding reads as 0.
    BYTE data[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(UniBufToChar(data, eUniUtf16), 0x3412u);
    EXPECT_EQ(UniBufToChar(data, eUniUtf16BE), 0x1234u);
    EXPECT_EQ(UniBufToChar(data, eUniUtf32), 0x78563412u);
    EXPECT_EQ(UniBufToChar(data, eUniUtf32BE), 0x12345678u);
    EXPECT_EQ(UniBufToChar(data, 9), 0u);
    // Only the big-endian encodings swap bytes. Little-endian values already have the machine's
    // order and come back unchanged.
    EXPECT_EQ(UniCharConv(0x1234, eUniUtf16BE), 0x3412u);
    EXPECT_EQ(UniCharConv(0x12345678, eUniUtf32BE), 0x78563412u);
    EXPECT_EQ(UniCharConv(0x1234, eUniUtf16), 0x1234u);
}

TEST(Encodings, EscapedBinaryText)
{
    // The opening bracket is escaped too, since it would otherwise start an escape when the text
    // is read back. The caller frees both results with free().
    char* text = atosbinh("A[\n", 3);
    EXPECT_STREQ(text, "A[5B][0A]");
    int count = 0;
    BYTE* back = sbintoah(text, &count, eUniNone);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), count), "A[\n");
    free(back);
    free(text);

    // The length is passed explicitly, so the zero in the middle is escaped as [00] and does not
    // end the text.
    text = atosbinh("a\0b\x7F", 4);
    EXPECT_STREQ(text, "a[00]b[7F]");
    free(text);

    // An escape is one number written in the byte order of the encoding, and widest is the byte
    // count of the longest escape, 0 if there is none. Three digits round up to two bytes: [abc]
    // is 0x0ABC, stored low byte first as BC 0A.
    struct Case {
        const char* text;
        int uni;
        std::string expected;
        int widest;
    } cases[] = {
        {"[20AC]", eUniUtf16BE, bytes({0x20, 0xAC}), 2},
        {"[20AC]", eUniUtf16, bytes({0xAC, 0x20}), 2},
        {"A", eUniUtf16, bytes({0x41, 0x00}), 0},
        {"A", eUniUtf32BE, bytes({0x00, 0x00, 0x00, 0x41}), 0},
        {"[abc]", eUniNone, bytes({0xBC, 0x0A}), 2},
        {"", eUniNone, "", 0},
    };
    for (const auto& c : cases) {
        int widest = 0;
        BYTE* out = sbintoah(c.text, &count, c.uni, &widest);
        ASSERT_NE(out, nullptr) << c.text;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), count), c.expected) << c.text;
        // A zero byte follows the data and is not included in the count.
        EXPECT_EQ(out[count], 0);
        EXPECT_EQ(widest, c.widest) << c.text;
        free(out);
    }
    // In order: a digit that is not hexadecimal, more than eight digits, a stray letter, an empty
    // escape, one that is never closed, and a closing bracket without an opening one.
    for (const char* bad : {"[1G]", "[123456789]", "[41x3]", "[]", "[41", "a]b["})
        EXPECT_EQ(sbintoah(bad, &count, eUniNone), nullptr) << bad;
}

TEST(Encodings, ConvertsBetweenEncodings)
{
    // With escaping on, the brackets and the accented letter each become four digits, the width of
    // one UTF-16 unit. With it off they come out as single bytes.
    std::string utf16 = bytes({'A', 0, '[', 0, 0xE9, 0, ']', 0});
    EXPECT_EQ(uniToAnsiBytes(reinterpret_cast<const BYTE*>(utf16.data()), utf16.size(), eUniUtf16, true),
              "A[005B][00E9][005D]");
    EXPECT_EQ(uniToAnsiBytes(reinterpret_cast<const BYTE*>(utf16.data()), utf16.size(), eUniUtf16, false),
              "A[\xE9]");
    // Two bytes are not a whole UTF-32 unit, so the result is empty. The three bytes given as
    // UTF-16 further down fail for the same reason.
    EXPECT_EQ(uniToAnsiBytes(reinterpret_cast<const BYTE*>("ab"), 2, eUniUtf32, false), "");
    EXPECT_EQ(ansiToUniBytes("\xE9", eUniUtf16, false), bytes({0xE9, 0x00}));
    EXPECT_EQ(ansiToUniBytes("[20AC]", eUniUtf16BE, true), bytes({0x20, 0xAC}));
    // An empty result can also be a correct one, so the flag is what tells a bad escape apart.
    bool failed = false;
    EXPECT_EQ(ansiToUniBytes("[zz]", eUniUtf16, true, &failed), "");
    EXPECT_TRUE(failed);

    EXPECT_EQ(uniToUniBytes(bytes({1, 2, 3}), eUniUtf16, eUniUtf32), "");
    EXPECT_EQ(uniToUniBytes(bytes({0x41, 0x00, 0xAC, 0x20}), eUniUtf16, eUniUtf16BE), bytes({0x00, 0x41, 0x20, 0xAC}));
    EXPECT_EQ(uniToUniBytes(bytes({0x41, 0x00, 0xAC, 0x20}), eUniUtf16, eUniUtf32BE),
              bytes({0, 0, 0, 0x41, 0, 0, 0x20, 0xAC}));
    EXPECT_EQ(uniToUniBytes("\xE2\x82\xAC", eUniUtf8, eUniUtf16), bytes({0xAC, 0x20}));
    EXPECT_EQ(uniToUniBytes(bytes({0x20, 0xAC}), eUniUtf16BE, eUniUtf8), "\xE2\x82\xAC");

    char* utf8 = unitoutf8(L"\x20AC" L"x");
    EXPECT_STREQ(utf8, "\xE2\x82\xAC" "x");
    wchar_t* wide = utf8touni(utf8);
    EXPECT_STREQ(wide, L"\x20AC" L"x");
    free(utf8);
    free(wide);

    // The size counts the terminator, so four places hold three characters and the rest of the
    // text is cut off.
    wchar_t buffer[4];
    EXPECT_STREQ(strtowcs(buffer, "abcdef", 4), L"abc");
    EXPECT_EQ(strtowcs(buffer, nullptr, 4), nullptr);
}

} // namespace
