// Reading the VARIANT arguments of automation calls with defaults, and raising the object model's
// dispatch exceptions. Script engines pass variables by reference, so every reader looks through
// VT_BYREF first.
#pragma once

#include "kvafx.h"

class CiXArgs {
public:
    // Dispatch exception codes of the object model (code and description id carry the number).
    enum : WORD {
        eNoSuchItem = 65210,  // an index or a document argument names nothing
        eWrongObject = 65209, // an object argument of the wrong kind, or a definition that does not match
        eBadText = 65206,     // text that does not parse
    };
    [[noreturn]] static void Raise(WORD code);

    // Missing: VT_ERROR (a left-out optional argument), VT_NULL, or a null dispatch pointer.
    static bool IsMissing(const VARIANT& v);
    // Missing gives the default; VT_I4 and VT_I2 their value; text not starting with a digit the
    // default; anything else converted to VT_I4, the default when that fails.
    static int ToInt(const VARIANT& v, int defaultValue);
    static bool ToBool(const VARIANT& v, bool defaultValue);
    static CString ToString(const VARIANT& v, const wchar_t* defaultValue = L"");
    // The value with one level of reference taken away (a copy the caller clears).
    static VARIANT Value(const VARIANT& v);
};
