#include "CiMoxelOleTemplateServer.h"

IMPLEMENT_DYNAMIC(CiMoxelOleTemplateServer, COleTemplateServer)

BYTE CiMoxelOleTemplateServer::s_bTemplateServerCreating = FALSE;
CiMoxelOleTemplateServer::CiMoxelOleTemplateServer(PFNREQUESTHOOK pfnHook, LPARAM lContext)
    : m_pfnRequestHook(pfnHook), m_lRequestContext(lContext)
{
}

void CiMoxelOleTemplateServer::SetRequestHook(PFNREQUESTHOOK pfnHook, LPARAM lContext)
{
    m_pfnRequestHook = pfnHook;
    m_lRequestContext = lContext;
}

namespace {

void noRequestHook(BOOL, LPARAM) {}

// Flag, request and user-control state are put back however the template leaves (a failing
// document may throw), so that a later user action is not taken for a client's.
class CreationScope {
public:
    CreationScope(CiMoxelOleTemplateServer::PFNREQUESTHOOK pfnHook, LPARAM lContext)
        : m_pfnHook(pfnHook ? pfnHook : noRequestHook), m_lContext(lContext), m_bUserCtrl(AfxOleGetUserCtrl())
    {
        m_pfnHook(TRUE, m_lContext);
        CiMoxelOleTemplateServer::s_bTemplateServerCreating = TRUE;
    }
    ~CreationScope()
    {
        AfxOleSetUserCtrl(m_bUserCtrl);
        CiMoxelOleTemplateServer::s_bTemplateServerCreating = FALSE;
        m_pfnHook(FALSE, m_lContext);
    }
    CreationScope(const CreationScope&) = delete;
    CreationScope& operator=(const CreationScope&) = delete;

private:
    CiMoxelOleTemplateServer::PFNREQUESTHOOK m_pfnHook;
    LPARAM m_lContext;
    BOOL m_bUserCtrl;
};

} // namespace

CCmdTarget* CiMoxelOleTemplateServer::OnCreateObject()
{
    if (!m_pDocTemplate) return nullptr;
    CDocument* pDocument = nullptr;
    {
        CreationScope scope(m_pfnRequestHook, m_lRequestContext);
        pDocument = m_pDocTemplate->OpenDocumentFile(nullptr, FALSE);
        // Nothing on disk holds it yet: closing it unsaved is a loss to ask about.
        if (pDocument) pDocument->SetModifiedFlag(TRUE);
    }
    return pDocument;
}
