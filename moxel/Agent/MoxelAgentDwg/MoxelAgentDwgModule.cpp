// Module entry of the drawing agent. The agent's run-time class registers itself when the module
// loads; the host finds it among the classes derived from CiMoxelAgent and creates it.
#include "MoxelAgentDwgModule.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(instance);
    return TRUE;
}

// The module that holds this code, found by address: the agent module itself, or the program that
// the agent's tests build its sources into (the agent's resources then come with it).
HINSTANCE agentDwgModule()
{
    static const HINSTANCE module = [] {
        HMODULE found = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(reinterpret_cast<UINT_PTR>(&agentDwgModule)), &found);
        return found;
    }();
    return module;
}

AgentDwgResources::AgentDwgResources() : m_hPrevious(AfxGetResourceHandle())
{
    AfxSetResourceHandle(agentDwgModule());
}

AgentDwgResources::~AgentDwgResources()
{
    AfxSetResourceHandle(m_hPrevious);
}
