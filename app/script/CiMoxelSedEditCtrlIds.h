// Command ids of the script view's code editor (CiMoxelSedEditCtrl).
#pragma once

// Revert (ID_QSVIEW_REVERT) and Check Syntax (ID_QSVIEW_CHECKSYNTAX) are the view's commands, which
// the editor passes on to its view.
#include "QSScriptViewBaseIds.h"

// Posted to itself: replace an ended shortcut line by its expansion.
#define ID_SCRIPTSED_APPLY_PENDING_LINE 41389

// The frame's question for the help topic under the caret (context help mode).
#ifndef WM_HELPHITTEST
#define WM_HELPHITTEST 0x0366
#endif
