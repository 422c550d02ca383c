// The plain text document (".qvt") and its rich edit view, base of the drawing patch and AutoCAD
// script documents, and the go-to dialog of the grid view.
//
// The document holds no text of its own: the text is the window text of its first view's rich edit
// control, with CR LF after every line. Files are UTF-8 with a byte-order mark when written; reading
// takes UTF-8 with or without the mark and UTF-16 with its mark. A file that does not decode, or
// whose text the control would not keep as it is, is refused on opening rather than shown altered,
// so that saving can never write back something other than what was read.
#pragma once

#include "kvafx.h"
#include "CiMoxelDoc.h"
#include "kvdialog.h"
#include "kvdoc.h"
#include "kvrichview.h"
#include "kvfont.h"

class CiMoxelEditView;

// A program document (CiMoxelDoc), so scripts reach it through App.Documents; its own automation
// member is Value, the whole text.
class CiMoxelEditDoc : public CiMoxelDoc {
    DECLARE_DYNCREATE(CiMoxelEditDoc)
public:
    BOOL OnOpenDocument(LPCWSTR lpszPathName) override;
    BOOL OnSaveDocument(LPCWSTR lpszPathName) override;
    void Serialize(CArchive& ar) override;

    // The whole text (the first view's window text); empty without a view.
    CString GetText() const;
    // Replaces the whole text as plain text; false without a view or when the control refused it.
    bool SetValue(const CString& text);
    CString GetValue() const { return GetText(); }
    // One line (0-based) without its line end; false without a view or past the last line.
    bool GetLine(int line, CString* text) const;
    // Puts the caret at the start of a 1-based line (the last line when there are fewer).
    void GotoLine(int line);

    CiMoxelEditView* GetEditView() const;
    CRichEditCtrl* GetEditCtrl() const;

protected:
    BSTR GetValueBstr();
    void SetValueBstr(LPCWSTR text);
    DECLARE_DISPATCH_MAP()

    // Sets the text without marking the document; false (reported) when the control cannot hold it
    // unchanged. name: the file the text came from, for the message.
    bool LoadText(const CString& text, const wchar_t* name);
};

class CiMoxelEditView : public CRichEditView {
    DECLARE_DYNCREATE(CiMoxelEditView)
public:
    void OnInitialUpdate() override;
    CiMoxelEditDoc* GetDocument() const;

protected:
    CFont m_font; // handed to the control, which keeps only its handle

    afx_msg void OnChange();
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

// Asks for a row and a column; both are 1 when made. After OK a row or column below 1 makes both 0.
class CiMoxelGotoDlg : public CDialog {
public:
    explicit CiMoxelGotoDlg(CWnd* pParent = nullptr);

    int m_nRow = 1;
    int m_nColumn = 1;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};
