// The drawing agent module's own instance handle, and a scope that makes it the framework's resource
// handle while one of the agent's dialogs runs (restored on every way out, exceptions included).
#pragma once

#include "kvafx.h"

HINSTANCE agentDwgModule();

class AgentDwgResources {
public:
    AgentDwgResources();
    ~AgentDwgResources();
    AgentDwgResources(const AgentDwgResources&) = delete;
    AgentDwgResources& operator=(const AgentDwgResources&) = delete;

private:
    HINSTANCE m_hPrevious;
};
