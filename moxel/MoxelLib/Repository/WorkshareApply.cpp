// Changes that a merge with the central brought into a project repository, carried into the tracked
// folder; files the user changed too stay as they are and are recorded in the conflicts file.
#include "Workshare.h"
#include "CiDxRepo.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "ConflictsFile.h"
#include "ExportGuard.h"
#include "KvGit.h"
#include "PrintMessage.h"
#include "getfn.h"
#include "ifu.h"
#include "imsg.h"
#include "uni.h"

#include <vector>

namespace {

const int kListedCopies = 12;
const wchar_t kZeroId[] = L"0000000000000000000000000000000000000000";

enum class Change { none, added, deleted, updated };

struct Entry {
    CString path;   // relative to the repository, with '\' between folders
    CString newId;  // after the merge, zeros when gone
    CString baseId; // before the merge, zeros when it did not exist
    Change change = Change::none;
};

bool isBlobId(const CString& id)
{
    if (id.GetLength() != 40)
        return false;
    for (int i = 0; i < 40; ++i)
        if (!iswxdigit(id[i]))
            return false;
    return true;
}

// A relative path that stays inside the folder it is joined to: no empty or ".." step, no drive,
// stream or UNC form, no control character (no Windows file carries one).
bool staysInside(const CString& path)
{
    if (path.IsEmpty() || path[0] == L'\\' || path.Find(L':') >= 0)
        return false;
    for (int i = 0; i < path.GetLength(); ++i)
        if (path[i] < 32)
            return false;
    int start = 0;
    while (start <= path.GetLength()) {
        int end = path.Find(L'\\', start);
        CString step = end < 0 ? path.Mid(start) : path.Mid(start, end - start);
        CString trimmed = step;
        trimmed.TrimRight(L". ");
        if (step.IsEmpty() || trimmed.IsEmpty())
            return false;
        if (end < 0)
            break;
        start = end + 1;
    }
    return true;
}

// Reads the engine's list; refused and malformed entries are reported and left out.
std::vector<Entry> readList(const KvGitStrings& changed)
{
    std::vector<Entry> entries;
    for (int i = 0; i < changed.count; ++i) {
        CString text(CA2W(changed.texts[i] ? changed.texts[i] : "", CP_UTF8));
        CStringArray fields;
        int start = 0;
        for (int tab; (tab = text.Find(L'\t', start)) >= 0; start = tab + 1)
            fields.Add(text.Mid(start, tab - start));
        fields.Add(text.Mid(start));
        Entry entry;
        entry.path = fields[0];
        entry.path.Replace(L'/', L'\\');
        if (fields.GetSize() < 3 || !isBlobId(fields[1]) || !isBlobId(fields[2])) {
            PrintMessage(L"Unreadable workshare change skipped: " + text, false, true, true, true);
            continue;
        }
        if (!staysInside(entry.path)) {
            PrintMessage(L"Workshare path refused, it leaves the tracked folder: " + fields[0], false, true, true,
                         true);
            continue;
        }
        entry.newId = fields[1];
        entry.baseId = fields[2];
        bool hasNew = entry.newId != kZeroId, hasBase = entry.baseId != kZeroId;
        entry.change = hasNew ? (hasBase ? Change::updated : Change::added)
                              : (hasBase ? Change::deleted : Change::none);
        entries.push_back(entry);
    }
    return entries;
}

const wchar_t* changeWord(Change change)
{
    return change == Change::added ? L"added" : change == Change::deleted ? L"deleted" : L"updated";
}

// The write-protected check before anything is copied: the user may close the drawings now. A file
// still protected then fails its copy and is recorded as a conflict ("Keep mine" and "Continue" alike).
void askWriteProtected(const std::vector<Entry>& entries, const CString& tracked)
{
    for (const Entry& entry : entries) {
        CString target = tracked + entry.path;
        for (;;) {
            bool readOnly = false;
            CString reason;
            if (!dwgreadonly(target, &readOnly, &reason) || !readOnly)
                break;
            CString question;
            question.Format(L"Write protected. %s\n\n%s \n\nClose the drawing now and Try Again? \n\nClick Continue "
                            L"to resolve later, or cancel to Keep Mine for all write-protected files.",
                            reason.GetString(), target.GetString());
            int answer = AfxMessageBox(question, MB_CANCELTRYCONTINUE | MB_DEFBUTTON2 | MB_ICONQUESTION);
            if (answer != IDTRYAGAIN)
                return;
        }
    }
}

struct Tally {
    int added = 0, updated = 0, removed = 0, matched = 0, conflicts = 0;
    CStringArray lines;
};

CString currentId(const CString& target)
{
    unsigned char id[20] = {};
    if (!CiMoxelDwgEngine::hashfile(id, target))
        return CString();
    return id_str(id, 0, 40);
}

void conflict(Tally& tally, wchar_t code, const CString& target, const CString& source, const CString& text)
{
    tally.lines.Add(kvconflict::formatLine(code, target, source, text));
    tally.conflicts++;
}

void printCopied(Tally& tally, bool added, const CString& target)
{
    int count = added ? ++tally.added : ++tally.updated;
    if (count > kListedCopies)
        return;
    CString text = target + (added ? L" (added)" : L" (update)");
    if (count == kListedCopies)
        text += L" ...";
    PrintMessage(text, false, false, true, true);
}

void copyIn(Tally& tally, const Entry& entry, const CString& tracked, const CString& target, const CString& source)
{
    mkdir(fngetpbe(target, FN_FOLDER), true, tracked);
    bool added = GetFileAttributesW(target) == INVALID_FILE_ATTRIBUTES;
    DWORD error = 0;
    if (ifucopyfile(source, target, 2, &error, true) != IFU_COPY_FAILED) {
        printCopied(tally, added, target);
        return;
    }
    // Written also under "Keep mine": without the line the next sync would commit the local file over
    // the workshare's version without a word.
    conflict(tally, L'R', target, source,
             L"cannot copy file to project (error=" + sComErrorMsg(static_cast<HRESULT>(error)) + L")");
}

void removeLocal(Tally& tally, const CString& target, const CString& source)
{
    int code = 0;
    if (ifurecycle(target, false, &code)) {
        tally.removed++;
        PrintMessage(L"Workshare delete: " + target, true, false, true);
        return;
    }
    CString text;
    text.Format(L"cannot recycle deleted file (code=%d)", code);
    conflict(tally, L'X', target, source, text);
}

void applyEntry(Tally& tally, const Entry& entry, const CString& repository, const CString& tracked)
{
    if (entry.change == Change::none)
        return;
    CString target = tracked + entry.path, source = repository + entry.path;
    bool exists = GetFileAttributesW(target) != INVALID_FILE_ATTRIBUTES;
    CString id = exists ? currentId(target) : CString();
    bool isNew = exists && id.CompareNoCase(entry.newId) == 0;
    bool isBase = exists && id.CompareNoCase(entry.baseId) == 0;
    if (isNew || (!exists && entry.change == Change::deleted)) {
        PrintMessage(target + L" already " + changeWord(entry.change) + L".", false, false, true);
        tally.matched++;
    } else if (entry.change == Change::deleted) {
        if (isBase)
            removeLocal(tally, target, source);
        else
            conflict(tally, L'D', target, source, L"deleted(remote) modified(local)");
    } else if ((entry.change == Change::updated && isBase) || (entry.change == Change::added && !exists)) {
        copyIn(tally, entry, tracked, target, source);
    } else if (entry.change == Change::updated) {
        conflict(tally, L'U', target, source, L"conflict: updated (remote) updated (local) (base=" + entry.baseId + L")");
    } else {
        conflict(tally, L'A', target, source, L"conflict: added (remote) exists and different (local)");
    }
}

void printSummary(const Tally& tally, const CString& tracked)
{
    CString parts, part;
    const std::pair<int, const wchar_t*> counts[] = {{tally.added, L" (%d added)"},     {tally.updated, L" (%d updated)"},
                                                     {tally.removed, L" (%d removed)"}, {tally.matched, L" (%d match)"},
                                                     {tally.conflicts, L" (%d conflicts)"}};
    for (const auto& [count, format] : counts)
        if (count) {
            part.Format(format, count);
            parts += part;
        }
    if (!parts.IsEmpty() && !CiMoxelEngine::m_bLoggingMessages)
        PrintMessage(tracked + L" (workshare)" + parts, false, false, true);
}

CString withBackslash(const wchar_t* folder)
{
    CString path = folder ? folder : L"";
    if (!path.IsEmpty() && path[path.GetLength() - 1] != L'\\')
        path += L'\\';
    return path;
}

void applyWork(const wchar_t* repositoryArg, const wchar_t* trackedArg, const KvGitStrings& changed, bool* updated,
               bool* addedOrRemoved, int* conflicts)
{
    std::vector<Entry> entries = readList(changed);
    CString repository = withBackslash(repositoryArg), tracked = withBackslash(trackedArg);
    askWriteProtected(entries, tracked);
    Tally tally;
    for (const Entry& entry : entries)
        applyEntry(tally, entry, repository, tracked);
    *updated = tally.updated > 0;
    *addedOrRemoved = tally.added > 0 || tally.removed > 0;
    *conflicts = static_cast<int>(tally.lines.GetSize());
    printSummary(tally, tracked);
    if (!tally.lines.IsEmpty() && !ifuwritefile(repository + L".git\\project.conflicts", tally.lines, true))
        PrintMessage(L"Could not write the conflicts file of " + repository, false, true, true, true);
}

} // namespace

bool ApplyProjectFile(const wchar_t* repository, const wchar_t* tracked, const KvGitStrings& changed, bool* updated,
                      bool* addedOrRemoved, int* conflicts)
{
    bool dummyUpdated = false, dummyAdded = false;
    int dummyConflicts = 0;
    updated = updated ? updated : &dummyUpdated;
    addedOrRemoved = addedOrRemoved ? addedOrRemoved : &dummyAdded;
    conflicts = conflicts ? conflicts : &dummyConflicts;
    *updated = *addedOrRemoved = false;
    *conflicts = 0;
    if (changed.count <= 0)
        return true;
    kvguard::guardedVoid(L"ApplyProjectFile",
                         [&] { applyWork(repository, tracked, changed, updated, addedOrRemoved, conflicts); });
    return true;
}
