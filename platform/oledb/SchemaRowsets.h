// Schema rowsets (tables, columns, indexes, primary keys, types) from the ODBC catalogue calls.
#pragma once
#include "OdbcConnection.h"
#include "RowSource.h"
#include <oledb.h>
#include <memory>
#include <vector>

namespace kvoledb {

// The schemas answered, with the restrictions each supports (bit n: restriction n + 1).
const std::vector<std::pair<GUID, ULONG>>& supportedSchemas();

// Builds the rows of one schema; restrictions are VARIANTs (VT_EMPTY: none). Failures set error info.
HRESULT schemaRows(OdbcConnection& connection, REFGUID schema, ULONG restrictionCount, const VARIANT restrictions[],
                   std::unique_ptr<RowSource>* out);

} // namespace kvoledb
