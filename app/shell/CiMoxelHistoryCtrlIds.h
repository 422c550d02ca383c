// Resource ids of the output pane's pages (CiMoxelHistoryCtrl.rc).
#pragma once

#define IDR_HISTORY_ACCEL 238   // the page keys
#define IDR_HISTORY_MENU 322    // the page context menu
#define ID_HISTORY_GOTO 40968   // go to the cell or line the selected message names
#define ID_HISTORY_HIDE 41105   // the main frame's output pane toggle
#define ID_HISTORY_PREV 40977
#define ID_HISTORY_NEXT 40978
#define ID_HISTORY_DOWN 40972
#define ID_HISTORY_UP 40973
