// CiMoxelConnectStrDlg: edits a connection string, with Reset (back to the data source's string) and
// Test (tries the text and may take the string the provider completed). Opened by
// CiMoxelOleDbEngine::DlgConnectString.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"

class KVLIB_API CiMoxelConnectStrDlg : public CDialogEx {
    DECLARE_DYNAMIC(CiMoxelConnectStrDlg)
public:
    explicit CiMoxelConnectStrDlg(CWnd* pParent = nullptr);
    ~CiMoxelConnectStrDlg() override;

    CString m_sConnectString;  // in and out
    bool m_bReadOnly;          // shown only: no editing, no Reset, no Test
    bool m_bNew;               // opened without a connection string
    IUnknown* m_pDataSource;   // borrowed; what Reset restores (may be null)

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnReset();
    afx_msg void OnTest();

    DECLARE_MESSAGE_MAP()
};
