// CMFCVisualManager: the manager in use and the ribbon's question to it.
#include "kvafx.h"
#include <memory>
#include <mutex>

// Holds one visual manager for the process, built from the class given to SetDefaultManager or
// made plain on first use, with a mutex guarding the pointer.
IMPLEMENT_DYNCREATE(CMFCVisualManager, CObject)
IMPLEMENT_DYNCREATE(CMFCVisualManagerWindows, CMFCVisualManager)
IMPLEMENT_DYNCREATE(CMFCVisualManagerWindows7, CMFCVisualManagerWindows)

namespace {

std::mutex s_choiceLock;
std::unique_ptr<CMFCVisualManager> s_manager;

} // namespace

CMFCVisualManager::CMFCVisualManager() = default;
CMFCVisualManager::~CMFCVisualManager() = default;

BOOL PASCAL CMFCVisualManager::SetDefaultManager(CRuntimeClass* pRTI)
{
    if (!pRTI || !pRTI->IsDerivedFrom(RUNTIME_CLASS(CMFCVisualManager))) return FALSE;
    CObject* made = pRTI->CreateObject();
    if (!made) return FALSE;
    // Taken after CreateObject, so the new manager's constructor runs without the lock and may
    // itself call GetInstance.
    std::lock_guard<std::mutex> lock(s_choiceLock);
    // This deletes the previous manager, so pointers from GetInstance must not be kept across a
    // change.
    s_manager.reset(static_cast<CMFCVisualManager*>(made));
    return TRUE;
}

CMFCVisualManager* PASCAL CMFCVisualManager::GetInstance()
{
    std::lock_guard<std::mutex> lock(s_choiceLock);
    if (!s_manager) s_manager = std::make_unique<CMFCVisualManager>();
    return s_manager.get();
}

COLORREF CMFCVisualManager::OnDrawRibbonPanel(CDC*, CMFCRibbonPanel*, RECT, RECT)
{
    return GetSysColor(COLOR_BTNTEXT);
}
