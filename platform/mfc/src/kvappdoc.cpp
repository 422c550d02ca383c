// CWinApp's document side: the templates and the document commands, all through the manager.
#include "kvafx.h"

namespace {

// Creates the manager on first use; the application owns it and deletes it in its destructor.
// Methods that only query or close use m_pDocManager directly, so asking about documents does not
// create a manager.
CDocManager* kvDocManager(CWinApp* app)
{
    if (!app->m_pDocManager) app->m_pDocManager = new CDocManager;
    return app->m_pDocManager;
}

} // namespace

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate)
{
    if (pTemplate) kvDocManager(this)->AddDocTemplate(pTemplate);
}

POSITION CWinApp::GetFirstDocTemplatePosition() const
{
    return m_pDocManager ? m_pDocManager->GetFirstDocTemplatePosition() : nullptr;
}

// Needs a non-null position from GetFirstDocTemplatePosition. That also guarantees the manager
// exists, which is not tested here.
CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& pos) const
{
    return m_pDocManager->GetNextDocTemplate(pos);
}

void CWinApp::OnFileNew()
{
    kvDocManager(this)->OnFileNew();
}

void CWinApp::OnFileOpen()
{
    kvDocManager(this)->OnFileOpen();
}

CDocument* CWinApp::OpenDocumentFile(LPCWSTR lpszFileName)
{
    return kvDocManager(this)->OpenDocumentFile(lpszFileName);
}

CDocument* CWinApp::OpenDocumentFile(LPCWSTR lpszFileName, BOOL bAddToMRU)
{
    return kvDocManager(this)->OpenDocumentFile(lpszFileName, bAddToMRU);
}

BOOL CWinApp::DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                               CDocTemplate* pTemplate)
{
    return kvDocManager(this)->DoPromptFileName(fileName, nIDSTitle, lFlags, bOpenFileDialog, pTemplate);
}

// With no manager there is nothing to save, so the answer is TRUE and closing may go on.
BOOL CWinApp::SaveAllModified()
{
    return !m_pDocManager || m_pDocManager->SaveAllModified();
}

void CWinApp::CloseAllDocuments(BOOL bEndSession)
{
    if (m_pDocManager) m_pDocManager->CloseAllDocuments(bEndSession);
}

int CWinApp::GetOpenDocumentCount()
{
    return m_pDocManager ? m_pDocManager->GetOpenDocumentCount() : 0;
}

namespace {

// Loading and storing share this section; renaming it would leave placements already saved unread.
const wchar_t kPlacementSection[] = L"Workspace";

} // namespace

BOOL CWinApp::LoadWindowPlacement(RECT& rectNormalPosition, int& nFlags, int& nShowCmd)
{
    LPBYTE data = nullptr;
    UINT bytes = 0;
    if (!GetProfileBinary(kPlacementSection, L"MainWindowRect", &data, &bytes)) return FALSE;
    // The size is checked before copying, so data of another length cannot overrun the rectangle.
    // The buffer is then deleted on both paths.
    bool ok = bytes == sizeof(RECT);
    if (ok) memcpy(&rectNormalPosition, data, sizeof(RECT));
    delete[] data;
    // The test of ok comes first because the rectangle may be uninitialized when nothing was
    // copied. Empty or inverted rectangles are refused, but by then the caller's rectangle has
    // been overwritten.
    if (!ok || rectNormalPosition.right <= rectNormalPosition.left || rectNormalPosition.bottom <= rectNormalPosition.top)
        return FALSE;
    nFlags = (int)GetProfileInt(kPlacementSection, L"Flags", 0);
    nShowCmd = (int)GetProfileInt(kPlacementSection, L"ShowCmd", SW_SHOWNORMAL);
    return TRUE;
}

BOOL CWinApp::StoreWindowPlacement(const RECT& rectNormalPosition, int nFlags, int nShowCmd)
{
    // WriteProfileBinary takes a non-const pointer, hence the local copy. Writing stops at the
    // first failure, so the rectangle may be stored without the two numbers.
    RECT r = rectNormalPosition;
    return WriteProfileBinary(kPlacementSection, L"MainWindowRect", reinterpret_cast<LPBYTE>(&r), sizeof r) &&
           WriteProfileInt(kPlacementSection, L"Flags", nFlags) &&
           WriteProfileInt(kPlacementSection, L"ShowCmd", nShowCmd);
}

BOOL CWinApp::ReloadWindowPlacement(CFrameWnd* pFrame)
{
    RECT normal;
    int flags = 0, showCmd = SW_SHOWNORMAL;
    if (!pFrame || !pFrame->GetSafeHwnd() || !LoadWindowPlacement(normal, flags, showCmd)) return FALSE;
    WINDOWPLACEMENT wp = {};
    // The length must be set before the call. Reading the current placement first keeps the
    // minimized and maximized positions, which are not stored, as they are.
    wp.length = sizeof wp;
    if (!::GetWindowPlacement(pFrame->GetSafeHwnd(), &wp)) return FALSE;
    wp.rcNormalPosition = normal;
    wp.flags = (UINT)flags;
    // The frame is shown later by the program; a minimized one comes back normal.
    wp.showCmd = ::IsWindowVisible(pFrame->GetSafeHwnd()) ? (showCmd == SW_SHOWMINIMIZED ? SW_SHOWNORMAL : showCmd) : SW_HIDE;
    return ::SetWindowPlacement(pFrame->GetSafeHwnd(), &wp);
}
