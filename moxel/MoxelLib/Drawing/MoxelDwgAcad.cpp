// AutoCAD installations: the release and product tables, the lookups from a program path to its
// release, and AutoCAD's per-user profile keys.
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgAcad.h"
#include "COXRegistryItem.h"
#include "getfn.h"

// The AutoCAD rows must stay first, because the lookups stop at kAcadReleaseCount. Their release
// text needs the form "R25.0", from which GetAcadVersion cuts digits at fixed positions, and their
// product key needs "01:", which is swapped for another product's id. A TrueView key does not show
// its version: "R23" carries 25 and 0.
const AcadRelease kAcadReleases[kAcadReleaseCount + kTrueViewCount] = {
    {L"R26.0", L"ACAD-A101:409", L"2027", 26, 0},
    {L"R25.1", L"ACAD-9101:409", L"2026", 25, 1},
    {L"R25.0", L"ACAD-8101:409", L"2025", 25, 0},
    {L"R24.3", L"ACAD-7101:409", L"2024", 24, 3},
    {L"R24.2", L"ACAD-6101:409", L"2023", 24, 2},
    {L"R24.1", L"ACAD-5101:409", L"2022", 24, 1},
    {L"R24.0", L"ACAD-4101:409", L"2021", 24, 0},
    {L"R23.1", L"ACAD-3001:409", L"2020", 23, 1},
    {L"R23.0", L"ACAD-2001:409", L"2019", 23, 0},
    {L"R22.0", L"ACAD-1001:409", L"2018", 22, 0},
    {L"R21.0", L"ACAD-0001:409", L"2017", 21, 0},
    {L"R20.1", L"ACAD-F001:409", L"2016", 20, 1},
    {L"R20.0", L"ACAD-E001:409", L"2015", 20, 0},
    {L"R19.1", L"ACAD-D001:409", L"2014", 19, 1},
    {L"R19.0", L"ACAD-C001:409", L"2013", 19, 0},
    // DWG TrueView: no 2015 or 2016 release; the 2014 one is keyed "R12".
    {L"R25", L"dwgviewr-A128:409", L"2027", 26, 0},
    {L"R24", L"dwgviewr-9128:409", L"2026", 25, 1},
    {L"R23", L"dwgviewr-8128:409", L"2025", 25, 0},
    {L"R22", L"dwgviewr-7128:409", L"2024", 24, 3},
    {L"R21", L"dwgviewr-6101:409", L"2023", 24, 2},
    {L"R20", L"dwgviewr-5101:409", L"2022", 24, 1},
    {L"R19", L"dwgviewr-4101:409", L"2021", 24, 0},
    {L"R18", L"dwgviewr-3001:409", L"2020", 23, 1},
    {L"R17", L"dwgviewr-2001:409", L"2019", 23, 0},
    {L"R16", L"dwgviewr-1001:409", L"2018", 22, 0},
    {L"R15", L"dwgviewr-0001:409", L"2017", 21, 0},
    {L"R12", L"dwgviewr-D001:409", L"2014", 19, 1},
};

const AcadProduct kAcadProducts[kAcadProductCount] = {
    {L"ACAD", L"AutoCAD", L"01"},
    {L"ACA", L"AutoCAD Architecture", L"04"},
    {L"ACADM", L"AutoCAD Mechanical", L"05"},
    {L"ACADE", L"AutoCAD Electrical", L"07"},
    {L"ADVS", L"Advance Steel", L"26"},
    {L"C3D", L"Civil 3D", L"00"},
    {L"MEP", L"AutoCAD MEP", L"06"},
    {L"MAP", L"Map 3D", L"02"},
    {L"PLNT3D", L"AutoCAD Plant 3D", L"17"},
};

namespace {

using kvdwg::withBackslash;

CString readString(const CString& key, const wchar_t* value)
{
    COXRegistryItem item(key);
    return item.GetStringValue(value);
}

// Replaces, ignoring case, every occurrence of what in text.
CString replaceNoCase(const CString& text, const CString& what, const CString& with)
{
    // The search advances by the length of what, so an empty one would never move on.
    if (what.IsEmpty())
        return text;
    // Positions are found in the lower-case copies but the pieces are cut from text, so the parts
    // that are kept retain their case. Inserted text is not searched again.
    CString lowerText = text, lowerWhat = what;
    lowerText.MakeLower();
    lowerWhat.MakeLower();
    CString out;
    int start = 0;
    for (int at; (at = lowerText.Find(lowerWhat, start)) >= 0; start = at + what.GetLength())
        out += text.Mid(start, at - start) + with;
    return out + text.Mid(start);
}

} // namespace

CString acadKey(const AcadRelease& row)
{
    // GetProfileKey depends on this shape: it swaps the "\LocalMachine" prefix and appends a
    // subkey straight after the closing backslash.
    return CString(L"\\LocalMachine\\SOFTWARE\\Autodesk\\AutoCAD\\") + row.release + L"\\" + row.product + L"\\";
}

CString acadLocation(const AcadRelease& row)
{
    return withBackslash(readString(acadKey(row), L"AcadLocation"));
}

CString CiMoxelDwgEngine::GetAcadHKLM(const wchar_t* path, CString* release)
{
    // A null path stands for sAcCoreExe. Only the folder is compared, so any file name in an
    // installation's folder leads to that installation.
    CString folder = fngetpbe(path ? path : sAcCoreExe.GetString(), FN_FOLDER);
    if (folder.IsEmpty())
        return CString();
    // TrueView rows are left out, so a viewer's folder is not found here. On failure the result is
    // empty and *release keeps its old value.
    for (int i = 0; i < kAcadReleaseCount; i++) {
        CString location = acadLocation(kAcadReleases[i]);
        if (!location.IsEmpty() && location.CompareNoCase(folder) == 0) {
            if (release)
                *release = kAcadReleases[i].release;
            return acadKey(kAcadReleases[i]);
        }
    }
    return CString();
}

int CiMoxelDwgEngine::GetAcadVersion(const wchar_t* path, int* minor, bool combined)
{
    CString release;
    // The length test guarantees that the digit at index 4 exists. On this exit *minor is left
    // untouched.
    if (GetAcadHKLM(path, &release).IsEmpty() || release.GetLength() < 5)
        return 0;
    // "R24.3" gives major 24 and minor 3; the result is 24, or 2403 when combined.
    int major = _wtoi(release.Mid(1, 2));
    int mnr = _wtoi(release.Mid(4, 1));
    if (minor)
        *minor = mnr;
    return combined ? major * 100 + mnr : major;
}

bool CiMoxelDwgEngine::IsAcadProdInstalled(const wchar_t* release, const wchar_t* product)
{
    if (!release || !product)
        return false;
    for (int i = 0; i < kAcadReleaseCount; i++) {
        const AcadRelease& row = kAcadReleases[i];
        // _wcsicmp returns nonzero for a difference, so a row is skipped only if both its year and
        // its release key differ: "2024" and "r24.3" select the same row.
        if (_wcsicmp(row.year, release) && _wcsicmp(row.release, release))
            continue;
        CString key = acadKey(row);
        // The "01" key must have a location before any other product of the release is considered;
        // without it the answer is false for all of them.
        if (readString(key, L"AcadLocation").IsEmpty())
            return false;
        if (_wcsicmp(product, L"ACAD") == 0)
            return true;
        for (const AcadProduct& p : kAcadProducts)
            if (_wcsicmp(p.code, product) == 0) {
                CString productKey = key;
                // For C3D, "ACAD-8101:409" becomes "ACAD-8100:409". The colon keeps the match to
                // the digits right before it. A product code not in the table ends in false.
                productKey.Replace(L"01:", CString(p.id) + L":");
                if (!readString(productKey, L"AcadLocation").IsEmpty())
                    return true;
            }
        return false;
    }
    return false;
}

CString CiMoxelDwgEngine::GetProfileKey(bool fixed)
{
    CString key = GetAcadHKLM(sAcCoreExe);
    if (key.IsEmpty())
        return key;
    // Turns the machine key of the installation into the user's key. With sAcProd "ACA" and
    // release R25.0 the result is
    // "\CurrentUser\SOFTWARE\Autodesk\AutoCAD\R25.0\ACAD-8104:409\Profiles\". An unknown product
    // code leaves the "01" in place, and whether the product is installed is not checked.
    key.Replace(L"\\LocalMachine", L"\\CurrentUser");
    key += fixed ? L"FixedProfile\\" : L"Profiles\\";
    if (!sAcProd.IsEmpty() && sAcProd.CompareNoCase(L"ACAD") != 0)
        for (const AcadProduct& p : kAcadProducts)
            if (sAcProd.CompareNoCase(p.code) == 0)
                key.Replace(L"01:", CString(p.id) + L":");
    return key;
}

CString CiMoxelDwgEngine::GetProfileCurrent()
{
    CString key = GetProfileKey(false);
    CString current = key.IsEmpty() ? CString() : readString(key, L"");
    // Kept as a second result for GetDxProfileKey. It is assigned even when empty, so no key from
    // an earlier call remains.
    GetProfileCurrent_key = key;
    return current;
}

CString CiMoxelDwgEngine::GetDxProfileKey()
{
    // Must come first, since this call also sets GetProfileCurrent_key, which is used below.
    CString current = GetProfileCurrent();
    if (current.IsEmpty())
        return current;
    CString key = GetProfileCurrent_key + current + L"\\";
    // A profile set in sAcProfile takes the place of the current one: with current "Std" and
    // setting "Plant", "...\Profiles\Std\" becomes "...\Profiles\Plant\". The backslashes on both
    // sides restrict the match to a whole key name, so "Std2" would not be hit. The new key is not
    // checked for existence.
    if (!sAcProfile.IsEmpty() && sAcProfile.CompareNoCase(current) != 0)
        key = replaceNoCase(key, L"\\" + current + L"\\", L"\\" + sAcProfile + L"\\");
    return key;
}

bool CiMoxelDwgEngine::isacc()
{
    // Only the base name counts, in any case; the folder plays no part.
    return fngetpbe(sAcCoreExe, FN_BASE).CompareNoCase(L"accoreconsole") == 0;
}
