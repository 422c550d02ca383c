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

#include <oledb.h>

// The last recorded data-access failure: its HRESULT (0 when none) and its text.
extern KVLIB_API long ghriOleDbError;
extern KVLIB_API CString gsiOleDbErrorMessage;

// Forgets the last recorded failure.
KVLIB_API void iOleDbClearError();
// Records hr with its text; a context text (which carries its own separator, "IRowsetChange: ") goes
// first, and alone for E_FAIL, whose text says nothing.
KVLIB_API void iOleDbSetError(long hr, const wchar_t* context = nullptr);
// Shows the text of hr in a message box, unchanged (an error box when it holds "ERROR").
KVLIB_API void iOleDbPrintError(long hr);
// "DBPROPSTATUS_OK" ... "DBPROPSTATUS_NOTAVAILABLE"; null for any other status.
KVLIB_API const wchar_t* GetPropStatusName(DWORD status);
// The SQL state (the caller frees it) and native error of one error record, through its custom
// ISQLErrorInfo object; *nativeError is 0 when there is none. Null records: S_OK, only the 0 filled.
KVLIB_API HRESULT GetSqlErrorInfo(DWORD recordNumber, IErrorRecords* records, BSTR* sqlState, long* nativeError);
