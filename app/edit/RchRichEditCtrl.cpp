/*
 * Gives the text block window the calls, messages and notifications of a rich edit control,
 * passing the work on to m_block. Edits run inside a CRchChange, and when the outermost change
 * ends EndChange tells the parent what happened, as far as the event mask asks for it. Before a
 * replacement or a selection format, IsChangeAllowed lets the parent refuse. Printing scales the
 * screen layout to the output device and goes page by page, each call returning the character
 * where the next one starts.
 */
#include "RchRichEditCtrl.h"
#include "RchGlobalParams.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CRchRichEditCtrl, CRchTextBlockCtrl)

CRchRichEditCtrl::CRchRichEditCtrl()
{
    m_block.SetOptions(0x3F, CRchTextBlockBase::optUniform | CRchTextBlockBase::optScrollBars);
}

BOOL CRchRichEditCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CRchTextBlockCtrlBase::Create(style, rect, parent, id, 0);
}

BOOL CRchRichEditCtrl::Create(LPCWSTR, LPCWSTR, DWORD style, const RECT& rect, CWnd* parent, UINT id, CCreateContext*)
{
    return Create(style, rect, parent, id);
}

BOOL CRchRichEditCtrl::CreateEx(DWORD exStyle, LPCWSTR, LPCWSTR, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!Create(style, rect, parent, id)) return FALSE;
    // Added once the window exists, because ModifyStyleEx works on its handle.
    if (exStyle) ModifyStyleEx(0, exStyle);
    return TRUE;
}

DWORD CRchRichEditCtrl::SetEventMask(DWORD mask)
{
    const DWORD old = m_eventMask;
    m_eventMask = mask;
    return old;
}

BOOL CRchRichEditCtrl::IsChangeAllowed(UINT message, WPARAM wParam, LPARAM lParam)
{
    // With no window, no ENM_PROTECTED in the mask or no parent there is nobody to ask, and the
    // change is allowed.
    if (!m_hWnd || !(m_eventMask & ENM_PROTECTED)) return TRUE;
    CWnd* parent = GetParent();
    if (!parent) return TRUE;
    ENPROTECTED en{};
    en.nmhdr.hwndFrom = m_hWnd;
    en.nmhdr.idFrom = (UINT_PTR)GetDlgCtrlID();
    en.nmhdr.code = EN_PROTECTED;
    en.msg = message;
    en.wParam = wParam;
    en.lParam = lParam;
    int start, end;
    m_block.GetSel(start, end);
    // With no selection, Backspace and Delete act on a neighbouring character, so that one is
    // reported: a caret at 5 gives 4 to 5 for Backspace and 5 to 6 for Delete. At the text's start
    // or end the range stays empty.
    if (message == WM_KEYDOWN && start == end) {
        if (wParam == VK_BACK) start = std::max(0, start - 1);
        else if (wParam == VK_DELETE) end = std::min(m_block.GetTextLength(), end + 1);
    }
    en.chrg.cpMin = start;
    en.chrg.cpMax = end;
    // The parent refuses the change by answering with anything but 0.
    return parent->SendMessage(WM_NOTIFY, en.nmhdr.idFrom, (LPARAM)&en) == 0;
}

void CRchRichEditCtrl::EndChange()
{
    // Read before the base call, so that the notifications below go by the flags as they stood
    // when the change ended.
    const int flags = m_block.GetChangeFlags();
    CRchTextBlockCtrlBase::EndChange();
    // Nested changes stay silent; the outermost one, which brings the depth back to 0, notifies
    // for them.
    if (m_changeDepth > 0 || !m_hWnd) return;
    CWnd* parent = GetParent();
    if (!parent) return;
    const UINT_PTR id = (UINT_PTR)GetDlgCtrlID();
    if ((flags & CRchTextBlockBase::chSelection) && (m_eventMask & ENM_SELCHANGE)) {
        SELCHANGE sc{};
        sc.nmhdr.hwndFrom = m_hWnd;
        sc.nmhdr.idFrom = id;
        sc.nmhdr.code = EN_SELCHANGE;
        // Anchor and caret go out unsorted: a selection made backwards from 9 to 4 has cpMin 9 and
        // cpMax 4.
        sc.chrg.cpMin = m_block.GetAnchor();
        sc.chrg.cpMax = m_block.GetCaret();
        sc.seltyp = sc.chrg.cpMin != sc.chrg.cpMax ? SEL_TEXT : SEL_EMPTY;
        parent->SendMessage(WM_NOTIFY, id, (LPARAM)&sc);
    }
    // The window is tested again because the parent may have destroyed it while handling
    // EN_SELCHANGE.
    if ((flags & CRchTextBlockBase::chText) && (m_eventMask & ENM_CHANGE) && m_hWnd)
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), (LPARAM)m_hWnd);
}

void CRchRichEditCtrl::ReplaceSel(LPCWSTR text, BOOL canUndo)
{
    if (!IsChangeAllowed(EM_REPLACESEL, canUndo, (LPARAM)text)) return;
    CRchChange change(*this);
    int start, end;
    m_block.GetSel(start, end);
    // ReplaceText takes in a CR LF pair cut by the end, and normalises line breaks of the new text:
    // the caret goes after what is there now, counted from the change in length.
    const int before = m_block.GetTextLength();
    if (end > 0 && end < before && m_block.GetCharAt(end - 1) == L'\r' && m_block.GetCharAt(end) == L'\n') end++;
    m_block.ReplaceText(start, end, text ? text : L"");
    // Replacing 2 to 5 in a text of 10 by two characters leaves 9, so the caret goes to 5 + 9 - 10
    // = 4, just after the new text.
    const int caret = end + m_block.GetTextLength() - before;
    m_block.SetSel(caret, caret);
}

void CRchRichEditCtrl::GetSelText(CString& text) const
{
    int start, end;
    if (!m_block.GetSel(start, end)) {
        text.Empty();
        return;
    }
    GetRangeText(text, start, end);
}

int CRchRichEditCtrl::GetSelText(LPWSTR buffer) const
{
    CString text;
    GetSelText(text);
    if (buffer) wcscpy(buffer, text);
    return text.GetLength();
}

int CRchRichEditCtrl::GetLine(int line, LPWSTR buffer, int size) const
{
    if (size < 1 || !buffer || line < 0 || line >= GetLineCount()) return 0;
    const int start = m_block.GetLineStart(line);
    CString text;
    GetRangeText(text, start, start + m_block.CRchTextBlockBase::LineLength(start));
    text += L"\r\n";
    // For a line "abc" the text with its break has 5 characters: size 10 copies 5 and returns 5,
    // size 4 copies 4 and returns 3.
    const int count = std::min(text.GetLength(), size);
    wmemcpy(buffer, text, (size_t)count);
    return std::min(size - 1, count);
}

int CRchRichEditCtrl::GetFirstVisibleLine() const
{
    const POINT text = ClientToText({0, 0});
    return m_block.CRchTextBlockBase::LineFromChar(m_block.CharFromPoint(text));
}

POINT CRchRichEditCtrl::PosFromChar(int pos) const { return TextToClient(m_block.PosFromChar(pos)); }

long CRchRichEditCtrl::FormatRange(FORMATRANGE* fr, BOOL)
{
    if (!fr) return 0;
    const CRchGlobalParams& params = CRchGlobalParams::Get();
    const int outX = GetDeviceCaps(fr->hdc, LOGPIXELSX), outY = GetDeviceCaps(fr->hdc, LOGPIXELSY);
    // The record's rectangle is in twips, 1440 to the inch, while the layout is in screen pixels:
    // at 96 dpi a width of 10800 twips becomes 720.
    const RECT print{MulDiv(fr->rc.left, params.m_dpiX, 1440), MulDiv(fr->rc.top, params.m_dpiY, 1440),
        MulDiv(fr->rc.right, params.m_dpiX, 1440), MulDiv(fr->rc.bottom, params.m_dpiY, 1440)};
    const int lines = m_block.GetLineCount();
    const int first = m_block.CRchTextBlockBase::LineFromChar(fr->chrg.cpMin);
    const int top = m_block.GetLineTop(first);
    RECT slice{0, top, print.right - print.left, top + print.bottom - print.top};
    int last = fr->chrg.cpMax < 0 ? lines : m_block.CRchTextBlockBase::LineFromChar(fr->chrg.cpMax);
    // Takes lines as long as they fit whole: on a page 100 high with lines of 30, three end at 90
    // and the fourth would reach 120, so last becomes first + 3.
    for (int line = first, y = top; line < last; line++) {
        y += m_block.GetLineProp(line).height;
        if (y > slice.bottom) {
            last = line;
            break;
        }
    }
    // A line taller than the page would never be printed and printing would not advance: it goes
    // alone on its page, cut at the page's bottom.
    if (last == first && first < lines) last = first + 1;
    else slice.bottom = m_block.GetLineTop(last);
    // The saved state brings back the caller's mapping and clipping after the page is drawn.
    const int saved = SaveDC(fr->hdc);
    SetMapMode(fr->hdc, MM_ANISOTROPIC);
    // The negative origin puts logical point 0, 0 at the print rectangle's top left corner, which
    // is where Draw starts its slice.
    SetWindowOrgEx(fr->hdc, -print.left, -print.top, nullptr);
    if (outX != params.m_dpiX || outY != params.m_dpiY) {
        // Maps one inch of layout to one inch of output: with a 96 dpi screen and a 600 dpi
        // printer, 96 units cover 600 device pixels.
        SetWindowExtEx(fr->hdc, params.m_dpiX, params.m_dpiY, nullptr);
        SetViewportExtEx(fr->hdc, outX, outY, nullptr);
    } else {
        SetWindowExtEx(fr->hdc, 1, 1, nullptr);
        SetViewportExtEx(fr->hdc, 1, 1, nullptr);
    }
    // The slice ends at the last whole line, so the clip keeps the top of the following line off
    // the page.
    IntersectClipRect(fr->hdc, 0, 0, print.right - print.left, std::min(slice.bottom - slice.top, print.bottom - print.top));
    m_block.Draw(fr->hdc, slice);
    RestoreDC(fr->hdc, saved);
    // A caller printing several pages passes this as the next cpMin and is done when it reaches
    // the text length.
    return last < lines ? m_block.GetLineStart(last) : m_block.GetTextLength();
}

LRESULT CRchRichEditCtrl::OnSetCharFormat(WPARAM flags, const CHARFORMATW* cf)
{
    if (!cf) return 0;
    CRchChange change(*this);
    // SCF_SELECTION is tested as a bit because it may come combined with other flags. SCF_DEFAULT
    // is 0 and can only be compared as a whole.
    if (flags & SCF_SELECTION) {
        if (!IsChangeAllowed(EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)cf)) return 0;
        return SetSelCharFormat(*cf);
    }
    if (flags == SCF_ALL) {
        BOOL done = TRUE;
        if (m_block.GetTextLength() > 0) done = m_block.SetCharFormat(*cf, 0, -1);
        // The default format is set first and done is looked at afterwards, so a failure in the
        // text does not keep the default from changing. For an empty text the default alone
        // decides the result.
        return m_block.SetDefaultCharFormat(*cf) && done;
    }
    if (flags == SCF_DEFAULT) return m_block.SetDefaultCharFormat(*cf);
    return 0;
}

LRESULT CRchRichEditCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case EM_SETCHARFORMAT: return OnSetCharFormat(wParam, reinterpret_cast<const CHARFORMATW*>(lParam));
    case EM_SCROLLCARET:
        ScrollCaretIntoView();
        PlaceCaret();
        return 1;
    case EM_FINDTEXTEX:
        // A null record gives -1, the same answer as no match.
        return lParam ? m_block.FindText((DWORD)wParam, *reinterpret_cast<FINDTEXTEXW*>(lParam)) : -1;
    case EM_GETMODIFY: return m_modified;
    case EM_SETMODIFY:
        m_modified = (BOOL)wParam;
        return 0;
    default: return CRchTextBlockCtrl::WindowProc(message, wParam, lParam);
    }
}
