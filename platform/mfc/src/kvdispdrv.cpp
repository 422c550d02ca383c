/*
 * Calls COM automation objects through IDispatch with C-style argument lists. COleDispatchDriver
 * holds one interface pointer and a flag that says whether to release it. InvokeHelper and the
 * property methods lead to InvokeHelperV, which turns type bytes and variable arguments into
 * VARIANTs through Arguments, calls Invoke, and then either throws or has storeResult convert the
 * result into the caller's storage. A pointer must be attached or created before a call.
 */
#include "kvdispdrv.h"

#include <vector>

namespace {

// The by-reference mark of a parameter byte (VT_BYREF does not fit in a byte).
constexpr BYTE kByRefMark = 0x40;

// Turns the server's EXCEPINFO into a thrown COleDispatchException. The three strings belong to
// the caller of Invoke, so they are freed here before the throw.
[[noreturn]] void throwFromExcepInfo(EXCEPINFO& info)
{
    // A server may postpone filling the structure; its callback must run before the fields are
    // read.
    if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
    auto* e = new COleDispatchException(info.bstrDescription ? info.bstrDescription : L"", 0, info.wCode);
    // wCode takes precedence over scode: with wCode 1004 m_scError is 0, and with both zero it
    // becomes DISP_E_EXCEPTION.
    e->m_scError = info.wCode ? 0 : (info.scode ? info.scode : DISP_E_EXCEPTION);
    if (info.bstrSource) e->m_strSource = info.bstrSource;
    if (info.bstrHelpFile) e->m_strHelpFile = info.bstrHelpFile;
    e->m_dwHelpContext = info.dwHelpContext;
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrHelpFile);
    throw e;
}

// One argument from the list into a VARIANT that the call reads (owned strings are freed after it).
void readArgument(BYTE code, va_list& args, VARIANT& v)
{
    // The mark is swapped for the real flag: 0x43 is VT_I4 (3) with the mark and becomes 0x4003.
    // The pointer is stored as passed, so the server works on the caller's variable.
    if (code & kByRefMark) {
        V_VT(&v) = VARTYPE((code & ~kByRefMark) | VT_BYREF);
        V_BYREF(&v) = va_arg(args, void*);
        return;
    }
    V_VT(&v) = code;
    // Variable arguments arrive promoted, so va_arg must name the promoted type: int for short and
    // byte, double for float. A code that differs from the type passed can misread it and the
    // arguments after it.
    switch (code) {
    case VT_I2: V_I2(&v) = (SHORT)va_arg(args, int); break;
    case VT_I4: V_I4(&v) = va_arg(args, long); break;
    case VT_R4: V_R4(&v) = (float)va_arg(args, double); break;
    case VT_R8: V_R8(&v) = va_arg(args, double); break;
    case VT_CY: V_CY(&v) = va_arg(args, CY); break;
    case VT_DATE: V_DATE(&v) = va_arg(args, DATE); break;
    case VT_BSTR: {
        const wchar_t* s = va_arg(args, const wchar_t*);
        V_BSTR(&v) = SysAllocString(s ? s : L"");
        if (!V_BSTR(&v)) AfxThrowMemoryException();
        break;
    }
    case VT_DISPATCH: V_DISPATCH(&v) = va_arg(args, LPDISPATCH); break;
    case VT_ERROR: V_ERROR(&v) = va_arg(args, SCODE); break;
    // VARIANT_TRUE is -1, so a BOOL of 1 is converted, not copied.
    case VT_BOOL: V_BOOL(&v) = va_arg(args, BOOL) ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_VARIANT: {
        // The caller's value travels as it is (a shallow copy, not cleared afterwards).
        const VARIANT* p = va_arg(args, const VARIANT*);
        if (p) v = *p;
        else { V_VT(&v) = VT_ERROR; V_ERROR(&v) = DISP_E_PARAMNOTFOUND; }
        break;
    }
    case VT_UNKNOWN: V_UNKNOWN(&v) = va_arg(args, LPUNKNOWN); break;
    case VT_UI1: V_UI1(&v) = (BYTE)va_arg(args, int); break;
    case VT_I8: V_I8(&v) = va_arg(args, LONGLONG); break;
    default: AfxThrowInvalidArgException();
    }
}

// The result into the caller's storage, converted to vtRet first.
void storeResult(VARIANT& result, VARTYPE vtRet, void* pvRet)
{
    if (vtRet == VT_VARIANT) {
        *static_cast<VARIANT*>(pvRet) = result; // the caller owns it now
        V_VT(&result) = VT_EMPTY;
        return;
    }
    if (V_VT(&result) != vtRet) {
        HRESULT hr = VariantChangeType(&result, &result, 0, vtRet);
        if (FAILED(hr)) {
            VariantClear(&result);
            AfxThrowOleException(hr);
        }
    }
    switch (vtRet) {
    case VT_I2: *static_cast<short*>(pvRet) = V_I2(&result); break;
    case VT_I4: *static_cast<long*>(pvRet) = V_I4(&result); break;
    case VT_R4: *static_cast<float*>(pvRet) = V_R4(&result); break;
    case VT_R8: *static_cast<double*>(pvRet) = V_R8(&result); break;
    case VT_CY: *static_cast<CY*>(pvRet) = V_CY(&result); break;
    case VT_DATE: *static_cast<DATE*>(pvRet) = V_DATE(&result); break;
    case VT_BSTR: *static_cast<CString*>(pvRet) = V_BSTR(&result) ? V_BSTR(&result) : L""; break;
    // The reference moves to the caller: VT_EMPTY keeps the VariantClear below from releasing it.
    case VT_DISPATCH: *static_cast<LPDISPATCH*>(pvRet) = V_DISPATCH(&result); V_VT(&result) = VT_EMPTY; break;
    case VT_UNKNOWN: *static_cast<LPUNKNOWN*>(pvRet) = V_UNKNOWN(&result); V_VT(&result) = VT_EMPTY; break;
    case VT_ERROR: *static_cast<SCODE*>(pvRet) = V_ERROR(&result); break;
    case VT_BOOL: *static_cast<BOOL*>(pvRet) = V_BOOL(&result) != VARIANT_FALSE; break;
    case VT_UI1: *static_cast<BYTE*>(pvRet) = V_UI1(&result); break;
    case VT_I8: *static_cast<LONGLONG*>(pvRet) = V_I8(&result); break;
    default: VariantClear(&result); AfxThrowInvalidArgException();
    }
    VariantClear(&result);
}

// The arguments of a call, in IDispatch order (last first); frees what it allocated.
class Arguments {
public:
    Arguments(const BYTE* pbParamInfo, va_list& args)
    {
        std::vector<BYTE> codes;
        for (const BYTE* p = pbParamInfo; p && *p; ++p) codes.push_back(*p);
        m_args.resize(codes.size());
        for (size_t i = 0; i < codes.size(); ++i) {
            // The codes run first to last and IDispatch wants the reverse: of three arguments, the
            // first lands in m_args[2].
            VARIANT& v = m_args[codes.size() - 1 - i];
            VariantInit(&v);
            readArgument(codes[i], args, v);
            // Only strings made by readArgument are kept for freeing; a VT_VARIANT argument that
            // holds a BSTR still belongs to the caller.
            if (V_VT(&v) == VT_BSTR && codes[i] == VT_BSTR) m_owned.push_back(V_BSTR(&v));
        }
    }
    ~Arguments()
    {
        for (BSTR s : m_owned) SysFreeString(s);
    }
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;

    VARIANT* data() { return m_args.empty() ? nullptr : m_args.data(); }
    UINT count() const { return (UINT)m_args.size(); }

private:
    std::vector<VARIANT> m_args;
    std::vector<BSTR> m_owned;
};

} // namespace

COleDispatchDriver::COleDispatchDriver(LPDISPATCH lpDispatch, BOOL bAutoRelease)
    : m_lpDispatch(lpDispatch), m_bAutoRelease(bAutoRelease)
{
}

// The copy takes its own reference and so must release it, whatever the flag of the source.
COleDispatchDriver::COleDispatchDriver(const COleDispatchDriver& other)
    : m_lpDispatch(other.m_lpDispatch), m_bAutoRelease(TRUE)
{
    if (m_lpDispatch) m_lpDispatch->AddRef();
}

COleDispatchDriver& COleDispatchDriver::operator=(const COleDispatchDriver& other)
{
    if (this != &other) {
        // AddRef comes before the release: if both drivers hold the same object, its last
        // reference could otherwise go first.
        if (other.m_lpDispatch) other.m_lpDispatch->AddRef();
        ReleaseDispatch();
        m_lpDispatch = other.m_lpDispatch;
        m_bAutoRelease = TRUE;
    }
    return *this;
}

COleDispatchDriver::~COleDispatchDriver()
{
    ReleaseDispatch();
}

BOOL COleDispatchDriver::CreateDispatch(REFCLSID clsid, COleException* pError)
{
    LPDISPATCH lpDispatch = nullptr;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&lpDispatch));
    if (FAILED(hr)) {
        if (pError) pError->m_sc = hr;
        return FALSE;
    }
    AttachDispatch(lpDispatch, TRUE);
    return TRUE;
}

BOOL COleDispatchDriver::CreateDispatch(LPCWSTR lpszProgID, COleException* pError)
{
    CLSID clsid;
    // Text that opens with a brace is a CLSID in string form; other text is looked up as a ProgID.
    HRESULT hr = lpszProgID && lpszProgID[0] == L'{' ? CLSIDFromString(lpszProgID, &clsid)
                                                      : CLSIDFromProgID(lpszProgID, &clsid);
    if (FAILED(hr)) {
        if (pError) pError->m_sc = hr;
        return FALSE;
    }
    return CreateDispatch(clsid, pError);
}

void COleDispatchDriver::AttachDispatch(LPDISPATCH lpDispatch, BOOL bAutoRelease)
{
    ReleaseDispatch();
    m_lpDispatch = lpDispatch;
    m_bAutoRelease = bAutoRelease;
}

// Hands the pointer over without a release; the caller now answers for the reference if the driver
// owned one.
LPDISPATCH COleDispatchDriver::DetachDispatch()
{
    LPDISPATCH lpDispatch = m_lpDispatch;
    m_lpDispatch = nullptr;
    return lpDispatch;
}

// Forgets the pointer even when the flag forbids the release, so a second call does nothing.
void COleDispatchDriver::ReleaseDispatch()
{
    if (m_lpDispatch && m_bAutoRelease) m_lpDispatch->Release();
    m_lpDispatch = nullptr;
}

void COleDispatchDriver::InvokeHelper(DISPID dwDispID, WORD wFlags, VARTYPE vtRet, void* pvRet,
                                      const BYTE* pbParamInfo, ...)
{
    va_list args;
    va_start(args, pbParamInfo);
    // va_end must also run when the call throws, hence the catch and rethrow.
    try {
        InvokeHelperV(dwDispID, wFlags, vtRet, pvRet, pbParamInfo, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
}

void COleDispatchDriver::InvokeHelperV(DISPID dwDispID, WORD wFlags, VARTYPE vtRet, void* pvRet,
                                       const BYTE* pbParamInfo, va_list argList)
{
    if (!m_lpDispatch) AfxThrowOleException(E_POINTER);
    va_list args;
    va_copy(args, argList);
    Arguments arguments(pbParamInfo, args);
    va_end(args);

    DISPPARAMS params = {arguments.data(), nullptr, arguments.count(), 0};
    DISPID putId = DISPID_PROPERTYPUT;
    // A property put must pass its new value under the name DISPID_PROPERTYPUT; the single name
    // applies to the first VARIANT, which is the last argument of the caller's list.
    if (wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO info = {};
    UINT argErr = 0;
    HRESULT hr = m_lpDispatch->Invoke(dwDispID, IID_NULL, 0, wFlags, &params, vtRet == VT_EMPTY ? nullptr : &result,
                                      &info, &argErr);
    if (hr == DISP_E_EXCEPTION) throwFromExcepInfo(info);
    if (FAILED(hr)) {
        VariantClear(&result);
        AfxThrowOleException(hr);
    }
    if (vtRet != VT_EMPTY && pvRet) storeResult(result, vtRet, pvRet);
    else VariantClear(&result);
}

void COleDispatchDriver::SetProperty(DISPID dwDispID, VARTYPE vtProp, ...)
{
    // A one-entry type list: the 0 ends it for the loop in Arguments.
    const BYTE params[] = {(BYTE)vtProp, 0};
    va_list args;
    va_start(args, vtProp);
    try {
        InvokeHelperV(dwDispID, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, params, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
}

void COleDispatchDriver::GetProperty(DISPID dwDispID, VARTYPE vtProp, void* pvProp) const
{
    // The const_cast serves a call that leaves the driver's own members unchanged; the null type
    // list means no arguments.
    const_cast<COleDispatchDriver*>(this)->InvokeHelper(dwDispID, DISPATCH_PROPERTYGET, vtProp, pvProp, nullptr);
}
