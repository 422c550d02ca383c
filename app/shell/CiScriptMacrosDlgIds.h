// Resource ids of the Macros and New Macro dialogs (CiScriptMacrosDlg, CiScriptNewMacroDlg).
#pragma once

#define IDD_SCRIPT_MACROS 389
#define IDC_MACROS_FILE 1088       // path of the current script (read-only)
#define IDC_MACROS_FUNCTION 1097   // procedure names (editable combo)
#define IDC_MACROS_LIST 1098       // macro entries
#define IDC_MACROS_ADD 1090
#define IDC_MACROS_ADDGLOBAL 1091
#define IDC_MACROS_DELETE 1089
#define IDC_MACROS_RUN 1096
#define IDC_MACROS_EDIT 100

#define IDD_SCRIPT_NEWMACRO 393
#define IDC_NEWMACRO_NAME 1548
