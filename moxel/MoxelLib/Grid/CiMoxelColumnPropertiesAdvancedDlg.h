// CiMoxelColumnPropertiesAdvancedDlg: "Advanced Data Link" (dialog 503): ordinal, precision, scale,
// default value, constraint and description of one data column of the columns dialog. The owner
// fills the members from the column it shows and takes them back on IDOK. "&Default" and "&Unlink"
// with Shift held append " All" to the ordinal text, which asks the owner to apply it to every column.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"

class CiMoxelColumnPropertiesDlg;

class KVLIB_API CiMoxelColumnPropertiesAdvancedDlg : public CDialogEx {
    DECLARE_DYNAMIC(CiMoxelColumnPropertiesAdvancedDlg)
public:
    explicit CiMoxelColumnPropertiesAdvancedDlg(CiMoxelColumnPropertiesDlg* pOwner);
    ~CiMoxelColumnPropertiesAdvancedDlg() override;

    CString m_sPrecision, m_sScale;
    int m_bChild;
    CString m_sParent, m_sOrdinal, m_sDefault, m_sConstraint, m_sDescription, m_sBaseTable, m_sBaseColumn;
    BOOL m_bDefault;
    CiMoxelColumnPropertiesDlg* m_pOwner;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnOrdinalDefault();
    afx_msg void OnUnlink();
    afx_msg void OnDefaultCheck();
    afx_msg void OnHelpButton();

    DECLARE_MESSAGE_MAP()
};
