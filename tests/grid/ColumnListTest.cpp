// The column list in a dialog of its own: clipboard, deleting, moving, new columns, label edits and
// drag and drop, with real keys (through the program's accelerator table), clicks and mouse input.
#include "korvane.h"
#include "CiMoxelGridColumnListCtrl.h"
#include "MoxelColumnListOwner.h"
#include "WindowCapture.h"
#include "MoxelGridRes.h"
#include "DlgInput.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

using namespace griddlgtest;
using kvtest::Driver;

namespace {

constexpr UINT IDD_TEST_COLUMN_LIST = 9001;

// The dialog the list reports to: it records what it was asked and renames like the columns dialog.
class ListHostDlg : public CDialogEx, public moxeldlg::ColumnListOwner {
public:
    explicit ListHostDlg(const IRbl& columns) : CDialogEx(IDD_TEST_COLUMN_LIST), m_columns(columns) {}

    IRbl m_columns;
    CiMoxelGridColumnListCtrl m_list;
    std::vector<int> shown;
    bool readOnly = false;

    void showColumn(int n) override { shown.push_back(n); }
    void renameSelected(const CString& text) override
    {
        int sel = m_list.GetSelectedRecord();
        IRb column = m_columns.getatk(sel);
        column.set(IRb(text), 6);
        m_columns.setat(sel, column);
        m_list.RefreshRecord(sel);
    }
    bool columnsReadOnly() const override { return readOnly; }
    bool columnsDataOnly() const override { return false; }

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        CDialogEx::DoDataExchange(pDX);
        DDX_Control(pDX, IDC_MOXEL_COLUMN_LIST, m_list);
    }
    BOOL OnInitDialog() override
    {
        CDialogEx::OnInitDialog();
        m_list.InsertColumn(0, L"Name", LVCFMT_LEFT, 200);
        for (int i = 0; i < m_columns.count(); i++)
            m_list.InsertRecord(m_columns.getatk(i), -1, true, false);
        m_list.m_pColumns = &m_columns;
        return TRUE;
    }
};

// Text columns C0, C1 ... each with its column index (96) and data ordinal (90).
IRbl columnsNumbered(int n)
{
    IRbl columns;
    for (int i = 0; i < n; i++) {
        CString label;
        label.Format(L"C%d", i);
        columns.append(IRb(6, label.GetString(), 96, (long)i, 90, (long)(i + 1), 0));
    }
    return columns;
}

std::wstring labels(const IRbl& columns)
{
    std::wstring out;
    for (int i = 0; i < columns.count(); i++)
        out += (i ? L" " : L"") + std::wstring(CString(columns.getatk(i).find(6)).GetString());
    return out;
}

std::wstring lineTexts(const CListCtrl& list)
{
    std::wstring out;
    for (int i = 0; i < list.GetItemCount(); i++)
        out += (i ? L" " : L"") + std::wstring(list.GetItemText(i, 0).GetString());
    return out;
}

// Runs the host dialog with the steps; each step gets the dialog. The last step closes it.
void runHost(ListHostDlg& dlg, std::vector<std::function<bool()>> steps, int timeoutMs = 15000)
{
    steps.insert(steps.begin(), [&] { return shown(dlg); });
    steps.push_back([&] {
        setKeys(false, false);
        kvtest::postClick(item(dlg.m_hWnd, IDCANCEL));
        return true;
    });
    Driver driver(steps, timeoutMs);
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    setKeys(false, false);
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
}

TEST(ColumnList, ClipboardCopyCutAndPaste)
{
    KvModal::Remove();
    struct Case {
        const char* name;
        int from;
        UINT key; // 'C' copy, 'X' cut
        int onto;
        const wchar_t* result;
        int pasted;   // where the pasted column ends up
        bool keepsIds;
        bool cutMarkLeft;
    } cases[] = {
        {"copy", 1, 'C', 3, L"C0 C1 C2 C1 C3 C4 C5", 3, false, false},
        {"cut moves", 2, 'X', 5, L"C0 C1 C3 C4 C2 C5", 4, true, false},
        {"cut moves up", 4, 'X', 1, L"C0 C4 C1 C2 C3 C5", 1, true, false},
        {"cut onto itself", 2, 'X', 2, L"C0 C1 C2 C3 C4 C5", 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListHostDlg dlg(columnsNumbered(6));
        int selected = -1;
        UINT cutState = 0;
        std::wstring lines;
        runHost(dlg, {
            [&] {
                postClickItem(dlg.m_list, c.from);
                return true;
            },
            [&] {
                if (dlg.m_list.GetSelectedRecord() != c.from) return false;
                postChord(dlg.m_list.m_hWnd, c.key, true, false);
                return true;
            },
            [&] {
                setKeys(false, false);
                if (c.key == 'X' && dlg.m_list.m_nCutItem != c.from) return false;
                postClickItem(dlg.m_list, c.onto);
                return true;
            },
            [&] {
                if (dlg.m_list.GetSelectedRecord() != c.onto) return false;
                postChord(dlg.m_list.m_hWnd, 'V', true, false);
                return true;
            },
            [&] {
                setKeys(false, false);
                selected = dlg.m_list.GetSelectedRecord();
                lines = lineTexts(dlg.m_list);
                for (int i = 0; i < dlg.m_list.GetItemCount(); i++) cutState |= dlg.m_list.GetItemState(i, LVIS_CUT);
                if (c.from == 1) expectCaptured(dlg.m_hWnd, L"griddlg-columnlist");
                return true;
            },
        });
        EXPECT_EQ(c.result, labels(dlg.m_columns));
        EXPECT_EQ(c.result, lines) << "line i is record i";
        EXPECT_EQ(c.pasted, selected);
        IRb moved = dlg.m_columns.getatk(c.pasted);
        EXPECT_EQ(c.keepsIds, moved.bfind(96));
        EXPECT_EQ(c.keepsIds, moved.bfind(90));
        EXPECT_EQ(-1, dlg.m_list.m_nCutItem);
        EXPECT_EQ(0u, cutState);
    }
}

TEST(ColumnList, DeleteMoveAndNewColumnsByKeysAndCommands)
{
    KvModal::Remove();
    ListHostDlg dlg(columnsNumbered(7));
    int afterDelete = -1, editing = 0;
    std::wstring afterMoves, lines;
    runHost(dlg, {
        [&] {
            postClickItem(dlg.m_list, 6);
            return true;
        },
        [&] {
            if (dlg.m_list.GetSelectedRecord() != 6) return false;
            postKey(dlg.m_list.m_hWnd, VK_DELETE); // the last line: the new last is selected
            return true;
        },
        [&] {
            if (dlg.m_list.GetItemCount() != 6) return false;
            afterDelete = dlg.m_list.GetSelectedRecord();
            postChord(dlg.m_list.m_hWnd, VK_UP, false, true); // C5 up
            return true;
        },
        [&] {
            if (dlg.m_list.GetSelectedRecord() != 4) return false;
            postClickItem(dlg.m_list, 0);
            return true;
        },
        [&] {
            setKeys(false, false);
            if (dlg.m_list.GetSelectedRecord() != 0) return false;
            postChord(dlg.m_list.m_hWnd, VK_DOWN, false, true); // C0 down
            return true;
        },
        [&] {
            if (dlg.m_list.GetSelectedRecord() != 1) return false;
            setKeys(false, false);
            afterMoves = labels(dlg.m_columns);
            // From the dialog's toolbar or the context menu: a new data column after the selection.
            dlg.m_list.SendMessage(WM_COMMAND, ID_MOXEL_COLUMN_NEW_DATA, 0);
            return true;
        },
        [&] {
            editing = dlg.m_list.GetEditControl() != nullptr;
            lines = lineTexts(dlg.m_list);
            return true;
        },
    });
    EXPECT_EQ(5, afterDelete);
    EXPECT_EQ(L"C1 C0 C2 C3 C5 C4", afterMoves);
    EXPECT_EQ(L"C1 C0 NewData7 C2 C3 C5 C4", labels(dlg.m_columns));
    IRb data = dlg.m_columns.getatk(2);
    EXPECT_EQ(CString(L"NewData7"), CString(data.find(1)));
    EXPECT_EQ(130, (int)data.find(70)) << "a data column with the data engine's defaults";
    EXPECT_EQ(50, (int)data.find(93));
    EXPECT_TRUE(editing) << "the new line's label edit starts at once";
    EXPECT_EQ(L"C1 C0 NewData7 C2 C3 C5 C4", lines);
}

TEST(ColumnList, LabelEditGoesToTheDialog)
{
    KvModal::Remove();
    ListHostDlg dlg(columnsNumbered(3));
    std::wstring lines;
    runHost(dlg, {
        [&] {
            dlg.m_list.SetFocus();
            dlg.m_list.SendMessage(WM_COMMAND, ID_MOXEL_COLUMN_NEW_TEXT, 0);
            return true;
        },
        [&] {
            HWND edit = dlg.m_list.GetEditControl();
            if (!edit) return false;
            kvtest::postTyping(edit, L"Layer");
            PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
            return true;
        },
        [&] {
            if (dlg.m_list.GetEditControl()) return false;
            lines = lineTexts(dlg.m_list);
            return true;
        },
    });
    // No selection: the new text column went first.
    EXPECT_EQ(L"Layer C0 C1 C2", labels(dlg.m_columns));
    EXPECT_EQ(L"Layer C0 C1 C2", lines);
}

TEST(ColumnList, OrdinaryTextIsNotPastedAsAColumn)
{
    KvModal::Install();
    KvModal::ClearRecords();
    KvModal::Push(KvModal::answerShow);
    ListHostDlg dlg(columnsNumbered(3));
    const std::vector<CString> texts = {L"hello world\r\nsecond line", L"12\r\nnot a column", L"6\r\nLabel\r\ntrailing words"};
    size_t next = 0;
    runHost(dlg, {
        [&] {
            postClickItem(dlg.m_list, 1);
            return true;
        },
        [&] {
            if (next == texts.size()) return true;
            sclipcopy(texts[next++]);
            postChord(dlg.m_list.m_hWnd, 'V', true, false);
            return false;
        },
    });
    int messages = 0;
    for (int i = 0; i < KvModal::GetCount(); i++)
        if (KvModal::GetRecord(i).text.Find(L"Unrecognized column information:\n\"") == 0) messages++;
    KvModal::Remove();
    EXPECT_EQ(L"C0 C1 C2", labels(dlg.m_columns));
    EXPECT_EQ(3, messages);
}

// ---- Drag and drop -----------------------------------------------------------------------------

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

POINT lineOnScreen(const CListCtrl& list, int line)
{
    RECT r{};
    list.GetItemRect(line, &r, LVIR_LABEL);
    POINT p{r.left + 6, (r.top + r.bottom) / 2};
    ClientToScreen(list.m_hWnd, &p);
    return p;
}

// Waits until the condition holds, at most the bound (a loaded machine may take seconds to deliver
// one input); false when it never did.
template <class Condition>
bool waitFor(Condition condition, DWORD boundMs = 30000)
{
    for (ULONGLONG from = GetTickCount64(); !condition(); Sleep(10))
        if (GetTickCount64() - from > boundMs)
            return false;
    return true;
}

bool pointerAt(POINT at)
{
    POINT now{};
    return GetCursorPos(&now) && now.x == at.x && now.y == at.y;
}

// The presses and releases the dialog's thread takes from its queue, seen by a hook on that thread:
// a step of the drag waits until the one before was taken, and a failure says where a press went.
struct TakenInput {
    HWND list = nullptr;
    std::atomic<int> presses{0}, releases{0};
    std::atomic<HWND> pressedWindow{nullptr};
    std::atomic<UINT> pressMessage{0};
};
TakenInput* g_taken = nullptr;

LRESULT CALLBACK watchTakenInput(int code, WPARAM removed, LPARAM lParam)
{
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && removed == PM_REMOVE && g_taken) {
        if (msg->message == WM_LBUTTONDOWN || msg->message == WM_LBUTTONDBLCLK) {
            g_taken->pressedWindow = msg->hwnd;
            g_taken->pressMessage = msg->message;
            ++g_taken->presses;
        } else if (msg->message == WM_LBUTTONUP) {
            ++g_taken->releases;
        }
    }
    return CallNextHookEx(nullptr, code, removed, lParam);
}

std::string windowName(HWND window);

// Where a press at the point would go, for a failure's message: the window there and its thread,
// the foreground window and the capture of the foreground thread.
std::string pressTargets(POINT at, DWORD dialogThread)
{
    HWND there = WindowFromPoint(at);
    GUITHREADINFO foreground = {};
    foreground.cbSize = sizeof foreground;
    GetGUIThreadInfo(0, &foreground);
    POINT now{};
    GetCursorPos(&now);
    return " (at the point: " + windowName(there) +
           (GetWindowThreadProcessId(there, nullptr) == dialogThread ? " of the dialog's thread" : " of another thread") +
           "; foreground " + windowName(GetForegroundWindow()) + ", its capture " + windowName(foreground.hwndCapture) +
           "; pointer at " + std::to_string(now.x) + "," + std::to_string(now.y) + " for " + std::to_string(at.x) + "," +
           std::to_string(at.y) + ")";
}

std::string windowName(HWND window)
{
    wchar_t name[64] = L"";
    if (window) GetClassNameW(window, name, 64);
    char handle[32];
    snprintf(handle, sizeof handle, "%p", static_cast<void*>(window));
    return std::string(handle) + " (" + std::string(CW2A(name, CP_UTF8)) + ")";
}

TEST(ColumnList, DragMovesAndCtrlDropCopies)
{
    KvModal::Remove();
    ASSERT_TRUE(AfxOleInit());
    ListHostDlg dlg(columnsNumbered(6));
    std::thread input;
    std::atomic<bool> done{false};
    std::string failure;
    std::wstring afterMove;
    BOOL copied = FALSE;
    TakenInput taken;
    g_taken = &taken;
    HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, watchTakenInput, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    runHost(dlg, {
        [&] {
            EXPECT_TRUE(kvtest::takeForeground(dlg.m_hWnd));
            // The presses are real input at screen points: a window another program opens on the same
            // display meanwhile (tests run side by side) must not come between them and the list.
            SetWindowPos(dlg.m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            postClickItem(dlg.m_list, 1);
            return true;
        },
        [&] {
            if (dlg.m_list.GetSelectedRecord() != 1) return false;
            taken.list = dlg.m_list.m_hWnd;
            const CListCtrl* list = &dlg.m_list;
            // The drag runs its own loop inside this thread: the input comes from another one, each
            // step once the one before has arrived, as a hand follows what the screen shows: the
            // pointer over the line, the press taken by the list, the drag under way, the drop
            // target over line 4, the drag's end.
            std::atomic_ref<bool> dragging(dlg.m_list.m_bDragging);
            std::atomic_ref<int> dropLine(dlg.m_list.m_nDropItem);
            const DWORD dialogThread = GetCurrentThreadId();
            input = std::thread([=, &done, &failure, &taken] {
                std::string attempts;
                auto fail = [&](const std::string& why) {
                    failure = why + attempts;
                    sendMouse(MOUSEEVENTF_LEFTUP);
                    done = true;
                };
                // A press the list did not take as the start of a drag (it went to another window, or
                // a loaded X server moved the pointer away before it) is let go and given again, at
                // most three times, each a few pixels further along the line so that two presses never
                // make a double click. The lines are found on the screen anew for each press: a window
                // manager may still place the dialog after it is shown, and the window system learns
                // of that late. A drag the list starts late, after the release, ends at once; it
                // counts as the drag.
                bool lateDrag = false;
                POINT to{};
                for (int attempt = 1; !dragging.load() && !lateDrag; ++attempt) {
                    if (attempt > 3)
                        return fail("no press of three started a drag");
                    POINT from{};
                    const bool listThere = waitFor([&] {
                        from = lineOnScreen(*list, 1);
                        from.x += 6 * (attempt - 1);
                        return WindowFromPoint(from) == taken.list;
                    });
                    to = lineOnScreen(*list, 4);
                    sendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, from);
                    if (!waitFor([&] { return pointerAt(from); }))
                        return fail("the pointer never reached line 1");
                    if (!listThere)
                        attempts += "; the list was not found under line 1" + pressTargets(from, dialogThread);
                    const int pressesBefore = taken.presses.load();
                    sendMouse(MOUSEEVENTF_LEFTDOWN);
                    const bool pressTaken = waitFor([&] { return taken.presses.load() > pressesBefore; });
                    attempts += "; attempt " + std::to_string(attempt) + ": ";
                    if (!pressTaken)
                        attempts += "the dialog never took the press" + pressTargets(from, dialogThread);
                    else
                        attempts += std::string("press ") +
                                    (taken.pressMessage.load() == WM_LBUTTONDBLCLK ? "(double click) " : "") + "to " +
                                    windowName(taken.pressedWindow.load()) + ", list " + windowName(taken.list);
                    if (pressTaken && taken.pressedWindow.load() == taken.list &&
                        taken.pressMessage.load() == WM_LBUTTONDOWN) {
                        // Past the drag distance, one step at a time: the list reads the moves in turn
                        // and starts the drag at one of them.
                        for (int i = 1; i <= 8 && !dragging.load(); ++i) {
                            POINT at{from.x + 3, from.y + (to.y - from.y) * i / 8};
                            sendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, at);
                            waitFor([&] { return pointerAt(at); });
                        }
                        if (waitFor([&] { return dragging.load(); }, 20000))
                            break;
                        attempts += ", no drag";
                    }
                    const int releasesBefore = taken.releases.load();
                    sendMouse(MOUSEEVENTF_LEFTUP);
                    waitFor([&] { return taken.releases.load() > releasesBefore || dragging.load(); });
                    lateDrag = dragging.load();
                }
                if (lateDrag) {
                    waitFor([&] { return !dragging.load(); });
                    done = true;
                    return;
                }
                sendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, {to.x + 3, to.y});
                if (!waitFor([&] { return dropLine.load() == 4; }))
                    return fail("the drop target never came over line 4");
                sendMouse(MOUSEEVENTF_LEFTUP);
                if (!waitFor([&] { return !dragging.load(); }))
                    failure = "the drag did not end on the release";
                done = true;
            });
            return true;
        },
        [&] {
            if (!done || dlg.m_list.m_bDragging) return false;
            input.join();
            afterMove = labels(dlg.m_columns);
            // Ctrl cannot be held under Xvfb: the copy is given to the drop target as a drop brings it.
            COleDataSource source;
            CString text = CiMoxelGridColumnListCtrl::ClipboardText(dlg.m_columns.getatk(0));
            HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.GetLength() + 1) * sizeof(wchar_t));
            memcpy(GlobalLock(block), text.GetString(), (text.GetLength() + 1) * sizeof(wchar_t));
            GlobalUnlock(block);
            source.CacheGlobalData(CF_UNICODETEXT, block);
            COleDataObject data;
            data.Attach(source.GetDataObject(), FALSE);
            RECT r{};
            dlg.m_list.GetItemRect(4, &r, LVIR_LABEL);
            CPoint at(r.left + 6, (r.top + r.bottom) / 2);
            DROPEFFECT effect = dlg.m_list.m_dropTarget.OnDragOver(&dlg.m_list, &data, MK_CONTROL | MK_LBUTTON, at);
            EXPECT_EQ(DROPEFFECT_COPY, effect);
            EXPECT_EQ(4, dlg.m_list.m_nDropItem);
            copied = dlg.m_list.m_dropTarget.OnDrop(&dlg.m_list, &data, effect, at);
            return true;
        },
    }, 300000); // each input waits on its own bound (30 s) for the one before to arrive
    if (input.joinable()) input.join();
    UnhookWindowsHookEx(hook);
    g_taken = nullptr;
    AfxOleTerm();
    // No drag at all is a failure: the move below cannot have been checked.
    ASSERT_EQ(failure, "");
    EXPECT_EQ(L"C0 C2 C3 C1 C4 C5", afterMove);
    EXPECT_TRUE(dlg.m_columns.getatk(3).bfind(90)) << "a moved column keeps its ordinal";
    EXPECT_TRUE(copied);
    EXPECT_EQ(L"C0 C2 C3 C1 C0 C4 C5", labels(dlg.m_columns));
    EXPECT_FALSE(dlg.m_columns.getatk(4).bfind(90)) << "a copy has no ordinal";
    EXPECT_EQ(-1, dlg.m_list.m_nDropItem);
}

} // namespace
