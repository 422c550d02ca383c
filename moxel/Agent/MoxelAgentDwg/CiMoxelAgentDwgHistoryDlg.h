// CiMoxelAgentDwgHistoryDlg: the modeless version history dialog of the drawing agent.
#pragma once

#include "kvafx.h"

class CiMoxelAgentDwg;

class CiMoxelAgentDwgHistoryDlg {
public:
    // Closes and deletes the agent's history dialog when one is open.
    static void destroy(CiMoxelAgentDwg* agent);
};
