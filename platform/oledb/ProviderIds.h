// The class the provider registers as, and the property sets of ODBC facts it answers.
#pragma once
#include <windows.h>

namespace kvoledb {

// The class id and ProgID that OLE DB publishes for its provider for ODBC drivers.
extern const CLSID CLSID_OdbcProvider;
extern const wchar_t kProgId[];
extern const wchar_t kVersionedProgId[];
extern const wchar_t kFriendlyName[];

// Provider-specific data-source facts (the ODBC driver's name and versions).
extern const GUID PROPSET_ProviderDataSourceInfo;
constexpr ULONG kPropDriverName = 7;
constexpr ULONG kPropDriverVersion = 8;
constexpr ULONG kPropDriverOdbcVersion = 9;

// The provider's own initialisation property: a SQLite database file that is not there is made only
// when the client sets it (VT_BOOL), after asking its user; unset, a missing file is an error, since
// the driver would otherwise make an empty database under a mistyped name.
extern const GUID PROPSET_ProviderDBInit;
constexpr ULONG kPropCreateMissingFile = 1;

// The provider's own rowset property: a table opened with a condition (VT_BSTR, the SQL after WHERE in
// the product's dialect, an ORDER BY included) holds only the rows it selects, so that a client can change a few rows of a large table
// without reading the rest, through the same row changes by key as the whole table's rowset.
extern const GUID PROPSET_ProviderRowset;
constexpr ULONG kPropRowFilter = 1;

} // namespace kvoledb
