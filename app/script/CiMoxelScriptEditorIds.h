// Command ids and texts of the grid script documents and their view (their prompt strings are in
// CiMoxelScriptEditor.rc); Run, Pause and Stop are the script documents' own (QSScriptDocIds.h).
#pragma once

#include "QSScriptDocIds.h"

#define ID_KV_SCRIPT_RUNHIDDEN 41013    // "Run script and hide window hidden\nRun Hidden"
#define ID_KV_SCRIPT_FUNCTIONS 41052    // "Add and Remove Script Functions\nFunctions"
#define ID_KV_SCRIPT_EDITFORMULA 41054  // "Switch KVG and QVB files\nEdit Formula"
#define ID_KV_SCRIPT_RUNFUNCTION 41055  // "Run the selected Function\nRun Function"

#define IDS_KV_RUNFUNCTION_MENU 28360   // "&Run %s\tF5": the Run Function item naming the procedure
#define IDS_KV_SCRIPTLOADERROR 28361    // "Error: %s in %s%s.  Line %d."
#define IDS_KV_WINDOWHIDDEN 28362       // " (Window Hidden)"
#define IDS_KV_NOFUNCTIONSDIALOG 28363  // the script functions dialog is not there yet
