// CArray, CList, CMap and the named collections.
#include "kvafx.h"
#include <gtest/gtest.h>

namespace {

TEST(Collections, ArrayGrowInsertRemove)
{
    CArray<int, int> a;
    for (int i = 0; i < 5; i++) a.Add(i);
    // Inserting two nines gives 0 9 9 1 2 3 4, and removing index 0 leaves six elements. SetAtGrow
    // at 7 then extends the array to eight and fills the skipped index 6 with 0.
    a.InsertAt(1, 9, 2);
    a.RemoveAt(0);
    a.SetAtGrow(7, 7);
    ASSERT_EQ(8, a.GetSize());
    const int expected[] = {9, 9, 1, 2, 3, 4, 0, 7};
    for (int i = 0; i < 8; i++) EXPECT_EQ(expected[i], a[i]) << i;
    EXPECT_EQ(7, a.GetUpperBound());
    EXPECT_THROW(a.GetAt(8), CInvalidArgException*);
    // Index 7 exists, but two elements from there would reach past the size of 8.
    EXPECT_THROW(a.RemoveAt(7, 2), CInvalidArgException*);
    a.SetSize(2);
    EXPECT_EQ(2, a.GetCount());
}

TEST(Collections, StringArrayKeepsStrings)
{
    CStringArray as;
    as.Add(L"one");
    as.Add(CString(L"two"));
    as.Add(as[0]); // the argument lives in the array being grown
    for (int i = 0; i < 100; i++) as.Add(L"x");
    EXPECT_STREQ(L"one", as[2]);
    as.InsertAt(0, L"zero");
    EXPECT_STREQ(L"zero", as[0]);
    EXPECT_STREQ(L"one", as.GetAt(1));
    // The array holds zero, one, two, one and 100 times x. Removing 100 from index 3 takes the
    // second "one" and 99 x, so four entries stay.
    as.RemoveAt(3, 100);
    EXPECT_EQ(4, as.GetSize());
    EXPECT_STREQ(L"x", as[3]);
    CStringArray copy;
    copy.Copy(as);
    copy.Append(as);
    EXPECT_EQ(8, copy.GetSize());
    // An appended equal entry shares the last entry's buffer.
    CStringArray shared;
    shared.Add(L"same");
    shared.Add(shared[0]);
    // Compares the buffer addresses, not the text.
    EXPECT_EQ(shared[0].GetString(), shared[1].GetString());
}

TEST(Collections, ObArrayOfDWordArrays)
{
    CObArray rows;
    rows.SetSize(3);
    EXPECT_EQ(nullptr, rows[1]);
    auto* row = new CDWordArray;
    row->SetAtGrow(4, 42);
    rows[1] = row;
    EXPECT_EQ(0u, static_cast<CDWordArray*>(rows[1])->GetAt(0));
    EXPECT_EQ(42u, static_cast<CDWordArray*>(rows[1])->GetAt(4));
    EXPECT_TRUE(rows[1]->IsKindOf(RUNTIME_CLASS(CDWordArray)));
    // CObArray holds plain pointers and never deletes the objects, so the row is freed here.
    delete row;
}

TEST(Collections, ListOrderAndPositions)
{
    CList<CString, LPCWSTR> l;
    l.AddTail(L"b");
    l.AddHead(L"a");
    // The position refers to the node of "d" and stays valid while neighbours are inserted around
    // it.
    POSITION c = l.AddTail(L"d");
    l.InsertBefore(c, L"c");
    l.InsertAfter(c, L"e");
    CString all;
    // GetNext returns the current element and moves pos on; pos becomes null after the last one,
    // which ends the loop.
    for (POSITION pos = l.GetHeadPosition(); pos;) all += l.GetNext(pos);
    EXPECT_STREQ(L"abcde", all);
    all.Empty();
    for (POSITION pos = l.GetTailPosition(); pos;) all += l.GetPrev(pos);
    EXPECT_STREQ(L"edcba", all);
    POSITION found = l.Find(L"c");
    ASSERT_NE(nullptr, found);
    l.RemoveAt(found);
    EXPECT_STREQ(L"a", l.RemoveHead());
    EXPECT_STREQ(L"e", l.RemoveTail());
    EXPECT_EQ(2, l.GetCount());
    EXPECT_STREQ(L"d", l.GetAt(l.FindIndex(1)));
    EXPECT_EQ(nullptr, l.FindIndex(2));

    // The 10 is the block size for allocating nodes, not a number of elements, so the list starts
    // empty.
    CObList obs(10);
    EXPECT_TRUE(obs.IsEmpty());
    // The cast selects the overload that adds one element rather than the one that appends a whole
    // list. A null pointer counts as an element.
    obs.AddTail(static_cast<CObject*>(nullptr));
    EXPECT_EQ(1, obs.GetCount());
}

TEST(Collections, MapsLookupIterateRemove)
{
    CMap<CString, LPCWSTR, int, int> columns;
    for (int i = 0; i < 200; i++) {
        CString name;
        name.Format(L"col%d", i);
        columns[name] = i;
    }
    // The key exists already, so its value is replaced and the count stays at 200.
    columns.SetAt(L"col5", 500);
    int v = 0;
    EXPECT_TRUE(columns.Lookup(L"col5", v));
    EXPECT_EQ(500, v);
    EXPECT_FALSE(columns.Lookup(L"COL5", v));
    EXPECT_EQ(200, columns.GetCount());
    EXPECT_TRUE(columns.RemoveKey(L"col7"));
    EXPECT_FALSE(columns.RemoveKey(L"col7"));
    int seen = 0;
    long long sum = 0;
    for (POSITION pos = columns.GetStartPosition(); pos;) {
        CString key;
        int value;
        // The order of a map's entries is not defined, so the loop checks only their number and
        // sum.
        columns.GetNextAssoc(pos, key, value);
        seen++;
        sum += value;
    }
    EXPECT_EQ(199, seen);
    // 0 to 199 add up to 19900; without the removed 7, and with 500 in place of 5, that is 20388.
    EXPECT_EQ(199 * 200 / 2 - 7 - 5 + 500, sum);

    CMap<int, int, CString, LPCWSTR> classes;
    classes[500] = L"LINE";
    classes[501] = L"CIRCLE";
    CString name;
    EXPECT_TRUE(classes.Lookup(501, name));
    EXPECT_STREQ(L"CIRCLE", name);
    EXPECT_NE(nullptr, classes.PLookup(500));

    CMapStringToString renames;
    renames[L"NEW"] = L"OLD";
    EXPECT_TRUE(renames.Lookup(L"NEW", name));
    EXPECT_STREQ(L"OLD", name);
}

} // namespace
