// Archive form of chains: the text form with a closing "5000" line per chain.
#include "rbutil.h"
#include "rbprivate.h"
#include "numtext.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Escaped elements. The text form writes a text value unescaped on its own line, so a value holding
// a line break would split its line, and UTF-8 cannot carry an unpaired surrogate. Such a value is
// written in escaped form instead: the code line is the code after '~', and the value line is
// escaped binary text of the text's UTF-16 code units (printable ASCII other than '[' and ']' as
// itself, every other unit as "[%04X]"). No archive written before held '~' on a code line (its
// reader refused one), so older archives load exactly as before, and every element that needs no
// escape keeps its bytes. A reader without this form refuses an escaped element rather than read a
// wrong value.
const char kEscapedMark = '~';

// No stored row spans more positions than this (a grid's columns number in the thousands at most);
// a void run beyond it is damage, and expanding it would ask for gigabytes.
const long long kMaxRowSpan = 1 << 20;

// The most of arscanrb's line buffer kept from one chain to the next.
const size_t kKeptLineBuffer = 1 << 20;

bool plainUnit(unsigned unit)
{
    return unit >= 32 && unit <= 126 && unit != '[' && unit != ']';
}

bool needsEscape(const resbuf* rb)
{
    if (dxftypebasic(rb->type) != RTSTR || !rb->value.text)
        return false;
    for (const wchar_t* p = rb->value.text; *p; ++p) {
        if (*p == L'\n' || *p == L'\r' || IS_LOW_SURROGATE(*p))
            return true;
        if (IS_HIGH_SURROGATE(*p)) {
            if (!IS_LOW_SURROGATE(p[1]))
                return true;
            ++p;
        }
    }
    return false;
}

// A chain's text gathered before it goes to the archive: a write per element was a fair share of a
// save. The archive gets the same bytes, in fewer and larger writes.
class ChainText {
public:
    explicit ChainText(CArchive& ar) : m_ar(ar) {}
    // Room for n bytes at the end; null when n is more than the buffer holds.
    char* room(size_t n)
    {
        if (m_used + n > sizeof m_buf)
            flush();
        return n <= sizeof m_buf ? m_buf + m_used : nullptr;
    }
    void commit(size_t n) { m_used += n; }
    void put(const char* p, size_t n)
    {
        if (char* at = room(n)) {
            copytext(at, p, n);
            commit(n);
        } else {
            m_ar.Write(p, static_cast<UINT>(n));
        }
    }
    void flush()
    {
        if (m_used)
            m_ar.Write(m_buf, static_cast<UINT>(m_used));
        m_used = 0;
    }

private:
    CArchive& m_ar;
    char m_buf[8192];
    size_t m_used = 0;
};

void writeEscaped(ChainText& out, const resbuf* rb, const char* delim)
{
    static const char hex[] = "0123456789ABCDEF";
    char code[16];
    std::string line(code, kvrbnum::fmt(code, sizeof code, "%c%d", kEscapedMark, rb->type));
    line += delim;
    for (const wchar_t* p = rb->value.text; *p; ++p) {
        unsigned unit = static_cast<unsigned short>(*p);
        if (plainUnit(unit)) {
            line += static_cast<char>(unit);
            continue;
        }
        const char esc[6] = {'[', hex[unit >> 12], hex[(unit >> 8) & 15], hex[(unit >> 4) & 15], hex[unit & 15], ']'};
        line.append(esc, sizeof esc);
    }
    line += delim;
    out.put(line.data(), line.size());
}

void writeElement(ChainText& out, const resbuf* rb, int dims, int precision, const char* delim, size_t delimLen)
{
    const int bound = sprintrb1sizemax(rb) + static_cast<int>(2 * delimLen) + 8;
    const unsigned size = static_cast<unsigned>(std::max(bound, 1024));
    if (char* at = out.room(size)) {
        out.commit(static_cast<size_t>(rbfmt1(at, size, rb, dims, precision, delim, false, false)));
        return;
    }
    std::vector<char> heap(size);
    const int len = rbfmt1(heap.data(), size, rb, dims, precision, delim, false, false);
    out.put(heap.data(), static_cast<size_t>(len));
}

// A text of ASCII without a line break as rbfmt1 writes it, in one pass: the check for an escape,
// the size bound and the copy each walked the text before. False (nothing written) for any other
// element, and for a text longer than the gathered chain's buffer.
bool writePlainText(ChainText& out, const resbuf* rb, const char* delim, size_t delimLen)
{
    if (dxftypebasic(rb->type) != RTSTR || !rb->value.text)
        return false;
    const wchar_t* text = rb->value.text;
    size_t len = 0;
    for (wchar_t c; (c = text[len]) != 0; ++len)
        if (c >= 128 || c == L'\n' || c == L'\r')
            return false;
    char code[32];
    const size_t codeLen = static_cast<size_t>(kvnum::intText(code, rb->type));
    const size_t total = codeLen + len + 2 * delimLen;
    char* at = out.room(total);
    if (!at)
        return false;
    memcpy(at, code, codeLen);
    memcpy(at + codeLen, delim, delimLen);
    char* value = at + codeLen + delimLen;
    for (size_t i = 0; i < len; ++i)
        value[i] = static_cast<char>(text[i]);
    memcpy(value + len, delim, delimLen);
    out.commit(total);
    return true;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The text of an escaped value line as the writer makes it; false for anything else (a zero unit
// included: no text holds one).
bool unescapeText(const char* line, size_t len, std::wstring& text)
{
    for (size_t i = 0; i < len;) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (plainUnit(c)) {
            text += static_cast<wchar_t>(c);
            ++i;
            continue;
        }
        if (c != '[' || len - i < 6 || line[i + 5] != ']')
            return false;
        unsigned unit = 0;
        for (size_t k = 1; k <= 4; ++k) {
            int d = hexValue(line[i + k]);
            if (d < 0)
                return false;
            unit = unit * 16 + static_cast<unsigned>(d);
        }
        if (!unit)
            return false;
        text += static_cast<wchar_t>(unit);
        i += 6;
    }
    return true;
}

// The code of an escaped code line ("~" and a decimal number; the line is lineLen bytes with its
// line end); false when the line is not one or the code is not of a text type.
bool escapedCode(const char* line, size_t lineLen, short* code)
{
    if (line[1] < '0' || line[1] > '9')
        return false; // no sign: no text code is negative
    char* end = nullptr;
    long value = strtol(line + 1, &end, 10);
    if (*end == '\r')
        ++end;
    if (static_cast<size_t>(end - line) != lineLen - 1 || value > 32767)
        return false;
    *code = static_cast<short>(value);
    return dxftypebasic(*code) == RTSTR;
}

// The element of an escaped value line (value, len bytes with its line end); null when malformed.
resbuf* readEscaped(const char* value, size_t len, short code)
{
    --len;
    if (len && value[len - 1] == '\r')
        --len;
    std::wstring text;
    if (!unescapeText(value, len, text))
        return nullptr;
    resbuf* rb = iads_newrb(code == 0 ? static_cast<short>(RTDXF0) : code); // as the unescaped form reads a group 0
    if (rb && !(rb->value.text = iads_strdup(text.c_str()))) {
        iads_relrb(rb);
        return nullptr;
    }
    return rb;
}

// The element of an unescaped code and value line, as the text form reads it. A 3-D point of two
// coordinates was written from a point without z (NaN): it loads so again, not with z 0.
resbuf* readPlain(char* buf, size_t used, short code)
{
    // "\r\n" line ends read as "\n".
    size_t n = 0;
    for (size_t i = 0; i < used; ++i)
        if (!(buf[i] == '\r' && i + 1 < used && buf[i + 1] == '\n'))
            buf[n++] = buf[i];
    buf[n] = 0;
    int read = 0;
    resbuf* rb = sscanrb1(buf, "\n", false, &read, false, dxftypebasic(code) == RT3DPOINT);
    if (rb && read == 0) {
        iads_relrb(rb);
        return nullptr;
    }
    return rb;
}

// How a run of a line's bytes ended.
enum class LineRun {
    more,  // at the end of the buffer: the line goes on in the next run
    ended, // with its line end, the run's last byte
    broken // before a NUL, or at the end of the data
};

// The bytes of the archive's buffer up to and with the next line end, read in place: *n bytes. A
// byte at a time through the archive was most of a load.
const char* nextLineRun(CArchive& ar, bool lineFeed, const char* delim, UINT* n, LineRun* run)
{
    const BYTE* at = nullptr;
    const UINT avail = ar.GetBuffered(&at);
    const char* p = reinterpret_cast<const char*>(at);
    UINT i = 0;
    if (lineFeed) {
        while (i < avail && p[i] != '\n' && p[i] != 0)
            ++i;
    } else {
        while (i < avail && p[i] != 0 && !strchr(delim, p[i]))
            ++i;
    }
    if (avail == 0 || (i < avail && p[i] == 0)) {
        *run = LineRun::broken;
        *n = i;
    } else {
        *run = i < avail ? LineRun::ended : LineRun::more;
        *n = i < avail ? i + 1 : i;
    }
    return p;
}

} // namespace

bool arprintrb(CArchive& ar, const resbuf* chain, int dims, int precision, const char* delim, bool compressVoids,
               long long* span)
{
    if (!delim)
        delim = "\n";
    const size_t delimLen = strlen(delim);
    ChainText out(ar);
    long long positions = 0;
    for (const resbuf* rb = chain; rb; rb = rb->next) {
        if (compressVoids && rb->type == RBVOID && rb->next && rb->next->type == RBVOID) {
            int n = 1;
            while (rb->next && rb->next->type == RBVOID) {
                rb = rb->next;
                ++n;
            }
            positions += n;
            char run[64];
            int len = kvrbnum::fmt(run, sizeof run, "%d%s%d%s", RBVOIDRUN, delim, n, delim);
            out.put(run, static_cast<size_t>(len));
            continue;
        }
        positions += rbspan(rb, true);
        if (writePlainText(out, rb, delim, delimLen)) {
            continue;
        } else if (needsEscape(rb)) {
            writeEscaped(out, rb, delim);
        } else {
            writeElement(out, rb, dims, precision, delim, delimLen);
        }
    }
    out.put("5000", 4);
    out.put(delim, delimLen);
    out.flush();
    if (span)
        *span = positions;
    return true;
}

resbuf* arscanrb(CArchive& ar, const char* delim, unsigned maximum, bool, std::vector<char>* lineBuffer,
                 long long* spanOut)
{
    if (!delim)
        delim = "\n";
    const bool lineFeed = strcmp(delim, "\n") == 0;
    resbuf* head = nullptr;
    resbuf** tail = &head;
    long long span = 0; // positions of the chain so far, void runs by their length
    // The caller's line buffer outlives the chain: one made and cleared for every row was a fair share
    // of a load (and a thread-local one cost a lock per chain). Its size as a chain sees it starts at
    // 1,024 bytes for each chain all the same, so that the limit on an element's length holds as before.
    std::vector<char> own;
    std::vector<char>& buf = lineBuffer ? *lineBuffer : own;
    struct Trim { // a buffer that grew for a long value is not kept
        std::vector<char>& b;
        ~Trim()
        {
            if (b.size() > kKeptLineBuffer)
                std::vector<char>().swap(b);
        }
    } trim{buf};
    size_t size = 1024;
    if (buf.size() < size)
        buf.resize(size);
    // Any failure drops what was read of this chain.
    auto fail = [&](int cause) {
        iads_relrb(head);
        AfxThrowArchiveException(cause);
    };
    for (;;) {
        size_t used = 0;
        int lines = 0;
        int expected = 2;
        size_t firstEnd = 0; // where the value line starts
        bool escaped = false;
        short code = 0;
        for (;;) {
            UINT n = 0;
            LineRun run = LineRun::more;
            const char* bytes = nextLineRun(ar, lineFeed, delim, &n, &run);
            // Room for the bytes and a NUL after them; the buffer grows in the same steps as it did
            // a byte at a time, so an element fails at the same length.
            while (used + n >= size) {
                if (size > maximum)
                    fail(CArchiveException::genericException); // an element beyond any real value
                size += 102400;
                if (buf.size() < size)
                    buf.resize(size);
            }
            copytext(buf.data() + used, bytes, n);
            used += n;
            ar.SkipBuffered(n);
            if (run == LineRun::broken)
                fail(CArchiveException::endOfFile); // the data ended before the chain's closing line
            if (run == LineRun::more)
                continue;
            ++lines;
            if (lines == 1) {
                buf[used] = 0;
                firstEnd = used;
                escaped = buf[0] == kEscapedMark;
                if (escaped) {
                    if (!escapedCode(buf.data(), used, &code))
                        fail(CArchiveException::genericException);
                    continue;
                }
                // The whole line, in the 16-bit range: a code that does not fit would wrap onto
                // another one.
                size_t codeLen = used - 1;
                if (codeLen && buf[codeLen - 1] == '\r')
                    --codeLen;
                if (!dxfparsegc(buf.data(), &code, codeLen))
                    fail(CArchiveException::genericException);
                if (code == RTNONE) {
                    if (spanOut)
                        *spanOut = span;
                    return head;
                }
                short basic = dxftypebasic(code);
                if (basic == RBCHAIN || basic == RBRING)
                    fail(CArchiveException::genericException); // nested values are written, never read
                // As many lines as the writer gives: none after the code line for types without a
                // value (a DXF code of no value class does not end the chain).
                expected = basic == RTNONE ? 1 : 2;
            }
            if (lines >= expected)
                break;
        }
        resbuf* rb = escaped ? readEscaped(buf.data() + firstEnd, used - firstEnd, code) : readPlain(buf.data(), used, code);
        if (!rb)
            fail(CArchiveException::genericException);
        span += rb->type == RBVOIDRUN ? rb->value.i32 : 1;
        if ((rb->type == RBVOIDRUN && rb->value.i32 < 2) || span > kMaxRowSpan) {
            iads_relrb(rb);
            fail(CArchiveException::genericException);
        }
        *tail = rb;
        tail = &rb->next;
    }
}
