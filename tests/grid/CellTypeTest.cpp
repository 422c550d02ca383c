// The grid's cell types over a real grid control: the ellipsis button's press and release, the date
// picker's calendar (choosing a day, Escape, a press outside, the months asked for, one calendar at a
// time), its keys, and its date texts and popup placement.
#include "GridKitSupport.h"
#include "CiMoxelCellType.h"
#include "CiMoxelCellTypeDtp.h"
#include "CiMoxelCellTypeEllipsis.h"

#include <commctrl.h>

#include <functional>

using namespace gridkit;

namespace {

enum : int { kPlainCol = 0, kIsoCol = 1, kLocaleCol = 2, kEllipsisCol = 3 };

struct Notice {
    long id;
    int col;
    long row;
    long msg;
};

// A grid with the three cell types, recording what they tell it.
class CellTypeGrid : public CUGCtrl {
public:
    CiMoxelCellType m_plain;
    CiMoxelCellTypeDtp m_date;
    CiMoxelCellTypeEllipsis m_ellipsis;
    int m_plainIndex = -1, m_dateIndex = -1, m_ellipsisIndex = -1;
    std::vector<Notice> m_notices;
    CString m_chosenText;          // the text offered with the last chosen date
    int m_across = 1, m_down = 1;  // months the calendar is asked for
    HWND m_calendarAtNotice = nullptr;

    void OnSetup() override
    {
        m_plainIndex = AddCellType(&m_plain);
        m_dateIndex = AddCellType(&m_date);
        m_ellipsisIndex = AddCellType(&m_ellipsis);
    }

    int OnCellTypeNotify(long id, int col, long row, long msg, LONG_PTR param) override
    {
        m_notices.push_back({id, col, row, msg});
        if (msg == CiMoxelCellTypeDtp::eNotifyCalendar) {
            auto* info = reinterpret_cast<CiMoxelDtpCalendarInfo*>(param);
            info->nMonthsAcross = m_across;
            info->nMonthsDown = m_down;
        } else if (msg == CiMoxelCellTypeDtp::eNotifyDateChosen) {
            m_chosenText = reinterpret_cast<CiMoxelDtpDateInfo*>(param)->sText;
        }
        return 1;
    }

    std::vector<long> messages() const
    {
        std::vector<long> out;
        for (const Notice& n : m_notices)
            out.push_back(n.msg);
        return out;
    }
};

// The user's side while a calendar's own loop runs: steps done one per timer tick.
// Each step runs at a tick of the timer until it answers that it is done: a step that needs the
// calendar waits for the next tick while the calendar is not shown yet (a loaded machine).
struct Script {
    std::vector<std::function<bool()>> steps;
    size_t next = 0;
    bool busy = false; // a step that pumps messages (a capture) sees the timer again
};
Script* g_script = nullptr;

void CALLBACK scriptTick(HWND, UINT, UINT_PTR, DWORD)
{
    if (!g_script || g_script->busy || g_script->next >= g_script->steps.size())
        return;
    g_script->busy = true;
    if (g_script->steps[g_script->next]())
        g_script->next++;
    g_script->busy = false;
}

HWND openCalendar();

// A calendar that opens outside a script (a key taken late, after its script ended) would wait for a
// user for ever inside its own loop: it is closed, and counted as the test's failure.
int g_strayCalendars = 0;

void CALLBACK strayCalendarTick(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_script)
        return;
    if (HWND calendar = openCalendar()) {
        ++g_strayCalendars;
        PostMessageW(calendar, WM_KEYDOWN, VK_ESCAPE, 0);
    }
}

BOOL CALLBACK findCalendar(HWND wnd, LPARAM found)
{
    wchar_t name[32] = {};
    GetClassNameW(wnd, name, 32);
    if (wcscmp(name, MONTHCAL_CLASSW) == 0 && IsWindowVisible(wnd)) {
        *reinterpret_cast<HWND*>(found) = wnd;
        return FALSE;
    }
    return TRUE;
}

HWND openCalendar()
{
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findCalendar, reinterpret_cast<LPARAM>(&found));
    return found;
}

// A point of the calendar over the day, found by the calendar's own hit test.
bool dayPoint(HWND calendar, WORD year, WORD month, WORD day, POINT* at)
{
    RECT client;
    GetClientRect(calendar, &client);
    for (int y = 2; y < client.bottom; y += 3)
        for (int x = 2; x < client.right; x += 3) {
            MCHITTESTINFO hit = {};
            hit.cbSize = MCHITTESTINFO_V1_SIZE;
            hit.pt = {x, y};
            SendMessageW(calendar, MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
            if (hit.uHit == MCHT_CALENDARDATE && hit.st.wYear == year && hit.st.wMonth == month && hit.st.wDay == day) {
                *at = {x, y};
                return true;
            }
        }
    return false;
}

void clickAt(HWND wnd, POINT at)
{
    PostMessageW(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    PostMessageW(wnd, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
}

std::string utf8(const CString& s)
{
    return std::string(CW2A(s, CP_UTF8));
}

class CellTypeTest : public testing::Test {
protected:
    HostWnd m_frame;
    CellTypeGrid m_grid;
    UINT_PTR m_strayGuard = 0;

    void SetUp() override
    {
        RECT r = {0, 0, 560, 300};
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        ASSERT_TRUE(m_frame.CreateEx(0, nullptr, L"Cell types", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 20,
                                     20, r.right - r.left, r.bottom - r.top, nullptr, nullptr));
        ASSERT_TRUE(m_grid.CreateGrid(WS_VISIBLE, CRect(0, 0, 560, 300), &m_frame, 3301));
        m_grid.SetNumberCols(4);
        m_grid.SetNumberRows(8);
        for (int col = 0; col < 4; ++col)
            m_grid.SetColWidth(col, 130);
        for (long row = 0; row < 8; ++row) {
            setCell(kPlainCol, row, m_grid.m_plainIndex, 0, L"plain");
            setCell(kIsoCol, row, m_grid.m_dateIndex, CiMoxelCellTypeDtp::DateTypeEx(133), L"2024-02-10");
            setCell(kLocaleCol, row, m_grid.m_dateIndex, CiMoxelCellTypeDtp::DateTypeEx(7), L"");
            setCell(kEllipsisCol, row, m_grid.m_ellipsisIndex, 0, L"more");
        }
        EXPECT_TRUE(kvtest::takeForeground(m_frame.m_hWnd));
        m_grid.m_grid->SetFocus();
        pump(50);
        g_strayCalendars = 0;
        m_strayGuard = SetTimer(nullptr, 0, 250, strayCalendarTick);
    }

    void TearDown() override
    {
        g_script = nullptr;
        pump(50);
        KillTimer(nullptr, m_strayGuard);
        EXPECT_EQ(0, g_strayCalendars) << "a calendar opened outside the test's steps";
        for (WORD vk : {VK_SHIFT, VK_CONTROL})
            if (GetAsyncKeyState(vk) & 0x8000) keyUp(vk);
        if (HWND calendar = openCalendar())
            PostMessageW(calendar, WM_KEYDOWN, VK_ESCAPE, 0);
        pump(50);
        if (m_frame.m_hWnd)
            m_frame.DestroyWindow();
        pump(10);
    }

    void setCell(int col, long row, int type, long typeEx, LPCWSTR text)
    {
        CUGCell cell;
        cell.SetCellType(type);
        if (typeEx)
            cell.SetCellTypeEx(typeEx);
        cell.SetText(text);
        m_grid.SetCell(col, row, &cell);
    }

    RECT cellRect(int col, long row)
    {
        CRect rect;
        EXPECT_EQ(KVG_SUCCESS, m_grid.GetCellRect(col, row, &rect));
        return rect;
    }

    // A point on the cell's button (the right edge, vertically centred).
    POINT buttonPoint(int col, long row)
    {
        const RECT r = cellRect(col, row);
        return {r.right - 4, (r.top + r.bottom) / 2};
    }

    HWND gridWnd() { return m_grid.m_grid->m_hWnd; }

    void capture(HWND wnd, const wchar_t* name)
    {
        const kvtest::WindowCapture picture = kvtest::captureWindow(wnd, name);
        EXPECT_FALSE(picture.blank) << "nothing drawn in " << utf8(name);
    }
    // The capture's switch to topmost and back takes the activation from a popup under the test
    // display; the popup gets it back, as the user's calendar keeps it.
    void capturePopup(HWND popup, const wchar_t* name)
    {
        capture(popup, name);
        SetFocus(popup);
    }
    void capture(const wchar_t* name)
    {
        pump(50);
        capture(m_frame.m_hWnd, name);
    }

    // Does `open` (which opens a calendar), then the script's steps while the calendar's loop runs;
    // false when the calendar is still open after the steps.
    bool whileOpen(const std::function<void()>& open, Script& script)
    {
        g_script = &script;
        const UINT_PTR timer = SetTimer(nullptr, 0, 80, scriptTick);
        open();
        const DWORD start = GetTickCount();
        while ((script.next < script.steps.size() || CiMoxelCellTypeDtp::s_bDtpOpen) && GetTickCount() - start < 60000)
            pump(20);
        KillTimer(nullptr, timer);
        g_script = nullptr;
        pump(50);
        return !CiMoxelCellTypeDtp::s_bDtpOpen && !openCalendar();
    }

    void openByButton(int col, long row)
    {
        const POINT at = buttonPoint(col, row);
        clickAt(gridWnd(), at);
        pump(20);
    }
};

TEST_F(CellTypeTest, EllipsisNotifiesOnlyForAReleaseOverTheButtonItWasPressedOn)
{
    struct Case {
        const char* name;
        bool releaseOnButton;
        int releaseCol;     // where the release lands when not on the button
        bool outsideGrid;
        bool notified;
    } cases[] = {
        {"over the button", true, kEllipsisCol, false, true},
        {"elsewhere in the cell", false, kEllipsisCol, false, false},
        {"in another column", false, kPlainCol, false, false},
        {"outside the grid window", false, kPlainCol, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_grid.m_notices.clear();
        const long row = 2;
        const POINT press = buttonPoint(kEllipsisCol, row);
        PostMessageW(gridWnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(press.x, press.y));
        pump(30);
        EXPECT_TRUE(m_grid.m_ellipsis.m_bBtnDown) << "the press is on the button";
        if (c.releaseOnButton && c.notified)
            capture(L"celltype-ellipsis-pressed");
        POINT release = press;
        if (!c.releaseOnButton) {
            const RECT r = cellRect(c.releaseCol, row);
            release = {r.left + 10, (r.top + r.bottom) / 2};
            if (c.outsideGrid)
                release = {-40, -40};
        }
        PostMessageW(gridWnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(release.x, release.y));
        PostMessageW(gridWnd(), WM_LBUTTONUP, 0, MAKELPARAM(release.x, release.y));
        pump(30);
        if (c.notified) {
            ASSERT_EQ(1u, m_grid.m_notices.size());
            const Notice& n = m_grid.m_notices[0];
            EXPECT_EQ(m_grid.m_ellipsisIndex, n.id);
            EXPECT_EQ(kEllipsisCol, n.col);
            EXPECT_EQ(row, n.row);
            EXPECT_EQ(CiMoxelCellTypeEllipsis::eNotifyEllipsis, n.msg);
        } else {
            EXPECT_TRUE(m_grid.m_notices.empty());
        }
        EXPECT_FALSE(m_grid.m_ellipsis.m_bBtnDown) << "the button does not stay pressed";
    }
    // A later press beside the button, then a release on it, is no button click either.
    m_grid.m_notices.clear();
    const RECT r = cellRect(kEllipsisCol, 4);
    const POINT beside = {r.left + 10, (r.top + r.bottom) / 2}, on = buttonPoint(kEllipsisCol, 4);
    PostMessageW(gridWnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(beside.x, beside.y));
    PostMessageW(gridWnd(), WM_LBUTTONUP, 0, MAKELPARAM(on.x, on.y));
    pump(30);
    EXPECT_TRUE(m_grid.m_notices.empty());
    capture(L"celltype-ellipsis");
}

TEST_F(CellTypeTest, ChosenDayIsWrittenInTheColumnsDateForm)
{
    SYSTEMTIME leap = {};
    leap.wYear = 2024, leap.wMonth = 2, leap.wDay = 29;
    wchar_t localeForm[64] = {};
    ASSERT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &leap, nullptr, localeForm, 64), 0);
    struct Case {
        int col;
        std::string expected;
    } cases[] = {{kIsoCol, "2024-02-29"}, {kLocaleCol, utf8(localeForm)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.col);
        m_grid.m_notices.clear();
        HWND calendar = nullptr;
        bool clicked = false;
        Script script;
        script.steps = {
            [&] {
                calendar = openCalendar();
                if (!calendar) return false;
                // The user pages to February 2024 (the locale column's cell is empty: today shows).
                SendMessageW(calendar, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&leap));
                if (c.col == kIsoCol)
                    capturePopup(calendar, L"celltype-calendar-open");
                return true;
            },
            [&] {
                POINT at;
                if (calendar && dayPoint(calendar, 2024, 2, 29, &at))
                    clickAt(calendar, at), clicked = true;
                return true;
            },
        };
        ASSERT_TRUE(whileOpen([&] { openByButton(c.col, 1); }, script));
        ASSERT_TRUE(calendar) << "the calendar opened";
        ASSERT_TRUE(clicked) << "29 February 2024 was shown";
        EXPECT_EQ(c.expected, utf8(m_grid.QuickGetText(c.col, 1)));
        EXPECT_EQ(c.expected, utf8(m_grid.m_chosenText));
        EXPECT_EQ((std::vector<long>{CiMoxelCellTypeDtp::eNotifyCalendar, CiMoxelCellTypeDtp::eNotifyDateChosen}),
                  m_grid.messages());
        EXPECT_EQ(std::make_pair(c.col, 1L), std::make_pair(m_grid.GetCurrentCol(), m_grid.GetCurrentRow()));
        EXPECT_EQ(gridWnd(), GetFocus()) << "the focus is back in the grid";
    }
    capture(L"celltype-date-chosen");
}

TEST_F(CellTypeTest, EscapeOrAPressOutsideClosesTheCalendarWithoutAChoice)
{
    // Escape: the cell keeps its text.
    Script escape;
    escape.steps = {[&] {
        HWND calendar = openCalendar();
        if (!calendar) return false;
        PostMessageW(calendar, WM_KEYDOWN, VK_ESCAPE, 0);
        return true;
    }};
    ASSERT_TRUE(whileOpen([&] { openByButton(kIsoCol, 3); }, escape));
    EXPECT_EQ("2024-02-10", utf8(m_grid.QuickGetText(kIsoCol, 3)));
    EXPECT_EQ((std::vector<long>{CiMoxelCellTypeDtp::eNotifyCalendar}), m_grid.messages());

    // A press on a cell of another column: the calendar closes and the press moves there.
    m_grid.m_notices.clear();
    Script outside;
    outside.steps = {[&] {
        if (!openCalendar()) return false;
        const RECT r = cellRect(kPlainCol, 5);
        clickAt(gridWnd(), {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        return true;
    }};
    ASSERT_TRUE(whileOpen([&] { openByButton(kIsoCol, 3); }, outside));
    EXPECT_EQ(std::make_pair(static_cast<int>(kPlainCol), 5L), std::make_pair(m_grid.GetCurrentCol(), m_grid.GetCurrentRow()));
    EXPECT_EQ("2024-02-10", utf8(m_grid.QuickGetText(kIsoCol, 3)));
    EXPECT_EQ((std::vector<long>{CiMoxelCellTypeDtp::eNotifyCalendar}), m_grid.messages());
    capture(L"celltype-after-outside-press");
}

TEST_F(CellTypeTest, OneCalendarAtATime)
{
    int calendarsSeen = 0;
    bool secondAnswered = false;
    Script script;
    script.steps = {
        [&] {
            if (!openCalendar()) return false;
            calendarsSeen++;
            // Asked directly while one is open: answered at once, nothing new shown.
            secondAnswered = m_grid.m_date.StartDropDown();
            return true;
        },
        [&] {
            // A press on another date cell's button closes this calendar; it opens none of its own.
            clickAt(gridWnd(), buttonPoint(kLocaleCol, 6));
            return true;
        },
    };
    ASSERT_TRUE(whileOpen([&] { openByButton(kIsoCol, 0); }, script));
    pump(200);
    EXPECT_EQ(1, calendarsSeen);
    EXPECT_TRUE(secondAnswered);
    EXPECT_EQ(nullptr, openCalendar());
    EXPECT_EQ((std::vector<long>{CiMoxelCellTypeDtp::eNotifyCalendar}), m_grid.messages());
    EXPECT_EQ(std::make_pair(static_cast<int>(kLocaleCol), 6L), std::make_pair(m_grid.GetCurrentCol(), m_grid.GetCurrentRow()));
}

TEST_F(CellTypeTest, ReceiverAskingForThreeByFourMonthsGetsTwelve)
{
    m_grid.m_across = 3, m_grid.m_down = 4;
    int shown = 0;
    RECT placed = {};
    Script script;
    script.steps = {[&] {
        HWND calendar = openCalendar();
        if (!calendar) return false;
        SYSTEMTIME range[2] = {};
        shown = static_cast<int>(SendMessageW(calendar, MCM_GETMONTHRANGE, GMR_VISIBLE, reinterpret_cast<LPARAM>(range)));
        GetWindowRect(calendar, &placed);
        if (m_grid.m_across * m_grid.m_down == 12)
            capturePopup(calendar, L"celltype-calendar-12");
        PostMessageW(calendar, WM_KEYDOWN, VK_ESCAPE, 0);
        return true;
    }};
    ASSERT_TRUE(whileOpen([&] { openByButton(kIsoCol, 0); }, script));
    EXPECT_EQ(12, shown);
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_TRUE(placed.right <= work.right && placed.bottom <= work.bottom && placed.left >= work.left &&
                placed.top >= work.top);

    // More than twelve asked for: no more than twelve shown.
    m_grid.m_across = 5, m_grid.m_down = 5;
    Script again;
    again.steps = script.steps;
    ASSERT_TRUE(whileOpen([&] { openByButton(kIsoCol, 0); }, again));
    EXPECT_LE(shown, 12);
    EXPECT_GE(shown, 5);
}

TEST_F(CellTypeTest, KeysOfADateCell)
{
    // Enter and Control+Down open the calendar; the Enter key's carriage return starts no edit.
    for (WORD modifier : {WORD(0), WORD(VK_CONTROL)}) {
        SCOPED_TRACE(modifier);
        m_grid.GotoCell(kIsoCol, 2);
        pump();
        m_grid.m_notices.clear();
        Script script;
        script.steps = {[&] {
            HWND calendar = openCalendar();
            if (!calendar) return false;
            PostMessageW(calendar, WM_KEYDOWN, VK_ESCAPE, 0);
            return true;
        }};
        ASSERT_TRUE(whileOpen([&] { pressKey(modifier ? VK_DOWN : VK_RETURN, modifier); }, script));
        EXPECT_EQ((std::vector<long>{CiMoxelCellTypeDtp::eNotifyCalendar}), m_grid.messages());
        EXPECT_FALSE(m_grid.m_GI->m_editInProgress);
    }
    // "(" shares its number with the Down key, but as a character it is text: it starts the edit.
    m_grid.GotoCell(kIsoCol, 4);
    m_grid.m_grid->SetFocus();
    pump();
    m_grid.m_notices.clear();
    typeText(L"(");
    ASSERT_TRUE(m_grid.m_GI->m_editInProgress) << "typing \"(\" started editing";
    CString text;
    m_grid.GetEditClass()->GetWindowText(text);
    EXPECT_EQ("(", utf8(text));
    EXPECT_TRUE(m_grid.m_notices.empty());
    capture(L"celltype-date-typing");
    m_grid.EditCancel();
}

TEST(CellTypeDtpTexts, DateTextsFollowTheColumnsDateType)
{
    CiMoxelCellTypeDtp dtp;
    COleDateTime leap(2024, 2, 29, 0, 0, 0);
    dtp.m_nDateType = 133;
    EXPECT_EQ("2024-02-29", utf8(dtp.DateToText(leap)));
    dtp.m_nDateType = 135;
    EXPECT_EQ("2024-02-29", utf8(dtp.DateToText(leap)));
    dtp.m_nDateType = 7;
    COleDateTime none;
    none.SetStatus(COleDateTime::null);
    EXPECT_EQ("", utf8(dtp.DateToText(none)));
    COleDateTime bad;
    bad.SetStatus(COleDateTime::invalid);
    EXPECT_EQ("Invalid DateTime", utf8(dtp.DateToText(bad)));

    // The locale form reads back as the same day.
    COleDateTime read;
    ASSERT_TRUE(dtp.TextToDate(dtp.DateToText(leap), &read));
    EXPECT_EQ(COleDateTime::valid, read.GetStatus());
    EXPECT_EQ(2024, read.GetYear());
    EXPECT_EQ(2, read.GetMonth());
    EXPECT_EQ(29, read.GetDay());

    struct Case {
        const wchar_t* text;
        double date;
    } failures[] = {{L"", 0.0}, {L"no date", 0.0}, {nullptr, 0.0}};
    for (const Case& c : failures) {
        COleDateTime d(45000.0);
        EXPECT_FALSE(dtp.TextToDate(c.text, &d));
        EXPECT_EQ(COleDateTime::invalid, d.GetStatus());
        EXPECT_EQ(c.date, d.m_dt);
    }
}

TEST(CellTypeDtpTexts, DateTypeTravelsBesideTheKitsFlags)
{
    CUGCell cell;
    cell.SetCellTypeEx(KVG_CTEX_PLAINUNLESSCURRENT | CiMoxelCellTypeDtp::DateTypeEx(135));
    EXPECT_EQ(135, CiMoxelCellTypeDtp::DateTypeOf(&cell));
    EXPECT_TRUE(cell.GetCellTypeEx() & KVG_CTEX_PLAINUNLESSCURRENT);
    cell.SetCellTypeEx(KVG_CTEX_PLAINUNLESSCURRENT);
    EXPECT_EQ(0, CiMoxelCellTypeDtp::DateTypeOf(&cell));
}

TEST(CellTypeDtpPlacement, PopupIsMovedOntoTheWorkArea)
{
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    SetCursorPos((work.left + work.right) / 2, (work.top + work.bottom) / 2);
    CiMoxelCellTypeDtp dtp;
    const int w = 200, h = 150;
    struct Case {
        const char* name;
        RECT in;
        RECT out;
    } cases[] = {
        {"inside stays", {100, 100, 100 + w, 100 + h}, {100, 100, 100 + w, 100 + h}},
        {"past the right and bottom",
         {work.right - 50, work.bottom - 20, work.right - 50 + w, work.bottom - 20 + h},
         {work.right - w, work.bottom - h, work.right, work.bottom}},
        {"before the left and top", {work.left - 30, work.top - 40, work.left - 30 + w, work.top - 40 + h},
         {work.left, work.top, work.left + w, work.top + h}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RECT r = c.in;
        dtp.FitToScreen(&r);
        EXPECT_TRUE(EqualRect(&r, &c.out)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

TEST(CellTypeNames, NamesAndIdsOfTheTypes)
{
    CiMoxelCellType plain;
    CiMoxelCellTypeDtp dtp;
    CiMoxelCellTypeEllipsis ellipsis;
    EXPECT_STREQ(L"Date-Time Picker", dtp.GetName());
    EXPECT_STREQ(L"Ellipsis Text", ellipsis.GetName());
    EXPECT_FALSE(IsEqualGUID(*dtp.GetUGID(), *ellipsis.GetUGID()));
    EXPECT_FALSE(IsEqualGUID(*dtp.GetUGID(), *plain.GetUGID()));
    EXPECT_STREQ("CiMoxelCellType", plain.GetRuntimeClass()->m_lpszClassName);
    EXPECT_TRUE(plain.IsKindOf(RUNTIME_CLASS(CObject)));
}

} // namespace
