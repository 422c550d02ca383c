// Definitions shared by every header of the grid control kit (korvane-grid.dll): the export macro,
// the kit's result codes, cell property bits and the option and direction constants.
#pragma once

#include "kvafx.h"

#ifdef KVGRID_BUILDING
#define KVGRID_API __declspec(dllexport)
#else
#define KVGRID_API __declspec(dllimport)
#endif

class CUGCtrl;
class CUGCell;
class CUGCellType;
class CUGDataSource;
class CUGGrid;
class CUGEditBase;
class CUGEdit;
class CUGMultiSelect;
class CUGPrint;
struct CUGGridInfo;

// Results of the kit's operations: 0 is success, 1 is failure or "no such cell".
enum : int { KVG_SUCCESS = 0, KVG_ERROR = 1 };

// Property bits of a cell (CUGCell::IsPropertySet): which settings the cell carries. A cell read
// with GetCellIndirect gets the defaults' settings where it has none of its own.
enum : long {
    KVG_CELL_TEXT = 0x1,
    KVG_CELL_TEXTCOLOR = 0x2,
    KVG_CELL_BACKCOLOR = 0x4,
    KVG_CELL_FONT = 0x8,
    KVG_CELL_CELLTYPE = 0x10,
    KVG_CELL_CELLTYPEEX = 0x20,
    KVG_CELL_PARAM = 0x40,
    KVG_CELL_READONLY = 0x80,
    KVG_CELL_BORDER = 0x100,
    KVG_CELL_ALIGNMENT = 0x200,
    KVG_CELL_BITMAP = 0x400,
    KVG_CELL_THEMES = 0x800,
    KVG_CELL_BORDERCOLOR = 0x1000,
    KVG_CELL_JOINED = 0x20000, // set by the kit on every cell of a joined range
};

// Extended cell-type bit that the system's button cell types read: draw the cell plain unless it
// is the current cell.
enum : long { KVG_CTEX_PLAINUNLESSCURRENT = 0x200 };

// Border bits of a cell (CUGCell::SetBorder): which edges get a line.
enum : short { KVG_BORDER_LEFT = 1, KVG_BORDER_TOP = 2, KVG_BORDER_RIGHT = 4, KVG_BORDER_BOTTOM = 8 };

// Alignment of a cell's text (CUGCell::SetAlignment).
enum : short { KVG_ALIGN_LEFT = 0, KVG_ALIGN_CENTER = 1, KVG_ALIGN_RIGHT = 2 };

// Indices of the kit's standard cell types (CUGCtrl::AddCellType gives later indices).
enum : int { KVG_CT_NORMAL = 0, KVG_CT_CHECKBOX = 1 };

// Directions of MoveCurrentRow/MoveCurrentCol and MoveTopRow/MoveLeftCol.
enum : int { KVG_LINEUP = 0, KVG_LINEDOWN = 1, KVG_PAGEUP = 2, KVG_PAGEDOWN = 3, KVG_TOP = 4, KVG_BOTTOM = 5 };

// Kinds of a move of the current cell (CUGGridInfo::m_moveType): what the selection does with it.
enum : int { KVG_MOVE_KEY = 0, KVG_MOVE_LCLICK = 1, KVG_MOVE_RCLICK = 2, KVG_MOVE_MOUSE = 3, KVG_MOVE_NOSELECT = 4 };

// Scroll bar modes (SetVScrollMode/SetHScrollMode): normal scrolls when the thumb is released,
// tracking scrolls while it is dragged.
enum : int { KVG_SCROLL_NORMAL = 0, KVG_SCROLL_TRACKING = 1 };

// Sections of the control for focus notifications (OnSetFocus/OnKillFocus).
enum : int { KVG_SECTION_GRID = 1, KVG_SECTION_TOPHDG = 2, KVG_SECTION_SIDEHDG = 3, KVG_SECTION_CORNER = 4 };

// Print options (CUGPrint::PrintSetOption): margins in millimetres, headings on or off.
enum : int {
    KVG_PRINT_TOPHEADING = 1,
    KVG_PRINT_SIDEHEADING = 2,
    KVG_PRINT_LEFTMARGIN = 3,
    KVG_PRINT_TOPMARGIN = 4,
    KVG_PRINT_RIGHTMARGIN = 5,
    KVG_PRINT_BOTTOMMARGIN = 6,
    KVG_PRINT_FRAME = 7,
};

// Child window ids of the control's parts.
enum : UINT { KVG_ID_GRID = 1, KVG_ID_TOPHDG = 2, KVG_ID_SIDEHDG = 3, KVG_ID_CORNER = 4, KVG_ID_VSCROLL = 5,
              KVG_ID_HSCROLL = 6 };
