// QSOBJECTINFO: one scripting object as the script views and the code editors' member lists know it:
// its name, flags and a payload that says what its members are read from (a live object, a creatable
// class's or an interface's type information, or a plain list of event names). QSOBJECTINFOMap keeps
// the records by name.
#pragma once

#include "kvafx.h"

#include <oaidl.h>

// Flags of an object record.
#define QSOF_GLOBAL 0x01      // its members are used without the object's name
#define QSOF_STYLE1 0x02      // member-list style bits of the object's entry
#define QSOF_STYLE2 0x04
#define QSOF_CODEONLY 0x08    // known only from code: kept out of member lists
#define QSOF_NOEVENTS 0x20    // raises no events

// Kinds of payload.
#define QSOK_NONE 0
#define QSOK_EVENTS 1   // CStringArray* of event names, owned by the record
#define QSOK_OBJECT 2   // IDispatch*, one reference held by the record
#define QSOK_COCLASS 3  // ITypeInfo* of a creatable class, one reference held
#define QSOK_TYPEINFO 4 // ITypeInfo* of an interface, one reference held

struct QSOBJECTINFO {
    QSOBJECTINFO() = default;
    QSOBJECTINFO(const QSOBJECTINFO& other) { CopyFrom(other); }
    QSOBJECTINFO& operator=(const QSOBJECTINFO& other);
    ~QSOBJECTINFO() { ReleasePayload(); }

    // Replaces the payload: an interface gets a reference of the record's, a string array is copied.
    void SetPayload(int kind, void* payload);
    // Lets go of the payload (reference released, array deleted); kind becomes 0.
    void ReleasePayload();
    IUnknown* GetUnknown() const
    {
        return nKind >= QSOK_OBJECT && nKind <= QSOK_TYPEINFO ? static_cast<IUnknown*>(pPayload) : nullptr;
    }
    ITypeInfo* GetTypeInfo() const
    {
        return nKind == QSOK_COCLASS || nKind == QSOK_TYPEINFO ? static_cast<ITypeInfo*>(pPayload) : nullptr;
    }
    CStringArray* GetEvents() const { return nKind == QSOK_EVENTS ? static_cast<CStringArray*>(pPayload) : nullptr; }

    CString sName;
    DWORD dwFlags = 0;
    BOOL bInCode = FALSE; // made for an object that only has procedures in the code; always listed
    int nKind = QSOK_NONE;
    DWORD dwMarker = 0;
    void* pPayload = nullptr;
    DWORD dwUser = 0;

private:
    void CopyFrom(const QSOBJECTINFO& other);
};

// The payload kind a member's type gives its record: QSOK_TYPEINFO for an interface, QSOK_COCLASS for
// a creatable class, QSOK_NONE for anything else (or no type).
int QSPayloadKindOfType(ITypeInfo* type);

// Splits "object.path" at its first dot, where that dot stands at position minDot or later; text
// without such a dot is an object with an empty path.
void QSSplitObjectPath(const CString& text, CString& object, CString& path, int minDot);

// Records hold live objects: they have no archive form.
template <>
inline void AFXAPI SerializeElements<QSOBJECTINFO>(CArchive&, QSOBJECTINFO*, INT_PTR)
{
    AfxThrowNotSupportedException();
}

// Object records by key: the name, upper-cased where names are compared without case.
class QSOBJECTINFOMap : public CMap<CString, LPCWSTR, QSOBJECTINFO, const QSOBJECTINFO&> {
public:
    QSOBJECTINFOMap() : CMap(10) { InitHashTable(17); }
};
