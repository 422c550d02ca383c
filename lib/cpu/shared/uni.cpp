// Text encodings.
#include "uni.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

namespace {

// Each mark ends in 0x01, a value that occurs in no mark. Zero cannot end them, because the UTF-32
// marks contain zero bytes.
const BYTE kMarkUtf8[] = {0xEF, 0xBB, 0xBF, 0x01};
const BYTE kMarkUtf16[] = {0xFF, 0xFE, 0x01};
const BYTE kMarkUtf16BE[] = {0xFE, 0xFF, 0x01};
const BYTE kMarkUtf32[] = {0xFF, 0xFE, 0x00, 0x00, 0x01};
const BYTE kMarkUtf32BE[] = {0x00, 0x00, 0xFE, 0xFF, 0x01};
const BYTE kMarkNone[] = {0x01};

size_t markLength(const BYTE* mark)
{
    size_t n = 0;
    while (mark[n] != 0x01)
        ++n;
    return n;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Writes the lowest byte first. Big-endian output therefore depends on the caller swapping the
// value with UniCharConv beforehand: 0x0041 becomes 0x4100 for UTF-16BE and is written as 00 41.
void putUnit(std::string& out, DWORD value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Brackets count as not plain because they delimit escapes; a literal [ is written as [5B], so
// decode can tell the two apart.
bool plain(DWORD unit)
{
    return unit >= 32 && unit <= static_cast<DWORD>(isbin_asciihigh) && unit != '[' && unit != ']';
}

void escapeUnit(std::string& out, DWORD unit, int unitSize)
{
    if (plain(unit)) {
        out += static_cast<char>(unit);
        return;
    }
    // The digit count carries the width, which decode turns back into a byte count. A line feed is
    // [0A] as a one-byte unit but [000A] as a two-byte unit.
    char text[16];
    if (unitSize == 1 && unit < 256)
        snprintf(text, sizeof text, "[%02X]", static_cast<unsigned>(unit));
    else if (unitSize <= 2 && unit < 65536)
        snprintf(text, sizeof text, "[%04X]", static_cast<unsigned>(unit));
    else
        snprintf(text, sizeof text, "[%08X]", static_cast<unsigned>(unit));
    out += text;
}

// Decodes escaped binary text; false on a malformed escape.
bool decode(const char* text, int uni, std::string& out, int* widest)
{
    int unit = UniInfo(uni)->unit;
    for (const char* p = text; *p; ++p) {
        if (*p != '[') {
            // An unescaped character takes a full unit of the target encoding, in that encoding's
            // byte order.
            putUnit(out, UniCharConv(static_cast<BYTE>(*p), uni), unit);
            continue;
        }
        DWORD value = 0;
        int digits = 0;
        const char* q = p + 1;
        for (; *q && *q != ']' && q - p <= 31; ++q) {
            int v = hexValue(*q);
            // More than eight digits would overflow the 32-bit value, so they count as malformed,
            // just like a non-hex character.
            if (v < 0 || ++digits > 8)
                return false;
            value = (value << 4) | static_cast<DWORD>(v);
        }
        if (*q != ']' || digits == 0)
            return false;
        if (uni == eUniUtf16BE || uni == eUniUtf32BE)
            value = UniCharConv(value, uni);
        // Here the width follows the digits written, not the encoding's unit: [0A] gives one byte,
        // [000A] two, and an odd count rounds up, so [123] gives two.
        int bytes = (digits + 1) / 2;
        putUnit(out, value, bytes);
        // The maximum is only ever raised here, so the caller must set it to a starting value.
        // Unescaped characters do not affect it.
        if (widest && bytes > *widest)
            *widest = bytes;
        // Leaves p on the closing bracket; the loop's increment then steps past it.
        p = q;
    }
    return true;
}

// A negative length means zero-terminated text. The first call measures and the second converts.
// Null or zero-length input returns early, since the system call treats a length of zero as an
// error.
std::wstring utf8ToWide(const char* text, int length)
{
    if (!text || !length)
        return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, length, wide.data(), n);
    // With a negative length the system also converts the terminator, which is removed here. With
    // an explicit length a trailing zero is data and stays.
    if (length < 0 && !wide.empty() && wide.back() == 0)
        wide.pop_back();
    return wide;
}

std::string wideToUtf8(const wchar_t* text, int length)
{
    if (!text || !length)
        return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string bytes(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, bytes.data(), n, nullptr, nullptr);
    if (length < 0 && !bytes.empty() && bytes.back() == 0)
        bytes.pop_back();
    return bytes;
}

} // namespace

// The eUniNone row must stay last, since the searches stop there. UTF-32 must come after UTF-16:
// its mark FF FE 00 00 also begins with the UTF-16 mark, and UniFindSig keeps the last match.
const INFOUNI rUnicodeInfo[] = {
    {eUniUtf8, L"UTF-8", "[EF][BB][BF]", kMarkUtf8, 1},
    {eUniUtf16, L"UTF-16/UCS-2, Unicode", "[FF][FE]", kMarkUtf16, 2},
    {eUniUtf16BE, L"UTF-16/UCS-2, big endian", "[FE][FF]", kMarkUtf16BE, 2},
    {eUniUtf32, L"UTF-32/UCS-4, little endian", "[FF][FE][00][00]", kMarkUtf32, 4},
    {eUniUtf32BE, L"UTF-32/UCS-4, big endian", "[00][00][FE][FF]", kMarkUtf32BE, 4},
    {eUniNone, L"ANSI", "", kMarkNone, 1},
};

int isbin_asciihigh = 126;

// An unknown value yields the final ANSI row with a one-byte unit, so the result is not null and
// callers use it without a check.
const INFOUNI* UniInfo(int uni)
{
    const INFOUNI* row = rUnicodeInfo;
    while (row->eUni != eUniNone && row->eUni != uni)
        ++row;
    return row;
}

// Reads a whole unit without knowing the buffer's size, so the caller must ensure that 1, 2 or 4
// bytes are there. UTF-8 yields a single byte, not a decoded character.
DWORD UniBufToChar(const void* data, int uni)
{
    const BYTE* b = static_cast<const BYTE*>(data);
    switch (uni) {
    case eUniNone:
    case eUniUtf8:
        return b[0];
    case eUniUtf16:
        return b[0] | (b[1] << 8);
    case eUniUtf16BE:
        return b[1] | (b[0] << 8);
    case eUniUtf32:
        // The top byte is widened to DWORD before the shift, because 0x80 or more shifted by 24
        // would not fit in a signed int.
        return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<DWORD>(b[3]) << 24);
    case eUniUtf32BE:
        return b[3] | (b[2] << 8) | (b[1] << 16) | (static_cast<DWORD>(b[0]) << 24);
    default:
        return 0;
    }
}

// Converts between a unit's numeric value and the form putUnit must write. The swap is its own
// inverse, so it serves both directions: UTF-16BE turns 0x1234 into 0x3412, and UTF-32BE turns
// 0x12345678 into 0x78563412.
DWORD UniCharConv(DWORD unit, int uni)
{
    switch (uni) {
    case eUniNone:
    case eUniUtf8:
    case eUniUtf16:
    case eUniUtf32:
        return unit;
    case eUniUtf16BE:
        return (unit & 0xFFFF0000) | ((unit & 0xFF) << 8) | ((unit >> 8) & 0xFF);
    case eUniUtf32BE:
        return ((unit & 0xFF) << 24) | ((unit & 0xFF00) << 8) | ((unit >> 8) & 0xFF00) | (unit >> 24);
    default:
        return 0;
    }
}

int UniFindSig(const BYTE* data, size_t size, int* markLen, bool sniff)
{
    int found = eUniNone;
    size_t foundLength = 0;
    // Runs through the whole table instead of stopping at the first hit, so the longer UTF-32 mark
    // can replace a UTF-16 match.
    for (const INFOUNI* row = rUnicodeInfo; row->eUni != eUniNone; ++row) {
        size_t n = markLength(row->markBytes);
        if (n && n <= size && !memcmp(data, row->markBytes, n)) {
            found = row->eUni;
            foundLength = n;
        }
    }
    if (markLen)
        *markLen = static_cast<int>(foundLength);
    if (found != eUniNone || !sniff || size < 2)
        return found;
    // Without a mark, the first byte that looks like a UTF-8 lead byte decides, by whether a
    // continuation byte follows: C3 A9 gives UTF-8, C3 20 gives none. Pure ASCII reaches the end
    // and also gives none.
    for (size_t i = 0; i + 1 < size; ++i) {
        BYTE c = data[i];
        if ((c & 0xE0) == 0xC0 || (c & 0xF0) == 0xE0 || (c & 0xF8) == 0xF0)
            return (data[i + 1] & 0xC0) == 0x80 ? eUniUtf8 : eUniNone;
    }
    return eUniNone;
}

// The result comes from _strdup, so the caller releases it with free. Null is treated as empty
// text.
char* unitoutf8(const wchar_t* text)
{
    std::string bytes = wideToUtf8(text ? text : L"", -1);
    return _strdup(bytes.c_str());
}

wchar_t* utf8touni(const char* text)
{
    std::wstring wide = utf8ToWide(text ? text : "", -1);
    return _wcsdup(wide.c_str());
}

// The size counts characters including the terminator: "hello" with size 4 gives "hel". A size of
// zero or less leaves the buffer untouched.
wchar_t* strtowcs(wchar_t* buffer, const char* text, int size)
{
    if (!text || !buffer)
        return nullptr;
    if (size <= 0)
        return buffer;
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    // At least one zero character is kept, so a failed conversion ends as an empty string.
    std::wstring wide(n > 0 ? n : 1, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
    size_t copy = wcslen(wide.c_str());
    if (copy > static_cast<size_t>(size) - 1)
        copy = size - 1;
    wmemcpy(buffer, wide.c_str(), copy);
    buffer[copy] = 0;
    return buffer;
}

// A negative count means zero-terminated input. Bytes 41 5B 0A become A[5B][0A]. Zero bytes are
// escaped as [00], so the text holds no embedded zero and _strdup copies all of it. The caller
// frees the result.
char* atosbinh(const void* bytes, int count)
{
    if (!bytes)
        return _strdup("");
    if (count < 0)
        count = static_cast<int>(strlen(static_cast<const char*>(bytes)));
    if (count >= 1073741823)
        return nullptr;
    std::string out;
    out.reserve(count);
    const BYTE* b = static_cast<const BYTE*>(bytes);
    for (int i = 0; i < count; ++i)
        escapeUnit(out, b[i], 1);
    return _strdup(out.c_str());
}

// Null means a malformed escape or no memory, and the count is then zero. Null text is not an
// error: it yields an allocated, empty result. The caller frees the block.
BYTE* sbintoah(const char* text, int* count, int uni, int* widest)
{
    if (count)
        *count = 0;
    std::string out;
    if (text && !decode(text, uni, out, widest))
        return nullptr;
    BYTE* result = static_cast<BYTE*>(malloc(out.size() + 1));
    if (!result)
        return nullptr;
    memcpy(result, out.data(), out.size());
    // This extra zero is not included in the count.
    result[out.size()] = 0;
    if (count)
        *count = static_cast<int>(out.size());
    return result;
}

std::string uniToAnsiBytes(const BYTE* data, size_t size, int uni, bool escape)
{
    std::string out;
    size_t unit = UniInfo(uni)->unit;
    if (!data || unit > size)
        return out;
    // An incomplete unit at the end is dropped.
    for (size_t i = 0; i + unit <= size; i += unit) {
        DWORD c = UniBufToChar(data + i, uni);
        if (escape)
            escapeUnit(out, c, static_cast<int>(unit));
        else
            out += (c >= 1 && c <= 255) ? static_cast<char>(c) : '?';
    }
    return out;
}

std::string ansiToUniBytes(const std::string& text, int uni, bool escaped, bool* failed)
{
    std::string out;
    if (failed)
        *failed = false;
    if (escaped) {
        if (!decode(text.c_str(), uni, out, nullptr)) {
            if (failed)
                *failed = true;
            // A failure and an empty text both return an empty string; the flag alone tells them
            // apart.
            return {};
        }
        return out;
    }
    int unit = UniInfo(uni)->unit;
    // The cast to BYTE prevents sign extension: as a signed char, E9 would otherwise widen to
    // FFFFFFE9 instead of E9.
    for (char c : text)
        putUnit(out, UniCharConv(static_cast<BYTE>(c), uni), unit);
    return out;
}

std::string uniToUniBytes(const std::string& bytes, int from, int to)
{
    if (from == to)
        return bytes;
    std::string source = bytes;
    // UTF-8 units are single bytes, not characters, so the text is first turned into UTF-16, which
    // then acts as the source for the steps below.
    if (from == eUniUtf8) {
        std::wstring wide = utf8ToWide(bytes.data(), static_cast<int>(bytes.size()));
        source.assign(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
        from = eUniUtf16;
        if (from == to)
            return source;
    }
    size_t unit = UniInfo(from)->unit;
    // Input that ends in a partial unit is refused with an empty result. This also keeps the loop
    // below from reading past the end.
    if (source.size() % unit)
        return {};
    if (to == eUniUtf8) {
        // The recursion is one level deep, since its target is UTF-16; a source already in UTF-16
        // comes straight back.
        std::string wide = uniToUniBytes(source, from, eUniUtf16);
        return wideToUtf8(reinterpret_cast<const wchar_t*>(wide.data()), static_cast<int>(wide.size() / 2));
    }
    int targetUnit = UniInfo(to)->unit;
    std::string out;
    for (size_t i = 0; i < source.size(); i += unit)
        putUnit(out, UniCharConv(UniBufToChar(source.data() + i, from), to), targetUnit);
    return out;
}

namespace {
// Bytes as a string whose buffer also ends with a zero unit of every width, so that a result in a
// wide encoding can be read as a terminated string of its units.
CStringA bytesOf(const std::string& s)
{
    CStringA result;
    int n = static_cast<int>(s.size());
    char* p = result.GetBuffer(n + 4);
    memcpy(p, s.data(), n);
    memset(p + n, 0, 4);
    // The explicit length keeps embedded zeros; without it the string would be cut at the first
    // zero byte.
    result.ReleaseBuffer(n);
    return result;
}
std::string stdOf(const CStringA& s)
{
    // Passing the length keeps embedded zeros, which are common in wide encodings.
    return std::string(s.GetString(), s.GetLength());
}
} // namespace

int UniFindSig(const CByteArray& data, int* markLen, bool sniff)
{
    return UniFindSig(data.GetData(), static_cast<size_t>(data.GetSize()), markLen, sniff);
}

CStringA UniToAnsi(const void* bytes, int count, int uni, bool escape)
{
    if (count < 0)
        return CStringA();
    return bytesOf(uniToAnsiBytes(static_cast<const BYTE*>(bytes), count, uni, escape));
}

CStringA AnsiToUni(const CStringA& text, int uni, bool escaped)
{
    return bytesOf(ansiToUniBytes(stdOf(text), uni, escaped));
}

bool AnsiToUni(CStringA* out, const CStringA& text, int uni, bool escaped)
{
    bool failed = false;
    std::string bytes = ansiToUniBytes(stdOf(text), uni, escaped, &failed);
    // On failure the output is overwritten with an empty string, not left as it was.
    if (out)
        *out = bytesOf(bytes);
    return !failed;
}

CStringA UniToUni(const CStringA& bytes, int from, int to)
{
    return bytesOf(uniToUniBytes(stdOf(bytes), from, to));
}

CStringA UniToUni(const CString& text, int to)
{
    if (to == eUniUtf8)
        return UniToUtf8(text);
    // A CString holds UTF-16 here, so its characters are viewed as bytes and the length is scaled
    // from characters to bytes.
    std::string bytes(reinterpret_cast<const char*>(text.GetString()), text.GetLength() * sizeof(wchar_t));
    return bytesOf(uniToUniBytes(bytes, eUniUtf16, to));
}

CStringA UniToUtf8(const wchar_t* text)
{
    return bytesOf(wideToUtf8(text, -1));
}

CString Utf8ToUni(const char* text)
{
    CString out;
    Utf8ToUni(&out, text, -1);
    return out;
}

bool Utf8ToUni(CString* out, const char* text, int length)
{
    if (!text) {
        if (out)
            out->Empty();
        return false;
    }
    if (length < 0)
        length = static_cast<int>(strlen(text));
    bool ascii = true;
    for (int i = 0; i < length && ascii; ++i)
        ascii = static_cast<BYTE>(text[i]) < 128;
    std::wstring wide;
    if (ascii)
        wide.assign(text, text + length); // plain ASCII widens directly
    else
        wide = utf8ToWide(text, length);
    if (out)
        *out = CString(wide.data(), static_cast<int>(wide.size()));
    // Empty input counts as success; false means that non-empty text converted to nothing, or,
    // above, that the text was null.
    return length == 0 || !wide.empty();
}

CString atosbin(const CStringA& bytes)
{
    char* text = atosbinh(bytes.GetString(), bytes.GetLength());
    CString result(text ? text : "");
    free(text);
    return result;
}

CStringA sbintoa(const CString& text, int uni, bool* failed, int* widest)
{
    CStringA narrow(text); // escaped text is ASCII
    int count = 0;
    BYTE* bytes = sbintoah(narrow, &count, uni, widest);
    // A null block marks failure, while valid empty text gives a non-null block with a count of
    // zero.
    if (failed)
        *failed = bytes == nullptr;
    CStringA result;
    if (bytes)
        result = CStringA(reinterpret_cast<const char*>(bytes), count);
    free(bytes);
    return result;
}

bool sbintoa(CStringA* out, const CString& text, int uni, int* widest)
{
    bool failed = false;
    CStringA bytes = sbintoa(text, uni, &failed, widest);
    if (out)
        *out = bytes;
    return !failed;
}

// The encoding governs just the unescaping; the resulting bytes are then widened through the
// calling thread's ANSI code page. Passing explicit lengths keeps embedded zeros and adds no
// terminator.
CString sbintow(const CString& text, int uni, bool* failed, int* widest)
{
    CStringA bytes = sbintoa(text, uni, failed, widest);
    int n = MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.GetString(), bytes.GetLength(), nullptr, 0);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.GetString(), bytes.GetLength(), wide.data(), n);
    return CString(wide.data(), n);
}

bool sbintow(CString* out, const CString& text, int uni, int* widest)
{
    bool failed = false;
    CString result = sbintow(text, uni, &failed, widest);
    if (out)
        *out = result;
    return !failed;
}

// Both first and count are in hex digits, not bytes, with the high half of each byte first. For
// bytes AB CD, first 1 and count 2 give "bc". The count is capped at 127, and the caller must
// supply enough bytes for the range.
CString id_str(const BYTE* bytes, int first, int count)
{
    static const wchar_t digits[] = L"0123456789abcdef";
    CString text;
    if (!bytes || first < 0)
        return text;
    if (count > 127)
        count = 127;
    for (int i = first; i < first + count; ++i) {
        BYTE b = bytes[i / 2];
        text += digits[(i % 2) ? (b & 0xF) : (b >> 4)];
    }
    return text;
}
