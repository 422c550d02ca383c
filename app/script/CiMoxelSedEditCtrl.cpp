// The script view's code editor: procedure records kept current, body-only editing, indicators per
// procedure, typed procedures, shortcut lines, the syntax check on leaving a procedure and undo per
// procedure body.
#include "CiMoxelSedEditCtrl.h"
#include "CiMoxelScriptEditorIds.h"
#include "QSScriptDocIds.h"
#include "QSScriptViewBase.h"
#include "QSTextParser.h"

#include <algorithm>

namespace {

// The keys after which the caret may stand in another procedure and the one left is checked.
bool isNavigationKey(UINT key)
{
    // Left and Right are not in this set, so a caret that crosses into another procedure with them
    // starts no check.
    return key == VK_PRIOR || key == VK_NEXT || key == VK_END || key == VK_HOME || key == VK_UP || key == VK_DOWN;
}

// The text of a line without its line break.
CString lineText(const CRchRichEditCtrl& ctrl, int line, int maximum)
{
    CString text;
    // One character more than the limit leaves room for the terminator that ReleaseBuffer writes.
    LPWSTR buffer = text.GetBuffer(maximum + 1);
    const int count = ctrl.GetLine(line, buffer, maximum);
    // The length comes from the returned count, not from a terminator in the buffer, and the clamp
    // keeps a negative or oversized count within the buffer.
    text.ReleaseBuffer(std::clamp(count, 0, maximum));
    const int end = text.FindOneOf(L"\r\n");
    if (end >= 0) text.Truncate(end);
    return text;
}

// Counts tabs and spaces alike as one each: a tab, two spaces and a letter give 3, and a line of
// blanks only gives its whole length.
int leadingBlanks(const CString& text)
{
    int i = 0;
    while (i < text.GetLength() && (text[i] == L' ' || text[i] == L'\t')) i++;
    return i;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Undo step of one procedure body

IMPLEMENT_DYNAMIC(CQSSedEditCtrlCommand, CQSCommand)

CQSSedEditCtrlCommand::CQSSedEditCtrlCommand(CiMoxelSedEditCtrl* editor, LPCWSTR object, LPCWSTR event)
    : m_sObject(object), m_sEvent(event), m_pEditor(editor)
{
}

// The answer changes during the step's life, because the body after the edit is empty until Undo
// has captured it.
SIZE_T CQSSedEditCtrlCommand::GetMemorySize() const
{
    return sizeof(*this) + SIZE_T(m_sObject.GetLength() + m_sEvent.GetLength() + m_sBodyBefore.GetLength() +
                                  m_sBodyAfter.GetLength()) * sizeof(wchar_t);
}

// Executing the step changes no text. It takes the body and selection as they stand, so it has to
// run before the edit it belongs to reaches the control.
BOOL CQSSedEditCtrlCommand::Execute()
{
    return m_pEditor->GetProcedureBody(m_sObject, m_sEvent, m_selBefore, m_sBodyBefore);
}

// Captures the present body and selection for Redo first, then puts the earlier ones back. The
// order matters, since the replacement destroys the text that Redo needs.
BOOL CQSSedEditCtrlCommand::Undo()
{
    if (!m_pEditor->GetProcedureBody(m_sObject, m_sEvent, m_selAfter, m_sBodyAfter)) {
        // The view shows other procedures now: bring this one back first.
        CQSScriptViewBase* view = m_pEditor->GetView();
        // Without a view, or when the procedure cannot be shown, the step fails before any text
        // has been replaced.
        if (!view || !view->GotoProcedure(m_sObject, m_sEvent, TRUE)) return FALSE;
        // The first attempt failed before it filled the selection and the body, so both are
        // captured again now that the procedure is shown.
        if (!m_pEditor->GetProcedureBody(m_sObject, m_sEvent, m_selAfter, m_sBodyAfter)) return FALSE;
    }
    return m_pEditor->SetProcedureBody(m_sObject, m_sEvent, m_selBefore, m_sBodyBefore);
}

// Relies on an earlier Undo, the only place where the body and selection after the edit are
// captured.
BOOL CQSSedEditCtrlCommand::Redo()
{
    // This fails only when the procedure is not among those shown, and then nothing has been
    // changed, so a second try after switching the view starts from a clean state.
    if (m_pEditor->SetProcedureBody(m_sObject, m_sEvent, m_selAfter, m_sBodyAfter)) return TRUE;
    CQSScriptViewBase* view = m_pEditor->GetView();
    if (!view || !view->GotoProcedure(m_sObject, m_sEvent, TRUE)) return FALSE;
    return m_pEditor->SetProcedureBody(m_sObject, m_sEvent, m_selAfter, m_sBodyAfter);
}

// ---------------------------------------------------------------------------------------------
// The control

IMPLEMENT_DYNCREATE(CiMoxelSedEditCtrl, CiMoxelScriptEditCtrlEx)

BEGIN_MESSAGE_MAP(CiMoxelSedEditCtrl, CiMoxelScriptEditCtrlEx)
    ON_WM_CHAR()
    ON_WM_KEYDOWN()
    ON_WM_LBUTTONDOWN()
    ON_COMMAND(ID_QSVIEW_REVERT, &CiMoxelSedEditCtrl::OnRevert)
    ON_COMMAND(ID_QSVIEW_CHECKSYNTAX, &CiMoxelSedEditCtrl::OnCheckSyntax)
    ON_COMMAND(ID_SCRIPTSED_APPLY_PENDING_LINE, &CiMoxelSedEditCtrl::OnApplyPendingLine)
    ON_MESSAGE(WM_HELPHITTEST, &CiMoxelSedEditCtrl::OnHelpHitTest)
END_MESSAGE_MAP()

CiMoxelSedEditCtrl::CiMoxelSedEditCtrl() = default;

CiMoxelSedEditCtrl::~CiMoxelSedEditCtrl() = default;

// Answers null while there is no window or when the parent is another kind of window; callers have
// to test for it.
CQSScriptViewBase* CiMoxelSedEditCtrl::GetView() const
{
    if (!m_hWnd) return nullptr;
    return DYNAMIC_DOWNCAST(CQSScriptViewBase, GetParent());
}

void CiMoxelSedEditCtrl::SetProcedures(QSOBJECTCODEINFO* objects, int count, LPCWSTR eventFilter, int startOffset)
{
    // The records are not copied: edits and indicators write lengths, line flags and change marks
    // straight into the caller's array, which must therefore stay valid until another one is set
    // here.
    m_pObjects = objects;
    // A null array counts as no objects, and with none the control drops the limits per procedure
    // and behaves as a plain editor.
    m_nObjects = objects ? std::max(count, 0) : 0;
    m_sEventFilter = eventFilter ? eventFilter : L"";
    // The offset is added only to the positions reported to the view for breakpoints; positions
    // inside the control are counted from 0 without it.
    m_nStartOffset = startOffset;
    RepaintIndicators();
}

// ---------------------------------------------------------------------------------------------
// Procedures of the text

QSEVENTCODEINFO* CiMoxelSedEditCtrl::FilteredProcedure() const
{
    // In event view only the first object is searched, and the name must match exactly, case
    // included.
    if (m_nObjects < 1) return nullptr;
    QSOBJECTCODEINFO& only = m_pObjects[0];
    for (int i = 0; i < (int)only.aProcedures.GetSize(); i++)
        if (only.aProcedures[i].sName == m_sEventFilter) return &only.aProcedures[i];
    return nullptr;
}

// The text is the procedures one after another without gaps, so the start is the sum of the
// lengths before it: after procedures of 30 and 20 characters the third starts at 50. A miss also
// answers 0, so callers must test the procedure pointer and not the returned position.
int CiMoxelSedEditCtrl::FindShownProcedure(LPCWSTR objectName, LPCWSTR eventName, QSEVENTCODEINFO*& procedure,
                                           QSOBJECTCODEINFO** object) const
{
    procedure = nullptr;
    if (object) *object = nullptr;
    const CString objectText = objectName ? objectName : L"";
    const CString eventText = eventName ? eventName : L"";
    // With an event filter the text holds just that one procedure, which therefore starts at 0.
    if (!m_sEventFilter.IsEmpty()) {
        if (eventText != m_sEventFilter) return 0;
        if (QSEVENTCODEINFO* only = FilteredProcedure()) {
            procedure = only;
            if (object) *object = &m_pObjects[0];
        }
        return 0;
    }
    int start = 0;
    for (int o = 0; o < m_nObjects; o++) {
        QSOBJECTCODEINFO& obj = m_pObjects[o];
        if (obj.sName != objectText) {
            // An object is skipped by its total length, which must stay equal to the sum of its
            // procedures' lengths or every later start would be off.
            start += obj.GetLength();
            continue;
        }
        for (int i = 0; i < (int)obj.aProcedures.GetSize(); i++) {
            QSEVENTCODEINFO& proc = obj.aProcedures[i];
            if (proc.sName == eventText) {
                procedure = &proc;
                if (object) *object = &obj;
                return start;
            }
            start += proc.GetLength();
        }
        // The search ends with the first object of that name; a later one with the same name is
        // not looked at.
        return 0;
    }
    return 0;
}

// Each procedure covers its start but not its end. With lengths 30 and 20, position 29 is in the
// first, 30 in the second with start 30, and 50, the end of the text, is in none. As with the
// search by name, 0 is also the answer for a miss.
int CiMoxelSedEditCtrl::FindProcedureAt(int pos, QSEVENTCODEINFO*& procedure, QSOBJECTCODEINFO** object) const
{
    procedure = nullptr;
    if (object) *object = nullptr;
    if (pos < 0) return 0;
    if (!m_sEventFilter.IsEmpty()) {
        QSEVENTCODEINFO* only = FilteredProcedure();
        if (only && pos < only->GetLength()) {
            procedure = only;
            if (object) *object = &m_pObjects[0];
        }
        return 0;
    }
    int start = 0;
    for (int o = 0; o < m_nObjects; o++) {
        QSOBJECTCODEINFO& obj = m_pObjects[o];
        for (int i = 0; i < (int)obj.aProcedures.GetSize(); i++) {
            QSEVENTCODEINFO& proc = obj.aProcedures[i];
            const int length = proc.GetLength();
            if (pos >= start && pos < start + length) {
                procedure = &proc;
                if (object) *object = &obj;
                return start;
            }
            start += length;
        }
    }
    return 0;
}

BOOL CiMoxelSedEditCtrl::GetProcedureBody(LPCWSTR objectName, LPCWSTR eventName, CHARRANGE& sel, CString& body)
{
    QSEVENTCODEINFO* procedure = nullptr;
    const int start = FindShownProcedure(objectName, eventName, procedure);
    if (!procedure) return FALSE;
    const int from = start + procedure->nHeaderLen;
    // The closing line break, counted as two characters, is left out. With the procedure at 100, a
    // header of 20 and a body of 12, the text from 120 to 130 is taken; a body shorter than two
    // characters gives an empty string.
    body = GetCharRangeText(CHARRANGE{from, from + std::max(procedure->nBodyLen - 2, 0)});
    GetSelRange(sel);
    // The selection is made relative to the procedure's start, header included, so it still fits
    // when the text above has grown or shrunk by the time it is restored.
    sel.cpMin -= start;
    sel.cpMax -= start;
    return TRUE;
}

BOOL CiMoxelSedEditCtrl::SetProcedureBody(LPCWSTR objectName, LPCWSTR eventName, CHARRANGE sel, LPCWSTR body)
{
    QSEVENTCODEINFO* procedure = nullptr;
    const int start = FindShownProcedure(objectName, eventName, procedure);
    if (!procedure) return FALSE;
    LockRedraw();
    {
        // The replacement goes through the change notifications, so that the records follow it, but
        // it is no user edit: no range limit and no undo step of its own.
        BOOL settingBefore = m_bSettingBody, programmaticBefore = m_bProgrammaticEdit;
        // The old values are put back afterwards instead of clearing the flags, so a call made
        // while they are already set leaves them set.
        m_bSettingBody = TRUE;
        m_bProgrammaticEdit = TRUE;
        const int from = start + procedure->nHeaderLen;
        CHARRANGE range{from, from + procedure->nBodyLen - 2};
        // A body without its closing line break gets one first; otherwise the new text would run
        // into the footer line. The body then goes in before that break, at an empty range.
        if (procedure->nBodyLen < 2) {
            SetSel(from, from);
            ReplaceSel(L"\r\n", FALSE);
            range = {from, from};
        }
        SetSel(range.cpMin, range.cpMax);
        ReplaceSel(body ? body : L"", FALSE);
        m_bProgrammaticEdit = programmaticBefore;
        m_bSettingBody = settingBefore;
    }
    // The start found above still holds, because the replacement lies behind it. The caret is
    // first put at the end of the selection for the scrolling, then the whole selection is
    // restored.
    SetSel(sel.cpMax + start, sel.cpMax + start);
    PostScrollCaret();
    SetSel(sel.cpMin + start, sel.cpMax + start);
    UnlockRedraw();
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Editable range

void CiMoxelSedEditCtrl::GetEditableRange(CHARRANGE& range, int pos)
{
    // A negative minimum means that no limit applies, while 0 to 0 means that nothing may be
    // edited. IsProtectedChange tells the two apart.
    range = {-1, 0};
    if (m_bSettingBody || m_nObjects == 0) return;
    QSEVENTCODEINFO* procedure = nullptr;
    const int start = FindProcedureAt(pos, procedure);
    // A nonzero user value locks the whole procedure, body included, just like a position outside
    // every procedure.
    if (!procedure || procedure->nUserValue != 0) {
        range = {0, 0};
        return;
    }
    // The range includes the body's closing line break: start 100, header 20 and body 12 give 120
    // to 132. Callers that must keep the break take off its two characters themselves.
    range = {start + procedure->nHeaderLen, start + procedure->nHeaderLen + procedure->nBodyLen};
}

CHARRANGE CiMoxelSedEditCtrl::GetEditableRange()
{
    if (m_bSettingBody || m_nObjects == 0) return CQSEditCtrlEx::GetEditableRange();
    CHARRANGE sel;
    GetSelRange(sel);
    CHARRANGE range;
    // The lower end of the selection decides, so a selection across two procedures gets the range
    // of the first.
    GetEditableRange(range, std::min(sel.cpMin, sel.cpMax));
    return range;
}

// Inside procedures a change must lie within one body, and the body's closing line break stays.
BOOL CiMoxelSedEditCtrl::IsProtectedChange(ENPROTECTED* change, LRESULT* result)
{
    if (m_bSettingBody || m_nObjects == 0) return CQSEditCtrlEx::IsProtectedChange(change, result);
    const int a = std::min(change->chrg.cpMin, change->chrg.cpMax);
    const int b = std::max(change->chrg.cpMin, change->chrg.cpMax);
    CHARRANGE range;
    GetEditableRange(range, a);
    BOOL refuse = FALSE;
    // With a range of 120 to 132, typing at 130 is accepted, but typing at 131 or deleting 125 to
    // 131 is refused, since both touch the closing line break. A maximum of 0 is the answer for a
    // place where nothing may be edited.
    if (range.cpMin >= 0) refuse = range.cpMax == 0 || a < range.cpMin || b > range.cpMax - 2;
    if (result) *result = refuse;
    return refuse;
}

// ---------------------------------------------------------------------------------------------
// Records follow the text

void CiMoxelSedEditCtrl::OnTextChanged(BOOL deleted, int start, int end)
{
    // Changes made with change events masked, or under the control's own-change flag, do not
    // adjust the records.
    if (!(GetEventMask() & ENM_CHANGE) || m_bOwnChange) return;
    const int count = end - start;
    QSOBJECTCODEINFO* object = nullptr;
    QSEVENTCODEINFO* procedure = nullptr;
    // The lookup still works with the lengths from before this change, so it has to come ahead of
    // their update below.
    const int procStart = FindProcedureAt(start, procedure, &object);
    if (procedure) {
        procedure->bChanged = TRUE;
        object->bChanged = TRUE;
    }
    // A change of no length, such as one of formatting, marks the procedure as changed but moves
    // nothing.
    if (procedure && count != 0) {
        procedure->nBodyLen += deleted ? -count : count;
        // The object's total moves together with the procedure's length, because
        // FindShownProcedure skips whole objects by that total.
        object->nBodyTotal += deleted ? -count : count;
        CQSLINEFLAGSArray& flags = procedure->aLineFlags;
        const int headerLine = LineFromChar(procStart);
        const int length = GetTextLength();
        bool moved = false;
        // Runs backwards because entries may be removed on the way.
        for (int i = (int)flags.GetSize() - 1; i >= 0; i--) {
            QSLINEFLAGS& entry = flags[i];
            int position = procStart + entry.nPos;
            if (deleted) {
                // A mark at 200 is dropped by a deletion from 190 to 210, but kept by one that
                // starts at 199, which takes only the character before it.
                if (start < position - 1 && end > position) {
                    // The line's start went with the deletion.
                    flags.RemoveAt(i);
                    moved = true;
                    continue;
                }
                // A deletion from 150 to 160 moves a mark at 200 to 190. The lower limit keeps a
                // mark from landing before the place where the text was cut.
                if (start < position) position = std::max(start, position - count);
            } else if (start <= position) {
                // Text inserted exactly at the mark pushes it along, so Enter at the start of a
                // marked line takes the mark down with its statement.
                position += count;
            }
            const int line = LineFromChar(std::min(position, length));
            const int relative = line - headerLine;
            if (relative != entry.nLine) moved = true;
            entry.nLine = relative;
            // The position snaps back to the start of its line, since a character typed there has
            // just moved it by one.
            entry.nPos = LineIndex(line) - procStart;
        }
        // Joining lines can leave two entries on one line. They are merged by combining their
        // flags, because the lookups by line stop at the first entry they find.
        if (moved && flags.GetSize() >= 2) {
            for (int i = 0; i < (int)flags.GetSize(); i++) {
                for (int j = i + 1; j < (int)flags.GetSize();) {
                    if (flags[j].nLine == flags[i].nLine) {
                        flags[i].nFlags |= flags[j].nFlags;
                        flags.RemoveAt(j);
                    } else {
                        j++;
                    }
                }
            }
        }
        // Typing single characters repaints no indicators; a line break counts as two characters
        // and does.
        if (count > 1) RepaintIndicators();
    }
    SetModified(TRUE);
    SetDocumentModified();
}

// ---------------------------------------------------------------------------------------------
// Indicators

int CiMoxelSedEditCtrl::ProcedureOfLine(int line, QSEVENTCODEINFO*& procedure, QSOBJECTCODEINFO** object)
{
    procedure = nullptr;
    // A miss answers -1 here, unlike the searches above, because 0 is a valid start.
    if (line < 0 || line >= GetLineCount()) return -1;
    const int start = FindProcedureAt(LineIndex(line), procedure, object);
    return procedure ? start : -1;
}

BYTE CiMoxelSedEditCtrl::GetLineIndicators(int line)
{
    QSEVENTCODEINFO* procedure = nullptr;
    const int start = ProcedureOfLine(line, procedure, nullptr);
    if (!procedure) return 0;
    // Line flags are counted from the procedure's header line, which is 0, so changes above the
    // procedure leave them valid.
    const int relative = line - LineFromChar(start);
    for (int i = 0; i < (int)procedure->aLineFlags.GetSize(); i++)
        if (procedure->aLineFlags[i].nLine == relative) return procedure->aLineFlags[i].nFlags;
    return 0;
}

// Operation 0 clears the flags in the mask, 1 sets them and 2 toggles them. Line -1 stands for the
// caret's line.
void CiMoxelSedEditCtrl::SetLineIndicator(int line, BYTE mask, int op)
{
    if (line == -1) line = LineFromChar(-1);
    QSEVENTCODEINFO* procedure = nullptr;
    QSOBJECTCODEINFO* object = nullptr;
    const int start = ProcedureOfLine(line, procedure, &object);
    if (!procedure) return;
    const int relativeLine = line - LineFromChar(start);
    const int relativePos = LineIndex(line) - start;
    // A line that starts at the procedure's final line break belongs to no statement.
    if (op != 0 && relativePos >= procedure->GetLength() - 2) return;
    CQSScriptViewBase* view = GetView();
    const int reportedStart = start + m_nStartOffset;
    CQSLINEFLAGSArray& flags = procedure->aLineFlags;
    int at = -1;
    for (int i = 0; i < (int)flags.GetSize() && at < 0; i++)
        if (flags[i].nLine == relativeLine) at = i;
    if (at >= 0) {
        QSLINEFLAGS& entry = flags[at];
        // Toggling a breakpoint on an entry that also has another flag changes only the breakpoint
        // bit and leaves the entry in place.
        entry.nFlags = op == 0 ? BYTE(entry.nFlags & ~mask) : op == 1 ? BYTE(entry.nFlags | mask)
                                                                      : BYTE(entry.nFlags ^ mask);
        if ((mask & QSLF_BREAKPOINT) && view)
            view->OnBreakpointChanged(object->sName, procedure->sName, entry.nLine, entry.nPos, reportedStart,
                                      (entry.nFlags & QSLF_BREAKPOINT) != 0);
        // Entries without flags are not kept, so a missing entry and no flags mean the same. The
        // removal comes last because the view's notification still reads the entry.
        if (entry.nFlags == 0) flags.RemoveAt(at);
    } else if ((op == 1 || op == 2) && mask != 0) {
        if ((mask & QSLF_BREAKPOINT) && view)
            view->OnBreakpointChanged(object->sName, procedure->sName, relativeLine, relativePos, reportedStart, TRUE);
        // On a line without an entry, toggling equals setting, while clearing has nothing to do
        // and adds nothing.
        flags.Add(QSLINEFLAGS{relativeLine, relativePos, mask});
    }
    RepaintIndicators();
}

void CiMoxelSedEditCtrl::ClearIndicators(BYTE mask)
{
    CQSScriptViewBase* view = GetView();
    int start = 0;
    for (int o = 0; o < m_nObjects; o++) {
        QSOBJECTCODEINFO& object = m_pObjects[o];
        for (int p = 0; p < (int)object.aProcedures.GetSize(); p++) {
            QSEVENTCODEINFO& procedure = object.aProcedures[p];
            const int procStart = start;
            start += procedure.GetLength();
            // In event view the procedures that are not shown keep their indicators. Their lengths
            // were added above all the same, to keep the running start right.
            if (!m_sEventFilter.IsEmpty() && procedure.sName != m_sEventFilter) continue;
            // In event view the one procedure starts the text, like FindProcedureAt counts it.
            const int reported = (m_sEventFilter.IsEmpty() ? procStart : 0) + m_nStartOffset;
            CQSLINEFLAGSArray& flags = procedure.aLineFlags;
            // The view is told before the loop below removes entries, as the notification takes
            // its line and position from them.
            if ((mask & QSLF_BREAKPOINT) && view)
                for (int i = 0; i < (int)flags.GetSize(); i++)
                    view->OnBreakpointChanged(object.sName, procedure.sName, flags[i].nLine, flags[i].nPos, reported,
                                              FALSE);
            for (int i = (int)flags.GetSize() - 1; i >= 0; i--) {
                flags[i].nFlags = BYTE(flags[i].nFlags & ~mask);
                if (flags[i].nFlags == 0) flags.RemoveAt(i);
            }
        }
    }
    RepaintIndicators();
}

// ---------------------------------------------------------------------------------------------
// Undo per procedure

void CiMoxelSedEditCtrl::RecordUndoStep(CHARRANGE range, int kind)
{
    // Without procedures the control is a plain editor with the base's steps.
    if (m_nObjects == 0) {
        CiMoxelScriptEditCtrlEx::RecordUndoStep(range, kind);
        return;
    }
    // The kind of edit does not matter here, since a step holds the whole body and so covers
    // whatever the edit does to it.
    AddUndoStep(std::min(range.cpMin, range.cpMax));
}

void CiMoxelSedEditCtrl::AddUndoStep(int pos)
{
    QSOBJECTCODEINFO* object = nullptr;
    QSEVENTCODEINFO* procedure = nullptr;
    FindProcedureAt(pos, procedure, &object);
    // An edit outside every procedure is refused anyway: nothing to record.
    if (!procedure) return;
    // The step refers to its procedure by name and not by record, so it can still find it after
    // the records have been rebuilt or the view has switched.
    m_undo.AddCommand(new CQSSedEditCtrlCommand(this, object->sName, procedure->sName), TRUE);
}

// ---------------------------------------------------------------------------------------------
// View services

BOOL CiMoxelSedEditCtrl::ParseLine(LPCWSTR text, int length, WORD* classes)
{
    if (length == 0) return FALSE;
    CQSScriptViewBase* view = GetView();
    // The view's classification comes first; the base's is used when there is no view or the view
    // declines.
    if (view && view->GetTextAttributes(text, length, classes)) return TRUE;
    return CiMoxelScriptEditCtrlEx::ParseLine(text, length, classes);
}

void CiMoxelSedEditCtrl::OnLineChanged(int line, int caret)
{
    CiMoxelScriptEditCtrlEx::OnLineChanged(line, caret);
    // The message is sent, not posted, so the parent has dealt with the new caret place before
    // this returns.
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_QS_CARETMOVED, (WPARAM)line, (LPARAM)caret);
}

void CiMoxelSedEditCtrl::GetQuickInfo(CString& out, const CString& qualifier, const CString& word)
{
    out.Empty();
    if (CQSScriptViewBase* view = GetView()) view->GetQuickInfo(out, qualifier, word);
    // The base is asked only when the view is missing or has nothing to say.
    if (out.IsEmpty()) CiMoxelScriptEditCtrlEx::GetQuickInfo(out, qualifier, word);
}

BOOL CiMoxelSedEditCtrl::ShowContextHelp(LPCWSTR word)
{
    CQSScriptViewBase* view = GetView();
    return view ? view->ShowContextHelp(word) : FALSE;
}

void CiMoxelSedEditCtrl::OnRevert()
{
    if (CQSScriptViewBase* view = GetView()) view->RevertToSnapshot();
}

void CiMoxelSedEditCtrl::OnCheckSyntax()
{
    if (CQSScriptViewBase* view = GetView()) view->CheckCurrentSyntax();
}

LRESULT CiMoxelSedEditCtrl::OnHelpHitTest(WPARAM, LPARAM)
{
    QSEXPRINFO expr;
    CHARRANGE sel;
    GetSelRange(sel);
    // The expression at the end of the selection counts. Without a member name there is nothing to
    // look up, and 0 tells the sender that no help was shown.
    if (!ParseExpressionAt(expr, FALSE, sel.cpMax, nullptr) || expr.sMember.IsEmpty()) return 0;
    // An object App with the member Show is looked up as App.Show, a name without an object as it
    // stands.
    const CString word = expr.sObject.IsEmpty() ? expr.sMember : expr.sObject + L"." + expr.sMember;
    return ShowContextHelp(word);
}

// ---------------------------------------------------------------------------------------------
// Separators

void CiMoxelSedEditCtrl::DrawOverlay(HDC dc)
{
    CiMoxelScriptEditCtrlEx::DrawOverlay(dc);
    // The separators are placed in client pixels, whatever the text's zoom.
    const int saved = ::SaveDC(dc);
    ::SetMapMode(dc, MM_TEXT);
    DrawSeparators(CDC::FromHandle(dc));
    ::RestoreDC(dc, saved);
}

void CiMoxelSedEditCtrl::DrawSeparators(CDC* dc)
{
    // Event view shows a single procedure, so there is no boundary to mark.
    if (!m_bSeparators || !m_sEventFilter.IsEmpty() || m_nObjects == 0) return;
    RECT client;
    GetClientRect(&client);
    const int firstVisible = LineIndex(GetFirstVisibleLine());
    int start = 0;
    for (int o = 0; o < m_nObjects; o++) {
        const QSOBJECTCODEINFO& object = m_pObjects[o];
        for (int p = 0; p < (int)object.aProcedures.GetSize(); p++) {
            const int procStart = start;
            start += object.aProcedures[p].GetLength();
            // The first procedure starts at 0 and never gets a line above it; the others get
            // theirs only when they start below the top visible line.
            if (procStart <= firstVisible) continue;
            const int y = PosFromChar(procStart).y;
            // Procedures come in text order, so once one lies below the window the rest do too,
            // and both loops can end.
            if (y > client.bottom) return;
            // On the boundary between the lines (the last pixel row of the line above and the one
            // over it), so that neither line's letters are struck through.
            dc->MoveTo(client.left, y - 1);
            dc->LineTo(client.right, y - 1);
            // The first procedure of an object gets a second line two pixels higher, so a change
            // of object shows as a double line.
            if (p == 0) {
                dc->MoveTo(client.left, y - 3);
                dc->LineTo(client.right, y - 3);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Typing

void CiMoxelSedEditCtrl::OnChar(UINT ch, UINT repeat, UINT flags)
{
    // Taken before any change to the text, so that ExpandEndedLine can tell by comparison whether
    // this key has added a line.
    m_nLineCountBefore = GetLineCount();
    // Character 10 is what Ctrl+Enter sends and 13 is plain Enter; the setting chooses which of
    // them turns a typed header into a procedure.
    const UINT trigger = m_bTriggerLineFeed ? 10u : 13u;
    BOOL consumed = FALSE;
    if (m_bProcedureOnEnter && m_pTextParser && ch == trigger) consumed = CreateTypedProcedure();
    if (!consumed && MoveCaretIntoBody(ch) && ch != L'\r') {
        // The character starts a line of its own; that line break ends no typed statement.
        CiMoxelScriptEditCtrlEx::OnChar(L'\r', 1, flags);
        m_nLineCountBefore = GetLineCount();
    }
    if (!consumed) CiMoxelScriptEditCtrlEx::OnChar(ch, repeat, flags);
    ExpandEndedLine();
}

void CiMoxelSedEditCtrl::PrepareContextMenu(CMenu* menu)
{
    CiMoxelScriptEditCtrlEx::PrepareContextMenu(menu);
    const struct {
        UINT text, command;
    } items[] = {
        {IDS_SCRIPTSED_RUN, ID_QS_SCRIPT_RUN},
        {IDS_SCRIPTSED_RUNFUNCTION, ID_KV_SCRIPT_RUNFUNCTION},
        {IDS_SCRIPTSED_STOP, ID_QS_SCRIPT_STOP},
    };
    menu->InsertMenu(0, MF_BYPOSITION | MF_SEPARATOR);
    // Each item goes in at the top, so the list is walked backwards to come out in its written
    // order, above the separator and the base's items.
    for (int i = (int)std::size(items) - 1; i >= 0; i--) {
        CString text;
        text.LoadString(items[i].text);
        menu->InsertMenu(0, MF_BYPOSITION | MF_STRING, items[i].command, text);
    }
}

// Keys of commands the editor does not handle (Run, Stop) go to the view, which routes them on to
// its document.
BOOL CiMoxelSedEditCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (CiMoxelScriptEditCtrlEx::OnCommand(wParam, lParam)) return TRUE;
    CWnd* parent = GetParent();
    // A zero lParam with a high word of 1 marks an accelerator key. Control notifications and menu
    // commands are not passed on here.
    if (lParam != 0 || HIWORD(wParam) != 1 || !parent) return FALSE;
    parent->SendMessage(WM_COMMAND, wParam, 0);
    return TRUE;
}

// A footer line and the blank line after it take no text, yet what the user types there must not
// vanish: it goes to the end of that procedure's body (the last procedure's, below all of them).
BOOL CiMoxelSedEditCtrl::MoveCaretIntoBody(UINT ch)
{
    // Control characters other than Enter, such as Backspace, do not move the caret.
    if (m_bSettingBody || m_nObjects == 0 || IsReadOnly() || (ch < L' ' && ch != L'\r')) return FALSE;
    CHARRANGE sel;
    GetSelRange(sel);
    if (sel.cpMin != sel.cpMax) return FALSE;
    QSEVENTCODEINFO* procedure = nullptr;
    int start = FindProcedureAt(sel.cpMin, procedure);
    // The very end of the text belongs to no procedure, so the character before it decides, which
    // gives the last one.
    if (!procedure && sel.cpMin > 0 && sel.cpMin == GetTextLength()) start = FindProcedureAt(sel.cpMin - 1, procedure);
    if (!procedure || procedure->nUserValue != 0 || procedure->nBodyLen < 2) return FALSE;
    const int bodyEnd = start + procedure->nHeaderLen + procedure->nBodyLen;
    // In the header or the body the caret stays where it is; only a place at or behind the body's
    // end is redirected.
    if (sel.cpMin < bodyEnd) return FALSE;
    // Just before the closing line break: with the procedure at 100, a header of 20 and a body of
    // 12, the caret goes to 130.
    SetSel(bodyEnd - 2, bodyEnd - 2);
    return TRUE;
}

BOOL CiMoxelSedEditCtrl::CreateTypedProcedure()
{
    CQSScriptViewBase* view = GetView();
    if (!view) return FALSE;
    const int line = LineFromChar(-1);
    const CString text = lineText(*this, line, 1024);
    const CString typed = text.Mid(leadingBlanks(text));
    CString objectName, procedureName;
    BOOL isFunction = FALSE;
    // Up to here nothing has been changed, so when the line is no procedure header the key can
    // still be handled as ordinary typing.
    if (!m_pTextParser->ParseProcedureHeader(typed, objectName, procedureName, isFunction)) return FALSE;

    // The typed line leaves the body with the line break before it.
    const int lineStart = LineIndex(line);
    // Starting two characters before the line takes the preceding line break along; the first line
    // has none before it.
    SetSel(line > 0 ? lineStart - 2 : lineStart, lineStart + LineLength(lineStart));
    OnEditEvent(ekChar);
    ReplaceSel(L"", TRUE);

    if (objectName.IsEmpty()) objectName = QS_GENERAL_OBJECT;
    CString endLine;
    m_pTextParser->GetEndLine(endLine, isFunction);

    // The records are updated only after the typed line has been deleted, so the header does not
    // also stay behind in the old procedure's body.
    view->UpdateCodeFromEditor();
    view->RemoveEmptyProcedures();
    QSOBJECTINFO info;
    const BOOL known = view->LookupObject(objectName, info);
    if (!known) {
        QSOBJECTINFO added;
        added.sName = objectName;
        added.dwFlags = 8;
        added.bInCode = TRUE;
        view->AddObjectInfo(added);
    }
    CQSScriptText& code = view->GetCodeRecords();
    // The typed line without its indent becomes the header, the body starts as one line with a
    // tab, and the end line is the parser's for a function or a procedure.
    code.AddProcedure(objectName, procedureName, typed + L"\r\n", L"\t\r\n", endLine);
    if (!known) {
        QSOBJECTCODEINFO* object = nullptr;
        code.FindProcedure(objectName, procedureName, FALSE, view->IsCaseSensitive(), &object);
        if (object) object->bCodeOnly = TRUE;
    }
    view->ShowProcedure(objectName, procedureName, FALSE);
    view->FillEventList(objectName);
    view->SyncListsWithCaret();
    return TRUE;
}

void CiMoxelSedEditCtrl::ExpandEndedLine()
{
    const int before = m_nLineCountBefore;
    // The count serves one comparison only; with -1 stored, a call without a fresh count does
    // nothing.
    m_nLineCountBefore = -1;
    if (before < 0 || GetLineCount() <= before) return;
    // After the line break the caret stands on the new line, so the statement just ended is on the
    // line above.
    const int ended = LineFromChar(-1) - 1;
    if (ended < 0) return;
    const CString text = lineText(*this, ended, 1024);
    const int indent = leadingBlanks(text);
    CString statement = text.Mid(indent);
    if (!ExpandConsoleShortcut(statement, nullptr)) return;
    m_sPendingLine = text.Left(indent) + statement;
    m_nPendingLine = ended;
    // Posted so that the replacement runs after the current key has been handled. The line number
    // and text wait in the members until then.
    PostMessage(WM_COMMAND, ID_SCRIPTSED_APPLY_PENDING_LINE, 0);
}

void CiMoxelSedEditCtrl::OnApplyPendingLine()
{
    // The text may have changed since the message was posted, so a line that no longer exists
    // drops the pending replacement.
    if (m_nPendingLine < 0 || m_nPendingLine >= GetLineCount()) {
        m_nPendingLine = -1;
        return;
    }
    CHARRANGE sel;
    GetSelRange(sel);
    // The caret's column is taken before the replacement, which moves the selection.
    const int column = sel.cpMax - LineIndex(LineFromChar(sel.cpMax));
    const int start = LineIndex(m_nPendingLine);
    SetSel(start, start + LineLength(start));
    ReplaceSel(m_sPendingLine, TRUE);
    const int next = LineIndex(std::min(m_nPendingLine + 1, GetLineCount() - 1));
    SetSel(next + column, next + column);
    m_nPendingLine = -1;
}

// ---------------------------------------------------------------------------------------------
// Leaving a procedure

QSEVENTCODEINFO* CiMoxelSedEditCtrl::ProcedureAtCaret(QSOBJECTCODEINFO** object)
{
    CHARRANGE sel;
    GetSelRange(sel);
    QSEVENTCODEINFO* procedure = nullptr;
    // The end of the selection decides which procedure counts as the caret's; outside every
    // procedure the answer is null.
    FindProcedureAt(sel.cpMax, procedure, object);
    return procedure;
}

void CiMoxelSedEditCtrl::CheckProcedureLeft(QSEVENTCODEINFO* before, QSOBJECTCODEINFO* beforeObject)
{
    CQSScriptViewBase* view = GetView();
    if (!view || !before || !beforeObject) return;
    // The names are copied: the check may rebuild the records.
    const CString objectName = beforeObject->sName, eventName = before->sName;
    view->CheckSyntax(objectName, eventName);
}

void CiMoxelSedEditCtrl::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    if (!isNavigationKey(key)) {
        CQSEditCtrlEx::OnKeyDown(key, repeat, flags);
        return;
    }
    QSOBJECTCODEINFO* beforeObject = nullptr;
    // The procedure has to be noted before the base handles the key, since that moves the caret.
    QSEVENTCODEINFO* before = ProcedureAtCaret(&beforeObject);
    CQSEditCtrlEx::OnKeyDown(key, repeat, flags);
    QSEVENTCODEINFO* after = ProcedureAtCaret(nullptr);
    // The check runs only when the caret went from one procedure into another; moves within one,
    // or to a place outside all of them, start none.
    if (before && after && before != after) CheckProcedureLeft(before, beforeObject);
}

void CiMoxelSedEditCtrl::OnLButtonDown(UINT flags, CPoint point)
{
    QSOBJECTCODEINFO* beforeObject = nullptr;
    // Noted before the base handles the click, which is what moves the caret; the comparison
    // afterwards follows the same rule as for the keys.
    QSEVENTCODEINFO* before = ProcedureAtCaret(&beforeObject);
    CQSEditCtrlEx::OnLButtonDown(flags, point);
    QSEVENTCODEINFO* after = ProcedureAtCaret(nullptr);
    if (before && after && before != after) CheckProcedureLeft(before, beforeObject);
}
