// CUGPrint: prints a range of the control's cells on a device context, page by page, at the
// printer's resolution scaled from the screen's. Options (KVG_PRINT_*): margins in millimetres,
// the headings, a frame around each page.
#pragma once

#include "kvgriddef.h"

#include <vector>

class CPrintDialog;

class KVGRID_API CUGPrint {
public:
    explicit CUGPrint(CUGCtrl* ctrl);
    virtual ~CUGPrint();

    // Lays the range out on the DC's pages; the page count (0 when there is nothing to print).
    int PrintInit(CDC* dc, CPrintDialog* dialog, int startCol, long startRow, int endCol, long endRow);
    // Prints one page (1-based); 1 for a page outside the layout.
    int PrintPage(CDC* dc, int pageNum);
    int PrintSetOption(int option, long param);
    int PrintGetOption(int option, long* param) const;

    // Device pixels per screen pixel for the DC (1 for a screen DC).
    static double GetPrintVScale(CDC* dc);
    static double GetPrintHScale(CDC* dc);

private:
    struct Page {
        int startCol, endCol;
        long startRow, endRow;
    };
    CUGCtrl* m_ctrl;
    std::vector<Page> m_pages;
    long m_margins[4]; // left, top, right, bottom (mm)
    BOOL m_topHeading;
    BOOL m_sideHeading;
    BOOL m_frame;
};
