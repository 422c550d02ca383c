/*
 * Implements the OLE DB data source over an ODBC connection. Initialisation properties set by the
 * client are merged into an ODBC string, and Initialize opens the connection, stores it and
 * publishes what the driver reports as read-only properties. The stored connection marks the
 * initialised state: sessions, keywords and literals need it, and Uninitialize drops it once the
 * session count is back to zero. The property store is shared by all these steps, so its
 * initialisation groups are locked while connected and rebuilt afterwards. A request for the whole
 * initialisation group gets a specially shaped answer that Wine's connection-string writer can
 * walk.
 */
#include "DataSource.h"
#include "ConnectString.h"
#include "ProviderError.h"
#include "ProviderIds.h"
#include "Session.h"
#include <oledberr.h>
#include <msdasc.h>

namespace kvoledb {

namespace {

// Initialisation properties can be written by the client; the information ones below lack the
// write flag because their values come from the connection.
constexpr DBPROPFLAGS kInit = DBPROPFLAGS_DBINIT | DBPROPFLAGS_READ | DBPROPFLAGS_WRITE;
constexpr DBPROPFLAGS kInfo = DBPROPFLAGS_DATASOURCEINFO | DBPROPFLAGS_READ;

PropertyDef initDef(DBPROPID id, VARTYPE type, const wchar_t* description) {
    return PropertyDef{&DBPROPSET_DBINIT, id, type, kInit, description};
}

PropertyDef infoDef(DBPROPID id, VARTYPE type, const wchar_t* description) {
    return PropertyDef{&DBPROPSET_DATASOURCEINFO, id, type, kInfo, description};
}

// ODBC's identifier-case answer as OLE DB's.
long identifierCase(SQLUSMALLINT odbc) {
    // The two sets of constants have different values, so a cast would not do: ODBC's SENSITIVE is
    // 3 where OLE DB's is 4. MIXED is also the answer for anything unrecognised, such as 0.
    switch (odbc) {
    case SQL_IC_UPPER: return DBPROPVAL_IC_UPPER;
    case SQL_IC_LOWER: return DBPROPVAL_IC_LOWER;
    case SQL_IC_SENSITIVE: return DBPROPVAL_IC_SENSITIVE;
    default: return DBPROPVAL_IC_MIXED;
    }
}

// A file source that is not there (in-memory and URI sources are never files).
bool databaseMissing(const std::wstring& path) {
    // Names such as ":memory:" and "file:data.db" are left for the driver to interpret, and so is
    // an empty name. The "file:" prefix is matched in any letter case.
    if (path.empty() || path[0] == L':' || _wcsnicmp(path.c_str(), L"file:", 5) == 0) return false;
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    // Only a definite "not found" counts as missing. A file that exists but cannot be queried, for
    // example for lack of access, gives false, so the driver gets to report the real problem. The
    // error code must be read before any other system call can replace it.
    DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
}

} // namespace

DataSource::DataSource() { defineInitProperties(); }

// Runs from the constructor and again from Uninitialize after the store has been cleared, so it
// must define the complete starting set both times. An empty value means "not set", which lets
// later code tell an absent setting from one the client chose; only the prompt mode and the
// create-file flag start with real values.
void DataSource::defineInitProperties() {
    VARIANT empty;
    VariantInit(&empty);
    m_props.define(initDef(DBPROP_AUTH_PERSIST_SENSITIVE_AUTHINFO, VT_BOOL, L"Persist Security Info"), empty);
    m_props.define(initDef(DBPROP_AUTH_USERID, VT_BSTR, L"User ID"), empty);
    m_props.define(initDef(DBPROP_INIT_DATASOURCE, VT_BSTR, L"Data Source"), empty);
    m_props.define(initDef(DBPROP_INIT_CATALOG, VT_BSTR, L"Initial Catalog"), empty);
    m_props.define(initDef(DBPROP_INIT_PROVIDERSTRING, VT_BSTR, L"Extended Properties"), empty);
    m_props.define(initDef(DBPROP_AUTH_PASSWORD, VT_BSTR, L"Password"), empty);
    // Eight bytes wide, so that a 64-bit window handle fits.
    m_props.define(initDef(DBPROP_INIT_HWND, VT_I8, L"Window Handle"), empty);
    m_props.define(initDef(DBPROP_INIT_PROMPT, VT_I2, L"Prompt"), static_cast<long>(DBPROMPT_NOPROMPT));
    m_props.define(initDef(DBPROP_INIT_TIMEOUT, VT_I4, L"Connect Timeout"), empty);
    m_props.define(initDef(DBPROP_INIT_GENERALTIMEOUT, VT_I4, L"General Timeout"), empty);
    m_props.define(initDef(DBPROP_INIT_MODE, VT_I4, L"Mode"), empty);
    m_props.define(initDef(DBPROP_INIT_LCID, VT_I4, L"Locale Identifier"), empty);
    m_props.define(initDef(DBPROP_INIT_OLEDBSERVICES, VT_I4, L"OLE DB Services"), empty);
    // This one lives in the provider's own property group rather than DBPROPSET_DBINIT, so
    // locking, unlocking and saving must each name both groups.
    m_props.define(PropertyDef{&PROPSET_ProviderDBInit, kPropCreateMissingFile, VT_BOOL, kInit,
                               L"Create Missing Database File"},
                   false);
}

// The answer for IDBCreateSession depends on the connection: it is refused before Initialize and
// again after Uninitialize.
STDMETHODIMP DataSource::QueryInterface(REFIID riid, void** out) {
    // Sessions come from an initialised data source only.
    if (IsEqualIID(riid, IID_IDBCreateSession) && !m_connection) {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    // Each interface is a separate base class with its own vtable, so every entry needs the cast
    // to its exact base; a plain "this" would hand out the wrong table.
    return queryInterfaceTable(riid, out, {{&IID_IDBInitialize, static_cast<IDBInitialize*>(this)},
                                           {&IID_IDBProperties, static_cast<IDBProperties*>(this)},
                                           {&IID_IDBCreateSession, static_cast<IDBCreateSession*>(this)},
                                           {&IID_IPersist, static_cast<IPersist*>(this)},
                                           {&IID_IDBInfo, static_cast<IDBInfo*>(this)},
                                           {&IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(this)}});
}

// Starts from the attributes in Extended Properties and adds the separate properties only where
// the string lacks the matching key, so the string wins. For example, "DRIVER=X;UID=ann" with User
// ID "bob" connects as ann. The outputs are written only on success.
HRESULT DataSource::connectString(std::wstring* out, bool createMissing, std::wstring* driver) {
    std::vector<OdbcAttribute> attributes;
    std::wstring error;
    if (!parseOdbcString(m_props.text(DBPROPSET_DBINIT, DBPROP_INIT_PROVIDERSTRING), &attributes, &error))
        return setError(DB_E_BADINITSTRING, IID_IDBInitialize, error);
    // Looks at the list as it stands at the time of the call, so attributes added further down are
    // seen by later checks. ODBC keywords compare without regard to case.
    auto has = [&](const wchar_t* key) {
        for (const auto& a : attributes)
            if (_wcsicmp(a.key.c_str(), key) == 0) return true;
        return false;
    };
    std::wstring dsn = m_props.text(DBPROPSET_DBINIT, DBPROP_INIT_DATASOURCE);
    // Data Source is taken as a DSN only when the string names no DSN, DRIVER or FILEDSN;
    // otherwise it is ignored. It goes to the front so that the source is named before its
    // settings.
    if (!dsn.empty() && !has(L"DSN") && !has(L"DRIVER") && !has(L"FILEDSN")) attributes.insert(attributes.begin(), {L"DSN", dsn});
    std::wstring user = m_props.text(DBPROPSET_DBINIT, DBPROP_AUTH_USERID);
    if (!user.empty() && !has(L"UID")) attributes.push_back({L"UID", user});
    const VARIANT* password = m_props.value(DBPROPSET_DBINIT, DBPROP_AUTH_PASSWORD);
    // The password is tested by type, not by length: one set to empty text is still sent as PWD,
    // while an empty user name is left out.
    if (password && password->vt == VT_BSTR && !has(L"PWD")) attributes.push_back({L"PWD", password->bstrVal});
    // Checked after Data Source has been merged, since that alone is enough to name a source.
    if (!has(L"DSN") && !has(L"DRIVER") && !has(L"FILEDSN"))
        return setError(DB_E_BADINITSTRING, IID_IDBInitialize,
                        L"The connection names neither an ODBC driver (DRIVER=) nor a data source (Data Source or DSN=).");
    // Recognised by the driver's name in two spellings. A connection through a DSN has no DRIVER
    // attribute here, so the missing-file test below does not apply to it.
    bool sqlite = attributeValue(attributes, L"DRIVER").find(L"SQLite") != std::wstring::npos ||
                  attributeValue(attributes, L"DRIVER").find(L"sqlite") != std::wstring::npos;
    for (auto& a : attributes) {
        // The existence test must come before hostPath rewrites the value: it needs the path as
        // the Windows file functions know it, and the message should show the name the client
        // gave.
        if (!isFileKey(a.key)) continue;
        // A driver that makes a missing file would create one under a mistyped name.
        if (sqlite && databaseMissing(a.value) && !createMissing)
            return setError(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), IID_IDBInitialize,
                            L"The database file \"" + a.value + L"\" does not exist.");
        a.value = hostPath(a.value);
    }
    *out = buildOdbcString(attributes);
    *driver = attributeValue(attributes, L"DRIVER");
    // The name is used in messages: the driver if given, else the DSN, else the file DSN.
    if (driver->empty()) *driver = attributeValue(attributes, L"DSN");
    if (driver->empty()) *driver = attributeValue(attributes, L"FILEDSN");
    return S_OK;
}

// Builds the string, settles the prompt mode, opens the connection and chooses the catalog, and
// only then stores the connection in the object. A failure at any earlier step leaves the object
// uninitialised with its properties still writable, so the client can correct a setting and call
// again.
STDMETHODIMP DataSource::Initialize() {
    clearError();
    if (m_connection) return DB_E_ALREADYINITIALIZED;
    // A missing file is made only when the client says so (it asks its user first): this provider
    // shows no window of its own, so that the client's modal seam answers every question.
    std::wstring text, driver;
    // With the flag off, a missing SQLite file fails here with the file-not-found code. The client
    // can then set the flag and call Initialize again to have the file made.
    HRESULT hr = connectString(&text, m_props.flag(PROPSET_ProviderDBInit, kPropCreateMissingFile, false), &driver);
    if (FAILED(hr)) return hr;
    // The host's ODBC drivers have no connection dialog, and a driver asked to prompt connects from
    // the string as if it had: a prompt asked for is refused, a completion connects from the string
    // as given and says why nothing was asked when that fails.
    const long prompt = m_props.number(DBPROPSET_DBINIT, DBPROP_INIT_PROMPT, DBPROMPT_NOPROMPT);
    const std::wstring noDialog = L"No connection dialog exists for the ODBC driver \"" + driver + L"\"";
    if (prompt == DBPROMPT_PROMPT)
        return setError(E_FAIL, IID_IDBInitialize,
                        noDialog + L": the connection cannot be prompted for. Give its settings in the connection string.");
    // Completion modes do not fail at once like DBPROMPT_PROMPT; they only change the message used
    // if opening fails.
    const bool completing = prompt == DBPROMPT_COMPLETE || prompt == DBPROMPT_COMPLETEREQUIRED;
    std::shared_ptr<OdbcConnection> connection;
    hr = OdbcConnection::open(text, m_props.number(DBPROPSET_DBINIT, DBPROP_INIT_TIMEOUT, 0), &connection, nullptr,
                              completing ? L"The ODBC driver could not connect. " + noDialog +
                                               L" to complete the connection string."
                                         : L"The ODBC driver could not connect.");
    if (FAILED(hr)) return hr;
    std::wstring catalog = odbcText(m_props.text(DBPROPSET_DBINIT, DBPROP_INIT_CATALOG));
    // An empty name skips the call and keeps the driver's own choice of catalog. On failure the
    // error is read from the handle while the local connection still holds it open.
    if (catalog[0] &&
        !SQL_SUCCEEDED(SQLSetConnectAttrW(connection->handle(), SQL_ATTR_CURRENT_CATALOG,
                                          reinterpret_cast<SQLPOINTER>(catalog.data()), SQL_NTS)))
        return setOdbcError(E_FAIL, IID_IDBInitialize, SQL_HANDLE_DBC, connection->handle(),
                            L"The initial catalog \"" + std::wstring(catalog.c_str()) + L"\" could not be chosen.");
    // readFacts reads through m_connection, so the connection must be stored first.
    m_connection = std::move(connection);
    readFacts();
    // From here the initialisation values describe the open connection, so they stay locked until
    // Uninitialize.
    m_props.setWritable(DBPROPSET_DBINIT, false);
    m_props.setWritable(PROPSET_ProviderDBInit, false);
    return S_OK;
}

// Asks the driver for its facts and defines each as a read-only property. The definitions stay in
// the store until Uninitialize clears it. Requires m_connection to be set.
void DataSource::readFacts() {
    OdbcConnection& c = *m_connection;
    VARIANT empty;
    VariantInit(&empty);
    auto text = [&](DBPROPID id, const wchar_t* description, const std::wstring& value) {
        m_props.define(infoDef(id, VT_BSTR, description), value.c_str());
    };
    auto number = [&](DBPROPID id, const wchar_t* description, long value) {
        m_props.define(infoDef(id, VT_I4, description), value);
    };
    text(DBPROP_DBMSNAME, L"DBMS Name", c.infoText(SQL_DBMS_NAME));
    text(DBPROP_DBMSVER, L"DBMS Version", c.infoText(SQL_DBMS_VER));
    text(DBPROP_DATASOURCENAME, L"Data Source Name", c.infoText(SQL_DATA_SOURCE_NAME));
    text(DBPROP_USERNAME, L"User Name", c.infoText(SQL_USER_NAME));
    text(DBPROP_SERVERNAME, L"Server Name", c.infoText(SQL_SERVER_NAME));
    text(DBPROP_PROVIDERFRIENDLYNAME, L"Provider Friendly Name", kFriendlyName);
    text(DBPROP_PROVIDERFILENAME, L"Provider Name", L"korvane-oledb.dll");
    text(DBPROP_PROVIDERVER, L"Provider Version", L"01.00.0000");
    text(DBPROP_PROVIDEROLEDBVER, L"OLE DB Version", L"02.70");
    text(DBPROP_CATALOGTERM, L"Catalog Term", c.infoText(SQL_CATALOG_TERM));
    text(DBPROP_SCHEMATERM, L"Schema Term", c.infoText(SQL_SCHEMA_TERM));
    text(DBPROP_TABLETERM, L"Table Term", c.infoText(SQL_TABLE_TERM));
    // Anything other than "Y", including an empty answer, is reported as writable.
    m_props.define(infoDef(DBPROP_DATASOURCEREADONLY, VT_BOOL, L"Read-Only Data Source"),
                   c.infoText(SQL_DATA_SOURCE_READ_ONLY) == L"Y");
    // ODBC's usage bits are OLE DB's.
    number(DBPROP_CATALOGUSAGE, L"Catalog Usage", static_cast<long>(c.infoNumber(SQL_CATALOG_USAGE)));
    number(DBPROP_SCHEMAUSAGE, L"Schema Usage", static_cast<long>(c.infoNumber(SQL_SCHEMA_USAGE)));
    // Catalogs count as leading the name unless the driver says they come last, so a driver
    // without catalogs reports the start too. ODBC returns this answer and the identifier cases as
    // 16-bit values and the usage masks as 32-bit ones, hence the two readers.
    number(DBPROP_CATALOGLOCATION, L"Catalog Location",
           c.infoShort(SQL_CATALOG_LOCATION) == SQL_CL_END ? DBPROPVAL_CL_END : DBPROPVAL_CL_START);
    number(DBPROP_IDENTIFIERCASE, L"Identifier Case Sensitivity", identifierCase(c.infoShort(SQL_IDENTIFIER_CASE)));
    number(DBPROP_QUOTEDIDENTIFIERCASE, L"Quoted Identifier Sensitivity",
           identifierCase(c.infoShort(SQL_QUOTED_IDENTIFIER_CASE)));
    // The driver's mask is not passed on: any nonzero mask is reported as read committed, and zero
    // as no levels.
    number(DBPROP_SUPPORTEDTXNISOLEVELS, L"Isolation Levels",
           static_cast<long>(c.infoNumber(SQL_TXN_ISOLATION_OPTION)) ? DBPROPVAL_TI_READCOMMITTED : 0);
    number(DBPROP_SQLSUPPORT, L"SQL Support", DBPROPVAL_SQL_ODBC_CORE);
    number(DBPROP_MULTIPLEPARAMSETS, L"Multiple Parameter Sets", 0);
    // Same as the text helper above, but for the provider's own information group.
    auto provider = [&](ULONG id, const wchar_t* description, const std::wstring& value) {
        m_props.define(PropertyDef{&PROPSET_ProviderDataSourceInfo, id, VT_BSTR, kInfo, description}, value.c_str());
    };
    provider(kPropDriverName, L"Driver Name", c.infoText(SQL_DRIVER_NAME));
    provider(kPropDriverVersion, L"Driver Version", c.infoText(SQL_DRIVER_VER));
    provider(kPropDriverOdbcVersion, L"Driver ODBC Version", c.infoText(SQL_DRIVER_ODBC_VER));
}

// Closes the connection and returns the object to its state before Initialize, with the client's
// settings kept. Calling it when not initialised succeeds and does nothing.
STDMETHODIMP DataSource::Uninitialize() {
    clearError();
    if (!m_connection) return S_OK;
    // The count is kept through sessionOpened and sessionClosed; while it is above zero the
    // connection and the properties stay untouched.
    if (m_sessions > 0) return DB_E_OBJECTOPEN;
    m_connection.reset();
    // The facts go with the connection; the initialisation values stay.
    m_props.setWritable(DBPROPSET_DBINIT, true);
    m_props.setWritable(PROPSET_ProviderDBInit, true);
    // The store can only be cleared as a whole, so the two initialisation groups are copied out,
    // everything is cleared, the definitions are made afresh and the values are put back. The copy
    // must be taken before clear. The store is asked directly, as GetProperties would reshape its
    // answer for the service.
    ULONG count = 0;
    DBPROPSET* sets = nullptr;
    DBPROPIDSET ask[2] = {{nullptr, 0, DBPROPSET_DBINIT}, {nullptr, 0, PROPSET_ProviderDBInit}};
    m_props.getProperties(2, ask, &count, &sets);
    m_props.clear();
    defineInitProperties();
    if (count) m_props.setProperties(count, sets);
    // The copies belong to this method: each value is cleared first because it may own a string,
    // then each property array is freed, then the array of sets. A count of zero skips the loop.
    for (ULONG s = 0; s < count; ++s) {
        for (ULONG i = 0; i < sets[s].cProperties; ++i) VariantClear(&sets[s].rgProperties[i].vValue);
        CoTaskMemFree(sets[s].rgProperties);
    }
    CoTaskMemFree(sets);
    return S_OK;
}

STDMETHODIMP DataSource::GetProperties(ULONG setCount, const DBPROPIDSET sets[], ULONG* outCount, DBPROPSET** out) {
    clearError();
    // Only a request for exactly one set, the initialisation group with no property ids listed, is
    // treated as the service's. Requests for named properties or for several groups get the plain
    // answer.
    bool allInit = setCount == 1 && sets && sets[0].cPropertyIDs == 0 && IsEqualGUID(sets[0].guidPropertySet, DBPROPSET_DBINIT);
    if (!allInit) return m_props.getProperties(setCount, sets, outCount, out);
    return initPropertiesForService(outCount, out);
}

// Wine's data-initialisation service writes a connection string from this request, walking the first
// set's properties as far as the number of sets. So the properties that hold a value come in the first
// set, followed by empty sets of the same group to make up that number (harmless to any other
// reader), and properties without a value are left out, as they have nothing to write. The service
// writes each value as it is, so a value that the string's syntax would split (an ODBC string in
// Extended Properties) comes quoted, as an initialisation string quotes it, for the string to read back.
// The service sizes the string it writes by the lengths of the values and leaves no room for its
// terminator, which it then writes past the end of its block. One NUL more inside the first value
// (as text) makes that room: the service copies each value up to its first NUL, so the string is
// unchanged.
static void leaveRoomForTerminator(VARIANT* value) {
    // A number becomes text first, so a prompt mode of 4 turns into "4". If the conversion fails,
    // the value is left as it was.
    if (value->vt != VT_BSTR && FAILED(VariantChangeType(value, value, 0, VT_BSTR))) return;
    const UINT length = value->bstrVal ? SysStringLen(value->bstrVal) : 0;
    // The string's recorded length grows by one while its text stays the same: "abc" then has
    // length 4 but still ends at its first NUL after three characters. SysAllocStringLen adds its
    // own terminator beyond the requested length, which makes the second zero below a valid write.
    BSTR padded = SysAllocStringLen(nullptr, length + 1);
    if (!padded) return;
    if (length) memcpy(padded, value->bstrVal, length * sizeof(wchar_t));
    padded[length] = 0;
    padded[length + 1] = 0;
    SysFreeString(value->bstrVal);
    value->bstrVal = padded;
}

// Takes the store's plain answer and reworks it in place: drops unset properties, quotes values,
// pads the first one and appends empty sets. The caller owns the result and frees it as it would
// any GetProperties answer.
HRESULT DataSource::initPropertiesForService(ULONG* outCount, DBPROPSET** out) {
    if (!outCount || !out) return E_INVALIDARG;
    DBPROPIDSET all{nullptr, 0, DBPROPSET_DBINIT};
    HRESULT hr = m_props.getProperties(1, &all, outCount, out);
    if (FAILED(hr) || *outCount != 1) return hr;
    DBPROPSET& set = (*out)[0];
    ULONG kept = 0;
    for (ULONG i = 0; i < set.cProperties; ++i) {
        DBPROP& p = set.rgProperties[i];
        // Empty values own no memory, so they can be dropped without being cleared.
        if (p.vValue.vt == VT_EMPTY) continue;
        if (p.vValue.vt == VT_BSTR && p.vValue.bstrVal) {
            std::wstring value(p.vValue.bstrVal, SysStringLen(p.vValue.bstrVal));
            // Separators, quotes, equals signs and spaces at either end would be misread in a
            // connection string. So DRIVER=X;UID=ann is wrapped in double quotes, and a quote
            // inside is doubled: a"b becomes "a""b".
            if (value.find_first_of(L";\"'=") != std::wstring::npos || (!value.empty() && (value.front() == L' ' || value.back() == L' '))) {
                std::wstring quoted = L"\"";
                for (wchar_t c : value) { quoted += c; if (c == L'"') quoted += c; }
                quoted += L'"';
                SysFreeString(p.vValue.bstrVal);
                p.vValue.bstrVal = SysAllocStringLen(quoted.data(), static_cast<UINT>(quoted.size()));
            }
        }
        // Kept properties move down over the dropped ones. The slot written is never ahead of the
        // one being read, and the entries past the new count are no longer looked at.
        set.rgProperties[kept++] = p;
    }
    set.cProperties = kept;
    // Must follow the quoting, which replaces the string and would lose the extra NUL.
    if (kept > 0) leaveRoomForTerminator(&set.rgProperties[0].vValue);
    if (kept <= 1) return S_OK;
    // With three kept properties the result is three sets: the first holds all three and the other
    // two are empty. If this allocation fails, the single set is still a valid answer and is
    // returned.
    auto* sets = static_cast<DBPROPSET*>(CoTaskMemAlloc(kept * sizeof(DBPROPSET)));
    if (!sets) return S_OK;
    // Copies the set's header only, so its property array passes to the new block. This must
    // happen before the old outer block is freed, because "set" refers into it; the property array
    // itself must not be freed.
    sets[0] = set;
    for (ULONG i = 1; i < kept; ++i) sets[i] = DBPROPSET{nullptr, 0, DBPROPSET_DBINIT};
    CoTaskMemFree(*out);
    *out = sets;
    *outCount = kept;
    return S_OK;
}

STDMETHODIMP DataSource::GetPropertyInfo(ULONG setCount, const DBPROPIDSET sets[], ULONG* outCount,
                                         DBPROPINFOSET** out, OLECHAR** strings) {
    clearError();
    return m_props.getPropertyInfo(setCount, sets, outCount, out, strings);
}

STDMETHODIMP DataSource::SetProperties(ULONG setCount, DBPROPSET sets[]) {
    clearError();
    return m_props.setProperties(setCount, sets);
}

STDMETHODIMP DataSource::CreateSession(IUnknown* outer, REFIID riid, IUnknown** session) {
    clearError();
    if (!session) return E_INVALIDARG;
    *session = nullptr;
    if (outer) return DB_E_NOAGGREGATION;
    // A client may still hold an IDBCreateSession pointer obtained before Uninitialize, so the
    // connection is checked here as well as in QueryInterface.
    if (!m_connection) return E_UNEXPECTED;
    // The session is given the shared connection along with this data source. The interface handed
    // back is the one named by riid, whatever the parameter's declared type.
    ComPtr<Session> s(new Session(this, m_connection));
    return s->QueryInterface(riid, reinterpret_cast<void**>(session));
}

STDMETHODIMP DataSource::GetClassID(CLSID* clsid) {
    if (!clsid) return E_FAIL;
    *clsid = CLSID_OdbcProvider;
    return S_OK;
}

// Returns the driver's own keyword list in a task-allocated string that the caller frees. The
// output is null on every failure after the argument check.
STDMETHODIMP DataSource::GetKeywords(LPOLESTR* keywords) {
    clearError();
    if (!keywords) return E_INVALIDARG;
    *keywords = nullptr;
    if (!m_connection) return E_UNEXPECTED;
    std::wstring k = m_connection->infoText(SQL_KEYWORDS);
    *keywords = static_cast<LPOLESTR>(CoTaskMemAlloc((k.size() + 1) * sizeof(OLECHAR)));
    if (!*keywords) return E_OUTOFMEMORY;
    wcscpy(*keywords, k.c_str());
    return S_OK;
}

// Answers from a small table of literals, some fixed and some read from the driver. The caller
// receives two blocks to free: the records, and the text their literal pointers point into.
STDMETHODIMP DataSource::GetLiteralInfo(ULONG count, const DBLITERAL literals[], ULONG* outCount,
                                        DBLITERALINFO** info, OLECHAR** strings) {
    clearError();
    if (!outCount || !info || !strings) return E_INVALIDARG;
    *outCount = 0;
    *info = nullptr;
    *strings = nullptr;
    if (!m_connection) return E_UNEXPECTED;
    std::wstring quote = m_connection->quoteChar();
    std::wstring catalogSeparator = m_connection->infoText(SQL_CATALOG_NAME_SEPARATOR);
    std::wstring escape = m_connection->infoText(SQL_SEARCH_PATTERN_ESCAPE);
    struct Known { DBLITERAL id; std::wstring text; } known[] = {
        {DBLITERAL_QUOTE_PREFIX, quote}, {DBLITERAL_QUOTE_SUFFIX, quote}, {DBLITERAL_CATALOG_SEPARATOR, catalogSeparator},
        {DBLITERAL_SCHEMA_SEPARATOR, L"."}, {DBLITERAL_ESCAPE_PERCENT_PREFIX, escape},
        {DBLITERAL_ESCAPE_UNDERSCORE_PREFIX, escape},
    };
    std::vector<DBLITERAL> asked(literals, literals + (literals ? count : 0));
    // Asking for no particular literal means asking for every one in the table, including those
    // whose text turns out to be empty.
    if (count == 0)
        for (const auto& k : known) asked.push_back(k.id);
    size_t textSize = 0;
    for (const auto& k : known) textSize += k.text.size() + 1;
    OLECHAR* text = static_cast<OLECHAR*>(CoTaskMemAlloc(textSize * sizeof(OLECHAR)));
    // At least one record is requested, so that an empty list does not turn into a zero-size
    // allocation.
    auto* out = static_cast<DBLITERALINFO*>(CoTaskMemAlloc(std::max<size_t>(asked.size(), 1) * sizeof(DBLITERALINFO)));
    if (!text || !out) { CoTaskMemFree(text); CoTaskMemFree(out); return E_OUTOFMEMORY; }
    OLECHAR* next = text;
    size_t bad = 0;
    for (size_t i = 0; i < asked.size(); ++i) {
        out[i] = DBLITERALINFO{};
        out[i].lt = asked[i];
        for (const auto& k : known) {
            // A literal for which the driver gives no text, such as a catalog separator where
            // there are no catalogs, counts as unsupported, just like an unknown id.
            if (k.id != asked[i] || k.text.empty()) continue;
            wcscpy(next, k.text.c_str());
            out[i].pwszLiteralValue = next;
            out[i].fSupported = TRUE;
            out[i].cchMaxLen = static_cast<ULONG>(k.text.size());
            next += k.text.size() + 1;
        }
        if (!out[i].fSupported) ++bad;
    }
    *outCount = static_cast<ULONG>(asked.size());
    *info = out;
    *strings = text;
    if (bad == 0) return S_OK;
    // Partial failure is still a success code: one unsupported literal out of three gives
    // DB_S_ERRORSOCCURRED, three out of three DB_E_ERRORSOCCURRED. The records are returned in
    // both cases, with fSupported showing which ones hold.
    return bad < asked.size() ? DB_S_ERRORSOCCURRED : DB_E_ERRORSOCCURRED;
}

} // namespace kvoledb
