// Snapshot rows: column names, keys, the column index, group lists and group access.
#include <gtest/gtest.h>

#include "DrawingFixture.h"
#include "MoxelDwgRowForm.h"

namespace {

using E = CiMoxelDwgEngine;
using kvdwg::Cell;

// The engine keeps the column index and the progress of a key pass in static data, which outlives
// a test. Both are reset before and after each test, so that a counter or an index left by one
// test cannot change the keys or lists of the next.
class RowForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        E::clearData();
        kvdwg::dxfpkvalReset();
    }
    void TearDown() override
    {
        E::clearData();
        kvdwg::dxfpkvalReset();
    }
};

TEST_F(RowForm, ColumnNamesAndDescriptions)
{
    // Occurrences count from 0 in the argument and from 1 in the name: 1 gives 330-2 and 11 gives
    // 1071-12, while the first has no suffix. Code 0 becomes 5020 when the last argument is true.
    EXPECT_EQ(E::dxg_colname(0, 0, true), L"5020");
    EXPECT_EQ(E::dxg_colname(0, 0, false), L"0");
    EXPECT_EQ(E::dxg_colname(330, 1, true), L"330-2");
    EXPECT_EQ(E::dxg_colname(10, 0, false), L"10");
    EXPECT_EQ(E::dxg_colname(1071, 11, false), L"1071-12");
    EXPECT_EQ(E::dxg_colname(-1, 0, false), L"-1");

    IRb point;
    ASSERT_TRUE(E::dxfColumn(&point, 10, 0, 4, false));
    EXPECT_EQ(CString(point.find(6)), L"10");
    EXPECT_EQ(CString(point.find(1)), L"10");
    EXPECT_EQ(CString(point.find(5)), L"10");
    EXPECT_EQ(int(point.find(95)), 10);
    EXPECT_EQ(int(point.find(90)), 4);
    EXPECT_EQ(int(point.find(70)), 5);
    EXPECT_EQ(CString(point.find(432)), L"RT3DPOINT");
    EXPECT_FALSE(point.bfind(290));

    IRb asText;
    // The last argument asks for text: the type under 70 changes from 5 to 130.
    ASSERT_TRUE(E::dxfColumn(&asText, 10, 0, 4, true));
    EXPECT_EQ(int(asText.find(70)), 130);

    IRb type, handle, second;
    // The type column is labelled 0 but has the data name 5020, the form that the column lists of
    // the later tests use.
    ASSERT_TRUE(E::dxfColumn(&type, RTDXF0, 0, 1, false));
    EXPECT_EQ(CString(type.find(6)), L"0");
    EXPECT_EQ(CString(type.find(1)), L"5020");
    ASSERT_TRUE(E::dxfColumn(&handle, 5, 0, 2, false));
    EXPECT_TRUE(handle.bfind(290));
    ASSERT_TRUE(E::dxfColumn(&second, 330, 1, 9, false));
    EXPECT_EQ(CString(second.find(1)), L"330-2");
    EXPECT_EQ(int(second.find(70)), 21);
}

// Keys of one pass over rows: (handle, variable, name, text1, 105, type, context, owner).
struct KeyRow {
    // May be a list: for 1F,20 the first id is the key.
    const wchar_t* h5;
    const wchar_t* v9;
    const wchar_t* n2;
    const wchar_t* t1;
    const wchar_t* h105;
    const wchar_t* type;
    // Section name, comma, table name; outside a table the second part is empty.
    const wchar_t* context;
    const wchar_t* o320;
    // Expected key; null where a test compares with a literal or just moves the pass on.
    const wchar_t* key;
};

// dxfpkval remembers earlier rows of the pass, so rows have to go through here in file order, and
// calling it twice for one row can give two keys.
CString keyOf(const KeyRow& r)
{
    return E::dxfpkval(r.h5, r.v9, r.n2, r.t1, r.h105, r.type, r.context, r.o320);
}

TEST_F(RowForm, RowKeysOfAPass)
{
    // A row with a handle uses it as key. Otherwise a letter tells the kind: S opens a section or
    // table or marks a named record, Z closes, L is a class, X is another object, told apart by a
    // counter or by its name and owner. DIMSTYLE takes its handle from 105, so the 27 under 5 is
    // passed over and the name is used.
    const KeyRow rows[] = {
        {L"", L"", L"HEADER", L"", L"", L"SECTION", L"HEADER,", L"", L"SHEADER"},
        {L"", L"$HANDSEED", L"", L"", L"", L"", L"HEADER,", L"", L"$HANDSEED"},
        {L"", L"$CUSTOMPROPERTYTAG", L"", L"My Tag", L"", L"", L"HEADER,", L"", L"$CUSTOMPROPERTYTAGMyTag"},
        {L"", L"$CUSTOMPROPERTY", L"", L"value", L"", L"", L"HEADER,", L"", L"$CUSTOMPROPERTYMyTag"},
        {L"", L"", L"", L"", L"", L"ENDSEC", L"HEADER,", L"", L"ZHEADER"},
        {L"", L"", L"CLASSES", L"", L"", L"SECTION", L"CLASSES,", L"", L"SCLASSES"},
        {L"", L"", L"AcDbDictionaryWithDefault", L"", L"", L"CLASS", L"CLASSES,", L"", L"LAcDbDictionaryWithDefault"},
        {L"", L"", L"acdbdictionarywithdefault", L"", L"", L"CLASS", L"CLASSES,", L"", L"Lacdbdictionarywithdefault-2"},
        {L"", L"", L"", L"", L"", L"ENDSEC", L"CLASSES,", L"", L"ZCLASSES"},
        {L"", L"", L"TABLES", L"", L"", L"SECTION", L"TABLES,", L"", L"STABLES"},
        {L"2", L"", L"LAYER", L"", L"", L"TABLE", L"TABLES,LAYER", L"", L"2"},
        {L"", L"", L"", L"", L"", L"TABLE", L"TABLES,LTYPE", L"", L"SLTYPE"},
        {L"2A", L"", L"0", L"", L"", L"LAYER", L"TABLES,LAYER", L"", L"2A"},
        {L"", L"", L"WALLS", L"", L"", L"LAYER", L"TABLES,LAYER", L"", L"SLAYERWALLS"},
        // Shape files' text styles have no name (release 12: no handle either).
        {L"", L"", L"", L"", L"", L"TABLE", L"TABLES,STYLE", L"", L"SSTYLE"},
        {L"", L"", L"", L"", L"", L"STYLE", L"TABLES,STYLE", L"", L"XTABLESSTYLE1"},
        {L"", L"", L"", L"", L"", L"STYLE", L"TABLES,STYLE", L"", L"XTABLESSTYLE2"},
        {L"1F,20", L"", L"", L"", L"", L"LINE", L"TABLES,LAYER", L"", L"1F"},
        {L"27", L"", L"Standard", L"", L"", L"DIMSTYLE", L"TABLES,DIMSTYLE", L"", L"SDIMSTYLEStandard"},
        {L"", L"", L"Standard", L"", L"27", L"DIMSTYLE", L"TABLES,DIMSTYLE", L"", L"27"},
        {L"", L"", L"", L"", L"", L"ENDTAB", L"TABLES,LAYER", L"", L"ZLAYER"},
        {L"", L"", L"", L"", L"", L"ENDSEC", L"TABLES,", L"", L"ZTABLES"},
        {L"", L"", L"OBJECTS", L"", L"", L"SECTION", L"OBJECTS,", L"", L"SOBJECTS"},
        {L"", L"", L"", L"", L"", L"LAYOUT", L"OBJECTS,", L"", L"XOBJECTSLAYOUT1"},
        {L"", L"", L"", L"", L"", L"LAYOUT", L"OBJECTS,", L"", L"XOBJECTSLAYOUT2"},
        {L"", L"", L"", L"", L"", L"ENDSEC", L"OBJECTS,", L"", L"ZOBJECTS"},
        {L"", L"", L"ACDSDATA", L"", L"", L"SECTION", L"ACDSDATA,", L"", L"SACDSDATA"},
        {L"", L"", L"", L"AcDbDs::TreatedAsObjectData\tx", L"", L"ACDSSCHEMA", L"ACDSDATA,", L"", L"XTreatedAsObjectData"},
        {L"", L"", L"AcDbDs::ID\tASM_Data", L"", L"", L"ACDSRECORD", L"ACDSDATA,", L"3C", L"XASM_Data3C"},
        {L"", L"", L"AcDbDs::ID\tASM_Data", L"", L"", L"ACDSRECORD", L"ACDSDATA,", L"3C", L"XASM_Data3C-2"},
        {L"", L"", L"", L"", L"", L"ENDSEC", L"ACDSDATA,", L"", L"ZACDSDATA"},
        {L"", L"", L"", L"", L"", L"EOF", L",", L"", L"Z"},
    };
    // The order matters. The value row of a custom property gets its key from the tag row before
    // it, My Tag without the blank, and repeats are counted: the second spelling of
    // AcDbDictionaryWithDefault ends in -2, the second STYLE without name or handle in 2.
    for (const KeyRow& r : rows)
        EXPECT_EQ(keyOf(r), r.key) << CStringA(r.type).GetString() << " " << CStringA(r.key).GetString();
}

TEST_F(RowForm, KeysOfObjectsWithoutHandleDoNotDependOnAnEarlierUnfinishedPass)
{
    const KeyRow start = {L"", L"", L"OBJECTS", L"", L"", L"SECTION", L"OBJECTS,", L"", L"SOBJECTS"};
    const KeyRow layout = {L"", L"", L"", L"", L"", L"LAYOUT", L"OBJECTS,", L"", nullptr};
    const KeyRow cls = {L"", L"", L"AcDbRasterImageDef", L"", L"", L"CLASS", L"CLASSES,", L"", nullptr};
    // A pass that stops inside a section (a damaged file, a cancelled read) ...
    keyOf({L"", L"", L"CLASSES", L"", L"", L"SECTION", L"CLASSES,", L"", nullptr});
    keyOf(cls);
    keyOf(start);
    keyOf(layout);
    keyOf(layout);
    // ... leaves the next pass keyed as a fresh one.
    keyOf({L"", L"", L"CLASSES", L"", L"", L"SECTION", L"CLASSES,", L"", nullptr});
    // Without a fresh start at the SECTION rows the class would get -2 here, as it was met once
    // before, and the layouts would go on at 3 and 4.
    EXPECT_EQ(keyOf(cls), L"LAcDbRasterImageDef");
    EXPECT_EQ(keyOf(start), L"SOBJECTS");
    EXPECT_EQ(keyOf(layout), L"XOBJECTSLAYOUT1");
    EXPECT_EQ(keyOf(layout), L"XOBJECTSLAYOUT2");
}

TEST_F(RowForm, ColumnIndex)
{
    // The index holds for each column its group code, -1 for a name such as .key that is no code,
    // and its occurrence counted from 0, so 10-2 is code 10 with 1. bcCOLUMNS is false because 10
    // has two columns. The tests below call dxg_cols before they ask for lists.
    IRbl cols = kvdwg::columns({L".key", L"5020", L"5", L"10", L"10-2"});
    EXPECT_TRUE(E::dxg_cols(&cols));
    EXPECT_FALSE(E::bcCOLUMNS);
    ASSERT_EQ(E::adxnCOLUMNS.GetSize(), 5);
    const unsigned occurrences[] = {0, 0, 0, 0, 1};
    const short codes[] = {-1, 5020, 5, 10, 10};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(E::adxnCOLUMNS[i], occurrences[i]) << i;
        EXPECT_EQ(E::adxCOLUMNS[i], codes[i]) << i;
    }
    int pos = -1;
    EXPECT_TRUE(E::msciCOLUMNS.Lookup(L"10-2", pos));
    EXPECT_EQ(pos, 4);

    IRbl single = kvdwg::columns({L".key", L"5020", L"8"});
    EXPECT_TRUE(E::dxg_cols(&single));
    EXPECT_TRUE(E::bcCOLUMNS);

    for (const wchar_t* bad : {L"layer", L"0", L"95x"}) {
        IRbl cols2 = kvdwg::columns({L".key", L"5020", bad});
        // Only 95x makes the result true; layer and 0 are refused.
        EXPECT_EQ(E::dxg_cols(&cols2), wcscmp(bad, L"95x") == 0) << CStringA(bad).GetString();
        EXPECT_EQ(E::asCOLUMNS.GetSize(), 3); // the index is built all the same
    }
    IRbl empty;
    // An empty list is refused, while a null one is accepted and leaves an index of size 0.
    EXPECT_FALSE(E::dxg_cols(&empty));
    EXPECT_TRUE(E::dxg_cols(nullptr));
    EXPECT_EQ(E::asCOLUMNS.GetSize(), 0);
}

TEST_F(RowForm, GroupListInOrdinalsOrder)
{
    IRbl cols = kvdwg::columns({L".key", L".ordinals", L"5020", L"5", L"10", L"40"});
    ASSERT_TRUE(E::dxg_cols(&cols));
    // Column .ordinals gives the order of the groups; a repeated code shares one cell, its values
    // parted by a blank for points and by a comma for numbers. Entry 4 is the second 10 and reads
    // 4,5,6, entry 5 the second 40 and reads 2.5.
    resbuf* row = kvdwg::rowChain({L"1A", L"0,5,10,40,10,40", L"LINE", L"1A", L"1,2,3 4,5,6", L"1.5,2.5"});
    // The entries point into the cells of row, so row has to live longer than the list and is
    // released last.
    dxg_resbufs* list = E::dxg_entget(row, nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetSize(), 6);
    EXPECT_EQ(list->GetAt(0).code, RTDXF0);
    EXPECT_EQ(list->GetAt(3).code, 40);
    EXPECT_EQ(list->GetAt(4).code, 10);
    EXPECT_EQ(list->GetAt(4).n, 1);
    EXPECT_EQ(list->GetAt(4).rb, list->GetAt(2).rb); // the cell of column 10

    // The result is a buffer of its own that the caller has to release, here and after the calls
    // below.
    resbuf* second = E::dxg_dxnget(list, 4);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->type, 10);
    EXPECT_DOUBLE_EQ(second->value.point[0], 4.0);
    EXPECT_DOUBLE_EQ(second->value.point[2], 6.0);
    iads_relrb(second);
    resbuf* y = E::dxg_dxnget(list, 5);
    EXPECT_EQ(y->type, 40);
    EXPECT_DOUBLE_EQ(y->value.real, 2.5);
    iads_relrb(y);
    int at = 0;
    // Searches by group code instead of list position; at receives the position found, or -1.
    resbuf* type = E::dxg_dxdget(list, RTDXF0, 0, &at);
    EXPECT_EQ(at, 0);
    EXPECT_EQ(CString(rbstr(type)), L"LINE");
    iads_relrb(type);
    EXPECT_EQ(E::dxg_dxdget(list, 62, 0, &at), nullptr);
    EXPECT_EQ(at, -1);
    EXPECT_THROW(E::dxg_dxnget(list, 6), CException*);

    // Changing the second point rewrites its field in the combined cell.
    resbuf* p = iads_newrb(10);
    p->value.point[0] = 7; p->value.point[1] = 8; p->value.point[2] = 9;
    EXPECT_TRUE(E::dxg_rbsetval(list, 4, p));
    EXPECT_EQ(CString(list->GetAt(2).rb->value.text), L"1,2,3 7.0,8.0,9.0");
    // A longer first point moves the second one's field: the list finds it again.
    p->value.point[0] = 10;
    // p still holds 8 and 9 from before, so the field grows from 1,2,3 to 10.0,8.0,9.0 and the
    // second point starts seven characters later.
    EXPECT_TRUE(E::dxg_rbsetval(list, 2, p));
    iads_relrb(p);
    EXPECT_EQ(CString(list->GetAt(2).rb->value.text), L"10.0,8.0,9.0 7.0,8.0,9.0");
    resbuf* moved = E::dxg_dxnget(list, 4);
    EXPECT_DOUBLE_EQ(moved->value.point[0], 7.0);
    iads_relrb(moved);
    E::dxg_entfree(list);

    // The fallback ordinals count only when the row's own cell is empty; a missing column fails.
    resbuf* noOrdinals = kvdwg::rowChain({L"1B", nullptr, L"CIRCLE", L"1B", nullptr, nullptr});
    list = E::dxg_entget(noOrdinals, L"0,5");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetSize(), 2);
    E::dxg_entfree(list);
    // With neither an own cell nor a fallback there is no order, so the result is null; below, 62
    // has no column and gives null as well.
    EXPECT_EQ(E::dxg_entget(noOrdinals, nullptr), nullptr);
    EXPECT_EQ(E::dxg_entget(noOrdinals, L"0,5,62"), nullptr);
    // The ordinals 0,5 need the cell of column 5 at index 3, but the row ends after three cells.
    resbuf* shortRow = kvdwg::rowChain({L"1C", L"0,5", L"LINE"});
    EXPECT_EQ(E::dxg_entget(shortRow, nullptr), nullptr);
    iads_relrb(shortRow);
    // A row wider than its columns, by a cell or by a void run that reaches past them, has no list.
    resbuf* wideRow = kvdwg::rowChain({L"1D", L"0,5", L"LINE", L"1D", nullptr, nullptr, L"extra"});
    EXPECT_EQ(E::dxg_entget(wideRow, nullptr), nullptr);
    iads_relrb(wideRow);
    resbuf* longRun = kvdwg::rowChain({L"1E", L"0,5", L"LINE", L"1E"});
    // Four cells and a run of three voids make 7, one more than the six columns.
    rblast(longRun)->next = rbvoid(3, true);
    EXPECT_EQ(E::dxg_entget(longRun, nullptr), nullptr);
    iads_relrb(longRun);
    iads_relrb(noOrdinals);
    iads_relrb(row);
}

TEST_F(RowForm, GroupListFromNamesAndDroppedGroups)
{
    IRbl cols = kvdwg::columns({L".key", L"5020", L"5", L"330", L"330-2", L"8"});
    ASSERT_TRUE(E::dxg_cols(&cols));
    resbuf* row = kvdwg::rowChain({L"1A", L"LINE", L"1A", Cell::handle(0x1F), Cell::handle(0x20), nullptr});
    // Takes the order from the columns, as there is no .ordinals here. The .key column is no group
    // and the void under 8 is left out, which leaves 4 entries.
    dxg_resbufs* named = E::dxg_rowget(row);
    ASSERT_NE(named, nullptr);
    ASSERT_EQ(named->GetSize(), 4);
    EXPECT_EQ(named->GetAt(3).code, 330);
    EXPECT_EQ(named->GetAt(3).n, 1);

    resbuf* other = kvdwg::rowChain({L"1A", L"LINE", L"1A", Cell::handle(0x1F), nullptr, L"0"});
    dxg_resbufs* fewer = E::dxg_rowget(other);
    CArray<int, int> positions;
    // Gives the groups of named that fewer lacks: just 330-2, at position 3 of named. Group 8,
    // which is in fewer alone, is not reported.
    dxg_resbufs* dropped = E::dxg_dxdropped(fewer, named, &positions);
    ASSERT_NE(dropped, nullptr);
    ASSERT_EQ(dropped->GetSize(), 1);
    EXPECT_EQ(dropped->GetAt(0).code, 330);
    EXPECT_EQ(positions.GetSize(), 1);
    EXPECT_EQ(positions[0], 3);
    E::dxg_entfree(dropped);
    EXPECT_EQ(E::dxg_dxdropped(named, named), nullptr);
    E::dxg_entfree(fewer);
    E::dxg_entfree(named);
    iads_relrb(other);
    iads_relrb(row);
}

TEST_F(RowForm, CombinedTextCellKeepsEmptyValuesInPlace)
{
    dxg_resbufs list;
    // Values are joined by tabs and a lone line feed stands for an empty text, so the cell has
    // three values: a, empty, c.
    resbuf* cell = kvdwg::rowChain({L"a\t\n\tc"});
    for (int n = 0; n < 4; ++n)
        list.Add(dxg_resbuf{cell, 3, n});
    const wchar_t* expected[] = {L"a", L"", L"c", nullptr};
    for (int n = 0; n < 4; ++n) {
        resbuf* v = E::dxg_dxnget(&list, n);
        if (expected[n]) {
            EXPECT_EQ(v->type, 3) << n;
            EXPECT_EQ(CString(rbstr(v)), expected[n]) << n;
        } else {
            // A fourth value does not exist: the answer is a void buffer, which still has to be
            // released.
            EXPECT_EQ(v->type, RBVOID) << n;
        }
        iads_relrb(v);
    }
    iads_relrb(cell);
}

TEST_F(RowForm, DelimitedFields)
{
    struct Case {
        const wchar_t* text; // null: absent
        int n;
        const wchar_t* value; // null: remove
        const wchar_t* result;
    };
    // Setting field 3 of a,b fills the missing field 2 with an empty one, giving a,b,,v. Removing
    // a field takes one delimiter along, and removing a field past the end succeeds and changes
    // nothing.
    const Case cases[] = {
        {L"a,b", 3, L"v", L"a,b,,v"},
        {L"", 0, L"v", L"v"},
        {nullptr, 0, L"v", L"v"},
        {L"a,b,c", 1, L"longer", L"a,longer,c"},
        {L"a,b,c", 2, nullptr, L"a,b"},
        {L"a,b,c", 0, nullptr, L"b,c"},
        {L"a,b,c", 1, nullptr, L"a,c"},
        {L"a", 0, nullptr, L""},
        {L"a,b", 5, nullptr, L"a,b"},
    };
    for (const Case& c : cases) {
        // A heap copy, because the functions get the address of the pointer and may put a new
        // string there; ifree at the end releases whatever it then points to.
        wchar_t* text = c.text ? iads_strdup(c.text) : nullptr;
        if (c.value)
            EXPECT_TRUE(E::dxg_cnthset(&text, c.n, L",", c.value));
        else
            EXPECT_TRUE(E::dxg_cnthdel(&text, c.n, L","));
        EXPECT_EQ(CString(text ? text : L""), c.result) << CStringA(c.text ? c.text : L"(null)").GetString();
        ifree(text);
    }
}

// An id in a list cell replaces its place only; a place the list cannot take fails and keeps the text.
TEST_F(RowForm, IdSetInAListCell)
{
    IRb cell(1, L"1A,2B", RTNONE);
    // Places count from 0 and the id is written in hexadecimal, so 0x3C replaces 2B as 3C.
    EXPECT_TRUE(E::dxg_idset(cell.m_rb, 0x3C, RTSTR, 1));
    EXPECT_EQ(CString(cell.m_rb->value.text), L"1A,3C");
    EXPECT_FALSE(E::dxg_idset(cell.m_rb, 0x4D, RTSTR, -1));
    EXPECT_EQ(CString(cell.m_rb->value.text), L"1A,3C");
}

TEST_F(RowForm, GroupAccessByOccurrence)
{
    IRbl cols = kvdwg::columns({L".key", L"5020", L"3", L"350", L"70"});
    ASSERT_TRUE(E::dxg_cols(&cols));
    resbuf* row = kvdwg::rowChain({L"C", L"DICTIONARY", L"ACAD_GROUP\tACAD_LAYOUT", L"D,1A", Cell::integer(1)});
    CString text;
    int number = 0;
    // Occurrences count from 1 here, while the n of a list entry counts from 0.
    EXPECT_TRUE(E::dxg_getat(&text, row, 3, 2));
    EXPECT_EQ(text, L"ACAD_LAYOUT");
    EXPECT_FALSE(E::dxg_getat(&text, row, 3, 3));
    // An id read into an int is taken as hexadecimal: 1A is 26.
    EXPECT_TRUE(E::dxg_getat(&number, row, 350, 2));
    EXPECT_EQ(number, 0x1A);
    EXPECT_TRUE(E::dxg_getat(&number, row, 70, 1));
    EXPECT_EQ(number, 1);
    EXPECT_FALSE(E::dxg_getat(&text, row, 70, 2)); // a single value answers only n = 1
    EXPECT_FALSE(E::dxg_getat(&text, row, 40, 1)); // no such column

    // Setting a second value turns a single value into a list; deleting takes it out again.
    IRb seven(static_cast<short>(7));
    EXPECT_TRUE(E::dxg_setat(row, 70, 2, seven.m_rb));
    EXPECT_TRUE(E::dxg_getat(&text, row, 70, 2));
    EXPECT_EQ(text, L"7");
    // Removing the first name moves ACAD_LAYOUT from place 2 to place 1.
    EXPECT_TRUE(E::dxg_delat(row, 3, 1));
    EXPECT_TRUE(E::dxg_getat(&text, row, 3, 1));
    EXPECT_EQ(text, L"ACAD_LAYOUT");
    EXPECT_TRUE(E::dxg_delat(row, 350, 2));
    EXPECT_TRUE(E::dxg_getat(&text, row, 350, 1));
    EXPECT_EQ(text, L"D");

    // With two columns for one group, every access by occurrence refuses.
    IRbl twice = kvdwg::columns({L".key", L"5020", L"3", L"3-2", L"70"});
    ASSERT_TRUE(E::dxg_cols(&twice));
    // Group 70 has one column, yet it is refused too, because 3 and 3-2 share a code.
    EXPECT_FALSE(E::dxg_getat(&text, row, 70, 1));
    EXPECT_FALSE(E::dxg_setat(row, 70, 1, seven.m_rb));
    EXPECT_FALSE(E::dxg_delat(row, 70, 1));
    iads_relrb(row);
}

} // namespace

// An empty text among several values stands as the line delimiter "\n" (an empty field reads as no
// value); once it stands alone again it is the empty text itself.
TEST_F(RowForm, EmptyTextInAJoinedCell)
{
    IRbl cols = kvdwg::columns({L".key", L".ordinals", L"5020", L"1"});
    ASSERT_TRUE(E::dxg_cols(&cols));
    IRb empty(L""), z(L"z");
    // Gives both values the group code of the column they are written to.
    empty.m_rb->type = z.m_rb->type = 1;
    auto text = [](const resbuf* row) { return CString(rbfindnth(row, 3, true)->value.text); };

    resbuf* row = kvdwg::rowChain({L"34", L"0,1,1", L"XRECORD", L"a\tb"});
    EXPECT_TRUE(E::dxg_setat(row, 1, 2, empty.m_rb));
    EXPECT_EQ(text(row), L"a\t\n");
    EXPECT_TRUE(E::dxg_delat(row, 1, 1));
    EXPECT_EQ(text(row), L"");
    EXPECT_TRUE(E::dxg_setat(row, 1, 2, z.m_rb)); // the lone empty text becomes the first of two
    EXPECT_EQ(text(row), L"\n\tz");

    // Through a group list, a text value is one field of the joined cell, not the whole cell.
    dxg_resbufs* list = E::dxg_entget(row, nullptr);
    ASSERT_NE(list, nullptr);
    // Entries 1 and 2 are the two values under code 1, since the ordinals 0,1,1 put the type at 0.
    // The second value is emptied first, then the empty first one becomes z; each write leaves the
    // other field as it was.
    EXPECT_TRUE(E::dxg_rbsetval(list, 2, empty.m_rb));
    EXPECT_TRUE(E::dxg_rbsetval(list, 1, z.m_rb));
    EXPECT_EQ(text(row), L"z\t\n");
    E::dxg_entfree(list);
    iads_relrb(row);
}
