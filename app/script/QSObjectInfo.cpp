#include "QSObjectInfo.h"

QSOBJECTINFO& QSOBJECTINFO::operator=(const QSOBJECTINFO& other)
{
    if (this != &other) {
        ReleasePayload();
        CopyFrom(other);
    }
    return *this;
}

void QSOBJECTINFO::CopyFrom(const QSOBJECTINFO& other)
{
    sName = other.sName;
    dwFlags = other.dwFlags;
    bInCode = other.bInCode;
    dwMarker = other.dwMarker;
    dwUser = other.dwUser;
    nKind = QSOK_NONE;
    pPayload = nullptr;
    SetPayload(other.nKind, other.pPayload);
}

void QSOBJECTINFO::SetPayload(int kind, void* payload)
{
    // Take the new payload before letting go of the old: they may be the same object.
    void* mine = nullptr;
    if (payload) {
        if (kind == QSOK_EVENTS) {
            auto* copy = new CStringArray;
            copy->Copy(*static_cast<const CStringArray*>(payload));
            mine = copy;
        } else if (kind >= QSOK_OBJECT && kind <= QSOK_TYPEINFO) {
            static_cast<IUnknown*>(payload)->AddRef();
            mine = payload;
        }
    }
    ReleasePayload();
    pPayload = mine;
    nKind = mine ? kind : QSOK_NONE;
}

void QSOBJECTINFO::ReleasePayload()
{
    if (pPayload) {
        if (nKind == QSOK_EVENTS)
            delete static_cast<CStringArray*>(pPayload);
        else if (nKind >= QSOK_OBJECT && nKind <= QSOK_TYPEINFO)
            static_cast<IUnknown*>(pPayload)->Release();
    }
    pPayload = nullptr;
    nKind = QSOK_NONE;
}
