// The memo edit dialog.
#include "CiMoxelMemoEditDlg.h"
#include "CiMoxelMemoEditDlgIds.h"
#include "uni.h"

#include <string>

// Edits a memo as text and moves it between the edit box, files and the clipboard. Loading goes
// from ReadMemoFile through TextOfBytes into the box; saving goes from the box through BytesOfText
// to WriteMemoFile. In binary mode the box holds a textual form of the bytes, otherwise plain text
// that is saved as UTF-8. Two static members carry the last saved path and the last dialog's mode
// from one dialog to the next.
IMPLEMENT_DYNAMIC(CiMoxelMemoEditDlg, CDialogEx)

CString CiMoxelMemoEditDlg::s_strMemoFile;
bool CiMoxelMemoEditDlg::s_bMemoBinary = false;

namespace {

// Converts in two passes, first for the length and then for the characters. An empty input is
// valid and gives an empty string; valid becomes false only when the conversion itself is refused,
// for instance on malformed input with MB_ERR_INVALID_CHARS.
CString widen(UINT codePage, DWORD flags, const char* bytes, int count, bool* valid = nullptr)
{
    if (valid)
        *valid = true;
    if (count <= 0)
        return CString();
    int n = MultiByteToWideChar(codePage, flags, bytes, count, nullptr, 0);
    if (n <= 0) {
        if (valid)
            *valid = false;
        return CString();
    }
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, flags, bytes, count, wide.data(), n);
    return CString(wide.data(), n);
}

bool ascii(const CStringA& bytes)
{
    // The cast matters because char may be signed, and a negative value would never reach 0x80.
    for (int i = 0; i < bytes.GetLength(); ++i)
        if (static_cast<BYTE>(bytes[i]) >= 0x80)
            return false;
    return true;
}

bool startsWith(const CStringA& bytes, const char* mark, int length)
{
    // The length is compared first so that memcmp does not read past a shorter input.
    return bytes.GetLength() >= length && memcmp(bytes.GetString(), mark, static_cast<size_t>(length)) == 0;
}

// Line feeds without their carriage return get one; pairs already there stay single.
CString withCrLf(const CString& text)
{
    CString out;
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r'))
            out += L'\r';
        out += text[i];
    }
    return out;
}

void report(const CString& text)
{
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

CiMoxelMemoEditDlg::CiMoxelMemoEditDlg(CWnd* pParent) : CDialogEx(IDD_MEMO_EDIT, pParent), m_pOwnerWnd(pParent)
{
}

CiMoxelMemoEditDlg::~CiMoxelMemoEditDlg() = default;

BEGIN_MESSAGE_MAP(CiMoxelMemoEditDlg, CDialogEx)
    ON_BN_CLICKED(IDC_MEMO_LOAD, &CiMoxelMemoEditDlg::OnLoad)
    ON_BN_CLICKED(IDC_MEMO_SAVE, &CiMoxelMemoEditDlg::OnSave)
    ON_BN_CLICKED(IDC_MEMO_PASTE_BINARY, &CiMoxelMemoEditDlg::OnPasteBinary)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CString CiMoxelMemoEditDlg::TextOfBytes(const CStringA& bytes, bool binary)
{
    if (binary)
        return atosbin(bytes);
    const char* data = bytes.GetString();
    const int count = bytes.GetLength();
    if (ascii(bytes))
        return CString(bytes);
    // The marks are tested before the unmarked guess below, and their bytes are left out of the
    // text.
    if (startsWith(bytes, "\xEF\xBB\xBF", 3))
        return widen(CP_UTF8, 0, data + 3, count - 3);
    // The count is in 16-bit units, so an odd last byte is dropped: 7 bytes give (7 - 2) / 2 = 2
    // characters.
    if (startsWith(bytes, "\xFF\xFE", 2))
        return CString(reinterpret_cast<const wchar_t*>(data + 2), (count - 2) / 2);
    // Save writes UTF-8 without a mark: such bytes must read back as they were written.
    bool utf8 = false;
    // The strict flag makes the conversion fail on malformed sequences. The bytes C3 A9 read as
    // one UTF-8 character, whereas E9 followed by a space is refused and goes through the system's
    // ANSI code page.
    CString text = widen(CP_UTF8, MB_ERR_INVALID_CHARS, data, count, &utf8);
    return utf8 ? text : widen(CP_ACP, 0, data, count);
}

bool CiMoxelMemoEditDlg::BytesOfText(const CString& text, bool binary, CStringA& bytes)
{
    // Plain text always succeeds; only the binary form can be malformed and return false.
    if (!binary) {
        bytes = UniToUtf8(text);
        return true;
    }
    bool failed = false;
    bytes = sbintoa(text, eUniNone, &failed);
    return !failed;
}

void CiMoxelMemoEditDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_MEMO_TEXT, m_strText);
}

BOOL CiMoxelMemoEditDlg::OnInitDialog()
{
    // A memo may be longer than the edit box takes from the keyboard by default.
    SendDlgItemMessage(IDC_MEMO_TEXT, EM_SETLIMITTEXT, 0, 0);
    CDialogEx::OnInitDialog();
    CString caption;
    if (m_strCaption.IsEmpty())
        GetWindowText(caption);
    else
        caption = m_strCaption;
    if (m_bBinary)
        caption += L" - Binary";
    SetWindowText(caption);
    // Pasting is offered only for binary memos.
    if (CWnd* paste = GetDlgItem(IDC_MEMO_PASTE_BINARY))
        paste->EnableWindow(m_bBinary);
    if (CWnd* edit = GetDlgItem(IDC_MEMO_TEXT)) {
        GotoDlgCtrl(edit);
        // Moving the dialog focus to an edit box selects its text; this clears the selection so
        // that the first key typed does not replace the memo.
        edit->SendMessage(EM_SETSEL, 0, 0);
        edit->SendMessage(EM_SCROLLCARET, 0, 0);
    }
    return FALSE; // the focus is set
}

CString CiMoxelMemoEditDlg::OfferedFile() const
{
    // s_bMemoBinary holds the mode of the dialog destroyed last. When it differs, the remembered
    // path is dropped, so a text file's path is not offered for a binary memo.
    if (m_bBinary != s_bMemoBinary)
        s_strMemoFile.Empty();
    if (!s_strMemoFile.IsEmpty())
        return s_strMemoFile;
    return m_bBinary ? L"memo.bin" : L"memo.txt";
}

const wchar_t* CiMoxelMemoEditDlg::Filter() const
{
    return m_bBinary ? L"Binary (*.bin)|*.bin|All Files (*.*)|*.*||" : L"Text (UTF8) (*.txt)|*.txt|All Files (*.*)|*.*||";
}

void CiMoxelMemoEditDlg::OnLoad()
{
    // The flags do not demand an existing file, so a missing one is reported by ReadMemoFile when
    // opening fails.
    CFileDialog picker(TRUE, nullptr, OfferedFile(), OFN_PATHMUSTEXIST | OFN_HIDEREADONLY, Filter(), this);
    if (picker.DoModal() != IDOK)
        return;
    CStringA bytes;
    if (ReadMemoFile(picker.GetPathName(), bytes))
        SetDlgItemText(IDC_MEMO_TEXT, TextOfBytes(bytes, m_bBinary));
}

bool CiMoxelMemoEditDlg::ReadMemoFile(const CString& path, CStringA& bytes)
{
    CString text;
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) {
        text.Format(L"Could not open %s (modeRead).", path.GetString());
        report(text);
        return false;
    }
    const ULONGLONG length = file.GetLength();
    // Tested as a 64-bit value, before the length is narrowed to int below.
    if (length >= kMaxFileSize) {
        text.Format(L"Could not read %s: the file is too large (%I64u bytes).", path.GetString(), length);
        report(text);
        return false;
    }
    const int count = static_cast<int>(length);
    UINT got = 0;
    try {
        got = file.Read(bytes.GetBuffer(count), static_cast<UINT>(count));
    } catch (CFileException* e) {
        // got is still 0 after an exception, so the length check below reports the failure.
        e->Delete();
    }
    // The length is passed explicitly because the data may contain zero bytes, at which a plain
    // ReleaseBuffer would cut it.
    bytes.ReleaseBuffer(static_cast<int>(got));
    // A short read counts as a failure. An empty file passes, 0 against 0, and clears the edit
    // box.
    if (got != static_cast<UINT>(count)) {
        text.Format(L"Could not read %s (%d bytes).", path.GetString(), count);
        report(text);
        return false;
    }
    return true;
}

void CiMoxelMemoEditDlg::OnSave()
{
    CString text;
    GetDlgItemText(IDC_MEMO_TEXT, text);
    CStringA bytes;
    // Converted before the file picker opens, so malformed or empty content is refused without
    // asking for a name.
    if (!BytesOfText(text, m_bBinary, bytes)) {
        report(L"Binary format error.");
        return;
    }
    if (bytes.IsEmpty()) {
        report(m_bBinary ? L"Could not convert string to binary" : L"No Data to Write");
        return;
    }
    CFileDialog picker(FALSE, nullptr, OfferedFile(), OFN_OVERWRITEPROMPT | OFN_CREATEPROMPT | OFN_HIDEREADONLY,
                       Filter(), this);
    if (picker.DoModal() != IDOK)
        return;
    // Remembered before the write, so the path is kept even if writing fails.
    s_strMemoFile = picker.GetPathName();
    WriteMemoFile(s_strMemoFile, bytes);
}

bool CiMoxelMemoEditDlg::WriteMemoFile(const CString& path, const CStringA& bytes)
{
    CString text;
    CFile file;
    // modeCreate empties an existing file as soon as it is opened.
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive)) {
        text.Format(L"Could not open %s (modeWrite).", path.GetString());
        report(text);
        return false;
    }
    try {
        file.Write(bytes.GetString(), static_cast<UINT>(bytes.GetLength()));
        // Closed inside the try block because closing can also throw when pending data cannot be
        // written.
        file.Close();
    } catch (CFileException* e) {
        e->Delete();
        // Abort closes the file without throwing, unlike Close.
        file.Abort();
        text.Format(L"Could not write %s.", path.GetString());
        report(text);
        return false;
    }
    return true;
}

void CiMoxelMemoEditDlg::OnPasteBinary()
{
    // The clipboard is opened only if the format is there, and every path after this test closes
    // it again.
    if (!::IsClipboardFormatAvailable(CF_OEMTEXT) || !::OpenClipboard(m_hWnd))
        return;
    CString text;
    bool taken = false;
    if (HGLOBAL block = ::GetClipboardData(CF_OEMTEXT)) {
        if (const char* oem = static_cast<const char*>(::GlobalLock(block))) {
            // The block can be larger than its text, so the search for the terminator is bounded
            // by the block's size.
            text = widen(CP_OEMCP, 0, oem, static_cast<int>(strnlen(oem, ::GlobalSize(block))));
            taken = true;
            ::GlobalUnlock(block);
        }
    }
    ::CloseClipboard();
    // taken tells an empty clipboard text, which clears the box, from a failed read, which leaves
    // it unchanged.
    if (taken)
        SetDlgItemText(IDC_MEMO_TEXT, withCrLf(text));
}

void CiMoxelMemoEditDlg::OnDestroy()
{
    // Recorded for the next dialog's OfferedFile, whether or not anything was saved.
    s_bMemoBinary = m_bBinary;
    CDialogEx::OnDestroy();
    // The window given to the constructor is preferred over GetParent, and it is tested because it
    // may already be gone.
    CWnd* parent = m_pOwnerWnd ? m_pOwnerWnd : GetParent();
    if (parent && ::IsWindow(parent->GetSafeHwnd()))
        parent->SetFocus();
}
