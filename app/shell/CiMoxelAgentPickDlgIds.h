// Resource ids of the agent pick dialog (CiMoxelAgentPickDlg).
#pragma once

#define IDD_AGENT_PICK 236
#define IDC_AGENTPICK_LIST 1254 // one line per candidate agent
#define IDC_AGENTPICK_NOTE 1271 // "Source changes take affect ..."
