// CiOledbColTypeDlg: picks the OLE DB type of a column from the type table. The caller sets m_wType,
// calls DoModal and on IDOK reads m_wType back.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include <oledb.h>

class KVLIB_API CiOledbColTypeDlg : public CDialogEx {
    DECLARE_DYNAMIC(CiOledbColTypeDlg)
public:
    explicit CiOledbColTypeDlg(CWnd* pParent = nullptr);
    ~CiOledbColTypeDlg() override;

    DBTYPEENUM m_wType;  // in and out; 0 after construction
    CListBox m_listType;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnBnClickedHelp();
    afx_msg void OnLbnDblclkListColtype();

    DECLARE_MESSAGE_MAP()
};
