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
#include "KvGit.h"
#include "kvmodal.h"

#include <algorithm>
#include <vector>

namespace dwghistory {
namespace {

// Outcomes of one conflict line in the unattended resolve.
enum class LineResult { kept, resolved, unresolved };

struct PatchFigures {
    bool read = false;
    int dbmod = 0, changes = 0, conflicts = 0, hard = 0, objects = 0, score = 0;
    CString issue, status, warning;
    std::vector<CString> records;  // the record lines the patch applies, every block and section
    std::vector<CString> conflicts_; // the records it leaves for a conflict with the other side
};

// The conflict marks of a record left unapplied; "===" marks the same change on both sides.
bool isConflictMark(const CString& line)
{
    static const wchar_t* const marks[] = {L"; (xxx ", L"; (^^^ ", L"; ($$$ ", L"; (vvv ", L"; (ttt ", L"; (fff "};
    for (const wchar_t* mark : marks)
        if (line.Left(7) == mark)
            return true;
    return false;
}

// The record lines after a patch's header (which lies between two lines of stars): applied records
// are neither empty nor comments; records marked for a conflict keep their text after the mark.
void readRecords(const CString& path, PatchFigures* f)
{
    CStringArray lines;
    if (!ifureadfile(&lines, path, true, true))
        return;
    int rules = 0;
    for (int i = 0; i < lines.GetSize(); i++) {
        const CString& line = lines[i];
        if (line.Left(6) == L"; ****")
            rules++;
        else if (rules < 2)
            continue;
        else if (line[0] != L';')
            f->records.push_back(line);
        else if (isConflictMark(line) && line.Find(L") ") > 0)
            f->conflicts_.push_back(line.Mid(line.Find(L") ") + 2));
    }
}

PatchFigures readFigures(const CString& path)
{
    PatchFigures f;
    f.read = CiMoxelDwgEngine::patch_resolve_info(path, &f.dbmod, &f.issue, &f.changes, &f.status, &f.conflicts,
                                                  &f.hard, &f.objects, &f.score, &f.warning);
    if (f.read)
        readRecords(path, &f);
    return f;
}

// A side changed nothing when its patch carries no record and its summary counts nothing beyond the
// two housekeeping values of every save (the change count). The count alone is no measure: a drawing
// with one changed object has a change count of 0.
bool unchanged(const PatchFigures& f)
{
    return f.read && f.records.empty() && f.changes == 0;
}

bool usable(const PatchFigures& f) { return f.read && f.status.Find(L"incompatible") < 0; }

void say(const CString& text, bool interactive) { PrintMessage(text, false, interactive, true); }

bool isDrawing(const CString& path) { return fngetpbe(path, FN_EXT).CompareNoCase(L".dwg") == 0; }

// Records as the user reads them, one a line ("49 (TEXT) 8 WALLS"), the first dozen.
CString recordList(const std::vector<CString>& records)
{
    const size_t shown = 12;
    CString text;
    for (size_t i = 0; i < records.size() && i < shown; i++) {
        CString line = records[i];
        line.Replace(L'\t', L' ');
        text += L"\n    " + line;
    }
    if (records.size() > shown) {
        CString more;
        more.Format(L"\n    ... and %d more", (int)(records.size() - shown));
        text += more;
    }
    return text;
}

// The sentence that names the user's changes a resolution replaces.
CString replacedText(const std::vector<CString>& records)
{
    return records.empty() ? CString()
                           : L" \n\nYour changes that the workshare's version replaces (your drawing is kept in "
                             L"History):" + recordList(records);
}

void reportReplaced(const ConflictSource& source, const CString& mine, const std::vector<CString>& records)
{
    if (records.empty())
        return;
    const CString text = mine + L": the resolution replaced your changes (your drawing is kept in History):" +
                         recordList(records);
    PrintMessage(text, false, false, true, true);
    if (source.replaced)
        *source.replaced += L"\n" + text;
}

// Copies theirs over mine once mine is in the history; a failure is reported and leaves mine. records:
// the user's changes that theirs replaces.
bool keepTheirs(const CString& mine, const CString& theirs, bool interactive, const ConflictSource& source,
                const std::vector<CString>& records)
{
    if (!KeepInHistory(source, mine, interactive))
        return false;
    const bool mineExists = GetFileAttributesW(mine) != INVALID_FILE_ATTRIBUTES;
    DWORD error = 0;
    if (ifucopyfile(theirs, mine, 2, &error, true) != IFU_COPY_FAILED) {
        reportReplaced(source, mine, records);
        return true;
    }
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

// A side's changes: its records, or the summary's count when that says more.
CString changesText(const PatchFigures& f)
{
    CString text;
    text.Format(L"%d changes", std::max(f.changes, (int)f.records.size()));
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

// Turns the chosen candidate into mine once mine is in the history; offers to open it when interactive.
// records: the user's changes that the candidate does not hold.
bool convert(const CString& mine, const CString& candidate, bool interactive, const ConflictSource& source,
             const std::vector<CString>& records)
{
    if (!KeepInHistory(source, mine, interactive))
        return false;
    int status = 0;
    CStringA error;
    if (!CiMoxelDwgEngine::dxfin(candidate, mine, &status, &error, true)) {
        CString text = error.IsEmpty() ? CString(L"Could not create drawing: ") + mine : CString(CA2W(error, CP_UTF8));
        say(text, interactive);
        return false;
    }
    reportReplaced(source, mine, records);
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

// The versions of one drawing conflict and how it is resolved.
struct ConflictWork {
    CString mine, mineCopy, base, theirs;
    int mode = 0, baseIndex = 0;
    bool interactive = false;
    const ConflictSource& source;
};

// The merge work of MergeConflict once both side patches are known; review receives a merge patch the
// user asked to see.
bool mergeBoth(const ConflictWork& w, const PatchFigures& mineFig, const PatchFigures& theirsFig, CString* review)
{
    MergeSide a = mergeSide(w.mine, w.base, w.mineCopy, w.theirs, false);
    if (PumpMessages())
        return false;
    MergeSide b = mergeSide(w.mine, w.base, w.theirs, w.mineCopy, true);
    if (PumpMessages())
        return false;
    if (!a.figures.read && !b.figures.read) {
        say(unmergeableText(a, b), w.interactive);
        return false;
    }
    const PatchFigures& fa = a.figures;
    const PatchFigures& fb = b.figures;
    if (w.mode == 0 && fa.conflicts && fb.conflicts) {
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
    if (!w.interactive && w.mode != 2 && fa.hard && fb.hard)
        return false;
    const UINT buttons = w.interactive ? MB_YESNOCANCEL | MB_ICONQUESTION : MB_OK;
    if (fa.read && fa.objects == 0 && (!fb.read || fa.hard < fb.hard)) {
        CString q;
        q.Format(L"Ignoring %s. \n\nNo changes from your drawing would be migrated to theirs. You have have fewer "
                 L"conflicts. Keep Theirs? \n\nClick Yes to resolve, or No to view your conflicts.",
                 (LPCWSTR)countsText(fa));
        if (!w.interactive || AfxMessageBox(q + replacedText(mineFig.records), buttons) == IDYES)
            return keepTheirs(w.mine, w.theirs, w.interactive, w.source, mineFig.records);
        *review = a.patch;
        return false;
    }
    if (fb.read && fb.objects == 0 && (!fa.read || fb.hard < fa.hard)) {
        CString q;
        q.Format(L"Ignoring %s. \n\nNo changes from their drawing would be migrated to yours. They have have "
                 L"fewer conflicts. Keep Mine? \n\nClick Yes to resolve, or No to view their conflicts.",
                 (LPCWSTR)countsText(fb));
        const int answer = w.interactive ? AfxMessageBox(q, buttons) : IDYES;
        if (answer == IDNO)
            *review = b.patch;
        return answer == IDYES;
    }
    bool useA = fa.read;
    if (fa.read && fb.read &&
        (fa.hard > fb.hard || fa.conflicts > fb.conflicts ||
         (fa.score + 5 * w.baseIndex >= fb.score && fa.score > 10)))
        useA = false;
    const MergeSide& chosen = useA ? a : b;
    const PatchFigures& fc = chosen.figures;
    // Merging mine into theirs leaves out each change of mine that conflicts: theirs replaces it.
    // Merging theirs into mine leaves out theirs instead, and nothing of mine is replaced.
    const std::vector<CString> replaced = useA ? fc.conflicts_ : std::vector<CString>();
    if (!w.interactive)
        return fc.warning.IsEmpty() && convert(w.mine, chosen.candidate, false, w.source, replaced);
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
    const int answer = AfxMessageBox(q + replacedText(replaced), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDNO)
        *review = chosen.patch;
    return answer == IDYES && convert(w.mine, chosen.candidate, true, w.source, replaced);
}

// Asks (interactive) or decides whether a side without changes lets the other side win.
bool oneSidedAnswer(const wchar_t* question, bool interactive)
{
    return !interactive || AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The merge once the mine copy exists; review as in mergeBoth.
bool mergeConflictCopy(const ConflictWork& w, CString* review)
{
    bool failed = false;
    const PatchFigures mineFig = sidePatch(w.base, w.mineCopy, true, &failed);
    if (failed || PumpMessages())
        return false;
    const PatchFigures theirsFig = sidePatch(w.base, w.theirs, false, &failed);
    if (PumpMessages())
        return false;
    // A side counts as unchanged only when its patch holds no change in any section: header and OBJECTS
    // changes must not be dropped by keeping the other side either.
    if (unchanged(mineFig)) {
        if (oneSidedAnswer(L"No entities or tables were modified in your drawing.\n\nKeep Theirs? \n\nClick Yes to "
                           L"resolve", w.interactive))
            return keepTheirs(w.mine, w.theirs, w.interactive, w.source, std::vector<CString>());
        if (w.mode == 0)
            return false;
    }
    if (unchanged(theirsFig)) {
        if (oneSidedAnswer(L"No entities or tables were modified in their drawing.\n\nKeep Mine? \n\nClick Yes to "
                           L"resolve", w.interactive))
            return true;
        if (w.mode == 0)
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
        say(text, w.interactive);
        return false;
    }
    return mergeBoth(w, mineFig, theirsFig, review);
}

// One unresolved conflict line of the unattended resolve. history: the project's file lists, read on
// the first drawing conflict.
LineResult resolveLine(const CString& code, const CString& target, const CString& source, const CString& text,
                       const CString& repoFolder, bool keepMine, CArray<UFILES*, UFILES*>* history, bool* historyRead,
                       CiMoxelEngine::PFNPROGRESS progress, CString* report)
{
    ConflictSource where{repoFolder, source, report};
    // Keep Mine leaves the user's file as it is, whatever the workshare did with it.
    if (keepMine && (code == L"D" || code == L"A" || code == L"X" || code == L"R"))
        return LineResult::resolved;
    if (code == L"X")
        return KeepInHistory(where, target, false) && ifurecycle(target) ? LineResult::resolved
                                                                         : LineResult::unresolved;
    if (code == L"R") {
        DWORD error = 0;
        return KeepInHistory(where, target, false) && ifucopyfile(source, target, 2, &error, true) != IFU_COPY_FAILED
                   ? LineResult::resolved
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
    if (isDrawing(target) && MergeConflict(&mine, base, theirs, keepMine ? 2 : 1, false, baseIndex, where))
        return LineResult::resolved;
    if (report)
        *report += L"\n" + target + (keepMine ? L" (keep mine)" : L"");
    return keepMine ? LineResult::kept : LineResult::unresolved;
}

CStringA repositoryArg(const CString& folder)
{
    CString path = folder;
    path.TrimRight(L'\\');
    return CStringA(CW2A(path, CP_UTF8));
}

// Whether a file's content is a version of any file of the project's history.
bool inHistory(const CString& repoFolder, const unsigned char id[20], bool* known)
{
    CArray<UFILES*, UFILES*> files;
    if (!CiMoxelDwgEngine::history(repoFolder, &files, nullptr, nullptr, nullptr, nullptr))
        return false;
    *known = false;
    for (int i = 0; i < files.GetSize(); i++) {
        for (const UFILES* f = files[i]; f && !*known; f = f->next)
            *known = memcmp(f->id, id, 20) == 0;
        uReleaseFileNames(files[i]);
    }
    return true;
}

// Stages the repository's work tree and commits it; false with the engine's reason.
bool commitRepository(KvGit* git, const CString& repoFolder, const CString& message, CString* reason)
{
    const CStringA repository = repositoryArg(repoFolder);
    if (git->StageAll(repository) && git->Commit(repository, CStringA(CW2A(message, CP_UTF8))))
        return true;
    const char* text = nullptr;
    git->LastError(&text);
    *reason = CString(CA2W(text ? text : "", CP_UTF8));
    return false;
}

} // namespace

bool KeepInHistory(const ConflictSource& source, const CString& mine, bool interactive)
{
    if (GetFileAttributesW(mine) == INVALID_FILE_ATTRIBUTES)
        return true;
    unsigned char id[20];
    bool known = false;
    if (!CiMoxelDwgEngine::hashfile(id, mine) || !inHistory(source.repoFolder, id, &known)) {
        say(L"Your drawing was not replaced: it could not be read or the project's history could not be read. \n\n" +
                mine,
            interactive);
        return false;
    }
    if (known)
        return true;
    static KvGit* git = nullptr; // the engine's one table, as the history loaded it
    if (!CiMoxelDwgEngine::LoadGitEngine(&git) || source.repoFile.Left(source.repoFolder.GetLength()).CompareNoCase(source.repoFolder) != 0) {
        say(L"Your drawing was not replaced: its repository file is not known. \n\n" + mine, interactive);
        return false;
    }
    // The user's version is committed at the file's place, then the repository file goes back to what
    // it held, so that the newest version is still the workshare's for the resolve and the next sync.
    CString name = source.repoFile.Mid(source.repoFolder.GetLength());
    name.Replace(L'\\', L'/');
    const CString aside = source.repoFolder + L".git\\kv-resolve.keep";
    const bool held = GetFileAttributesW(source.repoFile) != INVALID_FILE_ATTRIBUTES;
    auto putBack = [&] {
        return held ? MoveFileExW(aside, source.repoFile, MOVEFILE_REPLACE_EXISTING) != FALSE
                    : DeleteFileW(source.repoFile) != FALSE;
    };
    CString reason;
    bool kept = (!held || ifucopyfile(source.repoFile, aside, 1) != IFU_COPY_FAILED) &&
                mkdir(fngetpbe(source.repoFile, FN_FOLDER), true, source.repoFolder) &&
                ifucopyfile(mine, source.repoFile, 1) != IFU_COPY_FAILED;
    if (!kept)
        reason = sLastErrorMsg();
    kept = kept && commitRepository(git, source.repoFolder, L"KV:keep yours " + name + L" (before a resolve replaced it)",
                                    &reason);
    const bool back = putBack();
    if (kept && back)
        kept = commitRepository(git, source.repoFolder, L"KV:restore " + name + L" (the workshare's version)", &reason);
    if (kept && back) {
        source.committed = true;
        PrintMessage(L"Your version of " + name + L" is kept in History.", true, false, true, true);
        return true;
    }
    CString text = L"Your drawing was not replaced: it could not be kept in the project's history. \n\n" + mine;
    if (!reason.IsEmpty())
        text += L" \n\n" + reason;
    if (!back)
        text += L" \n\nThe repository file could not be put back: " + source.repoFile;
    say(text, interactive);
    return false;
}

CString BaseIdOf(const CString& description)
{
    const int at = description.Find(L"(base=");
    if (at < 0)
        return CString();
    CString rest = description.Mid(at + 6);
    const int end = rest.Find(L')');
    return end < 0 ? rest : rest.Left(end);
}

bool TakeTheirs(const CString& code, const CString& projectFile, const ConflictSource& source, bool interactive)
{
    if (code != L"D")
        return keepTheirs(projectFile, source.repoFile, interactive, source, std::vector<CString>());
    if (!KeepInHistory(source, projectFile, interactive))
        return false;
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
                   int baseIndex, const ConflictSource& source)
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
    const ConflictWork work{*mine, mineCopy, base, theirs, mode, baseIndex, interactive, source};
    const bool resolved = mergeConflictCopy(work, &review);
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
