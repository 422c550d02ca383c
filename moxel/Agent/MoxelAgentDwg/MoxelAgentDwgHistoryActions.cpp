// The history's drawing actions (patch, merge, DX Edit through CiMoxelAgentDwg::command), snapshots of
// version drawings, version file names and the safe hand-over of versions to other programs.
#include "CiMoxelAgentDwg.h"
#include "CiDxRepo.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "MoxelAgentDwgHistory.h"
#include "PrintMessage.h"
#include "getfn.h"
#include "ifu.h"
#include "iwnd.h"
#include "kvmodal.h"
#include "uni.h"

namespace dwghistory {
namespace {

const __int64 kEpochDifference = 11644473600LL; // seconds from 1601 to 1970
const __int64 kTicksPerSecond = 10000000LL;

// The patch writer's option bits of a request: 0 and 1 name the two standard sets.
unsigned __int64 patchBits(unsigned __int64 request)
{
    return request == 0 ? 0x18FFFE : request == 1 ? 0xFFFFFE : request;
}

bool exists(const CString& path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// Lines of a patch: written to its file while a resolve runs without documents, else opened as a
// "dwp" text document saved at the file.
bool storePatch(const CStringArray& lines, const CString& file, const CString& title)
{
    if (CiResolveEngine::m_bResolving && !CiResolveEngine::m_bDocCreate)
        return ifuwritefile(file, lines, true);
    CDocument* doc = CiMoxelAgent::GetManager()->NewTextDocument(L"dwp", &lines, title);
    if (!doc)
        return false;
    doc->SetPathName(file, TRUE);
    return doc->OnSaveDocument(file) != FALSE;
}

struct Snapshot {
    IRbl rows, columns;
    IRb properties;
    IRbl link() const
    {
        IRbl list;
        list.append(properties);
        return list;
    }
};

// DX Edit: opens the version's snapshot as a grid document unless one is open on it.
bool openSnapshot(CiMoxelAgentDwg* agent, const CString& file1, Snapshot& s1, const CString& snapshot1)
{
    CiMoxelAgentManager* manager = CiMoxelAgent::GetManager();
    if (manager->FindDocument(snapshot1, 1)) {
        PrintMessage(L"Already open: " + snapshot1, true, false, true);
        return true;
    }
    CDocument* doc = manager->NewDocumentGrid(agent, &s1.rows, &s1.columns, s1.properties, fngetpbe(file1, FN_BASE));
    if (!doc)
        return false;
    doc->SetPathName(snapshot1, TRUE);
    return true;
}

// Patch: writes the patch from file1 to file2 and stores it. message receives what went wrong.
bool writePatch(CiMoxelAgentDwg* agent, const CString& file2, Snapshot& s1, const CString& snapshot1,
                unsigned __int64 patchOptions, const CString& patchFile, const CString& patchName, CString* message)
{
    CiDxRepo::clear(false);
    Snapshot s2;
    if (!LoadSnapshot(file2, &s2.rows, &s2.columns, &s2.properties, false, true)) {
        message->Format(L"Could not open drawing %s: ", (LPCWSTR)file2);
        return false;
    }
    CStringArray lines;
    CiMoxelEngine::Clear(true, true, false);
    CiMoxelEngine::m_pAgent = agent;
    CiMoxelDwgEngine::clearData();
    CiMoxelDwgEngine::m_pasCmd = &lines;
    CiMoxelDwgEngine::m_sBaseFile = snapshot1;
    CiMoxelDwgEngine::m_sDrawingFile = file2;
    CiMoxelDwgEngine::m_sGridFile = CiDxRepo::dxfilename(file2, CiDxRepo::dxDxg, true);
    CiMoxelEngine::m_iPatchFlag = patchBits(patchOptions);
    IRbl link1 = s1.link(), link2 = s2.link();
    const bool written = CiMoxelDwgEngine::patch_dxg(s1.rows, s1.columns, link1, s2.rows, s2.columns, link2);
    CiMoxelDwgEngine::m_pasCmd = nullptr;
    CiMoxelDwgEngine::clearData();
    CiMoxelEngine::Clear(false, true, false);
    return written && storePatch(lines, patchFile, patchName);
}

} // namespace

CString VersionId(const unsigned char id[20]) { return id_str(id, 0, 5); }

CString VersionFileName(const CString& file, const CString& versionId)
{
    CString name;
    name.Format(L"%s-%s", (LPCWSTR)fngetpbe(file, FN_BASE), (LPCWSTR)versionId);
    return CiMoxelDwgEngine::sKvHistoryDocs + name + fngetpbe(file, FN_EXT);
}

CString NameExt(const CString& path) { return fngetpbe(path, FN_BASE | FN_EXT); }

FILETIME CommitFileTime(__int64 shiftedSeconds, const CString& date)
{
    __int64 seconds = shiftedSeconds;
    const int sign = date.ReverseFind(L' ');
    const CString zone = sign < 0 ? CString() : date.Mid(sign + 1);
    if (zone.GetLength() == 5 && (zone[0] == L'+' || zone[0] == L'-')) {
        const int hhmm = _wtoi((LPCWSTR)zone + 1);
        const __int64 offset = (hhmm / 100) * 3600LL + (hhmm % 100) * 60LL;
        seconds -= zone[0] == L'+' ? offset : -offset;
    }
    const unsigned __int64 ticks = (unsigned __int64)(seconds + kEpochDifference) * kTicksPerSecond;
    FILETIME time;
    time.dwLowDateTime = (DWORD)ticks;
    time.dwHighDateTime = (DWORD)(ticks >> 32);
    return time;
}

bool SetModifiedTime(const CString& path, const FILETIME& time)
{
    HANDLE file = CreateFileW(path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool set = SetFileTime(file, nullptr, nullptr, &time) != FALSE;
    CloseHandle(file);
    return set;
}

bool CompareCommand(const CString& drawing, CString* command)
{
    if (drawing.IsEmpty() || drawing.FindOneOf(L"\"\r\n") >= 0)
        return false;
    *command = L"_.-COMPARE \"" + drawing + L"\" ";
    return true;
}

bool ShowInFolder(const CString& path)
{
    if (path.IsEmpty() || path.FindOneOf(L"\"\r\n") >= 0)
        return false;
    return iWinExec(L"explorer.exe", L"/select,\"" + path + L"\"", nullptr, IWE_CREATE);
}

bool LoadSnapshot(const CString& drawing, IRbl* rows, IRbl* columns, IRb* properties, bool refresh, bool prepare)
{
    const CString snapshot = CiDxRepo::dxfilename(drawing, CiDxRepo::dxDxg, true);
    if (snapshot.IsEmpty())
        return false;
    if (!refresh && exists(snapshot)) {
        IRbl links;
        IRb header;
        if (!CiMoxelAgent::GetManager()->ReadData(snapshot, &links, rows, columns, &header))
            return false;
        links.top();
        *properties = links.count() ? links.get() : IRb();
    } else {
        CiMoxelDwgEngine::m_bR12 = CiMoxelDxfReader::m_bCombineR12;
        CString dxf;
        if (!CiDxRepo::dxout(drawing, &dxf))
            return false;
        properties->set(IRb(drawing), 2);
        properties->set(IRb(dxf), 4);
        CiMoxelDxfReader::linkGetSettings(properties);
        CiMoxelDxfReader::m_sCurrentFile = dxf;
        if (!CiMoxelDxfReader::DataLoadDxf(rows, columns, properties))
            return false;
        PrintMessage(L"Saving drawing snapshot: " + snapshot, true, false, true);
        IRb header;
        header.set(IRb(L"CiMoxelAgentDwg"), 3);
        IRbl links;
        links.append(*properties);
        CiMoxelAgent::GetManager()->SaveData(snapshot, header, links, rows, columns);
    }
    return !prepare || CiMoxelDwgEngine::prepareGridForWrite(rows, columns, true);
}

} // namespace dwghistory

namespace {

// Says what a command ended with: to the output pane, and to a box when it failed (the merge's
// conflicts while validating are for the pane only).
bool finish(const CString& message, bool result, bool paneOnly)
{
    if (!message.IsEmpty())
        PrintMessage(message, false, !result && !paneOnly, true);
    CiMoxelDwgEngine::clearData();
    return result;
}

// Process-wide: the box of a validated merge is shown once.
bool g_bValidatedShown = false;

} // namespace

bool CiMoxelAgentDwg::command(__int64 id, const CString& file1, const CString& file2, const CString& file3,
                              const CString& file4, unsigned __int64 patchOptions, unsigned __int64 commandOptions)
{
    using namespace dwghistory;
    CiMoxelDwgEngine::clearData();
    const bool patch = id == 1027, merge = id == 1029 || id == 1035, edit = id == 1034;
    if (!(patch || merge || edit) || file1.IsEmpty() || ((patch || merge) && file2.IsEmpty()) ||
        (merge && (file3.IsEmpty() || file4.IsEmpty())))
        return false;
    const bool refresh = GetKeyState(VK_CONTROL) < 0;
    const bool validate = (commandOptions & 1) != 0, latest = (commandOptions & 2) != 0;
    CString patchBP, nameBP, patchBM, nameBM, mergePatch, mergeName;
    if ((patch || merge) && !CiDxRepo::verdwpfn(&patchBP, &nameBP, file1, file2, nullptr, CiDxRepo::dxDwp))
        return false;
    if (merge && (!CiDxRepo::verdwpfn(&patchBM, &nameBM, file1, file3, nullptr, CiDxRepo::dxDwp) ||
                  !CiDxRepo::verdwpfn(&mergePatch, &mergeName, file1, file2, &file3, CiDxRepo::dxDwp)))
        return false;
    CString message;
    if (!merge) {
        CWaitCursor wait;
        Snapshot s1;
        if (!LoadSnapshot(file1, &s1.rows, &s1.columns, &s1.properties, refresh, true))
            return false;
        const CString snapshot1 = CiDxRepo::dxfilename(file1, CiDxRepo::dxDxg, true);
        if (edit && !openSnapshot(this, file1, s1, snapshot1))
            return false;
        if (!exists(snapshot1))
            return finish(L"Snapshot expected: " + snapshot1, false, false);
        if (edit)
            return finish(message, true, false);
        const bool written =
            writePatch(this, file2, s1, snapshot1, patchOptions, patchBP, nameBP, &message);
        return finish(message, written, false);
    }
    Snapshot s3;
    // The M version's snapshot, saved by the patch B to M.
    if (!LoadSnapshot(file3, &s3.rows, &s3.columns, &s3.properties, false, true))
        return false;
    for (const CString* needed : {&patchBP, &patchBM})
        if (!exists(*needed))
            return finish(L"Cannot merge. The expected DWP patch file does not exist:\n\n" + *needed, false, false);
    CStringArray lines;
    IRbl link3 = s3.link();
    const int merged = CiMoxelDwgEngine::merge_dxg(file4, patchBP, patchBM, s3.rows, s3.columns, link3, validate,
                                                   latest, &lines, mergeName);
    if (merged < 0)
        return finish(message, false, false);
    if (merged == 1 && !validate)
        return finish(message, true, false);
    if (lines.GetSize() && !storePatch(lines, mergePatch, mergeName))
        return finish(message, false, false);
    if (merged == 1) {
        if (!CiResolveEngine::m_bResolving) {
            message = L"Merge patch created and validated: \n\n" + mergeName +
                      L" \n\nTo create a DWG drawing from your merge patch, on the ribbon click Patch tab >Merge. "
                      L"You can also clear the Validate check box and merge again.";
            PrintMessage(message, false, !g_bValidatedShown, true);
            g_bValidatedShown = true;
        }
        CiMoxelDwgEngine::clearData();
        return true;
    }
    message.Format(L"Could not apply patch %s to %s (conflicts %s).", (LPCWSTR)NameExt(patchBP),
                   (LPCWSTR)NameExt(file4), (LPCWSTR)NameExt(patchBM));
    if (lines.GetSize())
        message += L" \n\nMerge patch created: " + mergeName +
                   L". To force a merge, in the ribbon on the Patch tab, click Merge.";
    return finish(message, false, validate);
}
