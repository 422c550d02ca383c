// Resource ids of the data engine's dialogs (MoxelDataDlg.rc).
#pragma once

#define IDD_MOXEL_COLFLAGS 509
#define IDD_MOXEL_COLTYPE 510
#define IDC_MOXEL_LIST_COLFLAGS 1586
#define IDC_MOXEL_LIST_COLTYPE 1587

// The connection string dialog.
#define IDD_MOXEL_CONNECTSTR 504
#define IDC_MOXEL_CONNECTSTR_RESET 1503
#define IDC_MOXEL_CONNECTSTR_EDIT 1548
#define IDC_MOXEL_CONNECTSTR_TEST 1550
