// The agent pick dialog over all loaded agents, the About box with the loaded agents and an agent's
// details, and the shell's file dialogs: where the document dialog starts, what it gives back for a
// typed URL, which entry the data file dialogs report and the new data file's name in lower case.
#include "AgentTestSupport.h"
#include "CiMoxelAboutDlg.h"
#include "CiMoxelAboutDlgIds.h"
#include "CiMoxelAgentPickDlg.h"
#include "CiMoxelAgentPickDlgIds.h"
#include "CiMoxelFileDialog.h"
#include "CiMoxelOleDbEngine.h"
#include <algorithm>
#include "DlgInput.h"
#include "Driver.h"
#include "TestSupport.h"
#include <dlgs.h>
#include <gtest/gtest.h>

using namespace agenttest;
using griddlgtest::item;
using griddlgtest::listLines;

// The data agent's stand-in (the About box finds the data agent by its class name).
class CiMoxelAgentOleDb : public CiMoxelAgent {
    // The macro pair gives the class a run-time class whose stored name is the class name as text,
    // so renaming the class changes what a lookup by name finds. It stands outside the unnamed
    // namespace like any MFC class.
    DECLARE_DYNAMIC(CiMoxelAgentOleDb)
public:
    // Name and description are joined by the dialog: "Data" and "Data agent" become the "Data -
    // Data agent." that opens the details text checked below.
    CString GetName() override { return L"Data"; }
    CString GetDescription() override { return L"Data agent"; }
    CString GetFileFilter(const wchar_t*, CString*, CString*) override { return L""; }
    bool NewDocument(CDocument*, IRbl*, IRbl*, CString*, CString*, CString*) override { return false; }
    bool DataWrite(CDocument*, IRbl*, IRbl*, IRbl*) override { return false; }
};
IMPLEMENT_DYNAMIC(CiMoxelAgentOleDb, CiMoxelAgent)

namespace {

// Gives LB_ERR (-1) when no line is selected. The tests start their variables at -2, so a step
// that never ran can be told from a list without a selection.
int selectedLine(HWND list)
{
    return (int)SendMessageW(list, LB_GETCURSEL, 0, 0);
}

// Runs a dialog shown for real through the modal seam, driven by the steps.
INT_PTR runShown(CDialog& dlg, std::vector<kvtest::Driver::Step> steps)
{
    KvModal::Install();
    // Queues one answer, which lets the dialog itself appear. A further modal box opened from it
    // finds no queued answer here, so a test that wants to see that box must push a second one.
    KvModal::Push(KvModal::answerShow);
    INT_PTR result;
    {
        // DoModal blocks until the dialog closes, so the driver has to exist before the call; its
        // steps run while the dialog is up. A step returns false to be tried again and true to
        // pass on to the next one.
        kvtest::Driver driver(std::move(steps));
        result = dlg.DoModal();
        EXPECT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    }
    return result; // the seam stays installed: the caller reads its records and removes it
}

TEST(AgentPickDlg, AllAgentsWithNoConnectorPreselectionAndHiddenNote)
{
    app();
    CiMoxelAgent* a = agentOfClass("CiTestAgentA");
    CiMoxelAgentPickDlg dlg;
    dlg.m_pAgent = a;
    dlg.m_bHideNote = true;
    std::vector<std::wstring> lines;
    int preselected = -2;
    bool noteShown = true;
    INT_PTR result = runShown(dlg, {
        [&] {
            if (!griddlgtest::shown(dlg))
                return false;
            HWND list = item(dlg.m_hWnd, IDC_AGENTPICK_LIST);
            lines = listLines(list);
            preselected = selectedLine(list);
            noteShown = IsWindowVisible(item(dlg.m_hWnd, IDC_AGENTPICK_NOTE)) != FALSE;
            griddlgtest::expectCaptured(dlg.m_hWnd, L"shell-agentpick-all");
            // The click is only posted, so the list has not handled it when this step returns.
            // With four lines it goes to index 3, "<No Connector>".
            griddlgtest::postClickLine(list, (int)lines.size() - 1);
            return true;
        },
        [&] {
            // Waits until the posted click has moved the selection. Pressing OK earlier would take
            // the preselected agent at index 1 and the null check at the end would fail.
            if (selectedLine(item(dlg.m_hWnd, IDC_AGENTPICK_LIST)) != (int)lines.size() - 1)
                return false;
            kvtest::postClick(item(dlg.m_hWnd, IDOK));
            return true;
        },
    });
    KvModal::Remove();
    EXPECT_EQ(IDOK, result);
    // The preselected index counts in this order: the agent given, Test A, is the second line,
    // hence 1. "<No Connector>" comes after the agents.
    std::vector<std::wstring> expected{L"Test B - Test agent", L"Test A - Test agent", L"Drawing - Drawing agent",
                                       L"<No Connector>"};
    EXPECT_EQ(expected, lines);
    EXPECT_EQ(1, preselected) << "the agent given";
    EXPECT_FALSE(noteShown);
    EXPECT_EQ(nullptr, dlg.m_pAgent) << "\"<No Connector>\" chooses no agent";
}

TEST(AgentPickDlg, WithoutPreselectionNoConnectorIsSelectedAndCancelKeepsTheAgent)
{
    app();
    CiMoxelAgentPickDlg dlg;
    CiMoxelAgent* before = agentOfClass("CiTestAgentB");
    // With no candidates the dialog offers the loaded agents: three lines at 0 to 2, then "<No
    // Connector>" at 3.
    dlg.m_candidates.RemoveAll();
    int selected = -2;
    bool noteShown = false;
    INT_PTR result = runShown(dlg, {
        [&] {
            if (!griddlgtest::shown(dlg))
                return false;
            selected = selectedLine(item(dlg.m_hWnd, IDC_AGENTPICK_LIST));
            noteShown = IsWindowVisible(item(dlg.m_hWnd, IDC_AGENTPICK_NOTE)) != FALSE;
            // Set only after the selection was read, so it cannot influence the preselection. A
            // Cancel that wrote the selected "<No Connector>" back would replace it with null.
            dlg.m_pAgent = before; // what the caller had, kept by Cancel
            kvtest::postClick(item(dlg.m_hWnd, IDCANCEL));
            return true;
        },
    });
    KvModal::Remove();
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_EQ(3, selected) << "\"<No Connector>\", after the three agents";
    EXPECT_TRUE(noteShown);
    EXPECT_EQ(before, dlg.m_pAgent);
}

TEST(AboutDlg, ShowsVersionSystemAndAgentsAndAnAgentsDetails)
{
    app();
    CiMoxelAboutDlg dlg;
    std::vector<std::wstring> lines;
    std::wstring title, version, system;
    int selected = -2;
    bool trackingEnabled = false;
    INT_PTR result = runShown(dlg, {
        [&] {
            if (!griddlgtest::shown(dlg))
                return false;
            HWND list = item(dlg.m_hWnd, IDC_ABOUT_AGENTS);
            lines = listLines(list);
            selected = selectedLine(list);
            wchar_t text[256] = {};
            GetWindowTextW(dlg.m_hWnd, text, 256);
            title = text;
            version = griddlgtest::text(dlg.m_hWnd, IDC_ABOUT_VERSION);
            system = griddlgtest::text(dlg.m_hWnd, IDC_ABOUT_SYSTEM);
            trackingEnabled = griddlgtest::enabled(dlg.m_hWnd, IDC_ABOUT_TRACKING);
            griddlgtest::expectCaptured(dlg.m_hWnd, L"shell-about");
            griddlgtest::postClickLine(list, 1);
            return true;
        },
        [&] {
            if (selectedLine(item(dlg.m_hWnd, IDC_ABOUT_AGENTS)) != 1)
                return false;
            kvtest::postClick(item(dlg.m_hWnd, IDC_ABOUT_TRACKING)); // the details box answers at once
            return true;
        },
        [&] {
            // Record 0 is the About dialog and record 1 the details box, so a count of 2 means the
            // box has been answered. OK pressed before that could close the dialog without any
            // details.
            if (KvModal::GetCount() < 2)
                return false;
            kvtest::postClick(item(dlg.m_hWnd, IDOK));
            return true;
        },
    });
    std::vector<KvModalRecord> records;
    for (int i = 0; i < KvModal::GetCount(); i++)
        records.push_back(KvModal::GetRecord(i));
    KvModal::Remove();
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(L"About Korvane", title);
    EXPECT_EQ(0u, version.find(L"Korvane 3.2.1.15 (")) << CW2A(version.c_str()).operator LPSTR();
    EXPECT_EQ(0u, system.find(L"Running on Windows ")) << CW2A(system.c_str()).operator LPSTR();
    std::vector<std::wstring> expected{L"Test B - Test agent.", L"Test A - Test agent - Copyright test A.",
                                       L"Drawing - Drawing agent."};
    EXPECT_EQ(expected, lines);
    EXPECT_EQ(0, selected) << "no data agent: the first line";
    EXPECT_TRUE(trackingEnabled);
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(CString(L"Test A - Test agent.\nVersion:\t1.2.3.4\n\nTracking:\n"), records[1].text);
    EXPECT_EQ((UINT)MB_ICONINFORMATION, records[1].flags & MB_ICONMASK);
}

// The data agent's details list every recognised driver with its installed state, as ODBC finds
// the drivers of this machine; the Results lines add the driver or provider key.
TEST(AboutDlg, DataAgentDetailsListTheDrivers)
{
    CiMoxelAgentOleDb data;
    // The module is the running test program, whose version is not fixed here; the expected text
    // therefore stops after "Version:" and its tab.
    data.m_hModule = GetModuleHandleW(nullptr);
    CiMoxelApp& program = app();
    // Appended after the three loaded agents, so its line is index 3. The list holds a pointer to
    // a local object in the shared application, so the position is kept to take out exactly this
    // entry before the test ends.
    POSITION added = program.m_agents.AddTail(&data);
    CiMoxelAboutDlg dlg;
    KvModal::Install();
    KvModal::Push(KvModal::answerShow);
    KvModal::Push(KvModal::answerShow); // the details box too, to be seen
    HWND box = nullptr;
    INT_PTR result;
    {
        kvtest::Driver driver({
            [&] {
                if (!griddlgtest::shown(dlg))
                    return false;
                EXPECT_EQ(3, selectedLine(item(dlg.m_hWnd, IDC_ABOUT_AGENTS))) << "the data agent's line";
                kvtest::postClick(item(dlg.m_hWnd, IDC_ABOUT_TRACKING));
                return true;
            },
            [&] {
                // This step may run several times, so the handle found by an earlier try is
                // dropped first.
                box = nullptr;
                // The callback cannot capture, so the address of box travels in the LPARAM. It
                // accepts visible, owned windows of the standard dialog class; returning TRUE
                // continues the search, so a later match replaces an earlier one.
                EnumThreadWindows(GetCurrentThreadId(), [](HWND w, LPARAM found) {
                    wchar_t cls[32] = {};
                    GetClassNameW(w, cls, 32);
                    if (IsWindowVisible(w) && wcscmp(cls, L"#32770") == 0 && GetWindow(w, GW_OWNER))
                        *reinterpret_cast<HWND*>(found) = w;
                    return TRUE;
                }, reinterpret_cast<LPARAM>(&box));
                // The About dialog can match the same search. Only a different window is the
                // details box; until one appears the step is repeated.
                if (!box || box == dlg.m_hWnd)
                    return false;
                griddlgtest::expectCaptured(box, L"shell-about-drivers");
                PostMessageW(box, WM_CLOSE, 0, 0);
                return true;
            },
            [&] {
                // The box must be both recorded and destroyed before OK is posted, since the About
                // dialog is still waiting inside the click that opened it.
                if (KvModal::GetCount() < 2 || IsWindow(box))
                    return false;
                kvtest::postClick(item(dlg.m_hWnd, IDOK));
                return true;
            },
        });
        result = dlg.DoModal();
        EXPECT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    }
    // If the box never came, an empty text makes the checks below fail instead of asking for a
    // record that does not exist.
    CString details = KvModal::GetCount() >= 2 ? KvModal::GetRecord(1).text : CString();
    KvModal::Remove();
    program.m_agents.RemoveAt(added);
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(0, details.Find(L"Data - Data agent.\nVersion:\t")) << CW2A(details).operator LPSTR();
    // The leading line break ties each match to the start of a line. The expectations depend on
    // the machine: it needs the SQLite, PostgreSQL and MySQL ODBC drivers and must lack the listed
    // Access and SQL Server ones.
    for (const wchar_t* line : {L"\nSQLite (ODBC) (Installed)", L"\nPostgreSQL (ODBC) (Installed)",
                                L"\nMySQL (ODBC) (Installed)", L"\nAccess (*.mdb) (4) (OLEDB) (Not Installed)",
                                L"\nSQL Server (11.0) (ODBC) (Not Installed)"})
        EXPECT_GE(details.Find(line), 0) << CW2A(line).operator LPSTR();

    CStringArray results;
    CiMoxelAboutDlg::DriverLines(&results);
    std::vector<std::wstring> lines;
    for (INT_PTR i = 0; i < results.GetSize(); i++)
        lines.push_back(results[i].GetString());
    // Here whole lines are compared, not parts of a text, so the driver or provider key after the
    // state must match to the last character.
    for (const wchar_t* line : {L"SQLite (ODBC) (Installed) Driver=SQLite3;",
                                L"Excel (*.xlsx, *.xlsm, *.xlsb) (16) (OLEDB) (Not Installed) "
                                L"Provider=Microsoft.ACE.OLEDB.16.0;Extended Properties=Excel 12.0 Xml"})
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), line)) << CW2A(line).operator LPSTR();
}

// The open-data commands are enabled by the drivers of their kind, or by the setting that does not
// ask for them.
TEST(DataCommands, EnabledByInstalledDrivers)
{
    // The setting is static and outlives the test, so it is saved here and put back at the end.
    // The EXPECT checks in between go on after a failure and so reach the restore.
    const bool confirm = CiMoxelOleDbEngine::m_bConfirmDrivers;
    CiMoxelOleDbEngine::m_bConfirmDrivers = false;
    EXPECT_TRUE(CiMoxelApp::DataKindServed(41114)) << "SQLite";
    EXPECT_TRUE(CiMoxelApp::DataKindServed(41121)) << "PostgreSQL";
    EXPECT_TRUE(CiMoxelApp::DataKindServed(41126)) << "data link";
    EXPECT_FALSE(CiMoxelApp::DataKindServed(41119)) << "SQL Server";
    // True is the value that skips the question for drivers: command 41119, refused just above for
    // want of a driver, is now enabled.
    CiMoxelOleDbEngine::m_bConfirmDrivers = true;
    EXPECT_TRUE(CiMoxelApp::DataKindServed(41119));
    CiMoxelOleDbEngine::m_bConfirmDrivers = confirm;
}

TEST(AboutDlg, SystemLineAndTrackingText)
{
    // "(elevated)" needs both flags, "(standard)" appears when administrator is false, and an
    // administrator who is not elevated gets no word. The two spaces after the build number stay
    // in each case; fAC 0 adds nothing, while 1, -1 and 2 each add their own AutoCAD ending.
    struct Case {
        bool administrator, elevated;
        int fAC;
        const wchar_t* expected;
    } cases[] = {
        {true, true, 0, L"Running on Windows 10.0.19045  (elevated)"},
        {false, false, 0, L"Running on Windows 10.0.19045  (standard)"},
        {true, false, 1, L"Running on Windows 10.0.19045  from AutoCAD"},
        {false, false, -1, L"Running on Windows 10.0.19045  (standard) from AutoCAD (shell)"},
        {true, false, 2, L"Running on Windows 10.0.19045  from AutoCAD (acadenv)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CString(c.expected), CiMoxelAboutDlg::SystemLine(10, 0, 19045, c.administrator, c.elevated, c.fAC));

    // The first entry is skipped. The folder entries become lines, the first shortened to
    // "Plans\*" with its second field in brackets and the one on D: in full. The two .dwg entries
    // are not named but counted in the last line, although they are not adjacent in the list.
    CStringArray tracked;
    tracked.Add(L"header;;");
    tracked.Add(L"C:\\Users\\ann\\DC\\Plans\\*;Office;");
    tracked.Add(L"C:\\Users\\ann\\Desk\\a.dwg;;");
    tracked.Add(L"D:\\Shared\\;;");
    tracked.Add(L"C:\\Users\\ann\\Desk\\b.dwg;;");
    EXPECT_EQ(CString(L"Plans\\* (Office)\nD:\\Shared\\\nAlso tracking 2 selected files"),
              CiMoxelAboutDlg::TrackingText(tracked, L"C:\\Users\\ann"));
}

TEST(FileDialogs, StartFolderTypedUrlAndChosenEntry)
{
    // The path is cut before a folder named exactly ".dx", in any letter case and with or without
    // a subfolder after it. ".dxf" merely begins the same way and is kept.
    EXPECT_EQ(CString(L"C:\\proj"), CiMoxelFileDialog::StartFolder(L"C:\\proj\\.dx\\plan"));
    EXPECT_EQ(CString(L"C:\\proj"), CiMoxelFileDialog::StartFolder(L"C:\\proj\\.DX"));
    EXPECT_EQ(CString(L"C:\\proj\\.dxf"), CiMoxelFileDialog::StartFolder(L"C:\\proj\\.dxf"));
    // A typed URL arrives with the current folder put in front of it; that prefix is removed only
    // when a URL follows, so the ordinary path in the next check keeps its folder.
    EXPECT_EQ(CString(L"http://host/a.kvg"), CiMoxelFileDialog::TypedUrl(L"C:\\data\\http://host/a.kvg", L"C:\\data"));
    EXPECT_EQ(CString(L"C:\\data\\a.kvg"), CiMoxelFileDialog::TypedUrl(L"C:\\data\\a.kvg", L"C:\\data"));

    CStringArray exts, agents;
    exts.Add(L"dwg");
    exts.Add(L"*");
    agents.Add(L"CiMoxelAgentDwg");
    agents.Add(L"CiTestAgentA");
    // Entries count from 1, so entry 1 reads index 0 of both arrays. Entry 3 lies past the two
    // items and must leave both outputs as they were.
    struct Case {
        int entry;
        bool typeWord;
        const wchar_t* pattern;
        const wchar_t* agent;
    } cases[] = {
        {1, true, L"*.dwg", L"CiMoxelAgentDwg"},
        {2, true, L"*.dwg", L"CiTestAgentA"}, // "*.*" reports the type's default pattern
        {2, false, L"", L"CiTestAgentA"},
        {3, true, L"unchanged", L"unchanged"},
    };
    for (const Case& c : cases) {
        // Both outputs are refilled for each case, so a value left by the previous case cannot
        // pass for an untouched one.
        CString pattern = L"unchanged", agent = L"unchanged";
        CiMoxelAgentFileDialog::ChosenEntry(c.entry, exts, agents, c.typeWord, &pattern, &agent);
        EXPECT_EQ(CString(c.pattern), pattern) << c.entry;
        EXPECT_EQ(CString(c.agent), agent) << c.entry;
    }
}

// The explorer window of a running file dialog, once it is shown.
HWND explorerOf(const CFileDialog& dlg)
{
    // An Explorer-style CFileDialog wraps a child window; the visible dialog with the name field
    // and the buttons is its parent. Before creation the handle is null and the caller's step
    // tries again.
    HWND explorer = dlg.m_hWnd ? ::GetParent(dlg.m_hWnd) : nullptr;
    return explorer && IsWindowVisible(explorer) ? explorer : nullptr;
}

HWND nameField(HWND explorer)
{
    // Depending on its style the dialog has the name field as edit box edt1 or as combo box cmb13,
    // and both take their text through SetWindowTextW.
    HWND edit = GetDlgItem(explorer, edt1);
    return edit ? edit : GetDlgItem(explorer, cmb13);
}

TEST(FileDialogs, DocumentDialogStartsAboveTheWorkingFolderAndReturnsATypedUrl)
{
    kvtest::TempFolder dir;
    std::wstring project = dir.path() + L"proj";
    std::wstring working = project + L"\\.dx\\plan";
    // CreateDirectoryW makes only the last folder of a path, so the three levels are created from
    // the top down.
    CreateDirectoryW(project.c_str(), nullptr);
    CreateDirectoryW((project + L"\\.dx").c_str(), nullptr);
    CreateDirectoryW(working.c_str(), nullptr);
    // OFN_NOVALIDATE lets the dialog return characters that are not valid in a file name; without
    // it the colon and slashes of the URL would be refused.
    CiMoxelFileDialog dlg(TRUE, L"kvg", nullptr, OFN_HIDEREADONLY | OFN_NOVALIDATE, L"Grids (*.kvg)|*.kvg||");
    // Only the pointer is stored, so the string must live until DoModal has returned.
    dlg.m_ofn.lpstrInitialDir = working.c_str();
    CString startedIn;
    KvModal::Remove();
    kvtest::Driver driver({
        [&] {
            HWND explorer = explorerOf(dlg);
            if (!explorer)
                return false;
            // The folder can be asked for only while the dialog window exists, so it is read
            // before OK is posted.
            startedIn = dlg.GetFolderPath();
            griddlgtest::expectCaptured(explorer, L"shell-filedialog-start");
            SetWindowTextW(nameField(explorer), L"http://host/grids/a.kvg");
            kvtest::postClick(GetDlgItem(explorer, IDOK));
            return true;
        },
    });
    INT_PTR result = dlg.DoModal();
    EXPECT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(0, startedIn.CompareNoCase(project.c_str())) << CW2A(startedIn).operator LPSTR();
    EXPECT_EQ(CString(L"http://host/grids/a.kvg"), CString(dlg.m_ofn.lpstrFile));
}

TEST(FileDialogs, NewDataFileNameComesBackInLowerCase)
{
    app();
    kvtest::TempFolder dir;
    std::wstring typed = dir.path() + L"Sub Folder\\NewRows.TSA";
    CreateDirectoryW((dir.path() + L"Sub Folder").c_str(), nullptr);
    CString path, extension, agent;
    std::wstring caption;
    kvtest::Driver driver({
        [&] {
            // The dialog object is local to the function under test, so the window is found as
            // this thread's active one and recognised by the dialog class. With no active window
            // cls stays empty and the step is repeated.
            HWND active = GetActiveWindow();
            wchar_t cls[32] = {};
            GetClassNameW(active, cls, 32);
            if (!active || wcscmp(cls, L"#32770") != 0 || !IsWindowVisible(active))
                return false;
            wchar_t text[128] = {};
            GetWindowTextW(active, text, 128);
            caption = text;
            SetWindowTextW(nameField(active), typed.c_str());
            kvtest::postClick(GetDlgItem(active, IDOK));
            return true;
        },
    });
    KvModal::Remove();
    bool ok = CiMoxelAgentFileDialog::AgentNewFileDialog(&path, &extension, &agent, L"TSA");
    EXPECT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    EXPECT_TRUE(ok);
    // The whole path is expected in lower case, the temporary folder and "Sub Folder" included,
    // not just the file name.
    CString expected(typed.c_str());
    expected.MakeLower();
    EXPECT_EQ(expected, path);
}

} // namespace
