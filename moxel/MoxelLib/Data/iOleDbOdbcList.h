// The ODBC drivers and data sources installed on this machine, as ODBC itself lists them
// (SQLDrivers, SQLDataSources): Wine keeps no ODBC keys in its registry, the host's driver manager
// knows them.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"

// The installed drivers' names; false (names empty) when ODBC cannot be asked.
KVLIB_API bool iOleDbOdbcDrivers(CStringArray* names);
// The user and system data sources with their drivers' names (parallel lists); false when ODBC
// cannot be asked.
KVLIB_API bool iOleDbOdbcDataSources(CStringArray* names, CStringArray* drivers);
