// A script result as the tests compare it: the value's text by the system's conversion to a string.
#pragma once

#include "kvafx.h"
#include <string>

namespace kvtest {

// The text of v (flags as VariantChangeType takes them, VARIANT_ALPHABOOL for "True"/"False"), its
// full length with any embedded null; "<type>" when the value has no text form. v is not cleared.
inline std::wstring variantText(const VARIANT& v, USHORT flags = 0)
{
    VARIANT s;
    VariantInit(&s);
    std::wstring text = SUCCEEDED(VariantChangeType(&s, const_cast<VARIANT*>(&v), flags, VT_BSTR))
                            ? std::wstring(V_BSTR(&s) ? V_BSTR(&s) : L"", SysStringLen(V_BSTR(&s)))
                            : L"<type>";
    VariantClear(&s);
    return text;
}

} // namespace kvtest
