// The text encoding of DXF files. Releases up to 2004 store their text in the drawing's code page
// ($DWGCODEPAGE), later ones in UTF-8. The drawing agent's reader decodes by these rules and every
// writer encodes by them, so that a drawing reads back as it was written.
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgDxfText.h"
#include "MoxelDwgDxfBytes.h"
#include "ExportGuard.h"
#include "PrintMessage.h"
#include "rbutil.h"
#include "strmfc.h"

#include <cstdio>
#include <cwchar>
#include <cwctype>

namespace {

bool isAscii(const wchar_t* text, int length)
{
    for (int i = 0; i < length; ++i)
        if (text[i] >= 0x80)
            return false;
    return true;
}

// Appends text in the encoding when the bytes decode to the same text again (a best-fit or default
// character would change it silently); false, with out as it was, otherwise.
bool appendEncoded(std::string* out, const wchar_t* text, int length, UINT encoding)
{
    if (length == 0)
        return true;
    const DWORD flags = encoding == CP_UTF8 ? WC_ERR_INVALID_CHARS : 0;
    const int n = WideCharToMultiByte(encoding, flags, text, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return false;
    const size_t at = out->size();
    out->resize(at + static_cast<size_t>(n));
    WideCharToMultiByte(encoding, flags, text, length, out->data() + at, n, nullptr, nullptr);
    if (encoding == CP_UTF8)
        return true; // the strict conversion refuses what it cannot hold
    const int m = MultiByteToWideChar(encoding, 0, out->data() + at, n, nullptr, 0);
    std::wstring back(static_cast<size_t>(m > 0 ? m : 0), L'\0');
    if (m > 0)
        MultiByteToWideChar(encoding, 0, out->data() + at, n, back.data(), m);
    if (m == length && wmemcmp(back.data(), text, static_cast<size_t>(length)) == 0)
        return true;
    out->resize(at);
    return false;
}

// The length of the character at text[i] in UTF-16 units: 2 for a surrogate pair, 1 otherwise; 0 for
// half of a pair alone, which no encoding holds.
int characterWidth(const wchar_t* text, int i, int length)
{
    if (IS_HIGH_SURROGATE(text[i]))
        return i + 1 < length && IS_LOW_SURROGATE(text[i + 1]) ? 2 : 0;
    return IS_LOW_SURROGATE(text[i]) ? 0 : 1;
}

void appendEscape(std::string* out, wchar_t unit)
{
    char escape[8];
    snprintf(escape, sizeof(escape), "\\U+%04X", static_cast<unsigned>(unit));
    out->append(escape, 7);
}

// Appends text in a code page, each character it cannot hold as its \U+XXXX escapes; false, with out
// as it was, when the text holds half of a surrogate pair alone.
bool appendEscaped(std::string* out, const wchar_t* text, int length, UINT encoding)
{
    const size_t at = out->size();
    for (int i = 0; i < length;) {
        const int width = characterWidth(text, i, length);
        if (width == 0) {
            out->resize(at);
            return false;
        }
        if (!appendEncoded(out, text + i, width, encoding))
            for (int k = 0; k < width; ++k)
                appendEscape(out, text[i + k]);
        i += width;
    }
    return true;
}

int hexDigit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// The UTF-16 unit of an escape as the writer makes it ("\U+" and four upper-case digits) at s[at];
// -1 when none stands there.
int escapeAt(const std::string& s, size_t at)
{
    if (at + 7 > s.size() || s.compare(at, 3, "\\U+") != 0)
        return -1;
    int unit = 0;
    for (size_t k = at + 3; k < at + 7; ++k) {
        const int digit = hexDigit(s[k]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// The first character of a line that the encoding cannot hold, as "U+XXXX": in a code page, which
// escapes any other, half of a surrogate pair alone.
CString unheldCharacter(const CString& line, UINT encoding)
{
    std::string scratch;
    for (int i = 0; i < line.GetLength(); ++i) {
        const bool pair = IS_HIGH_SURROGATE(line[i]) && i + 1 < line.GetLength() && IS_LOW_SURROGATE(line[i + 1]);
        const int width = pair ? 2 : 1;
        const bool held = encoding == CP_UTF8 ? appendEncoded(&scratch, line.GetString() + i, width, encoding)
                                              : characterWidth(line.GetString(), i, line.GetLength()) > 0;
        if (!held) {
            const unsigned point = pair ? 0x10000u + ((line[i] - 0xD800u) << 10) + (line[i + 1] - 0xDC00u) : line[i];
            return strformat(L"U+%04X", point);
        }
        i += width - 1;
    }
    return L"?";
}

int codeOf(const CStringArray& lines, INT_PTR i)
{
    return i >= 0 && i < lines.GetSize() ? _wtoi(lines[i]) : -1;
}

// Names what a value line belongs to: the header variable, or the object by its handle (group 5, 105
// for a DIMSTYLE) and type, or by type and line number when it has no handle.
CString ownerOf(const CStringArray& lines, INT_PTR valueLine)
{
    INT_PTR k = valueLine - 1;
    while (k >= 0 && codeOf(lines, k) != 0 && codeOf(lines, k) != 9)
        k -= 2;
    if (k < 0)
        return strformat(L"the value at line %Id", valueLine + 1);
    if (codeOf(lines, k) == 9)
        return L"header variable " + lines[k + 1];
    const CString type = lines[k + 1];
    for (INT_PTR i = k + 2; i + 1 < lines.GetSize() && codeOf(lines, i) != 0; i += 2)
        if (codeOf(lines, i) == 5 || codeOf(lines, i) == 105)
            return strformat(L"object %s (%s)", lines[i + 1].GetString(), type.GetString());
    return strformat(L"object %s at line %Id", type.GetString(), k + 1);
}

// The text of a header row's value cell of code (the first such column holding a value).
CString headerValue(const resbuf* row, const CArray<short, short>& codes, short code)
{
    for (INT_PTR c = 0; c < codes.GetSize(); ++c) {
        if (codes[c] != code)
            continue;
        const resbuf* cell = rbfindnth(row, static_cast<unsigned>(c), true);
        if (cell && cell->type != RBVOID && cell->type != RBVOIDRUN)
            return rbstring(cell);
    }
    return CString();
}

} // namespace

bool kvdwg::appendDxfLine(std::string* bytes, const wchar_t* text, int length, UINT encoding)
{
    if (isAscii(text, length)) {
        const size_t at = bytes->size();
        bytes->resize(at + static_cast<size_t>(length));
        char* to = bytes->data() + at;
        for (int k = 0; k < length; ++k)
            to[k] = static_cast<char>(text[k]);
    } else if (!appendEncoded(bytes, text, length, encoding) &&
               (encoding == CP_UTF8 || !appendEscaped(bytes, text, length, encoding))) {
        return false;
    }
    bytes->append("\r\n", 2);
    return true;
}

UINT kvdwg::dxfCodePage(const wchar_t* name)
{
    static const struct {
        const wchar_t* name;
        UINT cp;
    } named[] = {
        {L"BIG5", 950}, {L"GB2312", 936}, {L"KSC5601", 949}, {L"JOHAB", 1361}, {L"MACINTOSH", 10000},
    };
    const CString text = name ? name : L"";
    for (const auto& n : named)
        if (text.CompareNoCase(n.name) == 0)
            return n.cp;
    UINT cp = 0;
    int i = text.GetLength();
    while (i > 0 && iswdigit(text[i - 1]))
        --i;
    if (i < text.GetLength())
        cp = static_cast<UINT>(_wtoi(text.Mid(i)));
    if (text.Left(8).CompareNoCase(L"ISO8859-") == 0 && cp > 0 && cp < 16)
        cp += 28590;
    if (!cp || !IsValidCodePage(cp))
        cp = 1252;
    return cp;
}

bool kvdwg::dxfLegacyRelease(const wchar_t* acadver)
{
    return acadver && *acadver && _wcsicmp(acadver, L"AC1018") <= 0;
}

UINT kvdwg::dxfEncoding(const wchar_t* acadver, const wchar_t* dwgcodepage)
{
    return dxfLegacyRelease(acadver) ? dxfCodePage(dwgcodepage) : CP_UTF8;
}

UINT kvdwg::dxfTextEncoding(const IRbl* rows, const IRbl* cols)
{
    if (!rows || !cols || !rows->getrbl())
        return CP_UTF8;
    const int ncols = cols->count();
    CArray<short, short> codes;
    codes.SetSize(ncols);
    int typePos = -1, variablePos = -1;
    const rblist* node = cols->getrbl();
    for (int c = 0; c < ncols; ++c, node = node->next) {
        const resbuf* code = rbfind(node->rb, 95);
        codes[c] = static_cast<short>(code ? rbint(code, 0) : 0);
        if (codes[c] == RTDXF0 && typePos < 0)
            typePos = c;
        if (codes[c] == 9 && variablePos < 0)
            variablePos = c;
    }
    CString acadver, codepage;
    // The header variables come first; the first section's end is the end of the search. The ring is
    // walked to its head rather than counted: counting walks every row.
    const rblist* head = rows->getrbl();
    for (node = variablePos >= 0 ? head : nullptr; node; node = node->next != head ? node->next : nullptr) {
        const resbuf* type = typePos >= 0 ? rbfindnth(node->rb, static_cast<unsigned>(typePos), true) : nullptr;
        if (type && rbstring(type).CompareNoCase(L"ENDSEC") == 0)
            break;
        const resbuf* variable = rbfindnth(node->rb, static_cast<unsigned>(variablePos), true);
        const CString name = variable ? rbstring(variable) : CString();
        if (name.CompareNoCase(L"$ACADVER") == 0)
            acadver = headerValue(node->rb, codes, 1);
        else if (name.CompareNoCase(L"$DWGCODEPAGE") == 0)
            codepage = headerValue(node->rb, codes, 3);
    }
    return dxfEncoding(acadver, codepage);
}

bool kvdwg::dxfUnescape(std::string* utf8, UINT encoding)
{
    if (!utf8 || encoding == CP_UTF8 || utf8->find("\\U+") == std::string::npos)
        return false;
    std::string out;
    out.reserve(utf8->size());
    bool changed = false;
    for (size_t i = 0; i < utf8->size();) {
        const int unit = escapeAt(*utf8, i);
        wchar_t units[2] = {static_cast<wchar_t>(unit), 0};
        int width = unit < 0 ? 0 : 1;
        if (width && IS_HIGH_SURROGATE(units[0])) {
            const int low = escapeAt(*utf8, i + 7);
            units[1] = static_cast<wchar_t>(low);
            width = low >= 0 && IS_LOW_SURROGATE(units[1]) ? 2 : 0;
        } else if (width && IS_LOW_SURROGATE(units[0])) {
            width = 0;
        }
        // Only what the writer escapes is read back: a character the code page holds stays escaped.
        std::string scratch;
        if (width == 0 || appendEncoded(&scratch, units, width, encoding)) {
            out += (*utf8)[i++];
            continue;
        }
        char character[8];
        const int n = WideCharToMultiByte(CP_UTF8, 0, units, width, character, sizeof(character), nullptr, nullptr);
        out.append(character, static_cast<size_t>(n > 0 ? n : 0));
        i += 7 * static_cast<size_t>(width);
        changed = true;
    }
    if (changed)
        utf8->swap(out);
    return changed;
}

bool kvdwg::dxfFileBytes(std::string* bytes, const CStringArray& lines, UINT encoding)
{
    return kvguard::guarded(L"dxfFileBytes", false, [&]() -> bool {
    if (!bytes)
        return false;
    bytes->clear();
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
        const CString& line = lines[i];
        if (!appendDxfLine(bytes, line.GetString(), line.GetLength(), encoding)) {
            const CString where = encoding == CP_UTF8 ? CString(L"UTF-8") : strformat(L"code page %u", encoding);
            PrintMessage(strformat(L"The character %s of %s, group %d, cannot be written in the drawing's %s.",
                                   unheldCharacter(line, encoding).GetString(), ownerOf(lines, i).GetString(),
                                   codeOf(lines, i - 1), where.GetString()),
                         true, false, true);
            PrintMessage(L"Could not create DXF output.", true, false, true);
            bytes->clear();
            return false;
        }
    }
    return true;
    });
}
