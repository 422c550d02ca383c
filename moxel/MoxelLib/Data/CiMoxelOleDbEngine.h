// CiMoxelOleDbEngine: the data engine, static operations that read and write row tables through
// OLE DB data sources.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include "CiMoxelPropDesc.h"
#include "irb.h"
#include "irbl.h"
#include "CiScreenDWord.h"
#include "iOleDbTypes.h"
#include "MoxelUpdateFlag.h"
#include <oledb.h>
#include <vector>

// The column flags of a description: code 91 with the engine's bits for the bool codes 291, 290,
// 292 and 293 added.
KVLIB_API DBCOLUMNFLAGSENUM idbuColumnFlagsEx(const IRb& column);
// Completes a column description so that it can be bound or created: type (none: WSTR), ordinal
// (none: -1), the flags its type and ordinal imply, the size of a text; with dropPrecisionScale a
// type without precision loses Precision and Scale. False, nothing changed, for a type not accepted.
KVLIB_API bool idbuSetColumnDefaults(IRb* column, bool dropPrecisionScale);
// The OLE DB column id of a description: the name (code 5, else Name) kept in UTF-16, the GUID (105)
// and the property id (95), in the kind these allow; zeroed first, and left zeroed without any.
KVLIB_API void iOleDbRbToDBID(DBID* id, const IRb& column);
// Frees the name of a name kind and zeroes the id.
KVLIB_API void iOleDbFreeDBID(DBID* id);
// Stores in every chapter column (type HCHAPTER) the child rowset its ordinal refers to (code 500,
// one reference held by the description). False when the rowset has no IRowsetInfo or a child could
// not be had.
KVLIB_API bool iOleDbGetReferencedRowsets(IUnknown* rowset, IRbl* columns);

// The index of the listed type that best suits the column (type 70, flags, size 93), by a score of
// each listed type; -1 when the list is empty or none scores above 50. Local names are not read.
KVLIB_API int iOleDbMatchType(const IRb& column, const CArray<DBTYPEENUM>* types, const CStringArray* names,
                              const CStringArray* localNames, const CArray<DBCOLUMNFLAGSENUM>* flags,
                              const CDWordArray* sizes, const CStringArray* params);

class CiOleDbColumnInfo;
namespace kvdata {
class WriteTransaction;
class NarrowWrite;
class ReadBase;
}

// One kind of change through the row bindings of a rowset opened with update rights: update row i
// goes to the rowset's i-th row (void cells are not written); deletes where the mask is set; appends
// with readBack (may be null) receiving the rows as stored. cancel is polled once per row.
KVLIB_API bool iOleDbUpdateTable(IUnknown* rowset, const IRbl& updateRows, bool (*cancel)(int), CiScreenDWord* errors,
                                 int* changed);
KVLIB_API bool iOleDbDeleteRows(IUnknown* rowset, const CArray<bool>& mask, bool (*cancel)(int),
                                CiScreenDWord* errors);
KVLIB_API bool iOleDbAppendTable(IUnknown* rowset, const IRbl& appendRows, bool (*cancel)(int), CiScreenDWord* errors,
                                 IRbl* readBack);

// ---- Reading rowsets into row tables ---------------------------------------------------------------
// Reads an open rowset: the column descriptions into columns (may be null), the rows into rows (may
// be null). chapterDepth: chapter levels to flatten (-1 all). atStart: the rowset is freshly opened.
KVLIB_API bool iOleDbGetTable(IRbl* rows, IRbl* columns, IUnknown* rowset, IUnknown* session, const wchar_t* table,
                              const wchar_t* schema, bool (*progress)(int), int chapterDepth, bool atStart);
// Reads the rows of a rowset (or of one chapter) whose column information is known.
KVLIB_API bool iOleDbGetTableCi(IRbl* rows, const CiOleDbColumnInfo& columns, IUnknown* rowset,
                                bool (*progress)(int), HCHAPTER chapter, bool atStart);
// Reads the child rows of one chapter column (child rows tagged with code 91 = their chapter).
KVLIB_API bool iOleDbGetChapter(IRbl* childRows, IRbl* childColumns, IRbl* rows, IRbl* columns, int column,
                                bool (*progress)(int));
// Merges child columns and rows into the parent tables; the number of columns added.
KVLIB_API int iOleDbMergeChapter(IRbl* rows, IRbl* columns, IRbl* childRows, IRbl* childColumns);

class KVLIB_API CiMoxelOleDbEngine {
public:
    // How a kind of data source can be served (bits; callers test for 0).
    enum eDsInstalled : int {
        dsNone = 0,
        dsOdbc = 0x01,          // an ODBC driver
        dsOleDb = 0x02,         // an OLE DB provider
        dsAce = 0x04,           // the ACE engine
        dsJet = 0x08,           // the Jet engine
        dsDataLink = 0x10,      // a data link
        dsNativeClient = 0x20,  // SQL Server's Native Client
        dsDesktopAgent = 0x100, // a desktop agent handles the kind
    };
    // The kind of data source of an open-data command (ids 41110 to 41126), null for any other id.
    static const wchar_t* driverKnownType(unsigned int commandId);
    // Whether a kind (case-blind) can be served by the installed providers and drivers.
    static eDsInstalled driverInstalled(const wchar_t* kind);

    // ---- Reading tables and queries ------------------------------------------------------------------
    // A whole table (name possibly qualified by its schema) into rows and columns (either may be
    // null); progress gets the rows read and cancels with true.
    static bool GetTable(IRbl* rows, IRbl* columns, IUnknown* dataSource, const CString& table,
                         bool (*progress)(int), int chapterDepth);
    // The rowset of a query into rows and columns.
    static bool GetQuery(IRbl* rows, IRbl* columns, IUnknown* dataSource, const CString& query,
                         bool (*progress)(int), int chapterDepth);
    // Grid columns from data columns: labelled by name; bookmarks and "$" names hidden.
    static void columnsGridFromData(IRbl* gridColumns, const IRbl& dataColumns);
    // Whether a write preview or script is being collected.
    static bool IsPreview();
    // The preview lists a write fills (owned by whoever set them).
    static IRbl* m_prblPreviewUpdate;
    static IRbl* m_prblPreviewCols;
    static IRbl* m_prblPreviewDelete;

    // ---- Catalogue -----------------------------------------------------------------------------------
    // Tables and views (2 = type, 1 = name, qualified outside the default schema); all lists every
    // schema's without filtering.
    static bool GetTables(IRbl* tables, IUnknown* dataSource, bool all);
    // One row per index column of the table (430, 431, 415, 450, and 452, 451, 453 when reported).
    static bool GetIndexes(IRbl* indexes, IUnknown* dataSource, const CString& table);

    // ---- SQL execution -----------------------------------------------------------------------------
    // Runs one statement; output (may be null) receives the text the provider writes to the command's
    // output stream. record: replayable automation lines after success; quiet: nothing printed on
    // failure; mode: ufPreview or ufScript only collect the statement into m_pasSql.
    static bool Execute(IUnknown* dataSource, const CString& sql, CString* output, bool record, bool quiet,
                        eUpdateFlag mode);

    // Empties match, then appends for each grid column the position of its data column or -1.
    // Returns the number of grid columns that found one.
    static int MatchColumns(CArray<int>* match, const IRbl& gridColumns, const IRbl& dataColumns);
    // Before a read: every data column's name must be its column-id name (code 5), else the mismatch
    // is added to the delayed error text and the result is false; a column that is no data column
    // (ordinal -1 or -2) takes its name as its column-id name.
    static bool PrepareColumnsForRead(IRbl* gridColumns);

    // ---- Update keys -------------------------------------------------------------------------------
    // The key modes' display names (ids 1, 8, 2, 4, 16), for CiMoxelPropDesc::Desc by bit match.
    static const CiMoxelPropDesc m_apfdUpdateKey[];
    // The first key mode that finds key columns: primary key, unique column, unique index, then the
    // bookmark and the row number when the engine allows them. chosen (may be null) gets that mode,
    // or 0 when none finds one.
    static bool chooseBestKey(CArray<int>* keys, eUpdateFlag* chosen, const IRbl& columns, eUpdateFlag mode);
    // Paired key positions of the grid columns and the data columns for the mode (low byte 0: chosen
    // automatically; name names the index or column of an explicit mode). True when a grid key was
    // found or none is needed; a key column missing on one side empties both lists and is reported
    // (into message as well when it is given). quiet prints nothing.
    static bool chooseKeys(CArray<int>* gridKeys, CArray<int>* dataKeys, const IRbl& gridColumns,
                           const IRbl& dataColumns, eUpdateFlag mode, const wchar_t* name, bool quiet,
                           CString* message);

    // ---- Aligning grid rows with data rows ---------------------------------------------------------
    // Matches grid rows to data rows by the paired key positions (no keys: by row number). Fills, in
    // data column layout: one update row per data row (void where nothing is to be written) with its
    // grid row (null: unmatched); one append row per unmatched grid row with its grid row. The arrays
    // are emptied first; the row lists are appended to. False after reporting an ambiguous column
    // mapping, a duplicate grid key on a matched row, data keys that are not unique, or a cancel.
    // gridNumbers (may be null): the grid row number messages give each grid row, less one, where
    // the rows are some of a larger grid's.
    static bool alignForUpdate(IRbl* updateRows, CArray<const resbuf*, const resbuf*>* updateMatches,
                               IRbl* appendRows, CArray<const resbuf*, const resbuf*>* appendSources,
                               const IRbl& gridRows, const IRbl& gridColumns, const CArray<int>& gridKeys,
                               const IRbl& dataRows, const IRbl& dataColumns, const CArray<int>& dataKeys,
                               const std::vector<int>* gridNumbers = nullptr);
    // Checks the data ordinals and names of a grid's columns before a write and gives each data column
    // its write name (code 5); resetOrdinals first drops the positive ordinals. False after reporting.
    static bool PrepareColumnsForWrite(IRbl* gridColumns, bool resetOrdinals);
    // Extends a table just read by the ghost columns behind its own (void cells for a drawing, nil
    // otherwise). No ghost columns: true, nothing changed. False, nothing changed, when the ghost list
    // does not begin with the table's columns.
    static bool ghostData(IRbl* rows, IRbl* columns);
    // Progress and cancel poll of the row loops (nUserbrkMsg, nUserbrkTotal, nUserbrkSample); true
    // when the user cancelled.
    static bool Userbrk(int n);
    // Comparisons of key texts are case-blind again.
    static void compareClear();

    // ---- Settings (profile section "Settings" of the program) --------------------------------------
    // Reads the engine's settings and the provider's (iOleDbProvider) from the profile; the program
    // writes them back when it saves its own settings.
    static void LoadStdProfileSettings();
    static bool m_bPreferODBCDrivers;     // "PreferOdbcDrivers"
    static bool m_bPreferMSDrivers;       // "PreferMSDrivers"
    static bool m_bPreferOledbInterfaces; // "PreferOledbInterfaces"
    static bool m_bConfirmDrivers;        // "ConfirmDrivers": the open-data commands stay enabled
    static bool m_bNamedConstraints;      // "ConstraintsNamed"
    static bool m_bTableConstraints;      // "ConstraintsTable"
    static bool m_bListTablesOnly;        // "ListTablesOnly"

    // ---- Data sources, sessions and properties -----------------------------------------------------
    // How InitDataSource prompts: the data-link dialog first, never, or only for what is missing.
    enum eShowDlg : int { showComplete = 0, showDialog = 1, showNever = 2 };
    // Initialises a data source in place. *result gets the open's result (with showDialog the
    // dialog's); *prompted whether the user was asked. Both outputs may be null.
    static bool InitDataSource(IUnknown** dataSource, HWND parent, eShowDlg show, long* result, bool* prompted);
    // Creates the data source of the string and initialises it; on failure *dataSource is released
    // and cleared, and *result stays DB_E_BADINITSTRING when it could not be created.
    static bool InitDataSource(IUnknown** dataSource, const wchar_t* connectString, CWnd* parent, eShowDlg show,
                               long* result, bool* prompted);
    // Quietly first, prompting only when that fails. *newConnectString gets the string to store when
    // the user was prompted and passwords are saved.
    static bool InitDataSourceSmart(IUnknown** dataSource, const wchar_t* displayName, CString* newConnectString,
                                    long* result);
    static bool IsInitialized(IUnknown* dataSource);
    static bool UninitDataSource(IUnknown* dataSource);
    // An uninitialised data source of the string (the caller owns it), null on failure.
    static IUnknown* GetDataSource(const wchar_t* connectString);
    // The data-link dialog over the main window.
    static bool GetDataSourcePrompt(IUnknown** dataSource);
    // The connection string with its password; empty on failure.
    static CString GetConnectString(IUnknown* dataSource);
    // A session of an initialised data source (or m_pSessionSingle with a new reference).
    static bool CreateSession(IUnknown* dataSource, IUnknown** session, bool unused);
    // A new, uninitialised data source of the same server at its root database.
    static bool GetRoot(IUnknown* dataSource, IUnknown** root);
    // The data sources and enumerators an enumerator lists (null: the root enumerator), or the one that
    // parseName names through it: rows {1 name, 2 parse name, 3 description, 70 type}, parent and
    // nameless entries left out; sort orders them by description, case-blind. sources is emptied
    // first. False after printing why (no enumerator, a name that does not parse or bind, no list).
    static bool GetSources(IRbl* sources, IUnknown* enumerator, const wchar_t* parseName, bool sort);
    // The object a display name of a sources list stands for (no enumerator: the root enumerator).
    static bool GetParsedObject(IUnknown** object, const wchar_t* displayName, IUnknown* enumerator);
    static bool GetProperty(VARIANT* value, IUnknown* object, IOLEDBPROPTYPE kind, const GUID& set, DBPROPID id,
                            bool acceptEmpty);
    static bool SetProperty(IUnknown* object, const VARIANT& value, IOLEDBPROPTYPE kind, const GUID& set,
                            DBPROPID id);
    // A session every session request receives when a client has set it; none by default.
    static IUnknown* m_pSessionSingle;

    // ---- Data link files -----------------------------------------------------------------------------
    // Lets the user pick a data link file (*path) and creates the uninitialised data source it names.
    static bool UdlLoad(IUnknown** dataSource, CWnd* parent, CString* path);
    // The data source a data link file names, without a dialog. A damaged file is refused.
    static bool UdlOpen(CString path, IUnknown** dataSource);
    // Lets the user choose a data link file and writes *connectString (empty: the data source's) into
    // it as the password policy allows; *connectString gets the text written.
    static bool UdlSave(IUnknown* dataSource, CWnd* parent, CString* path, const wchar_t* fileName,
                        CString* connectString);
    // UdlSave's writing step for a file already chosen: refuses a read-only file, writes the text
    // (empty: the data source's string) through the password policy, anew.
    static bool UdlWrite(IUnknown* dataSource, const CString& path, CString* connectString);

    // ---- Connection dialogs ------------------------------------------------------------------------
    // The "Connection String" dialog (empty string with a data source: the source's cleaned string);
    // true on OK with *connectString the edited text. Strings are shown as the password policy allows.
    static bool DlgConnectString(CString* connectString, IUnknown* dataSource, bool readOnly);
    // Tries the string and offers the string the provider completed; *result gets the string to use.
    static bool DlgConnectStringTest(const CString& connectString, CString* result, CWnd* parent);
    // The property dialog of an uninitialised data source: the ODBC driver's prompt (Shift: the
    // data-link dialog), else the data-link dialog. Null parent: the main window.
    static bool DlgPropertiesDataSource(IUnknown* dataSource, CWnd* parent, long* result);
    // The same with the checks and the password-lost notice; true only when the connection changed,
    // with *newConnectString its cleaned string.
    static bool DlgPropertiesDataSource(IUnknown* dataSource, CString* newConnectString, CWnd* parent);

    // ---- Databases ---------------------------------------------------------------------------------
    // Makes the database of a new, uninitialised data source (file copy, provider, administration
    // interface or CREATE DATABASE on the root); without ufWrite only records what it would do.
    static bool CreateDatabase(IUnknown* dataSource, HWND parent, const wchar_t* templateFolder,
                               const wchar_t* fileFilter, const wchar_t* path, bool replace, eUpdateFlag flags,
                               CString* rootConnectString);
    // DROP DATABASE on the server's root; without ufWrite only records it.
    static bool DestroyDatabase(IUnknown* dataSource, HWND parent, eUpdateFlag flags, CString* rootConnectString);
    // SQL script lines that recording operations append to (owned by whoever set it).
    static CStringArray* m_pasSql;

    // ---- Write-back errors --------------------------------------------------------------------------
    // Lists the cells the provider refused, a line per row in the output pane ("Row 3      name:
    // \"x\" (DBSTATUS_E_INTEGRITYVIOLATION)"); rowNumbers (may be null) maps state rows to grid
    // rows. The last listed row is left in the delayed error text of the rows.
    static void printErrors(const CiScreenDWord& states, const IRbl& rows, const IRbl& columns,
                            const CArray<int>* rowNumbers);

    // ---- Type lists ----------------------------------------------------------------------------------
    // The provider's own list (its provider types schema rowset, through a new session on the
    // initialised data source); the given arrays (each may be null) are emptied first. False after
    // reporting, with the arrays holding what was read before the failure.
    static bool GetDataTypes(CArray<DBTYPEENUM>* types, CStringArray* names, CStringArray* localNames,
                             CArray<DBCOLUMNFLAGSENUM>* flags, CDWordArray* sizes, CStringArray* params,
                             IUnknown* dataSource);
    // The arrays from type rows (70 type, 432 name, 91 flags, 93 size), appended; local names and
    // create parameters are empty. False when there are no rows.
    static bool GetDataTypes(CArray<DBTYPEENUM>* types, CStringArray* names, CStringArray* localNames,
                             CArray<DBCOLUMNFLAGSENUM>* flags, CDWordArray* sizes, CStringArray* params,
                             const IRbl& typeRows);
    // Type rows, emptied first, from the data source's provider or, without one, from the engine's
    // table of the product the connection string names (the product is detected first). forDefinition
    // drops BEST_MATCH, and ISAUTOINCREMENT and ISUNIQUE unless the source is reached through ODBC.
    // False when no list can be had.
    static bool GetDataTypes(IRbl* typeRows, IUnknown* dataSource, bool forDefinition, const wchar_t* connectString);
    // Gives every column without a type name (432, cut at " --") the name of its best-matching type.
    static bool AssignDataTypes(IRbl* columns, const IRbl& typeRows);

    // ---- Tables, columns and indexes ------------------------------------------------------------------
    // Creates the table from the data columns (in ordinal order). An existing table is left alone
    // unless *mode has ufNewTable: then it is replaced so that a failed step leaves the old one (one
    // transaction where the product's DDL is transactional, else made under a new name and swapped).
    // *mode (may be null) gets ufNewTable when the table was made. typeNames (may be null) gets each
    // column's type text. False after reporting.
    static bool CreateTable(IUnknown* dataSource, const CString& table, const IRbl& columns, eUpdateFlag* mode,
                            bool unused, CStringArray* typeNames);
    // Drops the table (preview: only says so). False when the drop failed; quiet prints nothing.
    static bool DropTable(IUnknown* dataSource, const CString& table, bool quiet, eUpdateFlag mode);
    // Adds the grid's columns the table lacks and, with ufAlterColumns, alters those whose definition
    // changed. mode (may be null) may gain ufRowNumber. False after reporting.
    static bool TableColumnsAddAlter(IUnknown* dataSource, const CString& table, const IRbl& columns,
                                     eUpdateFlag* mode, const wchar_t* keyName);
    // With ufAlterColumns: renames the table's columns the grid renamed and, with ufDropColumns, drops
    // those it no longer has (confirm asks first, not in script mode). False after reporting.
    static bool TableColumnsDropRename(IUnknown* dataSource, const CString& table, const IRbl& columns,
                                       eUpdateFlag mode, bool confirm);
    // Creates the indexes the columns carry (ufReplaceIndexes drops same-named ones first). False
    // after reporting, or for an invalid index list.
    static bool TableAddIndex(IUnknown* dataSource, const CString& table, const IRbl& columns, eUpdateFlag mode);
    // Expands a constraint list (iOleDbColumnSql.h) into the clauses of the table statement and the
    // statements to run after it.
    static void constraintsSql(const CStringArray& list, const wchar_t* table, const CString& quotedTable,
                               CString* clauses, CStringArray* statements);

    // ---- Writing changes back ---------------------------------------------------------------------------
    // Reads the table as it is now, pairs the grid rows with its rows by the update key (keyName names
    // the index or column of an explicit key mode) and, as mode says, writes the differences through
    // the table's rowset, or fills the preview lists or the script. A write runs in one transaction
    // where the product has them: a failure rolls every change back and leaves the grid as the user
    // edited it; after the commit the grid's new rows receive the values the database gave them.
    // Rows read by GetTable or GetQuery (or written here before) are set against what they held
    // then: what another user changed in the table since is kept, and where the grid changed the
    // same value or row too, nothing is written (preview and script alike) and each such value is
    // named by its grid row and column. The rows hold that record as long as they hold the rows read;
    // rows not read from this source (typed, or emptied and refilled) are written as they stand.
    static bool UpdateTable(IRbl* gridRows, const IRbl& gridColumns, IUnknown* dataSource, const CString& table,
                            eUpdateFlag mode, const wchar_t* keyName);
    // The same for the rows of a query (the callback and the integer are not used).
    static bool UpdateQuery(IRbl* gridRows, const IRbl& gridColumns, IUnknown* dataSource, const CString& query,
                            eUpdateFlag mode, bool (*cancel)(int), int unused, const wchar_t* keyName);

    // ---- SQL script output and write preview -------------------------------------------------------
    // Starts a script or preview run: names the table or query (m_sTable, m_sQuery), empties the ghost
    // columns and, with m_pasSql set, writes the script's comment header. The connection string is
    // written without its passwords whatever the policy for stored strings says.
    static void dataWritePrefix(const CString& connection, const CString& table, const CString& query,
                                const CString& unused, eUpdateFlag mode);
    // Ends a script: "-- nothing to update" when only the header was written, then "-- end".
    static void dataWritePostfix(eUpdateFlag mode);
    // The changes of one alignment as SQL statements appended to m_pasSql. Rows are addressed by their
    // key values only (a rowid read as the bookmark counts as a key): without one, updates and deletes
    // are refused with a message, since a row number does not identify a table row. False after
    // reporting a refusal or a value that has no safe literal; nothing of the run is appended then.
    static bool updateText(const IRbl& updateRows, const IRbl& appendRows, const CArray<bool>& deleteMask,
                           const IRbl& dataRows, const IRbl& dataColumns, const CArray<int>& gridKeys,
                           const CArray<int>& dataKeys, const CArray<const resbuf*, const resbuf*>& updateMatches,
                           eUpdateFlag mode);
    // The changes of one alignment appended to the preview lists (the update rows with their grid key
    // values, the deleted data rows) and the append rows in place of the append list's content.
    static void updatePreview(const IRbl& updateRows, const IRbl& appendRows, const CArray<bool>& deleteMask,
                              const IRbl& dataRows, const IRbl& dataColumns, const CArray<int>& gridKeys,
                              const CArray<int>& dataKeys, const CArray<const resbuf*, const resbuf*>& updateMatches,
                              eUpdateFlag mode);
    // Ends a script or preview run: names and ghost columns emptied, the caller's lists let go.
    static void clear(bool unused);
    static CString m_sTable;               // table of the script run
    static CString m_sQuery;               // query of the script run; takes precedence over the table
    static IRbl* m_prblPreviewAppend;      // the append preview list, owned by the caller

    static IRbl m_rblGhostCols;            // columns a table will have after this run's definitions
    static bool m_bcompareCaseSensitive;   // key texts compare with regard to case
    static CString nUserbrkMsg;            // progress format: (total, current row)
    static int nUserbrkTotal;              // total rows, 0 unknown
    static int nUserbrkSample;             // rows between two polls

private:
    // filter (may be null): only the rows of this SQL condition, through the provider's own row
    // filter; false without a message where the provider has none (the caller opens the whole table).
    static bool getTableRowset(IUnknown** rowset, IUnknown* session, const CString& table, bool forUpdate,
                               const wchar_t* filter = nullptr);
    static bool getQueryRowset(IUnknown** rowset, IUnknown* session, const CString& query, bool forUpdate);
    // The table opened for appends: a rowset of no rows where the provider hands back each row as
    // the table stored it, else the whole table (new rows are then read back from its end).
    static bool appendRowset(IUnknown** rowset, IUnknown* session, const CString& table);
    // A new command of the session; createFailure is printed when the session cannot make one.
    static bool createCommand(IUnknown* session, ICommandText** command, const wchar_t* createFailure);
    static bool listSchemas(CStringArray* schemas, IUnknown* schemaRowset, bool all);
    // The write-back after the rowset is open (null: nothing to read); transaction (may be null) is
    // the session's, committed or rolled back here. source (the table or the query) finds the values
    // the grid read, against which the table's present values tell another user's changes.
    // narrow (may be null): the rowset holds only the rows these grid rows touch.
    static bool updateRowset(IUnknown* rowset, IUnknown* dataSource, IUnknown* session, IRbl* gridRows,
                             const IRbl& gridColumns, const wchar_t* table, const wchar_t* schema, eUpdateFlag mode,
                             const wchar_t* keyName, bool readFlag, kvdata::WriteTransaction* transaction,
                             const CString& source, kvdata::NarrowWrite* narrow = nullptr);
    // A keyed write of a table through a rowset of only the rows its changes touch: 1 written, 0
    // failed (reported), -1 when the whole table is to be read instead (nothing written or said).
    static int updateNarrow(IRbl* gridRows, const IRbl& gridColumns, IUnknown* session, const CString& table,
                            const CString& schema, eUpdateFlag mode, const wchar_t* keyName,
                            kvdata::WriteTransaction* transaction, const kvdata::ReadBase& base);
    // The key columns of one key mode (the low byte of mode); reason gets why none was found.
    static bool chooseKey(CArray<int>* keys, const IRbl& columns, eUpdateFlag mode, const wchar_t* name,
                          CString* reason);
    static int matchColumn(const IRb& column, const IRbl& dataColumns);
    static int matchColumnName(const IRb& column, const IRbl& dataColumns);
    static int matchColumnOrd(const IRb& column, const IRbl& dataColumns);
};
