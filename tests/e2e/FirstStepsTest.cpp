// The built korvane.exe started as a user starts it and driven by real input (keys and clicks through
// SendInput, read by the program from the window system's queue) through a user's first steps with a
// script. Each step checks what the user would see or get (window texts, files written, the exit
// code) and saves a picture of the program as build\captures\e2e-<step>.png.
#include "kvafx.h"
#include "ACCOUNT.h"
#include "CiDxRepo.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelMainFrameIds.h"
#include "CiScriptMacrosDlgIds.h"
#include "ChildTexts.h"
#include "DbServers.h"
#include "DxfFileAgent.h"
#include "LoopbackHttps.h"
#include "OdbcConnection.h"
#include "QSScriptDocIds.h"
#include "QSScriptViewBaseIds.h"
#include "RealInput.h"
#include "ScriptModuleFile.h"
#include "TestSupport.h"
#include "WindowCapture.h"
#include "ifu.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

using e2e::narrow;
using e2e::type;
using e2e::waitFor;
using e2e::windowText;

constexpr int kResultsPage = 0; // the output pane's Results list, by its control id

// A file the program may be writing: read without standing in the way of its replacement (a write
// puts a new file in the old one's place, which an open without delete sharing would refuse).
std::string readWhileWritten(const std::wstring& path)
{
    return kvtest::readFileBytes(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
}

// Whether the stored script holds the text (the archive form keeps it as UTF-16).
bool fileHas(const std::wstring& path, const std::wstring& text)
{
    const std::string bytes = readWhileWritten(path);
    std::string wide(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return bytes.find(wide) != std::string::npos;
}

// A fresh user: no recent files or macros left by an earlier run in this prefix.
void forgetEarlierRuns()
{
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\tarnwick\\korvane\\3.2\\Recent File List");
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\tarnwick\\korvane\\3.2\\Macro List");
}

// Settings of the program's drawing engine (its registry section), set for one test and put back
// afterwards as they were.
class EngineSettings {
public:
    EngineSettings(const EngineSettings&) = delete;
    EngineSettings& operator=(const EngineSettings&) = delete;
    EngineSettings() = default;
    ~EngineSettings()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second.first)
                RegSetKeyValueW(HKEY_CURRENT_USER, kKey, it->first.c_str(), REG_SZ, it->second.second.c_str(),
                                DWORD((it->second.second.size() + 1) * sizeof(wchar_t)));
            else
                RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, it->first.c_str());
        }
    }
    bool set(const wchar_t* name, const std::wstring& value)
    {
        wchar_t old[1024] = {};
        DWORD size = sizeof(old) - sizeof(wchar_t);
        const bool had = RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_REG_SZ, nullptr, old, &size) == ERROR_SUCCESS;
        saved.push_back({name, {had, old}});
        return RegSetKeyValueW(HKEY_CURRENT_USER, kKey, name, REG_SZ, value.c_str(),
                               DWORD((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }

private:
    static constexpr const wchar_t* kKey = L"Software\\tarnwick\\korvane\\3.2\\DxSettings";
    std::vector<std::pair<std::wstring, std::pair<bool, std::wstring>>> saved;
};

// HOME for this process and the programs it starts, put back afterwards.
class HomeFolder {
public:
    explicit HomeFolder(const std::wstring& folder)
    {
        wchar_t old[MAX_PATH] = {};
        had = GetEnvironmentVariableW(L"HOME", old, MAX_PATH) > 0;
        saved = old;
        SetEnvironmentVariableW(L"HOME", folder.c_str());
    }
    ~HomeFolder() { SetEnvironmentVariableW(L"HOME", had ? saved.c_str() : nullptr); }
    HomeFolder(const HomeFolder&) = delete;
    HomeFolder& operator=(const HomeFolder&) = delete;

private:
    bool had = false;
    std::wstring saved;
};

void put(const std::wstring& path, const std::string& bytes)
{
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    ASSERT_TRUE(kvtest::writeFileBytes(path, bytes)) << narrow(path);
}

// A member of a workshare: a tracked folder and a local repository root of their own, with the project
// file that shares the folder through the central.
struct Member {
    std::wstring name, root, tracked;
};

// The engine's own calls, in this process, as the member's sync would make them; the outcome of the sync.
int syncAs(const Member& m, const std::wstring& central)
{
    CiMoxelDwgEngine::sKvLocalCache = m.root.c_str();
    CiMoxelDwgEngine::ACCOUNT.adsk_username = CiMoxelDwgEngine::ACCOUNT.adsk_name = CStringA(CW2A(m.name.c_str()));
    CiMoxelDwgEngine::ACCOUNT.adsk_email = "noreply@korvane.invalid";
    CString repo;
    if (!CiDxRepo::kvfolder(&repo, m.tracked.c_str(), m.tracked.c_str(), CiDxRepo::dxRepo))
        return -1;
    CStringArray items, entries, repoFiles;
    items.Add(L"; Korvane test");
    items.Add((m.tracked + L"*;" + m.tracked + L";" + central).c_str());
    if (!CiMoxelDwgEngine::sync_dc_getfiles(entries, items) || !CiMoxelDwgEngine::sync_kv_getfiles(repoFiles, &repo, true))
        return -1;
    return CiMoxelDwgEngine::sync(entries, repoFiles, true, false, nullptr, items, nullptr, nullptr);
}

Member join(const kvtest::TempFolder& temp, const std::wstring& name, const std::wstring& central)
{
    Member m{name, temp.path() + L"kv-" + name + L"\\KV\\", temp.path() + name + L"\\plans\\"};
    put(m.root + L"keep", "");
    put(m.tracked + L"keep", "");
    CiMoxelDwgEngine::sKvLocalCache = m.root.c_str();
    CString repo;
    EXPECT_TRUE(CiDxRepo::kvfolder(&repo, m.tracked.c_str(), m.tracked.c_str(), CiDxRepo::dxRepo));
    const std::wstring line = L"; Korvane test\ttracking=" + m.tracked + L"\tcentral=" + central + L"\r\n" + m.tracked + L"*\r\n";
    put(std::wstring(repo.GetString()) + L".git\\project", std::string(CW2A(line.c_str(), CP_UTF8)));
    return m;
}

// Where the program's ribbon shows a category's tab and, with that category active, a button: the test
// lays out the program's own ribbon resource with the framework's ribbon, which places every element
// the same way. The context categories (DRAWING, PATCH) are hidden there but for those the program
// shows at that moment.
struct RibbonPlace {
    RECT tab{};
    RECT button{};
};

RibbonPlace ribbonPlace(const wchar_t* category, UINT id, std::initializer_list<const wchar_t*> shownContexts)
{
    CWnd host;
    RibbonPlace found;
    if (!host.CreateEx(0, nullptr, L"ribbon twin", WS_POPUP, 0, 0, 1200, 200, nullptr, nullptr)) {
        ADD_FAILURE() << "no window for the ribbon's twin";
        return found;
    }
    {
        CMFCRibbonBar twin;
        if (!twin.Create(&host, 0x50002800, AFX_IDW_RIBBON_BAR))
            ADD_FAILURE() << "no ribbon window";
        if (!twin.LoadFromResource(IDR_KV_RIBBON, RT_RIBBON, GetModuleHandleW(nullptr)))
            ADD_FAILURE() << "the program's ribbon could not be read";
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
        for (int i = 0; i < twin.GetCategoryCount(); i++)
            for (const wchar_t* shown : shownContexts)
                if (_wcsicmp(twin.GetCategory(i)->GetName(), shown) == 0)
                    twin.ShowContextCategories(twin.GetCategory(i)->GetContextID());
        if (wanted)
            twin.SetActiveCategory(wanted);
        else
            ADD_FAILURE() << "no ribbon category " << narrow(category);
        twin.SetWindowPos(nullptr, 0, 0, 1200, twin.CalcThickness(0), SWP_NOZORDER | SWP_NOACTIVATE);
        twin.RecalcLayout();
        if (wanted)
            found.tab = wanted->GetTabRect();
        if (CMFCRibbonBaseElement* element = twin.FindByID(id, FALSE))
            found.button = element->GetRect();
        else
            ADD_FAILURE() << "no element " << id;
        twin.DestroyWindow();
    }
    host.DestroyWindow();
    return found;
}

// The program, started and ended as a user would; killed when a step fails so nothing is left.
class Korvane {
public:
    ~Korvane()
    {
        if (!pi.hProcess)
            return;
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(pi.hProcess, 99);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    bool start()
    {
        std::wstring line = L"\"" + kvtest::binFolder() + L"korvane.exe\"";
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        if (!kvtest::startProcess(line, false, si, pi))
            return false;
        main = e2e::waitTopWindow(pi.dwProcessId, nullptr, L"Korvane", 60000);
        return main != nullptr;
    }
    DWORD pid() const { return pi.dwProcessId; }
    bool running() const { return WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT; }
    // The exit code, or -99 when it did not end in time.
    int exitCode(DWORD ms = 30000)
    {
        if (WaitForSingleObject(pi.hProcess, ms) != WAIT_OBJECT_0)
            return -99;
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        return int(code);
    }
    HWND main = nullptr;

private:
    PROCESS_INFORMATION pi{};
};

class FirstSteps : public ::testing::Test {
protected:
    Korvane app;

    std::wstring title() const { return windowText(app.main); }
    bool titleHas(const std::wstring& part) const { return title().find(part) != std::wstring::npos; }

    void capture(const wchar_t* step)
    {
        kvtest::WindowCapture shot = kvtest::captureWindow(app.main, std::wstring(L"e2e-") + step);
        EXPECT_FALSE(shot.blank) << narrow(step) << ": " << shot.why;
    }
    void captureBox(HWND box, const wchar_t* step)
    {
        kvtest::captureWindow(box, std::wstring(L"e2e-") + step);
    }

    // Gives the program's main window the keyboard, as a user's click on it would.
    void focusMain() { EXPECT_TRUE(kvtest::takeForeground(app.main)) << "the program did not take the foreground"; }
    // Clicks a window until it holds the keyboard focus: a click that arrives while the program is
    // still busy (or before the window system has given it the foreground) leaves the focus elsewhere,
    // and keys typed then would go there.
    void clickToFocus(HWND window, const RECT& client)
    {
        ASSERT_TRUE(waitFor(
            [&] {
                e2e::clickClientRect(window, client);
                return waitFor([&] { return e2e::hasFocus(window); }, 2000);
            },
            30000))
            << "the window takes no focus";
    }

    // A dialog of the program whose title contains `caption`.
    HWND dialog(const std::wstring& caption) { return e2e::waitTopWindow(app.pid(), L"#32770", caption); }

    HWND results() const
    {
        HWND found = nullptr;
        EnumChildWindows(
            app.main,
            [](HWND h, LPARAM p) -> BOOL {
                wchar_t cls[32];
                GetClassNameW(h, cls, 32);
                if (GetDlgCtrlID(h) == kResultsPage && _wcsicmp(cls, L"ListBox") == 0) {
                    *reinterpret_cast<HWND*>(p) = h;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    }
    // The lines of the Results page, one a line.
    std::wstring resultsText() const
    {
        HWND list = results();
        std::wstring all;
        const int n = list ? int(SendMessageW(list, LB_GETCOUNT, 0, 0)) : 0;
        for (int i = 0; i < n; i++) {
            wchar_t line[1024] = {};
            if (SendMessageW(list, LB_GETTEXTLEN, i, 0) < 1024)
                SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
            all += std::wstring(line) + L"\n";
        }
        return all;
    }
    // The program's top-level windows with the texts of their children, for a failed step.
    std::wstring shownWindows() const
    {
        std::wstring shown;
        for (HWND h : e2e::topWindows(app.pid()))
            shown += windowText(h) + L": " + kvtest::childTexts(h).substr(0, 400) + L"\n";
        return shown;
    }
    // Whether a line of the Results page contains `part`.
    bool resultsHave(const std::wstring& part) const { return resultsText().find(part) != std::wstring::npos; }
    // How many times `part` is on the Results page.
    int resultsCount(const std::wstring& part) const
    {
        const std::wstring all = resultsText();
        int n = 0;
        for (size_t at = all.find(part); at != std::wstring::npos; at = all.find(part, at + part.size()))
            n++;
        return n;
    }

    // Clicks the list line that reads `text` in a list box of another process.
    void clickLine(HWND list, const std::wstring& text)
    {
        const LRESULT at = SendMessageW(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text.c_str()));
        ASSERT_NE(at, LB_ERR) << narrow(text);
        RECT line{};
        SendMessageW(list, LB_GETITEMRECT, WPARAM(at), reinterpret_cast<LPARAM>(&line));
        e2e::clickClientRect(list, line);
        EXPECT_TRUE(waitFor([&] { return SendMessageW(list, LB_GETCURSEL, 0, 0) == at; })) << narrow(text);
    }

    // A button (at any depth) whose text starts with `prefix` (a command link's text goes on with its note).
    static HWND buttonStarting(HWND parent, const std::wstring& prefix)
    {
        std::pair<const std::wstring*, HWND> search{&prefix, nullptr};
        EnumChildWindows(
            parent,
            [](HWND h, LPARAM p) -> BOOL {
                auto* s = reinterpret_cast<std::pair<const std::wstring*, HWND>*>(p);
                wchar_t cls[32];
                GetClassNameW(h, cls, 32);
                if (_wcsicmp(cls, L"Button") != 0 || windowText(h).rfind(*s->first, 0) != 0)
                    return TRUE;
                s->second = h;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.second;
    }

    void clickButton(HWND box, const std::wstring& text)
    {
        HWND button = e2e::findChild(box, L"Button", text);
        ASSERT_NE(button, nullptr) << narrow(text) << " in " << narrow(kvtest::childTexts(box));
        ASSERT_TRUE(waitFor([&] { return IsWindowEnabled(button) != FALSE; })) << narrow(text) << " stays disabled";
        e2e::clickWindow(button);
    }

    // The member list: a visible list box of the program outside its main window.
    bool memberListShown() const
    {
        for (HWND h : e2e::topWindows(app.pid())) {
            if (h == app.main)
                continue;
            wchar_t cls[32];
            GetClassNameW(h, cls, 32);
            if (_wcsicmp(cls, L"ListBox") == 0 || e2e::findChild(h, L"ListBox", L""))
                return true;
        }
        return false;
    }

    // Opens a menu of the main window's menu bar by its access key and chooses an item by its own:
    // "fl" is File > Save All.
    void menuKeys(const std::wstring& keys)
    {
        focusMain();
        e2e::chord({VK_MENU, WORD(towupper(keys[0]))});
        for (size_t i = 1; i < keys.size(); i++) {
            // The menu opens from the program's own loop; a key before its popup is shown would go to
            // the view.
            ASSERT_TRUE(waitFor([&] { return e2e::menusShown(app.pid()) >= i; }))
                << "the menu of \"" << narrow(keys.substr(0, i)) << "\" did not open; shown: " << narrow(shownWindows());
            e2e::chord({WORD(towupper(keys[i]))});
        }
    }


    // The program's question box: captured, then answered by a click on the button.
    void answer(const std::wstring& button, const wchar_t* step)
    {
        HWND box = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (HWND h : e2e::topWindows(app.pid()))
                if (h != app.main && e2e::findChild(h, L"Button", button))
                    box = h;
            return box != nullptr;
        })) << "no question with " << narrow(button) << "; shown: " << narrow(shownWindows()) << "\n"
            << narrow(resultsText());
        captureBox(box, step);
        clickButton(box, button);
        EXPECT_TRUE(waitFor([&] { return !IsWindow(box); })) << "the question stays open";
    }

    // Clicks a combo box and answers its dropped-down list (a top-level window of the program), or
    // null when none drops down.
    HWND dropDown(HWND combo)
    {
        e2e::clickWindow(combo);
        HWND list = nullptr;
        waitFor([&] {
            for (HWND h : e2e::topWindows(app.pid())) {
                wchar_t cls[32];
                GetClassNameW(h, cls, 32);
                if (_wcsicmp(cls, L"ComboLBox") == 0)
                    list = h;
            }
            return list != nullptr;
        }, 5000);
        return list;
    }

    // Ctrl+O, and the path typed into the open dialog; with fileType, that entry of the dialog's file
    // types is picked first (the entry decides which document or agent opens the file).
    void openFile(const std::wstring& path, const std::wstring& fileType = L"")
    {
        e2e::chord({VK_CONTROL, 'O'});
        HWND box = dialog(L"Open");
        ASSERT_NE(box, nullptr) << "no open dialog; shown: " << narrow(shownWindows());
        if (!fileType.empty()) {
            HWND types = GetDlgItem(box, 0x470), name = GetDlgItem(box, 0x47C);
            if (!name)
                name = GetDlgItem(box, 0x480);
            ASSERT_TRUE(types && name) << narrow(kvtest::childTexts(box));
            HWND list = dropDown(types);
            ASSERT_NE(list, nullptr) << "the file types do not drop down";
            clickLine(list, fileType);
            captureBox(box, L"open-file-type");
            e2e::clickWindow(name);
            e2e::chord({VK_HOME});
            e2e::chord({VK_SHIFT, VK_END});
        }
        type(path + L"\r");
    }

    // The file dialog of a first save: the name typed over the proposed one, then Return.
    void saveAs(const std::wstring& path)
    {
        HWND box = dialog(L"Save");
        ASSERT_NE(box, nullptr) << "no save dialog";
        captureBox(box, L"save-as");
        e2e::chord({VK_HOME});
        e2e::chord({VK_SHIFT, VK_END});
        type(path + L"\r");
        EXPECT_TRUE(waitFor([&] { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }))
            << "not written: " << narrow(path);
    }

    // A new script shows its formula function: a header typed in its body and Ctrl+Return (a typed
    // line feed) make the procedure, with the caret in its body.
    void newProcedure(const std::wstring& name)
    {
        e2e::chord({VK_CONTROL, VK_HOME});
        e2e::chord({VK_DOWN});
        type(L"Sub " + name + L"()");
        e2e::chord({VK_CONTROL, VK_RETURN});
    }

    // File > New Document by its keys (Ctrl+Shift+N) or its ribbon button.
    void newBasicScript(const std::wstring& expectedTitle, bool fromRibbon);
    void newDocument(const std::wstring& type, const std::wstring& expectedTitle, bool fromRibbon);
    // shownContexts: the context categories (DRAWING, PATCH) the program shows at that moment.
    void clickRibbon(const wchar_t* category, UINT id, std::initializer_list<const wchar_t*> shownContexts = {});
    void runMainFromMacros() { runFromMacros(L"Main"); }
    void runFromMacros(const std::wstring& function);
};

// File > New Document (Ctrl+Shift+N), the type picked from the list with the mouse.
void FirstSteps::newBasicScript(const std::wstring& expectedTitle, bool fromRibbon)
{
    newDocument(L"Korvane Basic (*.qvb)", expectedTitle, fromRibbon);
}

void FirstSteps::newDocument(const std::wstring& type, const std::wstring& expectedTitle, bool fromRibbon)
{
    focusMain();
    if (fromRibbon)
        clickRibbon(L"Home", ID_FILE_NEW);
    else
        e2e::chord({VK_CONTROL, VK_SHIFT, 'N'});
    HWND box = dialog(L"New");
    ASSERT_NE(box, nullptr) << "no new-document type dialog";
    HWND list = GetDlgItem(box, AFX_IDC_LISTBOX);
    ASSERT_NE(list, nullptr) << narrow(kvtest::childTexts(box));
    clickLine(list, type);
    captureBox(box, L"new-type");
    clickButton(box, L"OK");
    EXPECT_TRUE(waitFor([&] { return titleHas(expectedTitle); })) << narrow(title());
    focusMain(); // the closed dialog's owner does not always get the keyboard back under X
}

// A button of the program's ribbon: its category's tab clicked first, then the button at its left
// part (the arrow of a button with a menu opens the menu).
void FirstSteps::clickRibbon(const wchar_t* category, UINT id, std::initializer_list<const wchar_t*> shownContexts)
{
    HWND ribbon = GetDlgItem(app.main, AFX_IDW_RIBBON_BAR);
    ASSERT_NE(ribbon, nullptr);
    const RibbonPlace place = ribbonPlace(category, id, shownContexts);
    ASSERT_FALSE(IsRectEmpty(&place.tab)) << "the ribbon shows no tab " << narrow(category);
    ASSERT_FALSE(IsRectEmpty(&place.button)) << "the ribbon has no button " << id;
    // Both clicks go to the ribbon's window and are read in turn: the tab's press lays the category's
    // panels out (the ribbon's button-down handler) before the button's press is read.
    e2e::clickClientRect(ribbon, place.tab);
    e2e::clickClientRect(ribbon, RECT{place.button.left, place.button.top, place.button.left + 16, place.button.bottom});
}

// The ribbon's Macros button, then Add (a new list names no macro yet) or the macro's line, and Run.
void FirstSteps::runFromMacros(const std::wstring& function)
{
    clickRibbon(L"Script", ID_MACROS);
    HWND box = dialog(L"Macros");
    ASSERT_NE(box, nullptr) << "no Macros dialog";
    // The function typed into the combo box's edit.
    HWND combo = GetDlgItem(box, IDC_MACROS_FUNCTION);
    HWND edit = combo ? GetWindow(combo, GW_CHILD) : nullptr;
    ASSERT_NE(edit, nullptr) << narrow(kvtest::childTexts(box));
    e2e::clickWindow(edit);
    e2e::chord({VK_HOME});
    e2e::chord({VK_SHIFT, VK_END});
    type(function);
    HWND add = e2e::findChild(box, L"Button", L"&Add");
    ASSERT_NE(add, nullptr) << narrow(kvtest::childTexts(box));
    // A list that names the macro already: its line; else Add, once the typed name has enabled it.
    HWND list = GetDlgItem(box, IDC_MACROS_LIST);
    if (list && SendMessageW(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(function.c_str())) != LB_ERR) {
        clickLine(list, function);
    } else {
        ASSERT_TRUE(waitFor([&] { return IsWindowEnabled(add) != FALSE; })) << "Add stays disabled";
        e2e::clickWindow(add);
    }
    captureBox(box, function == L"Main" ? L"macros" : (L"macros-" + function).c_str());
    clickButton(box, L"&Run");
    EXPECT_TRUE(waitFor([&] { return !IsWindow(box); })) << "the Macros dialog stays open";
}

TEST_F(FirstSteps, NewScriptRunSaveReopenAndExit)
{
    forgetEarlierRuns();
    const std::wstring script = kvtest::profileFile(L"e2e_first.qvb");
    DeleteFileW(script.c_str());
    ASSERT_TRUE(app.start()) << "korvane.exe did not show its main window";
    EXPECT_TRUE(waitFor([&] { return resultsHave(L"loaded"); })) << "start-up did not finish";
    focusMain();
    capture(L"start");

    // The File menu with its commands and keys.
    menuKeys(L"f");
    {
        HWND menu = nullptr;
        EXPECT_TRUE(waitFor([&] { return (menu = FindWindowW(L"#32768", nullptr)) && IsWindowVisible(menu); }))
            << "the File menu did not open";
        if (menu)
            captureBox(menu, L"file-menu");
        e2e::chord({VK_ESCAPE});
        e2e::chord({VK_ESCAPE});
    }

    newBasicScript(L"Basic1", false);
    capture(L"new-script");

    // The Object list above the editor drops down on a click and lists the general section; closed,
    // it keeps the keyboard, and F4 drops it down again.
    {
        HWND object = e2e::findChildById(app.main, 28273);
        ASSERT_NE(object, nullptr) << "no Object list";
        const auto dropped = [&] { return SendMessageW(object, CB_GETDROPPEDSTATE, 0, 0) != 0; };
        EXPECT_NE(dropDown(object), nullptr) << "the Object list did not drop down";
        capture(L"object-list");
        e2e::chord({VK_ESCAPE});
        EXPECT_TRUE(waitFor([&] { return !dropped(); })) << "Escape left the Object list open";
        e2e::chord({VK_F4});
        EXPECT_TRUE(waitFor(dropped)) << "F4 did not drop the Object list down";
        e2e::chord({VK_ESCAPE});
        // Back to the editor, as a user's click in the text.
        HWND editor = e2e::findChildById(app.main, IDC_QSVIEW_EDIT);
        ASSERT_NE(editor, nullptr) << "no script editor";
        e2e::clickWindow(editor);
    }

    // A procedure typed with the member list: "App." opens it, each "." or space takes the chosen
    // member (History, Results, Prompt), so the line reads App.History.Results.Prompt "...".
    newProcedure(L"Main");
    type(L"App.");
    EXPECT_TRUE(waitFor([&] { return memberListShown(); })) << "no member list after App.";
    capture(L"member-list");
    type(L"Hi.Re.Pro \"e2e says hello\"\r");
    // Return with the list open takes the member without breaking the line; a second Return breaks it.
    type(L"App.History.Results.Act\r");
    EXPECT_TRUE(waitFor([&] { return !memberListShown(); })) << "Return left the member list open";
    type(L"\r");
    capture(L"procedure-typed");

    // F5 runs the procedure the caret is in; its line reaches the Results page.
    e2e::chord({VK_UP});
    e2e::chord({VK_F5});
    EXPECT_TRUE(waitFor([&] { return resultsHave(L"e2e says hello"); })) << "F5: the Results page lacks the script's line";
    capture(L"results");

    // The Script tab's Run runs Main once more: a second line.
    clickRibbon(L"Script", ID_QS_SCRIPT_RUN);
    EXPECT_TRUE(waitFor([&] { return resultsCount(L"e2e says hello") == 2; })) << "Run on the ribbon: " << narrow(resultsText());
    capture(L"ribbon-run");

    // Ctrl+S of a new script asks for its name.
    focusMain();
    e2e::chord({VK_CONTROL, 'S'});
    saveAs(script);
    EXPECT_TRUE(waitFor([&] { return titleHas(L"e2e_first"); })) << narrow(title());
    EXPECT_TRUE(fileHas(script, L"App.History.Results.Prompt \"e2e says hello\""));
    EXPECT_TRUE(fileHas(script, L"App.History.Results.Activate\r\n")) << "the completed line lost its break";
    capture(L"saved");

    // A change, then File > Close: the program asks whether to save it, and Yes writes it.
    type(L"' second thoughts");
    menuKeys(L"fc");
    answer(L"&Yes", L"close-question");
    EXPECT_TRUE(waitFor([&] { return !titleHas(L"e2e_first"); })) << narrow(title());
    EXPECT_TRUE(fileHas(script, L"' second thoughts"));
    capture(L"closed");

    // Open it again from the recent files at the foot of the File menu.
    menuKeys(L"f1");
    EXPECT_TRUE(waitFor([&] { return titleHas(L"e2e_first"); })) << narrow(title());
    capture(L"reopened");

    // A text document, a grid (Ctrl+N), a drawing patch (the ribbon's New Patch), then a second script
    // that counts the open documents through App.Documents (For Each and Count), run from the ribbon's
    // Macros dialog; the script stays unsaved.
    newDocument(L"Korvane Text (*.qvt)", L"Text", false);
    focusMain();
    e2e::chord({VK_CONTROL, 'N'});
    EXPECT_TRUE(waitFor([&] { return e2e::findChildById(app.main, 3301) != nullptr; })) << "no new grid: " << narrow(title());
    const std::wstring gridTitle = title();
    clickRibbon(L"Home", ID_FILE_NEWPATCH, {L"DRAWING"});
    EXPECT_TRUE(waitFor([&] { return title() != gridTitle; })) << "no new patch: " << narrow(title());
    newBasicScript(L"Basic", true);
    newProcedure(L"Main");
    type(L"Dim d, n\rFor Each d In App.Documents\r\rn = n + 1\rNext\r"
         L"App.History.Results.Prompt \"documents: \" & CStr(App.Documents.Count) & \" listed: \" & CStr(n)\r"
         L"MsgBox \"counted\"\r");
    runMainFromMacros();
    EXPECT_TRUE(waitFor([&] { return resultsHave(L"documents: "); })) << "the Results page lacks the count";
    EXPECT_TRUE(resultsHave(L"documents: 5 listed: 5")) << "the two scripts, the text, the grid and the patch: "
                                                         << narrow(resultsText());
    capture(L"documents");
    // The script's MsgBox, given no title, bears the program's name.
    HWND box = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (HWND h : e2e::topWindows(app.pid()))
            if (h != app.main && e2e::findChild(h, L"Static", L"counted"))
                box = h;
        return box != nullptr;
    })) << "no MsgBox; shown: " << narrow(shownWindows());
    EXPECT_EQ(windowText(box), L"Korvane");
    captureBox(box, L"script-msgbox");
    clickButton(box, L"OK");
    EXPECT_TRUE(waitFor([&] { return !IsWindow(box); })) << "the MsgBox stays open";

    // File > Exit with the changed script: Cancel keeps the program, No ends it without saving.
    menuKeys(L"fx");
    answer(L"Cancel", L"exit-question");
    EXPECT_TRUE(app.running()) << "Cancel ended the program";
    EXPECT_TRUE(titleHas(L"Basic2*")) << narrow(title());
    capture(L"exit-cancelled");
    menuKeys(L"fx");
    answer(L"&No", L"exit-no");
    EXPECT_EQ(app.exitCode(), 0);
}

// A grid snapshot opened with Ctrl+O and its file dialog, a cell typed into, undone, typed again,
// sorted and searched through the grid's menus, saved with Ctrl+S over the same file, closed from the
// File menu without a question and opened again from the recent files.
TEST_F(FirstSteps, GridSnapshotOpenEditSaveClose)
{
    forgetEarlierRuns();
    const std::wstring grid = kvtest::profileFile(L"e2e_grid.kvg");
    ASSERT_TRUE(CopyFileW(kvtest::testData(L"tests\\fixtures\\griddoc\\small-packed.kvg").c_str(), grid.c_str(), FALSE));
    const std::string before = kvtest::readFileBytes(grid);
    ASSERT_TRUE(app.start()) << "korvane.exe did not show its main window";
    EXPECT_TRUE(waitFor([&] { return resultsHave(L"loaded"); })) << "start-up did not finish";
    focusMain();

    openFile(grid);
    ASSERT_TRUE(waitFor([&] { return titleHas(L"e2e_grid"); })) << narrow(title());
    HWND cells = e2e::findChildById(app.main, 3301);
    ASSERT_NE(cells, nullptr) << "no grid window";
    capture(L"grid-open");

    // The first data cell (past the row and column headings), then typed text and Return.
    RECT r{};
    GetClientRect(cells, &r);
    clickToFocus(cells, RECT{r.left + 60, r.top + 24, r.left + 100, r.top + 40});
    type(L"e2e\r");
    EXPECT_TRUE(waitFor([&] { return titleHas(L"*"); })) << "the edit did not change the grid: " << narrow(title());
    capture(L"grid-edited");

    // Ctrl+Z takes the edit back (nothing left to undo: unchanged again); typed once more, it stays.
    e2e::chord({VK_ESCAPE});
    e2e::chord({VK_CONTROL, 'Z'});
    EXPECT_TRUE(waitFor([&] { return !titleHas(L"*"); })) << "Ctrl+Z did not undo the edit: " << narrow(title());
    capture(L"grid-undone");
    clickToFocus(cells, RECT{r.left + 60, r.top + 24, r.left + 100, r.top + 40});
    type(L"e2e\r");
    EXPECT_TRUE(waitFor([&] { return titleHas(L"*"); })) << narrow(title());
    e2e::chord({VK_ESCAPE});

    // Data > Sort... on the current (Name) column, its dialog taken with Return: "a\nb" comes first.
    menuKeys(L"ds");
    HWND sort = dialog(L"Sort - [Name]");
    ASSERT_NE(sort, nullptr) << "no sort dialog";
    captureBox(sort, L"grid-sort");
    type(L"\r");
    EXPECT_TRUE(waitFor([&] { return !IsWindow(sort); })) << "the sort dialog stays open";
    capture(L"grid-sorted");

    // Search > Find all Cols: the typed text is found in the row the sort moved it to.
    menuKeys(L"sa");
    HWND find = dialog(L"Find All Columns");
    ASSERT_NE(find, nullptr) << "no find dialog";
    e2e::chord({VK_HOME});
    e2e::chord({VK_SHIFT, VK_END});
    type(L"e2e");
    clickButton(find, L"&Find Next");
    EXPECT_TRUE(waitFor([&] { return resultsHave(L"search found: e2e"); })) << "nothing found";
    EXPECT_TRUE(resultsHave(L"(2, 1) search found: e2e")) << "not sorted into the second row";
    captureBox(find, L"grid-find");
    e2e::chord({VK_ESCAPE});
    EXPECT_TRUE(waitFor([&] { return !IsWindow(find) || !IsWindowVisible(find); })) << "the find dialog stays open";
    capture(L"grid-found");

    focusMain();
    e2e::chord({VK_CONTROL, 'S'});
    EXPECT_TRUE(waitFor([&] { return !titleHas(L"*"); })) << narrow(title());
    EXPECT_NE(before, kvtest::readFileBytes(grid)) << "the snapshot file was not written";
    capture(L"grid-saved");

    menuKeys(L"fc");
    EXPECT_TRUE(waitFor([&] { return !titleHas(L"e2e_grid"); })) << narrow(title());
    menuKeys(L"f1");
    EXPECT_TRUE(waitFor([&] { return titleHas(L"e2e_grid"); })) << narrow(title());
    capture(L"grid-reopened");

    menuKeys(L"fx");
    EXPECT_EQ(app.exitCode(), 0);
    DeleteFileW(grid.c_str());
}


// A drawing opened through File > Open (a shared sample DXF, read by the drawing agent), a cell typed
// into and written back with Data > Write (the agent's question answered Yes); then a patch of two
// versions of a plan opened and merged into a grid with the PATCH tab's Merge.
TEST_F(FirstSteps, DrawingOpenEditWriteAndPatchMerge)
{
    forgetEarlierRuns();
    const std::wstring drawing = kvtest::profileFile(L"e2e_drawing.dxf");
    // The write keeps the first older DXF as "-bak" and only removes later ones: one left by an earlier
    // run would make this write a removal, which the test's own poll of the file can hold up.
    const std::wstring backup = drawing + L"-bak";
    DeleteFileW(backup.c_str());
    ASSERT_TRUE(CopyFileW((kvtest::samplesFolder() + L"ezdxf\\examples_dxf\\text.dxf").c_str(), drawing.c_str(), FALSE));
    SetFileAttributesW(drawing.c_str(), FILE_ATTRIBUTE_NORMAL);
    const std::wstring base = kvtest::profileFile(L"e2e_plan-A.dxf"), edited = kvtest::profileFile(L"e2e_plan-B.dxf"),
                       patch = kvtest::profileFile(L"e2e_plan.dwp");
    ASSERT_TRUE(CopyFileW(kvtest::testData(L"tests\\edit\\docs\\plan-A.dxf").c_str(), base.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(kvtest::testData(L"tests\\edit\\docs\\plan-B.dxf").c_str(), edited.c_str(), FALSE));
    {
        IRbl rows, columns;
        ASSERT_TRUE(DxfFileAgent::writePatch(base.c_str(), edited.c_str(), patch.c_str(), &rows, &columns));
    }
    const std::string before = kvtest::readFileBytes(drawing);
    ASSERT_TRUE(app.start()) << "korvane.exe did not show its main window";
    EXPECT_TRUE(waitFor([&] { return resultsHave(L"loaded"); })) << "start-up did not finish";
    focusMain();

    openFile(drawing, L"Drawing - AutoCAD DXF (*.dxf)");
    if (!waitFor([&] { return titleHas(L"e2e_drawing"); }, 60000)) {
        capture(L"drawing-not-open");
        FAIL() << narrow(title()) << "\n" << narrow(resultsText()) << "\nwindows:\n" << narrow(shownWindows());
    }
    HWND cells = e2e::findChildById(app.main, 3301);
    ASSERT_NE(cells, nullptr) << "no grid window";
    capture(L"drawing-open");

    // Row 5 (rows 18 high: the grid font's 13 and 5), column "1" (past the row headings and the computed
    // "line" and "0" columns): the value of $LASTSAVEDBY, which any text may take.
    e2e::clickClientRect(cells, RECT{200, 94, 250, 106});
    type(L"e2e\r");
    EXPECT_TRUE(waitFor([&] { return titleHas(L"*"); })) << "the edit did not change the grid: " << narrow(title());
    e2e::chord({VK_ESCAPE});
    capture(L"drawing-edited");

    // Data > Write Data by its key (Ctrl+W; its menu letter W is also that of Reload Rows above it):
    // asked first (it writes over the DXF), the DXF is written and then shown, here where no AutoCAD
    // is set up, with a box saying so.
    focusMain();
    e2e::chord({VK_CONTROL, 'W'});
    answer(L"&Yes", L"drawing-write-question");
    EXPECT_TRUE(waitFor([&] { return readWhileWritten(drawing).find("e2e") != std::string::npos; }, 60000))
        << "the drawing was not written: " << narrow(shownWindows()) << "\n" << narrow(resultsText());
    capture(L"drawing-written");
    for (HWND h : e2e::topWindows(app.pid()))
        if (h != app.main && e2e::findChild(h, L"Button", L"OK")) {
            captureBox(h, L"drawing-shown");
            clickButton(h, L"OK");
        }

    // The patch opens as a text document; Merge puts the merged drawing into a new grid.
    focusMain();
    openFile(patch, L"Drawing patch (*.dwp)");
    // Two cores running other tests beside this one may take a while to read and show it.
    ASSERT_TRUE(waitFor([&] { return titleHas(L"e2e_plan.dwp"); }, 60000))
        << narrow(title()) << "; shown: " << narrow(shownWindows()) << "\n" << narrow(resultsText());
    capture(L"patch-open");
    clickRibbon(L"PATCH", 41424, {L"DRAWING", L"PATCH"});
    EXPECT_TRUE(waitFor([&] { return titleHas(L"e2e_plan-merged"); }, 60000)) << narrow(title());
    EXPECT_FALSE(resultsHave(L"Cannot merge")) << "the drawing agent was not reached";
    capture(L"patch-merged");

    // The merged grid is saved nowhere: the program asks before it ends (No), as it may for the
    // written drawing's grid.
    menuKeys(L"fx");
    for (int question = 0; question < 3 && app.exitCode(5000) == -99; question++)
        answer(L"&No", L"drawing-exit-question");
    EXPECT_EQ(app.exitCode(), 0);
    for (const std::wstring& file : {drawing, backup, base, edited, patch})
        DeleteFileW(file.c_str());
}

// The test data agent (tests/dataengine) in the program's Agent folder while a test runs: the program
// ships no data agent of its own.
class DataAgentInstalled {
public:
    DataAgentInstalled() : m_target(kvtest::binFolder() + L"Agent\\korvane-tableagent.ulk")
    {
        m_ok = CopyFileW((kvtest::binFolder() + L"..\\tests\\tableroad\\korvane-tableagent.ulk").c_str(),
                         m_target.c_str(), FALSE) != 0;
    }
    ~DataAgentInstalled() { DeleteFileW(m_target.c_str()); }
    DataAgentInstalled(const DataAgentInstalled&) = delete;
    DataAgentInstalled& operator=(const DataAgentInstalled&) = delete;
    bool ok() const { return m_ok; }

private:
    std::wstring m_target;
    bool m_ok = false;
};

// A table's names by id, joined by ",".
std::string tableNames(kvtest::Connection& db)
{
    std::string names;
    SQLHSTMT stmt = db.statement();
    if (!SQL_SUCCEEDED(SQLExecDirectW(stmt, kvtest::sqlText(L"SELECT name FROM e2e_people ORDER BY id"), SQL_NTS)))
        return kvtest::diagnostics(SQL_HANDLE_STMT, stmt);
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        std::string error;
        const auto name = kvtest::fetchPieces<wchar_t>(stmt, 1, SQL_C_WCHAR, error);
        if (!names.empty()) names += ',';
        names += name ? narrow(*name) : error;
    }
    return names;
}

// A SQLite table opened as a grid through the test data agent by a stored macro (opened with Ctrl+O
// and run with the Script tab's Run: no menu opens a table without the program's own agent), a cell
// typed into, and the grid written back by its Data Write, which the macro's WriteBack calls, run from
// the Script tab's Macros (the Data menu's Write Data and its key serve drawings only).
TEST_F(FirstSteps, SqliteTableOpenEditWrite)
{
    forgetEarlierRuns();
    const std::wstring database = kvtest::profileFile(L"e2e_table.db"), macro = kvtest::profileFile(L"e2e_table.qvb");
    DeleteFileW(database.c_str());
    // The test's connection gives the host's driver the host's path, the macro the Windows path.
    kvtest::Connection db;
    ASSERT_EQ("", db.open(kvtest::sqliteSource(database).connectString()));
    ASSERT_EQ("", db.run(L"DROP TABLE IF EXISTS e2e_people"));
    ASSERT_EQ("", db.run(L"CREATE TABLE e2e_people (id INTEGER PRIMARY KEY, name VARCHAR(20), amount REAL)"));
    ASSERT_EQ("", db.run(L"INSERT INTO e2e_people VALUES (1, 'Ada', 2.5), (2, 'Bob', NULL), (3, 'Cy', 7)"));
    const std::wstring connect = L"Provider=MSDASQL;Extended Properties=\"\"DRIVER=SQLite3;Database=" + database + L"\"\"";
    kvtest::writeScriptModule(macro, (L"Sub Main\r\n    App.Agent \"OleDb\", \"Open\", \"" + connect +
                                      L"\", \"e2e_people\"\r\nEnd Sub\r\n"
                                      L"Sub WriteBack\r\n    Dim d\r\n    For Each d In App.Documents\r\n"
                                      L"        If InStr(d.Name, \"e2e_table\") = 0 Then d.DataWrite 1\r\n"
                                      L"    Next\r\nEnd Sub\r\n").c_str(), false);
    DataAgentInstalled agent;
    ASSERT_TRUE(agent.ok());
    ASSERT_TRUE(app.start()) << "korvane.exe did not show its main window";
    EXPECT_TRUE(waitFor([&] { return resultsHave(L"loaded"); })) << "start-up did not finish";
    focusMain();

    openFile(macro, L"Korvane Basic (*.qvb)");
    if (!waitFor([&] { return titleHas(L"e2e_table"); })) {
        capture(L"table-macro-not-open");
        FAIL() << narrow(title()) << "\n" << narrow(resultsText()) << "\nwindows:\n" << narrow(shownWindows());
    }
    capture(L"table-macro");
    clickRibbon(L"Script", ID_QS_SCRIPT_RUN);
    HWND cells = nullptr;
    if (!waitFor([&] { return (cells = e2e::findChildById(app.main, 3301)) != nullptr; })) {
        capture(L"table-not-open");
        FAIL() << narrow(title()) << "\n" << narrow(resultsText()) << "\nwindows:\n" << narrow(shownWindows());
    }
    capture(L"table-open");

    // The first row's first data cell (the id), then one to the right (the name), typed over.
    RECT r{};
    GetClientRect(cells, &r);
    e2e::clickClientRect(cells, RECT{r.left + 60, r.top + 24, r.left + 100, r.top + 40});
    e2e::chord({VK_RIGHT});
    type(L"e2e\r");
    e2e::chord({VK_ESCAPE});
    capture(L"table-edited");
    EXPECT_EQ("Ada,Bob,Cy", tableNames(db)) << "written before Data Write";

    // Ctrl+F6 brings the macro back to the front; its WriteBack writes the grid.
    focusMain();
    e2e::chord({VK_CONTROL, VK_F6});
    ASSERT_TRUE(waitFor([&] { return titleHas(L"e2e_table"); })) << narrow(title());
    runFromMacros(L"WriteBack");
    EXPECT_TRUE(waitFor([&] { return tableNames(db) == "e2e,Bob,Cy"; }, 30000))
        << tableNames(db) << "\n" << narrow(resultsText()) << "\n" << narrow(shownWindows());
    focusMain();
    e2e::chord({VK_CONTROL, VK_F6});
    EXPECT_TRUE(waitFor([&] { return !titleHas(L"e2e_table"); })) << narrow(title());
    capture(L"table-written");

    // The grid, new to the program, is offered for saving: No.
    menuKeys(L"fx");
    for (int question = 0; question < 3 && app.exitCode(5000) == -99; question++)
        answer(L"&No", L"table-exit-question");
    EXPECT_EQ(app.exitCode(), 0);
    DeleteFileW(macro.c_str());
    DeleteFileW(database.c_str());
}

// A user's project shared with a second member through a folder central, synced from the ribbon's Sync:
// the elevation question answered Yes, the Sync Central task dialog's "Sync Now" clicked, and the
// second member's change arrives in the user's drawing.
TEST_F(FirstSteps, SyncCentralBringsAnotherMembersChange)
{
    forgetEarlierRuns();
    kvtest::TempFolder temp;
    // The engine's git must not read a git configuration of this machine; the program inherits HOME.
    put(temp.path() + L".gitconfig", "[core]\n\tautocrlf = false\n");
    const HomeFolder home(temp.path());
    CiMoxelDwgEngine::sKvHistoryDocs = (temp.path() + L"history\\").c_str();
    // The drawings are bytes, not drawings: no converter is asked to export them.
    CiMoxelDwgEngine::sAcCoreExe.Empty();
    CiMoxelDwgEngine::bDbx = 0;

    // Set up with the engine's own calls (Manage Projects asks the profile service for the account, out
    // of reach here): Anna, the user, starts the workshare; Ben joins and shares his change.
    const std::wstring central = temp.path() + L"central\\plans.git";
    const Member anna = join(temp, L"Anna", central), ben = join(temp, L"Ben", central);
    put(anna.tracked + L"a.dwg", "a by Anna");
    ASSERT_EQ(syncAs(anna, central), 1);
    ASSERT_GE(syncAs(ben, central), 1);
    ASSERT_EQ(kvtest::readFileBytes(ben.tracked + L"a.dwg"), "a by Anna");
    put(ben.tracked + L"a.dwg", "a changed by Ben");
    ASSERT_EQ(syncAs(ben, central), 1);

    // The program works in Anna's local repository root.
    EngineSettings settings;
    ASSERT_TRUE(settings.set(L"KvFolder", anna.root));
    ASSERT_TRUE(settings.set(L"KvHistoryDocs", temp.path() + L"history\\"));
    ASSERT_TRUE(settings.set(L"KvWorkshareProjects", temp.path() + L"Anna\\"));
    ASSERT_TRUE(settings.set(L"AcCoreExe", L""));
    // The account profile service is out of reach: a refusing port of this machine stands for it.
    ASSERT_TRUE(settings.set(L"KvProfileService", kvtest::refusingAddress()));
    ASSERT_TRUE(app.start()) << "korvane.exe did not show its main window";
    EXPECT_TRUE(waitFor([&] { return resultsHave(L"loaded"); })) << "start-up did not finish";
    focusMain();

    // Wine runs every process elevated: Sync Central asks first, and Yes goes on.
    clickRibbon(L"Home", ID_SYNC_CENTRAL);
    EXPECT_TRUE(waitFor([&] { return shownWindows().find(L"Run as Administrator warning") != std::wstring::npos; }))
        << narrow(shownWindows());
    answer(L"&Yes", L"sync-elevated");

    HWND box = nullptr, syncNow = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (HWND h : e2e::topWindows(app.pid()))
            if (h != app.main && (syncNow = buttonStarting(h, L"Sync Now")))
                box = h;
        return box != nullptr;
    })) << "no Sync Central; shown: " << narrow(shownWindows()) << "\n" << narrow(resultsText());
    EXPECT_NE(kvtest::childTexts(box).find(L"You are tracking 1 project folders."), std::wstring::npos)
        << narrow(kvtest::childTexts(box));
    captureBox(box, L"sync-central");
    e2e::clickWindow(syncNow);
    EXPECT_TRUE(waitFor([&] { return !IsWindow(box); }, 60000)) << "Sync Central stays open";
    EXPECT_EQ(kvtest::readFileBytes(anna.tracked + L"a.dwg"), "a changed by Ben")
        << narrow(shownWindows()) << "\n" << narrow(resultsText());
    EXPECT_TRUE(resultsHave(L"Sync complete (workshare updates) (1 projects)")) << narrow(resultsText());
    capture(L"sync-done");

    menuKeys(L"fx");
    if (app.exitCode(5000) == -99)
        answer(L"&No", L"sync-exit-question");
    EXPECT_EQ(app.exitCode(), 0);
}

} // namespace
