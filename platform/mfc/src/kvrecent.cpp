// CRecentFileList: the list, its profile entries and its menu items.
#include "kvafx.h"

namespace {

// Keeps a list of recently used paths, newest first, stores it in the application's profile and
// shows it as numbered menu items. Add() expands paths here so that a file given in two ways is
// found again; a path that cannot be expanded or does not fit the buffer is kept as given.
// UpdateMenu() takes its texts from GetDisplayName() and stops at the first empty slot, which
// suits a list that Add() and Remove() shift without opening gaps.
CString fullPath(LPCWSTR lpszPathName)
{
    wchar_t buffer[MAX_PATH * 2];
    DWORD n = GetFullPathNameW(lpszPathName, _countof(buffer), buffer, nullptr);
    return (n > 0 && n < _countof(buffer)) ? CString(buffer, (int)n) : CString(lpszPathName);
}

} // namespace

// The size is held between 1 and 16, so slot 0, which UpdateMenu() tests, exists.
CRecentFileList::CRecentFileList(UINT nStart, LPCWSTR lpszSection, LPCWSTR lpszEntryFormat, int nSize,
                                 int nMaxDispLen)
    : m_nSize(nSize < 1 ? 1 : (nSize > 16 ? 16 : nSize)), m_arrNames(new CString[m_nSize]),
      m_strSectionName(lpszSection), m_strEntryFormat(lpszEntryFormat), m_nStart(nStart),
      m_nMaxDisplayLength(nMaxDispLen)
{
}

CRecentFileList::~CRecentFileList()
{
    delete[] m_arrNames;
}

CString& CRecentFileList::operator[](int nIndex)
{
    if (nIndex < 0 || nIndex >= m_nSize) AfxThrowInvalidArgException();
    return m_arrNames[nIndex];
}

// Adding B to A, B, C finds slot 1 and shifts A alone, giving B, A, C. A new D in a list of size 3
// pushes C out, giving D, A, B. Case is ignored in the search, and the new spelling replaces the
// old.
void CRecentFileList::Add(LPCWSTR lpszPathName)
{
    if (!lpszPathName || !*lpszPathName) return;
    CString path = fullPath(lpszPathName);
    int found = m_nSize - 1; // a new path pushes the oldest out
    for (int i = 0; i < m_nSize; i++)
        if (m_arrNames[i].CompareNoCase(path) == 0) {
            found = i;
            break;
        }
    for (int i = found; i > 0; i--) m_arrNames[i] = m_arrNames[i - 1];
    m_arrNames[0] = path;
}

void CRecentFileList::Remove(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_nSize) return;
    for (int i = nIndex; i < m_nSize - 1; i++) m_arrNames[i] = m_arrNames[i + 1];
    m_arrNames[m_nSize - 1].Empty();
}

BOOL CRecentFileList::GetDisplayName(CString& strName, int nIndex, LPCWSTR lpszCurDir, int nCurDir,
                                     BOOL bAtLeastName) const
{
    if (nIndex < 0 || nIndex >= m_nSize || m_arrNames[nIndex].IsEmpty()) return FALSE;
    strName = m_arrNames[nIndex];
    // A file of the current folder shows without it.
    if (lpszCurDir && nCurDir > 0 && strName.GetLength() > nCurDir &&
        CString(lpszCurDir, nCurDir).CompareNoCase(strName.Left(nCurDir)) == 0 && strName[nCurDir] == L'\\')
        strName = strName.Mid(nCurDir + 1);
    if (strName.GetLength() <= m_nMaxDisplayLength) return TRUE;
    int slash = strName.ReverseFind(L'\\');
    CString name = strName.Mid(slash + 1);
    // No room for a folder part. With bAtLeastName the name comes back whole, even if it is longer
    // than the limit.
    if (name.GetLength() + 4 >= m_nMaxDisplayLength) {
        if (bAtLeastName) strName = name;
        else strName = name.Left(m_nMaxDisplayLength);
        return TRUE;
    }
    // The folder's start, "...", and the file name whole.
    int keep = m_nMaxDisplayLength - name.GetLength() - 4;
    // With a limit of 30 and a name of 10 characters, keep is 30 - 10 - 4 = 16, the 4 being the
    // dots and the backslash; the result is exactly 30 long.
    strName = strName.Left(keep) + L"...\\" + name;
    return TRUE;
}

void CRecentFileList::UpdateMenu(CCmdUI* pCmdUI)
{
    CMenu* menu = pCmdUI->m_pMenu;
    if (!menu || !menu->m_hMenu) {
        pCmdUI->Enable(!m_arrNames[0].IsEmpty());
        return;
    }
    // The first update saves the placeholder's text, because the item is deleted below and has to
    // come back when the list is empty.
    if (m_strOriginal.IsEmpty()) menu->GetMenuString(pCmdUI->m_nID, m_strOriginal, MF_BYCOMMAND);
    // Remove the items of an earlier update, then put the list in their place.
    for (int i = 0; i < m_nSize; i++) menu->DeleteMenu(pCmdUI->m_nID + i, MF_BYCOMMAND);
    wchar_t curDir[MAX_PATH];
    int nCurDir = (int)GetCurrentDirectoryW(MAX_PATH, curDir);
    int shown = 0;
    for (int i = 0; i < m_nSize; i++) {
        CString name;
        if (!GetDisplayName(name, i, curDir, nCurDir)) break;
        // A single & would vanish and underline the letter after it.
        name.Replace(L"&", L"&&");
        CString text;
        // The access keys run from 1 to 9, and the tenth item gets 0.
        text.Format(L"&%d %s", (i + 1) % 10, name.GetString());
        menu->InsertMenu(pCmdUI->m_nIndex + i, MF_BYPOSITION | MF_STRING, pCmdUI->m_nID + i, text);
        shown++;
    }
    if (shown == 0) {
        menu->InsertMenu(pCmdUI->m_nIndex, MF_BYPOSITION | MF_STRING, pCmdUI->m_nID, m_strOriginal);
        pCmdUI->Enable(FALSE);
        shown = 1;
    }
    // The caller's walk continues after the items put here.
    pCmdUI->m_nIndex += shown - 1;
    pCmdUI->m_nIndexMax = menu->GetMenuItemCount();
    pCmdUI->m_bEnableChanged = TRUE;
}

void CRecentFileList::ReadList()
{
    CWinApp* app = AfxGetApp();
    for (int i = 0; i < m_nSize; i++) {
        CString entry;
        entry.Format(m_strEntryFormat, i + 1);
        m_arrNames[i] = app->GetProfileString(m_strSectionName, entry);
    }
}

void CRecentFileList::WriteList()
{
    CWinApp* app = AfxGetApp();
    // The section is written whole, so that entries of a longer earlier list do not linger.
    app->WriteProfileString(m_strSectionName, nullptr, nullptr);
    for (int i = 0; i < m_nSize; i++) {
        if (m_arrNames[i].IsEmpty()) continue;
        CString entry;
        entry.Format(m_strEntryFormat, i + 1);
        app->WriteProfileString(m_strSectionName, entry, m_arrNames[i]);
    }
}
