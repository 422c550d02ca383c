// The record of workshare updates not yet in a tracked folder.
#include "PendingUpdates.h"
#include "CiMoxelDwgEngine.h"
#include "PrintMessage.h"
#include "RepoShared.h"
#include "getfn.h"
#include "ifu.h"
#include "uni.h"

#include <map>
#include <vector>

namespace kvpending {

namespace {

const wchar_t kZeroId[] = L"0000000000000000000000000000000000000000";

CString folderOf(const CString& repository)
{
    CString folder = repository;
    if (!folder.IsEmpty() && folder.Right(1) != L"\\")
        folder += L'\\';
    return folder;
}

CString markOf(const CString& repository)
{
    return fileOf(repository) + L".new";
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

// A line as the apply writes it: a path, two blob ids and a kind.
bool wellFormed(const CString& line)
{
    int first = line.Find(L'\t'), second = first < 0 ? -1 : line.Find(L'\t', first + 1);
    if (first <= 0 || second < 0)
        return false;
    int third = line.Find(L'\t', second + 1);
    CString next = line.Mid(first + 1, second - first - 1);
    CString base = third < 0 ? line.Mid(second + 1) : line.Mid(second + 1, third - second - 1);
    return isBlobId(next) && isBlobId(base);
}

// Writes the bytes to a new file and makes sure they reached the disk before it is renamed.
bool writeFlushed(const CString& path, const CStringArray& lines)
{
    std::string bytes = "\xEF\xBB\xBF";
    for (int i = 0; i < lines.GetSize(); ++i)
        bytes += kvrepo::utf8(lines[i]) + "\r\n";
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD done = 0;
    bool ok = true;
    for (size_t at = 0; ok && at < bytes.size(); at += done)
        ok = WriteFile(file, bytes.data() + at, DWORD(bytes.size() - at), &done, nullptr) && done > 0;
    ok = ok && FlushFileBuffers(file);
    CloseHandle(file);
    return ok;
}

CString hexOf(const unsigned char id[20])
{
    return id_str(id, 0, 40);
}

// The waiting updates the history shows: every file of the tracked folder that holds an older
// version of its repository file than the newest commit, or a version of a file that the newest
// commit no longer has.
bool rebuild(const CString& repository, const CString& tracked, std::map<CString, CString>* byPath)
{
    CArray<UFILES*, UFILES*> commits;
    if (!CiMoxelDwgEngine::history(repository, &commits, nullptr, nullptr, nullptr, nullptr))
        return false;
    std::map<CString, CString> newest;                  // path (lower case) -> blob id of the newest commit
    std::map<CString, std::set<CString>> older;         // path (lower case) -> blob ids of older commits
    std::map<CString, CString> spelled;                 // path (lower case) -> path as the history writes it
    for (int c = 0; c < commits.GetSize(); ++c) {
        for (const UFILES* f = commits[c]; f; f = f->next) {
            CString key = f->name;
            key.MakeLower();
            spelled[key] = f->name;
            if (c == 0)
                newest[key] = hexOf(f->id);
            else
                older[key].insert(hexOf(f->id));
        }
        uReleaseFileNames(commits[c]);
    }
    for (const auto& [key, name] : spelled) {
        CString target = folderOf(tracked) + name;
        target.Replace(L'/', L'\\');
        unsigned char id[20];
        if (GetFileAttributesW(target) == INVALID_FILE_ATTRIBUTES || !CiMoxelDwgEngine::hashfile(id, target))
            continue;
        const CString held = hexOf(id);
        auto now = newest.find(key);
        const CString next = now == newest.end() ? CString(kZeroId) : now->second;
        if (held.CompareNoCase(next) == 0 || !older[key].count(held))
            continue;
        CString line;
        line.Format(L"%s\t%s\t%s\t%d", name.GetString(), next.GetString(), held.GetString(),
                    now == newest.end() ? 2 : 3);
        byPath->emplace(key, line);
    }
    return true;
}

} // namespace

CString fileOf(const CString& repository)
{
    return folderOf(repository) + L".git\\project.pending";
}

Record readLines(const CString& repository, CStringArray* lines)
{
    lines->RemoveAll();
    CString file = fileOf(repository);
    if (!kvrepo::exists(file))
        return Record::none;
    // A record is never empty: no waiting update removes it.
    if (!ifureadfile(lines, file, true, true) || lines->IsEmpty())
        return Record::unreadable;
    for (int i = 0; i < lines->GetSize(); ++i)
        if (!wellFormed((*lines)[i]))
            return Record::unreadable;
    return Record::readable;
}

Record read(const CString& repository, CStringArray* lines)
{
    Record record = readLines(repository, lines);
    return kvrepo::exists(markOf(repository)) ? Record::unreadable : record;
}

bool write(const CString& repository, const CStringArray& lines)
{
    CString file = fileOf(repository), mark = markOf(repository);
    if (lines.IsEmpty()) {
        bool removed = !kvrepo::exists(file) || DeleteFileW(file);
        return removed && (!kvrepo::exists(mark) || DeleteFileW(mark));
    }
    return writeFlushed(mark, lines) && MoveFileExW(mark, file, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

bool exists(const CString& repository)
{
    return kvrepo::exists(fileOf(repository));
}

bool begin(const CString& repository)
{
    CString mark = markOf(repository);
    HANDLE file = CreateFileW(mark, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool flushed = FlushFileBuffers(file) != FALSE;
    CloseHandle(file);
    return flushed;
}

void end(const CString& repository)
{
    CString mark = markOf(repository);
    if (kvrepo::exists(mark))
        DeleteFileW(mark);
}

bool settle(const CString& repository, const CString& tracked)
{
    CStringArray lines;
    if (read(repository, &lines) != Record::unreadable)
        return true;
    std::map<CString, CString> byPath;
    if (!rebuild(repository, tracked, &byPath)) {
        PrintMessage(L"The record of workshare updates not yet applied cannot be read, nor rebuilt from the "
                     L"history: " + fileOf(repository) + L" \n\nNothing of " + tracked +
                         L" is synced until the project's history can be read.",
                     true, true, true, true);
        return false;
    }
    // The lines of a damaged record that still read are kept; the history adds the others.
    for (int i = 0; i < lines.GetSize(); ++i)
        if (wellFormed(lines[i])) {
            CString key = lines[i].SpanExcluding(L"\t");
            key.MakeLower();
            byPath[key] = lines[i];
        }
    CStringArray rebuilt;
    for (const auto& entry : byPath)
        rebuilt.Add(entry.second);
    if (!write(repository, rebuilt)) {
        PrintMessage(L"Could not rebuild the record of workshare updates not yet applied: " + fileOf(repository),
                     true, true, true, true);
        return false;
    }
    CString text;
    text.Format(L"The record of workshare updates not yet applied could not be read: a sync was ended while it made "
                L"it, or it was damaged (%s). Rebuilt from the history: %d files of %s wait for their update.",
                fileOf(repository).GetString(), static_cast<int>(rebuilt.GetSize()), tracked.GetString());
    PrintMessage(text, true, false, true, true);
    return true;
}

void settleCopy(const CString& target, const CString& heldId)
{
    CString safety = target;
    fnsetpbe(&safety, nullptr, nullptr, L".~kv", true, true);
    if (safety.IsEmpty() || safety.CompareNoCase(target) == 0 || !kvrepo::exists(safety))
        return;
    unsigned char id[20];
    if (!heldId.IsEmpty() && (!CiMoxelDwgEngine::hashfile(id, safety) || hexOf(id).CompareNoCase(heldId) != 0))
        return;
    if (kvrepo::exists(target)) {
        // The copy was whole (its file is renamed into place complete): only its safety copy was left.
        // Without the id to know it by, a file of that name is no one's to delete.
        if (!heldId.IsEmpty() && DeleteFileW(safety))
            PrintMessage(L"A copy that an ended sync left was finished: " + target + L" (" + safety + L" removed)",
                         true, false, true, true);
        return;
    }
    if (MoveFileExW(safety, target, 0))
        PrintMessage(L"A copy that an ended sync left half done was undone: " + target + L" is back from " + safety,
                     true, false, true, true);
    else
        PrintMessage(L"A copy that an ended sync left half done could not be undone: " + target +
                         L" is missing, its previous content is in " + safety,
                     true, true, true, true);
}

std::set<CString> paths(const CStringArray& repositories, CStringArray* unreadable)
{
    std::set<CString> out;
    for (int r = 0; r < repositories.GetSize(); ++r) {
        CString folder = folderOf(repositories[r]);
        CStringArray lines;
        if (read(folder, &lines) == Record::unreadable && unreadable)
            unreadable->Add(repositories[r]);
        for (int i = 0; i < lines.GetSize(); ++i) {
            if (!wellFormed(lines[i]))
                continue;
            CString path = folder + lines[i].SpanExcluding(L"\t");
            path.Replace(L'/', L'\\');
            path.MakeLower();
            out.insert(path);
        }
    }
    return out;
}

} // namespace kvpending
