/*
 * Lets scripts read and change one list of coded values by code, by position counted from 1 or as
 * delimited text, and walk it with an enumerator. The members work on the object's own list, so a
 * change does not reach the list it was copied from. Single values pass through propsElement,
 * which refuses what gives no element before the list is altered; text passes through ParseList,
 * which replaces the list only after reading all of it. The enumerator holds no items: it keeps a
 * cursor and reads the list as it stands at each step.
 */
#include "CiXProperties.h"

#include "CiXArgs.h"
#include "Brevanta_ids.h"
#include "rbutil.h"

#include <string>

namespace {

CStringA propsToUtf8(const CString& text)
{
    // The first call only measures, the second converts. The length is passed explicitly, so n
    // counts no terminator: a single "é" gives 2. Empty text gives 0 and leaves the result empty.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.GetString(), text.GetLength(), nullptr, 0, nullptr, nullptr);
    CStringA out;
    if (n > 0) {
        char* p = out.GetBuffer(n);
        WideCharToMultiByte(CP_UTF8, 0, text.GetString(), text.GetLength(), p, n, nullptr, nullptr);
        // The conversion wrote no terminator, so the length must be given here for the string to
        // be ended at the right place.
        out.ReleaseBuffer(n);
    }
    return out;
}

CString propsFromUtf8(const CStringA& text)
{
    // Measures and converts in two calls, as propsToUtf8 does; n now counts UTF-16 units, not
    // bytes.
    int n = MultiByteToWideChar(CP_UTF8, 0, text.GetString(), text.GetLength(), nullptr, 0);
    CString out;
    if (n > 0) {
        wchar_t* p = out.GetBuffer(n);
        MultiByteToWideChar(CP_UTF8, 0, text.GetString(), text.GetLength(), p, n);
        out.ReleaseBuffer(n);
    }
    return out;
}

// The delimiter of String: a line feed when none is given.
CString propsDelimiter(const VARIANT& v)
{
    return CiXArgs::IsMissing(v) ? CString(L"\n") : CiXArgs::ToString(v);
}

// A VARIANT argument as a one-element list; an argument that gives no element is refused.
IRb propsElement(const VARIANT& value)
{
    VARIANT v = CiXArgs::Value(value);
    IRb rb(v);
    // Cleared before the check, so that the throw below cannot leak the copy.
    VariantClear(&v);
    if (rb.isempty())
        CiXArgs::ThrowError(CiXArgs::eWrongKind);
    return rb;
}

} // namespace

IMPLEMENT_OLETYPELIB(CiXProperties, LIBID_Brevanta, 3, 2)

BEGIN_INTERFACE_MAP(CiXProperties, CQSCmdTarget)
    INTERFACE_PART(CiXProperties, DIID_IBrevantaProperties, Dispatch)
    INTERFACE_PART(CiXProperties, IID_IEnumVARIANT, EnumVARIANT)
END_INTERFACE_MAP()

BEGIN_DISPATCH_MAP(CiXProperties, CQSCmdTarget)
    DISP_PROPERTY_PARAM_ID(CiXProperties, "Value", 0, GetValue, SetValue, VT_VARIANT, VTS_I2)
    DISP_PROPERTY_PARAM_ID(CiXProperties, "Item", 1, GetItem, SetItem, VT_VARIANT, VTS_I4)
    DISP_PROPERTY_EX_ID(CiXProperties, "Count", 2, GetCount, SetNotSupported, VT_I4)
    DISP_FUNCTION_ID(CiXProperties, "AddItem", 3, AddItem, VT_EMPTY, VTS_VARIANT)
    DISP_FUNCTION_ID(CiXProperties, "RemoveItem", 4, RemoveItem, VT_EMPTY, VTS_I4)
    DISP_PROPERTY_PARAM_ID(CiXProperties, "String", 5, GetString, SetString, VT_BSTR, VTS_VARIANT)
    DISP_FUNCTION_ID(CiXProperties, "Remove", 6, Remove, VT_EMPTY, VTS_I2)
    DISP_PROPERTY_EX_ID(CiXProperties, "Object", 7, GetSelf, SetNotSupported, VT_DISPATCH)
    DISP_PROPERTY_EX_ID(CiXProperties, "_NewEnum", DISPID_NEWENUM, GetNewEnum, SetNotSupported, VT_UNKNOWN)
END_DISPATCH_MAP()

KV_PART_IUNKNOWN(CiXProperties, EnumVARIANT)

CiXProperties::CiXProperties()
{
    SetInterfaces(&DIID_IBrevantaProperties, &IID_NULL);
}

CiXProperties::CiXProperties(const IRb& list) : m_rb(list)
{
    SetInterfaces(&DIID_IBrevantaProperties, &IID_NULL);
}

CiXProperties::CiXProperties(const resbuf* element)
{
    m_rb.m_rb = rbdup1(element);
    SetInterfaces(&DIID_IBrevantaProperties, &IID_NULL);
}

CiXProperties::~CiXProperties() = default;

HRESULT CiXProperties::GetClassID(LPCLSID pClassID)
{
    if (!pClassID)
        return E_POINTER;
    *pClassID = CLSID_Properties;
    return S_OK;
}

void CiXProperties::OnFinalRelease()
{
    delete this;
}

CiXProperties* CiXProperties::FromDispatch(LPDISPATCH dispatch)
{
    // FromIDispatch gives null for an object not implemented by this program's MFC classes, and
    // the cast gives null for one of another class, so the caller has a single case to test.
    return dynamic_cast<CiXProperties*>(CCmdTarget::FromIDispatch(dispatch));
}

CiXProperties* CiXProperties::FromVariant(const VARIANT& v)
{
    VARIANT t = CiXArgs::Value(v);
    // The pointer is returned without a reference of its own, and the copy's is given up on the
    // next line. It is valid only as long as the caller's argument keeps the object alive.
    CiXProperties* p = V_VT(&t) == VT_DISPATCH ? FromDispatch(V_DISPATCH(&t)) : nullptr;
    VariantClear(&t);
    return p;
}

CiXProperties* CiXProperties::FromArgument(const VARIANT& v)
{
    CiXProperties* p = FromVariant(v);
    if (!p)
        CiXArgs::ThrowError(CiXArgs::eWrongKind);
    return p;
}

bool CiXProperties::ParseList(const CString& text, const CString& delimiter, IRb* out)
{
    CStringA narrow = propsToUtf8(text);
    CStringA delim = propsToUtf8(delimiter);
    int read = 0;
    IRb parsed;
    // The parser works on UTF-8 bytes, and read is used as an offset into that same text, not into
    // the wide one.
    parsed.m_rb = sscanrb(narrow.GetString(), delim.IsEmpty() ? "\n" : delim.GetString(), false, &read);
    // What the parser left must be delimiters, optionally around a closing end code.
    const char* rest = narrow.GetString() + read;
    const char* delims = delim.IsEmpty() ? "\n" : delim.GetString();
    // Each character of the delimiter counts by itself: with ", " any run of commas and spaces is
    // skipped. The test of *rest must come first, because strchr also finds the terminating null
    // and the loop would run past the end.
    auto skipDelims = [&] {
        while (*rest && strchr(delims, *rest))
            ++rest;
    };
    skipDelims();
    // The end code counts only as a whole token: "5000" at the end or before a delimiter is
    // skipped, while "50001" stays unread and makes the parse fail.
    if (strncmp(rest, "5000", 4) == 0 && (!rest[4] || strchr(delims, rest[4]))) {
        rest += 4;
        skipDelims();
    }
    if (*rest)
        return false;
    // Reached only when the whole text was accepted, so a caller may pass its live list, as
    // SetString does, and keep it on failure.
    out->empty();
    out->attach(&parsed.m_rb);
    return true;
}

VARIANT CiXProperties::GetValue(short code)
{
    return m_rb.find(code);
}

void CiXProperties::SetValue(short code, const VARIANT& value)
{
    // This copy serves only to see, through any reference, whether the value is Empty. Assigning
    // Empty removes the code's elements instead of storing one.
    VARIANT v = CiXArgs::Value(value);
    bool empty = V_VT(&v) == VT_EMPTY;
    VariantClear(&v);
    if (empty) {
        // Each call deletes one element, so the loop is needed where a code occurs more than once.
        while (m_rb.del(code))
            ;
        return;
    }
    if (!m_rb.set(propsElement(value), code, 1))
        CiXArgs::ThrowError(CiXArgs::eWrongKind);
}

VARIANT CiXProperties::GetItem(long index)
{
    // Scripts count from 1 and the list from 0: of three items, index 3 reads element 2, while 0
    // and 4 raise the error. An empty list refuses every index.
    if (index < 1 || index > m_rb.length())
        CiXArgs::ThrowError(CiXArgs::eNoSuchItem);
    return m_rb.nth(index - 1);
}

void CiXProperties::SetItem(long index, const VARIANT& value)
{
    if (index < 1 || index > m_rb.length())
        CiXArgs::ThrowError(CiXArgs::eNoSuchItem);
    // The item keeps its code: the value takes the code's type.
    IRb rb = propsElement(value);
    // Converted while still outside the list, so a value that does not fit the code's type raises
    // the error and leaves the old item in place.
    if (!rbchangetype(rb.m_rb, static_cast<short>(m_rb.type(index - 1))))
        CiXArgs::ThrowError(CiXArgs::eWrongKind);
    m_rb.setat(&rb, index - 1);
}

long CiXProperties::GetCount()
{
    return m_rb.length();
}

void CiXProperties::AddItem(const VARIANT& value)
{
    // A refused value throws before append is reached, so the list is then unchanged.
    m_rb.append(propsElement(value));
}

void CiXProperties::RemoveItem(long index)
{
    if (index < 1 || index > m_rb.length())
        CiXArgs::ThrowError(CiXArgs::eNoSuchItem);
    // The items after it move down by one: after removing item 2, the former item 3 answers to 2.
    // A script that removes several by index should go from the last to the first.
    m_rb.delat(index - 1);
}

BSTR CiXProperties::GetString(const VARIANT& delimiter)
{
    CString delim = propsDelimiter(delimiter);
    // The list is printed as UTF-8 bytes, so the delimiter is converted first and the result
    // turned back. The temporary holding the delimiter lives until the whole expression is done.
    return propsFromUtf8(sprintrb(m_rb.m_rb, 3, -1, propsToUtf8(delim).GetString())).AllocSysString();
}

void CiXProperties::SetString(const VARIANT& delimiter, LPCTSTR text)
{
    // Parse before touching the list: a text that does not parse must not cost the values.
    if (!ParseList(text ? text : L"", propsDelimiter(delimiter), &m_rb))
        CiXArgs::ThrowError(CiXArgs::eBadEscape);
}

void CiXProperties::Remove(short code)
{
    // Removes all elements with the code; a code that does not occur is no error.
    while (m_rb.del(code))
        ;
}

LPDISPATCH CiXProperties::GetSelf()
{
    // The added reference belongs to the caller, which releases it like any other object result.
    return GetIDispatch(TRUE);
}

LPUNKNOWN CiXProperties::GetNewEnum()
{
    // The cursor belongs to the object and not to the enumerator handed out, so it must be rewound
    // for a new loop to begin at the first item.
    m_enum.Reset();
    // This reference is the caller's, and it keeps the whole object, list included, alive while
    // the loop runs.
    m_xEnumVARIANT.AddRef();
    return &m_xEnumVARIANT;
}

// The length is taken anew at each call, so items added or removed during a loop are taken into
// account. The cursor counts from 0, as nth does, and needs no shift.
STDMETHODIMP CiXProperties::XEnumVARIANT::Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched)
{
    METHOD_PROLOGUE(CiXProperties, EnumVARIANT)
    return pThis->m_enum.Next(static_cast<ULONG>(pThis->m_rb.length()), celt, rgVar, pCeltFetched,
                              [&](ULONG index, VARIANT& item) { item = pThis->m_rb.nth(static_cast<int>(index)); });
}

// Bounded by the present length, as Next is, so both agree on where the list ends.
STDMETHODIMP CiXProperties::XEnumVARIANT::Skip(ULONG celt)
{
    METHOD_PROLOGUE(CiXProperties, EnumVARIANT)
    return pThis->m_enum.Skip(static_cast<ULONG>(pThis->m_rb.length()), celt);
}

STDMETHODIMP CiXProperties::XEnumVARIANT::Reset()
{
    METHOD_PROLOGUE(CiXProperties, EnumVARIANT)
    pThis->m_enum.Reset();
    return S_OK;
}

STDMETHODIMP CiXProperties::XEnumVARIANT::Clone(IEnumVARIANT** ppEnum)
{
    return CQSEnumCursor::Clone(ppEnum);
}
