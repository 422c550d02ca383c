// The element types of the drawing engine's row lists and id tables.
#pragma once

#include "kvafx.h"
#include "rb.h"
#include "rblist.h"
#include <algorithm>
#include <utility>
#include <vector>

// A row's chain to its row index. A scan adds its rows in any order and seals the table once; a
// lookup is a binary search. A flat array of pairs is a third of the memory of a hash map's nodes
// and buckets, and filling it writes memory in order instead of one scattered node per row.
class ROWNUMBERS {
public:
    void reserve(size_t n) { m_entries.reserve(n); }
    void add(const resbuf* row, int number)
    {
        m_sealed = m_sealed && (m_entries.empty() || m_entries.back().first < row);
        m_entries.emplace_back(row, number);
    }
    // Sorts the rows for lookups; of a row added twice, the number added last holds.
    void seal()
    {
        if (m_sealed)
            return;
        std::stable_sort(m_entries.begin(), m_entries.end(),
                         [](const Entry& a, const Entry& b) { return a.first < b.first; });
        auto last = std::unique(m_entries.rbegin(), m_entries.rend(),
                                [](const Entry& a, const Entry& b) { return a.first == b.first; });
        m_entries.erase(m_entries.begin(), last.base());
        m_sealed = true;
    }
    // The row's index; -1 for a row not in the table. An unsealed table is searched row by row.
    int number(const resbuf* row) const
    {
        size_t at = m_entries.size();
        return number(row, &at);
    }
    // The same, trying first the entry after the one found last (*next, moved past the row found):
    // rows looked up in the order they lie in memory take no search.
    int number(const resbuf* row, size_t* next) const
    {
        if (!m_sealed) {
            for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
                if (it->first == row)
                    return it->second;
            return -1;
        }
        if (*next >= m_entries.size() || m_entries[*next].first != row) {
            auto at = std::lower_bound(m_entries.begin(), m_entries.end(), row,
                                       [](const Entry& e, const resbuf* r) { return e.first < r; });
            if (at == m_entries.end() || at->first != row)
                return -1;
            *next = static_cast<size_t>(at - m_entries.begin());
        }
        return m_entries[(*next)++].second;
    }
    bool empty() const { return m_entries.empty(); }
    void clear()
    {
        m_entries.clear();
        m_sealed = true;
    }
    void swap(ROWNUMBERS& other)
    {
        m_entries.swap(other.m_entries);
        std::swap(m_sealed, other.m_sealed);
    }

private:
    typedef std::pair<const resbuf*, int> Entry;
    std::vector<Entry> m_entries;
    bool m_sealed = true; // sorted by row, each row once
};

// One element of a row's DXF group list. The cell is borrowed from the row.
struct dxg_resbuf {
    resbuf* rb;        // the cell holding the value
    short code;        // DXF group code (5020 for the type)
    int n;             // 0-based occurrence among the row's values of this code
    // Found by dxg_entget, so that reading every value of a long record walks its joined cells and the
    // list once: the joined text the value's field was found in (null: not found, look it up), the
    // field's bounds in it (begin < 0: the text has fewer fields), and the index of the nearest group
    // 102 before this element (-1: none; -2: not known, as in a list built by hand).
    const wchar_t* joined = nullptr;
    int begin = 0, end = 0;
    int bracket = -2;
};
typedef CArray<dxg_resbuf, const dxg_resbuf&> dxg_resbufs;

// One object-id occurrence of the current snapshot.
struct GOID {
    unsigned __int64 id;       // handle value; 0 for an empty pointer cell
    IDFLAG kind;               // id kind bits of the group; low three bits: 1 handle, 2 owner, 4 pointer
    short code;                // DXF group code of the cell
    int n;                     // occurrence (column's occurrence, counting on inside a comma list)
    int row;                   // 0-based row index
    resbuf* rb;                // the row's chain (borrowed)
    int col;                   // 0-based column position
    int flags;                 // bit 0: marked for assignment by the audit or the handle arithmetic
    unsigned __int64 idnew;    // the assigned id
};

// One row known by a name rather than a handle.
struct GNAMED {
    const wchar_t* key;        // the row's ".key" text (borrowed)
    int row;                   // row index
    resbuf* rb;                // the row's chain (borrowed)
    const wchar_t* section;    // current section name (borrowed), null outside sections
    const wchar_t* table;      // current table name (borrowed), null outside tables
    CString block;             // current block name, empty outside blocks
    int kind;                  // catalogue kind of the row's type
};

// Facts of the current snapshot found by the id scan.
struct GKEYS {
    unsigned __int64 rootDictionary; // handle of the first DICTIONARY met, 0 until one is met
    unsigned __int64 handseed;       // value of $HANDSEED
    int handseedRow;                 // its row index
    unsigned __int64 maxId;          // largest id collected
};

namespace kvdwg {
// Empties the id tables and keeps their memory for the next scan: an operation scans its drawing and
// then its base, and blocks of this size freed between the scans went back to the system and were
// faulted in again, page by page, by the next scan.
void emptyIdTables();
// Empties the id tables and frees their memory (clearData and a reset by dxg_IDs call it).
void releaseIdTables();

// A row's kind by the cell of its type: the catalogue kind (eEntityKind) of the cell's text, or
// kNoRowType for a void cell or an empty text.
const int kNoRowType = -1;
int rowKind(const resbuf* typeCell);
// The kind of each row (rowKind) of the last scan that named rows or was asked for their kinds
// (dxg_IDs with 0x100 or 0x20000), by row index, so that the audit after it need not read every
// row's type again; empty after any other scan. Emptied with the id tables.
const std::vector<signed char>& scannedRowKinds();
// The narrowest and widest row (in cells, a void run counted by its length) of the last scan that was
// asked to measure them (dxg_IDs with 0x40000), which walks each row to its end; -1, -1 after any
// other scan or one of no rows. Emptied with the id tables.
std::pair<int, int> scannedRowWidths();
} // namespace kvdwg

// The id tables describe live rows and are never archived.
template <>
inline void AFXAPI SerializeElements<GNAMED>(CArchive&, GNAMED*, INT_PTR) { AfxThrowNotSupportedException(); }
template <>
inline void AFXAPI SerializeElements<const rblist*>(CArchive&, const rblist**, INT_PTR)
{
    AfxThrowNotSupportedException();
}
