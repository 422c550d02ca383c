// CCmdTarget: message map look-up and dispatch of commands, notifications and interface updates.
#include "kvafx.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* PASCAL CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

namespace {

bool isCommandEntry(const AFX_MSGMAP_ENTRY* e)
{
    return e->nSig == AfxSigCmd_v || e->nSig == AfxSigCmdUI || e->nSig == AfxSig_cmd;
}

// The entry after `from` (or the first, for null) that takes the command; the derived class's map
// comes first, so its entries override those of its bases.
const AFX_MSGMAP_ENTRY* nextEntry(const AFX_MSGMAP*& map, const AFX_MSGMAP_ENTRY* from, UINT message, UINT nCode,
                                  UINT nID)
{
    const AFX_MSGMAP_ENTRY* e = from ? from + 1 : map->lpEntries;
    while (map) {
        for (; e->nSig != AfxSig_end; e++)
            if (isCommandEntry(e) && e->nMessage == message && e->nCode == nCode && nID >= e->nID && nID <= e->nLastID)
                return e;
        map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr;
        if (map) e = map->lpEntries;
    }
    return nullptr;
}

// An update handler that calls ContinueRouting lets the update go on to the next target.
BOOL callUpdate(CCmdTarget* target, const AFX_MSGMAP_ENTRY* e, CCmdUI* pCmdUI)
{
    if (!pCmdUI) return FALSE;
    pCmdUI->m_bContinueRouting = FALSE;
    (target->*std::bit_cast<void (CCmdTarget::*)(CCmdUI*)>(e->pfn))(pCmdUI);
    BOOL handled = !pCmdUI->m_bContinueRouting;
    pCmdUI->m_bContinueRouting = FALSE;
    return handled;
}

} // namespace

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // Notifications of WM_NOTIFY come as MAKELONG(code, WM_NOTIFY); their entries keep the whole code.
    UINT message = WM_COMMAND;
    UINT code = (UINT)nCode;
    if (nCode != (int)CN_UPDATE_COMMAND_UI && HIWORD(nCode) == WM_NOTIFY) {
        AFX_NOTIFY* notify = static_cast<AFX_NOTIFY*>(pExtra);
        if (!notify || !notify->pNMHDR) return FALSE;
        message = WM_NOTIFY;
        code = notify->pNMHDR->code;
    }
    const AFX_MSGMAP* map = GetMessageMap();
    for (const AFX_MSGMAP_ENTRY* e = nextEntry(map, nullptr, message, code, nID); e;
         e = nextEntry(map, e, message, code, nID)) {
        if (pHandlerInfo) {
            pHandlerInfo->pTarget = this;
            pHandlerInfo->pmf = e->pfn;
            return TRUE;
        }
        switch (e->nSig) {
        case AfxSigCmd_v:
            (this->*e->pfn)();
            return TRUE;
        case AfxSigCmdUI:
            return callUpdate(this, e, static_cast<CCmdUI*>(pExtra));
        default: {
            AFX_MSGCALL call = {message, 0, 0, nID, nCode, pExtra, 0};
            if (e->pfnThunk(this, call)) return TRUE;
            break; // an _EX handler declined: later entries and the bases' maps may take it
        }
        }
    }
    return FALSE;
}
