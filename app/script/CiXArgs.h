// Arguments and failures of the automation objects' members: VARIANT arguments read with their
// defaults (an optional argument left out arrives as VT_ERROR DISP_E_PARAMNOTFOUND), and the
// dispatch exceptions of the object model. Script engines pass variables by reference, so every
// reader looks through VT_BYREF first.
#pragma once

#include "kvafx.h"

namespace CiXArgs {

// Dispatch exception codes of the object model; the code is the number alone, without a text.
enum eDispError : WORD {
    eNoSuchItem = 65210,   // an index or a document argument names no existing item
    eWrongKind = 65209,    // an object argument is not of the required kind
    eBadEscape = 65206,    // text that is not valid escaped text
    eCannotCreate = 61839, // an object cannot be created
};

// Raises the model's dispatch exception of that code.
[[noreturn]] void ThrowError(WORD code);
// Raises a dispatch exception (E_NOTIMPL) saying that what is not available in this program yet.
[[noreturn]] void ThrowNotAvailable(const wchar_t* what);

// True for a missing optional argument, and for Empty, Null and Nothing.
bool IsMissing(const VARIANT& value);
// The value with one level of reference taken away (a copy the caller clears).
VARIANT Value(const VARIANT& value);
// The value as text / boolean / integer; def when missing or not convertible.
CString ToString(const VARIANT& value, const wchar_t* def = L"");
bool ToBool(const VARIANT& value, bool def);
int ToInt(const VARIANT& value, int def);

} // namespace CiXArgs
