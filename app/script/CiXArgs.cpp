#include "CiXArgs.h"

void CiXArgs::Raise(WORD code)
{
    AfxThrowOleDispatchException(code, static_cast<UINT>(code));
}

VARIANT CiXArgs::Value(const VARIANT& v)
{
    VARIANT out;
    VariantInit(&out);
    if (FAILED(VariantCopyInd(&out, const_cast<VARIANT*>(&v))))
        VariantInit(&out);
    return out;
}

bool CiXArgs::IsMissing(const VARIANT& v)
{
    VARIANT t = Value(v);
    bool missing = V_VT(&t) == VT_ERROR || V_VT(&t) == VT_NULL || (V_VT(&t) == VT_DISPATCH && !V_DISPATCH(&t));
    VariantClear(&t);
    return missing;
}

int CiXArgs::ToInt(const VARIANT& v, int defaultValue)
{
    if (IsMissing(v))
        return defaultValue;
    VARIANT t = Value(v);
    int n = defaultValue;
    if (V_VT(&t) == VT_I4) {
        n = V_I4(&t);
    } else if (V_VT(&t) == VT_I2) {
        n = V_I2(&t);
    } else if (V_VT(&t) == VT_BSTR && !(V_BSTR(&t) && iswdigit(V_BSTR(&t)[0]))) {
        n = defaultValue;
    } else if (SUCCEEDED(VariantChangeType(&t, &t, 0, VT_I4))) {
        n = V_I4(&t);
    }
    VariantClear(&t);
    return n;
}

bool CiXArgs::ToBool(const VARIANT& v, bool defaultValue)
{
    if (IsMissing(v))
        return defaultValue;
    VARIANT t = Value(v);
    bool b = defaultValue;
    if (SUCCEEDED(VariantChangeType(&t, &t, 0, VT_BOOL)))
        b = V_BOOL(&t) != VARIANT_FALSE;
    VariantClear(&t);
    return b;
}

CString CiXArgs::ToString(const VARIANT& v, const wchar_t* defaultValue)
{
    if (IsMissing(v))
        return defaultValue ? defaultValue : L"";
    VARIANT t = Value(v);
    CString s = defaultValue ? defaultValue : L"";
    if (SUCCEEDED(VariantChangeType(&t, &t, 0, VT_BSTR)))
        s = V_BSTR(&t) ? V_BSTR(&t) : L"";
    VariantClear(&t);
    return s;
}
