// A second round of the built korvane.exe driven by real input: a grid's look (font, colours, row height,
// column widths) chosen in Format Grid and the column dialog shows in the grid window and comes back after
// a save and a reopen; then the roads the program joins between its layers: an Output line's Goto lands
// on the grid cell it names, Insert Current Cell writes that cell, a package opens and unpacks, F1 and the
// Getting Started button open their pages, and New Sample Patch makes a patch document from the template.
// Each step is captured as build\captures\e2e-<step>.png.
#include "kvafx.h"
#include "ChildTexts.h"
#include "ClipboardText.h"
#include "CiMoxelGridDocPropertiesDlgIds.h"
#include "CiMoxelMainFrameIds.h"
#include "CiMoxelPackage.h"
#include "CiMoxelPackageDlgIds.h"
#include "MoxelGridRes.h"
#include "RealInput.h"
#include "TestSupport.h"
#include "WindowCapture.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace gridround {

using e2e::narrow;
using e2e::type;
using e2e::waitFor;
using e2e::windowText;

constexpr int kResultsPage = 0; // the output pane's Results list, by its control id
constexpr int kGridWindow = 3301; // the grid control of a grid view
constexpr int kCommandPane = 41145; // the Command pane
constexpr int kConsole = 28275;     // its console

// The program, started and ended as a user would; killed when a step fails so that nothing is left.
class Program {
public:
    ~Program()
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
        const std::wstring line = L"\"" + kvtest::binFolder() + L"korvane.exe\"";
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        if (!kvtest::startProcess(line, false, si, pi))
            return false;
        main = e2e::waitTopWindow(pi.dwProcessId, nullptr, L"Korvane", 60000);
        return main != nullptr;
    }
    DWORD pid() const { return pi.dwProcessId; }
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

// The pixels a window shows on the screen, read once.
class ScreenPixels {
public:
    explicit ScreenPixels(HWND window)
    {
        GetClientRect(window, &m_client);
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        m_width = m_client.right;
        m_height = m_client.bottom;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = m_width;
        info.bmiHeader.biHeight = -m_height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        HDC screen = GetDC(nullptr);
        HDC mem = CreateCompatibleDC(screen);
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(mem, bitmap);
        BitBlt(mem, 0, 0, m_width, m_height, screen, origin.x, origin.y, SRCCOPY);
        GdiFlush();
        const auto* words = static_cast<const DWORD*>(bits);
        m_pixels.assign(words, words + size_t(m_width) * size_t(m_height));
        SelectObject(mem, old);
        DeleteObject(bitmap);
        DeleteDC(mem);
        ReleaseDC(nullptr, screen);
    }
    // The colour at a client point (0 outside).
    COLORREF at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height)
            return 0;
        const DWORD p = m_pixels[size_t(y) * size_t(m_width) + size_t(x)];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // The positions along a row of pixels (at y) or a column of them (at x) that have the colour.
    std::vector<int> positions(bool horizontal, int at, COLORREF colour) const
    {
        std::vector<int> found;
        for (int i = 0, n = horizontal ? m_width : m_height; i < n; i++)
            if ((horizontal ? this->at(i, at) : this->at(at, i)) == colour)
                found.push_back(i);
        return found;
    }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    RECT m_client{};
    int m_width = 0, m_height = 0;
    std::vector<DWORD> m_pixels;
};

// The distances between successive positions.
std::vector<int> steps(const std::vector<int>& at)
{
    std::vector<int> out;
    for (size_t i = 1; i < at.size(); i++)
        out.push_back(at[i] - at[i - 1]);
    return out;
}

// The grid's cells window: the largest child of the grid control (the headings and the corner are
// smaller).
HWND cellsWindow(HWND grid)
{
    struct Largest {
        HWND grid;
        HWND found = nullptr;
        long area = 0;
    } largest{grid};
    EnumChildWindows(
        grid,
        [](HWND h, LPARAM p) -> BOOL {
            auto* l = reinterpret_cast<Largest*>(p);
            RECT r;
            GetClientRect(h, &r);
            const long area = long(r.right) * long(r.bottom);
            if (GetParent(h) == l->grid && IsWindowVisible(h) && area > l->area) {
                l->area = area;
                l->found = h;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&largest));
    return largest.found;
}

// What the grid window shows of its layout: the pitch of its rows, the widths of its first columns and
// the colours inside the first row's cells (past their text, at the right end).
struct Look {
    std::vector<int> rowPitch;    // heights of the first rows
    std::vector<int> columnWidth; // widths of the first columns
    std::vector<COLORREF> firstRow; // the colour at the right end of the first row's cells
};

// The colour of the lines between cells, as the grid kit picks it from the system's colours.
COLORREF gridLineColour()
{
    return GetSysColor(COLOR_3DLIGHT) == GetSysColor(COLOR_WINDOW) ? RGB(208, 208, 208) : GetSysColor(COLOR_3DLIGHT);
}

// Read where no text is drawn: down the first pixel column of the first column (text starts a few
// pixels in), then across the middle of the second row, whose cells are all empty in the grids here.
Look lookOf(HWND grid)
{
    Look look;
    HWND cells = cellsWindow(grid);
    if (!cells)
        return look;
    const ScreenPixels pixels(cells);
    const COLORREF line = gridLineColour();
    const std::vector<int> down = pixels.positions(false, 0, line);
    if (down.size() < 2)
        return look;
    look.rowPitch.push_back(down[0] + 1);
    for (int pitch : steps(down))
        look.rowPitch.push_back(pitch);
    const std::vector<int> across = pixels.positions(true, down[0] + look.rowPitch[1] / 2, line);
    if (across.empty())
        return look;
    look.columnWidth.push_back(across[0] + 1);
    for (int width : steps(across))
        look.columnWidth.push_back(width);
    for (int edge : across)
        look.firstRow.push_back(pixels.at(edge - 3, down[0] / 2));
    if (look.rowPitch.size() > 3)
        look.rowPitch.erase(look.rowPitch.begin() + 3, look.rowPitch.end());
    return look;
}

std::string describe(const Look& look)
{
    std::ostringstream text;
    text << "rows";
    for (int h : look.rowPitch)
        text << ' ' << h;
    text << "; columns";
    for (int w : look.columnWidth)
        text << ' ' << w;
    text << "; first row" << std::hex;
    for (COLORREF c : look.firstRow)
        text << ' ' << static_cast<unsigned long>(c);
    return text.str();
}

class GridRound : public ::testing::Test {
protected:
    Program app;

    std::wstring title() const { return windowText(app.main); }
    bool titleHas(const std::wstring& part) const { return title().find(part) != std::wstring::npos; }
    void capture(const wchar_t* step)
    {
        const kvtest::WindowCapture shot = kvtest::captureWindow(app.main, std::wstring(L"e2e-") + step);
        EXPECT_FALSE(shot.blank) << narrow(step) << ": " << shot.why;
    }
    void captureBox(HWND box, const wchar_t* step) { kvtest::captureWindow(box, std::wstring(L"e2e-") + step); }
    void focusMain() { EXPECT_TRUE(kvtest::takeForeground(app.main)) << "the program did not take the foreground"; }
    HWND dialog(const std::wstring& caption, DWORD ms = 20000)
    {
        return e2e::waitTopWindow(app.pid(), L"#32770", caption, ms);
    }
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
    std::vector<std::wstring> resultsLines() const
    {
        std::vector<std::wstring> lines;
        HWND list = results();
        for (int i = 0, n = list ? int(SendMessageW(list, LB_GETCOUNT, 0, 0)) : 0; i < n; i++) {
            wchar_t line[1024] = {};
            if (SendMessageW(list, LB_GETTEXTLEN, i, 0) < 1024)
                SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
            lines.emplace_back(line);
        }
        return lines;
    }
    std::wstring resultsText() const
    {
        std::wstring all;
        for (const std::wstring& line : resultsLines())
            all += line + L"\n";
        return all;
    }
    bool resultsHave(const std::wstring& part) const { return resultsText().find(part) != std::wstring::npos; }
    bool resultsHaveLine(const std::wstring& line) const
    {
        const auto lines = resultsLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    std::wstring shownWindows() const
    {
        std::wstring shown;
        for (HWND h : e2e::topWindows(app.pid()))
            shown += windowText(h) + L": " + kvtest::childTexts(h).substr(0, 400) + L"\n";
        return shown;
    }
    void menuKeys(const std::wstring& keys)
    {
        focusMain();
        e2e::chord({VK_MENU, WORD(towupper(keys[0]))});
        for (size_t i = 1; i < keys.size(); i++) {
            // The menu opens from the program's own loop; a key before its popup is shown would go to
            // the view.
            ASSERT_TRUE(e2e::waitFor([&] { return e2e::menusShown(app.pid()) >= i; }))
                << "the menu of \"" << narrow(keys.substr(0, i)) << "\" did not open";
            e2e::chord({WORD(towupper(keys[i]))});
        }
    }
    void clickButton(HWND box, const std::wstring& text)
    {
        HWND button = e2e::findChild(box, L"Button", text);
        ASSERT_NE(button, nullptr) << narrow(text) << " in " << narrow(kvtest::childTexts(box));
        ASSERT_TRUE(waitFor([&] { return IsWindowEnabled(button) != FALSE; }, 5000)) << narrow(text) << " stays disabled";
        e2e::clickWindow(button);
    }
    // Replaces the text of an edit (a control of a dialog) as a user does: click, select all, type.
    void typeInto(HWND edit, const std::wstring& text)
    {
        ASSERT_NE(edit, nullptr);
        e2e::clickWindow(edit);
        e2e::chord({VK_HOME});
        e2e::chord({VK_SHIFT, VK_END});
        type(text);
    }
    // The system's colour dialog, opened by a button of a dialog: the colour typed into its Red, Green
    // and Blue boxes, then OK.
    void pickColour(HWND owner, int button, COLORREF colour, const wchar_t* step)
    {
        e2e::clickWindow(GetDlgItem(owner, button));
        HWND box = dialog(L"Color", 10000);
        ASSERT_NE(box, nullptr) << "no colour dialog; shown: " << narrow(shownWindows());
        const int parts[] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
        for (int i = 0; i < 3; i++)
            typeInto(GetDlgItem(box, 706 + i), std::to_wstring(parts[i]));
        captureBox(box, step);
        clickButton(box, L"OK");
        EXPECT_TRUE(waitFor([&] { return !IsWindow(box); }, 10000)) << "the colour dialog stays open";
    }
    // Ctrl+O and the path typed into the open dialog.
    void openFile(const std::wstring& path)
    {
        focusMain();
        e2e::chord({VK_CONTROL, 'O'});
        HWND box = dialog(L"Open");
        ASSERT_NE(box, nullptr) << "no open dialog; shown: " << narrow(shownWindows());
        type(path + L"\r");
    }
    void clickRibbon(const wchar_t* category, UINT id);
    // A double click on the Results line that reads `text`.
    void doubleClickLine(const std::wstring& text)
    {
        HWND list = results();
        ASSERT_NE(list, nullptr);
        const LRESULT at = SendMessageW(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text.c_str()));
        ASSERT_NE(at, LB_ERR) << narrow(text) << " in\n" << narrow(resultsText());
        SendMessageW(list, LB_SETTOPINDEX, WPARAM(at), 0);
        RECT line{};
        SendMessageW(list, LB_GETITEMRECT, WPARAM(at), reinterpret_cast<LPARAM>(&line));
        POINT p{line.left + 20, (line.top + line.bottom) / 2};
        ClientToScreen(list, &p);
        e2e::click(p);
        e2e::click(p);
    }
    // The console of the Command pane (View > Command shows it).
    HWND console()
    {
        HWND found = nullptr;
        auto find = [&] {
            HWND pane = e2e::findChildById(app.main, kCommandPane);
            return (found = pane ? e2e::findChildById(pane, kConsole) : nullptr) != nullptr;
        };
        if (!find()) {
            menuKeys(L"vc");
            waitFor(find, 10000);
        }
        return found;
    }
    HWND gridWindow() { return e2e::findChildById(app.main, kGridWindow); }
    // The grid takes the keyboard (a click on its first cell), then the keys move its current cell.
    void gridKeys(HWND grid, std::initializer_list<std::initializer_list<WORD>> chords)
    {
        HWND cells = cellsWindow(grid);
        ASSERT_NE(cells, nullptr);
        e2e::clickClientRect(cells, RECT{2, 2, 8, 8});
        for (const auto& keys : chords)
            e2e::chord(keys);
        Sleep(300); // painted before the screen is read
    }
    // The look once the window shows cells (a grid just opened is laid out by the program's own loop),
    // read with the current cell in the last row and column, away from where the look is read.
    Look settledLook(HWND grid)
    {
        gridKeys(grid, {{VK_CONTROL, VK_END}});
        Look look;
        waitFor([&] { return (look = lookOf(grid)).columnWidth.size() >= 3 && look.rowPitch.size() >= 2; }, 10000);
        return look;
    }
};

} // namespace gridround

namespace gridround {

// Where the program's ribbon shows a category's tab and, with it active, a button: the program's own
// ribbon resource laid out by the framework's ribbon in a hidden window places them as the program does.
struct RibbonPlace {
    RECT tab{};
    RECT button{};
};

RibbonPlace ribbonPlace(const wchar_t* category, UINT id)
{
    CWnd host;
    RibbonPlace found;
    if (!host.CreateEx(0, nullptr, L"ribbon twin", WS_POPUP, 0, 0, 1200, 200, nullptr, nullptr)) {
        ADD_FAILURE() << "no window for the ribbon's twin";
        return found;
    }
    {
        CMFCRibbonBar twin;
        if (!twin.Create(&host, 0x50002800, AFX_IDW_RIBBON_BAR) ||
            !twin.LoadFromResource(IDR_KV_RIBBON, RT_RIBBON, GetModuleHandleW(nullptr)))
            ADD_FAILURE() << "the program's ribbon could not be laid out";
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

void GridRound::clickRibbon(const wchar_t* category, UINT id)
{
    HWND ribbon = GetDlgItem(app.main, AFX_IDW_RIBBON_BAR);
    ASSERT_NE(ribbon, nullptr);
    const RibbonPlace place = ribbonPlace(category, id);
    ASSERT_FALSE(IsRectEmpty(&place.tab));
    ASSERT_FALSE(IsRectEmpty(&place.button));
    e2e::clickClientRect(ribbon, place.tab);
    Sleep(300); // the category's panels are laid out and painted by the program's own loop
    e2e::clickClientRect(ribbon, RECT{place.button.left, place.button.top, place.button.left + 16, place.button.bottom});
}

// A fresh user: no recent files left by an earlier run in this prefix.
void forgetRecentFiles()
{
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\tarnwick\\korvane\\3.2\\Recent File List");
}

// The shell's "open" of an .html page, for the test's life, copies the page to a file of the test's,
// so that the page the program opens is read instead of shown.
class PageCopier {
public:
    explicit PageCopier(const std::wstring& copy) : m_copy(copy)
    {
        m_hadHtml = read(L".html", &m_savedHtml);
        const std::wstring command = L"\"" + systemFolder() + L"cmd.exe\" /c copy /y \"%1\" \"" + copy + L"\"";
        m_ok = write(L"KorvaneE2ePage\\shell\\open\\command", command) && write(L".html", L"KorvaneE2ePage");
        DeleteFileW(copy.c_str());
    }
    ~PageCopier()
    {
        if (m_hadHtml)
            write(L".html", m_savedHtml);
        else
            RegDeleteKeyValueW(HKEY_CLASSES_ROOT, L".html", nullptr);
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L"KorvaneE2ePage");
        DeleteFileW(m_copy.c_str());
    }
    PageCopier(const PageCopier&) = delete;
    PageCopier& operator=(const PageCopier&) = delete;
    bool ok() const { return m_ok; }
    // The page's text once a copy holding `part` arrived.
    bool holds(const std::string& part) const
    {
        return kvtest::readFileBytes(m_copy, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE).find(part) !=
               std::string::npos;
    }

private:
    static std::wstring systemFolder()
    {
        wchar_t folder[MAX_PATH] = {};
        GetSystemDirectoryW(folder, MAX_PATH);
        return std::wstring(folder) + L"\\";
    }
    static bool read(const wchar_t* key, std::wstring* value)
    {
        wchar_t buffer[512] = {};
        DWORD size = sizeof(buffer) - sizeof(wchar_t);
        if (RegGetValueW(HKEY_CLASSES_ROOT, key, nullptr, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
            return false;
        *value = buffer;
        return true;
    }
    static bool write(const wchar_t* key, const std::wstring& value)
    {
        return RegSetKeyValueW(HKEY_CLASSES_ROOT, key, nullptr, REG_SZ, value.c_str(),
                               DWORD((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    std::wstring m_copy, m_savedHtml;
    bool m_hadHtml = false;
    bool m_ok = false;
};

// A package of the given files (full paths), written as the Create Package dialog writes one, with the
// grid among them its startup file.
bool writePackage(const std::wstring& package, const std::vector<std::wstring>& files)
{
    CStringArray paths;
    CiMoxelPackageChecksum sum;
    uint32_t total = 0;
    for (const std::wstring& file : files) {
        paths.Add(file.c_str());
        sum.AddText(file.substr(file.rfind(L'\\') + 1).c_str());
        total += uint32_t(kvtest::readFileBytes(file).size());
    }
    const char* stamp = "2026-12-14 12:00:00";
    sum.AddText(CStringA());
    sum.AddText(CStringA());
    sum.AddText(CStringA(stamp));
    sum.AddTotal(total);
    return WritePackage(package.c_str(), paths, L"", "", "", stamp, sum.Value());
}

constexpr COLORREF kText = RGB(0, 0, 128), kBack = RGB(255, 255, 204), kColumnBack = RGB(204, 255, 204);

// Format Grid (Column > Format Grid...): the font and its size from the font dialog, the text and
// background colours from the colour dialog and the default column width; the column dialog (Column >
// Columns...): the first column's width and background. The grid window shows them at once (row pitch,
// column widths and cell colours read from the screen), and the same after Ctrl+S, File > Close and the
// recent file.
TEST_F(GridRound, FormatGridAndColumnsShowAndSurviveSaveAndReopen)
{
    forgetRecentFiles();
    const std::wstring grid = kvtest::profileFile(L"e2e_look.kvg");
    ASSERT_TRUE(CopyFileW(kvtest::testData(L"tests\\fixtures\\griddoc\\small-packed.kvg").c_str(), grid.c_str(), FALSE));
    SetFileAttributesW(grid.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(app.start()) << "korvane.exe did not show its main window";
    EXPECT_TRUE(waitFor([&] { return resultsHave(L"loaded"); })) << "start-up did not finish";
    openFile(grid);
    ASSERT_TRUE(waitFor([&] { return titleHas(L"e2e_look"); })) << narrow(title());
    HWND cells = gridWindow();
    ASSERT_NE(cells, nullptr) << "no grid window";
    const Look look = settledLook(cells);
    capture(L"look-open");
    ASSERT_GE(look.columnWidth.size(), 3u) << describe(look);

    // Format Grid: width, font, colours.
    menuKeys(L"cf");
    HWND box = dialog(L"Grid");
    ASSERT_NE(box, nullptr) << "no Format Grid dialog; shown: " << narrow(shownWindows());
    typeInto(GetDlgItem(box, IDC_GRIDPROP_WIDTH), L"120");
    e2e::clickWindow(GetDlgItem(box, IDC_GRIDPROP_FONT));
    HWND font = dialog(L"Font", 10000);
    ASSERT_NE(font, nullptr) << "no font dialog; shown: " << narrow(shownWindows());
    typeInto(GetWindow(GetDlgItem(font, 0x470), GW_CHILD), L"Tahoma");
    typeInto(GetWindow(GetDlgItem(font, 0x472), GW_CHILD), L"18");
    captureBox(font, L"look-font");
    clickButton(font, L"OK");
    ASSERT_TRUE(waitFor([&] { return !IsWindow(font); }, 10000)) << "the font dialog stays open";
    pickColour(box, IDC_GRIDPROP_TEXT_COLOR, kText, L"look-text-colour");
    pickColour(box, IDC_GRIDPROP_BACK_COLOR, kBack, L"look-back-colour");
    captureBox(box, L"look-format-grid");
    clickButton(box, L"OK");
    ASSERT_TRUE(waitFor([&] { return !IsWindow(box); }, 10000)) << "Format Grid stays open";

    // The column dialog on the first column: its width and background.
    gridKeys(cells, {{VK_CONTROL, VK_HOME}});
    menuKeys(L"cc");
    HWND columns = dialog(L"Columns");
    ASSERT_NE(columns, nullptr) << "no column dialog; shown: " << narrow(shownWindows());
    typeInto(GetDlgItem(columns, IDC_MOXEL_WIDTH), L"150");
    pickColour(columns, IDC_MOXEL_BACK_COLOR, kColumnBack, L"look-column-colour");
    captureBox(columns, L"look-columns");
    clickButton(columns, L"Save");
    ASSERT_TRUE(waitFor([&] { return !IsWindow(columns); }, 10000)) << "the column dialog stays open";

    // An 18-point font is 24 pixels high: rows of 29; the first column 150 wide, the others 120; the
    // cells with a value in the first row in the column's and the grid's background.
    auto expectLook = [&](const Look& shown, const char* when) {
        SCOPED_TRACE(when);
        ASSERT_GE(shown.columnWidth.size(), 3u) << describe(shown);
        ASSERT_GE(shown.rowPitch.size(), 2u) << describe(shown);
        for (int pitch : shown.rowPitch)
            EXPECT_EQ(pitch, 29) << describe(shown);
        EXPECT_EQ(shown.columnWidth[0], 150) << describe(shown);
        EXPECT_EQ(shown.columnWidth[1], 120) << describe(shown);
        EXPECT_EQ(shown.columnWidth[2], 120) << describe(shown);
        ASSERT_GE(shown.firstRow.size(), 2u) << describe(shown);
        EXPECT_EQ(shown.firstRow[0], kColumnBack) << describe(shown);
        EXPECT_EQ(shown.firstRow[1], kBack) << describe(shown);
    };
    const Look formatted = settledLook(cells);
    expectLook(formatted, "formatted");
    EXPECT_NE(describe(formatted), describe(look)) << "nothing changed on the screen";
    capture(L"look-formatted");

    // Saved, closed and opened again from the recent files: the same look.
    focusMain();
    e2e::chord({VK_CONTROL, 'S'});
    EXPECT_TRUE(waitFor([&] { return !titleHas(L"*"); })) << narrow(title());
    menuKeys(L"fc");
    EXPECT_TRUE(waitFor([&] { return !titleHas(L"e2e_look"); })) << narrow(title());
    menuKeys(L"f1");
    ASSERT_TRUE(waitFor([&] { return titleHas(L"e2e_look") && gridWindow(); })) << narrow(title());
    cells = gridWindow();
    expectLook(settledLook(cells), "reopened");
    capture(L"look-reopened");

    menuKeys(L"fx");
    EXPECT_EQ(app.exitCode(), 0);
    DeleteFileW(grid.c_str());
}

// The roads between the program's layers, each driven as a user drives it: F1 and the caption bar's
// Getting Started open their pages; the Home tab's New Sample Patch makes a patch document from the
// template; a package opened from the Data tab unpacks into the folder typed and opens its grid; a double click
// on an Output line "(row, column) ..." puts the grid's current cell there; Insert Current Cell (Ctrl+Alt+C
// in the Command pane) writes that cell.
TEST_F(GridRound, HelpSamplePatchPackageGotoAndInsertCurrentCell)
{
    forgetRecentFiles();
    const std::wstring seen = kvtest::profileFile(L"e2e_page_seen.html");
    PageCopier pages(seen);
    ASSERT_TRUE(pages.ok());
    kvtest::TempFolder temp;
    const std::wstring gridFile = temp / L"e2e_pkg.kvg", note = temp / L"e2e_pkg.txt";
    ASSERT_TRUE(CopyFileW(kvtest::testData(L"tests\\fixtures\\griddoc\\small-packed.kvg").c_str(), gridFile.c_str(), FALSE));
    ASSERT_TRUE(kvtest::writeFileBytes(note, "a note beside the grid"));
    const std::wstring package = kvtest::profileFile(L"e2e_pkg.qvz"), out = temp / L"unpacked";
    ASSERT_TRUE(writePackage(package, {gridFile, note}));
    const std::wstring sample = kvtest::profileFile(L"e2e_sample.dwp");
    DeleteFileW(sample.c_str());
    ASSERT_TRUE(app.start()) << "korvane.exe did not show its main window";
    EXPECT_TRUE(waitFor([&] { return resultsHave(L"loaded"); })) << "start-up did not finish";
    EXPECT_FALSE(resultsHave(L"Not connected")) << narrow(resultsText());

    // F1 in the main window opens the window's page; the caption bar's button the Getting Started page.
    focusMain();
    e2e::chord({VK_F1});
    EXPECT_TRUE(waitFor([&] { return pages.holds("<title>The Korvane window"); })) << narrow(resultsText());
    HWND caption = e2e::findChildById(app.main, 41107);
    ASSERT_NE(caption, nullptr) << "no caption bar";
    RECT bar{};
    GetClientRect(caption, &bar);
    // The F1 page's opener may still hold the foreground when the click arrives: click until it opens.
    EXPECT_TRUE(waitFor(
        [&] {
            e2e::clickClientRect(caption, RECT{4, bar.bottom / 2 - 2, 16, bar.bottom / 2 + 2});
            return waitFor([&] { return pages.holds("<title>Getting Started"); }, 5000);
        },
        30000))
        << narrow(resultsText());
    EXPECT_FALSE(resultsHave(L"Could not open")) << narrow(resultsText());
    capture(L"help-opened");

    // New Sample Patch: the file dialog, then the template's copy open as a patch document.
    clickRibbon(L"Home", ID_FILE_NEWPATCH_LINKED);
    HWND save = dialog(L"Open");
    ASSERT_NE(save, nullptr) << "no file dialog; shown: " << narrow(shownWindows()) << narrow(resultsText());
    type(sample + L"\r");
    EXPECT_TRUE(waitFor([&] { return titleHas(L"e2e_sample"); })) << narrow(title()) << narrow(resultsText());
    EXPECT_EQ(kvtest::readFileBytes(sample), kvtest::readFileBytes(kvtest::binFolder() + L"Agent\\Drawing\\template.dwp"));
    EXPECT_NE(kvtest::readFileBytes(sample).find("; Drawing patch v1.0"), std::string::npos);
    capture(L"sample-patch");

    // The package: the Data tab's Open package, the package's path typed, the output folder typed, Open
    // Package.
    clickRibbon(L"Data", ID_PACKAGE_OPEN);
    HWND pick = dialog(L"Open");
    ASSERT_NE(pick, nullptr) << "no file dialog; shown: " << narrow(shownWindows()) << narrow(resultsText());
    type(package + L"\r");
    HWND unpack = dialog(L"Open Package");
    ASSERT_NE(unpack, nullptr) << "no Open Package dialog; shown: " << narrow(shownWindows()) << narrow(resultsText());
    typeInto(GetDlgItem(unpack, IDC_PACKAGE_PATH), out);
    captureBox(unpack, L"package-open");
    clickButton(unpack, L"Open Package");
    ASSERT_TRUE(waitFor([&] { return titleHas(L"e2e_pkg"); }))
        << narrow(title()) << narrow(shownWindows()) << narrow(resultsText());
    EXPECT_EQ(kvtest::readFileBytes(out + L"\\e2e_pkg.txt"), "a note beside the grid");
    EXPECT_EQ(kvtest::readFileBytes(out + L"\\e2e_pkg.kvg"), kvtest::readFileBytes(gridFile));
    capture(L"package-opened");

    // A value typed into the second row of Note (the third column) and found by Search > Find all Cols:
    // its Results line names the cell. The current cell sent home, a double click on that line brings
    // it back there, and Ctrl+C copies the value.
    HWND cells = gridWindow();
    ASSERT_NE(cells, nullptr);
    gridKeys(cells, {{VK_CONTROL, VK_HOME}, {VK_RIGHT}, {VK_RIGHT}, {VK_DOWN}});
    type(L"e2egoto\r");
    e2e::chord({VK_ESCAPE});
    menuKeys(L"sa");
    HWND find = dialog(L"Find All Columns");
    ASSERT_NE(find, nullptr) << "no find dialog";
    e2e::chord({VK_HOME});
    e2e::chord({VK_SHIFT, VK_END});
    type(L"e2egoto");
    clickButton(find, L"&Find Next");
    const std::wstring found = L"(2, 3) search found: e2egoto";
    EXPECT_TRUE(waitFor([&] { return resultsHave(found); }, 10000)) << narrow(resultsText());
    e2e::chord({VK_ESCAPE});
    EXPECT_TRUE(waitFor([&] { return !IsWindow(find) || !IsWindowVisible(find); }, 5000)) << "the find dialog stays open";
    gridKeys(cells, {{VK_CONTROL, VK_HOME}});
    std::wstring line;
    for (const std::wstring& l : resultsLines())
        if (l.rfind(found, 0) == 0)
            line = l;
    ASSERT_FALSE(line.empty()) << narrow(resultsText());
    doubleClickLine(line);
    kvtest::putClipboardText(L"");
    Sleep(300);
    e2e::chord({VK_CONTROL, 'C'});
    auto copied = [] {
        std::wstring text = kvtest::clipboardText();
        while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r'))
            text.pop_back();
        return text;
    };
    EXPECT_TRUE(waitFor([&] { return copied() == L"e2egoto"; }, 10000)) << narrow(copied()) << "\n" << narrow(resultsText());
    capture(L"goto-cell");

    // Insert Current Cell in the Command pane: the statement names the Note column and row 2.
    HWND command = console();
    ASSERT_NE(command, nullptr) << "no Command pane";
    // A click that arrives while the program is still busy with the grid leaves the focus there.
    ASSERT_TRUE(waitFor(
        [&] {
            e2e::clickWindow(command);
            return waitFor([&] { return e2e::hasFocus(command); }, 2000);
        },
        30000))
        << "the Command pane takes no focus";
    e2e::chord({VK_CONTROL, VK_END});
    type(L"x = ");
    e2e::chord({VK_CONTROL, VK_MENU, 'C'});
    // The prompt line read back as a user would take it: selected and copied, again until the
    // program has taken the keys that put the statement there.
    const std::wstring statement = L"x = Grid.Cell(\"Note\", 2)";
    EXPECT_TRUE(waitFor(
        [&] {
            kvtest::putClipboardText(L"");
            e2e::chord({VK_HOME});
            e2e::chord({VK_SHIFT, VK_END});
            e2e::chord({VK_CONTROL, 'C'});
            return waitFor([&] { return copied() == statement; }, 2000);
        },
        30000))
        << narrow(copied());
    capture(L"insert-cell");

    menuKeys(L"fq");
    EXPECT_EQ(app.exitCode(), 0);
    DeleteFileW(package.c_str());
    DeleteFileW(sample.c_str());
}

} // namespace gridround
