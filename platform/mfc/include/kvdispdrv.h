// COleDispatchDriver: a C++ client of any IDispatch. InvokeHelper takes the arguments as a
// parameter description (one VTS_ byte per argument, a VARIANT type; 0x40 added means "by
// reference", the argument then being a pointer) followed by the arguments themselves:
//   VTS_I2 short, VTS_I4 long, VTS_R4 float, VTS_R8 double, VTS_CY CY, VTS_DATE DATE,
//   VTS_BSTR const wchar_t*, VTS_DISPATCH IDispatch*, VTS_SCODE SCODE, VTS_BOOL BOOL,
//   VTS_VARIANT const VARIANT*, VTS_UNKNOWN IUnknown*, VTS_UI1 BYTE, VTS_I8 LONGLONG;
//   by reference: short*, long*, float*, double*, CY*, DATE*, BSTR*, IDispatch**, SCODE*,
//   VARIANT_BOOL*, VARIANT*, IUnknown**, BYTE*, LONGLONG*.
// The result (vtRet, VT_EMPTY for none) goes to pvRet as: VT_BSTR a CString, VT_BOOL a BOOL,
// VT_VARIANT a VARIANT (the caller clears it), VT_DISPATCH/VT_UNKNOWN an interface pointer the caller
// releases, otherwise the C type that goes with the VARIANT type.
// A failing call throws: COleDispatchException when the object raised an exception (its code,
// status, source and description from EXCEPINFO), COleException with the status otherwise.
#pragma once

#include "kvexcept.h"
#include "kvstring.h"
#include <oleauto.h>
#include <cstdarg>

class KVMFC_API COleDispatchDriver {
public:
    COleDispatchDriver() = default;
    explicit COleDispatchDriver(LPDISPATCH lpDispatch, BOOL bAutoRelease = TRUE);
    COleDispatchDriver(const COleDispatchDriver& other);
    COleDispatchDriver& operator=(const COleDispatchDriver& other);
    ~COleDispatchDriver();

    // Creates an object of the class (a ProgID or a class id in braces) through its class factory
    // and keeps its IDispatch. False, with the status in pError when given, when that fails.
    BOOL CreateDispatch(REFCLSID clsid, COleException* pError = nullptr);
    BOOL CreateDispatch(LPCWSTR lpszProgID, COleException* pError = nullptr);

    // Takes the interface without adding a reference; with bAutoRelease the driver releases it.
    void AttachDispatch(LPDISPATCH lpDispatch, BOOL bAutoRelease = TRUE);
    // Gives the interface up (the caller now owns the driver's reference, if it had one).
    LPDISPATCH DetachDispatch();
    // Releases the interface (when auto-release) and forgets it.
    void ReleaseDispatch();

    void InvokeHelper(DISPID dwDispID, WORD wFlags, VARTYPE vtRet, void* pvRet, const BYTE* pbParamInfo, ...);
    void InvokeHelperV(DISPID dwDispID, WORD wFlags, VARTYPE vtRet, void* pvRet, const BYTE* pbParamInfo,
                       va_list argList);
    // A property: SetProperty takes one value of type vtProp (as an InvokeHelper argument),
    // GetProperty stores it in pvProp (as an InvokeHelper result).
    void SetProperty(DISPID dwDispID, VARTYPE vtProp, ...);
    void GetProperty(DISPID dwDispID, VARTYPE vtProp, void* pvProp) const;

    operator LPDISPATCH() { return m_lpDispatch; }

    LPDISPATCH m_lpDispatch = nullptr;
    BOOL m_bAutoRelease = TRUE;
};
