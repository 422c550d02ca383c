// CiMoxelProgressDlg: the modeless progress window of long operations (dialog 513). The caller
// creates it (Create(IDD_MOXEL_PROGRESS)), shows it, drives it with SetContent and
// SetProgressBarPosition from its progress callback and keeps its own cancel flag: the dialog's
// Cancel button stays disabled.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"

class KVLIB_API CiMoxelProgressDlg : public CDialogEx {
    DECLARE_DYNAMIC(CiMoxelProgressDlg)
public:
    CiMoxelProgressDlg();
    explicit CiMoxelProgressDlg(CWnd* pParent);
    ~CiMoxelProgressDlg() override;

    // Shows the text in the status line at once.
    void SetContent(const CString& text);
    // Position of the bar, 0 to 100.
    void SetProgressBarPosition(int pos);

    CString m_sContent;
    CProgressCtrl m_progress;
    CStatic m_icon;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Nothing: the window belongs to the operation, which ends it (Escape reaches the dialog too).
    void OnCancel() override;

    DECLARE_MESSAGE_MAP()
};
