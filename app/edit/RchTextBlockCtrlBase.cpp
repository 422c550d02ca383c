/*
 * Runs the text block as a child window: messages for keys, mouse, scrolling and painting become
 * calls on m_block, which holds text, selection and layout. Changes run between BeginChange and
 * EndChange, usually through a CRchChange object; when the outermost bracket closes, the flags
 * gathered in the block decide about scroll bars, scroll position, caret and repaint. The block
 * works in unzoomed text units, while m_scroll, m_zoomedWidth and m_zoomedHeight are in zoomed
 * pixels, and TextToClient and ClientToText convert between the two. m_caretHeight is -1 while the
 * window has no system caret.
 */
#include "RchTextBlockCtrlBase.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>

IMPLEMENT_DYNAMIC(CRchTextBlockCtrlBase, CWnd)

BEGIN_MESSAGE_MAP(CRchTextBlockCtrlBase, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_WM_CHAR()
    ON_WM_KEYDOWN()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

namespace {

const wchar_t kClassName[] = L"KvRchTextBlock";

// Only its address matters: it lies inside the module that contains this code.
const char kModuleMark = 0;

// Finds the module by an address within it, so code living in a DLL gets the DLL's handle and not
// the program's. The reference count stays as it was, so there is nothing to release.
HINSTANCE thisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&kModuleMark), &module);
    return module;
}

// A global class: the framework creates windows with its own module handle.
bool registerClass()
{
    // Only success is remembered; after a failure the next Create tries again.
    static bool registered = false;
    if (registered) return true;
    WNDCLASSW wc{};
    // Without CS_DBLCLKS the window would get no double-click messages, and word selection depends
    // on them.
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = thisModule();
    wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = kClassName;
    registered = RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return registered;
}

bool keyDown(int key) { return (GetKeyState(key) & 0x8000) != 0; }

// The product is formed in 64 bits: at 1000 ticks a second, a 32-bit one would overflow after
// about 36 minutes.
DWORD clockMs() { return (DWORD)((long long)clock() * 1000 / CLOCKS_PER_SEC); }

SCROLLINFO scrollInfo(UINT mask)
{
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = mask;
    return si;
}

// The largest scroll position of one bar (its maximum less its page), or of the extent without bars.
int largestScroll(HWND wnd, int bar, bool bars, int extent, int client)
{
    if (!bars) return extent - client;
    SCROLLINFO si = scrollInfo(SIF_RANGE | SIF_PAGE);
    if (!GetScrollInfo(wnd, bar, &si)) return extent - client;
    return si.nMax - (int)si.nPage - si.nMin;
}

// Step in zoomed pixels to which UpdateScrollBars rounds the horizontal range up: a width of 130
// gives a range of 192.
const int kWidthStep = 64;

// Sets a bar's range and page, and draws it, only when they change: drawing a bar is slow.
void setBar(HWND wnd, int bar, SCROLLINFO& si)
{
    SCROLLINFO now = scrollInfo(SIF_RANGE | SIF_PAGE);
    if (GetScrollInfo(wnd, bar, &now) && now.nMin == si.nMin && now.nMax == si.nMax && now.nPage == si.nPage) return;
    SetScrollInfo(wnd, bar, &si, TRUE);
}

// Judges by the bar's numbers: it shows when its range exceeds its page. A page of 0 means that no
// page was set yet, and then the bar does not count as shown.
bool barShown(HWND wnd, int bar)
{
    SCROLLINFO si = scrollInfo(SIF_RANGE | SIF_PAGE);
    return GetScrollInfo(wnd, bar, &si) && si.nMax - si.nMin + 1 > (int)si.nPage && si.nPage > 0;
}

// Reads until the archive yields nothing more. No length is stored, so nothing can follow the text
// in the same archive.
std::string readAll(CArchive& ar)
{
    std::string bytes;
    char chunk[65536];
    for (UINT n; (n = ar.Read(chunk, sizeof chunk)) > 0;) bytes.append(chunk, n);
    return bytes;
}

// Tries the encodings in order: UTF-16 with its byte order mark, UTF-8 with or without one, then
// the thread's ANSI code page. An odd last byte of UTF-16 input is dropped.
std::wstring decode(const std::string& bytes)
{
    if (bytes.size() >= 2 && (unsigned char)bytes[0] == 0xFF && (unsigned char)bytes[1] == 0xFE)
        return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    size_t skip = bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (bytes.size() == skip) return {};
    const char* data = bytes.data() + skip;
    const int count = (int)(bytes.size() - skip);
    UINT codePage = CP_UTF8;
    // The strict flag makes this call fail on malformed UTF-8, and that failure selects the ANSI
    // page. A lone byte E9, for example, is no valid UTF-8.
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, data, count, nullptr, 0);
    if (n <= 0) {
        codePage = CP_THREAD_ACP;
        n = MultiByteToWideChar(codePage, 0, data, count, nullptr, 0);
    }
    // The byte count was passed explicitly, so n includes no terminating NUL.
    std::wstring text((size_t)std::max(n, 0), L'\0');
    if (n > 0) MultiByteToWideChar(codePage, codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, data, count, text.data(), n);
    return text;
}

} // namespace

CRchTextBlockCtrlBase::~CRchTextBlockCtrlBase()
{
    // The control owns m_accel, so the places that replace the table destroy the old one first.
    if (m_accel) DestroyAcceleratorTable(m_accel);
}

// A non-zero resourceId names both the accelerator table loaded here and the context menu that
// OnRButtonDown loads later. It is kept even when no table is found.
BOOL CRchTextBlockCtrlBase::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id, UINT resourceId)
{
    if (!registerClass()) return FALSE;
    if (!CWnd::CreateEx(0, kClassName, L"", style, rect.left, rect.top, rect.right - rect.left,
            rect.bottom - rect.top, parent ? parent->GetSafeHwnd() : nullptr, (HMENU)(UINT_PTR)id))
        return FALSE;
    // Without an id the table a derived control chose before creation stays.
    if (resourceId != 0) {
        HINSTANCE res = AfxFindResourceHandle(MAKEINTRESOURCEW(resourceId), (LPCWSTR)RT_ACCELERATOR);
        if (m_accel) DestroyAcceleratorTable(m_accel);
        m_accel = res ? ::LoadAcceleratorsW(res, MAKEINTRESOURCEW(resourceId)) : nullptr;
        m_resourceId = resourceId;
    }
    return TRUE;
}

BOOL CRchTextBlockCtrlBase::LoadAccelerators(LPCWSTR name)
{
    HINSTANCE res = AfxFindResourceHandle(name, (LPCWSTR)RT_ACCELERATOR);
    // The new table is loaded before the old one is given up, so a failed load leaves the keys
    // working as before.
    HACCEL accel = res ? ::LoadAcceleratorsW(res, name) : nullptr;
    if (!accel) return FALSE;
    if (m_accel) DestroyAcceleratorTable(m_accel);
    m_accel = accel;
    return TRUE;
}

// Brackets nest. Only the outermost clears the flags and locks the layout; inner ones just count,
// so their flags add up for the final EndChange.
void CRchTextBlockCtrlBase::BeginChange()
{
    if (m_changeDepth++ > 0) return;
    m_block.ClearChangeFlags();
    m_block.LockLayout(true);
}

void CRchTextBlockCtrlBase::EndChange()
{
    if (--m_changeDepth > 0) return;
    // An end without a begin would leave -1 here, and the next outermost bracket would then not be
    // handled as one.
    m_changeDepth = 0;
    // Unlocked before the flags are read, so that flags raised by the unlocking are seen too.
    m_block.LockLayout(false);
    using B = CRchTextBlockBase;
    const int flags = m_block.GetChangeFlags();
    // In a uniform block only a change of text marks the document modified; otherwise layout,
    // character attributes and extent count as well.
    if ((flags & B::chText) || (!m_block.IsUniform() && (flags & (B::chText | B::chLayout | B::chCharAttr | B::chExtent))))
        m_modified = TRUE;
    if (m_hWnd) {
        if (flags & (B::chExtent | B::chResized)) {
            // Showing or hiding a bar resizes the client area, and the resulting OnSize opens a
            // bracket of its own. The raised depth makes that an inner one, so EndChange is not
            // run again from within itself.
            m_changeDepth++; // collected, not acted on again
            UpdateScrollBars();
            m_changeDepth--;
        }
        if (flags & (B::chLayout | B::chSelection)) m_block.SetSel(m_block.GetAnchor(), m_block.GetCaret());
        // Scrolling comes first because it moves the caret's place in the window. PlaceCaret is
        // still needed when no scrolling took place.
        if (flags & (B::chLayout | B::chSelection | B::chResized)) {
            ScrollCaretIntoView();
            PlaceCaret();
        }
        if (flags & (B::chAll & ~B::chText)) InvalidateRect(nullptr, FALSE);
    }
    // Cleared last, so that flags raised by the work above do not leak into the next change.
    m_block.ClearChangeFlags();
}

// The base allows every change. Callers ask before they touch the text and pass the message behind
// the edit, such as WM_CHAR or WM_PASTE. WM_SETTEXT, Serialize and the format setters do not ask.
BOOL CRchTextBlockCtrlBase::IsChangeAllowed(UINT, WPARAM, LPARAM) { return TRUE; }

// Called by Paint after the text, on the memory bitmap and with the zoom mapping still set.
void CRchTextBlockCtrlBase::DrawOverlay(HDC) {}

// Zoom first, then scroll: x 100 at zoom 1.5 and scroll 30 gives 120. ClientToText undoes it in
// reverse order, (120 + 30) / 1.5 = 100. Both cut fractions off, so a round trip can lose a unit.
POINT CRchTextBlockCtrlBase::TextToClient(POINT text) const
{
    return {(LONG)(text.x * m_zoom) - m_scroll.x, (LONG)(text.y * m_zoom) - m_scroll.y};
}

POINT CRchTextBlockCtrlBase::ClientToText(POINT client) const
{
    return {(LONG)((client.x + m_scroll.x) / m_zoom), (LONG)((client.y + m_scroll.y) / m_zoom)};
}

BOOL CRchTextBlockCtrlBase::GetSelRange(CHARRANGE& range) const
{
    int start, end;
    const BOOL any = m_block.GetSel(start, end);
    range.cpMin = start;
    range.cpMax = end;
    return any;
}

void CRchTextBlockCtrlBase::SetSel(int anchor, int caret)
{
    CRchChange change(*this);
    m_block.SetSel(anchor, caret);
}

// A negative end, or one past the text, means the end of the text, and start is clamped into it.
// An empty or reversed range gives an empty string.
void CRchTextBlockCtrlBase::GetRangeText(CString& text, int start, int end) const
{
    const int length = m_block.GetTextLength();
    if (end < 0 || end > length) end = length;
    start = std::clamp(start, 0, length);
    text.Empty();
    if (end <= start) return;
    LPWSTR buffer = text.GetBuffer(end - start + 1);
    m_block.GetText(buffer, end - start + 1, start, end);
    text.ReleaseBuffer(end - start);
}

// Like the setters below, wraps one call on the block in a bracket. Called on its own it refreshes
// the window at once; inside a caller's bracket the refresh waits for the outermost end.
BOOL CRchTextBlockCtrlBase::SetCharFormat(const CHARFORMATW& cf, int start, int end)
{
    CRchChange change(*this);
    return m_block.SetCharFormat(cf, start, end);
}

BOOL CRchTextBlockCtrlBase::SetSelCharFormat(const CHARFORMATW& cf)
{
    CRchChange change(*this);
    return m_block.SetSelCharFormat(cf);
}

BOOL CRchTextBlockCtrlBase::SetDefaultCharFormat(const CHARFORMATW& cf)
{
    CRchChange change(*this);
    return m_block.SetDefaultCharFormat(cf);
}

BOOL CRchTextBlockCtrlBase::SetParaFormat(const PARAFORMAT& pf)
{
    CRchChange change(*this);
    return m_block.SetSelParaFormat(pf);
}

BOOL CRchTextBlockCtrlBase::SetParaFormat(const PARAFORMAT& pf, int start, int end)
{
    CRchChange change(*this);
    return m_block.SetParaFormat(pf, start, end);
}

void CRchTextBlockCtrlBase::SetOptions(int options)
{
    CRchChange change(*this);
    m_block.SetOptions(0x3F, options);
}

void CRchTextBlockCtrlBase::ResetContent()
{
    {
        CRchChange change(*this);
        m_block.Reset();
        ScrollTo(0, 0);
    }
    // Must follow the inner scope: closing the bracket can set m_modified again.
    m_modified = FALSE;
}

// Stores the bare text as UTF-8, without byte order mark, length or formats. Loading replaces the
// whole text and puts caret and view at its start.
void CRchTextBlockCtrlBase::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        const int length = m_block.GetTextLength();
        CString text;
        GetRangeText(text, 0, -1);
        const int n = length ? WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr) : 0;
        std::string bytes((size_t)n, '\0');
        if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, bytes.data(), n, nullptr, nullptr);
        if (n > 0) ar.Write(bytes.data(), (UINT)n);
    } else {
        // Read and decoded before the old text is deleted, so an exception from the archive leaves
        // the content as it was.
        const std::wstring text = decode(readAll(ar));
        CRchChange change(*this);
        m_block.DeleteText(0, -1);
        m_block.InsertText(0, text.c_str(), (int)text.size());
        ScrollTo(0, 0);
        m_block.SetSel(0, 0);
    }
    m_modified = FALSE;
}

void CRchTextBlockCtrlBase::UpdateScrollBars()
{
    const SIZE extent = m_block.GetExtent();
    m_zoomedWidth = (int)(extent.cx * m_zoom);
    m_zoomedHeight = (int)(extent.cy * m_zoom);
    // ScrollTo rounds down to whole lines in a uniform block, and the extra line keeps the last
    // one reachable. Ten lines of 16 in a window of 100 would stop at 61, rounded to 48, and cut
    // the last line; with 176 the limit is 77, rounded to 64, and it shows whole.
    if (m_block.IsUniform()) m_zoomedHeight += (int)(m_block.GetLineHeight() * m_zoom);
    if (!m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    if (m_block.GetOptions() & CRchTextBlockBase::optScrollBars) {
        // The size the client area would have without bars. Starting from it, the pages below
        // depend on which bars the text needs and not on which happen to be shown, so the bars do
        // not switch each other on and off.
        const int fullWidth = client.Width() + (barShown(m_hWnd, SB_VERT) ? GetSystemMetrics(SM_CXVSCROLL) : 0);
        const int fullHeight = client.Height() + (barShown(m_hWnd, SB_HORZ) ? GetSystemMetrics(SM_CYHSCROLL) : 0);
        SCROLLINFO h = scrollInfo(SIF_RANGE | SIF_PAGE);
        // In steps, so that typing on the longest line does not redraw the bar at every key.
        h.nMax = (m_zoomedWidth + kWidthStep - 1) / kWidthStep * kWidthStep;
        h.nPage = (UINT)std::max(0, fullWidth - (m_zoomedHeight > fullHeight ? GetSystemMetrics(SM_CXVSCROLL) : 0));
        SCROLLINFO v = scrollInfo(SIF_RANGE | SIF_PAGE);
        v.nMax = m_zoomedHeight;
        v.nPage = (UINT)std::max(0, fullHeight - (m_zoomedWidth > fullWidth ? GetSystemMetrics(SM_CYHSCROLL) : 0));
        setBar(m_hWnd, SB_HORZ, h);
        setBar(m_hWnd, SB_VERT, v);
        GetClientRect(&client);
        const int xMax = (int)(h.nMax - (int)h.nPage + 1), yMax = (int)(m_zoomedHeight - v.nPage + 1);
        // Pulls the view back when the text became shorter or narrower than the scroll position.
        if (m_scroll.x > xMax || m_scroll.y > yMax) ScrollTo(std::min((int)m_scroll.x, xMax), std::min((int)m_scroll.y, yMax));
    } else {
        // Negative when the text is smaller than the window; ScrollTo then settles on 0.
        const int xMax = m_zoomedWidth - client.Width() + 1, yMax = m_zoomedHeight - client.Height() + 1;
        if (m_scroll.x > xMax || m_scroll.y > yMax) ScrollTo(std::min((int)m_scroll.x, xMax), std::min((int)m_scroll.y, yMax));
    }
}

// Clamps the wanted position, moves the bars, then m_scroll, the caret and the picture. The limits
// come from the bars or the zoomed sizes, so UpdateScrollBars must have run after a change of
// extent.
void CRchTextBlockCtrlBase::ScrollTo(int x, int y)
{
    if (!m_hWnd) return;
    const bool bars = (m_block.GetOptions() & CRchTextBlockBase::optScrollBars) != 0;
    CRect client;
    GetClientRect(&client);
    const int xLargest = largestScroll(m_hWnd, SB_HORZ, bars, m_zoomedWidth, client.Width());
    const int yLargest = largestScroll(m_hWnd, SB_VERT, bars, m_zoomedHeight, client.Height());
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not permit.
    // The 1 is added because a bar's range includes its maximum.
    x = std::clamp(x, 0, std::max(0, xLargest + 1));
    y = std::clamp(y, 0, std::max(0, yLargest + 1));
    if (m_block.IsUniform()) {
        const int h = std::max(1, (int)(m_block.GetLineHeight() * m_zoom));
        y -= y % h;
    }
    // The bars are set before the check for an unchanged position, so a thumb that was dragged
    // past the limit or between lines goes back to where the view is.
    if (bars) {
        ::SetScrollPos(m_hWnd, SB_HORZ, x, TRUE);
        ::SetScrollPos(m_hWnd, SB_VERT, y, TRUE);
    }
    if (x == m_scroll.x && y == m_scroll.y) return;
    m_scroll = {x, y};
    PlaceCaret();
    InvalidateRect(nullptr, FALSE);
}

// The system caret is shared by the windows of a thread, so it is touched only while this window
// has the focus. A selection removes it; without one it is created on demand and moved.
void CRchTextBlockCtrlBase::PlaceCaret()
{
    if (!m_hWnd || ::GetFocus() != m_hWnd) return;
    if (m_block.HasSelection()) {
        if (m_caretHeight >= 0) DestroyCaret();
        m_caretHeight = -1;
        return;
    }
    const int h = (int)(m_block.GetLineHeight() * m_zoom);
    // A caret's height is fixed at creation, so another line height or zoom needs a new one. It
    // starts hidden, hence ShowCaret.
    if (m_caretHeight != h) {
        if (m_caretHeight >= 0) DestroyCaret();
        CreateCaret(m_hWnd, nullptr, 1, h);
        ShowCaret(m_hWnd);
        m_caretHeight = h;
    }
    const POINT at = TextToClient(m_block.GetCaretPoint());
    SetCaretPos(at.x, at.y);
}

void CRchTextBlockCtrlBase::ScrollCaretIntoView()
{
    if (!m_hWnd) return;
    const int h = (int)(m_block.GetCharAttrAt(m_block.GetCaret())->m_fontHeight * m_zoom);
    CRect client;
    GetClientRect(&client);
    const int right = client.right - 1, bottom = client.bottom - h;
    const POINT at = TextToClient(m_block.GetCaretPoint());
    int x = m_scroll.x, y = m_scroll.y;
    // Sideways the view goes 40 pixels further than needed, so that typing does not scroll at each
    // character. In a window 300 wide, a caret at 310 scrolls by 51 and lands at 259.
    if (at.x < 0) x += at.x - 40;
    else if (at.x > right) x += at.x - (right - 40);
    // Upwards the caret's line goes to the top edge. Downwards one line height stays free below
    // it: with a client height of 100 and a line of 20, a caret at 90 moves to 60.
    if (at.y < 0) y += at.y;
    else if (at.y > bottom) y += at.y - (client.bottom - 2 * h);
    if (x != m_scroll.x || y != m_scroll.y) ScrollTo(x, y);
}

int CRchTextBlockCtrlBase::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1) return -1;
    ScrollTo(0, 0);
    return 0;
}

void CRchTextBlockCtrlBase::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    CRchChange change(*this);
    m_block.SetLayoutWidth(cx);
    // Set by hand so that EndChange updates the bars even if the new width leaves the layout as it
    // was.
    m_block.SetChangeFlags(CRchTextBlockBase::chResized);
}

// Draws the whole client area into a memory bitmap and copies it in one go, so no half-drawn state
// is seen. The update region is not consulted.
void CRchTextBlockCtrlBase::Paint(HDC dc)
{
    CRect client;
    GetClientRect(&client);
    if (client.IsRectEmpty()) return;
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, client.Width(), client.Height());
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    // 0xFFFFFFFF stands for the system's window colour, looked up at each paint.
    HBRUSH brush = CreateSolidBrush(m_background == 0xFFFFFFFF ? GetSysColor(COLOR_WINDOW) : m_background);
    FillRect(mem, &client, brush);
    DeleteObject(brush);
    const POINT from = ClientToText({0, 0});
    const POINT to = ClientToText({client.right, client.bottom});
    const RECT visible{from.x, from.y, to.x, to.y};
    // The zoom is left to the mapping mode: 100 text units cover m_zoom * 100 pixels, 125 at zoom
    // 1.25. The mode is set first because extents are ignored under MM_TEXT. No origin is set; the
    // scroll offset reaches Draw through visible.
    SetMapMode(mem, MM_ANISOTROPIC);
    SetWindowExtEx(mem, 100, 100, nullptr);
    SetViewportExtEx(mem, (int)(m_zoom * 100), (int)(m_zoom * 100), nullptr);
    m_block.Draw(mem, visible);
    DrawOverlay(mem);
    // Back to pixels, or the copy below would read its source scaled.
    SetMapMode(mem, MM_TEXT);
    const bool caret = m_caretHeight >= 0;
    // The caret is drawn by inverting pixels, so copying over a visible one would leave traces.
    if (caret) HideCaret(m_hWnd);
    BitBlt(dc, 0, 0, client.Width(), client.Height(), mem, 0, 0, SRCCOPY);
    if (caret) ShowCaret(m_hWnd);
    // A bitmap cannot be deleted while it is selected into a device context.
    SelectObject(mem, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(mem);
}

void CRchTextBlockCtrlBase::OnPaint()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    Paint(dc);
    ::EndPaint(m_hWnd, &ps);
}

// Reports the background as erased, since Paint fills it in the bitmap; erasing here would
// flicker.
BOOL CRchTextBlockCtrlBase::OnEraseBkgnd(CDC*) { return TRUE; }

void CRchTextBlockCtrlBase::OnScroll(int bar, UINT code)
{
    SCROLLINFO si = scrollInfo(SIF_ALL);
    if (!GetScrollInfo(m_hWnd, bar, &si)) return;
    // Uniform text moves by whole lines vertically, because ScrollTo rounds to them; a smaller
    // step down would be rounded away. Otherwise a step is 10 pixels.
    const int line = bar == SB_VERT && m_block.IsUniform() ? (int)(m_block.GetLineHeight() * m_zoom) : 10;
    int pos = si.nPos;
    switch (code) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= (int)si.nPage; break;
    case SB_PAGEDOWN: pos += (int)si.nPage; break;
    // nTrackPos has 32 bits, while the position in the scroll message itself has only 16 and would
    // wrap in a long text.
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = si.nTrackPos; break;
    case SB_TOP: pos = si.nMin; break;
    // Lies beyond the last reachable position; ScrollTo clamps it.
    case SB_BOTTOM: pos = si.nMax; break;
    default: return;
    }
    pos = std::clamp(pos, si.nMin, si.nMax);
    if (pos == si.nPos) return;
    if (bar == SB_HORZ) ScrollTo(pos, m_scroll.y);
    else ScrollTo(m_scroll.x, pos);
}

void CRchTextBlockCtrlBase::OnHScroll(UINT code, UINT, CScrollBar*) { OnScroll(SB_HORZ, code); }
void CRchTextBlockCtrlBase::OnVScroll(UINT code, UINT, CScrollBar*) { OnScroll(SB_VERT, code); }

void CRchTextBlockCtrlBase::OnSetFocus(CWnd* old)
{
    CWnd::OnSetFocus(old);
    // Marks the caret as missing, so PlaceCaret creates one instead of moving one that is gone.
    m_caretHeight = -1;
    PlaceCaret();
}

void CRchTextBlockCtrlBase::OnKillFocus(CWnd* next)
{
    if (m_caretHeight >= 0) DestroyCaret();
    m_caretHeight = -1;
    CWnd::OnKillFocus(next);
}

// Replaces the selection, if there is one, and leaves the caret behind the new text. Permission is
// the caller's business.
void CRchTextBlockCtrlBase::TypeText(const wchar_t* text, int count)
{
    CRchChange change(*this);
    m_block.DeleteSelection();
    const int pos = m_block.GetCaret();
    const int n = m_block.InsertText(pos, text, count);
    m_block.SetSel(pos + n, pos + n);
}

void CRchTextBlockCtrlBase::OnChar(UINT ch, UINT repeat, UINT flags)
{
    // Ctrl with a letter also arrives as a control character and must not become text. Backspace
    // is dropped here because OnKeyDown has already handled it.
    if ((ch < 32 && ch != L'\t' && ch != L'\r') || ch == 127) return;
    if (!IsChangeAllowed(WM_CHAR, ch, MAKELPARAM(repeat, flags))) return;
    // Return inserts the pair CR LF; for other characters the count of 1 leaves the LF out.
    const wchar_t text[3] = {(wchar_t)ch, L'\n', 0};
    TypeText(text, ch == L'\r' ? 2 : 1);
}

bool CRchTextBlockCtrlBase::SendShortcut(UINT key, bool ctrl, bool shift, bool alt)
{
    struct Shortcut {
        UINT key;
        bool ctrl, shift, alt;
        UINT command;
    };
    static const Shortcut shortcuts[] = {
        {VK_BACK, false, false, true, ID_EDIT_UNDO}, {VK_INSERT, true, false, false, ID_EDIT_COPY},
        {VK_INSERT, false, true, false, ID_EDIT_PASTE}, {VK_DELETE, false, true, false, ID_EDIT_CUT},
        {'C', true, false, false, ID_EDIT_COPY}, {'V', true, false, false, ID_EDIT_PASTE},
        {'X', true, false, false, ID_EDIT_CUT}, {'Y', true, false, false, ID_EDIT_REDO},
        {'Z', true, false, false, ID_EDIT_UNDO}};
    // All three modifiers must match exactly, so Ctrl+Shift+C is not Ctrl+C.
    for (const Shortcut& s : shortcuts)
        if (s.key == key && s.ctrl == ctrl && s.shift == shift && s.alt == alt) {
            // Sent to the control itself as an accelerator command, so the message map of a
            // derived class carries it out. The key counts as used whatever becomes of the
            // command.
            SendMessage(WM_COMMAND, MAKEWPARAM(s.command, 1), 0);
            return true;
        }
    return false;
}

// Gives the caret position a key leads to, or -1 when the key does not move the caret. Nothing is
// changed here; OnKeyDown sets the selection.
int CRchTextBlockCtrlBase::NavigationTarget(UINT key, int pos, bool ctrl)
{
    const int length = m_block.GetTextLength();
    const int line = m_block.CRchTextBlockBase::LineFromChar(pos);
    const POINT caret = m_block.GetCaretPoint();
    switch (key) {
    case VK_PRIOR:
    case VK_NEXT: {
        CRect client;
        GetClientRect(&client);
        // The page is a window height in text units: 600 pixels at zoom 1.5 are 400.
        const int page = (int)(client.Height() / m_zoom);
        return m_block.CharFromPoint({caret.x, key == VK_PRIOR ? caret.y - page : caret.y + page});
    }
    case VK_HOME: return ctrl ? 0 : m_block.GetLineStart(line);
    case VK_END:
        if (ctrl || line == m_block.GetLineCount() - 1) return length;
        // The end of a line is one character back from the start of the next, in front of the line
        // break.
        return m_block.PrevChar(m_block.GetLineStart(line + 1));
    case VK_LEFT: return pos > 0 ? (ctrl ? m_block.PrevWord(pos) : m_block.PrevChar(pos)) : pos;
    case VK_RIGHT: return pos < length ? (ctrl ? m_block.NextWord(pos) : m_block.NextChar(pos)) : pos;
    // Up in the first line goes to the start of the text, and Down in the last line to its end.
    // Elsewhere the caret's x picks the character in the neighbouring line.
    case VK_UP: return line == 0 ? 0 : m_block.CharFromX(caret.x, line - 1);
    case VK_DOWN: return line == m_block.GetLineCount() - 1 ? length : m_block.CharFromX(caret.x, line + 1);
    default: return -1;
    }
}

void CRchTextBlockCtrlBase::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    const bool ctrl = keyDown(VK_CONTROL), shift = keyDown(VK_SHIFT), alt = keyDown(VK_MENU);
    // Tried before the bracket opens, since the command opens its own.
    if (SendShortcut(key, ctrl, shift, alt)) return;
    CRchChange change(*this);
    int pos = m_block.GetCaret();
    if (key == VK_BACK) {
        if (!IsChangeAllowed(WM_KEYDOWN, key, MAKELPARAM(repeat, flags))) return;
        if (m_block.HasSelection()) {
            m_block.DeleteSelection();
            pos = m_block.GetCaret();
        } else if (pos > 0) {
            const int prev = m_block.PrevChar(pos);
            m_block.DeleteText(prev, pos);
            pos = prev;
        }
        m_block.SetSel(pos, pos);
        return;
    }
    if (key == VK_DELETE) {
        if (IsChangeAllowed(WM_KEYDOWN, key, MAKELPARAM(repeat, flags))) {
            if (m_block.HasSelection()) {
                m_block.DeleteSelection();
                pos = m_block.GetCaret();
            } else {
                m_block.DeleteText(pos, m_block.NextChar(pos));
            }
        }
    } else {
        pos = NavigationTarget(key, pos, ctrl);
        // Keys that yield text end up here too; their characters come later through OnChar.
        if (pos < 0) return;
    }
    // With Shift the anchor stays and the selection grows or shrinks; without it both ends meet at
    // the new position.
    m_block.SetSel(shift ? m_block.GetAnchor() : pos, pos);
}

void CRchTextBlockCtrlBase::SelectParagraphAt(POINT point, bool extend)
{
    CRchChange change(*this);
    m_block.SelectParagraph(m_block.CharFromPoint(ClientToText(point)), extend);
}

void CRchTextBlockCtrlBase::OnLButtonDown(UINT, CPoint point)
{
    const bool shift = keyDown(VK_SHIFT);
    // Windows has no triple-click message: the third press arrives as a plain one after the double
    // click. If it comes close and soon enough, it selects the paragraph.
    if (m_dblClickTime != 0) {
        const int reach = GetSystemMetrics(SM_CXDOUBLECLK);
        const bool close = std::abs(point.x - m_dblClickPoint.x) <= reach && std::abs(point.y - m_dblClickPoint.y) <= reach;
        const bool soon = clockMs() - m_dblClickTime < GetDoubleClickTime();
        // Used up by the first press after the double click, whether or not it matches, so a
        // further press is an ordinary one.
        m_dblClickTime = 0;
        if (close && soon) {
            // A bracket (unlike a plain selection set) so that the selection change is notified.
            SelectParagraphAt(point, shift);
            return;
        }
    }
    m_pressPoint = point;
    const int pos = m_block.CharFromPoint(ClientToText(point));
    {
        // The scope ends the bracket, with its scrolling and repaint, before the mouse is captured
        // and the focus moves.
        CRchChange change(*this);
        m_block.SetSel(shift ? m_block.GetAnchor() : pos, pos);
    }
    SetCapture();
    SetFocus();
}

void CRchTextBlockCtrlBase::OnLButtonDblClk(UINT, CPoint point)
{
    // At least 1, because 0 means that no double click is waiting.
    m_dblClickTime = std::max<DWORD>(1, clockMs());
    m_dblClickPoint = point;
    CRchChange change(*this);
    m_block.SelectWord(m_block.CharFromPoint(ClientToText(point)), keyDown(VK_SHIFT));
}

void CRchTextBlockCtrlBase::OnMouseMove(UINT, CPoint point)
{
    if (GetCapture() != this) return;
    // Windows can send a move message without any motion. One at the point of the press is
    // ignored, and the mark is then cleared so that a later drag across that point counts.
    if (point.x == m_pressPoint.x && point.y == m_pressPoint.y) {
        m_pressPoint = {-1, -1};
        return;
    }
    const int pos = m_block.CharFromPoint(ClientToText(point));
    // Skipped while the mouse stays over the same character, which saves a repaint for each move.
    if (pos != m_block.GetCaret()) SetSel(m_block.GetAnchor(), pos);
}

void CRchTextBlockCtrlBase::OnLButtonUp(UINT, CPoint)
{
    if (GetCapture() == this) ReleaseCapture();
}

void CRchTextBlockCtrlBase::OnRButtonDown(UINT, CPoint point)
{
    if (m_resourceId == 0) return;
    HINSTANCE res = AfxFindResourceHandle(MAKEINTRESOURCEW(m_resourceId), (LPCWSTR)RT_MENU);
    HMENU menu = res ? LoadMenuW(res, MAKEINTRESOURCEW(m_resourceId)) : nullptr;
    if (!menu) return;
    HMENU popup = GetSubMenu(menu, 0);
    CWnd* owner = AfxGetMainWnd();
    if (popup && owner) {
        ClientToScreen(&point);
        // The commands go to the main window. The call returns once the popup is closed, so the
        // menu, along with its popup, can be destroyed below.
        TrackPopupMenu(popup, TPM_RIGHTBUTTON, point.x, point.y, 0, owner->GetSafeHwnd(), nullptr);
    }
    DestroyMenu(menu);
}

// A key the editor's own table leaves (the program's Ctrl+S, Ctrl+O, F1) still reaches the
// accelerators of the frame that holds the editor. Only a frame's: inside a dialog the editor keeps
// every key, so that Return, Tab and Escape never reach the dialog's own key handling.
BOOL CRchTextBlockCtrlBase::TranslateFrameAccelerators(MSG* msg)
{
    // Looks only for an existing window object and makes no temporary one. Where the top window is
    // not a frame, the cast gives null and the key stays with the editor.
    CFrameWnd* frame = DYNAMIC_DOWNCAST(CFrameWnd, CWnd::FromHandlePermanent(::GetAncestor(m_hWnd, GA_ROOT)));
    return frame && frame->PreTranslateMessage(msg);
}

BOOL CRchTextBlockCtrlBase::PreTranslateMessage(MSG* msg)
{
    // With its own table the control completes key messages here, so the parents' key handling is
    // not asked. Without a table the usual path through CWnd applies.
    if (m_accel && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
        if (TranslateAcceleratorW(m_hWnd, m_accel, msg) || TranslateFrameAccelerators(msg)) return TRUE;
        // TranslateMessage produces the WM_CHAR that OnChar needs. TRUE then tells the message
        // loop that the key is done; otherwise it would be dispatched twice.
        TranslateMessage(msg);
        DispatchMessageW(msg);
        return TRUE;
    }
    return CWnd::PreTranslateMessage(msg);
}

LRESULT CRchTextBlockCtrlBase::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // Window text lives in the block, not in the window's caption. A null pointer just empties it.
    // Unlike Serialize, this leaves m_modified as EndChange sets it.
    case WM_SETTEXT: {
        CRchChange change(*this);
        m_block.DeleteText(0, -1);
        if (lParam) m_block.InsertText(0, reinterpret_cast<LPCWSTR>(lParam));
        ScrollTo(0, 0);
        m_block.SetSel(0, 0);
        return TRUE;
    }
    case WM_GETTEXT: {
        const int length = m_block.GetTextLength();
        auto* buffer = reinterpret_cast<LPWSTR>(lParam);
        // Leaves the caller an empty string when nothing was copied.
        if (buffer && wParam > 0 && !m_block.GetText(buffer, (int)wParam, 0, -1)) buffer[0] = 0;
        return length;
    }
    case WM_GETTEXTLENGTH: return m_block.GetTextLength();
    case WM_SETREDRAW:
        // Catches up when drawing is switched on again. The bars go first, because they refresh
        // the sizes that limit the scrolling to the caret. The message then goes on to CWnd.
        if (wParam == 1) {
            UpdateScrollBars();
            ScrollCaretIntoView();
            PlaceCaret();
            InvalidateRect(nullptr, FALSE);
        }
        break;
    default: break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

LRESULT CRchTextBlockCtrlBase::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A WM_PAINT that reaches the default processing is still drawn by the control; the system's
    // default would validate the area without drawing the text.
    if (message == WM_PAINT) {
        OnPaint();
        return 0;
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}
