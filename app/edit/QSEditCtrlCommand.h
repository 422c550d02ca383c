// CQSEditCtrlCommand: the code edit control's undo step, a snapshot of the whole text and the
// selection before a change; undoing puts the snapshot back and keeps the text after it for redo.
// The control is reached through its messages (WM_SETTEXT, EM_GETSEL, EM_SETSEL, EM_SCROLLCARET).
#pragma once

#include "QSCommand.h"

#include <richedit.h>

class CQSEditCtrlCommand : public CQSCommand {
    DECLARE_DYNAMIC(CQSEditCtrlCommand)
public:
    // A snapshot of the control as it is now.
    explicit CQSEditCtrlCommand(CWnd* control);
    CQSEditCtrlCommand(CWnd* control, const CHARRANGE& selectionBefore, const CString& textBefore);

    // The control makes the change itself after recording the step.
    BOOL Execute() override { return TRUE; }
    BOOL Undo() override;
    BOOL Redo() override;
    BOOL CanUndo() override { return TRUE; }
    SIZE_T GetMemorySize() const override;
    BOOL Absorb(CQSCommand* next) override;

    CWnd* GetControl() const { return m_pControl; }
    const CString& GetTextBefore() const { return m_sTextBefore; }
    const CString& GetTextAfter() const { return m_sTextAfter; }
    CHARRANGE GetSelectionBefore() const { return m_crBefore; }
    CHARRANGE GetSelectionAfter() const { return m_crAfter; }

private:
    void Restore(const CString& text, const CHARRANGE& selection, LONG caret);

    CWnd* m_pControl; // borrowed
    CHARRANGE m_crBefore;
    CString m_sTextBefore;
    CHARRANGE m_crAfter = {0, 0};
    CString m_sTextAfter; // filled by the first undo
};
