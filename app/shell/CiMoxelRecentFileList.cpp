// CiMoxelRecentFileList: adding entries that are not always file paths.
#include "CiMoxelRecentFileList.h"

#include <shlobj.h>

CiMoxelRecentFileList::CiMoxelRecentFileList(UINT nStart, LPCWSTR lpszSection, LPCWSTR lpszEntryFormat, int nSize,
                                             int nMaxDispLen)
    : CRecentFileList(nStart, lpszSection, lpszEntryFormat, nSize, nMaxDispLen)
{
}

bool CiMoxelRecentFileList::IsVerbatimEntry(LPCWSTR lpszPathName)
{
    if (!lpszPathName) return false;
    // A name without a folder part is its own name and extension.
    bool bareName = wcschr(lpszPathName, L'\\') == nullptr && wcschr(lpszPathName, L'/') == nullptr &&
                    wcschr(lpszPathName, L':') == nullptr;
    // A URL keeps its scheme and host as typed.
    return bareName || wcsstr(lpszPathName, L"//") != nullptr;
}

void CiMoxelRecentFileList::Add(LPCWSTR lpszPathName)
{
    if (!lpszPathName || !*lpszPathName) return;
    if (wcslen(lpszPathName) >= MAX_PATH) AfxThrowFileException(CFileException::badPath, -1, lpszPathName);

    CString entry;
    if (IsVerbatimEntry(lpszPathName)) {
        entry = lpszPathName;
    } else {
        wchar_t buffer[MAX_PATH];
        DWORD n = GetFullPathNameW(lpszPathName, MAX_PATH, buffer, nullptr);
        if (n == 0 || n >= MAX_PATH) AfxThrowFileException(CFileException::badPath, -1, lpszPathName);
        entry = CString(buffer, (int)n);
    }

    // Both kinds of entry match without regard to case (paths as the framework compares them).
    int found = m_nSize - 1;
    for (int i = 0; i < m_nSize; i++)
        if (!m_arrNames[i].IsEmpty() && m_arrNames[i].CompareNoCase(entry) == 0) {
            found = i;
            break;
        }
    for (int i = found; i > 0; i--) m_arrNames[i] = m_arrNames[i - 1];
    m_arrNames[0] = entry;

    SHAddToRecentDocs(SHARD_PATHW, entry.GetString());
}
