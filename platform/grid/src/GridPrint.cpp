// CUGPrint: lays a range of cells out on pages (columns across, rows down) and prints a page with
// the cells' own types, at the printer's scale.
#include "GridImpl.h"

#include <algorithm>
#include <cmath>

// The four margins are in millimetres, in the order left, top, right, bottom, which pageArea and
// the option functions index by.
CUGPrint::CUGPrint(CUGCtrl* ctrl)
    : m_ctrl(ctrl), m_margins{10, 10, 10, 10}, m_topHeading(TRUE), m_sideHeading(FALSE), m_frame(TRUE)
{
}

CUGPrint::~CUGPrint() = default;

namespace {

// Takes LOGPIXELSX or LOGPIXELSY and gives the screen's value, or 96 when the query yields nothing
// usable, so scaleOf can divide by it.
int screenDpi(int index)
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, index);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// Printer dots per screen pixel along one axis: 600 dpi against a 96 dpi screen gives 6.25. A
// missing context, or one that is neither printing nor a raster printer, gets 1.0, so its drawing
// stays at screen size.
double scaleOf(CDC* dc, int index)
{
    if (!dc || !dc->m_hDC)
        return 1.0;
    // MFC keeps a separate attribute context for queries; in a preview it describes the printer
    // while output goes to the screen. It is preferred where present.
    const int tech = GetDeviceCaps(dc->m_hAttribDC ? dc->m_hAttribDC : dc->m_hDC, TECHNOLOGY);
    if (!dc->IsPrinting() && tech != DT_RASPRINTER)
        return 1.0;
    const int dpi = GetDeviceCaps(dc->m_hAttribDC ? dc->m_hAttribDC : dc->m_hDC, index);
    return dpi > 0 ? static_cast<double>(dpi) / screenDpi(index) : 1.0;
}

} // namespace

double CUGPrint::GetPrintVScale(CDC* dc)
{
    return scaleOf(dc, LOGPIXELSY);
}

double CUGPrint::GetPrintHScale(CDC* dc)
{
    return scaleOf(dc, LOGPIXELSX);
}

// The options are read afresh by both PrintInit and PrintPage, so set them before PrintInit: a
// change between the two leaves pages divided for other margins or headings than they are drawn
// with.
int CUGPrint::PrintSetOption(int option, long param)
{
    switch (option) {
    case KVG_PRINT_TOPHEADING: m_topHeading = param != 0; return KVG_SUCCESS;
    case KVG_PRINT_SIDEHEADING: m_sideHeading = param != 0; return KVG_SUCCESS;
    case KVG_PRINT_FRAME: m_frame = param != 0; return KVG_SUCCESS;
    case KVG_PRINT_LEFTMARGIN: case KVG_PRINT_TOPMARGIN: case KVG_PRINT_RIGHTMARGIN: case KVG_PRINT_BOTTOMMARGIN:
        // A negative margin is refused and the old one stays.
        if (param < 0)
            return KVG_ERROR;
        // The four margin constants must be consecutive and in the order of m_margins for this
        // index to hold.
        m_margins[option - KVG_PRINT_LEFTMARGIN] = param;
        return KVG_SUCCESS;
    default: return KVG_ERROR;
    }
}

int CUGPrint::PrintGetOption(int option, long* param) const
{
    // An unknown option also fails, and leaves *param as it was.
    if (!param)
        return KVG_ERROR;
    switch (option) {
    case KVG_PRINT_TOPHEADING: *param = m_topHeading; return KVG_SUCCESS;
    case KVG_PRINT_SIDEHEADING: *param = m_sideHeading; return KVG_SUCCESS;
    case KVG_PRINT_FRAME: *param = m_frame; return KVG_SUCCESS;
    case KVG_PRINT_LEFTMARGIN: case KVG_PRINT_TOPMARGIN: case KVG_PRINT_RIGHTMARGIN: case KVG_PRINT_BOTTOMMARGIN:
        *param = m_margins[option - KVG_PRINT_LEFTMARGIN];
        return KVG_SUCCESS;
    default: return KVG_ERROR;
    }
}

namespace {

// The printable area less the margins, in screen pixels (the layout's unit).
CRect pageArea(CDC* dc, const long margins[4], double hs, double vs)
{
    HDC attrib = dc->m_hAttribDC ? dc->m_hAttribDC : dc->m_hDC;
    // An inch is 25.4 mm, so at 600 dpi a margin of 10 mm becomes 236 device dots.
    const double mmX = GetDeviceCaps(attrib, LOGPIXELSX) / 25.4, mmY = GetDeviceCaps(attrib, LOGPIXELSY) / 25.4;
    const int w = GetDeviceCaps(attrib, HORZRES), h = GetDeviceCaps(attrib, VERTRES);
    CRect r(static_cast<int>(margins[0] * mmX), static_cast<int>(margins[1] * mmY),
            w - static_cast<int>(margins[2] * mmX), h - static_cast<int>(margins[3] * mmY));
    // Dividing by the scale turns device dots into layout pixels: 236 dots at 6.25 become 37.
    // PrintPage multiplies by the same scale on the way out.
    return CRect(static_cast<int>(r.left / hs), static_cast<int>(r.top / vs), static_cast<int>(r.right / hs),
                 static_cast<int>(r.bottom / vs));
}

} // namespace

// Divides the range into pages and returns their number, 0 when the range or the page is unusable.
// PrintPage draws from the m_pages filled here, so this has to run first.
int CUGPrint::PrintInit(CDC* dc, CPrintDialog*, int startCol, long startRow, int endCol, long endRow)
{
    // Cleared before the checks, so that after a failed call PrintPage refuses each page number
    // and does not draw an earlier layout.
    m_pages.clear();
    const CUGGridInfo& gi = *m_ctrl->m_GI;
    if (!dc || !dc->m_hDC || startCol < 0 || startRow < 0 || endCol >= gi.m_numberCols || endRow >= gi.m_numberRows ||
        startCol > endCol || startRow > endRow)
        return 0;
    const double hs = GetPrintHScale(dc), vs = GetPrintVScale(dc);
    const CRect area = pageArea(dc, m_margins, hs, vs);
    const int headW = m_sideHeading ? m_ctrl->GetSH_Width() : 0;
    const int headH = m_topHeading ? gi.m_topHdgHeight : 0;
    // The headings repeat on each page; if they alone fill it, no cell could be placed.
    if (area.Width() <= headW || area.Height() <= headH)
        return 0;
    // Column groups that fit across; a column wider than the page gets a page of its own.
    std::vector<std::pair<int, int>> colGroups;
    for (int c = startCol; c <= endCol;) {
        int first = c, x = headW;
        // The first column of a group is taken without a width test, which guarantees progress
        // when it is wider than the page. With three columns of 300 on a width of 700 and no side
        // heading, the groups are 0 to 1 and 2 to 2.
        while (c <= endCol && (c == first || x + kvg::colWidth(gi, c) <= area.Width()))
            x += kvg::colWidth(gi, c++);
        colGroups.emplace_back(first, c - 1);
    }
    std::vector<std::pair<long, long>> rowGroups;
    for (long r = startRow; r <= endRow;) {
        long first = r;
        int y = headH;
        // Rows are grouped by the same rule, with the top heading's height already used up.
        while (r <= endRow && (r == first || y + kvg::rowHeight(gi, r) <= area.Height()))
            y += kvg::rowHeight(gi, r++);
        rowGroups.emplace_back(first, r - 1);
    }
    // Down first, then across, as a reader turns the pages of a wide table.
    for (const auto& cg : colGroups)
        for (const auto& rg : rowGroups)
            m_pages.push_back({cg.first, cg.second, rg.first, rg.second});
    return static_cast<int>(m_pages.size());
}

// Page numbers start at 1. The rows, columns and headings are placed in screen pixels, and
// drawCell scales them to the device at the end.
int CUGPrint::PrintPage(CDC* dc, int pageNum)
{
    if (!dc || !dc->m_hDC || pageNum < 1 || pageNum > static_cast<int>(m_pages.size()))
        return KVG_ERROR;
    const Page& page = m_pages[static_cast<size_t>(pageNum - 1)];
    const CUGGridInfo& gi = *m_ctrl->m_GI;
    const double hs = GetPrintHScale(dc), vs = GetPrintVScale(dc);
    const CRect area = pageArea(dc, m_margins, hs, vs);
    // Edges are scaled and rounded, not widths and heights. Neighbours then compute the same
    // device position for their common edge, and rounding leaves no gap or overlap between them.
    auto sx = [&](long long x) { return static_cast<int>(std::lround(x * hs)); };
    auto sy = [&](long long y) { return static_cast<int>(std::lround(y * vs)); };
    // The screen font at the printer's scale, for this page only.
    LOGFONTW lf = {};
    // The font is read before m_defFont is replaced below, so the screen font's measures are the
    // ones scaled. A negative height keeps its sign: -12 at 6.25 becomes -75.
    GetObjectW(m_ctrl->GetDefFont()->m_hObject, sizeof lf, &lf);
    lf.lfHeight = static_cast<LONG>(lf.lfHeight * vs);
    lf.lfWidth = static_cast<LONG>(lf.lfWidth * hs);
    // Declared before scope and therefore destroyed after it: m_defFont points at the screen font
    // again before the print font goes away.
    CFont printFont;
    printFont.CreateFontIndirect(&lf);
    // The cell types draw with the grid's default font: the print font stands in for it while this
    // page is drawn, and the screen font and pen come back however the drawing ends.
    struct PageScope {
        CUGGridInfo& gi;
        CFont* screenFont;
        HDC dc;
        HGDIOBJ oldPen;
        ~PageScope()
        {
            SelectObject(dc, oldPen);
            gi.m_defFont = screenFont;
        }
    } scope{*m_ctrl->m_GI, m_ctrl->m_GI->m_defFont, dc->m_hDC, SelectObject(dc->m_hDC, GetStockObject(BLACK_PEN))};
    // From here on the grid information holds a pointer to a local object, which is valid until
    // scope is destroyed.
    m_ctrl->m_GI->m_defFont = &printFont;
    const int headW = m_sideHeading ? m_ctrl->GetSH_Width() : 0;
    const int headH = m_topHeading ? gi.m_topHdgHeight : 0;
    CUGCell cell;
    // Positions are relative to the page area. The cell is fetched anew on each call into the one
    // shared object and drawn unselected and not current.
    auto drawCell = [&](int col, long row, long long x, long long y, int w, int h) {
        RECT r = {sx(area.left + x), sy(area.top + y), sx(area.left + x + w), sy(area.top + y + h)};
        m_ctrl->GetCellIndirect(col, row, &cell);
        m_ctrl->GetCellType(cell.GetCellType())->OnDraw(dc, &r, col, row, &cell, FALSE, FALSE);
        // The frame is the bottom and right edge. LineTo leaves out its end point, so going to
        // r.top - 1 is what paints the pixel at r.top.
        if (m_frame) {
            MoveToEx(dc->m_hDC, r.left, r.bottom - 1, nullptr);
            LineTo(dc->m_hDC, r.right - 1, r.bottom - 1);
            LineTo(dc->m_hDC, r.right - 1, r.top - 1);
        }
    };
    // The first row starts below the top heading, whose height is 0 when it is switched off.
    long long y = headH;
    for (long row = page.startRow; row <= page.endRow; ++row) {
        const int h = kvg::rowHeight(gi, row);
        // The side heading is one cell from column -1, stretched over the whole heading width.
        if (m_sideHeading)
            drawCell(-1, row, 0, y, headW, h);
        long long x = headW;
        for (int col = page.startCol; col <= page.endCol; ++col) {
            const int w = kvg::colWidth(gi, col);
            // The column headings are drawn along with the page's first row, as one cell from row
            // -1 over the full heading height.
            if (row == page.startRow && m_topHeading)
                drawCell(col, -1, x, 0, w, headH);
            drawCell(col, row, x, y, w, h);
            x += w;
        }
        y += h;
    }
    return KVG_SUCCESS;
}
