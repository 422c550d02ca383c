// CRichEditView: a view that is a rich edit control (window class "RICHEDIT50W"). The view's own
// window is the control, so its mouse, key and reflected notification entries see the control's
// messages, and the control paints itself (OnDraw is not used). Any document class can hold it: the
// text lives in the control, and a document reads and writes it through GetRichEditCtrl.
//
// The control asks for change notifications (EN_CHANGE, to be reflected to a derived view's map)
// and takes text up to 2^31 - 2 characters. The standard edit commands (cut, copy, paste, clear,
// select all, undo, redo) are handled with their update handlers. Printing, find and replace, and
// OLE objects in the text are not built here.
#pragma once

#include "kvview.h"
#include "kvrichedit.h"

#ifndef ID_EDIT_CLEAR
#define ID_EDIT_CLEAR 0xE120
#define ID_EDIT_CLEAR_ALL 0xE121
#define ID_EDIT_COPY 0xE122
#define ID_EDIT_CUT 0xE123
#define ID_EDIT_FIND 0xE124
#define ID_EDIT_PASTE 0xE125
#define ID_EDIT_REPEAT 0xE128
#define ID_EDIT_REPLACE 0xE129
#define ID_EDIT_SELECT_ALL 0xE12A
#define ID_EDIT_UNDO 0xE12B
#define ID_EDIT_REDO 0xE12C
#endif

class KVMFC_API CRichEditView : public CView {
    DECLARE_DYNCREATE(CRichEditView)
public:
    enum WordWrapType { WrapNone = 0, WrapToWindow = 1, WrapToTargetDevice = 2 };

    CRichEditView();
    ~CRichEditView() override;

    // The view's window as a rich edit control (the same window and messages as the view).
    CRichEditCtrl& GetRichEditCtrl() const;

    // How lines break; WrapChanged applies it. WrapToTargetDevice has no printer here and wraps
    // at the window (with a trace).
    int m_nWordWrap;
    virtual void WrapChanged();

    // The control's class and styles: multi-line, both scroll bars, automatic scrolling, want
    // return, selection kept while unfocused. The library is loaded here when the program has not.
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    afx_msg void OnEditCut();
    afx_msg void OnEditCopy();
    afx_msg void OnEditPaste();
    afx_msg void OnEditClear();
    afx_msg void OnEditSelectAll();
    afx_msg void OnEditUndo();
    afx_msg void OnEditRedo();
    afx_msg void OnUpdateNeedSel(CCmdUI* pCmdUI);
    afx_msg void OnUpdateNeedClip(CCmdUI* pCmdUI);
    afx_msg void OnUpdateNeedText(CCmdUI* pCmdUI);
    afx_msg void OnUpdateEditUndo(CCmdUI* pCmdUI);
    afx_msg void OnUpdateEditRedo(CCmdUI* pCmdUI);

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnPaint();
    afx_msg LRESULT OnSetFontMessage(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    // Shares the view's handle without owning it, so that GetRichEditCtrl needs no cast.
    mutable CRichEditCtrl m_ctrl;
};
