// The thunks of dispatch map entries (kvcmdtarg.h): each calls one member with the arguments of a
// dispatch call. The member's C++ signature is checked against the entry's VT_ type and VTS_
// string where the entry is written, so a map that does not fit its member does not compile.
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

class CCmdTarget;
struct AFX_DISPCALL;
typedef void (*AFX_PDISPCALL)(CCmdTarget* pTarget, AFX_DISPCALL& call);

// Conversions between VARIANTs and C++ values used by the thunks (kvoledisp.cpp). The readers take
// a VARIANT already of the wanted type; the writers fill an empty VARIANT as type vt and take over
// what they are given where the name says so. The real-number, currency and VARIANT-member ones are
// inline: only a map with such a member instantiates them.
KVMFC_API LONGLONG AFXAPI KvDispToInteger(const VARIANT& v);
KVMFC_API void AFXAPI KvDispPutInteger(VARIANT* pv, VARTYPE vt, LONGLONG value);
KVMFC_API void AFXAPI KvDispPutString(VARIANT* pv, VARTYPE vt, LPCWSTR value); // copies
KVMFC_API void AFXAPI KvDispPutBstr(VARIANT* pv, VARTYPE vt, BSTR value);      // takes over
KVMFC_API void AFXAPI KvDispPutUnknown(VARIANT* pv, VARTYPE vt, IUnknown* value); // takes over the reference
KVMFC_API void AFXAPI KvDispPutVariant(VARIANT* pv, VARTYPE vt, VARIANT* value); // takes over, empties value

// v changed to the type vt (a number type), or an empty VARIANT where it does not convert.
inline VARIANT KvDispChanged(const VARIANT& v, VARTYPE vt)
{
    VARIANT n;
    VariantInit(&n);
    if (FAILED(VariantChangeType(&n, const_cast<VARIANT*>(&v), 0, vt))) VariantInit(&n);
    return n;
}

inline double KvDispToReal(const VARIANT& v)
{
    VARIANT n = KvDispChanged(v, VT_R8);
    return V_VT(&n) == VT_R8 ? V_R8(&n) : 0;
}

inline void KvDispPutReal(VARIANT* pv, VARTYPE vt, double value)
{
    V_VT(pv) = vt == VT_R4 ? VT_R4 : vt == VT_DATE ? VT_DATE : VT_R8;
    if (vt == VT_R4)
        V_R4(pv) = (float)value;
    else
        V_R8(pv) = value;
}

inline void KvDispPutCy(VARIANT* pv, VARTYPE, CY value)
{
    V_VT(pv) = VT_CY;
    V_CY(pv) = value;
}

// A VARIANT member's new value (a copy, by-reference values followed).
inline void KvDispAssign(VARIANT& target, const VARIANT& value)
{
    VARIANT copy;
    VariantInit(&copy);
    if (FAILED(VariantCopyInd(&copy, const_cast<VARIANT*>(&value)))) AfxThrowMemoryException();
    VariantClear(&target);
    target = copy;
}

namespace KvDisp {

// A VTS_ string as a template argument.
struct Vts {
    char c[32] = {};
    unsigned n = 0;
    template <size_t N>
    consteval Vts(const char (&s)[N])
    {
        static_assert(N <= 32, "too many dispatch arguments");
        for (size_t i = 0; i + 1 < N; i++) c[i] = s[i];
        n = (unsigned)(N - 1);
    }
};

template <class T>
using Bare = std::remove_cv_t<std::remove_reference_t<T>>;

template <class T>
constexpr bool isNumber = std::is_arithmetic_v<Bare<T>> || std::is_enum_v<Bare<T>>;

template <class T>
constexpr bool isString = std::is_same_v<Bare<T>, const wchar_t*> || std::is_same_v<Bare<T>, wchar_t*>;

template <class T, class I>
constexpr bool isInterface = std::is_pointer_v<Bare<T>> && std::is_base_of_v<I, std::remove_pointer_t<Bare<T>>>;

// The size of the value a by-reference argument of VT_ type vt points to (0: not allowed).
constexpr size_t byRefSize(unsigned vt)
{
    switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_R4: case VT_ERROR: return 4;
    case VT_R8: case VT_DATE: case VT_CY: case VT_I8: case VT_UI8: return 8;
    case VT_BSTR: case VT_DISPATCH: case VT_UNKNOWN: return sizeof(void*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
    }
}

// Whether a C++ argument of type T can take a VTS_ code.
template <class T>
constexpr bool argFits(unsigned char code)
{
    if (code & VT_MFCBYREF) {
        if constexpr (std::is_pointer_v<Bare<T>> && !std::is_const_v<std::remove_pointer_t<Bare<T>>> &&
                      !std::is_void_v<std::remove_pointer_t<Bare<T>>>)
            return byRefSize(code & ~VT_MFCBYREF) == sizeof(std::remove_pointer_t<Bare<T>>);
        return false;
    }
    switch (code) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_I8: case VT_UI8:
    case VT_ERROR: case VT_BOOL: case VT_R4: case VT_R8: case VT_DATE:
        return isNumber<T> && !std::is_reference_v<T>;
    case VT_BSTR: return isString<T>;
    case VT_DISPATCH: return isInterface<T, IDispatch>;
    case VT_UNKNOWN: return isInterface<T, IUnknown>;
    case VT_CY: return std::is_same_v<Bare<T>, CY>;
    case VT_VARIANT:
        return std::is_same_v<T, const VARIANT&> || std::is_same_v<T, const VARIANT*> || std::is_same_v<T, VARIANT>;
    default: return false;
    }
}

// Whether a result (or property value) of type R can be given as VT_ type vt.
template <class R>
constexpr bool resultFits(VARTYPE vt)
{
    switch (vt) {
    case VT_EMPTY: return std::is_void_v<R>;
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_I8: case VT_UI8:
    case VT_ERROR: case VT_BOOL: case VT_R4: case VT_R8: case VT_DATE:
        return isNumber<R>;
    case VT_BSTR: return isString<R> || std::is_same_v<Bare<R>, CString>;
    case VT_DISPATCH: return isInterface<R, IDispatch> || isInterface<R, IUnknown>;
    case VT_UNKNOWN: return isInterface<R, IUnknown>;
    case VT_CY: return std::is_same_v<Bare<R>, CY>;
    case VT_VARIANT: return std::is_same_v<Bare<R>, VARIANT>;
    default: return false;
    }
}

// One argument of the call (already of its VTS_ type).
template <class T, unsigned char code>
T arg(VARIANT& v)
{
    if constexpr ((code & VT_MFCBYREF) != 0)
        return static_cast<T>(V_BYREF(&v));
    else if constexpr (code == VT_BSTR)
        return V_BSTR(&v);
    else if constexpr (code == VT_DISPATCH)
        return static_cast<T>(V_DISPATCH(&v));
    else if constexpr (code == VT_UNKNOWN)
        return static_cast<T>(V_UNKNOWN(&v));
    else if constexpr (code == VT_CY)
        return V_CY(&v);
    else if constexpr (code == VT_VARIANT) {
        if constexpr (std::is_pointer_v<T>)
            return &v;
        else
            return v;
    } else if constexpr (code == VT_R4 || code == VT_R8 || code == VT_DATE)
        return static_cast<T>(KvDispToReal(v));
    else if constexpr (code == VT_BOOL && std::is_integral_v<T>)
        return static_cast<T>(V_BOOL(&v) != VARIANT_FALSE);
    else
        return static_cast<T>(KvDispToInteger(v));
}

// Gives a member's answer as the VARIANT result (the answer's reference or string is handed over).
template <class R>
void putResult(VARIANT* pv, VARTYPE vt, R&& r)
{
    using B = Bare<R>;
    if constexpr (std::is_same_v<B, CString>)
        KvDispPutString(pv, vt, r.GetString());
    else if constexpr (std::is_same_v<B, wchar_t*>)
        KvDispPutBstr(pv, vt, r);
    else if constexpr (std::is_same_v<B, const wchar_t*>)
        KvDispPutString(pv, vt, r);
    else if constexpr (std::is_pointer_v<B>)
        KvDispPutUnknown(pv, vt, r);
    else if constexpr (std::is_same_v<B, VARIANT>)
        KvDispPutVariant(pv, vt, &r);
    else if constexpr (std::is_same_v<B, CY>)
        KvDispPutCy(pv, vt, r);
    else if constexpr (std::is_floating_point_v<B>)
        KvDispPutReal(pv, vt, (double)r);
    else
        KvDispPutInteger(pv, vt, (LONGLONG)r);
}

template <class F>
struct Member;
template <class C, class R, class... A>
struct Member<R (C::*)(A...)> {
    using Class = C;
    using Result = R;
    static constexpr size_t arity = sizeof...(A);
    template <size_t I>
    using Arg = std::tuple_element_t<I, std::tuple<A...>>;
};
template <class C, class R, class... A>
struct Member<R (C::*)(A...) const> : Member<R (C::*)(A...)> {};

template <auto pfn, Vts vts, size_t... I>
constexpr bool argsFit(std::index_sequence<I...>)
{
    using M = Member<decltype(pfn)>;
    return (argFits<typename M::template Arg<I>>((unsigned char)vts.c[I]) && ...);
}

// Calls pfn with the first sizeof...(I) arguments of the call (and the put value last, for a set).
template <auto pfn, Vts vts, bool withValue, VARTYPE vt, size_t... I>
decltype(auto) invoke(CCmdTarget* t, AFX_DISPCALL& call, std::index_sequence<I...>)
{
    using M = Member<decltype(pfn)>;
    auto* p = static_cast<typename M::Class*>(t);
    if constexpr (withValue)
        return (p->*pfn)(arg<typename M::template Arg<I>, (unsigned char)vts.c[I]>(call.pArgs[I])...,
                         arg<typename M::template Arg<sizeof...(I)>, (unsigned char)vt>(*call.pValue));
    else
        return (p->*pfn)(arg<typename M::template Arg<I>, (unsigned char)vts.c[I]>(call.pArgs[I])...);
}

template <auto pfn, VARTYPE vt, Vts vts>
void callMethod(CCmdTarget* t, AFX_DISPCALL& call)
{
    using M = Member<decltype(pfn)>;
    if constexpr (std::is_void_v<typename M::Result>)
        invoke<pfn, vts, false, vt>(t, call, std::make_index_sequence<M::arity>());
    else
        putResult(call.pResult, vt, invoke<pfn, vts, false, vt>(t, call, std::make_index_sequence<M::arity>()));
}

template <auto pfn, VARTYPE vt, Vts vts>
consteval AFX_PDISPCALL methodThunk()
{
    using M = Member<decltype(pfn)>;
    static_assert(M::arity == vts.n, "the member's arguments do not match the VTS_ string");
    static_assert(argsFit<pfn, vts>(std::make_index_sequence<M::arity>()),
                  "an argument's C++ type does not fit its VTS_ code");
    static_assert(resultFits<typename M::Result>(vt), "the member's result does not fit the VT_ type");
    return &callMethod<pfn, vt, vts>;
}

template <auto pfn, VARTYPE vt, Vts vts>
consteval AFX_PDISPCALL getThunk()
{
    using M = Member<decltype(pfn)>;
    if constexpr (M::arity == 0 && std::is_void_v<typename M::Result>) {
        return &callMethod<pfn, VT_EMPTY, Vts("")>; // a write-only property's get: raises
    } else {
        static_assert(!std::is_void_v<typename M::Result>, "a property's get must give a value");
        return methodThunk<pfn, vt, vts>();
    }
}

template <auto pfn, VARTYPE vt, Vts vts>
void callSet(CCmdTarget* t, AFX_DISPCALL& call)
{
    invoke<pfn, vts, true, vt>(t, call, std::make_index_sequence<vts.n>());
}

template <auto pfn, VARTYPE vt, Vts vts>
consteval AFX_PDISPCALL setThunk()
{
    using M = Member<decltype(pfn)>;
    if constexpr (M::arity == 0) {
        return &callMethod<pfn, VT_EMPTY, Vts("")>; // SetNotSupported: raises
    } else {
        static_assert(M::arity == vts.n + 1, "a property's set takes the index arguments and the value");
        static_assert(argsFit<pfn, vts>(std::make_index_sequence<vts.n>()),
                      "an argument's C++ type does not fit its VTS_ code");
        static_assert(argFits<typename M::template Arg<vts.n>>((unsigned char)vt),
                      "the set's value does not fit the property's VT_ type");
        return &callSet<pfn, vt, vts>;
    }
}

template <class P>
struct Field;
template <class C, class T>
struct Field<T C::*> {
    using Class = C;
    using Type = T;
};

template <auto pm, VARTYPE vt>
void getMember(CCmdTarget* t, AFX_DISPCALL& call)
{
    using F = Field<decltype(pm)>;
    auto& m = static_cast<typename F::Class*>(t)->*pm;
    using T = typename F::Type;
    if constexpr (std::is_same_v<T, VARIANT>) {
        VARIANT copy;
        VariantInit(&copy);
        KvDispAssign(copy, m);
        KvDispPutVariant(call.pResult, vt, &copy);
    } else if constexpr (std::is_pointer_v<T>) {
        if (m) m->AddRef();
        KvDispPutUnknown(call.pResult, vt, m);
    } else {
        putResult(call.pResult, vt, m);
    }
}

template <auto pm, auto notify, VARTYPE vt>
void setMember(CCmdTarget* t, AFX_DISPCALL& call)
{
    using F = Field<decltype(pm)>;
    auto* p = static_cast<typename F::Class*>(t);
    auto& m = p->*pm;
    using T = typename F::Type;
    const VARIANT& v = *call.pValue;
    if constexpr (std::is_same_v<T, VARIANT>) {
        KvDispAssign(m, v);
    } else if constexpr (std::is_same_v<T, CString>) {
        m = V_BSTR(&v);
    } else if constexpr (std::is_pointer_v<T>) {
        T n = static_cast<T>(vt == VT_DISPATCH ? V_DISPATCH(&v) : V_UNKNOWN(&v));
        if (n) n->AddRef();
        if (m) m->Release();
        m = n;
    } else if constexpr (std::is_floating_point_v<T>) {
        m = static_cast<T>(KvDispToReal(v));
    } else if constexpr (std::is_same_v<T, CY>) {
        m = V_CY(&v);
    } else {
        m = vt == VT_BOOL ? static_cast<T>(V_BOOL(&v) != VARIANT_FALSE) : static_cast<T>(KvDispToInteger(v));
    }
    if constexpr (!std::is_same_v<decltype(notify), std::nullptr_t>) (p->*notify)();
}

template <class T>
constexpr bool memberFits(VARTYPE vt)
{
    if (std::is_same_v<T, VARIANT>) return vt == VT_VARIANT;
    if (std::is_same_v<T, CString>) return vt == VT_BSTR;
    if (std::is_pointer_v<T>) return (vt == VT_DISPATCH && isInterface<T, IDispatch>) || (vt == VT_UNKNOWN && isInterface<T, IUnknown>);
    return resultFits<T>(vt) && vt != VT_BSTR;
}

template <auto pm, VARTYPE vt>
consteval AFX_PDISPCALL memberGetThunk()
{
    static_assert(memberFits<typename Field<decltype(pm)>::Type>(vt), "the member variable does not fit the VT_ type");
    return &getMember<pm, vt>;
}

template <auto pm, auto notify, VARTYPE vt>
consteval AFX_PDISPCALL memberSetThunk()
{
    static_assert(memberFits<typename Field<decltype(pm)>::Type>(vt), "the member variable does not fit the VT_ type");
    return &setMember<pm, notify, vt>;
}

} // namespace KvDisp
