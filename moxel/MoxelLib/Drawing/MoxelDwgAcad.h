// The AutoCAD release and product tables the engine uses to find installations in the registry.
// Internal to the core library.
#pragma once

#include "kvafx.h"

struct AcadRelease {
    const wchar_t* release;  // release key ("R25.0"; TrueView "R23")
    const wchar_t* product;  // product key ("ACAD-8101:409")
    const wchar_t* year;     // "2025"
    int major;
    int minor;
};

struct AcadProduct {
    const wchar_t* code;     // value of the setting AcProd and of AutoCAD's /product switch
    const wchar_t* name;
    const wchar_t* id;       // replaces the "01" before ':' of an AutoCAD product key
};

// Rows 0 to 14: AutoCAD releases, newest first; rows 15 to 26: DWG TrueView releases, newest first.
constexpr int kAcadReleaseCount = 15;
constexpr int kTrueViewCount = 12;
extern const AcadRelease kAcadReleases[kAcadReleaseCount + kTrueViewCount];
constexpr int kAcadProductCount = 9;
extern const AcadProduct kAcadProducts[kAcadProductCount];

namespace kvdwg {

// A folder with its trailing backslash; an empty one (no folder) stays empty.
inline CString withBackslash(CString s)
{
    if (!s.IsEmpty() && s[s.GetLength() - 1] != L'\\')
        s += L'\\';
    return s;
}

} // namespace kvdwg

// "\LocalMachine\SOFTWARE\Autodesk\AutoCAD\<release>\<product>\" of an AutoCAD row.
CString acadKey(const AcadRelease& row);
// The row's "AcadLocation" with a trailing backslash; empty when not installed.
CString acadLocation(const AcadRelease& row);
