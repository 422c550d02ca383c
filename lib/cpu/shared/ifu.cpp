// Files and folders.
#include "ifu.h"
#include "getfn.h"
#include "imsg.h"
#include <windows.h>
#include <bcrypt.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <wincrypt.h>
#include <direct.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <deque>
#include <string>
#include <vector>

namespace {

// Used both for the renamed old target during a copy and for the partial file beside it.
const wchar_t kSafetyExt[] = L".~kv";
const wchar_t kPartialPrefix[] = L"~kv";
// Name of the file that ifuaccess creates for a moment to test whether a folder accepts new files.
const wchar_t kProbeName[] = L"~$access.tmp";

// Fills data without opening the file; false for a null, empty or missing path. It answers for
// folders as well as files.
bool attributesOf(const wchar_t* path, WIN32_FILE_ATTRIBUTE_DATA* data)
{
    return path && *path && GetFileAttributesExW(path, GetFileExInfoStandard, data);
}

bool fileExists(const wchar_t* path)
{
    return path && *path && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// The parts as a string of their own. Parts that do not fit into 260 characters with the
// terminator come back empty, because fngetpbecpy empties its buffer then.
std::wstring partsOf(const wchar_t* path, int parts)
{
    wchar_t buffer[KV_MAX_PATH];
    fngetpbecpy(buffer, KV_MAX_PATH, path, parts);
    return buffer;
}

// Copy function used in place of CopyFileW, or null for CopyFileW itself. It is process-wide and
// must, like CopyFileW, return nonzero on success and set the last error on failure.
IFUFILECOPY g_fileCopy = nullptr;

// The copy's bytes go to a fresh temporary file beside the target, renamed over the target only once
// complete. False with the Windows error in *code; no temporary file is left behind.
bool copyThroughPartial(const wchar_t* source, const wchar_t* target, bool replace, DWORD* code)
{
    wchar_t partial[KV_MAX_PATH];
    // The partial file lies in the target's own folder so that the final step is a rename on one
    // volume; MoveFileExW is given no flag that would let it copy across volumes.
    std::wstring folder = partsOf(target, FN_FOLDER);
    if (!iAfxGetTempFileName(folder.c_str(), kPartialPrefix, partial, KV_MAX_PATH, kSafetyExt)) {
        *code = ERROR_FILENAME_EXCED_RANGE;
        return false;
    }
    // Read once, so the check and the call use the same function.
    IFUFILECOPY copy = g_fileCopy ? g_fileCopy : CopyFileW;
    // FALSE lets the copy overwrite the partial file, which matters when GetTempFileNameW has
    // already created it. Without replace the move fails if the target exists by then, so a file
    // that appeared in the meantime survives.
    bool done = copy(source, partial, FALSE) &&
                MoveFileExW(partial, target, replace ? MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH : 0);
    *code = done ? 0 : GetLastError();
    // The error was stored before this cleanup because DeleteFileW may change the last error.
    if (!done)
        DeleteFileW(partial);
    return done;
}

// MD5 of a file's contents, read in 64 KiB pieces; false when the file cannot be read.
bool fileHash(const wchar_t* path, BYTE digest[16])
{
    // Sharing for reading and writing lets the file be hashed while another program has it open,
    // as long as that program allows readers.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = false;
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    // CRYPT_VERIFYCONTEXT asks for a temporary context without a stored key container, which is
    // enough for hashing.
    if (CryptAcquireContextW(&provider, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
        CryptCreateHash(provider, CALG_MD5, 0, 0, &hash)) {
        std::vector<BYTE> piece(64 * 1024);
        DWORD read = 0;
        ok = true;
        while (ok && ReadFile(file, piece.data(), static_cast<DWORD>(piece.size()), &read, nullptr) && read)
            ok = CryptHashData(hash, piece.data(), read, 0) != 0;
        // In: the room in digest; out: the bytes written. An MD5 value is 16 bytes long.
        DWORD length = 16;
        ok = ok && CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0);
    }
    // The hash belongs to the provider, so it is destroyed first. Both handles start at 0, so a
    // failure part way releases only what was obtained.
    if (hash)
        CryptDestroyHash(hash);
    if (provider)
        CryptReleaseContext(provider, 0);
    CloseHandle(file);
    return ok;
}

// A file that cannot be opened or hashed counts as different, so a caller copies rather than
// skipping the copy.
bool sameContents(const wchar_t* a, const wchar_t* b)
{
    BYTE da[16], db[16];
    return fileHash(a, da) && fileHash(b, db) && memcmp(da, db, 16) == 0;
}

// calloc leaves next null, so an entry appended last ends its list. Entry and name are separate
// heap blocks, both released by uReleaseFileNames; NULL when either cannot be allocated.
UFILES* newEntry(const std::wstring& name)
{
    UFILES* entry = static_cast<UFILES*>(calloc(1, sizeof(UFILES)));
    if (!entry)
        return nullptr;
    entry->name = _wcsdup(name.c_str());
    if (!entry->name) {
        free(entry);
        return nullptr;
    }
    return entry;
}

// Every folder search has to skip these two entries: following them while recursing would never
// end, and they would make an empty folder look filled.
bool isDots(const wchar_t* name)
{
    return !wcscmp(name, L".") || !wcscmp(name, L"..");
}

// The second test lets a pattern that contains folder names match against the whole path.
bool matches(const WIN32_FIND_DATAW& data, const std::wstring& fullPath, const std::wstring& pattern)
{
    return PathMatchSpecW(data.cFileName, pattern.c_str()) || PathMatchSpecW(fullPath.c_str(), pattern.c_str());
}

} // namespace

// False means the name is unusable: empty, too long, without a file part or in a missing folder. A
// file that merely does not exist still gives true with *exists false. Each out pointer may be
// null, and its test is then skipped.
bool ifuaccess(const wchar_t* path, bool* exists, bool* readOnly, bool* folderNotWritable)
{
    if (!path || !*path || wcslen(path) >= 261)
        return false;
    std::wstring folder = partsOf(path, FN_FOLDER);
    // A path such as "C:\a\" names only a folder and is refused.
    if (partsOf(path, FN_BASE | FN_EXT).empty())
        return false;
    // A name without a folder part refers to the current folder, so there is nothing to check.
    if (!folder.empty() && !ifisdir(folder.c_str()))
        return false;

    bool present = fileExists(path);
    if (exists)
        *exists = present;
    if (readOnly) {
        DWORD attributes = present ? GetFileAttributesW(path) : 0;
        *readOnly = present && (attributes & FILE_ATTRIBUTE_READONLY);
        // Folders are left out because CreateFileW without backup semantics cannot open them,
        // which would report each one as read-only.
        if (present && !*readOnly && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            // Writable by its attributes, but another program may hold it open.
            HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            // Any failure to open for writing counts, so missing access rights also give
            // read-only.
            if (file == INVALID_HANDLE_VALUE)
                *readOnly = true;
            else
                CloseHandle(file);
        }
    }
    if (folderNotWritable) {
        // Without a folder part the probe goes into the current folder.
        std::wstring probe = (folder.empty() ? std::wstring(L".\\") : folder) + kProbeName;
        // Attributes of a folder do not tell whether files can be created in it, so one is created
        // for real. FILE_FLAG_DELETE_ON_CLOSE removes it again when the handle is closed.
        HANDLE file = CreateFileW(probe.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        *folderNotWritable = file == INVALID_HANDLE_VALUE;
        if (file == INVALID_HANDLE_VALUE) {
            // Taken before fileExists, whose own call may replace the last error.
            DWORD error = GetLastError();
            if (fileExists(probe.c_str()))
                iprintf(L"%s exists read-only (%d).", probe.c_str(), static_cast<int>(error));
        } else
            CloseHandle(file);
    }
    return true;
}

// Mode 0 refuses an existing target; modes 2 and 3 compare the two files first and may skip the
// copy; any other mode overwrites without comparing. The result code says which case applied, and
// a failure also sets the Windows last error.
int ifucopyfile(const wchar_t* source, const wchar_t* target, int mode, DWORD* error, bool safetyCopy)
{
    WIN32_FILE_ATTRIBUTE_DATA src, dst;
    if (!attributesOf(source, &src) || !target || !*target) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        if (error)
            *error = ERROR_FILE_NOT_FOUND;
        return IFU_COPY_FAILED;
    }
    // Looked up before anything is changed; dst is filled in only when this is true.
    bool targetExists = attributesOf(target, &dst);
    if (mode == 0 && targetExists) {
        // Never overwrite in mode 0, not even through the safety copy's rename.
        SetLastError(ERROR_FILE_EXISTS);
        if (error)
            *error = ERROR_FILE_EXISTS;
        return IFU_COPY_FAILED;
    }
    int result = IFU_COPY_DONE;
    bool compareContents = false;
    // Without an existing target there is nothing to compare, and modes 2 and 3 then copy like
    // mode 1.
    if ((mode == 2 || mode == 3) && targetExists) {
        if (src.nFileSizeHigh) {
            SetLastError(ERROR_FILE_TOO_LARGE);
            if (error)
                *error = ERROR_FILE_TOO_LARGE;
            return IFU_COPY_FAILED;
        }
        // Whole 64-bit sizes: a target of 4 GiB or more must not look equal by its low half.
        bool sameSize = src.nFileSizeLow == dst.nFileSizeLow && src.nFileSizeHigh == dst.nFileSizeHigh;
        // Equal time and equal size are taken as an equal file without reading it. With equal time
        // but another size, mode 3 stops and mode 2 overwrites.
        if (CompareFileTime(&src.ftLastWriteTime, &dst.ftLastWriteTime) == 0) {
            if (sameSize)
                return IFU_COPY_EQUAL;
            if (mode == 3)
                return IFU_COPY_SAME_TIME;
            result = IFU_COPY_OVER_SAME;
        } else {
            // Stands for any difference in time, whichever file is the later one.
            result = IFU_COPY_OVER_NEWER;
            // Files of different size cannot be equal, so reading them is worthwhile only when the
            // sizes match.
            compareContents = sameSize;
        }
        // Tested before the hashes, so a read-only target with a different time fails even if its
        // contents are the same.
        if (dst.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
            SetLastError(ERROR_ACCESS_DENIED);
            if (error)
                *error = ERROR_ACCESS_DENIED;
            return IFU_COPY_FAILED;
        }
        // Compared before the safety copy moves the target away.
        if (compareContents && sameContents(source, target))
            return IFU_COPY_EQUAL;
    }

    // Stays empty unless the old target was really renamed; the steps after the copy use it to
    // tell whether there is something to restore or delete.
    std::wstring safety;
    if (safetyCopy && targetExists) {
        wchar_t name[KV_MAX_PATH];
        if (wcslen(target) < KV_MAX_PATH) {
            wcscpy(name, target);
            // Only the extension changes, so the safety copy lies beside the target:
            // "C:\a\plan.dwg" becomes "C:\a\plan.~kv". keepDots saves the rest of a name such as
            // "plan.v2.dwg" from being cut.
            fnsetpbecpy(name, nullptr, nullptr, kSafetyExt, true, true);
            if (*name) {
                // MoveFileW does not replace an existing file, so a safety copy left from an
                // earlier run would block the rename.
                DeleteFileW(name);
                // If the rename fails, the copy still goes ahead, only without a safety copy.
                if (MoveFileW(target, name))
                    safety = name;
            }
        }
    }

    DWORD code = 0;
    bool copied = copyThroughPartial(source, target, mode != 0, &code);
    // Success is believed only when the target can be found afterwards, which also covers a
    // replaced copy function that reports success without result.
    if (copied && !fileExists(target)) {
        copied = false;
        code = GetLastError() ? GetLastError() : ERROR_FILE_NOT_FOUND;
    }
    if (!copied) {
        if (error)
            *error = code;
        // The old file goes back only while its place is free, so a target that exists is left
        // alone.
        if (!safety.empty() && !fileExists(target))
            MoveFileW(safety.c_str(), target);
        // Set last because the calls above may have changed the last error.
        SetLastError(code);
        return IFU_COPY_FAILED;
    }
    if (!safety.empty())
        DeleteFileW(safety.c_str());
    // Copying carries the read-only attribute over from the source. It is removed so that the
    // target can be written and replaced by the next copy.
    if (src.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        DWORD attributes = GetFileAttributesW(target);
        if (attributes != INVALID_FILE_ATTRIBUTES)
            SetFileAttributesW(target, attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    if (error)
        *error = 0;
    return result;
}

// Installs a copy function for ifucopyfile and returns the previous one so that a caller can put
// it back; null selects CopyFileW. Nothing locks the pointer, so change it while no copy is
// running.
IFUFILECOPY ifusetfilecopy(IFUFILECOPY copy)
{
    IFUFILECOPY before = g_fileCopy;
    g_fileCopy = copy;
    return before;
}

// *empty is written only when path is a folder; otherwise it keeps the caller's value. Hidden
// files and subfolders count as contents.
bool ifisdir(const wchar_t* path, bool* empty)
{
    if (!path || !*path)
        return false;
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    if (empty) {
        *empty = true;
        std::wstring search(path);
        if (search.back() != L'\\' && search.back() != L'/')
            search += L'\\';
        search += L'*';
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW(search.c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                // One real entry is enough, so the search stops there.
                if (!isDots(data.cFileName)) {
                    *empty = false;
                    break;
                }
            } while (FindNextFileW(find, &data));
            FindClose(find);
        }
    }
    return true;
}

// Last write time in whole seconds. A FILETIME counts steps of 100 nanoseconds, so after the start
// is shifted, 25,000,000 remaining steps give 2: the fraction is dropped.
bool ifutime(const wchar_t* path, __int64* time)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!attributesOf(path, &data))
        return false;
    // The two halves are joined through the union because a FILETIME is only aligned for 32-bit
    // access.
    ULARGE_INTEGER t;
    t.LowPart = data.ftLastWriteTime.dwLowDateTime;
    t.HighPart = data.ftLastWriteTime.dwHighDateTime;
    if (time)
        *time = static_cast<__int64>((t.QuadPart - 116444736000000000ULL) / 10000000ULL);
    return true;
}

// *shellResult receives the shell's own code, which is not always a Windows error code. It stays 0
// when the path is refused before the shell is called.
bool ifurecycle(const wchar_t* path, bool folder, int* shellResult)
{
    if (shellResult)
        *shellResult = 0;
    if (!path || !*path || wcslen(path) > 259 || !fileExists(path))
        return false;
    // The shell reads a list of names that ends with an empty one. The longest accepted path has
    // 259 characters, and with two terminators it fills the 261 elements exactly.
    wchar_t from[KV_MAX_PATH + 1] = {};
    wcscpy(from, path); // double-NUL terminated: the array was zero-filled
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from;
    // Callers report a failure with its code; the shell's own error box would stop a batch run.
    op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_WANTNUKEWARNING | FOF_NOERRORUI;
    if (!folder)
        op.fFlags |= FOF_FILESONLY | FOF_NORECURSION;
    int rc = SHFileOperationW(&op);
    if (shellResult)
        *shellResult = rc;
    // A cancelled operation can still return 0, so the abort flag is tested as well.
    return rc == 0 && !op.fAnyOperationsAborted;
}

// Requires a trailing backslash and returns true at once for an existing folder. Without create it
// is only a test. A null root creates the last level alone, so its parent must exist; with a root,
// every missing level below it is created.
bool mkdir(const wchar_t* folder, bool create, const wchar_t* root, bool* created, bool report)
{
    if (created)
        *created = false;
    if (!folder || !*folder || folder[wcslen(folder) - 1] != L'\\')
        return false;
    if (ifisdir(folder))
        return true;
    if (!create)
        return false;
    if (created)
        *created = true;
    if (!root) {
        if (_wmkdir(folder) != 0) {
            if (report)
                iprintf(L"Could not create folder (errno=%d):\n\n%s", errno, folder);
            return false;
        }
        return true;
    }
    std::wstring path(folder);
    size_t rootLength = wcslen(root);
    for (size_t i = 0; i < path.size(); ++i) {
        // Only the length of root is used, so root must be a leading part of folder. With
        // "C:\data\" (8 characters) and "C:\data\a\b\", the levels "C:\data\a\" and "C:\data\a\b\"
        // are tried in that order.
        if (path[i] != L'\\' || i + 1 <= rootLength)
            continue;
        std::wstring prefix = path.substr(0, i + 1);
        if (ifisdir(prefix.c_str()))
            continue;
        if (_wmkdir(prefix.c_str()) != 0) {
            iprintf(L"Could not create folder (errno=%d): %s", errno, prefix.c_str());
            return false;
        }
    }
    return ifisdir(folder);
}

// Builds folder, prefix, random hex digits and extension into one name, for example
// "C:\out\~kv1A2B.~kv". The folder must bring its own trailing backslash. A name found by the loop
// is only checked, not reserved: the caller has to create the file.
bool iAfxGetTempFileName(const wchar_t* folder, const wchar_t* prefix, wchar_t* out, int size,
                         const wchar_t* extension)
{
    if (!out || size <= 0)
        return false;
    out[0] = 0;
    const wchar_t* f = folder ? folder : L"";
    const wchar_t* p = prefix ? prefix : L"";
    const wchar_t* e = extension ? extension : L".tmp";
    for (int attempt = 0; attempt < 1000; ++attempt) {
        ULONG number = 0;
        // A nonzero status means no random number; the loop then ends and the system's own naming
        // below is used.
        if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&number), sizeof number,
                            BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
            break;
        wchar_t hex[16];
        _snwprintf(hex, 16, L"%lX", number);
        std::wstring name = std::wstring(f) + p + hex + e;
        // Gives up at once instead of shortening the name; out was emptied at the start.
        if (name.size() + 1 > static_cast<size_t>(size))
            return false;
        if (!fileExists(name.c_str())) {
            wcscpy(out, name.c_str());
            return true;
        }
    }
    // Fallback: GetTempFileNameW chooses the extension itself and, called with 0, creates the file
    // it names.
    wchar_t name[MAX_PATH];
    if (!GetTempFileNameW(f, p, 0, name) || wcslen(name) + 1 > static_cast<size_t>(size))
        return false;
    wcscpy(out, name);
    return true;
}

// Returns a linked list that the caller frees with uReleaseFileNames. Entries with an attribute in
// mask are left out. *count gives the maximum on entry (0 or less for no limit) and receives the
// number found after a completed search.
UFILES* uGetFileNamesDir(const wchar_t* folderArg, const wchar_t* patternArg, DWORD mask, bool recurse, int* count)
{
    if (!folderArg || !*folderArg)
        return nullptr;
    std::wstring folder(folderArg);
    for (wchar_t& c : folder)
        if (c == L'/')
            c = L'\\';
    std::wstring pattern = patternArg && *patternArg ? patternArg : L"*.*";
    // Without a final backslash the last piece is the pattern and replaces patternArg:
    // "C:\dwg\*.dwg" searches "C:\dwg\" for "*.dwg", and "*.dwg" alone searches the current
    // folder.
    if (folder.back() != L'\\') {
        size_t slash = folder.rfind(L'\\');
        size_t cut = slash != std::wstring::npos ? slash + 1 : folder.rfind(L':') + 1; // npos + 1 == 0
        pattern = folder.substr(cut);
        folder.resize(cut);
    }
    int maximum = count && *count > 0 ? *count : 0;
    int found = 0;
    UFILES* head = nullptr;
    // Points at the link to be filled next, so appending needs no special case for the first entry
    // and keeps the order found.
    UFILES** tail = &head;
    std::deque<std::wstring> queue{folder};
    bool first = true;
    while (!queue.empty()) {
        std::wstring current = queue.front();
        queue.pop_front();
        WIN32_FIND_DATAW data;
        // Everything is listed and filtered afterwards, because a search by pattern would miss
        // subfolders whose names do not match it.
        HANDLE find = FindFirstFileW((current + L"*.*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) {
            if (first)
                return nullptr;
            continue; // an unreadable subfolder is skipped; the rest is kept
        }
        std::vector<std::wstring> subfolders;
        bool full = false;
        do {
            if (isDots(data.cFileName))
                continue;
            // A leading dot counts as hidden only in the start folder. Skipping a hidden folder
            // here also keeps the search out of everything below it.
            bool hidden = (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) || (first && data.cFileName[0] == L'.');
            if (hidden && (mask & FILE_ATTRIBUTE_HIDDEN))
                continue;
            std::wstring full_path = current + data.cFileName;
            // Collected before the mask and pattern tests, so a mask that leaves folders out of
            // the list does not stop the search from entering them.
            if (recurse && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                subfolders.push_back(full_path + L"\\");
            if (!(data.dwFileAttributes & mask) && matches(data, full_path, pattern)) {
                UFILES* entry = newEntry(full_path);
                if (!entry)
                    continue;
                entry->attributes = data.dwFileAttributes;
                entry->creationTime = data.ftCreationTime;
                entry->lastAccessTime = data.ftLastAccessTime;
                entry->lastWriteTime = data.ftLastWriteTime;
                entry->sizeHigh = data.nFileSizeHigh;
                entry->sizeLow = data.nFileSizeLow;
                *tail = entry;
                tail = &entry->next;
                // With a maximum, found is raised in this test; the branch below counts only when
                // there is none, so no entry is counted twice.
                if (maximum && ++found >= maximum) {
                    full = true;
                    break;
                }
                if (!maximum)
                    ++found;
            }
        } while (FindNextFileW(find, &data));
        FindClose(find);
        first = false;
        if (full)
            break;
        // Placed at the front, so each subfolder is finished before its next sibling: with A and B
        // in the start folder and A1 in A, the order is A, A1, B.
        queue.insert(queue.begin(), subfolders.begin(), subfolders.end());
    }
    if (count)
        *count = found;
    return head;
}

// Searches the folders of a list separated by semicolons, in their order and without subfolders.
// Flag 1 stores names without folder, flag 2 prefers the short alternate name where there is one.
// A folder without a match is passed over.
UFILES* uGetFileNamesPath(const wchar_t* searchPath, const wchar_t* patternArg, DWORD mask, int flags)
{
    if (!searchPath)
        return nullptr;
    std::wstring pattern = patternArg && *patternArg ? patternArg : L"*.*";
    UFILES* head = nullptr;
    UFILES** tail = &head;
    std::wstring all(searchPath);
    size_t start = 0;
    // start moves one past each semicolon and past the end after the last piece, which ends the
    // loop. Empty pieces, as in "C:\a;;D:\b", are skipped.
    while (start <= all.size()) {
        size_t end = all.find(L';', start);
        if (end == std::wstring::npos)
            end = all.size();
        std::wstring folder = all.substr(start, end - start);
        start = end + 1;
        if (folder.empty())
            continue;
        if (folder.back() != L'\\' && folder.back() != L'/')
            folder += L'\\';
        std::wstring search = folder + pattern;
        for (wchar_t& c : search)
            if (c == L'/')
                c = L'\\';
        // Taken from the joined text, so a folder inside the pattern becomes part of the stored
        // names: "C:\a" with "sub\*.lsp" gives the prefix "C:\a\sub\".
        std::wstring prefix = search.substr(0, search.rfind(L'\\') + 1);
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW(search.c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            continue;
        do {
            if (isDots(data.cFileName) || (data.dwFileAttributes & mask))
                continue;
            const wchar_t* name = (flags & 2) && data.cAlternateFileName[0] ? data.cAlternateFileName : data.cFileName;
            UFILES* entry = newEntry((flags & 1) ? std::wstring(name) : prefix + name);
            if (!entry)
                continue;
            entry->attributes = data.dwFileAttributes;
            entry->creationTime = data.ftCreationTime;
            entry->lastAccessTime = data.ftLastAccessTime;
            entry->lastWriteTime = data.ftLastWriteTime;
            *tail = entry;
            tail = &entry->next;
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    return head;
}

// Compares the whole stored name without regard to case, so a list built with folders needs a full
// path. The result points into the list; its next can be passed to search on.
UFILES* uFindFileName(const wchar_t* name, UFILES* list)
{
    if (!name)
        return nullptr;
    for (; list; list = list->next)
        if (list->name && !_wcsicmp(list->name, name))
            return list;
    return nullptr;
}

void uReleaseFileNames(UFILES* list)
{
    while (list) {
        // Read before the entry is freed.
        UFILES* next = list->next;
        free(list->name);
        free(list);
        list = next;
    }
}

// The return value tells whether the file exists; *readOnly is set separately and may be true even
// for a missing file, when its folder refuses new files.
bool dwgreadonly(const wchar_t* path, bool* readOnly, CString* reason)
{
    bool ro = false;
    if (readOnly)
        *readOnly = false;
    if (!path || !*path) {
        if (reason)
            *reason = L"Empty filename";
        return false;
    }
    bool present = false, folderNotWritable = false;
    if (!ifuaccess(path, &present, &ro, &folderNotWritable)) {
        if (reason)
            *reason = CString(L"Invalid filename: ") + path;
        return false;
    }
    ro = ro || folderNotWritable;
    // A .dwl file beside the drawing marks it as in use: for "C:\p\plan.dwg" the file
    // "C:\p\plan.dwl" is looked for, and its mere presence makes the drawing read-only.
    std::wstring lock = partsOf(path, FN_FOLDER | FN_BASE) + L".dwl";
    if (fileExists(lock.c_str()))
        ro = true;
    if (readOnly)
        *readOnly = ro;
    if (!present) {
        if (reason)
            *reason = CString(L"File not found: ") + path;
        return false;
    }
    return true;
}

// The old lines are dropped first, so a failure leaves the array empty. A negative maximum means
// no limit, and skipped empty lines do not count towards it.
bool ifureadfile(CStringArray* lines, const CString& path, bool utf8, bool skipEmpty, int maximum)
{
    if (!lines)
        return false;
    lines->RemoveAll();
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // Lines and their lengths are counted in int: a larger file cannot be read as lines.
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart > INT_MAX) {
        CloseHandle(file);
        return false;
    }
    std::string bytes;
    bytes.reserve(static_cast<size_t>(size.QuadPart));
    char piece[65536];
    DWORD read = 0;
    // The size check repeats while reading because other programs may write to the file at the
    // same time.
    while (bytes.size() <= static_cast<size_t>(INT_MAX) && ReadFile(file, piece, sizeof piece, &read, nullptr) && read)
        bytes.append(piece, read);
    CloseHandle(file);
    if (bytes.size() > static_cast<size_t>(INT_MAX))
        return false; // grown while read

    std::wstring text;
    // With utf8 set, the bytes FF FE mark UTF-16 text, which is taken over without conversion; an
    // odd last byte is dropped.
    if (utf8 && bytes.size() >= 2 && (BYTE)bytes[0] == 0xFF && (BYTE)bytes[1] == 0xFE)
        text.assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    else {
        // The UTF-8 mark is skipped so that it does not become the first character of the first
        // line.
        size_t skip = utf8 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        UINT page = utf8 ? CP_UTF8 : CP_ACP;
        // The first call only measures, the second converts. The length is passed explicitly, so
        // zero bytes in the file do not end the text.
        int n = MultiByteToWideChar(page, 0, bytes.data() + skip, static_cast<int>(bytes.size() - skip), nullptr, 0);
        text.resize(n);
        MultiByteToWideChar(page, 0, bytes.data() + skip, static_cast<int>(bytes.size() - skip), text.data(), n);
    }
    size_t start = 0;
    // A final line feed adds no empty line: "a\r\nb\r\n" gives two lines, "a" and "b".
    while (start < text.size() && (maximum < 0 || lines->GetSize() < maximum)) {
        size_t end = text.find(L'\n', start);
        size_t next = end == std::wstring::npos ? text.size() : end + 1;
        if (end == std::wstring::npos)
            end = text.size();
        size_t stop = end;
        // A carriage return is removed only in front of a line feed; one at the very end of the
        // file stays in the line.
        if (stop > start && text[stop - 1] == L'\r' && end < text.size())
            --stop; // the text mode's CR LF
        if (!(skipEmpty && stop == start))
            lines->Add(CString(text.c_str() + start, static_cast<int>(stop - start)));
        start = next;
    }
    return true;
}

namespace {
// Replaces the whole file. UTF-8 output starts with the mark that ifureadfile skips; the ANSI code
// page gets none.
bool writeText(const CString& path, const std::wstring& text, bool utf8)
{
    std::string bytes = utf8 ? "\xEF\xBB\xBF" : "";
    UINT page = utf8 ? CP_UTF8 : CP_ACP;
    int n = WideCharToMultiByte(page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    size_t at = bytes.size();
    bytes.resize(at + n);
    WideCharToMultiByte(page, 0, text.data(), static_cast<int>(text.size()), bytes.data() + at, n, nullptr, nullptr);
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // Empty text counts as written once the file exists. A short write counts as a failure.
    bool ok = bytes.empty() || (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                                written == bytes.size());
    CloseHandle(file);
    return ok;
}
} // namespace

bool ifuwritefile(const CString& path, const CString& text, bool utf8)
{
    std::wstring out;
    const wchar_t* p = text.GetString();
    for (int i = 0; i < text.GetLength(); ++i) {
        // Only a line feed without a carriage return gets one: "a\nb\r\n" becomes "a\r\nb\r\n".
        if (p[i] == L'\n' && (i == 0 || p[i - 1] != L'\r'))
            out += L'\r';
        out += p[i];
    }
    return writeText(path, out, utf8);
}

bool ifuwritefile(const CString& path, const CStringArray& lines, bool utf8, bool)
{
    std::wstring out;
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
        out.append(lines[i].GetString(), lines[i].GetLength());
        // The last line gets its line end too; ifureadfile does not turn that into an extra empty
        // line.
        out += L"\r\n";
    }
    return writeText(path, out, utf8);
}

namespace {
// The path with a trailing backslash, so that a file name can be appended directly; empty when the
// system does not supply the folder.
CString knownFolder(REFKNOWNFOLDERID id, DWORD flags)
{
    PWSTR path = nullptr;
    CString result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, flags, nullptr, &path)) && path) {
        result = path;
        if (!result.IsEmpty() && result[result.GetLength() - 1] != L'\\')
            result += L'\\';
    }
    // Also needed after a failure; CoTaskMemFree accepts null.
    CoTaskMemFree(path);
    return result;
}
} // namespace

CString ifnGetAppDataLocal()
{
    // KF_FLAG_CREATE has the folder created if it does not exist yet.
    return knownFolder(FOLDERID_LocalAppData, KF_FLAG_CREATE);
}

CString ifnGetDocDefaultPath()
{
    return knownFolder(FOLDERID_Documents, KF_FLAG_CREATE);
}

CString ifnGetProfile()
{
    return knownFolder(FOLDERID_Profile, 0);
}

CString ifnGetProgramFolder()
{
    return knownFolder(FOLDERID_ProgramFiles, 0);
}

// Returns the full file name of the module, not just its folder.
CString ifnGetAppPath()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(AfxGetInstanceHandle(), path, MAX_PATH);
    return CString(path);
}

// Date and time in the user's regional format, or an empty text when the shell cannot format the
// value.
CString uFileDateStr(FILETIME time)
{
    wchar_t text[128] = {};
    DWORD flags = FDTF_DEFAULT;
    if (SHFormatDateTimeW(&time, &flags, text, 127) <= 0)
        text[0] = 0;
    return CString(text);
}

// Changes to the next unit only above 8192 of the current one and drops the remainder: 8192 gives
// "8192 bytes", 8193 gives "8 KB" and 8388609 gives "8 MB".
CString uFileSizeStr(unsigned __int64 size, bool emptyForZero)
{
    CString text;
    if (size == 0 && emptyForZero)
        return text;
    if (size > 8388608ULL)
        text.Format(L"%I64u MB", size / 1048576ULL);
    else if (size > 8192ULL)
        text.Format(L"%I64u KB", size / 1024ULL);
    else
        text.Format(L"%I64u bytes", size);
    return text;
}
