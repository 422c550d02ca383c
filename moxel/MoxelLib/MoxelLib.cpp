// Module entry of the core library: it joins the framework's extension modules and connects the
// library's folders, each lower one taking from those above it what it calls, in one place.
#include "MoxelLibConnections.h"

#include "CoreConnections.h"
#include "DataConnections.h"
#include "DrawingConnections.h"
#include "GridConnections.h"
#include "RepositoryConnections.h"

namespace {

// The library joins the framework's chain of extension modules, so that its own dialog templates
// and strings are found after the program's.
AFX_EXTENSION_MODULE g_extensionModule = {};

// Bottom up: Core < Drawing < Repository < Grid < Data. Every folder gets all its connections here.
void connectFolders()
{
    kvcore::Connections core;
    core.repository = &kvrepo::coreConnection();
    core.data = &kvdata::coreConnection();
    kvcore::connect(core);

    kvdwg::Connections drawing;
    drawing.grid = &kvgrid::drawingConnection();
    drawing.data = &kvdata::drawingConnection();
    drawing.account = &kvrepo::drawingConnection();
    kvdwg::connect(drawing);

    kvgrid::Connections grid;
    grid.data = &kvdata::gridConnection();
    kvgrid::connect(grid);
}

} // namespace

void kvlib::missingConnections(CStringArray& names)
{
    kvcore::missingConnections(names);
    kvdwg::missingConnections(names);
    kvgrid::missingConnections(names);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        if (AfxInitExtensionModule(g_extensionModule, instance))
            new CDynLinkLibrary(g_extensionModule);
        connectFolders();
    } else if (reason == DLL_PROCESS_DETACH) {
        AfxTermExtensionModule(g_extensionModule);
    }
    return TRUE;
}
