// The catalogue of a data source: its tables and views, and the indexes of one table, from the
// provider's schema rowsets.
#include "CiMoxelOleDbEngine.h"
#include "CiOleDbColumnInfo.h"
#include "OleDbIds.h"
#include "OleDbSchemaRows.h"
#include "iOleDbError.h"
#include "iOleDbProvider.h"
#include "PrintMessage.h"
#include "imsg.h"
#include "rb.h"

#include <vector>


namespace {

// Tags for the values in the returned rows: GetTables writes the first two, GetIndexes the others.
// A reader finds a value by its number, so the numbers are part of the result format.
enum : short { cName = 1, cTableType = 2, cIndexName = 415, cBaseTable = 430, cBaseColumn = 431, cIndexOrdinal = 450,
               cPrimaryKey = 451, cIndexUnique = 452, cIndexCollation = 453 };

using Catalogue = oledbid::SchemaRows;

// The restriction bits of one schema; false when the provider does not offer it.
bool offers(IDBSchemaRowset* schemaRowset, const GUID& schema, ULONG* bits)
{
    // The GUIDs and the restriction masks come back as two parallel arrays, so entry i of one
    // belongs to entry i of the other. *bits is written only on a match; callers start it at 0.
    ULONG count = 0;
    GUID* guids = nullptr;
    ULONG* restrictions = nullptr;
    if (FAILED(schemaRowset->GetSchemas(&count, &guids, &restrictions))) return false;
    bool found = false;
    for (ULONG i = 0; i < count && !found; ++i)
        if (IsEqualGUID(guids[i], schema)) {
            found = true;
            *bits = restrictions[i];
        }
    // The provider allocates both arrays with the COM task allocator and the caller must free
    // them. CoTaskMemFree accepts null, so an empty answer needs no special case.
    CoTaskMemFree(guids);
    CoTaskMemFree(restrictions);
    return found;
}

// Restrictions as VARIANTs, freed at the end of their scope.
struct Restrictions {
    // The strings in here are owned. Copying a VARIANT copies only its pointer, so a copied
    // Restrictions would free the same strings twice; keep one object per GetRowset call.
    std::vector<VARIANT> values;
    // VT_EMPTY at a position means "not restricted", so positions that are never set have no
    // effect on the query.
    explicit Restrictions(size_t n) : values(n)
    {
        for (VARIANT& v : values) VariantInit(&v);
    }
    ~Restrictions()
    {
        for (VARIANT& v : values) VariantClear(&v);
    }
    // The index is the zero-based position in the schema's restriction list. The old value is not
    // freed first, so set a position at most once.
    void set(size_t index, const CString& text)
    {
        values[index].vt = VT_BSTR;
        values[index].bstrVal = SysAllocString(text.GetString());
    }
};

// The first three names must match whole, the others anywhere in the name: "mdsys" becomes "MDSYS"
// and is caught by "SYS", while "xdb2" does not match "XDB".
bool isSystemSchema(const CString& schema)
{
    CString upper = schema;
    upper.MakeUpper();
    return upper == L"ANONYMOUS" || upper == L"XDB" || upper == L"FLOWS_FILES" || upper.Find(L"APEX_") >= 0 ||
           upper.Find(L"OUTLN") >= 0 || upper.Find(L"SYS") >= 0 || upper.Find(L"$") >= 0;
}

} // namespace

// Supplies the schemas over which GetTables loops, one query for each. It decides by the static
// provider settings, which must already describe this data source.
bool CiMoxelOleDbEngine::listSchemas(CStringArray* schemas, IUnknown* schemaRowset, bool all)
{
    schemas->RemoveAll();
    const CString defaultSchema = iOleDbProvider::getDefaultSchema();
    if (!iOleDbProvider::m_bOracle || iOleDbProvider::m_bDefaultSchemaOnly) {
        // This single entry may be an empty string. GetTables then sets no schema restriction and
        // leaves the table names without a prefix.
        schemas->Add(defaultSchema);
        return true;
    }
    oledbid::Ref<IDBSchemaRowset> schema;
    if (FAILED(schemaRowset->QueryInterface(IID_IDBSchemaRowset, schema.out()))) return false;
    oledbid::Ref<IUnknown> rowset;
    HRESULT hr = schema->GetRowset(nullptr, oledbid::kSchemaSchemata, 0, nullptr, IID_IUnknown, 0, nullptr, rowset.unk());
    if (FAILED(hr) || !rowset) {
        PrintError(hr, L"Could not retrieve DBSCHEMA_SCHEMATA.");
        return false;
    }
    Catalogue c;
    if (!c.read(rowset.p)) {
        PrintError(L"Could not retrieve schema. You may need to reinitialize the data source.");
        return false;
    }
    const int name = c.column(L"SCHEMA_NAME");
    if (name < 0) {
        PrintError(L"Invalid IDBSchemaRowset column information.");
        return false;
    }
    for (int r = 0; r < c.rows.count(); ++r) {
        const CString s = Catalogue::text(c.rows.getatk(r), name);
        // The default schema is kept even when its name looks like a system one, so a user
        // connected as SYSTEM still sees that schema.
        if (all || s.CompareNoCase(defaultSchema) == 0 || !isSystemSchema(s)) schemas->Add(s);
    }
    return true;
}

// Runs one schema query per entry of listSchemas and collects the rows in one list. A failure at a
// later schema returns false with the rows of the earlier ones still in the list, so use the list
// only after true.
bool CiMoxelOleDbEngine::GetTables(IRbl* tables, IUnknown* dataSource, bool all)
{
    tables->empty();
    oledbid::Ref<IUnknown> session;
    if (!CreateSession(dataSource, session.unk(), false)) return false;
    oledbid::Ref<IDBSchemaRowset> schemaRowset;
    if (FAILED(session->QueryInterface(IID_IDBSchemaRowset, schemaRowset.out()))) {
        PrintMessage(L"\nWARNING: IDBSchemaRowset not supported.  Cannot list tables.", true, false, true, false);
        return false;
    }
    const CString defaultSchema = iOleDbProvider::getDefaultSchema();
    CStringArray schemas;
    if (!listSchemas(&schemas, schemaRowset.p, all)) return false;
    for (int i = 0; i < schemas.GetSize(); ++i) {
        const CString& s = schemas[i];
        // The four positions of the tables schema are catalog, schema, table name and table type.
        // The object is new for each pass, so no restriction carries over to the next schema.
        Restrictions restrictions(4);
        ULONG count = 0;
        // With an empty schema and no wish for tables only, count stays 0 and GetRowset gets a
        // null array: a plain query that does not depend on the provider's restriction masks.
        if (!s.IsEmpty() || m_bListTablesOnly) {
            ULONG bits = 0;
            if (!offers(schemaRowset.p, oledbid::kSchemaTables, &bits)) return false;
            count = 4;
            // Bit n of the mask says that position n can be restricted: 2 is bit 1, the schema,
            // and 8 is bit 3, the type. An unsupported position must stay empty, since a provider
            // may refuse the whole call.
            if (!s.IsEmpty() && (bits & 2u)) restrictions.set(1, s);
            if (m_bListTablesOnly && !all && (bits & 8u)) restrictions.set(3, L"TABLE");
        }
        oledbid::Ref<IUnknown> rowset;
        const HRESULT hr = schemaRowset->GetRowset(nullptr, oledbid::kSchemaTables, count,
                                                   count ? restrictions.values.data() : nullptr, IID_IUnknown, 0,
                                                   nullptr, rowset.unk());
        if (FAILED(hr) || !rowset) {
            PrintError(hr, L"Could not retrieve DBSCHEMA_TABLES.");
            return false;
        }
        Catalogue c;
        if (!c.read(rowset.p)) {
            PrintError(L"Could not retrieve DBSCHEMA information for rowset.");
            return false;
        }
        const int type = c.column(L"TABLE_TYPE"), name = c.column(L"TABLE_NAME"), schema = c.column(L"TABLE_SCHEMA");
        if (type < 0 || name < 0 || schema < 0) {
            PrintError(L"Invalid IDBSchemaRowset column information.");
            return false;
        }
        for (int r = 0; r < c.rows.count(); ++r) {
            const IRb row = c.rows.getatk(r);
            const CString rowType = Catalogue::text(row, type), rowSchema = Catalogue::text(row, schema);
            CString rowName = Catalogue::text(row, name);
            const bool inDefault = rowSchema.CompareNoCase(defaultSchema) == 0;
            // With default schema SCOTT, table EMP of HR is listed as "HR.EMP" while EMP of SCOTT
            // stays "EMP". The prefix keeps equal names from different schemas apart.
            if (!s.IsEmpty() && !rowSchema.IsEmpty() && !inDefault) rowName = rowSchema + L"." + rowName;
            CString lowerName = rowName;
            lowerName.MakeLower();
            // Other types, such as synonyms, pass only when they lie in the default schema and a
            // schema was asked for.
            bool keep = rowType.CompareNoCase(L"TABLE") == 0 || rowType.CompareNoCase(L"VIEW") == 0 ||
                        (!s.IsEmpty() && inDefault);
            // This test must follow the one above, as it also removes rows of the default schema.
            // Only the all flag overrides it.
            if (rowSchema.CompareNoCase(L"SYS") == 0 || rowSchema.CompareNoCase(L"INFORMATION_SCHEMA") == 0 ||
                lowerName.Find(L"sysdac_") >= 0)
                keep = false;
            if (keep || all) tables->append(IRb(cTableType, rowType.GetString(), cName, rowName.GetString(), RTNONE));
        }
    }
    tables->reset();
    return true;
}

// Gives one row per index column, not per index: an index over two columns yields two rows with
// the same cIndexName, told apart by cIndexOrdinal.
bool CiMoxelOleDbEngine::GetIndexes(IRbl* indexes, IUnknown* dataSource, const CString& table)
{
    indexes->empty();
    oledbid::Ref<IUnknown> session;
    if (!CreateSession(dataSource, session.unk(), false)) return false;
    oledbid::Ref<IDBSchemaRowset> schemaRowset;
    if (FAILED(session->QueryInterface(IID_IDBSchemaRowset, schemaRowset.out()))) {
        PrintMessage(L"\nWARNING: IDBSchemaRowset not supported.  Cannot list indexes.", true, false, true, false);
        return false;
    }
    CString bare;
    const CString schema = iOleDbProvider::getTableSchema(table, &bare);
    ULONG bits = 0;
    if (!offers(schemaRowset.p, oledbid::kSchemaIndexes, &bits)) return false;
    // The indexes schema has five positions; 4 is the table name (bit value 16) and 1 the schema
    // (bit value 2). All five are always passed, the unset ones as VT_EMPTY.
    Restrictions restrictions(5);
    if (bits & 16u) restrictions.set(4, table);
    if (!schema.IsEmpty() && (bits & 2u)) restrictions.set(1, schema);
    oledbid::Ref<IUnknown> rowset;
    const HRESULT hr = schemaRowset->GetRowset(nullptr, oledbid::kSchemaIndexes, 5, restrictions.values.data(),
                                               IID_IUnknown, 0, nullptr, rowset.unk());
    if (FAILED(hr) || !rowset) {
        PrintError(L"Could not retrieve Schema rowset.");
        return false;
    }
    Catalogue c;
    if (!c.read(rowset.p)) return false;
    const int name = c.column(L"INDEX_NAME"), tableName = c.column(L"TABLE_NAME"), column = c.column(L"COLUMN_NAME"),
              ordinal = c.column(L"ORDINAL_POSITION"), primary = c.column(L"PRIMARY_KEY"), unique = c.column(L"UNIQUE"),
              collation = c.column(L"COLLATION");
    // These four columns are required. The three others are optional: if the provider lacks one,
    // its id is left out of the row instead of being given a made-up value.
    if (name < 0 || tableName < 0 || column < 0 || ordinal < 0) return false;
    for (int r = 0; r < c.rows.count(); ++r) {
        const IRb row = c.rows.getatk(r);
        IRb index(cBaseTable, Catalogue::text(row, tableName).GetString(), cBaseColumn,
                  Catalogue::text(row, column).GetString(), cIndexName, Catalogue::text(row, name).GetString(),
                  cIndexOrdinal, static_cast<long>(row.nth(ordinal)), RTNONE);
        // Any nonzero value becomes 1, so VARIANT_TRUE, which is -1, is stored as 1.
        if (unique >= 0) index.append(cIndexUnique, static_cast<long>(row.nth(unique)) ? 1L : 0L, RTNONE);
        if (primary >= 0) index.append(cPrimaryKey, static_cast<long>(row.nth(primary)) ? 1L : 0L, RTNONE);
        // This is a sort direction and not a flag, so the number goes through unchanged.
        if (collation >= 0) index.append(cIndexCollation, static_cast<long>(row.nth(collation)), RTNONE);
        indexes->append(&index);
    }
    indexes->reset();
    return true;
}
