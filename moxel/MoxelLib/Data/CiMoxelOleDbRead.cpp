// Reading tables and queries into row tables: opening the rowset, reading its columns and rows,
// flattening chapters, and grid columns made from data columns.
#include "CiMoxelOleDbEngine.h"
#include "CiOleDbBindings.h"
#include "CiOleDbColumnInfo.h"
#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelEngine.h"
#include "OleDbIds.h"
#include "OleDbReadBase.h"
#include "iOleDbError.h"
#include "iOleDbProvider.h"
#include "PrintMessage.h"
#include "rb.h"
#include <oledberr.h>

#include <vector>


// Opens a rowset by table name or query text and reads its column descriptions and rows into IRbl
// lists, in which a row's cell stands at the same position as its column's entry. GetTable and
// GetQuery run the steps in order: session, rowset, iOleDbGetTable, and on success keepRead for a
// later write-back. Chapter columns are flattened in passes: iOleDbGetChapter reads the child rows
// and iOleDbMergeChapter inserts them as extra columns and rows, keeping both lists in step.
// Failures come back as false, with details left in the shared error globals or the engine's
// delayed message.
IRbl* CiMoxelOleDbEngine::m_prblPreviewUpdate = nullptr;
IRbl* CiMoxelOleDbEngine::m_prblPreviewCols = nullptr;
IRbl* CiMoxelOleDbEngine::m_prblPreviewDelete = nullptr;

namespace {

// Codes under which a column entry keeps its values. cParent holds the index of the chapter column
// a child column came from, so it has to move when columns are inserted at or before that index.
// cChild holds the child rowset's IUnknown and is deleted once that chapter has been merged.
enum : short { cName = 1, cLabel = 6, cType = 70, cOrdinal = 90, cFlags = 91, cParent = 92, cHidden = 296,
               cChild = 500 };
// Tags the chapter handle that iOleDbGetChapter appends to each child row and iOleDbMergeChapter
// looks up again. The number equals cFlags, but that code is looked up in column entries and this
// one in rows.
constexpr short kChapterTag = 91;

// Rowset properties of a read: the update properties (when asked for, and always through ODBC, so that
// a later write-back finds the same rowset shape), column metadata, bookmarks where they are offered.
struct RowsetProperties {
    // Six is the most the constructor adds: three for an update, then the lock mode, the column
    // metadata and the bookmarks. A further add call needs a larger array, because add takes the
    // next element without looking at the size.
    DBPROP props[6];
    DBPROPSET set;
    explicit RowsetProperties(bool forUpdate)
    {
        ULONG n = 0;
        // Takes the next free element. VARIANT_TRUE is -1, so the 1 passed for a VT_BOOL property
        // is converted instead of being stored as it is. A required property makes the open fail
        // when the provider cannot meet it; an optional one does not.
        auto add = [&](DBPROPID id, VARTYPE vt, long value, bool required) {
            DBPROP& p = props[n++];
            p = DBPROP();
            p.dwPropertyID = id;
            p.dwOptions = required ? DBPROPOPTIONS_REQUIRED : DBPROPOPTIONS_OPTIONAL;
            p.colid = DBID(); // no column: a rowset property
            VariantInit(&p.vValue);
            p.vValue.vt = vt;
            if (vt == VT_BOOL)
                p.vValue.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
            else
                p.vValue.lVal = value;
        };
        if (forUpdate || iOleDbProvider::m_bOdbc) {
            add(DBPROP_IRowsetChange, VT_BOOL, 1, true);
            add(DBPROP_UPDATABILITY, VT_I4, DBPROPVAL_UP_CHANGE | DBPROPVAL_UP_DELETE | DBPROPVAL_UP_INSERT, true);
            add(DBPROP_SERVERDATAONINSERT, VT_BOOL, 1, false);
        }
        // A write compares the rows it reads with what the grid read: no other writer may change them
        // between that read and the changes (the lock lasts as long as the write's transaction).
        if (forUpdate) add(DBPROP_LOCKMODE, VT_I4, DBPROPVAL_LM_SINGLEROW, false);
        if (!iOleDbProvider::m_bMsSqlCe) add(DBPROP_IColumnsRowset, VT_BOOL, 1, false);
        if (iOleDbProvider::m_bExcel || iOleDbProvider::m_bOdbc ||
            (iOleDbProvider::m_bOracle && !iOleDbProvider::m_bOracleDriver))
            add(DBPROP_BOOKMARKS, VT_BOOL, 1, false);
        // The set points into this object, so a copy of set, as getTableRowset makes, is valid
        // only while the RowsetProperties object itself lives.
        set.rgProperties = props;
        set.cProperties = n;
        set.guidPropertySet = oledbid::kPropsetRowset;
    }
};

// The provider's own row filter (platform/oledb), required: a provider without it refuses the open.
struct FilterProperty {
    DBPROP prop{};
    DBPROPSET set{};
    // Owns the BSTR until the destructor clears the variant. Copying is ruled out because a copy
    // would free the same string twice and its set would still point at the first object's prop.
    // With a null filter the variant stays empty, and getTableRowset then does not pass the set
    // on.
    explicit FilterProperty(const wchar_t* filter)
    {
        prop.dwPropertyID = oledbid::kPropRowFilter;
        prop.dwOptions = DBPROPOPTIONS_REQUIRED;
        VariantInit(&prop.vValue);
        if (filter) {
            prop.vValue.vt = VT_BSTR;
            prop.vValue.bstrVal = SysAllocString(filter);
        }
        set.rgProperties = &prop;
        set.cProperties = 1;
        set.guidPropertySet = oledbid::kPropsetProviderRowset;
    }
    ~FilterProperty() { VariantClear(&prop.vValue); }
    FilterProperty(const FilterProperty&) = delete;
    FilterProperty& operator=(const FilterProperty&) = delete;
};

// Chooses which spelling getTableRowset tries first, the name as given or the quoted one; the
// other follows only if the provider answers that there is no such table. With m_bMsSql set,
// "Orders" returns true at the first test, while "Order Details" fails it for its blank and,
// unless a later test holds, is tried quoted first.
bool plainNameFirst(const CString& table)
{
    const bool blank = table.Find(L' ') >= 0;
    // Find is case sensitive, so the search runs on an upper-case copy: Book.xlsx and BOOK.XLSX
    // both count.
    CString database = iOleDbProvider::m_sDATABASE;
    database.MakeUpper();
    const bool xlsx = database.Find(L"XLSX") >= 0;
    if (iOleDbProvider::m_bMsSql && !blank) return true;
    if (iOleDbProvider::m_bAccess && !iOleDbProvider::m_bOdbc) return true;
    if (iOleDbProvider::m_bExcel && !iOleDbProvider::m_bOdbc && !xlsx) return true;
    if (iOleDbProvider::m_bExcel && iOleDbProvider::m_bOdbc && xlsx && !blank) return true;
    // The provider over ODBC quotes a plain name as it stands: the table of exactly that name, before
    // the identifier in the product's preferred case.
    if (iOleDbProvider::m_bOdbc && !blank) return true;
    return iOleDbProvider::m_bVfp;
}

// "Data was not %sread ...": "completely " once some rows were read.
CString partly(const IRbl* rows) { return rows && !rows->isempty() ? L"completely " : L""; }

// An entry without a type gives 0, which is DBTYPE_EMPTY and so is not taken for a chapter.
int typeOf(const IRb& column) { return column.bfind(cType) ? static_cast<int>(column.find(cType)) : 0; }

} // namespace

// Reads the rows of one chapter with column information the caller already has, leaving nested
// chapters unexpanded. A rowset without columns counts as read, with rows left empty. On failure
// the bindings' error replaces the global one only if they recorded a failure of their own;
// otherwise the earlier record stands.
bool iOleDbGetTableCi(IRbl* rows, const CiOleDbColumnInfo& columns, IUnknown* rowset, bool (*progress)(int),
                      HCHAPTER chapter, bool atStart)
{
    if (!rows || !rowset || columns.m_nColumns < 0) return false;
    rows->empty();
    if (columns.m_nColumns == 0) return true;
    CiOleDbBindings bindings(columns);
    if (!bindings.Bind(rowset)) return false;
    if (bindings.Fetch(rows, rowset, chapter, progress, atStart)) return true;
    if (FAILED(bindings.m_hrError)) {
        ghriOleDbError = bindings.m_hrError;
        gsiOleDbErrorMessage = bindings.m_sMessage;
    }
    return false;
}

// Either list may be null: without columns a local list is used, because flattening needs the
// entries, and without rows only the columns are read. chapterDepth is the number of nesting
// levels to flatten: 0 none, a positive number at most that many passes, a negative number until
// no chapter is left to expand. When Fetch fails, the rows it had already added stay in the list,
// and the callers' message depends on that.
bool iOleDbGetTable(IRbl* rows, IRbl* columns, IUnknown* rowset, IUnknown* session, const wchar_t* table,
                    const wchar_t* schema, bool (*progress)(int), int chapterDepth, bool atStart)
{
    IRbl local;
    if (!columns) columns = &local;
    if (!rowset) return false;
    CiOleDbColumnInfo info(rowset, session, table, schema);
    if (info.m_nColumns < 0) return false;
    info.GetInfoRbl(columns);
    if (chapterDepth != 0) iOleDbGetReferencedRowsets(rowset, columns);
    if (rows) {
        rows->empty();
        if (info.m_nColumns > 0) {
            CiOleDbBindings bindings(info);
            if (!bindings.Bind(rowset)) return false;
            if (!bindings.Fetch(rows, rowset, DB_NULL_HCHAPTER, progress, atStart)) {
                // The bindings' own problem (a cut value) says more than what the read recorded.
                if (FAILED(bindings.m_hrError)) {
                    ghriOleDbError = bindings.m_hrError;
                    gsiOleDbErrorMessage = bindings.m_sMessage;
                }
                return false;
            }
        }
        // One pass flattens one level. Depth 2, for example, expands the chapters of the table,
        // then those found among the new child columns, and stops. A pass that expands nothing
        // also ends the loop, which is what ends it for a negative depth.
        for (bool expanded = true; chapterDepth != 0 && expanded;) {
            expanded = false;
            if (chapterDepth > 0) --chapterDepth;
            for (int c = 0; c < columns->count(); ++c) {
                const IRb column = columns->getatk(c);
                if (typeOf(column) != DBTYPE_HCHAPTER || !column.bfind(cChild)) continue;
                IRbl childRows, childColumns;
                // A chapter that cannot be read is skipped, not treated as an error: its column
                // stays in the result with its handles and without child columns.
                if (!iOleDbGetChapter(&childRows, &childColumns, rows, columns, c, progress)) continue;
                const int added = iOleDbMergeChapter(rows, columns, &childRows, &childColumns);
                IRb done = columns->getatk(c);
                // Without its child rowset the column no longer passes the test above, so a later
                // pass cannot merge the same chapter twice.
                done.del(cChild);
                columns->setat(c, done);
                // Steps over the child columns just inserted, so that chapters among them wait for
                // the next pass and count against chapterDepth.
                c += added;
                expanded = true;
            }
        }
    }
    rows ? rows->reset() : void();
    columns->reset();
    return true;
}

// Collects in childRows the child rows of all chapters in one column, in the order of the parent
// rows, and their columns in childColumns. It returns false for a column that is no chapter, has
// ordinal 0 or missing, or has no child rowset. One set of bindings serves all chapters, since
// they come from the same child rowset.
bool iOleDbGetChapter(IRbl* childRows, IRbl* childColumns, IRbl* rows, IRbl* columns, int column,
                      bool (*progress)(int))
{
    const IRb chapterColumn = columns->getatk(column);
    if (!chapterColumn.bfind(cOrdinal) || static_cast<long>(chapterColumn.find(cOrdinal)) == 0) return false;
    if (!(static_cast<long>(chapterColumn.find(cFlags)) & DBCOLUMNFLAGS_ISCHAPTER)) return false;
    IUnknown* child = static_cast<IUnknown*>(chapterColumn.find(cChild));
    if (!child) return false;
    CiOleDbColumnInfo info(child, nullptr, nullptr, nullptr);
    if (info.m_nColumns < 0) return false;
    info.GetInfoRbl(childColumns);
    for (int i = 0; i < childColumns->count(); ++i) {
        IRb c = childColumns->getatk(i);
        // Marks each child column with the index of its chapter column; iOleDbMergeChapter inserts
        // only columns whose mark equals the column it is working on.
        c.set(IRb(static_cast<long>(column)), cParent);
        childColumns->setat(i, c);
    }
    iOleDbGetReferencedRowsets(child, childColumns);
    CiOleDbBindings bindings(info);
    if (!bindings.Bind(child)) return false;
    childRows->empty();
    for (int r = 0; r < rows->count(); ++r) {
        const HCHAPTER chapter = static_cast<HCHAPTER>(static_cast<long>(rows->getatk(r).nth(column)));
        // A handle of 0 means the parent row has no chapter; rows added by an earlier merge have
        // an empty cell here and are passed over the same way.
        if (!chapter) continue;
        IRbl some;
        if (!bindings.Fetch(&some, child, chapter, progress, false)) return false;
        for (int i = 0; i < some.count(); ++i) {
            IRb row = some.getatk(i);
            // The handle goes to the end, so the child's own values keep positions 0, 1, 2 and so
            // on, which the merge relies on when it takes them off the front.
            row.append(kChapterTag, static_cast<long>(chapter), RTNONE);
            childRows->append(&row);
        }
    }
    return true;
}

// Inserts the child columns directly after their chapter column and returns how many were
// inserted. With parent chapters 7 and 8 and child rows 7, 7, 8, the first child column fills row
// 0, inserts a new row 1 for the second 7, and finds chapter 8 at row 2. Later child columns find
// those rows in place and only fill them. childRows is used up: each inserted column removes one
// value from each of its rows.
int iOleDbMergeChapter(IRbl* rows, IRbl* columns, IRbl* childRows, IRbl* childColumns)
{
    int added = 0;
    for (int c = 0; c < columns->count(); ++c) {
        if (typeOf(columns->getatk(c)) != DBTYPE_HCHAPTER) continue;
        int inserted = 0;
        for (int k = 0; k < childColumns->count(); ++k) {
            IRb child = childColumns->getatk(k);
            if (!child.bfind(cParent) || static_cast<long>(child.find(cParent)) != c) continue;
            // For a chapter at column 2 the first child column goes to 3 and the second to 4. On
            // the first insertion a parent index of 5 becomes 6, while an index of 2 stays.
            const int p = c + 1 + inserted;
            // Parent indexes beyond the insertion point move by one.
            for (int j = 0; j < columns->count(); ++j) {
                IRb other = columns->getatk(j);
                if (other.bfind(cParent) && static_cast<long>(other.find(cParent)) >= p) {
                    other.set(IRb(static_cast<long>(other.find(cParent)) + 1L), cParent);
                    columns->setat(j, other);
                }
            }
            columns->insertat(child, p, true);
            // Each row gets an empty cell at the same place, or its cells would no longer line up
            // with the column entries.
            for (int r = 0; r < rows->count(); ++r) {
                IRb row = rows->getatk(r);
                IRb gap;
                gap.appendvoid(false);
                row.add(gap, p);
                rows->setat(r, row);
            }
            // Each child value goes to its parent row; further child rows of one parent get rows of their own.
            int parent = -1;
            long previous = 0;
            int repeat = 0;
            for (int i = 0; i < childRows->count(); ++i) {
                IRb childRow = childRows->getatk(i);
                const long chapter = static_cast<long>(childRow.find(kChapterTag));
                IRb value;
                // The value is always at position 0, because the columns before it have already
                // taken theirs. It is removed even when no parent row is found below, so that the
                // next column still reads its own value.
                childRow.delat(0, false, &value);
                childRows->setat(i, childRow);
                // A new chapter is searched for from the first row; the same chapter again simply
                // moves one row down. Child rows of one chapter must therefore be adjacent, as
                // iOleDbGetChapter delivers them. After a failed search parent stays -1, so the
                // next child row searches again.
                if (chapter != previous || parent < 0) {
                    parent = -1;
                    for (int r = 0; r < rows->count() && parent < 0; ++r)
                        if (static_cast<long>(rows->getatk(r).nth(c)) == chapter) parent = r;
                    previous = chapter;
                    repeat = 0;
                    if (parent < 0) continue;
                } else {
                    ++parent;
                    ++repeat;
                    // Only the first child column makes the extra rows; a second insertion would
                    // double them. columns already includes the new column, so the fresh row has a
                    // cell at p. Its other cells stay empty apart from the chapter handle.
                    if (inserted == 0) {
                        IRb fresh;
                        for (int j = 0; j < columns->count(); ++j) fresh.appendvoid(false);
                        fresh.setat(IRb(chapter), c);
                        rows->insertat(fresh, parent, true);
                    }
                }
                IRb row = rows->getatk(parent);
                row.setat(value, p);
                rows->setat(parent, row);
            }
            ++inserted;
        }
        added += inserted;
        c += inserted;
    }
    return added;
}

// Opens the table under one of two spellings of its name. With a filter, a provider that refuses
// the property gives false with the error cleared and no message, which tells the caller to open
// the whole table instead. Other failures leave their text in the engine's delayed message. On
// success the caller owns the rowset reference.
bool CiMoxelOleDbEngine::getTableRowset(IUnknown** rowset, IUnknown* session, const CString& table, bool forUpdate,
                                        const wchar_t* filter)
{
    *rowset = nullptr;
    oledbid::Ref<IOpenRowset> open;
    if (FAILED(session->QueryInterface(IID_IOpenRowset, open.out()))) {
        PrintError(L"IOpenRowset (mandatory) not available from Session.");
        return false;
    }
    const CString quoted = iOleDbProvider::sqlIdLiteral(table, false);
    // A name that cannot be quoted gives an empty literal; the plain name then fills both places.
    CString names[2] = {table, quoted.IsEmpty() ? table : quoted};
    if (!plainNameFirst(table)) std::swap(names[0], names[1]);
    RowsetProperties properties(forUpdate);
    // These copies still point into properties and filtered, so both objects have to outlive the
    // OpenRowset calls below.
    DBPROPSET sets[2] = {properties.set, {}};
    FilterProperty filtered(filter);
    if (filter) sets[1] = filtered.set;
    HRESULT hr = E_FAIL;
    for (int attempt = 0; attempt < 2; ++attempt) {
        DBID id{};
        id.eKind = DBKIND_NAME;
        id.uName.pwszName = const_cast<wchar_t*>(names[attempt].GetString());
        hr = open->OpenRowset(nullptr, &id, nullptr, IID_IUnknown, filter ? 2 : 1, sets, rowset);
        // Only a table not found is worth the second spelling; a success or any other error ends
        // the loop at once.
        if (hr != DB_E_NOTABLE) break;
    }
    // A provider without the filter (which refuses the property) leaves the caller to open the whole
    // table; any other failure is the table's own.
    if (filter && hr == DB_E_ERRORSOCCURRED) {
        if (*rowset) (*rowset)->Release();
        *rowset = nullptr;
        iOleDbClearError();
        return false;
    }
    // Without the properties only when they were the cause: a locked or missing table would cost as
    // much again for the same answer.
    bool recorded = false;
    if (hr == DB_E_ERRORSOCCURRED && !filter) {
        // Recorded before the retry, so that if the retry fails too, the message is about the
        // first open and not about the second.
        iOleDbSetError(hr);
        recorded = true;
        DBID id{};
        id.eKind = DBKIND_NAME;
        id.uName.pwszName = const_cast<wchar_t*>(names[0].GetString());
        const HRESULT retry = open->OpenRowset(nullptr, &id, nullptr, IID_IUnknown, 0, nullptr, rowset);
        if (SUCCEEDED(retry) && *rowset) {
            // The open counts as a success even for an update, but the rowset was opened without
            // the update properties, so the user is told.
            if (forUpdate) PrintError(retry, L"Could not open (" + table + L") with update rights.");
            iOleDbClearError();
            hr = retry;
        }
    }
    // Optional properties the provider does not have (DB_S_ERRORSOCCURRED) change nothing the
    // engine relies on: no message.
    if (FAILED(hr) || !*rowset) {
        if (!recorded) iOleDbSetError(hr);
        CiMoxelEngine::m_sDelayedErrorMessage = gsiOleDbErrorMessage.IsEmpty() ? CString(L"Error opening table.")
                                                                                : gsiOleDbErrorMessage;
        CiMoxelEngine::m_sDelayedErrorMessageMain = L"Cannot open table";
        return false;
    }
    return true;
}

// Gives the caller a reference to a new command, or null and a printed message. createFailure is
// the text for a failing CreateCommand only; a session without IDBCreateCommand has its own.
bool CiMoxelOleDbEngine::createCommand(IUnknown* session, ICommandText** command, const wchar_t* createFailure)
{
    *command = nullptr;
    oledbid::Ref<IDBCreateCommand> create;
    HRESULT hr = session->QueryInterface(IID_IDBCreateCommand, create.out());
    if (FAILED(hr)) {
        PrintError(hr, L"Could not acquire IDBCreateCommandPtr.");
        return false;
    }
    hr = create->CreateCommand(nullptr, IID_ICommandText, reinterpret_cast<IUnknown**>(command));
    if (FAILED(hr)) {
        *command = nullptr;
        PrintError(hr, createFailure);
        return false;
    }
    return true;
}

bool CiMoxelOleDbEngine::getQueryRowset(IUnknown** rowset, IUnknown* session, const CString& query, bool forUpdate)
{
    *rowset = nullptr;
    oledbid::Ref<ICommandText> command;
    if (!createCommand(session, &command.p, L"Could not acquire ICreateCommand.")) return false;
    oledbid::Ref<ICommandProperties> commandProperties;
    if (SUCCEEDED(command->QueryInterface(IID_ICommandProperties, commandProperties.out()))) {
        RowsetProperties properties(forUpdate);
        // The result is not looked at: if the provider refuses a property, the query still runs,
        // and Execute decides whether it succeeds.
        commandProperties->SetProperties(1, &properties.set);
    }
    HRESULT hr = command->SetCommandText(oledbid::kDialectDefault, query.GetString());
    if (FAILED(hr)) {
        PrintError(hr, L"ICommandText::SetCommandText failed.");
        return false;
    }
    hr = command->Execute(nullptr, IID_IRowset, nullptr, nullptr, rowset);
    if (FAILED(hr)) {
        iOleDbSetError(hr);
        PrintError(hr, L"Execute - \"" + query + L"\".");
        CString built = L"Could not execute (" + query + L")";
        if (forUpdate) built += L" with update rights";
        PrintError(built);
        CiMoxelEngine::m_sDelayedErrorMessage = gsiOleDbErrorMessage.IsEmpty() ? built : gsiOleDbErrorMessage;
        CiMoxelEngine::m_sDelayedErrorMessageMain = forUpdate ? L"Cannot exectute query with update rights"
                                                              : L"Cannot exectute query";
        return false;
    }
    // Execute also succeeds for a statement that returns no rows, such as an UPDATE, and then
    // leaves the rowset null. By this time the statement has already run.
    if (!*rowset) {
        PrintError(hr, L"Query did not produce a rowset.");
        return false;
    }
    return true;
}

// Both lists are emptied first, so a failure before reading leaves no old rows behind. Either may
// be null, and the columns are then read into a local list, since keepRead needs them as well.
bool CiMoxelOleDbEngine::GetTable(IRbl* rows, IRbl* columns, IUnknown* dataSource, const CString& table,
                                  bool (*progress)(int), int chapterDepth)
{
    if (rows) rows->empty();
    if (columns) columns->empty();
    // The record of an earlier read is dropped before anything can fail; a new one is kept only
    // after a complete read, so a partial read has none.
    if (rows) kvdata::ReadBase::drop(rows);
    oledbid::Ref<IUnknown> session;
    if (!CreateSession(dataSource, session.unk(), false)) return false;
    CString bare;
    const CString schema = iOleDbProvider::getTableSchema(table, &bare);
    oledbid::Ref<IUnknown> rowset;
    if (!getTableRowset(rowset.unk(), session.p, table, false)) return false;
    IRbl ownColumns;
    if (!columns) columns = &ownColumns;
    if (!iOleDbGetTable(rows, columns, rowset.p, session.p, table, schema, progress, chapterDepth, true)) {
        CString text;
        text.Format(L"Data was not %sread from table \"%s\".", partly(rows).GetString(), table.GetString());
        PrintError(text);
        return false;
    }
    // What was read, so that a write-back can tell the user's edits from another user's changes.
    if (rows) kvdata::ReadBase::keepRead(rows, *columns, table);
    return true;
}

// Works as GetTable does, but passes no table or schema name to the column reading, and reports an
// incomplete read through the agent manager's Results instead of PrintError.
bool CiMoxelOleDbEngine::GetQuery(IRbl* rows, IRbl* columns, IUnknown* dataSource, const CString& query,
                                  bool (*progress)(int), int chapterDepth)
{
    if (rows) rows->empty();
    if (columns) columns->empty();
    if (rows) kvdata::ReadBase::drop(rows);
    oledbid::Ref<IUnknown> session;
    if (!CreateSession(dataSource, session.unk(), false)) return false;
    oledbid::Ref<IUnknown> rowset;
    if (!getQueryRowset(rowset.unk(), session.p, query, false)) return false;
    IRbl ownColumns;
    if (!columns) columns = &ownColumns;
    if (!iOleDbGetTable(rows, columns, rowset.p, session.p, nullptr, nullptr, progress, chapterDepth, true)) {
        CString text;
        text.Format(L"Data was not %sread from query \"%s\".", partly(rows).GetString(), query.GetString());
        CiMoxelAgent::GetManager()->Results(text, true, false, true, false, false);
        return false;
    }
    if (rows) kvdata::ReadBase::keepRead(rows, *columns, query);
    return true;
}

// Builds one grid column per data column, in the same order, so positions agree between the two
// lists. The entries are changed as copies; dataColumns stays as it was. A column without a name
// gets an empty label.
void CiMoxelOleDbEngine::columnsGridFromData(IRbl* gridColumns, const IRbl& dataColumns)
{
    gridColumns->empty();
    for (int i = 0; i < dataColumns.count(); ++i) {
        IRb column = dataColumns.getatk(i);
        const CString name = column.bfind(cName) ? static_cast<CString>(column.find(cName)) : CString();
        column.set(IRb(name), cLabel);
        const long flags = column.bfind(cFlags) ? static_cast<long>(column.find(cFlags)) : 0;
        // Bookmarks and columns whose name starts with "$" are hidden, not left out, which would
        // shift the positions of the columns after them.
        if ((flags & DBCOLUMNFLAGS_ISBOOKMARK) || name.Left(1) == L"$") column.set(IRb(short(1)), cHidden);
        gridColumns->append(&column);
    }
}

// True as soon as one target for described changes is set: the script lines, one of the four
// preview lists, or a ghost column list with entries. clear resets all of them.
bool CiMoxelOleDbEngine::IsPreview()
{
    return m_pasSql || m_prblPreviewUpdate || m_prblPreviewCols || m_prblPreviewDelete || m_prblPreviewAppend ||
           !m_rblGhostCols.isempty();
}
