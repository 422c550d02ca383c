// The version history's drawing actions in the real korvane.exe, on a project whose drawing has three
// versions made by the worksharing engine (a stand-in DWG of a plan, then two users' edits of it, each
// shared by a sync): the history opened by the plug-in's hand-over (/kvhist), the versions marked B, P and
// M, then Patch writes the patches B to P and B to M and opens them, Merge with Validate opens the merge
// patch and writes no drawing, Merge writes the drawing chosen in its save dialog, and DX Edit opens a
// version as a grid. The merged drawing stays in build\tests\agentdwg-korvane\ for the python3-ezdxf
// check (check_korvane_road.py), which compares it with the expected merge of the two edits.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ACCOUNT.h"
#include "ChildTexts.h"
#include "CiDxRepo.h"
#include "CiMoxelDwgEngine.h"
#include "MoxelAgentDwgHistoryRes.h"
#include "TestSupport.h"
#include "WindowCapture.h"

namespace historyroad {

constexpr DWORD kWait = 120000;

std::string narrow(const std::wstring& w)
{
    return std::string(CW2A(w.c_str(), CP_UTF8));
}

void put(const std::wstring& path, const std::string& bytes)
{
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    ASSERT_TRUE(kvtest::writeFileBytes(path, bytes)) << narrow(path);
}

// Waits (polling) until ready holds; false when the time ran out.
template <class F>
bool waitFor(F ready, DWORD ms = kWait)
{
    for (DWORD waited = 0;; waited += 100) {
        if (ready())
            return true;
        if (waited >= ms)
            return false;
        Sleep(100);
    }
}

// A registry value of the program's drawing engine, set for the test and put back afterwards.
class Settings {
public:
    Settings() = default;
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;
    ~Settings()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second.first)
                RegSetKeyValueW(HKEY_CURRENT_USER, kKey, it->first.c_str(), REG_SZ, it->second.second.c_str(),
                                DWORD((it->second.second.size() + 1) * sizeof(wchar_t)));
            else
                RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, it->first.c_str());
        }
    }
    void set(const wchar_t* name, const std::wstring& value)
    {
        wchar_t old[1024] = {};
        DWORD size = sizeof(old) - sizeof(wchar_t);
        const bool had = RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_REG_SZ, nullptr, old, &size) == ERROR_SUCCESS;
        m_saved.push_back({name, {had, old}});
        RegSetKeyValueW(HKEY_CURRENT_USER, kKey, name, REG_SZ, value.c_str(), DWORD((value.size() + 1) * sizeof(wchar_t)));
    }

private:
    static constexpr const wchar_t* kKey = L"Software\\tarnwick\\korvane\\3.2\\DxSettings";
    std::vector<std::pair<std::wstring, std::pair<bool, std::wstring>>> m_saved;
};

// HOME for this process and the program it starts (the engine's git reads no configuration of this
// machine), put back afterwards.
class Home {
public:
    explicit Home(const std::wstring& folder)
    {
        wchar_t old[MAX_PATH] = {};
        m_had = GetEnvironmentVariableW(L"HOME", old, MAX_PATH) > 0;
        m_saved = old;
        SetEnvironmentVariableW(L"HOME", folder.c_str());
    }
    ~Home() { SetEnvironmentVariableW(L"HOME", m_had ? m_saved.c_str() : nullptr); }
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;

private:
    bool m_had = false;
    std::wstring m_saved;
};

// The engine's state of this process as the test's project needs it, put back afterwards.
class EngineState {
public:
    EngineState()
        : m_cache(CiMoxelDwgEngine::sKvLocalCache), m_docs(CiMoxelDwgEngine::sKvHistoryDocs),
          m_core(CiMoxelDwgEngine::sAcCoreExe), m_dbx(CiMoxelDwgEngine::bDbx), m_account(CiMoxelDwgEngine::ACCOUNT)
    {
    }
    ~EngineState()
    {
        CiMoxelDwgEngine::sKvLocalCache = m_cache;
        CiMoxelDwgEngine::sKvHistoryDocs = m_docs;
        CiMoxelDwgEngine::sAcCoreExe = m_core;
        CiMoxelDwgEngine::bDbx = m_dbx;
        CiMoxelDwgEngine::ACCOUNT = m_account;
    }
    EngineState(const EngineState&) = delete;
    EngineState& operator=(const EngineState&) = delete;

private:
    CString m_cache, m_docs, m_core;
    int m_dbx;
    ACCOUNT m_account;
};

std::wstring console()
{
    return kvtest::binFolder() + L"..\\acad-standin\\R26\\accoreconsole.exe";
}

// The visible top-level windows of a process whose class is cls (any when null) and whose title holds
// the text.
HWND topWindow(DWORD pid, const wchar_t* cls, const std::wstring& title)
{
    struct Find {
        DWORD pid;
        const wchar_t* cls;
        const std::wstring* title;
        HWND found;
    } find{pid, cls, &title, nullptr};
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            auto* f = reinterpret_cast<Find*>(p);
            DWORD owner = 0;
            GetWindowThreadProcessId(h, &owner);
            wchar_t name[64] = {}, text[512] = {};
            GetClassNameW(h, name, 64);
            GetWindowTextW(h, text, 512);
            if (owner == f->pid && IsWindowVisible(h) && (!f->cls || wcscmp(name, f->cls) == 0) &&
                std::wstring(text).find(*f->title) != std::wstring::npos) {
                f->found = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.found;
}

// The visible top-level windows of a process with their texts, for a step that failed.
std::wstring shownWindows(DWORD pid)
{
    struct Collect {
        DWORD pid;
        std::wstring text;
    } collect{pid, L""};
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            auto* c = reinterpret_cast<Collect*>(p);
            DWORD owner = 0;
            GetWindowThreadProcessId(h, &owner);
            if (owner != c->pid || !IsWindowVisible(h))
                return TRUE;
            wchar_t title[256] = {};
            GetWindowTextW(h, title, 256);
            c->text += std::wstring(L"[") + title + L"] " + kvtest::childTexts(h).substr(0, 300) + L"\n";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&collect));
    return collect.text;
}

// Every file under the folder whose name ends with the extension.
std::vector<std::wstring> filesEndingWith(const std::wstring& folder, const std::wstring& ext)
{
    std::vector<std::wstring> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        const std::wstring path = entry.path().wstring();
        if (path.size() > ext.size() && _wcsicmp(path.c_str() + path.size() - ext.size(), ext.c_str()) == 0)
            found.push_back(path);
    }
    return found;
}

// The git blob id of bytes, as 40 lower-case hex digits: the history names a version by its first five.
std::string blobId(const std::string& bytes)
{
    const std::string data = "blob " + std::to_string(bytes.size()) + '\0' + bytes;
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    unsigned char digest[20] = {};
    DWORD size = sizeof digest;
    const bool done = CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
                      CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash) &&
                      CryptHashData(hash, reinterpret_cast<const BYTE*>(data.data()), DWORD(data.size()), 0) &&
                      CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0);
    if (hash)
        CryptDestroyHash(hash);
    if (provider)
        CryptReleaseContext(provider, 0);
    std::string hex;
    for (unsigned char b : digest) {
        char two[3];
        sprintf(two, "%02x", b);
        hex += two;
    }
    return done ? hex : std::string();
}

bool exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring listText(HWND list, int row)
{
    wchar_t text[1024] = {};
    if (SendMessageW(list, LB_GETTEXTLEN, row, 0) < 1024)
        SendMessageW(list, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text));
    return text;
}

// The merge patches (named after three versions) under the folder, for a merge that failed.
std::string mergePatchText(const std::wstring& folder)
{
    std::ostringstream text;
    for (const std::wstring& patch : filesEndingWith(folder, L".dwp")) {
        const std::wstring name = std::filesystem::path(patch).filename().wstring();
        if (std::count(name.begin(), name.end(), L'-') == 3)
            text << '\n' << narrow(patch) << ":\n" << kvtest::readFileBytes(patch).substr(0, 3000);
    }
    return text.str();
}

// The lines of the Results page of the program's main window.
std::wstring resultsOf(HWND main)
{
    HWND list = nullptr;
    EnumChildWindows(
        main,
        [](HWND h, LPARAM p) -> BOOL {
            wchar_t cls[32];
            GetClassNameW(h, cls, 32);
            if (GetDlgCtrlID(h) != 0 || _wcsicmp(cls, L"ListBox") != 0)
                return TRUE;
            *reinterpret_cast<HWND*>(p) = h;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&list));
    std::wstring lines;
    for (int i = 0, n = list ? int(SendMessageW(list, LB_GETCOUNT, 0, 0)) : 0; i < n; i++)
        lines += listText(list, i) + L"\n";
    return lines;
}

// The program, run on the plug-in's history hand-over; ended by Quick Exit, killed when a step failed.
class Program {
public:
    ~Program()
    {
        if (!m_pi.hProcess)
            return;
        if (WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(m_pi.hProcess, 99);
        CloseHandle(m_pi.hThread);
        CloseHandle(m_pi.hProcess);
    }
    bool start(const std::wstring& args)
    {
        const std::wstring line = L"\"" + kvtest::binFolder() + L"korvane.exe\" " + args;
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        return kvtest::startProcess(line, false, si, m_pi);
    }
    DWORD pid() const { return m_pi.dwProcessId; }
    int wait(DWORD ms)
    {
        if (WaitForSingleObject(m_pi.hProcess, ms) != WAIT_OBJECT_0)
            return -99;
        DWORD code = 0;
        GetExitCodeProcess(m_pi.hProcess, &code);
        return int(code);
    }

private:
    PROCESS_INFORMATION m_pi{};
};

} // namespace historyroad

using namespace historyroad;

TEST(KorvaneRoad, HistoryPatchMergeAndDxEditWorkOnAProjectsVersions)
{
    kvtest::TempFolder temp;
    put(temp.path() + L".gitconfig", "[core]\n\tautocrlf = false\n");
    const Home home(temp.path());
    const EngineState state;
    const std::wstring versions = kvtest::binFolder() + L"..\\tests\\griddoc-versions\\plan\\";
    const std::wstring out = kvtest::binFolder() + L"..\\tests\\agentdwg-korvane\\";
    CreateDirectoryW(out.c_str(), nullptr);
    const std::wstring merged = out + L"history-merged.dxf", expected = out + L"history-expected.dxf";
    DeleteFileW(merged.c_str());
    ASSERT_TRUE(CopyFileW((versions + L"different\\expected.dxf").c_str(), expected.c_str(), FALSE));

    // Anna's project: a tracked folder shared with a folder central, its history made by three syncs of
    // plan.dwg (the plan, one user's move, the other's recolour and additions), each drawing a stand-in
    // DWG written through the drawing database library.
    const std::wstring root = temp.path() + L"kv-Anna\\KV\\", tracked = temp.path() + L"Anna\\plans\\",
                       central = temp.path() + L"central\\plans.git", history = temp.path() + L"history\\";
    put(root + L"keep", "");
    put(tracked + L"keep", "");
    CreateDirectoryW(history.c_str(), nullptr);
    CiMoxelDwgEngine::sKvLocalCache = root.c_str();
    CiMoxelDwgEngine::sKvHistoryDocs = history.c_str();
    CiMoxelDwgEngine::ACCOUNT.adsk_username = CiMoxelDwgEngine::ACCOUNT.adsk_name = "Anna";
    CiMoxelDwgEngine::ACCOUNT.adsk_email = "noreply@korvane.invalid";
    CiMoxelDwgEngine::bDbx = 1;
    CiMoxelDwgEngine::sAcCoreExe = console().c_str();
    CString repo;
    ASSERT_TRUE(CiDxRepo::kvfolder(&repo, tracked.c_str(), tracked.c_str(), CiDxRepo::dxRepo));
    put(std::wstring(repo.GetString()) + L".git\\project",
        narrow(L"; Korvane test\ttracking=" + tracked + L"\tcentral=" + central + L"\r\n" + tracked + L"*\r\n"));
    const std::wstring drawing = tracked + L"plan.dwg";
    std::vector<std::wstring> ids; // each version's id as the history shows it
    for (const wchar_t* version : {L"A.dxf", L"different\\B.dxf", L"different\\C.dxf"}) {
        int status = 0;
        CStringA error;
        ASSERT_TRUE(CiMoxelDwgEngine::dxfin((versions + version).c_str(), drawing.c_str(), &status, &error, false))
            << narrow(version) << ": " << status << " " << error.GetString();
        ids.push_back(std::wstring(CA2W(blobId(kvtest::readFileBytes(drawing)).substr(0, 5).c_str())));
        CStringArray items, entries, repoFiles;
        items.Add(L"; Korvane test");
        items.Add((tracked + L"*;" + tracked + L";" + central).c_str());
        ASSERT_TRUE(CiMoxelDwgEngine::sync_dc_getfiles(entries, items));
        ASSERT_TRUE(CiMoxelDwgEngine::sync_kv_getfiles(repoFiles, &repo, true));
        ASSERT_EQ(CiMoxelDwgEngine::sync(entries, repoFiles, true, false, nullptr, items, nullptr, nullptr), 1)
            << narrow(version);
    }

    Settings settings;
    settings.set(L"KvFolder", root);
    settings.set(L"KvHistoryDocs", history);
    settings.set(L"KvWorkshareProjects", temp.path() + L"Anna\\");
    settings.set(L"AcCoreExe", console());
    settings.set(L"AcDemandload", L"0 - Disabled (ObjectDBX)");
    Program app;
    ASSERT_TRUE(app.start(L"/kvhist \"" + drawing + L"\""));
    HWND dlg = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dlg = topWindow(app.pid(), L"#32770", L"History")) != nullptr; }))
        << "the history did not open";
    HWND files = GetDlgItem(dlg, IDC_HIST_FILE_LIST), marks = GetDlgItem(dlg, IDC_HIST_MARK);
    ASSERT_TRUE(files && marks);
    ASSERT_TRUE(waitFor([&] { return SendMessageW(files, LB_GETCOUNT, 0, 0) == 3; }, 30000))
        << SendMessageW(files, LB_GETCOUNT, 0, 0) << " versions: " << narrow(kvtest::childTexts(dlg));

    // The plan is B, the move P, the recolour and additions M (syncs of one second may list in any
    // order: the rows are found by the versions' ids).
    auto rowOf = [&](const std::wstring& id) {
        for (int row = 0; row < 3; row++)
            if (listText(files, row).find(id) != std::wstring::npos)
                return row;
        return -1;
    };
    const int rowB = rowOf(ids[0]), rowP = rowOf(ids[1]), rowM = rowOf(ids[2]);
    ASSERT_TRUE(rowB >= 0 && rowP >= 0 && rowM >= 0) << narrow(listText(files, 0)) << " " << narrow(listText(files, 1));
    auto mark = [&](int row, int choice) {
        SendMessageW(files, LB_SETCURSEL, row, 0);
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_HIST_FILE_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(files));
        SendMessageW(marks, CB_SETCURSEL, choice, 0);
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_HIST_MARK, CBN_SELCHANGE), reinterpret_cast<LPARAM>(marks));
    };
    mark(rowB, 3);
    mark(rowP, 2);
    mark(rowM, 1);
    EXPECT_EQ(listText(files, rowB).substr(0, 1), L"B");
    EXPECT_EQ(listText(files, rowP).substr(0, 1), L"P");
    EXPECT_EQ(listText(files, rowM).substr(0, 1), L"M");
    auto click = [&](int id) { PostMessageW(GetDlgItem(dlg, id), BM_CLICK, 0, 0); };
    auto enabled = [&](int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; };
    ASSERT_TRUE(waitFor([&] { return enabled(IDC_HIST_PATCH); }, 10000));
    kvtest::captureWindow(dlg, L"agentdwg-history-road-marked");

    // Patch: the patches B to P and B to M, each a document of the program saved beside B's snapshot.
    click(IDC_HIST_PATCH);
    EXPECT_TRUE(waitFor([&] { return filesEndingWith(temp.path(), L".dwp").size() >= 2; }))
        << narrow(kvtest::childTexts(dlg));
    ASSERT_TRUE(waitFor([&] { return enabled(IDC_HIST_MERGE); }, 30000)) << "Merge stays disabled after Patch";
    HWND main = topWindow(app.pid(), nullptr, L"Korvane");
    ASSERT_NE(main, nullptr);
    EXPECT_NE(std::wstring(kvtest::childTexts(main)).find(L".dwp"), std::wstring::npos) << "no patch document";
    for (const std::wstring& patch : filesEndingWith(temp.path(), L".dwp"))
        EXPECT_NE(kvtest::readFileBytes(patch).find("; status:success"), std::string::npos) << narrow(patch);

    // The program's boxes (its messages and questions, not the history or a file dialog) are answered
    // as they come, Yes where they ask, while a step runs; their texts are kept.
    std::wstring answered;
    auto answering = [&](const std::function<bool()>& done, DWORD ms) {
        return waitFor([&] {
            if (done())
                return true;
            HWND box = topWindow(app.pid(), L"#32770", L"");
            wchar_t title[128] = {};
            if (box)
                GetWindowTextW(box, title, 128);
            if (box && box != dlg && !wcsstr(title, L"Save")) {
                const std::wstring text = kvtest::childTexts(box);
                answered += text + L"\n";
                kvtest::captureWindow(box, L"agentdwg-history-road-box");
                HWND yes = FindWindowExW(box, nullptr, L"Button", L"&Yes");
                PostMessageW(box, WM_COMMAND, yes ? IDYES : IDOK, 0);
                waitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 10000);
            }
            return false;
        }, ms);
    };

    // Merge with Validate: the merge patch only, no drawing written; the validation and the first
    // validated merge of the process say so in boxes.
    SendMessageW(GetDlgItem(dlg, IDC_HIST_VALIDATE), BM_SETCHECK, BST_CHECKED, 0);
    const size_t patches = filesEndingWith(temp.path(), L".dwp").size();
    click(IDC_HIST_MERGE);
    EXPECT_TRUE(answering([&] { return answered.find(L"Merge patch created and validated") != std::wstring::npos; }, kWait))
        << narrow(resultsOf(main)) << "\nanswered:\n" << narrow(answered) << mergePatchText(temp.path());
    EXPECT_NE(answered.find(L"Validate success: plan."), std::wstring::npos) << narrow(answered);
    EXPECT_GT(filesEndingWith(temp.path(), L".dwp").size(), patches) << "no merge patch";
    EXPECT_NE(mergePatchText(temp.path()).find("; status:success"), std::string::npos) << mergePatchText(temp.path());
    EXPECT_FALSE(exists(merged));

    // Merge: the drawing chosen in the save dialog is written.
    SendMessageW(GetDlgItem(dlg, IDC_HIST_VALIDATE), BM_SETCHECK, BST_UNCHECKED, 0);
    click(IDC_HIST_MERGE);
    HWND save = nullptr;
    ASSERT_TRUE(answering([&] { return (save = topWindow(app.pid(), L"#32770", L"Save")) != nullptr; }, 60000))
        << "no save dialog: " << narrow(resultsOf(main));
    HWND name = GetDlgItem(save, 0x47C) ? GetDlgItem(save, 0x47C) : GetDlgItem(save, 0x480);
    ASSERT_NE(name, nullptr) << narrow(kvtest::childTexts(save));
    SetWindowTextW(name, merged.c_str());
    PostMessageW(save, WM_COMMAND, IDOK, 0);
    // Written whole: the file there and its size holding for two seconds.
    size_t size = 0;
    int still = 0;
    EXPECT_TRUE(answering([&] {
        const size_t now = exists(merged) ? kvtest::readFileBytes(merged, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE).size() : 0;
        still = now && now == size ? still + 1 : 0;
        size = now;
        return still >= 20;
    }, kWait)) << narrow(resultsOf(main)) << "\nanswered:\n" << narrow(answered);

    // DX Edit: the P version as a grid of the program.
    SendMessageW(files, LB_SETCURSEL, rowP, 0);
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_HIST_FILE_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(files));
    click(IDC_HIST_DX_EDIT);
    EXPECT_TRUE(waitFor([&] {
        wchar_t title[512] = {};
        GetWindowTextW(main, title, 512);
        return wcsstr(title, L"plan-") != nullptr;
    })) << narrow(kvtest::childTexts(main));
    kvtest::captureWindow(main, L"agentdwg-history-road-dxedit");

    PostMessageW(main, WM_COMMAND, 40979, 0); // Quick Exit
    EXPECT_EQ(app.wait(kWait), 0);
}
