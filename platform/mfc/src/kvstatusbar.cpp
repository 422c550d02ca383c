// CStatusBar: indicator panes over the common status bar control.
#include "kvafx.h"
#include "kvpanedraw.h"
#include <commctrl.h>

// Shows text panes in the common status bar control, with each pane's id, text, width and enabled
// flag kept in m_panes. SetIndicators fills that list, and applyParts turns the widths into the
// control's part edges and sends the texts again, as it also does after a width change or WM_SIZE.
// Command updates go through OnUpdateCmdUI, whose StatusCmdUI turns a handler's Enable or SetText
// into EnablePane or SetPaneText. A pane with id ID_SEPARATOR and width 0 stretches over the space
// the others leave.
IMPLEMENT_DYNAMIC(CStatusBar, CBasePane)
IMPLEMENT_DYNAMIC(CMFCStatusBar, CStatusBar)

namespace {

const int kDefaultPaneWidth = 48;
const int kPaneMargin = 12;

// Sets an indicator pane from its update handler.
class StatusCmdUI : public CCmdUI {
public:
    explicit StatusCmdUI(CStatusBar* bar) : m_bar(bar) {}
    void Enable(BOOL bOn) override
    {
        m_bEnableChanged = TRUE;
        m_bar->EnablePane((int)m_nIndex, bOn);
    }
    // A pane has no check mark to show, so the call is ignored.
    void SetCheck(int) override {}
    void SetText(LPCWSTR lpszText) override { m_bar->SetPaneText((int)m_nIndex, lpszText); }

private:
    CStatusBar* m_bar;
};

} // namespace

CStatusBar::CStatusBar() = default;
CStatusBar::~CStatusBar() = default;

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    if (!pParentWnd || !pParentWnd->GetSafeHwnd()) return FALSE;
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    // The control keeps to its own edge: the docking manager places it.
    DWORD wndStyle = (dwStyle & (WS_VISIBLE | WS_DISABLED)) | WS_CHILD | CCS_NORESIZE | CCS_NOPARENTALIGN;
    // Created with no size; the part edges are worked out when WM_SIZE arrives.
    if (!CreateEx(0, STATUSCLASSNAMEW, nullptr, wndStyle, 0, 0, 0, 0, pParentWnd->m_hWnd,
                  reinterpret_cast<HMENU>((UINT_PTR)nID)))
        return FALSE;
    SendMessage(WM_SETFONT, (WPARAM)kvpane::guiFont(), FALSE);
    RegisterWithFrame(CBRS_ALIGN_BOTTOM);
    return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount)
{
    if (nIDCount < 0 || (nIDCount > 0 && !lpIDArray)) return FALSE;
    m_panes.clear();
    for (int i = 0; i < nIDCount; i++) {
        Pane pane{lpIDArray[i], CString(), 0, TRUE};
        if (pane.id != ID_SEPARATOR) {
            // The string resource both names the pane at first and gives its width.
            pane.text.LoadString(pane.id);
            // A text 30 pixels wide gives 30 + 12 = 42; an id without a string gets 48.
            pane.width = pane.text.IsEmpty() ? kDefaultPaneWidth : kvpane::textSize(pane.text).cx + kPaneMargin;
        }
        m_panes.push_back(pane);
    }
    applyParts();
    // Without a window the panes are still stored, and a later applyParts sends them, but the
    // result is FALSE.
    return m_hWnd != nullptr;
}

int CStatusBar::CommandToIndex(UINT nIDFind) const
{
    for (int i = 0; i < GetCount(); i++)
        if (m_panes[i].id == nIDFind) return i;
    return -1;
}

BOOL CStatusBar::SetPaneText(int nIndex, LPCWSTR lpszNewText, BOOL bUpdate)
{
    if (nIndex < 0 || nIndex >= GetCount()) return FALSE;
    CString text = lpszNewText ? lpszNewText : L"";
    // Handlers may set the same text over and over; an unchanged one sends nothing to the control.
    if (m_panes[nIndex].text == text) return TRUE;
    m_panes[nIndex].text = text;
    // Without bUpdate the text is only stored, and the control shows it when showText next runs
    // for this pane.
    if (bUpdate) showText(nIndex);
    return TRUE;
}

CString CStatusBar::GetPaneText(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_panes[nIndex].text : CString();
}

void CStatusBar::SetPaneWidth(int nIndex, int cx)
{
    if (nIndex < 0 || nIndex >= GetCount() || cx < 0) return;
    m_panes[nIndex].width = cx;
    applyParts();
}

int CStatusBar::GetPaneWidth(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetCount()) return 0;
    const Pane& pane = m_panes[nIndex];
    // A stretching pane has no width of its own, so the control is asked for the current one.
    if (pane.id != ID_SEPARATOR || pane.width) return pane.width;
    RECT rc;
    GetItemRect(nIndex, &rc);
    return rc.right - rc.left;
}

void CStatusBar::EnablePane(int nIndex, BOOL bEnable)
{
    if (nIndex < 0 || nIndex >= GetCount() || m_panes[nIndex].enabled == bEnable) return;
    m_panes[nIndex].enabled = bEnable;
    showText(nIndex);
}

void CStatusBar::GetItemRect(int nIndex, LPRECT lpRect) const
{
    SetRectEmpty(lpRect);
    if (m_hWnd) SendMessage(SB_GETRECT, (WPARAM)nIndex, (LPARAM)lpRect);
}

void CStatusBar::applyParts()
{
    if (!m_hWnd) return;
    RECT rc;
    GetClientRect(&rc);
    // Right edges: fixed panes from the right, the message panes share what is left.
    std::vector<int> edges(m_panes.size());
    int fixed = 0;
    int stretching = 0;
    for (const Pane& pane : m_panes) {
        if (pane.id == ID_SEPARATOR && pane.width == 0) stretching++;
        else fixed += pane.width;
    }
    // A scroll bar's width is held back as well: with a client width of 500, fixed panes of 100
    // and a scroll bar of 17, 383 is spare, and two stretching panes get 191 each.
    int spare = std::max(0, (int)rc.right - fixed - GetSystemMetrics(SM_CXVSCROLL));
    int x = 0;
    for (size_t i = 0; i < m_panes.size(); i++) {
        const Pane& pane = m_panes[i];
        x += pane.id == ID_SEPARATOR && pane.width == 0 ? spare / std::max(1, stretching) : pane.width;
        edges[i] = x;
    }
    // -1 runs the last part to the control's right edge, which also takes up what the division
    // dropped.
    if (!edges.empty()) edges.back() = -1;
    SendMessage(SB_SETPARTS, edges.size(), (LPARAM)(edges.empty() ? nullptr : edges.data()));
    for (int i = 0; i < GetCount(); i++) showText(i);
}

void CStatusBar::showText(int nIndex)
{
    if (!m_hWnd) return;
    const Pane& pane = m_panes[nIndex];
    // A disabled pane is blank but keeps its text, so enabling it brings the text back.
    SendMessage(SB_SETTEXTW, (WPARAM)nIndex, (LPARAM)(pane.enabled ? pane.text.GetString() : L""));
}

void CStatusBar::OnUpdateCmdUI(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    StatusCmdUI state(this);
    state.m_nIndexMax = (UINT)GetCount();
    for (int i = 0; i < GetCount(); i++) {
        // Separators carry messages, not a command, so no handler is asked about them.
        if (m_panes[i].id == ID_SEPARATOR) continue;
        state.m_nID = m_panes[i].id;
        state.m_nIndex = (UINT)i;
        // Indicators are not commands: an unhandled one stays as it is.
        state.DoUpdate(pTarget, FALSE);
    }
    (void)bDisableIfNoHndler;
}

int CStatusBar::CalcThickness(int) const
{
    return kvpane::lineHeight() + 8;
}

LRESULT CStatusBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = CBasePane::WindowProc(message, wParam, lParam);
    // The stretching panes depend on the client width, so each new size needs new edges.
    if (message == WM_SIZE) applyParts();
    return result;
}
