// Resource ids of the formula cell type dialog (CiMoxelFormulaTypeDlg).
#pragma once

#define IDD_FORMULA_TYPE 382
#define IDC_FORMULA_EDIT 100           // "&Edit": OK, then the kind's editor
#define IDC_FORMULA_COLUMN_DEFAULT 1073 // "&Column Default"
#define IDC_FORMULA_GLOBAL 1074        // "&Global Function"
#define IDC_FORMULA_COLUMN 1075        // "Co&lumn Function"
#define IDC_FORMULA_CELL 1076          // "&Cell Function"
#define IDC_FORMULA_NONE 1077          // "&None"
#define IDC_FORMULA_EXPRESSION 1078    // "&Expression"
