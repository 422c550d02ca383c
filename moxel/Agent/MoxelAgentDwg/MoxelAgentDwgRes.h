// Resource ids of the drawing agent module (MoxelAgentDwg.rc).
#pragma once

#define IDB_AGENTDWG_CORNER 101
