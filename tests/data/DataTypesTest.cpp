// The OLE DB type table and its lookups, and the defaults that complete a column description.
#include <gtest/gtest.h>

#include "CiMoxelOleDbEngine.h"
#include "iOleDbTypes.h"

#include <set>
#include <string>

namespace {

// Lets the cases use plain numbers, including modified types such as 0x4082 and values that are no
// type at all.
DBTYPEENUM t(int type)
{
    return static_cast<DBTYPEENUM>(type);
}

// Makes a null name comparable: a std::wstring must not be built from null, and comparing the
// pointers would compare addresses instead of text.
std::wstring text(const wchar_t* s)
{
    return s ? std::wstring(s) : std::wstring(L"(null)");
}

} // namespace

// The table's frame: the placeholder first, the unknown row last, then the null-named end.
TEST(OleDbTypes, TableFrame)
{
    EXPECT_EQ(text(L"<None>"), text(siOleDbInfo[0].name));
    // Rows 1 to 37 hold the real types. A row added to the table moves this one and the end row,
    // and the loop bound in EveryNameReadsBackAsItsType has to move with them.
    EXPECT_EQ(-1, static_cast<int>(siOleDbInfo[38].type));
    EXPECT_EQ(text(L"<Unknown>"), text(siOleDbInfo[38].name));
    EXPECT_EQ(nullptr, siOleDbInfo[39].name);
}

TEST(OleDbTypes, InfoByType)
{
    // For 0x4082 the low byte is 0x82, which is 130, so the WSTR row is found; 0x2003 gives 3 in
    // the same way. Type -1 yields null on request, although the unknown row itself carries -1.
    struct {
        int type;
        bool nullIfUnknown;
        const wchar_t* name; // nullptr: no row
    } cases[] = {
        {130, false, L"WSTR"},      {0x4082, false, L"WSTR"},  // by reference: the low byte counts
        {0x2003, false, L"I4"},     {14, false, L"DECIMAL"},   {145, false, L"DBTIME2"},
        {146, true, L"DBTIMESTAMPOFFSET"},
        {0, false, L"<Unknown>"},   {0, true, nullptr},        // type 0 is never the "<None>" row
        {15, false, L"<Unknown>"},  {15, true, nullptr},       {0x100, true, nullptr},
        {999, true, nullptr},       {-1, true, nullptr},
    };
    for (const auto& c : cases) {
        const IOLEDBINFO* info = iOleDbTypeGetInfo(t(c.type), c.nullIfUnknown);
        EXPECT_EQ(text(c.name), text(info ? info->name : nullptr)) << c.type << " " << c.nullIfUnknown;
    }
    const IOLEDBINFO* wstr = iOleDbTypeGetInfo(t(130), true);
    ASSERT_NE(nullptr, wstr);
    EXPECT_EQ(0x012u, wstr->typeFlags);
    EXPECT_EQ(5059, wstr->rbType);
    const IOLEDBINFO* numeric = iOleDbTypeGetInfo(t(131), true);
    ASSERT_NE(nullptr, numeric);
    EXPECT_EQ(itfFixedLength | itfPrecision | itfAsText, numeric->typeFlags);
    EXPECT_EQ(100, numeric->width);
    // The one-entry cache answers the same type with the same row, whatever was asked between.
    EXPECT_EQ(wstr, iOleDbTypeGetInfo(t(130), true));
    EXPECT_EQ(numeric, iOleDbTypeGetInfo(t(131), false));
    // A failed lookup between two good ones: the next line checks that it does not disturb the
    // answer for 131.
    EXPECT_EQ(nullptr, iOleDbTypeGetInfo(t(200), true));
    EXPECT_EQ(numeric, iOleDbTypeGetInfo(t(131), true));
}

TEST(OleDbTypes, NamesAndTypesByName)
{
    EXPECT_EQ(text(L"I4"), text(idbuNameOfOleDbType(t(3), false)));
    EXPECT_EQ(text(L"<Unknown>"), text(idbuNameOfOleDbType(t(200), false)));
    EXPECT_EQ(text(nullptr), text(idbuNameOfOleDbType(t(200), true)));
    // Case is ignored, but otherwise the name must match exactly: a DBTYPE_ prefix or a trailing
    // blank gives 0. So do null, an empty name and the two placeholder names, although those are
    // in the table.
    struct {
        const wchar_t* name;
        int type;
    } cases[] = {
        {L"wstr", 130}, {L"WSTR", 130}, {L"DBTYPE_WSTR", 0}, {L"<Unknown>", 0}, {L"<None>", 0},
        {L"DBTIMESTAMP", 135}, {L"DBTIME2", 145}, {L"", 0}, {nullptr, 0}, {L"I4 ", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.type, static_cast<int>(idbuOleDbTypeFromName(c.name))) << text(c.name);
}

// Every type's name reads back as that type: a column shown by its type name keeps its type.
TEST(OleDbTypes, EveryNameReadsBackAsItsType)
{
    // Leaves out the placeholder and the unknown row, whose names do not read back. The two checks
    // together require names and types to be unique, since a second row with the same name or type
    // would get the first one's answer.
    for (int row = 1; row < 38; ++row) {
        const IOLEDBINFO& info = siOleDbInfo[row];
        EXPECT_EQ(static_cast<int>(info.type), static_cast<int>(idbuOleDbTypeFromName(info.name)))
            << text(info.name);
        EXPECT_EQ(text(info.name), text(idbuNameOfOleDbType(info.type, true)));
    }
}

TEST(OleDbTypes, Numeric)
{
    // DECIMAL (14) has a row in the table but is not in this set, while 11, the boolean type, is.
    const std::set<int> numeric = {2, 3, 4, 5, 6, 11, 16, 17, 18, 19, 20, 21, 131, 139};
    for (int type = 0; type < 256; ++type)
        EXPECT_EQ(numeric.count(type) == 1, idbuIsNumeric(t(type))) << type;
    // The low byte is 3, a numeric type, but unlike iOleDbTypeGetInfo this check does not strip
    // the modifier.
    EXPECT_FALSE(idbuIsNumeric(t(0x4003))) << "a modified type is no number";
}

TEST(OleDbTypes, ColumnDefaults)
{
    // In item 91, 0x01 marks the bookmark, 0x10 a fixed length and 0x80 a long column. A date with
    // 0x91 and ordinal 2 ends with 0x10: it is neither a bookmark nor long. A missing ordinal
    // becomes -1, but a refused column gets no defaults at all, not even that.
    struct Case {
        const char* what;
        IRb column;
        // Asks for precision (280) and scale (281) to be removed where the type has no use for
        // them: text loses them, numeric keeps them.
        bool drop;
        bool result;
        IRb expected;
    } cases[] = {
        {"empty: a text of 50", IRb(), false, true, IRb(93, 50L, 90, -1L, 70, (short)130, 0)},
        {"bookmark I4", IRb(70, (short)3, 90, 0L, 0), false, true, IRb(70, (short)3, 90, 0L, 91, 0x11L, 0)},
        {"bytes: long, not fixed", IRb(70, (short)128, 91, 0x10L, 0), false, true,
         IRb(70, (short)128, 91, 0x80L, 90, -1L, 0)},
        {"date keeps fixed, drops long", IRb(70, (short)7, 91, 0x91L, 90, 2L, 0), false, true,
         IRb(70, (short)7, 91, 0x10L, 90, 2L, 0)},
        {"guid keeps its size", IRb(70, (short)72, 93, 16L, 0), false, true,
         IRb(70, (short)72, 93, 16L, 90, -1L, 91, 0x10L, 0)},
        {"text keeps its size", IRb(70, (short)129, 93, 8L, 0), false, true,
         IRb(70, (short)129, 93, 8L, 90, -1L, 0)},
        {"BSTR: only the bookmark rule", IRb(70, (short)8, 91, 0x81L, 90, 1L, 0), false, true,
         IRb(70, (short)8, 91, 0x80L, 90, 1L, 0)},
        {"xml: refused", IRb(70, (short)141, 93, 10L, 0), false, false, IRb(70, (short)141, 93, 10L, 0)},
        {"text by reference: refused", IRb(70, (short)0x4082, 0), false, false, IRb(70, (short)0x4082, 0)},
        {"no such type: refused", IRb(70, (short)15, 0), false, false, IRb(70, (short)15, 0)},
        {"text loses precision", IRb(70, (short)130, 93, 9L, 280, (short)5, 281, (short)2, 0), true, true,
         IRb(70, (short)130, 93, 9L, 90, -1L, 0)},
        {"numeric keeps precision", IRb(70, (short)131, 280, (short)5, 281, (short)2, 0), true, true,
         IRb(70, (short)131, 280, (short)5, 281, (short)2, 90, -1L, 91, 0x10L, 0)},
        {"precision kept without the drop", IRb(70, (short)130, 93, 9L, 280, (short)5, 0), false, true,
         IRb(70, (short)130, 93, 9L, 280, (short)5, 90, -1L, 0)},
    };
    for (Case& c : cases) {
        EXPECT_EQ(c.result, idbuSetColumnDefaults(&c.column, c.drop)) << c.what;
        // Goes code by code because the expected items are not always written in the order the
        // function leaves them.
        for (int code : {70, 90, 91, 93, 280, 281}) {
            // Presence is checked apart from the value, so a missing item cannot pass for one that
            // holds 0.
            EXPECT_EQ(c.expected.bfind(code), c.column.bfind(code)) << c.what << " code " << code;
            EXPECT_EQ(static_cast<long>(c.expected.find(code)), static_cast<long>(c.column.find(code)))
                << c.what << " code " << code;
        }
    }
}
