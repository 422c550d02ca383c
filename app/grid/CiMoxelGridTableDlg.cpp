// The table dialogs' shared base.
#include "CiMoxelGridTableDlg.h"

#include "MoxelGridTableSettings.h"

// Connects the table dialogs to moxelgrid::TableSettings, static values a later dialog can start
// from, and handles their Help button and closing.
CiMoxelGridTableDlg::CiMoxelGridTableDlg(UINT templateId, CWnd* parent) : CDialogEx(templateId, parent) {}

BEGIN_MESSAGE_MAP(CiMoxelGridTableDlg, CDialogEx)
    ON_BN_CLICKED(IDHELP, &CiMoxelGridTableDlg::OnHelpButton)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

void CiMoxelGridTableDlg::StoreSharedSettings(int caseSensitive, int entireRow, int entireColumn)
{
    // The arguments are check box integers, so any value but 0 is stored as true.
    moxelgrid::TableSettings::caseSensitive = caseSensitive != 0;
    moxelgrid::TableSettings::entireRow = entireRow != 0;
    moxelgrid::TableSettings::entireColumn = entireColumn != 0;
}

void CiMoxelGridTableDlg::OnHelpButton()
{
    OnHelp();
}

void CiMoxelGridTableDlg::OnDestroy()
{
    // Runs while the dialog window still exists, because GetParent needs its handle.
    if (CWnd* parent = GetParent())
        parent->SetFocus();
    CDialogEx::OnDestroy();
}
