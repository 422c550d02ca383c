/*
 * Reads COM type information and turns it into lists of events, methods and properties, or into
 * single answers such as a member's type or help file. Work goes down three levels: a call on an
 * object walks its class descriptions, a call on a class description picks its default implemented
 * or source interface, and a call on that interface reads its variable and function descriptions.
 * An object without class descriptions goes straight to its dispatch interface. Lists are appended
 * to the caller's arrays. Between the levels S_FALSE means no match yet, and
 * TYPE_E_ELEMENTNOTFOUND tells the object walk to try the next class.
 */
#include "QSTypeInfo.h"

#include "stringu.h"

// AfxThrowNotSupportedException does not return, so the return after it only satisfies the
// signature. Storing or loading a record through CArchive therefore ends in an exception, not in a
// silently empty record.
#define QS_IMPLEMENT_INFO_ARRAY(Array, Record)                                                      \
    IMPLEMENT_DYNAMIC(Array, CObject)                                                               \
    CArchive& operator<<(CArchive& ar, const Record&)                                               \
    {                                                                                               \
        AfxThrowNotSupportedException();                                                            \
        return ar;                                                                                  \
    }                                                                                               \
    CArchive& operator>>(CArchive& ar, Record&)                                                     \
    {                                                                                               \
        AfxThrowNotSupportedException();                                                            \
        return ar;                                                                                  \
    }
QS_IMPLEMENT_INFO_ARRAY(CQSARGINFOArray, QSARGINFO)
QS_IMPLEMENT_INFO_ARRAY(CQSPROPENUMINFOArray, QSPROPENUMINFO)
QS_IMPLEMENT_INFO_ARRAY(CQSEVENTINFOArray, QSEVENTINFO)
QS_IMPLEMENT_INFO_ARRAY(CQSMETHODINFOArray, QSMETHODINFO)
QS_IMPLEMENT_INFO_ARRAY(CQSPROPERTYINFOArray, QSPROPERTYINFO)

CQSVariant::CQSVariant(const VARIANT& value)
{
    // VariantCopy clears its destination before it copies, and so reads the destination's vt.
    // Without VariantInit that would be an undefined value and could make it free a pointer that
    // was never allocated.
    VariantInit(this);
    VariantCopy(this, const_cast<VARIANT*>(&value));
}

CQSVariant::CQSVariant(const CQSVariant& other)
{
    VariantInit(this);
    VariantCopy(this, const_cast<CQSVariant*>(&other));
}

CQSVariant& CQSVariant::operator=(const CQSVariant& other)
{
    if (this != &other)
        VariantCopy(this, const_cast<CQSVariant*>(&other));
    return *this;
}

CQSVariant& CQSVariant::operator=(const VARIANT& value)
{
    if (this != &value)
        VariantCopy(this, const_cast<VARIANT*>(&value));
    return *this;
}

namespace {

// Owners of what the type information lends: an interface pointer, the attributes of a type, the
// description of a function or data member, a BSTR.
template <class T>
class QSComPtr {
public:
    QSComPtr() = default;
    QSComPtr(const QSComPtr&) = delete;
    QSComPtr& operator=(const QSComPtr&) = delete;
    ~QSComPtr()
    {
        if (m_p)
            m_p->Release();
    }
    T* operator->() const { return m_p; }
    operator T*() const { return m_p; }
    // Meant for out parameters. It does not release a pointer already held, so it may be used only
    // while the object is empty; filling it a second time would lose the first reference.
    T** operator&() { return &m_p; }
    void Attach(T* p)
    {
        if (m_p)
            m_p->Release();
        m_p = p;
    }
    // Gives the reference to the caller, who must release it; the destructor then finds null and
    // does nothing.
    T* Detach()
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

private:
    T* m_p = nullptr;
};

// A description the type information lends until it is handed back: fetched in the constructor,
// returned in the destructor.
template <class T, auto Get, auto Release, class... Index>
class QSTypeInfoLoan {
public:
    QSTypeInfoLoan(const QSTypeInfoLoan&) = delete;
    QSTypeInfoLoan& operator=(const QSTypeInfoLoan&) = delete;
    // Keeps pTypeInfo without AddRef, so the type information must outlive the loan. Where a
    // function here also owns the type information, the owner is declared before the loan: locals
    // are destroyed in reverse order, so the description goes back first.
    explicit QSTypeInfoLoan(ITypeInfo* pTypeInfo, Index... index) : m_pTypeInfo(pTypeInfo)
    {
        m_hr = (pTypeInfo->*Get)(index..., &m_p);
    }
    // When the fetch fails and m_p stays null, nothing is handed back. Callers must check Result
    // before using the arrow operator, which would otherwise go through that null.
    ~QSTypeInfoLoan()
    {
        if (m_p)
            (m_pTypeInfo->*Release)(m_p);
    }
    HRESULT Result() const { return m_hr; }
    const T* operator->() const { return m_p; }

private:
    ITypeInfo* m_pTypeInfo;
    T* m_p = nullptr;
    HRESULT m_hr;
};

using QSTypeAttr = QSTypeInfoLoan<TYPEATTR, &ITypeInfo::GetTypeAttr, &ITypeInfo::ReleaseTypeAttr>;
using QSFuncDesc = QSTypeInfoLoan<FUNCDESC, &ITypeInfo::GetFuncDesc, &ITypeInfo::ReleaseFuncDesc, UINT>;
using QSVarDesc = QSTypeInfoLoan<VARDESC, &ITypeInfo::GetVarDesc, &ITypeInfo::ReleaseVarDesc, UINT>;

class QSBstr {
public:
    QSBstr() = default;
    QSBstr(const QSBstr&) = delete;
    QSBstr& operator=(const QSBstr&) = delete;
    ~QSBstr() { SysFreeString(m_p); }
    BSTR* operator&() { return &m_p; }
    CString Text() const { return CString(m_p ? m_p : L""); }

private:
    BSTR m_p = nullptr;
};

// A null filter matches every name, which is how callers ask for a full list.
bool nameMatches(const CString& name, LPCWSTR filter, BOOL bCaseSensitive)
{
    if (!filter)
        return true;
    return bCaseSensitive ? wcscmp(name, filter) == 0 : _wcsicmp(name, filter) == 0;
}

// A user-defined type resolved: what it gives as VARTYPE, its id, and (for an enumeration) its
// description so that the constants can be read.
struct QSResolvedType {
    VARTYPE vt = VT_EMPTY;
    GUID guid = GUID_NULL;
    BOOL bByVal = TRUE;
    QSComPtr<ITypeInfo> enumType; // set for an enumeration
};

// Aliases are followed at most this deep: a library that defines one in terms of itself must not
// hang the caller.
const int kMaxAliasDepth = 32;

// Strips pointers, then asks the referenced type information what a user-defined type is. A
// parameter declared long* gives VT_I4 with bByVal FALSE, and a pointer to a dispatch interface
// gives VT_DISPATCH with bByVal FALSE. A SAFEARRAY gives its own vt without the element type. out
// must come in with its defaults, since the path for a built-in type passed by value writes only
// vt.
HRESULT resolveType(ITypeInfo* pTypeInfo, const TYPEDESC* pDesc, QSResolvedType& out, int depth = 0)
{
    while (pDesc->vt == VT_PTR) {
        out.bByVal = FALSE;
        pDesc = pDesc->lptdesc;
    }
    if (pDesc->vt != VT_USERDEFINED) {
        out.vt = pDesc->vt;
        return S_OK;
    }
    QSComPtr<ITypeInfo> ref;
    HRESULT hr = pTypeInfo->GetRefTypeInfo(pDesc->hreftype, &ref);
    if (FAILED(hr))
        return hr;
    QSTypeAttr attr(ref);
    if (FAILED(attr.Result()))
        return attr.Result();
    // An alias writes its own id first. If it stands for a built-in type that id stays; if it
    // stands for another user-defined type, the recursive call overwrites it with that type's id.
    out.guid = attr->guid;
    switch (attr->typekind) {
    case TKIND_ENUM:
        out.vt = VT_I4;
        // The reference moves to out, which outlives attr, so attr can still hand its description
        // back to the same type information.
        out.enumType.Attach(ref.Detach());
        return S_OK;
    case TKIND_DISPATCH:
        out.vt = VT_DISPATCH;
        return S_OK;
    case TKIND_ALIAS: {
        // depth is 0 at the declared type, so 32 aliases in a row are followed and a 33rd gives
        // TYPE_E_CIRCULARTYPE.
        if (depth >= kMaxAliasDepth)
            return TYPE_E_CIRCULARTYPE;
        // Whether the alias's target is passed by value is the declaration's business, not the
        // alias's: keep the declared form.
        BOOL byVal = out.bByVal;
        // The target is resolved against ref, because reference numbers in tdescAlias have meaning
        // only within the type information that holds them. For an alias of long* used by value,
        // this call gives VT_I4 and clears bByVal; the saved TRUE then goes back.
        hr = resolveType(ref, &attr->tdescAlias, out, depth + 1);
        out.bByVal = byVal;
        return hr;
    }
    default:
        out.vt = VT_USERDEFINED;
        return S_OK;
    }
}

// The user-defined type that a declared type refers to, aliases followed: S_OK with it (the caller's
// to release), S_FALSE when the type is not user-defined.
HRESULT referencedType(ITypeInfo* pScope, const TYPEDESC* pDesc, ITypeInfo** ppType, int depth = 0)
{
    while (pDesc->vt == VT_PTR)
        pDesc = pDesc->lptdesc;
    if (pDesc->vt != VT_USERDEFINED)
        return S_FALSE;
    QSComPtr<ITypeInfo> ref;
    HRESULT hr = pScope->GetRefTypeInfo(pDesc->hreftype, &ref);
    if (FAILED(hr))
        return hr;
    QSTypeAttr attr(ref);
    if (FAILED(attr.Result()))
        return attr.Result();
    if (attr->typekind == TKIND_ALIAS) {
        if (depth >= kMaxAliasDepth)
            return TYPE_E_CIRCULARTYPE;
        // ref and attr stay alive through the nested call, which reads tdescAlias out of attr. A
        // chain that ends at a built-in type returns S_FALSE and leaves ppType unwritten.
        return referencedType(ref, &attr->tdescAlias, ppType, depth + 1);
    }
    *ppType = ref.Detach();
    return S_OK;
}

// The type of a member (a parameter, a result, a data member) into an argument record.
HRESULT fillArg(ITypeInfo* pTypeInfo, const ELEMDESC& elem, QSARGINFO& arg)
{
    QSResolvedType type;
    HRESULT hr = resolveType(pTypeInfo, &elem.tdesc, type);
    if (FAILED(hr))
        return hr;
    arg.vt = type.vt;
    arg.guidType = type.guid;
    arg.bByVal = type.bByVal;
    return S_OK;
}

// The names of a function: the member's, then its parameters'.
HRESULT functionNames(ITypeInfo* pTypeInfo, const FUNCDESC* pFunc, CStringArray& names)
{
    UINT capacity = static_cast<UINT>(pFunc->cParams) + 1;
    CArray<BSTR, BSTR> raw;
    raw.SetSize(capacity);
    // Nulls let the loop below free every slot, including those GetNames did not fill.
    for (BSTR& each : raw)
        each = nullptr;
    UINT count = 0;
    HRESULT hr = pTypeInfo->GetNames(pFunc->memid, raw.GetData(), capacity, &count);
    names.RemoveAll();
    // The list is padded with empty strings up to capacity, even on failure, so callers can index
    // names[i + 1] for any parameter. This matters for a put accessor, whose value parameter gets
    // no name from GetNames.
    for (UINT i = 0; i < capacity; ++i) {
        names.Add(CString(i < count && raw[i] ? raw[i] : L""));
        SysFreeString(raw[i]);
    }
    return hr;
}

bool isReturnValue(const ELEMDESC& elem)
{
    return (elem.paramdesc.wParamFlags & PARAMFLAG_FRETVAL) != 0;
}

// Arguments of a method or property accessor: every parameter but a return value; optional when
// flagged so or among the trailing optional count.
HRESULT functionArgs(ITypeInfo* pTypeInfo, const FUNCDESC* pFunc, const CStringArray& names, CQSARGINFOArray& args)
{
    // i also counts a skipped return value, so names[i + 1] stays in step with the parameter
    // descriptions.
    for (SHORT i = 0; i < pFunc->cParams; ++i) {
        const ELEMDESC& elem = pFunc->lprgelemdescParam[i];
        if (isReturnValue(elem))
            continue;
        QSARGINFO arg;
        arg.sName = names[i + 1];
        HRESULT hr = fillArg(pTypeInfo, elem, arg);
        if (FAILED(hr))
            return hr;
        // With cParams 3 and cParamsOpt 1 the count makes index 2 optional, as 3 - 1 = 2. A
        // cParamsOpt of -1, which marks a variable argument list, puts the limit past the last
        // index and makes none optional by count.
        arg.bOptional = (elem.paramdesc.wParamFlags & PARAMFLAG_FOPT) || i >= pFunc->cParams - pFunc->cParamsOpt;
        args.Add(arg);
    }
    return S_OK;
}

// The result of a function: the declared one; of a vtable interface the return-value parameter (the
// declared result is the call's HRESULT), or nothing.
const ELEMDESC* functionResult(TYPEKIND kind, const FUNCDESC* pFunc)
{
    // The pointer returned lies inside the FUNCDESC, so it is good only while the caller's loan
    // lasts.
    if (kind != TKIND_INTERFACE)
        return &pFunc->elemdescFunc;
    // For HRESULT get_Count(long* p) with p flagged as the return value, this gives p's type, a
    // pointer to VT_I4; resolveType then strips the pointer.
    if (pFunc->cParams > 0 && isReturnValue(pFunc->lprgelemdescParam[pFunc->cParams - 1]))
        return &pFunc->lprgelemdescParam[pFunc->cParams - 1];
    return nullptr;
}

HRESULT memberDocumentation(ITypeInfo* pTypeInfo, MEMBERID memid, CString* name, CString& description,
                            DWORD& helpContext)
{
    QSBstr bName, bDoc;
    // A null name means the caller has no need of it; GetDocumentation is then asked for the
    // description and help context alone.
    HRESULT hr = pTypeInfo->GetDocumentation(memid, name ? &bName : nullptr, &bDoc, &helpContext, nullptr);
    if (FAILED(hr))
        return hr;
    if (name)
        *name = bName.Text();
    description = bDoc.Text();
    return S_OK;
}

// A variable or a function of a type description, as a lookup by name sees it.
struct QSMemberView {
    MEMBERID memid;
    bool bHidden;           // restricted, hidden or not browsable
    const TYPEDESC* pType;  // the variable's type or the function's result; null for none
};

// Calls visit on the variables, then the functions, of a type description until it answers other
// than S_FALSE, and returns that answer (S_FALSE when every member was visited).
template <class Visit>
HRESULT eachMember(ITypeInfo* pTypeInfo, TYPEKIND kind, WORD cVars, WORD cFuncs, Visit visit)
{
    for (WORD i = 0; i < cVars; ++i) {
        QSVarDesc var(pTypeInfo, i);
        if (FAILED(var.Result()))
            return var.Result();
        const bool hidden = (var->wVarFlags & (VARFLAG_FRESTRICTED | VARFLAG_FHIDDEN | VARFLAG_FNONBROWSABLE)) != 0;
        // The view points into var's description, so visit must not keep pType after it returns.
        HRESULT hr = visit(QSMemberView{var->memid, hidden, &var->elemdescVar.tdesc});
        if (hr != S_FALSE)
            return hr;
    }
    for (WORD i = 0; i < cFuncs; ++i) {
        QSFuncDesc func(pTypeInfo, i);
        if (FAILED(func.Result()))
            return func.Result();
        const bool hidden = (func->wFuncFlags & (FUNCFLAG_FRESTRICTED | FUNCFLAG_FHIDDEN | FUNCFLAG_FNONBROWSABLE)) != 0;
        const ELEMDESC* result = functionResult(kind, func.operator->());
        HRESULT hr = visit(QSMemberView{func->memid, hidden, result ? &result->tdesc : nullptr});
        if (hr != S_FALSE)
            return hr;
    }
    return S_FALSE;
}

// The constants of an enumeration into a property record.
HRESULT enumConstants(ITypeInfo* pEnum, QSPROPERTYINFO& property, BOOL bCollect)
{
    QSTypeAttr attr(pEnum);
    if (FAILED(attr.Result()))
        return attr.Result();
    for (WORD i = 0; i < attr->cVars; ++i) {
        QSVarDesc var(pEnum, i);
        if (FAILED(var.Result()))
            return var.Result();
        if (var->varkind != VAR_CONST || !var->lpvarValue)
            continue;
        // The variable at index 0 decides the type for the whole enumeration. With bCollect FALSE
        // the loop ends at the first usable constant, since no names or values are wanted.
        if (i == 0)
            property.vt = V_VT(var->lpvarValue);
        if (!bCollect)
            break;
        QSBstr name;
        HRESULT hr = pEnum->GetDocumentation(var->memid, &name, nullptr, nullptr, nullptr);
        if (FAILED(hr))
            return hr;
        QSPROPENUMINFO constant;
        constant.sName = name.Text();
        constant.varValue = *var->lpvarValue;
        property.aEnumValues.Add(constant);
    }
    return S_OK;
}

// A property's type from a member's declared type: enumerations give the type of their first constant
// (and the constants when asked for), dispatch interfaces VT_DISPATCH, aliases what they stand for.
HRESULT propertyType(ITypeInfo* pTypeInfo, const ELEMDESC& elem, QSPROPERTYINFO& property, BOOL bEnumValues)
{
    QSResolvedType type;
    HRESULT hr = resolveType(pTypeInfo, &elem.tdesc, type);
    if (FAILED(hr))
        return hr;
    // Set before the enumeration branch, because enumConstants overwrites vt only when the first
    // variable is a constant with a value; otherwise this VT_I4 stays.
    property.vt = type.vt;
    property.guidType = type.guid;
    if (type.enumType)
        return enumConstants(type.enumType, property, bEnumValues);
    return S_OK;
}

// The walk over an object's class descriptions, or its dispatch type information without any.
template <class CoclassFn, class InterfaceFn>
HRESULT walkObject(IUnknown* pObject, CoclassFn coclassFn, InterfaceFn interfaceFn, bool stopAtSOk)
{
    if (!pObject)
        return E_POINTER;
    int count = GetClassInfoCount(pObject);
    // Zero covers both an object without class information and one whose count could not be read.
    // Either way its dispatch type information is handed to interfaceFn as the interface itself,
    // with no class step between.
    if (count <= 0) {
        QSComPtr<ITypeInfo> dispatchInfo;
        HRESULT hr = GetDispatchTypeInfo(pObject, &dispatchInfo);
        if (FAILED(hr))
            return hr;
        return interfaceFn(dispatchInfo.operator ITypeInfo*());
    }
    HRESULT hr = TYPE_E_ELEMENTNOTFOUND;
    for (int i = 0; i < count; ++i) {
        QSComPtr<ITypeInfo> coclass;
        hr = GetClassTypeInfo(pObject, &coclass, i);
        if (SUCCEEDED(hr))
            hr = coclassFn(coclass.operator ITypeInfo*());
        // This code means that the class has no default interface of the wanted direction. Another
        // class of the object may have one, so it does not end the walk.
        if (hr == TYPE_E_ELEMENTNOTFOUND)
            continue;
        // Other failures end the walk. With stopAtSOk an S_FALSE moves on to the next class and
        // the first S_OK wins; without it the walk continues after a success, so that further
        // classes can add their members to the caller's array.
        if (FAILED(hr) || (stopAtSOk && hr == S_OK))
            return hr;
    }
    return hr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Interface level

HRESULT GetTypeInfoEvents(ITypeInfo* pTypeInfo, CQSEVENTINFOArray& events, LPCWSTR filter, BOOL bCaseSensitive)
{
    if (!pTypeInfo)
        return E_POINTER;
    QSTypeAttr attr(pTypeInfo);
    if (FAILED(attr.Result()))
        return attr.Result();
    for (WORD i = 0; i < attr->cFuncs; ++i) {
        QSFuncDesc func(pTypeInfo, i);
        if (FAILED(func.Result()))
            return func.Result();
        if (func->wFuncFlags & (FUNCFLAG_FHIDDEN | FUNCFLAG_FNONBROWSABLE))
            continue;
        CStringArray names;
        HRESULT hr = functionNames(pTypeInfo, func.operator->(), names);
        if (FAILED(hr))
            return hr;
        if (!nameMatches(names[0], filter, bCaseSensitive))
            continue;
        QSEVENTINFO event;
        event.memid = func->memid;
        event.sName = names[0];
        for (SHORT p = 0; p < func->cParams; ++p) {
            QSARGINFO arg;
            arg.sName = names[p + 1];
            hr = fillArg(pTypeInfo, func->lprgelemdescParam[p], arg);
            if (FAILED(hr))
                return hr;
            event.aArgs.Add(arg);
        }
        events.Add(event);
        // A filter names one event, so the first match ends the search; without a filter the loop
        // runs to the end.
        if (filter)
            break;
    }
    return S_OK;
}

HRESULT GetTypeInfoMethods(ITypeInfo* pTypeInfo, CQSMETHODINFOArray& methods, LPCWSTR filter, BOOL bCaseSensitive)
{
    if (!pTypeInfo)
        return E_POINTER;
    QSTypeAttr attr(pTypeInfo);
    if (FAILED(attr.Result()))
        return attr.Result();
    for (WORD i = 0; i < attr->cFuncs; ++i) {
        QSFuncDesc func(pTypeInfo, i);
        if (FAILED(func.Result()))
            return func.Result();
        if (func->wFuncFlags & (FUNCFLAG_FRESTRICTED | FUNCFLAG_FHIDDEN | FUNCFLAG_FNONBROWSABLE))
            continue;
        // Property accessors stand in the same function table and are left to
        // GetTypeInfoProperties.
        if (func->invkind != INVOKE_FUNC)
            continue;
        CStringArray names;
        HRESULT hr = functionNames(pTypeInfo, func.operator->(), names);
        if (FAILED(hr))
            return hr;
        // A leading underscore keeps a method out even when the filter names it exactly.
        if (names[0].Left(1) == L"_" || !nameMatches(names[0], filter, bCaseSensitive))
            continue;
        QSMETHODINFO method;
        method.memid = func->memid;
        method.sName = names[0];
        // A vtable method without a return-value parameter has no result; vtReturn and guidReturn
        // then keep the values the new record started with.
        if (const ELEMDESC* result = functionResult(attr->typekind, func.operator->())) {
            QSARGINFO type;
            hr = fillArg(pTypeInfo, *result, type);
            if (FAILED(hr))
                return hr;
            method.vtReturn = type.vt;
            method.guidReturn = type.guidType;
        }
        hr = functionArgs(pTypeInfo, func.operator->(), names, method.aArgs);
        if (FAILED(hr))
            return hr;
        hr = memberDocumentation(pTypeInfo, func->memid, nullptr, method.sDescription, method.dwHelpContext);
        if (FAILED(hr))
            return hr;
        methods.Add(method);
        if (filter)
            break;
    }
    return S_OK;
}

HRESULT GetTypeInfoProperties(ITypeInfo* pTypeInfo, CQSPROPERTYINFOArray& properties, LPCWSTR filter,
                              BOOL bCaseSensitive, BOOL bEnumValues)
{
    if (!pTypeInfo)
        return E_POINTER;
    QSTypeAttr attr(pTypeInfo);
    if (FAILED(attr.Result()))
        return attr.Result();
    // Data members go first. Accessors in the second loop look for a record with the same memid,
    // whichever loop made it, and if they find one only add to its access bits.
    for (WORD i = 0; i < attr->cVars; ++i) {
        QSVarDesc var(pTypeInfo, i);
        if (FAILED(var.Result()))
            return var.Result();
        // Hidden members stay in, here and for the accessors below, while GetTypeInfoMethods
        // leaves them out.
        if (var->wVarFlags & (VARFLAG_FRESTRICTED | VARFLAG_FNONBROWSABLE))
            continue;
        if (var->elemdescVar.tdesc.vt == VT_VOID)
            continue;
        QSPROPERTYINFO property;
        HRESULT hr = memberDocumentation(pTypeInfo, var->memid, &property.sName, property.sDescription,
                                         property.dwHelpContext);
        if (FAILED(hr))
            return hr;
        if (property.sName.Left(1) == L"_" || !nameMatches(property.sName, filter, bCaseSensitive))
            continue;
        property.memid = var->memid;
        property.dwAccess = QSPA_PUT;
        hr = propertyType(pTypeInfo, var->elemdescVar, property, bEnumValues);
        if (FAILED(hr))
            return hr;
        properties.Add(property);
    }
    for (WORD i = 0; i < attr->cFuncs; ++i) {
        QSFuncDesc func(pTypeInfo, i);
        if (FAILED(func.Result()))
            return func.Result();
        if (func->wFuncFlags & (FUNCFLAG_FRESTRICTED | FUNCFLAG_FNONBROWSABLE))
            continue;
        if (func->invkind == INVOKE_FUNC)
            continue;
        // INVOKE_PROPERTYPUTREF gives 0, so it leaves the access bits of a known property
        // unchanged.
        DWORD access = func->invkind == INVOKE_PROPERTYGET ? QSPA_GET : func->invkind == INVOKE_PROPERTYPUT ? QSPA_PUT : 0;
        INT_PTR known = properties.GetSize() - 1;
        while (known >= 0 && properties[known].memid != func->memid)
            --known;
        if (known >= 0) {
            // A get followed by a put of the same memid ends as one record with QSPA_GET |
            // QSPA_PUT; its type and arguments stay those of the accessor met first. This is also
            // why the loop does not stop at the first match of a filter: the other accessor may
            // still come.
            properties[known].dwAccess |= access;
            continue;
        }
        CStringArray names;
        HRESULT hr = functionNames(pTypeInfo, func.operator->(), names);
        if (FAILED(hr))
            return hr;
        if (names[0].Left(1) == L"_" || !nameMatches(names[0], filter, bCaseSensitive))
            continue;
        QSPROPERTYINFO property;
        property.memid = func->memid;
        property.sName = names[0];
        property.dwAccess = access;
        const ELEMDESC* type = functionResult(attr->typekind, func.operator->());
        // For a put such as put_Caption(BSTR text) the declared result is void or absent, so the
        // type comes from the last parameter, here index 1 - 1 = 0. In an indexed put the indexes
        // come first and the value last. A get with a void result keeps it.
        if ((!type || type->tdesc.vt == VT_VOID) && func->invkind != INVOKE_PROPERTYGET && func->cParams > 0)
            type = &func->lprgelemdescParam[func->cParams - 1]; // a put accessor's value
        if (type) {
            hr = propertyType(pTypeInfo, *type, property, bEnumValues);
            if (FAILED(hr))
                return hr;
        } else {
            property.vt = VT_VOID;
        }
        hr = functionArgs(pTypeInfo, func.operator->(), names, property.aArgs);
        if (FAILED(hr))
            return hr;
        hr = memberDocumentation(pTypeInfo, func->memid, nullptr, property.sDescription, property.dwHelpContext);
        if (FAILED(hr))
            return hr;
        properties.Add(property);
    }
    return S_OK;
}

HRESULT GetTypeInfoMemberType(ITypeInfo* pTypeInfo, LPCWSTR name, ITypeInfo** ppMemberType, BOOL bCaseSensitive)
{
    if (!pTypeInfo || !ppMemberType)
        return E_POINTER;
    *ppMemberType = nullptr;
    QSTypeAttr attr(pTypeInfo);
    if (FAILED(attr.Result()))
        return attr.Result();
    // The visitor's answer becomes the result: S_OK with a reference the caller must release,
    // S_FALSE when no matching member has a user-defined type, or the failure that stopped the
    // search.
    return eachMember(pTypeInfo, attr->typekind, attr->cVars, attr->cFuncs, [&](const QSMemberView& member) -> HRESULT {
        if (member.bHidden)
            return S_FALSE;
        QSBstr memberName;
        HRESULT hr = pTypeInfo->GetDocumentation(member.memid, &memberName, nullptr, nullptr, nullptr);
        if (FAILED(hr))
            return hr;
        if (!nameMatches(memberName.Text(), name, bCaseSensitive) || !member.pType)
            return S_FALSE;
        // A match of built-in type also answers S_FALSE, so the search continues. If a put
        // accessor with a void result comes before the get of the same name, the put is passed
        // over and the get supplies the type.
        return referencedType(pTypeInfo, member.pType, ppMemberType);
    });
}

HRESULT GetTypeInfoHelpFile(ITypeInfo* pTypeInfo, CString& helpFile, DWORD& helpContext)
{
    if (!pTypeInfo)
        return E_POINTER;
    QSBstr file;
    helpContext = 0;
    HRESULT hr = pTypeInfo->GetDocumentation(MEMBERID_NIL, nullptr, nullptr, &helpContext, &file);
    // file stays null if the call supplies no name, so helpFile becomes empty and does not keep
    // its old text.
    helpFile = file.Text();
    return hr;
}

HRESULT TypeInfoIsMethod(ITypeInfo* pTypeInfo, MEMBERID memid)
{
    if (!pTypeInfo)
        return E_POINTER;
    QSTypeAttr attr(pTypeInfo);
    if (FAILED(attr.Result()))
        return attr.Result();
    for (WORD i = 0; i < attr->cFuncs; ++i) {
        QSFuncDesc func(pTypeInfo, i);
        if (FAILED(func.Result()))
            return func.Result();
        // Hidden functions count as methods here. The search goes on past a property accessor with
        // the same memid, since invkind must match as well.
        if (func->memid == memid && func->invkind == INVOKE_FUNC &&
            !(func->wFuncFlags & (FUNCFLAG_FRESTRICTED | FUNCFLAG_FNONBROWSABLE)))
            return S_OK;
    }
    // S_FALSE is a success code: callers must compare with S_OK, because SUCCEEDED would take this
    // no for a yes.
    return S_FALSE;
}

// ---------------------------------------------------------------------------------------------
// Coclass level

HRESULT GetDefaultInterface(ITypeInfo* pCoclass, ITypeInfo** ppInterface, BOOL bSource)
{
    if (!pCoclass || !ppInterface)
        return E_POINTER;
    *ppInterface = nullptr;
    QSTypeAttr attr(pCoclass);
    if (FAILED(attr.Result()))
        return attr.Result();
    for (WORD i = 0; i < attr->cImplTypes; ++i) {
        INT flags = 0;
        HRESULT hr = pCoclass->GetImplTypeFlags(i, &flags);
        if (FAILED(hr))
            return hr;
        // Both sides are reduced to bool before the comparison, so any non-zero bSource counts as
        // TRUE. A type flagged default and source passes with bSource TRUE and is skipped with
        // FALSE; one flagged default alone does the opposite.
        if (!(flags & IMPLTYPEFLAG_FDEFAULT) || (flags & IMPLTYPEFLAG_FRESTRICTED) ||
            ((flags & IMPLTYPEFLAG_FSOURCE) != 0) != (bSource != FALSE))
            continue;
        HREFTYPE ref = 0;
        hr = pCoclass->GetRefTypeOfImplType(i, &ref);
        if (FAILED(hr))
            return hr;
        QSComPtr<ITypeInfo> implemented;
        hr = pCoclass->GetRefTypeInfo(ref, &implemented);
        if (FAILED(hr))
            return hr;
        QSTypeAttr implAttr(implemented);
        if (FAILED(implAttr.Result()))
            return implAttr.Result();
        if (implAttr->typekind == TKIND_DISPATCH) {
            *ppInterface = implemented.Detach();
            return S_OK;
        }
        // A dual interface may come as its vtable part; its dispatch part is what scripts see.
        if (implAttr->typekind == TKIND_INTERFACE && (implAttr->wTypeFlags & TYPEFLAG_FDUAL)) {
            // Index -1 is the type information convention for the other half of a dual interface.
            // If either call fails, the loop goes on to the next implemented type instead of
            // returning the failure.
            HREFTYPE dispRef = 0;
            if (SUCCEEDED(implemented->GetRefTypeOfImplType(static_cast<UINT>(-1), &dispRef)) &&
                SUCCEEDED(implemented->GetRefTypeInfo(dispRef, ppInterface)))
                return S_OK;
        }
    }
    // walkObject tests for this exact code, so a different failure here would end its walk at the
    // first class without such an interface.
    return TYPE_E_ELEMENTNOTFOUND;
}

namespace {

template <class Fn>
HRESULT onDefaultInterface(ITypeInfo* pCoclass, BOOL bSource, Fn fn)
{
    // fn only borrows the interface: it is released when this function returns, so anything fn
    // hands to the caller needs its own reference.
    QSComPtr<ITypeInfo> defaultInterface;
    HRESULT hr = GetDefaultInterface(pCoclass, &defaultInterface, bSource);
    if (FAILED(hr))
        return hr;
    return fn(defaultInterface.operator ITypeInfo*());
}

} // namespace

HRESULT GetCoclassEvents(ITypeInfo* pCoclass, CQSEVENTINFOArray& events, LPCWSTR filter, BOOL bCaseSensitive)
{
    // Events stand on the source interface, the one the object calls; the method and property
    // lookups pass FALSE to get the one it implements.
    return onDefaultInterface(pCoclass, TRUE, [&](ITypeInfo* p) { return GetTypeInfoEvents(p, events, filter, bCaseSensitive); });
}

HRESULT GetCoclassMethods(ITypeInfo* pCoclass, CQSMETHODINFOArray& methods, LPCWSTR filter, BOOL bCaseSensitive)
{
    return onDefaultInterface(pCoclass, FALSE,
                              [&](ITypeInfo* p) { return GetTypeInfoMethods(p, methods, filter, bCaseSensitive); });
}

HRESULT GetCoclassProperties(ITypeInfo* pCoclass, CQSPROPERTYINFOArray& properties, LPCWSTR filter,
                             BOOL bCaseSensitive, BOOL bEnumValues)
{
    return onDefaultInterface(pCoclass, FALSE, [&](ITypeInfo* p) {
        return GetTypeInfoProperties(p, properties, filter, bCaseSensitive, bEnumValues);
    });
}

HRESULT GetCoclassMemberType(ITypeInfo* pCoclass, LPCWSTR name, ITypeInfo** ppMemberType, BOOL bCaseSensitive)
{
    // Cleared here because a failure to find the default interface returns before
    // GetTypeInfoMemberType could clear it.
    if (ppMemberType)
        *ppMemberType = nullptr;
    return onDefaultInterface(pCoclass, FALSE,
                              [&](ITypeInfo* p) { return GetTypeInfoMemberType(p, name, ppMemberType, bCaseSensitive); });
}

HRESULT GetCoclassHelpFile(ITypeInfo* pCoclass, CString& helpFile, DWORD& helpContext)
{
    // The class's own help entry comes first; the default interface is asked only if that call
    // fails, not if it succeeds with an empty file name.
    HRESULT hr = GetTypeInfoHelpFile(pCoclass, helpFile, helpContext);
    if (SUCCEEDED(hr) || !pCoclass)
        return hr;
    return onDefaultInterface(pCoclass, FALSE,
                              [&](ITypeInfo* p) { return GetTypeInfoHelpFile(p, helpFile, helpContext); });
}

HRESULT CoclassIsMethod(ITypeInfo* pCoclass, MEMBERID memid)
{
    return onDefaultInterface(pCoclass, FALSE, [&](ITypeInfo* p) { return TypeInfoIsMethod(p, memid); });
}

BOOL CoclassHasEvents(ITypeInfo* pCoclass)
{
    if (!pCoclass)
        return FALSE;
    QSComPtr<ITypeInfo> source;
    // One default source interface is enough. Its functions are not looked at, so TRUE does not
    // promise a non-empty event list.
    return SUCCEEDED(GetDefaultInterface(pCoclass, &source, TRUE));
}

// ---------------------------------------------------------------------------------------------
// Object level

int GetClassInfoCount(IUnknown* pObject)
{
    if (!pObject)
        return 0;
    QSComPtr<IProvideMultipleClassInfo> multiple;
    // The multiple interface is preferred over IProvideClassInfo. GetClassTypeInfo asks in the
    // same order, so an index below this count is one that function can take.
    if (SUCCEEDED(pObject->QueryInterface(IID_IProvideMultipleClassInfo, reinterpret_cast<void**>(&multiple)))) {
        ULONG count = 0;
        if (SUCCEEDED(multiple->GetMultiTypeInfoCount(&count)))
            return static_cast<int>(count);
        // Once an object offers the multiple interface, a failed count gives 0 and
        // IProvideClassInfo is not tried.
        return 0;
    }
    QSComPtr<IProvideClassInfo> single;
    if (FAILED(pObject->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&single))))
        return 0;
    QSComPtr<ITypeInfo> coclass;
    return SUCCEEDED(single->GetClassInfo(&coclass)) && coclass ? 1 : 0;
}

HRESULT GetClassTypeInfo(IUnknown* pObject, ITypeInfo** ppCoclass, int index)
{
    if (!pObject || !ppCoclass)
        return E_POINTER;
    *ppCoclass = nullptr;
    QSComPtr<IProvideMultipleClassInfo> multiple;
    if (SUCCEEDED(pObject->QueryInterface(IID_IProvideMultipleClassInfo, reinterpret_cast<void**>(&multiple))))
        return multiple->GetInfoOfIndex(static_cast<ULONG>(index), MULTICLASSINFO_GETTYPEINFO, ppCoclass, nullptr,
                                        nullptr, nullptr, nullptr);
    if (index != 0)
        return E_INVALIDARG;
    QSComPtr<IProvideClassInfo> single;
    HRESULT hr = pObject->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&single));
    if (FAILED(hr))
        return hr;
    return single->GetClassInfo(ppCoclass);
}

HRESULT GetDispatchTypeInfo(IUnknown* pObject, ITypeInfo** ppTypeInfo)
{
    if (!pObject || !ppTypeInfo)
        return E_POINTER;
    *ppTypeInfo = nullptr;
    QSComPtr<IDispatch> dispatch;
    HRESULT hr = pObject->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    if (FAILED(hr))
        return hr;
    hr = dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, ppTypeInfo);
    // Success without a pointer becomes a failure, so walkObject can use the type information
    // after checking the result alone.
    if (SUCCEEDED(hr) && !*ppTypeInfo)
        hr = E_NOTIMPL;
    return hr;
}

HRESULT GetObjectEvents(IUnknown* pObject, CQSEVENTINFOArray& events, LPCWSTR filter, BOOL bCaseSensitive)
{
    // Without class information there is no way to the source interface.
    if (pObject && GetClassInfoCount(pObject) <= 0)
        return E_NOINTERFACE;
    return walkObject(
        pObject, [&](ITypeInfo* p) { return GetCoclassEvents(p, events, filter, bCaseSensitive); },
        [](ITypeInfo*) { return E_NOINTERFACE; }, false);
}

HRESULT GetObjectMethods(IUnknown* pObject, CQSMETHODINFOArray& methods, LPCWSTR filter, BOOL bCaseSensitive)
{
    // Methods of the object's classes are gathered into one array. A filter stops the search
    // within a class, not across classes, so a name found in two classes is added twice.
    return walkObject(
        pObject, [&](ITypeInfo* p) { return GetCoclassMethods(p, methods, filter, bCaseSensitive); },
        [&](ITypeInfo* p) { return GetTypeInfoMethods(p, methods, filter, bCaseSensitive); }, false);
}

HRESULT GetObjectProperties(IUnknown* pObject, CQSPROPERTYINFOArray& properties, LPCWSTR filter,
                            BOOL bCaseSensitive, BOOL bEnumValues)
{
    return walkObject(
        pObject, [&](ITypeInfo* p) { return GetCoclassProperties(p, properties, filter, bCaseSensitive, bEnumValues); },
        [&](ITypeInfo* p) { return GetTypeInfoProperties(p, properties, filter, bCaseSensitive, bEnumValues); },
        false);
}

HRESULT GetObjectMemberType(IUnknown* pObject, LPCWSTR name, ITypeInfo** ppMemberType, BOOL bCaseSensitive)
{
    if (ppMemberType)
        *ppMemberType = nullptr;
    // The walk stops at the first S_OK, because a later class would overwrite the pointer already
    // stored and its reference would be lost.
    return walkObject(
        pObject, [&](ITypeInfo* p) { return GetCoclassMemberType(p, name, ppMemberType, bCaseSensitive); },
        [&](ITypeInfo* p) { return GetTypeInfoMemberType(p, name, ppMemberType, bCaseSensitive); }, true);
}

HRESULT GetObjectHelpFile(IUnknown* pObject, CString& helpFile, DWORD& helpContext)
{
    return walkObject(
        pObject, [&](ITypeInfo* p) { return GetCoclassHelpFile(p, helpFile, helpContext); },
        [&](ITypeInfo* p) { return GetTypeInfoHelpFile(p, helpFile, helpContext); }, false);
}

HRESULT ObjectIsMethod(IUnknown* pObject, MEMBERID memid)
{
    // The first class description that has the method answers: a later one without it must not
    // turn the answer back to "no".
    return walkObject(
        pObject, [&](ITypeInfo* p) { return CoclassIsMethod(p, memid); },
        [&](ITypeInfo* p) { return TypeInfoIsMethod(p, memid); }, true);
}

BOOL ObjectHasEvents(IUnknown* pObject)
{
    // A null object counts 0 and gives FALSE. A class whose description cannot be read is passed
    // over, and the next may still answer.
    int count = GetClassInfoCount(pObject);
    for (int i = 0; i < count; ++i) {
        QSComPtr<ITypeInfo> coclass;
        if (SUCCEEDED(GetClassTypeInfo(pObject, &coclass, i)) && CoclassHasEvents(coclass))
            return TRUE;
    }
    return FALSE;
}

// ---------------------------------------------------------------------------------------------
// Type libraries

namespace {

// Calls fn(index, name) for each class description of a library, in order, until it answers
// other than S_FALSE; that answer is returned (S_FALSE when every class was seen).
template <class Fn>
HRESULT eachCoclass(ITypeLib* pTypeLib, Fn fn)
{
    UINT count = pTypeLib->GetTypeInfoCount();
    for (UINT i = 0; i < count; ++i) {
        TYPEKIND kind = TKIND_MAX;
        HRESULT hr = pTypeLib->GetTypeInfoType(i, &kind);
        if (FAILED(hr))
            return hr;
        if (kind != TKIND_COCLASS)
            continue;
        QSBstr typeName;
        hr = pTypeLib->GetDocumentation(static_cast<INT>(i), &typeName, nullptr, nullptr, nullptr);
        if (FAILED(hr))
            return hr;
        // i is the position in the whole library, not among the classes, so fn can pass it to
        // GetTypeInfo. In a library with an enumeration at 0 and a class at 1, fn is first called
        // with 1.
        hr = fn(i, typeName.Text());
        if (hr != S_FALSE)
            return hr;
    }
    return S_FALSE;
}

} // namespace

HRESULT FindCoclass(ITypeLib* pTypeLib, LPCWSTR name, ITypeInfo** ppCoclass, BOOL bCaseSensitive)
{
    if (!pTypeLib || !ppCoclass)
        return E_POINTER;
    *ppCoclass = nullptr;
    HRESULT hr = eachCoclass(pTypeLib, [&](UINT i, const CString& typeName) {
        if (!nameMatches(typeName, wcseifn(name), bCaseSensitive))
            return S_FALSE;
        // GetTypeInfo answers S_OK on success, which ends the walk at the first matching class;
        // ppCoclass then holds a reference for the caller to release.
        return pTypeLib->GetTypeInfo(i, ppCoclass);
    });
    // S_FALSE would pass as success with a null pointer, so it is turned into a failure.
    return hr == S_FALSE ? TYPE_E_ELEMENTNOTFOUND : hr;
}

HRESULT ListCoclasses(ITypeLib* pTypeLib, CStringArray& names)
{
    if (!pTypeLib)
        return E_POINTER;
    HRESULT hr = eachCoclass(pTypeLib, [&](UINT, const CString& typeName) {
        names.Add(typeName);
        // S_FALSE keeps the walk going; after the last class it comes back as the normal end and
        // becomes S_OK below.
        return S_FALSE;
    });
    return hr == S_FALSE ? S_OK : hr;
}

namespace {

// The interface the platform's interface-viewer components answer, and the type-library viewer.
// {FC37E5BA-4A8E-11CE-870B-0800368D2302}
const IID IID_IQSInterfaceViewer = {0xfc37e5ba, 0x4a8e, 0x11ce, {0x87, 0x0b, 0x08, 0x00, 0x36, 0x8d, 0x23, 0x02}};
// {57EFBF49-4A8B-11CE-870B-0800368D2302}
const CLSID CLSID_QSTypeLibViewer = {0x57efbf49, 0x4a8b, 0x11ce, {0x87, 0x0b, 0x08, 0x00, 0x36, 0x8d, 0x23, 0x02}};

// The component is called by vtable slot, so View must stay the first method after the three of
// IUnknown, with this signature and calling convention.
struct IQSInterfaceViewer : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE View(HWND hwndParent, REFIID riid, IUnknown* pUnknown) = 0;
};

// pObject must really be an interface of type riid, because the viewer receives just an IUnknown
// pointer and this id. COM must already be initialised on the calling thread, or CoCreateInstance
// fails.
HRESULT viewInterface(IUnknown* pObject, REFIID riid)
{
    if (!pObject)
        return E_POINTER;
    QSComPtr<IQSInterfaceViewer> viewer;
    HRESULT hr = CoCreateInstance(CLSID_QSTypeLibViewer, nullptr, CLSCTX_INPROC_SERVER, IID_IQSInterfaceViewer,
                                  reinterpret_cast<void**>(&viewer));
    if (FAILED(hr))
        return hr;
    CWnd* pMain = AfxGetMainWnd();
    // Without a main window the viewer gets a null parent. This function's reference to the viewer
    // is released as soon as View returns.
    return viewer->View(pMain ? pMain->GetSafeHwnd() : nullptr, riid, pObject);
}

} // namespace

HRESULT ViewTypeInfo(ITypeInfo* pTypeInfo)
{
    return viewInterface(pTypeInfo, IID_ITypeInfo);
}

HRESULT ViewTypeLib(ITypeLib* pTypeLib)
{
    return viewInterface(pTypeLib, IID_ITypeLib);
}
