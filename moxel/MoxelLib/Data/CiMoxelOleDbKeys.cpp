// Update keys: which grid columns and table columns identify a row for a write-back.
#include "CiMoxelOleDbEngine.h"

#include "CiMoxelEngine.h"
#include "CiMoxelRblUtil.h"
#include "PrintMessage.h"
#include "RblRows.h"
#include "iOleDbIndex.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Element codes read from a column's chain. The first three are read as booleans; kKeyPosition is
// a position within the key, where zero or less means that the column is not part of it.
const short kKeyIsUnique = 291, kKeyAutoIncrement = 290, kKeyColumnBool = 292, kKeyPosition = 440;

eUpdateFlag keyFlags(int mode)
{
    return static_cast<eUpdateFlag>(mode);
}

// A bool element counts when it is present and reads as a non-zero integer.
bool keyBool(const IRb& column, short code)
{
    return column.bfind(code) && static_cast<long>(column.find(code)) != 0;
}

// Takes the first index marked primary and adds its column rows in the order iOleDbIndexInfo lists
// them. The result is row positions in columns, not provider ordinals.
bool keyFromPrimaryIndex(CArray<int>* keys, const IRbl& columns)
{
    CStringArray names;
    iOleDbIndexNames(&names, columns);
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        CUIntArray rows;
        bool primary = false;
        if (iOleDbIndexInfo(&rows, &primary, nullptr, nullptr, names[i], columns) && primary) {
            for (INT_PTR r = 0; r < rows.GetSize(); ++r)
                keys->Add(static_cast<int>(rows[r]));
            return true;
        }
    }
    return false;
}

// Tries three sources in falling order: a primary index, columns flagged as key columns, and last
// the numbered key positions. Sources are not mixed, so positions are used only if no column
// carries the flag.
bool keyPrimary(CArray<int>* keys, const IRbl& columns, int higher)
{
    if (keyFromPrimaryIndex(keys, columns))
        return true;
    // Failing those, the columns the provider numbers within the table's primary key, in that order.
    std::vector<std::pair<long, int>> numbered;
    kvrbl::forEachRow(columns, [&](int row, const resbuf* chain) {
        IRb column(chain);
        if (!CiMoxelRblUtil::ColumnDataInfo(nullptr, nullptr, nullptr, column, keyFlags(higher | ufNoBookmarkOrdinal)))
            return;
        if (keyBool(column, kKeyColumnBool))
            keys->Add(row);
        else if (column.bfind(kKeyPosition) && static_cast<long>(column.find(kKeyPosition)) > 0)
            numbered.emplace_back(static_cast<long>(column.find(kKeyPosition)), row);
    });
    if (keys->GetSize() == 0) {
        // Pairs sort by key position first, then by row. If row 0 has position 2 and row 3 has
        // position 1, the keys come out as 3, 0.
        std::sort(numbered.begin(), numbered.end());
        for (const auto& key : numbered)
            keys->Add(key.second);
    }
    return keys->GetSize() > 0;
}

// With a name, the column of that name is taken whatever its flags say. Without one, the first
// column flagged as unique or auto-increment is taken.
bool keyUniqueColumn(CArray<int>* keys, const IRbl& columns, int higher, const wchar_t* name)
{
    const bool named = name && *name;
    int found = -1;
    kvrbl::forEachRow(columns, [&](int row, const resbuf* chain) {
        IRb column(chain);
        long ordinal = -1;
        CString columnName;
        // The walk has no early exit, so the test on found keeps the first match from being
        // overwritten. Ordinal 0 is the bookmark column in OLE DB, which keyBookmark handles.
        if (found >= 0 ||
            !CiMoxelRblUtil::ColumnDataInfo(&ordinal, &columnName, nullptr, column, keyFlags(higher)) || ordinal == 0)
            return;
        if (named ? columnName.CompareNoCase(name) == 0
                  : keyBool(column, kKeyIsUnique) || keyBool(column, kKeyAutoIncrement))
            found = row;
    });
    if (found >= 0)
        keys->Add(found);
    return found >= 0;
}

bool keyUniqueIndex(CArray<int>* keys, const IRbl& columns, const wchar_t* name)
{
    const bool named = name && *name;
    CStringArray candidates;
    if (named)
        candidates.Add(name);
    else
        iOleDbIndexNames(&candidates, columns);
    for (INT_PTR i = 0; i < candidates.GetSize(); ++i) {
        CUIntArray rows;
        bool unique = false;
        // An index asked for by name is accepted even if it is not unique; the caller then answers
        // for the choice. Without a name, the first unique index wins.
        if (iOleDbIndexInfo(&rows, nullptr, &unique, nullptr, candidates[i], columns) && (unique || named)) {
            for (INT_PTR r = 0; r < rows.GetSize(); ++r)
                keys->Add(static_cast<int>(rows[r]));
            return true;
        }
    }
    return false;
}

// OLE DB gives the bookmark column ordinal 0, so the first row with that ordinal is the key.
bool keyBookmark(CArray<int>* keys, const IRbl& columns, int higher)
{
    int found = -1;
    kvrbl::forEachRow(columns, [&](int row, const resbuf* chain) {
        long ordinal = -1;
        if (found < 0 && CiMoxelRblUtil::ColumnDataInfo(&ordinal, nullptr, nullptr, IRb(chain), keyFlags(higher)) &&
            ordinal == 0)
            found = row;
    });
    if (found >= 0)
        keys->Add(found);
    return found >= 0;
}

// The display name of a key mode, "<Automatic>" when it has none.
CString keyModeName(int mode)
{
    CString name = CiMoxelPropDesc::Desc(CiMoxelOleDbEngine::m_apfdUpdateKey, mode & ufKeyMask, true);
    return name.IsEmpty() ? CString(L"<Automatic>") : name;
}

void printKeyLine(const CString& text)
{
    PrintMessage(text, true, false, true);
}

} // namespace

// The table is passed on as a bare pointer without a length, so the entry with the null name has
// to stay last.
const CiMoxelPropDesc CiMoxelOleDbEngine::m_apfdUpdateKey[] = {
    {ufPrimaryKey, L"PrimaryKey", 0}, {ufBookmark, L"Bookmark", 0},      {ufUniqueColumn, L"Unique Column", 0},
    {ufUniqueIndex, L"Unique Index", 0}, {ufRowNumber, L"Row Number", 0}, {0, nullptr, 0},
};

// Looks for one kind of key only. True does not promise any columns: ufRowNumber succeeds with an
// empty list. A mode without a key kind fails, and reason is filled in only for the primary key
// and unique column kinds.
bool CiMoxelOleDbEngine::chooseKey(CArray<int>* keys, const IRbl& columns, eUpdateFlag mode, const wchar_t* name,
                                   CString* reason)
{
    CArray<int> found;
    if (reason)
        reason->Empty();
    // The flags outside the key mask are kept apart and passed down, since ColumnDataInfo takes
    // them into account.
    const int higher = mode & ~ufKeyMask;
    bool ok = false;
    switch (mode & ufKeyMask) {
    case ufPrimaryKey:
        ok = keyPrimary(&found, columns, higher);
        if (!ok && reason)
            *reason = L"A primary key constraint index or column with the KEYCOLUMN flag set was not found.";
        break;
    case ufUniqueColumn:
        ok = keyUniqueColumn(&found, columns, higher, name);
        if (!ok && reason)
            *reason = L"A column with an ISUNIQUE or ISAUTOINCREMENT flag was not found.";
        break;
    case ufUniqueIndex:
        ok = keyUniqueIndex(&found, columns, name);
        break;
    case ufBookmark:
        ok = keyBookmark(&found, columns, higher);
        break;
    case ufRowNumber:
        ok = true;
        break;
    default:
        break;
    }
    // The copy replaces the caller's list on failure too, so nothing from an earlier attempt is
    // left in it.
    if (keys)
        keys->Copy(found);
    return ok;
}

// Tries the kinds from most to least dependable and stops at the first success. The value put in
// chosen is the bare kind, without the caller's other flags, and is 0 when nothing was found.
bool CiMoxelOleDbEngine::chooseBestKey(CArray<int>* keys, eUpdateFlag* chosen, const IRbl& columns, eUpdateFlag mode)
{
    const int higher = mode & ~ufKeyMask;
    // Runs parallel to order, so both arrays must change together. Bookmarks and row numbers take
    // part only if the engine settings allow them.
    const bool tried[] = {true, true, true, CiMoxelEngine::bAllowBookmarks, CiMoxelEngine::bAllowNaturalOrder};
    const int order[] = {ufPrimaryKey, ufUniqueColumn, ufUniqueIndex, ufBookmark, ufRowNumber};
    for (int i = 0; i < 5; ++i)
        if (tried[i] && chooseKey(keys, columns, keyFlags(higher | order[i]), nullptr, nullptr)) {
            if (chosen)
                *chosen = keyFlags(order[i]);
            return true;
        }
    if (keys)
        keys->RemoveAll();
    if (chosen)
        *chosen = keyFlags(0);
    return false;
}

// Fills two parallel lists: gridKeys[i] and dataKeys[i] are the same key column on either side.
// True with both lists empty means that no key columns are needed, as for appending or for row
// numbers; false leaves both empty.
bool CiMoxelOleDbEngine::chooseKeys(CArray<int>* gridKeys, CArray<int>* dataKeys, const IRbl& gridColumns,
                                    const IRbl& dataColumns, eUpdateFlag mode, const wchar_t* name, bool quiet,
                                    CString* message)
{
    gridKeys->RemoveAll();
    dataKeys->RemoveAll();
    if (mode & (ufAppendAll | ufNewTable | ufRowNumber))
        return true;
    int keyMode = mode & ufKeyMask;
    if (keyMode == 0) {
        // The grid is searched through every allowed kind before the data source is looked at, so
        // a weaker key in the grid wins over a primary key known only to the data source.
        eUpdateFlag chosen = keyFlags(0);
        // The last resort, the grid's bookmark column, serves as the key when it is announced.
        if (!chooseBestKey(gridKeys, &chosen, gridColumns, mode) &&
            !chooseBestKey(dataKeys, &chosen, dataColumns, mode) &&
            chooseKey(gridKeys, gridColumns, keyFlags((mode & ~ufKeyMask) | ufBookmark), nullptr, nullptr)) {
            chosen = ufBookmark;
            if (!quiet)
                printKeyLine(L"Cannot automatically identify a primary key or unique column. Using a bookmark (may "
                             L"not be reliable).");
        }
        if (chosen == ufRowNumber) {
            gridKeys->RemoveAll();
            dataKeys->RemoveAll();
            return true;
        }
        // This is still 0 if no search succeeded; the key line then shows no columns and the
        // function ends with false.
        keyMode = chosen;
    } else if (!chooseKey(gridKeys, gridColumns, keyFlags(keyMode), name, nullptr)) {
        // Reached only when the grid has no such key; its list is then empty, which is what marks
        // the key as external below.
        chooseKey(dataKeys, dataColumns, keyFlags(keyMode), nullptr, nullptr);
    }
    // The key found on one side names the columns; the other side's positions are matched to it.
    const bool external = gridKeys->GetSize() == 0 && dataKeys->GetSize() > 0;
    // Collects the column names for the messages; a key of ID and LINE reads ID+LINE.
    CString keyText;
    if (external)
        for (INT_PTR i = 0; i < dataKeys->GetSize(); ++i) {
            IRb column = dataColumns.getatk((*dataKeys)[i]);
            keyText += (i ? L"+" : L"") + CString(column.find(1));
            gridKeys->Add(matchColumn(column, gridColumns));
        }
    else
        for (INT_PTR i = 0; i < gridKeys->GetSize(); ++i) {
            IRb column = gridColumns.getatk((*gridKeys)[i]);
            keyText += (i ? L"+" : L"") + CString(column.find(1));
            // One entry is added for each grid key, even when matchColumn finds nothing and gives
            // -1. That keeps the lists equally long, which the check below relies on.
            dataKeys->Add(matchColumn(column, dataColumns));
        }
    const CString modeName = keyModeName(keyMode);
    const CString externalMark = external ? L" (External)" : L"";
    if (!quiet)
        printKeyLine(L"Key (" + modeName + L"): " + (keyText.IsEmpty() ? CString(L"<None>") : keyText) +
                     externalMark + L".");
    for (INT_PTR i = 0; i < gridKeys->GetSize(); ++i) {
        if ((*gridKeys)[i] != -1 && (*dataKeys)[i] != -1)
            continue;
        CString error = L"Cannot match " + modeName + L" key columns: (" + keyText + L")" + externalMark +
                        ((*gridKeys)[i] == -1 ? L" Key column is missing in the grid."
                                              : L" Key column is missing in the data source.");
        if (!quiet)
            PrintError(error);
        // The caller receives the text even in quiet mode, where nothing is printed.
        if (message)
            *message = error;
        // One unmatched column discards the whole key, because the remaining columns alone might
        // fit several rows and the write-back would change the wrong ones.
        gridKeys->RemoveAll();
        dataKeys->RemoveAll();
        break;
    }
    if (!quiet && gridKeys->GetSize() == 0)
        PrintError(L"Update Key not available.");
    return gridKeys->GetSize() > 0;
}
