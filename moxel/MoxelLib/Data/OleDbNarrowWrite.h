// Private to the write-back: a keyed write that reads only the rows its changes touch. The grid's
// base tells which grid rows the user changed or added (their digests differ from the base's, or
// their key is not in it); the table rows of those keys are selected by a condition on the key, so
// that a write of a few rows of a large table neither reads nor walks the rest. Rows the user left
// alone are not touched, which keeps whatever another user changed there.
#pragma once

#include "OleDbBaseCheck.h"
#include "kvafx.h"
#include "rblist.h"

#include <oledb.h>
#include <utility>
#include <vector>

namespace kvdata {

class NarrowWrite {
public:
    // check: the write's base check, kept by the caller while this lives; it learns the base rows
    // of the touched rows' keys.
    explicit NarrowWrite(BaseCheck& check) : m_check(check) {}

    // Chooses the grid rows the write touches and the condition that selects their table rows.
    // False when the whole table has to be read instead: rows left the grid while deletes are asked
    // for (the base holds no key values to find them by), most rows changed, or a key value that
    // does not make a literal of its column's type.
    bool choose(const IRbl& gridRows, const IRbl& dataColumns, const CArray<int>& gridKeys,
                const CArray<int>& dataKeys, bool deletes);
    // The SQL condition on the key columns ("1=0" when nothing is touched).
    const CString& filter() const { return m_filter; }
    // After the read of the selected rows: a grid row the user left that holds the key of one of
    // them joins the touched rows (so that the alignment sees every grid row of a key it reads).
    // rows gets copies of the touched grid rows in grid order, positions their grid positions.
    void touchedRows(IRbl* rows, std::vector<int>* positions, const IRbl& dataRows);
    // Grid rows with a table row that the write leaves alone.
    int untouchedInTable() const { return m_untouchedInTable; }
    const BaseCheck& check() const { return m_check; }
    // Per grid row, the base row it still holds unchanged (-1: touched by the write).
    const std::vector<int>& untouchedBase() const { return m_baseOf; }
    // The grid rows in order, as choose found them, handed over once touchedRows is done.
    std::vector<rblist*> takeGridNodes() { return std::move(m_rows); }

private:
    bool addCondition(const resbuf* row, const std::vector<CString>& names, const std::vector<DBTYPEENUM>& types,
                      const CArray<int>& gridKeys);

    BaseCheck& m_check;
    std::vector<rblist*> m_rows;         // the grid rows in order
    std::vector<char> m_touched;         // per grid row
    std::vector<int> m_holder;           // per base row: the grid row that holds its key, -1 none
    std::vector<int> m_baseOf;           // per grid row: its base row while untouched, else -1
    int m_untouchedInTable = 0;
    CString m_filter;
    CString m_inList;                    // a single key's literals
    std::vector<const resbuf*> m_cells;
};

} // namespace kvdata
