/*
 * Opens an OLE DB data source through the data-initialisation service, runs statements with bound
 * parameters on its session, and turns rowsets, schema rowsets and error records into plain text
 * that a test can compare. A connection must be opened first: open fills the service, the data
 * source and the session in that order, and execute and schema ask the session for their
 * interfaces. Both query and schema end in readAll, which fetches cells as strings. Failures come
 * back as HRESULTs, or in query as a marked cell, with the reason read from the thread's error
 * object.
 */
#include "ProviderClient.h"
#include <cstring>

namespace kvtest {

namespace {

constexpr size_t align8(size_t n) { return (n + 7) & ~size_t(7); }

BSTR toBstr(const std::wstring& s) { return SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); }

} // namespace

// Joins the descriptions of the thread's error records with a bar between them, or takes the
// single description when the object holds no records. GetErrorInfo takes the object off the
// thread, so read it once, straight after the failing call: a second read finds nothing and gives
// an empty string.
std::wstring lastErrorText(std::wstring* sqlState) {
    Com<IErrorInfo> info;
    if (GetErrorInfo(0, info.out()) != S_OK || !info) return {};
    std::wstring text;
    Com<IErrorRecords> records;
    ULONG count = 0;
    if (SUCCEEDED(info.as(&records)) && SUCCEEDED(records->GetRecordCount(&count))) {
        for (ULONG i = 0; i < count; ++i) {
            Com<IErrorInfo> record;
            BSTR d = nullptr;
            if (SUCCEEDED(records->GetErrorInfo(i, GetUserDefaultLCID(), record.out())) && record &&
                SUCCEEDED(record->GetDescription(&d)) && d)
                text += (text.empty() ? L"" : L" | ") + std::wstring(d);
            SysFreeString(d);
            Com<IUnknown> custom;
            Com<ISQLErrorInfo> sql;
            // The state comes from the first record that has one, as the test for an empty string
            // stops later records. A caller's string that already holds text is left as it is.
            if (sqlState && sqlState->empty() && SUCCEEDED(records->GetCustomErrorObject(i, IID_ISQLErrorInfo, custom.out())) &&
                custom && SUCCEEDED(custom.as(&sql))) {
                BSTR state = nullptr;
                LONG native = 0;
                if (SUCCEEDED(sql->GetSQLInfo(&state, &native)) && state) *sqlState = state;
                SysFreeString(state);
            }
        }
        return text;
    }
    BSTR d = nullptr;
    if (SUCCEEDED(info->GetDescription(&d)) && d) text = d;
    SysFreeString(d);
    return text;
}

HRESULT Connection::open(const std::wstring& init) { return open(init, 0); }

// A prompt of 0 means that no prompt property is set at all, which cannot clash with a real choice
// since the DBPROMPT_ values start at 1. Members stay set when a later step fails, so a caller can
// still question a data source that was not initialised.
HRESULT Connection::open(const std::wstring& init, short prompt) {
    HRESULT hr = CoCreateInstance(CLSID_MSDAINITIALIZE, nullptr, CLSCTX_INPROC_SERVER, IID_IDataInitialize,
                                  reinterpret_cast<void**>(service.out()));
    if (FAILED(hr)) return hr;
    hr = service->GetDataSource(nullptr, CLSCTX_INPROC_SERVER, init.c_str(), IID_IUnknown, dataSource.out());
    if (FAILED(hr)) return hr;
    if (prompt) {
        DBPROP props[2] = {};
        props[0].dwPropertyID = DBPROP_INIT_PROMPT;
        props[0].vValue.vt = VT_I2;
        props[0].vValue.iVal = prompt;
        props[1].dwPropertyID = DBPROP_INIT_HWND;
        props[1].vValue.vt = VT_I8;
        props[1].vValue.llVal = reinterpret_cast<INT_PTR>(GetDesktopWindow());
        DBPROPSET set{props, 2, DBPROPSET_DBINIT};
        Com<IDBProperties> properties;
        hr = dataSource.as(&properties);
        if (SUCCEEDED(hr)) hr = properties->SetProperties(1, &set);
        // SetProperties can answer with a success code such as DB_S_ERRORSOCCURRED when a property
        // was not taken. It becomes E_FAIL here, so that a caller testing FAILED does not go on
        // without the prompt.
        if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    }
    Com<IDBInitialize> initialize;
    hr = dataSource.as(&initialize);
    if (FAILED(hr)) return hr;
    hr = initialize->Initialize();
    if (FAILED(hr)) return hr;
    Com<IDBCreateSession> create;
    hr = dataSource.as(&create);
    if (FAILED(hr)) return hr;
    return create->CreateSession(nullptr, IID_IUnknown, session.out());
}

std::wstring Connection::initString() const {
    LPOLESTR text = nullptr;
    if (FAILED(service->GetInitializationString(dataSource.get(), TRUE, &text)) || !text) return {};
    std::wstring s = text;
    CoTaskMemFree(text);
    return s;
}

// Asks for one property and converts its value to text, whatever its type. A property that is
// refused or cannot be converted gives a marker text instead of an error.
std::wstring Connection::property(const GUID& set, DBPROPID id) const {
    Com<IDBProperties> props;
    if (FAILED(dataSource.as(&props))) return L"<no IDBProperties>";
    DBPROPIDSET ask{&id, 1, set};
    ULONG count = 0;
    DBPROPSET* sets = nullptr;
    std::wstring out = L"<unavailable>";
    if (SUCCEEDED(props->GetProperties(1, &ask, &count, &sets)) && count == 1 && sets[0].cProperties == 1 &&
        sets[0].rgProperties[0].dwStatus == DBPROPSTATUS_OK) {
        VARIANT text;
        VariantInit(&text);
        if (SUCCEEDED(VariantChangeType(&text, &sets[0].rgProperties[0].vValue, 0, VT_BSTR))) out = text.bstrVal;
        VariantClear(&text);
    }
    for (ULONG s = 0; s < count; ++s) {
        for (ULONG i = 0; i < sets[s].cProperties; ++i) VariantClear(&sets[s].rgProperties[i].vValue);
        CoTaskMemFree(sets[s].rgProperties);
    }
    CoTaskMemFree(sets);
    return out;
}

// Two passes over the parameters: the first lays out value, length and status of each in one
// buffer, the second copies them in. An integer followed by the text ab puts the integer's parts
// at 0, 8 and 16 and the text's at 24, 32 and 40, 48 bytes in all.
HRESULT Connection::execute(const std::wstring& sql, const std::vector<Value>& params, DBROWCOUNT* affected,
                            IRowset** rowset) {
    Com<IDBCreateCommand> create;
    HRESULT hr = session.as(&create);
    if (FAILED(hr)) return hr;
    Com<ICommandText> command;
    hr = create->CreateCommand(nullptr, IID_ICommandText, reinterpret_cast<IUnknown**>(command.out()));
    if (FAILED(hr)) return hr;
    hr = command->SetCommandText(DBGUID_DEFAULT, sql.c_str());
    if (FAILED(hr)) return hr;
    std::vector<DBBINDING> bindings(params.size());
    size_t size = 0;
    for (size_t i = 0; i < params.size(); ++i) {
        const Value& v = params[i];
        DBBINDING& b = bindings[i];
        b = DBBINDING{};
        b.iOrdinal = i + 1;
        b.dwPart = DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS;
        b.eParamIO = DBPARAMIO_INPUT;
        b.dwMemOwner = DBMEMOWNER_CLIENTOWNED;
        size_t bytes = 8;
        switch (v.kind) {
        case Value::Int: b.wType = DBTYPE_I8; break;
        case Value::Real: b.wType = DBTYPE_R8; break;
        case Value::Currency: b.wType = DBTYPE_CY; break;
        // Room for the terminator, at two bytes a character; the length stored later leaves it
        // out, so ab has 6 bytes of room and a length of 4.
        case Value::Text: b.wType = DBTYPE_WSTR; bytes = (v.text.size() + 1) * 2; break;
        case Value::Bytes: b.wType = DBTYPE_BYTES; bytes = v.bytes.size() + 1; break;
        case Value::Null: b.wType = DBTYPE_WSTR; break;
        }
        b.cbMaxLen = bytes;
        b.obValue = size;
        b.obLength = size + align8(bytes);
        b.obStatus = b.obLength + 8;
        size = b.obStatus + 8;
    }
    std::vector<uint8_t> buffer(size + 8);
    for (size_t i = 0; i < params.size(); ++i) {
        const Value& v = params[i];
        const DBBINDING& b = bindings[i];
        uint8_t* value = buffer.data() + b.obValue;
        DBLENGTH length = 0;
        switch (v.kind) {
        case Value::Int: case Value::Currency: memcpy(value, &v.i, 8); length = 8; break;
        case Value::Real: memcpy(value, &v.r, 8); length = 8; break;
        case Value::Text: memcpy(value, v.text.c_str(), (v.text.size() + 1) * 2); length = v.text.size() * 2; break;
        case Value::Bytes: memcpy(value, v.bytes.data(), v.bytes.size()); length = v.bytes.size(); break;
        case Value::Null: break;
        }
        memcpy(buffer.data() + b.obLength, &length, sizeof length);
        // Null travels in the status alone; the value's 8 bytes stay zero.
        DBSTATUS status = v.kind == Value::Null ? DBSTATUS_S_ISNULL : DBSTATUS_S_OK;
        memcpy(buffer.data() + b.obStatus, &status, sizeof status);
    }
    DBPARAMS dbParams{buffer.data(), 1, DB_NULL_HACCESSOR};
    Com<IAccessor> accessor;
    if (!params.empty()) {
        hr = command.as(&accessor);
        if (FAILED(hr)) return hr;
        hr = accessor->CreateAccessor(DBACCESSOR_PARAMETERDATA, bindings.size(), bindings.data(), size, &dbParams.hAccessor,
                                      nullptr);
        if (FAILED(hr)) return hr;
    }
    // Without a rowset pointer, IID_NULL tells the provider that no result is wanted. Without
    // parameters no accessor was made, so no DBPARAMS is passed either.
    hr = command->Execute(nullptr, rowset ? IID_IRowset : IID_NULL, params.empty() ? nullptr : &dbParams, affected,
                          reinterpret_cast<IUnknown**>(rowset));
    if (accessor) accessor->ReleaseAccessor(dbParams.hAccessor, nullptr);
    return hr;
}

std::vector<std::vector<std::wstring>> Connection::query(const std::wstring& sql, const std::vector<Value>& params) {
    std::vector<std::vector<std::wstring>> rows;
    Com<IRowset> rowset;
    // A failure becomes a single row of one marked cell, so a comparison with expected rows shows
    // the reason. One row back is therefore no proof of success: look at the cell too. A statement
    // that yields no rowset lands here as well.
    if (FAILED(execute(sql, params, nullptr, rowset.out())) || !rowset) return {{L"<failed: " + lastErrorText() + L">"}};
    if (FAILED(readAll(rowset.get(), &rows))) return {{L"<read failed: " + lastErrorText() + L">"}};
    return rows;
}

HRESULT Connection::schema(const GUID& which, const std::vector<std::wstring>& restrictions,
                           std::vector<std::vector<std::wstring>>* rows, std::vector<std::wstring>* names) {
    Com<IDBSchemaRowset> schemas;
    HRESULT hr = session.as(&schemas);
    if (FAILED(hr)) return hr;
    std::vector<VARIANT> r(restrictions.size());
    for (size_t i = 0; i < restrictions.size(); ++i) {
        VariantInit(&r[i]);
        // Restrictions go by position. An empty string leaves its VARIANT as VT_EMPTY, which OLE
        // DB takes as no restriction on that column, so an empty value itself cannot be asked for.
        if (!restrictions[i].empty()) { r[i].vt = VT_BSTR; r[i].bstrVal = toBstr(restrictions[i]); }
    }
    Com<IRowset> rowset;
    hr = schemas->GetRowset(nullptr, which, static_cast<ULONG>(r.size()), r.data(), IID_IRowset, 0, nullptr,
                            reinterpret_cast<IUnknown**>(rowset.out()));
    for (auto& v : r) VariantClear(&v);
    if (FAILED(hr)) return hr;
    return readAll(rowset.get(), rows, names);
}

// Appends to rows and names without clearing them, so a caller reusing its vectors empties them
// first.
HRESULT readAll(IRowset* rowset, std::vector<std::vector<std::wstring>>* rows, std::vector<std::wstring>* names) {
    Com<IColumnsInfo> info;
    HRESULT hr = rowset->QueryInterface(IID_IColumnsInfo, reinterpret_cast<void**>(info.out()));
    if (FAILED(hr)) return hr;
    DBORDINAL count = 0;
    DBCOLUMNINFO* columns = nullptr;
    OLECHAR* strings = nullptr;
    hr = info->GetColumnInfo(&count, &columns, &strings);
    if (FAILED(hr)) return hr;
    // Every column as client-owned text by reference, so that long values arrive whole.
    std::vector<DBBINDING> bindings(count);
    for (DBORDINAL c = 0; c < count; ++c) {
        if (names) names->push_back(columns[c].pwszName ? columns[c].pwszName : L"");
        DBBINDING& b = bindings[c];
        b = DBBINDING{};
        b.iOrdinal = columns[c].iOrdinal;
        b.dwPart = DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS;
        b.dwMemOwner = DBMEMOWNER_CLIENTOWNED;
        b.wType = DBTYPE_WSTR | DBTYPE_BYREF;
        b.cbMaxLen = sizeof(wchar_t*);
        // Each column takes 24 bytes: the text pointer at 0, the length at 8, the status at 16.
        // The third column (c = 2) therefore uses 48, 56 and 64.
        b.obValue = c * 24;
        b.obLength = c * 24 + 8;
        b.obStatus = c * 24 + 16;
    }
    CoTaskMemFree(columns);
    CoTaskMemFree(strings);
    Com<IAccessor> accessor;
    hr = rowset->QueryInterface(IID_IAccessor, reinterpret_cast<void**>(accessor.out()));
    if (FAILED(hr)) return hr;
    HACCESSOR h = DB_NULL_HACCESSOR;
    hr = accessor->CreateAccessor(DBACCESSOR_ROWDATA, count, bindings.data(), count * 24, &h, nullptr);
    if (FAILED(hr)) return hr;
    std::vector<uint8_t> buffer(count * 24 + 8);
    for (;;) {
        HROW handles[16];
        // A pointer that is not null makes the provider fill this array rather than allocate one,
        // so there is no handle array to free afterwards.
        HROW* p = handles;
        DBCOUNTITEM got = 0;
        hr = rowset->GetNextRows(DB_NULL_HCHAPTER, 0, 16, &got, &p);
        if (FAILED(hr)) break;
        for (DBCOUNTITEM i = 0; i < got; ++i) {
            std::vector<std::wstring> row;
            HRESULT g = rowset->GetData(handles[i], h, buffer.data());
            for (DBORDINAL c = 0; c < count; ++c) {
                DBSTATUS st;
                memcpy(&st, buffer.data() + c * 24 + 16, sizeof st);
                wchar_t* text = nullptr;
                memcpy(&text, buffer.data() + c * 24, sizeof text);
                if (FAILED(g) && st != DBSTATUS_S_OK && st != DBSTATUS_S_ISNULL) row.push_back(L"<status " + std::to_wstring(st) + L">");
                else if (st == DBSTATUS_S_ISNULL) row.push_back(L"<null>");
                else { row.push_back(text ? text : L""); CoTaskMemFree(text); }
            }
            rows->push_back(std::move(row));
        }
        rowset->ReleaseRows(got, handles, nullptr, nullptr, nullptr);
        // The end can arrive together with rows, so the batch is handled first: 35 rows can come
        // as 16, 16 and 3, the last with DB_S_ENDOFROWSET.
        if (hr == DB_S_ENDOFROWSET || got == 0) { hr = S_OK; break; }
    }
    accessor->ReleaseAccessor(h, nullptr);
    return hr;
}

} // namespace kvtest
