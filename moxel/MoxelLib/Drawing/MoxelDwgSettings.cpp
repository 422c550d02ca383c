// Engine settings: the profile section "DxSettings", the defaults found from the AutoCAD, DWG
// TrueView, CMS IntelliCAD and ODA File Converter installations, and the enciphered account record.
#include "CiMoxelDwgEngine.h"
#include "ExportGuard.h"
#include "ACCOUNT.h"
#include "CGarble.h"
#include "CiDxRepo.h"
#include "COXRegistryItem.h"
#include "MoxelDwgAcad.h"
#include "getfn.h"
#include "ifu.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using kvdwg::withBackslash;

const wchar_t* const kSection = L"DxSettings";
const wchar_t* const kIntelliCadFolder = L"C:\\Program Files\\CMS\\CMS IntelliCAD 11.1 Premium Edition\\";
const wchar_t* const kIntelliCadProgram = L"CmsIcad.exe";
const wchar_t* const kOdaFolder = L"C:\\Program Files\\ODA\\ODAFileConverter 24.2.0\\";
const wchar_t* const kOdaProgram = L"ODAFileConverter.exe";
const char* const kRecordVersion = "3.2.1.15";

// A user folder (given with or without its trailing backslash) + "\" + sub + "\".
CString userFolder(CString folder, const wchar_t* sub)
{
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] == L'\\')
        folder.Truncate(folder.GetLength() - 1);
    return folder + L"\\" + sub + L"\\";
}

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

// Every tab-separated field, empty ones kept. The record's bytes are split as they are: its texts
// are UTF-8, and a round trip through a code page would change those outside it.
std::vector<CStringA> splitTabs(const CStringA& line)
{
    std::vector<CStringA> fields;
    int start = 0;
    for (;;) {
        int tab = line.Find('\t', start);
        if (tab < 0) {
            fields.push_back(line.Mid(start));
            return fields;
        }
        fields.push_back(line.Mid(start, tab - start));
        start = tab + 1;
    }
}

// The signed-in account as the stored record: 22 tab-separated fields.
CStringA accountLine(const ACCOUNT& a)
{
    CStringA part1, part2, part3;
    part1.Format("%s\t%s\t%s\t%I64d\t%I64d\t", kRecordVersion, a.server_ver.GetString(), a.aid.GetString(),
                 a.refresh, a.failfirst);
    part2.Format("%s\t%s\t%s\t%s\t%s\t%s\t%s\t", "", a.projects.GetString(), a.workshare.GetString(), "", "", "",
                 "");
    part3.Format("%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s", a.adsk_userid.GetString(), a.adsk_name.GetString(),
                 a.adsk_username.GetString(), a.adsk_email.GetString(), a.adsk_email_verified.GetString(),
                 a.adsk_phone_number_verified.GetString(), a.adsk_is_2fa_enabled.GetString(),
                 a.adsk_ldap_enabled.GetString(), a.adsk_company.GetString(), a.adsk_ldap_domain.GetString());
    return part1 + part2 + part3;
}

// A stored time: the whole field one decimal number of 64 bits, as the record is written. A damaged
// field read as far as it goes would give a wrong time rather than a refused record.
bool timeField(const CStringA& text, __int64* out)
{
    const char* s = text.GetString();
    if (!(isdigit(static_cast<unsigned char>(s[0])) || (s[0] == '-' && isdigit(static_cast<unsigned char>(s[1])))))
        return false;
    char* end = nullptr;
    errno = 0;
    const long long value = strtoll(s, &end, 10);
    if (*end || errno == ERANGE)
        return false;
    *out = value;
    return true;
}

// Reads the stored account record into the engine's account; a record that does not split into 22
// fields, whose times are no numbers, that holds a zero byte, or whose user belongs to another
// account id, signs the user out.
void loadAccount()
{
    ::ACCOUNT& account = CiMoxelDwgEngine::ACCOUNT;
    LPBYTE data = nullptr;
    UINT size = 0;
    if (!AfxGetApp()->GetProfileBinary(kSection, L"KvProfile", &data, &size) || !data)
        return;
    CStringA stored(reinterpret_cast<const char*>(data), (int)size);
    delete[] data;

    CGarble garble;
    garble.SetKey(CGarble::SystemKey());
    garble.SetMode(CGarbleDecipher);
    garble.SetInput(stored);
    CStringA line;
    if (garble.Garble())
        garble.GetOutput(&line);
    // A zero byte is damage: no field the record is written from holds one, and a field holding it
    // would be stored back cut short.
    const bool damaged = memchr(line.GetString(), 0, static_cast<size_t>(line.GetLength())) != nullptr;
    std::vector<CStringA> f = splitTabs(line);
    __int64 refresh = 0, failfirst = 0;
    if (!damaged && f.size() == 22 && timeField(f[3], &refresh) && timeField(f[4], &failfirst)) {
        // The texts by their field, byte for byte.
        using Record = ::ACCOUNT;
        const std::pair<CStringA Record::*, size_t> texts[] = {
            {&Record::server_ver, 1},
            {&Record::aid, 2},
            {&Record::projects, 6},
            {&Record::workshare, 7},
            {&Record::adsk_userid, 12},
            {&Record::adsk_name, 13},
            {&Record::adsk_username, 14},
            {&Record::adsk_email, 15},
            {&Record::adsk_email_verified, 16},
            {&Record::adsk_phone_number_verified, 17},
            {&Record::adsk_is_2fa_enabled, 18},
            {&Record::adsk_ldap_enabled, 19},
            {&Record::adsk_company, 20},
            {&Record::adsk_ldap_domain, 21}};
        for (const auto& [text, field] : texts)
            account.*text = f[field];
        // Times are 64-bit seconds; they are read back at their full width.
        account.refresh = refresh;
        account.failfirst = failfirst;
    } else {
        account.clear(true, false);
    }
    if (account.aid != account.adsk_userid && !account.adsk_userid.IsEmpty())
        account.clear(true, false);
}

} // namespace

void CiMoxelDwgEngine::LoadStdProfileSettings(int flag)
{
    kvguard::guardedVoid(L"LoadStdProfileSettings", [&] {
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
        for (int i = 0; i < kAcadReleaseCount && !acadFound; i++) {
            COXRegistryItem item(acadKey(kAcadReleases[i]));
            CString location = item.GetStringValue(L"AcadLocation");
            if (!location.IsEmpty()) {
                cadFolder = location;
                acadFound = true;
                iAcCoreVer = i;
            }
        }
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
        CString converterFolder = cadFolder;
        if (!acadFound || (fKvDev & 2)) {
            if (fileExists(CString(kIntelliCadFolder) + kIntelliCadProgram)) {
                cadFolder = kIntelliCadFolder;
                cadProgram = kIntelliCadProgram;
                converterFolder = kIntelliCadFolder;
                converterProgram = kIntelliCadProgram;
            }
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
        bDbx = sAcDemandload.Find(L"DBX") >= 0 ? 1 : 0;

        CString coreFolder = fngetpbe(sAcCoreExe, FN_FOLDER);
        for (int i = 0; i < kAcadReleaseCount; i++) {
            CString location = acadLocation(kAcadReleases[i]);
            if (!location.IsEmpty() && location.CompareNoCase(coreFolder) == 0) {
                iAcCoreVer = i;
                break;
            }
        }

        nKvDotDxDays = profileInt(L"KvDotDxDays", 14);
        fKvDev = profileInt(L"KvDev", 0);
        sKvHistoryDocs = withBackslash(profileString(L"KvHistoryDocs", userFolder(ifnGetDocDefaultPath(), L"history")));
        sKvWorkshareDocs =
            withBackslash(profileString(L"KvWorkshareProjects", userFolder(ifnGetDocDefaultPath(), L"drawings")));
        sKvLocalCache = withBackslash(profileString(L"KvFolder", userFolder(ifnGetAppDataLocal(), L"KV")));
        sKvCentrals = profileString(L"KvCentrals", L"\\DC\\ACCDocs\\;\\DC\\ADrive\\;\\DC\\Fusion\\;\\OneDrive\\");
        sKvCentrals.Replace(L'/', L'\\');
        fSyncFlag = profileInt(L"KvSyncResolve", 0);

        loadAccount();
    });
}

void CiMoxelDwgEngine::takeAccountId(const CStringA& aid)
{
    if (ACCOUNT.aid != aid)
        ACCOUNT.clear(false, false);
    const bool bFirst = ACCOUNT.aid.IsEmpty() && !aid.IsEmpty();
    ACCOUNT.aid = aid;
    if (bFirst)
        settingsChanged(true, true);
}

void CiMoxelDwgEngine::settingsChanged(bool save, bool saveAccount)
{
    kvguard::guardedVoid(L"settingsChanged", [&] {
        if (save) {
            CWinApp* app = AfxGetApp();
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
            if (!ACCOUNT.adsk_userid.IsEmpty() || saveAccount) {
                CGarble garble;
                garble.SetKey(CGarble::SystemKey());
                garble.SetMode(CGarbleEncipher);
                garble.SetInput(accountLine(ACCOUNT));
                CStringA enciphered;
                if (garble.Garble()) {
                    garble.GetOutput(&enciphered);
                    app->WriteProfileBinary(kSection, L"KvProfile",
                                            reinterpret_cast<LPBYTE>(const_cast<char*>(enciphered.GetString())),
                                            (UINT)enciphered.GetLength());
                }
            }
        }
        CiDxRepo::clear(true);
        LoadStdProfileSettings(0);
    });
}
