// Arguments and failures of the automation objects' members.
#include "CiXArgs.h"

namespace CiXArgs {

// The code is also passed as the string resource id of the description.
void ThrowError(WORD code)
{
    AfxThrowOleDispatchException(code, static_cast<UINT>(code));
}

void ThrowNotAvailable(const wchar_t* what)
{
    CString text;
    text.Format(L"%s is not available in this program yet.", what);
    // The code stays 0 because EXCEPINFO wants either wCode or scode filled, not both; E_NOTIMPL
    // goes into scode through m_scError. MFC expects its exceptions thrown by pointer and deletes
    // them once handled.
    auto* e = new COleDispatchException(text, 0, 0);
    e->m_scError = E_NOTIMPL;
    throw e;
}

VARIANT Value(const VARIANT& value)
{
    VARIANT out;
    VariantInit(&out);
    // A failed copy is turned back into VT_EMPTY, so callers may clear the result either way and
    // IsMissing counts it as missing.
    if (FAILED(VariantCopyInd(&out, const_cast<VARIANT*>(&value))))
        VariantInit(&out);
    return out;
}

bool IsMissing(const VARIANT& value)
{
    VARIANT v = Value(value);
    const VARTYPE vt = V_VT(&v);
    const bool missing = vt == VT_EMPTY || vt == VT_ERROR || vt == VT_NULL || (vt == VT_DISPATCH && !V_DISPATCH(&v));
    VariantClear(&v);
    return missing;
}

namespace {

// value changed to vt into *out (which the caller clears); false when missing or not convertible.
bool change(VARIANT* out, const VARIANT& value, VARTYPE vt)
{
    VariantInit(out);
    if (IsMissing(value)) return false;
    return SUCCEEDED(VariantChangeType(out, const_cast<VARIANT*>(&value), 0, vt));
}

} // namespace

CString ToString(const VARIANT& value, const wchar_t* def)
{
    VARIANT v;
    if (!change(&v, value, VT_BSTR)) return def;
    // Taking the length from the BSTR keeps embedded null characters.
    CString text(V_BSTR(&v), static_cast<int>(SysStringLen(V_BSTR(&v))));
    VariantClear(&v);
    return text;
}

bool ToBool(const VARIANT& value, bool def)
{
    VARIANT v;
    if (!change(&v, value, VT_BOOL)) return def;
    // VT_BOOL owns no memory, so no VariantClear is needed.
    return V_BOOL(&v) != VARIANT_FALSE;
}

int ToInt(const VARIANT& value, int def)
{
    VARIANT v;
    if (!change(&v, value, VT_I4)) return def;
    return V_I4(&v);
}

} // namespace CiXArgs
