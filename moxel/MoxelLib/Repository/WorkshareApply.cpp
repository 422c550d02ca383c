// Changes that a merge with the central brought into a project repository, carried into the tracked
// folder; files the user changed too stay as they are and are recorded in the conflicts file.
#include "Workshare.h"
#include "CiDxRepo.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "ConflictsFile.h"
#include "ExportGuard.h"
#include "KvGit.h"
#include "PendingUpdates.h"
#include "PrintMessage.h"
#include "getfn.h"
#include "ifu.h"
#include "imsg.h"
#include "uni.h"

#include <map>
#include <vector>

namespace {

const int kListedCopies = 12;
// A file in use is asked about this many times, with a pause after each Try Again, before its update
// is left for the next sync: an unattended sync answers every question alike.
const int kInUseQuestions = 3;
const DWORD kInUsePauseMs = 1000;
const wchar_t kZeroId[] = L"0000000000000000000000000000000000000000";

enum class Change { none, added, deleted, updated };

struct Entry {
    CString path;   // relative to the repository, with '\' between folders
    CString newId;  // after the merge, zeros when gone
    CString baseId; // before the merge, zeros when it did not exist
    Change change = Change::none;
};

// Paths of the list compare without regard to case, as Windows names do.
CString pathKey(CString path)
{
    path.MakeLower();
    return path;
}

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

// One entry of the list, or false (reported) when it is malformed or leaves the tracked folder.
bool readEntry(const CString& text, Entry* entry)
{
    CStringArray fields;
    int start = 0;
    for (int tab; (tab = text.Find(L'\t', start)) >= 0; start = tab + 1)
        fields.Add(text.Mid(start, tab - start));
    fields.Add(text.Mid(start));
    entry->path = fields[0];
    entry->path.Replace(L'/', L'\\');
    if (fields.GetSize() < 3 || !isBlobId(fields[1]) || !isBlobId(fields[2])) {
        PrintMessage(L"Unreadable workshare change skipped: " + text, false, true, true, true);
        return false;
    }
    if (!staysInside(entry->path)) {
        PrintMessage(L"Workshare path refused, it leaves the tracked folder: " + fields[0], false, true, true, true);
        return false;
    }
    entry->newId = fields[1];
    entry->baseId = fields[2];
    bool hasNew = entry->newId != kZeroId, hasBase = entry->baseId != kZeroId;
    entry->change = hasNew ? (hasBase ? Change::updated : Change::added) : (hasBase ? Change::deleted : Change::none);
    return true;
}

// The updates an earlier sync left waiting, then the engine's list. A file whose update waited is
// still its old base version in the tracked folder: a newer update of it starts from that base.
std::vector<Entry> readList(const CString& repository, const KvGitStrings& changed)
{
    std::vector<Entry> entries;
    std::map<CString, size_t> at;
    CStringArray waiting;
    // The lines as they are: a merge under way has marked the record, and its lines still wait.
    kvpending::readLines(repository, &waiting);
    for (int i = 0; i < waiting.GetSize(); ++i) {
        Entry entry;
        if (readEntry(waiting[i], &entry)) {
            at[pathKey(entry.path)] = entries.size();
            entries.push_back(entry);
        }
    }
    for (int i = 0; i < changed.count; ++i) {
        Entry entry;
        if (!readEntry(CString(CA2W(changed.texts[i] ? changed.texts[i] : "", CP_UTF8)), &entry))
            continue;
        auto known = at.find(pathKey(entry.path));
        if (known == at.end()) {
            entries.push_back(entry);
            continue;
        }
        entry.baseId = entries[known->second].baseId;
        entries[known->second] = entry;
    }
    return entries;
}

CString lineOf(const Entry& entry)
{
    CString path = entry.path;
    path.Replace(L'\\', L'/');
    int kind = entry.change == Change::added ? 1 : entry.change == Change::deleted ? 2 : 3;
    CString line;
    line.Format(L"%s\t%s\t%s\t%d", path.GetString(), entry.newId.GetString(), entry.baseId.GetString(), kind);
    return line;
}

// The record of the updates not applied yet; a failure to keep it is said, as the next sync could then
// take an old file for the user's change.
void keepWaiting(const CString& repository, const std::vector<Entry>& entries)
{
    CStringArray lines;
    for (const Entry& entry : entries)
        lines.Add(lineOf(entry));
    if (!kvpending::write(repository, lines))
        PrintMessage(L"Could not record the workshare updates not yet applied in " + kvpending::fileOf(repository),
                     false, true, true, true);
}

const wchar_t* changeWord(Change change)
{
    return change == Change::added ? L"added" : change == Change::deleted ? L"deleted" : L"updated";
}

// A drawing that may not be written now: read-only, locked by another program or open in AutoCAD.
bool inUse(const CString& target)
{
    bool readOnly = false;
    return dwgreadonly(target, &readOnly) && readOnly;
}

// The write-protected check before anything is copied: the user may close the drawings now. A file
// still in use after a few questions keeps its update waiting for the next sync. True when the user
// chose "Keep mine" for all write-protected files.
bool askWriteProtected(const std::vector<Entry>& entries, const CString& tracked)
{
    for (const Entry& entry : entries) {
        CString target = tracked + entry.path;
        for (int asked = 0; asked < kInUseQuestions; ++asked) {
            bool readOnly = false;
            CString reason;
            if (!dwgreadonly(target, &readOnly, &reason) || !readOnly)
                break;
            if (!asked)
                PrintMessage(L"In use, waiting to apply its workshare update: " + target, true, false, true);
            CString question;
            question.Format(L"Write protected. %s\n\n%s \n\nClose the drawing now and Try Again? \n\nClick Continue "
                            L"to resolve later, or cancel to Keep Mine for all write-protected files.",
                            reason.GetString(), target.GetString());
            int answer = AfxMessageBox(question, MB_CANCELTRYCONTINUE | MB_DEFBUTTON2 | MB_ICONQUESTION);
            if (answer == IDCANCEL)
                return true;
            if (answer != IDTRYAGAIN)
                return false;
            Sleep(kInUsePauseMs);
        }
    }
    return false;
}

struct Tally {
    int added = 0, updated = 0, removed = 0, matched = 0, conflicts = 0;
    CStringArray lines;
    std::vector<Entry> waiting; // updates left for the next sync: their file is in use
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

void applyEntry(Tally& tally, const Entry& entry, const CString& repository, const CString& tracked, bool keepMine)
{
    if (entry.change == Change::none)
        return;
    CString target = tracked + entry.path, source = repository + entry.path;
    // An earlier sync ended while it copied this update: finished or undone first, then applied.
    if (entry.change != Change::added)
        kvpending::settleCopy(target, entry.baseId);
    // Under "Keep mine" a file in use fails its copy below and becomes a conflict for review.
    if (!keepMine && inUse(target)) {
        PrintMessage(L"In use, its workshare update waits for the next sync: " + target, true, false, true, true);
        tally.waiting.push_back(entry);
        return;
    }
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
    CString repository = withBackslash(repositoryArg), tracked = withBackslash(trackedArg);
    std::vector<Entry> entries = readList(repository, changed);
    if (entries.empty())
        return;
    // Recorded before the first file is touched: a sync ended from here on leaves the record.
    keepWaiting(repository, entries);
    bool keepMine = askWriteProtected(entries, tracked);
    Tally tally;
    for (const Entry& entry : entries)
        applyEntry(tally, entry, repository, tracked, keepMine);
    keepWaiting(repository, tally.waiting);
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
    if (changed.count <= 0 && !kvpending::exists(withBackslash(repository)))
        return true;
    kvguard::guardedVoid(L"ApplyProjectFile",
                         [&] { applyWork(repository, tracked, changed, updated, addedOrRemoved, conflicts); });
    return true;
}
