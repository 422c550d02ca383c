// Updating a drawing from a grid: the key columns of two grids, the grid columns new to the base, the
// alignment of grid rows with base rows (with the handle range that the DXF conversion itself fills)
// and the reduction of multi-value cells to the values that changed.
#include "CiMoxelDwgEngine.h"
#include "DrawingConnections.h"
#include "MoxelDwgDxfBytes.h"
#include "MoxelDwgDxfText.h"
#include "MoxelDwgGrid.h"
#include "ExportGuard.h"
#include "MoxelDwgRing.h"

#include "CiMoxelEngine.h"
#include "PrintMessage.h"
#include "imath.h"
#include "rbutil.h"

#include <algorithm>
#include <cwchar>
#include <vector>

namespace {

const unsigned __int64 kNoHandleRange = 0x4000000;   // link or patch flag: the handle-range rule is off
const unsigned __int64 kNoCellReduction = 0x2000000; // patch flag: combined cells are not reduced

CString itemText(const resbuf* chain, short code)
{
    const resbuf* rb = rbfind(chain, code);
    return rb ? rbstring(rb) : CString();
}

using kvdwg::isVoidCell;

// A text value, whether typed as text or by its text group code (cells keep their group's type).
bool holdsText(const resbuf* rb) { return rbstr(rb) != nullptr; }

void toKeys(CArray<int>* copy, const CArray<int, int>& keys)
{
    copy->RemoveAll();
    for (INT_PTR i = 0; i < keys.GetSize(); ++i)
        copy->Add(keys[i]);
}

// The number a hexadecimal text stands for; 0 unless the whole text is hexadecimal.
unsigned __int64 hexValue(const wchar_t* text)
{
    if (!text || !*text)
        return 0;
    // Every row's key is read: a handle's plain digits are read here, other forms by the run-time.
    unsigned __int64 value = 0;
    for (int n = 0; n <= 16; ++n) {
        const unsigned c = text[n], lower = c | 0x20;
        if (c == 0)
            return value;
        if (n == 16 || !((c >= '0' && c <= '9') || (lower >= 'a' && lower <= 'f')))
            break;
        value = value << 4 | (c <= '9' ? c - '0' : lower - 'a' + 10);
    }
    wchar_t* stop = nullptr;
    value = wcstoull(text, &stop, 16);
    return stop && *stop == L'\0' ? value : 0;
}

// Walking a ring of rows waits on memory at each row: this starts loading, for the rows 8, 4 and 2
// ahead of the one read, the first record, the key record (at position key, a guess where void runs
// come first) and the key's text, each step finding the last one's record in the cache.
class KeyPrefetch {
public:
    KeyPrefetch(const rblist* head, int key)
        : m_key(key), m_ahead8(step(head, 8)), m_ahead4(step(head, 4)), m_ahead2(step(head, 2))
    {
    }
    void next()
    {
        if (!m_ahead8)
            return;
        __builtin_prefetch(m_ahead8->rb);
        __builtin_prefetch(record(m_ahead4->rb));
        if (const resbuf* rb = record(m_ahead2->rb))
            __builtin_prefetch(rb->value.text);
        m_ahead8 = m_ahead8->next;
        m_ahead4 = m_ahead4->next;
        m_ahead2 = m_ahead2->next;
    }

private:
    static const rblist* step(const rblist* node, int n)
    {
        for (; node && n > 0; --n)
            node = node->next;
        return node;
    }
    const resbuf* record(const resbuf* rb) const
    {
        for (int k = 0; k < m_key && rb; ++k)
            rb = rb->next;
        return rb;
    }

    int m_key;
    const rblist *m_ahead8, *m_ahead4, *m_ahead2;
};

// Puts "#" in front of the keys of the base rows that the DXF conversion numbered, and takes it away
// again on every way out, so that a failed alignment leaves the base as it was.
class HandleRangeMarks {
public:
    ~HandleRangeMarks()
    {
        for (resbuf* cell : m_cells) {
            CString key(cell->value.text);
            rbsetats(cell, 0, key.Mid(1), cell->type, false);
        }
    }
    void mark(resbuf* cell)
    {
        rbsetats(cell, 0, L"#" + CString(cell->value.text), cell->type, false);
        m_cells.push_back(cell);
    }

private:
    std::vector<resbuf*> m_cells;
};

} // namespace


namespace {

// The cells of a row by position, padded with nulls to width (a void run at each position it covers).
void cellsOf(std::vector<resbuf*>* cells, resbuf* row, int width)
{
    cells->clear();
    for (resbuf* rb = row; rb && static_cast<int>(cells->size()) < width; rb = rb->next)
        for (int n = rbcellspan(rb); n > 0; --n)
            cells->push_back(rb);
    cells->resize(static_cast<size_t>(width), nullptr);
}

// Splits a combined text at the delimiter characters.
std::vector<CString> splitFields(const wchar_t* text, const wchar_t* delims)
{
    std::vector<CString> fields;
    const wchar_t* start = text;
    for (const wchar_t* at = text;; ++at)
        if (*at == L'\0' || wcschr(delims, *at)) {
            fields.emplace_back(start, static_cast<int>(at - start));
            if (*at == L'\0')
                break;
            start = at + 1;
        }
    return fields;
}

// Two fields of a real or point group that stand for the same numbers.
bool sameNumbers(const CString& a, const CString& b)
{
    std::vector<CString> x = splitFields(a, L","), y = splitFields(b, L",");
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); ++i) {
        wchar_t *ex = nullptr, *ey = nullptr;
        double dx = wcstod(x[i], &ex), dy = wcstod(y[i], &ey);
        if (x[i].IsEmpty() || y[i].IsEmpty() || *ex || *ey || !realeq(dx, dy))
            return false;
    }
    return true;
}

// Reduces one combined update cell against its base text to the fields that changed; true when the
// cell holds no change at all.
bool reduceCell(resbuf* cell, CString baseText, short code)
{
    const wchar_t* delims = dxfcdelim(code);
    const short basic = dxftypebasic(code);
    const bool numeric = basic == RTREAL || basic == RTPOINT || basic == RT3DPOINT;
    if (baseText.FindOneOf(delims) < 0) {
        baseText += delims[0];
        if (baseText == cell->value.text)
            return false;
    }
    std::vector<CString> mine = splitFields(cell->value.text, delims);
    std::vector<CString> base = splitFields(baseText, delims);
    bool allEqual = true;
    CString reduced;
    for (size_t i = 0; i < mine.size(); ++i) {
        if (i > 0)
            reduced += delims[0];
        bool equal = i < base.size() && (mine[i] == base[i] || (numeric && sameNumbers(mine[i], base[i])));
        if (equal)
            continue;
        allEqual = false;
        reduced += mine[i].IsEmpty() ? CString(L"\n") : mine[i];
    }
    if (allEqual && mine.size() == base.size())
        return true;
    rbsetats(cell, 0, reduced, cell->type, false);
    return false;
}

} // namespace

bool CiMoxelDwgEngine::chooseKeys(CArray<int, int>* keysA, CArray<int, int>* keysB, const IRbl& colsA,
                                  const IRbl& colsB)
{
    if (!keysA || !keysB)
        return false;
    keysA->RemoveAll();
    keysB->RemoveAll();
    auto positions = [](const IRbl& cols, CArray<int, int>* keyCols, CArray<int, int>* ordinalZero) {
        std::vector<rblist*> nodes = kvdwg::ringNodes(cols);
        for (size_t i = 0; i < nodes.size(); ++i) {
            const resbuf* key = rbfind(nodes[i]->rb, 292);
            if (key && rbint(key, 0) != 0)
                keyCols->Add(static_cast<int>(i));
            const resbuf* ordinal = rbfind(nodes[i]->rb, 90);
            if (ordinal && rbint(ordinal, -1) == 0)
                ordinalZero->Add(static_cast<int>(i));
        }
    };
    CArray<int, int> keyA, zeroA, keyB, zeroB;
    positions(colsA, &keyA, &zeroA);
    positions(colsB, &keyB, &zeroB);
    keysA->Copy(keyA.GetSize() > 0 ? keyA : zeroA);
    keysB->Copy(keyA.GetSize() > 0 ? keyB : zeroB);
    return keysA->GetSize() > 0 && keysA->GetSize() == keysB->GetSize();
}

bool CiMoxelDwgEngine::addColumns(const IRbl& baseCols, const IRbl& gridCols)
{
    // A ghost list left from an earlier grid must not extend this base.
    m_rblGhostCols.empty();
    IRbl added;
    CString names;
    for (rblist* node : kvdwg::ringNodes(gridCols)) {
        IRb desc(node->rb);
        if (matchColumn(desc, &baseCols) >= 0)
            continue;
        desc.set(IRb(-1L), 90, 1);
        if (!added.isempty())
            names += L",";
        names += itemText(node->rb, 1);
        added.append(&desc);
    }
    if (added.isempty())
        return true;
    PrintMessage(L"New group codes: " + names, true, false, true);
    m_rblGhostCols.copy(baseCols);
    m_rblGhostCols.append(&added);
    return true;
}

bool CiMoxelDwgEngine::ghostData(IRbl* rows, IRbl* cols)
{
    // The data engine works on its own ghost list: it takes ours for the call and gives it back.
    return kvdwg::dataEngine().ghostData(rows, cols, &m_rblGhostCols);
}

bool CiMoxelDwgEngine::alignForUpdate(IRbl* rowsUpdate, CArray<const resbuf*, const resbuf*>* matchUpdate,
                                      IRbl* rowsAppend, CArray<const resbuf*, const resbuf*>* matchAppend,
                                      const IRbl& gridRows, const IRbl& gridCols, const IRbl& gridLink,
                                      const CArray<int, int>& gridKeys, const IRbl& baseRows, const IRbl& baseCols,
                                      const IRbl& baseLink, const CArray<int, int>& baseKeys)
{
    if (!rowsUpdate || !matchUpdate || !rowsAppend || !matchAppend)
        return false;
    // 1. The grid link's patch flags, else the engine's.
    const resbuf* gridLinkRow = gridLink.getrbl() ? gridLink.getrbl()->rb : nullptr;
    const resbuf* flagsItem = rbfind(gridLinkRow, 160);
    unsigned __int64 flags = CiMoxelEngine::m_iPatchFlag;
    if (flagsItem && !isVoidCell(flagsItem)) {
        switch (dxftypebasic(flagsItem->type)) {
        case RTINT64: case RTENAME:
            flags = static_cast<unsigned __int64>(flagsItem->value.i64);
            break;
        case RTLONG:
            flags = static_cast<unsigned>(flagsItem->value.i32);
            break;
        case RTSHORT:
            flags = static_cast<unsigned short>(flagsItem->value.i16);
            break;
        default:
            flags = _wcstoui64(rbstring(flagsItem), nullptr, 0);
            break;
        }
    }

    // 2. Handle-range rule: objects numbered by the conversion between the drawing's seed and the
    // DXF's seed must match nothing.
    HandleRangeMarks marks;
    if (!(flags & kNoHandleRange) && baseKeys.GetSize() > 0) {
        const resbuf* baseLinkRow = baseLink.getrbl() ? baseLink.getrbl()->rb : nullptr;
        const CString seedText = itemText(baseLinkRow, 5), drawingText = itemText(baseLinkRow, 6);
        if (seedText.IsEmpty() && !drawingText.IsEmpty())
            return false;
        const unsigned __int64 seed = dxfnID(seedText), drawingSeed = dxfnID(drawingText);
        const int keyPos = baseKeys[0];
        std::vector<resbuf*> inRange;
        const rblist* head = baseRows.getrbl();
        const rblist* node = head;
        KeyPrefetch ahead(head, keyPos);
        for (int r = 0; node; node = node->next == head ? nullptr : node->next, ++r) {
            ahead.next();
            resbuf* cell = rbfindnth(node->rb, static_cast<unsigned>(keyPos), true);
            CString buffer;
            const wchar_t* key = isVoidCell(cell) ? L"" : rbstring_ufq(&buffer, cell);
            if (!*key) {
                PrintfMessage(L"(%d, %d) Empty .key in base drawing snapshot.", r + 1, keyPos + 1);
                return false;
            }
            // Only a text key can carry the mark; line-number keys are never handle numbers.
            if (!holdsText(cell) || !seed || !drawingSeed)
                continue;
            const unsigned __int64 id = hexValue(key);
            if (id && id + 2 >= drawingSeed && id < seed)
                inRange.push_back(cell);
        }
        for (resbuf* cell : inRange)
            marks.mark(cell);
    }

    // 3. The rows are matched by the data engine.
    CArray<int> gridKeyList, baseKeyList;
    toKeys(&gridKeyList, gridKeys);
    toKeys(&baseKeyList, baseKeys);
    if (!kvdwg::dataEngine().alignForUpdate(rowsUpdate, matchUpdate, rowsAppend, matchAppend, gridRows, gridCols,
                                           gridKeyList, baseRows, baseCols, baseKeyList))
        return false;
    rowsAppend->setvoids(true);

    // 4. Combined cells keep only the fields that changed.
    if (CiMoxelEngine::m_iPatchFlag & kNoCellReduction)
        return true;
    CArray<int> map;
    kvdwg::dataEngine().matchColumns(&map, gridCols, baseCols);
    std::vector<rblist*> gridColNodes = kvdwg::ringNodes(gridCols);
    std::vector<short> codes(gridColNodes.size(), 0);
    for (size_t g = 0; g < gridColNodes.size(); ++g) {
        CString name = itemText(gridColNodes[g]->rb, 1);
        if (!name.IsEmpty() && name[0] != L'.')
            codes[g] = static_cast<short>(wcstol(name, nullptr, 10));
    }
    // Only the grid columns that map to a base column can hold a combined cell worth reducing.
    std::vector<std::pair<int, short>> reducible; // base position, group code
    for (size_t g = 0; g < codes.size() && g < static_cast<size_t>(map.GetSize()); ++g)
        if (codes[g] != 0 && map[static_cast<INT_PTR>(g)] >= 0)
            reducible.emplace_back(map[static_cast<INT_PTR>(g)], codes[g]);
    std::sort(reducible.begin(), reducible.end());
    const int width = baseCols.count();
    std::vector<resbuf*> cells, baseCells;
    // Update row i stands for base row i: both rings are walked side by side, once.
    const rblist *updateHead = rowsUpdate->getrbl(), *baseHead = baseRows.getrbl();
    const auto after = [](const rblist* node, const rblist* head) { return node->next == head ? nullptr : node->next; };
    for (const rblist *update = updateHead, *base = baseHead; update && base;
         update = after(update, updateHead), base = after(base, baseHead)) {
        resbuf* row = update->rb;
        if (rbisvoid(row, true))
            continue;
        cellsOf(&cells, row, width);
        cellsOf(&baseCells, base->rb, width);
        std::vector<int> emptied;
        for (const auto& [b, code] : reducible) {
            resbuf* cell = cells[static_cast<size_t>(b)];
            const resbuf* baseCell = baseCells[static_cast<size_t>(b)];
            if (!holdsText(cell) || !dxfisc(cell, code) || !holdsText(baseCell))
                continue;
            if (reduceCell(cell, baseCell->value.text, code))
                emptied.push_back(b);
        }
        for (int b : emptied)
            rbsetatv(row, b, true);
    }
    return true;
}

// ---- Writing, previewing or patching a grid --------------------------------------------------------

namespace {

// The tables one update works on; handed to the program's release-later callback when it ends.
struct UpdateTables {
    IRbl baseRows, baseCols, baseProps, rowsUpdate, rowsAppend;
    CArray<const resbuf*, const resbuf*> matchUpdate, matchAppend;
    CArray<int, int> gridKeys, baseKeys;

    void release()
    {
        kvdwg::gridLayer().idleDelete(&baseRows);
        kvdwg::gridLayer().idleDelete(&baseCols);
        kvdwg::gridLayer().idleDelete(&rowsUpdate);
        kvdwg::gridLayer().idleDelete(&rowsAppend);
    }
};

bool isWriteMode(int mode)
{
    return mode == CiMoxelAgent::eUpdate || mode == CiMoxelAgent::eView || mode == CiMoxelAgent::eWriteDxf ||
           mode == CiMoxelAgent::eValidate;
}

// The DXF of the rows being written: the file's bytes when asked for, else the lines of m_asDXF. The
// header written may be the template's: the encoding is taken from what is written.
bool writeDxf(std::string* bytes, int* lines)
{
    const IRbl* rows = CiMoxelDwgEngine::m_prblDXF;
    const IRbl* cols = CiMoxelDwgEngine::m_prblDXFCols;
    const UINT encoding = kvdwg::dxfTextEncoding(rows, cols);
    const bool ok = bytes ? kvdwg::gridFileBytes(bytes, lines, rows, cols, encoding)
                          : CiMoxelDwgEngine::dataDxfLines(&CiMoxelDwgEngine::m_asDXF, rows, cols);
    if (ok)
        kvdwg::m_nDXFEncoding = encoding;
    return ok;
}

} // namespace

bool CiMoxelDwgEngine::update(IRbl* rows, const IRbl& cols, const IRbl& link)
{
    return update(rows, cols, link, nullptr, nullptr);
}

bool CiMoxelDwgEngine::update(IRbl* rows, const IRbl& cols, const IRbl& link, std::string* dxfBytes, int* dxfLines)
{
    return kvguard::guarded(L"update", false, [&]() -> bool {
    // 1.
    IRbl linkCopy(link);
    const resbuf* linkRow = linkCopy.getrbl() ? linkCopy.getrbl()->rb : nullptr;
    if (!m_pAgent || !rows || rows->isempty() || cols.isempty())
        return false;
    const int mode = CiMoxelEngine::m_fUpdateType;

    // 2. The grid's outer structure.
    clearIDs();
    bool structured = dxg_header(rows, &cols, &linkCopy, false);
    clearIDs();
    if (!structured)
        return false;

    // 3. File names of the patch header.
    m_sDrawingFile = itemText(linkRow, 2);
    m_sGridFile = itemText(linkRow, 4);
    if (m_sGridFile.IsEmpty())
        m_sGridFile = m_sDrawingFile;
    const CString baseName = m_sGridFile;
    if (m_pDoc && !m_pDoc->GetPathName().IsEmpty())
        m_sGridFile = m_pDoc->GetPathName();

    UpdateTables t;
    // 4. A grid of some sections is joined into the drawing's current content.
    m_prblDXF = rows;
    m_prblDXFCols = &cols;
    if (isWriteMode(mode) && !bFULLDXF) {
        IRbl loadLink(link);
        if (!m_pAgent->DataLoad(m_pDoc, &loadLink, &t.baseRows, &t.baseCols)) {
            PrintError(L"Cannot read DXF template.");
            return false;
        }
        if (!chooseKeys(&t.gridKeys, &t.baseKeys, cols, t.baseCols))
            return false;
        m_prblDXF = &t.baseRows;
        m_prblDXFCols = &t.baseCols;
        if (!dxfApplyTemplate(&t.baseRows, &t.baseCols, *rows, cols, linkCopy, t.gridKeys, t.baseKeys)) {
            m_prblDXF = m_prblDXFCols = nullptr;
            return false;
        }
    }

    bool ok;
    if (mode == CiMoxelAgent::ePreview || mode == CiMoxelAgent::eChangeScript) {
        // 5. Compared with the base snapshot.
        m_sBaseFile = CiMoxelEngine::m_sCommandFile.IsEmpty() ? baseName : CiMoxelEngine::m_sCommandFile;
        if (!dataload(m_sBaseFile, CString(), &t.baseRows, &t.baseCols, &t.baseProps, &linkCopy, true, true))
            return false;
        if (!chooseKeys(&t.gridKeys, &t.baseKeys, cols, t.baseCols))
            return false;
        if (!addColumns(t.baseCols, cols))
            return false;
        ghostData(&t.baseRows, &t.baseCols);
        if (!alignForUpdate(&t.rowsUpdate, &t.matchUpdate, &t.rowsAppend, &t.matchAppend, *rows, cols, linkCopy,
                            t.gridKeys, t.baseRows, t.baseCols, t.baseProps, t.baseKeys)) {
            PrintError(L"Could not match .key values between drawings. \n\nIf you created or modified the base "
                       L"drawing in the DX editor, please Reload the drawing to assign and validate handles. \n\nTo "
                       L"identify missing, duplicate, or unexpected handles, open the drawing in the DX editor and "
                       L"click Audit.");
            return false;
        }
        if (mode == CiMoxelAgent::ePreview) {
            ok = updatePreview(t.rowsUpdate, t.rowsAppend, t.baseRows, t.baseCols, t.gridKeys, t.baseKeys,
                               t.matchUpdate);
        } else {
            ok = patch(t.rowsUpdate, t.rowsAppend, t.baseRows, t.baseCols, t.baseProps, t.gridKeys, t.baseKeys,
                       t.matchUpdate, t.matchAppend, *rows, cols, linkCopy);
        }
    } else {
        // 6. The rows to write must form a whole drawing.
        clearIDs();
        bool complete = dxg_header(m_prblDXF, m_prblDXFCols, &linkCopy, true);
        clearIDs();
        if (!complete) {
            PrintError(L"Incomplete DXF");
            m_prblDXF = m_prblDXFCols = nullptr;
            return false;
        }
        ok = isWriteMode(mode) ? writeDxf(dxfBytes, dxfLines) : true;
    }
    // 7. The template or base is freed with the call; nothing may point at it afterwards.
    if (m_prblDXF != rows)
        m_prblDXF = m_prblDXFCols = nullptr;
    t.release();
    return ok;
    });
}

bool CiMoxelDwgEngine::updatePreview(const IRbl& rowsUpdate, const IRbl& rowsAppend, const IRbl& baseRows,
                                     const IRbl& baseCols, const CArray<int, int>& gridKeys,
                                     const CArray<int, int>& baseKeys,
                                     const CArray<const resbuf*, const resbuf*>& matchUpdate)
{
    return kvguard::guarded(L"updatePreview", false, [&]() -> bool {
    if (m_prblPreviewCols)
        m_prblPreviewCols->copy(baseCols);
    std::vector<rblist*> updates = kvdwg::ringNodes(rowsUpdate), bases = kvdwg::ringNodes(baseRows);
    for (size_t i = 0; i < updates.size() && i < static_cast<size_t>(matchUpdate.GetSize()); ++i) {
        const resbuf* gridRow = matchUpdate[static_cast<INT_PTR>(i)];
        if (!gridRow || rbisvoid(updates[i]->rb, true) || !m_prblPreviewUpdate)
            continue;
        IRb row(updates[i]->rb);
        for (INT_PTR k = 0; k < gridKeys.GetSize() && k < baseKeys.GetSize(); ++k) {
            const resbuf* key = rbfindnth(gridRow, static_cast<unsigned>(gridKeys[k]), true);
            if (key && !isVoidCell(key))
                rbsetat(static_cast<resbuf*>(row), key, baseKeys[k], true);
        }
        m_prblPreviewUpdate->append(&row);
    }
    for (size_t i = 0; i < bases.size() && i < static_cast<size_t>(matchUpdate.GetSize()); ++i)
        if (!matchUpdate[static_cast<INT_PTR>(i)] && m_prblPreviewDelete)
            m_prblPreviewDelete->append(IRb(bases[i]->rb));
    if (!rowsAppend.isempty() && m_prblPreviewAppend)
        m_prblPreviewAppend->copy(rowsAppend);
    return true;
    });
}
