// The DXF type catalogue: lookups without regard to case or section, and the table test.
#include <gtest/gtest.h>

#include "korvane.h"

namespace {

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
        ASSERT_NE(info->marker, nullptr) << c.type;
        EXPECT_STREQ(info->marker, c.marker) << c.type;
    }
}

TEST(Catalogue, UnknownTypesAndHeaderVariablesGiveTheTerminatingRow)
{
    for (const wchar_t* type : {static_cast<const wchar_t*>(nullptr), L"$HANDSEED", L"NOSUCHTYPE", L""}) {
        const entity_info* info = get_entity_info(type, L"ENTITIES");
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->kind, kEntityUnknown);
        EXPECT_EQ(info->flags, 0);
        EXPECT_EQ(info->name, nullptr);
        EXPECT_EQ(info->marker, nullptr);
    }
    // An unknown type cached under a section does not shadow a known one afterwards.
    EXPECT_EQ(get_entity_info(L"CIRCLE", L"ENTITIES")->kind, kEntityGraphical);
}

TEST(Catalogue, CacheAnswersLikeTheCatalogueAcrossManyTypes)
{
    // More distinct requests than cache slots, repeated: every answer must stay right.
    const wchar_t* types[] = {L"LINE", L"ARC", L"CIRCLE", L"TEXT", L"MTEXT", L"INSERT", L"BLOCK",
                              L"ENDBLK", L"LAYER", L"LTYPE", L"STYLE", L"DICTIONARY", L"XRECORD"};
    for (int round = 0; round < 3; ++round)
        for (const wchar_t* type : types) {
            const entity_info* info = get_entity_info(type, round % 2 ? L"BLOCKS" : L"ENTITIES");
            ASSERT_NE(info->name, nullptr);
            EXPECT_STREQ(info->name, type);
        }
}

TEST(Catalogue, TableRecordsAndMarkers)
{
    EXPECT_TRUE(get_entity_istbl(L"LAYER", nullptr, false));
    EXPECT_FALSE(get_entity_istbl(L"TABLE", nullptr, false));
    EXPECT_TRUE(get_entity_istbl(L"TABLE", nullptr, true));
    EXPECT_TRUE(get_entity_istbl(L"ENDTAB", L"TABLES", true));
    EXPECT_FALSE(get_entity_istbl(L"LINE", L"ENTITIES", true));
}

} // namespace
