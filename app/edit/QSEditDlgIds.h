// Resource ids of the code editor's dialogs (find, replace, editor options) and the names of its
// colour classes, shared by their sources and QSEditDlg.rc.
#pragma once

#define IDD_QS_EDITOPTIONS 28169
#define IDD_QS_FIND 28170
#define IDD_QS_REPLACE 28171

#define IDC_QS_TABWIDTH 28184
#define IDC_QS_TABSPIN 28185
#define IDC_QS_AUTOINDENT 28186
#define IDC_QS_KEYWORDCASE 28187
#define IDC_QS_SYNTAXCOLORING 28188
#define IDC_QS_FONT 28190
#define IDC_QS_CLASSES 28191
#define IDC_QS_COLOR 28192
#define IDC_QS_BOLD 28193
#define IDC_QS_FINDTEXT 28194
#define IDC_QS_ITALIC 28195
#define IDC_QS_WHOLEWORD 28196
#define IDC_QS_MATCHCASE 28197
#define IDC_QS_REGEXP 28198
#define IDC_QS_UP 28199
#define IDC_QS_DOWN 28200
#define IDC_QS_REPLACETEXT 28201
#define IDC_QS_SELECTION 28202
#define IDC_QS_WHOLEFILE 28203
#define IDC_QS_FINDNEXT 28204
#define IDC_QS_MARKALL 28205
#define IDC_QS_REPLACE 28206
#define IDC_QS_REPLACEALL 28207
#define IDC_QS_FONTDESC 28208

// Names of the eleven colour classes, in colour-table order.
#define IDS_QS_CLASS_FIRST 28220
#define IDS_QS_CLASS_COUNT 11
