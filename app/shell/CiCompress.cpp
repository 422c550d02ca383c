// The block compressor: see CiCompress.h.
#include "CiCompress.h"

#include <algorithm>
#include <cstring>
#include <new>

// The bits go in as many at a time as the current byte holds: a bit at a time was most of a pack.
void CiBitWriter::put(unsigned value, int n)
{
    while (n > 0) {
        const unsigned at = static_cast<unsigned>(bits & 7);
        uint8_t& byte = p[bits >> 3];
        if (at == 0)
            byte = 0;
        const int take = std::min(n, static_cast<int>(8 - at));
        byte |= static_cast<uint8_t>((value & ((1u << take) - 1)) << at);
        value >>= take;
        n -= take;
        bits += static_cast<size_t>(take);
    }
}

unsigned CiBitReader::get(int n)
{
    // Within the data the bits come from the bytes that hold them at once: a bit at a time was a fair
    // share of an unpack.
    if (n > 0 && n <= 16 && ((bits + static_cast<size_t>(n) - 1) >> 3) + 2 < size) {
        const size_t at = bits >> 3;
        const unsigned window = p[at] | (p[at + 1] << 8) | (p[at + 2] << 16);
        bits += static_cast<size_t>(n);
        return (window >> (bits - static_cast<size_t>(n) - (at << 3))) & ((1u << n) - 1);
    }
    unsigned value = 0;
    for (int i = 0; i < n; ++i, ++bits) {
        if ((bits >> 3) >= size) {
            overrun = true;
            continue;
        }
        if ((p[bits >> 3] >> (bits & 7)) & 1)
            value |= 1u << i;
    }
    return value;
}

void InitModel(CiCompressModel& m)
{
    for (unsigned i = 0; i < 257; ++i) {
        m.count[i] = 1;
        m.rank[i] = static_cast<uint16_t>(i);
        m.symbol[i] = static_cast<uint16_t>(i);
    }
    m.total = 257;
}

namespace {

// Adds one count at rank r; returns the rank whose count grew once the order is kept.
unsigned addCount(CiCompressModel& m, unsigned r)
{
    const uint16_t c = ++m.count[r];
    ++m.total;
    unsigned k = r;
    while (k > 0 && m.count[k - 1] < c)
        --k;
    if (k == r)
        return r;
    // Ranks k..r-1 all held c - 1, so one exchange keeps the counts in order.
    std::swap(m.count[k], m.count[r]);
    std::swap(m.symbol[k], m.symbol[r]);
    m.rank[m.symbol[k]] = static_cast<uint16_t>(k);
    m.rank[m.symbol[r]] = static_cast<uint16_t>(r);
    return k;
}

} // namespace

void UpdateModel(CiCompressModel& m, unsigned r)
{
    addCount(m, r);
}

void BoostRank(CiCompressModel& m, unsigned rank, int times)
{
    for (int i = 0; i < times; ++i)
        UpdateModel(m, rank);
}

namespace {

// Splits the ranks from s that hold T counts: the first ranks whose counts reach half of T go to
// the lower part, ending before rank *k with *sum counts.
inline void split(const CiCompressModel& m, unsigned s, unsigned T, unsigned* k, unsigned* sum)
{
    *k = s;
    *sum = 0;
    if (T <= 1)
        return;
    // The ranks from s hold T counts and none at the end holds more than the ranks before it, so half
    // is reached before the last rank: the walk needs no bound of its own.
    const unsigned half = T / 2;
    do
        *sum += m.count[(*k)++];
    while (*sum < half);
}

} // namespace

namespace {

// One bit, as put(bit, 1) and get(1) give it: the coders take a bit per split, and a call with
// its loop for each was a tenth of a pack.
inline void putBit(CiBitWriter& w, unsigned bit)
{
    uint8_t& byte = w.p[w.bits >> 3];
    const unsigned at = static_cast<unsigned>(w.bits & 7);
    if (at == 0)
        byte = 0;
    byte |= static_cast<uint8_t>((bit & 1) << at);
    ++w.bits;
}

inline unsigned getBit(CiBitReader& rd)
{
    const size_t at = rd.bits++;
    if ((at >> 3) >= rd.size) {
        rd.overrun = true;
        return 0;
    }
    return (rd.p[at >> 3] >> (at & 7)) & 1;
}

// A model with the first split of its ranks kept from symbol to symbol: one count more moves that
// split by a rank or two, where finding it anew walked a dozen ranks for every symbol.
struct ModelCoder {
    CiCompressModel* m = nullptr;
    unsigned k = 0, sum = 0;

    explicit ModelCoder(CiCompressModel* model = nullptr) : m(model)
    {
        if (m)
            split(*m, 0, m->total, &k, &sum);
    }

    void firstSplit(unsigned s, unsigned T, unsigned* pk, unsigned* psum) const
    {
        if (s == 0 && T == m->total) {
            *pk = k;
            *psum = sum;
        } else {
            split(*m, s, T, pk, psum);
        }
    }

    // The count at rank r grows; the kept split moves to where split() would put it.
    void update(unsigned r)
    {
        const unsigned grown = addCount(*m, r);
        if (grown < k)
            ++sum;
        const unsigned T = m->total;
        if (T <= 1) {
            k = 0;
            sum = 0;
            return;
        }
        const unsigned half = T / 2;
        while (sum < half && k < 257)
            sum += m->count[k++];
        while (k >= 2 && sum - m->count[k - 1] >= half)
            sum -= m->count[--k];
    }

    void encode(unsigned symbol, CiBitWriter& w)
    {
        const unsigned r = m->rank[symbol];
        unsigned s = 0, T = m->total;
        while (m->count[s] < T) {
            unsigned sk, ssum;
            firstSplit(s, T, &sk, &ssum);
            if (r < sk) {
                putBit(w, 0);
                T = ssum;
            } else {
                putBit(w, 1);
                s = sk;
                T -= ssum;
            }
        }
        update(r);
    }

    unsigned decode(CiBitReader& rd)
    {
        unsigned s = 0, T = m->total;
        while (m->count[s] < T) {
            unsigned sk, ssum;
            firstSplit(s, T, &sk, &ssum);
            if (getBit(rd) == 0) {
                T = ssum;
            } else {
                s = sk;
                T -= ssum;
            }
        }
        const unsigned symbol = m->symbol[s];
        update(s);
        return symbol;
    }
};

} // namespace

void EncodeSymbol(CiCompressModel& m, unsigned symbol, CiBitWriter& w)
{
    ModelCoder(&m).encode(symbol, w);
}

unsigned DecodeSymbol(CiCompressModel& m, CiBitReader& rd)
{
    return ModelCoder(&m).decode(rd);
}

namespace {

constexpr unsigned kModelBytes = sizeof(CiCompressModel);
constexpr unsigned kEnd = 256;
constexpr unsigned kMaxMatch = 257;

int modelsOfLevel(int level)
{
    return level == 0 ? 0 : level == 3 ? 3 : 2;
}

// Fresh models of the level, shaped as encoder and decoder both expect them.
CiCompressModel* makeModels(int level, uint8_t* work)
{
    const int n = modelsOfLevel(level);
    if (n == 0)
        return nullptr;
    CiCompressModel* models = new (work) CiCompressModel[n];
    for (int i = 0; i < n; ++i)
        InitModel(models[i]);
    if (level == 1) {
        BoostRank(models[0], 1, 4);
        BoostRank(models[0], 2, 3);
        BoostRank(models[0], 3, 2);
    } else {
        // A high byte of 0 is by far the most common distance.
        models[0].count[0] = static_cast<uint16_t>(models[0].count[0] + 64);
        models[0].total = static_cast<uint16_t>(models[0].total + 64);
        for (unsigned r = 0; r < 4; ++r)
            BoostRank(models[1], r, 4);
    }
    return models;
}

// The level's models with their kept splits, made once the models are shaped.
void makeCoders(int level, uint8_t* work, ModelCoder* coders)
{
    CiCompressModel* models = makeModels(level, work);
    for (int i = 0; i < modelsOfLevel(level); ++i)
        coders[i] = ModelCoder(&models[i]);
}

void writeEnd(int level, ModelCoder* models, CiBitWriter& w)
{
    w.put(1, 1);
    if (level == 0) {
        w.put(1, 1);
        w.put(0, 8);
    } else if (level == 1) {
        w.put(1, 1);
        models[0].encode(kEnd, w);
    } else {
        models[0].encode(kEnd, w);
    }
}

void writeMatch(int level, ModelCoder* models, CiBitWriter& w, unsigned distance, unsigned length)
{
    const unsigned high = distance >> 8, low = distance & 0xFF;
    w.put(1, 1);
    if (level >= 2) {
        models[0].encode(high, w);
        models[1].encode(length - 2, w);
    } else {
        if (high == 0) {
            w.put(0, 1);
        } else {
            w.put(1, 1);
            if (level == 0)
                w.put(high, 8);
            else
                models[0].encode(high, w);
        }
        if (length <= 8) {
            w.put(length - 2, 3);
        } else {
            w.put(7, 3);
            if (level == 0)
                w.put(length - 2, 8);
            else
                models[1].encode(length - 2, w);
        }
    }
    w.put(low, 8);
}

} // namespace

namespace {

// The count of equal bytes at a and b, at most limit: eight bytes compared at a time.
unsigned matchLength(const uint8_t* a, const uint8_t* b, unsigned limit)
{
    unsigned n = 0;
    for (; n + 8 <= limit; n += 8) {
        uint64_t x, y;
        memcpy(&x, a + n, 8);
        memcpy(&y, b + n, 8);
        if (x != y)
            return n + static_cast<unsigned>(__builtin_ctzll(x ^ y)) / 8;
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

} // namespace

namespace {

// The match finder and token writer of PackBlock, with the bucket count a constant: a division by a
// run-time count for every byte's bucket was a large part of a pack.
template <unsigned Buckets>
uint16_t packTokens(int level, uint8_t* pDst, unsigned nDstCap, const uint8_t* pSrc, unsigned nSrc, uint8_t* pWork,
    unsigned nWork)
{
    const unsigned modelBytes = modelsOfLevel(level) * kModelBytes;
    const unsigned slots = static_cast<uint16_t>((nWork - modelBytes) / (2 * Buckets) - 1);
    ModelCoder models[3];
    makeCoders(level, pWork, models);
    uint16_t* next = new (pWork + modelBytes) uint16_t[Buckets];
    uint16_t* table = new (pWork + modelBytes + 2 * Buckets) uint16_t[Buckets * slots];
    std::fill(next, next + Buckets, uint16_t(0));
    std::fill(table, table + Buckets * slots, uint16_t(0xFFFF));

    auto bucketOf = [&](unsigned q) {
        const unsigned second = q + 1 < nSrc ? pSrc[q + 1] : 0;
        return (pSrc[q] + 256 * second) % Buckets;
    };

    CiBitWriter w{pDst, 0};
    w.put(static_cast<unsigned>(level), 3);
    for (unsigned p = 0; p < nSrc;) {
        if ((w.bits >> 3) >= nDstCap)
            break;
        const unsigned h = bucketOf(p);
        const uint16_t* bucket = table + h * slots;
        unsigned best = 0, bestPos = 0;
        unsigned slot = next[h];
        for (unsigned i = 0; i < slots; ++i) {
            slot = slot == 0 ? slots - 1 : slot - 1;
            const unsigned c = bucket[slot];
            if (c == 0xFFFF)
                break;
            if (p + best < nSrc && pSrc[c + best] == pSrc[p + best] && pSrc[c] == pSrc[p]) {
                // A candidate whose limit is no longer than the best cannot beat it.
                const unsigned limit = std::min({p - c, nSrc - p, kMaxMatch});
                if (limit > best) {
                    const unsigned length = matchLength(pSrc + c, pSrc + p, limit);
                    if (length > best) {
                        best = length;
                        bestPos = c;
                    }
                }
            }
            if (best == kMaxMatch)
                break;
        }

        unsigned covered = 1;
        if (best < 2 || (best == 2 && p - bestPos > 256)) {
            w.put(0, 1);
            if (level == 3)
                models[2].encode(pSrc[p], w);
            else
                w.put(pSrc[p], 8);
        } else {
            writeMatch(level, models, w, p - bestPos, best);
            covered = best;
        }
        for (unsigned q = p; q < p + covered; ++q) {
            const unsigned hq = q == p ? h : bucketOf(q);
            // Read once: a store to the table could otherwise be taken to change it.
            const unsigned at = next[hq];
            table[hq * slots + at] = static_cast<uint16_t>(q);
            next[hq] = static_cast<uint16_t>(at + 1 == slots ? 0 : at + 1);
        }
        p += covered;
    }
    writeEnd(level, models, w);
    const size_t bytes = (w.bits + 7) >> 3;
    return static_cast<uint16_t>(std::min<size_t>(bytes, nSrc));
}

} // namespace

uint16_t PackBlock(int nMode, uint8_t* pDst, unsigned nDstCap, const uint8_t* pSrc, unsigned nSrc, uint8_t* pWork,
    unsigned nWork)
{
    if (nMode < 1 || nMode > 3)
        return kvzBadLevel;
    if (nWork < 16384 || nWork > 65500)
        return kvzWorkSize;
    if (nSrc > kvzMaxBlock || nDstCap > kvzMaxBlock)
        return kvzTooLarge;

    const int level = nMode == 1 ? 0 : nMode == 2 ? 1 : 3;
    return level == 0 ? packTokens<1511>(level, pDst, nDstCap, pSrc, nSrc, pWork, nWork)
                      : packTokens<337>(level, pDst, nDstCap, pSrc, nSrc, pWork, nWork);
}

uint16_t UnpackBlock(uint8_t* pDst, unsigned nDstCap, const uint8_t* pSrc, unsigned nSrc, uint8_t* pWork,
    unsigned nWork)
{
    if (nSrc > 0 && (pSrc[0] & 7) > 3)
        return kvzBadLevel;
    if (nWork < 5120)
        return kvzWorkSize;
    // A capacity above the limit could produce counts that read as error codes.
    if (nSrc > kvzMaxBlock || nDstCap > kvzMaxBlock)
        return kvzTooLarge;

    CiBitReader rd{pSrc, nSrc, 0, false};
    const int level = static_cast<int>(rd.get(3));
    ModelCoder models[3];
    makeCoders(level, pWork, models);
    unsigned produced = 0;
    for (;;) {
        if ((rd.bits >> 3) >= nSrc || rd.overrun)
            return kvzCorrupt;
        if (rd.get(1) == 0) {
            if (produced == nDstCap)
                return static_cast<uint16_t>(nDstCap);
            const unsigned byte = level == 3 ? models[2].decode(rd) : rd.get(8);
            if (byte > 255 || rd.overrun)
                return kvzCorrupt;
            pDst[produced++] = static_cast<uint8_t>(byte);
            continue;
        }
        unsigned high = 0;
        bool end = false;
        if (level >= 2) {
            high = models[0].decode(rd);
            end = high == kEnd;
        } else if (rd.get(1)) {
            high = level == 0 ? rd.get(8) : models[0].decode(rd);
            end = level == 0 ? high == 0 : high == kEnd;
        }
        if (end)
            return rd.overrun ? kvzCorrupt : static_cast<uint16_t>(produced);
        unsigned length;
        if (level >= 2) {
            length = models[1].decode(rd);
        } else {
            length = rd.get(3);
            if (length == 7)
                length = level == 0 ? rd.get(8) : models[1].decode(rd);
        }
        length += 2;
        const unsigned distance = high * 256 + rd.get(8);
        // Distance 0 would copy output not yet written; the packer never makes it.
        if (rd.overrun || distance == 0 || distance > produced)
            return kvzCorrupt;
        const unsigned room = nDstCap - produced;
        const unsigned n = std::min(length, room);
        for (unsigned i = 0; i < n; ++i, ++produced)
            pDst[produced] = pDst[produced - distance];
        if (length > room)
            return static_cast<uint16_t>(nDstCap);
    }
}

// ---- The stream framing ----

namespace {

// Reads exactly n bytes; false on a short read.
bool readFull(CFile* f, void* buffer, UINT n)
{
    auto* p = static_cast<uint8_t*>(buffer);
    UINT got = 0;
    while (got < n) {
        const UINT r = f->Read(p + got, n - got);
        if (r == 0)
            return false;
        got += r;
    }
    return true;
}

void writeU16(CFile* f, unsigned v)
{
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    f->Write(b, 2);
}

void writeU32(CFile* f, uint32_t v)
{
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    f->Write(b, 4);
}

bool readU32(CFile* f, uint32_t* v)
{
    uint8_t b[4];
    if (!readFull(f, b, 4))
        return false;
    *v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

bool readSizes(CFile* f, unsigned* raw, unsigned* stored)
{
    uint8_t b[4];
    if (!readFull(f, b, 4))
        return false;
    *raw = b[0] | (b[1] << 8);
    *stored = b[2] | (b[3] << 8);
    return true;
}

constexpr unsigned kStreamBlock = 48000;
constexpr unsigned kUnpackWork = 5120;

// Packs length bytes of in as blocks; the count of block bytes written goes to *written.
bool packStream(CFile* out, CFile* in, uint32_t length, uint32_t* written)
{
    const unsigned z = length > kStreamBlock ? kStreamBlock : std::min<unsigned>(length + kvzSlack, kStreamBlock);
    const unsigned work = z < 16384 ? 16384 : std::min(z, 65500u);
    std::vector<uint8_t> raw(z), packed(z + kvzSlack);
    std::vector<uint16_t> workArea((work + 1) / 2);
    for (uint32_t remaining = length; remaining > 0;) {
        const unsigned n = std::min<uint32_t>(kStreamBlock, remaining);
        if (!readFull(in, raw.data(), n))
            return false;
        const unsigned r = PackBlock(3, packed.data(), n, raw.data(), n, reinterpret_cast<uint8_t*>(workArea.data()),
            work);
        if (r > n)
            return false;
        writeU16(out, n);
        writeU16(out, r);
        out->Write(r == n ? raw.data() : packed.data(), r);
        *written += 4 + r;
        remaining -= n;
    }
    return true;
}

// Unpacks blocks from in until length stream bytes are consumed; the unpacked count goes to *written.
bool unpackStream(CFile* out, CFile* in, uint32_t length, uint32_t* written)
{
    std::vector<uint8_t> raw, packed;
    std::vector<uint16_t> workArea(kUnpackWork / 2);
    unsigned first = 0;
    for (uint64_t consumed = 0; consumed < length;) {
        unsigned rawSize, stored;
        if (!readSizes(in, &rawSize, &stored))
            return false;
        if (raw.empty()) {
            if (rawSize < stored)
                return false;
            first = rawSize;
            raw.resize(rawSize + kvzSlack);
            packed.resize(rawSize + kvzSlack);
        } else if (rawSize > first || stored > first) {
            // The buffers are sized from the first block, and the packer makes none larger later.
            return false;
        }
        if (!readFull(in, packed.data(), stored))
            return false;
        const uint8_t* data = packed.data();
        if (stored != rawSize) {
            if (UnpackBlock(raw.data(), rawSize, packed.data(), stored, reinterpret_cast<uint8_t*>(workArea.data()),
                    kUnpackWork) != rawSize)
                return false;
            data = raw.data();
        }
        out->Write(data, rawSize);
        *written += rawSize;
        consumed += 4 + stored;
    }
    return true;
}

} // namespace

int32_t CompressBlocks(CFile* pOut, CFile* pIn, int nMode, uint32_t nLength, bool bWithCount)
{
    try {
        if (nLength == 0xFFFFFFFF && !readU32(pIn, &nLength))
            return -1;
        if (nMode == 0)
            return static_cast<int32_t>(nLength);
        if (nMode != 1 && nMode != -1)
            return -1;
        const ULONGLONG start = pOut->GetPosition();
        if (bWithCount)
            writeU32(pOut, nLength);
        uint32_t written = 0;
        const bool ok = nMode == 1 ? packStream(pOut, pIn, nLength, &written)
                                   : unpackStream(pOut, pIn, nLength, &written);
        if (!ok)
            return -1;
        if (bWithCount) {
            pOut->Seek(static_cast<LONGLONG>(start), CFile::begin);
            writeU32(pOut, written);
        }
        pOut->Seek(0, CFile::end);
        return static_cast<int32_t>(nLength);
    } catch (CFileException* e) {
        e->Delete();
        return -1;
    }
}

bool ListStreamSizes(CFile* pFile, std::vector<uint32_t>& sizes)
{
    try {
        for (uint32_t length; readU32(pFile, &length);) {
            const ULONGLONG start = pFile->GetPosition();
            uint32_t total = 0;
            if (length > 4) {
                uint64_t walked = 0;
                do {
                    unsigned raw, stored;
                    if (!readSizes(pFile, &raw, &stored))
                        break;
                    total += raw;
                    walked += 4 + stored;
                    pFile->Seek(static_cast<LONGLONG>(start + walked), CFile::begin);
                } while (walked + 4 < length);
            }
            sizes.push_back(total);
            pFile->Seek(static_cast<LONGLONG>(start + length), CFile::begin);
        }
    } catch (CFileException* e) {
        // A file that cannot be read further ends the list like its end does.
        e->Delete();
    }
    return true;
}
