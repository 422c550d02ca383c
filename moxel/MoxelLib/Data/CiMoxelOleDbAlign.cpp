// The data engine's row alignment before a write: which data rows are updated with which values,
// which grid rows are new and which data rows lost their grid row; the column preparation before a
// write, the ghost columns of a run that is still defining its table, and the progress poll.
#include "CiMoxelOleDbEngine.h"
#include "MoxelOleDbDrawingRows.h"

#include "CiMoxelDwgEngine.h"
#include "DataConnections.h"
#include "CiMoxelEngine.h"
#include "CiMoxelRblUtil.h"
#include "PrintMessage.h"
#include "ProgressPoll.h"
#include "iwnd.h"
#include "rbprivate.h"
#include "rbutil.h"
#include "strmfc.h"

#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <algorithm>
#include <vector>

IRbl CiMoxelOleDbEngine::m_rblGhostCols;
bool CiMoxelOleDbEngine::m_bcompareCaseSensitive = false;
CString CiMoxelOleDbEngine::nUserbrkMsg;
int CiMoxelOleDbEngine::nUserbrkTotal = 0;
int CiMoxelOleDbEngine::nUserbrkSample = 25;
int kvdata::nDrawingRows = 0;

namespace {
// The steps the drawing engine runs on its grids: the rows it hands over are a drawing's.
bool drawingGhostData(IRbl* rows, IRbl* columns, IRbl* ghostColumns)
{
    kvdata::DrawingRowsScope drawing;
    IRbl own;
    own.attach(&CiMoxelOleDbEngine::m_rblGhostCols);
    CiMoxelOleDbEngine::m_rblGhostCols.attach(ghostColumns);
    const bool ok = CiMoxelOleDbEngine::ghostData(rows, columns);
    ghostColumns->attach(&CiMoxelOleDbEngine::m_rblGhostCols);
    CiMoxelOleDbEngine::m_rblGhostCols.attach(&own);
    return ok;
}

bool drawingAlignForUpdate(IRbl* updateRows, CArray<const resbuf*, const resbuf*>* updateMatches, IRbl* appendRows,
                           CArray<const resbuf*, const resbuf*>* appendSources, const IRbl& gridRows,
                           const IRbl& gridColumns, const CArray<int>& gridKeys, const IRbl& dataRows,
                           const IRbl& dataColumns, const CArray<int>& dataKeys)
{
    kvdata::DrawingRowsScope drawing;
    return CiMoxelOleDbEngine::alignForUpdate(updateRows, updateMatches, appendRows, appendSources, gridRows,
                                              gridColumns, gridKeys, dataRows, dataColumns, dataKeys);
}

int drawingMatchColumns(CArray<int>* match, const IRbl& gridColumns, const IRbl& dataColumns)
{
    kvdata::DrawingRowsScope drawing;
    return CiMoxelOleDbEngine::MatchColumns(match, gridColumns, dataColumns);
}

} // namespace

const kvdwg::DataEngine& kvdata::drawingConnection()
{
    struct ForDrawing final : kvdwg::DataEngine {
        bool prepareColumnsForWrite(IRbl* gridColumns, bool resetOrdinals) const override
        {
            return CiMoxelOleDbEngine::PrepareColumnsForWrite(gridColumns, resetOrdinals);
        }
        bool ghostData(IRbl* rows, IRbl* columns, IRbl* ghostColumns) const override
        {
            return drawingGhostData(rows, columns, ghostColumns);
        }
        bool alignForUpdate(IRbl* updateRows, CArray<const resbuf*, const resbuf*>* updateMatches, IRbl* appendRows,
                            CArray<const resbuf*, const resbuf*>* appendSources, const IRbl& gridRows,
                            const IRbl& gridColumns, const CArray<int>& gridKeys, const IRbl& dataRows,
                            const IRbl& dataColumns, const CArray<int>& dataKeys) const override
        {
            return drawingAlignForUpdate(updateRows, updateMatches, appendRows, appendSources, gridRows, gridColumns,
                                         gridKeys, dataRows, dataColumns, dataKeys);
        }
        int matchColumns(CArray<int>* match, const IRbl& gridColumns, const IRbl& dataColumns) const override
        {
            return drawingMatchColumns(match, gridColumns, dataColumns);
        }
    };
    static const ForDrawing connection;
    return connection;
}

namespace {

// Engine bits of the column flags word, derived from the bool codes.
const unsigned kKeyColumn = 0x02000000;
const unsigned kIsAutoIncrement = 0x04000000;
const unsigned kIsNullableSet = 0x10000000;
const unsigned kIsUnique = 0x20000000;
// OLE DB column flags read here.
const unsigned kIsBookmark = 0x1;
const unsigned kMayWrite = 0x4 | 0x8; // WRITE, WRITEUNKNOWN
// Reals compare exactly while this patch flag bit is set.
const unsigned __int64 kExactReals = 0x2000000;

bool boolItem(const resbuf* column, short code)
{
    const resbuf* rb = rbfind(column, code);
    return rb && rbint(rb, 0) != 0;
}

CString textItem(const resbuf* column, short code)
{
    const resbuf* rb = rbfind(column, code);
    return rb ? rbstring(rb) : CString();
}

// (One walk of the ring: counting it first would walk it twice.)
std::vector<const resbuf*> ringRows(const IRbl& table)
{
    std::vector<const resbuf*> rows;
    const rblist* head = table.getrbl();
    const rblist* node = head;
    if (node)
        do {
            rows.push_back(node->rb);
            node = node->next;
        } while (node != head);
    return rows;
}

const resbuf* cellAt(const resbuf* row, int position)
{
    return position < 0 ? nullptr : rbfindnth(row, static_cast<unsigned>(position), true);
}

bool isVoid(const resbuf* rb) { return !rb || rb->type == RBVOID || rb->type == RBVOIDRUN; }

// Equal texts (null as empty), compared here: a call into the run-time for each of a row's texts
// cost more than the comparison of the short texts of a drawing's cells.
bool sameText(const wchar_t* a, const wchar_t* b)
{
    if (!a)
        a = L"";
    if (!b)
        b = L"";
    for (; *a == *b; ++a, ++b)
        if (!*a)
            return true;
    return false;
}

// Starts loading what a loop over rows reads soon, in steps that each find the last one's record in
// the cache: row at + 8, the key record of row at + 4 (position key) and the text of row at + 2's.
// Reading a key row after row otherwise waits on memory at each step.
void prefetchRows(const std::vector<const resbuf*>& rows, size_t at, int key)
{
    auto keyRecord = [key](const resbuf* rb) {
        for (int k = 0; k < key && rb; ++k)
            rb = rb->next;
        return rb;
    };
    if (at + 8 < rows.size())
        __builtin_prefetch(rows[at + 8]);
    if (at + 4 < rows.size())
        __builtin_prefetch(keyRecord(rows[at + 4]));
    if (at + 2 < rows.size())
        if (const resbuf* rb = keyRecord(rows[at + 2]))
            __builtin_prefetch(rb->value.text);
}

// The cells of a row by position (a void run stands at each position it covers), padded with nulls
// to width; one walk of the chain instead of one per cell.
void rowCells(std::vector<const resbuf*>* cells, const resbuf* row, int width)
{
    cells->clear();
    for (const resbuf* rb = row; rb && static_cast<int>(cells->size()) < width; rb = rb->next)
        for (int n = rbcellspan(rb); n > 0; --n)
            cells->push_back(rb);
    cells->resize(static_cast<size_t>(width), nullptr);
}

// The value class of each type met, looked up once: the run-time keeps only the last type's, and the
// cells of a row change type at every step.
class TypeClasses {
public:
    TypeClasses()
    {
        for (int i = 0; i < kSize; ++i)
            m_entries[i] = {static_cast<short>(i), dxftypebasic(static_cast<short>(i))};
    }
    short basic(short type)
    {
        Entry& e = m_entries[static_cast<unsigned short>(type) % kSize];
        if (e.type != type)
            e = {type, dxftypebasic(type)};
        return e.basic;
    }

private:
    static const int kSize = 1024;
    struct Entry {
        short type, basic;
    };
    Entry m_entries[kSize];
};

// Whether two cells hold the same value in the same form, so that the cell comparison must find them
// equal; false also where only that comparison can tell: a text it reads as a number of the column's
// type, a nested value.
bool sameValue(const resbuf* a, const resbuf* b, short compareType, TypeClasses& types)
{
    if (a->type != b->type)
        return false;
    if (a->type == RBVOID || a->type == RBVOIDRUN)
        return a->type == RBVOID || a->value.i32 == b->value.i32;
    const rbvalue& x = a->value;
    const rbvalue& y = b->value;
    switch (types.basic(a->type)) {
    case RTNONE:
        return true;
    case RTSTR:
        if (compareType != RTNONE && types.basic(compareType) != RTSTR && !dxfisc(a, compareType))
            return false;
        return sameText(x.text, y.text);
    case RTREAL:
        return x.real == y.real;
    case RTPOINT: case RT3DPOINT:
        return x.point[0] == y.point[0] && x.point[1] == y.point[1] &&
               (dxftypegc(a->type) == RTPOINT || x.point[2] == y.point[2]);
    case RTSHORT:
        return x.i16 == y.i16;
    case RTLONG:
        return x.i32 == y.i32;
    case RTINT64: case RTENAME:
        return x.i64 == y.i64;
    case RTBINARY:
        return x.bin.len == y.bin.len &&
               (x.bin.len <= 0 || (x.bin.data && y.bin.data && memcmp(x.bin.data, y.bin.data, x.bin.len) == 0));
    default:
        return false;
    }
}

// Whether a data row and its grid row of the same column layout differ in none of the cells the
// comparison reads (compared[pos]): then no cell changed, found in one walk of both chains. A single
// cell the comparison skips (a key, a read-only column such as the line number, which moves on every
// row after an insertion) may differ; false sends the pair to the comparison cell by cell.
bool sameCells(const resbuf* a, const resbuf* b, const std::vector<short>& compareCode,
               const std::vector<char>& compared, TypeClasses& types)
{
    size_t pos = 0;
    for (; a && b; a = a->next, b = b->next) {
        const size_t width = static_cast<size_t>(rbcellspan(a));
        if (!sameValue(a, b, pos < compareCode.size() ? compareCode[pos] : static_cast<short>(RTNONE), types)) {
            const bool single = width == 1 && rbcellspan(b) == 1;
            if (!single || pos >= compared.size() || compared[pos])
                return false;
        }
        pos += width;
    }
    return !a && !b;
}

// The update rows as they are made, laid out one after another in a run of the pool: one row per
// data row, most of them a single void run, all freed together in about the order they were made,
// so that neither the record nor the ring node of a row waits in a size class's free list.
class UpdateRun {
public:
    explicit UpdateRun(rblist** ring) : m_ring(ring) {}
    ~UpdateRun() { iads_arenaend(&m_arena); }
    UpdateRun(const UpdateRun&) = delete;
    UpdateRun& operator=(const UpdateRun&) = delete;

    // A void run of n cells, as rbvoid(n, true) makes it.
    resbuf* voids(int n)
    {
        resbuf* rb = n >= 2 ? static_cast<resbuf*>(iads_arenacalloc(&m_arena, sizeof(resbuf))) : nullptr;
        if (!rb)
            return rbvoid(n, true);
        rb->type = RBVOIDRUN;
        rb->value.i32 = n;
        return rb;
    }
    // Appends a row to the ring, as IRbl::append does; the ring takes the chain over.
    void append(resbuf** row)
    {
        rblist* node = static_cast<rblist*>(iads_arenacalloc(&m_arena, sizeof(rblist)));
        if (!node) {
            rblappend(m_ring, row);
            return;
        }
        node->rb = *row;
        *row = nullptr;
        rbllink(m_ring, node);
    }

private:
    rblist** m_ring;
    kvarena m_arena;
};

// A copy of a cell for an output row (a void run becomes one void).
resbuf* cellCopy(const resbuf* rb) { return isVoid(rb) ? iads_newrb(RBVOID) : rbdup1(rb, true); }

bool contains(const CArray<int>& list, int value)
{
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        if (list[i] == value)
            return true;
    return false;
}

// Appends one record to a chain being built (tail tracks its last record).
void chainAdd(resbuf** head, resbuf** tail, resbuf* rb)
{
    if (*tail)
        (*tail)->next = rb;
    else
        *head = rb;
    *tail = rb;
}

// A key cell that contributes nothing to its row's key: a void or a value-less cell.
bool emptyKeyCell(const resbuf* rb) { return !rb || rb->type == RTNONE || isVoid(rb); }

// The text a key cell contributes to a row's key.
CString keyCellText(const resbuf* rb) { return emptyKeyCell(rb) ? CString() : rbstring(rb, 0); }

// The key of a row: the texts of its cells at the first count key positions, padded with empty texts
// to width positions (the grid's key positions that the data lacks compare empty). Each text is led
// by its length, so that keys are equal only element by element: ("a|b", "c") and ("a", "b|c") differ.
CString rowKey(const resbuf* row, const CArray<int>& positions, INT_PTR count, INT_PTR width)
{
    CString key;
    for (INT_PTR k = 0; k < width; ++k) {
        const CString text = k < count ? keyCellText(cellAt(row, positions[k])) : CString();
        key.AppendFormat(L"%d:", text.GetLength());
        key += text;
    }
    return key;
}

// The key of a row as rowKey makes it; a key of one text cell is the cell's own text, not a copy
// (buffer holds any other key, so the text lives as long as the row and the buffer).
const wchar_t* rowKeyText(const resbuf* row, const CArray<int>& positions, INT_PTR count, INT_PTR width,
                          CString* buffer)
{
    if (count == 1 && width == 1) {
        const resbuf* rb = cellAt(row, positions[0]);
        return emptyKeyCell(rb) ? L"" : rbstring_ufq(buffer, rb);
    }
    *buffer = rowKey(row, positions, count, width);
    return buffer->GetString();
}

// A character as the key comparison folds it: ASCII letters by themselves, any other character by
// the run-time, which folds the rest of a text from its first non-ASCII character on (wcsicmpfast).
// The run-time folds ASCII letters alike, so texts that compare equal fold alike character by
// character.
wchar_t foldKeyChar(wchar_t c)
{
    if (c < 0x80)
        return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c;
    return static_cast<wchar_t>(towlower(c));
}

// The grid rows by key: each row's key text made once, and the first row of every key in a hash
// table of folded texts, so that a search compares one or two texts. Keys compare as the row
// comparison of the grid utilities does (case-blind unless the engine asks).
class KeyIndex {
public:
    KeyIndex(const std::vector<const resbuf*>& rows, const CArray<int>& positions, bool caseSensitive)
        : m_caseSensitive(caseSensitive)
    {
        if (rows.empty())
            return;
        m_owned.reserve(rows.size()); // keys point into it: it must not move
        m_keys.reserve(rows.size());
        for (size_t g = 0; g < rows.size(); ++g) {
            prefetchRows(rows, g, positions[0]);
            CString buffer;
            const wchar_t* key = rowKeyText(rows[g], positions, positions.GetSize(), positions.GetSize(), &buffer);
            if (!buffer.IsEmpty()) { // the key is the buffer's text: the index keeps it
                m_owned.push_back(buffer);
                key = m_owned.back().GetString();
            }
            m_keys.push_back(key);
        }
        size_t slots = 16;
        while (slots < rows.size() * 2)
            slots *= 2;
        m_slots.assign(slots, -1);
        m_first.reserve(rows.size());
        // Equal keys: the first row in grid order stands in the index.
        for (size_t g = 0; g < m_keys.size(); ++g) {
            size_t at = slotOf(m_keys[g]);
            if (m_slots[at] < 0)
                m_slots[at] = static_cast<int>(g);
            m_first.push_back(m_slots[at]);
        }
    }

    // The first grid row whose key equals key; -1 when none.
    int find(const wchar_t* key) const { return m_slots.empty() ? -1 : m_slots[slotOf(key)]; }
    // The same, trying grid row hint first: rows mostly come in the grid's order, and the row after
    // the last one found costs one comparison of texts that lie close to the last ones.
    int find(const wchar_t* key, int hint) const
    {
        if (hint >= 0 && hint < static_cast<int>(m_first.size()) && m_first[static_cast<size_t>(hint)] == hint &&
            same(m_keys[static_cast<size_t>(hint)], key))
            return hint;
        return find(key);
    }
    // The first grid row of grid row g's key.
    int firstOf(int g) const { return m_first[static_cast<size_t>(g)]; }

private:
    // The slot that holds key's row, or the empty slot where it would go.
    size_t slotOf(const wchar_t* key) const
    {
        const size_t mask = m_slots.size() - 1;
        size_t at = hash(key) & mask;
        while (m_slots[at] >= 0 && !same(m_keys[static_cast<size_t>(m_slots[at])], key))
            at = (at + 1) & mask;
        return at;
    }
    size_t hash(const wchar_t* key) const
    {
        unsigned __int64 h = 1469598103934665603ull; // FNV-1a
        for (; *key; ++key) {
            h ^= static_cast<unsigned __int64>(m_caseSensitive ? *key : foldKeyChar(*key));
            h *= 1099511628211ull;
        }
        return static_cast<size_t>(h ^ (h >> 29));
    }
    bool same(const wchar_t* a, const wchar_t* b) const
    {
        return (m_caseSensitive ? wcscmp(a, b) : wcsicmpfast(a, b)) == 0;
    }

    bool m_caseSensitive;
    std::vector<CString> m_owned;
    std::vector<const wchar_t*> m_keys;
    std::vector<int> m_slots;
    std::vector<int> m_first; // by grid row: the first row of its key
};

} // namespace

DBCOLUMNFLAGSENUM idbuColumnFlagsEx(const IRb& column)
{
    const resbuf* chain = static_cast<resbuf*>(column);
    const resbuf* flagsItem = rbfind(chain, 91);
    unsigned flags = flagsItem ? static_cast<unsigned>(rbint(flagsItem, 0)) : 0;
    if (boolItem(chain, 291))
        flags |= kIsUnique;
    if (boolItem(chain, 290))
        flags |= kIsAutoIncrement;
    if (boolItem(chain, 292))
        flags |= kKeyColumn;
    if (boolItem(chain, 293))
        flags |= kIsNullableSet;
    return static_cast<DBCOLUMNFLAGSENUM>(flags);
}

bool kvdata::isDrawingAgent()
{
    // The agent in the drawing engine's slot is the drawing agent by definition.
    if (nDrawingRows > 0)
        return true;
    CiMoxelAgent* agent = CiMoxelEngine::m_pAgent;
    if (!agent)
        return false;
    if (agent == CiMoxelDwgEngine::m_pAgent)
        return true;
    for (CRuntimeClass* cls = agent->GetRuntimeClass(); cls; cls = cls->GetBaseClass())
        if (cls->m_lpszClassName && strcmp(cls->m_lpszClassName, "CiMoxelAgentDwg") == 0)
            return true;
    return false;
}

bool CiMoxelOleDbEngine::Userbrk(int n)
{
    if (!(nUserbrkSample > 0 && n % nUserbrkSample == 0) && n != nUserbrkTotal)
        return false;
    // The status line and the Escape poll go to the window system (about 0.1 ms each under Wine, as
    // much as a few hundred rows' work): between the first sample and the last row they run at most
    // every 100 ms, which is as often as anyone can read the line or press a key.
    static ULONGLONG lastPoll = 0;
    if (!kvcore::progressPollDue(&lastPoll, static_cast<size_t>(n), static_cast<size_t>(nUserbrkTotal), 1))
        return false;
    if (nUserbrkTotal == 0)
        PrintMessage(strformat(L"%d rows.", n), true, false, false);
    else
        PrintMessage(strformat(nUserbrkMsg, nUserbrkTotal, n), true, false, false);
    if (iwndusercanceled(nullptr)) {
        CiMoxelEngine::Cancel();
        return true;
    }
    return false;
}

void CiMoxelOleDbEngine::compareClear() { m_bcompareCaseSensitive = false; }

namespace {

// What the alignment knows of each data column.
struct DataColumnFacts {
    std::vector<const resbuf*> columns;
    std::vector<bool> readOnly;
    std::vector<short> compareCode; // a drawing's group code the values compare as; RTNONE otherwise
    CString readOnlyNames;
    int readOnlyCount = 0;
};

DataColumnFacts readDataColumns(const IRbl& dataColumns, bool drawing)
{
    DataColumnFacts facts;
    facts.columns = ringRows(dataColumns);
    const size_t ndata = facts.columns.size();
    facts.readOnly.assign(ndata, false);
    facts.compareCode.assign(ndata, RTNONE);
    for (size_t j = 0; j < ndata; ++j) {
        const resbuf* col = facts.columns[j];
        unsigned flags = static_cast<unsigned>(idbuColumnFlagsEx(IRb(col)));
        // No provider is connected here, so neither the writable-columns setting nor a provider's
        // auto-increment rule applies.
        bool ro = ((flags & kIsNullableSet) && !(flags & kMayWrite)) ||
                  ((flags & kIsAutoIncrement) && !(flags & kIsNullableSet)) || (flags & kIsBookmark);
        if (ro) {
            facts.readOnly[j] = true;
            if (facts.readOnlyCount++ > 0)
                facts.readOnlyNames += L", ";
            facts.readOnlyNames += textItem(col, 1);
        }
        if (drawing) {
            const resbuf* writeName = rbfind(col, 5);
            int code = writeName ? static_cast<int>(wcstol(rbstring(writeName), nullptr, 10)) : 0;
            if (writeName && code > SHRT_MIN && code < SHRT_MAX && dxfisgc(static_cast<short>(code)))
                facts.compareCode[j] = static_cast<short>(code);
        }
    }
    return facts;
}

// Names the columns the write leaves alone (a bookmark alone goes unsaid) and says how to write
// a table whose columns all claim to be read-only.
void reportReadOnlyColumns(const DataColumnFacts& facts)
{
    const CString& names = facts.readOnlyNames;
    if (!names.IsEmpty() && names.CompareNoCase(L"Bookmark") != 0 && names.CompareNoCase(L".bookmark") != 0)
        PrintMessage(L"Read-only columns: " + names, false, false, true);
    if (!facts.columns.empty() && facts.readOnlyCount == static_cast<int>(facts.columns.size()))
        PrintMessage(L"All columns are identified by the data server as read-only.\n\nYou can set "
                     L"AssumeWritableColumns by holding down SHIFT when you click Sync Write in the ribbon.",
                     false, true, true);
}

// Makes the update row of a data row and its grid row: the grid's value in each compared cell that
// differs, void runs elsewhere (a row without a grid row, or without a change, is void all through).
class UpdateRowMaker {
public:
    UpdateRowMaker(const std::vector<int>& map, const DataColumnFacts& facts, const CArray<int>& dataKeys,
                   int ngridCols, UpdateRun& run)
        : m_map(map), m_compareCode(facts.compareCode), m_ndata(static_cast<int>(map.size())),
          m_ngridCols(ngridCols), m_exact((CiMoxelEngine::m_iPatchFlag & kExactReals) != 0), m_run(run)
    {
        // Most rows did not change: where both grids lay their columns out alike, a pair of equal
        // rows is found in one walk.
        m_sameLayout = ngridCols == m_ndata;
        for (int j = 0; j < m_ndata && m_sameLayout; ++j)
            m_sameLayout = map[static_cast<size_t>(j)] == j;
        // The data positions whose cells the comparison reads: mapped, neither key nor read-only.
        m_compared.assign(static_cast<size_t>(m_ndata), 0);
        for (int j = 0; j < m_ndata; ++j) {
            const int g = map[static_cast<size_t>(j)];
            m_compared[static_cast<size_t>(j)] =
                g >= 0 && g < ngridCols && !contains(dataKeys, j) && !facts.readOnly[static_cast<size_t>(j)];
        }
    }

    resbuf* make(const resbuf* row, const resbuf* match)
    {
        const bool compare = match && !(m_sameLayout && sameCells(row, match, m_compareCode, m_compared, m_types));
        if (!compare)
            return m_ndata > 0 ? m_run.voids(m_ndata) : nullptr;
        rowCells(&m_dataCells, row, m_ndata);
        rowCells(&m_gridCells, match, m_ngridCols);
        resbuf *head = nullptr, *tail = nullptr;
        int voids = 0;
        for (int j = 0; j < m_ndata; ++j) {
            resbuf* cell = changedCell(j);
            // Unchanged cells gather into void runs: most of an update row is void.
            if (!cell) {
                ++voids;
                continue;
            }
            if (voids > 0)
                chainAdd(&head, &tail, m_run.voids(voids));
            voids = 0;
            chainAdd(&head, &tail, cell);
        }
        if (voids > 0)
            chainAdd(&head, &tail, m_run.voids(voids));
        return head;
    }

private:
    // A copy of the grid's value of data position j where it differs from the data's; null otherwise.
    resbuf* changedCell(int j)
    {
        if (!m_compared[static_cast<size_t>(j)])
            return nullptr;
        const resbuf* gridValue = m_gridCells[static_cast<size_t>(m_map[static_cast<size_t>(j)])];
        const resbuf* dataValue = m_dataCells[static_cast<size_t>(j)];
        if (rbeq(isVoid(gridValue) ? nullptr : gridValue, isVoid(dataValue) ? nullptr : dataValue, m_exact, false,
                 false, false, m_compareCode[static_cast<size_t>(j)]))
            return nullptr;
        return isVoid(gridValue) ? nullptr : rbdup1(gridValue);
    }

    const std::vector<int>& m_map;
    const std::vector<short>& m_compareCode;
    const int m_ndata;
    const int m_ngridCols;
    const bool m_exact;
    UpdateRun& m_run;
    bool m_sameLayout = false;
    std::vector<char> m_compared;
    std::vector<const resbuf*> m_dataCells, m_gridCells;
    TypeClasses m_types;
};

// The grid row number a message gives grid row at.
int gridRowNumber(size_t at, const std::vector<int>* gridNumbers)
{
    return (gridNumbers && at < gridNumbers->size() ? (*gridNumbers)[at] : static_cast<int>(at)) + 1;
}

// A grid key repeated on a row that a data row matched cannot be told apart: reports the first such
// row (also as the delayed error) and answers whether there was one.
bool reportDuplicateGridKey(const std::vector<const resbuf*>& grid, const KeyIndex& index,
                            const std::vector<char>& matched, const CArray<int>& gridKeys,
                            const std::vector<int>* gridNumbers)
{
    PrintMessage(L"Matching handles", true, false, false);
    for (size_t g = 0; g < grid.size(); ++g) {
        const int first = index.firstOf(static_cast<int>(g));
        if (first < 0 || first == static_cast<int>(g) || (!matched[g] && !matched[static_cast<size_t>(first)]))
            continue;
        CString keyText;
        for (INT_PTR k = 0; k < gridKeys.GetSize(); ++k) {
            if (k > 0)
                keyText += L", ";
            const resbuf* value = cellAt(grid[g], gridKeys[k]);
            if (!isVoid(value))
                keyText += rbstring(value);
        }
        CString message = strformat(L"(%d, %d) duplicate key (%s) on row %d.", gridRowNumber(g, gridNumbers),
                                    gridKeys[0] + 1, keyText.GetString(),
                                    gridRowNumber(static_cast<size_t>(first), gridNumbers));
        PrintMessage(message, true, false, true);
        CiMoxelEngine::m_sDelayedErrorMessage += message;
        return true;
    }
    return false;
}

// One append row, in data column layout, per grid row that no data row matched; read-only and
// unmapped columns stay void.
void appendUnmatchedRows(IRbl* appendRows, CArray<const resbuf*, const resbuf*>* appendSources,
                         const std::vector<const resbuf*>& grid, const std::vector<char>& matched,
                         const std::vector<int>& map, const std::vector<bool>& readOnly, int ngridCols)
{
    std::vector<const resbuf*> gridCells;
    for (size_t r = 0; r < grid.size(); ++r) {
        if (matched[r])
            continue;
        resbuf *head = nullptr, *tail = nullptr;
        rowCells(&gridCells, grid[r], ngridCols);
        for (size_t j = 0; j < map.size(); ++j) {
            const int g = map[j];
            const bool take = g >= 0 && g < ngridCols && !readOnly[j];
            chainAdd(&head, &tail, take ? cellCopy(gridCells[static_cast<size_t>(g)]) : iads_newrb(RBVOID));
        }
        appendRows->append(&head);
        appendSources->Add(grid[r]);
    }
}

// Every grid row is matched once or appended: otherwise two data rows took one grid row, and the
// data keys are not unique (left as the delayed error, with the key columns' names).
bool dataKeysUnique(const CArray<const resbuf*, const resbuf*>& updateMatches,
                    const CArray<const resbuf*, const resbuf*>& appendSources, size_t gridCount,
                    const IRbl& gridColumns, const CArray<int>& gridKeys)
{
    INT_PTR unmatched = 0;
    for (INT_PTR i = 0; i < updateMatches.GetSize(); ++i)
        if (!updateMatches.GetAt(i))
            ++unmatched;
    if (updateMatches.GetSize() - unmatched + appendSources.GetSize() == static_cast<INT_PTR>(gridCount))
        return true;
    const std::vector<const resbuf*> gridCols = ringRows(gridColumns);
    CString names;
    for (INT_PTR k = 0; k < gridKeys.GetSize(); ++k) {
        if (k > 0)
            names += L"+";
        int p = gridKeys[k];
        if (p >= 0 && p < static_cast<int>(gridCols.size()))
            names += textItem(gridCols[static_cast<size_t>(p)], 1);
    }
    CiMoxelEngine::m_sDelayedErrorMessage += L"Values in key columns (" + names + L") are not unique.";
    return false;
}

} // namespace

bool CiMoxelOleDbEngine::alignForUpdate(IRbl* updateRows, CArray<const resbuf*, const resbuf*>* updateMatches,
                                        IRbl* appendRows, CArray<const resbuf*, const resbuf*>* appendSources,
                                        const IRbl& gridRows, const IRbl& gridColumns, const CArray<int>& gridKeys,
                                        const IRbl& dataRows, const IRbl& dataColumns, const CArray<int>& dataKeys,
                                        const std::vector<int>* gridNumbers)
{
    if (!updateRows || !updateMatches || !appendRows || !appendSources)
        return false;
    updateMatches->RemoveAll();
    appendSources->RemoveAll();

    const DataColumnFacts facts = readDataColumns(dataColumns, kvdata::isDrawingAgent());
    reportReadOnlyColumns(facts);
    // The grid position of each data column, refused when the two directions disagree.
    std::vector<int> map(facts.columns.size(), -1);
    int outgoing = 0;
    for (size_t j = 0; j < map.size(); ++j) {
        map[j] = matchColumn(IRb(facts.columns[j]), gridColumns);
        if (map[j] != -1)
            ++outgoing;
    }
    CArray<int> gridMap;
    const int incoming = MatchColumns(&gridMap, gridColumns, dataColumns);
    if (incoming != outgoing) {
        PrintError(strformat(L"Column mapping is ambiguous (%d matches incoming, %d matches outgoing).", incoming,
                       outgoing));
        return false;
    }

    // Grid rows are found by their key texts, equal keys kept in grid order.
    const std::vector<const resbuf*> grid = ringRows(gridRows);
    const std::vector<const resbuf*> data = ringRows(dataRows);
    const int ngridCols = gridColumns.count();
    const INT_PTR nkeys = gridKeys.GetSize() < dataKeys.GetSize() ? gridKeys.GetSize() : dataKeys.GetSize();
    const bool keyed = nkeys > 0;
    CiMoxelRblUtil::compareClear();
    CiMoxelRblUtil::bcompareCaseSensitive = m_bcompareCaseSensitive;
    CiMoxelRblUtil::aicompareCol.Copy(gridKeys);
    const KeyIndex index(keyed ? grid : std::vector<const resbuf*>(), gridKeys, m_bcompareCaseSensitive);
    nUserbrkMsg = L"Comparing %d objects (%d)";
    nUserbrkTotal = static_cast<int>(data.size());
    nUserbrkSample = 1000;
    PrintMessage(strformat(L"Sorting %d objects", nUserbrkTotal), true, false, false);

    // One update row per data row.
    std::vector<char> matched(grid.size(), 0);
    int last = -1; // the grid row matched last
    UpdateRun run(*updateRows);
    UpdateRowMaker maker(map, facts, dataKeys, ngridCols, run);
    for (size_t d = 0; d < data.size(); ++d) {
        const resbuf* row = data[d];
        int at = -1;
        if (keyed) {
            prefetchRows(data, d, dataKeys[0]);
            CString buffer;
            at = index.find(rowKeyText(row, dataKeys, nkeys, gridKeys.GetSize(), &buffer), last + 1);
        }
        else if (d < grid.size())
            at = static_cast<int>(d);
        const resbuf* match = at < 0 ? nullptr : grid[static_cast<size_t>(at)];
        updateMatches->Add(match);
        if (match)
            matched[static_cast<size_t>(at)] = 1;
        if (at >= 0)
            last = at;
        resbuf* head = maker.make(row, match);
        run.append(&head);
        if (Userbrk(static_cast<int>(d) + 1))
            return false;
    }

    if (keyed && reportDuplicateGridKey(grid, index, matched, gridKeys, gridNumbers))
        return false;
    appendUnmatchedRows(appendRows, appendSources, grid, matched, map, facts.readOnly, ngridCols);
    return dataKeysUnique(*updateMatches, *appendSources, grid.size(), gridColumns, gridKeys);
}

bool CiMoxelOleDbEngine::PrepareColumnsForWrite(IRbl* gridColumns, bool resetOrdinals)
{
    if (!gridColumns)
        return false;
    rblist* head = gridColumns->getrbl();
    std::vector<rblist*> nodes;
    if (head) {
        rblist* node = head;
        do {
            nodes.push_back(node);
            node = node->next;
        } while (node != head);
    }
    if (resetOrdinals)
        for (rblist* node : nodes) {
            const resbuf* ordinal = rbfind(node->rb, 90);
            if (ordinal && rbint(ordinal, 0) > 0)
                rbdelat(&node->rb, rbindex(ordinal, node->rb, false), false);
        }
    CUIntArray order;
    if (!CiMoxelRblUtil::ColumnDataOrdinals(&order, *gridColumns)) {
        PrintError(L"Data Ordinals do not count up from 1.");
        return false;
    }
    if (order.GetSize() == 0) {
        PrintError(L"No Data columns exist to be written.");
        return false;
    }
    for (rblist* node : nodes) {
        const resbuf* writeName = rbfind(node->rb, 5);
        if (writeName)
            rbdelat(&node->rb, rbindex(writeName, node->rb, false), false);
    }
    CStringArray visited;
    for (INT_PTR i = 0; i < order.GetSize(); ++i) {
        rblist* node = nodes[order[i]];
        CString name = textItem(node->rb, 1);
        if (!name.IsEmpty())
            for (INT_PTR v = 0; v < visited.GetSize(); ++v)
                if (visited[v].CompareNoCase(name) == 0) {
                    PrintError(L"Duplicate name (" + name + L").");
                    return false;
                }
        visited.Add(name);
        IRb column(&node->rb);
        column.set(IRb(name.GetString()), 5, 1);
        node->rb = column.getrb(true);
    }
    return true;
}

bool CiMoxelOleDbEngine::ghostData(IRbl* rows, IRbl* columns)
{
    if (!rows || !columns)
        return false;
    // Snapshot labels repeat by design (330 and 330-2), so only other grids have their labels checked.
    const bool drawing = kvdata::isDrawingAgent();
    if (m_rblGhostCols.isempty()) {
        CiMoxelRblUtil::VerifyGrid(*rows, *columns, !drawing, true, false);
        return true;
    }
    const std::vector<const resbuf*> ghosts = ringRows(m_rblGhostCols);
    const int nread = columns->count();
    if (static_cast<int>(ghosts.size()) < nread)
        return false;
    for (int i = 0; i < nread; ++i)
        if (matchColumn(IRb(ghosts[static_cast<size_t>(i)]), *columns) != i)
            return false;
    const int added = static_cast<int>(ghosts.size()) - nread;
    for (int i = nread; i < static_cast<int>(ghosts.size()); ++i)
        columns->append(IRb(ghosts[static_cast<size_t>(i)]));
    if (added > 0) {
        rblist* head = rows->getrbl();
        rblist* node = head;
        if (node)
            do {
                resbuf* last = rblast(node->rb);
                for (int k = 0; k < added; ++k) {
                    resbuf* cell = iads_newrb(drawing ? RBVOID : RBNIL);
                    if (last)
                        last->next = cell;
                    else
                        node->rb = cell;
                    last = cell;
                }
                node = node->next;
            } while (node != head);
    }
    CiMoxelRblUtil::VerifyGrid(*rows, *columns, !drawing, true, false);
    CiMoxelRblUtil::VerifyGrid(IRbl(), m_rblGhostCols, !drawing, true, false);
    return true;
}
