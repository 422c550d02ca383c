// CiMoxelAuthDlg: the "Cloud Workshare" sign-in dialog (dialog 511). The caller fills the members,
// calls DoModal and on IDOK reads the user name, password and remember flag back; what they mean
// (an empty password, remembering it) is the caller's decision. An installed presenter (a test of
// the repository layer) answers in place of the window.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"

class KVLIB_API CiMoxelAuthDlg : public CDialogEx {
    DECLARE_DYNAMIC(CiMoxelAuthDlg)
public:
    CiMoxelAuthDlg();
    explicit CiMoxelAuthDlg(CWnd* pParent);
    ~CiMoxelAuthDlg() override;

    // IDOK or IDCANCEL (-1 when the window cannot be made).
    INT_PTR DoModal() override;

    CString m_sWorkshare;    // workshare address, shown read-only (without its user part)
    CString m_sUserName;
    CString m_sPassword;
    BOOL m_bRemember;        // "Remember password (encrypted in local user registry)"
    BOOL m_bUserNameFixed;   // the user name is shown but cannot be edited

    // Shows the dialog in place of the window, fills the members and answers IDOK or IDCANCEL.
    typedef int (*Presenter)(CiMoxelAuthDlg& dialog);
    static void SetPresenter(Presenter presenter);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    DECLARE_MESSAGE_MAP()
};
