// CiMoxelGridDoc: the drawing snapshot's id work: the agent's audit (with the repair of empty
// handles), the id listings and offsets, a drawing patch merged into a "-merged" grid (through the
// conflict listing when the grid is another version than the patch's base), and a new object row of
// a chosen type.
#include "CiMoxelGridDoc.h"

#include "CiCommandTracker.h"
#include "CiDxRepo.h"
#include "CiMoxelAgent.h"
#include "CiMoxelCug.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "CiMoxelMainFrame.h"
#include "CiMoxelMainFrameIds.h"
#include "CiMoxelRblUtil.h"
#include "CiMoxelState.h"
#include "EditDoc.h"
#include "MoxelGridPrivate.h"
#include "PATCHINFO.h"
#include "ifu.h"

#include <knownfolders.h>
#include <shlobj.h>

namespace {


// These are bit flags, joined with | in each call of moxelgrid::output to name the places a
// message goes to. A 0 in a conditional part of such a call leaves that place out.
const int kBox = CQSAppServices::outBox;
const int kStatus = CQSAppServices::outStatus;
const int kPane = CQSAppServices::outPane;
const int kError = CQSAppServices::outError;


// Looks at the first link row alone. A grid without links gives empty text, which callers take as
// the sign to try another source.
CString linkText(IRbl& links, short code)
{
    return links.count() > 0 ? moxelgrid::propText(links.getat(0), code) : CString();
}

// The closing backslash is kept so that a name can be put straight after it: "C:\dwg\a.dwp" gives
// "C:\dwg\". A bare name gives empty text.
CString folderOf(const CString& path)
{
    const int slash = path.ReverseFind(L'\\');
    return slash >= 0 ? path.Left(slash + 1) : CString();
}

// A patch path without a folder is the user's documents folder's.
CString patchPath(const CString& path)
{
    // Either kind of slash counts as a folder, so "sub/a.dwp" is left as it is and "a.dwp" goes on
    // to the lookup.
    if (path.Find(L'\\') >= 0 || path.Find(L'/') >= 0)
        return path;
    PWSTR documents = nullptr;
    CString full = path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &documents)) && documents)
        full = CString(documents) + L"\\" + path;
    // The buffer belongs to the caller whether the lookup worked or not, and freeing null does
    // nothing. On failure the path is returned as it came in.
    CoTaskMemFree(documents);
    return full;
}

// A path of the patch header as written; empty when the header has no such line.
CString headerPath(const PATCHINFO& info, int index)
{
    // An index outside the array means that the header has no such line, so callers can pass the
    // index from PATCHINFO unchecked.
    if (index < 0 || index >= info.asPath.GetSize())
        return CString();
    CString name = info.asPath[index];
    const int tab = name.Find(L'\t');
    if (tab >= 0)
        name = name.Left(tab);
    // The pair goes first, because removing the bare semicolon alone would leave a space in front
    // of the path. The line ; "C:\a.dwg" becomes "C:\a.dwg" in quotes here, and the last step
    // takes the quotes off.
    name.Replace(L"; ", L"");
    name.Remove(L';');
    name.Remove(L'"');
    return name;
}

// The file of that name in the patch's folder; empty when the name is.
CString besidePatch(const CString& path, const CString& patch)
{
    // Without a backslash ReverseFind gives -1, so Mid starts at 0 and takes the whole text as the
    // name.
    const CString name = path.Mid(path.ReverseFind(L'\\') + 1);
    return name.IsEmpty() ? CString() : folderOf(patch) + name;
}

// The drawing that the patch header names, in the patch's folder; empty when it names none.
CString headerDrawing(const PATCHINFO& info, const CString& patch)
{
    return besidePatch(headerPath(info, info.iDrawing), patch);
}

// A folder of that name does not count as a file, nor does a path whose attributes cannot be read.
bool fileExists(const CString& path)
{
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The base the patch was made against: where the header says, else beside the patch (patches travel
// with their drawings); empty when neither is there. A network path of a patch's header is not
// followed: a patch from elsewhere must not make the program reach a computer it names.
CString headerBase(const PATCHINFO& info, const CString& patch)
{
    const CString written = headerPath(info, info.iBase);
    // A drive path has its colon at index 1, while "\\server\share\a.dwg" has a backslash there
    // and so falls through to the search beside the patch, as a relative path does. The length
    // test comes first because it guards the index, and fileExists is asked about the written path
    // only when this is true.
    const bool local = written.GetLength() > 2 && written[1] == L':';
    if (local && fileExists(written))
        return written;
    const CString beside = besidePatch(written, patch);
    return !beside.IsEmpty() && fileExists(beside) ? beside : CString();
}

// The number of changes a patch's summary line counts ("; 4 changes ...").
int patchChanges(const PATCHINFO& info)
{
    // Skips the "; " and reads the leading number: "; 4 changes" gives 4. A summary that is too
    // short or does not start with a number there gives 0, which listConflicts takes to mean that
    // nothing differs.
    return info.sSummary.GetLength() > 2 ? _wtoi(info.sSummary.Mid(2)) : 0;
}


} // namespace

// ---- Audit --------------------------------------------------------------------------------------------

bool CiMoxelGridDoc::DataAudit(bool repair, bool quiet)
{
    // The result tells whether an audit could run, not whether the grid is in order: it is false
    // without an agent and true even when issues were found.
    if (!m_pAgent)
        return false;
    // DataHandles fills the same member, so messages of an earlier run have to go before the agent
    // adds its own.
    m_asAudit.RemoveAll();
    {
        // The guard lives just for this block, while the agent works on the document's own tables
        // through pointers. It is gone again before the refresh further down.
        moxelgrid::AgentHoldsLists holding(m_bAgentCalls);
        if (m_pAgent->DataAudit(this, &m_links, &m_rows, &m_columns, repair, &m_asAudit)) {
            CiMoxelAgentManager* manager = CiMoxelAgent::GetManager();
            const bool js = manager->Command(nullptr);
            // The repair call is worded for the script language that Command(nullptr) reported: an
            // argument in parentheses with a // remark, or a bare argument with a ' remark.
            manager->Command(repair ? (js ? L"Grid.DataAudit(1); //Repair" : L"Grid.DataAudit 1 'Repair")
                                    : L"Grid.DataAudit(0); //Audit");
        }
        // The agent was handed the row table to change, so a remembered position in it can no
        // longer be relied on.
        m_nRowCursor = -1;
    }
    const int count = static_cast<int>(m_asAudit.GetSize());
    if (count == 0) {
        moxelgrid::output(L"Audit found no issues.", kStatus | kPane | (repair ? 0 : kBox));
        return true;
    }
    for (int i = 0; i < count; ++i)
        moxelgrid::output(m_asAudit[i], kStatus | kPane);
    CString summary;
    // A single issue is quoted in the summary itself; with more, the summary points to the lines
    // already written to the pane.
    if (count == 1)
        summary.Format(L"Audit found %d issue. \n\n%s", count, m_asAudit[0].GetString());
    else
        summary.Format(L"Audit found %d issues. \n\nSee the Output window for results.", count);
    // A repair does not stop the user with a box. For a plain audit with 3 issues the flags come
    // to status and box; with 1 issue the pane is added.
    if (!quiet)
        moxelgrid::output(summary, kStatus | (repair ? 0 : kBox) | (count == 1 ? kPane : 0));
    // Reached only when there were issues: a repair that found none has returned above without a
    // refresh.
    if (repair)
        RefreshGrid(true, true, true, true);
    return true;
}

// ---- Object ids ---------------------------------------------------------------------------------------

bool CiMoxelGridDoc::DataHandles(UINT command)
{
    // Runs one of the id commands for the selected rows. The agent does the work and leaves its
    // lines in m_asAudit; what follows decides how many of them are shown and how the outcome is
    // summed up.
    std::vector<int> selected;
    GetSelectedRows(selected);
    if (!m_pAgent)
        return false;
    // The agent takes the rows as a CArray of long, so the selection is copied over in its order.
    CArray<long, long> rows;
    for (int row : selected)
        rows.Add(row);
    m_asAudit.RemoveAll();
    bool listAll = false, ok = false;
    {
        moxelgrid::AgentHoldsLists holding(m_bAgentCalls);
        ok = m_pAgent->DataHandles(this, &m_links, &m_rows, &m_columns, command, &m_asAudit, &listAll, rows);
        m_nRowCursor = -1;
    }
    // Stands before the test of ok, so the grid is also refreshed after a failed command, which
    // may have changed rows before it gave up. While rows are being deleted no refresh is started
    // from here.
    if (!(CiMoxelState::m_fState & CiMoxelState::eStateDeletingRows))
        RefreshGrid(true, false, true, false);
    const int count = static_cast<int>(m_asAudit.GetSize());
    if (!ok) {
        // On failure the agent's lines are the error text, so they are joined into one message
        // instead of opening a box for each.
        CString all;
        for (int i = 0; i < count; ++i)
            all += (i ? L"\n" : L"") + m_asAudit[i];
        moxelgrid::output(all, kBox | kPane | kError);
        return false;
    }
    // An empty list after a successful call is no failure: the user is told, and the result is
    // true.
    if (count == 0) {
        moxelgrid::output(L"No IDs selected.", kStatus | kBox | kPane);
        return true;
    }
    // Caps the output at 11 lines, or at 50001 when the agent asked for the whole list. With 20
    // lines and listAll false, 11 are written and "..." follows; with exactly 11 there are no
    // dots.
    const int shown = listAll ? std::min(count, 50001) : std::min(count, 11);
    for (int i = 0; i < shown; ++i)
        moxelgrid::output(m_asAudit[i], kPane);
    if (shown < count)
        moxelgrid::output(L"...", kPane);
    const wchar_t* verb = command == idOffsetHandles ? L"IDs assigned" : L"items listed";
    CString summary;
    if (count == 1)
        summary.Format(L"%d %s. \n\n%s", count, verb, m_asAudit[0].GetString());
    else
        summary.Format(L"%d IDs %s. \n\nSee the Output window for results.", count, verb);
    moxelgrid::output(summary, kStatus | kBox | kPane);
    return true;
}

// ---- Patch merge --------------------------------------------------------------------------------------

bool CiMoxelGridDoc::ApplyPatch()
{
    CiCommandTracker tracking(idMergePatch);
    if (!m_pAgent)
        return false;
    // A command file that is already set is taken as the patch and no dialog opens. Otherwise the
    // user picks one, starting from a name made out of the first link's drawing.
    CString path = CiMoxelEngine::m_sCommandFile;
    if (path.IsEmpty()) {
        CString drawing = linkText(m_links, 4);
        if (drawing.IsEmpty())
            drawing = linkText(m_links, 2);
        CString name = drawing.IsEmpty() ? CString() : CiDxRepo::dxfilename(drawing, CiDxRepo::dxDwp, false);
        // A drawing without a working folder yet has no patch name of its own: the user picks one
        // beside the drawing.
        if (name.IsEmpty())
            name = folderOf(drawing) + L"*.dwp";
        CString plain, version;
        if (CiDxRepo::verfnu(&plain, &version, name, true))
            name = plain;
        if (name.IsEmpty())
            name = L"*.dwp";
        // A dot counts as the start of an extension only after the last backslash.
        // "C:\v1.2\plan.dwg" becomes "C:\v1.2\plan.dwp", and "C:\v1.2\plan" keeps its folder whole
        // and just gains ".dwp".
        const int dot = name.ReverseFind(L'.');
        name = (dot > name.ReverseFind(L'\\') ? name.Left(dot) : name) + L".dwp";
        CFileDialog dialog(TRUE, L"dwp", name, OFN_FILEMUSTEXIST, L"Drawing patch file (*.dwp)|*.dwp||");
        // Cancelling leaves before the engine's data is cleared, so nothing has changed by then.
        if (dialog.DoModal() != IDOK)
            return false;
        path = dialog.GetPathName();
    }
    // The engine keeps its data in static members, so what an earlier compare or merge left there
    // must be cleared before this patch is read.
    CiMoxelDwgEngine::clearData();
    CiMoxelEngine::Clear(true, false, false);
    // Matters for a command file given as a bare name; a path from the dialog has its folder and
    // passes through unchanged.
    path = patchPath(path);
    CStringArray lines;
    if (!ifureadfile(&lines, path, true, false)) {
        moxelgrid::output(L"Cannot read patch file: " + path, kBox | kPane | kError);
        return false;
    }
    // The result is held rather than returned, because mergePatchLines has many exits and the
    // engine has to be cleared after each of them.
    const bool merged = mergePatchLines(path, lines);
    CiMoxelDwgEngine::clearData();
    CiMoxelEngine::Clear(true, false, false);
    if (merged)
        moxelgrid::report(L"Merge complete.", false);
    return merged;
}

// Takes the patch through its checks in order: the header, the conflicts with this grid's own
// changes, then the handseed. Only then is it merged, into tables of its own that takeMergedGrid
// puts in the "-merged" grid. A failed step returns false and leaves that grid as it was.
bool CiMoxelGridDoc::mergePatchLines(const CString& path, CStringArray& lines)
{
    const CString title = GetTitle();
    PATCHINFO info;
    CString text;
    // Without its header the patch has no base handseed to check the grid against: nothing is merged.
    if (!CiMoxelDwgEngine::patchProperties(lines, &info, false, false, false)) {
        text.Format(L"Cannot apply patch %s to a merge file.", path.GetString());
        moxelgrid::output(text, kBox | kPane | kError);
        return false;
    }
    CString drawing = headerDrawing(info, path);
    if (drawing.IsEmpty())
        drawing = linkText(m_links, 2);
    bool listed = false;
    // This call may replace the lines with a merge patch, and listed tells whether it did. With an
    // empty base it returns true and leaves the lines alone.
    if (!listConflicts(path, headerBase(info, path), lines, &listed))
        return false;
    if (listed) {
        // The merge brings the patch into this grid's drawing: the result stands for that drawing.
        drawing = linkText(m_links, 2);
        // The lines are now another patch with a header of its own. It has to be read again so
        // that the handseed check below uses the base value of the patch that is really merged.
        if (!CiMoxelDwgEngine::patchProperties(lines, &info, false, false, false)) {
            text.Format(L"Cannot apply patch %s to a merge file.", path.GetString());
            moxelgrid::output(text, kBox | kPane | kError);
            return false;
        }
    }
    if (!(CiMoxelState::m_fState & CiMoxelState::eStateDeletingRows))
        RefreshGrid(true, false, false, false);
    text.Format(L"Applying patch %s to %s.", path.GetString(), title.GetString());
    moxelgrid::report(text, false);
    // Has to run before HANDSEED is read: the engine's data is static, and patchAgainst may just
    // have cleared it.
    if (!CiMoxelDwgEngine::dxg_header(&m_rows, &m_columns, &m_links, false)) {
        moxelgrid::output(L"Cannot validate merge file: " + title, kBox | kPane | kError);
        return false;
    }
    // Both values are hexadecimal in the message. A HANDSEED of "1F4" is 500, so a patch with a
    // base of 200 hex, which is 512, is refused; an equal value passes.
    const unsigned __int64 handseed = _wcstoui64(CiMoxelDwgEngine::HANDSEED, nullptr, 16);
    if (handseed < info.nBHS) {
        text.Format(L"Cannot apply patch %s to a merge file %s. HANDSEED %I64X is less than %I64X (base).",
                    path.GetString(), title.GetString(), handseed, info.nBHS);
        moxelgrid::output(text, kBox | kPane | kError);
        return false;
    }
    text.Format(L"Applying %s (%d lines) to %s.", path.GetString(), static_cast<int>(lines.GetSize()),
                title.GetString());
    moxelgrid::report(text, false);
    // The merge writes to fresh tables, so a failed one has no half-made result to undo.
    IRbl rows, columns, links;
    CStringArray messages;
    if (CiMoxelDwgEngine::merge(&rows, &columns, &links, lines, m_rows, m_columns, m_links, &messages) == 0) {
        text.Format(L"Could not apply patch %s to %s. \n\nSee the output window for details.", path.GetString(),
                    title.GetString());
        moxelgrid::output(text, kBox | kPane | kError);
        return false;
    }
    for (INT_PTR i = 0; i < messages.GetSize(); ++i)
        moxelgrid::report(messages[i], false);
    return takeMergedGrid(rows, columns, links, drawing);
}

// Makes a patch of this grid's own changes since the base, which listConflicts then holds against
// the incoming patch. An empty result counts as failure: even a patch without changes is expected
// to have lines.
bool CiMoxelGridDoc::patchAgainst(const CString& base, CStringArray* lines)
{
    // The compare road with the base as the other version and the patch writer's defaults; the
    // merge's own command file and flags are put back afterwards.
    const CString command = CiMoxelEngine::m_sCommandFile;
    const auto updateType = CiMoxelEngine::m_fUpdateType;
    const unsigned __int64 patchFlags = CiMoxelEngine::m_iPatchFlag;
    CiMoxelEngine::m_sCommandFile = base;
    CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eChangeScript;
    CiMoxelEngine::m_pAgent = m_pAgent;
    CiMoxelEngine::m_iPatchFlag = 0;
    // The result is kept in a variable so that the saved values go back whether the compare worked
    // or not.
    const bool made = DataWriteCheck(lines);
    CiMoxelEngine::m_sCommandFile = command;
    CiMoxelEngine::m_fUpdateType = updateType;
    CiMoxelEngine::m_iPatchFlag = patchFlags;
    // Drops what the compare left in the engine, so that the merge does not start from the base's
    // data.
    CiMoxelDwgEngine::clearData();
    return made && lines->GetSize() > 0;
}

// True means that the merge may go on, and listed tells with which lines. It stays false when the
// base is not at hand or the grid equals it, and the patch is then used as it came. False as the
// result means that the compare failed, the listing failed or the user cancelled.
bool CiMoxelGridDoc::listConflicts(const CString& path, const CString& base, CStringArray& lines, bool* listed)
{
    *listed = false;
    const CString title = GetTitle();
    if (base.IsEmpty()) {
        moxelgrid::report(L"The base of patch " + path + L" is not at hand: the patch is merged into " + title +
                              L" without a conflict listing.", false);
        return true;
    }
    CStringArray ours;
    PATCHINFO oursInfo;
    // The header is read only when a patch was made; either failure ends the merge, since without
    // our own changes no conflicts can be found.
    if (!patchAgainst(base, &ours) || !CiMoxelDwgEngine::patchProperties(ours, &oursInfo, false, true, false)) {
        moxelgrid::output(L"Cannot compare " + title + L" with the base of patch " + path + L": " + base +
                              L". \n\nSee the output window for details.",
                          kBox | kPane | kError);
        return false;
    }
    // The grid is the patch's own base: the patch merges as it stands.
    if (patchChanges(oursInfo) == 0)
        return true;
    moxelgrid::report(L"Listing the conflicts of " + path + L" with the changes of " + title + L" since " + base + L".",
                      false);
    CStringArray merge;
    CString summary;
    bool force = false;
    // At least 1 means that the merge patch is ready, 0 that the conflicts could not be listed,
    // and a negative value that the merge was cancelled. A cancel is therefore reported without
    // the error flag.
    const int result = CiMoxelDwgEngine::conflicts(&merge, lines, ours, true, &force, &summary);
    if (result < 1) {
        // The listing has shown why; this names what was not done.
        moxelgrid::output(result < 0 ? CString(L"Merge cancelled.") : L"Not merged: could not list the conflicts of " +
                                                                       path + L" with " + title + L".",
                          kPane | (result < 0 ? 0 : kError));
        return false;
    }
    // From here on the caller merges the combined patch and not the one it read from the file.
    lines.Copy(merge);
    *listed = true;
    showMergePatch(merge);
    return true;
}

void CiMoxelGridDoc::showMergePatch(const CStringArray& merge)
{
    // The merge patch shows the marked records; one open with changes of the user's keeps them.
    const CString stem = moxelgrid::titleStem(GetTitle()) + L"-merge";
    // The cast gives null both when nothing is open and when the open document is of another kind.
    // The test of open below tells the two apart, so that a document of another kind is left
    // alone.
    CiMoxelDoc* open = CQSAppServices::Get()->FindOpenDocument(stem + L".dwp", 2);
    auto* text = dynamic_cast<CiMoxelEditDoc*>(open);
    if (open && (!text || text->IsModified())) {
        moxelgrid::report(stem + L".dwp already open: the new merge patch is not shown.", false);
        return;
    }
    if (!text) {
        CiMoxelAgent::GetManager()->NewTextDocument(L"dwp", &merge, stem);
        return;
    }
    CString all;
    for (INT_PTR i = 0; i < merge.GetSize(); ++i)
        all += merge[i] + L"\r\n";
    // The text is replaced and then marked as unmodified. Otherwise the next merge would take it
    // for the user's own changes and refuse to show its patch here.
    text->SetValue(all);
    text->SetModifiedFlag(FALSE);
}

// Puts the merged tables into the "-merged" grid, reusing one that is open without changes and
// creating it otherwise. A reused grid keeps the link list it has; a new one gets a single link to
// the drawing.
bool CiMoxelGridDoc::takeMergedGrid(IRbl& rows, IRbl& columns, IRbl&, const CString& drawing)
{
    const CString name = moxelgrid::titleStem(GetTitle()) + L"-merged";
    CiMoxelDoc* open = CQSAppServices::Get()->FindOpenDocument(name, 2);
    auto* target = dynamic_cast<CiMoxelGridDoc*>(open);
    if (open && !target)
        return false;
    // Unsaved changes in an earlier merged grid would be lost by the exchange of tables, so the
    // user has to save or close it first.
    if (target && target->IsModified()) {
        moxelgrid::output(name + L" already open.", kBox | kPane | kError);
        return false;
    }
    if (!target) {
        CString plain = drawing, version;
        // The call was given plain to write to, so after a failure it is set back to the drawing's
        // own name.
        if (!CiDxRepo::verfnu(&plain, &version, drawing, true))
            plain = drawing;
        // One row and one column are enough for a start, as both tables are replaced below.
        const IRb connector(propNumCols, 1, propNumRows, 1, propAgent, L"CiMoxelAgentDwg", 0);
        const IRb link(2, plain.GetString(), 0);
        CQSAppServices::NewRequest& request = CQSAppServices::Get()->Request();
        request.strType = L"DXG";
        request.strTitle = name;
        // The request keeps pointers to these two locals. They must live until RunFileNew has
        // returned, and ResetNewRequest has to come before this block ends.
        request.pConnectorProperties = &connector;
        request.pLinkProperties = &link;
        // Raised around this one call and lowered straight after it, before any return, because
        // the flag is static and would otherwise still hold for the next document opened.
        CiMoxelEngine::m_bNoAgentDataLoad = true;
        target = dynamic_cast<CiMoxelGridDoc*>(CQSAppServices::Get()->RunFileNew());
        CiMoxelEngine::m_bNoAgentDataLoad = false;
        CQSAppServices::Get()->ResetNewRequest();
        if (!target)
            return false;
    }
    // The old rows are handed over for deletion before attach puts the merged ones in their place.
    CiMoxelRblUtil::IdleDelete(&target->m_rows);
    target->m_rows.attach(&rows);
    target->m_columns.attach(&columns);
    target->RefreshGrid(true, true, true, true);
    // The merged grid is saved nowhere yet: closing it asks first.
    target->SetModifiedFlag(TRUE);
    CQSAppServices::Get()->ActivateDocument(target, true);
    return true;
}

// ---- Entity insert ------------------------------------------------------------------------------------

void CiMoxelGridDoc::InsertEntity(bool withHandles)
{
    // The current cell counts from 1, so a value below 1 means that there is no cell to insert at.
    CiMoxelCug* grid = GetGridCtrl();
    const long row = GetCurrentRow(), col = GetCurrentCol();
    if (!m_pAgent || !grid || row < 1 || col < 1)
        return;
    // Holding Shift with the plain insert command asks for handles too; the high bit of
    // GetKeyState means that the key is down.
    withHandles = withHandles || (GetKeyState(VK_SHIFT) & 0x8000);
    CMFCRibbonBar* ribbon = nullptr;
    if (auto* frame = dynamic_cast<CiMoxelMainFrame*>(AfxGetMainWnd()))
        ribbon = frame->GetRibbonBar();
    auto* combo = ribbon ? DYNAMIC_DOWNCAST(CMFCRibbonComboBox, ribbon->FindByID(idEntityType)) : nullptr;
    if (!combo)
        return;
    // The type is the text as it stands in the ribbon box, handed to the agent without a check
    // here.
    const CString type = combo->GetEditText();
    // The cell calls count from 0. With the current cell in row 5 and column 3 this seeks (2, 4),
    // and the GotoCell after the insert goes to (2, 5), one row further on.
    SeekCell(col - 1, row - 1);
    {
        moxelgrid::AgentHoldsLists holding(m_bAgentCalls);
        m_pAgent->DataInsert(this, &m_links, &m_rows, &m_columns, type, s_bInsertUseDefaults);
        m_nRowCursor = -1;
    }
    RefreshGrid(true, true, true, true);
    GotoCell(col - 1, row, true, false);
    // Posted and not called, so the repair that fills in the handles starts only after this
    // command has finished and the grid is refreshed.
    if (withHandles)
        AfxGetMainWnd()->PostMessage(WM_COMMAND, idAuditRepair);
}

void CiMoxelGridDoc::OnUseDefaults()
{
    // Takes effect at the next InsertEntity, which passes the flag to the agent.
    s_bInsertUseDefaults = !s_bInsertUseDefaults;
}

void CiMoxelGridDoc::OnBrowseData()
{
    if (!m_pAgent || !m_pAgent->m_hDataWindow)
        return;
    // The data window lives in the source pane: show the pane first.
    if (!IsWindowVisible(m_pAgent->m_hDataWindow) && AfxGetMainWnd())
        AfxGetMainWnd()->SendMessage(WM_COMMAND, ID_VIEW_SOURCEWND);
    ::PostMessageW(m_pAgent->m_hDataWindow, WM_COMMAND, idBrowseData, 0);
}

void CiMoxelGridDoc::OnUpdateBrowseData(CCmdUI* cmd)
{
    // Asks for the same agent and window as OnBrowseData, so the command is not offered where it
    // would do nothing.
    cmd->Enable(m_pAgent && m_pAgent->m_hDataWindow && commandGrid(CmdRule::grid));
}

void CiMoxelGridDoc::OnOpenExternal()
{
    // The first link row goes along as the argument, or an empty list when the grid has no links.
    if (m_pAgent)
        m_pAgent->Automation(L"Command", IRb(L"OnDataOpenExternal"), m_links.count() > 0 ? m_links.getat(0) : IRb());
}

void CiMoxelGridDoc::OnHandlesHard()
{
    // The flag is a static of the drawing engine, so it applies to every open grid and not just to
    // this one.
    CiMoxelDwgEngine::bHandlesHard = !CiMoxelDwgEngine::bHandlesHard;
}

void CiMoxelGridDoc::OnUpdateUseDefaults(CCmdUI* cmd)
{
    cmd->SetCheck(s_bInsertUseDefaults);
}

void CiMoxelGridDoc::OnUpdateDataCommand(CCmdUI* cmd)
{
    const UINT id = cmd->m_nID;
    // The range test relies on the ids from idListIds to idOffsetHandles standing together. A new
    // id placed between them will also need a current cell.
    const bool needsCell = id == idInsertEntity || (id >= idListIds && id <= idOffsetHandles);
    if (!m_pAgent || !commandGrid(needsCell ? CmdRule::current : CmdRule::grid)) {
        cmd->Enable(FALSE);
        return;
    }
    using Kind = CiMoxelAgent::euUpdateType;
    // With an agent and a fitting grid at hand, the agent decides about most commands itself. Ids
    // without a case of their own are enabled.
    switch (id) {
    case idWrite: m_pAgent->OnUpdateDataWrite(cmd, Kind::eUpdate); return;
    case idWritePreview: m_pAgent->OnUpdateDataWrite(cmd, Kind::ePreview); return;
    case idWritePatch:
    // Merging a patch is offered under the same condition as writing one.
    case idMergePatch: m_pAgent->OnUpdateDataWrite(cmd, Kind::eChangeScript); return;
    case idWriteOpen:
    case idWriteView:
    case idWriteValidate:
    case idCompareFile:
    case idPatchFile:
        // Only a drawing can be opened, viewed, validated or compared.
        if (m_pAgent->GetName() == L"Drawing")
            m_pAgent->OnUpdateDataWrite(cmd, Kind::eUpdate);
        else
            cmd->Enable(FALSE);
        return;
    case idAudit:
    case idAuditRepair:
    case idListIds:
    case idListOwners:
    case idListPointers:
    case idOffsetHandles:
    case idOpenExternal:
    case idHandlesHard: m_pAgent->OnUpdateUINEA(cmd); return;
    case idInsertEntity: m_pAgent->OnUpdateRowInsertNew(cmd); return;
    default: cmd->Enable(TRUE); return;
    }
}

BOOL CiMoxelGridDoc::OnAuditCommand(UINT id)
{
    // TRUE says that the id belongs here, not that the command succeeded: a cancelled merge or an
    // audit without an agent still counts as handled. FALSE leaves the id to the caller.
    switch (id) {
    case idAudit: DataAudit(false, false); return TRUE;
    case idAuditRepair: DataAudit(true, false); return TRUE;
    case idListIds:
    case idListOwners:
    case idListPointers:
    case idOffsetHandles: DataHandles(id); return TRUE;
    case idMergePatch: ApplyPatch(); return TRUE;
    case idInsertEntity: InsertEntity(false); return TRUE;
    case idInsertEntityHandles: InsertEntity(true); return TRUE;
    default: return FALSE;
    }
}
