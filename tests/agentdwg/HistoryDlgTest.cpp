// The version history dialog shown for real over a shared project whose last sync met a conflict: its
// lists, the marks and what they enable, a download with the commit time, and Keep Mine in the
// conflict view. Pictures go to build\captures\agentdwg-history-*.png.
#include "SharedProject.h"
#include "CiMoxelAgentDwgHistoryDlg.h"
#include "MessageCapture.h"
#include "MoxelAgentDwgHistory.h"
#include "MoxelAgentDwgHistoryRes.h"
#include "WindowCapture.h"

#include <filesystem>

using namespace agentdwgtest;

namespace {

// The full AutoCAD stand-in of release 26 as the user's AutoCAD, its current profile logging the
// command line into a folder of the test's; the settings before are put back afterwards.
class StandInAcad {
public:
    explicit StandInAcad(const std::wstring& logs) : m_logs(logs), m_savedExe(CiMoxelDwgEngine::sAcExe)
    {
        CreateDirectoryW(logs.c_str(), nullptr);
        CiMoxelDwgEngine::sAcExe = (kvtest::binFolder() + L"..\\acad-standin\\R26\\acad.exe").c_str();
        m_savedProfile = read(kProfiles, nullptr);
        const std::wstring profile = std::wstring(kProfiles) + L"\\" + kProfile;
        DWORD on = 1;
        RegSetKeyValueW(HKEY_CURRENT_USER, (profile + L"\\General").c_str(), L"LogFileOpen", REG_DWORD, &on, sizeof on);
        write(profile + L"\\Editor Configuration", L"LogFilePath", logs);
        write(kProfiles, nullptr, kProfile);
    }
    ~StandInAcad()
    {
        closeWindows();
        RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(kProfiles) + L"\\" + kProfile).c_str());
        write(kProfiles, nullptr, m_savedProfile);
        CiMoxelDwgEngine::sAcExe = m_savedExe;
    }
    // The text of the logs written so far, waited for until one holds the part (or the time is up).
    std::string logsHolding(const std::string& part, DWORD ms) const
    {
        std::string all;
        for (DWORD waited = 0; waited <= ms; waited += 200) {
            all.clear();
            for (const auto& entry : std::filesystem::directory_iterator(m_logs))
                // The running program holds its log open for writing.
                all += kvtest::readFileBytes(entry.path().wstring(),
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
            if (all.find(part) != std::string::npos)
                break;
            kvtest::pumpMessages(200);
        }
        return all;
    }
    // Closes every stand-in window, as the user would, and waits until they are gone.
    static void closeWindows()
    {
        for (int tries = 0; tries < 100; tries++) {
            HWND window = FindWindowW(nullptr, L"AutoCAD 2027 stand-in");
            if (!window)
                return;
            PostMessageW(window, WM_CLOSE, 0, 0);
            kvtest::pumpMessages(100);
        }
    }

private:
    static constexpr const wchar_t* kProfiles = L"SOFTWARE\\Autodesk\\AutoCAD\\R26.0\\ACAD-A101:409\\Profiles";
    static constexpr const wchar_t* kProfile = L"KVHISTORYTEST";
    static std::wstring read(const std::wstring& key, const wchar_t* name)
    {
        wchar_t buffer[512] = {};
        DWORD size = sizeof buffer;
        return RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) == ERROR_SUCCESS
                   ? buffer
                   : L"";
    }
    static void write(const std::wstring& key, const wchar_t* name, const std::wstring& value)
    {
        RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, REG_SZ, value.c_str(),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    std::wstring m_logs;
    CString m_savedExe;
    std::wstring m_savedProfile;
};

class HistoryDlgTest : public SharedProject {
protected:
    void TearDown() override
    {
        CiMoxelAgentDwgHistoryDlg::destroy(&agent);
        SharedProject::TearDown();
    }
    // Opens the history on Ben's a.dwg as the program's history command does.
    CiMoxelAgentDwgHistoryDlg* open()
    {
        CiMoxelEngine::m_sCommandFile = (ben.tracked + L"a.dwg").c_str();
        agent.Automation(L"Command", IRb(L"KVHIST"), IRb());
        kvtest::pumpMessages(200);
        return agent.m_pHistoryDlg;
    }
    static CString text(CWnd* dlg, int id)
    {
        CString t;
        dlg->GetDlgItemTextW(id, t);
        return t;
    }
    static CString row(CListBox& list, int r)
    {
        CString t;
        list.GetText(r, t);
        return t;
    }
    // The sync commands' update, as the menu asks it.
    bool syncEnabled()
    {
        struct Probe : CCmdUI {
            void Enable(BOOL on) override { enabled = on != FALSE; }
            bool enabled = false;
        } probe;
        bool all = true;
        for (UINT id : {41434u, 41435u, 41436u}) {
            probe.m_nID = id;
            probe.enabled = false;
            EXPECT_TRUE(agent.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &probe, nullptr)) << id;
            all = all && probe.enabled;
        }
        return all;
    }
    static bool enabled(CWnd* dlg, int id) { return dlg->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    // A control's notification as the control sends it.
    static void notify(CWnd* dlg, int id, int code)
    {
        dlg->SendMessageW(WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)dlg->GetDlgItem(id)->GetSafeHwnd());
        kvtest::pumpMessages(50);
    }
    static void mark(CiMoxelAgentDwgHistoryDlg* dlg, int r, int choice)
    {
        dlg->m_lbFiles.SetCurSel(r);
        dlg->m_cbMark.SetCurSel(choice);
        notify(dlg, IDC_HIST_MARK, CBN_SELCHANGE);
    }
};

} // namespace

TEST_F(HistoryDlgTest, ShowsTheSyncTheVersionsAndTheMarks)
{
    kvtest::MessageCapture capture;
    bothChangeADrawing();
    // Ben's own file an hour older than the repository's copy, as an edit before the sync would be.
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER earlier{{now.dwLowDateTime, now.dwHighDateTime}};
    earlier.QuadPart -= 3600ULL * 10000000ULL;
    ASSERT_TRUE(dwghistory::SetModifiedTime((ben.tracked + L"a.dwg").c_str(),
                                            FILETIME{earlier.LowPart, earlier.HighPart}));
    CiMoxelAgentDwgHistoryDlg* dlg = open();
    ASSERT_NE(dlg, nullptr) << capture.allUtf8();
    ASSERT_TRUE(dlg->IsWindowVisible());

    // Ben's newest sync holds Anna's a.dwg, changed against the sync before and in conflict.
    const int selected = dlg->m_lbSync.GetCurSel();
    ASSERT_GE(selected, 0) << utf8(dlg->m_asTrackedFolders.GetSize() ? dlg->m_asTrackedFolders[0].GetString() : L"none")
                           << " rows " << dlg->m_lbSync.GetCount() << " dates " << dlg->m_cbDate.GetCount() << " "
                           << (dlg->m_lbSync.GetCount() ? utf8(row(dlg->m_lbSync, 0).GetString()) : std::string());
    const CString syncRow = row(dlg->m_lbSync, selected);
    EXPECT_EQ(syncRow.Left(3), L"U\t*");
    EXPECT_GE(syncRow.Find(L"\ta.dwg\t"), 0) << syncRow.GetString();
    EXPECT_EQ(text(dlg, IDC_HIST_PATH), CString((ben.tracked + L"a.dwg").c_str()));
    EXPECT_EQ(text(dlg, IDC_HIST_CONFLICT),
              CString(L"conflict: updated (remote) updated (local) (base=") + blobId("base").substr(0, 5).c_str() + L")");

    // Two versions: Anna's (newest, and Ben's own file differs) and the base.
    ASSERT_EQ(dlg->m_lbFiles.GetCount(), 2);
    EXPECT_GE(row(dlg->m_lbFiles, 0).Find(CString(blobId("Anna's").substr(0, 5).c_str())), 0);
    EXPECT_GE(row(dlg->m_lbFiles, 0).Find(L"(latest workshare)"), 0) << row(dlg->m_lbFiles, 0).GetString();
    EXPECT_EQ(text(dlg, IDC_HIST_WARN), L"Sync is not up to date.");
    for (int id : {IDC_HIST_RESOLVE, IDC_HIST_KEEP_MINE, IDC_HIST_KEEP_THEIRS, IDC_HIST_CONFLICT_MERGE})
        EXPECT_TRUE(enabled(dlg, id)) << id;
    EXPECT_FALSE(enabled(dlg, IDC_HIST_PATCH));

    // B on the base, P on the newest: Patch is possible; with M too but no patches, WARN names them.
    mark(dlg, 1, 3);
    mark(dlg, 0, 2);
    EXPECT_EQ(row(dlg->m_lbFiles, 1).Left(1), L"B");
    EXPECT_EQ(row(dlg->m_lbFiles, 0).Left(1), L"P");
    EXPECT_TRUE(enabled(dlg, IDC_HIST_PATCH));
    EXPECT_FALSE(enabled(dlg, IDC_HIST_MERGE));
    EXPECT_FALSE(enabled(dlg, IDC_HIST_RESTORE));
    mark(dlg, 0, 1); // M replaces P on the newest row
    EXPECT_EQ(row(dlg->m_lbFiles, 0).Left(1), L"M");
    EXPECT_FALSE(enabled(dlg, IDC_HIST_PATCH));
    const kvtest::WindowCapture shot = kvtest::captureWindow(dlg->GetSafeHwnd(), L"agentdwg-history-dialog");
    EXPECT_FALSE(shot.blank) << shot.why;

    // A version written out carries its commit's time, not the writing machine's zone.
    CString path;
    ASSERT_TRUE(dlg->GetVersionFile(1, 0, &path, true, false, false)) << capture.allUtf8();
    EXPECT_EQ(kvtest::readFileBytes(path.GetString()), "base");
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(path, GetFileExInfoStandard, &data));
    GetSystemTimeAsFileTime(&now);
    auto seconds = [](const FILETIME& t) { return (__int64)((((unsigned __int64)t.dwHighDateTime << 32) | t.dwLowDateTime) / 10000000ULL); };
    EXPECT_LE(std::llabs(seconds(now) - seconds(data.ftLastWriteTime)), 120);
}

TEST_F(HistoryDlgTest, KeepMineResolvesTheConflictAndLeavesTheFile)
{
    kvtest::MessageCapture capture;
    bothChangeADrawing();
    CiMoxelAgentDwgHistoryDlg* dlg = open();
    ASSERT_NE(dlg, nullptr) << capture.allUtf8();
    const kvtest::WindowCapture before = kvtest::captureWindow(dlg->GetSafeHwnd(), L"agentdwg-history-conflicts");
    EXPECT_FALSE(before.blank) << before.why;

    notify(dlg, IDC_HIST_KEEP_MINE, BN_CLICKED);
    EXPECT_EQ(file(ben, L"a.dwg"), "Ben's");
    EXPECT_EQ(row(dlg->m_lbSync, dlg->m_lbSync.GetCurSel()).Left(1), L".");
    EXPECT_EQ(text(dlg, IDC_HIST_CONFLICT),
              L"1 conflicts (all resolved). Close history and Sync again to update the workshare.");
    EXPECT_FALSE(exists(ben.conflicts()));
    for (int id : {IDC_HIST_RESOLVE, IDC_HIST_KEEP_MINE, IDC_HIST_KEEP_THEIRS, IDC_HIST_CONFLICT_MERGE})
        EXPECT_FALSE(enabled(dlg, id)) << id;
    const kvtest::WindowCapture after = kvtest::captureWindow(dlg->GetSafeHwnd(), L"agentdwg-history-resolved");
    EXPECT_FALSE(after.blank) << after.why;

    // The sync commands wait while the history shows. Close only hides the dialog; the agent keeps it.
    EXPECT_FALSE(syncEnabled());
    notify(dlg, IDOK, BN_CLICKED);
    EXPECT_FALSE(dlg->IsWindowVisible());
    EXPECT_EQ(agent.m_pHistoryDlg, dlg);
    EXPECT_TRUE(syncEnabled());
}

// DWG Compare starts AutoCAD on the project file with the command that compares it with the selected
// version; a drawing path holding a quotation mark, which would end the name in the script, starts
// nothing.
TEST_F(HistoryDlgTest, DwgCompareStartsAutoCadWithTheCompareCommand)
{
    kvtest::MessageCapture capture;
    bothChangeADrawing();
    StandInAcad acad(temp.path() + L"acad-logs\\");
    CiMoxelAgentDwgHistoryDlg* dlg = open();
    ASSERT_NE(dlg, nullptr) << capture.allUtf8();
    ASSERT_EQ(dlg->m_lbFiles.GetCount(), 2);
    dlg->m_lbFiles.SetCurSel(1);
    notify(dlg, IDC_HIST_COMPARE, BN_CLICKED);

    const std::string version =
        utf8(CiMoxelDwgEngine::sKvHistoryDocs.GetString()) + "a-" + blobId("base").substr(0, 5) + ".dwg";
    EXPECT_EQ(kvtest::readFileBytes(CiMoxelDwgEngine::sKvHistoryDocs.GetString() + std::wstring(L"a-") +
                                    std::wstring(CA2W(blobId("base").substr(0, 5).c_str())) + L".dwg"),
              "base")
        << "the version compared with is written first";
    const std::string log = acad.logsHolding("was not compared with", 30000);
    const std::string project = utf8(ben.tracked + L"a.dwg");
    EXPECT_NE(log.find("Enter name of drawing to open: " + project), std::string::npos) << log;
    const size_t command = log.find("Command: _.-COMPARE");
    ASSERT_NE(command, std::string::npos) << log << capture.allUtf8();
    EXPECT_EQ(log.find("Select a drawing to compare with the current drawing: " + version + "\r\n", command),
              log.find("\n", command) + 1)
        << "the next line takes the version's path\n" << log;
    StandInAcad::closeWindows();

    // The tracked folder's name as the project list might hold it: refused before anything starts.
    kvtest::MessageCapture::messages().clear();
    dlg->m_asTrackedFolders[0] = (temp.path() + L"Ben\\pl\"ans\\").c_str();
    notify(dlg, IDC_HIST_COMPARE, BN_CLICKED);
    EXPECT_TRUE(capture.has(L"Cannot compare: a drawing path holds a quotation mark")) << capture.allUtf8();
    EXPECT_FALSE(capture.has(L"acad.exe")) << capture.allUtf8();
}

// The count of the chosen sync ("1 files 4 bytes") shows whole beside the date list.
TEST_F(HistoryDlgTest, TheFileCountShowsWhole)
{
    kvtest::MessageCapture capture;
    bothChangeADrawing();
    CiMoxelAgentDwgHistoryDlg* dlg = open();
    ASSERT_NE(dlg, nullptr) << capture.allUtf8();
    CWnd* count = dlg->GetDlgItem(IDC_HIST_COUNT);
    const CString shown = text(dlg, IDC_HIST_COUNT);
    ASSERT_GE(shown.Find(L" files "), 1) << utf8(shown.GetString());
    CClientDC dc(count);
    CFont* old = dc.SelectObject(count->GetFont());
    const CSize needed = dc.GetTextExtent(CString(L"1000 files 1,000,000 bytes"));
    dc.SelectObject(old);
    CRect box;
    count->GetClientRect(&box);
    EXPECT_GE(box.Width(), needed.cx) << "a count of four digits and a size in MB-long bytes is cut";
}
