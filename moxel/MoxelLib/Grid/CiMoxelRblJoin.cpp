// CiMoxelRblUtil: Join, Collate and Filter, the row operations that change a table as a whole.
#include "CiMoxelRblUtil.h"

#include "PrintMessage.h"
#include "RblRows.h"
#include "rbprivate.h"
#include "stringu.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using kvrbl::copyCell;
using kvrbl::isBlankCell;

// Progress and cancel polls go out once per this many rows of a loop.
const int kJoinStep = 5000;
const int kRemoveStep = 1000;

// A target row's match: the position of its source row, or none.
const size_t kNoMatch = static_cast<size_t>(-1);

// A cell value that the join will write into a row at its commit; the value is owned.
struct CellWrite {
    size_t row;
    int column;
    resbuf* value;
};

// The staged writes, row by row and in each row from the last column down; freed with the join.
struct CellWrites {
    std::vector<CellWrite> list;
    CellWrites() = default;
    CellWrites(const CellWrites&) = delete;
    CellWrites& operator=(const CellWrites&) = delete;
    ~CellWrites()
    {
        for (CellWrite& w : list)
            iads_relrb(w.value);
    }
};

// A new row with one cell per map entry: a copy of the source cell at the mapped position, or void.
// at is the caller's buffer, reused from row to row.
resbuf* mappedRow(const resbuf* source, const CArray<int>& map, std::vector<const resbuf*>* at)
{
    kvrbl::positionsOf(source, at);
    resbuf* head = nullptr;
    resbuf* tail = nullptr;
    for (INT_PTR c = 0; c < map.GetSize(); ++c) {
        const size_t p = static_cast<size_t>(map[c]);
        kvrbl::appendCell(&head, &tail, copyCell(map[c] >= 0 && p < at->size() ? (*at)[p] : nullptr));
    }
    return head;
}

bool allBlank(const resbuf* row)
{
    for (; row; row = row->next)
        if (!isBlankCell(row))
            return false;
    return true;
}

bool validKeys(const CArray<int>& keys, int width)
{
    for (INT_PTR k = 0; k < keys.GetSize(); ++k)
        if (keys[k] < 0 || keys[k] >= width)
            return false;
    return true;
}

// Key lists a script can get wrong: said once, and the join does nothing.
bool checkKeys(const CArray<int>& keys, int width, const CArray<int>& sourceKeys, int sourceWidth)
{
    CString text;
    if (sourceKeys.GetSize() < keys.GetSize())
        text.Format(L"Join: %d key columns but only %d source key columns; nothing joined.",
                    static_cast<int>(keys.GetSize()), static_cast<int>(sourceKeys.GetSize()));
    else if (!validKeys(keys, width))
        text.Format(L"Join: a key column lies outside the grid's %d columns; nothing joined.", width);
    else if (!validKeys(sourceKeys, sourceWidth))
        text.Format(L"Join: a source key column lies outside the source's %d columns; nothing joined.",
                    sourceWidth);
    if (text.IsEmpty())
        return true;
    PrintError(text);
    return false;
}

// The source rows by key text (rbcmp's key and order: the texts compared with or without regard to
// case, equal keys in row order), only the first row of each key kept: the sorted index of a keyed
// join, each key text made once.
class KeyIndex {
public:
    KeyIndex(const std::vector<rblist*>& sourceNodes, const CArray<int>& sourceKeys, bool caseSensitive)
        : m_texts(sourceNodes.size()), m_caseSensitive(caseSensitive)
    {
        m_entries.reserve(sourceNodes.size());
        for (size_t s = 0; s < sourceNodes.size(); ++s)
            m_entries.push_back({kvrbl::keyText(sourceNodes[s]->rb, sourceKeys, &m_texts[s]), s, sourceNodes[s]->rb});
        std::sort(m_entries.begin(), m_entries.end(), [this](const Entry& a, const Entry& b) {
            const int c = compare(a.key, b.key);
            return c != 0 ? c < 0 : a.position < b.position;
        });
        auto last = std::unique(m_entries.begin(), m_entries.end(),
                                [this](const Entry& a, const Entry& b) { return compare(a.key, b.key) == 0; });
        m_entries.erase(last, m_entries.end());
    }
    // The position of the first source row whose key text equals key; none when that row is empty.
    size_t find(const wchar_t* key) const
    {
        auto at = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                   [this](const Entry& e, const wchar_t* k) { return compare(e.key, k) < 0; });
        return at != m_entries.end() && compare(at->key, key) == 0 && at->row ? at->position : kNoMatch;
    }

private:
    struct Entry {
        const wchar_t* key;
        size_t position;
        const resbuf* row;
    };
    int compare(const wchar_t* a, const wchar_t* b) const
    {
        return m_caseSensitive ? wcscmp(a, b) : wcsicmpfast(a, b);
    }
    std::vector<CString> m_texts; // key texts built for the rows (never resized: entries point into it)
    std::vector<Entry> m_entries;
    bool m_caseSensitive;
};

struct JoinArgs {
    const CArray<int>& keys;
    const std::vector<rblist*>& sourceNodes;
    const CArray<int>& sourceKeys;
    int sourceWidth;
    bool caseSensitive;
};

// The source row each target row matches by key; false on a cancel.
bool matchByKeys(std::vector<size_t>* match, const std::vector<rblist*>& targetNodes, const JoinArgs& a)
{
    // The comparison settings as a keyed join leaves them; its index needs no position map.
    CiMoxelRblUtil::compareClear();
    CiMoxelRblUtil::bcompareCaseSensitive = a.caseSensitive;
    CiMoxelRblUtil::aicompareCol.Copy(a.sourceKeys);
    std::unique_ptr<KeyIndex> index; // built on the first search
    // A probe row in the source's layout: the target's key cells at the source key positions, pointed
    // to rather than copied. Key positions that no target key fills stay empty.
    std::vector<const resbuf*> probe(static_cast<size_t>(a.sourceWidth), nullptr);
    const auto probeAt = [&probe](int p) {
        return p < 0 || static_cast<size_t>(p) >= probe.size() ? nullptr : probe[static_cast<size_t>(p)];
    };
    CString buffer;
    int matches = 0;
    const wchar_t* progress = L"Matching %d rows (of %d)";
    for (size_t r = 0; r < targetNodes.size(); ++r) {
        bool allVoid = true;
        for (INT_PTR k = 0; k < a.keys.GetSize(); ++k) {
            const resbuf* cell = rbfindnth(targetNodes[r]->rb, static_cast<unsigned>(a.keys[k]), true);
            if (!kvrbl::isVoidCell(cell))
                allVoid = false;
            probe[static_cast<size_t>(a.sourceKeys[k])] = cell;
        }
        size_t found = kNoMatch;
        if (!allVoid) {
            if (!index)
                index = std::make_unique<KeyIndex>(a.sourceNodes, a.sourceKeys, a.caseSensitive);
            found = index->find(kvrbl::keyTextOf(probeAt, a.sourceKeys, &buffer));
        }
        (*match)[r] = found;
        if (found != kNoMatch)
            ++matches;
        const int visited = static_cast<int>(r) + 1;
        if (visited % kJoinStep == 0 && Userbrk(matches, 1, progress, visited, false))
            return false;
    }
    return !Userbrk(matches, 1, progress, static_cast<int>(targetNodes.size()), false);
}

// Positions reused from row to row, so that the update allocates per changed row only.
struct RowWork {
    std::vector<int> columns; // the columns that take source cells (mapped, no key), last first
    std::vector<const resbuf*> from, to;
    std::vector<int> writes;  // the columns of this row whose value changes, last first
    int cells = 0;            // the cells this row takes from the source, changed or not
};

// The columns of a matched row that take the source's cell (counted), and those of them whose value
// changes (listed): a row that holds the source's values already is left alone.
void plannedWrites(RowWork* w, const resbuf* target, const resbuf* source, const CArray<int>& map, bool ignoreBlanks)
{
    kvrbl::positionsOf(source, &w->from);
    kvrbl::positionsOf(target, &w->to);
    w->writes.clear();
    w->cells = 0;
    for (int c : w->columns) {
        const size_t p = static_cast<size_t>(map[c]);
        if (p >= w->from.size())
            continue;
        if (ignoreBlanks && isBlankCell(w->from[p]))
            continue;
        ++w->cells;
        const size_t at = static_cast<size_t>(c);
        if (at >= w->to.size() || !rbeq(w->from[p], w->to[at], true, true, false))
            w->writes.push_back(c);
    }
}

// Writes one row's staged cells (the last column first) into its chain, padded to width first:
// splitting the void run under a column leaves the elements of the columns before it in place.
void writeRow(resbuf** chain, const CellWrite* first, const CellWrite* end, int width, std::vector<const resbuf*>* at)
{
    const int length = rblen(*chain, true);
    if (length < width) {
        resbuf* pad = rbvoid(width - length, true);
        rbadd(chain, &pad);
    }
    kvrbl::positionsOf(*chain, at);
    for (const CellWrite* w = first; w != end; ++w) {
        resbuf* cell = const_cast<resbuf*>((*at)[static_cast<size_t>(w->column)]);
        if (kvrbl::isVoidCell(w->value)) {
            if (cell->type != RBVOIDRUN)
                rbfreeval(cell, true);
            continue;
        }
        if (cell->type == RBVOIDRUN) {
            rbvoidsbrk(*chain, w->column);
            cell = rbfindnth(*chain, static_cast<unsigned>(w->column), true);
        }
        rbcopyval(cell, w->value, true);
    }
}

// The source cells that the matched rows take and that change them, staged; false on a cancel.
bool updateRows(CellWrites* staged, const std::vector<rblist*>& targetNodes, const std::vector<rblist*>& sourceNodes,
                const std::vector<size_t>& match, const CArray<int>& map, const CArray<int>& keys,
                bool ignoreBlanks, const CString& prefix)
{
    int rowsUpdated = 0, cells = 0;
    RowWork work;
    for (int c = static_cast<int>(map.GetSize()) - 1; c >= 0; --c)
        if (map[c] >= 0 && !iaibFind(keys, c))
            work.columns.push_back(c);
    for (size_t r = 0; r < targetNodes.size(); ++r) {
        if (match[r] != kNoMatch) {
            ++rowsUpdated;
            plannedWrites(&work, targetNodes[r]->rb, sourceNodes[match[r]]->rb, map, ignoreBlanks);
            for (int c : work.writes)
                staged->list.push_back({r, c, copyCell(work.from[static_cast<size_t>(map[c])])});
            cells += work.cells;
        }
        if ((static_cast<int>(r) + 1) % kJoinStep == 0 && Userbrk(rowsUpdated, 1, prefix + L" %d rows.", -1, false))
            return false;
    }
    CString text;
    text.Format(prefix + L" %d rows (of %d) updating %d cells.", rowsUpdated, static_cast<int>(targetNodes.size()),
                cells);
    PrintMessage(text);
    return true;
}

// The source rows that matched no target row, as new target rows; false on a cancel.
bool outerRows(IRbl* added, const std::vector<rblist*>& sourceNodes, const std::vector<bool>& matched,
               const CArray<int>& map, bool ignoreBlanks)
{
    const wchar_t* progress = L"Appending from %d rows (added %d)";
    int notMatched = 0;
    std::vector<const resbuf*> at;
    for (size_t s = 0; s < sourceNodes.size(); ++s) {
        if (matched[s])
            continue;
        ++notMatched;
        if (ignoreBlanks && allBlank(sourceNodes[s]->rb))
            continue;
        resbuf* row = mappedRow(sourceNodes[s]->rb, map, &at);
        added->append(&row);
        if ((static_cast<int>(s) + 1) % kJoinStep == 0 &&
            Userbrk(static_cast<int>(s) + 1, 1, progress, notMatched, false))
            return false;
    }
    if (notMatched > 0) {
        CString text;
        text.Format(progress, static_cast<int>(sourceNodes.size()), notMatched);
        PrintMessage(text);
    }
    return true;
}

// Which target rows found no match; false on a cancel.
bool unmatchedRows(std::vector<bool>* remove, const std::vector<size_t>& match)
{
    const wchar_t* progress = L"Remove %d rows (of %d)";
    int removed = 0;
    for (size_t r = 0; r < match.size(); ++r) {
        if (match[r] == kNoMatch) {
            (*remove)[r] = true;
            ++removed;
        }
        if ((static_cast<int>(r) + 1) % kRemoveStep == 0 &&
            Userbrk(removed, 1, progress, static_cast<int>(r) + 1, false))
            return false;
    }
    if (removed > 0) {
        CString text;
        text.Format(progress, removed, static_cast<int>(match.size()));
        PrintMessage(text);
    }
    return true;
}

// Puts the staged changes into the table; nothing here can be cancelled.
void commitJoin(IRbl* rows, const std::vector<rblist*>& targetNodes, const CellWrites& staged, int width,
                const std::vector<bool>& remove, IRbl* added)
{
    std::vector<const resbuf*> at;
    const CellWrite* all = staged.list.data();
    for (size_t i = 0, n = staged.list.size(); i < n;) {
        size_t j = i;
        while (j < n && all[j].row == all[i].row)
            ++j;
        writeRow(&targetNodes[all[i].row]->rb, all + i, all + j, width, &at);
        i = j;
    }
    for (size_t r = 0; r < remove.size(); ++r)
        if (remove[r])
            kvrbl::deleteNode(rows, targetNodes[r]);
    rows->append(added);
}

} // namespace

bool CiMoxelRblUtil::Join(IRbl* rows, const IRbl& columns, const CArray<int>& keys, const IRbl& sourceRows,
                          const IRbl& sourceColumns, const CArray<int>& sourceKeys, bool caseSensitive,
                          bool ignoreBlanks, bool append, bool update, bool outer, bool removeUnmatched)
{
    const CString prefix = keys.GetSize() > 0 ? L"Matching" : L"Updating";
    if (!rows || columns.count() == 0 || !VerifyGrid(sourceRows, sourceColumns, false, false, true))
        return false;
    const int sourceWidth = sourceColumns.count();
    if (!append && !checkKeys(keys, columns.count(), sourceKeys, sourceWidth))
        return false;
    const std::vector<rblist*> sourceNodes = kvrbl::nodesOf(sourceRows);
    CArray<int> map;
    ColumnMap(&map, columns, sourceColumns, !append && !update);

    if (append) {
        IRbl added;
        std::vector<const resbuf*> at;
        for (rblist* node : sourceNodes) {
            resbuf* row = mappedRow(node->rb, map, &at);
            if (ignoreBlanks && allBlank(row))
                iads_relrb(row);
            else
                added.append(&row);
        }
        rows->append(&added);
        rows->bottom();
        return true;
    }

    // The table changes only after the last cancel poll: a cancelled join leaves it as it was.
    const std::vector<rblist*> targetNodes = kvrbl::nodesOf(*rows);
    std::vector<size_t> match(targetNodes.size(), kNoMatch);
    if (keys.GetSize() > 0) {
        if (!matchByKeys(&match, targetNodes, JoinArgs{keys, sourceNodes, sourceKeys, sourceWidth, caseSensitive}))
            return false;
    } else {
        // Rows pair by number; an empty source row matches nothing.
        for (size_t i = 0; i < targetNodes.size() && i < sourceNodes.size(); ++i)
            match[i] = sourceNodes[i]->rb ? i : kNoMatch;
    }
    CellWrites staged;
    if (!updateRows(&staged, targetNodes, sourceNodes, match, map, keys, ignoreBlanks, prefix))
        return false;
    IRbl added;
    if (outer) {
        std::vector<bool> matched(sourceNodes.size(), false);
        for (size_t m : match)
            if (m != kNoMatch)
                matched[m] = true;
        CArray<int> allColumns;
        ColumnMap(&allColumns, columns, sourceColumns, false);
        if (!outerRows(&added, sourceNodes, matched, allColumns, ignoreBlanks))
            return false;
    }
    std::vector<bool> remove;
    if (removeUnmatched) {
        remove.assign(targetNodes.size(), false);
        if (!unmatchedRows(&remove, match))
            return false;
    }
    commitJoin(rows, targetNodes, staged, static_cast<int>(map.GetSize()), remove, &added);
    return true;
}

// ---- Collate and Filter ----------------------------------------------------------------------------

namespace {

// Takes the noted rows out, last first: deleted, or left as void cells; their chains go to collected.
void takeNoted(IRbl* rows, const std::vector<rblist*>& nodes, const std::vector<size_t>& noted, IRbl* collected,
               bool remove)
{
    for (size_t n = noted.size(); n-- > 0;) {
        rblist* node = nodes[noted[n]];
        resbuf* old = node->rb;
        // As wide as it was: a void run stands for as many cells as its length.
        node->rb = remove ? nullptr : rbvoid(rblen(old, true), false);
        if (remove)
            kvrbl::deleteNode(rows, node);
        if (collected)
            collected->append(&old);
        else
            iads_relrb(old);
    }
}

CString filterCellText(const resbuf* row, int position)
{
    // Positions are columns: a void run covers as many as its length.
    const resbuf* cell = position < 0 ? nullptr : rbfindnth(row, static_cast<unsigned>(position), true);
    return kvrbl::isVoidCell(cell) ? CString() : rbstring(cell, 0);
}

bool filterMatch(const CString& cell, const CString& text, bool caseSensitive, bool partial)
{
    if (partial) {
        if (text.IsEmpty())
            return true;
        return caseSensitive ? cell.Find(text) >= 0 : wcsistr(cell, text) != nullptr;
    }
    return caseSensitive ? cell == text : cell.CompareNoCase(text) == 0;
}

// Collate and filter alike: compare on the one column, then take out the rows noted(nodes, r) picks.
template <class Noted>
void takeWhere(IRbl* rows, int position, bool caseSensitive, IRbl* collected, bool remove, Noted noted)
{
    if (!rows)
        return;
    CiMoxelRblUtil::compareClear();
    CiMoxelRblUtil::bcompareCaseSensitive = caseSensitive;
    CiMoxelRblUtil::aicompareCol.Add(position);
    const std::vector<rblist*> nodes = kvrbl::nodesOf(*rows);
    std::vector<size_t> picked;
    for (size_t r = 0; r < nodes.size(); ++r)
        if (noted(nodes, r))
            picked.push_back(r);
    takeNoted(rows, nodes, picked, collected, remove);
}

} // namespace

void CiMoxelRblUtil::Collate(IRbl* rows, int position, bool caseSensitive, IRbl* collected, bool, bool remove)
{
    // A row whose key equals the one before it.
    takeWhere(rows, position, caseSensitive, collected, remove, [](const std::vector<rblist*>& nodes, size_t r) {
        return r > 0 && rbcmp(nodes[r]->rb, nodes[r - 1]->rb, false) == 0;
    });
}

void CiMoxelRblUtil::Filter(IRbl* rows, int position, const CString& text, bool caseSensitive, bool partial,
                            IRbl* collected, bool, bool remove)
{
    // A row whose cell does not match.
    takeWhere(rows, position, caseSensitive, collected, remove, [&](const std::vector<rblist*>& nodes, size_t r) {
        return !filterMatch(filterCellText(nodes[r]->rb, position), text, caseSensitive, partial);
    });
}
