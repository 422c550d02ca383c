// The common dialogs and the task dialog, each driven far enough to prove its wiring: the hooks
// attach the object while the dialog runs, the file dialog's OnFileNameOK can refuse a name, the
// find dialog talks to its owner through the registered message, the task dialog's command links
// reach their handler (also when a script answers).
#include "kvafx.h"
#include "Driver.h"
#include <dlgs.h>
#include "TestSupport.h"
#include "WindowCapture.h"
#include <gtest/gtest.h>
#include <vector>

using kvtest::Driver;

namespace {

// A visible top-level dialog (class #32770) of this thread other than `except`, or null.
HWND findVisibleDialog(HWND except = nullptr)
{
    // The callback captures nothing, so it can be passed as a plain function pointer; the handle
    // to skip and the result both travel through the one LPARAM.
    struct Search {
        HWND except;
        HWND found;
    } search{except, nullptr};
    // Visits the thread's top-level windows, not their child controls.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hWnd, LPARAM lParam) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lParam);
            wchar_t cls[32] = {};
            GetClassNameW(hWnd, cls, 32);
            if (hWnd != s->except && IsWindowVisible(hWnd) && wcscmp(cls, L"#32770") == 0) {
                s->found = hWnd;
                // Ends the enumeration at the first match, so found is not overwritten by a later
                // dialog.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The effect shows only after the message loop has run again, so callers look at it in a later
// step or after pumping.
void clickDialogButton(HWND dialog, int id)
{
    kvtest::postClick(GetDlgItem(dialog, id));
}

std::wstring withoutSlash(std::wstring path)
{
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    return path;
}

} // namespace

// Refuses the first name it is given, records the type changes.
class CPickFileDialog : public CFileDialog {
public:
    // The filter is pairs of label and pattern separated by bars and closed by two. The dwp pair
    // is the second, so choosing it gives filter index 2.
    CPickFileDialog() : CFileDialog(TRUE, L"txt", nullptr, OFN_HIDEREADONLY, L"Text (*.txt)|*.txt|Patches (*.dwp)|*.dwp||") {}
    std::vector<CString> namesOffered;
    CString folderAtOK;
    int typeChanges = 0;

protected:
    // A nonzero result keeps the dialog open. The name is stored before the size is compared, so
    // the first call sees 1 and refuses, and the second sees 2 and accepts.
    BOOL OnFileNameOK() override
    {
        namesOffered.push_back(GetFileName());
        folderAtOK = GetFolderPath();
        return namesOffered.size() == 1; // the first name is refused
    }
    void OnTypeChange() override
    {
        ++typeChanges;
        m_ofn.Flags |= OFN_NOVALIDATE;
    }
};

namespace {

TEST(CommonDialogs, FileDialogRefusesNameAndReportsTypeChange)
{
    KvModal::Remove();
    kvtest::TempFolder folder;
    std::wstring start = withoutSlash(folder.path());
    CPickFileDialog dlg;
    // Only the pointer is stored, so start must stay alive and unchanged until DoModal has
    // returned.
    dlg.m_ofn.lpstrInitialDir = start.c_str();
    HWND explorer = nullptr;
    bool openAfterRefusal = false;
    kvtest::WindowCapture picture;
    // The name field is an edit control in one form of the dialog and a combo box in another. The
    // window text can be set on either.
    auto nameField = [&] {
        HWND edit = GetDlgItem(explorer, edt1);
        return edit ? edit : GetDlgItem(explorer, cmb13);
    };
    Driver driver({
        [&] {
            // The object is attached to a child of the Explorer-style dialog; the buttons and
            // fields belong to its parent.
            explorer = dlg.m_hWnd ? ::GetParent(dlg.m_hWnd) : nullptr;
            if (!explorer || !IsWindowVisible(explorer)) return false;
            picture = kvtest::captureWindow(explorer, L"mfcdlg-filedialog");
            HWND types = GetDlgItem(explorer, cmb1);
            SendMessageW(types, CB_SETCURSEL, 1, 0);
            // CB_SETCURSEL alone notifies nobody, so the notification is sent by hand. The combo
            // box counts from 0 and nFilterIndex from 1: entry 1 here is filter 2 in the check
            // below.
            SendMessageW(explorer, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELENDOK), (LPARAM)types);
            SetWindowTextW(nameField(), L"first.dwp");
            clickDialogButton(explorer, IDOK);
            return true;
        },
        [&] {
            // A recorded name proves that OnFileNameOK has run and turned it down.
            if (dlg.namesOffered.empty()) return false;
            // Has to be read here, since the window is gone once DoModal returns.
            openAfterRefusal = IsWindow(explorer) && IsWindowVisible(explorer);
            SetWindowTextW(nameField(), L"second.dwp");
            clickDialogButton(explorer, IDOK);
            return true;
        },
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    ASSERT_EQ(2u, dlg.namesOffered.size());
    EXPECT_EQ(CString(L"first.dwp"), dlg.namesOffered[0]);
    EXPECT_EQ(CString(L"second.dwp"), dlg.namesOffered[1]);
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_EQ(CString(start.c_str()), dlg.folderAtOK);
    EXPECT_EQ(1, dlg.typeChanges);
    EXPECT_EQ(2u, dlg.m_ofn.nFilterIndex);
    EXPECT_EQ(CString((start + L"\\second.dwp").c_str()), dlg.GetPathName());
    EXPECT_EQ(CString(L"dwp"), dlg.GetFileExt());
    // The object is detached again when the dialog ends, so it holds no stale handle.
    EXPECT_EQ(nullptr, dlg.m_hWnd);
    EXPECT_FALSE(picture.blank);
}

TEST(CommonDialogs, ScriptedAnswersKeepCallersValues)
{
    KvModal::Install();
    // One answer for two dialogs: the file dialog takes it, and the colour dialog finds the queue
    // empty and reports cancel.
    KvModal::Push(IDOK);
    CFileDialog save(FALSE, L"csv", L"C:\\out\\export.csv", OFN_OVERWRITEPROMPT, L"CSV|*.csv||");
    EXPECT_EQ(IDOK, save.DoModal());
    // No window ran that could change the path, so the constructor's value is still there.
    EXPECT_EQ(CString(L"C:\\out\\export.csv"), save.GetPathName());
    EXPECT_EQ(CString(L"C:\\out"), save.GetFolderPath());
    CColorDialog colour(RGB(1, 2, 3));
    EXPECT_EQ(IDCANCEL, colour.DoModal()); // nothing queued
    // A dialog is recorded whether or not an answer was waiting for it.
    ASSERT_EQ(2, KvModal::GetCount());
    EXPECT_EQ(CString(L"CFileDialog"), KvModal::GetRecord(0).text);
    EXPECT_EQ(CString(L"CColorDialog"), KvModal::GetRecord(1).text);
    // Scripting would otherwise stay on for the tests that follow and need real dialogs.
    KvModal::Remove();
}

TEST(CommonDialogs, FontAndColourDialogsRunWithTheirObjects)
{
    KvModal::Remove();
    LOGFONTW start = {};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof start, &start);
    CFontDialog font(&start, CF_SCREENFONTS | CF_EFFECTS);
    LOGFONTW whileRunning = {};
    bool attached = false;
    Driver fontDriver({[&] {
        if (!font.m_hWnd || !IsWindowVisible(font.m_hWnd)) return false;
        // This lookup finds only objects attached to a handle and makes no temporary wrapper, so a
        // match proves that the running window belongs to this very object.
        attached = CWnd::FromHandlePermanent(font.m_hWnd) == &font;
        font.GetCurrentFont(&whileRunning);
        kvtest::captureWindow(font.m_hWnd, L"mfcdlg-fontdialog");
        clickDialogButton(font.m_hWnd, IDOK);
        return true;
    }});
    EXPECT_EQ(IDOK, font.DoModal());
    ASSERT_FALSE(fontDriver.timedOut());
    EXPECT_TRUE(attached);
    // The face the dialog shows while it runs is the one it returns.
    EXPECT_NE(0, whileRunning.lfFaceName[0]);
    EXPECT_EQ(CString(whileRunning.lfFaceName), font.GetFaceName());
    EXPECT_GT(font.GetSize(), 0);
    EXPECT_EQ(nullptr, font.m_hWnd);

    CColorDialog colour(RGB(10, 20, 30), CC_FULLOPEN);
    Driver colourDriver({[&] {
        if (!colour.m_hWnd || !IsWindowVisible(colour.m_hWnd)) return false;
        kvtest::captureWindow(colour.m_hWnd, L"mfcdlg-colourdialog");
        clickDialogButton(colour.m_hWnd, IDOK);
        return true;
    }});
    EXPECT_EQ(IDOK, colour.DoModal());
    ASSERT_FALSE(colourDriver.timedOut());
    // OK without a change gives back the colour the dialog was started with.
    EXPECT_EQ(RGB(10, 20, 30), colour.GetColor());
}

TEST(CommonDialogs, FolderPickerStartsAtFolderAndReturnsIt)
{
    KvModal::Remove();
    // A folder the browser's tree shows (the temporary folder lies under a hidden one).
    std::wstring start = L"C:\\kvdlg-picker-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(start.c_str(), nullptr));
    // The destructor removes the folder however the test is left, also when an assertion returns
    // early.
    struct Remove {
        std::wstring path;
        ~Remove() { RemoveDirectoryW(path.c_str()); }
    } removeAfter{start};
    CFolderPickerDialog picker(start.c_str());
    picker.m_strTitle = L"Project folder";
    Driver driver({[&] {
        HWND dialog = findVisibleDialog();
        if (!dialog) return false;
        kvtest::captureWindow(dialog, L"mfcdlg-folderpicker");
        clickDialogButton(dialog, IDOK);
        return true;
    }});
    EXPECT_EQ(IDOK, picker.DoModal());
    ASSERT_FALSE(driver.timedOut());
    // Case is ignored as in Windows paths, and 0 means equal. On failure the path is converted to
    // narrow characters for the message stream.
    EXPECT_EQ(0, picker.GetPathName().CompareNoCase(start.c_str())) << CW2A(picker.GetPathName()).operator LPSTR();
}

// Records what the find dialog tells its owner; the dialog object says when it is gone.
class CFindOwner : public CWnd {
public:
    // The number is known only at run time, so it cannot be a constant in the message map. The map
    // entry refers to this variable, which is why it is static.
    static UINT s_findMessage;
    std::vector<CString> events;
    LRESULT OnFindReplace(WPARAM, LPARAM lParam)
    {
        // The parameter points to the search data of the dialog; GetNotifier leads from there to
        // the dialog object.
        CFindReplaceDialog* dlg = CFindReplaceDialog::GetNotifier(lParam);
        // Closing is tested first and find next last, so a message gives at most one event. A
        // single replace matches none of the branches and is not recorded.
        if (dlg->IsTerminating()) events.push_back(L"closing");
        else if (dlg->ReplaceAll()) events.push_back(L"replace all " + dlg->GetFindString() + L">" + dlg->GetReplaceString());
        else if (dlg->FindNext()) events.push_back(CString(L"find ") + dlg->GetFindString() + (dlg->SearchDown() ? L" down" : L" up"));
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

UINT CFindOwner::s_findMessage = CFindReplaceDialog::GetFindReplaceMsg();

BEGIN_MESSAGE_MAP(CFindOwner, CWnd)
    ON_REGISTERED_MESSAGE(CFindOwner::s_findMessage, &CFindOwner::OnFindReplace)
END_MESSAGE_MAP()

class CTrackedFindDialog : public CFindReplaceDialog {
public:
    // The flag belongs to the caller and must outlive the dialog, because the destructor writes to
    // it.
    explicit CTrackedFindDialog(bool* gone) : m_gone(gone) {}
    ~CTrackedFindDialog() override { *m_gone = true; }

private:
    bool* m_gone;
};

TEST(CommonDialogs, FindReplaceDialogTalksToItsOwner)
{
    CFindOwner owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, L"Grid", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
    bool gone = false;
    // Made with new because a modeless find dialog deletes itself when its window goes; an object
    // on the stack would be destroyed twice.
    auto* dlg = new CTrackedFindDialog(&gone);
    // FALSE asks for the replace form, which has the Replace All button clicked below.
    ASSERT_TRUE(dlg->Create(FALSE, L"LINE", L"ARC", FR_DOWN, &owner));
    // Kept apart because dlg must not be touched once the dialog has closed.
    HWND window = dlg->m_hWnd;
    EXPECT_TRUE(IsWindowVisible(window));
    clickDialogButton(window, IDOK); // Find Next
    kvtest::pumpMessages(300);
    clickDialogButton(window, psh2); // Replace All
    kvtest::pumpMessages(300);
    kvtest::captureWindow(window, L"mfcdlg-replacedialog");
    clickDialogButton(window, IDCANCEL);
    // Closing needs some turns of the message loop, so the flag is polled for up to 50 rounds and
    // the wait ends as soon as it is set.
    for (int i = 0; i < 50 && !gone; ++i) kvtest::pumpMessages(50);
    EXPECT_TRUE(gone); // the dialog deleted itself with its window
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ((std::vector<CString>{L"find LINE down", L"replace all LINE>ARC", L"closing"}), owner.events);
    owner.DestroyWindow();
}

TEST(CommonDialogs, PrinterDialogsWithoutPrinterFailRatherThanCancel)
{
    KvModal::Remove();
    // Whatever the platform shows about the missing printer is closed as a user would.
    Driver closer({[&] {
        if (HWND d = findVisibleDialog()) PostMessageW(d, WM_CLOSE, 0, 0);
        // Never finishes its step, so it is tried again and again and can close several dialogs in
        // a row.
        return false;
    }}, 60000);
    CPrintDialog probe(TRUE);
    // The defaults are asked for without showing a dialog. Success means a printer is there, and
    // then the failures below cannot be provoked.
    if (probe.GetDefaults()) GTEST_SKIP() << "this machine has a printer";
    // With no printer the platform cannot show them: the caller is told it failed.
    CPageSetupDialog setup(PSD_MARGINS | PSD_INTHOUSANDTHSOFINCHES);
    EXPECT_EQ(-1, setup.DoModal());
    CPrintDialog printSetup(TRUE);
    EXPECT_EQ(-1, printSetup.DoModal());
}

// The task dialog: command links, a handler that keeps the dialog open, the verification box.
class CSyncTaskDialog : public CTaskDialog {
public:
    CSyncTaskDialog()
        : CTaskDialog(L"3 files changed.", L"Sync cloud files?", L"Sync Central", TDCBF_CANCEL_BUTTON,
                      TDF_USE_COMMAND_LINKS | TDF_ENABLE_HYPERLINKS)
    {
        // With command links the text before the newline is the link and the rest is the note
        // beneath it.
        AddCommandControl(1001, L"Sync Now\nSend and receive the changes.");
        AddCommandControl(1002, L"Review Conflicts");
        SetVerificationCheckboxText(L"Always sync");
        SetProgressBarPosition(0);
    }
    // Ids in the order they reach the handler, including those after which the dialog stays open.
    std::vector<int> clicks;
    bool created = false;
    HWND window = nullptr;

protected:
    // Runs only when a real window is made, so created stays false for scripted answers.
    HRESULT OnCreate() override
    {
        created = true;
        window = m_hWnd;
        return S_OK;
    }
    HRESULT OnCommandControlClick(int id) override
    {
        clicks.push_back(id);
        // S_OK lets the dialog close with the clicked id as its result. So 1002 ends DoModal and
        // is returned by it, while 1001 is only recorded.
        if (id != 1001) return S_OK;
        SetProgressBarPosition(100); // the long work reports into the open dialog
        return S_FALSE;              // and keeps it open
    }
};

TEST(TaskDialog, CommandLinksReachHandlerInRealDialog)
{
    KvModal::Remove();
    ASSERT_TRUE(CTaskDialog::IsSupported());
    CSyncTaskDialog dlg;
    bool openAfterSync = false;
    Driver driver({
        [&] {
            if (!dlg.window || !IsWindowVisible(dlg.window)) return false;
            kvtest::captureWindow(dlg.window, L"mfcdlg-taskdialog");
            dlg.ClickCommandControl(1001);
            return true;
        },
        [&] {
            // One step after the click on 1001, so this shows whether the handler's S_FALSE kept
            // the window.
            openAfterSync = dlg.GetSafeHwnd() && IsWindowVisible(dlg.GetSafeHwnd());
            // TRUE ticks the box and FALSE leaves the keyboard focus where it is. It has to come
            // before the next click, which closes the dialog.
            SendMessageW(dlg.GetSafeHwnd(), TDM_CLICK_VERIFICATION, TRUE, FALSE);
            dlg.ClickCommandControl(1002);
            return true;
        },
    });
    EXPECT_EQ(1002, dlg.DoModal());
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    EXPECT_TRUE(dlg.created);
    EXPECT_TRUE(openAfterSync);
    EXPECT_EQ((std::vector<int>{1001, 1002}), dlg.clicks);
    EXPECT_TRUE(dlg.GetVerificationCheckboxState());
    EXPECT_EQ(1002, dlg.GetSelectedCommandControlID());
    EXPECT_EQ(nullptr, dlg.GetSafeHwnd());
}

TEST(TaskDialog, ScriptedAnswersClickLikeTheUser)
{
    // The answers put in, what DoModal returns and what the handler saw. In the second row 1001
    // reaches the handler, S_FALSE asks for another answer, and 1002 closes with S_OK; both ids
    // are in clicks. Cancel is no command link, so it leaves clicks empty.
    struct Case {
        std::vector<int> queued;
        INT_PTR result;
        std::vector<int> clicks;
    } cases[] = {
        {{1002}, 1002, {1002}},
        {{1001, 1002}, 1002, {1001, 1002}}, // the handler kept it open: the next answer is taken
        {{1001}, IDCANCEL, {1001}},         // kept open with nothing left: cancelled
        {{IDCANCEL}, IDCANCEL, {}},
        {{}, IDCANCEL, {}},                 // the default button
    };
    for (const Case& c : cases) {
        // Installed and removed for each case, so that record 0 below belongs to this case's
        // dialog.
        KvModal::Install();
        for (int answer : c.queued) KvModal::Push(answer);
        CSyncTaskDialog dlg;
        EXPECT_EQ(c.result, dlg.DoModal());
        EXPECT_EQ(c.clicks, dlg.clicks);
        EXPECT_FALSE(dlg.created);
        ASSERT_GE(KvModal::GetCount(), 1);
        KvModalRecord r = KvModal::GetRecord(0);
        EXPECT_EQ(KvModal::kindTaskDialog, r.kind);
        // The record puts the main instruction first and the content after a newline, the reverse
        // of their order in the constructor.
        EXPECT_EQ(CString(L"Sync cloud files?\n3 files changed."), r.text);
        EXPECT_EQ(CString(L"Sync Central"), r.caption);
        KvModal::Remove();
    }
}

} // namespace
