// Editing ordinals lists: finding, inserting and removing the n-th field of a group code.
#include <gtest/gtest.h>

#include "korvane.h"
#include "CiMoxelDwgEngine.h"

namespace {

// Codes 10 and 20 each occur twice, so n has to choose between equal fields.
const wchar_t kList[] = L"0,5,8,10,20,10,20";

TEST(Ordinals, FindsTheNthFieldOfACode)
{
    struct Case {
        const wchar_t* list;
        short code;
        // Counts from zero among the fields of the same code, whereas sdxfremove counts from one.
        int n;
        // In characters: the second 10 follows five fields and their commas, 7 + 5 = 12.
        int offset; // -1: not found
        int length;
        // Position among all fields, so the second 10 has index 5.
        int index;
    } cases[] = {
        {kList, 10, 0, 6, 2, 3},
        {kList, 10, 1, 12, 2, 5},
        {kList, 10, 2, -1, 0, -1},
        {kList, 0, 0, 0, 1, 0},
        {kList, 20, 1, 15, 2, 6},
        {kList, 62, 0, -1, 0, -1},
        {L"0,010,8", 10, 0, 2, 3, 1},
        {L"", 0, 0, 0, 0, 0}, // an empty field reads as code 0
    };
    for (const auto& c : cases) {
        // Neither 99 is an expected result, so a miss must itself write length 0 and index -1.
        int length = 99, index = 99;
        const wchar_t* field = CiMoxelDwgEngine::sdxfnspn(c.list, c.code, c.n, &length, &index);
        SCOPED_TRACE(testing::Message() << c.code << " n=" << c.n);
        EXPECT_EQ(c.offset, field ? (int)(field - c.list) : -1);
        EXPECT_EQ(c.length, length);
        EXPECT_EQ(c.index, index);
    }
    int length = 5, index = 5;
    EXPECT_EQ(nullptr, CiMoxelDwgEngine::sdxfnspn(nullptr, 0, 0, &length, &index));
    EXPECT_EQ(0, length);
    EXPECT_EQ(-1, index);
}

TEST(Ordinals, InsertsAtAFieldPosition)
{
    struct Case {
        // Zero-based; a negative position or one past the end appends, so -1, 4 and 9 give the
        // same list.
        int position;
        const wchar_t* result;
    } cases[] = {
        {3, L"0,5,8,62,10"}, {0, L"62,0,5,8,10"}, {1, L"0,62,5,8,10"}, {4, L"0,5,8,10,62"},
        {9, L"0,5,8,10,62"}, {-1, L"0,5,8,10,62"},
    };
    for (const auto& c : cases) {
        CString list = L"0,5,8,10";
        EXPECT_TRUE(CiMoxelDwgEngine::sdxfadd(&list, 62, c.position));
        EXPECT_STREQ(c.result, list) << c.position;
    }
    // The first field of an empty list gets no comma.
    CString empty;
    EXPECT_TRUE(CiMoxelDwgEngine::sdxfadd(&empty, 0, 0));
    EXPECT_STREQ(L"0", empty);
}

TEST(Ordinals, RemovesTheNthOccurrenceCountedFromOne)
{
    struct Case {
        const wchar_t* list;
        short code;
        int n;
        // Codes compare as numbers, so removing 10 takes out 010; an n of 0 or beyond the last
        // occurrence leaves the list unchanged.
        const wchar_t* result;
    } cases[] = {
        {kList, 10, 2, L"0,5,8,10,20,20"},
        {kList, 0, 1, L"5,8,10,20,10,20"},
        {kList, 20, 2, L"0,5,8,10,20,10"},
        {kList, 10, 1, L"0,5,8,20,10,20"},
        {kList, 10, 0, kList},
        {kList, 10, 3, kList},
        {L"0", 0, 1, L""},
        {L"0,010,8", 10, 1, L"0,8"},
    };
    for (const auto& c : cases) {
        CString list = c.list;
        // Finding nothing to remove still returns true.
        EXPECT_TRUE(CiMoxelDwgEngine::sdxfremove(&list, c.code, c.n));
        EXPECT_STREQ(c.result, list) << c.list << " " << c.code << " n=" << c.n;
    }
    EXPECT_TRUE(CiMoxelDwgEngine::sdxfremove(nullptr, 10, 1));
}

} // namespace
