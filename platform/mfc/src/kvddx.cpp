// Dialog data exchange and validation over the controls of a dialog.
#include "kvafx.h"
#include "kvinternal.h"
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cwchar>

// bSaveAndValidate sets the direction of the whole exchange: nonzero moves control contents into
// members, zero fills the controls from them. m_idLastControl starts at 0, which Fail reads as no
// control to focus.
CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd), m_idLastControl(0), m_bEditLastControl(FALSE)
{
}

// Records the control as the one that Fail and DDV_MaxChars refer to, and clears the edit mark,
// which PrepareEditCtrl sets again afterwards. A missing control throws instead of giving null, so
// callers use the handle untested.
HWND CDataExchange::PrepareCtrl(int nIDC)
{
    HWND hWnd = ::GetDlgItem(m_pDlgWnd->GetSafeHwnd(), nIDC);
    m_idLastControl = nIDC;
    m_bEditLastControl = FALSE;
    if (!hWnd) {
        // A member bound to a control the template lacks: the exchange fails rather than skip it.
        TRACE("data exchange: no control %d\n", nIDC);
        AfxThrowUserException();
    }
    return hWnd;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC)
{
    HWND hWnd = PrepareCtrl(nIDC);
    m_bEditLastControl = TRUE;
    return hWnd;
}

// Ends the exchange by exception and does not return; CDialog::UpdateData catches the
// CUserException and answers FALSE. When saving, the focus first goes to the last prepared
// control, and an edit gets its whole text selected for retyping.
void CDataExchange::Fail()
{
    HWND control = m_idLastControl ? ::GetDlgItem(m_pDlgWnd->GetSafeHwnd(), m_idLastControl) : nullptr;
    if (m_bSaveAndValidate && control) {
        ::SetFocus(control);
        if (m_bEditLastControl) ::SendMessageW(control, EM_SETSEL, 0, -1);
    }
    AfxThrowUserException();
}

namespace {

CString ddxWindowText(HWND hWnd)
{
    CString text;
    int n = ::GetWindowTextLengthW(hWnd);
    int got = ::GetWindowTextW(hWnd, text.GetBuffer(n + 1), n + 1);
    text.ReleaseBuffer(got);
    return text;
}

[[noreturn]] void ddxFail(CDataExchange* pDX, LPCWSTR message)
{
    // The box comes first: Fail throws, and the focus it sets must not be lost to the box.
    AfxMessageBox(message, MB_ICONEXCLAMATION);
    pDX->Fail();
}

// The whole text as one number; blanks around it are allowed, nothing else.
bool ddxParseLong(const CString& text, long long minVal, long long maxVal, long long& out)
{
    CString t = text;
    t.Trim();
    if (t.IsEmpty()) return false;
    wchar_t* end = nullptr;
    // wcstoll reports overflow through errno and does not reset it, so an old ERANGE would reject
    // a good number.
    errno = 0;
    long long v = std::wcstoll(t.GetString(), &end, 10);
    // Text without digits leaves end at its start, so the *end test covers it too: 12 passes, 12x
    // and abc fail. On failure out is untouched.
    if (errno == ERANGE || !end || *end != 0 || v < minVal || v > maxVal) return false;
    out = v;
    return true;
}

bool ddxParseDouble(const CString& text, double& out)
{
    CString t = text;
    t.Trim();
    if (t.IsEmpty()) return false;
    wchar_t* end = nullptr;
    errno = 0;
    double v = std::wcstod(t.GetString(), &end);
    if (errno == ERANGE || !end || *end != 0) return false;
    out = v;
    return true;
}

void ddxInteger(CDataExchange* pDX, int nIDC, int& value)
{
    HWND hWnd = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        long long v = 0;
        // Parsed as long long, so that 2147483648, one beyond int, fails the range test instead of
        // wrapping in the cast. ddxFail throws, so a bad entry leaves value as it was.
        if (!ddxParseLong(ddxWindowText(hWnd), INT_MIN, INT_MAX, v)) {
            CString message;
            message.Format(L"Enter an integer between %d and %d.", INT_MIN, INT_MAX);
            ddxFail(pDX, message);
        }
        value = (int)v;
    } else {
        CString text;
        text.Format(L"%d", value);
        ::SetWindowTextW(hWnd, text);
    }
}

void ddxFloating(CDataExchange* pDX, int nIDC, double& value, int digits)
{
    HWND hWnd = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        double v = 0;
        if (!ddxParseDouble(ddxWindowText(hWnd), v)) ddxFail(pDX, L"Enter a number.");
        value = v;
    } else {
        CString text;
        text.Format(L"%.*g", digits, value);
        ::SetWindowTextW(hWnd, text);
    }
}

bool isComboList(HWND hWnd)
{
    // The two low style bits hold the combo kind as a number, not as flags: CBS_DROPDOWN is 2 and
    // CBS_DROPDOWNLIST is 3, so testing one bit would confuse them.
    return (GetWindowLongPtrW(hWnd, GWL_STYLE) & 0x3) == CBS_DROPDOWNLIST;
}

CString comboItemText(HWND hWnd, int index)
{
    CString text;
    int n = (int)::SendMessageW(hWnd, CB_GETLBTEXTLEN, (WPARAM)index, 0);
    // Index -1, no selection, ends here with an empty string.
    if (n == CB_ERR) return text;
    int got = (int)::SendMessageW(hWnd, CB_GETLBTEXT, (WPARAM)index, (LPARAM)text.GetBuffer(n + 1));
    text.ReleaseBuffer(got == CB_ERR ? 0 : got);
    return text;
}

bool isRadioButton(HWND hWnd)
{
    return (::SendMessageW(hWnd, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) != 0;
}

// Checks only while saving, and both bounds are allowed. format must take minVal and maxVal in
// that order, with matching types.
template <typename T>
void ddvRange(CDataExchange* pDX, T value, T minVal, T maxVal, LPCWSTR format)
{
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
    CString message;
    message.Format(format, minVal, maxVal);
    ddxFail(pDX, message);
}

} // namespace

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND hWnd = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) value = ddxWindowText(hWnd);
    else ::SetWindowTextW(hWnd, value);
}

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, int& value)
{
    ddxInteger(pDX, nIDC, value);
}

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, double& value)
{
    ddxFloating(pDX, nIDC, value, DBL_DIG);
}

void AFXAPI DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    HWND hWnd = pDX->PrepareCtrl(nIDC);
    // Reads 0, 1 or 2 (unchecked, checked, indeterminate); when loading, a value outside that
    // range, such as -1 or 3, shows as unchecked.
    if (pDX->m_bSaveAndValidate) value = (int)::SendMessageW(hWnd, BM_GETCHECK, 0, 0);
    else ::SendMessageW(hWnd, BM_SETCHECK, (WPARAM)(value < 0 || value > 2 ? 0 : value), 0);
}

// Maps a radio group to the zero-based position of its checked button, -1 for none. nIDC must be
// the group's first button, as the walk runs forward until the next WS_GROUP window; other
// controls in between use up no index. With buttons A, B, C and value 1, loading checks B and
// clears the others.
void AFXAPI DDX_Radio(CDataExchange* pDX, int nIDC, int& value)
{
    HWND first = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) value = -1;
    int index = 0;
    for (HWND hWnd = first; hWnd; hWnd = ::GetWindow(hWnd, GW_HWNDNEXT)) {
        if (hWnd != first && (GetWindowLongPtrW(hWnd, GWL_STYLE) & WS_GROUP)) break;
        if (!isRadioButton(hWnd)) continue;
        if (pDX->m_bSaveAndValidate) {
            if (::SendMessageW(hWnd, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
        } else {
            ::SendMessageW(hWnd, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        ++index;
    }
}

void AFXAPI DDX_CBString(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND hWnd = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        if (isComboList(hWnd)) value = comboItemText(hWnd, (int)::SendMessageW(hWnd, CB_GETCURSEL, 0, 0));
        else value = ddxWindowText(hWnd);
    } else if (::SendMessageW(hWnd, CB_SELECTSTRING, (WPARAM)-1, (LPARAM)value.GetString()) == CB_ERR) {
        // No matching item: a drop-down list can only lose its selection, while a combo with an
        // edit part shows the value as typed text.
        if (isComboList(hWnd)) ::SendMessageW(hWnd, CB_SETCURSEL, (WPARAM)-1, 0);
        else ::SetWindowTextW(hWnd, value);
    }
}

void AFXAPI DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index)
{
    HWND hWnd = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) index = (int)::SendMessageW(hWnd, CB_GETCURSEL, 0, 0);
    else ::SendMessageW(hWnd, CB_SETCURSEL, (WPARAM)index, 0);
}

void AFXAPI DDX_LBString(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND hWnd = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        int index = (int)::SendMessageW(hWnd, LB_GETCURSEL, 0, 0);
        value.Empty();
        if (index == LB_ERR) return;
        int n = (int)::SendMessageW(hWnd, LB_GETTEXTLEN, (WPARAM)index, 0);
        int got = (int)::SendMessageW(hWnd, LB_GETTEXT, (WPARAM)index, (LPARAM)value.GetBuffer(n + 1));
        value.ReleaseBuffer(got == LB_ERR ? 0 : got);
    } else if (::SendMessageW(hWnd, LB_SELECTSTRING, (WPARAM)-1, (LPARAM)value.GetString()) == LB_ERR) {
        ::SendMessageW(hWnd, LB_SETCURSEL, (WPARAM)-1, 0);
    }
}

void AFXAPI DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // An exchange can run many times, but the window is attached once; later passes stop here and
    // leave the last-control record unchanged.
    if (rControl.GetSafeHwnd()) return;
    HWND hWnd = pDX->PrepareCtrl(nIDC);
    if (!rControl.SubclassWindow(hWnd)) {
        TRACE("data exchange: control %d already has an object\n", nIDC);
        AfxThrowUserException();
    }
}

// While loading, the limit goes to the last prepared edit, so the call must follow DDX_Text for
// the same control. While saving, a text of exactly nChars still passes.
void AFXAPI DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars)
{
    if (!pDX->m_bSaveAndValidate) {
        // The edit refuses longer input from the start.
        if (pDX->m_idLastControl && pDX->m_bEditLastControl)
            ::SendDlgItemMessageW(pDX->m_pDlgWnd->GetSafeHwnd(), pDX->m_idLastControl, EM_LIMITTEXT, (WPARAM)nChars, 0);
        return;
    }
    if (value.GetLength() <= nChars) return;
    CString message;
    message.Format(L"Enter no more than %d characters.", nChars);
    ddxFail(pDX, message);
}

void AFXAPI DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal)
{
    ddvRange(pDX, value, minVal, maxVal, L"Enter an integer between %d and %d.");
}

