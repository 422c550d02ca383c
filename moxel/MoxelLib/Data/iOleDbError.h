// Readable texts of data-access failures: an HRESULT together with the thread's COM and OLE DB error
// records.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"

// The text of hr with the thread's current error records (which it consumes), cut to one line and
// ended by "."; empty when there is no text. Never raises. Runs on the thread whose call failed.
KVLIB_API CString iOleDbError(long hr);
// The symbolic name of an HRESULT ("E_INVALIDARG", "DB_E_NOTABLE"), NULL when it is not known.
KVLIB_API const char* GetErrorName(long hr);
