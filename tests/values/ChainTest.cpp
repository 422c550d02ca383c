// Chain operations: positions with void runs, setting and deleting, void runs, binary pieces.
#include <gtest/gtest.h>
#include "ValuesSupport.h"
#include <cstring>
#include <unknwn.h>

namespace {

// [5014, 5058 count 3, 5010 9]
resbuf* sample()
{
    // Counting each void of a run, position 0 is the single void, 1 to 3 lie inside the run and 4
    // is the long; counting records, the run is just position 1. The positions used by the tests
    // below come from this layout.
    return voidsChain({{RBVOID, 0}, {RBVOIDRUN, 3}, {RTLONG, 9}});
}

// Starts at one reference for the variable itself, and Release never deletes, so the object can
// live on the stack and refs can still be read after the chains let go of it.
struct CountedUnknown : IUnknown {
    ULONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown) {
            *out = this;
            // A pointer handed out through QueryInterface carries its own reference under COM
            // rules, so the count goes up before returning.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
};

} // namespace

TEST(Chain, PositionsCountRuns)
{
    Chain c(sample());
    EXPECT_EQ(rblen(c), 3);
    EXPECT_EQ(rblen(c, true), 5);
    // Position 3 is the last void inside the run, so the lookup answers with the run record
    // itself.
    EXPECT_EQ(rbfindnth(c, 3, true), c->next);
    resbuf* prev = nullptr;
    // prev receives the record before the match, which here is the whole run, not the void at
    // position 3.
    EXPECT_EQ(rbfindnth(c, 4, true, &prev), c->next->next);
    EXPECT_EQ(prev, c->next);
    // prev still holds the run from the call above; a match at the head has to reset it to null.
    EXPECT_EQ(rbfindnth(c, 0, true, &prev), c.rb);
    EXPECT_EQ(prev, nullptr);
    EXPECT_EQ(rbfindnth(c, 2, false), c->next->next);
    EXPECT_EQ(rbfindnth(c, 5, true), nullptr);
    EXPECT_EQ(rbindex(c->next->next, c, true), 4);
    EXPECT_EQ(rbindex(c->next->next, c, false), 2);
    // A null target matches no record, so the walk reaches the end and yields the expanded length,
    // 5. A null chain yields 0.
    EXPECT_EQ(rbindex(nullptr, c, true), 5);
    EXPECT_EQ(rbindex(c, nullptr, true), 0);
}

TEST(Chain, NextSteppingThroughRun)
{
    Chain c(voidsChain({{RBVOIDRUN, 3}, {RTLONG, 1}}));
    // The run covers steps 0 to 2. From 0 and 1 the next void is still in the same record, and
    // from 2 the step leaves it. Passing -1 skips the run as one record.
    EXPECT_EQ(rbnext(c, 0, c), c.rb);
    EXPECT_EQ(rbnext(c, 1, c), c.rb);
    EXPECT_EQ(rbnext(c, 2, c), c->next);
    EXPECT_EQ(rbnext(c, -1, c), c->next);
}

TEST(Chain, SetVoidSplitsRun)
{
    Chain a(sample());
    // Position 3 is the run's last void, so the run shrinks from 3 to 2 and the new void follows
    // it.
    EXPECT_TRUE(rbsetatv(a, 3, true));
    EXPECT_EQ(types(a), (std::vector<int>{RBVOID, RBVOIDRUN, RBVOID, RTLONG}));
    EXPECT_EQ(a->next->value.i32, 2);

    Chain b(sample());
    // Position 2 is the middle of the run, leaving one void on each side. A remainder of one is
    // written as a plain RBVOID, not as a run of 1.
    EXPECT_TRUE(rbsetatv(b, 2, true));
    EXPECT_EQ(types(b), (std::vector<int>{RBVOID, RBVOID, RBVOID, RBVOID, RTLONG}));

    Chain c(sample());
    Chain v(iads_buildlist(RTSTR, L"x", 0));
    // v is used again for d further down, so setting a value must leave the source intact.
    EXPECT_TRUE(rbsetat(c, v, 1, true));
    EXPECT_EQ(types(c), (std::vector<int>{RBVOID, RTSTR, RBVOIDRUN, RTLONG}));
    EXPECT_EQ(c->next->next->value.i32, 2);
    EXPECT_TRUE(rbsetats(c, 0, L"y", RTSTR, true));
    EXPECT_STREQ(c->value.text, L"y");
    EXPECT_TRUE(rbsetats(c, -1, L"z", RTSTR, true));
    // Text cannot be stored as RTLONG, so the call is refused. The head still reading "y"
    // afterwards shows that neither this call nor the one at -1 wrote to it.
    EXPECT_FALSE(rbsetats(c, 0, L"z", RTLONG, true));
    EXPECT_STREQ(c->value.text, L"y");

    Chain d(sample());
    // Position 5 is one past the end, and setting does not extend the chain. A null value is
    // refused too, and neither failure may split the run.
    EXPECT_FALSE(rbsetat(d, v, 5, true));
    EXPECT_FALSE(rbsetat(d, nullptr, 0, true));
    EXPECT_EQ(types(d), (std::vector<int>{RBVOID, RBVOIDRUN, RTLONG}));
}

TEST(Chain, DeleteAtPositions)
{
    Chain a(sample());
    resbuf* removed = nullptr;
    // The address of the head goes in because deleting position 0 has to move it. Taking one void
    // out of a run lowers its count and hands back a separate RBVOID, which the caller releases.
    EXPECT_TRUE(rbdelat(&a.rb, 2, true, &removed));
    EXPECT_EQ(a->next->value.i32, 2);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->type, RBVOID);
    iads_relrb(removed);

    Chain b(sample());
    // The last argument leaves a void in place of the removed record, so the positions of what
    // follows do not shift.
    EXPECT_TRUE(rbdelat(&b.rb, 4, true, &removed, true));
    EXPECT_EQ(types(b), (std::vector<int>{RBVOID, RBVOIDRUN, RBVOID}));
    EXPECT_EQ(removed->type, RTLONG);
    EXPECT_EQ(removed->value.i32, 9);
    // The removed record must be unlinked, or releasing it would also release records still in the
    // chain.
    EXPECT_EQ(removed->next, nullptr);
    iads_relrb(removed);

    Chain c(sample());
    EXPECT_TRUE(rbdelat(&c.rb, 0, false));
    EXPECT_EQ(types(c), (std::vector<int>{RBVOIDRUN, RTLONG}));
    // After the first deletion the chain is a run of 3 and a long, so its positions end at 3.
    EXPECT_FALSE(rbdelat(&c.rb, 4, true));
    resbuf* empty = nullptr;
    EXPECT_FALSE(rbdelat(&empty, 0, false));

    // Returns the new last record. It works on whole records: the next call drops the run of 3 in
    // one go and sets the head to null.
    EXPECT_EQ(rbdellast(&c.rb), c.rb);
    EXPECT_EQ(types(c), (std::vector<int>{RBVOIDRUN}));
    EXPECT_EQ(rbdellast(&c.rb), nullptr);
    EXPECT_EQ(c.rb, nullptr);
}

TEST(Chain, VoidRunsCompressAndExpand)
{
    Chain c(voidsChain({{RBVOID, 0}, {RBVOID, 0}, {RTLONG, 1}, {RBVOID, 0}}));
    // The result does not mean "changed": two voids were merged here and it is still false. The
    // lone void at the end stays an RBVOID.
    EXPECT_FALSE(rbvoids(c, true));
    EXPECT_EQ(types(c), (std::vector<int>{RBVOIDRUN, RTLONG, RBVOID}));
    EXPECT_EQ(c->value.i32, 2);
    EXPECT_TRUE(rbvoids(c, false));
    EXPECT_EQ(types(c), (std::vector<int>{RBVOID, RBVOID, RTLONG, RBVOID}));

    // Even when a run is asked for, a count of 1 gives a plain void; runs start at 2. A count of 0
    // gives no record at all.
    Chain one(rbvoid(1, true));
    EXPECT_EQ(types(one), (std::vector<int>{RBVOID}));
    Chain two(rbvoid(2, true));
    EXPECT_EQ(types(two), (std::vector<int>{RBVOIDRUN}));
    Chain three(rbvoid(3, false));
    EXPECT_EQ(types(three), (std::vector<int>{RBVOID, RBVOID, RBVOID}));
    EXPECT_EQ(rbvoid(0, false), nullptr);

    // Without the flag just the head is examined, and it is a void. With it the whole chain must
    // be void, which the long prevents.
    EXPECT_TRUE(rbisvoid(c, false));
    EXPECT_FALSE(rbisvoid(c, true));
    EXPECT_TRUE(rbisvoid(two, true));
    EXPECT_FALSE(rbisvoid(nullptr));
}

TEST(Chain, FindingAndAppending)
{
    Chain c(iads_buildlist(RTSHORT, 1, RTLONG, 2, RTSHORT, 3, 0));
    EXPECT_EQ(rbfind(c, RTSHORT), c.rb);
    EXPECT_EQ(rbfind(c, RTLONG), c->next);
    EXPECT_EQ(rbfind(c, RTREAL), nullptr);
    resbuf* prev = nullptr;
    // Occurrences are counted from 1 among records of the given type, so 2 finds the second
    // RTSHORT, in third place, and 0 finds nothing.
    EXPECT_EQ(rbfindn(c, RTLONG, 1, &prev), c->next);
    EXPECT_EQ(prev, c.rb);
    EXPECT_EQ(rbfindn(c, RTSHORT, 2), c->next->next);
    EXPECT_EQ(rbfindn(c, RTSHORT, 0), nullptr);
    EXPECT_EQ(rbfindshort(c, 3, RTSHORT), c->next->next);
    EXPECT_EQ(rblast(c), c->next->next);

    resbuf* more = iads_buildlist(RTSTR, L"x", 0);
    // The chain takes over the appended records and clears the caller's pointer, so they have one
    // owner.
    resbuf* added = rbadd(&c.rb, &more);
    EXPECT_EQ(more, nullptr);
    EXPECT_EQ(rblast(c), added);
    resbuf* empty = nullptr;
    resbuf* last = rbaddi(&empty, 7, RBBOOL);
    EXPECT_EQ(empty, last);
    EXPECT_EQ(last->value.i16, 7);
    iads_relrb(empty);

    Chain setn(iads_buildlist(RTLONG, 1, RTLONG, 2, RTSHORT, 3, 0));
    Chain v(iads_buildlist(RTLONG, 9, 0));
    // The third argument picks the second record of v's type, and the result counts the records
    // written. With -1 both longs are written, giving 2, while the RTSHORT is not counted.
    EXPECT_EQ(rbsetn(setn, v, 2), 1);
    EXPECT_EQ(setn->next->value.i32, 9);
    EXPECT_EQ(rbsetn(setn, v, static_cast<unsigned>(-1)), 2);
    EXPECT_EQ(setn->value.i32, 9);
}

TEST(Chain, CopiesOwnTheirValues)
{
    std::vector<char> bytes(100, 7);
    Chain src(iads_buildlist(RTSTR, L"text", RTBINARY, 100, bytes.data(), RBVOIDRUN, 4, 0));
    Chain copy(rbdupall(src));
    ASSERT_EQ(types(copy), types(src));
    EXPECT_NE(copy->value.text, src->value.text);
    EXPECT_STREQ(copy->value.text, L"text");
    EXPECT_NE(copy->next->value.bin.data, src->next->value.bin.data);
    EXPECT_EQ(memcmp(copy->next->value.bin.data, bytes.data(), 100), 0);

    // The flag turns the copied run into a single RBVOID, yet the old count 4 stays in value.i32.
    // That field means a count just for RBVOIDRUN.
    Chain one(rbdup1(src->next->next, true));
    EXPECT_EQ(one->type, RBVOID);
    EXPECT_EQ(one->value.i32, 4);
    EXPECT_EQ(one->next, nullptr);

    // Declared before the chains that refer to it, so it is destroyed after them. The count goes
    // 1, 2 when the list is built, 3 after the copy, and back to 1 once both values are freed.
    CountedUnknown unk;
    Chain a(iads_buildlist(RBIFACE, static_cast<IUnknown*>(&unk), 0));
    EXPECT_EQ(unk.refs, 2u);
    Chain b(iads_newrb(RTLONG));
    rbcopyval(b, a, true);
    EXPECT_EQ(b->value.iface, &unk);
    EXPECT_EQ(unk.refs, 3u);
    rbfreeval(b, true);
    rbfreeval(a, true);
    EXPECT_EQ(unk.refs, 1u);

    Chain dst(iads_buildlist(RTSTR, L"old", 0));
    Chain moved(iads_buildlist(RTSTR, L"new", 0));
    // The source becomes a void with a null text, so the string is not owned twice.
    rbmoveval(dst, moved, true);
    EXPECT_STREQ(dst->value.text, L"new");
    EXPECT_EQ(moved->type, RBVOID);
    EXPECT_EQ(moved->value.text, nullptr);
}

TEST(Chain, BinaryPiecesJoin)
{
    std::vector<char> p1(100, 1), p2(200, 2), p3(300, 3);
    Chain c(iads_buildlist(310, 100, p1.data(), 310, 200, p2.data(), 310, 300, p3.data(), 0));
    EXPECT_TRUE(rbbinaries(c));
    EXPECT_EQ(c->next, nullptr);
    EXPECT_EQ(c->value.bin.len, 600);
    EXPECT_EQ(c->value.bin.clen, 600);
    // Bytes 99 and 100 straddle the first seam, which shows the pieces are joined in chain order
    // with no gap.
    EXPECT_EQ(c->value.bin.data[99], 1);
    EXPECT_EQ(c->value.bin.data[100], 2);
    EXPECT_EQ(c->value.bin.data[599], 3);

    std::vector<char> big(20000, 5);
    Chain d(iads_buildlist(310, 20000, big.data(), 310, 20000, big.data(), 0));
    EXPECT_TRUE(rbbinaries(d));
    EXPECT_EQ(d->value.bin.len, 40000);
    // For 40000 bytes clen reads 0xFFFF instead of a length, so the size of a large value has to
    // be taken from len.
    EXPECT_EQ(static_cast<unsigned short>(d->value.bin.clen), 0xFFFF);

    Chain single(iads_buildlist(310, 3, "abc", 0));
    EXPECT_TRUE(rbbinaries(single));
    Chain notBinary(iads_buildlist(RTLONG, 1, 310, 3, "abc", 0));
    EXPECT_FALSE(rbbinaries(notBinary));
}

// A join that stops at a foreign record keeps each byte once: the pieces already appended leave the
// chain, the rest stays behind the joined record.
TEST(Chain, BinaryJoinStoppingLeavesNoDuplicatePieces)
{
    Chain c(iads_buildlist(310, 2, "ab", 310, 2, "cd", RTLONG, 5, 310, 2, "ef", 0));
    // False means the chain was not joined completely, not that nothing changed: "ab" and "cd" are
    // already one record of 4 bytes.
    EXPECT_FALSE(rbbinaries(c));
    EXPECT_EQ(c->value.bin.len, 4);
    EXPECT_EQ(memcmp(c->value.bin.data, "abcd", 4), 0);
    EXPECT_EQ(types(c), (std::vector<int>{310, RTLONG, 310}));
}
