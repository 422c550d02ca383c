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

void CiMoxelAgentDwgHistoryDlg::destroy(CiMoxelAgentDwg*) {}

bool CiMoxelAgentDwg::command(__int64, const CString&, const CString&, const CString&, const CString&, unsigned __int64, unsigned __int64) { return notBuilt(L"History actions"); }
bool CiMoxelAgentDwg::resolve(bool, CiMoxelEngine::PFNPROGRESS, CString*) { return notBuilt(L"Conflict resolution"); }
void CiMoxelAgentDwg::OnSyncCentral() { notBuilt(L"Sync Central"); }
void CiMoxelAgentDwg::OnUpdateSyncCentral(CCmdUI* cmd) { cmd->Enable(TRUE); }
void CiMoxelAgentDwg::OnSyncPublish() { notBuilt(L"Publish"); }
void CiMoxelAgentDwg::OnSyncManage() { notBuilt(L"Manage Projects"); }
void CiMoxelAgentDwg::OnDataHistory() { notBuilt(L"Version history"); }
