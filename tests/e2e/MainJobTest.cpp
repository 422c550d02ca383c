// The main job through the built korvane.exe, driven by real input only (keys and clicks through
// SendInput): two versions of a floor plan compared, their patch made and opened, the patch merged
// into a third version whose changes meet it in a conflict, the conflict seen, and the merged drawing
// written as a DWG and as a DXF. The drawings are made by python3-ezdxf (make_mainjob.py); the
// written ones stay in build\tests\e2e-mainjob\walk\ for the python3-ezdxf check (check_mainjob.py).
// Each step saves build\captures\e2e-main-<step>.png.
#include "kvafx.h"
#include "CiMoxelMainFrameIds.h"
#include "ChildTexts.h"
#include "RealInput.h"
#include "TestSupport.h"
#include "WindowCapture.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

// A namespace of its own: the test program is built as one unit with the other walks.
namespace e2emain {

using e2e::narrow;
using e2e::type;
using e2e::waitFor;
using e2e::windowText;

constexpr int kResultsPage = 0;  // the output pane's Results list, by its control id
constexpr int kGridWindow = 3301; // a grid document's cells
// The grid document's commands that the walk reaches by the ribbon.
constexpr UINT kCompare = 40989, kMerge = 41007;
constexpr int kLinkFile = 3001; // the Drawing Link dialog's Drawing box

std::wstring versions()
{
    wchar_t full[MAX_PATH] = {};
    GetFullPathNameW((kvtest::binFolder() + L"..\\tests\\e2e-mainjob\\").c_str(), MAX_PATH, full, nullptr);
    return full;
}

// The text of another program's control (an edit answers WM_GETTEXT, not GetWindowText).
std::wstring controlText(HWND control)
{
    wchar_t text[1024] = {};
    SendMessageW(control, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
    return text;
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Removes a folder and everything in it (the walk's files of an earlier run).
void removeTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(folder + name + L"\\");
            else {
                SetFileAttributesW((folder + name).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW((folder + name).c_str());
            }
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

// A registry value of the program, set for the test and put back afterwards as it was.
class ProgramSetting {
public:
    ProgramSetting(const wchar_t* section, const wchar_t* name, const std::wstring& value)
        : m_key(std::wstring(L"Software\\tarnwick\\korvane\\3.2\\") + section), m_name(name)
    {
        wchar_t old[1024] = {};
        DWORD size = sizeof(old) - sizeof(wchar_t);
        m_had = RegGetValueW(HKEY_CURRENT_USER, m_key.c_str(), name, RRF_RT_REG_SZ, nullptr, old, &size) == ERROR_SUCCESS;
        m_old = old;
        RegSetKeyValueW(HKEY_CURRENT_USER, m_key.c_str(), name, REG_SZ, value.c_str(),
                        DWORD((value.size() + 1) * sizeof(wchar_t)));
    }
    ~ProgramSetting()
    {
        if (m_had)
            RegSetKeyValueW(HKEY_CURRENT_USER, m_key.c_str(), m_name.c_str(), REG_SZ, m_old.c_str(),
                            DWORD((m_old.size() + 1) * sizeof(wchar_t)));
        else
            RegDeleteKeyValueW(HKEY_CURRENT_USER, m_key.c_str(), m_name.c_str());
    }
    ProgramSetting(const ProgramSetting&) = delete;
    ProgramSetting& operator=(const ProgramSetting&) = delete;

private:
    std::wstring m_key, m_name, m_old;
    bool m_had = false;
};

// Where the program's ribbon shows a category's tab and, with that category active, an element: the
// test lays out the program's own ribbon resource with the framework's ribbon, which places every
// element as the program does, with the context categories (DRAWING, PATCH) the program shows.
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

class MainJob : public ::testing::Test {
protected:
    ~MainJob() override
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
        // A fresh user: no recent files left by an earlier run.
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\tarnwick\\korvane\\3.2\\Recent File List");
        const std::wstring line = L"\"" + kvtest::binFolder() + L"korvane.exe\"";
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        if (!kvtest::startProcess(line, false, si, pi))
            return false;
        // The main window is the one with the ribbon; start-up has ended when its Results page says so.
        return waitFor(
            [&] {
                if (!main || !IsWindow(main) || !GetDlgItem(main, AFX_IDW_RIBBON_BAR)) {
                    main = nullptr;
                    for (HWND h : e2e::topWindows(pid()))
                        if (windowText(h).find(L"Korvane") != std::wstring::npos && GetDlgItem(h, AFX_IDW_RIBBON_BAR))
                            main = h;
                }
                return main && resultsHave(L"loaded");
            },
            60000);
    }
    DWORD pid() const { return pi.dwProcessId; }
    // The exit code, or -99 when the program did not end in time.
    int exitCode(DWORD ms = 30000)
    {
        if (WaitForSingleObject(pi.hProcess, ms) != WAIT_OBJECT_0)
            return -99;
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        return int(code);
    }

    std::wstring title() const { return windowText(main); }
    bool titleHas(const std::wstring& part) const { return title().find(part) != std::wstring::npos; }

    void capture(const wchar_t* step)
    {
        kvtest::WindowCapture shot = kvtest::captureWindow(main, std::wstring(L"e2e-main-") + step);
        EXPECT_FALSE(shot.blank) << narrow(step) << ": " << shot.why;
    }
    void captureBox(HWND box, const wchar_t* step) { kvtest::captureWindow(box, std::wstring(L"e2e-main-") + step); }
    // The main window given the keyboard, as a user's click on it would; a dialog just closed may
    // hand the focus back late under load, so it is asked again.
    void focusMain()
    {
        bool taken = false;
        for (int attempt = 0; attempt < 5 && !taken; attempt++)
            taken = kvtest::takeForeground(main);
        EXPECT_TRUE(taken) << "the program did not take the foreground";
    }

    // The lines of the Results page, one a line.
    std::wstring resultsText() const
    {
        HWND list = nullptr;
        EnumChildWindows(
            main,
            [](HWND h, LPARAM p) -> BOOL {
                wchar_t cls[32];
                GetClassNameW(h, cls, 32);
                if (GetDlgCtrlID(h) == kResultsPage && _wcsicmp(cls, L"ListBox") == 0) {
                    *reinterpret_cast<HWND*>(p) = h;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&list));
        std::wstring all;
        const int n = list ? int(SendMessageW(list, LB_GETCOUNT, 0, 0)) : 0;
        for (int i = 0; i < n; i++) {
            std::wstring line(size_t(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
            SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
            all += line.c_str() + std::wstring(L"\n");
        }
        return all;
    }
    bool resultsHave(const std::wstring& part) const { return resultsText().find(part) != std::wstring::npos; }
    // The program's top-level windows with the texts of their children, for a failed step.
    std::wstring shownWindows() const
    {
        std::wstring shown;
        for (HWND h : e2e::topWindows(pid()))
            shown += windowText(h) + L": " + kvtest::childTexts(h).substr(0, 600) + L"\n";
        return shown;
    }
    std::string state() const { return narrow(title() + L"\n" + shownWindows() + L"\n" + resultsText()); }

    // A box of the program (not its main window) that holds a button with the text; null when none
    // comes in time.
    HWND boxWith(const std::wstring& button, DWORD ms = 20000) const
    {
        HWND box = nullptr;
        waitFor(
            [&] {
                for (HWND h : e2e::topWindows(pid()))
                    if (h != main && e2e::findChild(h, L"Button", button))
                        box = h;
                return box != nullptr;
            },
            ms);
        return box;
    }
    void clickButton(HWND box, const std::wstring& text)
    {
        HWND button = e2e::findChild(box, L"Button", text);
        ASSERT_NE(button, nullptr) << narrow(text) << " in " << narrow(kvtest::childTexts(box));
        ASSERT_TRUE(waitFor([&] { return IsWindowEnabled(button) != FALSE; }, 5000)) << narrow(text) << " stays disabled";
        e2e::clickWindow(button);
    }
    // The program's question: captured, then answered by a click on the button.
    void answer(const std::wstring& button, const wchar_t* step)
    {
        HWND box = boxWith(button);
        ASSERT_NE(box, nullptr) << "no question with " << narrow(button) << "; " << state();
        captureBox(box, step);
        clickButton(box, button);
        EXPECT_TRUE(waitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 10000)) << "the question stays open";
    }

    // Opens a menu of the main window's menu bar by its access key and chooses items by theirs.
    void menuKeys(const std::wstring& keys)
    {
        focusMain();
        e2e::chord({VK_MENU, WORD(towupper(keys[0]))});
        for (size_t i = 1; i < keys.size(); i++) {
            // The menu opens from the program's own loop; a key before its popup is shown would go to
            // the view.
            ASSERT_TRUE(e2e::waitFor([&] { return e2e::menusShown(pid()) >= i; }))
                << "the menu of \"" << narrow(keys.substr(0, i)) << "\" did not open";
            e2e::chord({WORD(towupper(keys[i]))});
        }
    }

    // A button of the program's ribbon: its category's tab clicked first, then the button's left part.
    void clickRibbon(const wchar_t* category, UINT id, std::initializer_list<const wchar_t*> shownContexts = {})
    {
        HWND ribbon = GetDlgItem(main, AFX_IDW_RIBBON_BAR);
        ASSERT_NE(ribbon, nullptr);
        const RibbonPlace place = ribbonPlace(category, id, shownContexts);
        ASSERT_FALSE(IsRectEmpty(&place.tab)) << "the ribbon shows no tab " << narrow(category);
        ASSERT_FALSE(IsRectEmpty(&place.button)) << "the ribbon has no button " << id;
        focusMain();
        e2e::clickClientRect(ribbon, place.tab);
        Sleep(300); // the category's panels are laid out and painted by the program's own loop
        e2e::clickClientRect(ribbon, RECT{place.button.left, place.button.top, place.button.left + 16, place.button.bottom});
    }

    // A file dialog of the program: the path typed over the proposed name, then Return; with fileType,
    // that entry of the dialog's file types is picked first.
    void fileDialog(const wchar_t* caption, const std::wstring& path, const wchar_t* step,
                    const std::wstring& fileType = L"")
    {
        HWND box = e2e::waitTopWindow(pid(), L"#32770", caption);
        ASSERT_NE(box, nullptr) << "no file dialog " << narrow(caption) << "; " << state();
        if (!fileType.empty())
            pickFileType(box, fileType);
        HWND name = GetDlgItem(box, 0x47C);
        if (!name)
            name = GetDlgItem(box, 0x480);
        ASSERT_NE(name, nullptr) << narrow(kvtest::childTexts(box));
        e2e::clickWindow(name);
        e2e::chord({VK_HOME});
        e2e::chord({VK_SHIFT, VK_END});
        type(path);
        captureBox(box, step);
        type(L"\r");
        EXPECT_TRUE(waitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 10000)) << "the file dialog stays open";
    }
    void pickFileType(HWND box, const std::wstring& fileType)
    {
        HWND types = GetDlgItem(box, 0x470);
        ASSERT_NE(types, nullptr) << narrow(kvtest::childTexts(box));
        e2e::clickWindow(types);
        HWND list = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (HWND h : e2e::topWindows(pid())) {
                wchar_t cls[32];
                GetClassNameW(h, cls, 32);
                if (_wcsicmp(cls, L"ComboLBox") == 0)
                    list = h;
            }
            return list != nullptr;
        }, 5000)) << "the file types do not drop down";
        const LRESULT at = SendMessageW(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(fileType.c_str()));
        ASSERT_NE(at, LB_ERR) << narrow(fileType);
        RECT line{};
        SendMessageW(list, LB_GETITEMRECT, WPARAM(at), reinterpret_cast<LPARAM>(&line));
        e2e::clickClientRect(list, line);
        EXPECT_TRUE(waitFor([&] { return SendMessageW(types, CB_GETCURSEL, 0, 0) == at; }, 5000)) << narrow(fileType);
    }
    // Ctrl+O and the drawing's path, read by the drawing agent as a DXF.
    void openDrawing(const std::wstring& path, const std::wstring& expectedTitle, const wchar_t* step)
    {
        focusMain();
        e2e::chord({VK_CONTROL, 'O'});
        fileDialog(L"Open", path, step, L"Drawing - AutoCAD DXF (*.dxf)");
        ASSERT_TRUE(waitFor([&] { return titleHas(expectedTitle) && e2e::findChildById(main, kGridWindow); }, 60000))
            << state();
    }

    // The active drawing grid linked to the file in Data > Data Link, then written there.
    void writeAs(const std::wstring& path, const wchar_t* kind)
    {
        menuKeys(L"dk");
        HWND link = e2e::waitTopWindow(pid(), L"#32770", L"Drawing Link");
        ASSERT_NE(link, nullptr) << state();
        HWND file = e2e::findChildById(link, kLinkFile);
        ASSERT_NE(file, nullptr) << narrow(kvtest::childTexts(link));
        e2e::clickWindow(file);
        e2e::chord({VK_HOME});
        e2e::chord({VK_SHIFT, VK_END});
        type(path);
        EXPECT_TRUE(waitFor([&] { return controlText(file) == path; }, 5000)) << "typed: " << narrow(controlText(file));
        captureBox(link, (std::wstring(L"link-") + kind).c_str());
        clickButton(link, L"OK");
        ASSERT_TRUE(waitFor([&] { return !IsWindow(link) || !IsWindowVisible(link); }, 10000)) << state();

        const FILETIME before = writeTime(path);
        focusMain();
        e2e::chord({VK_CONTROL, VK_MENU, 'W'});
        HWND confirm = boxWith(L"&Yes");
        ASSERT_NE(confirm, nullptr) << "no Confirm Write; " << state();
        HWND open = e2e::findChild(confirm, L"Button", L"Open drawing in AutoCAD.");
        ASSERT_NE(open, nullptr) << narrow(kvtest::childTexts(confirm));
        if (SendMessageW(open, BM_GETCHECK, 0, 0) == BST_CHECKED)
            e2e::clickWindow(open);
        EXPECT_TRUE(waitFor([&] { return SendMessageW(open, BM_GETCHECK, 0, 0) != BST_CHECKED; }, 5000));
        answer(L"&Yes", (std::wstring(L"write-") + kind).c_str());
        ASSERT_TRUE(waitFor([&] {
            const FILETIME now = writeTime(path);
            return CompareFileTime(&before, &now) != 0;
        }, 120000))
            << "not written: " << narrow(path) << "\n" << state();
        EXPECT_TRUE(waitFor([&] { return resultsHave(L"Created " + path); }, 30000)) << state();
        capture((std::wstring(L"written-") + kind).c_str());
    }
    static FILETIME writeTime(const std::wstring& path)
    {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
        return data.ftLastWriteTime;
    }

    PROCESS_INFORMATION pi{};
    HWND main = nullptr;
};

// B (the user's version) opened and compared with A (its previous version), the patch A->B made and
// saved, merged into C (a colleague's version, which moved the same wall) with the conflict shown,
// and the merged drawing written as a DWG and as a DXF.
TEST_F(MainJob, ComparePatchMergeIntoAThirdVersionAndWriteAsDwgAndDxf)
{
    const std::wstring walk = versions() + L"walk\\";
    removeTree(walk);
    ASSERT_TRUE(CreateDirectoryW(walk.c_str(), nullptr));
    for (const wchar_t* name : {L"A.dxf", L"B.dxf", L"C.dxf"})
        ASSERT_TRUE(CopyFileW((versions() + name).c_str(), (walk + name).c_str(), FALSE)) << narrow(name);
    // DWGs through the stand-in engine of release 26 in the program's own process.
    const ProgramSetting console(L"DxSettings", L"AcCoreExe", kvtest::binFolder() + L"..\\acad-standin\\R26\\accoreconsole.exe");
    const ProgramSetting library(L"DxSettings", L"AcDemandload", L"0 - Disabled (ObjectDBX)");
    ASSERT_TRUE(start()) << "korvane.exe did not start";
    focusMain();

    openDrawing(walk + L"B.dxf", L"B", L"open-b");
    capture(L"b-open");

    clickRibbon(L"Data", kCompare, {L"DRAWING"});
    fileDialog(L"Open", walk + L"A.dxf", L"compare-with");
    EXPECT_TRUE(waitFor([&] { return titleHas(L"B.dwp"); }, 60000)) << state();
    capture(L"compared");

    // The compare's listing is closed unsaved; Data > Patch differences makes the patch, saved as AB.dwp.
    menuKeys(L"fc");
    answer(L"&No", L"compare-close");
    ASSERT_TRUE(waitFor([&] { return !titleHas(L"B.dwp"); }, 10000)) << state();
    menuKeys(L"dp");
    fileDialog(L"Open", walk + L"A.dxf", L"patch-with");
    ASSERT_TRUE(waitFor([&] { return titleHas(L"B.dwp"); }, 60000)) << state();
    focusMain();
    e2e::chord({VK_CONTROL, 'S'});
    fileDialog(L"Save", walk + L"AB.dwp", L"patch-save");
    ASSERT_TRUE(waitFor([&] { return exists(walk + L"AB.dwp") && titleHas(L"AB.dwp"); }, 20000)) << state();
    capture(L"patch-saved");

    // Closed, and opened again as a drawing patch through Ctrl+O.
    menuKeys(L"fc");
    ASSERT_TRUE(waitFor([&] { return !titleHas(L"AB.dwp"); }, 10000)) << state();
    focusMain();
    e2e::chord({VK_CONTROL, 'O'});
    fileDialog(L"Open", walk + L"AB.dwp", L"patch-open-file", L"Drawing patch (*.dwp)");
    ASSERT_TRUE(waitFor([&] { return titleHas(L"AB.dwp"); }, 60000)) << state();
    capture(L"patch-open");

    // C, the third version, opened; Data > Merge merges the patch into it.
    openDrawing(walk + L"C.dxf", L"C", L"open-c");
    clickRibbon(L"Data", kMerge, {L"DRAWING"});
    fileDialog(L"Open", walk + L"AB.dwp", L"merge-patch");
    // C moved the north wall too: the conflict listing marks B's move in the merge patch, which
    // opens, and the merge asks whether to go on without it.
    HWND force = boxWith(L"&Yes", 60000);
    ASSERT_NE(force, nullptr) << state();
    EXPECT_NE(kvtest::childTexts(force).find(L"conflicts(x) 1"), std::wstring::npos) << narrow(kvtest::childTexts(force));
    capture(L"conflict");
    EXPECT_TRUE(resultsHave(L"conflict: hard conflict")) << state();
    answer(L"&Yes", L"conflict-force");
    EXPECT_TRUE(waitFor([&] { return titleHas(L"C-merged"); }, 60000)) << state();
    capture(L"merged");

    // The merged drawing written as a DWG, then as a DXF: each named in Data > Data Link's Drawing
    // box, then Data > Write Drawing (Ctrl+Alt+W), its question answered Yes without AutoCAD.
    writeAs(walk + L"merged.dwg", L"dwg");
    writeAs(walk + L"merged.dxf", L"dxf");

    // The merged grid and the merge patch are saved nowhere: the program asks before it ends (No).
    menuKeys(L"fx");
    EXPECT_EQ(exitCode(5000), -99) << "the program ended without asking about the merged grid";
    for (int question = 0; question < 4 && exitCode(5000) == -99; question++)
        answer(L"&No", L"exit-question");
    EXPECT_EQ(exitCode(), 0);
}

} // namespace e2emain
