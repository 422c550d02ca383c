// Module entry of the drawing agent. The agent's run-time class registers itself when the module
// loads; the host finds it among the classes derived from CiMoxelAgent and creates it.
#include "MoxelAgentDwgModule.h"

namespace {
HINSTANCE g_module = nullptr;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

HINSTANCE agentDwgModule()
{
    return g_module;
}

AgentDwgResources::AgentDwgResources() : m_hPrevious(AfxGetResourceHandle())
{
    AfxSetResourceHandle(g_module);
}

AgentDwgResources::~AgentDwgResources()
{
    AfxSetResourceHandle(m_hPrevious);
}
