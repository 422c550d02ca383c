// The grid document's menu commands sent as WM_COMMAND to a real MDI frame, as a menu item, ribbon
// button or key sends them: rows and columns moved, added and deleted over the grid window's current
// cell, the enable rules, a sized border, the table operations through their dialogs (driven from
// inside their modal loops), go to, the column dialog, Format Grid's sizes, a copy into a new grid,
// the DXF-CSV export, a new grid's properties dialog, and the table operations' recorded statements
// replayed on a second grid. Saves build/captures/gridmenu-*.png.
#include "CiMoxelAppServices.h"
#include "CiMoxelCmdPipe.h"
#include "CiMoxelGridConnection.h"
#include "CiMoxelEngine.h"
#include "CiMoxelState.h"
#include "Driver.h"
#include "GridTableDlgIds.h"
#include "GridViewFixture.h"
#include "MoxelGridPrivate.h"
#include "MoxelGridTableSettings.h"
#include "ScriptRun.h"
#include "CiXGrid.h"
#include "TestSupport.h"

namespace {

using Step = kvtest::Driver::Step;

// An update handler's answer, as a menu item would take it.
struct Probe : CCmdUI {
    explicit Probe(UINT id) { m_nID = id; }
    void Enable(BOOL on) override
    {
        enabled = on != FALSE;
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int check) override { checked = check != 0; }
    bool enabled = false;
    bool checked = false;
};

// The visible dialog of this thread whose caption begins with the text; null when there is none.
HWND dialogNamed(const wchar_t* caption)
{
    struct Search {
        const wchar_t* caption;
        HWND found;
    } search{caption, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND h, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            wchar_t cls[16] = {}, title[128] = {};
            GetClassNameW(h, cls, 16);
            GetWindowTextW(h, title, 128);
            if (IsWindowVisible(h) && wcscmp(cls, L"#32770") == 0 && wcsncmp(title, s->caption, wcslen(s->caption)) == 0)
                s->found = h;
            return s->found == nullptr;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A step that waits for the dialog, lets `act` work on it and ends it with the button.
Step inDialog(const wchar_t* caption, std::function<void(HWND)> act, int button = IDOK)
{
    return [=] {
        HWND box = dialogNamed(caption);
        if (!box)
            return false;
        if (act)
            act(box);
        PostMessageW(box, WM_COMMAND, button, 0);
        return true;
    };
}

class GridMenuTest : public GridViewTest {
protected:
    void SetUp() override
    {
        GridViewTest::SetUp();
        // The dialogs' remembered options as the process starts with them.
        using moxelgrid::TableSettings;
        TableSettings::filterText.Empty();
        TableSettings::caseSensitive = TableSettings::entireRow = TableSettings::entireColumn = true;
        TableSettings::reverse = TableSettings::clear = TableSettings::cutToClipboard = false;
        TableSettings::blankLast = TableSettings::deleteRow = TableSettings::matchEntireCell = true;
        TableSettings::joinType = 1;
        TableSettings::joinUpdate = TableSettings::joinIgnoreBlanks = true;
        TableSettings::joinOuter = TableSettings::joinAddColumns = false;
        // The .kvg template: where the program makes new grids.
        m_kvg = new CMultiDocTemplate(IDR_KV_GRID_TEMPLATE, RUNTIME_CLASS(CiMoxelGridDoc), RUNTIME_CLASS(CMDIChildWnd),
                                      RUNTIME_CLASS(CiMoxelGridView));
        m_app.AddDocTemplate(m_kvg);
    }
    void TearDown() override
    {
        for (POSITION pos = m_kvg->GetFirstDocPosition(); pos;)
            m_kvg->GetNextDoc(pos)->SetModifiedFlag(FALSE);
        GridViewTest::TearDown();
    }

    // The command as the frame receives it from a menu item; steps drive the modal windows it opens.
    void command(UINT id, std::vector<Step> steps = {})
    {
        kvtest::Driver driver(std::move(steps));
        m_main->SendMessage(WM_COMMAND, id);
        EXPECT_FALSE(driver.timedOut()) << "command " << id << ", step " << driver.stepReached();
        pump();
    }
    bool enabled(UINT id)
    {
        Probe probe(id);
        probe.DoUpdate(m_main, TRUE);
        return probe.enabled;
    }
    static std::vector<std::wstring> labels(CiMoxelGridDoc* doc)
    {
        std::vector<std::wstring> found;
        for (int c = 0, n = doc->GetColumnCount(true); c < n; ++c)
            found.emplace_back(doc->GetColumnLabel(c).GetString());
        return found;
    }
    static std::vector<std::wstring> column(CiMoxelGridDoc* doc, int col)
    {
        std::vector<std::wstring> found;
        for (int r = 0, n = doc->GetRowCount(); r < n; ++r) {
            IRb value;
            doc->GetCellValue(value, col, r, true, nullptr, nullptr);
            found.emplace_back(rbstring(value.m_rb).GetString());
        }
        return found;
    }
    void activate(CiMoxelGridDoc* doc)
    {
        m_main->MDIActivate(doc->GetGridView()->GetParentFrame());
        pump();
    }

    CMultiDocTemplate* m_kvg = nullptr;
};

} // namespace

TEST_F(GridMenuTest, RowAndColumnCommandsFollowTheCurrentCellAndTheirRules)
{
    CiMoxelGridDoc* doc = openSmall({L"A", L"B", L"C"}, {{L"a1", L"b1", L"c1"}, {L"a2", L"b2", L"c2"}}, L"rc.dxg");
    ASSERT_NE(doc, nullptr);
    CiMoxelCug* grid = doc->GetGridCtrl();

    // The enable rules read the current cell: no cell, first column, last row.
    grid->GotoCell(-1, -1);
    EXPECT_TRUE(enabled(CiMoxelGridDoc::idColumnAdd));
    EXPECT_FALSE(enabled(CiMoxelGridDoc::idRowInsert));
    EXPECT_FALSE(enabled(CiMoxelGridDoc::idGridSort));
    grid->GotoCell(0, 1);
    EXPECT_FALSE(enabled(CiMoxelGridDoc::idColumnMoveLeft));
    EXPECT_TRUE(enabled(CiMoxelGridDoc::idColumnMoveRight));
    EXPECT_TRUE(enabled(CiMoxelGridDoc::idRowMoveUp));
    EXPECT_FALSE(enabled(CiMoxelGridDoc::idRowMoveDown));
    EXPECT_TRUE(enabled(CiMoxelGridDoc::idGridSort));
    EXPECT_FALSE(enabled(CiMoxelGridDoc::idGridJoin)) << "no other grid is open";
    EXPECT_FALSE(enabled(CiMoxelGridDoc::idDataExport)) << "no drawing agent";

    // Move Right keeps the moved column current and can be undone.
    command(CiMoxelGridDoc::idColumnMoveRight);
    EXPECT_EQ(labels(doc), (std::vector<std::wstring>{L"B", L"A", L"C"}));
    EXPECT_EQ(grid->GetCurrentCol(), 1);
    EXPECT_TRUE(doc->CanUndo());
    // Add gives the default label and empties the history.
    command(CiMoxelGridDoc::idColumnAdd);
    EXPECT_EQ(labels(doc).back(), L"D");
    EXPECT_EQ(grid->GetCurrentCol(), 3);
    EXPECT_FALSE(doc->CanUndo());

    // Insert puts an empty row before the current one and keeps it current; Move Up and Delete.
    grid->GotoCell(0, 1);
    command(CiMoxelGridDoc::idRowInsert);
    EXPECT_EQ(doc->GetRowCount(), 3);
    EXPECT_EQ(column(doc, 0), (std::vector<std::wstring>{L"b1", L"", L"b2"}));
    EXPECT_EQ(grid->GetCurrentRow(), 1);
    command(CiMoxelGridDoc::idRowMoveUp);
    EXPECT_EQ(column(doc, 0), (std::vector<std::wstring>{L"", L"b1", L"b2"}));
    EXPECT_EQ(grid->GetCurrentRow(), 0);
    grid->SelectRange(0, 0, 0, 1);
    command(CiMoxelGridDoc::idRowDelete);
    EXPECT_EQ(column(doc, 0), (std::vector<std::wstring>{L"b2"}));
    // Each deleted row is one undo step, the last deleted first.
    EXPECT_TRUE(doc->Undo());
    EXPECT_EQ(column(doc, 0), (std::vector<std::wstring>{L"", L"b2"}));
    EXPECT_TRUE(doc->Undo());
    EXPECT_EQ(column(doc, 0), (std::vector<std::wstring>{L"", L"b1", L"b2"}));
    command(CiMoxelGridDoc::idRowAppend);
    EXPECT_EQ(doc->GetRowCount(), 4);
    EXPECT_EQ(grid->GetCurrentRow(), 3);

    // A dragged column border becomes the definition's width, one undoable command.
    int width = grid->GetDefColWidth() + 30;
    grid->SetColWidth(0, width);
    grid->OnColSized(0, &width);
    EXPECT_EQ(rbint(rbfind(rblat(doc->m_columns.m_rbl, 0)->rb, CiMoxelGridDoc::colWidth), -1), width);
    EXPECT_TRUE(doc->Undo());
    EXPECT_EQ(rbfind(rblat(doc->m_columns.m_rbl, 0)->rb, CiMoxelGridDoc::colWidth), nullptr);
    capture(L"gridmenu-rows-columns");
}

TEST_F(GridMenuTest, SortAndFilterRunThroughTheirDialogs)
{
    CiMoxelGridDoc* doc = openSmall({L"key", L"name"}, {{L"3", L"cat"}, {L"1", L"ant"}, {L"2", L"bee"}, {L"4", L"bat"}},
                                    L"table.dxg");
    ASSERT_NE(doc, nullptr);
    CiMoxelCug* grid = doc->GetGridCtrl();
    grid->GotoCell(1, 0);

    // Cancel changes nothing.
    command(CiMoxelGridDoc::idGridSort, {inDialog(L"Sort", nullptr, IDCANCEL)});
    EXPECT_EQ(column(doc, 1), (std::vector<std::wstring>{L"cat", L"ant", L"bee", L"bat"}));
    command(CiMoxelGridDoc::idGridSort, {inDialog(L"Sort - [name]", nullptr)});
    EXPECT_EQ(column(doc, 1), (std::vector<std::wstring>{L"ant", L"bat", L"bee", L"cat"}));
    EXPECT_EQ(column(doc, 0), (std::vector<std::wstring>{L"1", L"4", L"2", L"3"}));

    // Group on the key column removes the row whose key repeats the one above it.
    ASSERT_TRUE(doc->PutCellValue(IRb(L"1"), 0, 1, false, true));
    grid->GotoCell(0, 1);
    command(CiMoxelGridDoc::idGridGroup, {inDialog(L"Group - [key]", nullptr)});
    EXPECT_EQ(column(doc, 1), (std::vector<std::wstring>{L"ant", L"bee", L"cat"}));

    // The filter's text box starts with the current cell's text; a typed part keeps matching rows.
    grid->GotoCell(1, 0);
    std::wstring startText;
    command(CiMoxelGridDoc::idGridFilter, {inDialog(L"Filter", [&](HWND box) {
                wchar_t text[64] = {};
                GetDlgItemTextW(box, IDC_GRID_FILTERTEXT, text, 64);
                startText = text;
                SetDlgItemTextW(box, IDC_GRID_FILTERTEXT, L"b");
                CheckDlgButton(box, IDC_GRID_MATCHENTIRE, BST_UNCHECKED);
                kvtest::captureWindow(box, L"gridmenu-filter-dialog");
            })});
    EXPECT_EQ(startText, L"ant");
    EXPECT_EQ(column(doc, 1), (std::vector<std::wstring>{L"bee"}));
    EXPECT_TRUE(doc->IsModified());
    capture(L"gridmenu-filtered");
}

TEST_F(GridMenuTest, JoinUpdatesMatchingRowsFromTheOtherGrid)
{
    CiMoxelGridDoc* other = openSmall({L"key", L"name"}, {{L"2", L"BEE"}, {L"9", L"new"}}, L"other.dxg");
    CiMoxelGridDoc* doc = openSmall({L"key", L"name"}, {{L"1", L"ant"}, {L"2", L"bee"}}, L"main.dxg");
    ASSERT_NE(other, nullptr);
    ASSERT_NE(doc, nullptr);
    activate(doc);
    doc->GetGridCtrl()->GotoCell(0, 0);
    EXPECT_TRUE(enabled(CiMoxelGridDoc::idGridJoin));
    std::wstring from;
    command(CiMoxelGridDoc::idGridJoin, {inDialog(L"Join", [&](HWND box) {
                from = kvtest::windowText(GetDlgItem(box, IDC_GRID_JOIN_FROM));
                kvtest::captureWindow(box, L"gridmenu-join-dialog");
            })});
    EXPECT_EQ(from, L"other.dxg");
    EXPECT_EQ(column(doc, 1), (std::vector<std::wstring>{L"ant", L"BEE"}));
    EXPECT_EQ(doc->GetRowCount(), 2) << "unmatched rows are not appended by default";
    capture(L"gridmenu-join");

    // A join of one selected cell outside the key column still pairs the rows by the key.
    ASSERT_TRUE(doc->PutCellValue(IRb(L"bee"), 1, 1, false, true));
    doc->GetGridCtrl()->GotoCell(1, 1);
    moxelgrid::TableSettings::entireRow = moxelgrid::TableSettings::entireColumn = false;
    command(CiMoxelGridDoc::idGridJoin, {inDialog(L"Join", nullptr)});
    moxelgrid::TableSettings::entireRow = moxelgrid::TableSettings::entireColumn = true;
    EXPECT_EQ(column(doc, 1), (std::vector<std::wstring>{L"ant", L"BEE"}));
    EXPECT_EQ(column(doc, 0), (std::vector<std::wstring>{L"1", L"2"})) << "the key cells stay";
}

// A hidden column before the key: the statement numbers the columns as the script's members read them.
TEST_F(GridMenuTest, JoinRecordsItsColumnsAsTheScriptSeesThem)
{
    CiMoxelGridDoc* other = openSmall({L"key", L"name"}, {{L"2", L"BEE"}}, L"other.dxg");
    CiMoxelGridDoc* doc = openSmall({L"note", L"key", L"name"}, {{L"x", L"1", L"ant"}, {L"y", L"2", L"bee"}}, L"main.dxg");
    ASSERT_NE(other, nullptr);
    ASSERT_NE(doc, nullptr);
    IRb note = doc->m_columns.getat(0);
    note.set(IRb(CiMoxelGridDoc::colHidden, 1, 0));
    doc->m_columns.setat(0, note);
    doc->RefreshGrid(true, true, false, false);
    activate(doc);
    doc->GetGridCtrl()->GotoCell(0, 0);
    griddoc::Recorder recorder;
    griddoc::Recorder::js = false;
    command(CiMoxelGridDoc::idGridJoin, {inDialog(L"Join", nullptr)});
    EXPECT_EQ(column(doc, 1), (std::vector<std::wstring>{L"ant", L"BEE"})); // visible columns
    ASSERT_EQ(griddoc::Recorder::lines.size(), 1u);
    EXPECT_EQ(griddoc::Recorder::lines[0], L"Grid.Join \"other.dxg\", False, True, False, False, 1, 1, True, True");
}

TEST_F(GridMenuTest, GoToColumnDialogFormatAndCopyIntoANewGrid)
{
    CiMoxelGridDoc* doc = openSmall({L"A", L"B", L"C"}, {{L"a1", L"b1", L"c1"}, {L"a2", L"b2", L"c2"}, {L"a3", L"b3", L"c3"}},
                                    L"goto.dxg");
    ASSERT_NE(doc, nullptr);
    CiMoxelCug* grid = doc->GetGridCtrl();
    grid->GotoCell(0, 0);
    command(CiMoxelGridDoc::idGotoCell, {inDialog(L"Go To", [](HWND box) {
                SetDlgItemTextW(box, 1080, L"3");
                SetDlgItemTextW(box, 1079, L"2");
            })});
    EXPECT_EQ(grid->GetCurrentRow(), 2);
    EXPECT_EQ(grid->GetCurrentCol(), 1);

    // The column dialog opens on the current column; Cancel leaves the definitions.
    command(CiMoxelGridDoc::idColumnProperties, {[&] {
                HWND box = GetActiveWindow();
                if (!box || box == m_main->m_hWnd || !IsWindowVisible(box))
                    return false;
                kvtest::captureWindow(box, L"gridmenu-columns-dialog");
                PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
                return true;
            }});
    EXPECT_EQ(labels(doc), (std::vector<std::wstring>{L"A", L"B", L"C"}));

    // Format Grid's sizes go through the resize command: two default columns, one row fewer.
    IRb properties = doc->m_properties;
    properties.set(IRb(CiMoxelGridDoc::propNumCols, 5, 0));
    properties.set(IRb(CiMoxelGridDoc::propNumRows, 2, 0));
    EXPECT_TRUE(doc->ApplyFormatGrid(properties));
    EXPECT_EQ(labels(doc), (std::vector<std::wstring>{L"A", L"B", L"C", L"D", L"E"}));
    EXPECT_EQ(doc->GetRowCount(), 2);
    EXPECT_FALSE(doc->CanUndo());
    EXPECT_FALSE(doc->ApplyFormatGrid(doc->m_properties)) << "unchanged properties change nothing";

    // A copy of chosen columns becomes a new grid document of the program's .kvg template.
    CStringArray chosen;
    chosen.Add(L"B");
    ASSERT_TRUE(doc->CopyToNewDocument(L"gotoCopy", chosen));
    POSITION pos = m_kvg->GetFirstDocPosition();
    auto* copy = pos ? dynamic_cast<CiMoxelGridDoc*>(m_kvg->GetNextDoc(pos)) : nullptr;
    ASSERT_NE(copy, nullptr);
    pump();
    EXPECT_STREQ(copy->GetTitle(), L"gotoCopy");
    EXPECT_EQ(labels(copy), (std::vector<std::wstring>{L"B"}));
    EXPECT_EQ(column(copy, 0), (std::vector<std::wstring>{L"b1", L"b2"}));
    EXPECT_FALSE(copy->IsModified());
    ASSERT_NE(copy->GetGridCtrl(), nullptr);
    EXPECT_EQ(copy->GetGridCtrl()->GetNumberRows(), 2);
    capture(L"gridmenu-copy");
}

TEST_F(GridMenuTest, ExportWritesTheCommandLinesCsvFileWithoutADialog)
{
    CiMoxelGridDoc* doc = openSmall({L"0", L"8"}, {{L"LINE", L"0"}, {L"CIRCLE", L"walls"}}, L"export.dxg");
    ASSERT_NE(doc, nullptr);
    // Snapshot columns are named by their group codes.
    for (int c = 0; c < 2; ++c) {
        IRb definition = doc->m_columns.getat(c);
        definition.set(IRb(CiMoxelGridDoc::colName, c ? L"8" : L"0", 0));
        doc->m_columns.setat(c, definition);
    }
    const std::wstring csv = m_folder / L"export.csv";
    {
        // As at the program's start: the written file is not shown in a folder window. The command
        // is the drawing agent's only (disabled here), so the handler is called as its route would.
        CiMoxelState starting(CiMoxelState::eStateInitInstance);
        doc->ExportGridDxfCsvTo(csv.c_str(), false);
    }
    const std::string bytes = kvtest::readFileBytes(csv);
    EXPECT_NE(bytes.find("layer[8]"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("walls"), std::string::npos) << bytes;
}

TEST_F(GridMenuTest, NewGridPropertiesComeFromTheGridDocumentDialog)
{
    const CiMoxelGridConnection grids = CiMoxelGridDoc::ShellConnection();
    ASSERT_NE(grids.newGridProperties, nullptr);
    IRb properties(CiMoxelGridDoc::propNumCols, 10, CiMoxelGridDoc::propNumRows, 10, 0);
    {
        kvtest::Driver driver({inDialog(L"Grid Settings", nullptr, IDCANCEL)});
        EXPECT_FALSE(grids.newGridProperties(&properties));
    }
    {
        kvtest::Driver driver({inDialog(L"Grid Settings", nullptr)});
        EXPECT_TRUE(grids.newGridProperties(&properties));
        EXPECT_FALSE(driver.timedOut());
    }
    EXPECT_EQ(moxelgrid::propInt(properties, CiMoxelGridDoc::propNumCols, -1), 10);
}

TEST_F(GridMenuTest, ClearCommandsWriteTextVoidOrNilAndUndoCanBeSwitchedOff)
{
    CiMoxelGridDoc* doc = openSmall({L"A", L"B", L"C"}, {{L"a1", L"b1", L"c1"}}, L"clear.dxg");
    ASSERT_NE(doc, nullptr);
    CiMoxelCug* grid = doc->GetGridCtrl();
    auto typeAt = [&](int col) {
        unsigned short type = 0;
        IRb value;
        doc->GetCellValue(value, col, 0, false, &type, nullptr);
        return static_cast<int>(type);
    };
    const struct {
        UINT id;
        int type;
    } cases[] = {
        {CiMoxelGridDoc::idClearText, RTSTR},
        {CiMoxelGridDoc::idClearVoid, RBVOID},
        {CiMoxelGridDoc::idClearNull, RBNIL},
    };
    for (int col = 0; col < 3; ++col) {
        grid->GotoCell(col, 0);
        grid->ClearSelections();
        grid->Select(col, 0);
        command(cases[col].id);
        EXPECT_EQ(typeAt(col), cases[col].type) << cases[col].id;
    }
    EXPECT_EQ(column(doc, 0), (std::vector<std::wstring>{L""}));
    EXPECT_TRUE(doc->CanUndo()) << "each cleared cell is one undoable command";

    // Undo Enabled: its check follows the pipe; switched off, the history is gone.
    Probe probe(CiMoxelGridDoc::idUndoEnabled);
    probe.DoUpdate(m_main, TRUE);
    EXPECT_TRUE(probe.checked);
    command(CiMoxelGridDoc::idUndoEnabled);
    EXPECT_FALSE(doc->IsUndoEnabled());
    EXPECT_FALSE(doc->CanUndo());
    EXPECT_EQ(static_cast<int>(doc->m_properties.find(CiMoxelGridDoc::propUndo)), 0);
    command(CiMoxelGridDoc::idUndoEnabled);
    EXPECT_TRUE(doc->IsUndoEnabled());
    EXPECT_FALSE(doc->m_properties.bfind(CiMoxelGridDoc::propUndo));
}

// ---- Recorded table operations replayed --------------------------------------------------------------

namespace {

class GridReplayTest : public GridMenuTest {
protected:
    // Sort, group, filter, join and copy done on one grid through the commands and their dialogs,
    // then the recorded script run through the script engine on a second grid that started equal.
    void replay(const wchar_t* language)
    {
        const bool js = std::wstring(language) == L"JScript";
        // Upper case sorts first only when case counts: a replay that lost the switch differs.
        const std::vector<std::vector<const wchar_t*>> rows = {
            {L"3", L"cat"}, {L"1", L"Ant"}, {L"2", L"bee"}, {L"2", L"Bat"}, {L"4", L"dog"}};
        CiMoxelGridDoc* other = openSmall({L"key", L"name"}, {{L"2", L"BAT!"}, {L"9", L"new"}}, L"other.dxg");
        CiMoxelGridDoc* one = openSmall({L"key", L"name"}, rows, L"one.dxg");
        ASSERT_NE(other, nullptr);
        ASSERT_NE(one, nullptr);
        activate(one);
        CiMoxelCug* grid = one->GetGridCtrl();
        {
            griddoc::Recorder recorder; // after the grids: their message capture resets the manager
            griddoc::Recorder::js = js;
            grid->GotoCell(1, 0);
            command(CiMoxelGridDoc::idGridSort, {inDialog(L"Sort", nullptr)});
            grid->GotoCell(0, 0);
            command(CiMoxelGridDoc::idGridGroup, {inDialog(L"Group", nullptr)});
            grid->GotoCell(1, 0);
            command(CiMoxelGridDoc::idGridFilter, {inDialog(L"Filter", [](HWND box) {
                        SetDlgItemTextW(box, IDC_GRID_FILTERTEXT, L"a");
                        CheckDlgButton(box, IDC_GRID_MATCHENTIRE, BST_UNCHECKED);
                    })});
            grid->GotoCell(0, 0);
            command(CiMoxelGridDoc::idGridJoin, {inDialog(L"Join", nullptr)});
            command(CiMoxelGridDoc::idGridCopy, {inDialog(L"Choose Columns", nullptr)});
        }
        EXPECT_EQ(column(one, 1), (std::vector<std::wstring>{L"BAT!", L"cat"}));
        std::wstring script;
        for (const std::wstring& line : griddoc::Recorder::lines)
            script += line + L"\n";
        ASSERT_EQ(griddoc::Recorder::lines.size(), 5u) << script;
        EXPECT_EQ(griddoc::Recorder::lines[0], js ? L"Grid.Sort(2, false, true, true);" : L"Grid.Sort 2, False, True, True");

        // The command's copy, closed: a new grid may not take the name of an open one.
        POSITION first = m_kvg->GetFirstDocPosition();
        auto* copy = first ? dynamic_cast<CiMoxelGridDoc*>(m_kvg->GetNextDoc(first)) : nullptr;
        ASSERT_NE(copy, nullptr);
        const CString copyTitle = copy->GetTitle();
        const auto copyLabels = labels(copy);
        const auto copyNames = column(copy, 1);
        copy->OnCloseDocument();
        pump();

        CiMoxelGridDoc* two = openSmall({L"key", L"name"}, rows, L"two.dxg");
        ASSERT_NE(two, nullptr);
        ScriptRun run(language);
        ASSERT_TRUE(run.ok());
        CiXGrid* object = new CiXGrid(two);
        run.add(L"Grid", object->GetIDispatch(FALSE));
        EXPECT_EQ(run(script, L"Grid.NumRows"), L"2") << script;
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(column(two, c), column(one, c)) << script;

        POSITION made = m_kvg->GetFirstDocPosition();
        auto* replayed = made ? dynamic_cast<CiMoxelGridDoc*>(m_kvg->GetNextDoc(made)) : nullptr;
        ASSERT_NE(replayed, nullptr);
        EXPECT_EQ(replayed->GetTitle(), copyTitle);
        EXPECT_EQ(labels(replayed), copyLabels);
        EXPECT_EQ(column(replayed, 1), copyNames);
        if (!js) {
            // Arguments the members refuse.
            const std::pair<const wchar_t*, const wchar_t*> refused[] = {
                {L"Grid.Sort \"none\"", L"392"},
                {L"Grid.Filter 3, \"a\"", L"392"},
                {L"Grid.Join \"nothing\"", L"65209"},
                {L"Grid.Join \"two.dxg\"", L"65209"},
                {L"Grid.Join \"other.dxg\", False, False, False", L"65209"},
                {L"Grid.Join \"other.dxg\", False, True, False, False, \"none\"", L"392"},
                {L"Grid.Copy \"c\", \"none\"", L"392"},
                {L"Grid.Copy \"c\", \"key\", \"key\"", L"392"},
                {L"Grid.Copy \"oneCopy\"", L"61839"}, // the name of an open grid
            };
            for (const auto& [statement, code] : refused)
                EXPECT_EQ(run(std::wstring(L"On Error Resume Next\n") + statement, L"Err.Number"), code) << statement;
            EXPECT_EQ(column(two, 1), column(one, 1));
        }
        object->ExternalRelease();
    }
};

} // namespace

TEST_F(GridReplayTest, TableOperationsRecordedInVBScriptReplay)
{
    replay(L"VBScript");
}

TEST_F(GridReplayTest, TableOperationsRecordedInJScriptReplay)
{
    replay(L"JScript");
}

// ---- The grid's look: Format Grid and the column dialog ------------------------------------------------

namespace {

constexpr COLORREF kGridText = RGB(10, 20, 30), kGridBack = RGB(200, 220, 240);
constexpr COLORREF kColumnText = RGB(120, 0, 0), kColumnBack = RGB(255, 240, 160);

// What the window of a grid formatted as below shows: the font, the row height, each column's width
// and the colours of its cells, lines and focus rectangle off.
void expectFormatShown(CiMoxelGridDoc* doc, const char* when)
{
    SCOPED_TRACE(when);
    CiMoxelCug* grid = doc->GetGridCtrl();
    ASSERT_NE(grid, nullptr);
    LOGFONTW font{};
    ASSERT_NE(grid->GetDefFont(), nullptr);
    GetObjectW(grid->GetDefFont()->m_hObject, sizeof font, &font);
    EXPECT_STREQ(font.lfFaceName, L"Courier New");
    EXPECT_EQ(font.lfHeight, -20);
    EXPECT_EQ(font.lfWeight, FW_BOLD);
    EXPECT_TRUE(font.lfItalic);
    EXPECT_EQ(grid->GetDefRowHeight(), 25) << "the font's height and 5";
    EXPECT_EQ(grid->GetColWidth(0), 90) << "the grid's default width";
    EXPECT_EQ(grid->GetColWidth(1), 130) << "the column's own width";
    EXPECT_EQ(grid->GetColWidth(2), 90);
    EXPECT_FALSE(grid->m_GI->m_gridLines);
    EXPECT_FALSE(grid->m_bFocusRect);
    CUGCell cell;
    grid->GetCellIndirect(0, 0, &cell);
    EXPECT_EQ(cell.GetBackColor(), kGridBack);
    EXPECT_EQ(cell.GetTextColor(), kGridText);
    grid->GetCellIndirect(1, 1, &cell);
    EXPECT_EQ(cell.GetBackColor(), kColumnBack);
    EXPECT_EQ(cell.GetTextColor(), kColumnText);
    // On the screen: the far end of a cell of column B, past its short text, and of column A.
    grid->RedrawAll();
    grid->UpdateWindow();
    grid->m_grid->UpdateWindow();
    RECT b{}, a{};
    grid->GetCellRect(1, 1, &b);
    grid->GetCellRect(0, 1, &a);
    HDC dc = ::GetDC(grid->m_grid->m_hWnd);
    EXPECT_EQ(GetPixel(dc, b.right - 4, b.bottom - 4), kColumnBack);
    EXPECT_EQ(GetPixel(dc, a.right - 4, a.bottom - 4), kGridBack);
    ::ReleaseDC(grid->m_grid->m_hWnd, dc);
}

} // namespace

// Format Grid's font, colours, lines and default width and the column dialog's width and colours are
// shown by the grid window at once, recorded as statements that give a second grid the same look, and
// come back when the saved grid is opened again.
TEST_F(GridMenuTest, GridPropertiesAndColumnFormatsShowReplayAndSurviveAReopen)
{
    const std::vector<const wchar_t*> labels = {L"A", L"B", L"C"};
    const std::vector<std::vector<const wchar_t*>> rows = {{L"a1", L"b1", L"c1"}, {L"a2", L"b2", L"c2"}};
    CiMoxelGridDoc* doc = openSmall(labels, rows, L"format.dxg");
    ASSERT_NE(doc, nullptr);
    activate(doc);
    IRb properties = doc->m_properties;
    properties.set(IRb(CiMoxelGridDoc::propFont, L"Courier New", 0));
    properties.set(IRb(CiMoxelGridDoc::propFontHeight, -20, 0));
    properties.set(IRb(CiMoxelGridDoc::propFontWeight, FW_BOLD, 0));
    properties.set(IRb(CiMoxelGridDoc::propFontItalic, 1, 0));
    properties.set(IRb(CiMoxelGridDoc::propTextColor, static_cast<int>(kGridText), 0));
    properties.set(IRb(CiMoxelGridDoc::propBackColor, static_cast<int>(kGridBack), 0));
    properties.set(IRb(CiMoxelGridDoc::propWidth, 90, 0));
    properties.set(IRb(CiMoxelGridDoc::propWatermark, 0, 0));
    properties.set(IRb(CiMoxelGridDoc::propFocus, 0, 0));
    IRbl columns(doc->m_columns);
    IRb b = columns.getat(1);
    b.set(IRb(CiMoxelGridDoc::colWidth, 130, 0));
    b.set(IRb(CiMoxelGridDoc::colTextColor, static_cast<int>(kColumnText), 0));
    b.set(IRb(CiMoxelGridDoc::colColor, static_cast<int>(kColumnBack), 0));
    columns.setat(1, b);
    std::wstring script;
    {
        griddoc::Recorder recorder;
        griddoc::Recorder::js = false;
        EXPECT_TRUE(doc->ApplyFormatGrid(properties));
        EXPECT_TRUE(doc->SetColumns(static_cast<const IRbl&>(columns)));
        for (const std::wstring& line : griddoc::Recorder::lines)
            script += line + L"\n";
    }
    pump();
    expectFormatShown(doc, "after the dialogs");
    EXPECT_NE(script.find(L"Set propGrid = Grid.Properties\n"), std::wstring::npos) << script;
    EXPECT_NE(script.find(L"Set Grid.Properties = propGrid\n"), std::wstring::npos) << script;
    EXPECT_EQ(script.find(L"(90) ="), std::wstring::npos) << "the counts are the lists' own: " << script;
    capture(L"gridmenu-format");

    // The statements give a second grid the same look; a Properties object is all Grid.Properties takes.
    CiMoxelGridDoc* two = openSmall(labels, rows, L"format-two.dxg");
    ASSERT_NE(two, nullptr);
    activate(two);
    ScriptRun run(L"VBScript");
    ASSERT_TRUE(run.ok());
    CiXGrid* object = new CiXGrid(two);
    run.add(L"Grid", object->GetIDispatch(FALSE));
    EXPECT_EQ(run(script, L"Grid.NumCols"), L"3") << script;
    pump();
    expectFormatShown(two, "replayed");
    EXPECT_EQ(run(L"On Error Resume Next\nSet Grid.Properties = Grid", L"Err.Number"), L"65209");
    object->ExternalRelease();

    // Saved and opened again, the grid looks the same.
    const std::wstring path = m_folder / L"format.dxg";
    activate(doc);
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    doc->OnCloseDocument();
    pump();
    CiMoxelGridDoc* again = open(path);
    ASSERT_NE(again, nullptr);
    expectFormatShown(again, "reopened");
    capture(L"gridmenu-format-reopened");
}
