// The extended code edit control over real windows, driven by posted keyboard and mouse messages:
// the indicator margin and its records through edits, bookmark navigation, member lists and tips
// fed by a small derived control (the test caller), the read-only head and tail, the wheel.
#include "EditSupport.h"
#include "QSEditCtrlEx.h"
#include "QSVBScriptFormater.h"
#include "TestSupport.h"
#include "WindowCapture.h"

#include <string>
#include <vector>

using namespace edittest;

namespace {

// The test caller: members of the object "obj" (and "big", 40 of them), "obj" itself where no object
// stands, and their descriptions.
class CallerCtrl : public CQSEditCtrlEx {
public:
    std::vector<std::pair<CString, WORD>> members = {
        {L"Name", 0x4002}, {L"Next", 0x8003}, {L"Count", 0xC002}, {L"navigate", 3}};
    int fills = 0;

    void GetMemberNames(QSEXPRINFO& expr, CQSINLINEITEMINFOArray& items, int kind) override
    {
        fills++;
        if (kind == 0 && expr.sObject.CompareNoCase(L"obj") == 0) {
            for (const auto& m : members) items.Add(QSINLINEITEMINFO{m.first, m.second});
        } else if (kind == 0 && expr.sObject.CompareNoCase(L"big") == 0) {
            for (int i = 0; i < 40; i++) {
                CString name;
                name.Format(L"Item%02d", i);
                items.Add(QSINLINEITEMINFO{name, 2});
            }
        } else if (kind == 0 && expr.sObject.IsEmpty()) {
            items.Add(QSINLINEITEMINFO{L"obj", 2}); // where no object stands: the global names
        } else {
            CQSEditCtrlEx::GetMemberNames(expr, items, kind);
        }
    }
    CString GetMemberTip(QSEXPRINFO& expr) override
    {
        if (expr.sObject.CompareNoCase(L"obj") == 0) return L"Property obj." + expr.sMember + L" As String";
        return CQSEditCtrlEx::GetMemberTip(expr);
    }
};

// A command's enabled state through the control's update handlers.
class ProbeCmdUI : public CCmdUI {
public:
    BOOL enabled = TRUE;
    void Enable(BOOL on) override { enabled = on; }
    void SetCheck(int) override {}
    void SetText(LPCWSTR) override {}
};

class CodeEditExTest : public ::testing::Test {
protected:
    HWND parent = nullptr;
    CallerCtrl ctrl;
    CQSVBScriptFormater formatter;

    // The parent is a framework window, so that the control's notifications come back to it
    // reflected, as in the program's views.
    CWnd parentWnd;

    void SetUp() override
    {
        ASSERT_TRUE(parentWnd.CreateEx(0, nullptr, L"extended code editor", WS_OVERLAPPEDWINDOW, 30, 30,
                                       520, 320, nullptr, nullptr))
            << GetLastError();
        parent = parentWnd.GetSafeHwnd();
        parentWnd.ShowWindow(SW_SHOW);
        RECT rc;
        GetClientRect(parent, &rc);
        ASSERT_TRUE(ctrl.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL, rc, &parentWnd, 77));
        ASSERT_TRUE(ctrl.InitControl(FALSE));
        ctrl.SetEditFont(nullptr, 0);
        ctrl.SetFormatter(&formatter);
        SetForegroundWindow(parent);
        ctrl.SetFocus();
        kvtest::pumpMessages(50);
    }
    void TearDown() override
    {
        ctrl.DestroyWindow();
        parentWnd.DestroyWindow();
    }

    std::wstring text() const { return textOf(ctrl.GetTextBlock()); }
    void type(const std::wstring& s)
    {
        for (wchar_t c : s) ctrl.PostMessage(WM_CHAR, c, 1);
        kvtest::pumpMessages();
    }
    void key(UINT vk)
    {
        ctrl.PostMessage(WM_KEYDOWN, vk, 1);
        kvtest::pumpMessages();
    }
    void command(UINT id)
    {
        ctrl.PostMessage(WM_COMMAND, id, 0);
        kvtest::pumpMessages();
    }
    BOOL enabled(UINT id)
    {
        ProbeCmdUI probe;
        probe.m_nID = id;
        ctrl.OnCmdMsg(id, (int)CN_UPDATE_COMMAND_UI, &probe, nullptr);
        return probe.enabled;
    }
    // Line: flags of every record, in line order.
    std::string records()
    {
        CQSLINEFLAGSArray flags;
        ctrl.GetLineFlags(flags);
        std::vector<std::pair<int, int>> all;
        for (int i = 0; i < (int)flags.GetSize(); i++) {
            EXPECT_EQ(ctrl.LineIndex(flags[i].nLine), flags[i].nPos) << "record anchored at its line's start";
            all.push_back({flags[i].nLine, flags[i].nFlags});
        }
        std::sort(all.begin(), all.end());
        std::string s;
        for (auto& [line, f] : all) {
            char one[24];
            snprintf(one, sizeof one, "%s%d:%d", s.empty() ? "" : " ", line, f);
            s += one;
        }
        return s;
    }
    // A client y of the margin on the given line.
    int barY(int line)
    {
        RECT rc;
        ctrl.GetIndicatorBar().GetClientRect(&rc);
        for (int y = 0; y < rc.bottom; y++)
            if (ctrl.GetIndicatorBar().LineFromY(y) == line) return y + 2;
        ADD_FAILURE() << "line " << line << " not in the margin";
        return 0;
    }
    void barClick(UINT msg, int line)
    {
        ctrl.GetIndicatorBar().PostMessage(msg, 0, MAKELPARAM(5, barY(line)));
        kvtest::pumpMessages();
    }
    void capture(const wchar_t* name)
    {
        kvtest::WindowCapture shot = kvtest::captureWindow(parent, name);
        EXPECT_FALSE(shot.blank);
        EXPECT_FALSE(shot.path.empty());
    }
};

TEST_F(CodeEditExTest, MarginSitsBesideTheEditorAndTogglesMarksByClick)
{
    RECT bar, edit;
    ctrl.GetIndicatorBar().GetWindowRect(&bar);
    ctrl.GetWindowRect(&edit);
    EXPECT_EQ(21, bar.right - bar.left);
    EXPECT_EQ(bar.right + 1, edit.left);
    EXPECT_TRUE(ctrl.IsIndicatorBarVisible());

    ctrl.SetWindowText(L"Dim a\r\nSub Main\r\n  a = 1\r\nEnd Sub\r\n");
    barClick(WM_LBUTTONDOWN, 2);
    barClick(WM_RBUTTONDOWN, 1);
    barClick(WM_RBUTTONDOWN, 2);
    EXPECT_EQ("1:2 2:3", records());
    EXPECT_TRUE(ctrl.IsBreakpoint(2));
    EXPECT_TRUE(ctrl.IsBookmark(1));
    capture(L"codeeditex-margin-marks");

    // A click below the last line marks nothing; a toggle twice leaves no record.
    barClick(WM_LBUTTONDOWN, 8);
    ctrl.SetLineIndicator(1, QSLF_BOOKMARK, 2);
    EXPECT_EQ("2:3", records());

    // Hidden, the editor takes the margin's place; shown, it moves aside again.
    ctrl.ShowIndicatorBar(FALSE);
    ctrl.GetWindowRect(&edit);
    EXPECT_EQ(bar.left, edit.left);
    ctrl.ShowIndicatorBar(TRUE);
    ctrl.GetWindowRect(&edit);
    EXPECT_EQ(bar.right + 1, edit.left);
}

TEST_F(CodeEditExTest, DisabledBreakpointsIgnoreCommandsAndClicks)
{
    ctrl.SetWindowText(L"a\r\nb\r\nc");
    ctrl.EnableBreakpoints(FALSE);
    EXPECT_FALSE(enabled(ID_QSEDIT_TOGGLE_BREAKPOINT));
    EXPECT_FALSE(enabled(ID_QSEDIT_CLEAR_BREAKPOINTS));
    EXPECT_TRUE(enabled(ID_QSEDIT_TOGGLE_BOOKMARK));
    command(ID_QSEDIT_TOGGLE_BREAKPOINT);
    barClick(WM_LBUTTONDOWN, 1);
    EXPECT_EQ("", records());
    command(ID_QSEDIT_TOGGLE_BOOKMARK);
    EXPECT_EQ("0:2", records());
    ctrl.EnableBookmarks(FALSE);
    EXPECT_FALSE(enabled(ID_QSEDIT_NEXT_BOOKMARK));
    command(ID_QSEDIT_CLEAR_BOOKMARKS);
    EXPECT_EQ("0:2", records()) << "a disabled kind is not cleared either";
    ctrl.EnableBookmarks(TRUE);
    ctrl.EnableBreakpoints(TRUE);
    command(ID_QSEDIT_TOGGLE_BREAKPOINT);
    EXPECT_EQ("0:3", records());
    command(ID_QSEDIT_CLEAR_BOOKMARKS);
    EXPECT_EQ("0:1", records());

    // Lines that do not exist are ignored; Mark All bookmarks through MarkLine.
    ctrl.SetLineIndicator(3, QSLF_BOOKMARK, 1);
    ctrl.SetLineIndicator(-5, QSLF_BOOKMARK, 1);
    ctrl.MarkLine(2);
    EXPECT_EQ("0:1 2:2", records());
}

// The records follow the text through edits typed and deleted with real keys.
TEST_F(CodeEditExTest, RecordsFollowTheirLinesThroughEdits)
{
    struct Case {
        const char* name;
        int bookmark, breakpoint; // lines marked before the edit
        int selStart, selEnd;     // then this selection
        const wchar_t* typed;     // typed (nullptr: Delete pressed)
        const char* expected;
    };
    // "alpha\r\nbeta\r\ngamma\r\ndelta": lines start at 0, 7, 13 and 20.
    const Case cases[] = {
        {"a line inserted above moves the mark down", 2, -1, 0, 0, L"new\r", "3:2"},
        {"typing inside the line keeps it", 2, -1, 15, 15, L"xx", "2:2"},
        {"typing at the line's start keeps it", 2, -1, 13, 13, L"yy", "2:2"},
        {"a break typed at the line's start moves it down", 2, -1, 13, 13, L"\r", "3:2"},
        {"joining two marked lines keeps one record", 1, 2, 11, 11, nullptr, "1:3"},
        {"deleting the text holding the line's start removes it", 2, 1, 9, 15, nullptr, "1:1"},
        {"deleting lines above moves it up", 3, -1, 0, 13, nullptr, "1:2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctrl.SetWindowText(L"alpha\r\nbeta\r\ngamma\r\ndelta");
        ctrl.ClearIndicators(0xFF);
        if (c.bookmark >= 0) ctrl.SetLineIndicator(c.bookmark, QSLF_BOOKMARK, 1);
        if (c.breakpoint >= 0) ctrl.SetLineIndicator(c.breakpoint, QSLF_BREAKPOINT, 1);
        ctrl.SetSel(c.selStart, c.selEnd);
        if (c.typed)
            type(c.typed);
        else
            key(VK_DELETE);
        EXPECT_EQ(c.expected, records());
    }
    EXPECT_TRUE(ctrl.GetModified());

    // The control's own insertion moves the marks as well.
    ctrl.SetWindowText(L"alpha\r\nbeta");
    ctrl.ClearIndicators(0xFF);
    ctrl.SetLineIndicator(1, QSLF_BOOKMARK, 1);
    ctrl.InsertText(L"x\r\ny\r\n", 0);
    EXPECT_EQ("3:2", records());
}

TEST_F(CodeEditExTest, MarginFollowsScrollingAndLoadedFlagsAreChecked)
{
    std::wstring many;
    for (int i = 0; i < 100; i++) many += L"line " + std::to_wstring(i) + L"\r\n";
    ctrl.SetWindowText(many.c_str());
    ctrl.PostMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
    ctrl.PostMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
    kvtest::pumpMessages(50);
    const int first = ctrl.GetFirstVisibleLine();
    ASSERT_GT(first, 0);
    EXPECT_EQ(first, ctrl.GetFirstVisibleLineSeen()) << "the margin repainted after the scroll";
    barClick(WM_LBUTTONDOWN, first + 1);
    EXPECT_TRUE(ctrl.IsBreakpoint(first + 1)) << "a click marks the line shown beside it";

    // Flags loaded by a document: empty records are dropped, two records of one line become one,
    // each anchored at its line's start; a line the text does not have is kept as given.
    CQSLINEFLAGSArray loaded;
    loaded.Add(QSLINEFLAGS{3, 0, QSLF_BREAKPOINT});
    loaded.Add(QSLINEFLAGS{3, 0, QSLF_BOOKMARK});
    loaded.Add(QSLINEFLAGS{7, 0, 0});
    loaded.Add(QSLINEFLAGS{9, 0, QSLF_MARK3});
    ctrl.SetLineFlags(loaded);
    EXPECT_EQ("3:3 9:4", records());
    CQSLINEFLAGSArray beyond, back;
    beyond.Add(QSLINEFLAGS{500, 4242, QSLF_BOOKMARK});
    ctrl.SetLineFlags(beyond);
    ctrl.GetLineFlags(back);
    ASSERT_EQ(1, (int)back.GetSize());
    EXPECT_EQ(500, back[0].nLine);
    EXPECT_EQ(4242, back[0].nPos);
    ctrl.SetSel(0, 0);
    command(ID_QSEDIT_NEXT_BOOKMARK);
    EXPECT_EQ(0, ctrl.LineFromChar(-1)) << "a bookmark past the text is not a place to go";
}

TEST_F(CodeEditExTest, ParentDestroyedWithAListOpen)
{
    type(L"obj.");
    ASSERT_TRUE(ctrl.IsListVisible());
    parentWnd.DestroyWindow();
    kvtest::pumpMessages();
    EXPECT_EQ(nullptr, ctrl.GetSafeHwnd());
    EXPECT_EQ(nullptr, ctrl.GetMemberPopup().GetSafeHwnd());
    EXPECT_EQ(nullptr, ctrl.GetIndicatorBar().GetSafeHwnd());
}

TEST_F(CodeEditExTest, BookmarkNavigationWrapsAround)
{
    ctrl.SetWindowText(L"l0\r\nl1\r\nl2\r\nl3\r\nl4");
    for (int line : {1, 3}) ctrl.SetLineIndicator(line, QSLF_BOOKMARK, 1);
    ctrl.SetLineIndicator(4, QSLF_BREAKPOINT, 1);
    struct Step {
        UINT id;
        int line;
    };
    ctrl.SetSel(ctrl.LineIndex(2) + 1, ctrl.LineIndex(2) + 1);
    const Step steps[] = {{ID_QSEDIT_NEXT_BOOKMARK, 3}, {ID_QSEDIT_NEXT_BOOKMARK, 1}, {ID_QSEDIT_NEXT_BOOKMARK, 3},
                          {ID_QSEDIT_PREV_BOOKMARK, 1}, {ID_QSEDIT_PREV_BOOKMARK, 3}};
    for (const Step& s : steps) {
        command(s.id);
        int start, end;
        ctrl.GetSel(start, end);
        EXPECT_EQ(ctrl.LineIndex(s.line), start);
    }
    // Alone on the caret's line, a bookmark goes nowhere.
    ctrl.SetLineIndicator(1, QSLF_BOOKMARK, 0);
    command(ID_QSEDIT_NEXT_BOOKMARK);
    EXPECT_EQ(3, ctrl.LineFromChar(-1));
}

TEST_F(CodeEditExTest, TypedDotOpensMemberListThatCompletesTheWord)
{
    ctrl.SetWindowText(L"x = ");
    ctrl.SetSel(4, 4);
    type(L"obj.");
    ASSERT_TRUE(ctrl.IsListVisible());
    EXPECT_EQ(L"x = obj.", text());
    EXPECT_EQ(8, ctrl.GetListAnchor()) << "anchored after the dot";
    EXPECT_EQ(4, ctrl.GetMemberList().GetCount());
    EXPECT_EQ(-1, ctrl.GetMemberList().GetCurSel());
    RECT popup;
    ctrl.GetMemberPopup().GetWindowRect(&popup);
    EXPECT_EQ(ctrl.GetMemberList().GetItemHeight(0) * 4 + 2, popup.bottom - popup.top);
    EXPECT_EQ(250, popup.right - popup.left);
    EXPECT_EQ(ctrl.GetSafeHwnd(), ::GetFocus()) << "the editor keeps the focus";

    type(L"NA");
    ASSERT_TRUE(ctrl.IsListVisible());
    const int sel = ctrl.GetMemberList().GetCurSel();
    ASSERT_GE(sel, 0);
    EXPECT_EQ(sel, ctrl.FindListItem(L"na"));
    EXPECT_EQ(L"NA", ctrl.GetCurrentWord());
    EXPECT_TRUE(ctrl.GetToolTip().IsWindowVisible()) << "the selected member's description";
    capture(L"codeeditex-member-list");

    type(L"\r");
    EXPECT_FALSE(ctrl.IsListVisible());
    EXPECT_EQ(-1, ctrl.GetListAnchor());
    const std::wstring done = text();
    EXPECT_TRUE(done == L"x = obj.Name" || done == L"x = obj.navigate") << "completed without a line break";

    // Escape closes a list; a dot typed right after the object opens it again.
    ctrl.SetWindowText(L"");
    type(L"obj.c");
    ASSERT_TRUE(ctrl.IsListVisible());
    type(std::wstring(1, L'\x1b'));
    EXPECT_FALSE(ctrl.IsListVisible());
    key(VK_BACK);
    key(VK_BACK);
    type(L".");
    EXPECT_TRUE(ctrl.IsListVisible());
    EXPECT_EQ(L"obj.", text());

    // A completing character completes the word and is typed after it.
    type(L"co(");
    EXPECT_FALSE(ctrl.IsListVisible());
    EXPECT_EQ(L"obj.Count(", text());
}

// A typed dot is never lost: where no expression stands before it (inside a text, a number, a second
// dot) the list of global names opens, and the dot is typed as every other character.
TEST_F(CodeEditExTest, EveryTypedDotIsTyped)
{
    for (const wchar_t* typed : {L"p = \"..\\tests\"", L"x = .5 + 1..2", L"obj..Count", L"(.)"}) {
        ctrl.SetWindowText(L"");
        type(typed);
        type(std::wstring(1, L'\x1b'));
        EXPECT_EQ(typed, text());
    }
}

TEST_F(CodeEditExTest, ListHeightAndSortOrderAndWheel)
{
    // 40 items show 15 rows; the wheel scrolls the list while it is open.
    ctrl.SetWindowText(L"");
    type(L"big.");
    ASSERT_TRUE(ctrl.IsListVisible());
    CQSNoFocusListBox& list = ctrl.GetMemberList();
    EXPECT_EQ(40, list.GetCount());
    RECT popup;
    ctrl.GetMemberPopup().GetWindowRect(&popup);
    EXPECT_EQ(list.GetItemHeight(0) * 15 + 2, popup.bottom - popup.top);
    ctrl.PostMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    kvtest::pumpMessages();
    EXPECT_GT(list.GetTopIndex(), 0);
    key(VK_DOWN);
    EXPECT_EQ(0, list.GetCurSel()) << "Down moves in the list, not in the text";
    EXPECT_EQ(L"big.", text());
    // A double click on an item completes with it.
    RECT item;
    list.GetItemRect(list.GetTopIndex() + 1, &item);
    list.PostMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(item.left + 30, item.top + 3));
    kvtest::pumpMessages();
    EXPECT_FALSE(ctrl.IsListVisible());
    EXPECT_EQ(L"big.Item", text().substr(0, 8));
    // The focus going elsewhere closes the list.
    type(L"\rbig.");
    ASSERT_TRUE(ctrl.IsListVisible());
    parentWnd.SetFocus();
    kvtest::pumpMessages();
    EXPECT_FALSE(ctrl.IsListVisible());
    ctrl.SetFocus();

    // Sorted by kind first, then by text without case; by text only when asked.
    auto order = [&]() {
        std::wstring all;
        type(L"\robj.");
        for (int i = 0; i < list.GetCount(); i++) {
            CString s;
            ctrl.GetMemberList().SetCurSel(i);
            ctrl.CompleteWord(FALSE);
            all += std::wstring(ctrl.GetCurrentWord().GetString()) + L" ";
        }
        ctrl.HideLists();
        return all;
    };
    EXPECT_EQ(L"navigate Name Next Count ", order());
    ctrl.SetSortByKind(FALSE);
    EXPECT_EQ(L"Count Name navigate Next ", order());
}

TEST_F(CodeEditExTest, ListCommands)
{
    // Functions: the formatter's names, anchored at the word at the caret, none selected.
    ctrl.SetWindowText(L"x = Ms");
    ctrl.SetSel(6, 6);
    command(ID_QSEDIT_LIST_FUNCTIONS);
    ASSERT_TRUE(ctrl.IsListVisible());
    EXPECT_GT(ctrl.GetMemberList().GetCount(), 10);
    EXPECT_EQ(4, ctrl.GetListAnchor());
    EXPECT_EQ(-1, ctrl.GetMemberList().GetCurSel());
    type(L"gB");
    const int found = ctrl.GetMemberList().GetCurSel();
    ASSERT_GE(found, 0);
    type(L",");
    EXPECT_EQ(L"x = MsgBox,", text()) << "a comma completes, then is typed";

    // Members: the object's members with the word at the caret selected. Keywords: the caller
    // gives none, so no list opens.
    ctrl.SetWindowText(L"obj.Na");
    ctrl.SetSel(6, 6);
    command(ID_QSEDIT_LIST_MEMBERS);
    ASSERT_TRUE(ctrl.IsListVisible());
    EXPECT_EQ(4, ctrl.GetListAnchor());
    EXPECT_EQ(ctrl.FindListItem(L"Na"), ctrl.GetMemberList().GetCurSel());
    ctrl.ReplaceCurrentWord(L"Count");
    EXPECT_EQ(L"obj.Count", text());
    ctrl.HideLists();
    command(ID_QSEDIT_LIST_KEYWORDS);
    EXPECT_FALSE(ctrl.IsListVisible());
}

// The console's protected history: the head ends where the prompt line starts, the tail marker -2
// puts the range's end past the text, so the whole prompt line is editable and nothing before it.
TEST_F(CodeEditExTest, ConsoleStyleHeadKeepsTheHistory)
{
    const std::wstring history = L"out 1\r\nout 2\r\n";
    ctrl.SetWindowText((history + L"> cmd").c_str());
    ctrl.SetBeep(FALSE);
    const int prompt = (int)history.size();
    ctrl.SetReadOnlyMargins(prompt, -2);
    struct Case {
        const char* name;
        int caret;
        UINT vk; // 0: the letter x typed
        bool allowed;
    };
    const Case cases[] = {
        {"Backspace at the prompt's start", prompt, VK_BACK, false},
        {"Backspace inside the prompt line", prompt + 3, VK_BACK, true},
        {"Delete in the history", 2, VK_DELETE, false},
        {"Delete on the prompt line", prompt + 1, VK_DELETE, true},
        {"typing in the history", 3, 0, false},
        {"typing at the end", prompt + 5, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring before = text();
        ctrl.SetSel(c.caret, c.caret);
        if (c.vk)
            key(c.vk);
        else
            type(L"x");
        EXPECT_EQ(c.allowed, before != text());
        EXPECT_EQ(history, text().substr(0, history.size())) << "the history stays";
    }
}

TEST_F(CodeEditExTest, QuickInfoShowsTheSignatureOfTheCall)
{
    ctrl.SetWindowText(L"");
    type(L"MsgBox ");
    CQSToolTip& tip = ctrl.GetToolTip();
    ASSERT_TRUE(tip.IsWindowVisible());
    CString shown;
    tip.GetWindowText(shown);
    EXPECT_EQ(0, shown.Find(L"Function MsgBox("));
    capture(L"codeeditex-quick-info");
    // The tip shown while typing closes when the caret moves on.
    ctrl.SetSel(0, 0);
    kvtest::pumpMessages();
    EXPECT_FALSE(tip.IsWindowVisible());

    // Asked for inside the arguments, it finds the enclosing call.
    ctrl.SetWindowText(L"MsgBox \"a\", 1");
    ctrl.SetSel(13, 13);
    command(ID_QSEDIT_TOOLTIP_INFO);
    EXPECT_TRUE(tip.IsWindowVisible());
    ctrl.SetWindowText(L"x = 1");
    ctrl.SetSel(5, 5);
    command(ID_QSEDIT_TOOLTIP_INFO);
    EXPECT_FALSE(tip.IsWindowVisible());
}

TEST_F(CodeEditExTest, ReadOnlyHeadAndTail)
{
    const std::wstring start(std::wstring(98, L'h') + L"\r\n" + L"edit me");
    ctrl.SetWindowText(start.c_str());
    ctrl.SetBeep(FALSE);
    ctrl.SetReadOnlyMargins(100, 0);
    const CHARRANGE range = ctrl.GetEditableRange();
    EXPECT_EQ(100, range.cpMin);
    EXPECT_EQ(107, range.cpMax);

    ctrl.SetSel(50, 50);
    type(L"x");
    EXPECT_EQ(start, text()) << "typing in the head is refused";
    ctrl.SetSel(107, 107);
    type(L"\r");
    EXPECT_EQ(start + L"\r\n", text()) << "Enter at the very end is allowed";

    // A selection reaching into the head is clipped to the editable range before Delete.
    ctrl.SetSel(90, 104);
    key(VK_DELETE);
    EXPECT_EQ(std::wstring(98, L'h') + L"\r\n" + L" me\r\n", text());

    ctrl.SetReadOnlyMargins(0, 0);
    EXPECT_EQ(-1, ctrl.GetEditableRange().cpMin);
    ctrl.SetSel(0, 0);
    type(L"x");
    EXPECT_EQ(L'x', text()[0]);
}

} // namespace
