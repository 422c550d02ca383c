/*
 * Turns failures into OLE DB results and leaves their details in the thread's COM error object. A
 * failure enters through setError with the provider's own text, or through setOdbcError, which
 * reads the handle's diagnostics, derives the HRESULT from the first SQLSTATE and lines the texts
 * up as records. Both end in publish, which wraps the records in an ErrorRecords and hands it to
 * SetErrorInfo. A client then reads the first record's text there, or asks for a record by index
 * and gets an ErrorRecord holding a copy of it.
 */
#include "ProviderError.h"
#include "ComObject.h"
#include <oledb.h>
#include <oledberr.h>
#include <sqlext.h>
#include <utility>

namespace kvoledb {

const wchar_t kProviderName[] = L"Korvane OLE DB Provider for ODBC";

namespace {

struct Record {
    HRESULT hr = E_FAIL;
    IID iid = IID_NULL;
    std::wstring text;
    std::wstring state;
    long native = 0;
};

// Takes the length from the string rather than from a terminator; the caller of the COM method
// that hands the BSTR out frees it.
BSTR bstrOf(const std::wstring& s) { return SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); }

// One record as an error object of its own, with its SQL state as the custom object.
class ErrorRecord final : public IErrorInfo, public ISQLErrorInfo, private ModuleObject {
    KV_OLEDB_REFCOUNT
public:
    explicit ErrorRecord(Record r) : m_r(std::move(r)) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        return queryInterfaceTable(riid, out, {{&IID_IErrorInfo, static_cast<IErrorInfo*>(this)},
                                               {&IID_ISQLErrorInfo, static_cast<ISQLErrorInfo*>(this)}});
    }
    STDMETHODIMP GetGUID(GUID* guid) override { if (!guid) return E_INVALIDARG; *guid = m_r.iid; return S_OK; }
    STDMETHODIMP GetSource(BSTR* s) override { if (!s) return E_INVALIDARG; *s = SysAllocString(kProviderName); return S_OK; }
    STDMETHODIMP GetDescription(BSTR* s) override { if (!s) return E_INVALIDARG; *s = bstrOf(m_r.text); return S_OK; }
    // A null BSTR stands for the empty string, so having no help file is still a success.
    STDMETHODIMP GetHelpFile(BSTR* s) override { if (!s) return E_INVALIDARG; *s = nullptr; return S_OK; }
    STDMETHODIMP GetHelpContext(DWORD* c) override { if (!c) return E_INVALIDARG; *c = 0; return S_OK; }
    STDMETHODIMP GetSQLInfo(BSTR* state, LONG* native) override {
        // Both pointers are checked before the string is allocated, so a refused call leaves
        // nothing to free.
        if (!state || !native) return E_INVALIDARG;
        *state = bstrOf(m_r.state);
        *native = m_r.native;
        return S_OK;
    }
private:
    Record m_r;
};

// The thread's error object: the first record's text, and every record through IErrorRecords.
class ErrorRecords final : public IErrorInfo, public IErrorRecords, private ModuleObject {
    KV_OLEDB_REFCOUNT
public:
    // The list must hold at least one record: GetGUID and GetDescription read m_records[0] without
    // a check.
    explicit ErrorRecords(std::vector<Record> records) : m_records(std::move(records)) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        return queryInterfaceTable(riid, out, {{&IID_IErrorInfo, static_cast<IErrorInfo*>(this)},
                                               {&IID_IErrorRecords, static_cast<IErrorRecords*>(this)}});
    }
    STDMETHODIMP GetGUID(GUID* guid) override { if (!guid) return E_INVALIDARG; *guid = m_records[0].iid; return S_OK; }
    STDMETHODIMP GetSource(BSTR* s) override { if (!s) return E_INVALIDARG; *s = SysAllocString(kProviderName); return S_OK; }
    STDMETHODIMP GetDescription(BSTR* s) override { if (!s) return E_INVALIDARG; *s = bstrOf(m_records[0].text); return S_OK; }
    STDMETHODIMP GetHelpFile(BSTR* s) override { if (!s) return E_INVALIDARG; *s = nullptr; return S_OK; }
    STDMETHODIMP GetHelpContext(DWORD* c) override { if (!c) return E_INVALIDARG; *c = 0; return S_OK; }

    STDMETHODIMP AddErrorRecord(ERRORINFO* info, DWORD, DISPPARAMS*, IUnknown*, DWORD) override {
        if (!info) return E_INVALIDARG;
        Record r;
        r.hr = info->hrError;
        r.iid = info->iid;
        // Appended at the end, so the object's own description and IID still come from record 0.
        m_records.push_back(r);
        return S_OK;
    }
    STDMETHODIMP GetBasicErrorInfo(ULONG i, ERRORINFO* info) override {
        if (!info) return E_INVALIDARG;
        if (i >= m_records.size()) return DB_E_BADRECORDNUM;
        *info = ERRORINFO{};
        info->hrError = m_records[i].hr;
        // The driver's error number travels as the minor code, so a client can read it without
        // asking for the custom object.
        info->dwMinor = static_cast<DWORD>(m_records[i].native);
        info->clsid = IID_NULL;
        info->iid = m_records[i].iid;
        return S_OK;
    }
    STDMETHODIMP GetCustomErrorObject(ULONG i, REFIID riid, IUnknown** out) override {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        if (i >= m_records.size()) return DB_E_BADRECORDNUM;
        // The provider's own texts are stored without a state, so a client gets S_OK and a null
        // pointer for them and has to test the pointer.
        if (m_records[i].state.empty()) return S_OK;  // no SQL state: no custom object
        // The new object gets a copy of the record, so it stays valid after this list is released
        // or replaced on the thread.
        ComPtr<ErrorRecord> record(new ErrorRecord(m_records[i]));
        return record->QueryInterface(riid, reinterpret_cast<void**>(out));
    }
    // The locale is not looked at: the text comes back as it was recorded.
    STDMETHODIMP GetErrorInfo(ULONG i, LCID, IErrorInfo** out) override {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        if (i >= m_records.size()) return DB_E_BADRECORDNUM;
        *out = new ErrorRecord(m_records[i]);
        return S_OK;
    }
    STDMETHODIMP GetErrorParameters(ULONG i, DISPPARAMS* params) override {
        if (!params) return E_INVALIDARG;
        if (i >= m_records.size()) return DB_E_BADRECORDNUM;
        *params = DISPPARAMS{};
        return S_OK;
    }
    STDMETHODIMP GetRecordCount(ULONG* count) override {
        if (!count) return E_INVALIDARG;
        *count = static_cast<ULONG>(m_records.size());
        return S_OK;
    }
private:
    std::vector<Record> m_records;
};

// SetErrorInfo takes a reference of its own and releases the thread's previous error object, so
// the records of an earlier failure are replaced, not added to.
void publish(std::vector<Record> records) {
    ComPtr<ErrorRecords> object(new ErrorRecords(std::move(records)));
    SetErrorInfo(0, object.get());
}

} // namespace

// Must run before the handle is used for another ODBC call, which would discard its diagnostics.
// Records are numbered from 1 and read until the driver has no more, 19 at the most; a null handle
// gives an empty list.
std::vector<OdbcDiagnostic> odbcDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    std::vector<OdbcDiagnostic> out;
    for (SQLSMALLINT i = 1; handle && i < 20; ++i) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR text[1024];
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRecW(handleType, handle, i, state, &native, text, 1024, &length);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
        OdbcDiagnostic d;
        d.state.assign(reinterpret_cast<wchar_t*>(state), 5);
        d.native = native;
        // The driver reports the full length even when it cut the text to the buffer: for a
        // message of 1500 characters, 1023 are taken, the last unit being the terminator.
        d.text.assign(reinterpret_cast<wchar_t*>(text), static_cast<size_t>(std::min<SQLSMALLINT>(length, 1023)));
        out.push_back(std::move(d));
    }
    return out;
}

HRESULT resultOfState(const std::wstring& state, HRESULT fallback) {
    // The first matching prefix wins, so a longer prefix has to stand before the shorter one it
    // begins with. 42S02 gives DB_E_NOTABLE, while 42000 passes the first two entries and matches
    // 42, giving DB_E_ERRORSINCOMMAND; with 42 in front, both would end there.
    static const struct { const wchar_t* prefix; HRESULT hr; } map[] = {
        {L"42S02", DB_E_NOTABLE},       {L"42S22", DB_E_BADCOLUMNID},      {L"42", DB_E_ERRORSINCOMMAND},
        {L"37", DB_E_ERRORSINCOMMAND},   {L"23", DB_E_INTEGRITYVIOLATION}, {L"28", DB_SEC_E_AUTH_FAILED},
        {L"22003", DB_E_DATAOVERFLOW},   {L"22", DB_E_CANTCONVERTVALUE},   {L"HYT", DB_E_ABORTLIMITREACHED},
        {L"HY008", DB_E_CANCELED},       {L"07002", DB_E_PARAMNOTOPTIONAL},
    };
    for (const auto& m : map)
        if (state.compare(0, wcslen(m.prefix), m.prefix) == 0) return m.hr;
    return fallback;
}

HRESULT setError(HRESULT hr, REFIID iid, const std::wstring& text) {
    publish({Record{hr, iid, text, {}, 0}});
    return hr;
}

// The text is tested along with SQLite's numbers, so an HY000 with native error 5 and some other
// message does not count as a lock.
bool lockWaitEnded(const OdbcDiagnostic& d) {
    // SQLite's busy and locked database, PostgreSQL's lock not available, MariaDB's lock wait time-out.
    return (d.state == L"HY000" && (d.native == 5 || d.native == 6) &&
            d.text.find(L"locked") != std::wstring::npos) ||
           d.state == L"55P03" || d.native == 1205;
}

HRESULT setOdbcError(HRESULT fallback, REFIID iid, SQLSMALLINT handleType, SQLHANDLE handle,
                     const std::wstring& context) {
    auto diagnostics = odbcDiagnostics(handleType, handle);
    // The first diagnostic alone decides the result; without one the caller's fallback stands.
    HRESULT hr = diagnostics.empty() ? fallback : resultOfState(diagnostics[0].state, fallback);
    std::vector<Record> records;
    // Placed first because GetDescription shows record 0: the client sees what failed, then the
    // driver's reasons in the records after it.
    if (!context.empty()) records.push_back(Record{hr, iid, context, {}, 0});
    // A lock another connection held past the bound of the wait is a limit reached, said plainly.
    if (!diagnostics.empty() && lockWaitEnded(diagnostics[0])) {
        hr = DB_E_ABORTLIMITREACHED;
        records.push_back(Record{hr, iid, L"Another connection holds a lock on the data, and the wait for it ended.",
                                 {}, 0});
    }
    for (auto& d : diagnostics) records.push_back(Record{hr, iid, d.text, d.state, d.native});
    // Keeps the list from being empty, which ErrorRecords relies on.
    if (records.empty())
        records.push_back(Record{hr, iid, L"The ODBC driver reported a failure without a diagnostic.", {}, 0});
    publish(std::move(records));
    return hr;
}

void clearError() { SetErrorInfo(0, nullptr); }

} // namespace kvoledb
