// The threaded block packer: blocks come back in the order they were put, each byte-equal to
// PackBlock on one thread, whatever the number of threads and however Put and Take interleave; as
// an unpacker, packed blocks come back as their raw bytes in order, damaged ones as failures.
#include <gtest/gtest.h>
#include "CiBlockPacker.h"
#include "CiCompress.h"

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Blocks of text-like runs, random bytes and sizes from 0 to the compressor's limit.
std::vector<Bytes> sampleBlocks()
{
    std::mt19937 rng(11);
    std::vector<Bytes> blocks;
    const unsigned sizes[] = {61440, 0, 1, 48000, 65000, 300, 61440, 7, 61440, 20000, 61440, 61440, 5000};
    for (size_t i = 0; i < std::size(sizes); ++i) {
        Bytes b(sizes[i]);
        for (size_t j = 0; j < b.size(); ++j)
            b[j] = i % 3 == 1 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>("  0\nLINE\n  8\nWalls\n"[(j * (i + 1)) % 19]);
        blocks.push_back(std::move(b));
    }
    return blocks;
}

struct Packed {
    unsigned result;
    Bytes bytes; // the stored bytes: the packed form, or the raw block when it did not shrink
};

Packed packOnce(const Bytes& raw, unsigned workSize)
{
    std::vector<uint16_t> work((workSize + 1) / 2);
    Bytes out(raw.size() + kvzSlack);
    const auto n = static_cast<unsigned>(raw.size());
    const unsigned r = PackBlock(3, out.data(), n, raw.data(), n, reinterpret_cast<uint8_t*>(work.data()), workSize);
    return {r, r >= n ? raw : Bytes(out.begin(), out.begin() + r)};
}

Packed taken(const CiBlockPacker::Block& b)
{
    const uint8_t* data = b.result >= b.n ? b.raw.data() : b.packed.data();
    return {b.result, Bytes(data, data + std::min(b.result, b.n))};
}

TEST(BlockPacker, SameBytesInOrderOnAnyNumberOfThreads)
{
    const std::vector<Bytes> blocks = sampleBlocks();
    for (unsigned workSize : {65500u, 48000u}) {
        std::vector<Packed> expected;
        for (const Bytes& b : blocks)
            expected.push_back(packOnce(b, workSize));
        for (unsigned threads : {1u, 2u, 3u, 8u}) {
            SCOPED_TRACE("work " + std::to_string(workSize) + ", threads " + std::to_string(threads));
            CiBlockPacker packer(workSize, threads);
            std::vector<Packed> got;
            // Taken only when the packer is full, then the rest at the end: the archive's pattern.
            for (const Bytes& b : blocks) {
                if (!packer.CanPut())
                    got.push_back(taken(packer.Take()));
                packer.Put(b.data(), static_cast<unsigned>(b.size()));
            }
            while (!packer.Empty())
                got.push_back(taken(packer.Take()));
            ASSERT_EQ(got.size(), expected.size());
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].result, expected[i].result) << "block " << i;
                EXPECT_TRUE(got[i].bytes == expected[i].bytes) << "block " << i;
            }
        }
    }
}

TEST(BlockPacker, TakenOneByOneAndDroppedUntaken)
{
    const std::vector<Bytes> blocks = sampleBlocks();
    CiBlockPacker packer(65500, 4);
    for (size_t i = 0; i < 6; ++i) {
        packer.Put(blocks[i].data(), static_cast<unsigned>(blocks[i].size()));
        EXPECT_TRUE(taken(packer.Take()).bytes == packOnce(blocks[i], 65500).bytes) << "block " << i;
        EXPECT_TRUE(packer.Empty());
    }
    // Blocks still being packed when the packer goes: its threads end without them.
    for (size_t i = 0; i < 8 && packer.CanPut(); ++i)
        packer.Put(blocks[0].data(), static_cast<unsigned>(blocks[0].size()));
    EXPECT_FALSE(packer.Empty());
}

TEST(BlockPacker, UnpacksInOrderOnAnyNumberOfThreads)
{
    std::vector<Bytes> blocks = sampleBlocks();
    blocks.erase(blocks.begin() + 1); // an empty block is the end mark, never put
    std::vector<Packed> packed;
    for (const Bytes& b : blocks)
        packed.push_back(packOnce(b, 65500));
    // One block with a flipped bit in its packed form, one put as unreadable (the file ended in it).
    const size_t flipped = 2, unreadable = 6;
    ASSERT_LT(packed[flipped].result, blocks[flipped].size());
    packed[flipped].bytes[packed[flipped].bytes.size() / 2] ^= 0x10;
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        CiBlockPacker unpacker(65500, threads, true);
        std::vector<std::pair<bool, Bytes>> got;
        auto take = [&] {
            const CiBlockPacker::Block& b = unpacker.Take();
            got.emplace_back(b.result == b.n, Bytes(b.raw.begin(), b.raw.begin() + b.n));
        };
        for (size_t i = 0; i < blocks.size(); ++i) {
            if (!unpacker.CanPut())
                take();
            const Packed& p = packed[i];
            unpacker.PutPacked(p.bytes.data(), static_cast<unsigned>(p.bytes.size()),
                static_cast<unsigned>(blocks[i].size()), i == unreadable);
        }
        while (!unpacker.Empty())
            take();
        ASSERT_EQ(got.size(), blocks.size());
        for (size_t i = 0; i < got.size(); ++i) {
            if (i == flipped || i == unreadable) {
                EXPECT_FALSE(got[i].first && got[i].second == blocks[i]) << "block " << i;
                continue;
            }
            EXPECT_TRUE(got[i].first) << "block " << i;
            EXPECT_TRUE(got[i].second == blocks[i]) << "block " << i;
        }
    }
}

} // namespace
