// Resource ids of the core library's own dialogs and icon (MoxelGridDlg.rc). Callers that create
// the progress dialog modelessly pass IDD_MOXEL_PROGRESS; tests find the controls by these ids.
#pragma once

// Dialog templates.
#define IDD_MOXEL_COLUMNS 502
#define IDD_MOXEL_COLUMNS_ADVANCED 503
#define IDD_MOXEL_FORMULA 506
#define IDD_MOXEL_COLUMN_PICK 507
#define IDD_MOXEL_GETTEXT 508
#define IDD_MOXEL_LIST 512
#define IDD_MOXEL_PROGRESS 513

// The progress dialog's icon.
#define IDI_MOXEL_PROGRESS 427

// Controls.
#define IDC_MOXEL_FORMULA_TYPE 1501
#define IDC_MOXEL_ORDINAL_HINT 1502
#define IDC_MOXEL_WIDTH_SPIN 1507
#define IDC_MOXEL_WIDTH 1508
#define IDC_MOXEL_NAME 1513
#define IDC_MOXEL_COLUMN_NUMBER 1514
#define IDC_MOXEL_COLUMN_LIST 1515
#define IDC_MOXEL_DATA_NAME 1516
#define IDC_MOXEL_ORDINAL 1517
#define IDC_MOXEL_FLAGS 1518
#define IDC_MOXEL_SIZE 1519
#define IDC_MOXEL_TYPE 1520
#define IDC_MOXEL_PRECISION 1521
#define IDC_MOXEL_TOOLBAR_PLACE 1522
#define IDC_MOXEL_SCALE 1523
#define IDC_MOXEL_FORMULA 1525
#define IDC_MOXEL_DEFAULT_VALUE 1526
#define IDC_MOXEL_CONSTRAINT 1528
#define IDC_MOXEL_DESCRIPTION 1529
#define IDC_MOXEL_BASE_TABLE 1530
#define IDC_MOXEL_BASE_COLUMN 1531
#define IDC_MOXEL_FLAGS_PICK 1535
#define IDC_MOXEL_TYPE_PICK 1536
#define IDC_MOXEL_BACK_COLOR 1537
#define IDC_MOXEL_TEXT_COLOR 1538
#define IDC_MOXEL_NEXT 1544
#define IDC_MOXEL_PREV 1545
#define IDC_MOXEL_ADVANCED 1547
#define IDC_MOXEL_GRID_NAME 1548
#define IDC_MOXEL_HIDDEN 1555
#define IDC_MOXEL_SAMPLE 1558
#define IDC_MOXEL_EDIT_PLACE 1566
#define IDC_MOXEL_ORDINAL_DEFAULT 1574
#define IDC_MOXEL_DEFAULT_CHECK 1578
#define IDC_MOXEL_UNLINK 1580
#define IDC_MOXEL_PROVIDER_TYPE 1582
#define IDC_MOXEL_PROMPT 1584
#define IDC_MOXEL_TEXT 1585
#define IDC_MOXEL_SET_DEFAULT 1588
#define IDC_MOXEL_LIST 1591
#define IDC_MOXEL_PROGRESS_BAR 1592
#define IDC_MOXEL_ICON 1593

// Commands of the column list (its toolbar, context menu and accelerators are the program's).
#define ID_MOXEL_COLUMN_NEW_TEXT 40970
#define ID_MOXEL_COLUMN_NEW_FORMULA 40971
#define ID_MOXEL_COLUMN_MOVE_DOWN 40972
#define ID_MOXEL_COLUMN_MOVE_UP 40973
#define ID_MOXEL_COLUMN_NEW_DATA 41028
// The program's resources the column dialogs use.
#define IDR_MOXEL_COLUMN_ACCEL 238
#define IDR_MOXEL_COLUMN_MENU 316
#define IDR_MOXEL_COLUMN_TOOLBAR 41218

// The command the formula dialog sends to the program's script editor once it is made; the others
// are calls of its CiMoxelScriptEditTarget.
#define ID_MOXEL_EDIT_INIT 41029
