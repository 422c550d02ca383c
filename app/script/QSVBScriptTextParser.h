// CQSVBScriptTextParser: the VBScript module split line by line into Sub and Function procedures.
// A procedure runs from its "Sub name" or "Function name" line to the matching "End Sub" or
// "End Function"; every other line is code outside any procedure. Lines come back with CR LF
// whatever break they had in the text.
#pragma once

#include "QSTextParser.h"

class CQSVBScriptTextParser : public CQSTextParser {
    DECLARE_DYNAMIC(CQSVBScriptTextParser)
public:
    CQSVBScriptTextParser() = default;

    LPCWSTR ParseNext(LPCWSTR pos, CString& sObject, CString& sProcedure, CString& sHeader, CString& sBody,
                      CString& sFooter) override;
    // "Sub name" or "Function name" at the start of the line (after blanks; no Private or Public).
    // A name "Object_Event" handles an object's event: the object ends at the first underscore and the
    // event is all that follows, so "Grid_Cell_Changed" is Grid / Cell_Changed.
    BOOL ParseProcedureHeader(LPCWSTR line, CString& sObject, CString& sProcedure, BOOL& bFunction) override;
    void GetEndLine(CString& sLine, BOOL bFunction) override;

    // TRUE when the line is "End Sub" (or "End Function" with bFunction), in any case, after blanks.
    static BOOL IsEndLine(LPCWSTR line, BOOL bFunction);

private:
    // The keyword at p, in any case, followed by at least one blank: the position after the blanks,
    // else null.
    static LPCWSTR KeywordThenBlanks(LPCWSTR p, LPCWSTR keyword);
    // One line from pos: up to the first CR or LF, returned with CR LF; pos moves past at most one
    // CR and then at most one LF, so CR LF, a lone CR and a lone LF each end one line.
    static CString ReadLine(LPCWSTR& pos);
};
