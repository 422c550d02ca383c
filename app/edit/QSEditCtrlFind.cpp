// CQSEditCtrl: Find, Mark All, Replace, Replace All and Find Again, with the answer to the replace
// dialog's requests. Searches run forward over plain text through EM_FINDTEXTEX.
#include "QSEditCtrl.h"

#include "QSEditDlgIds.h"
#include "QSEditState.h"
#include "QSFindDlg.h"
#include "QSReplaceDlg.h"

#include <algorithm>
#include <vector>

namespace {

// Longer selections are not taken as a find text (they are rarely what one looks for).
constexpr int selectionAsFindLimit = 128;

// The replace dialogs now open: the registered message can come from any process, so its lParam
// is used only when it is one of them.
std::vector<CQSReplaceDlg*>& openReplaceDialogs()
{
    static std::vector<CQSReplaceDlg*> dialogs;
    return dialogs;
}

struct OpenReplaceDialog {
    explicit OpenReplaceDialog(CQSReplaceDlg* dialog) : dialog(dialog) { openReplaceDialogs().push_back(dialog); }
    ~OpenReplaceDialog()
    {
        auto& all = openReplaceDialogs();
        all.erase(std::remove(all.begin(), all.end(), dialog), all.end());
    }
    CQSReplaceDlg* dialog;
};

DWORD findFlags(const QSEDITSTATE& state)
{
    return (state.bWholeWord ? FR_WHOLEWORD : 0) | (state.bMatchCase ? FR_MATCHCASE : 0);
}

// The first match of text in range, or {-1, -1}.
CHARRANGE findIn(CWnd& ctrl, DWORD flags, const CString& text, CHARRANGE range)
{
    if (text.IsEmpty() || range.cpMin < 0 || range.cpMax <= range.cpMin) return {-1, -1};
    FINDTEXTEXW find{};
    find.chrg = range;
    find.lpstrText = text.GetString();
    if (ctrl.SendMessage(EM_FINDTEXTEX, flags, (LPARAM)&find) < 0) return {-1, -1};
    return find.chrgText;
}

// The selection's text as the find text, when it is short enough to be one.
void takeSelectionAsFind(CRchRichEditCtrl& ctrl, QSEDITSTATE& state)
{
    int start = 0, end = 0;
    ctrl.GetSel(start, end);
    if (start == end || end - start >= selectionAsFindLimit) return;
    CString text;
    ctrl.GetSelText(text);
    state.strFind = text;
}

// Moves the dialog out of the caret's way: below it near the top of the screen (when it fits),
// else above it.
void moveOffCaret(CRchRichEditCtrl& ctrl, CWnd& dialog)
{
    if (!dialog.GetSafeHwnd()) return;
    POINT caret = ctrl.PosFromChar(ctrl.GetTextBlock().GetCaret());
    ::ClientToScreen(ctrl.m_hWnd, &caret);
    RECT rc;
    ::GetWindowRect(dialog.m_hWnd, &rc);
    if (!::PtInRect(&rc, caret)) return;
    const int height = rc.bottom - rc.top;
    int top;
    if (caret.y <= height) {
        if (caret.y + height >= ::GetSystemMetrics(SM_CYSCREEN)) return;
        top = caret.y + 40;
    } else {
        top = caret.y - 20 - height;
    }
    ::SetWindowPos(dialog.m_hWnd, nullptr, rc.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Replaces every match in the selection (scope Selection) or the whole text, as one undo step.
BOOL replaceAll(CQSEditCtrl& ctrl, const QSEDITSTATE& state, BOOL inSelection)
{
    int selStart = 0, selEnd = 0;
    ctrl.GetSel(selStart, selEnd);
    CHARRANGE range = inSelection ? CHARRANGE{selStart, selEnd} : CHARRANGE{0, ctrl.GetTextLength()};
    const int d = state.strFind.GetLength() - state.strReplace.GetLength();
    const DWORD flags = findFlags(state);
    int replaced = 0;
    ctrl.GetUndoProcessor().BeginGroup();
    CHARRANGE found = findIn(ctrl, flags, state.strFind, range);
    if (found.cpMin < 0) {
        ctrl.SetFindRestart(TRUE);
        ctrl.OnNotFound(state.strFind);
    }
    while (found.cpMin >= 0) {
        const int before = ctrl.GetTextLength();
        ctrl.SetSel(found.cpMin, found.cpMax);
        ctrl.ReplaceSel(state.strReplace, TRUE);
        // A refused edit (read-only, protected) leaves the text: stop rather than loop on it.
        if (ctrl.GetTextLength() != before - d) break;
        replaced++;
        range.cpMin = found.cpMax - d;
        range.cpMax -= d;
        found = findIn(ctrl, flags, state.strFind, range);
    }
    ctrl.SetFindRestart(TRUE);
    if (inSelection) selEnd = range.cpMax;
    ctrl.SetSel(selStart, selEnd);
    ctrl.GetUndoProcessor().EndGroup();
    return replaced > 0;
}

} // namespace

BOOL CQSEditCtrl::SelectionMatches(LPCWSTR text, BOOL matchCase)
{
    int start = 0, end = 0;
    GetSel(start, end);
    const int n = text ? (int)wcslen(text) : 0;
    if (n == 0 || end - start != n) return FALSE;
    CString selected;
    GetSelText(selected);
    return matchCase ? selected.Compare(text) == 0 : selected.CompareNoCase(text) == 0;
}

BOOL CQSEditCtrl::FindNext(QSEDITSTATE& state)
{
    int start = 0, end = 0;
    GetSel(start, end);
    if (m_bFindRestart) {
        m_nFindOrigin = start;
        m_bFindRestart = FALSE;
    }
    const int length = GetTextLength();
    const DWORD flags = findFlags(state);
    // After a wrap the origin is negative and the search ends where the cycle began; an edit may
    // have shortened the text meanwhile, so the end never goes below 0 (a negative end would
    // mean the whole text).
    const int last = m_nFindOrigin < 0 ? std::max(0, length + m_nFindOrigin) : length;
    CHARRANGE found = findIn(*this, flags, state.strFind, {start + (start != end ? 1 : 0), last});
    if (found.cpMin < 0 && m_nFindOrigin >= 1) {
        found = findIn(*this, flags, state.strFind, {0, std::min(m_nFindOrigin, length)});
        m_nFindOrigin -= length;
    }
    if (found.cpMin < 0) return FALSE;
    SetSel(found.cpMin, found.cpMax);
    PostScrollCaret();
    return TRUE;
}

BOOL CQSEditCtrl::RepeatFind()
{
    QSEDITSTATE& state = QSEDITSTATE::Get();
    if (FindNext(state)) return TRUE;
    m_bFindRestart = TRUE;
    return FindNext(state);
}

void CQSEditCtrl::Find()
{
    QSEDITSTATE& state = QSEDITSTATE::Get();
    takeSelectionAsFind(*this, state);
    CQSFindDlg dialog(this);
    dialog.m_strFind = state.strFind;
    dialog.m_bMatchCase = state.bMatchCase;
    dialog.m_bWholeWord = state.bWholeWord;
    dialog.m_bRegExp = state.bRegExp;
    dialog.m_nDirection = state.bSearchDown ? 1 : 0;
    const INT_PTR result = dialog.DoModal();
    if (result != IDC_QS_FINDNEXT && result != IDC_QS_MARKALL) return;
    state.strFind = dialog.m_strFind;
    state.bMatchCase = dialog.m_bMatchCase;
    state.bWholeWord = dialog.m_bWholeWord;
    state.bRegExp = dialog.m_bRegExp;
    state.bSearchDown = dialog.m_nDirection == 1;
    if (result == IDC_QS_FINDNEXT) {
        if (!FindNext(state)) {
            m_bFindRestart = TRUE;
            OnNotFound(state.strFind);
        }
        return;
    }
    const DWORD flags = findFlags(state);
    for (CHARRANGE found = findIn(*this, flags, state.strFind, {0, GetTextLength()}); found.cpMin >= 0;
         found = findIn(*this, flags, state.strFind, {found.cpMax, GetTextLength()}))
        MarkLine(LineFromChar(found.cpMin));
}

void CQSEditCtrl::Replace()
{
    QSEDITSTATE& state = QSEDITSTATE::Get();
    takeSelectionAsFind(*this, state);
    int start = 0, end = 0;
    GetSel(start, end);
    CQSReplaceDlg dialog(this);
    dialog.m_strFind = state.strFind;
    dialog.m_strReplace = state.strReplace;
    dialog.m_bMatchCase = state.bMatchCase;
    dialog.m_bWholeWord = state.bWholeWord;
    dialog.m_bRegExp = state.bRegExp;
    dialog.m_bSelectionAvailable = start != end;
    dialog.m_nScope = LineFromChar(start) != LineFromChar(end) ? 1 : 0;
    OpenReplaceDialog open(&dialog);
    dialog.DoModal();
}

LRESULT CQSEditCtrl::OnFindMessage(WPARAM wParam, LPARAM lParam)
{
    auto* dialog = reinterpret_cast<CQSReplaceDlg*>(lParam);
    const auto& open = openReplaceDialogs();
    if (std::find(open.begin(), open.end(), dialog) == open.end()) return FALSE;
    QSEDITSTATE& state = QSEDITSTATE::Get();
    state.strFind = dialog->m_strFind;
    state.strReplace = dialog->m_strReplace;
    state.bMatchCase = dialog->m_bMatchCase;
    state.bWholeWord = dialog->m_bWholeWord;
    state.bRegExp = dialog->m_bRegExp;
    switch (wParam) {
    case IDC_QS_REPLACEALL: return replaceAll(*this, state, dialog->m_nScope == 1);
    case IDC_QS_REPLACE:
        if (SelectionMatches(state.strFind, state.bMatchCase)) ReplaceSel(state.strReplace, TRUE);
        [[fallthrough]];
    case IDC_QS_FINDNEXT:
        if (!FindNext(state)) {
            m_bFindRestart = TRUE;
            OnNotFound(state.strFind);
            return FALSE;
        }
        moveOffCaret(*this, *dialog);
        return TRUE;
    default: return FALSE;
    }
}

void CQSEditCtrl::OnUpdateEditRepeat(CCmdUI* cmdUI)
{
    cmdUI->Enable(m_block.GetTextLength() > 0 && !QSEDITSTATE::Get().strFind.IsEmpty());
}
