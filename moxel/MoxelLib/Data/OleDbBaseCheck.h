// Private to the write-back: the changes of one alignment set against the grid's base (what the
// grid's rows held when they were last in step with the table), so that what another user changed
// in the table since is never overwritten: a cell only the other user changed is not written, a
// row only the other user added is not deleted, a row only the other user deleted is not added
// again, and a change of the user's that meets one of the other user's refuses the whole write.
#pragma once

#include "OleDbReadBase.h"
#include "kvafx.h"
#include "rblist.h"

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kvdata {

class BaseCheck {
public:
    using Matches = CArray<const resbuf*, const resbuf*>;

    // The base (held by the caller while the check lives) against the columns and the data key
    // positions of one write (no keys: rows by number).
    BaseCheck(const ReadBase& base, const IRbl& gridColumns, const IRbl& dataColumns, const CArray<int>& dataKeys);

    // Narrows the alignment's outputs (update rows in data layout and expanded, their grid rows,
    // append rows with their grid rows, the delete mask and its count) to the user's own changes and
    // prints what of the other user's was kept. False after naming each conflict by its grid row and
    // column (nothing may be written then; the outputs are partly narrowed).
    bool apply(IRbl* updateRows, const Matches& matches, IRbl* appendRows, Matches* sources, CArray<bool>* deleteMask,
               int* deletes, const IRbl& dataRows, const std::unordered_map<const resbuf*, int>& gridPosition) const;

    // Whether rows are found by a key the base holds, so that one row can be set against it alone.
    bool keyedAndUsable() const { return m_keyed && m_usable; }
    int baseRows() const { return m_base.rows(); }
    // The base row of a grid row's key (-1: none, or a key cell left empty), tried first at guess;
    // *differs (when found) tells whether the grid row holds another value than the base row in a
    // column both know.
    int gridRowBase(const resbuf* chain, int guess, bool* differs) const;
    // The digest of the key of the row gridRowBase saw last (kUnknown for an empty key cell). Most
    // rows stand where they were read and are found without it: it is made only when asked for.
    uint64_t lastKey() const;
    // Tells the base row of a key found by gridRowBase, so that later searches of it need no index
    // of the whole base (which is made only for a key not told).
    void know(uint64_t key, int row) { m_known.emplace(key, row); }
    // The base row of a data row's key (-1: none).
    int dataRowBase(const resbuf* row) const;

    // The base of grid rows just written to source: their values in the layout of the data columns
    // (kUnknown for a data column no grid column maps to).
    static std::shared_ptr<const ReadBase> written(const IRbl& gridRows, const IRbl& gridColumns,
                                                   const IRbl& dataColumns, const CString& source);

    // The same base made over base (this check's own) where the grid holds base's rows in their
    // places but for the touched ones (position and chain, in order; those past base's rows new):
    // only those are made again, the rest shared. Null where the columns do not lie so.
    std::shared_ptr<const ReadBase> writtenOver(const std::shared_ptr<const ReadBase>& base,
                                                const std::vector<std::pair<int, const resbuf*>>& touched,
                                                const CString& source) const;

    // The base after a write that made only some kinds of change: this base with the rows of the
    // grid rows appended (their values as the database gave them).
    std::shared_ptr<const ReadBase> withAppended(const Matches& appended) const;

private:
    // The index of the base rows by key, made at the first search of a key not told.
    void index() const;
    void addKey(uint64_t key, int row) const;
    // The base row of a key digest; -1 for none.
    int rowOfKey(uint64_t key) const;
    // The base row of a data row by its key digest (row number mode: by its number); -1 for none.
    int baseRowOf(int dataRow, const std::vector<uint64_t>& cells) const;
    // The digests of a chain's cells at each data column (through the grid columns when onGrid).
    void digests(std::vector<uint64_t>* out, const resbuf* chain, bool onGrid) const;
    // "(name=value, ...)" of a chain's key cells.
    CString keyText(const resbuf* chain, bool onGrid) const;
    CString dataName(int j) const;

    const ReadBase& m_base;
    std::vector<CString> m_dataNames;
    std::vector<int> m_toBase;    // data column -> base column, -1 none
    std::vector<int> m_toGrid;    // data column -> grid column, -1 none
    std::vector<int> m_dataKeys;  // key positions among the data columns
    std::vector<int> m_baseKeys;  // the same keys among the base columns
    // The base rows by key digest: open addressing over digests that are already well spread, so
    // that a base of many rows is indexed without an allocation per row.
    mutable std::vector<std::pair<uint64_t, int>> m_keySlots;
    mutable bool m_indexed = false;
    std::unordered_map<uint64_t, int> m_known;
    bool m_keyed;                 // rows are found by key, not by number
    bool m_usable = true;         // the base holds every key column
    mutable std::vector<const resbuf*> m_cells;
    mutable std::vector<uint64_t> m_digests;
    const uint64_t m_voidDigest = ReadBase::digest(nullptr);
    mutable uint64_t m_lastKey = ReadBase::kUnknown;
    mutable bool m_lastKeyMade = true;
};

} // namespace kvdata
