/*
 * Applies a drawing patch held in the editor and turns two patches into a merge patch. Each
 * command rereads the first lines into a new PATCHINFO, whose indexes are negative for absent
 * entries, and decides from those. ApplyPatch then checks the base file's hash, loads the base
 * rows, merges the whole text through CiMoxelDwgEngine and gives the result to a grid of the host
 * or to the drawing agent. Rebase compares two saved files instead of the editor's text. The
 * engine works through static members, so the agent must be set before dataload, and the update
 * type must be reset after a write.
 */
#include "EditPatchDoc.h"

#include "CiDxRepo.h"
#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "EditDocIds.h"
#include "PATCHINFO.h"
#include "PrintMessage.h"
#include "getfn.h"
#include "ifu.h"
#include "strmfc.h"
#include "stringu.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CiMoxelEditPatchDoc, CiMoxelEditDoc)

CiMoxelPatchHost* CiMoxelPatchHost::s_pHost = nullptr;

namespace {

// Counted in control lines, so a header line that the control wraps uses up more than one of the
// twelve.
constexpr int kHeaderLines = 12;
// Stands in the array for a control line whose text was joined to an earlier entry. It keeps array
// index and control line equal, so that reported line numbers fit the editor, and its semicolon
// keeps isRecordLine from taking it for a record.
constexpr wchar_t kOverflow[] = L"; overflow";
constexpr wchar_t kAgentClass[] = L"CiMoxelAgentDwg";

// The three flags choose the status bar, the message box and the output pane. So status and box
// also leave their text in the output pane, while bar does not.
void status(const CString& text) { PrintMessage(text, true, false, true); }
void box(const CString& text) { PrintMessage(text, false, true, true); }
void output(const CString& text) { PrintMessage(text, false, false, true); }
void bar(const CString& text) { PrintMessage(text, true, false, false); }

// Only capital hex digits count: a line beginning with "a" is not taken for a record, and
// ReadLines does not check it.
bool isRecordLine(const CString& line)
{
    if (line.IsEmpty())
        return false;
    wchar_t c = line[0];
    return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F');
}

// Besides hex keys, "$", "L" and "X" keys are accepted; GotoMatchingRow chooses the grid column by
// the same first character.
bool isGotoKey(const CString& key)
{
    if (key.IsEmpty())
        return false;
    return wcsishex(key, true) || key[0] == L'$' || key[0] == L'L' || key[0] == L'X';
}

// Keeps the closing slash: "C:\a\b.dwp" gives "C:\a\". An empty answer means a bare name, which
// callers use as the sign to put a folder in front.
CString folderOf(const CString& path)
{
    int slash = std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/'));
    return slash < 0 ? CString() : path.Left(slash + 1);
}

CString withSlash(CString folder)
{
    if (!folder.IsEmpty() && folder.Right(1) != L"\\" && folder.Right(1) != L"/")
        folder += L"\\";
    return folder;
}

bool hasExtension(const CString& path, const wchar_t* extension)
{
    int n = (int)wcslen(extension);
    return path.GetLength() >= n && path.Right(n).CompareNoCase(extension) == 0;
}

// The full path with "." and ".." resolved, for comparing folders.
CString fullPath(const CString& path)
{
    wchar_t buffer[MAX_PATH * 4];
    DWORD n = GetFullPathNameW(path, MAX_PATH * 4, buffer, nullptr);
    // The call answers 0 on failure and the needed size when the buffer is too small; in both
    // cases the path is used as given.
    return n == 0 || n >= MAX_PATH * 4 ? path : CString(buffer);
}

bool isInside(const CString& path, const CString& folder)
{
    // An empty folder would become an empty prefix that every path begins with, so it must answer
    // false here.
    if (folder.IsEmpty())
        return false;
    // The closing slash makes the prefix end at a folder boundary: "C:\work" does not contain
    // "C:\work2\a.dxf". The length test below also keeps the folder itself from counting as
    // inside.
    CString f = withSlash(fullPath(folder));
    f.Replace(L'/', L'\\');
    CString p = fullPath(path);
    p.Replace(L'/', L'\\');
    return p.GetLength() > f.GetLength() && p.Left(f.GetLength()).CompareNoCase(f) == 0;
}

CString plainName(const CString& path)
{
    CString plain, version;
    return CiDxRepo::verfnu(&plain, &version, path, true) ? plain : path;
}

CString tabsToSpaces(CString text)
{
    text.Replace(L'\t', L' ');
    return text;
}

bool s_rebaseAsked = false; // the rebase question was answered Yes in this process

} // namespace

BEGIN_MESSAGE_MAP(CiMoxelEditPatchDoc, CiMoxelEditDoc)
    ON_COMMAND(ID_PATCH_MERGE_GRID, &CiMoxelEditPatchDoc::OnMergeGrid)
    ON_COMMAND(ID_PATCH_MERGE, &CiMoxelEditPatchDoc::OnMergeDrawing)
    ON_COMMAND(ID_PATCH_VALIDATE, &CiMoxelEditPatchDoc::OnValidate)
    ON_COMMAND(ID_PATCH_REBASE, &CiMoxelEditPatchDoc::OnRebase)
    ON_COMMAND(ID_PATCH_GOTO_KEY, &CiMoxelEditPatchDoc::OnGotoKey)
    ON_UPDATE_COMMAND_UI(ID_PATCH_MERGE, &CiMoxelEditPatchDoc::OnUpdateMergeDrawing)
    ON_UPDATE_COMMAND_UI(ID_PATCH_REBASE, &CiMoxelEditPatchDoc::OnUpdateRebase)
    ON_UPDATE_COMMAND_UI(ID_PATCH_GOTO_KEY, &CiMoxelEditPatchDoc::OnUpdateGotoKey)
END_MESSAGE_MAP()

BOOL CiMoxelEditPatchDoc::OnNewDocument()
{
    // The first twelve lines of this skeleton end with "; append (0)", so a header read of a new
    // patch sees all three section counts.
    CString text = L"; ****************************************************************************\r\n"
                   L"; Drawing patch v1.0\r\n;\r\n; Created with Korvane 3.2.1.15 on ";
    text += stime() + L"\r\n;\r\n; ****************************************************************************\r\n"
                      L"\r\n; update (0)\r\n\r\n; delete (0)\r\n\r\n; append (0)\r\n\r\n; eof\r\n";
    LoadText(text, GetTitle());
    return CiMoxelEditDoc::OnNewDocument();
}

// Gives one entry per control line, with wrapped pieces joined to the entry they belong to. False
// means no editor, a short read, a bad record line or a cancel by the user; the array may then be
// partly filled.
bool CiMoxelEditPatchDoc::ReadLines(CStringArray* lines, bool headerOnly)
{
    lines->RemoveAll();
    CRichEditCtrl* ctrl = GetEditCtrl();
    if (!ctrl)
        return false;
    int count = ctrl->GetLineCount();
    int previousEnd = 0, firstBad = -1, bad = 0;
    for (int i = 0; i < count; i++) {
        if (headerOnly && i >= kHeaderLines)
            break;
        int start = ctrl->LineIndex(i);
        int length = ctrl->LineLength(start);
        CString line;
        int got = length > 0 ? ctrl->GetTextRange(start, start + length, line) : 0;
        // A shortened line would put altered data into the merge, so the whole read stops.
        if (got < length) {
            CString s;
            s.Format(L"(%d) EM_GETTEXTRANGE: trucated from %d to %d characters.", i + 1, length, got);
            status(s);
            return false;
        }
        // A line end takes up at least one character, so a line that starts exactly where the one
        // before ended was wrapped by the control. If a line covers positions 0 to 99, its end is
        // 100: the next line starting at 100 is a continuation, one starting at 101 is a line of
        // its own.
        bool wrapped = previousEnd > 0 && previousEnd == start;
        previousEnd = start + length;
        if (wrapped) {
            // A long line may wrap several times, so the search goes back over the placeholders to
            // the entry holding its first piece.
            INT_PTR owner = lines->GetSize() - 1;
            while (owner > 0 && lines->GetAt(owner) == kOverflow)
                owner--;
            if (owner >= 0)
                lines->ElementAt(owner) += line;
            line = kOverflow;
        }
        // A continuation has become kOverflow by now and is not tested. The count rises for each
        // bad line, but the index is taken only for the first.
        if (isRecordLine(line) && !wcsishex(line, true) && bad++ == 0)
            firstBad = (int)lines->GetSize();
        lines->Add(line);
        // The progress and cancel check starts only beyond 40960 lines, so ordinary patches do not
        // go through it.
        if (i > 40960 && Userbrk(i + 1, 1000, L"Reading %d of %d lines from the DWP editor.", count, false))
            return false; // Userbrk reported "Cancelled"
    }
    if (bad == 0)
        return true;
    // A record line joined from wrapped pieces is checked as a whole; report the first bad one.
    CString s;
    // Messages count from 1: with the bad line at index 7 this prints 8, and the hint below prints
    // 7 for the line before it.
    s.Format(L"(%d) patch syntax error (count=%d): %s", firstBad + 1, bad, lines->GetAt(firstBad).GetString());
    status(s);
    if (firstBad > 0 && lines->GetAt(firstBad - 1).GetLength() > 8192) {
        s.Format(L"(%d) Check the previous line (length=%d) which may be word-wrapped: %s", firstBad,
                 lines->GetAt(firstBad - 1).GetLength(), lines->GetAt(firstBad - 1).GetString());
        output(s);
        output(L"To work around this issue, first open the base drawing and then merge. You can use Visual "
               L"Studio Code to edit very large patch files.");
    }
    return false;
}

// Takes the text before the first tab on the caret's line, or the whole line without a tab. Pass
// null to ask only whether there is a key, as the command's update does.
bool CiMoxelEditPatchDoc::GetLineKey(CString* key)
{
    CRichEditCtrl* ctrl = GetEditCtrl();
    if (!ctrl)
        return false;
    CString line;
    if (!GetLine(ctrl->LineFromChar(-1), &line))
        return false;
    int tab = line.Find(L'\t');
    CString k = tab < 0 ? line : line.Left(tab);
    if (!isGotoKey(k))
        return false;
    if (key)
        *key = k;
    return true;
}

// Drops everything from the first tab, then the comment sign and quotes: "; "a.dxg"" with folder
// "C:\p" gives "C:\p\a.dxg". A path that already has a folder part, even a relative one, is not
// joined to the given folder. With an empty folder a bare name stays bare, which is enough for
// finding open documents.
CString CiMoxelEditPatchDoc::ResolveHeaderPath(const CString& text, const CString& folder)
{
    int tab = text.Find(L'\t');
    CString path = tab < 0 ? text : text.Left(tab);
    path.Replace(L"; ", L"");
    path.Replace(L";", L"");
    path.Replace(L"\"", L"");
    if (folderOf(path).IsEmpty())
        path = withSlash(folder) + path;
    return path;
}

// The merge commands do not look at the result, because ApplyPatch tests the header's fields and
// explains what is wrong; the update handlers use it to enable their commands.
bool CiMoxelEditPatchDoc::ReadHeader(PATCHINFO* header)
{
    CStringArray lines;
    ReadLines(&lines, true); // its result is not looked at: the header reader judges the lines
    return CiMoxelDwgEngine::patchProperties(lines, header, false, false, false);
}

bool CiMoxelEditPatchDoc::ApplyPatch(bool toDrawing, const PATCHINFO& header, bool writeForDrawing)
{
    // An unrecognized header line stops the merge. When its text is empty there is nothing to
    // quote, so the message speaks of line length instead.
    if (header.iOther >= 0) {
        const CString& text = header.asPath[header.iOther];
        if (text.IsEmpty())
            box(L"Cannot merge. A line may be too long for the patch editor. You can disable validation for a "
                L"smaller file. You can also save the merge patch, open them merge (rebase) dxg, and select "
                L"Exchange > Merge.");
        else
            box(L"Cannot merge. Unexpected line in header: \r\n\r\n" + text +
                L"\r\n\r\n. Check that (base) and (hash) ids precede with tabs, not spaces.");
        return false;
    }
    if (header.iDrawing < 0) {
        box(L"Cannot merge \n\n" + header.sError);
        return false;
    }
    if (header.iBase < 0) {
        status(L"Cannot merge. No (base) file specified.");
        return false;
    }
    // A merge patch is applied on top of the file named by its rebase or merge entry, not on its
    // base; the path and the hash below both follow this choice.
    int iBase = header.iRebase >= 0 ? header.iRebase : header.iMerge >= 0 ? header.iMerge : header.iBase;

    CString patchName = GetPathName().IsEmpty() ? GetTitle() : GetPathName();
    CString folder = folderOf(patchName);
    // A patch that was never saved has only a title, so the default document folder stands in for
    // its own when header paths are resolved.
    if (folder.IsEmpty()) {
        folder = withSlash(ifnGetDocDefaultPath());
        patchName = folder + patchName;
    }
    CString drawing = ResolveHeaderPath(header.asPath[header.iDrawing], folder);
    CString base = ResolveHeaderPath(header.asPath[iBase], folder);
    bool drawingIsDxf = hasExtension(drawing, L".dxf");
    bool drawingIsSnapshot = hasExtension(drawing, L".kvg") || hasExtension(drawing, L".dxg");
    // The hash list may be shorter than the path list; a missing hash becomes empty and fails the
    // length test below.
    CString id = iBase < header.asHash.GetSize() ? header.asHash[iBase] : CString();

    status(L"Merging " + patchName + L" into " + base);
    if (GetFileAttributesW(base) == INVALID_FILE_ATTRIBUTES) {
        box(L"Cannot access file: " + base);
        return false;
    }
    if (id.GetLength() != 7 || !wcsisascii(id)) {
        box(L"Hash expected for (base): " + base);
        return false;
    }
    // The header carries the id's 7 digits: all of them must match the base file's hash.
    CString hash;
    if (CiDxRepo::hash(&hash, base, 7) != 0) {
        box(L"Cannot read file: " + base);
        return false;
    }
    if (hash.CompareNoCase(id) != 0 &&
        AfxMessageBox(L"WARNING: The file has changed (" + id + L") since the patch was created (" + hash +
                          L"): " + base + L". \r\n\r\nContinue with the merge anyway?",
                      MB_YESNO | MB_ICONWARNING) != IDYES)
        return false;

    CStringArray lines;
    {
        CWaitCursor wait;
        // The header came from a short read whose result was ignored; this is the full read, and a
        // bad record line anywhere ends the merge here.
        if (!ReadLines(&lines, false)) {
            box(L"Could not apply patch.");
            return false;
        }
    }
    CiMoxelPatchHost* host = CiMoxelPatchHost::s_pHost;
    CiMoxelAgent* agent = host ? host->FindAgent(kAgentClass) : nullptr;
    if (!agent) {
        box(L"Cannot merge: the drawing agent is not loaded.");
        return false;
    }
    CiMoxelEngine::m_pAgent = agent;
    CiMoxelDwgEngine::m_pAgent = agent;
    IRbl baseRows, baseCols, baseProps;
    if (!CiMoxelDwgEngine::dataload(base, id, &baseRows, &baseCols, &baseProps, nullptr, false, false)) {
        PrintError(L"Cannot read base: " + base);
        return false;
    }
    CString applying;
    applying.Format(L"Applying %s (%d lines)", patchName.GetString(), (int)lines.GetSize());
    bar(applying);

    IRbl rows, cols, unused;
    CStringArray messages;
    // Cleared before and after, so that engine data of one merge does not carry over into the
    // next.
    CiMoxelDwgEngine::clearData();
    int result = CiMoxelDwgEngine::merge(&rows, &cols, &unused, lines, baseRows, baseCols, baseProps, &messages);
    CiMoxelDwgEngine::clearData();
    // A negative result is a cancel, 0 a merge with issues, above 0 a success. For a drawing the
    // messages appear only with result 0.
    if (!toDrawing || result == 0)
        for (INT_PTR i = 0; i < messages.GetSize(); i++)
            status(messages[i]);
    if (result < 0) {
        output(L"Merge cancelled");
        return false;
    }
    if (result == 0) {
        // Only a grid can be forced, and only when the merge gave rows; a drawing is not written
        // from a merge with issues.
        if (!toDrawing && !rows.isempty() &&
            AfxMessageBox(L"The resulting merge drawing has issues which can result in a corrupt drawing.\n\nDo you "
                          L"want to force a merge to create a KVP drawing snapshot anyway?",
                          MB_YESNO | MB_ICONQUESTION) == IDYES)
            result = 1;
        // A forced merge goes on: the failure is shown only when it stays one.
        if (result == 0) {
            CString s;
            s.Format(L"Could not apply DWP drawing patch \n\n%s to %s (base) \n\nSee the output window for details.",
                     patchName.GetString(), base.GetString());
            box(s);
            return false;
        }
    }

    CString plainDrawing = plainName(drawing);
    if (!toDrawing || drawingIsSnapshot) {
        CString title = fngetpbe(GetTitle(), 2) + L"-merged";
        // A patch made by Rebase is titled with "-merge", so "p-merge" would give
        // "p-merge-merged"; this shortens it to "p-merged".
        title.Replace(L"-merge-merged", L"-merged");
        CiMoxelPatchGrid* grid = nullptr;
        if (CDocument* open = host->FindOpenDocument(title)) {
            grid = host->GridOf(open);
            if (!grid)
                return false;
            // ReplaceRows takes the place of the grid's content, so a grid with unsaved changes is
            // refused.
            if (grid->IsModified()) {
                PrintError(title + L" already open.");
                return false;
            }
        } else {
            // The new grid gets its rows from ReplaceRows below, so the flag is up only during
            // NewGrid. It comes down before the null test, so a failed creation does not leave it
            // set.
            CiMoxelEngine::m_bNoAgentDataLoad = true;
            grid = host->NewGrid(title, IRb(90, 1, 91, 1, 3, kAgentClass, 0), IRb(2, plainDrawing.GetString(), 0));
            CiMoxelEngine::m_bNoAgentDataLoad = false;
            if (!grid)
                return false;
        }
        grid->ReplaceRows(&rows, &cols);
        return true;
    }

    // Writing for a validation goes to a temporary drawing, never over the drawing or the patch.
    CString target = drawing, tempDxf;
    if (!writeForDrawing) {
        wchar_t tempFolder[MAX_PATH + 1] = L"", tempName[MAX_PATH + 1] = L"";
        GetTempPathW(MAX_PATH, tempFolder);
        GetTempFileNameW(tempFolder, L"kvv", 0, tempName);
        // GetTempFileNameW creates the file it names. Only the unique name is wanted, with .dxf
        // added, so the empty file is removed.
        DeleteFileW(tempName);
        tempDxf = CString(tempName) + L".dxf";
        target = tempDxf;
    } else {
        // The header names the drawing to overwrite: anything outside the patch's and the project's
        // folders is written only when the user says so.
        CString project = host->ProjectFolder();
        // Without a project folder only the patch's own folder counts, since isInside answers
        // false for an empty one. No is the default button of the question, so a plain Enter
        // writes nothing.
        bool confined = isInside(drawing, folder) || isInside(drawing, project);
        if (!confined &&
            AfxMessageBox(L"The patch names a drawing outside the folders of the patch and of the project:\r\n\r\n" +
                              drawing + L"\r\n\r\nWrite the merged drawing there?",
                          MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
            output(L"Merge cancelled");
            return false;
        }
        status(L"Writing the merged drawing to " + drawing);
        if (!drawingIsDxf)
            target = CiDxRepo::dxfilename(target, CiDxRepo::dxDxf, false);
    }
    IRbl link;
    // The link carries the drawing's name and the target's. When a .dxf drawing is validated both
    // name the temporary file; for another drawing type the first stays the real drawing.
    CString linkDrawing = !writeForDrawing && drawingIsDxf ? tempDxf : plainDrawing;
    link.append(IRb(2, linkDrawing.GetString(), 4, plainName(target).GetString(), 0));
    CiMoxelEngine::Clear(false, false, false);
    // Tells the agent whether this DataWrite is a real update or a trial. It is reset, and the
    // temporary file deleted, before the result is looked at, so a failed write leaves neither
    // behind.
    CiMoxelEngine::m_fUpdateType = writeForDrawing ? CiMoxelAgent::eUpdate : CiMoxelAgent::eValidate;
    bool ok = agent->DataWrite(nullptr, &link, &rows, &cols);
    CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eUpdateNone;
    CiMoxelEngine::Clear(false, false, false);
    if (!tempDxf.IsEmpty())
        DeleteFileW(tempDxf);
    if (!ok) {
        PrintError(L"Not validated " + patchName + L" applied to " + base);
        return false;
    }
    return true;
}

// Leads from the key on the caret's line to the same key in an open grid; it serves the command
// and the view's double click. It gives up silently when any step finds nothing.
void CiMoxelEditPatchDoc::GotoMatchingRow()
{
    CString key;
    if (!GetLineKey(&key))
        return;
    PATCHINFO header;
    ReadHeader(&header);
    CiMoxelPatchHost* host = CiMoxelPatchHost::s_pHost;
    if (!host)
        return;
    // Tries the rebase, merge or patch entry first, as .kvg and then as .dxg, and falls back to
    // the drawing's .dxg. Nothing is opened from disk.
    int iTarget = header.iRebase >= 0 ? header.iRebase : header.iMerge >= 0 ? header.iMerge : header.iPatch;
    CDocument* doc = nullptr;
    if (iTarget >= 0) {
        CString name = fngetpbe(ResolveHeaderPath(header.asPath[iTarget], CString()), 2);
        doc = host->FindOpenDocument(name + L".kvg");
        if (!doc)
            doc = host->FindOpenDocument(name + L".dxg");
    }
    if (!doc && header.iDrawing >= 0)
        doc = host->FindOpenDocument(fngetpbe(ResolveHeaderPath(header.asPath[header.iDrawing], CString()), 2) +
                                     L".dxg");
    CiMoxelPatchGrid* grid = doc ? host->GridOf(doc) : nullptr;
    if (!grid)
        return;
    // The key's kind decides the column, and only the "L" is cut off: "L12" is searched as "12" in
    // column 2, while a "$" key is searched whole in column 9.
    const wchar_t* column = key[0] == L'$' ? L"9" : key[0] == L'L' ? L"2" : L"5";
    if (key[0] == L'L')
        key = key.Mid(1);
    int col = grid->FindVisibleColumn(column), row = -1;
    // Searched before the grid is activated, so a miss leaves the user in the patch.
    if (col < 0 || !grid->FindText(key, col, &row))
        return;
    host->ActivateDocument(doc, false);
    grid->GotoCell(col, row);
}

void CiMoxelEditPatchDoc::Rebase(const PATCHINFO& header)
{
    if (header.iRebase >= 0 || header.iMerge >= 0) {
        box(header.iRebase >= 0 ? L"This is already a merge patch (rebase)." : L"This is already a merge patch (merge).");
        return;
    }
    // The comparison below reads both patches from disk, so unsaved edits would be left out of it.
    if (IsModified() || GetPathName().IsEmpty()) {
        box(L"Please save the patch file and try again.");
        return;
    }
    CString path = GetPathName();
    bool usable = header.iDrawing >= 0 && header.nMajor < 2;
    CString s;
    if (!usable || header.bError) {
        s.Format(L"The DWP drawing patch %s status is:%s\n\nThe merge rebase will not be successful. Do you want to "
                 L"check for conflicts anyway?",
                 path.GetString(), tabsToSpaces(header.sError).GetString());
        if (AfxMessageBox(s, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
    }
    CString other = CiMoxelEngine::m_sCommandFile;
    // Only a Yes is remembered, so after No or Cancel the question comes again next time. A
    // command file already set skips both the question and the file dialog.
    if (other.IsEmpty() && !s_rebaseAsked) {
        if (AfxMessageBox(L"Conflicts in Korvane are identified by comparing two DWP drawing patches that share the "
                          L"same previous version (base).\n\nDo you want to select a related DWP drawing patch to "
                          L"create a merge patch?",
                          MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES)
            return;
        s_rebaseAsked = true;
    }
    if (other.IsEmpty()) {
        CFileDialog dialog(TRUE, L"dwp", L"*.dwp", OFN_HIDEREADONLY, L"Drawing patch file (*.dwp)|*.dwp||");
        if (dialog.DoModal() != IDOK)
            return;
        other = dialog.GetPathName();
        CiMoxelPatchHost* host = CiMoxelPatchHost::s_pHost;
        CDocument* open = host ? host->FindOpenDocument(fngetpbe(other, 6)) : nullptr;
        // The chosen patch is read from disk too, so an open copy with unsaved changes is refused.
        if (open && open->IsModified()) {
            box(L"Please save the selected patch file and try again.");
            return;
        }
    }
    CString reason;
    bool go = false, force = false;
    CStringArray mine, theirs;
    PATCHINFO mineInfo, otherInfo;
    if (path.CompareNoCase(other) == 0) {
        reason = L"They are the same file.";
    } else if (usable) {
        // Both files must be readable and the other must be a plain patch; this document's own
        // merge entries were ruled out at the top. Each failed test leaves go false with its
        // reason for the message.
        if (!ifureadfile(&mine, path, true, false) ||
            !CiMoxelDwgEngine::patchProperties(mine, &mineInfo, true, false, false))
            reason.Format(L"Cannot read patch file: %s.", path.GetString());
        else if (!ifureadfile(&theirs, other, true, false) ||
                 !CiMoxelDwgEngine::patchProperties(theirs, &otherInfo, true, false, false))
            reason.Format(L"Cannot read patch file: %s.", other.GetString());
        else if (otherInfo.iMerge >= 0)
            reason = L"File is already a merge patch (merge).";
        else if (otherInfo.iRebase >= 0)
            reason = L"File is already a merge patch (rebase).";
        else {
            go = true;
            if (header.bError) {
                s.Format(L"The DWP drawing patch %s status is: \n\n%s \n\nThe merge patch will have the same issues. "
                         L"Do you want to force a merge anyway?",
                         path.GetString(), tabsToSpaces(header.sError).GetString());
                go = AfxMessageBox(s, MB_YESNO | MB_ICONQUESTION) == IDYES;
                force = go;
            }
            // Asked only if the first question did not end the matter. The last answer sets both
            // flags, so a No here also withdraws an earlier force.
            if (go && otherInfo.bError) {
                s.Format(L"The M-patch %s status is: \n\n%s \n\n Do you want to force a merge anyway?", other.GetString(),
                         otherInfo.sError.GetString());
                go = AfxMessageBox(s, MB_YESNO | MB_ICONQUESTION) == IDYES;
                force = go;
            }
        }
    }
    if (!go) {
        s.Format(L"Cannot resolve conflicts between %s and %s.\n\n%s", path.GetString(), other.GetString(),
                 reason.GetString());
        box(s);
        return;
    }
    status(L"Checking for conflicts.");
    CStringArray mergePatch;
    CString message;
    int result = CiMoxelDwgEngine::conflicts(&mergePatch, mine, theirs, false, &force, &message);
    if (result < 1) {
        status(L"Merge patch not created: \n\n" + message);
        return;
    }
    // The result opens as a new text document, and neither source patch is written.
    CiMoxelAgent::GetManager()->NewTextDocument(L"dwp", &mergePatch, fngetpbe(path, 2) + L"-merge");
}

// ---- Commands ---------------------------------------------------------------------------------------

void CiMoxelEditPatchDoc::OnMergeGrid()
{
    PATCHINFO header;
    ReadHeader(&header);
    // The last argument has no effect here, because the grid branch returns before it is used.
    ApplyPatch(false, header, false);
}

void CiMoxelEditPatchDoc::OnMergeDrawing()
{
    PATCHINFO header;
    ReadHeader(&header);
    ApplyPatch(true, header, true);
}

void CiMoxelEditPatchDoc::OnValidate()
{
    PATCHINFO header;
    ReadHeader(&header);
    ApplyPatch(true, header, false);
}

void CiMoxelEditPatchDoc::OnRebase()
{
    PATCHINFO header;
    ReadHeader(&header);
    Rebase(header);
}

void CiMoxelEditPatchDoc::OnGotoKey()
{
    GotoMatchingRow();
}

void CiMoxelEditPatchDoc::OnUpdateMergeDrawing(CCmdUI* pCmdUI)
{
    PATCHINFO header;
    // The framework calls update handlers often, while idle and when menus open, which is why
    // ReadHeader stops after a few lines.
    pCmdUI->Enable(ReadHeader(&header));
}

void CiMoxelEditPatchDoc::OnUpdateRebase(CCmdUI* pCmdUI)
{
    PATCHINFO header;
    // The cheap tests come first, so the header is parsed only for a saved, unmodified patch.
    pCmdUI->Enable(!IsModified() && !GetPathName().IsEmpty() && ReadHeader(&header));
}

void CiMoxelEditPatchDoc::OnUpdateGotoKey(CCmdUI* pCmdUI)
{
    PATCHINFO header;
    CiMoxelPatchHost* host = CiMoxelPatchHost::s_pHost;
    // Narrower than GotoMatchingRow: the command needs the grid of the patch entry open as .kvg,
    // while a double click also tries the other targets.
    bool enable = host && GetLineKey(nullptr) && ReadHeader(&header) && header.iPatch > 0 &&
                  host->FindOpenDocument(fngetpbe(ResolveHeaderPath(header.asPath[header.iPatch], CString()), 2) +
                                         L".kvg");
    pCmdUI->Enable(enable);
}
