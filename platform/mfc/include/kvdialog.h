// CDialog and CDialogEx: a window made from a dialog template of the resources (the resource module
// first, then the program, then the extension modules, then the framework's own). DoModal asks the
// modal seam first: a test script or a batch run answers without a window (the record's text is the
// dialog's run-time class name, its caption the template's caption, its flags the template id);
// otherwise the dialog runs modally over its disabled owner. OnInitDialog fills the controls from
// the members (UpdateData(FALSE)), OnOK reads them back (UpdateData(TRUE)) and closes only when every
// exchange and validation passed.
#pragma once

#include "kvwnd.h"
#include <commctrl.h>

class CDataExchange;

// Sent by a modal dialog's loop to the dialog when its queue empties (wParam MSGF_DIALOGBOX); the
// loop then sends WM_IDLEUPDATECMDUI (FALSE) to the dialog's descendants, so that bars in the
// dialog take their state from the update handlers.
#ifndef WM_KICKIDLE
#define WM_KICKIDLE 0x036A
#endif

class KVMFC_API CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Runs the dialog; the value given to EndDialog (IDOK, IDCANCEL ...), or -1 when the template
    // is missing or the window cannot be made.
    virtual INT_PTR DoModal();
    // A modeless dialog: its window, owned by pParentWnd; false when it cannot be made.
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    virtual BOOL Create(LPCWSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    // Ends a modal dialog with nResult (its loop returns once the current message is done); hides
    // a modeless one.
    void EndDialog(int nResult);

    // Exchanges the members with the controls: TRUE reads and validates the controls, FALSE fills
    // them. FALSE when an exchange or a validation failed (its message was shown, the focus is on
    // the control).
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    void GotoDlgCtrl(CWnd* pWndCtrl);
    void SetDefID(UINT nID);

    // The template (a name or MAKEINTRESOURCE id) and the owner given at construction.
    LPCWSTR m_lpszTemplateName;
    UINT m_nIDHelp;
    CWnd* m_pParentWnd;

    // Dialog keys (tab, mnemonics, Enter, Escape) of a modal or modeless dialog.
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    virtual void DoDataExchange(CDataExchange* pDX);

    DECLARE_MESSAGE_MAP()

private:
    friend INT_PTR CALLBACK kvDlgProc(HWND, UINT, WPARAM, LPARAM);
    BOOL CreateFromTemplate(LPCWSTR lpszTemplateName, HWND hWndOwner);
    INT_PTR RunModalLoop();
    void kickIdle();

    int m_nModalResult;
    bool m_bModal;
    bool m_bEnded;
};

// CDialogEx: a dialog that may paint its own background colour.
class KVMFC_API CDialogEx : public CDialog {
    DECLARE_DYNAMIC(CDialogEx)
public:
    explicit CDialogEx(UINT nIDTemplate, CWnd* pParentWnd = nullptr) : CDialog(nIDTemplate, pParentWnd) {}
    ~CDialogEx() override;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    DECLARE_MESSAGE_MAP()

private:
    HBRUSH m_hBkBrush = nullptr;
    COLORREF m_clrBk = CLR_NONE;
};
