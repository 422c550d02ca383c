// Value comparison and conversion.
#include <gtest/gtest.h>
#include "ValuesSupport.h"
#include "rbutil.h"
#include "rblist.h"
#include <cmath>

TEST(Compare, ElementEquality)
{
    Chain t12(iads_buildlist(RTSTR, L"12", 0));
    Chain l12(iads_buildlist(RTLONG, 12, 0));
    Chain t1_2(iads_buildlist(RTSTR, L"1,2", 0));
    Chain l1(iads_buildlist(RTLONG, 1, 0));
    // The last argument names a type to convert to before comparing. RTNONE converts nothing, so
    // text and long differ, and "1,2" fails because it is not one long.
    EXPECT_TRUE(rbeq(t12, l12, false, false, false, false, RTLONG));
    EXPECT_FALSE(rbeq(t12, l12, false, false, false, false, RTNONE));
    EXPECT_FALSE(rbeq(t1_2, l1, false, false, false, false, RTLONG));
    EXPECT_STREQ(t12->value.text, L"12"); // the comparison converted a copy

    Chain r1(iads_buildlist(RTREAL, 1.0, 0));
    Chain r2(iads_buildlist(RTREAL, 1.0 + 1e-15, 0));
    // The third argument asks for exact equality. Without it a difference of 1e-15 is ignored.
    EXPECT_TRUE(rbeq(r1, r2, false, true, false));
    EXPECT_FALSE(rbeq(r1, r2, true, true, false));
    Chain nan(iads_buildlist(RTREAL, std::nan(""), 0));
    // The same record is passed twice, so equality may not be short-cut by comparing pointers: NaN
    // differs from itself.
    EXPECT_FALSE(rbeq(nan, nan, true, true, false));

    Chain b1(iads_buildlist(RBBOOL, 1, 0));
    Chain bm1(iads_buildlist(RBBOOL, -1, 0));
    // RBBOOL compares as true or false, so 1 equals -1. Group 290 compares the numbers themselves.
    EXPECT_TRUE(rbeq(b1, bm1, false, true, false));
    Chain g1(iads_buildlist(290, 1, 0));
    Chain gm1(iads_buildlist(290, -1, 0));
    EXPECT_FALSE(rbeq(g1, gm1, false, true, false));

    Chain v(iads_buildlist(RBVOID, 0));
    Chain run(iads_buildlist(RBVOIDRUN, 4, 0));
    Chain empty(iads_buildlist(RTSTR, L"", 0));
    // The count of a run plays no part when single elements are compared, so a void equals a run
    // of 4. Empty text is not a void, and neither is a null pointer.
    EXPECT_TRUE(rbeq(v, run, false, true, false));
    EXPECT_FALSE(rbeq(v, empty, false, false, false));
    EXPECT_TRUE(rbeq(nullptr, nullptr, false, false, false));
    EXPECT_FALSE(rbeq(v, nullptr, false, false, false));

    Chain nil(iads_buildlist(RBNIL, 0));
    Chain tru(iads_buildlist(RBTRUE, 0));
    // The fifth argument decides whether RBNIL and RBTRUE are told apart.
    EXPECT_TRUE(rbeq(nil, tru, false, false, false));
    EXPECT_FALSE(rbeq(nil, tru, false, false, true));
    // The fourth argument demands equal types before any conversion, so the RTLONG that made this
    // pair equal above has no effect.
    EXPECT_FALSE(rbeq(t12, l12, false, true, false, false, RTLONG)); // same-type first

    const double p[3] = {1, 2, 3}, q[3] = {1, 2, 4};
    Chain p2a(iads_buildlist(RTPOINT, p, 0));
    Chain p2b(iads_buildlist(RTPOINT, q, 0));
    Chain p3a(iads_buildlist(10, p, 0));
    Chain p3b(iads_buildlist(10, q, 0));
    // The points differ only in z. RTPOINT ignores it even in an exact comparison, while group 10
    // compares three coordinates.
    EXPECT_TRUE(rbeq(p2a, p2b, true, true, false));
    EXPECT_FALSE(rbeq(p3a, p3b, false, true, false));

    Chain bin1(iads_buildlist(310, 2, "ab", 0));
    Chain bin2(iads_buildlist(310, 2, "ac", 0));
    EXPECT_FALSE(rbeq(bin1, bin2, false, true, false));
}

// Nested chains and rings compare by their content, quietly.
TEST(Compare, NestedValuesCompareByContent)
{
    Chain inner1(iads_buildlist(RTLONG, 1, 0));
    Chain inner2(iads_buildlist(RTLONG, 2, 0));
    Chain a(iads_newrb(RBCHAIN));
    Chain b(iads_newrb(RBCHAIN));
    a->value.chain = inner1;
    b->value.chain = inner2;
    EXPECT_FALSE(rbeq(a, b, false, true, false));
    Chain inner3(iads_buildlist(RTLONG, 1, 0));
    // inner3 is separate storage with the same content as inner1, so equality here cannot come
    // from equal pointers.
    b->value.chain = inner3;
    EXPECT_TRUE(rbeq(a, b, false, true, false));

    rblist* ring1 = nullptr;
    rblist* ring2 = nullptr;
    resbuf* row = iads_buildlist(RTSTR, L"x", 0);
    // The row pointer goes in by address and is set anew before the next append.
    rblappend(&ring1, &row);
    row = iads_buildlist(RTSTR, L"y", 0);
    rblappend(&ring2, &row);
    Chain ra(iads_newrb(RBRING));
    Chain rb(iads_newrb(RBRING));
    ra->value.ring = ring1;
    rb->value.ring = ring2;
    EXPECT_FALSE(rbeq(ra, rb, false, true, false));
    rb->value.ring = ring1;
    EXPECT_TRUE(rbeq(ra, rb, false, true, false));
    // ra and rb both point at ring1 by now, so it is released once, through this variable.
    rblrel(&ring1);
    rblrel(&ring2);
}

TEST(Compare, ChainEquality)
{
    Chain a(iads_buildlist(RTLONG, 1, RTSTR, L"x", 0));
    Chain b(iads_buildlist(RTLONG, 1, RTSTR, L"x", 0));
    Chain c(iads_buildlist(RTLONG, 1, 0));
    EXPECT_TRUE(rbeqall(a, b, false, true, false));
    // A chain that is merely the beginning of the other is not equal; both have to end together.
    EXPECT_FALSE(rbeqall(a, c, false, true, false));
    EXPECT_TRUE(rbeqall(nullptr, nullptr, false, true, false));
}

TEST(Compare, TypeChanges)
{
    // type is the type expected afterwards, which after a failed conversion is the old one. number
    // is checked only for successful conversions to something other than RBVOID.
    struct Case { resbuf* rb; short to; bool ok; short type; double number; };
    const double pt[3] = {1, 2, 3};
    // Reals are cut toward zero: 2.7 gives 2 and -2.7 gives -2. 5000000000 as a long keeps its low
    // 32 bits, 5000000000 - 4294967296 = 705032704. Text becomes a handle as hexadecimal, so "FF"
    // is 255, and a point gives its x.
    const Case cases[] = {
        {iads_buildlist(RTSTR, L"3.5", 0), RTLONG, true, RTLONG, 3},
        {iads_buildlist(RTSTR, L"1,2", 0), RTLONG, false, RTSTR, 0},
        {iads_buildlist(RTREAL, 2.7, 0), RTINT64, true, RTINT64, 2},
        {iads_buildlist(RTREAL, -2.7, 0), RTSHORT, true, RTSHORT, -2},
        {iads_buildlist(RTINT64, 5000000000LL, 0), RTLONG, true, RTLONG, 705032704},
        {iads_buildlist(RTSTR, L"2.5", 0), RTREAL, true, RTREAL, 2.5},
        {iads_buildlist(RTLONG, 4, 0), RTFLOAT, true, RTFLOAT, 4},
        {iads_buildlist(RBTRUE, 0), RTREAL, true, RTREAL, 1},
        {iads_buildlist(RBTRUE, 0), RTLONG, true, RTLONG, 1},
        {iads_buildlist(RT3DPOINT, pt, 0), RTREAL, true, RTREAL, 1},
        {iads_buildlist(RTLONG, 255, 0), RTENAME, true, RTENAME, 255},
        {iads_buildlist(RTSTR, L"FF", 0), RTENAME, true, RTENAME, 255},
        {iads_buildlist(RTLONG, 5, 0), RBVOID, true, RBVOID, 0},
        {iads_buildlist(RTLONG, 5, 0), RTSHORT, true, RTSHORT, 5},
    };
    for (const Case& c : cases) {
        Chain rb(c.rb);
        EXPECT_EQ(rbchangetype(rb, c.to), c.ok) << c.to;
        EXPECT_EQ(rb->type, c.type) << c.to;
        if (c.ok && c.type != RBVOID) {
            double d = 0;
            // Handles are read straight from i64 because rbtoreal refuses them, as NumbersAndIds
            // checks; 64-bit integers are read the same way.
            if (dxftypebasic(c.type) == RTINT64 || dxftypebasic(c.type) == RTENAME)
                d = static_cast<double>(rb->value.i64);
            else
                ASSERT_TRUE(rbtoreal(&d, rb, true, true, false, true));
            EXPECT_EQ(d, c.number) << c.to;
        }
    }
}

TEST(Compare, TypeChangesToPoints)
{
    Chain a(iads_buildlist(RTSTR, L"1,2", 0));
    // Group 10 asks for a point, and the resulting type follows the number of coordinates: two
    // give RTPOINT, three give RT3DPOINT.
    EXPECT_TRUE(rbchangetype(a, 10));
    EXPECT_EQ(a->type, RTPOINT);
    EXPECT_EQ(a->value.point[1], 2.0);
    Chain b(iads_buildlist(RTREAL, 5.0, 0));
    EXPECT_TRUE(rbchangetype(b, 10));
    EXPECT_EQ(b->type, RT3DPOINT);
    EXPECT_EQ(b->value.point[0], 5.0);
    // A lone real fills x; the coordinates it cannot supply become NaN, not 0.
    EXPECT_TRUE(std::isnan(b->value.point[1]));
    EXPECT_TRUE(std::isnan(b->value.point[2]));
    Chain c(iads_buildlist(RTSTR, L"1, 2, 3", 0));
    // Blanks after the commas make the text unreadable as a point; the same numbers without blanks
    // convert.
    EXPECT_FALSE(rbchangetype(c, 10));
    Chain d(iads_buildlist(RTSTR, L"1,2,3", 0));
    EXPECT_TRUE(rbchangetype(d, 10));
    EXPECT_EQ(d->type, RT3DPOINT);
    EXPECT_EQ(d->value.point[2], 3.0);
    Chain e(iads_buildlist(RTSTR, L"7", 0));
    // Text with a single number succeeds but ends as RTREAL, so a caller has to look at the type
    // before reading a point.
    EXPECT_TRUE(rbchangetype(e, 10));
    EXPECT_EQ(e->type, RTREAL);
}

// A 64-bit target keeps all 64 bits of a handle or a 64-bit integer.
TEST(Compare, TypeChangesKeep64Bits)
{
    // The value needs more than 32 bits; a detour through a long would leave 0x3456789A.
    Chain h(iads_buildlist(RTENAME, 0x123456789ALL, 0));
    EXPECT_TRUE(rbchangetype(h, RTINT64));
    EXPECT_EQ(h->value.i64, 0x123456789ALL);
    EXPECT_TRUE(rbchangetype(h, RTENAME));
    EXPECT_EQ(h->value.i64, 0x123456789ALL);
    EXPECT_TRUE(rbchangetype(h, 160));
    EXPECT_EQ(h->value.i64, 0x123456789ALL);
    Chain t(iads_buildlist(RTSTR, L"5000000000", 0));
    EXPECT_TRUE(rbchangetype(t, RTINT64));
    EXPECT_EQ(t->value.i64, 5000000000LL);
    Chain r(iads_buildlist(RTREAL, 6e12, 0));
    EXPECT_TRUE(rbchangetype(r, RTINT64));
    EXPECT_EQ(r->value.i64, 6000000000000LL);
}

TEST(Compare, TypeChangesOfTextAndBinary)
{
    Chain l(iads_buildlist(RTLONG, 42, 0));
    EXPECT_TRUE(rbchangetype(l, RTSTR));
    EXPECT_STREQ(l->value.text, L"42");
    Chain t(iads_buildlist(RTSTR, L"01AB", 0));
    // Each pair of hex digits becomes one byte, so four digits give 2 bytes and the odd count in
    // "01A" is refused.
    EXPECT_TRUE(rbchangetype(t, 310));
    EXPECT_EQ(t->type, 310);
    EXPECT_EQ(t->value.bin.len, 2);
    Chain bad(iads_buildlist(RTSTR, L"01A", 0));
    EXPECT_FALSE(rbchangetype(bad, 310));
    Chain s(iads_buildlist(RTSHORT, 0x0102, 0));
    // A number turns into its own raw bytes, two for a short.
    EXPECT_TRUE(rbchangetype(s, 310));
    EXPECT_EQ(s->value.bin.len, 2);
    EXPECT_EQ(s->value.bin.clen, 2);
    Chain i(iads_buildlist(RTLONG, 1, 0));
    // Unlike the failed conversions of text above, this failure does not keep the old value: the
    // record is left as a void.
    EXPECT_FALSE(rbchangetype(i, RBIFACE));
    EXPECT_EQ(i->type, RBVOID);
}

TEST(Compare, NumbersAndIds)
{
    Chain abc(iads_buildlist(RTSTR, L"abc", 0));
    Chain neg(iads_buildlist(RTREAL, -2.9, 0));
    Chain bin(iads_buildlist(310, 1, "a", 0));
    Chain nil(iads_buildlist(RBNIL, 0));
    // The default 5 is returned for a null pointer or a type without a number, such as binary.
    // Text that is no number gives 0, and so does RBNIL.
    EXPECT_EQ(rbint(abc, 5), 0);
    EXPECT_EQ(rbint(neg, 5), -2);
    EXPECT_EQ(rbint(bin, 5), 5);
    EXPECT_EQ(rbint(nil, 5), 0);
    EXPECT_EQ(rbint(nullptr, 5), 5);
    int n = 0;
    // rbtoint reports what rbint smooths over: -2.9 is refused with the flags off, and "abc" even
    // with two of them on.
    EXPECT_FALSE(rbtoint(&n, neg, false, false, false));
    EXPECT_FALSE(rbtoint(&n, abc, true, true, false));
    double d = 0;
    Chain h(iads_buildlist(RTENAME, 5LL, 0));
    EXPECT_FALSE(rbtoreal(&d, h, true, true, true, true));

    Chain hex(iads_buildlist(RTSTR, L"1F", 0));
    EXPECT_EQ(dxfID(hex), 31u);
    // The id is written back in the form the record already has, here hexadecimal text, so 255
    // reads "FF". Zero becomes "0", not empty text.
    EXPECT_TRUE(dxfsetID(hex, 255));
    EXPECT_STREQ(hex->value.text, L"FF");
    EXPECT_TRUE(dxfsetID(hex, 0));
    EXPECT_STREQ(hex->value.text, L"0");
    EXPECT_TRUE(dxfsetID(h, 0x1234567890ULL));
    EXPECT_EQ(h->value.i64, 0x1234567890LL);
    EXPECT_FALSE(dxfsetID(neg, 1));
    unsigned __int64 id = 77;
    EXPECT_FALSE(rbentconv(&id, bin));
    // A failed conversion leaves the output as it was, so a caller can preset a default.
    EXPECT_EQ(id, 77u);
    Chain sh(iads_buildlist(RTSHORT, -1, 0));
    EXPECT_TRUE(rbentconv(&id, sh));
    // The short is sign-extended to 64 bits, so -1 sets every bit of the id.
    EXPECT_EQ(id, ~0ULL);
}

TEST(Compare, TextsAndVariants)
{
    Chain t(iads_buildlist(1, L"\u00e9t\u00e9", RTDXF0, L"LINE", RTREAL, 0.5, 0));
    wchar_t* w = nullptr;
    // Text groups keep their characters beyond ASCII.
    EXPECT_TRUE(rbwcsconv(&w, t));
    EXPECT_STREQ(w, L"\u00e9t\u00e9");
    // The converted text belongs to the caller and has to be freed before w is reused.
    ifree(w);
    EXPECT_TRUE(rbwcsconv(&w, t->next->next));
    EXPECT_STREQ(w, L"0.5");
    ifree(w);
    char* a = nullptr;
    EXPECT_TRUE(rbstrconv(&a, t->next));
    EXPECT_STREQ(a, "LINE");
    ifree(a);

    VARIANT v;
    Chain b(iads_buildlist(RBBOOL, 1, 0));
    // v goes in uninitialised, so rbvariant may only write to it. It follows that the test must
    // clear v itself once it holds a string or an array.
    rbvariant(&v, b);
    // A boolean record arrives as a 16-bit integer, not as VT_BOOL.
    EXPECT_EQ(v.vt, VT_I2);
    rbvariant(&v, t->next);
    EXPECT_EQ(v.vt, VT_BSTR);
    EXPECT_STREQ(v.bstrVal, L"LINE");
    VariantClear(&v);
    Chain bin(iads_buildlist(310, 3, "abc", 0));
    rbvariant(&v, bin);
    EXPECT_EQ(v.vt, VT_ARRAY | VT_UI1);
    EXPECT_EQ(v.parray->rgsabound[0].cElements, 3u);
    VariantClear(&v);
    Chain big(iads_buildlist(RTINT64, 5000000000LL, RBVOID, 0));
    rbvariant(&v, big);
    EXPECT_EQ(v.vt, VT_I8);
    EXPECT_EQ(v.llVal, 5000000000LL);
    rbvariant(&v, big->next);
    // A void maps to VT_NULL, not to VT_EMPTY. The VT_I8 held before owned no memory, so no
    // clearing was needed in between.
    EXPECT_EQ(v.vt, VT_NULL);
}
