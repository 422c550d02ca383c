// Message output: status bar, Results page, the engine's log and message boxes.
#include "CiMoxelApp.h"
#include "ShellPending.h"

void CiMoxelApp::PrintStatus(const wchar_t*, bool, bool, bool, bool, bool)
{
    ShellPending("CiMoxelApp::PrintStatus");
}
