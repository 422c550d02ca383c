// Text form of values: the element formatter, the number format, the size bound, the parser and the
// LISP-style print.
#include "rbutil.h"
#include "rbprivate.h"
#include "rblist.h"
#include "imsg.h"
#include "numtext.h"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

using kvrbnum::fmt;

// ---- Numbers -----------------------------------------------------------------------------------
// The texts are msvcrt printf's, written by kvnum without printf; reading back is strtod's value.

static void trimZeros(char* t)
{
    char* dot = strchr(t, '.');
    if (!dot || strchr(t, 'e') || strchr(t, 'E'))
        return;
    char* end = t + strlen(t);
    while (end > dot + 2 && end[-1] == '0')
        --end;
    *end = 0;
}

static bool readsBack(const char* t, double value)
{
    return kvnum::readReal(t) == value;
}

// The exponent of an "e+XXX" text.
static int exponentAt(const char* e)
{
    int x = 0;
    std::from_chars(e + 2, e + strlen(e), x);
    return e[1] == '-' ? -x : x;
}

// 17 significant digits as the run-time's _gcvt gives them on Windows: fixed where %g would be,
// trailing zeros dropped, the decimal point always kept, an exponent as "e", sign and three digits.
// (Wine's _gcvt drops the point, so the form is made here.)
static void gcvt17(char* t, double value)
{
    if (value == 0) {
        strcpy(t, std::signbit(value) ? "-0." : "0.");
        return;
    }
    char e[kvnum::kRealRoom];
    kvnum::expText(e, value, 16);
    const char* x = strchr(e, 'e');
    int exp = exponentAt(x);
    if (exp < -4 || exp >= 17) {
        size_t m = static_cast<size_t>(x - e);
        while (m > 0 && e[m - 1] == '0')
            --m;
        memcpy(t, e, m);
        strcpy(t + m, x); // the exponent has three digits, as "%03d" gives it
        return;
    }
    size_t n = static_cast<size_t>(kvnum::fixedText(t, value, 16 - exp));
    if (strchr(t, '.'))
        while (t[n - 1] == '0')
            --n;
    else
        t[n++] = '.';
    t[n] = 0;
}

// The shortest fixed text that reads back, when the value lies where the steps of shortestReal print
// fixed (1e-3 up to 1e15) and that text has at most 15 significant digits: its last place is then
// at least four units of the value's precision wide, so it is also the value rounded at that place,
// the text those steps arrive at through several printings and read-backs. False otherwise.
static bool fewDigitsReal(char* t, double value)
{
    const double mag = std::fabs(value);
    if (!(mag >= 1e-3 && mag < 1e15))
        return false;
    const auto r = std::to_chars(t, t + kvnum::kRealRoom - 1, value, std::chars_format::fixed);
    if (r.ec != std::errc())
        return false;
    *r.ptr = 0;
    int significant = 0;
    for (const char* p = t; p < r.ptr; ++p)
        if ((*p >= '1' && *p <= '9') || (*p == '0' && significant))
            ++significant;
    return significant <= 15;
}

// The text of a value with at most six decimals below 1e9 (most coordinates of a drawing), without a
// general conversion: the value in millionths, rounded to a whole number, reads back as the value
// when dividing it back gives the value (the division rounds as reading the text does). The value's
// precision there is finer than a millionth, so no other count of millionths reads back, and that
// one without its trailing zeros is the shortest text, the one fewDigitsReal would give. False
// otherwise.
static bool fewDecimalsReal(char* t, double value)
{
    const double mag = std::fabs(value);
    if (!(mag >= 1e-3 && mag < 1e9))
        return false;
    const long long millionths = static_cast<long long>(mag * 1e6 + 0.5);
    if (static_cast<double>(millionths) / 1e6 != mag)
        return false;
    char* at = t;
    if (value < 0)
        *at++ = '-';
    at += kvnum::intText(at, millionths / 1000000);
    *at++ = '.';
    long long fraction = millionths % 1000000;
    int decimals = 6;
    while (fraction % 10 == 0) { // not a whole number: some decimal is not 0
        fraction /= 10;
        --decimals;
    }
    for (int k = decimals - 1; k >= 0; --k, fraction /= 10)
        at[k] = static_cast<char>('0' + fraction % 10);
    at[decimals] = 0;
    return true;
}

// The shortest text that reads back to exactly the value (see sprintreal); t has kvnum::kRealRoom.
static void shortestReal(char* t, double value)
{
    if (std::isinf(value) || std::isnan(value)) {
        fmt(t, 64, "%.15g", value);
        return;
    }
    // Whole numbers (most coordinates of a drawing) come out of the steps below as "n.0".
    if (value != 0 && std::fabs(value) < 1e15 && value == std::trunc(value)) {
        int n = kvnum::intText(t, static_cast<long long>(value));
        memcpy(t + n, ".0", 3);
        return;
    }
    if (fewDecimalsReal(t, value) || fewDigitsReal(t, value))
        return;
    gcvt17(t, value);
    double mag = std::fabs(value);
    if (mag >= 1e-16 && mag <= 1e16) {
        char alt[kvnum::kRealRoom];
        if (strpbrk(t, "eE")) {
            for (int decimals : {15, 17}) {
                kvnum::fixedText(alt, value, decimals);
                if (readsBack(alt, value)) {
                    strcpy(t, alt);
                    trimZeros(t);
                    break;
                }
            }
        }
        const char* e = strpbrk(t, "eE");
        size_t digits = e ? static_cast<size_t>(e - t) : strlen(t);
        bool neg = value < 0;
        size_t limit = 15 + (neg ? 1 : 0) + (memchr(t, '.', digits) ? 1 : 0);
        if (digits > limit) {
            const char* dot = strchr(t, '.');
            int before = dot && (!e || dot < e) ? static_cast<int>(dot - t) : static_cast<int>(digits);
            if (t[neg ? 1 : 0] == '0')
                --before;
            int maxDecimals = 17 - before + (neg ? 2 : 0);
            // No text with fewer decimals than the shortest one that reads back can read back.
            int first = std::max(1, kvnum::shortestDecimals(value));
            for (int d = first; d <= maxDecimals; ++d) {
                kvnum::fixedText(alt, value, d);
                if (strcmp(alt, t) == 0)
                    break;
                if (readsBack(alt, value)) {
                    strcpy(t, alt);
                    break;
                }
            }
        }
    }
    // Exponent: upper-case "E" without leading zeros.
    if (char* e = strpbrk(t, "eE")) {
        *e = 'E';
        char* digits = e + 1;
        if (*digits == '+' || *digits == '-')
            ++digits;
        char* nz = digits;
        while (*nz == '0' && nz[1])
            ++nz;
        if (nz != digits)
            memmove(digits, nz, strlen(nz) + 1);
    }
    size_t len = strlen(t);
    if (len && t[len - 1] == '.') {
        t[len] = '0';
        t[len + 1] = 0;
    }
}

// A fixed or exponent form with the decimals asked for; what printf would give into 128 characters.
static void preciseReal(char* t, double value, int precision)
{
    bool fixed = std::fabs(value) < 1e20;
    if (!std::isfinite(value) || precision > kvnum::kMaxDecimals)
        fmt(t, 128, fixed ? "%.*f" : "%0.*E", precision, value);
    else if (fixed)
        kvnum::fixedText(t, value, precision);
    else
        kvnum::expText(t, value, precision, true);
    t[127] = 0;
    if (fixed && precision >= 2)
        trimZeros(t);
}

int sprintreal(char* buffer, double value, int precision, const char* delim)
{
    char t[kvnum::kRealRoom];
    if (precision < 0)
        shortestReal(t, value);
    else
        preciseReal(t, value, precision);
    size_t n = strlen(t);
    memcpy(buffer, t, n);
    if (delim) {
        size_t d = strlen(delim);
        memcpy(buffer + n, delim, d);
        n += d;
    }
    buffer[n] = 0;
    return static_cast<int>(n);
}

// ---- Element formatter -------------------------------------------------------------------------

namespace {

struct Out {
    char* b;
    unsigned size; // 0: the caller sized the buffer
    const char* delim;
    size_t delimLen; // measured once: the delimiter ends every element
    unsigned n = 0;
    bool full = false;

    char* room(size_t len)
    {
        if (full || (size && n + len >= size)) {
            full = true;
            return nullptr;
        }
        char* p = b + n;
        n += static_cast<unsigned>(len);
        return p;
    }
    void put(const char* s, size_t len)
    {
        if (char* p = room(len))
            copytext(p, s, len);
    }
    void putDelim() { put(delim, delimLen); }
    void real(double v, int precision)
    {
        char t[kvnum::kRealRoom > 128 ? kvnum::kRealRoom : 128];
        if (precision < 0)
            shortestReal(t, v);
        else
            preciseReal(t, v, precision);
        put(t, strlen(t));
    }
};

void utf8(Out& out, const wchar_t* text)
{
    if (!text)
        return;
    size_t len = wcslen(text);
    size_t i = 0;
    while (i < len && text[i] < 128)
        ++i;
    if (i == len) {
        char* p = out.room(len);
        for (size_t k = 0; p && k < len; ++k)
            p[k] = static_cast<char>(text[k]);
        return;
    }
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
    if (char* p = out.room(bytes))
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(len), p, bytes, nullptr, nullptr);
}

void element(Out& out, const resbuf* rb, int dims, int precision, bool aligned, bool valueOnly)
{
    char t[64];
    if (!valueOnly) {
        out.put(t, kvnum::intText(t, rb->type, aligned ? 3 : 0));
        out.putDelim();
    }
    const rbvalue& v = rb->value;
    switch (dxftypebasic(rb->type)) {
    case RTNONE:
        return;
    case RTREAL:
        out.real(v.real, precision);
        break;
    case RTPOINT:
        out.real(v.point[0], precision);
        out.put(",", 1);
        out.real(v.point[1], precision);
        break;
    case RT3DPOINT: {
        int n = dims > 3 ? 3 : dims;
        if (n == 3 && std::isnan(v.point[2]))
            n = 2;
        for (int i = 0; i < n; ++i) {
            if (i)
                out.put(",", 1);
            out.real(v.point[i], precision);
        }
        break;
    }
    case RTSHORT:
        out.put(t, kvnum::intText(t, v.i16, aligned ? 6 : 0));
        break;
    case RTLONG:
        out.put(t, kvnum::intText(t, v.i32, aligned ? 9 : 0));
        break;
    case RTINT64:
        out.put(t, kvnum::intText(t, v.i64, aligned ? 18 : 0));
        break;
    case RTENAME:
        out.put(t, kvnum::hexText(t, static_cast<unsigned long long>(v.i64)));
        break;
    case RTSTR:
        utf8(out, v.text);
        break;
    case RTBINARY: {
        static const char hex[] = "0123456789ABCDEF";
        int len = v.bin.data ? v.bin.len : 0;
        if (char* p = out.room(2 * static_cast<size_t>(len > 0 ? len : 0)))
            for (int i = 0; i < len; ++i) {
                unsigned char c = static_cast<unsigned char>(v.bin.data[i]);
                p[2 * i] = hex[c >> 4];
                p[2 * i + 1] = hex[c & 15];
            }
        break;
    }
    case RTFLOAT:
        out.real(static_cast<double>(v.f32), precision);
        break;
    case RBIFACE:
        out.put("0", 1);
        break;
    case RBCHAIN:
        for (const resbuf* e = v.chain; e; e = e->next)
            element(out, e, dims, precision, aligned, false);
        return;
    case RBRING:
        if (const rblist* ring = v.ring) {
            const rblist* row = ring;
            do {
                for (const resbuf* e = row->rb; e; e = e->next)
                    element(out, e, dims, precision, aligned, false);
                row = row->next;
            } while (row != ring);
        }
        return;
    default:
        return;
    }
    out.putDelim();
}

} // namespace

int rbfmt1(char* buffer, unsigned size, const resbuf* rb, int dims, int precision, const char* delim,
           bool aligned, bool valueOnly)
{
    if (!buffer || !rb)
        return 0;
    if (!delim)
        delim = "\n";
    Out out{buffer, size, delim, strlen(delim)};
    element(out, rb, dims, precision, aligned, valueOnly);
    if (out.full) {
        if (size)
            buffer[0] = 0;
        return 0;
    }
    buffer[out.n] = 0;
    return static_cast<int>(out.n);
}

// ---- Size bound --------------------------------------------------------------------------------

int sprintrb1sizemax(const resbuf* rb)
{
    if (!rb)
        return 8;
    switch (dxftypebasic(rb->type)) {
    case RTNONE:
        return 16;
    case RTREAL:
        return 67;
    case RTSHORT:
        return 24;
    case RTSTR: {
        const wchar_t* text = rb->value.text;
        if (!text)
            return 16;
        // Most texts are ASCII: their bound needs only their length.
        const wchar_t* p = text;
        while (*p && *p < 128)
            ++p;
        if (!*p)
            return static_cast<int>(p - text) + 16;
        int len = 0, extra = 0;
        for (p = text; *p; ++p, ++len)
            extra += *p < 0x800 ? 2 : 3;
        return len + 16 + extra;
    }
    case RTENAME:
        return 40;
    case RTLONG: case RTFLOAT:
        return 32;
    case RTBINARY:
        return 2 * (rb->value.bin.len > 0 ? rb->value.bin.len : 0) + 16;
    case RBCHAIN: {
        int n = 16;
        for (const resbuf* e = rb->value.chain; e; e = e->next)
            n += sprintrb1sizemax(e);
        return n;
    }
    case RBRING: {
        int n = 16;
        if (const rblist* ring = rb->value.ring) {
            const rblist* row = ring;
            do {
                for (const resbuf* e = row->rb; e; e = e->next)
                    n += sprintrb1sizemax(e);
                row = row->next;
            } while (row != ring);
        }
        return n;
    }
    default:
        return 272;
    }
}

// ---- Parser ------------------------------------------------------------------------------------

namespace {

struct Scan {
    Scan(const char* text, const char* delims) : p(text), delim(delims), one(delims[0] && !delims[1] ? delims[0] : 0) {}
    const char* p;
    const char* delim;
    char one; // the delimiter when there is one: a search of the set per character was much of a load

    bool isDelim(char c) const { return c && (one ? c == one : strchr(delim, c) != nullptr); }
    // One field: up to the next delimiter character; the cursor moves past that one character.
    bool field(const char*& start, size_t& len)
    {
        start = p;
        while (*p && !isDelim(*p))
            ++p;
        len = static_cast<size_t>(p - start);
        bool ended = *p != 0;
        if (ended)
            ++p;
        return len > 0 || ended;
    }
};

void copyField(char* dst, size_t size, const char* start, size_t len)
{
    if (len >= size)
        len = size - 1;
    memcpy(dst, start, len);
    dst[len] = 0;
}

wchar_t* widenField(const char* start, size_t len)
{
    size_t i = 0;
    while (i < len && static_cast<unsigned char>(start[i]) < 128)
        ++i;
    if (i == len) {
        wchar_t* w = static_cast<wchar_t*>(iads_malloc((len + 1) * sizeof(wchar_t)));
        if (!w)
            return nullptr;
        for (size_t k = 0; k < len; ++k)
            w[k] = static_cast<unsigned char>(start[k]);
        w[len] = 0;
        return w;
    }
    int n = MultiByteToWideChar(CP_UTF8, 0, start, static_cast<int>(len), nullptr, 0);
    wchar_t* w = static_cast<wchar_t*>(iads_malloc((n + 1) * sizeof(wchar_t)));
    if (!w)
        return nullptr;
    MultiByteToWideChar(CP_UTF8, 0, start, static_cast<int>(len), w, n);
    w[n] = 0;
    return w;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

resbuf* sscanrb1(const char* text, const char* delim, bool, int* read, bool, bool nanZ)
{
    if (read)
        *read = 0;
    if (!text || !*text)
        return nullptr;
    Scan s{text, delim ? delim : "\r\n"};
    while (s.isDelim(*s.p))
        ++s.p;
    if (!*s.p)
        return nullptr;

    const char* start;
    size_t len;
    s.field(start, len);
    if (!len)
        return nullptr;
    char num[128];
    copyField(num, sizeof num, start, len);
    short code = static_cast<short>(kvnum::readInt(num));
    if (code == 0) {
        const char* q = num;
        while (*q == ' ')
            ++q;
        if (*q != '0')
            return nullptr;
    }
    if (code == RTNONE) {
        if (read)
            *read = static_cast<int>(s.p - text);
        return nullptr;
    }
    short basic = dxftypebasic(code);
    if (basic == RBCHAIN || basic == RBRING)
        return nullptr;
    if (basic == RTSTR && code == 0)
        code = RTDXF0;
    resbuf* rb = iads_newrb(code);
    if (!rb)
        return nullptr;
    if (basic == RTNONE) {
        if (read)
            *read = static_cast<int>(s.p - text);
        return rb;
    }

    bool present = s.field(start, len);
    rbvalue& v = rb->value;
    if (basic == RTSTR) {
        v.text = widenField(start, len);
    } else if (basic == RTBINARY) {
        if (len % 2) {
            iads_relrb(rb);
            return nullptr;
        }
        if (len) {
            v.bin.data = static_cast<char*>(iads_malloc(len / 2));
            for (size_t i = 0; i < len; i += 2) {
                int hi = hexDigit(start[i]), lo = hexDigit(start[i + 1]);
                if (hi < 0 || lo < 0 || !v.bin.data) {
                    iads_relrb(rb);
                    return nullptr;
                }
                v.bin.data[i / 2] = static_cast<char>(hi * 16 + lo);
            }
            v.bin.len = static_cast<int>(len / 2);
            v.bin.clen = v.bin.len <= 0x7FFF ? static_cast<short>(v.bin.len) : static_cast<short>(0xFFFF);
        }
    } else {
        if (!present || !len)
            return rb; // a missing value: zero value, nothing counted
        copyField(num, sizeof num, start, len);
        switch (basic) {
        case RTREAL: v.real = ::atofinf(num); break;
        case RTFLOAT: v.f32 = static_cast<float>(::atofinf(num)); break;
        case RTPOINT: case RT3DPOINT: {
            int dims = 0;
            ::atopoint(v.point, num, &dims);
            if (dims == 2 && nanZ)
                v.point[2] = std::nan("");
            break;
        }
        case RTSHORT: v.i16 = static_cast<short>(kvnum::readInt(num)); break;
        case RTLONG: v.i32 = kvnum::readInt(num); break;
        case RTINT64: v.i64 = kvnum::readInt64(num); break;
        case RTENAME: v.i64 = static_cast<__int64>(kvnum::readHex(num)); break;
        default: break; // interface: the reference is never stored
        }
    }
    if (read)
        *read = static_cast<int>(s.p - text);
    return rb;
}

resbuf* sscanrb1(const wchar_t* text, const wchar_t* delim, bool a, int* read, bool b, bool nanZ)
{
    if (read)
        *read = 0;
    if (!text)
        return nullptr;
    size_t len = wcslen(text);
    bool ascii = len < 256;
    for (size_t i = 0; ascii && i < len; ++i)
        ascii = text[i] < 128;
    std::string narrow;
    if (ascii) {
        narrow.assign(len, 0);
        for (size_t i = 0; i < len; ++i)
            narrow[i] = static_cast<char>(text[i]);
    } else {
        int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
        narrow.assign(n, 0);
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(len), narrow.data(), n, nullptr, nullptr);
    }
    std::string d;
    if (delim) {
        int n = WideCharToMultiByte(CP_ACP, 0, delim, -1, nullptr, 0, nullptr, nullptr);
        d.assign(n > 0 ? n : 1, 0);
        WideCharToMultiByte(CP_ACP, 0, delim, -1, d.data(), n, nullptr, nullptr);
        d.resize(strlen(d.c_str()));
    }
    int count = 0;
    resbuf* rb = sscanrb1(narrow.c_str(), delim ? d.c_str() : nullptr, a, &count, b, nanZ);
    if (read) {
        if (ascii) {
            *read = count;
        } else {
            // Count wide characters, not UTF-8 bytes, so a caller can step on in its own text.
            int chars = 0;
            for (int i = 0; i < count; ++i) {
                unsigned char c = static_cast<unsigned char>(narrow[i]);
                if ((c & 0xC0) != 0x80)
                    chars += c >= 0xF0 ? 2 : 1;
            }
            *read = chars;
        }
    }
    return rb;
}

resbuf* sscanrb(const char* text, const char* delim, bool flag, int* read)
{
    resbuf* head = nullptr;
    resbuf** tail = &head;
    int total = 0;
    const char* p = text;
    for (;;) {
        int n = 0;
        resbuf* rb = sscanrb1(p, delim, flag, &n, false, false);
        if (!rb)
            break;
        *tail = rb;
        tail = &rb->next;
        total += n;
        if (n == 0)
            break; // a missing value: stop rather than read the same text again
        p += n;
    }
    if (read)
        *read = total;
    return head;
}

// ---- LISP-style print --------------------------------------------------------------------------

#if defined(KV_SHARED_ARX)
#include "acutil.h"
// Elements the plug-in's print shows at most.
const int kArxPrincLimit = 65;
#endif

void rbprinctext(const resbuf* chain, bool firstOnly, wchar_t** out)
{
    std::wstring text;
    char t[256];
    auto add = [&](const char* s) {
        while (*s)
            text += static_cast<wchar_t>(static_cast<unsigned char>(*s++));
    };
    int printed = 0;
    for (const resbuf* rb = chain; rb; rb = firstOnly ? nullptr : rb->next) {
#if defined(KV_SHARED_ARX)
        // On AutoCAD's command line a long chain is cut short, and the user may break it off.
        if (printed >= kArxPrincLimit || acedUsrBrk())
            break;
#endif
        ++printed;
        const rbvalue& v = rb->value;
        int code = rb->type;
        switch (dxftypebasic(rb->type)) {
        case RTNONE:
            switch (rb->type) {
            case RBVOID: add("(null)"); break;
            case RBLISTBEGIN: add("("); break;
            case RBLISTEND: add(")"); break;
            case RBNIL: add("(nil)"); break;
            case RBTRUE: add("T"); break;
            default: fmt(t, sizeof t, "Unknown type: %d", code); add(t); break;
            }
            break;
        case RTREAL: fmt(t, sizeof t, "(%d.%0.6g)", code, v.real); add(t); break;
        case RTPOINT: fmt(t, sizeof t, "(%d.(%0.6g %0.6g))", code, v.point[0], v.point[1]); add(t); break;
        case RTSHORT: fmt(t, sizeof t, "(%d.%d)", code, v.i16); add(t); break;
        case RTSTR:
            fmt(t, sizeof t, "(%d.\"", code);
            add(t);
            if (v.text)
                text += v.text;
            add("\")");
            break;
        case RTENAME: fmt(t, sizeof t, "(%d.<%x>)", code, static_cast<unsigned>(v.i64)); add(t); break;
        case RT3DPOINT:
            fmt(t, sizeof t, "(%d.(%0.6g %0.6g %0.6g))", code, v.point[0], v.point[1], v.point[2]);
            add(t);
            break;
        case RTLONG: fmt(t, sizeof t, "(%d.%ld)", code, static_cast<long>(v.i32)); add(t); break;
        case RTINT64: fmt(t, sizeof t, "(%d.%d)", code, static_cast<int>(v.i64)); add(t); break;
        case RTBINARY:
            fmt(t, sizeof t, "(%d.\"", code);
            add(t);
            for (int i = 0; v.bin.data && i < v.bin.len; ++i) {
                fmt(t, sizeof t, "%2.2X", static_cast<unsigned char>(v.bin.data[i]));
                add(t);
            }
            add("\")");
            break;
#if !defined(KV_SHARED_ARX)
        case RBIFACE: case RBCHAIN: case RBRING:
            fmt(t, sizeof t, "(%d.%lx)", code, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(v.chain)));
            add(t);
            break;
#endif
        default:
            fmt(t, sizeof t, "Unknown basic type: %d", dxftypebasic(rb->type));
            add(t);
            break;
        }
    }
    *out = iads_strdup(text.c_str());
}

void rbmsgout(const wchar_t* text)
{
    iprintf(L"%s", text);
}

// The whole chain goes out as one message: one box (or command-line print) per element would bury
// the user in boxes.
void rbprinc(const resbuf* chain, int firstOnly)
{
    wchar_t* text = nullptr;
    rbprinctext(chain, firstOnly != 0, &text);
    if (text && *text)
        rbmsgout(text);
    ifree(text);
}

void rbprint(const resbuf* chain)
{
    wchar_t* text = nullptr;
    rbprinctext(chain, false, &text);
    std::wstring line = L"\n";
    if (text)
        line += text;
    ifree(text);
    rbmsgout(line.c_str());
}
