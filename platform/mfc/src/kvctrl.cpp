// The standard controls' messages.
#include "kvafx.h"
#include <commctrl.h>

// Wraps standard Windows controls so that member calls become window messages; the control itself
// holds the state and nothing is cached here. Each Create hands a system window class name to
// CWnd::Create, and the progress bar and spin button register their common-control class first.
// The list box also receives owner-draw messages through OnChildNotify, which unpacks them and
// passes them to DrawItem, MeasureItem, CompareItem and DeleteItem.
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)

namespace {

// Common-control classes are registered once per process before their first window.
void kvctrlInitClasses(DWORD classes)
{
    // Runs on every Create that needs it; repeating it is harmless because InitCommonControlsEx
    // adds to the classes already registered.
    INITCOMMONCONTROLSEX icc = {sizeof icc, classes};
    InitCommonControlsEx(&icc);
}

} // namespace

// CEdit

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(L"EDIT", nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CEdit::SetReadOnly(BOOL bReadOnly) { return (BOOL)SendMessage(EM_SETREADONLY, (WPARAM)bReadOnly); }

void CEdit::SetModify(BOOL bModified) { SendMessage(EM_SETMODIFY, (WPARAM)bModified); }

// CButton

BOOL CButton::Create(LPCWSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(L"BUTTON", lpszCaption, dwStyle, rect, pParentWnd, nID);
}

int CButton::GetCheck() const { return (int)SendMessage(BM_GETCHECK); }
void CButton::SetCheck(int nCheck) { SendMessage(BM_SETCHECK, (WPARAM)nCheck); }
// The button does not take ownership: the previous handle comes back, and deleting either bitmap
// stays the caller's job.
HBITMAP CButton::SetBitmap(HBITMAP hBitmap) { return (HBITMAP)SendMessage(BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)hBitmap); }

// CStatic

BOOL CStatic::Create(LPCWSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(L"STATIC", lpszText, dwStyle, rect, pParentWnd, nID);
}

// CListBox

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(L"LISTBOX", nullptr, dwStyle, rect, pParentWnd, nID);
}

int CListBox::GetCount() const { return (int)SendMessage(LB_GETCOUNT); }
int CListBox::GetCurSel() const { return (int)SendMessage(LB_GETCURSEL); }
// Passing -1 clears the selection, and the answer is then LB_ERR although nothing failed. This is
// for single-selection lists; multiple-selection ones use SetSel.
int CListBox::SetCurSel(int nSelect) { return (int)SendMessage(LB_SETCURSEL, (WPARAM)nSelect); }
int CListBox::GetSel(int nIndex) const { return (int)SendMessage(LB_GETSEL, (WPARAM)nIndex); }
// The message wants the flag in wParam and the index in lParam, the reverse of the argument order
// here. Index -1 applies the flag to all items.
int CListBox::SetSel(int nIndex, BOOL bSelect) { return (int)SendMessage(LB_SETSEL, (WPARAM)bSelect, (LPARAM)nIndex); }

int CListBox::GetTopIndex() const { return (int)SendMessage(LB_GETTOPINDEX); }
int CListBox::SetTopIndex(int nIndex) { return (int)SendMessage(LB_SETTOPINDEX, (WPARAM)nIndex); }
int CListBox::GetCaretIndex() const { return (int)SendMessage(LB_GETCARETINDEX); }

int CListBox::SetCaretIndex(int nIndex, BOOL bScroll)
{
    // The message's flag has the opposite sense: 0 scrolls until the item is fully visible,
    // nonzero settles for partly visible. So bScroll TRUE is sent as 0.
    return (int)SendMessage(LB_SETCARETINDEX, (WPARAM)nIndex, MAKELPARAM(!bScroll, 0));
}

int CListBox::AddString(LPCWSTR lpszItem) { return (int)SendMessage(LB_ADDSTRING, 0, (LPARAM)lpszItem); }

int CListBox::InsertString(int nIndex, LPCWSTR lpszItem)
{
    // Index -1 appends. Unlike LB_ADDSTRING, this message does not sort, even in a list with
    // LBS_SORT.
    return (int)SendMessage(LB_INSERTSTRING, (WPARAM)nIndex, (LPARAM)lpszItem);
}

int CListBox::DeleteString(UINT nIndex) { return (int)SendMessage(LB_DELETESTRING, nIndex); }
void CListBox::ResetContent() { SendMessage(LB_RESETCONTENT); }

void CListBox::GetText(int nIndex, CString& rString) const
{
    // The length excludes the terminating null, hence n + 1 below: a five-character item needs a
    // buffer of six. A bad index gives LB_ERR and leaves the caller an empty string.
    int n = GetTextLen(nIndex);
    if (n == LB_ERR) {
        rString.Empty();
        return;
    }
    int got = (int)SendMessage(LB_GETTEXT, (WPARAM)nIndex, (LPARAM)rString.GetBuffer(n + 1));
    // The buffer must be released on failure too, so LB_ERR becomes length 0. The copied count is
    // used rather than n, since LB_GETTEXTLEN may report more than the real length.
    rString.ReleaseBuffer(got == LB_ERR ? 0 : got);
}

int CListBox::GetTextLen(int nIndex) const { return (int)SendMessage(LB_GETTEXTLEN, (WPARAM)nIndex); }
DWORD_PTR CListBox::GetItemData(int nIndex) const { return (DWORD_PTR)SendMessage(LB_GETITEMDATA, (WPARAM)nIndex); }

int CListBox::SetItemData(int nIndex, DWORD_PTR dwItemData)
{
    return (int)SendMessage(LB_SETITEMDATA, (WPARAM)nIndex, (LPARAM)dwItemData);
}

// A bad index yields LB_ERR cast to a pointer, which is not null, so a null test does not detect
// it.
void* CListBox::GetItemDataPtr(int nIndex) const { return reinterpret_cast<void*>(GetItemData(nIndex)); }
int CListBox::SetItemDataPtr(int nIndex, void* pData) { return SetItemData(nIndex, reinterpret_cast<DWORD_PTR>(pData)); }
int CListBox::GetItemHeight(int nIndex) const { return (int)SendMessage(LB_GETITEMHEIGHT, (WPARAM)nIndex); }

int CListBox::SetItemHeight(int nIndex, UINT cyItemHeight)
{
    return (int)SendMessage(LB_SETITEMHEIGHT, (WPARAM)nIndex, MAKELPARAM(cyItemHeight, 0));
}

int CListBox::GetItemRect(int nIndex, LPRECT lpRect) const
{
    return (int)SendMessage(LB_GETITEMRECT, (WPARAM)nIndex, (LPARAM)lpRect);
}

int CListBox::FindStringExact(int nIndexStart, LPCWSTR lpszFind) const
{
    // Matches the whole string without regard to case, starting after nIndexStart and wrapping
    // round; -1 searches from the top.
    return (int)SendMessage(LB_FINDSTRINGEXACT, (WPARAM)nIndexStart, (LPARAM)lpszFind);
}

int CListBox::SelectString(int nStartAfter, LPCWSTR lpszItem)
{
    // Matches by prefix, unlike FindStringExact, and selects the item it finds.
    return (int)SendMessage(LB_SELECTSTRING, (WPARAM)nStartAfter, (LPARAM)lpszItem);
}

UINT CListBox::ItemFromPoint(POINT pt, BOOL& bOutside) const
{
    // The point is in client coordinates. The reply packs the nearest item's index in the low word
    // and an outside-the-client-area flag in the high word.
    DWORD result = (DWORD)SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y));
    bOutside = HIWORD(result) != 0;
    return LOWORD(result);
}

void CListBox::SetHorizontalExtent(int cxExtent) { SendMessage(LB_SETHORIZONTALEXTENT, (WPARAM)cxExtent); }
int CListBox::GetHorizontalExtent() const { return (int)SendMessage(LB_GETHORIZONTALEXTENT); }

BOOL CListBox::SetTabStops(int nTabStops, LPINT rgTabStops)
{
    return (BOOL)SendMessage(LB_SETTABSTOPS, (WPARAM)nTabStops, (LPARAM)rgTabStops);
}

void CListBox::DrawItem(LPDRAWITEMSTRUCT)
{
    TRACE("CListBox::DrawItem: an owner-drawn list box needs a class that draws its items\n");
}

void CListBox::MeasureItem(LPMEASUREITEMSTRUCT)
{
}

int CListBox::CompareItem(LPCOMPAREITEMSTRUCT)
{
    // Zero means "equal", so a sorted owner-drawn list gets no ordering from this default.
    return 0;
}

void CListBox::DeleteItem(LPDELETEITEMSTRUCT)
{
}

// Windows sends owner-draw messages to a control's parent; this is where the list box handles them
// itself. lParam points to the structure that matches the message, and pResult must be valid for
// the four cases handled here.
BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_DRAWITEM: DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); break;
    case WM_MEASUREITEM: MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)); break;
    // Returns at once so that the comparison result is not overwritten by the TRUE stored after
    // the switch.
    case WM_COMPAREITEM: *pResult = CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam)); return TRUE;
    case WM_DELETEITEM: DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam)); break;
    default: return CWnd::OnChildNotify(message, wParam, lParam, pResult);
    }
    *pResult = TRUE;
    return TRUE;
}

// CProgressCtrl

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    kvctrlInitClasses(ICC_PROGRESS_CLASS);
    return CWnd::Create(PROGRESS_CLASSW, nullptr, dwStyle, rect, pParentWnd, nID);
}

int CProgressCtrl::SetPos(int nPos) { return (int)SendMessage(PBM_SETPOS, (WPARAM)nPos); }

// CSpinButtonCtrl

BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    kvctrlInitClasses(ICC_UPDOWN_CLASS);
    return CWnd::Create(UPDOWN_CLASSW, nullptr, dwStyle, rect, pParentWnd, nID);
}

// The upper limit goes in the low word and the lower in the high word: 0 to 100 is sent as
// MAKELPARAM(100, 0).
void CSpinButtonCtrl::SetRange(short nLower, short nUpper) { SendMessage(UDM_SETRANGE, 0, MAKELPARAM(nUpper, nLower)); }

void CSpinButtonCtrl::GetRange(int& nLower, int& nUpper) const
{
    DWORD range = (DWORD)SendMessage(UDM_GETRANGE);
    // The cast to short restores the sign: a lower limit of -10 arrives as 0xFFF6 and would
    // otherwise read as 65526.
    nLower = (short)HIWORD(range);
    nUpper = (short)LOWORD(range);
}
