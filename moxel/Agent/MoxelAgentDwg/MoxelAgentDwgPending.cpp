// Operations of the drawing agent that this build does not carry yet: each says so and fails.
#include "CiMoxelAgentDwg.h"
#include "CiMoxelAgentDwgHistoryDlg.h"
#include "PrintMessage.h"

namespace {
bool notBuilt(const wchar_t* what)
{
    CString text;
    text.Format(L"%s is not available in this build of the drawing agent.", what);
    PrintMessage(text, true, false, true);
    return false;
}
} // namespace


void CiMoxelAgentDwg::OnUpdateSyncCentral(CCmdUI* cmd) { cmd->Enable(TRUE); }
