// Creating the indexes a column list carries, through statements in the database's dialect or the
// provider's index interface, dropping same-named ones first when asked.
#include "CiMoxelOleDbEngine.h"

#include "OleDbDdl.h"
#include "PrintMessage.h"
#include "iOleDbError.h"
#include "iOleDbIndex.h"
#include "iOleDbProvider.h"
#include <oledberr.h>

using namespace oledbddl;

namespace {

using P = iOleDbProvider;
using E = CiMoxelOleDbEngine;

// Bits that hasPrimaryKey tests in the result of idbuColumnFlagsEx; the second one counts there
// for MySQL alone.
constexpr unsigned kKeyColumn = 0x02000000, kAutoIncrement = 0x04000000;

bool containsNoCase(const CString& text, const wchar_t* part)
{
    // MakeLower changes a CString in place, so both sides are lowered as copies and the caller's
    // text stays as it was. Find gives 0 for a match at the very start and -1 for none, hence the
    // comparison with >= 0.
    return CString(text).MakeLower().Find(CString(part).MakeLower()) >= 0;
}

bool listed(const CStringArray& names, const CString& name)
{
    for (INT_PTR i = 0; i < names.GetSize(); ++i)
        if (names[i].CompareNoCase(name) == 0) return true;
    return false;
}

// An index name in quotes even where plain names go bare: index names such as PRIMARY are keywords.
CString quotedIndexName(const CString& name, CString* refusal = nullptr)
{
    // sqlIdLiteral leaves a name bare when the dialect lets it stand unquoted. An unchanged result
    // therefore means that the quotes still have to be added by hand.
    const CString quoted = P::sqlIdLiteral(name, false, refusal);
    if (quoted != name) return quoted; // quoted already, or refused (empty)
    return P::m_sQuoteIdOpen + name + P::m_sQuoteIdClose;
}

// SQLite makes these indexes itself to back UNIQUE and PRIMARY KEY constraints. It refuses to drop
// them, and their sqlite_ prefix is reserved, so both the drop loop and the create loop pass them
// over.
bool sqliteAutoIndex(const CString& name) { return P::m_bSQLite && containsNoCase(name, L"autoindex_"); }

bool hasPrimaryKey(const IRbl& current)
{
    for (int i = 0; i < current.count(); ++i) {
        const IRb column = current.getatk(i);
        const unsigned flags = idbuColumnFlagsEx(column);
        // One matching column is enough. MySQL accepts an AUTO_INCREMENT column only if it is a
        // key, so there that flag counts as well. The leading space in the searched text keeps a
        // match from starting inside a longer word.
        if ((flags & kKeyColumn) || static_cast<bool>(column.find(451)) || (P::m_bMySql && (flags & kAutoIncrement)) ||
            containsNoCase(CString(column.find(432)), L" PRIMARY KEY"))
            return true;
    }
    return false;
}

// The statement that drops an index; the last rule that applies wins. PostgreSQL and SQLite name no
// table in DROP INDEX, and PostgreSQL drops a primary key as the constraint it is.
CString dropIndexSql(const CString& quotedIndex, const CString& quotedTable, const CString& table, bool primary,
                     bool unique)
{
    // The general form, which the dialect rules below overwrite. They run from general to special,
    // so a primary key's ALTER TABLE form replaces a DROP INDEX chosen earlier.
    CString sql = L"DROP INDEX " + quotedIndex + L" ON " + quotedTable;
    if (P::m_bPostgre || P::m_bSQLite) sql = L"DROP INDEX " + quotedIndex;
    if (P::m_bOracle) {
        const CString schema = P::getTableSchema(table, nullptr);
        // Oracle looks up an unqualified index in the current schema, so the prefix is added only
        // when the table names a schema other than the default. With default SCOTT, an index on a
        // table in HR gets the HR prefix, while one on a table in SCOTT gets none.
        const bool qualify = !schema.IsEmpty() && schema.CompareNoCase(P::getDefaultSchema()) != 0;
        sql = L"DROP INDEX " + (qualify ? P::sqlIdLiteral(schema, false) + L"." : CString()) + quotedIndex;
    }
    if (P::m_bMySql && primary) sql = L"ALTER TABLE " + quotedTable + L" DROP PRIMARY KEY";
    if (P::m_bPostgre && primary) sql = L"ALTER TABLE " + quotedTable + L" DROP CONSTRAINT " + quotedIndex;
    if (((P::m_bMsSql || P::m_bOracle || P::m_bAccess) && primary) || (P::m_bMsSql && unique))
        sql = L"ALTER TABLE " + quotedTable + L" DROP CONSTRAINT " + quotedIndex;
    return sql;
}

// The same columns come in two spellings. For columns a and b, with b descending, list holds the
// quoted names as a, b DESC, while plainList holds a+b, the key expression form that Visual FoxPro
// takes.
CString createIndexSql(const CString& quotedIndex, const CString& quotedTable, const CString& list,
                       const CString& plainList, bool primary, bool unique)
{
    if (primary) {
        if (P::m_bAccess)
            return L"CREATE INDEX " + quotedIndex + L" ON " + quotedTable + L" (" + list + L") WITH PRIMARY";
        if (P::m_bVfp) return L"ALTER TABLE " + quotedTable + L" ADD PRIMARY KEY " + plainList;
        // SQLite cannot add a primary key to an existing table through ALTER TABLE, so a unique
        // index takes its place.
        if (P::m_bSQLite) return L"CREATE UNIQUE INDEX " + quotedIndex + L" ON " + quotedTable + L" (" + list + L")";
        // Only this branch carries the index name into the constraint. Without m_bNamedConstraints
        // the statement below leaves the naming to the server.
        if ((P::m_bMsSql || P::m_bOracle) && CiMoxelOleDbEngine::m_bNamedConstraints)
            return L"ALTER TABLE " + quotedTable + L" ADD CONSTRAINT " + quotedIndex + L" PRIMARY KEY (" + list + L")";
        return L"ALTER TABLE " + quotedTable + L" ADD PRIMARY KEY (" + list + L")";
    }
    if (P::m_bVfp && unique) return L"ALTER TABLE " + quotedTable + L" ADD UNIQUE " + plainList;
    // FoxPro's INDEX ON works on the table open in the current work area, so the table is opened
    // first, and the bare USE at the end closes it again.
    if (P::m_bVfp) return L"USE " + quotedTable + L"; INDEX ON " + plainList + L" TAG " + quotedIndex + L"; USE";
    return CString(L"CREATE ") + (unique ? L"UNIQUE " : L"") + L"INDEX " + quotedIndex + L" ON " + quotedTable + L" (" +
           list + L")";
}

// Reads one property as a boolean. A property that is absent, or whose value cannot be converted
// to VT_BOOL, counts as false; if the id occurs twice, the first entry decides.
bool boolProperty(const DBPROPSET& set, DBPROPID id)
{
    for (ULONG i = 0; i < set.cProperties; ++i) {
        if (set.rgProperties[i].dwPropertyID != id) continue;
        VARIANT v;
        // VariantChangeType clears its destination before writing to it, so the variant must be
        // initialised first.
        VariantInit(&v);
        const bool on = SUCCEEDED(VariantChangeType(&v, &set.rgProperties[i].vValue, 0, VT_BOOL)) && v.boolVal;
        VariantClear(&v);
        return on;
    }
    return false;
}

// The OLE DB form of one index, released at the end of its scope.
struct IndexForm {
    // The members start out empty because the destructor also runs when filling the form fails,
    // and it must not pass on indeterminate pointers. Pass the form by reference: a copy would
    // hand the same pointers to iOleDbFreeIndex twice.
    DBID id{};
    ULONG_PTR count = 0;
    DBINDEXCOLUMNDESC* columns = nullptr;
    DBPROPSET properties{};
    ~IndexForm() { iOleDbFreeIndex(&id, &count, &columns, &properties); }
};

// Drops the indexes of names that the table's columns already have whole. False after reporting.
bool dropExisting(IUnknown* dataSource, const CString& table, const CString& quotedTable, const CStringArray& names,
                  const IRbl& current, IIndexDefinition* definition, eUpdateFlag mode, bool* hasPk)
{
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        bool primary = false, unique = false;
        // The lookup runs against the table's present columns, so a name that is new to the table
        // fails here and needs no drop.
        if (sqliteAutoIndex(names[i]) || !iOleDbIndexInfo(nullptr, &primary, &unique, nullptr, names[i], current))
            continue;
        HRESULT hr = S_OK;
        if (mode & ufPreview) {
            PrintMessage(L"Preview: Drop index " + names[i] + L".");
        } else if (definition) {
            // The DBIDs borrow the buffers of table and names[i], which outlive the call. The
            // casts are there because pwszName is declared non-const.
            DBID tableId{DBID{}}, indexId{DBID{}};
            tableId.eKind = indexId.eKind = DBKIND_NAME;
            tableId.uName.pwszName = const_cast<wchar_t*>(table.GetString());
            indexId.uName.pwszName = const_cast<wchar_t*>(names[i].GetString());
            hr = definition->DropIndex(&tableId, &indexId);
            if (FAILED(hr)) iOleDbSetError(hr);
        } else {
            const CString sql = dropIndexSql(quotedIndexName(names[i]), quotedTable, table, primary, unique);
            // Execute runs quietly since a missing index is no error here. It returns only a bool,
            // so the code to judge is taken from ghriOleDbError.
            if (!E::Execute(dataSource, sql, nullptr, true, true, mode)) hr = ghriOleDbError;
        }
        // DB_E_NOINDEX means that the index is already gone, which is the state wanted.
        if (FAILED(hr) && hr != DB_E_NOINDEX) {
            PrintError(hr, L"Could not drop existing index. " + gsiOleDbErrorMessage);
            return false;
        }
        // Clearing the flag lets createIndex add the replacement primary key. This happens in a
        // preview too, so the previewed steps match a real run.
        if (primary) *hasPk = false;
    }
    return true;
}

// The index's statement from its OLE DB form; empty after reporting a column name SQL cannot carry.
CString statementOf(const IndexForm& form, const CString& name, const CString& quotedTable, bool* primary)
{
    *primary = boolProperty(form.properties, DBPROP_INDEX_PRIMARYKEY);
    const bool unique = boolProperty(form.properties, DBPROP_INDEX_UNIQUE);
    CString list, plainList;
    for (ULONG_PTR c = 0; c < form.count; ++c) {
        const DBID* id = form.columns[c].pColumnID;
        // Only a column identified by name can be written in SQL. Other kinds of DBID become an
        // empty string, which the check on the quoted name catches.
        const CString column = id && id->eKind == DBKIND_NAME && id->uName.pwszName ? id->uName.pwszName : L"";
        CString why;
        const CString quoted = P::sqlIdLiteral(column, false, &why);
        // One unusable column abandons the whole statement, since leaving it out would create a
        // different index.
        if (quoted.IsEmpty()) {
            PrintError(L"Index \"" + name + L"\": " + (why.IsEmpty() ? CString(L"a column has no name.") : why));
            return CString();
        }
        list +=
            (c ? L", " : L"") + quoted + (form.columns[c].eIndexColOrder == DBINDEX_COL_ORDER_DESC ? L" DESC" : L"");
        plainList += (c ? L"+" : L"") + column;
    }
    CString why;
    const CString quotedIndex = quotedIndexName(name, &why);
    if (quotedIndex.IsEmpty()) {
        PrintError(why.IsEmpty() ? L"An index has no name." : why);
        return CString();
    }
    return createIndexSql(quotedIndex, quotedTable, list, plainList, *primary, unique);
}

// Creates one index; false after reporting a failure that ends the run.
bool createIndex(IUnknown* dataSource, const CString& table, const CString& quotedTable, const CString& name,
                 const IRbl& columns, IIndexDefinition* definition, eUpdateFlag mode, bool* hasPk)
{
    PrintMessage(L"Creating index \"" + name + L"\".");
    IndexForm form;
    if (!iOleDbRblToIndex(&form.id, &form.count, &form.columns, &form.properties, name, columns)) return false;
    // This shortcut is for the interface route only. Without a definition the preview goes on to
    // Execute, which collects the statement in m_pasSql instead of running it.
    if (mode & ufPreview && definition) {
        PrintMessage(L"Preview: Add index " + name + L".");
        return true;
    }
    if (definition) {
        DBID tableId{};
        tableId.eKind = DBKIND_NAME;
        tableId.uName.pwszName = const_cast<wchar_t*>(table.GetString());
        const HRESULT hr =
            definition->CreateIndex(&tableId, &form.id, form.count, form.columns, 1, &form.properties, nullptr);
        // A failure on this route is reported but does not end the run: the function still returns
        // true and the caller goes on to the next index.
        if (FAILED(hr)) {
            iOleDbSetError(hr);
            PrintError(hr, L"Could not Create Index \"" + name + L"\". " + gsiOleDbErrorMessage);
        }
        // FoxPro tag names hold at most 10 characters, so CustomerName (12) would be known as
        // CustomerNa. The message does not change the result.
        if (P::m_bVfp && name.GetLength() > 10) {
            gsiOleDbErrorMessage = L"Index \"" + name + L" is too long (" + name.Left(10) + L").";
            PrintError(gsiOleDbErrorMessage);
        }
        return true;
    }
    bool primary = false;
    const CString sql = statementOf(form, name, quotedTable, &primary);
    if (sql.IsEmpty()) return false;
    // A table can have one primary key. The flag is set if the table came with one or if an
    // earlier index of this run added it, and this index is then skipped as a success.
    if (primary && *hasPk) return true;
    if (!E::Execute(dataSource, sql, nullptr, true, false, mode)) return false;
    if (primary) *hasPk = true;
    return true;
}

} // namespace

bool CiMoxelOleDbEngine::TableAddIndex(IUnknown *dataSource, const CString &table, const IRbl &columns,
                                       eUpdateFlag mode)
{
    if (!iOleDbIndexValidate(columns, nullptr, true, nullptr)) return false;
    if (P::m_bExcel) return true;
    Ref<IUnknown> session;
    if (!CreateSession(dataSource, &session.p, false) || !session.p) return false;
    CStringArray names;
    if (!iOleDbIndexNames(&names, columns)) return true;
    IRbl current;
    // When m_rblGhostCols has rows they stand for the table's present columns, and the data source
    // is not asked for them.
    if (!m_rblGhostCols.isempty()) {
        current.copy(m_rblGhostCols);
    } else if (!tableColumns(dataSource, table, &current)) {
        PrintError(L"Could not retrieve table columns");
        return false;
    }
    CStringArray existing;
    iOleDbIndexNames(&existing, current);
    bool hasPk = hasPrimaryKey(current);
    Ref<IIndexDefinition> definition;
    // A script needs statement text, which the interface cannot give, so ufScript rules it out. If
    // the provider lacks the interface, definition stays null and every later step falls back to
    // SQL.
    if ((m_bPreferOledbInterfaces || P::m_bVfp) && !(mode & ufScript))
        session->QueryInterface(IID_IIndexDefinition, definition.out());
    const CString quotedTable = P::sqlIdLiteral(table, true);
    if (quotedTable.IsEmpty()) return false;
    // A new table has no earlier indexes to compare with or drop.
    if (!(mode & ufNewTable)) {
        if (!(mode & ufReplaceIndexes)) {
            IRbl catalogue;
            if (GetIndexes(&catalogue, dataSource, table))
                for (int i = 0; i < catalogue.count(); ++i) {
                    const IRb row = catalogue.getatk(i);
                    if (CString(row.find(430)).CompareNoCase(table) != 0) continue;
                    const CString known(row.find(415));
                    // Runs backwards because RemoveAt moves the later names down; going forwards,
                    // the name after a removed one would be missed.
                    for (INT_PTR n = names.GetSize() - 1; n >= 0; --n)
                        if (names[n].CompareNoCase(known) == 0) names.RemoveAt(n);
                }
        } else if (!dropExisting(dataSource, table, quotedTable, names, current, definition.p, mode, &hasPk)) {
            return false;
        }
    }
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        // A second check beside the catalogue, by the names found in the column list; it still
        // holds if GetIndexes fails. With ufReplaceIndexes the old ones were dropped above, so
        // they must be created again.
        const bool kept = !(mode & ufNewTable) && !(mode & ufReplaceIndexes) && listed(existing, names[i]);
        if (kept || sqliteAutoIndex(names[i])) continue;
        if (!createIndex(dataSource, table, quotedTable, names[i], columns, definition.p, mode, &hasPk)) return false;
    }
    return true;
}
