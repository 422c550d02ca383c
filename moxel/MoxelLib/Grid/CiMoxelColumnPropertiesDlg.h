// CiMoxelColumnPropertiesDlg: "Columns" (dialog 502) edits a grid's column definitions: labels,
// widths, visibility, colours, formulas and, for data columns, the data properties (the advanced
// ones in CiMoxelColumnPropertiesAdvancedDlg). The caller fills m_columns, m_props, m_pLinks and
// m_nSelect, calls DoModal and on IDOK takes m_columns and m_sGrid back. The column shown on the
// right is committed into m_columns whenever another is shown, a field needs it, or OK is pressed.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include "irb.h"
#include "irbl.h"
#include "CiMoxelGridColumnListCtrl.h"
#include "MoxelColumnListOwner.h"
#include "CiMoxelUtf8Edit.h"

class CiMoxelAgent;
namespace moxeldlg {
struct ColumnsDlgSteps; // the commit and show steps of SetSelected, private to the dialog's source
}

class KVLIB_API CiMoxelColumnPropertiesDlg : public CDialogEx, public moxeldlg::ColumnListOwner {
    DECLARE_DYNAMIC(CiMoxelColumnPropertiesDlg)
public:
    // bNeedColumn: OK is refused while the list is empty; bReadOnly: nothing can change; bDataOnly:
    // only data properties and the grid name. pTypes (the provider's types) is borrowed and may be
    // null (the agent is then asked); pszCaption may be null.
    CiMoxelColumnPropertiesDlg(CWnd* pParent = nullptr, CiMoxelAgent* pAgent = nullptr, bool bNeedColumn = false,
                               bool bReadOnly = false, bool bDataOnly = false, IRbl* pTypes = nullptr,
                               const wchar_t* pszCaption = nullptr);
    ~CiMoxelColumnPropertiesDlg() override;

    // Normalises a column list: labels for label-less columns ("NewCol%d" when numbered), ordinals
    // that do not count up from 1 removed, the bookmark column at ordinal 0; with checkData false
    // when a data column has no key text (code 5).
    static bool SetColumnDefaults(IRbl* columns, bool numbered, bool checkData);

    IRbl m_columns;
    IRbl m_columnsOrig;
    IRb m_props;
    CString m_sGrid, m_sGridOrig;
    int m_nSelect;
    IRbl* m_pLinks;
    CString m_sFlags;
    CString m_sPrecision, m_sScale;
    int m_bChild;
    CString m_sParent;
    CString m_sOrdinal;
    CString m_sDefault, m_sConstraint, m_sDescription, m_sBaseTable, m_sBaseColumn;
    BOOL m_bHidden;
    CString m_sFormula, m_sDataName, m_sSize, m_sType;
    int m_nSel;
    const wchar_t* m_pszCaption;
    CiMoxelGridColumnListCtrl m_list;
    CiMoxelUtf8Edit m_editDataName, m_editName; // names may be any Unicode text, also on the clipboard
    CImageList m_images;
    bool m_bNeedColumn, m_bReadOnly, m_bDataOnly;
    IRbl* m_pTypes;
    CiMoxelAgent* m_pAgent;
    bool m_bModified;
    CSpinButtonCtrl m_spin;
    CToolBar m_toolbar;
    CString m_sName, m_sWidth;
    COLORREF m_crText, m_crBack;
    CBrush* m_pSampleBrush;
    CComboBox m_comboFormula, m_comboType;
    bool m_bBusy;

    // The column list's requests.
    void showColumn(int n) override;
    void renameSelected(const CString& text) override;
    bool columnsReadOnly() const override;
    bool columnsDataOnly() const override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    afx_msg void OnDeltaposWidth(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnTypePick();
    afx_msg void OnFlagsPick();
    afx_msg void OnNext();
    afx_msg void OnPrev();
    afx_msg void OnAdvanced();
    afx_msg void OnTextColor();
    afx_msg void OnBackColor();
    afx_msg void OnHidden();
    afx_msg void OnHelpButton();
    afx_msg void OnFormulaTypeChange();
    afx_msg void OnProviderTypeChange();
    afx_msg void OnProviderTypeEdit();
    afx_msg void OnNameChange();
    afx_msg void OnDataNameChange();
    afx_msg void OnFieldKillFocus();
    afx_msg void OnCommitChange();
    afx_msg void OnFormulaChange();
    afx_msg void OnGridNameChange();
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    afx_msg void OnDestroy();
    afx_msg void OnListCommand(UINT nID);
    afx_msg void OnUpdateListCommand(CCmdUI* pCmdUI);

    DECLARE_MESSAGE_MAP()

private:
    friend class CiMoxelColumnPropertiesAdvancedDlg;
    friend struct moxeldlg::ColumnsDlgSteps;
    void Initialize();
    // n: show column n; -1: commit and show none; -2: commit and show the same column again.
    void SetSelected(int index);
    void SetColumn(int index, const IRb& column);
    void RenameSelectedCol(const CString& text);
    void enable();
    int getFormulaType();
    void setFormulaType(int type);
    void zomgDrop(CComboBox* combo);
    void cleanupColumns();

    IRbl m_ownTypes; // the provider's types when the dialog asked the agent for them
};
