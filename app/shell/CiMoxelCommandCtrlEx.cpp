#include "CiMoxelCommandCtrlEx.h"
#include "CiMoxelApp.h"
#include "CiMoxelScriptEngine.h"
#include "QSJScriptFormater.h"
#include "QSVBScriptFormater.h"
#include "RchTextAttributes.h"
#include "RchTextBlockCtrl.h"
#include <memory>

#ifndef ID_HELP
#define ID_HELP 0xE146
#endif

// Help context of the command console page.
static constexpr DWORD kConsoleHelpContext = 0x10172;

IMPLEMENT_DYNCREATE(CiMoxelCommandCtrlEx, CiMoxelScriptEditCtrlEx)

BEGIN_MESSAGE_MAP(CiMoxelCommandCtrlEx, CiMoxelScriptEditCtrlEx)
    ON_WM_CHAR()
    ON_WM_KEYDOWN()
    ON_COMMAND(ID_EDIT_PASTE, &CiMoxelCommandCtrlEx::OnEditPaste)
    ON_COMMAND(ID_EDIT_CLEAR_ALL, &CiMoxelCommandCtrlEx::OnEditClearAll)
    ON_COMMAND(ID_HELP, &CiMoxelCommandCtrlEx::OnHelp)
    ON_UPDATE_COMMAND_UI(ID_EDIT_CLEAR_ALL, &CiMoxelCommandCtrlEx::OnUpdateAlwaysOn)
    ON_UPDATE_COMMAND_UI(ID_HELP, &CiMoxelCommandCtrlEx::OnUpdateAlwaysOn)
END_MESSAGE_MAP()

CiMoxelCommandCtrlEx::CiMoxelCommandCtrlEx() = default;
CiMoxelCommandCtrlEx::~CiMoxelCommandCtrlEx() = default;

BOOL CiMoxelCommandCtrlEx::InitControl(BOOL readProfile)
{
    const BOOL result = CiMoxelScriptEditCtrlEx::InitControl(readProfile);
    EnableBreakpoints(FALSE);
    ShowIndicatorBar(FALSE);
    // A statement runs when its line break is typed: an indent carried onto the next line would
    // land in a statement that failed and lost its break again.
    SetAutoIndent(FALSE);
    SetEventMask(kEventMask);
    return result;
}

void CiMoxelCommandCtrlEx::ResetContent()
{
    CiMoxelScriptEditCtrlEx::ResetContent();
    m_crPendingSel = {-1, -1};
    m_nInputLine = 0;
    m_bCtrlEnter = FALSE;
    SetReadOnlyMargins(0, 0);
}

CString CiMoxelCommandCtrlEx::LineText(int line) const
{
    const int start = LineIndex(line);
    if (start < 0) return CString();
    return GetCharRangeText(CHARRANGE{start, start + LineLength(start)});
}

CString CiMoxelCommandCtrlEx::GetPromptText() const { return LineText(m_nInputLine); }

void CiMoxelCommandCtrlEx::UpdateReadOnlyHead()
{
    // The tail marker -2 keeps the whole end of the text editable.
    if (m_nInputLine != 0) SetReadOnlyMargins(LineIndex(m_nInputLine), -2);
}

DWORD CiMoxelCommandCtrlEx::AppendLine(LPCWSTR statement)
{
    const DWORD mask = SetEventMask(0);
    const int start = LineIndex(m_nInputLine);
    if (start >= 0) DeleteText(CHARRANGE{start, GetTextLength()});
    if (statement && *statement) InsertText(statement, GetTextLength());
    InsertText(L"\r\n", GetTextLength());
    m_nInputLine++;
    SetSel(GetTextLength(), GetTextLength());
    UpdateReadOnlyHead();
    SetEventMask(mask);
    return mask;
}

void CiMoxelCommandCtrlEx::OnTextChanged(BOOL deleted, int start, int end)
{
    if (!(GetEventMask() & ENM_CHANGE)) return;
    CiMoxelScriptEditCtrlEx::OnTextChanged(deleted, start, end);
    if (GetLineCount() <= m_nInputLine + 1) return;

    const DWORD mask = SetEventMask(0);
    CString statement = LineText(m_nInputLine);
    bool cancelled = false;
    bool ok = true;
    if (ExpandConsoleShortcut(statement, &cancelled)) ReplaceLine(statement, m_nInputLine);
    else if (cancelled) ok = false;
    int errorColumn = 0;
    if (ok) ok = RunStatement(statement, &errorColumn);
    if (ok) {
        m_nInputLine++;
        EmptyUndoBuffer();
    } else {
        const int lineStart = LineIndex(m_nInputLine);
        const int textEnd = lineStart + LineLength(lineStart);
        DeleteText(CHARRANGE{textEnd, GetTextLength()});
        const int caret = std::min(lineStart + std::max(errorColumn, 0), GetTextLength());
        SetSel(caret, caret);
    }
    UpdateReadOnlyHead();
    SetEventMask(mask);
}

BOOL CiMoxelCommandCtrlEx::IsProtectedChange(ENPROTECTED* change, LRESULT* result)
{
    LRESULT refused = 0;
    CiMoxelScriptEditCtrlEx::IsProtectedChange(change, &refused);
    const int promptStart = LineIndex(m_nInputLine);
    const int a = std::min(change->chrg.cpMin, change->chrg.cpMax);
    const int b = std::max(change->chrg.cpMin, change->chrg.cpMax);
    const bool enter = change->msg == WM_CHAR && change->wParam == VK_RETURN;
    // Enter at the end of the last history line would open a line inside the history.
    if (!refused && enter && a == b && m_nInputLine > 0 && a == promptStart - 2) refused = 1;

    if (!refused) {
        if (enter) {
            // The prompt line is never split: Enter runs it whole. An empty prompt runs nothing.
            if (LineIndex(-1) >= GetTextLength()) refused = 1;
            else if (LineFromChar(a) == m_nInputLine) SetSel(GetTextLength(), GetTextLength());
        }
        if (result) *result = refused;
        return refused != 0;
    }

    const int caretLineStart = LineIndex(-1);
    const bool back = change->msg == WM_KEYDOWN && change->wParam == VK_BACK;
    if (caretLineStart > a || (back && (caretLineStart == a || caretLineStart == b))) {
        if (result) *result = 1;
        return TRUE;
    }

    // A change in the history: the touched line is copied down to the prompt and the change
    // goes there.
    const DWORD mask = SetEventMask(0);
    const CString line = LineText(LineFromChar(caretLineStart));
    DeleteText(CHARRANGE{promptStart, GetTextLength()});
    const int newStart = GetTextLength();
    InsertText(line, newStart);
    bool stayRefused = enter;
    if (m_bCtrlEnter) {
        InsertText(L"\r\n", GetTextLength());
        int errorColumn = 0;
        RunStatement(line, &errorColumn);
        m_nInputLine++;
        EmptyUndoBuffer();
        SetSel(GetTextLength(), GetTextLength());
        UpdateReadOnlyHead();
        stayRefused = true;
    } else {
        const int shift = newStart - caretLineStart;
        const CHARRANGE moved{change->chrg.cpMin + shift, change->chrg.cpMax + shift};
        if (change->msg == WM_KEYDOWN) {
            m_crPendingSel = moved;
            stayRefused = true;
        } else {
            int anchor, caret;
            m_block.GetSel(anchor, caret);
            SetSel(anchor + shift, caret + shift);
            change->chrg = moved;
        }
    }
    SetEventMask(mask);
    if (result) *result = stayRefused ? 1 : 0;
    return stayRefused;
}

void CiMoxelCommandCtrlEx::OnChar(UINT ch, UINT repeat, UINT flags)
{
    if (ch == L'\n' && (::GetKeyState(VK_CONTROL) & 0x8000)) {
        m_bCtrlEnter = TRUE;
        CiMoxelScriptEditCtrlEx::OnChar(L'\r', repeat, flags);
        m_bCtrlEnter = FALSE;
        return;
    }
    CiMoxelScriptEditCtrlEx::OnChar(ch, repeat, flags);
}

void CiMoxelCommandCtrlEx::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    m_crPendingSel = {-1, -1};
    CiMoxelScriptEditCtrlEx::OnKeyDown(key, repeat, flags);
    if (m_crPendingSel.cpMin < 0) return;
    // The key was refused in the history and its line copied down: it acts there now.
    const DWORD mask = SetEventMask(0);
    SetSel(m_crPendingSel.cpMin, m_crPendingSel.cpMax);
    m_crPendingSel = {-1, -1};
    CiMoxelScriptEditCtrlEx::OnKeyDown(key, repeat, flags);
    SetEventMask(mask);
}

// Comments of a line as the language's tokenizer classes them (so markers in strings stay).
static CString removeComments(const CString& line, CQSFormater& formatter)
{
    const int length = line.GetLength();
    if (length == 0) return line;
    CArray<WORD, WORD> classes;
    classes.SetSize(length);
    if (!formatter.ParseLine(line, length, classes.GetData())) return line;
    CString kept;
    for (int i = 0; i < length; i++)
        if (!(classes[i] & QSTC_COMMENT)) kept += line[i];
    return kept;
}

CString CiMoxelCommandCtrlEx::PrepareClipboardText(const CString& text, bool jscript)
{
    if (text.IsEmpty()) return text;
    const wchar_t last = text[text.GetLength() - 1];
    const bool endsWithBreak = last == L'\r' || last == L'\n';
    CString plain = text;
    plain.Remove(L'\r');
    CStringArray lines;
    int from = 0;
    for (;;) {
        const int lf = plain.Find(L'\n', from);
        if (lf < 0) {
            lines.Add(plain.Mid(from));
            break;
        }
        lines.Add(plain.Mid(from, lf - from));
        from = lf + 1;
    }
    if (endsWithBreak && lines.GetSize() > 1 && lines[lines.GetSize() - 1].IsEmpty())
        lines.RemoveAt(lines.GetSize() - 1);

    // A comment would swallow every statement joined after it: only the last line keeps its own.
    std::unique_ptr<CQSGenericFormater> formatter;
    if (jscript) {
        formatter = std::make_unique<CQSJScriptFormater>();
        // Statements may quote with either mark; a "//" inside either is no comment.
        formatter->SetStringDelimiters(L"\"'");
    } else {
        formatter = std::make_unique<CQSVBScriptFormater>();
    }
    const CString separator = jscript ? L"; " : L": ";
    CString joined;
    const int count = (int)lines.GetSize();
    for (int i = 0; i < count; i++) {
        if (i > 0) joined += separator;
        joined += i + 1 < count ? removeComments(lines[i], *formatter) : lines[i];
    }
    while (joined.GetLength() >= separator.GetLength() && joined.Right(separator.GetLength()) == separator)
        joined.Truncate(joined.GetLength() - separator.GetLength());
    if (endsWithBreak) joined += L"\r\n";
    return joined;
}

void CiMoxelCommandCtrlEx::OnEditPaste()
{
    if (!::OpenClipboard(m_hWnd)) return;
    CRchTextAttributes attributes;
    bool formatted = false;
    const UINT format = ::RegisterClipboardFormatW(CRchTextBlockCtrl::kAttributesFormat);
    if (HGLOBAL block = ::IsClipboardFormatAvailable(format) ? ::GetClipboardData(format) : nullptr) {
        const SIZE_T size = ::GlobalSize(block);
        if (const void* p = ::GlobalLock(block)) {
            formatted = size <= INT_MAX && attributes.Read(p, (int)size) == 0;
            ::GlobalUnlock(block);
        }
    }
    CString clip;
    if (HGLOBAL block = ::IsClipboardFormatAvailable(CF_UNICODETEXT) ? ::GetClipboardData(CF_UNICODETEXT) : nullptr) {
        if (const auto* p = static_cast<const wchar_t*>(::GlobalLock(block))) {
            clip = CString(p, (int)wcsnlen(p, ::GlobalSize(block) / sizeof(wchar_t)));
            ::GlobalUnlock(block);
        }
    }
    ::CloseClipboard();
    if (clip.IsEmpty()) return;
    if (!formatted || !attributes.IsConsistent(clip.GetLength())) attributes.Clear();

    // Pasting with the caret in the history adds to what the prompt holds, instead of copying the
    // history line over it.
    int anchor, caret;
    m_block.GetSel(anchor, caret);
    if (m_nInputLine > 0 && std::min(anchor, caret) < LineIndex(m_nInputLine))
        SetSel(GetTextLength(), GetTextLength());
    const CString text = PrepareClipboardText(clip, IsJScript());
    InsertFormattedText(text, &clip, &attributes);
}

void CiMoxelCommandCtrlEx::OnEditClearAll()
{
    ResetContent();
    // Everything the console's statements defined is dropped. Its statements are persistent script
    // text, which a return to the initialised state would run again: the engine is closed instead
    // and made anew, with its named items, by the next statement.
    if (CiMoxelApp* app = CiMoxelApp::Get()) app->CloseAppScriptEngine();
}

void CiMoxelCommandCtrlEx::OnHelp() { AfxGetApp()->WinHelp(kConsoleHelpContext); }

void CiMoxelCommandCtrlEx::OnUpdateAlwaysOn(CCmdUI* pCmdUI) { pCmdUI->Enable(TRUE); }

bool CiMoxelCommandCtrlEx::RunStatement(const CString& statement, int* errorColumn)
{
    *errorColumn = 0;
    CiMoxelApp* app = CiMoxelApp::Get();
    if (!app) {
        AfxMessageBox(L"Command: " + statement + L"\nError: the program's script engine is not available.",
                      MB_OK | MB_ICONERROR);
        return false;
    }
    // Named items: App, Grid, the host object and Fso.
    return app->RunCommandScript(statement, errorColumn, 15);
}
