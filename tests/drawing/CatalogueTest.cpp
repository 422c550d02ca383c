// The DXF type catalogue: lookups without regard to case or section, and the table test.
#include <gtest/gtest.h>

#include "korvane.h"

#include <cwctype>
#include <string>

namespace {

// Asks for each type and compares the whole answer. The type alone decides it: LINE gives the same
// row under ENTITIES, under TABLES and with no section.
TEST(Catalogue, LookupIgnoresCaseAndSection)
{
    struct Case {
        const wchar_t* type;
        const wchar_t* section;
        int kind;
        int flags;
        const wchar_t* marker;
    };
    const Case cases[] = {
        {L"line", L"ENTITIES", kEntityGraphical, kEntityCommon, L"AcDbLine"},
        {L"LINE", L"TABLES", kEntityGraphical, kEntityCommon, L"AcDbLine"},
        {L"LINE", nullptr, kEntityGraphical, kEntityCommon, L"AcDbLine"},
        {L"ENDTAB", L"TABLES", kEntityTableMarker, kEntityCommon, L""},
        {L"TABLES", nullptr, kEntityTableMarker, 0, L""},
        {L"Layer", L"TABLES", kEntityTableRecord, kEntityCommon, L"AcDbLayerTableRecord"},
        {L"ACAD_PROXY_OBJECT", L"OBJECTS", kEntityObject, kEntityCommon | kEntityProxy, L"AcDbProxyObject"},
        {L"REGION", L"ENTITIES", kEntityGraphical, kEntityForeign, L""},
        {L"FIELDLIST", L"OBJECTS", kEntityObject, kEntityField, L"AcDbFieldList"},
        {L"ACDSRECORD", L"ACDSDATA", kEntityDataStore, 0, L""},
        {L"EOF", nullptr, kEntityEof, 0, L""},
        {L"DBCOLOR", L"OBJECTS", kEntityObject, 0, L"AcDbColor"},
    };
    for (const Case& c : cases) {
        const entity_info* info = get_entity_info(c.type, c.section);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->kind, c.kind) << c.type;
        EXPECT_EQ(info->flags, c.flags) << c.type;
        // A known type has a marker string even when it is empty, as for ENDTAB; a null marker
        // belongs to the row for unknown types.
        ASSERT_NE(info->marker, nullptr) << c.type;
        EXPECT_STREQ(info->marker, c.marker) << c.type;
    }
}

TEST(Catalogue, UnknownTypesAndHeaderVariablesGiveTheTerminatingRow)
{
    // The cast gives the list one element type, as a bare nullptr beside string literals would not
    // let it be deduced.
    for (const wchar_t* type : {static_cast<const wchar_t*>(nullptr), L"$HANDSEED", L"NOSUCHTYPE", L""}) {
        const entity_info* info = get_entity_info(type, L"ENTITIES");
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->kind, kEntityUnknown);
        EXPECT_EQ(info->flags, 0);
        // The answer itself is not null even for a null type, so a caller recognises an unknown
        // type by the null name in the row.
        EXPECT_EQ(info->name, nullptr);
        EXPECT_EQ(info->marker, nullptr);
    }
    // An unknown type asked before changes no later answer.
    EXPECT_EQ(get_entity_info(L"CIRCLE", L"ENTITIES")->kind, kEntityGraphical);
}

TEST(Catalogue, NamesAreFoundInAnyLetterCaseAndNothingElseMatches)
{
    const wchar_t* types[] = {L"LINE", L"ARC", L"CIRCLE", L"TEXT", L"MTEXT", L"INSERT", L"BLOCK",
                              L"ENDBLK", L"LAYER", L"LTYPE", L"STYLE", L"DICTIONARY", L"XRECORD",
                              L"3DFACE", L"ACAD_PROXY_ENTITY", L"BLOCKVISIBILITYPARAMETER", L"ACDSRECORD"};
    // The two rounds lower opposite letters and also change the section: LINE is asked as "lInE"
    // under ENTITIES, then as "LiNe" under BLOCKS. Digits and underscores pass through towlower
    // unchanged.
    for (int round = 0; round < 2; ++round)
        for (const wchar_t* type : types) {
            std::wstring asked(type);
            for (size_t i = round; i < asked.size(); i += 2) // every other letter in lower case
                asked[i] = static_cast<wchar_t>(towlower(asked[i]));
            const entity_info* info = get_entity_info(asked.c_str(), round ? L"BLOCKS" : L"ENTITIES");
            ASSERT_NE(info->name, nullptr) << asked;
            // The comparison minds case, so it also proves that the row carries the catalogue's
            // own upper-case spelling and not the text that was asked for.
            EXPECT_STREQ(info->name, type);
        }
    // Near names are unknown: a letter outside ASCII, a blank, a prefix, a longer name.
    for (const wchar_t* type : {L"LIN\u00c9", L"LINE ", L"LIN", L"LINES", L"CIRCLE\u0130"})
        EXPECT_EQ(get_entity_info(type, L"ENTITIES")->name, nullptr) << type;
}

TEST(Catalogue, TableRecordsAndMarkers)
{
    EXPECT_TRUE(get_entity_istbl(L"LAYER", nullptr, false));
    // The last argument decides whether the markers count too: TABLE is refused without it and
    // accepted with it, a record type such as LAYER passes without it, and LINE fails even with
    // it.
    EXPECT_FALSE(get_entity_istbl(L"TABLE", nullptr, false));
    EXPECT_TRUE(get_entity_istbl(L"TABLE", nullptr, true));
    EXPECT_TRUE(get_entity_istbl(L"ENDTAB", L"TABLES", true));
    EXPECT_FALSE(get_entity_istbl(L"LINE", L"ENTITIES", true));
}

} // namespace

// ---- Handle allocation and sample objects -------------------------------------------------------

TEST(Catalogue, AssignEntityHandleTakesTheSeedAndAdvancesIt)
{
    CString handle = L"keep", seed = L"1F";
    __int64 id = 0;
    // The old seed becomes the handle and the seed moves on by one in hexadecimal, 1F to 20; id
    // receives the same handle as a number.
    ASSERT_TRUE(assign_entity_handle(&handle, &seed, &id));
    EXPECT_EQ(handle, L"1F");
    EXPECT_EQ(seed, L"20");
    EXPECT_EQ(id, 0x1F);
    // The id is optional, and this call goes on from the seed the previous one left.
    ASSERT_TRUE(assign_entity_handle(&handle, &seed));
    EXPECT_EQ(handle, L"20");
    EXPECT_EQ(seed, L"21");
    // Ten hexadecimal digits need 40 bits, so this fails if the arithmetic is done in 32. The
    // lower-case seed also comes back in upper case, both as the handle and as the next seed.
    seed = L"fffffffffe";
    ASSERT_TRUE(assign_entity_handle(&handle, &seed));
    EXPECT_EQ(handle, L"FFFFFFFFFE");
    EXPECT_EQ(seed, L"FFFFFFFFFF");

    // Zero, empty text and text that is no hexadecimal number are refused as seeds. All three
    // arguments are given known values first, to show that a refusal writes to none of them.
    for (const wchar_t* bad : {L"0", L"", L"XYZ", L"-", L" "}) {
        handle = L"keep";
        seed = bad;
        id = 7;
        EXPECT_FALSE(assign_entity_handle(&handle, &seed, &id)) << bad;
        EXPECT_EQ(handle, L"keep");
        EXPECT_EQ(seed, bad);
        EXPECT_EQ(id, 7);
    }
    // A missing handle or seed pointer is refused before anything moves, so the seed is still 1F
    // after both calls.
    seed = L"1F";
    EXPECT_FALSE(assign_entity_handle(nullptr, &seed));
    EXPECT_FALSE(assign_entity_handle(&handle, nullptr));
    EXPECT_EQ(seed, L"1F");
}

// One expected item of a sample: group code and its text form ("x,y,z" for points).
struct Item {
    short code;
    const wchar_t* text;
};

// The group code is reduced to its basic type first, because that tells which member of the value
// union is filled. %g drops trailing zeros, so the point (1, 0, 0) reads "1,0,0". A type not
// handled here gives "?", which none of the expected texts equals, so the item fails.
CString itemText(const resbuf* rb)
{
    CString text;
    switch (dxftypebasic(rb->type)) {
    case RT3DPOINT:
        text.Format(L"%g,%g,%g", rb->value.point[0], rb->value.point[1], rb->value.point[2]);
        break;
    case RTREAL: text.Format(L"%g", rb->value.real); break;
    case RTSHORT: text.Format(L"%d", rb->value.i16); break;
    case RTLONG: text.Format(L"%d", rb->value.i32); break;
    case RTSTR: text = rb->value.text; break;
    default: text = L"?"; break;
    }
    return text;
}

// Walks the chain and the expected items side by side, comparing code and text. A chain that ends
// early stops only this helper, since ASSERT returns from the function it stands in; the caller
// goes on and releases the chain, which stays its own.
void expectSample(const resbuf* chain, std::initializer_list<Item> items, const char* what)
{
    const resbuf* rb = chain;
    int i = 0;
    for (const Item& item : items) {
        ASSERT_NE(rb, nullptr) << what << " ends before item " << i;
        EXPECT_EQ(rb->type, item.code) << what << " item " << i;
        EXPECT_EQ(itemText(rb), item.text) << what << " item " << i;
        rb = rb->next;
        ++i;
    }
    // After the last expected item the chain must be at its end, otherwise the sample has extra
    // groups.
    EXPECT_EQ(rb, nullptr) << what << " has more than " << i << " items";
}

// The short head is 0, 5, 100, 8 and the type's own 100 marker; the full form adds 67 before the
// layer. SEQEND has no marker of its own and ends after the layer, while an unknown type gets an
// empty one. BLOCK_RECORD has no 67 even in the full form, and AcDbSymbolTableRecord replaces
// AcDbEntity.
TEST(Catalogue, SampleObjectsHaveTheHeadAndTheChosenTemplate)
{
    resbuf* line = get_entity_new(L"line", false);
    expectSample(line, {{0, L"LINE"}, {5, L""}, {100, L"AcDbEntity"}, {8, L"0"}, {100, L"AcDbLine"},
                        {10, L"0,0,0"}, {11, L"1,0,0"}}, "LINE");
    iads_relrb(line);
    line = get_entity_new(L"LINE", true);
    expectSample(line, {{0, L"LINE"}, {5, L""}, {100, L"AcDbEntity"}, {67, L"0"}, {8, L"0"},
                        {100, L"AcDbLine"}, {10, L"0,0,0"}, {11, L"1,0,0"}, {39, L"0"}, {210, L"0,0,1"}},
                 "full LINE");
    iads_relrb(line);

    resbuf* seqend = get_entity_new(L"SEQEND", false);
    expectSample(seqend, {{0, L"SEQEND"}, {5, L""}, {100, L"AcDbEntity"}, {8, L"0"}}, "SEQEND");
    iads_relrb(seqend);

    resbuf* unknown = get_entity_new(L"myobject", true);
    expectSample(unknown, {{0, L"MYOBJECT"}, {5, L""}, {100, L"AcDbEntity"}, {67, L"0"}, {8, L"0"}, {100, L""}},
                 "unknown type");
    iads_relrb(unknown);

    resbuf* record = get_entity_new(L"BLOCK_RECORD", true);
    expectSample(record, {{0, L"BLOCK_RECORD"}, {5, L""}, {100, L"AcDbSymbolTableRecord"}, {8, L"0"},
                          {100, L"AcDbBlockTableRecord"}, {2, L"blockname"}, {70, L"0"}, {280, L"1"}, {281, L"0"}},
                 "BLOCK_RECORD");
    iads_relrb(record);

    resbuf* arc = get_entity_new(L"ARC", false);
    expectSample(arc, {{0, L"ARC"}, {5, L""}, {100, L"AcDbEntity"}, {8, L"0"}, {100, L"AcDbCircle"},
                       {10, L"0,0,0"}, {40, L"1"}, {100, L"AcDbArc"}, {50, L"0"}, {51, L"180"}}, "ARC");
    iads_relrb(arc);
}

TEST(Catalogue, SampleTemplatesHaveTheirGroupCounts)
{
    struct Case {
        const wchar_t* type;
        bool full;
        // Written as a sum whose first term is the head, 5 groups in the short form and 6 in the
        // full one, followed by the parts of the template. The full LWPOLYLINE is 6 + 5 + 4 * 5 +
        // 1 = 32 groups.
        int items;       // head included
    };
    const Case cases[] = {
        {L"SPLINE", false, 5 + 7 + 24 + 20},
        {L"HELIX", true, 6 + 7 + 24 + 20 + 11},
        {L"MESH", false, 5 + 4 + 5 + 1 + 24 + 1 + 18 + 1 + 1},
        {L"MESH", true, 6 + 4 + 5 + 1 + 24 + 1 + 18 + 1 + 9 + 1},
        {L"LWPOLYLINE", false, 5 + 1 + 4},
        {L"LWPOLYLINE", true, 6 + 5 + 4 * 5 + 1},
        {L"HATCH", false, 5 + 30},
        {L"WIPEOUT", false, 5 + 4 + 1 + 5},
        {L"WIPEOUT", true, 6 + 1 + 4 + 6 + 1 + 1 + 5},
    };
    for (const Case& c : cases) {
        resbuf* chain = get_entity_new(c.type, c.full);
        // Only the length is compared, so a wrong code or value inside these longer templates
        // would pass here.
        EXPECT_EQ(rblen(chain), c.items) << c.type << (c.full ? " full" : "");
        iads_relrb(chain);
    }
}

TEST(Catalogue, VertexSamplesWalkRoundTheSquareAfterAPolyline)
{
    iads_relrb(get_entity_new(L"VERTEX", false)); // the counter is somewhere; POLYLINE resets it
    iads_relrb(get_entity_new(L"POLYLINE", false));
    // The first corner comes again as the fifth, which shows the counter wrapping after four
    // vertices. Without the POLYLINE before it, the walk would start wherever earlier samples had
    // left off.
    const wchar_t* corners[] = {L"0,0,0", L"1,0,0", L"1,1,0", L"0,1,0", L"0,0,0"};
    for (const wchar_t* corner : corners) {
        resbuf* vertex = get_entity_new(L"VERTEX", false);
        resbuf* point = rbfind(vertex, 10);
        ASSERT_NE(point, nullptr);
        // The point is part of the vertex chain, so it has to be read before the chain is
        // released.
        EXPECT_EQ(itemText(point), corner);
        iads_relrb(vertex);
    }
}
