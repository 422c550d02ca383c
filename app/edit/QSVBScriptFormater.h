// CQSVBScriptFormater: the VBScript formatter: not case sensitive, ' and REM comments, &H numbers,
// keyword case correction, VBScript declarations and type names.
#pragma once

#include "QSGenericFormater.h"

class CQSVBScriptFormater : public CQSGenericFormater {
    DECLARE_DYNAMIC(CQSVBScriptFormater)
public:
    CQSVBScriptFormater();

    BOOL FixWordCase(LPWSTR word, WORD wordClass) override;
    WORD ScanNumber(LPCWSTR text, int length, int* tokenStart, int* pos) override;
    CString FormatArgument(LPCWSTR name, VARTYPE type, BOOL byVal, BOOL optional, BOOL typed,
                           const GUID* iid) override;
    CString GetTypeName(VARTYPE type, const GUID* iid) override;

    BOOL GetTypedDeclarations() const { return m_bTypedDeclarations; }

protected:
    BOOL m_bTypedDeclarations = FALSE;
};
