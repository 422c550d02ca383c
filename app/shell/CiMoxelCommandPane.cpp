/*
 * Hosts the script console in a docking pane and routes recorded statements to it. A statement
 * goes straight to the console when the pane is found under the main window; otherwise it waits in
 * the services' list, which OnCreate drains once the console is set up.
 */
#include "CiMoxelCommandPane.h"
#include "PaneLookup.h"
#include "CiMoxelAppServices.h"

IMPLEMENT_DYNAMIC(CiMoxelCommandPane, CDockablePane)

BEGIN_MESSAGE_MAP(CiMoxelCommandPane, CDockablePane)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CiMoxelCommandPane::CiMoxelCommandPane() = default;
CiMoxelCommandPane::~CiMoxelCommandPane() = default;

void CiMoxelCommandPane::LayoutChild(CWnd* pPane, CWnd* pChild)
{
    // A size message may arrive before the console has its window; nothing is laid out then.
    if (!pPane || !pChild || !pPane->GetSafeHwnd() || !pChild->GetSafeHwnd()) return;
    CRect client, child;
    pPane->GetClientRect(&client);
    pChild->GetWindowRect(&child);
    pPane->ScreenToClient(&child);
    // The console is created at 0,0, so its margin is 0 and it fills the client area; a child at
    // 4,4 in a 300 by 100 client gets 292 by 92.
    const LONG margin = child.top;
    pChild->SetWindowPos(nullptr, child.left, child.top, std::max(0L, client.right - margin - child.left),
                         std::max(0L, client.bottom - margin - child.top), SWP_NOZORDER | SWP_NOACTIVATE);
}

void CiMoxelCommandPane::AppendRecorded(const wchar_t* statement)
{
    CWinApp* app = AfxGetApp();
    if (CiMoxelCommandPane* pane = CiMoxelCommandPane::FindIn(app ? app->m_pMainWnd : nullptr))
        pane->GetConsole().AppendLine(statement);
    else
        CQSAppServices::Get()->m_asRecorded.Add(statement);
}

int CiMoxelCommandPane::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CDockablePane::OnCreate(lpCreateStruct) == -1) return -1;
    if (!m_wndConsole.CreateEx(WS_EX_STATICEDGE, L"RICHEDIT50W", L"", WS_CHILD | WS_VISIBLE | WS_HSCROLL,
                               CRect(0, 0, 247, 55), this, kConsoleId))
        return -1;
    m_wndConsole.InitControl(TRUE);
    // What was recorded before the console existed.
    CStringArray& waiting = CQSAppServices::Get()->m_asRecorded;
    for (INT_PTR i = 0; i < waiting.GetSize(); i++) m_wndConsole.AppendLine(waiting[i]);
    // Emptied so that a pane created again does not repeat them.
    waiting.RemoveAll();
    return 0;
}

void CiMoxelCommandPane::OnSize(UINT nType, int cx, int cy)
{
    CDockablePane::OnSize(nType, cx, cy);
    LayoutChild(this, &m_wndConsole);
}

BOOL CiMoxelCommandPane::OnEraseBkgnd(CDC*) { return TRUE; }

CiMoxelCommandPane* CiMoxelCommandPane::FindIn(CWnd* pFrame) { return KvFindDescendant<CiMoxelCommandPane>(pFrame); }
