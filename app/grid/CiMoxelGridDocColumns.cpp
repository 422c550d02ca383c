// CiMoxelGridDoc: the column cache (per-column values every cell read needs) and the mapping
// between columns and visible columns.
#include "CiMoxelGridDoc.h"
#include "MoxelGridPrivate.h"

#include "CiMoxelState.h"
#include "CiXArgs.h"

namespace {

// Keeps a snapshot of the column definitions and the row count, and translates between positions
// among all columns and positions among visible ones. UpdateColumnCache rebuilds the snapshot when
// its valid flag is off, and the mapping methods call it before they look anything up. The const
// readers IsColumnHidden, GetColumnResultType and GetColumnOleType cannot refresh it, so a caller
// must have done so. Those three go through a checked lookup that throws on a bad index, whereas
// the mappings answer -1. Positions count from zero except in ColumnFromVariant, whose result
// counts from one.
template <class T>
const T& cached(const std::vector<T>& values, int column)
{
    if (column < 0 || column >= static_cast<int>(values.size()))
        AfxThrowInvalidArgException();
    return values[static_cast<size_t>(column)];
}

} // namespace

void CiMoxelGridDoc::invalidateCells()
{
    m_cache.cursor.cellValid = false;
    m_cache.cursor.readInPlace = false;
    // Row and visible column become -2, not -1, so that a failed lookup, which yields -1, cannot
    // look like the remembered cell.
    m_cache.cursor.row = -2;
    m_cache.cursor.visibleColumn = -2;
    m_cache.cursor.element = -1;
    m_cache.cursor.chain = nullptr;
    m_cache.cursor.current = nullptr;
}

void CiMoxelGridDoc::UpdateColumnCache()
{
    // While m_bAgentCalls is off the lists may be in the middle of a change, so callers get the
    // last snapshot as it stands.
    if (!m_bAgentCalls)
        return;
    const bool paint = (CiMoxelState::m_fState & CiMoxelState::eStatePaint) != 0;
    if (paint != m_cache.paintBit) {
        m_cache.paintBit = paint;
        invalidateCells();
    }
    if (!m_cache.valid) {
        ColumnCache& c = m_cache;
        // The row count is part of the snapshot, so a change of rows alone also needs valid
        // cleared before GetRowCount can see it.
        c.rows = m_rows.count();
        c.columns = m_columns.count();
        const size_t n = static_cast<size_t>(c.columns);
        c.hidden.assign(n, 0);
        c.labels.assign(n, CString());
        c.resultTypes.assign(n, 0);
        c.oleTypes.assign(n, 0);
        c.formulaTypes.assign(n, 0);
        c.formulas.assign(n, CString());
        c.visible = 0;
        for (size_t i = 0; i < n; ++i) {
            const resbuf* definition = rblat(m_columns.m_rbl, static_cast<int>(i))->rb;
            const resbuf* rb = rbfind(definition, colHidden);
            c.hidden[i] = rb && rbint(rb, 0) != 0;
            c.labels[i] = rbstring(rbfind(definition, colLabel));
            c.oleTypes[i] = static_cast<DWORD>(rbint(rbfind(definition, colType), 0));
            c.resultTypes[i] = moxelgrid::oleDbResultType(c.oleTypes[i]);
            c.formulaTypes[i] = rbint(rbfind(definition, colFormulaType), 0);
            c.formulas[i] = rbstring(rbfind(definition, colFormula));
            c.visible += c.hidden[i] ? 0 : 1;
        }
        c.valid = true;
    }
    // A busy cursor keeps its pointers even when cellValid is off; otherwise they are dropped
    // before the cursor counts as valid again.
    if (!m_cache.cursor.busy && !m_cache.cursor.cellValid) {
        invalidateCells();
        m_cache.cursor.cellValid = true;
    }
}

int CiMoxelGridDoc::GetColumnCount(bool all)
{
    UpdateColumnCache();
    if (!m_cache.valid)
        return m_columns.count();
    return all ? m_cache.columns : m_cache.visible;
}

int CiMoxelGridDoc::GetRowCount()
{
    UpdateColumnCache();
    return m_cache.valid ? m_cache.rows : m_rows.count();
}

bool CiMoxelGridDoc::IsColumnHidden(int column) const
{
    return cached(m_cache.hidden, column) != 0;
}

short CiMoxelGridDoc::GetColumnResultType(int column) const
{
    return cached(m_cache.resultTypes, column);
}

DWORD CiMoxelGridDoc::GetColumnOleType(int column) const
{
    return cached(m_cache.oleTypes, column);
}

// For a hidden column the result is the nearest visible one to its left. With the middle one of
// three columns hidden, column 2 gives 1, column 1 gives 0 with *hidden set, and a hidden first
// column gives -1.
int CiMoxelGridDoc::GetVisibleColumnIndex(int column, bool* hidden)
{
    UpdateColumnCache();
    if (column < 0 || column >= m_cache.columns)
        return -1;
    int visible = -1;
    for (int i = 0; i <= column; ++i)
        visible += m_cache.hidden[static_cast<size_t>(i)] ? 0 : 1;
    if (hidden)
        *hidden = m_cache.hidden[static_cast<size_t>(column)] != 0;
    return visible;
}

int CiMoxelGridDoc::GetColumnFromVisible(int visible)
{
    UpdateColumnCache();
    if (visible < 0)
        return -1;
    for (int i = 0, v = -1; i < m_cache.columns; ++i)
        if (!m_cache.hidden[static_cast<size_t>(i)] && ++v == visible)
            return i;
    return -1;
}

int CiMoxelGridDoc::FindVisibleColumn(const wchar_t* label)
{
    UpdateColumnCache();
    if (!label)
        return -1;
    for (int i = 0, v = -1; i < m_cache.columns; ++i) {
        if (m_cache.hidden[static_cast<size_t>(i)])
            continue;
        ++v;
        if (m_cache.labels[static_cast<size_t>(i)].CompareNoCase(label) == 0)
            return v;
    }
    return -1;
}

// Text is looked up as a visible label and a number is taken as it is, both counting from one: the
// label at visible index 1 gives 2. Zero, negative or unconvertible values give -1, but a number
// beyond the last column passes.
int CiMoxelGridDoc::ColumnFromVariant(const VARIANT& column)
{
    VARIANT v = CiXArgs::Value(column);
    int result = -1;
    if (V_VT(&v) == VT_BSTR) {
        const int visible = FindVisibleColumn(V_BSTR(&v) ? V_BSTR(&v) : L"");
        result = visible >= 0 ? visible + 1 : -1;
    } else {
        const int n = CiXArgs::ToInt(v, -1);
        result = n > 0 ? n : -1;
    }
    VariantClear(&v);
    return result;
}

// Reads the definitions directly, so it works without a snapshot. Unlike FindVisibleColumn it
// respects case and counts hidden columns.
int CiMoxelGridDoc::FindColumnByLabel(const wchar_t* label)
{
    if (!label)
        return -1;
    for (int i = 0; i < m_columns.count(); ++i)
        if (rbstring(rbfind(rblat(m_columns.m_rbl, i)->rb, colLabel)) == label)
            return i;
    return -1;
}

CString CiMoxelGridDoc::GetColumnLabel(int column)
{
    UpdateColumnCache();
    if (column < 0 || column >= static_cast<int>(m_cache.labels.size()))
        return CString();
    return m_cache.labels[static_cast<size_t>(column)];
}

CString CiMoxelGridDoc::GetVisibleColumnLabel(int visible, bool asIdentifier)
{
    const CString label = GetColumnLabel(GetColumnFromVisible(visible));
    return asIdentifier ? ColumnIdentifier(label, true) : label;
}

// With strip set, "Unit-Price $" becomes "UnitPrice".
CString CiMoxelGridDoc::ColumnIdentifier(const CString& label, bool strip)
{
    if (!strip || label.FindOneOf(L" -$") < 0)
        return label;
    CString identifier = label;
    identifier.Remove(L' ');
    identifier.Remove(L'-');
    identifier.Remove(L'$');
    return identifier;
}

// Index 0 gives A and 25 gives Z; from 26 on the one-based number is used, so 26 gives 27.
CString CiMoxelGridDoc::DefaultColumnLabel(int index)
{
    CString label;
    if (index >= 0 && index < 26)
        label = static_cast<wchar_t>(L'A' + index);
    else
        label.Format(L"%d", index + 1);
    return label;
}
