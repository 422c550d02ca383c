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

} // namespace kvoledb
