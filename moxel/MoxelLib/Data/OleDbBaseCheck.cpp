// The changes of one write-back set against the grid's base (OleDbBaseCheck.h).
#include "OleDbBaseCheck.h"

#include "CiMoxelEngine.h"
#include "CiMoxelOleDbEngine.h"
#include "OleDbWriteRows.h"
#include "PrintMessage.h"
#include "RblRows.h"
#include "rbutil.h"
#include "strmfc.h"

namespace kvdata {

namespace {

const short kCheckName = 1;
// Conflicts printed one by one before the rest are only counted.
const int kConflictsShown = 20;

// For each data column the grid column that maps to it, -1 for none.
std::vector<int> gridOfData(const IRbl& gridColumns, const IRbl& dataColumns)
{
    CArray<int> gridToData;
    CiMoxelOleDbEngine::MatchColumns(&gridToData, gridColumns, dataColumns);
    std::vector<int> toGrid(static_cast<size_t>(dataColumns.count()), -1);
    // Where several grid columns map to one data column, the first keeps it. With gridToData {2,
    // 0, 2} and three data columns the result is {1, -1, 0}: data column 1 has no grid column, and
    // grid column 2 comes too late for data column 2.
    for (INT_PTR g = 0; g < gridToData.GetSize(); ++g)
        if (gridToData[g] >= 0 && gridToData[g] < static_cast<int>(toGrid.size()) &&
            toGrid[static_cast<size_t>(gridToData[g])] < 0)
            toGrid[static_cast<size_t>(gridToData[g])] = static_cast<int>(g);
    return toGrid;
}

// Needs at least one conflict, since the first becomes the delayed error text. With 25 conflicts,
// 20 are printed and the next line counts the other 5.
void report(const CStringArray& conflicts)
{
    for (INT_PTR i = 0; i < conflicts.GetSize() && i < kConflictsShown; ++i)
        PrintError(conflicts[i]);
    if (conflicts.GetSize() > kConflictsShown)
        PrintError(strformat(L"... and %d more such rows and values.",
                             static_cast<int>(conflicts.GetSize()) - kConflictsShown));
    PrintError(L"Nothing was written: another user changed the table since the grid was read, where the grid "
               L"changed it too. The grid keeps its changes.");
    CiMoxelEngine::m_sDelayedErrorMessage = conflicts[0];
    CiMoxelEngine::m_sDelayedErrorMessageMain = L"Cannot write data";
}

} // namespace

// Lays out the column maps once, so that later steps go from a data column to its base or grid
// column by index. Base columns are found by name, grid columns through MatchColumns. A key
// position out of range or missing from the base clears m_usable; without keys it stays true and
// rows are paired by number.
BaseCheck::BaseCheck(const ReadBase& base, const IRbl& gridColumns, const IRbl& dataColumns,
                     const CArray<int>& dataKeys)
    : m_base(base), m_keyed(dataKeys.GetSize() > 0)
{
    kvrbl::forEachRow(dataColumns, [&](int, const resbuf* column) {
        const resbuf* name = rbfind(column, kCheckName);
        m_dataNames.push_back(name ? rbstring(name, 0) : CString());
        m_toBase.push_back(base.column(m_dataNames.back()));
    });
    m_toGrid = gridOfData(gridColumns, dataColumns);
    for (INT_PTR k = 0; k < dataKeys.GetSize(); ++k) {
        const int j = dataKeys[k];
        const int b = j >= 0 && j < static_cast<int>(m_toBase.size()) ? m_toBase[static_cast<size_t>(j)] : -1;
        m_dataKeys.push_back(j);
        m_baseKeys.push_back(b);
        m_usable = m_usable && b >= 0;
    }
}

void BaseCheck::index() const
{
    // Set before the early return, so that a check without usable keys is not indexed again at
    // each search; rowOfKey then finds m_keySlots empty.
    m_indexed = true;
    if (!m_keyed || !m_usable)
        return;
    // The slot count is a power of two, so that a mask can replace the modulo, and at least twice
    // the row count, so that a probe always meets an empty slot and ends. 100 base rows give 256
    // slots: 128 is still below 200.
    size_t slots = 16;
    while (slots < static_cast<size_t>(m_base.rows()) * 2)
        slots *= 2;
    m_keySlots.assign(slots, {ReadBase::kUnknown, -1});
    for (int r = 0; r < m_base.rows(); ++r) {
        const uint64_t key = ReadBase::keyDigest(m_base.row(r), m_baseKeys);
        // kUnknown marks an empty slot, so a row whose key has that digest cannot be entered and
        // is not found by key.
        if (key != ReadBase::kUnknown)
            addKey(key, r);
    }
}

CString BaseCheck::dataName(int j) const
{
    return j >= 0 && j < static_cast<int>(m_dataNames.size()) ? m_dataNames[static_cast<size_t>(j)] : CString();
}

// Fills one digest per data column, whichever layout the chain has, so that grid and table rows
// compare index by index. A column without a grid column stays kUnknown, while a cell past the
// chain's end is digested as an empty one. The shared m_cells is overwritten.
void BaseCheck::digests(std::vector<uint64_t>* out, const resbuf* chain, bool onGrid) const
{
    kvrbl::positionsOf(chain, &m_cells);
    out->assign(m_dataNames.size(), ReadBase::kUnknown);
    for (size_t j = 0; j < out->size(); ++j) {
        const int p = onGrid ? m_toGrid[j] : static_cast<int>(j);
        if (p >= 0)
            (*out)[j] =
                ReadBase::digest(p < static_cast<int>(m_cells.size()) ? m_cells[static_cast<size_t>(p)] : nullptr);
    }
}

// Used in the conflict texts right after a row number, hence the leading blank; two keys read like
// " (ID=7, LANG=NULL)". Without keys the text is empty. It refills m_cells, so cell positions
// taken from there earlier are no longer valid.
CString BaseCheck::keyText(const resbuf* chain, bool onGrid) const
{
    if (!m_keyed)
        return CString();
    kvrbl::positionsOf(chain, &m_cells);
    CString text;
    for (int j : m_dataKeys) {
        const int p = onGrid ? m_toGrid[static_cast<size_t>(j)] : j;
        const resbuf* cell = p >= 0 && p < static_cast<int>(m_cells.size()) ? m_cells[static_cast<size_t>(p)] : nullptr;
        text += (text.IsEmpty() ? L"" : L", ") + dataName(j) + L"=" +
                (kvrbl::isVoidCell(cell) || cell->type == RBNIL ? CString(L"NULL") : rbstring(cell, 0));
    }
    return L" (" + text + L")";
}

int BaseCheck::baseRowOf(int dataRow, const std::vector<uint64_t>& cells) const
{
    if (!m_keyed)
        return dataRow < m_base.rows() ? dataRow : -1;
    // m_dataKeys and m_baseKeys list the same keys in the same order, so a digest combined from
    // data cells can match one combined from base cells, even where the columns stand at other
    // positions.
    return rowOfKey(ReadBase::keyDigest(cells.data(), m_dataKeys));
}

void BaseCheck::addKey(uint64_t key, int row) const
{
    const size_t mask = m_keySlots.size() - 1;
    // Linear probing that wraps at the end: with 16 slots, a key whose low bits give 15 tries slot
    // 15, then 0, then 1. rowOfKey must walk the same way to find it.
    for (size_t at = static_cast<size_t>(key) & mask;; at = (at + 1) & mask) {
        if (m_keySlots[at].first == key)
            return; // the first row of a key stands for it
        if (m_keySlots[at].first == ReadBase::kUnknown) {
            m_keySlots[at] = {key, row};
            return;
        }
    }
}

int BaseCheck::rowOfKey(uint64_t key) const
{
    if (key == ReadBase::kUnknown)
        return -1;
    // Keys told through know come first and save building the index; the row stored there is
    // returned as it is.
    const auto known = m_known.find(key);
    if (known != m_known.end())
        return known->second;
    if (!m_indexed)
        index();
    if (m_keySlots.empty())
        return -1;
    const size_t mask = m_keySlots.size() - 1;
    for (size_t at = static_cast<size_t>(key) & mask;; at = (at + 1) & mask) {
        if (m_keySlots[at].first == key)
            return m_keySlots[at].second;
        // An empty slot ends the search, because addKey would have put the key there at the
        // latest.
        if (m_keySlots[at].first == ReadBase::kUnknown)
            return -1;
    }
}

int BaseCheck::gridRowBase(const resbuf* chain, int guess, bool* differs) const
{
    *differs = false;
    // Until the key cells have been read, the last key counts as made and unknown. The early
    // return for an empty key cell thus leaves lastKey giving kUnknown.
    m_lastKey = ReadBase::kUnknown;
    m_lastKeyMade = true;
    // Every grid row is set against its base at each write: the key cells first, and the row
    // guessed by them without combining the key's digest.
    kvrbl::positionsOf(chain, &m_cells);
    auto digestAt = [&](size_t j) {
        const int p = m_toGrid[j];
        return p < 0 ? ReadBase::kUnknown
                     : ReadBase::digest(p < static_cast<int>(m_cells.size()) ? m_cells[static_cast<size_t>(p)] : nullptr);
    };
    std::vector<uint64_t>& grid = m_digests;
    grid.assign(m_dataNames.size(), ReadBase::kUnknown);
    bool keyKnown = true;
    for (int j : m_dataKeys) {
        uint64_t& d = grid[static_cast<size_t>(j)];
        // An empty key cell means the row has no base row, whatever the guess says.
        if ((d = digestAt(static_cast<size_t>(j))) == m_voidDigest)
            return -1;
        keyKnown = keyKnown && d != ReadBase::kUnknown;
    }
    // From here m_digests holds all the key cells, and lastKey combines them only if it is called.
    m_lastKeyMade = false;
    // Grid rows mostly stand where they were read: the guessed row saves a search of the base.
    bool there = guess >= 0 && guess < m_base.rows() && m_keyed && m_usable;
    // The guess is confirmed cell by cell against the base row's key. If a key cell of the grid
    // row is unknown, the guess stands only when the base row's own key digest is kUnknown too.
    const uint64_t* was = there ? m_base.row(guess) : nullptr;
    if (there && keyKnown)
        for (size_t k = 0; k < m_dataKeys.size() && there; ++k)
            there = grid[static_cast<size_t>(m_dataKeys[k])] == was[m_baseKeys[k]];
    else if (there)
        there = ReadBase::keyDigest(was, m_baseKeys) == ReadBase::kUnknown;
    // A guess that fails costs a search by key: a row read at 5 and now at 6 is still found at 5.
    const int b = there ? guess : rowOfKey(lastKey());
    if (b < 0)
        return -1;
    if (!there)
        was = m_base.row(b);
    // A cell whose digest is unknown, here or in the base, is no change.
    for (size_t j = 0; j < grid.size() && !*differs; ++j) {
        const int bj = m_toBase[j];
        if (bj < 0 || was[bj] == ReadBase::kUnknown)
            continue;
        // Only the key cells are digested so far. The others are digested here one at a time, and
        // the loop stops at the first difference, so a changed row need not be read to its end.
        const uint64_t now = grid[j] != ReadBase::kUnknown ? grid[j] : digestAt(j);
        *differs = now != ReadBase::kUnknown && now != was[bj];
    }
    return b;
}

// Works on m_digests as gridRowBase left it. dataRowBase overwrites that buffer, so ask for the
// key before calling dataRowBase.
uint64_t BaseCheck::lastKey() const
{
    if (!m_lastKeyMade) {
        m_lastKey = ReadBase::keyDigest(m_digests.data(), m_dataKeys);
        m_lastKeyMade = true;
    }
    return m_lastKey;
}

// Searches by key only, without the fallback to row numbers that baseRowOf has.
int BaseCheck::dataRowBase(const resbuf* row) const
{
    digests(&m_digests, row, false);
    return rowOfKey(ReadBase::keyDigest(m_digests.data(), m_dataKeys));
}

// Compares three states of each value: the base, the table now and the grid. The first pass goes
// over the table's rows and narrows updates and deletes; the second takes the appends and needs
// the seen marks of the first. Conflicts are collected to the end, so that one refused write names
// them together.
bool BaseCheck::apply(IRbl* updateRows, const Matches& matches, IRbl* appendRows, Matches* sources,
                      CArray<bool>* deleteMask, int* deletes, const IRbl& dataRows,
                      const std::unordered_map<const resbuf*, int>& gridPosition) const
{
    // Without the key columns in the base no row can be paired, so the outputs pass unchanged and
    // the write goes on after a message.
    if (!m_usable) {
        PrintMessage(L"The values the grid read hold no key column: changes other users made since the read are "
                     L"not told apart from the grid's.",
                     false, false, true);
        return true;
    }
    // Numbers count from 1 for the user; 0 stands for a chain that is not in the map.
    auto rowNumber = [&](const resbuf* chain) {
        const auto found = gridPosition.find(chain);
        return found == gridPosition.end() ? 0 : found->second + 1;
    };
    // Marks the base rows the table still has. A base row left unmarked after the pass over
    // dataRows is gone from the table or has another key there.
    std::vector<char> seen(static_cast<size_t>(m_base.rows()), 0);
    std::vector<uint64_t> now, grid;
    // The update rows run parallel to dataRows: node i belongs to table row i.
    const std::vector<rblist*> updates = kvrbl::nodesOf(*updateRows);
    CStringArray conflicts;
    int keptValues = 0, keptRows = 0, stayDeleted = 0;

    kvrbl::forEachRow(dataRows, [&](int i, const resbuf* row) {
        digests(&now, row, false);
        const int b = baseRowOf(i, now);
        if (b >= 0)
            seen[static_cast<size_t>(b)] = 1;
        const resbuf* match = i < matches.GetSize() ? matches[i] : nullptr;
        if (match) {
            resbuf* update = i < static_cast<int>(updates.size()) ? updates[static_cast<size_t>(i)]->rb : nullptr;
            // An update row without a value writes nothing, so it cannot conflict.
            if (!rowHasValue(update))
                return;
            // The grid and the table both have this key but the base does not, so the row came
            // into the table after the read.
            if (b < 0) {
                conflicts.Add(strformat(L"Grid row %d%s: another user added a row with this key since the grid was "
                                        L"read.",
                                        rowNumber(match), keyText(match, true).GetString()));
                return;
            }
            digests(&grid, match, true);
            const uint64_t* was = m_base.row(b);
            int j = 0;
            for (resbuf* cell = update; cell && j < static_cast<int>(now.size()); cell = cell->next, ++j) {
                const int bj = m_toBase[static_cast<size_t>(j)];
                // An empty update cell is not written, and a column the base does not know cannot
                // be judged; both are passed over.
                if (kvrbl::isVoidCell(cell) || bj < 0 || was[bj] == ReadBase::kUnknown)
                    continue;
                // With base 5 and table 7, a grid still at 5 has its update cell emptied and the 7
                // stays; a grid at 6 is a conflict. With base 5, table 5 and grid 6 neither branch
                // applies and the 6 is written.
                if (grid[static_cast<size_t>(j)] == was[bj]) {
                    // The grid holds what it read: the table's other value is another user's.
                    rbfreeval(cell, true);
                    ++keptValues;
                } else if (now[static_cast<size_t>(j)] != was[bj]) {
                    conflicts.Add(strformat(L"Grid row %d%s, column \"%s\": another user changed this value since the "
                                            L"grid was read.",
                                            rowNumber(match), keyText(match, true).GetString(),
                                            dataName(j).GetString()));
                }
            }
            return;
        }
        if (!deleteMask || i >= deleteMask->GetSize() || !(*deleteMask)[i])
            return;
        if (b < 0) {
            // Never in the grid: another user's new row.
            (*deleteMask)[i] = false;
            // The count must follow the mask, so clearing one entry takes one off.
            --*deletes;
            ++keptRows;
            return;
        }
        const uint64_t* was = m_base.row(b);
        for (size_t j = 0; j < now.size(); ++j) {
            const int bj = m_toBase[j];
            // A row is deleted only if its known cells still equal the base; one differing column
            // is enough, so each row gives at most one conflict.
            if (bj >= 0 && was[bj] != ReadBase::kUnknown && now[j] != was[bj]) {
                conflicts.Add(strformat(L"The row%s deleted from the grid: another user changed its column \"%s\" "
                                        L"since the grid was read.",
                                        keyText(row, false).GetString(), dataName(static_cast<int>(j)).GetString()));
                break;
            }
        }
    });

    // Grid rows whose table row is gone: the other user deleted it (or changed its key).
    if (m_keyed && appendRows->count() > 0) {
        // An append with an empty key cell is not searched for in the base and stays a new row.
        const uint64_t voidCell = ReadBase::digest(nullptr);
        const std::vector<rblist*> appends = kvrbl::nodesOf(*appendRows);
        std::vector<char> keep(appends.size(), 1);
        for (size_t k = 0; k < appends.size(); ++k) {
            const resbuf* source = static_cast<INT_PTR>(k) < sources->GetSize() ? (*sources)[static_cast<INT_PTR>(k)]
                                                                               : nullptr;
            digests(&grid, source, true);
            bool blankKey = false;
            for (int j : m_dataKeys)
                blankKey = blankKey || grid[static_cast<size_t>(j)] == voidCell;
            const int found = blankKey ? -1 : rowOfKey(ReadBase::keyDigest(grid.data(), m_dataKeys));
            // Not in the base: the row is the user's own new one. Seen: the table still has that
            // key, so nobody deleted it. In both cases the append stays.
            if (found < 0 || seen[static_cast<size_t>(found)])
                continue;
            const uint64_t* was = m_base.row(found);
            bool changed = false;
            for (size_t j = 0; j < grid.size() && !changed; ++j) {
                const int bj = m_toBase[j];
                // Cells unknown on either side do not count as changes, so a column the grid lacks
                // cannot turn a deleted row into a conflict.
                changed = bj >= 0 && was[bj] != ReadBase::kUnknown && grid[j] != ReadBase::kUnknown &&
                          grid[j] != was[bj];
            }
            // A row the user left alone follows the other user's deletion; a row the user edited
            // as well refuses the write.
            if (changed)
                conflicts.Add(strformat(L"Grid row %d%s: another user deleted this row (or changed its key) since the "
                                        L"grid was read.",
                                        rowNumber(source), keyText(source, true).GetString()));
            else
                ++stayDeleted;
            keep[k] = 0;
        }
        // With a conflict nothing will be written, so the appends are not sorted out.
        if (stayDeleted > 0 && conflicts.IsEmpty()) {
            // The rows that stay deleted leave the appends; the others move over unchanged.
            IRbl keptAppends;
            Matches keptSources;
            for (size_t k = 0; k < appends.size(); ++k) {
                if (!keep[k])
                    continue;
                resbuf* chain = appends[k]->rb;
                // The chain is taken out of its old node before it moves, so that two lists do not
                // hold the same chain when attach replaces the old one.
                appends[k]->rb = nullptr;
                keptAppends.append(&chain);
                keptSources.Add((*sources)[static_cast<INT_PTR>(k)]);
            }
            // Rows and sources are replaced together, because entry k of one belongs to entry k of
            // the other.
            appendRows->attach(&keptAppends);
            sources->Copy(keptSources);
        }
    }

    if (!conflicts.IsEmpty()) {
        report(conflicts);
        return false;
    }
    // These messages come after the conflict check, so that a refused write does not report values
    // or rows as kept.
    if (keptValues > 0)
        PrintMessage(strformat(L"%d values another user changed since the grid was read are kept (the grid shows the "
                               L"values it read).",
                               keptValues),
                     true, false, true);
    if (keptRows > 0)
        PrintMessage(strformat(L"%d rows another user added since the grid was read are kept.", keptRows), true, false,
                     true);
    if (stayDeleted > 0)
        PrintMessage(strformat(L"%d rows another user deleted since the grid was read stay deleted.", stayDeleted),
                     true, false, true);
    return true;
}

std::shared_ptr<const ReadBase> BaseCheck::written(const IRbl& gridRows, const IRbl& gridColumns,
                                                   const IRbl& dataColumns, const CString& source)
{
    auto base = std::make_shared<ReadBase>(source, dataColumns);
    const std::vector<int> toGrid = gridOfData(gridColumns, dataColumns);
    std::vector<const resbuf*> cells;
    // Rows are added in grid order, so a base row's number is its grid row's position, which
    // gridRowBase can take as a guess.
    kvrbl::forEachRow(gridRows, [&](int, const resbuf* row) { base->add(row, toGrid, &cells); });
    return base;
}

// At most an eighth of the base's rows may have been changed before: with 80 rows, 10 still pass
// and 11 give null. Null is no failure, only a sign that the base cannot be shared.
std::shared_ptr<const ReadBase> BaseCheck::writtenOver(const std::shared_ptr<const ReadBase>& base,
                                                       const std::vector<std::pair<int, const resbuf*>>& touched,
                                                       const CString& source) const
{
    // The base's own layout is needed; a base already changed in many rows is made anew.
    bool fits = base.get() == &m_base && m_base.source() == source &&
                m_base.width() == static_cast<int>(m_dataNames.size()) && m_base.changedRows() <= m_base.rows() / 8;
    // put receives m_toGrid, which is indexed by data column, so each data column must have the
    // same number in the base and also have a grid column.
    for (size_t j = 0; j < m_toBase.size() && fits; ++j)
        fits = m_toBase[j] == static_cast<int>(j) && m_toGrid[j] >= 0;
    if (!fits)
        return nullptr;
    auto made = ReadBase::over(base);
    std::vector<const resbuf*> cells;
    for (const auto& row : touched)
        made->put(row.first, row.second, m_toGrid, &cells);
    return made;
}

std::shared_ptr<const ReadBase> BaseCheck::withAppended(const Matches& appended) const
{
    // Works on a copy; the base this check refers to stays as it was.
    auto base = std::make_shared<ReadBase>(m_base);
    // The grid column of each base column, through the data column of its name.
    std::vector<int> toGrid(static_cast<size_t>(m_base.width()), -1);
    // add needs the grid column by base column, so the two maps are joined. A base column without
    // a data column of its name keeps -1.
    for (size_t j = 0; j < m_toBase.size(); ++j)
        if (m_toBase[j] >= 0)
            toGrid[static_cast<size_t>(m_toBase[j])] = m_toGrid[j];
    std::vector<const resbuf*> cells;
    for (INT_PTR k = 0; k < appended.GetSize(); ++k)
        base->add(appended[k], toGrid, &cells);
    return base;
}

} // namespace kvdata
