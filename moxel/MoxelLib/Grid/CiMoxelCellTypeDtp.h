// CiMoxelCellTypeDtp: a text cell with a drop-down button that opens a month calendar below the
// cell. A chosen date is written into the cell as text: the ISO form "YYYY-MM-DD" for the ISO date
// columns, the user's locale date form otherwise. One calendar at a time in the process.
//
// The date type of a cell travels in the high 16 bits of the cell's extended cell type (the low bits
// keep the kit's flags, such as KVG_CTEX_PLAINUNLESSCURRENT). A data source that gives a cell this
// type writes the column's type code there:
//     cell->SetCellTypeEx(cell->GetCellTypeEx() | CiMoxelCellTypeDtp::DateTypeEx(nType));
// The picker reads it back from the cell when its calendar closes (m_nDateType); 133 and 135 are the
// ISO date columns.
//
// The grid hears of the calendar through CUGCtrl::OnCellTypeNotify (id = the type's kit index):
//   eNotifyCalendar (201), param CiMoxelDtpCalendarInfo*: the calendar is about to show; the
//       receiver may change the record (months across and down: at most 12 months are shown);
//   eNotifyDateChosen (200), param CiMoxelDtpDateInfo*: a date was chosen for a writable cell; the
//       receiver may change the text that is stored.
#pragma once

#include "kvlibapi.h"
#include "kvgrid.h"

// The calendar's settings, read from the new calendar and applied back after eNotifyCalendar.
struct CiMoxelDtpCalendarInfo {
    int nStyle;            // MCS_WEEKNUMBERS, MCS_NOTODAYCIRCLE, MCS_NOTODAY
    int nFirstDayOfWeek;   // 0 Monday ... 6 Sunday
    int nMonthDelta;       // months scrolled by the arrows
    int nMonthsAcross;     // 1 unless the receiver asks for more
    int nMonthsDown;       // 1 unless the receiver asks for more
    LOGFONTW lfFont;
    COLORREF crBackground; // around the months
    COLORREF crText;
    COLORREF crTitleBackground;
    COLORREF crTitleText;
    COLORREF crMonthBackground;
    COLORREF crTrailingText; // days of the previous and next month
    COleDateTime dtShown;    // the cell's date (status invalid when its text is no date)
};

// A chosen date and the text that will be stored for it.
struct CiMoxelDtpDateInfo {
    COleDateTime dtDate;
    CString sText;
};

class KVLIB_API CiMoxelCellTypeDtp : public CUGCellType {
    DECLARE_DYNAMIC(CiMoxelCellTypeDtp)
public:
    enum : long { eNotifyDateChosen = 200, eNotifyCalendar = 201 };
    enum : int { eDateTypeShift = 16 };

    CiMoxelCellTypeDtp();
    ~CiMoxelCellTypeDtp() override;
    CiMoxelCellTypeDtp(const CiMoxelCellTypeDtp&) = delete;
    CiMoxelCellTypeDtp& operator=(const CiMoxelCellTypeDtp&) = delete;

    // The extended cell-type bits that carry a date type, and the date type a cell carries.
    static long DateTypeEx(int nDateType) { return static_cast<long>(nDateType & 0x7FFF) << eDateTypeShift; }
    static int DateTypeOf(const CUGCell* cell)
    {
        return cell ? static_cast<int>((cell->GetCellTypeEx() >> eDateTypeShift) & 0x7FFF) : 0;
    }

    LPCWSTR GetName() override;
    const GUID* GetUGID() override;
    BOOL GetEditArea(RECT* rect) override;
    void GetBestSize(CDC* dc, CSize* size, CUGCell* cell) override;
    void OnDraw(CDC* dc, RECT* rect, int col, long row, CUGCell* cell, int selected, int current) override;
    BOOL OnLClicked(int col, long row, int updn, RECT* rect, POINT* point) override;
    BOOL OnDClicked(int col, long row, RECT* rect, POINT* point) override;
    BOOL OnMouseMove(int col, long row, POINT* point, UINT flags) override;
    // Enter, or Down with Control, opens the calendar.
    BOOL OnKeyDown(int col, long row, UINT* vcKey) override;
    // Takes only the carriage return: it is the character the Enter key that opened the calendar
    // leaves behind. Every other character, "(" included, starts editing as in any text cell.
    BOOL OnCharDown(int col, long row, UINT* vcKey) override;
    void OnKillFocus(int col, long row, CUGCell* cell) override;

    // The date as cell text for m_nDateType; empty for a null date.
    virtual CString DateToText(const COleDateTime& date);
    // Parses a date of the user's locale (no time). False with the status invalid and the date 0
    // for a text that is no date at all, -1.0 for any other failure.
    virtual bool TextToDate(LPCWSTR text, COleDateTime* date);
    // Moves a popup rectangle (screen coordinates) onto the monitor under the mouse pointer.
    virtual void FitToScreen(RECT* rect);

    // Opens the calendar for the current cell and returns when it closes (it runs its own message
    // loop); a choice is stored in the cell. True at once when a calendar is already open; false
    // when there is no current cell or the calendar cannot be made.
    bool StartDropDown();

    int m_nDateType;    // from the cell each time the calendar closes
    int m_nBtnWidth;    // the system's vertical scroll bar width
    bool m_bBtnDown;    // the button is drawn pressed
    CRect m_rcBtn;      // the button in the cell at the last press
    int m_nBtnCol;      // the cell whose button was pressed; -1, -1 when none
    long m_nBtnRow;
    CPen m_penShadow;
    CPen m_penLight;
    CPen m_penFace;
    CPen m_penFace2;    // the button's left edge
    CBrush m_brushFace;
    bool m_bDroppedDown; // the calendar is open

    // A calendar is open (shared by every date cell type of the process).
    static bool s_bDtpOpen;

};
