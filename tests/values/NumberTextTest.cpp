// Texts of numbers: the writers and the reader without printf and strtod give the very characters and
// values that msvcrt's printf and strtod gave, checked against those on every real of the shared
// drawings and reproducers, on generated values and on the edge values.
#include <gtest/gtest.h>
#include "TestSupport.h"
#include "ValuesSupport.h"
#include "numtext.h"
#include "rbutil.h"
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// ---- The reference: the former printf/strtod method, kept as it was ------------------------------

int refFmt(char* buffer, size_t size, const char* format, ...)
{
    // The arguments go straight to the run-time's _vsnprintf, so the format must match them in
    // size: %I64d takes a long long, %d an int.
    va_list args;
    va_start(args, format);
    int n = _vsnprintf(buffer, size, format, args);
    va_end(args);
    // A negative count means the text did not fit, and a count equal to size means that there was
    // no room for the terminator. Both cases end as a text cut to size - 1 characters, and the
    // count returned is that of the cut text.
    if (n < 0 || static_cast<size_t>(n) >= size) {
        buffer[size - 1] = 0;
        n = static_cast<int>(strlen(buffer));
    }
    return n;
}

// Folds the text to upper case but not the prefix, so the prefix must be given in capitals. A text
// shorter than the prefix fails at its terminator, which differs from every prefix character, so
// nothing behind it is read.
bool refStartsNoCase(const char* text, const char* prefix)
{
    for (; *prefix; ++prefix, ++text) {
        char c = *text;
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != *prefix)
            return false;
    }
    return true;
}

// Narrows the text, picks out the "#" forms by hand and leaves the rest to strtod. The writers
// below also use it to test whether a candidate text reads back to the same value.
template <typename C>
double refRead(const C* text)
{
    if (!text)
        return 0;
    const C* t = text;
    while (*t == ' ' || *t == '\t')
        ++t;
    // Characters outside 1..127 become '?', which ends a number for strtod: "1.5" followed by a
    // degree sign still reads as 1.5.
    std::string narrow;
    for (const C* p = t; *p; ++p)
        narrow += (*p > 0 && *p < 128) ? static_cast<char>(*p) : '?';
    // strtod would stop at the '#' and take "1.#INF" for 1, so these forms must be matched before
    // it is called.
    if (narrow.find('#') != std::string::npos) {
        const char* s = narrow.c_str();
        if (refStartsNoCase(s, "1.#INF"))
            return std::numeric_limits<double>::infinity();
        if (refStartsNoCase(s, "-1.#INF"))
            return -std::numeric_limits<double>::infinity();
        // The sign is skipped and then dropped: "-1.#IND" gives the same positive quiet
        // not-a-number as "1.#QNAN". sameBits compares signs, so the readers under test have to
        // drop it too.
        const char* n = *s == '-' || *s == '+' ? s + 1 : s;
        if (refStartsNoCase(n, "1.#QNAN") || refStartsNoCase(n, "1.#SNAN") || refStartsNoCase(n, "1.#IND") ||
            refStartsNoCase(n, "1.#NAN"))
            return std::numeric_limits<double>::quiet_NaN();
    }
    return strtod(narrow.c_str(), nullptr);
}

// Cuts the trailing zeros of a fixed text in place but leaves one digit behind the dot: "2.500"
// becomes "2.5" and "3.000" becomes "3.0". A text without a dot, or with an exponent, stays as it
// is, since its last zeros carry value.
void refTrimZeros(char* t)
{
    char* dot = strchr(t, '.');
    if (!dot || strchr(t, 'e') || strchr(t, 'E'))
        return;
    char* end = t + strlen(t);
    while (end > dot + 2 && end[-1] == '0')
        --end;
    *end = 0;
}

// Writes 17 significant digits without trailing zeros, fixed for decimal exponents -4 to 16 and
// with an exponent outside them. The dot stays even with nothing behind it: 0 gives "0." and 1e20
// gives "1.e+020". refShortest relies on that and completes the text.
void refGcvt17(char* t, double value)
{
    if (value == 0) {
        strcpy(t, std::signbit(value) ? "-0." : "0.");
        return;
    }
    char e[64];
    refFmt(e, sizeof e, "%.16e", value);
    const char* x = strchr(e, 'e');
    // The exponent is taken from the rounded text, not computed from the value, so a value that
    // rounds up to the next power of ten is placed by what will be printed.
    int exp = x ? atoi(x + 1) : 0;
    if (exp < -4 || exp >= 17) {
        size_t m = static_cast<size_t>(x - e);
        // The cut stops at the dot at the latest, because the dot is not a '0':
        // "1.0000000000000000" shrinks to "1.".
        while (m > 0 && e[m - 1] == '0')
            --m;
        memcpy(t, e, m);
        // The exponent is written anew with at least three digits, whatever width the run-time
        // gave it.
        refFmt(t + m, 16, "e%c%03d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
        return;
    }
    // One digit before the dot and 16 behind it in the exponent form make 17; moving the dot by
    // exp leaves 16 - exp decimals. For exp 2 that is 14 decimals after three digits. For exp 16
    // there are none and printf writes no dot, so one is added below.
    refFmt(t, 64, "%.*f", 16 - exp, value);
    size_t n = strlen(t);
    if (strchr(t, '.'))
        while (t[n - 1] == '0')
            --n;
    else
        t[n++] = '.';
    t[n] = 0;
}

// Starts from the 17-digit text and looks for a shorter one that reads back to the same value. The
// steps build on each other: first the fixed form for a text with an exponent, then fewer
// decimals, then the spelling of the exponent, and last the zero after a bare dot.
void refShortest(char* t, double value)
{
    if (std::isinf(value) || std::isnan(value)) {
        refFmt(t, 64, "%.15g", value);
        return;
    }
    // Whole values below 1e15 fit a long long exactly and need no search. Zero is kept out because
    // the cast would lose the sign of -0.0, which has to come out as "-0.0".
    if (value != 0 && std::fabs(value) < 1e15 && value == std::trunc(value)) {
        refFmt(t, 64, "%I64d.0", static_cast<long long>(value));
        return;
    }
    refGcvt17(t, value);
    double mag = std::fabs(value);
    // Outside this range no shorter text is tried and the 17 digits stay: 1.5e-20 is written as
    // 1.5000000000000001E-20.
    if (mag >= 1e-16 && mag <= 1e16) {
        char alt[96];
        if (strpbrk(t, "eE")) {
            // 1e-5 arrives here as "1.0000000000000001e-005" or the like; with 15 decimals it is
            // "0.000010000000000", which reads back, and trimming leaves "0.00001". If neither
            // count reads back, the exponent form stays.
            for (int decimals : {15, 17}) {
                refFmt(alt, sizeof alt, "%.*f", decimals, value);
                if (refRead(alt) == value) {
                    strcpy(t, alt);
                    refTrimZeros(t);
                    break;
                }
            }
        }
        const char* e = strpbrk(t, "eE");
        size_t digits = e ? static_cast<size_t>(e - t) : strlen(t);
        bool neg = value < 0;
        // The length counts characters, so the sign and the dot are added to the 15 digits
        // allowed. "0.3" passes untouched, while "0.10000000000000001" has 19 characters against
        // 16 and goes on to the search.
        size_t limit = 15 + (neg ? 1 : 0) + (memchr(t, '.', digits) ? 1 : 0);
        if (digits > limit) {
            const char* dot = strchr(t, '.');
            int before = dot && (!e || dot < e) ? static_cast<int>(dot - t) : static_cast<int>(digits);
            // A leading zero is not a significant digit and must not use up a decimal.
            if (t[neg ? 1 : 0] == '0')
                --before;
            // For 0.1 nothing counts before the dot, so up to 17 decimals are tried. With a
            // negative value the count before the dot includes the sign; the 2 makes up for it and
            // allows one decimal more.
            int maxDecimals = 17 - before + (neg ? 2 : 0);
            // Counting upwards makes the first text that reads back the one with the fewest
            // decimals: 1.0 / 3 stops at 16 decimals, "0.3333333333333333".
            for (int d = 1; d <= maxDecimals; ++d) {
                refFmt(alt, sizeof alt, "%.*f", d, value);
                // Reaching the 17-digit text itself means that no shorter one was found; 0.1 + 0.2
                // ends here with 0.30000000000000004.
                if (strcmp(alt, t) == 0)
                    break;
                if (refRead(alt) == value) {
                    strcpy(t, alt);
                    break;
                }
            }
        }
    }
    // Turns "e+020" into "E+20": capital letter, sign kept, leading zeros dropped.
    if (char* e = strpbrk(t, "eE")) {
        *e = 'E';
        char* digits = e + 1;
        if (*digits == '+' || *digits == '-')
            ++digits;
        char* nz = digits;
        // Looking at the following character keeps the last digit, so an exponent of zeros alone
        // would still have one.
        while (*nz == '0' && nz[1])
            ++nz;
        // The ranges overlap, hence memmove; the extra byte carries the terminator along.
        if (nz != digits)
            memmove(digits, nz, strlen(nz) + 1);
    }
    size_t len = strlen(t);
    // Completes "0." to "0.0". A text such as "1.E+20" ends in a digit and keeps its bare dot.
    if (len && t[len - 1] == '.') {
        t[len] = '0';
        t[len + 1] = 0;
    }
}

// A negative precision asks for the shortest text, any other for that many decimals.
std::string refReal(double value, int precision)
{
    char t[128];
    if (precision < 0) {
        refShortest(t, value);
    } else if (std::fabs(value) < 1e20) {
        refFmt(t, sizeof t, "%.*f", precision, value);
        // Zeros are trimmed from two decimals up: 2.5 with precision 3 gives "2.5", 3 with
        // precision 3 gives "3.0". Precision 0 leaves "3" without a dot.
        if (precision >= 2)
            refTrimZeros(t);
    } else {
        // Infinities and not-a-number also land here, as the comparison with 1e20 is false for
        // them. The exponent keeps its leading zeros in this form, as in "1E+021".
        refFmt(t, sizeof t, "%0.*E", precision, value);
    }
    return t;
}

// ---- The new forms -------------------------------------------------------------------------------

bool sameBits(double a, double b)
{
    // Comparing bits tells -0.0 from 0.0, which == would not. Two not-a-numbers count as the same
    // when their signs agree, whatever their other bits hold.
    return memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b));
}

// The precisions asked of the fixed forms: none (shortest), the reader's rounding (0..14), and a few
// beyond 17 significant digits.
const int kPrecisions[] = {-1, 0, 1, 2, 3, 4, 6, 8, 10, 12, 14, 16, 17, 20, 25};

// Every value's text in every form as the reference has it; failures are counted and the first few
// shown, so that a fault on thousands of values stays readable.
void expectSameTexts(const std::vector<double>& values, const char* source)
{
    int failures = 0;
    for (double v : values)
        for (int p : kPrecisions) {
            std::string want = refReal(v, p), got = real(v, p);
            if (want != got && ++failures <= 10)
                ADD_FAILURE() << source << ": " << want << " (precision " << p << ") written as " << got;
        }
    EXPECT_EQ(failures, 0) << source;
}

// Sends each text through the narrow and the wide reader and holds both against refRead.
void expectSameValues(const std::vector<std::string>& texts, const char* source)
{
    int failures = 0;
    for (const std::string& t : texts) {
        double want = refRead(t.c_str()), got = ::atofinf(t.c_str());
        // Each byte is widened by itself, not decoded from UTF-8. A byte above 127 thus becomes
        // some wide character beyond ASCII, at which the number has to end just the same.
        std::wstring wide(t.begin(), t.end());
        double gotWide = ::wtofinf(wide.c_str());
        if ((!sameBits(want, got) || !sameBits(want, gotWide)) && ++failures <= 10)
            ADD_FAILURE() << source << ": \"" << t << "\" read as " << got << " / " << gotWide << ", not " << want;
    }
    EXPECT_EQ(failures, 0) << source;
}

// The DXF group codes whose value line holds a real: 10 and 1040 pass, 62 and 70 do not.
bool realCode(int code)
{
    return (code >= 10 && code <= 59) || (code >= 110 && code <= 149) || (code >= 210 && code <= 239) ||
           (code >= 460 && code <= 469) || (code >= 1010 && code <= 1059);
}

// Splits at line feeds and drops one carriage return before each. A last line without a line feed
// counts, but a final line feed adds no empty line: "a\r\nb\n" gives "a" and "b".
std::vector<std::string> linesOf(const std::string& bytes)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        // An empty line has no character of its own before the line feed; without the first test
        // the end of the line before it would be examined.
        size_t stop = end > start && bytes[end - 1] == '\r' ? end - 1 : end;
        lines.emplace_back(bytes, start, stop - start);
        start = end + 1;
    }
    return lines;
}

// The value lines of the real groups of a DXF text file; of a patch every field that looks like a real.
void collectReals(const std::wstring& path, std::set<std::string>& texts)
{
    // The set keeps a text that occurs many times just once, which bounds the work of the later
    // comparisons.
    std::vector<std::string> lines = linesOf(kvtest::readFileBytes(path));
    bool patch = path.size() > 4 && _wcsicmp(path.c_str() + path.size() - 4, L".dwp") == 0;
    if (patch) {
        for (const std::string& line : lines) {
            size_t start = 0;
            // Start may equal the size so that an empty last field is still visited; the next
            // start is then size + 1 and ends the loop.
            while (start <= line.size()) {
                size_t end = line.find_first_of("\t,", start);
                if (end == std::string::npos)
                    end = line.size();
                std::string field = line.substr(start, end - start);
                // A field is taken if it begins with a digit and holds a dot or an e: "1.5" and
                // "1e5" are taken, "12" and "abc.def" are not.
                if (field.find_first_of(".eE") != std::string::npos && field.find_first_of("0123456789") == 0)
                    texts.insert(field);
                start = end + 1;
            }
        }
        return;
    }
    // A DXF text alternates code line and value line, so the step is two, and a code line without
    // its value at the end is left out.
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        char* end = nullptr;
        long code = strtol(lines[i].c_str(), &end, 10);
        // strtol leaves end at the start when the line holds no number; such a pair is passed
        // over.
        if (end != lines[i].c_str() && realCode(static_cast<int>(code)))
            texts.insert(lines[i + 1]);
    }
}

// Walks the folder and its subfolders. The path must end in a backslash, because the pattern and
// the names are appended directly. The counter is added to, not reset, so one count runs through
// the recursion.
void collectFolder(const std::wstring& folder, std::set<std::string>& texts, int* files)
{
    WIN32_FIND_DATAW found;
    // A folder that cannot be opened adds no files, which the test then reports through its count.
    HANDLE h = FindFirstFileW((folder + L"*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = found.cFileName;
        // Following these two entries would lead back into the same folders without end.
        if (name == L"." || name == L"..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            collectFolder(folder + name + L"\\", texts, files);
        } else if (name.size() > 4 && (_wcsicmp(name.c_str() + name.size() - 4, L".dxf") == 0 ||
                                       _wcsicmp(name.c_str() + name.size() - 4, L".dwp") == 0)) {
            collectReals(folder + name, texts);
            ++*files;
        }
    } while (FindNextFileW(h, &found));
    FindClose(h);
}

// The values come from the reference reader, so a fault in the reader under test cannot distort
// the comparison of the writers.
std::vector<double> valuesOf(const std::set<std::string>& texts)
{
    std::vector<double> values;
    values.reserve(texts.size());
    for (const std::string& t : texts)
        values.push_back(refRead(t.c_str()));
    return values;
}

} // namespace

// Every real written in the shared drawings and the reproducers reads to the same value and writes back
// to the same text in every form.
TEST(NumberText, EveryRealOfTheSamples)
{
    for (const std::wstring& folder : {kvtest::samplesFolder(), kvtest::reproFolder()}) {
        std::set<std::string> texts;
        int files = 0;
        collectFolder(folder, texts, &files);
        std::string name(folder.begin(), folder.end());
        // Without these two checks a wrong or empty folder would let the test pass with nothing
        // compared.
        ASSERT_GT(files, 0) << name;
        ASSERT_FALSE(texts.empty()) << name;
        std::vector<std::string> list(texts.begin(), texts.end());
        expectSameValues(list, name.c_str());
        expectSameTexts(valuesOf(texts), name.c_str());
    }
}

// Values of every magnitude: random bit patterns, short decimals (what drawings hold) and values with
// few binary digits, where rounding ties at the last digit kept.
TEST(NumberText, GeneratedValues)
{
    // A fixed seed gives the same sequence in each run, so a failure can be repeated.
    std::mt19937_64 random(15);
    std::vector<double> values;
    for (int i = 0; i < 20000; ++i) {
        // Random bits spread over the whole range of exponents, tiny and huge alike; infinities
        // and not-a-numbers among them are dropped here and covered by the edge values.
        uint64_t bits = random();
        double v;
        memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v))
            values.push_back(v);
    }
    std::vector<std::string> texts;
    for (int i = 0; i < 20000; ++i) {
        // Mantissas run from -1e12 to 1e12 and scales from -25 to 14, so the texts have at most 13
        // digits.
        long long mantissa = static_cast<long long>(random() % 2000000000001ULL) - 1000000000000LL;
        int scale = static_cast<int>(random() % 40) - 25;
        texts.push_back(std::to_string(mantissa) + "e" + std::to_string(scale));
        // Whole numbers from -2000 to 2000 times a power of two from -70 to 69 are exact in
        // binary, and many end in a decimal 5 right at the place of rounding.
        values.push_back(std::ldexp(static_cast<double>(static_cast<int>(random() % 4001) - 2000),
                                    static_cast<int>(random() % 140) - 70));
    }
    for (const std::string& t : texts)
        values.push_back(refRead(t.c_str()));
    expectSameValues(texts, "decimal texts");
    expectSameTexts(values, "generated values");
}

// The edge values: zeros, the smallest and largest reals, the bounds where the forms change, sums that
// do not read back short, 15 to 17 significant digits and exact ties (msvcrt rounds them away from
// zero).
TEST(NumberText, EdgeValues)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> values = {
        0.0, -0.0, 5e-324, -5e-324, 2.2250738585072009e-308, 2.2250738585072014e-308, 1.7976931348623157e308,
        -1.7976931348623157e308, 1e-5, 9.9999999999999991e-6, 1.0000000000000001e-5, 1e-4, 9.9999999999999991e-5,
        1e-16, 9.9999999999999998e-17, 1e15, 1e15 - 1, 1e15 + 0.5, 999999999999999.9, 1e16, 1e16 + 2,
        9999999999999998.0, 1e17, 1e20, 9.9999999999999984e19, 1e21, 0.1 + 0.2, 0.3, 1.0 / 3, 2.0 / 3,
        123456789012345.6, 1234567890123456.7, 0.12345678901234567, 1.2345678901234567e-7, 4503599627370497.0,
        9007199254740993.0, std::ldexp(1.0, -25), -std::ldexp(1.0, -25), 1e15 + 0.25, 1e15 + 0.75, 0.5, 1.5,
        2.5, -2.5, 0.125, 0.375, 1.125, 9.5, 99.5, 999.5, 9.995, 0.05, 1.5e20, 2.5e20, -9.5e20, 9.5e-5, inf,
        -inf, std::nan(""), -std::nan(""),
        // Where the short fixed form begins and ends: 1e-3 and 1e15, 15 and 16 significant digits.
        1e-3, std::nextafter(1e-3, 0.0), 1.0000000000000002e-3, 0.00123456789012345, -0.0012345678901234,
        99999999999999.9, 99999999999999.98, -562949953421312.1, 562949953421312.12, 70368744177664.01,
        8796093022208.001, 0.1 * 3, 1234.5678 * 1.1};
    expectSameTexts(values, "edge values");
    // A few written out, so that a change of the reference itself shows.
    EXPECT_EQ(real(0.1 + 0.2, -1), "0.30000000000000004");
    EXPECT_EQ(real(-0.0, -1), "-0.0");
    // The exact value is 2.98023223876953125E-8, 18 digits. Cutting to 17 meets a tie, and away
    // from zero the last 2 becomes 3.
    EXPECT_EQ(real(std::ldexp(1.0, -25), -1), "2.9802322387695313E-8");
    // Neighbouring reals lie 0.125 apart here, so ".3" still reads back as .25, although it is the
    // tie rounded up.
    EXPECT_EQ(real(1e15 + 0.25, -1), "1000000000000000.3");
    EXPECT_EQ(real(0.125, 2), "0.13");
    EXPECT_EQ(real(2.5, 0), "3");
    EXPECT_EQ(real(-2.5, 0), "-3");
    // From 1e20 on a given precision uses the exponent form: 9.5 is a tie and rounds to 10, which
    // moves the exponent to 21.
    EXPECT_EQ(real(9.5e20, 0), "1E+021");
    EXPECT_EQ(real(5e-324, -1), "4.9406564584124654E-324");
    EXPECT_EQ(real(inf, -1), "1.#INF");
}

// What strtod accepted and refused stays: blanks, signs, exponents, hexadecimal, infinities and
// not-a-number, out-of-range values, halfway values, stray characters, and the run-time's own "#" forms.
TEST(NumberText, ReadingEdgeTexts)
{
    // 800 digits before the dot exceed the largest real, yet with "e-800" the value is about
    // 0.333. A reader must not settle on infinity before it has seen the exponent.
    std::string many(800, '3');
    // Several pairs straddle a limit. 2.4703282292062327e-324 lies just below half the smallest
    // real and 2.4703282292062328e-324 just above it. 1.7976931348623158e308 still rounds to the
    // largest real, while 1.7976931348623159e308 overflows. The long 1.000...3125 is exactly
    // halfway between 1 and the next real, and the text after it is a trace above.
    const std::vector<std::string> texts = {
        "", " ", "abc", "-", "+", ".", ".5", "5.", "-.5", "+2", "-0", "+0.0", " \t 1.5", "\v\f\n\r7", "1.5 ",
        "1e5", "1E-5", "1e", "1e+", "1e-x", "1.5e+3x", "1,5", "12abc", "1.#INF", "-1.#inf", "1.#QNAN", "-1.#IND",
        "1.#", "0x1p3", "0X1.8P1", "-0x10", "0x", "0xg", "inf", "-Infinity", "nan", "NaN(123)", "-nan", "1e400",
        "-1e400", "1e-400", "4.9e-324", "2.4703282292062327e-324", "2.4703282292062328e-324",
        "1.00000000000000011102230246251565404236316680908203125",
        "1.00000000000000011102230246251565404236316680908203125000001", "9007199254740993",
        "0.1000000000000000055511151231257827", "1.7976931348623158e308", "1.7976931348623159e308",
        "0." + many, many, many + "e-800", "00000000000000000000000001.5", "1d5", "1.5\xc2\xb0",
    };
    expectSameValues(texts, "edge texts");
    // Wide texts with characters beyond ASCII read as the narrow reader reads them.
    EXPECT_EQ(::wtofinf(L"2.5\u00b0"), 2.5);
    // A no-break space is not skipped as a blank, so no number begins and the result is 0.
    EXPECT_EQ(::wtofinf(L"\u00a02.5"), 0.0);
}

// Points read from text the way the single reals are, with the same delimiters and counts.
TEST(NumberText, PointsFromText)
{
    // The result is 1 from two coordinates up and 0 for "7" alone, whose dimension is still given
    // as 2. A fourth coordinate is ignored, and one that cannot be read, as in "x,1", counts as 0.
    struct Case { const char* text; int result; int dimension; double x, y, z; };
    const Case cases[] = {
        {"1.5,2.25,3", 1, 3, 1.5, 2.25, 3}, {" 0.1 , 0.2\t0.3 ", 1, 3, 0.1, 0.2, 0.3}, {"1e3,2", 1, 2, 1000, 2, 0},
        {"1.#INF,-1.#INF", 1, 2, HUGE_VAL, -HUGE_VAL, 0}, {"x,1", 1, 2, 0, 1, 0}, {"7", 0, 2, 7, 0, 0},
        {"1,2,3,4", 1, 3, 1, 2, 3}, {"0x10,.5", 1, 2, 16, 0.5, 0},
    };
    for (const Case& c : cases) {
        // The preset -1 reveals a coordinate left unwritten; missing ones are expected to be set
        // to 0.
        double p[3] = {-1, -1, -1};
        int dimension = 0;
        EXPECT_EQ(::atopoint(p, c.text, &dimension), c.result) << c.text;
        EXPECT_EQ(dimension, c.dimension) << c.text;
        EXPECT_EQ(p[0], c.x) << c.text;
        EXPECT_EQ(p[1], c.y) << c.text;
        EXPECT_EQ(p[2], c.z) << c.text;
    }
}

// Integer and handle texts of the element formatter, aligned and not, as printf's widths gave them.
TEST(NumberText, IntegerTexts)
{
    char want[64], got[64];
    // The aligned widths follow the storage size: 6 for 16 bits, 9 for 32 and 18 for 64. Handles
    // have the same format in both columns, as they are not padded.
    struct Case { short type; long long v; const char* plain; const char* aligned; };
    const Case cases[] = {
        {70, 0, "%d", "%6d"}, {70, -32768, "%d", "%6d"}, {70, 32767, "%d", "%6d"},
        {90, -2147483647 - 1, "%d", "%9d"}, {90, 123456789, "%d", "%9d"}, {90, -1, "%d", "%9d"},
        {160, std::numeric_limits<long long>::min(), "%I64d", "%18I64d"}, {160, 42, "%I64d", "%18I64d"},
        {160, std::numeric_limits<long long>::max(), "%I64d", "%18I64d"}, {RTENAME, 0x2aLL, "%I64X", "%I64X"},
        {RTENAME, -1, "%I64X", "%I64X"}, {RTENAME, 0, "%I64X", "%I64X"},
    };
    for (const Case& c : cases) {
        Chain rb(iads_newrb(c.type));
        // The value must be stored in the union member that fits the basic type, since the
        // formatter reads it from there.
        switch (dxftypebasic(c.type)) {
        case RTSHORT: rb->value.i16 = static_cast<short>(c.v); break;
        case RTLONG: rb->value.i32 = static_cast<int>(c.v); break;
        default: rb->value.i64 = c.v; break;
        }
        for (bool aligned : {false, true}) {
            const char* format = aligned ? c.aligned : c.plain;
            // A variadic call does not convert to the format's type, so %d needs an int while the
            // 64-bit formats need the long long itself.
            if (dxftypebasic(c.type) == RTSHORT || dxftypebasic(c.type) == RTLONG)
                refFmt(want, sizeof want, format, static_cast<int>(c.v));
            else
                refFmt(want, sizeof want, format, c.v);
            int n = rbfmt1(got, sizeof got, rb, 3, -1, "", aligned, true);
            EXPECT_EQ(std::string(got, n), want) << c.type << " " << c.v << " " << aligned;
            // The second pass checks the type code in front of the value, three wide when aligned.
            // The value follows in the same text, so only the code and its delimiter are compared.
            refFmt(want, sizeof want, aligned ? "%3d" : "%d", c.type);
            n = rbfmt1(got, sizeof got, rb, 3, -1, "|", aligned, false);
            EXPECT_EQ(std::string(got, n).substr(0, strlen(want) + 1), std::string(want) + "|") << c.type;
        }
    }
}

// Handles as text both ways, as _ui64tow with _wcsupr and wcstoull gave them.
TEST(NumberText, HandleTexts)
{
    for (unsigned long long id : {0ULL, 1ULL, 0x2AULL, 0xABCDEFULL, 0x8000000000000000ULL, ~0ULL}) {
        wchar_t want[24];
        _ui64tow(id, want, 16);
        _wcsupr(want);
        EXPECT_EQ(dxfsID(id), CString(want)) << id;
        // The element starts with an empty text, which dxfsetID has to replace with the handle's
        // digits.
        Chain rb(iads_buildlist(5, L"", 0));
        ASSERT_TRUE(dxfsetID(rb, id));
        EXPECT_STREQ(rb->value.text, want);
    }
    // The reference skips blanks, accepts a sign and a 0x prefix, and stops at the first character
    // that is not a hex digit. "-1" wraps to all 64 bits set, and the 17-digit text beyond 64 bits
    // yields the largest value.
    for (const wchar_t* text : {L"", L"2A", L"2a", L"abcDEF", L"1A;x", L" 1A", L"+1A", L"-1", L"0x1A", L"0X1a", L"0xg",
                                L"0", L"FFFFFFFFFFFFFFFF", L"10000000000000000", L"00000000000000000001", L"zz", L"G1"})
        EXPECT_EQ(dxfnID(text), wcstoull(text, nullptr, 16)) << CStringA(text).GetString();
}

// Integers and handles of the text-form parser read as atoi, _atoi64 and strtoull read them.
TEST(NumberText, IntegerReading)
{
    // The texts step across the limits of both widths: 2147483647 and 2147483648 for 32 bits,
    // 9223372036854775807 and 9223372036854775808 for 64, and the same on the negative side.
    for (const char* text : {"", "0", "-0", "+5", " 5", "\t-7", "007", "-", "--1", "12abc", "123456789", "1234567890",
                             "2147483647", "2147483648", "-2147483648", "-2147483649", "99999999999",
                             "999999999999999999", "9223372036854775807", "9223372036854775808",
                             "-9223372036854775808", "-9223372036854775809", "12345678901234567890123"}) {
        EXPECT_EQ(kvnum::readInt(text), atoi(text)) << text;
        EXPECT_EQ(kvnum::readInt64(text), _atoi64(text)) << text;
    }
    for (const char* text : {"", "2A", "2a", "1A;x", " 1A", "+1A", "-1", "0x1A", "0X1a", "0xg", "0", "FFFFFFFFFFFFFFFF",
                             "10000000000000000", "00000000000000000001", "zz"})
        EXPECT_EQ(kvnum::readHex(text), strtoull(text, nullptr, 16)) << text;
}
