/*
 * Keeps executed commands in one list and moves a cursor through it to undo and redo them.
 * m_posCurrent marks the last command in effect: those up to it can be undone, those after it
 * redone, and null means that nothing is left to undo, however full the list is. AddCommand cuts
 * off the redo part, makes room and appends, while Undo and Redo move only the cursor. Commands
 * added between BeginGroup and EndGroup share a number, by which they are undone and redone
 * together.
 */
#include "QSCmdProc.h"

IMPLEMENT_DYNAMIC(CQSCommand, CObject)
IMPLEMENT_DYNAMIC(CQSCmdProc, CCmdTarget)

BEGIN_MESSAGE_MAP(CQSCmdProc, CCmdTarget)
    ON_COMMAND(ID_EDIT_UNDO, &CQSCmdProc::OnEditUndo)
    ON_COMMAND(ID_EDIT_REDO, &CQSCmdProc::OnEditRedo)
    ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, &CQSCmdProc::OnUpdateEditUndo)
    ON_UPDATE_COMMAND_UI(ID_EDIT_REDO, &CQSCmdProc::OnUpdateEditRedo)
    ON_NOTIFY_EX(TTN_GETDISPINFOA, ID_EDIT_UNDO, &CQSCmdProc::OnToolTipText)
    ON_NOTIFY_EX(TTN_GETDISPINFOW, ID_EDIT_UNDO, &CQSCmdProc::OnToolTipText)
    ON_NOTIFY_EX(TTN_GETDISPINFOA, ID_EDIT_REDO, &CQSCmdProc::OnToolTipText)
    ON_NOTIFY_EX(TTN_GETDISPINFOW, ID_EDIT_REDO, &CQSCmdProc::OnToolTipText)
END_MESSAGE_MAP()

namespace {

// A menu item's text by command id (searched in sub-menus too); empty when there is none.
CString cmdMenuItemText(HMENU menu, UINT id)
{
    // Without a buffer the call only returns the length; the second call needs one more character
    // for the terminator.
    int length = GetMenuStringW(menu, id, nullptr, 0, MF_BYCOMMAND);
    if (length <= 0) return CString();
    CString text;
    GetMenuStringW(menu, id, text.GetBuffer(length + 1), length + 1, MF_BYCOMMAND);
    text.ReleaseBuffer();
    return text;
}

// Copies at most 79 bytes of the text's ANSI form, never cutting a double-byte character.
void cmdCopyAnsi(const CString& text, char* out, int size)
{
    CStringA ansi(text);
    int n = 0;
    for (LPCSTR p = ansi.GetString(); *p;) {
        LPCSTR next = CharNextA(p);
        int take = (int)(next - p);
        // One byte stays free for the terminator: with 78 bytes in an 80-byte buffer, a two-byte
        // character would make 80 > 79 and is left out whole.
        if (n + take > size - 1) break;
        memcpy(out + n, p, (size_t)take);
        n += take;
        p = next;
    }
    out[n] = 0;
}

} // namespace

CQSCmdProc::CQSCmdProc(int maximum, SIZE_T maxBytes) : m_nMaximum(maximum < 1 ? 1 : maximum), m_nMaxBytes(maxBytes)
{
}

CQSCmdProc::~CQSCmdProc()
{
    while (!m_commands.IsEmpty()) delete static_cast<CQSCommand*>(m_commands.RemoveHead());
    m_posCurrent = nullptr;
}

void CQSCmdProc::Clear()
{
    while (!m_commands.IsEmpty()) delete static_cast<CQSCommand*>(m_commands.RemoveHead());
    m_posCurrent = nullptr;
}

SIZE_T CQSCmdProc::GetMemorySize() const
{
    SIZE_T total = 0;
    for (POSITION pos = m_commands.GetHeadPosition(); pos;)
        total += static_cast<const CQSCommand*>(m_commands.GetNext(pos))->GetMemorySize();
    return total;
}

POSITION CQSCmdProc::NextAfterCurrent() const
{
    // Null stands for the place before the first command, so the head comes next. Past the tail
    // GetNext leaves null, which means nothing to redo.
    if (!m_posCurrent) return m_commands.GetHeadPosition();
    POSITION pos = m_posCurrent;
    m_commands.GetNext(pos);
    return pos;
}

// Everything after the current command (all of it when nothing is current) can no longer be redone.
void CQSCmdProc::DiscardRedo()
{
    if (!m_posCurrent) {
        Clear();
        return;
    }
    while (m_commands.GetTailPosition() != m_posCurrent) delete static_cast<CQSCommand*>(m_commands.RemoveTail());
}

void CQSCmdProc::RemoveOldestGroup()
{
    int group = static_cast<CQSCommand*>(m_commands.GetHead())->GetGroup();
    do {
        // The cursor must not keep pointing at a node that is about to go.
        if (m_commands.GetHeadPosition() == m_posCurrent) m_posCurrent = nullptr;
        delete static_cast<CQSCommand*>(m_commands.RemoveHead());
    } while (group != 0 && !m_commands.IsEmpty() && static_cast<CQSCommand*>(m_commands.GetHead())->GetGroup() == group);
}

// Makes room for one more command within both limits. The group the incoming command belongs to
// is never cut: undoing part of a group would leave half an edit behind.
void CQSCmdProc::EvictFor(const CQSCommand* incoming)
{
    const SIZE_T incomingBytes = incoming->GetMemorySize();
    while (!m_commands.IsEmpty()) {
        // With 40 steps allowed and 40 held, 41 > 40 drops the oldest group.
        BOOL overSteps = m_commands.GetCount() + 1 > m_nMaximum;
        // The sum is taken anew on each pass, since a whole group may just have gone. A command
        // that alone exceeds the byte limit pushes out the other groups and is still added.
        BOOL overBytes = GetMemorySize() + incomingBytes > m_nMaxBytes;
        if (!overSteps && !overBytes) break;
        int oldest = static_cast<CQSCommand*>(m_commands.GetHead())->GetGroup();
        if (oldest != 0 && oldest == incoming->GetGroup()) break;
        RemoveOldestGroup();
    }
}

BOOL CQSCmdProc::AddCommand(CQSCommand* command, BOOL execute)
{
    if (!command) return FALSE;
    // The command runs before the list is touched, so one that fails leaves the redo part as it
    // was.
    BOOL result = command->Execute();
    if (!result || !execute) {
        delete command;
        return result;
    }
    command->SetGroup(m_bInGroup ? m_nGroupCounter : 0);
    DiscardRedo();
    // Only the command right before the cursor may absorb the new one, and only within the same
    // group. No entry is added then, so the limits are not checked.
    if (command->GetGroup() != 0 && m_posCurrent) {
        CQSCommand* current = At(m_posCurrent);
        if (current->GetGroup() == command->GetGroup() && current->Absorb(command)) {
            delete command;
            return result;
        }
    }
    EvictFor(command);
    m_posCurrent = m_commands.AddTail(command);
    return result;
}

BOOL CQSCmdProc::Undo(BOOL group)
{
    if (!m_posCurrent) return FALSE;
    const int first = At(m_posCurrent)->GetGroup();
    BOOL taken = FALSE;
    while (m_posCurrent) {
        CQSCommand* command = At(m_posCurrent);
        // Group 0 is taken singly. With groups 0, 3, 3 in the list, a grouped undo takes back both
        // commands of group 3 and stops at the 0.
        if (taken && !(group && first != 0 && command->GetGroup() == first)) return TRUE;
        // A refusal part-way returns FALSE with the cursor on the refusing command; those undone
        // before it stay undone.
        if (!command->CanUndo() || !command->Undo()) return FALSE;
        taken = TRUE;
        m_commands.GetPrev(m_posCurrent);
    }
    return TRUE;
}

BOOL CQSCmdProc::Redo(BOOL group)
{
    POSITION pos = NextAfterCurrent();
    if (!pos) return FALSE;
    const int first = At(pos)->GetGroup();
    BOOL any = FALSE;
    while (pos) {
        CQSCommand* command = At(pos);
        if (any && !(group && first != 0 && command->GetGroup() == first)) break;
        if (!command->Redo()) return FALSE;
        any = TRUE;
        // The cursor follows only a command that succeeded, so a failed one remains the next to
        // redo.
        m_posCurrent = pos;
        m_commands.GetNext(pos);
    }
    return any;
}

BOOL CQSCmdProc::CanUndo(CString& description)
{
    if (!m_posCurrent || !At(m_posCurrent)->CanUndo()) return FALSE;
    description = At(m_posCurrent)->GetDescription();
    return TRUE;
}

BOOL CQSCmdProc::CanRedo(CString& description)
{
    POSITION pos = NextAfterCurrent();
    if (!pos) return FALSE;
    description = At(pos)->GetDescription();
    return TRUE;
}

void CQSCmdProc::BeginGroup()
{
    // Counting up before use keeps 0 for ungrouped commands. Groups do not nest: a second call
    // starts a new number, and a single EndGroup ends grouping.
    m_nGroupCounter++;
    m_bInGroup = TRUE;
}

void CQSCmdProc::EndGroup() { m_bInGroup = FALSE; }

void CQSCmdProc::LoadLabels(UINT menuId)
{
    HMENU menu = LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(menuId));
    if (!menu) return;
    CString undo = cmdMenuItemText(menu, ID_EDIT_UNDO), redo = cmdMenuItemText(menu, ID_EDIT_REDO);
    if (!undo.IsEmpty()) m_sUndoLabel = undo;
    if (!redo.IsEmpty()) m_sRedoLabel = redo;
    DestroyMenu(menu);
}

void CQSCmdProc::OnEditUndo() { Undo(TRUE); }

void CQSCmdProc::OnEditRedo() { Redo(TRUE); }

void CQSCmdProc::OnUpdateEditUndo(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_posCurrent && At(m_posCurrent)->CanUndo());
}

void CQSCmdProc::OnUpdateEditRedo(CCmdUI* pCmdUI) { pCmdUI->Enable(NextAfterCurrent() != nullptr); }

BOOL CQSCmdProc::OnToolTipText(UINT id, NMHDR* pNMHDR, LRESULT* pResult)
{
    if (!pNMHDR || (id != ID_EDIT_UNDO && id != ID_EDIT_REDO)) return FALSE;
    POSITION pos = id == ID_EDIT_UNDO ? m_posCurrent : NextAfterCurrent();
    CString label = id == ID_EDIT_UNDO ? m_sUndoLabel : m_sRedoLabel;
    CString description = pos ? At(pos)->GetDescription() : CString();
    CString text = label;
    if (!description.IsEmpty()) {
        // The shortcut after the tab is dropped once a description follows: the label "Undo", tab,
        // "Ctrl+Z" with the description "Typing" becomes "Undo Typing".
        int tab = label.Find(L'\t');
        text = (tab >= 0 ? label.Left(tab) : label) + L" " + description;
    }
    if (pNMHDR->code == TTN_GETDISPINFOW) {
        NMTTDISPINFOW* info = reinterpret_cast<NMTTDISPINFOW*>(pNMHDR);
        lstrcpynW(info->szText, text, (int)(sizeof(info->szText) / sizeof(WCHAR)));
        info->lpszText = info->szText;
    } else {
        NMTTDISPINFOA* info = reinterpret_cast<NMTTDISPINFOA*>(pNMHDR);
        cmdCopyAnsi(text, info->szText, (int)sizeof(info->szText));
        info->lpszText = info->szText;
    }
    if (pNMHDR->hwndFrom)
        SetWindowPos(pNMHDR->hwndFrom, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    if (pResult) *pResult = 0;
    return TRUE;
}
