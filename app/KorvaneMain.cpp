// Entry of the desktop program: its one application object and the framework's main.
#include "CiMoxelApp.h"
#include "CiMoxelGridDoc.h"
#include "CiMoxelGridPatchHost.h"

CiMoxelApp theApp;

// The grid documents answer the shell's hooks (agents, templates, frame) before anything calls them.
static const bool s_bGridHooks = (CiMoxelGridDoc::InstallHooks(), CiMoxelGridDoc::InstallShellHooks(), true);
// The drawing patch documents merge into these grids and through the loaded drawing agent.
static const bool s_bPatchHost = (CiMoxelGridPatchHost::Install(), true);

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, PWSTR lpCmdLine, int nCmdShow)
{
    return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
}
