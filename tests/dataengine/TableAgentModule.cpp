// A test-only data agent under the name the program gives its data agent, so that the program's road
// to a table can be shown: App.Agent "OleDb", "Open", connection, table opens the table as a linked
// grid, whose Data Read reads it and whose Data Write writes the grid's changes back, both through the
// data engine.
#include "kvafx.h"
#include "CiMoxelAgent.h"
#include "CiMoxelOleDbEngine.h"
#include "PrintMessage.h"
#include "iOleDbError.h"

namespace {

// The link's connection (first row, code 5) and table (second row, code 1); false without both.
bool linkTarget(IRbl* links, CString* connection, CString* table)
{
    if (!links || links->count() < 2) return false;
    *connection = static_cast<CString>(links->getatk(0).find(5));
    *table = static_cast<CString>(links->getatk(1).find(1));
    return !connection->IsEmpty() && !table->IsEmpty();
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
    // The link's second row names the table the pending Open asked for.
    bool NewDocument(CDocument*, IRbl* links, IRbl*, CString*, CString*, CString*) override
    {
        if (links && !m_sPendingTable.IsEmpty()) {
            if (links->isempty()) links->append(IRb());
            IRb table;
            table.set(IRb(m_sPendingTable), 1);
            links->append(table);
        }
        m_sPendingTable.Empty();
        return true;
    }
    bool DataLoad(CDocument*, IRbl* links, IRbl* rows, IRbl* columns) override
    {
        CString connection, table;
        if (!linkTarget(links, &connection, &table)) return false;
        IUnknown* dataSource = openSource(connection);
        if (!dataSource) return false;
        IRbl dataColumns;
        const bool read = CiMoxelOleDbEngine::GetTable(rows, &dataColumns, dataSource, table,
                                                       CiMoxelOleDbEngine::Userbrk, 0);
        dataSource->Release();
        if (read) CiMoxelOleDbEngine::columnsGridFromData(columns, dataColumns);
        return read;
    }
    // Updates, appends and deletes in one write, paired by the key the engine chooses; the engine
    // prints why a write failed and leaves the grid as the user edited it.
    bool DataWrite(CDocument*, IRbl* links, IRbl* rows, IRbl* columns) override
    {
        CString connection, table;
        if (!rows || !columns || !linkTarget(links, &connection, &table)) return false;
        IUnknown* dataSource = openSource(connection);
        if (!dataSource) return false;
        const bool written = CiMoxelOleDbEngine::UpdateTable(rows, *columns, dataSource, table,
                                                             eUpdateFlag(ufWrite | ufDelete), nullptr);
        dataSource->Release();
        return written;
    }
    IRb Automation(const wchar_t* command, const IRb& a, const IRb& b) override
    {
        if (!command || _wcsicmp(command, L"Open") != 0) return IRb(false);
        IRb link;
        link.set(IRb(CString(a)), 5);
        m_sPendingTable = CString(b);
        return IRb(GetManager()->NewDocumentLink(this, link, nullptr, m_sPendingTable) != nullptr);
    }

private:
    CString m_sPendingTable;
};

IMPLEMENT_DYNCREATE(CiMoxelAgentOleDb, CiMoxelAgent)

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}
