// CiMoxelCollateDlg: the options of a group by one column (dialog 391 "Group"): what happens to a row
// whose key repeats the previous row's. The filter dialog shares its rules.
#pragma once

#include "CiMoxelGridTableDlg.h"

class CiMoxelCollateDlg : public CiMoxelGridTableDlg {
public:
    explicit CiMoxelCollateDlg(CWnd* parent);

    // Set by the command before the dialog opens.
    CString m_sLabel;    // the column's label (caption suffix)
    int m_nHidden = 0;   // hidden columns of the grid
    int m_nSpanned = 0;  // columns the selection spans

    int m_bClear, m_bDeleteRow, m_bCut, m_bCaseSensitive, m_bEntireRow, m_bEntireColumn;

protected:
    CiMoxelCollateDlg(UINT templateId, CWnd* parent);
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    // Rows can be deleted only whole, from every column; OK follows.
    virtual bool CanRun();
    void UpdateControls();
    afx_msg void OnClear();
    afx_msg void OnDeleteRow();
    afx_msg void OnOptionClicked();

    // Off while the start exchange fills the controls: a change it causes must not read the
    // controls it has not filled yet.
    bool m_bStarted = false;

    DECLARE_MESSAGE_MAP()
};
