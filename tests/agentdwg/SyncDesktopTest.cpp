// Sync Central, Resolve Conflicts and Manage Projects shown for real: two users share a project
// through a folder central (one starts the workshare, the other joins from an invitation), their
// changes meet in a conflict, and a project is switched off and its history reset. The dialogs are
// captured under build\captures\agentdwg-sync-*.png.
#include <gtest/gtest.h>
#include "ACCOUNT.h"
#include "CiDxRepo.h"
#include "CiMoxelAgentDwg.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "Driver.h"
#include "LoopbackHttps.h"
#include "MessageCapture.h"
#include "MoxelAgentDwgSyncRes.h"
#include "ProfileTestApp.h"
#include "TestSupport.h"
#include "WindowCapture.h"
#include "ifu.h"
#include "iwnd.h"
#include "kvmodal.h"

#include <string>
#include <vector>

namespace {

using kvtest::Driver;

const UINT kSyncCentral = 41434, kManage = 41435, kPublish = 41436;

// The application object, so that the engine reads its settings: the account profile service is
// pointed at a refusing loopback port (it is out of reach here, and no name is looked up for it).
class TestApp : public kvtest::ProfileTestApp {
public:
    TestApp() : ProfileTestApp(L"agentdwgsynctest") {}
} theApp;

std::string u8(const CString& text)
{
    return std::string(CW2A(text, CP_UTF8));
}

bool exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

struct User {
    std::wstring name, root, workspace;
};

class SyncDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = {CiMoxelDwgEngine::sKvLocalCache, CiMoxelDwgEngine::sKvWorkshareDocs, CiMoxelDwgEngine::sKvCentrals,
                 CiMoxelDwgEngine::sKvHistoryDocs};
        savedAccount = CiMoxelDwgEngine::ACCOUNT;
        const std::wstring refusing = kvtest::refusingAddress();
        ASSERT_FALSE(refusing.empty()) << "no loopback port for the profile service";
        AfxGetApp()->WriteProfileString(L"DxSettings", L"KvProfileService", refusing.c_str());
        // The engine must not read a user git configuration of this machine.
        ASSERT_TRUE(kvtest::writeFileBytes(temp / L".gitconfig", "[core]\n\tautocrlf = false\n"));
        SetEnvironmentVariableW(L"HOME", temp.path().c_str());
        CiMoxelDwgEngine::sKvCentrals = L"\\DC\\ACCDocs\\;\\OneDrive\\";
        CiMoxelDwgEngine::sKvHistoryDocs = (temp.path() + L"history\\").c_str();
        CreateDirectoryW((temp / L"central").c_str(), nullptr);
        anna = make(L"Anna");
        ben = make(L"Ben");
        // Wine runs the test elevated: the warning is accepted once for the process.
        KvModal::Install();
        KvModal::Push(IDYES);
        IsUserElevated(true);
        KvModal::Remove();
    }
    void TearDown() override
    {
        CiMoxelDwgEngine::sKvLocalCache = saved[0];
        CiMoxelDwgEngine::sKvWorkshareDocs = saved[1];
        CiMoxelDwgEngine::sKvCentrals = saved[2];
        CiMoxelDwgEngine::sKvHistoryDocs = saved[3];
        CiMoxelDwgEngine::ACCOUNT = savedAccount;
        CiMoxelEngine::m_sCommandFile.Empty();
        CiMoxelEngine::m_sCommandSwitch.Empty();
    }
    User make(const std::wstring& name)
    {
        User user{name, temp.path() + name + L"\\KV\\", temp.path() + name + L"\\Workshare\\"};
        CreateDirectoryW((temp / name).c_str(), nullptr);
        CreateDirectoryW(user.root.c_str(), nullptr);
        CreateDirectoryW(user.workspace.c_str(), nullptr);
        return user;
    }
    void act(const User& user)
    {
        CiMoxelDwgEngine::sKvLocalCache = user.root.c_str();
        CiMoxelDwgEngine::sKvWorkshareDocs = user.workspace.c_str();
        CStringA name(CW2A(user.name.c_str()));
        ACCOUNT& account = CiMoxelDwgEngine::ACCOUNT;
        account.aid = "aid-" + name;
        account.adsk_userid = "id-" + name;
        account.adsk_username = account.adsk_name = name;
        account.adsk_email = "noreply@korvane.invalid";
        // The profile service is out of reach here: a failure already on record keeps the account as set.
        account.failfirst = 1;
    }
    // Runs a command of the agent while the steps drive its windows; each modal UI takes the next
    // answer (answerShow: shown for real).
    void run(UINT command, std::vector<Driver::Step> steps, std::vector<int> answers)
    {
        for (int answer : answers)
            KvModal::Push(answer);
        Driver driver(std::move(steps), 60000);
        agent.OnCmdMsg(command, 0, nullptr, nullptr);
        EXPECT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
        EXPECT_EQ(KvModal::QueuedCount(), 0) << "answers left over";
    }
    HWND item(HWND dialog, int id) { return GetDlgItem(dialog, id); }
    std::wstring projectFile(const std::wstring& tracked)
    {
        CString git;
        EXPECT_TRUE(CiDxRepo::kvfolder(&git, tracked.c_str(), tracked.c_str(), CiDxRepo::dxRepoGit));
        return std::wstring(git.GetString()) + L"project";
    }
    std::vector<CString> taskDialogTexts()
    {
        std::vector<CString> texts;
        for (int i = 0; i < KvModal::GetCount(); i++)
            if (KvModal::GetRecord(i).kind == KvModal::kindTaskDialog)
                texts.push_back(KvModal::GetRecord(i).text);
        return texts;
    }
    CString lastBox()
    {
        for (int i = KvModal::GetCount() - 1; i >= 0; i--)
            if (KvModal::GetRecord(i).kind == KvModal::kindMessageBox)
                return KvModal::GetRecord(i).text;
        return CString();
    }
    // Steps: Manage Projects is up (captured once under the name given).
    Driver::Step manageShown(HWND* dialog, const wchar_t* capture = nullptr)
    {
        return [this, dialog, capture] {
            *dialog = kvtest::findDialog(L"Manage Projects");
            if (!*dialog)
                return false;
            if (capture) {
                EXPECT_FALSE(kvtest::captureWindow(*dialog, capture).blank);
            }
            return true;
        };
    }
    Driver::Step clickWhenEnabled(HWND* dialog, int id)
    {
        return [this, dialog, id] {
            HWND button = item(*dialog, id);
            if (!IsWindowEnabled(button))
                return false;
            kvtest::postClick(button);
            return true;
        };
    }
    // Step: a task dialog (title "Korvane") that was not clicked before is up; its command link is clicked.
    Driver::Step clickTaskLink(int id, const wchar_t* capture)
    {
        return [this, id, capture] {
            HWND dialog = kvtest::findDialog(L"Korvane");
            if (!dialog || (lastTask && IsWindow(lastTask)))
                return false;
            if (capture) {
                EXPECT_FALSE(kvtest::captureWindow(dialog, capture).blank);
            }
            lastTask = dialog;
            PostMessageW(dialog, TDM_CLICK_BUTTON, id, 0);
            return true;
        };
    }

    kvtest::TempFolder temp;
    std::vector<CString> saved;
    ACCOUNT savedAccount;
    User anna, ben;
    CiMoxelAgentDwg agent;
    HWND lastTask = nullptr;
};

} // namespace

TEST_F(SyncDesktop, TwoUsersShareAProjectThroughAFolderCentral)
{
    kvtest::MessageCapture capture;
    const std::wstring plans = temp.path() + L"Anna\\plans\\", central = temp.path() + L"central\\plans.git\\";
    CreateDirectoryW(plans.c_str(), nullptr);
    CreateDirectoryW((plans + L"rooms").c_str(), nullptr);
    ASSERT_TRUE(kvtest::writeFileBytes(plans + L"a.dwg", "a by Anna"));
    ASSERT_TRUE(kvtest::writeFileBytes(plans + L"rooms\\b.dwg", "b by Anna"));

    // Anna starts the workshare from the folder of a drawing she has open.
    act(anna);
    CiMoxelEngine::m_sCommandFile = (plans + L"a.dwg").c_str();
    HWND dialog = nullptr;
    run(kManage,
        {manageShown(&dialog, L"agentdwg-sync-manage"),
         [&] {
             SetWindowTextW(item(dialog, IDC_SYNC_CENTRAL), central.c_str());
             return true;
         },
         clickWhenEnabled(&dialog, IDC_SYNC_SYNC)},
        {KvModal::answerShow});
    EXPECT_TRUE(capture.has(L"Manage Projects sync complete")) << capture.allUtf8();
    EXPECT_TRUE(exists(central + L"HEAD") || exists(central + L"config")) << capture.allUtf8();
    std::string file = kvtest::readFileBytes(projectFile(plans));
    EXPECT_NE(file.find(u8((L"tracking=" + plans + L"\tcentral=" + central).c_str())), std::string::npos) << file;

    // Ben joins from his invitation into an empty folder of his workspace.
    act(ben);
    CiMoxelEngine::m_sCommandFile.Empty();
    CiMoxelDwgEngine::ACCOUNT.workshare = CStringA(CW2A(central.c_str(), CP_UTF8)) + ";plans;;Plans";
    capture.messages().clear();
    run(kManage,
        {manageShown(&dialog), clickWhenEnabled(&dialog, IDC_SYNC_INVITATIONS),
         [&] {
             HWND list = kvtest::findDialog(L"Korvane");
             if (!list)
                 return false;
             SendMessageW(GetDlgItem(list, 1591), LB_SETCURSEL, 0, 0);
             SendMessageW(list, WM_COMMAND, MAKEWPARAM(1591, LBN_SELCHANGE), (LPARAM)GetDlgItem(list, 1591));
             kvtest::postClick(GetDlgItem(list, IDOK));
             return true;
         },
         clickWhenEnabled(&dialog, IDC_SYNC_SYNC)},
        {KvModal::answerShow, KvModal::answerShow, IDNO});
    const std::wstring benPlans = ben.workspace + L"plans\\";
    EXPECT_EQ(kvtest::readFileBytes(benPlans + L"a.dwg"), "a by Anna") << capture.allUtf8();
    EXPECT_NE(lastBox().Find(L"open the project folder in File explorer?"), -1) << u8(lastBox());

    // Both change a.dwg: Anna shares first through Sync Central, Ben's Sync Now meets the conflict.
    ASSERT_TRUE(kvtest::writeFileBytes(plans + L"a.dwg", "a changed by Anna"));
    ASSERT_TRUE(kvtest::writeFileBytes(benPlans + L"a.dwg", "a changed by Ben"));
    act(anna);
    KvModal::ClearRecords();
    run(kSyncCentral, {clickTaskLink(101, L"agentdwg-sync-central")}, {KvModal::answerShow});
    ASSERT_EQ(taskDialogTexts().size(), 1u);
    EXPECT_EQ(taskDialogTexts()[0], L"Sync Central\nYou are tracking 1 project folders.");
    EXPECT_TRUE(capture.has(L"Sync complete")) << capture.allUtf8();

    // Started by "/kvshare": Review Conflicts hands the history to the desktop program.
    act(ben);
    KvModal::ClearRecords();
    CiMoxelEngine::m_sCommandSwitch = L"KVSHARE";
    run(kSyncCentral, {clickTaskLink(101, nullptr), clickTaskLink(102, L"agentdwg-sync-resolve")},
        {KvModal::answerShow, KvModal::answerShow});
    ASSERT_EQ(taskDialogTexts().size(), 2u);
    EXPECT_EQ(taskDialogTexts()[1], L"Resolve Conflicts\nWorkshare files (1) were modified by you and others");
    EXPECT_EQ(CiMoxelEngine::m_sCommandSwitch, L"KVHIST");
    EXPECT_EQ(CiMoxelEngine::m_sCommandFile.Right(5), L"a.dwg");

    // The conflict is recorded: the next Sync Central goes straight to Resolve Conflicts.
    KvModal::ClearRecords();
    CiMoxelEngine::m_sCommandSwitch.Empty();
    run(kSyncCentral, {}, {IDCANCEL});
    ASSERT_EQ(taskDialogTexts().size(), 1u);
    EXPECT_EQ(taskDialogTexts()[0], L"Resolve Conflicts\nExisting files (1)");
    EXPECT_EQ(kvtest::readFileBytes(benPlans + L"a.dwg"), "a changed by Ben") << "nothing is resolved on Cancel";

    // Resolve Now with Keep Mine: Ben's drawing stays, is shared, and reaches Anna.
    CiMoxelDwgEngine::fSyncFlag = 1;
    capture.messages().clear();
    run(kSyncCentral, {}, {101});
    EXPECT_TRUE(capture.has(L"All workshare conflicts were resolved and synchronized.")) << capture.allUtf8();
    EXPECT_EQ(kvtest::readFileBytes(benPlans + L"a.dwg"), "a changed by Ben");
    act(anna);
    KvModal::ClearRecords();
    run(kSyncCentral, {}, {101});
    EXPECT_EQ(kvtest::readFileBytes(plans + L"a.dwg"), "a changed by Ben") << capture.allUtf8();
    CiMoxelDwgEngine::fSyncFlag = 0;
}

TEST_F(SyncDesktop, ManageProjectsSwitchesSyncOffAndResetsOnlyTheProject)
{
    kvtest::MessageCapture capture;
    const std::wstring plans = temp.path() + L"Anna\\plans\\", other = temp.path() + L"Anna\\other\\";
    for (const std::wstring& folder : {plans, other}) {
        CreateDirectoryW(folder.c_str(), nullptr);
        ASSERT_TRUE(kvtest::writeFileBytes(folder + L"a.dwg", "a"));
    }
    act(anna);
    HWND dialog = nullptr;
    for (const std::wstring& folder : {plans, other}) {
        CiMoxelEngine::m_sCommandFile = (folder + L"a.dwg").c_str();
        run(kManage, {manageShown(&dialog), clickWhenEnabled(&dialog, IDC_SYNC_SYNC)}, {KvModal::answerShow});
        ASSERT_TRUE(capture.has(L"Manage Projects sync complete")) << capture.allUtf8();
    }

    // Disable sync: the button reads Save and confirming writes the file without a sync.
    CiMoxelEngine::m_sCommandFile = (plans + L"a.dwg").c_str();
    std::wstring saveText;
    capture.messages().clear();
    KvModal::ClearRecords();
    run(kManage,
        {manageShown(&dialog), clickWhenEnabled(&dialog, IDC_SYNC_DISABLE),
         [&] {
             saveText = kvtest::windowText(item(dialog, IDC_SYNC_SYNC));
             return saveText == L"Save";
         },
         [&] {
             // A click where the disabled project folder edit is does not browse for a folder.
             HWND edit = item(dialog, IDC_SYNC_PROJECT_FOLDER);
             EXPECT_FALSE(IsWindowEnabled(edit));
             RECT r;
             GetWindowRect(edit, &r);
             POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
             ScreenToClient(dialog, &p);
             PostMessageW(dialog, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
             PostMessageW(dialog, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
             return true;
         },
         clickWhenEnabled(&dialog, IDC_SYNC_SYNC)},
        {KvModal::answerShow});
    for (int i = 0; i < KvModal::GetCount(); i++)
        EXPECT_NE(u8(KvModal::GetRecord(i).text), "CFolderPickerDialog");
    EXPECT_TRUE(capture.has(L"Project is no longer included in Sync Central.")) << capture.allUtf8();
    EXPECT_NE(kvtest::readFileBytes(projectFile(plans)).find("\tdisabled=true"), std::string::npos);

    // Reset history with right Shift: the project goes at once, the whole root only after a second
    // question that names it and its projects (answered No here).
    CString repo;
    ASSERT_TRUE(CiDxRepo::kvfolder(&repo, plans.c_str(), plans.c_str(), CiDxRepo::dxRepo));
    ASSERT_TRUE(exists(repo.GetString()));
    KvModal::ClearRecords();
    run(kManage,
        {manageShown(&dialog), clickWhenEnabled(&dialog, IDC_SYNC_DISABLE), clickWhenEnabled(&dialog, IDC_SYNC_RESET),
         [&] {
             BYTE keys[256];
             GetKeyboardState(keys);
             keys[VK_SHIFT] = keys[VK_RSHIFT] = 0x80;
             SetKeyboardState(keys);
             return true;
         },
         clickWhenEnabled(&dialog, IDC_SYNC_SYNC)},
        {KvModal::answerShow, IDYES, IDNO});
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = keys[VK_RSHIFT] = 0;
    SetKeyboardState(keys);
    EXPECT_FALSE(exists(repo.GetString())) << capture.allUtf8();
    EXPECT_TRUE(exists(anna.root));
    CString other_repo;
    ASSERT_TRUE(CiDxRepo::kvfolder(&other_repo, other.c_str(), other.c_str(), CiDxRepo::dxRepo));
    EXPECT_TRUE(exists(other_repo.GetString())) << "another project's history stays";
    std::vector<CString> questions;
    for (int i = 0; i < KvModal::GetCount(); i++)
        if (KvModal::GetRecord(i).kind == KvModal::kindMessageBox)
            questions.push_back(KvModal::GetRecord(i).text);
    ASSERT_GE(questions.size(), 2u);
    EXPECT_NE(questions[0].Find(L"Reset local history?"), -1);
    EXPECT_NE(questions[1].Find(CString(anna.root.c_str()) + L" holds 2 projects"), -1) << u8(questions[1]);
}

TEST_F(SyncDesktop, PublishCopiesAWorksharedProjectIntoItsPublishFolder)
{
    kvtest::MessageCapture capture;
    const std::wstring plans = temp.path() + L"Anna\\plans\\", central = temp.path() + L"central\\plans.git\\",
                       out = temp.path() + L"released\\";
    CreateDirectoryW(plans.c_str(), nullptr);
    ASSERT_TRUE(kvtest::writeFileBytes(plans + L"a.dwg", "a by Anna"));
    act(anna);
    CiMoxelEngine::m_sCommandFile = (plans + L"a.dwg").c_str();
    HWND dialog = nullptr;
    run(kManage,
        {manageShown(&dialog),
         [&] {
             SetWindowTextW(item(dialog, IDC_SYNC_CENTRAL), central.c_str());
             return true;
         },
         clickWhenEnabled(&dialog, IDC_SYNC_SYNC)},
        {KvModal::answerShow});
    ASSERT_TRUE(capture.has(L"Manage Projects sync complete")) << capture.allUtf8();

    // The invitation of that workshare names the publish folder; the user picks the project.
    CiMoxelDwgEngine::ACCOUNT.workshare = CStringA(CW2A((central + L";plans;" + out + L";Plans").c_str(), CP_UTF8));
    CiMoxelEngine::m_sCommandFile.Empty();
    capture.messages().clear();
    std::wstring line, button;
    run(kPublish,
        {manageShown(&dialog), clickWhenEnabled(&dialog, IDC_SYNC_EXISTING),
         [&] {
             HWND list = kvtest::findDialog(L"Korvane");
             if (!list)
                 return false;
             HWND box = GetDlgItem(list, 1591);
             wchar_t text[512] = {};
             SendMessageW(box, LB_GETTEXT, 0, (LPARAM)text);
             line = text;
             SendMessageW(box, LB_SETCURSEL, 0, 0);
             SendMessageW(list, WM_COMMAND, MAKEWPARAM(1591, LBN_SELCHANGE), (LPARAM)box);
             kvtest::postClick(GetDlgItem(list, IDOK));
             return true;
         },
         [&] {
             button = kvtest::windowText(item(dialog, IDC_SYNC_SYNC));
             return true;
         },
         clickWhenEnabled(&dialog, IDC_SYNC_SYNC)},
        {KvModal::answerShow, KvModal::answerShow, IDYES});
    EXPECT_EQ(line, plans + L" (workshare) (publish)");
    EXPECT_EQ(button, L"Publish");
    EXPECT_EQ(kvtest::readFileBytes(out + L"a.dwg"), "a by Anna") << capture.allUtf8();
    EXPECT_TRUE(capture.has(L"1 added")) << capture.allUtf8();
}
