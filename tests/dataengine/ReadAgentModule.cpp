// A test-only data agent under the name the program gives its data agent, so that the program's road
// to a table can be shown: App.Agent "OleDb", "Open", connection, table opens the table as a linked
// grid, whose Data Read reads it through the data engine. It reads only.
#include "kvafx.h"
#include "CiMoxelAgent.h"
#include "CiMoxelOleDbEngine.h"
#include "PrintMessage.h"

class CiMoxelAgentOleDb : public CiMoxelAgent {
    DECLARE_DYNCREATE(CiMoxelAgentOleDb)
public:
    CString GetName() override { return L"OleDb"; }
    CString GetDescription() override { return L"Test agent: tables read through the data engine"; }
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
        if (!links || links->count() < 2) return false;
        const CString connection = links->getatk(0).find(5);
        const CString table = links->getatk(1).find(1);
        IUnknown* dataSource = nullptr;
        if (!CiMoxelOleDbEngine::InitDataSource(&dataSource, connection, nullptr, CiMoxelOleDbEngine::showNever,
                                                nullptr, nullptr))
            return false;
        IRbl dataColumns;
        const bool read = CiMoxelOleDbEngine::GetTable(rows, &dataColumns, dataSource, table,
                                                       CiMoxelOleDbEngine::Userbrk, 0);
        dataSource->Release();
        if (read) CiMoxelOleDbEngine::columnsGridFromData(columns, dataColumns);
        return read;
    }
    bool DataWrite(CDocument*, IRbl*, IRbl*, IRbl*) override
    {
        PrintError(L"This test agent reads only.");
        return false;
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
