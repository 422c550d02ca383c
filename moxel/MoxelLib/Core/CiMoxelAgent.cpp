// CiMoxelAgent.
#include "CiMoxelAgent.h"
#include "irb.h"
#include "irbl.h"
#include "strmfc.h"

// The run-time class record without registration: the abstract base is not among the classes a
// loader finds, only the agents derived from it.
CRuntimeClass CiMoxelAgent::classCiMoxelAgent = {
    "CiMoxelAgent", (int)sizeof(CiMoxelAgent), 0xFFFF, nullptr, &CCmdTarget::GetThisClass, nullptr, nullptr};

CRuntimeClass* CiMoxelAgent::GetRuntimeClass() const
{
    // Derived agents with a class record of their own override this, which is how GetName below
    // comes to give the derived name.
    return &classCiMoxelAgent;
}

// Empty in the base: derived agents map the program's command ids.
BEGIN_MESSAGE_MAP(CiMoxelAgent, CCmdTarget)
END_MESSAGE_MAP()

CiMoxelAgent::CiMoxelAgent() : m_pGridClass(nullptr), m_hModule(nullptr), m_hDataWindow(nullptr)
{
}

CiMoxelAgent::~CiMoxelAgent() = default;

CiMoxelAgentManager* CiMoxelAgent::GetManager()
{
    // Built on the first call and shared by all callers, who must not delete it.
    static CiMoxelAgentManager manager;
    return &manager;
}

// The name also forms the folder in GetSupportPath, so renaming an agent class moves its support
// folder unless the agent overrides this.
CString CiMoxelAgent::GetName()
{
    return CString(GetRuntimeClass()->m_lpszClassName);
}

CString CiMoxelAgent::GetDescription()
{
    // Uses the class name and not GetName, so an agent that overrides GetName alone still shows
    // its class name here.
    return CString(GetRuntimeClass()->m_lpszClassName) + L" Description";
}

void CiMoxelAgent::GetPropDesc(const CiMoxelPropDesc** link, const CiMoxelPropDesc** table)
{
    if (link)
        *link = nullptr;
    if (table)
        *table = nullptr;
}

bool CiMoxelAgent::OnFileLinkProperties(const wchar_t* file, const wchar_t*, bool*)
{
    CString text;
    // Format takes variable arguments, so the strings go in as plain pointers; the temporaries
    // live until the call ends.
    text.Format(L"%s\n\nSupported by %s - %s agent.", file ? file : L"", GetName().GetString(),
                GetDescription().GetString());
    AfxMessageBox(text, MB_ICONINFORMATION);
    return true;
}

// From here to DataInsert the base answers false and leaves lists and messages untouched; an agent
// overrides the operations it supports.
bool CiMoxelAgent::DataCreate(const wchar_t*, const wchar_t*)
{
    return false;
}

bool CiMoxelAgent::DataLoad(CDocument*, IRbl*, IRbl*, IRbl*)
{
    return false;
}

bool CiMoxelAgent::DataWrite(CDocument*, IRbl*, IRbl*, IRbl*, CStringArray*)
{
    return false;
}

bool CiMoxelAgent::DataWrite(CDocument*, IRbl*, IRbl*, IRbl*, IRbl*, IRbl*, IRbl*, IRbl*)
{
    return false;
}

bool CiMoxelAgent::DataAudit(CDocument*, IRbl*, IRbl*, IRbl*, bool, CStringArray*)
{
    return false;
}

bool CiMoxelAgent::DataHandles(CDocument*, IRbl*, IRbl*, IRbl*, unsigned, CStringArray*, bool*,
                               const CArray<long, long>&)
{
    return false;
}

bool CiMoxelAgent::DataInsert(CDocument*, IRbl*, IRbl*, IRbl*, const wchar_t*, bool)
{
    return false;
}

// Unlike the data operations, this and ApplyColumnsToLink answer true, so an agent with nothing to
// do on a column change need not override them.
bool CiMoxelAgent::OnModifyColumns(CDocument*, const IRbl&, const IRbl&)
{
    return true;
}

bool CiMoxelAgent::ApplyColumnsToLink(IRbl*, const IRbl&)
{
    return true;
}

bool CiMoxelAgent::OnDataLinkProperties(IRbl*, IRbl*, IRbl*)
{
    return false;
}

// Resets each output that is given, so the caller reads no stale mode, text or keys.
void CiMoxelAgent::GetLinkInfo(const IRbl&, eUpdateFlag* mode, CString* text, IRbl* keys)
{
    if (mode)
        *mode = static_cast<eUpdateFlag>(0);
    if (text)
        text->Empty();
    if (keys)
        keys->empty();
}

IRb CiMoxelAgent::Automation(const wchar_t*, const IRb&, const IRb&)
{
    // A default record, not the lone false that marks a failed command, and no error text is set.
    return IRb();
}

CWnd* CiMoxelAgent::CreateDataWindow(CWnd*, UINT)
{
    return nullptr;
}

void CiMoxelAgent::OnUpdateDataWrite(CCmdUI* cmd, euUpdateType)
{
    // The update kind is ignored; an agent that allows just some kinds must override this.
    if (cmd) cmd->Enable(TRUE);
}

void CiMoxelAgent::OnUpdateUINEA(CCmdUI* cmd)
{
    if (cmd) cmd->Enable(FALSE);
}

void CiMoxelAgent::OnUpdateRowInsertNew(CCmdUI* cmd)
{
    if (cmd) cmd->Enable(FALSE);
}

void CiMoxelAgent::Initialize()
{
}

CString CiMoxelAgent::GetSupportPath()
{
    // No separator is put before the name, so the manager's path must end in a backslash:
    // "Agents\" and "X" give "Agents\X\".
    CString path = GetManager()->GetAgentUlkPath() + GetName() + L"\\";
    return stritrans(path, L"", L"\\_korvane.Release");
}
