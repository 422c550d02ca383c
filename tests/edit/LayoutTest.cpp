// Layout measured through GDI on the screen: uniform cells and tab stops, word wrap of
// proportional text at blanks, alignment, hit testing, and the text drawn with its selection in a
// real window (saved under build/captures).
#include "EditSupport.h"
#include "WindowCapture.h"

using namespace edittest;

namespace {

TEST(LayoutTest, UniformCellsAndTabStops)
{
    CRchTextBlock block;
    const int w = block.GetUniformWidth();
    ASSERT_GT(w, 0);
    block.InsertText(0, L"\ta\tbcde\tf\r\nxy\r\n");
    struct Case {
        int pos, x, width;
    } cases[] = {
        {0, 0, 4 * w},      // TAB at the line start: a whole stop
        {1, 4 * w, w},
        {2, 5 * w, 3 * w},  // TAB one cell past a stop
        {3, 8 * w, w},
        {7, 12 * w, 4 * w}, // TAB right on a stop: a whole one more
        {8, 16 * w, w},
        {9, 17 * w, 0},     // the CR and LF stand at the line end
        {10, 17 * w, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.x, block.GetCharProp(c.pos).x) << c.pos;
        EXPECT_EQ(c.width, block.GetCharProp(c.pos).width) << c.pos;
    }
    EXPECT_EQ(17 * w, block.GetLineWidth(0));
    EXPECT_EQ(2 * w, block.GetLineWidth(1)); // the x of its CR
    EXPECT_EQ(3, block.GetLineCount());
    const int h = block.GetLineHeight();
    EXPECT_EQ(h, block.GetLineProp(2).height); // the empty last line
    EXPECT_EQ(17 * w, block.GetExtent().cx);
    EXPECT_EQ(3 * h, block.GetExtent().cy);
    EXPECT_EQ(2 * h, block.GetLineTop(2));
    const POINT end = block.PosFromChar(99); // the end, on the empty last line
    EXPECT_EQ(0, end.x);
    EXPECT_EQ(2 * h, end.y);
}

TEST(LayoutTest, HitTesting)
{
    CRchTextBlock block;
    block.InsertText(0, L"abcd\r\nef");
    const int w = block.GetUniformWidth(), h = block.GetLineHeight();
    struct Case {
        int x, y, pos;
    } cases[] = {
        {0, -1, 0}, {5 * w, 0, 4},          // past the line end: before the CR
        {w / 2, 0, 0}, {w + w / 2, h - 1, 1}, // halfway (or nearer the left) picks the left one
        {w / 2 + 1, 0, 1},
        {w + 1, 0, 1}, {2 * w - 1, 0, 2},
        {-50, h, 6}, {w, h, 7}, {99 * w, h + 1, 8}, {0, 2 * h, 8}, {0, 50 * h, 8},
    };
    for (const Case& c : cases) EXPECT_EQ(c.pos, block.CharFromPoint({c.x, c.y})) << c.x << "," << c.y;
    EXPECT_EQ(0, block.CharFromX(10, -1));
    EXPECT_EQ(8, block.CharFromX(10, 7));
    EXPECT_EQ(2 * w, block.PosFromChar(8).x);
    EXPECT_EQ(h, block.PosFromChar(8).y);
}

TEST(LayoutTest, LockedLayoutWaitsForTheUnlock)
{
    CRchTextBlock block;
    block.LockLayout(true);
    block.InsertText(0, L"abc\r\nde");
    EXPECT_GT(block.GetDirtyCount(), 0);
    EXPECT_EQ(0, block.GetCharProp(2).x);
    block.LockLayout(false);
    EXPECT_EQ(0, block.GetDirtyCount());
    EXPECT_EQ(2 * block.GetUniformWidth(), block.GetCharProp(2).x);
}

void makeProportional(CRchTextBlock& block, int width, int alignment = PFA_LEFT)
{
    block.SetOptions(63, CRchTextBlockBase::optWordWrap);
    block.Reset(); // Times New Roman 12 points, as proportional text starts
    block.SetLayoutWidth(width);
    block.InsertText(0, L"The quick brown fox jumps over the lazy dog and/or the cat-like owl.\r\nShort");
    PARAFORMAT pf{};
    pf.cbSize = sizeof pf;
    pf.dwMask = PFM_ALIGNMENT;
    pf.wAlignment = (WORD)alignment;
    block.SetParaFormat(pf, 0, 0);
}

TEST(LayoutTest, WordWrapBreaksAfterBlanksHyphensAndSlashes)
{
    CRchTextBlock block;
    makeProportional(block, 120);
    expectConsistent(block);
    const std::wstring text = textOf(block);
    ASSERT_GT(block.GetLineCount(), 4);
    for (int line = 0; line < block.GetLineCount(); line++) {
        const int start = block.GetLineStart(line);
        EXPECT_LE(block.GetLineWidth(line), 120) << "line " << line;
        if (line > 0 && start != block.GetParaProp(block.GetLineProp(line).para).start) {
            EXPECT_NE(std::wstring::npos, std::wstring(L" -/").find(text[start - 1])) << "line " << line;
        }
        EXPECT_GT(block.GetLineProp(line).height, 0);
    }
    // The widths are the font's.
    EXPECT_LT(block.GetCharProp(text.find(L'i')).width, block.GetCharProp(text.find(L'T')).width);
    // A wider layout needs fewer lines; the text is the same.
    const int narrow = block.GetLineCount();
    block.SetLayoutWidth(400);
    EXPECT_LT(block.GetLineCount(), narrow);
    expectConsistent(block);
    // Without word wrap: one line per paragraph again.
    block.SetOptions(CRchTextBlockBase::optWordWrap, 0);
    EXPECT_EQ(2, block.GetLineCount());
    expectConsistent(block);
}

TEST(LayoutTest, AlignmentMovesLinesToTheRightEdge)
{
    CRchTextBlock left, right, centre;
    makeProportional(left, 150);
    makeProportional(right, 150, PFA_RIGHT);
    makeProportional(centre, 150, PFA_CENTER);
    ASSERT_EQ(left.GetLineCount(), right.GetLineCount());
    for (int line = 0; line + 1 < left.GetLineCount(); line++) {
        const int start = left.GetLineStart(line);
        const int free = 150 - left.GetLineWidth(line);
        EXPECT_EQ(left.GetCharProp(start).x + free, right.GetCharProp(start).x) << line;
        EXPECT_EQ(left.GetCharProp(start).x + free / 2, centre.GetCharProp(start).x) << line;
        EXPECT_EQ(150, right.GetLineWidth(line));
    }
}

// A window that paints a text block the way the editor window does: off-screen, then one copy.
struct BlockWindow {
    static void paint(HWND wnd, HDC dc, const CRchTextBlock& block)
    {
        RECT client;
        GetClientRect(wnd, &client);
        HDC mem = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
        HGDIOBJ old = SelectObject(mem, bitmap);
        FillRect(mem, &client, GetSysColorBrush(COLOR_WINDOW));
        block.Draw(mem, client);
        BitBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteObject(bitmap);
        DeleteDC(mem);
    }
    static LRESULT CALLBACK proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
    {
        auto* block = reinterpret_cast<CRchTextBlock*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
        if (block && msg == WM_PAINT) {
            PAINTSTRUCT ps;
            paint(wnd, BeginPaint(wnd, &ps), *block);
            EndPaint(wnd, &ps);
            return 0;
        }
        if (block && msg == WM_PRINTCLIENT) {
            paint(wnd, (HDC)wp, *block);
            return 0;
        }
        return DefWindowProcW(wnd, msg, wp, lp);
    }
};

TEST(LayoutTest, DrawsRunsAndInvertsTheSelection)
{
    CRchTextBlock block;
    std::wstring text = L"Dim total\r\n\tred text here\r\n";
    text += std::wstring(3000, L'x'); // a line far longer than any fixed buffer
    block.InsertText(0, text.c_str());
    block.SetCharFormat(colourFormat(RGB(255, 0, 0)), 12, 20);
    block.SetSel(4, 16); // "total", the break and the start of the next line
    WNDCLASSW wc{};
    wc.lpfnWndProc = BlockWindow::proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KvTextBlockTest";
    RegisterClassW(&wc);
    HWND wnd = CreateWindowW(L"KvTextBlockTest", L"text block", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 420, 200,
        nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(nullptr, wnd);
    SetWindowLongPtrW(wnd, GWLP_USERDATA, (LONG_PTR)&block);
    InvalidateRect(wnd, nullptr, FALSE);
    UpdateWindow(wnd);
    kvtest::WindowCapture shot = kvtest::captureWindow(wnd, L"edit-text-block");
    EXPECT_FALSE(shot.blank);

    // Read the pixels back: red glyphs in the red run, an inverted (dark) band over the selection
    // on line 0 past its text, window colour beyond it.
    HDC dc = GetDC(wnd);
    const int w = block.GetUniformWidth(), h = block.GetLineHeight();
    int red = 0, dark = 0;
    for (int x = block.GetCharProp(15).x; x < block.GetCharProp(20).x; x++)
        for (int y = h; y < 2 * h; y++) {
            const COLORREF c = GetPixel(dc, x, y);
            if (GetRValue(c) > 150 && GetGValue(c) < 100) red++;
        }
    const COLORREF selected = GetPixel(dc, block.GetLineWidth(0) + w / 2, h / 2);
    const COLORREF after = GetPixel(dc, block.GetLineWidth(0) + 3 * w, h / 2);
    for (int x = 0; x < 4 * w; x++) if (GetPixel(dc, x, h + h / 2) != GetPixel(dc, 0, 0)) dark++;
    ReleaseDC(wnd, dc);
    DestroyWindow(wnd);
    EXPECT_GT(red, 5);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW) ^ 0xFFFFFF, selected);   // the cell past the line end is selected
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), after);
    EXPECT_GT(dark, 0); // the tab's cells, selected
}

} // namespace
