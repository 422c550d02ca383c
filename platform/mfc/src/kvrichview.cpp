// CRichEditView: a view whose window is a rich edit control, with the standard edit commands.
#include "kvafx.h"
#include "kvrichview.h"

IMPLEMENT_DYNCREATE(CRichEditView, CView)

BEGIN_MESSAGE_MAP(CRichEditView, CView)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_MESSAGE(WM_SETFONT, &CRichEditView::OnSetFontMessage)
    ON_COMMAND(ID_EDIT_CUT, &CRichEditView::OnEditCut)
    ON_COMMAND(ID_EDIT_COPY, &CRichEditView::OnEditCopy)
    ON_COMMAND(ID_EDIT_PASTE, &CRichEditView::OnEditPaste)
    ON_COMMAND(ID_EDIT_CLEAR, &CRichEditView::OnEditClear)
    ON_COMMAND(ID_EDIT_SELECT_ALL, &CRichEditView::OnEditSelectAll)
    ON_COMMAND(ID_EDIT_UNDO, &CRichEditView::OnEditUndo)
    ON_COMMAND(ID_EDIT_REDO, &CRichEditView::OnEditRedo)
    ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, &CRichEditView::OnUpdateNeedSel)
    ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, &CRichEditView::OnUpdateNeedSel)
    ON_UPDATE_COMMAND_UI(ID_EDIT_CLEAR, &CRichEditView::OnUpdateNeedSel)
    ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, &CRichEditView::OnUpdateNeedClip)
    ON_UPDATE_COMMAND_UI(ID_EDIT_SELECT_ALL, &CRichEditView::OnUpdateNeedText)
    ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, &CRichEditView::OnUpdateEditUndo)
    ON_UPDATE_COMMAND_UI(ID_EDIT_REDO, &CRichEditView::OnUpdateEditRedo)
END_MESSAGE_MAP()

namespace {

// Text documents (drawing patches) run to many megabytes; the control's default stops typing and
// pasting at 64K characters.
constexpr long kTextLimit = 0x7FFFFFFE;

} // namespace

CRichEditView::CRichEditView() : m_nWordWrap(WrapToWindow)
{
}

CRichEditView::~CRichEditView()
{
    // The handle may be reused by another window by now; the proxy must not touch it.
    m_ctrl.m_hWnd = nullptr;
}

CRichEditCtrl& CRichEditView::GetRichEditCtrl() const
{
    m_ctrl.m_hWnd = m_hWnd;
    return m_ctrl;
}

BOOL CRichEditView::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!AfxInitRichEdit5()) return FALSE;
    cs.lpszClass = MSFTEDIT_CLASS;
    cs.style |= WS_HSCROLL | WS_VSCROLL | ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_MULTILINE | ES_NOHIDESEL | ES_WANTRETURN;
    return CView::PreCreateWindow(cs);
}

int CRichEditView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CView::OnCreate(lpcs) == -1) return -1;
    CRichEditCtrl& ctrl = GetRichEditCtrl();
    ctrl.LimitText(kTextLimit);
    ctrl.SetEventMask(ctrl.GetEventMask() | ENM_CHANGE);
    WrapChanged();
    return 0;
}

void CRichEditView::OnPaint()
{
    // The control paints itself; CView's painting through OnDraw would hide it.
    Default();
}

LRESULT CRichEditView::OnSetFontMessage(WPARAM, LPARAM)
{
    // The font is set-up, not an edit: a view that had nothing to undo still has nothing (some
    // controls record the change, and undoing it would mark the document modified).
    CRichEditCtrl& ctrl = GetRichEditCtrl();
    const bool couldUndo = ctrl.CanUndo() != FALSE;
    LRESULT result = Default();
    const bool canUndoNow = ::SendMessageW(m_hWnd, EM_CANUNDO, 0, 0) != 0; // the message may have added a step
    if (!couldUndo && canUndoNow) ctrl.EmptyUndoBuffer();
    return result;
}

void CRichEditView::WrapChanged()
{
    if (!m_hWnd) return;
    if (m_nWordWrap == WrapToTargetDevice) {
        ::OutputDebugStringW(L"CRichEditView: WrapToTargetDevice is not supported; lines wrap at the window\n");
    }
    // Width 1 with no device: no wrapping; width 0: wrap at the window's width.
    GetRichEditCtrl().SetTargetDevice(nullptr, m_nWordWrap == WrapNone ? 1 : 0);
}

void CRichEditView::OnEditCut() { GetRichEditCtrl().Cut(); }
void CRichEditView::OnEditCopy() { GetRichEditCtrl().Copy(); }
void CRichEditView::OnEditPaste() { GetRichEditCtrl().Paste(); }
void CRichEditView::OnEditClear() { GetRichEditCtrl().Clear(); }
void CRichEditView::OnEditSelectAll()
{
    // Up to the last character: with the control's final paragraph mark selected, a copy would
    // paste back as an extra line end.
    CRichEditCtrl& ctrl = GetRichEditCtrl();
    ctrl.SetSel(0, ctrl.GetTextLengthEx(GTL_NUMCHARS | GTL_PRECISE));
}
void CRichEditView::OnEditUndo() { GetRichEditCtrl().Undo(); }
void CRichEditView::OnEditRedo() { GetRichEditCtrl().Redo(); }

void CRichEditView::OnUpdateNeedSel(CCmdUI* pCmdUI)
{
    CHARRANGE cr;
    GetRichEditCtrl().GetSel(cr);
    pCmdUI->Enable(cr.cpMin != cr.cpMax);
}

void CRichEditView::OnUpdateNeedClip(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(GetRichEditCtrl().CanPaste());
}

void CRichEditView::OnUpdateNeedText(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(GetRichEditCtrl().GetTextLength() != 0);
}

void CRichEditView::OnUpdateEditUndo(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(GetRichEditCtrl().CanUndo());
}

void CRichEditView::OnUpdateEditRedo(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(GetRichEditCtrl().CanRedo());
}
