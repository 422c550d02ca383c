// A test-only data agent under the name the program gives its data agent, so that the program's road
// to a table can be shown: App.Agent "OleDb", "Open", connection, table opens the table as a linked
// grid, whose Data Read reads it and whose Data Write writes the grid's changes back, both through the
// data engine. App.Agent "OleDb", "RunScript" runs the active SQL script document: each statement
// through the engine's Execute on the script's connection, each SELECT read into a new linked grid.
#include "kvafx.h"
#include "CiMoxelAgent.h"
#include "CiMoxelEngine.h"
#include "CiMoxelOleDbEngine.h"
#include "PrintMessage.h"
#include "iOleDbError.h"

namespace {

// What a link reads: its connection (first row, code 5) and either a table (second row, code 1) or
// a query (second row, code 3).
struct LinkTarget {
    CString connection;
    CString table;
    CString query;
};

// False unless the link has a connection and a table or query.
bool linkTarget(IRbl* links, LinkTarget* target)
{
    if (!links || links->count() < 2) return false;
    target->connection = static_cast<CString>(links->getatk(0).find(5));
    target->table = static_cast<CString>(links->getatk(1).find(1));
    target->query = static_cast<CString>(links->getatk(1).find(3));
    return !target->connection.IsEmpty() && !(target->table.IsEmpty() && target->query.IsEmpty());
}

// The initialised data source of the connection, null after printing why it could not be had.
IUnknown* openSource(const CString& connection)
{
    IUnknown* dataSource = nullptr;
    if (CiMoxelOleDbEngine::InitDataSource(&dataSource, connection, nullptr, CiMoxelOleDbEngine::showNever, nullptr,
                                           nullptr))
        return dataSource;
    PrintError(L"Cannot open the data source: " + gsiOleDbErrorMessage);
    return nullptr;
}

// The text of a document's automation member Value (the SQL script document's whole text); false
// when the document has no such member.
bool documentValue(CDocument* doc, CString* text)
{
    IDispatch* dispatch = doc ? doc->GetIDispatch(FALSE) : nullptr;
    if (!dispatch) return false;
    OLECHAR* name = const_cast<OLECHAR*>(L"Value");
    DISPID id = 0;
    if (FAILED(dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id))) return false;
    DISPPARAMS none{};
    VARIANT result;
    VariantInit(&result);
    const bool read = SUCCEEDED(dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                                                 &result, nullptr, nullptr)) &&
                      SUCCEEDED(VariantChangeType(&result, &result, 0, VT_BSTR));
    if (read) *text = result.bstrVal;
    VariantClear(&result);
    return read;
}

// The rest of the script's "Connection: " line, trimmed; empty without one.
CString scriptConnection(const CString& script)
{
    const int at = script.Find(L"Connection:");
    if (at < 0) return CString();
    int end = script.Find(L'\n', at);
    if (end < 0) end = script.GetLength();
    CString connection = script.Mid(at + 11, end - at - 11);
    connection.Trim();
    return connection;
}

// The script's statements: split at semicolons outside quotes and comments, comments ("--" to the
// line's end, "/* */") left out, blank statements dropped.
CStringArray* scriptStatements(const CString& script, CStringArray* statements)
{
    CString statement;
    const auto finish = [&] {
        statement.Trim();
        if (!statement.IsEmpty()) statements->Add(statement);
        statement.Empty();
    };
    const int n = script.GetLength();
    wchar_t quote = 0;
    for (int i = 0; i < n; i++) {
        const wchar_t c = script[i];
        const wchar_t next = i + 1 < n ? script[i + 1] : 0;
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == L'-' && next == L'-') {
            while (i < n && script[i] != L'\n') i++;
            statement += L'\n';
            continue;
        } else if (c == L'/' && next == L'*') {
            const int close = script.Find(L"*/", i + 2);
            i = close < 0 ? n : close + 1;
            statement += L' ';
            continue;
        } else if (c == L';') {
            finish();
            continue;
        } else if (c == L'\'' || c == L'"' || c == L'`') {
            quote = c;
        }
        statement += c;
    }
    finish();
    return statements;
}

bool isSelect(const CString& statement)
{
    return statement.GetLength() > 6 && _wcsnicmp(statement, L"SELECT", 6) == 0 && iswspace(statement[6]);
}

} // namespace

class CiMoxelAgentOleDb : public CiMoxelAgent {
    DECLARE_DYNCREATE(CiMoxelAgentOleDb)
public:
    CString GetName() override { return L"OleDb"; }
    CString GetDescription() override { return L"Test agent: tables read and written through the data engine"; }
    CString GetFileFilter(const wchar_t*, CString* typeName, CString* defaultType) override
    {
        if (typeName) *typeName = L"Data";
        if (defaultType) *defaultType = L"KVG";
        return CString();
    }
    // The link's second row names the table (code 1) or query (code 3) the pending open asked for.
    bool NewDocument(CDocument*, IRbl* links, IRbl*, CString*, CString*, CString*) override
    {
        if (links && !m_sPendingTarget.IsEmpty()) {
            if (links->isempty()) links->append(IRb());
            IRb target;
            target.set(IRb(m_sPendingTarget), m_nPendingCode);
            links->append(target);
        }
        m_sPendingTarget.Empty();
        return true;
    }
    bool DataLoad(CDocument*, IRbl* links, IRbl* rows, IRbl* columns) override
    {
        LinkTarget target;
        if (!linkTarget(links, &target)) return loadFailed(L"The grid is linked to no table or query.");
        iOleDbClearError();
        IUnknown* dataSource = openSource(target.connection);
        if (!dataSource) return loadFailed(L"Cannot open the data source: " + gsiOleDbErrorMessage);
        IRbl dataColumns;
        const bool read =
            target.query.IsEmpty()
                ? CiMoxelOleDbEngine::GetTable(rows, &dataColumns, dataSource, target.table, CiMoxelOleDbEngine::Userbrk, 0)
                : CiMoxelOleDbEngine::GetQuery(rows, &dataColumns, dataSource, target.query, CiMoxelOleDbEngine::Userbrk, 0);
        dataSource->Release();
        if (!read) {
            const CString why = !CiMoxelEngine::m_sDelayedErrorMessage.IsEmpty() ? CiMoxelEngine::m_sDelayedErrorMessage
                                : !gsiOleDbErrorMessage.IsEmpty()             ? gsiOleDbErrorMessage
                                                                              : CString(L"The data could not be read.");
            return loadFailed((target.query.IsEmpty() ? L"Cannot read the table " + target.table
                                                      : CString(L"Cannot read the query")) +
                              L": " + why);
        }
        CiMoxelOleDbEngine::columnsGridFromData(columns, dataColumns);
        return true;
    }
    // Updates, appends and deletes in one write, paired by the key the engine chooses; the engine
    // prints why a write failed and leaves the grid as the user edited it.
    bool DataWrite(CDocument*, IRbl* links, IRbl* rows, IRbl* columns) override
    {
        LinkTarget target;
        if (!rows || !columns || !linkTarget(links, &target)) return false;
        if (target.table.IsEmpty()) {
            PrintError(L"This agent writes back tables only, not the rows of a query.");
            return false;
        }
        iOleDbClearError();
        IUnknown* dataSource = openSource(target.connection);
        if (!dataSource) {
            CiMoxelEngine::m_sDelayedErrorMessage = L"Cannot open the data source: " + gsiOleDbErrorMessage;
            return false;
        }
        const bool written = CiMoxelOleDbEngine::UpdateTable(rows, *columns, dataSource, target.table,
                                                             eUpdateFlag(ufWrite | ufDelete), nullptr);
        dataSource->Release();
        return written;
    }
    IRb Automation(const wchar_t* command, const IRb& a, const IRb& b) override
    {
        if (command && _wcsicmp(command, L"Open") == 0) return IRb(openLinked(CString(a), CString(b), 1, CString(b)));
        if (command && _wcsicmp(command, L"RunScript") == 0) return runActiveScript();
        return IRb(false);
    }

private:
    CString m_sPendingTarget;
    int m_nPendingCode = 1;
    int m_nQueries = 0;
    CString m_sLoadFailure; // why the last load failed

    bool loadFailed(const CString& why)
    {
        m_sLoadFailure = why;
        PrintError(why);
        return false;
    }

    // A new grid linked to the table (code 1) or query (code 3) on the connection, read at once. A
    // grid that could not be read is closed again, and why is left for the calling script.
    bool openLinked(const CString& connection, const CString& target, int code, const CString& title)
    {
        IRb link;
        link.set(IRb(connection), 5);
        m_sPendingTarget = target;
        m_nPendingCode = code;
        m_sLoadFailure.Empty();
        CDocument* doc = GetManager()->NewDocumentLink(this, link, nullptr, title);
        if (doc && m_sLoadFailure.IsEmpty()) return true;
        if (doc) doc->OnCloseDocument();
        CiMoxelEngine::m_sDelayedErrorMessage =
            m_sLoadFailure.IsEmpty() ? CString(L"The linked grid could not be made.") : m_sLoadFailure;
        return false;
    }

    // Runs the active SQL script document's statements in order and stops at the first failure,
    // which the engine has printed; the number of statements run, or false when none could start.
    IRb runActiveScript()
    {
        CString script;
        if (!documentValue(GetManager()->GetActiveDocument(), &script)) {
            CiMoxelEngine::m_sDelayedErrorMessage = L"Run SQL Script needs an SQL script document in front.";
            return IRb(false);
        }
        script.Remove(L'\r');
        const CString connection = scriptConnection(script);
        if (connection.IsEmpty() || connection[0] == L'<') {
            CiMoxelEngine::m_sDelayedErrorMessage = L"The SQL script names no connection.";
            return IRb(false);
        }
        CStringArray statements;
        scriptStatements(script, &statements);
        iOleDbClearError();
        IUnknown* dataSource = openSource(connection);
        if (!dataSource) {
            CiMoxelEngine::m_sDelayedErrorMessage = L"Cannot open the data source: " + gsiOleDbErrorMessage;
            return IRb(false);
        }
        long run = 0;
        for (INT_PTR i = 0; i < statements.GetSize(); i++) {
            const CString& statement = statements[i];
            CString title;
            title.Format(L"SQL Query %d", ++m_nQueries);
            const bool ok = isSelect(statement)
                                ? openLinked(connection, statement, 3, title)
                                : CiMoxelOleDbEngine::Execute(dataSource, statement, nullptr, true, false, eUpdateFlag(0));
            if (!ok) {
                // Why the statement failed, for the calling script (a SELECT's grid left it already).
                if (CiMoxelEngine::m_sDelayedErrorMessage.IsEmpty())
                    CiMoxelEngine::m_sDelayedErrorMessage.Format(L"Statement %d of the script failed: %s",
                                                                 static_cast<int>(i + 1), gsiOleDbErrorMessage.GetString());
                dataSource->Release();
                return IRb(false);
            }
            run++;
        }
        dataSource->Release();
        return IRb(run);
    }
};

IMPLEMENT_DYNCREATE(CiMoxelAgentOleDb, CiMoxelAgent)

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}
