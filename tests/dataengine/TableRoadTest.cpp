// The table road through the real korvane.exe, on SQLite, PostgreSQL and MariaDB: a script run in the
// shown program opens a table as a linked grid through the test data agent (TableAgentModule.cpp, in
// the program's Agent folder for this test only), reads it again, edits a cell, deletes a row and
// appends one through the Grid object and writes the grid back with its Data Write; a second table's
// write that the database refuses leaves that table as it was and the grid with its edits. Then, in
// the same program, lines typed into the command console read the grid again after another user's
// change and write an edit back, and open a saved SQL script whose statements the agent runs through
// the engine's Execute, its SELECT giving a linked grid that holds the script's change. The test reads
// the tables itself; the program is captured per product as
// build\captures\dataengine-write-road-<product>.png, -console-road- and -sqlscript-road-.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ChildTexts.h"
#include "DbServers.h"
#include "OdbcConnection.h"
#include "ScriptModuleFile.h"
#include "TestSupport.h"
#include "WindowCapture.h"

namespace {

constexpr DWORD kReportTimeout = 90000;

// A VBScript string literal.
std::wstring literal(const std::wstring& text) { return L"\"" + kvtest::replaced(text, L"\"", L"\"\"") + L"\""; }

// A JScript string literal (the console's language by default).
std::wstring jsLiteral(const std::wstring& text)
{
    return L"\"" + kvtest::replaced(kvtest::replaced(text, L"\\", L"\\\\"), L"\"", L"\\\"") + L"\"";
}

// The written grid is put in front again at the end, so that the picture shows it; the refusal's
// lines stay on the Results page below. A step that raises an error says so in the report.
const wchar_t kScript[] =
    L"Dim report\r\n"
    L"Sub Check(stepName)\r\n"
    L"    If Err.Number <> 0 Then report.WriteLine \"error in \" & stepName & \": \" & Err.Number & \" \" & Err.Description\r\n"
    L"    Err.Clear\r\n"
    L"End Sub\r\n"
    L"Sub Main\r\n"
    L"    Dim files, people\r\n"
    L"    Set files = CreateObject(\"Scripting.FileSystemObject\")\r\n"
    L"    Set report = files.CreateTextFile(\"@REPORT@.part\", True)\r\n"
    L"    On Error Resume Next\r\n"
    L"    report.WriteLine \"opened: \" & App.Agent(\"OleDb\", \"Open\", @CONNECT@, \"kvroad_people\")\r\n"
    L"    Set people = App.ActiveDocument\r\n"
    L"    report.WriteLine \"rows: \" & Grid.NumRows\r\n"
    L"    report.WriteLine \"first: \" & Grid.CellText(\"name\", 1)\r\n"
    L"    report.WriteLine \"reread changed: \" & Grid.DataRead(0)\r\n"
    L"    report.WriteLine \"last: \" & Grid.CellText(\"name\", Grid.NumRows)\r\n"
    L"    Check \"read\"\r\n"
    L"    Grid.Cell(\"amount\", 1) = 4.25\r\n"
    L"    Check \"edit\"\r\n"
    L"    Grid.Rows.Remove 2\r\n"
    L"    Check \"delete\"\r\n"
    L"    Grid.NumRows = Grid.NumRows + 1\r\n"
    L"    Grid.Cell(\"name\", Grid.NumRows) = \"Dee\"\r\n"
    L"    Check \"append\"\r\n"
    L"    Grid.DataWrite 1\r\n"
    L"    Check \"write\"\r\n"
    L"    report.WriteLine \"appended: \" & Grid.CellText(\"id\", 3) & \", \" & Grid.CellText(\"amount\", 3)\r\n"
    L"    report.WriteLine \"opened again: \" & App.Agent(\"OleDb\", \"Open\", @CONNECT@, \"kvroad_refused\")\r\n"
    L"    Grid.Cell(\"amount\", 1) = 9\r\n"
    L"    Grid.NumRows = Grid.NumRows + 1\r\n"
    L"    Grid.Cell(\"name\", Grid.NumRows) = \"Bob\"\r\n"
    L"    Check \"second edit\"\r\n"
    L"    Grid.DataWrite 1\r\n"
    L"    Check \"refused write\"\r\n"
    L"    report.WriteLine \"kept: \" & Grid.CellText(\"amount\", 1) & \", \" & Grid.CellText(\"name\", 4) & \", [\" & "
    L"Grid.CellText(\"id\", 4) & \"]\"\r\n"
    L"    Set App.ActiveDocument = people\r\n"
    L"    Check \"end\"\r\n"
    L"    report.Close\r\n"
    L"    files.MoveFile \"@REPORT@.part\", \"@REPORT@\"\r\n"
    L"End Sub\r\n";

// A saved SQL script as the program's New SQL Script lays it out. A semicolon in a text, an
// apostrophe in a comment and the header's connection (which holds semicolons) must not split or
// end a statement.
const wchar_t kSqlScript[] =
    L"/****************************************************************************\r\nSQL Script \r\n\r\n"
    L"Connection: @CONNECT@\r\n****************************************************************************/\r\n\r\n"
    L"-- Run SQL Script to create a KVG document for each SELECT statement\r\n"
    L"-- the user's change, then the table\r\n"
    L"UPDATE kvroad_people SET name = 'Di;x' WHERE id = 4;\r\n"
    L"SELECT id, name, amount FROM kvroad_people ORDER BY id\r\n";

// The descendant of a window with a control id, null without one.
HWND childWithId(HWND parent, int id)
{
    std::pair<int, HWND> found{id, nullptr};
    EnumChildWindows(
        parent,
        [](HWND h, LPARAM p) -> BOOL {
            auto* f = reinterpret_cast<std::pair<int, HWND>*>(p);
            if (GetDlgCtrlID(h) != f->first) return TRUE;
            f->second = h;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found.second;
}

// The command console's window: the console's control id inside the Command pane (a script
// document's editor has the same control id).
HWND findConsole(HWND main)
{
    const HWND pane = childWithId(main, 41145);
    return pane ? childWithId(pane, 28275) : nullptr;
}

std::wstring resultsText(HWND main);
std::wstring shownWindows(DWORD process);

// Types a statement into the console (in JScript, its language unless the user switched it) and
// presses Enter, as the keyboard's characters reach it; waits for the Results line that starts with
// mark (the statement prints it last) and answers that line, or what went wrong when none came. One line at a time: a statement that pumps messages must not take in the
// next line's characters.
std::wstring consoleLine(HWND main, HWND console, const std::wstring& statement, const std::wstring& mark)
{
    for (wchar_t c : statement + L"\r") PostMessageW(console, WM_CHAR, c, 1);
    for (DWORD waited = 0; waited < 30000; waited += 250) {
        kvtest::pumpMessages(250);
        const std::wstring results = resultsText(main);
        const size_t at = results.rfind(L"\n" + mark);
        if (at != std::wstring::npos) return results.substr(at + 1, results.find(L'\n', at + 1) - at - 1);
    }
    // What the console holds and what the program shows, for the failure's message.
    DWORD_PTR length = 0;
    SendMessageTimeoutW(console, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length);
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(console, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 5000,
                        &copied);
    DWORD process = 0;
    GetWindowThreadProcessId(main, &process);
    const std::wstring results = resultsText(main);
    return L"no line; the console holds:\n" + text.substr(text.size() > 1500 ? text.size() - 1500 : 0) +
           L"\nthe Results page ends:\n" + results.substr(results.size() > 1000 ? results.size() - 1000 : 0) +
           L"\nthe program shows:\n" + shownWindows(process);
}

// What the console's lines printed, and the program captured after them.
struct ConsoleRoad {
    std::wstring read, written, scriptRun;
    kvtest::WindowCapture picture, sqlPicture;
};

// The console shown (View > Command); on the grid in front, the grid read again and an edit written
// back; then the saved SQL script opened and run, its SELECT's grid coming in front.
ConsoleRoad runConsoleRoad(HWND main, const std::wstring& sqlScript, const std::wstring& kind)
{
    ConsoleRoad road;
    const HWND console = findConsole(main);
    if (!console) {
        ADD_FAILURE() << "the program has no command console";
        return road;
    }
    if (!IsWindowVisible(console)) PostMessageW(main, WM_COMMAND, 41145, 0);
    road.read = consoleLine(main, console,
                            L"Grid.DataRead(0); App.History.Results.Prompt(\"console read: \" + Grid.CellText(\"name\", 1))",
                            L"console read: ");
    if (road.read.rfind(L"console read: ", 0) != 0) return road; // the later lines would only wait
    road.written = consoleLine(main, console,
                               L"Grid.Cell(\"amount\", 2) = 6.5; Grid.DataWrite(1); "
                               L"App.History.Results.Prompt(\"console written: \" + Grid.CellText(\"amount\", 2))",
                               L"console written: ");
    road.picture = kvtest::captureWindow(main, L"dataengine-console-road-" + kind);
    consoleLine(main, console,
                L"App.Documents.Open(" + jsLiteral(sqlScript) + L"); App.History.Results.Prompt(\"script opened\")",
                L"script opened");
    road.scriptRun = consoleLine(main, console,
                                 L"App.History.Results.Prompt(\"script run: \" + App.Agent(\"OleDb\", \"RunScript\") + "
                                 L"\", \" + Grid.NumRows + \", \" + Grid.CellText(\"name\", 3))",
                                 L"script run: ");
    road.sqlPicture = kvtest::captureWindow(main, L"dataengine-sqlscript-road-" + kind);
    return road;
}

// The agent module in the program's Agent folder while the test runs.
class AgentInstalled {
public:
    AgentInstalled() : m_target(kvtest::binFolder() + L"Agent\\korvane-tableagent.ulk")
    {
        m_ok = CopyFileW((kvtest::binFolder() + L"..\\tests\\tableroad\\korvane-tableagent.ulk").c_str(), m_target.c_str(),
                         FALSE) != 0;
    }
    ~AgentInstalled() { DeleteFileW(m_target.c_str()); }
    AgentInstalled(const AgentInstalled&) = delete;
    AgentInstalled& operator=(const AgentInstalled&) = delete;
    bool ok() const { return m_ok; }

private:
    std::wstring m_target;
    bool m_ok = false;
};

struct Found {
    DWORD process;
    HWND window;
};

BOOL CALLBACK findMain(HWND window, LPARAM param)
{
    Found* found = reinterpret_cast<Found*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == found->process && IsWindowVisible(window) && !GetWindow(window, GW_OWNER)) {
        found->window = window;
        return FALSE;
    }
    return TRUE;
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The lines of the program's Results page (the output pane's list box, control id 0), one a line.
std::wstring resultsText(HWND main)
{
    HWND list = nullptr;
    EnumChildWindows(
        main,
        [](HWND h, LPARAM p) -> BOOL {
            wchar_t cls[32];
            GetClassNameW(h, cls, 32);
            if (GetDlgCtrlID(h) != 0 || _wcsicmp(cls, L"ListBox") != 0) return TRUE;
            *reinterpret_cast<HWND*>(p) = h;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&list));
    std::wstring all;
    const int n = list ? int(SendMessageW(list, LB_GETCOUNT, 0, 0)) : 0;
    for (int i = 0; i < n; i++) {
        wchar_t line[1024] = {};
        if (SendMessageW(list, LB_GETTEXTLEN, i, 0) < 1024) SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
        all += std::wstring(line) + L"\n";
    }
    return all;
}

// The program's visible top-level windows with the texts of their children, for a failed run.
std::wstring shownWindows(DWORD process)
{
    std::pair<DWORD, std::wstring> shown{process, L""};
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<std::pair<DWORD, std::wstring>*>(p);
            DWORD owner = 0;
            GetWindowThreadProcessId(h, &owner);
            if (owner != s->first || !IsWindowVisible(h)) return TRUE;
            wchar_t title[256] = {};
            GetWindowTextW(h, title, 256);
            s->second += std::wstring(title) + L": " + kvtest::childTexts(h).substr(0, 600) + L"\n";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&shown));
    return shown.second;
}

// A number's text in one form whatever the product prints ("7.0", "7"), other texts as they are.
std::string sameNumber(const std::string& text)
{
    char* end = nullptr;
    const double value = strtod(text.c_str(), &end);
    if (text.empty() || *end) return text;
    char out[32];
    snprintf(out, sizeof out, "%g", value);
    return out;
}

// A table's rows by id, each "id|name|amount" with NULL for a null.
std::vector<std::string> tableRows(kvtest::Connection& db, const wchar_t* table)
{
    std::vector<std::string> rows;
    SQLHSTMT stmt = db.statement();
    const std::wstring sql = std::wstring(L"SELECT id, name, amount FROM ") + table + L" ORDER BY id";
    if (!SQL_SUCCEEDED(SQLExecDirectW(stmt, kvtest::sqlText(sql), SQL_NTS))) {
        ADD_FAILURE() << kvtest::diagnostics(SQL_HANDLE_STMT, stmt);
        return rows;
    }
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        std::string row, error;
        for (SQLUSMALLINT c = 1; c <= 3; ++c) {
            const auto value = kvtest::fetchPieces<wchar_t>(stmt, c, SQL_C_WCHAR, error);
            if (c > 1) row += '|';
            row += value ? sameNumber(kvtest::narrow(*value)) : std::string("NULL");
        }
        rows.push_back(row);
    }
    return rows;
}

// What differs between the products: the numbered key and the floating type of the tables, and the
// words of the database's refusal of a duplicate name.
struct Product {
    const char* kind;
    const wchar_t* key;
    const wchar_t* real;
    const wchar_t* refusal;
};

const Product kProducts[] = {
    {"sqlite", L"INTEGER PRIMARY KEY AUTOINCREMENT", L"REAL", L"UNIQUE constraint failed: kvroad_refused.name"},
    {"pg", L"SERIAL PRIMARY KEY", L"DOUBLE PRECISION", L"duplicate key value violates unique constraint"},
    {"mariadb", L"INTEGER AUTO_INCREMENT PRIMARY KEY", L"DOUBLE", L"Duplicate entry 'Bob'"},
};

// Both tables (a numbered key, a unique name, a default amount) with the same three rows, numbered
// 1 to 3 by the database.
void makeTables(kvtest::Connection& db, const Product& product)
{
    for (const wchar_t* table : {L"kvroad_people", L"kvroad_refused"}) {
        const std::wstring name(table);
        ASSERT_EQ("", db.run(L"DROP TABLE IF EXISTS " + name));
        ASSERT_EQ("", db.run(L"CREATE TABLE " + name + L" (id " + product.key + L", name VARCHAR(20) UNIQUE, amount " +
                             product.real + L" DEFAULT 0.5)"));
        ASSERT_EQ("", db.run(L"INSERT INTO " + name + L" (name, amount) VALUES ('Ada', 2.5), ('Bob', NULL), ('Cy', 7)"));
    }
}

class TableRoad : public ::testing::TestWithParam<Product> {};

} // namespace

TEST_P(TableRoad, ATableOpensAsAGridIsEditedAndWrittenBackInTheProgram)
{
    const Product& product = GetParam();
    const std::wstring folder = kvtest::binFolder() + L"..\\tests\\tableroad\\";
    const std::wstring database = folder + L"road.db", report = folder + L"report.txt";
    DeleteFileW(database.c_str());
    DeleteFileW(report.c_str());
    // The test's own connection gives the host's driver the host's path of a SQLite file; the
    // program's provider is given the Windows path, as a user would give it.
    const std::optional<kvtest::DbSource> source =
        product.kind == std::string("sqlite") ? kvtest::sqliteSource(database) : kvtest::dbServer(product.kind);
    ASSERT_TRUE(source);
    kvtest::Connection db;
    ASSERT_EQ("", db.open(source->connectString()));
    makeTables(db, product);
    const std::wstring odbc =
        source->kind == "sqlite" ? L"DRIVER=SQLite3;Database=" + database : source->connectString();
    const std::wstring connect = L"Provider=MSDASQL;Extended Properties=\"" + odbc + L"\"";

    AgentInstalled agent;
    ASSERT_TRUE(agent.ok());
    const std::wstring text =
        kvtest::replaced(kvtest::replaced(kScript, L"@REPORT@", report), L"@CONNECT@", literal(connect));
    const std::wstring script = kvtest::writeScriptModule(kvtest::profileFile(L"kv_table_road.qvb"), text.c_str(), false);
    std::wstring line = L"\"" + kvtest::binFolder() + L"korvane.exe\" /run \"" + script + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(kvtest::startProcess(line, false, si, pi));
    for (DWORD waited = 0; !exists(report) && waited < kReportTimeout; waited += 250) {
        if (WaitForSingleObject(pi.hProcess, 250) == WAIT_OBJECT_0) break;
    }
    Found found{pi.dwProcessId, nullptr};
    if (exists(report)) {
        kvtest::pumpMessages(1500);
        EnumWindows(findMain, reinterpret_cast<LPARAM>(&found));
    } else {
        ADD_FAILURE() << "no report; the script got as far as:\n" << kvtest::readFileBytes(report + L".part")
                      << "\nthe program shows:\n" << kvtest::narrow(shownWindows(pi.dwProcessId));
    }
    kvtest::WindowCapture picture;
    std::wstring results;
    ConsoleRoad consoleRoad;
    const std::vector<std::string> afterScript = tableRows(db, L"kvroad_people");
    const std::wstring kind(CA2W(product.kind));
    // Without "..": the console's member list takes the second of two typed dots, even in a string.
    wchar_t full[MAX_PATH] = {};
    GetFullPathNameW((folder + L"kvroad.scr").c_str(), MAX_PATH, full, nullptr);
    const std::wstring sqlScript = full;
    if (found.window) {
        picture = kvtest::captureWindow(found.window, L"dataengine-write-road-" + kind);
        results = resultsText(found.window);
        // Another user renames the first row before the console reads the grid again.
        EXPECT_EQ("", db.run(L"UPDATE kvroad_people SET name = 'Ann' WHERE id = 1"));
        EXPECT_TRUE(kvtest::writeFileBytes(sqlScript, kvtest::narrow(kvtest::replaced(kSqlScript, L"@CONNECT@", connect))));
        consoleRoad = runConsoleRoad(found.window, sqlScript, kind);
    }
    // The program ends by its own Quick Exit: one killed would leave its automation class registered
    // in the prefix, and the next client there would reach a program that is gone.
    if (found.window) PostMessageW(found.window, WM_COMMAND, 40979, 0);
    if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the program did not end by its Quick Exit";
        TerminateProcess(pi.hProcess, 0);
        WaitForSingleObject(pi.hProcess, 10000);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    DeleteFileW(sqlScript.c_str());

    const std::string got = kvtest::readFileBytes(report);
    // The appended row shows the number and the default the database gave it; the refused write keeps
    // the grid's edit and its new row, which has no number, and raises the script's error with the
    // refusal. No other step raises one.
    const size_t refused = got.find("error in refused write: ");
    EXPECT_EQ(got.find("error in "), refused) << got;
    EXPECT_EQ(got.find("error in ", refused + 1), std::string::npos) << got;
    for (const std::string& shown : {std::string("Grid.DataWrite 1 failed: Cannot write data (row 4)"),
                                    kvtest::narrow(product.refusal)})
        EXPECT_NE(got.find(shown, refused), std::string::npos) << shown << " in " << got;
    for (const char* expected : {"opened: 1\r\n", "rows: 3\r\n", "first: Ada\r\n", "reread changed: False\r\n",
                                 "last: Cy\r\n", "appended: 4, 0.5\r\n", "opened again: 1\r\n", "kept: 9.0, Bob, []\r\n"})
        EXPECT_NE(got.find(expected), std::string::npos) << expected << " in " << got;
    const std::vector<std::string> written{"1|Ada|4.25", "3|Cy|7", "4|Dee|0.5"};
    EXPECT_EQ(written, afterScript);
    const std::vector<std::string> unchanged{"1|Ada|2.5", "2|Bob|NULL", "3|Cy|7"};
    EXPECT_EQ(unchanged, tableRows(db, L"kvroad_refused"));
    // The refusal names the grid row and the database's reason.
    for (const wchar_t* shown : {L"Cannot write data (row 4)", product.refusal})
        EXPECT_NE(results.find(shown), std::wstring::npos) << kvtest::narrow(shown) << " in " << kvtest::narrow(results);
    // The server's password, which the script's connection carries, is not shown.
    if (!source->password.empty()) {
        EXPECT_EQ(results.find(source->password), std::wstring::npos) << kvtest::narrow(results);
    }
    ASSERT_NE(nullptr, found.window);
    // The console's reading shows the other user's change; its write keeps that change and adds its
    // own; the script's update is in the table and in the grid its SELECT opened.
    EXPECT_EQ(L"console read: Ann", consoleRoad.read);
    EXPECT_EQ(L"console written: 6.5", consoleRoad.written);
    EXPECT_EQ(L"script run: 2, 3, Di;x", consoleRoad.scriptRun);
    const std::vector<std::string> ended{"1|Ann|4.25", "3|Cy|6.5", "4|Di;x|0.5"};
    EXPECT_EQ(ended, tableRows(db, L"kvroad_people"));
    for (const kvtest::WindowCapture* shot : {&picture, &consoleRoad.picture, &consoleRoad.sqlPicture}) {
        EXPECT_FALSE(shot->path.empty());
        EXPECT_FALSE(shot->blank) << shot->why;
    }
}

INSTANTIATE_TEST_SUITE_P(Products, TableRoad, ::testing::ValuesIn(kProducts),
                         [](const ::testing::TestParamInfo<Product>& info) { return std::string(info.param.kind); });
