// CiMoxelSortDlg: the options of a sort by one column (dialog 384 "Sort"), loaded from the remembered
// settings and stored back on OK.
#pragma once

#include "CiMoxelGridTableDlg.h"

class CiMoxelSortDlg : public CiMoxelGridTableDlg {
public:
    explicit CiMoxelSortDlg(CWnd* parent);

    // Set by the command before the dialog opens.
    CString m_sLabel;     // the column's label (caption suffix)
    int m_nHidden = 0;    // hidden columns of the grid
    int m_nColumnType = 0; // the column's OLE DB type

    int m_bCaseSensitive, m_bReverse, m_bBlankLast, m_bEntireRow, m_bEntireColumn;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    DECLARE_MESSAGE_MAP()
};
