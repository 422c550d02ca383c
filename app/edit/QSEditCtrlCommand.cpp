#include "QSEditCtrlCommand.h"

#include "QSEditCtrl.h"

#include <algorithm>
#include <utility>

IMPLEMENT_DYNAMIC(CQSEditCtrlCommand, CQSCommand)

namespace {

// A stretch takes this many characters more on each side: an edit that removes a little more than
// it announced (the second half of a surrogate pair) stays inside it.
constexpr LONG kSnapMargin = 2;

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

// True when pos lies between the CR and the LF of a line break: the text block deletes and inserts
// such a pair only whole, so a stretch never starts or ends there.
bool snapSplitsBreak(const CQSEditCtrl& control, LONG pos)
{
    if (pos <= 0 || pos >= control.GetTextLength()) return false;
    CString two;
    control.GetRangeText(two, pos - 1, pos + 1);
    return two.GetLength() == 2 && two[0] == L'\r' && two[1] == L'\n';
}

// The range with its margin, inside the control's text and on whole line breaks.
CHARRANGE snapWidened(const CQSEditCtrl& control, CHARRANGE r)
{
    const LONG length = control.GetTextLength();
    r = snapNormalised(r);
    r.cpMin = std::clamp<LONG>(r.cpMin - kSnapMargin, 0, length);
    r.cpMax = std::clamp<LONG>(r.cpMax + kSnapMargin, r.cpMin, length);
    if (snapSplitsBreak(control, r.cpMin)) r.cpMin--;
    if (snapSplitsBreak(control, r.cpMax)) r.cpMax++;
    return r;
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

CQSEditCtrlCommand::CQSEditCtrlCommand(CQSEditCtrl* control, const CHARRANGE& range)
    : m_pControl(control), m_bSnapshot(FALSE), m_crBefore(snapSelectionOf(control))
{
    const LONG length = control->GetTextLength();
    const CHARRANGE r = snapWidened(*control, range);
    m_nStart = r.cpMin;
    m_nTail = length - r.cpMax;
    control->GetRangeText(m_sTextBefore, r.cpMin, r.cpMax);
}

CQSEditCtrl* CQSEditCtrlCommand::StretchControl() const
{
    if (m_bSnapshot || !m_pControl || !m_pControl->GetSafeHwnd()) return nullptr;
    return static_cast<CQSEditCtrl*>(m_pControl);
}

void CQSEditCtrlCommand::Extend(const CHARRANGE& range)
{
    CQSEditCtrl* control = StretchControl();
    if (!control) return;
    const LONG length = control->GetTextLength();
    const LONG end = length - m_nTail;
    const CHARRANGE r = snapWidened(*control, range);
    CString add;
    if (r.cpMin < m_nStart) {
        control->GetRangeText(add, r.cpMin, m_nStart);
        m_sTextBefore.Insert(0, add);
        if (m_bUndone) m_sTextAfter.Insert(0, add);
        m_nStart = r.cpMin;
    }
    if (r.cpMax > end) {
        control->GetRangeText(add, std::max(end, m_nStart), r.cpMax);
        m_sTextBefore += add;
        if (m_bUndone) m_sTextAfter += add;
        m_nTail = length - r.cpMax;
    }
}

void CQSEditCtrlCommand::Restore(const CString& text, const CHARRANGE& selection, LONG caret)
{
    HWND hwnd = m_pControl->GetSafeHwnd();
    CQSEditCtrl* control = DYNAMIC_DOWNCAST(CQSEditCtrl, m_pControl);
    const BOOL wasRestoring = control ? control->m_bRestoringUndo : FALSE;
    if (control) control->m_bRestoringUndo = TRUE;
    ::SendMessageW(hwnd, WM_SETTEXT, 0, (LPARAM)text.GetString());
    if (control) control->m_bRestoringUndo = wasRestoring;
    ::SendMessageW(hwnd, EM_SETSEL, (WPARAM)caret, (LPARAM)caret);
    ::PostMessageW(hwnd, EM_SCROLLCARET, 0, 0);
    ::SendMessageW(hwnd, EM_SETSEL, (WPARAM)selection.cpMin, (LPARAM)selection.cpMax);
}

void CQSEditCtrlCommand::RestoreStretch(LONG end, const CString& text, const CHARRANGE& selection, LONG caret)
{
    CQSEditCtrl* control = static_cast<CQSEditCtrl*>(m_pControl);
    control->ReplaceForUndo(CHARRANGE{m_nStart, end}, text);
    HWND hwnd = control->GetSafeHwnd();
    ::SendMessageW(hwnd, EM_SETSEL, (WPARAM)caret, (LPARAM)caret);
    ::PostMessageW(hwnd, EM_SCROLLCARET, 0, 0);
    ::SendMessageW(hwnd, EM_SETSEL, (WPARAM)selection.cpMin, (LPARAM)selection.cpMax);
}

BOOL CQSEditCtrlCommand::Undo()
{
    if (!m_pControl || !m_pControl->GetSafeHwnd()) return FALSE;
    m_crAfter = snapSelectionOf(m_pControl);
    if (m_bSnapshot) {
        m_sTextAfter = snapTextOf(m_pControl);
        Restore(m_sTextBefore, m_crBefore, m_crBefore.cpMax);
        return TRUE;
    }
    CQSEditCtrl* control = StretchControl();
    const LONG end = control->GetTextLength() - m_nTail;
    if (end < m_nStart) return FALSE; // the text is no longer the one the step knows
    control->GetRangeText(m_sTextAfter, m_nStart, end);
    m_bUndone = TRUE;
    RestoreStretch(end, m_sTextBefore, m_crBefore, m_crBefore.cpMax);
    return TRUE;
}

BOOL CQSEditCtrlCommand::Redo()
{
    if (!m_pControl || !m_pControl->GetSafeHwnd()) return FALSE;
    if (m_bSnapshot) {
        Restore(m_sTextAfter, m_crAfter, m_crAfter.cpMin);
        return TRUE;
    }
    CQSEditCtrl* control = StretchControl();
    const LONG end = control->GetTextLength() - m_nTail;
    if (!m_bUndone || end < m_nStart) return FALSE;
    RestoreStretch(end, m_sTextAfter, m_crAfter, m_crAfter.cpMin);
    return TRUE;
}

SIZE_T CQSEditCtrlCommand::GetMemorySize() const
{
    return sizeof(*this) + ((SIZE_T)m_sTextBefore.GetLength() + (SIZE_T)m_sTextAfter.GetLength()) * sizeof(WCHAR);
}

// Undoing a group of steps of one control ends at the first one's text, and redoing it at the text
// the first undo finds: a snapshot needs nothing of the later steps, a stretch grows to cover them.
BOOL CQSEditCtrlCommand::Absorb(CQSCommand* next)
{
    if (!next || !next->IsKindOf(RUNTIME_CLASS(CQSEditCtrlCommand))) return FALSE;
    const auto* step = static_cast<CQSEditCtrlCommand*>(next);
    if (step->m_pControl != m_pControl) return FALSE;
    if (CQSEditCtrl* control = StretchControl()) {
        const LONG length = control->GetTextLength();
        Extend(step->m_bSnapshot ? CHARRANGE{0, length} : CHARRANGE{step->m_nStart, length - step->m_nTail});
    }
    return TRUE;
}
