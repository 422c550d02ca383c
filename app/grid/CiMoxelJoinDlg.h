// CiMoxelJoinDlg: the join of another open grid document (dialog 394 "Join"): which document, how rows
// pair (appended, by a key column, by position), what the join does, and a sentence that describes it.
#pragma once

#include "CiMoxelGridTableDlg.h"

#include <vector>

class CiMoxelJoinDlg : public CiMoxelGridTableDlg {
public:
    explicit CiMoxelJoinDlg(CWnd* parent);

    enum eJoinType : int { typeUnion = 0, typeRelation = 1, typeOverlay = 2 };

    // Set by the command before the dialog opens.
    CString m_sName;                  // this document's name (caption suffix)
    CString m_sKeyLabel;              // the current column's label; the Key Column's text once read
    CStringArray m_asLabels;          // this document's labels in column order
    CStringArray m_asSelectedLabels;  // the selected columns' labels, ascending
    CStringArray m_asOthers;          // the other grid documents' names
    std::vector<CStringArray*> m_apOtherLabels; // per other document, its non-empty labels (not owned)
    CString m_sPreselectKey = L"key"; // the key column to preselect

    // Read from the lists.
    CString m_sOther;                 // the chosen document
    CString m_sMatchLabel;            // the matching column's label
    int m_nFrom = -1, m_nMatch = -1, m_nKey = -1;

    int m_nType;
    int m_bCaseSensitive, m_bUpdate, m_bOuter, m_bAddColumns, m_bEntireRow, m_bEntireColumn, m_bIgnoreBlanks;

    // Reads (save) the lists and their texts before the ordinary exchange.
    BOOL UpdateData(BOOL save = TRUE);
    void UpdateControls();
    // The preview sentence for the current choices.
    CString BuildPreview();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnSelchangeFrom();
    afx_msg void OnEntireRow();
    afx_msg void OnChanged();

private:
    const CStringArray* otherLabels() const;
    bool m_bStarted = false; // see CiMoxelCollateDlg

    DECLARE_MESSAGE_MAP()
};
