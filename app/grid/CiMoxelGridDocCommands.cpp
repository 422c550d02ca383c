// CiMoxelGridDoc: the command codes of the command channel with what undoes each, undo and redo, the
// recorded automation statements of user edits, and the row and column commands built on the codes.
#include "CiMoxelGridDoc.h"

#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelCmdPipe.h"
#include "CiMoxelRblUtil.h"
#include "CiMoxelState.h"
#include "MoxelGridPrivate.h"
#include "MoxelHelperScript.h"
#include "PrintMessage.h"

namespace {

// Carries out the document's edits as numbered commands, so that each can be undone, redone or
// recorded. The row and column methods mostly check their input, pack it into a chain of integers
// and send it with SendMsg; ExecuteCommand then picks the exec method for the code. An exec method
// checks the argument, changes the lists, leaves what is needed to reverse the change and
// refreshes the grid. Argument positions count from zero, and the layout one command writes for
// undo must match what its inverse reads.
int longAt(const IRb& argument, int position)
{
    return static_cast<int>(argument.nth(position));
}

IRb longs(int a, int b)
{
    return IRb(RTLONG, a, RTLONG, b, 0);
}

IRb longs(int a)
{
    return IRb(RTLONG, a, 0);
}

// The records of a chain from position n on, copied.
IRb itemsFrom(const IRb& argument, int n)
{
    // When the chain has n records or fewer, the walk ends on null and the result is an empty
    // chain.
    const resbuf* rb = argument.m_rb;
    for (int i = 0; rb && i < n; ++i)
        rb = rb->next;
    return IRb(rb);
}

// The definition's code 96, or -1.
int definitionIndex(const resbuf* definition)
{
    const resbuf* rb = rbfind(definition, CiMoxelGridDoc::colIndex);
    return rb ? rbint(rb, -1) : -1;
}

// Looks for the index stored in the definition, not for the position in the list, since the two
// can differ once columns have been moved.
int findDefinition(IRbl& columns, int index)
{
    for (int i = 0; i < columns.count(); ++i)
        if (definitionIndex(rblat(columns.m_rbl, i)->rb) == index)
            return i;
    return -1;
}

} // namespace

// ---- The channel --------------------------------------------------------------------------------------

bool CiMoxelGridDoc::RecvMsg(int id, int command, const IRb& argument, bool replay)
{
    return ExecuteCommand(id, command, argument, replay);
}

bool CiMoxelGridDoc::ExecuteCommand(int, int code, const IRb& argument, bool replay)
{
    const bool redo = cmdIsRedo(), undo = cmdIsUndo();
    // An undo still counts as recordable here; recordStatement checks the undo and redo state
    // itself and drops the statement.
    const bool record = !redo && !replay;
    const bool normal = !undo && !redo && !replay;
    bool done = false;
    switch (code) {
    case cmdSetCell: done = execSetCell(argument, replay, record, normal); break;
    case cmdDeleteRow: done = execDeleteRow(argument); break;
    case cmdInsertRow: done = execInsertRow(argument); break;
    case cmdExchangeRows: done = execExchangeRows(argument, record); break;
    case cmdDeleteColumn: done = execDeleteColumn(argument); break;
    case cmdInsertColumn: done = execInsertColumn(argument); break;
    case cmdExchangeColumns: done = execExchangeColumns(argument); break;
    case cmdSetColumn: done = execSetColumn(argument); break;
    case cmdResize: done = execResize(argument, replay); break;
    case cmdSetProperties: done = execSetProperties(argument); break;
    default: return false;
    }
    // A refused command returns before the modified flag is touched.
    if (!done)
        return false;
    // Undoing back to where the history starts returns to the unmodified state; a column
    // definition change marks the document as every other change does.
    SetModifiedFlag(normal || CanUndo());
    return true;
}

void CiMoxelGridDoc::recordStatement(const CString& statement)
{
    // Undo and redo replay what was recorded once already.
    if (CiMoxelState::m_fState & CiMoxelState::eStateUndoRedo)
        return;
    CiMoxelAgent::GetManager()->Command(statement);
}

bool CiMoxelGridDoc::execSetCell(const IRb& argument, bool replay, bool record, bool normal)
{
    // The argument holds the value at 0, the column at 1 and the row at 2.
    const int column = longAt(argument, 1), row = longAt(argument, 2);
    UpdateColumnCache();
    // GetCellAt and ExpandCurrentRow leave cursor.current on the element to write, so both must
    // succeed before it is used below.
    if (column < 0 || row < 0 || !GetCellAt(column, row, nullptr) || !ExpandCurrentRow())
        return false;
    // On replay the value comes from the command's bag and the argument supplies only the
    // position.
    IRb value = replay ? cmdGetCbag() : argument.nth(0, true);
    if (!value.m_rb)
        return false;
    // The old value must go into the bag before rbcopyval overwrites it. This command registers no
    // inverse code; the bag is what allows the change to be reversed.
    if (!replay)
        cmdSetCbag(m_cache.cursor.current);
    // The value is stored as it is, not through its text, so that no number loses digits.
    rbcopyval(m_cache.cursor.current, value.m_rb, true);
    const resbuf* element = m_cache.cursor.current;
    const short type = element->type;
    if (record && TransferCell(true)) {
        // Types 1 to 4999 give their text directly. Others, such as RTLONG (5010), use the text of
        // the cell that TransferCell has just filled.
        const bool groupCode = type > 0 && type < 5000;
        const CString text = groupCode ? rbstring(element) : CString(m_cache.cell.GetText());
        recordStatement(MoxelHelperScriptSetCell(column, row, type, text));
    }
    RefreshGrid(!normal, false, false, false);
    return true;
}

bool CiMoxelGridDoc::execDeleteRow(const IRb& argument)
{
    const int row = longAt(argument, 0);
    if (row < 0 || row >= m_rows.count())
        return false;
    // The removed row is handed back only if undo is on; otherwise delat gets null and no undo
    // command is built.
    const bool keep = m_pPipe && m_pPipe->m_bEnabled;
    IRb removed;
    m_rows.delat(row, keep ? &removed : nullptr);
    if (keep) {
        rbvoids(removed.m_rb, true);
        // The row number followed by the row's values is the layout execInsertRow reads: position
        // 0 is the row, and the values start at 1.
        IRb undo = longs(row);
        undo += removed;
        cmdSetUndoCmd(cmdInsertRow, &undo);
    }
    RefreshGrid(true, true, false, true);
    return true;
}

bool CiMoxelGridDoc::execInsertRow(const IRb& argument)
{
    const int row = longAt(argument, 0), rows = m_rows.count();
    // A row equal to the count is allowed and means append.
    if (row < 0 || row > rows)
        return false;
    IRb values = itemsFrom(argument, 1);
    rbvoids(values.m_rb, false);
    // A short or absent value list is filled up with voids: 5 columns and 2 values give 3 voids.
    // InsertRowAt sends the row number alone and so gets an empty row.
    const int missing = m_columns.count() - values.length();
    if (missing > 0) {
        resbuf* voids = rbvoid(missing, false);
        values.append(&voids);
    }
    if (row == rows)
        m_rows.append(values);
    else
        m_rows.insertat(values, row, true);
    cmdSetUndoCmd(cmdDeleteRow, longs(row));
    RefreshGrid(true, true, false, true);
    return true;
}

bool CiMoxelGridDoc::execExchangeRows(const IRb& argument, bool record)
{
    const int a = longAt(argument, 0), b = longAt(argument, 1), rows = m_rows.count();
    if (a < 0 || b < 0 || a >= rows || b >= rows)
        return false;
    // Both rows are fetched before either is written, or the first setat would destroy the row
    // that the second one needs.
    IRb first = m_rows.getat(a), second = m_rows.getat(b);
    m_rows.setat(a, second);
    m_rows.setat(b, first);
    cmdSetUndoCmd(cmdExchangeRows, longs(b, a));
    if (record) {
        // JScript needs its argument list in brackets to replay.
        const bool js = CiMoxelAgent::GetManager()->Command(nullptr);
        CString statement;
        // Automation counts rows from one, so exchanging rows 0 and 1 is recorded as 1, 2.
        statement.Format(js ? L"Grid.Rows.Exchange(%d, %d);" : L"Grid.Rows.Exchange %d, %d", a + 1, b + 1);
        recordStatement(statement);
    }
    RefreshGrid(true, false, false, false);
    return true;
}

bool CiMoxelGridDoc::execDeleteColumn(const IRb& argument)
{
    const int index = longAt(argument, 0);
    if (index < 0 || index >= m_columns.count())
        return false;
    // The change is made on a copy, so m_columns stays as it was if SetColumns refuses the new
    // list.
    IRbl columns(m_columns);
    IRb definition;
    columns.delat(index, &definition);
    // Undo needs the index, one element per row and then the definition. With 3 rows the elements
    // sit at 1 to 3 and the definition starts at 4. The elements have to be gathered before
    // SetColumns applies the shorter list.
    IRb undo = longs(index);
    moxelgrid::forEachRow(m_rows, [&](resbuf** row) {
        rbvoids(*row, false);
        resbuf* element = rbfindnth(*row, static_cast<unsigned>(index), false);
        // A row without this cell still adds a void; a gap would shift the later elements and the
        // start of the definition.
        resbuf* copy = element ? rbdup1(element) : iads_newrb(RBVOID);
        undo.append(&copy);
    });
    // The stored index is dropped so that the column does not bring its old number back when it is
    // inserted again.
    definition.del(colIndex);
    undo += definition;
    if (!SetColumns(static_cast<const IRbl&>(columns)))
        return false;
    // Registered only once SetColumns has succeeded, so a refused deletion leaves no undo step.
    cmdSetUndoCmd(cmdInsertColumn, &undo);
    return true;
}

bool CiMoxelGridDoc::execInsertColumn(const IRb& argument)
{
    const int index = longAt(argument, 0);
    if (index < 0 || index > m_columns.count())
        return false;
    // A bare index inserts a new empty column; anything after it is the saved data of a deleted
    // column, laid out as execDeleteColumn writes it.
    const bool withElements = argument.length() > 1;
    const int rows = m_rows.count();
    IRb definition = withElements ? itemsFrom(argument, 1 + rows) : IRb();
    definition.del(colIndex);
    IRbl columns(m_columns);
    if (index == columns.count())
        columns.append(definition);
    else
        columns.insertat(definition, index, true);
    // A new column is empty: no data defaults fill it, on redo neither.
    const int defaults = m_nDataDefaults;
    if (!withElements)
        m_nDataDefaults = 0;
    const bool applied = SetColumns(static_cast<const IRbl&>(columns));
    // Restored before the result is tested, so a refused insert does not leave the defaults
    // switched off.
    m_nDataDefaults = defaults;
    if (!applied)
        return false;
    if (withElements) {
        // The saved elements are walked in step with the rows, starting right after the index.
        // This waits until SetColumns has made the new cell in the rows.
        const resbuf* element = argument.m_rb ? argument.m_rb->next : nullptr;
        moxelgrid::forEachRow(m_rows, [&](resbuf** row) {
            rbvoids(*row, false);
            resbuf* at = rbfindnth(*row, static_cast<unsigned>(index), false);
            if (at && element)
                rbcopyval(at, element, true);
            element = element ? element->next : nullptr;
        });
        RefreshGrid(true, false, false, false);
    }
    cmdSetUndoCmd(cmdDeleteColumn, longs(index));
    return true;
}

bool CiMoxelGridDoc::execExchangeColumns(const IRb& argument)
{
    const int a = longAt(argument, 0), b = longAt(argument, 1);
    UpdateColumnCache();
    // The argument holds visible positions, while the list is changed by full positions. Both
    // columns are visible and take their definitions along, so the same visible positions still
    // fit when the exchange is undone.
    const int i = GetColumnFromVisible(a), j = GetColumnFromVisible(b);
    if (i < 0 || j < 0 || i >= m_columns.count() || j >= m_columns.count())
        return false;
    IRbl columns(m_columns);
    IRb first = columns.getat(i), second = columns.getat(j);
    columns.setat(i, second);
    columns.setat(j, first);
    if (!SetColumns(static_cast<const IRbl&>(columns)))
        return false;
    cmdSetUndoCmd(cmdExchangeColumns, longs(b, a));
    return true;
}

bool CiMoxelGridDoc::execSetColumn(const IRb& argument)
{
    IRbl columns(m_columns);
    // The old and the new definition carry the same stored index, which is how the undo finds the
    // column again.
    const int at = findDefinition(columns, definitionIndex(argument.m_rb));
    if (at < 0)
        return false;
    IRb old = columns.getat(at);
    columns.setat(at, argument);
    if (!SetColumns(static_cast<const IRbl&>(columns)))
        return false;
    cmdSetUndoCmd(cmdSetColumn, &old);
    return true;
}

bool CiMoxelGridDoc::execResize(const IRb& argument, bool replay)
{
    UpdateColumnCache();
    const int oldRows = m_rows.count(), oldColumns = GetColumnCount(false);
    // Position 0 is the row count and position 1 the visible column count; a negative count leaves
    // that dimension alone.
    const IRb counts = replay ? cmdGetCbag() : argument;
    const int rows = longAt(counts, 0), visible = longAt(counts, 1);
    // Removed rows or columns would come back without their values: such a resize is not undoable.
    bool resetUndo = false;
    if (!replay) {
        // The old counts are saved before the lists change. Going from 5 rows to 6 keeps the undo
        // history, while going to 4, or any change of the column count, resets it unless this is
        // itself an undo.
        cmdSetUndoCmd(cmdResize, longs(oldRows, oldColumns));
        resetUndo = !cmdIsUndo() && ((rows >= 0 && rows < oldRows) || (visible >= 0 && visible != oldColumns));
    }
    while (rows >= 0 && m_rows.count() < rows) {
        // New rows get one void for each current column, hidden ones included; columns are changed
        // only afterwards, through SetColumns.
        resbuf* voids = rbvoid(m_columns.count(), false);
        m_rows.append(&voids);
    }
    while (rows >= 0 && m_rows.count() > rows)
        m_rows.delat(m_rows.count() - 1);
    if (visible >= 0 && visible != oldColumns) {
        IRbl columns(m_columns);
        // The default label follows the full column count: with three columns, one of them hidden,
        // the new one is D.
        for (int n = oldColumns; n < visible; ++n)
            columns.append(IRb(colLabel, static_cast<const wchar_t*>(DefaultColumnLabel(columns.count())), 0));
        for (int n = oldColumns; n > visible && columns.count() > 0; --n)
            columns.delat(columns.count() - 1);
        if (!SetColumns(static_cast<const IRbl&>(columns)))
            return false;
    }
    RefreshGrid(true, true, resetUndo, false);
    return true;
}

bool CiMoxelGridDoc::execSetProperties(const IRb& argument)
{
    // The whole property chain is exchanged, so the old chain sent with the same code reverses it.
    IRb old = m_properties;
    m_properties = argument;
    cmdSetUndoCmd(cmdSetProperties, &old);
    RefreshGrid(true, true, false, true);
    return true;
}

// ---- Undo and redo ------------------------------------------------------------------------------------

namespace {

// The in-place cell editor of this document's grid window when it has the focus and can undo.
HWND undoableCellEditor(CiMoxelGridDoc* doc)
{
    HWND focus = ::GetFocus();
    CView* view = doc->GetFirstView();
    wchar_t cls[16] = {};
    if (!focus || !view || !::IsChild(view->m_hWnd, focus) || !::GetClassNameW(focus, cls, 16)) return nullptr;
    // Comparing only the first eight letters accepts class names with a suffix, such as
    // RichEdit20W.
    if (_wcsicmp(cls, L"Edit") != 0 && _wcsnicmp(cls, L"RichEdit", 8) != 0) return nullptr;
    return ::SendMessageW(focus, EM_CANUNDO, 0, 0) ? focus : nullptr;
}

} // namespace

void CiMoxelGridDoc::OnEditUndo()
{
    // Typing in an open cell editor is undone first; the document's own history is used only when
    // the editor has nothing to undo.
    if (HWND editor = undoableCellEditor(this)) ::SendMessageW(editor, EM_UNDO, 0, 0);
    else Undo();
}

void CiMoxelGridDoc::OnUpdateEditUndo(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(undoableCellEditor(this) || CanUndo());
}

void CiMoxelGridDoc::OnEditRedo()
{
    Redo();
}

void CiMoxelGridDoc::OnUpdateEditRedo(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(CanRedo());
}

bool CiMoxelGridDoc::Undo()
{
    // The comma expression yields true once undo has been called, so the result says that a step
    // was available, not how it went.
    return m_pPipe && m_pPipe->undoavail() && (m_pPipe->undo(), true);
}

bool CiMoxelGridDoc::Redo()
{
    return m_pPipe && m_pPipe->redoavail() && (m_pPipe->redo(), true);
}

bool CiMoxelGridDoc::CanUndo()
{
    return m_pPipe && m_pPipe->m_bEnabled && m_pPipe->undoavail();
}

bool CiMoxelGridDoc::CanRedo()
{
    return m_pPipe && m_pPipe->m_bEnabled && m_pPipe->redoavail();
}

bool CiMoxelGridDoc::IsUndoEnabled() const
{
    return m_pPipe && m_pPipe->m_bEnabled;
}

void CiMoxelGridDoc::ToggleUndoEnabled()
{
    const bool on = !IsUndoEnabled();
    // Undo is on by default: the property is stored, as 0, only to switch it off, and is deleted
    // to switch it on.
    if (on)
        m_properties.del(propUndo);
    else
        m_properties.set(IRb(propUndo, 0, 0));
    if (m_pPipe)
        m_pPipe->enable(on);
    SetModifiedFlag(TRUE);
    ApplyGridProperties();
}

CiMoxelGridDoc::LargeEditGuard::LargeEditGuard(CiMoxelGridDoc& doc, long cells) : m_pPipe(nullptr)
{
    // The pipe is remembered only if this guard switched it off, so the destructor does not enable
    // undo that was already off.
    if (cells > kMaxUndoCells && doc.IsUndoEnabled()) {
        m_pPipe = doc.m_pPipe;
        m_pPipe->enable(false);
    }
}

CiMoxelGridDoc::LargeEditGuard::~LargeEditGuard()
{
    if (m_pPipe)
        m_pPipe->enable(true);
}

// ---- Row commands -------------------------------------------------------------------------------------

bool CiMoxelGridDoc::AppendRow()
{
    // The -1 keeps the columns as they are.
    return SendMsg(cmdResize, longs(m_rows.count() + 1, -1));
}

bool CiMoxelGridDoc::TruncateRow()
{
    return m_rows.count() > 0 && SendMsg(cmdResize, longs(m_rows.count() - 1, -1));
}

bool CiMoxelGridDoc::InsertRowAt(int row)
{
    // A negative row or an empty grid has no place to insert before, so the row goes to the end.
    if (row < 0 || m_rows.count() == 0)
        return AppendRow();
    return SendMsg(cmdInsertRow, longs(row));
}

int CiMoxelGridDoc::DeleteRows(const std::vector<int>& rows, long cells)
{
    LargeEditGuard guard(*this, cells);
    int deleted = 0;
    {
        CiMoxelState deleting(CiMoxelState::eStateDeletingRows);
        // With this off, UpdateColumnCache returns at once during the loop; the RefreshGrid after
        // the block brings the grid up to date.
        m_bAgentCalls = false;
        const int total = static_cast<int>(rows.size());
        // Rows must come in ascending order, because they are deleted from the last. For rows 1
        // and 3, deleting 1 first would turn 3 into 2 and the wrong row would go.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            if (SendMsg(cmdDeleteRow, longs(*it)))
                ++deleted;
            const int count = static_cast<int>(it - rows.rbegin()) + 1;
            // A break keeps the deletions made so far, and the result counts only those.
            if (Userbrk(count, 1000, L"Deleting %d of %d rows", total, false))
                break;
        }
        m_bAgentCalls = true;
    }
    RefreshGrid(true, true, false, true);
    return deleted;
}

bool CiMoxelGridDoc::MoveRow(int row, int delta)
{
    const int to = row + delta;
    if (row < 0 || to < 0 || row >= m_rows.count() || to >= m_rows.count())
        return false;
    return SendMsg(cmdExchangeRows, longs(row, to));
}

// ---- Column commands ----------------------------------------------------------------------------------

bool CiMoxelGridDoc::AddColumn()
{
    UpdateColumnCache();
    // The resize command takes the visible count, so hidden columns must not be included.
    return SendMsg(cmdResize, longs(-1, GetColumnCount(false) + 1));
}

bool CiMoxelGridDoc::RemoveColumn()
{
    UpdateColumnCache();
    const int visible = GetColumnCount(false);
    return visible > 0 && SendMsg(cmdResize, longs(-1, visible - 1));
}

bool CiMoxelGridDoc::InsertColumnAt(int column)
{
    if (column < 0)
        return AddColumn();
    // Here the column is a full position that counts hidden ones, unlike in MoveColumn, which
    // takes visible positions.
    return SendMsg(cmdInsertColumn, longs(column));
}

bool CiMoxelGridDoc::DeleteColumnAt(int column)
{
    if (column < 0)
        return RemoveColumn();
    return SendMsg(cmdDeleteColumn, longs(column));
}

bool CiMoxelGridDoc::MoveColumn(int visible, int delta)
{
    UpdateColumnCache();
    const int to = visible + delta;
    if (visible < 0 || to < 0 || visible >= GetColumnCount(false) || to >= GetColumnCount(false))
        return false;
    return SendMsg(cmdExchangeColumns, longs(visible, to));
}

int CiMoxelGridDoc::DeleteEmptyColumns()
{
    // The lists are changed directly, without a command and so without an inverse. The third
    // RefreshGrid argument therefore resets the undo history if anything was removed, as in
    // execResize.
    const int removed = CiMoxelRblUtil::ClearBlankColumns(&m_rows, &m_columns);
    CString message;
    message.Format(L"Removed %d columns", removed);
    moxelgrid::report(message, false);
    RefreshGrid(true, removed != 0, removed != 0, removed != 0);
    return removed;
}

bool CiMoxelGridDoc::SetColumnWidth(int visible, int width)
{
    UpdateColumnCache();
    const int column = GetColumnFromVisible(visible);
    if (column < 0 || column >= m_columns.count())
        return false;
    // The fetched definition keeps its stored index, by which execSetColumn finds the column to
    // replace.
    IRb definition = m_columns.getat(column);
    definition.set(IRb(colWidth, width, 0));
    CiMoxelState editing(CiMoxelState::eStateRowColEdit);
    return SendMsg(cmdSetColumn, definition);
}

bool CiMoxelGridDoc::SetRowHeight(int height)
{
    IRb properties = m_properties;
    properties.set(IRb(propRowHeight, height, 0));
    // The state must stay set while the command runs, so the object has to live until SendMsg
    // returns.
    CiMoxelState editing(CiMoxelState::eStateRowColEdit);
    return SendMsg(cmdSetProperties, properties);
}
