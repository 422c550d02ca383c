// Private to the data engine (its type lists and column definitions); its tests build the source.
#pragma once

#include "kvafx.h"
#include "iOleDbTypes.h"
#include <oledb.h>

class IRb;

// The type part of a column definition for a column without a type name: the matched type's name
// with its "(n)", "(scale)" or "(precision, scale)" as its create parameters ask, or "varchar(n)"
// ("char(n)" for a fixed column, "C(n)" for Visual FoxPro) when none matches. baseType (may be null)
// gets the name without the parameters.
CString iOleDbTypeText(const IRb& column, const CArray<DBTYPEENUM>* types, const CStringArray* names,
                       const CArray<DBCOLUMNFLAGSENUM>* flags, const CDWordArray* sizes,
                       const CStringArray* params, CString* baseType);
