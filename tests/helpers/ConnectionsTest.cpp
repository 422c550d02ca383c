// The connections between the core library's folders: the library's start makes every one, and a
// folder left without one fails each call that needs it and says once which connection is missing.
// The folders' connection sources are compiled into this test as well, so that it can hand them
// nothing (the library's own copies stay connected).
#include <gtest/gtest.h>
#include "../common/MessageCapture.h"
#include "CoreConnections.h"
#include "DrawingConnections.h"
#include "GridConnections.h"
#include "MoxelLibConnections.h"
#include "irbl.h"
#include <functional>

namespace {

// Compares whole messages, so one that merely contains the text is not counted. Each comparison
// adds 0 or 1.
int count(const kvtest::MessageCapture& capture, const CString& text)
{
    int n = 0;
    for (const CString& m : capture.messages())
        n += m == text;
    return n;
}

// Builds the complete message rather than a fragment, because count() looks for exact equality. A
// change to the library's wording must be made here as well.
CString notConnected(const wchar_t* name)
{
    return CString(L"Not connected: ") + name + L". The commands that need it cannot work in this build.";
}

// Clears the three folders on entry, so a test does not depend on what an earlier one connected,
// and again on exit, so that no pointer to a test's local object stays connected for the next
// test.
struct Unconnected {
    Unconnected() { disconnect(); }
    ~Unconnected() { disconnect(); }
    static void disconnect()
    {
        kvcore::connect({});
        kvdwg::connect({});
        kvgrid::connect({});
    }
};

} // namespace

TEST(LibraryConnections, TheLibrarysStartMakesEveryConnection)
{
    CStringArray missing;
    kvlib::missingConnections(missing);
    EXPECT_EQ(missing.GetSize(), 0) << (missing.GetSize() ? std::string(CW2A(missing[0], CP_UTF8)) : "");
}

TEST(LibraryConnections, ACallWithoutItsConnectionFailsAndNamesItOnce)
{
    kvtest::MessageCapture capture;
    Unconnected unconnected;
    IRbl rows, columns, ghosts;
    CArray<int> keys, map;
    CArray<const resbuf*, const resbuf*> matches;
    // Starts with a real type so that the type picker's case can show that a failed pick leaves
    // the caller's value alone.
    DBTYPEENUM type = DBTYPE_I4;
    struct Case {
        const char* call;
        const wchar_t* connection;
        // Calls that return nothing use the comma operator to answer true, so for them the case
        // proves only that the call returns and that its message appears.
        std::function<bool()> fails; // true when the call answered as a failure
    };
    // The twelve calls share six connection names. Several rows with the same name show that the
    // message is given once per connection, not once per call: the void column fails like the grid
    // check before it, yet the count for their shared text stays at 1.
    const Case cases[] = {
        {"Clear's layout step", L"core library: engine clear (repositories)",
         [] { return kvcore::repository().clearLayout(), true; }},
        {"PrintError's text", L"core library: error texts (data engine)",
         [] { return kvcore::data().errorText(E_FAIL).IsEmpty(); }},
        {"the grid check", L"drawing engine: row operations (grid layer)",
         [&] { return !kvdwg::gridLayer().verifyGrid(rows, columns, false, true, true); }},
        {"the void column", L"drawing engine: row operations (grid layer)",
         [&] { return !kvdwg::gridLayer().appendVoidColumn(&rows); }},
        {"the column check", L"drawing engine: row alignment (data engine)",
         [&] { return !kvdwg::dataEngine().prepareColumnsForWrite(&columns, false); }},
        {"the ghost columns", L"drawing engine: row alignment (data engine)",
         [&] { return !kvdwg::dataEngine().ghostData(&rows, &columns, &ghosts); }},
        {"the row alignment", L"drawing engine: row alignment (data engine)",
         [&] {
             return !kvdwg::dataEngine().alignForUpdate(&rows, &matches, &rows, &matches, rows, columns, keys, rows,
                                                        columns, keys);
         }},
        {"the column match", L"drawing engine: row alignment (data engine)",
         [&] { return kvdwg::dataEngine().matchColumns(&map, columns, columns) == 0 && map.IsEmpty(); }},
        {"the account load", L"drawing engine: account record (repositories)",
         [] { return kvdwg::accountStore().load(L"DxSettings"), true; }},
        {"a type's name", L"grid layer: column types and defaults (data engine)",
         [] { return kvgrid::dataEngine().typeName(DBTYPE_I4, true) == nullptr; }},
        {"the numeric check", L"grid layer: column types and defaults (data engine)",
         [] { return !kvgrid::dataEngine().isNumeric(DBTYPE_I4); }},
        {"the type picker", L"grid layer: column types and defaults (data engine)",
         [&] { return !kvgrid::dataEngine().pickType(nullptr, &type) && type == DBTYPE_I4; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_TRUE(c.fails());
        // The second call must fail in the same way as the first without adding another message,
        // which the count below checks.
        EXPECT_TRUE(c.fails());
        EXPECT_EQ(count(capture, notConnected(c.connection)), 1) << capture.allUtf8();
    }
    // The three folders add to the same array, so 6 is their sum: two for the core library, three
    // for the drawing engine and one for the grid layer.
    CStringArray missing;
    kvcore::missingConnections(missing);
    kvdwg::missingConnections(missing);
    kvgrid::missingConnections(missing);
    EXPECT_EQ(missing.GetSize(), 6);
}

TEST(LibraryConnections, AConnectionHandedInIsTheOneCalled)
{
    kvtest::MessageCapture capture;
    Unconnected unconnected;
    // Answers true from its checks, the opposite of what an unconnected call gives, so the result
    // shows which object was reached. The counter is mutable because the interface's methods are
    // const.
    struct Grid final : kvdwg::GridLayer {
        mutable int calls = 0;
        bool verifyGrid(const IRbl&, const IRbl&, bool, bool, bool) const override { return ++calls > 0; }
        bool appendVoidColumn(IRbl*) const override { return ++calls > 0; }
        void idleDelete(IRbl*) const override { ++calls; }
    } grid;
    // Only the grid member is filled in. The others keep their defaults and must still be reported
    // as missing below.
    kvdwg::Connections drawing;
    drawing.grid = &grid;
    kvdwg::connect(drawing);
    IRbl rows;
    EXPECT_TRUE(kvdwg::gridLayer().verifyGrid(rows, rows, false, true, true));
    kvdwg::gridLayer().idleDelete(&rows);
    // One call came from verifyGrid and one from idleDelete, which has no result of its own to
    // check.
    EXPECT_EQ(grid.calls, 2);
    CStringArray missing;
    kvdwg::missingConnections(missing);
    EXPECT_EQ(missing.GetSize(), 2); // the data engine and the account record
    EXPECT_FALSE(capture.has(L"row operations")) << capture.allUtf8();
}
