// The cells of a write-back that the provider refused, listed row by row in the output pane.
#include "CiMoxelOleDbEngine.h"
#include "CiMoxelEngine.h"
#include "PrintMessage.h"
#include "iOleDbError.h"
#include "iOleDbTypes.h"
#include "rbutil.h"

#include <algorithm>

namespace {

const DWORD kStatusIgnore = 15; // DBSTATUS_S_IGNORE: the cell was not to be written

// One cell's item: a failed call's name, or the column, its value and the status.
CString cellItem(DWORD state, const CString& column, const IRb& row, int position)
{
    CString item;
    if (static_cast<long>(state) < 0) {
        const char* name = GetErrorName(static_cast<long>(state));
        CStringA known = name ? CStringA(name) : CStringA();
        if (known.IsEmpty())
            known.Format("0x%08lX", static_cast<unsigned long>(state));
        item.Format(L" (%hs)", known.GetString());
        return item;
    }
    const resbuf* value = rbfindnth(row.m_rb, static_cast<unsigned>(position), true);
    item.Format(L"%ls: \"%ls\" (%ls)", column.GetString(), rbstring(value).GetString(),
                idbuNameOfDbStatus(static_cast<DBSTATUSENUM>(state), false));
    return item;
}

} // namespace

void CiMoxelOleDbEngine::printErrors(const CiScreenDWord& states, const IRbl& rows, const IRbl& columns,
                                     const CArray<int>* rowNumbers)
{
    if (states.IsEmpty(-1))
        return;
    CStringArray names;
    for (int c = 0; c < columns.count(); ++c)
        names.Add(CString(columns.getatk(c).find(1)));
    const int columnCount = std::max(states.NumCols(), static_cast<int>(names.GetSize()));
    for (int r = 0; r < states.NumRows(); ++r) {
        if (states.IsEmpty(r))
            continue;
        bool anyState = false;
        for (int c = 0; c < columnCount && !anyState; ++c)
            anyState = states.Get(r, c) != 0;
        if (!anyState)
            continue;
        // A state row without a grid row number still names a row: its own.
        const bool mapped = rowNumbers && r < rowNumbers->GetSize();
        const int number = mapped ? rowNumbers->GetAt(r) + 1 : r + 1;
        const IRb row = r < rows.count() ? rows.getatk(r) : IRb();
        auto listCells = [&](bool refused) {
            CString items;
            for (int c = 0; c < columnCount; ++c) {
                const DWORD state = states.Get(r, c);
                if (state == kStatusIgnore || (refused ? state == 0 : state != 0))
                    continue;
                if (!items.IsEmpty())
                    items += L", ";
                items += cellItem(state, c < names.GetSize() ? names[c] : CString(), row, c);
            }
            return items;
        };
        CString line;
        line.Format(L"Row %-6d", number);
        CString items = listCells(true);
        if (items.IsEmpty())
            items = L"(no field errors, listing all): " + listCells(false);
        PrintMessage(line + items, false, false, true, false);
        CiMoxelEngine::m_sDelayedErrorMessageRows.Format(L"row %d", number);
    }
}
