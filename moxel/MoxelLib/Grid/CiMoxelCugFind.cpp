// Find, replace and select by text in one grid or across every open grid, and the find dialog that
// drives them. The search inside a grid is its data source's; this file decides where a search
// starts, what each hit does and when the walk over the grids ends.
#include "CiMoxelCug.h"
#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelState.h"
#include "iwnd.h"
#include "shelludoc.h"
#include "strmfc.h"
#include "stringu.h"

#include <commdlg.h>
#include <dlgs.h>
#include <set>

namespace {

// Search flags, handed unchanged to the data source; other bits are the data source's own.
constexpr int eFindPartial = 0x1;   // the text may occur anywhere in the cell
constexpr int eFindNoCase = 0x2;    // ignore case
constexpr int eFindUp = 0x4;        // search upwards
constexpr int eFindAllCols = 0x8;   // every column, not only the current one
constexpr int eFindAllGrids = 0x100; // every open grid, one after the other
constexpr int eFindFromTop = 0x200; // the search starts before the first row

const wchar_t kEntireCell[] = L"Match &entire cell text";
const wchar_t kSelect[] = L"&Select";

// Renames a control of the common dialog by what it shows now, so that the dialog's own wording
// (which differs between systems and languages) does not matter.
void renameItem(HWND dialog, int id, const wchar_t* to)
{
    wchar_t text[128] = {};
    if (::GetDlgItemTextW(dialog, id, text, 128) > 0)
        CUGCtrl::ModifyDlgItemText(dialog, text, to);
}

void results(const wchar_t* text)
{
    // Status bar and Results page; no box, not an error, not logged.
    CiMoxelAgent::GetManager()->Results(text, true, false, true, false, false);
}

} // namespace

int CiMoxelCug::FindDialog(bool replace, bool select)
{
    if (m_findDialogRunning)
        return 1;
    m_findDialogRunning = TRUE;
    m_findDialogStarted = TRUE;
    m_bFindSelect = select;

    DWORD dialogFlags = 0;
    if (!(m_flagsFindPrevious & eFindUp))
        dialogFlags |= FR_DOWN;
    if (!(m_flagsFindPrevious & eFindPartial))
        dialogFlags |= FR_WHOLEWORD;
    if (!(m_flagsFindPrevious & eFindNoCase))
        dialogFlags |= FR_MATCHCASE;
    if (select)
        dialogFlags |= FR_HIDEUPDOWN;

    auto* dialog = new CFindReplaceDialog;
    m_findReplaceDialog = dialog;
    if (!dialog->Create(!replace, m_sFindPrevious, m_sReplacePrevious, dialogFlags, AfxGetMainWnd())) {
        // No window: nothing would ever close it, so the process must not think one is open.
        delete dialog;
        m_findReplaceDialog = nullptr;
        m_findDialogRunning = FALSE;
        m_findDialogStarted = FALSE;
        m_bFindSelect = false;
        return 1;
    }
    renameItem(dialog->m_hWnd, chx1, kEntireCell);
    if (select)
        renameItem(dialog->m_hWnd, IDOK, kSelect);
    return 0;
}

LRESULT CiMoxelCug::ProcessFindDialog(WPARAM, LPARAM)
{
    CFindReplaceDialog* dialog = m_findReplaceDialog;
    if (!dialog || !dialog->GetSafeHwnd())
        return 1;
    if (dialog->IsTerminating()) {
        m_findDialogStarted = FALSE;
        m_findDialogRunning = FALSE;
        // The dialog object deletes itself with its window.
        m_findReplaceDialog = nullptr;
        Invalidate();
        SetFocus();
        return 1;
    }

    m_nReplacements = 0;
    CString find = dialog->GetFindString();
    const CString replace = dialog->GetReplaceString();
    int flags = 0;
    if (!dialog->MatchCase())
        flags |= eFindNoCase;
    if (!dialog->MatchWholeWord())
        flags |= eFindPartial;
    if (!dialog->SearchDown())
        flags |= eFindUp;
    if (m_findInAllCols)
        flags |= eFindAllCols;
    CString caption;
    dialog->GetWindowText(caption);
    if (caption.Find(L"Grids") >= 0)
        flags |= eFindAllGrids | eFindAllCols;
    m_findDialogStarted = FALSE;

    // The replacement only matters to the replace buttons: a find dialog still carries the one it
    // was made with. Replacing a text by itself changes nothing; a replacement that contains the
    // text is fine, as each cell is visited once per request.
    const bool replaceAll = dialog->ReplaceAll() != FALSE;
    const bool replaceCurrent = dialog->ReplaceCurrent() != FALSE;
    if ((replaceAll || replaceCurrent) && find == replace)
        return 0;

    // Whole-cell matching of a single space with Shift held looks for empty cells.
    if (!(flags & eFindPartial) && find == L" " && ::GetKeyState(VK_SHIFT) < 0)
        find.Empty();

    const int col = GetCurrentCol();
    const long row = GetCurrentRow();
    if (replaceCurrent) {
        ++m_nReplacements;
        ReplaceText(replace, find, col, row, flags);
        RedrawCell(col, row);
    } else if (m_bFindSelect) {
        // A request selects the matching cells only: the old selection goes even when the current
        // cell does not match, or that cell (selected by being current) would stay selected. Not
        // counted here: the walk below starts at the top and counts it with the other matches.
        ClearSelections();
        SelectText(find, col, row, flags, true);
        RedrawCell(col, row);
    }

    if (!FindNextAll(this, find, replace, flags, replaceAll, m_bFindSelect, 0)) {
        results(L"The specified text was not found.");
    } else if ((flags & eFindAllCols) && m_nReplacements >= 2) {
        CString text;
        text.Format(L"The specified text was replaced %d times.", m_nReplacements);
        results(text);
    }
    return 0;
}

int CiMoxelCug::FindFirst(CString* text, int* col, long* row, long flags)
{
    CUGDataSource* source = GetDataSource(GetDefDataSource());
    return source ? source->FindFirst(text, col, row, flags) : KVG_ERROR;
}

int CiMoxelCug::FindNext(CString* text, int* col, long* row, int flags, short type)
{
    CUGDataSource* source = GetDataSource(GetDefDataSource());
    return source ? source->FindNext(text, col, row, flags, type) : KVG_ERROR;
}

// The walk visits each grid once: the starting grid, then the others in the order of the open grid
// documents. A plain find that began below the top of the starting grid searches that grid once more
// from the top, so that the cells above its start are found too. Selected or replaced cells still
// match, so going round again would never end.
bool CiMoxelCug::FindNextAll(CiMoxelCug* grid, LPCWSTR find, LPCWSTR replace, int flags, bool replaceAll,
                             bool select, short type)
{
    // Replacing by nothing must be asked for with an empty text, never by a missing one.
    if (!grid || !find || (replaceAll && !replace)) {
        TRACE("FindNextAll: no grid, no text to find, or replace all without a replacement\n");
        return false;
    }
    const bool plain = !replaceAll && !select;
    int col = grid->GetCurrentCol();
    long row = plain ? grid->GetCurrentRow() : -1;
    if (plain)
        flags &= ~eFindFromTop;
    if (row < 0) {
        row = -1;
        flags |= eFindFromTop;
    }
    const bool startAtTop = row < 0;

    CString text(find);
    bool found = false, stopped = false, wrapped = false;
    CiMoxelCug* current = grid;
    std::set<CiMoxelCug*> visited{grid};
    for (;;) {
        while (current->FindNext(&text, &col, &row, flags, type) == KVG_SUCCESS) {
            found = true;
            {
                CiMoxelState moving(CiMoxelState::eStateGotoCell);
                if (!select)
                    current->GotoCell(col, row);
                if (plain) {
                    stopped = true;
                    break;
                }
                ++m_nReplacements;
                if (select)
                    current->SelectText(find, col, row, flags, false);
                else
                    current->ReplaceText(replace, find, col, row, flags);
                current->RedrawCell(col, row);
            }
            if (iwndusercanceled()) {
                stopped = true;
                break;
            }
        }
        if (stopped || !(flags & eFindAllGrids))
            break;
        CiMoxelCug* next = ExAfxGetNextGrid(current, true);
        if (!next)
            break;
        if (next == grid) {
            if (startAtTop || wrapped)
                break;
            wrapped = true;
        } else if (!visited.insert(next).second) {
            break; // the list of grids changed under the walk
        }
        current = next;
        row = -1;
        if (flags & eFindAllCols)
            col = -1;
    }

    if (found && stopped && current != grid) {
        if (CFrameWnd* frame = AfxGetParentFrame(current))
            frame->ActivateFrame();
    }
    return found;
}

void CiMoxelCug::ReplaceText(LPCWSTR replace, LPCWSTR find, int col, long row, int flags)
{
    CString old;
    QuickGetText(col, row, &old);
    CString now;
    if (wcsisempty(find))
        now = replace;
    else
        now = (flags & eFindNoCase) ? stritrans(old, replace, find) : strtrans(old, replace, find);
    if (now != old)
        QuickSetText(col, row, now);
}

void CiMoxelCug::SelectText(LPCWSTR find, int col, long row, int flags, bool clearFirst)
{
    CString text;
    QuickGetText(col, row, &text);
    const bool noCase = (flags & eFindNoCase) != 0;
    bool match;
    if (flags & eFindPartial)
        match = !wcsisempty(find) && (noCase ? wcsistr(text, find) : wcsstr(text, find)) != nullptr;
    else
        match = noCase ? wcsieq(text, find ? find : L"") : wcseq(text, find ? find : L"");
    if (!match)
        return;
    if (clearFirst)
        ClearSelections();
    if (!m_multiSelect->IsSelected(col, row))
        m_multiSelect->ToggleCell(col, row);
}
