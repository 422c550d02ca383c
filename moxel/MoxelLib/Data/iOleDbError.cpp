// Readable texts of data-access failures.
#include "iOleDbError.h"
#include "iOleDbProvider.h"
#include "DataConnections.h"
#include "imsg.h"
#include <oledb.h>
#include <iterator>
#include <stdlib.h>

namespace {

struct HresultName {
    unsigned code;
    const char* name;
};

const HresultName kNames[] = {
#include "hresultnames.inc"
};

LCID systemLocale()
{
    static LCID lcid = GetSystemDefaultLCID(); // taken once per process
    return lcid;
}

CString infoText(IErrorInfo* info)
{
    wchar_t* text = nullptr;
    iGetErrorInfoText(&text, info);
    CString result(text ? text : L"");
    free(text);
    return result;
}

} // namespace

const char* GetErrorName(long hr)
{
    // The cast compares both sides as the same 32 bits: E_FAIL arrives as -2147467259 and matches
    // an entry written 0x80004005. A code without an entry gives null.
    for (const HresultName& entry : kNames)
        if (entry.code == static_cast<unsigned>(hr))
            return entry.name;
    return nullptr;
}

CString iOleDbError(long hr)
{
    CString text;
    try {
        IErrorInfo* info = nullptr;
        // GetErrorInfo hands over the thread's error object and clears it, so a second call for
        // the same failure finds none. Callers must therefore keep the returned text and not ask
        // again.
        if (GetErrorInfo(0, &info) != S_OK)
            info = nullptr;
        IErrorRecords* records = nullptr;
        if (info && SUCCEEDED(info->QueryInterface(IID_IErrorRecords, reinterpret_cast<void**>(&records)))) {
            ULONG count = 0;
            records->GetRecordCount(&count);
            // The count goes in front only for several records. "2 errors: " already ends in a
            // blank, so the first text follows directly and later ones get a blank of their own:
            // the texts "A." and "B." give "2 errors: A. B."
            if (count > 1)
                text.Format(L"%d errors: ", static_cast<int>(count));
            for (ULONG i = 0; i < count; ++i) {
                IErrorInfo* record = nullptr;
                if (SUCCEEDED(records->GetErrorInfo(i, systemLocale(), &record)) && record) {
                    CString part = infoText(record);
                    record->Release();
                    if (!part.IsEmpty()) {
                        if (i && !text.IsEmpty() && text.Right(1) != L" ")
                            text += L" ";
                        text += part;
                    }
                }
            }
            records->Release();
        } else if (info || hr) {
            // No records: the system text with the (already taken) error object's text.
            wchar_t* system = iSysErrorText(static_cast<DWORD>(hr));
            text = system ? system : L"";
            free(system);
            if (info) {
                CString extra = infoText(info);
                if (!extra.IsEmpty())
                    text += (text.IsEmpty() ? L"" : L": ") + extra;
            }
        }
        if (info)
            info->Release();
        if (text.IsEmpty() && hr) {
            wchar_t* system = iSysErrorText(static_cast<DWORD>(hr));
            text = system ? system : L"";
            free(system);
        }
        if (text.IsEmpty()) {
            const char* name = GetErrorName(hr);
            if (name)
                text = name;
        }
        // Breaks and tabs are removed, not replaced by blanks. The closing dot is added only when
        // it is lacking, and an empty text stays empty: "Access denied\r\n" gives "Access denied."
        text.Remove(L'\n');
        text.Remove(L'\r');
        text.Remove(L'\t');
        text.TrimRight();
        if (!text.IsEmpty() && text.Right(1) != L".")
            text += L".";
        text = iOleDbProvider::CleanErrorString(text);
    } catch (CException* e) {
        // The exception is caught by pointer and has to be deleted here. A failure while the text
        // is built gives an empty text and is not passed on to the caller.
        e->Delete();
        text.Empty();
    } catch (...) {
        text.Empty();
    }
    return text;
}

// Code and message belong together and are set and cleared as a pair; 0 with an empty text means
// that no failure is recorded.
long ghriOleDbError = 0;
CString gsiOleDbErrorMessage;

const kvcore::DataConnection& kvdata::coreConnection()
{
    struct ForCore final : kvcore::DataConnection {
        CString errorText(long hr) const override { return iOleDbError(hr); }
    };
    static const ForCore connection;
    return connection;
}

void iOleDbClearError()
{
    ghriOleDbError = 0;
    gsiOleDbErrorMessage.Empty();
}

void iOleDbSetError(long hr, const wchar_t* context)
{
    iOleDbClearError();
    ghriOleDbError = hr;
    // Runs even for E_FAIL, whose text is left out when there is a context: the call takes the
    // pending error object, which could otherwise turn up in the text of the next failure.
    const CString text = iOleDbError(hr);
    if (context)
        gsiOleDbErrorMessage = CString(context) + (hr == E_FAIL ? CString() : text);
    else
        gsiOleDbErrorMessage = text;
}

void iOleDbPrintError(long hr)
{
    // Provider texts may hold "%": shown as they are, never read as a format.
    CString text = iOleDbError(hr);
    // iprintf reads its argument as a format, so "50% full" is passed on as "50%% full" and
    // printed with one sign.
    text.Replace(L"%", L"%%");
    iprintf(text.GetString());
}

const wchar_t* GetPropStatusName(DWORD status)
{
    static const wchar_t* const names[] = {
        L"DBPROPSTATUS_OK", L"DBPROPSTATUS_NOTSUPPORTED", L"DBPROPSTATUS_BADVALUE", L"DBPROPSTATUS_BADOPTION",
        L"DBPROPSTATUS_BADCOLUMN", L"DBPROPSTATUS_NOTALLSETTABLE", L"DBPROPSTATUS_NOTSETTABLE",
        L"DBPROPSTATUS_NOTSET", L"DBPROPSTATUS_CONFLICTING", L"DBPROPSTATUS_NOTAVAILABLE",
    };
    // The position in the array is the status value, so the order must follow the DBPROPSTATUS
    // constants; 10 and above give null.
    return status < std::size(names) ? names[status] : nullptr;
}

HRESULT GetSqlErrorInfo(DWORD recordNumber, IErrorRecords* records, BSTR* sqlState, long* nativeError)
{
    if (nativeError)
        *nativeError = 0;
    if (!records)
        return S_OK;
    ISQLErrorInfo* sql = nullptr;
    HRESULT hr = records->GetCustomErrorObject(recordNumber, IID_ISQLErrorInfo, reinterpret_cast<IUnknown**>(&sql));
    // On this path *sqlState is not written and *nativeError stays 0, so the caller has to start
    // with a null string.
    if (FAILED(hr) || !sql)
        return hr;
    BSTR state = nullptr;
    LONG native = 0;
    hr = sql->GetSQLInfo(&state, &native);
    sql->Release();
    // Ownership of the string passes to the caller, who frees it with SysFreeString; without a
    // place to put it, it is freed here.
    if (sqlState)
        *sqlState = state;
    else
        SysFreeString(state);
    if (nativeError)
        *nativeError = native;
    return hr;
}

CString iOleDbProvider::CleanErrorString(const CString& text)
{
    // The values index the detected array below, so both must keep the same order.
    enum Product { sqlServer, access, odbc, sqlite };
    static const struct {
        Product product;
        const wchar_t* found;
        const wchar_t* replacement;
    } rules[] = {
        // Native Client 11.0 texts become 10.0 texts first, so that the lines below match them.
        {sqlServer, L" 11.0", L" 10.0"},
        {sqlServer, L"ICommand: Microsoft OLE DB Provider for ODBC Drivers [Microsoft][SQL Server Native Client 10.0][SQL Server]",
         L"SQL Server: "},
        {sqlServer, L"ICommand: Microsoft SQL Server Native Client 10.0", L"SQL Server: "},
        {sqlServer, L"ICommand: Microsoft SQL Server Compact OLE DB Provider", L"SQL Server Compact: "},
        {sqlServer, L"IDBInitialize: Microsoft SQL Server Compact OLE DB Provider", L"SQL Server Compact:"},
        {sqlServer, L" Please upgrade using SqlCeEngine.Upgrade() method. [,,,,,].", L""},
        {sqlServer, L"{0C733A05-2A1C-11CE-ADE5-00AA0044773D}: Microsoft SQL Server Native Client 10.0 ", L"SQL Server: "},
        {sqlServer, L" OLE DB ", L" "},
        {access, L"{0C733A7C-2A1C-11CE-ADE5-00AA0044773D}: Microsoft Access Database Engine ", L"Access: "},
        {access, L"ICommandPrepare: Microsoft Access Database Engine ", L"Access: "},
        {access, L"ICommand: Microsoft Access Database Engine ", L"Access: "},
        {odbc, L"ICommand: Microsoft OLE DB Provider for ODBC Drivers ", L""},
        {sqlite, L"Microsoft Cursor Engine ", L"SQLite: "},
    };
    const bool detected[] = {m_bMsSql, m_bAccess || m_bACE, m_bOdbc, m_bSQLite};
    // Rules run from top to bottom, each on the result of the one before. The SQL Server rules
    // that contain " OLE DB " must therefore stand before the one that shortens it, or they would
    // no longer match. With m_bACE set, "ICommand: Microsoft Access Database Engine Syntax error."
    // becomes "Access: Syntax error."
    CString cleaned = text;
    for (const auto& rule : rules)
        if (detected[rule.product])
            cleaned.Replace(rule.found, rule.replacement);
    return cleaned;
}
