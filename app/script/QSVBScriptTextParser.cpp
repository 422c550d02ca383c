/*
 * Cuts script text into pieces, one per ParseNext call: a procedure as header, body and footer, or
 * a single line outside any procedure. ReadLine advances the position, ParseProcedureHeader
 * decides which kind of piece a line starts, and IsEndLine finds the matching close. The caller
 * feeds each returned position back in until null comes, which can accompany the last piece.
 */
#include "QSVBScriptTextParser.h"

IMPLEMENT_DYNAMIC(CQSVBScriptTextParser, CQSTextParser)

LPCWSTR CQSVBScriptTextParser::KeywordThenBlanks(LPCWSTR p, LPCWSTR keyword)
{
    size_t n = wcslen(keyword);
    // p[n] is read only after n characters matched, so it lies at most on the terminator;
    // requiring a blank keeps "Subtotal" from passing as "sub".
    if (_wcsnicmp(p, keyword, n) != 0 || !IsBlank(p[n]))
        return nullptr;
    return SkipBlanks(p + n);
}

CString CQSVBScriptTextParser::ReadLine(LPCWSTR& pos)
{
    LPCWSTR end = pos;
    while (*end && *end != L'\r' && *end != L'\n')
        ++end;
    CString line(pos, static_cast<int>(end - pos));
    line += L"\r\n";
    if (*end == L'\r')
        ++end;
    if (*end == L'\n')
        ++end;
    pos = end;
    return line;
}

BOOL CQSVBScriptTextParser::IsEndLine(LPCWSTR line, BOOL bFunction)
{
    if (!line)
        return FALSE;
    LPCWSTR p = KeywordThenBlanks(SkipBlanks(line), L"end");
    if (!p)
        return FALSE;
    LPCWSTR kind = bFunction ? L"function" : L"sub";
    size_t n = wcslen(kind);
    // "End Subject" must not close a Sub, while "End Sub ' done" does.
    return _wcsnicmp(p, kind, n) == 0 && !IsLetterOrDigit(p[n]);
}

BOOL CQSVBScriptTextParser::ParseProcedureHeader(LPCWSTR line, CString& sObject, CString& sProcedure,
                                                 BOOL& bFunction)
{
    if (!line)
        return FALSE;
    LPCWSTR p = SkipBlanks(line);
    LPCWSTR name = KeywordThenBlanks(p, L"function");
    BOOL function = name != nullptr;
    if (!name)
        name = KeywordThenBlanks(p, L"sub");
    if (!name || !IsLetter(*name))
        return FALSE;
    LPCWSTR end = name;
    while (IsLetterOrDigit(*end))
        ++end;
    if (*end != L'_') {
        sObject.Empty();
        sProcedure = CString(name, static_cast<int>(end - name));
        bFunction = function;
        return TRUE;
    }
    // The event is everything after the first underscore: cutting it at the next underscore would
    // give Grid_Cell_Changed and Grid_Cell_Added one name, and the module room for only one of them.
    LPCWSTR event = end + 1;
    // "Sub Grid_()" names no event and is refused, so ParseNext hands it back as a loose line.
    if (!IsLetterOrDigit(*event))
        return FALSE;
    LPCWSTR eventEnd = event;
    while (IsLetterOrDigit(*eventEnd) || *eventEnd == L'_')
        ++eventEnd;
    sObject = CString(name, static_cast<int>(end - name));
    sProcedure = CString(event, static_cast<int>(eventEnd - event));
    bFunction = function;
    return TRUE;
}

void CQSVBScriptTextParser::GetEndLine(CString& sLine, BOOL bFunction)
{
    sLine = bFunction ? L"End Function" : L"End Sub";
}

LPCWSTR CQSVBScriptTextParser::ParseNext(LPCWSTR pos, CString& sObject, CString& sProcedure, CString& sHeader,
                                         CString& sBody, CString& sFooter)
{
    if (!pos)
        return nullptr;
    CString line = ReadLine(pos);
    BOOL function = FALSE;
    if (!ParseProcedureHeader(line, sObject, sProcedure, function)) {
        sObject.Empty();
        sProcedure.Empty();
        sBody = line;
        return *pos ? pos : nullptr;
    }
    sHeader = line;
    bool ended = false;
    while (*pos) {
        line = ReadLine(pos);
        if (IsEndLine(line, function)) {
            sFooter = line;
            ended = true;
            break;
        }
        // Lines are appended, so the caller must pass sBody in empty.
        sBody += line;
    }
    // When the text runs out before the close, a footer is supplied so that the piece is still a
    // complete procedure.
    if (!ended) {
        GetEndLine(sFooter, function);
        sFooter += L"\r\n";
        return nullptr;
    }
    // The blank lines behind a procedure belong to no piece: the module puts one blank line after
    // every procedure when it joins them.
    while (*pos == L'\r' || *pos == L'\n') {
        // pos stands on a break, so ReadLine takes just that one; a line holding blanks ends the
        // loop and becomes a piece of its own.
        LPCWSTR next = pos;
        ReadLine(next);
        pos = next;
    }
    return *pos ? pos : nullptr;
}
