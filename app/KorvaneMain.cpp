// Entry of the desktop program: its one application object and the framework's main.
#include "CiMoxelApp.h"
#include "CiMoxelGridDoc.h"
#include "CiMoxelGridPatchHost.h"

CiMoxelApp theApp;

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, PWSTR lpCmdLine, int nCmdShow)
{
    // The program joins its layers before the framework starts it: the grid documents answer the
    // shell (agents, templates, frame, panes, script editor), and the drawing patch documents merge
    // into these grids through the loaded drawing agent. The start-up says what was not joined.
    CiMoxelGridDoc::InstallHooks();
    CiMoxelGridDoc::InstallShellHooks();
    CiMoxelGridPatchHost::Install();
    theApp.ConnectGridDocuments(CiMoxelGridDoc::ShellConnection());
    return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
}
