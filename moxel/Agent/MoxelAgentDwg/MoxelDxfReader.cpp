// The DXF reader: scan, column pass, row pass and the fallback form.
#include "MoxelDxfReader.h"
#include "ExportGuard.h"
#include "CiDxRepo.h"
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgDxfText.h"
#include "MoxelDwgRowForm.h"
#include "CiMoxelEngine.h"
#include "CiMoxelState.h"
#include "PrintMessage.h"
#include "imath.h"
#include "rbutil.h"
#include "strmfc.h"
#include "uni.h"
#include <io.h>
#include <share.h>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// ---- Module state ----------------------------------------------------------------------------

CString CiMoxelDxfReader::m_sDxfSections;
unsigned __int64 CiMoxelDxfReader::m_iPatchFlag = 0;
unsigned __int64 CiMoxelDxfReader::m_iCleanupFlag = 0;
bool CiMoxelDxfReader::m_bDxfOrdinals = true;
bool CiMoxelDxfReader::m_bProxyGraphics = true;
bool CiMoxelDxfReader::m_bCombine310 = true;
bool CiMoxelDxfReader::m_bCombine320 = true;
bool CiMoxelDxfReader::m_bCombineAll = true;
bool CiMoxelDxfReader::m_bCombineR12 = false;
bool CiMoxelDxfReader::m_bCombinePoints = true;
bool CiMoxelDxfReader::m_bVerbatim = false;

CString CiMoxelDxfReader::m_sHandseed;
int CiMoxelDxfReader::m_iLUnits = 0;
int CiMoxelDxfReader::m_iInsUnits = 0;
CString CiMoxelDxfReader::m_sClasses;
bool CiMoxelDxfReader::m_bComplete = false;
CString CiMoxelDxfReader::m_sAcadVer;
UINT CiMoxelDxfReader::m_nCodePage = 1252;
CString CiMoxelDxfReader::m_sCurrentFile;

namespace {

const int kLineBuffer = 2050;       // lines up to 2,049 bytes need no allocation
const short kMaxGroupCode = 1071;   // the highest DXF group code

// Byte reader over the file object: a block buffer so that every byte does not cost a call.
struct LineReader {
    CStdioFile* file = nullptr;
    std::vector<char> block = std::vector<char>(1 << 16);
    size_t pos = 0;
    size_t len = 0;
    bool zero = false;      // reading stopped at a zero byte
    bool first = true;      // the next line is the file's first (a UTF-8 mark is dropped)

    void attach(CStdioFile* f)
    {
        if (file == f)
            return;
        file = f;
        pos = len = 0;
        zero = false;
        first = true;
    }
    // Fills line with the next line's bytes (line feed and carriage returns dropped). 1: a line,
    // 0: end of file, -1: a zero byte.
    int read(std::string& line)
    {
        line.clear();
        bool any = false;
        for (;;) {
            if (pos == len) {
                len = file->Read(block.data(), static_cast<UINT>(block.size()));
                pos = 0;
                if (len == 0)
                    break;
            }
            char* start = block.data() + pos;
            char* end = block.data() + len;
            char* p = start;
            while (p < end && *p != '\n' && *p != '\r' && *p != 0)
                ++p;
            if (p > start) {
                line.append(start, p);
                any = true;
            }
            pos = static_cast<size_t>(p - block.data());
            if (p == end)
                continue;
            char c = *p;
            ++pos;
            any = true;
            if (c == '\r')
                continue;
            if (c == 0) {
                zero = true;
                return -1;
            }
            break; // line feed
        }
        if (first && line.size() >= 3 && static_cast<unsigned char>(line[0]) == 0xEF &&
            static_cast<unsigned char>(line[1]) == 0xBB && static_cast<unsigned char>(line[2]) == 0xBF)
            line.erase(0, 3);
        if (any)
            first = false;
        return any ? 1 : 0;
    }
    // The next line as read() gives it, but as a view: of the block itself, ended by a zero written
    // over its line end, when the line lies whole in the block and ends by LF or CR LF (nearly every
    // line), else of spill filled by read(). Valid until the next read: no copy of the line is made.
    int readView(std::string_view* line, std::string& spill)
    {
        if (!first && pos < len) {
            char* start = block.data() + pos;
            char* end = block.data() + len;
            char* p = start;
            while (p < end && *p != '\n' && *p != '\r' && *p != 0)
                ++p;
            char* lf = p < end && *p == '\r' ? p + 1 : p;
            if (lf < end && *lf == '\n') {
                *p = 0;
                pos = static_cast<size_t>(lf + 1 - block.data());
                *line = std::string_view(start, static_cast<size_t>(p - start));
                return 1;
            }
        }
        const int r = read(spill);
        *line = spill;
        return r;
    }
};


// One entry of the section selector: a section name, with or without a parenthesised list of names.
struct SelectorEntry {
    CString section;
    bool hasList = false;
    std::vector<CString> names;
};

// The options and facts of a read made by DataLoadDxfFile (the defaults are resetSettings's).
struct ReadValues {
    CString sections;
    unsigned __int64 patchFlag = 0, cleanupFlag = 0;
    bool ordinals = true, proxyGraphics = true, combine310 = true, combine320 = true, combineAll = true;
    bool combineR12 = false, combinePoints = true, verbatim = false;
    CString handseed;
    int lUnits = 0, insUnits = 0;
    CString classes;
    bool complete = false;
    CString acadVer;
    UINT codePage = 1252;
    CString currentFile;
};

// What one read works with: its options and facts under the module's names (the module's statics
// for the single-threaded interface, a ReadValues of its own for DataLoadDxfFile) and its scanning
// state. Each thread reads through its own (see rs()).
struct ReadState {
    explicit ReadState(ReadValues& v)
        : m_sDxfSections(v.sections), m_iPatchFlag(v.patchFlag), m_iCleanupFlag(v.cleanupFlag),
          m_bDxfOrdinals(v.ordinals), m_bProxyGraphics(v.proxyGraphics), m_bCombine310(v.combine310),
          m_bCombine320(v.combine320), m_bCombineAll(v.combineAll), m_bCombineR12(v.combineR12),
          m_bCombinePoints(v.combinePoints), m_bVerbatim(v.verbatim), m_sHandseed(v.handseed), m_iLUnits(v.lUnits),
          m_iInsUnits(v.insUnits), m_sClasses(v.classes), m_bComplete(v.complete), m_sAcadVer(v.acadVer),
          m_nCodePage(v.codePage), m_sCurrentFile(v.currentFile)
    {
    }
    ReadState()
        : m_sDxfSections(CiMoxelDxfReader::m_sDxfSections), m_iPatchFlag(CiMoxelDxfReader::m_iPatchFlag),
          m_iCleanupFlag(CiMoxelDxfReader::m_iCleanupFlag), m_bDxfOrdinals(CiMoxelDxfReader::m_bDxfOrdinals),
          m_bProxyGraphics(CiMoxelDxfReader::m_bProxyGraphics), m_bCombine310(CiMoxelDxfReader::m_bCombine310),
          m_bCombine320(CiMoxelDxfReader::m_bCombine320), m_bCombineAll(CiMoxelDxfReader::m_bCombineAll),
          m_bCombineR12(CiMoxelDxfReader::m_bCombineR12), m_bCombinePoints(CiMoxelDxfReader::m_bCombinePoints),
          m_bVerbatim(CiMoxelDxfReader::m_bVerbatim), m_sHandseed(CiMoxelDxfReader::m_sHandseed),
          m_iLUnits(CiMoxelDxfReader::m_iLUnits), m_iInsUnits(CiMoxelDxfReader::m_iInsUnits),
          m_sClasses(CiMoxelDxfReader::m_sClasses), m_bComplete(CiMoxelDxfReader::m_bComplete),
          m_sAcadVer(CiMoxelDxfReader::m_sAcadVer), m_nCodePage(CiMoxelDxfReader::m_nCodePage),
          m_sCurrentFile(CiMoxelDxfReader::m_sCurrentFile)
    {
    }
    ReadState(const ReadState&) = delete;
    ReadState& operator=(const ReadState&) = delete;

    CString& m_sDxfSections;
    unsigned __int64& m_iPatchFlag;
    unsigned __int64& m_iCleanupFlag;
    bool& m_bDxfOrdinals;
    bool& m_bProxyGraphics;
    bool& m_bCombine310;
    bool& m_bCombine320;
    bool& m_bCombineAll;
    bool& m_bCombineR12;
    bool& m_bCombinePoints;
    bool& m_bVerbatim;
    CString& m_sHandseed;
    int& m_iLUnits;
    int& m_iInsUnits;
    CString& m_sClasses;
    bool& m_bComplete;
    CString& m_sAcadVer;
    UINT& m_nCodePage;
    CString& m_sCurrentFile;

    LineReader reader;
    std::string line; // dxfReadLine's bytes
    // Value texts that differ from their printed form, keyed by the item that holds the value.
    std::unordered_map<const resbuf*, CString> verbatim;
    // Coordinates read as values of their own while points are combined (see the scan).
    std::unordered_set<const resbuf*> loneCoords;
    // Set while a scan runs only to give the fallback form its items again: no progress polls.
    bool quietScan = false;
    ULONGLONG lastPoll = 0; // GetTickCount64 of the last poll that reached the user (readerPoll)
    // The selector as last parsed, and its entries.
    CString selectorText;
    std::vector<SelectorEntry> selector;
    bool selectorReady = false;
};

thread_local ReadState* t_read = nullptr; // the read of DataLoadDxfFile running on this thread

// The module's statics as a read state.
ReadState& moduleState()
{
    static ReadState module;
    return module;
}

// The state of the read in progress on this thread: its own, or the module's.
ReadState& rs()
{
    return t_read ? *t_read : moduleState();
}

// Reads on other threads share the engine's message output, its delayed error and its column
// lookup (which the proxy clean-up borrows): one at a time.
std::mutex g_messages;
std::recursive_mutex g_engineColumns;
const ReadState* g_columnsOwner = nullptr; // whose columns the engine's lookup holds (g_engineColumns)
// The module's options and facts, taken and published by DataLoadDxfFile.
std::mutex g_settings;

void readerMessage(const wchar_t* text, bool status, bool box, bool pane)
{
    std::lock_guard<std::mutex> hold(g_messages);
    ::PrintMessage(text, status, box, pane);
}

// Progress and the user's cancel, at most every kPollSpacing ms of a read (and always at its total):
// a poll asks the window system for a key, which costs as much as thousands of items.
const ULONGLONG kPollSpacing = 50;

bool readerPoll(int index, int every, const wchar_t* format, int total, bool percent)
{
    ReadState& r = rs();
    const ULONGLONG now = GetTickCount64();
    if (index != total && now - r.lastPoll < kPollSpacing)
        return false;
    r.lastPoll = now;
    std::lock_guard<std::mutex> hold(g_messages);
    return ::Userbrk(index, every, format, total, percent);
}

void delayedError(const CString& text)
{
    std::lock_guard<std::mutex> hold(g_messages);
    CiMoxelEngine::m_sDelayedErrorMessage = text;
}

bool isAscii(std::string_view s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

// Files up to release 2004 (AC1018) store text in the drawing's code page; later ones in UTF-8.
bool legacyEncoding()
{
    return kvdwg::dxfLegacyRelease(rs().m_sAcadVer);
}

// Turns a line that holds non-ASCII bytes into UTF-8: by the code page for a legacy file or for
// bytes that are not UTF-8.
void toUtf8(std::string& line)
{
    if (isAscii(line))
        return;
    int n = legacyEncoding()
                ? 0
                : MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, line.data(), static_cast<int>(line.size()), nullptr, 0);
    if (n > 0)
        return;
    UINT cp = rs().m_nCodePage;
    n = MultiByteToWideChar(cp, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
    if (n <= 0)
        return;
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(cp, 0, line.data(), static_cast<int>(line.size()), wide.data(), n);
    int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
    std::string utf8(m, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, utf8.data(), m, nullptr, nullptr);
    line.swap(utf8);
}

// The value of a plain decimal number ([blanks][sign]digits[.digits][e[sign]digits][blanks]) when it
// can be had exactly rounded without the run-time's parser: at most 19 significant digits, an integer
// mantissa up to 2^53 and a power of ten up to 22 (each step then rounds once). False otherwise.
bool plainDecimal(const char* s, double* out)
{
    static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    while (*s == ' ' || *s == '\t')
        ++s;
    bool negative = *s == '-';
    if (*s == '-' || *s == '+')
        ++s;
    unsigned long long m = 0;
    int digits = 0, scale = 0;
    bool any = false;
    auto digit = [&](char c) {
        any = true;
        if (m || c != '0') {
            if (++digits > 19)
                return false;
            m = m * 10 + static_cast<unsigned>(c - '0');
        }
        return true;
    };
    for (; *s >= '0' && *s <= '9'; ++s)
        if (!digit(*s))
            return false;
    if (*s == '.')
        for (++s; *s >= '0' && *s <= '9'; ++s, --scale)
            if (!digit(*s))
                return false;
    if (!any)
        return false;
    if (*s == 'e' || *s == 'E') {
        ++s;
        bool down = *s == '-';
        if (*s == '-' || *s == '+')
            ++s;
        if (*s < '0' || *s > '9')
            return false;
        int e = 0;
        for (; *s >= '0' && *s <= '9'; ++s)
            if (e < 10000)
                e = e * 10 + (*s - '0');
        scale += down ? -e : e;
    }
    while (*s == ' ' || *s == '\t')
        ++s;
    if (*s || m > (1ULL << 53))
        return false;
    double v = static_cast<double>(m);
    if (m && scale < 0) {
        if (scale < -22)
            return false;
        v /= kPow10[-scale];
    } else if (m && scale > 0) {
        if (scale > 22)
            return false;
        v *= kPow10[scale];
    }
    *out = negative ? -v : v;
    return true;
}

// atoi of the common form (blanks, a sign, one to nine digits, anything after them ignored); false
// for any other text, which then takes atoi itself.
bool smallInt(const char* s, int* out)
{
    while (*s == ' ' || *s == '\t')
        ++s;
    bool negative = *s == '-';
    if (*s == '-' || *s == '+')
        ++s;
    int v = 0, n = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        if (++n > 9)
            return false;
        v = v * 10 + (*s - '0');
    }
    if (!n)
        return false;
    *out = negative ? -v : v;
    return true;
}

// strtoull(s, 16) of the common form (blanks, one to sixteen hexadecimal digits, no sign or "0x",
// anything after the digits ignored); false for any other text, which then takes strtoull itself.
bool plainHex(const char* s, unsigned long long* out)
{
    while (*s == ' ' || *s == '\t')
        ++s;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        return false;
    unsigned long long v = 0;
    int n = 0;
    for (;; ++s, ++n) {
        char c = *s;
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0)
            break;
        if (n == 16)
            return false;
        v = v * 16 + static_cast<unsigned>(d);
    }
    if (!n)
        return false;
    *out = v;
    return true;
}

// An item of a text, integer, real or handle group made straight from its value line, as the text-form
// reader would make it; null for the other types (they take the text-form reader) and, with *noMemory
// set, when memory runs out.
resbuf* directItem(short code, short basic, std::string_view value, bool* noMemory)
{
    if (basic != RTSTR && value.size() >= 127)
        return nullptr; // the text-form reader's field limit decides
    switch (basic) {
    case RTSTR: case RTSHORT: case RTLONG: case RTINT64: case RTREAL: case RTENAME:
        break;
    default:
        return nullptr;
    }
    resbuf* rb = iads_newrb(basic == RTSTR && code == 0 ? static_cast<short>(RTDXF0) : code);
    if (!rb) {
        *noMemory = true;
        return nullptr;
    }
    const char* v = value.data(); // the line reader ends each line with a zero
    switch (basic) {
    case RTSTR: {
        size_t n = value.size();
        if (isAscii(value)) {
            wchar_t* w = static_cast<wchar_t*>(iads_malloc((n + 1) * sizeof(wchar_t)));
            if (w) {
                for (size_t i = 0; i < n; ++i)
                    w[i] = static_cast<unsigned char>(v[i]);
                w[n] = 0;
            }
            rb->value.text = w;
        } else {
            int wn = MultiByteToWideChar(CP_UTF8, 0, v, static_cast<int>(n), nullptr, 0);
            wchar_t* w = static_cast<wchar_t*>(iads_malloc((wn + 1) * sizeof(wchar_t)));
            if (w) {
                MultiByteToWideChar(CP_UTF8, 0, v, static_cast<int>(n), w, wn);
                w[wn] = 0;
            }
            rb->value.text = w;
        }
        if (!rb->value.text) {
            iads_relrb(rb);
            *noMemory = true;
            return nullptr;
        }
        break;
    }
    case RTSHORT: case RTLONG: {
        int n = 0;
        if (!smallInt(v, &n))
            n = atoi(v);
        if (basic == RTSHORT)
            rb->value.i16 = static_cast<short>(n);
        else
            rb->value.i32 = n;
        break;
    }
    case RTINT64: rb->value.i64 = _atoi64(v); break;
    case RTENAME: {
        unsigned long long h = 0;
        if (!plainHex(v, &h))
            h = strtoull(v, nullptr, 16);
        rb->value.i64 = static_cast<__int64>(h);
        break;
    }
    default:
        if (!plainDecimal(v, &rb->value.real))
            rb->value.real = atofinf(v);
        break;
    }
    return rb;
}

CString textOf(const resbuf* rb)
{
    return rb && dxftypebasic(rb->type) == RTSTR && rb->value.text ? CString(rb->value.text) : CString();
}

// Comparisons ignoring the case of ASCII letters, as the run-time's comparison has it in the C locale:
// the names compared here are ASCII, and the run-time's call costs more than an object's bookkeeping.
inline wchar_t foldAscii(wchar_t c)
{
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c;
}

bool eqNoCase(const wchar_t* a, const wchar_t* b)
{
    if (!a || !b)
        return false;
    for (; foldAscii(*a) == foldAscii(*b); ++a, ++b)
        if (!*a)
            return true;
    return false;
}

bool prefixNoCase(const wchar_t* a, const wchar_t* prefix)
{
    if (!a)
        return false;
    for (; *prefix; ++a, ++prefix)
        if (foldAscii(*a) != foldAscii(*prefix))
            return false; // also at the end of a
    return true;
}

bool isType(const resbuf* rb, const wchar_t* name)
{
    return rb && rb->type == RTDXF0 && eqNoCase(rb->value.text, name);
}

CString trimmed(std::string_view s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t'))
        --b;
    return Utf8ToUni(std::string(s.substr(a, b - a)).c_str());
}

// The items of a list by index.
std::vector<resbuf*> itemVector(const IRbl& items)
{
    std::vector<resbuf*> v;
    v.reserve(static_cast<size_t>(items.count()));
    const rblist* head = items.getrbl();
    if (!head)
        return v;
    const rblist* n = head;
    do {
        v.push_back(n->rb);
        n = n->next;
    } while (n && n != head);
    return v;
}

// The number of items: the line numbers run parallel to them, so their count saves a walk of the ring.
size_t itemCount(const IRbl& items, const CUIntArray& lines)
{
    return lines.GetSize() > 0 ? static_cast<size_t>(lines.GetSize()) : static_cast<size_t>(items.count());
}

// Group 2 of the object that begins at index i of the items (empty when it has none).
CString group2(const rblist* node, size_t i, size_t total)
{
    for (size_t k = i + 1; k < total && (node = node->next)->rb->type != RTDXF0; ++k)
        if (node->rb->type == 2)
            return textOf(node->rb);
    return CString();
}

// ---- Section selector --------------------------------------------------------------------------

// True when the single quote at i closes a name: blanks, then ',' or ')' or the end follow it.
bool closesSingleQuoted(const CString& s, int i)
{
    int n = s.GetLength();
    for (++i; i < n && (s[i] == L' ' || s[i] == L'\t'); ++i) {
    }
    return i >= n || s[i] == L',' || s[i] == L')';
}

// Parses S into entries: SECTION or SECTION(name, "quoted name", 'quoted name', ...), separated by
// commas. Every entry counts, so TABLES(LAYER),BLOCKS,TABLES(LTYPE) selects both tables; quoted
// names may hold commas and parentheses. Single quotes are read because a command line cannot carry
// double quotes inside a quoted switch (the plug-in turns them into single ones); a single quote
// opens a name only at its start and closes it only before ',' or ')', so O'Brien stays one name.
std::vector<SelectorEntry> parseSelector(const CString& s)
{
    std::vector<SelectorEntry> entries;
    int i = 0, n = s.GetLength();
    auto skipBlanks = [&]() { while (i < n && (s[i] == L' ' || s[i] == L'\t')) ++i; };
    while (i < n) {
        skipBlanks();
        SelectorEntry e;
        int start = i;
        while (i < n && s[i] != L',' && s[i] != L'(')
            ++i;
        e.section = s.Mid(start, i - start).Trim();
        if (i < n && s[i] == L'(') {
            e.hasList = true;
            ++i;
            CString name;
            bool quoted = false, singleQuoted = false, any = false;
            for (; i < n; ++i) {
                wchar_t c = s[i];
                if (c == L'"' && !singleQuoted) {
                    quoted = !quoted;
                    any = true;
                    continue;
                }
                if (c == L'\'' && !quoted) {
                    if (!singleQuoted && CString(name).Trim().IsEmpty() && !any) {
                        singleQuoted = any = true;
                        name.Empty();
                        continue;
                    }
                    if (singleQuoted && closesSingleQuoted(s, i)) {
                        singleQuoted = false;
                        continue;
                    }
                }
                if (singleQuoted) {
                    name += c;
                    continue;
                }
                if (!quoted && (c == L',' || c == L')')) {
                    name.Trim();
                    if (!name.IsEmpty() || any)
                        e.names.push_back(name);
                    name.Empty();
                    any = false;
                    if (c == L')') {
                        ++i;
                        break;
                    }
                    continue;
                }
                name += c;
            }
            if (!name.Trim().IsEmpty())
                e.names.push_back(name); // an unclosed list ends with the text
            while (i < n && s[i] != L',')
                ++i;
        }
        if (i < n && s[i] == L',')
            ++i;
        if (!e.section.IsEmpty())
            entries.push_back(e);
    }
    return entries;
}

const std::vector<SelectorEntry>& selectorEntries()
{
    ReadState& r = rs();
    if (!r.selectorReady || r.selectorText != r.m_sDxfSections) {
        r.selectorText = r.m_sDxfSections;
        r.selector = parseSelector(r.selectorText);
        r.selectorReady = true;
    }
    return r.selector;
}

// ---- Messages ----------------------------------------------------------------------------------

// A failure of the column pass: the delayed error, shown at once while the program starts.
bool columnFailure(const CString& text)
{
    delayedError(text);
    if (CiMoxelState::m_fState & CiMoxelState::eStateStartup)
        readerMessage(text, false, true, true);
    return false;
}

} // namespace

// ---- The engine's row form ---------------------------------------------------------------------
namespace eng {
inline bool column(IRb* d, short c, unsigned n, int ord, bool pts) { return CiMoxelDwgEngine::dxfColumn(d, c, n, ord, pts); }
inline CString key(const CString& h, const CString& v9, const CString& v2, const CString& v1, const CString& v105,
                   const CString& type, const CString& ctx, const CString& v320)
{
    return CiMoxelDwgEngine::dxfpkval(h, v9, v2, v1, v105, type, ctx, v320);
}
inline bool cols(const IRbl* columns) { return CiMoxelDwgEngine::dxg_cols(columns); }
inline bool colsEmpty() { return CiMoxelDwgEngine::asCOLUMNS.IsEmpty(); }
inline dxg_resbufs* entget(const resbuf* row) { return CiMoxelDwgEngine::dxg_entget(row, nullptr); }
inline resbuf* dxnget(const dxg_resbufs* list, int n) { return CiMoxelDwgEngine::dxg_dxnget(list, n); }
inline bool rbsetval(dxg_resbufs* list, int n, const resbuf* value) { return CiMoxelDwgEngine::dxg_rbsetval(list, n, value); }
inline void entfree(dxg_resbufs* list) { CiMoxelDwgEngine::dxg_entfree(list); }
} // namespace eng

namespace {

// Empties the engine's column lookup at the end of a read.
void releaseColumns()
{
    std::lock_guard<std::recursive_mutex> hold(g_engineColumns);
    eng::cols(nullptr);
    g_columnsOwner = nullptr;
}

// The same when the read's proxy clean-up left its columns there (a read ended by an exception).
void releaseColumnsOf(const ReadState& read)
{
    std::lock_guard<std::recursive_mutex> hold(g_engineColumns);
    if (g_columnsOwner == &read)
        releaseColumns();
}

} // namespace

// ---- Settings ----------------------------------------------------------------------------------

namespace {

// linkGetSettings into a read state: the command line's selector, cleanup flags and handle seeds go
// into the link record first (the engine's, so the caller holds g_settings while a read may run).
void takeSettings(IRb* link, ReadState& r)
{
    IRb empty;
    IRb& rec = link ? *link : empty;
    if (!CiMoxelEngine::m_sCommandSections.IsEmpty()) {
        CString s = CiMoxelEngine::m_sCommandSections;
        if (s == L"R12") {
            rec.set(IRb(short(1)), 296);
            s.Empty();
        } else if (s.Left(4) == L"R12,") {
            s = s.Mid(4);
            rec.set(IRb(short(1)), 296);
        }
        rec.set(IRb(s), 300);
    }
    if (CiMoxelEngine::m_iCleanupFlag)
        rec.set(IRb(static_cast<long>(CiMoxelEngine::m_iCleanupFlag)), 161);
    if (CiMoxelEngine::m_idPHD) {
        rec.set(IRb(strformat(L"%I64X", CiMoxelEngine::m_idPHD)), 6);
        CiMoxelEngine::m_idPHD = 0;
    } else if (CiMoxelEngine::m_idHD) {
        rec.set(IRb(strformat(L"%I64X", CiMoxelEngine::m_idHD)), 6);
    }
    auto flag = [&](int code, bool absent) { return rec.bfind(code) ? static_cast<int>(rec.find(code)) != 0 : absent; };
    auto number = [&](int code) { return rec.bfind(code) ? static_cast<unsigned __int64>(static_cast<__int64>(rec.find(code))) : 0ULL; };
    r.m_sDxfSections = rec.bfind(300) ? static_cast<CString>(rec.find(300)) : CString();
    r.m_iPatchFlag = number(160);
    r.m_iCleanupFlag = number(161);
    r.m_bDxfOrdinals = flag(292, true);
    r.m_bProxyGraphics = flag(299, true);
    r.m_bCombine310 = flag(293, true);
    r.m_bCombine320 = flag(294, true);
    r.m_bCombineAll = flag(295, true);
    r.m_bCombineR12 = flag(296, false);
    r.m_bCombinePoints = flag(297, true);
    r.m_bVerbatim = flag(298, false);
    if (r.m_bCombineAll)
        r.m_bCombine310 = r.m_bCombine320 = true;
}

} // namespace

void CiMoxelDxfReader::resetSettings()
{
    m_sDxfSections.Empty();
    m_iPatchFlag = m_iCleanupFlag = 0;
    m_bDxfOrdinals = m_bProxyGraphics = m_bCombine310 = m_bCombine320 = m_bCombineAll = true;
    m_bCombineR12 = false;
    m_bCombinePoints = true;
    m_bVerbatim = false;
    m_sHandseed.Empty();
    m_sClasses.Empty();
    m_iLUnits = m_iInsUnits = 0;
    m_bComplete = false;
    m_sAcadVer.Empty();
    m_nCodePage = 1252;
    moduleState().verbatim.clear();
}

bool CiMoxelDxfReader::linkGetSettings(IRb* link)
{
    takeSettings(link, moduleState());
    return true;
}

// ---- Opening and lines -------------------------------------------------------------------------

bool CiMoxelDxfReader::openDxf(CStdioFile* file, const wchar_t* path)
{
    if (!file || !path)
        return false;
    CString message;
    for (;;) {
        // Raw bytes: each line is decoded by itself (UTF-8 or the drawing's code page).
        CFileException failure;
        if (file->Open(path, CFile::modeRead | CFile::typeBinary | CFile::shareDenyNone, &failure)) {
            rs().reader.file = nullptr;
            rs().reader.attach(file);
            return true;
        }
        int err = static_cast<int>(failure.m_lOsError);
        message = err == ENOENT ? strformat(L"Cannot open %s.", path) : strformat(L"Cannot open %s (errno=%d).", path, err);
        readerMessage(message, true, false, true);
        if (err != EACCES)
            break;
        CString ask = strformat(L"Access denied opening: \"%s\" with read-only permission. \n\nDo you want to try again? "
                          L"\n\nClick Yes after closing the file in AutoCAD.",
                          path);
        if (AfxMessageBox(ask, MB_YESNO | MB_ICONQUESTION) != IDYES)
            break;
    }
    delayedError(message);
    return false;
}

bool CiMoxelDxfReader::dxfReadLine(CStdioFile* file, CString* line)
{
    if (!file || !line)
        return false;
    rs().reader.attach(file);
    std::string& raw = rs().line;
    raw.reserve(kLineBuffer);
    int r = rs().reader.read(raw);
    if (r <= 0) {
        line->Empty();
        return false;
    }
    if (isAscii(raw)) {
        line->Empty();
        line->Preallocate(static_cast<int>(raw.size()));
        for (char c : raw)
            line->AppendChar(static_cast<wchar_t>(static_cast<unsigned char>(c)));
        return true;
    }
    toUtf8(raw);
    *line = Utf8ToUni(raw.c_str());
    return true;
}

bool CiMoxelDxfReader::dxfZeroByte()
{
    return rs().reader.zero;
}

// ---- Rounding and the verbatim store -----------------------------------------------------------

bool CiMoxelDxfReader::dxRound(resbuf* value, const CString& text, int flags)
{
    if (!value || value->type != RTREAL)
        return false;
    int p = ((flags >> 8) & 0xF) - 1;
    if (flags & 0x1000) {
        double scale = std::ldexp(1.0, p);
        double r = std::round(value->value.real * scale) / scale;
        bool changed = r != value->value.real;
        value->value.real = r;
        return changed;
    }
    if (p < 0)
        return false;
    char buffer[128];
    sprintreal(buffer, value->value.real, p, nullptr);
    if (CString(buffer) != text)
        value->value.real = atof(buffer);
    return false;
}

bool CiMoxelDxfReader::dxVerbatimStash(const resbuf* value, const CString& text)
{
    if (!value) {
        if (!rs().verbatim.empty()) {
            readerMessage(strformat(L"Floating-point format retained for %d values.", static_cast<int>(rs().verbatim.size())),
                         true, false, true);
            rs().verbatim.clear();
        }
        return true;
    }
    if (rbstring(value) == text)
        return false;
    rs().verbatim[value] = text;
    return true;
}

int CiMoxelDxfReader::dxVerbatimCount()
{
    return static_cast<int>(rs().verbatim.size());
}

// ---- Scan --------------------------------------------------------------------------------------
//
// The scan reads the file pair by pair: the line reader gives the code line and the value line, the
// code parser turns the first into a group code, the value reader the second into an item. Items go
// to a ring that joins the list when the scan ends; coordinates go through the point combiner and
// binary chunks through the binary joiner first, which hand on whole items.

namespace {

// What the scan asks of a group code, looked up once per code rather than once per item.
struct CodeInfo {
    short type;     // basic value type
    bool noValue;   // no value field
    bool coord;     // a coordinate of a point group
    bool isX;       // its X
};

const CodeInfo& codeInfo(short code)
{
    static const std::vector<CodeInfo> table = [] {
        std::vector<CodeInfo> t(kMaxGroupCode + 1);
        for (short c = 0; c <= kMaxGroupCode; ++c) {
            CodeInfo& i = t[static_cast<size_t>(c)];
            i.type = dxftypebasic(c);
            i.noValue = dxfnumvalfields(c) == 0;
            i.coord = dxfispoint(c) && i.type == RT3DPOINT;
            i.isX = i.coord && dxfispoint(c, true);
        }
        return t;
    }();
    return table[static_cast<size_t>(code)];
}

const wchar_t kZeroByte[] = L"Unexpected zero byte: the file is binary or damaged.";

// The failure that ends a scan: the line it names and its message (empty while the scan goes on).
struct ScanFailure {
    unsigned line = 0;
    CString message;

    bool set(unsigned at, const CString& text)
    {
        line = at;
        message = text;
        return false;
    }
    bool noMemory(unsigned at, short code)
    {
        return set(at, strformat(L"Not enough memory for a value of group %d.", static_cast<int>(code)));
    }
};

// The items' ring. It is built here and joined to the list when the scan ends, whatever its result.
class ItemRing {
public:
    ItemRing(IRbl* items, CUIntArray* lines) : m_items(items), m_lines(lines) {}
    ItemRing(const ItemRing&) = delete;
    ItemRing& operator=(const ItemRing&) = delete;
    ~ItemRing()
    {
        iads_arenaend(&m_nodes);
        if (!m_head)
            return;
        IRbl made;
        made.attach(&m_head);
        m_items->append(&made);
    }

    void append(resbuf* rb, unsigned line)
    {
        rblist* node = static_cast<rblist*>(iads_arenacalloc(&m_nodes, sizeof(rblist)));
        if (!node) {
            m_items->append(&rb); // the list's own way, which reports nothing either
        } else {
            node->rb = rb;
            if (!m_head) {
                node->next = node->prev = node;
                m_head = node;
            } else {
                node->prev = m_head->prev;
                node->next = m_head;
                m_head->prev->next = node;
                m_head->prev = node;
            }
        }
        m_lines->Add(line);
        ++m_count;
    }
    int count() const { return m_count; }
    // The last item so far, in the ring or, while it is empty, in the list.
    const resbuf* last() const
    {
        const rblist* head = m_head ? m_head : m_items->getrbl();
        return head ? head->prev->rb : nullptr;
    }

private:
    IRbl* m_items;
    CUIntArray* m_lines;
    rblist* m_head = nullptr;
    int m_count = 0;
    // The nodes live only until the row pass, which frees them in order: laid out as a run, their
    // memory goes back to the pool slab by slab instead of waiting in a free list.
    kvarena m_nodes;
};

// Binary joiner: a run of chunks of one binary code (310 ...) becomes one item when the run ends.
class BinaryJoiner {
public:
    BinaryJoiner() = default;
    BinaryJoiner(const BinaryJoiner&) = delete;
    BinaryJoiner& operator=(const BinaryJoiner&) = delete;
    ~BinaryJoiner() { iads_relrb(m_first); } // a run the scan did not finish

    // True when an item of this code and type ends the pending run.
    bool endedBy(short type, short code) const { return m_first && (type != RTBINARY || code != m_first->type); }
    void add(resbuf* rb, unsigned line)
    {
        if (m_first) {
            m_last->next = rb;
            m_last = rb;
        } else {
            m_first = m_last = rb;
            m_line = line;
        }
    }
    void flush(ItemRing& ring)
    {
        if (!m_first)
            return;
        rbbinaries(m_first);
        // A stop leaves pieces behind: they stay items of their own.
        for (resbuf* rb = m_first; rb;) {
            resbuf* next = rb->next;
            rb->next = nullptr;
            ring.append(rb, m_line);
            rb = next;
        }
        m_first = m_last = nullptr;
    }

private:
    resbuf* m_first = nullptr;
    resbuf* m_last = nullptr;
    unsigned m_line = 0;
};

// Point combiner: the X, Y and Z codes of a point become one point item. Files of early releases
// interleave the coordinates of several points (10, 11, 20, 21, 30, 31), so each X code keeps its
// own pending point until a code that is no coordinate, or the same X again, ends them.
class PointCombiner {
public:
    explicit PointCombiner(bool verbatim) : m_verbatim(verbatim) {}
    // Ends the pending points before an item of this code.
    void before(short code, const CodeInfo& info, ItemRing& ring, ScanFailure* failure)
    {
        if (!info.coord) {
            flush(ring, failure);
            return;
        }
        if (info.isX)
            for (const Pending& pt : m_pts)
                if (pt.x == code) {
                    flush(ring, failure);
                    return;
                }
    }
    // Extended data of old releases repeats Y and Z without their X (R14 hatch data): such a
    // coordinate stays a value of its own rather than failing the whole drawing.
    bool orphan(short code, bool isX) const { return code >= 1020 && !isX && !pendingFor(code); }
    // Takes a coordinate (value and its text as read) of a combined point; false with the failure set.
    bool take(short code, bool isX, double v, const CString& text, unsigned line, std::string_view value,
              ScanFailure* failure)
    {
        if (isX) {
            Pending pt;
            pt.x = code;
            pt.have = 1;
            pt.v[0] = v;
            pt.text[0] = text;
            pt.line = line + 1; // the value line's
            m_pts.push_back(pt);
            return true;
        }
        if (m_pts.empty())
            return failure->set(line, strformat(L"Unexpected Y or Z group code %d (value=%s). Cannot combine point codes.",
                                                static_cast<int>(code), Utf8ToUni(value.data()).GetString()));
        Pending* target = pendingFor(code);
        if (!target)
            return failure->set(line, strformat(L"Cannot group point codes. Unexpected Y or Z coordinate before X (group "
                                                L"code = %d): %s.",
                                                static_cast<int>(code), Utf8ToUni(value.data()).GetString()));
        target->v[target->have] = v;
        target->text[target->have] = text;
        ++target->have;
        return true;
    }
    // Every pending point becomes an item; false (failure set) when memory runs out.
    bool flush(ItemRing& ring, ScanFailure* failure)
    {
        for (const Pending& pt : m_pts) {
            resbuf* rb = iads_newrb(pt.x);
            if (!rb) {
                m_pts.clear();
                return failure->noMemory(pt.line, pt.x);
            }
            rb->value.point[0] = pt.v[0];
            rb->value.point[1] = pt.have >= 2 ? pt.v[1] : 0.0;
            rb->value.point[2] = pt.have == 2 ? std::nan("") : (pt.have >= 3 ? pt.v[2] : 0.0);
            if (m_verbatim) {
                CString joined = pt.text[0];
                if (pt.have >= 2)
                    joined += L"," + pt.text[1];
                if (pt.have >= 3)
                    joined += L"," + pt.text[2];
                CiMoxelDxfReader::dxVerbatimStash(rb, joined);
            }
            ring.append(rb, pt.line);
        }
        m_pts.clear();
        return true;
    }

private:
    struct Pending {
        short x = 0;
        int have = 0;          // coordinates read: 1 X, 2 X Y, 3 X Y Z
        double v[3] = {0, 0, 0};
        CString text[3];
        unsigned line = 0;
    };
    // The pending point that a Y or Z code completes next, or null.
    const Pending* pendingFor(short c) const
    {
        for (const Pending& pt : m_pts)
            if ((c == pt.x + 10 && pt.have == 1) || (c == pt.x + 20 && pt.have == 2))
                return &pt;
        return nullptr;
            }
    Pending* pendingFor(short c) { return const_cast<Pending*>(std::as_const(*this).pendingFor(c)); }

    std::vector<Pending> m_pts;
    const bool m_verbatim; // the read's option, taken once
};

// Code parser: a code line holds one group code, blanks around it allowed. False with the failure set.
bool parseCode(std::string_view line, unsigned lineNo, short* code, ScanFailure* failure)
{
    if (dxfparsegc(line.data(), code, line.size()))
        return true;
    std::string text(line);
    toUtf8(text);
    return failure->set(lineNo, strformat(L"Group code expected: %s", Utf8ToUni(text.c_str()).GetString()));
}

// Value reader of a coordinate: a real, blanks around it allowed; false when the line is none.
bool coordinateValue(std::string_view value, double* v)
{
    if (plainDecimal(value.data(), v))
        return true;
    char* end = nullptr;
    *v = strtod(value.data(), &end);
    const char* q = end;
    while (q && (*q == ' ' || *q == '\t'))
        ++q;
    return end && end != value.data() && !*q;
}

// Value reader of the other codes: the item straight from its value line, else as the text-form reader
// reads the pair. Null when the line is no value of the code's type, or when memory runs out
// (*noMemory then set).
resbuf* valueItem(short code, short type, std::string_view value, std::string& pair, bool* noMemory)
{
    resbuf* rb = value.empty() ? nullptr : directItem(code, type, value, noMemory);
    if (rb || *noMemory)
        return rb;
    pair = std::to_string(code);
    pair += '\n';
    pair += value;
    return sscanrb1(pair.c_str(), "\n");
}

// The header facts that decide how text is decoded, noted as their items pass.
class HeaderFacts {
public:
    void note(short code, const resbuf* rb)
    {
        if (code == 9)
            m_variable = rb->value.text;
        else if (code == 1 && m_variable == L"$ACADVER")
            rs().m_sAcadVer = rb->value.text;
        else if (code == 3 && m_variable == L"$DWGCODEPAGE")
            rs().m_nCodePage = kvdwg::dxfCodePage(rb->value.text);
        else if (rb->type == RTDXF0)
            m_variable.Empty();
    }

private:
    CString m_variable; // the header variable being read
};

// Room for the line numbers of a typical file at once (a pair takes about 8 to 16 bytes of it): every
// regrowth would copy them into fresh memory, and fresh pages cost more than the copy.
void reserveLines(CStdioFile& file, CUIntArray* lines)
{
    __int64 length = file.m_pStream ? _filelengthi64(_fileno(file.m_pStream)) : 0;
    lines->SetSize(lines->GetSize(), static_cast<INT_PTR>(length / 8 > 4096 ? length / 8 : 4096));
}

// One scan of the current file into items: the pairs in turn, then the pending items and the report.
class Scan {
public:
    Scan(IRbl* items, CUIntArray* lines) : m_ring(items, lines)
    {
        m_code.reserve(kLineBuffer);
        m_value.reserve(kLineBuffer);
    }

    // False after reporting.
    bool run()
    {
        const eEnd end = pairs();
        if (end == eEnd::kCancelled) {
            readerMessage(L"File read cancelled.", true, false, true);
            return false;
        }
        if (end == eEnd::kFile && m_lineNo < 2) {
            if (m_lineNo == 0) {
                readerMessage(L"Unrecognized DXF file format.", true, true, true);
                return false;
            }
            m_failure.set(1, L"Unrecognized DXF file format.");
        }
        if (!m_failure.message.IsEmpty()) {
            readerMessage(strformat(L"ERROR: Reading DXF file at line %d.", m_failure.line) + L" \n\n" + m_failure.message,
                         true, true, true);
            return false;
        }
        return endOfFile();
    }

private:
    enum class eEnd { kFile, kFailed, kCancelled };
    enum class eRead { kPair, kEnd, kFailed };

    eEnd pairs()
    {
        for (;;) {
            short code = 0;
            const eRead r = readPair(&code);
            if (r == eRead::kFailed)
                return eEnd::kFailed;
            if (r == eRead::kEnd)
                    break;
            if (code == 999)
                continue;
            if (!item(code))
                return eEnd::kFailed;
            if (cancelled())
                return eEnd::kCancelled;
                }
        if (!m_points.flush(m_ring, &m_failure))
            return eEnd::kFailed;
        m_binary.flush(m_ring);
        return eEnd::kFile;
            }

    // Line reader: a code line and its value line. A file that ends within a pair was cut: the end.
    eRead readPair(short* code)
    {
        std::string_view codeLine;
        int r = m_rs.reader.readView(&codeLine, m_code);
        if (r == 0)
            return eRead::kEnd;
        if (r < 0) {
            m_failure.set(m_lineNo + 1, kZeroByte);
            return eRead::kFailed;
        }
        m_codeLine = ++m_lineNo;
        if (!parseCode(codeLine, m_codeLine, code, &m_failure))
            return eRead::kFailed;
        r = m_rs.reader.readView(&m_val, m_value);
        if (r < 0) {
            m_failure.set(m_codeLine, kZeroByte);
            return eRead::kFailed;
        }
        if (r == 0)
            return eRead::kEnd;
        ++m_lineNo;
        return eRead::kPair;
    }

    // One pair read as an item; false with the failure set.
    bool item(short code)
    {
        const CodeInfo* info = code >= 0 && code <= kMaxGroupCode ? &codeInfo(code) : nullptr;
        const short type = info ? info->type : static_cast<short>(RTNONE);
        if (type == RTNONE)
            return m_failure.set(m_codeLine, m_firstPair ? CString(L"0 SECTION expected.")
                                                         : strformat(L"Unrecognized group code %d (type=%d).",
                                                                     static_cast<int>(code), static_cast<int>(type)));
        m_firstPair = false;
        if (!isAscii(m_val)) {
            if (m_val.data() != m_value.data())
                m_value.assign(m_val);
            toUtf8(m_value);
            m_val = m_value;
        }
        // A file in a code page holds the characters the page lacks as \U+XXXX escapes.
        if (type == RTSTR && m_val.find("\\U+") != std::string_view::npos && legacyEncoding()) {
            if (m_val.data() != m_value.data())
                m_value.assign(m_val);
            if (kvdwg::dxfUnescape(&m_value, m_rs.m_nCodePage))
                m_val = m_value;
        }
        if (info->noValue && atof(m_val.data()) != 0)
            return m_failure.set(m_codeLine, strformat(L"Unexpected %s following group code %d (type=%d).",
                                                       Utf8ToUni(m_val.data()).GetString(), static_cast<int>(code),
                                                       static_cast<int>(type)));
        if (m_combine)
            m_points.before(code, *info, m_ring, &m_failure);
        if (!m_failure.message.IsEmpty())
            return false;
        if (m_binary.endedBy(type, code))
            m_binary.flush(m_ring);
        return info->coord ? coordinate(code, info->isX) : value(code, type);
    }

    bool unexpected(short code)
    {
        return m_failure.set(m_codeLine, strformat(L"Unexpected (group code = %d): %s.", static_cast<int>(code),
                                                   Utf8ToUni(m_val.data()).GetString()));
    }

    bool coordinate(short code, bool isX)
    {
        double v = 0;
        if (!coordinateValue(m_val, &v))
            return unexpected(code);
        const bool verbatim = m_rs.m_bVerbatim;
        CString text = verbatim ? trimmed(m_val) : CString();
        if (!verbatim && m_precision) {
                resbuf tmp{};
                tmp.type = RTREAL;
                tmp.value.real = v;
            CiMoxelDxfReader::dxRound(&tmp, trimmed(m_val), static_cast<int>(m_rs.m_iCleanupFlag));
                v = tmp.value.real;
            }
        if (m_combine && !m_points.orphan(code, isX))
            return m_points.take(code, isX, v, text, m_codeLine, m_val, &m_failure);
        resbuf* rb = iads_newrb(code);
        if (!rb)
            return m_failure.noMemory(m_codeLine, code);
                rb->value.point[0] = v; // a real tagged with its own group code
        if (m_combine)
                    m_rs.loneCoords.insert(rb);
        if (verbatim) {
                    resbuf tmp{};
                    tmp.type = RTREAL;
                    tmp.value.real = v;
                    if (rbstring(&tmp) != text)
                        m_rs.verbatim[rb] = text;
                }
        m_ring.append(rb, m_codeLine);
        return true;
    }

    bool value(short code, short type)
    {
        bool noMemory = false;
        resbuf* rb = valueItem(code, type, m_val, m_pair, &noMemory);
        if (noMemory)
            return m_failure.noMemory(m_codeLine, code);
        if (!rb)
            return unexpected(code);
        if (m_rs.m_bVerbatim && type == RTREAL)
            CiMoxelDxfReader::dxVerbatimStash(rb, trimmed(m_val));
        if (type == RTBINARY) {
            m_binary.add(rb, m_lineNo);
    return true;
        }
        m_header.note(code, rb);
        m_ring.append(rb, m_codeLine);
        return true;
    }

    // The progress poll, every 10,000 items: true when the user cancels.
    bool cancelled()
    {
        const int count = m_ring.count();
        if (count < m_polled + 10000)
            return false;
        m_polled = count - count % 10000;
        return !m_rs.quietScan && readerPoll(m_polled, 10000, L"Scanning drawing file: %d items", -1, false);
    }

    // A file that ends with ENDSEC gets its EOF.
    bool endOfFile()
    {
        const resbuf* last = m_ring.last();
        if (!last || last->type != RTDXF0 || isType(last, L"EOF") || !isType(last, L"ENDSEC"))
            return true;
        resbuf* eof = iads_buildlist(RTDXF0, L"EOF", 0);
        if (!eof) {
            readerMessage(strformat(L"ERROR: Reading DXF file at line %d.", m_lineNo + 1) + L" \n\n" +
                             L"Not enough memory for a value of group 0.",
                         true, true, true);
            return false;
        }
        eof->type = RTDXF0;
        m_ring.append(eof, m_lineNo + 1);
        return true;
    }

    ReadState& m_rs = rs();
    ItemRing m_ring;
    BinaryJoiner m_binary;
    PointCombiner m_points{m_rs.m_bVerbatim};
    HeaderFacts m_header;
    ScanFailure m_failure;
    std::string m_code, m_value, m_pair; // the lines that the reader could not give as views, and scratch
    std::string_view m_val;              // the pair's value line (zero-terminated)
    unsigned m_lineNo = 0;      // lines read so far
    unsigned m_codeLine = 0;    // line of the pair's group code
    int m_polled = 0;           // item count of the last progress poll
    bool m_firstPair = true;
    const bool m_combine = rs().m_bCombinePoints;
    const int m_precision = static_cast<int>((rs().m_iCleanupFlag >> 8) & 0xF);
};

} // namespace

bool CiMoxelDxfReader::DxfScan(CStdioFile& file, IRbl* items, CUIntArray* lines)
{
    rs().reader.attach(&file);
    reserveLines(file, lines);
    Scan scan(items, lines);
    return scan.run();
}

// ---- Selection ---------------------------------------------------------------------------------

bool CiMoxelDxfReader::dxfSelected(const rblist* object, const wchar_t* section, const wchar_t* table)
{
    if (rs().m_sDxfSections.IsEmpty())
        return true;
    const resbuf* first = object ? object->rb : nullptr;
    if (!first || (first->type != RTDXF0 && first->type != 9) || !first->value.text || !*first->value.text)
        return false;
    CString sec = section ? section : L"";
    CString name = table ? table : L"";
    if (isType(first, L"SECTION")) {
        const resbuf* second = object->next ? object->next->rb : nullptr;
        sec = second && second->type == 2 ? textOf(second) : CString();
        name.Empty();
    } else if (first->type == RTDXF0 && sec.IsEmpty()) {
        return false;
    }
    if (sec.IsEmpty())
        return false;
    bool tables = eqNoCase(sec, L"TABLES");
    bool blocks = eqNoCase(sec, L"BLOCKS");
    if (isType(first, L"TABLE") || isType(first, L"BLOCK")) {
        name.Empty();
        for (const rblist* n = object->next; n && n != object && n->rb && n->rb->type != RTDXF0; n = n->next)
            if (n->rb->type == 2) {
                name = textOf(n->rb);
                break;
            }
    }
    bool listed = false, found = false;
    for (const SelectorEntry& e : selectorEntries()) {
        if (e.section.CompareNoCase(sec) != 0)
            continue;
        found = true;
        if (!e.hasList)
            return true;
        if (!tables && !blocks)
            continue; // only tables and blocks take a list
        if (tables && name.IsEmpty())
            return true; // the section's own SECTION and ENDSEC
        for (const CString& n : e.names)
            if (!name.IsEmpty() && n.CompareNoCase(name) == 0)
                listed = true;
    }
    return found && listed;
}

// ---- Columns -----------------------------------------------------------------------------------

bool CiMoxelDxfReader::DxfCalcColumns(const IRbl& itemList, IRbl* columns, const CUIntArray& lines,
                                      CUIntArray* objectEnds, CUIntArray* objectStarts, CStringArray* objectNames)
{
    // The items are walked in their ring (no index of them is built). The read's state is looked up
    // once: a thread-local lookup per item costs more than the item's bookkeeping.
    ReadState& r = rs();
    const rblist* node = itemList.getrbl();
    size_t total = itemCount(itemList, lines);
    INT_PTR grow = static_cast<INT_PTR>(total / 8 + 1024);
    objectEnds->SetSize(objectEnds->GetSize(), grow);
    objectStarts->SetSize(objectStarts->GetSize(), grow);
    objectNames->SetSize(objectNames->GetSize(), grow);
    const bool selector = !rs().m_sDxfSections.IsEmpty();

    std::vector<short> codes;                   // the column code list
    std::vector<int> columnsOf(5021, 0);        // columns made per code
    std::vector<int> inObject(5021, 0);         // occurrences per code in the current object
    std::vector<short> touched;

    CString section, table, block, name;
    CString nameSec, nameSub;                    // the section and table or block the name was made of
    bool named = false;
    bool inSection = false, complete = false;
    bool started = false, selected = false, lastEndsec = false;
    size_t start = 0;
    int fact = 0;                                // 1 $HANDSEED, 2 $LUNITS, 3 $INSUNITS, 4 CLASS
    bool inHeader = false;

    auto lineOf = [&](size_t i) { return i < static_cast<size_t>(lines.GetSize()) ? static_cast<int>(lines[i]) : 0; };
    auto closeObject = [&](size_t end) {
        if (started && selected) {
            objectEnds->Add(static_cast<UINT>(end));
            if (selector)
                objectStarts->Add(static_cast<UINT>(start));
            objectNames->Add(name);
        }
    };

    for (size_t i = 0; i < total; ++i, node = node->next) {
        if (i && node == itemList.getrbl()) {
            total = i; // fewer items than line numbers
            break;
        }
        resbuf* rb = node->rb;
        short c = rb->type;
        bool header = inSection && inHeader;
        bool objectStart = c == RTDXF0 || (c == 9 && header);
        if (!objectStart && !started)
            return columnFailure(strformat(L"0 expected at line: %d", lineOf(i)));
        if (objectStart) {
            closeObject(i);
            for (short t : touched)
                inObject[t] = 0;
            touched.clear();
            started = true;
            start = i;
            // Which fact the object's groups hold, decided once per object.
            fact = 0;
            if (c == 9 && rb->value.text) {
                if (wcscmp(rb->value.text, L"$HANDSEED") == 0) fact = 1;
                else if (wcscmp(rb->value.text, L"$LUNITS") == 0) fact = 2;
                else if (wcscmp(rb->value.text, L"$INSUNITS") == 0) fact = 3;
            } else if (isType(rb, L"CLASS")) {
                fact = 4;
            }
            lastEndsec = false;
            if (c == RTDXF0) {
                if (!inSection) {
                    if (isType(rb, L"SECTION")) {
                        if (i + 1 >= total || node->next->rb->type != 2)
                            return columnFailure(strformat(L"SECTION NAME expected at line: %d", lineOf(i + 1 < total ? i + 1 : i)));
                        section = textOf(node->next->rb);
                        inHeader = eqNoCase(section, L"HEADER");
                        inSection = true;
                        table.Empty();
                        block.Empty();
                    } else if (isType(rb, L"EOF")) {
                        complete = true;
                    } else {
                        return columnFailure(strformat(L"SECTION expected at line: %d", lineOf(i)));
                    }
                } else if (isType(rb, L"ENDSEC")) {
                    table.Empty();
                    block.Empty();
                    lastEndsec = true;
                } else if (isType(rb, L"TABLE")) {
                    table = group2(node, i, total);
                } else if (isType(rb, L"BLOCK")) {
                    block = group2(node, i, total);
                } else if (isType(rb, L"SECTION")) {
                    return columnFailure(strformat(L"0 expected at line: %d", lineOf(i)));
                } else if (isType(rb, L"EOF")) {
                    complete = true;
                }
            }
            CString sub = eqNoCase(section, L"TABLES") ? table : eqNoCase(section, L"BLOCKS") ? block : CString();
            CString sec = inSection ? section : CString();
            // Most objects share their context with the one before: the name's text is shared too.
            if (!named || sec != nameSec || sub != nameSub) {
                name = sec + L"," + sub;
                nameSec = sec;
                nameSub = sub;
                named = true;
            }
            selected = dxfSelected(node, sec, sub);
            if (isType(rb, L"ENDSEC") || isType(rb, L"EOF")) {
                if (isType(rb, L"ENDSEC"))
                    inSection = false;
            }
        }

        // Facts of the drawing.
        if (fact == 1 && c == 5)
            r.m_sHandseed = textOf(rb);
        else if (fact == 2 && c == 70)
            r.m_iLUnits = rb->value.i16;
        else if (fact == 3 && c == 70)
            r.m_iInsUnits = rb->value.i16;
        else if (fact == 4 && c == 1)
            r.m_sClasses += (r.m_sClasses.IsEmpty() ? L"" : L",") + textOf(rb);

        if (selected) {
            int idx = c == RTDXF0 ? 5020 : c;
            if (idx < 0 || idx > 5020)
                return columnFailure(strformat(L"0 expected at line: %d", lineOf(i)));
            int n = columnsOf[idx];
            if (!inObject[idx])
                touched.push_back(static_cast<short>(idx));
            int m = ++inObject[idx];
            if (r.m_bCombinePoints && header && c != 9) {
                if (n > 1)
                    return columnFailure(strformat(L"HEADER unexpected code %d at line: %d", c, lineOf(i)));
                if (m > 1)
                    return columnFailure(strformat(L"HEADER duplicate code %d at line: %d", c, lineOf(i)));
            }
            bool combined = r.m_bCombineAll || (c >= 310 && c <= 319 && r.m_bCombine310) ||
                            (c >= 320 && c <= 369 && r.m_bCombine320);
            if (m > n && !(m > 1 && combined)) {
                codes.push_back(c);
                columnsOf[idx] = n + 1;
                if (codes.size() > 4096)
                    return columnFailure(strformat(L"Maximum number of DXF codes %d for a DXF file exceded at (%d-%d) line: %d.",
                                             static_cast<int>(codes.size()), c, n + 1, lineOf(i)));
                if (n + 1 > 2048 && c != 331)
                    return columnFailure(strformat(L"Maximum number of DXF codes (%d-%d) for a single object at line: %d.", c,
                                             n + 1, lineOf(i)));
            }
        }
        if (i % 5000 == 0 && i && readerPoll(static_cast<int>(i), 5000, L"Reading drawing file: %3d%%", static_cast<int>(total), true))
            return columnFailure(L"DXF file read cancelled.");
        if (isType(rb, L"ENDSEC"))
            lastEndsec = true;
    }
    if (lastEndsec)
        complete = true;
    rs().m_bComplete = complete;
    // The last object ends with the list.
    closeObject(total);
    if (!complete)
        readerMessage(L"Incomplete DXF file", true, true, true);

    bool has0 = false, hasPlain0 = false;
    for (short c : codes) {
        has0 = has0 || c == RTDXF0;
        hasPlain0 = hasPlain0 || c == 0;
    }
    if (!has0 || hasPlain0)
        return columnFailure(complete ? L"No objects selected: DXS=" + rs().m_sDxfSections
                                      : CString(L"EXPECTED DXF code RTDXF0. Can be caused by an unexpected selection filter."));

    struct Column { short code; int key; IRb desc; };
    std::vector<Column> made;
    made.reserve(codes.size());
    std::vector<unsigned> seen(5021, 0);
    for (size_t p = 0; p < codes.size(); ++p) {
        short c = codes[p];
        unsigned k = seen[c]++;
        Column col{c, c == RTDXF0 ? 0 : c, IRb()};
        eng::column(&col.desc, c, k, static_cast<int>(p + 1), rs().m_bCombinePoints);
        if (rs().m_bDxfOrdinals) {
            size_t at = made.size();
            for (size_t q = 0; q < made.size(); ++q)
                if (made[q].key > col.key) {
                    at = q;
                    break;
                }
            made.insert(made.begin() + static_cast<std::ptrdiff_t>(at), std::move(col));
        } else {
            made.push_back(std::move(col));
        }
    }
    const int lastLine = lineOf(total ? total - 1 : 0);
    if (readerPoll(lastLine, 1, L"Reading DXF file: %d lines", lastLine, false))
        return columnFailure(L"DXF file read cancelled.");
    columns->append(IRb(1, L".bookmark", 6, L"line", 90, 0, 70, 20, 91, 1, 0));
    columns->append(IRb(1, L".key", 6, L"key", 5, L".key", 90, -3, 70, 130, 292, 1, 296, 1, 0));
    if (rs().m_bDxfOrdinals)
        columns->append(IRb(1, L".ordinals", 6, L"dxf", 5, L".ordinals", 90, -2, 70, 129, 296, 1, 0));
    for (Column& col : made)
        columns->append(&col.desc);
    return true;
}

// ---- Cells ------------------------------------------------------------------------------------

namespace {

bool outOfMemory(short code)
{
    readerMessage(strformat(L"ERROR: Not enough memory for a value of group %d.", code == RTDXF0 ? 0 : code), true, false,
                 true);
    return false;
}

// Puts a text cell's value in a cell's form (dxfcescape): a value holding its group's delimiter
// would otherwise read as several values wherever the cell is split. False when memory runs out.
bool escapeText(resbuf* cell, short code)
{
    if (dxftypebasic(cell->type) != RTSTR || !cell->value.text)
        return true;
    size_t len = wcslen(cell->value.text);
    size_t n = dxfcesclen(cell->value.text, len);
    if (n == len && !wmemchr(cell->value.text, dxfcdelim(code)[0], len))
        return true;
    wchar_t* text = static_cast<wchar_t*>(iads_malloc((n + 1) * sizeof(wchar_t)));
    if (!text)
        return false;
    dxfcescape(text, cell->value.text, len, code);
    text[n] = 0;
    ifree(cell->value.text);
    cell->value.text = text;
    return true;
}

// Types a cell that holds an item's value (with the item's group code) for the grid. The item is the
// key of the coordinate and verbatim lookups; it may be the cell itself. False when memory runs out.
bool typeForGrid(const ReadState& r, resbuf* cell, const resbuf* item, short code)
{
    short basic = dxftypebasic(code);
    if (basic == RT3DPOINT || basic == RTPOINT) {
        if (!r.m_bCombinePoints || (!r.loneCoords.empty() && r.loneCoords.count(item)))
            cell->type = RTREAL; // a coordinate read on its own
        else if (std::isnan(cell->value.point[2]))
            cell->type = RTPOINT;
    } else if (code == 7) {
        cell->type = RTSTR;
    }
    if (r.m_bVerbatim && (cell->type == RTREAL || basic == RT3DPOINT || basic == RTREAL)) {
        auto it = r.verbatim.find(item);
        if (it != r.verbatim.end()) {
            rbfreeval(cell, false);
            cell->type = RTSTR;
            cell->value.text = iads_strdup(it->second);
            if (!cell->value.text)
                return false;
        }
    }
    return escapeText(cell, code);
}

} // namespace

void CiMoxelDxfReader::dxfcopytogrid(resbuf* cell, const resbuf* item)
{
    if (!cell || !item)
        return;
    rbcopyval(cell, item, true);
    typeForGrid(rs(), cell, item, item->type);
}

namespace {

// Buffers a pass keeps for the texts of joined values, so that joining numbers (a polyline's
// coordinates, repeated codes) makes no string per value once they have grown.
struct JoinRoom {
    CStringA narrow; // a value as the formatter writes it
    CString item;    // the item's text
    CString raw;     // the cell's first value
    CString cell;    // the same escaped
};

// The text of a value that is not a text, as rbstring gives it, in *out: none for no-value types and
// void runs; the formatter writes the others in ASCII, which is widened in place; anything else goes
// through rbstring.
const wchar_t* valueText(const resbuf* rb, CStringA* narrow, CString* out)
{
    if (dxftypebasic(rb->type) == RTNONE || rb->type == RBVOIDRUN)
        return L"";
    if (sprintrb1sizemax(rb) < 1024) {
        sprintrb1into(narrow, rb, 3, -1, "", true);
        const int n = narrow->GetLength();
        const char* from = narrow->GetString();
        wchar_t* to = out->GetBuffer(n);
        int i = 0;
        for (; i < n && static_cast<unsigned char>(from[i]) < 128; ++i)
            to[i] = static_cast<wchar_t>(from[i]);
        out->ReleaseBuffer(i);
        if (i == n)
            return out->GetString();
    }
    *out = rbstring(rb);
    return out->GetString();
}

// The text of an item's value for a join: a text's own characters, else written in *out.
const wchar_t* joinText(const ReadState& r, const resbuf* item, CStringA* narrow, CString* out)
{
    if (r.m_bVerbatim) {
        auto it = r.verbatim.find(item);
        if (it != r.verbatim.end())
            return it->second.GetString();
    }
    short basic = dxftypebasic(item->type);
    if ((!r.m_bCombinePoints || (!r.loneCoords.empty() && r.loneCoords.count(item))) &&
        (basic == RT3DPOINT || basic == RTPOINT)) {
        resbuf tmp{};
        tmp.type = RTREAL;
        tmp.value.real = item->value.point[0];
        return valueText(&tmp, narrow, out);
    }
    if (basic == RTSTR)
        // an empty value keeps its place in a joined text cell
        return !item->value.text ? L"" : *item->value.text ? item->value.text : L"\n";
    return valueText(item, narrow, out);
}

// The first value of a join, in a cell's form: a text cell's own text (already in that form), else
// the text of its value, escaped in room->cell.
const wchar_t* cellView(const ReadState& r, const resbuf* cell, short code, JoinRoom* room)
{
    if (cell->type == RBVOID)
        return L"";
    if (dxftypebasic(cell->type) == RTSTR && cell->value.text)
        return *cell->value.text ? cell->value.text : L"\n";
    const wchar_t* text = joinText(r, cell, &room->narrow, &room->raw);
    const size_t len = wcslen(text);
    size_t n = dxfcesclen(text, len);
    dxfcescape(room->cell.GetBuffer(static_cast<int>(n)), text, len, code);
    room->cell.ReleaseBuffer(static_cast<int>(n));
    return room->cell.GetString();
}

// A text joined in a cell: its length and the size of its block (0 while the cell holds no join of
// its own), so that a join neither measures the text nor guesses the block.
struct JoinedText {
    size_t len = 0;
    size_t capacity = 0;
};

// The block for a joined text of need characters (terminator included): exact up to 1,024
// characters; beyond, half as much again as the block had at least, in whole steps of 10,240 bytes,
// so that a long run of joins copies the text a bounded number of times in all.
size_t joinCapacity(size_t need, size_t capacity)
{
    if (need <= 1025)
        return need;
    const size_t step = 10240 / sizeof(wchar_t);
    size_t want = need > capacity + capacity / 2 ? need : capacity + capacity / 2;
    return (want + step - 1) / step * step;
}

// Joins an item into a cell; false after reporting when memory runs out (the cell then holds no text).
bool combineCell(const ReadState& r, resbuf* cell, const resbuf* item, short code, JoinedText* joined,
                 JoinRoom* room)
{
    const wchar_t delim = dxfcdelim(code)[0];
    const wchar_t* text = joinText(r, item, &room->narrow, &room->item);
    size_t textLen = wcslen(text);
    size_t add = 1 + dxfcesclen(text, textLen);
    if (!joined->capacity || cell->type != RTSTR || !cell->value.text) {
        // The cell's value becomes the joined text's first value.
        const wchar_t* current = cellView(r, cell, code, room);
        size_t currentLen = wcslen(current);
        size_t capacity = joinCapacity(currentLen + add + 1, 0);
        wchar_t* block = static_cast<wchar_t*>(iads_malloc(capacity * sizeof(wchar_t)));
        if (block)
            wmemcpy(block, current, currentLen);
        rbfreeval(cell, false); // current may point into the cell's text: freed after the copy
        cell->type = RTSTR;
        cell->value.text = block;
        *joined = block ? JoinedText{currentLen, capacity} : JoinedText{};
        if (!block)
            return outOfMemory(code);
    } else if (joined->len + add + 1 > joined->capacity) {
        size_t capacity = joinCapacity(joined->len + add + 1, joined->capacity);
        wchar_t* grown = static_cast<wchar_t*>(iads_realloc(cell->value.text, capacity * sizeof(wchar_t)));
        cell->value.text = grown;
        *joined = grown ? JoinedText{joined->len, capacity} : JoinedText{};
        if (!grown)
            return outOfMemory(code);
    }
    wchar_t* end = cell->value.text + joined->len;
    *end++ = delim;
    end += dxfcescape(end, text, textLen, code);
    *end = 0;
    joined->len += add;
    return true;
}

} // namespace

bool CiMoxelDxfReader::DxfCombineChunks(IRb* row, int column, const resbuf* item, short code)
{
    if (!row || !item || column < 0)
        return false;
    if (!rbnext(row->m_rb, column, row->m_rb))
        return false;
    rbvoidsbrk(row->m_rb, column);
    resbuf* cell = rbfindnth(row->m_rb, static_cast<unsigned>(column), true);
    JoinedText joined; // the cell's text is measured afresh
    JoinRoom room;
    return cell && combineCell(rs(), cell, item, code, &joined, &room);
}

// ---- Proxy cleaning ----------------------------------------------------------------------------

bool CiMoxelDxfReader::dxfEntityClean(resbuf* row, const wchar_t* type, const IRbl* columns)
{
    // The type first: it rules out almost every row without the thread-local lookup of the options.
    if (!type || (!eqNoCase(type, L"ACAD_PROXY_ENTITY") && !eqNoCase(type, L"ACAD_PROXY_OBJECT")))
        return true;
    if (!rs().m_bCombine310 || !rs().m_bDxfOrdinals || !(rs().m_iCleanupFlag == 0 || (rs().m_iCleanupFlag & 4)))
        return true;
    // The engine's lookup serves one read at a time: this one's columns while it cleans.
    std::lock_guard<std::recursive_mutex> hold(g_engineColumns);
    if (columns && (eng::colsEmpty() || g_columnsOwner != &rs())) {
        eng::cols(columns);
        g_columnsOwner = &rs();
    }
    dxg_resbufs* list = eng::entget(row);
    if (!list)
        return true;
    bool ok = true;
    for (INT_PTR i = 0; ok && i + 1 < list->GetSize(); ++i) {
        short c = (*list)[i].code;
        short next = (*list)[i + 1].code;
        if (!((c == 161 && next == 310) || (c == 162 && next == 311)))
            continue;
        resbuf* bits = eng::dxnget(list, static_cast<int>(i));
        resbuf* bin = eng::dxnget(list, static_cast<int>(i + 1));
        int bitCount = bits ? rbint(bits, 0) : 0;
        int bytes = bin && dxftypebasic(bin->type) == RTBINARY ? bin->value.bin.len : 0;
        int spare = bytes * 8 - bitCount;
        if (spare < 0 || spare > 8) {
            readerMessage(strformat(L"PROXY %d (%d bits) does not match binary %d (%d bytes)", c, bitCount, next, bytes), true,
                         false, true);
            ok = false;
        } else if (spare > 0 && bytes > 0) {
            unsigned char& lastByte = reinterpret_cast<unsigned char&>(bin->value.bin.data[bytes - 1]);
            unsigned char cleared = static_cast<unsigned char>(lastByte & (0xFF << spare));
            if (cleared != lastByte) {
                lastByte = cleared;
                eng::rbsetval(list, static_cast<int>(i + 1), bin);
            }
        }
        iads_relrb(bits);
        iads_relrb(bin);
    }
    eng::entfree(list);
    return ok;
}

// ---- Rows --------------------------------------------------------------------------------------

namespace {

// The cell of a text item (most items): what dxfcopytogrid makes of it, without its general path.
// Null for other items and for group 7, which dxfcopytogrid retypes.
resbuf* textItemCopy(const resbuf* item)
{
    if (item->type == 7 || dxftypebasic(item->type) != RTSTR || !item->value.text)
        return nullptr;
    size_t n = wcslen(item->value.text) + 1;
    wchar_t* text = static_cast<wchar_t*>(iads_malloc(n * sizeof(wchar_t)));
    if (!text)
        return nullptr;
    wmemcpy(text, item->value.text, n);
    resbuf* cell = iads_newrb(item->type);
    if (!cell) {
        ifree(text);
        return nullptr;
    }
    cell->value.text = text;
    if (!escapeText(cell, item->type)) {
        iads_relrb(cell);
        return nullptr; // the general path tries again and reports
    }
    return cell;
}

// Walks the items' ring forward for the row pass: objects come in order, so it only moves on. An
// owning cursor (the consuming pass) frees every item it passes that no cell took, with its node;
// a borrowing one only reads and may start again from the head.
class ItemCursor {
public:
    ItemCursor(rblist* head, bool owns) : m_head(head), m_last(head ? head->prev : nullptr), m_node(head), m_owns(owns) {}
    ItemCursor(const ItemCursor&) = delete;
    ItemCursor& operator=(const ItemCursor&) = delete;
    ~ItemCursor()
    {
        freeRest();
        iads_runfreeend(&m_freed);
    }

    bool owns() const { return m_owns; }
    // The current node; null once an owning cursor has freed the last one.
    rblist* node() const { return m_lastFreed ? nullptr : m_node; }
    void advance()
    {
        rblist* next = m_node->next;
        if (m_owns) {
            iads_relrb(take(m_node)); // an item not taken into a cell
            m_lastFreed = m_lastFreed || m_node == m_last;
            iads_runfree(&m_freed, m_node); // the scan laid the nodes out as a run
        }
        m_node = next;
        ++m_at;
    }
    // The node of item i; null when it is gone (passed by an owning cursor).
    rblist* seek(size_t i)
    {
        if (i < m_at) {
            if (m_owns)
                return nullptr;
            m_node = m_head;
            m_at = 0;
        }
        while (m_at < i && !m_lastFreed)
            advance();
        return node();
    }
    // Takes the item out of its node: the caller owns it.
    static resbuf* take(rblist* node)
    {
        resbuf* rb = node->rb;
        node->rb = nullptr;
        if (rb)
            rb->next = nullptr;
        return rb;
    }
    void freeRest()
    {
        while (m_owns && m_node && !m_lastFreed)
            advance();
    }

private:
    rblist* m_head;
    rblist* m_last;
    rblist* m_node;
    size_t m_at = 0;
    bool m_owns;
    bool m_lastFreed = false;
    kvrunfree m_freed;
};

// Where the row pass puts things: the positions of the named columns and the columns of each group
// code in the order of its repetitions (index 5020 for the entity type).
struct ColumnMap {
    int count = 0;
    int ordinals = -1, bookmark = -1, key = -1, g5 = -1, g9 = -1, g2 = -1, g1 = -1, g105 = -1, g320 = -1;
    std::vector<std::vector<int>> byCode = std::vector<std::vector<int>>(5021);
};

ColumnMap mapColumns(const IRbl& columns)
{
    ColumnMap map;
    map.count = columns.count();
    int p = 0;
    for (const rblist* n = columns.getrbl(); n && p < map.count; n = n->next, ++p) {
        IRb desc(n->rb);
        CString colName = desc.bfind(1) ? static_cast<CString>(desc.find(1)) : CString();
        if (colName == L".ordinals") map.ordinals = p;
        else if (colName == L".bookmark") map.bookmark = p;
        else if (colName == L".key") map.key = p;
        else if (colName == L"5") map.g5 = p;
        else if (colName == L"9") map.g9 = p;
        else if (colName == L"2") map.g2 = p;
        else if (colName == L"1") map.g1 = p;
        else if (colName == L"105") map.g105 = p;
        else if (colName == L"320") map.g320 = p;
        if (colName.IsEmpty() || colName[0] == L'.' || !desc.bfind(95))
            continue;
        int code = static_cast<int>(desc.find(95));
        if (code >= 0 && code <= 5020)
            map.byCode[code].push_back(p);
    }
    return map;
}

// Appends a group code to a row's ordinals text.
void appendOrdinal(std::wstring* ordinals, short c)
{
    if (!ordinals->empty())
        *ordinals += L',';
    wchar_t digits[8];
    int nd = 0;
    for (int v = c == RTDXF0 ? 0 : c; nd == 0 || v; v /= 10)
        digits[nd++] = static_cast<wchar_t>(L'0' + v % 10);
    while (nd)
        *ordinals += digits[--nd];
}

resbuf* textCell(const std::wstring& text)
{
    resbuf* rb = iads_newrb(RTSTR);
    wchar_t* copy = static_cast<wchar_t*>(iads_malloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy)
        wmemcpy(copy, text.c_str(), text.size() + 1);
    rb->value.text = copy;
    return rb;
}

// Links the cells into a row, empty cells as compressed runs; the cells are left null.
resbuf* linkRow(std::vector<resbuf*>* cells, std::vector<JoinedText>* joins)
{
    const int ncols = static_cast<int>(cells->size());
    resbuf* head = nullptr;
    resbuf** tail = &head;
    for (int p = 0; p < ncols;) {
        if ((*cells)[p]) {
            *tail = (*cells)[p];
            tail = &(*cells)[p]->next;
            (*cells)[p] = nullptr;
            (*joins)[static_cast<size_t>(p)] = JoinedText{};
            ++p;
            continue;
        }
        int q = p;
        while (q < ncols && !(*cells)[q])
            ++q;
        resbuf* run = rbvoid(q - p, true);
        *tail = run;
        tail = &rblast(run)->next;
        p = q;
    }
    return head;
}

unsigned lineOf(const CUIntArray& lines, size_t item)
{
    return item < static_cast<size_t>(lines.GetSize()) ? lines[static_cast<INT_PTR>(item)] : 0;
}

// The row pass: one row per object range of the items. Its failures are reported as they happen
// or, for a fault of the items themselves, by report() with the item that holds it.
class RowPass {
public:
    RowPass(ItemCursor* cursor, const IRbl& columns, const CUIntArray& lines)
        : m_cursor(*cursor), m_columns(columns), m_lines(lines), m_map(mapColumns(columns)),
          m_cells(static_cast<size_t>(m_map.count), nullptr), m_joins(static_cast<size_t>(m_map.count)),
          m_inObject(5021, 0)
    {
    }
    ~RowPass() { freeCells(); }

    // Object k of the items [begin, end) as a row appended to built; false on a failure.
    bool groupObject(INT_PTR k, size_t begin, size_t end, const CString& context, IRbl* built);
    // Reports a failure that was not reported as it happened.
    void report() const;

private:
    bool fail(size_t item, const wchar_t* type = L"")
    {
        m_failItem = item;
        m_failType = type;
        return false;
    }
    bool placeItem(INT_PTR k, size_t i, rblist* node, const wchar_t* type);
    bool newCell(resbuf** cell, rblist* node, const resbuf* item);
    resbuf* keyCell(const wchar_t* type, const CString& context);
    void freeCells()
    {
        for (resbuf*& cell : m_cells) {
            iads_relrb(cell);
            cell = nullptr;
        }
        m_joins.assign(m_joins.size(), JoinedText{});
    }
    CString cellText(int p) const { return p >= 0 && m_cells[p] ? rbstring(m_cells[p]) : CString(); }

    const ReadState& m_rs = rs(); // looked up once: a thread-local lookup per cell costs
    ItemCursor& m_cursor;
    const IRbl& m_columns;
    const CUIntArray& m_lines;
    const ColumnMap m_map;
    std::vector<resbuf*> m_cells;
    std::vector<JoinedText> m_joins;
    JoinRoom m_room;
    std::vector<int> m_inObject;    // occurrences of each code in the object so far
    std::vector<short> m_touched;   // the codes counted in m_inObject
    std::wstring m_ordinals;
    CString m_failType = L"-";      // "-": reported already
    size_t m_failItem = 0;
};

// Makes the cell of an item's first occurrences: the item itself when the pass owns the items,
// else a copy. False when memory runs out.
bool RowPass::newCell(resbuf** cell, rblist* node, const resbuf* item)
{
    if (m_cursor.owns()) {
        *cell = ItemCursor::take(node);
        return typeForGrid(m_rs, *cell, *cell, item->type);
    }
    if ((*cell = textItemCopy(item)))
        return true;
    *cell = iads_newrb(RBVOID);
    return rbcopyval(*cell, item, true) && typeForGrid(m_rs, *cell, item, item->type);
}

// Puts item i into its cell: a cell of its own for each occurrence that has a column, else joined
// into the code's one column. False on a failure.
bool RowPass::placeItem(INT_PTR k, size_t i, rblist* node, const wchar_t* type)
{
    const resbuf* item = node->rb;
    if (!item) // taken by an earlier object (ranges out of order)
        return fail(i, type);
    short c = item->type;
    int idx = c == RTDXF0 ? 5020 : c;
    if (idx < 0 || idx > 5020)
        return fail(i, type);
    if (!m_inObject[idx])
        m_touched.push_back(static_cast<short>(idx));
    int n = ++m_inObject[idx];
    const std::vector<int>& cols = m_map.byCode[idx];
    if (static_cast<int>(cols.size()) >= n) {
        resbuf*& cell = m_cells[static_cast<size_t>(cols[n - 1])];
        if (cell)
            return fail(i, type);
        if (!newCell(&cell, node, item)) {
            outOfMemory(c);
            return fail(i, L"-");
        }
    } else if (cols.size() == 1) {
        resbuf*& cell = m_cells[static_cast<size_t>(cols[0])];
        if (!cell)
            cell = iads_newrb(RBVOID);
        if (!combineCell(m_rs, cell, item, c, &m_joins[static_cast<size_t>(cols[0])], &m_room))
            return fail(i, L"-");
    } else {
        readerMessage(strformat(L"ERROR: Cannot locate column %d count=%d.", c == RTDXF0 ? 0 : c, n), true, false, true);
        return fail(i, L"-");
    }
    appendOrdinal(&m_ordinals, c);
    if (n >= 5000 && n % 1000 == 0 &&
        readerPoll(n, 1000, strformat(L"Reading drawing file: %d objects (%%d repeat codes)", static_cast<int>(k)), -1, false)) {
        readerMessage(L"DXF file read cancelled.", true, false, true);
        return fail(i, L"-");
    }
    return true;
}

// The object's key: its handle when it has one (the first of a joined list), else the engine's
// key made of its names.
resbuf* RowPass::keyCell(const wchar_t* type, const CString& context)
{
    const resbuf* h = m_map.g5 >= 0 ? m_cells[m_map.g5] : nullptr;
    bool textHandle = h && dxftypebasic(h->type) == RTSTR && h->value.text && *h->value.text;
    resbuf* rb = iads_newrb(RTSTR);
    if (textHandle && !eqNoCase(type, L"DIMSTYLE") && !eqNoCase(type, L"SECTION") && !eqNoCase(type, L"ENDSEC") &&
        !prefixNoCase(context, L"HEADER,")) {
        size_t n = wcscspn(h->value.text, L",");
        wchar_t* text = static_cast<wchar_t*>(iads_malloc((n + 1) * sizeof(wchar_t)));
        if (text) {
            wmemcpy(text, h->value.text, n);
            text[n] = 0;
        }
        rb->value.text = text;
        return rb;
    }
    CString handle = cellText(m_map.g5);
    bool plain = !handle.IsEmpty() && !eqNoCase(type, L"DIMSTYLE") && !prefixNoCase(context, L"HEADER,");
    CString key = plain ? eng::key(handle, L"", L"", L"", L"", type, context, L"")
                        : eng::key(handle, cellText(m_map.g9), cellText(m_map.g2), cellText(m_map.g1),
                                   cellText(m_map.g105), type, context, cellText(m_map.g320));
    rb->value.text = iads_strdup(key);
    return rb;
}

bool RowPass::groupObject(INT_PTR k, size_t begin, size_t end, const CString& context, IRbl* built)
{
    for (short t : m_touched)
        m_inObject[t] = 0;
    m_touched.clear();
    m_ordinals.clear();
    rblist* node = m_cursor.seek(begin);
    if (!node || !node->rb)
        return fail(begin);
    // The object's type stays readable: the first item's cell lives until the row is made.
    const resbuf* first = node->rb;
    const wchar_t* type = dxftypebasic(first->type) == RTSTR && first->value.text ? first->value.text : L"";
    for (size_t i = begin; i < end; ++i, m_cursor.advance()) {
        node = m_cursor.node();
        if (!node)
            return fail(i, type);
        if (!placeItem(k, i, node, type))
            return false;
    }
    if (m_map.ordinals >= 0)
        m_cells[m_map.ordinals] = textCell(m_ordinals);
    if (m_map.key >= 0) {
        resbuf* rb = keyCell(type, context);
        iads_relrb(m_cells[m_map.key]);
        m_cells[m_map.key] = rb;
    }
    if (m_map.bookmark >= 0) {
        resbuf* rb = iads_newrb(RTINT64);
        rb->value.i64 = lineOf(m_lines, begin);
        m_cells[m_map.bookmark] = rb;
    }
    resbuf* row = linkRow(&m_cells, &m_joins);
    if (!CiMoxelDxfReader::dxfEntityClean(row, type, &m_columns)) {
        readerMessage(strformat(L"ERROR: Cannot clean proxy object on line %d.", static_cast<int>(lineOf(m_lines, begin))),
                     true, false, true);
        iads_relrb(row);
        return fail(begin, L"-");
    }
    built->append(&row);
    if ((k + 1) % 1000 == 0 && readerPoll(static_cast<int>(k + 1), 1000, L"Reading drawing: %d objects", -1, false)) {
        readerMessage(L"DXF file read cancelled.", true, false, true);
        return fail(begin, L"-");
    }
    return true;
}

void RowPass::report() const
{
    if (m_failType != L"-")
        readerMessage(strformat(L"ERROR: Cannot group %s row %d in DXF file line %d.", m_failType.GetString(),
                               static_cast<int>(m_failItem), static_cast<int>(lineOf(m_lines, m_failItem))),
                     true, false, true);
}

// The row pass over the items the cursor walks; see DxfGroupEntities.
bool groupEntities(IRbl* rows, ItemCursor* cursor, size_t total, IRbl& columns, const CUIntArray& lines,
                   const CUIntArray& objectEnds, const CUIntArray& objectStarts, const CStringArray& objectNames)
{
    // Keys of objects without a handle count from this read's first row, selected or not.
    kvdwg::dxfpkvalReset();
    RowPass pass(cursor, columns, lines);
    const bool selector = objectStarts.GetSize() > 0;
    IRbl built;
    size_t begin = 0;
    bool ok = true;
    for (INT_PTR k = 0; ok && k < objectEnds.GetSize(); ++k) {
        size_t end = objectEnds[k];
        if (selector)
            begin = objectStarts[k];
        if (begin < end && end <= total)
            ok = pass.groupObject(k, begin, end, objectNames[k], &built);
        begin = end;
    }
    cursor->freeRest();
    if (!ok) {
        pass.report();
        releaseColumns();
        return false;
    }
    CiMoxelDxfReader::dxVerbatimStash(nullptr, CString());
    releaseColumns();
    rows->attach(&built);
    return true;
}

} // namespace

bool CiMoxelDxfReader::DxfGroupEntities(IRbl* rows, const IRbl& items, IRbl& columns, const CUIntArray& lines,
                                        const CUIntArray& objectEnds, const CUIntArray& objectStarts,
                                        const CStringArray& objectNames)
{
    ItemCursor cursor(const_cast<rblist*>(items.getrbl()), false);
    return groupEntities(rows, &cursor, itemCount(items, lines), columns, lines, objectEnds, objectStarts, objectNames);
}

bool CiMoxelDxfReader::DxfGroupEntities(IRbl* rows, IRbl&& items, IRbl& columns, const CUIntArray& lines,
                                        const CUIntArray& objectEnds, const CUIntArray& objectStarts,
                                        const CStringArray& objectNames)
{
    const size_t total = itemCount(items, lines);
    ItemCursor cursor(items.detach(), true);
    return groupEntities(rows, &cursor, total, columns, lines, objectEnds, objectStarts, objectNames);
}

// ---- Read --------------------------------------------------------------------------------------

namespace {

// Every item as a row of its group code and value: what the user sees when the file is no grid.
// False, with the lists left as they were, when memory runs out.
bool fallback(IRbl* rows, IRbl* columns, const IRbl& items)
{
    IRbl built;
    for (resbuf* item : itemVector(items)) {
        short c = item->type == RTDXF0 ? 0 : item->type;
        resbuf* row = iads_newrb(RTSHORT);
        if (!row)
            return false;
        row->value.i16 = c;
        short basic = dxftypebasic(item->type);
        if (basic == RT3DPOINT || basic == RTPOINT) {
            row->next = iads_newrb(RTREAL);
            if (row->next)
            row->next->value.real = item->value.point[0];
        } else {
            row->next = rbdup1(item);
        }
        if (!row->next) {
            iads_relrb(row);
            return false;
        }
        built.append(&row);
    }
    columns->empty();
    columns->append(IRb(1, L"DXF_GC", 5, L"DXF_GH", 90, 1, 70, 2, 0));
    columns->append(IRb(1, L"DXF_VAL", 5, L"DXF_VAL", 90, 2, 70, 129, 0));
    rows->attach(&built);
    return true;
}

} // namespace

bool CiMoxelDxfReader::DataLoadDxf(IRbl* rows, IRbl* columns, IRb* link)
{
    return kvguard::guarded(L"DataLoadDxf", false, [&]() -> bool {
        if (!rows || !columns)
            return false;
        // Whatever ends the read, an exception too, the next one starts from a clean reader.
        struct ReaderReset {
            ~ReaderReset()
            {
                rs().reader.attach(nullptr);
                rs().quietScan = false;
                releaseColumnsOf(rs());
            }
        } readerReset;
        rs().m_sHandseed.Empty();
        rs().m_sClasses.Empty();
        rs().m_iInsUnits = rs().m_iLUnits = 0;
        rs().m_bComplete = false;
        rs().m_sAcadVer.Empty();
        rs().m_nCodePage = 1252;
        dxVerbatimStash(nullptr, CString());
        rs().loneCoords.clear();

        CStdioFile file;
        if (!openDxf(&file, rs().m_sCurrentFile))
            return false;
        IRbl items;
        CUIntArray lines;
        bool scanned = DxfScan(file, &items, &lines);
        rs().reader.attach(nullptr);
        file.Abort();
        if (!scanned) {
            rs().verbatim.clear();
            return false;
        }
        int lastLine = lines.GetSize() ? static_cast<int>(lines[lines.GetSize() - 1]) : 0;
        readerMessage(strformat(L"Reading drawing (%d lines).", lastLine), true, false, false);

        CUIntArray ends, starts;
        CStringArray names;
        IRbl newRows;
        bool ok = DxfCalcColumns(items, columns, lines, &ends, &starts, &names);
        bool consumed = false;
        if (ok) {
            // The items become the cells (they are not needed after it), so a cell costs no copy and
            // the items' memory serves the rows.
            consumed = true;
            ok = DxfGroupEntities(&newRows, std::move(items), *columns, lines, ends, starts, names);
        }
        if (!ok) {
            rs().verbatim.clear();
            releaseColumns();
            if (consumed) {
                // The row pass used the items up: the fallback form reads them from the file again.
                items.empty();
                lines.RemoveAll();
                rs().loneCoords.clear();
                CStdioFile again;
                if (openDxf(&again, rs().m_sCurrentFile)) {
                    rs().quietScan = true;
                    DxfScan(again, &items, &lines);
                    rs().quietScan = false;
                    rs().reader.attach(nullptr);
                    again.Abort();
                }
                rs().verbatim.clear();
            }
            if (!fallback(rows, columns, items))
                readerMessage(L"ERROR: Not enough memory for the drawing's items.", true, false, true);
            readerMessage(L"Could not read drawing as DXF.", true, false, true);
            return false;
        }
        int objects = newRows.count();
        int ncols = columns->count();
        if (!rs().m_bCombineAll)
            readerMessage(strformat(L"%s %d objects with %d %s group codes.", rs().m_sDxfSections.IsEmpty() ? L"Drawing contains" : L"Loaded",
                             objects, ncols, L"ordinal"),
                         true, false, true);
        else
            readerMessage(strformat(L"%s %d objects.", rs().m_sDxfSections.IsEmpty() ? L"Drawing contains" : L"Loaded", objects), true,
                         false, true);
        if (link) {
            link->set(IRb(rs().m_sHandseed), 5);
            if (CiDxRepo::m_nIDhsdwg) // the drawing whose snapshot was just made
                link->set(IRb(strformat(L"%I64X", CiDxRepo::m_nIDhsdwg)), 6);
            int units = rs().m_iInsUnits;
            if (!units && rs().m_iLUnits == 4 && rs().m_bCombineR12)
                units = 1;
            link->set(IRb(short(units)), 70);
            link->set(IRb(rs().m_sClasses), 301);
        }
        rows->attach(&newRows);
        rs().loneCoords.clear();
        return true;
    });
}

namespace {

// Makes a read's options, facts and file the module's, as a read through the statics leaves them.
void publish(const ReadValues& v)
{
    CiMoxelDxfReader::m_sDxfSections = v.sections;
    CiMoxelDxfReader::m_iPatchFlag = v.patchFlag;
    CiMoxelDxfReader::m_iCleanupFlag = v.cleanupFlag;
    CiMoxelDxfReader::m_bDxfOrdinals = v.ordinals;
    CiMoxelDxfReader::m_bProxyGraphics = v.proxyGraphics;
    CiMoxelDxfReader::m_bCombine310 = v.combine310;
    CiMoxelDxfReader::m_bCombine320 = v.combine320;
    CiMoxelDxfReader::m_bCombineAll = v.combineAll;
    CiMoxelDxfReader::m_bCombineR12 = v.combineR12;
    CiMoxelDxfReader::m_bCombinePoints = v.combinePoints;
    CiMoxelDxfReader::m_bVerbatim = v.verbatim;
    CiMoxelDxfReader::m_sHandseed = v.handseed;
    CiMoxelDxfReader::m_iLUnits = v.lUnits;
    CiMoxelDxfReader::m_iInsUnits = v.insUnits;
    CiMoxelDxfReader::m_sClasses = v.classes;
    CiMoxelDxfReader::m_bComplete = v.complete;
    CiMoxelDxfReader::m_sAcadVer = v.acadVer;
    CiMoxelDxfReader::m_nCodePage = v.codePage;
    CiMoxelDxfReader::m_sCurrentFile = v.currentFile;
    moduleState().verbatim.clear();
}

} // namespace

bool CiMoxelDxfReader::DataLoadDxfFile(const wchar_t* path, IRbl* rows, IRbl* columns, IRb* link)
{
    ReadValues values;
    ReadState state(values);
    {
        std::lock_guard<std::mutex> hold(g_settings);
        takeSettings(link, state);
    }
    values.currentFile = path ? path : L"";
    struct OwnState {
        ReadState* outer;
        explicit OwnState(ReadState* own) : outer(t_read)
        {
            t_read = own;
            kvdwg::dxfpkvalOwn(true);
        }
        ~OwnState()
        {
            t_read = outer;
            std::lock_guard<std::mutex> hold(g_settings);
            kvdwg::dxfpkvalOwn(false);
        }
    };
    bool ok;
    {
        OwnState own(&state);
        ok = DataLoadDxf(rows, columns, link);
    }
    std::lock_guard<std::mutex> hold(g_settings);
    publish(values);
    return ok;
}
