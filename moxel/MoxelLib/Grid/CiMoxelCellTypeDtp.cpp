// The date picker cell type: drawing of the drop-down button, the calendar popup and its message
// loop, and the date texts.
#include "CiMoxelCellTypeDtp.h"
#include "CiMoxelState.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

namespace {

// The framework's text for an invalid date (its string table); a program may give its own.
const UINT kInvalidDateText = 0xF004;
const int kMaxMonths = 12;
const int kStyleBits = MCS_WEEKNUMBERS | MCS_NOTODAYCIRCLE | MCS_NOTODAY;
const int kColourIndex[6] = {MCSC_BACKGROUND, MCSC_TEXT, MCSC_TITLEBK, MCSC_TITLETEXT, MCSC_MONTHBK, MCSC_TRAILINGTEXT};

COLORREF* colourSlot(CiMoxelDtpCalendarInfo& info, int i)
{
    COLORREF* slots[6] = {&info.crBackground, &info.crText, &info.crTitleBackground, &info.crTitleText,
                          &info.crMonthBackground, &info.crTrailingText};
    return slots[i];
}

bool isPress(UINT message)
{
    switch (message) {
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN: case WM_NCRBUTTONDOWN: case WM_NCMBUTTONDOWN:
        return true;
    default:
        return false;
    }
}

bool inside(HWND calendar, HWND wnd)
{
    return wnd && (wnd == calendar || ::IsChild(calendar, wnd));
}

// Months shown fully by a calendar window of the given client size.
int visibleMonths(HWND calendar, int cx, int cy)
{
    ::SetWindowPos(calendar, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SYSTEMTIME range[2] = {};
    return static_cast<int>(::SendMessageW(calendar, MCM_GETMONTHRANGE, GMR_VISIBLE, reinterpret_cast<LPARAM>(range)));
}

// The client size that shows `across` x `down` months: grown from the platform's one-month minimum
// on a hidden calendar of the same style and font until the months fit.
SIZE monthsSize(HWND owner, DWORD style, HFONT font, int across, int down)
{
    HWND probe = ::CreateWindowExW(0, MONTHCAL_CLASSW, L"", WS_POPUP | style, 0, 0, 0, 0, owner, nullptr,
                                   ::GetModuleHandleW(nullptr), nullptr);
    if (!probe)
        return {0, 0};
    if (font)
        ::SendMessageW(probe, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    RECT one = {};
    ::SendMessageW(probe, MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&one));
    const int w = one.right - one.left, h = one.bottom - one.top;
    SIZE size = {w * across, h};
    const int slack = 64;
    while (visibleMonths(probe, size.cx, size.cy) < across && size.cx < w * across + slack * across)
        ++size.cx;
    size.cy = h * down;
    while (visibleMonths(probe, size.cx, size.cy) < across * down && size.cy < h * down + slack * down)
        ++size.cy;
    ::DestroyWindow(probe);
    return size;
}

// The drop-down button: themed where the cell uses visual styles, else the classic raised face.
void drawButton(CiMoxelCellTypeDtp& type, CDC* dc, const CRect& button, bool pressed, CUGCell* cell)
{
    HDC hdc = dc->m_hDC;
    if (type.UseThemesFor(cell) &&
        UGXPThemes::DrawBackground(type.m_ctrl ? type.m_ctrl->m_hWnd : nullptr, hdc, KVG_THEME_DROPDOWN,
                                   UGXPThemes::GetState(FALSE, TRUE, pressed), &button))
        return;
    ::FillRect(hdc, &button, static_cast<HBRUSH>(type.m_brushFace.m_hObject));
    // Raised: light top and left, shadow bottom and right; pressed the other way round.
    HGDIOBJ old = ::SelectObject(hdc, (pressed ? type.m_penShadow : type.m_penLight).m_hObject);
    ::MoveToEx(hdc, button.left + 1, button.bottom - 1, nullptr);
    ::LineTo(hdc, button.left + 1, button.top);
    ::LineTo(hdc, button.right, button.top);
    ::SelectObject(hdc, (pressed ? type.m_penLight : type.m_penShadow).m_hObject);
    ::MoveToEx(hdc, button.left + 1, button.bottom - 1, nullptr);
    ::LineTo(hdc, button.right - 1, button.bottom - 1);
    ::LineTo(hdc, button.right - 1, button.top - 1);
    // The left edge in the face colour keeps the button apart from the text.
    ::SelectObject(hdc, type.m_penFace2.m_hObject);
    ::MoveToEx(hdc, button.left, button.top, nullptr);
    ::LineTo(hdc, button.left, button.bottom);
    // The arrow: three lines of 5, 3 and 1 pixels, centred.
    ::SelectObject(hdc, ::GetStockObject(BLACK_PEN));
    const int shift = pressed ? 1 : 0;
    const int cx = button.left + button.Width() / 2 + shift;
    const int cy = button.top + button.Height() / 2 - 1 + shift;
    for (int i = 0; i < 3; ++i) {
        const int half = 2 - i;
        ::MoveToEx(hdc, cx - half, cy + i, nullptr);
        ::LineTo(hdc, cx + half + 1, cy + i);
    }
    ::SelectObject(hdc, old);
}

} // namespace

IMPLEMENT_DYNAMIC(CiMoxelCellTypeDtp, CUGCellType)

bool CiMoxelCellTypeDtp::s_bDtpOpen = false;

CiMoxelCellTypeDtp::CiMoxelCellTypeDtp()
    : m_nDateType(0), m_nBtnWidth(::GetSystemMetrics(SM_CXVSCROLL)), m_bBtnDown(false), m_rcBtn(0, 0, 0, 0),
      m_nBtnCol(-1), m_nBtnRow(-1), m_penShadow(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW)),
      m_penLight(PS_SOLID, 1, RGB(0xE1, 0xE1, 0xE1)), m_penFace(PS_SOLID, 1, ::GetSysColor(COLOR_3DFACE)),
      m_penFace2(PS_SOLID, 1, ::GetSysColor(COLOR_3DFACE)), m_bDroppedDown(false)
{
    m_brushFace.CreateSolidBrush(::GetSysColor(COLOR_3DFACE));
}

CiMoxelCellTypeDtp::~CiMoxelCellTypeDtp() = default;

LPCWSTR CiMoxelCellTypeDtp::GetName()
{
    return L"Date-Time Picker";
}

const GUID* CiMoxelCellTypeDtp::GetUGID()
{
    static const GUID id = {0x3f5d8a21, 0x7c4e, 0x4b19, {0x8e, 0x27, 0x5a, 0x90, 0xd1, 0x6c, 0x43, 0x01}};
    return &id;
}

BOOL CiMoxelCellTypeDtp::GetEditArea(RECT* rect)
{
    rect->right -= m_nBtnWidth + 1;
    return TRUE;
}

void CiMoxelCellTypeDtp::GetBestSize(CDC* dc, CSize* size, CUGCell* cell)
{
    CUGCellType::GetBestSize(dc, size, cell);
    if (!cell || !(cell->GetCellTypeEx() & KVG_CTEX_PLAINUNLESSCURRENT))
        size->cx += m_nBtnWidth;
}

// ---- Drawing ----

void CiMoxelCellTypeDtp::OnDraw(CDC* dc, RECT* rect, int col, long row, CUGCell* cell, int selected, int current)
{
    if (!cell)
        return CUGCellType::OnDraw(dc, rect, col, row, cell, selected, current);
    const bool grey = cell->GetParam() != 0;
    if ((cell->GetCellTypeEx() & KVG_CTEX_PLAINUNLESSCURRENT) && !current) {
        const COLORREF text = cell->GetTextColor();
        if (grey)
            cell->SetTextColor(::GetSysColor(COLOR_GRAYTEXT));
        CUGCellType::OnDraw(dc, rect, col, row, cell, selected, current);
        cell->SetTextColor(text);
        return;
    }
    RECT inner;
    DrawBorder(dc, rect, &inner, cell);
    CRect button(std::max<int>(inner.left, inner.right - m_nBtnWidth), inner.top, inner.right, inner.bottom);
    CRect text(inner.left, inner.top, std::max<int>(inner.left, button.left - 1), inner.bottom);
    dc->FillSolidRect(CRect(inner.left, inner.top, button.left, inner.bottom), BackColorOf(cell, selected, current));
    drawButton(*this, dc, button, m_bBtnDown && current, cell);
    const COLORREF textColour = cell->GetTextColor();
    if (cell->GetReadOnly() && grey)
        cell->SetTextColor(::GetSysColor(COLOR_GRAYTEXT));
    DrawText(dc, &text, 0, col, row, cell, selected, current);
    cell->SetTextColor(textColour);
}

// ---- Mouse and keys ----

BOOL CiMoxelCellTypeDtp::OnLClicked(int col, long row, int updn, RECT* rect, POINT* point)
{
    if (updn) {
        if (!rect || !point || point->x <= rect->right - m_nBtnWidth)
            return FALSE;
        m_rcBtn.SetRect(rect->right - m_nBtnWidth, rect->top, rect->right, rect->bottom);
        m_nBtnCol = col, m_nBtnRow = row;
        m_bBtnDown = true;
        if (m_ctrl)
            m_ctrl->RedrawCell(col, row);
        StartDropDown();
        return TRUE;
    }
    if (!m_bBtnDown)
        return FALSE;
    m_bBtnDown = false;
    if (m_ctrl)
        m_ctrl->RedrawCell(col, row);
    return TRUE;
}

BOOL CiMoxelCellTypeDtp::OnDClicked(int col, long row, RECT* rect, POINT* point)
{
    return OnLClicked(col, row, 1, rect, point);
}

BOOL CiMoxelCellTypeDtp::OnMouseMove(int, long, POINT* point, UINT flags)
{
    if (!(flags & MK_LBUTTON) || m_bDroppedDown)
        return TRUE;
    if (m_nBtnCol < 0 || !point)
        return FALSE;
    const bool over = m_rcBtn.PtInRect(*point) != FALSE;
    if (over != m_bBtnDown) {
        m_bBtnDown = over;
        if (m_ctrl)
            m_ctrl->RedrawCell(m_nBtnCol, m_nBtnRow);
    }
    return FALSE;
}

BOOL CiMoxelCellTypeDtp::OnKeyDown(int, long, UINT* vcKey)
{
    if (*vcKey != VK_RETURN && !(*vcKey == VK_DOWN && (::GetKeyState(VK_CONTROL) & 0x8000)))
        return FALSE;
    *vcKey = 0;
    StartDropDown();
    return TRUE;
}

BOOL CiMoxelCellTypeDtp::OnCharDown(int, long, UINT* vcKey)
{
    return *vcKey == L'\r';
}

void CiMoxelCellTypeDtp::OnKillFocus(int, long, CUGCell*)
{
    m_nBtnCol = -1, m_nBtnRow = -1;
}

// ---- Date texts ----

CString CiMoxelCellTypeDtp::DateToText(const COleDateTime& date)
{
    if (m_nDateType == 133 || m_nDateType == 135)
        return date.Format(L"%Y-%m-%d");
    switch (date.GetStatus()) {
    case COleDateTime::valid:
        return date.Format(VAR_DATEVALUEONLY, LANG_USER_DEFAULT);
    case COleDateTime::null:
        return CString();
    default: {
        CString text;
        if (!text.LoadString(kInvalidDateText))
            text = L"Invalid DateTime";
        return text;
    }
    }
}

bool CiMoxelCellTypeDtp::TextToDate(LPCWSTR text, COleDateTime* date)
{
    DATE value = 0;
    const HRESULT hr = ::VarDateFromStr(const_cast<LPOLESTR>(text ? text : L""), LANG_USER_DEFAULT,
                                        VAR_DATEVALUEONLY, &value);
    if (SUCCEEDED(hr)) {
        date->m_dt = value;
        date->SetStatus(COleDateTime::valid);
        return true;
    }
    date->m_dt = hr == DISP_E_TYPEMISMATCH ? 0.0 : -1.0;
    date->SetStatus(COleDateTime::invalid);
    return false;
}

void CiMoxelCellTypeDtp::FitToScreen(RECT* rect)
{
    POINT cursor = {};
    ::GetCursorPos(&cursor);
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (!::GetMonitorInfoW(::MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &info))
        return;
    HWND top = m_ctrl && m_ctrl->m_hWnd ? ::GetAncestor(m_ctrl->m_hWnd, GA_ROOT) : nullptr;
    const bool topmost = top && (::GetWindowLongW(top, GWL_EXSTYLE) & WS_EX_TOPMOST);
    const RECT area = topmost ? info.rcMonitor : info.rcWork;
    if (rect->left >= area.left && rect->top >= area.top && rect->right <= area.right && rect->bottom <= area.bottom)
        return;
    if (rect->right > area.right)
        ::OffsetRect(rect, area.right - rect->right, 0);
    if (rect->left < area.left)
        ::OffsetRect(rect, area.left - rect->left, 0);
    if (rect->bottom > area.bottom)
        ::OffsetRect(rect, 0, area.bottom - rect->bottom);
    if (rect->top < area.top)
        ::OffsetRect(rect, 0, area.top - rect->top);
}

// ---- The calendar ----

bool CiMoxelCellTypeDtp::StartDropDown()
{
    if (s_bDtpOpen)
        return true;
    if (!m_ctrl || !m_ctrl->m_grid || !m_ctrl->m_grid->m_hWnd)
        return false;
    const int col = m_ctrl->GetCurrentCol();
    const long row = m_ctrl->GetCurrentRow();
    if (col < 0 || row < 0)
        return false;
    s_bDtpOpen = true;

    CUGCell cell;
    m_ctrl->GetCellIndirect(col, row, &cell);
    COleDateTime date;
    TextToDate(cell.GetText(), &date);
    if (cell.GetParam()) {
        // The cell's mark (drawn grey) goes once the user picks for it; only the mark is stored.
        CUGCell stored;
        m_ctrl->GetCell(col, row, &stored);
        stored.SetParam(0);
        m_ctrl->SetCell(col, row, &stored);
        m_ctrl->RedrawCell(col, row);
    }

    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_DATE_CLASSES};
    ::InitCommonControlsEx(&icc);
    HWND grid = m_ctrl->m_grid->m_hWnd;
    CRect cellRect;
    m_ctrl->GetCellRect(col, row, &cellRect);
    ::MapWindowPoints(grid, nullptr, reinterpret_cast<POINT*>(&cellRect), 2);
    const DWORD exStyle = WS_EX_DLGMODALFRAME;
    HWND calendar = ::CreateWindowExW(exStyle, MONTHCAL_CLASSW, L"", WS_POPUP, cellRect.left, cellRect.bottom, 0, 0,
                                      m_ctrl->m_hWnd, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (!calendar) {
        s_bDtpOpen = false;
        return false;
    }

    CiMoxelDtpCalendarInfo info = {};
    DWORD style = static_cast<DWORD>(::GetWindowLongW(calendar, GWL_STYLE));
    info.nStyle = static_cast<int>(style) & kStyleBits;
    info.nFirstDayOfWeek = LOWORD(::SendMessageW(calendar, MCM_GETFIRSTDAYOFWEEK, 0, 0));
    info.nMonthDelta = static_cast<int>(::SendMessageW(calendar, MCM_GETMONTHDELTA, 0, 0));
    info.nMonthsAcross = info.nMonthsDown = 1;
    HFONT current = reinterpret_cast<HFONT>(::SendMessageW(calendar, WM_GETFONT, 0, 0));
    ::GetObjectW(current ? current : ::GetStockObject(DEFAULT_GUI_FONT), sizeof info.lfFont, &info.lfFont);
    for (int i = 0; i < 6; ++i)
        *colourSlot(info, i) = static_cast<COLORREF>(::SendMessageW(calendar, MCM_GETCOLOR, kColourIndex[i], 0));
    info.dtShown = date;
    m_ctrl->OnCellTypeNotify(m_ID, col, row, eNotifyCalendar, reinterpret_cast<LONG_PTR>(&info));

    for (int i = 0; i < 6; ++i)
        ::SendMessageW(calendar, MCM_SETCOLOR, kColourIndex[i], *colourSlot(info, i));
    ::SendMessageW(calendar, MCM_SETFIRSTDAYOFWEEK, 0, info.nFirstDayOfWeek);
    style = (style & ~static_cast<DWORD>(kStyleBits)) | (static_cast<DWORD>(info.nStyle) & kStyleBits);
    ::SetWindowLongW(calendar, GWL_STYLE, static_cast<LONG>(style));
    ::SendMessageW(calendar, MCM_SETMONTHDELTA, info.nMonthDelta, 0);
    HFONT font = ::CreateFontIndirectW(&info.lfFont);
    ::SendMessageW(calendar, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    const int across = std::clamp(info.nMonthsAcross, 1, kMaxMonths);
    const int down = std::clamp(info.nMonthsDown, 1, kMaxMonths / across);
    const SIZE months = monthsSize(m_ctrl->m_hWnd, style & kStyleBits, font, across, down);
    RECT frame = {0, 0, months.cx, months.cy};
    ::AdjustWindowRectEx(&frame, WS_POPUP, FALSE, exStyle);
    RECT place = {cellRect.left, cellRect.bottom, cellRect.left + frame.right - frame.left,
                  cellRect.bottom + frame.bottom - frame.top};
    FitToScreen(&place);
    ::SetWindowPos(calendar, HWND_TOP, place.left, place.top, place.right - place.left, place.bottom - place.top,
                   SWP_NOACTIVATE);
    SYSTEMTIME shown = {};
    if (date.GetStatus() == COleDateTime::valid && date.GetAsSystemTime(shown))
        ::SendMessageW(calendar, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&shown));
    ::ReleaseCapture();
    ::ShowWindow(calendar, SW_SHOWNOACTIVATE);
    ::SetFocus(calendar);
    m_bDroppedDown = true;

    // The calendar's own loop: it ends on a choice, on Escape, when the focus leaves the calendar
    // or on a press anywhere else (that press is handed on once the calendar is gone).
    enum { eOpen, eAccept, eCancel } result = eOpen;
    SYSTEMTIME chosen = {};
    MSG outside = {};
    bool haveOutside = false;
    while (result == eOpen) {
        MSG msg;
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0)
                ::PostQuitMessage(static_cast<int>(msg.wParam));
            result = eCancel;
            break;
        }
        const bool inCalendar = inside(calendar, msg.hwnd);
        if (isPress(msg.message) && !inCalendar) {
            outside = msg, haveOutside = true;
            result = eCancel;
            break;
        }
        if (inCalendar && msg.message == WM_KEYDOWN && (msg.wParam == VK_ESCAPE || msg.wParam == VK_RETURN)) {
            if (msg.wParam == VK_RETURN && ::SendMessageW(calendar, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&chosen)))
                result = eAccept;
            else
                result = eCancel;
            break;
        }
        bool dayHit = false;
        if (inCalendar && msg.message == WM_LBUTTONUP) {
            MCHITTESTINFO hit = {};
            hit.cbSize = MCHITTESTINFO_V1_SIZE;
            hit.pt = {GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            ::MapWindowPoints(msg.hwnd, calendar, &hit.pt, 1);
            ::SendMessageW(calendar, MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
            if ((hit.uHit & ~static_cast<UINT>(MCHT_NEXT | MCHT_PREV)) == MCHT_CALENDARDATE)
                chosen = hit.st, result = eAccept, dayHit = true;
            else if (hit.uHit == MCHT_TODAYLINK)
                ::GetLocalTime(&chosen), result = eAccept;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
        // A day of the next or previous month scrolls the calendar on the press: the selection it
        // made is the day the user pointed at.
        if (dayHit && ::IsWindow(calendar)) {
            SYSTEMTIME selected = {};
            if (::SendMessageW(calendar, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&selected)))
                chosen = selected;
        }
        if (!::IsWindow(grid) || !::IsWindow(calendar)) {
            // The grid (and with it this cell type) or the calendar went away under the loop.
            if (::IsWindow(calendar))
                ::DestroyWindow(calendar);
            ::DeleteObject(font);
            s_bDtpOpen = false;
            return false;
        }
        if (result == eOpen && !inside(calendar, ::GetFocus()))
            result = eCancel;
    }

    m_bDroppedDown = false;
    m_bBtnDown = false;
    m_ctrl->GetCellIndirect(col, row, &cell);
    m_nDateType = DateTypeOf(&cell);
    if (result == eAccept && !cell.GetReadOnly()) {
        CiMoxelDtpDateInfo choice;
        choice.dtDate.SetDate(chosen.wYear, chosen.wMonth, chosen.wDay);
        choice.sText = DateToText(choice.dtDate);
        m_ctrl->OnCellTypeNotify(m_ID, col, row, eNotifyDateChosen, reinterpret_cast<LONG_PTR>(&choice));
        CUGCell stored;
        m_ctrl->GetCell(col, row, &stored);
        stored.SetText(choice.sText);
        m_ctrl->SetCell(col, row, &stored);
        m_ctrl->RedrawCell(col, row);
    }
    ::DestroyWindow(calendar);
    ::DeleteObject(font);
    m_ctrl->m_grid->SetFocus();
    m_ctrl->Invalidate();
    if (haveOutside) {
        CiMoxelState dropDown(CiMoxelState::eStateDropDown);
        ::DispatchMessageW(&outside);
    }
    s_bDtpOpen = false;
    return true;
}
