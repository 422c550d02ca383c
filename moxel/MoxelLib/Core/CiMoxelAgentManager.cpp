// CiMoxelAgentManager.
#include "CiMoxelAgentManager.h"
#include "CiMoxelState.h"
#include "getfn.h"
#include "ifu.h"

// Passes calls from agents on to callbacks the host has stored in the public members, and turns an
// unset callback into false, a null pointer or no action. The constructor nulls each pointer,
// which lets every forwarding method decide by a plain test whether to call. Arguments and results
// pass through unchanged, so null and ownership rules are those of the callback. The default
// command target is a stored pointer rather than a callback, and the agent folder is worked out
// from the application path.
CiMoxelAgentManager::CiMoxelAgentManager()
    : m_pDefaultCmdTarget(nullptr), m_pfnResults(nullptr), m_pfnCommand(nullptr), m_pfnNewDocumentFile(nullptr),
      m_pfnNewDocumentLink(nullptr), m_pfnNewDocumentGrid(nullptr), m_pfnNewTextDocument(nullptr),
      m_pfnGetDocumentData(nullptr), m_pfnSaveData(nullptr), m_pfnReadData(nullptr),
      m_pfnGetActiveDocument(nullptr), m_pfnFindDocument(nullptr), m_pfnGetGridCtrl(nullptr),
      m_pfnReleaseLater(nullptr), m_pfnAddToRecentFileList(nullptr)
{
}

// Copies the callback addresses and the target pointer as they are at that moment; a callback set
// in one manager later does not reach the other.
CiMoxelAgentManager::CiMoxelAgentManager(const CiMoxelAgentManager& other) = default;

CiMoxelAgentManager& CiMoxelAgentManager::operator=(const CiMoxelAgentManager& other) = default;

CiMoxelAgentManager::~CiMoxelAgentManager() = default;

void CiMoxelAgentManager::Results(const wchar_t* text, bool status, bool box, bool pane, bool error, bool log)
{
    if (m_pfnResults)
        m_pfnResults(text, status, box, pane, error, log);
}

bool CiMoxelAgentManager::Command(const wchar_t* line)
{
    // False can mean that no callback is set or that the callback itself answered false; the
    // caller cannot tell which.
    return m_pfnCommand ? m_pfnCommand(line) : false;
}

CDocument* CiMoxelAgentManager::NewDocumentFile(CiMoxelAgent* agent, const wchar_t* a, const wchar_t* b,
                                                const wchar_t* c)
{
    return m_pfnNewDocumentFile ? m_pfnNewDocumentFile(agent, a, b, c) : nullptr;
}

CDocument* CiMoxelAgentManager::NewDocumentLink(CiMoxelAgent* agent, const IRb& link, const wchar_t* path,
                                                const wchar_t* title)
{
    return m_pfnNewDocumentLink ? m_pfnNewDocumentLink(agent, link, path, title) : nullptr;
}

CDocument* CiMoxelAgentManager::NewDocumentGrid(CiMoxelAgent* agent, IRbl* rows1, IRbl* rows2,
                                                const IRb& properties, const wchar_t* title)
{
    return m_pfnNewDocumentGrid ? m_pfnNewDocumentGrid(agent, rows1, rows2, properties, title) : nullptr;
}

CDocument* CiMoxelAgentManager::NewTextDocument(const wchar_t* type, const CStringArray* lines, const wchar_t* title)
{
    // Has to be a named local: it then lives until the return expression has been evaluated, so
    // the state covers the whole callback. An unnamed temporary would end at its semicolon, before
    // the call.
    CiMoxelState state(CiMoxelState::eStateAgentDocuments);
    return m_pfnNewTextDocument ? m_pfnNewTextDocument(type, lines, title) : nullptr;
}

bool CiMoxelAgentManager::GetDocumentData(CDocument* doc, CiMoxelAgent** agent, IRbl** links, IRbl** columns,
                                          IRbl** rows)
{
    // With no callback the four output pointers are not written, so the caller must test the
    // result before it uses them.
    return m_pfnGetDocumentData ? m_pfnGetDocumentData(doc, agent, links, columns, rows) : false;
}

bool CiMoxelAgentManager::SaveData(const wchar_t* path, const IRb& properties, const IRbl& links, IRbl* rows,
                                   IRbl* columns)
{
    return m_pfnSaveData ? m_pfnSaveData(path, properties, links, rows, columns) : false;
}

bool CiMoxelAgentManager::ReadData(const wchar_t* path, IRbl* links, IRbl* rows, IRbl* columns, IRb* properties)
{
    return m_pfnReadData ? m_pfnReadData(path, links, rows, columns, properties) : false;
}

CDocument* CiMoxelAgentManager::GetActiveDocument()
{
    return m_pfnGetActiveDocument ? m_pfnGetActiveDocument() : nullptr;
}

CDocument* CiMoxelAgentManager::FindDocument(const CString& name, int mode)
{
    return m_pfnFindDocument ? m_pfnFindDocument(name, mode) : nullptr;
}

CiMoxelCug* CiMoxelAgentManager::GetGridCtrl(CDocument* doc)
{
    return m_pfnGetGridCtrl ? m_pfnGetGridCtrl(doc) : nullptr;
}

void CiMoxelAgentManager::AddToRecentFileList(const wchar_t* path, bool flag, const IRb* grid, const IRbl* agent)
{
    if (m_pfnAddToRecentFileList)
        m_pfnAddToRecentFileList(path, flag, grid, agent);
}

void CiMoxelAgentManager::SetDefaultCmdTarget(CCmdTarget* target)
{
    // Before the program's main window exists the call is ignored.
    CWinThread* thread = AfxGetThread();
    // The test is on the calling thread, and when it fails the earlier target stays. A null target
    // passes through the same test.
    if (thread && thread->GetMainWnd()) m_pDefaultCmdTarget = target;
}

CCmdTarget* CiMoxelAgentManager::GetDefaultCmdTarget()
{
    return m_pDefaultCmdTarget;
}

CString CiMoxelAgentManager::GetAgentUlkPath()
{
    // No separator is put in between, so the folder part must end in a backslash: "C:\App\" gives
    // "C:\App\Agent\".
    return fngetpbe(ifnGetAppPath(), FN_FOLDER) + L"Agent\\";
}
