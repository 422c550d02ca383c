// Dialogs from resource templates: a real modal dialog filled by data exchange, driven by posted
// input and read back; validation that keeps the dialog open; the modal seam's answers.
#include "kvafx.h"
#include "DialogIds.h"
#include "Driver.h"
#include "WindowCapture.h"
#include <gtest/gtest.h>

using kvtest::Driver;

// The dialog under test (outside the unnamed namespace: its run-time class is registered).
class CEntryDlg : public CDialogEx {
    DECLARE_DYNAMIC(CEntryDlg)
public:
    explicit CEntryDlg(CWnd* parent = nullptr) : CDialogEx(IDD_ENTRY, parent) {}

    // These defaults are what the first exchange writes into the controls, and the tests compare
    // against them: index 1 must show as "arc", and a count still at 5 after OK is either unread
    // or read back unchanged.
    CString m_sName = L"first";
    int m_nCount = 5;
    double m_dRatio = 0.25;
    BOOL m_bEnabled = FALSE;
    int m_nRadio = 0;
    int m_nKind = 1;
    CString m_sItem = L"beta";
    // The three control members have no window until the first exchange binds them, so code that
    // runs before that has to reach the controls by id.
    CListBox m_items;
    CSpinButtonCtrl m_spin;
    CProgressCtrl m_progress;
    // Still 0 after DoModal means that the call was answered without the dialog ever being
    // initialised.
    int initCalls = 0;
    int endInInit = 0; // non-zero: OnInitDialog ends the dialog with it

    BOOL OnInitDialog() override
    {
        ++initCalls;
        // Controls are filled before the base exchange so that the selections can be set.
        CComboBox* kind = static_cast<CComboBox*>(GetDlgItem(IDC_KIND));
        // The combo box has to keep this order, because its exchange works by index: 1 is "arc"
        // and 2 is "circle". Sorted, index 1 would be "circle".
        for (LPCWSTR k : {L"line", L"arc", L"circle"}) ::SendMessageW(kind->m_hWnd, CB_ADDSTRING, 0, (LPARAM)k);
        ::SendDlgItemMessageW(m_hWnd, IDC_ITEMS, LB_ADDSTRING, 0, (LPARAM)L"alpha");
        ::SendDlgItemMessageW(m_hWnd, IDC_ITEMS, LB_ADDSTRING, 0, (LPARAM)L"beta");
        ::SendDlgItemMessageW(m_hWnd, IDC_ITEMS, LB_ADDSTRING, 0, (LPARAM)L"gamma");
        // The base call runs DoDataExchange towards the controls and binds m_spin and m_progress
        // on the way, so the range and the position can be set only after it.
        CDialogEx::OnInitDialog();
        m_spin.SetRange(0, 999);
        m_progress.SetPos(40);
        if (endInInit) EndDialog(endInInit);
        return TRUE;
    }

protected:
    // Runs in both directions: members to controls at start, controls to members on OK. Each
    // validation directly follows the exchange of its own control, because a failure puts the
    // focus on the control exchanged last. A failure also leaves the function at once, so members
    // further down are not read.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, IDC_ITEMS, m_items);
        DDX_Control(pDX, IDC_SPIN, m_spin);
        DDX_Control(pDX, IDC_PROGRESS, m_progress);
        DDX_Text(pDX, IDC_NAME, m_sName);
        // While the dialog is being filled this also limits the edit to 10 characters, so ordinary
        // typing cannot reach the failure branch.
        DDV_MaxChars(pDX, m_sName, 10);
        DDX_Text(pDX, IDC_COUNT, m_nCount);
        DDV_MinMaxInt(pDX, m_nCount, 1, 99);
        DDX_Text(pDX, IDC_RATIO, m_dRatio);
        DDX_Check(pDX, IDC_CHECK, m_bEnabled);
        // Takes the first button of the group and stores a zero-based index, so a click on
        // IDC_RADIO3 reads back as 2.
        DDX_Radio(pDX, IDC_RADIO1, m_nRadio);
        DDX_CBIndex(pDX, IDC_KIND, m_nKind);
        // Selects by text, not by index, so "beta" must already be in the list box when the base
        // exchange runs.
        DDX_LBString(pDX, IDC_ITEMS, m_sItem);
    }
};

IMPLEMENT_DYNAMIC(CEntryDlg, CDialogEx)

namespace {

HWND item(const CDialog& dlg, int id)
{
    return ::GetDlgItem(dlg.m_hWnd, id);
}

TEST(Dialog, RealModalDialogFilledDrivenAndReadBack)
{
    KvModal::Remove();
    CEntryDlg dlg;
    std::wstring shownName, shownCount, shownRatio, shownKind, shownItem;
    int shownRadio = -1, shownCheck = -1, spinLower = 0, spinUpper = 0;
    bool visibleWhileRunning = false;
    kvtest::WindowCapture picture;
    // The driver has to exist before DoModal, which blocks until the dialog closes; its timer
    // ticks are dispatched by the dialog's own message loop.
    Driver driver({
        [&] {
            // Answering false repeats the step at the next tick, so nothing is read before the
            // window is shown.
            if (!dlg.m_hWnd || !IsWindowVisible(dlg.m_hWnd)) return false;
            visibleWhileRunning = true;
            // What the exchange put into the controls.
            shownName = kvtest::windowText(item(dlg, IDC_NAME));
            shownCount = kvtest::windowText(item(dlg, IDC_COUNT));
            shownRatio = kvtest::windowText(item(dlg, IDC_RATIO));
            shownKind = kvtest::windowText(item(dlg, IDC_KIND));
            int sel = (int)SendMessageW(item(dlg, IDC_ITEMS), LB_GETCURSEL, 0, 0);
            wchar_t text[64] = {};
            if (sel >= 0) SendMessageW(item(dlg, IDC_ITEMS), LB_GETTEXT, sel, (LPARAM)text);
            shownItem = text;
            shownCheck = (int)SendMessageW(item(dlg, IDC_CHECK), BM_GETCHECK, 0, 0);
            shownRadio = IsDlgButtonChecked(dlg.m_hWnd, IDC_RADIO1) ? 0 : -1;
            dlg.m_spin.GetRange(spinLower, spinUpper);
            picture = kvtest::captureWindow(dlg.m_hWnd, L"mfcdlg-entry");
            // The user's input.
            kvtest::postTyping(item(dlg, IDC_NAME), L"second");
            kvtest::postTyping(item(dlg, IDC_COUNT), L"42");
            kvtest::postTyping(item(dlg, IDC_RATIO), L"1.5");
            kvtest::postClick(item(dlg, IDC_CHECK));
            kvtest::postClick(item(dlg, IDC_RADIO3));
            // Setting a selection by message does not notify the parent. The members change only
            // when OK runs the exchange.
            PostMessageW(item(dlg, IDC_KIND), CB_SETCURSEL, 2, 0);
            PostMessageW(item(dlg, IDC_ITEMS), LB_SETCURSEL, 2, 0);
            return true;
        },
        [&] {
            // OK is clicked in a step of its own: Windows delivers timer messages only when no
            // posted message is waiting, so the input posted before has been handled by then.
            kvtest::postClick(item(dlg, IDOK));
            return true;
        },
    });
    INT_PTR result = dlg.DoModal();
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    EXPECT_EQ(IDOK, result);
    EXPECT_TRUE(visibleWhileRunning);
    EXPECT_EQ(1, dlg.initCalls);
    EXPECT_FALSE(picture.blank) << CW2A(picture.path.c_str()).operator LPSTR();

    EXPECT_EQ(L"first", shownName);
    EXPECT_EQ(L"5", shownCount);
    EXPECT_EQ(L"0.25", shownRatio);
    EXPECT_EQ(L"arc", shownKind);
    EXPECT_EQ(L"beta", shownItem);
    EXPECT_EQ(BST_UNCHECKED, shownCheck);
    EXPECT_EQ(0, shownRadio);
    EXPECT_EQ(0, spinLower);
    EXPECT_EQ(999, spinUpper);

    EXPECT_EQ(CString(L"second"), dlg.m_sName);
    EXPECT_EQ(42, dlg.m_nCount);
    EXPECT_DOUBLE_EQ(1.5, dlg.m_dRatio);
    EXPECT_EQ(TRUE, dlg.m_bEnabled);
    EXPECT_EQ(2, dlg.m_nRadio);
    EXPECT_EQ(2, dlg.m_nKind);
    EXPECT_EQ(CString(L"gamma"), dlg.m_sItem);
    // The window is gone and the bound controls forgot it.
    EXPECT_EQ(nullptr, dlg.m_hWnd);
    EXPECT_EQ(nullptr, dlg.m_items.m_hWnd);
}

// Input that fails its exchange or validation keeps the dialog open with its message and the focus
// on the control. A value that cannot be read leaves its member alone; one read but refused by its
// validation is in the member (the caller reads members only after IDOK).
TEST(Dialog, FailedValidationKeepsDialogOpen)
{
    // countAfter separates the two kinds of failure: 500 is a readable integer, so it is stored
    // and then refused by the range 1 to 99, while "4x" cannot be read and leaves 5.
    struct Case {
        int control;
        const wchar_t* typed;
        const wchar_t* message;
        int countAfter;
    } cases[] = {
        {IDC_COUNT, L"500", L"Enter an integer between 1 and 99.", 500},
        {IDC_COUNT, L"4x", L"Enter an integer between -2147483648 and 2147483647.", 5},
        {IDC_NAME, L"elevenchars", L"Enter no more than 10 characters.", 5},
        {IDC_RATIO, L"1.5.2", L"Enter a number.", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "typed " << CW2A(c.typed).operator LPSTR());
        KvModal::Install();
        KvModal::Push(KvModal::answerShow); // the dialog shows; the message box is answered
        CEntryDlg dlg;
        bool openAfterFailure = false;
        HWND focusAfterFailure = nullptr, failedControl = nullptr;
        Driver driver({
            [&] {
                if (!dlg.m_hWnd || !IsWindowVisible(dlg.m_hWnd)) return false;
                // Zero restores the edit's default maximum. Otherwise the eleventh character would
                // be dropped and the name would pass. It is sent, not posted, so it takes effect
                // before the typing.
                if (c.control == IDC_NAME) SendMessageW(item(dlg, IDC_NAME), EM_LIMITTEXT, 0, 0); // past the limit
                kvtest::postTyping(item(dlg, c.control), c.typed);
                kvtest::postClick(item(dlg, IDOK));
                return true;
            },
            [&] {
                // The dialog itself is the first record and the message box the second, so a count
                // of 2 shows that OK has failed its exchange.
                if (KvModal::GetCount() < 2) return false;
                openAfterFailure = dlg.m_hWnd && IsWindowVisible(dlg.m_hWnd);
                focusAfterFailure = GetFocus();
                failedControl = item(dlg, c.control);
                // Cancel closes without another exchange, so m_nCount keeps what the failed OK
                // left in it.
                kvtest::postClick(item(dlg, IDCANCEL));
                return true;
            },
        });
        INT_PTR result = dlg.DoModal();
        ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
        EXPECT_EQ(IDCANCEL, result);
        EXPECT_TRUE(openAfterFailure);
        EXPECT_EQ(failedControl, focusAfterFailure);
        ASSERT_EQ(2, KvModal::GetCount());
        KvModalRecord box = KvModal::GetRecord(1);
        EXPECT_EQ(KvModal::kindMessageBox, box.kind);
        EXPECT_EQ(CString(c.message), box.text);
        EXPECT_EQ(c.countAfter, dlg.m_nCount);
        KvModal::Remove();
    }
}

TEST(Dialog, ModalSeamAnswersWithoutWindow)
{
    KvModal::Install();
    // One answer for two DoModal calls: the first takes it, the second finds the queue empty.
    KvModal::Push(IDOK);
    CEntryDlg dlg;
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(0, dlg.initCalls);
    EXPECT_EQ(IDCANCEL, dlg.DoModal()); // empty queue: cancelled
    ASSERT_EQ(2, KvModal::GetCount());
    KvModalRecord r = KvModal::GetRecord(0);
    EXPECT_EQ(KvModal::kindDialog, r.kind);
    EXPECT_EQ(CString(L"CEntryDlg"), r.text);
    EXPECT_EQ(CString(L"Data Entry"), r.caption);
    EXPECT_EQ((UINT)IDD_ENTRY, r.flags);
    KvModal::Remove();

    // With the seam removed, batch mode alone has to cancel the dialog. The switch is global, so
    // it is turned off again for the tests that follow.
    KvModal::SetBatch(true);
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    KvModal::SetBatch(false);
}

TEST(Dialog, EndedDuringInitOrMissingTemplate)
{
    KvModal::Remove();
    CEntryDlg dlg;
    // The same value that DoModal returns for a missing template; initCalls tells the two apart.
    dlg.endInInit = -1;
    bool everVisible = false;
    // The step never answers true, so it samples visibility on every tick. After 400 ms, ten ticks
    // of 40, the driver closes the thread's windows, so a dialog that stayed open would not hang
    // the test.
    Driver watch({[&] {
        everVisible = everVisible || (dlg.m_hWnd && IsWindowVisible(dlg.m_hWnd));
        return false;
    }}, 400);
    EXPECT_EQ(-1, dlg.DoModal());
    EXPECT_EQ(1, dlg.initCalls);
    EXPECT_FALSE(everVisible);

    CDialog missing(4711);
    EXPECT_EQ(-1, missing.DoModal());
}

TEST(Dialog, ModelessDialogAndOwnerReenabled)
{
    KvModal::Remove();
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, L"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 300, nullptr, nullptr));
    CEntryDlg modeless(&owner);
    // Create returns with initialisation already done, so the checks below need no driver.
    ASSERT_TRUE(modeless.Create(IDD_ENTRY, &owner));
    EXPECT_EQ(1, modeless.initCalls);
    EXPECT_EQ(owner.m_hWnd, ::GetWindow(modeless.m_hWnd, GW_OWNER));
    EXPECT_EQ(CString(L"first"), [&] { CString s; modeless.GetDlgItemText(IDC_NAME, s); return s; }());
    modeless.DestroyWindow();

    // A modal dialog disables its owner while it runs and enables it again.
    CEntryDlg modal(&owner);
    // Starts as TRUE so that the check below fails if the step never takes its sample.
    BOOL ownerEnabledWhileRunning = TRUE;
    Driver driver({[&] {
        if (!modal.m_hWnd || !IsWindowVisible(modal.m_hWnd)) return false;
        ownerEnabledWhileRunning = owner.IsWindowEnabled();
        PostMessageW(modal.m_hWnd, WM_CLOSE, 0, 0);
        return true;
    }});
    EXPECT_EQ(IDCANCEL, modal.DoModal());
    EXPECT_FALSE(ownerEnabledWhileRunning);
    EXPECT_TRUE(owner.IsWindowEnabled());
    owner.DestroyWindow();
}

} // namespace
