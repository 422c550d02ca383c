// Type lists of a target database (its provider's own, the engine's table, or type rows) and the
// choice of a listed type for a column that carries no type name.
#include "CiMoxelOleDbEngine.h"
#include "iOleDbProvider.h"
#include "iOleDbTypeText.h"
#include "iOleDbTypes.h"
#include "OleDbTypeArrays.h"
#include "OleDbRef.h"
#include "PrintMessage.h"
#include <oledberr.h>

#include <algorithm>
#include <climits>
#include <initializer_list>

namespace typelist {

constexpr unsigned kIsLong = DBCOLUMNFLAGS_ISLONG;
constexpr unsigned kIsFixedLength = DBCOLUMNFLAGS_ISFIXEDLENGTH;
constexpr unsigned kKeyColumn = 0x00008000;      // KEYCOLUMN
constexpr unsigned kIsUnique = 0x00800000;        // ISUNIQUE
constexpr unsigned kIsAutoIncrement = 0x04000000; // ISAUTOINCREMENT
constexpr unsigned kBestMatch = 0x08000000;       // BEST_MATCH

// The provider types schema, defined here as the import libraries carry no schema GUIDs.
constexpr GUID kSchemaProviderTypes = {0xc8b5222c, 0x5cf3, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};

using oledbref::Ref;

// The schema rowset's columns the list reads, in binding order.
enum Field { fDataType, fTypeName, fLocalTypeName, fIsLong, fIsFixedLength, fColumnSize, fCreateParams,
             fAutoUnique, fBestMatch, fieldCount };
// Indexed by Field, so the order here must match the enum. A new column goes into both, and its
// place relative to fAutoUnique decides whether it is required.
constexpr const wchar_t* kFieldNames[fieldCount] = {L"DATA_TYPE", L"TYPE_NAME", L"LOCAL_TYPE_NAME", L"IS_LONG",
                                                    L"IS_FIXEDLENGTH", L"COLUMN_SIZE", L"CREATE_PARAMS",
                                                    L"AUTO_UNIQUE_VALUE", L"BEST_MATCH"};
// Works as a count because enum values start at 0: fields 0 to 6 must exist in the rowset, while 7
// and 8 may be absent.
constexpr int kRequiredFields = fAutoUnique; // the last two are read when present

// One bound cell: status, length and a value large enough for a type name.
struct Slot {
    DBSTATUS status;
    DBLENGTH length;
    // All members start at the same offset, so one value offset serves every bound type. boundType
    // decides which member is the valid one for a field.
    union {
        long long number;
        VARIANT_BOOL truth;
        wchar_t text[256];
    };
};

// Asks the provider to convert each column to one of three shapes, so addRow can read number,
// truth or text without checking the column's native type. A new numeric or boolean field needs
// its own case here, or it arrives as text.
DBTYPE boundType(int field)
{
    switch (field) {
    case fDataType:
    case fColumnSize: return DBTYPE_I8;
    case fIsLong:
    case fIsFixedLength:
    case fAutoUnique:
    case fBestMatch: return DBTYPE_BOOL;
    default: return DBTYPE_WSTR;
    }
}

// The rowset's ordinal of each field, 0 when absent.
bool findFields(IRowset* rowset, DBORDINAL ordinals[fieldCount])
{
    oledbref::ColumnInfos info;
    if (FAILED(info.read(rowset))) return false;
    for (int f = 0; f < fieldCount; ++f) {
        // Ordinal 0 belongs to the bookmark column in OLE DB, so it is free to mean "not found".
        // Names are compared case-blind, and if a name occurs twice the last column wins.
        ordinals[f] = 0;
        for (DBORDINAL c = 0; c < info.count; ++c)
            if (info.columns[c].pwszName && _wcsicmp(info.columns[c].pwszName, kFieldNames[f]) == 0)
                ordinals[f] = info.columns[c].iOrdinal;
    }
    for (int f = 0; f < kRequiredFields; ++f)
        if (ordinals[f] == 0) return false;
    return true;
}

HACCESSOR bindFields(IAccessor* accessor, const DBORDINAL ordinals[fieldCount])
{
    DBBINDING bindings[fieldCount] = {};
    DBCOUNTITEM used = 0;
    for (int f = 0; f < fieldCount; ++f) {
        // Absent optional fields get no binding. The bindings are packed, but the offsets below
        // use f, so each value still lands in slots[f]. With AUTO_UNIQUE_VALUE missing, BEST_MATCH
        // uses bindings[7] yet fills slot 8.
        if (ordinals[f] == 0) continue;
        DBBINDING& b = bindings[used++];
        b.iOrdinal = ordinals[f];
        b.obStatus = f * sizeof(Slot) + offsetof(Slot, status);
        b.obLength = f * sizeof(Slot) + offsetof(Slot, length);
        b.obValue = f * sizeof(Slot) + offsetof(Slot, number);
        b.dwPart = DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS;
        // The buffers belong to the caller, so text is copied into the slot and nothing needs
        // freeing for each row.
        b.dwMemOwner = DBMEMOWNER_CLIENTOWNED;
        // The limit is in bytes and includes the terminator. A longer name is cut to fit and
        // reported as truncated, which ok accepts.
        b.cbMaxLen = sizeof(Slot::text);
        b.wType = boundType(f);
    }
    HACCESSOR handle = 0;
    // The row size given here must equal the Slot array that readRows passes to GetData. A zero
    // handle tells readProviderTypes that binding failed.
    if (FAILED(accessor->CreateAccessor(DBACCESSOR_ROWDATA, used, bindings, fieldCount * sizeof(Slot), &handle, nullptr)))
        return 0;
    return handle;
}

bool ok(const Slot& s)
{
    // A null or unconvertible cell fails this test and then reads as empty text, false or 0. A
    // slot that was never bound is still zeroed, which equals DBSTATUS_S_OK, and yields the same
    // defaults through its zero value.
    return s.status == DBSTATUS_S_OK || s.status == DBSTATUS_S_TRUNCATED;
}

CString text(const Slot& s)
{
    return ok(s) ? CString(s.text) : CString();
}

bool truth(const Slot& s)
{
    return ok(s) && s.truth != VARIANT_FALSE;
}

void addRow(const oledbtypes::TypeArrays& out, const Slot slots[fieldCount])
{
    unsigned flags = 0;
    if (truth(slots[fIsLong])) flags |= kIsLong;
    if (truth(slots[fIsFixedLength])) flags |= kIsFixedLength;
    if (truth(slots[fAutoUnique])) flags |= kIsAutoIncrement;
    if (truth(slots[fBestMatch])) flags |= kBestMatch;
    const long long size = ok(slots[fColumnSize]) ? slots[fColumnSize].number : 0;
    // Clamps before narrowing, so an oversized value becomes UINT_MAX instead of wrapping to a
    // small size, and a negative one becomes 0.
    const unsigned size32 = static_cast<unsigned>(std::clamp<long long>(size, 0, UINT_MAX));
    const int type = ok(slots[fDataType]) ? static_cast<int>(slots[fDataType].number) : 0;
    out.add(static_cast<DBTYPEENUM>(type), text(slots[fTypeName]), text(slots[fLocalTypeName]), flags, size32,
            text(slots[fCreateParams]));
}

// Appends every row of the provider types rowset; false when a row cannot be read.
bool readRows(IRowset* rowset, HACCESSOR accessor, const oledbtypes::TypeArrays& out)
{
    for (;;) {
        HROW rows[64];
        HROW* fetched = rows;
        DBCOUNTITEM count = 0;
        // Passing a non-null array pointer makes the provider fill the local array instead of
        // allocating one, so only the row handles have to be released.
        const HRESULT hr = rowset->GetNextRows(DB_NULL_HCHAPTER, 0, 64, &count, &fetched);
        if (FAILED(hr)) return false;
        bool good = true;
        for (DBCOUNTITEM r = 0; r < count && good; ++r) {
            // Zeroed anew for each row, so an unbound optional field reads as false and no value
            // carries over from the previous row.
            Slot slots[fieldCount] = {};
            good = SUCCEEDED(rowset->GetData(rows[r], accessor, slots));
            if (good) addRow(out, slots);
        }
        // Released before either return below, so a failed GetData does not leave the batch's
        // handles held. Rows already added to out stay there.
        if (count) rowset->ReleaseRows(count, rows, nullptr, nullptr, nullptr);
        if (!good) return false;
        // The end-of-rowset code is a success that can come with a last partial batch, so it is
        // tested only after those rows are added. The zero count test also ends the loop if a
        // provider returns no rows without that code.
        if (hr == DB_S_ENDOFROWSET || count == 0) return true;
    }
}

bool readProviderTypes(IUnknown* dataSource, const oledbtypes::TypeArrays& out)
{
    Ref<IDBCreateSession> factory;
    Ref<IUnknown> session;
    if (!dataSource || FAILED(dataSource->QueryInterface(IID_IDBCreateSession, factory.out())) ||
        FAILED(factory->CreateSession(nullptr, IID_IUnknown, reinterpret_cast<IUnknown**>(session.out())))) {
        PrintError(L"Could not open a session on the data source.");
        return false;
    }
    Ref<IDBSchemaRowset> schema;
    HRESULT hr = session->QueryInterface(IID_IDBSchemaRowset, schema.out());
    if (FAILED(hr)) {
        PrintError(hr, L"IDBSchemaRowset not supported.  Cannot obtain types.");
        return false;
    }
    Ref<IRowset> rowset;
    hr = schema->GetRowset(nullptr, kSchemaProviderTypes, 0, nullptr, IID_IRowset, 0, nullptr,
                           reinterpret_cast<IUnknown**>(rowset.out()));
    if (FAILED(hr) || !rowset.p) {
        PrintError(hr, L"Could not retrieve DBSCHEMA_PROVIDER_TYPES.");
        return false;
    }
    DBORDINAL ordinals[fieldCount];
    if (!findFields(rowset.p, ordinals)) {
        PrintError(L"Could not retrieve DBSCHEMA_PROVIDER_TYPES.");
        return false;
    }
    Ref<IAccessor> accessor;
    const HACCESSOR handle = SUCCEEDED(rowset->QueryInterface(IID_IAccessor, accessor.out())) ? bindFields(accessor.p, ordinals) : 0;
    const bool read = handle && readRows(rowset.p, handle, out);
    // Released whether or not the rows could be read, and while the rowset it was created on is
    // still held.
    if (handle) accessor->ReleaseAccessor(handle, nullptr);
    if (!read) PrintError(L"Could not retrieve Schema data from rowset.");
    return read;
}

// The score of one listed type for the column (see iOleDbMatchType).
int typeScore(DBTYPEENUM column, DBTYPEENUM listed)
{
    // An exact match outweighs every substitute. An unrelated type scores 0 here and can gain at
    // most 40 from long, fixed-length and size points, which is below the floor of 50 in
    // iOleDbMatchType; only key points could lift it over.
    if (column == listed) return 100;
    auto among = [listed](std::initializer_list<DBTYPEENUM> types) {
        return std::find(types.begin(), types.end(), listed) != types.end();
    };
    switch (column) {
    case DBTYPE_STR: return listed == DBTYPE_WSTR ? 90 : 0;
    case DBTYPE_WSTR: return listed == DBTYPE_STR ? 80 : 0;
    case DBTYPE_DATE: return listed == DBTYPE_DBDATE ? 80 : 0;
    // Substitution goes one way: a 4-byte real may be stored as an 8-byte one, but an R8 column
    // gets no points for a listed R4.
    case DBTYPE_R4: return listed == DBTYPE_R8 ? 80 : 0;
    case DBTYPE_BOOL: return among({DBTYPE_I1, DBTYPE_I2, DBTYPE_I4}) ? 80 : 0;
    case DBTYPE_I1: return among({DBTYPE_I2, DBTYPE_I4}) ? 80 : 0;
    case DBTYPE_I2: return listed == DBTYPE_I4 ? 80 : 0;
    // The unsigned types accept only signed types that hold their full range: 255 fits I2, while
    // 65535 in the next case needs I4.
    case DBTYPE_UI1: return among({DBTYPE_I2, DBTYPE_I4}) ? 70 : 0;
    case DBTYPE_UI2: return listed == DBTYPE_I4 ? 70 : 0;
    default: return 0;
    }
}

// The points a unique or auto-increment listed type earns from the column's flags.
int keyScore(unsigned c, unsigned same, unsigned other)
{
    // The trailing -5 makes a key-like type a penalty for an ordinary column. With same as
    // auto-increment, a plain column gives -5, a key column 0, an auto-increment column 5, and one
    // with all three flags 15.
    return ((c & same) ? 10 : 0) + ((c & kKeyColumn) ? 5 : 0) + ((c & other) ? 5 : 0) - 5;
}

struct ColumnFacts {
    DBTYPEENUM type;
    unsigned flags;
    unsigned size;
    bool variable;
};

int flagScore(const ColumnFacts& col, unsigned f)
{
    int score = 0;
    // A long type earns 10 for a long column and nothing for others, while a type that is not long
    // earns 1 for either. Ordinary columns thus lean slightly away from long types. The
    // fixed-length test below works the same way with 5 points.
    if ((f & kIsLong) && (col.flags & kIsLong)) score += 10;
    else if (!(f & kIsLong)) score += 1;
    if ((f & kIsFixedLength) && (col.flags & kIsFixedLength)) score += 5;
    else if (!(f & kIsFixedLength)) score += 1;
    if (f & kIsAutoIncrement) score += keyScore(col.flags, kIsAutoIncrement, kIsUnique);
    if (f & kIsUnique) score += keyScore(col.flags, kIsUnique, kIsAutoIncrement);
    if (f & kBestMatch) score += 1;
    return score;
}

int sizeScore(const ColumnFacts& col, unsigned listedSize, bool hasParams)
{
    int score = 0;
    if (listedSize == col.size) score += 10;
    else if (listedSize < 257) score += 1;
    // Rewards a variable-length type with enough room. For a variable column of size 50, a listed
    // size of 4000 with parameters gets 10 here and 5 below, 15 in all; a listed size of exactly
    // 50 gets 25.
    if (col.size && col.variable && listedSize >= col.size) score += 10;
    // True when a sized column meets a type that takes parameters, or an unsized column meets one
    // that takes none.
    if ((col.size == 0) != hasParams) score += 5;
    return score;
}

// "|name|" found in the preferred names (case-blind): each name there is followed by "|".
bool preferred(const CString& name)
{
    CString list = iOleDbProvider::m_sProviderTypesBestMatch;
    CString wanted = name + L"|";
    list.MakeLower();
    wanted.MakeLower();
    // The first test covers the name at the head of the list, which has no bar before it. In
    // "int|text|", INT matches at the start and TEXT as "|text|", but "nt" matches neither way.
    return list.Left(wanted.GetLength()) == wanted || list.Find(L"|" + wanted) >= 0;
}

} // namespace typelist

using namespace typelist;

// Returns the index of the best listed type, or -1 when the list is empty or nothing scores above
// 50. For a variable WSTR column of size 50, a plain WSTR type of size 4000 with parameters scores
// 100 + 2 + 15 = 117, and the same entry listed as STR scores 97.
int iOleDbMatchType(const IRb& column, const CArray<DBTYPEENUM>* types, const CStringArray* names,
                    const CStringArray* /*localNames*/, const CArray<DBCOLUMNFLAGSENUM>* flags,
                    const CDWordArray* sizes, const CStringArray* params)
{
    if (!types || types->IsEmpty()) return -1;
    const int count = static_cast<int>(types->GetSize());
    const IRb size = column.find(93);
    ColumnFacts col{static_cast<DBTYPEENUM>(static_cast<int>(column.find(70))), static_cast<unsigned>(idbuColumnFlagsEx(column)),
                    size.isempty() ? 0u : static_cast<unsigned>(static_cast<long>(size)), false};
    const IOLEDBINFO* info = iOleDbTypeGetInfo(col.type, true);
    col.variable = info && (info->typeFlags & itfVariableLength);
    // Lists may be null or shorter than types; the missing entries then count as no flags, empty
    // text or size 0.
    auto flagsAt = [flags](int i) { return flags && i < flags->GetSize() ? static_cast<unsigned>(flags->GetAt(i)) : 0u; };
    auto textAt = [](const CStringArray* a, int i) { return a && i < a->GetSize() ? a->GetAt(i) : CString(); };
    bool anyBest = false;
    for (int i = 0; i < count; ++i) anyBest = anyBest || (flagsAt(i) & kBestMatch);
    // The preferred names stand in for best-match marks, so they are ignored as soon as one listed
    // type carries such a mark.
    const bool usePreferred = !anyBest && !iOleDbProvider::m_sProviderTypesBestMatch.IsEmpty();
    int best = -1;
    int bestScore = 50;
    for (int i = 0; i < count; ++i) {
        const CString name = textAt(names, i);
        const unsigned listedSize = sizes && i < sizes->GetSize() ? sizes->GetAt(i) : 0u;
        int score = typeScore(col.type, types->GetAt(i)) + flagScore(col, flagsAt(i)) +
                    sizeScore(col, listedSize, !textAt(params, i).IsEmpty());
        // One point only, like the best-match flag and the Oracle rule below, so it settles near
        // ties without overriding a better type or size.
        if (usePreferred && preferred(name)) score += 1;
        if (iOleDbProvider::m_bOracleDriver && col.type == DBTYPE_WSTR && name == L"NVARCHAR2") score += 1;
        // The strict comparison keeps the earliest entry on a tie, so the order of the list
        // matters.
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

bool CiMoxelOleDbEngine::GetDataTypes(CArray<DBTYPEENUM>* types, CStringArray* names, CStringArray* localNames,
                                      CArray<DBCOLUMNFLAGSENUM>* flags, CDWordArray* sizes, CStringArray* params,
                                      IUnknown* dataSource)
{
    const oledbtypes::TypeArrays out{types, names, localNames, flags, sizes, params};
    // Clears earlier contents first, so the result holds this source's types only. After a failure
    // the arrays may still hold the rows read before it.
    out.empty();
    return readProviderTypes(dataSource, out);
}

bool CiMoxelOleDbEngine::GetDataTypes(CArray<DBTYPEENUM>* types, CStringArray* names, CStringArray* localNames,
                                      CArray<DBCOLUMNFLAGSENUM>* flags, CDWordArray* sizes, CStringArray* params,
                                      const IRbl& typeRows)
{
    if (typeRows.isempty()) return false;
    const oledbtypes::TypeArrays out{types, names, localNames, flags, sizes, params};
    // Iterates over a copy, because top and next move the list's position and typeRows is const.
    IRbl rows(typeRows);
    rows.top();
    do {
        const IRb row = rows.get();
        // Type rows carry neither local names nor parameters, so both are added as empty text.
        // Matching against such a list gives the parameter points in sizeScore only to columns of
        // size 0.
        out.add(static_cast<DBTYPEENUM>(static_cast<int>(row.find(70))), CString(row.find(432)), CString(),
                static_cast<unsigned>(static_cast<long>(row.find(91))), static_cast<unsigned>(static_cast<long>(row.find(93))),
                CString());
    } while (rows.next());
    return true;
}

bool CiMoxelOleDbEngine::GetDataTypes(IRbl* typeRows, IUnknown* dataSource, bool forDefinition,
                                      const wchar_t* connectString)
{
    typeRows->empty();
    // Comes before the types are listed and before m_bOdbc is read below, since both can use the
    // provider state for this source.
    iOleDbProvider::Set(dataSource, connectString);
    CArray<DBTYPEENUM> types;
    CStringArray names;
    CArray<DBCOLUMNFLAGSENUM> flags;
    CDWordArray sizes;
    const bool listed = dataSource ? GetDataTypes(&types, &names, nullptr, &flags, &sizes, nullptr, dataSource)
                                   : iOleDbProvider::GetDataTypes(&types, &names, nullptr, &flags, &sizes, nullptr);
    // Nothing has been appended yet, so a failure leaves the caller with an empty list.
    if (!listed) return false;
    unsigned dropped = 0;
    // Outside ODBC, flags 0x0C000010 (best match, auto-increment, fixed length) become 0x00000010;
    // with ODBC the auto-increment bit stays and the result is 0x04000010.
    if (forDefinition) dropped = kBestMatch | (iOleDbProvider::m_bOdbc ? 0u : kIsAutoIncrement | kIsUnique);
    for (int i = 0; i < types.GetSize(); ++i) {
        IRb row(70, static_cast<short>(types[i]), 0);
        if (!names[i].IsEmpty()) row.append(432, static_cast<const wchar_t*>(names[i]), 0);
        // Size and flags are stored as signed long and cast back to unsigned by the readers. With
        // the platform's 32-bit long, 4294967295 is stored as -1 and comes back unchanged.
        row.append(91, static_cast<long>(flags[i] & ~dropped), 93, static_cast<long>(sizes[i]), 0);
        typeRows->append(row);
    }
    return true;
}

bool CiMoxelOleDbEngine::AssignDataTypes(IRbl* columns, const IRbl& typeRows)
{
    CArray<DBTYPEENUM> types;
    CStringArray names;
    CArray<DBCOLUMNFLAGSENUM> flags;
    CDWordArray sizes;
    CStringArray params;
    // The result is not checked: with no type rows the arrays stay empty and iOleDbTypeText is
    // still asked for each unnamed column.
    GetDataTypes(&types, &names, nullptr, &flags, &sizes, &params, typeRows);
    if (columns->isempty()) return true;
    columns->top();
    do {
        IRb row = columns->get();
        // Taken from the row itself, because a name holding only a comment is cut to nothing below
        // and would otherwise look like a missing one.
        const bool hadName = row.bfind(432);
        CString name(row.find(432));
        const int comment = name.Find(L" --");
        // "int --note" becomes "int", which counts as a name and leaves the row untouched; "
        // --note" becomes empty, so a type is chosen.
        if (comment >= 0) name = name.Left(comment);
        // In a do-while loop, continue still evaluates the condition, so the list moves on to the
        // next column.
        if (!name.IsEmpty()) continue;
        CString chosen;
        iOleDbTypeText(row, &types, &names, &flags, &sizes, &params, &chosen);
        // A row that had a comment-only name is rewritten even when no type was chosen, which
        // drops the comment. A row with no name and no choice is left as it was.
        if (!chosen.IsEmpty() || hadName) {
            row.del(432);
            row.append(432, static_cast<const wchar_t*>(chosen), 0);
            // The edits were made on the local row, so it has to be put back at the current
            // position before next moves on.
            columns->set(row);
        }
    } while (columns->next());
    return true;
}
