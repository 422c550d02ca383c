// Text form of values: byte-exact element texts, the number format and the parser.
#include <gtest/gtest.h>
#include "ValuesSupport.h"
#include "copytext.h"
#include "rbutil.h"
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// Sizes the buffer by sprintrb1sizemax, so each text made here also tests that bound: were it too
// small, the formatter would refuse and the result would be empty.
std::string textOf(const resbuf* rb, const char* delim = "\n", bool valueOnly = false, bool aligned = false,
                   int dims = 3)
{
    std::string buf(sprintrb1sizemax(rb) + 1, 0);
    int n = rbfmt1(buf.data(), static_cast<unsigned>(buf.size()), rb, dims, -1, delim, aligned, valueOnly);
    buf.resize(n);
    return buf;
}

} // namespace

// The examples of the text form, written and read back.
TEST(TextForm, ElementExamplesWriteAndReadBack)
{
    const double pt[3] = {1, 2, 3};
    struct Case { resbuf* rb; const char* text; short readType; };
    // The RTFLOAT row shows a value that went through 32 bits: 0.1 comes out as
    // 0.10000000149011612, the nearest float written as a double. Binary data of length 0 still
    // has an empty value line, while RBVOID and RBNIL have none.
    const Case cases[] = {
        {iads_buildlist(40, 2.5, 0), "40\n2.5\n", 40},
        {iads_buildlist(RTSTR, L"LINE", 0), "5005\nLINE\n", RTSTR},
        {iads_buildlist(RTDXF0, L"LINE", 0), "0\nLINE\n", RTDXF0},
        {iads_buildlist(10, pt, 0), "10\n1.0,2.0,3.0\n", 10},
        {iads_buildlist(5, L"2A", 0), "5\n2A\n", 5},
        {iads_buildlist(RTENAME, 0x2ALL, 0), "5006\n2A\n", RTENAME},
        {iads_buildlist(RBVOID, 0), "5014\n", RBVOID},
        {iads_buildlist(RBVOIDRUN, 7, 0), "5058\n7\n", RBVOIDRUN},
        {iads_buildlist(310, 3, "\x01\xAB\xFF", 0), "310\n01ABFF\n", 310},
        {iads_buildlist(310, 0, nullptr, 0), "310\n\n", 310},
        {iads_buildlist(160, 5000000000LL, 0), "160\n5000000000\n", 160},
        {iads_buildlist(70, -3, 0), "70\n-3\n", 70},
        {iads_buildlist(90, -70000, 0), "90\n-70000\n", 90},
        {iads_buildlist(RTFLOAT, 0.1, 0), "5093\n0.10000000149011612\n", RTFLOAT},
        {iads_buildlist(RBIFACE, nullptr, 0), "5094\n0\n", RBIFACE},
        {iads_buildlist(505, nullptr, 0), "505\n0\n", 505},
        {iads_buildlist(1, L"\u00e9t\u00e9 \u4e2d", 0), "1\n\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD\n", 1},
        {iads_buildlist(RBNIL, 0), "5019\n", RBNIL},
        {iads_buildlist(250, 0), "250\n", 250},
    };
    for (const Case& c : cases) {
        Chain rb(c.rb);
        ASSERT_NE(c.rb, nullptr) << c.text;
        EXPECT_EQ(textOf(rb), c.text);
        int read = -1;
        Chain back(sscanrb1(c.text, "\n", false, &read));
        ASSERT_NE(back.rb, nullptr) << c.text;
        // The count covers the whole text, including the delimiter after the value, so a caller
        // can go on reading at that offset.
        EXPECT_EQ(read, static_cast<int>(strlen(c.text))) << c.text;
        EXPECT_EQ(back->type, c.readType) << c.text;
        // Group 0 does not come back unchanged: the code "0" is read as type RTDXF0, which then
        // writes its own code 5020. The equality check is therefore left out for it.
        if (c.readType != RTDXF0) {
            EXPECT_TRUE(rbeq(rb, back, true, true, true)) << c.text;
        }
        EXPECT_EQ(textOf(back), c.readType == RTDXF0 ? "5020\nLINE\n" : c.text);
    }
}

TEST(TextForm, FloatReadsBackAsTheSameFloat)
{
    Chain back(sscanrb1("5093\n0.10000000149011612\n", "\n"));
    EXPECT_EQ(back->value.f32, 0.1f);
}

TEST(TextForm, AlignedAndValueOnly)
{
    Chain s(iads_buildlist(70, 5, 0));
    // Alignment pads the code to three places and a 16-bit value to six.
    EXPECT_EQ(textOf(s, "\n", false, true), " 70\n     5\n");
    EXPECT_EQ(textOf(s, "", true, true), "     5");
    Chain l(iads_buildlist(90, 5, 0));
    EXPECT_EQ(textOf(l, "", true, true), "        5");
    Chain i(iads_buildlist(160, 5LL, 0));
    // 17 blanks and one digit make up the 64-bit width of 18.
    EXPECT_EQ(textOf(i, "", true, true), std::string(17, ' ') + "5");
    EXPECT_EQ(textOf(i, "\t"), "160\t5\t");
}

TEST(TextForm, PointWithNanZ)
{
    // A not-a-number as Z marks a point of two coordinates, and the writer leaves the third out.
    const double pt[3] = {1, 2, std::nan("")};
    Chain p(iads_buildlist(10, pt, 0));
    EXPECT_EQ(textOf(p), "10\n1.0,2.0\n");
    // The last argument chooses what a missing Z becomes: not-a-number with true, 0 by default. A
    // caller that must keep flat points flat has to pass true.
    Chain withNan(sscanrb1("10\n1.0,2.0\n", "\n", false, nullptr, false, true));
    EXPECT_TRUE(std::isnan(withNan->value.point[2]));
    Chain withoutNan(sscanrb1("10\n1.0,2.0\n", "\n"));
    EXPECT_EQ(withoutNan->value.point[2], 0.0);
    // Asking for one dimension writes X alone, whatever else the point holds.
    EXPECT_EQ(textOf(p, "\n", false, false, 1), "10\n1.0\n");
    Chain p2(iads_buildlist(RTPOINT, pt, 0));
    EXPECT_EQ(textOf(p2), "5002\n1.0,2.0\n");
}

TEST(TextForm, NumberFormat)
{
    // Precision -1 asks for the shortest text. 1e16 is still written out in full, while 1e20 takes
    // the exponent form and keeps a bare dot, "1.E+20". 1.5e-20 is too small for the search for a
    // shorter text and shows all 17 digits.
    struct Case { double v; int precision; const char* text; };
    const Case cases[] = {
        {0.1, -1, "0.1"}, {1.0 / 3, -1, "0.3333333333333333"}, {2, -1, "2.0"}, {-0.1, -1, "-0.1"},
        {1e-5, -1, "0.00001"}, {100000, -1, "100000.0"}, {1e16, -1, "10000000000000000.0"},
        {0, -1, "0.0"}, {-2.5, -1, "-2.5"}, {1e20, -1, "1.E+20"}, {1.5e-20, -1, "1.5000000000000001E-20"}, {-1e300, -1, "-1.0000000000000001E+300"},
        {0x1p-70, -1, "8.4703294725430034E-22"},
        {std::numeric_limits<double>::infinity(), -1, "1.#INF"},
        {-std::numeric_limits<double>::infinity(), -1, "-1.#INF"},
        {2.5, 3, "2.5"}, {3, 3, "3.0"}, {3, 0, "3"}, {3, 1, "3.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(real(c.v, c.precision), c.text) << c.v << " " << c.precision;
    char buf[128];
    // The length returned includes the delimiter: three characters of "2.0" and two of "\r\n".
    EXPECT_EQ(sprintreal(buf, 2, -1, "\r\n"), 5);
    EXPECT_STREQ(buf, "2.0\r\n");
    // A value that keeps its exponent form loses the exponent's leading zeros.
    std::string small = real(1.2345678901234567e-5);
    EXPECT_EQ(small.substr(small.size() - 3), "E-5") << small;
}

TEST(TextForm, ShortestRealReadsBackExactly)
{
    const double values[] = {0.1, 0.2, 0.3, 1.0 / 3, 2.0 / 3, 1e-5, 1.5e-7, 123456.789, 3.141592653589793,
                             -2.718281828459045, 1e15 + 0.3, 4503599627370497.0, 1e-16, 9.87654321e-12,
                             1e100, -1e-100, 5e-324, 1.7976931348623157e308, 0.30000000000000004};
    // The check is on the value read back, not on the spelling, so it holds for fixed and exponent
    // forms alike.
    for (double v : values) {
        std::string t = real(v);
        EXPECT_EQ(::atofinf(t.c_str()), v) << t;
    }
}

// Most coordinates have a few decimals, and their texts take a road of their own: each must still be
// the shortest text that reads back, as the general conversion gives it, on both sides of the bounds
// of that road (1e-3, 1e9, six decimals) and of the rounding between millionths.
TEST(TextForm, FewDecimalsGiveTheShortestText)
{
    // 4.0000004999999999 lies just under the middle between two millionths and 1.0000005 about on
    // it, where rounding to six decimals would change the value. 1e8 + 2e-7 is close to a
    // millionth without being one.
    std::vector<double> values = {1e-3, 0.0015, 0.000999, 358.5, -0.75, 0.1 + 0.2, 1.0000005, 2.675, 1e-6 + 1,
                                  999999999.999999, 999999999.5, 1e9 + 0.5, 123456789.123456, 0.0009999995,
                                  4.0000004999999999, 1e8 + 1e-6, 1e8 + 2e-7};
    std::mt19937_64 random(7);
    const double scale[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    for (int i = 0; i < 50000; ++i) {
        // Dividing twice by a power of ten up to 1e9 spreads the values from below 2e15 down to
        // about 1e-18, with differing numbers of decimals.
        const double units = static_cast<double>(random() % 2000000000000000ULL) / scale[random() % 10];
        values.push_back(random() % 2 ? units / scale[random() % 10] : -units / scale[random() % 10]);
    }
    for (double v : values) {
        // to_chars writes no terminator, so one byte is held back for it and set at the returned
        // end. Without a precision it gives the shortest digits that read back.
        char fixed[400];
        *std::to_chars(fixed, fixed + sizeof fixed - 1, v, std::chars_format::fixed).ptr = 0;
        const std::string text = real(v);
        EXPECT_EQ(::atofinf(text.c_str()), v) << text;
        size_t significant = 0;
        // Zeros count only after the first other digit: "0.0105" has three significant digits.
        for (const char* p = fixed; *p; ++p)
            significant += (*p >= '1' && *p <= '9') || (*p == '0' && significant);
        // The spelling is compared just where both forms must agree. Whole values are left out
        // because real() adds ".0" to them and to_chars does not.
        if (std::fabs(v) >= 1e-3 && std::fabs(v) < 1e15 && v != std::trunc(v) && significant <= 15) {
            EXPECT_EQ(text, fixed) << v;
        }
    }
}

// A not-a-number written by the run-time's own rendering reads back as not-a-number, not as 1.
TEST(TextForm, NanReadsBackAsNan)
{
    Chain r(iads_buildlist(40, std::nan(""), 0));
    std::string t = textOf(r);
    Chain back(sscanrb1(t.c_str(), "\n"));
    ASSERT_NE(back.rb, nullptr) << t;
    // Only the value is checked, since the spelling of the text depends on how the run-time
    // renders a not-a-number.
    EXPECT_TRUE(std::isnan(back->value.real)) << t;
    for (const char* text : {"1.#QNAN", "-1.#IND", "1.#SNAN", "-1.#QNAN"})
        EXPECT_TRUE(std::isnan(::atofinf(text))) << text;
    EXPECT_EQ(::atofinf("1.#inf"), std::numeric_limits<double>::infinity());
}

TEST(TextForm, ParserRejectsAndCounts)
{
    int read = -1;
    EXPECT_EQ(sscanrb1("5000\n", "\n", false, &read), nullptr);
    EXPECT_EQ(read, 5);
    EXPECT_EQ(sscanrb1("5000\r\n", "\r\n", false, &read), nullptr);
    // One delimiter character is taken after the code, giving 4 + 1; the line feed remains and
    // would be skipped as a leading delimiter by the next call.
    EXPECT_EQ(read, 5);
    // A code without its value still gives an element, with value 0, but the count is 0. A loop
    // that advances by the count has to stop there.
    Chain missing(sscanrb1("70\n", "\n", false, &read));
    ASSERT_NE(missing.rb, nullptr);
    EXPECT_EQ(missing->value.i16, 0);
    EXPECT_EQ(read, 0);
    // Refused are hex data with an odd number of digits or small letters, a code that is no
    // number, texts without any field, and the codes 5095 and 515.
    for (const char* text : {"310\n0A1\n", "310\n0a1b\n", "abc\n1\n", "\n\n", "", "5095\n", "515\n1\n"}) {
        EXPECT_EQ(sscanrb1(text, "\n", false, &read), nullptr) << text;
    }
    EXPECT_EQ(sscanrb1(nullptr, "\n"), nullptr);
    // Any character of the delimiter ends a field; leading ones are skipped.
    Chain lead(sscanrb1("\n\r\n70\n12\n", nullptr, false, &read));
    EXPECT_EQ(lead->value.i16, 12);
    // Three leading delimiters, "70" with its line feed and "12" with its line feed: 3 + 3 + 3
    // characters.
    EXPECT_EQ(read, 9);
    Chain emptyText(sscanrb1("1\n\n", "\n", false, &read));
    EXPECT_STREQ(emptyText->value.text, L"");
    // An empty value between two delimiters is kept as an empty text, not skipped as a leading
    // delimiter would be.
    EXPECT_EQ(read, 3);
}

TEST(TextForm, ChainParse)
{
    int read = 0;
    Chain c(sscanrb("5005\nA\n5010\n1\n5014\n5000\n5010\n2\n", "\n", false, &read));
    EXPECT_EQ(types(c), (std::vector<int>{RTSTR, RTLONG, RBVOID}));
    // The first two elements take 7 characters each and the void 5. The chain ends at 5000, whose
    // own characters are not counted, and the element behind it is not read.
    EXPECT_EQ(read, 19);
    // A missing value ends the chain rather than reading the same text again.
    Chain m(sscanrb("70\n", "\n", false, &read));
    EXPECT_EQ(types(m), (std::vector<int>{70}));
}

TEST(TextForm, WideParserCountsWideCharacters)
{
    int read = 0;
    Chain patch(sscanrb1(L"1\t\u00e9l\u00e8ve\t70\t3\t", L"\t", false, &read, false, true));
    ASSERT_NE(patch.rb, nullptr);
    EXPECT_STREQ(patch->value.text, L"\u00e9l\u00e8ve");
    // The count is in wide characters: 2 for the code, 5 for the word and 1 for the tab. Counted
    // in UTF-8 it would be 10, and the offset used in the next call would miss the group 70.
    EXPECT_EQ(read, 8);
    Chain next(sscanrb1(L"1\t\u00e9l\u00e8ve\t70\t3\t" + read, L"\t", false, &read));
    EXPECT_EQ(next->value.i16, 3);
    Chain ascii(sscanrb1(L"10\t1,2\t", L"\t", false, &read, false, true));
    EXPECT_TRUE(std::isnan(ascii->value.point[2]));
    EXPECT_EQ(read, 7);
}

TEST(TextForm, SizeBounds)
{
    EXPECT_EQ(sprintrb1sizemax(nullptr), 8);
    Chain c(iads_buildlist(RBVOID, RTREAL, 1.0, RTSHORT, 1, RTSTR, L"abc", RTSTR, L"\u00e9\u4e2d", RTSTR, L"ab\u00e9",
                           RTENAME, 1LL, RTLONG, 1, RTFLOAT, 1.0, RTBINARY, 10, "0123456789", RTINT64, 1LL, 0));
    // The bounds stand in the order of the chain above. Plain text takes 16 plus its length, 19
    // for "abc"; binary data takes 16 plus two digits a byte, 36 for 10 bytes. Text beyond ASCII
    // needs more room than its character count, as one character may become two or three bytes.
    const int bounds[] = {16, 67, 24, 19, 18 + 2 + 3, 19 + 2 + 2 + 2, 40, 32, 32, 36, 272};
    int i = 0;
    for (resbuf* rb = c; rb; rb = rb->next, ++i)
        EXPECT_EQ(sprintrb1sizemax(rb), bounds[i]) << rb->type;
}

TEST(TextForm, FormatterRefusesSmallBuffer)
{
    Chain c(iads_buildlist(RTSTR, L"abcdef", 0));
    char buf[8];
    // "5005", "abcdef" and two line feeds need 12 characters. In a buffer of 8 the formatter
    // returns 0 rather than the length of a cut text.
    EXPECT_EQ(rbfmt1(buf, sizeof buf, c, 3, -1, "\n", false, false), 0);
    EXPECT_EQ(rbfmt1(nullptr, 100, c, 3, -1, "\n", false, false), 0);
}

TEST(TextForm, LispPrint)
{
    const double pt[3] = {1, 2.5, 3};
    Chain c(iads_buildlist(RBVOID, RBLISTBEGIN, RTREAL, 1.5, RTSTR, L"x", 10, pt, RTLONG, 7, RTENAME, 0x2ALL,
                           RBLISTEND, RBNIL, RBTRUE, RTBINARY, 2, "\x01\xFF", 250, 0));
    wchar_t* text = nullptr;
    rbprinctext(c, false, &text);
    // List brackets appear without a code, the other values as pairs of code and value. Handles
    // are in small hex digits and binary data in capitals, and a type with no printed form is
    // named by its number.
    EXPECT_STREQ(text, L"(null)((5001.1.5)(5005.\"x\")(10.(1 2.5 3))(5010.7)(5006.<2a>))(nil)T(5091.\"01FF\")"
                       L"Unknown type: 250");
    // The text is allocated by the call and belongs to the caller, so it must be freed before the
    // same pointer receives the next one.
    ifree(text);
    // With true only the first element is printed, here the void at the head of the chain.
    rbprinctext(c, true, &text);
    EXPECT_STREQ(text, L"(null)");
    ifree(text);
}

// Short copies are made of overlapping moves: every length copies its bytes and touches nothing around
// them.
TEST(TextForm, ShortCopiesWriteExactlyTheirBytes)
{
    const std::string source = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (size_t n = 0; n <= 24; ++n) {
        // Three marks stand before the copied bytes and 37 - n behind them, at least 13 for n =
        // 24, so a write past either end changes a '#' and shows in the comparison.
        std::string target(40, '#');
        copytext(target.data() + 3, source.data() + 1, n);
        EXPECT_EQ(target, std::string(3, '#') + source.substr(1, n) + std::string(37 - n, '#')) << n;
    }
}
