// Command ids of the script view's code editor (CiMoxelSedEditCtrl).
#pragma once

// Revert (ID_QSVIEW_REVERT) and Check Syntax (ID_QSVIEW_CHECKSYNTAX) are the view's commands, which
// the editor passes on to its view.
#include "QSScriptViewBaseIds.h"

// Posted to itself: replace an ended shortcut line by its expansion.
#define ID_SCRIPTSED_APPLY_PENDING_LINE 41389

// Context-menu items of the script's own commands (the document's Run, Run Function and Stop).
#define IDS_SCRIPTSED_RUN 28348         // "&Run\tCtrl+F5"
#define IDS_SCRIPTSED_RUNFUNCTION 28349 // "Run &Function\tF5"
#define IDS_SCRIPTSED_STOP 28350        // "&Stop\tShift+F5"

// The frame's question for the help topic under the caret (context help mode).
#ifndef WM_HELPHITTEST
#define WM_HELPHITTEST 0x0366
#endif
