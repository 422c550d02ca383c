// Patch filters of single groups, and the dictionary entry compare.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "DrawingFixture.h"
#include "MoxelDwgPatchFilter.h"
#include "MoxelDwgPatchFormat.h"

namespace {

using Engine = kvdwg::PatchFilter;

// A group list over a chain built from (code, value) pairs; occurrences are counted per code.
struct Groups {
    // Owned here and released in the destructor. The entries of list point into this chain, so
    // they are good only as long as the struct lives.
    resbuf* chain = nullptr;
    dxg_resbufs list;
    explicit Groups(resbuf* built) : chain(built)
    {
        for (resbuf* rb = chain; rb; rb = rb->next) {
            // Counts the earlier entries with the same code, which gives the occurrence from 0:
            // the second 310 of a proxy gets 1. The type group 5020 becomes entry 0, and the
            // indexes in the cases count from there.
            int n = 0;
            for (INT_PTR i = 0; i < list.GetSize(); i++) n += list[i].code == rb->type;
            list.Add(dxg_resbuf{rb, rb->type, n});
        }
    }
    ~Groups() { rbrel(&chain); }
};

TEST(PatchFilter, GroupTags)
{
    // Tags by object id, as the pointer rules look them up. 2A is tagged as well, although the
    // layer that points to it is tested for the table rules alone.
    const DWPIDTAGS tags = {{0x1F, L"ACAD_LAYOUT"}, {0x2A, L"LAYER"}, {0x3B, kDwpTagDropped}};
    Groups table(iads_buildlist(5020, L"TABLE", 5, L"2", 70, 3, 0));
    Groups cls(iads_buildlist(5020, L"CLASS", 1, L"X", 91, 7, 0));
    Groups style(iads_buildlist(5020, L"STYLE", 42, 2.5, 0));
    // Ids are cast to __int64 because a variadic call passes a plain constant as an int, narrower
    // than the 64-bit value of an id group.
    Groups layer(iads_buildlist(5020, L"LAYER", 5, L"10", 102, L"{ACAD_XDICTIONARY", 360, (__int64)0x2A, 102, L"}",
                                330, (__int64)0x2, 390, (__int64)0x1F, 0));
    // 0x1000000 is 16777216, the transparency value given in the cases as text.
    Groups dim(iads_buildlist(5020, L"DIMENSION", 42, 12.5, 440, 0x1000000, 0));
    // The scale groups show a default at work: a removed 1.0 is filtered, as leaving it out means
    // the same, but a removed 2.0 or a change to 1.0 is a real change.
    Groups insert(iads_buildlist(5020, L"INSERT", 41, 1.0, 42, 2.0, 0));
    static const double centre[3] = {1.0, 2.0, 0.0};
    // Two viewports that differ in group 69 alone: the centre counts as view noise for number 1
    // and as a real change for number 2.
    Groups view1(iads_buildlist(5020, L"VIEWPORT", 10, centre, 69, 1, 0));
    Groups view2(iads_buildlist(5020, L"VIEWPORT", 10, centre, 69, 2, 0));
    // A binary group takes its length and then its bytes. Of the two 310 chunks the filter tags
    // the first, occurrence 0, and leaves the second.
    Groups proxy(iads_buildlist(5020, L"ACAD_PROXY_ENTITY", 97, 4, 310, 2, "AB", 310, 2, "CD", 0));
    Groups helix(iads_buildlist(5020, L"HELIX", 160, (__int64)12, 310, 2, "AB", 0));
    // Holds a tagged pointer inside a bracket at index 3 and another outside it at index 5. The
    // brackets at 2 and 4 carry no id and borrow the tag of the pointer next to them.
    Groups line(iads_buildlist(5020, L"LINE", 5, L"1F", 102, L"{ACAD_REACTORS", 330, (__int64)0x1F, 102, L"}",
                               330, (__int64)0x3B, 8, L"0", 0));
    // An entry is a name followed by its handle, so the name at index 1 is judged by the 1F behind
    // it, and OTHER by 40, which has no tag.
    Groups dict(iads_buildlist(5020, L"DICTIONARY", 3, L"ACAD_LAYOUT", 350, (__int64)0x1F, 3, L"OTHER", 350,
                               (__int64)0x40, 0));
    // Pointers a user sets: a dimension style's text style, a layer's material (an object that is itself
    // housekeeping), beside the ones AutoCAD keeps up (reactors, block references, a layout link).
    Groups dimstyle(iads_buildlist(5020, L"DIMSTYLE", 105, L"2B", 330, (__int64)0xA, 340, (__int64)0x3B, 0));
    Groups material(iads_buildlist(5020, L"LAYER", 5, L"11", 330, (__int64)0x2, 347, (__int64)0x1F, 390,
                                   (__int64)0x1F, 0));
    Groups record(iads_buildlist(5020, L"BLOCK_RECORD", 5, L"1F", 102, L"{BLKREFS", 331, (__int64)0x50, 102, L"}",
                                 330, (__int64)0x1, 340, (__int64)0x1A, 70, 4, 0));
    Groups circle(iads_buildlist(5020, L"CIRCLE", 5, L"31", 347, (__int64)0x1F, 0));
    // A snapshot row joins the values of a repeated code in one cell: the bracket is closed before 347.
    Groups joined(iads_buildlist(5020, L"LAYER", 5, L"25", RTSTR, L"{ACAD_XDICTIONARY\t}", 360, (__int64)0x2A,
                                 347, (__int64)0x81, 0));
    // A style's links that AutoCAD keeps up (reactors, owner) beside its extension dictionary and text
    // style; a layout's extents, limits and last active viewport.
    Groups leaderStyle(iads_buildlist(5020, L"MLEADERSTYLE", 5, L"3A", 102, L"{ACAD_REACTORS", 330, (__int64)0x1E,
                                      102, L"}", 102, L"{ACAD_XDICTIONARY", 360, (__int64)0x2E, 102, L"}", 330,
                                      (__int64)0x1E, 342, (__int64)0x15, 0));
    Groups layout(iads_buildlist(5020, L"LAYOUT", 10, centre, 14, centre, 15, centre, 331, (__int64)0x50, 0));
    // Rebuilds the list as a snapshot row gives it: the cell with both bracket texts stands twice,
    // as occurrence 0 at index 2 and occurrence 1 at index 4, both on the same resbuf. The 347
    // thereby moves from index 4 to 5.
    joined.list[2] = dxg_resbuf{joined.list[2].rb, 102, 0};
    joined.list.InsertAt(4, dxg_resbuf{joined.list[2].rb, 102, 1});

    // One call of the filter: type and other are the record's type on the two sides, index picks
    // the group from the list, and a null expected means that the group is kept as a real change.
    struct Case {
        const char* name;
        unsigned flags;
        const wchar_t* type;
        const wchar_t* other;
        const wchar_t* section;
        const wchar_t* value; // null: a removed group
        const Groups* groups;
        int index;
        const wchar_t* expected;
    };
    // Most rules come in pairs, a case that is tagged beside a near one that is not. Look for the
    // partner before changing a rule: the owner of a dimension style is housekeeping but its text
    // style is not, and a style's owner is tagged with bit 0x2 but not with 0x40.
    const Case cases[] = {
        {"no filter bits", 0x8000, L"TABLE", L"TABLE", L"TABLES", L"3", &table, 2, nullptr},
        {"table count", 0x4, L"TABLE", L"TABLE", L"TABLES", L"3", &table, 2, kDwpTagCount},
        {"class count", 0x4, L"CLASS", L"CLASS", L"CLASSES", L"7", &cls, 2, kDwpTagCount},
        {"style 42", 0x4, L"STYLE", L"STYLE", L"TABLES", L"2.5", &style, 1, kDwpTagOpt},
        {"no type", 0x4, nullptr, L"TABLE", L"TABLES", L"3", &table, 2, nullptr},
        {"table record pointer", 0x40, L"LAYER", L"LAYER", L"TABLES", L"2", &layer, 5, kDwpTagTbl},
        {"layer 390 is no table id", 0x40, L"LAYER", L"LAYER", L"TABLES", L"77", &layer, 6, nullptr},
        {"removed layer 390", 0x40, L"LAYER", L"LAYER", L"TABLES", nullptr, &layer, 6, nullptr},
        {"dimension style's text style", 0x40 | 0x2, L"DIMSTYLE", L"DIMSTYLE", L"TABLES", L"3B", &dimstyle, 3, nullptr},
        {"removed text style", 0x40 | 0x2, L"DIMSTYLE", L"DIMSTYLE", L"TABLES", nullptr, &dimstyle, 3, nullptr},
        {"dimension style's owner", 0x40, L"DIMSTYLE", L"DIMSTYLE", L"TABLES", L"A", &dimstyle, 2, kDwpTagTbl},
        {"layer material, a housekeeping object", 0x40 | 0x2, L"LAYER", L"LAYER", L"TABLES", L"1F", &material, 3,
         nullptr},
        {"layer plot style, a housekeeping object", 0x40 | 0x2, L"LAYER", L"LAYER", L"TABLES", L"1F", &material, 4,
         nullptr},
        {"block references in a bracket", 0x40, L"BLOCK_RECORD", L"BLOCK_RECORD", L"TABLES", L"50", &record, 3,
         kDwpTagTbl},
        {"block record's layout", 0x40, L"BLOCK_RECORD", L"BLOCK_RECORD", L"TABLES", L"1A", &record, 6, kDwpTagTbl},
        {"block record's insertion units", 0x4 | 0x40, L"BLOCK_RECORD", L"BLOCK_RECORD", L"TABLES", L"4", &record, 7,
         nullptr},
        {"entity material, a housekeeping object", 0x2, L"CIRCLE", L"CIRCLE", L"ENTITIES", L"1F", &circle, 2, nullptr},
        {"removed material after a joined bracket", 0x40, L"LAYER", L"LAYER", L"TABLES", nullptr, &joined, 5, nullptr},
        {"closing bracket of a joined cell", 0x40, L"LAYER", L"LAYER", L"TABLES", L"}", &joined, 4, L"LAYER"},
        {"removed reactor bracket", 0x40, L"LAYER", L"LAYER", L"TABLES", nullptr, &layer, 2, kDwpTagTbl},
        {"changed bracket takes its owner's tag", 0x40, L"LAYER", L"LAYER", L"TABLES", L"{ACAD_XDICTIONARY", &layer,
         2, L"LAYER"},
        {"table ids outside tables", 0x40, L"LINE", L"LINE", L"ENTITIES", L"99", &line, 3, nullptr},
        {"dimension 42", 0x80, L"DIMENSION", L"DIMENSION", L"ENTITIES", L"12.5", &dim, 1, kDwpTagOpt},
        {"transparency by block", 0x80, L"DIMENSION", L"DIMENSION", L"ENTITIES", L"16777216", &dim, 2, kDwpTagOpt},
        {"removed scale 1.0", 0x80, L"INSERT", L"INSERT", L"ENTITIES", nullptr, &insert, 1, kDwpTagOpt},
        {"removed scale 2.0", 0x80, L"INSERT", L"INSERT", L"ENTITIES", nullptr, &insert, 2, nullptr},
        {"changed scale 1.0", 0x80, L"INSERT", L"INSERT", L"ENTITIES", L"1.0", &insert, 1, nullptr},
        {"viewport 1 centre", 0x20, L"VIEWPORT", L"VIEWPORT", L"ENTITIES", L"1.0", &view1, 1, kDwpTagView},
        {"viewport 2 centre", 0x20, L"VIEWPORT", L"VIEWPORT", L"ENTITIES", L"1.0", &view2, 1, nullptr},
        {"viewport type changed", 0x20, L"VIEWPORT", L"LINE", L"ENTITIES", L"1.0", &view1, 1, nullptr},
        {"proxy version", 0x10, L"ACAD_PROXY_ENTITY", L"ACAD_PROXY_ENTITY", L"ENTITIES", L"4", &proxy, 1,
         kDwpTagProxyVer},
        {"proxy graphics first", 0x800, L"ACAD_PROXY_ENTITY", L"ACAD_PROXY_ENTITY", L"ENTITIES", L"AB", &proxy, 2,
         kDwpTagGraphics},
        {"proxy graphics second", 0x800, L"ACAD_PROXY_ENTITY", L"ACAD_PROXY_ENTITY", L"ENTITIES", L"CD", &proxy, 3,
         nullptr},
        {"helix graphics size", 0x800, L"HELIX", L"HELIX", L"ENTITIES", L"12", &helix, 1, kDwpTagGraphics},
        {"style's reactor", 0x2, L"MLEADERSTYLE", L"MLEADERSTYLE", L"OBJECTS", L"1E", &leaderStyle, 3, kDwpTagLinks},
        {"style's reactor bracket", 0x2, L"MLEADERSTYLE", L"MLEADERSTYLE", L"OBJECTS", L"{ACAD_REACTORS",
         &leaderStyle, 2, kDwpTagLinks},
        {"removed end of the reactor bracket", 0x2, L"MLEADERSTYLE", L"MLEADERSTYLE", L"OBJECTS", nullptr,
         &leaderStyle, 4, kDwpTagLinks},
        {"style's owner", 0x2, L"MLEADERSTYLE", L"MLEADERSTYLE", L"OBJECTS", L"1E", &leaderStyle, 8, kDwpTagLinks},
        {"style's owner without the bit", 0x40, L"MLEADERSTYLE", L"MLEADERSTYLE", L"OBJECTS", L"1E", &leaderStyle, 8,
         nullptr},
        {"style's extension dictionary", 0x2, L"MLEADERSTYLE", L"MLEADERSTYLE", L"OBJECTS", L"2E", &leaderStyle, 6,
         nullptr},
        {"style's text style", 0x2, L"MLEADERSTYLE", L"MLEADERSTYLE", L"OBJECTS", L"15", &leaderStyle, 9, nullptr},
        {"style became another type", 0x2, L"MLEADERSTYLE", L"XRECORD", L"OBJECTS", L"1E", &leaderStyle, 8, nullptr},
        {"layout limits", 0x20, L"LAYOUT", L"LAYOUT", L"OBJECTS", L"1.0", &layout, 1, nullptr},
        {"layout extents", 0x20, L"LAYOUT", L"LAYOUT", L"OBJECTS", L"1.0", &layout, 2, kDwpTagView},
        {"layout's last viewport", 0x20, L"LAYOUT", L"LAYOUT", L"OBJECTS", L"50", &layout, 4, kDwpTagView},
        {"pointer to a tagged object", 0x2, L"LINE", L"LINE", L"ENTITIES", L"1F", &line, 3, L"ACAD_LAYOUT"},
        {"removed pointer reads its own value", 0x2, L"LINE", L"LINE", L"ENTITIES", nullptr, &line, 5, kDwpTagDropped},
        {"pointer when types differ", 0x2, L"LINE", L"CIRCLE", L"ENTITIES", L"1F", &line, 3, nullptr},
        {"own handle never", 0x2, L"LINE", L"LINE", L"ENTITIES", L"1F", &line, 1, nullptr},
        {"plain group never", 0x2, L"LINE", L"LINE", L"ENTITIES", L"0", &line, 6, nullptr},
        {"opening bracket takes the next id", 0x2, L"LINE", L"LINE", L"ENTITIES", L"{ACAD_REACTORS", &line, 2,
         L"ACAD_LAYOUT"},
        {"closing bracket takes the previous id", 0x2, L"LINE", L"LINE", L"ENTITIES", L"}", &line, 4, L"ACAD_LAYOUT"},
        {"entry name takes its handle's tag", 0x2, L"DICTIONARY", L"DICTIONARY", L"OBJECTS", L"ACAD_LAYOUT", &dict, 1,
         L"ACAD_LAYOUT"},
        {"untagged entry", 0x2, L"DICTIONARY", L"DICTIONARY", L"OBJECTS", L"OTHER", &dict, 3, nullptr},
    };
    for (const Case& c : cases) {
        const wchar_t* tag = Engine::patchGroupTag(c.flags, c.type, c.other, c.section, c.value, c.groups->list,
                                                   c.index, tags);
        // Null is a result of its own here, no tag, so it is checked apart from the text
        // comparison, and the message prints a tag that should not be there.
        if (c.expected)
            EXPECT_STREQ(c.expected, tag) << c.name;
        else
            EXPECT_EQ(nullptr, tag) << c.name << " gave " << (tag ? CStringA(tag).GetString() : "");
    }
}

// Appended class records that no appended object uses are filed under "NEO".
TEST(PatchFilter, UnusedAppendedClasses)
{
    CiMoxelDwgEngine::clearIDs();
    const wchar_t* names[] = {L".key", L"5020", L"1", L"91"};
    // The column index is static engine state. Its order must match the cells built for each row
    // below: key, type, group 1, group 91.
    for (int i = 0; i < 4; i++) CiMoxelDwgEngine::msciCOLUMNS.SetAt(names[i], i);
    struct Row {
        const wchar_t *key, *type, *record;
        int classNumber;
    };
    // A class is used in one of two ways: an appended object has its record name as type, or a
    // proxy's class number leads through the class map to the name behind the L of the key. Number
    // 500 gives MyProxyClass and so the row LMyProxyClass.
    const Row rows[] = {
        {L"LMYENTITY", L"CLASS", L"MYENTITY", 0},     // used by an appended MYENTITY
        {L"LMyProxyClass", L"CLASS", L"MYPROXY", 0},  // used by a proxy through the class map
        {L"LUNUSED", L"CLASS", L"UNUSED", 0},         // used by nothing: NEO
        {L"LTAGGED", L"CLASS", L"TAGGED", 0},         // used by nothing, but already tagged
        {L"2F", L"MYENTITY", nullptr, 0},
        {L"30", L"ACAD_PROXY_ENTITY", nullptr, 500},
        {L"31", L"LINE", nullptr, 0},
    };
    IRbl append;
    CArray<const resbuf*, const resbuf*> match;
    ROWNUMBERS numbers;
    resbuf* drawing[7];
    for (int i = 0; i < 7; i++) {
        resbuf* row = iads_buildlist(RTSTR, rows[i].key, RTSTR, rows[i].type, 0);
        // An absent value becomes a void cell and is not skipped, as a cell is found by its place
        // in the chain.
        rblast(row)->next = rows[i].record ? iads_buildlist(RTSTR, rows[i].record, 0) : iads_newrb(RBVOID);
        rblast(row)->next = rows[i].classNumber ? iads_buildlist(RTLONG, rows[i].classNumber, 0) : iads_newrb(RBVOID);
        append.append(&row);
        // The matching drawing row is a chain of its own. Row numbers hang on these chains, 10 for
        // the first, so the tags below are keyed 10 to 16 and not by the place in append.
        drawing[i] = iads_buildlist(RTSTR, rows[i].key, 0);
        match.Add(drawing[i]);
        numbers.add(drawing[i], 10 + i);
    }
    numbers.seal();
    CMap<int, int, CString, LPCWSTR> classMap;
    classMap.SetAt(500, L"MyProxyClass");

    // Row 13, the class LTAGGED, starts out with a tag, to show that a tag already given is not
    // overwritten.
    DWPROWTAGS tags = {{13, kDwpTagFsm}};
    // Without bit 0x8 the call succeeds and leaves the table as it was.
    EXPECT_TRUE(Engine::patchTagUnusedClasses(0x2, tags, append, classMap, numbers, match));
    EXPECT_EQ(1u, tags.size());
    EXPECT_TRUE(Engine::patchTagUnusedClasses(0x8, tags, append, classMap, numbers, match));
    EXPECT_EQ(2u, tags.size());
    // Row 12 is LUNUSED, the third row counted from 10.
    EXPECT_STREQ(kDwpTagNeo, tags[12]);
    EXPECT_STREQ(kDwpTagFsm, tags[13]);
    // Asked with count, because the index operator would insert the missing row and so change the
    // table.
    EXPECT_EQ(0u, tags.count(10));
    EXPECT_EQ(0u, tags.count(11));

    // Taken by reference, since rbrel needs the address of the pointer itself; the drawing chains
    // belong to the test.
    for (resbuf*& rb : drawing) rbrel(&rb);
    CiMoxelDwgEngine::clearIDs();
}

// Dictionary rows in the column layout .key, 3, 350, 360, 280; base and drawing share it.
class DictionaryEntries : public ::testing::Test {
protected:
    CMap<CString, LPCWSTR, int, int> columns;
    void SetUp() override
    {
        CiMoxelDwgEngine::clearIDs();
        const wchar_t* names[] = {L".key", L"3", L"350", L"360", L"280"};
        for (int i = 0; i < 5; i++) {
            // The same layout goes into the map passed to the compare and into the engine's static
            // one, so both name the same cell.
            columns.SetAt(names[i], i);
            CiMoxelDwgEngine::msciCOLUMNS.SetAt(names[i], i);
        }
    }
    void TearDown() override { CiMoxelDwgEngine::clearIDs(); }

    // flag < 0 leaves the 280 cell void.
    static resbuf* row(const wchar_t* names, const wchar_t* h350, const wchar_t* h360, int flag = 1)
    {
        resbuf* chain = iads_buildlist(RTSTR, L"C", 0);
        resbuf* tail = chain;
        for (const wchar_t* text : {names, h350, h360}) {
            tail->next = text ? iads_buildlist(RTSTR, text, 0) : iads_newrb(RBVOID);
            tail = tail->next;
        }
        tail->next = flag < 0 ? iads_newrb(RBVOID) : iads_buildlist(RTSHORT, flag, 0);
        return chain;
    }

    struct Result {
        bool ok;
        CString line;
        const wchar_t* tag;
    };
    // Takes over the three chains and releases them after the call, so a test can build them right
    // in the argument list and must not use them again.
    Result compare(resbuf* base, resbuf* drawing, unsigned flags, const DWPIDTAGS& baseTags = {},
                   const DWPIDTAGS& drawingTags = {}, resbuf* update = nullptr)
    {
        // The line starts as the plain group-by-group text. Where a test finds it unchanged, the
        // compare did not rewrite it.
        Result r{false, L"C\t3\tchanged", nullptr};
        r.ok = Engine::patchDictionaryEntries(&r.line, L"DICTIONARY", L"C", update, base, drawing, columns, baseTags,
                                              drawingTags, flags, &r.tag);
        rbrel(&base);
        rbrel(&drawing);
        rbrel(&update);
        return r;
    }
};

TEST_F(DictionaryEntries, EntryForms)
{
    struct Case {
        const char* name;
        const wchar_t *b3, *b350, *d3, *d350;
        unsigned flags;
        const wchar_t* expected;
    };
    // The number behind a code is the place of the entry, left out for the first: C added as third
    // gives 3-3 and 350-3. A removed entry is numbered by the base, an added one by the drawing.
    // With the flag for old values, the former handle follows in parentheses.
    const Case cases[] = {
        {"one entry added", L"A\tB", L"1A,1B", L"A\tB\tC", L"1A,1B,1C", 0, L"C\t(DICTIONARY)\t3-3\t+C\t350-3\t1C"},
        {"removed and added", L"A\tB", L"1A,1B", L"B\tC", L"1B,1C", 0, L"C\t(DICTIONARY)\t3\t-A\t3-2\t+C\t350-2\t1C"},
        {"removed with old handle", L"A\tB", L"1A,1B", L"B", L"1B", kDwpFlagOldValues, L"C\t(DICTIONARY)\t3\t-A\t(1A)"},
        {"re-pointed", L"A\tB", L"1A,1B", L"a\tB", L"2A,1B", 0, L"C\t(DICTIONARY)\t3\t=A\t350\t2A"},
        {"re-pointed with old handle", L"A\tB", L"1A,1B", L"A\tB", L"1A,2B", kDwpFlagOldValues,
         L"C\t(DICTIONARY)\t3-2\t=B\t350-2\t2B\t(1B)"},
        {"case of a name only", L"A\tB", L"1A,1B", L"a\tb", L"1A,1B", 0, L"C\t3\tchanged"},
        {"no dictionary rewrite", L"A", L"1A", L"A\tB", L"1A,1B", kDwpFlagNoDictEntries, L"C\t3\tchanged"},
    };
    for (const Case& c : cases) {
        Result r = compare(row(c.b3, c.b350, nullptr), row(c.d3, c.d350, nullptr), c.flags);
        // A true result does not mean a rewritten line: the last two cases succeed and leave the
        // text alone, one because names match in any case, the other because the flag forbids the
        // rewrite.
        EXPECT_TRUE(r.ok) << c.name;
        EXPECT_STREQ(c.expected, (LPCWSTR)r.line) << c.name;
    }
}

TEST_F(DictionaryEntries, HardOwnersAndUnusableLists)
{
    // Handles in column 360 are written back with code 360, so the line keeps the kind of
    // ownership.
    Result hard = compare(row(L"A", nullptr, L"1A"), row(L"A\tB", nullptr, L"1A,1B"), 0);
    EXPECT_TRUE(hard.ok);
    EXPECT_STREQ(L"C\t(DICTIONARY)\t3-2\t+B\t360-2\t1B", (LPCWSTR)hard.line);

    // One side soft owners, the other hard: written group by group.
    Result mixed = compare(row(L"A", L"1A", nullptr), row(L"A", nullptr, L"1A"), 0);
    EXPECT_FALSE(mixed.ok);
    EXPECT_STREQ(L"C\t3\tchanged", (LPCWSTR)mixed.line);
    EXPECT_EQ(nullptr, mixed.tag);

    // Two names with one handle cannot be paired, and neither can a list with an empty name in the
    // middle; both are refused.
    Result uneven = compare(row(L"A\tB", L"1A", nullptr), row(L"A", L"1A", nullptr), 0);
    EXPECT_FALSE(uneven.ok);
    Result emptyField = compare(row(L"A\t\tB", L"1A,1C,1B", nullptr), row(L"A", L"1A", nullptr), 0);
    EXPECT_FALSE(emptyField.ok);
}

TEST_F(DictionaryEntries, FilteredEntries)
{
    // A change is judged by the tag of the handle it touches: A pointed to the tagged 1A in the
    // base, and the added C points to the tagged 1C in the drawing. Together they make up the
    // whole difference of the first compare.
    const DWPIDTAGS baseTags = {{0x1A, L"ACAD_LAYOUT"}};
    const DWPIDTAGS drawingTags = {{0x1C, L"ACAD_GROUP"}};
    // Only filtered entries changed: the record is filed under "DICTIONARY".
    Result quiet = compare(row(L"A\tB", L"1A,1B", nullptr), row(L"A\tB\tC", L"2A,1B,1C", nullptr), 0, baseTags,
                           drawingTags);
    EXPECT_TRUE(quiet.ok);
    EXPECT_STREQ(kDwpTagDictionary, quiet.tag);
    EXPECT_STREQ(L"C\t3\tchanged", (LPCWSTR)quiet.line);

    // With old values the filtered entries stand as annotations beside a real change.
    Result annotated = compare(row(L"A\tB", L"1A,1B", nullptr), row(L"A\tC", L"2A,1C", nullptr), kDwpFlagOldValues,
                               baseTags, drawingTags);
    // The real removal is written plainly with its old handle, and each field of a filtered entry
    // stands in parentheses, opened by the tag in lower case.
    EXPECT_STREQ(L"C\t(DICTIONARY)\t(acad_layout)\t(3)\t(A)\t(350)\t(2A)\t(1A)\t3-2\t-B\t(1B)\t(3-2)\t(+C)\t(350-2)\t(1C)",
                 (LPCWSTR)annotated.line);
    // One unfiltered change is enough to keep the whole record from being filed away.
    EXPECT_EQ(nullptr, annotated.tag);
}

// Another group of the dictionary changed: the record is neither filtered away nor cut down to its
// entries, whether these stand as they were, changed, or changed only where filtered.
TEST_F(DictionaryEntries, OtherChangedGroupsKeepTheRecord)
{
    const DWPIDTAGS baseTags = {{0x1A, L"ACAD_LAYOUT"}};
    struct Case {
        const char* name;
        const wchar_t *d3, *d350;
    } cases[] = {
        {"entries as they were", L"A", L"1A"},
        {"entry added", L"A\tB", L"1A,1B"},
        {"filtered entry re-pointed", L"A", L"2A"},
    };
    // The update row holds the changed cells, here just the 280, which went from 1 to 0. The third
    // case would be filtered if its entries were all that changed.
    for (const Case& c : cases) {
        Result r = compare(row(L"A", L"1A", nullptr), row(c.d3, c.d350, nullptr, 0), 0, baseTags, {},
                           row(nullptr, nullptr, nullptr, 0));
        EXPECT_TRUE(r.ok) << c.name;
        EXPECT_EQ(nullptr, r.tag) << c.name;
        EXPECT_STREQ(L"C\t3\tchanged", (LPCWSTR)r.line) << c.name;
    }

    // The counterpart: the update holds the names cell and nothing else, and a differs from A in
    // case alone, so no real change is left and the record is filed away.
    Result same = compare(row(L"A", L"1A", nullptr), row(L"a", L"1A", nullptr), 0, {}, {},
                          row(L"a", nullptr, nullptr, -1));
    EXPECT_STREQ(kDwpTagDictionary, same.tag);
}

// A snapshot in the layout .key .ordinals 5020 5 2 9 3 350 360 330 91 291, scanned into the id tables.
class SnapshotTags : public ::testing::Test {
protected:
    // The id tables are static and are shared with the other tests of the program, so they are
    // cleared before and after each one.
    void SetUp() override { CiMoxelDwgEngine::clearData(); }
    void TearDown() override { CiMoxelDwgEngine::clearData(); }

    // Arguments follow the column order of scan, with void cells for those left out. A new column
    // has to be added to both.
    void row(const wchar_t* key, const wchar_t* ordinals, const wchar_t* type, const wchar_t* h5 = nullptr,
             const wchar_t* n2 = nullptr, const wchar_t* v9 = nullptr, const wchar_t* e3 = nullptr,
             const wchar_t* s350 = nullptr, const wchar_t* h360 = nullptr, const wchar_t* o330 = nullptr,
             const wchar_t* c91 = nullptr, const wchar_t* f291 = nullptr)
    {
        kvdwg::addRow(rows, {key, ordinals, type, h5, n2, v9, e3, s350, h360, o330, c91, f291});
    }
    void scan()
    {
        cols.copy(kvdwg::columns(
            {L".key", L".ordinals", L"5020", L"5", L"2", L"9", L"3", L"350", L"360", L"330", L"91", L"291"}));
        ASSERT_TRUE(CiMoxelDwgEngine::dxg_cols(&cols));
        ASSERT_TRUE(CiMoxelDwgEngine::dxg_IDs(nullptr, 0, 0));
        // Scanned without the structure check, which lets a test use a grid that lacks a seed or
        // an end row.
        ASSERT_TRUE(CiMoxelDwgEngine::dxg_IDs(&rows, 7 | 0x100, 0));
    }
    // A small drawing; withEndVport false leaves the VPORT table open (a cut snapshot).
    void drawing(bool withEndVport = true)
    {
        row(L"SHEADER", L"0,2", L"SECTION", nullptr, L"HEADER");
        row(L"$TDUPDATE", L"9", nullptr, nullptr, nullptr, L"$TDUPDATE");
        row(L"$TDINDWG", L"9", nullptr, nullptr, nullptr, L"$TDINDWG");
        row(L"$CMATERIAL", L"9", nullptr, nullptr, nullptr, L"$CMATERIAL");
        row(L"$EXTMIN", L"9", nullptr, nullptr, nullptr, L"$EXTMIN");
        row(L"$LASTSAVEDBY", L"9", nullptr, nullptr, nullptr, L"$LASTSAVEDBY");
        row(L"ZHEADER", L"0", L"ENDSEC");
        row(L"SCLASSES", L"0,2", L"SECTION", nullptr, L"CLASSES");
        // Class numbers come from the order of these rows, counted from 500, so a row put in
        // between would change what the proxies 61 and 62 refer to.
        row(L"LAcDbSortentsTable", L"0,2", L"CLASS", nullptr, L"AcDbSortentsTable"); // class 500
        row(L"LAcDbRasterVariables", L"0,2", L"CLASS", nullptr, L"AcDbRasterVariables"); // class 501
        row(L"LMyClass", L"0,2", L"CLASS", nullptr, L"MyClass"); // class 502
        row(L"ZCLASSES", L"0", L"ENDSEC");
        row(L"STABLES", L"0,2", L"SECTION", nullptr, L"TABLES");
        row(L"8", L"0,5,2", L"TABLE", L"8", L"VPORT");
        // The VPORT table is tagged as a range, from its TABLE row to its ENDTAB row, so both ends
        // get the tag along with the record between them.
        row(L"29", L"0,5,2", L"VPORT", L"29", L"*ACTIVE");
        if (withEndVport)
            row(L"ZVPORT", L"0", L"ENDTAB");
        row(L"2", L"0,5,2", L"TABLE", L"2", L"LAYER");
        // Each layer leads to an extension dictionary through 360. The one of layer 10 holds layer
        // states and takes their tag; the one of layer 11 holds notes and takes the general tag
        // LAYER.
        row(L"10", L"0,5,2,360", L"LAYER", L"10", L"0", nullptr, nullptr, nullptr, L"40");
        row(L"11", L"0,5,2,360", L"LAYER", L"11", L"WALLS", nullptr, nullptr, nullptr, L"42");
        row(L"ZLAYER", L"0", L"ENDTAB");
        row(L"3", L"0,5,2", L"TABLE", L"3", L"APPID");
        row(L"12", L"0,5,2", L"APPID", L"12", L"ACAD_NAV_VCDISPLAY");
        // Spelled in small letters and expected to be tagged all the same, so the name is compared
        // without regard to case.
        row(L"13", L"0,5,2", L"APPID", L"13", L"acad_exempt_from_cad_standards");
        row(L"ZAPPID", L"0", L"ENDTAB");
        row(L"ZTABLES", L"0", L"ENDSEC");
        row(L"SOBJECTS", L"0,2", L"SECTION", nullptr, L"OBJECTS");
        // The user's groups and layouts, an index AutoCAD keeps and an application's record.
        row(L"C", L"0,5,330,3,350,3,350,3,350,3,350", L"DICTIONARY", L"C", nullptr, nullptr,
            L"ACAD_GROUP\tACAD_LAYOUT\tOTHER\tACAD_INDEX", L"D,1A,50,51", nullptr, L"0");
        row(L"D", L"0,5,330", L"DICTIONARY", L"D", nullptr, nullptr, nullptr, nullptr, nullptr, L"C");
        row(L"51", L"0,5,330,3,350", L"DICTIONARY", L"51", nullptr, nullptr, L"SPATIAL", L"52", nullptr, L"C");
        row(L"52", L"0,5,330", L"SPATIAL_INDEX", L"52", nullptr, nullptr, nullptr, nullptr, nullptr, L"51");
        row(L"1A", L"0,5,330,3,350", L"DICTIONARY", L"1A", nullptr, nullptr, L"Layout1", L"1B", nullptr, L"C");
        row(L"1B", L"0,5,330", L"LAYOUT", L"1B", nullptr, nullptr, nullptr, nullptr, nullptr, L"1A");
        row(L"50", L"0,5,330", L"XRECORD", L"50", nullptr, nullptr, nullptr, nullptr, nullptr, L"C");
        row(L"40", L"0,5,330,3,360", L"DICTIONARY", L"40", nullptr, nullptr, L"ACAD_LAYERSTATES", nullptr, L"41", L"10");
        row(L"41", L"0,5,330", L"XRECORD", L"41", nullptr, nullptr, nullptr, nullptr, nullptr, L"40");
        row(L"42", L"0,5,330,3,360", L"DICTIONARY", L"42", nullptr, nullptr, L"MY_NOTES", nullptr, L"43", L"11");
        row(L"43", L"0,5,330", L"XRECORD", L"43", nullptr, nullptr, nullptr, nullptr, nullptr, L"42");
        // Expected in no table of the cases below: a leader style belongs to the user and is not
        // tagged by the snapshot rules.
        row(L"60", L"0,5", L"MLEADERSTYLE", L"60");
        // Visual styles: one for AutoCAD's own use, one a user may edit.
        row(L"63", L"0,5,291", L"VISUALSTYLE", L"63", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            L"1");
        row(L"64", L"0,5,291", L"VISUALSTYLE", L"64", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            L"0");
        // The two proxies differ in their class number: 501 is the raster variables class, which
        // is tagged, and 502 is MyClass, which is not.
        row(L"61", L"0,5,91", L"ACAD_PROXY_OBJECT", L"61", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, L"501");
        row(L"62", L"0,5,91", L"ACAD_PROXY_OBJECT", L"62", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, L"502");
        row(L"ZOBJECTS", L"0", L"ENDSEC");
        row(L"SACDSDATA", L"0,2", L"SECTION", nullptr, L"ACDSDATA");
        // Tagged by the name in its key, while XOther1, of the same type and section, stays
        // untagged.
        row(L"Xthumbnail_data1", L"0", L"ACDSRECORD");
        row(L"XOther1", L"0", L"ACDSRECORD");
        row(L"ZACDSDATA", L"0", L"ENDSEC");
        row(L"Z", L"0", L"EOF");
        scan();
    }
    int rowOf(const wchar_t* key)
    {
        // Walks the list along with the counter, so the result is a row number as the tag tables
        // use it; a key that is not there gives -1.
        const rblist* node = rows.getrbl();
        for (int r = 0; r < rows.count(); r++, node = node->next)
            if (CString(rbstring(node->rb)) == key)
                return r;
        return -1;
    }

    IRbl cols;
    IRbl rows;
};

TEST_F(SnapshotTags, RulesByFlag)
{
    drawing();
    // One byte for each row number, 1 for a deleted row, which is why it is sized by the row
    // count.
    CArray<unsigned char, unsigned char> deleted;
    deleted.SetSize(rows.count());
    // Nothing else marks MyClass as housekeeping, so its tag in the base case can come from this
    // entry alone.
    deleted[rowOf(L"LMyClass")] = 1;

    struct Case {
        const char* name;
        unsigned flags;
        bool base;
        std::map<unsigned __int64, std::wstring> handles; // the whole expected table
        std::map<std::wstring, std::wstring> rowsByKey;
    };
    // Both tables are compared whole, so a rule that tags too much fails just like one that tags
    // too little. The bits of the first case belong to no rule and must leave both empty.
    const Case cases[] = {
        {"no filter bits", 0x1 | 0x8000 | 0x10000, true, {}, {}},
        {"time only", 0x200, false, {}, {{L"$TDUPDATE", L"TIME"}}},
        {"extents and the viewport table", 0x20, false, {},
         {{L"$EXTMIN", L"VIEW"}, {L"8", L"VIEW"}, {L"29", L"VIEW"}, {L"ZVPORT", L"VIEW"}, {L"12", L"VIEW"}}},
        {"version", 0x10, false, {}, {{L"$LASTSAVEDBY", L"VER"}}},
        {"housekeeping classes of the drawing", 0x4, false, {},
         {{L"LAcDbSortentsTable", L"FSM"}, {L"Xthumbnail_data1", L"ACDSDATA"}}},
        {"deleted classes of the base", 0x4, true, {},
         {{L"LAcDbSortentsTable", L"FSM"}, {L"LMyClass", L"FSM"}, {L"Xthumbnail_data1", L"ACDSDATA"}}},
        // Groups, layouts and styles are the user's: only the index tree and AutoCAD's own visual style.
        {"dictionaries, tables and indexes", 0x2, false,
         {{0x51, L"ACAD_INDEX"}, {0x52, L"ACAD_INDEX"}, {0x40, L"ACAD_LAYERSTATES"}, {0x41, L"ACAD_LAYERSTATES"},
          {0x42, L"LAYER"}, {0x43, L"LAYER"}, {0x63, L"ACAD_VISUALSTYLE"}},
         {{L"$CMATERIAL", L"JSM"}, {L"13", L"TABLES"}, {L"40", L"ACAD_LAYERSTATES"}, {L"52", L"SPATIAL_INDEX"},
          {L"61", L"JSM"}}},
    };
    for (const Case& c : cases) {
        // Fresh tables for each case, so that a tag from one cannot stand in for a missing tag in
        // the next.
        DWPIDTAGS handles;
        DWPROWTAGS rowTags;
        Engine::patchTagSnapshot(c.flags, handles, rowTags, c.base ? &deleted : nullptr);
        std::map<unsigned __int64, std::wstring> gotHandles;
        // Tags are text pointers and would be compared by address; copied into strings, they
        // compare by content.
        for (const auto& h : handles) gotHandles[h.first] = h.second;
        std::map<std::wstring, std::wstring> gotRows;
        // Row numbers are turned back into keys, so the cases need no change when a row is added
        // to the drawing.
        for (const auto& r : rowTags) gotRows[(LPCWSTR)CString(rbstring(rblat(rows.getrbl(), r.first)->rb))] = r.second;
        EXPECT_EQ(c.handles, gotHandles) << c.name;
        EXPECT_EQ(c.rowsByKey, gotRows) << c.name;
    }
}

// A table whose end row is missing tags nothing rather than every row to the end of the snapshot.
TEST_F(SnapshotTags, OpenRangeTagsNothing)
{
    drawing(false);
    DWPIDTAGS handles;
    DWPROWTAGS rowTags;
    Engine::patchTagSnapshot(0x20, handles, rowTags, nullptr);
    // Five rows are tagged in the closed drawing. Without the end row the table's own rows drop
    // out, and the two that do not depend on the range remain.
    EXPECT_EQ(2u, rowTags.size());
    EXPECT_EQ(1u, rowTags.count(rowOf(L"$EXTMIN")));
    EXPECT_EQ(1u, rowTags.count(rowOf(L"12"))); // the navigation application id
    EXPECT_EQ(0u, rowTags.count(rowOf(L"29")));
}

TEST_F(SnapshotTags, DictionaryEntriesAndOwnedObjects)
{
    drawing();
    DWPIDTAGS tags;
    // The result is the number of objects tagged; an unknown name and a null one both give 0 and
    // add nothing.
    EXPECT_EQ(0, Engine::patchTagDictEntry(0, L"ACAD_NONE", tags, true));
    EXPECT_EQ(0, Engine::patchTagDictEntry(0, nullptr, tags, true));
    EXPECT_TRUE(tags.empty());
    EXPECT_EQ(1, Engine::patchTagDictEntry(0, L"acad_layout", tags, false));
    EXPECT_EQ(1u, tags.size());
    // Counts 1A again, though the call above tagged it already, and adds the layout 1B that it
    // owns.
    EXPECT_EQ(2, Engine::patchTagDictEntry(0, L"ACAD_LAYOUT", tags, true));
    // A dictionary other than the root is given by its handle: 40 is the extension dictionary of
    // layer 10.
    EXPECT_EQ(1, Engine::patchTagDictEntry(0x40, L"ACAD_LAYERSTATES", tags, true));
    EXPECT_STREQ(L"ACAD_LAYOUT", tags[0x1B]);
    EXPECT_STREQ(L"ACAD_LAYERSTATES", tags[0x41]);

    // The root dictionary owns D, 1A (with 1B), 50 and 51 (with 52); its own handle and owner are no
    // owned objects.
    DWPIDTAGS owned;
    // The walk starts from a row and not from a name, so the row's chain is looked up first.
    resbuf* root = nullptr;
    ASSERT_GE(CiMoxelDwgEngine::nrsearchKEY(L"C", false, &root), 0);
    EXPECT_TRUE(Engine::patchTagOwned(owned, root, L"ROOT"));
    // The six are D, 1A, 1B, 50, 51 and 52, which takes in the objects owned by 1A and 51.
    EXPECT_EQ(6u, owned.size());
    EXPECT_EQ(0u, owned.count(0xC));
    EXPECT_STREQ(L"ROOT", owned[0x1B]);
    EXPECT_TRUE(Engine::patchTagOwned(owned, nullptr, L"ROOT"));
}

// Owned trees: the walk stops once the list passed 32767 ids, and an ownership cycle ends.
TEST_F(SnapshotTags, OwnedTreeLimitAndCycles)
{
    // Gives count consecutive ids in hex, joined by commas: from 1000 they read 1000,1001 and so
    // on.
    auto list = [](int from, int count) {
        CString text, id;
        for (int i = 0; i < count; i++) {
            id.Format(i ? L",%X" : L"%X", from + i);
            text += id;
        }
        return text;
    };
    // One 350 for each id, so that .ordinals has as many places as the joined cell has fields.
    auto ordinals = [](int count) {
        CString text = L"0,5";
        for (int i = 0; i < count; i++) text += L",350";
        return text;
    };
    // Root C: entries BIG (100) and SMALL (200), and LOOP (300) which owns 301, which owns 300 back.
    row(L"SOBJECTS", L"0,2", L"SECTION", nullptr, L"OBJECTS");
    row(L"C", L"0,5,3,350,3,350,3,350", L"DICTIONARY", L"C", nullptr, nullptr, L"BIG\tSMALL\tLOOP", L"100,200,300");
    // BIG owns 200 dictionaries of 200 ids each: the walk stops after the 163rd of them, whose ids took
    // the list past 32767, so the later ones are listed but not tagged and no leaf is tagged.
    row(L"100", ordinals(200), L"DICTIONARY", L"100", nullptr, nullptr, nullptr, list(0x1000, 200));
    for (int i = 0; i < 200; i++) {
        CString key;
        key.Format(L"%X", 0x1000 + i);
        // The leaves start 0x1000 apart and each list has 200 of them, so no two dictionaries
        // share an id and the count stays exact.
        row(key, ordinals(200), L"DICTIONARY", key, nullptr, nullptr, nullptr, list(0x100000 + i * 0x1000, 200));
    }
    // SMALL owns 201 with 3 ids.
    row(L"200", L"0,5,350", L"DICTIONARY", L"200", nullptr, nullptr, nullptr, L"201");
    row(L"201", L"0,5,350,350,350", L"DICTIONARY", L"201", nullptr, nullptr, nullptr, L"30000,30001,30002");
    row(L"300", L"0,5,350", L"DICTIONARY", L"300", nullptr, nullptr, nullptr, L"301");
    // Points back to 300, so a walk that did not remember where it had been would go round without
    // end.
    row(L"301", L"0,5,350", L"DICTIONARY", L"301", nullptr, nullptr, nullptr, L"300");
    row(L"ZOBJECTS", L"0", L"ENDSEC");
    scan();

    DWPIDTAGS tags;
    // Counts 200, 201 and the three ids 30000 to 30002, which have no rows of their own but are
    // tagged as owned.
    EXPECT_EQ(5, Engine::patchTagDictEntry(0, L"SMALL", tags, true));
    EXPECT_STREQ(L"SMALL", tags[0x30002]);
    // The entry, its 200 dictionaries and 163 times 200 leaves make 32801. After 162 dictionaries
    // the count is 32601, still below the limit, and the next one passes it.
    EXPECT_EQ(1 + 200 + 163 * 200, Engine::patchTagDictEntry(0, L"BIG", tags, true));
    EXPECT_STREQ(L"BIG", tags[0x1000 + 162]);
    // The dictionaries are numbered from 0, so offset 162 is the 163rd and last one tagged, and
    // 163 the first one left out.
    EXPECT_EQ(0u, tags.count(0x1000 + 163));
    EXPECT_EQ(0u, tags.count(0x100000));
    // 300 and 301 are counted once each; meeting 300 again adds nothing.
    EXPECT_EQ(2, Engine::patchTagDictEntry(0, L"LOOP", tags, true));
    EXPECT_STREQ(L"LOOP", tags[0x301]);
}

} // namespace
