/*
 * Obtains the system's script debug manager and its default application, and forwards debugging
 * calls to them. Create either gets both interfaces or releases what it had, so the forwarding
 * methods need to test just the pointer they use. Its result stays in m_hrCreate, from which
 * GetUnavailableText builds its message.
 */
#include "QSDebugApplication.h"

#include "QSScriptIds.h"

namespace {

// The process debug manager's class; MinGW's import libraries lack it.
const CLSID kClsidProcessDebugManager = {0x78a51822, 0x51f4, 0x11d0, {0x8f, 0x20, 0x00, 0x80, 0x5f, 0x2c, 0xd0, 0x64}};

} // namespace

IMPLEMENT_DYNCREATE(CQSDebugApplication, CObject)

CQSDebugApplication::~CQSDebugApplication()
{
    Destroy();
}

HRESULT CQSDebugApplication::Create(LPCWSTR pszName)
{
    // A repeated Create starts from null pointers and leaks no interface of the earlier one.
    Destroy();
    IUnknown* pUnknown = nullptr;
    HRESULT hr = CoCreateInstance(kClsidProcessDebugManager, nullptr, CLSCTX_ALL, IID_IUnknown,
                                  reinterpret_cast<void**>(&pUnknown));
    if (SUCCEEDED(hr)) hr = OleRun(pUnknown);
    if (SUCCEEDED(hr))
        hr = pUnknown->QueryInterface(__uuidof(IProcessDebugManager64), reinterpret_cast<void**>(&m_pProcessDebugManager));
    // The first reference is no longer needed once QueryInterface has succeeded, and after a
    // failure it must go too.
    if (pUnknown) pUnknown->Release();
    if (SUCCEEDED(hr)) hr = m_pProcessDebugManager->GetDefaultApplication(&m_pDebugApplication);
    // A success code without an object would break the rule that both interfaces are held or
    // neither.
    if (SUCCEEDED(hr) && !m_pDebugApplication) hr = E_UNEXPECTED;
    if (FAILED(hr)) {
        Destroy();
        m_hrCreate = hr;
        return hr;
    }
    m_hrCreate = S_OK;
    if (pszName) m_pDebugApplication->SetName(pszName); // a name that does not take is no failure
    return S_OK;
}

void CQSDebugApplication::Destroy()
{
    // Nulling each pointer lets Create, the destructor and a caller run this repeatedly.
    if (m_pDebugApplication) m_pDebugApplication->Release();
    m_pDebugApplication = nullptr;
    if (m_pProcessDebugManager) m_pProcessDebugManager->Release();
    m_pProcessDebugManager = nullptr;
}

CString CQSDebugApplication::GetUnavailableText() const
{
    CString text;
    if (!IsAvailable()) text.Format(IDS_QS_NODEBUGGER, (unsigned)m_hrCreate);
    return text;
}

HRESULT CQSDebugApplication::CreateDebugDocument(IDebugDocumentHelper64** ppDocument)
{
    if (!ppDocument) return E_POINTER;
    *ppDocument = nullptr;
    if (!m_pProcessDebugManager) return E_UNEXPECTED;
    return m_pProcessDebugManager->CreateDebugDocumentHelper(nullptr, ppDocument);
}

HRESULT CQSDebugApplication::DebugOutput(LPCWSTR pszText)
{
    if (!m_pDebugApplication) return E_UNEXPECTED;
    return m_pDebugApplication->DebugOutput(pszText);
}

HRESULT CQSDebugApplication::GetRootNode(IDebugApplicationNode** ppNode)
{
    // *ppNode is left untouched when there is no application.
    if (!m_pDebugApplication) return E_UNEXPECTED;
    return m_pDebugApplication->GetRootNode(ppNode);
}

HRESULT CQSDebugApplication::StartDebugSession()
{
    if (!m_pDebugApplication) return E_UNEXPECTED;
    return m_pDebugApplication->StartDebugSession();
}

HRESULT CQSDebugApplication::CauseBreak()
{
    if (!m_pDebugApplication) return E_UNEXPECTED;
    return m_pDebugApplication->CauseBreak();
}

void CQSDebugApplication::SetName(LPCWSTR pszName)
{
    if (m_pDebugApplication) m_pDebugApplication->SetName(pszName);
}
