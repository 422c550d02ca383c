// The advanced data link dialog.
#include "CiMoxelColumnPropertiesAdvancedDlg.h"
#include "CiMoxelColumnPropertiesDlg.h"
#include "MoxelGridRes.h"
#include "MoxelTypeText.h"

namespace {

void enableAdvancedItem(CWnd* dlg, int id, bool on)
{
    // An id without a control in the dialog is skipped.
    if (CWnd* w = dlg->GetDlgItem(id))
        w->EnableWindow(on);
}

// Sets the enabling and the caption from the owner's flags and the shown column's type.
void refreshAdvanced(CiMoxelColumnPropertiesAdvancedDlg* dlg)
{
    CiMoxelColumnPropertiesDlg* owner = dlg->m_pOwner;
    // Without an owner both flags are false and the type is 0, so the fields are treated as
    // editable.
    bool readOnly = owner && owner->m_bReadOnly, dataOnly = owner && owner->m_bDataOnly;
    DBTYPE type = owner ? moxeldlg::typeOfText(owner->m_sType) : 0;
    dlg->SetWindowText(L"Advanced Column - " + (owner ? owner->m_sDataName : CString()));
    // The ordinal controls are the ones that a data-only column locks as well as a read-only one.
    for (int id : {IDC_MOXEL_ORDINAL, IDC_MOXEL_ORDINAL_DEFAULT, IDC_MOXEL_UNLINK, IDC_MOXEL_ORDINAL_HINT})
        enableAdvancedItem(dlg, id, !readOnly && !dataOnly);
    // Precision and scale follow the column's type alone.
    bool precision = moxeldlg::hasPrecision(type);
    enableAdvancedItem(dlg, IDC_MOXEL_PRECISION, precision);
    enableAdvancedItem(dlg, IDC_MOXEL_SCALE, precision);
    enableAdvancedItem(dlg, IDC_MOXEL_DEFAULT_CHECK, !readOnly);
    enableAdvancedItem(dlg, IDC_MOXEL_DESCRIPTION, !readOnly);
    // The tick is read from the control, because m_bDefault changes only at a data exchange and
    // would be out of date right after a click.
    enableAdvancedItem(dlg, IDC_MOXEL_DEFAULT_VALUE, !readOnly && dlg->IsDlgButtonChecked(IDC_MOXEL_DEFAULT_CHECK));
    // These three are for display and stay disabled in every state.
    for (int id : {IDC_MOXEL_CONSTRAINT, IDC_MOXEL_BASE_TABLE, IDC_MOXEL_BASE_COLUMN})
        enableAdvancedItem(dlg, id, false);
    enableAdvancedItem(dlg, IDOK, !readOnly);
}

// Sets the ordinal text of "&Default" or "&Unlink"; Shift asks for it on every column (" All").
void setOrdinalText(CiMoxelColumnPropertiesAdvancedDlg* dlg, const wchar_t* text)
{
    // Fetches what the user has typed in the other fields first; otherwise the UpdateData(FALSE)
    // below would overwrite it with the older member values.
    dlg->UpdateData(TRUE);
    dlg->m_sOrdinal = text;
    // GetKeyState is negative while the key is down, so "<None>" becomes "<None> All" with Shift
    // held.
    if (GetKeyState(VK_SHIFT) < 0)
        dlg->m_sOrdinal += L" All";
    dlg->UpdateData(FALSE);
    refreshAdvanced(dlg);
}

// The product's default-value text proposed for a column of the type; both time types (DBTIME and
// DBTIME2) get the time of day, not the timestamp.
CString proposedDefault(DBTYPE type)
{
    switch (type) {
    case DBTYPE_STR:
    case DBTYPE_WSTR:
        return kvgrid::dataEngine().providerDefault(kvgrid::ProviderDefault::String);
    case DBTYPE_DATE:
    case DBTYPE_DBDATE:
        return kvgrid::dataEngine().providerDefault(kvgrid::ProviderDefault::CurrentDate);
    case DBTYPE_DBTIME:
    // The case is written as a number, as is 146 below; it shares the time-of-day text with
    // DBTYPE_DBTIME.
    case 145: // DBTYPE_DBTIME2
        return kvgrid::dataEngine().providerDefault(kvgrid::ProviderDefault::CurrentTime);
    case DBTYPE_DBTIMESTAMP:
        return kvgrid::dataEngine().providerDefault(kvgrid::ProviderDefault::CurrentTimestamp);
    case 146: // DBTYPE_DBTIMESTAMPOFFSET
        return kvgrid::dataEngine().providerDefault(kvgrid::ProviderDefault::CurrentTimestampOffset);
    // Other types, numbers among them, get no proposal and leave the field empty.
    default:
        return CString();
    }
}

} // namespace

IMPLEMENT_DYNAMIC(CiMoxelColumnPropertiesAdvancedDlg, CDialogEx)

CiMoxelColumnPropertiesAdvancedDlg::CiMoxelColumnPropertiesAdvancedDlg(CiMoxelColumnPropertiesDlg* pOwner)
    : CDialogEx(IDD_MOXEL_COLUMNS_ADVANCED, pOwner), m_bChild(0), m_bDefault(FALSE), m_pOwner(pOwner)
{
}

CiMoxelColumnPropertiesAdvancedDlg::~CiMoxelColumnPropertiesAdvancedDlg() = default;

BEGIN_MESSAGE_MAP(CiMoxelColumnPropertiesAdvancedDlg, CDialogEx)
    ON_BN_CLICKED(IDC_MOXEL_ORDINAL_DEFAULT, &CiMoxelColumnPropertiesAdvancedDlg::OnOrdinalDefault)
    ON_BN_CLICKED(IDC_MOXEL_UNLINK, &CiMoxelColumnPropertiesAdvancedDlg::OnUnlink)
    ON_BN_CLICKED(IDC_MOXEL_DEFAULT_CHECK, &CiMoxelColumnPropertiesAdvancedDlg::OnDefaultCheck)
    ON_BN_CLICKED(IDHELP, &CiMoxelColumnPropertiesAdvancedDlg::OnHelpButton)
END_MESSAGE_MAP()

void CiMoxelColumnPropertiesAdvancedDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_MOXEL_PRECISION, m_sPrecision);
    DDX_Text(pDX, IDC_MOXEL_SCALE, m_sScale);
    DDX_Text(pDX, IDC_MOXEL_ORDINAL, m_sOrdinal);
    DDX_Text(pDX, IDC_MOXEL_DEFAULT_VALUE, m_sDefault);
    DDX_Text(pDX, IDC_MOXEL_CONSTRAINT, m_sConstraint);
    DDX_Text(pDX, IDC_MOXEL_DESCRIPTION, m_sDescription);
    DDX_Text(pDX, IDC_MOXEL_BASE_TABLE, m_sBaseTable);
    DDX_Text(pDX, IDC_MOXEL_BASE_COLUMN, m_sBaseColumn);
    DDX_Check(pDX, IDC_MOXEL_DEFAULT_CHECK, m_bDefault);
}

// An empty default value is not prefilled: the provider's default texts belong to the data engine,
// which does not export them yet.
BOOL CiMoxelColumnPropertiesAdvancedDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    // An empty text, "0" or one that does not begin with a number gives 0, meaning no child.
    m_bChild = _wtol(m_sParent) != 0;
    // Taken before the proposal is filled in below, so the box is ticked only for a default the
    // column already had.
    m_bDefault = !m_sDefault.IsEmpty();
    // An empty default is prefilled with the proposal for the owner's type, but the box stays
    // unticked. The text shows in a disabled field, ready for use if the user ticks the box, and
    // OnOK drops it if not.
    if (m_sDefault.IsEmpty() && m_pOwner)
        m_sDefault = proposedDefault(moxeldlg::typeOfText(m_pOwner->m_sType));
    // The base call has already filled the controls with the earlier values, so they are written
    // again. This must come before refreshAdvanced, which reads the check box itself.
    UpdateData(FALSE);
    refreshAdvanced(this);
    return TRUE;
}

void CiMoxelColumnPropertiesAdvancedDlg::OnOrdinalDefault()
{
    setOrdinalText(this, L"<Default>");
}

void CiMoxelColumnPropertiesAdvancedDlg::OnUnlink()
{
    setOrdinalText(this, L"<None>");
}


void CiMoxelColumnPropertiesAdvancedDlg::OnDefaultCheck()
{
    // Only the enabling changes; the default text stays in its field, so clearing the box and
    // ticking it again brings it back unchanged.
    refreshAdvanced(this);
}

void CiMoxelColumnPropertiesAdvancedDlg::OnHelpButton()
{
    OnHelp();
}

void CiMoxelColumnPropertiesAdvancedDlg::OnOK()
{
    // A failed exchange keeps the dialog open.
    if (!UpdateData(TRUE))
        return;
    // An empty m_sDefault is how "no default" leaves the dialog, the same sign OnInitDialog reads
    // on the way in. Without this an unticked proposal would be taken as the column's default.
    if (!m_bDefault)
        m_sDefault.Empty();
    EndDialog(IDOK);
}
