// The output pane, the command console, the source pane and the documents' child frame in a real
// MDI frame under real messages: messages spread by PrintStatus over status bar, Results page, log
// and boxes; the pages' keys, copy, clear and go-to; statements typed into the console and run by the
// real VBScript and JScript engines against the automation model, its history, error mark, shortcut
// words and paste; an agent's window hosted by the source pane; hidden and modified documents in the
// child frame. Saves build/captures/panes-*.bmp.
#include "PanesTestSupport.h"
#include "CiInterfaceTracker.h"
#include "CiLoadingTracker.h"
#include "CiMoxelEngine.h"
#include "CiMoxelHistoryCtrlIds.h"
#include "CiMoxelMDIChildFrame.h"
#include "CiMoxelScriptEditShell.h"
#include "CiMoxelScriptEngine.h"
#include "CiMoxelShellSite.h"
#include "ClipboardText.h"
#include "EditDoc.h"
#include "QSAppServices.h"

#include <memory>
#include <set>

using namespace panestest;

namespace {

class PanesTest : public testing::Test {
protected:
    MainFrame* main = nullptr;
    CMultiDocTemplate* plans = nullptr;
    CMultiDocTemplate* texts = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        KvModal::Install();
        app();
        CiXShellSite::Install(&CiMoxelShellSite::Instance());
    }
    void TearDown() override
    {
        if (HasFailure())
            for (int i = 0; i < KvModal::GetCount(); i++)
                fprintf(stderr, "box %d: %s\n", i, utf8(KvModal::GetRecord(i).text).c_str());
        setKeys(false);
        close();
        CiXShellSite::Install(nullptr);
        CiMoxelScriptEditShell::m_bJavaScript = false;
        KvModal::Remove();
        OleUninitialize();
    }

    // The frame with its panes, the console in the language asked.
    void open(bool jscript = false)
    {
        app().m_bJavaScript = jscript;
        CiMoxelScriptEditShell::m_bJavaScript = jscript;
        main = new MainFrame;
        ASSERT_TRUE(main->LoadFrame(IDR_PANES_MAIN));
        app().m_pMainWnd = main;
        plans = new CMultiDocTemplate(IDR_PANES_GRID, RUNTIME_CLASS(PlanDoc), RUNTIME_CLASS(CiMoxelMDIChildFrame),
                                      RUNTIME_CLASS(PlanView));
        texts = new CMultiDocTemplate(IDR_PANES_TEXT, RUNTIME_CLASS(CiMoxelEditDoc),
                                      RUNTIME_CLASS(CiMoxelMDIChildFrame), RUNTIME_CLASS(CiMoxelEditView));
        app().AddDocTemplate(plans);
        app().AddDocTemplate(texts);
        static const UINT indicators[] = {0};
        ASSERT_TRUE(main->status.Create(main));
        main->status.SetIndicators(indicators, 1);
        main->EnableDocking(CBRS_ALIGN_ANY);
        const DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM;
        ASSERT_TRUE(main->output.Create(L"Output", main, CRect(0, 0, 200, 150), TRUE, 41105, style));
        ASSERT_TRUE(main->command.Create(L"Command", main, CRect(0, 0, 200, 120), TRUE, 41145, style));
        for (CDockablePane* pane : {static_cast<CDockablePane*>(&main->output), static_cast<CDockablePane*>(&main->command)}) {
            pane->EnableDocking(CBRS_ALIGN_ANY);
            main->DockPane(pane);
        }
        main->SetWindowPos(nullptr, 20, 20, 760, 560, SWP_NOZORDER);
        main->ShowWindow(SW_SHOW);
        main->RecalcLayout();
        SetForegroundWindow(main->m_hWnd);
        pump(main->m_hWnd);
    }
    void close()
    {
        if (CWinApp* a = &app(); a->m_pDocManager) a->m_pDocManager->CloseAllDocuments(TRUE);
        if (main && main->GetSafeHwnd()) main->DestroyWindow();
        main = nullptr;
        app().m_pMainWnd = nullptr;
        delete app().m_pDocManager;
        app().m_pDocManager = nullptr;
        if (CiMoxelScriptEngine* engine = app().m_pScriptEngine) {
            engine->DestroyEngine();
            delete engine;
            app().m_pScriptEngine = nullptr;
        }
        CiMoxelEngine::m_pcbProgress = nullptr;
        CiMoxelEngine::m_bLoggingMessages = false;
        CiMoxelEngine::m_asLog.RemoveAll();
    }

    CiMoxelHistoryCtrl& results() { return main->output.GetResults(); }
    std::vector<std::string> lines(CiMoxelHistoryCtrl& page)
    {
        std::vector<std::string> out;
        CString line;
        for (int i = 0; i < page.GetCount(); i++) {
            page.GetText(i, line);
            out.push_back(utf8(line));
        }
        return out;
    }
    std::string lastLine()
    {
        const auto all = lines(results());
        return all.empty() ? std::string("(no line)") : all.back();
    }
    std::string statusText() { return utf8(main->status.GetPaneText(0)); }
    CiMoxelCommandCtrlEx& console() { return main->command.GetConsole(); }
    std::string consoleText()
    {
        CString s;
        console().GetWindowText(s);
        return utf8(s);
    }
    void focusConsole()
    {
        main->command.ShowPane(TRUE, FALSE, TRUE);
        console().SetFocus();
        pump(main->m_hWnd);
    }
    // Types a line at the end of the console and presses Enter.
    void enter(const std::wstring& statement)
    {
        const int end = console().GetTextLength();
        console().SetSel(end, end);
        typeText(console(), statement + L"\r");
    }
    void caretAt(int line, int column)
    {
        const int pos = console().LineIndex(line) + column;
        console().SetSel(pos, pos);
    }
    // The console's error boxes ("Command: ..."). The engines under test also say once that they
    // cannot take the program's type library, which is no concern of the console.
    // The child frame whose active document is doc.
    CiMoxelMDIChildFrame* frameOf(CDocument* doc)
    {
        for (HWND h = ::GetWindow(main->m_hWndMDIClient, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
            auto* frame = dynamic_cast<CiMoxelMDIChildFrame*>(CWnd::FromHandlePermanent(h));
            if (frame && frame->GetActiveDocument() == doc) return frame;
        }
        return nullptr;
    }
    int boxes()
    {
        int n = 0;
        for (int i = 0; i < KvModal::GetCount(); i++)
            if (KvModal::GetRecord(i).text.Left(9) == L"Command: ") n++;
        return n;
    }
};

// ---- Output pane and message output ----

TEST_F(PanesTest, OutputPaneHasThreePagesAndPrintStatusSpreadsByFlags)
{
    open();
    CMFCTabCtrl& tabs = main->output.GetTabCtrl();
    ASSERT_EQ(3, tabs.GetTabsNum());
    const char* labels[] = {"Results", "Debug", "Log"};
    for (int i = 0; i < 3; i++) {
        CString label;
        tabs.GetTabLabel(i, label);
        EXPECT_EQ(labels[i], utf8(label));
        EXPECT_EQ(i, tabs.GetTabWnd(i)->GetDlgCtrlID());
    }
    EXPECT_EQ(0, tabs.GetActiveTab());

    CiMoxelEngine::m_bLoggingMessages = true;
    // text, status, box, history, error, log
    CiMoxelApp::PrintStatus(L"to all", true, false, true, false, true);
    EXPECT_EQ("to all", statusText());
    CiMoxelApp::PrintStatus(L"page only", false, false, true, false, false);
    EXPECT_EQ("to all", statusText());
    CiMoxelApp::PrintStatus(L"log only", false, false, false, false, true);
    EXPECT_EQ((std::vector<std::string>{"to all", "page only"}), lines(results()));
    ASSERT_EQ(2, CiMoxelEngine::m_asLog.GetSize());
    EXPECT_EQ("log only", utf8(CiMoxelEngine::m_asLog[1]));
    EXPECT_EQ(0, KvModal::GetCount());

    CiMoxelApp::PrintStatus(L"boxed", false, true, true, true, false);
    ASSERT_EQ(1, KvModal::GetCount());
    EXPECT_EQ("boxed", utf8(KvModal::GetRecord(0).text));
    EXPECT_TRUE(KvModal::GetRecord(0).flags & MB_ICONERROR);
    {
        // An automation client is served: no box, the page still gets the text.
        CiInterfaceTracker call;
        CiMoxelApp::PrintStatus(L"served", false, true, true, false, false);
    }
    EXPECT_EQ(1, KvModal::GetCount());
    EXPECT_EQ("served", lastLine());

    // The script objects reach the pages by their own numbers (the site's Log is the pane's Log).
    CiMoxelShellSite::Instance().AddLine(CiXShellSite::ePageLog, L"log line", 0, 0xFFFFFF);
    CiMoxelShellSite::Instance().ActivatePage(CiXShellSite::ePageLog);
    EXPECT_EQ(1, main->output.GetPage(CiMoxelHistoryPane::pageLog)->GetCount());
    EXPECT_EQ(CiMoxelHistoryPane::pageLog, tabs.GetActiveTab());
    CiMoxelShellSite::Instance().ActivatePage(CiXShellSite::ePageResults);
    kvtest::captureWindow(main->m_hWnd, L"panes-output");
}

// A new line is scrolled into sight, and the selected page's tab is marked in the selection colour
// (read back from the screen) on that tab only.
TEST_F(PanesTest, NewLinesComeIntoSightAndTheActiveTabIsMarked)
{
    open();
    for (int i = 0; i < 60; i++) CiMoxelApp::PrintStatus(L"line", false, false, true, false, false);
    CiMoxelApp::PrintStatus(L"last", false, false, true, false, false);
    CRect item, client;
    results().GetItemRect(results().GetCount() - 1, &item);
    results().GetClientRect(&client);
    EXPECT_GT(results().GetTopIndex(), 0);
    EXPECT_TRUE(client.PtInRect(item.CenterPoint())) << "the newest line is in sight";

    CMFCTabCtrl& tabs = main->output.GetTabCtrl();
    const COLORREF mark = ::GetSysColor(COLOR_HIGHLIGHT);
    auto markedTabs = [&] {
        tabs.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        CRect rc;
        tabs.GetClientRect(&rc);
        std::set<int> marked;
        HDC dc = ::GetDC(tabs.m_hWnd);
        const int y = rc.bottom - 3;
        for (int x = 0; x < rc.right; x++)
            if (::GetPixel(dc, x, y) == mark) marked.insert(tabs.GetTabFromPoint(CPoint(x, y)));
        ::ReleaseDC(tabs.m_hWnd, dc);
        return marked;
    };
    EXPECT_EQ(std::set<int>{0}, markedTabs());
    tabs.SetActiveTab(2);
    EXPECT_EQ(std::set<int>{2}, markedTabs());
    kvtest::captureWindow(main->m_hWnd, L"panes-output-tabs");
    tabs.SetActiveTab(0);
}

TEST_F(PanesTest, ErrorsOfOneIdleTickAndTheProgressCallback)
{
    open();
    app().m_nIdleTicks = 7;
    CiMoxelApp::PrintStatus(L"first error", true, false, true, true, false);
    CiMoxelApp::PrintStatus(L"second error", true, false, true, true, false);
    EXPECT_EQ("first error", statusText());
    EXPECT_EQ((std::vector<std::string>{"first error", "second error"}), lines(results()));
    app().m_nIdleTicks = 8;
    CiMoxelApp::PrintStatus(L"next tick", true, false, false, false, false);
    EXPECT_EQ("next tick", statusText());

    static std::vector<std::pair<int, std::wstring>> reports;
    reports.clear();
    CiMoxelEngine::m_pcbProgress = [](int percent, const wchar_t* text) { reports.emplace_back(percent, text); };
    CiMoxelEngine::m_tProgressTime = GetTickCount();
    CiMoxelApp::PrintStatus(L"too early", true, false, true, false, false);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ("too early", lastLine());
    CiMoxelEngine::m_tProgressTime = GetTickCount() - 6000;
    CiMoxelApp::PrintStatus(L"in time", true, false, false, false, false);
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(-1, reports[0].first);
    EXPECT_EQ(L"in time", reports[0].second);
    EXPECT_EQ("next tick", statusText());
}

TEST_F(PanesTest, LongTextsAreCutNotDropped)
{
    open();
    CiMoxelEngine::m_bLoggingMessages = true;
    const struct {
        int length;
        int shown;
        bool marked;
    } cases[] = {{4096, 4096, false}, {4097, 4096, true}, {40000, 4096, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const CString text(L'x', c.length);
        CiMoxelApp::PrintStatus(text, true, false, true, false, true);
        for (const CString& seen : {CString(main->status.GetPaneText(0)), CString(CiMoxelEngine::m_asLog[CiMoxelEngine::m_asLog.GetSize() - 1])}) {
            EXPECT_EQ(c.shown, seen.GetLength());
            EXPECT_EQ(c.marked, seen.Right(3) == L"...");
        }
        CString line;
        results().GetText(results().GetCount() - 1, line);
        EXPECT_EQ(c.shown, line.GetLength());
    }
    // A page keeps at most 32,767 characters of a line.
    EXPECT_EQ(1, results().AddLine(CString(L'y', 40000)) - results().GetCount() + 2);
    EXPECT_EQ(CiMoxelHistoryCtrl::kMaxLine, results().GetTextLen(results().GetCount() - 1));
}

// A message of several lines shows them as lines of the page (a line break in a list line is a box),
// without the blank lines around it; tabs are laid out at the page's tab stops.
TEST_F(PanesTest, AMessageOfSeveralLinesTakesALineEach)
{
    open();
    const int before = results().GetCount();
    const int last = results().AddLine(L"\n\nMerge conflicts\n\nPlease review conflicts.\r\nSee (3) and\r(4)\n");
    const std::vector<std::wstring> expected = {L"Merge conflicts", L"", L"Please review conflicts.", L"See (3) and",
                                                L"(4)"};
    ASSERT_EQ(int(expected.size()), results().GetCount() - before);
    EXPECT_EQ(results().GetCount() - 1, last);
    for (size_t i = 0; i < expected.size(); i++) {
        CString line;
        results().GetText(before + int(i), line);
        EXPECT_EQ(expected[i], line.GetString()) << i;
    }
    EXPECT_TRUE(results().GetStyle() & LBS_USETABSTOPS);
}

TEST_F(PanesTest, PageKeysCopyTheWholePageAndClearIt)
{
    open();
    for (const wchar_t* text : {L"alpha", L"(2,3) beta", L"gamma"}) results().AddLine(text);
    results().SetCurSel(1);
    results().SetFocus();
    setKeys(true);
    postKey(results(), 'C');
    setKeys(false);
    EXPECT_EQ(L"alpha\r\n(2,3) beta\r\ngamma\r\n", kvtest::clipboardText());
    kvtest::captureWindow(main->m_hWnd, L"panes-output-page");
    postKey(results(), VK_DELETE);
    EXPECT_EQ(0, results().GetCount());
}

TEST_F(PanesTest, GotoFollowsTheCellOrLineAMessageNames)
{
    const struct {
        const wchar_t* line;
        bool cell;
        long row;
        int column;
        bool searchFound;
    } cells[] = {{L"(12,3) value too long", true, 12, 3, false},
                 {L"(4, 2) search found", true, 4, 2, true},
                 {L"(0,3) zero row", false, 0, 0, false},
                 {L"(x,3)", false, 0, 0, false},
                 {L"no cell", false, 0, 0, false},
                 {L"(17) line only", false, 0, 0, false}};
    for (const auto& c : cells) {
        SCOPED_TRACE(utf8(c.line));
        long row = 0;
        int column = 0;
        bool found = false;
        ASSERT_EQ(c.cell, CiMoxelHistoryCtrl::ParseCellRef(c.line, row, column, found));
        if (!c.cell) continue;
        EXPECT_EQ(c.row, row);
        EXPECT_EQ(c.column, column);
        EXPECT_EQ(c.searchFound, found);
    }

    open();
    // The grid documents' side: column 3 is hidden and maps to position 1.
    static std::vector<std::pair<int, long>> moves;
    moves.clear();
    CiMoxelGridConnection grids;
    grids.isGridDoc = [](CDocument* doc) -> bool { return doc->IsKindOf(RUNTIME_CLASS(PlanDoc)) != FALSE; };
    grids.visibleColumnIndex = [](CDocument*, int column, bool* hidden) {
        *hidden = column == 3;
        return column == 3 ? 1 : column - 1;
    };
    grids.gotoCell = [](CDocument*, int position, long row) { moves.emplace_back(position, row); };
    app().ConnectGridDocuments(grids);
    CDocument* plan = plans->OpenDocumentFile(nullptr);
    ASSERT_NE(nullptr, plan);
    pump(main->m_hWnd);
    results().AddLine(L"(12,3) value too long");
    results().AddLine(L"(4,2) search found");
    results().SetCurSel(0);
    CRect item;
    results().GetItemRect(0, &item);
    results().PostMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(item.left + 4, item.top + 2));
    pump(main->m_hWnd);
    ASSERT_EQ(1u, moves.size());
    EXPECT_EQ(std::make_pair(1, 11L), moves[0]);
    EXPECT_EQ("Column index 3 is hidden.", statusText());
    results().SetCurSel(1);
    results().SendMessage(WM_COMMAND, ID_HISTORY_GOTO);
    ASSERT_EQ(2u, moves.size());
    EXPECT_EQ(std::make_pair(1, 3L), moves[1]);

    // Unfilled hooks: the move is refused with a message, nothing else happens.
    CiMoxelGridConnection noGoto = grids;
    noGoto.gotoCell = nullptr;
    EXPECT_FALSE(CiMoxelHistoryCtrl::GotoLine(L"(1,1) x", noGoto));

    // A text document goes to the line.
    auto* notes = DYNAMIC_DOWNCAST(CiMoxelEditDoc, texts->OpenDocumentFile(nullptr));
    ASSERT_NE(nullptr, notes);
    CString body;
    for (int i = 1; i <= 30; i++) body.AppendFormat(L"line %d\r\n", i);
    ASSERT_TRUE(notes->SetValue(body));
    pump(main->m_hWnd);
    results().AddLine(L"(17) unknown name");
    results().SetCurSel(results().GetCount() - 1);
    results().SendMessage(WM_COMMAND, ID_HISTORY_GOTO);
    pump(main->m_hWnd);
    EXPECT_EQ(16, notes->GetEditCtrl()->LineFromChar(-1));
    EXPECT_EQ(2u, moves.size());
    app().ConnectGridDocuments(CiMoxelGridConnection());
}

// Text views keep columns aligned: the editor's font is fixed-pitch even where its face (by
// default one that Wine lacks) has to be stood in for. Read from where the control puts characters.
TEST_F(PanesTest, TextViewsShowAFixedPitchFont)
{
    open();
    auto* notes = DYNAMIC_DOWNCAST(CiMoxelEditDoc, texts->OpenDocumentFile(nullptr));
    ASSERT_NE(nullptr, notes);
    ASSERT_TRUE(notes->SetValue(L"iiii\r\nWWWW\r\n"));
    pump(main->m_hWnd);
    CRichEditCtrl* ctrl = notes->GetEditCtrl();
    const int second = ctrl->LineIndex(1);
    const int narrow = ctrl->PosFromChar(4).x - ctrl->PosFromChar(0).x;
    const int wide = ctrl->PosFromChar(second + 4).x - ctrl->PosFromChar(second).x;
    EXPECT_GT(narrow, 0);
    EXPECT_EQ(narrow, wide);
    kvtest::captureWindow(main->m_hWnd, L"panes-text-font");
}

// ---- Command console ----

TEST_F(PanesTest, ConsoleRunsVBScriptAgainstTheModel)
{
    open(false);
    focusConsole();
    enter(L"x = 6 * 7");
    EXPECT_EQ(1, console().GetInputLine());
    // The model: the App object's output page, and a shortcut word ("Copy") through the utility.
    enter(L"App.History.Results.Prompt \"x is \" & x");
    EXPECT_EQ("x is 42", lastLine());
    kvtest::putClipboardText(L"");
    enter(L"Copy x + 1");
    EXPECT_EQ(L"43", kvtest::clipboardText());
    EXPECT_EQ("x = 6 * 7\r\nApp.History.Results.Prompt \"x is \" & x\r\nApp.Utility.Clipboard = x + 1\r\n",
              consoleText());
    EXPECT_EQ(3, console().GetInputLine());
    EXPECT_EQ(0, boxes());

    // Enter with the caret inside the prompt runs the whole line; an empty prompt runs nothing.
    console().SetSel(console().GetTextLength(), console().GetTextLength());
    typeText(console(), L"y = x - 2");
    caretAt(3, 2);
    typeText(console(), L"\r");
    EXPECT_EQ(4, console().GetInputLine());
    typeText(console(), L"\r");
    EXPECT_EQ(4, console().GetInputLine());
    enter(L"App.History.Results.Prompt y");
    EXPECT_EQ("40", lastLine());

    // Erase All forgets what the statements defined.
    console().SendMessage(WM_COMMAND, ID_EDIT_CLEAR_ALL);
    EXPECT_EQ("", consoleText());
    enter(L"App.History.Results.Prompt \"[\" & x & \"]\"");
    EXPECT_EQ("[]", lastLine());
    kvtest::captureWindow(main->m_hWnd, L"panes-console-vbscript");
}

TEST_F(PanesTest, ConsoleRunsJScriptAndMarksTheError)
{
    open(true);
    focusConsole();
    enter(L"var n = 5 * 4");
    enter(L"App.History.Results.Prompt('n=' + n)");
    EXPECT_EQ("n=20", lastLine());
    EXPECT_EQ(2, console().GetInputLine());

    // A failing statement stays on the prompt, without its line break, the caret at the error.
    enter(L"n = n +* 2");
    ASSERT_EQ(1, boxes());
    EXPECT_EQ(0, KvModal::GetRecord(KvModal::GetCount() - 1).text.Find(L"Command: n = n +* 2\nError: "));
    EXPECT_EQ(2, console().GetInputLine());
    EXPECT_EQ("var n = 5 * 4\r\nApp.History.Results.Prompt('n=' + n)\r\nn = n +* 2", consoleText());
    int start = 0, end = 0;
    console().GetTextBlock().GetSel(start, end);
    const int column = start - console().LineIndex(2);
    EXPECT_GT(column, 0);
    EXPECT_LE(column, 10);
    kvtest::captureWindow(main->m_hWnd, L"panes-console-jscript");
}

TEST_F(PanesTest, ConsoleHistoryLinesComeDownToThePrompt)
{
    open(false);
    focusConsole();
    enter(L"a = 1");
    enter(L"App.History.Results.Prompt a");
    ASSERT_EQ(2, console().GetInputLine());
    const int before = results().GetCount();

    // Enter on a history line copies it without running; a second Enter runs it.
    caretAt(1, 4);
    typeText(console(), L"\r");
    EXPECT_EQ(2, console().GetInputLine());
    EXPECT_EQ("a = 1\r\nApp.History.Results.Prompt a\r\nApp.History.Results.Prompt a", consoleText());
    EXPECT_EQ(before, results().GetCount());
    typeText(console(), L"\r");
    EXPECT_EQ(3, console().GetInputLine());
    EXPECT_EQ(before + 1, results().GetCount());

    // A letter typed in the history lands at the same column of the copied line.
    caretAt(0, 4);
    typeText(console(), L"2");
    EXPECT_EQ("a = 21", utf8(console().GetPromptText()));
    typeText(console(), L"\r");
    EXPECT_EQ(4, console().GetInputLine());

    // Backspace at the start of a history line changes nothing.
    const std::string kept = consoleText();
    caretAt(1, 0);
    postKey(console(), VK_BACK);
    EXPECT_EQ(kept, consoleText());

    // Ctrl+Enter on a history line runs it at once and moves on even when it fails.
    caretAt(1, 3);
    setKeys(true);
    typeText(console(), L"\n");
    setKeys(false);
    EXPECT_EQ(5, console().GetInputLine());
    EXPECT_EQ("21", lastLine());
    enter(L"b = (");
    caretAt(0, 0);
    const int failedBoxes = boxes();
    EXPECT_EQ(1, failedBoxes);
    EXPECT_EQ("b = (", utf8(console().GetPromptText()));
}

TEST_F(PanesTest, ConsolePasteMakesOneStatementAndKeepsThePrompt)
{
    const struct {
        bool jscript;
        const wchar_t* clip;
        const wchar_t* made;
    } cases[] = {
        {false, L"a = 1\r\nb = 2\r\n", L"a = 1: b = 2\r\n"},
        {false, L"x = 1 ' one\r\ny = 2", L"x = 1 : y = 2"},
        {false, L"s = \"it's\" ' note\r\nt = 2", L"s = \"it's\" : t = 2"},
        {false, L"x = 1 ' last comment stays", L"x = 1 ' last comment stays"},
        {true, L"var a = 1\nvar b = a + 1\n", L"var a = 1; var b = a + 1\r\n"},
        {true, L"u = 'http://host' // where\r\nv = 2", L"u = 'http://host' ; v = 2"},
        {true, L"p = 1\r\n\r\n", L"p = 1\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.clip));
        EXPECT_EQ(utf8(c.made), utf8(CiMoxelCommandCtrlEx::PrepareClipboardText(c.clip, c.jscript)));
    }

    open(false);
    focusConsole();
    // Two lines ended by a line break run at once as one statement.
    ASSERT_TRUE(kvtest::putClipboardText(L"a = 1\r\nb = 2\r\n"));
    setKeys(true);
    postKey(console(), 'V');
    setKeys(false);
    EXPECT_EQ("a = 1: b = 2\r\n", consoleText());
    EXPECT_EQ(1, console().GetInputLine());
    // Not ended by one: the statement waits on the prompt.
    ASSERT_TRUE(kvtest::putClipboardText(L"x = a + 1 ' one\r\ny = b + x"));
    console().SendMessage(WM_COMMAND, ID_EDIT_PASTE);
    EXPECT_EQ("x = a + 1 : y = b + x", utf8(console().GetPromptText()));
    EXPECT_EQ(1, console().GetInputLine());
    typeText(console(), L"\r");
    enter(L"App.History.Results.Prompt y");
    EXPECT_EQ("4", lastLine());

    // Pasting with the caret in the history adds to the half-typed prompt instead of replacing it.
    console().SetSel(console().GetTextLength(), console().GetTextLength());
    typeText(console(), L"App.History.Results.Prompt ");
    caretAt(0, 2);
    ASSERT_TRUE(kvtest::putClipboardText(L"a & b"));
    console().SendMessage(WM_COMMAND, ID_EDIT_PASTE);
    EXPECT_EQ("App.History.Results.Prompt a & b", utf8(console().GetPromptText()));
    typeText(console(), L"\r");
    EXPECT_EQ("12", lastLine());
    EXPECT_EQ(0, boxes());
}

TEST_F(PanesTest, RecordedStatementReplacesTheHalfTypedPrompt)
{
    open(false);
    focusConsole();
    enter(L"k = 3");
    typeText(console(), L"half typed");
    app().m_bRecordScript = true;
    app().RecordScriptLine(L"App.ActiveDocument.Save", false);
    EXPECT_EQ(CiMoxelCommandCtrlEx::kEventMask, console().GetEventMask());
    EXPECT_EQ("k = 3\r\nApp.ActiveDocument.Save\r\n", consoleText());
    EXPECT_EQ(2, console().GetInputLine());
    EXPECT_EQ(0, boxes()); // recorded, not run
    int head = 0, tail = 0;
    console().GetReadOnlyMargins(head, tail);
    EXPECT_EQ(console().LineIndex(2), head);
}

// ---- Source pane and child frame ----

// An agent whose data window records the focus messages it gets.
class FocusWnd : public CWnd {
public:
    int focusMessages = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_SETFOCUS) focusMessages++;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class WindowAgent : public CiMoxelAgent {
public:
    bool offers = true;
    int asked = 0;
    std::unique_ptr<FocusWnd> wnd;
    CString GetFileFilter(const wchar_t*, CString*, CString*) override { return CString(); }
    bool NewDocument(CDocument*, IRbl*, IRbl*, CString*, CString*, CString*) override { return false; }
    bool DataWrite(CDocument*, IRbl*, IRbl*, IRbl*) override { return false; }
    CWnd* CreateDataWindow(CWnd* parent, UINT id) override
    {
        asked++;
        if (!offers) return nullptr;
        wnd = std::make_unique<FocusWnd>();
        if (!wnd->Create(nullptr, L"data sources", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(4, 4, 60, 40), parent, id))
            return nullptr;
        return wnd.get();
    }
};

TEST_F(PanesTest, SourcePaneHostsTheFirstAgentWindow)
{
    open();
    WindowAgent none, first, second;
    none.offers = false;
    // The pane asks the application's agents, in their order, as it is made.
    for (CiMoxelAgent* agent : {&none, &first, &second}) app().m_agents.AddTail(agent);
    CiMoxelSourcePane source;
    const BOOL made = source.Create(L"Source", main, CRect(0, 0, 220, 200), TRUE, 151, WS_CHILD | WS_VISIBLE | CBRS_LEFT);
    app().m_agents.RemoveAll();
    ASSERT_TRUE(made);
    source.EnableDocking(CBRS_ALIGN_ANY);
    main->DockPane(&source);
    EXPECT_EQ(1, none.asked);
    EXPECT_EQ(1, first.asked);
    EXPECT_EQ(0, second.asked);
    EXPECT_EQ(nullptr, none.m_hDataWindow);
    ASSERT_NE(nullptr, first.m_hDataWindow);
    EXPECT_EQ(first.wnd->GetSafeHwnd(), first.m_hDataWindow);
    EXPECT_EQ(first.wnd.get(), source.GetHostedWindow());
    main->RecalcLayout();
    pump(main->m_hWnd);
    // Stretched to the pane, its right and bottom margins equal to its top one.
    CRect client, hosted;
    source.GetClientRect(&client);
    first.wnd->GetWindowRect(&hosted);
    source.ScreenToClient(&hosted);
    EXPECT_EQ(client.right - hosted.top, hosted.right);
    EXPECT_EQ(client.bottom - hosted.top, hosted.bottom);

    const int focusBefore = first.wnd->focusMessages;
    source.SetFocus();
    EXPECT_EQ(focusBefore, first.wnd->focusMessages); // posted, not sent
    pump(main->m_hWnd);
    EXPECT_GT(first.wnd->focusMessages, focusBefore);
    kvtest::captureWindow(main->m_hWnd, L"panes-source");
    source.DestroyWindow();
}

TEST_F(PanesTest, ChildFrameHidesClientDocumentsAndMarksModifiedTitles)
{
    open();
    CDocument* plan = nullptr;
    try {
        plan = plans->OpenDocumentFile(nullptr);
    } catch (CException* e) {
        wchar_t why[256] = L"";
        e->GetErrorMessage(why, 256);
        ADD_FAILURE() << utf8(why);
        e->Delete();
    }
    ASSERT_NE(nullptr, plan);
    plan->SetTitle(L"plan");
    auto* frame = frameOf(plan);
    ASSERT_NE(nullptr, frame);
    EXPECT_TRUE(frame->IsShowable());
    EXPECT_TRUE(frame->CanShowOnMDITabs());
    plan->SetModifiedFlag(TRUE);
    frame->OnUpdateFrameTitle(TRUE);
    CString title;
    frame->GetWindowText(title);
    EXPECT_NE(-1, title.Find(L"plan*"));
    EXPECT_EQ("plan", utf8(plan->GetTitle()));
    pump(main->m_hWnd);
    kvtest::captureWindow(main->m_hWnd, L"panes-childframe");

    // A document an automation client has made while loading: hidden, off the tabs.
    CQSAppServices::Get()->Request().bHidden = TRUE;
    CDocument* hidden;
    {
        CiLoadingTracker loading;
        hidden = plans->OpenDocumentFile(nullptr);
    }
    CQSAppServices::Get()->ResetNewRequest();
    ASSERT_NE(nullptr, hidden);
    auto* hiddenFrame = frameOf(hidden);
    ASSERT_NE(nullptr, hiddenFrame);
    pump(main->m_hWnd);
    EXPECT_FALSE(hiddenFrame->IsWindowVisible());
    EXPECT_FALSE(hiddenFrame->CanShowOnMDITabs());
    const auto& tabs = main->GetMDITabWindows();
    EXPECT_EQ(tabs.end(), std::find(tabs.begin(), tabs.end(), hiddenFrame->m_hWnd));
    // Shown later, as the main frame's Show Hidden does.
    hiddenFrame->ActivateFrame(SW_SHOW);
    EXPECT_TRUE(hiddenFrame->IsWindowVisible());
    EXPECT_TRUE(hiddenFrame->CanShowOnMDITabs());
}

} // namespace
