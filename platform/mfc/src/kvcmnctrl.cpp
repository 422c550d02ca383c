// Image lists, list views and tool tips.
#include "kvafx.h"

// These are thin wrappers over the common controls. The image list class owns a handle and
// destroys it unless it is detached. The list view and tool tip methods pack their arguments into
// the control's structures and send a message, so items, columns and tools live in the control and
// the answers come from there. Both Create methods load the control's window class before they
// make the window.
IMPLEMENT_DYNAMIC(CImageList, CObject)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

namespace {

// The window classes must be registered before a window of them can be created; asking again for
// the same ones does no harm.
void cmnctrlInitClasses(DWORD classes)
{
    INITCOMMONCONTROLSEX icc = {sizeof icc, classes};
    InitCommonControlsEx(&icc);
}

} // namespace

// CImageList

CImageList::CImageList() : m_hImageList(nullptr)
{
}

CImageList::~CImageList()
{
    // A list given away by Detach is no longer held here, so it survives this object.
    DeleteImageList();
}

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow)
{
    // A list already held is not replaced, since its handle would be lost; call DeleteImageList or
    // Detach first.
    if (m_hImageList) return FALSE;
    m_hImageList = ImageList_Create(cx, cy, nFlags, nInitial, nGrow);
    return m_hImageList != nullptr;
}

BOOL CImageList::Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask)
{
    return Create(MAKEINTRESOURCEW(nBitmapID), cx, nGrow, crMask);
}

BOOL CImageList::Create(LPCWSTR lpszBitmapID, int cx, int nGrow, COLORREF crMask)
{
    if (m_hImageList) return FALSE;
    // The bitmap is cut into images cx wide, so one 64 wide with cx 16 gives four; the height is
    // the bitmap's own.
    m_hImageList = ImageList_LoadImageW(AfxGetResourceHandle(), lpszBitmapID, cx, nGrow, crMask, IMAGE_BITMAP,
                                        LR_CREATEDIBSECTION);
    // A resource missing from the current resource module is looked for in the application itself,
    // unless the two are the same module.
    if (!m_hImageList && AfxGetResourceHandle() != AfxGetInstanceHandle())
        m_hImageList = ImageList_LoadImageW(AfxGetInstanceHandle(), lpszBitmapID, cx, nGrow, crMask, IMAGE_BITMAP,
                                            LR_CREATEDIBSECTION);
    return m_hImageList != nullptr;
}

// The caller becomes the owner and must destroy the list; this object is empty and may be created
// anew.
HIMAGELIST CImageList::Detach()
{
    HIMAGELIST list = m_hImageList;
    m_hImageList = nullptr;
    return list;
}

BOOL CImageList::DeleteImageList()
{
    if (!m_hImageList) return FALSE;
    // Detach clears the member before the list is destroyed, so a second call finds null and
    // returns FALSE.
    ImageList_Destroy(Detach());
    return TRUE;
}

int CImageList::GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
// The index -1 appends the icon; the result is its new index, or -1 on failure.
int CImageList::Add(HICON hIcon) { return ImageList_ReplaceIcon(m_hImageList, -1, hIcon); }

BOOL CImageList::Draw(HDC hDC, int nImage, POINT pt, UINT nStyle)
{
    return ImageList_Draw(m_hImageList, nImage, hDC, pt.x, pt.y, nStyle);
}

// CListCtrl

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    cmnctrlInitClasses(ICC_LISTVIEW_CLASSES);
    return CWnd::Create(WC_LISTVIEWW, nullptr, dwStyle, rect, pParentWnd, nID);
}

int CListCtrl::GetItemCount() const { return (int)SendMessage(LVM_GETITEMCOUNT); }
int CListCtrl::InsertItem(const LVITEMW* pItem) { return (int)SendMessage(LVM_INSERTITEMW, 0, (LPARAM)pItem); }

int CListCtrl::InsertItem(int nItem, LPCWSTR lpszItem)
{
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    item.iItem = nItem;
    item.pszText = const_cast<LPWSTR>(lpszItem);
    // The result is the index the control chose, which in a sorted list can differ from nItem, so
    // use it for later calls.
    return InsertItem(&item);
}

int CListCtrl::InsertItem(int nItem, LPCWSTR lpszItem, int nImage)
{
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = nItem;
    item.pszText = const_cast<LPWSTR>(lpszItem);
    item.iImage = nImage;
    return InsertItem(&item);
}

BOOL CListCtrl::DeleteItem(int nItem) { return (BOOL)SendMessage(LVM_DELETEITEM, (WPARAM)nItem); }
BOOL CListCtrl::DeleteAllItems() { return (BOOL)SendMessage(LVM_DELETEALLITEMS); }
// The caller fills in the mask and the item index beforehand, as GetItemData does; the mask says
// which fields are wanted.
BOOL CListCtrl::GetItem(LVITEMW* pItem) const { return (BOOL)SendMessage(LVM_GETITEMW, 0, (LPARAM)pItem); }
BOOL CListCtrl::SetItem(const LVITEMW* pItem) { return (BOOL)SendMessage(LVM_SETITEMW, 0, (LPARAM)pItem); }

CString CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    // The control copies at most the buffer's size: grow until the text fits.
    CString text;
    for (int size = 256;; size *= 2) {
        LVITEMW item = {};
        item.iSubItem = nSubItem;
        item.pszText = text.GetBuffer(size);
        item.cchTextMax = size;
        int n = (int)SendMessage(LVM_GETITEMTEXTW, (WPARAM)nItem, (LPARAM)&item);
        text.ReleaseBuffer(n);
        // A result of size - 1 may be a cut text, so it is read again. With 256, a text of 254
        // characters is returned at once, while one of 255 goes round once more with 512.
        if (n < size - 1) return text;
    }
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCWSTR lpszText)
{
    LVITEMW item = {};
    item.iSubItem = nSubItem;
    item.pszText = const_cast<LPWSTR>(lpszText);
    return (BOOL)SendMessage(LVM_SETITEMTEXTW, (WPARAM)nItem, (LPARAM)&item);
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const
{
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    // The result 0 means either a stored zero or a failed read; use GetItem to tell them apart.
    return GetItem(&item) ? (DWORD_PTR)item.lParam : 0;
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData)
{
    LVITEMW item = {};
    // The mask limits the change to the data value; text, image and state stay as they are.
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    item.lParam = (LPARAM)dwData;
    return SetItem(&item);
}

UINT CListCtrl::GetItemState(int nItem, UINT nMask) const
{
    return (UINT)SendMessage(LVM_GETITEMSTATE, (WPARAM)nItem, (LPARAM)nMask);
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask)
{
    LVITEMW item = {};
    item.state = nState;
    // Only the bits in nMask change. A state of 0 with the mask LVIS_SELECTED deselects the item,
    // and nItem -1 applies the change to all items.
    item.stateMask = nMask;
    return (BOOL)SendMessage(LVM_SETITEMSTATE, (WPARAM)nItem, (LPARAM)&item);
}

int CListCtrl::GetNextItem(int nItem, int nFlags) const
{
    // The search starts after nItem, so -1 includes the first item; -1 comes back when none is
    // left.
    return (int)SendMessage(LVM_GETNEXTITEM, (WPARAM)nItem, MAKELPARAM(nFlags, 0));
}

UINT CListCtrl::GetSelectedCount() const { return (UINT)SendMessage(LVM_GETSELECTEDCOUNT); }

// Positions count items from 1, so that the null position ends the walk.
POSITION CListCtrl::GetFirstSelectedItemPosition() const
{
    int first = GetNextItem(-1, LVNI_SELECTED);
    // Item 0 must not look like the end, hence the added 1. With items 0 and 3 selected the
    // positions are 1, then 4, then null.
    return first < 0 ? nullptr : reinterpret_cast<POSITION>((INT_PTR)first + 1);
}

// The position must not be null on entry. The following item is looked up before this one is
// returned, so deleting the returned item during the walk leaves pos one too high: with 0 and 3
// selected, deleting 0 moves the other to 2 while pos still means 3.
int CListCtrl::GetNextSelectedItem(POSITION& pos) const
{
    int item = (int)reinterpret_cast<INT_PTR>(pos) - 1;
    int next = GetNextItem(item, LVNI_SELECTED);
    pos = next < 0 ? nullptr : reinterpret_cast<POSITION>((INT_PTR)next + 1);
    return item;
}

BOOL CListCtrl::EnsureVisible(int nItem, BOOL bPartialOK)
{
    return (BOOL)SendMessage(LVM_ENSUREVISIBLE, (WPARAM)nItem, MAKELPARAM(bPartialOK, 0));
}

BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const
{
    // The message reads the wanted part of the item from left and then overwrites the whole
    // rectangle.
    lpRect->left = (LONG)nCode;
    return (BOOL)SendMessage(LVM_GETITEMRECT, (WPARAM)nItem, (LPARAM)lpRect);
}

int CListCtrl::HitTest(POINT pt, UINT* pFlags) const
{
    LVHITTESTINFO info = {};
    info.pt = pt;
    // The overload fills info.flags, which tells where the point fell even when the item is -1.
    int item = HitTest(&info);
    if (pFlags) *pFlags = info.flags;
    return item;
}

int CListCtrl::HitTest(LVHITTESTINFO* pHitTestInfo) const
{
    return (int)SendMessage(LVM_HITTEST, 0, (LPARAM)pHitTestInfo);
}

int CListCtrl::InsertColumn(int nCol, const LVCOLUMNW* pColumn)
{
    return (int)SendMessage(LVM_INSERTCOLUMNW, (WPARAM)nCol, (LPARAM)pColumn);
}

int CListCtrl::InsertColumn(int nCol, LPCWSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem)
{
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_FMT;
    column.fmt = nFormat;
    column.pszText = const_cast<LPWSTR>(lpszColumnHeading);
    // A width or sub-item of -1 means not given: its mask bit stays off and the control uses its
    // default.
    if (nWidth != -1) {
        column.mask |= LVCF_WIDTH;
        column.cx = nWidth;
    }
    if (nSubItem != -1) {
        column.mask |= LVCF_SUBITEM;
        column.iSubItem = nSubItem;
    }
    return InsertColumn(nCol, &column);
}

int CListCtrl::GetColumnWidth(int nCol) const { return (int)SendMessage(LVM_GETCOLUMNWIDTH, (WPARAM)nCol); }

// The zero mask makes the control replace the whole extended style, so bits missing from
// dwNewStyle are switched off. The former style is returned.
DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle) { return (DWORD)SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, (LPARAM)dwNewStyle); }

HIMAGELIST CListCtrl::SetImageList(CImageList* pImageList, int nImageListType)
{
    // A null list removes the current one, and the former handle is returned. The CImageList keeps
    // its handle too and destroys it in its destructor, so it must outlive the control's use of
    // it.
    return reinterpret_cast<HIMAGELIST>(SendMessage(LVM_SETIMAGELIST, (WPARAM)nImageListType,
                                                    (LPARAM)(pImageList ? pImageList->m_hImageList : nullptr)));
}

HIMAGELIST CListCtrl::GetImageList(int nImageList) const
{
    return reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, (WPARAM)nImageList));
}

HWND CListCtrl::EditLabel(int nItem) { return reinterpret_cast<HWND>(SendMessage(LVM_EDITLABELW, (WPARAM)nItem)); }
HWND CListCtrl::GetEditControl() const { return reinterpret_cast<HWND>(SendMessage(LVM_GETEDITCONTROL)); }

// CToolTipCtrl

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle)
{
    cmnctrlInitClasses(ICC_BAR_CLASSES);
    return CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | dwStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                    CW_USEDEFAULT, CW_USEDEFAULT, pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr, nullptr);
}

// The control finds a tool by its window and id together. Adding, deleting and changing a tool all
// build that pair here, so the same pWnd and nIDTool must be passed each time.
void CToolTipCtrl::FillToolInfo(TTTOOLINFOW& ti, CWnd* pWnd, UINT_PTR nIDTool) const
{
    ti = {};
    ti.cbSize = sizeof ti;
    if (nIDTool == 0 && pWnd) {
        // The tool is the window itself, reported to its parent.
        HWND parent = ::GetParent(pWnd->m_hWnd);
        ti.hwnd = parent ? parent : pWnd->m_hWnd;
        ti.uId = reinterpret_cast<UINT_PTR>(pWnd->m_hWnd);
        // The flag makes the control read uId as a window handle instead of a number.
        ti.uFlags = TTF_IDISHWND;
    } else {
        ti.hwnd = pWnd ? pWnd->m_hWnd : nullptr;
        ti.uId = nIDTool;
    }
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCWSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool)
{
    if (!pWnd || !pWnd->m_hWnd) return FALSE;
    TTTOOLINFOW ti;
    FillToolInfo(ti, pWnd, nIDTool);
    ti.uFlags |= TTF_SUBCLASS;
    // An area with an id but no rectangle covers the client area as it is now and does not follow
    // later resizing. With id 0 the control uses the window itself, so no rectangle is needed.
    if (lpRectTool) ti.rect = *lpRectTool;
    else if (nIDTool) ::GetClientRect(pWnd->m_hWnd, &ti.rect);
    ti.lpszText = const_cast<LPWSTR>(lpszText);
    return (BOOL)SendMessage(TTM_ADDTOOLW, 0, (LPARAM)&ti);
}

void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool)
{
    TTTOOLINFOW ti;
    FillToolInfo(ti, pWnd, nIDTool);
    SendMessage(TTM_DELTOOLW, 0, (LPARAM)&ti);
}

void CToolTipCtrl::UpdateTipText(LPCWSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool)
{
    TTTOOLINFOW ti;
    FillToolInfo(ti, pWnd, nIDTool);
    ti.lpszText = const_cast<LPWSTR>(lpszText);
    SendMessage(TTM_UPDATETIPTEXTW, 0, (LPARAM)&ti);
}

void CToolTipCtrl::GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool) const
{
    TTTOOLINFOW ti;
    FillToolInfo(ti, pWnd, nIDTool);
    // The buffer starts as zeros, so an unknown tool gives an empty string; the size sent along
    // limits the copy to 1024 characters with the ending null.
    wchar_t buffer[1024] = {};
    ti.lpszText = buffer;
    SendMessage(TTM_GETTEXTW, _countof(buffer), (LPARAM)&ti);
    str = buffer;
}

int CToolTipCtrl::GetToolCount() const { return (int)SendMessage(TTM_GETTOOLCOUNT); }
void CToolTipCtrl::Activate(BOOL bActivate) { SendMessage(TTM_ACTIVATE, (WPARAM)bActivate); }
// Tools added by AddTool do not need this, since TTF_SUBCLASS already brings the control their
// mouse messages.
void CToolTipCtrl::RelayEvent(LPMSG lpMsg) { SendMessage(TTM_RELAYEVENT, 0, (LPARAM)lpMsg); }
