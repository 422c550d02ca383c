// The drawing road through the real korvane.exe: a script run hidden (/runq) opens a shared sample
// as a DXF and as a stand-in DWG through the drawing agent, reloads it, edits a cell through the Grid
// object, writes the drawing back and reloads it. The written files stay in build\tests\agentdwg-korvane\ for the
// python3-ezdxf check (check_korvane_road.py), which reads them independently.
#include <gtest/gtest.h>
#include <windows.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "CiMoxelDwgEngine.h"
#include "ScriptModuleFile.h"
#include "TestSupport.h"

namespace {

constexpr DWORD kExitTimeout = 120000;
const wchar_t kEdit[] = L"Edited through the Grid object";

// Opens the drawing, reloads it unchanged, sets the text of TEXT 454, writes the drawing back (kind
// 1) and reloads it. The program ends with 42 when every step ran; the report tells what the grid
// showed.
const wchar_t kScript[] =
    L"Sub Main\r\n"
    L"    Dim files, report, doc, r, row\r\n"
    L"    Set files = CreateObject(\"Scripting.FileSystemObject\")\r\n"
    L"    Set report = files.CreateTextFile(\"@REPORT@\", True)\r\n"
    L"    Set doc = App.Documents.Open(\"@DRAWING@\")\r\n"
    L"    row = 0\r\n"
    L"    For r = 1 To Grid.NumRows\r\n"
    L"        If Grid.CellText(\"0\", r) = \"TEXT\" Then\r\n"
    L"            If Grid.CellText(\"5\", r) = \"454\" Then row = r\r\n"
    L"        End If\r\n"
    L"    Next\r\n"
    L"    report.WriteLine \"opened: \" & doc.Name & \", rows: \" & Grid.NumRows\r\n"
    L"    report.WriteLine \"reload changed: \" & Grid.DataRead(0)\r\n"
    L"    If row = 0 Then\r\n"
    L"        report.Close\r\n"
    L"        WScript.Quit 11\r\n"
    L"    End If\r\n"
    L"    report.WriteLine \"before: \" & Grid.CellText(\"1\", row)\r\n"
    L"    Grid.Cell(\"1\", row) = \"@EDIT@\"\r\n"
    L"    Grid.DataWrite 1\r\n"
    L"    report.WriteLine \"after: \" & Grid.CellText(\"1\", row)\r\n"
    L"    Grid.DataRead 0\r\n"
    L"    report.WriteLine \"reloaded: \" & Grid.CellText(\"1\", row)\r\n"
    L"    report.Close\r\n"
    L"    WScript.Quit 42\r\n"
    L"End Sub\r\n";

// Opens a drawing of release 2000 in code page 1252, sets its first TEXT to Cyrillic with a letter of
// the code page and writes it back; reloads it. Then writes a text that no encoding holds (half of a
// surrogate pair) and reports the error the write raised. Ends with 42 when every step ran.
const wchar_t kCodePageScript[] =
    L"Sub Main\r\n"
    L"    Dim files, report, doc, r, row, plan\r\n"
    L"    Set files = CreateObject(\"Scripting.FileSystemObject\")\r\n"
    L"    Set report = files.CreateTextFile(\"@REPORT@\", True)\r\n"
    L"    Set doc = App.Documents.Open(\"@DRAWING@\")\r\n"
    L"    row = 0\r\n"
    L"    For r = 1 To Grid.NumRows\r\n"
    L"        If Grid.CellText(\"0\", r) = \"TEXT\" And row = 0 Then row = r\r\n"
    L"    Next\r\n"
    L"    If row = 0 Then\r\n"
    L"        report.Close\r\n"
    L"        WScript.Quit 11\r\n"
    L"    End If\r\n"
    L"    plan = \"\u041f\u043b\u0430\u043d \u00d8\" & \"40\"\r\n"
    L"    Grid.Cell(\"1\", row) = plan\r\n"
    L"    On Error Resume Next\r\n"
    L"    Grid.DataWrite 1\r\n"
    L"    report.WriteLine \"write: \" & Err.Number & \" \" & Err.Description\r\n"
    L"    Err.Clear\r\n"
    L"    Grid.DataRead 0\r\n"
    L"    report.WriteLine \"reloaded same: \" & (Grid.CellText(\"1\", row) = plan)\r\n"
    L"    Grid.Cell(\"1\", row) = \"x\xD800\" & \"y\"\r\n"
    L"    Grid.DataWrite 1\r\n"
    L"    report.WriteLine \"refused: \" & (Err.Number <> 0) & \" \" & Err.Description\r\n"
    L"    Err.Clear\r\n"
    L"    report.Close\r\n"
    L"    WScript.Quit 42\r\n"
    L"End Sub\r\n";

// Runs a script on the drawing hidden; answers the exit code (-99: it did not end in time).
int runScript(const std::wstring& drawing, const std::wstring& report, const wchar_t* source = kScript)
{
    std::wstring text = kvtest::replaced(source, L"@REPORT@", report);
    text = kvtest::replaced(kvtest::replaced(text, L"@DRAWING@", drawing), L"@EDIT@", kEdit);
    // Only a script in the user's own folders runs hidden without a question.
    const std::wstring script = kvtest::writeScriptModule(kvtest::profileFile(L"kv_agentdwg_road.qvb"), text.c_str(), false);
    std::wstring line = L"\"" + kvtest::binFolder() + L"korvane.exe\" /runq \"" + script + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!kvtest::startProcess(line, false, si, pi))
        return -1;
    DWORD code = DWORD(-99);
    if (WaitForSingleObject(pi.hProcess, kExitTimeout) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return int(code);
}

// Runs the script on the drawing and checks what the grid showed: the unchanged reload, the text
// before and after the edit, and after the reload of the written drawing.
void runAndCheckReport(const std::wstring& drawing, const std::wstring& report)
{
    EXPECT_EQ(runScript(drawing, report), 42) << kvtest::readFileBytes(report);
    const std::string text = kvtest::readFileBytes(report);
    for (const char* line : {"reload changed: False\r\n", "before: Top\r\n",
                             "after: Edited through the Grid object\r\n",
                             "reloaded: Edited through the Grid object\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in " << text;
}

// The program's conversion settings pointed at the stand-in engine of release 26 (through the drawing
// database library), restored afterwards.
class StandInSettings {
public:
    StandInSettings()
    {
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\tarnwick\\korvane\\3.2\\DxSettings", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &m_key, nullptr);
        save(L"AcCoreExe", console());
        save(L"AcDemandload", L"0 - Disabled (ObjectDBX)");
    }
    ~StandInSettings()
    {
        for (const auto& [name, value] : m_saved) {
            if (value.first)
                RegSetValueExW(m_key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.second.c_str()),
                               DWORD((value.second.size() + 1) * sizeof(wchar_t)));
            else
                RegDeleteValueW(m_key, name.c_str());
        }
        if (m_key)
            RegCloseKey(m_key);
    }
    StandInSettings(const StandInSettings&) = delete;
    StandInSettings& operator=(const StandInSettings&) = delete;

    static std::wstring console() { return kvtest::binFolder() + L"..\\acad-standin\\R26\\accoreconsole.exe"; }

private:
    void save(const wchar_t* name, const std::wstring& value)
    {
        wchar_t old[1024] = {};
        DWORD size = sizeof(old);
        const bool had = RegQueryValueExW(m_key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(old), &size) == 0;
        m_saved.push_back({name, {had, old}});
        RegSetValueExW(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       DWORD((value.size() + 1) * sizeof(wchar_t)));
    }
    HKEY m_key = nullptr;
    std::vector<std::pair<std::wstring, std::pair<bool, std::wstring>>> m_saved;
};

// The folder the written drawings stay in for the ezdxf check, without the files of an earlier run.
std::wstring outputFolder(std::initializer_list<const wchar_t*> stale)
{
    const std::wstring folder = kvtest::binFolder() + L"..\\tests\\agentdwg-korvane\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    for (const wchar_t* name : stale)
        DeleteFileW((folder + name).c_str());
    return folder;
}

std::wstring sample()
{
    return kvtest::samplesFolder() + L"ezdxf\\examples_dxf\\text.dxf";
}

} // namespace

TEST(KorvaneRoad, AScriptEditsADxfThroughTheGridAndWritesItBack)
{
    const std::wstring folder = outputFolder({L"plan.dxf", L"plan.dx.bak", L"report-dxf.txt"});
    const std::wstring dxf = folder + L"plan.dxf", report = folder + L"report-dxf.txt";
    ASSERT_TRUE(CopyFileW(sample().c_str(), dxf.c_str(), FALSE));
    SetFileAttributesW(dxf.c_str(), FILE_ATTRIBUTE_NORMAL);
    const std::string original = kvtest::readFileBytes(dxf);
    runAndCheckReport(dxf, report);
    const std::string written = kvtest::readFileBytes(dxf);
    EXPECT_NE(written.find("\r\nEdited through the Grid object\r\n"), std::string::npos);
    EXPECT_EQ(kvtest::readFileBytes(folder + L"plan.dx.bak"), original) << "the first backup keeps the original";
}

TEST(KorvaneRoad, AScriptEditsAStandInDwgThroughTheGridAndSavesItBack)
{
    StandInSettings settings;
    const std::wstring folder = outputFolder({L"plan.dwg", L"plan.kv.bak", L"report-dwg.txt"});
    const std::wstring drawing = folder + L"plan.dwg", report = folder + L"report-dwg.txt";
    // The drawing made from the sample through the same stand-in engine, in this process.
    CiMoxelDwgEngine::bDbx = 1;
    CiMoxelDwgEngine::sAcCoreExe = StandInSettings::console().c_str();
    int status = 0;
    CStringA error;
    ASSERT_TRUE(CiMoxelDwgEngine::dxfin(sample().c_str(), drawing.c_str(), &status, &error, false))
        << status << " " << error.GetString();
    const std::string original = kvtest::readFileBytes(drawing);
    ASSERT_EQ(original.substr(6, 8), "KVSTDWG1") << "a stand-in container";

    runAndCheckReport(drawing, report);
    const std::string saved = kvtest::readFileBytes(drawing);
    EXPECT_EQ(saved.substr(6, 8), "KVSTDWG1");
    EXPECT_NE(saved, original) << "the drawing was saved again";
}

// A drawing of release 2000 in code page 1252 written from a script with a Cyrillic text: the letters
// the page lacks go as \U+XXXX escapes, the one it holds as its byte, and the drawing reads back with
// the text. A write that fails raises the script's error with its reason, and leaves the file as it
// was. python3-ezdxf reads plan2000.dxf too.
TEST(KorvaneRoad, AScriptsWriteEscapesWhatTheCodePageLacksAndAFailedWriteRaisesItsReason)
{
    const std::wstring folder = outputFolder({L"plan2000.dxf", L"plan2000.dx.bak", L"report-2000.txt"});
    const std::wstring dxf = folder + L"plan2000.dxf", report = folder + L"report-2000.txt";
    ASSERT_TRUE(CopyFileW(kvtest::testData(L"tests\\fixtures\\dxfout\\text_ANSI_1252_R2000.dxf").c_str(), dxf.c_str(),
                          FALSE));
    SetFileAttributesW(dxf.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(runScript(dxf, report, kCodePageScript), 42) << kvtest::readFileBytes(report);
    const std::string got = kvtest::readFileBytes(report);
    EXPECT_NE(got.find("write: 0 \r\n"), std::string::npos) << got;
    EXPECT_NE(got.find("reloaded same: True\r\n"), std::string::npos) << got;
    EXPECT_NE(got.find("refused: True Grid.DataWrite 1 failed: "), std::string::npos) << got;
    EXPECT_NE(got.find(" group 1, cannot be written in the drawing's code page 1252."), std::string::npos) << got;
    const std::string written = kvtest::readFileBytes(dxf);
    EXPECT_NE(written.find("\r\n\\U+041F\\U+043B\\U+0430\\U+043D \xD8" "40\r\n"), std::string::npos)
        << "the first write's text, kept by the refused one";
}
