// The history's drawing actions (patch, merge, DX Edit through CiMoxelAgentDwg::command), snapshots of
// version drawings, version file names and the safe hand-over of versions to other programs.
#include "CiMoxelAgentDwg.h"
#include "CiMoxelAgentDwgHistoryDlg.h"
#include "CiDxRepo.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "MoxelAgentDwgHistory.h"
#include "MoxelAgentDwgHistoryRes.h"
#include "MoxelAgentDwgModule.h"
#include "PrintMessage.h"
#include "getfn.h"
#include "ifu.h"
#include "iwnd.h"
#include "kvmodal.h"
#include "uni.h"

namespace dwghistory {
namespace {

const __int64 kEpochDifference = 11644473600LL; // seconds from 1601 to 1970
// A FILETIME counts in units of 100 nanoseconds, so one second is ten million ticks.
const __int64 kTicksPerSecond = 10000000LL;

// The patch writer's option bits of a request: 0 and 1 name the two standard sets.
unsigned __int64 patchBits(unsigned __int64 request)
{
    // Any request other than 0 or 1 passes through unchanged as a literal bit mask, so a mask
    // whose own value is 0 or 1 cannot be asked for.
    return request == 0 ? 0x18FFFE : request == 1 ? 0xFFFFFE : request;
}

// True for folders as well as files; a path whose attributes cannot be read counts as missing.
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
    // The document gets its path before it is saved, and TRUE also puts the file on the recent
    // files list. When saving fails, the document stays open and the caller gets false.
    doc->SetPathName(file, TRUE);
    return doc->OnSaveDocument(file) != FALSE;
}

// One drawing version in memory, in the three parts that LoadSnapshot fills. The patch and merge
// calls take the properties as a list, so link() wraps them as its single element.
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
    // The document is titled with the drawing's base name but takes the snapshot's path, the same
    // name that the check above looks for when this version is opened again.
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
    // The second drawing is prepared for the patch writer just as command() had the first one
    // prepared. Refresh is off here, so an existing snapshot of file2 is reused even when CTRL is
    // held.
    if (!LoadSnapshot(file2, &s2.rows, &s2.columns, &s2.properties, false, true)) {
        message->Format(L"Could not open drawing %s: ", (LPCWSTR)file2);
        return false;
    }
    CStringArray lines;
    // The patch writer takes its inputs from static members, so they are cleared first, then
    // filled, and only then is patch_dxg called. A value set before the clearing calls could be
    // lost.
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
    // The engine holds the address of the local lines, so the pointer must be dropped before this
    // function returns.
    CiMoxelDwgEngine::m_pasCmd = nullptr;
    CiMoxelDwgEngine::clearData();
    CiMoxelEngine::Clear(false, true, false);
    // A patch that could not be written is not stored. message stays empty in that case, so
    // finish() prints nothing for it.
    return written && storePatch(lines, patchFile, patchName);
}

} // namespace

// Five digits cover two and a half bytes: an id starting with the bytes 3F A2 1C gives "3fa21".
CString VersionId(const unsigned char id[20]) { return id_str(id, 0, 5); }

// The folder of file is dropped: "C:\Jobs\Plan.dwg" with version "3fa21" becomes "Plan-3fa21.dwg"
// in the History Docs folder. The name is appended directly, so sKvHistoryDocs has to end in a
// separator.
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
    // Only a five-character last word that starts with a sign counts as a zone; with anything else
    // the seconds stay as they came.
    if (zone.GetLength() == 5 && (zone[0] == L'+' || zone[0] == L'-')) {
        // The zone is read as one number and split by hundreds. "+0100" gives 100, so 1 hour and 0
        // minutes, and 3600 is subtracted: 1700003600 becomes 1700000000. "-0330" gives 330, so 3
        // hours and 30 minutes, and 12600 is added.
        const int hhmm = _wtoi((LPCWSTR)zone + 1);
        const __int64 offset = (hhmm / 100) * 3600LL + (hhmm % 100) * 60LL;
        seconds -= zone[0] == L'+' ? offset : -offset;
    }
    // Moves the start from 1970 to 1601 before scaling to ticks: 1700000000 becomes 13344473600
    // seconds. The product needs 64 bits, and the two halves of the FILETIME are cut from it
    // below.
    const unsigned __int64 ticks = (unsigned __int64)(seconds + kEpochDifference) * kTicksPerSecond;
    FILETIME time;
    time.dwLowDateTime = (DWORD)ticks;
    time.dwHighDateTime = (DWORD)(ticks >> 32);
    return time;
}

bool SetModifiedTime(const CString& path, const FILETIME& time)
{
    // Asks for the right to write attributes and nothing more, which is all SetFileTime needs.
    // OPEN_EXISTING keeps a missing file from being created.
    HANDLE file = CreateFileW(path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // The null pointers leave the creation and last access times as they are.
    const bool set = SetFileTime(file, nullptr, nullptr, &time) != FALSE;
    CloseHandle(file);
    return set;
}

bool CompareCommand(const CString& drawing, CString* command)
{
    // The path goes between quotation marks so that it may hold spaces, and the blank after the
    // closing mark acts as Enter in AutoCAD. On false, *command is left untouched.
    if (drawing.IsEmpty() || drawing.FindOneOf(L"\"\r\n") >= 0)
        return false;
    *command = L"_.-COMPARE \"" + drawing + L"\" ";
    return true;
}

bool ShowInFolder(const CString& path)
{
    // The same test as in CompareCommand: a quotation mark would end the quoted argument early and
    // let the rest of the path be read as further arguments.
    if (path.IsEmpty() || path.FindOneOf(L"\"\r\n") >= 0)
        return false;
    return iWinExec(L"explorer.exe", L"/select,\"" + path + L"\"", nullptr, IWE_CREATE);
}

// Works in two ways that must give the same result: it reads the stored snapshot, or it exports
// the drawing to DXF, loads that and stores the snapshot for the next call. The output parameters
// may already be partly filled when it returns false.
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
        // The properties were saved as the one element of the links list, see the saving branch
        // below. An empty list gives empty properties rather than a failure.
        links.top();
        *properties = links.count() ? links.get() : IRb();
    } else {
        CiMoxelDwgEngine::m_bR12 = CiMoxelDxfReader::m_bCombineR12;
        CString dxf;
        if (!CiDxRepo::dxout(drawing, &dxf))
            return false;
        // The drawing's path and the path of its DXF export go into fixed places of the properties
        // before the settings are read and the DXF is loaded, since both of those calls work on
        // the same object.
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
    // Preparation comes after saving, so the snapshot file holds the grid as it was loaded. Rows
    // read from a snapshot and rows fresh from an export therefore pass through the same single
    // preparation here.
    return !prepare || CiMoxelDwgEngine::prepareGridForWrite(rows, columns, true);
}

} // namespace dwghistory

namespace {

// Says what a command ended with: to the output pane, and to a box when it failed (the merge's
// conflicts while validating are for the pane only).
bool finish(const CString& message, bool result, bool paneOnly)
{
    // An empty message prints nothing, so a caller can end silently while the engine's data is
    // still cleared. The box appears only for a failure that is not marked for the pane only.
    if (!message.IsEmpty())
        PrintMessage(message, false, !result && !paneOnly, true);
    CiMoxelDwgEngine::clearData();
    return result;
}

// Process-wide: the box of a validated merge is shown once.
bool g_bValidatedShown = false;

// The patch writer's and the drawing engine's state is one for the process: while an action runs (its
// boxes pump messages, and the history stays open beside them), another is refused.
bool g_bActionRunning = false;

// Holds the flag for the length of a scope, so each of the many returns in command() releases it.
// Copying is deleted because the destructor of a copy would release the flag while the action
// still runs.
struct ActionRunning {
    ActionRunning() { g_bActionRunning = true; }
    ~ActionRunning() { g_bActionRunning = false; }
    ActionRunning(const ActionRunning&) = delete;
    ActionRunning& operator=(const ActionRunning&) = delete;
};

} // namespace

// Runs one action on files that are already written out: file1 is the base B, file2 the patch
// version P, file3 the other version M, and file4 the drawing a merge applies to. Id 1027 writes
// the patch from B to P, 1034 opens the snapshot of B, and 1029 and 1035 both merge. Bit 1 of
// commandOptions asks for validation, bit 2 says that P is the newest version.
bool CiMoxelAgentDwg::command(__int64 id, const CString& file1, const CString& file2, const CString& file3,
                              const CString& file4, unsigned __int64 patchOptions, unsigned __int64 commandOptions)
{
    using namespace dwghistory;
    if (g_bActionRunning) {
        PrintMessage(L"Another history action is still running: wait for it to end, then try again.", true, false,
                     true);
        return false;
    }
    // Must stand after the check above: a refused call that created this object would clear the
    // flag of the action still running when it returned.
    const ActionRunning running;
    CiMoxelDwgEngine::clearData();
    const bool patch = id == 1027, merge = id == 1029 || id == 1035, edit = id == 1034;
    // Edit needs file1, patch needs two files and merge all four; an unknown id or a missing file
    // ends the call without a message.
    if (!(patch || merge || edit) || file1.IsEmpty() || ((patch || merge) && file2.IsEmpty()) ||
        (merge && (file3.IsEmpty() || file4.IsEmpty())))
        return false;
    // Holding CTRL has the snapshot of file1 exported again for a patch or an edit. The merge
    // branch does not use it.
    const bool refresh = GetKeyState(VK_CONTROL) < 0;
    const bool validate = (commandOptions & 1) != 0, latest = (commandOptions & 2) != 0;
    CString patchBP, nameBP, patchBM, nameBM, mergePatch, mergeName;
    // The patch names are derived from the versions they connect. A merge finds the patches of
    // earlier patch actions by working out the same names again, so both actions must pass the
    // files in the same order.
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
        // LoadSnapshot does not report whether saving the snapshot produced a file, and the patch
        // writer is given this path as its base file, so its presence is checked here.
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
    // A merge does not write these two patches itself. They come from earlier patch actions, B to
    // P and B to M, which OnPatch runs one after the other when an M version is marked.
    for (const CString* needed : {&patchBP, &patchBM})
        if (!exists(*needed))
            return finish(L"Cannot merge. The expected DWP patch file does not exist:\n\n" + *needed, false, false);
    CStringArray lines;
    IRbl link3 = s3.link();
    // The result selects the ending below: negative is a failure that ends here without a message,
    // 1 is success, and any other value leads to the conflict message at the end.
    const int merged = CiMoxelDwgEngine::merge_dxg(file4, patchBP, patchBM, s3.rows, s3.columns, link3, validate,
                                                   latest, &lines, mergeName);
    if (merged < 0)
        return finish(message, false, false);
    if (merged == 1 && !validate)
        return finish(message, true, false);
    // Reached after a validated merge or one with conflicts. Lines that were produced are stored
    // as the merge patch; without lines there is nothing to store, and the outcome is still
    // reported.
    if (lines.GetSize() && !storePatch(lines, mergePatch, mergeName))
        return finish(message, false, false);
    if (merged == 1) {
        // During a conflict resolution success is not announced. Otherwise the first validated
        // merge of the process shows a box, and later ones write to the output pane only.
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
    // Conflicts return false in both modes. While validating they are an expected answer and go to
    // the pane; without validation they also raise a box.
    return finish(message, false, validate);
}

// ---- The File History group's version actions ------------------------------------------------------

namespace {

// GetKeyState sets the high bit while a key is down, so a held key reads as negative.
bool shiftHeld() { return GetKeyState(VK_SHIFT) < 0; }

// Starts AutoCAD on a drawing with a command (none: only open it); a failure is reported.
void startAcad(const CString& drawing, const wchar_t* command, const wchar_t* script)
{
    if (!CiMoxelDwgEngine::acad(drawing, command, script, false))
        PrintMessage(L"Could not start AutoCAD on " + drawing, true, true, true);
}
bool ctrlHeld() { return GetKeyState(VK_CONTROL) < 0; }

// The save dialog's filter for a file's extension.
CString saveFilter(const CString& ext)
{
    if (ext.CompareNoCase(L".dwg") == 0)
        return L"Drawing (*.dwg)|*.dwg|All Files (*.*)|*.*||";
    // The extension comes with its dot, which is cut off for the label: ".pdf" gives "PDF
    // (*.pdf)|*.pdf" followed by the entry for all files.
    CString word = ext.Mid(1);
    word.MakeUpper();
    return word + L" (*" + ext + L")|*" + ext + L"|All Files (*.*)|*.*||";
}

// Repository content is never started: a drawing opens in AutoCAD or the viewer, any other file is
// shown in its folder (members' files may be programs or scripts).
bool viewVersion(const CString& target, int view)
{
    // view is 1 when called from Open and 2 from View; viewdrawing is only told whether it is 1.
    if (fngetpbe(target, FN_EXT).CompareNoCase(L".dwg") == 0)
        return CiMoxelDwgEngine::viewdrawing(target, view == 1);
    PrintMessage(L"Not a drawing, shown in its folder: " + target, true, false, true);
    return dwghistory::ShowInFolder(target);
}

} // namespace

// Writes one version from the repository to disk; row -1 stands for the selected row. The flags
// choose the target, restore before temporary before versioned: the file's place in the tracked
// folder, a temporary file, or a name with the version id in History Docs. With no flag set the
// plain name in History Docs is proposed. Only restore and the plain case ask the user for the
// place.
bool CiMoxelAgentDwgHistoryDlg::GetVersionFile(int row, int view, CString* path, bool versioned, bool restore,
                                               bool temporary)
{
    using namespace dwghistory;
    // Brings the controls' current values into the members before m_sFile is read below.
    UpdateData(TRUE);
    const int s = m_cbSource.GetCurSel();
    if (s < 0)
        return false;
    if (row == -1)
        row = m_lbFiles.GetCurSel();
    if (row < 0 || row >= m_aVersions.GetSize())
        return false;
    const UFILES* entry = m_aVersions[row];
    const CString file = m_sFile;
    CString target = CiMoxelDwgEngine::sKvHistoryDocs + NameExt(file);
    const CString id = VersionId(entry->id);
    bool ask = true;
    if (restore) {
        // The same index s picks the tracked folder here and the repository folder further down,
        // so the two lists must stay parallel. m_sFile may hold forward slashes, which are turned
        // into backslashes for Windows.
        target = m_asTrackedFolders[s] + file;
        target.Replace(L'/', L'\\');
        if (!ifisdir(fngetpbe(target, FN_FOLDER))) {
            PrintMessage(L"Cannot restore:\n\n " + target + L" \n\nThe folder does not exist.", false, true, true);
            return false;
        }
    } else if (temporary) {
        wchar_t folder[MAX_PATH + 1] = {}, name[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH, folder);
        // For a temporary file *path is also an input: it brings the extension wanted, and is
        // overwritten with the full name on success.
        const CString ext = path ? *path : CString();
        if (!iAfxGetTempFileName(folder, L"KV" + id, name, MAX_PATH, ext.IsEmpty() ? nullptr : (LPCWSTR)ext))
            return false;
        target = name;
        ask = false;
    } else if (versioned) {
        target = VersionFileName(file, id);
        ask = false;
    }
    if (ask) {
        // The target worked out above is only the proposal; from here on the file the user picked
        // is used, for a restore too.
        CFileDialog dialog(FALSE, nullptr, target, OFN_OVERWRITEPROMPT | OFN_CREATEPROMPT,
                           saveFilter(fngetpbe(target, FN_EXT)), this);
        if (dialog.DoModal() != IDOK)
            return false;
        target = dialog.GetPathName();
    }
    if (!CiMoxelDwgEngine::history_blob(m_asRepoFolders[s], target, entry, restore)) {
        PrintMessage(L"Could not download to " + target, true, false, true);
        return false;
    }
    // A time of zero means the entry carries none, and the file keeps the time of writing. Failing
    // to set the time does not fail the download.
    if (entry->creationTime.dwLowDateTime || entry->creationTime.dwHighDateTime)
        SetModifiedTime(target, entry->creationTime);
    if (view)
        viewVersion(target, view);
    // Set only on success: after a cancelled dialog or a failed download the caller's string still
    // holds what was passed in.
    if (path)
        *path = target;
    return true;
}

void CiMoxelAgentDwgHistoryDlg::OnDownload()
{
    CString path;
    // SHIFT is read once, so the message below agrees with the kind of target chosen even if the
    // key is released meanwhile. With SHIFT the file goes to History Docs under its version name;
    // without it the save dialog opens.
    const bool shift = shiftHeld();
    if (!GetVersionFile(-1, 0, &path, shift, false, false))
        return;
    if (shift)
        PrintMessage(L"Downloaded: " + path, true, false, true);
    if (ctrlHeld())
        dwghistory::ShowInFolder(path);
}

void CiMoxelAgentDwgHistoryDlg::OnFolder()
{
    if (m_cbSource.GetCurSel() >= 0)
        dwghistory::ShowInFolder(ProjectFile());
}

void CiMoxelAgentDwgHistoryDlg::OnView()
{
    // Passes the extension for the temporary file. With SHIFT the version is written to History
    // Docs instead and this value is not used as input.
    CString path = L".dwg";
    const bool shift = shiftHeld();
    GetVersionFile(-1, 2, &path, shift, false, !shift);
}

void CiMoxelAgentDwgHistoryDlg::OnOpen()
{
    const int row = m_lbFiles.GetCurSel();
    if (m_cbSource.GetCurSel() < 0 || row < 0 || row >= m_aVersions.GetSize())
        return;
    const CString project = ProjectFile();
    CString status;
    // The project file may have changed since the list was filled, so its state is worked out
    // again before the choice below relies on it.
    const int state = ProjectFileState(m_aVersions[row], &status);
    if (state != m_nFileState) {
        m_nFileState = state;
        PrintMessage(L"File recently changed", true, false, true);
        UpdateControls();
    }
    const bool ctrl = ctrlHeld(), shift = shiftHeld();
    // Row 0 is the newest version. When the project file matches it (state 1), that file can be
    // opened instead of a copy; CTRL opens it without a question and whatever its state, and SHIFT
    // skips this block for a copy in History Docs.
    if ((m_nFileState == 1 || ctrl) && row == 0 && !shift) {
        const bool drawing = fngetpbe(project, FN_EXT).CompareNoCase(L".dwg") == 0;
        if (ctrl) {
            if (drawing)
                startAcad(project, nullptr, L"kv-open");
            else
                dwghistory::ShowInFolder(project);
            return;
        }
        CString q;
        q.Format(L"You are opening the latest version, which is up to date. Do you want to open the %s file? \n\n%s"
                 L"\n\nClick No to open in a different folder.",
                 CiDxRepo::dxisdc(project) ? L"cloud" : L"project", (LPCWSTR)project);
        const int answer = AfxMessageBox(q, MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL)
            return;
        if (answer == IDYES) {
            if (drawing)
                startAcad(project, nullptr, L"kv-open");
            else
                dwghistory::ShowInFolder(project);
            m_lbFiles.SetCurSel(-1);
            UpdateControls();
            return;
        }
    }
    // Reached for older versions, for a changed project file, with SHIFT, and after No to the
    // question above.
    CString path;
    if (GetVersionFile(-1, 1, &path, shift, false, false) && shift)
        PrintMessage(L"Downloaded: " + path, true, false, true);
}

void CiMoxelAgentDwgHistoryDlg::OnRestore()
{
    // The outcome is not looked at: the list is filled again from its first row even when the
    // restore was cancelled.
    GetVersionFile(-1, 0, nullptr, false, true, false);
    m_lbFiles.SetCurSel(0);
    FillFileHistory();
}

void CiMoxelAgentDwgHistoryDlg::OnCompare()
{
    if (m_cbSource.GetCurSel() < 0)
        return;
    // By default the project file is opened and compared with the selected version. The marks
    // below can replace both sides.
    CString open = ProjectFile(), with;
    if (!GetVersionFile(-1, 0, &with, true, false, false))
        return;
    int b, p, m;
    GetMarks(&b, &p, &m, nullptr, nullptr);
    // Marks B and P without M, both below the newest row, compare those two versions: with B in
    // row 3 and P in row 1, row 1 is opened and compared with row 3. SHIFT asks for the same
    // whatever the rows, but both marks must then be set.
    if ((b > 0 && p > 0 && m < 0) || shiftHeld()) {
        if (b < 0 || p < 0) {
            PrintMessage(L"Press SHIFT to compare patch (P) drawing with the base (B) drawing in the History Docs "
                         L"folder.",
                         false, true, true);
            return;
        }
        if (!GetVersionFile(b, 0, &with, true, false, false) || !GetVersionFile(p, 0, &open, true, false, false))
            return;
    }
    CString command;
    // CompareCommand checks only the path inside the command, so the drawing to open is tested
    // here for the same characters.
    if (!dwghistory::CompareCommand(with, &command) || open.FindOneOf(L"\"\r\n") >= 0) {
        PrintMessage(L"Cannot compare: a drawing path holds a quotation mark or a line break.", false, true, true);
        return;
    }
    startAcad(open, command, L"kv-compare");
}

void CiMoxelAgentDwgHistoryDlg::OnDxEdit()
{
    // The version is written to History Docs under its version name, so its snapshot belongs to
    // exactly this version. Action 1034 reads the first file only.
    if (!GetVersionFile(-1, 0, &m_sActionFile1, true, false, false))
        return;
    if (CiMoxelAgentDwg* agent = CiMoxelAgentDwg::current())
        agent->command(1034, m_sActionFile1, m_sActionFile2, m_sActionFile3, m_sActionFile4, m_nPatchFlags,
                       m_bValidate);
}

// A mark that is not set falls back to the selected row: with B in row 4, M in row 2 and row 1
// selected, P is taken from row 1. Writing stops at the first version that fails, which leaves the
// later action files with their earlier values.
bool CiMoxelAgentDwgHistoryDlg::WriteMarkedVersions(int b, int p, int m)
{
    const int row = m_lbFiles.GetCurSel();
    return GetVersionFile(b < 0 ? row : b, 0, &m_sActionFile1, true, false, false) &&
           GetVersionFile(p < 0 ? row : p, 0, &m_sActionFile2, true, false, false) &&
           GetVersionFile(m < 0 ? row : m, 0, &m_sActionFile3, true, false, false);
}

void CiMoxelAgentDwgHistoryDlg::OnPatch()
{
    int b, p, m;
    GetMarks(&b, &p, &m, nullptr, nullptr);
    if (!WriteMarkedVersions(b, p, m))
        return;
    const BOOL validateEnabled = GetDlgItem(IDC_HIST_VALIDATE)->IsWindowEnabled();
    // With the check box enabled the flags are 0 or 1, the two standard sets of patchBits. With it
    // disabled the stored setting is used, which may also be a full bit mask.
    m_nPatchFlags = validateEnabled
                        ? (unsigned)(m_bValidate ? 1 : 0)
                        : (unsigned)(AfxGetApp() ? AfxGetApp()->GetProfileInt(L"DxSettings", L"DxfPatch", 0) : 0);
    CiMoxelAgentDwg* agent = CiMoxelAgentDwg::current();
    // The patch from B to M follows only when M is marked and the patch from B to P succeeded.
    // Together they are the two files a merge expects to find.
    if (agent && agent->command(1027, m_sActionFile1, m_sActionFile2, CString(), CString(), m_nPatchFlags, m_bValidate) &&
        m >= 0)
        agent->command(1027, m_sActionFile1, m_sActionFile3, CString(), CString(), m_nPatchFlags, m_bValidate);
    UpdateControls();
}

void CiMoxelAgentDwgHistoryDlg::OnMerge() { MergeVersions(IDC_HIST_MERGE); }

void CiMoxelAgentDwgHistoryDlg::OnThreeWay() { MergeVersions(IDC_HIST_THREE_WAY); }

void CiMoxelAgentDwgHistoryDlg::MergeVersions(int id)
{
    int b, p, m;
    bool pBeforeM = true, pNewest = false;
    GetMarks(&b, &p, &m, &pBeforeM, &pNewest);
    if (!WriteMarkedVersions(b, p, m) || m_cbSource.GetCurSel() < 0)
        return;
    // While validating, this name is passed on without asking; otherwise it is the proposal in the
    // save dialog.
    CString output = CiMoxelDwgEngine::sKvHistoryDocs + dwghistory::NameExt(m_sFile);
    if (!m_bValidate) {
        const CString project = ProjectFile();
        // Starting with No makes the save dialog the normal way. Only when P is the newest version
        // and the project file is up to date can the question replace that with overwriting the
        // project file.
        int answer = IDNO;
        if (m_nFileState == 1 && p == 0) {
            CString q;
            q.Format(L"You are applying a patch to the latest version, which is up to date. Do you want to "
                     L"overwrite%s:\n\n%s\n\nClick No to choose a different location.",
                     CiDxRepo::dxisdc(project) ? L" the cloud file location" : L"", (LPCWSTR)project);
            answer = AfxMessageBox(q, MB_YESNOCANCEL | MB_ICONQUESTION);
            if (answer == IDCANCEL)
                return;
            if (answer == IDYES)
                output = project;
        }
        if (answer == IDNO) {
            CFileDialog dialog(FALSE, nullptr, output, OFN_OVERWRITEPROMPT | OFN_CREATEPROMPT,
                               L"Drawing (*.dwg)|*.dwg|DXF (*.dxf)|*.dxf||", this);
            if (dialog.DoModal() != IDOK)
                return;
            output = dialog.GetPathName();
        }
    }
    m_sActionFile4 = output;
    // These are the two option bits that command() reads: validating with P in row 0 gives 3,
    // merging an older P without validation gives 0.
    const unsigned __int64 options = (m_bValidate ? 1 : 0) | (p == 0 ? 2 : 0);
    CiMoxelAgentDwg* agent = CiMoxelAgentDwg::current();
    // The list is filled again only after a successful merge without validation.
    if (agent && agent->command(id, m_sActionFile1, m_sActionFile2, m_sActionFile3, m_sActionFile4, m_nPatchFlags,
                                options) &&
        !m_bValidate)
        FillFileHistory();
}

// ---- The agent's version history command --------------------------------------------------------------

// A file handed over on the command line is shown once.
void CiMoxelAgentDwg::OnDataHistory()
{
    const CString file = CiMoxelEngine::m_sCommandFile;
    CiMoxelEngine::m_sCommandFile.Empty();
    dwghistory::ShowHistory(*this, file);
}

void dwghistory::ShowHistory(CiMoxelAgentDwg& agent, const CString& file)
{
    // Without output lists this call only tests whether there is a repository at all, so the user
    // gets an explanation instead of an empty dialog.
    if (!CiDxRepo::kvrepos(nullptr, nullptr, nullptr, false, 0, false, false)) {
        CString root;
        if (!CiDxRepo::kvfolder(&root, nullptr, nullptr, CiDxRepo::dxRepoRoot))
            root = CiDxRepo::kvroot();
        PrintMessage(L"No repository (version history) found at: " + root + L". \n\nClick Sync Central to add a project.",
                     false, true, true);
        return;
    }
    // The dialog is modeless and kept by the agent, so a later call reuses the same object and, if
    // it still exists, its window.
    if (!agent.m_pHistoryDlg)
        agent.m_pHistoryDlg = new CiMoxelAgentDwgHistoryDlg();
    CiMoxelAgentDwgHistoryDlg* dlg = agent.m_pHistoryDlg;
    dlg->m_sFile = file;
    dlg->m_asRepoFolders.RemoveAll();
    dlg->m_asTrackedFolders.RemoveAll();
    // The tracked folders (the Source list) come with a scan that asks for the project items.
    CStringArray items;
    // Both lists are indexed by the one selection of the Source box, so lists of different length
    // are refused before the dialog is created or refreshed.
    if (!CiDxRepo::kvrepos(&dlg->m_asRepoFolders, &items, &dlg->m_asTrackedFolders, false, 1, false, true) ||
        dlg->m_asTrackedFolders.GetSize() != dlg->m_asRepoFolders.GetSize())
        return;
    dlg->m_bExitWhenClosed = !CiMoxelEngine::m_sCommandSwitch.IsEmpty();
    AgentDwgResources resources;
    if (!dlg->GetSafeHwnd()) {
        if (!dlg->Create(IDD_AGENTDWG_HISTORY, AfxGetMainWnd())) {
            // A dialog without a window is not kept, so the next call starts with a new object.
            delete dlg;
            agent.m_pHistoryDlg = nullptr;
            return;
        }
    } else {
        if (!dlg->LoadSources(false))
            dlg->LoadSources(true);
        dlg->SelectFile(file);
    }
    dlg->ShowWindow(SW_SHOW);
    CString shown;
    // The path the dialog now displays is selected again once the window is visible. A newly
    // created window gets its first SelectFile call of this function here.
    dlg->GetDlgItemTextW(IDC_HIST_PATH, shown);
    if (!shown.IsEmpty())
        dlg->SelectFile(shown);
}
