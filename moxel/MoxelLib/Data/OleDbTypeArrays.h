// The six parallel arrays of a type list, each of which a caller may leave out (null), and the
// installation of the engine's own type table. Private to the data engine's type-list sources.
#pragma once

#include "kvafx.h"
#include <oledb.h>

namespace oledbtypes {

struct TypeArrays {
    CArray<DBTYPEENUM>* types;
    CStringArray* names;
    CStringArray* localNames;
    CArray<DBCOLUMNFLAGSENUM>* flags;
    CDWordArray* sizes;
    CStringArray* params;

    void empty() const
    {
        if (types) types->RemoveAll();
        if (names) names->RemoveAll();
        if (localNames) localNames->RemoveAll();
        if (flags) flags->RemoveAll();
        if (sizes) sizes->RemoveAll();
        if (params) params->RemoveAll();
    }
    void add(DBTYPEENUM type, const CString& name, const CString& localName, unsigned flagBits, unsigned size,
             const CString& param) const
    {
        if (types) types->Add(type);
        if (names) names->Add(name);
        if (localNames) localNames->Add(localName);
        if (flags) flags->Add(static_cast<DBCOLUMNFLAGSENUM>(flagBits));
        if (sizes) sizes->Add(size);
        if (params) params->Add(param);
    }
};

// Installs the engine's type table and preferred names of the product flags iOleDbProvider::Set
// has just set (iOleDbProvider::m_pProviderTypes, m_sProviderTypesBestMatch).
void installProviderTypes();

} // namespace oledbtypes
