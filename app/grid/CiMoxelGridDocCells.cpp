// CiMoxelGridDoc: cell access. The cell cursor steps to neighbouring rows and columns from where it
// stands; a value becomes a display cell (text, label, cell type, colours) and typed text becomes a
// value of the column's type again.
#include "CiMoxelGridDoc.h"

#include "CiMoxelState.h"
#include "MoxelDwgCatalogue.h"
#include "MoxelGridPrivate.h"
#include "uni.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// Background colours (0x00BBGGRR).
enum : COLORREF { kEmptyBack = 0xFFEFEF, kNullBack = 0xEFEFFF, kOtherKindBack = 0xEFEFFF };

// Marks of a cell that shows a label (the grid kit's extended type word).
enum : long { kLabelCell = 8, kCheckBoxCell = 0x800 };
enum : short { kCheckBoxAlign = 0x24 };

// Maps an entity's kind to a cell tint. Any kind outside 1 to 12 takes the default, whose colour
// value equals that of a null cell, so the two cannot be told apart by background.
COLORREF kindBackground(int kind)
{
    switch (kind) {
    case 1:
        return 0xEFFFEF;
    case 2: case 3: case 4: case 6: case 7: case 8: case 12:
        return 0xEFFFFF;
    case 5:
        return 0xFFFFEF;
    case 9: case 10: case 11:
        return 0xEFEFEF;
    default:
        return kOtherKindBack;
    }
}

// Compares the exact type code, unlike the dxftypebasic() tests elsewhere in the code, which group
// codes under their basic type first.
bool isTextType(short type)
{
    return type == RTSTR || type == RBWSTR || type == RBASTR;
}

// Busy for the scope of one cell access.
struct BusyScope {
    // The destructor clears the flag rather than putting back its earlier value, so scopes on one
    // flag must not nest; SeekCell tests the flag before it opens one.
    explicit BusyScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyScope() { m_flag = false; }
    bool& m_flag;
};

// No-value types say nothing of what a cell takes: typed text into an empty cell is text.
bool isNoValueType(short type)
{
    return type == RBVOID || type == RBNIL || type == RTNONE || type == RBVOIDRUN;
}

// Whether the whole text (blanks around it aside) is a number of that basic type that the type holds.
// The value layer reads a number's leading digits, takes any other text as 0 and cuts a number to
// the type's width; typed text must be the number itself.
bool isNumberText(const wchar_t* text, short basic)
{
    if (!text)
        return false;
    // errno is cleared first because the conversion functions set it on failure but leave it alone
    // on success. For RTSHORT, "12 " passes, "12a" fails on the rest after the digits, and "40000"
    // fails the range test.
    wchar_t* end = nullptr;
    errno = 0;
    bool fits = true;
    if (basic == RTREAL || basic == RTFLOAT) {
        // This spelling of infinity is accepted ahead of the parse, since wcstod would stop at the
        // '#' and the rest would count as stray text.
        if (wcsstr(text, L"1.#INF"))
            return true;
        const double value = wcstod(text, &end);
        fits = value == value; // not NaN
    } else {
        // A 64-bit target has no range test of its own below: a number too large for it is caught
        // by ERANGE.
        const long long value = wcstoll(text, &end, 10);
        if (basic == RTSHORT)
            fits = value >= -32768 && value <= 32767;
        else if (basic == RTLONG)
            fits = value >= INT_MIN && value <= INT_MAX;
    }
    if (end == text || errno == ERANGE || !fits)
        return false;
    while (*end == L' ' || *end == L'\t')
        ++end;
    return *end == 0;
}

// Text converted in place to a type; false, the value unchanged in type, when it is no such value.
bool convertText(resbuf* value, short type)
{
    // The strict number test applies when text goes to a numeric type other than RBBOOL; other
    // conversions are left to rbchangetype. The caller still owns the value after a refusal and
    // must release it.
    const short basic = dxftypebasic(type);
    const bool numeric = basic == RTSHORT || basic == RTLONG || basic == RTINT64 || basic == RTREAL || basic == RTFLOAT;
    if (numeric && type != RBBOOL && dxftypebasic(value->type) == RTSTR && !isNumberText(value->value.text, basic))
        return false;
    return rbchangetype(value, type);
}

// Goes through the OLE currency type, an integer counting ten-thousandths. An RTINT64 value is
// taken as such units already: 125000 shows as the user's currency symbol and 12.50. Other types
// are converted by VariantChangeType, and a failed conversion gives an empty text.
CString currencyText(const resbuf* value, short valueType)
{
    VARIANT v;
    VariantInit(&v);
    if (valueType == RTINT64) {
        V_VT(&v) = VT_CY;
        V_CY(&v).int64 = value->value.i64;
    } else {
        resbuf* one = rbdup1(value);
        v = IRb(&one);
    }
    CString text;
    if (SUCCEEDED(VariantChangeType(&v, &v, 0, VT_CY))) {
        wchar_t symbol[16] = L"";
        GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SCURRENCY, symbol, 16);
        text.Format(L"%s%.2f", symbol, static_cast<double>(V_CY(&v).int64) / 10000.0);
    }
    VariantClear(&v);
    return text;
}

// Whether a value shows its stored text (or, without one, its plain string) as it is.
bool showsStoredText(short t, short e, DWORD oleType, bool plain, const wchar_t* text)
{
    // The last case keeps a text with a comma, such as "1,2", visible in an integer or boolean
    // column instead of reducing it to a number. CellTextToValue has the matching rule, which
    // stores such typed text as text.
    return plain || (isTextType(e) && (oleType == 0 || oleType == 129 || oleType == 130)) ||
           (t == RTSTR && (e == RTSHORT || e == RTLONG || e == RBBOOL) && text && wcschr(text, L','));
}

} // namespace

bool CiMoxelGridDoc::displayText()
{
    // A missing property counts as off.
    const resbuf* rb = rbfind(m_properties.m_rb, propDisplayText);
    return rb && rbint(rb, 0) != 0;
}

// ---- Seeking -----------------------------------------------------------------------------------------

bool CiMoxelGridDoc::seekRow(int row)
{
    // The cache's count: counting the list walks every row, which made each cell read linear.
    const int count = m_cache.valid ? m_cache.rows : m_rows.count();
    // A jump starts from the nearest of the cursor's row, the first row and the last (the ring's
    // previous of the first), never walking most of the ring from where the cursor stood.
    const bool known = m_nRowCursor >= 0 && m_nRowCursor < count && m_rows.m_pos;
    // With 1000 rows, the cursor at 10 and row 990 wanted, the distances are 980 from the cursor
    // and 9 from the end, so the walk starts at row 999 and goes back 9. An unknown cursor gets
    // INT_MAX, which forces a start from one of the ends. The row must lie within the count;
    // callers check that first.
    const int fromCursor = known ? std::abs(row - m_nRowCursor) : INT_MAX, fromLast = count - 1 - row;
    if (row < fromCursor && row <= fromLast) {
        m_rows.top();
        m_nRowCursor = 0;
    } else if (fromLast < fromCursor) {
        m_rows.bottom();
        m_nRowCursor = count - 1;
    }
    while (m_nRowCursor < row) {
        m_rows.m_pos = m_rows.m_pos->next;
        ++m_nRowCursor;
    }
    while (m_nRowCursor > row) {
        m_rows.m_pos = m_rows.m_pos->prev;
        --m_nRowCursor;
    }
    // The chain pointer is compared as well as the number, so a different chain at the same row
    // number also counts as a change and seekColumn drops its remembered element.
    const bool changed = m_cache.cursor.chain != m_rows.m_pos->rb || m_cache.cursor.row != row;
    m_cache.cursor.chain = m_rows.m_pos->rb;
    m_cache.cursor.row = row;
    return changed;
}

// Visible columns are numbered without the hidden ones, while the element index counts them too:
// with column 1 hidden, visible column 1 is element 2. False means the row's chain ended before
// the column was reached; current is then null and the next seek walks from the chain's start.
bool CiMoxelGridDoc::seekColumn(int visibleColumn, bool rowChanged)
{
    const int columns = m_cache.columns;
    // Elements past the cached columns count as visible, which also keeps the index within the
    // hidden flags.
    auto hidden = [&](int index) { return index < columns && m_cache.hidden[static_cast<size_t>(index)]; };
    resbuf* element = nullptr;
    int index = 0;
    if (!rowChanged && m_cache.cursor.current && visibleColumn == m_cache.cursor.visibleColumn)
        return true; // already there (the cell was read in place)
    // Reading a row from left to right takes this path, so a whole row costs one pass over its
    // chain rather than a new walk for each cell.
    if (!rowChanged && m_cache.cursor.current && visibleColumn > 0 && visibleColumn == m_cache.cursor.visibleColumn + 1) {
        // The next visible column: one step on from the current element.
        index = m_cache.cursor.element;
        element = m_cache.cursor.current;
        do {
            element = rbnext(element, index, m_cache.cursor.chain);
            ++index;
        } while (element && hidden(index));
    } else {
        element = m_cache.cursor.chain;
        for (int seen = -1; element; element = rbnext(element, index, m_cache.cursor.chain), ++index) {
            if (!hidden(index) && ++seen == visibleColumn)
                break;
        }
    }
    m_cache.cursor.visibleColumn = visibleColumn;
    m_cache.cursor.current = element;
    m_cache.cursor.element = element ? index : -1;
    return element != nullptr;
}

// Positions of -1 stand for headings and -2 for nothing to transfer; anything lower is refused, as
// is a call made while another access is under way.
bool CiMoxelGridDoc::SeekCell(int visibleColumn, int row)
{
    if (!m_bAgentCalls || m_cache.cursor.busy || visibleColumn < -2 || row < -2)
        return false;
    BusyScope busy(m_cache.cursor.busy);
    // A cursor moved by StoredCellText does not count as a hit: that method changes the position
    // without filling the shared cell, which would still hold another cell's contents.
    if (m_cache.cursor.cellValid && !m_cache.cursor.readInPlace && m_cache.cursor.visibleColumn == visibleColumn &&
        m_cache.cursor.row == row)
        return true;
    // A heading has no value behind it. With the chain set to null, the next seekRow reports a
    // change, so no element left from an earlier row is reused.
    if (visibleColumn < 0 || row < 0) {
        m_cache.cursor.visibleColumn = visibleColumn;
        m_cache.cursor.row = row;
        m_cache.cursor.chain = nullptr;
        m_cache.cursor.current = nullptr;
        m_cache.cursor.element = -1;
        return TransferCell(true);
    }
    if (row >= (m_cache.valid ? m_cache.rows : m_rows.count()) || visibleColumn >= m_cache.visible) {
        invalidateCells();
        m_cache.cursor.cellValid = true;
        return false;
    }
    // The column result is not needed here: a column that was not found leaves current null, and
    // TransferCell returns false for that.
    seekColumn(visibleColumn, seekRow(row));
    return TransferCell(true);
}

// The returned pointer is to the one shared cell, which the next transfer overwrites, so copy what
// must last. The type is that of the raw element: a void run gives RBVOIDRUN here though the
// cell's own value type says RBVOID. A heading is found but gives RTNONE.
CiMoxelGridCell* CiMoxelGridDoc::GetCellAt(int visibleColumn, int row, short* type)
{
    UpdateColumnCache();
    const bool found = SeekCell(visibleColumn, row);
    if (type)
        *type = found && m_cache.cursor.current ? m_cache.cursor.current->type : static_cast<short>(RTNONE);
    return found ? &m_cache.cell : nullptr;
}

// Hands out the value's own text without building a cell. The pointer is good only while that
// value stays unchanged. Null means the text cannot be used directly, as for a date or a number,
// and says nothing of whether the cell is empty.
const wchar_t* CiMoxelGridDoc::StoredCellText(int visibleColumn, int row, bool plain)
{
    UpdateColumnCache();
    if (!m_bAgentCalls || m_cache.cursor.busy || visibleColumn < 0 || row < 0 || visibleColumn >= m_cache.visible ||
        row >= (m_cache.valid ? m_cache.rows : m_rows.count()))
        return nullptr;
    const bool moved = seekRow(row);
    seekColumn(visibleColumn, moved);
    m_cache.cursor.readInPlace = true;
    const resbuf* value = m_cache.cursor.current;
    if (!value || dxftypebasic(value->type) != RTSTR || !value->value.text)
        return nullptr;
    const int column = m_cache.cursor.element;
    const DWORD oleType = column < m_cache.columns ? m_cache.oleTypes[static_cast<size_t>(column)] : 0;
    // The shown type is derived as in ValueToCell, so that both reach the same decision about
    // stored text.
    const short shown = oleType ? moxelgrid::oleDbResultType(oleType) : value->type;
    return showsStoredText(value->type, shown, oleType, plain, value->value.text) ? value->value.text : nullptr;
}

// Splitting the void runs changes the row's nodes, so the current element is looked up again by
// its index, which counts columns and therefore still holds.
bool CiMoxelGridDoc::ExpandCurrentRow()
{
    if (!m_cache.cursor.current || !m_cache.cursor.chain)
        return false;
    const int element = m_cache.cursor.element;
    rbvoids(m_cache.cursor.chain, false);
    m_cache.cursor.current = rbfindnth(m_cache.cursor.chain, static_cast<unsigned>(element), false);
    return m_cache.cursor.current != nullptr;
}

// Clearing busy lets another cell access run inside one that is under way. Pair it with
// RestoreCellState, which brings back the flag along with the position. The saved cursor holds raw
// pointers into a row, so that row's elements must survive until then.
void CiMoxelGridDoc::SaveCellState(CellState& state)
{
    state.cursor = m_cache.cursor;
    state.format = m_cache.cell;
    m_cache.cursor.busy = false;
}

void CiMoxelGridDoc::RestoreCellState(const CellState& state)
{
    m_cache.cursor = state.cursor;
    m_cache.cell = state.format;
}

// ---- Transfer -------------------------------------------------------------------------------------------

bool CiMoxelGridDoc::headingToCell()
{
    // The corner gets just a cell type, a row heading the number counted from 1 (row 0 shows "1"),
    // and a column heading its label. The corner must be tested first, as the later branches
    // assume one of the two positions is a real one.
    const int c = m_cache.cursor.visibleColumn, r = m_cache.cursor.row;
    if (c < 0 && r < 0) {
        m_cache.cell.SetCellType(m_nEllipsisCellType);
        return true;
    }
    if (r >= 0) {
        CString number;
        number.Format(L"%d", r + 1);
        m_cache.cell.SetText(number);
        return true;
    }
    if (m_cache.visible == 0 || c >= m_cache.visible)
        return false;
    m_cache.cell.SetText(GetVisibleColumnLabel(c, false));
    return true;
}

bool CiMoxelGridDoc::cellToElement()
{
    CiMoxelGridCell& cell = m_cache.cell;
    const int column = m_cache.cursor.element;
    const bool checkBox = cell.GetCellType() == KVG_CT_CHECKBOX;
    // The target type is settled in order: the cell's effective type, RBBOOL for a check box, the
    // column's result type if the column has an OLE type, and text otherwise.
    short target = isNoValueType(cell.m_nEffectiveType) ? static_cast<short>(0) : cell.m_nEffectiveType;
    if (!target)
        target = checkBox ? static_cast<short>(RBBOOL)
                 : column >= 0 && column < m_cache.columns && m_cache.oleTypes[static_cast<size_t>(column)]
                     ? m_cache.resultTypes[static_cast<size_t>(column)]
                     : static_cast<short>(RTSTR);
    // A position inside a void run becomes a cell of its own first.
    if (m_cache.cursor.current->type == RBVOIDRUN && !ExpandCurrentRow())
        return false;
    // The new value is made apart and put in only when it converted: a refused text keeps the old.
    resbuf* value = iads_newrb(RBWSTR);
    if (!value || !(value->value.text = iads_strdup(cell.GetText() ? cell.GetText() : L""))) {
        iads_relrb(value);
        return false;
    }
    if (cell.m_nEffectiveType || checkBox || dxftypebasic(target) != RTSTR) {
        if (!convertText(value, target)) {
            iads_relrb(value);
            return false;
        }
        // The stored value may now read differently from what was typed, "007" becoming 7 for
        // example. Marking the cell stale makes the next seek rebuild it from the value.
        // TransferCell sets the flag before calling here, so this setting stands.
        m_cache.cursor.cellValid = false;
    }
    // The value goes into the existing element, so the row's links and the cursor's pointer remain
    // good.
    rbcopyval(m_cache.cursor.current, value, true);
    iads_relrb(value);
    return true;
}

// Reads the value under the cursor into the shared cell, or writes the cell back to it. The cursor
// must have been placed already. Writing to a heading is refused.
bool CiMoxelGridDoc::TransferCell(bool toCell)
{
    m_cache.cursor.cellValid = true;
    m_cache.cursor.readInPlace = false;
    if (m_cache.cursor.visibleColumn == -2 || m_cache.cursor.row == -2) {
        m_cache.cursor.current = nullptr;
        return true;
    }
    // ValueToCell sets just the properties a value calls for, so label, colour or cell type of the
    // previous cell would otherwise show through.
    if (toCell)
        m_cache.cell.Clear();
    if (m_cache.cursor.visibleColumn >= 0 && m_cache.cursor.row >= 0) {
        if (!toCell)
            return m_cache.cursor.current && cellToElement();
        if (!m_cache.cursor.current)
            return false;
        const int column = m_cache.cursor.element;
        const bool known = column >= 0 && column < m_cache.columns;
        if (!ValueToCell(&m_cache.cell, m_cache.cursor.current, known ? m_cache.oleTypes[static_cast<size_t>(column)] : 0,
                         known ? m_cache.labels[static_cast<size_t>(column)].GetString() : L""))
            return false;
        // A formula cell shows its computed text or its procedure over the stored value.
        FormatFormulaCell();
        return true;
    }
    if (!toCell) {
        if (m_cache.cursor.row == -1) {
            OutputDebugStringW(L"\nERROR: Attempt to write information to header.");
            return false;
        }
        return false;
    }
    return headingToCell();
}

bool CiMoxelGridDoc::ValueToCell(CiMoxelGridCell* cell, const resbuf* value, DWORD oleType, const wchar_t* label)
{
    // Two types are kept apart: t is what is stored, e what the column shows it as. The order of
    // the branches below matters, since stored text is tested before the types it might be
    // displayed as.
    short t = value->type;
    short e = oleType ? moxelgrid::oleDbResultType(oleType) : t;
    int runCount = -1;
    resbuf empty{};
    empty.type = RBVOID;
    // A run is shown as a single void; its length is kept for the "(Nothing-5)" kind of label.
    if (t == RBVOIDRUN) {
        runCount = value->value.i32;
        t = RBVOID;
        if (!oleType)
            e = RBVOID;
        value = &empty;
    }
    const wchar_t* text = dxftypebasic(t) == RTSTR ? value->value.text : nullptr;
    const bool plain = displayText();
    if (showsStoredText(t, e, oleType, plain, text)) {
        cell->SetText(text ? CString(text) : rbstring(value));
    } else if (e == RTLONG || e == RTSHORT) {
        cell->SetText(rbstring(value));
    } else if (e == RBBOOL) {
        cell->SetBool(rbint(value, 0) != 0);
        cell->SetCellType(KVG_CT_CHECKBOX);
        cell->SetCellTypeEx(kCheckBoxCell);
        cell->SetAlignment(kCheckBoxAlign);
    } else if (oleType == 7 || oleType == 133 || oleType == 135) {
        cell->SetCellType(m_nDateCellType);
        cell->SetText(rbstring(value));
    } else if (e == RTBINARY) {
        cell->SetCellType(m_nEllipsisCellType);
        cell->m_nOleType = oleType;
        int length = -1;
        if (t == RTBINARY)
            length = value->value.bin.len;
        else if (text)
            length = static_cast<int>(wcslen(text));
        else if (t == RBVOID)
            length = 0;
        if (length >= 0)
            cell->m_strLabel.Format(L"<binary> (%d bytes)", length);
        else
            cell->m_strLabel = L"<binary>";
        // While painting, the label is enough and the hex text is not built, so a cell filled in
        // that state has no text to edit or copy.
        if (!(CiMoxelState::m_fState & CiMoxelState::eStatePaint)) {
            CStringA bytes = t == RTBINARY ? CStringA(value->value.bin.data, value->value.bin.len)
                                           : CStringA(CW2A(rbstring(value), CP_UTF8));
            char* hex = atosbinh(bytes.GetString(), bytes.GetLength());
            cell->SetText(hex ? CString(hex) : CString());
            free(hex); // made by _strdup
        }
    } else if (oleType == 6 && e == RTINT64) {
        cell->SetText(currencyText(value, t));
    } else if (e != RTNONE) {
        wchar_t* converted = nullptr;
        cell->SetText(rbwcsconv(&converted, value) && converted ? converted : L"");
        ifree(converted);
    }
    if (t == RBNIL) {
        if (plain) {
            cell->m_strLabel = L"(Null)";
            cell->SetCellTypeEx(kLabelCell);
        }
        cell->SetBackColor(kNullBack);
    } else if (t == RBVOID) {
        if (plain) {
            if (runCount > 0)
                cell->m_strLabel.Format(L"(Nothing-%d)", runCount);
            else
                cell->m_strLabel = L"(Nothing)";
            cell->SetCellTypeEx(kLabelCell);
        }
        cell->SetBackColor(kEmptyBack);
    } else if (text && label && _wcsicmp(label, L"0") == 0) {
        // In a column labelled "0" the text is taken as an entity name and tinted by its kind.
        cell->SetBackColor(kindBackground(get_entity_info(text, L"ENTITIES")->kind));
    }
    // These three travel with the cell for the way back: cellToElement picks its target from the
    // effective type, and CellTextToValue reads the OLE and value types of the stored cell.
    cell->m_nOleType = oleType;
    cell->m_nEffectiveType = e;
    cell->m_nValueType = t;
    return true;
}

// The output is emptied at the start, and a refused text leaves it so after a message. A type of 0
// means the type follows from the stored cell's column.
bool CiMoxelGridDoc::CellTextToValue(IRb& out, const CiMoxelGridCell& cell, short type, const CiMoxelGridCell& stored)
{
    out.empty();
    if (!type)
        type = moxelgrid::oleDbResultType(stored.m_nOleType);
    const CString text = cell.GetText() ? cell.GetText() : L"";
    const bool comma = text.Find(L',') >= 0;
    if (!type || isTextType(type) || (comma && (type == RTSHORT || type == RTENAME || type == RTLONG || type == RBBOOL))) {
        out = IRb(static_cast<const wchar_t*>(text));
        // A cell that already held RTSTR keeps that type; otherwise the new text takes the
        // requested text type.
        if (isTextType(type) && stored.m_nValueType != RTSTR)
            out.m_rb->type = type;
        return true;
    }
    if (type == RTINT64 && stored.m_nOleType == 6) {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_BSTR;
        V_BSTR(&v) = SysAllocString(text);
        // Typed amounts become ten-thousandths, the unit currencyText shows from: 12.5 is stored
        // as 125000.
        const bool converted = SUCCEEDED(VariantChangeType(&v, &v, 0, VT_CY));
        const __int64 units = converted ? V_CY(&v).int64 : 0;
        VariantClear(&v);
        // A text that is no amount is refused, never stored as 0.
        if (!converted) {
            moxelgrid::report(L"Could not set value.", true);
            return false;
        }
        out = IRb(units);
        return true;
    }
    if (type == RTBINARY) {
        bool failed = false;
        const CStringA bytes = sbintoa(text, eUniNone, &failed);
        if (failed) {
            moxelgrid::report(L"Binary format error.", true);
            return false;
        }
        // The length is passed along because binary data may contain zero bytes, at which a plain
        // string would end.
        out.m_rb = iads_buildlist(RTBINARY, bytes.GetLength(), bytes.GetString(), 0);
        return out.m_rb != nullptr;
    }
    IRb converted(static_cast<const wchar_t*>(text));
    if (!convertText(converted.m_rb, type)) {
        moxelgrid::report(L"Could not set value.", true);
        return false;
    }
    out = converted;
    return true;
}
