// CiMoxelColumnPickDlg: "Choose Columns" (dialog 507). The user ticks the columns of a grid to keep
// and may edit the grid name. After IDOK m_columns holds only the ticked columns, in their order.
// DoModal answers -1 when the columns cannot be offered (two share a label).
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include "irbl.h"

class KVLIB_API CiMoxelColumnPickDlg : public CDialogEx {
    DECLARE_DYNAMIC(CiMoxelColumnPickDlg)
public:
    explicit CiMoxelColumnPickDlg(const IRbl& columns, CWnd* pParent = nullptr);
    ~CiMoxelColumnPickDlg() override;

    IRbl m_columns;            // a copy of the caller's column list; the ticked ones after OK
    CStringArray m_asChecked;  // labels of the ticked columns
    CCheckListBox m_list;
    CString m_sGrid;           // the grid name

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnLbnSelchangeListColumns();
    void OnLbnDblclkListColumns();
    void OnHelpButton();

    DECLARE_MESSAGE_MAP()

private:
    // Collects the ticked labels into m_asChecked; false when none is ticked.
    bool getcolumns();
    // OK is enabled exactly when a line is ticked.
    void enable();
};
