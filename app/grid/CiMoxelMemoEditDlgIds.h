// Resource ids of the memo edit dialog (CiMoxelMemoEditDlg).
#pragma once

#define IDD_MEMO_EDIT 395
#define IDC_MEMO_LOAD 1281         // "&Load..."
#define IDC_MEMO_SAVE 1282         // "&Save..."
#define IDC_MEMO_PASTE_BINARY 1283 // "&Paste Binary"
#define IDC_MEMO_TEXT 1585         // the memo text
