// The changes of a write-back described instead of made: SQL script lines in the dialect of the
// connected product, and the preview lists the desktop program shows before a write.
#include "CiMoxelOleDbEngine.h"

#include "PrintMessage.h"
#include "OleDbWriteRows.h"
#include "RblRows.h"
#include "iOleDbProvider.h"
#include "rbutil.h"
#include "strmfc.h"

#include <vector>

// Describes a write-back as SQL script lines, as preview lists, or both, without touching the
// database. dataWritePrefix has to come first, because it stores the table and query that
// ScriptWriter reads from these shared fields, and it writes the script's heading. updateText then
// has a ScriptWriter collect its statements and hands them to m_pasSql only if all of them could
// be built. updatePreview fills whichever preview lists are set, dataWritePostfix closes the
// script, and clear lets go of all targets.
CString CiMoxelOleDbEngine::m_sTable;
CString CiMoxelOleDbEngine::m_sQuery;
IRbl* CiMoxelOleDbEngine::m_prblPreviewAppend = nullptr;

namespace {

using P = iOleDbProvider;
using Matches = CArray<const resbuf*, const resbuf*>;

// The bit in a column's flags that marks a row identifier, DBCOLUMNFLAGS_ISROWID in OLE DB.
const unsigned kFlagIsRowId = 0x100;

// Text for a comment: one line, and nothing that ends a block comment, whatever a name or a
// connection string holds.
CString commentText(CString text)
{
    // A line break in a name would end a "--" comment and leave the rest standing as a statement,
    // so control characters become blanks.
    for (int i = 0; i < text.GetLength(); ++i)
        if (text[i] < L' ')
            text.SetAt(i, L' ');
    while (text.Replace(L"*/", L"* /") > 0) {
    }
    return text;
}

void addLine(const CString& line)
{
    // Needs m_pasSql to be set; the public methods return early without it.
    CiMoxelOleDbEngine::m_pasSql->Add(line);
}

// One cell handed to the literal writer, which reads only its first element, without a copy of
// the rest of the row.
class CellRef {
public:
    // The IRb is built on the address of m_cell, so m_cell has to be declared, and thus
    // initialised, before m_rb.
    explicit CellRef(const resbuf* cell) : m_cell(const_cast<resbuf*>(cell)), m_rb(&m_cell) {}
    // Takes the cell back out before m_rb is destroyed, because the cell still belongs to its row.
    ~CellRef() { m_rb.getrb(true); }
    CellRef(const CellRef&) = delete;
    CellRef& operator=(const CellRef&) = delete;
    const IRb& get() const { return m_rb; }

private:
    resbuf* m_cell;
    IRb m_rb;
};

// A data column as the statements use it.
struct ScriptColumn {
    CString name;
    CString quoted;
    DBTYPEENUM type = DBTYPE_EMPTY;
};

// A cell as its literal; false after reporting a value that cannot be written safely.
bool literalOf(CString* out, const resbuf* cell, DBTYPEENUM type, const ScriptColumn& column)
{
    if (kvrbl::isVoidCell(cell)) {
        *out = L"NULL";
        return true;
    }
    CString refusal;
    CellRef ref(cell);
    *out = P::sqlValLiteral(ref.get(), type, true, &refusal);
    // An empty result means the value was refused, since an empty text would still have its
    // quotes. The column name is put before the reason.
    if (out->IsEmpty()) {
        PrintError(L"Column " + column.name + L": " + refusal);
        return false;
    }
    return true;
}

// The statements of one alignment, built completely before any line is appended.
class ScriptWriter {
public:
    // Reads the target from the shared fields; a query takes precedence over a table. The column
    // entries are walked once, keeping their order, because cells and keys refer to columns by
    // position.
    ScriptWriter(const IRbl& dataColumns, const CArray<int>& gridKeys, const CArray<int>& dataKeys)
    {
        m_query = !CiMoxelOleDbEngine::m_sQuery.IsEmpty();
        m_target = m_query ? CiMoxelOleDbEngine::m_sQuery : CiMoxelOleDbEngine::m_sTable;
        m_ctePrefix = m_query && P::m_bMsSql;
        kvrbl::forEachRow(dataColumns, [&](int j, const resbuf* column) {
            ScriptColumn c;
            const resbuf* name = rbfind(column, 1);
            const resbuf* type = rbfind(column, 70);
            c.name = name ? rbstring(name) : CString();
            c.type = type ? static_cast<DBTYPEENUM>(rbint(type, 0)) : DBTYPE_EMPTY;
            // Only the first column named "Bookmark" is the bookmark; a second one is treated as
            // data. The bookmark stays out of the list shown in comments: Bookmark, ID, Name gives
            // "ID, Name" without a leading comma.
            if (c.name == L"Bookmark" && m_bookmark < 0)
                m_bookmark = j;
            else if (m_columnList.GetLength() > 0)
                m_columnList += L", ";
            if (j != m_bookmark)
                m_columnList += c.name;
            const resbuf* flags = rbfind(column, 91);
            if (j == m_bookmark && flags)
                m_bookmarkFlags = static_cast<unsigned>(rbint(flags, 0));
            m_columns.push_back(c);
        });
        // Sized by the data keys. If there are fewer grid keys, the remaining pairs keep -1 on
        // both sides, and chooseAddressing rejects them.
        m_keys.resize(static_cast<size_t>(dataKeys.GetSize()));
        for (INT_PTR k = 0; k < dataKeys.GetSize() && k < gridKeys.GetSize(); ++k)
            m_keys[static_cast<size_t>(k)] = {dataKeys[k], gridKeys[k]};
    }

    // False after reporting a name that cannot be an SQL identifier.
    bool quoteNames()
    {
        // Has to succeed before any statement is written, because the writers use
        // m_statementTarget and the quoted names as they are. A query is not quoted but put in
        // parentheses. The bookmark is passed over here; chooseAddressing names it if it serves as
        // key.
        CString refusal;
        if (!m_query) {
            m_statementTarget = P::sqlIdLiteral(m_target, true, &refusal);
            if (m_statementTarget.IsEmpty())
                return refused(L"Table: " + refusal);
        }
        else
            m_statementTarget = L"(" + m_target + L")";
        for (size_t j = 0; j < m_columns.size(); ++j) {
            if (static_cast<int>(j) == m_bookmark)
                continue;
            m_columns[j].quoted = P::sqlIdLiteral(m_columns[j].name, false, &refusal);
            if (m_columns[j].quoted.IsEmpty())
                return refused(L"Column: " + refusal);
        }
        return true;
    }

    // Rows are found by their key values; a bookmark counts only when it is the row's rowid, which
    // the rowid expression then names. False when there is no such key.
    bool chooseAddressing()
    {
        // Without a key no condition could be built, and a statement would reach every row of the
        // table.
        if (m_keys.empty())
            return false;
        for (const KeyPair& key : m_keys) {
            // conditions uses these positions as indexes without testing them again, so updates
            // and deletes must not be written unless this method returned true.
            if (key.data < 0 || key.grid < 0 || key.data >= static_cast<int>(m_columns.size()))
                return false;
            if (key.data == m_bookmark) {
                if (!(m_bookmarkFlags & kFlagIsRowId) || P::m_sRecno.CompareNoCase(L"rowid") != 0)
                    return false;
                m_columns[static_cast<size_t>(key.data)].quoted = P::m_sRecno;
            }
        }
        return true;
    }

    // Writes one UPDATE per changed row, such as UPDATE T SET a=1, b=2 WHERE id=5. The new values
    // come from updateRows and the condition from the matching grid row, so a row whose key is
    // being changed is still found by its old key.
    bool writeUpdates(const IRbl& updateRows, const Matches& matches)
    {
        CString note;
        if (m_query && (!P::IsQueryUpdatable() || P::m_bMySql || P::m_bPostgre))
            note = L"This SQL Script is PREVIEW-ONLY for " + P::m_sDBMS + L" and is not expected to run. ";
        if (m_query && P::m_bMsSql)
            PrintError(L"SQL Server updatable query syntax is not supported.");
        m_lines.Add(L"-- " + commentText(note + L"updating " + m_target + L" (" + m_columnList + L")"));
        int written = 0;
        int i = 0;
        bool ok = true;
        std::vector<const resbuf*> cells;
        kvrbl::forEachRow(updateRows, [&](int, const resbuf* row) {
            // matches runs parallel to updateRows. The index is advanced before any return, or a
            // skipped row would pair all later ones with the wrong match. A row without a match is
            // left out.
            const resbuf* match = i < matches.GetSize() ? matches[i] : nullptr;
            ++i;
            if (!ok || !match)
                return;
            kvrbl::positionsOf(row, &cells);
            CString statement = m_ctePrefix ? L";WITH CTE AS " + m_statementTarget + L" UPDATE CTE SET"
                                            : L"UPDATE " + m_statementTarget + L" SET";
            int assignments = 0;
            for (size_t j = 0; j < cells.size() && j < m_columns.size() && ok; ++j) {
                // An empty cell means the column was not changed, so it gets no assignment; this
                // is different from setting it to NULL.
                if (kvrbl::isVoidCell(cells[j]) || static_cast<int>(j) == m_bookmark)
                    continue;
                CString value;
                ok = literalOf(&value, cells[j], m_columns[j].type, m_columns[j]);
                statement += (assignments++ ? L", " : L" ") + m_columns[j].quoted + L"=" + value;
            }
            // A row without changed cells gives no statement, since SET with nothing after it is
            // not valid SQL.
            if (!ok || assignments == 0)
                return;
            CString where;
            // If a key value is refused, the unfinished line is still added, but ok is now false
            // and the lines are not flushed.
            ok = conditions(&where, match, true);
            statement += L" WHERE " + where;
            m_lines.Add(statement);
            ++written;
        });
        m_lines.Add(strformat(L"-- update complete (%d of %d rows had changes)", written, updateRows.count()));
        return ok;
    }

    // mask is indexed by the position in dataRows; rows beyond its end are kept. The condition is
    // taken from the data row itself, hence from the data key positions.
    bool writeDeletes(const IRbl& dataRows, const CArray<bool>& mask)
    {
        int deleted = 0;
        bool ok = true;
        kvrbl::forEachRow(dataRows, [&](int i, const resbuf* row) {
            if (!ok || i >= mask.GetSize() || !mask[i])
                return;
            // The heading is written with the first deleted row, so a mask without a hit adds no
            // lines.
            if (deleted == 0) {
                m_lines.Add(CString());
                m_lines.Add(L"-- " + commentText(L"deleting from " + m_target));
            }
            CString where;
            ok = conditions(&where, row, false);
            m_lines.Add((m_ctePrefix ? L";WITH CTE AS " + m_statementTarget + L" DELETE FROM CTE"
                                     : L"DELETE FROM " + m_statementTarget) +
                        L" WHERE " + where);
            ++deleted;
        });
        if (deleted > 0)
            m_lines.Add(strformat(L"-- deleting complete (%d rows)", deleted));
        return ok;
    }

    // Writes one INSERT per row and needs no key. Empty or missing cells are left out of both
    // lists, so the database fills those columns with their defaults.
    bool writeInserts(const IRbl& appendRows)
    {
        m_lines.Add(CString());
        m_lines.Add(L"-- " + commentText((m_query ? L"VALUE inserts into a SELECT may not run.  " : L"") +
                                         CString(L"inserting into ") + m_target));
        const CString plainStart = (P::m_bMsSql ? L"INSERT " : L"INSERT INTO ") + m_statementTarget;
        bool ok = true;
        std::vector<const resbuf*> cells;
        kvrbl::forEachRow(appendRows, [&](int, const resbuf* row) {
            if (!ok)
                return;
            kvrbl::positionsOf(row, &cells);
            CString names, values, first;
            for (size_t j = 0; j < m_columns.size() && ok; ++j) {
                if (static_cast<int>(j) == m_bookmark)
                    continue;
                // Remembers the first real column, whether or not it has a value; the Oracle form
                // below needs a column to name.
                if (first.IsEmpty())
                    first = m_columns[j].quoted;
                const resbuf* cell = j < cells.size() ? cells[j] : nullptr;
                if (kvrbl::isVoidCell(cell))
                    continue;
                CString value;
                ok = literalOf(&value, cell, m_columns[j].type, m_columns[j]);
                names += (names.IsEmpty() ? L"" : L", ") + m_columns[j].quoted;
                values += (values.IsEmpty() ? L"" : L", ") + value;
            }
            // A row without values still has to insert one row. Oracle does not accept DEFAULT
            // VALUES, so one column is given DEFAULT explicitly there.
            if (names.IsEmpty())
                m_lines.Add(P::m_bOracle ? plainStart + L"(" + first + L") VALUES (DEFAULT)"
                                         : plainStart + L" DEFAULT VALUES");
            else
                m_lines.Add((m_ctePrefix ? L";WITH CTE AS " + m_statementTarget + L" INSERT INTO CTE " : plainStart) +
                            L"(" + names + L") VALUES(" + values + L")");
        });
        m_lines.Add(strformat(L"-- insert complete (%d rows)", appendRows.count()));
        return ok;
    }

    // The lines written so far, given to the script.
    void flush() const
    {
        // Called once, after all parts succeeded, so the script never receives half of an
        // alignment.
        for (INT_PTR i = 0; i < m_lines.GetSize(); ++i)
            addLine(m_lines[i]);
    }

    bool refused(const CString& text)
    {
        PrintError(text);
        return false;
    }

private:
    struct KeyPair {
        int data = -1;
        int grid = -1;
    };

    // The key conditions of a row: its values at the grid key positions (a grid row) or at the data
    // key positions (a data row), typed by the data key columns. A missing value is tested with
    // IS NULL, which "=" would never match.
    bool conditions(CString* out, const resbuf* row, bool gridRow) const
    {
        out->Empty();
        for (const KeyPair& key : m_keys) {
            const int at = gridRow ? key.grid : key.data;
            const resbuf* cell = rbfindnth(row, static_cast<unsigned>(at), true);
            // The type comes from the data column even for a grid row, so that a key is written
            // the same way from both. For a key of ID 5 and an empty Code the result is ID=5 AND
            // Code IS NULL, with the names quoted.
            const ScriptColumn& column = m_columns[static_cast<size_t>(key.data)];
            CString value;
            if (kvrbl::isVoidCell(cell) || cell->type == RBNIL)
                value = L" IS NULL";
            else if (!literalOf(&value, cell, column.type, column))
                return false;
            else
                value = L"=" + value;
            *out += (out->IsEmpty() ? L"" : L" AND ") + column.quoted + value;
        }
        return true;
    }

    bool m_query = false;
    bool m_ctePrefix = false;
    CString m_target;
    CString m_statementTarget;
    CString m_columnList;
    int m_bookmark = -1;
    unsigned m_bookmarkFlags = 0;
    std::vector<ScriptColumn> m_columns;
    std::vector<KeyPair> m_keys;
    CStringArray m_lines;
};

bool anyFlag(const CArray<bool>& mask)
{
    for (INT_PTR i = 0; i < mask.GetSize(); ++i)
        if (mask[i])
            return true;
    return false;
}

} // namespace

void CiMoxelOleDbEngine::dataWritePrefix(const CString& connection, const CString& table, const CString& query,
                                         const CString&, eUpdateFlag)
{
    // Stored even without a script, before the early return below.
    m_sTable = table;
    m_sQuery = query;
    m_rblGhostCols.empty();
    const CString warning = P::m_bUnknownDbms
                                ? L"The SQL Language is generic because the DBMS is unknown (" + P::m_sDBMSDisplay +
                                      L"). "
                                : CString();
    if (!m_pasSql)
        return;
    // A script is shown and saved as plain text: it never carries a password.
    const int policy = P::m_fSavePasswords;
    P::m_fSavePasswords = 0;
    const CString shown = P::SettingConnectString(connection);
    P::m_fSavePasswords = policy;
    addLine(L"/" + CString(L'*', 76));
    addLine(commentText(L"SQL Script (" + P::m_sTitle + L")" +
                        (P::m_sTitle != P::m_sDBMSDisplay ? L" (" + P::m_sDBMSDisplay + L")" : CString())));
    addLine(CString());
    addLine(L"Created with: Korvane 3.2 on " + stime());
    addLine(L"Connection: " + commentText(shown));
    if (!table.IsEmpty())
        addLine(L"Table: " + commentText(table));
    if (!query.IsEmpty())
        addLine(L"Query: " + commentText(query));
    if (!warning.IsEmpty())
        addLine(L"WARNING: " + commentText(warning));
    addLine(CString(L'*', 76) + L"/");
    addLine(CString());
}

// Belongs after the last updateText of a script, since it adds the end line.
void CiMoxelOleDbEngine::dataWritePostfix(eUpdateFlag)
{
    if (!m_pasSql)
        return;
    if (m_pasSql->GetSize() == 8)
        addLine(L"-- nothing to update");
    addLine(CString());
    addLine(L"-- end");
}

// Returns false without a script list or when a part cannot be written, and true when there is
// nothing to do. Deletes depend on the mask alone, while updates and inserts can also be switched
// off by mode.
bool CiMoxelOleDbEngine::updateText(const IRbl& updateRows, const IRbl& appendRows, const CArray<bool>& deleteMask,
                                    const IRbl& dataRows, const IRbl& dataColumns, const CArray<int>& gridKeys,
                                    const CArray<int>& dataKeys, const Matches& updateMatches, eUpdateFlag mode)
{
    if (!m_pasSql)
        return false;
    const bool updates = !(mode & ufNoUpdate) && kvdata::anyRowHasValue(updateRows);
    const bool deletes = anyFlag(deleteMask);
    const bool inserts = !(mode & ufNoAppend) && appendRows.count() > 0;
    ScriptWriter writer(dataColumns, gridKeys, dataKeys);
    if (!writer.quoteNames())
        return false;
    // Inserts alone pass without a key. If updates or deletes lack one, nothing is written, not
    // even pending inserts, and the script says so in a comment.
    if ((updates || deletes) && !writer.chooseAddressing()) {
        const CString text = L"Rows cannot be updated or deleted by an SQL script without an update key: a row "
                             L"number does not identify a table row.";
        addLine(L"-- not written: " + text);
        return writer.refused(text);
    }
    // Updates come first, then deletes, then inserts; the first part that fails stops the ones
    // after it.
    bool ok = (!updates || writer.writeUpdates(updateRows, updateMatches)) &&
              (!deletes || writer.writeDeletes(dataRows, deleteMask)) && (!inserts || writer.writeInserts(appendRows));
    if (ok)
        writer.flush();
    return ok;
}

// Fills only the lists that are set, so the caller chooses what to preview. Unlike updateText it
// builds no SQL and reports no errors.
void CiMoxelOleDbEngine::updatePreview(const IRbl& updateRows, const IRbl& appendRows, const CArray<bool>& deleteMask,
                                       const IRbl& dataRows, const IRbl& dataColumns, const CArray<int>& gridKeys,
                                       const CArray<int>& dataKeys, const Matches& updateMatches, eUpdateFlag mode)
{
    if (m_prblPreviewCols)
        columnsGridFromData(m_prblPreviewCols, dataColumns);
    if (!(mode & ufNoUpdate) && m_prblPreviewUpdate) {
        int i = 0;
        kvrbl::forEachRow(updateRows, [&](int, const resbuf* row) {
            const resbuf* match = i < updateMatches.GetSize() ? updateMatches[i] : nullptr;
            // Advanced before the return, to keep updateRows and updateMatches in step.
            ++i;
            if (!match || !kvdata::rowHasValue(row))
                return;
            IRb copy(row);
            resbuf* chain = copy.getrb(true);
            // The changed row alone does not show which row it belongs to, so the key values are
            // copied in from the grid row: with data key 0 and grid key 2, the grid's cell 2 goes
            // to cell 0.
            for (INT_PTR k = 0; k < dataKeys.GetSize() && k < gridKeys.GetSize(); ++k)
                kvrbl::setCell(chain, dataKeys[k], rbfindnth(match, static_cast<unsigned>(gridKeys[k]), true));
            m_prblPreviewUpdate->append(&chain);
        });
    }
    if (anyFlag(deleteMask) && m_prblPreviewDelete)
        kvrbl::forEachRow(dataRows, [&](int i, const resbuf* row) {
            if (i < deleteMask.GetSize() && deleteMask[i])
                m_prblPreviewDelete->append(IRb(row));
        });
    if (!(mode & ufNoAppend) && appendRows.count() > 0 && m_prblPreviewAppend)
        m_prblPreviewAppend->copy(appendRows);
}

// Ends a preview: afterwards IsPreview is false until a target is set again. The script and
// preview lists are only let go, not deleted, so they remain with whoever supplied them.
void CiMoxelOleDbEngine::clear(bool)
{
    m_sTable.Empty();
    m_sQuery.Empty();
    m_rblGhostCols.empty();
    m_pasSql = nullptr;
    m_prblPreviewUpdate = m_prblPreviewAppend = m_prblPreviewDelete = m_prblPreviewCols = nullptr;
}
