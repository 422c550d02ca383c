/*
 * Finds out how a script file's bytes are encoded and turns them into a CString.
 * QSScriptBytesToText gets the encoding and the mark's length from QSGetScriptEncoding, skips the
 * mark and hands the rest to MultiByteToWideChar or to the unit-by-unit wideToText.
 */
#include "QSScriptEncoding.h"

namespace {

bool isUtf8BeyondAscii(const BYTE* data, size_t size)
{
    bool beyond = false;
    for (size_t i = 0; i < size && !beyond; ++i)
        beyond = data[i] >= 0x80;
    if (!beyond || size > 0x7FFFFFFF)
        return false;
    // The flag makes the call return 0 at an invalid sequence, such as byte E9 followed by a
    // space, which then counts as ANSI text.
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(data),
                               static_cast<int>(size), nullptr, 0) > 0;
}

CString multiByteToText(UINT codePage, const BYTE* data, size_t size)
{
    CString text;
    if (!size)
        return text;
    if (size > 0x7FFFFFFF)
        AfxThrowMemoryException();
    const char* bytes = reinterpret_cast<const char*>(data);
    // The first call only measures. With an explicit size no terminator is counted, so n is the
    // exact text length for ReleaseBuffer.
    int n = MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(size), nullptr, 0);
    if (n <= 0)
        return text;
    wchar_t* out = text.GetBuffer(n);
    MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(size), out, n);
    text.ReleaseBuffer(n);
    return text;
}

void appendCodePoint(CString& text, DWORD cp)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        text += L'\xFFFD';
    } else if (cp >= 0x10000) {
        // Splits into a surrogate pair: 1F600 becomes F600, which gives D83D and DE00.
        cp -= 0x10000;
        text += static_cast<wchar_t>(0xD800 + (cp >> 10));
        text += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    } else {
        text += static_cast<wchar_t>(cp);
    }
}

CString wideToText(const BYTE* data, size_t size, int encoding)
{
    size_t unit = static_cast<size_t>(UniInfo(encoding)->unit);
    CString text;
    text.Preallocate(static_cast<int>(size / 2 + 1));
    // With 7 bytes of UTF-16, 6 are decoded as three units and the odd one becomes a single
    // U+FFFD.
    size_t whole = size - size % unit;
    for (size_t i = 0; i < whole; i += unit) {
        DWORD value = UniBufToChar(data + i, encoding);
        if (unit == 2)
            text += static_cast<wchar_t>(value);
        else
            appendCodePoint(text, value);
    }
    if (whole != size)
        text += L'\xFFFD';
    return text;
}

} // namespace

int QSGetScriptEncoding(const BYTE* data, size_t size, int* markLength)
{
    if (markLength)
        *markLength = 0;
    if (!data || !size)
        return eUniNone;
    int mark = 0;
    int found = UniFindSig(data, size, &mark, false);
    if (mark) {
        if (markLength)
            *markLength = mark;
        return found;
    }
    if (size % 2 == 0) {
        size_t zerosEven = 0;
        size_t zerosOdd = 0;
        for (size_t i = 0; i < size; ++i)
            if (!data[i])
                ++(i % 2 ? zerosOdd : zerosEven);
        // "Hi" in little endian is 48 00 69 00, with both zeros at odd offsets. A tie also goes to
        // little endian.
        if (zerosEven + zerosOdd)
            return zerosEven > zerosOdd ? eUniUtf16BE : eUniUtf16;
    }
    return isUtf8BeyondAscii(data, size) ? eUniUtf8 : eUniNone;
}

CString QSScriptBytesToText(const BYTE* data, size_t size, int* encoding)
{
    int mark = 0;
    int found = QSGetScriptEncoding(data, size, &mark);
    if (encoding)
        *encoding = found;
    if (!data)
        return CString();
    data += mark;
    size -= static_cast<size_t>(mark);
    switch (found) {
    case eUniUtf8:
        return multiByteToText(CP_UTF8, data, size);
    case eUniUtf16:
    case eUniUtf16BE:
    case eUniUtf32:
    case eUniUtf32BE:
        return wideToText(data, size, found);
    default:
        return multiByteToText(CP_ACP, data, size);
    }
}
