// Operations of the drawing agent that this build does not carry yet.
#include "CiMoxelAgentDwg.h"

void CiMoxelAgentDwg::OnUpdateSyncCentral(CCmdUI* cmd) { cmd->Enable(TRUE); }
