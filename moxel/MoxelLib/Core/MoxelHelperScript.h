// Script-text builders: every user action on a grid is also recorded as the equivalent automation
// statement in the recording language (VBScript, or JScript when the manager's Command answers true
// for a NULL text). These build literals and statements and record them through the manager.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"

class CiMoxelPropDesc;
class IRb;
class IRbl;

// "True"/"False" or "true"/"false".
KVLIB_API CString sScriptBool(bool value);
// The literal of the first value: reals "%g", integers "%d", booleans, other values as strings.
KVLIB_API CString sScriptLiteral(const IRb& value, bool escape);
// The text escaped for use inside a string literal; *quote tells whether the caller must put quotes
// around it (false when the text became a VBScript constant such as vbCrLf).
KVLIB_API CString sScriptLiteralEsc(const wchar_t* text, bool* quote = nullptr);
// A complete quoted string literal (with escape, through sScriptLiteralEsc).
KVLIB_API CString sScriptLiteralStr(const CString& text, bool escape);
// "RGB(%u,%u,%u)" (red the low byte) for values up to 0xFFFFFF, else the value's text.
KVLIB_API CString sVbsColor(const IRb& value);
// The value as a hexadecimal literal: "&h%x" in VBScript, "0x%x" in JScript.
KVLIB_API CString sVbsHex(const IRb& value);
// The statement that sets cell (row, column), both 0-based, to a value of the type code.
KVLIB_API CString MoxelHelperScriptSetCell(int row, int column, int type, const CString& value);
// Records the statements that turn the old properties into the new ones on object; the header (may be
// NULL) is recorded before the first. Returns whether anything was recorded.
KVLIB_API bool LogProperty(const IRb& newProps, const IRb& oldProps, const wchar_t* header, const wchar_t* object,
                           const wchar_t* unused, const CiMoxelPropDesc* table, bool removals, const IRb& excluded);
// Records the statements that turn the old column list into the new one (key: the property code that
// identifies a column in both lists, 0 none).
KVLIB_API void LogPropertyList(const IRbl& newColumns, const IRbl& oldColumns, int key,
                               const CiMoxelPropDesc* table);
// Adds delta to every value of code that is at or above start.
KVLIB_API void propChangeIndex(int start, int delta, IRbl* list, int code, bool unused = false);
