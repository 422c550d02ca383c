// The rows a keyed write-back touches and the condition that selects them (OleDbNarrowWrite.h).
#include "OleDbNarrowWrite.h"

#include "RblRows.h"
#include "iOleDbProvider.h"
#include "rbutil.h"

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

bool NarrowWrite::choose(const IRbl& gridRows, const IRbl& dataColumns, const CArray<int>& gridKeys,
                         const CArray<int>& dataKeys, bool deletes)
{
    if (!m_check.keyedAndUsable() || gridKeys.GetSize() != dataKeys.GetSize() || dataKeys.GetSize() == 0)
        return false;
    m_rows = kvrbl::nodesOf(gridRows);
    m_touched.assign(m_rows.size(), 0);
    m_holder.assign(static_cast<size_t>(m_check.baseRows()), -1);
    m_baseOf.assign(m_rows.size(), -1);
    int touched = 0;
    auto touch = [&](int g) {
        touched += m_touched[static_cast<size_t>(g)] ? 0 : 1;
        m_touched[static_cast<size_t>(g)] = 1;
    };
    std::vector<uint64_t> keys(m_rows.size(), ReadBase::kUnknown);
    int guess = 0;
    for (size_t g = 0; g < m_rows.size(); ++g) {
        bool differs = false;
        const int b = m_check.gridRowBase(m_rows[g]->rb, guess, &differs, &keys[g]);
        guess = b >= 0 ? b + 1 : guess;
        if (b >= 0 && m_holder[static_cast<size_t>(b)] >= 0) {
            // A key held twice: both rows go to the alignment, which refuses it as a whole read would.
            touch(m_holder[static_cast<size_t>(b)]);
            touch(static_cast<int>(g));
        } else if (b >= 0) {
            m_holder[static_cast<size_t>(b)] = static_cast<int>(g);
        }
        if (b < 0 || differs)
            touch(static_cast<int>(g));
        m_baseOf[g] = b;
    }
    if (deletes)
        for (int holder : m_holder)
            if (holder < 0)
                return false;
    if (touched > kMostTouched || touched * 4 > static_cast<int>(m_rows.size()) + 4000)
        return false;
    for (size_t g = 0; g < m_rows.size(); ++g)
        if (m_touched[g] && keys[g] != ReadBase::kUnknown)
            m_check.know(keys[g], m_baseOf[g]);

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
    if (names.size() > 1 && touched > kMostTuples)
        return false;
    m_filter.Empty();
    m_inList.Empty();
    for (size_t g = 0; g < m_rows.size(); ++g)
        if (m_touched[g] && !addCondition(m_rows[g]->rb, names, types, gridKeys))
            return false;
    if (!m_inList.IsEmpty())
        m_filter = names[0] + L" IN (" + m_inList + L")" + (m_filter.IsEmpty() ? CString() : L" OR " + m_filter);
    if (m_filter.IsEmpty())
        m_filter = L"1=0";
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
        if (b >= 0 && m_holder[static_cast<size_t>(b)] >= 0)
            m_touched[static_cast<size_t>(m_holder[static_cast<size_t>(b)])] = 1;
    });
    positions->clear();
    for (size_t g = 0; g < m_rows.size(); ++g) {
        if (!m_touched[g])
            continue;
        m_baseOf[g] = -1;
        IRb copy(m_rows[g]->rb);
        rows->append(&copy);
        positions->push_back(static_cast<int>(g));
    }
    m_untouchedInTable = static_cast<int>(m_rows.size() - positions->size());
}

} // namespace kvdata
