// CToolBar: command buttons over the common toolbar control, from a TOOLBAR resource.
#include "kvafx.h"
#include "kvpanedraw.h"
#include <algorithm>
#include <commctrl.h>
#include <cstring>

// Wraps the common toolbar control as a pane whose buttons, images and tool tips come from
// resources. The window must exist before a toolbar is loaded; loading then parses the layout,
// cuts the bitmap into an image list and replaces the buttons. From then on the control holds the
// button state, and the object keeps just the image list and the last tip text. Enabling and
// checking, by program or by update handler, read and write one packed style value per button.
// Layout comes from the docking manager if there is one, otherwise from the parent's WM_SIZEPARENT
// pass.
IMPLEMENT_DYNAMIC(CToolBar, CBasePane)

namespace {

// Space around the buttons across the bar's side.
const int kBarMargin = 4;
// Width of a separator.
const int kSeparatorWidth = 6;

// The TOOLBAR resource. The Windows SDK's resource compiler writes 16-bit fields: version 1, button
// width and height, the count, then the ids (0: separator); windres writes 32-bit fields without the
// version: width, height, count, ids. The size tells them apart.
struct ToolBarLayout {
    int width = 0;
    int height = 0;
    std::vector<UINT> ids;
};

bool readToolBar(const BYTE* data, DWORD size, ToolBarLayout& out)
{
    if (!data || size < 8) return false;
    // Fields are copied out with memcpy, so the data needs no particular alignment. Both readers
    // return DWORD, which lets the two formats share the expressions below.
    auto word = [&](DWORD i) { WORD v; memcpy(&v, data + 2 * i, 2); return (DWORD)v; };
    auto dword = [&](DWORD i) { DWORD v; memcpy(&v, data + 4 * i, 4); return v; };
    // Three ids take 12 + 3 * 4 = 24 bytes in the wide form, and the count at dword 2 must then be
    // 3. The same ids take 8 + 3 * 2 = 14 bytes in the narrow form, which fails the size test.
    bool wide = size >= 12 && (size - 12) % 4 == 0 && dword(2) == (size - 12) / 4;
    DWORD count = wide ? dword(2) : word(3);
    // The narrow form may be longer than its count needs, but not shorter, so the loop below stays
    // within the data.
    if (!wide && (word(0) != 1 || size < 8 + 2 * count)) return false;
    out.width = (int)(wide ? dword(0) : word(1));
    out.height = (int)(wide ? dword(1) : word(2));
    for (DWORD i = 0; i < count; i++) out.ids.push_back(wide ? dword(3 + i) : word(4 + i));
    return out.width > 0 && out.height > 0;
}

// Sets a button from its update handler.
class ToolCmdUI : public CCmdUI {
public:
    explicit ToolCmdUI(CToolBar* bar) : m_bar(bar) {}
    void Enable(BOOL bOn) override
    {
        // Set even when the style turns out unchanged: the handler has still decided the enabled
        // state.
        m_bEnableChanged = TRUE;
        UINT style = m_bar->GetButtonStyle((int)m_nIndex);
        // A button disabled while pressed would stay drawn pressed.
        UINT wanted = bOn ? style & ~TBBS_DISABLED : (style | TBBS_DISABLED) & ~TBBS_PRESSED;
        // Updates run over the whole bar again and again; writing only a real change spares the
        // control needless messages and redraws.
        if (wanted != style) m_bar->SetButtonStyle((int)m_nIndex, wanted);
    }
    void SetCheck(int nCheck) override
    {
        UINT style = m_bar->GetButtonStyle((int)m_nIndex);
        // Both flags are cleared first, so a button is never checked and indeterminate at once. A
        // value other than 1 or 2 leaves it unchecked.
        UINT wanted = style & ~(TBBS_CHECKED | TBBS_INDETERMINATE);
        if (nCheck == 1) wanted |= TBBS_CHECKED;
        else if (nCheck == 2) wanted |= TBBS_INDETERMINATE;
        if (wanted != style) m_bar->SetButtonStyle((int)m_nIndex, wanted);
    }
    void SetRadio(BOOL bOn) override { SetCheck(bOn ? 1 : 0); }
    void SetText(LPCWSTR) override {} // the buttons show images only

private:
    CToolBar* m_bar;
};

// Cuts a strip of equally wide images into a masked image list that the caller must destroy.
// Returns null if the bitmap cannot be read or is narrower than one image.
HIMAGELIST imagesOf(HBITMAP bitmap, int width, int height)
{
    BITMAP info = {};
    if (!GetObjectW(bitmap, sizeof info, &info) || width <= 0 || height <= 0 || info.bmWidth < width) return nullptr;
    // The image's own background: the top-left pixel, whatever colour the artist chose.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    COLORREF transparent = GetPixel(dc, 0, 0);
    // The bitmap must leave this DC before ImageList_AddMasked uses it, as a bitmap can be
    // selected into only one DC at a time.
    SelectObject(dc, old);
    DeleteDC(dc);
    // Whole images only: a strip 100 pixels wide with 16-pixel buttons holds 6, and the last 4
    // pixels are left over.
    int count = info.bmWidth / width;
    HIMAGELIST list = ImageList_Create(width, height, ILC_COLOR24 | ILC_MASK, count, 0);
    if (list && ImageList_AddMasked(list, bitmap, transparent) < 0) {
        ImageList_Destroy(list);
        list = nullptr;
    }
    return list;
}

TBBUTTON buttonOf(UINT id, int image)
{
    TBBUTTON b = {};
    if (id == 0) {
        // For a separator the control reads iBitmap as a width in pixels, not as an image index.
        b.iBitmap = kSeparatorWidth;
        b.fsStyle = TBSTYLE_SEP;
    } else {
        b.iBitmap = image;
        b.idCommand = (int)id;
        b.fsState = TBSTATE_ENABLED;
        b.fsStyle = TBSTYLE_BUTTON;
    }
    b.iString = -1;
    return b;
}

} // namespace

CToolBar::CToolBar() : m_hImages(nullptr)
{
}

CToolBar::~CToolBar()
{
    freeImages();
}

// Clears the handle after destroying the list, so repeated calls are harmless: window destruction
// and the destructor both come here.
void CToolBar::freeImages()
{
    if (m_hImages) ImageList_Destroy(m_hImages);
    m_hImages = nullptr;
}

BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    return CreateEx(pParentWnd, TBSTYLE_FLAT, dwStyle, CRect(0, 0, 0, 0), nID);
}

BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect, UINT nID)
{
    if (!pParentWnd || !pParentWnd->GetSafeHwnd()) return FALSE;
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    // The control keeps the place it is given: a frame's layout or the program sets it.
    DWORD wndStyle = (dwStyle & (WS_VISIBLE | WS_DISABLED)) | WS_CHILD | WS_CLIPSIBLINGS | CCS_NORESIZE |
                     CCS_NOPARENTALIGN | CCS_NODIVIDER | (dwCtrlStyle & 0xFFFF);
    // Without this style the control makes no tool tip window, and the WM_NOTIFY branch in
    // WindowProc finds none to answer.
    if (dwStyle & CBRS_TOOLTIPS) wndStyle |= TBSTYLE_TOOLTIPS;
    if (!CWnd::CreateEx(0, TOOLBARCLASSNAMEW, nullptr, wndStyle, 0, 0, 0, 0, pParentWnd->m_hWnd,
                        reinterpret_cast<HMENU>((UINT_PTR)nID)))
        return FALSE;
    // Above its siblings: a bar put over a placeholder control must not be hidden by it.
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The control must know the size of TBBUTTON before any button is added, so this comes ahead
    // of SetButtons.
    SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessage(WM_SETFONT, (WPARAM)kvpane::guiFont(), FALSE);
    // A style without an alignment bit docks the bar at the top.
    RegisterWithFrame((dwStyle & CBRS_ALIGN_ANY) ? dwStyle : CBRS_ALIGN_TOP);
    return TRUE;
}

BOOL CToolBar::LoadToolBar(LPCWSTR lpszResourceName)
{
    if (!m_hWnd) return FALSE;
    HINSTANCE module = AfxFindResourceHandle(lpszResourceName, RT_TOOLBAR);
    HRSRC found = FindResourceW(module, lpszResourceName, RT_TOOLBAR);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    auto* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    ToolBarLayout layout;
    // Layout and images are both checked before the control is touched, so a bad resource leaves
    // the present buttons and images in place.
    if (!readToolBar(data, found ? SizeofResource(module, found) : 0, layout)) {
        TRACE("toolbar resource missing or malformed\n");
        return FALSE;
    }
    auto* bitmap = static_cast<HBITMAP>(LoadImageW(module, lpszResourceName, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    HIMAGELIST images = bitmap ? imagesOf(bitmap, layout.width, layout.height) : nullptr;
    // The image list holds its own copy of the pixels, so the bitmap can go whether or not the
    // list was made.
    if (bitmap) DeleteObject(bitmap);
    if (!images) {
        TRACE("toolbar bitmap missing or narrower than one button\n");
        return FALSE;
    }
    SendMessage(TB_SETBITMAPSIZE, 0, MAKELONG(layout.width, layout.height));
    SendMessage(TB_SETIMAGELIST, 0, (LPARAM)images);
    // The old list is destroyed only after the control has been given the new one; the other order
    // would leave it drawing from a dead handle.
    freeImages();
    m_hImages = images;
    std::vector<UINT>& ids = layout.ids;
    return SetButtons(ids.data(), (int)ids.size());
}

BOOL CToolBar::SetButtons(const UINT* lpIDArray, int nIDCount)
{
    if (!m_hWnd || nIDCount < 0 || (nIDCount > 0 && !lpIDArray)) return FALSE;
    // Deleting from the end keeps the remaining indices valid.
    for (int i = GetCount() - 1; i >= 0; i--) SendMessage(TB_DELETEBUTTON, (WPARAM)i, 0);
    std::vector<TBBUTTON> buttons;
    int image = 0;
    for (int i = 0; i < nIDCount; i++) {
        buttons.push_back(buttonOf(lpIDArray[i], image));
        // Separators use up no image: ids 100, 0, 101 get image 0, a gap and image 1.
        if (lpIDArray[i]) image++;
    }
    if (!buttons.empty() && !SendMessage(TB_ADDBUTTONSW, buttons.size(), (LPARAM)buttons.data())) return FALSE;
    SendMessage(TB_AUTOSIZE, 0, 0);
    // New buttons can change the bar's thickness, so the docking manager has to place its panes
    // again.
    if (m_pDockManager) kvpane::layOut(m_pDockManager);
    return TRUE;
}

int CToolBar::GetCount() const
{
    return m_hWnd ? (int)SendMessage(TB_BUTTONCOUNT, 0, 0) : 0;
}

UINT CToolBar::GetItemID(int nIndex) const
{
    TBBUTTON b = {};
    if (!m_hWnd || !SendMessage(TB_GETBUTTON, (WPARAM)nIndex, (LPARAM)&b)) return 0;
    return (b.fsStyle & TBSTYLE_SEP) ? 0 : (UINT)b.idCommand;
}

int CToolBar::CommandToIndex(UINT nIDFind) const
{
    // The control's own lookup would also find a separator of id 0.
    for (int i = 0, n = GetCount(); i < n; i++)
        if (nIDFind && GetItemID(i) == nIDFind) return i;
    return -1;
}

void CToolBar::GetItemRect(int nIndex, LPRECT lpRect) const
{
    SetRectEmpty(lpRect);
    if (m_hWnd) SendMessage(TB_GETITEMRECT, (WPARAM)nIndex, (LPARAM)lpRect);
}

// Packs the control's style byte into the low word and its state into the high word, with the
// enabled bit inverted. TBSTATE_ENABLED is 4, so an enabled, unchecked button has a high word of 0
// and a disabled one 4, which is TBBS_DISABLED. SetButtonStyle applies the same inversion on the
// way back.
UINT CToolBar::GetButtonStyle(int nIndex) const
{
    TBBUTTON b = {};
    if (!m_hWnd || !SendMessage(TB_GETBUTTON, (WPARAM)nIndex, (LPARAM)&b)) return 0;
    // The state word stores "enabled"; the style word says "disabled".
    return MAKELONG(b.fsStyle, b.fsState ^ TBSTATE_ENABLED);
}

void CToolBar::SetButtonStyle(int nIndex, UINT nStyle)
{
    if (!m_hWnd || nIndex < 0 || nIndex >= GetCount()) return;
    TBBUTTONINFOW info = {};
    info.cbSize = sizeof info;
    // TBIF_BYINDEX makes the control take wParam as a position; without it, it would look for a
    // command id.
    info.dwMask = TBIF_BYINDEX | TBIF_STYLE | TBIF_STATE;
    info.fsStyle = (BYTE)LOWORD(nStyle);
    // The control's wrap flag is its own layout, not part of the style word.
    info.fsState = (BYTE)((HIWORD(nStyle) ^ TBSTATE_ENABLED) | (getState(nIndex) & TBSTATE_WRAP));
    SendMessage(TB_SETBUTTONINFOW, (WPARAM)nIndex, (LPARAM)&info);
}

void CToolBar::GetButtonInfo(int nIndex, UINT& nID, UINT& nStyle, int& iImage) const
{
    TBBUTTON b = {};
    if (!m_hWnd || !SendMessage(TB_GETBUTTON, (WPARAM)nIndex, (LPARAM)&b)) {
        nID = 0;
        nStyle = 0;
        iImage = 0;
        return;
    }
    nID = (b.fsStyle & TBSTYLE_SEP) ? 0 : (UINT)b.idCommand;
    nStyle = MAKELONG(b.fsStyle, b.fsState ^ TBSTATE_ENABLED);
    iImage = b.iBitmap;
}

BYTE CToolBar::getState(int nIndex) const
{
    TBBUTTON b = {};
    return m_hWnd && SendMessage(TB_GETBUTTON, (WPARAM)nIndex, (LPARAM)&b) ? b.fsState : 0;
}

BOOL CToolBar::EnableButton(UINT nID, BOOL bEnable)
{
    int index = CommandToIndex(nID);
    // Separators and id 0 are never found, so they give FALSE, like an id that is not on the bar.
    if (index < 0) return FALSE;
    UINT style = GetButtonStyle(index);
    SetButtonStyle(index, bEnable ? style & ~TBBS_DISABLED : style | TBBS_DISABLED);
    return TRUE;
}

BOOL CToolBar::IsButtonEnabled(UINT nID) const
{
    int index = CommandToIndex(nID);
    return index >= 0 && !(GetButtonStyle(index) & TBBS_DISABLED);
}

BOOL CToolBar::IsButtonChecked(UINT nID) const
{
    int index = CommandToIndex(nID);
    return index >= 0 && (GetButtonStyle(index) & TBBS_CHECKED);
}

CString CToolBar::GetToolTipText(UINT nID)
{
    CString prompt;
    if (!nID || !prompt.LoadString(nID)) return CString();
    // The string may hold a prompt and a tip parted by a newline: "Open a file\nOpen" gives
    // "Open". Without a newline the whole string is the tip.
    int newline = prompt.Find(L'\n');
    return newline < 0 ? prompt : prompt.Mid(newline + 1);
}

// Offers each command button to the target through ToolCmdUI, whose overrides write the answer
// back to the control. Does nothing without a target.
void CToolBar::OnUpdateCmdUI(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    if (!pTarget) return;
    ToolCmdUI state(this);
    state.m_nIndexMax = (UINT)GetCount();
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; state.m_nIndex++) {
        state.m_nID = GetItemID((int)state.m_nIndex);
        if (!state.m_nID) continue; // separators
        state.DoUpdate(pTarget, bDisableIfNoHndler);
    }
}

int CToolBar::CalcThickness(int) const
{
    if (!m_hWnd) return 0;
    DWORD size = (DWORD)SendMessage(TB_GETBUTTONSIZE, 0, 0);
    bool across = m_dwAlignment == CBRS_ALIGN_LEFT || m_dwAlignment == CBRS_ALIGN_RIGHT;
    // TB_GETBUTTONSIZE packs width low and height high. Buttons 23 wide and 22 high make a bar 26
    // thick at the top and 27 at the left.
    return (across ? LOWORD(size) : HIWORD(size)) + kBarMargin;
}

LRESULT CToolBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SIZEPARENT) {
        // Frames without a docking manager lay their bars out this way; with one, it does.
        auto* layout = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam);
        if (m_pDockManager || !IsVisible() || !layout) return 0;
        RECT& rc = layout->rect;
        // The bar never takes more than the height that is left, and nothing once the rectangle is
        // used up.
        int thickness = std::min<int>(CalcThickness(0), std::max(0L, rc.bottom - rc.top));
        // The copy keeps the outer edge while rc shrinks. With rc from 0 to 300 and a thickness of
        // 26, a top bar gets 0 to 26 and leaves 26 to 300; a bottom bar gets 274 to 300.
        RECT bar = rc;
        if (m_dwAlignment == CBRS_ALIGN_BOTTOM) bar.top = rc.bottom -= thickness;
        else bar.bottom = rc.top += thickness;
        if (layout->hDWP)
            layout->hDWP = ::DeferWindowPos(layout->hDWP, m_hWnd, nullptr, bar.left, bar.top, bar.right - bar.left,
                                            bar.bottom - bar.top, SWP_NOZORDER | SWP_NOACTIVATE);
        else
            ::SetWindowPos(m_hWnd, nullptr, bar.left, bar.top, bar.right - bar.left, bar.bottom - bar.top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    if (message == WM_NOTIFY && lParam) {
        // The control's tool tips ask the control for their text: the string table answers.
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
        HWND tips = reinterpret_cast<HWND>(SendMessage(TB_GETTOOLTIPS, 0, 0));
        // The code and sender are tested before uFlags is read, as other notifications carry a
        // different structure. With TTF_IDISHWND, idFrom would be a window handle and not a
        // command id.
        if (info->hdr.code == TTN_GETDISPINFOW && tips && info->hdr.hwndFrom == tips &&
            !(info->uFlags & TTF_IDISHWND)) {
            // The text is kept in a member because lpszText points into it and is read after this
            // call returns.
            m_tipText = GetToolTipText((UINT)info->hdr.idFrom);
            info->lpszText = const_cast<LPWSTR>(m_tipText.GetString());
            info->hinst = nullptr;
            return 0;
        }
    }
    if (message == WM_ERASEBKGND) {
        // The bar's own face, not the parent's background showing through a flat bar.
        RECT rc;
        ::GetClientRect(m_hWnd, &rc);
        ::FillRect(reinterpret_cast<HDC>(wParam), &rc, ::GetSysColorBrush(COLOR_BTNFACE));
        return TRUE;
    }
    LRESULT result = CBasePane::WindowProc(message, wParam, lParam);
    // Freed only after the base class has passed the message on, when the control has no further
    // use for the images.
    if (message == WM_NCDESTROY) freeImages();
    return result;
}
