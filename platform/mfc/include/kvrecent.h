// CRecentFileList: the most recently used files, newest first, kept in the profile as
// [section] "File1" ... "FileN" (the entry format a program may override), shown in a menu as the
// items ID_FILE_MRU_FILE1 onwards.
#pragma once

#include "kvstring.h"
#include "kvcmdui.h"

#ifndef ID_FILE_MRU_FILE1
#define ID_FILE_MRU_FILE1 0xE110
#define ID_FILE_MRU_FILE2 0xE111
#define ID_FILE_MRU_FILE3 0xE112
#define ID_FILE_MRU_FILE4 0xE113
#define ID_FILE_MRU_FILE16 0xE11F
#define ID_FILE_MRU_FIRST ID_FILE_MRU_FILE1
#define ID_FILE_MRU_LAST ID_FILE_MRU_FILE16
#endif

class KVMFC_API CRecentFileList {
public:
    // nSize entries (at most 16) under lpszSection; lpszEntryFormat has one %d (1-based).
    CRecentFileList(UINT nStart, LPCWSTR lpszSection, LPCWSTR lpszEntryFormat, int nSize, int nMaxDispLen = 260);
    virtual ~CRecentFileList();
    CRecentFileList(const CRecentFileList&) = delete;
    CRecentFileList& operator=(const CRecentFileList&) = delete;

    int GetSize() const { return m_nSize; }
    CString& operator[](int nIndex);

    // Puts the path first; a path already in the list (compared without regard to case, after it is
    // made absolute) moves up, and the oldest entry drops off a full list.
    virtual void Add(LPCWSTR lpszPathName);
    virtual void Remove(int nIndex);
    // The menu text of an entry: the path, shortened to nMaxDispLen with "..." in its middle
    // (only the file name when bAtLeastName and even that is too long); false for an empty entry.
    virtual BOOL GetDisplayName(CString& strName, int nIndex, LPCWSTR lpszCurDir, int nCurDir,
                                BOOL bAtLeastName = TRUE) const;
    // Replaces the items from ID_FILE_MRU_FILE1 on in the update's menu with "&1 path" ... items,
    // or disables the one item when the list is empty.
    virtual void UpdateMenu(CCmdUI* pCmdUI);
    virtual void ReadList();
    virtual void WriteList();

    int m_nSize;
    CString* m_arrNames;
    CString m_strSectionName;
    CString m_strEntryFormat;
    UINT m_nStart;
    int m_nMaxDisplayLength;
    CString m_strOriginal; // the menu item's text when the list is empty
};
