/*
 * Runs a script editor around m_code, a sorted list of objects and their procedures, and shows one
 * procedure, one object or the whole module in a single edit control. GotoProcedure fetches typed
 * text from the editor, settles what to show and has ShowProcedure create missing records, mark
 * them bShown and write their text. The shown text must equal the bShown records joined in order,
 * as offsets are computed from their lengths. The editor holds pointers into m_code, so changes to
 * the arrays are followed by SetEditorProcedures. m_mapObjects holds the objects known by name,
 * with or without code; the object list is filled from it.
 */
#include "QSScriptViewBase.h"

#include "CiMoxelSedEditCtrl.h"
#include "QSScriptViewBaseIds.h"
#include "QSTextParser.h"

#include <algorithm>
#include <richedit.h>

IMPLEMENT_DYNCREATE(CQSScriptViewBase, CView)

namespace {

// Control row geometry, in pixels: the row's top, a button's size, the lists' dropped height.
constexpr int kRowTop = 11;
// The button positions in CreateControls are written out as numbers that count on this width, so
// they have to change with it.
constexpr int kButton = 20;
constexpr int kListHeight = 170;

// A text of the view's resources; the built-in text where a program carries no such string.
CString viewString(UINT id, LPCWSTR fallback)
{
    CString s;
    if (!s.LoadString(id)) s = fallback;
    return s;
}

// The view's own writes into the editor: the editor must not count them as typing into the shown
// procedures (it adjusts the records only for changes it is told of with ENM_CHANGE).
class OwnEdit {
public:
    // The edit control must not be null, as it is used at once. The complete old mask is kept, so
    // nested scopes work: the inner one puts back a mask that already lacks ENM_CHANGE.
    explicit OwnEdit(CiMoxelSedEditCtrl* edit)
        : m_edit(edit), m_mask(edit->SetEventMask(edit->GetEventMask() & ~ENM_CHANGE))
    {
    }
    // Edits count as typing again from here on, so a scope should close as soon as the view's own
    // write is done.
    ~OwnEdit() { m_edit->SetEventMask(m_mask); }
    OwnEdit(const OwnEdit&) = delete;
    OwnEdit& operator=(const OwnEdit&) = delete;

private:
    CiMoxelSedEditCtrl* m_edit;
    DWORD m_mask;
};

// A text of length zero counts as blank.
BOOL isBlank(LPCWSTR text, int length)
{
    for (int i = 0; i < length; i++)
        if (text[i] != L' ' && text[i] != L'\t' && text[i] != L'\r' && text[i] != L'\n') return FALSE;
    return TRUE;
}

// A procedure the view made from its templates whose blank body nobody has edited.
BOOL isUntouchedTemplate(const QSEVENTCODEINFO& procedure)
{
    // bCreated stays set until typed text is fetched from the editor. The test of bChanged
    // therefore covers a template the user has begun to edit but whose sBody still holds the old
    // blank text.
    return procedure.bCreated && !procedure.bChanged && isBlank(procedure.sBody, procedure.sBody.GetLength());
}

QSLISTITEMINFO* itemOf(const CComboBox& list, int index)
{
    // The list box reports a bad index as CB_ERR, which would otherwise be taken for a pointer.
    // Callers only need to test for null.
    const DWORD_PTR data = list.GetItemData(index);
    return data == (DWORD_PTR)CB_ERR ? nullptr : reinterpret_cast<QSLISTITEMINFO*>(data);
}

// Lines of a procedure's header: indicator records count their lines from the header line.
int headerLines(const QSEVENTCODEINFO& procedure)
{
    // A procedure with no header text, as code outside procedures has when it is parsed from a
    // file, begins with its body and therefore has no line to take off.
    return procedure.nHeaderLen > 0 ? 1 : 0;
}

} // namespace

BEGIN_MESSAGE_MAP(CQSScriptViewBase, CView)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_SETFOCUS()
    ON_WM_MOUSEACTIVATE()
    ON_WM_DESTROY()
    ON_WM_DRAWITEM()
    ON_MESSAGE(WM_COMPAREITEM, &CQSScriptViewBase::OnCompareItem)
    ON_MESSAGE(WM_DELETEITEM, &CQSScriptViewBase::OnDeleteItem)
    ON_MESSAGE(WM_QS_CARETMOVED, &CQSScriptViewBase::OnCaretMoved)
    ON_CBN_SETFOCUS(IDC_QSVIEW_OBJECTLIST, &CQSScriptViewBase::OnListSetFocus)
    ON_CBN_SETFOCUS(IDC_QSVIEW_EVENTLIST, &CQSScriptViewBase::OnListSetFocus)
    ON_CBN_SELENDOK(IDC_QSVIEW_OBJECTLIST, &CQSScriptViewBase::OnObjectSelEndOk)
    ON_CBN_SELENDOK(IDC_QSVIEW_EVENTLIST, &CQSScriptViewBase::OnEventSelEndOk)
    ON_BN_CLICKED(IDC_QSVIEW_CLOSE, &CQSScriptViewBase::OnCloseButton)
    ON_BN_CLICKED(IDC_QSVIEW_EVENTVIEW, &CQSScriptViewBase::OnEventView)
    ON_BN_CLICKED(IDC_QSVIEW_OBJECTVIEW, &CQSScriptViewBase::OnObjectView)
    ON_BN_CLICKED(IDC_QSVIEW_MODULEVIEW, &CQSScriptViewBase::OnModuleView)
    ON_COMMAND(ID_QSVIEW_REVERT, &CQSScriptViewBase::OnRevert)
    ON_UPDATE_COMMAND_UI(ID_QSVIEW_REVERT, &CQSScriptViewBase::OnUpdateRevert)
    ON_COMMAND(ID_QSVIEW_CHECKSYNTAX, &CQSScriptViewBase::OnCheckSyntax)
    ON_UPDATE_COMMAND_UI(ID_QSVIEW_CHECKSYNTAX, &CQSScriptViewBase::OnUpdateCheckSyntax)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_NEW, &CQSScriptViewBase::OnUpdateNewWindow)
    ON_COMMAND(ID_FILE_PRINT, &CView::OnFilePrint)
    ON_COMMAND(ID_FILE_PRINT_DIRECT, &CView::OnFilePrint)
    ON_COMMAND(ID_FILE_PRINT_PREVIEW, &CView::OnFilePrintPreview)
END_MESSAGE_MAP()

CQSScriptViewBase::CQSScriptViewBase() = default;

// The view owns the editor object. Its window is destroyed here, while the object is still whole;
// in CWnd's own destructor the derived part would already be gone.
CQSScriptViewBase::~CQSScriptViewBase()
{
    if (m_pEdit) {
        if (m_pEdit->GetSafeHwnd()) m_pEdit->DestroyWindow();
        delete m_pEdit;
        m_pEdit = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Virtual operations

void CQSScriptViewBase::Initialize()
{
    // The controls exist only with the window; a call before it is repeated by OnInitialUpdate.
    if (m_bInitialized || !GetSafeHwnd()) return;
    // Set before the work below, so that a call coming in meanwhile returns at once.
    m_bInitialized = TRUE;
    ModifyStyle(0, WS_CLIPCHILDREN);
    GetEditCtrl()->InitControl(TRUE);
    const UINT images[4] = {IDB_QSVIEW_CLOSE, IDB_QSVIEW_EVENTVIEW, IDB_QSVIEW_OBJECTVIEW, IDB_QSVIEW_MODULEVIEW};
    CQSCheckButton* buttons[4] = {&m_btnClose, &m_btnEventView, &m_btnObjectView, &m_btnModuleView};
    for (int i = 0; i < 4; i++) {
        // A picture that cannot be loaded leaves its button without one and does not stop the
        // others.
        if (m_bmpButtons[i].GetSafeHandle() || m_bmpButtons[i].LoadMappedBitmap(images[i]))
            if (buttons[i]->GetSafeHwnd()) buttons[i]->SetBitmap((HBITMAP)m_bmpButtons[i].GetSafeHandle());
    }
    if (m_btnClose.GetSafeHwnd()) m_btnClose.SetCheck(BST_CHECKED);
    if (m_btnModuleView.GetSafeHwnd()) m_btnModuleView.SetCheck(BST_CHECKED);
    // This empties m_mapObjects and both lists, so objects have to be registered after the first
    // initialization, not before it.
    ResetContents();
}

// Leaves exactly one object, the one for general code, with the declarations as its single event.
// A null argument takes the name from the resources, or the built-in name when the program has no
// such string.
void CQSScriptViewBase::ClearObjects(LPCWSTR general, LPCWSTR declarations)
{
    m_mapObjects.RemoveAll();
    if (m_cbObject.GetSafeHwnd()) m_cbObject.ResetContent();
    if (m_cbEvent.GetSafeHwnd()) m_cbEvent.ResetContent();
    CStringArray events;
    events.Add(declarations ? CString(declarations) : viewString(IDS_QSVIEW_DECLARATIONS, QS_DECLARATIONS_PROCEDURE));
    AddObjectEx(general ? general : (LPCWSTR)viewString(IDS_QSVIEW_GENERAL, QS_GENERAL_OBJECT), QSOK_EVENTS, &events,
                0, 0);
}

// The base has no script engine to ask and accepts any text.
BOOL CQSScriptViewBase::CheckSyntax(LPCWSTR, LPCWSTR)
{
    return TRUE;
}

BOOL CQSScriptViewBase::CheckCurrentSyntax()
{
    return TRUE;
}

// The answer decides how the keys of m_mapObjects are made, so it has to stay the same while
// objects are registered: "Pen" stored under "PEN" would not be found once case counts.
BOOL CQSScriptViewBase::IsCaseSensitive()
{
    return FALSE;
}

// Called by GetEditCtrl the first time the control is needed. An override has to set m_pEdit,
// because callers use the result without testing it.
void CQSScriptViewBase::CreateEditCtrl()
{
    if (!m_pEdit) m_pEdit = new CiMoxelSedEditCtrl;
}

// Only the left and top edges given here last: RecalcLayout keeps them and works out the widths,
// and the editor's height, from the window.
BOOL CQSScriptViewBase::CreateControls()
{
    const BOOL c = m_bShowCloseButton, v = m_bShowControls;
    const DWORD shown = v ? WS_VISIBLE : 0;
    CiMoxelSedEditCtrl* edit = GetEditCtrl();
    const RECT rcEdit = {11, v ? 39 : 11, 247, 55};
    if (!edit->CreateEx(WS_EX_STATICEDGE, L"RICHEDIT50W", nullptr,
                        WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL | ES_MULTILINE | ES_AUTOHSCROLL |
                            ES_AUTOVSCROLL | ES_WANTRETURN,
                        rcEdit, this, IDC_QSVIEW_EDIT))
        return FALSE;

    // The lists are owner-drawn and do not have CBS_HASSTRINGS, so an item is the pointer passed
    // to AddString and not a text. Sorting, drawing and freeing items all come back to the view as
    // messages.
    const DWORD listStyle = WS_CHILD | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_SORT | shown;
    // With the close button the lists begin at 101, without it at 79, in both cases 8 pixels after
    // the last view button ends.
    const RECT rcObject = {c ? 101 : 79, kRowTop, c ? 169 : 147, kRowTop + kListHeight};
    const RECT rcEvent = {c ? 176 : 154, kRowTop, c ? 247 : 225, kRowTop + kListHeight};
    if (!m_cbObject.Create(listStyle, rcObject, this, IDC_QSVIEW_OBJECTLIST)) return FALSE;
    if (!m_cbEvent.Create(listStyle, rcEvent, this, IDC_QSVIEW_EVENTLIST)) return FALSE;
    m_cbObject.SetFont(&m_font);
    m_cbEvent.SetFont(&m_font);

    // BS_AUTOCHECKBOX makes a button toggle itself on a click, so the click handlers have to set
    // the check mark again to match the view's state.
    const DWORD buttonStyle = WS_CHILD | BS_AUTOCHECKBOX | BS_PUSHLIKE | BS_BITMAP;
    auto button = [&](CQSCheckButton& b, int x, BOOL visible, UINT id) {
        const RECT rc = {x, kRowTop, x + kButton, kRowTop + kButton};
        return b.Create(L"", buttonStyle | (visible ? WS_VISIBLE : 0), rc, this, id);
    };
    if (!button(m_btnClose, 11, c && v, IDC_QSVIEW_CLOSE)) return FALSE;
    // The close button covers 11 to 31, and after a gap of 2 the view buttons follow at 33, 53 and
    // 73. Without it they move to the left edge, at 11, 31 and 51.
    if (!button(m_btnEventView, c ? 33 : 11, v, IDC_QSVIEW_EVENTVIEW)) return FALSE;
    if (!button(m_btnObjectView, c ? 53 : 31, v, IDC_QSVIEW_OBJECTVIEW)) return FALSE;
    if (!button(m_btnModuleView, c ? 73 : 51, v, IDC_QSVIEW_MODULEVIEW)) return FALSE;

    // Tips are a help, not a part of the view: their failure does not stop it.
    if (m_toolTip.Create(this, TTS_ALWAYSTIP | TTS_NOPREFIX) && v) {
        if (c) m_toolTip.AddTool(&m_btnClose, viewString(IDS_QSVIEW_TIPCLOSE, L"Close Script View"));
        m_toolTip.AddTool(&m_btnEventView, viewString(IDS_QSVIEW_TIPEVENTVIEW, L"Event View"));
        m_toolTip.AddTool(&m_btnObjectView, viewString(IDS_QSVIEW_TIPOBJECTVIEW, L"Object View"));
        m_toolTip.AddTool(&m_btnModuleView, viewString(IDS_QSVIEW_TIPMODULEVIEW, L"Full Module View"));
        m_toolTip.AddTool(&m_cbObject, viewString(IDS_QSVIEW_TIPOBJECT, L"Object"));
        m_toolTip.AddTool(&m_cbEvent, viewString(IDS_QSVIEW_TIPEVENT, L"Event"));
        m_toolTip.Activate(TRUE);
    }
    return TRUE;
}

// Stretches the lists and the editor to the window, keeping their left and top edges and using the
// lists' distance from the top as the margin on all sides.
void CQSScriptViewBase::RecalcLayout()
{
    // WM_SIZE also arrives while the window is being created, before the child controls exist.
    if (!m_pEdit || !m_pEdit->GetSafeHwnd() || !m_cbObject.GetSafeHwnd()) return;
    CRect client;
    GetClientRect(&client);
    // A window smaller than the minimum is laid out as if it had the minimum size; what does not
    // fit is cut off.
    if (client.Width() < m_rcMinimum.right - m_rcMinimum.left) client.right = client.left + m_rcMinimum.right - m_rcMinimum.left;
    if (client.Height() < m_rcMinimum.bottom - m_rcMinimum.top) client.bottom = client.top + m_rcMinimum.bottom - m_rcMinimum.top;

    CRect object, edit;
    m_cbObject.GetWindowRect(&object);
    ScreenToClient(&object);
    m_pEdit->GetWindowRect(&edit);
    ScreenToClient(&edit);
    const int m = object.top - client.top;
    // The width left for both lists after three margins' worth of space is set aside. With a
    // client width of 400, a margin of 11 and the object list at 101 it is 400 - 22 - 101 = 277:
    // each list gets 138, and the event list runs from 250 to 388.
    const int w = client.right - 2 * m - client.left - object.left;
    // For a drop-down list the height given is that of the box with its list open, not of the
    // closed field.
    m_cbObject.MoveWindow(object.left, object.top, w / 2, kListHeight);
    m_cbEvent.MoveWindow(object.left + w / 2 + m, object.top, w / 2, kListHeight);
    m_pEdit->MoveWindow(edit.left, edit.top, client.right - m - edit.left, client.bottom - m - edit.top);
}

BOOL CQSScriptViewBase::GetTextAttributes(LPCWSTR, int, WORD*)
{
    return FALSE;
}

// Passes the change on to the callback; without one it is dropped.
void CQSScriptViewBase::OnBreakpointChanged(LPCWSTR object, LPCWSTR event, int line, int pos, int procStart, BOOL set)
{
    if (m_pfnBreakpoint) m_pfnBreakpoint(m_pBreakpointContext, object, event, line, pos, procStart, set);
}

// An object without a list of event names adds nothing.
void CQSScriptViewBase::GetDeclaredEvents(const QSOBJECTINFO& object, CStringArray& names)
{
    if (const CStringArray* events = object.GetEvents()) names.Append(*events);
}

// Gives the declared events first and then the procedures that exist in code without being
// declared. On the way it brings bUndeclared up to date, which DrawListItem later reads to choose
// the font.
void CQSScriptViewBase::GetEventList(LPCWSTR object, CStringArray& names)
{
    QSOBJECTINFO record;
    if (LookupObject(object, record)) GetDeclaredEvents(record, names);
    QSOBJECTCODEINFO* code = nullptr;
    for (INT_PTR i = 0; i < m_code.GetSize(); i++)
        if (SameName(m_code[i].sName, object)) {
            code = &m_code[i];
            break;
        }
    if (!code) return;
    // The count is taken before the loop appends anything, so that only declared names are
    // compared. With Click and Move declared and procedures Foo and Move in code, the list becomes
    // Click, Move, Foo, and only Foo is marked undeclared.
    const INT_PTR declared = names.GetSize();
    for (INT_PTR j = 0; j < code->aProcedures.GetSize(); j++) {
        QSEVENTCODEINFO& procedure = code->aProcedures[j];
        BOOL found = FALSE;
        for (INT_PTR k = 0; k < declared && !found; k++) found = SameName(names[k], procedure.sName);
        procedure.bUndeclared = !found;
        if (!found) names.Add(procedure.sName);
    }
}

void CQSScriptViewBase::GetProcedureHeaderFor(CString& out, const QSOBJECTINFO& object, LPCWSTR event)
{
    if (object.nKind == QSOK_EVENTS) {
        const CString marker = m_pFormatter ? m_pFormatter->GetLineComment() : CString();
        // A format text from the resources has to take the same two strings in this order, the
        // comment mark and then the event. With an apostrophe as the mark, the built-in format
        // gives '(Declarations).
        out.Format(viewString(IDS_QSVIEW_HEADER, L"%s%s"), (LPCWSTR)marker, event);
    } else {
        // Stands in for the header of an object kind the base cannot describe.
        out = L"???";
    }
}

void CQSScriptViewBase::BuildForObject(void (CQSScriptViewBase::*build)(CString&, const QSOBJECTINFO&, LPCWSTR),
                                       CString& out, LPCWSTR object, LPCWSTR event)
{
    // Looks the object up by name and calls the builder on its record. A pointer to a virtual
    // member calls the override, so a derived view's version is the one that runs.
    QSOBJECTINFO record;
    if (LookupObject(object, record))
        (this->*build)(out, record, event);
    else
        out = L"???";
}

void CQSScriptViewBase::GetProcedureHeader(CString& out, LPCWSTR object, LPCWSTR event)
{
    BuildForObject(&CQSScriptViewBase::GetProcedureHeaderFor, out, object, event);
}

// FindOrAddProcedure adds the line end, so a new body is a tab, CR and LF, three characters. An
// override that returns anything but white space makes the template count as real code, which is
// then neither dropped nor left out of the stored text.
void CQSScriptViewBase::GetDefaultBody(CString& out, LPCWSTR, LPCWSTR)
{
    out = L"\t";
}

void CQSScriptViewBase::GetProcedureFooterFor(CString& out, const QSOBJECTINFO& object, LPCWSTR event)
{
    if (object.nKind == QSOK_EVENTS) {
        const CString marker = m_pFormatter ? m_pFormatter->GetLineComment() : CString();
        // Takes the comment mark and then the event, as the header does.
        out.Format(viewString(IDS_QSVIEW_ENDOF, L"%sEnd of %s"), (LPCWSTR)marker, event);
    } else if (m_pFormatter) {
        out = m_pFormatter->FormatProcedureEnd(object.sName, event, VT_EMPTY);
    } else {
        // An empty footer gets no line end later either, so the procedure then ends with its body.
        out.Empty();
    }
}

void CQSScriptViewBase::GetProcedureFooter(CString& out, LPCWSTR object, LPCWSTR event)
{
    BuildForObject(&CQSScriptViewBase::GetProcedureFooterFor, out, object, event);
}

void CQSScriptViewBase::FillMemberList(const CString& word, CQSINLINEITEMINFOArray& items, int mode)
{
    // Lists for a word are left to derived views; the base knows only what can stand at the start
    // of an expression.
    if (!word.IsEmpty()) return;
    auto add = [&items](const CString& text, int data) { items.Add(QSMakeInlineItem(text, data)); };
    if (mode == 3) {
        if (!m_pFormatter) return;
        CStringArray words;
        m_pFormatter->GetWords(QSTC_KEYWORD, words);
        for (INT_PTR i = 0; i < words.GetSize(); i++) add(words[i], 3);
    } else if (mode == 0) {
        POSITION pos = m_mapObjects.GetStartPosition();
        CString key;
        QSOBJECTINFO object;
        while (pos) {
            m_mapObjects.GetNextAssoc(pos, key, object);
            // Names known only from code, and objects that are mere lists of event names, have no
            // members that could follow them.
            if ((object.dwFlags & QSOF_CODEONLY) || object.nKind < QSOK_OBJECT) continue;
            // The style flags become bits added to the item kind 1: the first style gives 0x4001,
            // and both styles together give 0xC001.
            int data = (object.dwFlags & QSOF_STYLE1) ? 0x4001 : 1;
            if (object.dwFlags & QSOF_STYLE2) data |= 0x8000;
            add(object.sName, data);
        }
    }
}

void CQSScriptViewBase::GetQuickInfo(CString& out, const CString&, const CString&)
{
    out.Empty();
}

BOOL CQSScriptViewBase::ShowContextHelp(LPCWSTR)
{
    return FALSE;
}

BOOL CQSScriptViewBase::IsListedObject(const QSOBJECTINFO& object)
{
    if (object.dwFlags & QSOF_NOEVENTS) return FALSE;
    return object.nKind == QSOK_EVENTS;
}

BOOL CQSScriptViewBase::OnShowScriptView(BOOL show)
{
    if (!show) {
        // Posted, not sent, so that the click being handled is finished before the parent closes
        // and the view goes with it.
        if (CWnd* parent = GetParent()) parent->PostMessage(WM_CLOSE);
    }
    // FALSE tells OnCloseButton to leave its state as it was.
    return FALSE;
}

// ---------------------------------------------------------------------------------------------
// Non-virtual operations

CiMoxelSedEditCtrl* CQSScriptViewBase::GetEditCtrl()
{
    // The control object can exist long before its window, so settings may be passed to it early.
    // Code that touches text has to test GetSafeHwnd first.
    if (!m_pEdit) CreateEditCtrl();
    return m_pEdit;
}

// The name comes from the item's record, because the list itself holds no strings. It is empty
// without a window or a selection.
CString CQSScriptViewBase::GetSelectedObject() const
{
    if (!m_cbObject.GetSafeHwnd()) return CString();
    const int sel = m_cbObject.GetCurSel();
    const QSLISTITEMINFO* item = sel >= 0 ? itemOf(m_cbObject, sel) : nullptr;
    return item ? item->sName : CString();
}

CString CQSScriptViewBase::GetSelectedEvent() const
{
    if (!m_cbEvent.GetSafeHwnd()) return CString();
    const int sel = m_cbEvent.GetCurSel();
    const QSLISTITEMINFO* item = sel >= 0 ? itemOf(m_cbEvent, sel) : nullptr;
    return item ? item->sName : CString();
}

void CQSScriptViewBase::SetFormatter(CQSFormater* formatter)
{
    // The view and the editor keep this pointer and the view never frees it, so the formatter has
    // to outlive them or be replaced first.
    m_pFormatter = formatter;
    GetEditCtrl()->SetFormatter(formatter);
}

void CQSScriptViewBase::SetTextParser(CQSTextParser* parser)
{
    // Kept by pointer like the formatter, under the same condition.
    m_pTextParser = parser;
    GetEditCtrl()->SetTextParser(parser);
}

void CQSScriptViewBase::SetReadOnly(BOOL readOnly)
{
    m_bReadOnly = readOnly;
    GetEditCtrl()->SetReadOnly(readOnly);
}

void CQSScriptViewBase::SetActivationCallback(QSVIEWACTIVATEPROC fn, INT_PTR context)
{
    m_pfnActivate = fn;
    m_pActivateContext = context;
}

void CQSScriptViewBase::SetNotifyCallback(QSVIEWBREAKPOINTPROC fn, INT_PTR context)
{
    m_pfnBreakpoint = fn;
    m_pBreakpointContext = context;
}

void CQSScriptViewBase::EnableBreakpoints(BOOL enable)
{
    GetEditCtrl()->EnableBreakpoints(enable);
}

BOOL CQSScriptViewBase::AreBreakpointsEnabled()
{
    return GetEditCtrl()->AreBreakpointsEnabled();
}

COLORREF CQSScriptViewBase::GetListItemColor(int kind)
{
    return GetEditCtrl()->GetListItemColor(kind);
}

void CQSScriptViewBase::SetListItemColor(int kind, COLORREF colour)
{
    GetEditCtrl()->SetListItemColor(kind, colour);
}

BOOL CQSScriptViewBase::GetSortByKind()
{
    return GetEditCtrl()->GetSortByKind();
}

void CQSScriptViewBase::SetSortByKind(BOOL sort)
{
    GetEditCtrl()->SetSortByKind(sort);
}

BOOL CQSScriptViewBase::AddObject(LPCWSTR name, const CStringArray* events)
{
    // A null list becomes an empty array, so the payload passed on is never null.
    CStringArray copy;
    if (events) copy.Copy(*events);
    return AddObjectEx(name ? name : (LPCWSTR)viewString(IDS_QSVIEW_GENERAL, QS_GENERAL_OBJECT), QSOK_EVENTS, &copy, 0,
                       0);
}

BOOL CQSScriptViewBase::AddObjectDispatch(LPCWSTR name, IDispatch* dispatch, DWORD flags)
{
    return AddObjectEx(name, QSOK_OBJECT, dispatch, 0, flags);
}

BOOL CQSScriptViewBase::AddObjectFromCmdTarget(LPCWSTR name, CCmdTarget* target, DWORD flags)
{
    // GetIDispatch(FALSE) adds no reference for the caller, so there is nothing to release here.
    IDispatch* dispatch = target ? target->GetIDispatch(FALSE) : nullptr;
    if (!dispatch) return FALSE;
    return AddObjectDispatch(name, dispatch, flags);
}

BOOL CQSScriptViewBase::AddObjectTypeInfo(LPCWSTR name, ITypeInfo* typeInfo, DWORD flags, BOOL isInterface)
{
    return AddObjectEx(name, isInterface ? QSOK_TYPEINFO : QSOK_COCLASS, typeInfo, 0, flags);
}

// The payload is untyped and has to fit the kind: a CStringArray for QSOK_EVENTS, an IDispatch for
// QSOK_OBJECT and an ITypeInfo for the two type kinds.
BOOL CQSScriptViewBase::AddObjectEx(LPCWSTR name, int kind, void* payload, DWORD user, DWORD flags)
{
    QSOBJECTINFO info;
    info.sName = name;
    info.dwFlags = flags;
    info.dwUser = user;
    info.SetPayload(kind, payload);
    return AddObjectInfo(info);
}

// Registers the object or replaces the one of the same name, then adds, updates or removes its
// list entry to match.
BOOL CQSScriptViewBase::AddObjectInfo(const QSOBJECTINFO& info)
{
    m_mapObjects.SetAt(ObjectKey(info.sName), info);
    // bInCode overrides the code-only flag: the records MarkCodeOnlyObjects makes carry both, and
    // have to be listed so that their procedures can be reached.
    const BOOL listed = (!(info.dwFlags & QSOF_CODEONLY) && IsListedObject(info)) || info.bInCode;
    // Without a list window the object is still registered, which is what TRUE reports.
    if (!m_cbObject.GetSafeHwnd()) return TRUE;
    const int index = FindListItem(m_cbObject, info.sName);
    if (!listed) {
        // Deleting the entry sends WM_DELETEITEM, which frees its record.
        if (index >= 0) m_cbObject.DeleteString(index);
    } else if (index >= 0) {
        itemOf(m_cbObject, index)->dwFlags = info.dwFlags;
        m_cbObject.Invalidate();
    } else {
        auto* item = new QSLISTITEMINFO{info.sName, info.dwFlags};
        // The list takes the pointer itself as the item, and from then on the record is freed
        // through WM_DELETEITEM. When the list refuses it, nobody else would free it.
        if (m_cbObject.AddString(reinterpret_cast<LPCWSTR>(item)) < 0) delete item;
    }
    return TRUE;
}

BOOL CQSScriptViewBase::RemoveObject(LPCWSTR name)
{
    if (!m_mapObjects.RemoveKey(ObjectKey(name))) return FALSE;
    if (m_cbObject.GetSafeHwnd()) {
        const int index = FindListItem(m_cbObject, name);
        if (index >= 0) m_cbObject.DeleteString(index);
    }
    return TRUE;
}

BOOL CQSScriptViewBase::LookupObject(LPCWSTR name, QSOBJECTINFO& out) const
{
    // The key has to be made by the same rule as in ObjectKey, or registered objects are not
    // found.
    CString key = name;
    if (!const_cast<CQSScriptViewBase*>(this)->IsCaseSensitive()) key.MakeUpper();
    return m_mapObjects.Lookup(key, out);
}

// ---------------------------------------------------------------------------------------------
// Helpers

CString CQSScriptViewBase::ObjectKey(LPCWSTR name)
{
    CString key = name;
    if (!IsCaseSensitive()) key.MakeUpper();
    return key;
}

// Null counts as the empty name, so the two are equal.
BOOL CQSScriptViewBase::SameName(LPCWSTR a, LPCWSTR b)
{
    if (!a) a = L"";
    if (!b) b = L"";
    return IsCaseSensitive() ? wcscmp(a, b) == 0 : _wcsicmp(a, b) == 0;
}

// Compares the records one by one under the view's own rule for case. The result is -1 when
// nothing matches or the list has no window.
int CQSScriptViewBase::FindListItem(CComboBox& list, LPCWSTR name)
{
    if (!list.GetSafeHwnd()) return -1;
    const int count = list.GetCount();
    for (int i = 0; i < count; i++) {
        const QSLISTITEMINFO* item = itemOf(list, i);
        if (item && SameName(item->sName, name)) return i;
    }
    return -1;
}

void CQSScriptViewBase::SelectListItem(CComboBox& list, LPCWSTR name)
{
    const int index = FindListItem(list, name);
    // Selecting from code sends no selection notification, so bringing the lists in line with the
    // editor does not start another navigation.
    if (index >= 0 && list.GetCurSel() != index) list.SetCurSel(index);
}

// Registers the module's objects that nobody has declared, so that they appear in the object list
// and their code can be opened.
void CQSScriptViewBase::MarkCodeOnlyObjects()
{
    for (INT_PTR i = 0; i < m_code.GetSize(); i++) {
        QSOBJECTINFO record;
        // A registered object keeps its record; only an unknown name gets one made from the code.
        if (LookupObject(m_code[i].sName, record)) continue;
        m_code[i].bCodeOnly = TRUE;
        QSOBJECTINFO info;
        info.sName = m_code[i].sName;
        info.dwFlags = QSOF_CODEONLY;
        info.bInCode = TRUE;
        AddObjectInfo(info);
    }
}

void CQSScriptViewBase::ClearShownMarks()
{
    for (INT_PTR i = 0; i < m_code.GetSize(); i++) {
        QSOBJECTCODEINFO& object = m_code[i];
        object.bShown = FALSE;
        for (INT_PTR j = 0; j < object.aProcedures.GetSize(); j++) object.aProcedures[j].bShown = FALSE;
    }
}

// Adds up the lengths of the shown procedures that come before the one asked for: after two of 30
// and 45 characters it starts at 75. Records are compared by address, so both pointers have to
// point into m_code as it is now. The result is -1 when the procedure is not shown.
int CQSScriptViewBase::ShownOffsetOf(const QSOBJECTCODEINFO* object, const QSEVENTCODEINFO* procedure) const
{
    int offset = 0;
    for (INT_PTR i = 0; i < m_code.GetSize(); i++) {
        const QSOBJECTCODEINFO& o = m_code[i];
        if (!o.bShown) continue;
        for (INT_PTR j = 0; j < o.aProcedures.GetSize(); j++) {
            const QSEVENTCODEINFO& p = o.aProcedures[j];
            if (!p.bShown) continue;
            if (&o == object && &p == procedure) return offset;
            offset += p.GetLength();
        }
    }
    return -1;
}

void CQSScriptViewBase::SetEditorProcedures()
{
    // The editor keeps pointers into m_code: told again after every change of the arrays.
    CiMoxelSedEditCtrl* edit = GetEditCtrl();
    // Counts the objects that are not shown as well, because the editor is told where its text
    // begins in the whole module.
    int moduleOffset = 0;
    QSOBJECTCODEINFO* shownObject = nullptr;
    int shownObjects = 0, objectOffset = 0;
    for (INT_PTR i = 0; i < m_code.GetSize(); i++) {
        QSOBJECTCODEINFO& object = m_code[i];
        if (object.bShown) {
            if (!shownObject) {
                shownObject = &object;
                objectOffset = moduleOffset;
            }
            shownObjects++;
        }
        moduleOffset += object.GetLength();
    }
    if (!shownObject) {
        edit->SetProcedures(nullptr, 0, L"", 0);
    } else if (m_nViewMode == 2) {
        // The module view passes the complete array, which begins at offset 0.
        edit->SetProcedures(m_code.GetData(), (int)m_code.GetSize(), L"", 0);
    } else if (m_nViewMode == 1 || shownObjects > 1) {
        edit->SetProcedures(shownObject, 1, L"", objectOffset);
    } else {
        // For a single procedure the lengths of those before it are added: with the object at 200
        // and two earlier procedures of 40 and 60 characters, the offset is 300.
        int offset = objectOffset;
        for (INT_PTR j = 0; j < shownObject->aProcedures.GetSize(); j++) {
            const QSEVENTCODEINFO& procedure = shownObject->aProcedures[j];
            if (procedure.bShown) {
                edit->SetProcedures(shownObject, 1, procedure.sName, offset);
                return;
            }
            offset += procedure.GetLength();
        }
        // The object is marked but none of its procedures is, so the editor gets nothing to keep
        // in step with.
        edit->SetProcedures(nullptr, 0, L"", 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Procedures

BOOL CQSScriptViewBase::FindOrAddProcedure(LPCWSTR object, LPCWSTR event, QSOBJECTCODEINFO** ppObject,
                                           QSEVENTCODEINFO** ppProcedure, int* pnObjectOffset,
                                           int* pnProcedureOffset, BOOL* pbCreated)
{
    // A read-only view only searches, so a missing procedure leaves p null and the result FALSE.
    // Otherwise a missing procedure is made and filled from the templates.
    const BOOL caseSensitive = IsCaseSensitive();
    QSOBJECTCODEINFO* o = nullptr;
    QSEVENTCODEINFO* p = nullptr;
    const BOOL existed = m_code.FindProcedure(object, event, !m_bReadOnly, caseSensitive, &o, &p, pnObjectOffset,
                                              pnProcedureOffset);
    // FindProcedure returns TRUE only for a procedure that was already there, so FALSE together
    // with a record means it has just been made and is still empty.
    const BOOL created = !existed && p;
    if (created) {
        CString header, body, footer;
        GetProcedureHeader(header, object, event);
        GetDefaultBody(body, object, event);
        GetProcedureFooter(footer, object, event);
        // Line ends go only to texts that are not empty, so a missing header or footer keeps
        // length 0 and adds no stray line.
        if (!header.IsEmpty()) header += L"\r\n";
        body += L"\r\n";
        // The second line end leaves a blank line before the next procedure.
        if (!footer.IsEmpty()) footer += L"\r\n\r\n";
        // The templates are virtual: find the records again in case the arrays moved meanwhile.
        m_code.FindProcedure(object, event, FALSE, caseSensitive, &o, &p, pnObjectOffset, pnProcedureOffset);
        p->sHeader = header;
        p->sBody = body;
        p->sFooter = footer;
        // Marks the text as the view's own, which lets RemoveEmptyProcedures take it away again if
        // nobody edits it.
        p->bCreated = TRUE;
        p->UpdateLengths();
        // The new record counted as zero in the object's totals until now, so its full lengths are
        // added, not a difference.
        o->nBodyTotal += p->nBodyLen;
        o->nHeaderFooterTotal += p->nHeaderLen + p->nFooterLen;
    }
    if (ppObject) *ppObject = o;
    if (ppProcedure) *ppProcedure = p;
    if (pbCreated) *pbCreated = created;
    return p != nullptr;
}

// Copies typed text back into the records. The editor keeps nBodyLen current while the user types,
// but sBody stays old until this runs, so code that reads bodies or rewrites the editor calls it
// first.
void CQSScriptViewBase::UpdateCodeFromEditor()
{
    if (!m_pEdit || !m_pEdit->GetSafeHwnd()) return;
    // Start of the current procedure in the editor text; only shown procedures move it on.
    int offset = 0;
    for (INT_PTR i = 0; i < m_code.GetSize(); i++) {
        QSOBJECTCODEINFO& object = m_code[i];
        if (!object.bShown) continue;
        for (INT_PTR j = 0; j < object.aProcedures.GetSize(); j++) {
            QSEVENTCODEINFO& procedure = object.aProcedures[j];
            if (!procedure.bShown) continue;
            // A procedure counts as edited only when its object is marked too. Only the body is
            // fetched; header and footer keep the text the records have.
            if (object.bChanged && procedure.bChanged) {
                const LONG start = offset + procedure.nHeaderLen;
                procedure.sBody = m_pEdit->GetCharRangeText(CHARRANGE{start, start + procedure.nBodyLen});
                procedure.bChanged = FALSE;
                // Once edited the procedure belongs to the user, and it stays even if its body is
                // blank again.
                procedure.bCreated = FALSE;
            }
            offset += procedure.GetLength();
        }
        object.bChanged = FALSE;
    }
}

void CQSScriptViewBase::RemoveEmptyProcedures()
{
    // With "?" the editor does not hold the module's text yet, so there is nothing that could be
    // taken out of step.
    if (m_sCurObject == L"?") return;
    CiMoxelSedEditCtrl* edit = GetEditCtrl();
    const BOOL hasWindow = edit->GetSafeHwnd() != nullptr;
    BOOL removed = FALSE;
    // Both loops run backwards, so that removing an entry does not shift those still to be
    // visited.
    for (INT_PTR i = m_code.GetSize() - 1; i >= 0; i--) {
        QSOBJECTCODEINFO& object = m_code[i];
        for (INT_PTR j = object.aProcedures.GetSize() - 1; j >= 0; j--) {
            QSEVENTCODEINFO& procedure = object.aProcedures[j];
            // A procedure read from a file stays, empty or not: only the view's own untouched
            // templates go.
            if (!isUntouchedTemplate(procedure)) continue;
            if (procedure.bShown && hasWindow) {
                // The offset has to be found while the record is still in the array and marked as
                // shown.
                const int offset = ShownOffsetOf(&object, &procedure);
                if (offset >= 0) {
                    OwnEdit own(edit);
                    edit->DeleteText(CHARRANGE{offset, offset + procedure.GetLength()});
                }
            }
            // The totals are corrected before RemoveAt, because the reference is no longer valid
            // after it.
            object.nBodyTotal -= procedure.nBodyLen;
            object.nHeaderFooterTotal -= procedure.nHeaderLen + procedure.nFooterLen;
            object.aProcedures.RemoveAt(j);
            removed = TRUE;
        }
        if (object.aProcedures.IsEmpty()) {
            // Copied out first, since RemoveAt destroys the object that holds the name.
            const CString name = object.sName;
            const BOOL codeOnly = object.bCodeOnly;
            m_code.RemoveAt(i);
            // An object known only from its code loses its reason to be listed along with its last
            // procedure.
            if (codeOnly) RemoveObject(name);
        }
    }
    // The arrays have moved, so the editor needs fresh pointers.
    if (removed) SetEditorProcedures();
}

// Makes the procedure if it may, brings the editor's text in line with the view mode and puts the
// caret into the body. Typed text must have been fetched before, because the editor may be
// rewritten from the records.
BOOL CQSScriptViewBase::ShowProcedure(LPCWSTR object, LPCWSTR event, BOOL removeEmpty)
{
    CiMoxelSedEditCtrl* edit = GetEditCtrl();
    if (edit->GetSafeHwnd()) edit->SetSel(0, 0);
    // Has to come before the search below: removing entries would make the pointers and offsets
    // found there worthless.
    if (removeEmpty) RemoveEmptyProcedures();

    QSOBJECTCODEINFO* o = nullptr;
    QSEVENTCODEINFO* p = nullptr;
    int objectOffset = 0, procedureOffset = 0;
    BOOL created = FALSE;
    if (!FindOrAddProcedure(object, event, &o, &p, &objectOffset, &procedureOffset, &created)) return FALSE;

    int position = 0; // the procedure's start in the editor text
    // In the event view the procedure is the whole text, so it starts at 0 and the old text is
    // replaced.
    if (m_nViewMode == 0) {
        ClearShownMarks();
        o->bShown = p->bShown = TRUE;
        SetEditorProcedures();
        {
            OwnEdit own(edit);
            edit->SetText(p->sHeader + p->sBody + p->sFooter);
        }
        m_sCurObject = o->sName;
        m_sCurEvent = p->sName;
    } else if (m_nViewMode == 1) {
        // The object is already in the editor, so only a missing procedure is inserted at its
        // sorted place and the rest of the text is left alone.
        if (SameName(m_sCurObject, o->sName) && o->bShown) {
            if (created || !p->bShown) {
                p->bShown = TRUE;
                SetEditorProcedures();
                {
                    OwnEdit own(edit);
                    edit->InsertText(p->sHeader + p->sBody + p->sFooter, procedureOffset);
                }
            }
        } else {
            // Another object is shown: all its procedures are marked and the text is built anew.
            ClearShownMarks();
            o->bShown = TRUE;
            for (INT_PTR j = 0; j < o->aProcedures.GetSize(); j++) o->aProcedures[j].bShown = TRUE;
            SetEditorProcedures();
            {
                OwnEdit own(edit);
                edit->SetText(CQSScriptText::GetObjectText(*o));
            }
        }
        m_sCurObject = o->sName;
        m_sCurEvent.Empty();
        position = procedureOffset;
    } else {
        // In the module view an empty m_sCurObject means that the whole module is in the editor
        // already, so inserting a missing procedure is enough.
        if (m_sCurObject.IsEmpty()) {
            if (created || !p->bShown) {
                o->bShown = p->bShown = TRUE;
                SetEditorProcedures();
                {
                    OwnEdit own(edit);
                    edit->InsertText(p->sHeader + p->sBody + p->sFooter, objectOffset + procedureOffset);
                }
            }
        } else {
            // Any other value, such as the "?" set after loading, means the editor holds something
            // else, so everything is marked and written once.
            for (INT_PTR i = 0; i < m_code.GetSize(); i++) {
                m_code[i].bShown = TRUE;
                for (INT_PTR j = 0; j < m_code[i].aProcedures.GetSize(); j++) m_code[i].aProcedures[j].bShown = TRUE;
            }
            SetEditorProcedures();
            {
                OwnEdit own(edit);
                edit->SetText(m_code.GetText());
            }
        }
        m_sCurObject.Empty();
        m_sCurEvent.Empty();
        position = objectOffset + procedureOffset;
    }

    // The caret goes just after the body's first character (the indenting tab of a new procedure),
    // but never after a CR, between it and its LF.
    int caret = position + p->nHeaderLen;
    if (p->nBodyLen >= 1) caret++;
    if (edit->GetSafeHwnd()) {
        const CString next = edit->GetCharRangeText(CHARRANGE{caret, caret + 1});
        // With a body of only CR LF the step forward would land between the two, so it is taken
        // back. With a tab before them the next character is CR, and the caret stays after the
        // tab.
        if (next == L"\n") caret--;
        edit->SetSel(caret, caret);
        edit->PostScrollCaret();
    }
    return TRUE;
}

// Settles which object and event to show and then navigates. With exact set it returns FALSE where
// it would otherwise switch to another object or event; without it the nearest thing that can be
// shown is taken.
BOOL CQSScriptViewBase::GotoProcedure(LPCWSTR object, LPCWSTR event, BOOL exact)
{
    // Comes first, because the steps below read the records and may write the editor anew from
    // them.
    UpdateCodeFromEditor();
    CString sObject = object ? object : L"";
    CString sEvent = event ? event : L"";
    if (m_code.IsEmpty() && m_bReadOnly) return FALSE;

    // Only objects of the list can be shown; the list's spelling of the name is used.
    if (!sObject.IsEmpty()) {
        const int index = FindListItem(m_cbObject, sObject);
        // A name missing from the list becomes empty and is then handled as if no object had been
        // asked for.
        sObject = index >= 0 ? itemOf(m_cbObject, index)->sName : CString();
    }
    auto codeObject = [this](const CString& name) -> QSOBJECTCODEINFO* {
        for (INT_PTR i = 0; i < m_code.GetSize(); i++)
            if (SameName(m_code[i].sName, name)) return &m_code[i];
        return nullptr;
    };
    if (!sObject.IsEmpty()) {
        const QSOBJECTCODEINFO* code = codeObject(sObject);
        // A read-only view cannot make a procedure, so an object without code is exchanged for the
        // module's first one.
        if ((!code || code->aProcedures.IsEmpty()) && m_bReadOnly) {
            if (exact || m_code.IsEmpty()) return FALSE;
            sObject = m_code[0].sName;
            sEvent.Empty();
        }
    } else {
        // Without a usable name the first object with code is taken, else the first of the list.
        // The event is cleared, as it was meant for another object.
        if (exact) return FALSE;
        if (!m_code.IsEmpty()) {
            sObject = m_code[0].sName;
        } else {
            if (!m_cbObject.GetSafeHwnd() || m_cbObject.GetCount() == 0) return FALSE;
            sObject = itemOf(m_cbObject, 0)->sName;
        }
        sEvent.Empty();
    }
    if (m_bReadOnly && !codeObject(sObject)) return FALSE;
    // A default event, where one is set, comes before the object's first procedure.
    if (sEvent.IsEmpty() && !m_sDefaultEvent.IsEmpty()) sEvent = m_sDefaultEvent;

    CStringArray names;
    GetEventList(sObject, names);
    if (names.IsEmpty()) return FALSE;
    // This pointer is good only until ShowProcedure, which may add or remove entries of m_code; it
    // is not used after that.
    const QSOBJECTCODEINFO* code = codeObject(sObject);
    auto hasProcedure = [&](const CString& name) {
        if (!code) return FALSE;
        for (INT_PTR j = 0; j < code->aProcedures.GetSize(); j++)
            if (SameName(code->aProcedures[j].sName, name)) return TRUE;
        return FALSE;
    };
    INT_PTR listed = -1;
    for (INT_PTR k = 0; k < names.GetSize() && listed < 0 && !sEvent.IsEmpty(); k++)
        if (SameName(names[k], sEvent)) listed = k;
    // In a read-only view it is not enough that the event is declared: its procedure has to exist.
    if (listed >= 0 && (!m_bReadOnly || hasProcedure(names[listed]))) {
        sEvent = names[listed];
    } else {
        if (exact) return FALSE;
        // The substitute is the object's first procedure. An object without code gets its first
        // listed event, which ShowProcedure then creates, so this is open only to a view that can
        // be written.
        if (code && !code->aProcedures.IsEmpty())
            sEvent = code->aProcedures[0].sName;
        else if (!m_bReadOnly)
            sEvent = names[0];
        else
            return FALSE;
    }

    CiMoxelSedEditCtrl* edit = GetEditCtrl();
    edit->LockRedraw(TRUE);
    const BOOL shown = ShowProcedure(sObject, sEvent, TRUE);
    edit->UnlockRedraw();
    if (shown && m_cbObject.GetSafeHwnd()) {
        SelectListItem(m_cbObject, sObject);
        // The event list is rebuilt before the event is selected, since rebuilding drops the
        // selection. It runs after ShowProcedure so that a procedure just made, or removed, is
        // taken into account.
        FillEventList(sObject);
        SelectListItem(m_cbEvent, sEvent);
    }
    // Reverting therefore goes back to the module as it was at the last navigation, not as it was
    // loaded.
    TakeSnapshot();
    return shown;
}

void CQSScriptViewBase::SetViewMode(int mode)
{
    CQSCheckButton* buttons[3] = {&m_btnEventView, &m_btnObjectView, &m_btnModuleView};
    // Done even when the mode stays the same: the clicked button has toggled itself, and a click
    // on the current mode's button would leave it unchecked.
    for (int i = 0; i < 3; i++)
        if (buttons[i]->GetSafeHwnd()) buttons[i]->SetCheck(i == mode ? BST_CHECKED : BST_UNCHECKED);
    if (mode == m_nViewMode) return;

    CiMoxelSedEditCtrl* edit = GetEditCtrl();
    edit->LockRedraw(TRUE);
    // The typed text is fetched while the bShown marks still describe what the editor holds.
    UpdateCodeFromEditor();
    m_nViewMode = mode;
    const CString object = GetSelectedObject(), event = GetSelectedEvent();
    if (!object.IsEmpty() && !event.IsEmpty()) {
        // Neither empty nor meant to match an object, so ShowProcedure cannot take the text for
        // already shown and builds it anew for the new mode.
        m_sCurObject = m_sCurEvent = L"??";
        // A declared event without a procedure is made even in a read-only view: the mode shows it.
        const BOOL readOnly = m_bReadOnly;
        m_bReadOnly = FALSE;
        ShowProcedure(object, event, FALSE);
        m_bReadOnly = readOnly;
    } else {
        // With nothing selected there is no procedure to go to, so marks and text are cleared
        // together.
        m_sCurObject.Empty();
        m_sCurEvent.Empty();
        ClearShownMarks();
        SetEditorProcedures();
        if (edit->GetSafeHwnd()) {
        OwnEdit own(edit);
        edit->SetText(L"");
    }
    }
    edit->UnlockRedraw();
}

// The line counts from the start of the module, so the whole module has to be in the editor first.
void CQSScriptViewBase::GoToModuleLineColumn(int line, int column)
{
    SetViewMode(2);
    GetEditCtrl()->GoToLine(line, column);
}

void CQSScriptViewBase::OnObjectChosen()
{
    const CString object = GetSelectedObject();
    // Choosing the object that was selected when the list got the focus does not navigate, so the
    // caret keeps its place. No event is named, which leaves the choice to GotoProcedure.
    if (!object.IsEmpty() && object != m_sFocusObject) GotoProcedure(object, nullptr, FALSE);
    m_sFocusObject.Empty();
    if (m_pEdit && m_pEdit->GetSafeHwnd()) m_pEdit->SetFocus();
}

void CQSScriptViewBase::OnEventChosen()
{
    const CString object = GetSelectedObject(), event = GetSelectedEvent();
    // The event was picked from the list, so exact is set: if it cannot be shown, nothing else is
    // opened in its place.
    if (!object.IsEmpty() && !event.IsEmpty() && event != m_sFocusEvent) GotoProcedure(object, event, TRUE);
    m_sFocusEvent.Empty();
    if (m_pEdit && m_pEdit->GetSafeHwnd()) m_pEdit->SetFocus();
}

void CQSScriptViewBase::SyncListsWithCaret()
{
    if (!m_pEdit || !m_pEdit->GetSafeHwnd() || !m_cbObject.GetSafeHwnd()) return;
    // LineIndex(-1) gives the start of the line with the caret, so the position compared below is
    // always the start of a line.
    const int position = m_pEdit->LineIndex(-1);
    // A single procedure is shown, so no offsets are needed to know which one holds the caret.
    if (m_nViewMode == 0) {
        if (GetSelectedEvent() != m_sCurEvent) SelectListItem(m_cbEvent, m_sCurEvent);
        return;
    }
    int offset = 0;
    for (INT_PTR i = 0; i < m_code.GetSize(); i++) {
        const QSOBJECTCODEINFO& object = m_code[i];
        // The editor holds only the current object here, so the others are passed over without
        // adding their length.
        if (m_nViewMode == 1 && !SameName(object.sName, m_sCurObject)) continue;
        // The start belongs to an object and the end to the next one: with lengths of 120 and 80,
        // position 120 is in the second, and position 200 is in neither and leaves the lists as
        // they are.
        if (position < offset || position >= offset + object.GetLength()) {
            offset += object.GetLength();
            continue;
        }
        if (!SameName(GetSelectedObject(), object.sName)) {
            SelectListItem(m_cbObject, object.sName);
            // The events belong to the object, so they are listed anew before one of them can be
            // selected.
            FillEventList(object.sName);
        }
        for (INT_PTR j = 0; j < object.aProcedures.GetSize(); j++) {
            const QSEVENTCODEINFO& procedure = object.aProcedures[j];
            if (position >= offset && position < offset + procedure.GetLength()) {
                if (!SameName(GetSelectedEvent(), procedure.sName)) SelectListItem(m_cbEvent, procedure.sName);
                break;
            }
            offset += procedure.GetLength();
        }
        return;
    }
}

void CQSScriptViewBase::FillEventList(LPCWSTR object)
{
    if (!m_cbEvent.GetSafeHwnd()) return;
    // Emptying the list frees the old records through WM_DELETEITEM.
    m_cbEvent.ResetContent();
    CStringArray names;
    GetEventList(object, names);
    for (INT_PTR i = 0; i < names.GetSize(); i++) {
        auto* item = new QSLISTITEMINFO{names[i], 0};
        // The record passes to the list only if the call succeeds.
        if (m_cbEvent.AddString(reinterpret_cast<LPCWSTR>(item)) < 0) delete item;
    }
}

// The text as the module view shows it, including templates nobody has edited; GetStoredScriptText
// leaves those out.
CString CQSScriptViewBase::GetScriptText()
{
    UpdateCodeFromEditor();
    return m_code.GetText();
}

CString CQSScriptViewBase::GetStoredScriptText()
{
    // Has to run first: a template with unfetched typing gets its text and loses bCreated here,
    // before CodeToStore decides what to leave out.
    UpdateCodeFromEditor();
    return CodeToStore().GetText();
}

// The module as it is saved: without the templates the view made for showing that were never
// edited, so that opening and saving a file changes nothing in it.
CQSScriptText CQSScriptViewBase::CodeToStore() const
{
    CQSScriptText code;
    // The templates are taken out of a copy, so they stay visible in the editor.
    code.Copy(m_code);
    // Backwards for the same reason as in RemoveEmptyProcedures, with the totals kept in step in
    // the same way.
    for (INT_PTR i = code.GetSize() - 1; i >= 0; i--) {
        QSOBJECTCODEINFO& object = code[i];
        for (INT_PTR j = object.aProcedures.GetSize() - 1; j >= 0; j--) {
            const QSEVENTCODEINFO& procedure = object.aProcedures[j];
            if (!isUntouchedTemplate(procedure)) continue;
            object.nBodyTotal -= procedure.nBodyLen;
            object.nHeaderFooterTotal -= procedure.nHeaderLen + procedure.nFooterLen;
            object.aProcedures.RemoveAt(j);
        }
        // An object that held nothing but templates is left out as well.
        if (object.aProcedures.IsEmpty()) code.RemoveAt(i);
    }
    return code;
}

void CQSScriptViewBase::GetBreakpointOffsets(CDWordArray& offsets)
{
    // The offsets count in the text with all templates, as GetScriptText gives it, and not in the
    // stored text.
    m_code.GetBreakpointOffsets(offsets);
}

BOOL CQSScriptViewBase::SetScriptText(LPCWSTR text, CQSTextParser* parser)
{
    // Parsed into a list of its own, so that a text that cannot be parsed leaves the current
    // module as it was.
    CQSScriptText code;
    const BOOL parsed = code.Parse(text, parser);
    if (parsed) LoadCode(code);
    return parsed;
}

// Gives the body without its last line end, together with its line flags. With relative set the
// flags count from the start of the body, not from the header.
BOOL CQSScriptViewBase::GetProcedureCode(LPCWSTR object, LPCWSTR event, CString& code, CQSLINEFLAGSArray* flags,
                                         BOOL relative)
{
    code.Empty();
    if (flags) flags->RemoveAll();
    const CString sObject = object ? CString(object) : viewString(IDS_QSVIEW_GENERAL, QS_GENERAL_OBJECT);
    const CString sEvent = event ? CString(event) : viewString(IDS_QSVIEW_DECLARATIONS, QS_DECLARATIONS_PROCEDURE);
    QSOBJECTCODEINFO* o = nullptr;
    QSEVENTCODEINFO* p = nullptr;
    if (!m_code.FindProcedure(sObject, sEvent, FALSE, IsCaseSensitive(), &o, &p) || !p) return FALSE;
    const int offset = ShownOffsetOf(o, p);
    // Text still being edited is read straight from the editor, since sBody is old. The change
    // marks stay set, so a later UpdateCodeFromEditor still fetches it.
    if (p->bShown && p->bChanged && offset >= 0 && m_pEdit && m_pEdit->GetSafeHwnd()) {
        const LONG start = offset + p->nHeaderLen;
        code = m_pEdit->GetCharRangeText(CHARRANGE{start, start + std::max(0, p->nBodyLen - 2)});
    } else {
        // Takes off the closing CR LF; the lower bound of 0 covers a body shorter than that.
        code = p->sBody.Left(std::max(0, p->sBody.GetLength() - 2));
    }
    // A body of white space counts as no code: the result is FALSE, with an empty text and no
    // flags.
    if (isBlank(code, code.GetLength())) {
        code.Empty();
        return FALSE;
    }
    if (!flags) return TRUE;
    if (!relative) {
        flags->Copy(p->aLineFlags);
        return TRUE;
    }
    // Relative to the body: the header line and its characters are taken off.
    const int lines = headerLines(*p);
    for (INT_PTR i = 0; i < p->aLineFlags.GetSize(); i++) {
        QSLINEFLAGS entry = p->aLineFlags[i];
        if (entry.nLine < lines) continue;
        entry.nLine -= lines;
        entry.nPos -= p->nHeaderLen;
        flags->Add(entry);
    }
    return TRUE;
}

// Replaces a body, making the procedure if needed, and repeats the change in the editor when the
// procedure is on show. The code is expected without a closing line end, because one is added.
BOOL CQSScriptViewBase::SetProcedureCode(LPCWSTR object, LPCWSTR event, LPCWSTR code, const CQSLINEFLAGSArray* flags,
                                         int userValue, BOOL relative)
{
    if (m_bReadOnly) return FALSE;
    // The records have to hold the typed text before one of them is replaced and the editor is
    // possibly written anew.
    UpdateCodeFromEditor();
    const CString sObject = object ? CString(object) : viewString(IDS_QSVIEW_GENERAL, QS_GENERAL_OBJECT);
    const CString sEvent = event ? CString(event) : viewString(IDS_QSVIEW_DECLARATIONS, QS_DECLARATIONS_PROCEDURE);
    QSOBJECTCODEINFO* o = nullptr;
    QSEVENTCODEINFO* p = nullptr;
    int objectOffset = 0, procedureOffset = 0;
    BOOL created = FALSE;
    if (!FindOrAddProcedure(sObject, sEvent, &o, &p, &objectOffset, &procedureOffset, &created)) return FALSE;

    const CString oldBody = p->sBody;
    p->sBody = CString(code ? code : L"") + L"\r\n";
    // Taken before the lengths are computed again: the object's total changes by the difference,
    // so a body that goes from 12 to 20 characters adds 8.
    const int oldLength = p->nBodyLen;
    p->UpdateLengths();
    o->nBodyTotal += p->nBodyLen - oldLength;
    CiMoxelSedEditCtrl* edit = GetEditCtrl();
    const BOOL hasWindow = edit->GetSafeHwnd() != nullptr;

    if (!created && p->bShown && hasWindow) {
        // Whatever the mode, the editor must go on holding the records' text.
        const int offset = ShownOffsetOf(o, p);
        if (offset >= 0) {
            const int start = offset + p->nHeaderLen;
            {
                OwnEdit own(edit);
                // The editor still holds the old body, so its old length says how much to delete.
                edit->DeleteText(CHARRANGE{start, start + oldLength});
            }
            {
                OwnEdit own(edit);
                edit->InsertText(p->sBody, start);
            }
            // The editor and the record agree again, so there is nothing to fetch.
            p->bChanged = FALSE;
        }
    } else if (created && m_sCurObject != L"?" && hasWindow) {
        // A new procedure goes into the editor only when the module or its object is on show. In
        // the event view it stays out until someone navigates to it.
        int at = -1;
        if (m_nViewMode == 2 && m_sCurObject.IsEmpty())
            at = objectOffset + procedureOffset;
        else if (m_nViewMode == 1 && o->bShown && SameName(m_sCurObject, o->sName))
            at = procedureOffset;
        if (at >= 0) {
            // Marked before the editor is told about the records, so that it counts the new text
            // among the shown procedures.
            o->bShown = p->bShown = TRUE;
            SetEditorProcedures();
            {
                OwnEdit own(edit);
                edit->InsertText(p->sHeader + p->sBody + p->sFooter, at);
            }
        }
    }
    // Needed even when nothing was inserted: making a procedure may have moved the arrays the
    // editor points into.
    SetEditorProcedures();
    p->nUserValue = userValue;
    if (flags) {
        if (relative) {
            const int lines = headerLines(*p);
            for (INT_PTR i = 0; i < flags->GetSize(); i++) {
                QSLINEFLAGS entry = (*flags)[i];
                // The reverse of GetProcedureCode: the header's line and characters are added
                // back, so the stored entry counts from the start of the header.
                entry.nLine += lines;
                entry.nPos += p->nHeaderLen;
                p->aLineFlags.Add(entry);
            }
        } else {
            p->aLineFlags.Copy(*flags);
        }
    }
    const CString selObject = GetSelectedObject(), selEvent = GetSelectedEvent();
    // Goes back to what the lists have selected and refreshes them. The navigation may move the
    // arrays, so o and p must not be used after it.
    if (!selObject.IsEmpty() && !selEvent.IsEmpty()) GotoProcedure(selObject, selEvent, FALSE);
    return TRUE;
}

// Hands out a copy with the typed text in it; changing the copy does not change the module.
BOOL CQSScriptViewBase::GetObjectCode(LPCWSTR object, QSOBJECTCODEINFO& out)
{
    UpdateCodeFromEditor();
    for (INT_PTR i = 0; i < m_code.GetSize(); i++)
        if (SameName(m_code[i].sName, object)) {
            out = m_code[i];
            return TRUE;
        }
    return FALSE;
}

void CQSScriptViewBase::GetCode(CQSScriptText& out)
{
    UpdateCodeFromEditor();
    out = m_code;
}

// Replaces the object of the same name or inserts a new one where the sort order wants it.
void CQSScriptViewBase::SetObjectCode(const QSOBJECTCODEINFO& object)
{
    const BOOL caseSensitive = IsCaseSensitive();
    INT_PTR i = 0;
    for (; i < m_code.GetSize(); i++) {
        const int order = caseSensitive ? m_code[i].sName.Compare(object.sName) : m_code[i].sName.CompareNoCase(object.sName);
        if (order == 0) {
            m_code[i] = object;
            SetEditorProcedures();
            return;
        }
        // Stops at the first greater name: with Box and Pen present, Circle goes to index 1. When
        // no name is greater, the index is the size and the object is appended.
        if (order > 0) break;
    }
    m_code.InsertAt(i, object);
    SetEditorProcedures();
}

// Puts the object at the index as given, so keeping the order by name is up to the caller. An
// index past the end grows the array, with empty objects filling the gap.
void CQSScriptViewBase::SetObjectCodeAt(INT_PTR index, const QSOBJECTCODEINFO& object)
{
    m_code.SetAtGrow(index, object);
    SetEditorProcedures();
}

void CQSScriptViewBase::ClearEditor()
{
    CiMoxelSedEditCtrl* edit = GetEditCtrl();
    // The editor lets go of its pointers before the text goes. Callers that empty m_code call this
    // first, so that it never points into freed records.
    edit->SetProcedures(nullptr, 0, L"", 0);
    if (edit->GetSafeHwnd()) {
        OwnEdit own(edit);
        edit->SetText(L"");
    }
}

// Replaces the module by a copy of another one. The argument must not be m_code itself, which is
// emptied before the copying starts.
void CQSScriptViewBase::LoadCode(const CQSScriptText& code)
{
    ClearEditor();
    m_code.RemoveAll();
    for (INT_PTR i = 0; i < code.GetSize(); i++) {
        const INT_PTR at = m_code.Add(code[i]);
        // Nothing of the module is in the editor now.
        QSOBJECTCODEINFO& object = m_code[at];
        // The copied records may carry marks from an earlier display, which would count text that
        // is not in the editor.
        object.bShown = object.bChanged = FALSE;
        for (INT_PTR j = 0; j < object.aProcedures.GetSize(); j++)
            object.aProcedures[j].bShown = object.aProcedures[j].bChanged = FALSE;
    }
    MarkCodeOnlyObjects();
    // Tells ShowProcedure that nothing of this module is on show, so the next navigation writes
    // the full text.
    m_sCurObject = m_sCurEvent = L"?";
    // Without names this goes to the first object, at the default event or its first procedure.
    GotoProcedure(nullptr, nullptr, FALSE);
}

void CQSScriptViewBase::TakeSnapshot()
{
    // Without this the snapshot would miss what was typed since the last fetch.
    UpdateCodeFromEditor();
    m_codeSnapshot = m_code;
    m_bHasSnapshot = TRUE;
}

void CQSScriptViewBase::RevertToSnapshot()
{
    if (!m_bHasSnapshot) return;
    // Loading ends in a navigation that takes a new snapshot over m_codeSnapshot, so the load
    // works from its own copy.
    const CQSScriptText snapshot = m_codeSnapshot;
    LoadCode(snapshot);
}

void CQSScriptViewBase::ClearSnapshot()
{
    m_codeSnapshot.RemoveAll();
    m_bHasSnapshot = FALSE;
}

// Empties everything: snapshot, text, code, registered objects and both lists. ClearObjects has to
// follow if the general object is wanted again.
void CQSScriptViewBase::ResetContents()
{
    ClearSnapshot();
    CiMoxelSedEditCtrl* edit = GetEditCtrl();
    // Comes before m_code is emptied, because the editor points into it.
    edit->SetProcedures(nullptr, 0, L"", 0);
    if (edit->GetSafeHwnd()) {
        {
            OwnEdit own(edit);
            edit->SetText(L"");
        }
        // Otherwise undo could bring back text of a module that no longer exists.
        edit->EmptyUndoBuffer();
    }
    m_code.RemoveAll();
    m_mapObjects.RemoveAll();
    if (m_cbObject.GetSafeHwnd()) m_cbObject.ResetContent();
    if (m_cbEvent.GetSafeHwnd()) m_cbEvent.ResetContent();
    m_sCurObject = m_sCurEvent = L"?";
}

// ---------------------------------------------------------------------------------------------
// CView

BOOL CQSScriptViewBase::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The editor's own commands (edit, find, indent, bookmarks) work while the view has the focus.
    if (m_pEdit && m_pEdit->GetSafeHwnd() && m_pEdit->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CQSScriptViewBase::PreTranslateMessage(MSG* pMsg)
{
    // The tip control sees no mouse messages of the buttons and lists by itself; they have to be
    // passed on before they are dispatched.
    if (m_toolTip.GetSafeHwnd()) m_toolTip.RelayEvent(pMsg);
    return CView::PreTranslateMessage(pMsg);
}

void CQSScriptViewBase::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo)
{
    // CView's version ends printing after one page when the number of pages is not known, so the
    // editor's step comes after it.
    CView::OnPrepareDC(pDC, pInfo);
    if (pInfo && pDC->IsPrinting()) GetEditCtrl()->PreparePrintPage(pDC, pInfo);
}

void CQSScriptViewBase::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    // The window exists by now, so an earlier call that had to return without doing anything is
    // made good here.
    Initialize();
    RecalcLayout();
}

void CQSScriptViewBase::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    // The two negations compare truth values, so any nonzero BOOL counts as active. The callback
    // hears only real changes, even when the framework repeats a state.
    if (!bActivate != !m_bActive) {
        m_bActive = bActivate ? TRUE : FALSE;
        if (m_pfnActivate) m_pfnActivate(m_bActive ? QSVA_ACTIVATE : QSVA_DEACTIVATE, m_pActivateContext, this);
    }
}

void CQSScriptViewBase::OnDraw(CDC*)
{
    // The child controls cover the whole view.
}

BOOL CQSScriptViewBase::OnPreparePrinting(CPrintInfo* pInfo)
{
    return DoPreparePrinting(pInfo);
}

void CQSScriptViewBase::OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo)
{
    GetEditCtrl()->BeginPrinting(pDC, pInfo);
}

void CQSScriptViewBase::OnPrint(CDC* pDC, CPrintInfo* pInfo)
{
    GetEditCtrl()->PrintPage(pDC, pInfo);
}

void CQSScriptViewBase::OnEndPrinting(CDC* pDC, CPrintInfo* pInfo)
{
    GetEditCtrl()->EndPrinting(pDC, pInfo);
}

void CQSScriptViewBase::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        UpdateCodeFromEditor();
        // The same selection as in GetStoredScriptText, so templates nobody edited do not get into
        // the file.
        CodeToStore().Serialize(ar);
        return;
    }
    // The editor's text belongs to the old module: it goes, and the next navigation rebuilds it.
    ClearEditor();
    m_code.RemoveAll();
    // Loaded records carry no view state, so none is marked as shown, which fits the emptied
    // editor.
    m_code.Serialize(ar);
    MarkCodeOnlyObjects();
    // Unlike LoadCode this does not navigate; the mark makes the next navigation write the whole
    // text.
    m_sCurObject = m_sCurEvent = L"?";
}

void CQSScriptViewBase::PostNcDestroy()
{
    // The last moment the callback can be given the view: CView::PostNcDestroy deletes the object.
    if (m_pfnActivate) m_pfnActivate(QSVA_FINALDESTROY, m_pActivateContext, this);
    CView::PostNcDestroy();
}

// ---------------------------------------------------------------------------------------------
// Messages

int CQSScriptViewBase::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CView::OnCreate(lpcs) == -1) return -1;
    // Eight points, as the dialog font of the rest of the program; a character cell of 8 pixels
    // is unreadable in the lists.
    LOGFONTW lf = {};
    {
        CClientDC screen(nullptr);
        // A negative height asks for the size of the characters without the cell's extra space. At
        // 96 dots per inch, 8 points give -11.
        lf.lfHeight = -MulDiv(8, screen.GetDeviceCaps(LOGPIXELSY), 72);
    }
    lf.lfWeight = FW_NORMAL;
    wcscpy_s(lf.lfFaceName, L"MS Sans Serif");
    m_font.CreateFontIndirect(&lf);
    lf.lfWeight = FW_BOLD;
    // Both fonts are made before CreateControls, which gives the normal one to the lists.
    m_fontBold.CreateFontIndirect(&lf);
    // A result of -1 makes the creation of the window fail.
    return CreateControls() ? 0 : -1;
}

void CQSScriptViewBase::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    RecalcLayout();
}

BOOL CQSScriptViewBase::OnEraseBkgnd(CDC* pDC)
{
    CRect rc;
    GetClientRect(&rc);
    pDC->FillSolidRect(&rc, GetSysColor(COLOR_3DFACE));
    // TRUE says the background is done, so the default does not paint over it.
    return TRUE;
}

// The view takes no typing itself and passes the focus on to the editor.
void CQSScriptViewBase::OnSetFocus(CWnd*)
{
    if (m_pEdit && m_pEdit->GetSafeHwnd()) m_pEdit->SetFocus();
}

int CQSScriptViewBase::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message)
{
    if (m_bActivateOnClick) return CView::OnMouseActivate(pDesktopWnd, nHitTest, message);
    // Goes round CView's handling, which would make this the active view of its frame on a click.
    return (int)Default();
}

void CQSScriptViewBase::OnDestroy()
{
    // Called before anything is torn down, while the controls and their text can still be read.
    if (m_pfnActivate) m_pfnActivate(QSVA_DESTROY, m_pActivateContext, this);
    // The lists free their item records as they delete them.
    if (m_cbObject.GetSafeHwnd()) m_cbObject.ResetContent();
    if (m_cbEvent.GetSafeHwnd()) m_cbEvent.ResetContent();
    CView::OnDestroy();
}

// Made from the normal font when first needed. If that fails the normal font is used, so the
// result is never null.
CFont* CQSScriptViewBase::GetItalicFont()
{
    if (!m_fontItalic.GetSafeHandle() && m_font.GetSafeHandle()) {
        LOGFONTW lf = {};
        m_font.GetLogFont(&lf);
        lf.lfItalic = TRUE;
        m_fontItalic.CreateFontIndirect(&lf);
    }
    return m_fontItalic.GetSafeHandle() ? &m_fontItalic : &m_font;
}

void CQSScriptViewBase::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    if (nIDCtl == IDC_QSVIEW_OBJECTLIST || nIDCtl == IDC_QSVIEW_EVENTLIST)
        DrawListItem(lpDrawItemStruct);
    else
        CView::OnDrawItem(nIDCtl, lpDrawItemStruct);
}

void CQSScriptViewBase::DrawListItem(LPDRAWITEMSTRUCT dis)
{
    CComboBox& list = dis->CtlID == IDC_QSVIEW_OBJECTLIST ? m_cbObject : m_cbEvent;
    // Setting the field's height re-lays the box out, which closes an open drop-down list, and the
    // height read back may differ from the one set (frame pixels): set it once per item height.
    const LRESULT itemHeight = list.SendMessage(CB_GETITEMHEIGHT, 0);
    // Entry 0 belongs to the object list and entry 1 to the event list.
    int& fieldSet = m_nListFieldHeight[dis->CtlID == IDC_QSVIEW_OBJECTLIST ? 0 : 1];
    if (itemHeight > 0 && fieldSet != itemHeight && !list.SendMessage(CB_GETDROPPEDSTATE)) {
        fieldSet = (int)itemHeight;
        // Item -1 addresses the closed field of the box, not an entry of its list.
        list.SendMessage(CB_SETITEMHEIGHT, (WPARAM)-1, itemHeight);
    }

    CDC* dc = CDC::FromHandle(dis->hDC);
    const BOOL selected = (dis->itemState & ODS_SELECTED) != 0;
    // An item number of -1 means the box has no selection; there is then no record, and only the
    // empty background is drawn.
    const QSLISTITEMINFO* item = (int)dis->itemID >= 0 ? reinterpret_cast<QSLISTITEMINFO*>(dis->itemData) : nullptr;
    COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    CFont* font = &m_font;
    if (item) {
        // The two style flags choose the colour: both together take entry 2, the first alone entry
        // 0, the second alone entry 1, and neither leaves the window's text colour.
        const DWORD style = item->dwFlags & (QSOF_STYLE1 | QSOF_STYLE2);
        if (style == (QSOF_STYLE1 | QSOF_STYLE2))
            text = GetListItemColor(2);
        else if (style == QSOF_STYLE1)
            text = GetListItemColor(0);
        else if (style == QSOF_STYLE2)
            text = GetListItemColor(1);
        // Bold: the object or procedure has code; italic: known only from code or undeclared.
        if (dis->CtlID == IDC_QSVIEW_OBJECTLIST) {
            for (INT_PTR i = 0; i < m_code.GetSize(); i++)
                if (SameName(m_code[i].sName, item->sName)) {
                    font = m_code[i].bCodeOnly ? GetItalicFont() : &m_fontBold;
                    break;
                }
        } else {
            // The event list belongs to the selected object, so its names are looked up among that
            // object's procedures only.
            const CString object = GetSelectedObject();
            for (INT_PTR i = 0; i < m_code.GetSize(); i++) {
                if (!SameName(m_code[i].sName, object)) continue;
                const CQSEVENTCODEINFOArray& procedures = m_code[i].aProcedures;
                for (INT_PTR j = 0; j < procedures.GetSize(); j++)
                    if (SameName(procedures[j].sName, item->sName)) {
                        // bUndeclared dates from the last GetEventList for this object, which also
                        // filled the list being drawn.
                        font = procedures[j].bUndeclared ? GetItalicFont() : &m_fontBold;
                        break;
                    }
                break;
            }
        }
    }
    CFont* oldFont = dc->SelectObject(font);
    if (selected && item) {
        dc->SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
        dc->SetBkColor(GetSysColor(COLOR_HIGHLIGHT));
    } else {
        dc->SetTextColor(text);
        dc->SetBkColor(GetSysColor(COLOR_WINDOW));
    }
    const CString name = item ? item->sName : CString();
    // ETO_OPAQUE fills the whole rectangle with the background colour, so the old content needs no
    // erasing of its own.
    dc->ExtTextOut(dis->rcItem.left + 1, dis->rcItem.top + 1, ETO_OPAQUE, &dis->rcItem, name, nullptr);
    if (dis->itemState & ODS_FOCUS) dc->DrawFocusRect(&dis->rcItem);
    // The device context belongs to the sender of the message and has to get its own font back.
    dc->SelectObject(oldFont);
}

// Gives the sorted lists their order, since they hold pointers and no strings. The result has to
// be -1, 0 or 1.
LRESULT CQSScriptViewBase::OnCompareItem(WPARAM wParam, LPARAM lParam)
{
    const auto* cis = reinterpret_cast<const COMPAREITEMSTRUCT*>(lParam);
    if (wParam != IDC_QSVIEW_OBJECTLIST && wParam != IDC_QSVIEW_EVENTLIST) return Default();
    const auto* a = reinterpret_cast<const QSLISTITEMINFO*>(cis->itemData1);
    const auto* b = reinterpret_cast<const QSLISTITEMINFO*>(cis->itemData2);
    if (!a || !b) return 0;
    if (m_pEdit && m_pEdit->GetSortByKind()) {
        // When sorting by kind, the two bits kept by the mask come first, in the order 0, 2, 4, 6;
        // names decide only within one group.
        const DWORD ka = a->dwFlags & 6, kb = b->dwFlags & 6;
        if (ka != kb) return ka < kb ? -1 : 1;
    }
    // Case is ignored here even in a view where names differ by case, so two such names count as
    // equal in the order.
    const int order = _wcsicmp(a->sName, b->sName);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

LRESULT CQSScriptViewBase::OnDeleteItem(WPARAM wParam, LPARAM lParam)
{
    const auto* dis = reinterpret_cast<const DELETEITEMSTRUCT*>(lParam);
    if (wParam != IDC_QSVIEW_OBJECTLIST && wParam != IDC_QSVIEW_EVENTLIST) return Default();
    // The counterpart of the new in AddObjectInfo and FillEventList. DeleteString and ResetContent
    // both lead here, so listed records must not be freed anywhere else.
    delete reinterpret_cast<QSLISTITEMINFO*>(dis->itemData);
    return TRUE;
}

LRESULT CQSScriptViewBase::OnCaretMoved(WPARAM, LPARAM)
{
    SyncListsWithCaret();
    return 0;
}

// Remembers what was selected before the user opens a list; OnObjectChosen and OnEventChosen
// compare the new choice with it.
void CQSScriptViewBase::OnListSetFocus()
{
    m_sFocusObject = GetSelectedObject();
    m_sFocusEvent = GetSelectedEvent();
}

void CQSScriptViewBase::OnObjectSelEndOk()
{
    OnObjectChosen();
}

void CQSScriptViewBase::OnEventSelEndOk()
{
    OnEventChosen();
}

void CQSScriptViewBase::OnCloseButton()
{
    // The state changes only when OnShowScriptView agrees. The base answers FALSE, so there the
    // state stays as it was.
    if (OnShowScriptView(!m_bScriptViewShown)) m_bScriptViewShown = !m_bScriptViewShown;
    // The button has toggled itself on the click and is set back to the real state.
    m_btnClose.SetCheck(m_bScriptViewShown ? BST_CHECKED : BST_UNCHECKED);
}

void CQSScriptViewBase::OnEventView()
{
    SetViewMode(0);
}

void CQSScriptViewBase::OnObjectView()
{
    SetViewMode(1);
}

void CQSScriptViewBase::OnModuleView()
{
    SetViewMode(2);
}

void CQSScriptViewBase::OnRevert()
{
    if (m_bHasSnapshot) RevertToSnapshot();
}

void CQSScriptViewBase::OnUpdateRevert(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_bHasSnapshot);
}

void CQSScriptViewBase::OnCheckSyntax()
{
    CheckCurrentSyntax();
}

void CQSScriptViewBase::OnUpdateCheckSyntax(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
}

void CQSScriptViewBase::OnUpdateNewWindow(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(FALSE);
}
