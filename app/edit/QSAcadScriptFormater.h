// CQSAcadScriptFormater: colouring of AutoCAD command scripts (.scr): a line that begins with ';'
// is a comment, the first word of every other line is the command (with its _ . - + ' prefixes),
// the rest are its answers: numbers, coordinates and quoted texts.
#pragma once

#include "QSGenericFormater.h"

class CQSAcadScriptFormater : public CQSGenericFormater {
    DECLARE_DYNAMIC(CQSAcadScriptFormater)
public:
    CQSAcadScriptFormater();

    BOOL LineHook(LPCWSTR text, int length, WORD* classes, BOOL atLineStart, int* tokenStart, int* pos,
                  WORD* tokenClass, int* state) override;
};
