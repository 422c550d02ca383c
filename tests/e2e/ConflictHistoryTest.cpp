// A two-user conflict resolved through the version history of the built korvane.exe, driven by real
// input (keys and clicks through SendInput): both users put the plan's TEXT 49 on another layer, the
// user's sync recorded the conflict, and the user merges it in the History dialog. Both users'
// versions stay in the history and the program names the change of the user's that it replaced. Each
// step saves build\captures\e2e-<step>.png.
#include "kvafx.h"
#include "ACCOUNT.h"
#include "CiDxRepo.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelMainFrameIds.h"
#include "ChildTexts.h"
#include "LoopbackHttps.h"
#include "MessageCapture.h"
#include "RealInput.h"
#include "TestSupport.h"
#include "WindowCapture.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

// A namespace of its own: the program's sources are built together (unity build).
namespace e2econflict {

using e2e::narrow;
using e2e::waitFor;
using e2e::windowText;

constexpr int kResultsPage = 0;     // the output pane's Results list
constexpr int kSyncHistory = 1133;  // the History dialog's lists and buttons
constexpr int kFileHistory = 1022;
constexpr int kConflictMerge = 1042;

const wchar_t kSettingsKey[] = L"Software\\tarnwick\\korvane\\3.2\\DxSettings";

std::string utf8(const std::wstring& text)
{
    return std::string(CW2A(text.c_str(), CP_UTF8));
}

void put(const std::wstring& path, const std::string& bytes)
{
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    ASSERT_TRUE(kvtest::writeFileBytes(path, bytes)) << narrow(path);
}

// Values of the program's settings for this test, put back afterwards.
class Settings {
public:
    Settings() = default;
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;
    ~Settings()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->had)
                RegSetKeyValueW(HKEY_CURRENT_USER, kSettingsKey, it->name.c_str(), REG_SZ, it->value.c_str(),
                                DWORD((it->value.size() + 1) * sizeof(wchar_t)));
            else
                RegDeleteKeyValueW(HKEY_CURRENT_USER, kSettingsKey, it->name.c_str());
        }
    }
    bool set(const wchar_t* name, const std::wstring& value)
    {
        wchar_t old[1024] = {};
        DWORD size = sizeof(old) - sizeof(wchar_t);
        bool had = RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, name, RRF_RT_REG_SZ, nullptr, old, &size) == 0;
        m_saved.push_back({name, had, old});
        return RegSetKeyValueW(HKEY_CURRENT_USER, kSettingsKey, name, REG_SZ, value.c_str(),
                               DWORD((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }

private:
    struct Saved {
        std::wstring name;
        bool had;
        std::wstring value;
    };
    std::vector<Saved> m_saved;
};

// HOME for this process and the program it starts (the engine's git reads no configuration of the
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

std::wstring console()
{
    return kvtest::binFolder() + L"..\\acad-standin\\R26\\accoreconsole.exe";
}

// A member of the workshare: a tracked folder and a local repository root of their own.
struct Member {
    std::wstring name, root, tracked;
    std::wstring repo() const
    {
        CiMoxelDwgEngine::sKvLocalCache = root.c_str();
        CString folder;
        EXPECT_TRUE(CiDxRepo::kvfolder(&folder, tracked.c_str(), tracked.c_str(), CiDxRepo::dxRepo));
        return folder.GetString();
    }
};

Member join(const std::wstring& folder, const std::wstring& name, const std::wstring& central)
{
    Member m{name, folder + L"kv-" + name + L"\\KV\\", folder + name + L"\\plans\\"};
    put(m.root + L"keep", "");
    put(m.tracked + L"keep", "");
    const std::wstring line = L"; Korvane test\ttracking=" + m.tracked + L"\tcentral=" + central + L"\r\n" +
                              m.tracked + L"*\r\n";
    put(m.repo() + L".git\\project", utf8(line));
    return m;
}

// The member's sync through the engine's own calls in this process; its outcome.
int syncAs(const Member& m, const std::wstring& central)
{
    const CString repo = m.repo().c_str();
    CiMoxelDwgEngine::ACCOUNT.adsk_username = CiMoxelDwgEngine::ACCOUNT.adsk_name = CStringA(CW2A(m.name.c_str()));
    CiMoxelDwgEngine::ACCOUNT.adsk_email = "noreply@korvane.invalid";
    CStringArray items, entries, repoFiles;
    items.Add(L"; Korvane test");
    items.Add((m.tracked + L"*;" + m.tracked + L";" + central).c_str());
    if (!CiMoxelDwgEngine::sync_dc_getfiles(entries, items) || !CiMoxelDwgEngine::sync_kv_getfiles(repoFiles, &repo, true))
        return -1;
    return CiMoxelDwgEngine::sync(entries, repoFiles, true, false, nullptr, items, nullptr, nullptr);
}

// The plan of the merge fixtures as a stand-in DWG, its TEXT 49 on the layer.
void plan(const std::wstring& folder, const std::string& layer, const std::wstring& drawing)
{
    std::string dxf = kvtest::readFileBytes(kvtest::testData(L"tests\\fixtures\\merge\\base-demo-A.dxf"));
    const size_t at = dxf.find("  8\nNOTES\n", dxf.find("TEXT\n  5\n49\n"));
    ASSERT_NE(at, std::string::npos);
    dxf.replace(at + 4, 5, layer);
    const std::wstring source = folder + L"plan-" + std::wstring(CA2W(layer.c_str())) + L".dxf";
    put(source, dxf);
    int status = 0;
    CStringA error;
    ASSERT_TRUE(CiMoxelDwgEngine::dxfin(source.c_str(), drawing.c_str(), &status, &error, false)) << error.GetString();
}

// A file's blob id, as 40 lower-case hex digits, by the engine (empty when it cannot be read).
std::string blobOf(const std::wstring& path)
{
    unsigned char id[20];
    if (!CiMoxelDwgEngine::hashfile(id, path.c_str()))
        return std::string();
    char hex[41] = {};
    for (int i = 0; i < 20; i++)
        sprintf(hex + 2 * i, "%02x", id[i]);
    return hex;
}

// Whether a repository holds the blob in its history (every commit of every branch).
bool inHistory(const std::wstring& repository, const std::string& blob)
{
    std::string all;
    kvtest::hostGit(repository, "rev-list --objects --all", &all);
    return !blob.empty() && all.find(blob) != std::string::npos;
}

// Where the program's ribbon shows a category's tab and, with it active, a button: the program's own
// ribbon resource laid out by the framework's ribbon, which places every element as the program does.
struct RibbonPlace {
    RECT tab{};
    RECT button{};
};

RibbonPlace ribbonPlace(const wchar_t* category, UINT id)
{
    CWnd host;
    RibbonPlace found;
    if (!host.CreateEx(0, nullptr, L"ribbon twin", WS_POPUP, 0, 0, 1200, 200, nullptr, nullptr))
        return found;
    {
        CMFCRibbonBar twin;
        if (twin.Create(&host, 0x50002800, AFX_IDW_RIBBON_BAR) &&
            twin.LoadFromResource(IDR_KV_RIBBON, RT_RIBBON, GetModuleHandleW(nullptr))) {
            twin.SetWindows7Look(TRUE);
            CMFCRibbonCategory* wanted = nullptr;
            for (int i = 0; i < twin.GetCategoryCount(); i++) {
                CMFCRibbonCategory* c = twin.GetCategory(i);
                if (_wcsicmp(c->GetName(), L"DRAWING") == 0 || _wcsicmp(c->GetName(), L"PATCH") == 0)
                    c->SetContextID(1000 + i);
                if (wcscmp(c->GetName(), category) == 0)
                    wanted = c;
            }
            twin.HideAllContextCategories();
            if (wanted) {
                twin.SetActiveCategory(wanted);
                twin.SetWindowPos(nullptr, 0, 0, 1200, twin.CalcThickness(0), SWP_NOZORDER | SWP_NOACTIVATE);
                twin.RecalcLayout();
                found.tab = wanted->GetTabRect();
                if (CMFCRibbonBaseElement* element = twin.FindByID(id, FALSE))
                    found.button = element->GetRect();
            }
        }
        twin.DestroyWindow();
    }
    host.DestroyWindow();
    return found;
}

// The program started as a user starts it; killed when a step fails so that nothing is left.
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
    bool start()
    {
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        if (!kvtest::startProcess(L"\"" + kvtest::binFolder() + L"korvane.exe\"", false, si, m_pi))
            return false;
        main = e2e::waitTopWindow(m_pi.dwProcessId, nullptr, L"Korvane", 60000);
        return main != nullptr;
    }
    DWORD pid() const { return m_pi.dwProcessId; }
    // The exit code, or -99 when it did not end in time.
    int exitCode(DWORD ms = 30000)
    {
        DWORD code = 0;
        if (WaitForSingleObject(m_pi.hProcess, ms) != WAIT_OBJECT_0 || !GetExitCodeProcess(m_pi.hProcess, &code))
            return -99;
        return int(code);
    }
    HWND main = nullptr;

private:
    PROCESS_INFORMATION m_pi{};
};

// Both members share the plan; Ben puts its TEXT 49 on DOORS, Anna, the user, on WALLS: her sync
// records the conflict. The program then works in her local repository root.
class ConflictHistory : public ::testing::Test {
protected:
    void SetUp() override
    {
        put(temp.path() + L".gitconfig", "[core]\n\tautocrlf = false\n");
        CiMoxelDwgEngine::sKvHistoryDocs = (temp.path() + L"history\\").c_str();
        CiMoxelDwgEngine::bDbx = 1;
        CiMoxelDwgEngine::sAcCoreExe = console().c_str();
        central = temp.path() + L"central\\plans.git";
        anna = join(temp.path(), L"Anna", central);
        ben = join(temp.path(), L"Ben", central);
        ASSERT_NO_FATAL_FAILURE(plan(temp.path(), "NOTES", anna.tracked + L"plan.dwg"));
        ASSERT_EQ(syncAs(anna, central), 1);
        ASSERT_GE(syncAs(ben, central), 1);
        ASSERT_NO_FATAL_FAILURE(plan(temp.path(), "DOORS", ben.tracked + L"plan.dwg"));
        ASSERT_EQ(syncAs(ben, central), 1);
        ASSERT_NO_FATAL_FAILURE(plan(temp.path(), "WALLS", anna.tracked + L"plan.dwg"));
        annas = blobOf(anna.tracked + L"plan.dwg");
        bens = blobOf(ben.tracked + L"plan.dwg");
        ASSERT_EQ(syncAs(anna, central), 7);
        ASSERT_FALSE(inHistory(anna.repo(), annas)) << "the conflict leaves Anna's drawing outside the history";
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\tarnwick\\korvane\\3.2\\Recent File List");
        for (auto [name, value] : {std::pair{L"KvFolder", anna.root}, {L"KvHistoryDocs", temp.path() + L"history\\"},
                                   {L"KvWorkshareProjects", temp.path() + L"Anna\\"}, {L"AcCoreExe", console()},
                                   {L"AcDemandload", std::wstring(L"0 - Disabled (ObjectDBX)")}})
            ASSERT_TRUE(settings.set(name, value));
    }

    void capture(HWND window, const wchar_t* step) { kvtest::captureWindow(window, std::wstring(L"e2e-") + step); }
    // The program's top-level windows with their texts, for a failed step.
    std::wstring shownWindows() const
    {
        std::wstring shown;
        for (HWND h : e2e::topWindows(app.pid()))
            shown += windowText(h) + L": " + kvtest::childTexts(h).substr(0, 600) + L"\n";
        return shown;
    }
    std::wstring listText(HWND list) const
    {
        std::wstring all;
        for (int i = 0, n = int(SendMessageW(list, LB_GETCOUNT, 0, 0)); i < n; i++) {
            std::wstring line(SendMessageW(list, LB_GETTEXTLEN, i, 0) + 1, L'\0');
            SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
            all += line.c_str() + std::wstring(L"\n");
        }
        return all;
    }
    std::wstring resultsText() const
    {
        HWND found = nullptr;
        EnumChildWindows(
            app.main,
            [](HWND h, LPARAM p) -> BOOL {
                wchar_t cls[32];
                GetClassNameW(h, cls, 32);
                if (GetDlgCtrlID(h) != kResultsPage || _wcsicmp(cls, L"ListBox") != 0)
                    return TRUE;
                *reinterpret_cast<HWND*>(p) = h;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found ? listText(found) : std::wstring();
    }
    void clickRibbon(const wchar_t* category, UINT id)
    {
        HWND ribbon = GetDlgItem(app.main, AFX_IDW_RIBBON_BAR);
        const RibbonPlace place = ribbonPlace(category, id);
        ASSERT_TRUE(ribbon && !IsRectEmpty(&place.tab) && !IsRectEmpty(&place.button)) << "no ribbon button " << id;
        EXPECT_TRUE(kvtest::takeForeground(app.main));
        e2e::clickClientRect(ribbon, place.tab);
        Sleep(300); // the category's panels are laid out by the program's own loop
        e2e::clickClientRect(ribbon, RECT{place.button.left, place.button.top, place.button.left + 16, place.button.bottom});
    }
    // The question box that holds the button (with `part` in its text when given): captured, checked,
    // answered by a click on the button. Its text.
    std::wstring answer(const std::wstring& button, const wchar_t* step, const std::wstring& part = L"")
    {
        HWND box = nullptr, target = nullptr;
        waitFor([&] {
            for (HWND h : e2e::topWindows(app.pid()))
                if (h != app.main && (target = e2e::findChild(h, L"Button", button)) &&
                    kvtest::childTexts(h).find(part) != std::wstring::npos) {
                    box = h;
                    return true;
                }
            return false;
        }, 120000);
        if (!box) {
            ADD_FAILURE() << "no question with " << narrow(button) << " " << narrow(part) << "; shown: "
                          << narrow(shownWindows()) << "\n" << narrow(resultsText());
            return std::wstring();
        }
        const std::wstring text = kvtest::childTexts(box);
        capture(box, step);
        e2e::clickWindow(target);
        EXPECT_TRUE(waitFor([&] { return !IsWindow(box); }, 10000)) << "the question stays open";
        return text;
    }
    // Clicks the first line of a list box that holds the text.
    void clickLineWith(HWND list, const std::wstring& part)
    {
        int at = -1;
        for (int i = 0, n = int(SendMessageW(list, LB_GETCOUNT, 0, 0)); i < n && at < 0; i++) {
            std::wstring line(SendMessageW(list, LB_GETTEXTLEN, i, 0) + 1, L'\0');
            SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
            if (line.find(part) != std::wstring::npos)
                at = i;
        }
        ASSERT_GE(at, 0) << narrow(part) << " in " << narrow(listText(list));
        RECT line{};
        SendMessageW(list, LB_GETITEMRECT, WPARAM(at), reinterpret_cast<LPARAM>(&line));
        e2e::clickClientRect(list, line);
        EXPECT_TRUE(waitFor([&] { return SendMessageW(list, LB_GETCURSEL, 0, 0) == at; }, 5000)) << narrow(part);
    }

    // The engine's messages in this process (the set-up's syncs) are collected, its questions answered
    // with their default button: no box of this process stands in the way.
    kvtest::MessageCapture messages;
    kvtest::TempFolder temp;
    const Home home{temp.path()};
    Settings settings;
    std::wstring central;
    Member anna, ben;
    std::string annas, bens; // blob ids of the two users' drawings
    Program app;
};

// History, a conflict row clicked, Merge...: the question names Anna's change that Ben's replaces
// (TEXT 49 on WALLS), Yes merges; Anna's drawing joins the history beside Ben's, the File History shows
// both versions and the Results page names the replaced change. Her next sync shares both.
TEST_F(ConflictHistory, MergeInHistoryKeepsBothVersionsAndNamesTheReplacedChange)
{
    ASSERT_TRUE(app.start()) << "korvane.exe did not show its main window";
    EXPECT_TRUE(waitFor([&] { return resultsText().find(L"loaded") != std::wstring::npos; })) << "start-up did not finish";
    clickRibbon(L"Home", ID_DATA_HISTORY);
    // Wine runs every process elevated: the history may ask first, and Yes goes on.
    HWND history = nullptr;
    ASSERT_TRUE(waitFor([&] {
        history = nullptr;
        for (HWND h : e2e::topWindows(app.pid()))
            if (windowText(h) == L"History")
                history = h;
        return history || shownWindows().find(L"Run as Administrator warning") != std::wstring::npos;
    }, 60000)) << narrow(shownWindows());
    if (!history) {
        answer(L"&Yes", L"conflict-elevated", L"Run as Administrator warning");
        history = e2e::waitTopWindow(app.pid(), L"#32770", L"History", 60000);
    }
    ASSERT_NE(history, nullptr) << narrow(shownWindows());
    HWND rows = GetDlgItem(history, kSyncHistory), versions = GetDlgItem(history, kFileHistory);
    ASSERT_TRUE(rows && versions);
    ASSERT_TRUE(waitFor([&] { return listText(rows).find(L"U\t*") != std::wstring::npos; }, 10000))
        << narrow(listText(rows));
    clickLineWith(rows, L"\tplan.dwg\t");
    HWND merge = GetDlgItem(history, kConflictMerge);
    ASSERT_TRUE(waitFor([&] { return IsWindowEnabled(merge) != FALSE; }, 10000)) << narrow(kvtest::childTexts(history));
    capture(history, L"conflict-history");
    e2e::clickWindow(merge);

    const std::wstring question = answer(L"&Yes", L"conflict-merge-question", L"A resolution is available");
    EXPECT_NE(question.find(L"Your changes that the workshare's version replaces"), std::wstring::npos)
        << narrow(question);
    EXPECT_NE(question.find(L"49 (TEXT) 8 WALLS"), std::wstring::npos) << narrow(question);
    answer(L"&No", L"conflict-open-question", L"Open plan.dwg now?");

    // The dialog shows the history again: Anna's version beside Ben's.
    const std::wstring annaVersion(CA2W(annas.substr(0, 5).c_str())), benVersion(CA2W(bens.substr(0, 5).c_str()));
    EXPECT_TRUE(waitFor([&] {
        const std::wstring text = listText(versions);
        return text.find(annaVersion) != std::wstring::npos && text.find(benVersion) != std::wstring::npos;
    }, 30000)) << narrow(listText(versions)) << "\n" << narrow(resultsText());
    capture(history, L"conflict-resolved");
    EXPECT_NE(resultsText().find(L"the resolution replaced your changes"), std::wstring::npos) << narrow(resultsText());
    EXPECT_NE(resultsText().find(L"49 (TEXT) 8 WALLS"), std::wstring::npos) << narrow(resultsText());
    EXPECT_TRUE(inHistory(anna.repo(), annas));
    EXPECT_TRUE(inHistory(anna.repo(), bens));
    EXPECT_NE(blobOf(anna.tracked + L"plan.dwg"), annas) << "the merge was written";

    e2e::clickWindow(GetDlgItem(history, IDOK));
    EXPECT_TRUE(waitFor([&] { return !IsWindowVisible(history); }, 10000));
    EXPECT_TRUE(kvtest::takeForeground(app.main));
    e2e::chord({VK_MENU, 'F'});
    // The menu opens from the program's own loop; a key before its popup is shown would go to the view.
    ASSERT_TRUE(waitFor([&] { return e2e::menusShown(app.pid()) >= 1; })) << "the File menu did not open";
    e2e::chord({'X'});
    EXPECT_EQ(app.exitCode(), 0) << narrow(shownWindows());

    EXPECT_GE(syncAs(anna, central), 1) << messages.allUtf8();
    for (const std::string& blob : {annas, bens})
        EXPECT_TRUE(inHistory(central, blob));
    std::string out;
    EXPECT_EQ(kvtest::hostGit(central, "fsck --full --strict", &out), 0) << out;
}

} // namespace e2econflict
