// Private to the data engine's reads and write-back: what a grid's rows held when they were last in
// step with their table (when read, or after their write-back), so that a later write-back can tell
// the user's edits from what another user changed in the table since. One 64-bit digest per cell
// keeps the cost small; rows are found again by the digests of their key cells. The base is held by
// the row table itself (IRbl::origin), so it lives exactly as long as the rows it describes.
#pragma once

#include "irbl.h"
#include "irblorigin.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kvdata {

class ReadBase : public IRblOrigin {
public:
    // The digest of a cell whose value cannot be compared (an interface, a nested chain) or of a
    // column the base does not know: never taken as a change.
    static constexpr uint64_t kUnknown = 0;
    // The digest of one cell: equal values of one value class (texts, integers of any width, reals)
    // give equal digests; void and nil differ from every value and from each other.
    static uint64_t digest(const resbuf* cell);
    // The digest of a key: the digests of cells at the positions, combined in order; kUnknown when a
    // position is negative or one of them is unknown.
    static uint64_t keyDigest(const uint64_t* cells, const std::vector<int>& positions);

    // The base of rows read from source (a table name or a query text) with these data columns.
    ReadBase(const CString& source, const IRbl& columns);
    // A base that shares the rows of parent but for those put or added later: a base written over a
    // few rows of a large one costs those rows, not a copy of the rest. A parent that is itself
    // such a base lends its own parent and changed rows, so that rows are found in two steps at most.
    static std::shared_ptr<ReadBase> over(const std::shared_ptr<const ReadBase>& parent);
    // Adds a row: the digest of its cell at each position of columns (kUnknown at -1); cells is
    // room for the positions of the row's elements, reused from row to row.
    void add(const resbuf* row, const std::vector<int>& columns, std::vector<const resbuf*>* cells);
    // Row r made again from row (a new row when r is the row count).
    void put(int r, const resbuf* row, const std::vector<int>& columns, std::vector<const resbuf*>* cells);

    const CString& source() const { return m_source; }
    int width() const { return static_cast<int>(m_names.size()); }
    int rows() const { return m_rows; }
    // Rows held apart from the parent's (0 for a base of its own).
    int changedRows() const { return static_cast<int>(m_changed.size()); }
    const uint64_t* row(int r) const
    {
        if (!m_parent)
            return m_cells.data() + static_cast<size_t>(r) * m_names.size();
        const auto found = m_changed.find(r);
        return found == m_changed.end() ? m_parent->row(r) : m_cells.data() + found->second;
    }
    // The position of the column of this name, -1 when the base has none.
    int column(const CString& name) const;

    // A saved grid carries its base (IRblOrigin): a header row (the source, the record's mark and
    // version, the column names) and a row of digests per row read.
    bool store(IRbl* record) const override;
    // The base a saved grid carried; null for a record of another form or version, or a damaged one.
    static std::shared_ptr<const ReadBase> fromRecord(const IRbl& record);

    // ---- The bases of the grids, held by their row tables ----------------------------------------
    // Keeps base as the base of rows (replacing the one it had).
    static void keep(IRbl* rows, std::shared_ptr<const ReadBase> base);
    // A read of source into rows: the rows as they were read become their base.
    static void keepRead(IRbl* rows, const IRbl& columns, const CString& source);
    // Rows being read again, or read without success: no base any more.
    static void drop(IRbl* rows);
    // The base of rows when it was kept for this source (also as the record a saved grid carried);
    // null otherwise.
    static std::shared_ptr<const ReadBase> of(const IRbl* rows, const CString& source);

private:
    // The digests of row r to fill (r == rows(): a new row).
    uint64_t* rowToFill(int r);

    CString m_source;
    std::vector<CString> m_names;
    std::vector<uint64_t> m_cells; // row after row, width() digests each (with a parent: the changed rows)
    int m_rows = 0;
    std::shared_ptr<const ReadBase> m_parent;      // the rows not changed, or null
    std::unordered_map<int, size_t> m_changed;     // with a parent: row -> its digests in m_cells
};

} // namespace kvdata
