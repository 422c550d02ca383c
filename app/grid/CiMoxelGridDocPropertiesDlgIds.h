// Resource ids of the grid document properties dialog (CiMoxelGridDocPropertiesDlg).
#pragma once

#define IDD_GRIDDOC_PROPERTIES 335
#define IDC_GRIDPROP_WATERMARK 1072  // "Water&mark"
#define IDC_GRIDPROP_HORIZONTAL 1073  // "Hori&zontal" grid lines
#define IDC_GRIDPROP_VERTICAL 1074    // "&Vertical" grid lines
#define IDC_GRIDPROP_FOCUS 1075       // "Foc&us rect"
#define IDC_GRIDPROP_COMPRESSION 1077 // "Com&pression"
#define IDC_GRIDPROP_BORDER_LABEL 1083 // "B&order Color:"
#define IDC_GRIDPROP_BORDER_COLOR 1039 // "..." (border colour)
#define IDC_GRIDPROP_LINES 1059       // the grid-line picture
#define IDC_GRIDPROP_DISPLAY_TEXT 1113 // "Always Show Text Values"
#define IDC_GRIDPROP_ROWS 1267
#define IDC_GRIDPROP_FACE 1268
#define IDC_GRIDPROP_ROWS_SPIN 1269
#define IDC_GRIDPROP_COLUMNS 1272
#define IDC_GRIDPROP_COLUMNS_SPIN 1273
#define IDC_GRIDPROP_WIDTH 1275
#define IDC_GRIDPROP_FONT 1303        // "..." (font)
#define IDC_GRIDPROP_WIDTH_SPIN 1507
#define IDC_GRIDPROP_BACK_COLOR 1537  // "&Back..."
#define IDC_GRIDPROP_TEXT_COLOR 1538  // "T&ext..."
#define IDC_GRIDPROP_SOURCE 1549      // "&Source..."
#define IDC_GRIDPROP_SAMPLE 1558      // "Sample" in the chosen font and colours
