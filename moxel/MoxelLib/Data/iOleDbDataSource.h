// Data sources reached through the platform's data-initialisation service, and single properties of
// OLE DB objects. Callers own the data sources; nothing here keeps one.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include "iOleDbTypes.h"
#include <oledb.h>
#include <oledberr.h>

// An uninitialised data source of the connection string (*dataSource cleared first). A string with
// an unclosed quote or brace is refused before it reaches the service.
KVLIB_API bool iOleDbGetDataSource(IUnknown** dataSource, const wchar_t* connectString);
// The data source's connection string with its password; false, string unchanged, without
// IDBInitialize or the service.
KVLIB_API bool iOleDbGetConnectString(CString* connectString, IUnknown* dataSource);
// The provider's ProgID, else its class id in registry form, else "<unknown>" without IPersist.
KVLIB_API CString iOleDbGetClassId(IUnknown* dataSource);
// Opens (and with initialize leaves initialised) a data source: an object in *dataSource, a
// provider's class id text, a connection string, or nothing (the data-link dialog). prompt is a
// DBPROMPT_ value; *result the last OLE DB result; *connectString the working string, also after a
// failure.
KVLIB_API bool iOleDbOpenDataSource(IUnknown** dataSource, CString* connectString, bool initialize, HWND parent,
                                    long* result, short prompt);
// The data-link dialog on *dataSource, or for a new one when it is null.
KVLIB_API bool iOleDbPromptDataSource(IUnknown** dataSource, HWND parent, long* result);
// DBPROP_INIT_PROMPT and DBPROP_INIT_HWND (null parent: the desktop window), both required.
KVLIB_API bool iOleDbSetPromptCompleteProperties(IDBProperties* properties, HWND parent, short prompt);

// One property of an object of kind. The set the provider returned goes to *sets when given (free it
// with iOleDbFreeProp); an empty value fails unless acceptEmpty.
KVLIB_API bool iOleDbGetProp(IUnknown* object, IOLEDBPROPTYPE kind, const GUID& set, DBPROPID id, VARIANT* value,
                             DBPROPSET** sets, bool acceptEmpty);
// Sets one property as required.
KVLIB_API bool iOleDbSetProp(IUnknown* object, IOLEDBPROPTYPE kind, const GUID& set, DBPROPID id,
                             const VARIANT& value, DBPROPSET** sets);
// Fills out with a one-property set; its property array is the caller's to free.
KVLIB_API bool iOleDbSetProp(const GUID& set, DBPROPID id, const VARIANT& value, DBPROPSET* out);
// Clears every value, frees the property arrays and the set array, clears *sets.
KVLIB_API void iOleDbFreeProp(ULONG count, DBPROPSET** sets);
// Clears the values and frees the property array of one set (not the set).
KVLIB_API void iOleDbFreeProp(DBPROPSET* set);
