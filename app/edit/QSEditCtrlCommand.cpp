#include "QSEditCtrlCommand.h"

#include <utility>

IMPLEMENT_DYNAMIC(CQSEditCtrlCommand, CQSCommand)

namespace {

CHARRANGE snapNormalised(CHARRANGE r)
{
    if (r.cpMin > r.cpMax) std::swap(r.cpMin, r.cpMax);
    return r;
}

CHARRANGE snapSelectionOf(CWnd* control)
{
    DWORD start = 0, end = 0;
    if (control && control->GetSafeHwnd())
        ::SendMessageW(control->GetSafeHwnd(), EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
    return snapNormalised(CHARRANGE{(LONG)start, (LONG)end});
}

CString snapTextOf(CWnd* control)
{
    CString text;
    if (control && control->GetSafeHwnd()) control->GetWindowText(text);
    return text;
}

} // namespace

CQSEditCtrlCommand::CQSEditCtrlCommand(CWnd* control)
    : m_pControl(control), m_crBefore(snapSelectionOf(control)), m_sTextBefore(snapTextOf(control))
{
}

CQSEditCtrlCommand::CQSEditCtrlCommand(CWnd* control, const CHARRANGE& selectionBefore, const CString& textBefore)
    : m_pControl(control), m_crBefore(snapNormalised(selectionBefore)), m_sTextBefore(textBefore)
{
}

void CQSEditCtrlCommand::Restore(const CString& text, const CHARRANGE& selection, LONG caret)
{
    HWND hwnd = m_pControl->GetSafeHwnd();
    ::SendMessageW(hwnd, WM_SETTEXT, 0, (LPARAM)text.GetString());
    ::SendMessageW(hwnd, EM_SETSEL, (WPARAM)caret, (LPARAM)caret);
    ::PostMessageW(hwnd, EM_SCROLLCARET, 0, 0);
    ::SendMessageW(hwnd, EM_SETSEL, (WPARAM)selection.cpMin, (LPARAM)selection.cpMax);
}

BOOL CQSEditCtrlCommand::Undo()
{
    if (!m_pControl || !m_pControl->GetSafeHwnd()) return FALSE;
    m_crAfter = snapSelectionOf(m_pControl);
    m_sTextAfter = snapTextOf(m_pControl);
    Restore(m_sTextBefore, m_crBefore, m_crBefore.cpMax);
    return TRUE;
}

BOOL CQSEditCtrlCommand::Redo()
{
    if (!m_pControl || !m_pControl->GetSafeHwnd()) return FALSE;
    Restore(m_sTextAfter, m_crAfter, m_crAfter.cpMin);
    return TRUE;
}

SIZE_T CQSEditCtrlCommand::GetMemorySize() const
{
    return sizeof(*this) + ((SIZE_T)m_sTextBefore.GetLength() + (SIZE_T)m_sTextAfter.GetLength()) * sizeof(WCHAR);
}

// Undoing a group of snapshots of one control ends at the first one's text, and redoing it at the
// text the first undo finds: the later snapshots of the group add nothing but memory.
BOOL CQSEditCtrlCommand::Absorb(CQSCommand* next)
{
    if (!next || !next->IsKindOf(RUNTIME_CLASS(CQSEditCtrlCommand))) return FALSE;
    return static_cast<CQSEditCtrlCommand*>(next)->m_pControl == m_pControl;
}
