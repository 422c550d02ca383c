// The block compressor: the packed form byte for byte, the match finder's choices, round trips at
// every level, malformed blocks against guard pages, and the stream framing over memory files.
#include <gtest/gtest.h>
#include "CiCompress.h"
#include "TestSupport.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies by range, not as a C string, so embedded zero bytes survive; the raw block expected in
// FramesBlocksAndRoundTrips has two of them.
Bytes bytesOf(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Work areas as the callers make them: 2-byte aligned.
struct Work {
    // Rounding up gives an odd size its last byte: 5119 becomes 2560 words. size keeps the count
    // asked for, which is what the compressor is told.
    explicit Work(unsigned n) : words((n + 1) / 2), size(n) {}
    uint8_t* data() { return reinterpret_cast<uint8_t*>(words.data()); }
    std::vector<uint16_t> words;
    unsigned size;
};

// Packs with the capacity equal to the input, as every caller does, unless a capacity is given;
// *result gets PackBlock's answer.
Bytes pack(int mode, const Bytes& in, unsigned workSize, uint16_t* result, unsigned capacity = 0)
{
    // A capacity of 0 stands for the input's size, so it cannot be asked for separately; for an
    // empty input the two are the same.
    Work work(workSize);
    if (capacity == 0)
        capacity = static_cast<unsigned>(in.size());
    // The buffer is longer than the capacity PackBlock is told, and it is returned untrimmed.
    // "abc" needs both: its packed form has 5 bytes against a capacity of 3, and GoldenBlocks
    // reads all 5. Callers cut the result themselves.
    Bytes out(capacity + kvzSlack);
    *result = PackBlock(mode, out.data(), capacity, in.data(), static_cast<unsigned>(in.size()), work.data(),
        work.size);
    return out;
}

Bytes unpack(const Bytes& packed, unsigned capacity, uint16_t* result)
{
    // 5120 is the smallest work size UnpackBlock accepts; RefusesBadArguments shows 5119 being
    // refused.
    Work work(5120);
    Bytes out(capacity);
    *result = UnpackBlock(out.data(), capacity, packed.data(), static_cast<unsigned>(packed.size()), work.data(),
        work.size);
    // An answer above the capacity is an error code, not a count, so the output then keeps its
    // full size and the caller has to look at *result.
    if (*result <= capacity)
        out.resize(*result);
    return out;
}

Bytes randomBytes(size_t n, unsigned seed)
{
    // The standard fixes the sequence of mt19937, so a seed gives the same bytes on every run and
    // a failure can be repeated.
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& c : b)
        c = static_cast<uint8_t>(rng());
    return b;
}

Bytes dxfBytes(const wchar_t* name)
{
    // A missing sample only records a failure here and yields an empty vector; a test that indexes
    // into the data has to check the size for itself.
    std::string s = kvtest::readFileBytes(kvtest::samplesFolder() + name);
    EXPECT_FALSE(s.empty()) << "sample missing";
    return bytesOf(s);
}

const wchar_t* const kDxfText = L"ezdxf\\integration_tests\\data\\recover01.dxf";
const wchar_t* const kDxfBinary = L"ezdxf\\integration_tests\\data\\bin_dxf_r14.dxf";

// Tokens of a level-0 block (all plain bits): literal bytes as lengths of 0, matches as
// (distance, length). The test's own reader, to see what the match finder chose.
struct Token {
    // A distance of 0 marks a literal, whose length is then 1. The lengths of all tokens therefore
    // add up to the size of the unpacked input.
    unsigned distance, length;
    bool operator==(const Token& o) const { return distance == o.distance && length == o.length; }
};

// Reads the plain layout: 3 bits of level, then tokens. Flag 0 is followed by 8 literal bits. Flag
// 1 is followed by a bit telling whether a high distance byte comes, the length less 2 in 3 bits,
// and the low distance byte. Distance 3 with length 3 is thus 1, 0, then 1 in 3 bits, then 3 in 8
// bits: 13 bits in all.
std::vector<Token> levelZeroTokens(const Bytes& packed)
{
    CiBitReader rd{packed.data(), packed.size(), 0, false};
    EXPECT_EQ(rd.get(3), 0u);
    std::vector<Token> tokens;
    while (!rd.overrun) {
        if (rd.get(1) == 0) {
            rd.get(8);
            tokens.push_back({0, 1});
            continue;
        }
        unsigned high = 0;
        // Without this bit the distance is below 256. A high byte that is present but 0 would be
        // redundant, so that combination serves as the end marker.
        if (rd.get(1)) {
            high = rd.get(8);
            if (high == 0)
                return tokens;
        }
        // Values 0 to 6 are lengths 2 to 8. A 7 says the real value follows in 8 bits: length 20
        // is written as 7, then 18.
        unsigned length = rd.get(3);
        if (length == 7)
            length = rd.get(8);
        tokens.push_back({high * 256 + rd.get(8), length + 2});
    }
    // Only running out of bits leads here, and the last token may then be made of bits that were
    // not in the block.
    ADD_FAILURE() << "no end marker";
    return tokens;
}

TEST(BlockCompressor, GoldenBlocks)
{
    struct Case {
        const char* input;
        unsigned work;
        Bytes packed;
        uint16_t result;
    };
    const Case cases[] = {
        {"", 16384, {0xFB, 0x1F}, 0},
        {"abc", 16384, {0x63, 0xC8, 0x98, 0xE9, 0xFF}, 3}, // did not shrink: stored raw
        {"abcabcabcabc", 16384, {0x63, 0xC8, 0x98, 0x69, 0x80, 0x03, 0x81, 0x30, 0xF8, 0x1F}, 10},
        {"abcabcabcabc", 65500, {0x63, 0xC8, 0x98, 0x69, 0x80, 0x03, 0x81, 0x30, 0xF8, 0x1F}, 10},
    };
    // Each case checks three separate things: the answer, the bytes written, and that those bytes
    // decode to the input.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const Bytes in = bytesOf(c.input);
        uint16_t result = 0;
        Bytes out = pack(3, in, c.work, &result);
        EXPECT_EQ(result, c.result);
        // Cut to the expected size rather than to the result, because for "abc" the result is 3
        // while the written block has 5 bytes.
        out.resize(c.packed.size());
        EXPECT_EQ(out, c.packed);
        // The written block decodes even where the framing would store the input raw.
        uint16_t produced = 0;
        EXPECT_EQ(unpack(c.packed, static_cast<unsigned>(in.size()), &produced), in);
        EXPECT_EQ(produced, in.size());
    }
}

TEST(BlockCompressor, ModelShapingAndSymbolCoding)
{
    // BoostRank is given a rank, not a symbol, and a boosted symbol can move forward: symbol 2,
    // boosted by 3 at rank 2, ends up first with a count of 4.
    CiCompressModel m;
    InitModel(m);
    BoostRank(m, 1, 4);
    BoostRank(m, 2, 3);
    BoostRank(m, 3, 2);
    const uint16_t symbols[] = {2, 1, 0, 3}, counts[] = {4, 3, 3, 3};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(m.symbol[r], symbols[r]) << r;
        EXPECT_EQ(m.count[r], counts[r]) << r;
        // rank is the inverse of symbol; the two have to change together whenever symbols trade
        // places.
        EXPECT_EQ(m.rank[symbols[r]], r);
    }
    // The boosts add 4 + 3 + 2 = 9, so the model started with a total of 257, as many as it has
    // symbols.
    EXPECT_EQ(m.total, 266);

    // Skewed symbols through a model and back: the decoder follows the encoder's updates.
    std::mt19937 rng(7);
    // About three quarters of the symbols come from 0 to 4 and the rest from the whole range 0 to
    // 256, so short codes have something to gain and rare symbols still occur.
    std::vector<unsigned> symbolsIn(20000);
    for (auto& s : symbolsIn)
        s = rng() % 4 == 0 ? rng() % 257 : rng() % 5;
    // Room for 32 bits a symbol and 16 bytes over; the writer is given a bare pointer and no size.
    Bytes bits(symbolsIn.size() * 4 + 16);
    // Both models must start equal and see the same symbols in the same order. A single symbol
    // decoded wrongly would put them out of step for all that follow, hence the ASSERT in the loop
    // below.
    CiCompressModel enc, dec;
    InitModel(enc);
    InitModel(dec);
    CiBitWriter w{bits.data(), 0};
    for (unsigned s : symbolsIn)
        EncodeSymbol(enc, s, w);
    EXPECT_LT(w.bits, symbolsIn.size() * 8) << "frequent symbols get short codes";
    // The last byte may be only partly used, so the bit count is rounded up to whole bytes.
    CiBitReader rd{bits.data(), (w.bits + 7) / 8, 0, false};
    for (size_t i = 0; i < symbolsIn.size(); ++i)
        ASSERT_EQ(DecodeSymbol(dec, rd), symbolsIn[i]) << i;
    // Counts never rise from one rank to the next; this is the order that lets low ranks stand for
    // the frequent symbols.
    for (unsigned r = 1; r < 257; ++r)
        ASSERT_LE(enc.count[r], enc.count[r - 1]);
}

TEST(BlockCompressor, MatchFinderChoices)
{
    // A run: two literals, then matches as long as their distance, up to the slots of a bucket
    // (20 at level 0 with 65,500 bytes of work, 4 with 16,384).
    const Bytes run(100, 'x');
    struct Case {
        unsigned work;
        std::vector<unsigned> lengths;
    };
    // 1 + 1 + 2 + 24 times 4 makes the 100 bytes of the run; in the other case 1 + 1 + 2 + 4 + 8 +
    // 16 + 20 + 20 + 20 + 8 does.
    std::vector<unsigned> fours = {1, 1, 2};
    fours.insert(fours.end(), 24, 4);
    const Case runs[] = {
        {65500, {1, 1, 2, 4, 8, 16, 20, 20, 20, 8}},
        {16384, fours},
    };
    for (const Case& c : runs) {
        uint16_t result = 0;
        // Mode 1 is the one that writes level 0, the only level this reader understands.
        const auto tokens = levelZeroTokens(pack(1, run, c.work, &result));
        std::vector<unsigned> lengths;
        for (const Token& t : tokens) {
            lengths.push_back(t.length);
            // Literals have distance 0 and are left out. For a match in a run, equal distance and
            // length mean that it ends exactly where its own output begins.
            if (t.distance) {
                EXPECT_EQ(t.distance, t.length) << "a match never overlaps its own output";
            }
        }
        EXPECT_EQ(lengths, c.lengths) << c.work;
    }

    // A two-byte repeat is a match up to 256 bytes back, literals beyond.
    for (unsigned gap : {256u, 257u}) {
        // The pair F0 0F opens the input and returns at offset gap. The filler counts up from 0
        // and stops before it wraps, so no other pair of bytes occurs twice and any match must be
        // this one.
        Bytes in = {0xF0, 0x0F};
        for (unsigned i = 0; in.size() < gap; ++i)
            in.push_back(static_cast<uint8_t>(i));
        in.push_back(0xF0);
        in.push_back(0x0F);
        uint16_t result = 0;
        // The capacity has to be given: 256 literals take 2304 bits, or 288 bytes, more than the
        // 258 bytes of input that pack would allow by default.
        const auto tokens = levelZeroTokens(pack(1, in, 65500, &result, 1000)); // literals cost 9 bits
        if (gap == 256) {
            // 256 literals and one match make 257 tokens; with a gap of 257 all 259 bytes are
            // literals. The end marker is not counted.
            ASSERT_EQ(tokens.size(), gap + 1);
            EXPECT_EQ(tokens.back(), (Token{256, 2}));
        } else {
            EXPECT_EQ(tokens.size(), gap + 2) << "all literals";
        }
    }

    // Of equally long candidates the newest wins; a longer older one beats a newer short one.
    uint16_t result = 0;
    // At offset 5 "abc" matches offset 0. At offset 9 the copy at 5 gives 3 bytes but the one at 0
    // gives 4, so distance 9 is taken. At offset 14 the copies at 9 and 0 both give 4, and the
    // newer one, distance 5, is taken.
    const auto tokens = levelZeroTokens(pack(1, bytesOf("abcdXabcYabcdZabcd"), 65500, &result, 100));
    const std::vector<Token> expected = {{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {5, 3}, {0, 1}, {9, 4}, {0, 1}, {5, 4}};
    EXPECT_EQ(tokens, expected);
}

TEST(BlockCompressor, RoundTripsAtEveryMode)
{
    Bytes runs;
    // Run lengths go from 1 to 37 over and over while the byte value changes with each run, so
    // short and long matches both occur.
    for (int i = 0; i < 300; ++i)
        runs.insert(runs.end(), static_cast<size_t>(i % 37 + 1), static_cast<uint8_t>(i));
    Bytes mixed = randomBytes(65000, 3);
    for (size_t i = 0; i < mixed.size(); i += 7)
        mixed[i] = 'A';
    Bytes text = dxfBytes(kDxfText);
    // 65,000 bytes is the largest input PackBlock accepts; a longer one is answered with
    // kvzTooLarge.
    text.resize(std::min<size_t>(text.size(), 65000));
    // shrinks set to true demands a result below nine tenths of the input. False demands nothing:
    // such a block may still come out smaller and is then unpacked like the others.
    const struct {
        const char* name;
        Bytes data;
        bool shrinks;
    } inputs[] = {
        {"empty", {}, false},
        {"one byte", {0x42}, false},
        {"random", randomBytes(65000, 1), false},
        {"runs", runs, true},
        {"one run of 65,000", Bytes(65000, 0), true},
        {"mixed 65,000", mixed, false},
        {"DXF text", text, true},
        {"DXF binary", dxfBytes(kDxfBinary), true},
    };
    for (const auto& input : inputs) {
        for (int mode = 1; mode <= 3; ++mode) {
            for (unsigned work : {16384u, 48000u, 65500u}) {
                SCOPED_TRACE(testing::Message() << input.name << " mode " << mode << " work " << work);
                const Bytes& in = input.data;
                uint16_t result = 0;
                Bytes packed = pack(mode, in, work, &result);
                // This also catches the error codes, which would otherwise be taken for a packed
                // size.
                ASSERT_LE(result, in.size());
                if (input.shrinks) {
                    EXPECT_LT(result, in.size() * 9 / 10);
                }
                // An answer equal to the input size means the packed form is not to be used. An
                // empty input always ends here, as 0 equals 0.
                if (result == in.size())
                    continue; // stored raw by every caller
                // The low 3 bits of the first byte hold the level, and the modes do not map
                // straight onto it: 1, 2 and 3 give levels 0, 1 and 3.
                EXPECT_EQ(packed[0] & 7, mode == 1 ? 0 : mode == 2 ? 1 : 3);
                packed.resize(result);
                uint16_t produced = 0;
                const Bytes out = unpack(packed, static_cast<unsigned>(in.size()), &produced);
                ASSERT_EQ(produced, in.size());
                EXPECT_TRUE(out == in);
            }
        }
    }
}

// A level-2 block (no mode of PackBlock makes one) written token by token with the model
// operations: literals as 8 bits, the distance's high byte and the length as model symbols.
TEST(BlockCompressor, DecodesLevelTwo)
{
    // m[0] codes the high byte of the distance and the end mark, m[1] the length. Both must be
    // shaped exactly as the decoder shapes its own before the first symbol, or the codes written
    // here mean something else to it.
    CiCompressModel m[2];
    InitModel(m[0]);
    InitModel(m[1]);
    // Rank 0 is already the first place, so raising its count needs no reordering. The total has
    // to grow by the same 64, since it is the sum of the counts.
    m[0].count[0] = static_cast<uint16_t>(m[0].count[0] + 64);
    m[0].total = static_cast<uint16_t>(m[0].total + 64);
    for (unsigned r = 0; r < 4; ++r)
        BoostRank(m[1], r, 4);
    Bytes block(64);
    CiBitWriter w{block.data(), 0};
    w.put(2, 3);
    for (char c : std::string("xyz")) {
        w.put(0, 1);
        w.put(static_cast<unsigned>(c), 8);
    }
    w.put(1, 1); // match: distance 3, length 3
    EncodeSymbol(m[0], 0, w);
    // Symbol 1 is length 3, as lengths are coded less 2. The symbol order is high byte, then
    // length, and the low byte follows as 8 plain bits.
    EncodeSymbol(m[1], 1, w);
    w.put(3, 8);
    w.put(1, 1);
    // 256 lies outside the values of a byte, which lets the high-byte model carry the end mark as
    // well.
    EncodeSymbol(m[0], 256, w);
    block.resize((w.bits + 7) / 8);
    uint16_t produced = 0;
    EXPECT_EQ(unpack(block, 100, &produced), bytesOf("xyzxyz"));
}

// Memory whose end touches an inaccessible page: any read or write past the end faults.
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t n) : m_size(n)
    {
        // Whole pages for the data and one more as the guard: 12 bytes take 2 pages. For 0 bytes
        // only the guard page is left, so touching the buffer at all faults.
        m_pages = (n + 4095) / 4096 + 1;
        m_base = static_cast<uint8_t*>(VirtualAlloc(nullptr, m_pages * 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        // VirtualProtect fails if it is given nowhere to store the old protection, though the
        // value is not used.
        DWORD old;
        VirtualProtect(m_base + (m_pages - 1) * 4096, 4096, PAGE_NOACCESS, &old);
    }
    // MEM_RELEASE requires a size of 0 and frees the whole reservation at once.
    ~GuardedBuffer() { VirtualFree(m_base, 0, MEM_RELEASE); }
    // The object owns its pages; a copy would release the same address twice.
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    // The data is pushed against the guard page, so it starts wherever its size puts it. Only the
    // end is watched: a read just before the start usually lands in the same page and goes
    // unnoticed.
    uint8_t* data() { return m_base + (m_pages - 1) * 4096 - m_size; }

private:
    uint8_t* m_base;
    size_t m_pages, m_size;
};

// All three buffers are guarded and exactly as long as UnpackBlock is told. Unlike the packer's
// output, this one gets no slack.
uint16_t unpackGuarded(const Bytes& block, unsigned capacity, unsigned workSize = 5120)
{
    GuardedBuffer src(block.size()), dst(capacity), work(workSize);
    std::copy(block.begin(), block.end(), src.data());
    return UnpackBlock(dst.data(), capacity, src.data(), static_cast<unsigned>(block.size()), work.data(), workSize);
}

TEST(BlockCompressor, RefusesBadArguments)
{
    const Bytes in = bytesOf("abc");
    uint8_t out[400];
    Work work(65500);
    struct Case {
        int mode;
        unsigned capacity, length, work;
        uint16_t result;
    };
    // The cases with two errors fix the order of the checks: level first, then work size, then
    // lengths. The length of 65,001 also goes with a 3-byte input, so the refusal has to come
    // before any reading. Valid work sizes run from 16,384 to 65,500.
    const Case packCases[] = {
        {0, 3, 3, 65500, kvzBadLevel},     {4, 3, 3, 65500, kvzBadLevel},      {3, 3, 3, 16383, kvzWorkSize},
        {3, 3, 3, 65501, kvzWorkSize},     {0, 3, 3, 100, kvzBadLevel},        {3, 65001, 3, 65500, kvzTooLarge},
        {3, 3, 65001, 65500, kvzTooLarge}, {3, 3, 65001, 100, kvzWorkSize},
    };
    for (const Case& c : packCases)
        EXPECT_EQ(PackBlock(c.mode, out, c.capacity, in.data(), c.length, work.data(), c.work), c.result)
            << c.mode << " " << c.capacity << " " << c.length << " " << c.work;

    const Bytes golden = {0x63, 0xC8, 0x98, 0x69, 0x80, 0x03, 0x81, 0x30, 0xF8, 0x1F};
    for (uint8_t level = 4; level < 8; ++level) {
        Bytes bad = golden;
        // Only the 3 level bits change; for level 4 the first byte goes from 0x63 to 0x64.
        bad[0] = static_cast<uint8_t>((bad[0] & ~7) | level);
        EXPECT_EQ(unpackGuarded(bad, 12), kvzBadLevel);
        EXPECT_EQ(unpackGuarded(bad, 12, 100), kvzBadLevel) << "the level is checked first";
    }
    EXPECT_EQ(unpackGuarded(golden, 12, 5119), kvzWorkSize);
    EXPECT_EQ(unpackGuarded(golden, 65001), kvzTooLarge);
    Work big(5120);
    // Zero bytes make this level 0, which is valid, so only the length is left to be refused.
    Bytes huge(65001, 0);
    EXPECT_EQ(UnpackBlock(out, 12, huge.data(), 65001, big.data(), 5120), kvzTooLarge);
}

TEST(BlockCompressor, MalformedBlocksAreRefusedCleanly)
{
    // Every proper prefix of a block lacks its end marker.
    Bytes text = dxfBytes(kDxfText);
    text.resize(3000);
    for (int mode = 1; mode <= 3; ++mode) {
        uint16_t result = 0;
        Bytes packed = pack(mode, text, 65500, &result);
        ASSERT_LT(result, text.size());
        packed.resize(result);
        // The whole block unpacks under the same conditions, which ties the failures below to the
        // missing bytes.
        ASSERT_EQ(unpackGuarded(packed, 3000), 3000);
        // Starts at the empty block. Each prefix is copied against its own guard page, so reading
        // even one byte too far faults instead of finding the rest of the block.
        for (size_t n = 0; n < packed.size(); ++n)
            ASSERT_EQ(unpackGuarded(Bytes(packed.begin(), packed.begin() + static_cast<long>(n)), 3000), kvzCorrupt)
                << "mode " << mode << " prefix " << n;
    }

    // A distance beyond the bytes produced, and distance 0, at level 0: a match as the first token.
    for (unsigned distance : {1u, 0u}) {
        // Level 0, then a match of length 2 without a high distance byte. The last 10 bits are a
        // proper end marker, leaving the distance as the only thing wrong.
        Bytes block(8);
        CiBitWriter w{block.data(), 0};
        w.put(0, 3);
        w.put(1, 1);
        w.put(0, 1);
        w.put(0, 3);
        w.put(distance, 8);
        w.put(3, 2);
        w.put(0, 8);
        block.resize((w.bits + 7) / 8);
        EXPECT_EQ(unpackGuarded(block, 100), kvzCorrupt) << distance;
    }

    // A match passing the capacity copies what fits; a literal at the capacity stops there.
    const Bytes golden = {0x63, 0xC8, 0x98, 0x69, 0x80, 0x03, 0x81, 0x30, 0xF8, 0x1F};
    // Capacities 0 and 2 stop among the literals "abc", those from 5 on in the repeated part. A
    // full buffer is no error: the answer is the capacity itself, so a caller cannot tell from it
    // that more data was to come.
    for (unsigned capacity : {0u, 2u, 3u, 5u, 10u, 11u, 12u}) {
        uint16_t produced = 0;
        const Bytes out = unpack(golden, capacity, &produced);
        EXPECT_EQ(produced, capacity);
        EXPECT_EQ(out, bytesOf(std::string("abcabcabcabc").substr(0, capacity)));
    }

    // Random and mutated blocks: never a write or read past the buffers, never a count past the
    // capacity.
    std::mt19937 rng(11);
    uint16_t result = 0;
    Bytes packed = pack(3, text, 65500, &result);
    packed.resize(result);
    // Odd rounds take random bytes, at times none at all. Even rounds flip three bits of a real
    // block; three flips cannot cancel out completely, so the block does differ.
    for (int i = 0; i < 3000; ++i) {
        Bytes block;
        if (i % 2) {
            block = randomBytes(rng() % 200, static_cast<unsigned>(i));
        } else {
            block = packed;
            for (int k = 0; k < 3; ++k)
                block[rng() % block.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        }
        const unsigned capacity = rng() % 4000;
        const uint16_t r = unpackGuarded(block, capacity);
        // A damaged block may still decode to something, so success is allowed. The other error
        // codes are not: the sizes passed here are all valid.
        ASSERT_TRUE(r <= capacity || r == kvzCorrupt || r == kvzBadLevel) << i << ": " << r;
    }
}

// ---- The stream framing ----

Bytes fileBytes(CMemFile& f)
{
    // Reads from the start whatever the position was, and leaves the file at its end. Empty
    // contents are skipped because the vector may then have no buffer to point to.
    Bytes b(static_cast<size_t>(f.GetLength()));
    f.SeekToBegin();
    if (!b.empty())
        f.Read(b.data(), static_cast<UINT>(b.size()));
    return b;
}

void putBytes(CMemFile& f, const Bytes& b)
{
    if (!b.empty())
        f.Write(b.data(), static_cast<UINT>(b.size()));
}

uint32_t u32At(const Bytes& b, size_t at)
{
    // Little-endian. The top byte is widened to unsigned first, since a byte of 0x80 or more
    // shifted by 24 would not fit an int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

unsigned u16At(const Bytes& b, size_t at)
{
    return b[at] | (b[at + 1] << 8);
}

// Packs data into a stream (with or without its count) and answers the stream's bytes.
Bytes packStream(const Bytes& data, bool withCount)
{
    CMemFile in, out;
    putBytes(in, data);
    // Writing left the position at the end, and CompressBlocks reads from where the file stands.
    in.SeekToBegin();
    EXPECT_EQ(CompressBlocks(&out, &in, 1, static_cast<uint32_t>(data.size()), withCount),
        static_cast<int32_t>(data.size()));
    EXPECT_EQ(out.GetPosition(), out.GetLength()) << "the output is left at its end";
    return fileBytes(out);
}

// Unpacks a stream; *result gets CompressBlocks' answer.
Bytes unpackStream(const Bytes& stream, uint32_t length, bool withCount, int32_t* result)
{
    // Returns whatever was written, even after a failure, and asserts nothing, so that the
    // malformed streams can use it too. A length of 0xFFFFFFFF has the count taken from the stream
    // itself.
    CMemFile in, out;
    putBytes(in, stream);
    in.SeekToBegin();
    *result = CompressBlocks(&out, &in, -1, length, withCount);
    return fileBytes(out);
}

TEST(BlockStream, FramesBlocksAndRoundTrips)
{
    const Bytes dxf = dxfBytes(kDxfText);
    // The block list expected below is three full blocks and a rest, which fits a sample of more
    // than 144,000 and less than 192,000 bytes.
    ASSERT_GT(dxf.size(), 3u * 48000);
    const Bytes stream = packStream(dxf, true);
    ASSERT_EQ(u32At(stream, 0), stream.size() - 4) << "the count is the block bytes that follow";
    std::vector<unsigned> raws;
    // Each block has a 4-byte header, the raw size and then the stored size, 2 bytes each. The
    // stored size is what leads to the next header.
    for (size_t at = 4; at < stream.size(); at += 4 + u16At(stream, at + 2))
        raws.push_back(u16At(stream, at));
    const unsigned last = static_cast<unsigned>(dxf.size() % 48000);
    EXPECT_EQ(raws, (std::vector<unsigned>{48000, 48000, 48000, last}));

    // With the count read from the input, and the unpacked count written in front of the output.
    int32_t result = 0;
    Bytes out = unpackStream(stream, 0xFFFFFFFF, true, &result);
    // Unpacking answers the stream bytes it used, without the 4 of the count; packing answers the
    // raw bytes it read.
    EXPECT_EQ(result, static_cast<int32_t>(stream.size() - 4));
    ASSERT_EQ(out.size(), dxf.size() + 4);
    EXPECT_EQ(u32At(out, 0), dxf.size());
    EXPECT_TRUE(std::equal(dxf.begin(), dxf.end(), out.begin() + 4));

    // Without counts; a raw block (too small to shrink) and the empty input.
    for (const Bytes& data : {dxf, bytesOf("abc"), Bytes()}) {
        const Bytes bare = packStream(data, false);
        EXPECT_TRUE(unpackStream(bare, static_cast<uint32_t>(bare.size()), false, &result) == data);
        EXPECT_EQ(result, static_cast<int32_t>(bare.size()));
    }
    // Equal raw and stored sizes, here 3 and 3, mark a block kept raw. The length of 7 is needed
    // because the text contains zero bytes.
    EXPECT_EQ(packStream(bytesOf("abc"), false), bytesOf(std::string("\3\0\3\0abc", 7)));
    EXPECT_EQ(packStream(Bytes(), true), Bytes(4, 0)) << "no blocks and a count of 0";

    // Mode 0 reports the length alone.
    CMemFile in, sink;
    putBytes(in, stream);
    in.SeekToBegin();
    EXPECT_EQ(CompressBlocks(&sink, &in, 0, 0xFFFFFFFF, true), static_cast<int32_t>(stream.size() - 4));
    EXPECT_EQ(sink.GetLength(), 0u);
}

TEST(BlockStream, ListsStreamSizes)
{
    const Bytes dxf = dxfBytes(kDxfText);
    CMemFile file;
    putBytes(file, bytesOf("lead"));
    for (const Bytes& data : {dxf, Bytes(), bytesOf("abc"), Bytes(100000, 'q')})
        putBytes(file, packStream(data, true));
    // Listing begins at the current position, so the 4 bytes of "lead" must be passed first. The
    // streams lie back to back, and each gives one number summed over its blocks: 100,000 is
    // 48,000 + 48,000 + 4,000.
    file.Seek(4, CFile::begin);
    std::vector<uint32_t> sizes;
    EXPECT_TRUE(ListStreamSizes(&file, sizes));
    EXPECT_EQ(sizes, (std::vector<uint32_t>{static_cast<uint32_t>(dxf.size()), 0, 3, 100000}));

    // A stream cut short lists what it holds; a file without a whole count lists nothing.
    const Bytes cut = packStream(dxf, true);
    CMemFile partial;
    // 100 bytes hold the count, the first header and only part of its block. The size comes from
    // the header, so 48,000 is listed although the data is cut.
    putBytes(partial, Bytes(cut.begin(), cut.begin() + 100));
    partial.SeekToBegin();
    sizes.clear();
    EXPECT_TRUE(ListStreamSizes(&partial, sizes));
    EXPECT_EQ(sizes, (std::vector<uint32_t>{48000}));
    CMemFile tiny;
    putBytes(tiny, bytesOf("abc"));
    tiny.SeekToBegin();
    sizes.clear();
    EXPECT_TRUE(ListStreamSizes(&tiny, sizes));
    EXPECT_TRUE(sizes.empty());
}

TEST(BlockStream, RefusesMalformedStreams)
{
    const Bytes dxf = dxfBytes(kDxfText);
    const Bytes stream = packStream(dxf, false);
    // Works on a fresh copy each time, so the cases do not add up.
    const auto patched = [&](size_t at, std::initializer_list<uint8_t> values) {
        Bytes b = stream;
        std::copy(values.begin(), values.end(), b.begin() + static_cast<long>(at));
        return b;
    };
    // Offset of the second block's header: the 4 bytes of the first header and its stored bytes.
    const size_t second = 4 + u16At(stream, 2);
    struct Case {
        const char* name;
        Bytes bytes;
        uint32_t length;
    };
    // The patched sizes are little-endian: 0x10, 0x00 makes a raw size of 16, less than what is
    // stored, and 0xFF, 0xFF makes 65,535, more than the first block's 48,000. Offset 8 lies 4
    // bytes into the first packed block. Three bytes cannot hold a count.
    const Case cases[] = {
        {"cut inside a block", Bytes(stream.begin(), stream.begin() + 1000), static_cast<uint32_t>(stream.size())},
        {"cut inside sizes", Bytes(stream.begin(), stream.begin() + static_cast<long>(second) + 2),
         static_cast<uint32_t>(stream.size())},
        {"length past the end", stream, static_cast<uint32_t>(stream.size() + 10)},
        {"first raw below stored", patched(0, {0x10, 0x00}), static_cast<uint32_t>(stream.size())},
        {"later block larger", patched(second, {0xFF, 0xFF}), static_cast<uint32_t>(stream.size())},
        {"corrupt packed bytes", patched(8, {0xFF, 0xFF, 0xFF, 0xFF}), static_cast<uint32_t>(stream.size())},
        {"count missing", Bytes(3, 1), 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        int32_t result = 0;
        unpackStream(c.bytes, c.length, false, &result);
        EXPECT_EQ(result, -1) << c.name;
    }
    CMemFile in, out;
    // The input is empty but 10 bytes are announced. The next call announces none, so only its
    // mode can be refused.
    EXPECT_EQ(CompressBlocks(&out, &in, 1, 10, true), -1) << "a short read while packing";
    EXPECT_EQ(CompressBlocks(&out, &in, 2, 0, false), -1) << "no such mode";
}

} // namespace
