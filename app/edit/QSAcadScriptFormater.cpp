/*
 * Colours the first token of an AutoCAD script line as a comment or a command and leaves the rest
 * of the line to the generic tokenizer, which the constructor sets up for quoted texts, numbers
 * and coordinates.
 */
#include "QSAcadScriptFormater.h"

IMPLEMENT_DYNAMIC(CQSAcadScriptFormater, CQSGenericFormater)

namespace {

BOOL scrIsLineEnd(WCHAR c) { return c == L'\r' || c == L'\n'; }
BOOL scrIsCommandPrefix(WCHAR c) { return c == L'_' || c == L'.' || c == L'-' || c == L'+' || c == L'\''; }

} // namespace

CQSAcadScriptFormater::CQSAcadScriptFormater()
{
    SetCaseSensitive(FALSE);
    SetTokenHook(TRUE);
    SetStringDelimiters(L"\"");
    SetOperators(L",@<*");
    SetNumberChars(L".");
}

BOOL CQSAcadScriptFormater::LineHook(LPCWSTR text, int length, WORD*, BOOL atLineStart, int* tokenStart, int* pos,
                                     WORD* tokenClass, int*)
{
    if (!text || !atLineStart) return FALSE;
    int start = *pos, p = start;
    if (text[p] == L';') {
        while (p < length && !scrIsLineEnd(text[p])) p++;
        *tokenClass = QSTC_COMMENT;
    } else {
        while (p < length && scrIsCommandPrefix(text[p])) p++;
        int word = p;
        while (p < length && IsIdentifierChar(text[p])) p++;
        // A line of LISP, a number or a point is no command: the ordinary rules colour it.
        if (p == word || !IsLetter(text[word])) return FALSE;
        *tokenClass = QSTC_KEYWORD;
    }
    *tokenStart = start;
    *pos = p;
    return TRUE;
}
