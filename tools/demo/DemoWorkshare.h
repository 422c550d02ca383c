// korvane-demo ws ...: worksharing commands (see DemoWorkshare.cpp).
#pragma once

// argv[1] is "ws"; exit code 0 done, 1 refused or failed, 2 usage (ws central: the sync's exit code).
int cmdWorkshare(int argc, wchar_t** argv);

// "ws central": Sync Central's Sync Now through the drawing agent on the root already in use
// (DemoSyncCentral.cpp); the exit code of the plug-in's hand-over of the sync.
int cmdSyncCentral();
