// Command ids of the script documents and the script application: running and stopping a
// document's script, and the two script debugger commands. Their prompt strings are in QSScriptDoc.rc.
#pragma once

#define ID_QS_SCRIPT_RUN 60737    // "Run script Main procedure\nRun"
#define ID_QS_SCRIPT_PAUSE 60738  // "Stop events\nPause" (handled by the derived documents)
#define ID_QS_SCRIPT_STOP 60739   // "Stop events, release script objects, disable formula evaluation\nStop"
#define ID_QS_DEBUG_BREAK 60740   // "Break script debugger at next statement\nBreak Next"
#define ID_QS_DEBUG_OPEN 60741    // "Open script debugger window\nOpen Debugger"
