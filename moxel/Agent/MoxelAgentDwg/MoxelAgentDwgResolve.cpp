// Conflict resolution: the unattended resolve of every workshared project, the versions of a conflict
// and the three-way merge that resolves a drawing conflict.
#include "CiMoxelAgentDwg.h"
#include "CiDxRepo.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "CiMoxelState.h"
#include "MoxelAgentDwgHistory.h"
#include "PrintMessage.h"
#include "getfn.h"
#include "ifu.h"
#include "imsg.h"
#include "kvmodal.h"

namespace dwghistory {
namespace {

// Outcomes of one conflict line in the unattended resolve.
enum class LineResult { kept, resolved, unresolved };

struct PatchFigures {
    bool read = false;
    int dbmod = 0, changes = 0, conflicts = 0, hard = 0, objects = 0, score = 0;
    CString issue, status, warning;
};

PatchFigures readFigures(const CString& path)
{
    PatchFigures f;
    f.read = CiMoxelDwgEngine::patch_resolve_info(path, &f.dbmod, &f.issue, &f.changes, &f.status, &f.conflicts,
                                                  &f.hard, &f.objects, &f.score, &f.warning);
    return f;
}

bool usable(const PatchFigures& f) { return f.read && f.status.Find(L"incompatible") < 0; }

void say(const CString& text, bool interactive) { PrintMessage(text, false, interactive, true); }

bool isDrawing(const CString& path) { return fngetpbe(path, FN_EXT).CompareNoCase(L".dwg") == 0; }

// Copies theirs over mine with a safety copy of mine; a failure is reported and leaves mine.
bool keepTheirs(const CString& mine, const CString& theirs, bool interactive)
{
    const bool mineExists = GetFileAttributesW(mine) != INVALID_FILE_ATTRIBUTES;
    DWORD error = 0;
    if (ifucopyfile(theirs, mine, 2, &error, true) != IFU_COPY_FAILED)
        return true;
    CString text;
    text.Format(L"Could not copy%s %s to %s. \n\n%s", mineExists ? L"" : L" new file", (LPCWSTR)theirs,
                (LPCWSTR)mine, (LPCWSTR)sComErrorMsg(HRESULT_FROM_WIN32(error)));
    say(text, interactive);
    return false;
}

// Makes a side's patch from the base when it is not on disk yet; its figures.
PatchFigures sidePatch(const CString& base, const CString& side, bool mustMake, bool* failed)
{
    CString patch;
    CiResolveEngine::Clear(true);
    if (!CiDxRepo::verdwpfn(&patch, nullptr, base, side, nullptr, CiDxRepo::dxDwp)) {
        *failed = mustMake;
        return PatchFigures();
    }
    if (GetFileAttributesW(patch) == INVALID_FILE_ATTRIBUTES) {
        CiMoxelAgentDwg* agent = CiMoxelAgentDwg::current();
        const bool made = agent && agent->command(1027, base, side, CString(), CString(), 0, 0);
        if (!made && mustMake) {
            *failed = true;
            return PatchFigures();
        }
    }
    return readFigures(patch);
}

// The files of one merge direction: the merge patch and the candidate drawing it validated into.
struct MergeSide {
    CString patch, candidate;
    PatchFigures figures;
    bool available = false;
};

// Merges "into" side P (the patch side) into M, validating only; reuses an earlier run's files.
MergeSide mergeSide(const CString& mine, const CString& base, const CString& p, const CString& m, bool latest)
{
    MergeSide side;
    CString candidateName;
    if (!CiDxRepo::verdwpfn(&side.patch, nullptr, base, p, &m, CiDxRepo::dxDwp) ||
        !CiDxRepo::verdwpfn(&candidateName, nullptr, base, m, &p, CiDxRepo::dxDxf))
        return side;
    const CString dxfOfMine = CiDxRepo::dxfilename(mine, CiDxRepo::dxDxf, true);
    if (dxfOfMine.IsEmpty())
        return side;
    side.candidate = fngetpbe(dxfOfMine, FN_FOLDER) + NameExt(candidateName);
    auto exists = [](const CString& f) { return GetFileAttributesW(f) != INVALID_FILE_ATTRIBUTES; };
    CiResolveEngine::Clear(true);
    if (!exists(side.patch) || !exists(side.candidate)) {
        CiMoxelAgentDwg* agent = CiMoxelAgentDwg::current();
        if (agent && agent->command(1029, base, p, m, mine, 1, latest ? 3 : 1)) {
            const CString validation = fngetpbe(dxfOfMine, FN_FOLDER) + fngetpbe(mine, FN_BASE) + L"-v.dxf";
            MoveFileExW(validation, side.candidate, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
        }
    }
    side.available = exists(side.patch) && exists(side.candidate);
    if (side.available)
        side.figures = readFigures(side.patch);
    return side;
}

CString countsText(const PatchFigures& f)
{
    CString text;
    text.Format(L"%d conflicts (%d hard)", f.conflicts, f.hard);
    return text;
}

CString changesText(const PatchFigures& f)
{
    CString text;
    text.Format(L"%d changes", f.changes);
    return text;
}

CString unmergeableText(const MergeSide& a, const MergeSide& b)
{
    CString text = a.figures.issue;
    if (b.figures.issue != a.figures.issue)
        text += L"\npatching theirs:" + b.figures.issue;
    text.Replace(L"\n\nSee the output window for details.", L"");
    if (text.Find(L"The drawing is not valid") >= 0)
        text = L"A merge candidate was created, but did not pass an audit. \n\nA common reason for this is your "
               L"current drawing also does not pass an audit.";
    CString out;
    out.Format(L"Cannot merge.\n\n%s", (LPCWSTR)text);
    return out;
}

// Turns the chosen candidate into mine; offers to open it when interactive.
bool convert(const CString& mine, const CString& candidate, bool interactive)
{
    int status = 0;
    CStringA error;
    if (!CiMoxelDwgEngine::dxfin(candidate, mine, &status, &error, true)) {
        CString text = error.IsEmpty() ? CString(L"Could not create drawing: ") + mine : CString(CA2W(error, CP_UTF8));
        say(text, interactive);
        return false;
    }
    if (interactive) {
        CString question;
        question.Format(L"Open %s now? \n\nAfter review, Sync Central right away to update the workshare.",
                        (LPCWSTR)NameExt(mine));
        if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) == IDYES &&
            !CiMoxelDwgEngine::acad(mine, nullptr, L"kv-open", false))
            PrintMessage(CString(L"Could not start AutoCAD on ") + mine, true, false, true);
    }
    return true;
}

// The merge work of MergeConflict once both side patches are known; review receives a merge patch the
// user asked to see.
bool mergeBoth(const CString& mine, const CString& mineCopy, const CString& base, const CString& theirs, int mode,
               bool interactive, int baseIndex, const PatchFigures& mineFig, const PatchFigures& theirsFig,
               CString* review)
{
    MergeSide a = mergeSide(mine, base, mineCopy, theirs, false);
    if (PumpMessages())
        return false;
    MergeSide b = mergeSide(mine, base, theirs, mineCopy, true);
    if (PumpMessages())
        return false;
    if (!a.figures.read && !b.figures.read) {
        say(unmergeableText(a, b), interactive);
        return false;
    }
    const PatchFigures& fa = a.figures;
    const PatchFigures& fb = b.figures;
    if (mode == 0 && fa.conflicts && fb.conflicts) {
        CString text = L"Workshare conflict. The same drawing object was modified. \n";
        text += fa.read ? L" \nYour drawing has " + changesText(mineFig) + L" with " + countsText(fa) + L"."
                        : CString(L" \n Your changes cannot be merged into theirs.");
        text += fb.read ? L" \nTheir drawing has " + changesText(theirsFig) + L" with " + countsText(fb) + L"."
                        : CString(L" \n Their changes cannot be merged into yours.");
        text += L" \n\nTo compare drawings, select the latest workshare in File History and click DWG Compare. "
                L"\n\nTo ignore conflicts and resolve, click Merge.";
        PrintMessage(text, false, true, true);
        return false;
    }
    if (!interactive && mode != 2 && fa.hard && fb.hard)
        return false;
    const UINT buttons = interactive ? MB_YESNOCANCEL | MB_ICONQUESTION : MB_OK;
    if (fa.read && fa.objects == 0 && (!fb.read || fa.hard < fb.hard)) {
        CString q;
        q.Format(L"Ignoring %s. \n\nNo changes from your drawing would be migrated to theirs. You have have fewer "
                 L"conflicts. Keep Theirs? \n\nClick Yes to resolve, or No to view your conflicts.",
                 (LPCWSTR)countsText(fa));
        if (!interactive || AfxMessageBox(q, buttons) == IDYES)
            return keepTheirs(mine, theirs, interactive);
        *review = a.patch;
        return false;
    }
    if (fb.read && fb.objects == 0 && (!fa.read || fb.hard < fa.hard)) {
        CString q;
        q.Format(L"Ignoring %s. \n\nNo changes from their drawing would be migrated to yours. They have have "
                 L"fewer conflicts. Keep Mine? \n\nClick Yes to resolve, or No to view their conflicts.",
                 (LPCWSTR)countsText(fb));
        const int answer = interactive ? AfxMessageBox(q, buttons) : IDYES;
        if (answer == IDNO)
            *review = b.patch;
        return answer == IDYES;
    }
    bool useA = fa.read;
    if (fa.read && fb.read &&
        (fa.hard > fb.hard || fa.conflicts > fb.conflicts || (fa.score + 5 * baseIndex >= fb.score && fa.score > 10)))
        useA = false;
    const MergeSide& chosen = useA ? a : b;
    const PatchFigures& fc = chosen.figures;
    if (!interactive)
        return fc.warning.IsEmpty() && convert(mine, chosen.candidate, false);
    const wchar_t* what = useA ? L" your changes into their drawing" : L" their changes into your drawing";
    const CString tail = CString(L"Click No view ") + (useA ? L"your" : L"their") + L" drawing patch.";
    CString q;
    if (!fc.warning.IsEmpty())
        q.Format(L"%s\n\nMerge%s anyway? \n\nClick Yes to force a merge. %s", (LPCWSTR)fc.warning, what, (LPCWSTR)tail);
    else if (fc.conflicts)
        q.Format(L"A resolution is available, but has %d conflicts (%d hard). \n\nMerge%s now? \n\nClick Yes to "
                 L"resolve. %s", fc.conflicts, fc.hard, what, (LPCWSTR)tail);
    else
        q.Format(L"A resolution is available with no conflicts. \n\nMerge%s now? \n\nClick Yes to resolve. %s", what,
                 (LPCWSTR)tail);
    const int answer = AfxMessageBox(q, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDNO)
        *review = chosen.patch;
    return answer == IDYES && convert(mine, chosen.candidate, true);
}

// Asks (interactive) or decides whether a side without changes lets the other side win.
bool oneSidedAnswer(const wchar_t* question, bool interactive)
{
    return !interactive || AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The merge once the mine copy exists; review as in mergeBoth.
bool mergeConflictCopy(const CString& mine, const CString& mineCopy, const CString& base, const CString& theirs,
                       int mode, bool interactive, int baseIndex, CString* review)
{
    bool failed = false;
    const PatchFigures mineFig = sidePatch(base, mineCopy, true, &failed);
    if (failed || PumpMessages())
        return false;
    const PatchFigures theirsFig = sidePatch(base, theirs, false, &failed);
    if (PumpMessages())
        return false;
    // A side counts as unchanged only when its patch holds no change in any section: header and OBJECTS
    // changes must not be dropped by keeping the other side.
    if (mineFig.read && mineFig.changes == 0) {
        if (oneSidedAnswer(L"No entities or tables were modified in your drawing.\n\nKeep Theirs? \n\nClick Yes to "
                           L"resolve", interactive))
            return keepTheirs(mine, theirs, interactive);
        if (mode == 0)
            return false;
    }
    if (theirsFig.read && theirsFig.changes == 0) {
        if (oneSidedAnswer(L"No entities or tables were modified in their drawing.\n\nKeep Mine? \n\nClick Yes to "
                           L"resolve", interactive))
            return true;
        if (mode == 0)
            return false;
    }
    auto description = [](const PatchFigures& f) {
        CString issue = f.issue;
        issue.Replace(L'\t', L' ');
        return L"Status:\t" + f.status + L"\nIssue: " + issue;
    };
    CString text;
    if (!usable(mineFig))
        text.Format(L"Cannot merge \n\n%s \n\nThe previous drawing is not an earlier verion of your project drawing.",
                    (LPCWSTR)description(mineFig));
    else if (!usable(theirsFig))
        text.Format(L"Cannot merge \n\n%s \n\nThe previous workshared drawing is not an earlier verion of their "
                    L"(latest workshare) drawing.",
                    (LPCWSTR)description(theirsFig));
    if (!text.IsEmpty()) {
        say(text, interactive);
        return false;
    }
    return mergeBoth(mine, mineCopy, base, theirs, mode, interactive, baseIndex, mineFig, theirsFig, review);
}

// One unresolved conflict line of the unattended resolve. history: the project's file lists, read on
// the first drawing conflict.
LineResult resolveLine(const CString& code, const CString& target, const CString& source, const CString& text,
                       const CString& repoFolder, bool keepMine, CArray<UFILES*, UFILES*>* history, bool* historyRead,
                       CiMoxelEngine::PFNPROGRESS progress, CString* report)
{
    // Keep Mine leaves the user's file as it is, whatever the workshare did with it.
    if (keepMine && (code == L"D" || code == L"A" || code == L"X" || code == L"R"))
        return LineResult::resolved;
    if (code == L"X")
        return ifurecycle(target) ? LineResult::resolved : LineResult::unresolved;
    if (code == L"R") {
        DWORD error = 0;
        return ifucopyfile(source, target, 2, &error, true) != IFU_COPY_FAILED ? LineResult::resolved
                                                                               : LineResult::unresolved;
    }
    if (code != L"U")
        return LineResult::unresolved;
    if (!*historyRead) {
        if (!CiMoxelDwgEngine::history(repoFolder, history, nullptr, nullptr, nullptr, nullptr))
            return LineResult::unresolved;
        *historyRead = true;
    }
    if (progress)
        progress(-1, target + L" (resolving)");
    CString base, theirs;
    int baseIndex = 0;
    if (!GetConflictVersions(*history, repoFolder, source, text, &base, &theirs, &baseIndex))
        return LineResult::unresolved;
    CString mine = target;
    if (isDrawing(target) && MergeConflict(&mine, base, theirs, keepMine ? 2 : 1, false, baseIndex))
        return LineResult::resolved;
    if (report)
        *report += L"\n" + target + (keepMine ? L" (keep mine)" : L"");
    return keepMine ? LineResult::kept : LineResult::unresolved;
}

} // namespace

CString BaseIdOf(const CString& description)
{
    const int at = description.Find(L"(base=");
    if (at < 0)
        return CString();
    CString rest = description.Mid(at + 6);
    const int end = rest.Find(L')');
    return end < 0 ? rest : rest.Left(end);
}

bool TakeTheirs(const CString& code, const CString& projectFile, const CString& repoFile, bool interactive)
{
    if (code != L"D")
        return keepTheirs(projectFile, repoFile, interactive);
    if (ifurecycle(projectFile) || GetFileAttributesW(projectFile) == INVALID_FILE_ATTRIBUTES)
        return true;
    say(L"Could not move to the recycle bin: " + projectFile, interactive);
    return false;
}

bool PumpMessages()
{
    if (CiMoxelEngine::m_pcbProgress && (CiMoxelState::m_fState & 0x1)) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return CiMoxelEngine::m_bCancelled || CiMoxelEngine::m_bTaskCancelled;
}

bool GetConflictVersions(const CArray<UFILES*, UFILES*>& files, const CString& repoFolder, const CString& repoFile,
                         const CString& description, CString* base, CString* theirs, int* baseIndex)
{
    const CString& docs = CiMoxelDwgEngine::sKvHistoryDocs;
    if (!mkdir(docs, true, nullptr, nullptr, true)) {
        PrintMessage(L"Cannot create: " + docs +
                         L" \n\nPlease set your History Docs folder in the Program Folders dialog box.",
                     false, true, true);
        return false;
    }
    const CString baseId = BaseIdOf(description);
    base->Empty();
    theirs->Empty();
    int counter = -1;
    for (int i = 0; i < files.GetSize() && base->IsEmpty(); i++) {
        for (const UFILES* entry = files[i]; entry; entry = entry->next) {
            CString path = repoFolder + entry->name;
            path.Replace(L'/', L'\\');
            if (path.CompareNoCase(repoFile) != 0)
                continue;
            const CString id = VersionId(entry->id);
            const CString name = VersionFileName(repoFile, id);
            if (name == *theirs || name == *base)
                break;
            counter++;
            if (!CiMoxelDwgEngine::history_blob(repoFolder, name, entry, false))
                return false;
            if (theirs->IsEmpty())
                *theirs = name;
            else if (baseId.IsEmpty() || baseId.Left(id.GetLength()) == id)
                *base = name;
            break;
        }
    }
    *baseIndex = counter;
    return !base->IsEmpty() && !theirs->IsEmpty();
}

bool MergeConflict(CString* mine, const CString& base, const CString& theirs, int mode, bool interactive,
                   int baseIndex)
{
    unsigned char id[20];
    CString mineCopy;
    DWORD error = 0;
    if (CiMoxelDwgEngine::hashfile(id, *mine))
        mineCopy = VersionFileName(*mine, VersionId(id));
    if (mineCopy.IsEmpty() || ifucopyfile(*mine, mineCopy, 2, &error, true) == IFU_COPY_FAILED) {
        CString text;
        text.Format(L"Could not copy %s to %s. \n\n%s", (LPCWSTR)NameExt(*mine), (LPCWSTR)mineCopy,
                    (LPCWSTR)sComErrorMsg(HRESULT_FROM_WIN32(error)));
        say(text, interactive);
        return false;
    }
    CString review;
    const bool resolved = mergeConflictCopy(*mine, mineCopy, base, theirs, mode, interactive, baseIndex, &review);
    if (!review.IsEmpty() && AfxGetApp())
        AfxGetApp()->OpenDocumentFile(review);
    if (!review.IsEmpty())
        PumpMessages();
    CiResolveEngine::Clear(false);
    return resolved;
}

} // namespace dwghistory

bool CiMoxelAgentDwg::resolve(bool keepMine, CiMoxelEngine::PFNPROGRESS progress, CString* report)
{
    using namespace dwghistory;
    CStringArray folders;
    if (!CiDxRepo::kvreposws(&folders, nullptr, nullptr))
        return false;
    if (report)
        report->Empty();
    int total = 0;
    if (progress)
        for (int p = 0; p < folders.GetSize(); p++) {
            CStringArray lines;
            if (CiDxRepo::kvconflicts(folders[p], nullptr, &lines, nullptr, nullptr, nullptr, nullptr, false))
                total += (int)lines.GetSize();
        }
    int examined = 0, done = 0;
    bool cancelled = false;
    for (int p = 0; p < folders.GetSize() && !cancelled; p++) {
        CString file;
        CStringArray lines, codes, targets, sources, texts;
        if (!CiDxRepo::kvconflicts(folders[p], &file, &lines, &codes, &targets, &sources, &texts, false))
            continue;
        const int n = (int)lines.GetSize();
        int projectDone = 0;
        CArray<UFILES*, UFILES*> history;
        bool historyRead = false;
        for (int i = 0; i < n; i++) {
            if (progress)
                progress(total ? 25 + 50 * n / total : 25, nullptr);
            examined++;
            LineResult r = resolveLine(codes[i], targets[i], sources[i], texts[i], folders[p], keepMine, &history,
                                       &historyRead, progress, report);
            if (r != LineResult::unresolved) {
                lines[i] = L"." + lines[i].Mid(1);
                projectDone++;
            }
            // A cancel stops the whole resolve, not just this project.
            if (CiMoxelEngine::m_bTaskCancelled) {
                cancelled = true;
                break;
            }
        }
        done += projectDone;
        for (int i = 0; i < history.GetSize(); i++)
            uReleaseFileNames(history[i]);
        if (progress)
            progress(75, nullptr);
        if (projectDone == n)
            DeleteFileW(file);
        else
            ifuwritefile(file, lines, true);
    }
    return !cancelled && examined == done;
}
