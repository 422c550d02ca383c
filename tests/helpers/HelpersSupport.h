// Helpers of the shared-helper tests.
#pragma once

#include <string>

// A text for a comparison, a null one as "<null>".
inline std::wstring str(const wchar_t* s)
{
    return s ? s : L"<null>";
}
