#include "CiMoxelOleObjectFactory.h"

#include "Brevanta_ids.h"
#include "CiXApp.h"

IMPLEMENT_DYNAMIC(CiMoxelOleObjectFactory, COleObjectFactory)

BYTE CiMoxelOleObjectFactory::s_bFactoryCreating = FALSE;

namespace {

// The Application class: one running program serves every client (multiple instances off).
CiMoxelOleObjectFactory s_appFactory(CLSID_Application, RUNTIME_CLASS(CiXApp), FALSE,
                                     L"tarnwick.korvane.Application.1");

// The flag goes down however creation leaves (a constructor may throw).
class FactoryCreationScope {
public:
    FactoryCreationScope() { CiMoxelOleObjectFactory::s_bFactoryCreating = TRUE; }
    ~FactoryCreationScope() { CiMoxelOleObjectFactory::s_bFactoryCreating = FALSE; }
    FactoryCreationScope(const FactoryCreationScope&) = delete;
    FactoryCreationScope& operator=(const FactoryCreationScope&) = delete;
};

} // namespace

CiMoxelOleObjectFactory::CiMoxelOleObjectFactory(REFCLSID clsid, CRuntimeClass* pRuntimeClass, BOOL bMultiInstance,
                                                 LPCWSTR lpszProgID)
    : COleObjectFactory(clsid, pRuntimeClass, bMultiInstance, lpszProgID)
{
}

CiMoxelOleObjectFactory& CiMoxelOleObjectFactory::AppFactory()
{
    return s_appFactory;
}

BOOL CiMoxelOleObjectFactory::IsRegistered() const
{
    return m_dwRegister != 0;
}

BOOL CiMoxelOleObjectFactory::UpdateRegistry(BOOL bRegister)
{
    return COleObjectFactory::UpdateRegistry(bRegister);
}

CCmdTarget* CiMoxelOleObjectFactory::OnCreateObject()
{
    FactoryCreationScope scope;
    if (m_pRuntimeClass == RUNTIME_CLASS(CiXApp)) {
        // The reference taken here becomes the client's; the lock keeps the program running
        // while a client holds the object.
        LPDISPATCH pDispatch = CiXApp::GetApp()->GetAppDispatch(true);
        return pDispatch ? CCmdTarget::FromIDispatch(pDispatch) : nullptr;
    }
    return COleObjectFactory::OnCreateObject();
}

BOOL PASCAL CiMoxelOleObjectFactory::UpdateObjectModelRegistry(BOOL bRegister, HMODULE hModule)
{
    BOOL ok = COleObjectFactory::UpdateRegistryAll(bRegister, hModule);
    if (bRegister)
        ok = AfxOleRegisterTypeLib(hModule, LIBID_Brevanta) && ok;
    else
        ok = AfxOleUnregisterTypeLib(LIBID_Brevanta, 3, 2, MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT)) && ok;
    return ok;
}
