// CQSEditCtrlCommand: the code edit control's undo step. Two forms:
// - a snapshot of the whole text and the selection before a change (any edit window, through its
//   messages WM_SETTEXT, EM_GETSEL, EM_SETSEL, EM_SCROLLCARET); undoing puts the snapshot back and
//   keeps the whole text after it for redo;
// - for the code edit control, only the changed stretch: the text before it and after it is the same
//   in every state of the step, so the step keeps the length of that common head and tail and the
//   stretch's text before (and, once undone, after) the change. Its memory and time follow the size
//   of the change, not of the text, and undo and redo give the same text as a snapshot would.
#pragma once

#include "QSCommand.h"

#include <richedit.h>

class CQSEditCtrl;

class CQSEditCtrlCommand : public CQSCommand {
    DECLARE_DYNAMIC(CQSEditCtrlCommand)
public:
    // A snapshot of the control as it is now.
    explicit CQSEditCtrlCommand(CWnd* control);
    CQSEditCtrlCommand(CWnd* control, const CHARRANGE& selectionBefore, const CString& textBefore);
    // A step for an edit of the range (the text it is about to replace) in the control as it is now.
    CQSEditCtrlCommand(CQSEditCtrl* control, const CHARRANGE& range);

    // The control makes the change itself after recording the step.
    BOOL Execute() override { return TRUE; }
    BOOL Undo() override;
    BOOL Redo() override;
    BOOL CanUndo() override { return TRUE; }
    SIZE_T GetMemorySize() const override;
    BOOL Absorb(CQSCommand* next) override;

    // The control is about to change the range (of its current text) without a step of its own:
    // the stretch grows to cover it, so that undo and redo still give the step's whole states.
    void Extend(const CHARRANGE& range);

    CWnd* GetControl() const { return m_pControl; }
    BOOL IsSnapshot() const { return m_bSnapshot; }
    // The whole text, or for a stretch step the stretch's text only.
    const CString& GetTextBefore() const { return m_sTextBefore; }
    const CString& GetTextAfter() const { return m_sTextAfter; }
    CHARRANGE GetSelectionBefore() const { return m_crBefore; }
    CHARRANGE GetSelectionAfter() const { return m_crAfter; }

private:
    void Restore(const CString& text, const CHARRANGE& selection, LONG caret);
    void RestoreStretch(LONG end, const CString& text, const CHARRANGE& selection, LONG caret);
    CQSEditCtrl* StretchControl() const;

    CWnd* m_pControl; // borrowed
    BOOL m_bSnapshot = TRUE;
    LONG m_nStart = 0; // stretch step: length of the common head
    LONG m_nTail = 0;  // stretch step: length of the common tail
    BOOL m_bUndone = FALSE;
    CHARRANGE m_crBefore;
    CString m_sTextBefore;
    CHARRANGE m_crAfter = {0, 0};
    CString m_sTextAfter; // filled by the first undo
};
