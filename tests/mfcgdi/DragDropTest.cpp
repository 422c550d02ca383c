// OLE drag and drop within the process, driven by real mouse and keyboard input (SendInput): a
// press on the source window starts COleDataSource::DoDragDrop, the input moves over a window
// whose COleDropTarget reads the text, and the release drops it.
#include "kvafx.h"
#include "WindowCapture.h"
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

const wchar_t kColumn[] = L"6\r\nNew Column\r\n96\r\n3\r\n5000\r\n";

class TextTarget : public COleDropTarget {
public:
    std::vector<std::wstring> calls;
    std::wstring dropped;
    DROPEFFECT droppedAs = DROPEFFECT_NONE;
    CPoint droppedAt;

    DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD keys, CPoint) override
    {
        if (calls.empty() || calls.back() != L"over") calls.push_back(L"over");
        if (!data->IsDataAvailable(CF_UNICODETEXT)) return DROPEFFECT_NONE;
        return (keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    }
    void OnDragLeave(CWnd*) override { calls.push_back(L"leave"); }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT effect, CPoint point) override
    {
        calls.push_back(L"drop");
        HGLOBAL block = data->GetGlobalData(CF_UNICODETEXT);
        if (!block) return FALSE;
        dropped = static_cast<const wchar_t*>(GlobalLock(block));
        GlobalUnlock(block);
        GlobalFree(block);
        droppedAs = effect;
        droppedAt = point;
        return TRUE;
    }
};

// Starts a drag of the column text when pressed.
class SourceWnd : public CWnd {
public:
    bool started = false;
    DWORD offered = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    DROPEFFECT result = (DROPEFFECT)-2;

protected:
    afx_msg void OnLButtonDown(UINT, CPoint)
    {
        started = true;
        COleDataSource source;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof kColumn);
        memcpy(GlobalLock(block), kColumn, sizeof kColumn);
        GlobalUnlock(block);
        source.CacheGlobalData(CF_UNICODETEXT, block);
        result = source.DoDragDrop(offered);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SourceWnd, CWnd)
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void sendMouse(DWORD flags, POINT screen = {})
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    if (flags & MOUSEEVENTF_ABSOLUTE) {
        input.mi.dx = MulDiv(screen.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
        input.mi.dy = MulDiv(screen.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    }
    SendInput(1, &input, sizeof input);
}

POINT centreOf(HWND hWnd)
{
    RECT r;
    GetWindowRect(hWnd, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class DragDropTest : public testing::Test {
protected:
    CWnd frame;
    SourceWnd source;
    CWnd targetWnd;
    TextTarget target;

    void SetUp() override
    {
        ASSERT_TRUE(AfxOleInit());
        ASSERT_TRUE(frame.CreateEx(WS_EX_TOPMOST, nullptr, L"Drag and drop", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                                   420, 220, nullptr, nullptr));
        ASSERT_TRUE(source.Create(L"STATIC", L"Drag from here", WS_CHILD | WS_VISIBLE | WS_BORDER | SS_NOTIFY,
                                  CRect(10, 10, 190, 160), &frame, 1));
        ASSERT_TRUE(targetWnd.Create(L"STATIC", L"Drop here", WS_CHILD | WS_VISIBLE | WS_BORDER | SS_NOTIFY, CRect(220, 10, 390, 160),
                                     &frame, 2));
        ASSERT_TRUE(target.Register(&targetWnd));
        EXPECT_FALSE(COleDropTarget().Register(&targetWnd)) << "one target per window";
        EXPECT_TRUE(kvtest::takeForeground(frame.m_hWnd));
    }
    void TearDown() override
    {
        target.Revoke();
        frame.DestroyWindow();
        AfxOleTerm();
    }

    // Presses on the source, moves in steps to the end point and releases; the main thread runs the
    // drag meanwhile. (Modifier keys are not driven: under Xvfb Wine takes their state from the X
    // pointer events, which never hold them.)
    void drag(POINT end)
    {
        POINT start = centreOf(source.m_hWnd);
        std::atomic<bool> done{false};
        std::thread input([=, &done] {
            sendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, start);
            Sleep(100);
            sendMouse(MOUSEEVENTF_LEFTDOWN);
            Sleep(300);
            for (int i = 1; i <= 8; ++i) {
                POINT p = {start.x + (end.x - start.x) * i / 8, start.y + (end.y - start.y) * i / 8};
                sendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, p);
                Sleep(60);
            }
            sendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, {end.x + 1, end.y});
            Sleep(100);
            sendMouse(MOUSEEVENTF_LEFTUP);
            done = true;
        });
        DWORD started = GetTickCount();
        while (!done && GetTickCount() - started < 10000) kvtest::pumpMessages(20);
        input.join();
        kvtest::pumpMessages(100);
    }
};

// The target moves unless Ctrl is held; an effect the source does not offer is no drop (the
// target hears that the drag left), and a release where no target is registered drops nothing.
TEST_F(DragDropTest, DropOnTargetTakesTheTextWithAnOfferedEffectOnly)
{
    POINT onTarget = centreOf(targetWnd.m_hWnd);
    POINT onSource = centreOf(source.m_hWnd);
    onSource.y += 30;
    struct Case {
        const char* what;
        POINT end;
        DWORD offered;
        DROPEFFECT expected;
        std::vector<std::wstring> calls;
    } cases[] = {
        {"move onto the target", onTarget, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_MOVE, {L"over", L"drop"}},
        {"move not offered", onTarget, DROPEFFECT_COPY, DROPEFFECT_NONE, {L"over", L"leave"}},
        {"release over a window without a target", onSource, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_NONE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        source.started = false;
        source.result = (DROPEFFECT)-2;
        source.offered = c.offered;
        target.calls.clear();
        target.dropped.clear();
        drag(c.end);
        ASSERT_TRUE(source.started) << "the press never reached the source";
        EXPECT_EQ(c.expected, source.result);
        EXPECT_EQ(c.calls, target.calls);
        if (c.expected != DROPEFFECT_NONE) {
            EXPECT_EQ(std::wstring(kColumn), target.dropped);
            EXPECT_EQ(c.expected, target.droppedAs);
            CPoint client = c.end;
            targetWnd.ScreenToClient(&client);
            EXPECT_LE(std::abs(client.x + 1 - target.droppedAt.x), 2);
            EXPECT_LE(std::abs(client.y - target.droppedAt.y), 2);
        } else {
            EXPECT_TRUE(target.dropped.empty());
        }
    }
    kvtest::WindowCapture shot = kvtest::captureWindow(frame.m_hWnd, L"mfc-gdi-drag-drop");
    EXPECT_FALSE(shot.path.empty());
    EXPECT_FALSE(shot.blank);
}

} // namespace

namespace {

// A window destroyed while registered takes its registration along; the target can serve another.
TEST_F(DragDropTest, RegistrationEndsWithTheWindow)
{
    TextTarget other;
    {
        CWnd doomed;
        ASSERT_TRUE(doomed.Create(L"STATIC", L"", WS_CHILD | WS_VISIBLE, CRect(0, 170, 50, 190), &frame, 3));
        ASSERT_TRUE(other.Register(&doomed));
        EXPECT_EQ(doomed.m_hWnd, other.m_hWnd);
        ASSERT_TRUE(doomed.DestroyWindow());
    }
    EXPECT_EQ(nullptr, other.m_hWnd);
    EXPECT_TRUE(other.Register(&source));
    other.Revoke();
    EXPECT_TRUE(other.Register(&source)) << "revoked, the window takes a target again";
}

} // namespace
