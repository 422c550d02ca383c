/*
 * Hands module text back in one piece and recognises function headers by a left-to-right scan that
 * writes its outputs only on success, so a rejected line leaves the caller's strings untouched.
 */
#include "QSJScriptTextParser.h"

IMPLEMENT_DYNAMIC(CQSJScriptTextParser, CQSTextParser)

LPCWSTR CQSJScriptTextParser::ParseNext(LPCWSTR pos, CString& sObject, CString& sProcedure, CString& sHeader,
                                        CString& sBody, CString& sFooter)
{
    sObject.Empty();
    sProcedure.Empty();
    sHeader.Empty();
    sFooter.Empty();
    sBody = pos ? pos : L"";
    return nullptr;
}

BOOL CQSJScriptTextParser::ParseProcedureHeader(LPCWSTR line, CString& sObject, CString& sProcedure,
                                                BOOL& bFunction)
{
    if (!line)
        return FALSE;
    LPCWSTR p = SkipBlanks(line);
    // p[8] is read only after all eight letters matched, so a shorter line is not overrun;
    // "functions" fails on the blank test.
    if (wcsncmp(p, L"function", 8) != 0 || !IsBlank(p[8]))
        return FALSE;
    p = SkipBlanks(p + 8);
    if (!IsLetter(*p))
        return FALSE;
    LPCWSTR name = p;
    while (IsLetterOrDigit(*p) || *p == L'_')
        ++p;
    // "function go(" ends here with go and an empty object, while "function btn::Click(" goes on
    // to give btn and Click.
    if (p[0] != L':' || p[1] != L':') {
        sObject.Empty();
        sProcedure = CString(name, static_cast<int>(p - name));
        bFunction = TRUE;
        return TRUE;
    }
    // As in VBScript, an event name keeps its underscores so that two events never share a name.
    LPCWSTR event = p + 2;
    if (!IsLetterOrDigit(*event))
        return FALSE;
    LPCWSTR eventEnd = event;
    while (IsLetterOrDigit(*eventEnd) || *eventEnd == L'_')
        ++eventEnd;
    sObject = CString(name, static_cast<int>(p - name));
    sProcedure = CString(event, static_cast<int>(eventEnd - event));
    bFunction = TRUE;
    return TRUE;
}

void CQSJScriptTextParser::GetEndLine(CString& sLine, BOOL /*bFunction*/)
{
    sLine = L"}";
}
