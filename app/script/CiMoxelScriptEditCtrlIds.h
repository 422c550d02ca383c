// Resource and command ids of the script edit control (CiMoxelScriptEditCtrlEx): its context menu
// and accelerator table, and the commands it adds to those of the code edit control.
#pragma once

// Context menu and accelerator table (one id names both).
#define IDR_SCRIPTEDIT_CONTEXT 321

#define ID_SCRIPTEDIT_PROPERTIES 40969
#define ID_SCRIPTEDIT_WORD_RIGHT 40992
#define ID_SCRIPTEDIT_INSERT_FILENAME 41009
#define ID_SCRIPTEDIT_INIT 41029
#define ID_SCRIPTEDIT_RECORD 41049
#define ID_SCRIPTEDIT_INSERT_CELL 41057
