// Files and folders: access probes, copies with a safety copy, folder creation, the recycle bin,
// temporary names and folder scans returning UFILES lists.
#pragma once

#include "kvshared.h"
#include <windows.h>

// One entry of a folder scan's list; allocated zero-filled on the C run-time heap and owned by whoever
// receives the list head (release with uReleaseFileNames).
struct UFILES {
    wchar_t* name;           // full path (bare name for uGetFileNamesPath with flag 1), owned
    UFILES* next;            // next entry, NULL at the end
    DWORD attributes;        // Windows file attributes
    FILETIME creationTime;
    FILETIME lastAccessTime;
    FILETIME lastWriteTime;
    DWORD sizeHigh;          // high half of the size (0 from uGetFileNamesPath)
    DWORD sizeLow;           // low half of the size (0 from uGetFileNamesPath)
    BYTE id[20];             // zero from the scans; the history keeps a blob id here
};

// Result codes of ifucopyfile.
enum {
    IFU_COPY_FAILED = 0,
    IFU_COPY_DONE = 1,          // copied
    IFU_COPY_OVER_NEWER = 2,    // copied over a target whose time differs
    IFU_COPY_OVER_SAME = 3,     // copied over a target with the same last-write time (mode 2)
    IFU_COPY_EQUAL = -2,        // not copied: source and target are equal
    IFU_COPY_SAME_TIME = -3,    // not copied: the times are equal (mode 3)
};

// Probes a path: false for a NULL, empty or over-long path, one without a base name or whose folder
// does not exist. Each out flag may be NULL; asking for readOnly also tries to open an existing file
// for writing, asking for folderNotWritable creates and deletes a probe file in the folder.
KVSHARED_API bool ifuaccess(const wchar_t* path, bool* exists, bool* readOnly, bool* folderNotWritable);

// Copies source to target. mode 0: fail when the target exists; 1: overwrite; 2: compare with an
// existing target first; 3: as 2 but equal times skip the copy. safetyCopy keeps the target as
// "<name>.~kv" until the copy succeeded and restores it on failure. *error receives the Windows error.
// The bytes go to a temporary "~kv*.~kv" file beside the target, renamed over it once complete: a
// copy that fails part-way (a full disk) never leaves a partial file where the target was.
KVSHARED_API int ifucopyfile(const wchar_t* source, const wchar_t* target, int mode, DWORD* error = nullptr,
                             bool safetyCopy = false);
// The platform's file copy that ifucopyfile calls (CopyFileW's form), for a test that must see a copy
// fail part-way; NULL restores CopyFileW. Returns the one it replaces.
typedef BOOL(WINAPI* IFUFILECOPY)(LPCWSTR source, LPCWSTR target, BOOL failIfExists);
KVSHARED_API IFUFILECOPY ifusetfilecopy(IFUFILECOPY copy);

// True when path is an existing folder; *empty tells whether it holds no entries.
KVSHARED_API bool ifisdir(const wchar_t* path, bool* empty = nullptr);
// The file's last-modification time in seconds since 1970; false when it does not exist.
KVSHARED_API bool ifutime(const wchar_t* path, __int64* time);
// Moves a file (or with folder set, a folder) to the recycle bin through the shell; false when the
// path does not exist or the shell fails (*shellResult receives its code).
KVSHARED_API bool ifurecycle(const wchar_t* path, bool folder = false, int* shellResult = nullptr);
// Makes sure a folder (ending in '\') exists. Without create only tests. Without root one level is
// made; with root every missing level below root is. report shows failures through iprintf.
KVSHARED_API bool mkdir(const wchar_t* folder, bool create, const wchar_t* root = nullptr, bool* created = nullptr,
                        bool report = true);
// Writes folder + prefix + random hex + extension (NULL: ".tmp") into out (size in characters), a name
// that no file has. Returns false (out empty) when the name does not fit.
KVSHARED_API bool iAfxGetTempFileName(const wchar_t* folder, const wchar_t* prefix, wchar_t* out, int size,
                                      const wchar_t* extension = nullptr);

// Lists a folder ("C:\p\" or "C:\p\*.dwg"; a folder without trailing '\' is read as folder + pattern).
// Entries whose attributes share a bit with mask are left out. *count: maximum on entry (0 or less:
// none), number of entries on return. Returns a new list or NULL.
KVSHARED_API UFILES* uGetFileNamesDir(const wchar_t* folder, const wchar_t* pattern = nullptr, DWORD mask = 0,
                                      bool recurse = false, int* count = nullptr);
// Lists pattern in every ';'-separated folder of a search path. flags 1: bare names; 2: short names.
KVSHARED_API UFILES* uGetFileNamesPath(const wchar_t* searchPath, const wchar_t* pattern = nullptr, DWORD mask = 0,
                                       int flags = 0);
// The first entry whose name equals name ignoring case, or NULL.
KVSHARED_API UFILES* uFindFileName(const wchar_t* name, UFILES* list);
// Frees a list and every name in it; NULL is accepted.
KVSHARED_API void uReleaseFileNames(UFILES* list);

#include "kvafx.h"

// Whether a drawing exists and may be written: false when it does not exist (or the path is empty or
// invalid, with *reason saying so); *readOnly is set when the file or its folder is read-only, the file
// is locked, or AutoCAD holds it open (its ".dwl" lock file exists).
KVSHARED_API bool dwgreadonly(const wchar_t* path, bool* readOnly, CString* reason = nullptr);
// Reads a text file by lines (without line ends) into *lines (cleared first): UTF-8 (a byte-order
// mark is honoured) or the ANSI code page; skipEmpty leaves out empty lines; maximum -1: all lines.
// False when the file cannot be opened.
KVSHARED_API bool ifureadfile(CStringArray* lines, const CString& path, bool utf8, bool skipEmpty, int maximum = -1);
// Writes a text (line feeds become CR LF) or lines each followed by CR LF; UTF-8 files begin with the
// byte-order mark. False when the file cannot be opened.
KVSHARED_API bool ifuwritefile(const CString& path, const CString& text, bool utf8);
KVSHARED_API bool ifuwritefile(const CString& path, const CStringArray& lines, bool utf8, bool unused = false);
// The user's folders, each with a trailing backslash; empty when the system has none.
KVSHARED_API CString ifnGetAppDataLocal();
KVSHARED_API CString ifnGetDocDefaultPath();
KVSHARED_API CString ifnGetProfile();
KVSHARED_API CString ifnGetProgramFolder();
// The full path of the running program's module.
KVSHARED_API CString ifnGetAppPath();
// The shell's default short date-and-time text of a file time.
KVSHARED_API CString uFileDateStr(FILETIME time);
// "%d bytes", above 8,192 bytes "%d KB", above 8,388,608 "%d MB"; empty for 0 with emptyForZero.
KVSHARED_API CString uFileSizeStr(unsigned __int64 size, bool emptyForZero = false);
