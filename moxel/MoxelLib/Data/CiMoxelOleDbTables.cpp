// Creating, replacing and dropping tables, and bringing a table's columns into line with a grid's:
// columns added, altered, renamed and dropped, through statements in the database's dialect.
#include "CiMoxelOleDbEngine.h"

#include "CiMoxelEngine.h"
#include "CiMoxelRblUtil.h"
#include "OleDbDdl.h"
#include "OleDbServices.h"
#include "PrintMessage.h"
#include "iOleDbColumnSql.h"
#include "iOleDbError.h"
#include "iOleDbIndex.h"
#include "iOleDbProvider.h"
#include "iOleDbTypes.h"
#include "rblist.h"
#include <oledberr.h>

#include <algorithm>
#include <optional>
#include <vector>

using namespace oledbddl;

namespace {

using P = iOleDbProvider;
using E = CiMoxelOleDbEngine;

// Translates the column rows of a grid into DDL for the connected product and runs it. CreateTable
// makes or replaces a table and marks it with ufNewTable in the mode, on which
// TableColumnsAddAlter and TableColumnsDropRename return at once; for an existing table those two
// compare the grid with the table's columns. Statements go through Execute with the update flags,
// and the product flags of iOleDbProvider must be set by speakDialectOf before a name is quoted.
// m_rblGhostCols carries the columns a table would have after steps that did not write, so that
// TableColumnsAddAlter can go on from them.
constexpr short kName = 1, kColumnId = 5, kOrdinal = 90, kNullableSet = 293, kTypeName = 432;

// Or-ing two flags yields an int in C++, which does not convert back to the enum by itself.
eUpdateFlag flags(int bits) { return static_cast<eUpdateFlag>(bits); }

// An empty result means that the name cannot be used and that the reason is already printed, so
// callers just return.
CString quotedOrReport(const CString& name, bool isTable)
{
    CString why;
    const CString quoted = P::sqlIdLiteral(name, isTable, &why);
    if (quoted.IsEmpty()) PrintError(why.IsEmpty() ? L"\"" + name + L"\" cannot be written as a name in SQL." : why);
    return quoted;
}

// The data columns in ordinal order; false after ColumnDataOrdinals reported.
bool dataOrder(const IRbl& columns, IRbl* work)
{
    // The positions are row indexes into columns, already in ordinal order; rows that are not
    // among them do not reach the work list.
    CUIntArray positions;
    if (!CiMoxelRblUtil::ColumnDataOrdinals(&positions, columns)) return false;
    for (INT_PTR i = 0; i < positions.GetSize(); ++i) work->append(columns.getatk(static_cast<int>(positions[i])));
    return true;
}

// Looks for a top-level window whose title contains "microsoft excel" once lowered. The title is
// all there is to go by, so it is a hint and not proof.
bool excelRunning()
{
    bool found = false;
    // The lambda captures nothing, as a Windows callback must; the address of the outer flag
    // travels through the LPARAM instead.
    EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
            wchar_t title[512] = {};
            GetWindowTextW(window, title, 511);
            CString text(title);
            if (GetParent(window) == nullptr && text.MakeLower().Find(L"microsoft excel") >= 0) {
                *reinterpret_cast<bool*>(found) = true;
                // Returning FALSE ends the enumeration, since one match is enough.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Declared early because the replacement functions above its definition run their constraint
// statements with it.
bool runAll(IUnknown* dataSource, const CStringArray& statements, eUpdateFlag mode);

// The parts of a CREATE TABLE: column definitions, constraint clauses, follow-up statements.
struct TableText {
    // body starts with "(" and is left open; clauses starts with its own ", ". With "(a INT, b
    // INT" and ", PRIMARY KEY (a)" the statement for t reads "CREATE TABLE t (a INT, b INT,
    // PRIMARY KEY (a))".
    CString body, clauses;
    // statements run after the table exists. typeTexts has one entry per column in the order of
    // the work list, and CreateTable hands it to its caller.
    CStringArray statements, typeTexts;
    // The columns as they will be once the table is made; CreateTable keeps them for runs that do
    // not write.
    IRbl ghosts;
    CString statement(const CString& quotedName) const
    {
        // Empty when no column was added, so that no statement with an empty column list is
        // formed.
        return body.IsEmpty() ? CString() : L"CREATE TABLE " + quotedName + L" " + body + clauses + L")";
    }
};

// Expects the rows in ordinal order and speakDialectOf already called. A column that cannot be
// written in SQL ends the build with its reason printed, and the half-filled result must not be
// used.
bool buildTable(const CString& table, const CString& quoted, const IRbl& work, const TypeList& types, TableText* t)
{
    CStringArray list;
    // With table constraints turned off there is no list to collect into; constraintsSql then gets
    // an empty one.
    CStringArray* constraints = E::m_bTableConstraints ? &list : nullptr;
    for (int i = 0; i < work.count(); ++i) {
        const IRb col = work.getatk(i);
        CString typeText, why;
        const CString definition = iOleDbRbToColumnSql(col, nullptr, &types.types, &types.names, &types.flags,
                                                       &types.sizes, &types.params, &typeText, nullptr, false,
                                                       constraints, &why);
        if (definition.IsEmpty()) {
            PrintError(why);
            return false;
        }
        t->body += (i ? L", " : L"(") + definition;
        t->typeTexts.Add(typeText);
        IRb ghost(col);
        // Ordinals are renumbered from 1 in the order of the definitions, so gaps in the grid's
        // numbering do not survive: ordinals 2, 5 and 9 become 1, 2 and 3.
        ghost.set(IRb(static_cast<long>(i + 1)), kOrdinal);
        // The old type name is removed first, so the row ends up with one type name, the text used
        // in the statement.
        ghost.del(kTypeName);
        ghost.append(kTypeName, typeText.GetString(), 0);
        iOleDbDeleteIndex(&ghost, CString());
        t->ghosts.append(ghost);
    }
    // Splits the collected constraints into those that fit inside CREATE TABLE and those that need
    // a statement of their own afterwards.
    E::constraintsSql(list, table, quoted, &t->clauses, &t->statements);
    return true;
}

// Sequences behind auto-increment columns (Oracle and PostgreSQL); failures are not the table's.
void runSequences(IUnknown* dataSource, const CString& table, const CString& quoted, eUpdateFlag mode, bool replacing)
{
    // An empty name means that this table has no column that needs a sequence. CreateTable clears
    // it before the columns are built, so it cannot stem from an earlier table.
    if (P::m_sSequenceUsedCol.IsEmpty()) return;
    const CString column = P::sqlIdLiteral(P::m_sSequenceUsedCol, false);
    if (P::m_bOracle) {
        // For a table ORDERS the names are ORDERS_ID_SEQ and ORDERS_ID_TRG; the first must match
        // the name CreateTable puts into m_sSequence.
        const CString sequence = P::sqlIdLiteral(table + L"_ID_SEQ", false);
        const CString trigger = P::sqlIdLiteral(table + L"_ID_TRG", false);
        if (replacing) E::Execute(dataSource, L"-- DROP SEQUENCE " + sequence, nullptr, true, true, mode);
        // In the script of a replacement CREATE SEQUENCE is written behind "--" as well, as the
        // drop before it is, which leaves both as SQL comments.
        const CString start = (replacing && (mode & ufScript)) ? L"-- " : L"";
        E::Execute(dataSource, start + L"CREATE SEQUENCE " + sequence + L" START WITH " + P::m_sSequenceStart, nullptr,
                   true, true, mode);
        // The trigger takes the next number only when the insert left the column null, so a value
        // given by the user is kept. It refers to the sequence and therefore comes after it.
        E::Execute(dataSource,
                   L"CREATE TRIGGER " + trigger + L" BEFORE INSERT ON " + quoted + L" FOR EACH ROW BEGIN IF :NEW." +
                       column + L" IS NULL THEN SELECT " + sequence + L".NEXTVAL INTO :NEW." + column +
                       L" FROM DUAL; END IF; END;",
                   nullptr, true, false, mode);
    } else if (P::m_bPostgre && P::m_sSequenceStart != L"1") {
        // A serial column's sequence starts at 1 already; a statement that changes nothing is left out,
        // as a failed one would end the transaction of a replacement.
        const CString sequence = P::sqlIdLiteral(table + L"_" + P::m_sSequenceUsedCol + L"_seq", false);
        // The name follows PostgreSQL's own pattern for serial columns: table orders with column
        // id gives orders_id_seq.
        E::Execute(dataSource, L"ALTER SEQUENCE " + sequence + L" START WITH " + P::m_sSequenceStart, nullptr, true,
                   true, mode);
    }
}

// Called after a CREATE TABLE failed, to name columns that may be the cause. For Visual FoxPro
// each name over 10 characters is printed with its cut form: "CustomerName" is shown with
// "CustomerNa".
void reportLongNames(const IRbl& work)
{
    if (!P::m_bVfp) return;
    for (int i = 0; i < work.count(); ++i) {
        const CString name(work.getatk(i).find(kName));
        if (name.GetLength() <= 10) continue;
        gsiOleDbErrorMessage = L"Column \"" + name + L" is too long (" + name.Left(10) + L").";
        PrintError(gsiOleDbErrorMessage);
    }
}

// Whether the data source's table list names the table (without regard to case).
bool listed(const IRbl& tables, const CString& table)
{
    for (int r = 0; r < tables.count(); ++r)
        if (CString(tables.getatk(r).find(kName)).CompareNoCase(table) == 0) return true;
    return false;
}

// A name for a table that does not exist yet, made from base.
bool freeName(const IRbl& tables, const CString& base, CString* name)
{
    // Tries the base as it stands and then with 1 to 99 appended: t_kvnew, t_kvnew1, t_kvnew2.
    // After 100 taken names it gives up.
    for (int n = 0; n < 100; ++n) {
        CString candidate = base;
        if (n) candidate.AppendFormat(L"%d", n);
        if (!listed(tables, candidate)) {
            *name = candidate;
            return true;
        }
    }
    return false;
}

// MySQL's DDL commits as it goes: the new table is made under a free name and swapped in with one
// RENAME TABLE, so that a failure at any step leaves the old table as it was.
bool replaceBySwap(IUnknown* dataSource, const CString& table, const CString& quoted, const TableText& t,
                   eUpdateFlag mode)
{
    CString fresh, old;
    IRbl tables;
    // Both names are checked against one reading of the table list, before anything is made; they
    // cannot clash with each other because their bases differ.
    if (!E::GetTables(&tables, dataSource, false) || !freeName(tables, table + L"_kvnew", &fresh) ||
        !freeName(tables, table + L"_kvold", &old)) {
        PrintError(L"Could not find a free name to make the table \"" + table + L"\" under.");
        return false;
    }
    const CString quotedFresh = P::sqlIdLiteral(fresh, true), quotedOld = P::sqlIdLiteral(old, true);
    // The original table is not touched yet, so a failure here needs no clean-up.
    if (!E::Execute(dataSource, t.statement(quotedFresh), nullptr, true, false, mode)) return false;
    // Both renames stand in one statement, which MySQL carries out as a whole, so there is no
    // moment at which the table is missing under its name.
    if (!E::Execute(dataSource,
                    L"RENAME TABLE " + quoted + L" TO " + quotedOld + L", " + quotedFresh + L" TO " + quoted, nullptr,
                    true, false, mode)) {
        // The swap did not happen and the original still has its name; just the new table is
        // removed, quietly, since the failed rename is the error to show.
        E::Execute(dataSource, L"DROP TABLE " + quotedFresh, nullptr, true, true, mode);
        return false;
    }
    // A constraint or index that cannot be made fails the replacement: the old table is swapped back.
    if (!runAll(dataSource, t.statements, mode)) {
        // The pairs are worked from left to right: the new table has to give up the name before
        // the old one can take it back.
        E::Execute(dataSource, L"RENAME TABLE " + quoted + L" TO " + quotedFresh + L", " + quotedOld + L" TO " + quoted,
                   nullptr, true, true, mode);
        E::Execute(dataSource, L"DROP TABLE " + quotedFresh, nullptr, true, true, mode);
        PrintError(L"The table \"" + table + L"\" was not replaced: one of its constraints or indexes could not be "
                   L"made.");
        return false;
    }
    // The last step, when the new table is complete. A failure no longer undoes the replacement:
    // it is reported and the result stays true.
    if (!E::Execute(dataSource, L"DROP TABLE " + quotedOld, nullptr, true, true, mode))
        PrintError(L"The table \"" + table + L"\" was replaced, but its former rows could not be dropped: they are "
                   L"kept in the table \"" + old + L"\". " + gsiOleDbErrorMessage);
    return true;
}

// Drop, create and complete in one transaction where the session offers one (the products whose DDL
// is transactional roll it all back on failure). The table's constraint and index statements are part
// of it: one that fails fails the table, and a new table that a transaction cannot take back (MySQL's
// DDL commits as it goes) is dropped again.
bool replaceOrCreate(IUnknown* dataSource, const CString& table, const CString& quoted, const TableText& t,
                     eUpdateFlag mode, bool replacing, const IRbl& work)
{
    // Begun before the drop, so that the drop belongs to it. The returns below that skip commit()
    // leave the work uncommitted.
    Transaction transaction(dataSource, mode);
    // Stops here if the old table could not be dropped, as the CREATE TABLE after it would meet
    // the same name.
    if (replacing && !E::DropTable(dataSource, table, false, mode)) return false;
    if (!E::Execute(dataSource, t.statement(quoted), nullptr, true, false, mode)) {
        reportLongNames(work);
        return false;
    }
    if (!runAll(dataSource, t.statements, mode)) {
        // Applies to new tables only. In a replacement the table is not dropped here, since
        // undoing that is the transaction's part.
        if (!replacing && (P::m_bMySql || !transaction.active()))
            E::Execute(dataSource, L"DROP TABLE " + quoted, nullptr, true, true, mode);
        PrintError(L"The table \"" + table + L"\" was not " + (replacing ? L"replaced" : L"made") +
                   L": one of its constraints or indexes could not be made.");
        return false;
    }
    // Runs last, because the trigger names the table, and inside the transaction. It returns
    // nothing, so its failures do not change the result.
    runSequences(dataSource, table, quoted, mode, replacing);
    return transaction.commit();
}

// The columns' OLE DB descriptors, freed at the end of their scope.
struct ColumnDescs {
    // Each descriptor in the list is owned by the struct. It is therefore kept as a local and
    // passed by reference: a copy would free the same descriptors twice.
    std::vector<DBCOLUMNDESC> descs;
    CStringArray typeNames;
    ~ColumnDescs()
    {
        for (DBCOLUMNDESC& d : descs) iOleDbFreeColumndesc(&d);
    }
    // Stops at the first column that cannot be described; the descriptors already in the list are
    // freed by the destructor.
    bool build(const IRbl& work)
    {
        for (int i = 0; i < work.count(); ++i) {
            DBCOLUMNDESC desc{};
            CString typeName;
            if (!iOleDbRbToColumndesc(&desc, work.getatk(i), &typeName, nullptr)) {
                PrintError(L"The default of column \"" + CString(work.getatk(i).find(kName)) +
                           L"\" is no value the table interface can carry.");
                return false;
            }
            // Stored only after the conversion succeeded. From here on the destructor is
            // responsible for the descriptor's memory.
            descs.push_back(desc);
            typeNames.Add(typeName);
        }
        return true;
    }
};

// The DBID borrows the buffer of the string and copies nothing, so the name must stay alive and
// unchanged for as long as the id is in use.
DBID nameId(const CString& name)
{
    DBID id{};
    id.eKind = DBKIND_NAME;
    id.uName.pwszName = const_cast<wchar_t*>(name.GetString());
    return id;
}

// The columns whose type the provider does not list.
void reportBadTypes(IUnknown* dataSource, const IRbl& work)
{
    // Reads the type list itself, since the path through the table interface has none at hand.
    TypeList types;
    types.read(dataSource);
    for (int i = 0; i < work.count(); ++i) {
        const IRb col = work.getatk(i);
        const DBTYPEENUM type = static_cast<DBTYPEENUM>(static_cast<int>(col.find(70)));
        bool listed = false;
        // Compares the type codes alone and stops at the first match; size and precision play no
        // part.
        for (INT_PTR t = 0; t < types.types.GetSize() && !listed; ++t) listed = types.types[t] == type;
        if (listed) continue;
        gsiOleDbErrorMessage = L"Column \"" + CString(col.find(kName)) + L"\" type (" +
                               idbuNameOfOleDbType(type, false) + L") not supported by Provider.";
        PrintError(gsiOleDbErrorMessage);
    }
}

// The properties a provider left unset, one line per column.
void reportUnsetProperties(const ColumnDescs& c, const IRbl& work)
{
    // Reached when the provider returned a success code other than S_OK. Relies on descs and work
    // having the same order, as build leaves them.
    for (size_t i = 0; i < c.descs.size(); ++i) {
        const DBCOLUMNDESC& d = c.descs[i];
        bool anyFailed = false;
        const CString listing =
            d.cPropertySets ? idbuSprintProperties(nullptr, d.rgPropertySets[0], true, &anyFailed) : CString();
        if (anyFailed) PrintMessage(CString(work.getatk(static_cast<int>(i)).find(kName)) + L":" + listing + L".");
    }
}

// The table through the provider's table interface. *made: the table was made as asked.
bool createByInterface(IUnknown* dataSource, ITableDefinition* definition, const CString& table, const IRbl& work,
                       CStringArray* typeNames, bool* made)
{
    ColumnDescs c;
    if (!c.build(work)) return false;
    typeNames->Copy(c.typeNames);
    CString line;
    line.Format(L"Creating table \"%s\" with %d columns.", table.GetString(), work.count());
    PrintMessage(line);
    DBID id = nameId(table);
    // The empty interface id and the null rowset pointer mean that the table is made without
    // opening a rowset on it.
    const HRESULT hr = definition->CreateTable(nullptr, &id, c.descs.size(), c.descs.data(), IID_NULL, 0, nullptr,
                                               nullptr, nullptr);
    *made = hr == S_OK;
    // A table that already exists counts as success, but *made stays false, so the caller does not
    // mark the table as new.
    if (hr == DB_E_DUPLICATETABLEID || hr == S_OK) return true;
    if (FAILED(hr)) {
        iOleDbSetError(hr);
        PrintError(hr, L"Could not CreateTable. " + gsiOleDbErrorMessage);
        if (hr == DB_E_BADTYPE) reportBadTypes(dataSource, work);
        return false;
    }
    // What is left are the success codes with reservations: the result is true, *made is false,
    // and the properties that were not taken are printed.
    reportUnsetProperties(c, work);
    PrintMessage(L"Creating table \"" + table + L"\".");
    return true;
}

} // namespace

// True means that the table is there, not that it was made: without ufNewTable an existing table
// is accepted as it is. When one was made, ufNewTable is added to *mode, and that tells the later
// column steps that nothing is left to do. A null mode counts as no flags.
bool CiMoxelOleDbEngine::CreateTable(IUnknown* dataSource, const CString& table, const IRbl& columns,
                                     eUpdateFlag* mode, bool, CStringArray* typeNames)
{
    if (table.IsEmpty()) return false;
    IRbl work;
    if (!dataOrder(columns, &work)) return false;
    const eUpdateFlag m = mode ? *mode : flags(0);
    // Comes before the name is quoted and the types are turned into text, since both depend on the
    // product.
    oledbsvc::speakDialectOf(dataSource);
    IRbl tables;
    if (!GetTables(&tables, dataSource, false)) return false;
    const bool exists = listed(tables, table);
    if (exists && !(m & ufNewTable)) return true;
    // Asked only when the table would be made without an explicit request; with ufNewTable the
    // user has already decided.
    if (!exists && !(m & ufNewTable) && P::m_bExcel && excelRunning()) {
        gsiOleDbErrorMessage = L"Excel is running and TABLE " + table +
                               L" is not found. If the worksheet is loaded in EXCEL the Office client may fail and "
                               L"terminate Brevanta. You can specify Create Table in the Advanced Data Link dialog box "
                               L"to CREATE anyway.";
        PrintError(gsiOleDbErrorMessage);
        return false;
    }
    const CString quoted = quotedOrReport(table, true);
    if (quoted.IsEmpty()) return false;
    if (P::m_bOracle) P::m_sSequence = table + L"_ID_SEQ";
    // Cleared before buildTable, because runSequences takes a name in it as the sign that this
    // table has an auto-increment column.
    P::m_sSequenceUsedCol.Empty();
    TypeList types;
    types.read(dataSource);
    TableText t;
    if (!buildTable(table, quoted, work, types, &t)) return false;
    // In a script run the statement goes into the script instead, so it is not printed here as
    // well.
    if (!(m & ufScript)) PrintMessage(t.statement(quoted));
    const bool replacing = exists && (m & ufNewTable);
    // The table interface makes a new table only: a replacement needs the statements' transaction or swap.
    Ref<IUnknown> session;
    Ref<ITableDefinition> definition;
    // If one of these conditions fails, including a provider without ITableDefinition, the code
    // falls through to the SQL statements below.
    if (m_bPreferOledbInterfaces && !(m & ufScript) && !replacing && CreateSession(dataSource, &session.p, false) &&
        session.p && SUCCEEDED(session->QueryInterface(IID_ITableDefinition, definition.out()))) {
        bool madeNew = false;
        CStringArray names;
        if (!createByInterface(dataSource, definition.p, table, work, &names, &madeNew)) return false;
        if (typeNames) typeNames->Copy(names);
        // A table that already existed, or was made with reservations, leaves the mode as it was.
        if (mode && madeNew) *mode = flags(*mode | ufNewTable);
        return true;
    }
    // The swap is for replacing on MySQL; a new MySQL table takes the ordinary way, where a failed
    // constraint drops it again.
    const bool made = replacing && P::m_bMySql ? replaceBySwap(dataSource, table, quoted, t, m)
                                               : replaceOrCreate(dataSource, table, quoted, t, m, replacing, work);
    if (!made) return false;
    if (typeNames) typeNames->Copy(t.typeTexts);
    // Without ufWrite the table may not exist in this form, so its planned columns are kept for
    // TableColumnsAddAlter to compare with.
    if (!(m & ufWrite)) m_rblGhostCols.copy(t.ghosts);
    if (mode) *mode = flags(*mode | ufNewTable);
    return true;
}

// Quiet silences the messages, not the result. A preview prints one line and reports success
// without opening a session, so true is no proof that the table is gone.
bool CiMoxelOleDbEngine::DropTable(IUnknown* dataSource, const CString& table, bool quiet, eUpdateFlag mode)
{
    if (mode & ufPreview) {
        PrintMessage(L"Preview: Drop table " + table + L".");
        return true;
    }
    oledbsvc::speakDialectOf(dataSource);
    Ref<IUnknown> session;
    // Also needed when the drop goes through SQL: without a session the method ends here.
    if (!CreateSession(dataSource, &session.p, false) || !session.p) return false;
    Ref<ITableDefinition> definition;
    bool dropped = false;
    // The table interface only where the settings prefer the interfaces, as CreateTable does: the SQL
    // statement goes through the same quoting, recording and transaction as the rest.
    if (m_bPreferOledbInterfaces && !(mode & ufScript) &&
        SUCCEEDED(session->QueryInterface(IID_ITableDefinition, definition.out()))) {
        DBID id{};
        id.eKind = DBKIND_NAME;
        id.uName.pwszName = const_cast<wchar_t*>(table.GetString());
        const HRESULT hr = definition->DropTable(&id);
        dropped = SUCCEEDED(hr);
        // The code is stored first because the message below reads it from ghriOleDbError together
        // with its text.
        if (!dropped) iOleDbSetError(hr);
    } else {
        const CString quoted = quiet ? P::sqlIdLiteral(table, true) : quotedOrReport(table, true);
        // An unusable name gives an empty text, and then no statement is sent.
        dropped = !quoted.IsEmpty() && E::Execute(dataSource, L"DROP TABLE " + quoted, nullptr, true, quiet, mode);
    }
    // A drop that failed is a failure even when quiet: a caller that replaces the table must not go on.
    if (!dropped && !quiet) PrintError(ghriOleDbError, L"Could not Drop Table. " + gsiOleDbErrorMessage);
    return dropped;
}

namespace {

// Tells whether the list carries column ids at all. Without them a missing id says nothing about a
// rename, and columns are matched by ordinal.
bool anyColumnId(const IRbl& columns)
{
    for (int i = 0; i < columns.count(); ++i)
        if (columns.getatk(i).bfind(kColumnId)) return true;
    return false;
}

// The loops below skip rows for which this is false, so they are neither added, altered, renamed
// nor dropped.
bool typed(const IRb& column, long* ordinal = nullptr)
{
    return iOleDbColumnInfo(ordinal, nullptr, nullptr, column, ufNoBookmarkOrdinal);
}

// Gives the row index, or -1 for no match. An empty name matches nothing, which lets callers pass
// a missing column id straight in.
int dataByName(const CString& name, const IRbl& columns)
{
    int index = -1;
    if (name.IsEmpty() ||
        !CiMoxelRblUtil::ColumnDataInfoName(&index, nullptr, nullptr, columns, name, flags(0)))
        return -1;
    return index;
}

// Gives the row index, or -1 when the column has no valid ordinal or no row of the list has the
// same one.
int dataByOrdinal(const IRb& column, const IRbl& columns)
{
    long ordinal = -1;
    int index = -1;
    if (!typed(column, &ordinal) || ordinal < 0 ||
        !CiMoxelRblUtil::ColumnDataInfoOrd(&index, nullptr, nullptr, columns, ordinal))
        return -1;
    return index;
}

// A grid column that a data column of its ordinal stands for under another name.
int renamedFrom(const IRb& column, const IRbl& data, bool dataHasIds)
{
    // A grid column with id Total at ordinal 3 is matched to the data column Amount at ordinal 3
    // if the data list has ids and none of them is Total. If Total is found by name, the column
    // was not renamed, wherever it stands.
    const CString id(column.find(kColumnId));
    if (id.IsEmpty() || !dataHasIds || dataByName(id, data) >= 0) return -1;
    return dataByOrdinal(column, data);
}

// The table's columns: the ghost columns of this run, else read from the table.
bool dataColumns(IUnknown* dataSource, const CString& table, bool ghostsFirst, IRbl* data)
{
    // The recorded columns come first only when the caller asks: TableColumnsAddAlter does, while
    // TableColumnsDropRename compares with the real table.
    if (ghostsFirst && !E::m_rblGhostCols.isempty()) {
        data->copy(E::m_rblGhostCols);
        return true;
    }
    if (tableColumns(dataSource, table, data)) return true;
    PrintError(L"Could not retrieve table columns");
    return false;
}

// Table constraints of an added or altered column become statements of their own: few products take
// a table clause inside ADD or ALTER COLUMN.
void constraintStatements(const CStringArray& list, const CString& table, const CString& quoted, CStringArray* out)
{
    CString clauses;
    CStringArray statements;
    E::constraintsSql(list, table, quoted, &clauses, &statements);
    // Cuts the text before each ", CONSTRAINT" or ", PRIMARY KEY". For ", CONSTRAINT c CHECK
    // (a>0), PRIMARY KEY (a)" the first cut is at 26, which gives "ADD CONSTRAINT c CHECK (a>0)"
    // and then "ADD PRIMARY KEY (a)", each in its own ALTER TABLE.
    for (int start = 0; start < clauses.GetLength();) {
        // The search starts one past the current clause, or it would find that clause's own marker
        // and not advance.
        int next = clauses.Find(L", CONSTRAINT", start + 1);
        const int key = clauses.Find(L", PRIMARY KEY", start + 1);
        // Of the two markers the nearer one ends the clause; when neither is left, the clause runs
        // to the end of the text.
        if (key >= 0 && (next < 0 || key < next)) next = key;
        if (next < 0) next = clauses.GetLength();
        CString clause = clauses.Mid(start, next - start);
        clause.TrimLeft(L", ");
        if (!clause.IsEmpty()) out->Add(L"ALTER TABLE " + quoted + L" ADD " + clause);
        start = next;
    }
    // The statements that were separate from the start come after the clauses, in the order
    // constraintsSql gave them.
    out->Append(statements);
}

// PostgreSQL changes a column's type, nullability and default each by its own ALTER COLUMN clause.
CString postgreAlter(const IRb& column, const CString& quotedTable, const TypeList& types, CString* refusal)
{
    IRb bare(column);
    // These cells are taken out of a copy, so that the conversion yields the type alone;
    // nullability and default are read from the untouched column further down.
    for (short code : {short(290), short(291), short(292), short(293), short(410), short(412)}) bare.del(code);
    CString typeText;
    const CString definition =
        iOleDbRbToColumnSql(bare, nullptr, &types.types, &types.names, &types.flags, &types.sizes, &types.params,
                            &typeText, nullptr, true, nullptr, refusal);
    // The definition serves only as a test for success; the statement is built from typeText.
    if (definition.IsEmpty()) return CString();
    const CString name = P::sqlIdLiteral(CString(column.find(kName)), false);
    const CString defaultText = iOleDbDefaultSql(column, refusal);
    // An empty default text may just mean that there is none, so the refusal text has to tell a
    // default that cannot be written.
    if (!refusal->IsEmpty()) return CString();
    CString sql = L"ALTER TABLE " + quotedTable + L" ALTER COLUMN " + name + L" TYPE " + typeText;
    const unsigned f = idbuColumnFlagsEx(column);
    // Without bit 0x10000000 no nullability clause is written and the column keeps what it has.
    if (f & 0x10000000)
        sql += L", ALTER COLUMN " + name + ((f & DBCOLUMNFLAGS_ISNULLABLE) ? L" DROP NOT NULL" : L" SET NOT NULL");
    // A column without a default gets DROP DEFAULT, so one removed in the grid goes away in the
    // table. An integer column qty that takes no nulls ends as "TYPE integer, ALTER COLUMN qty SET
    // NOT NULL, ALTER COLUMN qty DROP DEFAULT".
    sql += L", ALTER COLUMN " + name +
           (defaultText.IsEmpty() ? CString(L" DROP DEFAULT") : L" SET DEFAULT " + defaultText);
    return sql;
}

// An empty result means refused, with the reason in *refusal. On the PostgreSQL path nothing is
// added to the constraint list.
CString alterSql(const IRb& grid, const IRb& data, const CString& quotedTable, const TypeList& types,
                 CStringArray* list, CString* refusal)
{
    if (P::m_bPostgre) return postgreAlter(grid, quotedTable, types, refusal);
    const CString definition = iOleDbRbToColumnSql(grid, &data, &types.types, &types.names, &types.flags, &types.sizes,
                                                   &types.params, nullptr, nullptr, true, list, refusal);
    if (definition.IsEmpty()) return CString();
    if (P::m_bOracle) return L"ALTER TABLE " + quotedTable + L" MODIFY " + definition;
    return L"ALTER TABLE " + quotedTable + (P::m_bMySql ? L" MODIFY COLUMN " : L" ALTER COLUMN ") + definition;
}

// Stops at the first statement that fails; those before it have run, and undoing them is the
// caller's concern. An empty list succeeds.
bool runAll(IUnknown* dataSource, const CStringArray& statements, eUpdateFlag mode)
{
    for (INT_PTR i = 0; i < statements.GetSize(); ++i)
        if (!E::Execute(dataSource, statements[i], nullptr, true, false, mode)) return false;
    return true;
}

// The DBMS version as major * 100 + minor, 0 when the data source does not tell.
int dbmsVersion(IUnknown* dataSource)
{
    VARIANT v;
    VariantInit(&v);
    int version = 0;
    if (E::GetProperty(&v, dataSource, iptDataSource, DBPROPSET_DATASOURCEINFO, DBPROP_DBMSVER, false) &&
        v.vt == VT_BSTR) {
        int major = 0, minor = 0;
        // One number read is enough, with the minor part then 0: "8.0.36" gives 800, "10.5.2"
        // gives 1005 and "8" gives 800. A two-digit minor still fits, as each major has room for
        // 100.
        if (swscanf(v.bstrVal, L"%d.%d", &major, &minor) >= 1) version = major * 100 + minor;
    }
    VariantClear(&v);
    return version;
}

// A column added through the table interface; false after reporting.
bool addByInterface(ITableDefinition* definition, const CString& table, const IRb& column)
{
    DBCOLUMNDESC desc{};
    const CString name(column.find(kName));
    if (!iOleDbRbToColumndesc(&desc, column, nullptr, nullptr)) {
        PrintError(L"The default of column \"" + name + L"\" is no value the table interface can carry.");
        return false;
    }
    DBID id = nameId(table);
    const HRESULT hr = definition->AddColumn(&id, &desc, nullptr);
    // Freed right after the call, before the result is looked at, so that both ways out are
    // covered.
    iOleDbFreeColumndesc(&desc);
    if (SUCCEEDED(hr)) return true;
    iOleDbSetError(hr);
    PrintError(hr, L"ITableDefinition::AddColumn failed attempting to add \"" + name + L"\". " + gsiOleDbErrorMessage);
    return false;
}

// A column altered through the provider's alter interface; false after reporting.
bool alterByInterface(IAlterTable* alter, const CString& table, const IRb& column)
{
    DBCOLUMNDESC desc{};
    ULONG descFlags = 0;
    const CString name(column.find(kName));
    if (!iOleDbRbToColumndesc(&desc, column, nullptr, &descFlags)) {
        PrintError(L"The default of column \"" + name + L"\" is no value the table interface can carry.");
        return false;
    }
    DBID id = nameId(table);
    // The column to alter is named by the id inside the description itself, and descFlags tells
    // the provider which parts of the description to apply.
    const HRESULT hr = alter->AlterColumn(&id, &desc.dbcid, descFlags, &desc);
    iOleDbFreeColumndesc(&desc);
    if (SUCCEEDED(hr)) return true;
    iOleDbSetError(hr);
    PrintError(hr,
               L"ITableDefinition::AlterColumn failed attempting to add \"" + name + L"\". " + gsiOleDbErrorMessage);
    return false;
}

} // namespace

// dbmsVersion is in the form major * 100 + minor and matters for MySQL alone, as does definition,
// which must then start with the new name.
CString iOleDbRenameColumnSql(const CString& quotedTable, const CString& oldName, const CString& newName,
                              const CString& definition, int dbmsVersion)
{
    if (P::m_bMsSql) {
        // sp_rename takes both names as string values. The new one is passed without identifier
        // quotes, because the procedure would make them part of the name.
        const CString path = P::sqlValLiteral(IRb(quotedTable + L"." + oldName), DBTYPE_WSTR, true);
        return L"sp_rename " + path + L", " + P::sqlValLiteral(IRb(newName), DBTYPE_WSTR, true) + L", 'COLUMN'";
    }
    if (P::m_bMySql) {
        // RENAME COLUMN came with MySQL 8.0 and MariaDB 10.5; before them only CHANGE renames, with
        // the column's whole definition.
        const bool renameColumn = (dbmsVersion >= 800 && dbmsVersion < 1000) || dbmsVersion >= 1005;
        // 800 (MySQL 8.0) and 1005 (MariaDB 10.5) rename directly; 507 and 1004 need CHANGE. So
        // does 0, the unknown version, since CHANGE works in the newer ones too.
        if (!renameColumn)
            return L"ALTER TABLE " + quotedTable + L" CHANGE " + P::sqlIdLiteral(oldName, false) + L" " + definition;
    }
    CString sql = L"ALTER TABLE " + quotedTable + L" RENAME COLUMN " + P::sqlIdLiteral(oldName, false) + L" TO " +
                  P::sqlIdLiteral(newName, false);
    if (P::m_bAccess && E::m_pasSql) sql += L"  -- Placeholder.  Cannot Script a column rename with Jet SQL.";
    return sql;
}

// Sorts the grid's columns into added and altered ones before it changes the table, so conflicts
// found there leave the table as it was. Altering comes before adding, and each group's
// constraints follow its columns. No transaction is opened here: when a statement fails, the ones
// before it are not taken back by this method.
bool CiMoxelOleDbEngine::TableColumnsAddAlter(IUnknown* dataSource, const CString& table, const IRbl& columns,
                                              eUpdateFlag* mode, const wchar_t* keyName)
{
    oledbsvc::speakDialectOf(dataSource);
    const CString quoted = quotedOrReport(table, true);
    if (quoted.IsEmpty()) return false;
    eUpdateFlag m = mode ? *mode : ufRowNumber;
    // CreateTable has just made the table from these same columns.
    if (m & ufNewTable) return true;
    IRbl data;
    if (!dataColumns(dataSource, table, true, &data)) return false;
    CArray<int> gridKeys, dataKeys;
    // The failure ends the method only if the mode names no kind of key or the bookmark; with
    // another kind chosen it is passed over.
    if (!chooseKeys(&gridKeys, &dataKeys, columns, data, m, keyName, true, nullptr) &&
        ((m & ufKeyMask) == 0 || (m & ufKeyMask) == ufBookmark)) {
        // Rows matched by position may change another row than the user's: that is the user's choice
        // of the Row Number key, never taken for them here.
        CiMoxelEngine::m_sDelayedErrorMessage = L"The table \"" + table +
                                                L"\" has no key to match rows by. Choose Row Number as the update key "
                                                L"to match rows by their position.";
        PrintError(CiMoxelEngine::m_sDelayedErrorMessage);
        return false;
    }
    const bool dataHasIds = anyColumnId(data);
    // altered and alteredData run in parallel: the same position holds the grid row and the data
    // row it is compared with.
    std::vector<int> added, altered, alteredData;
    for (int i = 0; i < columns.count(); ++i) {
        const IRb column = columns.getatk(i);
        if (!typed(column)) continue;
        // The id is tried first, since it still finds a column that was moved to another ordinal.
        int match = dataByName(CString(column.find(kColumnId)), data);
        if (match < 0) {
            // The same ordinal under another id could be a rename or a change made in the data
            // source. It is not decided here: the method stops and leaves the text in
            // m_sDelayedErrorMessage without printing it.
            const int partner = renamedFrom(column, data, dataHasIds);
            if (partner >= 0) {
                long ordinal = -1;
                typed(column, &ordinal);
                CiMoxelEngine::m_sDelayedErrorMessage.Format(
                    L"Columns \"%s\" and \"%s\"(data source) are assigned the same Ordinal (%d). This can happen if "
                    L"columns are modified in the data source. You can set brevanta default ordinals in the Advanced "
                    L"Column Properties dialog box.",
                    CString(column.find(kName)).GetString(), CString(data.getatk(partner).find(kName)).GetString(),
                    static_cast<int>(ordinal));
                return false;
            }
            // The ordinal counts only where one side has no ids. With ids on both sides, a column
            // found neither by id nor at its ordinal is new.
            match = CString(column.find(kColumnId)).IsEmpty() || !dataHasIds ? dataByOrdinal(column, data) : -1;
        }
        if (match < 0) {
            added.push_back(i);
        } else if ((m & ufAlterColumns) && !CiMoxelRblUtil::ColumnDataEqual(column, data.getatk(match), true)) {
            // Refused before the first statement runs, so no part of the change is made. Scripts
            // and previews go on, as they do not alter the table.
            if (P::m_bSQLite && !(m & (ufScript | ufPreview))) {
                CiMoxelEngine::m_sDelayedErrorMessage = L"Cannot modify column (" + CString(column.find(kName)) +
                                                        L"). " + P::m_sDBMSDisplay + L" does not support ALTER COLUMN.";
                return false;
            }
            altered.push_back(i);
            alteredData.push_back(match);
        }
    }
    if (added.empty() && altered.empty()) return true;
    // Added columns are appended after the highest ordinal in use: with 4 as the highest, two new
    // ones get 5 and 6. The list then replaces the ghost columns, so a later step does not take
    // the same columns for new ones again.
    if (!(m & ufWrite)) {
        long highest = 0;
        for (int i = 0; i < data.count(); ++i)
            highest = std::max(highest, static_cast<long>(data.getatk(i).find(kOrdinal)));
        CString names;
        for (int i : added) {
            IRb ghost = columns.getatk(i);
            ghost.set(IRb(++highest), kOrdinal);
            iOleDbDeleteIndex(&ghost, CString());
            data.append(ghost);
            names += (names.IsEmpty() ? L"" : L", ") + CString(ghost.find(kName));
        }
        if (!added.empty()) PrintMessage(L"New columns: " + names + L".");
        m_rblGhostCols.copy(data);
    }
    // A preview has its messages and ghost columns by now and must not reach the statements.
    if (m & ufPreview) return true;
    TypeList types;
    types.read(dataSource);
    CStringArray list, follow;
    CStringArray* constraints = m_bTableConstraints ? &list : nullptr;
    if (!altered.empty()) {
        CString line;
        line.Format(L"\nAlter %d columns.", static_cast<int>(altered.size()));
        PrintMessage(line);
    }
    Ref<IUnknown> alterSession;
    Ref<IAlterTable> alterInterface;
    if (m_bPreferOledbInterfaces && !(m & ufScript) && CreateSession(dataSource, &alterSession.p, false) &&
        alterSession.p)
        alterSession->QueryInterface(IID_IAlterTable, alterInterface.out());
    for (size_t a = 0; a < altered.size(); ++a) {
        CString why;
        if (alterInterface.p) {
            if (!alterByInterface(alterInterface.p, table, columns.getatk(altered[a]))) return false;
            continue;
        }
        const CString sql =
            alterSql(columns.getatk(altered[a]), data.getatk(alteredData[a]), quoted, types, constraints, &why);
        if (sql.IsEmpty()) {
            PrintError(why);
            return false;
        }
        if (!E::Execute(dataSource, sql, nullptr, true, false, m)) return false;
    }
    // Constraints wait until all the altered columns have their new form, since one of them may
    // refer to several columns.
    constraintStatements(list, table, quoted, &follow);
    if (!runAll(dataSource, follow, m)) return false;
    // Emptied so that the constraints of the altered columns are not made a second time with those
    // of the added ones.
    list.RemoveAll();
    follow.RemoveAll();
    if (!added.empty()) {
        CString line;
        line.Format(L"\nAdding %d columns.", static_cast<int>(added.size()));
        PrintMessage(line);
    }
    Ref<IUnknown> session;
    Ref<ITableDefinition> definitionInterface;
    if (m_bPreferOledbInterfaces && !(m & ufScript) && CreateSession(dataSource, &session.p, false) && session.p)
        session->QueryInterface(IID_ITableDefinition, definitionInterface.out());
    for (int i : added) {
        CString why;
        if (definitionInterface.p) {
            if (!addByInterface(definitionInterface.p, table, columns.getatk(i))) return false;
            continue;
        }
        const CString definition = iOleDbRbToColumnSql(columns.getatk(i), nullptr, &types.types, &types.names,
                                                       &types.flags, &types.sizes, &types.params, nullptr, nullptr,
                                                       false, constraints, &why);
        if (definition.IsEmpty()) {
            PrintError(why);
            return false;
        }
        if (!E::Execute(dataSource, L"ALTER TABLE " + quoted + L" ADD " + definition, nullptr, true, false, m))
            return false;
    }
    // Runs after the last column was added, so a constraint may name several new columns.
    constraintStatements(list, table, quoted, &follow);
    if (!runAll(dataSource, follow, m)) return false;
    // A blank entry closes this table's block in the recorded script.
    if (m_pasSql) m_pasSql->Add(L"");
    return true;
}

// Renames come first and drops last, with the question to the user in between. Needs
// ufAlterColumns to do anything, and ufDropColumns besides for the drops. A table marked
// ufNewTable already has the grid's columns.
bool CiMoxelOleDbEngine::TableColumnsDropRename(IUnknown* dataSource, const CString& table, const IRbl& columns,
                                                eUpdateFlag mode, bool confirm)
{
    oledbsvc::speakDialectOf(dataSource);
    const CString quoted = quotedOrReport(table, true);
    if (quoted.IsEmpty()) return false;
    if (!(mode & ufAlterColumns) || (mode & ufNewTable)) return true;
    // A script changes nothing by itself, so there is nothing to confirm.
    if (mode & ufScript) confirm = false;
    IRbl data;
    if (!dataColumns(dataSource, table, false, &data)) return false;
    const bool dataHasIds = anyColumnId(data);
    std::vector<std::pair<int, int>> renames; // data row, grid row
    for (int i = 0; i < columns.count(); ++i) {
        const IRb column = columns.getatk(i);
        const int partner = typed(column) ? renamedFrom(column, data, dataHasIds) : -1;
        if (partner >= 0) renames.emplace_back(partner, i);
    }
    std::vector<int> drops;
    CString dropNames;
    // Without this flag the list stays empty, and columns missing from the grid are kept in the
    // table.
    if (mode & ufDropColumns)
        for (int d = 0; d < data.count(); ++d) {
            const IRb column = data.getatk(d);
            bool renamed = false;
            for (const auto& r : renames) renamed = renamed || r.first == d;
            // A column is dropped only if the grid has no match for it by id or by ordinal and it
            // is not the source of a rename. The ordinal test keeps columns whose grid row carries
            // no id.
            if (!typed(column) || renamed || dataByName(CString(column.find(kColumnId)), columns) >= 0 ||
                dataByOrdinal(column, columns) >= 0)
                continue;
            drops.push_back(d);
            dropNames += (dropNames.IsEmpty() ? L"" : L", ") + CString(column.find(kName));
        }
    if ((mode & ufScript) && !columns.isempty()) m_rblGhostCols.copy(data);
    const int version = P::m_bMySql ? dbmsVersion(dataSource) : 0;
    TypeList types;
    // Types are needed for the full definition that CHANGE takes; from 1005 on RENAME COLUMN does
    // without it. For 800 to 999 they are read although the rename will not use the definition.
    if (P::m_bMySql && version < 1005 && !renames.empty()) types.read(dataSource);
    for (const auto& r : renames) {
        IRb dataColumn = data.getatk(r.first);
        const CString oldName(dataColumn.find(kColumnId)), newName(columns.getatk(r.second).find(kColumnId));
        CString definition, why;
        if (P::m_bMySql) {
            // Starts from the data column and not from the grid's, so that a rename does not bring
            // other edits along.
            IRb renamed(dataColumn);
            renamed.set(IRb(newName), kName);
            // CHANGE redefines the whole column, and MySQL would let it accept nulls if the
            // definition did not say otherwise, so the nullability is marked as given.
            renamed.set(IRb(static_cast<short>(1)), kNullableSet);
            definition = iOleDbRbToColumnSql(renamed, nullptr, &types.types, &types.names, &types.flags, &types.sizes,
                                             &types.params, nullptr, nullptr, true, nullptr, &why);
        }
        if (oldName.IsEmpty() || newName.IsEmpty() || P::sqlIdLiteral(newName, false).IsEmpty()) {
            PrintError(L"The column \"" + oldName + L"\" cannot be renamed to \"" + newName + L"\".");
            return false;
        }
        if (!E::Execute(dataSource, iOleDbRenameColumnSql(quoted, oldName, newName, definition, version), nullptr, true,
                        false, mode))
            return false;
        // Ghost columns must follow the rename, or a later comparison by id would take the column
        // for a new one. The entry is found by the old id and replaced by the data row under its
        // new name.
        if (!m_rblGhostCols.isempty()) {
            dataColumn.set(IRb(newName), kName);
            dataColumn.set(IRb(newName), kColumnId);
            for (int g = 0; g < m_rblGhostCols.count(); ++g)
                if (CString(m_rblGhostCols.getatk(g).find(kColumnId)) == oldName) m_rblGhostCols.setat(g, dataColumn);
        }
    }
    // The renames have already run at this point: answering No returns false and keeps the
    // columns, but does not undo them.
    if (!drops.empty() && confirm) {
        CString question;
        question.Format(L"Drop %i columns?\n\n", static_cast<int>(drops.size()));
        if (AfxMessageBox(question + dropNames, MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
    }
    for (int d : drops) {
        // The id is the name in the data source and is preferred; the displayed name serves only
        // where the row has no id.
        const CString name(data.getatk(d).find(kColumnId).isempty() ? data.getatk(d).find(kName)
                                                                    : data.getatk(d).find(kColumnId));
        if (!E::Execute(dataSource, L"ALTER TABLE " + quoted + L" DROP COLUMN " + P::sqlIdLiteral(name, false), nullptr,
                        true, false, mode))
            return false;
    }
    return true;
}
