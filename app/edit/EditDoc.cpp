#include "EditDoc.h"

#include "CiLoadingTracker.h"
#include "CiMoxelPropDesc.h"
#include "CiMoxelState.h"
#include "EditDocIds.h"
#include "EditPatchDoc.h"
#include "PrintMessage.h"
#include "kvarchive.h"
#include "kvmenu.h"

#include <algorithm>
#include <string>
#include <vector>

IMPLEMENT_DYNCREATE(CiMoxelEditDoc, CiMoxelDoc)

BEGIN_DISPATCH_MAP(CiMoxelEditDoc, CiMoxelDoc)
    DISP_PROPERTY_EX(CiMoxelEditDoc, "Value", GetValueBstr, SetValueBstr, VT_BSTR)
END_DISPATCH_MAP()
IMPLEMENT_DYNCREATE(CiMoxelEditView, CRichEditView)

namespace {

CString fmt(const wchar_t* format, const wchar_t* text, long number = 0)
{
    CString s;
    s.Format(format, text, number);
    return s;
}

// Reports to the status bar and the output pane.
void reportStatus(const CString& text)
{
    PrintMessage(text, true, false, true);
}

bool strictUtf8(const char* data, size_t size, CString* text)
{
    if (size == 0)
        return true;
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, data, (int)size, nullptr, 0);
    if (n <= 0)
        return false;
    std::wstring wide((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, data, (int)size, wide.data(), n);
    *text = CString(wide.c_str(), n);
    return true;
}

// The file's bytes as text: UTF-8 (byte-order mark optional) or UTF-16 with its mark. False with the
// reason when they do not decode, or hold a NUL character that the control would cut the text at.
bool decode(const std::string& bytes, CString* text, CString* reason)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t size = bytes.size();
    bool ok;
    if (size >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        bool big = b[0] == 0xFE;
        ok = size % 2 == 0;
        std::wstring wide;
        for (size_t i = 2; ok && i + 1 < size; i += 2)
            wide.push_back(big ? (wchar_t)(b[i] << 8 | b[i + 1]) : (wchar_t)(b[i + 1] << 8 | b[i]));
        *text = CString(wide.c_str(), (int)wide.size());
        if (!ok)
            *reason = L"its UTF-16 text has an odd number of bytes";
    } else {
        size_t skip = size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
        ok = strictUtf8(bytes.data() + skip, size - skip, text);
        if (!ok)
            *reason = L"it is not UTF-8 text";
    }
    if (ok && text->Find(L'\0') >= 0) {
        *reason = L"it holds NUL characters";
        ok = false;
    }
    return ok;
}

// Every line of the file followed by CR LF: a last line without a line end gets one, an empty file
// gives an empty text. A line ends at LF; the CR of a CR LF belongs to the line end.
CString linesToText(const CString& file)
{
    CString text;
    text.Preallocate(file.GetLength() + file.GetLength() / 16 + 2);
    int start = 0, length = file.GetLength();
    while (start < length) {
        int lf = file.Find(L'\n', start);
        int end = lf < 0 ? length : lf;
        int cut = end > start && file[end - 1] == L'\r' ? end - 1 : end;
        text.Append(file.GetString() + start, cut - start);
        text += L"\r\n";
        start = end + 1;
    }
    return text;
}

// UTF-8 with a byte-order mark, one CR LF per line end of the text. False when the text holds a lone
// surrogate, which UTF-8 cannot carry.
bool encode(const CString& text, std::string* bytes)
{
    *bytes = "\xEF\xBB\xBF";
    if (text.IsEmpty())
        return true;
    int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, text.GetLength(), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return false;
    bytes->resize(3 + (size_t)n);
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, text.GetLength(), bytes->data() + 3, n, nullptr,
                        nullptr);
    return true;
}

bool readFile(const wchar_t* path, std::string* bytes)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size = {};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart < 0x7FFFFFFF;
    if (ok) {
        bytes->resize((size_t)size.QuadPart);
        DWORD done = 0;
        ok = bytes->empty() || (ReadFile(file, bytes->data(), (DWORD)bytes->size(), &done, nullptr) &&
                                done == bytes->size());
    }
    CloseHandle(file);
    return ok;
}

// Writes through a temporary file beside the target, so that a failed write leaves the old file.
// Answers 0 or the system error.
DWORD writeFile(const wchar_t* path, const std::string& bytes)
{
    CString temp = CString(path) + L".kvtmp";
    HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    DWORD done = 0;
    bool ok = bytes.empty() || WriteFile(file, bytes.data(), (DWORD)bytes.size(), &done, nullptr);
    DWORD error = ok ? 0 : GetLastError();
    CloseHandle(file);
    if (ok && !MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = GetLastError();
    if (error)
        DeleteFileW(temp);
    return error;
}

struct StreamText {
    const CString* text;
    size_t offset = 0; // in bytes
    static DWORD CALLBACK give(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG* done)
    {
        auto* self = reinterpret_cast<StreamText*>(cookie);
        size_t total = (size_t)self->text->GetLength() * sizeof(wchar_t);
        size_t n = std::min((size_t)cb & ~(size_t)1, total - self->offset);
        // A CR LF split between two pieces is read as two line ends: end the piece before the CR.
        const wchar_t* text = self->text->GetString() + self->offset / sizeof(wchar_t);
        size_t chars = n / sizeof(wchar_t);
        if (chars > 1 && self->offset + n < total && text[chars - 1] == L'\r')
            n -= sizeof(wchar_t);
        memcpy(buffer, reinterpret_cast<const BYTE*>(self->text->GetString()) + self->offset, n);
        self->offset += n;
        *done = (LONG)n;
        return 0;
    }
};

// The first text view of the process brings the text documents' ribbon tab forward; later views
// leave the user's choice of tab alone.
void activateTextRibbonContext()
{
    static bool s_done = false;
    CWnd* main = AfxGetMainWnd();
    if (s_done || !main || !main->GetSafeHwnd())
        return;
    s_done = true;
    auto* ribbon = dynamic_cast<CMFCRibbonBar*>(CWnd::FromHandlePermanent(::GetDlgItem(main->GetSafeHwnd(), AFX_IDW_RIBBON_BAR)));
    if (ribbon) {
        ribbon->ShowContextCategories(ID_EDIT_RIBBON_CONTEXT, TRUE);
        ribbon->ActivateContextCategory(ID_EDIT_RIBBON_CONTEXT);
    }
}

} // namespace

// ---- CiMoxelEditDoc ---------------------------------------------------------------------------------

CiMoxelEditView* CiMoxelEditDoc::GetEditView() const
{
    POSITION pos = GetFirstViewPosition();
    return pos ? dynamic_cast<CiMoxelEditView*>(GetNextView(pos)) : nullptr;
}

CRichEditCtrl* CiMoxelEditDoc::GetEditCtrl() const
{
    CiMoxelEditView* view = GetEditView();
    return view && view->GetSafeHwnd() ? &view->GetRichEditCtrl() : nullptr;
}

CString CiMoxelEditDoc::GetText() const
{
    CString text;
    if (CRichEditCtrl* ctrl = GetEditCtrl())
        ctrl->GetWindowText(text);
    return text;
}

bool CiMoxelEditDoc::SetValue(const CString& text)
{
    CRichEditCtrl* ctrl = GetEditCtrl();
    if (!ctrl)
        return false;
    // A stream of plain text: set as window text, a text beginning with "{\rtf" may be read as RTF.
    if (ctrl->GetLimitText() < text.GetLength() + 1)
        ctrl->LimitText(text.GetLength() + 1);
    StreamText source{&text};
    EDITSTREAM es = {};
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
    es.pfnCallback = &StreamText::give;
    ctrl->StreamIn(SF_TEXT | SF_UNICODE, es);
    return GetText() == text;
}

BSTR CiMoxelEditDoc::GetValueBstr()
{
    return GetText().AllocSysString();
}

// A script's Value: a text the control would not keep unchanged is an error for the script, not a
// silent change.
void CiMoxelEditDoc::SetValueBstr(LPCWSTR text)
{
    if (!SetValue(CString(text ? text : L"")))
        AfxThrowOleDispatchException(0, L"The text could not be set: the document has no editor or the editor cannot hold it unchanged.");
}

bool CiMoxelEditDoc::LoadText(const CString& text, const wchar_t* name)
{
    bool kept;
    {
        CiLoadingTracker loading; // the control's change notifications do not mark the document
        kept = SetValue(text);
        if (!kept)
            SetValue(CString());
    }
    if (!kept)
        reportStatus(fmt(L"Cannot open %s: the editor cannot hold its text unchanged.", name));
    SetModifiedFlag(FALSE);
    if (CRichEditCtrl* ctrl = GetEditCtrl()) {
        ctrl->EmptyUndoBuffer();
        ctrl->SetSel(0, 0);
    }
    return kept;
}

BOOL CiMoxelEditDoc::OnOpenDocument(LPCWSTR lpszPathName)
{
    std::string bytes;
    if (!readFile(lpszPathName, &bytes)) {
        reportStatus(fmt(L"Cannot open %s.", lpszPathName));
        return FALSE;
    }
    CString file, reason;
    if (!decode(bytes, &file, &reason)) {
        reportStatus(CString(L"Cannot open ") + lpszPathName + L": " + reason + L".");
        return FALSE;
    }
    return LoadText(linesToText(file), lpszPathName) ? TRUE : FALSE;
}

BOOL CiMoxelEditDoc::OnSaveDocument(LPCWSTR lpszPathName)
{
    CString text = GetText();
    std::string bytes;
    if (!encode(text, &bytes)) {
        reportStatus(fmt(L"Cannot save %s: the text holds a character that UTF-8 cannot carry.", lpszPathName));
        return FALSE;
    }
    if (DWORD error = writeFile(lpszPathName, bytes)) {
        reportStatus(fmt(L"Cannot open %s (%d).", lpszPathName, (long)error));
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CiMoxelEditDoc::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        std::string bytes;
        if (!encode(GetText(), &bytes))
            AfxThrowArchiveException(CArchiveException::genericException);
        ar.Write(bytes.data(), (UINT)bytes.size());
        return;
    }
    std::string bytes;
    char piece[65536];
    while (UINT n = ar.Read(piece, sizeof piece))
        bytes.append(piece, n);
    CString file, reason;
    if (!decode(bytes, &file, &reason) || !LoadText(linesToText(file), GetTitle())) {
        if (!reason.IsEmpty())
            reportStatus(L"Cannot open " + GetTitle() + L": " + reason + L".");
        AfxThrowArchiveException(CArchiveException::badSchema);
    }
}

bool CiMoxelEditDoc::GetLine(int line, CString* text) const
{
    CRichEditCtrl* ctrl = GetEditCtrl();
    if (!ctrl || line < 0 || line >= ctrl->GetLineCount())
        return false;
    int start = ctrl->LineIndex(line);
    if (start < 0)
        return false;
    CString result;
    int length = ctrl->LineLength(start);
    if (length > 0)
        ctrl->GetTextRange(start, start + length, result);
    *text = result;
    return true;
}

void CiMoxelEditDoc::GotoLine(int line)
{
    CRichEditCtrl* ctrl = GetEditCtrl();
    if (!ctrl)
        return;
    int count = ctrl->GetLineCount();
    int index = std::max(0, std::min(line - 1, count - 1));
    int start = std::max(0, ctrl->LineIndex(index));
    ctrl->SetSel(start, start);
    ctrl->SendMessage(EM_SCROLLCARET);
}

// ---- CiMoxelEditView --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CiMoxelEditView, CRichEditView)
    ON_CONTROL_REFLECT(EN_CHANGE, &CiMoxelEditView::OnChange)
    ON_WM_CONTEXTMENU()
    ON_WM_RBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CiMoxelEditDoc* CiMoxelEditView::GetDocument() const
{
    return dynamic_cast<CiMoxelEditDoc*>(m_pDocument);
}

void CiMoxelEditView::OnInitialUpdate()
{
    CRichEditView::OnInitialUpdate();
    activateTextRibbonContext();
    m_nWordWrap = WrapNone;
    WrapChanged();

    CString face = gMoxelFontFH();
    CString color = AfxGetApp() ? AfxGetApp()->GetProfileString(L"ScriptEditor", L"Color0", L"0x00000000,0,0")
                                : CString(L"0x00000000,0,0");
    int comma = face.Find(L',');
    int colorComma = color.Find(L',');
    if (comma < 1 || colorComma < 0 || m_font.GetSafeHandle())
        return;
    // The height may be negative (character height): read as unsigned, it keeps its bits.
    int height = (int)wcstoul(face.Mid(comma + 1), nullptr, 0);
    int second = color.Find(L',', colorComma + 1);
    bool bold = _wtoi(second < 0 ? color.Mid(colorComma + 1) : color.Mid(colorComma + 1, second - colorComma - 1));
    bool italic = second >= 0 && _wtoi(color.Mid(second + 1)) != 0;
    LOGFONTW lf = {};
    lf.lfHeight = height;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = italic ? TRUE : FALSE;
    lf.lfCharSet = 0;
    // Patches and scripts line up in columns: where the face is missing, a fixed-pitch one stands in.
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    wcsncpy(lf.lfFaceName, face.Left(comma), LF_FACESIZE - 1);
    if (m_font.CreateFontIndirect(&lf))
        GetRichEditCtrl().SetFont(&m_font);
}

void CiMoxelEditView::OnChange()
{
    if (CiLoadingTracker::m_nLoadingCalls > 0 || (CiMoxelState::m_fState & CiMoxelState::eStateNewDocument))
        return;
    if (CDocument* doc = m_pDocument)
        doc->SetModifiedFlag();
}

void CiMoxelEditView::OnContextMenu(CWnd*, CPoint point)
{
    CMenu menu;
    if (!menu.LoadMenu(IDR_MOXEL_EDIT_POPUP))
        return;
    if (point.x == -1 && point.y == -1) { // from the keyboard: at the caret
        ::GetCaretPos(&point);
        ClientToScreen(&point);
    }
    CWnd* owner = AfxGetMainWnd() ? AfxGetMainWnd() : this;
    menu.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, owner);
}

void CiMoxelEditView::OnRButtonUp(UINT, CPoint point)
{
    ClientToScreen(&point);
    OnContextMenu(this, point);
}

void CiMoxelEditView::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    if (auto* patch = dynamic_cast<CiMoxelEditPatchDoc*>(m_pDocument)) {
        patch->GotoMatchingRow();
        return;
    }
    CRichEditView::OnLButtonDblClk(nFlags, point);
}

// ---- CiMoxelGotoDlg ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CiMoxelGotoDlg, CDialog)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CiMoxelGotoDlg::CiMoxelGotoDlg(CWnd* pParent) : CDialog(IDD_MOXEL_GOTO, pParent) {}

void CiMoxelGotoDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_GOTO_ROW, m_nRow);
    DDX_Text(pDX, IDC_GOTO_COLUMN, m_nColumn);
}

BOOL CiMoxelGotoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (CWnd* row = GetDlgItem(IDC_GOTO_ROW)) {
        row->SetFocus();
        row->SendMessage(EM_SETSEL, 0, -1);
        row->SendMessage(EM_SCROLLCARET);
    }
    return FALSE; // the focus is set
}

void CiMoxelGotoDlg::OnOK()
{
    CDialog::OnOK();
    if (m_nRow <= 0 || m_nColumn <= 0)
        m_nRow = m_nColumn = 0;
}

void CiMoxelGotoDlg::OnDestroy()
{
    CDialog::OnDestroy();
    if (CWnd* parent = GetParent())
        parent->SetFocus();
}
