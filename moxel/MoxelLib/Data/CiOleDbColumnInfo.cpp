// Column information: IColumnsInfo, the optional column metadata rowset and the table's schema
// rowsets, turned into column descriptions.
#include "CiOleDbColumnInfo.h"
#include "CiMoxelOleDbEngine.h"
#include "OleDbIds.h"
#include "OleDbSchemaRows.h"
#include "iOleDbError.h"
#include "iOleDbProvider.h"
#include "iOleDbTypes.h"
#include "imsg.h"
#include "rb.h"

#include <vector>


// Gathers what is known about each column of a rowset and turns it into a chain of coded values.
// Get loads the provider's column array first; with a session it adds one Detail per column,
// filled by readMetadata and then by readSchemas for the table that lookupTable settles on.
// Details are matched to columns by ordinal or name through Find, and each fact carries a flag or
// a list, so describe can leave out what was not learned. An optional interface that is absent
// counts as success, while a failed read makes the constructor set the count to -1.
IMPLEMENT_DYNAMIC(CiOleDbColumnInfo, CObject)

const short CiOleDbColumnInfo::m_aktIndex[6] = {415, 413, 450, 451, 452, 453};

namespace {

using oledbid::SchemaRows;

// Column description codes.
enum : short {
    // These numbers are the codes written into a column description. The six index codes are
    // repeated as plain numbers in m_aktIndex above, so a change to one of them has to be made in
    // both places.
    cName = 1, cIdName = 5, cType = 70, cOrdinal = 90, cFlags = 91, cSize = 93, cIdProp = 95, cIdGuid = 105,
    cPrecision = 280, cScale = 281, cAutoIncrement = 290, cIsUnique = 291, cKeyColumnBool = 292, cIsNullable = 293,
    cDefault = 410, cKeyConstraint = 411, cDescription = 412, cIndexExpression = 413, cConstraint = 414,
    cIndexName = 415, cBaseTable = 430, cBaseColumn = 431, cKeyColumn = 440, cIndexOrdinal = 450,
    cPrimaryKey = 451, cIndexUnique = 452, cIndexCollation = 453,
};
// Engine bits cleared from provider flags.
constexpr DWORD kProviderFlagsMask = 0xC1FFFFFF;

// Property ids of the column metadata columns read here.
enum : ULONG { mdNumber = 4, mdBaseColumn = 10, mdBaseTable = 11, mdDefault = 14, mdAutoIncrement = 17,
               mdUnique = 21, mdKeyColumn = 41 };

bool isMetadataId(const DBID& id, ULONG propid)
{
    // The kind is tested first because uGuid and uName are unions: the GUID and the property
    // number may be read only when eKind says that they are the members in use.
    return id.eKind == DBKIND_GUID_PROPID && IsEqualGUID(id.uGuid.guid, oledbid::kColumnMetadata) &&
           id.uName.ulPropid == propid;
}

// The schema rowsets a session offers, with each one's restriction bits.
struct Schemas {
    // The two vectors run in parallel: restrictions[i] belongs to guids[i].
    std::vector<GUID> guids;
    std::vector<ULONG> restrictions;
    bool has(const GUID& g, ULONG* bits) const
    {
        for (size_t i = 0; i < guids.size(); ++i)
            if (IsEqualGUID(guids[i], g)) {
                // Written only on a match, so after a false answer the caller's variable still
                // holds the bits of an earlier schema.
                if (bits) *bits = restrictions[i];
                return true;
            }
        return false;
    }
};

// Opens one schema rowset restricted to the table (and schema, when given and supported) and reads it.
// 0 read, 1 not opened, 2 opened and not read.
int openSchema(IDBSchemaRowset* schemaRowset, const GUID& schema, ULONG bits, int count, int tableIndex,
               const CString& table, const CString& schemaName, SchemaRows* out)
{
    std::vector<VARIANT> restrictions(static_cast<size_t>(count));
    // A slot left as VT_EMPTY puts no restriction on its column.
    for (VARIANT& v : restrictions) VariantInit(&v);
    // Bit n stands for restriction n: tableIndex 2 tests mask 4, tableIndex 5 tests mask 32. When
    // the provider lacks the bit, the rowset is opened without a table restriction and can hold
    // rows of other tables, which the caller must sort out.
    if (bits & (1u << tableIndex)) {
        restrictions[static_cast<size_t>(tableIndex)].vt = VT_BSTR;
        restrictions[static_cast<size_t>(tableIndex)].bstrVal = SysAllocString(table.GetString());
    }
    if (!schemaName.IsEmpty() && (bits & 2u)) {
        restrictions[1].vt = VT_BSTR;
        restrictions[1].bstrVal = SysAllocString(schemaName.GetString());
    }
    oledbid::Ref<IUnknown> rowset;
    const HRESULT hr = schemaRowset->GetRowset(nullptr, schema, static_cast<ULONG>(count), restrictions.data(),
                                               IID_IUnknown, 0, nullptr, rowset.unk());
    // The strings belong to this function, so they are freed whether or not GetRowset succeeded.
    for (VARIANT& v : restrictions) VariantClear(&v);
    if (FAILED(hr) || !rowset) return 1;
    return out->read(rowset.p) ? 0 : 2;
}

} // namespace

CiOleDbColumnInfo::CiOleDbColumnInfo() { CiOleDbColumnInfoZ(); }

CiOleDbColumnInfo::CiOleDbColumnInfo(IUnknown* rowset, IUnknown* session, const wchar_t* table, const wchar_t* schema)
{
    CiOleDbColumnInfoZ();
    if (session) {
        m_bSession = true;
        // The pointer is kept without AddRef, so the session must outlive every call of Get on
        // this object.
        m_pSession = session;
        iOleDbProvider::getTableSchema(table ? table : L"", &m_sTable);
        m_sSchema = schema ? schema : L"";
        // Oracle stores unquoted names in upper case, and the name is handed to the provider as a
        // restriction value.
        if (iOleDbProvider::m_bOracle) m_sTable.MakeUpper();
    }
    // The columns may already be loaded when a later step fails. They stay allocated for the
    // destructor to free, while the count of -1 keeps every loop over the columns from running.
    if (!Get(rowset)) m_nColumns = -1;
}

CiOleDbColumnInfo::~CiOleDbColumnInfo() { Reset(); }

// Leaves the session, table and schema alone, so that Get can reset the object and still know
// where to look for the schema rowsets.
void CiOleDbColumnInfo::CiOleDbColumnInfoZ()
{
    m_nColumns = 0;
    m_pColumns = nullptr;
    m_pDetails = nullptr;
    m_pStrings = nullptr;
}

// The column array and its strings come from the provider and go back through CoTaskMemFree; the
// details are the object's own new[] array. The pointers are nulled at the end, so a second call
// frees nothing twice.
void CiOleDbColumnInfo::Reset()
{
    m_nColumns = 0;
    CoTaskMemFree(m_pColumns);
    CoTaskMemFree(m_pStrings);
    delete[] m_pDetails;
    CiOleDbColumnInfoZ();
}

bool CiOleDbColumnInfo::Get(IUnknown* rowset)
{
    if (!rowset) return false;
    Reset();
    oledbid::Ref<IColumnsInfo> info;
    HRESULT hr = rowset->QueryInterface(IID_IColumnsInfo, info.out());
    if (FAILED(hr)) {
        iprintsyserr(static_cast<DWORD>(hr));
        return false;
    }
    DBORDINAL count = 0;
    hr = info->GetColumnInfo(&count, &m_pColumns, &m_pStrings);
    if (FAILED(hr)) {
        Reset();
        iOleDbSetError(hr);
        return false;
    }
    m_nColumns = static_cast<int>(count);
    // The mask 0xC1FFFFFF clears bits 25 to 29 and keeps all the others.
    for (int i = 0; i < m_nColumns; ++i) m_pColumns[i].dwFlags &= kProviderFlagsMask;
    // Without a session m_pDetails stays null, which describe takes as the sign to report the
    // provider's column information alone.
    if (m_nColumns == 0 || !m_bSession) return true;
    m_pDetails = new Detail[static_cast<size_t>(m_nColumns)];
    if ((!iOleDbProvider::m_bOracleDriver || iOleDbProvider::m_bOdbc) && !readMetadata(rowset)) return false;
    // A copy, because lookupTable may replace the schema with the one found in a query's base
    // table name; m_sSchema keeps what the constructor was given.
    CString schema = m_sSchema;
    const CString table = lookupTable(&schema);
    // No single table stands behind the columns, which is no error: the facts from readMetadata
    // are kept and the schema rowsets are not read.
    if (table.IsEmpty()) return true;
    return readSchemas(table, schema);
}

// The optional IColumnsRowset facts: defaults, auto-increment, unique, key, base table and column.
bool CiOleDbColumnInfo::readMetadata(IUnknown* rowset)
{
    oledbid::Ref<IColumnsRowset> columnsRowset;
    if (FAILED(rowset->QueryInterface(IID_IColumnsRowset, columnsRowset.out()))) return true;
    static const ULONG wanted[] = {mdDefault, mdAutoIncrement, mdUnique, mdKeyColumn, mdBaseTable, mdBaseColumn};
    DBORDINAL available = 0;
    DBID* ids = nullptr;
    if (FAILED(columnsRowset->GetAvailableColumns(&available, &ids))) return true;
    DBID kept[10];
    ULONG keptCount = 0;
    // One id equals at most one wanted property, so each pass adds no more than one entry and the
    // bound of 10 in the loop condition holds for the array.
    for (DBORDINAL i = 0; i < available && keptCount < 10; ++i)
        for (ULONG propid : wanted)
            if (isMetadataId(ids[i], propid)) kept[keptCount++] = ids[i];
    // The copies in kept outlive this array: isMetadataId admits only ids that hold their GUID and
    // number inline, with no pointer into the freed memory.
    CoTaskMemFree(ids);
    if (!keptCount) return true;
    oledbid::Ref<IUnknown> metadata;
    const HRESULT hr = columnsRowset->GetColumnsRowset(nullptr, keptCount, kept, IID_IUnknown, 0, nullptr, metadata.unk());
    if (FAILED(hr)) {
        Reset();
        iOleDbSetError(hr);
        return false;
    }
    // The metadata rowset is described by this same class. The null session ends that inner Get
    // after the plain column information, so it never comes back to readMetadata.
    CiOleDbColumnInfo info(metadata.p, nullptr, nullptr, nullptr);
    IRbl rows;
    if (info.m_nColumns < 0 || !iOleDbGetTableCi(&rows, info, metadata.p, nullptr, DB_NULL_HCHAPTER, true)) return false;
    auto find = [&](ULONG propid) {
        for (int c = 0; c < info.m_nColumns; ++c)
            if (isMetadataId(info[c].columnid, propid)) return c;
        return -1;
    };
    // The ordinal is not among the wanted ids, since those name only the optional columns; it is
    // looked for in the rowset that came back. A position of -1 means that the rowset lacks the
    // column.
    const int number = find(mdNumber), def = find(mdDefault), autoInc = find(mdAutoIncrement),
              unique = find(mdUnique), key = find(mdKeyColumn), baseTable = find(mdBaseTable),
              baseColumn = find(mdBaseColumn);
    // Without ordinals no row can be tied to a column, so every fact stays unknown and the read
    // still succeeds.
    if (number < 0) return true;
    for (int r = 0; r < rows.count(); ++r) {
        const IRb row = rows.getatk(r);
        // Ordinals are not array positions: in a rowset without a bookmark column, ordinal 1 sits
        // at index 0.
        const int index = Find(static_cast<ULONG>(static_cast<long>(row.nth(number))));
        if (index < 0) continue;
        Detail& d = m_pDetails[index];
        // Here a flag says that the metadata rowset has the column, not that this row holds a
        // value in it.
        if (def >= 0) d.defaultKnown = true, d.defaultValue = row.nth(def);
        if (autoInc >= 0) d.autoIncrementKnown = true, d.autoIncrement = static_cast<long>(row.nth(autoInc)) != 0;
        if (unique >= 0) d.uniqueKnown = true, d.unique = static_cast<long>(row.nth(unique)) != 0;
        if (key >= 0) d.keyColumnKnown = true, d.keyColumn = static_cast<long>(row.nth(key)) != 0;
        if (baseTable >= 0) d.baseTableKnown = true, d.baseTable = static_cast<CString>(row.nth(baseTable));
        if (baseColumn >= 0) d.baseColumnKnown = true, d.baseColumn = static_cast<CString>(row.nth(baseColumn));
    }
    return true;
}

// The table whose schema rowsets describe these columns: the object's own, or the one base table of
// a query whose columns all keep their base names.
CString CiOleDbColumnInfo::lookupTable(CString* schema) const
{
    if (!m_sTable.IsEmpty()) return m_sTable;
    CStringArray tables, columns;
    for (int i = 0; i < m_nColumns; ++i) {
        const Detail& d = m_pDetails[i];
        const CString name = m_pColumns[i].pwszName ? m_pColumns[i].pwszName : L"";
        // A computed or renamed column ends the search. For example, a column shown as Total over
        // the base column Amount gives an empty name, and so no schema facts for the whole query.
        if (!d.baseColumnKnown || d.baseColumn.CompareNoCase(name) != 0) return CString();
        bool seen = false;
        for (int t = 0; t < tables.GetSize() && !seen; ++t) seen = tables[t] == d.baseTable;
        if (!seen && d.baseTableKnown && !d.baseTable.IsEmpty()) tables.Add(d.baseTable);
        seen = false;
        for (int c = 0; c < columns.GetSize() && !seen; ++c) seen = columns[c] == d.baseColumn;
        if (!seen) columns.Add(d.baseColumn);
    }
    // Distinct base columns are counted to catch repeats: three result columns over Id, Name and
    // Id pass the name test but collect only two entries, and 2 differs from 3.
    if (tables.GetSize() != 1 || columns.GetSize() != m_nColumns) return CString();
    CString bare;
    const CString tableSchema = iOleDbProvider::getTableSchema(tables[0], &bare);
    if (!tableSchema.IsEmpty()) *schema = tableSchema;
    return bare;
}

bool CiOleDbColumnInfo::readSchemas(const CString& table, const CString& schema)
{
    oledbid::Ref<IDBSchemaRowset> schemaRowset;
    // A session without schema rowsets is accepted, but one that has the interface and fails to
    // list its schemas makes the whole read fail.
    if (FAILED(m_pSession->QueryInterface(IID_IDBSchemaRowset, schemaRowset.out()))) return true;
    ULONG count = 0;
    GUID* guids = nullptr;
    ULONG* bits = nullptr;
    if (FAILED(schemaRowset->GetSchemas(&count, &guids, &bits))) return false;
    Schemas offered;
    offered.guids.assign(guids, guids + count);
    offered.restrictions.assign(bits, bits + count);
    CoTaskMemFree(guids);
    CoTaskMemFree(bits);
    ULONG b = 0;

    // COLUMNS: defaults and descriptions by ordinal.
    if (offered.has(oledbid::kSchemaColumns, &b)) {
        // The rows below are matched by ordinal alone, with no look at their table name, so this
        // schema is of use only if the provider can restrict it to the table.
        if (!(b & 4u)) return false;
        SchemaRows s;
        const int opened = openSchema(schemaRowset.p, oledbid::kSchemaColumns, b, 4, 2, table, schema, &s);
        if (opened == 2) return false;
        if (opened == 0) {
            const int ordinal = s.column(L"ORDINAL_POSITION"), hasDefault = s.column(L"COLUMN_HASDEFAULT"),
                      def = s.column(L"COLUMN_DEFAULT"), description = s.column(L"DESCRIPTION");
            if (ordinal < 0) return false;
            for (int r = 0; r < s.rows.count(); ++r) {
                const int index = Find(static_cast<ULONG>(s.number(r, ordinal)));
                if (index < 0) continue;
                Detail& d = m_pDetails[index];
                if (description >= 0 && s.isValue(r, description))
                    d.descriptionKnown = true, d.description = s.text(r, description);
                // This runs after readMetadata, so a default found here replaces the one taken
                // from the column metadata.
                if (hasDefault >= 0 && def >= 0 && s.truth(r, hasDefault))
                    d.defaultKnown = true, d.defaultValue = s.cell(r, def);
            }
        }
    }
    auto columnOf = [&](SchemaRows& s, int r, int tableColumn, int nameColumn) {
        // Needed because the provider may have ignored the table restriction. The table name is
        // compared without regard to case, but Find wants the column name in its exact case.
        if (s.text(r, tableColumn).CompareNoCase(table) != 0) return -1;
        return Find(s.text(r, nameColumn).GetString());
    };
    // Keys: the key column usage when offered, else the primary keys. The last row for a column wins.
    auto readKeys = [&](const GUID& guid, int count, int tableIndex, const wchar_t* ordinalName,
                        const wchar_t* constraintName, bool primary) {
        SchemaRows s;
        // The bits in b are captured by reference, so has must have succeeded for this same schema
        // just before the call. Unlike COLUMNS, a rowset that opens but cannot be read is passed
        // over and the key facts stay unknown.
        if (openSchema(schemaRowset.p, guid, b, count, tableIndex, table, schema, &s) != 0) return true;
        const int t = s.column(L"TABLE_NAME"), c = s.column(L"COLUMN_NAME"), o = s.column(ordinalName),
                  n = s.column(constraintName);
        if (t < 0 || c < 0 || o < 0) return false;
        for (int r = 0; r < s.rows.count(); ++r) {
            const int index = columnOf(s, r, t, c);
            if (index < 0) continue;
            Detail& d = m_pDetails[index];
            d.keyPositionKnown = true, d.keyPosition = s.number(r, o);
            // The key position is already stored at this point, so a primary key without a name
            // still reports its columns.
            if (n < 0 || (primary && !s.isValue(r, n))) continue;
            if (primary)
                d.primaryKeyNameKnown = true, d.primaryKeyName = s.text(r, n);
            else
                d.keyConstraintKnown = true, d.keyConstraint = s.text(r, n);
        }
        return true;
    };
    // The primary keys are tried only when key column usage is not offered at all; an offered one
    // that fails to open does not lead there.
    if (offered.has(oledbid::kSchemaKeyColumnUsage, &b)) {
        if (!readKeys(oledbid::kSchemaKeyColumnUsage, 7, 5, L"ORDINAL_POSITION", L"CONSTRAINT_NAME", false)) return false;
    } else if (offered.has(oledbid::kSchemaPrimaryKeys, &b)) {
        if (!readKeys(oledbid::kSchemaPrimaryKeys, 3, 2, L"ORDINAL", L"PK_NAME", true)) return false;
    }
    if (offered.has(oledbid::kSchemaConstraintColumnUsage, &b)) {
        SchemaRows s;
        if (openSchema(schemaRowset.p, oledbid::kSchemaConstraintColumnUsage, b, 7, 2, table, schema, &s) == 0) {
            const int t = s.column(L"TABLE_NAME"), c = s.column(L"COLUMN_NAME"), n = s.column(L"CONSTRAINT_NAME");
            if (t < 0 || c < 0 || n < 0) return false;
            for (int r = 0; r < s.rows.count(); ++r) {
                const int index = columnOf(s, r, t, c);
                if (index < 0) continue;
                m_pDetails[index].constraintsKnown = true;
                m_pDetails[index].constraints.Add(s.text(r, n));
            }
        }
    }
    if (offered.has(oledbid::kSchemaIndexes, &b)) {
        SchemaRows s;
        if (openSchema(schemaRowset.p, oledbid::kSchemaIndexes, b, 5, 4, table, schema, &s) == 0) {
            const int c = s.column(L"COLUMN_NAME"), t = s.column(L"TABLE_NAME"), n = s.column(L"INDEX_NAME"),
                      o = s.column(L"ORDINAL_POSITION"), pk = s.column(L"PRIMARY_KEY"), u = s.column(L"UNIQUE"),
                      coll = s.column(L"COLLATION"), e = s.column(L"EXPRESSION");
            if (c < 0 || t < 0 || n < 0 || o < 0) return false;
            const bool markPrimary = (iOleDbProvider::m_bOracle && u >= 0 && pk >= 0) ||
                                     (iOleDbProvider::m_bAccess && iOleDbProvider::m_bOdbc);
            for (int r = 0; r < s.rows.count(); ++r) {
                const int index = columnOf(s, r, t, c);
                if (index < 0) continue;
                Detail& d = m_pDetails[index];
                const CString name = s.text(r, n);
                // A column gets one entry for each index row that names it, so a column in two
                // indexes has two. Names and ordinals grow together, and the lists for uniqueness,
                // collation and expression either keep pace with them or stay empty when the
                // rowset lacks that column.
                d.indexNames.Add(name);
                d.indexOrdinals.Add(s.number(r, o));
                if (u >= 0) d.indexUnique.Add(s.truth(r, u));
                if (pk >= 0) d.indexPrimary.Add(s.truth(r, pk));
                if (coll >= 0) d.indexCollations.Add(static_cast<short>(s.number(r, coll)));
                if (e >= 0) d.indexExpressions.Add(s.text(r, e));
                if (markPrimary && u >= 0 && s.truth(r, u) && (name.Right(3) == L"_PK" || name == L"PrimaryKey")) {
                    if (d.indexPrimary.GetSize() == d.indexNames.GetSize())
                        d.indexPrimary[d.indexPrimary.GetSize() - 1] = true;
                    else
                        d.indexPrimary.Add(true);
                }
            }
        }
    }
    return true;
}

bool CiOleDbColumnInfo::GetInfoRbl(IRbl* columns) const
{
    // Emptied first, so a caller may reuse its list. With a count of 0 or -1 the result is an
    // empty list and still true.
    columns->empty();
    for (int i = 0; i < m_nColumns; ++i) {
        IRb column;
        describe(&column, i);
        columns->append(&column);
    }
    return true;
}

void CiOleDbColumnInfo::describe(IRb* column, int index) const
{
    const DBCOLUMNINFO& c = m_pColumns[index];
    // The helpers built on set serve codes that occur once in a description; those built on append
    // serve codes that repeat, such as constraints and indexes.
    auto setText = [&](const CString& text, short code) { column->set(IRb(text), code); };
    auto setLong = [&](long value, short code) { column->set(IRb(value), code); };
    auto setShort = [&](short value, short code) { column->set(IRb(value), code); };
    auto addText = [&](const CString& text, short code) { column->append(code, text.GetString(), RTNONE); };
    auto addLong = [&](long value, short code) { column->append(code, value, RTNONE); };
    CString name = c.pwszName ? c.pwszName : L"";
    if (name.IsEmpty() && (c.dwFlags & DBCOLUMNFLAGS_ISBOOKMARK)) name = L"Bookmark";
    setText(name, cName);
    setLong(static_cast<long>(c.iOrdinal), cOrdinal);
    setLong(static_cast<long>(c.dwFlags), cFlags);
    setLong(static_cast<long>(c.ulColumnSize), cSize);
    setShort(static_cast<short>(c.wType), cType);
    setShort(c.bPrecision, cPrecision);
    setShort(c.bScale, cScale);
    const DBID& id = c.columnid;
    if (id.eKind == DBKIND_GUID_NAME || id.eKind == DBKIND_NAME || id.eKind == DBKIND_PGUID_NAME)
        setText(id.uName.pwszName ? id.uName.pwszName : L"", cIdName);
    if (id.eKind == DBKIND_GUID_PROPID || id.eKind == DBKIND_PGUID_PROPID || id.eKind == DBKIND_PROPID)
        setLong(static_cast<long>(id.uName.ulPropid), cIdProp);
    if (id.eKind == DBKIND_GUID_PROPID || id.eKind == DBKIND_GUID || id.eKind == DBKIND_PGUID_PROPID) {
        // The PGUID kinds hold a pointer to the GUID where the others hold the GUID itself, so
        // reading the wrong member would take an address for an identifier.
        const GUID& guid = id.eKind == DBKIND_PGUID_PROPID ? *id.uGuid.pguid : id.uGuid.guid;
        LPOLESTR text = nullptr;
        if (SUCCEEDED(StringFromCLSID(guid, &text))) setText(text, cIdGuid);
        CoTaskMemFree(text);
    }
    if (!m_pDetails) return;
    const Detail& d = m_pDetails[index];
    // A known default is written even when it comes to nothing: 0, NULL and '' all give an empty
    // text, while 5 stays 5. An unknown default leaves the code out altogether.
    if (d.defaultKnown) {
        const CString text = d.defaultValue.isempty() ? CString() : static_cast<CString>(d.defaultValue);
        const int t = d.defaultValue.type();
        if (d.defaultValue.isempty() || t == RBNIL || t == RBVOID || text.IsEmpty() || text == L"NULL" ||
            text == L"0" || text == L"''")
            setText(CString(), cDefault); // no default worth writing
        else
            setText(text, cDefault);
    }
    // On Visual FoxPro a four-byte integer column whose known default is an empty string counts as
    // auto-incrementing, even when the metadata did not say so.
    const bool vfpCounter = iOleDbProvider::m_bVfp && c.wType == DBTYPE_I4 && d.defaultKnown &&
                            (d.defaultValue.type() == RBWSTR || d.defaultValue.type() == RTSTR) &&
                            static_cast<CString>(d.defaultValue).IsEmpty();
    if (d.autoIncrementKnown || vfpCounter) setShort(d.autoIncrement || vfpCounter ? 1 : 0, cAutoIncrement);
    if (d.uniqueKnown) setShort(d.unique ? 1 : 0, cIsUnique);
    setShort(1, cIsNullable);
    if (d.keyPositionKnown) setLong(d.keyPosition, cKeyColumn);
    if (d.keyColumnKnown) setShort(d.keyColumn ? 1 : 0, cKeyColumnBool);
    if (d.keyConstraintKnown) setText(d.keyConstraint, cKeyConstraint);
    for (int i = 0; i < d.constraints.GetSize(); ++i) addText(d.constraints[i], cConstraint);
    if (d.descriptionKnown) setText(d.description, cDescription);
    if (d.baseTableKnown) setText(d.baseTable, cBaseTable);
    if (d.baseColumnKnown) setText(d.baseColumn, cBaseColumn);
    // Each index opens with its name and its other values follow, so that a reader can tell where
    // the next index begins.
    for (int i = 0; i < d.indexNames.GetSize(); ++i) {
        addText(d.indexNames[i], cIndexName);
        if (i < d.indexOrdinals.GetSize()) addLong(d.indexOrdinals[i], cIndexOrdinal);
        if (i < d.indexUnique.GetSize()) addLong(d.indexUnique[i] ? 1 : 0, cIndexUnique);
        if (i < d.indexPrimary.GetSize()) {
            // An index also counts as primary when its name equals the primary key's name apart
            // from case, so PK_ORDERS matches pk_orders. That name is known only if the keys came
            // from the primary keys schema.
            const bool primary = d.indexPrimary[i] ||
                                 (d.primaryKeyNameKnown && d.indexNames[i].CompareNoCase(d.primaryKeyName) == 0);
            addLong(primary ? 1 : 0, cPrimaryKey);
        }
        if (i < d.indexCollations.GetSize()) addLong(d.indexCollations[i], cIndexCollation);
        if (i < d.indexExpressions.GetSize()) addText(d.indexExpressions[i], cIndexExpression);
    }
}

int CiOleDbColumnInfo::Find(const DBID& id) const
{
    for (int i = 0; i < m_nColumns; ++i)
        if (iOleDbDBIDCmp(m_pColumns[i].columnid, id) == 0) return i;
    return -1;
}

int CiOleDbColumnInfo::Find(ULONG ordinal) const
{
    for (int i = 0; i < m_nColumns; ++i)
        if (m_pColumns[i].iOrdinal == ordinal) return i;
    return -1;
}

int CiOleDbColumnInfo::Find(const wchar_t* name) const
{
    if (!name) return -1;
    // Columns without a name are skipped, so an empty name finds nothing.
    for (int i = 0; i < m_nColumns; ++i)
        if (m_pColumns[i].pwszName && *m_pColumns[i].pwszName && wcscmp(m_pColumns[i].pwszName, name) == 0) return i;
    return -1;
}

void CiOleDbColumnInfo::Print() const
{
    iprintf(L"\n\nColumn information for Data Sources (%d columns):", m_nColumns);
    if (m_nColumns <= 0) return;
    iprintf(L"\n%-32s %-8s %-8s %-8s %-8s %-8s %-8s %-8s", L"Name", L"Ordinal", L"Flags", L"Size", L"Type", L"Prec.",
            L"Scale", L"Id");
    for (int i = 0; i < m_nColumns; ++i) {
        const DBCOLUMNINFO& c = m_pColumns[i];
        // Ordinal and size are 64 bits wide in 64-bit builds, so they are cast to match the %d of
        // a variable argument list.
        iprintf(L"\n%-32ls %-8d %-8d %-8d %-8d %-8d %-8d %-8s", c.pwszName ? c.pwszName : L"",
                static_cast<int>(c.iOrdinal), static_cast<int>(c.dwFlags), static_cast<int>(c.ulColumnSize),
                static_cast<int>(c.wType), static_cast<int>(c.bPrecision), static_cast<int>(c.bScale),
                iOleDbDBIDStr(c.columnid).GetString());
    }
}
