// IRb: construction, conversions and editing.
#include <gtest/gtest.h>
#include "ValuesSupport.h"
#include "irb.h"
#include <cmath>
#include <type_traits>

// A lone number names no type: it neither converts nor constructs (it used to be taken as a type
// code whose value was read from an argument never passed). A code with its values does.
static_assert(!std::is_convertible_v<int, IRb>);
static_assert(!std::is_constructible_v<IRb, int>);
static_assert(!std::is_constructible_v<IRb, unsigned>);
// Overload resolution runs separately for each argument type, so blocking int alone would not
// settle the unsigned types. Signed short, below, does convert.
static_assert(!std::is_constructible_v<IRb, unsigned short>);
static_assert(std::is_constructible_v<IRb, int, double, int>);
static_assert(std::is_convertible_v<short, IRb> && std::is_convertible_v<double, IRb>);

// The pairs forms check each value against its code as iads_buildlist does: what does not fit
// makes no chain, adds nothing, or empties.
TEST(IRb, PairsOfAnotherTypeMakeNothing)
{
    // The double 1.5 does not fit a short code, so the chain stays empty instead of being rounded
    // to 1.
    EXPECT_TRUE(IRb(RTSHORT, 1.5, 0).isempty());
    // Code 40 takes a real. The int 3 is refused, while 3.0 on the next line is accepted, so
    // callers must write the decimal point.
    EXPECT_TRUE(IRb(40, 3, 0).isempty());
    EXPECT_EQ(static_cast<double>(IRb(40, 3.0, 0)), 3.0);
    IRb row(8, L"0", 0);
    row.append(70, 2.5, 0);
    row.append(62, 7, 0);
    EXPECT_EQ(types(row.m_rb), (std::vector<int>{8, 62}));
    // A refused assign still drops the old contents: the row held types 8 and 62 before and holds
    // nothing after.
    row.assign(RTREAL, 1, 0);
    EXPECT_TRUE(row.isempty());
}

TEST(IRb, Conversions)
{
    EXPECT_EQ(static_cast<int>(IRb(12.5)), 12);
    EXPECT_EQ(static_cast<double>(IRb(L"7")), 7.0);
    EXPECT_EQ(static_cast<int>(IRb(L"abc")), 0);
    EXPECT_EQ(static_cast<double>(IRb()), 0.0);
    // Only the low 16 bits survive: 70000 - 65536 = 4464.
    EXPECT_EQ(static_cast<short>(IRb(70000L)), static_cast<short>(70000));
    EXPECT_TRUE(static_cast<bool>(IRb(RBTRUE, 0)));
    double pt[3] = {1, 2, 3};
    IRb point(pt);
    const double* coords = static_cast<const double*>(point);
    ASSERT_NE(coords, nullptr);
    EXPECT_EQ(coords[2], 3.0);
    // The pointer conversions give null when the record holds no such value. They do not convert
    // the number into a point or a text.
    EXPECT_EQ(static_cast<const double*>(IRb(1.0)), nullptr);
    IRb text(L"abc");
    EXPECT_STREQ(static_cast<const wchar_t*>(text), L"abc");
    EXPECT_EQ(static_cast<const wchar_t*>(IRb(5L)), nullptr);
    // The non-const wchar_t* conversion differs from the const one: it formats the number into a
    // new BSTR, which the caller must free. An empty IRb gives null here.
    BSTR b = static_cast<wchar_t*>(IRb(5L));
    EXPECT_STREQ(b, L"5");
    SysFreeString(b);
    EXPECT_EQ(static_cast<wchar_t*>(IRb()), nullptr);
    EXPECT_EQ(IRb(2.5).operator CStringW(), CString(L"2.5"));
    EXPECT_EQ(IRb(L"x").operator CStringA(), CStringA("x"));
    resbuf first = IRb(5L);
    EXPECT_EQ(first.type, RTLONG);
    EXPECT_EQ(static_cast<char>(IRb(static_cast<char>(-3))), -3);
    EXPECT_EQ(IRb(static_cast<char>(-3)).m_rb->type, RBSMALL);
    // The char is widened with its sign, so -3 stays -3 in the 16-bit field and does not become
    // 253.
    EXPECT_EQ(IRb(static_cast<char>(-3)).m_rb->value.i16, -3);
}

// Handles and 64-bit integers convert with all 64 bits.
TEST(IRb, Int64ConversionKeepsAllBits)
{
    // The value is above 2^32 = 4294967296. Cut to 32 bits it would come back as 705032704.
    EXPECT_EQ(static_cast<__int64>(IRb(5000000000LL)), 5000000000LL);
    EXPECT_EQ(static_cast<__int64>(IRb(RTENAME, 0x123456789ALL, 0)), 0x123456789ALL);
    // A 32-bit long must be sign-extended; zero extension would give 4294967289.
    EXPECT_EQ(static_cast<__int64>(IRb(-7L)), -7);
    EXPECT_EQ(static_cast<__int64>(IRb(L"6000000000")), 6000000000LL);
    EXPECT_EQ(static_cast<__int64>(IRb(6e12)), 6000000000000LL);
}

TEST(IRb, FromVariants)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R8;
    v.dblVal = 3.3;
    IRb r8(v);
    // A double stays a double.
    EXPECT_EQ(r8.m_rb->type, RTREAL);
    EXPECT_EQ(static_cast<double>(r8), 3.3);
    v.vt = VT_BOOL;
    v.boolVal = VARIANT_TRUE;
    IRb b(v);
    EXPECT_EQ(b.m_rb->type, RBBOOL);
    // VARIANT_TRUE is -1 and is stored unchanged, whereas assigning a C++ true stores 1. Test such
    // a record for nonzero, not for 1.
    EXPECT_EQ(b.m_rb->value.i16, -1);
    EXPECT_TRUE(static_cast<bool>(b));
    v.vt = VT_R4;
    v.fltVal = 0.5f;
    EXPECT_EQ(IRb(v).m_rb->type, RTFLOAT);
    v.vt = VT_UI1;
    v.bVal = 200;
    // VT_UI1 is unsigned: read as a signed byte, 200 would turn into -56.
    EXPECT_EQ(IRb(v).m_rb->value.i16, 200);
    v.vt = VT_NULL;
    EXPECT_EQ(IRb(v).m_rb->type, RBNIL);
    v.vt = VT_I8;
    v.llVal = 5000000000LL;
    EXPECT_EQ(IRb(v).m_rb->value.i64, 5000000000LL);
    v.vt = VT_BSTR;
    // A null BSTR keeps its text type with a null pointer, so code that reads value.text must
    // expect null even in a text record.
    v.bstrVal = nullptr;
    IRb nullText(v);
    EXPECT_EQ(nullText.m_rb->type, RBWSTR);
    EXPECT_EQ(nullText.m_rb->value.text, nullptr);
    v.vt = VT_DATE;
    v.date = 2.0;
    EXPECT_EQ(IRb(v).m_rb->type, RBWSTR);

    SAFEARRAY* sa = SafeArrayCreateVector(VT_UI1, 0, 3);
    memcpy(sa->pvData, "abc", 3);
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = sa;
    IRb bin(v);
    EXPECT_EQ(bin.m_rb->type, RTBINARY);
    EXPECT_EQ(bin.m_rb->value.bin.len, 3);
    // The variant owns the array, so clearing it frees the bytes; the record is checked before
    // that. The earlier values own no memory, which is why v could be reused without clearing.
    VariantClear(&v);

    VARIANT back = IRb(2.5);
    EXPECT_EQ(back.vt, VT_R8);
    VARIANT none = IRb();
    EXPECT_EQ(none.vt, VT_EMPTY);
}

TEST(IRb, Assignments)
{
    IRb a;
    a = "\xe9t\xe9"; // ANSI code page 1252 here
    EXPECT_EQ(a.m_rb->type, RTSTR);
    EXPECT_STREQ(a.m_rb->value.text, L"\u00e9t\u00e9");
    a = L"wide";
    EXPECT_EQ(a.m_rb->type, RBWSTR);
    wchar_t buffer[] = L"mutable";
    // Constness picks the type: a const wchar_t* is stored as RBWSTR, a mutable one as RTSTR.
    a = static_cast<wchar_t*>(buffer);
    EXPECT_EQ(a.m_rb->type, RTSTR);
    a = 2.5f;
    EXPECT_EQ(a.m_rb->type, RTFLOAT);
    a = true;
    EXPECT_EQ(a.m_rb->value.i16, 1);
    // Assigning an object to itself, or its own chain as below, must leave the record alone.
    // Freeing the old chain first would destroy the source.
    a = a;
    EXPECT_EQ(a.m_rb->type, RBBOOL);
    const resbuf* own = a.m_rb;
    a = own;
    EXPECT_EQ(a.m_rb, own);
    // A timestamp is stored as the constructor stores it.
    TIMESTAMP_STRUCT ts = {2026, 12, 13, 14, 15, 16, 0};
    a = ts;
    ASSERT_EQ(a.m_rb->type, RBSTAMP);
    EXPECT_EQ(a.m_rb->value.stamp.year, 2026);
    EXPECT_EQ(IRb(ts).m_rb->value.stamp.second, 16);
}

TEST(IRb, AppendAddAndMoves)
{
    IRb chain(RTLONG, 1, RTLONG, 2, RTLONG, 3, 0);
    IRb other(RTSTR, L"a", RTSTR, L"b", 0);
    IRb c1(chain);
    // Position 0 puts the added records in front. A position past the end, such as 99 below,
    // appends them.
    c1.add(other, 0);
    EXPECT_EQ(types(c1), (std::vector<int>{RTSTR, RTSTR, RTLONG, RTLONG, RTLONG}));
    IRb c2(chain);
    c2.add(other, 99);
    EXPECT_EQ(types(c2), (std::vector<int>{RTLONG, RTLONG, RTLONG, RTSTR, RTSTR}));
    IRb c3(chain);
    IRb moving(other);
    // The pointer form moves the records and empties its source; the reference form copies them.
    c3.add(&moving, 1);
    EXPECT_EQ(types(c3), (std::vector<int>{RTLONG, RTSTR, RTSTR, RTLONG, RTLONG}));
    EXPECT_TRUE(moving.isempty());

    IRb d;
    d.append(other);
    EXPECT_FALSE(other.isempty());
    d.append(&other);
    EXPECT_TRUE(other.isempty());
    EXPECT_EQ(d.length(), 4);
    d += IRb(5L);
    d.append(RTSHORT, 1, 0);
    EXPECT_EQ(d.length(), 6);

    IRb v;
    v.appendvoid(true);
    v.appendvoid(true);
    v.appendvoid(true);
    // Consecutive voids appended with true merge into one run record whose i32 is the count, here
    // 3.
    EXPECT_EQ(types(v), (std::vector<int>{RBVOIDRUN}));
    EXPECT_EQ(v.m_rb->value.i32, 3);
    v.appendvoid(false);
    // With true, length counts a run by its size: 3 for the run plus 1 for the last void.
    EXPECT_EQ(v.length(true), 4);

    resbuf* raw = iads_buildlist(RTLONG, 9, 0);
    // Construction from the address of a pointer takes over the chain and nulls the caller's
    // pointer, so the chain has one owner.
    IRb taken(&raw);
    EXPECT_EQ(raw, nullptr);
    // getrb(true) hands the chain to the caller. attachdirect gives it back by plain pointer, so
    // released then still points at records that taken owns.
    resbuf* released = taken.getrb(true);
    EXPECT_TRUE(taken.isempty());
    taken.attachdirect(released);
    EXPECT_EQ(taken.m_rb, released);
}

TEST(IRb, PositionsAndRuns)
{
    IRb c(voidsChain({{RTLONG, 1}, {RBVOIDRUN, 3}}));
    // Counted with runs, index 0 is the long and 1 to 3 are the voids, so index 2 falls inside the
    // run and comes back as a single RBVOID. Counted by records there are only two, and index 2 is
    // out of range.
    IRb n = c.nth(2, true);
    EXPECT_EQ(types(n), (std::vector<int>{RBVOID}));
    EXPECT_EQ(c.type(2, true), RBVOID);
    EXPECT_EQ(c.type(2, false), RTNONE);
    EXPECT_TRUE(c.nth(9, true).isempty());
    EXPECT_FALSE(IRb(voidsChain({{RBVOIDRUN, 2}})).isvoid(false));
    EXPECT_TRUE(IRb(RBVOID, 0).isvoid(false));
    EXPECT_FALSE(IRb().isvoid(false));
    EXPECT_FALSE(IRb(RBVOID, RTLONG, 1, 0).isvoid(true));

    IRb receiver;
    // Deleting inside a run takes one void from it: the expanded length drops from 4 to 3.
    EXPECT_TRUE(c.delat(2, true, &receiver));
    EXPECT_EQ(types(receiver), (std::vector<int>{RBVOID}));
    EXPECT_EQ(c.length(true), 3);
}

TEST(IRb, FindSetAndSubst)
{
    IRb c(RTLONG, 1, RTLONG, 2, 0);
    IRb s1(c);
    // The text is converted to the type asked for, so "12" is stored as the long 12. Occurrences
    // count from 1, and -1 means the last one.
    EXPECT_TRUE(s1.set(IRb(L"12"), RTLONG, 1));
    EXPECT_EQ(s1.m_rb->value.i32, 12);
    EXPECT_EQ(s1.m_rb->next->value.i32, 2);
    IRb s2(c);
    EXPECT_TRUE(s2.set(IRb(L"12"), RTLONG, -1));
    EXPECT_EQ(s2.m_rb->next->value.i32, 12);
    IRb s3(c);
    EXPECT_TRUE(s3.set(IRb(L"x"), RTNONE, -1));
    EXPECT_EQ(types(s3), (std::vector<int>{RTLONG, RTLONG, RTSTR}));
    // Text that is not a whole number cannot become a long, and an empty value has nothing to
    // store; both make set return false.
    EXPECT_FALSE(s3.set(IRb(L"1,2"), RTLONG, 1));
    EXPECT_FALSE(s3.set(IRb(), RTNONE, 1));

    EXPECT_EQ(c.subst(IRb(5.0), 10, -1), 0);
    IRb p(10, std::initializer_list<double>{1, 2, 3}.begin(), 0);
    double q[3] = {7, 8, 9};
    EXPECT_EQ(p.subst(IRb(q), 10, -1), 1);
    EXPECT_EQ(p.m_rb->value.point[0], 7.0);
    EXPECT_EQ(c.subst(IRb(9L), RTNONE, 2), 1);
    EXPECT_EQ(c.m_rb->next->value.i32, 9);

    EXPECT_EQ(c.find(RTLONG).m_rb->value.i32, 1);
    EXPECT_EQ(c.find(RTLONG, 2).m_rb->value.i32, 9);
    // find returns the matching record alone, without the rest of the chain.
    EXPECT_EQ(c.find(RTLONG, 2).length(), 1);
    EXPECT_TRUE(c.find(RTSTR).isempty());
    EXPECT_TRUE(c.bfind(RTLONG, 2));
    EXPECT_FALSE(c.bfind(RTLONG, 3));
    EXPECT_TRUE(c.del(RTLONG, 2));
    EXPECT_FALSE(c.del(RTLONG, 2));
    EXPECT_EQ(c.length(), 1);

    IRb all(RTLONG, 1, RTSTR, L"a", RTLONG, 2, 0);
    // The long overwrites the last long, 2 becoming 5. No short exists yet, so that record is
    // appended.
    all.setall(IRb(RTLONG, 5, RTSHORT, 3, 0));
    EXPECT_EQ(types(all), (std::vector<int>{RTLONG, RTSTR, RTLONG, RTSHORT}));
    EXPECT_EQ(all.m_rb->next->next->value.i32, 5);

    IRb e(RTLONG, 1, RTSTR, L"a", 0);
    e.exchange(0, 1);
    EXPECT_EQ(types(e), (std::vector<int>{RTSTR, RTLONG}));
    IRb one(RTREAL, 2.0, 0);
    e.setat(&one, 1);
    EXPECT_EQ(e.m_rb->next->type, RTREAL);
    // Moving a record in by setat leaves a void in the source, not an empty chain.
    EXPECT_EQ(one.m_rb->type, RBVOID);
    e.setat(IRb(L"z"), 0);
    EXPECT_STREQ(e.m_rb->value.text, L"z");
    e.setvoid(3);
    EXPECT_EQ(types(e), (std::vector<int>{RBVOID, RBVOID, RBVOID}));
    EXPECT_TRUE(IRb(RTLONG, 1, 0) == IRb(1L));
    // Equality compares types as well as values: a long 1 and a short 1 differ.
    EXPECT_TRUE(IRb(RTLONG, 1, 0) != IRb(static_cast<short>(1)));
}
