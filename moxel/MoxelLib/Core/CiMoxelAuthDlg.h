// CiMoxelAuthDlg: the "Cloud Workshare" sign-in dialog. The caller fills the members, calls DoModal
// and reads them back. Until the window layer provides the dialog, DoModal goes through the modal
// seam: an installed presenter (the dialog layer, a test) shows it and fills the members; otherwise
// a test hook or batch run answers it; with none of them it answers IDCANCEL (no credentials).
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"

class CWnd;

class KVLIB_API CiMoxelAuthDlg {
public:
    explicit CiMoxelAuthDlg(CWnd* parent = nullptr);

    // IDOK or IDCANCEL.
    int DoModal();

    CString m_sUrl;       // workshare address
    CString m_sUser;      // user name
    CString m_sPassword;  // password
    BOOL m_bRemember;     // "Remember password (encrypted in local user registry)"
    BOOL m_bUserFixed;    // the user-name edit is disabled as the dialog opens

    // The dialog layer's presenter: shows the dialog, fills the members and answers IDOK or IDCANCEL.
    typedef int (*Presenter)(CiMoxelAuthDlg& dialog);
    static void SetPresenter(Presenter presenter);

private:
    CWnd* m_pParent;
};
