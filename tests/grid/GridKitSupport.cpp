// The grid kit fixture's window and input helpers.
#include "GridKitSupport.h"

namespace gridkit {

// Feeds input to the grid's windows and sets up the frame, table and grid that the tests share.
// Keys go through SendInput and mouse messages are posted, so neither takes effect until messages
// are pumped: pressKey, typeText and click end with a pump, while postMouse leaves that to its
// caller. open must run before the other fixture helpers, and it gives the grid the focus that
// later keys depend on. TearDown lifts held modifiers, then destroys the frame.
void pump(DWORD ms)
{
    kvtest::pumpMessages(ms);
}

namespace {

void sendKey(WORD vk, DWORD flags, WCHAR unicode = 0)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    // For a character the key code must be 0 and the UTF-16 unit goes in wScan; KEYEVENTF_UNICODE
    // then makes it arrive as text whatever the keyboard layout.
    input.ki.wVk = unicode ? 0 : vk;
    input.ki.wScan = unicode;
    input.ki.dwFlags = flags | (unicode ? KEYEVENTF_UNICODE : 0);
    SendInput(1, &input, sizeof input);
}

// A modifier is down or up for this thread once its key message has arrived. Under X the window
// manager's focus can come after that, bringing the server's keyboard state, in which the key is up:
// Wine then releases it again. So the key is sent again until its state holds (3 s at most).
void settleModifier(WORD vk, bool down)
{
    if (vk != VK_SHIFT && vk != VK_CONTROL && vk != VK_MENU)
        return;
    // GetKeyState follows the key messages this thread has taken from its queue, so the loop below
    // has to pump between looks. The high bit is set while the key is down.
    const auto held = [&] { return ((GetKeyState(vk) & 0x8000) != 0) == down; };
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 30 && !held(); ++i)
            kvtest::pumpMessages(10);
        if (held()) {
            // The state is looked at again after a further 30 ms to catch a late release; if it
            // has changed, the key is sent once more.
            kvtest::pumpMessages(30);
            if (held())
                return;
        }
            sendKey(vk, down ? 0 : KEYEVENTF_KEYUP);
    }
}

} // namespace

void keyDown(WORD vk)
{
    sendKey(vk, 0);
    settleModifier(vk, true);
}

void keyUp(WORD vk)
{
    sendKey(vk, KEYEVENTF_KEYUP);
    settleModifier(vk, false);
}

void pressKey(WORD vk, WORD modifier)
{
    // The modifier goes down first and up last, so that the key's own messages arrive while it is
    // held.
    if (modifier) keyDown(modifier);
    keyDown(vk);
    keyUp(vk);
    if (modifier) keyUp(modifier);
    pump();
}

void typeText(const wchar_t* text)
{
    for (; *text; ++text) {
        sendKey(0, 0, *text);
        sendKey(0, KEYEVENTF_KEYUP, *text);
        pump(10);
    }
    pump();
}

LRESULT HostWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = ::GetFocus();
        m_lastFocus = focus && ::IsChild(m_hWnd, focus) ? focus : nullptr;
    } else if (message == WM_SETFOCUS && m_lastFocus && ::IsWindow(m_lastFocus) && ::IsChild(m_hWnd, m_lastFocus)) {
        ::SetFocus(m_lastFocus);
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void GridFixture::open(long rows, int cols, bool generated, int width, int height)
{
    m_owned = std::make_unique<TableSource>(rows, cols, generated);
    m_source = m_owned.get();
    RECT r = {0, 0, width, height};
    // Grows the wanted client size by the borders and caption, since CreateEx takes the outer
    // size.
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    ASSERT_TRUE(m_frame.CreateEx(0, nullptr, L"Grid kit", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 20, 20,
                                 r.right - r.left, r.bottom - r.top, nullptr, nullptr));
    ASSERT_TRUE(m_grid.CreateGrid(WS_VISIBLE, CRect(0, 0, width, height), &m_frame, 3301));
    const int index = m_grid.AddDataSource(m_source);
    ASSERT_EQ(KVG_SUCCESS, m_grid.SetGridUsingDataSource(index));
    m_grid.SetMultiSelectMode(TRUE);
    focusGrid();
}

void GridFixture::TearDown()
{
    // Keys a failed test left down would disturb the next one.
    for (WORD vk : {VK_SHIFT, VK_CONTROL})
        if (GetAsyncKeyState(vk) & 0x8000) keyUp(vk);
    if (m_frame.m_hWnd)
        m_frame.DestroyWindow();
    pump(10);
}

void GridFixture::focusGrid()
{
    // SendInput goes to whatever window is in the foreground, so the frame must be in front before
    // keys are sent.
    EXPECT_TRUE(kvtest::takeForeground(m_frame.m_hWnd));
    m_grid.m_grid->SetFocus();
    pump(50);
}

POINT GridFixture::cellCentre(int col, long row)
{
    CRect rect;
    EXPECT_EQ(KVG_SUCCESS, m_grid.GetCellRect(col, row, &rect));
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

void GridFixture::postMouse(HWND wnd, UINT message, UINT flags, POINT at)
{
    PostMessageW(wnd, message, flags, MAKELPARAM(at.x, at.y));
}

void GridFixture::click(int col, long row, UINT flags)
{
    const POINT at = cellCentre(col, row);
    HWND wnd = m_grid.m_grid->m_hWnd;
    // The flags tell which buttons are held, so MK_LBUTTON is set on the press and gone on the
    // release.
    postMouse(wnd, WM_LBUTTONDOWN, MK_LBUTTON | flags, at);
    postMouse(wnd, WM_LBUTTONUP, flags, at);
    pump();
}

kvtest::WindowCapture GridFixture::capture(const wchar_t* name)
{
    pump(50);
    auto picture = kvtest::captureWindow(m_frame.m_hWnd, name);
    EXPECT_FALSE(picture.blank) << "nothing drawn in " << std::string(CW2A(name)) << ": " << picture.why;
    return picture;
}

std::vector<std::pair<int, long>> GridFixture::selectedCells()
{
    std::vector<std::pair<int, long>> cells;
    int col;
    long row;
    for (int rc = m_grid.EnumFirstSelected(&col, &row); rc == KVG_SUCCESS; rc = m_grid.EnumNextSelected(&col, &row))
        cells.emplace_back(col, row);
    return cells;
}

} // namespace gridkit
