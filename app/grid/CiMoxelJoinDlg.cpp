// The join dialog: the lists of documents and columns, the rules between the options and the preview.
#include "CiMoxelJoinDlg.h"

#include "GridTableDlgIds.h"
#include "MoxelGridTableSettings.h"

using moxelgrid::TableSettings;

namespace {

// Fills the document, match and key lists from data the command supplies, then keeps the options,
// the enabled controls and the preview sentence in step. Most control notifications end in
// OnChanged, which reads the controls into the members with UpdateData and then calls
// UpdateControls. That enables what the join type allows and shows BuildPreview's text when the
// choices are complete. List positions double as indexes into the supplied arrays. OnOK stores the
// choices in TableSettings, where the next dialog's constructor finds them.
CComboBox* combo(CWnd& dlg, int id)
{
    return static_cast<CComboBox*>(dlg.GetDlgItem(id));
}

// The id must name a control of the dialog template, since the pointer is used without a test.
void enable(CWnd& dlg, int id, bool on)
{
    dlg.GetDlgItem(id)->EnableWindow(on);
}

// The last entry equal to text (exactly), or -1.
int lastEqual(const CStringArray& list, const CString& text)
{
    // Searching from the end lets the last duplicate win: "key" in {"key", "qty", "key"} gives 2.
    for (INT_PTR i = list.GetSize() - 1; i >= 0; --i)
        if (list[i] == text)
            return static_cast<int>(i);
    return -1;
}

bool containsNoCase(const CStringArray& list, const CString& text)
{
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        if (list[i].CompareNoCase(text) == 0)
            return true;
    return false;
}

CString joined(const CStringArray& list)
{
    CString text;
    // The separator goes before each entry but the first, so an empty list gives an empty string.
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        text += (i ? L", " : L"") + list[i];
    return text;
}

} // namespace

// The options start from the values the last confirmed dialog stored; the first data exchange puts
// them into the controls.
CiMoxelJoinDlg::CiMoxelJoinDlg(CWnd* parent)
    : CiMoxelGridTableDlg(IDD_GRID_JOIN, parent), m_nType(TableSettings::joinType),
      m_bCaseSensitive(TableSettings::caseSensitive), m_bUpdate(TableSettings::joinUpdate),
      m_bOuter(TableSettings::joinOuter), m_bAddColumns(TableSettings::joinAddColumns),
      m_bEntireRow(TableSettings::entireRow), m_bEntireColumn(TableSettings::entireColumn),
      m_bIgnoreBlanks(TableSettings::joinIgnoreBlanks)
{
}

BEGIN_MESSAGE_MAP(CiMoxelJoinDlg, CiMoxelGridTableDlg)
    ON_CBN_SELCHANGE(IDC_GRID_JOIN_FROM, &CiMoxelJoinDlg::OnSelchangeFrom)
    ON_CBN_SELCHANGE(IDC_GRID_JOIN_MATCH, &CiMoxelJoinDlg::OnChanged)
    ON_CBN_SELCHANGE(IDC_GRID_JOIN_KEY, &CiMoxelJoinDlg::OnChanged)
    ON_BN_CLICKED(IDC_GRID_JOIN_UNION, &CiMoxelJoinDlg::OnChanged)
    ON_BN_CLICKED(IDC_GRID_JOIN_RELATION, &CiMoxelJoinDlg::OnChanged)
    ON_BN_CLICKED(IDC_GRID_JOIN_OVERLAY, &CiMoxelJoinDlg::OnChanged)
    ON_BN_CLICKED(IDC_GRID_JOIN_UPDATE, &CiMoxelJoinDlg::OnChanged)
    ON_BN_CLICKED(IDC_GRID_JOIN_OUTER, &CiMoxelJoinDlg::OnChanged)
    ON_BN_CLICKED(IDC_GRID_JOIN_ADDCOLUMNS, &CiMoxelJoinDlg::OnChanged)
    ON_BN_CLICKED(IDC_GRID_JOIN_IGNOREBLANKS, &CiMoxelJoinDlg::OnChanged)
    ON_BN_CLICKED(IDC_GRID_ENTIREROW, &CiMoxelJoinDlg::OnEntireRow)
END_MESSAGE_MAP()

void CiMoxelJoinDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    // DDX_Radio gives the zero-based position within the radio group, so the buttons must stand in
    // the order of eJoinType: union 0, relation 1, overlay 2.
    DDX_Radio(pDX, IDC_GRID_JOIN_UNION, m_nType);
    DDX_Check(pDX, IDC_GRID_CASESENSITIVE, m_bCaseSensitive);
    DDX_Check(pDX, IDC_GRID_JOIN_UPDATE, m_bUpdate);
    DDX_Check(pDX, IDC_GRID_JOIN_OUTER, m_bOuter);
    DDX_Check(pDX, IDC_GRID_JOIN_ADDCOLUMNS, m_bAddColumns);
    DDX_Check(pDX, IDC_GRID_ENTIREROW, m_bEntireRow);
    DDX_Check(pDX, IDC_GRID_ENTIRECOLUMN, m_bEntireColumn);
    DDX_Check(pDX, IDC_GRID_JOIN_IGNOREBLANKS, m_bIgnoreBlanks);
}

BOOL CiMoxelJoinDlg::UpdateData(BOOL save)
{
    // Hides the framework's non-virtual UpdateData, so only calls made through this class read the
    // lists. GetCurSel gives -1 when nothing is selected.
    if (save && m_hWnd) {
        m_nFrom = combo(*this, IDC_GRID_JOIN_FROM)->GetCurSel();
        m_nMatch = combo(*this, IDC_GRID_JOIN_MATCH)->GetCurSel();
        m_nKey = combo(*this, IDC_GRID_JOIN_KEY)->GetCurSel();
        // The list position indexes m_asOthers directly, which holds only while the combo box
        // keeps the order in which OnInitDialog added the names.
        m_sOther = m_nFrom >= 0 ? m_asOthers[m_nFrom] : CString();
        GetDlgItemText(IDC_GRID_JOIN_MATCH, m_sMatchLabel);
        GetDlgItemText(IDC_GRID_JOIN_KEY, m_sKeyLabel);
    }
    return CDialogEx::UpdateData(save);
}

BOOL CiMoxelJoinDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    moxelgrid::AppendToCaption(*this, L" - " + m_sName);
    for (INT_PTR i = 0; i < m_asOthers.GetSize(); ++i)
        combo(*this, IDC_GRID_JOIN_FROM)->AddString(m_asOthers[i]);
    combo(*this, IDC_GRID_JOIN_FROM)->SetCurSel(m_asOthers.IsEmpty() ? -1 : 0);
    for (INT_PTR i = 0; i < m_asLabels.GetSize(); ++i)
        combo(*this, IDC_GRID_JOIN_KEY)->AddString(m_asLabels[i]);
    // An exact match of m_sPreselectKey wins, then the first label equal to the current column's.
    // With labels {"id", "Key", "qty"}, preselect "key" and current column "qty", the case differs
    // for "Key", so the result is 2. If neither is found, -1 leaves the list without a selection.
    int key = lastEqual(m_asLabels, m_sPreselectKey);
    for (INT_PTR i = 0; key < 0 && i < m_asLabels.GetSize(); ++i)
        if (m_asLabels[i] == m_sKeyLabel)
            key = static_cast<int>(i);
    combo(*this, IDC_GRID_JOIN_KEY)->SetCurSel(key);
    // Must be set before the call below, which would otherwise return from OnChanged without
    // updating the controls. The call is made by hand because SetCurSel sends no selection
    // notification.
    m_bStarted = true;
    OnSelchangeFrom();
    return TRUE;
}

const CStringArray* CiMoxelJoinDlg::otherLabels() const
{
    // Null when no document is chosen or the command supplied no label list at that position.
    return m_nFrom >= 0 && m_nFrom < static_cast<int>(m_apOtherLabels.size()) ? m_apOtherLabels[m_nFrom] : nullptr;
}

void CiMoxelJoinDlg::OnSelchangeFrom()
{
    CComboBox* match = combo(*this, IDC_GRID_JOIN_MATCH);
    match->ResetContent();
    // Read here because otherLabels depends on m_nFrom and the full UpdateData only follows in
    // OnChanged.
    m_nFrom = combo(*this, IDC_GRID_JOIN_FROM)->GetCurSel();
    CString key;
    GetDlgItemText(IDC_GRID_JOIN_KEY, key);
    if (const CStringArray* labels = otherLabels()) {
        for (INT_PTR i = 0; i < labels->GetSize(); ++i)
            match->AddString((*labels)[i]);
        // Preselects the other document's column with the same label as the key, compared exactly,
        // or its first column otherwise. Key "id" against {"code", "id"} selects 1, against
        // {"code", "name"} it selects 0.
        const int same = lastEqual(*labels, key);
        match->SetCurSel(same >= 0 ? same : (labels->IsEmpty() ? -1 : 0));
    }
    OnChanged();
}

void CiMoxelJoinDlg::OnEntireRow()
{
    UpdateData(TRUE);
    // Columns can be added only when entire rows take part. Both the member and the check box are
    // cleared, since the next UpdateData reads the box again.
    if (!m_bEntireRow) {
        m_bAddColumns = FALSE;
        CheckDlgButton(IDC_GRID_JOIN_ADDCOLUMNS, BST_UNCHECKED);
    }
    UpdateControls();
}

void CiMoxelJoinDlg::OnChanged()
{
    // Notifications that arrive while the lists are still being filled are ignored.
    if (!m_bStarted)
        return;
    UpdateData(TRUE);
    UpdateControls();
}

void CiMoxelJoinDlg::UpdateControls()
{
    const bool relation = m_nType == typeRelation, unionRows = m_nType == typeUnion;
    for (int id : {IDC_GRID_CASESENSITIVE, IDC_GRID_JOIN_RELATIONGROUP, IDC_GRID_JOIN_MATCHLABEL, IDC_GRID_JOIN_KEYLABEL})
        enable(*this, id, relation);
    // Key and match columns matter only to a relation; the other types leave both lists disabled.
    enable(*this, IDC_GRID_JOIN_MATCH, relation && m_nFrom >= 0);
    enable(*this, IDC_GRID_JOIN_KEY, relation && m_nFrom >= 0);
    for (int id : {IDC_GRID_JOIN_UPDATE, IDC_GRID_JOIN_OUTER, IDC_GRID_ENTIRECOLUMN})
        enable(*this, id, !unionRows);
    enable(*this, IDC_GRID_JOIN_ADDCOLUMNS, m_bEntireRow != 0);
    // A source document and a match position are needed for every type, so a document without
    // labels keeps OK disabled. A union is then ready at once, while a relation or overlay also
    // needs update, add columns or outer: an overlay with all three off has nothing to do.
    const bool ready = m_nFrom >= 0 && m_nMatch >= 0 && (unionRows || m_bUpdate || m_bAddColumns || m_bOuter);
    enable(*this, IDOK, ready);
    enable(*this, IDC_GRID_JOIN_PREVIEW, ready);
    if (ready)
        SetDlgItemText(IDC_GRID_JOIN_PREVIEW, BuildPreview());
}

CString CiMoxelJoinDlg::BuildPreview()
{
    const bool relation = m_nType == typeRelation, unionRows = m_nType == typeUnion;
    CString text = L"Data will be " + CString(unionRows ? L"appended to " : L"copied into ") + m_sName + L" from " +
                   m_sOther + L".  ";
    // The short form is used when both labels agree apart from case: key "id" and match "ID" give
    // "Rows in column id will be matched."
    if (relation)
        text += L"Rows in column " + m_sKeyLabel +
                (m_sMatchLabel.CompareNoCase(m_sKeyLabel) == 0 ? CString(L" will be matched.  ")
                                                                : L" will be matched with column " + m_sMatchLabel + L".  ");
    // A disabled check box keeps its tick, so the union case is excluded here explicitly.
    if (m_bOuter && !unionRows) {
        if (!m_bUpdate)
            text += L"Matching rows will be ignored.  ";
        text += relation ? CString(L"Unmatched rows will be appended") + (m_bIgnoreBlanks ? L" (if not blank)" : L"") + L".  "
                         : CString(L"Additional rows will be appended.  ");
    }
    // Stands in when there is no label list, so the loops below run zero times.
    static const CStringArray none;
    const CStringArray& others = otherLabels() ? *otherLabels() : none;
    // The columns that take part: once for every label of the other document that names them.
    CStringArray taking;
    const CStringArray& mine = m_bEntireRow ? m_asLabels : m_asSelectedLabels;
    // Labels are compared without case, and in a relation the key and match columns are left out
    // because they pair the rows. With selected {"id", "qty"}, other {"ID", "Qty"} and key "id",
    // only "qty" is taken.
    for (INT_PTR i = 0; i < mine.GetSize(); ++i)
        for (INT_PTR j = 0; j < others.GetSize(); ++j)
            if (mine[i].CompareNoCase(others[j]) == 0 &&
                !(relation && (mine[i].CompareNoCase(m_sKeyLabel) == 0 || mine[i].CompareNoCase(m_sMatchLabel) == 0)))
                taking.Add(mine[i]);
    if (m_bUpdate && !unionRows)
        text += taking.IsEmpty() ? CString(L"No columns will be updated (selected columns are key or do not match names).  ")
                                 : L"Columns " + joined(taking) + L" will be updated.  ";
    if (unionRows)
        text += taking.IsEmpty() ? CString(L"New rows will be empty (selected columns do not match).  ")
                                 : L"Rows with data in columns " + joined(taking) + L" will be added.  ";
    if (m_bAddColumns) {
        CStringArray added;
        // Compared with all of this document's labels, not just the selected ones, so a column
        // that exists but is not selected is not listed as added.
        for (INT_PTR j = 0; j < others.GetSize(); ++j)
            if (!containsNoCase(m_asLabels, others[j]))
                added.Add(others[j]);
        text += added.IsEmpty() ? CString(L"No columns will be added.  ") : L"Columns " + joined(added) + L" will be added.  ";
    }
    return text;
}

void CiMoxelJoinDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    SetDlgItemText(IDC_GRID_JOIN_PREVIEW, BuildPreview());
    // Stored before the union case below changes the members, so the user's ticks return in the
    // next dialog.
    StoreSharedSettings(m_bCaseSensitive, m_bEntireRow, m_bEntireColumn);
    TableSettings::joinType = m_nType;
    TableSettings::joinUpdate = m_bUpdate != 0;
    TableSettings::joinOuter = m_bOuter != 0;
    TableSettings::joinAddColumns = m_bAddColumns != 0;
    TableSettings::joinIgnoreBlanks = m_bIgnoreBlanks != 0;
    // A union only appends: this run neither updates nor pairs (the stored choices stay).
    if (m_nType == typeUnion)
        m_bUpdate = m_bOuter = FALSE;
    // Ends the dialog directly: the base class's OnOK would exchange the data again and overwrite
    // the two flags just cleared with the check boxes' state.
    EndDialog(IDOK);
}
