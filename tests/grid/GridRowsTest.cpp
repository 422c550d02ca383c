// The row operations of the core grid layer on small row tables: comparison and sort, join in its
// modes, collate, filter, the column data comparisons, cell selections and row blocks, the checks
// of script-given input, a join cancelled with Escape, and a real snapshot sorted, filtered and
// joined back.
#include <gtest/gtest.h>
#include "CiAutomationTracker.h"
#include "CiCommandTracker.h"
#include "CiMoxelAgent.h"
#include "CiMoxelEngine.h"
#include "CiMoxelOleDbEngine.h"
#include "CiMoxelRblUtil.h"
#include "MoxelDxfReader.h"
#include "TestSupport.h"
#include "kvmodal.h"
#include "rblist.h"
#include "rbutil.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using Util = CiMoxelRblUtil;

// The callback set in Messages captures nothing, so it has no object to write to and the texts
// must live at namespace scope. Two Messages alive at once would therefore share this list, and
// the second would clear what the first had collected.
std::vector<CString> g_messages;

// Captures the library's messages for the life of a test.
struct Messages {
    Messages()
    {
        // The list is cleared here and not in the destructor, so a test starts empty whatever ran
        // before it. The agent manager is reset first and the callback set afterwards, because the
        // assignment replaces the whole manager object.
        g_messages.clear();
        *CiMoxelAgent::GetManager() = CiMoxelAgentManager();
        CiMoxelAgent::GetManager()->m_pfnResults = [](const wchar_t* t, bool, bool, bool, bool, bool) {
            g_messages.push_back(t);
        };
    }
    ~Messages() { *CiMoxelAgent::GetManager() = CiMoxelAgentManager(); }
    bool has(const wchar_t* part) const
    {
        // This is a case-sensitive substring search. Find returns 0 for a match at the very start
        // and -1 for none, hence the comparison with >= 0.
        for (const CString& m : g_messages)
            if (m.Find(part) >= 0)
                return true;
        return false;
    }
    std::string all() const
    {
        std::string s;
        for (const CString& m : g_messages)
            s += std::string(CW2A(m, CP_UTF8)) + " | ";
        return s;
    }
};

// A cell from a short form: "~" a void cell, "~N" a void run of N, anything else a text (5005).
resbuf* cell(const std::string& text)
{
    // An empty string is not a void here: it falls through to a text cell holding "". The two
    // print differently in show, so a test can tell a copied blank text from a cleared cell.
    if (text == "~")
        return iads_newrb(RBVOID);
    // What follows the tilde must be a number, because std::stoi throws otherwise. A text that
    // itself starts with "~" and has more characters cannot be written in this short form.
    if (text.size() > 1 && text[0] == '~')
        return rbvoid(std::stoi(text.substr(1)), true);
    resbuf* rb = iads_newrb(RTSTR);
    rb->value.text = iads_strdup(CString(text.c_str()));
    return rb;
}

// Chains the cells through a pointer to the last next field, so the first cell needs no special
// case. With no cells the head stays null and the row is empty, which the rblAppendVoidCol check
// uses.
IRb row(const std::vector<std::string>& cells)
{
    resbuf* head = nullptr;
    resbuf** tail = &head;
    for (const std::string& c : cells) {
        *tail = cell(c);
        // Moves to the end of whatever chain cell returned, so a cell made of several resbufs
        // would also be linked correctly.
        while (*tail)
            tail = &(*tail)->next;
    }
    return IRb(&head);
}

IRbl table(const std::vector<std::vector<std::string>>& rows)
{
    IRbl t;
    for (const auto& r : rows)
        t.append(row(r));
    return t;
}

// A column list: one description per label, with the extra items given as (code, text) per label.
IRbl columnsOf(const std::vector<std::string>& labels, std::map<std::string, IRb> extra = {})
{
    // Code 6 carries the label, which is also what columnOf looks up, and the 0 ends the item
    // list. The labels are the only link between source and target columns in the joins.
    IRbl t;
    for (const std::string& l : labels) {
        IRb col(6, static_cast<const wchar_t*>(CString(l.c_str())), 0);
        // The count test comes first because operator[] on the map would insert an empty entry for
        // a label without extras.
        if (extra.count(l))
            col.append(extra[l]);
        t.append(col);
    }
    return t;
}

// The short form back: cells joined by "|", "~" for a void, "~N" for a run, "#code:text" for a
// value typed by a group code; rows joined by " / ".
std::string show(const resbuf* r)
{
    std::string s;
    for (const resbuf* rb = r; rb; rb = rb->next) {
        // The separator depends on the position and not on whether s is empty, because a first
        // cell may be an empty text: {"", "A"} must give "|A" and not "A".
        if (rb != r)
            s += "|";
        if (rb->type == RBVOID)
            s += "~";
        else if (rb->type == RBVOIDRUN)
            s.append("~").append(std::to_string(rb->value.i32));
        else if (rb->type != RTSTR)
            s.append("#").append(std::to_string(rb->type)).append(":").append(CW2A(rbstring(rb), CP_UTF8));
        else
            s += std::string(CW2A(rbstring(rb), CP_UTF8));
    }
    return s;
}

std::string show(const IRbl& t)
{
    std::string s;
    const rblist* head = t.getrbl();
    const rblist* n = head;
    // The list is a ring: the last node's next is the head again, and an empty list has no head.
    // The null test followed by do/while visits the head once and stops on coming back to it; a
    // plain loop on n != head would end before the first row.
    if (n)
        do {
            if (n != head)
                s += " / ";
            s += show(n->rb);
            n = n->next;
        } while (n != head);
    return s;
}

// The first cell of every row (the row's id in these fixtures).
std::string ids(const IRbl& t)
{
    // The ids are joined without a separator, so they must be single characters for a result such
    // as "31042" to be unambiguous. A table checked this way can have at most ten numbered rows.
    std::string s;
    const rblist* head = t.getrbl();
    const rblist* n = head;
    if (n)
        do {
            s += std::string(CW2A(rbstring(n->rb), CP_UTF8));
            n = n->next;
        } while (n != head);
    return s;
}

// Arrays from lists (the framework's arrays do not copy).
struct ints : CArray<int> {
    // A temporary such as ints({0, 1}) can still initialise a member of a case table, because
    // C++17 builds it in place without a copy. For the same reason the case loops take their
    // elements by reference.
    ints(std::initializer_list<int> values)
    {
        for (int v : values)
            Add(v);
    }
};

// In each point x is the column and y is the row, both counted from 0, so {1, 3} is column 1 of
// row 3.
struct cells : CArray<CPoint> {
    cells(std::initializer_list<std::pair<int, int>> xy)
    {
        for (auto [x, y] : xy)
            Add(CPoint(x, y));
    }
};

std::string points(const CArray<CPoint>& a)
{
    std::string s;
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        s.append("(").append(std::to_string(a[i].x)).append(",").append(std::to_string(a[i].y)).append(")");
    return s;
}

// ---- Comparison and sort ---------------------------------------------------------------------------

struct SortCase {
    const char* name;
    // The "-" entry makes a row with only its id, which differs from an empty key: the cell in
    // column 1 does not exist at all.
    std::vector<std::string> keys; // row i has id i and this key in column 1 ("-" : no column 1)
    DBTYPEENUM type;
    bool reverse, caseSensitive, blankLast;
    // Read as row numbers from first to last: with the keys "b", "-", "a" the order "120" means
    // the row without a key, then "a", then "b".
    const char* order;             // ids after the sort
};

TEST(RowSort, OrdersByOneColumnAndKeepsEqualKeysInOrder)
{
    // Rows 0 and 4 have the same key, so their order shows whether the sort is stable.
    // Case-sensitive ascending gives "" (3), "ABC" (1), "abc" (0, 4), "b" (2), so "31042".
    // Descending gives "20413": 0 still comes before 4, so a reverse sort is not the ascending
    // result read backwards.
    const std::vector<std::string> words = {"abc", "ABC", "b", "", "abc"};
    // As text "10" < "2.5" < "9" < "x", giving 3, 0, 4, 1, 2. As numbers "x" and "" both count 0
    // and tie, so rows 2 and 3 keep their order, then come 2.5, 9 and 10. Descending, the tied
    // pair goes to the end but is still 2 before 3.
    const std::vector<std::string> numbers = {"10", "9", "x", "", "2.5"};
    const SortCase cases[] = {
        {"text, case-sensitive", words, DBTYPE_WSTR, false, true, false, "31042"},
        {"text, case ignored: equal keys keep order", words, DBTYPE_WSTR, false, false, false, "30142"},
        {"text, blank last", words, DBTYPE_WSTR, false, true, true, "10423"},
        {"text, descending puts blanks last", words, DBTYPE_WSTR, true, true, false, "20413"},
        {"text, descending with blank last", words, DBTYPE_WSTR, true, true, true, "20413"},
        {"numbers as text", numbers, DBTYPE_STR, false, true, false, "30412"},
        {"numbers: blank and text count 0", numbers, DBTYPE_I4, false, true, false, "23410"},
        {"numbers ignore blank last", numbers, DBTYPE_R8, false, true, true, "23410"},
        {"numbers descending", numbers, DBTYPE_I4, true, true, false, "01423"},
        {"short row has a blank key", {"b", "-", "a"}, DBTYPE_WSTR, false, true, false, "120"},
    };
    for (const SortCase& c : cases) {
        IRbl rows;
        for (size_t i = 0; i < c.keys.size(); ++i)
            rows.append(c.keys[i] == "-" ? row({std::to_string(i)}) : row({std::to_string(i), c.keys[i]}));
        Util::Sort(&rows, 1, c.type, c.reverse, c.caseSensitive, c.blankLast);
        EXPECT_EQ(ids(rows), c.order) << c.name;
        // The position map is static state that rbcmp uses for its tie-break. If Sort left it set,
        // later comparisons would use the positions of a finished sort.
        EXPECT_EQ(Util::pmapcompareRbToRow, nullptr) << c.name;
    }
}

TEST(RowSort, RealsWithinToleranceFallToTheTieBreak)
{
    IRbl rows;
    // The first value is 1.0 plus 2^-52, the next double above 1.0. A strict comparison would put
    // row 2 before row 0 and give "120"; the expected "102" shows that the two count as equal and
    // keep their original order.
    const double values[] = {1.0 + std::ldexp(1.0, -52), 0.5, 1.0};
    for (int i = 0; i < 3; ++i) {
        IRb r = row({std::to_string(i)});
        r.append(IRb(values[i]));
        rows.append(r);
    }
    Util::Sort(&rows, 1, DBTYPE_R8, false, true, false);
    EXPECT_EQ(ids(rows), "102");
}

TEST(RowSort, EmptyListKeepsTheSettings)
{
    Util::compareClear();
    // A value that the Sort call below would change is set beforehand: it passes reverse as false.
    // That the flag is still true and no compare column was added shows that an empty list returns
    // before the comparison settings are touched.
    Util::bcompareReverse = true;
    IRbl none;
    Util::Sort(&none, 3, DBTYPE_I4, false, false, false);
    EXPECT_TRUE(Util::bcompareReverse);
    EXPECT_EQ(Util::aicompareCol.GetSize(), 0);
    // The comparison settings are static, so they are cleared again to keep the reverse flag out
    // of the next test.
    Util::compareClear();
}

TEST(RowCompare, KeyTextsJoinPositionsAndOnlyAnEmptyKeySortsLast)
{
    Util::compareClear();
    Util::aicompareCol.Add(0);
    Util::aicompareCol.Add(1);
    Util::bcompareBlankLast = true;
    // The rows plain and other have equal cells but are separate resbuf chains. The map below is
    // keyed by address, so it can give them different positions.
    IRb blanks = row({"~", "~"}), upper = row({"", "A"}), plain = row({"a", "b"}), other = row({"a", "b"});
    // Two blank positions make the key "|", which is not replaced, so it sorts before "|A".
    EXPECT_LT(Util::rbcmp(blanks, upper, false), 0);
    EXPECT_EQ(Util::rbcmp(plain, plain, true), 0);
    EXPECT_EQ(Util::rbcmp(plain, other, false), 0);
    // Equal keys fall to the positions of the map, with the tie-break only.
    CMap<const resbuf*, const resbuf*, int, int> positions;
    // With 7 for plain and 3 for other, plain sorts after other once the texts are equal. Without
    // the tie-break argument the map is not consulted and the result is 0.
    positions.SetAt(plain, 7);
    positions.SetAt(other, 3);
    Util::pmapcompareRbToRow = &positions;
    EXPECT_GT(Util::rbcmp(plain, other, true), 0);
    EXPECT_LT(Util::rbcmp(other, plain, true), 0);
    EXPECT_EQ(Util::rbcmp(other, plain, false), 0);
    // The map is a local of this test, so the static pointer must not outlive it.
    Util::pmapcompareRbToRow = nullptr;
    // With one compare column left, the key of a blank row is "" and no longer "|". Only now does
    // the blank-last setting apply, so the empty row sorts after "a".
    Util::aicompareCol.RemoveAt(1);
    IRb empty = row({""});
    EXPECT_GT(Util::rbcmp(empty, plain, false), 0);
    Util::compareClear();
    // These are the defaults that compareClear restores: case-sensitive, with blanks not moved to
    // the end.
    EXPECT_TRUE(Util::bcompareCaseSensitive);
    EXPECT_FALSE(Util::bcompareBlankLast);
}

// ---- Join ------------------------------------------------------------------------------------------

// Target: key, layer, colour; source: key, layer, colour, extra. The source has a duplicate key (1),
// a key that nothing matches (9) and a void key.
struct JoinFixture {
    // The key "a" here meets "A" in the source, so the last row matches only when case is ignored.
    // The row with a void key never finds a partner, although the source has a void key too.
    IRbl rows = table({{"1", "L0", "red"}, {"2", "L0", "blue"}, {"3", "L0", "green"}, {"~", "L0", "x"},
                       {"a", "L0", "y"}});
    IRbl columns = columnsOf({"Key", "Layer", "Color"});
    IRbl source = table({{"2", "LA", "", "e"}, {"1", "LB", "c1", "e"}, {"1", "LC", "c2", "e"},
                         {"9", "LZ", "z", "e"}, {"~", "LV", "v", "e"}, {"A", "LQ", "q", "e"}});
    // The labels differ from the target's in case, yet the columns still pair up in the results.
    // "Extra" has no counterpart in the target, so its "e" cells never appear in an expected text.
    IRbl sourceColumns = columnsOf({"key", "LAYER", "Color", "Extra"});
};

struct JoinCase {
    const char* name;
    bool caseSensitive, ignoreBlanks, append, update, outer, remove;
    const char* expected;
};

TEST(RowJoin, MatchesByKeyAndCopiesCellsInEveryMode)
{
    // In the first case, row 1 takes LB from the first source row with key 1, not LC from the
    // second. Row 2 takes LA and the blank colour, which overwrites "blue". Row "a" takes LQ and q
    // but keeps its own key text "a". In the outer case, the second row with key 1, the row with
    // key 9 and the void-key row are appended because no target row used them.
    const JoinCase cases[] = {
        {"update: first duplicate matches, void key matches nothing, key cells kept", false, false, false, true,
         false, false, "1|LB|c1 / 2|LA| / 3|L0|green / ~|L0|x / a|LQ|q"},
        {"ignore blanks keeps the target cell", false, true, false, true, false, false,
         "1|LB|c1 / 2|LA|blue / 3|L0|green / ~|L0|x / a|LQ|q"},
        {"case-sensitive keys", true, false, false, true, false, false,
         "1|LB|c1 / 2|LA| / 3|L0|green / ~|L0|x / a|L0|y"},
        {"outer appends every source row not matched", false, false, false, true, true, false,
         "1|LB|c1 / 2|LA| / 3|L0|green / ~|L0|x / a|LQ|q / 1|LC|c2 / 9|LZ|z / ~|LV|v"},
        {"remove unmatched", false, false, false, true, false, true, "1|LB|c1 / 2|LA| / a|LQ|q"},
    };
    for (const JoinCase& c : cases) {
        Messages messages;
        // Join changes its rows in place, so each case needs a fresh fixture.
        JoinFixture f;
        ASSERT_TRUE(Util::Join(&f.rows, f.columns, ints({0}), f.source, f.sourceColumns, ints({0}), c.caseSensitive,
                               c.ignoreBlanks, c.append, c.update, c.outer, c.remove))
            << c.name;
        EXPECT_EQ(show(f.rows), c.expected) << c.name;
        EXPECT_EQ(Util::pmapcompareRbToRow, nullptr) << c.name;
    }
}

TEST(RowJoin, ReportsWhatItDid)
{
    Messages messages;
    JoinFixture f;
    ASSERT_TRUE(Util::Join(&f.rows, f.columns, ints({0}), f.source, f.sourceColumns, ints({0}), false, false, false,
                           true, true, true));
    // Rows 1, 2 and "a" match, and each has two columns beside the key, which makes 6 cells. A
    // blank written over "blue" counts as an update like the others.
    EXPECT_TRUE(messages.has(L"Matching 3 rows (of 5) updating 6 cells.")) << messages.all();
    EXPECT_TRUE(messages.has(L"Appending from 6 rows (added 3)")) << messages.all();
    // The rows removed are those with key 3 and the void key. The total is the 5 original rows, so
    // the 3 appended ones are neither counted nor treated as unmatched.
    EXPECT_TRUE(messages.has(L"Remove 2 rows (of 5)")) << messages.all();
}

TEST(RowJoin, OverlayAppendAndIndexedColumns)
{
    Messages messages;
    {
        // Overlay pairs rows by number; the surplus source rows come only with outer. Cells under a
        // void run are written too.
        JoinFixture f;
        IRbl rows = table({{"p", "L0", "r"}});
        IRbl plain = table({{"p", "~2"}});
        // Empty key lists select the pairing by row number. With no key column there is no cell to
        // protect either, so "p" is overwritten by "2". The run of 2 over Layer and Color is
        // broken up into "LA" and an empty text.
        ASSERT_TRUE(Util::Join(&plain, f.columns, CArray<int>(), f.source, f.sourceColumns, CArray<int>(), false,
                               false, false, true, false, false));
        EXPECT_EQ(show(plain), "2|LA|");
        ASSERT_TRUE(Util::Join(&rows, f.columns, CArray<int>(), f.source, f.sourceColumns, CArray<int>(), false, false,
                               false, true, true, false));
        EXPECT_EQ(show(rows), "2|LA| / 1|LB|c1 / 1|LC|c2 / 9|LZ|z / ~|LV|v / A|LQ|q");
    }
    {
        // Append maps by label; an unmatched target column gets voids; all-blank new rows go with
        // ignore-blanks. The target's void runs stay as they are.
        IRbl rows = table({{"~2", "k"}});
        IRbl columns = columnsOf({"Layer", "Other", "Key"});
        // The second row is blank in Key and Layer; its "c2" belongs to Color, which the target
        // lacks. What would be appended is therefore blank throughout, and the row is dropped.
        IRbl source = table({{"s1", "L1", "c"}, {"", "~", "c2"}});
        IRbl sourceColumns = columnsOf({"Key", "Layer", "Color"});
        ASSERT_TRUE(Util::Join(&rows, columns, CArray<int>(), source, sourceColumns, CArray<int>(), false, true, true,
                               false, false, false));
        EXPECT_EQ(show(rows), "~2|k / L1|~|s1");
    }
    {
        // Neither append nor update: a column with an Index receives nothing.
        JoinFixture f;
        // Code 96 marks Layer as having an Index. With append and update both off, matched rows
        // still receive the colour (c1, blank, q), while the Layer cells stay "L0".
        IRbl columns = columnsOf({"Key", "Layer", "Color"}, {{"Layer", IRb(96, 1, 0)}});
        ASSERT_TRUE(Util::Join(&f.rows, columns, ints({0}), f.source, f.sourceColumns, ints({0}), false, false, false,
                               false, false, false));
        EXPECT_EQ(show(f.rows), "1|L0|c1 / 2|L0| / 3|L0|green / ~|L0|x / a|L0|q");
    }
}

TEST(RowJoin, RefusesInputItCannotUseAndLeavesTheRows)
{
    struct Bad {
        const char* name;
        ints keys, sourceKeys;
        // These flags replace or extend the fixture in the loop below: emptyColumns passes an
        // empty target column list, and raggedSource adds a one-cell row to a source described by
        // four columns.
        bool emptyColumns, raggedSource;
        const wchar_t* message; // null: refused without a message
    };
    Bad cases[] = {
        {"fewer source keys", ints({0, 1}), ints({0}), false, false, L"2 key columns but only 1 source key column"},
        {"key outside the grid", ints({7}), ints({0}), false, false, L"outside the grid's 3 columns"},
        {"source key outside", ints({0}), ints({-1}), false, false, L"outside the source's 4 columns"},
        {"no columns", ints({0}), ints({0}), true, false, nullptr},
        {"ragged source", ints({0}), ints({0}), false, true, nullptr},
    };
    for (Bad& c : cases) {
        Messages messages;
        JoinFixture f;
        if (c.raggedSource)
            f.source.append(row({"5"}));
        // The update, outer and remove flags are all on in this call, so work begun before the
        // refusal would show as a difference from this text.
        const std::string before = show(f.rows);
        EXPECT_FALSE(Util::Join(&f.rows, c.emptyColumns ? IRbl() : f.columns, c.keys, f.source, f.sourceColumns,
                                c.sourceKeys, false, false, false, true, true, true))
            << c.name;
        EXPECT_EQ(show(f.rows), before) << c.name;
        if (c.message) {
            EXPECT_TRUE(messages.has(c.message)) << c.name << ": " << messages.all();
        } else {
            // The cases without a text check for silence: the refusal is visible only in the
            // return value.
            EXPECT_TRUE(g_messages.empty()) << c.name << ": " << messages.all();
        }
    }
}

// Escape waiting in the thread's queue, as the key press leaves it; taken away again at the end.
struct EscapeWaiting {
    // The message is posted to the thread and not to a window, so the join can notice it only by
    // looking at the thread's message queue while it runs.
    EscapeWaiting() { PostThreadMessageW(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0); }
    ~EscapeWaiting()
    {
        MSG msg;
        // The filter takes key-down messages only and leaves others queued. It loops until none is
        // left, so that a key the join did not consume cannot cancel a later operation.
        while (PeekMessageW(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {
        }
    }
};

TEST(RowJoin, CancelWithEscapeLeavesTheTableAsItWas)
{
    Messages messages;
    JoinFixture f;
    const std::string before = show(f.rows);
    {
        // The inner scope ends before the checks, so the key is gone from the queue by the time
        // the second Join runs.
        EscapeWaiting escape;
        EXPECT_FALSE(Util::Join(&f.rows, f.columns, ints({0}), f.source, f.sourceColumns, ints({0}), false, false,
                                false, true, true, true));
    }
    EXPECT_EQ(show(f.rows), before);
    EXPECT_TRUE(messages.has(L"Cancelled")) << messages.all();
    EXPECT_EQ(Util::pmapcompareRbToRow, nullptr);
    // The cancel flags are static members that outlast the call, so they are put back by hand
    // before the join is tried again and before other tests run.
    CiMoxelEngine::m_bCancelled = CiMoxelEngine::m_bTaskCancelled = false;
    // Without the key the same join goes through.
    EXPECT_TRUE(Util::Join(&f.rows, f.columns, ints({0}), f.source, f.sourceColumns, ints({0}), false, false, false,
                           true, true, true));
    EXPECT_NE(show(f.rows), before);
}

// ---- Collate and filter ----------------------------------------------------------------------------

TEST(RowCollate, AdjacentRepeatsAreDeletedOrBlankedAndCollectedLastFirst)
{
    IRbl rows = table({{"0", "a"}, {"1", "a"}, {"2", "b"}, {"3", "a"}, {"4", "a"}, {"5", "A"}});
    // The copy is taken before the first Collate, because that call deletes rows and the second
    // call needs all six.
    IRbl blanked = rows;
    IRbl collected;
    Util::Collate(&rows, 1, true, &collected, false, true);
    // Only neighbours are compared: row 3 stays although its "a" occurred earlier, since "b" lies
    // between. Row 5 stays because "A" differs from "a" when case counts. The collected rows come
    // as 4, then 1.
    EXPECT_EQ(ids(rows), "0235");
    EXPECT_EQ(ids(collected), "41");
    Util::Collate(&blanked, 1, false, nullptr, false, false);
    // With case ignored row 5 also repeats its neighbour. The last argument is false here, so the
    // repeats become void rows and the table keeps its six rows.
    EXPECT_EQ(show(blanked), "0|a / ~|~ / 2|b / 3|a / ~|~ / ~|~");
    // A blanked row stays as wide as it was, its void runs counted by length.
    IRbl runs = table({{"0", "a", "~2"}, {"1", "a", "~2"}});
    Util::Collate(&runs, 1, true, nullptr, false, false);
    EXPECT_EQ(show(runs), "0|a|~2 / ~|~|~|~");
}

TEST(RowFilter, KeepsTheRowsWhoseCellMatches)
{
    // An empty text with partial matching is found in every cell, so all five rows stay. With
    // whole-cell matching it keeps only the blank ones, where the empty text (3) and the void (4)
    // count alike.
    struct Case {
        const char* text;
        bool caseSensitive, partial;
        const char* kept;
    } cases[] = {
        {"", false, true, "01234"},   {"", false, false, "34"},    {"abc", false, false, "01"},
        {"abc", true, false, "1"},    {"ABC", false, true, "012"}, {"abc", true, true, "12"},
    };
    for (const Case& c : cases) {
        IRbl rows = table({{"0", "ABC"}, {"1", "abc"}, {"2", "xabcx"}, {"3", ""}, {"4", "~"}});
        IRbl collected;
        Util::Filter(&rows, 1, CString(c.text), c.caseSensitive, c.partial, &collected, false, true);
        EXPECT_EQ(ids(rows), c.kept) << c.text << " case " << c.caseSensitive << " partial " << c.partial;
        // Whatever the mode, a row must end up in exactly one of the two lists.
        EXPECT_EQ(rows.count() + collected.count(), 5);
    }
    // Positions are columns: a void run before the cell covers as many as its length.
    IRbl runs = table({{"0", "~2", "k"}, {"1", "k", "~", "z"}});
    Util::Filter(&runs, 3, L"k", true, false, nullptr, false, true);
    EXPECT_EQ(ids(runs), "0");
}

// ---- Column data -----------------------------------------------------------------------------------

TEST(ColumnData, EqualityLooksAtDataPropertiesOnly)
{
    // The items are code and value pairs: 6 label, 1 name, 70 type, 90 ordinal, 76 width. The
    // cases below add 96 for the index and 93 for the size. Type, ordinal and size decide
    // equality; label, width and index do not.
    IRb base(6, L"Label", 1, L"NAME", 70, static_cast<short>(130), 90, 1L, 76, 100, 0);
    struct Case {
        const char* name;
        IRb other;
        bool ignoreOrdinal, equal;
    } cases[] = {
        {"label, width and index differ", IRb(6, L"Other", 1, L"NAME", 70, static_cast<short>(130), 90, 1L, 76, 30, 96,
                                              2, 0),
         false, true},
        {"type differs", IRb(6, L"Label", 1, L"NAME", 70, static_cast<short>(3), 90, 1L, 0), false, false},
        {"ordinal differs", IRb(6, L"Label", 1, L"NAME", 70, static_cast<short>(130), 90, 2L, 0), false, false},
        {"ordinal ignored", IRb(6, L"Label", 1, L"NAME", 70, static_cast<short>(130), 90, 2L, 0), true, true},
        {"other has a size", IRb(1, L"NAME", 70, static_cast<short>(130), 90, 1L, 93, 10L, 0), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Util::ColumnDataEqual(base, c.other, c.ignoreOrdinal), c.equal) << c.name;
        // Running the pair the other way round matters for the size case, where the property
        // exists on one side only: it must count as a difference whichever side is walked.
        EXPECT_EQ(Util::ColumnDataEqual(c.other, base, c.ignoreOrdinal), c.equal) << c.name << " (swapped)";
    }
    IRbl a, b;
    a.append(IRb(6, L"A", 1, L"A", 70, static_cast<short>(3), 90, 1L, 0));
    a.append(IRb(6, L"B", 1, L"B", 70, static_cast<short>(130), 90, 2L, 0));
    // This column has a label but no data properties, so it is not counted: a still equals b,
    // which has no such column. The order of the columns differs as well and does not matter.
    a.append(IRb(6, L"plain", 0));
    b.append(IRb(6, L"b", 1, L"B", 70, static_cast<short>(130), 90, 2L, 0));
    b.append(IRb(6, L"a", 1, L"A", 70, static_cast<short>(3), 90, 1L, 0));
    EXPECT_TRUE(Util::ColumnsDataEqual(a, b));
    b.append(IRb(6, L"c", 1, L"C", 70, static_cast<short>(3), 90, 3L, 0));
    EXPECT_FALSE(Util::ColumnsDataEqual(a, b));
    EXPECT_FALSE(Util::ColumnsDataEqual(b, a));
    // With duplicates the first index is returned; a missing value gives -1, and the bool variant
    // gives false on an empty array.
    EXPECT_EQ(iaiFind(ints({4, 7, 7}), 7), 1);
    EXPECT_EQ(iaiFind(ints({4, 7}), 5), -1);
    EXPECT_FALSE(iaibFind(CArray<int>(), 0));
}

TEST(ColumnData, AlterVerifyListsTheChangesAndAsks)
{
    Messages messages;
    KvModal::Install();
    // The value 0 stands for an ordinary table change, in contrast to ufScript at the end of this
    // test.
    const eUpdateFlag alter = static_cast<eUpdateFlag>(0);
    IRbl old;
    old.append(IRb(6, L"A", 1, L"ID", 70, static_cast<short>(3), 90, 1L, 0));
    old.append(IRb(6, L"B", 1, L"NAME", 70, static_cast<short>(130), 90, 2L, 0));
    old.append(IRb(6, L"C", 1, L"GONE", 70, static_cast<short>(3), 90, 3L, 0));
    // Identical columns give false without a question. A false result can therefore mean that
    // nothing changed as well as that the user declined, and only the question count tells the two
    // apart.
    EXPECT_FALSE(Util::ColumnDataAlterVerify(old, old, L"T", alter));
    EXPECT_EQ(KvModal::GetCount(), 0);

    IRbl changed;
    // One column for each kind of change: ID gets another type, NAME gains a description (code
    // 412), NEW is added and GONE is left out. The column "plain" has only a label and must not be
    // reported as new.
    changed.append(IRb(6, L"Label changed", 1, L"ID", 70, static_cast<short>(2), 90, 1L, 0));
    changed.append(IRb(6, L"B", 1, L"NAME", 70, static_cast<short>(130), 90, 2L, 412, L"x", 0));
    changed.append(IRb(6, L"N", 1, L"NEW", 70, static_cast<short>(130), 0));
    changed.append(IRb(6, L"plain", 0));
    // The answer has to be queued before the call, because the question is asked and answered
    // inside ColumnDataAlterVerify.
    KvModal::Push(IDYES);
    EXPECT_TRUE(Util::ColumnDataAlterVerify(changed, old, L"T", alter));
    // This is an ASSERT because the next lines read record 0, which exists only if a question was
    // asked.
    ASSERT_EQ(KvModal::GetCount(), 1);
    EXPECT_EQ(KvModal::GetRecord(0).caption, L"Alter Table (T)");
    EXPECT_GE(KvModal::GetRecord(0).text.Find(L"Do you want to alter table now?"), 0);
    EXPECT_GE(KvModal::GetRecord(0).text.Find(L"New or modified columns: ID, NAME, NEW (new), GONE (dropped)."), 0)
        << std::string(CW2A(KvModal::GetRecord(0).text, CP_UTF8));
    for (const wchar_t* line : {L"ID: Type=DBTYPE_I2 (was DBTYPE_I4)", L"NAME: Description=x (new)",
                                L"NEW: Name=NEW, Type=DBTYPE_WSTR", L"GONE (dropped)"})
        EXPECT_TRUE(messages.has(line)) << std::string(CW2A(line, CP_UTF8)) << ": " << messages.all();

    KvModal::Push(IDNO);
    EXPECT_FALSE(Util::ColumnDataAlterVerify(changed, old, L"T", alter));
    {
        // A script asks as well; inside the user's own command it does not.
        CiAutomationTracker automation;
        // This is the third question in the test. The count must stay at 3 from here on, and no
        // further answer is queued.
        KvModal::Push(IDNO);
        EXPECT_FALSE(Util::ColumnDataAlterVerify(changed, old, L"T", alter));
        EXPECT_EQ(KvModal::GetCount(), 3);
        // The command tracker is created while the automation tracker is still alive, so the two
        // states overlap. In that combination the change is accepted without a question.
        CiCommandTracker command(40980);
        EXPECT_TRUE(Util::ColumnDataAlterVerify(changed, old, L"T", alter));
        EXPECT_EQ(KvModal::GetCount(), 3);
    }
    // The SQL script is written without asking unless the setting asks for it.
    EXPECT_TRUE(Util::ColumnDataAlterVerify(changed, old, L"T", ufScript));
    EXPECT_EQ(KvModal::GetCount(), 3);
    KvModal::Remove();
}

// Types are listed by name whatever modifier they carry; a number without a name stays a number.
TEST(ColumnData, AlterListNamesTheTypes)
{
    Messages messages;
    KvModal::Install();
    struct Case {
        const wchar_t* name;
        short before, after;
        const wchar_t* line;
    } cases[] = {
        {L"A", 1, 141, L"A: Type=DBTYPE_XML (was DBTYPE_NULL)"},
        {L"B", 8, 0x4082, L"B: Type=DBTYPE_WSTR (was DBTYPE_BSTR)"},
        {L"C", 145, 999, L"C: Type=999 (was DBTYPE_DBTIME2)"},
        {L"D", 143, 146, L"D: Type=DBTYPE_DBTIMESTAMPOFFSET (was DBTYPE_TABLE)"},
    };
    IRbl old, changed;
    long ordinal = 0;
    for (const Case& c : cases) {
        // The ordinal is the same in the old and the new column, so the type is the only
        // difference to be listed. All four columns go through one call and need a single answer.
        ++ordinal;
        old.append(IRb(1, c.name, 70, c.before, 90, ordinal, 0));
        changed.append(IRb(1, c.name, 70, c.after, 90, ordinal, 0));
    }
    KvModal::Push(IDYES);
    EXPECT_TRUE(Util::ColumnDataAlterVerify(changed, old, L"T", static_cast<eUpdateFlag>(0)));
    for (const Case& c : cases)
        EXPECT_TRUE(messages.has(c.line)) << std::string(CW2A(c.line, CP_UTF8)) << ": " << messages.all();
    KvModal::Remove();
}

// ---- Cell selections and row blocks ----------------------------------------------------------------

IRbl grid8()
{
    // Each text names its origin, a column letter and a row number: "c0" is column 2 of row 0. A
    // cell copied to the wrong place is therefore visible in the expected texts.
    IRbl t;
    for (int r = 0; r < 4; ++r) {
        std::vector<std::string> cells;
        for (int c = 0; c < 8; ++c)
            cells.push_back(std::string(1, static_cast<char>('a' + c)) + std::to_string(r));
        t.append(row(cells));
    }
    return t;
}

TEST(RowBlock, SelectRowDataCopiesSelectedCellsAtTheirColumns)
{
    IRbl grid = grid8();
    IRbl block;
    CArray<CPoint> blockCells;
    std::unordered_map<const resbuf*, const resbuf*> map;
    ASSERT_TRUE(Util::SelectRowData(&block, &blockCells, &map, grid, cells({{2, 0}, {5, 0}, {1, 3}}), false));
    // The block has one row for each grid row with a selected cell, at full width and with voids
    // elsewhere. Grid rows 0 and 3 become block rows 0 and 1, so the point (1,3) is reported as
    // (1,1) in blockCells.
    EXPECT_EQ(show(block), "~|~|c0|~|~|f0|~|~ / ~|b3|~|~|~|~|~|~");
    EXPECT_EQ(points(blockCells), "(2,0)(5,0)(1,1)");
    ASSERT_EQ(map.size(), 2u);
    // The map leads from a row of the grid to its copy in the block, both identified by the
    // address of their first resbuf.
    EXPECT_EQ(show(map[grid.getrbl()->rb]), "~|~|c0|~|~|f0|~|~");

    // The cell list and the map are optional outputs. The block still holds the two rows of the
    // first call, and they are replaced, not added to. Two cells selected in row 0 give that row
    // once.
    ASSERT_TRUE(Util::SelectRowData(&block, nullptr, nullptr, grid, cells({{1, 0}, {3, 0}, {2, 2}}), true));
    EXPECT_EQ(show(block), "a0|b0|c0|d0|e0|f0|g0|h0 / a2|b2|c2|d2|e2|f2|g2|h2");
}

TEST(RowBlock, ClearThenPasteWritesTheBlockBack)
{
    // The block has fewer rows than the selection: the last selected row stays cleared.
    IRbl grid = table({{"a", "b"}, {"c", "d"}, {"e", "f"}});
    cells selection({{1, 0}, {1, 1}, {1, 2}});
    ASSERT_TRUE(Util::Clear(&grid, selection, false, false));
    // Column 1 is already void in all three grid rows. "X" returns to the first; the second block
    // row is blank there and the third does not exist, so both other cells stay void.
    IRbl shorter = table({{"~", "X"}, {"~", "~"}});
    ASSERT_TRUE(Util::Paste(&grid, selection, &shorter, false));
    EXPECT_EQ(show(grid), "a|X / c|~ / e|~");

    // A blank block cell leaves the grid cell; surplus block rows come at the end.
    IRbl grid2 = table({{"a", "b"}, {"c", "d"}});
    IRbl longer = table({{"~", "~"}, {"~", "Y"}, {"n", "m"}});
    // Block rows pair with the selected rows in order: the blank leaves "b", "Y" replaces "d", and
    // the third has no partner. It is appended complete, including "n" in column 0, which was not
    // selected.
    ASSERT_TRUE(Util::Paste(&grid2, cells({{1, 0}, {1, 1}}), &longer, false));
    EXPECT_EQ(show(grid2), "a|b / c|Y / n|m");

    // Whole rows, into a void run of the grid.
    IRbl grid3 = table({{"~3"}, {"q", "r", "s"}});
    IRbl whole = table({{"~", "Y"}, {"n", "m"}});
    // With whole rows the selected cell only names the row: "Y" goes to column 1 although column 2
    // was selected. It splits the run of 3 into a void, "Y" and a void.
    ASSERT_TRUE(Util::Paste(&grid3, cells({{2, 0}}), &whole, true));
    EXPECT_EQ(show(grid3), "~|Y|~ / q|r|s / n|m");
}

TEST(RowBlock, ClearKeepsGroupCodeValuesWhenAsked)
{
    IRbl grid;
    IRb r(8, L"LAYER", 0);
    r.append(row({"text", "~2", "z"}));
    grid.append(r);
    // Column 4 is z: the void run covers columns 2 and 3.
    ASSERT_TRUE(Util::Clear(&grid, cells({{4, 0}}), false, false));
    EXPECT_EQ(show(grid), "#8:LAYER|text|~2|~");
    // The first flag widens the selection to the whole row, the second spares values typed by a
    // group code. The text goes, while the layer stays. The next call has both flags off and
    // clears just the one selected cell, the layer included.
    ASSERT_TRUE(Util::Clear(&grid, cells({{0, 0}}), true, true));
    EXPECT_EQ(show(grid), "#8:LAYER|~|~2|~");
    ASSERT_TRUE(Util::Clear(&grid, cells({{0, 0}}), false, false));
    EXPECT_EQ(show(grid), "~|~|~2|~");
}

TEST(RowBlock, SelectionsAreExtendedAndKeptInRowOrder)
{
    cells a({{4, 0}, {1, 0}});
    // The selected columns 1 and 4 are repeated in rows 0 to 2. The result is sorted by row and
    // then by column, even though the input had 4 before 1.
    Util::SelectExtendColumns(&a, 3);
    EXPECT_EQ(points(a), "(1,0)(4,0)(1,1)(4,1)(1,2)(4,2)");
    cells b({{1, 0}, {4, 2}});
    // With -1 no rows are added: every selected column is applied to the rows that already occur.
    // Columns 1 and 4 with rows 0 and 2 give four cells, and row 1 stays out.
    Util::SelectExtendColumns(&b, -1);
    EXPECT_EQ(points(b), "(1,0)(4,0)(1,2)(4,2)");

    cells c({{1, 0}, {4, 0}, {1, 1}, {4, 1}});
    // Selecting the same cell twice leaves it in the list once and does not toggle it off. New
    // cells are inserted at their place in row and column order, not at the end.
    Util::selectcell(&c, CPoint(5, 0));
    Util::selectcell(&c, CPoint(5, 0));
    Util::selectcell(&c, CPoint(0, 1));
    Util::selectcell(&c, CPoint(2, 7));
    EXPECT_EQ(points(c), "(1,0)(4,0)(5,0)(0,1)(1,1)(4,1)(2,7)");
}

TEST(RowBlock, ColumnCleanUps)
{
    IRbl rows = table({{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}});
    // The last argument limits the clearing to the first two rows, so "h" stays. The snapshot test
    // passes -1 to clear the column in every row.
    ASSERT_TRUE(Util::ClearColumn(&rows, 1, 2));
    EXPECT_EQ(show(rows), "a|~|c / d|~|f / g|h|i");
    // Only the column of the selected cell counts: column 2 is kept in all rows although just row
    // 0 was named.
    ASSERT_TRUE(Util::ClearUnusedColumns(&rows, cells({{2, 0}})));
    EXPECT_EQ(show(rows), "~|~|c / ~|~|f / ~|~|i");

    // Column 0 stays though blank, column 3 holds a value, column 5 stays for the short last row;
    // columns 1, 2 and 4 go, also where void runs cover them.
    IRbl grid = table({{"~", "~", "~", "x", "~2"}, {"~", "~", "~", "~", "~", "~"}, {"~", "~2", "~", "~"}});
    IRbl columns = columnsOf({"A", "B", "C", "D", "E", "F"});
    EXPECT_EQ(Util::ClearBlankColumns(&grid, &columns), 3);
    // The run in row 0 covered columns 4 and 5, so it shrinks to length 1 when column 4 goes. The
    // run in row 2 covered columns 1 and 2 and disappears entirely.
    EXPECT_EQ(show(grid), "~|x|~1 / ~|~|~ / ~|~");
    EXPECT_EQ(show(columns), "#6:A / #6:D / #6:F");

    // The second row has no cells at all and must still receive its void.
    IRbl voids = table({{"a"}, {}});
    EXPECT_TRUE(Util::rblAppendVoidCol(&voids));
    EXPECT_EQ(show(voids), "a|~ / ~");
}

TEST(RowBlock, ScriptGivenSelectionsAreRefusedWithTheCell)
{
    struct Case {
        const char* name;
        cells selection;
        int operation; // 0 Clear, 1 Paste, 2 SelectRowData, 3 ClearUnusedColumns
        const wchar_t* message;
    } cases[] = {
        {"clear: row past the end", cells({{0, 0}, {1, 5}}), 0, L"(6, 2) Clear: the cell names a row"},
        {"clear: cell past the row's end", cells({{3, 1}}), 0, L"(2, 4) Clear: the cell lies past the end"},
        {"paste: rows out of order", cells({{0, 1}, {0, 0}}), 1, L"(1, 1) Paste: the cell comes after a cell of a"},
        {"select: columns out of order", cells({{2, 0}, {1, 0}}), 2, L"(1, 2) Select: the cell does not come"},
        {"select: negative column", cells({{-1, 0}}), 2, L"(1, 0) Select: the cell names a column"},
        {"unused columns: outside the width", cells({{3, 0}}), 3, L"(1, 4) Clear unused columns: the grid has 3"},
    };
    for (Case& c : cases) {
        Messages messages;
        IRbl rows = table({{"a", "b", "c"}, {"d", "e", "f"}});
        const std::string before = show(rows);
        // The output list starts with one row, so the count below shows what a refusal does to it:
        // SelectRowData leaves it empty, and the other operations never receive it.
        IRbl block = table({{"x", "y", "z"}}), out = table({{"old"}});
        bool ok = true;
        switch (c.operation) {
        case 0: ok = Util::Clear(&rows, c.selection, false, false); break;
        case 1: ok = Util::Paste(&rows, c.selection, &block, false); break;
        case 2: ok = Util::SelectRowData(&out, nullptr, nullptr, rows, c.selection, false); break;
        default: ok = Util::ClearUnusedColumns(&rows, c.selection); break;
        }
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(show(rows), before) << c.name;
        EXPECT_EQ(out.count(), c.operation == 2 ? 0 : 1) << c.name;
        EXPECT_TRUE(messages.has(c.message)) << c.name << ": " << messages.all();
    }
}

// ---- A real snapshot -------------------------------------------------------------------------------

// The position of the column labelled label, or -1.
int columnOf(const IRbl& columns, const wchar_t* label)
{
    // The index found is also the position of the cell within a row, which is how the snapshot
    // test uses it.
    for (int i = 0; i < columns.count(); ++i)
        if (CString(const_cast<IRbl&>(columns).getat(i).find(6)) == label)
            return i;
    return -1;
}

template <typename Fn> void kvrblWalk(const IRbl& t, Fn fn)
{
    const rblist* head = t.getrbl();
    const rblist* n = head;
    if (n)
        do {
            fn(n->rb);
            n = n->next;
        } while (n != head);
}

CString cellAt(const resbuf* r, int position)
{
    // The position counts columns, with void runs taken at their length. A missing cell, a void
    // and a run all give an empty text, so the comparisons below treat them as the same blank. The
    // position must not be negative because of the cast.
    const resbuf* rb = rbfindnth(r, static_cast<unsigned>(position), true);
    return rb && rb->type != RBVOID && rb->type != RBVOIDRUN ? rbstring(rb) : CString();
}

TEST(RowSnapshot, SortFilterAndJoinOnARealDrawing)
{
    Messages messages;
    IRbl rows, columns;
    const std::wstring path = kvtest::samplesFolder() + L"ezdxf\\examples\\edgeminer\\3_us_main.dxf";
    ASSERT_TRUE(CiMoxelDxfReader::DataLoadDxfFile(path.c_str(), &rows, &columns, nullptr)) << messages.all();
    // Here the labels are DXF group codes: 8 is the layer and 5 the handle.
    const int layer = columnOf(columns, L"8"), handle = columnOf(columns, L"5");
    ASSERT_GE(layer, 0);
    ASSERT_GE(handle, 0);
    ASSERT_GT(rows.count(), 1000);
    // Keeps the rows in the order they were loaded. It serves below as the source of the join and
    // as the reference for the result.
    const IRbl original = rows;

    // Sorted by layer, case ignored: layers ascend, and rows of one layer keep their handle order.
    std::map<const resbuf*, int> position;
    int i = 0;
    {
        const rblist* head = rows.getrbl();
        const rblist* n = head;
        do {
            // Rows are remembered by address, which works only because Sort relinks the rows and
            // does not rebuild them. The ring can be walked without a null test, since more than
            // 1000 rows were asserted above.
            position[n->rb] = i++;
            n = n->next;
        } while (n != head);
    }
    Util::Sort(&rows, layer, DBTYPE_WSTR, false, false, false);
    ASSERT_EQ(rows.count(), original.count());
    std::map<CString, int> perLayer;
    {
        const rblist* head = rows.getrbl();
        const rblist* n = head;
        const resbuf* previous = nullptr;
        do {
            CString l = cellAt(n->rb, layer);
            // Counting by lower-case name puts spellings of a layer that differ only in case
            // together, as the caseless sort and filter do.
            ++perLayer[l.MakeLower()];
            if (previous) {
                int c = cellAt(previous, layer).CompareNoCase(cellAt(n->rb, layer));
                ASSERT_LE(c, 0);
                if (c == 0) {
                    // Rows on the same layer must keep their loaded order, which is the stability
                    // that Sort gets from its tie-break.
                    ASSERT_LT(position[previous], position[n->rb]);
                }
            }
            previous = n->rb;
            n = n->next;
        } while (n != head);
    }
    // With a single layer neither the sort nor the filter check would prove anything.
    ASSERT_GE(perLayer.size(), 2u);

    // Filter by the most used layer keeps exactly its rows.
    auto most = perLayer.begin();
    for (auto it = perLayer.begin(); it != perLayer.end(); ++it)
        if (it->second > most->second)
            most = it;
    IRbl filtered = rows;
    IRbl dropped;
    // The name was lower-cased for counting, so the filter has to ignore case. It compares whole
    // cells, because a partial match would also keep layers whose names merely contain this one.
    Util::Filter(&filtered, layer, most->first, false, false, &dropped, false, true);
    EXPECT_EQ(filtered.count(), most->second);
    EXPECT_EQ(filtered.count() + dropped.count(), rows.count());

    // Layers cleared in a copy come back from the original through a join on the handle.
    IRbl copy = original;
    Util::ClearColumn(&copy, layer, -1);
    // Source and target use the same column list, so all columns other than the handle are
    // written, not just the cleared layer.
    ASSERT_TRUE(Util::Join(&copy, columns, ints({handle}), original, columns, ints({handle}), true, false, false,
                           true, false, false))
        << messages.all();
    ASSERT_EQ(copy.count(), original.count());
    // Rows without a handle match nothing and keep the cleared layer; every other row is whole again.
    std::map<CString, int> handles;
    // Handles are counted because a repeated one takes its cells from the first source row with
    // that handle. Such a row need not equal its own original and is left out of the comparison.
    kvrblWalk(original, [&](const resbuf* r) { ++handles[cellAt(r, handle)]; });
    const rblist* a = copy.getrbl();
    const rblist* b = original.getrbl();
    int compared = 0, differences = 0;
    // Both rings are walked in step, which needs the equal counts asserted above and a join that
    // keeps the order of the target rows.
    do {
        const CString h = cellAt(b->rb, handle);
        if (h.IsEmpty()) {
            EXPECT_TRUE(cellAt(a->rb, layer).IsEmpty());
        } else if (handles[h] == 1) {
            ++compared;
            for (int c = 0; c < columns.count(); ++c)
                if (cellAt(a->rb, c) != cellAt(b->rb, c))
                    ++differences;
        }
        a = a->next;
        b = b->next;
    } while (b != original.getrbl());
    // Guards the next check, which would also pass if no row had been compared.
    EXPECT_GT(compared, 1000);
    EXPECT_EQ(differences, 0);
}

} // namespace
