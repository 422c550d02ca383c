// CiMoxelGridDoc: the grid's shape: normalising, validating, applying column definitions (the row
// elements move with their columns) and refreshing after structural changes.
#include "CiMoxelGridDoc.h"

#include "CiMoxelAgent.h"
#include "CiMoxelCmdPipe.h"
#include "CiMoxelColumnPropertiesDlg.h"
#include "CiMoxelPropDesc.h"
#include "CiMoxelState.h"
#include "CiXArgs.h"
#include "MoxelGridPrivate.h"
#include "MoxelHelperScript.h"

#include <algorithm>

namespace {

void setProp(IRb& properties, short code, int value)
{
    properties.set(IRb(code, value, 0));
}

using moxelgrid::forEachRow;

// The definition's code 96, or -1 when it has none.
int columnIndexOf(const resbuf* definition)
{
    const resbuf* rb = rbfind(definition, CiMoxelGridDoc::colIndex);
    return rb ? rbint(rb, -1) : -1;
}

void setColumnIndex(rblist* node, int index)
{
    IRb definition(&node->rb);
    definition.set(IRb(CiMoxelGridDoc::colIndex, index, 0));
    node->rb = definition.getrb(true);
}

rblist* definitionWithIndex(IRbl& columns, int index)
{
    rblist* node = columns.m_rbl;
    if (!node)
        return nullptr;
    do {
        if (columnIndexOf(node->rb) == index)
            return node;
        node = node->next;
    } while (node != columns.m_rbl);
    return nullptr;
}

} // namespace

int CiMoxelGridDoc::rowLength(const resbuf* row)
{
    return rblen(row, true);
}

bool CiMoxelGridDoc::NormalizeGrid(bool agentBacked)
{
    int columns = moxelgrid::propInt(m_properties, propNumCols, 10);
    int rows = moxelgrid::propInt(m_properties, propNumRows, 10);
    const bool sized = m_properties.bfind(propNumCols) || m_properties.bfind(propNumRows);
    if (!m_columns.isempty() || !m_rows.isempty() || (!sized && agentBacked)) {
        columns = m_columns.count();
        rows = m_rows.count();
    }
    if (!m_rows.isempty()) {
        columns = 0;
        forEachRow(m_rows, [&](resbuf** row) { columns = std::max(columns, rowLength(*row)); });
    } else {
        for (int r = 0; r < rows; ++r) {
            resbuf* voids = rbvoid(columns, false);
            m_rows.append(&voids);
        }
    }
    // Set after the column count followed the rows, so that the count stays the list's.
    setProp(m_properties, propNumCols, columns);
    setProp(m_properties, propNumRows, m_rows.count());
    invalidateCells();
    m_nRowCursor = -1;
    m_cache.valid = false;
    if (!m_columns.isempty())
        return m_columns.count() == columns;
    for (int i = 0; i < columns; ++i)
        m_columns.append(IRb(colIndex, i, colLabel, DefaultColumnLabel(i).GetString(), 0));
    return true;
}

void CiMoxelGridDoc::NumberColumns()
{
    // An agent's columns come without positions: their values stand in the rows in the list's order.
    int position = 0;
    for (rblist* node = m_columns.m_rbl; node; node = node->next == m_columns.m_rbl ? nullptr : node->next, ++position)
        if (columnIndexOf(node->rb) < 0)
            setColumnIndex(node, position);
}

bool CiMoxelGridDoc::ValidateGrid(bool checkNames)
{
    return validateShape(checkNames, nullptr);
}

bool CiMoxelGridDoc::validateShape(bool checkNames, const IRbl::SerializedShape* measured)
{
    if (m_columns.isempty() && m_rows.isempty())
        return true;
    bool columnsOk = true;
    int position = 0;
    forEachRow(m_columns, [&](resbuf** definition) {
        if (columnIndexOf(*definition) != position)
            columnsOk = false;
        if (checkNames && rbfind(*definition, colOrdinal)) {
            const resbuf* name = rbfind(*definition, colName);
            if (!name || rbstring(name).IsEmpty())
                columnsOk = false;
        }
        ++position;
    });
    // Every row is checked, however many there are: a short row past any limit is still damage.
    // The rows are counted in the walk that checks them: a walk of a hundred thousand rows is paid
    // in cache misses, once for each.
    const int columns = position;
    bool rowsOk = true;
    int rows = 0;
    if (measured && measured->columns == columns) {
        rowsOk = measured->allSpanned;
        rows = measured->rows;
    } else {
        forEachRow(m_rows, [&](resbuf** row) {
            rowsOk = rowsOk && rowLength(*row) == columns;
            ++rows;
        });
    }
    if (!rowsOk)
        return false;
    const int expected = moxelgrid::propInt(m_properties, propNumRows, 10);
    if (expected != rows) {
        CString text;
        text.Format(L"Expected %d Rows (%d found).", expected, rows);
        moxelgrid::report(text, true);
        return false;
    }
    if (m_cache.cursor.cellValid && m_nRowCursor >= 0 && m_rows.getrb() != m_cache.cursor.chain) {
        m_nRowCursor = -1;
        invalidateCells();
    }
    return columnsOk;
}

// ---- Applying column definitions ------------------------------------------------------------------

void CiMoxelGridDoc::removeColumnElement(int k)
{
    forEachRow(m_rows, [k](resbuf** row) {
        rbvoids(*row, false);
        rbdelat(row, k, false);
    });
}

void CiMoxelGridDoc::insertColumnElement(int i)
{
    forEachRow(m_rows, [i](resbuf** row) {
        rbvoids(*row, false);
        resbuf* empty = iads_newrb(RBVOID);
        resbuf* before = i > 0 ? rbfindnth(*row, static_cast<unsigned>(i - 1), false) : nullptr;
        if (!before && i > 0)
            before = rblast(*row); // a short row gets its new cell at its end
        resbuf** link = before ? &before->next : row;
        empty->next = *link;
        *link = empty;
    });
}

void CiMoxelGridDoc::exchangeColumnElements(int i, int j)
{
    forEachRow(m_rows, [i, j](resbuf** row) {
        rbvoids(*row, false);
        resbuf* a = rbfindnth(*row, static_cast<unsigned>(i), false);
        resbuf* b = rbfindnth(*row, static_cast<unsigned>(j), false);
        if (!a || !b)
            return;
        std::swap(a->type, b->type);
        std::swap(a->value, b->value);
    });
}

namespace {

// Whether applying definitions with these indexes (-1: a new column) to oldCount columns ends in
// every index 0 to n-1 once: the same steps as ApplyColumns, on the numbers alone.
bool indexesResolve(std::vector<int> indexes, int oldCount)
{
    const int n = static_cast<int>(indexes.size());
    for (int k = oldCount - 1; k >= 0; --k) {
        if (std::find(indexes.begin(), indexes.end(), k) != indexes.end())
            continue;
        for (int& v : indexes)
            v -= v >= k ? 1 : 0;
    }
    for (int i = 0; i < n; ++i) {
        if (indexes[i] >= 0)
            continue;
        for (int& v : indexes)
            v += v >= i ? 1 : 0;
        indexes[i] = i;
    }
    std::sort(indexes.begin(), indexes.end());
    for (int i = 0; i < n; ++i)
        if (indexes[i] != i)
            return false;
    return true;
}

} // namespace

bool CiMoxelGridDoc::ApplyColumns(const IRbl& columns)
{
    const int oldCount = m_columns.count();
    std::vector<int> indexes;
    for (int i = 0; i < columns.count(); ++i)
        indexes.push_back(columnIndexOf(rblat(columns.m_rbl, i)->rb));
    // Refused before anything moves: a half-applied list would leave rows and columns apart.
    if (!indexesResolve(indexes, oldCount))
        return false;
    m_columns.copy(columns);
    const int n = m_columns.count();
    for (int k = oldCount - 1; k >= 0; --k) {
        if (definitionWithIndex(m_columns, k))
            continue;
        propChangeIndex(k, -1, &m_columns, colIndex);
        removeColumnElement(k);
    }
    bool inserted = false;
    for (int i = 0; i < n; ++i) {
        rblist* node = rblat(m_columns.m_rbl, i);
        if (columnIndexOf(node->rb) >= 0)
            continue;
        insertColumnElement(i);
        propChangeIndex(i, 1, &m_columns, colIndex);
        setColumnIndex(node, i);
        inserted = true;
    }
    for (int i = 0; i < n; ++i) {
        rblist* node = rblat(m_columns.m_rbl, i);
        const int index = columnIndexOf(node->rb);
        if (index < 0)
            return false;
        if (index == i)
            continue;
        rblist* other = definitionWithIndex(m_columns, i);
        if (!other)
            return false;
        setColumnIndex(other, index);
        setColumnIndex(node, i);
        exchangeColumnElements(i, index);
    }
    setProp(m_properties, propNumCols, n);
    m_cache.valid = false;
    invalidateCells();
    m_nRowCursor = -1;
    if (inserted)
        SetModifiedFlag(TRUE);
    return true;
}

bool CiMoxelGridDoc::SetColumns(const IRbl& columns)
{
    IRbl old(m_columns);
    IRbl wanted(columns);
    IRbl links(m_links);
    LogPropertyList(wanted, old, colIndex, Moxel::apdColumn);
    CiMoxelColumnPropertiesDlg::SetColumnDefaults(&wanted, m_nDataDefaults != 0, false);
    if (!(CiMoxelState::m_fState & CiMoxelState::eStateColSizing)) {
        // A definition that repeats an earlier one's index is a new column, not a second view of it.
        std::vector<int> seen;
        forEachRow(wanted, [&](resbuf** definition) {
            const int index = columnIndexOf(*definition);
            if (index < 0)
                return;
            if (std::find(seen.begin(), seen.end(), index) == seen.end()) {
                seen.push_back(index);
                return;
            }
            IRb chain(definition);
            chain.del(colParent);
            chain.del(colIndex);
            *definition = chain.getrb(true);
        });
    }
    if (!ApplyColumns(wanted))
        return false;
    const bool calls = m_bAgentCalls;
    m_bAgentCalls = false;
    if (m_pAgent)
        m_pAgent->OnModifyColumns(this, old, m_columns);
    m_bAgentCalls = calls;
    if (calls)
        RefreshGrid(true, !(CiMoxelState::m_fState & CiMoxelState::eStateColSizing), false, false);
    return true;
}

void CiMoxelGridDoc::SetColumns(IRbl& columns)
{
    // The automation objects' road: a list whose indexes do not resolve is refused to the script.
    if (!SetColumns(static_cast<const IRbl&>(columns)))
        CiXArgs::ThrowError(CiXArgs::eWrongKind);
}

void CiMoxelGridDoc::RefreshGrid(bool redraw, bool renumber, bool resetUndo, bool markModified)
{
    if (CiMoxelState::m_fState & CiMoxelState::eStateDeletingRows)
        return;
    invalidateCells();
    m_nRowCursor = -1;
    if (renumber) {
        m_cache.valid = false;
        setProp(m_properties, propNumCols, m_columns.count());
        setProp(m_properties, propNumRows, m_rows.count());
        int position = 0;
        forEachRow(m_columns, [&](resbuf** definition) {
            IRb chain(definition);
            chain.set(IRb(colIndex, position++, 0));
            *definition = chain.getrb(true);
        });
    }
    if (resetUndo && m_pPipe)
        m_pPipe->reset();
    if (renumber) {
        rebindGrid();
        ApplyGridProperties();
        ApplyColumnFormats();
    }
    if (redraw)
        RedrawGrid(true);
    if (markModified)
        SetModifiedFlag(TRUE);
}
