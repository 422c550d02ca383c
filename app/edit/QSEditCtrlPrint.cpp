// CQSEditCtrl: page setup, pagination into page starts and printing of one page through
// FormatRange. Margins and the page are in twips.
#include "QSEditCtrl.h"

namespace {

// Twips to the page setup dialog's thousandths of an inch, rounded to the nearest multiple of 10
// (a remainder of 5 or more away from zero), and back.
int roundToTen(int value)
{
    const int rest = value % 10;
    if (rest >= 5) return value + 10 - rest;
    if (rest <= -5) return value - 10 - rest;
    return value - rest;
}
int twipsToThousandths(int twips) { return roundToTen(twips * 1000 / 1440); }
int thousandthsToTwips(int thousandths) { return roundToTen(thousandths) * 1440 / 1000; }

RECT toThousandths(const RECT& twips)
{
    return {twipsToThousandths(twips.left), twipsToThousandths(twips.top), twipsToThousandths(twips.right),
            twipsToThousandths(twips.bottom)};
}
RECT toTwips(const RECT& thousandths)
{
    return {thousandthsToTwips(thousandths.left), thousandthsToTwips(thousandths.top),
            thousandthsToTwips(thousandths.right), thousandthsToTwips(thousandths.bottom)};
}

} // namespace

void CQSEditCtrl::BeginPrinting(CDC*, CPrintInfo*)
{
    m_aPageStart.RemoveAll();
    m_aPageStart.Add(0);
}

void CQSEditCtrl::EndPrinting(CDC*, CPrintInfo*) { m_aPageStart.RemoveAll(); }

void CQSEditCtrl::PageSetup()
{
    CPageSetupDialog dialog(PSD_MARGINS | PSD_INTHOUSANDTHSOFINCHES, this);
    dialog.m_psd.rtMargin = toThousandths(m_rcMargins);
    if (dialog.DoModal() != IDOK) return;
    m_rcMargins = toTwips(dialog.m_psd.rtMargin);
    SetLastMargins(m_rcMargins);
}

long CQSEditCtrl::PrintRange(CDC* dc, CDC* target, const RECT& page, int start, int end)
{
    FORMATRANGE fr{};
    fr.hdc = dc->m_hDC;
    fr.hdcTarget = target->m_hAttribDC ? target->m_hAttribDC : target->m_hDC;
    fr.rc = page;
    fr.rcPage = page;
    fr.chrg = {start, end};
    return FormatRange(&fr, TRUE);
}

long CQSEditCtrl::PrintRange(CDC* dc, int start, int end)
{
    FORMATRANGE fr{};
    fr.hdc = dc->m_hDC;
    fr.hdcTarget = dc->m_hAttribDC ? dc->m_hAttribDC : dc->m_hDC;
    fr.rcPage = {0, 0, m_nPageWidth, m_nPageHeight};
    fr.rc = {m_rcMargins.left, m_rcMargins.top, m_nPageWidth - m_rcMargins.right, m_nPageHeight - m_rcMargins.bottom};
    fr.chrg = {start, end};
    return FormatRange(&fr, TRUE);
}

void CQSEditCtrl::PrintPage(CDC* dc, CPrintInfo* info)
{
    if (m_aPageStart.IsEmpty()) m_aPageStart.Add(0);
    const INT_PTR page = (INT_PTR)info->m_nCurPage - 1;
    if (page < 0 || page >= m_aPageStart.GetSize()) return;
    const long start = (long)m_aPageStart[page];
    HDC attrib = dc->m_hAttribDC ? dc->m_hAttribDC : dc->m_hDC;
    // Coordinates count from the paper's corner, not from the printable area's.
    dc->OffsetViewportOrg(-::GetDeviceCaps(attrib, PHYSICALOFFSETX), -::GetDeviceCaps(attrib, PHYSICALOFFSETY));
    // Print preview draws on the screen for the printer: its extents follow the printer's.
    if (::GetObjectType(dc->m_hDC) != OBJ_METADC && ::GetObjectType(dc->m_hDC) != OBJ_ENHMETADC && dc->m_hAttribDC &&
        dc->m_hAttribDC != dc->m_hDC)
        dc->ScaleWindowExt(::GetDeviceCaps(dc->m_hDC, LOGPIXELSX), ::GetDeviceCaps(attrib, LOGPIXELSX),
                           ::GetDeviceCaps(dc->m_hDC, LOGPIXELSY), ::GetDeviceCaps(attrib, LOGPIXELSY));
    const long next = PrintRange(dc, (int)start, -1);
    const long length = GetTextLength();
    if (next >= length) info->SetMaxPage(info->m_nCurPage);
    // FormatRange always moves on (a line taller than the page goes alone on its page, cut), so a
    // next start never repeats this one.
    if (page == m_aPageStart.GetSize() - 1 && next < length && next > start) m_aPageStart.Add((DWORD)next);
}

BOOL CQSEditCtrl::PaginateTo(CDC* dc, CPrintInfo* info)
{
    const UINT target = info->m_nCurPage;
    const RECT draw = info->m_rectDraw;
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(0, 0, 0, 0); // measure only: nothing is drawn
    HDC attrib = dc->m_hAttribDC ? dc->m_hAttribDC : dc->m_hDC;
    while ((UINT)m_aPageStart.GetSize() < target) {
        const INT_PTR known = m_aPageStart.GetSize();
        info->m_nCurPage = (UINT)known;
        dc->SetMapMode(MM_TEXT);
        info->m_rectDraw = {0, 0, ::GetDeviceCaps(attrib, HORZRES), ::GetDeviceCaps(attrib, VERTRES)};
        dc->DPtoLP(&info->m_rectDraw);
        const int page = dc->SaveDC(); // each page moves the origin from the same place
        PrintPage(dc, info);
        dc->RestoreDC(page);
        if (m_aPageStart.GetSize() == known) break;
    }
    dc->RestoreDC(saved);
    info->m_nCurPage = target;
    info->m_rectDraw = draw;
    return (UINT)m_aPageStart.GetSize() >= target;
}

void CQSEditCtrl::PreparePrintPage(CDC* dc, CPrintInfo* info)
{
    dc->SetMapMode(MM_TEXT);
    if (m_aPageStart.IsEmpty()) m_aPageStart.Add(0);
    if (info->m_nCurPage > (UINT)m_aPageStart.GetSize()) {
        if (!PaginateTo(dc, info)) info->m_bContinuePrinting = FALSE;
        return;
    }
    info->m_bContinuePrinting = info->m_nCurPage >= 1 && (long)m_aPageStart[info->m_nCurPage - 1] < GetTextLength();
}
