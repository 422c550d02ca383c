// The editor window chain over real windows: a rich-edit-compatible control inside a parent window
// that logs and answers its notifications, driven by posted keyboard and mouse messages; clipboard
// exchange, RTF export, pagination and the stored text form.
#include "EditSupport.h"
#include "RchRichEditCtrl.h"
#include "TestSupport.h"
#include "WindowCapture.h"

#include <string>
#include <vector>

using namespace edittest;

namespace {

// What the parent saw, one entry per notification, and whether it refuses protected changes.
struct Log {
    // Kept in order of arrival, because the tests check the sequence as well as the content.
    std::vector<std::string> events;
    bool refuse = false;
    void clear() { events.clear(); }
};
// A window procedure gets no pointer to the test object, so the log is global. SetUp resets it for
// each test.
Log g_log;

// Runs inside the control's own calls, since notifications are sent and not posted. Whatever it
// returns for EN_PROTECTED decides at once whether the pending edit goes ahead.
LRESULT CALLBACK parentProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    char line[96];
    if (msg == WM_NOTIFY) {
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lp);
        if (hdr->code == EN_PROTECTED) {
            const auto* en = reinterpret_cast<const ENPROTECTED*>(lp);
            // The first number is the message that caused the edit, in hex: 0102 is WM_CHAR, 0100
            // WM_KEYDOWN and 00c2 EM_REPLACESEL. The range is what the edit would replace.
            snprintf(line, sizeof line, "protected %04x %ld,%ld", en->msg, en->chrg.cpMin, en->chrg.cpMax);
            g_log.events.push_back(line);
            // A nonzero answer to EN_PROTECTED refuses the change.
            return g_log.refuse ? 1 : 0;
        }
        if (hdr->code == EN_SELCHANGE) {
            const auto* sc = reinterpret_cast<const SELCHANGE*>(lp);
            snprintf(line, sizeof line, "sel %ld,%ld", sc->chrg.cpMin, sc->chrg.cpMax);
            g_log.events.push_back(line);
            return 0;
        }
    }
    // EN_CHANGE comes as WM_COMMAND with its code in the high word, not as WM_NOTIFY.
    if (msg == WM_COMMAND && HIWORD(wp) == EN_CHANGE) {
        g_log.events.push_back("change");
        return 0;
    }
    return DefWindowProcW(wnd, msg, wp, lp);
}

std::string joined(const std::vector<std::string>& events)
{
    std::string all;
    for (const std::string& e : events) all += (all.empty() ? "" : " | ") + e;
    return all;
}

class WindowTest : public ::testing::Test {
protected:
    HWND parent = nullptr;
    CRchRichEditCtrl ctrl;

    // Builds the parent first, then the control that fills its client area, then gives it the
    // focus. The log is cleared last, once the messages from creation have been handled, so each
    // test starts with an empty one.
    void SetUp() override
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = parentProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
        wc.lpszClassName = L"KvEditWindowTest";
        // The result is ignored: from the second test on the class already exists, the call fails,
        // and the class registered first is used.
        RegisterClassW(&wc);
        parent = CreateWindowW(L"KvEditWindowTest", L"text block window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 30,
            460, 260, nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(nullptr, parent);
        RECT rc;
        GetClientRect(parent, &rc);
        ASSERT_TRUE(ctrl.Create(WS_CHILD | WS_VISIBLE, rc, CWnd::FromHandle(parent), 77));
        ctrl.SetFocus();
        kvtest::pumpMessages(50);
        g_log = Log();
    }
    // The control goes before its parent, and the modifier keys are released so that a test which
    // stopped early cannot leave Shift or Ctrl down for the next.
    void TearDown() override
    {
        ctrl.DestroyWindow();
        DestroyWindow(parent);
        setKeys(false, false);
    }

    // A posted WM_KEYDOWN does not alter the thread's keyboard state, so Shift and Ctrl have to be
    // set by hand. The bit 0x80 marks a key as down.
    static void setKeys(bool shift, bool control)
    {
        BYTE state[256];
        GetKeyboardState(state);
        state[VK_SHIFT] = shift ? 0x80 : 0;
        state[VK_CONTROL] = control ? 0x80 : 0;
        SetKeyboardState(state);
    }
    void type(const std::wstring& text)
    {
        // A separate WM_CHAR for each character, as the keyboard would deliver them. They are only
        // handled in the pump below, which must run before a test looks at the text.
        for (wchar_t c : text) ctrl.PostMessage(WM_CHAR, c, 1);
        kvtest::pumpMessages();
    }
    void key(UINT vk, bool shift = false, bool control = false)
    {
        setKeys(shift, control);
        ctrl.PostMessage(WM_KEYDOWN, vk, 1);
        kvtest::pumpMessages();
        // The modifiers may be released only after the pump, because the control reads them while
        // it handles the message.
        setKeys(false, false);
    }
    std::wstring text() const { return textOf(ctrl.GetTextBlock()); }
    void expectSel(int anchor, int caret, const char* where)
    {
        EXPECT_EQ(anchor, ctrl.GetTextBlock().GetAnchor()) << where;
        EXPECT_EQ(caret, ctrl.GetTextBlock().GetCaret()) << where;
    }
    // The client point in the middle of the character at pos.
    POINT pointOf(int pos) const
    {
        POINT pt = ctrl.PosFromChar(pos);
        // Aiming at the middle of the character cell keeps the hit clear of the border between two
        // characters.
        return {pt.x + ctrl.GetTextBlock().GetUniformWidth() / 2, pt.y + ctrl.GetTextBlock().GetLineHeight() / 2};
    }
    void mouse(UINT msg, POINT pt, WPARAM keys = 0)
    {
        // The point is in client coordinates, with x in the low word and y in the high word. The
        // keys argument has to name MK_LBUTTON while the button is held.
        ctrl.PostMessage(msg, keys, MAKELPARAM(pt.x, pt.y));
        kvtest::pumpMessages();
    }
    void capture(const wchar_t* name)
    {
        kvtest::WindowCapture shot = kvtest::captureWindow(parent, name);
        EXPECT_FALSE(shot.blank);
        EXPECT_FALSE(shot.path.empty());
    }
};

TEST_F(WindowTest, TypingEntersTextAndIgnoresControlCharacters)
{
    type(L"Dim a\rx");
    EXPECT_EQ(L"Dim a\r\nx", text());
    // Seven characters were typed, but Enter arrives as a lone CR and is stored as a pair, so the
    // caret stands at 8.
    expectSel(8, 8, "after typing");
    // Ctrl+A, Escape, Delete and LF arrive as characters but enter nothing. Tab, typed below, is
    // the control character that is taken as text, besides the CR of Enter.
    type(std::wstring{L'\x01', L'\x1b', L'\x7f', L'\n'});
    EXPECT_EQ(L"Dim a\r\nx", text());
    type(L"\ty");
    EXPECT_EQ(L"Dim a\r\nx\ty", text());
    ctrl.SetSel(0, 3);
    // The first character replaces the selected "Dim", and the other four go in at the caret
    // behind it.
    type(L"Const");    // typing replaces the selection
    EXPECT_EQ(L"Const a\r\nx\ty", text());
    EXPECT_TRUE(ctrl.GetModify());
    capture(L"edit-window-typing");
}

TEST_F(WindowTest, BackspaceAndDeleteRemoveWholeLineBreaks)
{
    ctrl.SetWindowText(L"ab\r\ncd");
    // The caret is at the start of the second line. One Backspace has to take both CR and LF;
    // taking only the LF would leave half a break.
    ctrl.SetSel(4, 4);
    key(VK_BACK);
    EXPECT_EQ(L"abcd", text());
    expectSel(2, 2, "backspace over the break");
    ctrl.SetSel(0, 0);
    // At the start of the text there is nothing before the caret, so the key changes nothing.
    key(VK_BACK);
    EXPECT_EQ(L"abcd", text());
    ctrl.SetWindowText(L"ab\r\ncd");
    ctrl.SetSel(2, 2);
    key(VK_DELETE);
    EXPECT_EQ(L"abcd", text());
    // The break is gone by now, so 1 to 3 selects "bc" in "abcd".
    ctrl.SetSel(1, 3);
    key(VK_DELETE);
    EXPECT_EQ(L"ad", text());
    expectSel(1, 1, "delete of a selection");
}

TEST_F(WindowTest, NavigationKeys)
{
    struct Case {
        const char* name;
        int caret;
        UINT vk;
        bool shift, control;
        int anchor, expected;
    };
    // "alpha beta\r\ngamma\r\nx": lines start at 0, 12 and 19.
    const Case cases[] = {
        {"left", 3, VK_LEFT, false, false, 2, 2},
        {"left over the break", 12, VK_LEFT, false, false, 10, 10},
        {"right over the break", 10, VK_RIGHT, false, false, 12, 12},
        {"right at the end", 20, VK_RIGHT, false, false, 20, 20},
        {"ctrl+right", 0, VK_RIGHT, false, true, 6, 6},
        {"ctrl+left", 9, VK_LEFT, false, true, 6, 6},
        {"shift+right", 3, VK_RIGHT, true, false, 3, 4},
        {"home", 15, VK_HOME, false, false, 12, 12},
        {"end before the break", 13, VK_END, false, false, 17, 17},
        {"end of the last line", 19, VK_END, false, false, 20, 20},
        {"ctrl+home", 15, VK_HOME, false, true, 0, 0},
        {"ctrl+end", 3, VK_END, false, true, 20, 20},
        {"up keeps the column", 15, VK_UP, false, false, 3, 3},
        {"up on line 0", 3, VK_UP, false, false, 0, 0},
        {"down past a short line", 8, VK_DOWN, false, false, 17, 17},
        {"down on the last line", 19, VK_DOWN, false, false, 20, 20},
        {"another key", 3, VK_F5, false, false, 3, 3},
    };
    ctrl.SetWindowText(L"alpha beta\r\ngamma\r\nx");
    for (const Case& c : cases) {
        // Each case starts from a collapsed selection, so the result depends on its own caret
        // position and not on the case before.
        ctrl.SetSel(c.caret, c.caret);
        key(c.vk, c.shift, c.control);
        // Up from 15, column 3 of its line, reaches 3. Down from column 8 meets a line of 5
        // characters and stops at its end, 17. With no line left, Up goes to the start of the text
        // and Down to its end.
        expectSel(c.anchor, c.expected, c.name);
    }
    // Shift+Right twice from 3 selects 3..5; Left then collapses at the caret's left: 4.
    ctrl.SetSel(3, 3);
    key(VK_RIGHT, true);
    key(VK_RIGHT, true);
    expectSel(3, 5, "shift+right twice");
    key(VK_LEFT);
    expectSel(4, 4, "left after a selection");
}

TEST_F(WindowTest, NotifiesOnceAndAsksBeforeEachEdit)
{
    ctrl.SetWindowText(L"0123456789");
    ctrl.SetSel(5, 5);
    g_log.clear();
    type(L"x"); // no notification without a mask
    EXPECT_EQ("", joined(g_log.events));

    // The control sends nothing that the mask does not name, so from here on all three kinds are
    // reported.
    ctrl.SetEventMask(ENM_CHANGE | ENM_SELCHANGE | ENM_PROTECTED);
    type(L"y");
    // The parent is asked first, with the empty range at the caret, and hears of the new selection
    // and the change only after the edit.
    EXPECT_EQ("protected 0102 6,6 | sel 7,7 | change", joined(g_log.events));
    g_log.clear();
    key(VK_BACK);
    // Backspace asks about the character it would remove, 6 to 7, not about the caret.
    EXPECT_EQ("protected 0100 6,7 | sel 6,6 | change", joined(g_log.events));
    g_log.clear();
    ctrl.SetSel(0, 0);
    key(VK_BACK);
    // Backspace at the start of the text still asks, with an empty range, but as nothing is
    // removed no change follows.
    EXPECT_EQ("sel 0,0 | protected 0100 0,0", joined(g_log.events));
    g_log.clear();
    ctrl.SetSel(8, 2); // right to left
    // The notification gives the anchor first and does not sort, so cpMin can be larger than
    // cpMax.
    EXPECT_EQ("sel 8,2", joined(g_log.events));
    g_log.clear();

    // A refusal leaves text and selection alone, for every kind of edit.
    g_log.refuse = true;
    const std::wstring before = text();
    type(L"z");
    key(VK_DELETE);
    key(VK_BACK);
    ctrl.ReplaceSel(L"new");
    // The menu commands must ask the parent too, just like the keys and ReplaceSel.
    ctrl.SendMessage(WM_COMMAND, ID_EDIT_CLEAR);
    ctrl.SendMessage(WM_COMMAND, ID_EDIT_CUT);
    EXPECT_EQ(before, text());
    // Requests may stand in the log, since the parent was asked; only a change report would show
    // that an edit got through.
    for (const std::string& e : g_log.events) EXPECT_NE("change", e);
    g_log.refuse = false;
    ctrl.SetSel(2, 8);
    g_log.clear();
    ctrl.ReplaceSel(L"AB");
    EXPECT_EQ(L"01AB789", text());
    EXPECT_EQ("protected 00c2 2,8 | sel 4,4 | change", joined(g_log.events));
    // Three characters go in at 4 and become four through normalisation. A caret advanced by the
    // length passed in would stop at 7, before the y.
    ctrl.ReplaceSel(L"x\ny"); // the caret after the normalised break
    EXPECT_EQ(L"01ABx\r\ny789", text());
    expectSel(8, 8, "after a replacement with a line break");
}

TEST_F(WindowTest, MouseSelectsCharactersWordsAndParagraphs)
{
    ctrl.SetWindowText(L"first line\r\nsecond words here\r\nthird");
    mouse(WM_LBUTTONDOWN, pointOf(14), MK_LBUTTON);
    expectSel(14, 14, "click");
    mouse(WM_MOUSEMOVE, pointOf(20), MK_LBUTTON);
    // The last move has set the caret at 20. Releasing the button ends the drag and gives up the
    // mouse capture, which is checked below.
    mouse(WM_LBUTTONUP, pointOf(20));
    expectSel(14, 20, "drag");
    EXPECT_EQ(nullptr, GetCapture());
    mouse(WM_LBUTTONDOWN, pointOf(21), MK_LBUTTON);
    mouse(WM_LBUTTONUP, pointOf(21));
    // Windows sends a double click as down, up, double-click message and up, and this sequence
    // copies it.
    mouse(WM_LBUTTONDBLCLK, pointOf(21), MK_LBUTTON);
    expectSel(19, 24, "double click selects the word");
    mouse(WM_LBUTTONUP, pointOf(21));
    // There is no triple-click message. The control takes a plain button press at the same place
    // soon after a double click as the third click, so the steps before this one matter.
    mouse(WM_LBUTTONDOWN, pointOf(21), MK_LBUTTON);
    expectSel(12, 31, "triple click selects the paragraph with its break");
    mouse(WM_LBUTTONUP, pointOf(21));
    // No caret over a selection; one again when it collapses.
    POINT caret;
    EXPECT_TRUE(GetCaretPos(&caret));
    // This press is far from the last one, so it does not continue the click series.
    mouse(WM_LBUTTONDOWN, pointOf(2), MK_LBUTTON);
    mouse(WM_LBUTTONUP, pointOf(2));
    expectSel(2, 2, "a later click is a plain click");
    capture(L"edit-window-mouse");
}

TEST_F(WindowTest, TextMessagesAndLines)
{
    ctrl.SetWindowText(L"abc\r\n0123456");
    wchar_t small[5] = L"????";
    // A buffer too small for the text and its NUL is emptied, not filled with a part, and the
    // result is still the full length of 12.
    EXPECT_EQ(12, ctrl.SendMessage(WM_GETTEXT, 5, (LPARAM)small));
    EXPECT_STREQ(L"", small);
    wchar_t big[20];
    EXPECT_EQ(12, ctrl.SendMessage(WM_GETTEXT, 20, (LPARAM)big));
    EXPECT_STREQ(L"abc\r\n0123456", big);
    EXPECT_EQ(12, ctrl.SendMessage(WM_GETTEXTLENGTH));

    struct Case {
        int size, copied;
        const wchar_t* text;
    };
    for (const Case& c : {Case{10, 5, L"abc\r\n"}, Case{3, 2, L"abc"}, Case{0, 0, L""}}) {
        wchar_t buffer[16];
        wmemset(buffer, L'#', 16);
        EXPECT_EQ(c.copied, ctrl.GetLine(0, buffer, c.size)) << c.size;
        // Only the expected characters are compared, because the buffer is filled with #
        // beforehand and no closing NUL is relied on.
        EXPECT_EQ(std::wstring(c.text), std::wstring(buffer, wcslen(c.text))) << c.size;
    }
    EXPECT_EQ(2, ctrl.GetLineCount());
    EXPECT_EQ(5, ctrl.LineIndex(1));
    // LineLength takes a character position, not a line number: 6 lies in the second line, which
    // has 7 characters.
    EXPECT_EQ(7, ctrl.LineLength(6));
    EXPECT_EQ(1, ctrl.LineFromChar(9));

    CHARFORMATW cf = colourFormat(RGB(0, 0, 200));
    ctrl.SetWindowText(L"");
    // With an empty text there are no characters to format, so SCF_ALL shows in the default
    // format.
    EXPECT_TRUE(ctrl.SendMessage(EM_SETCHARFORMAT, SCF_ALL, (LPARAM)&cf));
    EXPECT_EQ(RGB(0, 0, 200), ctrl.GetTextBlock().GetDefaultCharAttr().m_cf.crTextColor);
    ctrl.SendMessage(EM_SETMODIFY, 0);
    EXPECT_EQ(0, ctrl.SendMessage(EM_GETMODIFY));
    type(L"m");
    EXPECT_EQ(1, ctrl.SendMessage(EM_GETMODIFY));
    FINDTEXTEXW find{{0, -1}, L"M", {0, 0}};
    // With no flags the search ignores case, so "M" finds the typed "m".
    EXPECT_EQ(0, ctrl.SendMessage(EM_FINDTEXTEX, 0, (LPARAM)&find));
}

TEST_F(WindowTest, ScrollBarsFollowTheTextAndTheCaret)
{
    std::wstring lines;
    for (int i = 0; i < 200; i++) lines += L"line " + std::to_wstring(i) + L"\r\n";
    // 200 short lines overflow the height and one line of 300 characters the width, so both scroll
    // bars are needed.
    lines += std::wstring(300, L'w');
    ctrl.SetWindowText(lines.c_str());
    SCROLLINFO v{}, h{};
    v.cbSize = h.cbSize = sizeof v;
    v.fMask = h.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(ctrl, SB_VERT, &v));
    ASSERT_TRUE(GetScrollInfo(ctrl, SB_HORZ, &h));
    RECT client;
    ctrl.GetClientRect(&client);
    EXPECT_GT(v.nMax, (int)v.nPage);
    EXPECT_EQ(client.right, (int)h.nPage); // narrowed by the vertical bar, which takes from the client
    key(VK_END, false, true);
    EXPECT_GT(ctrl.GetFirstVisibleLine(), 150);
    // Scrolls back to the left edge, so that the next selection has to scroll right to show the
    // caret.
    key(VK_HOME);
    ctrl.SetSel(ctrl.GetTextLength() - 100, ctrl.GetTextLength() - 100);
    const POINT caret = ctrl.PosFromChar(ctrl.GetTextLength() - 100);
    EXPECT_EQ(client.right - 1 - 40, caret.x); // 40 pixels inside the right edge
    ctrl.SendMessage(WM_VSCROLL, SB_TOP);
    // SB_TOP has the same value as SB_LEFT, so it also moves the horizontal bar to its start.
    ctrl.SendMessage(WM_HSCROLL, SB_TOP);
    EXPECT_EQ(0, ctrl.GetFirstVisibleLine());
    ctrl.SendMessage(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(1, ctrl.GetFirstVisibleLine());
    capture(L"edit-window-scrolled");
}

// The payload of a record, as another process could register and fill it.
std::vector<BYTE> payloadOf(const CRchTextAttributes& record)
{
    // The first call only measures; the second fills a buffer of exactly that size.
    std::vector<BYTE> bytes((size_t)record.Write(nullptr, 0));
    record.Write(bytes.data(), (int)bytes.size());
    return bytes;
}

void putOnClipboard(HWND owner, const std::vector<BYTE>& payload, const std::wstring& text)
{
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    auto put = [](UINT format, const void* data, size_t size) {
        // Clipboard data has to be a movable global block. Once SetClipboardData succeeds the
        // system owns it, so it is not freed here.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
        memcpy(GlobalLock(block), data, size);
        GlobalUnlock(block);
        SetClipboardData(format, block);
    };
    // Registering the same name always yields the same format number, so this matches the format
    // the control registers. An empty payload leaves plain text alone on the clipboard.
    if (!payload.empty()) put(RegisterClipboardFormatW(L"TextBlock Attributes"), payload.data(), payload.size());
    put(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    CloseClipboard();
}

TEST_F(WindowTest, ClipboardCarriesFormatsAndDistrustsPayloads)
{
    ctrl.SetWindowText(L"ab cd");
    ctrl.SetCharFormat(colourFormat(RGB(200, 0, 0)), 0, 2);
    ctrl.SetSel(0, 0);
    key('C', false, true); // nothing selected: the clipboard stays as it was
    putOnClipboard(parent, {}, L"keep");
    key('C', false, true);
    ASSERT_TRUE(OpenClipboard(parent));
    // Had Ctrl+C without a selection copied anything, the record format would now be there beside
    // or instead of "keep".
    EXPECT_FALSE(IsClipboardFormatAvailable(RegisterClipboardFormatW(L"TextBlock Attributes")));
    CloseClipboard();

    ctrl.SetSel(0, 2);
    key('C', false, true);
    ASSERT_TRUE(OpenClipboard(parent));
    HGLOBAL payload = GetClipboardData(RegisterClipboardFormatW(L"TextBlock Attributes"));
    ASSERT_NE(nullptr, payload);
    // 24 bytes of counts, one character format of 92, one paragraph format of 156 and four 4-byte
    // run values: one index and one length for each kind of run.
    EXPECT_EQ(288u, GlobalSize(payload));
    EXPECT_STREQ(L"ab", static_cast<const wchar_t*>(GlobalLock(GetClipboardData(CF_UNICODETEXT))));
    CloseClipboard();
    ctrl.SetSel(5, 5);
    key('V', false, true);
    EXPECT_EQ(L"ab cdab", text());
    // Position 6 is the pasted b, so the colour came with the text and not from the typing format.
    EXPECT_EQ(RGB(200, 0, 0), ctrl.GetTextBlock().GetCharProp(6).attr->m_cf.crTextColor);
    expectSel(7, 7, "after the paste");

    // Payloads that do not fit their text go in as plain text with the typing format.
    CRchTextAttributes good;
    ctrl.GetTextBlock().GetAttributes(good, 0, 2);
    CRchTextAttributes longRun = good, badIndex = good, garbage;
    longRun.m_charRunLengths[0] = 100;
    badIndex.m_charRunIndexes[0] = 7;
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
    };
    std::vector<Case> cases = {{"run longer than the text", payloadOf(longRun)},
        {"index outside the formats", payloadOf(badIndex)}, {"truncated", payloadOf(good)}};
    // 30 bytes hold the counts' worth of data but end inside the first format, so Read refuses the
    // record before its runs are looked at.
    cases.back().bytes.resize(30);
    for (const Case& c : cases) {
        ctrl.SetWindowText(L"0123");
        ctrl.SetSel(1, 3); // replaced by the paste
        putOnClipboard(parent, c.bytes, L"x\ry\nz");
        // Shift+Insert is the second paste key, so this way in is tried as well as Ctrl+V.
        key(VK_INSERT, true);
        EXPECT_EQ(L"0x\r\ny\r\nz3", text()) << c.name;
        expectSel(8, 8, c.name);
        // Sharing the attribute of the untouched character before it shows that nothing from the
        // refused payload was applied.
        EXPECT_EQ(ctrl.GetTextBlock().GetCharProp(0).attr, ctrl.GetTextBlock().GetCharProp(1).attr) << c.name;
    }
}

TEST(RtfExportTest, EscapesAndRuns)
{
    CRchRichEditCtrl ctrl;
    CRchTextBlock& block = ctrl.GetTextBlock();
    block.InsertText(0, L"a\\{}\x00e9\x20ac\tb\r\nc");
    CHARFORMATW bold = effectFormat(CFM_BOLD | CFM_COLOR, CFE_BOLD);
    bold.crTextColor = RGB(1, 2, 3);
    // Only the c at 10 is bold and coloured, so the export has to start a second run after the
    // break.
    block.SetCharFormat(bold, 10, 11);
    block.SetSel(0, 11);
    CString rtf;
    ASSERT_TRUE(ctrl.GetRtf(rtf));
    EXPECT_STREQ(L"{\\rtf1\\ansi\\ansicpg1250\\deff0\\deflang1033{\\fonttbl {\\f0\\fnil Courier New;}}\n"
                 L"{\\colortbl ;\\red1\\green2\\blue3;}\n\\pard"
                 L"\\plain\\f0\\fcharset0\\fs18\\cf0 a\\\\\\{\\}\\u233?\\u8364?\\tab b\n\\par "
                 L"\\plain\\f0\\fcharset0\\fs18\\b\\cf1 c}",
        (LPCWSTR)rtf);
    block.SetSel(3, 3);
    EXPECT_FALSE(ctrl.GetRtf(rtf));
    block.InsertText(0, std::wstring(30001, L'x').c_str());
    block.SetSel(0, 30001);
    // The export takes at most 30000 characters: 30001 are refused, and 30000 go through below.
    EXPECT_FALSE(ctrl.GetRtf(rtf));
    block.SetSel(0, 30000);
    EXPECT_TRUE(ctrl.GetRtf(rtf));
}

// Pages of a memory DC at screen resolution; a page holds 3.5 lines.
TEST(FormatRangeTest, PaginatesWholeLinesAndMovesPastTallLines)
{
    CRchRichEditCtrl ctrl;
    CRchTextBlock& block = ctrl.GetTextBlock();
    block.InsertText(0, L"l0\r\nl1\r\nl2\r\nl3\r\nl4\r\nl5\r\nl6\r\nl7");
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 400, 400);
    // A new memory DC holds a bitmap of a single pixel, so a larger one is needed to draw on.
    SelectObject(dc, bitmap);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    // FormatRange measures in twips, 1440 to the inch, so the pixel height is converted with the
    // screen's resolution.
    const int lineTwips = block.GetLineHeight() * 1440 / dpi;
    FORMATRANGE fr{};
    fr.hdc = fr.hdcTarget = dc;
    fr.rc = {0, 0, 2880, lineTwips * 7 / 2};
    fr.rcPage = fr.rc;
    std::vector<long> starts{0};
    // The limit of 10 pages ends the loop if a call fails to move forward.
    for (int page = 0; page < 10 && starts.back() < block.GetTextLength(); page++) {
        fr.chrg = {starts.back(), -1};
        starts.push_back(ctrl.FormatRange(&fr));
    }
    // Each line takes 4 characters with its break, so three whole lines move the start by 12. The
    // half line at the foot is left for the next page, and the last page ends at the text length,
    // 30.
    EXPECT_EQ((std::vector<long>{0, 12, 24, 30}), starts);
    EXPECT_EQ(0, ctrl.FormatRange(nullptr));

    // A page lower than one line still takes one line per page, cut, and goes on.
    fr.rc.bottom = lineTwips / 2;
    fr.chrg = {4, -1};
    EXPECT_EQ(8, ctrl.FormatRange(&fr));
    // The DC goes first, because a bitmap still selected into a DC cannot be deleted.
    DeleteDC(dc);
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
}

TEST(SerializeTest, StoresUtf8AndReadsOlderForms)
{
    CRchRichEditCtrl ctrl;
    ctrl.GetTextBlock().InsertText(0, L"Gr\x00fc\x00df \x20ac\r\nline");
    CMemFile file;
    {
        // The archive buffers its output and flushes it when it is destroyed, so the inner scope
        // has to close before the length is read.
        CArchive ar(&file, CArchive::store);
        ctrl.Serialize(ar);
    }
    const UINT size = (UINT)file.GetLength();
    // Detach hands the buffer over to the caller, who has to free it.
    BYTE* bytes = file.Detach();
    // The stored form has no byte order mark and no closing NUL. The ü and ß take two bytes each
    // and the euro sign three.
    EXPECT_EQ(std::string("Gr\xc3\xbc\xc3\x9f \xe2\x82\xac\r\nline"), std::string((char*)bytes, size));
    free(bytes);

    struct Case {
        const char* name;
        std::string bytes;
        const wchar_t* text;
    };
    const Case cases[] = {
        {"utf-8 with its mark", "\xEF\xBB\xBF\xc3\xbc\n", L"\x00fc\r\n"},
        {"utf-16", std::string("\xFF\xFE\xfc\x00\x41\x00", 6), L"\x00fc" L"A"},
        {"ansi of an older file", "caf\xe9", nullptr},
    };
    // The same control loads every case, so each load also has to replace the text left by the one
    // before.
    for (const Case& c : cases) {
        // The file reads straight from the string's bytes. The UTF-16 case was built with an
        // explicit length, because its zero bytes would otherwise end the string early.
        CMemFile in((BYTE*)c.bytes.data(), (UINT)c.bytes.size());
        CArchive ar(&in, CArchive::load);
        ctrl.Serialize(ar);
        // A lone LF from the file becomes a pair, just as it does for inserted text.
        if (c.text) EXPECT_EQ(std::wstring(c.text), textOf(ctrl.GetTextBlock())) << c.name;
        else EXPECT_EQ(4, ctrl.GetTextLength()) << c.name; // one character for the byte, whatever the code page
        // Loading a text is not an edit by the user, so it leaves the modified mark off.
        EXPECT_FALSE(ctrl.GetModify()) << c.name;
    }
}

} // namespace
