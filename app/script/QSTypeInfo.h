// What a script can reach of an object, read from the platform's type information: its events,
// methods and properties with argument lists, types and descriptions, for the script views' lists,
// the code editors' member lists and tips, and empty event procedures with the right arguments.
//
// Each reading function comes at three levels with the same arguments after the first: an
// interface's type information (GetTypeInfo*), a coclass's (GetCoclass*: its default interface, the
// source interface for events), and a live object (GetObject*: every class description the object
// offers, else its IDispatch type information). A name filter (null: all) keeps only members of that
// name, compared exactly or ignoring case. Records are appended to the caller's arrays; on a failure
// those appended before stay. All run on the user-interface thread.
#pragma once

#include "kvafx.h"

#include <ocidl.h>

// A VARIANT that owns its value: copies copy it, destruction clears it.
class CQSVariant : public tagVARIANT {
public:
    CQSVariant() { VariantInit(this); }
    explicit CQSVariant(const VARIANT& value);
    CQSVariant(const CQSVariant& other);
    CQSVariant& operator=(const CQSVariant& other);
    CQSVariant& operator=(const VARIANT& value);
    ~CQSVariant() { VariantClear(this); }
};

// The record arrays: CObject-derived, dynamically typed, copied by value. The records have no archive
// form: storing or loading one throws the framework's not-supported exception.
#define QS_DECLARE_INFO_ARRAY(Array, Record)                                                        \
    CArchive& operator<<(CArchive& ar, const Record& record);                                       \
    CArchive& operator>>(CArchive& ar, Record& record);                                             \
    class Array : public CArray<Record, const Record&> {                                            \
        DECLARE_DYNAMIC(Array)                                                                      \
    public:                                                                                         \
        Array() = default;                                                                          \
        Array(const Array& other) : CArray() { Copy(other); }                                       \
        Array& operator=(const Array& other)                                                        \
        {                                                                                           \
            Copy(other);                                                                            \
            return *this;                                                                           \
        }                                                                                           \
    };

// One argument.
struct QSARGINFO {
    CString sName;
    VARTYPE vt = VT_EMPTY;    // pointers replaced by what they point to; enumerations VT_I4,
                              // dispatch interfaces VT_DISPATCH, aliases what they stand for
    GUID guidType = GUID_NULL; // the user-defined type referred to (for an alias, the one reached)
    BOOL bByVal = FALSE;      // the declared type is not a pointer
    BOOL bOptional = FALSE;
};

// One constant of an enumeration.
struct QSPROPENUMINFO {
    CString sName;
    CQSVariant varValue;
};

QS_DECLARE_INFO_ARRAY(CQSARGINFOArray, QSARGINFO)
QS_DECLARE_INFO_ARRAY(CQSPROPENUMINFOArray, QSPROPENUMINFO)

struct QSEVENTINFO {
    MEMBERID memid = MEMBERID_NIL;
    CString sName;
    CQSARGINFOArray aArgs;
};

struct QSMETHODINFO {
    MEMBERID memid = MEMBERID_NIL;
    CString sName;
    VARTYPE vtReturn = VT_VOID;
    GUID guidReturn = GUID_NULL;
    CQSARGINFOArray aArgs;
    CString sDescription;
    DWORD dwHelpContext = 0;
};

// Access bits of a property.
#define QSPA_PUT 0x1 // can be assigned: a data member or a put accessor
#define QSPA_GET 0x2 // has a get accessor

struct QSPROPERTYINFO {
    MEMBERID memid = MEMBERID_NIL;
    GUID guidType = GUID_NULL;
    CString sName;
    VARTYPE vt = VT_EMPTY;
    DWORD dwAccess = 0;
    CQSPROPENUMINFOArray aEnumValues; // the enumeration's constants, when asked for
    CQSARGINFOArray aArgs;            // parameters of an indexed property
    CString sDescription;
    DWORD dwHelpContext = 0;
};

QS_DECLARE_INFO_ARRAY(CQSEVENTINFOArray, QSEVENTINFO)
QS_DECLARE_INFO_ARRAY(CQSMETHODINFOArray, QSMETHODINFO)
QS_DECLARE_INFO_ARRAY(CQSPROPERTYINFOArray, QSPROPERTYINFO)

// Events: every function of the (source) interface but hidden and non-browsable ones.
HRESULT GetTypeInfoEvents(ITypeInfo* pTypeInfo, CQSEVENTINFOArray& events, LPCWSTR filter = nullptr,
                          BOOL bCaseSensitive = FALSE);
HRESULT GetCoclassEvents(ITypeInfo* pCoclass, CQSEVENTINFOArray& events, LPCWSTR filter = nullptr,
                         BOOL bCaseSensitive = FALSE);
HRESULT GetObjectEvents(IUnknown* pObject, CQSEVENTINFOArray& events, LPCWSTR filter = nullptr,
                        BOOL bCaseSensitive = FALSE);

// Methods: visible plain functions whose names do not begin with "_". Of a vtable interface the
// result is the return-value parameter, which is not listed among the arguments.
HRESULT GetTypeInfoMethods(ITypeInfo* pTypeInfo, CQSMETHODINFOArray& methods, LPCWSTR filter = nullptr,
                           BOOL bCaseSensitive = FALSE);
HRESULT GetCoclassMethods(ITypeInfo* pCoclass, CQSMETHODINFOArray& methods, LPCWSTR filter = nullptr,
                          BOOL bCaseSensitive = FALSE);
HRESULT GetObjectMethods(IUnknown* pObject, CQSMETHODINFOArray& methods, LPCWSTR filter = nullptr,
                         BOOL bCaseSensitive = FALSE);

// Properties: data members, then one record per member id of the property accessors (the first
// accessor seen gives name, type, arguments and description; each adds its access bit). Hidden
// properties are listed. bEnumValues collects the constants of enumeration-typed data members and
// properties.
HRESULT GetTypeInfoProperties(ITypeInfo* pTypeInfo, CQSPROPERTYINFOArray& properties, LPCWSTR filter = nullptr,
                              BOOL bCaseSensitive = FALSE, BOOL bEnumValues = FALSE);
HRESULT GetCoclassProperties(ITypeInfo* pCoclass, CQSPROPERTYINFOArray& properties, LPCWSTR filter = nullptr,
                             BOOL bCaseSensitive = FALSE, BOOL bEnumValues = FALSE);
HRESULT GetObjectProperties(IUnknown* pObject, CQSPROPERTYINFOArray& properties, LPCWSTR filter = nullptr,
                            BOOL bCaseSensitive = FALSE, BOOL bEnumValues = FALSE);

// The type information of the user-defined type that the named data member or function returns
// (*ppMemberType is the caller's to release): S_OK when found, S_FALSE when not.
HRESULT GetTypeInfoMemberType(ITypeInfo* pTypeInfo, LPCWSTR name, ITypeInfo** ppMemberType,
                              BOOL bCaseSensitive = FALSE);
HRESULT GetCoclassMemberType(ITypeInfo* pCoclass, LPCWSTR name, ITypeInfo** ppMemberType,
                             BOOL bCaseSensitive = FALSE);
HRESULT GetObjectMemberType(IUnknown* pObject, LPCWSTR name, ITypeInfo** ppMemberType,
                            BOOL bCaseSensitive = FALSE);

// The help file and help context of the type (a coclass's own, else its default interface's).
HRESULT GetTypeInfoHelpFile(ITypeInfo* pTypeInfo, CString& helpFile, DWORD& helpContext);
HRESULT GetCoclassHelpFile(ITypeInfo* pCoclass, CString& helpFile, DWORD& helpContext);
HRESULT GetObjectHelpFile(IUnknown* pObject, CString& helpFile, DWORD& helpContext);

// The coclass's first default, unrestricted dispatch interface that is (bSource) or is not a source;
// TYPE_E_ELEMENTNOTFOUND when none. *ppInterface is the caller's to release.
HRESULT GetDefaultInterface(ITypeInfo* pCoclass, ITypeInfo** ppInterface, BOOL bSource);
// The number of class descriptions an object offers (several, one or none).
int GetClassInfoCount(IUnknown* pObject);
// The index-th class description; *ppCoclass is the caller's to release.
HRESULT GetClassTypeInfo(IUnknown* pObject, ITypeInfo** ppCoclass, int index);
// The object's IDispatch type information; *ppTypeInfo is the caller's to release.
HRESULT GetDispatchTypeInfo(IUnknown* pObject, ITypeInfo** ppTypeInfo);

// A source interface exists (for an object: in any of its class descriptions).
BOOL CoclassHasEvents(ITypeInfo* pCoclass);
BOOL ObjectHasEvents(IUnknown* pObject);

// S_OK when a visible plain function (not restricted, not non-browsable) has the member id, S_FALSE
// when not.
HRESULT TypeInfoIsMethod(ITypeInfo* pTypeInfo, MEMBERID memid);
HRESULT CoclassIsMethod(ITypeInfo* pCoclass, MEMBERID memid);
HRESULT ObjectIsMethod(IUnknown* pObject, MEMBERID memid);

// The coclass of that name in a type library (TYPE_E_ELEMENTNOTFOUND when none), and the names of all
// of them appended to an array.
HRESULT FindCoclass(ITypeLib* pTypeLib, LPCWSTR name, ITypeInfo** ppCoclass, BOOL bCaseSensitive = FALSE);
HRESULT ListCoclasses(ITypeLib* pTypeLib, CStringArray& names);

// Shows the type information or library in the platform's type-library viewer component (installed
// with the platform's object viewer), parented to the thread's main window. E_POINTER for null; the
// component's failure (class not registered where it is not installed) otherwise.
HRESULT ViewTypeInfo(ITypeInfo* pTypeInfo);
HRESULT ViewTypeLib(ITypeLib* pTypeLib);
