// CiMoxelRecentFileList: the program's recent-file list. It keeps the framework's section, entry
// format and size but shows entries abbreviated to 30 characters, and it keeps entries that are
// not file paths (a bare data-source name, a URL) as they were given: making those full paths
// would point them at the current folder.
#pragma once

#include "kvafx.h"

class CiMoxelRecentFileList : public CRecentFileList {
public:
    CiMoxelRecentFileList(UINT nStart, LPCWSTR lpszSection, LPCWSTR lpszEntryFormat, int nSize,
                          int nMaxDispLen = 30);

    // Puts the entry first. A bare name (no folder) or a URL ("//") is stored unchanged and matches
    // a listed entry equal to it without regard to case; anything else is made a full path and
    // matches as the framework compares paths. The matching entry (or the oldest) leaves its place.
    // The shell's recent documents hear of it. A path of MAX_PATH characters or more throws the
    // bad-path file exception.
    void Add(LPCWSTR lpszPathName) override;

    // Whether an entry is kept as given rather than made a full path.
    static bool IsVerbatimEntry(LPCWSTR lpszPathName);
};
