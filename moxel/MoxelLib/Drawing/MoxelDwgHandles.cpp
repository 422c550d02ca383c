// Handle arithmetic on a snapshot: store one id, move a selection of ids (shift, clear or renumber)
// with every reference relinked, and write the handle seed.
#include "MoxelDwgGrid.h"
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgCatalogue.h"
#include "PrintMessage.h"
#include "rbutil.h"

#include <algorithm>
#include <cwchar>

namespace {

using E = CiMoxelDwgEngine;

// Rewrites object ids in the snapshot's cells from the id tables that dxg_IDs has filled. One pass
// over aGOID selects entries and computes their new ids, a renumbering then copies each handle's
// new id to its references, and a last pass reports the marked entries and stores them through
// dxg_idset. The flags and idnew of the shared table carry the result from pass to pass, so their
// order matters. After storing, the tables are released and the new seed is written, so a later
// lookup by id needs a fresh scan.
const int kMarked = 0x01;   // GOID flags: assign the entry's idnew
const int kSelected = 0x02; // internal: chosen by the select pass

using kvdwg::gridCell;
using kvdwg::gridCellString;
using kvdwg::gridColumnOf;

} // namespace

// A text cell takes the id as upper-case hex (42 becomes 2A); in a comma-joined cell only the
// field at occurrence, counted from 0, is replaced. Any other cell becomes an RTENAME with the id
// in i64, and occurrence is ignored. A null cell counts as success.
bool CiMoxelDwgEngine::dxg_idset(resbuf* cell, unsigned __int64 id, short basicType, int occurrence)
{
    if (!cell)
        return true;
    if (basicType == RTSTR) {
        CString hex;
        hex.Format(L"%I64X", id);
        if (cell->value.text && wcschr(cell->value.text, L','))
            return dxg_cnthset(&cell->value.text, occurrence, L",", hex);
        ifree(cell->value.text);
        cell->value.text = iads_strdup(hex);
        return cell->value.text != nullptr;
    }
    // The old value is released before i64 overwrites it, while the type still tells what it was.
    rbfreeval(cell, false);
    cell->value.i64 = static_cast<__int64>(id);
    if (basicType != RTENAME)
        cell->type = RTENAME;
    return true;
}

// A non-empty ids picks entries by value and threshold is ignored; otherwise the ids from
// threshold up are taken. bRenumber outranks bClear, both for the new ids and for the seed. A
// report marks nothing unless bDescribe is set, so without it no message is added.
bool CiMoxelDwgEngine::dxg_offset_handles(const CArray<unsigned __int64, unsigned __int64>& ids,
                                          unsigned __int64 threshold, __int64 offset, bool bClear, bool bRenumber,
                                          bool bDescribe, bool bDryRun, IDFLAG, IRbl* props, unsigned int mode,
                                          CStringArray* msgs)
{
    CStringArray own;
    if (!msgs)
        msgs = &own;
    // Offset 0 without clear or renumber only describes the selection: it must change no id.
    const bool report = offset == 0 && !bClear && !bRenumber;
    const bool store = !bDryRun && !report;

    const int colType = gridColumnOf(L"5020");
    const int col9 = gridColumnOf(L"9");

    // Select and assign. Renumbered handles start at the offset; handle 0 is no handle.
    unsigned __int64 counter = offset > 0 ? static_cast<unsigned __int64>(offset) : 1;
    for (int i = 0; i < aGOID.GetSize(); ++i) {
        GOID& g = aGOID[i];
        bool selected = false;
        if (!ids.IsEmpty()) {
            for (int k = 0; k < ids.GetSize() && !selected; ++k)
                selected = ids[k] == g.id;
        } else {
            selected = g.id >= threshold;
        }
        if (!selected)
            continue;
        g.flags |= kSelected;
        if (report) {
            if (bDescribe)
                g.flags |= kMarked;
            continue;
        }
        // A negative offset works through unsigned wraparound: 30 hex with offset -16 gives 20
        // hex. References are selected by the same id as their handle, so a shift moves both alike
        // and needs no relinking.
        unsigned __int64 id = bClear ? 0 : g.id + static_cast<unsigned __int64>(offset);
        // Numbers go out in table order, not id order: with offset 256 the first selected handle
        // becomes 100 hex, the next 101. References get 0 for now, and one whose handle is not in
        // the table keeps it.
        if (bRenumber)
            id = (g.kind & 7) == 1 ? counter++ : 0;
        g.idnew = id;
        if (id != g.id)
            g.flags |= kMarked;
    }

    // Relink every reference to a renumbered handle.
    if (bRenumber) {
        int relinked = 0;
        for (int h = 0; h < aigsHANDLE.GetSize(); ++h) {
            const GOID& handle = aGOID[aigsHANDLE[h]];
            if (!(handle.flags & kSelected))
                continue;
            int a = isearchALL(handle.id);
            if (a < 0)
                continue;
            // aigsALL is sorted by id, then by the kind's low bits, so the handle (1) comes first
            // and its references follow it directly.
            for (int k = a + 1; k < aigsALL.GetSize() && aGOID[aigsALL[k]].id == handle.id; ++k) {
                GOID& ref = aGOID[aigsALL[k]];
                if ((ref.kind & 7) == 1)
                    continue;
                ref.idnew = handle.idnew;
                ref.flags |= kMarked;
                ++relinked;
            }
        }
        CString text;
        text.Format(L"Pointer and Owner IDs relinked: %d", relinked);
        PrintMessage(text, true, false, true, false);
    }

    // Write and report.
    bool written = true;
    bool haveRun = false;
    unsigned __int64 runId = 0;
    int runCount = 0;
    for (int i = 0; i < aGOID.GetSize(); ++i) {
        GOID& g = aGOID[i];
        if (!(g.flags & kMarked))
            continue;
        resbuf* cell = gridCell(g.rb, g.col);
        CString line;
        CString colName = dxg_colname(g.code, g.n, true);
        if (!bDescribe) {
            line.Format(L" group %s assigned %I64X (%I64X)", colName.GetString(), g.idnew, g.id);
        } else {
            CString type = gridCellString(g.rb, colType);
            if (colType < 0 || type.IsEmpty())
                type = gridCellString(g.rb, col9);
            const bool owner = (g.kind & 0x02) != 0;
            CString note;
            if (type.CompareNoCase(L"DICTIONARY") == 0) {
                if (g.id == sGKEYS.rootDictionary)
                    note = L" (root)";
                if (owner) {
                    CString entry;
                    dxg_getat(&entry, g.rb, 3, g.n + 1);
                    note = L", NAME = " + entry + L", OWNER";
                }
            } else if (type.CompareNoCase(L"ACAD_PROXY_ENTITY") == 0 || type.CompareNoCase(L"ACAD_PROXY_OBJECT") == 0) {
                // The scan numbers the named class rows from 500, so 502 finds the third; this
                // needs a scan that recorded names.
                int number = 0;
                dxg_getat(&number, g.rb, 91, 1);
                CString className;
                misCLASS.Lookup(number, className);
                note = L", CLASS = " + className;
                colName = className;
                if (owner)
                    note += L", OWNER";
            } else if (get_entity_info(type, L"TABLES")->kind == kEntityTableRecord) {
                note = L", NAME = " + gridCellString(g.rb, gridColumnOf(L"2"));
                if (owner)
                    note += L", OWNER";
            } else if (owner) {
                note = L", OWNER";
            }
            line.Format(L" %s %s = %I64X%s", type.GetString(), colName.GetString(), g.id, note.GetString());
            // Only the message is dropped: the entry still counts in its run and is still stored.
            if (mode == 41420 && g.code == 330 && g.id == sGKEYS.rootDictionary)
                line.Empty();
        }

        // A run is a series of marked entries with the same id. Its seventh entry replaces the
        // last message with a summary, which later ones update: eight entries of 2A leave five
        // full lines and "... 2A (7)".
        if (haveRun && g.id == runId) {
            ++runCount;
        } else {
            haveRun = true;
            runId = g.id;
            runCount = 0;
        }
        if (!line.IsEmpty()) {
            if (runCount < 6) {
                CString position;
                position.Format(L"(%d, %d) ", g.row + 1, g.col + 1);
                msgs->Add(position + line);
            } else if (msgs->GetSize() > 0) {
                CString more;
                more.Format(L"... %I64X (%d)", g.id, runCount);
                msgs->SetAt(msgs->GetUpperBound(), more);
            }
        }

        if (store && cell) {
            // A list cell holds the column's first occurrence at its first place.
            int listIndex = g.n;
            // Occurrence 3 in a column that starts at 1 gives field 2.
            if (g.col >= 0 && g.col < adxnCOLUMNS.GetSize())
                listIndex -= static_cast<int>(adxnCOLUMNS[g.col]);
            // A failure does not end the loop: the remaining ids and the seed are still written,
            // and the method returns false.
            if (!dxg_idset(cell, g.idnew, dxftypebasic(cell->type), listIndex < 0 ? 0 : listIndex)) {
                CString text;
                text.Format(L"(%d, %d)  group %s could not take %I64X", g.row + 1, g.col + 1, colName.GetString(),
                            g.idnew);
                msgs->Add(text);
                written = false;
            }
        }
    }

    if (!store)
        return true;
    // After a renumbering, counter is already one past the last number given out. A shift moves
    // the seed by the same offset as the handles.
    unsigned __int64 seed = dxfnID(HANDSEED);
    if (bRenumber)
        seed = counter;
    else if (bClear)
        seed = 1;
    else
        seed += static_cast<unsigned __int64>(offset);
    (void)dxg_IDs(nullptr, 0, 0); // a reset: cannot fail
    CString text;
    text.Format(L"%I64X", seed);
    // The scan keeps no id of the $HANDSEED row (it names no object), so no mode moved it above.
    dxg_set_handseed(props, text, true);
    return written;
}

// Writes the seed as hex text to the first row of props and, with bRow, to the $HANDSEED row that
// dxg_header found; a null text is written as empty.
void CiMoxelDwgEngine::dxg_set_handseed(IRbl* props, const wchar_t* handseed, bool bRow)
{
    if (!handseed)
        handseed = L"";
    // Group 6 is emptied along with the new group 5 because dxg_header rejects a link row whose
    // group 6 exceeds the seed; an empty one counts as 0.
    if (props && !props->isempty()) {
        IRb row(props->getrbl()->rb);
        row.set(IRb(5, handseed, RTNONE));
        row.set(IRb(6, L"", RTNONE));
        props->setat(0, row);
    }
    if (bRow && rb5HANDSEEDrow)
        rbsetats(rb5HANDSEEDrow, gridColumnOf(L"5"), handseed, 5, true);
}
