// Engine settings: the profile section "DxSettings", the defaults found from the AutoCAD, DWG
// TrueView, CMS IntelliCAD and ODA File Converter installations, and the enciphered account record
// (through the repositories' connection, DrawingConnections.h).
#include "CiMoxelDwgEngine.h"
#include "ExportGuard.h"
#include "CiDxRepo.h"
#include "COXRegistryItem.h"
#include "MoxelDwgAcad.h"
#include "DrawingConnections.h"
#include "getfn.h"
#include "ifu.h"

#include <cstdlib>

namespace {

using kvdwg::withBackslash;

const wchar_t* const kSection = L"DxSettings";
// The folders here end in a backslash because the program name is appended to them directly.
const wchar_t* const kIntelliCadFolder = L"C:\\Program Files\\CMS\\CMS IntelliCAD 11.1 Premium Edition\\";
const wchar_t* const kIntelliCadProgram = L"CmsIcad.exe";
const wchar_t* const kOdaFolder = L"C:\\Program Files\\ODA\\ODAFileConverter 24.2.0\\";
const wchar_t* const kOdaProgram = L"ODAFileConverter.exe";

// A user folder (given with or without its trailing backslash) + "\" + sub + "\".
CString userFolder(CString folder, const wchar_t* sub)
{
    // One trailing backslash is cut so that the join does not double it: "C:\Docs\" and "C:\Docs"
    // with "history" both give "C:\Docs\history\".
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] == L'\\')
        folder.Truncate(folder.GetLength() - 1);
    return folder + L"\\" + sub + L"\\";
}

// A folder of that name does not count as the program, and neither does a path whose attributes
// cannot be read.
bool fileExists(const CString& path)
{
    DWORD a = GetFileAttributesW(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

CString profileString(const wchar_t* entry, const wchar_t* def)
{
    return AfxGetApp()->GetProfileString(kSection, entry, def);
}

int profileInt(const wchar_t* entry, int def)
{
    return (int)AfxGetApp()->GetProfileInt(kSection, entry, def);
}

} // namespace

// Works in two passes: it first finds default programs from the registry and the known folders,
// then reads each profile entry with that default, so a saved entry wins over what was found.
// Members hold the result, and unsaved changes to those read here are overwritten.
void CiMoxelDwgEngine::LoadStdProfileSettings(int flag)
{
    kvguard::guardedVoid(L"LoadStdProfileSettings", [&] {
        // Bit 2 asks the discovery below to consider the other CAD programs even when AutoCAD is
        // found. It lasts for this discovery only, since fKvDev is read from the profile further
        // down.
        if (flag)
            fKvDev |= 2;

        // Default discovery.
        CString cadFolder = L"C:\\Program Files\\Autodesk\\AutoCAD 2027\\";
        CString cadProgram = L"acad.exe";
        CString converterProgram = L"accoreconsole.exe";
        CString viewerFolder = cadFolder;
        CString viewerProgram = cadProgram;
        iAcCoreVer = 0;
        bool acadFound = false;
        // The first release in table order that has a location wins, and its table index becomes
        // iAcCoreVer.
        for (int i = 0; i < kAcadReleaseCount && !acadFound; i++) {
            COXRegistryItem item(acadKey(kAcadReleases[i]));
            CString location = item.GetStringValue(L"AcadLocation");
            if (!location.IsEmpty()) {
                cadFolder = location;
                acadFound = true;
                iAcCoreVer = i;
            }
        }
        // The TrueView releases stand in the same table, right after the AutoCAD ones, hence the
        // start at kAcadReleaseCount.
        for (int i = kAcadReleaseCount; i < kAcadReleaseCount + kTrueViewCount; i++) {
            const AcadRelease& row = kAcadReleases[i];
            COXRegistryItem item(CString(L"\\LocalMachine\\SOFTWARE\\Autodesk\\DWG TrueView\\") + row.release + L"\\" +
                                 row.product + L"\\");
            CString location = item.GetStringValue(L"Location");
            if (!location.IsEmpty()) {
                viewerFolder = withBackslash(location);
                viewerProgram = L"dwgviewr.exe";
                break;
            }
        }
        cadFolder = withBackslash(cadFolder);
        // Copied after the registry search, so that the converter defaults to accoreconsole.exe in
        // the same folder as the AutoCAD found.
        CString converterFolder = cadFolder;
        if (!acadFound || (fKvDev & 2)) {
            if (fileExists(CString(kIntelliCadFolder) + kIntelliCadProgram)) {
                cadFolder = kIntelliCadFolder;
                cadProgram = kIntelliCadProgram;
                converterFolder = kIntelliCadFolder;
                converterProgram = kIntelliCadProgram;
            }
            // Tested after IntelliCAD and changing only the converter: with both installed, AcExe
            // defaults to CmsIcad.exe and AcCoreExe to ODAFileConverter.exe.
            if (fileExists(CString(kOdaFolder) + kOdaProgram)) {
                converterFolder = kOdaFolder;
                converterProgram = kOdaProgram;
            }
        }

        // Loading.
        sAcExe = profileString(L"AcExe", cadFolder + cadProgram);
        sAcCoreExe = profileString(L"AcCoreExe", converterFolder + converterProgram);
        sAcViewExe = profileString(L"AcViewExe", viewerFolder + viewerProgram);
        sAcProd = profileString(L"AcProd", L"ACAD");
        sAcProfile = profileString(L"AcProfile", L"KORVANE");
        sAcDemandload = profileString(L"AcDemandload", L"0 - Disabled (ObjectDBX)");
        // Derived from the text of the setting, not stored by itself. The default "0 - Disabled
        // (ObjectDBX)" contains "DBX" and gives 1; the search is case-sensitive.
        bDbx = sAcDemandload.Find(L"DBX") >= 0 ? 1 : 0;

        // The converter in the profile may belong to another release than the one discovered, so
        // the index is matched again by its folder. Without a match the index from the discovery
        // stays.
        CString coreFolder = fngetpbe(sAcCoreExe, FN_FOLDER);
        for (int i = 0; i < kAcadReleaseCount; i++) {
            CString location = acadLocation(kAcadReleases[i]);
            // The empty test matters: a release without a location would otherwise match a
            // converter path that has no folder.
            if (!location.IsEmpty() && location.CompareNoCase(coreFolder) == 0) {
                iAcCoreVer = i;
                break;
            }
        }

        nKvDotDxDays = profileInt(L"KvDotDxDays", 14);
        fKvDev = profileInt(L"KvDev", 0);
        sKvHistoryDocs = withBackslash(profileString(L"KvHistoryDocs", userFolder(ifnGetDocDefaultPath(), L"history")));
        // The entry is named KvWorkshareProjects, unlike the member; settingsChanged writes the
        // same name, and the two have to stay alike.
        sKvWorkshareDocs =
            withBackslash(profileString(L"KvWorkshareProjects", userFolder(ifnGetDocDefaultPath(), L"drawings")));
        sKvLocalCache = withBackslash(profileString(L"KvFolder", userFolder(ifnGetAppDataLocal(), L"KV")));
        sKvCentrals = profileString(L"KvCentrals", L"\\DC\\ACCDocs\\;\\DC\\ADrive\\;\\DC\\Fusion\\;\\OneDrive\\");
        // Applied to the value read, so fragments saved with forward slashes end up in the same
        // form as the defaults.
        sKvCentrals.Replace(L'/', L'\\');
        fSyncFlag = profileInt(L"KvSyncResolve", 0);

        kvdwg::accountStore().load(kSection);
    });
}

// Writes the members to the profile when save is set, then reads them all back. Without save,
// changes made to the members since the last load are discarded, and saveAccount has no effect.
void CiMoxelDwgEngine::settingsChanged(bool save, bool saveAccount)
{
    kvguard::guardedVoid(L"settingsChanged", [&] {
        if (save) {
            CWinApp* app = AfxGetApp();
            // Defaults that were merely discovered are written as well, so after one save a newly
            // installed program no longer changes these paths while the entries exist.
            app->WriteProfileString(kSection, L"AcExe", sAcExe);
            app->WriteProfileString(kSection, L"AcCoreExe", sAcCoreExe);
            app->WriteProfileString(kSection, L"AcViewExe", sAcViewExe);
            app->WriteProfileInt(kSection, L"KvDotDxDays", nKvDotDxDays);
            app->WriteProfileString(kSection, L"KvFolder", sKvLocalCache);
            app->WriteProfileString(kSection, L"KvHistoryDocs", sKvHistoryDocs);
            app->WriteProfileString(kSection, L"KvWorkshareProjects", sKvWorkshareDocs);
            app->WriteProfileString(kSection, L"KvCentrals", sKvCentrals);
            app->WriteProfileString(kSection, L"AcProd", sAcProd);
            app->WriteProfileString(kSection, L"AcProfile", sAcProfile);
            app->WriteProfileString(kSection, L"AcDemandload", sAcDemandload);
            app->WriteProfileInt(kSection, L"KvDev", fKvDev);
            app->WriteProfileInt(kSection, L"KvSyncResolve", fSyncFlag);
            kvdwg::accountStore().save(kSection, saveAccount);
        }
        CiDxRepo::clear(true);
        // Has to follow the writes, or the old profile values would replace the new ones. It also
        // refreshes what is derived: an AcDemandload without "DBX" turns bDbx to 0, and a new
        // AcCoreExe can change iAcCoreVer.
        LoadStdProfileSettings(0);
    });
}
