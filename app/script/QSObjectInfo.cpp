/*
 * Manages the payload an object record owns, whose real type is told only by its kind. Copying and
 * assignment both go through SetPayload, which duplicates an event list or adds a reference, and
 * ReleasePayload undoes exactly that. Two helpers choose a payload kind from a type and split
 * dotted names.
 */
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
    // Cleared first because SetPayload releases whatever these fields name; assignment has already
    // let go of the old payload.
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
    // A null payload or unknown kind ends as QSOK_NONE, so kind and pointer stay in step.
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

int QSPayloadKindOfType(ITypeInfo* type)
{
    int kind = QSOK_NONE;
    TYPEATTR* attr = nullptr;
    if (type && SUCCEEDED(type->GetTypeAttr(&attr)) && attr) {
        if (attr->typekind == TKIND_INTERFACE || attr->typekind == TKIND_DISPATCH) kind = QSOK_TYPEINFO;
        else if (attr->typekind == TKIND_COCLASS) kind = QSOK_COCLASS;
        type->ReleaseTypeAttr(attr);
    }
    return kind;
}

void QSSplitObjectPath(const CString& text, CString& object, CString& path, int minDot)
{
    const int dot = text.Find(L'.');
    // With minDot 1, "a.b.c" gives "a" and "b.c", but ".b" stays whole because its dot is at 0.
    if (dot >= minDot && dot >= 0) {
        object = text.Left(dot);
        path = text.Mid(dot + 1);
    } else {
        object = text;
        path.Empty();
    }
}
