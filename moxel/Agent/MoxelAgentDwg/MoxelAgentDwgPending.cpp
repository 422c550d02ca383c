// Operations of the drawing agent that this build does not carry yet: each says so and fails.
#include "CiMoxelAgentDwg.h"
#include "CiMoxelAgentDwgHistoryDlg.h"
#include "PrintMessage.h"

namespace {
// The result is false on each call, so a bool operation can report and fail in one return
// statement, while the void command handlers just drop the value.
bool notBuilt(const wchar_t* what)
{
    CString text;
    text.Format(L"%s is not available in this build of the drawing agent.", what);
    PrintMessage(text, true, false, true);
    return false;
}
} // namespace

// The parameters stay unnamed because none is read. The string list a caller passes in comes back
// as it was, so only the false result tells that no audit ran.
bool CiMoxelAgentDwg::DataAudit(CDocument*, IRbl*, IRbl*, IRbl*, bool, CStringArray*) { return notBuilt(L"Audit"); }
bool CiMoxelAgentDwg::DataHandles(CDocument*, IRbl*, IRbl*, IRbl*, unsigned, CStringArray*, bool*, const CArray<long, long>&) { return notBuilt(L"Object ID operations"); }
bool CiMoxelAgentDwg::DataInsert(CDocument*, IRbl*, IRbl*, IRbl*, const wchar_t*, bool) { return notBuilt(L"Insert entity"); }
bool CiMoxelAgentDwg::DataLinkPropertiesDlg(IRbl*, bool) { return notBuilt(L"The Drawing Link dialog"); }
void CiMoxelAgentDwg::OnMxdgOpenDrawing() { notBuilt(L"Open drawing"); }
// Kept enabled so that choosing the command reaches its handler and the user gets the message.
void CiMoxelAgentDwg::OnUpdateMxdgOpenDrawing(CCmdUI* cmd) { cmd->Enable(TRUE); }
void CiMoxelAgentDwg::OnMxdgProgramFolders() { notBuilt(L"The Settings dialog"); }
void CiMoxelAgentDwg::OnMxdgProperties() { notBuilt(L"Data defaults"); }
void CiMoxelAgentDwg::OnUpdateSyncCentral(CCmdUI* cmd) { cmd->Enable(TRUE); }
