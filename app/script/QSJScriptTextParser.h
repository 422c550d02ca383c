// CQSJScriptTextParser: a JScript module is kept whole as code outside any procedure (braces, strings
// and regular expressions make a line-based split unsafe); the header test serves the editor, which
// recognises "function name(" and "function Object::Event(" as typed.
#pragma once

#include "QSTextParser.h"

class CQSJScriptTextParser : public CQSTextParser {
    DECLARE_DYNAMIC(CQSJScriptTextParser)
public:
    CQSJScriptTextParser() = default;

    // The whole remaining text as body, line breaks as they are; returns null.
    LPCWSTR ParseNext(LPCWSTR pos, CString& sObject, CString& sProcedure, CString& sHeader, CString& sBody,
                      CString& sFooter) override;
    // "function name" (exact case) at the start of the line; "function Object::Event" handles an
    // object's event.
    BOOL ParseProcedureHeader(LPCWSTR line, CString& sObject, CString& sProcedure, BOOL& bFunction) override;
    void GetEndLine(CString& sLine, BOOL bFunction) override;
};
