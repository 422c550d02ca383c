/*
 * Turns a rich edit control into a code editor with syntax colours, its own undo list and
 * block-comment tracking. OnProtected sees an edit before it happens, notes its kind and range and
 * records an undo step; OnChange then shifts the comment markers, pairs them again, recolours the
 * touched lines and reports the change. InsertText and DeleteText go through the same later steps
 * themselves. The order matters, because ColorRange relies on current marker positions and states.
 * Flags such as m_bColoring and m_bOwnChange, set for a scope, keep the control's own work from
 * being taken for typing.
 */
#include "QSEditCtrl.h"
#include "QSEditCtrlCommand.h"
#include "RchGlobalParams.h"

#include "CiMoxelPropDesc.h"

#include <algorithm>
#include <new>
#include <vector>

IMPLEMENT_DYNAMIC(CQSEditCtrl, CRchRichEditCtrl)

namespace {

// Process-wide default colour table; every new control copies it.
const QSCOLORENTRY kQeDefaultColors[CQSEditCtrl::kColorCount] = {
    {0x000000, FALSE, FALSE}, {0x800000, FALSE, FALSE}, {0x008000, FALSE, FALSE}, {0x000080, FALSE, FALSE},
    {0x800080, FALSE, FALSE}, {0x000000, FALSE, FALSE}, {0x000000, TRUE, FALSE},  {0x800000, FALSE, FALSE},
    {0x800000, FALSE, FALSE}, {0x808000, FALSE, FALSE}, {0x800000, FALSE, FALSE}};

// Token class bits in the order they are tested, each with its colour entry.
const struct {
    // The first matching bit wins: a class with both the keyword and the comment bit gets the
    // keyword's entry 1.
    WORD bit;
    int entry;
} kQeClassOrder[] = {{QSTC_KEYWORD, 1},  {QSTC_COMMENT, 2},  {QSTC_OPERATOR, 5},     {QSTC_NUMBER, 4},
                     {QSTC_STRING, 3},   {QSTC_CONSTANT, 6}, {QSTC_FUNCTION, 7},     {QSTC_PREPROCESSOR, 8},
                     {QSTC_FORMULA, 9},  {QSTC_USER2, 10}};

// Classes whose words the formatter may correct the case of.
constexpr WORD kQeCaseClasses = 0x1F09;

// Shared by the process: a new control starts with a copy, so SetLastMargins affects later
// controls and not those that already exist.
RECT g_qeLastMargins = {720, 720, 720, 720};

// The default editor font until the editor font setting names another.
CString g_qeDefaultFace = L"Consolas";
// A negative LOGFONT height asks for the character height without internal leading.
int g_qeDefaultHeight = -13;

// ON_REGISTERED_MESSAGE stores the address of a variable, so the message number needs one that
// outlives the map.
const UINT g_qeFindMessage = CQSEditCtrl::GetFindMessage();

int qeColorEntryOf(WORD wordClass)
{
    for (const auto& c : kQeClassOrder)
        if (wordClass & c.bit) return c.entry;
    // No known bit means plain text, which is entry 0.
    return 0;
}

CHARRANGE qeNormalised(CHARRANGE r)
{
    if (r.cpMin > r.cpMax) std::swap(r.cpMin, r.cpMax);
    return r;
}

bool qeIsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Sets a flag for a scope and puts the old value back on the way out, exceptions included.
class qeFlagScope {
public:
    // The flag is held by reference and must outlive the scope. Nested scopes on one flag unwind
    // in reverse order, each putting back the value it found.
    qeFlagScope(BOOL& flag, BOOL value) : m_flag(flag), m_old(flag) { m_flag = value; }
    ~qeFlagScope() { m_flag = m_old; }
    // A copy would put the old value back a second time, at the wrong moment.
    qeFlagScope(const qeFlagScope&) = delete;
    qeFlagScope& operator=(const qeFlagScope&) = delete;

private:
    BOOL& m_flag;
    BOOL m_old;
};

// Splits "face,height" (a comma after at least one character); false otherwise.
bool qeSplitFontSetting(const CString& setting, CString& face, int& height)
{
    const int comma = setting.Find(L',');
    // A comma in first place would leave the face name empty, so such a setting is rejected.
    if (comma < 1) return false;
    face = setting.Left(comma);
    // wcstoul accepts a minus sign and wraps, and the cast to int brings the negative value back:
    // "Consolas,-13" gives the height -13. Base 0 also admits hexadecimal.
    height = (int)wcstoul(setting.Mid(comma + 1), nullptr, 0);
    return true;
}

int qeScreenCaps(int index)
{
    // Without a screen DC, or with a useless answer, 96 dots per inch are assumed, so callers may
    // divide by the result.
    HDC screen = ::GetDC(nullptr);
    const int value = screen ? ::GetDeviceCaps(screen, index) : 96;
    if (screen) ::ReleaseDC(nullptr, screen);
    return value > 0 ? value : 96;
}

// The high bit means that the key is down. GetKeyState gives the state as of the message being
// handled, so a key released since then still counts.
bool qeKeyDown(int key) { return (::GetKeyState(key) & 0x8000) != 0; }

} // namespace

// EN_CHANGE, EN_PROTECTED and EN_SELCHANGE go to the parent window and are reflected back here.
// Undo and redo have no entry in this map because OnCmdMsg takes them before it is searched.
BEGIN_MESSAGE_MAP(CQSEditCtrl, CRchRichEditCtrl)
    ON_WM_CHAR()
    ON_WM_KEYDOWN()
    ON_WM_GETDLGCODE()
    ON_WM_ERASEBKGND()
    ON_WM_KILLFOCUS()
    ON_WM_SETFOCUS()
    ON_WM_RBUTTONDOWN()
    ON_WM_CONTEXTMENU()
    ON_CONTROL_REFLECT(EN_CHANGE, &CQSEditCtrl::OnChange)
    ON_NOTIFY_REFLECT(EN_PROTECTED, &CQSEditCtrl::OnProtected)
    ON_NOTIFY_REFLECT(EN_SELCHANGE, &CQSEditCtrl::OnSelChange)
    ON_COMMAND(ID_EDIT_PASTE, &CQSEditCtrl::OnEditPaste)
    ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, &CQSEditCtrl::OnUpdateNeedSel)
    ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, &CQSEditCtrl::OnUpdateNeedSel)
    ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, &CQSEditCtrl::OnUpdateEditPaste)
    ON_COMMAND(ID_EDIT_FIND, &CQSEditCtrl::OnEditFind)
    ON_COMMAND(ID_EDIT_REPLACE, &CQSEditCtrl::OnEditReplace)
    ON_COMMAND(ID_EDIT_REPEAT, &CQSEditCtrl::OnEditRepeat)
    ON_UPDATE_COMMAND_UI(ID_EDIT_FIND, &CQSEditCtrl::OnUpdateNeedText)
    ON_UPDATE_COMMAND_UI(ID_EDIT_REPLACE, &CQSEditCtrl::OnUpdateNeedText)
    ON_UPDATE_COMMAND_UI(ID_EDIT_REPEAT, &CQSEditCtrl::OnUpdateEditRepeat)
    ON_COMMAND(ID_QSEDIT_INDENT, &CQSEditCtrl::OnIndent)
    ON_COMMAND(ID_QSEDIT_OUTDENT, &CQSEditCtrl::OnOutdent)
    ON_COMMAND(ID_QSEDIT_COMMENT, &CQSEditCtrl::OnComment)
    ON_COMMAND(ID_QSEDIT_UNCOMMENT, &CQSEditCtrl::OnUncomment)
    ON_COMMAND(ID_QSEDIT_OPTIONS, &CQSEditCtrl::OnOptions)
    ON_UPDATE_COMMAND_UI(ID_QSEDIT_INDENT, &CQSEditCtrl::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(ID_QSEDIT_OUTDENT, &CQSEditCtrl::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(ID_QSEDIT_COMMENT, &CQSEditCtrl::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(ID_QSEDIT_UNCOMMENT, &CQSEditCtrl::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(ID_QSEDIT_OPTIONS, &CQSEditCtrl::OnUpdateAlways)
    ON_COMMAND(ID_FILE_PAGE_SETUP, &CQSEditCtrl::OnFilePageSetup)
    ON_REGISTERED_MESSAGE(g_qeFindMessage, &CQSEditCtrl::OnFindMessage)
END_MESSAGE_MAP()

// ---------------------------------------------------------------------------------------------
// Construction and settings

CQSEditCtrl::CQSEditCtrl() : m_rcMargins(g_qeLastMargins)
{
    // Each control owns its colour table, so SetColor on one leaves the others alone. The format
    // structures carry their size because rich edit tells their version by it.
    std::copy(std::begin(kQeDefaultColors), std::end(kQeDefaultColors), m_colors);
    m_cfDefault.cbSize = sizeof(m_cfDefault);
    m_pf.cbSize = sizeof(m_pf);
}

CQSEditCtrl::~CQSEditCtrl() = default;

// The entries are COLORREF values with red in the low byte: 0x800000 is dark blue and 0x000080
// dark red.
const QSCOLORENTRY* CQSEditCtrl::GetDefaultColors() { return kQeDefaultColors; }

UINT CQSEditCtrl::GetFindMessage()
{
    // The system hands out the same number for the same string, so registering once per process is
    // enough.
    static const UINT message = ::RegisterWindowMessageW(L"Korvane.CodeEdit.FindReplace");
    return message;
}

RECT CQSEditCtrl::GetLastMargins() { return g_qeLastMargins; }

void CQSEditCtrl::SetLastMargins(const RECT& margins) { g_qeLastMargins = margins; }

BOOL CQSEditCtrl::InitControl(BOOL readProfile)
{
    // Without this mask the control would send none of the three notifications on which edit
    // tracking and the caret display depend.
    SetEventMask(ENM_CHANGE | ENM_SELCHANGE | ENM_PROTECTED);
    if (!readProfile || !ReadSettings()) SetDefaults();
    // An identifier set before this call is kept; otherwise the default one supplies both the
    // accelerators and the context menu.
    if (m_resourceId == 0) SetAccelerators(IDR_QSEDIT_CONTEXT);
    return TRUE;
}

void CQSEditCtrl::SetAccelerators(UINT id)
{
    // The same identifier names the menu that ShowContextMenu loads. With 0 there are neither
    // accelerators nor a context menu.
    m_resourceId = id;
    if (m_accel) ::DestroyAcceleratorTable(m_accel);
    m_accel = nullptr;
    if (id) LoadAccelerators(MAKEINTRESOURCEW(id));
}

void CQSEditCtrl::GetColor(int index, COLORREF& color, BOOL& bold, BOOL& italic) const
{
    // An index outside the table reads as plain black.
    if (index < 0 || index >= kColorCount) {
        color = 0;
        bold = italic = FALSE;
        return;
    }
    color = m_colors[index].crColor;
    bold = m_colors[index].bBold;
    italic = m_colors[index].bItalic;
}

void CQSEditCtrl::SetColor(int index, COLORREF color, BOOL bold, BOOL italic)
{
    if (index < 0 || index >= kColorCount) return;
    // Only the table changes. Text already coloured keeps its look until it is coloured again, for
    // example by ReformatAll.
    m_colors[index] = {color, bold ? TRUE : FALSE, italic ? TRUE : FALSE};
}

int CQSEditCtrl::GetCharHeight() const
{
    TEXTMETRICW tm{};
    HDC screen = ::GetDC(nullptr);
    if (!screen) return 0;
    // Before InitControl has made a font, the measure is that of the DC's own font. A font that
    // was selected has to be taken out again before the DC is released.
    HGDIOBJ old = m_font.GetSafeHandle() ? ::SelectObject(screen, m_font.GetSafeHandle()) : nullptr;
    ::GetTextMetricsW(screen, &tm);
    if (old) ::SelectObject(screen, old);
    ::ReleaseDC(nullptr, screen);
    return tm.tmHeight;
}

void CQSEditCtrl::SetEditFont(LPCWSTR face, int height)
{
    CString settingFace;
    int settingHeight = 0;
    // The setting is read again at each call and replaces the process-wide default, but a face or
    // height passed in still wins over it.
    if (AfxGetApp() && qeSplitFontSetting(gMoxelFontFH(), settingFace, settingHeight)) {
        g_qeDefaultFace = settingFace;
        g_qeDefaultHeight = settingHeight;
    }
    if (!face) face = g_qeDefaultFace;
    if (height == 0) height = g_qeDefaultHeight;

    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = m_colors[0].bBold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = m_colors[0].bItalic ? TRUE : FALSE;
    // The editor lays text out in uniform width: a face the machine lacks must fall back to a
    // monospaced one, not to the mapper's proportional default, whose glyphs would overlap.
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    // The structure was zeroed and one character is left over, so even a name that is too long
    // ends in a terminator.
    wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    CFont font;
    // When no font can be made, the old one and all formats stay as they are.
    if (!font.CreateFontIndirect(&lf)) return;
    m_font.DeleteObject();
    m_font.Attach(font.Detach());

    CHARFORMATW& cf = m_cfDefault;
    cf = CHARFORMATW{};
    cf.cbSize = sizeof(cf);
    cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED | CFM_LINK | CFM_SIZE |
                CFM_COLOR | CFM_FACE | CFM_OFFSET;
    // Protecting all text is what makes the control ask through EN_PROTECTED before a change;
    // without this effect OnProtected would not see the edits.
    cf.dwEffects = CFE_PROTECTED | (m_colors[0].bBold ? CFE_BOLD : 0) | (m_colors[0].bItalic ? CFE_ITALIC : 0);
    cf.bCharSet = 1;
    cf.bPitchAndFamily = lf.lfPitchAndFamily;
    wcsncpy(cf.szFaceName, lf.lfFaceName, LF_FACESIZE - 1);
    // The character format counts in twips, 1440 to the inch, and wants a positive height: -13
    // pixels at 96 dots per inch give 13 * 1440 / 96 = 195.
    cf.yHeight = MulDiv(-lf.lfHeight, 1440, qeScreenCaps(LOGPIXELSY));
    cf.yOffset = 0;
    cf.crTextColor = m_colors[0].crColor;
    {
        // OnProtected and OnChange return at once while this flag is set, so formatting is not
        // recorded as an edit.
        qeFlagScope coloring(m_bColoring, TRUE);
        CRchChange change(*this);
        m_block.SetDefaultCharFormat(cf);
        if (m_block.GetTextLength() > 0) {
            // Colours and bold of the tokens stay.
            CHARFORMATW all = cf;
            all.dwMask &= ~(CFM_COLOR | CFM_BOLD);
            m_block.SetCharFormat(all, 0, -1);
        }
    }
    const int tabs = m_nTabSize;
    // The tab width depends on the new font, but SetTabSize ignores an unchanged size; the 0 makes
    // it compute the stops again.
    m_nTabSize = 0;
    SetTabSize(tabs);
}

BOOL CQSEditCtrl::SetTabSize(int size)
{
    // The size already in use counts as no change and returns FALSE, as one outside the range
    // does.
    if (size < 0 || size > kMaxTabSize || size == m_nTabSize) return FALSE;
    m_nTabSize = size;
    TEXTMETRICW tm{};
    HDC screen = ::GetDC(nullptr);
    if (screen) {
        HGDIOBJ old = m_font.GetSafeHandle() ? ::SelectObject(screen, m_font.GetSafeHandle()) : nullptr;
        ::GetTextMetricsW(screen, &tm);
        if (old) ::SelectObject(screen, old);
        ::ReleaseDC(nullptr, screen);
    }
    // Four columns of a font 7 pixels wide on average, at 96 dots per inch, give 28 * 1440 / 96 =
    // 420 twips, so the stops lie at 420, 840 and so on.
    m_nTabWidth = MulDiv(tm.tmAveCharWidth * size, 1440, qeScreenCaps(LOGPIXELSX));
    m_pf = PARAFORMAT{};
    m_pf.cbSize = sizeof(m_pf);
    m_pf.dwMask = PFM_TABSTOPS | PFM_ALIGNMENT | PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_OFFSET;
    m_pf.wAlignment = PFA_LEFT;
    m_pf.cTabCount = MAX_TAB_STOPS;
    for (int i = 0; i < MAX_TAB_STOPS; i++) m_pf.rgxTabs[i] = m_nTabWidth * (i + 1);
    // A width of 0, from a size of 0 or a missing screen DC, leaves the paragraphs as they are.
    if (m_nTabWidth > 0) {
        qeFlagScope coloring(m_bColoring, TRUE);
        CRchChange change(*this);
        // Anchor and caret are saved instead of start and end, so a selection made backwards keeps
        // its direction.
        int anchor = m_block.GetAnchor(), caret = m_block.GetCaret();
        m_block.SetParaFormat(m_pf, 0, -1);
        m_block.SetSel(anchor, caret);
    }
    return TRUE;
}

// Only the pointer is set: colours and comment markers stay those of the previous formatter until
// SetText or ReformatAll builds them anew. Null is allowed; the functions below then give neutral
// answers.
void CQSEditCtrl::SetFormatter(CQSFormater* formatter) { m_pFormatter = formatter; }

// ---------------------------------------------------------------------------------------------
// Formatter access

CString CQSEditCtrl::GetLineComment() { return m_pFormatter ? m_pFormatter->GetLineComment() : CString(L"?"); }

BOOL CQSEditCtrl::ParseLine(LPCWSTR text, int length, WORD* classes)
{
    // FALSE makes ColorRange paint the range as plain text.
    return m_pFormatter ? m_pFormatter->ParseLine(text, length, classes) : FALSE;
}

void CQSEditCtrl::FindCommentMarkers(LPCWSTR text, int length, CQSMLCOMMENTPOSArray& out)
{
    if (m_pFormatter) m_pFormatter->FindCommentMarkers(text, length, out);
}

BOOL CQSEditCtrl::FixWordCase(LPWSTR word, WORD wordClass)
{
    return m_pFormatter ? m_pFormatter->FixWordCase(word, wordClass) : FALSE;
}

// ---------------------------------------------------------------------------------------------
// Hooks

void CQSEditCtrl::OnLineChanged(int, int) {}

void CQSEditCtrl::OnTextChanged(BOOL, int start, int end)
{
    // Changes made under m_bOwnChange do not mark the document. InsertText and DeleteText have
    // already left that scope when they call here, so theirs do.
    if (m_bOwnChange || start == end) return;
    m_modified = TRUE;
    SetDocumentModified();
}

void CQSEditCtrl::OnNotFound(LPCWSTR) { ::MessageBeep(MB_ICONHAND); }

void CQSEditCtrl::MarkLine(int) {}

void CQSEditCtrl::RecordUndoStep(CHARRANGE range, int)
{
    // OnProtected calls this before the control applies the edit, while the range still holds the
    // old text.
    m_undo.AddCommand(new CQSEditCtrlCommand(this, range), TRUE);
}

void CQSEditCtrl::NoteUntrackedChange(CHARRANGE range)
{
    // While an undo or redo writes its text back, the neighbouring steps must not be widened by
    // that very replacement.
    if (m_bRestoringUndo) return;
    // A change without a step of its own would leave the steps on both sides of the cursor with
    // ranges that no longer fit. Each of the two is therefore extended over it, if it exists and
    // belongs to this control.
    for (CQSCommand* command : {m_undo.GetUndoCommand(), m_undo.GetRedoCommand()}) {
        auto* step = DYNAMIC_DOWNCAST(CQSEditCtrlCommand, command);
        if (step && step->GetControl() == this) step->Extend(range);
    }
}

void CQSEditCtrl::ReplaceForUndo(CHARRANGE range, const CString& text)
{
    qeFlagScope restoring(m_bRestoringUndo, TRUE);
    // The restored text has to come back exactly, and DeleteText recolours with case correction
    // unless this flag is off.
    qeFlagScope keywordCase(m_bKeywordCase, FALSE);
    DeleteText(range);
    InsertText(text, range.cpMin);
}

// An override that returns TRUE refuses the edit, even if it leaves the result at 0; OnProtected
// then puts 1 there.
BOOL CQSEditCtrl::IsProtectedChange(ENPROTECTED*, LRESULT*) { return FALSE; }

BOOL CQSEditCtrl::TranslateAccelerators(MSG* msg)
{
    return m_accel && m_hWnd && ::TranslateAcceleratorW(m_hWnd, m_accel, msg);
}

void CQSEditCtrl::PrepareContextMenu(CMenu*) {}

void CQSEditCtrl::SetDocumentModified()
{
    // The search ends at the nearest view, with or without a document. In a dialog there is no
    // view and nothing is marked.
    for (CWnd* wnd = GetParent(); wnd; wnd = wnd->GetParent())
        if (wnd->IsKindOf(RUNTIME_CLASS(CView))) {
            if (CDocument* doc = static_cast<CView*>(wnd)->GetDocument()) doc->SetModifiedFlag(TRUE);
            return;
        }
}

void CQSEditCtrl::UpdateStatusText()
{
    auto* frame = DYNAMIC_DOWNCAST(CFrameWnd, AfxGetMainWnd());
    if (!frame) return;
    auto* bar = DYNAMIC_DOWNCAST(CStatusBar, frame->GetDlgItem(AFX_IDW_STATUS_BAR));
    if (!bar) return;
    const int index = bar->CommandToIndex(m_nStatusPaneId);
    if (index < 0) return;
    CString text;
    // Several editors can share one pane, so a control without the focus clears the text.
    if (m_hWnd && ::GetFocus() == m_hWnd) {
        CString format;
        if (!format.LoadString(IDS_QSEDIT_LINECOL)) format = L"Ln %d, Col %d";
        text.Format(format, m_nCaretLine, m_nCaretColumn);
    }
    bar->SetPaneText(index, text);
}

// ---------------------------------------------------------------------------------------------
// Text operations

CString CQSEditCtrl::GetCharRangeText(CHARRANGE range) const
{
    range = qeNormalised(range);
    CString text;
    GetRangeText(text, range.cpMin, range.cpMax);
    return text;
}

void CQSEditCtrl::SetText(LPCWSTR text)
{
    // This has to come before the deletion, while the length is still that of the old text.
    NoteUntrackedChange(CHARRANGE{0, m_block.GetTextLength()});
    qeFlagScope keywordCase(m_bKeywordCase, FALSE);
    // Loading a text is no user edit: it records no undo step and does not mark the document
    // modified.
    qeFlagScope own(m_bOwnChange, TRUE);
    qeFlagScope coloring(m_bColoring, TRUE);
    CRchChange change(*this);
    m_block.DeleteText(0, -1);
    if (text && *text) m_block.InsertText(0, text);
    ScrollTo(0, 0);
    m_block.SetSel(0, 0);
    // The markers describe the old text: scan the new one whole.
    RebuildCommentMarkers();
    if (m_block.GetTextLength() > 0) ColorRange(0, m_block.GetTextLength(), TRUE);
}

void CQSEditCtrl::ReformatAll()
{
    CString text;
    GetWindowText(text);
    // SetText moves the selection to the start, so both ends are saved and set again once the text
    // is back and coloured anew.
    const int anchor = m_block.GetAnchor(), caret = m_block.GetCaret();
    SetText(text);
    SetSel(anchor, caret);
}

void CQSEditCtrl::InsertText(LPCWSTR text, int pos)
{
    if (!text || !*text) return;
    qeFlagScope keywordCase(m_bKeywordCase, FALSE);
    const int length = m_block.GetTextLength();
    if (pos > length) pos = length;
    NoteUntrackedChange(pos < 0 ? CHARRANGE{0, length} : CHARRANGE{pos, pos});
    int count;
    {
        qeFlagScope own(m_bOwnChange, TRUE);
        CRchChange change(*this);
        // The count returned by the block drives the steps below, so markers move by what really
        // went in and not by the length of the argument.
        count = m_block.InsertText(pos, text);
    }
    if (count <= 0) return;
    // Inserting 3 characters at 10 moves a marker from 12 to 15. Pairing and colouring come
    // afterwards because both read these positions.
    ShiftCommentPositions(FALSE, pos, pos + count);
    UpdateCommentState(TRUE);
    ReformatLines(pos, pos + count, FALSE);
    OnTextChanged(FALSE, pos, pos + count);
}

void CQSEditCtrl::DeleteText(CHARRANGE range)
{
    range = qeNormalised(range);
    const int length = m_block.GetTextLength();
    if (range.cpMax < 0 || range.cpMax > length) range.cpMax = length;
    range.cpMin = std::clamp<LONG>(range.cpMin, 0, range.cpMax);
    // The undo steps are widened while the doomed text can still be read.
    NoteUntrackedChange(range);
    int count;
    {
        qeFlagScope own(m_bOwnChange, TRUE);
        CRchChange change(*this);
        count = m_block.DeleteText(range.cpMin, range.cpMax);
    }
    if (count <= 0) return;
    const int start = range.cpMin;
    ShiftCommentPositions(TRUE, start, start + count);
    UpdateCommentState(TRUE);
    // After a deletion the two ends meet, so one line is left to recolour.
    ReformatLines(start, start, FALSE);
    OnTextChanged(TRUE, start, start + count);
}

void CQSEditCtrl::LockRedraw(BOOL countOnly)
{
    // Only the outermost lock can switch drawing off; inner ones just count. With countOnly it
    // counts without touching the window, and m_bRedrawOff remembers whether there is anything to
    // switch back on.
    if (m_nRedrawLock++ == 0 && !countOnly && !m_bRedrawOff && m_hWnd) {
        SendMessage(WM_SETREDRAW, FALSE);
        m_bRedrawOff = TRUE;
    }
}

void CQSEditCtrl::UnlockRedraw()
{
    // An unlock without a lock is ignored, which keeps the counter from going negative.
    if (m_nRedrawLock <= 0) return;
    if (--m_nRedrawLock == 0 && m_bRedrawOff) {
        m_bRedrawOff = FALSE;
        if (m_hWnd) {
            SendMessage(WM_SETREDRAW, TRUE);
            // What changed while drawing was off has not been painted, so the whole window is
            // repainted.
            Invalidate(FALSE);
        }
    }
}

void CQSEditCtrl::PostScrollCaret()
{
    // Posted instead of sent, so it scrolls after the current message has been dealt with.
    if (m_hWnd) PostMessage(EM_SCROLLCARET);
}

void CQSEditCtrl::EmptyUndoBuffer()
{
    // Without this reset the next keystroke could count as the continuation of a group whose step
    // is gone.
    m_nUndoGroupKind = ekNone;
    m_crUndoGroup = {-1, -1};
    m_undo.Clear();
}

void CQSEditCtrl::ResetContent()
{
    {
        qeFlagScope own(m_bOwnChange, TRUE);
        qeFlagScope coloring(m_bColoring, TRUE);
        CRchChange change(*this);
        m_block.DeleteText(0, -1);
        ScrollTo(0, 0);
        m_block.SetSel(0, 0);
        m_aCommentPos.RemoveAll();
    }
    // The deferred word belongs to the text just removed; its positions mean nothing now.
    m_crDeferredCase = {-1, -1};
    EmptyUndoBuffer();
}

void CQSEditCtrl::GoToLine(int line, int column)
{
    line = std::clamp(line, 0, std::max(0, GetLineCount() - 1));
    const int start = m_block.GetLineStart(line);
    // LineLength takes a character position and not a line number. Column 50 on a line of 10
    // characters stops behind the tenth.
    const int end = start + m_block.CRchTextBlockBase::LineLength(start);
    const int pos = std::clamp(start + std::max(column, 0), start, end);
    SetSel(pos, pos);
    PostScrollCaret();
}

// ---------------------------------------------------------------------------------------------
// Colouring

void CQSEditCtrl::ReformatLines(int from, int to, BOOL noCaseFix)
{
    // BlockCommand sets this flag while it edits line by line, and recolours the block once at the
    // end if need be.
    if (m_bSuppressColoring) return;
    const int length = m_block.GetTextLength();
    if (from > to) std::swap(from, to);
    from = std::clamp(from, 0, length);
    to = std::clamp(to, 0, length);
    // The range grows to whole lines, since the tokenizer has to start where a line starts.
    const int start = m_block.GetLineStart(m_block.CRchTextBlockBase::LineFromChar(from));
    const int lastStart = m_block.GetLineStart(m_block.CRchTextBlockBase::LineFromChar(to));
    const int end = lastStart + m_block.CRchTextBlockBase::LineLength(lastStart);
    if (start >= end) return;
    ColorRange(start, end, noCaseFix);
}

void CQSEditCtrl::ApplyColor(int start, int end, int entry)
{
    CHARFORMATW cf{};
    cf.cbSize = sizeof(cf);
    cf.dwEffects = (m_colors[entry].bBold ? CFE_BOLD : 0) | (m_colors[entry].bItalic ? CFE_ITALIC : 0);
    // Bold and italic change the measure of a proportional font, which relays the paragraph: they
    // are set only where the run does not have them already.
    CHARFORMATW current{};
    current.cbSize = sizeof(current);
    // The return value names the attributes that are uniform over the run. A missing bold bit
    // means mixed, so bold has to be set whatever the first character shows.
    const DWORD same = m_block.GetCharFormat(current, start, end);
    cf.dwMask = CFM_COLOR;
    if (!(same & CFM_BOLD) || ((current.dwEffects ^ cf.dwEffects) & CFE_BOLD)) cf.dwMask |= CFM_BOLD;
    if (!(same & CFM_ITALIC) || ((current.dwEffects ^ cf.dwEffects) & CFE_ITALIC)) cf.dwMask |= CFM_ITALIC;
    cf.crTextColor = m_colors[entry].crColor;
    m_block.SetCharFormat(cf, start, end);
}

void CQSEditCtrl::ApplyDefaultFormat(int start, int end)
{
    // Face and size are the text's already (SetEditFont); setting them again would relay every
    // paragraph of the range.
    ApplyColor(start, end, 0);
}

void CQSEditCtrl::ColorRange(int start, int end, BOOL noCaseFix)
{
    qeFlagScope coloring(m_bColoring, TRUE);
    // Positions noted by an earlier pass may have moved; the loop below notes the word again if
    // the caret still touches it.
    m_crDeferredCase = {-1, -1};
    int selStart, selEnd;
    m_block.GetSel(selStart, selEnd);
    const bool caretOnly = selStart == selEnd;
    CRchChange change(*this);

    MSG pending;
    // With another key already waiting, the range is painted plain and the tokenizer is skipped,
    // so that fast typing is not held up.
    if (!m_bSyntaxColoring || (m_hWnd && ::PeekMessageW(&pending, m_hWnd, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE))) {
        ApplyColor(start, end, 0);
        return;
    }
    const int length = end - start;
    // A long range is painted plain in one call first, so the loop only has to touch runs with an
    // entry other than 0. Its words keep their case.
    const bool longRange = length > kLongRange;
    if (longRange) ApplyDefaultFormat(start, end);

    std::vector<wchar_t> text;
    std::vector<WORD> classes;
    try {
        text.resize((size_t)length + 1);
        classes.assign((size_t)length + 1, 0);
    } catch (const std::bad_alloc&) {
        // When memory runs out the text is left uncoloured instead of failing the edit.
        return;
    }
    m_block.GetText(text.data(), length + 1, start, end);
    // Markers that pair with nothing are plain text to the tokenizer.
    for (INT_PTR i = 0; i < m_aCommentPos.GetSize(); i++) {
        const QSMLCOMMENTPOS& m = m_aCommentPos[i];
        // The marker is replaced by as many blanks, so that positions in the buffer still match
        // those in the text.
        if (m.nState == 0 && m.nPos >= start && m.nPos + m.nLength <= end)
            std::fill_n(text.begin() + (m.nPos - start), m.nLength, L' ');
    }
    if (!ParseLine(text.data(), length, classes.data())) {
        ApplyColor(start, end, 0);
        return;
    }

    // Block comments: from an active opener (or the range start) to its active closer.
    bool open = false;
    int openPos = 0;
    for (INT_PTR i = 0; i < m_aCommentPos.GetSize(); i++) {
        const QSMLCOMMENTPOS& m = m_aCommentPos[i];
        // Markers behind the range matter only while a comment is open, since its closer may lie
        // there.
        if (m.nPos >= end && !open) break;
        if (m.nState == 0) {
            open = false;
        } else if (m.nOpening) {
            if (!open) {
                open = true;
                openPos = m.nPos;
            }
        } else {
            // For the range 100 to 140, an opener at 80 and a two-character closer at 120 mark 100
            // to 121 as comment. An opener that never closes has state 0 and colours nothing.
            const int from = (!open || openPos < start) ? start : openPos;
            const int to = std::min(m.nPos + m.nLength, end);
            for (int p = from; p < to; p++) classes[(size_t)(p - start)] = QSTC_COMMENT;
            open = false;
        }
    }

    // The real text again (blanked markers were only for the tokenizer).
    m_block.GetText(text.data(), length + 1, start, end);
    const bool fixCase = m_bKeywordCase && !noCaseFix && !longRange;
    for (int i = 0; i < length;) {
        const WORD cls = classes[(size_t)i];
        // Neighbouring characters of one class form a run and are formatted in one call: the
        // classes 1 1 1 0 2 2 make three runs.
        int j = i + 1;
        while (j < length && classes[(size_t)j] == cls) j++;
        const int entry = qeColorEntryOf(cls);
        const int runStart = start + i, runEnd = start + j;
        if (fixCase && (cls & kQeCaseClasses)) {
            CString word(text.data() + i, j - i);
            CString fixed = word;
            const BOOL fixes = FixWordCase(fixed.GetBuffer(j - i), cls);
            // The length is fixed to that of the run, so a corrected word cannot shift the
            // positions of the runs after it.
            fixed.ReleaseBuffer(j - i);
            if (fixes && fixed != word) {
                if (caretOnly && selStart >= runStart && selStart <= runEnd) {
                    // Still being typed: corrected once the caret leaves the word.
                    m_crDeferredCase = {runStart, runEnd};
                    m_wDeferredCaseClass = cls;
                } else {
                    // The correction records no undo step of its own, so the neighbouring ones
                    // have to cover it.
                    NoteUntrackedChange(CHARRANGE{runStart, runEnd});
                    m_block.ReplaceText(runStart, runEnd, fixed, fixed.GetLength());
                }
            }
        }
        if (entry != 0 || !longRange) ApplyColor(runStart, runEnd, entry);
        i = j;
    }
}

// ---------------------------------------------------------------------------------------------
// Block-comment markers

void CQSEditCtrl::RebuildCommentMarkers()
{
    qeFlagScope update(m_bMarkerUpdate, TRUE);
    m_aCommentPos.RemoveAll();
    const int length = m_block.GetTextLength();
    if (!m_pFormatter || length == 0) return;
    CString text;
    GetRangeText(text, 0, length);
    FindCommentMarkers(text, length, m_aCommentPos);
    // No recolouring here: SetText, which calls this, colours the whole text next.
    UpdateCommentState(FALSE);
}

void CQSEditCtrl::ShiftCommentPositions(BOOL deleted, int start, int end)
{
    const int count = end - start;
    if (count == 0) return;
    qeFlagScope update(m_bMarkerUpdate, TRUE);
    // The loop runs backwards because RemoveAt moves the later entries down.
    for (INT_PTR i = m_aCommentPos.GetSize() - 1; i >= 0; i--) {
        QSMLCOMMENTPOS& m = m_aCommentPos[i];
        if (deleted) {
            // Deleting 10 to 14 moves a marker from 20 to 16. One that overlaps the range is
            // dropped, and so is one that starts exactly at 14, as the deletion may have joined it
            // to other characters. The scan below finds it again if it still stands.
            if (m.nPos <= end && m.nPos + m.nLength > start) m_aCommentPos.RemoveAt(i);
            else if (m.nPos > end) m.nPos -= count;
        } else {
            // A marker at or behind the insertion moves along; one that the insertion splits is no
            // longer a marker.
            if (m.nPos >= start) m.nPos += count;
            else if (m.nPos + m.nLength > start) m_aCommentPos.RemoveAt(i);
        }
    }
    if (!m_pFormatter) return;
    const int length = m_block.GetTextLength();
    // The text has already changed here. After a deletion only the joined line is scanned, after
    // an insertion the lines from its start to its end.
    const int first = m_block.CRchTextBlockBase::LineFromChar(std::clamp(start, 0, length));
    const int last = m_block.CRchTextBlockBase::LineFromChar(std::clamp(deleted ? start : end, 0, length));
    const int from = m_block.GetLineStart(first);
    const int lastStart = m_block.GetLineStart(last);
    const int to = lastStart + m_block.CRchTextBlockBase::LineLength(lastStart);
    if (to <= from) return;
    CString text;
    GetRangeText(text, from, to);
    CQSMLCOMMENTPOSArray found;
    FindCommentMarkers(text, text.GetLength(), found);
    for (INT_PTR k = 0; k < found.GetSize(); k++) {
        QSMLCOMMENTPOS m = found[k];
        m.nPos += from;
        // New markers start out unpaired; UpdateCommentState decides about them.
        m.nState = 0;
        INT_PTR at = 0;
        while (at < m_aCommentPos.GetSize() && m_aCommentPos[at].nPos < m.nPos) at++;
        // A marker already known at this place keeps its state, so that UpdateCommentState can
        // tell what has changed. Inserting in order keeps the list sorted by position, on which
        // pairing and colouring depend.
        if (at < m_aCommentPos.GetSize() && m_aCommentPos[at].nPos == m.nPos) continue;
        m_aCommentPos.InsertAt(at, m);
    }
}

void CQSEditCtrl::UpdateCommentState(BOOL recolour)
{
    // Recolouring from here must only paint: a corrected word would be a further change of the
    // text in the middle of the update.
    qeFlagScope keywordCase(m_bKeywordCase, FALSE);
    CQSMLCOMMENTPOSArray& list = m_aCommentPos;
    const INT_PTR count = list.GetSize();
    // Stretches are collected first and painted at the end, because ColorRange reads the states of
    // the whole list.
    std::vector<std::pair<int, int>> stretches;
    auto endOf = [&](INT_PTR i) { return list[i].nPos + list[i].nLength; };
    auto prevEnd = [&](INT_PTR i) { return i > 0 ? endOf(i - 1) : 0; };
    // Records first..last lose their pairing; the stretches that were comment are recoloured.
    auto deactivate = [&](INT_PTR first, INT_PTR last, bool lastOpenEnded) {
        INT_PTR runStart = -1;
        // The extra turn past the last record closes a run that reaches the end.
        for (INT_PTR j = first; j <= last + 1; j++) {
            const bool active = j <= last && list[j].nState != 0;
            if (active && runStart < 0) runStart = j;
            if (!active && runStart >= 0) {
                int from = list[runStart].nPos;
                // The run starts with a closer whose opener is gone, so the comment is followed
                // back to the previous marker, but no further than the longest span allowed.
                if (!list[runStart].nOpening) from = std::max({from - kMaxCommentSpan, prevEnd(runStart), 0});
                int to = endOf(j - 1);
                if (lastOpenEnded && j - 1 == last) to = list[j - 1].nPos + kMaxCommentSpan;
                // Long stretches are cut into pieces of at most kMaxCommentSpan, which keeps each
                // single recolouring short.
                for (int p = from; p < to; p += kMaxCommentSpan)
                    stretches.emplace_back(p, std::min(p + kMaxCommentSpan, to));
                runStart = -1;
            }
            if (j <= last) list[j].nState = 0;
        }
    };

    INT_PTR pending = -1;
    for (INT_PTR i = 0; i < count; i++) {
        QSMLCOMMENTPOS& m = list[i];
        if (m.nOpening) {
            // Comments do not nest: openers after the first belong to the same comment until a
            // closer comes.
            if (pending >= 0) continue;
            pending = i;
            // This opener used to lie inside a comment and now starts one, so the text before it
            // has to lose the comment colour.
            if (m.nState >= 2) stretches.emplace_back(std::max({m.nPos - kMaxCommentSpan, prevEnd(i), 0}), m.nPos);
            continue;
        }
        if (pending < 0) {
            // A closer without an opener that was paired until now leaves old comment colour in
            // front of it.
            if (m.nState != 0) {
                m.nState = 0;
                stretches.emplace_back(std::max({endOf(i) - kMaxCommentSpan, prevEnd(i), 0}), endOf(i));
            }
            continue;
        }
        // A comment as long as the limit or longer is not treated as one, which bounds the text
        // that a single new marker can recolour.
        if (m.nPos - list[pending].nPos >= kMaxCommentSpan) {
            deactivate(pending, i, false);
            pending = -1;
            continue;
        }
        bool changed = false;
        for (INT_PTR j = pending; j <= i; j++) {
            // State 0 means unpaired. An opener, a second opener and the closer get 1, 2 and 2; a
            // simple pair gets 1 and 1.
            const int state = j < i ? (int)(j - pending + 1) : (int)(i - pending);
            // Only a change between paired and unpaired alters colours; a new number within the
            // comment does not.
            if ((list[j].nState != 0) != (state != 0)) changed = true;
            list[j].nState = state;
        }
        if (changed) stretches.emplace_back(list[pending].nPos, endOf(i));
        pending = -1;
    }
    // The last opener found no closer. Text after it may still show as comment from before, so the
    // stretch runs on past the last marker.
    if (pending >= 0) deactivate(pending, count - 1, true);

    if (!recolour) return;
    // Lines are recoloured only now, with all states final.
    for (const auto& s : stretches) ReformatLines(s.first, s.second, FALSE);
}

// ---------------------------------------------------------------------------------------------
// Edit tracking

void CQSEditCtrl::OnProtected(NMHDR* nmhdr, LRESULT* result)
{
    auto* en = reinterpret_cast<ENPROTECTED*>(nmhdr);
    *result = 0;
    // A result of 0 permits the edit. The control's own formatting and a plain copy pass without
    // being tracked.
    if (m_bColoring || en->msg == EM_SETCHARFORMAT || en->msg == WM_COPY) return;
    // The control's own changes go through even when the text is read-only.
    if (!m_bOwnChange) {
        LRESULT refused = 0;
        if (m_bReadOnly) refused = 1;
        else if (IsProtectedChange(en, &refused) && refused == 0) refused = 1;
        if (refused) {
            *result = refused;
            if (m_bBeep) ::MessageBeep(0);
            return;
        }
    }

    const UINT msg = en->msg;
    // OnChange clears the kind when an edit is complete. A paste that still finds a cut here is
    // therefore the second half of a drag.
    const int before = m_nEditKind;
    int kind = ekNone;
    if (msg == EM_REPLACESEL) kind = ekReplaceSel;
    else if (msg == WM_KEYDOWN && (en->wParam == VK_BACK || en->wParam == VK_DELETE)) kind = ekDelete;
    else if (msg == WM_CHAR) kind = ekChar;
    else if (msg == WM_CUT) kind = ekCut;
    else if (msg == WM_PASTE) kind = before == ekCut ? ekDragMove : ekPaste;
    // A blank, tab or return starts a new undo step, which the letters after it join: typing "ab
    // cd" makes the steps "ab" and " cd".
    if (msg == WM_CHAR && (en->wParam == L' ' || en->wParam == L'\t' || en->wParam == L'\r'))
        m_nUndoGroupKind = ekNone;

    // A single deletion on half of a CR LF pair removes the whole pair.
    CHARRANGE range = qeNormalised(en->chrg);
    // Delete at the line end 5, in front of CR and LF, turns 5 to 6 into 5 to 7; Backspace at the
    // start of the next line extends the range backwards instead. A lone half would break the line
    // structure.
    if (msg == WM_KEYDOWN && range.cpMax - range.cpMin == 1) {
        const int length = m_block.GetTextLength();
        const int caretLine = m_block.CRchTextBlockBase::LineFromChar(m_block.GetCaret());
        const int lineStart = m_block.GetLineStart(caretLine);
        const int lineEnd = lineStart + m_block.CRchTextBlockBase::LineLength(lineStart);
        if (en->wParam == VK_DELETE && range.cpMin == lineEnd && range.cpMin + 1 < length &&
            m_block.GetCharAt(range.cpMin) == L'\r' && m_block.GetCharAt(range.cpMin + 1) == L'\n')
            range.cpMax++;
        else if (en->wParam == VK_BACK && range.cpMax == lineStart && range.cpMin > 0 &&
                 m_block.GetCharAt(range.cpMin - 1) == L'\r' && m_block.GetCharAt(range.cpMin) == L'\n')
            range.cpMin--;
        // The wider range goes back to the control through the notification structure.
        en->chrg = range;
    }
    // The paste of a drag keeps the range of its cut, since OnChange needs the source as well as
    // the target.
    if (kind != ekDragMove) m_crEdit = range;
    m_nEditKind = kind;
    m_nLengthBefore = m_block.GetTextLength();

    if (!m_bProgrammaticEdit && !m_bOwnChange) {
        const CHARRANGE& group = m_crUndoGroup;
        // Typing continues a group when each character goes in one place after the last. For
        // deletions, 9 to 10 followed by 8 to 9 is Backspace going left, and the same start again
        // is Delete. A CR LF pair is two characters long and so gets a step of its own.
        bool continues = false;
        if (kind == m_nUndoGroupKind && kind == ekChar)
            continues = group.cpMin == group.cpMax && range.cpMin == range.cpMax && range.cpMin == group.cpMin + 1;
        else if (kind == m_nUndoGroupKind && kind == ekDelete)
            continues = group.cpMax - group.cpMin == 1 && range.cpMax - range.cpMin == 1 &&
                        (range.cpMin == group.cpMin || range.cpMax == group.cpMin);
        // A continued group's edit widens the step that holds the group.
        if (continues) NoteUntrackedChange(range);
        else RecordUndoStep(range, kind);
        m_nUndoGroupKind = kind;
        m_crUndoGroup = range;
    } else {
        // Edits made by the program get no step here; the neighbouring ones are widened over them.
        NoteUntrackedChange(range);
    }
    // A cut with the button down starts a drag: its paste follows.
    if (msg == WM_CUT && qeKeyDown(VK_LBUTTON)) return;
    m_bChangePending = TRUE;
}

void CQSEditCtrl::OnChange()
{
    if (m_bColoring) return;
    // After an insertion the caret stands behind the new text, and after a drop the dropped text
    // is selected. That is how the new range is found.
    CHARRANGE sel;
    GetSelRange(sel);
    sel = qeNormalised(sel);
    int kind = m_nEditKind;
    // With nothing selected, the paste was an ordinary one. With Ctrl held down the source stays
    // in place, so the drag was a copy.
    if (kind == ekDragMove) {
        if (sel.cpMin != sel.cpMax) {
            if (qeKeyDown(VK_CONTROL)) kind = ekDragCopy;
        } else {
            kind = ekPaste;
        }
    }
    const CHARRANGE r = m_crEdit;
    // The edit is cleared before any hook runs, so that a further change made from there starts
    // afresh.
    m_nEditKind = ekNone;
    m_bChangePending = FALSE;
    switch (kind) {
    case ekChar:
    case ekReplaceSel:
    case ekPaste:
        // Overtyping: one character went in and the length stayed the same, so the marker
        // positions still hold and nothing is shifted.
        if (m_block.GetTextLength() == m_nLengthBefore && r.cpMin == r.cpMax && sel.cpMin == sel.cpMax &&
            sel.cpMin == r.cpMin + 1) {
            UpdateCommentState(TRUE);
            ReformatLines(r.cpMin, sel.cpMax, FALSE);
            OnTextChanged(FALSE, r.cpMin, r.cpMin);
            break;
        }
        // Replacing 10 to 14 by 6 characters leaves the caret at 16. The markers see a deletion of
        // 10 to 14 and an insertion of 10 to 16, while the hook gets the net growth, 10 to 12.
        // With one character instead the caret is at 11 and the hook gets a deletion of 10 to 13.
        ShiftCommentPositions(TRUE, r.cpMin, r.cpMax);
        ShiftCommentPositions(FALSE, r.cpMin, sel.cpMax);
        UpdateCommentState(TRUE);
        ReformatLines(r.cpMin, sel.cpMax, kind == ekPaste);
        if (r.cpMax <= sel.cpMax) OnTextChanged(FALSE, r.cpMin, r.cpMin - r.cpMax + sel.cpMax);
        else OnTextChanged(TRUE, r.cpMin, r.cpMin - sel.cpMax + r.cpMax);
        break;
    case ekDelete:
    case ekCut:
        ShiftCommentPositions(TRUE, r.cpMin, r.cpMax);
        UpdateCommentState(TRUE);
        ReformatLines(sel.cpMin, sel.cpMax, FALSE);
        OnTextChanged(TRUE, r.cpMin, r.cpMax);
        break;
    case ekDragMove: {
        const int moved = sel.cpMax - sel.cpMin;
        // Four characters dragged from 20 back to 5 now stand at 5 to 9, and their old place has
        // moved to 24 to 28. So the insertion is handled first, and the deletion counts in shifted
        // positions.
        if (sel.cpMin < r.cpMin) {
            // Moved backwards: the source lies after the insertion.
            ShiftCommentPositions(FALSE, sel.cpMin, sel.cpMax);
            ShiftCommentPositions(TRUE, r.cpMin + moved, r.cpMax + moved);
        } else {
            ShiftCommentPositions(TRUE, r.cpMin, r.cpMax);
            ShiftCommentPositions(FALSE, sel.cpMin, sel.cpMax);
        }
        UpdateCommentState(TRUE);
        ReformatLines(sel.cpMin, sel.cpMax, FALSE);
        // The line that lost the text is not part of the new selection and has to be recoloured
        // separately.
        const int source = sel.cpMin < r.cpMin ? r.cpMin + moved : r.cpMin;
        ReformatLines(std::min(source, m_block.GetTextLength()), std::min(source, m_block.GetTextLength()), FALSE);
        OnTextChanged(TRUE, r.cpMin, r.cpMax);
        OnTextChanged(FALSE, sel.cpMin, sel.cpMax);
        break;
    }
    case ekDragCopy:
        ShiftCommentPositions(FALSE, sel.cpMin, sel.cpMax);
        UpdateCommentState(TRUE);
        ReformatLines(sel.cpMin, sel.cpMax, FALSE);
        OnTextChanged(FALSE, sel.cpMin, sel.cpMax);
        break;
    default: break;
    }
}

void CQSEditCtrl::OnSelChange(NMHDR* nmhdr, LRESULT* result)
{
    *result = 0;
    const CHARRANGE previous = m_crLastSel;
    const CHARRANGE sel = qeNormalised(reinterpret_cast<SELCHANGE*>(nmhdr)->chrg);
    m_crLastSel = sel;
    if (m_bColoring) return;
    // The caret has left the word being typed, or a selection was made, so the postponed case
    // correction can be done. The range is cleared first, so that the correction does not start
    // itself again.
    if (m_crDeferredCase.cpMin >= 0 &&
        (sel.cpMin != sel.cpMax || sel.cpMin < m_crDeferredCase.cpMin || sel.cpMin > m_crDeferredCase.cpMax)) {
        const CHARRANGE word = m_crDeferredCase;
        m_crDeferredCase = {-1, -1};
        ReformatLines(word.cpMin, word.cpMax, FALSE);
    }
    // If the start of the selection stayed put, its end is what moved and counts as the caret;
    // otherwise the start does.
    const int caret = (sel.cpMin != sel.cpMax && sel.cpMin == previous.cpMin) ? sel.cpMax : sel.cpMin;
    const int line = m_block.CRchTextBlockBase::LineFromChar(std::clamp(caret, 0, m_block.GetTextLength()));
    // The hook hears only of a plain caret that reached another line by the user's doing, not of
    // selections or the program's edits.
    if (!m_bOwnChange && !m_bProgrammaticEdit && sel.cpMin == sel.cpMax) {
        if (line != m_nLastCaretLine) OnLineChanged(line, caret);
        m_nLastCaretLine = line;
    }
    const int lineStart = m_block.GetLineStart(line);
    // A tab counts m_nTabSize columns: with size 4, the caret behind the "a" of a line that begins
    // with a tab has the offset 5 and shows as column 6.
    int column = 0;
    for (int p = lineStart; p < caret; p++)
        column += m_block.GetCharAt(p) == L'\t' ? m_nTabSize : 1;
    const int newLine = line + 1, newColumn = column + 1;
    if (newLine != m_nCaretLine || newColumn != m_nCaretColumn) {
        m_nCaretLine = newLine;
        m_nCaretColumn = newColumn;
        UpdateStatusText();
    }
}

// ---------------------------------------------------------------------------------------------
// Keys

void CQSEditCtrl::HandleChar(UINT ch, UINT repeat, UINT flags)
{
    // Ctrl+Tab is left to the base class.
    if (ch == L'\t' && !qeKeyDown(VK_CONTROL)) {
        if (qeKeyDown(VK_SHIFT)) OutdentSelection();
        else IndentSelection();
        return;
    }
    if (ch == L'\r' && m_bAutoIndent) {
        int start, end;
        m_block.GetSel(start, end);
        const int lineStart = m_block.GetLineStart(m_block.CRchTextBlockBase::LineFromChar(start));
        // Only blanks in front of the caret are copied: with the caret at 2 in an indentation of
        // 4, the new line gets 2.
        const int column = start - lineStart;
        int blanks = 0;
        while (blanks < column && qeIsBlank(m_block.GetCharAt(lineStart + blanks))) blanks++;
        CString indent;
        GetRangeText(indent, lineStart, lineStart + blanks);
        const int before = m_block.GetTextLength();
        const int caretBefore = m_block.GetCaret();
        CRchTextBlockCtrlBase::OnChar(ch, repeat, flags);
        // The base class may have refused the key, for instance in a read-only text; the
        // indentation must not go in without its line break.
        const bool typed = m_block.GetTextLength() != before || m_block.GetCaret() != caretBefore;
        if (typed && !indent.IsEmpty()) ReplaceSel(indent, TRUE);
        return;
    }
    CRchTextBlockCtrlBase::OnChar(ch, repeat, flags);
}

void CQSEditCtrl::OnChar(UINT ch, UINT repeat, UINT flags) { HandleChar(ch, repeat, flags); }

void CQSEditCtrl::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    // Without a selection one step of NextChar or PrevChar is selected first and then removed, so
    // the deletion passes through ReplaceSel and can be undone.
    if ((key == VK_DELETE || key == VK_BACK) && qeKeyDown(VK_CONTROL) && !qeKeyDown(VK_SHIFT) && !qeKeyDown(VK_MENU)) {
        int start, end;
        m_block.GetSel(start, end);
        if (start == end) {
            if (key == VK_DELETE && end < m_block.GetTextLength()) end = m_block.NextChar(end);
            else if (key == VK_BACK && start > 0) start = m_block.PrevChar(start);
            if (start == end) return;
            SetSel(start, end);
        }
        ReplaceSel(L"", TRUE);
        return;
    }
    CRchTextBlockCtrlBase::OnKeyDown(key, repeat, flags);
}

// In a dialog, Tab, Enter and the arrows would otherwise move the focus or press a button.
UINT CQSEditCtrl::OnGetDlgCode() { return DLGC_WANTALLKEYS; }

// Claiming the background as erased keeps Windows from clearing it before each paint, which would
// flicker.
BOOL CQSEditCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

void CQSEditCtrl::OnKillFocus(CWnd* next)
{
    CRchTextBlockCtrlBase::OnKillFocus(next);
    // A cut left open by a drag must not be joined to a paste that comes after the focus returns.
    m_nEditKind = ekNone;
    m_crEdit = {-1, -1};
    UpdateStatusText();
}

void CQSEditCtrl::OnSetFocus(CWnd* old)
{
    CRchTextBlockCtrlBase::OnSetFocus(old);
    // The value -1 activates the frame without changing its show state.
    if (CFrameWnd* frame = AfxGetParentFrame(this)) frame->ActivateFrame(-1);
    UpdateStatusText();
}

BOOL CQSEditCtrl::PreTranslateMessage(MSG* msg)
{
    if (TranslateAccelerators(msg)) return TRUE;
    if ((msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) && m_hWnd) {
        const bool ctrl = qeKeyDown(VK_CONTROL), shift = qeKeyDown(VK_SHIFT);
        // Alt together with Ctrl is excluded below, because AltGr reports both and types
        // characters on many keyboards.
        const bool alt = msg->message == WM_SYSKEYDOWN || qeKeyDown(VK_MENU);
        UINT command = 0;
        if (msg->wParam == VK_BACK && alt && !ctrl) command = shift ? ID_EDIT_REDO : ID_EDIT_UNDO;
        else if (ctrl && !alt && !shift) {
            switch (msg->wParam) {
            case 'V': command = ID_EDIT_PASTE; break;
            case 'X': command = ID_EDIT_CUT; break;
            case 'Y': command = ID_EDIT_REDO; break;
            case 'Z': command = ID_EDIT_UNDO; break;
            default: break;
            }
        }
        if (command) {
            // The command arrives later as an ordinary WM_COMMAND, marked as coming from an
            // accelerator, and takes the same route as one from a menu.
            PostMessage(WM_COMMAND, MAKEWPARAM(command, 1), 0);
            return TRUE;
        }
    }
    return CRchRichEditCtrl::PreTranslateMessage(msg);
}

BOOL CQSEditCtrl::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    // A handlerInfo means that MFC only asks who would handle the command, so nothing may be run
    // then. Update requests for undo and redo go on to m_undo, which also words the tooltips.
    if (code == CN_COMMAND && !handlerInfo && (id == ID_EDIT_UNDO || id == ID_EDIT_REDO)) {
        UndoRedo(id == ID_EDIT_UNDO);
        return TRUE;
    }
    if (m_undo.OnCmdMsg(id, code, extra, handlerInfo)) return TRUE;
    return CRchRichEditCtrl::OnCmdMsg(id, code, extra, handlerInfo);
}

BOOL CQSEditCtrl::UndoRedo(BOOL undo)
{
    const BOOL done = undo ? m_undo.Undo(TRUE) : m_undo.Redo(TRUE);
    // The next keystroke must record a step of its own, not join a group that was undone.
    m_nUndoGroupKind = ekNone;
    m_crUndoGroup = {-1, -1};
    if (done) {
        m_modified = TRUE;
        SetDocumentModified();
    }
    return done;
}

LRESULT CQSEditCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Standard edit messages from outside are led to this class's own functions. Otherwise they
    // would bypass the undo list and the plain-text paste.
    switch (message) {
    case WM_SETTEXT:
        SetText(reinterpret_cast<LPCWSTR>(lParam));
        return TRUE;
    case WM_PASTE: PastePlainText(); return 0;
    case WM_CUT: OnEditCut(); return 0;
    case WM_COPY: OnEditCopy(); return 0;
    case WM_CLEAR: OnEditClear(); return 0;
    case EM_CANUNDO: {
        CString description;
        return m_undo.CanUndo(description);
    }
    case EM_CANREDO: {
        CString description;
        return m_undo.CanRedo(description);
    }
    case EM_UNDO:
    case WM_UNDO:
        UndoRedo(TRUE);
        return 0;
    case EM_REDO: UndoRedo(FALSE); return 0;
    case EM_EMPTYUNDOBUFFER: EmptyUndoBuffer(); return 0;
    case EM_SETREADONLY: SetReadOnly((BOOL)wParam); return TRUE;
    case EM_GETEVENTMASK: return GetEventMask();
    case EM_SETEVENTMASK: return SetEventMask((DWORD)lParam);
    case EM_GETSEL: {
        int start, end;
        m_block.GetSel(start, end);
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = (DWORD)start;
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = (DWORD)end;
        // The return value has 16 bits for each end, so positions above 65535 are capped there;
        // the pointers receive them in full.
        return MAKELRESULT(std::min(start, 0xFFFF), std::min(end, 0xFFFF));
    }
    case EM_EXGETSEL:
        if (lParam) GetSelRange(*reinterpret_cast<CHARRANGE*>(lParam));
        return 0;
    case EM_SETSEL:
    case EM_EXSETSEL: {
        CHARRANGE r = {(LONG)wParam, (LONG)lParam};
        if (message == EM_EXSETSEL) {
            if (!lParam) return 0;
            r = *reinterpret_cast<CHARRANGE*>(lParam);
        }
        const int length = m_block.GetTextLength();
        // A negative start collapses the selection at the caret, and a negative end stands for the
        // end of the text, so 0 and -1 select everything.
        if (r.cpMin < 0) r = {m_block.GetCaret(), m_block.GetCaret()};
        else if (r.cpMax < 0 || r.cpMax > length) r.cpMax = length;
        SetSel(std::min<int>(r.cpMin, length), r.cpMax);
        return m_block.GetCaret();
    }
    case EM_REPLACESEL:
        ReplaceSel(reinterpret_cast<LPCWSTR>(lParam), (BOOL)wParam);
        return 0;
    default: return CRchRichEditCtrl::WindowProc(message, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------------------------
// Block indent, outdent, comment and uncomment

void CQSEditCtrl::IndentSelection() { BlockCommand(FALSE, TRUE); }
void CQSEditCtrl::OutdentSelection() { BlockCommand(FALSE, FALSE); }
void CQSEditCtrl::CommentSelection() { BlockCommand(TRUE, TRUE); }
void CQSEditCtrl::UncommentSelection() { BlockCommand(TRUE, FALSE); }

// Edits each selected line through ReplaceSel, so that every one of them is tracked, and joins the
// steps in one undo group.
void CQSEditCtrl::BlockCommand(BOOL comment, BOOL add)
{
    if (m_bReadOnly) {
        if (m_bBeep) ::MessageBeep(0);
        return;
    }
    CHARRANGE sel;
    GetSelRange(sel);
    sel = qeNormalised(sel);
    const bool hasSel = sel.cpMin != sel.cpMax;
    const int first = m_block.CRchTextBlockBase::LineFromChar(sel.cpMin);
    int last = m_block.CRchTextBlockBase::LineFromChar(sel.cpMax);
    if (hasSel && last > first && sel.cpMax == m_block.GetLineStart(last)) last--;
    const CString marker = comment ? GetLineComment() : CString();
    const CString inserted = add ? (comment ? marker : CString(L"\t")) : CString();

    m_undo.BeginGroup();
    LockRedraw(FALSE);
    int changes = 0;
    int caretShift = 0;
    {
        qeFlagScope suppress(m_bSuppressColoring, TRUE);
        for (int line = first; line <= last; line++) {
            // Asked anew for each line, since the edits above have moved it.
            const int start = m_block.GetLineStart(line);
            const int length = m_block.CRchTextBlockBase::LineLength(start);
            // Only the leading blanks and a marker after them matter: no whole-line buffer.
            int blanks = 0;
            while (blanks < length && qeIsBlank(m_block.GetCharAt(start + blanks))) blanks++;
            const int markerLength = marker.GetLength();
            const bool marked = comment && markerLength > 0 && blanks + markerLength <= length &&
                                GetCharRangeText({start + blanks, start + blanks + markerLength}) == marker;
            CHARRANGE target = {start, start};
            // A line that already carries the marker is not given a second one.
            if (add && comment && marked) continue;
            if (!add) {
                if (comment) {
                    if (!marked) continue;
                    target = {start + blanks, start + blanks + markerLength};
                } else {
                    // One level is a leading tab or up to m_nTabSize spaces. With size 4, two
                    // spaces and a tab count as one level, and all three characters go.
                    int n = 0;
                    if (length > 0 && m_block.GetCharAt(start) == L'\t') n = 1;
                    else {
                        while (n < m_nTabSize && n < length && m_block.GetCharAt(start + n) == L' ') n++;
                        if (n > 0 && n < m_nTabSize && n < length && m_block.GetCharAt(start + n) == L'\t') n++;
                    }
                    if (n == 0) continue;
                    target = {start, start + n};
                }
            }
            const int before = m_block.GetTextLength();
            SetSel(target.cpMin, target.cpMax);
            ReplaceSel(inserted, TRUE);
            // An edit may be refused, so only a changed length counts as done.
            if (m_block.GetTextLength() != before) {
                changes++;
                if (line == first) caretShift = m_block.GetTextLength() - before;
            }
        }
    }
    const int lastStart = m_block.GetLineStart(std::min(last, GetLineCount() - 1));
    const int blockStart = m_block.GetLineStart(first);
    const int blockEnd = lastStart + m_block.CRchTextBlockBase::LineLength(lastStart);
    if (comment && changes > 0) ReformatLines(blockStart, blockEnd, FALSE);
    // A selection is widened to the whole lines, so the command can be repeated on the same block.
    if (hasSel) SetSel(blockStart, blockEnd);
    else if (add) {
        // The caret stays on the same text: it moves by what was inserted on its line.
        const int caret = sel.cpMin + std::max(caretShift, 0);
        SetSel(caret, caret);
    }
    UnlockRedraw();
    m_undo.EndGroup();
}

// ---------------------------------------------------------------------------------------------
// Clipboard, context menu and commands

void CQSEditCtrl::PastePlainText()
{
    if (!::OpenClipboard(m_hWnd)) return;
    CString text;
    // Unicode first: the ANSI form loses every character outside the code page.
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (auto* p = static_cast<const wchar_t*>(::GlobalLock(data))) {
            // The terminator is looked for only within the memory block, because other programs
            // fill the clipboard and may leave it out.
            const SIZE_T chars = ::GlobalSize(data) / sizeof(wchar_t);
            text = CString(p, (int)wcsnlen(p, chars));
            ::GlobalUnlock(data);
        }
    } else if (HANDLE ansi = ::GetClipboardData(CF_TEXT)) {
        if (auto* p = static_cast<const char*>(::GlobalLock(ansi))) {
            const int bytes = (int)strnlen(p, ::GlobalSize(ansi));
            // The first call only counts the characters. With an explicit byte count no terminator
            // is written, so ReleaseBuffer is given the length.
            const int n = ::MultiByteToWideChar(CP_THREAD_ACP, 0, p, bytes, nullptr, 0);
            if (n > 0) {
                ::MultiByteToWideChar(CP_THREAD_ACP, 0, p, bytes, text.GetBuffer(n), n);
                text.ReleaseBuffer(n);
            }
            ::GlobalUnlock(ansi);
        }
    }
    ::CloseClipboard();
    // The text was copied while the clipboard was open; its memory must not be used once it is
    // closed.
    if (text.IsEmpty()) return;
    LockRedraw(FALSE);
    {
        // Pasted text keeps the case it came with.
        qeFlagScope keywordCase(m_bKeywordCase, FALSE);
        ReplaceSel(text, TRUE);
    }
    UnlockRedraw();
}

void CQSEditCtrl::OnEditPaste() { PastePlainText(); }

void CQSEditCtrl::OnUpdateEditPaste(CCmdUI* cmdUI)
{
    cmdUI->Enable(!m_bReadOnly && (::IsClipboardFormatAvailable(CF_TEXT) || ::IsClipboardFormatAvailable(CF_UNICODETEXT)));
}

void CQSEditCtrl::OnUpdateNeedSel(CCmdUI* cmdUI) { cmdUI->Enable(m_block.HasSelection()); }

void CQSEditCtrl::OnUpdateNeedText(CCmdUI* cmdUI) { cmdUI->Enable(m_block.GetTextLength() > 0); }

void CQSEditCtrl::OnUpdateAlways(CCmdUI* cmdUI) { cmdUI->Enable(TRUE); }

void CQSEditCtrl::OnEditFind() { Find(); }
void CQSEditCtrl::OnEditReplace() { Replace(); }
void CQSEditCtrl::OnEditRepeat() { RepeatFind(); }
void CQSEditCtrl::OnIndent() { IndentSelection(); }
void CQSEditCtrl::OnOutdent() { OutdentSelection(); }
void CQSEditCtrl::OnComment() { CommentSelection(); }
void CQSEditCtrl::OnUncomment() { UncommentSelection(); }
void CQSEditCtrl::OnFilePageSetup() { PageSetup(); }

namespace {

// Sets every item's state through the target's update handlers, sub-menus too.
void qeUpdateMenu(CMenu* menu, CCmdTarget* target)
{
    KvUpdateMenuPopup(menu, target, FALSE);
    const UINT count = menu->GetMenuItemCount();
    // Ordinary items have no sub-menu and give null, which ends the recursion.
    for (UINT i = 0; i < count; i++)
        if (CMenu* sub = menu->GetSubMenu((int)i)) qeUpdateMenu(sub, target);
}

} // namespace

void CQSEditCtrl::ShowContextMenu(CPoint screen)
{
    CMenu menu;
    if (!m_resourceId || !menu.LoadMenu(m_resourceId)) return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup) return;
    // Called before the states are set, so that items added there are updated too.
    PrepareContextMenu(popup);
    qeUpdateMenu(popup, this);
    // The item states come from this control in both cases; only the chosen command goes to the
    // parent.
    CWnd* target = m_bMenuToParent && GetParent() ? GetParent() : this;
    popup->TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, target);
}

void CQSEditCtrl::OnRButtonDown(UINT flags, CPoint point)
{
    // With nothing selected, a simulated left click moves the caret to the pointer first. An
    // existing selection stays, so the menu can act on it.
    if (!m_block.HasSelection()) {
        SendMessage(WM_LBUTTONDOWN, flags | MK_LBUTTON, MAKELPARAM(point.x, point.y));
        SendMessage(WM_LBUTTONUP, flags, MAKELPARAM(point.x, point.y));
    }
    CPoint screen = point;
    ClientToScreen(&screen);
    ShowContextMenu(screen);
}

void CQSEditCtrl::OnContextMenu(CWnd*, CPoint point)
{
    // The point (-1, -1) means that the menu was called from the keyboard; it then opens near the
    // upper left corner of the control.
    if (point.x == -1 && point.y == -1) {
        point = CPoint(5, 5);
        ClientToScreen(&point);
    }
    ShowContextMenu(point);
}
