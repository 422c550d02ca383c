// Resource and command ids of the code edit control (CQSEditCtrl, CQSEditCtrlEx), shared by their
// sources and the program's resources (QSEditCtrl.rc). The dialogs' ids are in QSEditDlgIds.h.
#pragma once

// Context menu and accelerator table of the control (Cut, Copy, Paste).
#define IDR_QSEDIT_CONTEXT 28165
// Margin images of the extended control and its member list images.
#define IDB_QSEDIT_INDICATORS 28167
#define IDB_QSEDIT_MEMBERS 28168

// Status bar text of the caret: "Ln %d, Col %d".
#define IDS_QSEDIT_LINECOL 28231

// Status bar pane that shows the caret position.
#define ID_QSEDIT_STATUS_PANE 60704
// Commands of the code edit control.
#define ID_QSEDIT_OPTIONS 60705
#define ID_QSEDIT_TOGGLE_BREAKPOINT 60706
#define ID_QSEDIT_CLEAR_BREAKPOINTS 60707
#define ID_QSEDIT_TOGGLE_BOOKMARK 60708
#define ID_QSEDIT_PREV_BOOKMARK 60709
#define ID_QSEDIT_NEXT_BOOKMARK 60710
#define ID_QSEDIT_CLEAR_BOOKMARKS 60711
#define ID_QSEDIT_INDENT 60712
#define ID_QSEDIT_OUTDENT 60713
#define ID_QSEDIT_COMMENT 60714
#define ID_QSEDIT_UNCOMMENT 60715
#define ID_QSEDIT_TOOLTIP_INFO 60716
#define ID_QSEDIT_LIST_OBJECTS 60717
#define ID_QSEDIT_LIST_MEMBERS 60718
#define ID_QSEDIT_LIST_FUNCTIONS 60719
#define ID_QSEDIT_LIST_CONSTANTS 60724
#define ID_QSEDIT_LIST_KEYWORDS 60725
#define ID_QSEDIT_LIST_OPERATORS 60726
#define ID_QSEDIT_LIST_SHORTHAND 60727
