// CQSPatchFormater: colouring of drawing patches (.dwp): comment lines (';'), the block lines
// "; update (n)", "; delete (n)", "; append (n)" and "; eof", the handle that keys a record line,
// and the "$", "L" and "X" keys of the further keyed lines. Record values stay plain.
#pragma once

#include "QSGenericFormater.h"

class CQSPatchFormater : public CQSGenericFormater {
    DECLARE_DYNAMIC(CQSPatchFormater)
public:
    CQSPatchFormater();

    BOOL LineHook(LPCWSTR text, int length, WORD* classes, BOOL atLineStart, int* tokenStart, int* pos,
                  WORD* tokenClass, int* state) override;
};
