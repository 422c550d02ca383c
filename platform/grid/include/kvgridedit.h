// The in-place editor: a borderless edit control over the cell being edited. Its WindowProc ends
// the edit on the kit's keys and tells the control (CUGCtrl::EditCtrlFinished): Enter and Tab
// finish and continue (Enter down, Tab right, Shift+Tab left), Up and Down finish and continue
// above or below, Escape cancels, losing the focus finishes without continuing. Other keys reach
// the message map and the edit control.
#pragma once

#include "kvgriddef.h"

class KVGRID_API CUGEditBase : public CEdit {
    DECLARE_DYNAMIC(CUGEditBase)
public:
    CUGEditBase();
    ~CUGEditBase() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CUGCtrl* m_ctrl;

protected:
    // Ends the edit: the text goes to the control with the continue position.
    void Finish(BOOL cancel, BOOL continueEdit, int colStep, long rowStep);
    BOOL m_finishing; // re-entrancy: hiding the editor takes its focus
};

class KVGRID_API CUGEdit : public CUGEditBase {
    DECLARE_DYNCREATE(CUGEdit)
public:
    CUGEdit();
    ~CUGEdit() override;
};
