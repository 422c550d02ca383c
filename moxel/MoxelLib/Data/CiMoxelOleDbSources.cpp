// The engine's data-source operations: initialising with or without prompts, sessions, root
// databases, parsed enumerator objects and properties.
#include "CiMoxelOleDbEngine.h"

#include "CiMoxelRblUtil.h"
#include "CiOleDbColumnInfo.h"
#include "OleDbConnectText.h"
#include "OleDbIds.h"
#include "OleDbServices.h"
#include "PrintMessage.h"
#include "iOleDbDataSource.h"
#include "iOleDbError.h"
#include "iOleDbProvider.h"
#include "imsg.h"

#include <vector>

using oledbsvc::FocusKeeper;

// Opens OLE DB data sources, hands out sessions, derives the root database of a connection and
// lists what an enumerator offers. The connect-string form of InitDataSource makes the object and
// passes it to the object form, which opens it in place or after the dialog; InitDataSourceSmart
// tries a silent open first and goes through the object form for its retries. The static flags of
// iOleDbProvider are shared state, so the opening methods call refreshProvider before they branch
// on the product. While m_pSessionSingle is set, CreateSession hands out that one session and
// leaves the data source alone.
IUnknown* CiMoxelOleDbEngine::m_pSessionSingle = nullptr;

namespace {

// The parent for prompts. Null while the application has no main window, so callers pass the
// result on without a check of their own.
HWND mainWindow()
{
    CWnd* main = AfxGetMainWnd();
    return main ? main->GetSafeHwnd() : nullptr;
}

// The quiet or completing open of step 2, with the focus given back when a prompt took it.
bool openInPlace(IUnknown** dataSource, HWND parent, short prompt, long* result, bool* prompted)
{
    // Must exist before the open starts: restore() below answers whether the focus had moved, and
    // that answer is taken as the sign that a prompt was shown.
    FocusKeeper focus;
    // Through ODBC an unknown DBMS already counts as prompted. The focus check can turn the flag
    // on afterwards but not off.
    if (iOleDbProvider::m_bOdbc) *prompted = iOleDbProvider::m_bUnknownDbms;
    const bool ok = iOleDbOpenDataSource(dataSource, nullptr, true, parent, result, prompt);
    if (focus.restore()) *prompted = true;
    return ok;
}

// The dialog first, then the open unless it was cancelled; *result gets the dialog's result.
bool openAfterDialog(IUnknown** dataSource, HWND parent, long* result, bool* prompted)
{
    FocusKeeper focus;
    const bool shown = iOleDbPromptDataSource(dataSource, parent, result);
    // The dialog received the address of the pointer, so the provider data is read from whatever
    // *dataSource holds now, not from what it held before.
    if (shown) oledbsvc::refreshProvider(*dataSource, true);
    focus.restore();
    *prompted = true;
    // The dialog's code decides here, not its return value: a dialog that returned false without a
    // cancel still leads to an open if there is an object.
    if (*result == DB_E_CANCELED || !*dataSource) return false;
    // The open gets a code of its own, so that *result keeps the dialog's code even when the open
    // after it fails.
    long openResult = 0;
    return iOleDbOpenDataSource(dataSource, nullptr, true, parent, &openResult, DBPROMPT_COMPLETE);
}

// The provider string with the value of its DATABASE key taken out ("DATABASE=" stays).
CString withoutDatabase(const CString& providerString)
{
    // With "DRIVER=x;DATABASE=sales;UID=u" the text up to and including the equals sign is joined
    // to the text from the item's end, which leaves "DRIVER=x;DATABASE=;UID=u". The first item
    // with that key and a value ends the search; a string without one comes back unchanged.
    std::vector<oledbconn::Item> items;
    CString error;
    oledbconn::split(providerString, &items, &error);
    for (const oledbconn::Item& item : items) {
        if (!item.hasValue || item.key.CompareNoCase(L"DATABASE") != 0) continue;
        const int equals = providerString.Find(L'=', item.begin);
        return providerString.Left(equals + 1) + providerString.Mid(item.end);
    }
    return providerString;
}

// The catalog GetRoot connects to instead of the user's own. An empty text means that the product
// has no such catalog known here.
CString rootCatalog()
{
    if (iOleDbProvider::m_bPostgre) return L"postgres";
    // The MySQL flag is tested as well, so a source with both flags set does not get a catalog of
    // SQL Server.
    if (iOleDbProvider::m_bMsSql && !iOleDbProvider::m_bMySql) return L"master";
    return CString();
}

// Sets one initialisation property as a BSTR. The string is allocated here and freed by
// VariantClear after the call, whether or not the property was accepted.
bool putText(IUnknown* object, DBPROPID id, const CString& text)
{
    VARIANT value;
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(text);
    const bool ok = iOleDbSetProp(object, iptDataSource, DBPROPSET_DBINIT, id, value, nullptr);
    VariantClear(&value);
    return ok;
}

} // namespace

// The two output pointers may be null: locals then stand in, so the helpers can write through them
// without checks. A missing data source gives false with a result of 0, which tells it apart from
// a failed open that left a code.
bool CiMoxelOleDbEngine::InitDataSource(IUnknown** dataSource, HWND parent, eShowDlg show, long* result,
                                        bool* prompted)
{
    long localResult = 0;
    bool localPrompted = false;
    if (!result) result = &localResult;
    if (!prompted) prompted = &localPrompted;
    *prompted = false;
    *result = 0;
    if (!dataSource || !*dataSource) return false;
    // Has to come before the open, because openInPlace reads m_bOdbc and m_bUnknownDbms.
    oledbsvc::refreshProvider(*dataSource, false);
    bool ok;
    if (show == showDialog) {
        ok = openAfterDialog(dataSource, parent, result, prompted);
    } else {
        // Everything but showDialog and showNever lands on DBPROMPT_COMPLETE, where the provider
        // asks only for what is still missing.
        ok = openInPlace(dataSource, parent, show == showNever ? DBPROMPT_NOPROMPT : DBPROMPT_COMPLETE, result,
                         prompted);
    }
    // Done after a failed open too: the provider data is dropped and set again from the object
    // that is now in *dataSource.
    iOleDbProvider::Clear();
    iOleDbProvider::Set(*dataSource, nullptr);
    return ok;
}

bool CiMoxelOleDbEngine::InitDataSource(IUnknown** dataSource, const wchar_t* connectString, CWnd* parent,
                                        eShowDlg show, long* result, bool* prompted)
{
    // Stands as the result when no object can be made from the string. Once there is an object,
    // the other overload resets it to 0 and stores the code of the open.
    if (result) *result = DB_E_BADINITSTRING;
    if (prompted) *prompted = false;
    if (!dataSource || !iOleDbGetDataSource(dataSource, connectString)) return false;
    if (InitDataSource(dataSource, parent ? parent->GetSafeHwnd() : nullptr, show, result, prompted)) return true;
    (*dataSource)->Release();
    *dataSource = nullptr;
    return false;
}

// Expects an object that is made but not open. The order is a silent attempt, then one retry whose
// prompting depends on the Control key and the product, and for SQL Server a last attempt with the
// dialog.
bool CiMoxelOleDbEngine::InitDataSourceSmart(IUnknown** dataSource, const wchar_t* displayName,
                                             CString* newConnectString, long* result)
{
    long localResult = 0;
    if (!result) result = &localResult;
    // Emptied at once, so a text in it on return means that a prompt changed the connection and
    // the new string may be saved.
    if (newConnectString) newConnectString->Empty();
    if (!dataSource || !*dataSource) return false;
    oledbsvc::refreshProvider(*dataSource, false);
    // Kept apart from the codes of the retries: the message at the end and *result both report why
    // the silent attempt failed.
    long first = 0;
    {
        // The block ends this FocusKeeper before the retry, since InitDataSource sets up its own.
        FocusKeeper focus;
        if (iOleDbOpenDataSource(dataSource, nullptr, true, mainWindow(), &first, DBPROMPT_NOPROMPT)) {
            focus.restore();
            oledbsvc::refreshProvider(*dataSource, false);
            *result = first;
            return true;
        }
        focus.restore();
    }
    *result = first;
    // A cancel is the user's answer, so there is neither a retry nor a message.
    if (first == DB_E_CANCELED) return false;
    // The high bit of GetKeyState means that the key is down; holding Control forces the full
    // dialog.
    eShowDlg mode = (GetKeyState(VK_CONTROL) & 0x8000) ? showDialog : showComplete;
    // Outside ODBC, SQL Server is tried silently once more and gets the dialog only if that fails.
    // This overrides the Control key.
    if (iOleDbProvider::m_bMsSql && !iOleDbProvider::m_bOdbc) mode = showNever;
    bool prompted = false;
    long again = 0;
    CWaitCursor wait;
    bool ok = InitDataSource(dataSource, mainWindow(), mode, &again, &prompted);
    if (!ok && mode == showNever) ok = InitDataSource(dataSource, mainWindow(), showDialog, &again, &prompted);
    if (!ok) {
        CString text;
        text.Format(L"Could not connect: \"%s\".", displayName ? displayName : L"");
        PrintError(first, text);
        return false;
    }
    // The string is read back only after a prompt, with a password present and with policy 2, the
    // one value above 1 that the settings loader lets through.
    if (prompted && iOleDbProvider::m_fSavePasswords > 1 && iOleDbProvider::m_bPw && newConnectString)
        iOleDbGetConnectString(newConnectString, *dataSource);
    return true;
}

// A data source gives out IDBCreateSession only once it is initialised, so the query itself is the
// test and the interface is released straight away.
bool CiMoxelOleDbEngine::IsInitialized(IUnknown* dataSource)
{
    IDBCreateSession* create = nullptr;
    if (!dataSource ||
        FAILED(dataSource->QueryInterface(IID_IDBCreateSession, reinterpret_cast<void**>(&create))))
        return false;
    create->Release();
    // For Oracle the recorded flag overrules the answer of the interface, provided that provider
    // data has been set.
    if (iOleDbProvider::m_bOracle && iOleDbProvider::IsSet()) return iOleDbProvider::m_bInitialized;
    return true;
}

// OLE DB refuses Uninitialize with DB_E_OBJECTOPEN while sessions are open, so release them first;
// the refusal comes back as false, without a message.
bool CiMoxelOleDbEngine::UninitDataSource(IUnknown* dataSource)
{
    IDBInitialize* init = nullptr;
    if (!dataSource || FAILED(dataSource->QueryInterface(IID_IDBInitialize, reinterpret_cast<void**>(&init))))
        return false;
    const HRESULT hr = init->Uninitialize();
    init->Release();
    return SUCCEEDED(hr);
}

IUnknown* CiMoxelOleDbEngine::GetDataSource(const wchar_t* connectString)
{
    IUnknown* dataSource = nullptr;
    iOleDbGetDataSource(&dataSource, connectString);
    return dataSource;
}

// Shows the dialog but does not open the source; that is left to InitDataSource. The dialog's code
// is dropped, so the caller cannot tell a cancel from another failure.
bool CiMoxelOleDbEngine::GetDataSourcePrompt(IUnknown** dataSource)
{
    FocusKeeper focus;
    long result = 0;
    const bool ok = iOleDbPromptDataSource(dataSource, mainWindow(), &result);
    if (ok) oledbsvc::refreshProvider(*dataSource, true);
    focus.restore();
    return ok;
}

CString CiMoxelOleDbEngine::GetConnectString(IUnknown* dataSource)
{
    CString text;
    iOleDbGetConnectString(&text, dataSource);
    return text;
}

bool CiMoxelOleDbEngine::CreateSession(IUnknown* dataSource, IUnknown** session, bool)
{
    if (!session) return false;
    *session = nullptr;
    if (m_pSessionSingle) {
        // The shared session gets a reference for each caller, so callers release it just as they
        // release a session of their own.
        m_pSessionSingle->AddRef();
        *session = m_pSessionSingle;
        return true;
    }
    IDBCreateSession* create = nullptr;
    if (!dataSource ||
        FAILED(dataSource->QueryInterface(IID_IDBCreateSession, reinterpret_cast<void**>(&create))))
        return false; // not initialised: E_POINTER, no message
    const HRESULT hr = create->CreateSession(nullptr, IID_IUnknown, session);
    create->Release();
    if (SUCCEEDED(hr) && *session) return true;
    *session = nullptr;
    PrintError(hr, L"Could not create Session from Data Source");
    return false;
}

// Makes a second, unopened data source from the connect string of the first and points it at the
// server's root. For PostgreSQL the catalog becomes "postgres"; for MySQL the catalog is emptied
// and so is the DATABASE value in the provider string. The caller opens and releases it.
bool CiMoxelOleDbEngine::GetRoot(IUnknown* dataSource, IUnknown** root)
{
    if (!root) return false;
    *root = nullptr;
    CString connectString;
    if (!iOleDbGetConnectString(&connectString, dataSource) || !iOleDbGetDataSource(root, connectString))
        return false;
    VARIANT value;
    VariantInit(&value);
    iOleDbGetProp(dataSource, iptDataSource, DBPROPSET_DBINIT, DBPROP_INIT_PROVIDERSTRING, &value, nullptr, true);
    // Copied into a CString before VariantClear frees the BSTR. A value of another type counts as
    // an empty provider string.
    const CString providerString = value.vt == VT_BSTR ? CString(value.bstrVal) : CString();
    VariantClear(&value);
    CString newProviderString = providerString;
    if (iOleDbProvider::m_bMySql) newProviderString = withoutDatabase(providerString);
    putText(*root, DBPROP_INIT_CATALOG, iOleDbProvider::m_bMySql ? CString() : rootCatalog());
    if (newProviderString != providerString) putText(*root, DBPROP_INIT_PROVIDERSTRING, newProviderString);
    return true;
}

namespace {

// The sources list of the enumerator, or of the one parseName names through it; null after printing.
ISourcesRowset* sourcesOf(IUnknown* enumerator, const wchar_t* parseName)
{
    ISourcesRowset* sources = nullptr;
    HRESULT hr = S_OK;
    if (!enumerator) {
        sources = static_cast<ISourcesRowset*>(oledbsvc::rootEnumerator(IID_ISourcesRowset, &hr));
        if (!sources) return nullptr; // said what is missing
    } else if (FAILED(hr = enumerator->QueryInterface(IID_ISourcesRowset, reinterpret_cast<void**>(&sources)))) {
        PrintError(hr, L"The enumerator offers no list of sources.");
        return nullptr;
    }
    // Without a name the enumerator's own list is the answer, and its reference passes to the
    // caller.
    if (!parseName || !*parseName) return sources;
    oledbid::Ref<IParseDisplayName> parser;
    oledbid::Ref<IMoniker> moniker;
    ISourcesRowset* named = nullptr;
    ULONG eaten = 0;
    hr = sources->QueryInterface(IID_IParseDisplayName, parser.out());
    // Released whether or not the query succeeded, since from here on only the parser is used and
    // it holds its own reference.
    sources->Release();
    if (SUCCEEDED(hr))
        hr = parser->ParseDisplayName(nullptr, const_cast<LPOLESTR>(parseName), &eaten,
                                      reinterpret_cast<IMoniker**>(moniker.out()));
    if (SUCCEEDED(hr)) hr = BindMoniker(moniker.p, 0, IID_ISourcesRowset, reinterpret_cast<void**>(&named));
    if (SUCCEEDED(hr) && named) return named;
    // A bind that succeeds but yields no pointer is reported as E_NOINTERFACE, so a message is
    // printed in that case too.
    iprintsyserr(static_cast<DWORD>(FAILED(hr) ? hr : E_NOINTERFACE));
    return nullptr;
}

// The text of a cell of the sources rowset; empty for a column it lacks.
CString sourceText(const IRb& row, int column)
{
    return column < 0 ? CString() : static_cast<CString>(row.nth(column));
}

} // namespace

bool CiMoxelOleDbEngine::GetSources(IRbl* sources, IUnknown* enumerator, const wchar_t* parseName, bool sort)
{
    if (!sources) return false;
    sources->empty();
    oledbid::Ref<ISourcesRowset> list;
    list.p = sourcesOf(enumerator, parseName);
    if (!list) return false;
    oledbid::Ref<IUnknown> rowset;
    const HRESULT hr = list->GetSourcesRowset(nullptr, IID_IRowset, 0, nullptr, rowset.unk());
    if (FAILED(hr) || !rowset) {
        iOleDbPrintError(FAILED(hr) ? hr : E_NOINTERFACE);
        return false;
    }
    CiOleDbColumnInfo info(rowset.p, nullptr, nullptr, nullptr);
    IRbl rows;
    if (info.m_nColumns < 0 || !iOleDbGetTableCi(&rows, info, rowset.p, nullptr, DB_NULL_HCHAPTER, true)) {
        PrintError(ghriOleDbError, L"The list of sources could not be read.");
        return false;
    }
    const int parent = info.Find(L"SOURCES_ISPARENT"), type = info.Find(L"SOURCES_TYPE"),
              name = info.Find(L"SOURCES_NAME"), description = info.Find(L"SOURCES_DESCRIPTION"),
              parse = info.Find(L"SOURCES_PARSENAME");
    // A missing column is reported but does not end the listing: its cells read as empty or 0.
    // Without the name column the list stays empty, because rows with no name are skipped.
    if (parent < 0 || type < 0 || name < 0 || description < 0 || parse < 0)
        PrintError(L"Invalid SourcesRowset column information.");
    for (int r = 0; r < rows.count(); ++r) {
        const IRb row = rows.getatk(r);
        const CString sourceName = sourceText(row, name);
        // Rows marked as parents are left out along with the nameless ones; without the parent
        // column no row counts as a parent.
        if (sourceName.IsEmpty() || (parent >= 0 && static_cast<long>(row.nth(parent)) != 0)) continue;
        const short sourceType = type < 0 ? short(0) : static_cast<short>(row.nth(type));
        sources->append(IRb(1, sourceName.GetString(), 2, sourceText(row, parse).GetString(), 3,
                            sourceText(row, description).GetString(), 70, sourceType, RTNONE));
    }
    if (sort) CiMoxelRblUtil::Sort(sources, 2, DBTYPE_WSTR, false, false, false);
    return true;
}

// Turns a display name into an object through a moniker, with the root enumerator as parser when
// none is given. *object must be null on entry, so that a reference the caller still holds is not
// overwritten. A failure to parse or bind is stored with iOleDbSetError and not printed.
bool CiMoxelOleDbEngine::GetParsedObject(IUnknown** object, const wchar_t* displayName, IUnknown* enumerator)
{
    if (!object || *object || !displayName || !*displayName) return false;
    IParseDisplayName* parser = nullptr;
    HRESULT hr = enumerator ? enumerator->QueryInterface(IID_IParseDisplayName, reinterpret_cast<void**>(&parser))
                            : S_OK;
    if (!enumerator) parser = static_cast<IParseDisplayName*>(oledbsvc::rootEnumerator(IID_IParseDisplayName, &hr));
    if (!parser) return false;
    IMoniker* moniker = nullptr;
    ULONG eaten = 0;
    hr = parser->ParseDisplayName(nullptr, const_cast<LPOLESTR>(displayName), &eaten, &moniker);
    parser->Release();
    if (SUCCEEDED(hr)) hr = BindMoniker(moniker, 0, IID_IUnknown, reinterpret_cast<void**>(object));
    if (moniker) moniker->Release();
    if (FAILED(hr)) iOleDbSetError(hr);
    return SUCCEEDED(hr);
}

bool CiMoxelOleDbEngine::GetProperty(VARIANT* value, IUnknown* object, IOLEDBPROPTYPE kind, const GUID& set,
                                     DBPROPID id, bool acceptEmpty)
{
    return iOleDbGetProp(object, kind, set, id, value, nullptr, acceptEmpty);
}

bool CiMoxelOleDbEngine::SetProperty(IUnknown* object, const VARIANT& value, IOLEDBPROPTYPE kind, const GUID& set,
                                     DBPROPID id)
{
    return iOleDbSetProp(object, kind, set, id, value, nullptr);
}
