// Sync Central, Manage Projects and Publish without windows: the project file's lines and the one
// tracked-folder rule the scan shares, workshare addresses and their secrets, invitation folders kept
// inside the workspace, publish folder paths and the publish copy, and the report after Resolve Now.
#include <gtest/gtest.h>
#include "ACCOUNT.h"
#include "CiDxRepo.h"
#include "CiMoxelAgentDwg.h"
#include "CiMoxelDwgEngine.h"
#include "MessageCapture.h"
#include "MoxelAgentDwgSync.h"
#include "TestSupport.h"
#include "ifu.h"
#include "kvmodal.h"

#include <string>
#include <vector>

namespace {

CString wide(const std::wstring& s)
{
    return CString(s.c_str());
}

std::vector<CString> asVector(const CStringArray& a)
{
    std::vector<CString> out;
    for (int i = 0; i < a.GetSize(); i++)
        out.push_back(a[i]);
    return out;
}

void putBytes(const std::wstring& path, const std::string& bytes)
{
    ASSERT_TRUE(kvtest::writeFileBytes(path, bytes));
}

std::string u8(const CString& text)
{
    return std::string(CW2A(text, CP_UTF8));
}

std::string readBytes(const std::wstring& path)
{
    return kvtest::readFileBytes(path);
}

void setTime(const std::wstring& path, int minutesFromNow)
{
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t{{now.dwLowDateTime, now.dwHighDateTime}};
    t.QuadPart += static_cast<long long>(minutesFromNow) * 60 * 10000000LL;
    FILETIME ft{t.LowPart, t.HighPart};
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
}

// The settings and account the sync code reads, restored afterwards.
class SyncSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedLocal = CiMoxelDwgEngine::sKvLocalCache;
        savedDocs = CiMoxelDwgEngine::sKvWorkshareDocs;
        savedAccount = CiMoxelDwgEngine::ACCOUNT;
        CiMoxelDwgEngine::sKvLocalCache = wide(root());
        CiMoxelDwgEngine::sKvWorkshareDocs = wide(workspace());
        CreateDirectoryW(root().c_str(), nullptr);
        CreateDirectoryW(workspace().c_str(), nullptr);
    }
    void TearDown() override
    {
        CiMoxelDwgEngine::sKvLocalCache = savedLocal;
        CiMoxelDwgEngine::sKvWorkshareDocs = savedDocs;
        CiMoxelDwgEngine::ACCOUNT = savedAccount;
    }
    std::wstring root() const { return temp.path() + L"KV\\"; }
    std::wstring workspace() const { return temp.path() + L"Workshare\\"; }

    kvtest::TempFolder temp;
    CString savedLocal, savedDocs;
    ACCOUNT savedAccount;
};

} // namespace

TEST(ProjectLines, FolderItemsCoverWhatTheyTrack)
{
    const CString t = L"C:\\work\\plans\\";
    const CString h = projectHeader(t, L"", false);
    struct Case {
        const char* name;
        std::vector<CString> in;
        const wchar_t* newItem;
        std::vector<CString> out;
    } cases[] = {
        {"a drawings folder drops drawings and sub-folders inside it, keeps other files",
         {h, t + L"a\\;" + t, t + L"a\\x.dwg;" + t, t + L"a\\x.txt;" + t, t + L"a\\sub\\;" + t, t + L"b.DWG;" + t},
         nullptr,
         {h, t + L"a\\;" + t, t + L"a\\x.txt;" + t, t + L"b.DWG;" + t}},
        {"an all-files folder drops every file inside it, keeps sub-folders",
         {h, t + L"a\\*;" + t, t + L"a\\x.dwg;" + t, t + L"a\\x.txt;" + t, t + L"a\\sub\\;" + t},
         nullptr,
         {h, t + L"a\\*;" + t, t + L"a\\sub\\;" + t}},
        {"lines outside the tracked folder go, duplicates once",
         {h, t + L"b.dwg;" + t, L"D:\\other\\c.dwg;" + t, t + L"b.dwg;" + t},
         nullptr,
         {h, t + L"b.dwg;" + t}},
        {"a new folder item replaces what lies inside it",
         {h, t + L"*;" + t, t + L"a\\x.dwg;" + t, t + L"a\\sub\\;" + t},
         static_cast<LPCWSTR>(t),
         {h, t + L"*;" + t}},
    };
    for (const Case& c : cases) {
        CStringArray lines;
        for (const CString& l : c.in)
            lines.Add(l);
        CString item = c.newItem ? CString(c.newItem) + L"*" : CString();
        EXPECT_TRUE(projectLines(&lines, c.newItem ? (LPCWSTR)item : nullptr)) << c.name;
        EXPECT_EQ(asVector(lines), c.out) << c.name;
    }
}

TEST(ProjectLines, RefusesBrokenHeadersAndItems)
{
    kvtest::MessageCapture capture;
    CStringArray lines;
    lines.Add(L"Korvane tracking=C:\\work\\plans\\ and more");
    lines.Add(L"C:\\work\\plans\\a.dwg;C:\\work\\plans\\");
    EXPECT_FALSE(projectLines(&lines, nullptr));
    EXPECT_TRUE(capture.has(L"Unexpected in project file: Korvane")) << capture.allUtf8();

    lines.SetAt(0, projectHeader(L"C:\\work\\plans\\", L"", false));
    EXPECT_FALSE(projectLines(&lines, L"C:\\work\\plans\\a.dwg")) << "a new item must be a folder";

    CStringArray single;
    single.Add(lines[0]);
    EXPECT_FALSE(projectLines(&single, nullptr)) << "a header without items";
}

TEST_F(SyncSettings, TheAgentAndTheScanKeepOneTrackedFolderRule)
{
    kvtest::MessageCapture capture;
    // Seven characters were accepted by the agent and then skipped by the scan: a project written but
    // never synced. Both now need eight, a drive or network start and a trailing backslash.
    struct Case {
        const wchar_t* tracked;
        bool valid;
    } cases[] = {{L"C:\\abcd\\", true}, {L"C:\\abc\\", false}, {L"C:\\abcdef", false}, {L"\\\\srv\\p\\", true},
                 {L"abcdefgh\\", false}};
    int n = 0;
    for (const Case& c : cases) {
        CString tracked = c.tracked;
        EXPECT_EQ(trackedFolderValid(tracked), c.valid) << u8(tracked);
        CStringArray lines;
        lines.Add(projectHeader(tracked, L"", false));
        lines.Add(tracked + L"*;" + tracked);
        EXPECT_EQ(projectLines(&lines, nullptr), c.valid) << u8(tracked);

        // The scan reads the same header as the agent wrote it.
        std::wstring folder = root() + L"p" + std::to_wstring(n++) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        CreateDirectoryW((folder + L".git").c_str(), nullptr);
        std::string text = u8(projectHeader(tracked, L"", false)) + "\r\n" + u8(tracked + L"*") + "\r\n";
        putBytes(folder + L".git\\project", text);
    }
    CStringArray folders, items;
    CiDxRepo::kvrepos(&folders, &items, nullptr, false, 0, false, true);
    for (const Case& c : cases) {
        bool scanned = false;
        for (int i = 0; i < items.GetSize(); i++)
            scanned = scanned || items[i].Find(CString(c.tracked) + L"*;") == 0;
        EXPECT_EQ(scanned, c.valid) << u8(c.tracked);
    }
}

TEST(WorkshareAddress, SecretsNeverLeaveTheAddressParts)
{
    struct Case {
        const wchar_t *in, *kept, *user, *secret, *bare;
    } cases[] = {
        {L"https://ann:s3:cr@t@host/team/plans.git", L"https://ann@host/team/plans.git", L"ann", L"s3:cr@t",
         L"https://host/team/plans.git"},
        {L"https://ann@host/p.git", L"https://ann@host/p.git", L"ann", L"", L"https://host/p.git"},
        {L"https://host/p.git", L"https://host/p.git", L"", L"", L"https://host/p.git"},
        {L"//srv/share/plans.git", L"\\\\srv\\share\\plans.git\\", L"", L"", L"\\\\srv\\share\\plans.git\\"},
    };
    for (const Case& c : cases) {
        CString user, secret, bare;
        EXPECT_EQ(centralUrlParts(c.in, &user, &secret, &bare, true), c.kept) << u8(c.in);
        EXPECT_EQ(user, c.user);
        EXPECT_EQ(secret, c.secret);
        EXPECT_EQ(bare, c.bare);
    }
    EXPECT_EQ(withoutSecrets(L"join https://ann:pw@h/a.git and https://bo:x@h/b.git now"),
              L"join https://ann@h/a.git and https://bo@h/b.git now");
    EXPECT_EQ(projectNameFromUrl(L"https://h/team/plans.git"), L"plans\\");
    EXPECT_EQ(projectNameFromUrl(L"https://h/team/site"), L"site\\");
    EXPECT_EQ(projectNameFromUrl(L"https://h/"), L"new_project\\");
}

TEST_F(SyncSettings, InvitationFoldersStayInTheWorkspaceOrAreConfirmed)
{
    kvtest::MessageCapture capture;
    CiMoxelDwgEngine::ACCOUNT.workshare =
        "https://ann:s3cret@host/team/plans.git;sub/plans;~/Publish;Plans;"
        "https://host/x.git;..\\..\\..\\Windows;;Escape;"
        "https://host/site.git;;;Site;"
        "https://host/abs.git;C:\\Elsewhere\\abs;;Absolute";
    CStringArray centrals, folders, publishFolders, displays, labels;
    ASSERT_TRUE(workshareInvitations(&centrals, &folders, &publishFolders, &displays, &labels));
    ASSERT_EQ(folders.GetSize(), 4);
    EXPECT_EQ(folders[0], wide(workspace()) + L"sub\\plans\\");
    EXPECT_EQ(folders[1], L"") << "a relative folder may not climb out of the workspace";
    EXPECT_EQ(folders[2], wide(workspace()) + L"site\\");
    EXPECT_EQ(folders[3], L"C:\\Elsewhere\\abs\\");
    for (int i = 0; i < displays.GetSize(); i++)
        EXPECT_EQ(displays[i].Find(L"s3cret"), -1) << u8(displays[i]);
    EXPECT_EQ(displays[0], L"sub\\plans (https://ann@host/team/plans.git) (Plans)");

    bool confirm = false;
    EXPECT_EQ(invitationFolder(L"C:\\Elsewhere\\abs", wide(workspace()), &confirm), L"C:\\Elsewhere\\abs\\");
    EXPECT_TRUE(confirm) << "an absolute folder outside workspace and profile is confirmed by the user";
    CString home = ifnGetProfile();
    EXPECT_EQ(invitationFolder(L"~/Projects/a", wide(workspace()), &confirm), home + L"Projects\\a\\");
    EXPECT_FALSE(confirm);
    EXPECT_EQ(invitationFolder(L"~/../../x", wide(workspace()), &confirm).IsEmpty() || confirm, true);

    CiMoxelDwgEngine::ACCOUNT.workshare = "https://host/a.git;a;;A;extra";
    EXPECT_FALSE(workshareInvitations(&centrals, &folders, &publishFolders, &displays, &labels));
    EXPECT_TRUE(capture.has(L"Unexpected URL or format in invitation.")) << capture.allUtf8();
}

TEST(PublishFolder, ResolvesProfileAndCloudForms)
{
    const CString home = L"C:\\Users\\ann\\";
    struct Case {
        const wchar_t *stored, *resolved;
    } cases[] = {
        {L"~\\Released", L"C:\\Users\\ann\\Released\\"},
        {L"ACCDocs/Team/Out", L"C:\\Users\\ann\\DC\\ACCDocs\\Team\\Out\\"},
        {L"\\OneDrive\\Pub", L"C:\\Users\\ann\\OneDrive\\Pub\\"},
        {L"D:\\share\\pub\\..\\out", L"D:\\share\\out\\"},
        {L"\\\\srv\\pub\\drawings", L"\\\\srv\\pub\\drawings\\"},
        {L"D:\\a", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(publishFolderPath(c.stored, home), c.resolved) << u8(c.stored);
}

TEST_F(SyncSettings, PublishCopiesOnlyNewerFiles)
{
    kvtest::MessageCapture capture;
    CiMoxelAgentDwg agent;
    std::wstring tracked = temp.path() + L"plans\\", pub = temp.path() + L"pub\\out\\";
    CreateDirectoryW(tracked.c_str(), nullptr);
    CreateDirectoryW((tracked + L"sub").c_str(), nullptr);
    putBytes(tracked + L"a.dwg", "drawing a");
    putBytes(tracked + L"sub\\b.dwg", "drawing b");
    setTime(tracked + L"a.dwg", -60);
    setTime(tracked + L"sub\\b.dwg", -60);
    CStringArray entries;
    entries.Add(wide(tracked + L"a.dwg;" + tracked));
    entries.Add(wide(tracked + L"sub\\b.dwg;" + tracked));

    KvModal::Push(IDYES);
    ASSERT_TRUE(agent.publish(entries, wide(tracked), wide(pub)));
    EXPECT_EQ(readBytes(pub + L"sub\\b.dwg"), "drawing b");
    EXPECT_TRUE(capture.has(L"\n2 added")) << capture.allUtf8();

    capture.messages().clear();
    KvModal::Push(IDYES);
    ASSERT_TRUE(agent.publish(entries, wide(tracked), wide(pub)));
    EXPECT_TRUE(capture.has(L"\n2 not modified")) << capture.allUtf8();
    EXPECT_FALSE(capture.has(L"added") || capture.has(L"updated")) << capture.allUtf8();

    // A copy in the publish folder that is newer than the project's stays as it is.
    putBytes(pub + L"a.dwg", "edited in the publish folder");
    setTime(pub + L"a.dwg", -5);
    capture.messages().clear();
    KvModal::Push(IDYES);
    ASSERT_TRUE(agent.publish(entries, wide(tracked), wide(pub)));
    EXPECT_EQ(readBytes(pub + L"a.dwg"), "edited in the publish folder");
    EXPECT_TRUE(capture.has(L"1 not copied")) << capture.allUtf8();

    // A newer project file over a read-only copy stops with the copy message.
    putBytes(tracked + L"sub\\b.dwg", "drawing b, revised");
    SetFileAttributesW((pub + L"sub\\b.dwg").c_str(), FILE_ATTRIBUTE_READONLY);
    capture.messages().clear();
    KvModal::Push(IDYES);
    EXPECT_FALSE(agent.publish(entries, wide(tracked), wide(pub)));
    EXPECT_TRUE(capture.has(L"Could not copy ")) << capture.allUtf8();
    SetFileAttributesW((pub + L"sub\\b.dwg").c_str(), FILE_ATTRIBUTE_NORMAL);

    // No: nothing is copied.
    KvModal::Push(IDNO);
    EXPECT_FALSE(agent.publish(entries, wide(tracked), wide(pub)));
    EXPECT_EQ(readBytes(pub + L"sub\\b.dwg"), "drawing b");
}

TEST(ResolveNow, TheReportFollowsTheOutcome)
{
    struct Case {
        int outcome;
        bool cancelled;
        const wchar_t* report;
        const wchar_t* part;
    } cases[] = {
        {0, false, L"", L"the sync did not complete"},
        {3, false, L"", L"All workshare conflicts were resolved and synchronized."},
        {2, false, L"", L"the sync did not complete"},
        {5, false, L"\na.dwg (keep mine)", L"Drawings were resolved with Keep Mine."},
        {4, false, L"\na.dwg: the resolution replaced your changes", L"synchronized. \n\na.dwg: the resolution replaced"},
        {7, false, L"a.dwg left", L"Not all workshare conflicts could be resolved without review.\na.dwg left"},
        {7, true, L"", L"Cancelled \n\nNot all workshare conflicts"},
        {8, false, L"", L"the sync did not complete"},
    };
    for (const Case& c : cases) {
        CString text = resolveMessage(c.outcome, c.cancelled, c.report);
        EXPECT_GE(text.Find(c.part), 0) << c.outcome << ": " << u8(text);
        if (c.outcome == 0 || c.outcome == 2 || c.outcome >= 7) {
            EXPECT_EQ(text.Find(L"All workshare conflicts were resolved and synchronized."), -1) << c.outcome;
        }
    }
}

// The summary and the exit code of a Sync Now follow its outcome; projects are counted once each, and
// the dialog's content joins files to folders only.
TEST(SyncCentral, TheSummaryAndTheExitFollowTheOutcome)
{
    CStringArray tracked;
    tracked.Add(L"; projects");
    tracked.Add(L"C:\\p\\plans\\*;C:\\p\\plans\\;C:\\c\\plans.git");
    tracked.Add(L"C:\\p\\PLANS\\extra.dwg;C:\\p\\plans\\;C:\\c\\plans.git");
    const int incomplete = CiMoxelDwgEngine::syncIncomplete;
    struct Case {
        int outcome, localUpdates;
        const wchar_t* summary;
        int exit; // after Sync Now (synccentral's result 1)
    } cases[] = {
        {1, 2, L"Sync complete (2 local updates) (1 projects) (3 files).", syncExitDone},
        {5, 0, L"Sync complete (workshare updates) (1 projects) (3 files).", syncExitDone},
        {7, 0, L"Sync complete (conflicts) (1 projects) (3 files).", syncExitConflicts},
        {incomplete, 1, L"Sync incomplete (1 local updates) (1 projects) (3 files).", syncExitIncomplete},
        {2, 0, L"Sync stopped (1 projects) (3 files).", syncExitFailed},
        {0, -4, L"Sync stopped (1 projects) (3 files).", syncExitFailed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(syncSummary(c.outcome, c.localUpdates, tracked, 3), c.summary) << c.outcome;
        EXPECT_EQ(syncExitOf(1, c.outcome), c.exit) << c.outcome;
    }
    EXPECT_EQ(syncExitOf(0, 1), syncExitFailed) << "cancelled";
    EXPECT_EQ(syncExitOf(-1, 0), syncExitFailed) << "nothing tracked";
    EXPECT_EQ(syncExitOf(-2, 7), syncExitConflicts) << "left for review";
    EXPECT_EQ(trackingContent(0, 2, 1), L"You are tracking 2 files.");
    EXPECT_EQ(trackingContent(1, 2, 1), L"You are tracking 1 project folders and 2 files.");
    EXPECT_EQ(trackingContent(2, 0, 2), L"You are tracking 2 project folders from 2 data sources.");
}

TEST_F(SyncSettings, TrackingSummaryCountsFoldersFilesAndConflicts)
{
    kvtest::MessageCapture capture;
    std::wstring tracked = temp.path() + L"plans\\";
    CreateDirectoryW(tracked.c_str(), nullptr);
    CString repo;
    ASSERT_TRUE(CiDxRepo::kvfolder(&repo, tracked.c_str(), tracked.c_str(), CiDxRepo::dxRepo));
    CreateDirectoryW(repo, nullptr);
    CreateDirectoryW(repo + L".git", nullptr);
    CString t = wide(tracked);
    putBytes(std::wstring((repo + L".git\\project").GetString()),
             u8(projectHeader(t, L"", false) + L"\r\n" + t + L"\r\n" + t + L"x.dwg\r\n" + t + L"y.dwg\r\n"));

    CStringArray projects, entries;
    bool conflicts = false;
    int folders = 0, files = 0;
    CString text;
    ASSERT_TRUE(trackingSummary(&projects, &entries, &conflicts, &folders, &files, &text, false)) << capture.allUtf8();
    EXPECT_EQ(folders, 1);
    EXPECT_EQ(files, 2);
    EXPECT_FALSE(conflicts);
    EXPECT_EQ(text, t + L"\nAlso tracking 2 selected files");

    putBytes(std::wstring((repo + L".git\\project.conflicts").GetString()), u8(L"R\t" + t + L"x.dwg\t" + t + L"x.dwg\tboth changed\r\n"));
    folders = files = 0;
    text.Empty();
    ASSERT_TRUE(trackingSummary(&projects, &entries, &conflicts, &folders, &files, &text, true));
    EXPECT_TRUE(conflicts);
    EXPECT_EQ(text, t + L" (conflicts)\nAlso tracking 2 selected files");
}
