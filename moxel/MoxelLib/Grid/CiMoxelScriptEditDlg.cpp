// The formula edit dialog over the program's script editor.
#include "CiMoxelScriptEditDlg.h"
#include "MoxelGridRes.h"
#include "PrintMessage.h"

namespace {

// The editor's place in the dialog.
constexpr UINT kEditId = 100;
constexpr DWORD kEditStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
// Below this client size a resize leaves the layout as it is.
constexpr int kMinLayout = 200;
constexpr int kMinTrackHeight = 250;

// The length a fixed line takes in the editor, its line break included.
int fixedLength(const CString& line)
{
    return line.IsEmpty() ? 0 : line.GetLength() + 2;
}

// The editor as the dialog's commands reach it; the constructor keeps no editor without it.
CiMoxelScriptEditTarget& target(const CiMoxelScriptEditDlg& dlg)
{
    return *dynamic_cast<CiMoxelScriptEditTarget*>(dlg.m_pEdit);
}

// Reports why the dialog cannot be used and ends it.
void failDialog(CDialog& dlg, const wchar_t* why)
{
    PrintMessage(why, true, true);
    dlg.EndDialog(IDABORT);
}

// The read-only fixed lines and the caller's line flags, given to the editor once: a resize must not
// take back the marks the user has set since.
void protectFixedLines(const CiMoxelScriptEditDlg& dlg)
{
    if (!dlg.m_bProtect)
        return;
    // The editor also keeps the line break before its tail; without a last line there is none, and
    // a tail of -2 leaves the body editable to its end. Without a first line nothing leads it.
    target(dlg).SetDialogReadOnlyMargins(fixedLength(dlg.m_sPrefix),
                                         dlg.m_sSuffix.IsEmpty() ? -2 : dlg.m_sSuffix.GetLength());
    if (dlg.m_pLineFlags)
        target(dlg).SetDialogLineFlags(*dlg.m_pLineFlags);
}

} // namespace

IMPLEMENT_DYNAMIC(CiMoxelScriptEditDlg, CDialogEx)

CRect CiMoxelScriptEditDlg::m_rect;
CRect CiMoxelScriptEditDlg::m_rectBtnCancel;
CRect CiMoxelScriptEditDlg::m_rectBtnOk;
CRect CiMoxelScriptEditDlg::m_rectAll;
CRect CiMoxelScriptEditDlg::m_rectEdt;
CRect CiMoxelScriptEditDlg::m_rectLast;

CiMoxelScriptEditDlg::CiMoxelScriptEditDlg(CWnd* pParent) : CDialogEx(IDD_MOXEL_FORMULA, pParent)
{
    // The editor is the program's: found by name, and used only when it really is a window that takes
    // the dialog's commands.
    CObject* made = CRuntimeClass::CreateObject(L"CiMoxelScriptEditCtrlEx");
    if (made && made->IsKindOf(RUNTIME_CLASS(CWnd)) && dynamic_cast<CiMoxelScriptEditTarget*>(made))
        m_pEdit = static_cast<CWnd*>(made);
    else
        delete made;
}

CiMoxelScriptEditDlg::~CiMoxelScriptEditDlg()
{
    if (m_pEdit && m_pEdit->GetSafeHwnd())
        m_pEdit->DestroyWindow();
    delete m_pEdit;
}

BEGIN_MESSAGE_MAP(CiMoxelScriptEditDlg, CDialogEx)
    ON_BN_CLICKED(IDCANCEL, &CiMoxelScriptEditDlg::OnBnClickedCancel)
    ON_BN_CLICKED(IDHELP, &CiMoxelScriptEditDlg::OnHelpButton)
    ON_WM_SIZE()
    ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

void CiMoxelScriptEditDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_MOXEL_SET_DEFAULT, m_bDefault);
}

BOOL CiMoxelScriptEditDlg::OnInitDialog()
{
    m_bInitialized = TRUE;
    CDialogEx::OnInitDialog();

    if (!m_pEdit) {
        failDialog(*this, L"The formula cannot be edited: this program has no script editor.");
        return FALSE;
    }
    CWnd* place = GetDlgItem(IDC_MOXEL_EDIT_PLACE);
    CRect at;
    if (place) {
        place->GetWindowRect(&at);
        ScreenToClient(&at);
    }
    if (!place || !m_pEdit->Create(nullptr, nullptr, kEditStyle, at, this, kEditId)) {
        failDialog(*this, L"The formula cannot be edited: the script editor window could not be created.");
        return FALSE;
    }
    m_pEdit->SendMessage(WM_COMMAND, ID_MOXEL_EDIT_INIT, 0);

    CString text;
    if (!m_sPrefix.IsEmpty())
        text = m_sPrefix + L"\r\n";
    text += m_sText;
    if (!m_sSuffix.IsEmpty())
        text += L"\r\n" + m_sSuffix;
    m_pEdit->SetWindowText(text);

    if (CWnd* box = GetDlgItem(IDC_MOXEL_SET_DEFAULT)) {
        box->ShowWindow(m_nShowDefault > 0 ? SW_SHOW : SW_HIDE);
        box->EnableWindow(!m_bDefault);
    }

    CRect client;
    GetClientRect(&client);
    if (m_rect.IsRectEmpty()) {
        // The first dialog of the process fixes the layout every later one is scaled from.
        m_rect = client;
        auto clientRect = [this](CWnd* w, CRect& r) {
            if (!w) return;
            w->GetWindowRect(&r);
            ScreenToClient(&r);
        };
        clientRect(GetDlgItem(IDOK), m_rectBtnOk);
        clientRect(GetDlgItem(IDCANCEL), m_rectBtnCancel);
        clientRect(GetDlgItem(IDC_MOXEL_SET_DEFAULT), m_rectAll);
        clientRect(m_pEdit, m_rectEdt);
    }
    calcLayout(client.Width(), client.Height());
    protectFixedLines(*this);
    m_pEdit->SetFocus();
    return FALSE;
}

void CiMoxelScriptEditDlg::OnOK()
{
    CString text;
    m_pEdit->GetWindowText(text);
    if (m_pLineFlags)
        target(*this).GetDialogLineFlags(m_pLineFlags);
    const int head = fixedLength(m_sPrefix);
    const int count = text.GetLength() - head - fixedLength(m_sSuffix);
    // Shorter than the fixed lines: the user deleted into them, so there is no body to return.
    if (count < 0)
        return;
    m_sText = text.Mid(head, count);
    GetWindowRect(&m_rectLast);
    CDialogEx::OnOK();
}

void CiMoxelScriptEditDlg::OnBnClickedCancel()
{
    GetWindowRect(&m_rectLast);
    OnCancel();
}

void CiMoxelScriptEditDlg::OnHelpButton()
{
    OnHelp();
}

void CiMoxelScriptEditDlg::OnSize(UINT nType, int cx, int cy)
{
    CDialogEx::OnSize(nType, cx, cy);
    if (GetDlgItem(IDOK) && cx >= kMinLayout && cy >= kMinLayout) {
        calcLayout(cx, cy);
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
}

void CiMoxelScriptEditDlg::calcLayout(int cx, int cy)
{
    // Nothing to scale from before the first dialog took its reference.
    if (m_rect.IsRectEmpty())
        return;
    const int bottomMargin = m_rect.Height() - m_rectBtnOk.top;
    const int width = m_rectBtnOk.Width(), height = m_rectBtnOk.Height();
    const int step = m_rectBtnCancel.left - m_rectBtnOk.left;
    const int y = cy - bottomMargin;
    auto move = [this](int id, int x, int top, int w, int h) {
        if (CWnd* c = GetDlgItem(id))
            c->MoveWindow(x, top, w, h, TRUE);
    };
    move(IDOK, cx - 3 * step, y, width, height);
    move(IDCANCEL, cx - 2 * step, y, width, height);
    move(IDHELP, cx - step, y, width, height);
    move(IDC_MOXEL_SET_DEFAULT, m_rectEdt.left, y, m_rectAll.Width(), height);
    if (m_pEdit && m_pEdit->GetSafeHwnd())
        m_pEdit->MoveWindow(m_rectEdt.left, m_rectEdt.top, m_rectEdt.Width() - m_rect.right + cx,
                            m_rectEdt.Height() - m_rect.bottom + cy, TRUE);
}

void CiMoxelScriptEditDlg::OnGetMinMaxInfo(MINMAXINFO* lpMMI)
{
    if (m_bInitialized) {
        lpMMI->ptMinTrackSize.x = 4 * m_rectBtnOk.Width() + m_rectAll.Width();
        lpMMI->ptMinTrackSize.y = kMinTrackHeight;
    } else if (!m_rectLast.IsRectEmpty()) {
        // While the window is made: open at least as large as the last one was left.
        lpMMI->ptMinTrackSize.x = m_rectLast.Width();
        lpMMI->ptMinTrackSize.y = m_rectLast.Height();
    } else {
        CDialogEx::OnGetMinMaxInfo(lpMMI);
    }
}
