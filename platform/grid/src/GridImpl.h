// Private state of the control and the layout arithmetic its part windows share.
#pragma once

#include "kvgrid.h"

#include <utility>
#include <vector>

struct CUGCtrl::Impl {
    Impl();
    std::vector<CUGCellType*> cellTypes; // by kit index; null where a type was removed
    CUGCellType normalType;
    KvgCheckBoxType checkType;
    std::vector<CUGDataSource*> sources; // by index; 0 is memSource
    KvgMemDataSource memSource;
    struct Join {
        int startCol;
        long startRow;
        int endCol;
        long endRow;
    };
    std::vector<Join> joins;
    std::vector<std::pair<int, CString>> menu;
    CFont guiFont; // the default font, one per control
    // The row numbers' column (-1) is widened to fit the largest row number until a caller sets
    // the side heading's width itself; the last measure is kept by its digit count and font.
    bool sideWidthGiven = false;
    int numberDigits = 0;
    HGDIOBJ numberFont = nullptr;
    int numberWidth = 0;
};

namespace kvg {

// Widths and heights of columns and rows, heading columns and rows included (negative numbers).
int colWidth(const CUGGridInfo& gi, int col);
int rowHeight(const CUGGridInfo& gi, long row);
int lockedWidth(const CUGGridInfo& gi);
int lockedHeight(const CUGGridInfo& gi);
// Scrollable rows and columns wholly shown in an area of the given size (at least 1).
long pageRows(const CUGGridInfo& gi, int height);
int pageCols(const CUGGridInfo& gi, int width);
// The largest top row and left column that still fill the area.
long maxTopRow(const CUGGridInfo& gi, int height);
int maxLeftCol(const CUGGridInfo& gi, int width);
// Left edge of a column and top edge of a row in the cell area (negative for scrolled-off ones).
long long colX(const CUGGridInfo& gi, int col);
long long rowY(const CUGGridInfo& gi, long row);
// The column and row under a point of the cell area; -1 when none.
int colAt(const CUGGridInfo& gi, int x);
long rowAt(const CUGGridInfo& gi, int y);
void updateScrollBars(CUGCtrl& ctrl);
// The text in the control's editor.
CString editorText(CUGCtrl& ctrl);
// Puts Unicode text on the clipboard, owned by the window; reads it back.
bool putClipboardText(HWND owner, const CString& text);
bool getClipboardText(HWND owner, CString* text);

} // namespace kvg
