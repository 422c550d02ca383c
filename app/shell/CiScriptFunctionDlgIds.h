// Resource ids of the script functions dialog (CiScriptFunctionDlg).
#pragma once

#define IDD_SCRIPT_FUNCTIONS 385
#define IDC_SCRIPTFN_LIST 1087   // the entries: procedure names and new "name(params)" entries
#define IDC_SCRIPTFN_NAME 1548   // name of the procedure to add, edit or delete
#define IDC_SCRIPTFN_PARAMS 1297 // parameter list of a procedure to add
#define IDC_SCRIPTFN_ADD 1090
#define IDC_SCRIPTFN_DELETE 1089
#define IDC_SCRIPTFN_EDIT 100    // ends the dialog with OK, naming the procedure to show
