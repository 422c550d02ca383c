// CiMoxelGridTableDlg: what the table operations' dialogs share: Help goes to the framework's help,
// the focus returns to the grid when the dialog goes, and the shared options are stored on OK.
#pragma once

#include "kvafx.h"

class CiMoxelGridTableDlg : public CDialogEx {
public:
    CiMoxelGridTableDlg(UINT templateId, CWnd* parent);

protected:
    // Case sensitive, Entire row and Entire column, remembered for every table dialog.
    static void StoreSharedSettings(int caseSensitive, int entireRow, int entireColumn);
    afx_msg void OnHelpButton();
    afx_msg void OnDestroy();

    DECLARE_MESSAGE_MAP()
};
