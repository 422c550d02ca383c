// The grid window's cell editor and the clipboard handlers it shares with CiMoxelUtf8Edit.
#include "CiMoxelGridEdit.h"

#include "MoxelEditClipboard.h"
#include "strmfc.h"

#include <algorithm>

// Leaves typing, clearing, text setting and keys not handled here to the edit control itself:
// Default() passes on the message being handled. Cut, copy and paste go to the moxeledit
// functions, which keep no state and reach the window only through the pointer they are given.
IMPLEMENT_DYNCREATE(CiMoxelGridEdit, CUGEdit)

BEGIN_MESSAGE_MAP(CiMoxelGridEdit, CUGEdit)
    ON_WM_CHAR()
    ON_WM_KEYDOWN()
    ON_MESSAGE(WM_CUT, &CiMoxelGridEdit::OnCut)
    ON_MESSAGE(WM_COPY, &CiMoxelGridEdit::OnCopy)
    ON_MESSAGE(WM_PASTE, &CiMoxelGridEdit::OnPaste)
    ON_MESSAGE(WM_CLEAR, &CiMoxelGridEdit::OnClear)
    ON_MESSAGE(WM_SETTEXT, &CiMoxelGridEdit::OnSetText)
END_MESSAGE_MAP()

CiMoxelGridEdit::CiMoxelGridEdit() = default;
CiMoxelGridEdit::~CiMoxelGridEdit() = default;

namespace moxeledit {

LRESULT copySelection(CWnd* edit)
{
    DWORD start = 0, end = 0;
    edit->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    CString text;
    edit->GetWindowText(text);
    // Both ends are clamped to the text read back, so Mid stays in range; positions 2 and 5 in a
    // six-character text copy three characters from index 2.
    const int from = std::min<int>(static_cast<int>(start), text.GetLength());
    const int to = std::min<int>(static_cast<int>(end), text.GetLength());
    sclipcopy(to > from ? text.Mid(from, to - from) : CString());
    return 0;
}

LRESULT cutSelection(CWnd* edit)
{
    // Copy first: the replacement removes the selection that the copy reads. FALSE keeps the
    // deletion out of the control's undo.
    copySelection(edit);
    edit->SendMessage(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    return 0;
}

LRESULT pasteText(CWnd* edit)
{
    CString text;
    // Replaces the selection, or inserts at the caret when nothing is selected; if sclippaste
    // fails the text stays as it was.
    if (sclippaste(&text))
        edit->SendMessage(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.GetString()));
    return 0;
}

} // namespace moxeledit

// Characters are the edit control's own, not the kit's cell typing.
void CiMoxelGridEdit::OnChar(UINT, UINT, UINT)
{
    Default();
}

void CiMoxelGridEdit::OnKeyDown(UINT nChar, UINT, UINT)
{
    // With Shift held, Home and End reach Default(), which extends the selection.
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    if (!shift && nChar == VK_HOME) {
        SendMessage(EM_SETSEL, 0, 0);
        SendMessage(EM_SCROLLCARET, 0, 0);
        return;
    }
    if (!shift && nChar == VK_END) {
        const int length = GetWindowTextLength();
        SendMessage(EM_SETSEL, static_cast<WPARAM>(length), length);
        SendMessage(EM_SCROLLCARET, 0, 0);
        return;
    }
    Default();
}

LRESULT CiMoxelGridEdit::OnCut(WPARAM, LPARAM) { return moxeledit::cutSelection(this); }
LRESULT CiMoxelGridEdit::OnCopy(WPARAM, LPARAM) { return moxeledit::copySelection(this); }
LRESULT CiMoxelGridEdit::OnPaste(WPARAM, LPARAM) { return moxeledit::pasteText(this); }
LRESULT CiMoxelGridEdit::OnClear(WPARAM, LPARAM) { return Default(); }
LRESULT CiMoxelGridEdit::OnSetText(WPARAM, LPARAM) { return Default(); }
