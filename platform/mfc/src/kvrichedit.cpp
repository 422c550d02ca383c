// CRichEditCtrl: the rich edit control's messages, and the loading of its library.
#include "kvafx.h"
#include "kvrichedit.h"

// Wraps a rich edit window so that nearly every method is one SendMessage call, with the arguments
// packed into the structure the message expects and the result cast back. Creation runs through
// CreateEx, which first makes sure the library that registers the window class is loaded. Text is
// read into CString buffers sized beforehand from a character range, and format structures pass
// through one helper that stamps their size. The text, selection and formatting live in the
// control, so the methods here keep no copy.
IMPLEMENT_DYNAMIC(CRichEditCtrl, CWnd)

BOOL AFXAPI AfxInitRichEdit5()
{
    // The library stays loaded for the process: its window class must outlive every window.
    static const HMODULE s_module = [] {
        // The static initializer runs once, so a failed load is remembered too: later calls return
        // FALSE without trying again.
        HMODULE module = ::LoadLibraryW(L"msftedit.dll");
        if (!module) {
            wchar_t text[128];
            swprintf(text, 128, L"AfxInitRichEdit5: msftedit.dll cannot be loaded (error %lu)\n", ::GetLastError());
            ::OutputDebugStringW(text);
        }
        return module;
    }();
    return s_module != nullptr;
}

namespace {

template <class Format>
Format& sized(Format& f)
{
    // The control tells structure versions apart by cbSize, so the overloads for CHARFORMATW and
    // CHARFORMAT2W can send the same message. Callers need not fill this field, but dwMask stays
    // theirs to set when applying a format.
    f.cbSize = sizeof(Format);
    return f;
}

} // namespace

BOOL CRichEditCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateEx(0, dwStyle, rect, pParentWnd, nID);
}

BOOL CRichEditCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // MSFTEDIT_CLASS is registered by the library as it loads, so window creation would fail
    // without this step.
    if (!AfxInitRichEdit5()) return FALSE;
    // The corners become a size here: left 10 and right 110 give a width of 100. The control ID
    // travels in the menu argument, as Windows expects for child windows.
    return CWnd::CreateEx(dwExStyle, MSFTEDIT_CLASS, nullptr, dwStyle, rect.left, rect.top, rect.right - rect.left,
                          rect.bottom - rect.top, pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr,
                          reinterpret_cast<HMENU>((UINT_PTR)nID));
}

long CRichEditCtrl::GetTextLength() const
{
    return (long)SendMessage(WM_GETTEXTLENGTH);
}

long CRichEditCtrl::GetTextLengthEx(DWORD dwFlags, UINT uCodePage) const
{
    GETTEXTLENGTHEX gtl = {dwFlags, uCodePage};
    return (long)SendMessage(EM_GETTEXTLENGTHEX, (WPARAM)&gtl);
}

int CRichEditCtrl::GetTextRange(int nFirstChar, int nLastChar, CString& refString) const
{
    // A negative end means the end of the text. GTL_PRECISE asks for an exact count, since the
    // buffer size below depends on it.
    if (nLastChar < 0) nLastChar = GetTextLengthEx(GTL_NUMCHARS | GTL_PRECISE);
    if (nLastChar <= nFirstChar) {
        refString.Empty();
        return 0;
    }
    // The extra character holds the terminating null: the range 2 to 5 needs 3 characters and a
    // buffer of 4.
    TEXTRANGEW tr = {{nFirstChar, nLastChar}, refString.GetBuffer(nLastChar - nFirstChar + 1)};
    // Leaves an empty string in the buffer should the message write nothing.
    tr.lpstrText[0] = 0;
    int n = (int)SendMessage(EM_GETTEXTRANGE, 0, (LPARAM)&tr);
    refString.ReleaseBuffer(n);
    return n;
}

CString CRichEditCtrl::GetSelText() const
{
    CHARRANGE cr;
    GetSel(cr);
    CString text;
    if (cr.cpMax <= cr.cpMin) return text;
    int n = (int)SendMessage(EM_GETSELTEXT, 0, (LPARAM)text.GetBuffer(cr.cpMax - cr.cpMin + 1));
    text.ReleaseBuffer(n);
    return text;
}

void CRichEditCtrl::ReplaceSel(LPCWSTR lpszNewText, BOOL bCanUndo)
{
    SendMessage(EM_REPLACESEL, (WPARAM)bCanUndo, (LPARAM)lpszNewText);
}

int CRichEditCtrl::GetLine(int nIndex, LPWSTR lpszBuffer, int nMaxLength) const
{
    if (nMaxLength <= 0) return 0;
    // EM_GETLINE reads the buffer's size from its first word and does not end the text with a null.
    lpszBuffer[0] = (wchar_t)(nMaxLength > 0xFFFF ? 0xFFFF : nMaxLength);
    int n = (int)SendMessage(EM_GETLINE, (WPARAM)nIndex, (LPARAM)lpszBuffer);
    // When the line fills the buffer there is no room for a null, so callers must rely on the
    // returned count.
    if (n < nMaxLength) lpszBuffer[n] = 0;
    return n;
}

void CRichEditCtrl::GetSel(CHARRANGE& cr) const
{
    SendMessage(EM_EXGETSEL, 0, (LPARAM)&cr);
}

void CRichEditCtrl::GetSel(long& nStartChar, long& nEndChar) const
{
    CHARRANGE cr;
    GetSel(cr);
    nStartChar = cr.cpMin;
    nEndChar = cr.cpMax;
}

void CRichEditCtrl::SetSel(CHARRANGE& cr)
{
    SendMessage(EM_EXSETSEL, 0, (LPARAM)&cr);
}

void CRichEditCtrl::SetSel(long nStartChar, long nEndChar)
{
    // The range 0 to -1 selects the whole text.
    CHARRANGE cr = {nStartChar, nEndChar};
    SetSel(cr);
}

WORD CRichEditCtrl::GetSelectionType() const
{
    return (WORD)SendMessage(EM_SELECTIONTYPE);
}

int CRichEditCtrl::GetLineCount() const
{
    return (int)SendMessage(EM_GETLINECOUNT);
}

int CRichEditCtrl::LineIndex(int nLine) const
{
    return (int)SendMessage(EM_LINEINDEX, (WPARAM)nLine);
}

int CRichEditCtrl::LineLength(int nLine) const
{
    return (int)SendMessage(EM_LINELENGTH, (WPARAM)nLine);
}

long CRichEditCtrl::LineFromChar(long nIndex) const
{
    return (long)SendMessage(EM_EXLINEFROMCHAR, 0, (LPARAM)nIndex);
}

CPoint CRichEditCtrl::PosFromChar(UINT nChar) const
{
    POINTL pt = {0, 0};
    // Rich edit writes the position through wParam, whereas a plain edit control packs it into the
    // return value.
    SendMessage(EM_POSFROMCHAR, (WPARAM)&pt, (LPARAM)nChar);
    return CPoint((int)pt.x, (int)pt.y);
}

DWORD CRichEditCtrl::GetDefaultCharFormat(CHARFORMAT2W& cf) const
{
    return (DWORD)SendMessage(EM_GETCHARFORMAT, SCF_DEFAULT, (LPARAM)&sized(cf));
}

DWORD CRichEditCtrl::GetSelectionCharFormat(CHARFORMATW& cf) const
{
    // The returned mask keeps only the attributes that are uniform across the selection, so check
    // it before trusting a field.
    return (DWORD)SendMessage(EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&sized(cf));
}

DWORD CRichEditCtrl::GetSelectionCharFormat(CHARFORMAT2W& cf) const
{
    return (DWORD)SendMessage(EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&sized(cf));
}

BOOL CRichEditCtrl::SetSelectionCharFormat(CHARFORMATW& cf)
{
    return (BOOL)SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&sized(cf));
}

DWORD CRichEditCtrl::GetParaFormat(PARAFORMAT& pf) const
{
    return (DWORD)SendMessage(EM_GETPARAFORMAT, 0, (LPARAM)&sized(pf));
}

DWORD CRichEditCtrl::GetParaFormat(PARAFORMAT2& pf) const
{
    return (DWORD)SendMessage(EM_GETPARAFORMAT, 0, (LPARAM)&sized(pf));
}

BOOL CRichEditCtrl::SetParaFormat(PARAFORMAT& pf)
{
    return (BOOL)SendMessage(EM_SETPARAFORMAT, 0, (LPARAM)&sized(pf));
}

DWORD CRichEditCtrl::GetEventMask() const
{
    return (DWORD)SendMessage(EM_GETEVENTMASK);
}

DWORD CRichEditCtrl::SetEventMask(DWORD dwEventMask)
{
    // Returns the previous mask, which lets a caller silence notifications and restore them
    // afterwards.
    return (DWORD)SendMessage(EM_SETEVENTMASK, 0, (LPARAM)dwEventMask);
}

void CRichEditCtrl::LimitText(long nChars)
{
    SendMessage(EM_EXLIMITTEXT, 0, (LPARAM)nChars);
}

long CRichEditCtrl::GetLimitText() const
{
    return (long)SendMessage(EM_GETLIMITTEXT);
}

long CRichEditCtrl::FindText(DWORD dwFlags, FINDTEXTEXW* pFindText) const
{
    // Returns -1 when nothing matches; otherwise the match's range is also stored in chrgText.
    return (long)SendMessage(EM_FINDTEXTEXW, (WPARAM)dwFlags, (LPARAM)pFindText);
}

long CRichEditCtrl::StreamIn(int nFormat, EDITSTREAM& es)
{
    // The control calls the callback in es repeatedly before this returns, so its cookie must stay
    // valid only until then.
    return (long)SendMessage(EM_STREAMIN, (WPARAM)nFormat, (LPARAM)&es);
}

long CRichEditCtrl::StreamOut(int nFormat, EDITSTREAM& es)
{
    return (long)SendMessage(EM_STREAMOUT, (WPARAM)nFormat, (LPARAM)&es);
}

BOOL CRichEditCtrl::CanUndo() const { return (BOOL)SendMessage(EM_CANUNDO); }
BOOL CRichEditCtrl::CanRedo() const { return (BOOL)SendMessage(EM_CANREDO); }
BOOL CRichEditCtrl::Undo() { return (BOOL)SendMessage(EM_UNDO); }
BOOL CRichEditCtrl::Redo() { return (BOOL)SendMessage(EM_REDO); }
void CRichEditCtrl::EmptyUndoBuffer() { SendMessage(EM_EMPTYUNDOBUFFER); }

BOOL CRichEditCtrl::GetModify() const { return (BOOL)SendMessage(EM_GETMODIFY); }
void CRichEditCtrl::SetModify(BOOL bModified) { SendMessage(EM_SETMODIFY, (WPARAM)bModified); }

BOOL CRichEditCtrl::SetTargetDevice(HDC hDC, long lLineWidth)
{
    return (BOOL)SendMessage(EM_SETTARGETDEVICE, (WPARAM)hDC, (LPARAM)lLineWidth);
}

void CRichEditCtrl::Copy() { SendMessage(WM_COPY); }
void CRichEditCtrl::Cut() { SendMessage(WM_CUT); }
void CRichEditCtrl::Paste() { SendMessage(WM_PASTE); }
void CRichEditCtrl::Clear() { SendMessage(WM_CLEAR); }
// A format of 0 asks about any format now on the clipboard.
BOOL CRichEditCtrl::CanPaste(UINT nFormat) const { return (BOOL)SendMessage(EM_CANPASTE, (WPARAM)nFormat); }
