// The Grid object through VBScript and JScript: which grid document each call works on, cells
// read and written (undoably), the members passed on to the document, and its dispatch ids.
#include <gtest/gtest.h>

#include "CiMoxelCmdPipe.h"
#include "CiXProperties.h"
#include "DispatchIds.h"
#include "GridFixture.h"

// Binds the Grid object to one document per case and reads Selected and NumRows after the
// statement. The row count tells which grid answered: 3 is plan.kvg, 2 is other.kvg, the active
// one, and 0 is none. Selected gives a chosen name back as it was written, otherwise "*" with the
// document found.
TEST(Grid, FindsItsDocumentOnEveryCall)
{
    enum Bound { bPlan, bNone, bScript, bNotes };
    const struct {
        Bound bound;
        const wchar_t* statements;
        const wchar_t* expected; // Selected, then the target's row count
    } cases[] = {
        {bPlan, L"", L"* (plan.kvg)|3"},
        // A selection wins over the bound and the active document; "*" goes back.
        {bPlan, L"Grid.Selected = \"other\"", L"other|2"},
        {bPlan, L"Grid.Selected = \"OTHER.KVG\"", L"OTHER.KVG|2"},
        {bPlan, L"Grid.Selected = \"other\"\nGrid.Selected = \"*\"", L"* (plan.kvg)|3"},
        {bPlan, L"Grid.Selected = \"missing\"", L"* (Nothing)|0"},
        {bPlan, L"Grid.Selected = \"plan.qvb\"", L"* (Nothing)|0"}, // a script document named: no grid
        {bPlan, L"Grid.Selected = \"notes.txt\"", L"* (Nothing)|0"},
        {bNone, L"", L"* (other.kvg)|2"},
        // A grid's script document works on its peer grid.
        {bScript, L"", L"* (plan.kvg)|3"},
        // A document that is no grid falls back to the active grid.
        {bNotes, L"", L"* (other.kvg)|2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.statements) + L" bound " + std::to_wstring(c.bound));
        // A new fixture for each case, because a selection stays in the Grid object and would
        // carry over to the next.
        GridFixture f;
        // The cast gives the conditional one pointer type, to which the other documents and
        // nullptr convert.
        f.grid->m_pBoundDoc = c.bound == bPlan ? static_cast<CiMoxelDoc*>(&f.plan)
                              : c.bound == bScript ? &f.script
                              : c.bound == bNotes  ? &f.notes
                                                   : nullptr;
        EXPECT_EQ(f.vb(c.statements, L"Grid.Selected & \"|\" & Grid.NumRows"), c.expected);
    }
}

TEST(Grid, WithoutAGridAnswersNeutrally)
{
    GridFixture f;
    f.grid->m_pBoundDoc = &f.script;
    f.host.remove(&f.plan); // the peer grid closed: the active document is next
    EXPECT_EQ(f.vb(L"", L"Grid.Selected & \"|\" & Grid.NumRows"), L"* (other.kvg)|2");
    // With a text document active and the peer gone, no step of the search finds a grid, although
    // other.kvg is still open.
    f.host.m_pActive = &f.notes;
    // The writes must pass without a script error. In the expected text, True00 is the empty cell,
    // no rows and current row 0; then come three times Nothing and False from DataRead; the empty
    // CellText leaves the two bars side by side.
    EXPECT_EQ(f.vb(L"Grid.Cell(1, 1) = 5\nGrid.Sort 1\nGrid.NumRows = 9",
                   L"Grid.Selected & \"|\" & IsEmpty(Grid.Cell(1, 1)) & Grid.NumRows & Grid.CurrentRow & \"|\" & "
                   L"(Grid.Columns Is Nothing) & (Grid.Rows Is Nothing) & (Grid.Document Is Nothing) & Grid.DataRead() & "
                   L"\"|\" & Grid.CellText(1, 1) & \"|\""),
              L"* (Nothing)|True00|TrueTrueTrueFalse||");
    // An empty Variant, which VBScript sees as Empty, is undefined in JScript.
    EXPECT_EQ(f.run(L"JScript", L"", L"Grid.Selected + '|' + Grid.Cell(1, 1)"), L"* (Nothing)|undefined");
    // The open but inactive grid must not have received any of the writes.
    EXPECT_EQ(f.other.takeLog(), L"");
}

TEST(Grid, CellsReadAndWrittenByScripts)
{
    GridFixture f;
    // Cell takes the column first, by number or title, then the row, both counted from one. The
    // stored 42 keeps its Integer type instead of becoming text, and the last part, 1a1, is a
    // count of 1 followed by the value a1.
    EXPECT_EQ(f.vb(L"Grid.Cell(\"B\", 2) = \"new\"\nGrid.Cell(3, 3) = 42",
                   L"Grid.Cell(2, 2) & \"|\" & Grid.CellText(\"C\", 3) & \"|\" & TypeName(Grid.Cell(3, 3)) & \"|\" & "
                   L"Grid.CellProperties(1, 1).Count & Grid.CellProperties(1, 1)(1)"),
              L"new|42|Integer|1a1");
    // The setter runs in an automation call; both stores go through the undoable channel.
    EXPECT_EQ(f.plan.takeLog(), L"SetCell(1)\nSetCell(1)\n");
    // Each store is its own undo step, so two are needed. rowText counts rows from zero: the
    // script's row 2 is rowText(1).
    f.plan.m_pPipe->undo();
    f.plan.m_pPipe->undo();
    EXPECT_EQ(f.plan.rowText(1), L"a2|b2|c2");
    EXPECT_EQ(f.plan.rowText(2), L"a3|b3|c3");

    // Tries a column past the third, row 0 and an unknown title. Each gives 65210, so the expected
    // text is that number three times; Err.Clear in between keeps an earlier error from passing
    // for a later one.
    EXPECT_EQ(f.vb(L"On Error Resume Next\nx = Grid.Cell(9, 1)\na = Err.Number\nErr.Clear\nGrid.Cell(1, 0) = 1\n"
                   L"b = Err.Number\nErr.Clear\nx = Grid.Cell(\"missing\", 1)\nc = Err.Number",
                   L"a & b & c"),
              L"652106521065210");
    // JScript's e.number holds the whole error value, so the mask keeps its low 16 bits, the
    // number VBScript shows. Row 4 is just past the last of the three rows.
    EXPECT_EQ(f.run(L"JScript", L"var n; try { Grid.Cell(1, 4); } catch (e) { n = e.number & 0xFFFF; }",
                    L"Grid.Cell(2, 1) + Grid.Cell('C', 2) + '|' + n"),
              L"b1c2|65210");
}

TEST(Grid, MembersReachTheDocumentUnchanged)
{
    // In the log a dash marks an argument left out, which must reach the document as missing and
    // not as some default: Group 2, , 0 arrives as Collate(2,-,0).
    const struct {
        const wchar_t* statement;
        const wchar_t* log;
    } cases[] = {
        {L"Grid.Sort \"B\", 1", L"Sort(B,1,-,-)"},
        {L"Grid.Group 2, , 0", L"Collate(2,-,0)"},
        {L"Grid.Join \"other\", 1, , , , \"A\"", L"Join(other,1,-,-,-,A,-,-,-)"},
        {L"Grid.Copy \"copy\", 1, 3", L"Copy(copy,1,3,-,-,-,-)"},
        {L"Grid.Filter \"A\", \"a*\", , 1", L"Filter(A,a*,-,1,-)"},
        {L"Grid.DataRead 2", L"DataRead(2)"},
        {L"Grid.DataWrite", L"DataWrite(-)"},
        {L"Grid.Refresh", L"Refresh()"},
        {L"Grid.NumCols = 4", L"SetNumCols(4)"},
        {L"Grid.NumRows = 5", L"Resize(5)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        GridFixture f;
        EXPECT_EQ(f.vb(c.statement, L"Err.Number"), L"0");
        EXPECT_EQ(f.plan.takeLog(), std::wstring(c.log) + L"\n");
    }
    GridFixture f;
    // The expected 233 is row 2, column 3 and three columns.
    EXPECT_EQ(f.vb(L"Grid.CurrentRow = 2\nGrid.CurrentCol = 3", L"Grid.CurrentRow & Grid.CurrentCol & Grid.NumCols"), L"233");
    EXPECT_EQ(f.vb(L"", L"Grid.Document.Name"), L"plan.kvg");
    EXPECT_EQ(f.run(L"JScript", L"Grid.Sort('A');", L"Grid.DataRead(1) + '|' + Grid.Properties.Item(1)"),
              L"true|CiMoxelAgentTest");
    // The log covers everything since this fixture was made, so moving the current row and column
    // left no entry in it.
    EXPECT_EQ(f.plan.takeLog(), L"Sort(A,-,-,-)\nDataRead(1)\n");
}

TEST(Grid, LinkAndTableProperties)
{
    GridFixture f;
    // Each property object is fetched, changed and set back. Then Grid itself, an object of the
    // wrong kind, is assigned to both, and each assignment must fail with 65209, hence the number
    // twice at the end.
    EXPECT_EQ(f.vb(L"Set p = Grid.LinkProperties\np(1) = \"new link\"\nSet Grid.LinkProperties = p\n"
                   L"Set t = Grid.TableProperties\nt.AddItem 7\nSet Grid.TableProperties = t\n"
                   L"On Error Resume Next\nSet Grid.LinkProperties = Grid\na = Err.Number\nErr.Clear\nSet Grid.TableProperties = Grid\n",
                   L"Grid.LinkProperties(1) & \"|\" & Grid.TableProperties.Count & \"|\" & a & Err.Number"),
              L"new link|2|6520965209");
    EXPECT_TRUE(f.plan.IsModified());
    // One refresh for each accepted assignment; the two refused ones cause none.
    EXPECT_EQ(f.plan.takeLog(), L"RefreshGrid()\nRefreshGrid()\n");
}

TEST(Grid, DispatchIdsAndDefaultMember)
{
    GridFixture f;
    IDispatch* grid = f.grid->GetIDispatch(FALSE);
    // Some names are in other case than the member's, as the lookup must ignore case.
    const struct {
        const wchar_t* name;
        DISPID id;
    } names[] = {{L"NumRows", 1}, {L"Cell", 5}, {L"Group", 15}, {L"filter", 20}, {L"SELECTED", 21}, {L"Document", 22}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        LPOLESTR name = const_cast<LPOLESTR>(n.name);
        DISPID id = 0;
        EXPECT_EQ(grid->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
        EXPECT_EQ(id, n.id);
    }
    // Every member of the type library's interface, the ones shared with a grid document among them.
    EXPECT_EQ(kvtest::dispatchIdsDifferingFromTypeLib(grid, L"IBrevantaGrid"), L"");
    // The default member is the target document itself, with a reference.
    DISPPARAMS none = {};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(grid->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    ASSERT_EQ(V_VT(&result), VT_DISPATCH);
    EXPECT_EQ(V_DISPATCH(&result), f.plan.GetIDispatch(FALSE));
    // Gives back the reference that came with the result.
    VariantClear(&result);
}

// Each object names its coclass of the program's type library, which engines read through it.
TEST(Grid, ObjectsNameTheirClasses)
{
    GridFixture f;
    // These three calls return references that the test releases at the end, unlike the Grid's own
    // pointer in the table below.
    IDispatch* columns = f.plan.GetColumns();
    IDispatch* rows = f.plan.GetRows();
    IDispatch* properties = f.plan.GetProperties();
    const struct {
        IDispatch* object;
        const wchar_t* name;
    } objects[] = {{f.grid->GetIDispatch(FALSE), L"Grid"}, {columns, L"Columns"}, {rows, L"Rows"}, {properties, L"Properties"}};
    for (const auto& o : objects) {
        SCOPED_TRACE(o.name);
        IProvideClassInfo2* info = nullptr;
        ASSERT_EQ(o.object->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&info)), S_OK);
        ITypeInfo* type = nullptr;
        ASSERT_EQ(info->GetClassInfo(&type), S_OK);
        BSTR name = nullptr;
        EXPECT_EQ(type->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
        EXPECT_STREQ(name, o.name);
        SysFreeString(name);
        type->Release();
        // Starts as some other id, so the GUID_NULL checked below must have been written by the
        // call.
        GUID source = IID_IDispatch;
        EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
        EXPECT_EQ(source, GUID_NULL);
        info->Release();
        UINT count = 0;
        EXPECT_EQ(o.object->GetTypeInfoCount(&count), S_OK);
        // A count of 1 says that the object offers type information; 0 would mean none.
        EXPECT_EQ(count, 1u);
    }
    columns->Release();
    rows->Release();
    properties->Release();
}
