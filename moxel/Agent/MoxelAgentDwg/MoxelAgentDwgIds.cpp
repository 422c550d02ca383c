// Object ids of a drawing grid: the audit of handles, keys and group lists, the id lists and the
// Object ID Offset dialog's operations, and the insert of a sample object row. The id tables and the
// handle arithmetic are the drawing engine's; this side checks, asks and reports.
#include "CiMoxelAgentDwg.h"

#include "CiDwgHandleDlg.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelRblUtil.h"
#include "MoxelAgentDwgModule.h"
#include "MoxelDwgCatalogue.h"
#include "PrintMessage.h"
#include "rbutil.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace {

using E = CiMoxelDwgEngine;

// Grids this large are only given their missing handles: the full audit would take too long.
const int kAuditRowLimit = 102400;

// A null pointer counts as void too, so a lookup that finds no cell and a cell that is blank give
// callers the same answer.
bool isVoid(const resbuf* rb)
{
    return !rb || rb->type == RBVOID || rb->type == RBVOIDRUN;
}

// Column -1, which GridColumns::find gives for an absent column, yields empty text. Callers can
// therefore read an optional column such as .key without first testing that the grid has it.
CString cellText(const resbuf* row, int column)
{
    if (column < 0)
        return CString();
    const resbuf* rb = rbfindnth(row, unsigned(column), true);
    return isVoid(rb) ? CString() : rbstring(rb);
}

CString columnName(const IRb& desc)
{
    return desc.bfind(1) ? (CString)desc.find(1) : CString();
}

// The grid's columns with their group codes (-1: a bookkeeping column).
struct GridColumns {
    // names and codes run in parallel, and their index is the cell's position in a row. Whoever
    // adds a column must extend both, as DataInsert does.
    CStringArray names;
    CArray<short, short> codes;
    // Positions of the columns the audit needs; -1 means absent. They are set at the end of read,
    // so they are still -1 when read fails.
    int type = -1, handle = -1, name = -1, key = -1, ordinals = -1;
    // Changes nothing but the wording of the message in checkOrdinals.
    bool ordinalsHidden = false;

    int find(const wchar_t* wanted) const
    {
        for (int i = 0; i < names.GetSize(); ++i)
            if (names[i] == wanted)
                return i;
        return -1;
    }

    // False after adding the message for a column name that is no group code.
    bool read(IRbl* columns, CStringArray* messages)
    {
        const rblist* head = columns->getrbl();
        const rblist* node = head;
        // The list is a ring, so the walk ends on coming back to head; i == 0 lets the first node
        // through. A null head, an empty list, skips the loop. The other row loops here work the
        // same way.
        for (int i = 0; node && (i == 0 || node != head); ++i, node = node->next) {
            IRb desc(node->rb);
            CString n = columnName(desc);
            short code = -1;
            // A name without a leading dot must be spelled exactly as its number prints. "005" is
            // refused even if it parses as 5, because 5 formats as "5", and a later find(L"5")
            // would miss the column.
            if (n.Left(1) != L".") {
                CString canonical;
                if (dxfparsegc(n.GetString(), &code))
                    canonical.Format(L"%d", code);
                if (canonical != n || !dxfisgc(code)) {
                    CString text;
                    text.Format(L"Unexpected DXF column name: %s", n.GetString());
                    messages->Add(text);
                    return false;
                }
            } else if (n == L".ordinals") {
                ordinalsHidden = desc.bfind(296) && (int)desc.find(296) != 0;
            }
            names.Add(n);
            codes.Add(code);
        }
        // Looked up after the loop, so the columns may stand in whatever order the grid has them.
        type = find(L"5020");
        handle = find(L"5");
        name = find(L"2");
        key = find(L".key");
        ordinals = find(L".ordinals");
        return true;
    }
};

// One run of the audit over the rows; the messages tell each problem.
class Audit {
public:
    // cols is kept by reference and the lists by pointer, so they must outlive the audit. With
    // auditing off, the run skips the checks of handles, keys and group lists and just deals with
    // missing handles.
    Audit(IRbl* rows, IRbl* links, const GridColumns& cols, bool assign, bool auditing, CStringArray* messages)
        : m_rows(rows), m_links(links), m_cols(cols), m_assign(assign), m_auditing(auditing), m_msgs(messages)
    {
    }

    // False when the structure stops the audit (missing type, section name, block nesting).
    bool run()
    {
        // Rows must be visited in grid order: the current section and the open block carry over
        // from one row to the next.
        rblist* head = m_rows->getrbl();
        rblist* node = head;
        for (int r = 0; node && (r == 0 || node != head); ++r, node = node->next)
            if (!row(node->rb, r))
                return false;
        return true;
    }

    // Counts distinct ids, because a duplicate adds no entry to the map. Handles assigned during
    // the run are included.
    int handles() const { return (int)m_handles.size(); }

private:
    // Takes zero-based positions and shows them one-based: row 0, column 4 is written as "(1, 5)".
    // The arguments go through a C variable argument list, so strings are passed as GetString()
    // pointers.
    void add(int r, int c, const wchar_t* format, ...)
    {
        CString where;
        where.Format(L"(%d, %d) ", r + 1, c + 1);
        va_list args;
        va_start(args, format);
        CString text;
        text.FormatV(format, args);
        va_end(args);
        m_msgs->Add(where + text);
    }

    bool row(resbuf* rb, int r)
    {
        const CString type = cellText(rb, m_cols.type);
        // Header variables have no entity type, so a blank type is accepted there. m_section
        // starts out empty, which means the first row needs a type.
        if (type.IsEmpty() && m_section != L"HEADER") {
            add(r, m_cols.type, L"missing entity type (RTDXF0).");
            return false;
        }
        const entity_info* info = get_entity_info(type, m_section);
        CString handle = cellText(rb, m_cols.handle);
        switch (info->kind) {
        case kEntitySection:
            // The section is stored before the remaining checks because get_entity_info and
            // missingHandle decide by it for the rows that follow.
            m_section = cellText(rb, m_cols.name);
            if (m_section.IsEmpty()) {
                add(r, m_cols.name, L"unknown SECTION.");
                return false;
            }
            // A section row joins the other structural rows here: it is told off for carrying a
            // handle, then returns before the handle, key and group list checks.
            [[fallthrough]];
        case kEntitySectionEnd:
        case kEntityTableMarker:
        case kEntityEof:
            // A TABLE row may carry a handle in DXF, hence the exception.
            if (!handle.IsEmpty() && type != L"TABLE")
                add(r, m_cols.handle, L"Unexpected handle %s on %s.", handle.GetString(), type.GetString());
            return true;
        case kEntityBlock:
            if (!m_block.IsEmpty()) {
                add(r, m_cols.type, L"BLOCK/ENDBLK expected: %s.", m_block.GetString());
                return false;
            }
            m_block = cellText(rb, m_cols.name);
            // An unnamed block still has to count as open, since an empty m_block means that no
            // block is. The asterisk stands in for the name until the ENDBLK row.
            if (m_block.IsEmpty())
                m_block = L"*";
            break;
        case kEntityBlockEnd:
            if (m_block.IsEmpty()) {
                add(r, m_cols.type, L"BLOCK expected: %s.", m_block.GetString());
                return false;
            }
            m_block.Empty();
            break;
        default:
            break;
        }
        // A duplicate under assignment is treated from here on as a row without a handle, so
        // missingHandle can give it a new one in the same pass. With 2A on two rows, the first
        // keeps it and the second draws from the handseed.
        if (!handle.IsEmpty() && m_auditing && !checkHandle(rb, r, handle))
            handle.Empty();
        if (handle.IsEmpty())
            missingHandle(rb, r, type);
        if (m_auditing) {
            checkKey(rb, r);
            checkOrdinals(rb, r);
        }
        return true;
    }

    // False when the handle is a duplicate that the assignment cleared.
    bool checkHandle(resbuf* rb, int r, const CString& handle)
    {
        // An id of 0 from text that does not begin with 0 is taken as unreadable text. The row
        // still goes on to the duplicate check, under id 0.
        const unsigned __int64 id = dxfnID(handle);
        if (id == 0 && handle.Left(1) != L"0")
            add(r, m_cols.handle, L"Invalid handle %s.", handle.GetString());
        auto found = m_handles.find(id);
        if (found == m_handles.end()) {
            m_handles.emplace(id, r);
            return true;
        }
        // Both rows are named, the first holder from the map and the current one. A third row with
        // the same handle names the first holder again.
        add(found->second, m_cols.handle, L"Duplicate handle %s.", handle.GetString());
        add(r, m_cols.handle, L"Duplicate handle %s%s.", handle.GetString(), m_assign ? L" (cleared)" : L"");
        // Without assignment the handle stays in place, and true keeps the caller from also
        // reporting it as missing.
        if (!m_assign)
            return true;
        if (m_cols.key >= 0)
            (void)rbsetatv(rb, m_cols.key, true);
        return false;
    }

    // Reports or assigns a missing handle.
    void missingHandle(resbuf* rb, int r, const CString& type)
    {
        // Rows in other sections, such as HEADER, are passed over without a message.
        static const wchar_t* const kHandled[] = {L"ENTITIES", L"BLOCKS", L"TABLES", L"OBJECTS"};
        bool handled = false;
        for (const wchar_t* s : kHandled)
            handled = handled || m_section == s;
        // A DIMSTYLE table entry has its handle in group 105 rather than group 5, so an empty cell
        // in the group 5 column is normal for it.
        if (!handled || type == L"DIMSTYLE")
            return;
        if (!m_assign) {
            add(r, m_cols.handle, L"handle missing.");
            return;
        }
        CString handle;
        // The engine draws the handle from the shared HANDSEED, passed by address. DataAudit has
        // already made sure that the seed exists and lies above the handles of the typed rows.
        if (!assign_entity_handle(&handle, &E::HANDSEED)) {
            add(r, m_cols.handle, L"handle not assigned: the handseed %s cannot give one.", E::HANDSEED.GetString());
            return;
        }
        (void)rbsetats(rb, m_cols.handle, handle, 5, true);
        // The seed is passed on to the links after each assignment, not once at the end, so it
        // keeps up with the handles even if a later row stops the audit.
        E::dxg_set_handseed(m_links, E::HANDSEED, true);
        // Recorded like a handle read from the grid, so a full audit reports a later row that
        // holds the same one.
        m_handles.emplace(dxfnID(handle), r);
        add(r, m_cols.handle, L"handle assigned %s.", handle.GetString());
    }

    // Works as checkHandle does: the first row keeps the key and later ones are reported, and
    // blanked when assigning. No new key is made. Keys are compared as text, so case counts.
    void checkKey(resbuf* rb, int r)
    {
        const CString key = cellText(rb, m_cols.key);
        if (key.IsEmpty())
            return;
        auto found = m_keys.find(key);
        if (found == m_keys.end()) {
            m_keys.emplace(key, r);
            return;
        }
        add(found->second, m_cols.key, L"Duplicate key %s.", key.GetString());
        add(r, m_cols.key, L"Duplicate key %s%s.", key.GetString(), m_assign ? L" (cleared)" : L"");
        if (m_assign)
            (void)rbsetatv(rb, m_cols.key, true);
    }

    // The .ordinals cell holds the row's group codes, separated by commas. A column with a value
    // whose code is not in that list is reported; columns without a value are passed over.
    void checkOrdinals(const resbuf* rb, int r)
    {
        if (m_cols.ordinals < 0)
            return;
        const CString ordinals = cellText(rb, m_cols.ordinals);
        if (ordinals.IsEmpty()) {
            add(r, m_cols.ordinals, L"Missing DXF group codes: %s.", ordinals.GetString());
            return;
        }
        // The added commas make the search match whole codes. "10,40" becomes ",10,40,", in which
        // ",40," is found but ",4," is not.
        const CString list = L"," + ordinals + L",";
        for (int c = 0; c < m_cols.codes.GetSize(); ++c) {
            const short code = m_cols.codes[c];
            if (code < 0 || cellText(rb, c).IsEmpty())
                continue;
            CString item;
            // The type column is coded RTDXF0 in the grid but stands as 0 in the list, which is
            // also how DataInsert writes it.
            item.Format(L",%d,", code == RTDXF0 ? 0 : code);
            if (list.Find(item) < 0)
                add(r, c, L"Non-default value has group code (%d) missing from DXF list%s: \n\n%s.",
                    code == RTDXF0 ? 0 : code, m_cols.ordinalsHidden ? L" (hidden)" : L"", ordinals.GetString());
        }
    }

    IRbl* m_rows;
    IRbl* m_links;
    const GridColumns& m_cols;
    const bool m_assign;
    const bool m_auditing;
    CStringArray* m_msgs;
    // Name from the latest SECTION row. It is not reset at the section's end and holds until the
    // next SECTION row.
    CString m_section;
    // Empty when no block is open.
    CString m_block;
    // Maps an id to the row that first held it, so that a duplicate can name both rows.
    std::unordered_map<unsigned __int64, int> m_handles;
    std::map<CString, int> m_keys;
};

// A seed at or below a handle of the grid would hand out that handle again: it is raised above the
// largest one before any is assigned.
void raiseStaleHandseed(IRbl* rows, int handleColumn, int typeColumn, IRbl* links, CStringArray* messages)
{
    unsigned __int64 largest = 0;
    const rblist* head = rows->getrbl();
    const rblist* node = head;
    for (int r = 0; node && (r == 0 || node != head); ++r, node = node->next)
        if (!cellText(node->rb, typeColumn).IsEmpty()) // header variables carry the seed itself
            largest = std::max(largest, dxfnID(cellText(node->rb, handleColumn)));
    // The seed is the next handle to give, so being equal to the largest is not enough. With a
    // largest handle of 2F, a seed of 2F is raised to 30, while a seed of 30 stays.
    if (dxfnID(E::HANDSEED) > largest)
        return;
    CString raised, text;
    raised.Format(L"%I64X", largest + 1);
    text.Format(L"HANDSEED %s raised to %s, above the largest handle.", E::HANDSEED.GetString(), raised.GetString());
    messages->Add(text);
    E::HANDSEED = raised;
    E::dxg_set_handseed(links, E::HANDSEED, true);
}

// Ids that point at no handle, each named; with assign each is cleared in its cell.
void auditDanglingIds(bool assign, CStringArray* messages)
{
    // Kept apart from messages at first, because the heading that gives the count is printed
    // before the lines are appended. The heading appears even when the count is 0.
    CStringArray found;
    // aigsALL lists positions in aGOID, with equal ids next to each other, and must be filled by
    // dxg_IDs beforehand. The loop takes one run of equal ids at a time.
    for (int k = 0; k < E::aigsALL.GetSize();) {
        const GOID& first = E::aGOID[E::aigsALL[k]];
        int next = k + 1;
        while (next < E::aigsALL.GetSize() && E::aGOID[E::aigsALL[next]].id == first.id)
            ++next;
        // Just the first entry of the run is tested, so this relies on a handle sorting ahead of
        // references to it. If 3B appears twice and the first entry has neither bit, both are
        // listed. Id 0 is an empty reference and is passed over.
        if (!(first.kind & 0x1) && !(first.kind & 0x80) && first.id != 0) {
            for (int j = k; j < next; ++j) {
                GOID& g = E::aGOID[E::aigsALL[j]];
                CString text;
                text.Format(L"(%d, %d) %s %s: %I64X", g.row + 1, g.col + 1, cellText(g.rb, E::msciCOLUMNS[L"5020"]).GetString(),
                            E::dxg_colname(g.code, g.n, true).GetString(), g.id);
                found.Add(text);
                if (assign && g.col >= 0) {
                    resbuf* cell = rbfindnth(g.rb, unsigned(g.col), true);
                    // g.n less the column's starting number gives the item's place in the cell's
                    // list: 3 in a column that starts at 1 is item 2. A column beyond adxnCOLUMNS
                    // counts from 0, and a negative result is raised to 0.
                    int listIndex = g.n - (g.col < E::adxnCOLUMNS.GetSize() ? int(E::adxnCOLUMNS[g.col]) : 0);
                    (void)E::dxg_idset(cell, 0, cell ? dxftypebasic(cell->type) : short(RTSTR), listIndex < 0 ? 0 : listIndex);
                }
            }
        }
        k = next;
    }
    CString count;
    count.Format(L"%s%d pointer or owner IDs without a matching handle:", assign ? L"Clearing " : L"Found ",
                 (int)found.GetSize());
    PrintMessage(count, false, false, true);
    messages->Append(found);
}

// The caller's messages list (or the stand-in when none is given), emptied.
CStringArray* emptied(CStringArray* messages, CStringArray* own)
{
    // The result may point to the caller's local list, so it is good just for that call. Emptying
    // it matters to DataAudit, which later takes an empty list to mean that nothing was reported.
    CStringArray* list = messages ? messages : own;
    list->RemoveAll();
    return list;
}

// The link record of a list, or an empty one.
IRb linkRecord(IRbl* links)
{
    if (!links || links->isempty())
        return IRb();
    // Moves the list's current position to the top, a side effect for a caller that is stepping
    // through links.
    links->top();
    return links->get();
}

// Clears the engine's working state when the operation ends, however it ends.
struct EngineData {
    // The engine's state is static and shared between operations, so it is cleared at both ends. A
    // copy's destructor would clear it in mid-operation, hence the deleted copies.
    EngineData() { E::clearData(); }
    ~EngineData() { E::clearData(); }
    EngineData(const EngineData&) = delete;
    EngineData& operator=(const EngineData&) = delete;
};

// The offset dialog's choice, read into the engine's terms.
struct OffsetChoice {
    unsigned __int64 threshold = 1;
    // Signed, as ids may move down as well as up. When reassigning, a positive value is the first
    // new id instead.
    __int64 offset = 0;
    bool clear = false;
    bool reassign = false;
    int hardSoft = 0;
    // 0x1 stands for handles, 0x2 for owners, 0x4 for pointers and 0x80 for arbitrary references.
    // Switching off owners and pointers, for example, turns 0x187 into 0x181.
    IDFLAG mask = 0x187;
    bool dryRun = true;
};

// Shows the dialog with the current handseed; false on Cancel.
bool askOffset(OffsetChoice* choice)
{
    // The values are static and shared with the dialog. The handseed is refreshed here, so
    // dxg_header must have run before.
    CiDwgHandleDlg::s_values.handseed = E::HANDSEED;
    CiDwgHandleDlg dlg;
    {
        AgentDwgResources resources;
        if (dlg.DoModal() != IDOK)
            return false;
    }
    const CiDwgHandleDlg::Values& v = CiDwgHandleDlg::s_values;
    // The dialog accepted both numbers before it closed.
    (void)CiDwgHandleDlg::ParseThreshold(v.threshold, &choice->threshold);
    (void)CiDwgHandleDlg::ParseOffset(v.offset, &choice->offset);
    choice->clear = v.clear != FALSE;
    // Clear wins when both boxes are ticked.
    choice->reassign = v.reassign != FALSE && !choice->clear;
    choice->mask = 0x187;
    if (!v.owners)
        choice->mask &= ~0x2;
    if (!v.pointers)
        choice->mask &= ~0x4;
    if (!v.handles)
        choice->mask &= ~0x1;
    if (!v.arbitrary)
        choice->mask &= ~0x80;
    choice->hardSoft = v.hardSoft;
    choice->dryRun = dlg.m_bDryRun;
    return true;
}

// Every object handle of the grid; false when the scan was cancelled.
bool allHandles(IRbl* rows, std::unordered_set<unsigned __int64>* handles)
{
    // Scans with handles alone and copies the ids out before the reset. It has to run before the
    // main scan of DataHandles, whose results that reset would discard.
    const bool scanned = E::dxg_IDs(rows, 0x1, 0);
    for (int h = 0; scanned && h < E::aigsHANDLE.GetSize(); ++h)
        handles->insert(E::aGOID[E::aigsHANDLE[h]].id);
    (void)E::dxg_IDs(nullptr, 0, 0); // a reset: cannot fail
    return scanned;
}

// Why the offset cannot be applied to the scanned ids, or empty: no id may reach 0 or below, run
// past 64 bits, or land on the handle of an object that stays where it is.
CString offsetRefusal(const OffsetChoice& c, const std::unordered_set<unsigned __int64>& handles)
{
    // Clearing gives out no new ids, and a zero offset moves none, so nothing can collide.
    if (c.clear || (c.offset == 0 && !c.reassign))
        return CString();
    if (c.threshold == 0)
        return L"Offset refused: a threshold of 0 would give empty references an ID.";
    if (c.reassign && !(c.mask & 0x1))
        return L"Offset refused: Reassign IDs needs Handles; without them every selected reference would be cleared.";
    // Handles that will move free their numbers, so landing on one is allowed. With 10 and 11 both
    // moving up by 1, 10 may become 11 because 11 becomes 12; if 11 stayed behind, the offset
    // would be refused.
    std::unordered_set<unsigned __int64> moving;
    for (int i = 0; i < E::aGOID.GetSize(); ++i) {
        const GOID& g = E::aGOID[i];
        if (g.id >= c.threshold && g.id != 0 && (g.kind & 7) == 1)
            moving.insert(g.id);
    }
    // Reassigned handles are numbered in aGOID order from the offset, or from 1 when the offset is
    // zero or negative.
    unsigned __int64 counter = c.offset > 0 ? (unsigned __int64)c.offset : 1;
    CString text;
    for (int i = 0; i < E::aGOID.GetSize(); ++i) {
        const GOID& g = E::aGOID[i];
        if (g.id < c.threshold || g.id == 0)
            continue;
        unsigned __int64 to;
        if (c.reassign) {
            if ((g.kind & 7) != 1)
                continue; // references follow their handle
            to = counter++;
        } else if (c.offset < 0 ? g.id <= (unsigned __int64)(-(c.offset + 1)) : g.id > ~0ULL - (unsigned __int64)c.offset) {
            text.Format(L"Offset refused: ID %I64X would leave the range of IDs.", g.id);
            return text;
        } else {
            // A negative offset works through unsigned wraparound: 30 plus the cast of minus 10,
            // both hex, gives 20.
            to = g.id + (unsigned __int64)c.offset;
        }
        if (handles.count(to) && !moving.count(to)) {
            text.Format(L"Offset refused: ID %I64X would become %I64X, the handle of an object outside the selection.",
                        g.id, to);
            return text;
        }
    }
    return CString();
}

// After a stored offset the handseed must stay above every id of the grid.
void keepHandseedAbove(IRbl* rows, IRbl* links)
{
    // Scans again because the grid now holds the moved ids. All the kinds in the mask count, so
    // the seed also clears references that match no handle. If the scan fails, the seed is left
    // alone.
    if (!E::dxg_IDs(rows, 0x187, 0))
        return;
    // Read before the reset on the next line, which discards the scan.
    const unsigned __int64 largest = E::sGKEYS.maxId;
    (void)E::dxg_IDs(nullptr, 0, 0);
    const unsigned __int64 seed = dxfnID(linkRecord(links).bfind(5) ? (CString)linkRecord(links).find(5) : CString());
    if (seed > largest)
        return;
    CString text;
    text.Format(L"%I64X", largest + 1);
    E::dxg_set_handseed(links, text, true);
}

// The ids of the chosen kinds on the selected rows, and the message that lists them.
void collectIds(IRbl* rows, const CArray<long, long>& selected, IDFLAG kinds, int hardSoft, int ordinals,
                CArray<unsigned __int64, unsigned __int64>* ids)
{
    CString items;
    for (int s = 0; s < selected.GetSize(); ++s) {
        const long r = selected[s];
        // Selected row numbers outside the scanned rows are skipped, though the count of rows in
        // the message still includes them.
        if (r < 0 || r >= (long)E::arblROWS.GetSize())
            continue;
        const resbuf* row = E::arblROWS[r]->rb;
        // The three arrays are parallel: entry k of each describes the same id.
        CArray<unsigned __int64, unsigned __int64> rowIds;
        CArray<short, short> codes;
        CArray<int, int> occurrences;
        const CString order = cellText(row, ordinals);
        if (!E::dxg_getIDs(rowIds, codes, occurrences, row, order, kinds, hardSoft, false))
            continue;
        for (int k = 0; k < rowIds.GetSize(); ++k) {
            CString item;
            // The separator depends on ids still being empty, so it is chosen before the id is
            // added, and ids must arrive empty.
            item.Format(L"%s%s=%I64X", ids->IsEmpty() ? L" " : L", ",
                        E::dxg_colname(codes[k], occurrences[k], true).GetString(), rowIds[k]);
            items += item;
            ids->Add(rowIds[k]);
        }
    }
    CString text;
    text.Format(L"%d IDs selected from %d rows: ", (int)ids->GetSize(), (int)selected.GetSize());
    PrintMessage(text + items, false, false, true);
}

// Counts distinct ids, whereas auditDanglingIds lists each reference. If 3B is used twice and 40
// once, without handles, this gives 2 where the other lists 3. It relies on the same sorting.
int danglingIds()
{
    int count = 0;
    for (int k = 0; k < E::aigsALL.GetSize(); ++k) {
        const GOID& g = E::aGOID[E::aigsALL[k]];
        if (g.id != 0 && (k == 0 || E::aGOID[E::aigsALL[k - 1]].id != g.id) && !(g.kind & 0x81))
            ++count;
    }
    return count;
}

} // namespace

bool CiMoxelAgentDwg::DataAudit(CDocument*, IRbl* links, IRbl* rows, IRbl* columns, bool assign,
                                CStringArray* messages)
{
    CStringArray own;
    messages = emptied(messages, &own);
    if (!rows || !columns)
        return false;
    // Just an assigning run on a grid of 102400 rows or more is cut short; a run that only reports
    // is complete at any size.
    const bool auditing = !(assign && rows->count() >= kAuditRowLimit);
    CString text;
    // Stays a format string until dxg_header has told whether the DXF is full or partial. In the
    // other branch %%s survives the first Format as %s for the same purpose.
    if (!assign)
        text = L"Auditing %s DXF file.";
    else
        text.Format(L"%s %%s DXF file.", auditing ? L"Auditing and assigning handles for" : L"Assigning handles for");

    EngineData data;
    // The columns are read first: a grid with occurrence columns is named as such, not just refused.
    GridColumns cols;
    if (!cols.read(columns, messages) || !E::dxg_header(rows, columns, links, true, messages) || !E::dxg_cols(columns))
        return false;
    CString opening;
    opening.Format(text, E::bFULLDXF ? L"full" : L"partial");
    PrintMessage(opening, true, false, true);
    if (assign && E::HANDSEED.IsEmpty()) {
        messages->Add(L"HANDSEED not found. Cannot assign handles.");
        return false;
    }
    if (cols.type < 0 || cols.name < 0)
        return false;
    if (cols.handle < 0) {
        messages->Add(L"No handles (group 5) to audit.");
        return false;
    }
    // Must come before the audit, which starts drawing handles from the seed at the first row that
    // lacks one.
    if (assign)
        raiseStaleHandseed(rows, cols.handle, cols.type, links, messages);
    Audit audit(rows, links, cols, assign, auditing, messages);
    if (!audit.run())
        return false;
    CString count;
    count.Format(L"%d handles found.", audit.handles());
    PrintMessage(count, true, false, true);

    // Assigning a handle or raising the seed also leaves a message. A run that did either
    // therefore skips this stage, and dangling ids are cleared just in a run whose row audit had
    // nothing to say.
    if (auditing && messages->IsEmpty() && E::bFULLDXF) {
        CStringArray engine;
        if (!E::dxg_IDs(rows, 0x187, 0, &engine))
            messages->Add(L"ID audit failed.");
        if (!engine.IsEmpty())
            PrintMessage(engine, true, false, true);
        // Works on the ids that the scan above left in the engine, so it cannot be moved ahead of
        // it.
        auditDanglingIds(assign, messages);
        (void)E::dxg_audit(rows, columns, links, assign, messages, true, false);
    }
    // True means that the audit ran to its end, not that it found nothing; the findings are in
    // messages.
    return true;
}

bool CiMoxelAgentDwg::DataHandles(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns, unsigned command,
                                  CStringArray* messages, bool* dryRun, const CArray<long, long>& selected)
{
    CStringArray own;
    messages = emptied(messages, &own);
    if (!rows || !columns)
        return false;
    GridColumns cols;
    CStringArray ignored;
    (void)cols.read(columns, &ignored);
    // Searched by name because read may have stopped at a bad column before setting its own
    // ordinals member.
    const int ordinals = cols.find(L".ordinals");

    EngineData data;
    // Set after data is constructed, so that its clearing of the engine cannot undo this.
    E::m_pDoc = doc;
    if (!E::dxg_header(rows, columns, links, true, messages))
        return false;

    // Command 41423 asks for an offset and may change the grid. The others list the ids on the
    // selected rows.
    const bool offset = command == 41423;
    OffsetChoice choice;
    IDFLAG kinds = 7;
    if (offset) {
        if (!askOffset(&choice))
            return false;
        kinds = choice.reassign ? 1 : 7;
    } else {
        choice.hardSoft = E::bHandlesHard ? 1 : 0;
        // mask decides what is scanned across the grid, kinds what is read from the selected rows.
        // 41421 takes owners (2), 41422 pointers (4), and other commands all three kinds (7).
        choice.mask = command == 41420 ? 0x187 : 0x1;
        kinds = command == 41421 ? 2 : command == 41422 ? 4 : 7;
        choice.dryRun = true;
    }
    // Filled in before the checks below, so the caller has it even after a refusal, but not after
    // Cancel.
    if (dryRun)
        *dryRun = choice.dryRun;
    // Arbitrary references alone do not make a selection: with the other three boxes off the mask
    // is 0x180, which leaves 0 here.
    if (!(choice.mask & 0x7)) {
        AfxMessageBox(L"No selection", MB_OK | MB_ICONINFORMATION);
        return false;
    }

    if (!E::dxg_cols(columns))
        return false;
    std::unordered_set<unsigned __int64> handles;
    if (offset && !allHandles(rows, &handles))
        return false;
    CStringArray problems;
    if (!E::dxg_IDs(rows, choice.mask | 0x100, choice.hardSoft, &problems)) {
        if (!problems.IsEmpty()) {
            PrintMessage(problems, false, false, true);
            PrintMessage(L"Unexpected object IDs. See output window for details.", false, true, true);
        }
        return false;
    }
    if (offset) {
        // Tested before anything is stored, so a refusal leaves the grid's ids as they were.
        const CString refusal = offsetRefusal(choice, handles);
        if (!refusal.IsEmpty()) {
            PrintMessage(refusal, false, true, true);
            return false;
        }
    }

    CArray<unsigned __int64, unsigned __int64> ids;
    if (!offset)
        collectIds(rows, selected, kinds, choice.hardSoft, ordinals, &ids);

    CString total;
    total.Format(L"Total IDs in drawing: %d.", (int)E::aigsALL.GetSize());
    PrintMessage(total, false, false, true);
    if (offset) {
        CString what;
        what.Format(L"Selecting IDs at or above %I64X to%s 0x%I64X%s", choice.threshold,
                    choice.reassign ? L" reassign from" : L" offset by", choice.offset,
                    choice.dryRun ? L" (DRY RUN)" : L"");
        PrintMessage(what, false, false, true);
    } else if (int dangling = danglingIds()) {
        CString warning;
        warning.Format(L"WARNING: %d pointer or owner IDs found without matching handles. Audit the drawing for a list.",
                       dangling);
        PrintMessage(warning, false, false, true);
    }

    if (!offset && ids.IsEmpty()) {
        PrintMessage(L"No IDs on selected item.", true, false, true);
        return false;
    }
    // An offset passes an empty ids and selects by threshold; the other commands pass the ids
    // collected from the rows.
    const bool applied = E::dxg_offset_handles(ids, choice.threshold, choice.offset, choice.clear, choice.reassign,
                                               !offset, choice.dryRun, kinds, links, command, messages);
    // Comes after the ids are stored, since the new seed is worked out from a fresh scan. A dry
    // run leaves both the seed and the modified flag alone.
    if (offset && !choice.dryRun) {
        keepHandseedAbove(rows, links);
        if (doc)
            doc->SetModifiedFlag(TRUE);
    }
    // The engine's result decides the answer for an offset alone; a listing that got this far
    // succeeds.
    return applied || !offset;
}

bool CiMoxelAgentDwg::DataInsert(CDocument*, IRbl* links, IRbl* rows, IRbl* columns, const wchar_t* type, bool flag)
{
    if (!rows || !columns)
        return false;
    IRb link = linkRecord(links);
    linkGetSettings(&link);
    IRb sample(get_entity_new(type, !flag));
    if (sample.isempty()) {
        CString text;
        text.Format(L"Insert: no sample object for the type %s.", type ? type : L"");
        PrintMessage(text, true, true, true);
        return false;
    }
    GridColumns cols;
    CStringArray ignored;
    (void)cols.read(columns, &ignored);

    // Starts with one void cell per column, so that a group can be placed by column position
    // whatever its order in the sample.
    IRb row;
    for (int c = 0; c < cols.names.GetSize(); ++c)
        row.appendvoid(false);
    CString order;
    for (const resbuf* g = sample.getrb(); g; g = g->next) {
        const short code = g->type == RTDXF0 ? 0 : g->type;
        CString item;
        item.Format(order.IsEmpty() ? L"%d" : L",%d", code);
        order += item;
        CString name;
        // Group 0 is looked up under the number of RTDXF0, the name of the type column, although
        // the order list shows it as 0.
        name.Format(L"%d", code == 0 ? int(RTDXF0) : int(code));
        int c = cols.find(name);
        if (c < 0) {
            IRb desc;
            if (!E::dxfColumn(&desc, code == 0 ? short(RTDXF0) : code, 0, cols.names.GetSize() + 1, m_bCombinePoints)) {
                CString text;
                text.Format(L"Insert: no column can be made for group %d.", code);
                PrintMessage(text, true, true, true);
                return false;
            }
            // The column list, the existing rows, names, codes and the new row all grow by one
            // together; otherwise positions would no longer agree between them.
            columns->append(desc);
            (void)CiMoxelRblUtil::rblAppendVoidCol(rows);
            cols.names.Add(name);
            cols.codes.Add(code);
            row.appendvoid(false);
            c = cols.names.GetSize() - 1;
        }
        const resbuf* cell = rbfindnth(row.getrb(), unsigned(c), true);
        // The first group of a code fills the void cell. A later one with the same code, a second
        // group 10 for instance, finds it taken and is combined into it.
        if (isVoid(cell)) {
            // The chain is taken out of row for the change, and row is then rebuilt from head,
            // which must happen before the next group is placed.
            resbuf* head = row.getrb(true);
            (void)rbsetat(head, g, c, true);
            row = IRb(&head);
        } else if (!DxfCombineChunks(&row, c, g, code)) {
            return false;
        }
    }
    // Written last, once the codes of the whole sample are known. New columns go at the end, so
    // the position found by read still holds.
    if (cols.ordinals >= 0) {
        resbuf* head = row.getrb(true);
        (void)rbsetats(head, cols.ordinals, order, RTSTR, true);
        row = IRb(&head);
    }
    rows->insert(row, false, true);
    return true;
}
