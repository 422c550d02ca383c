// Resource ids of the dialog tests' templates (MfcDlgTest.rc).
#pragma once

#define IDD_ENTRY 200
#define IDC_NAME 1001
#define IDC_COUNT 1002
#define IDC_RATIO 1003
#define IDC_CHECK 1004
#define IDC_RADIO1 1005
#define IDC_RADIO2 1006
#define IDC_RADIO3 1007
#define IDC_KIND 1008
#define IDC_ITEMS 1009
#define IDC_SPIN 1010
#define IDC_PROGRESS 1011

#define IDD_CHECKLIST 201
#define IDC_CHECKLIST 1101
#define IDC_LISTVIEW 1102
