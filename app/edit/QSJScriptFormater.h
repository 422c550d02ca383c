// CQSJScriptFormater: the JScript formatter: case sensitive, // and /* */ comments, 0x numbers,
// descriptions of the built-in objects' members.
#pragma once

#include "QSGenericFormater.h"

class CQSJScriptFormater : public CQSGenericFormater {
    DECLARE_DYNAMIC(CQSJScriptFormater)
public:
    CQSJScriptFormater();

    WORD ScanNumber(LPCWSTR text, int length, int* tokenStart, int* pos) override;
    CString GetNameDescription(LPCWSTR member, LPCWSTR object) override;
};
