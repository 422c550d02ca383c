// The script error dialog and the check button as real windows under the desktop, driven by
// posted input; each test saves a picture under build\captures\.
#include "Driver.h"
#include "QSCheckButton.h"
#include "QSEngineErrorDlg.h"
#include "QSVBScriptEngine.h"
#include "ScriptTestSupport.h"
#include "WindowCapture.h"

// After the framework's headers: the dialog input helpers use its classes.
#include "DlgInput.h"

using namespace scripttest;
using kvtest::Driver;

namespace {

// Puts the tests below into one suite on top of OleTest. A dialog is modal inside the call under
// test, so each dialog test first sets up a Driver whose step returns false until the window is
// there, then reads the controls and posts the closing input. What the step reads is kept in
// locals and checked after the call has returned.
class ErrorDialog : public OleTest {
};

using griddlgtest::enabled;
using griddlgtest::expectCaptured;
using griddlgtest::item;
using griddlgtest::postKey;

TEST_F(ErrorDialog, RunTimeErrorOfARealScriptIsShownAndEndedByTheUser)
{
    CQSVBScriptEngine engine;
    ASSERT_EQ(S_OK, engine.Create(nullptr, L"Division", nullptr, FALSE));
    // The first statement succeeds and the second divides by zero, so the message has to pick out
    // the second line. Its "a&b" puts an ampersand right before a letter, which a static control
    // without SS_NOPREFIX would draw as an underlined b.
    ASSERT_EQ(S_OK, engine.AddScriptText(L"x = 1\r\ny = \"a&b\" & x / 0\r\nz = 3\r\n", nullptr, nullptr, FALSE));
    KvModal::Push(KvModal::answerShow);
    std::wstring message;
    // Each flag starts at the opposite of what is expected below, so a step that never ran cannot
    // pass the checks.
    bool continueOn = false, endOn = false, debugOn = true, noPrefix = false;
    Driver driver({
        [&] {
            HWND dlg = kvtest::findDialog(L"Run-Time Error");
            if (!dlg) return false;
            message = kvtest::windowText(item(dlg, IDC_QS_ERRORMESSAGE));
            noPrefix = (GetWindowLongW(item(dlg, IDC_QS_ERRORMESSAGE), GWL_STYLE) & SS_NOPREFIX) != 0;
            continueOn = enabled(dlg, IDC_QS_CONTINUE);
            endOn = enabled(dlg, IDC_QS_END);
            debugOn = enabled(dlg, IDC_QS_DEBUG);
            expectCaptured(dlg, L"script-runtime-error");
            // The click comes last because the controls can be read only while the dialog is open.
            kvtest::postClick(item(dlg, IDC_QS_END));
            return true;
        },
    });
    engine.Run(FALSE);
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    EXPECT_EQ(0u, message.find(L"Line 1, Column ")) << CW2A(message.c_str()).operator LPSTR();
    EXPECT_NE(std::wstring::npos, message.find(L"\nSource line: y = \"a&b\" & x / 0")) << CW2A(message.c_str()).operator LPSTR();
    EXPECT_TRUE(noPrefix) << "an & of the source line is shown, not taken as a mnemonic";
    EXPECT_TRUE(continueOn);
    EXPECT_TRUE(endOn);
    EXPECT_FALSE(debugOn) << "no script debugger here";
    EXPECT_EQ(SCRIPTSTATE_INITIALIZED, engine.GetScriptStateValue()) << "End stopped the script";
}

TEST_F(ErrorDialog, SyntaxErrorOffersOnlyEnd)
{
    CQSVBScriptEngine engine;
    ASSERT_EQ(S_OK, engine.Create(nullptr, nullptr, nullptr, FALSE));
    KvModal::Push(KvModal::answerShow);
    bool onlyEnd = false, noPrefix = false;
    std::wstring message;
    Driver driver({
        [&] {
            HWND dlg = kvtest::findDialog(L"Syntax Error");
            if (!dlg) return false;
            // Continue and Debug must be absent from this dialog, not just disabled: a disabled
            // button would still have a window and make this false.
            onlyEnd = !item(dlg, IDC_QS_CONTINUE) && !item(dlg, IDC_QS_DEBUG) && enabled(dlg, IDC_QS_END);
            message = kvtest::windowText(item(dlg, IDC_QS_ERRORMESSAGE));
            noPrefix = (GetWindowLongW(item(dlg, IDC_QS_ERRORMESSAGE), GWL_STYLE) & SS_NOPREFIX) != 0;
            expectCaptured(dlg, L"script-syntax-error");
            kvtest::postClick(item(dlg, IDC_QS_END));
            return true;
        },
    });
    // The doubled equals sign is found while the text is parsed, so the dialog opens inside
    // AddScriptText and no Run is needed. The call must still report failure to its caller after
    // End is clicked.
    EXPECT_TRUE(FAILED(engine.AddScriptText(L"s = \"a&b\"\r\nY = = 2\r\n", nullptr, nullptr, FALSE)));
    ASSERT_FALSE(driver.timedOut());
    EXPECT_TRUE(onlyEnd);
    EXPECT_TRUE(noPrefix);
    EXPECT_NE(std::wstring::npos, message.find(L"Syntax error")) << CW2A(message.c_str()).operator LPSTR();
}

TEST_F(ErrorDialog, KeysCloseWithTheStandardIdsAndFlagsApplyAtOnce)
{
    KvModal::Remove();
    const struct {
        UINT key;
        int result;
    } cases[] = {{VK_ESCAPE, IDCANCEL}, {VK_RETURN, IDOK}};
    for (const auto& c : cases) {
        CQSEngineErrorDlg dlg(IDD_QS_RUNTIMEERROR);
        dlg.m_sMessage = L"Line 0, Column 0\n";
        // Set before the window exists, so the dialog has to keep the flag and apply it once it
        // has its buttons. The step below sets the other flag on the open dialog and reads the
        // button straight after.
        dlg.SetNoDebug(TRUE);
        bool debugBefore = true, continueAfter = true;
        Driver driver({
            [&] {
                // A dialog has its handle before it is shown, so visibility is tested too: by then
                // its initialization has run.
                if (!dlg.m_hWnd || !IsWindowVisible(dlg.m_hWnd)) return false;
                debugBefore = enabled(dlg.m_hWnd, IDC_QS_DEBUG);
                dlg.SetNoContinue(TRUE);
                continueAfter = enabled(dlg.m_hWnd, IDC_QS_CONTINUE);
                SetFocus(item(dlg.m_hWnd, IDC_QS_END));
                // The key goes to the End button, which has the focus, so the result shows what
                // the dialog itself makes of Escape and Enter.
                postKey(item(dlg.m_hWnd, IDC_QS_END), c.key);
                return true;
            },
        });
        EXPECT_EQ(c.result, (int)dlg.DoModal());
        ASSERT_FALSE(driver.timedOut());
        EXPECT_FALSE(debugBefore);
        EXPECT_FALSE(continueAfter);
    }
}

// The parent of the check button: a plain window that keeps the commands it receives.
struct CommandLog {
    // Static because a window procedure is a plain callback without an object. The list outlives a
    // single test, so it is cleared before the input that is to be counted.
    static inline std::vector<std::pair<WPARAM, LPARAM>> commands;
    static LRESULT CALLBACK Proc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (msg == WM_COMMAND) commands.emplace_back(wParam, lParam);
        return DefWindowProcW(hWnd, msg, wParam, lParam);
    }
};

TEST_F(ErrorDialog, CheckButtonReportsTheClickOnMouseDown)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &CommandLog::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = L"KvCheckButtonParent";
    RegisterClassW(&wc);
    HWND parent = CreateWindowExW(0, wc.lpszClassName, L"Mode buttons", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 260, 120,
                                  nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(parent);
    HWND other = CreateWindowExW(0, L"BUTTON", L"Other", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 130, 20, 90, 26, parent,
                                 (HMENU)(INT_PTR)101, wc.hInstance, nullptr);
    HWND hButton = CreateWindowExW(0, L"BUTTON", L"Code", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 20, 90, 26, parent,
                                   (HMENU)(INT_PTR)100, wc.hInstance, nullptr);
    CQSCheckButton button;
    ASSERT_TRUE(button.SubclassWindow(hButton));
    // Puts the focus on the neighbour, so that a button taking it on mouse down, as a standard one
    // does, would be noticed.
    SetFocus(other);
    CommandLog::commands.clear();

    // Only the press is posted. A standard push button sends BN_CLICKED on release, so a command
    // in the log at this point can only come from the press.
    PostMessageW(hButton, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    kvtest::pumpMessages(100);
    ASSERT_EQ(1u, CommandLog::commands.size()) << "reported before the button is released";
    // The low word is the control id and the high word the notification code; lParam holds the
    // button's window.
    EXPECT_EQ(MAKEWPARAM(100, BN_CLICKED), CommandLog::commands[0].first);
    EXPECT_EQ((LPARAM)hButton, CommandLog::commands[0].second);
    EXPECT_EQ(0u, SendMessageW(hButton, BM_GETSTATE, 0, 0) & BST_PUSHED) << "no pressed look";
    EXPECT_NE(hButton, GetFocus()) << "the focus stays where it was";
    PostMessageW(hButton, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    // Windows sends this message in place of the second press of a double-click. The log is not
    // cleared in between, so the 2 below is one command from the first press and one from this
    // message.
    PostMessageW(hButton, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
    PostMessageW(hButton, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    kvtest::pumpMessages(100);
    EXPECT_EQ(2u, CommandLog::commands.size()) << "the double-click is a second command, the releases none";
    expectCaptured(parent, L"script-checkbutton");
    // Detaches the object while the window still exists; destroying the parent then destroys both
    // child buttons.
    button.UnsubclassWindow();
    DestroyWindow(parent);
}

} // namespace
