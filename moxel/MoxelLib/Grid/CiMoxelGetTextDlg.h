// CiMoxelGetTextDlg: a one-line text prompt (dialog 508). The caller sets m_sPrompt, optionally
// m_sText (the initial value) and m_sTitle, calls DoModal and on IDOK reads m_sText.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"

class KVLIB_API CiMoxelGetTextDlg : public CDialogEx {
    DECLARE_DYNAMIC(CiMoxelGetTextDlg)
public:
    CiMoxelGetTextDlg();
    explicit CiMoxelGetTextDlg(CWnd* pParent);
    ~CiMoxelGetTextDlg() override;

    CString m_sText;
    CString m_sPrompt;
    CString m_sTitle; // the window caption; the template's empty one when empty

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    DECLARE_MESSAGE_MAP()
};
