// CCmdTarget's connection points: its (empty) connection map and the hooks a class overrides to
// offer connection points beside its map. EnableConnections and the container part come with
// the connection-point classes.
#include "kvafx.h"

const AFX_CONNECTIONMAP* PASCAL CCmdTarget::GetThisConnectionMap()
{
    static const AFX_CONNECTIONMAP_ENTRY entries[] = {{nullptr, (size_t)-1}};
    static const AFX_CONNECTIONMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_CONNECTIONMAP* CCmdTarget::GetConnectionMap() const
{
    return GetThisConnectionMap();
}

LPCONNECTIONPOINT CCmdTarget::GetConnectionHook(REFIID)
{
    return nullptr;
}

BOOL CCmdTarget::GetExtraConnectionPoints(CPtrArray*)
{
    return FALSE;
}
