// CiMoxelGridDoc: the table operations on the rows: sort, group (collate), filter, join and the tables
// of a copy into a new grid. The row algorithms are the core layer's (CiMoxelRblUtil); this file cuts
// the selection out into a working copy, lets formula keys compare by their computed texts, and
// writes the result back.
#include "CiMoxelGridDoc.h"

#include "CiMoxelCug.h"
#include "CiMoxelRblUtil.h"
#include "CiMoxelState.h"
#include "MoxelGridPrivate.h"
#include "strmfc.h"

namespace {

// A formula element of a working row that compares by its computed text meanwhile.
struct SavedKey {
    IRb element; // the cell as the document holds it
    CString text;
};

// The working copy of a selection. With used false the operation runs on the document's own tables.
struct WorkingCopy {
    bool used = false;
    IRbl rows;
    IRbl columns;
    std::unordered_map<const resbuf*, SavedKey> keys; // working cell -> what it stood for
};

resbuf* cellAt(const resbuf* row, int column)
{
    return rbfindnth(row, static_cast<unsigned>(column), true);
}

// Puts the computed texts into the working rows' key cells, remembering the elements.
void substituteKeys(WorkingCopy& w, int column, const std::unordered_map<const resbuf*, CString>& texts,
                    const std::unordered_map<const resbuf*, const resbuf*>& rowMap)
{
    for (const auto& [row, text] : texts) {
        auto found = rowMap.find(row);
        resbuf* cell = found == rowMap.end() ? nullptr : cellAt(found->second, column);
        if (!cell)
            continue;
        IRb value(text);
        SavedKey saved{IRb(rbdup1(cell)), text};
        rbcopyval(cell, value, true);
        w.keys.emplace(cell, std::move(saved));
    }
}

// The formula elements back into the key cells that still hold their computed text, so that the
// write-back keeps the formulas rather than freezing them into texts.
void restoreKeys(WorkingCopy& w, int column)
{
    if (w.keys.empty() || !w.rows.m_rbl)
        return;
    const rblist* node = w.rows.m_rbl;
    do {
        resbuf* cell = cellAt(node->rb, column);
        auto found = cell ? w.keys.find(cell) : w.keys.end();
        if (found != w.keys.end() && cell->type == RTSTR && rbstring(cell) == found->second.text)
            rbcopyval(cell, found->second.element, true);
        node = node->next;
    } while (node != w.rows.m_rbl);
}

// The text for the clipboard: through the grid control when there is one, else directly.
void putOnClipboard(CiMoxelCug* grid, CString text)
{
    if (grid) {
        grid->CopyToClipBoard(&text);
        return;
    }
    if (!sclipcopy(text))
        moxelgrid::report(L"The removed rows could not be put on the clipboard.", true);
}

} // namespace

// ---- The working copy -------------------------------------------------------------------------------

namespace {

// Builds the working copy when the selection is partial or key texts must stand in for formulas;
// false (reported by the core layer) when the selection names no row of the grid.
bool makeWorkingCopy(WorkingCopy& w, IRbl& rows, const IRbl& columns, int column, CArray<CPoint>& cells,
                     bool entireRow, bool entireColumn,
                     const std::unordered_map<const resbuf*, CString>& texts)
{
    w.used = !entireRow || !entireColumn || !texts.empty();
    if (!w.used)
        return true;
    if (entireColumn)
        CiMoxelRblUtil::SelectExtendColumns(&cells, rows.count());
    CArray<CPoint> blockCells;
    std::unordered_map<const resbuf*, const resbuf*> rowMap;
    if (!CiMoxelRblUtil::SelectRowData(&w.rows, &blockCells, &rowMap, rows, cells, entireRow))
        return false;
    substituteKeys(w, column, texts, rowMap);
    w.columns.copy(columns);
    return true;
}

} // namespace

// The rows' void runs expanded unless the operation reads them as they are, the key texts collected
// and the working copy made (steps shared by the sort, group, filter and join). False when the
// selection could not be cut out.
static bool prepareWork(CiMoxelGridDoc& doc, WorkingCopy& w, int column, CArray<CPoint>& cells, bool entireRow,
                        bool entireColumn, bool collectKeys, bool expandRuns = true)
{
    if (expandRuns)
        doc.m_rows.setvoids(false);
    std::unordered_map<const resbuf*, CString> texts;
    if (collectKeys && column >= 0)
        doc.CollectFormulaKeyTexts(column, texts);
    return makeWorkingCopy(w, doc.m_rows, doc.m_columns, column, cells, entireRow, entireColumn, texts);
}

// The working rows back into the document. Whole rows of every row replace the table outright, so
// that rows the operation removed leave no empty rows behind.
static void writeBack(CiMoxelGridDoc& doc, WorkingCopy& w, int column, const CArray<CPoint>& cells,
                      bool entireRow, bool entireColumn)
{
    if (!w.used)
        return;
    restoreKeys(w, column);
    if (entireRow && entireColumn) {
        CiMoxelRblUtil::IdleDelete(&doc.m_rows);
        doc.m_rows.attach(&w.rows);
        return;
    }
    if (CiMoxelRblUtil::Clear(&doc.m_rows, cells, entireRow, false))
        CiMoxelRblUtil::Paste(&doc.m_rows, cells, &w.rows, entireRow);
}

// After Group, Filter and Join: the view shows the new rows with a valid current cell.
static void refreshEdited(CiMoxelGridDoc& doc, bool structureChanged)
{
    {
        CiMoxelState editing(CiMoxelState::eStateRowColEdit);
        doc.RefreshGrid(true, structureChanged, true, true);
    }
    if (CiMoxelCug* grid = doc.GetGridCtrl())
        grid->Moved();
}

// ---- Sort, group, filter ------------------------------------------------------------------------------

void CiMoxelGridDoc::SortRows(int column, CArray<CPoint>& cells, bool entireRow, bool entireColumn, bool reverse,
                              bool caseSensitive, bool blankLast)
{
    WorkingCopy w;
    if (!prepareWork(*this, w, column, cells, entireRow, entireColumn, true))
        return;
    IRbl& rows = w.used ? w.rows : m_rows;
    const IRbl& columns = w.used ? w.columns : m_columns;
    const auto type = static_cast<DBTYPEENUM>(rbint(rbfind(rblat(columns.m_rbl, column)->rb, colType), 0));
    CiMoxelRblUtil::Sort(&rows, column, type, reverse, caseSensitive, blankLast);
    writeBack(*this, w, column, cells, entireRow, entireColumn);
    RefreshGrid(true, false, true, true);
}

void CiMoxelGridDoc::CollateRows(int column, CArray<CPoint>& cells, bool entireRow, bool entireColumn,
                                 bool caseSensitive, bool cutToClipboard, bool clear, bool deleteRow)
{
    WorkingCopy w;
    if (!prepareWork(*this, w, column, cells, entireRow, entireColumn, true))
        return;
    IRbl removed;
    CiMoxelRblUtil::Collate(w.used ? &w.rows : &m_rows, column, caseSensitive, cutToClipboard ? &removed : nullptr,
                            cutToClipboard, deleteRow);
    (void)clear; // not deleting a row is clearing it
    if (cutToClipboard)
        putOnClipboard(GetGridCtrl(), RowsToClipboardText(removed));
    writeBack(*this, w, column, cells, entireRow, entireColumn);
    refreshEdited(*this, deleteRow);
}

void CiMoxelGridDoc::FilterRows(int column, const CString& text, CArray<CPoint>& cells, bool entireRow,
                                bool entireColumn, bool caseSensitive, bool contains, bool cutToClipboard,
                                bool clear, bool deleteRow)
{
    WorkingCopy w;
    if (!prepareWork(*this, w, column, cells, entireRow, entireColumn, true))
        return;
    IRbl removed;
    CiMoxelRblUtil::Filter(w.used ? &w.rows : &m_rows, column, text, caseSensitive, contains,
                           cutToClipboard ? &removed : nullptr, cutToClipboard, deleteRow);
    (void)clear; // not deleting a row is clearing it
    if (cutToClipboard)
        putOnClipboard(GetGridCtrl(), RowsToClipboardText(removed));
    writeBack(*this, w, column, cells, entireRow, entireColumn);
    refreshEdited(*this, deleteRow);
}

// ---- Join -----------------------------------------------------------------------------------------------

namespace {

// The other grid's rows as a join reads them: its own rows, or a copy with its formula cells replaced
// by their computed texts. A join of a grid with itself reads a copy too: its rows change meanwhile.
const IRbl& joinSource(CiMoxelGridDoc& other, const CiMoxelGridDoc& self, IRbl* copy)
{
    std::vector<std::pair<int, std::unordered_map<const resbuf*, CString>>> computed;
    for (int column = 0, n = other.GetColumnCount(true); column < n; ++column) {
        if (other.IsColumnHidden(column))
            continue;
        std::unordered_map<const resbuf*, CString> texts;
        other.CollectFormulaKeyTexts(column, texts);
        if (!texts.empty())
            computed.emplace_back(column, std::move(texts));
    }
    if (computed.empty() && &other != &self)
        return other.m_rows; // the join only reads it
    copy->copy(other.m_rows);
    std::unordered_map<const resbuf*, const resbuf*> copyOf;
    const rblist* from = other.m_rows.m_rbl;
    const rblist* to = copy->m_rbl;
    for (int i = 0, n = other.m_rows.count(); i < n; ++i, from = from->next, to = to->next)
        copyOf.emplace(from->rb, to->rb);
    for (const auto& [column, texts] : computed) {
        for (const auto& [row, text] : texts) {
            auto found = copyOf.find(row);
            if (resbuf* cell = found == copyOf.end() ? nullptr : cellAt(found->second, column))
                rbcopyval(cell, IRb(text), true);
        }
    }
    return *copy;
}

void keyArray(CArray<int>& keys, int column)
{
    if (column >= 0)
        keys.Add(column);
}

} // namespace

void CiMoxelGridDoc::JoinRows(int keyColumn, CArray<CPoint>& cells, CiMoxelGridDoc* other, int matchColumn,
                              bool entireRow, bool entireColumn, bool caseSensitive, bool ignoreBlanks,
                              bool unionRows, bool update, bool outer, bool addColumns)
{
    if (!other)
        return;
    // The join reads and writes void runs as they are: expanding them would cost an element per empty
    // cell of both grids, and would change the other grid, which the join only reads.
    const int n = m_rows.count();
    WorkingCopy w;
    if (!prepareWork(*this, w, keyColumn, cells, entireRow, entireColumn, keyColumn >= 0, false))
        return;
    IRbl& rows = w.used ? w.rows : m_rows;
    IRbl& columns = w.used ? w.columns : m_columns;
    const int otherCursor = other->m_rows.getindex();
    IRbl otherCopy;
    const IRbl& otherRows = joinSource(*other, *this, &otherCopy);
    if (addColumns)
        CiMoxelRblUtil::JoinColumns(&rows, &columns, other->m_columns);
    CArray<int> keys, otherKeys;
    keyArray(keys, keyColumn);
    keyArray(otherKeys, matchColumn);
    const bool joined = CiMoxelRblUtil::Join(&rows, columns, keys, otherRows, other->m_columns, otherKeys,
                                             caseSensitive, ignoreBlanks, unionRows, update, outer, false);
    other->m_rows.setindex(otherCursor);
    if (joined && w.used) {
        // The key cells were only compared: voided, the paste leaves the document's own untouched.
        if (keyColumn >= 0)
            CiMoxelRblUtil::ClearColumn(&w.rows, keyColumn, n);
        if (addColumns)
            CiMoxelRblUtil::JoinColumns(&m_rows, &m_columns, other->m_columns);
        CiMoxelRblUtil::Paste(&m_rows, cells, &w.rows, entireRow);
    }
    CiMoxelRblUtil::IdleDelete(&w.rows);
    CiMoxelRblUtil::IdleDelete(&otherCopy);
    refreshEdited(*this, addColumns || outer || unionRows);
}

// ---- Copy into a new grid -----------------------------------------------------------------------------

bool CiMoxelGridDoc::MakeCopyTables(const CStringArray& labels, IRbl* rows, IRbl* columns, IRb* properties)
{
    m_rows.setvoids(false);
    const bool all = labels.IsEmpty() || labels.GetSize() == m_columns.count();
    IRbl chosen;
    if (const rblist* node = m_columns.m_rbl) {
        do {
            const CString label = rbstring(rbfind(node->rb, colLabel));
            bool wanted = all;
            for (INT_PTR i = 0; !wanted && i < labels.GetSize(); ++i)
                wanted = labels[i] == label;
            if (wanted)
                chosen.append(IRb(rbdupall(node->rb)));
            node = node->next;
        } while (node != m_columns.m_rbl);
    }
    if (!all && chosen.count() != labels.GetSize())
        return false;
    *properties = m_properties;
    properties->del(propAgent);
    properties->del(propNewAgent);
    properties->set(IRb(propNumCols, 0, 0));
    properties->set(IRb(propNumRows, 0, 0));
    rows->empty();
    columns->attach(&chosen);
    if (all) {
        rows->copy(m_rows);
        return true;
    }
    // Each chosen column takes its place in the copy; the source rows' values follow by label.
    int index = 0;
    for (const rblist* node = columns->m_rbl; node; node = node->next == columns->m_rbl ? nullptr : node->next)
        rbcopyval(rbfind(node->rb, colIndex), IRb(colIndex, index++, 0), false);
    const CArray<int> none;
    return CiMoxelRblUtil::Join(rows, *columns, none, m_rows, m_columns, none, true, false, true, false, false, false);
}

bool CiMoxelGridDoc::CopyToNewDocument(const CString& name, const CStringArray& labels)
{
    IRbl rows, columns;
    IRb properties;
    if (!MakeCopyTables(labels, &rows, &columns, &properties))
        return false;
    CiMoxelGridDoc* made = nullptr;
    {
        CiMoxelState editing(CiMoxelState::eStateRowColEdit);
        made = NewGridDocument(name, &rows, &columns, properties, nullptr, nullptr);
    }
    if (!made)
        return false;
    RedrawGrid(true);
    return true;
}

CiMoxelGridDoc* CiMoxelGridDoc::NewGridDocument(const CString& title, IRbl* rows, IRbl* columns,
                                                const IRb& properties, CiMoxelAgent* agent, const IRb* link)
{
    CQSAppServices* app = CQSAppServices::Get();
    CQSAppServices::NewRequest& request = app->Request();
    request.strType = L"KVG";
    request.strTitle = title;
    CDocument* made = app->RunFileNew();
    app->ResetNewRequest();
    auto* grid = dynamic_cast<CiMoxelGridDoc*>(made);
    if (!grid) {
        moxelgrid::report(L"A new grid document \"" + title + L"\" could not be made.", true);
        return nullptr;
    }
    grid->takeTables(rows, columns, properties, agent, link);
    if (!title.IsEmpty())
        grid->SetTitle(title);
    return grid;
}

void CiMoxelGridDoc::takeTables(IRbl* rows, IRbl* columns, const IRb& properties, CiMoxelAgent* agent,
                                const IRb* link)
{
    m_properties = properties;
    m_pAgent = agent;
    if (link) {
        m_links.empty();
        m_links.append(*link);
    }
    CiMoxelRblUtil::IdleDelete(&m_rows);
    m_columns.empty();
    m_columns.attach(columns);
    m_rows.attach(rows);
    RefreshGrid(true, true, true, false);
}

// ---- Helpers ----------------------------------------------------------------------------------------------

CString CiMoxelGridDoc::RowsToClipboardText(const IRbl& rows)
{
    CString text;
    const rblist* node = rows.m_rbl;
    for (int i = 0, n = rows.count(); i < n; ++i, node = node->next) {
        if (i)
            text += L"\n";
        for (const resbuf* rb = node->rb; rb; rb = rb->next) {
            if (rb != node->rb)
                text += L"\t";
            if (rb->type == RBVOIDRUN)
                for (int k = 1; k < rb->value.i32; ++k)
                    text += L"\t";
            else if (rb->type != RBVOID)
                text += rbstring(rb);
        }
    }
    return text;
}

int CiMoxelGridDoc::CountColumns(bool all)
{
    if (all)
        return m_columns.count();
    int visible = 0;
    if (const rblist* node = m_columns.m_rbl) {
        do {
            visible += rbint(rbfind(node->rb, colHidden), 0) ? 0 : 1;
            node = node->next;
        } while (node != m_columns.m_rbl);
    }
    return visible;
}
