// Snapshot audit: link values against $HANDSEED, references without an object, ids at or above the
// handle seed, and the nesting of section and block markers.
#include "MoxelDwgGrid.h"
#include "ExportGuard.h"
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgCatalogue.h"
#include "PrintMessage.h"
#include "rbutil.h"

#include <cwchar>
#include <vector>

namespace {

using E = CiMoxelDwgEngine;

using kvdwg::gridCell;
using kvdwg::gridCellString;
using kvdwg::gridColumnOf;

unsigned __int64 linkId(const resbuf* row, short code)
{
    const resbuf* rb = rbfind(row, code);
    if (!rb || rb->type == RBVOID)
        return 0;
    return dxfnID(rbstring(rb));
}

// Section and block markers must nest: every BLOCK ends before the next, every ENDBLK closes one.
class MarkerNesting {
public:
    explicit MarkerNesting(CStringArray* msgs) : m_msgs(msgs) {}
    // Row n (1-based) of kind (kvdwg::rowKind); false, with the message, when it breaks the nesting.
    bool step(int n, const resbuf* row, int kind);

private:
    bool fail(const wchar_t* format, int n, int col, const wchar_t* name = L"")
    {
        CString text;
        text.Format(format, n, col + 1, name);
        m_msgs->Add(text);
        return false;
    }

    CStringArray* m_msgs;
    const int m_colType = gridColumnOf(L"5020");
    const int m_col2 = gridColumnOf(L"2");
    CString m_section, m_block;
};

bool MarkerNesting::step(int n, const resbuf* row, int kind)
{
    switch (kind) {
    case kvdwg::kNoRowType:
        if (m_section.CompareNoCase(L"HEADER") != 0)
            return fail(L"(%d, %d) missing entity type (RTDXF0).", n, m_col2);
        break;
    case kEntitySection:
        m_section = gridCellString(row, m_col2);
        if (m_section.IsEmpty())
            return fail(L"(%d, %d) unknown SECTION.", n, m_col2);
        break;
    case kEntityBlock:
        if (!m_block.IsEmpty())
            return fail(L"(%d, %d) ENDBLK expected: %s.", n, m_colType, m_block.GetString());
        m_block = gridCellString(row, m_col2);
        break;
    case kEntityBlockEnd:
        if (m_block.IsEmpty())
            return fail(L"(%d, %d) BLOCK expected: %s.", n, m_colType, m_block.GetString());
        m_block.Empty();
        break;
    default:
        break;
    }
    return true;
}

// The rows' kinds come from the scan that named them when it scanned these rows: reading every row's
// type again cost most of the audit.
bool auditSections(const IRbl* rows, CStringArray* msgs)
{
    const rblist* ring = rows ? rows->getrbl() : nullptr;
    if (!ring)
        return true;
    MarkerNesting nesting(msgs);
    const std::vector<signed char>& kinds = kvdwg::scannedRowKinds();
    const INT_PTR count = E::arblROWS.GetSize();
    if (count > 0 && static_cast<INT_PTR>(kinds.size()) == count && E::arblROWS[0] == ring) {
        for (int r = 0; r < count; ++r)
            if (!nesting.step(r + 1, E::arblROWS[r]->rb, kinds[static_cast<size_t>(r)]))
                return false;
        return true;
    }
    // Otherwise every row's type is read: the rows' chains are walked some at a time.
    kvdwg::ColumnCells types(rows, gridColumnOf(L"5020"));
    const rblist* node = nullptr;
    const resbuf* cell = nullptr;
    for (int n = 1; types.next(&node, &cell); ++n)
        if (!nesting.step(n, node->rb, kvdwg::rowKind(cell)))
            return false;
    return true;
}

} // namespace

bool CiMoxelDwgEngine::dxg_audit(IRbl* rows, IRbl* cols, const IRbl* props, bool bAssign, CStringArray* msgs,
                                 bool bScanned, bool bQuiet)
{
    return kvguard::guarded(L"dxg_audit", false, [&]() -> bool {
        CStringArray own;
        if (!msgs)
            msgs = &own;

        if (!bScanned) {
            clearIDs(true);
            if (!dxg_header(rows, cols, props, true, nullptr)) {
                PrintMessage(L"Resulting DXG does not pass audit.", false, true, true, false);
                return false;
            }
        }
        const unsigned __int64 hs = dxfnID(HANDSEED);

        if (props && props->getrbl()) {
            const resbuf* link = props->getrbl()->rb;
            unsigned __int64 seed = linkId(link, 5);
            unsigned __int64 seedDwg = linkId(link, 6);
            if (seed != 0 && (seed != hs || (seedDwg != 0 && seedDwg > seed))) {
                msgs->Add(L"Link values do not match $HANDSEED.");
                return false;
            }
        }

        if (!bScanned) {
            if (!dxg_cols(cols)) {
                msgs->Add(L"Column audit failed.");
                return false;
            }
            if (!dxg_IDs(rows, 0x20007, 0, msgs, nullptr)) {
                msgs->Add(L"ID audit failed.");
                return false;
            }
        }

        const int colType = gridColumnOf(L"5020");
        bool result = true;
        int above = 0, at = 0, soft = 0, hard = 0;
        for (int i = 0; i < aigsALL.GetSize(); ++i) {
            GOID& g = aGOID[aigsALL[i]];
            if (i > 0 && aGOID[aigsALL[i - 1]].id == g.id)
                continue; // the first entry of an id speaks for all of them
            // Arbitrary handles are not references; an empty pointer refers to nothing.
            if ((g.kind & 0x80) || g.id == 0)
                continue;
            // Formatted only for a message: most ids need none.
            auto position = [&g]() {
                CString text;
                text.Format(L"(%d, %d) ", g.row + 1, g.col + 1);
                return text;
            };
            // The seed is the next handle to give out: an object holding it collides with the next new one.
            if (g.id >= hs) {
                CString text;
                text.Format(g.id == hs ? L"At HANDSEED: %I64X" : L"Above HANDSEED: %I64X", g.id);
                msgs->Add(position() + text);
                ++(g.id == hs ? at : above);
                result = false;
            }
            if (g.kind & 0x01)
                continue;
            // No handle sorts first: no object of the grid has this id. Every reference to it is marked,
            // so that assigning leaves none of them dangling.
            for (int k = i; k < aigsALL.GetSize() && aGOID[aigsALL[k]].id == g.id; ++k) {
                GOID& ref = aGOID[aigsALL[k]];
                ref.flags |= 0x01;
                ref.idnew = 0;
            }
            const bool hardReference = (g.kind & 0x10) != 0;
            if (hardReference) {
                ++hard;
                result = false;
            } else {
                ++soft;
            }
            if (hardReference || !bQuiet) {
                CString text;
                text.Format(L"%s %s: %s%I64X", gridCellString(g.rb, colType).GetString(),
                            dxg_colname(g.code, g.n, true).GetString(), hardReference ? L"HARD " : L"", g.id);
                msgs->Add(position() + text);
            }
        }
        if (soft + hard > 0) {
            CString text;
            text.Format(L"%d pointer or owner IDs found without a matching handle (%d hard).", soft + hard, hard);
            PrintMessage(text, false, false, true, false);
        }
        if (above > 0) {
            CString text;
            text.Format(L"%d IDs above HANDSEED.", above);
            PrintMessage(text, false, false, true, false);
        }
        if (at > 0)
            PrintMessage(L"An ID equals HANDSEED, the next handle to give out.", false, false, true, false);

        if (bAssign) {
            // Every change is listed, a cleared reference too; assigning repairs soft references but
            // does not turn a failed audit into a pass.
            for (int i = 0; i < aGOID.GetSize(); ++i) {
                GOID& g = aGOID[i];
                if (!(g.flags & 0x01))
                    continue;
                resbuf* cell = const_cast<resbuf*>(gridCell(g.rb, g.col));
                CString text;
                text.Format(L"(%d, %d)  group %s assigned %I64X (%I64X)", g.row + 1, g.col + 1,
                            dxg_colname(g.code, g.n, true).GetString(), g.idnew, g.id);
                msgs->Add(text);
                if (cell) {
                    int listIndex = g.n;
                    if (g.col >= 0 && g.col < adxnCOLUMNS.GetSize())
                        listIndex -= static_cast<int>(adxnCOLUMNS[g.col]);
                    if (!dxg_idset(cell, g.idnew, dxftypebasic(cell->type), listIndex < 0 ? 0 : listIndex)) {
                        msgs->Add(L"  could not assign: the cell keeps its id");
                        result = false;
                    }
                }
            }
            result = auditSections(rows, msgs) && result;
        } else if (result) {
            result = auditSections(rows, msgs);
        }

        if (!bScanned)
            clearIDs(false);
        return result;
    });
}
