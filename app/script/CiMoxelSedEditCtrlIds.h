// Command ids of the script view's code editor (CiMoxelSedEditCtrl).
#pragma once

// Back to the module as it was when the current procedure was reached.
#define ID_SCRIPTSED_REVERT 60736
// Check the syntax of the procedure at the caret.
#define ID_SCRIPTSED_CHECK_SYNTAX 60744
// Posted to itself: replace an ended shortcut line by its expansion.
#define ID_SCRIPTSED_APPLY_PENDING_LINE 41389

// The frame's question for the help topic under the caret (context help mode).
#ifndef WM_HELPHITTEST
#define WM_HELPHITTEST 0x0366
#endif
