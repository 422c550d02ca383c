// Resource ids of the table operations' dialogs (sort, group, filter), shared by their sources and
// GridTableDlg.rc.
#pragma once

#define IDD_GRID_SORT 384
#define IDD_GRID_COLLATE 391
#define IDD_GRID_FILTER 397

#define IDC_GRID_ENTIRECOLUMN 1075
#define IDC_GRID_CASESENSITIVE 1081
#define IDC_GRID_REVERSE 1099
#define IDC_GRID_MATCHENTIRE 1125
#define IDC_GRID_DELETEROW 1223
#define IDC_GRID_CLEAR 1224
#define IDC_GRID_ENTIREROW 1225
#define IDC_GRID_BLANKSLAST 1226
#define IDC_GRID_CUT 1227
#define IDC_GRID_FILTERTEXT 1585
