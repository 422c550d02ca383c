// The bases of grids read through the data engine (OleDbReadBase.h).
#include "OleDbReadBase.h"

#include "RblRows.h"
#include "rbutil.h"

#include <cstring>
#include <utility>

namespace kvdata {

namespace {

const short kBaseName = 1;

// A 64-bit finaliser: every input bit reaches every output bit, so that digests of near values
// spread over the whole range.
uint64_t spread(uint64_t x)
{
    // Without this addition 0 would stay 0, since shifts, exclusive-ors and products all keep it.
    // Each step can be inverted, so two different inputs never share a result.
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

uint64_t step(uint64_t h, uint64_t v)
{
    // v is spread before it meets h, and the result is spread again, so the order of the values
    // counts: a then b digests differently from b then a.
    return spread(h ^ spread(v));
}

// The kind goes into each digest, so that the integer 1 and the real 1.0 differ. store() writes
// digests out, so renumbering these would make every stored base disagree with freshly digested
// cells.
enum Kind : uint64_t { kText = 1, kInteger, kReal, kPoint, kNil, kVoid, kBytes, kStamp, kHandle, kTrue, kOther };

// Every cell of a grid is digested at each write-back: one multiply per four characters, spread
// once at the end. Each step is a bijection of the state, so that texts of one length that differ
// in one word never give one digest.
template <typename Char> uint64_t textDigest(const Char* text, size_t n)
{
    const uint64_t kMix = 0xff51afd7ed558ccdULL;
    // The kind sits in the low byte and the length above it: three characters give 1 ^ 768 = 769.
    // The length is needed because a part-filled last word does not tell how many characters it
    // holds.
    uint64_t h = spread(kText ^ (static_cast<uint64_t>(n) << 8));
    uint64_t word = 0;
    int filled = 0;
    for (size_t i = 0; i < n; ++i) {
        // Four 16-bit units fill a word: "ABCDE" makes 0x0041004200430044, and the 0x45 left over
        // is mixed in after the loop. Narrow ASCII text gives the same words as its wide form.
        word = (word << 16) | static_cast<uint16_t>(static_cast<wchar_t>(text[i]));
        if (++filled == 4) {
            h = (h ^ word) * kMix;
            h ^= h >> 29;
            word = 0;
            filled = 0;
        }
    }
    if (filled) {
        h = (h ^ word) * kMix;
        h ^= h >> 29;
    }
    return spread(h);
}

uint64_t realDigest(uint64_t kind, const double* values, int n)
{
    uint64_t h = kind;
    for (int i = 0; i < n; ++i) {
        const double v = values[i] == 0.0 ? 0.0 : values[i]; // -0 and 0 are one value
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        h = step(h, bits);
    }
    return h;
}

uint64_t bytesDigest(const unsigned char* data, size_t n)
{
    // The length goes in first because the last word is padded with zeros; otherwise a trailing
    // zero byte would not show. Ten bytes make two words, the second holding two bytes and six
    // zeros.
    uint64_t h = step(kBytes, n);
    for (size_t i = 0; i < n; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, data + i, n - i < 8 ? n - i : 8);
        h = step(h, word);
    }
    return h;
}

} // namespace

// Digests a cell by kind and value, not by its exact type code, so a value stored in another width
// still compares equal. kUnknown is kept for cells that cannot be compared.
uint64_t ReadBase::digest(const resbuf* cell)
{
    if (kvrbl::isVoidCell(cell))
        return spread(kVoid);
    uint64_t h = kUnknown;
    const rbvalue& v = cell->value;
    switch (cell->type) {
    case RTSTR: case RTDXF0: case RBWSTR: case RBASTR:
        // A null text pointer digests as the empty text.
        h = v.text ? textDigest(v.text, wcslen(v.text)) : textDigest(L"", 0);
        break;
    case RBATEXT:
        // The length is bounded by the buffer, so a text that fills it without a terminator is not
        // read past its end.
        h = textDigest(v.atext, strnlen(v.atext, sizeof v.atext));
        break;
    case RTSHORT: case RBBOOL: case RBSHORT2: case RBSHORT3: case RBSHORT4: case RBSMALL:
        // Widened with its sign, so -1 has one digest whether it is held in 16, 32 or 64 bits.
        h = step(kInteger, static_cast<uint64_t>(static_cast<int64_t>(v.i16)));
        break;
    case RTLONG: case RBLONG2:
        h = step(kInteger, static_cast<uint64_t>(static_cast<int64_t>(v.i32)));
        break;
    case RTINT64: case RBINT64B:
        h = step(kInteger, static_cast<uint64_t>(v.i64));
        break;
    case RTREAL: case RBANGLE: case RBREAL2:
        h = realDigest(kReal, &v.real, 1);
        break;
    case RTFLOAT: {
        // A float digests like the double of exactly its value: 0.5 matches a real 0.5, while 0.1
        // does not match a real 0.1.
        const double widened = v.f32;
        h = realDigest(kReal, &widened, 1);
        break;
    }
    case RTPOINT:
        // Only x and y count here; a 3D point (1,2,0) takes one step more and so differs from the
        // 2D point (1,2).
        h = realDigest(kPoint, v.point, 2);
        break;
    case RT3DPOINT:
        h = realDigest(kPoint, v.point, 3);
        break;
    case RTENAME: case RBHANDLE2:
        h = step(kHandle, static_cast<uint64_t>(v.i64));
        break;
    case RTBINARY:
        h = bytesDigest(reinterpret_cast<const unsigned char*>(v.bin.data),
                        v.bin.data ? static_cast<size_t>(v.bin.len) : 0);
        break;
    case RBSTAMP:
        h = step(kStamp, bytesDigest(reinterpret_cast<const unsigned char*>(&v.stamp), sizeof v.stamp));
        break;
    case RBNIL:
        h = spread(kNil);
        break;
    case RBTRUE:
        h = spread(kTrue);
        break;
    case RBIFACE: case RBCHAIN: case RBRING:
        // These hold nested or foreign objects, for which no digest of the contents is made.
        return kUnknown;
    default: {
        const CString text = rbstring(cell, 0);
        h = step(kOther, textDigest(text.GetString(), static_cast<size_t>(text.GetLength())));
        break;
    }
    }
    // A real digest that happens to equal kUnknown is moved to 1, so that it is not taken for a
    // missing one.
    return h == kUnknown ? 1 : h;
}

// Combines the digests of the key cells in the order of positions. One absent or unknown part
// makes the whole key unknown, so that a partial key never matches a row. Positions must lie below
// the base's width, as only negative ones are checked.
uint64_t ReadBase::keyDigest(const uint64_t* cells, const std::vector<int>& positions)
{
    uint64_t h = spread(positions.size());
    for (int p : positions) {
        if (p < 0 || cells[p] == kUnknown)
            return kUnknown;
        h = step(h, cells[p]);
    }
    return h == kUnknown ? 1 : h;
}

ReadBase::ReadBase(const CString& source, const IRbl& columns) : m_source(source)
{
    kvrbl::forEachRow(columns, [&](int, const resbuf* column) {
        const resbuf* name = rbfind(column, kBaseName);
        // A column without a name still takes its place, so that the index in m_names stays the
        // index of the cell in a row.
        m_names.push_back(name ? rbstring(name, 0) : CString());
    });
}

// Makes a base that records only the rows that change and leaves the rest to the parent. Over a
// full base it starts empty; over one that already has a parent it copies the changes and takes
// that same parent, so that repeated write-backs do not build a growing chain.
std::shared_ptr<ReadBase> ReadBase::over(const std::shared_ptr<const ReadBase>& parent)
{
    auto made = std::make_shared<ReadBase>(parent->m_source, IRbl());
    made->m_names = parent->m_names;
    made->m_rows = parent->m_rows;
    if (parent->m_parent) {
        made->m_parent = parent->m_parent;
        made->m_changed = parent->m_changed;
        made->m_cells = parent->m_cells;
    } else {
        made->m_parent = parent;
    }
    return made;
}

// Returns the place for row r's digests. A full base keeps rows back to back, so with three
// columns row 2 starts at cell 6, and new rows must therefore be added in order. A base with a
// parent appends changed rows in any order and finds them through m_changed. The pointer holds
// only until the next call, which may move m_cells.
uint64_t* ReadBase::rowToFill(int r)
{
    const size_t w = m_names.size();
    if (!m_parent && r < m_rows)
        return m_cells.data() + static_cast<size_t>(r) * w;
    if (m_parent) {
        const auto found = m_changed.find(r);
        if (found != m_changed.end())
            return m_cells.data() + found->second;
        // An offset is kept, not a pointer, since growing m_cells can move it. It is taken before
        // the resize and so marks the start of the new row.
        m_changed.emplace(r, m_cells.size());
    }
    const size_t at = m_cells.size();
    m_cells.resize(at + w);
    if (r >= m_rows)
        m_rows = r + 1;
    return m_cells.data() + at;
}

void ReadBase::add(const resbuf* row, const std::vector<int>& columns, std::vector<const resbuf*>* cells)
{
    put(m_rows, row, columns, cells);
}

void ReadBase::put(int r, const resbuf* row, const std::vector<int>& columns, std::vector<const resbuf*>* cells)
{
    kvrbl::positionsOf(row, cells);
    const int n = static_cast<int>(cells->size());
    uint64_t* out = rowToFill(r);
    for (size_t j = 0; j < m_names.size(); ++j) {
        const int p = j < columns.size() ? columns[j] : -1;
        // A base column with no grid column is unknown, while a row that ends before its position
        // counts as having a void cell there. The two must stay apart, because void is a
        // comparable value.
        out[j] = p < 0 ? kUnknown : digest(p < n ? (*cells)[static_cast<size_t>(p)] : nullptr);
    }
}

int ReadBase::column(const CString& name) const
{
    // Nameless columns are kept as empty names, so an empty name would otherwise match one of
    // them.
    if (name.IsEmpty())
        return -1;
    for (size_t j = 0; j < m_names.size(); ++j)
        if (m_names[j] == name)
            return static_cast<int>(j);
    return -1;
}

void ReadBase::keep(IRbl* rows, std::shared_ptr<const ReadBase> base)
{
    rows->setorigin(std::move(base));
}

void ReadBase::keepRead(IRbl* rows, const IRbl& columns, const CString& source)
{
    auto base = std::make_shared<ReadBase>(source, columns);
    std::vector<int> all(static_cast<size_t>(base->width()));
    for (size_t j = 0; j < all.size(); ++j)
        all[j] = static_cast<int>(j);
    // The size is known from the rows, so m_cells need not be moved while it fills.
    base->m_cells.reserve(static_cast<size_t>(rows->count()) * all.size());
    std::vector<const resbuf*> cells;
    kvrbl::forEachRow(*rows, [&](int, const resbuf* row) { base->add(row, all, &cells); });
    keep(rows, std::move(base));
}

void ReadBase::drop(IRbl* rows)
{
    rows->setorigin(nullptr);
}

namespace {

const short kRecordSource = 1, kRecordMark = 2, kRecordName = 3, kRecordVersion = 70, kRecordDigest = 160;
const wchar_t kRecordMarkText[] = L"ReadBase";
// fromRecord() accepts only this number. It has to change along with the record's layout or the
// way digests are made, or old records would be read as if they were current.
const int kRecordVersionNow = 1;

} // namespace

// Writes a header row with source, mark, version and column names, then one row of digests for
// each base row. The order of names and cells is what fromRecord() relies on.
bool ReadBase::store(IRbl* record) const
{
    record->empty();
    IRb header(kRecordSource, m_source.GetString(), kRecordMark, kRecordMarkText, kRecordVersion, kRecordVersionNow, 0);
    for (const CString& name : m_names)
        header += IRb(kRecordName, name.GetString(), 0);
    record->append(header);
    const size_t w = m_names.size();
    for (int r = 0; r < m_rows; ++r) {
        const uint64_t* cells = row(r);
        resbuf *head = nullptr, **tail = &head;
        for (size_t j = 0; j < w; ++j) {
            resbuf* rb = iads_newrb(kRecordDigest);
            // The cast to signed keeps all 64 bits, and fromRecord() casts them back.
            rb->value.i64 = static_cast<__int64>(cells[j]);
            *tail = rb;
            tail = &rb->next;
        }
        record->append(&head);
    }
    return true;
}

// Rebuilds a full base, without a parent, from what store() wrote. Anything that does not fit
// gives null, never a partly filled base.
std::shared_ptr<const ReadBase> ReadBase::fromRecord(const IRbl& record)
{
    const std::vector<rblist*> rows = kvrbl::nodesOf(record);
    if (rows.empty())
        return nullptr;
    const resbuf* header = rows[0]->rb;
    const resbuf* mark = rbfind(header, kRecordMark);
    const resbuf* version = rbfind(header, kRecordVersion);
    const resbuf* source = rbfind(header, kRecordSource);
    if (!mark || rbstring(mark, 0) != kRecordMarkText || !version || rbint(version, 0) != kRecordVersionNow || !source)
        return nullptr;
    auto base = std::make_shared<ReadBase>(rbstring(source, 0), IRbl());
    for (const resbuf* rb = header; rb; rb = rb->next)
        if (rb->type == kRecordName)
            base->m_names.push_back(rbstring(rb, 0));
    const size_t w = base->m_names.size();
    base->m_cells.reserve((rows.size() - 1) * w);
    for (size_t r = 1; r < rows.size(); ++r) {
        size_t n = 0;
        for (const resbuf* rb = rows[r]->rb; rb; rb = rb->next, ++n) {
            // Each row must hold exactly as many digests as there are names, neither more nor
            // fewer, because rows are later found by multiplying their number by the width.
            if (rb->type != kRecordDigest || n >= w)
                return nullptr;
            base->m_cells.push_back(static_cast<uint64_t>(rb->value.i64));
        }
        if (n != w)
            return nullptr;
    }
    base->m_rows = static_cast<int>(rows.size() - 1);
    return base;
}

// Finds the base of a grid, either attached as it is or parsed from a stored record. A base read
// from another source gives null, so it is not compared with the wrong table. A parsed base is not
// attached to the rows, so each call parses the record again.
std::shared_ptr<const ReadBase> ReadBase::of(const IRbl* rows, const CString& source)
{
    const std::shared_ptr<const IRblOrigin>& origin = rows->origin();
    std::shared_ptr<const ReadBase> base = std::dynamic_pointer_cast<const ReadBase>(origin);
    if (!base && origin && origin->storedRecord())
        base = fromRecord(*origin->storedRecord());
    return base && base->source() == source ? base : nullptr;
}

} // namespace kvdata
