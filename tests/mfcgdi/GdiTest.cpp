// Drawing through the device-context wrappers, read back by pixels: into a memory DC, with the
// mapping the text window uses, and into a real window's paint DC. GDI objects are
// checked to be gone when their wrappers end.
#include "kvafx.h"
#include "TestSupport.h"
#include "WindowCapture.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kBlue = RGB(0, 0, 255);
const COLORREF kGreen = RGB(0, 160, 0);

// A 64x64 screen-compatible bitmap selected into a memory DC, painted white.
struct Canvas {
    CDC dc;
    CBitmap bitmap;
    CBitmap* oldBitmap = nullptr;
    Canvas(int cx = 64, int cy = 64)
    {
        CClientDC screen(nullptr);
        EXPECT_TRUE(dc.CreateCompatibleDC(&screen));
        EXPECT_TRUE(bitmap.CreateCompatibleBitmap(&screen, cx, cy));
        oldBitmap = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, cx, cy, kWhite);
    }
    ~Canvas() { dc.SelectObject(oldBitmap); }
    // Read in device pixels, whatever mapping is in force.
    COLORREF at(int x, int y)
    {
        int saved = ::SaveDC(dc.m_hDC);
        ::SetMapMode(dc.m_hDC, MM_TEXT);
        ::SetViewportOrgEx(dc.m_hDC, 0, 0, nullptr);
        ::SetWindowOrgEx(dc.m_hDC, 0, 0, nullptr);
        COLORREF colour = ::GetPixel(dc.m_hDC, x, y);
        ::RestoreDC(dc.m_hDC, saved);
        return colour;
    }
};

TEST(GdiTest, ShapesAndFillsLandOnTheirPixels)
{
    Canvas canvas;
    CDC& dc = canvas.dc;

    CPen red(PS_SOLID, 1, kRed);
    CPen* oldPen = dc.SelectObject(&red);
    dc.MoveTo(5, 10);
    dc.LineTo(20, 10);
    EXPECT_EQ(CPoint(20, 10), dc.GetCurrentPosition());

    CBrush blue(kBlue);
    dc.FillRect(CRect(30, 30, 40, 40), &blue);

    CBrush* oldBrush = dc.SelectObject(&blue);
    dc.Rectangle(CRect(2, 40, 12, 50)); // red frame, blue inside
    dc.Draw3dRect(CRect(44, 2, 60, 18), kGreen, kRed);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);

    struct Case {
        int x, y;
        COLORREF expected;
        const char* what;
    } cases[] = {
        {5, 10, kRed, "line start"},         {19, 10, kRed, "line end - 1"},
        {20, 10, kWhite, "line end is open"}, {30, 30, kBlue, "fill corner"},
        {39, 39, kBlue, "fill far corner"},  {40, 40, kWhite, "fill right/bottom are open"},
        {2, 40, kRed, "rectangle frame"},     {6, 45, kBlue, "rectangle inside"},
        {44, 2, kGreen, "3d top-left"},       {59, 17, kRed, "3d bottom-right"},
        {50, 10, kWhite, "3d inside untouched"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, canvas.at(c.x, c.y)) << c.what;

    // Selecting the old objects back put the DC's own pen and brush in again.
    EXPECT_EQ(::GetStockObject(BLACK_PEN), dc.GetCurrentPen()->m_hObject);
    EXPECT_EQ(::GetStockObject(WHITE_BRUSH), dc.GetCurrentBrush()->m_hObject);
}

// The text window draws in an anisotropic mapping with window extent 100 and viewport extent
// zoom x 100; a memory DC double-buffers it.
TEST(GdiTest, AnisotropicMappingScalesDrawingAndConversions)
{
    Canvas canvas;
    CDC& dc = canvas.dc;
    int saved = dc.SaveDC();
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(100, 100);
    dc.SetViewportExt(200, 200);
    dc.SetViewportOrg(4, 4);
    EXPECT_EQ(CSize(100, 100), dc.GetWindowExt());
    dc.FillSolidRect(0, 0, 10, 10, kBlue);

    CRect r(0, 0, 10, 10);
    dc.LPtoDP(r);
    EXPECT_EQ(CRect(4, 4, 24, 24), r);
    CSize size(20, 20);
    dc.DPtoLP(&size);
    EXPECT_EQ(CSize(10, 10), size) << "a size maps without the origin";
    EXPECT_TRUE(dc.RestoreDC(saved));
    EXPECT_EQ(MM_TEXT, dc.GetMapMode());

    EXPECT_EQ(kWhite, canvas.at(3, 3));
    EXPECT_EQ(kBlue, canvas.at(4, 4));
    EXPECT_EQ(kBlue, canvas.at(23, 23));
    EXPECT_EQ(kWhite, canvas.at(24, 24));
}

TEST(GdiTest, TextIsMeasuredAndDrawnAndCalcRectOnlyMeasures)
{
    Canvas canvas(200, 40);
    CDC& dc = canvas.dc;
    CGdiObject* oldFont = dc.SelectStockObject(DEFAULT_GUI_FONT);
    ASSERT_NE(nullptr, oldFont);

    CString text(L"Korvane 42");
    CSize extent = dc.GetTextExtent(text);
    TEXTMETRICW metrics = {};
    ASSERT_TRUE(dc.GetTextMetrics(&metrics));
    EXPECT_GT(extent.cx, 20);
    EXPECT_EQ(metrics.tmHeight, extent.cy);

    CRect measured(0, 0, 0, 0);
    dc.DrawText(text, measured, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(extent, measured.Size());
    for (int x = 0; x < 200; ++x) ASSERT_EQ(kWhite, canvas.at(x, metrics.tmAscent / 2)) << "measuring drew at " << x;

    dc.SetTextColor(kRed);
    dc.SetBkMode(TRANSPARENT);
    EXPECT_TRUE(dc.TextOut(0, 0, text));
    int red = 0;
    for (int y = 0; y < extent.cy; ++y)
        for (int x = 0; x < extent.cx; ++x) red += canvas.at(x, y) != kWhite;
    EXPECT_GT(red, 20);
    for (int y = 0; y < 40; ++y) EXPECT_EQ(kWhite, canvas.at(extent.cx + 2, y)) << "text ran past its extent";
    dc.SelectObject(oldFont);
}

// Every wrapper deletes the handle it made; a temporary object from FromHandle never does; a
// create on an object that has a handle is refused without touching that handle.
TEST(GdiTest, GdiObjectsAreFreedWithTheirWrappers)
{
    std::vector<std::pair<HGDIOBJ, DWORD>> made;
    HDC memoryDc = nullptr;
    {
        CPen pen(PS_DOT, 1, kRed);
        CBrush brush(HS_CROSS, kBlue);
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.CreateBitmap(8, 8, 1, 1, nullptr));
        LOGFONTW lf = {};
        lf.lfHeight = -12;
        wcscpy(lf.lfFaceName, L"Tahoma");
        CFont font;
        ASSERT_TRUE(font.CreateFontIndirect(&lf));
        CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        memoryDc = dc.m_hDC;

        HGDIOBJ penHandle = pen.m_hObject;
        EXPECT_FALSE(pen.CreatePen(PS_SOLID, 1, kBlue)) << "a second handle would leak the first";
        EXPECT_EQ(penHandle, pen.m_hObject);

        made = {{pen.m_hObject, OBJ_PEN},
                {brush.m_hObject, OBJ_BRUSH},
                {bitmap.m_hObject, OBJ_BITMAP},
                {font.m_hObject, OBJ_FONT}};
        for (auto& [handle, type] : made) EXPECT_EQ(type, ::GetObjectType(handle));
        EXPECT_EQ((DWORD)OBJ_MEMDC, ::GetObjectType(memoryDc));

        // Temporary objects of the same handles go without deleting them.
        EXPECT_EQ(penHandle, CPen::FromHandle(static_cast<HPEN>(penHandle))->m_hObject);
        EXPECT_EQ(CDC::FromHandle(memoryDc), CDC::FromHandle(memoryDc));
        CGdiObject::DeleteTempMap();
        CDC::DeleteTempMap();
        EXPECT_EQ((DWORD)OBJ_PEN, ::GetObjectType(penHandle));
        EXPECT_EQ((DWORD)OBJ_MEMDC, ::GetObjectType(memoryDc));
    }
    for (auto& [handle, type] : made) EXPECT_EQ(0u, ::GetObjectType(handle)) << "kind " << type << " still there";
    EXPECT_EQ(0u, ::GetObjectType(memoryDc));
}

// A window that paints in its WM_PAINT handler through the window's paint DC.
class StripesWnd : public CWnd {
public:
    int paints = 0;

protected:
    afx_msg void OnPaint()
    {
        PAINTSTRUCT ps;
        CDC* dc = BeginPaint(&ps);
        ASSERT_NE(nullptr, dc);
        CDC& pDC = *dc;
        CRect client;
        GetClientRect(client);
        pDC.FillSolidRect(client, kWhite);
        CRect left(client), right(client);
        left.right = client.Width() / 2;
        right.left = left.right;
        right.DeflateRect(10, 10);
        pDC.FillSolidRect(left, kRed);
        CBrush blue(kBlue);
        pDC.FillRect(right, &blue);
        pDC.SetBkMode(TRANSPARENT);
        pDC.SetTextColor(kWhite);
        pDC.TextOut(8, 8, CString(L"Painted"));
        EndPaint(&ps);
        ++paints;
    }
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; } // the paint covers everything
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(StripesWnd, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

TEST(GdiTest, WindowPaintsOntoTheScreen)
{
    StripesWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"GDI test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60, 320, 200, nullptr,
                             nullptr));
    ::UpdateWindow(wnd.m_hWnd);
    kvtest::pumpMessages(300);
    ASSERT_GT(wnd.paints, 0);

    CRect client;
    wnd.GetClientRect(client);
    CClientDC dc(&wnd);
    EXPECT_EQ(kRed, dc.GetPixel(2, client.Height() - 3));
    EXPECT_EQ(kBlue, dc.GetPixel(client.right - 12, client.bottom - 12));
    EXPECT_EQ(kWhite, dc.GetPixel(client.right - 5, client.bottom - 5));

    kvtest::WindowCapture shot = kvtest::captureWindow(wnd.m_hWnd, L"mfc-gdi-paint");
    EXPECT_FALSE(shot.path.empty());
    EXPECT_FALSE(shot.blank);
    EXPECT_GE(shot.colours, 3);
    // A PNG of the window's size: its signature, then the header chunk's width and height.
    const std::string png = kvtest::readFileBytes(shot.path);
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), png.substr(0, 8));
    const auto bigEndian = [&](size_t at) {
        return (unsigned(BYTE(png[at])) << 24) | (unsigned(BYTE(png[at + 1])) << 16) | (unsigned(BYTE(png[at + 2])) << 8) |
               unsigned(BYTE(png[at + 3]));
    };
    EXPECT_EQ(unsigned(shot.width), bigEndian(16));
    EXPECT_EQ(unsigned(shot.height), bigEndian(20));
    wnd.DestroyWindow();
}

} // namespace
