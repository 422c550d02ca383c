// The version history dialog: its lists, marks, enabled states and colours, the conflict actions and
// the version actions of the File History group.
#include "CiMoxelAgentDwgHistoryDlg.h"
#include "CiDxRepo.h"
#include "CiMoxelAgentDwg.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "ConflictsFile.h"
#include "MoxelAgentDwgHistory.h"
#include "MoxelAgentDwgHistoryRes.h"
#include "MoxelAgentDwgModule.h"
#include "PrintMessage.h"
#include "getfn.h"
#include "ifu.h"
#include "iwnd.h"
#include "kvmodal.h"

using namespace dwghistory;

namespace {

// The order is that of the combo box. The first letter is the mark written into column 0 of a
// version row; OnMarkChange turns the "N" of "None" into a blank.
const wchar_t* const kMarks[] = {L"None", L"M - Merge", L"P - Patch", L"B - Base"};

bool fileExists(const CString& path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }
bool ctrlDown() { return GetKeyState(VK_CONTROL) < 0; }

// Brings a history name into Windows form, so that it can be appended to a folder or compared with
// a path.
CString backslashed(CString path)
{
    path.Replace(L'/', L'\\');
    return path;
}

// The cast must come before the shift, as the high half is a 32-bit value: high 1 and low 0 give
// 4294967296 bytes.
unsigned __int64 sizeOf(const UFILES* f) { return ((unsigned __int64)f->sizeHigh << 32) | f->sizeLow; }

// The fields of a conflict line, the two paths read back from their escaped form.
bool splitLine(const CString& line, CStringArray* fields)
{
    fields->RemoveAll();
    int start = 0;
    // Adds the text before each tab; the rest of the line follows after the loop. Three tabs thus
    // give the required four fields: code, project file, repository file and description.
    for (int tab; (tab = line.Find(L'\t', start)) >= 0; start = tab + 1)
        fields->Add(line.Mid(start, tab - start));
    fields->Add(line.Mid(start));
    if (fields->GetSize() != 4)
        return false;
    (*fields)[1] = kvconflict::unescapePath((*fields)[1]);
    (*fields)[2] = kvconflict::unescapePath((*fields)[2]);
    return true;
}

CString rowText(const CListBox& list, int row)
{
    // A row out of range gives an empty text, so callers may pass the -1 of a list without a
    // selection.
    CString text;
    if (row >= 0 && row < list.GetCount())
        list.GetText(row, text);
    return text;
}

// Replaces a list row's text, keeping its position and the selection on it.
void replaceRow(CListBox& list, int row, const CString& text)
{
    // A list box cannot change a row's text in place, and deleting the selected row drops the
    // selection. SetCurSel sends no LBN_SELCHANGE, so restoring it does not run the selection
    // handlers.
    const int selected = list.GetCurSel();
    list.DeleteString(row);
    list.InsertString(row, text);
    list.SetCurSel(selected);
}

} // namespace

BEGIN_MESSAGE_MAP(CiMoxelAgentDwgHistoryDlg, CDialogEx)
    ON_CBN_SELCHANGE(IDC_HIST_DATE, &CiMoxelAgentDwgHistoryDlg::OnDateChange)
    ON_CBN_SELCHANGE(IDC_HIST_SOURCE, &CiMoxelAgentDwgHistoryDlg::OnSourceChange)
    ON_LBN_SELCHANGE(IDC_HIST_SYNC_LIST, &CiMoxelAgentDwgHistoryDlg::OnSyncChange)
    ON_LBN_SELCHANGE(IDC_HIST_FILE_LIST, &CiMoxelAgentDwgHistoryDlg::OnFileChange)
    ON_LBN_DBLCLK(IDC_HIST_FILE_LIST, &CiMoxelAgentDwgHistoryDlg::OnFileDblClk)
    ON_CBN_SELCHANGE(IDC_HIST_MARK, &CiMoxelAgentDwgHistoryDlg::OnMarkChange)
    ON_BN_CLICKED(IDC_HIST_RESOLVE, &CiMoxelAgentDwgHistoryDlg::OnResolve)
    ON_BN_CLICKED(IDC_HIST_KEEP_MINE, &CiMoxelAgentDwgHistoryDlg::OnKeepMine)
    ON_BN_CLICKED(IDC_HIST_KEEP_THEIRS, &CiMoxelAgentDwgHistoryDlg::OnKeepTheirs)
    ON_BN_CLICKED(IDC_HIST_CONFLICT_MERGE, &CiMoxelAgentDwgHistoryDlg::OnConflictMerge)
    ON_BN_CLICKED(IDC_HIST_RESOLVE_ALL, &CiMoxelAgentDwgHistoryDlg::OnResolveAll)
    ON_BN_CLICKED(IDC_HIST_PATCH, &CiMoxelAgentDwgHistoryDlg::OnPatch)
    ON_BN_CLICKED(IDC_HIST_MERGE, &CiMoxelAgentDwgHistoryDlg::OnMerge)
    ON_BN_CLICKED(IDC_HIST_THREE_WAY, &CiMoxelAgentDwgHistoryDlg::OnThreeWay)
    ON_BN_CLICKED(IDC_HIST_DX_EDIT, &CiMoxelAgentDwgHistoryDlg::OnDxEdit)
    ON_BN_CLICKED(IDC_HIST_RESTORE, &CiMoxelAgentDwgHistoryDlg::OnRestore)
    ON_BN_CLICKED(IDC_HIST_COMPARE, &CiMoxelAgentDwgHistoryDlg::OnCompare)
    ON_BN_CLICKED(IDC_HIST_VIEW, &CiMoxelAgentDwgHistoryDlg::OnView)
    ON_BN_CLICKED(IDC_HIST_OPEN, &CiMoxelAgentDwgHistoryDlg::OnOpen)
    ON_BN_CLICKED(IDC_HIST_DOWNLOAD, &CiMoxelAgentDwgHistoryDlg::OnDownload)
    ON_BN_CLICKED(IDC_HIST_FOLDER, &CiMoxelAgentDwgHistoryDlg::OnFolder)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CiMoxelAgentDwgHistoryDlg::CiMoxelAgentDwgHistoryDlg(CWnd* parent) : CDialogEx(IDD_AGENTDWG_HISTORY, parent) {}

CiMoxelAgentDwgHistoryDlg::~CiMoxelAgentDwgHistoryDlg() { ReleaseFiles(); }

// OnOK and OnCancel just hide the modeless window; this is where it is destroyed and freed.
// Clearing the agent's pointer makes a second call harmless.
void CiMoxelAgentDwgHistoryDlg::destroy(CiMoxelAgentDwg* agent)
{
    if (!agent || !agent->m_pHistoryDlg)
        return;
    if (agent->m_pHistoryDlg->GetSafeHwnd())
        agent->m_pHistoryDlg->DestroyWindow();
    delete agent->m_pHistoryDlg;
    agent->m_pHistoryDlg = nullptr;
}

// The entries in m_aVersions point into these chains, so a caller that goes on using the dialog
// must empty that array too, as LoadHistory does.
void CiMoxelAgentDwgHistoryDlg::ReleaseFiles()
{
    for (int i = 0; i < m_aFiles.GetSize(); i++)
        uReleaseFileNames(m_aFiles[i]);
    m_aFiles.RemoveAll();
}

void CiMoxelAgentDwgHistoryDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_HIST_DATE, m_cbDate);
    DDX_Control(pDX, IDC_HIST_SOURCE, m_cbSource);
    DDX_Control(pDX, IDC_HIST_MARK, m_cbMark);
    DDX_Control(pDX, IDC_HIST_SYNC_LIST, m_lbSync);
    DDX_Control(pDX, IDC_HIST_FILE_LIST, m_lbFiles);
    DDX_Check(pDX, IDC_HIST_VALIDATE, m_bValidate);
}

BOOL CiMoxelAgentDwgHistoryDlg::OnInitDialog()
{
    const CString& docs = CiMoxelDwgEngine::sKvHistoryDocs;
    // A failure is reported but does not stop the dialog from opening.
    if (!mkdir(docs, true, nullptr, nullptr, true))
        PrintMessage(L"Cannot create: " + docs +
                         L" \n\nPlease set your History Docs folder in the Program Folders dialog box.",
                     false, true, true);
    // On entry m_sFile holds the path to show. LoadHistory empties the member, so the path is kept
    // here for SelectFile.
    const CString show = m_sFile;
    m_sFile.Empty();
    CDialogEx::OnInitDialog();
    if (HINSTANCE program = AfxFindResourceHandle(MAKEINTRESOURCEW(428), RT_BITMAP)) {
        // Magenta pixels are replaced by the button face colour, which makes them look
        // transparent.
        COLORMAP map = {RGB(255, 0, 255), GetSysColor(COLOR_BTNFACE)};
        if (HBITMAP bitmap = CreateMappedBitmap(program, 428, 0, &map, 1)) {
            // BM_SETIMAGE does not take ownership of the bitmap; m_bmFolder keeps it alive for the
            // button and frees it.
            m_bmFolder.Attach(bitmap);
            SendDlgItemMessageW(IDC_HIST_FOLDER, BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)bitmap);
        }
    }
    if (!LoadSources(true))
        return FALSE;
    SelectFile(show);
    UpdateControls();
    return TRUE;
}

bool CiMoxelAgentDwgHistoryDlg::LoadSources(bool first)
{
    // From 2 upwards the profile value fixes the Validate box and disables it, with bit 0 as its
    // state: 2 clears it and 3 checks it. Below 2 the choice is the user's. UpdateData in
    // LoadHistory brings the member to the control.
    const int patch = AfxGetApp() ? (int)AfxGetApp()->GetProfileInt(L"DxSettings", L"DxfPatch", 0) : 0;
    m_nPatchFlags = (unsigned)patch;
    if (patch >= 2)
        m_bValidate = patch & 1;
    GetDlgItem(IDC_HIST_VALIDATE)->EnableWindow(patch < 2);
    // ResetContent loses the selection, so the index is read first. SelectFile relies on this when
    // it selects a source and then reloads.
    const int selected = first ? 0 : m_cbSource.GetCurSel();
    m_cbSource.ResetContent();
    for (int i = 0; i < m_asTrackedFolders.GetSize(); i++)
        m_cbSource.AddString(m_asTrackedFolders[i]);
    m_cbSource.SetCurSel(selected < 0 ? 0 : selected);
    if (first) {
        // The stops match the tabs in the rows: three in FillSyncList (code, id, name, size) and
        // four in FillFileHistory (mark, id, size, date, name). A change to either row format
        // needs a change here.
        int syncStops[] = {10, 43, 512}, fileStops[] = {10, 36, 72, 320};
        m_lbSync.SetTabStops(3, syncStops);
        m_lbFiles.SetTabStops(4, fileStops);
        m_cbMark.ResetContent();
        for (const wchar_t* mark : kMarks)
            m_cbMark.AddString(mark);
    }
    m_cbMark.SetCurSel(0);
    return LoadHistory();
}

bool CiMoxelAgentDwgHistoryDlg::LoadHistory()
{
    m_lbFiles.ResetContent();
    // Emptied before ReleaseFiles, because the array points to entries that call frees.
    m_aVersions.RemoveAll();
    m_nFileState = 0;
    m_sFile.Empty();
    ReleaseFiles();
    m_asDates.RemoveAll();
    m_aTimes.RemoveAll();
    m_asTexts.RemoveAll();
    m_asConflicts.RemoveAll();
    m_cbDate.ResetContent();
    UpdateData(FALSE);
    const int s = m_cbSource.GetCurSel();
    if (s < 0 || s >= m_asRepoFolders.GetSize())
        return false;
    // Fills parallel arrays with one index per commit, 0 being the newest: m_aFiles[i] is the
    // chain of files belonging to m_asDates[i], m_aTimes[i] and m_asTexts[i]. The repository and
    // tracked folders are paired by source index in the same way.
    if (!CiMoxelDwgEngine::history(m_asRepoFolders[s], &m_aFiles, &m_asDates, &m_aTimes, &m_asTexts,
                                   m_asTrackedFolders[s])) {
        OnCancel();
        return false;
    }
    for (int i = 0; i < m_asDates.GetSize(); i++)
        m_cbDate.AddString(m_asDates[i] + L" (" + m_asTexts[i].SpanExcluding(L"\t") + L")");
    const CString conflicts = m_asRepoFolders[s] + L".git\\project.conflicts";
    if (fileExists(conflicts))
        ifureadfile(&m_asConflicts, conflicts, true, true);
    // With no dates this selects nothing, and FillSyncList then reports the unreadable history and
    // returns false.
    m_cbDate.SetCurSel(0);
    return FillSyncList();
}

unsigned __int64 CiMoxelAgentDwgHistoryDlg::TotalSize(const UFILES* files)
{
    unsigned __int64 total = 0;
    for (; files; files = files->next)
        total += sizeOf(files);
    return total;
}

bool CiMoxelAgentDwgHistoryDlg::FillSyncList()
{
    m_lbSync.ResetContent();
    const int s = m_cbSource.GetCurSel(), d = m_cbDate.GetCurSel();
    if (d < 0 || s < 0) {
        if (s >= 0)
            PrintMessage(L"Cannot read history \n\n" + m_asTrackedFolders[s] + L"(" + m_asRepoFolders[s] +
                             L"). \n\nTo stop this message, Reset History in Manage Projects.",
                         false, true, true);
        return false;
    }
    // The next index is the commit before this one. Files are compared with it to find what the
    // selected sync changed.
    const UFILES* older = d + 1 < m_aFiles.GetSize() ? m_aFiles[d + 1] : nullptr;
    const bool hasOlder = d + 1 < m_aFiles.GetSize();
    int count = 0, conflictRows = 0;
    for (const UFILES* f = m_aFiles[d]; f; f = f->next, count++) {
        CString code;
        // The result is not needed: code stays empty without a conflict. Resolved conflicts are
        // included, so their rows start with ".".
        FindConflict(m_asConflicts, m_asRepoFolders[s] + backslashed(f->name), &code, nullptr, nullptr, nullptr,
                     false, nullptr);
        const UFILES* before = nullptr;
        for (const UFILES* o = older; o && !before; o = o->next)
            if (_wcsicmp(o->name, f->name) == 0)
                before = o;
        const CString id = VersionId(f->id);
        // "+" marks a file the older commit lacks, or any file of the oldest commit; "*" marks a
        // changed id; an unchanged file gets no sign.
        const wchar_t* change = !hasOlder || !before ? L"+" : VersionId(before->id) != id ? L"*" : L"";
        CString name = backslashed(f->name);
        if (name.GetLength() > 120)
            name = L"... " + name.Right(128);
        CString row;
        row.Format(L"%s\t%s%s\t%s\t%s\n", (LPCWSTR)code, change, (LPCWSTR)id, (LPCWSTR)name,
                   (LPCWSTR)uFileSizeStr(sizeOf(f), true));
        // The row order must stay that of the chain, since FillFileHistory finds the entry by
        // walking as many links as the row number.
        m_lbSync.AddString(row);
        if (!code.IsEmpty())
            conflictRows++;
    }
    CString countText;
    countText.Format(L"%d files %s", count, (LPCWSTR)uFileSizeStr(TotalSize(m_aFiles[d])));
    SetDlgItemTextW(IDC_HIST_COUNT, countText);
    CString summary;
    if (ConflictSummary(m_asConflicts, &summary, false)) {
        // A difference means that some conflicts concern files absent from this commit, so the
        // user is sent to an earlier date.
        if (conflictRows != m_asConflicts.GetSize())
            summary += L" (deleted files - select earlier date)";
        SetDlgItemTextW(IDC_HIST_CONFLICT, summary);
    }
    return true;
}

bool CiMoxelAgentDwgHistoryDlg::FindConflict(const CStringArray& lines, const CString& repoFile, CString* code,
                                             CString* projectFile, CString* sourceFile, CString* description,
                                             bool skipResolved, int* index)
{
    // The tabs around the escaped path make it match a whole field instead of part of a longer
    // path. Both sides are upper-cased, so case does not matter.
    const CString needle = L"\t" + kvconflict::escapePath(repoFile) + L"\t";
    CString upperNeedle = needle;
    upperNeedle.MakeUpper();
    for (int i = 0; i < lines.GetSize(); i++) {
        CString upper = lines[i];
        upper.MakeUpper();
        // A match at 0 is refused as well, because the conflict code must stand before the first
        // tab.
        if (upper.Find(upperNeedle) <= 0)
            continue;
        CStringArray f;
        // The first line that matches decides. If it is malformed, or the path is not in its third
        // field, the search ends with false.
        if (!splitLine(lines[i], &f) || f[0].GetLength() != 1 || f[1].GetLength() < 7 || f[2].GetLength() < 5 ||
            f[2].CompareNoCase(repoFile) != 0 || f[3].IsEmpty())
            return false;
        const bool resolved = f[0] == L".";
        if (code)
            *code = f[0];
        if (projectFile)
            *projectFile = f[1];
        if (sourceFile)
            *sourceFile = f[2];
        if (description)
            *description = resolved ? f[3] + L" (resolved)" : f[3];
        if (index)
            *index = i;
        // The outputs are already filled here, even if a resolved conflict is then reported as not
        // found because of skipResolved.
        return !(resolved && skipResolved);
    }
    return false;
}

// Counts the lines whose code is ".". One resolved line of three gives "3 conflicts (1 resolved)";
// three of three give "3 conflicts (all resolved)" and a hint to sync again. No lines return false
// and leave the text alone. With allFalse a fully resolved list returns false too, which tells
// ConflictResolved to delete the file. OnCtlColor searches for this wording.
bool CiMoxelAgentDwgHistoryDlg::ConflictSummary(const CStringArray& lines, CString* text, bool allFalse)
{
    if (lines.IsEmpty())
        return false;
    int resolved = 0;
    for (int i = 0; i < lines.GetSize(); i++)
        if (lines[i].Left(1) == L".")
            resolved++;
    const bool all = resolved == lines.GetSize();
    CString count;
    if (all)
        count = L"all";
    else
        count.Format(L"%d", resolved);
    text->Format(L"%d conflicts (%s resolved)%s", (int)lines.GetSize(), (LPCWSTR)count,
                 all ? L". Close history and Sync again to update the workshare." : L"");
    return !(all && allFalse);
}

void CiMoxelAgentDwgHistoryDlg::OnDateChange()
{
    FillSyncList();
    UpdateControls();
}

void CiMoxelAgentDwgHistoryDlg::OnSourceChange()
{
    // Reads the Validate box first, because LoadHistory writes the members back to the controls.
    UpdateData(TRUE);
    LoadHistory();
    UpdateControls();
}

void CiMoxelAgentDwgHistoryDlg::OnSyncChange() { FillFileHistory(); }

void CiMoxelAgentDwgHistoryDlg::OnFileChange() { UpdateControls(); }

void CiMoxelAgentDwgHistoryDlg::FillFileHistory()
{
    const int d = m_cbDate.GetCurSel(), r = m_lbSync.GetCurSel(), s = m_cbSource.GetCurSel();
    if (d < 0 || r < 0 || s < 0)
        return;
    const UFILES* selected = m_aFiles[d];
    for (int i = 0; selected && i < r; i++)
        selected = selected->next;
    if (!selected)
        return;
    m_sFile = selected->name;
    CString text;
    ConflictSummary(m_asConflicts, &text, false);
    CString description;
    if (!m_asConflicts.IsEmpty() && FindConflict(m_asConflicts, m_asRepoFolders[s] + backslashed(m_sFile), nullptr,
                                                 nullptr, nullptr, &description, false, nullptr))
        text = description;
    const int base = text.Find(L" (base=");
    // Shortens the base id to five characters: the 7 characters of " (base=" and 5 of the id are
    // kept, so "(base=1234567890)" becomes "(base=12345)".
    if (base >= 0)
        text = text.Left(base + 7 + 5) + L")";

    // Each version is one run of consecutive commits with the same content, newest first.
    struct Version {
        UFILES* entry;
        int newest, oldest;
    };
    CArray<Version, const Version&> versions;
    for (int c = 0; c < m_aFiles.GetSize(); c++)
        for (UFILES* e = m_aFiles[c]; e; e = e->next) {
            if (m_sFile.CompareNoCase(e->name) != 0)
                continue;
            // Compares with the last run alone, so content that returns later starts a new
            // version: ids A, A, B, A in commits 0 to 3 give A (0-1), B (2) and A (3). Commits
            // without the file are skipped and do not break a run.
            if (versions.IsEmpty() || memcmp(versions[versions.GetSize() - 1].entry->id, e->id, 20) != 0)
                versions.Add(Version{e, c, c});
            else
                versions[versions.GetSize() - 1].oldest = c;
            break;
        }
    m_lbFiles.ResetContent();
    m_aVersions.RemoveAll();
    m_nFileState = 0;
    for (int k = 0; k < versions.GetSize(); k++) {
        const Version& v = versions[k];
        // The oldest commit of the run is the one in which this content first appeared.
        CString date = m_asDates[v.oldest];
        // The project file is checked if the newest commit contains this file. Otherwise
        // m_nFileState stays 0 and UpdateControls shows no state text.
        if (k == 0 && v.newest == 0) {
            CString status;
            m_nFileState = ProjectFileState(v.entry, &status);
            date += status;
        } else if (v.oldest != v.newest && m_asDates[v.oldest] != m_asDates[v.newest]) {
            date.Format(L"%s to %s", (LPCWSTR)m_asDates[v.oldest], (LPCWSTR)m_asDates[v.newest]);
        }
        CString row;
        row.Format(L"%s\t%s\t%s\t%s\t%s", L" ", (LPCWSTR)VersionId(v.entry->id),
                   (LPCWSTR)uFileSizeStr(sizeOf(v.entry), true), (LPCWSTR)date, (LPCWSTR)NameExt(backslashed(m_sFile)));
        m_lbFiles.AddString(row);
        // This overwrites the time in the entry owned by m_aFiles with one derived from the run's
        // oldest commit, matching the date in the row.
        v.entry->creationTime = CommitFileTime(m_aTimes[v.oldest], m_asDates[v.oldest]);
        // Index k here is row k of the file list; UpdateControls and OnConflictAction use row
        // numbers to index this array.
        m_aVersions.Add(v.entry);
    }
    m_cbMark.SetCurSel(0);
    SetDlgItemTextW(IDC_HIST_STATUS, L"History docs: " + CiMoxelDwgEngine::sKvHistoryDocs);
    if (!text.IsEmpty())
        SetDlgItemTextW(IDC_HIST_CONFLICT, text);
    UpdateData(FALSE);
    UpdateControls();
}

// Compares the project file with the given version and returns 1 for current, -1 different, -2
// missing, -3 not readable for hashing and -4 not tracked. *status gets the matching text for the
// row. UpdateControls and OnCtlColor depend on these values and their sign.
int CiMoxelAgentDwgHistoryDlg::ProjectFileState(const UFILES* entry, CString* status) const
{
    const int s = m_cbSource.GetCurSel();
    const CString project = m_asTrackedFolders[s] + backslashed(entry->name);
    CString repoCopy, folder;
    if (!CiDxRepo::kvfile(&repoCopy, &folder, project, m_asTrackedFolders[s]) || !fileExists(repoCopy)) {
        *status = L" (not tracked)";
        return -4;
    }
    if (!fileExists(project)) {
        *status = L" (missing)";
        return -2;
    }
    __int64 a = 0, b = 0;
    // Equal file times count as current and save hashing the drawing.
    if (ifutime(project, &a) && ifutime(repoCopy, &b) && a == b) {
        *status = L" (current)";
        return 1;
    }
    unsigned char id[20];
    const CString projectId = CiMoxelDwgEngine::hashfile(id, project) ? VersionId(id) : CString();
    if (projectId == VersionId(entry->id)) {
        *status = L" (current)";
        return 1;
    }
    // An empty id means that hashing failed, which is reported as a locked file.
    if (projectId.IsEmpty()) {
        *status = L" (locked)";
        return -3;
    }
    *status = m_asConflicts.IsEmpty() ? L" (different) (project " + projectId + L")" : CString(L" (latest workshare)");
    return -1;
}

void CiMoxelAgentDwgHistoryDlg::GetMarks(int* b, int* p, int* m, bool* pBeforeM, bool* pNewest) const
{
    *b = *p = *m = -1;
    // The marks are stored nowhere but in the first character of the rows. The first row with a
    // given mark counts, and a missing mark stays -1.
    for (int row = 0; row < m_lbFiles.GetCount(); row++) {
        const CString text = rowText(m_lbFiles, row);
        const wchar_t mark = text.IsEmpty() ? L' ' : text[0];
        int* slot = mark == L'B' ? b : mark == L'P' ? p : mark == L'M' ? m : nullptr;
        if (slot && *slot < 0)
            *slot = row;
    }
    // False if M is set and P is either missing or further down the list: M in row 1 and P in row
    // 3 give false, M in row 2 and P in row 1 give true. Without M it is true.
    if (pBeforeM)
        *pBeforeM = !(*m >= 0 && (*p < 0 || *p > *m));
    if (pNewest)
        *pNewest = *p == 0;
}

void CiMoxelAgentDwgHistoryDlg::SetMark(int row, wchar_t mark)
{
    const CString text = rowText(m_lbFiles, row);
    if (text.IsEmpty())
        return;
    replaceRow(m_lbFiles, row, CString(mark) + text.Mid(1));
}

void CiMoxelAgentDwgHistoryDlg::OnMarkChange()
{
    const int row = m_lbFiles.GetCurSel(), choice = m_cbMark.GetCurSel();
    if (row < 0 || choice < 0) {
        UpdateControls();
        return;
    }
    const wchar_t mark = kMarks[choice][0] == L'N' ? L' ' : kMarks[choice][0];
    // A mark may stand on one row, so it is taken off the other rows first. Choosing "None" clears
    // the selected row alone.
    if (mark != L' ')
        for (int other = 0; other < m_lbFiles.GetCount(); other++)
            if (other != row && rowText(m_lbFiles, other).Left(1) == CString(mark))
                SetMark(other, L' ');
    SetMark(row, mark);
    UpdateControls();
}

void CiMoxelAgentDwgHistoryDlg::OnFileDblClk()
{
    const int row = m_lbFiles.GetCurSel();
    if (row < 0)
        return;
    // With Ctrl held the old marks go first, so the clicked row becomes the new base.
    if (ctrlDown())
        for (int r = 0; r < m_lbFiles.GetCount(); r++)
            SetMark(r, L' ');
    int b, p, m;
    GetMarks(&b, &p, &m, nullptr, nullptr);
    // Successive double-clicks set B, then P, then M. Once the three are set, a further
    // double-click changes nothing.
    const wchar_t mark = b < 0 ? L'B' : p < 0 ? L'P' : m < 0 ? L'M' : 0;
    if (mark)
        SetMark(row, mark);
    UpdateControls();
}

CString CiMoxelAgentDwgHistoryDlg::ProjectFile() const
{
    const int s = m_cbSource.GetCurSel();
    return s < 0 ? CString() : m_asTrackedFolders[s] + backslashed(m_sFile);
}

bool CiMoxelAgentDwgHistoryDlg::SelectedPaths(CString* projectFile, CString* repoFile) const
{
    const int s = m_cbSource.GetCurSel();
    if (s < 0 || m_sFile.IsEmpty())
        return false;
    *projectFile = ProjectFile();
    *repoFile = m_asRepoFolders[s] + backslashed(m_sFile);
    return true;
}

void CiMoxelAgentDwgHistoryDlg::UpdateControls()
{
    const bool file = !m_sFile.IsEmpty();
    const bool drawing = file && fngetpbe(backslashed(m_sFile), FN_EXT).CompareNoCase(L".dwg") == 0;
    const int row = m_lbFiles.GetCurSel();
    const bool version = file && row >= 0;
    int b, p, m;
    GetMarks(&b, &p, &m, nullptr, nullptr);
    const bool marked = b >= 0 || p >= 0 || m >= 0;
    // The newest version has nothing to restore or compare when the project file already equals
    // it.
    const bool restorable = version && !(row == 0 && m_nFileState == 1);
    bool mergeReady = false;
    CString missingBP, missingBM;
    // A merge needs two patch files on disk, from base to P and from base to M. The names of
    // missing ones are kept for the warning at the end.
    if (b >= 0 && p >= 0 && m >= 0) {
        const CString fb = VersionFileName(m_sFile, VersionId(m_aVersions[b]->id));
        const CString fp = VersionFileName(m_sFile, VersionId(m_aVersions[p]->id));
        const CString fm = VersionFileName(m_sFile, VersionId(m_aVersions[m]->id));
        CString bp, bm, nameBP, nameBM;
        CiDxRepo::verdwpfn(&bp, &nameBP, fb, fp, nullptr, CiDxRepo::dxDwp);
        CiDxRepo::verdwpfn(&bm, &nameBM, fb, fm, nullptr, CiDxRepo::dxDwp);
        if (!fileExists(bp))
            missingBP = nameBP;
        if (!fileExists(bm))
            missingBM = nameBM;
        // The paths are tested as well, because a missing file whose name came back empty would
        // leave the missing texts empty too.
        mergeReady = missingBP.IsEmpty() && missingBM.IsEmpty() && !bp.IsEmpty() && !bm.IsEmpty();
    }
    CString code, projectFile, repoFile;
    bool conflict = false;
    if (SelectedPaths(&projectFile, &repoFile)) {
        SetDlgItemTextW(IDC_HIST_PATH, projectFile);
        // Resolved conflicts are skipped here, which disables the conflict buttons for them.
        conflict = FindConflict(m_asConflicts, repoFile, &code, nullptr, nullptr, nullptr, true, nullptr);
    }
    // Patch needs B and P, and both merges need mergeReady. Compare and Restore are ruled out for
    // an untracked file (-4), and Restore also waits until no version is marked. The conflict
    // merge is offered for code "U".
    const struct {
        int id;
        bool enabled;
    } states[] = {
        {IDC_HIST_FILE_LIST, file},
        {IDC_HIST_DOWNLOAD, version},
        {IDC_HIST_OPEN, version},
        {IDC_HIST_DX_EDIT, version && drawing},
        {IDC_HIST_VIEW, version && drawing},
        {IDC_HIST_MARK, drawing},
        {IDC_HIST_PATCH, b >= 0 && p >= 0},
        {IDC_HIST_MERGE, mergeReady},
        {IDC_HIST_THREE_WAY, mergeReady},
        {IDC_HIST_COMPARE, restorable && m_nFileState != -4},
        {IDC_HIST_RESTORE, restorable && m_nFileState != -4 && !marked},
        {IDC_HIST_RESOLVE, conflict},
        {IDC_HIST_KEEP_MINE, conflict},
        {IDC_HIST_KEEP_THEIRS, conflict},
        {IDC_HIST_RESOLVE_ALL, conflict},
        {IDC_HIST_CONFLICT_MERGE, conflict && code == L"U"},
    };
    for (const auto& state : states)
        GetDlgItem(state.id)->EnableWindow(state.enabled);
    const wchar_t* warn = m_nFileState == 1    ? L"Sync is current."
                          : m_nFileState == -1 ? L"Sync is not up to date."
                          : m_nFileState == -2 ? L"Project file is missing."
                          : m_nFileState == -3 ? L"Project file is read-only."
                          : m_nFileState == -4 ? L"No longer tracking."
                                               : L"";
    CString warnText = warn;
    // Names the missing patches in place of the sync state, so the user can see why Merge is
    // disabled.
    if (b >= 0 && p >= 0 && m >= 0 && !mergeReady) {
        warnText = L"Merge patch requires: ";
        if (!missingBP.IsEmpty())
            warnText += missingBP + L",";
        warnText += missingBM;
    }
    SetDlgItemTextW(IDC_HIST_WARN, warnText);
}

void CiMoxelAgentDwgHistoryDlg::SelectFile(const CString& path)
{
    const CString full = backslashed(path);
    int source = -1;
    CString relative;
    // Finds the source whose folder starts the path and keeps the rest: "C:\P\sub\a.dwg" under
    // "C:\P\" gives "sub\a.dwg". If several folders fit, the last one wins.
    for (int i = 0; i < m_asTrackedFolders.GetSize(); i++)
        if (!m_asTrackedFolders[i].IsEmpty() && full.Left(m_asTrackedFolders[i].GetLength()).CompareNoCase(m_asTrackedFolders[i]) == 0) {
            source = i;
            relative = full.Mid(m_asTrackedFolders[i].GetLength());
        }
    if (full.IsEmpty() || source < 0)
        return;
    m_cbSource.SetCurSel(source);
    LoadSources(false);
    int found = -1;
    // The first pass looks for the name with its exact case, the second ignores case.
    for (int pass = 0; pass < 2 && found < 0; pass++)
        for (int r = 0; r < m_lbSync.GetCount() && found < 0; r++) {
            CString text = rowText(m_lbSync, r), name = relative;
            if (pass == 1) {
                text.MakeLower();
                name.MakeLower();
            }
            if (text.Find(name) >= 0)
                found = r;
        }
    if (found >= 0) {
        // SetCurSel raises no selection message, so the file's history has to be filled by a
        // direct call.
        m_lbSync.SetCurSel(found);
        FillFileHistory();
    }
}

HBRUSH CiMoxelAgentDwgHistoryDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    HBRUSH brush = CDialogEx::OnCtlColor(dc, wnd, ctlColor);
    const int id = wnd ? wnd->GetDlgCtrlID() : 0;
    // The sign of the state picks the colour: green for a current file, red for the negative
    // states.
    if (id == IDC_HIST_WARN && m_nFileState != 0)
        dc->SetTextColor(m_nFileState > 0 ? RGB(0, 192, 0) : RGB(192, 0, 0));
    if (id == IDC_HIST_CONFLICT) {
        CString text;
        wnd->GetWindowTextW(text);
        // The colour depends on the wording produced by ConflictSummary and FindConflict, so those
        // texts must be changed together with this test.
        if (!text.IsEmpty())
            dc->SetTextColor(text.Find(L"(all resolved)") >= 0 || text.Find(L"(resolved)") >= 0 ? RGB(0, 192, 0)
                                                                                                 : RGB(192, 0, 0));
    }
    return brush;
}

void CiMoxelAgentDwgHistoryDlg::OnOK()
{
    // A modeless dialog must not run the base class's EndDialog. The window is hidden and can be
    // shown again until destroy removes it.
    ShowWindow(SW_HIDE);
    // 57665 is 0xE141, the framework's exit command. It is posted if the dialog was to end the
    // program and no document is open.
    if (m_bExitWhenClosed && !CiMoxelAgent::GetManager()->GetActiveDocument() && AfxGetMainWnd())
        AfxGetMainWnd()->PostMessageW(WM_COMMAND, 57665);
}

// Hides the window without the exit check of OnOK; LoadHistory also uses it when the history
// cannot be read.
void CiMoxelAgentDwgHistoryDlg::OnCancel() { ShowWindow(SW_HIDE); }

// ---- Conflicts ---------------------------------------------------------------------------------

void CiMoxelAgentDwgHistoryDlg::OnResolve() { OnConflictAction(IDC_HIST_RESOLVE); }
void CiMoxelAgentDwgHistoryDlg::OnKeepMine() { OnConflictAction(IDC_HIST_KEEP_MINE); }
void CiMoxelAgentDwgHistoryDlg::OnKeepTheirs() { OnConflictAction(IDC_HIST_KEEP_THEIRS); }
void CiMoxelAgentDwgHistoryDlg::OnConflictMerge() { OnConflictAction(IDC_HIST_CONFLICT_MERGE); }

void CiMoxelAgentDwgHistoryDlg::OnConflictAction(int id)
{
    CString projectPath, repoFile;
    if (!SelectedPaths(&projectPath, &repoFile) || m_lbSync.GetCurSel() < 0)
        return;
    CString code, projectFile, description;
    int line = -1;
    if (!FindConflict(m_asConflicts, repoFile, &code, &projectFile, nullptr, &description, true, &line))
        return;
    const bool drawing = fngetpbe(projectFile, FN_EXT).CompareNoCase(L".dwg") == 0;
    bool resolved = false;
    CString replaced;
    const ConflictSource source{m_asRepoFolders[m_cbSource.GetCurSel()], repoFile, &replaced};
    // Keeping the user's file copies nothing; the conflict is just marked as resolved below.
    if (id == IDC_HIST_KEEP_MINE) {
        resolved = true;
    } else if (id == IDC_HIST_KEEP_THEIRS) {
        resolved = TakeTheirs(code, projectFile, source, true);
    } else if (id == IDC_HIST_CONFLICT_MERGE || (id == IDC_HIST_RESOLVE && code == L"U" && drawing)) {
        if (drawing) {
            const CString baseId = BaseIdOf(description);
            // Row 0 is the latest workshare version, so the search for the base starts at 1. If
            // the description names no known base id, row 1, the version before the latest, serves
            // as the base.
            int baseRow = 1;
            for (int r = 1; r < m_aVersions.GetSize(); r++)
                if (!baseId.IsEmpty() && baseId.Left(5) == VersionId(m_aVersions[r]->id)) {
                    baseRow = r;
                    break;
                }
            CString base, theirs;
            if (GetVersionFile(baseRow, 0, &base, true, false, false) &&
                GetVersionFile(0, 0, &theirs, true, false, false))
                resolved = MergeConflict(&projectFile, base, theirs, id == IDC_HIST_RESOLVE ? 0 : 1, true, baseRow,
                                         source);
        }
    } else if (code == L"R") {
        CString q;
        q.Format(L"Your project file could not be updated because it was read-only during the sync. \n\n%s \n\n"
                 L"Resolve this issue now? \n\nCheck that the file is not open in AutoCAD or read-only and click "
                 L"Yes to copy the latest workshare file to your project.",
                 (LPCWSTR)projectFile);
        if (AfxMessageBox(q, MB_YESNOCANCEL | MB_ICONQUESTION) == IDYES)
            resolved = TakeTheirs(code, projectFile, source, true);
    } else {
        // Reached by Resolve for codes other than "U" and "R", and for "U" when the file is not a
        // drawing. The conflict stays open.
        PrintMessage(L"Automatic resolution is not available for this conflict. \n\nTo compare drawings, select the "
                     L"latest workshare in File History and click DWG Compare.",
                     false, true, true);
    }
    // Must come before the reload below: line is an index into the present m_asConflicts, which
    // LoadSources reads again from the file.
    if (resolved)
        ConflictResolved(line);
    // The user's version went into the history: the lists show it.
    if (source.committed) {
        // Reloading empties m_sFile and the lists, so the file is selected again by its project
        // path.
        LoadSources(false);
        SelectFile(projectFile);
    }
    UpdateControls();
}

void CiMoxelAgentDwgHistoryDlg::ConflictResolved(int line)
{
    const int s = m_cbSource.GetCurSel();
    // The code is replaced by "." and the line stays, so the summary still counts it: "U" followed
    // by its fields becomes "." with the same fields.
    m_asConflicts[line] = L"." + m_asConflicts[line].Mid(1);
    const CString file = m_asRepoFolders[s] + L".git\\project.conflicts";
    ifuwritefile(file, m_asConflicts, true);
    const int row = m_lbSync.GetCurSel();
    // The row starts with the same one-character code, so it is changed in the same way without
    // refilling the list.
    replaceRow(m_lbSync, row, L"." + rowText(m_lbSync, row).Mid(1));
    CString text;
    // False here means that no open conflict is left, so the file just written is removed. The
    // lines in memory remain and still supply the summary.
    if (!ConflictSummary(m_asConflicts, &text, true))
        DeleteFileW(file);
    SetDlgItemTextW(IDC_HIST_CONFLICT, text);
}

void CiMoxelAgentDwgHistoryDlg::OnResolveAll()
{
    if (AfxMessageBox(L"Resolve all conflicts. Soft conflicts such as layer and color differences will be ignored. "
                      L"\n\nDo you want to resolve conflicts without review now? \n\nClick Yes to resolve.",
                      MB_YESNOCANCEL) != IDYES)
        return;
    CString report;
    CiMoxelAgentDwg* agent = CiMoxelAgentDwg::current();
    // With keepMine false, conflicts that cannot be merged are left open and listed in the report.
    if (!agent || !agent->resolve(false, nullptr, &report)) {
        PrintMessage(L"Not all conflicts could be resolved without review. \n" + report +
                         L" \n\nDrawings with hard conflicts are resolved individually.",
                     false, true, true);
        // Some conflicts may have been resolved before the failure, so the lists are read again.
        LoadSources(false);
        return;
    }
    PrintMessage(L"All conflicts were resolved. \n\nSync now to update the workshare.", false, true, true);
    OnOK();
}
