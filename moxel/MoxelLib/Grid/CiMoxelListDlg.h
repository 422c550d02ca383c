// CiMoxelListDlg: picks one item of a list (dialog 512). The caller fills m_asItems (and usually
// m_sPrompt), calls DoModal and on IDOK reads m_nSelected and m_sSelected.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"

class KVLIB_API CiMoxelListDlg : public CDialogEx {
    DECLARE_DYNAMIC(CiMoxelListDlg)
public:
    CiMoxelListDlg();
    explicit CiMoxelListDlg(CWnd* pParent);
    ~CiMoxelListDlg() override;

    CString m_sPrompt;       // the prompt line; empty leaves it blank
    CStringArray m_asItems;  // offered in this order
    CString m_sSelected;     // the chosen item's text (set by OK)
    int m_nSelected;         // the chosen item's index; -1 until OK
    CListBox m_list;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnLbnSelchangeList();
    // OK is enabled exactly when a line is selected.
    void enable();

    DECLARE_MESSAGE_MAP()
};
