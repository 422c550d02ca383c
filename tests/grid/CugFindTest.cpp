// Find, replace and select across grid windows: three grid documents in a real MDI frame, each grid
// over a data source with its own search, and the common find dialog driven by posted clicks and
// typed characters. Each request's outcome is read from the cells, the current cells, the
// selections, the active frame and the messages that reach the Results callback. Pictures of the
// dialogs and the frame go to build/captures/cugfind-*.bmp.
#include "kvafx.h"
#include "kvgrid.h"
#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelCug.h"
#include "FramePump.h"
#include "ProfileTestApp.h"
#include "WindowCapture.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <commdlg.h>
#include <dlgs.h>
#include <string>
#include <vector>

namespace {

std::string utf8(const CString& s)
{
    // gtest prints narrow strings readably, so wide text is converted before it is compared or
    // streamed. The converter is a temporary; its text is copied into the returned string before
    // it goes.
    return std::string(CW2A(s, CP_UTF8));
}

std::wstring windowText(HWND window)
{
    wchar_t text[256] = {};
    ::GetWindowTextW(window, text, 256);
    return text;
}

// Rows of text cells ("a|b;c|d": rows by ';', cells by '|'), searched as the grid document's data
// source searches: flag 1 partial, 2 case-insensitive, 4 upwards, 8 all columns in reading order
// (else only column *col); a row below 0 (flag 0x200 says so) starts before the first row, after the
// last upwards. Records each search's start and flags and each write.
class TextSource : public CUGDataSource {
public:
    // The arguments as the search received them, kept apart because a hit writes its own cell into
    // *col and *row.
    struct Call {
        int col;
        long row;
        int flags;
    };

    void load(const wchar_t* table)
    {
        m_cells.clear();
        m_cols = 0;
        const CString all(table);
        // The test is <= so that a table ending in ';' gets a last empty row: for "a;" the second
        // pass starts at 2, which is the length. An empty table gives no rows and no columns.
        for (int at = 0; !all.IsEmpty() && at <= all.GetLength();) {
            int end = all.Find(L';', at);
            if (end < 0) end = all.GetLength();
            std::vector<CString> row;
            // Cuts one row into cells. A bar found beyond the row's end belongs to a later row, so
            // it is pulled back to end. In "a;b;|x;c" the third row starts at 4 with a bar at
            // once, giving an empty cell and then "x".
            for (int c = at;;) {
                int bar = all.Find(L'|', c);
                if (bar < 0 || bar > end) bar = end;
                row.push_back(all.Mid(c, bar - c));
                if (bar == end) break;
                c = bar + 1;
            }
            m_cols = std::max(m_cols, static_cast<int>(row.size()));
            m_cells.push_back(row);
            at = end + 1;
        }
        // Ragged rows are filled up with empty cells.
        for (auto& row : m_cells) row.resize(static_cast<size_t>(m_cols));
        m_calls.clear();
        m_writes = 0;
    }
    void fill(long rows, const wchar_t* text)
    {
        m_cells.assign(static_cast<size_t>(rows), std::vector<CString>{text});
        m_cols = 1;
        m_calls.clear();
        m_writes = 0;
    }
    // The reverse of load, except that filled-up rows keep their extra cells: "a;b|c" comes back
    // as "a|;b|c". An expected table must therefore be written out in full.
    CString dump() const
    {
        CString out;
        for (size_t r = 0; r < m_cells.size(); ++r) {
            if (r) out += L";";
            for (size_t c = 0; c < m_cells[r].size(); ++c) {
                if (c) out += L"|";
                out += m_cells[r][c];
            }
        }
        return out;
    }
    // Searches that began before the first row.
    int searchesFromTop() const
    {
        int n = 0;
        for (const Call& c : m_calls) n += c.row < 0;
        return n;
    }

    long GetNumRows() override { return static_cast<long>(m_cells.size()); }
    int GetNumCols() override { return m_cols; }
    int GetCell(int col, long row, CUGCell* cell) override
    {
        if (col < 0 || row < 0 || row >= GetNumRows() || col >= m_cols) return KVG_ERROR;
        cell->SetText(m_cells[static_cast<size_t>(row)][static_cast<size_t>(col)]);
        return KVG_SUCCESS;
    }
    int SetCell(int col, long row, CUGCell* cell) override
    {
        if (col < 0 || row < 0 || row >= GetNumRows() || col >= m_cols) return KVG_ERROR;
        m_cells[static_cast<size_t>(row)][static_cast<size_t>(col)] = cell->GetText();
        // Counts only writes that were accepted, which lets a test tell a cell left alone from one
        // rewritten with the same text.
        ++m_writes;
        return KVG_SUCCESS;
    }
    // Forwards to the longer form, where the recording is done, so a search is recorded once
    // whichever form is called.
    int FindNext(CString* text, int* col, long* row, int flags) override { return FindNext(text, col, row, flags, 0); }
    int FindNext(CString* text, int* col, long* row, int flags, short) override
    {
        m_calls.push_back({*col, *row, flags});
        // Calls count from 1, so 0 means no Escape. The key is posted, not sent: it has to lie in
        // the queue for the running search to notice it.
        if (m_escapeAtCall && static_cast<int>(m_calls.size()) == m_escapeAtCall)
            PostMessageW(m_ctrl->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 1); // the user presses Escape meanwhile
        const bool allCols = flags & 8, up = flags & 4, partial = flags & 1, noCase = flags & 2;
        const long rows = GetNumRows();
        // In an empty table m_cols is 0, so a single-column search ends here whatever the column.
        if (!allCols && (*col < 0 || *col >= m_cols)) return KVG_ERROR;
        const long long total = allCols ? static_cast<long long>(rows) * m_cols : rows;
        // Cells are numbered along the rows, so both directions can share one loop. With three
        // columns, row 1 column 2 is 5 and the next one, 6, is row 2 column 0. A start before the
        // first row is -1, or total when searching upwards. In a single-column search pos is the
        // row itself.
        long long pos = *row < 0 ? (up ? total : -1) : (allCols ? static_cast<long long>(*row) * m_cols + *col : *row);
        // Steps before looking, so the starting cell is not examined, and stops at the end of the
        // table; coming round to the top is left to the caller.
        for (pos += up ? -1 : 1; pos >= 0 && pos < total; pos += up ? -1 : 1) {
            const long r = static_cast<long>(allCols ? pos / m_cols : pos);
            const int c = allCols ? static_cast<int>(pos % m_cols) : *col;
            // Copies, so that lowering the case does not touch the cells or the caller's text.
            CString hay = m_cells[static_cast<size_t>(r)][static_cast<size_t>(c)], needle = *text;
            if (noCase) {
                hay.MakeLower();
                needle.MakeLower();
            }
            if (partial ? hay.Find(needle) >= 0 : hay == needle) {
                *col = c;
                *row = r;
                return KVG_SUCCESS;
            }
        }
        return KVG_ERROR;
    }

    std::vector<std::vector<CString>> m_cells;
    int m_cols = 0;
    std::vector<Call> m_calls;
    int m_writes = 0;
    int m_escapeAtCall = 0;
};

class GridDoc : public CDocument {
    DECLARE_DYNCREATE(GridDoc)
public:
    // Held by the document and lent to the view's grid by address, so the three grids have
    // independent tables.
    TextSource m_source;
};
IMPLEMENT_DYNCREATE(GridDoc, CDocument)

// The grid view as the program has it: the grid window fills it, bound to the document's source.
class GridView : public CView {
    DECLARE_DYNCREATE(GridView)
public:
    CiMoxelCug m_grid;
    // The index AddDataSource gave; the tests need it to bind the grid again after the table's
    // size has changed.
    int m_sourceIndex = -1;

    void OnInitialUpdate() override
    {
        CRect area;
        GetClientRect(&area);
        m_grid.m_pView = this;
        m_grid.CreateGrid(WS_CHILD | WS_VISIBLE, area, this, 3301);
        m_sourceIndex = m_grid.AddDataSource(&static_cast<GridDoc*>(GetDocument())->m_source);
        m_grid.SetGridUsingDataSource(m_sourceIndex);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // WM_SIZE can arrive before OnInitialUpdate has created the grid, hence the check of the
        // handle.
        if (message == WM_SIZE && m_grid.m_hWnd)
            m_grid.MoveWindow(0, 0, LOWORD(lParam), HIWORD(lParam));
        return CView::WindowProc(message, wParam, lParam);
    }
};
IMPLEMENT_DYNCREATE(GridView, CView)

class ChildFrame : public CMDIChildWnd {
    DECLARE_DYNCREATE(ChildFrame)
};
IMPLEMENT_DYNCREATE(ChildFrame, CMDIChildWnd)

GridView* viewOf(CDocument* doc)
{
    if (!doc) return nullptr;
    POSITION pos = doc->GetFirstViewPosition();
    CView* view = pos ? doc->GetNextView(pos) : nullptr;
    // Gives null for a document without a view or with a view of another class.
    return DYNAMIC_DOWNCAST(GridView, view);
}

// Handed to the agent manager in SetUp, as its way from a document to the grid that shows it.
CiMoxelCug* gridOf(CDocument* doc)
{
    GridView* view = viewOf(doc);
    return view ? &view->m_grid : nullptr;
}

// Global because the Results callback is a plain function with no object to pass.
std::vector<CString> g_results;

void recordResult(const wchar_t* text, bool status, bool box, bool pane, bool error, bool log)
{
    // The find messages go to the status bar and the Results page only.
    EXPECT_TRUE(status && pane && !box && !error && !log) << utf8(text);
    g_results.push_back(text);
}

// The main frame receives the dialog's requests and hands them to the grid of the active view, as
// the program's grid view does.
class MainFrame : public CMDIFrameWnd {
public:
    int m_requests = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The message number is obtained at run time, so it is tested with an if ahead of the
        // normal dispatch.
        if (message == CUGCtrl::GetFindDialogMessage()) {
            ++m_requests;
            CMDIChildWnd* child = MDIGetActive();
            CView* active = child ? child->GetActiveView() : nullptr;
            // A frame with no child window, or with another kind of view in it, yields null here,
            // and the request is then answered with 0.
            GridView* view = DYNAMIC_DOWNCAST(GridView, active);
            return view ? view->m_grid.ProcessFindDialog(wParam, lParam) : 0;
        }
        return CMDIFrameWnd::WindowProc(message, wParam, lParam);
    }
};

void setShift(bool down)
{
    // Changes the key state table of this thread, which is what GetKeyState reads; 0x80 is the bit
    // for a key held down. No key message is made.
    BYTE state[256];
    GetKeyboardState(state);
    state[VK_SHIFT] = down ? 0x80 : 0;
    SetKeyboardState(state);
}

struct FindFixture : ::testing::Test {
    kvtest::ProfileTestApp app{L"cugfindtest"};
    MainFrame* main = nullptr;
    CMultiDocTemplate* grids = nullptr;
    GridDoc* docs[3] = {};

    void SetUp() override
    {
        g_results.clear();
        *CiMoxelAgent::GetManager() = CiMoxelAgentManager();
        // The manager is one shared object and has just been replaced by a new one. The callbacks
        // are fields of it, so setting them any earlier would be undone.
        CiMoxelAgent::GetManager()->m_pfnGetGridCtrl = gridOf;
        CiMoxelAgent::GetManager()->m_pfnResults = recordResult;
        grids = new CMultiDocTemplate(0, RUNTIME_CLASS(GridDoc), RUNTIME_CLASS(ChildFrame), RUNTIME_CLASS(GridView));
        // The open grids are the documents of the template by this name.
        grids->m_strDocStrings = L"\nDrawing database snapshot\nSnapshot";
        app.AddDocTemplate(grids);
        main = new MainFrame;
        ASSERT_TRUE(main->LoadFrame(128));
        app.m_pMainWnd = main;
        main->MoveWindow(20, 20, 900, 560);
        main->ShowWindow(SW_SHOW);
        // doc is a reference, so the pointer lands in docs. Opening with a null name makes a new
        // document with its own child frame and view, and that is when OnInitialUpdate builds the
        // grid.
        for (GridDoc*& doc : docs) {
            doc = static_cast<GridDoc*>(grids->OpenDocumentFile(nullptr));
            ASSERT_NE(doc, nullptr);
        }
        main->MDICascade();
        pump();
        CiMoxelCug::m_sFindPrevious.Empty();
        CiMoxelCug::m_sReplacePrevious.Empty();
    }
    void TearDown() override
    {
        closeDialog();
        // Static state that a request case may have left on; the next test should start with it
        // off.
        CUGCtrl::m_findInAllCols = FALSE;
        setShift(false);
        main->SendMessage(WM_CLOSE);
        pump();
        app.m_pMainWnd = nullptr;
        *CiMoxelAgent::GetManager() = CiMoxelAgentManager();
    }

    // Posted input does nothing until messages are handled, so the helpers call this before the
    // result is looked at.
    void pump() { kvtest::pumpThroughFrames(main->GetSafeHwnd()); }
    CiMoxelCug& grid(int i) { return viewOf(docs[i])->m_grid; }
    TextSource& source(int i) { return docs[i]->m_source; }
    int activeGrid()
    {
        CMDIChildWnd* child = main->MDIGetActive();
        for (int i = 0; i < 3; ++i)
            if (child && viewOf(docs[i])->GetParentFrame() == child) return i;
        return -1;
    }
    void activate(int i)
    {
        viewOf(docs[i])->GetParentFrame()->ActivateFrame();
        pump();
    }
    // Fills the grids and puts grid `start` forward with its current cell at (col, row), which the
    // move selects as a click would; the other grids have nothing selected.
    void load(const wchar_t* const tables[3], int start, int col, long row)
    {
        for (int i = 0; i < 3; ++i) {
            source(i).load(tables[i]);
            GridView* view = viewOf(docs[i]);
            // Bound again so that the grid takes up the new table's number of rows and columns.
            grid(i).SetGridUsingDataSource(view->m_sourceIndex);
            // Moving to a cell also selects it, so the selection is cleared afterwards, not
            // before.
            grid(i).GotoCell(0, 0);
            grid(i).ClearSelections();
            grid(i).RedrawAll();
        }
        activate(start);
        grid(start).GotoCell(col, row);
        // Only the searches of the request that follows should be counted.
        for (int i = 0; i < 3; ++i) source(i).m_calls.clear();
        pump();
    }
    // The selected cells as "col,row" by rows, then columns.
    CString selected(int i)
    {
        // The row goes first in the pair so that sort orders by rows; the text puts the column
        // first again, so row 2 of column 0 reads "0,2". The order in which the cells are
        // enumerated thus does not matter.
        std::vector<std::pair<long, int>> cells;
        CUGMultiSelect* select = grid(i).m_multiSelect;
        int col;
        long row;
        if (select->IsSelection())
            for (int rc = select->EnumFirstSelected(&col, &row); rc == KVG_SUCCESS; rc = select->EnumNextSelected(&col, &row))
                cells.emplace_back(row, col);
        std::sort(cells.begin(), cells.end());
        CString out;
        for (const auto& cell : cells) {
            CString one;
            one.Format(L"%s%d,%ld", out.IsEmpty() ? L"" : L" ", cell.second, cell.first);
            out += one;
        }
        return out;
    }
    HWND dialog() { return CUGCtrl::m_findReplaceDialog ? CUGCtrl::m_findReplaceDialog->GetSafeHwnd() : nullptr; }
    void click(int id)
    {
        HWND button = GetDlgItem(dialog(), id);
        // A fatal assertion leaves only this helper; the test itself goes on.
        ASSERT_NE(button, nullptr) << "no control " << id;
        RECT r;
        ::GetClientRect(button, &r);
        LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(button, WM_LBUTTONUP, 0, at);
        pump();
    }
    void check(int id, bool on)
    {
        // A click turns a check box over, so it is made only when the state is wrong, and then the
        // state is read back.
        if ((IsDlgButtonChecked(dialog(), id) == BST_CHECKED) != on) click(id);
        ASSERT_EQ(IsDlgButtonChecked(dialog(), id) == BST_CHECKED, on) << "control " << id;
    }
    // Types the text into the edit control as the user would, over what it held.
    void type(int id, const wchar_t* text)
    {
        HWND edit = GetDlgItem(dialog(), id);
        ASSERT_NE(edit, nullptr);
        // The selection is sent, so it is in place before the posted Delete is handled. The Delete
        // matters for an empty text, which posts no characters and would otherwise leave the old
        // content.
        SendMessageW(edit, EM_SETSEL, 0, -1);
        PostMessageW(edit, WM_KEYDOWN, VK_DELETE, 1);
        for (const wchar_t* c = text; *c; ++c) PostMessageW(edit, WM_CHAR, *c, 1);
        pump();
        ASSERT_EQ(windowText(edit), std::wstring(text));
    }
    void closeDialog()
    {
        if (dialog()) click(IDCANCEL);
        pump();
    }
    std::wstring itemText(int id) { return windowText(GetDlgItem(dialog(), id)); }
    void capture(HWND window, const wchar_t* name)
    {
        kvtest::WindowCapture picture = kvtest::captureWindow(window, name);
        EXPECT_FALSE(picture.blank) << utf8(name);
    }
};

TEST_F(FindFixture, DialogOpensOnceInFindReplaceOrSelectMode)
{
    enum Mode { Find, Replace, Select };
    struct Case {
        Mode mode;
        // 3 is partial plus ignoring case, so both boxes start clear; 4 is upwards with neither of
        // those bits, so both are ticked; 1 is partial only, so just the match case box is ticked.
        UINT flags; // the remembered search flags the dialog opens with
        bool wholeCell, matchCase, down;
        const wchar_t* capture;
    } cases[] = {
        {Find, 3, false, false, true, L"cugfind-dialog-find"},
        {Find, 4, true, true, false, L"cugfind-dialog-find-up"},
        {Replace, 1, false, true, true, L"cugfind-dialog-replace"},
        {Select, 3, false, false, true, L"cugfind-dialog-select"},
    };
    CiMoxelCug::m_sFindPrevious = L"needle";
    CiMoxelCug::m_sReplacePrevious = L"thread";
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.capture));
        activate(0);
        CiMoxelCug::m_flagsFindPrevious = c.flags;
        ASSERT_EQ(grid(0).FindDialog(c.mode == Replace, c.mode == Select), 0);
        pump();
        ASSERT_NE(dialog(), nullptr);
        EXPECT_TRUE(IsWindowVisible(dialog()));
        // The common dialog reports to its owner, which has to be the main frame for
        // MainFrame::WindowProc to see the requests.
        EXPECT_EQ(::GetWindow(dialog(), GW_OWNER), main->m_hWnd);
        EXPECT_TRUE(CUGCtrl::m_findDialogRunning && CUGCtrl::m_findDialogStarted);
        EXPECT_EQ(grid(0).m_bFindSelect, c.mode == Select);

        EXPECT_EQ(itemText(edt1), L"needle");
        if (c.mode == Replace) {
            EXPECT_EQ(itemText(edt2), L"thread");
        }
        EXPECT_EQ(itemText(chx1), L"Match &entire cell text");
        EXPECT_EQ(IsDlgButtonChecked(dialog(), chx1) == BST_CHECKED, c.wholeCell);
        EXPECT_EQ(IsDlgButtonChecked(dialog(), chx2) == BST_CHECKED, c.matchCase);
        if (c.mode == Select) {
            EXPECT_EQ(itemText(IDOK), L"&Select");
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog(), rad1)) || IsWindowVisible(GetDlgItem(dialog(), rad2)))
                << "no direction to choose";
        } else {
            EXPECT_NE(itemText(IDOK), L"&Select");
            if (c.mode == Find) {
                EXPECT_EQ(IsDlgButtonChecked(dialog(), rad2) == BST_CHECKED, c.down);
            }
        }
        capture(dialog(), c.capture);

        // A second dialog is refused and changes nothing.
        HWND first = dialog();
        // Asks for the other select mode: in the Find and Replace cases this would set
        // m_bFindSelect on grid 1 if the refused call got as far as storing it.
        EXPECT_EQ(grid(1).FindDialog(true, c.mode != Select), 1);
        EXPECT_EQ(dialog(), first);
        EXPECT_EQ(grid(1).m_bFindSelect, false);

        closeDialog();
        EXPECT_EQ(dialog(), nullptr);
        EXPECT_FALSE(CUGCtrl::m_findDialogRunning || CUGCtrl::m_findDialogStarted);
        // The owner's activation after the dialog is gone may come late on a loaded machine.
        HWND focus = ::GetFocus();
        // Up to 40 rounds of 50 ms, about two seconds, ending early once the focus is on the grid
        // or a child of it.
        for (int wait = 0; wait < 40 && !(focus == grid(0).m_hWnd || ::IsChild(grid(0).m_hWnd, focus)); ++wait) {
            kvtest::pumpMessages(50);
            focus = ::GetFocus();
        }
        wchar_t focusClass[64] = L"";
        if (focus) ::GetClassNameW(focus, focusClass, 64);
        EXPECT_TRUE(focus == grid(0).m_hWnd || ::IsChild(grid(0).m_hWnd, focus))
            << "closing gives the grid the focus; it is on " << utf8(focusClass) << " "
            << (focus == grid(1).m_hWnd || ::IsChild(grid(1).m_hWnd, focus) ? "(the second grid)" : "");
    }
    // No button but Cancel is pressed in this test; closing is itself reported to the owner, once
    // for each of the four dialogs.
    EXPECT_GE(main->m_requests, 4) << "the requests reached the grid through the main frame";
}

// One dialog request per case, from a fresh dialog over three grids (tables A, B, C; the request
// starts in grid A unless `start` says otherwise).
TEST_F(FindFixture, DialogRequestsFindReplaceAndSelectAcrossGrids)
{
    enum Mode { Find, Replace, Select };
    // Control ids of the common dialog: IDOK is Find Next, psh1 Replace and psh2 Replace All. In
    // select mode the same IDOK button reads Select.
    enum Button { FindNext = IDOK, ReplaceOne = psh1, ReplaceAll = psh2 };
    struct Case {
        const char* name;
        Mode mode;
        // The caption also decides the scope: nothing else in a case says whether one grid or all
        // of them are to be searched.
        const wchar_t* caption; // as the program's commands title the dialog
        bool allCols;           // the kit's all-columns switch
        const wchar_t* find;
        const wchar_t* replace; // typed into a replace dialog; the find dialog carries this remembered one
        bool matchCase, wholeCell, up, shift;
        Button button;
        const wchar_t* tables[3];
        int start, col;
        long row;
        // Expected
        const wchar_t* after[3]; // null: unchanged
        // Where the request must end. For "k;a;b" started at row 2 there is nothing further down
        // and no hit in the other two grids, so the search goes on at the top of the starting grid
        // and ends at row 0.
        int currentGrid, currentCol;
        long currentRow;
        const wchar_t* selection[3];
        const wchar_t* message;
    } cases[] = {
        {"find next moves to the next hit", Find, L"Find Single Column", false, L"b", L"", false, false, false, false,
         FindNext, {L"a;b;ab;b", L"b", L"b"}, 0, 0, 1, {}, 0, 0, 2, {}, nullptr},
        {"find upwards", Find, L"Find Single Column", false, L"k", L"", false, false, true, false, FindNext,
         {L"k;a;k;b", L"k", L"k"}, 0, 0, 3, {}, 0, 0, 2, {}, nullptr},
        {"a find is not stopped by an equal remembered replacement", Find, L"Find Single Column", false, L"b", L"b",
         false, false, false, false, FindNext, {L"a;b", L"", L""}, 0, 0, 0, {}, 0, 0, 1, {}, nullptr},
        {"a find is not stopped by a remembered replacement containing it", Find, L"Find Single Column", false, L"ab",
         L"abc", false, false, false, false, FindNext, {L"a;xab", L"", L""}, 0, 0, 0, {}, 0, 0, 1, {}, nullptr},
        {"whole-cell match is exact and respects case", Find, L"Find Single Column", false, L"Ab", L"", true, true,
         false, false, FindNext, {L"x;ab;Abc;Ab", L"", L""}, 0, 0, 0, {}, 0, 0, 3, {}, nullptr},
        {"a single space with Shift finds an empty cell", Find, L"Find Single Column", false, L" ", L"", false, true,
         false, true, FindNext, {L"a;b;|x;c", L"", L""}, 0, 0, 0, {}, 0, 0, 2, {}, nullptr},
        {"a single space without Shift is searched as it is", Find, L"Find Single Column", false, L" ", L"", false,
         true, false, false, FindNext, {L"a;b;|x;c", L"", L""}, 0, 0, 0, {}, 0, 0, 0, {},
         L"The specified text was not found."},
        {"replace changes the current cell and moves on", Replace, L"Replace Single Column", false, L"x", L"y",
         false, false, false, false, ReplaceOne, {L"x;x;a;x", L"x", L""}, 0, 0, 1, {L"x;y;a;x"}, 0, 0, 3, {},
         nullptr},
        {"replace all in all columns, ignoring case, counts the cells", Replace, L"Replace All Columns", true, L"x",
         L"y", false, false, false, false, ReplaceAll, {L"Xa|b|xx", L"x", L""}, 0, 0, 0, {L"ya|b|yy"}, 0, 2, 0, {},
         L"The specified text was replaced 2 times."},
        {"replace all by a text containing the find text visits each cell once", Replace, L"Replace All Columns",
         true, L"ab", L"abc", false, false, false, false, ReplaceAll, {L"ab|x;abab|ab c", L"", L""}, 0, 0, 0,
         {L"abc|x;abcabc|abc c"}, 0, 1, 1, {}, L"The specified text was replaced 3 times."},
        {"replace all by the same text does nothing", Replace, L"Replace All Columns", true, L"x", L"x", false, false,
         false, false, ReplaceAll, {L"x|x", L"", L""}, 0, 0, 0, {}, 0, 0, 0, {}, nullptr},
        {"a find across grids moves to a later grid and activates it", Find, L"Find All Grids", false, L"k", L"",
         false, false, false, false, FindNext, {L"a;b", L"c|d", L"d|e;f|k"}, 0, 0, 0, {}, 2, 1, 1, {}, nullptr},
        {"a find across grids comes round to the top of the starting grid", Find, L"Find All Grids", false, L"k",
         L"", false, false, false, false, FindNext, {L"k;a;b", L"c", L"d"}, 0, 0, 2, {}, 0, 0, 0, {}, nullptr},
        {"a find across grids from the second grid", Find, L"Find All Grids", false, L"k", L"", false, false, false,
         false, FindNext, {L"k", L"a;b", L"c"}, 1, 0, 1, {}, 0, 0, 0, {}, nullptr},
        {"a find across grids that finds nothing says so", Find, L"Find All Grids", false, L"zz", L"", false, false,
         false, false, FindNext, {L"k", L"a;b", L"c"}, 1, 0, 1, {}, 1, 0, 1, {}, L"The specified text was not found."},
        {"replace all across grids visits each grid once", Replace, L"Replace All Grids", false, L"ab", L"abc",
         false, false, false, false, ReplaceAll, {L"ab", L"x|ab", L"ab;ab"}, 0, 0, 0, {L"abc", L"x|abc", L"abc;abc"},
         0, 0, 0, {}, L"The specified text was replaced 4 times."},
        {"replace all across grids goes on when the starting grid has no hit", Replace, L"Replace All Grids", false,
         L"ab", L"X", false, false, false, false, ReplaceAll, {L"q", L"ab", L"zab"}, 0, 0, 0, {nullptr, L"X", L"zX"},
         0, 0, 0, {}, L"The specified text was replaced 2 times."},
        {"select across grids ends after one pass", Select, L"Select All Grids", false, L"s", L"", false, false, false,
         false, FindNext, {L"s;t;S", L"t|s", L"u"}, 0, 0, 0, {}, 0, 0, 0, {L"0,0 0,2", L"1,0", L""},
         L"The specified text was replaced 3 times."},
        {"select in one column, whole cell and case", Select, L"Select Single Column", false, L"S", L"", true, true,
         false, false, FindNext, {L"S;s;S x;S", L"S", L""}, 0, 0, 1, {}, 0, 0, 1, {L"0,0 0,3", L"", L""}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_results.clear();
        load(c.tables, c.start, c.col, c.row);
        CString before[3];
        for (int i = 0; i < 3; ++i) before[i] = source(i).dump();
        CUGCtrl::m_findInAllCols = c.allCols;
        // The remembered state is static, so a case could otherwise open with what the one before
        // left. 3 is partial, ignoring case, downwards; the controls are then set from the case.
        CiMoxelCug::m_flagsFindPrevious = 3;
        CiMoxelCug::m_sFindPrevious.Empty();
        // Replace and select cases start with an empty remembered replacement. The find dialog has
        // no field for one, so there the remembered text is the only way to bring it in.
        CiMoxelCug::m_sReplacePrevious = c.mode == Find ? c.replace : L"";
        ASSERT_EQ(grid(c.start).FindDialog(c.mode == Replace, c.mode == Select), 0);
        pump();
        ASSERT_NE(dialog(), nullptr);
        ::SetWindowTextW(dialog(), c.caption);
        // Down in the frame's corner, clear of the cells the captures show.
        CRect frame, box;
        main->GetWindowRect(&frame);
        ::GetWindowRect(dialog(), &box);
        ::SetWindowPos(dialog(), nullptr, frame.right - box.Width() - 8, frame.bottom - box.Height() - 8, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER);
        type(edt1, c.find);
        if (c.mode == Replace) type(edt2, c.replace);
        check(chx1, c.wholeCell);
        check(chx2, c.matchCase);
        if (c.mode == Find) check(c.up ? rad1 : rad2, true);
        // Shift is put down after typing and ticking, so it can affect only the request, and is
        // let go right after. The click helper pumps, so the request has been handled by the time
        // it returns.
        setShift(c.shift);
        click(c.button);
        setShift(false);
        EXPECT_FALSE(CUGCtrl::m_findDialogStarted) << "the dialog has been used";

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(utf8(source(i).dump()), utf8(c.after[i] ? CString(c.after[i]) : before[i])) << "grid " << i;
        EXPECT_EQ(activeGrid(), c.currentGrid);
        EXPECT_EQ(grid(c.currentGrid).GetCurrentCol(), c.currentCol);
        EXPECT_EQ(grid(c.currentGrid).GetCurrentRow(), c.currentRow);
        // Selections are compared in select mode only, because a plain move also selects the cell
        // it reaches.
        for (int i = 0; c.mode == Select && i < 3; ++i)
            EXPECT_EQ(utf8(selected(i)), utf8(c.selection[i] ? c.selection[i] : L"")) << "grid " << i;
        // Each grid is searched from its top at most once per request.
        for (int i = 0; i < 3; ++i) EXPECT_LE(source(i).searchesFromTop(), 1) << "grid " << i;
        if (c.message) {
            // The number in a message counts cells, not occurrences: replacing "ab" in "ab",
            // "abab" and "ab c" is reported as 3 times, though the text occurs four times.
            ASSERT_EQ(g_results.size(), 1u);
            EXPECT_EQ(utf8(g_results[0]), utf8(c.message));
        } else
            EXPECT_TRUE(g_results.empty()) << utf8(g_results.front());
        // The indices are positions in the table above, so a case put in before them changes which
        // ones are pictured.
        if (&c == &cases[8]) capture(main->m_hWnd, L"cugfind-replace-all");
        if (&c == &cases[17]) capture(main->m_hWnd, L"cugfind-select-all-grids");
        // The next case needs the dialog gone, as FindDialog refuses to open a second one.
        closeDialog();
    }
}

// Replaced cells are written only when they change; selecting a cell adds it once.
TEST_F(FindFixture, ReplaceAndSelectOneCell)
{
    struct Case {
        const wchar_t *cell, *find, *replace;
        // Bit 1 matters for selecting but not for replacing: in "aXbx" the x is replaced even with
        // 0, while the cell is selected only with 1. Bit 2 ignores case, so with 2 the X goes as
        // well. An empty find text replaces the whole cell.
        int flags;
        const wchar_t* after; // null: not written
        bool selected;
    } cases[] = {
        {L"aXbx", L"x", L"-", 2, L"a-b-", false},  {L"aXbx", L"x", L"-", 0, L"aXb-", false},
        {L"aXbx", L"x", L"-", 1, L"aXb-", true},  {L"aXbx", L"q", L"-", 3, nullptr, false},
        {L"", L"", L"new", 0, L"new", true},      {L"old", L"", L"new", 0, L"new", false},
        {L"ab", L"ab", L"abc", 1, L"abc", true},  {L"AB", L"ab", L"ab", 2, L"ab", true},
    };
    const wchar_t* tables[3] = {L"x", L"", L""};
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(CString(c.cell) + L" / " + c.find + L" / " + std::to_wstring(c.flags).c_str()));
        load(tables, 0, 0, 0);
        // Set directly in the table, past SetCell, so that m_writes counts ReplaceText's write
        // alone.
        source(0).m_cells[0][0] = c.cell;
        grid(0).ReplaceText(c.replace, c.find, 0, 0, c.flags);
        EXPECT_EQ(utf8(source(0).m_cells[0][0]), utf8(c.after ? c.after : c.cell));
        EXPECT_EQ(source(0).m_writes, c.after ? 1 : 0);

        source(0).m_cells[0][0] = c.cell;
        grid(0).ClearSelections();
        grid(0).SelectText(c.find, 0, 0, c.flags, false);
        grid(0).SelectText(c.find, 0, 0, c.flags, false); // a second match keeps it selected
        EXPECT_EQ(grid(0).m_multiSelect->IsSelected(0, 0) != FALSE, c.selected);
    }
}

// Escape waiting in the queue stops a long search after the hit in hand; what was done stays.
TEST_F(FindFixture, EscapeStopsALongSearch)
{
    struct Case {
        const char* name;
        // No dialog and so no caption is involved here; 0x100 is what sends the search through all
        // the grids.
        int flags;
        int escapeGrid, escapeAtCall;
        // The hit found by the search during which Escape is posted is still replaced, so Escape
        // at call 5 gives 5. In the second case grid 0 is finished with 2000, grid 1 stops at 3
        // and grid 2 is not reached.
        long replacedIn[3];
        int activeAfter;
    } cases[] = {
        {"in one grid", 2 | 1, 0, 5, {5, 0, 0}, 0},
        {"in the second grid of all", 2 | 1 | 0x100, 1, 3, {2000, 3, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const wchar_t* empty[3] = {L"", L"", L""};
        load(empty, 0, 0, 0);
        for (int i = 0; i < 3; ++i) {
            source(i).fill(2000, L"x");
            grid(i).SetGridUsingDataSource(viewOf(docs[i])->m_sourceIndex);
            grid(i).GotoCell(0, 0);
        }
        source(c.escapeGrid).m_escapeAtCall = c.escapeAtCall;
        CiMoxelCug::m_nReplacements = 0;
        // The result is true even though the search was cut short.
        EXPECT_TRUE(CiMoxelCug::FindNextAll(&grid(0), L"x", L"y", c.flags, true, false, 0));
        MSG msg;
        // The search only looks at the key and leaves it in the queue. Taking it out here keeps it
        // from reaching a window in the pump below.
        EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) << "the Escape stays queued";
        long total = 0;
        for (int i = 0; i < 3; ++i) {
            long replaced = 0;
            for (const auto& row : source(i).m_cells) replaced += row[0] == L"y";
            EXPECT_EQ(replaced, c.replacedIn[i]) << "grid " << i;
            total += replaced;
            // Otherwise this grid would post an Escape in the next case too.
            source(i).m_escapeAtCall = 0;
        }
        EXPECT_EQ(CiMoxelCug::m_nReplacements, total);
        pump();
        EXPECT_EQ(activeGrid(), c.activeAfter);
    }
    capture(main->m_hWnd, L"cugfind-escape");
}

} // namespace
