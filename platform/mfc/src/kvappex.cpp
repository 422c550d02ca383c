// CWinAppEx and its managers of context menus and tool tips.
#include "kvafx.h"

// Adds to the application object two managers that it creates on first request and owns. The
// context menu manager picks the window that receives the command and tracks the popup there. The
// tooltip manager keeps a class and a parameter copy for each type bit; CreateToolTip looks them
// up through the current application, builds the control and, if it is a CMFCToolTipCtrl, hands it
// the parameters once its window exists.
IMPLEMENT_DYNAMIC(CWinAppEx, CWinApp)

CContextMenuManager::CContextMenuManager() = default;
CContextMenuManager::~CContextMenuManager() = default;

BOOL CContextMenuManager::AddMenu(LPCWSTR lpszName, UINT uiMenuResId)
{
    HMENU menu = ::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(uiMenuResId));
    if (!menu || !lpszName) return FALSE;
    ::DestroyMenu(menu);
    return TRUE;
}

BOOL CContextMenuManager::ShowPopupMenu(UINT uiMenuResId, int x, int y, CWnd* pWndOwner, BOOL bOwnMessage,
                                        BOOL bRightAlign)
{
    CMenu menu;
    if (!menu.LoadMenu(uiMenuResId)) return FALSE;
    // Tracking needs a popup, so the first submenu of the loaded menu is used. It belongs to menu,
    // which must stay alive until the call below returns.
    CMenu* popup = menu.GetSubMenu(0);
    return popup && ShowPopupMenu(popup->m_hMenu, x, y, pWndOwner, bOwnMessage, bRightAlign);
}

namespace {

POINT popupPoint(int x, int y)
{
    POINT pt = {x, y};
    // Only the pair -1, -1 has this meaning; a single negative coordinate is valid on a monitor
    // left of or above the primary one.
    if (x == -1 && y == -1) GetCursorPos(&pt); // from the keyboard: where the mouse is
    return pt;
}

} // namespace

BOOL CContextMenuManager::ShowPopupMenu(HMENU hmenuPopup, int x, int y, CWnd* pWndOwner, BOOL bOwnMessage,
                                        BOOL bRightAlign)
{
    if (!hmenuPopup) return FALSE;
    // The window that updates the items and gets the command.
    CWnd* target = bOwnMessage ? pWndOwner : AfxGetMainWnd();
    // Without a usable main window the command goes to the owner, even when bOwnMessage is false.
    if (!target || !target->GetSafeHwnd()) target = pWndOwner;
    if (!target || !target->GetSafeHwnd()) return FALSE;
    POINT pt = popupPoint(x, y);
    // The owner must be the foreground window, or the menu would not close when clicked away.
    ::SetForegroundWindow(target->GetTopLevelParent()->m_hWnd);
    UINT flags = TPM_RIGHTBUTTON | (bRightAlign ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
    // Without TPM_RETURNCMD the result tells only whether tracking succeeded; the chosen command
    // reaches target as a message.
    return ::TrackPopupMenu(hmenuPopup, flags, pt.x, pt.y, 0, target->m_hWnd, nullptr);
}

// A color of -1 means not set, and ApplyParams then leaves the control's own color alone.
CMFCToolTipInfo::CMFCToolTipInfo()
    : m_bBoldLabel(TRUE), m_bDrawDescription(TRUE), m_bDrawIcon(TRUE), m_bRoundedCorners(FALSE),
      m_bDrawSeparator(FALSE), m_bBalloonTooltip(FALSE), m_bVislManagerTheme(FALSE), m_nMaxDescrWidth(200),
      m_nGradientAngle(-1), m_clrFill((COLORREF)-1), m_clrFillGradient((COLORREF)-1), m_clrText((COLORREF)-1),
      m_clrBorder((COLORREF)-1)
{
}

CTooltipManager::CTooltipManager() = default;

CTooltipManager::~CTooltipManager()
{
    // The parameter copies belong to the slots; the runtime classes do not and are left alone.
    for (Kind& kind : m_kinds) delete kind.pParams;
}

// Bit i selects slot i, so nTypes 0x5 fills slots 0 and 2, and bits above 15 are ignored. Each
// slot gets its own copy, which lets the destructor delete them separately and leaves pParams with
// the caller.
void CTooltipManager::SetTooltipParams(UINT nTypes, CRuntimeClass* pRTC, CMFCToolTipInfo* pParams)
{
    for (int i = 0; i < 16; i++) {
        if (!(nTypes & (1u << i))) continue;
        Kind& kind = m_kinds[i];
        kind.pClass = pRTC;
        delete kind.pParams;
        kind.pParams = pParams ? new CMFCToolTipInfo(*pParams) : nullptr;
    }
}

namespace {

// The lowest set bit wins: 0x6 gives 1. No bit among the low sixteen gives -1.
int kindIndex(UINT nType)
{
    for (int i = 0; i < 16; i++)
        if (nType & (1u << i)) return i;
    return -1;
}

} // namespace

CRuntimeClass* CTooltipManager::GetTooltipClass(UINT nType) const
{
    int i = kindIndex(nType);
    return i < 0 ? nullptr : m_kinds[i].pClass;
}

const CMFCToolTipInfo* CTooltipManager::GetTooltipParams(UINT nType) const
{
    int i = kindIndex(nType);
    return i < 0 ? nullptr : m_kinds[i].pParams;
}

// A type with no registered class gets a plain CToolTipCtrl. On failure pToolTip is null; on
// success the control is released through DeleteToolTip.
BOOL CTooltipManager::CreateToolTip(CToolTipCtrl*& pToolTip, CWnd* pWndParent, UINT nType)
{
    pToolTip = nullptr;
    auto* app = dynamic_cast<CWinAppEx*>(AfxGetApp());
    CTooltipManager* manager = app ? app->GetTooltipManager() : nullptr;
    CRuntimeClass* kind = manager ? manager->GetTooltipClass(nType) : nullptr;
    CObject* made = kind ? kind->CreateObject() : new CToolTipCtrl;
    pToolTip = dynamic_cast<CToolTipCtrl*>(made);
    if (!pToolTip) {
        delete made; // the program named a class that is no tool-tip control
        return FALSE;
    }
    if (!pToolTip->Create(pWndParent, TTS_ALWAYSTIP | TTS_NOPREFIX)) {
        DeleteToolTip(pToolTip);
        return FALSE;
    }
    if (auto* themed = dynamic_cast<CMFCToolTipCtrl*>(pToolTip)) {
        // manager cannot be null here: without one the control is a plain CToolTipCtrl and the
        // cast above fails. SetParams copies, so the slot's parameters stay unchanged despite the
        // const_cast.
        if (const CMFCToolTipInfo* params = manager->GetTooltipParams(nType))
            themed->SetParams(const_cast<CMFCToolTipInfo*>(params));
        themed->ApplyParams();
    }
    return TRUE;
}

void CTooltipManager::DeleteToolTip(CToolTipCtrl*& pToolTip)
{
    if (!pToolTip) return;
    // The window is destroyed while the object is still whole. Clearing the caller's pointer
    // afterwards makes a second call harmless.
    if (pToolTip->GetSafeHwnd()) pToolTip->DestroyWindow();
    delete pToolTip;
    pToolTip = nullptr;
}

// Dynamic creation is what lets CreateToolTip build this class from its runtime class.
IMPLEMENT_DYNCREATE(CMFCToolTipCtrl, CToolTipCtrl)

CMFCToolTipCtrl::CMFCToolTipCtrl(CMFCToolTipInfo* pParams)
{
    SetParams(pParams);
}

// Keeps a copy, and null restores the defaults. An existing window changes only when ApplyParams
// is called.
void CMFCToolTipCtrl::SetParams(CMFCToolTipInfo* pParams)
{
    m_Params = pParams ? *pParams : CMFCToolTipInfo();
}

// Does nothing before the window exists, so it must follow Create. Unset values are skipped, not
// reset: a color sent earlier stays when its field goes back to -1.
void CMFCToolTipCtrl::ApplyParams()
{
    if (!GetSafeHwnd()) return;
    if (m_Params.m_clrText != (COLORREF)-1) SendMessage(TTM_SETTIPTEXTCOLOR, m_Params.m_clrText);
    if (m_Params.m_clrFill != (COLORREF)-1) SendMessage(TTM_SETTIPBKCOLOR, m_Params.m_clrFill);
    if (m_Params.m_nMaxDescrWidth > 0) SendMessage(TTM_SETMAXTIPWIDTH, 0, m_Params.m_nMaxDescrWidth);
}

CWinAppEx::CWinAppEx(BOOL) : CWinApp(nullptr)
{
}

CWinAppEx::~CWinAppEx()
{
    delete m_pContextMenuManager;
    delete m_pTooltipManager;
}

// May be called repeatedly, and calling it is optional because GetContextMenuManager does so
// itself.
BOOL CWinAppEx::InitContextMenuManager()
{
    if (!m_pContextMenuManager) m_pContextMenuManager = new CContextMenuManager;
    return TRUE;
}

BOOL CWinAppEx::InitTooltipManager()
{
    if (!m_pTooltipManager) m_pTooltipManager = new CTooltipManager;
    return TRUE;
}

CContextMenuManager* CWinAppEx::GetContextMenuManager()
{
    InitContextMenuManager();
    return m_pContextMenuManager;
}

CTooltipManager* CWinAppEx::GetTooltipManager()
{
    InitTooltipManager();
    return m_pTooltipManager;
}
