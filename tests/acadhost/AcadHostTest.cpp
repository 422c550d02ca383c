// The stand-in host programs run for real from the prefix the install tool filled (releases 25 and
// 26): command scripts through the core console with its log, the full program's window, the
// IntelliCAD, converter and viewer stand-ins, and the installation as the product's discovery sees it.
#include <gtest/gtest.h>

#include "CiMoxelDwgEngine.h"
#include "TestSupport.h"

#include <windows.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const wchar_t* const kAcad2026 = L"C:\\Program Files\\Autodesk\\AutoCAD 2026\\";
const wchar_t* const kAcad2027 = L"C:\\Program Files\\Autodesk\\AutoCAD 2027\\";
const wchar_t* const kProfileRoot = L"SOFTWARE\\Autodesk\\AutoCAD\\R25.1\\ACAD-9101:409\\Profiles\\";
const wchar_t* const kTestProfile = L"KVHOSTTEST";

std::wstring slashes(std::wstring path)
{
    for (wchar_t& c : path)
        if (c == L'\\')
            c = L'/';
    return path;
}

std::wstring inQuotes(const std::wstring& text)
{
    return L"\"" + text + L"\"";
}

std::wstring testsFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path().wstring() + L"\\";
}

std::string narrow(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    return out;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
    }
    return out;
}

// The logs of a drawing (<base>_*.log) in a folder.
std::vector<std::wstring> logsOf(const std::wstring& folder, const std::wstring& base)
{
    std::vector<std::wstring> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::wstring name = entry.path().filename().wstring();
        if (name.rfind(base + L"_", 0) == 0 && entry.path().extension() == L".log")
            found.push_back(entry.path().wstring());
    }
    return found;
}

size_t indexOf(const std::vector<std::string>& all, const std::string& line)
{
    for (size_t i = 0; i < all.size(); i++)
        if (all[i] == line)
            return i;
    return all.size();
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string dxfHandseed(const std::wstring& dxf)
{
    std::vector<std::string> all = lines(kvtest::readFileBytes(dxf));
    for (size_t i = 0; i + 2 < all.size(); i++)
        if (all[i] == "$HANDSEED") {
            std::string value = all[i + 2];
            value.erase(0, value.find_first_not_of(' '));
            return value;
        }
    return {};
}

// Registry paths below a root, written with a trailing backslash as the product writes them.
std::wstring subKey(std::wstring key)
{
    while (!key.empty() && key.back() == L'\\')
        key.pop_back();
    return key;
}

void setNumber(const std::wstring& key, const wchar_t* name, DWORD value)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, subKey(key).c_str(), name, REG_DWORD, &value, sizeof value);
}

void setString(const std::wstring& key, const wchar_t* name, const std::wstring& value)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, subKey(key).c_str(), name, REG_SZ, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

std::wstring getString(HKEY root, const std::wstring& key, const wchar_t* name)
{
    wchar_t buffer[1024];
    DWORD size = sizeof buffer;
    if (RegGetValueW(root, subKey(key).c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
        return {};
    return buffer;
}

// A scripting profile with its log on into the test's folder, as the product sets it before a run;
// the user's current profile is put back afterwards.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedCurrent = getString(HKEY_CURRENT_USER, kProfileRoot, nullptr);
        std::wstring profile = std::wstring(kProfileRoot) + kTestProfile + L"\\";
        setNumber(profile + L"General\\", L"LogFileOpen", 1);
        setString(profile + L"Editor Configuration\\", L"LogFilePath", temp.path());
        ASSERT_TRUE(CopyFileW(kvtest::testData(L"tests\\acadhost\\fixtures\\plan.dxf").c_str(),
                              (temp / L"plan.dxf").c_str(), FALSE));
    }
    void TearDown() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(kProfileRoot) + kTestProfile).c_str());
        setString(kProfileRoot, nullptr, savedCurrent);
    }

    // Runs the 2026 console on a script; answers its exit code, its output in *output.
    int console(const std::wstring& script, std::string* output, const std::wstring& drawing = L"")
    {
        std::wstring scriptPath = temp / L"kv-test.scr";
        kvtest::writeFileBytes(scriptPath, narrow(script));
        std::wstring line = inQuotes(std::wstring(kAcad2026) + L"accoreconsole.exe");
        if (!drawing.empty())
            line += L" /i " + inQuotes(slashes(drawing)) + L" /readonly";
        line += L" /s " + inQuotes(scriptPath) + L" /product ACAD /p " + kTestProfile;
        return kvtest::runProgram(line, output);
    }

    // plan.dxf saved as the stand-in drawing plan.dwg.
    void makeDrawing()
    {
        std::string out;
        ASSERT_EQ(0, console(L"_.OPEN " + inQuotes(slashes(temp / L"plan.dxf")) + L"\n_.SAVEAS _2018 " +
                                 inQuotes(temp / L"plan.dwg") + L"\n_.QUIT\n",
                             &out))
            << out;
        ASSERT_EQ(kvtest::readFileBytes(temp / L"plan.dwg").substr(0, 6), "AC1032") << out;
        for (const std::wstring& log : logsOf(temp.path(), L"plan"))
            DeleteFileW(log.c_str());
        for (const std::wstring& log : logsOf(temp.path(), L"Drawing1"))
            DeleteFileW(log.c_str());
    }

    kvtest::TempFolder temp;
    std::wstring savedCurrent;
};

} // namespace

// The product's export script: the handle-seed line of a module's prompt, then the DXF, in the log
// named after the drawing opened on the command line.
TEST_F(HostTest, ExportScriptLogsTheHandleSeedLine)
{
    makeDrawing();
    std::wstring module = testsFolder() + L"kvhostseed25.crx"; // the 2026 console is release 25
    std::wstring dxf = temp / L"plan-out.dxf";
    std::string out;
    ASSERT_EQ(0, console(L"_.AUDIT _YES (setq kv_crx (arxload " + inQuotes(slashes(module)) +
                             L")) (if kv_crx (command \"_-HANDSEED\" 0))\n_.DXFOUT " + inQuotes(slashes(dxf)) +
                             L" _V 2018 16\n_.DELAY 10 _.QUIT\n",
                         &out, temp / L"plan.dwg"))
        << out;
    std::string seed = dxfHandseed(dxf);
    ASSERT_FALSE(seed.empty()) << "no DXF written:\n" << out;

    std::vector<std::wstring> logs = logsOf(temp.path(), L"plan");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(logsOf(temp.path(), L"Drawing1").empty());
    std::string log = kvtest::readFileBytes(logs[0]);
    std::vector<std::string> all = lines(log);
    // The DXF write takes a handle of its own: the export's seed is one above the one the prompt showed.
    char shown[24];
    snprintf(shown, sizeof shown, "%llX", std::stoull(seed, nullptr, 16) - 1);
    std::string seedLine = std::string(shown) + ". Enter a positive decimal offset or zero for none <0>: 0";
    size_t audit = indexOf(all, "Command: _.AUDIT");
    size_t prompt = indexOf(all, seedLine);
    size_t dxfout = indexOf(all, "Command: _.DXFOUT");
    size_t delay = indexOf(all, "Command: _.DELAY");
    EXPECT_LT(audit, prompt) << log;
    EXPECT_LT(prompt, dxfout) << log;
    EXPECT_LT(dxfout, delay) << log;
    ASSERT_LT(delay + 1, all.size()) << log;
    EXPECT_EQ(all[delay + 1], "Enter delay time (in milliseconds): 10");
    // The expression echoed, then its value; the command of the next one, then its prompt's line.
    std::string path = narrow(slashes(module));
    ASSERT_GE(prompt, 5u);
    EXPECT_EQ(all[prompt - 5], std::string("Command: (setq kv_crx (arxload \"").append(path).append("\"))")) << log;
    EXPECT_EQ(all[prompt - 4], std::string("\"").append(path).append("\"")) << log;
    EXPECT_EQ(all[prompt - 2], "_-HANDSEED") << log;
    // The console's own output carries the same lines.
    EXPECT_TRUE(contains(out, seedLine)) << out;

    // Without the module the expression reports the failed load and the command is skipped.
    out.clear();
    ASSERT_EQ(0, console(L"(setq kv_crx (arxload \"C:/none/korvane25.crx\")) (if kv_crx (command \"_-HANDSEED\" 0))\n"
                         L"_.QUIT\n",
                         &out, temp / L"plan.dwg"));
    EXPECT_TRUE(contains(out, "; error: arxload of \"C:/none/korvane25.crx\" failed")) << out;
    EXPECT_FALSE(contains(out, "Enter a positive decimal offset")) << out;
}

// The product's import script: the start-up drawing's log up to the open, the DXF's log from its
// DXF-in messages to the end; an existing target is replaced only on "_YES".
TEST_F(HostTest, ImportScriptLogsAndSaveasReplacesOnlyOnYes)
{
    // Text after the end of the drawing: read, with a message that the product counts as a warning.
    std::wstring dxf = temp / L"plan-extra.dxf";
    kvtest::writeFileBytes(dxf, kvtest::readFileBytes(temp / L"plan.dxf") + "left over\n");
    std::wstring target = temp / L"plan.dwg";
    std::string out;
    ASSERT_EQ(0, console(L"_.OPEN " + inQuotes(slashes(dxf)) + L"\n_.DELAY 10 _.SAVEAS _2018 " + inQuotes(target) +
                             L"\n_.SAVEAS _2013 " + inQuotes(target) + L"\n_.SAVEAS _2013 " + inQuotes(target) +
                             L"\n_YES _.QUIT\n",
                         &out))
        << out;
    EXPECT_EQ(kvtest::readFileBytes(target).substr(0, 6), "AC1027") << out;
    std::vector<std::string> all = lines(out);
    // The refused save leaves the next command to the command line.
    size_t refused = indexOf(all, "The file \"" + narrow(target) + "\" exists and was not replaced.");
    ASSERT_LT(refused + 1, all.size()) << out;
    EXPECT_EQ(all[refused + 1], "Command: _.SAVEAS");

    std::vector<std::wstring> startup = logsOf(temp.path(), L"Drawing1");
    std::vector<std::wstring> drawing = logsOf(temp.path(), L"plan-extra");
    ASSERT_EQ(startup.size(), 1u);
    ASSERT_EQ(drawing.size(), 1u);
    std::vector<std::string> first = lines(kvtest::readFileBytes(startup[0]));
    std::vector<std::string> second = lines(kvtest::readFileBytes(drawing[0]));
    EXPECT_LT(indexOf(first, "Command: _.OPEN"), first.size());
    EXPECT_EQ(indexOf(first, "Command: _.DELAY"), first.size());
    size_t delay = indexOf(second, "Command: _.DELAY");
    ASSERT_LT(delay, second.size());
    size_t ignored = 0;
    while (ignored < delay && !contains(second[ignored], "IGNORED"))
        ignored++;
    EXPECT_LT(ignored, delay) << kvtest::readFileBytes(drawing[0]);
    for (const std::string& line : second)
        EXPECT_FALSE(contains(line, "Error")) << line;
}

TEST_F(HostTest, ReportsWhatItCannotRunAndGoesOn)
{
    std::string out;
    // Commands started by expressions that answer their prompts, nested past any sensible depth.
    std::wstring nested;
    for (int i = 0; i < 40; i++)
        nested = L"_.DELAY (command \"_.DELAY\") " + nested + L"1 ";
    ASSERT_EQ(0, console(L"FOO _.AUDIT _YES\n(princ \"x\")\n" + nested + L"_.DELAY abc 5 _.OPEN " +
                             inQuotes(slashes(temp / L"none.dxf")) + L"\n\"unterminated\n(setq a\n",
                         &out));
    std::vector<std::string> all = lines(out);
    for (const char* line : {"Unknown command \"FOO\".  Press F1 for help.", "Command: _.AUDIT",
                             "; error: no function definition: PRINC",
                             "Requires an integer between 0 and 32767.", "Enter delay time (in milliseconds): 5",
                             "Unknown command \"UNTERMINATED\".  Press F1 for help.",
                             "; error: malformed list on input", "; error: commands nested too deeply"})
        EXPECT_LT(indexOf(all, line), all.size()) << line << "\n" << out;
    EXPECT_TRUE(contains(out, "Error: cannot find the drawing")) << out;

    // A script that cannot be read, and switches the console does not take.
    EXPECT_EQ(1, kvtest::runProgram(inQuotes(std::wstring(kAcad2026) + L"accoreconsole.exe") + L" /s " +
                                    inQuotes(temp / L"none.scr") + L" /p " + kTestProfile));
    EXPECT_EQ(2, kvtest::runProgram(inQuotes(std::wstring(kAcad2026) + L"accoreconsole.exe") + L" /b x.scr"));
}

namespace {

struct Started {
    PROCESS_INFORMATION process{};
    bool ok = false;
    ~Started()
    {
        if (!ok)
            return;
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(process.hProcess, 99);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    DWORD finish(DWORD ms)
    {
        if (WaitForSingleObject(process.hProcess, ms) != WAIT_OBJECT_0)
            return STILL_ACTIVE;
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        return code;
    }
};

void start(const std::wstring& commandLine, Started& started)
{
    STARTUPINFOW si{};
    si.cb = sizeof si;
    started.ok = kvtest::startProcess(commandLine, false, si, started.process);
}

struct WindowSearch {
    std::wstring part;
    DWORD process = 0;
    HWND found = nullptr;
};

BOOL CALLBACK matchWindow(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<WindowSearch*>(context);
    wchar_t title[512] = {};
    GetWindowTextW(window, title, 512);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    std::wstring text = title;
    for (wchar_t& c : text)
        c = towlower(c);
    if ((!search->process || owner == search->process) && text.find(search->part) != std::wstring::npos) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// A top-level window of the process whose title contains the text (lower case), waited for.
HWND waitForWindow(const std::wstring& part, DWORD process, DWORD ms)
{
    for (DWORD waited = 0; waited <= ms; waited += 100) {
        WindowSearch search{part, process};
        EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        Sleep(100);
    }
    return nullptr;
}

} // namespace

// While the console runs it has a window whose title names it; the full program keeps its window
// after the script until it is closed.
TEST_F(HostTest, WindowsWhileTheProgramsRun)
{
    std::wstring script = temp / L"wait.scr";
    kvtest::writeFileBytes(script, "_.DELAY 3000 _.QUIT\n");
    {
        Started console;
        start(inQuotes(std::wstring(kAcad2026) + L"accoreconsole.exe") + L" /s " + inQuotes(script) + L" /p " +
                  kTestProfile,
              console);
        ASSERT_TRUE(console.ok);
        // The window stands from the console's start until its quit, at least the script's delay: a slow
        // start under load only moves it later.
        EXPECT_NE(waitForWindow(L"accoreconsole", console.process.dwProcessId, 20000), nullptr);
        EXPECT_EQ(console.finish(20000), 0u);
        EXPECT_EQ(waitForWindow(L"accoreconsole", console.process.dwProcessId, 0), nullptr);
    }
    kvtest::writeFileBytes(script, "_.OPEN " + narrow(inQuotes(slashes(temp / L"plan.dxf"))) + "\n_.DELAY 10 ");
    Started full;
    start(inQuotes(std::wstring(kAcad2026) + L"acad.exe") + L" /b " + inQuotes(script) + L" /nologo", full);
    ASSERT_TRUE(full.ok);
    HWND window = waitForWindow(L"autocad 2026", full.process.dwProcessId, 15000);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(full.finish(1000), STILL_ACTIVE);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(full.finish(15000), 0u);
}

// Releases 25 and 26 as the install tool left them, seen through the product's own discovery.
TEST(AcadStandinInstall, FoundByTheProductsDiscovery)
{
    struct Case {
        const wchar_t* folder;
        const wchar_t* release;
        int combined;
    };
    for (const Case& c : {Case{kAcad2026, L"R25.1", 2501}, Case{kAcad2027, L"R26.0", 2600}}) {
        std::wstring console = std::wstring(c.folder) + L"accoreconsole.exe";
        EXPECT_TRUE(fs::exists(console));
        EXPECT_TRUE(fs::exists(std::wstring(c.folder) + L"acad.exe"));
        CString release;
        EXPECT_FALSE(CiMoxelDwgEngine::GetAcadHKLM(console.c_str(), &release).IsEmpty());
        EXPECT_EQ(std::wstring(release.GetString()), c.release);
        EXPECT_EQ(CiMoxelDwgEngine::GetAcadVersion(console.c_str(), nullptr, true), c.combined);
        EXPECT_TRUE(CiMoxelDwgEngine::IsAcadProdInstalled(c.release, L"ACAD"));
    }
    // The first start of each console made its per-user profile root: a current profile (the unnamed
    // one in a new prefix) that has its settings.
    for (const wchar_t* root : {kProfileRoot, L"SOFTWARE\\Autodesk\\AutoCAD\\R26.0\\ACAD-A101:409\\Profiles\\"}) {
        std::wstring current = getString(HKEY_CURRENT_USER, root, nullptr);
        ASSERT_FALSE(current.empty()) << narrow(root);
        EXPECT_FALSE(getString(HKEY_CURRENT_USER, std::wstring(root) + current + L"\\Editor Configuration\\",
                               L"LogFilePath")
                         .empty());
    }
    // The viewers of both years, and the converter and IntelliCAD where the settings look for them.
    for (const wchar_t* key : {L"SOFTWARE\\Autodesk\\DWG TrueView\\R24\\dwgviewr-9128:409\\",
                               L"SOFTWARE\\Autodesk\\DWG TrueView\\R25\\dwgviewr-A128:409\\"}) {
        std::wstring location = getString(HKEY_LOCAL_MACHINE, key, L"Location");
        EXPECT_TRUE(fs::exists(location + L"dwgviewr.exe")) << narrow(key);
    }
    EXPECT_TRUE(fs::exists(L"C:\\Program Files\\ODA\\ODAFileConverter 24.2.0\\ODAFileConverter.exe"));
    EXPECT_TRUE(fs::exists(L"C:\\Program Files\\CMS\\CMS IntelliCAD 11.1 Premium Edition\\CmsIcad.exe"));
}

// A start with /p makes the profile with the values by which the product knows it is initialised,
// and makes it current.
TEST_F(HostTest, ProfileSwitchMakesTheProfile)
{
    std::wstring profile = std::wstring(kProfileRoot) + L"KVHOSTNEW\\";
    RegDeleteTreeW(HKEY_CURRENT_USER, subKey(profile).c_str());
    // The profile-making start of the product names a script that does not exist.
    EXPECT_NE(-1, kvtest::runProgram(inQuotes(std::wstring(kAcad2026) + L"accoreconsole.exe") +
                                     L" /product ACAD /p KVHOSTNEW /s nul.scr"));
    HKEY general = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (profile + L"General").c_str(), 0, KEY_READ, &general), ERROR_SUCCESS);
    DWORD values = 0;
    RegQueryInfoKeyW(general, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                     nullptr, nullptr);
    RegCloseKey(general);
    EXPECT_GE(values, 10u);
    EXPECT_EQ(getString(HKEY_CURRENT_USER, kProfileRoot, nullptr), L"KVHOSTNEW");
    EXPECT_FALSE(getString(HKEY_CURRENT_USER, profile + L"Editor Configuration\\", L"LogFilePath").empty());
    RegDeleteTreeW(HKEY_CURRENT_USER, subKey(profile).c_str());
    // A name that would reach into other keys is refused.
    EXPECT_EQ(2, kvtest::runProgram(inQuotes(std::wstring(kAcad2026) + L"accoreconsole.exe") +
                                    L" /p ..\\..\\General /s nul.scr"));
}

TEST_F(HostTest, ConverterOnAFolder)
{
    std::wstring in = temp / L"in";
    fs::create_directories(in + L"\\sub");
    ASSERT_TRUE(CopyFileW((temp / L"plan.dxf").c_str(), (in + L"\\plan.dxf").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((temp / L"plan.dxf").c_str(), (in + L"\\sub\\deep.DXF").c_str(), FALSE));
    kvtest::writeFileBytes(in + L"\\broken.dxf", "  0\nSECTION\n  2\nHEADER\nnot a group code\n");
    kvtest::writeFileBytes(in + L"\\note.txt", "not a drawing");
    std::wstring program = inQuotes(L"C:\\Program Files\\ODA\\ODAFileConverter 24.2.0\\ODAFileConverter.exe");

    std::wstring out = temp / L"out";
    std::string said;
    EXPECT_EQ(1, kvtest::runProgram(program + L" " + inQuotes(in) + L" " + inQuotes(out) + L" ACAD2018 DWG 1 1 \"*.DXF\"",
                                    &said, true));
    EXPECT_EQ(kvtest::readFileBytes(out + L"\\plan.dwg").substr(0, 6), "AC1032") << said;
    EXPECT_EQ(kvtest::readFileBytes(out + L"\\sub\\deep.dwg").substr(0, 6), "AC1032") << said;
    EXPECT_FALSE(fs::exists(out + L"\\broken.dwg"));
    EXPECT_FALSE(fs::exists(out + L"\\note.dwg"));
    int reports = 0;
    for (const auto& entry : fs::directory_iterator(out))
        if (entry.path().extension() == L".err") {
            reports++;
            // The file and the reader's own message.
            std::string report = kvtest::readFileBytes(entry.path().wstring());
            EXPECT_TRUE(contains(report, "broken.dxf") && contains(report, "not a group code")) << report;
        }
    EXPECT_EQ(reports, 1);

    // As the product starts it: one file by name, no recursion, to DXF.
    std::wstring outDxf = temp / L"outdxf";
    EXPECT_EQ(0, kvtest::runProgram(program + L" " + inQuotes(slashes(in)) + L" " + inQuotes(slashes(outDxf)) +
                                    L" \"ACAD2013\" \"DXF\" \"0\" \"0\" \"plan.dxf\"",
                                    &said, true))
        << said;
    EXPECT_TRUE(contains(kvtest::readFileBytes(outDxf + L"\\plan.dxf"), "AC1027")) << said;
    EXPECT_FALSE(fs::exists(outDxf + L"\\sub"));

    // Versions it cannot write and malformed flags are refused before anything is read.
    EXPECT_EQ(2, kvtest::runProgram(program + L" " + inQuotes(in) + L" " + inQuotes(out) + L" ACAD2010 DXF 0 0"));
    EXPECT_EQ(2, kvtest::runProgram(program + L" " + inQuotes(in) + L" " + inQuotes(out) + L" ACAD2018 DXF yes 0"));
}

TEST_F(HostTest, IntelliCadAndViewer)
{
    // IntelliCAD: the drawing before /b is opened first; the program ends with its script.
    std::wstring script = temp / L"icad.scr";
    std::wstring dxf = temp / L"icad-out.dxf";
    kvtest::writeFileBytes(script, "_.DXFOUT " + narrow(inQuotes(slashes(dxf))) + " _V 2018 16\n");
    EXPECT_EQ(0, kvtest::runProgram(inQuotes(L"C:\\Program Files\\CMS\\CMS IntelliCAD 11.1 Premium Edition\\CmsIcad.exe") +
                                    L" " + inQuotes(temp / L"plan.dxf") + L" /b " + inQuotes(script)));
    EXPECT_EQ(dxfHandseed(dxf), dxfHandseed(temp / L"plan.dxf"));

    std::wstring viewer = inQuotes(getString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Autodesk\\DWG TrueView\\R24\\dwgviewr-9128:409\\",
                                           L"Location") +
                                 L"dwgviewr.exe");
    kvtest::writeFileBytes(temp / L"broken.dwg", "AC1032 but no container");
    EXPECT_EQ(1, kvtest::runProgram(viewer + L" " + inQuotes(temp / L"broken.dwg") + L" /nologo"));
    Started shown;
    start(viewer + L" " + inQuotes(temp / L"plan.dxf") + L" /nologo", shown);
    ASSERT_TRUE(shown.ok);
    HWND window = waitForWindow(L"plan.dxf", shown.process.dwProcessId, 15000);
    ASSERT_NE(window, nullptr);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(shown.finish(15000), 0u);
}
