// Creating and dropping databases: template copies for file products that cannot make an empty file,
// the provider's own file creation, the administration interface, or CREATE and DROP DATABASE on the
// server's root database. Without the write bit they only record what they would do.
#include "CiMoxelOleDbEngine.h"

#include "OleDbServices.h"
#include "PrintMessage.h"
#include "iOleDbDataSource.h"
#include "iOleDbError.h"
#include "iOleDbProvider.h"

// Collects what a run without the write bit would do, one line per step. While it is null, record
// drops the lines; the array belongs to whoever sets the pointer and must outlive the calls.
CStringArray* CiMoxelOleDbEngine::m_pasSql = nullptr;

// The default command dialect OLE DB publishes (selectany: others may define it).
__declspec(selectany) extern const GUID DBGUID_DEFAULT = {
    0xc8b521fb, 0x5cf3, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};

namespace {

using P = iOleDbProvider;

void record(const CString& line)
{
    if (CiMoxelOleDbEngine::m_pasSql) CiMoxelOleDbEngine::m_pasSql->Add(line);
}

bool ask(const CString& question)
{
    return AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Deletes the file to be replaced; a file that is not there is no failure.
bool deleteForReplace(const wchar_t* path)
{
    // No path means nothing to delete and counts as success. Any other failure, such as a file
    // held open by another program, returns false so that callers stop before creating anything.
    if (!path || !*path || DeleteFileW(path)) return true;
    // Read at once, because a further API call could replace the thread's last error.
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool copyTemplate(const CString& from, const CString& to)
{
    // FALSE lets the copy overwrite an existing target.
    if (!CopyFileW(from, to, FALSE)) return false;
    const DWORD attributes = GetFileAttributesW(to);
    // CopyFileW carries the template's attributes over, so a read-only template would otherwise
    // produce a database that cannot be written. Only these three bits are cleared; the others
    // stay.
    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(to, attributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    return true;
}

// The folder is joined without a separator and must end in one. The filter "*.xlsx" gives
// "Template.xls" plus "x"; a null filter, or one that is none of the three exact patterns, gives
// "Template.xls".
CString excelTemplate(const wchar_t* folder, const wchar_t* filter)
{
    CString name = CString(folder) + L"Template.xls";
    const CString f = filter ? filter : L"";
    if (f.CompareNoCase(L"*.xlsx") == 0) name += L"x";
    if (f.CompareNoCase(L"*.xlsm") == 0) name += L"m";
    if (f.CompareNoCase(L"*.xlsb") == 0) name += L"b";
    return name;
}

bool excel(IUnknown* dataSource, const wchar_t* folder, const wchar_t* filter, bool write)
{
    const CString from = excelTemplate(folder, filter);
    if (!write) {
        // The leading "--" makes the line an SQL comment, so it can stand among recorded
        // statements.
        record(L"-- COPY " + from + L" " + P::m_sDATASOURCE);
        return true;
    }
    if (!copyTemplate(from, P::m_sDATASOURCE)) {
        PrintMessage(L"Could not copy " + from + L" to " + P::m_sDATASOURCE + L".", true, false, true);
        return false;
    }
    VARIANT value;
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(P::m_sDATASOURCE);
    // The data source is pointed at the file only after the copy has succeeded.
    iOleDbSetProp(dataSource, iptDataSource, DBPROPSET_DBINIT, DBPROP_INIT_DATASOURCE, value, nullptr);
    VariantClear(&value);
    return true;
}

// Opens with DBPROMPT_COMPLETE between two provider refreshes and gives the focus back.
bool openComplete(IUnknown** dataSource, HWND parent, long* result)
{
    // DBPROMPT_COMPLETE asks the user only when information needed for the connection is missing.
    // The address of the pointer is passed on, and the second refresh uses whatever pointer the
    // open left there; it runs after a failure too.
    oledbsvc::refreshProvider(*dataSource, false);
    oledbsvc::FocusKeeper focus;
    const bool ok = iOleDbOpenDataSource(dataSource, nullptr, true, parent, result, DBPROMPT_COMPLETE);
    focus.restore();
    oledbsvc::refreshProvider(*dataSource, false);
    return ok;
}

void giveFocus(HWND parent)
{
    // The window may have been destroyed while a dialog was open, so the handle is checked before
    // use.
    if (parent && IsWindow(parent)) SetFocus(parent);
}

// Opening the data source is what makes the file, so the order matters: remove the old file,
// permit creation, open, then close again. Without replace, nothing is deleted beforehand.
bool sqliteFile(IUnknown* dataSource, const wchar_t* path, bool replace, HWND parent)
{
    if (replace && !deleteForReplace(path)) return false;
    // The user asked for this database: the provider may make its file without asking again.
    oledbsvc::allowCreateMissing(dataSource);
    long result = 0;
    const bool ok = openComplete(&dataSource, nullptr, &result);
    // Closes the source after a failed open as well, so the caller gets it back uninitialised
    // either way.
    CiMoxelOleDbEngine::UninitDataSource(dataSource);
    giveFocus(parent);
    return ok;
}

HRESULT adminCreate(IDBDataSourceAdmin* admin, HWND parent, short prompt)
{
    DBPROP props[3] = {};
    props[0].dwPropertyID = DBPROP_INIT_PROMPT;
    props[0].vValue.vt = VT_I2;
    props[0].vValue.iVal = prompt;
    props[1].dwPropertyID = DBPROP_INIT_HWND;
    props[1].vValue.vt = VT_I8;
    props[1].vValue.llVal = reinterpret_cast<INT_PTR>(parent);
    props[2].dwPropertyID = DBPROP_INIT_DATASOURCE;
    props[2].vValue.vt = VT_BSTR;
    props[2].vValue.bstrVal = SysAllocString(P::m_sDATASOURCE);
    // With REQUIRED the provider has to fail if it cannot honour a property, instead of quietly
    // ignoring it.
    for (DBPROP& p : props) p.dwOptions = DBPROPOPTIONS_REQUIRED;
    DBPROPSET set{props, 3, DBPROPSET_DBINIT};
    // IID_NULL and the null result pointer say that no session is wanted, only the new data
    // source.
    const HRESULT hr = admin->CreateDataSource(1, &set, nullptr, IID_NULL, nullptr);
    // Only the third property holds allocated memory; the other two are plain numbers.
    VariantClear(&props[2].vValue);
    return hr;
}

// A given path skips the question. Answering No returns false without a message.
bool administer(IUnknown* dataSource, IDBDataSourceAdmin* admin, HWND parent, const wchar_t* path, short prompt)
{
    if ((!path || !*path) && !ask(P::m_sTitle + L"\nDbms: " + P::m_sDBMS + L"\n\nCreate database now?")) return false;
    const HRESULT hr = adminCreate(admin, parent, prompt);
    // E_UNEXPECTED counts as success for Access and Visual FoxPro only; with other products it is
    // printed as a failure.
    if (SUCCEEDED(hr) || (hr == E_UNEXPECTED && (P::m_bAccess || P::m_bVfp))) {
        CiMoxelOleDbEngine::UninitDataSource(dataSource);
        giveFocus(parent);
        return true;
    }
    // Cancelling in the provider's dialog is the user's choice, so it returns false without an
    // error message.
    if (hr != DB_E_CANCELED)
        PrintError(hr, hr == DB_E_DUPLICATEDATASOURCE ? L"Data source already exists." : L"Could not create data source.");
    return false;
}

bool initializeOnly(IUnknown* dataSource, HWND parent)
{
    long result = 0;
    if (!openComplete(&dataSource, parent, &result)) {
        PrintError(result, L"Could not Initialize the Data Source");
        return false;
    }
    CiMoxelOleDbEngine::UninitDataSource(dataSource);
    PrintMessage(L"Data source initialized.", true, false, true);
    return true;
}

// Runs one statement on an initialised data source; the failure is recorded as the last error.
bool execute(IUnknown* dataSource, const CString& sql)
{
    // Each step runs only if the one before succeeded, so hr keeps the first failure. The pointers
    // start as null and show the cleanup at the end which objects were made.
    IUnknown* session = nullptr;
    if (!CiMoxelOleDbEngine::CreateSession(dataSource, &session, false)) return false;
    IDBCreateCommand* create = nullptr;
    ICommandText* text = nullptr;
    HRESULT hr = session->QueryInterface(IID_IDBCreateCommand, reinterpret_cast<void**>(&create));
    if (SUCCEEDED(hr)) hr = create->CreateCommand(nullptr, IID_ICommandText, reinterpret_cast<IUnknown**>(&text));
    if (SUCCEEDED(hr)) hr = text->SetCommandText(DBGUID_DEFAULT, sql);
    // No rowset is requested, since the statements run here return no rows.
    if (SUCCEEDED(hr)) hr = text->Execute(nullptr, IID_NULL, nullptr, nullptr, nullptr);
    if (FAILED(hr)) iOleDbSetError(hr);
    if (text) text->Release();
    if (create) create->Release();
    session->Release();
    return SUCCEEDED(hr);
}

// The root of the server with root access, or null after the failure was printed.
IUnknown* openRoot(IUnknown* dataSource, HWND parent, const CString& statement, CString* rootConnectString,
                   bool write)
{
    IUnknown* root = nullptr;
    if (!CiMoxelOleDbEngine::GetRoot(dataSource, &root) || !root) return nullptr;
    // Filled before the root is opened, so the caller also gets it when the statement is only
    // recorded.
    if (rootConnectString) *rootConnectString = CiMoxelOleDbEngine::GetConnectString(root);
    if (!write) return root;
    long result = 0;
    if (!openComplete(&root, parent, &result)) {
        PrintError(result, L"Could not initialize with root access (" + statement + L").");
        root->Release();
        return nullptr;
    }
    // The reference passes to the caller, who must release it. With write the root is initialised;
    // runOnRoot closes it again but does not release it.
    return root;
}

bool runOnRoot(IUnknown* root, const CString& statement)
{
    // Clears the old error so that the message printed below belongs to this statement.
    iOleDbClearError();
    const bool ok = execute(root, statement);
    // Printed before the root is closed, while the recorded error is still that of the statement.
    if (!ok) PrintError(ghriOleDbError, gsiOleDbErrorMessage);
    CiMoxelOleDbEngine::UninitDataSource(root);
    return ok;
}

// "CREATE DATABASE " or "DROP DATABASE " with the quoted name; empty, refusal printed, for a name
// that cannot be an identifier.
CString databaseStatement(const wchar_t* verb, const CString& name)
{
    // An identifier cannot be passed as a parameter in SQL, so the name goes into the text and has
    // to be quoted by sqlIdLiteral. The verb is joined directly, which is why callers pass it with
    // a trailing space.
    CString refusal;
    const CString id = P::sqlIdLiteral(name, true, &refusal);
    if (id.IsEmpty()) PrintError(refusal.IsEmpty() ? CString(L"The database name cannot be written in SQL.") : refusal);
    return id.IsEmpty() ? id : verb + id;
}

// The statement on the connection's database and the root it runs on; without write the statement
// is only recorded and the root left uninitialised. Null after a printed failure.
IUnknown* rootFor(const wchar_t* verb, IUnknown* dataSource, HWND parent, bool write, CString* rootConnectString,
                  CString* statement)
{
    *statement = databaseStatement(verb, P::m_sDATABASE);
    // A name that cannot be written is refused here, before the user is asked to log in to the
    // server.
    if (statement->IsEmpty()) return nullptr;
    IUnknown* root = openRoot(dataSource, parent, *statement, rootConnectString, write);
    // Recorded only once the root has been found, so a failure leaves no statement behind.
    if (root && !write) record(*statement);
    return root;
}

bool serverCreate(IUnknown* dataSource, HWND parent, bool write, CString* rootConnectString)
{
    // The provider fields are shared statics. The copies make sure that the question and messages
    // name the requested database even if work on the root changes those fields.
    const CString name = P::m_sDATABASE;
    const CString title = P::m_sTitle, dbms = P::m_sDBMS, server = P::m_sSERVER;
    CString statement;
    IUnknown* root = rootFor(L"CREATE DATABASE ", dataSource, parent, write, rootConnectString, &statement);
    if (!root) return false;
    bool ok = true; // a "No" makes nothing and is no failure
    if (write && ask(title + L"\n\nDbms: " + dbms + L"\nServer: " + server + L"\n\n" + statement +
                     L"\n\nCreate database now?")) {
        ok = runOnRoot(root, statement);
        if (ok) PrintMessage(name + L" created.", true, false, true);
        else PrintMessage(L"Could not create " + name + L".", true, true, true);
    }
    root->Release();
    return ok;
}

} // namespace

// The first matching way wins: Excel template, file products that need writing, the administration
// interface, plain initialising, and last CREATE DATABASE on the server. Moving a branch changes
// which products reach the later ones.
bool CiMoxelOleDbEngine::CreateDatabase(IUnknown* dataSource, HWND parent, const wchar_t* templateFolder,
                                        const wchar_t* fileFilter, const wchar_t* path, bool replace,
                                        eUpdateFlag flags, CString* rootConnectString)
{
    if (!dataSource) return false;
    // Loads the static provider fields from this data source. The branches and helpers below read
    // them, so this must come first.
    P::Clear();
    P::Set(dataSource, nullptr);
    const bool write = (flags & ufWrite) != 0;
    // The administration interface creates the database itself and yields no statement, so a
    // request for a script rules it out.
    const bool preferAdmin = !(flags & ufScript) && !P::m_bOdbc && (m_bPreferOledbInterfaces || P::m_bAccess || P::m_bVfp);
    // Stands before the write test because excel handles both cases and records its copy when
    // write is off.
    if (P::m_bExcel && templateFolder && *templateFolder) return excel(dataSource, templateFolder, fileFilter, write);
    short prompt = DBPROMPT_COMPLETE;
    if (write) {
        if (P::m_bSQLite) return sqliteFile(dataSource, path, replace, parent);
        // A file that cannot be removed ends the call here. SQLite has already branched off and
        // does its own deletion.
        if ((P::m_bAccess || P::m_bMsSqlCe) && replace && !deleteForReplace(path)) return false;
        // The copy overwrites a file at path even without replace. Like the Excel one, the
        // template folder must end in a separator.
        if (P::m_bMsSqlCe)
            return path && copyTemplate(CString(templateFolder ? templateFolder : L"") + L"template.sdf", path);
        if (P::m_bVfp && !P::m_bVfpDbc)
            return path && copyTemplate(CString(templateFolder ? templateFolder : L"") + L"TEMPLATE.DBF", path);
        // DBPROMPT_PROMPT shows the dialog in any case, not just when information is missing.
        if (P::m_bVfp) prompt = DBPROMPT_PROMPT;
    }
    IDBDataSourceAdmin* admin = nullptr;
    // A provider without this interface is no error; the call goes on to the ways below.
    if (preferAdmin &&
        SUCCEEDED(dataSource->QueryInterface(IID_IDBDataSourceAdmin, reinterpret_cast<void**>(&admin)))) {
        const bool ok = administer(dataSource, admin, parent, path, prompt);
        admin->Release();
        return ok;
    }
    if (P::m_sDATABASE.IsEmpty() || P::m_bSQLite) return initializeOnly(dataSource, parent);
    return serverCreate(dataSource, parent, write, rootConnectString);
}

// Works only through DROP DATABASE on the server's root; unlike CreateDatabase it has no branch
// for file products.
bool CiMoxelOleDbEngine::DestroyDatabase(IUnknown* dataSource, HWND parent, eUpdateFlag flags,
                                         CString* rootConnectString)
{
    if (!dataSource) return false;
    P::Clear();
    P::Set(dataSource, nullptr);
    const CString name = P::m_sDATABASE, server = P::m_sSERVER;
    // Needs a database name distinct from the server's: name "Sales" on server "SALES" is refused,
    // since the comparison ignores case.
    if (name.IsEmpty() || server.IsEmpty() || name.CompareNoCase(server) == 0) {
        PrintError(L"Cannot identify database name (DATASOURCE, DATABASE, or INITIAL_CATALOG).");
        return false;
    }
    const bool write = (flags & ufWrite) != 0;
    CString statement;
    IUnknown* root = rootFor(L"DROP DATABASE ", dataSource, parent, write, rootConnectString, &statement);
    if (!root) return false;
    // Recording alone counts as success. With write the value starts as false, so a No returns
    // false here, whereas in serverCreate a No returns true.
    bool ok = !write;
    if (write && ask(statement + L"\n\nFrom " + server + L"?")) {
        ok = runOnRoot(root, statement);
        if (ok) PrintMessage(name + L" dropped from " + server + L".", true, false, true);
    }
    root->Release();
    return ok;
}
