// The code edit control in a real frame with a status bar, driven by posted keyboard and mouse
// messages: colouring by the formatters, keyword case, block comments, undo groups, auto-indent and
// the tab key, block commands, read-only and the protected-change hook, the caret indicator, the
// context menu. Each test saves a capture of the frame.
#include "ClipboardText.h"
#include "EditSupport.h"
#include "QSEditCtrl.h"
#include "QSJScriptFormater.h"
#include "QSVBScriptFormater.h"
#include "WindowCapture.h"
#include "ProfileTestApp.h"

#include <functional>
#include <string>
#include <vector>

using namespace edittest;

namespace {

constexpr COLORREF kKeyword = 0x800000, kComment = 0x008000, kString = 0x000080, kNumber = 0x800080,
                   kDefault = 0x000000;

class TestApp : public kvtest::ProfileTestApp {
public:
    TestApp() : ProfileTestApp(L"codeedittest") {}
};

// A control that logs its hooks and may refuse edits, as the script views' controls do.
class LoggingEdit : public CQSEditCtrl {
public:
    struct Change {
        BOOL deleted;
        int start, end;
    };
    std::vector<Change> changes;
    std::vector<int> lineChanges;
    bool refuse = false;

    void OnTextChanged(BOOL deleted, int start, int end) override
    {
        changes.push_back({deleted, start, end});
        CQSEditCtrl::OnTextChanged(deleted, start, end);
    }
    void OnLineChanged(int line, int) override { lineChanges.push_back(line); }
    BOOL IsProtectedChange(ENPROTECTED*, LRESULT* result) override
    {
        if (refuse) *result = 1;
        return refuse;
    }
    int undoCount() { return (int)m_undo.GetCount(); }
};

// A frame with a command of the program's own keys (File Save).
class KeyFrame : public CFrameWnd {
public:
    int saves = 0;
    afx_msg void OnFileSave() { saves++; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(KeyFrame, CFrameWnd)
ON_COMMAND(ID_FILE_SAVE, &KeyFrame::OnFileSave)
END_MESSAGE_MAP()

// Dispatches like the program's loop: each message is offered to PreTranslateMessage first.
void pump(HWND main, DWORD ms = 30)
{
    MSG msg;
    const DWORD until = GetTickCount() + ms;
    do {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (main && CWnd::WalkPreTranslateTree(main, &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(2);
    } while (GetTickCount() < until);
}

void setKeys(bool shift, bool control)
{
    BYTE state[256];
    GetKeyboardState(state);
    state[VK_SHIFT] = shift ? 0x80 : 0;
    state[VK_CONTROL] = control ? 0x80 : 0;
    SetKeyboardState(state);
}

class CodeEditTest : public ::testing::Test {
protected:
    TestApp app;
    KeyFrame* main = nullptr;
    CStatusBar status;
    LoggingEdit ctrl;
    CQSVBScriptFormater vb;
    CQSJScriptFormater js;

    void SetUp() override
    {
        main = new KeyFrame;
        ASSERT_TRUE(main->Create(nullptr, L"code edit control", WS_OVERLAPPEDWINDOW, CRect(30, 30, 560, 360)));
        app.m_pMainWnd = main;
        static const UINT indicators[] = {ID_SEPARATOR, ID_QSEDIT_STATUS_PANE};
        ASSERT_TRUE(status.Create(main));
        ASSERT_TRUE(status.SetIndicators(indicators, 2));
        ASSERT_TRUE(ctrl.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, CRect(0, 0, 100, 100), main,
                                AFX_IDW_PANE_FIRST));
        ASSERT_TRUE(ctrl.InitControl(FALSE));
        ctrl.SetEditFont(L"Consolas", -13);
        ctrl.SetTabSize(4);
        main->ShowWindow(SW_SHOW);
        // The status line at the bottom, the editor above it.
        CRect client;
        main->GetClientRect(&client);
        status.MoveWindow(0, client.bottom - 22, client.Width(), 22);
        ctrl.MoveWindow(0, 0, client.Width(), client.bottom - 22);
        ctrl.SetFocus();
        pump(main->m_hWnd);
    }
    void TearDown() override
    {
        if (main && main->GetSafeHwnd()) {
            pump(main->m_hWnd);
            CString name;
            name.Format(L"codeedit-%S", ::testing::UnitTest::GetInstance()->current_test_info()->name());
            kvtest::WindowCapture shot = kvtest::captureWindow(main->m_hWnd, name.GetString());
            EXPECT_FALSE(shot.path.empty());
            EXPECT_FALSE(shot.blank);
            ctrl.DestroyWindow();
            main->DestroyWindow(); // the frame deletes itself
        }
        app.m_pMainWnd = nullptr;
        setKeys(false, false);
    }

    void type(const std::wstring& text)
    {
        for (wchar_t c : text) {
            ctrl.PostMessage(WM_CHAR, c, 1);
            pump(main->m_hWnd, 0);
        }
        pump(main->m_hWnd);
    }
    void key(UINT vk, bool shift = false, bool control = false)
    {
        setKeys(shift, control);
        ctrl.PostMessage(WM_KEYDOWN, vk, 1);
        pump(main->m_hWnd, 0);
        setKeys(false, false);
        pump(main->m_hWnd);
    }
    // Through the message loop, so that PreTranslateMessage sees it (Ctrl+Z, Alt+Backspace).
    void shortcut(UINT vk, bool control, bool alt = false, bool shift = false)
    {
        setKeys(shift, control);
        PostMessageW(ctrl.m_hWnd, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, alt ? (1 | (1 << 29)) : 1);
        pump(main->m_hWnd, 0);
        setKeys(false, false);
        pump(main->m_hWnd);
    }
    void undo() { shortcut('Z', true); }
    std::wstring text() const { return textOf(ctrl.GetTextBlock()); }
    COLORREF colourAt(int pos) const
    {
        CHARFORMATW cf{};
        cf.cbSize = sizeof cf;
        ctrl.GetCharFormat(cf, pos, pos + 1);
        return cf.crTextColor;
    }
    void caret(int pos) { ctrl.SetSel(pos, pos); }
    void expectSel(int anchor, int caretPos, const char* where)
    {
        EXPECT_EQ(anchor, ctrl.GetTextBlock().GetAnchor()) << where;
        EXPECT_EQ(caretPos, ctrl.GetTextBlock().GetCaret()) << where;
    }
    // The client point in the middle of the character at pos.
    POINT pointOf(int pos) const
    {
        POINT pt = ctrl.PosFromChar(pos);
        return {pt.x + ctrl.GetTextBlock().GetUniformWidth() / 2, pt.y + ctrl.GetTextBlock().GetLineHeight() / 2};
    }
};

TEST_F(CodeEditTest, ColoursTokensByClassAndKeepsTheDefaults)
{
    ctrl.SetFormatter(&vb);
    ctrl.SetText(L"Dim s = \"txt\" ' note\r\nx = 42");
    // D(0) s(4) "(8) '(14) x(22) 4(26)
    struct Case {
        int pos;
        COLORREF colour;
    };
    for (const Case& c : {Case{0, kKeyword}, Case{4, kDefault}, Case{9, kString}, Case{16, kComment},
                          Case{22, kDefault}, Case{26, kNumber}})
        EXPECT_EQ(c.colour, colourAt(c.pos)) << "at " << c.pos;

    // Colour entries: out-of-range indexes read as zeros and are not written.
    COLORREF colour = 1;
    BOOL bold = TRUE, italic = TRUE;
    ctrl.GetColor(11, colour, bold, italic);
    EXPECT_EQ(0u, colour);
    EXPECT_FALSE(bold);
    ctrl.SetColor(-1, 0xFF, TRUE, TRUE);
    ctrl.GetColor(6, colour, bold, italic);
    EXPECT_TRUE(bold) << "constants are bold by default";

    // Without colouring, or without formatter, everything is entry 0.
    ctrl.SetSyntaxColoring(FALSE);
    ctrl.ReformatAll();
    EXPECT_EQ(kDefault, colourAt(0));
    ctrl.SetSyntaxColoring(TRUE);
    ctrl.SetFormatter(nullptr);
    ctrl.ReformatAll();
    EXPECT_EQ(kDefault, colourAt(9));
    EXPECT_EQ(L"?", std::wstring(ctrl.GetLineComment()));
}

TEST_F(CodeEditTest, BlockCommentsPairWithinTheirReachAndFollowWholeTextChanges)
{
    ctrl.SetFormatter(&js);
    // Closer 1023 characters after the opener pairs; 1024 does not.
    for (int distance : {1023, 1024}) {
        const std::wstring body(distance - 2, L'x');
        ctrl.SetText((L"/*" + body + L"*/ y").c_str());
        const COLORREF expected = distance < 1024 ? kComment : kDefault;
        EXPECT_EQ(expected, colourAt(500)) << "distance " << distance;
        EXPECT_EQ(kDefault, colourAt(distance + 3)) << "after the closer, distance " << distance;
    }

    // Typing an opener colours up to the closer below; deleting it uncolours again.
    ctrl.SetText(L"a = 1;\r\nb = 2; */\r\nc = 3;");
    EXPECT_EQ(kDefault, colourAt(8));
    caret(0);
    type(L"/*");
    EXPECT_EQ(kComment, colourAt(10)) << "line 2 inside the new comment";
    EXPECT_EQ(kDefault, colourAt(22)) << "line 3 after the closer";
    key(VK_BACK);
    EXPECT_EQ(kDefault, colourAt(9));
    // The same through the control's own edits, as the console makes them.
    ctrl.InsertText(L"/*", 0);
    EXPECT_EQ(kComment, colourAt(11)) << "line 2 inside the inserted comment";
    ctrl.DeleteText({0, 2});
    EXPECT_EQ(kDefault, colourAt(9));

    // Replacing the whole text rebuilds the markers: no stale comment, and undo brings it back.
    ctrl.SetText(L"/* old\r\ncomment */\r\nx");
    EXPECT_EQ(kComment, colourAt(9));
    ctrl.SetSel(0, -1);
    type(L"q");
    ctrl.SetWindowText(L"plain\r\ntext */ more");
    EXPECT_EQ(kDefault, colourAt(2));
    EXPECT_TRUE(ctrl.GetCommentMarkers().GetSize() == 1 && ctrl.GetCommentMarkers()[0].nState == 0);
    undo();
    EXPECT_EQ(L"/* old\r\ncomment */\r\nx", text());
    EXPECT_EQ(kComment, colourAt(9)) << "undo restores a coloured comment";
}

TEST_F(CodeEditTest, KeywordCaseWaitsUntilTheCaretLeavesTheWord)
{
    ctrl.SetFormatter(&vb);
    type(L"dim");
    EXPECT_EQ(L"dim", text());
    EXPECT_EQ(kKeyword, colourAt(0));
    key(VK_LEFT);
    EXPECT_EQ(L"dim", text()) << "the caret is still inside";
    key(VK_END);
    type(L" x");
    EXPECT_EQ(L"Dim x", text());
    ctrl.SetKeywordCase(FALSE);
    type(L" as");
    key(VK_HOME);
    EXPECT_EQ(L"Dim x as", text());
}

TEST_F(CodeEditTest, UndoGroupsTypingAndDeletionsAndRecordsEverythingElseAlone)
{
    ctrl.SetFormatter(&vb);
    type(L"abc");
    EXPECT_EQ(1, ctrl.undoCount()) << "three letters";
    type(L" de");
    EXPECT_EQ(2, ctrl.undoCount()) << "a space starts a new step";
    caret(1);
    key(VK_DELETE);
    key(VK_DELETE);
    EXPECT_EQ(3, ctrl.undoCount()) << "Delete at one place";
    EXPECT_EQ(L"a de", text());
    caret(4);
    key(VK_BACK);
    key(VK_BACK);
    EXPECT_EQ(4, ctrl.undoCount()) << "Backspace moving back";
    ctrl.SetSel(0, 1);
    ctrl.ReplaceSel(L"X", TRUE);
    ctrl.SetSel(0, 1);
    ctrl.ReplaceSel(L"Y", TRUE);
    EXPECT_EQ(6, ctrl.undoCount()) << "two replacements";

    const wchar_t* states[] = {L"Y ", L"X ", L"a ", L"a de", L"abc de", L"abc", L""};
    for (const wchar_t* expected : states) {
        EXPECT_EQ(expected, text());
        undo();
    }
    EXPECT_FALSE(ctrl.SendMessage(EM_CANUNDO));
    shortcut('Y', true);
    EXPECT_EQ(L"abc", text()) << "redo";
    shortcut(VK_BACK, false, true); // Alt+Backspace
    EXPECT_EQ(L"", text());
    // A step recorded after an undo starts afresh; typing right after an undo is its own step.
    type(L"zz");
    undo();
    EXPECT_EQ(L"", text());
    EXPECT_TRUE(ctrl.GetModified()) << "undo changes the document";
}

// Steps keep only the changed stretch: undo and redo must still give every whole state, also where
// the text changed beside a step without one of its own (a keyword's case corrected after the word,
// text the program inserts).
TEST_F(CodeEditTest, UndoAndRedoGiveTheWholeTextOfEveryState)
{
    ctrl.SetFormatter(&vb);
    const std::wstring head = L"x = 1\r\ny = 2\r\n", tail = L"\r\nz = 3";
    auto whole = [&](const std::wstring& middle) { return head + middle + tail; };
    const int at = (int)head.size();
    struct Case {
        const char* name;
        std::wstring middle;
        std::function<void()> edits;
        std::vector<std::wstring> states; // the last state first, then one per undo
    };
    const Case cases[] = {
        {"typing, then Backspace", L"", [&] { caret(at); type(L"abc de"); key(VK_BACK); key(VK_BACK); },
         {whole(L"abc "), whole(L"abc de"), whole(L"abc"), whole(L"")}},
        {"Delete of a line break, then of a letter", L"ab\r\ncd", [&] { caret(at + 2); key(VK_DELETE); key(VK_DELETE); },
         {whole(L"abd"), whole(L"abcd"), whole(L"ab\r\ncd")}},
        {"a keyword corrected after the step's start", L"", [&] { caret(at); type(L"dim x"); },
         {whole(L"Dim x"), whole(L"dim"), whole(L"")}},
        {"text inserted by the program between steps", L"", [&] {
             caret(at);
             type(L"ab");
             ctrl.InsertText(L"P", 0); // the caret stays where it was
             caret(at + 3);
             type(L" c");
         },
         {L"P" + whole(L"ab c"), L"P" + whole(L"ab"), whole(L"")}},
        {"a block indent", L"a\r\nb\r\nc", [&] { ctrl.SetSel(at, at + 7); ctrl.SendMessage(WM_COMMAND, ID_QSEDIT_INDENT); },
         {whole(L"\ta\r\n\tb\r\n\tc"), whole(L"a\r\nb\r\nc")}},
        {"a longer and a shorter replacement", L"abc",
         [&] {
             ctrl.SetSel(at + 1, at + 2);
             ctrl.ReplaceSel(L"XY\r\nZ", TRUE);
             ctrl.SetSel(at, at + 3);
             ctrl.ReplaceSel(L"", TRUE);
         },
         {whole(L"\r\nZc"), whole(L"aXY\r\nZc"), whole(L"abc")}},
    };
    for (const Case& c : cases) {
        ctrl.SetText(whole(c.middle).c_str());
        ctrl.EmptyUndoBuffer();
        c.edits();
        for (const std::wstring& state : c.states) {
            EXPECT_EQ(state, text()) << c.name;
            ctrl.SendMessage(EM_UNDO);
        }
        EXPECT_FALSE(ctrl.SendMessage(EM_CANUNDO)) << c.name;
        for (auto state = c.states.rbegin() + 1; state != c.states.rend(); ++state) {
            ctrl.SendMessage(EM_REDO);
            EXPECT_EQ(*state, text()) << c.name << ", redone";
        }
        EXPECT_FALSE(ctrl.SendMessage(EM_CANREDO)) << c.name;
    }

    // An undone step redone after the program changed the text gives the text after the step.
    ctrl.SetText(whole(L"old").c_str());
    ctrl.EmptyUndoBuffer();
    ctrl.SetSel(at, at + 3);
    ctrl.ReplaceSel(L"new", TRUE);
    ctrl.SendMessage(EM_UNDO);
    ctrl.InsertText(L"!", at + 3);
    ctrl.SendMessage(EM_REDO);
    EXPECT_EQ(whole(L"new"), text());
    expectSel(at + 3, at + 3, "the selection when the step was undone");

    // A step in a long text holds the stretch it changed, not the text.
    std::wstring many;
    for (int i = 0; i < 20000; i++) many += L"line\r\n";
    ctrl.SetText(many.c_str());
    ctrl.EmptyUndoBuffer();
    caret(60000);
    type(L"ab");
    EXPECT_EQ(1, ctrl.undoCount());
    EXPECT_LT(ctrl.GetUndoProcessor().GetMemorySize(), 1024u);
    ctrl.SendMessage(EM_UNDO);
    EXPECT_EQ(many, text());
}

TEST_F(CodeEditTest, EnterIndentsAsTheLineAndIsTwoUndoSteps)
{
    struct Case {
        const char* name;
        int caretPos;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {"end of an indented line", 5, L"    x\r\n    "},
        {"after two of the blanks", 2, L"  \r\n    x"},
        {"at the line start", 0, L"\r\n    x"},
    };
    for (const Case& c : cases) {
        ctrl.SetText(L"    x");
        ctrl.EmptyUndoBuffer();
        caret(c.caretPos);
        type(L"\r");
        EXPECT_EQ(c.expected, text()) << c.name;
    }
    ctrl.SetText(L"\tx");
    ctrl.EmptyUndoBuffer();
    caret(2);
    type(L"\r");
    EXPECT_EQ(L"\tx\r\n\t", text());
    EXPECT_EQ(2, ctrl.undoCount());
    undo();
    EXPECT_EQ(L"\tx\r\n", text()) << "the first undo removes the indentation";
    undo();
    EXPECT_EQ(L"\tx", text());
}

TEST_F(CodeEditTest, DeletingALineBreakReportsBothCharacters)
{
    ctrl.SetText(L"ab\r\ncd");
    caret(2);
    ctrl.changes.clear();
    key(VK_DELETE);
    ASSERT_EQ(1u, ctrl.changes.size());
    EXPECT_TRUE(ctrl.changes[0].deleted && ctrl.changes[0].start == 2 && ctrl.changes[0].end == 4);
    ctrl.SetText(L"ab\r\ncd");
    caret(4);
    ctrl.changes.clear();
    key(VK_BACK);
    ASSERT_EQ(1u, ctrl.changes.size());
    EXPECT_TRUE(ctrl.changes[0].deleted && ctrl.changes[0].start == 2 && ctrl.changes[0].end == 4);
    EXPECT_EQ(L"abcd", text());
    // Ctrl+Delete and Ctrl+Backspace delete one character beside the caret.
    caret(1);
    key(VK_DELETE, false, true);
    key(VK_BACK, false, true);
    EXPECT_EQ(L"cd", text());
}

TEST_F(CodeEditTest, TabIndentsAndShiftTabOutdentsTheCaretLine)
{
    ctrl.SetText(L"ab cd");
    caret(3);
    type(L"\t");
    EXPECT_EQ(L"\tab cd", text());
    expectSel(4, 4, "the caret stays on its character");

    struct Case {
        const wchar_t* line;
        const wchar_t* outdented;
    };
    for (const Case& c : {Case{L"  \tx", L"x"}, Case{L"     x", L" x"}, Case{L"\t\tx", L"\tx"}, Case{L"x", L"x"}}) {
        ctrl.SetText(c.line);
        caret(0);
        setKeys(true, false);
        ctrl.PostMessage(WM_CHAR, L'\t', 1);
        pump(main->m_hWnd, 0);
        setKeys(false, false);
        EXPECT_EQ(c.outdented, text()) << "outdent of " << CStringA(c.line).GetString();
    }
    EXPECT_FALSE(ctrl.SetTabSize(21));
    EXPECT_EQ(4, ctrl.GetTabSize());
}

TEST_F(CodeEditTest, BlockCommandsWorkOnWholeLinesAsOneUndoGroup)
{
    ctrl.SetFormatter(&vb);
    // Fifty lines, more than the undo list holds steps: one undo takes back the whole indent.
    std::wstring many;
    for (int i = 0; i < 50; i++) many += L"line\r\n";
    ctrl.SetText(many.c_str());
    ctrl.SetSel(0, ctrl.GetTextLength());
    ctrl.SendMessage(WM_COMMAND, ID_QSEDIT_INDENT);
    EXPECT_EQ(L'\t', text()[0]);
    EXPECT_EQ(L'\t', text()[49 * 7]) << "the last line";
    EXPECT_EQ(L"", text().substr(50 * 7)) << "the empty line after the selection's end is left out";
    undo();
    EXPECT_EQ(many, text());

    // Comment leaves marked lines alone; uncomment only removes a whole marker after the blanks.
    ctrl.SetText(L"a\r\n  ' b\r\nc");
    ctrl.SetSel(0, ctrl.GetTextLength());
    ctrl.CommentSelection();
    EXPECT_EQ(L"'a\r\n  ' b\r\n'c", text());
    EXPECT_EQ(kComment, colourAt(1));
    ctrl.UncommentSelection();
    EXPECT_EQ(L"a\r\n   b\r\nc", text());
    expectSel(0, ctrl.GetTextLength(), "the selection covers the lines");
    ctrl.SetText(L"x ' y");
    ctrl.SetSel(0, 0);
    ctrl.UncommentSelection();
    EXPECT_EQ(L"x ' y", text());

    // A line longer than any line buffer keeps its end.
    std::wstring longLine = L"    " + std::wstring(3000, L'z');
    ctrl.SetText(longLine.c_str());
    ctrl.CommentSelection();
    ctrl.OutdentSelection();
    EXPECT_EQ(L"'" + longLine, text()) << "outdent of a line starting with the marker changes nothing";
    caret(1);
    ctrl.UncommentSelection();
    ctrl.OutdentSelection();
    EXPECT_EQ(std::wstring(3000, L'z'), text());
}

TEST_F(CodeEditTest, ReadOnlyRefusesEveryUserChangeButCopies)
{
    ctrl.SetText(L"keep this");
    ctrl.SetReadOnly(TRUE);
    ctrl.SetBeep(FALSE);
    ctrl.SetSel(0, 4);
    ctrl.SendMessage(WM_COPY);
    type(L"x\r");
    key(VK_DELETE);
    key(VK_BACK);
    ctrl.SendMessage(WM_CUT);
    ctrl.SendMessage(WM_PASTE);
    ctrl.SendMessage(EM_REPLACESEL, TRUE, (LPARAM)L"new");
    ctrl.IndentSelection();
    EXPECT_EQ(L"keep this", text());
    EXPECT_EQ(0, ctrl.undoCount());
    ctrl.SetReadOnly(FALSE);
    caret(9);
    ctrl.SendMessage(WM_PASTE);
    EXPECT_EQ(L"keep thiskeep", text()) << "copying worked while read-only";

    // The hook refuses as well.
    ctrl.refuse = true;
    type(L"y");
    EXPECT_EQ(L"keep thiskeep", text());
    ctrl.refuse = false;
    ctrl.InsertText(L"!", 0);
    EXPECT_EQ(L"!keep thiskeep", text()) << "direct edits are the control's own";

    // Pasting takes the Unicode text, not its code-page form.
    const std::wstring unicode = L" \u03c0\u2192\u4e2d";
    ASSERT_TRUE(kvtest::putClipboardText(unicode, ctrl.m_hWnd));
    caret(1);
    ctrl.SendMessage(WM_PASTE);
    EXPECT_EQ(L"!" + unicode + L"keep thiskeep", text());
}

TEST_F(CodeEditTest, CaretIndicatorAndLineChanges)
{
    ctrl.SetText(L"one\r\n\ttwo\r\nthree");
    ctrl.lineChanges.clear();
    const POINT pt = pointOf(8);
    ctrl.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    ctrl.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    pump(main->m_hWnd);
    EXPECT_EQ(2, ctrl.GetCaretLine());
    EXPECT_EQ(2 + ctrl.GetTabSize() + 1, ctrl.GetCaretColumn()) << "a tab counts tab-size columns";
    ASSERT_EQ(1u, ctrl.lineChanges.size());
    EXPECT_EQ(1, ctrl.lineChanges[0]);
    const int index = status.CommandToIndex(ID_QSEDIT_STATUS_PANE);
    EXPECT_EQ(L"Ln 2, Col 7", std::wstring(status.GetPaneText(index)));
    key(VK_DOWN);
    EXPECT_EQ(3, ctrl.GetCaretLine());
    ctrl.GoToLine(0, 2);
    pump(main->m_hWnd);
    expectSel(2, 2, "go to line");
}

// Notes the items of the context menu once it shows, saves its picture and closes it.
struct MenuProbe {
    static inline std::vector<std::pair<UINT, UINT>> items; // id, state
    static inline UINT_PTR timer = 0;
    static void CALLBACK onTimer(HWND, UINT, UINT_PTR, DWORD)
    {
        HWND menuWnd = nullptr;
        while ((menuWnd = FindWindowExW(nullptr, menuWnd, L"#32768", nullptr)) && !IsWindowVisible(menuWnd)) {
        }
        if (!menuWnd) return;
        KillTimer(nullptr, timer);
        HMENU menu = (HMENU)SendMessageW(menuWnd, MN_GETHMENU, 0, 0);
        for (int i = 0; menu && i < GetMenuItemCount(menu); i++)
            items.push_back({GetMenuItemID(menu, i), GetMenuState(menu, (UINT)i, MF_BYPOSITION)});
        kvtest::captureWindow(menuWnd, L"codeedit-context-menu");
        EndMenu();
    }
};

TEST_F(CodeEditTest, ContextMenuShowsWithCommandStates)
{
    ctrl.SetText(L"some text");
    caret(2);
    MenuProbe::items.clear();
    MenuProbe::timer = SetTimer(nullptr, 0, 150, &MenuProbe::onTimer);
    const POINT pt = pointOf(6);
    ctrl.PostMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(pt.x, pt.y));
    pump(main->m_hWnd, 600);
    ASSERT_EQ(3u, MenuProbe::items.size());
    EXPECT_EQ((UINT)ID_EDIT_CUT, MenuProbe::items[0].first);
    EXPECT_TRUE(MenuProbe::items[0].second & MF_GRAYED) << "cut needs a selection";
    expectSel(6, 6, "the right click moved the caret first");
}

// A key the editor's tables leave (the program's Ctrl+S) reaches the frame's accelerators; a key of
// the editor's own (Ctrl+Z) stays the editor's even when the frame's table has it too.
TEST_F(CodeEditTest, FrameKeysPassTheEditorAndItsOwnStay)
{
    ACCEL keys[] = {{FVIRTKEY | FCONTROL, 'S', ID_FILE_SAVE}, {FVIRTKEY | FCONTROL, 'Z', ID_FILE_SAVE}};
    HACCEL table = CreateAcceleratorTableW(keys, 2);
    main->m_hAccelTable = table;
    ctrl.SetFormatter(&vb);
    type(L"ab");
    shortcut('S', true);
    EXPECT_EQ(1, main->saves) << "Ctrl+S did not reach the frame";
    EXPECT_EQ(L"ab", text());
    undo();
    EXPECT_EQ(1, main->saves) << "Ctrl+Z went past the editor";
    EXPECT_EQ(L"", text());
    main->m_hAccelTable = nullptr;
    DestroyAcceleratorTable(table);
}

} // namespace
