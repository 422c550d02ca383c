/*
 * Gives an automation object its type identity and fires its events. A derived constructor hands
 * two interface ids to SetInterfaces; the connection point, GetConnectionHook and GetGUID read the
 * event id from there, so it must be set before a client asks for events. FireEvent wraps
 * FireEventV, which walks the connected sinks and invokes the id on them in turn. The event tables
 * form a chain through pfnGetBaseMap, and both id calculations count the depth along it from the
 * most derived class.
 */
#include "QSCmdTarget.h"

IMPLEMENT_DYNAMIC(CQSCmdTarget, CCmdTarget)

BEGIN_INTERFACE_MAP(CQSCmdTarget, CCmdTarget)
    INTERFACE_PART(CQSCmdTarget, IID_IProvideClassInfo2, ProvideClassInfo)
    INTERFACE_PART(CQSCmdTarget, IID_IProvideClassInfo, ProvideClassInfo)
END_INTERFACE_MAP()

namespace {

const QSEVENTENTRY kNoEvents[] = {{0, 0, nullptr, nullptr}};

// The status code a failing sink call was thrown with.
SCODE statusOf(CException* e)
{
    // The two exception classes are siblings under CException and keep their code in different
    // members, so each needs its own cast.
    if (auto* ole = dynamic_cast<COleException*>(e))
        return ole->m_sc;
    if (auto* disp = dynamic_cast<COleDispatchException*>(e))
        return disp->m_scError;
    return E_FAIL;
}

} // namespace

const QSEVENTMAP* PASCAL CQSCmdTarget::GetThisEventMap()
{
    static const QSEVENTMAP eventMap = {nullptr, &kNoEvents[0]};
    return &eventMap;
}

const QSEVENTMAP* CQSCmdTarget::GetEventMap() const
{
    return GetThisEventMap();
}

CQSCmdTarget::CQSCmdTarget()
{
    // Without these two calls the object would answer neither IDispatch nor
    // IConnectionPointContainer.
    EnableAutomation();
    EnableConnections();
}

CQSCmdTarget::~CQSCmdTarget() = default;

void CQSCmdTarget::SetInterfaces(const IID* pDispatchIID, const IID* pEventIID)
{
    // The addresses are kept, not the ids themselves, so the ids must outlive the object.
    m_piidDispatch = pDispatchIID;
    m_piidEvents = pEventIID;
    EnableTypeLib();
}

HRESULT CQSCmdTarget::GetClassID(LPCLSID pClassID)
{
    if (!pClassID)
        return E_POINTER;
    *pClassID = CLSID_NULL;
    return E_NOTIMPL;
}

void CQSCmdTarget::OnAdvise(BOOL)
{
}

BOOL CQSCmdTarget::OnCommand(UINT, int, void*)
{
    return FALSE;
}

BOOL CQSCmdTarget::OnUpdateCommand(UINT, CCmdUI*)
{
    return FALSE;
}

BOOL CQSCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // A non-null pHandlerInfo means the framework is just asking who would handle the command, so
    // the hooks, which may carry it out, are passed over.
    if (!pHandlerInfo) {
        if (nCode == int(CN_UPDATE_COMMAND_UI)) {
            if (OnUpdateCommand(nID, static_cast<CCmdUI*>(pExtra)))
                return TRUE;
        } else if (OnCommand(nID, nCode, pExtra)) {
            return TRUE;
        }
    }
    return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CQSCmdTarget::OnFinalRelease()
{
}

BOOL CQSCmdTarget::GetDispatchIID(IID* pIID)
{
    if (!m_piidDispatch)
        return FALSE;
    *pIID = *m_piidDispatch;
    return TRUE;
}

BOOL CQSCmdTarget::GetExtraConnectionPoints(CPtrArray* pConnPoints)
{
    // GetConnectionHook serves a look-up by id; this entry makes the point appear when a client
    // enumerates them.
    pConnPoints->Add(&m_xEventConnPt);
    return TRUE;
}

LPCONNECTIONPOINT CQSCmdTarget::GetConnectionHook(REFIID iid)
{
    // A class without events has the null id, which no client may connect to.
    if (m_piidEvents && !IsEqualIID(*m_piidEvents, IID_NULL) && IsEqualIID(iid, *m_piidEvents))
        return m_xEventConnPt.GetConnectionPoint();
    return nullptr;
}

DISPID CQSCmdTarget::GetEventDispID(const QSEVENTENTRY* pEntry) const
{
    DISPID depth = 0;
    for (const QSEVENTMAP* map = GetEventMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr, ++depth) {
        for (const QSEVENTENTRY* row = map->lpEntries; row->pszName; ++row) {
            if (row != pEntry)
                continue;
            if (row->lDispID != DISPID(-1))
                return row->lDispID;
            // The second row of the direct base's table has depth 1 and index 1, which gives
            // 0x10002.
            return (depth << 16) | DISPID(row - map->lpEntries + 1);
        }
    }
    return DISPID(-1);
}

void CQSCmdTarget::FireEvent(DISPID dispid, LPCSTR pszParams, ...)
{
    va_list argList;
    va_start(argList, pszParams);
    try {
        FireEventV(dispid, pszParams, argList);
    } catch (...) {
        va_end(argList);
        throw;
    }
    va_end(argList);
}

void CQSCmdTarget::FireEventV(DISPID dispid, LPCSTR pszParams, va_list argList, const QSEVENTENTRY* pEntry)
{
    if (pEntry) {
        // The row's table depth goes into the high word; the low word stays as the caller gave it.
        DISPID depth = 0;
        bool found = false;
        for (const QSEVENTMAP* map = GetEventMap(); map && !found;
             map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr, ++depth) {
            for (const QSEVENTENTRY* row = map->lpEntries; row->pszName; ++row)
                found = found || row == pEntry;
            // With dispid 3 and a row in the direct base's table this gives 0x10003; a row outside
            // the chain leaves dispid unchanged.
            if (found)
                dispid = (depth << 16) | (dispid & 0xFFFF);
        }
    }
    COleDispatchDriver driver;
    POSITION pos = m_xEventConnPt.GetStartPosition();
    while (pos) {
        auto* sink = static_cast<LPDISPATCH>(m_xEventConnPt.GetNextConnection(pos));
        if (!sink)
            continue;
        // FALSE keeps the driver from releasing a reference it does not own; detaching on both
        // paths leaves it empty for the next sink.
        driver.AttachDispatch(sink, FALSE);
        va_list args;
        // InvokeHelperV consumes its argument list, so each sink gets a fresh copy and argList
        // itself stays at the first argument.
        va_copy(args, argList);
        try {
            driver.InvokeHelperV(dispid, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(pszParams), args);
        } catch (CException* e) {
            va_end(args);
            driver.DetachDispatch();
            const SCODE sc = statusOf(e);
            const bool missing = sc == DISP_E_UNKNOWNNAME || sc == DISP_E_MEMBERNOTFOUND;
            // Rethrowing leaves the remaining sinks uncalled, and the exception object then
            // belongs to whoever catches it.
            if (m_bRethrowEventErrors && !missing)
                throw;
            e->Delete();
            continue;
        }
        va_end(args);
        driver.DetachDispatch();
    }
}

KV_PART_IUNKNOWN(CQSCmdTarget, ProvideClassInfo)

STDMETHODIMP CQSCmdTarget::XProvideClassInfo::GetClassInfo(LPTYPEINFO* ppTypeInfo)
{
    METHOD_PROLOGUE(CQSCmdTarget, ProvideClassInfo)
    if (!ppTypeInfo)
        return E_POINTER;
    *ppTypeInfo = nullptr;
    CLSID clsid;
    // With the base GetClassID this ends in E_NOTIMPL and a null *ppTypeInfo.
    HRESULT hr = pThis->GetClassID(&clsid);
    if (FAILED(hr))
        return hr;
    return pThis->GetTypeInfoOfGuid(GetUserDefaultLCID(), clsid, ppTypeInfo);
}

STDMETHODIMP CQSCmdTarget::XProvideClassInfo::GetGUID(DWORD dwGuidKind, GUID* pGUID)
{
    METHOD_PROLOGUE(CQSCmdTarget, ProvideClassInfo)
    if (!pGUID)
        return E_POINTER;
    if (dwGuidKind == GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
        *pGUID = pThis->m_piidEvents ? *pThis->m_piidEvents : IID_NULL;
        // This succeeds even without events: the null id tells the caller so, and
        // GetConnectionHook refuses it.
        return S_OK;
    }
    *pGUID = GUID_NULL;
    return E_INVALIDARG;
}

REFIID CQSCmdTarget::XEventConnPt::GetIID()
{
    return m_pOwner->m_piidEvents ? *m_pOwner->m_piidEvents : IID_NULL;
}

void CQSCmdTarget::XEventConnPt::OnAdvise(BOOL bAdvise)
{
    m_pOwner->OnAdvise(bAdvise);
}
