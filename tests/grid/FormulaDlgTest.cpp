// The formula edit dialog over a stand-in of the program's script editor, driven with real input
// messages: the fixed lines, the body read back, line marks in and out, the default box, the layout
// on resizing, and a program without the editor.
#include "korvane.h"
#include "CiMoxelScriptEditDlg.h"
#include "MoxelGridRes.h"
#include "QSEditCtrlEx.h"
#include "QSVBScriptFormater.h"
#include "DlgInput.h"
#include "MessageCapture.h"
#include "WindowCapture.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace griddlgtest;
using kvtest::Driver;

namespace {

// What the program's script editor does for the dialog: 41029 makes it ready; the margins and line
// marks come as calls of CiMoxelScriptEditTarget, each recorded by a step id of its own.
enum : UINT { kReadOnlyMargins = 1, kSetLineFlags, kGetLineFlags };

class ScriptEditor : public CQSEditCtrlEx, public CiMoxelScriptEditTarget {
public:
    static CObject* PASCAL make() { return new ScriptEditor; }

    static std::vector<UINT>& commands()
    {
        static std::vector<UINT> all;
        return all;
    }

    void SetDialogReadOnlyMargins(int head, int tail) override
    {
        commands().push_back(kReadOnlyMargins);
        SetReadOnlyMargins(head, tail);
    }
    void SetDialogLineFlags(const CQSLINEFLAGSArray& flags) override
    {
        commands().push_back(kSetLineFlags);
        SetLineFlags(flags);
        EnableBreakpoints(TRUE);
    }
    void GetDialogLineFlags(CQSLINEFLAGSArray* flags) override
    {
        commands().push_back(kGetLineFlags);
        GetLineFlags(*flags);
    }

protected:
    CQSVBScriptFormater m_formatter;

    afx_msg void OnInit()
    {
        commands().push_back(ID_MOXEL_EDIT_INIT);
        InitControl(TRUE);
        SetFormatter(&m_formatter);
        EnableBreakpoints(TRUE);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ScriptEditor, CQSEditCtrlEx)
    ON_COMMAND(ID_MOXEL_EDIT_INIT, &ScriptEditor::OnInit)
END_MESSAGE_MAP()

// A program whose class of that name is no window, one whose window takes none of the dialog's
// calls, and one whose editor window cannot be made.
CObject* PASCAL makeNoWindow()
{
    return new CCmdTarget;
}
class PlainEditor : public CWnd {
public:
    static CObject* PASCAL make() { return new PlainEditor; }
};
class UnmadeEditor : public CWnd, public CiMoxelScriptEditTarget {
public:
    static CObject* PASCAL make() { return new UnmadeEditor; }
    BOOL Create(LPCWSTR, LPCWSTR, DWORD, const RECT&, CWnd*, UINT, CCreateContext*) override { return FALSE; }
    void SetDialogReadOnlyMargins(int, int) override {}
    void SetDialogLineFlags(const CQSLINEFLAGSArray&) override {}
    void GetDialogLineFlags(CQSLINEFLAGSArray*) override {}
};

// The classes the dialog may find under the editor's name; each test registers the one it needs.
CRuntimeClass editorClass = {"CiMoxelScriptEditCtrlEx", (int)sizeof(ScriptEditor), KV_NO_SCHEMA,
                             &ScriptEditor::make, &CQSEditCtrlEx::GetThisClass, nullptr, nullptr};
CRuntimeClass noWindowClass = {"CiMoxelScriptEditCtrlEx", (int)sizeof(CCmdTarget), KV_NO_SCHEMA,
                               &makeNoWindow, &CCmdTarget::GetThisClass, nullptr, nullptr};
CRuntimeClass plainClass = {"CiMoxelScriptEditCtrlEx", (int)sizeof(PlainEditor), KV_NO_SCHEMA,
                            &PlainEditor::make, &CWnd::GetThisClass, nullptr, nullptr};
CRuntimeClass unmadeClass = {"CiMoxelScriptEditCtrlEx", (int)sizeof(UnmadeEditor), KV_NO_SCHEMA,
                             &UnmadeEditor::make, &CWnd::GetThisClass, nullptr, nullptr};

ScriptEditor& editorOf(const CiMoxelScriptEditDlg& dlg)
{
    return *static_cast<ScriptEditor*>(dlg.m_pEdit);
}

std::wstring editorText(const CiMoxelScriptEditDlg& dlg)
{
    CString text;
    dlg.m_pEdit->GetWindowText(text);
    return std::wstring(text);
}

// "line:flags@first character" of every record, in line order.
std::string describe(const CQSLINEFLAGSArray& flags)
{
    std::vector<std::string> all;
    for (int i = 0; i < (int)flags.GetSize(); i++)
        all.push_back(std::to_string(flags[i].nLine) + ":" + std::to_string(flags[i].nFlags) + "@" +
                      std::to_string(flags[i].nPos));
    std::sort(all.begin(), all.end());
    std::string s;
    for (const std::string& one : all) s += (s.empty() ? "" : " ") + one;
    return s;
}

std::string editorMarks(const CiMoxelScriptEditDlg& dlg)
{
    CQSLINEFLAGSArray flags;
    editorOf(dlg).GetLineFlags(flags);
    return describe(flags);
}

void postSelection(const CiMoxelScriptEditDlg& dlg, int from, int to)
{
    PostMessageW(dlg.m_pEdit->m_hWnd, EM_SETSEL, from, to);
}

void postChars(const CiMoxelScriptEditDlg& dlg, const std::wstring& chars)
{
    for (wchar_t c : chars) PostMessageW(dlg.m_pEdit->m_hWnd, WM_CHAR, c, 1);
}

// A click on the marks margin beside a line: left toggles its breakpoint, right its bookmark.
void postMarginClick(const CiMoxelScriptEditDlg& dlg, UINT message, int line)
{
    CQSIndicatorBar& bar = editorOf(dlg).GetIndicatorBar();
    RECT rc;
    bar.GetClientRect(&rc);
    for (int y = 0; y < rc.bottom; y++) {
        if (bar.LineFromY(y) == line) {
            bar.PostMessage(message, 0, MAKELPARAM(5, y + 2));
            return;
        }
    }
    ADD_FAILURE() << "line " << line << " not in the margin";
}

CRect clientRectOf(HWND dlg, HWND control)
{
    CRect r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Where the controls are, in the dialog's client coordinates.
struct Layout {
    CRect client, ok, cancel, help, box, edit;

    static Layout of(const CiMoxelScriptEditDlg& dlg)
    {
        HWND w = dlg.m_hWnd;
        Layout l;
        GetClientRect(w, &l.client);
        l.ok = clientRectOf(w, item(w, IDOK));
        l.cancel = clientRectOf(w, item(w, IDCANCEL));
        l.help = clientRectOf(w, item(w, IDHELP));
        l.box = clientRectOf(w, item(w, IDC_MOXEL_SET_DEFAULT));
        l.edit = clientRectOf(w, dlg.m_pEdit->m_hWnd);
        return l;
    }
};

// The buttons keep their distances to the right and bottom edges, the check box its distance to the
// bottom, and the editor its left and top and its distances to the right and bottom.
void expectSameAnchoring(const Layout& before, const Layout& after)
{
    for (auto member : {&Layout::ok, &Layout::cancel, &Layout::help}) {
        EXPECT_EQ(before.client.right - (before.*member).left, after.client.right - (after.*member).left);
        EXPECT_EQ(before.client.bottom - (before.*member).top, after.client.bottom - (after.*member).top);
        EXPECT_EQ((before.*member).Size(), (after.*member).Size());
    }
    EXPECT_EQ(before.box.left, after.box.left);
    EXPECT_EQ(before.client.bottom - before.box.top, after.client.bottom - after.box.top);
    EXPECT_EQ(before.edit.TopLeft(), after.edit.TopLeft());
    EXPECT_EQ(before.client.right - before.edit.right, after.client.right - after.edit.right);
    EXPECT_EQ(before.client.bottom - before.edit.bottom, after.client.bottom - after.edit.bottom);
}

void resizeWindow(HWND w, int width, int height)
{
    SetWindowPos(w, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

class FormulaDlgTest : public ::testing::Test {
protected:
    AFX_CLASSINIT m_editor{&editorClass};

    void SetUp() override
    {
        KvModal::Remove();
        ScriptEditor::commands().clear();
    }
};

TEST_F(FormulaDlgTest, FixedLinesStayAndTheEditedBodyComesBackWithItsMarks)
{
    CiMoxelScriptEditDlg dlg;
    dlg.m_sPrefix = L"Function Total(row)";
    dlg.m_sText = L"Total = row * 2";
    dlg.m_sSuffix = L"End Function";
    dlg.m_bProtect = TRUE;
    // Lines count in the whole editor text: line 1 is the body's first line.
    CQSLINEFLAGSArray flags;
    flags.Add(QSLINEFLAGS{1, 0, QSLF_BREAKPOINT});
    dlg.m_pLineFlags = &flags;
    const int bodyStart = dlg.m_sPrefix.GetLength() + 2;
    const int bodyEnd = bodyStart + dlg.m_sText.GetLength();

    std::wstring shownText;
    int head = -1, tail = -1;
    bool focused = false, breakpointShown = false;
    Driver driver({
        [&] {
            if (!shown(dlg)) return false;
            shownText = editorText(dlg);
            editorOf(dlg).GetReadOnlyMargins(head, tail);
            breakpointShown = editorOf(dlg).IsBreakpoint(1) != FALSE;
            focused = GetFocus() == dlg.m_pEdit->m_hWnd;
            // Typing into either fixed line is refused; at the body's end it is taken.
            postSelection(dlg, 3, 3);
            postChars(dlg, L"x");
            postSelection(dlg, bodyEnd + 5, bodyEnd + 5);
            postChars(dlg, L"y");
            postSelection(dlg, bodyEnd, bodyEnd);
            postChars(dlg, L" + 1");
            postMarginClick(dlg, WM_RBUTTONDOWN, 1);
            return true;
        },
        [&] {
            if (editorText(dlg).find(L" + 1") == std::wstring::npos || editorMarks(dlg) != "1:3@21") return false;
            expectCaptured(dlg.m_hWnd, L"formula-edit");
            kvtest::postClick(item(dlg.m_hWnd, IDOK));
            return true;
        },
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    EXPECT_EQ(L"Function Total(row)\r\nTotal = row * 2\r\nEnd Function", shownText);
    EXPECT_EQ(bodyStart, head);
    EXPECT_EQ(dlg.m_sSuffix.GetLength(), tail);
    EXPECT_TRUE(breakpointShown);
    EXPECT_TRUE(focused);
    // Exactly the body, without the line breaks that join it to the fixed lines.
    EXPECT_EQ(CString(L"Total = row * 2 + 1"), dlg.m_sText);
    EXPECT_EQ("1:3@21", describe(flags)) << "the caller's breakpoint and the user's bookmark";

    // The editor is made ready first, then given its margins and marks, which OK takes back.
    const std::vector<UINT> expected = {ID_MOXEL_EDIT_INIT, kReadOnlyMargins, kSetLineFlags, kGetLineFlags};
    EXPECT_EQ(expected, ScriptEditor::commands());
}

TEST_F(FormulaDlgTest, BodyWithAndWithoutFixedLinesAndCancel)
{
    struct Case {
        const char* name;
        const wchar_t* prefix;
        const wchar_t* suffix;
        BOOL protect;
        int at; // where " + 2" is typed; -1: the body's end
        bool ok;
        const wchar_t* shown;
        const wchar_t* result;
    } cases[] = {
        {"no fixed lines: the whole text", L"", L"", FALSE, -1, true, L"a = 1", L"a = 1 + 2"},
        {"first line only", L"Function F()", L"", FALSE, -1, true, L"Function F()\r\na = 1", L"a = 1 + 2"},
        {"last line only", L"", L"End Function", FALSE, -1, true, L"a = 1\r\nEnd Function", L"a = 1 + 2"},
        // Protected, a missing fixed line leaves the body's edge on that side editable.
        {"first line only, protected", L"Function F()", L"", TRUE, -1, true, L"Function F()\r\na = 1", L"a = 1 + 2"},
        {"last line only, protected", L"", L"End Function", TRUE, 0, true, L"a = 1\r\nEnd Function", L" + 2a = 1"},
        {"Cancel", L"Function F()", L"End Function", FALSE, -1, false, L"Function F()\r\na = 1\r\nEnd Function", L"a = 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptEditor::commands().clear();
        CiMoxelScriptEditDlg dlg;
        dlg.m_sPrefix = c.prefix;
        dlg.m_sText = L"a = 1";
        dlg.m_sSuffix = c.suffix;
        dlg.m_bProtect = c.protect;
        const int at = c.at >= 0 ? c.at : (*c.prefix ? (int)wcslen(c.prefix) + 2 : 0) + 5;
        std::wstring shownText;
        Driver driver({
            [&] {
                if (!shown(dlg)) return false;
                shownText = editorText(dlg);
                postSelection(dlg, at, at);
                postChars(dlg, L" + 2");
                return true;
            },
            [&] {
                if (editorText(dlg).find(L" + 2") == std::wstring::npos) return false;
                kvtest::postClick(item(dlg.m_hWnd, c.ok ? IDOK : IDCANCEL));
                return true;
            },
        });
        EXPECT_EQ(c.ok ? IDOK : IDCANCEL, dlg.DoModal());
        ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
        EXPECT_EQ(c.shown, shownText);
        EXPECT_EQ(CString(c.result), dlg.m_sText);
        // Without an array no line flags travel; without protection no margins either.
        std::vector<UINT> expected = {ID_MOXEL_EDIT_INIT};
        if (c.protect) expected.push_back(kReadOnlyMargins);
        EXPECT_EQ(expected, ScriptEditor::commands());
    }
}

TEST_F(FormulaDlgTest, OkWithTheFixedLinesCutIntoKeepsTheDialogOpen)
{
    const CString prefix = L"Function F()", suffix = L"End Function";
    const int bodyStart = prefix.GetLength() + 2;
    struct Case {
        const char* name;
        int from, to; // deleted, as positions of the whole text
        bool closes;
        const wchar_t* result;
    } cases[] = {
        {"the body only", bodyStart, bodyStart + 5, true, L""},
        {"the body and the break before the last line", bodyStart, bodyStart + 7, false, L"a = 1"},
        {"everything", 0, bodyStart + 5 + 2 + suffix.GetLength(), false, L"a = 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CiMoxelScriptEditDlg dlg;
        dlg.m_sPrefix = prefix;
        dlg.m_sText = L"a = 1";
        dlg.m_sSuffix = suffix;
        const size_t before = (size_t)(bodyStart + 5 + 2 + suffix.GetLength());
        bool openAfterOk = false;
        Driver driver({
            [&] {
                if (!shown(dlg)) return false;
                postSelection(dlg, c.from, c.to);
                postKey(dlg.m_pEdit->m_hWnd, VK_DELETE);
                return true;
            },
            [&] {
                if (editorText(dlg).size() != before - (size_t)(c.to - c.from)) return false;
                kvtest::postClick(item(dlg.m_hWnd, IDOK));
                return true;
            },
            [&] {
                if (c.closes) return true; // OK ended it; this step is not reached
                openAfterOk = shown(dlg);
                if (c.to == bodyStart + 7) expectCaptured(dlg.m_hWnd, L"formula-cut-fixed-line");
                kvtest::postClick(item(dlg.m_hWnd, IDCANCEL));
                return true;
            },
        });
        EXPECT_EQ(c.closes ? IDOK : IDCANCEL, dlg.DoModal());
        EXPECT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
        EXPECT_EQ(!c.closes, openAfterOk);
        EXPECT_EQ(CString(c.result), dlg.m_sText);
    }
}

TEST_F(FormulaDlgTest, DefaultBoxShownAndEnabledByTheCaller)
{
    struct Case {
        int show;
        BOOL isDefault;
        bool click;
        bool visible, enabled;
        BOOL result;
    } cases[] = {
        {0, FALSE, false, false, true, FALSE},
        {1, FALSE, true, true, true, TRUE},
        {1, TRUE, false, true, false, TRUE}, // already the default: it cannot be taken back here
        {-1, TRUE, false, false, false, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "show " << c.show << " default " << c.isDefault);
        CiMoxelScriptEditDlg dlg;
        dlg.m_sText = L"x = 1";
        dlg.m_nShowDefault = c.show;
        dlg.m_bDefault = c.isDefault;
        bool visible = false, enabled = false;
        bool checked = false;
        Driver driver({
            [&] {
                if (!shown(dlg)) return false;
                HWND box = item(dlg.m_hWnd, IDC_MOXEL_SET_DEFAULT);
                visible = IsWindowVisible(box) != FALSE;
                enabled = IsWindowEnabled(box) != FALSE;
                checked = SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
                if (c.click) kvtest::postClick(box);
                return true;
            },
            [&] {
                if (c.click && SendMessageW(item(dlg.m_hWnd, IDC_MOXEL_SET_DEFAULT), BM_GETCHECK, 0, 0) != BST_CHECKED)
                    return false;
                if (c.click) expectCaptured(dlg.m_hWnd, L"formula-default");
                kvtest::postClick(item(dlg.m_hWnd, IDOK));
                return true;
            },
        });
        EXPECT_EQ(IDOK, dlg.DoModal());
        ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
        EXPECT_EQ(c.visible, visible);
        EXPECT_EQ(c.enabled, enabled);
        EXPECT_EQ(c.isDefault != FALSE, checked);
        EXPECT_EQ(c.result, dlg.m_bDefault);
        EXPECT_EQ(CString(L"x = 1"), dlg.m_sText);
    }
}

TEST_F(FormulaDlgTest, ResizingKeepsTheLayoutAndTheUsersMarks)
{
    CiMoxelScriptEditDlg dlg;
    dlg.m_sPrefix = L"Function F()";
    dlg.m_sText = L"a = 1\r\nF = a";
    dlg.m_sSuffix = L"End Function";
    dlg.m_bProtect = TRUE;
    CQSLINEFLAGSArray flags;
    flags.Add(QSLINEFLAGS{1, 0, QSLF_BREAKPOINT});
    dlg.m_pLineFlags = &flags;

    Layout first, grown, shrunk;
    CRect window, smallest;
    std::string marksAfterResizing;
    int okWidth = 0, boxWidth = 0;
    Driver driver({
        [&] {
            if (!shown(dlg)) return false;
            first = Layout::of(dlg);
            // The user takes the breakpoint off the first body line and bookmarks the second.
            postMarginClick(dlg, WM_LBUTTONDOWN, 1);
            postMarginClick(dlg, WM_RBUTTONDOWN, 2);
            return true;
        },
        [&] {
            if (editorMarks(dlg) != "2:2@21") return false;
            dlg.GetWindowRect(&window);
            resizeWindow(dlg.m_hWnd, window.Width() + 160, window.Height() + 90);
            grown = Layout::of(dlg);
            // A client area below 200 by 200 leaves every control where it was.
            dlg.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(180, 150));
            shrunk = Layout::of(dlg);
            // The user cannot make it smaller than four OK buttons and the check box by 250.
            resizeWindow(dlg.m_hWnd, 100, 100);
            dlg.GetWindowRect(&smallest);
            resizeWindow(dlg.m_hWnd, window.Width() + 200, window.Height() + 120);
            marksAfterResizing = editorMarks(dlg);
            okWidth = first.ok.Width();
            boxWidth = first.box.Width();
            return true;
        },
        [&] {
            expectCaptured(dlg.m_hWnd, L"formula-resized");
            dlg.GetWindowRect(&window);
            kvtest::postClick(item(dlg.m_hWnd, IDOK));
            return true;
        },
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    {
        SCOPED_TRACE("grown");
        expectSameAnchoring(first, grown);
        EXPECT_EQ(first.edit.Width() + grown.client.Width() - first.client.Width(), grown.edit.Width());
    }
    {
        SCOPED_TRACE("too small");
        EXPECT_EQ(grown.ok, shrunk.ok);
        EXPECT_EQ(grown.box, shrunk.box);
        EXPECT_EQ(grown.edit, shrunk.edit);
    }
    EXPECT_EQ("2:2@21", marksAfterResizing) << "a resize must not bring back the caller's marks";
    EXPECT_EQ("2:2@21", describe(flags));
    EXPECT_EQ(4 * okWidth + boxWidth, smallest.Width());
    EXPECT_EQ(250, smallest.Height());
    EXPECT_EQ(window, CiMoxelScriptEditDlg::m_rectLast);

    // The next dialog opens at least as large as this one was left.
    CiMoxelScriptEditDlg next;
    next.m_sText = L"b = 2";
    CRect opened;
    Layout reopened;
    Driver again({
        [&] {
            if (!shown(next)) return false;
            next.GetWindowRect(&opened);
            reopened = Layout::of(next);
            expectCaptured(next.m_hWnd, L"formula-reopened");
            kvtest::postClick(item(next.m_hWnd, IDCANCEL));
            return true;
        },
    });
    EXPECT_EQ(IDCANCEL, next.DoModal());
    ASSERT_FALSE(again.timedOut());
    EXPECT_GE(opened.Width(), window.Width());
    EXPECT_GE(opened.Height(), window.Height());
    {
        SCOPED_TRACE("reopened");
        expectSameAnchoring(first, reopened);
    }
    EXPECT_EQ(CString(L"b = 2"), next.m_sText);
    EXPECT_EQ(opened, CiMoxelScriptEditDlg::m_rectLast) << "Cancel records the size too";
}

TEST(FormulaDlg, WithoutAUsableEditorItEndsWithAMessage)
{
    struct Case {
        const char* name;
        CRuntimeClass* registered; // under the editor's name; null: none
        bool editorObject;
        const wchar_t* message;
    } cases[] = {
        {"no class of that name", nullptr, false, L"this program has no script editor"},
        {"a class that is no window", &noWindowClass, false, L"this program has no script editor"},
        // Its fixed lines could not be protected nor its marks exchanged.
        {"a window that takes none of the dialog's calls", &plainClass, false, L"this program has no script editor"},
        {"a window that cannot be made", &unmadeClass, true, L"the script editor window could not be created"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<AFX_CLASSINIT> registration;
        if (c.registered) registration.emplace(c.registered);
        kvtest::MessageCapture capture;
        KvModal::Push(KvModal::answerShow);
        CiMoxelScriptEditDlg dlg;
        dlg.m_sText = L"kept = 1";
        EXPECT_EQ(c.editorObject, dlg.m_pEdit != nullptr);
        // Should the dialog stay up, the driver closes it rather than wait on a person.
        Driver driver({[] { return false; }}, 3000);
        EXPECT_EQ(IDABORT, dlg.DoModal());
        EXPECT_FALSE(driver.timedOut());
        EXPECT_TRUE(capture.has(c.message)) << capture.allUtf8();
        EXPECT_EQ(CString(L"kept = 1"), dlg.m_sText);
    }
}

} // namespace
