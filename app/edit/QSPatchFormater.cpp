#include "QSPatchFormater.h"

IMPLEMENT_DYNAMIC(CQSPatchFormater, CQSGenericFormater)

namespace {

BOOL dwpIsLineEnd(WCHAR c) { return c == L'\r' || c == L'\n'; }
BOOL dwpIsKeyDigit(WCHAR c) { return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'); }

BOOL dwpStartsWith(LPCWSTR text, int length, int pos, LPCWSTR prefix)
{
    for (int i = 0; prefix[i]; i++)
        if (pos + i >= length || text[pos + i] != prefix[i]) return FALSE;
    return TRUE;
}

BOOL dwpIsBlockLine(LPCWSTR text, int length, int pos)
{
    return dwpStartsWith(text, length, pos, L"; update (") || dwpStartsWith(text, length, pos, L"; delete (") ||
           dwpStartsWith(text, length, pos, L"; append (") || dwpStartsWith(text, length, pos, L"; eof");
}

// The class of a record line's key (the text up to the first tab): a handle of 1 to 16 upper-case
// hexadecimal digits, or a "$", "L" or "X" key; 0 for anything else.
WORD dwpKeyClass(LPCWSTR text, int start, int end)
{
    WCHAR first = text[start];
    if (first == L'$' || first == L'L' || first == L'X') return QSTC_CONSTANT;
    if (end - start < 1 || end - start > 16) return 0;
    for (int i = start; i < end; i++)
        if (!dwpIsKeyDigit(text[i])) return 0;
    return QSTC_NUMBER;
}

} // namespace

CQSPatchFormater::CQSPatchFormater()
{
    SetCaseSensitive(TRUE);
    SetTokenHook(TRUE);
}

// Every token is the hook's: the line kind decides, and a record's values are never coloured.
BOOL CQSPatchFormater::LineHook(LPCWSTR text, int length, WORD*, BOOL atLineStart, int* tokenStart, int* pos,
                                WORD* tokenClass, int*)
{
    if (!text) return FALSE;
    int start = *pos, end = start;
    while (end < length && !dwpIsLineEnd(text[end])) end++;
    *tokenStart = start;
    *pos = end;
    *tokenClass = 0;
    if (!atLineStart) return TRUE;
    if (text[start] == L';') {
        *tokenClass = dwpIsBlockLine(text, length, start) ? QSTC_KEYWORD : QSTC_COMMENT;
        return TRUE;
    }
    int key = start;
    while (key < end && text[key] != L'\t') key++;
    *pos = key;
    *tokenClass = dwpKeyClass(text, start, key);
    return TRUE;
}
