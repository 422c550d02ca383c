// CiOledbColFlagsDlg: edits a column flag word (the OLE DB column flags and the engine's own bits) as
// a list of check boxes, the main bits only unless Shift is down when it opens. The caller sets
// m_dwFlags, calls DoModal and on IDOK reads m_dwFlags back; bits not listed keep their value.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"

class KVLIB_API CiOledbColFlagsDlg : public CDialogEx {
    DECLARE_DYNAMIC(CiOledbColFlagsDlg)
public:
    explicit CiOledbColFlagsDlg(CWnd* pParent = nullptr);
    ~CiOledbColFlagsDlg() override;

    DWORD m_dwFlags;  // in and out; 0 after construction
    bool m_bShowAll;  // every bit listed (Shift was down at opening)
    CCheckListBox m_listFlags;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnBnClickedHelp();

    DECLARE_MESSAGE_MAP()
};
