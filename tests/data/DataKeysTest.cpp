// Index entries of column descriptions, the choice of update keys on column sets, and the checks of
// grid columns before a read.
#include <gtest/gtest.h>

#include "CiMoxelEngine.h"
#include "CiMoxelOleDbEngine.h"
#include "MessageCapture.h"
#include "PrintMessage.h"
#include "iOleDbIndex.h"

#include <string>
#include <vector>

namespace {

// A table column as a data source describes it: name, column-id name, type and ordinal.
IRb column(const wchar_t* name, long ordinal, short type = 130)
{
    // Items are pairs of code and value, and the final 0 ends the list. Codes 1 and 5 get the same
    // name, so a column made here already agrees with itself when its two names are compared.
    return IRb(1, name, 5, name, 70, type, 90, ordinal, 0);
}

// Appends an index entry (name, ordinal in the index, primary, unique) to a column.
IRb indexed(IRb col, const wchar_t* index, long ordinal, bool primary = false, bool unique = false)
{
    // Codes 415, 450, 451 and 452 together make one index entry. They are appended, not set, so
    // nested calls give one column several entries: in the first test below A is in both PK and
    // ux.
    col += IRb(415, index, 450, ordinal, 451, (short)primary, 452, (short)unique, 0);
    return col;
}

// Adds a single short item, used below for the auto-increment (290), unique (291) and key column
// (292) flags. A value of 0 leaves the item present but false, which is a different input from a
// column without the item.
IRb with(IRb col, short code, short value)
{
    col += IRb(code, value, 0);
    return col;
}

// Keeps the order of the arguments. The key and index functions answer with zero-based rows of
// this list, not with the columns' ordinals, so the order written in a case decides the numbers it
// expects.
IRbl table(std::initializer_list<IRb> columns)
{
    IRbl list;
    for (const IRb& c : columns)
        list.append(c);
    return list;
}

// An empty array gives an empty range, so "no keys" compares equal to {}.
std::vector<int> list(const CArray<int>& keys)
{
    return std::vector<int>(keys.GetData(), keys.GetData() + keys.GetSize());
}

// The unsigned rows become int so that they compare with the same kind of brace list as the keys
// above.
std::vector<int> list(const CUIntArray& rows)
{
    std::vector<int> out;
    for (INT_PTR i = 0; i < rows.GetSize(); ++i)
        out.push_back(static_cast<int>(rows[i]));
    return out;
}

// Copies the captured messages in order without clearing them. A test that loops over cases has to
// clear the capture itself, or the lines of earlier cases would count as well.
std::vector<std::wstring> printed()
{
    std::vector<std::wstring> out;
    for (const CString& m : kvtest::MessageCapture::messages())
        out.push_back(m.GetString());
    return out;
}

// The engine's key switches off and no error remembered from an earlier case.
struct KeyCase : ::testing::Test {
    kvtest::MessageCapture capture;
    void SetUp() override
    {
        // Both switches are static, so they outlast a fixture object and have to be put into a
        // known state before each test.
        CiMoxelEngine::bAllowBookmarks = CiMoxelEngine::bAllowNaturalOrder = false;
        PrintError(0, nullptr);
    }
    // BestKeyOnColumnSets ends with a case that turns both switches on; without this reset they
    // would stay on for tests outside this fixture.
    void TearDown() override { CiMoxelEngine::bAllowBookmarks = CiMoxelEngine::bAllowNaturalOrder = false; }
};

} // namespace

TEST(OleDbIndex, NamesAndInfo)
{
    // PK is spread over A (ordinal 2) and B (ordinal 1), while ux on A and UX on C differ only in
    // case. Gap has ordinals 1 and 3 with no 2, and Dup has ordinal 1 twice, so neither forms a
    // proper sequence.
    IRbl cols = table({
        indexed(indexed(column(L"A", 1), L"PK", 2, true), L"ux", 1, false, true),
        indexed(column(L"B", 2), L"PK", 1, true),
        indexed(column(L"C", 3), L"UX", 1, false, true),
        indexed(IRb(6, L"Formula", 0), L"Ghost", 1), // no type: no entries
        indexed(indexed(column(L"D", 4), L"Gap", 1), L"Dup", 1),
        indexed(indexed(column(L"E", 5), L"Gap", 3), L"Dup", 1),
    });
    CStringArray names;
    ASSERT_TRUE(iOleDbIndexNames(&names, cols));
    std::vector<std::wstring> got;
    for (INT_PTR i = 0; i < names.GetSize(); ++i)
        got.push_back(names[i].GetString());
    // Names come in the order they are first met: PK and ux from A, then Gap and Dup from D. UX on
    // C counts as a repeat of ux, and Ghost is passed over because its column has no type.
    EXPECT_EQ((std::vector<std::wstring>{L"PK", L"ux", L"Gap", L"Dup"}), got) << "names once, case ignored";

    CUIntArray rows;
    // Both flags start as the opposite of what PK should give, so the checks below fail if the
    // call does not write them.
    bool primary = false, unique = true;
    ASSERT_TRUE(iOleDbIndexInfo(&rows, &primary, &unique, nullptr, L"PK", cols));
    // B is row 1 and has index ordinal 1, A is row 0 and has index ordinal 2, hence 1 before 0.
    EXPECT_EQ((std::vector<int>{1, 0}), list(rows)) << "in index order";
    EXPECT_TRUE(primary);
    EXPECT_FALSE(unique);
    // Although the name list merged ux and UX, this lookup finds only C, which is row 2. The rows
    // left from PK are replaced, not added to.
    ASSERT_TRUE(iOleDbIndexInfo(&rows, &primary, &unique, nullptr, L"UX", cols));
    EXPECT_EQ((std::vector<int>{2}), list(rows)) << "entry names compare with case";
    EXPECT_TRUE(unique);
    // The names fail for different reasons: a gap in the ordinals, an ordinal used twice, a column
    // without type, a name no column has, and an empty name. The 7 is put in first to show that a
    // failed lookup does not touch the caller's array.
    for (const wchar_t* bad : {L"Gap", L"Dup", L"Ghost", L"None", L""}) {
        rows.RemoveAll();
        rows.Add(7);
        EXPECT_FALSE(iOleDbIndexInfo(&rows, nullptr, nullptr, nullptr, bad, cols)) << bad;
        EXPECT_EQ((std::vector<int>{7}), list(rows)) << bad << ": rows left as they were";
    }
    // Without any index entry the answer is false, and the output list may be null.
    EXPECT_FALSE(iOleDbIndexNames(nullptr, table({column(L"A", 1)})));
}

TEST_F(KeyCase, BestKeyOnColumnSets)
{
    // The first case also has a unique flag on C, yet the primary key wins. Its keys are {1, 0}
    // because B comes first in the index, whereas key column flags follow the column order. A
    // bookmark is the column with ordinal 0, and it is passed over as a unique column even when
    // flagged as one.
    struct Case {
        const char* what;
        IRbl columns;
        int mode;
        bool bookmarks, naturalOrder;
        bool found;
        // Stays 0 in the cases where no key is found. A row number is a found key too, but one
        // with an empty key list, so found and keys have to be checked separately.
        int chosen;
        std::vector<int> keys;
    } cases[] = {
        {"primary key index, in index order",
         table({indexed(column(L"A", 1), L"PK", 2, true), indexed(column(L"B", 2), L"PK", 1, true),
                with(column(L"C", 3), 291, 1)}),
         0, false, false, true, ufPrimaryKey, {1, 0}},
        {"key column flags, in column order",
         table({column(L"A", 1), with(column(L"B", 2), 292, 1), with(column(L"C", 3), 292, 1)}), 0, false, false,
         true, ufPrimaryKey, {1, 2}},
        {"a key flag on a column without type", table({with(IRb(6, L"L", 0), 292, 1), column(L"A", 1)}), 0, false,
         false, false, 0, {}},
        {"unique column", table({column(L"A", 1), with(column(L"B", 2), 291, 1)}), 0, false, false, true,
         ufUniqueColumn, {1}},
        {"auto-increment column", table({with(column(L"A", 1), 290, 1), column(L"B", 2)}), 0, false, false, true,
         ufUniqueColumn, {0}},
        {"a false unique flag", table({with(column(L"A", 1), 291, 0)}), 0, false, false, false, 0, {}},
        {"the bookmark is no unique column", table({with(column(L"Bm", 0), 291, 1), column(L"A", 1)}), 0, false,
         false, false, 0, {}},
        {"unique index",
         table({column(L"A", 1), indexed(column(L"B", 2), L"UX", 1, false, true),
                indexed(column(L"C", 3), L"IX", 1)}),
         0, false, false, true, ufUniqueIndex, {1}},
        {"a plain index is no key", table({indexed(column(L"A", 1), L"IX", 1)}), 0, false, false, false, 0, {}},
        {"bookmark only when allowed", table({column(L"Bm", 0), column(L"A", 1)}), 0, false, false, false, 0, {}},
        {"bookmark allowed", table({column(L"A", 1), column(L"Bm", 0)}), 0, true, false, true, ufBookmark, {1}},
        {"bookmark hidden by the mode", table({column(L"Bm", 0), column(L"A", 1)}), ufNoBookmarkOrdinal, true,
         false, false, 0, {}},
        {"row number when allowed", table({column(L"A", 1)}), 0, true, true, true, ufRowNumber, {}},
    };
    for (Case& c : cases) {
        // Set from the case each time, because the switches are static and would otherwise carry
        // over from the case before.
        CiMoxelEngine::bAllowBookmarks = c.bookmarks;
        CiMoxelEngine::bAllowNaturalOrder = c.naturalOrder;
        CArray<int> keys;
        // A stale entry that has to be gone afterwards, also when no key is found.
        keys.Add(99);
        // Starts as a nonzero flag, so a failed choice must visibly set it back to 0.
        eUpdateFlag chosen = ufBookmark;
        EXPECT_EQ(c.found, CiMoxelOleDbEngine::chooseBestKey(&keys, &chosen, c.columns, eUpdateFlag(c.mode)))
            << c.what;
        EXPECT_EQ(c.chosen, static_cast<int>(chosen)) << c.what;
        EXPECT_EQ(c.keys, list(keys)) << c.what;
    }
    EXPECT_TRUE(printed().empty()) << "the best key prints nothing";
}

TEST_F(KeyCase, KeysNotNeeded)
{
    // ID is unique and could serve as a key on both sides, so the empty results below come from
    // the mode and not from a lack of candidates.
    IRbl cols = table({with(column(L"ID", 1), 291, 1)});
    // The last two modes show that the append and new table flags decide even when combined with
    // others. The int casts give the list one element type, since flags joined by | are already
    // int here.
    for (int mode : {int(ufRowNumber), int(ufAppendAll), ufNewTable | ufPrimaryKey, ufAppendAll | ufWrite}) {
        CArray<int> grid, data;
        grid.Add(5);
        data.Add(5);
        // True with empty arrays means that the update can go ahead without keys. A caller must
        // not read true as a promise that there is at least one key column.
        EXPECT_TRUE(CiMoxelOleDbEngine::chooseKeys(&grid, &data, cols, cols, eUpdateFlag(mode), nullptr, false,
                                                   nullptr))
            << mode;
        EXPECT_EQ(0, grid.GetSize()) << mode;
        EXPECT_EQ(0, data.GetSize()) << mode;
    }
    EXPECT_TRUE(printed().empty());
}

// Grid columns carry the data columns' names; a column the grid lacks cannot pair.
TEST_F(KeyCase, PairedKeysAndWhatIsPrinted)
{
    // In these tables ID is row 1, while in gridPlain it is row 0. Pairing goes by name, so a key
    // on ID gives grid key 0 and data key 1 when gridPlain meets one of them.
    const IRbl plain = table({column(L"Code", 1), column(L"ID", 2)});
    const IRbl uniqueId = table({column(L"Code", 1), with(column(L"ID", 2), 291, 1)});
    const IRbl primaryId = table({column(L"Code", 1), indexed(column(L"ID", 2), L"PK", 1, true)});
    const IRbl primaryOther = table({indexed(column(L"Serial", 1), L"PK", 1, true), column(L"ID", 2)});
    // The grid holds the table's columns in another order.
    const IRbl gridPlain = table({column(L"ID", 2), column(L"Code", 1)});
    // The grid's own key is tried first, and one found on the data side is printed with
    // "(External)". An explicit mode does not fall back to another kind: asking for a unique index
    // fails although ID is a unique column. The name "code" finds Code regardless of case and is
    // printed as the column spells it.
    struct Case {
        const char* what;
        // References to the tables above, which therefore have to be declared before the cases and
        // outlive them.
        const IRbl &grid, &data;
        int mode;
        const wchar_t* name;
        bool result;
        std::vector<int> gridKeys, dataKeys;
        std::vector<std::wstring> lines;
    } cases[] = {
        {"grid key", uniqueId, plain, 0, nullptr, true, {1}, {1}, {L"Key (Unique Column): ID."}},
        {"external key", gridPlain, primaryId, 0, nullptr, true, {0}, {1}, {L"Key (PrimaryKey): ID (External)."}},
        {"external key missing in the grid", gridPlain, primaryOther, 0, nullptr, false, {}, {},
         {L"Key (PrimaryKey): Serial (External).",
          L"Cannot match PrimaryKey key columns: (Serial) (External) Key column is missing in the grid.",
          L"Update Key not available."}},
        {"grid key missing in the data", primaryOther, plain, 0, nullptr, false, {}, {},
         {L"Key (PrimaryKey): Serial.",
          L"Cannot match PrimaryKey key columns: (Serial) Key column is missing in the data source.",
          L"Update Key not available."}},
        {"no key", plain, plain, 0, nullptr, false, {}, {},
         {L"Key (<Automatic>): <None>.", L"Update Key not available."}},
        {"named column", plain, plain, ufUniqueColumn | ufWrite, L"code", true, {0}, {0},
         {L"Key (Unique Column): Code."}},
        {"explicit mode found on the data side", gridPlain, uniqueId, ufUniqueColumn, nullptr, true, {0}, {1},
         {L"Key (Unique Column): ID (External)."}},
        {"explicit mode without a key", uniqueId, uniqueId, ufUniqueIndex, nullptr, false, {}, {},
         {L"Key (Unique Index): <None>.", L"Update Key not available."}},
    };
    for (Case& c : cases) {
        kvtest::MessageCapture::messages().clear();
        PrintError(0, nullptr);
        CArray<int> grid, data;
        // The false asks for printed messages, and the null after it means that no text is handed
        // back.
        EXPECT_EQ(c.result, CiMoxelOleDbEngine::chooseKeys(&grid, &data, c.grid, c.data, eUpdateFlag(c.mode), c.name,
                                                           false, nullptr))
            << c.what;
        // A key that cannot be paired leaves both arrays empty, never just one side filled.
        EXPECT_EQ(c.gridKeys, list(grid)) << c.what;
        EXPECT_EQ(c.dataKeys, list(data)) << c.what;
        // Compares the complete output, so an extra line or a changed order fails as well as a
        // wrong text.
        EXPECT_EQ(c.lines, printed()) << c.what;
    }
}

// The announced bookmark is the key it announces; without one on the data side the pair is refused,
// and a bookmark hidden by the mode is neither announced nor used.
TEST_F(KeyCase, BookmarkNoticeInAutomaticMode)
{
    const std::wstring notice =
        L"Cannot automatically identify a primary key or unique column. Using a bookmark (may not be reliable).";
    // The fixture leaves both switches off, and still automatic mode takes the bookmark here after
    // giving the notice. This differs from chooseBestKey, which finds nothing for such columns
    // unless bookmarks are allowed.
    const IRbl grid = table({column(L"Bm", 0), column(L"A", 1)});
    const IRbl plain = table({column(L"A", 1)});
    struct Case {
        const char* what;
        const IRbl& data;
        int mode;
        bool ok;
        std::vector<int> gridKeys, dataKeys;
        // The notice comes before the key line and is printed even when the pairing then fails,
        // because the grid's key is chosen before the data side is searched for it.
        std::vector<std::wstring> lines;
    } cases[] = {
        {"bookmark on both sides", grid, 0, true, {0}, {0}, {notice, L"Key (Bookmark): Bm."}},
        {"no bookmark in the data", plain, 0, false, {}, {},
         {notice, L"Key (Bookmark): Bm.",
          L"Cannot match Bookmark key columns: (Bm) Key column is missing in the data source.",
          L"Update Key not available."}},
        {"bookmark hidden", grid, ufNoBookmarkOrdinal, false, {}, {},
         {L"Key (<Automatic>): <None>.", L"Update Key not available."}},
    };
    for (const Case& c : cases) {
        kvtest::MessageCapture::messages().clear();
        CArray<int> gridKeys, dataKeys;
        EXPECT_EQ(c.ok, CiMoxelOleDbEngine::chooseKeys(&gridKeys, &dataKeys, grid, c.data, eUpdateFlag(c.mode),
                                                       nullptr, false, nullptr))
            << c.what;
        EXPECT_EQ(c.gridKeys, list(gridKeys)) << c.what;
        EXPECT_EQ(c.dataKeys, list(dataKeys)) << c.what;
        EXPECT_EQ(c.lines, printed()) << c.what;
    }
}

TEST_F(KeyCase, QuietGivesTheMismatchToTheCaller)
{
    const IRbl gridPlain = table({column(L"ID", 2), column(L"Code", 1)});
    const IRbl primaryOther = table({indexed(column(L"Serial", 1), L"PK", 1, true), column(L"ID", 2)});
    CArray<int> grid, data;
    // Old text that a mismatch must replace, not extend.
    CString message = L"old";
    EXPECT_FALSE(CiMoxelOleDbEngine::chooseKeys(&grid, &data, gridPlain, primaryOther, eUpdateFlag(0), nullptr, true,
                                                &message));
    // Only the reason for the mismatch is handed over. The lines naming the key and saying that no
    // update key is available, printed when not quiet, are not part of it.
    EXPECT_EQ(CString(L"Cannot match PrimaryKey key columns: (Serial) (External) Key column is missing in the grid."),
              message);
    EXPECT_TRUE(printed().empty());
    message = L"old";
    // The same table on both sides always pairs. Since the message keeps its old text then, a
    // caller has to go by the return value and not by whether the message is empty.
    EXPECT_TRUE(CiMoxelOleDbEngine::chooseKeys(&grid, &data, primaryOther, primaryOther, eUpdateFlag(0), nullptr, true,
                                               &message));
    EXPECT_EQ(CString(L"old"), message) << "a match leaves the message alone";
}

TEST(PrepareColumnsForRead, ChecksDataNamesAndNamesTheOthers)
{
    // A column with a data ordinal such as 1, 2 or 3 must have matching names in 1 and 5, and is
    // not altered if they differ. With ordinal -1, -2 or none, item 5 is set from item 1,
    // replacing an old name if there is one. Ordinal 0 is exempt from both, and a column without
    // item 1 gains nothing.
    struct Case {
        const char* what;
        IRb column;
        IRb expected;
        const wchar_t* error;
    } cases[] = {
        {"matching names, case ignored", IRb(1, L"a", 5, L"A", 90, 1L, 0), IRb(1, L"a", 5, L"A", 90, 1L, 0), L""},
        {"renamed data column", IRb(1, L"A", 5, L"B", 90, 2L, 0), IRb(1, L"A", 5, L"B", 90, 2L, 0),
         L"Column names [A] and [B] do not match (ordinal 2)."},
        {"no column-id name", IRb(1, L"A", 90, 3L, 0), IRb(1, L"A", 90, 3L, 0),
         L"Column names [A] and [] do not match (ordinal 3)."},
        {"default ordinal takes its name", IRb(1, L"X", 5, L"Old", 90, -1L, 0), IRb(1, L"X", 5, L"X", 90, -1L, 0),
         L""},
        {"no data ordinal takes its name", IRb(1, L"X", 90, -2L, 0), IRb(1, L"X", 90, -2L, 5, L"X", 0), L""},
        {"absent ordinal takes its name", IRb(1, L"X", 6, L"L", 0), IRb(1, L"X", 6, L"L", 5, L"X", 0), L""},
        {"a plain column stays as it is", IRb(6, L"Formula", 77, (short)2, 0), IRb(6, L"Formula", 77, (short)2, 0),
         L""},
        {"the bookmark is left alone", IRb(1, L"Bm", 5, L"other", 90, 0L, 0), IRb(1, L"Bm", 5, L"other", 90, 0L, 0),
         L""},
    };
    for (Case& c : cases) {
        ASSERT_FALSE(c.column.isempty()) << c.what;
        // The message is static and collects text. Starting with "earlier." shows that a mismatch
        // is added after what is there, and that a success adds nothing.
        CiMoxelEngine::m_sDelayedErrorMessage = L"earlier.";
        IRbl columns = table({c.column});
        // An empty error text in the case stands for an expected result of true.
        EXPECT_EQ(*c.error == 0, CiMoxelOleDbEngine::PrepareColumnsForRead(&columns)) << c.what;
        EXPECT_EQ(CString(L"earlier.") + c.error, CiMoxelEngine::m_sDelayedErrorMessage) << c.what;
        EXPECT_TRUE(columns.getatk(0) == c.expected) << c.what;
    }
    // Every mismatch is reported, one after the other.
    CiMoxelEngine::m_sDelayedErrorMessage.Empty();
    // Rows 0 and 2 have mismatching names; row 1 between them only needs its column-id name filled
    // in.
    IRbl two = table({IRb(1, L"A", 5, L"B", 90, 1L, 0), IRb(1, L"C", 90, -1L, 0), IRb(1, L"D", 5, L"E", 90, 2L, 0)});
    EXPECT_FALSE(CiMoxelOleDbEngine::PrepareColumnsForRead(&two));
    // The texts are joined without a separator; only the full stop of each one parts them.
    EXPECT_EQ(CString(L"Column names [A] and [B] do not match (ordinal 1).Column names [D] and [E] do not match "
                      L"(ordinal 2)."),
              CiMoxelEngine::m_sDelayedErrorMessage);
    // Row 1 is completed although row 0 had already failed, so the columns can be changed even
    // when the call returns false.
    EXPECT_EQ(CString(L"C"), CString(two.getatk(1).find(5)));
    // Clears the static message so that its text does not reach later tests.
    CiMoxelEngine::m_sDelayedErrorMessage.Empty();
}
