// Reading the header of a DWP drawing patch into a PATCHINFO: version, path lines with their roles
// and hashes, summary and status lines, and the handseed checks that decide whether it can be merged.
#include "CiMoxelDwgEngine.h"
#include "ExportGuard.h"
#include "MoxelDwgPatchFormat.h"
#include "PATCHINFO.h"
#include "PrintMessage.h"

namespace {

const wchar_t kTooRecent[] =
    L"The DWP drawing patch could not be opened because it was created with a more recent version of Korvane";
const wchar_t kUnrecognized[] = L"Unrecognized: ";
const wchar_t kInvalidBase[] = L"Invalid base handseed.";
const wchar_t kInvalidPatch[] = L"Invalid patch handseed.";

// Roles of a path line, in the order in which one of several roles on a line wins.
enum eRole { kRoleDrawing = 1, kRoleBase = 2, kRoleRebase = 4, kRoleMerge = 8, kRolePatch = 16 };

int roleOf(const CString& upperField)
{
    if (upperField == L"(DRAWING)") return kRoleDrawing;
    if (upperField == L"(BASE)" || upperField == L"(PREVIOUS)") return kRoleBase;
    if (upperField == L"(REBASE)") return kRoleRebase;
    if (upperField == L"(MERGE)") return kRoleMerge;
    if (upperField == L"(PATCH)") return kRolePatch;
    return 0;
}

// One summary value: the text after TAB "(" key "=" up to ")" in the upper-cased summary line, and
// its value as a hexadecimal handle. False (outputs untouched) when the key or the ")" is missing.
bool patchSummaryValue(const CString& upperLine, const CString& key, CString* text, unsigned __int64* value)
{
    int at = upperLine.Find(CString(L"\t(") + key);
    if (at < 0)
        return false;
    int start = at + 6; // TAB, "(", the three-letter key and "="
    if (start > upperLine.GetLength())
        return false;
    int end = upperLine.Find(L')', start);
    if (end < 0)
        return false;
    *text = upperLine.Mid(start, end - start);
    *value = dxfnID(*text);
    return true;
}

// Records one header path line (path, hash, line index, role); true also for lines that are no path
// lines, false for a line with a field of no known form.
bool patchPathLine(const CString& line, PATCHINFO* info, int lineIndex)
{
    if (line.Left(2) != L"; " || line.Find(L'\t') < 0)
        return true; // a plain comment

    CString path, hash;
    int roles = 0;
    int start = 0;
    for (int k = 0;; k++) {
        int tab = line.Find(L'\t', start);
        CString field = tab < 0 ? line.Mid(start) : line.Mid(start, tab - start);
        CString upper(field);
        upper.MakeUpper();
        if (int role = roleOf(upper))
            roles |= role;
        else if (field.GetLength() > 8 && field[0] == L'(' && field[8] == L')')
            hash = field.Mid(1, kDwpHashLength).MakeLower();
        else if (field == L"()")
            hash.Empty(); // the writer's field for a file that could not be hashed
        else if (k == 0)
            path = field.Mid(2);
        else
            return false;
        if (tab < 0)
            break;
        start = tab + 1;
    }

    int index = (int)info->asPath.Add(path);
    info->aiPathLine.Add(lineIndex);
    info->asHash.Add(hash);
    if (roles & kRoleDrawing) info->iDrawing = index;
    else if (roles & kRoleBase) info->iBase = index;
    else if (roles & kRoleRebase) info->iRebase = index;
    else if (roles & kRoleMerge) info->iMerge = index;
    else if (roles & kRolePatch) info->iPatch = index;
    else info->iOther = index;
    return true;
}

} // namespace

bool CiMoxelDwgEngine::patchProperties(const CStringArray& lines, PATCHINFO* info, bool bCheckHandseeds,
                                       bool bQuiet, bool bRequireStatus)
{
    return kvguard::guarded(L"patchProperties", false, [&]() -> bool {
    // Reset before anything else, so that a refused text leaves nothing of an earlier read.
    info->Reset();
    if (lines.GetSize() == 0) {
        info->bError = true;
        info->sError = kDwpNotAPatch;
        return false;
    }

    bool versionSeen = false, createdSeen = false;
    for (int i = 0; i < (int)lines.GetSize() && i < kDwpHeaderLines; i++) {
        const CString& line = lines[i];
        CString upper(line);
        upper.MakeUpper();
        if (!createdSeen && upper.Find(L"DRAWING") >= 0 && upper.Find(L"PATCH") >= 0) {
            versionSeen = true;
            int v = upper.Find(L" V");
            info->nMajor = v >= 0 ? _wtoi((LPCWSTR)upper + v + 2) : 0;
            int dot = line.Find(L'.');
            info->nMinor = dot >= 0 ? _wtoi((LPCWSTR)line + dot + 1) : 0;
            if (info->nMajor > kDwpMaxMajor || info->nMinor > kDwpMaxMinor) {
                info->bError = true;
                info->sError = kTooRecent;
                return false;
            }
        } else if (upper.Find(L"CREATED WITH") >= 0) {
            createdSeen = true;
        } else if (versionSeen && createdSeen) {
            if (upper.Find(L"\t(PHS=") >= 0) {
                info->iSummary = i;
                info->sSummary = line;
                patchSummaryValue(upper, L"PHS", &info->sPHS, &info->nPHS);
                patchSummaryValue(upper, L"PHD", &info->sPHD, &info->nPHD);
                patchSummaryValue(upper, L"BHS", &info->sBHS, &info->nBHS);
                patchSummaryValue(upper, L"BHD", &info->sBHD, &info->nBHD);
                int dbmod = upper.Find(L"(DBMOD=");
                if (dbmod >= 0)
                    info->nDBMOD = (unsigned int)_wcstoui64((LPCWSTR)upper + dbmod + 7, nullptr, 16);
            } else if (upper.Left(9) == L"; STATUS:") {
                info->iStatus = i;
                info->sStatus = line.Mid(9);
                if (upper.Find(L"STATUS:SUCCESS") < 0) {
                    info->bError = true;
                    info->sError = line;
                }
            } else if (upper.Find(L"***") >= 0) {
                break;
            } else if (!patchPathLine(line, info, i)) {
                info->sError = CString(kUnrecognized) + line;
                return false;
            }
        }
    }

    bool result = versionSeen;
    if (result && bCheckHandseeds) {
        if (info->nPHS != 0 && info->nBHS != 0 && info->nBHS <= info->nPHS) {
            if (info->sError.Find(kDwpStatusIncompatible) >= 0)
                result = false;
        } else {
            if (info->nPHS != 0 && info->nBHS == 0) {
                info->bError = true;
                info->sError = kInvalidBase;
            } else if (info->nPHS != 0) {
                info->bError = true;
                info->sError = kInvalidPatch;
            }
            result = false;
            if (!bQuiet)
                PrintMessage((LPCWSTR)info->sError, true, false, true);
        }
    }
    if (result && ((bRequireStatus && info->sStatus.IsEmpty()) || info->sSummary.IsEmpty() || info->iBase < 1 ||
                   info->iDrawing != 0))
        result = false;
    return result;
    });
}
