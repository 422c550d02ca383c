// The binary form of an attribute record, as it travels on the clipboard: written, read back, and
// refused when its counts overrun the buffer or its runs do not fit the text they come with.
#include "RchTextAttributes.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

CHARFORMATW charFormat(LONG height, const wchar_t* face)
{
    CHARFORMATW cf{};
    // The size field counts in the consistency check: a record whose format carries another size
    // is refused, as the "wrong format size" case shows.
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_SIZE | CFM_FACE;
    // Heights are in twips, 20 to the point, so 180 is 9 points and 240 is 12.
    cf.yHeight = height;
    wcscpy(cf.szFaceName, face);
    return cf;
}

// Builds a record that fits a text of exactly 7 characters: character runs of 3 and 4, and one
// paragraph run of 7. The tests below spoil or cut copies of it, so their expected sizes and
// lengths depend on these numbers.
CRchTextAttributes twoRuns()
{
    CRchTextAttributes rec;
    rec.m_charFormats.Add(charFormat(180, L"Courier New"));
    rec.m_charFormats.Add(charFormat(240, L"Arial"));
    // Indexes and lengths are parallel arrays: run i covers m_charRunLengths[i] characters and
    // uses the format at m_charRunIndexes[i].
    rec.m_charRunIndexes.Add(0);
    rec.m_charRunIndexes.Add(1);
    rec.m_charRunLengths.Add(3);
    rec.m_charRunLengths.Add(4);
    PARAFORMAT pf{};
    pf.cbSize = sizeof pf;
    rec.m_paraFormats.Add(pf);
    rec.m_paraRunIndexes.Add(0);
    rec.m_paraRunLengths.Add(7);
    return rec;
}

std::vector<uint8_t> bytesOf(const CRchTextAttributes& rec)
{
    // With no buffer, Write only returns the size it needs. The second call has to return the same
    // number, or the bytes would not fill the vector exactly.
    std::vector<uint8_t> bytes(rec.Write(nullptr, 0));
    EXPECT_EQ((int)bytes.size(), rec.Write(bytes.data(), (int)bytes.size()));
    return bytes;
}

TEST(TextAttributesTest, WriteReadRoundTrip)
{
    const CRchTextAttributes rec = twoRuns();
    std::vector<uint8_t> bytes = bytesOf(rec);
    // Six 4-byte counts make 24, then come two character formats of 92 bytes, one paragraph format
    // of 156 and six 4-byte run values: 388 bytes in all.
    ASSERT_EQ(24u + 2 * 92 + 156 + 4 * 6, bytes.size());
    CRchTextAttributes back;
    ASSERT_EQ(0, back.Read(bytes.data(), (int)bytes.size()));
    ASSERT_EQ(2, back.m_charFormats.GetSize());
    EXPECT_EQ(0, memcmp(&rec.m_charFormats[1], &back.m_charFormats[1], 92));
    EXPECT_EQ(4, back.m_charRunLengths[1]);
    EXPECT_EQ(7, back.m_paraRunLengths[0]);
    EXPECT_TRUE(back.IsConsistent(7));

    // An empty record is 24 bytes of zero counts and reads back empty.
    CRchTextAttributes empty;
    bytes = bytesOf(empty);
    EXPECT_EQ(std::vector<uint8_t>(24, 0), bytes);
    EXPECT_EQ(0, back.Read(bytes.data(), 24));
    EXPECT_EQ(0, back.m_charFormats.GetSize());
}

TEST(TextAttributesTest, ReadRefusesBuffersThatCountsOverrun)
{
    const std::vector<uint8_t> good = bytesOf(twoRuns());
    struct Case {
        const char* what;
        size_t size;        // bytes of the good form given to Read
        int patchAt;        // -1: no patch; else a 32-bit count written here
        int32_t patch;
    } cases[] = {
        {"three bytes", 3, -1, 0},
        {"cut inside the formats", 100, -1, 0},
        {"cut inside the last run lengths", good.size() - 1, -1, 0},
        {"format count past the end", good.size(), 0, 1000},
        {"format count that overflows", good.size(), 0, 0x7FFFFFFF},
        {"negative format count", good.size(), 0, -1},
        {"run index count past the end", good.size(), 4 + 2 * 92, 50},
    };
    for (const Case& c : cases) {
        // Each case cuts the 388 good bytes to its size. A size of 100 ends inside the second
        // format, because the count and the first format take 96.
        std::vector<uint8_t> bytes(good.begin(), good.begin() + c.size);
        // Offset 0 holds the character format count; 4 + 2 * 92 = 188 holds the run index count.
        // Fifty indexes from 192 would end at 392, four bytes past the buffer. 0x7FFFFFFF formats
        // of 92 bytes wrap to -92 in 32 bits, so a size check done in int would let them pass.
        if (c.patchAt >= 0) memcpy(bytes.data() + c.patchAt, &c.patch, 4);
        CRchTextAttributes rec;
        EXPECT_EQ(-1, rec.Read(bytes.data(), (int)bytes.size())) << c.what;
    }
}

// Read checks sizes only; what the runs say is checked against the text before it is applied.
TEST(TextAttributesTest, ConsistencyOfRunsWithTheirText)
{
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer, which keeps the table
        // simple.
        void (*spoil)(CRchTextAttributes&);
        int textLength;
        bool consistent;
    } cases[] = {
        {"as written", [](CRchTextAttributes&) {}, 7, true},
        {"runs shorter than the text", [](CRchTextAttributes&) {}, 8, false},
        {"runs longer than the text", [](CRchTextAttributes&) {}, 6, false},
        {"index past the formats", [](CRchTextAttributes& r) { r.m_charRunIndexes[1] = 2; }, 7, false},
        {"negative index", [](CRchTextAttributes& r) { r.m_paraRunIndexes[0] = -1; }, 7, false},
        {"negative length", [](CRchTextAttributes& r) { r.m_charRunLengths[0] = -3; r.m_charRunLengths[1] = 10; }, 7, false},
        {"lengths that overflow", [](CRchTextAttributes& r) { r.m_charRunLengths[0] = 0x7FFFFFFF; r.m_charRunLengths[1] = 0x7FFFFFFF; }, 7, false},
        {"fewer lengths than indexes", [](CRchTextAttributes& r) { r.m_charRunLengths.RemoveAt(1); }, 3, false},
        {"wrong format size", [](CRchTextAttributes& r) { r.m_charFormats[0].cbSize = 60; }, 7, false},
        {"paragraph runs longer than the text", [](CRchTextAttributes& r) { r.m_paraRunLengths[0] = 8; }, 7, false},
    };
    for (const Case& c : cases) {
        // A new record for each case, so one spoiled field cannot hide behind another. The
        // negative length case still sums to 7 (-3 + 10), and the missing length case leaves 3 for
        // a text of 3, so a check of the sum alone would accept both.
        CRchTextAttributes rec = twoRuns();
        c.spoil(rec);
        EXPECT_EQ(c.consistent, rec.IsConsistent(c.textLength)) << c.what;
    }
}

} // namespace
