// CiMoxelFilterDlg: the options of a filter by one column (dialog 397 "Filter"): the text, what happens
// to the rows that do not match it and how cells are compared; the group dialog's rules besides.
#pragma once

#include "CiMoxelCollateDlg.h"

class CiMoxelFilterDlg : public CiMoxelCollateDlg {
public:
    explicit CiMoxelFilterDlg(CWnd* parent);

    CString m_sText;          // starts as the remembered text (the command may set another)
    int m_bMatchEntireCell;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    // A filter also needs a text or a match on empty cells.
    bool CanRun() override;

    DECLARE_MESSAGE_MAP()
};
