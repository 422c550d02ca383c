// CiMoxelFormulaTypeDlg: the formula cell type dialog.
#include "CiMoxelFormulaTypeDlg.h"

#include "CiMoxelFormulaTypeDlgIds.h"
#include "CiMoxelPropDesc.h"

// Lets the user pick one formula kind and returns it in m_nChosen. OnInitDialog turns m_nChosen
// into six button flags, DoDataExchange moves the flags to and from the controls, and ReadChoice
// folds them back into one kind. OK and Edit both go through close, which stores the choice and
// ends the dialog with a different result code.
BEGIN_MESSAGE_MAP(CiMoxelFormulaTypeDlg, CDialogEx)
    ON_BN_CLICKED(IDC_FORMULA_EDIT, &CiMoxelFormulaTypeDlg::OnEdit)
    ON_BN_CLICKED(IDC_FORMULA_COLUMN_DEFAULT, &CiMoxelFormulaTypeDlg::OnRadio)
    ON_BN_CLICKED(IDC_FORMULA_GLOBAL, &CiMoxelFormulaTypeDlg::OnRadio)
    ON_BN_CLICKED(IDC_FORMULA_COLUMN, &CiMoxelFormulaTypeDlg::OnRadio)
    ON_BN_CLICKED(IDC_FORMULA_CELL, &CiMoxelFormulaTypeDlg::OnRadio)
    ON_BN_CLICKED(IDC_FORMULA_EXPRESSION, &CiMoxelFormulaTypeDlg::OnRadio)
    ON_BN_CLICKED(IDC_FORMULA_NONE, &CiMoxelFormulaTypeDlg::OnRadio)
END_MESSAGE_MAP()

CiMoxelFormulaTypeDlg::CiMoxelFormulaTypeDlg(CWnd* pParent) : CDialogEx(IDD_FORMULA_TYPE, pParent) {}

void CiMoxelFormulaTypeDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    // One flag per button, so the mapping does not depend on the order of the control ids, as
    // DDX_Radio's index would.
    DDX_Check(pDX, IDC_FORMULA_GLOBAL, m_bGlobal);
    DDX_Check(pDX, IDC_FORMULA_COLUMN, m_bColumn);
    DDX_Check(pDX, IDC_FORMULA_CELL, m_bCell);
    DDX_Check(pDX, IDC_FORMULA_EXPRESSION, m_bExpression);
    DDX_Check(pDX, IDC_FORMULA_NONE, m_bNone);
    DDX_Check(pDX, IDC_FORMULA_COLUMN_DEFAULT, m_bDefault);
}

BOOL CiMoxelFormulaTypeDlg::OnInitDialog()
{
    m_bGlobal = m_nChosen == Moxel::eFormulaGlobal;
    m_bColumn = m_nChosen == Moxel::eFormulaColumn;
    m_bCell = m_nChosen == Moxel::eFormulaCell;
    m_bExpression = m_nChosen == Moxel::eFormulaEval;
    m_bNone = m_nChosen == Moxel::eFormulaNone;
    // A value that matches none of the five kinds, such as kColumnDefault (-1), selects Column
    // Default.
    m_bDefault = !(m_bGlobal || m_bColumn || m_bCell || m_bExpression || m_bNone);
    // The base call runs UpdateData(FALSE), so the flags must be set before it to reach the
    // buttons.
    CDialogEx::OnInitDialog();
    const wchar_t* typeName = gMoxelFormulaInfoType(m_nColumnType);
    CString caption;
    GetDlgItemTextW(IDC_FORMULA_COLUMN_DEFAULT, caption);
    SetDlgItemTextW(IDC_FORMULA_COLUMN_DEFAULT, caption + L" (" + (typeName ? typeName : L"") + L")");
    enableEdit();
    return TRUE;
}

int CiMoxelFormulaTypeDlg::ReadChoice() const
{
    int choice = kColumnDefault;
    if (m_bGlobal)
        choice = Moxel::eFormulaGlobal;
    if (m_bColumn)
        choice = Moxel::eFormulaColumn;
    if (m_bCell)
        choice = Moxel::eFormulaCell;
    if (m_bExpression)
        choice = Moxel::eFormulaEval;
    if (m_bNone)
        choice = Moxel::eFormulaNone;
    return choice;
}

void CiMoxelFormulaTypeDlg::enableEdit()
{
    const int choice = ReadChoice();
    const bool editable = choice != Moxel::eFormulaNone && (choice != kColumnDefault || m_nColumnType != 0);
    if (CWnd* edit = GetDlgItem(IDC_FORMULA_EDIT))
        edit->EnableWindow(editable);
}

void CiMoxelFormulaTypeDlg::OnRadio()
{
    UpdateData(TRUE);
    enableEdit();
}

// The dialog writes m_nChosen here and nowhere else, so Cancel leaves the caller's value as it
// was.
void CiMoxelFormulaTypeDlg::close(INT_PTR result)
{
    if (!UpdateData(TRUE))
        return;
    m_nChosen = ReadChoice();
    EndDialog(static_cast<int>(result));
}

void CiMoxelFormulaTypeDlg::OnOK()
{
    // The base OnOK is not called, since it would end the dialog without storing m_nChosen.
    close(IDOK);
}

void CiMoxelFormulaTypeDlg::OnEdit()
{
    close(kEdit);
}
