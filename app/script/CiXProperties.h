// Properties: one value list (a grid's or a link's properties, a column definition, a row, a
// cell, an argument list) carried across the automation boundary as a copy.
#pragma once

#include "QSEnumCursor.h"
#include "irb.h"

class CiXProperties : public CQSCmdTarget {
public:
    CiXProperties();
    explicit CiXProperties(const IRb& list);      // a copy of the list
    explicit CiXProperties(const resbuf* element); // a copy of that one element (a cell of a row)
    ~CiXProperties() override;

    // The Properties object behind an argument (through references), or null when it is none.
    static CiXProperties* FromVariant(const VARIANT& v);
    static CiXProperties* FromDispatch(LPDISPATCH dispatch);
    // The same for an argument that must be one: raises 65209 when it is not.
    static CiXProperties* FromArgument(const VARIANT& v);
    // Parses the text form (code line, value line, each ended by a delimiter character; an end
    // code 5000 may close it). False, *out untouched, when any of the text is left unread.
    static bool ParseList(const CString& text, const CString& delimiter, IRb* out);

    HRESULT GetClassID(LPCLSID pClassID) override;
    void OnFinalRelease() override;

    IRb m_rb; // the list

protected:
    VARIANT GetValue(short code);
    void SetValue(short code, const VARIANT& value);
    VARIANT GetItem(long index);
    void SetItem(long index, const VARIANT& value);
    long GetCount();
    void AddItem(const VARIANT& value);
    void RemoveItem(long index);
    BSTR GetString(const VARIANT& delimiter);
    void SetString(const VARIANT& delimiter, LPCTSTR text);
    void Remove(short code);
    LPDISPATCH GetSelf();
    LPUNKNOWN GetNewEnum();

    CQSEnumCursor m_enum;

public:
    DECLARE_QS_ENUMVARIANT_PART()

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()
    DECLARE_OLETYPELIB(CiXProperties)
};
