// CRchTextBlockCtrl: the text block window with the standard edit commands, a clipboard exchange
// that keeps formatting between the program's editors ("TextBlock Attributes" beside plain Unicode
// text) and an export of the selection as RTF.
#pragma once

#include "RchTextBlockCtrlBase.h"

#ifndef ID_EDIT_CLEAR
#include "kvrichview.h"
#endif

class CRchTextBlockCtrl : public CRchTextBlockCtrlBase {
    DECLARE_DYNAMIC(CRchTextBlockCtrl)
public:
    static const wchar_t* const kAttributesFormat; // "TextBlock Attributes"

    // Puts the selection on the clipboard: its attribute record, then its text.
    void Copy();
    // Inserts the clipboard's text at the selection, with its formats when the attribute record
    // read back and fits the text; otherwise as plain text.
    void Paste();
    // The selection as RTF; false when it is empty or longer than 30000 characters.
    BOOL GetRtf(CString& text) const;

    afx_msg void OnEditCut();
    afx_msg void OnEditCopy();
    afx_msg void OnEditPaste();
    afx_msg void OnEditClear();
    afx_msg void OnEditSelectAll();

protected:
    afx_msg void OnUpdateNeedSel(CCmdUI* cmdUI);
    afx_msg void OnUpdateEditPaste(CCmdUI* cmdUI);
    afx_msg void OnUpdateAlways(CCmdUI* cmdUI);
    DECLARE_MESSAGE_MAP()
};
