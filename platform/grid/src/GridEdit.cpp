// The in-place editor: ends or continues the edit on the kit's keys, asks the control's and the
// data source's OnEditVerify for every other key and character.
#include "GridImpl.h"

IMPLEMENT_DYNAMIC(CUGEditBase, CEdit)
IMPLEMENT_DYNCREATE(CUGEdit, CUGEditBase)

CUGEditBase::CUGEditBase() : m_ctrl(nullptr), m_finishing(FALSE) {}
CUGEditBase::~CUGEditBase() = default;
CUGEdit::CUGEdit() = default;
CUGEdit::~CUGEdit() = default;

namespace {

bool isEndKey(WPARAM key)
{
    return key == VK_RETURN || key == VK_TAB || key == VK_ESCAPE;
}

// Whether the caret is on the first (or last) line, so that Up (or Down) leaves the editor.
bool caretOnEdgeLine(HWND edit, bool last)
{
    const LRESULT line = SendMessageW(edit, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0);
    const LRESULT lines = SendMessageW(edit, EM_GETLINECOUNT, 0, 0);
    return last ? line >= lines - 1 : line == 0;
}

// Asks the data source, then the control, whether the edited cell takes the key (each may change
// it); false when either refuses it or clears it.
bool editVerified(CUGCtrl* ctrl, CWnd* edit, WPARAM* wParam)
{
    UINT key = static_cast<UINT>(*wParam);
    const CUGGridInfo& gi = *ctrl->m_GI;
    if (!ctrl->GetDataSource(ctrl->GetDefDataSource())->OnEditVerify(gi.m_editCol, gi.m_editRow, edit, &key) ||
        !ctrl->OnEditVerify(gi.m_editCol, gi.m_editRow, edit, &key) || key == 0)
        return false;
    *wParam = key;
    return true;
}

} // namespace

// Enter, Tab and Escape reach the editor before a dialog or an accelerator table can take them.
BOOL CUGEditBase::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && isEndKey(pMsg->wParam)) {
        TranslateMessage(pMsg);
        DispatchMessageW(pMsg);
        return TRUE;
    }
    return CEdit::PreTranslateMessage(pMsg);
}

LRESULT CUGEditBase::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const bool editing = m_ctrl && m_ctrl->m_GI->m_editInProgress;
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    case WM_KEYDOWN: {
        if (!editing)
            break;
        const bool shift = GetKeyState(VK_SHIFT) & 0x8000;
        switch (wParam) {
        case VK_RETURN: Finish(FALSE, TRUE, 0, 1); return 0;
        case VK_TAB: Finish(FALSE, TRUE, shift ? -1 : 1, 0); return 0;
        case VK_ESCAPE: Finish(TRUE, FALSE, 0, 0); return 0;
        case VK_UP:
            if (caretOnEdgeLine(m_hWnd, false)) { Finish(FALSE, TRUE, 0, -1); return 0; }
            break;
        case VK_DOWN:
            if (caretOnEdgeLine(m_hWnd, true)) { Finish(FALSE, TRUE, 0, 1); return 0; }
            break;
        default: break;
        }
        if (!editVerified(m_ctrl, this, &wParam))
            return 0;
        break;
    }
    case WM_CHAR: {
        // The end keys' characters would beep or break the line.
        if (wParam == L'\r' || wParam == L'\t' || wParam == 27)
            return 0;
        if (!editing)
            break;
        if (!editVerified(m_ctrl, this, &wParam))
            return 0;
        break;
    }
    case WM_KILLFOCUS:
        if (editing)
            Finish(FALSE, FALSE, 0, 0);
        break;
    default:
        break;
    }
    return CEdit::WindowProc(message, wParam, lParam);
}

void CUGEditBase::Finish(BOOL cancel, BOOL continueEdit, int colStep, long rowStep)
{
    if (m_finishing || !m_ctrl || !m_ctrl->m_GI->m_editInProgress)
        return;
    m_finishing = TRUE;
    CString text;
    GetWindowText(text);
    const CUGGridInfo& gi = *m_ctrl->m_GI;
    m_ctrl->EditCtrlFinished(text, cancel, continueEdit, gi.m_editCol + colStep, gi.m_editRow + rowStep);
    m_finishing = FALSE;
}
