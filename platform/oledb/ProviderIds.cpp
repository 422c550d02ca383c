// The OLE DB headers define their GUIDs (schemas, property sets, dialects) in one place: here.
#define DBINITCONSTANTS
#include <oledb.h>
#include "ProviderIds.h"

namespace kvoledb {

const CLSID CLSID_OdbcProvider = {0xc8b522cb, 0x5cf3, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};
const wchar_t kProgId[] = L"MSDASQL";
const wchar_t kVersionedProgId[] = L"MSDASQL.1";
const wchar_t kFriendlyName[] = L"OLE DB Provider for ODBC Drivers";
const GUID PROPSET_ProviderDataSourceInfo = {0x497c60e0, 0x7123, 0x11cf, {0xb1, 0x71, 0x0, 0xaa, 0x0, 0x57, 0x59, 0x9e}};
const GUID PROPSET_ProviderDBInit = {0x95a79951, 0x4237, 0x4b99, {0xac, 0x2a, 0x3c, 0x8f, 0x40, 0x9b, 0x89, 0x7d}};

} // namespace kvoledb
