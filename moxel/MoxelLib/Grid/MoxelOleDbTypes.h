// Private to the core grid layer: the OLE DB type names and type information the column dialogs
// show and the table-change question lists, until the data engine exports its own type table.
#pragma once

#include "kvafx.h"
#include <oledb.h>

namespace moxeldlg {

enum : int { typeFixedLength = 0x01, typeHasPrecision = 0x80 };

// "DBTYPE_I4" for 3 (and for 3 by reference); empty for 0 and for a type without a name.
CString nameOfOleDbType(DBTYPE type);
// The type of a "DBTYPE_" name (case ignored); 0 for an empty or unknown name.
DBTYPE oleDbTypeFromName(const wchar_t* name);
// typeFixedLength and typeHasPrecision bits of a type.
int oleDbTypeFlags(DBTYPE type);

} // namespace moxeldlg
