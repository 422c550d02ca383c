// Agent loading and opening files through agents: the good modules of the Agent folder load and
// their agents are made, every refused module is reported once and skipped (folder not approved,
// no version resource, API version, debug build, a module that fails to start), an agent class of
// the program itself is not used, the host callbacks reach the program, the agent lookups, and the
// agents' snapshot save through the safe-save file.
#include "AgentTestSupport.h"
#include "CiCompressMirrorFile.h"
#include "CiMoxelAgentLoader.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelAgentPickDlg.h"
#include "CiMoxelFileDialog.h"
#include "CiMoxelScriptEditCtrlEx.h"
#include "DlgInput.h"
#include "Driver.h"
#include "TestSupport.h"
#include <gtest/gtest.h>
#include <fstream>

// An agent built into the program: the loader must refuse it.
class CiBuiltInTestAgent : public CiMoxelAgent {
    // The dynamic-create macros give the class a run-time class object with CreateObject, linked
    // into this program's own class list rather than a loaded module's.
    DECLARE_DYNCREATE(CiBuiltInTestAgent)
public:
    CString GetName() override { return L"Built in"; }
    // It claims the same "*.tsa" pattern that the lookup tests expect CiTestAgentA to answer for,
    // so it would compete for that extension if it ever got into the agent list.
    CString GetFileFilter(const wchar_t*, CString*, CString*) override { return L"Built (*.tsa)|*.tsa|"; }
    bool NewDocument(CDocument*, IRbl*, IRbl*, CString*, CString*, CString*) override { return false; }
    bool DataWrite(CDocument*, IRbl*, IRbl*, IRbl*) override { return false; }
};
IMPLEMENT_DYNCREATE(CiBuiltInTestAgent, CiMoxelAgent)

namespace agenttest {

namespace {
// The program's application object, its message boxes answered by the framework (and so by the
// modal seam) whatever the program does with them.
class TestApp : public CiMoxelApp {
public:
    int DoMessageBox(LPCWSTR lpszPrompt, UINT nType, UINT nIDPrompt) override
    {
        // Naming CQSScriptApp here passes over any handling in CiMoxelApp, the direct base.
        return CQSScriptApp::DoMessageBox(lpszPrompt, nType, nIDPrompt);
    }
};
// MFC expects a single application object, constructed before the framework is used. It is
// therefore a global, and the tests share its agent list, hooks and settings: whatever a test
// changes in it must be put back.
TestApp g_app;
// The texts of the one agent load, copied here because it happens in whichever test calls app()
// first, while only the first loading test compares them.
std::vector<std::wstring> g_loadMessages;
} // namespace

// Each test calls this before its own KvModal::Install. The first call installs and removes the
// modal seam itself, so making it inside a test's capture would end that capture early.
CiMoxelApp& app()
{
    static bool loaded = false;
    if (!loaded) {
        // Set before the work starts, so a nested call during loading gets the object back instead
        // of starting a second load.
        loaded = true;
        // Must come before the first profile access: it sends settings to the registry under this
        // key, which keeps the approval entry written by the tests apart from other programs'
        // settings.
        g_app.SetRegistryKey(L"Korvane Agent Tests");
        // The loader checks that the script editor's class is still registered after each module.
        (void)RUNTIME_CLASS(CiMoxelScriptEditCtrlEx);
        KvModal::Install();
        g_app.LoadAgentModules();
        // Read while the seam is still installed, between the load and Remove.
        g_loadMessages = recordedTexts();
        KvModal::Remove();
    }
    return g_app;
}

// The walk does not stop at a hit, so with two agents of one class the one nearer the tail is
// returned. The comparison is by exact case, and a null result means that no agent of the class
// was kept.
CiMoxelAgent* agentOfClass(const char* className)
{
    CiMoxelAgent* found = nullptr;
    for (POSITION pos = app().m_agents.GetHeadPosition(); pos;) {
        auto* agent = static_cast<CiMoxelAgent*>(app().m_agents.GetNext(pos));
        if (strcmp(agent->GetRuntimeClass()->m_lpszClassName, className) == 0)
            found = agent;
    }
    return found;
}

// Cuts the program's path at its last backslash: "C:\out\tests.exe" has it at index 6, so Left(6)
// gives "C:\out" and the result is "C:\out\agent-fixtures". There is no trailing backslash;
// callers add one before a file name.
CString fixturesFolder()
{
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    CString folder(program);
    return folder.Left(folder.ReverseFind(L'\\')) + L"\\agent-fixtures";
}

std::vector<std::wstring> recordedTexts()
{
    std::vector<std::wstring> texts;
    for (int i = 0; i < KvModal::GetCount(); i++)
        texts.push_back(KvModal::GetRecord(i).text.GetString());
    return texts;
}

} // namespace agenttest

using namespace agenttest;

namespace {

// The folder must end in a backslash, because the "*" is joined straight onto it. Directories, "."
// and ".." among them, are left out, and a search that cannot start gives an empty list.
std::vector<std::wstring> filesIn(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found = {};
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

bool contains(const std::wstring& text, const std::wstring& part)
{
    return text.find(part) != std::wstring::npos;
}

TEST(AgentLoading, GoodModulesLoadAndTheProgramsOwnAgentIsRefused)
{
    app();
    CiMoxelAgent* a = agentOfClass("CiTestAgentA");
    CiMoxelAgent* b = agentOfClass("CiTestAgentB");
    ASSERT_NE(nullptr, a) << "API version 3.1 reads as 3";
    ASSERT_NE(nullptr, b);
    // The agent must carry the handle of the module it came from; GetModuleHandleW finds that
    // module only if it is loaded in this process, and takes no reference to it.
    EXPECT_EQ(GetModuleHandleW(L"testagent-a.ulk"), a->m_hModule);
    EXPECT_EQ(GetModuleHandleW(L"testagent-b.ulk"), b->m_hModule);
    EXPECT_NE(nullptr, GetModuleHandleW(L"korvane-dwg.ulk")) << "the drawing agent's module loads";
    CiMoxelAgent* drawing = agentOfClass("CiMoxelAgentDwg");
    ASSERT_NE(nullptr, drawing) << "the drawing agent is made";
    EXPECT_EQ(GetModuleHandleW(L"korvane-dwg.ulk"), drawing->m_hModule);
    EXPECT_EQ(nullptr, agentOfClass("CiBuiltInTestAgent"));
    // A, B and the drawing agent. This count also catches an unexpected extra agent that the
    // lookups by class would miss.
    EXPECT_EQ(3, (int)app().m_agents.GetCount());
    // The only message: the built-in agent, which is not used.
    std::vector<std::wstring> expected{L"CANNOT LOAD: Built in"};
    EXPECT_EQ(expected, g_loadMessages);
}

// Loads the same folder twice: first with an empty approval entry, where each of the six fixtures
// gives the approval message, then with the folder approved, where each gives its own reason. The
// same array serves both passes and must stay empty throughout.
TEST(AgentLoading, RefusedModulesAreReportedOnceEachAndSkipped)
{
    app();
    CArray<HINSTANCE, HINSTANCE> modules;
    KvModal::Install();
    // Not the install folder and not approved: nothing loads, whatever the module.
    app().WriteProfileString(CiMoxelAgentLoader::approvalSection, CiMoxelAgentLoader::approvalEntry, L"");
    CiMoxelAgentLoader::LoadModules(fixturesFolder(), modules);
    std::vector<std::wstring> unapproved = recordedTexts();
    EXPECT_EQ(0, (int)modules.GetSize());
    ASSERT_EQ(6u, unapproved.size());
    for (const auto& text : unapproved)
        EXPECT_TRUE(contains(text, L"has not been approved")) << CW2A(text.c_str()).operator LPSTR();

    KvModal::ClearRecords();
    // The approved folder is the second entry, after a semicolon and a space, and ends in a
    // backslash that fixturesFolder() does not give. The later messages thus also depend on the
    // entry being split, trimmed and compared without regard to that backslash.
    app().WriteProfileString(CiMoxelAgentLoader::approvalSection, CiMoxelAgentLoader::approvalEntry,
                             L"C:\\nowhere; " + fixturesFolder() + L"\\");
    CiMoxelAgentLoader::LoadModules(fixturesFolder(), modules);
    std::vector<std::wstring> texts = recordedTexts();
    KvModal::Remove();
    // The profile outlives the process, so the approval is withdrawn again.
    app().WriteProfileString(CiMoxelAgentLoader::approvalSection, CiMoxelAgentLoader::approvalEntry, L"");
    EXPECT_EQ(0, (int)modules.GetSize());

    CString folder = fixturesFolder() + L"\\";
    // Picks out one module's messages by its full path. The folder in front keeps "api2.ulk" from
    // matching "debugapi2.ulk", and the space or full stop behind marks the end of the file name.
    auto messagesFor = [&](const wchar_t* file) {
        std::vector<std::wstring> out;
        std::wstring path = (folder + file).GetString();
        for (const auto& t : texts)
            if (contains(t, path + L" ") || contains(t, path + L"."))
                out.push_back(t);
        return out;
    };
    struct Case {
        const wchar_t* file;
        std::vector<std::wstring> starts; // the messages, in order, by their beginning
        // Looked for in the first message only; later messages are checked just by their
        // beginning.
        const wchar_t* detail;
    } cases[] = {
        {L"noversion.ulk", {L"Cannot load "}, L"\n\n\tVERSIONINFO: \"StringFileInfo\\040904b0\\AgentApiVersion\"\n\nThe agent will not be loaded."},
        {L"api2.ulk", {L"Incompatible API version.\n"}, L" is version 2.\nThe current Agent API version is 3.0."},
        {L"noapi.ulk", {L"Incompatible API version.\n"}, L" is version <unknown>."},
        {L"debug.ulk", {L"Incompatible debug CRT usage.\n"}, L" is a DEBUG version.\nMoxel is currently running in RELEASE mode."},
        {L"debugapi2.ulk", {L"Incompatible API version.\n", L"Incompatible debug CRT usage.\n"}, L" is version 2."},
        {L"fails.ulk", {L"ERROR: Failed to load "}, L"fails.ulk."},
    };
    // Adds up the messages matched to a module: 1 + 1 + 1 + 1 + 2 + 1 = 7, two of them from
    // "debugapi2.ulk", which fails both checks. If this equals the number recorded, no message is
    // left unexplained.
    size_t total = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(CW2A(c.file).operator LPSTR());
        std::vector<std::wstring> got = messagesFor(c.file);
        total += got.size();
        // Has to be an ASSERT: the lines below index both lists by the same counter and read
        // got[0].
        ASSERT_EQ(c.starts.size(), got.size());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_EQ(0u, got[i].find(c.starts[i])) << CW2A(got[i].c_str()).operator LPSTR();
        EXPECT_TRUE(contains(got[0], c.detail)) << CW2A(got[0].c_str()).operator LPSTR();
    }
    EXPECT_EQ(texts.size(), total) << "no other message";
    // A refused module must not stay mapped in the process either.
    EXPECT_EQ(nullptr, GetModuleHandleW(L"debug.ulk"));
    EXPECT_EQ(nullptr, GetModuleHandleW(L"api2.ulk"));
}

// The host callback table as the agents see it, with the grid documents' hooks filled by the test.
CiMoxelAgent* g_seenAgent;
// What fakeSnapshot answers, independently of the bytes it has already written.
bool g_hookWrites;
std::string g_hookBytes;

// Stands in for the grid documents' lookup. It fills only the agent, and only if the caller asked
// for it; the three list outputs are left as they come.
bool fakeDocumentData(CDocument* doc, CiMoxelAgent** agent, IRbl**, IRbl**, IRbl**)
{
    if (agent)
        *agent = g_seenAgent;
    return doc != nullptr;
}

// Writes first and answers afterwards, so a false answer imitates a save that breaks off with part
// of its data already in the file.
bool fakeSnapshot(CiCompressMirrorFile& file, const IRb&, const IRbl&, IRbl*, IRbl*)
{
    file.Write(g_hookBytes.data(), (UINT)g_hookBytes.size());
    return g_hookWrites;
}

TEST(AgentCallbacks, TheTableReachesTheProgram)
{
    app();
    // The table is shared by the program and its agents, so calls made through it here take the
    // same route as an agent's call.
    CiMoxelAgentManager* m = CiMoxelAgent::GetManager();
    EXPECT_EQ(&CiMoxelApp::HostResults, m->m_pfnResults);
    EXPECT_EQ(&CiMoxelApp::HostCommand, m->m_pfnCommand);
    EXPECT_EQ(&CiMoxelApp::HostNewDocumentFile, m->m_pfnNewDocumentFile);
    EXPECT_EQ(&CiMoxelApp::HostNewDocumentLink, m->m_pfnNewDocumentLink);
    EXPECT_EQ(&CiMoxelApp::HostNewDocumentGrid, m->m_pfnNewDocumentGrid);
    EXPECT_EQ(&CiMoxelApp::HostNewTextDocument, m->m_pfnNewTextDocument);
    EXPECT_EQ(&CiMoxelApp::HostGetActiveDocument, m->m_pfnGetActiveDocument);
    EXPECT_EQ(&CiMoxelApp::HostFindDocument, m->m_pfnFindDocument);
    EXPECT_EQ(&CiMoxelApp::HostGetDocumentData, m->m_pfnGetDocumentData);
    EXPECT_EQ(&CiMoxelApp::HostSaveData, m->m_pfnSaveData);
    EXPECT_EQ(&CiMoxelApp::HostReadData, m->m_pfnReadData);
    EXPECT_EQ(&CiMoxelApp::HostGetGridCtrl, m->m_pfnGetGridCtrl);
    EXPECT_EQ(&CiMoxelApp::QueueResbufForRelease, m->m_pfnReleaseLater);
    EXPECT_EQ(&CiMoxelApp::HostAddToRecentFileList, m->m_pfnAddToRecentFileList);

    // The recording language travels back to the agent.
    app().m_bJavaScript = true;
    EXPECT_TRUE(m->Command(nullptr));
    app().m_bJavaScript = false;
    EXPECT_FALSE(m->Command(nullptr));

    // Document data: only through the grid documents; the outputs are cleared first.
    CDocument doc;
    // Any non-null value will do, as it is never dereferenced. It only has to differ from null, so
    // that the check after the failed call proves the output was cleared.
    IRbl* links = reinterpret_cast<IRbl*>(&doc);
    EXPECT_FALSE(m->GetDocumentData(&doc, nullptr, &links, nullptr, nullptr));
    EXPECT_EQ(nullptr, links);
    CiMoxelGridConnection grids;
    grids.documentData = fakeDocumentData;
    app().ConnectGridDocuments(grids);
    g_seenAgent = agentOfClass("CiTestAgentA");
    CiMoxelAgent* agent = nullptr;
    EXPECT_TRUE(m->GetDocumentData(&doc, &agent, nullptr, nullptr, nullptr));
    EXPECT_EQ(g_seenAgent, agent);
    // A default connection takes the hooks away again. The application object is shared, and the
    // snapshot test begins by expecting a save without grid documents to fail.
    app().ConnectGridDocuments(CiMoxelGridConnection());
    EXPECT_EQ(nullptr, m->GetActiveDocument()) << "no main window, no active document";
}

TEST(AgentCallbacks, SnapshotSaveKeepsTheOldFileAndReportsTheRealResult)
{
    app();
    CiMoxelAgentManager* m = CiMoxelAgent::GetManager();
    kvtest::TempFolder dir;
    std::wstring path = dir / L"rows.kvg";
    { std::ofstream(path.c_str(), std::ios::binary) << "old snapshot"; }
    IRb properties(60, (short)0, 0); // compression word 0: the bytes are stored as written
    IRbl links, rows, columns;

    EXPECT_FALSE(m->SaveData(path.c_str(), properties, links, &rows, &columns)) << "no grid documents";
    EXPECT_EQ("old snapshot", kvtest::readFileBytes(path));

    CiMoxelGridConnection grids;
    grids.writeSnapshot = fakeSnapshot;
    app().ConnectGridDocuments(grids);
    g_hookBytes = "half a snapsh";
    g_hookWrites = false;
    EXPECT_FALSE(m->SaveData(path.c_str(), properties, links, &rows, &columns));
    EXPECT_EQ("old snapshot", kvtest::readFileBytes(path)) << "a failed save leaves the old file";
    // The old name must be the only file left, so the failed save may not leave a working file
    // beside it.
    EXPECT_EQ(std::vector<std::wstring>{L"rows.kvg"}, filesIn(dir.path()));

    g_hookBytes = "new snapshot";
    g_hookWrites = true;
    EXPECT_TRUE(m->SaveData(path.c_str(), properties, links, &rows, &columns));
    EXPECT_EQ("new snapshot", kvtest::readFileBytes(path));
    // The same save with no earlier file to replace.
    std::wstring fresh = dir / L"fresh.kvg";
    EXPECT_TRUE(m->SaveData(fresh.c_str(), properties, links, &rows, &columns));
    EXPECT_EQ("new snapshot", kvtest::readFileBytes(fresh));
    app().ConnectGridDocuments(CiMoxelGridConnection());
}

TEST(AgentLookups, FindAgentTakesTheLastMatchByClassOrDisplayName)
{
    app();
    CiMoxelAgent* a = agentOfClass("CiTestAgentA");
    EXPECT_EQ(a, app().FindAgent(L"CiTestAgentA", false));
    // With false only the class name counts, so the display name finds nothing; with true the
    // display name matches as well.
    EXPECT_EQ(nullptr, app().FindAgent(L"Test A", false));
    EXPECT_EQ(a, app().FindAgent(L"Test A", true));
    EXPECT_EQ(nullptr, app().FindAgent(L"citestagenta", true)) << "exact case";
    EXPECT_EQ(nullptr, app().FindAgent(L"", true));
    EXPECT_EQ(nullptr, app().FindAgent(nullptr, true));
    // A second agent of the same name nearer the tail wins.
    auto* twin = static_cast<CiMoxelAgent*>(a->GetRuntimeClass()->CreateObject());
    app().m_agents.AddTail(twin);
    EXPECT_EQ(twin, app().FindAgent(L"Test A", true));
    // The list holds plain pointers, so the twin is taken out before it is deleted. The check in
    // between is an EXPECT, which lets this clean-up run even when it fails.
    app().m_agents.RemoveTail();
    delete twin;
}

TEST(AgentLookups, FindAgentForExtensionAndTheOpenDialogsQuietForm)
{
    app();
    CiMoxelAgent* a = agentOfClass("CiTestAgentA");
    CiMoxelAgent* b = agentOfClass("CiTestAgentB");
    EXPECT_EQ(a, app().FindAgentForExtension(L"tsa"));
    EXPECT_EQ(b, app().FindAgentForExtension(L"TSB"));
    // This lookup takes the first match, unlike FindAgent, which takes the last. A and the drawing
    // agent read "dxf" too, but B stands before them in the list.
    EXPECT_EQ(b, app().FindAgentForExtension(L"dxf")) << "the first agent in list order that reads it";
    EXPECT_EQ(nullptr, app().FindAgentForExtension(L""));
    EXPECT_EQ(nullptr, app().FindAgentForExtension(L"none"));

    // Without a path output no dialog shows: the type word and its first agent come back.
    CString type, agent, title;
    EXPECT_TRUE(CiMoxelAgentFileDialog::AgentOpenFileDialog(nullptr, &type, &agent, L"tsa", &title));
    EXPECT_EQ(CString(L"tsa"), type);
    EXPECT_EQ(CString(L"CiTestAgentA"), agent);
    EXPECT_EQ(CString(L"Test A files"), title);
}

// The agents' NewDocumentFile callback as the opening code calls it.
struct OpenedFile {
    CiMoxelAgent* agent = nullptr;
    std::wstring path;
    // Zero after an attempt means that the callback was never reached. Tests assign a fresh
    // OpenedFile before each attempt so that old values cannot pass for new ones.
    int calls = 0;
} g_opened;

// Records the call and makes no document, which is why OpenDocumentFile is expected to return null
// even when the right agent was reached. A null path is stored as empty text, since a std::wstring
// cannot be built from null.
CDocument* recordNewDocumentFile(CiMoxelAgent* agent, const wchar_t* a, const wchar_t*, const wchar_t*)
{
    g_opened.agent = agent;
    g_opened.path = a ? a : L"";
    g_opened.calls++;
    return nullptr;
}

TEST(AgentLookups, PickAgentForFileAndOpeningThroughTheAgent)
{
    app();
    CiMoxelAgent* a = agentOfClass("CiTestAgentA");
    CiMoxelAgent* b = agentOfClass("CiTestAgentB");
    EXPECT_EQ(a, app().PickAgentForFile(L"C:\\data\\rows.TSA")) << "one taker: no dialog";
    EXPECT_EQ(b, app().PickAgentForFile(L"C:\\data\\rows.tsb"));
    EXPECT_EQ(nullptr, app().PickAgentForFile(L"C:\\data\\rows.none"));
    // The only dot belongs to the folder name, so the file has no extension and no agent takes it.
    EXPECT_EQ(nullptr, app().PickAgentForFile(L"C:\\data.d\\rows"));

    CiMoxelAgentManager* m = CiMoxelAgent::GetManager();
    // The callback table outlives this test, so the real entry is kept and put back once the last
    // file has been opened.
    auto saved = m->m_pfnNewDocumentFile;
    m->m_pfnNewDocumentFile = recordNewDocumentFile;
    g_opened = OpenedFile();
    EXPECT_EQ(nullptr, app().OpenDocumentFile(L"C:\\data\\rows.tsa")) << "the agent makes the document";
    EXPECT_EQ(a, g_opened.agent);
    EXPECT_EQ(L"C:\\data\\rows.tsa", g_opened.path);
    // A data file of a named type goes to the agent of that type, whatever its extension.
    g_opened = OpenedFile();
    EXPECT_TRUE(app().OpenDataFileWithAgent(false, L"TSB", L"C:\\data\\rows.txt", nullptr));
    EXPECT_EQ(agentOfClass("CiTestAgentB"), g_opened.agent);
    g_opened = OpenedFile();
    KvModal::Install();
    // Neither a type nor a known extension names an agent. The seam is installed so that a message
    // box, if one appears, cannot hold up the run.
    EXPECT_FALSE(app().OpenDataFileWithAgent(false, L"", L"C:\\data\\rows.unknown", nullptr));
    KvModal::Remove();
    EXPECT_EQ(0, g_opened.calls);

    // Both agents read ".dxf" (B's after an empty piece of its filter): the user picks, here B.
    g_opened = OpenedFile();
    HWND list = nullptr;
    std::vector<std::wstring> lines;
    // LB_GETCURSEL gives -1 for no selection, so -2 can only mean that the first step never ran.
    int selectedAtStart = -2;
    KvModal::Install();
    KvModal::Push(KvModal::answerShow);
    {
        // The driver has to exist before OpenDocumentFile, which does not return until the pick
        // dialog closes. Its steps run while the dialog is up; one that returns false is not done
        // yet and is tried again.
        kvtest::Driver driver({
            [&] {
                // Until the dialog is the active window this gives null, either because there is
                // no window or because it is of another class, and the step waits.
                auto* dlg = dynamic_cast<CiMoxelAgentPickDlg*>(CWnd::FromHandle(GetActiveWindow()));
                if (!dlg || !griddlgtest::shown(*dlg))
                    return false;
                list = griddlgtest::item(dlg->m_hWnd, 1254);
                lines = griddlgtest::listLines(list);
                selectedAtStart = (int)SendMessageW(list, LB_GETCURSEL, 0, 0);
                griddlgtest::expectCaptured(dlg->m_hWnd, L"shell-agentpick-file");
                griddlgtest::postClickLine(list, lines.size() > 1 && lines[0] == L"Test B - Test agent" ? 0 : 1);
                return true;
            },
            [&] {
                // Confirms that the click has taken effect before OK is pressed. With no selection
                // LB_GETTEXT fails, the zeroed buffer stays empty and the step waits.
                int line = (int)SendMessageW(list, LB_GETCURSEL, 0, 0);
                wchar_t text[256] = {};
                SendMessageW(list, LB_GETTEXT, line, (LPARAM)text);
                if (std::wstring(text) != L"Test B - Test agent")
                    return false;
                kvtest::postClick(GetDlgItem(GetParent(list), IDOK));
                return true;
            },
        });
        app().OpenDocumentFile(L"C:\\data\\plan.dxf");
        EXPECT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    }
    KvModal::Remove();
    m->m_pfnNewDocumentFile = saved;
    // The candidates stand in agent list order, which agrees with FindAgentForExtension giving B
    // for "dxf".
    std::vector<std::wstring> both{L"Test B - Test agent", L"Test A - Test agent", L"Drawing - Drawing agent"};
    EXPECT_EQ(both, lines) << "the candidates, no \"<No Connector>\"";
    EXPECT_EQ(0, selectedAtStart);
    EXPECT_EQ(b, g_opened.agent);
    EXPECT_EQ(L"C:\\data\\plan.dxf", g_opened.path);
}

} // namespace
