#include "CiMoxelMDIChildFrame.h"
#include "CiLoadingTracker.h"
#include "CiMoxelApp.h"
#include "CiMoxelDocManager.h"
#include "CiMoxelState.h"
#include "QSAppServices.h"

IMPLEMENT_DYNCREATE(CiMoxelMDIChildFrame, CMDIChildWndEx)

CiMoxelMDIChildFrame::CiMoxelMDIChildFrame() = default;
CiMoxelMDIChildFrame::~CiMoxelMDIChildFrame() = default;

// The document manager's hidden flag (an automation client's documents), or the new-document
// request's while another manager serves.
static bool hiddenRequest()
{
    if (CiMoxelDocManager* manager = CiMoxelApp::ExAfxGetDocManager()) return manager->m_bHidden != 0;
    return CQSAppServices::Get()->Request().bHidden != FALSE;
}

// Restores the frame's redraw switch when the activation is over.
namespace {
struct RedrawSwitch {
    BOOL saved = CMDIFrameWndEx::m_bDisableSetRedraw;
    ~RedrawSwitch() { CMDIFrameWndEx::m_bDisableSetRedraw = saved; }
};
} // namespace

void CiMoxelMDIChildFrame::ActivateFrame(int nCmdShow)
{
    RedrawSwitch redraw;
    if (nCmdShow != 0 && (CiLoadingTracker::m_nLoadingCalls <= 0 || !hiddenRequest())) {
        m_bShowable = true;
        CMDIChildWndEx::ActivateFrame(nCmdShow);
        return;
    }
    // Hidden: a hide request, or a document an automation client is loading.
    m_bShowable = false;
    CMDIFrameWndEx::m_bDisableSetRedraw = FALSE;
    CMDIChildWndEx::ActivateFrame(SW_HIDE);
}

BOOL CiMoxelMDIChildFrame::CanShowOnMDITabs() { return m_bShowable; }

void CiMoxelMDIChildFrame::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    static bool s_bUpdating = false;
    if (s_bUpdating) return;
    s_bUpdating = true;
    CDocument* doc = GetActiveDocument();
    const CString title = doc ? doc->GetTitle() : CString();
    const bool marked = doc && !title.IsEmpty() && doc->IsModified();
    if (marked) doc->SetTitle(title + L"*");
    CMDIChildWndEx::OnUpdateFrameTitle(bAddToTitle);
    if (marked) doc->SetTitle(title);
    s_bUpdating = false;
}

LRESULT CiMoxelMDIChildFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE: {
        CiMoxelState closing(CiMoxelState::eStateChildClosing);
        return CMDIChildWndEx::WindowProc(message, wParam, lParam);
    }
    case WM_MDIACTIVATE: {
        const LRESULT result = CMDIChildWndEx::WindowProc(message, wParam, lParam);
        // A hidden frame that became the active one: its title goes up at idle time.
        if (reinterpret_cast<HWND>(lParam) == m_hWnd && !IsWindowVisible() &&
            !(CiMoxelState::m_fState & CiMoxelState::eStateIdle) && CiLoadingTracker::m_nLoadingCalls <= 0)
            if (CiMoxelApp* app = CiMoxelApp::Get()) app->m_bRefreshTitle = true;
        return result;
    }
    case WM_SETMESSAGESTRING: {
        if (m_nIDLastMessage == 0 && m_nIDTracking != 0) m_nIDTracking = 0;
        CMDIFrameWnd* main = GetMDIFrame();
        return main ? main->SendMessage(message, wParam, lParam) : 0;
    }
    case WM_MENUSELECT:
        if (CiMoxelState::m_fState & CiMoxelState::eStateStartup) return 0;
        if (HIWORD(wParam) == 0xFFFF && lParam == 0 && m_nIDLastMessage == 0) return 0;
        break;
    case WM_SETFOCUS:
        // A hidden frame keeps the focus away from its view.
        if (!IsWindowVisible()) return CWnd::DefWindowProc(message, wParam, lParam);
        break;
    default: break;
    }
    return CMDIChildWndEx::WindowProc(message, wParam, lParam);
}
