// The six parallel arrays of a type list, each of which a caller may leave out (null). Private to
// the data engine's type-list sources.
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

} // namespace oledbtypes
