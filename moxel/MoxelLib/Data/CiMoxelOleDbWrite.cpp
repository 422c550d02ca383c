// The write-back driver: reads what a table holds now, pairs the grid's rows with it by the update
// key and writes the differences through an updatable rowset (inside one transaction where the
// product has them), or describes them as a script or preview lists.
#include "CiMoxelOleDbEngine.h"

#include "CiMoxelEngine.h"
#include "CiOleDbBindings.h"
#include "CiOleDbColumnInfo.h"
#include "OleDbBaseCheck.h"
#include "OleDbNarrowWrite.h"
#include "OleDbIds.h"
#include "PrintMessage.h"
#include "OleDbWriteRows.h"
#include "RblRows.h"
#include "iOleDbError.h"
#include "iOleDbProvider.h"
#include "rbutil.h"
#include "strmfc.h"

#include <transact.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kvdata {

// The session's local transaction, rolled back unless it was committed.
class WriteTransaction {
public:
    explicit WriteTransaction(IUnknown* session)
    {
        if (session && SUCCEEDED(session->QueryInterface(IID_ITransactionLocal, m_local.out())) &&
            SUCCEEDED(m_local->StartTransaction(ISOLATIONLEVEL_READCOMMITTED, 0, nullptr, nullptr)))
            m_open = true;
        else
            m_local.reset();
    }
    ~WriteTransaction() { rollback(); }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    bool open() const { return m_open; }
    // False after reporting a commit the product refused (then nothing was written).
    bool commit()
    {
        if (!m_open)
            return true;
        m_open = false;
        const HRESULT hr = m_local->Commit(FALSE, XACTTC_SYNC, 0);
        if (SUCCEEDED(hr))
            return true;
        iOleDbSetError(hr);
        PrintError(hr, L"The changes could not be committed: the table is as it was before the write.");
        return false;
    }
    // True when there was a transaction to roll back.
    bool rollback()
    {
        if (!m_open)
            return false;
        m_open = false;
        return SUCCEEDED(m_local->Abort(nullptr, FALSE, FALSE));
    }

private:
    oledbid::Ref<ITransactionLocal> m_local;
    bool m_open = false;
};

} // namespace kvdata

namespace {

using P = iOleDbProvider;
using Matches = CArray<const resbuf*, const resbuf*>;
using kvdata::WriteTransaction;

const short kWriteName = 1, kWriteType = 70, kWriteOrdinal = 90, kWriteAutoIncrement = 290;

// Key values compare as the product compares them: case-blind only where its default collation is.
bool productKeysCaseSensitive()
{
    return !(P::m_bMySql || P::m_bMsSql || P::m_bMsSqlCe || P::m_bAccess || P::m_bACE || P::m_bVfp || P::m_bExcel);
}

// The engine's case switch for the length of one alignment.
class CaseRule {
public:
    CaseRule() : m_saved(CiMoxelOleDbEngine::m_bcompareCaseSensitive)
    {
        CiMoxelOleDbEngine::m_bcompareCaseSensitive = productKeysCaseSensitive();
    }
    ~CaseRule() { CiMoxelOleDbEngine::m_bcompareCaseSensitive = m_saved; }
    CaseRule(const CaseRule&) = delete;
    CaseRule& operator=(const CaseRule&) = delete;

private:
    bool m_saved;
};

// A refusal said in the output and kept as the write's reason (the first one given stays).
void refuse(const CString& text)
{
    PrintError(text);
    if (CiMoxelEngine::m_sDelayedErrorMessage.IsEmpty()) {
        CiMoxelEngine::m_sDelayedErrorMessage = text;
        CiMoxelEngine::m_sDelayedErrorMessageMain = L"Cannot write data";
    }
}

bool boolAt(const resbuf* column, short code)
{
    const resbuf* rb = rbfind(column, code);
    return rb && rbint(rb, 0) != 0;
}

// What the appends need of the data columns: which have a type, the auto-increment and bookmark.
struct AppendSurvey {
    std::vector<int> typed;
    int autoIncrement = -1;
    int bookmark = -1;

    explicit AppendSurvey(const IRbl& columns)
    {
        kvrbl::forEachRow(columns, [&](int j, const resbuf* column) {
            if (!rbfind(column, kWriteType))
                return;
            typed.push_back(j);
            if (boolAt(column, kWriteAutoIncrement))
                autoIncrement = j;
            const resbuf* ordinal = rbfind(column, kWriteOrdinal);
            if (ordinal && rbint(ordinal, 0) == 0)
                bookmark = j;
        });
    }
};

// The grid rows by their chains, to find a grid row's number and node.
struct GridIndex {
    std::unordered_map<const resbuf*, int> position;
    std::vector<rblist*> nodes;
    // A narrow write's touched grid rows by position, in place of nodes.
    const std::unordered_map<int, rblist*>* some = nullptr;

    rblist* node(int g) const
    {
        if (!some)
            return g >= 0 && g < static_cast<int>(nodes.size()) ? nodes[static_cast<size_t>(g)] : nullptr;
        const auto found = some->find(g);
        return found == some->end() ? nullptr : found->second;
    }

    // False when a chain stands in the grid twice.
    bool build(const IRbl& rows)
    {
        nodes = kvrbl::nodesOf(rows);
        position.reserve(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i)
            position.emplace(nodes[i]->rb, static_cast<int>(i));
        return position.size() == nodes.size();
    }
    // Copies of some grid rows stand for the grid rows at their positions.
    void addCopies(const IRbl& copies, const std::vector<int>& positions)
    {
        kvrbl::forEachRow(copies, [&](int k, const resbuf* copy) {
            position.emplace(copy, positions[static_cast<size_t>(k)]);
        });
    }
    // The grid rows the chains (grid rows or their copies) stand for.
    void gridChains(Matches* out, const Matches& chains) const
    {
        out->RemoveAll();
        for (INT_PTR k = 0; k < chains.GetSize(); ++k) {
            const auto found = position.find(chains[k]);
            rblist* at = found == position.end() ? nullptr : node(found->second);
            out->Add(at ? at->rb : chains[k]);
        }
    }
};

// A row's key as exact text, element by element (each text led by its length; no value is a mark
// of its own).
CString exactKey(const resbuf* row, const CArray<int>& keys, std::vector<const resbuf*>* cells)
{
    kvrbl::positionsOf(row, cells);
    CString key;
    for (INT_PTR k = 0; k < keys.GetSize(); ++k) {
        const int p = keys[k];
        const resbuf* rb = p >= 0 && p < static_cast<int>(cells->size()) ? (*cells)[static_cast<size_t>(p)] : nullptr;
        if (kvrbl::isVoidCell(rb) || rb->type == RBNIL) {
            key += L"-;";
            continue;
        }
        const CString text = rbstring(rb, 0);
        key.AppendFormat(L"%d:", text.GetLength());
        key += text;
    }
    return key;
}

// For each row the rowset delivers now, the position of the data row of the same key (-1: none). A
// table that was written to may hand its rows back in another order (a changed row moves), so a
// row is found by its key, never by its old place.
bool rowsetOrder(std::vector<int>* order, IUnknown* rowset, const IRbl& dataRows, const CArray<int>& dataKeys)
{
    order->clear();
    CiOleDbColumnInfo info;
    if (!info.Get(rowset))
        return false;
    CiOleDbBindings bindings(info);
    IRbl now;
    if (!bindings.Bind(rowset) || !bindings.Fetch(&now, rowset, DB_NULL_HCHAPTER, nullptr, false))
        return false;
    std::vector<const resbuf*> cells, dataCells;
    const std::vector<rblist*> data = kvrbl::nodesOf(dataRows);
    // Rows mostly come back in the order they were read: each is first set against the data row at
    // its own place, and the data rows are indexed by key only once one is not there.
    std::unordered_map<std::wstring, int> byKey;
    bool indexed = false;
    order->reserve(static_cast<size_t>(now.count()));
    kvrbl::forEachRow(now, [&](int k, const resbuf* row) {
        const CString key = exactKey(row, dataKeys, &cells);
        if (!indexed && k < static_cast<int>(data.size()) &&
            exactKey(data[static_cast<size_t>(k)]->rb, dataKeys, &dataCells) == key) {
            order->push_back(k);
            return;
        }
        if (!indexed) {
            byKey.reserve(data.size());
            for (size_t i = 0; i < data.size(); ++i)
                byKey.emplace(exactKey(data[i]->rb, dataKeys, &dataCells).GetString(), static_cast<int>(i));
            indexed = true;
        }
        const auto found = byKey.find(key.GetString());
        order->push_back(found == byKey.end() ? -1 : found->second);
    });
    return true;
}

// The rows of one step laid out in the rowset's order; a rowset row without a data row gets a row
// of voids. False after reporting a row with changes that the table no longer holds.
bool followOrder(IRbl* laidOut, CArray<int>* numbers, const IRbl& rows, const CArray<int>& rowNumbers,
                 const std::vector<int>& order, int width)
{
    const std::vector<rblist*> nodes = kvrbl::nodesOf(rows);
    std::vector<char> placed(nodes.size(), 0);
    for (int at : order) {
        if (at >= 0 && at < static_cast<int>(nodes.size())) {
            laidOut->append(IRb(nodes[static_cast<size_t>(at)]->rb));
            numbers->Add(at < rowNumbers.GetSize() ? rowNumbers[at] : -1);
            placed[static_cast<size_t>(at)] = 1;
            continue;
        }
        IRb voids;
        for (int j = 0; j < width; ++j)
            voids += IRb(RBVOID, 0);
        laidOut->append(voids);
        numbers->Add(-1);
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (!placed[i] && kvdata::rowHasValue(nodes[i]->rb)) {
            const int number = static_cast<int>(i) < rowNumbers.GetSize() ? rowNumbers[static_cast<int>(i)] + 1 : 0;
            refuse(strformat(L"Grid row %d is no longer in the table: another user changed its key or deleted it. "
                             L"Nothing was written.",
                             number));
            return false;
        }
    }
    return true;
}

void reportLast()
{
    PrintError(ghriOleDbError, gsiOleDbErrorMessage);
}

// Every write that is not made leaves its reason as the delayed error text, which the grid shows
// and a script receives as its error: the refusal where one was given, else the provider's error,
// else a plain statement that nothing was written.
class WriteReason {
public:
    WriteReason() { iOleDbClearError(); }
    bool operator()(bool written) const
    {
        if (written || !CiMoxelEngine::m_sDelayedErrorMessage.IsEmpty())
            return written;
        CiMoxelEngine::m_sDelayedErrorMessage =
            gsiOleDbErrorMessage.IsEmpty() ? CString(L"The data was not written.") : gsiOleDbErrorMessage;
        CiMoxelEngine::m_sDelayedErrorMessageMain = L"Cannot write data";
        return false;
    }
};

// Reads the table's rows of an SQL condition (one element per data column).
using ReadWhere = std::function<bool(IRbl* rows, const CString& condition)>;

// The one key column's name and type where its values make literals; false otherwise.
bool keyLiterals(CString* name, DBTYPEENUM* type, const IRbl& dataColumns, const CArray<int>& dataKeys)
{
    if (dataKeys.GetSize() != 1)
        return false;
    const IRb column = dataColumns.getatk(dataKeys[0]);
    const resbuf* named = rbfind(column.m_rb, kWriteName);
    const resbuf* typed = rbfind(column.m_rb, kWriteType);
    *type = typed ? static_cast<DBTYPEENUM>(rbint(typed, 0)) : DBTYPE_EMPTY;
    switch (*type) {
    case DBTYPE_I1: case DBTYPE_I2: case DBTYPE_I4: case DBTYPE_I8:
    case DBTYPE_UI1: case DBTYPE_UI2: case DBTYPE_UI4: case DBTYPE_UI8:
    case DBTYPE_STR: case DBTYPE_WSTR: case DBTYPE_BSTR:
        break;
    default:
        return false;
    }
    *name = named ? iOleDbProvider::sqlIdLiteral(rbstring(named, 0), false) : CString();
    return !name->IsEmpty();
}

// The key literal of an appended row (data column layout); empty where it holds no key value.
CString keyLiteral(const resbuf* row, int key, DBTYPEENUM type, std::vector<const resbuf*>* cells)
{
    kvrbl::positionsOf(row, cells);
    const resbuf* cell = key < static_cast<int>(cells->size()) ? (*cells)[static_cast<size_t>(key)] : nullptr;
    if (kvrbl::isVoidCell(cell) || cell->type == RBNIL)
        return CString();
    resbuf* one = rbdup1(cell, true);
    const IRb value(&one);
    CString refusal;
    return iOleDbProvider::sqlValLiteral(value, type, false, &refusal);
}

// Whether every appended row carries a value of the table's one key that makes a literal.
bool appendsKeyed(const IRbl& appendRows, const IRbl& dataColumns, const CArray<int>& dataKeys)
{
    CString name;
    DBTYPEENUM type = DBTYPE_EMPTY;
    if (!keyLiterals(&name, &type, dataColumns, dataKeys))
        return false;
    std::vector<const resbuf*> cells;
    bool all = true;
    kvrbl::forEachRow(appendRows, [&](int, const resbuf* row) {
        all = all && !keyLiteral(row, dataKeys[0], type, &cells).IsEmpty();
    });
    return all;
}

// The appended rows as the table stored them, read by their keys a batch at a time, in the order
// of appendRows. False where a row did not come back by the key it was given.
bool readAppendedByKey(IRbl* readBack, const IRbl& appendRows, const IRbl& dataColumns, const CArray<int>& dataKeys,
                       const ReadWhere& read)
{
    const int kBatch = 2000;
    readBack->empty();
    CString name;
    DBTYPEENUM type = DBTYPE_EMPTY;
    if (!keyLiterals(&name, &type, dataColumns, dataKeys))
        return false;
    const std::vector<rblist*> rows = kvrbl::nodesOf(appendRows);
    std::vector<const resbuf*> cells;
    for (size_t first = 0; first < rows.size(); first += kBatch) {
        const size_t end = std::min(rows.size(), first + kBatch);
        CString list;
        for (size_t r = first; r < end; ++r)
            list += (list.IsEmpty() ? L"" : L", ") + keyLiteral(rows[r]->rb, dataKeys[0], type, &cells);
        IRbl stored;
        if (!read(&stored, name + L" IN (" + list + L")"))
            return false;
        std::unordered_map<std::wstring, const resbuf*> byKey;
        kvrbl::forEachRow(stored, [&](int, const resbuf* row) {
            byKey.emplace(exactKey(row, dataKeys, &cells).GetString(), row);
        });
        for (size_t r = first; r < end; ++r) {
            const auto found = byKey.find(exactKey(rows[r]->rb, dataKeys, &cells).GetString());
            if (found == byKey.end()) {
                readBack->empty();
                return false;
            }
            readBack->append(IRb(found->second));
        }
    }
    return true;
}

// The changes made through the rowset in the order updates, deletes, appends (these through
// appendRowset); a failed step ends the write. readOrder: the rowset hands its rows back in the order
// of dataRows, whatever was written; heldRows (with readOrder) holds those rows, read through it, to
// be changed without walking the rowset again. readBack receives the appended rows as the database stored them,
// read by their keys through readByKey where given, else as each is inserted.
bool writeChanges(IUnknown* rowset, IUnknown* appendRowset,
                  const std::unordered_map<const resbuf*, int>& gridPosition,
                  const IRbl& updateRows, const Matches& matches, const IRbl& appendRows, const Matches& sources,
                  const CArray<bool>& deleteMask, int deletes, const IRbl& dataRows, const IRbl& dataColumns,
                  const CArray<int>& dataKeys, eUpdateFlag mode, int untouched, bool readOrder,
                  CiOleDbBindings* heldRows, IRbl* readBack, const ReadWhere* readByKey)
{
    using E = CiMoxelOleDbEngine;
    auto numberOf = [&](const resbuf* chain) {
        const auto found = chain ? gridPosition.find(chain) : gridPosition.end();
        return found == gridPosition.end() ? -1 : found->second;
    };
    if (!(mode & ufNoUpdate)) {
        CArray<int> rowNumbers;
        // Grid rows of a narrow write that were not read still have their table rows.
        int n = untouched;
        for (INT_PTR i = 0; i < matches.GetSize(); ++i) {
            rowNumbers.Add(numberOf(matches[i]));
            n += matches[i] ? 1 : 0;
        }
        PrintMessage(strformat(L"Updating %d rows.", n), true, false, true);
        E::nUserbrkMsg = L"Updating %d rows (%d).";
        E::nUserbrkTotal = n;
        int changed = 0;
        CiScreenDWord errors;
        IRbl laidOut;
        CArray<int> laidOutNumbers;
        std::vector<int> order;
        bool ok = true;
        if (kvdata::anyRowHasValue(updateRows)) {
            // The rows go to the rowset's rows of their keys; without a key, or where the rowset
            // keeps the order read, to the same places.
            const bool keyed = dataKeys.GetSize() > 0 && !readOrder;
            if (keyed && !(rowsetOrder(&order, rowset, dataRows, dataKeys) &&
                           followOrder(&laidOut, &laidOutNumbers, updateRows, rowNumbers, order,
                                       dataColumns.count())))
                return false;
            ok = heldRows && readOrder
                     ? heldRows->UpdateRows(updateRows, rowset, &E::Userbrk, &errors, &changed)
                     : iOleDbUpdateTable(rowset, keyed ? laidOut : updateRows, &E::Userbrk, &errors, &changed);
        }
        PrintMessage(strformat(L"Update complete (%d of %d rows had changes).", changed, n), true, false, true);
        E::printErrors(errors, order.empty() ? updateRows : laidOut, dataColumns,
                       order.empty() ? &rowNumbers : &laidOutNumbers);
        if (!ok) {
            reportLast();
            return false;
        }
    }
    if (mode & ufDelete) {
        PrintMessage(strformat(L"Deleting %d rows.", deletes), true, false, true);
        E::nUserbrkMsg = L"Deleting %d rows (%d).";
        E::nUserbrkTotal = deletes;
        CiScreenDWord errors;
        CArray<bool> mask;
        mask.Copy(deleteMask);
        std::vector<int> order;
        if (deletes > 0 && dataKeys.GetSize() > 0 && !readOrder) {
            if (!rowsetOrder(&order, rowset, dataRows, dataKeys))
                return false;
            mask.SetSize(static_cast<INT_PTR>(order.size()));
            for (size_t k = 0; k < order.size(); ++k)
                mask[static_cast<INT_PTR>(k)] = order[k] >= 0 && order[k] < deleteMask.GetSize() && deleteMask[order[k]];
        }
        if (deletes > 0 && !iOleDbDeleteRows(rowset, mask, &E::Userbrk, &errors)) {
            reportLast();
            PrintError(L"Could not delete (External) rows.");
            return false;
        }
    }
    if (!(mode & ufNoAppend)) {
        const AppendSurvey survey(dataColumns);
        // Counting walks the whole ring: once for a write of many rows.
        const int appendCount = appendRows.count();
        PrintMessage(strformat(L"Appending %d rows.", appendCount), true, false, true);
        E::nUserbrkMsg = L"Appending %d rows (%d).";
        E::nUserbrkTotal = appendCount;
        CiScreenDWord errors;
        if (appendCount > 0 &&
            !iOleDbAppendTable(appendRowset, appendRows, &E::Userbrk, &errors,
                               survey.typed.empty() || readByKey ? nullptr : readBack)) {
            CArray<int> rowNumbers;
            for (INT_PTR i = 0; i < sources.GetSize(); ++i)
                rowNumbers.Add(numberOf(sources[i]));
            PrintError(L"Error appending rows:");
            E::printErrors(errors, appendRows, dataColumns, &rowNumbers);
            reportLast();
            CiMoxelEngine::m_sDelayedErrorMessage =
                gsiOleDbErrorMessage.IsEmpty() ? CString(L"Error appending row.") : gsiOleDbErrorMessage;
            CiMoxelEngine::m_sDelayedErrorMessageMain = L"Cannot write data";
            return false;
        }
        if (appendCount > 0 && !survey.typed.empty() && readByKey)
            readAppendedByKey(readBack, appendRows, dataColumns, dataKeys, *readByKey);
        if (appendCount > 0 && !survey.typed.empty() && readBack->isempty()) {
            CiMoxelEngine::m_sDelayedErrorMessage =
                L"You can manually synch (Read) to update calculated columns from the database.";
            CiMoxelEngine::m_sDelayedErrorMessageMain = L"Cannot read data from appended rows";
            CiMoxelEngine::m_sDelayedErrorDetail =
                L"Data was successfully written, but default values from new rows are not immediately available.\n\n"
                L"If a data driver does not support SERVERDATAONINSERT, the number of rows appended are read from the "
                L"end of the database.\n\nIf a new row contains all DEFAULT VALUES, some drivers do not add a row and "
                L"do not report an error.";
        }
    }
    return true;
}

// The appended rows as the database stored them (defaults, auto-increment values) into their grid
// rows; nothing when the read-back does not hold one row per append.
void copyBack(const GridIndex& grid, const IRbl& readBack, const Matches& sources, const IRbl& gridColumns,
              const IRbl& dataColumns, eUpdateFlag mode)
{
    if (readBack.isempty() || readBack.count() != sources.GetSize())
        return;
    const AppendSurvey survey(dataColumns);
    CArray<int> gridToData;
    CiMoxelOleDbEngine::MatchColumns(&gridToData, gridColumns, dataColumns);
    std::vector<int> dataToGrid(static_cast<size_t>(dataColumns.count()), -1);
    for (INT_PTR g = 0; g < gridToData.GetSize(); ++g)
        if (gridToData[g] >= 0 && gridToData[g] < static_cast<int>(dataToGrid.size()))
            dataToGrid[static_cast<size_t>(gridToData[g])] = static_cast<int>(g);
    // SQLite leaves the number of a new row of a new table unread; its bookmark is that number.
    bool rowNumberFix = P::m_bSQLite && (mode & ufNewTable) && survey.autoIncrement >= 0 && survey.bookmark >= 0;
    std::vector<const resbuf*> cells;
    kvrbl::forEachRow(readBack, [&](int k, const resbuf* row) {
        const auto found = grid.position.find(sources[k]);
        rblist* node = found == grid.position.end() ? nullptr : grid.node(found->second);
        if (!node)
            return;
        kvrbl::positionsOf(row, &cells);
        for (int j : survey.typed) {
            const int g = dataToGrid[static_cast<size_t>(j)];
            if (g < 0 || j >= static_cast<int>(cells.size()))
                continue;
            const resbuf* value = cells[static_cast<size_t>(j)];
            if (j == survey.autoIncrement && rowNumberFix) {
                if (value && value->type == RBNIL)
                    value = cells[static_cast<size_t>(survey.bookmark)];
                else
                    rowNumberFix = false;
            }
            kvrbl::setCell(node->rb, g, value);
        }
    });
}

} // namespace

bool iOleDbUpdateTable(IUnknown* rowset, const IRbl& updateRows, bool (*cancel)(int), CiScreenDWord* errors,
                       int* changed)
{
    if (changed)
        *changed = 0;
    if (!rowset)
        return false;
    if (updateRows.count() == 0)
        return true;
    CiOleDbColumnInfo info;
    if (!info.Get(rowset) || info.m_nColumns < 1)
        return false;
    CiOleDbBindings bindings(info);
    return bindings.Bind(rowset) && bindings.UpdateRows(updateRows, rowset, cancel, errors, changed);
}

namespace {

// Runs a change through bindings bound to the rowset: false for no rowset or no column information,
// true for a rowset without columns (nothing to change).
template <typename Change> bool withBindings(IUnknown* rowset, Change change)
{
    if (!rowset)
        return false;
    CiOleDbColumnInfo info;
    if (!info.Get(rowset))
        return false;
    if (info.m_nColumns < 1)
        return true;
    CiOleDbBindings bindings(info);
    return change(bindings);
}

} // namespace

bool iOleDbDeleteRows(IUnknown* rowset, const CArray<bool>& mask, bool (*cancel)(int), CiScreenDWord*)
{
    return withBindings(rowset, [&](CiOleDbBindings& bindings) {
        return bindings.Bind(rowset) && bindings.DeleteRows(mask, rowset, DB_NULL_HCHAPTER, cancel);
    });
}

bool iOleDbAppendTable(IUnknown* rowset, const IRbl& appendRows, bool (*cancel)(int), CiScreenDWord* errors,
                       IRbl* readBack)
{
    return withBindings(rowset, [&](CiOleDbBindings& bindings) {
        bindings.m_bUnsetMeansNull = P::m_bAppendNull;
        return bindings.Bind(rowset) &&
               bindings.InsertRows(appendRows, rowset, DB_NULL_HCHAPTER, cancel, errors, readBack);
    });
}

bool CiMoxelOleDbEngine::UpdateTable(IRbl* gridRows, const IRbl& gridColumns, IUnknown* dataSource,
                                     const CString& table, eUpdateFlag mode, const wchar_t* keyName)
{
    const WriteReason reason;
    // The SQL and the rules of this write are those of the data source it writes to, whichever source
    // was touched before.
    if (dataSource)
        P::Set(dataSource, nullptr);
    const bool needRowset = !(mode & ufNewTable) || (mode & ufWrite);
    oledbid::Ref<IUnknown> session;
    if (!CreateSession(dataSource, session.unk(), false))
        return reason(false);
    CString bare;
    const CString schema = P::getTableSchema(table, &bare);
    // The transaction starts before the rowset opens, so that the read and every change share it.
    std::unique_ptr<WriteTransaction> transaction;
    if (mode & ufWrite)
        transaction = std::make_unique<WriteTransaction>(session.p);
    // A write of a grid read from this table reaches only the rows its changes touch.
    const auto base = gridRows ? kvdata::ReadBase::of(gridRows, table) : nullptr;
    if (base && (mode & ufWrite) && !(mode & (ufNewTable | ufAppendAll | ufPreview | ufScript)) &&
        m_rblGhostCols.isempty()) {
        const int narrow = updateNarrow(gridRows, gridColumns, session.p, table, schema, mode, keyName,
                                        transaction.get(), *base);
        if (narrow >= 0)
            return reason(narrow > 0);
    }
    oledbid::Ref<IUnknown> rowset;
    // Appending every row reads none of the table's.
    if (needRowset && !((mode & ufAppendAll) ? appendRowset(rowset.unk(), session.p, table)
                                             : getTableRowset(rowset.unk(), session.p, table, (mode & ufWrite) != 0)))
        return reason(false);
    return reason(updateRowset(rowset.p, dataSource, session.p, gridRows, gridColumns, table, schema, mode, keyName,
                               true, transaction.get(), table));
}

namespace {

// Whether the rowset hands back each inserted row as the table stored it.
bool handsBackInserts(IUnknown* rowset)
{
    if (!rowset)
        return false;
    VARIANT v;
    VariantInit(&v);
    const bool stored =
        CiMoxelOleDbEngine::GetProperty(&v, rowset, iptRowset, oledbid::kPropsetRowset, DBPROP_SERVERDATAONINSERT,
                                        false) &&
        SUCCEEDED(VariantChangeType(&v, &v, 0, VT_BOOL)) && v.boolVal != VARIANT_FALSE;
    VariantClear(&v);
    return stored;
}

} // namespace

bool CiMoxelOleDbEngine::appendRowset(IUnknown** rowset, IUnknown* session, const CString& table)
{
    if (getTableRowset(rowset, session, table, true, L"1=0")) {
        if (handsBackInserts(*rowset))
            return true;
        (*rowset)->Release();
        *rowset = nullptr;
    }
    return getTableRowset(rowset, session, table, true);
}

int CiMoxelOleDbEngine::updateNarrow(IRbl* gridRows, const IRbl& gridColumns, IUnknown* session, const CString& table,
                                     const CString& schema, eUpdateFlag mode, const wchar_t* keyName,
                                     WriteTransaction* transaction, const kvdata::ReadBase& base)
{
    // The table's columns from a rowset of no rows, to choose the key by.
    oledbid::Ref<IUnknown> empty;
    IRbl dataColumns;
    iOleDbClearError();
    if (!getTableRowset(empty.unk(), session, table, false, L"1=0"))
        // The table's own failure (locked, gone) would be the whole read's too: said once, at once.
        return ghriOleDbError ? 0 : -1;
    if (!iOleDbGetTable(nullptr, &dataColumns, empty.p, session, table, schema, nullptr, 0, true))
        return -1;
    empty.reset();
    CArray<int> gridKeys, dataKeys;
    if (!chooseKeys(&gridKeys, &dataKeys, gridColumns, dataColumns, mode, keyName, true, nullptr) ||
        dataKeys.GetSize() == 0)
        return -1;
    // A bookmark is no value of the table to select rows by.
    for (INT_PTR k = 0; k < dataKeys.GetSize(); ++k) {
        const IRb column = dataColumns.getatk(dataKeys[k]);
        const resbuf* ordinal = rbfind(column.m_rb, kWriteOrdinal);
        if (!ordinal || rbint(ordinal, 0) <= 0)
            return -1;
    }
    kvdata::BaseCheck check(base, gridColumns, dataColumns, dataKeys);
    kvdata::NarrowWrite narrow(check);
    if (!narrow.choose(*gridRows, dataColumns, gridKeys, dataKeys, (mode & ufDelete) != 0))
        return -1;
    oledbid::Ref<IUnknown> rowset;
    if (!getTableRowset(rowset.unk(), session, table, true, narrow.filter()))
        return -1;
    return updateRowset(rowset.p, nullptr, session, gridRows, gridColumns, table, schema, mode, keyName, true,
                        transaction, table, &narrow)
               ? 1
               : 0;
}

bool CiMoxelOleDbEngine::UpdateQuery(IRbl* gridRows, const IRbl& gridColumns, IUnknown* dataSource,
                                     const CString& query, eUpdateFlag mode, bool (*)(int), int, const wchar_t* keyName)
{
    const WriteReason reason;
    if (dataSource)
        P::Set(dataSource, nullptr);
    const bool described = (mode & (ufPreview | ufScript)) != 0;
    oledbid::Ref<IUnknown> session;
    if (!CreateSession(dataSource, session.unk(), false))
        return reason(false);
    std::unique_ptr<WriteTransaction> transaction;
    if (mode & ufWrite)
        transaction = std::make_unique<WriteTransaction>(session.p);
    oledbid::Ref<IUnknown> rowset;
    if (!(described && (mode & ufNewTable)) && !getQueryRowset(rowset.unk(), session.p, query, !described))
        return reason(false);
    return reason(updateRowset(rowset.p, dataSource, session.p, gridRows, gridColumns, nullptr, nullptr, mode,
                               keyName, true, transaction.get(), query));
}

bool CiMoxelOleDbEngine::updateRowset(IUnknown* rowset, IUnknown*, IUnknown* session, IRbl* gridRows,
                                      const IRbl& gridColumns, const wchar_t* table, const wchar_t* schema,
                                      eUpdateFlag mode, const wchar_t* keyName, bool readFlag,
                                      WriteTransaction* transaction, const CString& source,
                                      kvdata::NarrowWrite* narrow)
{
    if (!gridRows)
        return false;
    // A narrow write reaches the grid rows it touches through their copies, and no others.
    GridIndex grid;
    if (!narrow) {
        gridRows->setvoids(false);
        if (!grid.build(*gridRows))
            return false;
    }
    IRbl dataRows, dataColumns;
    // A narrow write's rows are read through bindings that keep them for the updates, with the
    // columns already described.
    std::unique_ptr<CiOleDbBindings> held;
    if (narrow) {
        dataColumns.copy(narrow->columns());
        CiOleDbColumnInfo info;
        const bool got = rowset && info.Get(rowset);
        if (got) {
            held = std::make_unique<CiOleDbBindings>(info);
            held->m_bHoldRows = true;
        }
        if (!got || (info.m_nColumns > 0 &&
                     !(held->Bind(rowset) && held->Fetch(&dataRows, rowset, DB_NULL_HCHAPTER, nullptr, readFlag)))) {
            // The bindings' own problem (a cut value) says more than what the read recorded.
            if (held && FAILED(held->m_hrError)) {
                ghriOleDbError = held->m_hrError;
                gsiOleDbErrorMessage = held->m_sMessage;
            }
            PrintError(L"Could not retrieve (External) table data.");
            return false;
        }
        dataRows.reset();
        dataColumns.reset();
    } else if (rowset && !iOleDbGetTable((mode & (ufNewTable | ufAppendAll)) ? nullptr : &dataRows, &dataColumns, rowset, session, table,
                                  schema, nullptr, 0, readFlag)) {
        PrintError(L"Could not retrieve (External) table data.");
        return false;
    }
    // Without ghost columns the call would only check the labels, which data columns do not have.
    if (!m_rblGhostCols.isempty())
        ghostData(&dataRows, &dataColumns);

    CArray<int> gridKeys, dataKeys;
    if (!chooseKeys(&gridKeys, &dataKeys, gridColumns, dataColumns, mode, keyName, false, nullptr)) {
        CString name = CiMoxelPropDesc::Desc(m_apfdUpdateKey, mode & ufKeyMask, true);
        CString text = L"Cannot write data using the specified update key (" +
                       (name.IsEmpty() ? CString(L"<Automatic>") : name) + L"). Nothing was written: the grid's rows "
                       L"are matched to the table's rows only by a primary key, a unique column or a unique index "
                       L"that both hold, and \"" + source + L"\" has none the grid holds.";
        if (!table)
            text += L"\n\nYou can specify a unique column in the data link dialog.";
        refuse(text);
        return false;
    }
    if (mode & ufAppendAll)
        dataRows.empty();

    // A narrow write aligns copies of the grid rows it touches, which stand for them by their positions.
    IRbl touched;
    std::vector<int> touchedAt;
    if (narrow) {
        narrow->touchedRows(&touched, &touchedAt, dataRows);
        grid.some = &narrow->touchedNodes();
        grid.addCopies(touched, touchedAt);
    }
    IRbl updateRows, appendRows;
    Matches matches, sources;
    {
        const CaseRule rule;
        if (!alignForUpdate(&updateRows, &matches, &appendRows, &sources, narrow ? touched : *gridRows, gridColumns,
                            gridKeys, dataRows, dataColumns, dataKeys, narrow ? &touchedAt : nullptr)) {
            refuse(L"Could not map grid columns to external table. Nothing was written.");
            return false;
        }
    }
    // The row bindings take one element per column.
    updateRows.setvoids(false);
    appendRows.setvoids(false);
    CArray<bool> deleteMask;
    int deletes = 0;
    if (mode & ufDelete) {
        deleteMask.SetSize(matches.GetSize());
        for (INT_PTR i = 0; i < matches.GetSize(); ++i)
            deletes += (deleteMask[i] = matches[i] == nullptr) ? 1 : 0;
    }
    // What another user changed since the grid was read stays, whichever way the changes go.
    std::shared_ptr<const kvdata::ReadBase> base;
    if (!(mode & (ufNewTable | ufAppendAll)))
        base = kvdata::ReadBase::of(gridRows, source);
    std::unique_ptr<kvdata::BaseCheck> own;
    const kvdata::BaseCheck* check = narrow ? &narrow->check() : nullptr;
    if (base && !check) {
        own = std::make_unique<kvdata::BaseCheck>(*base, gridColumns, dataColumns, dataKeys);
        check = own.get();
    }
    CString unrecorded;
    if (check) {
        if (!check->apply(&updateRows, matches, &appendRows, &sources, &deleteMask, &deletes, dataRows,
                          grid.position))
            return false;
    } else if ((mode & ufWrite) && !(mode & (ufNewTable | ufAppendAll)) && (!updateRows.isempty() || deletes > 0)) {
        // Rows not read from this source (typed by the user, read elsewhere, or refilled since) are
        // written as they stand: say so, since another user's changes there cannot be told apart.
        unrecorded = L"No record is kept of how the grid's rows were read from \"" + source +
                     L"\": a value another user changed there since that read is overwritten.";
        PrintMessage(unrecorded, false, false, true);
    }

    if (!(mode & ufWrite)) {
        if (mode & ufPreview)
            updatePreview(updateRows, appendRows, deleteMask, dataRows, dataColumns, gridKeys, dataKeys, matches,
                          mode);
        if ((mode & ufScript) && !updateText(updateRows, appendRows, deleteMask, dataRows, dataColumns, gridKeys,
                                             dataKeys, matches, mode))
            return false;
        return true;
    }
    if (!transaction || !transaction->open())
        PrintMessage(P::m_sDBMSDisplay + L" gives no transaction here: a failed step leaves the changes made before "
                                         L"it.",
                     false, false, true);
    // New rows are read back as inserted, or from the end of the table, which a narrow rowset does
    // not reach.
    oledbid::Ref<IUnknown> appendTo;
    if (narrow && !(mode & ufNoAppend) && !appendRows.isempty() && !appendRowset(appendTo.unk(), session, table))
        return false;
    IRbl readBack;
    // Where the rowset does not hand each inserted row back, SQLite's driver would parse a read of
    // each: rows that carry their key are read back together by it.
    const ReadWhere readWhere = [&](IRbl* rows, const CString& condition) {
        oledbid::Ref<IUnknown> some;
        if (!table || !getTableRowset(some.unk(), session, table, false, condition))
            return false;
        // The rows alone: the columns are known, and describing them again costs catalogue reads.
        CiOleDbColumnInfo info;
        if (!info.Get(some.p))
            return false;
        CiOleDbBindings bindings(info);
        return bindings.Bind(some.p) && bindings.Fetch(rows, some.p, DB_NULL_HCHAPTER, nullptr, false);
    };
    const bool byKey = P::m_bSQLite && table && !(mode & ufNoAppend) && !appendRows.isempty() &&
                       !handsBackInserts(appendTo ? appendTo.p : rowset) &&
                       appendsKeyed(appendRows, dataColumns, dataKeys);
    const bool written = writeChanges(rowset, appendTo ? appendTo.p : rowset, grid.position, updateRows, matches,
                                      appendRows, sources, deleteMask,
                                      deletes, dataRows, dataColumns, dataKeys, mode,
                                      narrow ? narrow->untouchedInTable() : 0, narrow != nullptr, held.get(), &readBack,
                                      byKey ? &readWhere : nullptr);
    if (!written) {
        if (transaction && transaction->rollback())
            PrintMessage(L"The write was rolled back: the table is as it was, and the grid keeps its changes.", false,
                         false, true);
        else if (transaction)
            // A connection that is gone takes its open transaction with it: nothing was committed.
            PrintMessage(L"The write was not committed: the table is as it was, and the grid keeps its changes.",
                         false, false, true);
        return false;
    }
    if (transaction && !transaction->commit())
        return false;
    // The overwrite is said again once the write is done, where the caller shows a written grid's issues.
    if (!unrecorded.IsEmpty() && CiMoxelEngine::m_sDelayedErrorMessage.IsEmpty())
        CiMoxelEngine::m_sDelayedErrorMessage = unrecorded;
    // Values the database gave the new rows reach the grid only once they are committed.
    copyBack(grid, readBack, sources, gridColumns, dataColumns, mode);
    // The grid's rows are now in step with the table: the next write-back starts from them. A write
    // that left some kinds of change unmade keeps the old base, with the rows it appended.
    if (!(mode & (ufNoUpdate | ufNoAppend))) {
        std::shared_ptr<const kvdata::ReadBase> made;
        if (narrow && narrow->inPlace()) {
            std::vector<std::pair<int, const resbuf*>> rows;
            for (int g : touchedAt)
                rows.emplace_back(g, grid.node(g)->rb);
            made = check->writtenOver(base, rows, source);
        }
        kvdata::ReadBase::keep(gridRows, made ? made : kvdata::BaseCheck::written(*gridRows, gridColumns, dataColumns,
                                                                                  source));
    }
    else if (check) {
        Matches appended;
        if (!(mode & ufNoAppend))
            grid.gridChains(&appended, sources);
        kvdata::ReadBase::keep(gridRows, check->withAppended(appended));
    }
    return true;
}
