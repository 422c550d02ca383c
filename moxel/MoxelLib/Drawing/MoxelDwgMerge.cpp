// Merge: a DWP patch applied to a copy of a base snapshot grid (handle seed checks, id translation,
// the records carried in, the result audited), and the file-level merge of a patch against the
// other side's patch written to the drawing through the drawing agent.
#include "MoxelDwgGrid.h"
#include "MoxelDwgCatalogue.h"
#include "ExportGuard.h"
#include "MoxelDwgRing.h"
#include "MoxelDwgSequence.h"
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgMergeWork.h"
#include "MoxelDwgPatchFormat.h"
#include "CiMoxelAgent.h"
#include "CiMoxelEngine.h"
#include "DrawingConnections.h"
#include "CiDxRepo.h"
#include "CiMoxelState.h"
#include "PATCHINFO.h"
#include "PrintMessage.h"
#include "ifu.h"
#include "rbutil.h"
#include "stringu.h"

#include <algorithm>
#include <cwchar>
#include <set>
#include <vector>

namespace {

using kvdwg::gridCellString;
using kvdwg::gridColumnOf;
using kvdwg::firstField;
using kvdwg::isHandleKey;

void printText(CString text, bool status = true, bool box = false, bool pane = true)
{
    text.Replace(L'\t', L' ');
    PrintMessage(text, status, box, pane, false);
}

bool askYes(const CString& question)
{
    return AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void emptyOutputs(IRbl* rows, IRbl* cols, IRbl* props)
{
    rows->empty();
    cols->empty();
    props->empty();
}

using E = CiMoxelDwgEngine;

// The first refusal of the header's handle seeds, empty when they allow the merge.
CString seedRefusal(const PATCHINFO& info)
{
    const unsigned __int64 bhs = info.nBHS, phs = info.nPHS, bhd = info.nBHD, phd = info.nPHD;
    CString text;
    if (bhs == 0 || phs == 0)
        text = L"Missing handseed values: bhs=, phs=.";
    else if (bhs <= bhd || phs <= phd)
        text = L"Unexpected handseed bhd or phd values.";
    else if (bhs > phs)
        text.Format(L"Handseed %I64X (base) must be smaller than %I64X (patch).", bhs, phs);
    else if (bhd != 0 && phd != 0 && (bhd > phd || (bhs > phd && bhs != phs)))
        text.Format(L"Handseed %I64X (base) must be smaller than %I64X (phd).", bhs, phd);
    return text;
}

// The value (third field) of the patch's $HANDSEED record.
unsigned __int64 handseedRecord(const CString& line)
{
    int t1 = line.Find(L'\t');
    int t2 = t1 < 0 ? -1 : line.Find(L'\t', t1 + 1);
    if (t2 < 0)
        return 0;
    CString field = line.Mid(t2 + 1);
    int t3 = field.Find(L'\t');
    return dxfnID(t3 < 0 ? field : field.Left(t3));
}

// A plain patch made against the drawing's own DWG seed may append ids that the base has used since.
bool appendsCollide(const CStringArray& patch, int iAppend, int iEof, unsigned __int64 threshold, unsigned __int64 hs)
{
    for (int i = iAppend + 1; i < iEof && i < patch.GetSize(); ++i) {
        const CString& line = patch[i];
        if (line.IsEmpty() || line[0] == L';')
            continue;
        const unsigned __int64 key = dxfnID(firstField(line));
        if (key >= threshold && key < hs)
            return true;
    }
    return false;
}

// Moves the base's ids from threshold on by offset, so that the patch's new ids fit below them.
// False (outputs emptied: nothing of the base may pass for a merge) after reporting.
bool translateBase(IRbl* rows, IRbl* cols, IRbl* props, unsigned __int64 threshold, __int64 offset)
{
    E::clearIDs(true);
    CStringArray scan;
    bool scanned = E::dxg_header(rows, cols, props, true, nullptr) && E::dxg_cols(cols) &&
                   E::dxg_IDs(rows, 0x10187, 0, &scan, nullptr);
    if (!scanned || !scan.IsEmpty()) {
        E::clearIDs(false);
        emptyOutputs(rows, cols, props);
        printText(L"Could not transform IDs for merge.", false, true, true);
        return false;
    }
    CArray<unsigned __int64, unsigned __int64> none;
    CStringArray shifted;
    if (!E::dxg_offset_handles(none, threshold, offset, false, false, false, false, 0x187, props, 41420, &shifted)) {
        E::clearIDs(false);
        emptyOutputs(rows, cols, props);
        CString text;
        text.Format(L"Could not transform IDs for merge (%d issues).", static_cast<int>(shifted.GetSize()));
        printText(text, false, true, true);
        for (int i = 0; i < shifted.GetSize(); ++i)
            printText(shifted[i], false, true, true);
        return false;
    }
    E::clearIDs(false);
    if (!E::prepareGridForWrite(rows, cols, true)) {
        emptyOutputs(rows, cols, props);
        printText(L"Could not rekey the base for merge.", false, true, true);
        return false;
    }
    return true;
}

// The base the merge started from, and the move of its ids that the merge made (ids from threshold
// on up by offset; offset 0: none).
struct BaseView {
    const IRbl& rows;
    const IRbl& cols;
    const IRbl& props;
    unsigned __int64 threshold = 0;
    __int64 offset = 0;

    unsigned __int64 moved(unsigned __int64 id) const
    {
        return offset != 0 && id >= threshold ? id + static_cast<unsigned __int64>(offset) : id;
    }
};

// A reference named by its row's key, its group and the id: "KEY\tCOLUMN\tID".
CString referenceName(const CString& key, const GOID& g, unsigned __int64 id)
{
    CString name;
    name.Format(L"%s\t%s\t%I64X", key.GetString(), E::dxg_colname(g.code, g.n, true).GetString(), id);
    return name;
}

// Calls visit with every soft reference of the scanned grid to an id that no object holds: in the
// sorted index an object's handle comes first of its id.
template <class Visit>
void forEachLostSoftReference(Visit visit)
{
    const int count = static_cast<int>(E::aigsALL.GetSize());
    for (int i = 0; i < count; ++i) {
        const GOID& first = E::aGOID[E::aigsALL[i]];
        if ((i > 0 && E::aGOID[E::aigsALL[i - 1]].id == first.id) || (first.kind & 0x81) || first.id == 0)
            continue;
        for (int k = i; k < count && E::aGOID[E::aigsALL[k]].id == first.id; ++k)
            if (!(E::aGOID[E::aigsALL[k]].kind & 0x10))
                visit(E::aGOID[E::aigsALL[k]]);
    }
}

// The base's soft references without their object, named as the merge's move of ids names them (a
// row keyed by its handle takes the moved handle as its key).
std::set<CString> baseLostReferences(const BaseView& base)
{
    std::set<CString> names;
    CStringArray faults; // the merge's own scan reported them
    E::clearIDs(true);
    if (E::dxg_header(&base.rows, &base.cols, &base.props, true, &faults) && E::dxg_cols(&base.cols) &&
        E::dxg_IDs(&base.rows, 7, 2, nullptr, nullptr)) {
        const int colKey = gridColumnOf(L".key");
        forEachLostSoftReference([&](const GOID& g) {
            CString key = gridCellString(g.rb, colKey);
            if (base.offset != 0 && isHandleKey(key))
                key.Format(L"%I64X", base.moved(dxfnID(key)));
            names.insert(referenceName(key, g, base.moved(g.id)));
        });
    }
    E::clearIDs(false);
    return names;
}

// Builds the id tables over the grid to merge into and audits it; false (outputs emptied) after
// reporting.
bool scanMergeGrid(IRbl* rows, IRbl* cols, IRbl* props)
{
    E::clearIDs(true);
    CStringArray list;
    bool ok = E::dxg_header(rows, cols, props, true, nullptr) && E::dxg_cols(cols) &&
              E::dxg_IDs(rows, 0x10101, 0, nullptr, nullptr);
    if (ok && !E::dxg_audit(rows, cols, props, false, &list, true, false)) {
        PrintMessage(list, true, false, true, -1);
        ok = false;
    }
    if (!ok) {
        printText(L"Cannot merge. Merge drawing does not pass audit.");
        E::clearIDs(false);
        emptyOutputs(rows, cols, props);
    }
    return ok;
}

// A soft reference of the merged grid without its object: its name and the line that names it.
struct LostReference {
    CString name, line;
};

// The lost soft references of the scanned merged grid.
std::vector<LostReference> lostReferences()
{
    std::vector<LostReference> lost;
    const int colKey = gridColumnOf(L".key"), colType = gridColumnOf(L"5020");
    forEachLostSoftReference([&](const GOID& g) {
        const CString key = gridCellString(g.rb, colKey);
        CString line;
        line.Format(L"%s (%s) group %s points to %I64X, which no object of the merged drawing has; kept as it is.",
                    key.GetString(), gridCellString(g.rb, colType).GetString(),
                    E::dxg_colname(g.code, g.n, true).GetString(), g.id);
        lost.push_back(LostReference{referenceName(key, g, g.id), line});
    });
    return lost;
}

// Prints the lines of the lost references that the base did not hold; the base is scanned only when
// there is any.
void printBroughtIn(const std::vector<LostReference>& lost, const BaseView& base)
{
    if (lost.empty())
        return;
    const std::set<CString> own = baseLostReferences(base);
    CStringArray brought;
    for (const LostReference& reference : lost)
        if (!own.count(reference.name))
            brought.Add(reference.line);
    if (!brought.IsEmpty())
        PrintMessage(brought, false, false, true, -1);
}

// The merged grid's structure as other readers require it: sections in the DXF layout's order (one
// the layout does not name may stand anywhere), each table ended before the next begins and each
// table record inside its own table. Appended sections and tables are placed by that layout; a
// drawing that would break it is refused rather than written.
class LayoutCheck {
public:
    explicit LayoutCheck(CStringArray* msgs) : m_msgs(msgs) {}
    // Row n (1-based) of kind (kvdwg::rowKind); its type text is read only for the kinds of tables.
    // False, with the message, when it breaks the layout.
    bool step(int n, const resbuf* row, int kind, const resbuf* typeCell);

private:
    CStringArray* m_msgs;
    const int m_col2 = gridColumnOf(L"2");
    CString m_section, m_table, m_buffer;
    int m_lastRank = -1;
};

bool LayoutCheck::step(int n, const resbuf* row, int kind, const resbuf* typeCell)
{
    CString text;
    if (kind == kEntitySection) {
        m_section = gridCellString(row, m_col2);
        const int rank = kvdwg::sectionLayoutRank(m_section);
        if (rank >= 0 && rank < m_lastRank)
            text.Format(L"(%d) SECTION %s out of the DXF layout's order.", n, m_section.GetString());
        m_lastRank = std::max(m_lastRank, rank);
    } else if (kind == kEntitySectionEnd) {
        if (!m_table.IsEmpty())
            text.Format(L"(%d) table %s not ended.", n, m_table.GetString());
        m_table.Empty();
    } else if (kind == kEntityTableMarker || kind == kEntityTableRecord) {
        // Compared without the run time's locale lookup.
        const wchar_t* type = rbstring_ufq(&m_buffer, typeCell);
        if (kind == kEntityTableRecord) {
            if (wcsicmpfast(m_table, type) != 0)
                text.Format(L"(%d) %s outside its table (in %s).", n, type,
                            m_table.IsEmpty() ? L"none" : m_table.GetString());
        } else if (wcsicmpfast(type, L"TABLE") == 0) {
            if (!m_table.IsEmpty())
                text.Format(L"(%d) TABLE %s inside table %s.", n, gridCellString(row, m_col2).GetString(),
                            m_table.GetString());
            m_table = gridCellString(row, m_col2);
        } else if (wcsicmpfast(type, L"ENDTAB") == 0) {
            if (m_table.IsEmpty())
                text.Format(L"(%d) ENDTAB outside a table.", n);
            m_table.Empty();
        }
    }
    if (text.IsEmpty())
        return true;
    m_msgs->Add(text);
    return false;
}

// Runs on the id tables of the rows' scan, whose kinds it takes when the scan recorded them: reading
// every row's type again cost as much as the check.
bool auditLayout(CStringArray* msgs)
{
    const int colType = gridColumnOf(L"5020");
    LayoutCheck check(msgs);
    const std::vector<signed char>& kinds = kvdwg::scannedRowKinds();
    const int count = static_cast<int>(E::arblROWS.GetSize());
    const bool recorded = static_cast<int>(kinds.size()) == count;
    for (int r = 0; r < count; ++r) {
        const resbuf* row = E::arblROWS[r]->rb;
        const int kind = recorded ? kinds[static_cast<size_t>(r)] : kvdwg::rowKind(kvdwg::gridCell(row, colType));
        const bool table = kind == kEntityTableMarker || kind == kEntityTableRecord;
        if (!check.step(r + 1, row, kind, table ? kvdwg::gridCell(row, colType) : nullptr))
            return false;
    }
    return true;
}

// Audits the merged grid, changing none of its references. One without its object stays as it is:
// the base's own as the base held it, and one that the patch brings in (a new value, or a value
// whose object the patch deletes) as the edited drawing holds it, with a printed line that names it.
// AutoCAD keeps such a soft reference; clearing it would make the merged drawing differ from the
// edited one. A hard one fails the audit. 1 passed, 0 failed, -1 (nothing reported) a row of another
// width than the columns: the scan measures the rows as it walks them, which a walk of its own cost
// as much again.
int auditMerged(IRbl* rows, IRbl* cols, const IRbl* props, const BaseView& base, CStringArray* msgs)
{
    E::clearIDs(true);
    if (!E::dxg_header(rows, cols, props, true, nullptr)) {
        E::clearIDs(false);
        PrintMessage(L"Resulting DXG does not pass audit.", false, true, true, false);
        return 0;
    }
    const bool columns = E::dxg_cols(cols);
    if (!columns || !E::dxg_IDs(rows, 0x60007, 0, msgs, nullptr)) {
        E::clearIDs(false);
        msgs->Add(columns ? L"ID audit failed." : L"Column audit failed.");
        return 0;
    }
    // (-1, -1: no rows, which are as even as the grid check found them.)
    const std::pair<int, int> widths = kvdwg::scannedRowWidths();
    if (widths.first >= 0 && (widths.first != widths.second || widths.first != cols->count())) {
        E::clearIDs(false);
        return -1;
    }
    const bool ok = E::dxg_audit(rows, cols, props, false, msgs, true, true) && auditLayout(msgs);
    const std::vector<LostReference> lost = lostReferences();
    E::clearIDs(false);
    printBroughtIn(lost, base);
    return ok ? 1 : 0;
}

// The merged grid's handle seed: the link's after a merge translation (when it has one), else the
// $HANDSEED row's.
void writeMergedSeed(IRbl* props, bool merged)
{
    CString seed = gridCellString(E::rb5HANDSEEDrow, gridColumnOf(L"5"));
    if (merged && props->getrbl()) {
        const resbuf* linkSeed = rbfind(props->getrbl()->rb, 5);
        // A link without a seed of its own must not empty the drawing's $HANDSEED.
        if (linkSeed && !rbstring(linkSeed).IsEmpty())
            seed = rbstring(linkSeed);
    }
    E::dxg_set_handseed(props, seed, true);
}

// What the header and the base say about one merge: the translation and the block indexes.
struct MergePlan {
    unsigned __int64 threshold = 0; // lowest id that may need moving
    unsigned __int64 hs = 0;        // the base's $HANDSEED
    unsigned __int64 phs = 0;       // the patch's seed
    bool rebase = false;            // appended ids from threshold on move up by hs - threshold
    bool merge = false;             // the base's ids from threshold on move up by phs - threshold
    int iDelete = -1, iAppend = -1, iUpdate = -1, iEof = -1, iHandseed = -1;
};

// Steps before the base is copied: the header, its seeds against the base, the status question and
// the block indexes. 1 to go on, 0 refused (reported), -1 declined.
int planMerge(MergePlan* plan, const CStringArray& patch, const IRbl& baseRows, const IRbl& baseCols,
              const IRbl& baseProps, CStringArray* msgs)
{
    PATCHINFO info;
    if (!E::patchProperties(patch, &info, true, true, false)) {
        if (msgs && !info.sError.IsEmpty()) {
            CString text = info.sError;
            text.Replace(L'\t', L' ');
            msgs->Add(text);
        }
        return 0;
    }

    const unsigned __int64 bhs = info.nBHS, phs = info.nPHS, bhd = info.nBHD, phd = info.nPHD;
    CString text = seedRefusal(info);
    if (!text.IsEmpty()) {
        printText(text);
        return 0;
    }

    if (info.bError && !CiResolveEngine::m_bResolving) {
        CString status = info.sError;
        status.Replace(L'\t', L' ');
        CString question;
        question.Format(L"The DWP drawing patch status indicates issues:\n\n%s\n\nDo you want to force the merge anyway?",
                        status.GetString());
        if (!askYes(question))
            return -1;
    }

    E::clearIDs(true);
    if (!E::dxg_header(&baseRows, &baseCols, &baseProps, true, nullptr)) {
        E::clearIDs(false);
        printText(L"Cannot use base file.");
        return 0;
    }
    const unsigned __int64 hs = dxfnID(E::HANDSEED);
    const bool rebasePatch = info.iRebase >= 0;
    const bool mergePatch = !rebasePatch && info.iMerge >= 0;
    const bool plain = !rebasePatch && !mergePatch;
    if (hs == 0 || (plain && hs != bhs)) {
        E::clearIDs(false);
        text.Format(L"Drawing HANDSEED (%I64X) and patch base HANDSEED (%I64X) do not match.", hs, bhs);
        printText(text);
        return 0;
    }
    const unsigned __int64 seedDwg = dxfnID(E::HANDSEEDDWG);
    const unsigned __int64 adjusted = seedDwg ? seedDwg - 2 : 0;
    E::clearIDs(false);
    const unsigned __int64 threshold = bhd != 0 ? bhs - 2 : bhs;

    CString error;
    int& iAppend = plan->iAppend;
    int& iEof = plan->iEof;
    int& iHandseed = plan->iHandseed;
    if (!E::patchIndex(patch, plan->iDelete, iAppend, plan->iUpdate, iEof, iHandseed, error)) {
        text.Format(L"patchIndex failed: %s", error.GetString());
        printText(text);
        return 0;
    }
    if (iHandseed > 0) {
        const unsigned __int64 value = handseedRecord(patch[iHandseed]);
        if (value != phs) {
            // The record holds the patch's own seed: the message names the field it is held to.
            text.Format(L"Base drawing HANDSEEDDWG (%I64x) and KVP patch (phs=%I64x) do not match.", value, phs);
            printText(text);
            return 0;
        }
    }

    plan->rebase = rebasePatch || (plain && bhd != 0 && appendsCollide(patch, iAppend, iEof, threshold, hs));
    plan->merge = mergePatch;
    plan->threshold = threshold;
    plan->hs = hs;
    plan->phs = phs;

    if (phd != 0 && !(threshold < phs && (plain || threshold < phd))) {
        text.Format(L"Adjusted handseed %I64X (base) must be smaller than (phs=%I64X) and (phd=%I64X).", adjusted, phs,
                    phd);
        printText(text);
        return 0;
    }

    return 1;
}

// The work lists of one merge; the parsed chains and unlinked rows are released at the end.
struct MergeWork {
    DWPRECORDS records;
    IRbl unlinked; // rows taken out of the grid

    void release()
    {
        IRbl chains;
        records.takeChains(&chains);
        kvdwg::gridLayer().idleDelete(&chains);
        kvdwg::gridLayer().idleDelete(&unlinked);
    }
};

} // namespace

int CiMoxelDwgEngine::merge(IRbl* rows, IRbl* cols, IRbl* props, const CStringArray& patch, const IRbl& baseRows,
                            const IRbl& baseCols, const IRbl& baseProps, CStringArray* msgs)
{
    return kvguard::guarded(L"merge", 0, [&]() -> int {
        kvguard::OnException undo([&] {
            (void)dxg_cols(nullptr); // a reset: cannot fail
            emptyOutputs(rows, cols, props);
        });
    MergePlan plan;
    int planned = planMerge(&plan, patch, baseRows, baseCols, baseProps, msgs);
    if (planned != 1)
        return planned;
    const unsigned __int64 threshold = plan.threshold, hs = plan.hs, phs = plan.phs;
    const bool rebase = plan.rebase, mergePatch = plan.merge;
    const int iDelete = plan.iDelete, iAppend = plan.iAppend, iUpdate = plan.iUpdate, iEof = plan.iEof;
    CString text, error;

    rows->copy(baseRows);
    cols->copy(baseCols);
    props->copy(baseProps);
    BaseView base{baseRows, baseCols, baseProps};

    unsigned __int64 idThreshold = 0;
    __int64 idOffset = 0;
    if (rebase) {
        idThreshold = threshold;
        idOffset = static_cast<__int64>(hs - threshold);
        text.Format(L"Translating appended IDs from patch at or above %I64X by 0x%I64X (rebase).", threshold,
                    hs - threshold);
        printText(text);
    } else if (mergePatch && phs != threshold) {
        const __int64 offset = static_cast<__int64>(phs - threshold);
        base.threshold = threshold;
        base.offset = offset;
        text.Format(L"Translating IDs at or above %I64X by 0x%I64X (merge).", threshold, phs - threshold);
        printText(text);
        if (!translateBase(rows, cols, props, threshold, offset))
            return 0;
    }
    if (!scanMergeGrid(rows, cols, props))
        return 0;

    MergeWork w;
    bool applied = false;
    int r =
        kvdwg::Merger::patchApply(patch, iDelete, iAppend, iUpdate, iEof, &error, &w.records, idThreshold, idOffset);
    bool go = r != 0;
    if (r == -1 && !(m_fui & 1) && !CiResolveEngine::m_bResolving)
        go = askYes(L"No entities are modified for this merge\n\nDo you want to merge anyway?");
    if (go)
        applied = kvdwg::Merger::mergeWorkLists(rows, cols, patch, w.records, &w.unlinked, &error);

    bool clean = true;
    if (!error.IsEmpty()) {
        printText(error);
        clean = false;
    }
    if (!applied) {
        w.release();
        clearIDs(false);
        emptyOutputs(rows, cols, props);
        return 0;
    }

    // The seed is written while every row taken out of the grid is still alive.
    writeMergedSeed(props, mergePatch);
    w.release();
    clearIDs(false);

    // The columns only: the audit's scan measures the rows.
    if (!kvdwg::gridLayer().verifyGrid(IRbl(), *cols, false, true, true)) {
        emptyOutputs(rows, cols, props);
        return 0;
    }
    CStringArray own;
    const int audited = auditMerged(rows, cols, props, base, msgs ? msgs : &own);
    if (audited < 0)
        emptyOutputs(rows, cols, props);
    return clean && audited == 1 ? 1 : 0;
    });
}

bool kvdwg::Merger::mergeWorkLists(IRbl* rows, IRbl* cols, const CStringArray& patch, const DWPRECORDS& work,
                                   IRbl* unlinked, CString* error)
{
    CArray<resbuf*> chains;
    chains.Append(work.appendRows);
    chains.Append(work.updateRows);
    if (!mergeAddColumns(rows, cols, chains, work.updateNote1))
        return false;

    for (int k = 0; k < work.updateRows.GetSize(); ++k) {
        const rblist* node = arblROWS[work.updateRowIdx[k]];
        if (node)
            mergeUpdateRow(node->rb, work.updateRows[k], work.updateRemoved[k], work.updateCodes[k],
                           work.updateNote1[k], work.updateLines[k], error);
    }

    bool inNewSection = false;
    rblist* lastPlaced = nullptr;
    CString lastSection, lastType;
    CStringArray classNames;
    CArray<resbuf*> proxyRows;
    bool proxyFault = false;
    kvdwg::SequenceAppends sequences; // placed once the deletes are done
    const int total = static_cast<int>(work.appendRows.GetSize());
    for (int k = 0; k < total; ++k) {
        const CString& line = patch[work.appendLines[k]];
        const CString& section = work.appendSections[k];
        resbuf* row = mergeNewRow(work.appendRows[k], firstField(line), work.appendLines[k], error);
        if (!row)
            return false;
        if (mergeProxyClassName(&classNames, &proxyRows, row, line, error) < 0)
            proxyFault = true;
        CString type = gridCellString(row, gridColumnOf(L"5020"));
        IRbl holder;
        holder.append(&row);
        rblist* node = holder.detach();
        if (sequences.take(node, type, line, work.appendLines[k])) {
            if (Userbrk(k + 1, 500, L"Appending %d items (of %d)", total, false))
                return false;
            continue;
        }
        // Rows of a new block follow the rows placed before them.
        bool continues = lastPlaced && (section.CompareNoCase(lastSection) == 0 ||
                                        (lastType.CompareNoCase(L"BLOCK") == 0 &&
                                         _wcsnicmp(section, L"blocks/", 7) == 0));
        // A section row is dropped (and freed) where the section exists; the rows of a new one follow
        // its SECTION row.
        const bool droppedOrEnd = type.CompareNoCase(L"ENDSEC") == 0 ||
                                  (type.CompareNoCase(L"SECTION") == 0 && E::nrsearchKEY(L"Z" + section) >= 0);
        if (mergeAppendRow(node, type, section, &inNewSection, rows, cols, work.appendLines[k], error, line,
                           continues ? lastPlaced : nullptr)) {
            lastPlaced = droppedOrEnd ? nullptr : node;
            lastSection = section;
            lastType = type;
        } else {
            IRbl dropped;
            dropped.attach(&node);
        }
        if (Userbrk(k + 1, 500, L"Appending %d items (of %d)", total, false))
            return false;
    }

    for (int k = 0; k < work.deleteRowIdx.GetSize(); ++k) {
        rblist* node = const_cast<rblist*>(arblROWS[work.deleteRowIdx[k]]);
        if (!node)
            continue;
        kvdwg::ringUnlink(rows, node);
        kvdwg::ringInsert(unlinked, nullptr, node, false);
        arblROWS[work.deleteRowIdx[k]] = nullptr;
    }
    sequences.place(rows, error);

    for (int k = 0; k < work.updateRows.GetSize(); ++k) {
        if (work.updateNote2[k].IsEmpty())
            continue;
        rblist* node = const_cast<rblist*>(arblROWS[work.updateRowIdx[k]]);
        if (!node)
            continue;
        rblist* prev = node->prev;
        const bool wasHead = rows->m_rbl == node;
        const bool alone = node->next == node;
        kvdwg::ringUnlink(rows, node);
        bool noSection = false;
        CString type = gridCellString(node->rb, gridColumnOf(L"5020"));
        if (!mergeAppendRow(node, type, work.updateNote2[k], &noSection, rows, cols, work.updateLines[k], error,
                            patch[work.updateLines[k]])) {
            // A row whose new place is unknown stays where it was.
            if (alone)
                rows->m_rbl = node;
            else if (wasHead)
                kvdwg::ringInsert(rows, rows->m_rbl, node, false);
            else
                kvdwg::ringInsert(rows, prev, node, true);
        }
    }

    const wchar_t* summary =
        L"Could not assign class ID (group 91) to appended ACAD_PROXY_ENTITY or ACAD_PROXY_OBJECT.";
    bool assigned = proxyRows.IsEmpty() || mergeProxyClassIds(classNames, proxyRows, error);
    if (proxyFault && assigned)
        *error += summary;
    return true;
}

int CiMoxelDwgEngine::merge_dxg(const wchar_t* drawing, const wchar_t* patchFile, const wchar_t* mergeBaseFile,
                                const IRbl& baseRows, const IRbl& baseCols, const IRbl& baseProps, bool bForce,
                                bool bMerge, CStringArray* mergePatch, const wchar_t* mergeName)
{
    return kvguard::guarded(L"merge_dxg", 0, [&]() -> int {
    const bool resolving = CiResolveEngine::m_bResolving;
    CStringArray patch, mergeBase, merged;
    CString message;
    bool written = false, declined = false;
    if (!ifureadfile(&patch, patchFile, true, false)) {
        message.Format(L"Cannot read patch file: %s", patchFile);
    } else if (!ifureadfile(&mergeBase, mergeBaseFile, true, false)) {
        message.Format(L"Cannot read patch file: %s", mergeBaseFile);
    } else {
        bool force = false;
        CString conflictText;
        int r = conflicts(&merged, patch, mergeBase, bMerge, bForce ? &force : nullptr, &conflictText);
        CiResolveEngine::iconflict_return = r;
        if (r == 1 || (r == 2 && resolving)) {
            IRbl rows, cols, props;
            // Only a clean merge is written: 0 leaves an unclean grid for review, -1 no grid at all.
            int m = merge(&rows, &cols, &props, merged, baseRows, baseCols, baseProps, nullptr);
            declined = m == -1;
            // Without a working folder (no valid local cache) there is no DXF to hand the agent.
            const CString dxf = m == 1 ? CiDxRepo::dxfilename(drawing, CiDxRepo::dxDxf, true) : CString();
            if (m == 1 && dxf.IsEmpty()) {
                message = CString(L"Cannot validate ") + patchFile + L" applied to " + drawing;
            } else if (m == 1) {
                if (props.isempty())
                    props.append(IRb(2, drawing, RTNONE));
                IRb link(props.getrbl()->rb);
                link.set(IRb(2, drawing, RTNONE));
                link.set(IRb(4, dxf.GetString(), RTNONE));
                props.setat(0, link);
                bool ok = false;
                {
                    CiMoxelState guard(CiMoxelState::eStateMerge);
                    CiMoxelEngine::Clear(true, true, false);
                    CiMoxelEngine::m_fUpdateType = bForce ? CiMoxelAgent::eValidate : CiMoxelAgent::eUpdate;
                    ok = m_pAgent && m_pAgent->DataWrite(nullptr, &props, &rows, &cols);
                    CiMoxelEngine::Clear(false, true, false);
                }
                if (ok)
                    written = true;
                else
                    message = CString(L"Cannot validate ") + patchFile + L" applied to " + drawing;
            }
        } else {
            message = L"Merge patch not created.";
            if (!resolving && r == 2 && mergePatch) {
                message.Format(L"Merge patch %s.dwp created with conflicts: \n\n%s \n\nClick OK to review the merge "
                               L"patch. To force a merge and create a DWG drawing from your merge patch, on the "
                               L"ribbon Patch tab click Merge DWG.",
                               mergeName ? mergeName : L"", conflictText.GetString());
                mergePatch->Append(merged);
            }
            declined = r == -1;
        }
        if (mergePatch && mergePatch->IsEmpty() && (written || bForce))
            mergePatch->Append(merged);
    }
    if (!message.IsEmpty())
        PrintMessage(message, written, !written && bForce && !declined && !resolving, true, false);
    return declined ? -1 : written ? 1 : 0;
    });
}
