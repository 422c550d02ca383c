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
#include <unordered_map>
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
    // The SQL condition on the key columns ("1=0" when nothing is touched), ordered by the key.
    const CString& filter() const { return m_filter; }
    // After the read of the selected rows: a grid row the user left that holds the key of one of
    // them joins the touched rows (so that the alignment sees every grid row of a key it reads).
    // rows gets copies of the touched grid rows in grid order, positions their grid positions.
    void touchedRows(IRbl* rows, std::vector<int>* positions, const IRbl& dataRows);
    // The touched grid rows by position (complete once touchedRows is done).
    const std::unordered_map<int, rblist*>& touchedNodes() const { return m_nodes; }
    // Grid rows with a table row that the write leaves alone.
    int untouchedInTable() const { return m_untouchedInTable; }
    // Whether every untouched grid row stands where its base row stands (and no grid row is missing
    // at the end), so that the base after the write is the base with the touched rows made again.
    bool inPlace() const;
    const BaseCheck& check() const { return m_check; }
    // The table's columns that choose was given (kept by the caller while this lives): the rowset
    // of the touched rows has the same, and is not described again.
    const IRbl& columns() const { return *m_columns; }

private:
    bool addCondition(const resbuf* row, const std::vector<CString>& names, const std::vector<DBTYPEENUM>& types,
                      const CArray<int>& gridKeys);
    // The grid row that holds base row b's key, -1 none.
    int holder(int b) const;
    // Marks grid row g touched (node: its node, or null where the walk is past it).
    void touch(int g, rblist* node);

    // Per-row state is kept in bits and sparse maps: a large grid's write must not pay for
    // allocating arrays of its size.
    BaseCheck& m_check;
    const IRbl* m_grid = nullptr;
    const IRbl* m_columns = nullptr;
    int m_gridRows = 0;
    std::vector<bool> m_touched;                // per grid row
    std::unordered_map<int, rblist*> m_nodes;   // the touched grid rows (null until found)
    std::vector<bool> m_held;                   // per base row: a grid row holds its key
    std::unordered_map<int, int> m_elsewhere;   // base row -> the grid row at another place that holds it
    int m_touchedCount = 0;
    int m_untouchedInTable = 0;
    CString m_filter;
    CString m_inList;                           // a single key's literals
    std::vector<const resbuf*> m_cells;
};

} // namespace kvdata
