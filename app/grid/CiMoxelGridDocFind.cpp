// CiMoxelGridDoc: the document's side of find, replace and select. The grid control owns the dialog,
// the replace and select loops and the walk over the grids; the document answers each search step
// over its own cells, prepares the shared find state and positions the current cell.
#include "CiMoxelGridDoc.h"

#include "CiMoxelCug.h"
#include "CiMoxelState.h"
#include "QSAppServices.h"
#include "iwnd.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A long pass checks its time limit after every this many rows, and asks the window system for
// Escape there at most every kPollMs (a poll costs as much as searching a few dozen rows).
constexpr long kCheckRows = 100;
constexpr ULONGLONG kPassLimitMs = 60 * 1000;
constexpr ULONGLONG kPollMs = 100;
// Longest cell text quoted in the found message.
constexpr int kQuoteLength = 256;

CString folded(const CString& text, int flags)
{
    CString s(text);
    if (flags & CiMoxelGridDoc::findNoCase)
        s.MakeUpper();
    return s;
}

// A cell's text as the search compares it: upper-cased into the reused buffer when case is ignored.
const wchar_t* folded(const wchar_t* text, int flags, CString& buffer)
{
    if (!(flags & CiMoxelGridDoc::findNoCase))
        return text;
    buffer = text;
    buffer.MakeUpper();
    return buffer;
}

// The needle as the whole cell or one whole item of a comma-separated list in it (as if both were
// enclosed in commas, without building those texts for every cell).
bool holdsItem(const wchar_t* cell, const CString& needle)
{
    const size_t n = static_cast<size_t>(needle.GetLength()), length = wcslen(cell);
    if (n == 0) // an empty cell, or an empty item at either end or between two commas
        return length == 0 || cell[0] == L',' || cell[length - 1] == L',' || wcsstr(cell, L",,");
    for (const wchar_t* at = wcsstr(cell, needle); at; at = wcsstr(at + 1, needle)) {
        const size_t i = static_cast<size_t>(at - cell);
        if ((i == 0 || cell[i - 1] == L',') && (i + n == length || cell[i + n] == L','))
            return true;
    }
    return false;
}

bool isSurrogate(wchar_t ch)
{
    return (ch & 0xF800) == 0xD800;
}

// The upper case of every code unit outside the surrogates, as MakeUpper maps it, made once: a
// case-blind search looks each unit up instead of upper-casing a copy of every cell.
const wchar_t* upperTable()
{
    static const std::vector<wchar_t> table = [] {
        std::vector<wchar_t> units(0x10000);
        for (unsigned u = 0; u < units.size(); ++u)
            units[u] = isSurrogate(static_cast<wchar_t>(u)) ? 0 : static_cast<wchar_t>(u);
        CString upper(units.data() + 1, static_cast<int>(units.size() - 1));
        upper.MakeUpper();
        memcpy(units.data() + 1, upper.GetString(), (units.size() - 1) * sizeof(wchar_t));
        return units;
    }();
    return table.data();
}

// Whether the cell upper-cased holds the upper-cased needle, with *sure false when the cell holds
// surrogates (their case is mapped in pairs, so they take the string road).
bool holdsFolded(const wchar_t* cell, const CString& needle, bool* sure)
{
    const wchar_t* upper = upperTable();
    const wchar_t* n = needle;
    const size_t length = static_cast<size_t>(needle.GetLength());
    *sure = true;
    for (const wchar_t* at = cell; *at; ++at) {
        if (isSurrogate(*at)) {
            *sure = false;
            return false;
        }
        if (upper[static_cast<uint16_t>(*at)] != n[0])
            continue;
        size_t i = 1;
        while (i < length && at[i] && !isSurrogate(at[i]) && upper[static_cast<uint16_t>(at[i])] == n[i])
            ++i;
        if (i == length)
            return true;
    }
    return false;
}

bool matches(const wchar_t* cell, const CString& needle, int flags)
{
    const bool hit = (flags & CiMoxelGridDoc::findPartial) ? needle.IsEmpty() || wcsstr(cell, needle)
                                                           : holdsItem(cell, needle);
    return (flags & CiMoxelGridDoc::findDifferent) ? !hit : hit;
}

// A cell against the needle as the search compares them (the needle already folded): a partial
// case-blind search compares through the table, anything else a folded copy of the cell.
bool cellMatches(const wchar_t* cell, const CString& needle, int flags, bool tableFold, CString& buffer)
{
    if (tableFold && !needle.IsEmpty()) {
        bool sure = false;
        const bool hit = holdsFolded(cell, needle, &sure);
        if (sure)
            return (flags & CiMoxelGridDoc::findDifferent) ? !hit : hit;
    }
    return matches(folded(cell, flags, buffer), needle, flags);
}

void output(const CString& text, bool pane)
{
    int flags = CQSAppServices::outStatus;
    if (pane)
        flags |= CQSAppServices::outPane;
    CQSAppServices::Get()->Output(text, flags);
}

void reportFound(int column, long row, const CString& display)
{
    CString text;
    text.Format(L"Found at %ld, %d.", row + 1, column + 1);
    output(text, false);
    const CString quoted = display.GetLength() > kQuoteLength ? display.Left(kQuoteLength - 3) + L"..." : display;
    text.Format(L"(%ld, %d) search found: %s", row + 1, column + 1, static_cast<const wchar_t*>(quoted));
    output(text, true);
}

// Sets the grid's move kind and flags for the length of a move.
struct MoveScope {
    MoveScope(CUGGridInfo* info, int type, UINT flags) : m_info(info)
    {
        m_info->m_moveType = type;
        m_info->m_moveFlags = flags;
    }
    ~MoveScope()
    {
        m_info->m_moveType = 0;
        m_info->m_moveFlags = 0;
    }
    CUGGridInfo* m_info;
};

} // namespace

// ---- The search step ---------------------------------------------------------------------------------

bool CiMoxelGridDoc::FindText(const CString& text, int* column, long* row, int flags, short)
{
    if (&text != &CiMoxelCug::m_sFindPrevious) {
        CiMoxelCug::m_sFindPrevious = text;
        CiMoxelCug::m_rbtFindPrevious = 0;
        CiMoxelCug::m_flagsFindPrevious = static_cast<UINT32>(flags);
    }
    UpdateColumnCache();
    CString needle = folded(text, flags);
    const bool fromStart = *row != -1;
    if (fromStart && (flags & findDifferent)) {
        // What differs is judged against the start cell's own text.
        CiMoxelGridCell* start = *row < GetRowCount() ? GetCellAt(*column, static_cast<int>(*row), nullptr) : nullptr;
        if (!start)
            return false;
        needle = folded(start->GetText(), flags);
    }
    switch (findPass(needle, column, row, flags, fromStart)) {
    case FindPass::found:
        return true;
    case FindPass::failed:
        return false;
    case FindPass::exhausted:
        break;
    }
    if (!fromStart || (flags & (findAllGrids | findFromTop)))
        return false;
    output(L"Passed the end of the document.", true);
    return findPass(needle, column, row, flags, false) == FindPass::found;
}

// One pass over the rows: from the cell after the start cell, or (without one) from the first row.
CiMoxelGridDoc::FindPass CiMoxelGridDoc::findPass(const CString& needle, int* column, long* row, int flags,
                                                  bool fromStart)
{
    const bool up = (flags & findUp) != 0, allCols = (flags & findAllCols) != 0;
    const long rows = GetRowCount();
    const int visible = GetColumnCount(false);
    long r = fromStart ? *row : (up ? rows - 1 : 0);
    if (r < 0 || r >= rows || (!allCols && *column < 0))
        return FindPass::failed;
    const int rowStart = allCols ? (up ? visible - 1 : 0) : *column;
    const ULONGLONG began = ::GetTickCount64();
    ULONGLONG polled = 0; // the first check polls at once
    for (; r >= 0 && r < rows; r += up ? -1 : 1) {
        const bool startRow = fromStart && r == *row;
        // On the start row only the cells after the start cell; a single column has none.
        const int c = startRow ? *column + (up ? -1 : 1) : rowStart;
        if ((!startRow || allCols) && c >= 0 && c < visible) {
            int found = c;
            const FindPass result = findInRow(needle, &found, r, flags);
            if (result == FindPass::found) {
                *column = found;
                *row = r;
            }
            if (result != FindPass::exhausted)
                return result;
        } else if (!startRow) {
            return FindPass::failed; // a single column past the visible ones
        }
        if (r % kCheckRows == 0) {
            const ULONGLONG now = ::GetTickCount64();
            const bool poll = now - polled >= kPollMs;
            polled = poll ? now : polled;
            if ((poll && iwndusercanceled()) || now - began > kPassLimitMs)
                break;
        }
    }
    return FindPass::exhausted;
}

// The cells of one row from *column on (left to right, or right to left upward; only that column
// without flag 8).
CiMoxelGridDoc::FindPass CiMoxelGridDoc::findInRow(const CString& needle, int* column, long row, int flags)
{
    const bool up = (flags & findUp) != 0, allCols = (flags & findAllCols) != 0;
    const int last = allCols ? (up ? 0 : GetColumnCount(false) - 1) : *column;
    const bool plain = displayText();
    CString display, buffer;
    const bool tableFold = (flags & findNoCase) && (flags & findPartial) &&
                           std::none_of(needle.GetString(), needle.GetString() + needle.GetLength(), isSurrogate);
    for (int c = *column;; c += up ? -1 : 1) {
        // Most cells show their stored text: compared in place, without loading the display cell.
        const wchar_t* text = StoredCellText(c, static_cast<int>(row), plain);
        if (!text) {
            CiMoxelGridCell* cell = GetCellAt(c, static_cast<int>(row), nullptr);
            if (!cell)
                return FindPass::failed;
            display = cell->GetText();
            text = display;
        }
        if (cellMatches(text, needle, flags, tableFold, buffer)) {
            reportFound(c, row, text);
            *column = c;
            return FindPass::found;
        }
        if (c == last)
            return FindPass::exhausted;
    }
}

// ---- The shared find state ----------------------------------------------------------------------------

void CiMoxelGridDoc::PrepareFindText()
{
    CiMoxelCug* grid = GetGridCtrl();
    if (!grid || grid->GetCurrentRow() < 0 || grid->GetCurrentCol() < 0)
        return;
    CWnd* editor = grid->GetEditClass();
    if (grid->m_GI->m_editInProgress && editor && editor->GetSafeHwnd() && CWnd::GetFocus() == editor) {
        CString text;
        editor->GetWindowText(text);
        DWORD start = 0, end = 0;
        editor->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        const int from = std::min(static_cast<int>(start), text.GetLength());
        CiMoxelCug::m_sFindPrevious = text.Mid(from, std::max(0, std::min(static_cast<int>(end), text.GetLength()) - from));
        CiMoxelCug::m_rbtFindPrevious = 0;
        return;
    }
    if (!CiMoxelCug::m_sFindPrevious.IsEmpty())
        return;
    // What the cell shows (a formula cell's computed text) with the stored value's type.
    short type = RTNONE;
    CiMoxelGridCell* cell = GetCellAt(grid->GetCurrentCol(), static_cast<int>(grid->GetCurrentRow()), &type);
    CiMoxelCug::m_sFindPrevious = cell ? CString(cell->GetText()) : CString();
    CiMoxelCug::m_rbtFindPrevious = cell && type != RTNONE ? type : static_cast<short>(5000);
}

// ---- Positioning --------------------------------------------------------------------------------------

void CiMoxelGridDoc::GotoCell(int column, long row, bool plain, bool withinSelection)
{
    CiMoxelCug* grid = GetGridCtrl();
    if (!grid)
        return;
    if (withinSelection) {
        int c = -1, sc = -1;
        long r = -1, sr = -1;
        bool any = grid->EnumFirstSelected(&sc, &sr) == KVG_SUCCESS;
        if (any) {
            c = sc;
            r = sr;
        }
        while (any && grid->EnumNextSelected(&sc, &sr) == KVG_SUCCESS) {
            if (sc <= column && sr <= row) {
                c = sc;
                r = sr;
            }
        }
        column = c;
        row = r;
    }
    CiMoxelState moving(CiMoxelState::eStateGotoCell);
    if (plain) {
        grid->GotoCell(column, row);
        return;
    }
    // A left click with Control: the cell joins the selection instead of replacing it.
    MoveScope scope(grid->m_GI, KVG_MOVE_LCLICK, MK_CONTROL);
    grid->GotoCell(column, row);
}

void CiMoxelGridDoc::ClearAndDeselect()
{
    CiMoxelCug* grid = GetGridCtrl();
    if (!grid)
        return;
    grid->ClearSelections();
    grid->SetMultiSelectMode(FALSE);
    {
        CiMoxelState moving(CiMoxelState::eStateGotoCell);
        grid->GotoCell(-1, -1);
    }
    grid->SetMultiSelectMode(TRUE);
}

// ---- Commands -----------------------------------------------------------------------------------------

void CiMoxelGridDoc::openFindDialog(bool replace, bool select, int columns, const wchar_t* caption)
{
    CiMoxelCug* grid = GetGridCtrl();
    if (!grid || (select && grid->GetCurrentRow() < 0))
        return;
    PrepareFindText();
    if (columns >= 0)
        grid->FindInAllCols(columns != 0);
    grid->FindDialog(replace, select);
    // The control searches every grid when the caption names "Grids".
    if (CUGCtrl::m_findReplaceDialog && CUGCtrl::m_findReplaceDialog->GetSafeHwnd())
        CUGCtrl::m_findReplaceDialog->SetWindowText(caption);
}

void CiMoxelGridDoc::repeatFind(int setFlags, int clearFlags, short type)
{
    CiMoxelCug* grid = GetGridCtrl();
    if (!grid)
        return;
    PrepareFindText();
    CiMoxelCug::m_flagsFindPrevious = (CiMoxelCug::m_flagsFindPrevious & ~static_cast<UINT32>(clearFlags)) |
                                      static_cast<UINT32>(setFlags);
    CiMoxelCug::FindNextAll(grid, CiMoxelCug::m_sFindPrevious, nullptr,
                            static_cast<int>(CiMoxelCug::m_flagsFindPrevious), false, false,
                            type ? CiMoxelCug::m_rbtFindPrevious : static_cast<short>(0));
}

BOOL CiMoxelGridDoc::OnFindCommand(UINT id)
{
    if (!GetGridCtrl())
        return TRUE;
    switch (id) {
    case idFindSingle: openFindDialog(false, false, 0, L"Find Single Column"); break;
    case idFindAllCols: openFindDialog(false, false, 1, L"Find All Columns"); break;
    case idFindAllGrids: openFindDialog(false, false, -1, L"Find All Grids"); break;
    case idReplaceSingle: openFindDialog(true, false, 0, L"Replace Single Column"); break;
    case idReplaceAllCols: openFindDialog(true, false, 1, L"Replace All Columns"); break;
    case idReplaceAllGrids: openFindDialog(true, false, -1, L"Replace All Grids"); break;
    case idSelectSingle: openFindDialog(false, true, 0, L"Select Single Column"); break;
    case idSelectAllCols: openFindDialog(false, true, 1, L"Select All Columns"); break;
    case idRepeatFind: repeatFind(0, findUp, 0); break;
    case idRepeatFindUp: repeatFind(findUp, 0, 0); break;
    case idFindDifferent:
        // The text and type come from the editor's selection or the current cell.
        CiMoxelCug::m_sFindPrevious.Empty();
        CiMoxelCug::m_rbtFindPrevious = 0;
        repeatFind(findDifferent, findPartial | findAllCols, 1);
        break;
    default:
        return FALSE;
    }
    return TRUE;
}
