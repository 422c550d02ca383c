// Statements, transactions and the catalogue facts that table, column and index definition share.
#include "OleDbDdl.h"

#include "CiMoxelEngine.h"
#include "CiMoxelOleDbEngine.h"
#include "PrintMessage.h"
#include "iOleDbError.h"
#include "iOleDbIndex.h"
#include "iOleDbProvider.h"
#include <oledberr.h>

#include <vector>

namespace oledbddl {

namespace {

// The indexes schema, defined here as the import libraries carry no schema GUIDs.
constexpr GUID kSchemaIndexes = {0xc8b5221e, 0x5cf3, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};

bool openSession(IUnknown* dataSource, Ref<IUnknown>* session)
{
    return CiMoxelOleDbEngine::CreateSession(dataSource, &session->p, false) && session->p;
}

DBID nameId(const CString& name)
{
    DBID id{};
    id.eKind = DBKIND_NAME;
    id.uName.pwszName = const_cast<wchar_t*>(name.GetString());
    return id;
}

// Rows of a rowset with every column read as text (up to 255 characters), by column name.
struct TextRows {
    std::vector<CString> names;
    std::vector<std::vector<CString>> rows;
    int column(const wchar_t* name) const
    {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i].CompareNoCase(name) == 0) return static_cast<int>(i);
        return -1;
    }
};

struct TextSlot {
    DBSTATUS status;
    DBLENGTH length;
    wchar_t text[256];
};

bool readText(IRowset* rowset, TextRows* out)
{
    oledbref::ColumnInfos info;
    if (FAILED(info.read(rowset))) return false;
    const DBCOLUMNINFO* columns = info.columns;
    std::vector<DBBINDING> bindings;
    for (DBORDINAL c = 0; c < info.count; ++c) {
        if (columns[c].iOrdinal == 0) continue;
        DBBINDING b{};
        const size_t slot = bindings.size();
        b.iOrdinal = columns[c].iOrdinal;
        b.obStatus = slot * sizeof(TextSlot) + offsetof(TextSlot, status);
        b.obLength = slot * sizeof(TextSlot) + offsetof(TextSlot, length);
        b.obValue = slot * sizeof(TextSlot) + offsetof(TextSlot, text);
        b.dwPart = DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS;
        b.dwMemOwner = DBMEMOWNER_CLIENTOWNED;
        b.cbMaxLen = sizeof(TextSlot::text);
        b.wType = DBTYPE_WSTR;
        bindings.push_back(b);
        out->names.push_back(columns[c].pwszName ? CString(columns[c].pwszName) : CString());
    }
    Ref<IAccessor> accessor;
    HACCESSOR handle = 0;
    if (FAILED(rowset->QueryInterface(IID_IAccessor, accessor.out())) ||
        FAILED(accessor->CreateAccessor(DBACCESSOR_ROWDATA, bindings.size(), bindings.data(),
                                        bindings.size() * sizeof(TextSlot), &handle, nullptr)))
        return false;
    std::vector<TextSlot> slots(bindings.size());
    bool good = true;
    for (HRESULT hr = S_OK; good && hr != DB_S_ENDOFROWSET;) {
        HROW rows[64];
        HROW* fetched = rows;
        DBCOUNTITEM n = 0;
        hr = rowset->GetNextRows(DB_NULL_HCHAPTER, 0, 64, &n, &fetched);
        good = SUCCEEDED(hr);
        for (DBCOUNTITEM r = 0; good && r < n; ++r) {
            good = SUCCEEDED(rowset->GetData(rows[r], handle, slots.data()));
            std::vector<CString> row;
            for (const TextSlot& s : slots)
                row.push_back(s.status == DBSTATUS_S_OK || s.status == DBSTATUS_S_TRUNCATED ? CString(s.text) : CString());
            if (good) out->rows.push_back(std::move(row));
        }
        if (n) rowset->ReleaseRows(n, rows, nullptr, nullptr, nullptr);
        if (!n) break;
    }
    accessor->ReleaseAccessor(handle, nullptr);
    return good;
}

HRESULT openTable(IUnknown* dataSource, const CString& table, Ref<IRowset>* rowset)
{
    Ref<IUnknown> session;
    if (!openSession(dataSource, &session)) return E_FAIL;
    Ref<IOpenRowset> open;
    HRESULT hr = session->QueryInterface(IID_IOpenRowset, open.out());
    DBID id = nameId(table);
    if (SUCCEEDED(hr)) hr = open->OpenRowset(nullptr, &id, nullptr, IID_IRowset, 0, nullptr, reinterpret_cast<IUnknown**>(rowset->out()));
    return hr;
}

// Gives the columns the entries of the table's indexes, and the primary key's columns their key flag.
void addIndexEntries(IUnknown* dataSource, const CString& table, IRbl* columns)
{
    IRbl rows;
    if (!tableIndexes(dataSource, table, &rows)) return;
    for (int r = 0; r < rows.count(); ++r) {
        const IRb row = rows.getatk(r);
        const CString column(row.find(431));
        for (int c = 0; c < columns->count(); ++c) {
            IRb col = columns->getatk(c);
            if (CString(col.find(1)) != column) continue;
            const bool primary = static_cast<bool>(row.find(451));
            iOleDbAddIndex(&col, CString(row.find(415)), static_cast<int>(static_cast<long>(row.find(450))),
                           DB_COLLATION_ASC, primary, static_cast<bool>(row.find(452)) || primary, CString());
            if (primary) col.set(IRb(static_cast<short>(1)), 292);
            columns->setat(c, col);
        }
    }
}

} // namespace

bool run(IUnknown* dataSource, const CString& sql, bool quiet, eUpdateFlag mode)
{
    if (mode & (ufPreview | ufScript)) {
        if (CiMoxelOleDbEngine::m_pasSql) CiMoxelOleDbEngine::m_pasSql->Add(sql);
        return true;
    }
    Ref<IUnknown> session;
    Ref<IDBCreateCommand> create;
    Ref<ICommandText> text;
    HRESULT hr = openSession(dataSource, &session) ? S_OK : E_FAIL;
    if (SUCCEEDED(hr)) hr = session->QueryInterface(IID_IDBCreateCommand, create.out());
    if (SUCCEEDED(hr)) hr = create->CreateCommand(nullptr, IID_ICommandText, reinterpret_cast<IUnknown**>(text.out()));
    if (SUCCEEDED(hr)) hr = text->SetCommandText(DBGUID_DEFAULT, sql);
    if (SUCCEEDED(hr)) hr = text->Execute(nullptr, IID_NULL, nullptr, nullptr, nullptr);
    if (SUCCEEDED(hr) && hr != DB_S_ERRORSOCCURRED) return true;
    iOleDbSetError(FAILED(hr) ? hr : DB_E_ERRORSOCCURRED);
    if (!quiet) {
        PrintError(hr, L"SQL - \"" + sql + L"\". " + gsiOleDbErrorMessage);
        CiMoxelEngine::m_sDelayedErrorMessage = gsiOleDbErrorMessage;
    }
    return false;
}

bool tableExists(IUnknown* dataSource, const CString& table, bool* exists)
{
    Ref<IRowset> rowset;
    const HRESULT hr = openTable(dataSource, table, &rowset);
    *exists = SUCCEEDED(hr);
    if (FAILED(hr) && hr != DB_E_NOTABLE) iOleDbSetError(hr);
    return SUCCEEDED(hr) || hr == DB_E_NOTABLE;
}

bool tableColumns(IUnknown* dataSource, const CString& table, IRbl* columns)
{
    columns->empty();
    Ref<IRowset> rowset;
    oledbref::ColumnInfos info;
    HRESULT hr = openTable(dataSource, table, &rowset);
    if (SUCCEEDED(hr)) hr = info.read(rowset.p);
    if (FAILED(hr)) {
        iOleDbSetError(hr);
        return false;
    }
    for (DBORDINAL c = 0; c < info.count; ++c) {
        const DBCOLUMNINFO& i = info.columns[c];
        if (i.iOrdinal == 0) continue;
        const CString name = i.pwszName ? i.pwszName : L"";
        IRb col(1, name.GetString(), 5, name.GetString(), 70, static_cast<short>(i.wType), 90,
                static_cast<long>(i.iOrdinal), 91, static_cast<long>(i.dwFlags), 93, static_cast<long>(i.ulColumnSize), 0);
        if (i.bPrecision != 0xFF && i.bPrecision) col.append(280, static_cast<short>(i.bPrecision), 0);
        if (i.bScale != 0xFF && i.bScale) col.append(281, static_cast<short>(i.bScale), 0);
        columns->append(col);
    }
    addIndexEntries(dataSource, table, columns);
    IRbl typeRows;
    if (CiMoxelOleDbEngine::GetDataTypes(&typeRows, dataSource, true, nullptr))
        CiMoxelOleDbEngine::AssignDataTypes(columns, typeRows);
    return true;
}

bool tableIndexes(IUnknown* dataSource, const CString& table, IRbl* rows)
{
    rows->empty();
    Ref<IUnknown> session;
    Ref<IDBSchemaRowset> schema;
    Ref<IRowset> rowset;
    HRESULT hr = openSession(dataSource, &session) ? S_OK : E_FAIL;
    if (SUCCEEDED(hr)) hr = session->QueryInterface(IID_IDBSchemaRowset, schema.out());
    VARIANT restrictions[5];
    for (VARIANT& v : restrictions) VariantInit(&v);
    CString bare;
    iOleDbProvider::getTableSchema(table, &bare);
    restrictions[4].vt = VT_BSTR;
    restrictions[4].bstrVal = SysAllocString(bare.IsEmpty() ? table.GetString() : bare.GetString());
    if (SUCCEEDED(hr))
        hr = schema->GetRowset(nullptr, kSchemaIndexes, 5, restrictions, IID_IRowset, 0, nullptr,
                               reinterpret_cast<IUnknown**>(rowset.out()));
    for (VARIANT& v : restrictions) VariantClear(&v);
    TextRows text;
    if (SUCCEEDED(hr) && (!rowset.p || !readText(rowset.p, &text))) hr = E_FAIL;
    const int fTable = text.column(L"TABLE_NAME"), fColumn = text.column(L"COLUMN_NAME"),
              fIndex = text.column(L"INDEX_NAME"), fOrdinal = text.column(L"ORDINAL_POSITION"),
              fUnique = text.column(L"UNIQUE"), fPrimary = text.column(L"PRIMARY_KEY");
    if (SUCCEEDED(hr) && (fTable < 0 || fColumn < 0 || fIndex < 0 || fOrdinal < 0)) hr = E_FAIL;
    if (FAILED(hr)) {
        iOleDbSetError(hr);
        return false;
    }
    auto truth = [](const CString& t) { return t.CompareNoCase(L"true") == 0 || t == L"1" || t == L"-1"; };
    for (const auto& r : text.rows) {
        IRb row(430, r[fTable].GetString(), 431, r[fColumn].GetString(), 415, r[fIndex].GetString(), 450,
                static_cast<long>(_wtol(r[fOrdinal])), 0);
        if (fUnique >= 0) row.append(452, truth(r[fUnique]), 0);
        if (fPrimary >= 0) row.append(451, truth(r[fPrimary]), 0);
        rows->append(row);
    }
    return true;
}

void TypeList::read(IUnknown* dataSource)
{
    if (!CiMoxelOleDbEngine::GetDataTypes(&types, &names, &localNames, &flags, &sizes, &params, dataSource))
        iOleDbProvider::GetDataTypes(&types, &names, &localNames, &flags, &sizes, &params);
}

Transaction::Transaction(IUnknown* dataSource, eUpdateFlag mode)
{
    if (mode & (ufPreview | ufScript)) return;
    if (!CiMoxelOleDbEngine::CreateSession(dataSource, &m_session, false) || !m_session) return;
    ITransactionLocal* local = nullptr;
    if (FAILED(m_session->QueryInterface(IID_ITransactionLocal, reinterpret_cast<void**>(&local)))) return;
    if (FAILED(local->StartTransaction(ISOLATIONLEVEL_READCOMMITTED, 0, nullptr, nullptr))) {
        local->Release();
        return;
    }
    m_transaction = local;
    m_previousSingle = CiMoxelOleDbEngine::m_pSessionSingle;
    CiMoxelOleDbEngine::m_pSessionSingle = m_session;
}

Transaction::~Transaction()
{
    end(false);
    if (m_session) m_session->Release();
}

bool Transaction::commit()
{
    if (!m_transaction) return true;
    const HRESULT hr = m_transaction->Commit(FALSE, XACTTC_SYNC, 0);
    if (FAILED(hr)) {
        iOleDbSetError(hr);
        PrintError(hr, L"Could not commit the table's changes. " + gsiOleDbErrorMessage);
    }
    end(SUCCEEDED(hr));
    return SUCCEEDED(hr);
}

void Transaction::end(bool committed)
{
    if (!m_transaction) return;
    if (!committed) m_transaction->Abort(nullptr, FALSE, FALSE);
    m_transaction->Release();
    m_transaction = nullptr;
    CiMoxelOleDbEngine::m_pSessionSingle = m_previousSingle;
}

} // namespace oledbddl
