// CiMoxelScriptEditDlg: "Formula Edit" (dialog 506), the resizable editor of a column formula. The
// body (m_sText) is shown between a fixed first line (m_sPrefix) and a fixed last line (m_sSuffix) in
// the program's script editor, which the library creates by its run-time class name so that it needs
// no link to the program's editor. The caller sets the members, calls DoModal and on IDOK reads
// m_sText, m_bDefault and the array at m_pLineFlags. DoModal answers IDABORT, after a message, when
// the program has no script editor (a window that is a CiMoxelScriptEditTarget) or its window cannot
// be made.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"

// The editor's breakpoint and bookmark lines; only passed through to the editor, never read here.
class CQSLINEFLAGSArray;

// What the dialog asks of the program's script editor beyond its window, each argument typed: the
// editor class the program registers under the name "CiMoxelScriptEditCtrlEx" implements it.
class CiMoxelScriptEditTarget {
public:
    // Makes head leading and tail trailing characters read-only (tail -2: none at the end).
    virtual void SetDialogReadOnlyMargins(int head, int tail) = 0;
    // Gives the editor the lines' breakpoint and bookmark marks and enables breakpoints.
    virtual void SetDialogLineFlags(const CQSLINEFLAGSArray& flags) = 0;
    // Fills flags with the editor's marked lines.
    virtual void GetDialogLineFlags(CQSLINEFLAGSArray* flags) = 0;

protected:
    ~CiMoxelScriptEditTarget() = default;
};

class KVLIB_API CiMoxelScriptEditDlg : public CDialogEx {
    DECLARE_DYNAMIC(CiMoxelScriptEditDlg)
public:
    explicit CiMoxelScriptEditDlg(CWnd* pParent = nullptr);
    ~CiMoxelScriptEditDlg() override;
    CiMoxelScriptEditDlg(const CiMoxelScriptEditDlg&) = delete;
    CiMoxelScriptEditDlg& operator=(const CiMoxelScriptEditDlg&) = delete;

    CString m_sText;                  // in: the formula body; after OK: the edited body
    CString m_sPrefix;                // the read-only first line (may be empty)
    CString m_sSuffix;                // the read-only last line (may be empty)
    BOOL m_bProtect = FALSE;          // make the fixed lines read-only and exchange the line flags
    CQSLINEFLAGSArray* m_pLineFlags = nullptr; // lines of the whole editor text; refilled on OK
    int m_nShowDefault = 0;           // > 0: the "Set as Column Default." box is shown
    BOOL m_bDefault = FALSE;          // that box; already set on entry: the box is disabled
    BOOL m_bInitialized = FALSE;      // set as OnInitDialog starts
    CWnd* m_pEdit = nullptr;          // the editor (owned); null when the program has none

    // Layout reference taken by the first dialog of the process (client coordinates), and the window
    // rectangle (screen) of the last dialog closed with OK or Cancel.
    static CRect m_rect;
    static CRect m_rectBtnCancel;
    static CRect m_rectBtnOk;
    static CRect m_rectAll;
    static CRect m_rectEdt;
    static CRect m_rectLast;

    // Places the buttons, the check box and the editor for a client area of cx by cy.
    void calcLayout(int cx, int cy);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnBnClickedCancel();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    afx_msg void OnHelpButton();

    DECLARE_MESSAGE_MAP()
};
