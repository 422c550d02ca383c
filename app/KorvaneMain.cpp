// Entry of the desktop program: its one application object and the framework's main.
#include "CiMoxelApp.h"
#include "CiMoxelGridDoc.h"

CiMoxelApp theApp;

// The grid documents answer the shell's hooks (agents, templates, frame) before anything calls them.
static const bool s_bGridHooks = (CiMoxelGridDoc::InstallHooks(), CiMoxelGridDoc::InstallShellHooks(), true);

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, PWSTR lpCmdLine, int nCmdShow)
{
    return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
}
