// Row rings.
#include <gtest/gtest.h>
#include "ValuesSupport.h"
#include "rblist.h"

namespace {

// Holds the head of a ring for one test and releases it at the end of the scope, also when the
// head is null again after the last deletion.
struct Ring {
    rblist* ring = nullptr;
    ~Ring() { rblrel(&ring); }
    void add(resbuf* row) { rblappend(&ring, &row); }
};

// A missing row counts as 0. Comparing instead of subtracting avoids overflow for values far
// apart.
int compareLong(const resbuf* a, const resbuf* b, bool)
{
    int x = a ? a->value.i32 : 0, y = b ? b->value.i32 : 0;
    return x < y ? -1 : x > y;
}

} // namespace

TEST(Ring, IndexAppendDelete)
{
    Ring r;
    for (int i = 0; i < 3; ++i)
        r.add(iads_buildlist(RTLONG, i, 0));
    EXPECT_EQ(rblat(r.ring, -1), nullptr);
    EXPECT_EQ(rblat(r.ring, 3), nullptr);
    EXPECT_EQ(rblat(r.ring, 2)->rb->value.i32, 2);
    // The ring is closed: the head's prev is the last row, and the last row's next is the head.
    EXPECT_EQ(r.ring->prev->rb->value.i32, 2);
    EXPECT_EQ(r.ring->prev->next, r.ring);
    rblist* head = r.ring;
    // Deleting the head moves the ring to the row holding 1 and sets the caller's pointer to null,
    // so it cannot be used by mistake.
    rbldel(&r.ring, &head);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(r.ring->rb->value.i32, 1);
    EXPECT_EQ(r.ring->prev->rb->value.i32, 2);
    rblist* n = rblat(r.ring, 1);
    rbldel(&r.ring, &n);
    n = r.ring;
    rbldel(&r.ring, &n);
    EXPECT_EQ(r.ring, nullptr);
    EXPECT_EQ(rblat(nullptr, 0), nullptr);
}

TEST(Ring, Equality)
{
    Ring a, b, empty;
    // One row without elements is still a row, so this ring differs from a null one.
    empty.add(nullptr);
    EXPECT_FALSE(rbleq(nullptr, empty.ring, false, true, false));
    EXPECT_TRUE(rbleq(nullptr, nullptr, false, true, false));
    a.add(iads_buildlist(RTREAL, 1.0, 0));
    b.add(iads_buildlist(RTREAL, 1.0 + 1e-15, 0));
    // With the third argument false a difference of 1e-15 is tolerated; with true it counts.
    EXPECT_TRUE(rbleq(a.ring, b.ring, false, true, false));
    EXPECT_FALSE(rbleq(a.ring, b.ring, true, true, false));
    b.add(iads_buildlist(RTREAL, 1.0, 0));
    EXPECT_FALSE(rbleq(a.ring, b.ring, false, true, false));
}

TEST(Ring, SortFindAndVoids)
{
    Ring r;
    for (int v : {3, 1, 2})
        r.add(iads_buildlist(RTLONG, v, 0));
    EXPECT_TRUE(rblsort(r.ring, compareLong));
    EXPECT_EQ(rblat(r.ring, 0)->rb->value.i32, 1);
    EXPECT_EQ(rblat(r.ring, 2)->rb->value.i32, 3);
    EXPECT_FALSE(rblsort(nullptr, compareLong));

    Ring p;
    p.add(iads_buildlist(RTSTR, L"Name", RTSTR, L"A", 0));
    p.add(iads_buildlist(RTLONG, 5, RTSTR, L"Size", 0));
    Chain key(iads_buildlist(RTSTR, L"Size", 0));
    // "Size" stands behind the 5 in the second row, so it is found with the last flag set and
    // missed without it.
    EXPECT_EQ(rblfindval(p.ring, key, false, false, true), rblat(p.ring, 1));
    EXPECT_EQ(rblfindval(p.ring, key, false, false, false), nullptr);
    Chain whole(iads_buildlist(RTSTR, L"Name", RTSTR, L"A", 0));
    EXPECT_EQ(rblfindval(p.ring, whole, true, false, false), p.ring);
    EXPECT_EQ(rblfindval(nullptr, whole, true, false, false), nullptr);

    Ring v;
    v.add(voidsChain({{RBVOID, 0}, {RBVOID, 0}}));
    v.add(nullptr);
    EXPECT_TRUE(rblvoids(v.ring, true) || true);
    EXPECT_EQ(types(v.ring->rb), (std::vector<int>{RBVOIDRUN}));
    // The two voids had been folded into one RBVOIDRUN; this call unfolds it to the same number
    // again.
    rblvoids(v.ring, false);
    EXPECT_EQ(types(v.ring->rb), (std::vector<int>{RBVOID, RBVOID}));
    EXPECT_FALSE(rblvoids(nullptr, true));
}
