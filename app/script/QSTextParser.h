// CQSTextParser: splits a script module's text into pieces, each either a procedure (object name,
// procedure name, header line, body, end line) or code that stands outside any procedure. The
// parsers hold no data; one per language (CQSVBScriptTextParser, CQSJScriptTextParser) is owned by
// the engine and lent to the views.
#pragma once

#include "kvafx.h"

class CQSTextParser : public CObject {
    DECLARE_DYNAMIC(CQSTextParser)
public:
    ~CQSTextParser() override = default;

    // Takes the next piece of the text at pos into the out strings (which the caller passes empty).
    // A piece with no procedure name is code outside any procedure, held in body. Returns where the
    // next piece starts, or null when no text is left after this piece.
    virtual LPCWSTR ParseNext(LPCWSTR pos, CString& sObject, CString& sProcedure, CString& sHeader,
                              CString& sBody, CString& sFooter) = 0;
    // TRUE when the line opens a procedure; its name is split into object and procedure (an empty
    // object for a procedure that handles no object's event).
    virtual BOOL ParseProcedureHeader(LPCWSTR line, CString& sObject, CString& sProcedure,
                                      BOOL& bFunction) = 0;
    // The language's end line of a procedure, without line break.
    virtual void GetEndLine(CString& sLine, BOOL bFunction) = 0;

protected:
    CQSTextParser() = default;

    // Character classes of the header and end-line rules, shared by the language parsers.
    static bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
    static bool IsLetter(wchar_t c);
    static bool IsLetterOrDigit(wchar_t c);
    static LPCWSTR SkipBlanks(LPCWSTR p);
};
