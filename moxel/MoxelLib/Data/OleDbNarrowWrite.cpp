// The rows a keyed write-back touches and the condition that selects them (OleDbNarrowWrite.h).
#include "OleDbNarrowWrite.h"

#include "RblRows.h"
#include "iOleDbProvider.h"
#include "rbutil.h"

#include <algorithm>

namespace kvdata {

namespace {

const short kNarrowName = 1, kNarrowType = 70;
// Past these, reading the whole table costs less than the condition (and a chain of ORs would
// outgrow the products' expression depth).
const int kMostTouched = 10000;
const int kMostTuples = 400;

// Key types whose literals select exactly the value read: integers, exact numbers and texts.
bool literalKeyType(DBTYPEENUM type)
{
    switch (type) {
    case DBTYPE_I1: case DBTYPE_I2: case DBTYPE_I4: case DBTYPE_I8:
    case DBTYPE_UI1: case DBTYPE_UI2: case DBTYPE_UI4: case DBTYPE_UI8:
    case DBTYPE_NUMERIC: case DBTYPE_DECIMAL:
    case DBTYPE_STR: case DBTYPE_WSTR: case DBTYPE_BSTR:
        return true;
    default:
        return false;
    }
}

} // namespace

int NarrowWrite::holder(int b) const
{
    const auto found = m_elsewhere.find(b);
    if (found != m_elsewhere.end())
        return found->second;
    return m_held[static_cast<size_t>(b)] ? b : -1;
}

void NarrowWrite::touch(int g, rblist* node)
{
    if (!m_touched[static_cast<size_t>(g)]) {
        m_touched[static_cast<size_t>(g)] = true;
        ++m_touchedCount;
    }
    rblist*& known = m_nodes[g];
    if (node)
        known = node;
}

bool NarrowWrite::choose(const IRbl& gridRows, const IRbl& dataColumns, const CArray<int>& gridKeys,
                         const CArray<int>& dataKeys, bool deletes)
{
    if (!m_check.keyedAndUsable() || gridKeys.GetSize() != dataKeys.GetSize() || dataKeys.GetSize() == 0)
        return false;
    m_grid = &gridRows;
    m_columns = &dataColumns;
    // The ring is walked once, its rows counted as they pass rather than in a walk of its own.
    m_touched.clear();
    m_touched.reserve(static_cast<size_t>(m_check.baseRows()));
    m_held.assign(static_cast<size_t>(m_check.baseRows()), false);
    std::vector<std::pair<uint64_t, int>> keys; // of the rows touched: their base rows (-1 none)
    int guess = 0;
    rblist* head = gridRows.getrbl();
    rblist* node = head;
    int g = 0;
    for (; node && (g == 0 || node != head); ++g, node = node->next) {
        m_touched.push_back(false);
        bool differs = false;
        const int b = m_check.gridRowBase(node->rb, guess, &differs);
        guess = b >= 0 ? b + 1 : guess;
        const int other = b >= 0 ? holder(b) : -1;
        if (other >= 0) {
            // A key held twice: both rows go to the alignment, which refuses it as a whole read would.
            touch(other, nullptr);
            touch(g, node);
        } else if (b >= 0 && b == g) {
            m_held[static_cast<size_t>(b)] = true;
        } else if (b >= 0) {
            m_held[static_cast<size_t>(b)] = true;
            m_elsewhere.emplace(b, g);
        }
        if (b < 0 || differs)
            touch(g, node);
        if (m_touched[static_cast<size_t>(g)] && m_check.lastKey() != ReadBase::kUnknown)
            keys.emplace_back(m_check.lastKey(), b);
    }
    m_gridRows = g;
    if (deletes)
        for (bool held : m_held)
            if (!held)
                return false;
    if (m_touchedCount > kMostTouched || m_touchedCount * 4 > m_gridRows + 4000)
        return false;
    for (const auto& known : keys)
        m_check.know(known.first, known.second);

    std::vector<CString> names;
    std::vector<DBTYPEENUM> types;
    for (INT_PTR k = 0; k < dataKeys.GetSize(); ++k) {
        const IRb described = dataColumns.getatk(dataKeys[k]);
        const resbuf* name = rbfind(described.m_rb, kNarrowName);
        const resbuf* type = rbfind(described.m_rb, kNarrowType);
        const DBTYPEENUM t = type ? static_cast<DBTYPEENUM>(rbint(type, 0)) : DBTYPE_EMPTY;
        const CString quoted = name ? iOleDbProvider::sqlIdLiteral(rbstring(name, 0), false) : CString();
        if (quoted.IsEmpty() || !literalKeyType(t))
            return false;
        names.push_back(quoted);
        types.push_back(t);
    }
    if (names.size() > 1 && m_touchedCount > kMostTuples)
        return false;
    m_filter.Empty();
    m_inList.Empty();
    for (const auto& touched : m_nodes)
        if (touched.second && !addCondition(touched.second->rb, names, types, gridKeys))
            return false;
    if (!m_inList.IsEmpty())
        m_filter = names[0] + L" IN (" + m_inList + L")" + (m_filter.IsEmpty() ? CString() : L" OR " + m_filter);
    if (m_filter.IsEmpty())
        m_filter = L"1=0";
    // Ordered by the key, the rows come back in the order read however often the rowset is walked.
    CString order;
    for (const CString& name : names)
        order += (order.IsEmpty() ? L" ORDER BY " : L", ") + name;
    m_filter += order;
    return true;
}

bool NarrowWrite::addCondition(const resbuf* row, const std::vector<CString>& names,
                               const std::vector<DBTYPEENUM>& types, const CArray<int>& gridKeys)
{
    kvrbl::positionsOf(row, &m_cells);
    CString tuple;
    for (size_t k = 0; k < names.size(); ++k) {
        const int p = gridKeys[static_cast<INT_PTR>(k)];
        const resbuf* cell = p >= 0 && p < static_cast<int>(m_cells.size()) ? m_cells[static_cast<size_t>(p)] : nullptr;
        CString test;
        if (kvrbl::isVoidCell(cell) || cell->type == RBNIL) {
            test = names[k] + L" IS NULL";
        } else {
            resbuf* one = rbdup1(cell, true);
            const IRb value(&one);
            CString refusal;
            const CString literal = iOleDbProvider::sqlValLiteral(value, types[k], false, &refusal);
            if (literal.IsEmpty())
                return false;
            if (names.size() == 1) {
                m_inList += (m_inList.IsEmpty() ? L"" : L", ") + literal;
                return true;
            }
            test = names[k] + L" = " + literal;
        }
        tuple += (tuple.IsEmpty() ? L"" : L" AND ") + test;
    }
    // One NULL test is enough for a single key, however many new rows leave it empty.
    if (names.size() == 1 && m_filter.Find(tuple) >= 0)
        return true;
    m_filter += (m_filter.IsEmpty() ? L"(" : L" OR (") + tuple + L")";
    return true;
}

void NarrowWrite::touchedRows(IRbl* rows, std::vector<int>* positions, const IRbl& dataRows)
{
    kvrbl::forEachRow(dataRows, [&](int, const resbuf* row) {
        const int b = m_check.dataRowBase(row);
        const int g = b >= 0 ? holder(b) : -1;
        if (g >= 0)
            touch(g, nullptr);
    });
    // Rows touched after the walk passed them are found in one more walk.
    bool missing = false;
    for (const auto& touched : m_nodes)
        missing = missing || !touched.second;
    if (missing) {
        rblist* node = m_grid->getrbl();
        for (int g = 0; g < m_gridRows; ++g, node = node->next)
            if (m_touched[static_cast<size_t>(g)])
                m_nodes[g] = node;
    }
    positions->clear();
    for (const auto& touched : m_nodes)
        positions->push_back(touched.first);
    std::sort(positions->begin(), positions->end());
    for (int g : *positions) {
        IRb copy(m_nodes[g]->rb);
        rows->append(&copy);
    }
    m_untouchedInTable = m_gridRows - static_cast<int>(positions->size());
}

bool NarrowWrite::inPlace() const
{
    if (m_gridRows < m_check.baseRows())
        return false;
    for (const auto& moved : m_elsewhere)
        if (!m_touched[static_cast<size_t>(moved.second)])
            return false;
    return true;
}

} // namespace kvdata
