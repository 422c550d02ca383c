// Error info of failing calls: the provider's own texts and the ODBC diagnostics, as error records.
#pragma once
#include <windows.h>
#include <sql.h>
#include <string>
#include <vector>

namespace kvoledb {

// The source name every record carries.
extern const wchar_t kProviderName[];

struct OdbcDiagnostic {
    std::wstring state;  // SQLSTATE, five characters
    long native = 0;     // the driver's own error number
    std::wstring text;
};

std::vector<OdbcDiagnostic> odbcDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

// The OLE DB result that stands for a SQLSTATE, or fallback where none is more precise.
HRESULT resultOfState(const std::wstring& state, HRESULT fallback);

// Whether a diagnostic says that another connection's lock was waited for until the wait's bound.
bool lockWaitEnded(const OdbcDiagnostic& d);

// Sets the thread's error object to one record of text and returns hr.
HRESULT setError(HRESULT hr, REFIID iid, const std::wstring& text);

// Sets the thread's error object to the handle's diagnostics (after context, when given) and returns
// the result their first SQLSTATE stands for (fallback otherwise; DB_E_ABORTLIMITREACHED for the end
// of a wait for another connection's lock).
HRESULT setOdbcError(HRESULT fallback, REFIID iid, SQLSMALLINT handleType, SQLHANDLE handle,
                     const std::wstring& context = {});

// A successful call leaves no stale error object behind.
void clearError();

} // namespace kvoledb
