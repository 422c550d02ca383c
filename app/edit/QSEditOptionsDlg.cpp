/*
 * Lets the user change the editor's tab, colour and font settings, which are held in the dialog's
 * public members. DoDataExchange moves the tab width and three check boxes when the dialog opens
 * and when it is accepted. Class colours, bold, italic and the font go into their members as soon
 * as they are changed, so those differ from their start values even after Cancel. The selected
 * line of the class list decides which element of m_colors the style boxes and the colour box show
 * and change.
 */
#include "QSEditOptionsDlg.h"

#include "QSEditDlgIds.h"

#include <climits>

namespace {

// Sizes the entry buffer and both callers' colour arrays, so defaultPalette cannot write past the
// end of an array passed to it.
constexpr int paletteColours = 20;

// The first entries of the system's default palette, as COLORREFs.
int defaultPalette(COLORREF* colours)
{
    PALETTEENTRY entries[paletteColours]{};
    // Returns 0 on failure; the loop then copies nothing and callers see an empty palette.
    const int n = (int)GetPaletteEntries((HPALETTE)GetStockObject(DEFAULT_PALETTE), 0, paletteColours, entries);
    for (int i = 0; i < n; i++) colours[i] = RGB(entries[i].peRed, entries[i].peGreen, entries[i].peBlue);
    return n;
}

int squaredDistance(COLORREF a, COLORREF b)
{
    // The differences are signed ints within -255..255, so the sum is at most 3 * 65025 = 195075
    // and cannot overflow.
    const int r = GetRValue(a) - GetRValue(b), g = GetGValue(a) - GetGValue(b), bl = GetBValue(a) - GetBValue(b);
    return r * r + g * g + bl * bl;
}

} // namespace

BEGIN_MESSAGE_MAP(CQSEditOptionsDlg, CDialog)
ON_LBN_SELCHANGE(IDC_QS_CLASSES, &CQSEditOptionsDlg::OnClassChange)
ON_BN_CLICKED(IDC_QS_BOLD, &CQSEditOptionsDlg::OnBold)
ON_BN_CLICKED(IDC_QS_ITALIC, &CQSEditOptionsDlg::OnItalic)
ON_CBN_SELENDOK(IDC_QS_COLOR, &CQSEditOptionsDlg::OnColor)
ON_BN_CLICKED(IDC_QS_SYNTAXCOLORING, &CQSEditOptionsDlg::OnSyntaxColoring)
ON_BN_CLICKED(IDC_QS_FONT, &CQSEditOptionsDlg::OnFont)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CQSEditOptionsDlg::CQSEditOptionsDlg(CWnd* pParent) : CDialog(IDD_QS_EDITOPTIONS, pParent) {}

int CQSEditOptionsDlg::NearestPaletteIndex(COLORREF color)
{
    COLORREF colours[paletteColours];
    const int n = defaultPalette(colours);
    // With an empty palette -1 is returned, which as a combo box selection means none.
    int best = -1, bestDistance = INT_MAX;
    for (int i = 0; i < n; i++) {
        const int d = squaredDistance(color, colours[i]);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

CString CQSEditOptionsDlg::FontDescription(HDC dc) const
{
    CString text;
    // A negative lfHeight is a character height in pixels: -13 at 96 dpi gives MulDiv(-13, 72, 96)
    // = -10, shown as 10 pt.
    text.Format(L"%s, %d pt", m_lf.lfFaceName, -MulDiv(m_lf.lfHeight, 72, GetDeviceCaps(dc, LOGPIXELSY)));
    return text;
}

void CQSEditOptionsDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // The range check has to follow this transfer directly, because on failure MFC returns the
    // focus to the control exchanged last.
    DDX_Text(pDX, IDC_QS_TABWIDTH, m_nTabWidth);
    // The control takes tab sizes 0..20 only: a wider value would be dropped without a word.
    DDV_MinMaxInt(pDX, m_nTabWidth, 0, 20);
    DDX_Check(pDX, IDC_QS_AUTOINDENT, m_bAutoIndent);
    DDX_Check(pDX, IDC_QS_KEYWORDCASE, m_bKeywordCase);
    DDX_Check(pDX, IDC_QS_SYNTAXCOLORING, m_bSyntaxColoring);
}

BOOL CQSEditOptionsDlg::OnInitDialog()
{
    // The base call copies the members to the controls, so it must come before OnSyntaxColoring,
    // which reads the check box.
    BOOL focus = CDialog::OnInitDialog();
    if (m_nTabWidth != 0) SendDlgItemMessage(IDC_QS_TABSPIN, UDM_SETRANGE32, 1, 20);

    CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_QS_COLOR));
    COLORREF colours[paletteColours];
    const int n = defaultPalette(colours);
    // List positions must equal palette positions, since ShowClass selects by the index from
    // NearestPaletteIndex. The colour itself travels as item data to OnDrawItem and OnColor.
    for (int i = 0; i < n && combo; i++) combo->SetItemData(combo->AddString(L""), colours[i]);
    // The closed field of an owner-drawn list takes the items' height.
    const LRESULT itemHeight = SendDlgItemMessage(IDC_QS_COLOR, CB_GETITEMHEIGHT, 0);
    if (itemHeight > 0 && SendDlgItemMessage(IDC_QS_COLOR, CB_GETITEMHEIGHT, (WPARAM)-1) != itemHeight)
        SendDlgItemMessage(IDC_QS_COLOR, CB_SETITEMHEIGHT, (WPARAM)-1, itemHeight);

    CListBox* classes = static_cast<CListBox*>(GetDlgItem(IDC_QS_CLASSES));
    for (int i = 0; i < classCount && classes; i++) {
        CString name;
        // The list position is also the index into m_colors, so the strings and the list must keep
        // the table's order.
        name.LoadString(IDS_QS_CLASS_FIRST + i);
        classes->AddString(name);
    }
    // SetCurSel sends no LBN_SELCHANGE, hence the direct call of ShowClass afterwards.
    if (classes) classes->SetCurSel(0);
    ShowClass();
    OnSyntaxColoring();
    ShowFont();

    if (!m_bFullOptions) {
        SetWindowText(L"Text Options");
        for (int id : {IDC_QS_TABWIDTH, IDC_QS_TABSPIN, IDC_QS_AUTOINDENT, IDC_QS_SYNTAXCOLORING, IDC_QS_KEYWORDCASE,
                       IDC_QS_CLASSES, IDC_QS_BOLD, IDC_QS_ITALIC, IDC_QS_COLOR})
            if (CWnd* item = GetDlgItem(id)) item->EnableWindow(FALSE);
    }
    return focus;
}

int CQSEditOptionsDlg::SelectedClass() const
{
    // LB_ERR (-1) when nothing is selected; callers test for -1 before they index m_colors.
    const int sel = (int)SendDlgItemMessage(IDC_QS_CLASSES, LB_GETCURSEL);
    return sel >= 0 && sel < classCount ? sel : -1;
}

void CQSEditOptionsDlg::ShowClass()
{
    const int i = SelectedClass();
    if (i < 0) return;
    CheckDlgButton(IDC_QS_BOLD, m_colors[i].bold ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_QS_ITALIC, m_colors[i].italic ? BST_CHECKED : BST_UNCHECKED);
    // Shows only the nearest palette colour. The exact one stays in m_colors until the user picks
    // another, because CB_SETCURSEL sends no notification that would run OnColor.
    SendDlgItemMessage(IDC_QS_COLOR, CB_SETCURSEL, (WPARAM)NearestPaletteIndex(m_colors[i].color));
}

void CQSEditOptionsDlg::ShowFont()
{
    HDC dc = ::GetDC(m_hWnd);
    SetDlgItemText(IDC_QS_FONTDESC, FontDescription(dc));
    ::ReleaseDC(m_hWnd, dc);
}

void CQSEditOptionsDlg::OnClassChange() { ShowClass(); }

void CQSEditOptionsDlg::OnBold()
{
    const int i = SelectedClass();
    if (i >= 0) m_colors[i].bold = IsDlgButtonChecked(IDC_QS_BOLD) == BST_CHECKED;
}

void CQSEditOptionsDlg::OnItalic()
{
    const int i = SelectedClass();
    if (i >= 0) m_colors[i].italic = IsDlgButtonChecked(IDC_QS_ITALIC) == BST_CHECKED;
}

void CQSEditOptionsDlg::OnColor()
{
    const int i = SelectedClass();
    const int item = (int)SendDlgItemMessage(IDC_QS_COLOR, CB_GETCURSEL);
    if (i >= 0 && item >= 0) m_colors[i].color = (COLORREF)SendDlgItemMessage(IDC_QS_COLOR, CB_GETITEMDATA, (WPARAM)item);
}

void CQSEditOptionsDlg::OnSyntaxColoring()
{
    // Reads the button rather than m_bSyntaxColoring, which a click does not update.
    if (CWnd* keywordCase = GetDlgItem(IDC_QS_KEYWORDCASE))
        keywordCase->EnableWindow(m_bFullOptions && IsDlgButtonChecked(IDC_QS_SYNTAXCOLORING) == BST_CHECKED);
}

void CQSEditOptionsDlg::OnFont()
{
    CFontDialog dialog(&m_lf, CF_SCREENFONTS | CF_FIXEDPITCHONLY | CF_NOSTYLESEL | CF_INITTOLOGFONTSTRUCT, nullptr, this);
    if (dialog.DoModal() != IDOK) return;
    dialog.GetCurrentFont(&m_lf);
    ShowFont();
}

void CQSEditOptionsDlg::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT dis)
{
    // An itemID of -1 means there is no item to draw, so itemData holds no colour.
    if (nIDCtl != IDC_QS_COLOR || !dis || dis->itemID == (UINT)-1) {
        CDialog::OnDrawItem(nIDCtl, dis);
        return;
    }
    RECT rc = dis->rcItem;
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    // The background goes first because DrawFocusRect inverts what is already there. The colour is
    // inset by 3 pixels, which leaves the highlight and the focus frame at 1 pixel visible around
    // it.
    FillRect(dis->hDC, &rc, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    if (dis->itemState & ODS_FOCUS) {
        RECT focus = rc;
        InflateRect(&focus, -1, -1);
        DrawFocusRect(dis->hDC, &focus);
    }
    InflateRect(&rc, -3, -3);
    HBRUSH brush = CreateSolidBrush((COLORREF)dis->itemData);
    FillRect(dis->hDC, &rc, brush);
    DeleteObject(brush);
}
