// History of a project repository, historic versions of its files and git blob ids.
#include "CiMoxelDwgEngine.h"
#include "ExportGuard.h"
#include "PrintMessage.h"
#include "WorkshareGit.h"
#include "ifu.h"
#include "imsg.h"
#include "uni.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

using workshare::utf8;
using workshare::wide;

namespace {

// Both bits are needed: a repository without commits but also without a remote fails this test and
// goes on to the log.
const int kNoCommitWithRemote = KVGIT_UNBORN | KVGIT_REMOTE;

// "Tue Mar  5 06:30:00 2024 -0530": the commit's own local time and zone. Written by hand so that
// the text does not depend on the run-time's locale or its strftime dialect.
CString dateText(__int64 time, int offset)
{
    static const wchar_t* const days[] = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
    static const wchar_t* const months[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                            L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
    // Adding the offset before the UTC conversion gives the clock at the commit's place: 12:00:00
    // UTC with offset -330 becomes 06:30:00.
    __time64_t local = time + 60LL * offset;
    struct tm parts {};
    if (_gmtime64_s(&parts, &local) != 0)
        return CString();
    // The sign is printed separately, because dividing -330 directly would give -5 and -30; the
    // magnitude 330 gives 05 and 30, so the text ends in -0530.
    int magnitude = offset < 0 ? -offset : offset;
    CString text;
    text.Format(L"%s %s %2d %02d:%02d:%02d %d %c%02d%02d", days[parts.tm_wday], months[parts.tm_mon], parts.tm_mday,
                parts.tm_hour, parts.tm_min, parts.tm_sec, parts.tm_year + 1900, offset >= 0 ? L'+' : L'-',
                magnitude / 60, magnitude % 60);
    return text;
}

// Copies the engine's file list into a newly allocated UFILES list in the same order; an empty
// list gives null. Nothing here frees the copy: it passes to the holder of the files array.
UFILES* fileList(const KvGitFile* file)
{
    UFILES* head = nullptr;
    // tail points at the link to fill next, first head and then each entry's next, so the first
    // entry needs no special case.
    UFILES** tail = &head;
    for (; file; file = file->next) {
        auto* entry = static_cast<UFILES*>(calloc(1, sizeof(UFILES)));
        // Out of memory cuts the list short. What is already linked stays well formed, because
        // calloc zeroed the last next pointer.
        if (!entry)
            break;
        entry->name = _wcsdup(wide(file->path));
        entry->sizeLow = file->size;
        memcpy(entry->id, file->id, sizeof entry->id);
        *tail = entry;
        tail = &entry->next;
    }
    return head;
}

// The mode handed to the engine's Log depends on the keys held down: Ctrl wins with -1, a call
// with a name gives 1 unless Shift is held, and the rest is 0.
int logMode(bool named)
{
    if (GetKeyState(VK_CONTROL) < 0)
        return -1;
    return named && GetKeyState(VK_SHIFT) >= 0 ? 1 : 0;
}

// Fills the outputs from the engine's commit list.
void collect(const KvGitCommit* commit, CArray<UFILES*, UFILES*>* files, CStringArray* dates,
             CArray<__int64, __int64>* times, CStringArray* texts)
{
    // Each output that is not null gets one element per commit, so equal indexes mean the same
    // commit if the arrays started out empty. Elements are appended; nothing is cleared here.
    for (; commit; commit = commit->next) {
        if (dates)
            dates->Add(dateText(commit->time, commit->offset));
        // This is the shifted local clock that dateText prints, not UTC, so it must not be shifted
        // again.
        if (times)
            times->Add(commit->time + 60LL * commit->offset);
        if (texts)
            texts->Add(wide(commit->author) + L"\t" + wide(commit->message));
        if (files)
            files->Add(fileList(commit->files));
    }
}

// The outputs are filled after the log has succeeded, so a failure leaves them as they were. A
// repository without history and a call without a name return false with an empty message.
bool historyWork(const wchar_t* repository, CArray<UFILES*, UFILES*>* files, CStringArray* dates,
                 CArray<__int64, __int64>* times, CStringArray* texts, const wchar_t* name, CString* message)
{
    KvGit* git = workshare::gitEngine();
    if (!git) {
        *message = L"Could not initialize git library.";
        return false;
    }
    CStringA repo = workshare::repoArg(repository);
    int flags = 0;
    if (!git->Status(repo, nullptr, &flags)) {
        const char* text = nullptr;
        // The engine's own error is printed here if it has one, while the general message goes
        // back to history, which prints it.
        if (int kind = git->LastError(&text)) {
            CString error;
            error.Format(L"GIT_ERROR=%d: %s.", kind, wide(text).GetString());
            PrintMessage(error, false, true, true);
        }
        message->Format(L"Could not git status from: %s", repository);
        return false;
    }
    if ((flags & kNoCommitWithRemote) == kNoCommitWithRemote) {
        if (name && *name)
            message->Format(L"The project has no history.\n\n%s \n\nThis issue can occur if both the project and "
                            L"workshare are empty. \n\nAdd files to the project and sync, or remove the local "
                            L"repository folder: %s",
                            name, repository);
        return false;
    }
    KvGitCommit* commits = nullptr;
    if (!git->Log(repo, &commits, logMode(name && *name))) {
        const char* text = nullptr;
        if (int kind = git->LastError(&text)) {
            CString error;
            error.Format(L"%s (error=%d)", wide(text).GetString(), kind);
            PrintMessage(error, false, true, true, true);
        }
        message->Format(L"Could not read history. \n\n%s (%s) \n\nTo stop this message, Reset History in Manage "
                        L"Projects.",
                        name ? name : L"", repository);
        return false;
    }
    collect(commits, files, dates, times, texts);
    return true;
}

// True when nothing is left at the output path, which includes the case that nothing was there.
bool removeExisting(const wchar_t* output, bool recycle)
{
    if (GetFileAttributesW(output) == INVALID_FILE_ATTRIBUTES)
        return true;
    CString message;
    if (recycle) {
        int code = 0;
        if (ifurecycle(output, false, &code))
            return true;
        message.Format(L"Cannot recycle existing file (code=%d): %s.", code, output);
    } else {
        if (DeleteFileW(output))
            return true;
        message.Format(L"Cannot remove existing: %s.", output);
    }
    PrintMessage(message, false, true, true);
    return false;
}

} // namespace

bool CiMoxelDwgEngine::history(const wchar_t* repository, CArray<UFILES*, UFILES*>* files, CStringArray* dates,
                               CArray<__int64, __int64>* times, CStringArray* texts, const wchar_t* name)
{
    if (!repository || !*repository)
        return false;
    return kvguard::guarded(L"history", false, [&]() -> bool {
        CString message;
        bool done = historyWork(repository, files, dates, times, texts, name, &message);
        if (!done)
            PrintMessage(message, false, true, false);
        return done;
    });
}

// Works with an engine that is already loaded, as history does on its first call, and fails rather
// than loading it.
bool CiMoxelDwgEngine::history_blob(const wchar_t* repository, const wchar_t* output, const UFILES* entry,
                                    bool recycle)
{
    KvGit* git = workshare::gitLoaded();
    if (!git || !output || !*output || !entry)
        return false;
    return kvguard::guarded(L"history_blob", false, [&]() -> bool {
        // This must come before the open, since "wb" would empty an existing file and leave
        // nothing to recycle.
        if (!removeExisting(output, recycle))
            return false;
        FILE* file = _wfopen(output, L"wb");
        if (!file) {
            CString message;
            message.Format(L"Could not create %s (%d). \n\n", output, errno);
            PrintMessage(message + sLastErrorMsg(), false, true, true);
            return false;
        }
        // The 20 id bytes become the 40 hexadecimal digits that name the blob.
        CString id = id_str(entry->id, 0, 40);
        bool written = git->WriteBlob(workshare::repoArg(repository), CStringA(id), file);
        // Closed before the result is looked at, so the handle is released on success and failure
        // alike.
        fclose(file);
        if (!written) {
            CString message;
            message.Format(L"Could not git blob %s from: %s", id.GetString(), repository);
            PrintMessage(message, false, true, true);
        }
        return written;
    });
}

// Loads the engine on first use, unlike history_blob. A null or empty path gives false;
// CopyProjectFiles compares these ids to recognise a renamed drawing.
bool CiMoxelDwgEngine::hashfile(unsigned char id[20], const wchar_t* path)
{
    KvGit* git = workshare::gitEngine();
    return git && path && *path && git->HashFile(id, utf8(path));
}
