// The grid document properties dialog.
#include "CiMoxelGridDocPropertiesDlg.h"
#include "CiMoxelAgent.h"
#include "CiMoxelAgentPickDlg.h"
#include "CiMoxelApp.h"
#include "CiMoxelGridDoc.h"
#include "CiMoxelGridDocPropertiesDlgIds.h"
#include "CiMoxelPropDesc.h"
#include "MoxelGridPrivate.h"

// Edits a grid's settings held in the property list m_properties, which is both the input and the
// result. On opening, LoadMembers turns the list into plain members, with defaults for missing
// entries, and RefreshControls shows them. The button handlers change members and refresh the
// controls, so the list stays as it was until OnOK reads the controls and StoreMembers writes the
// members back. Cancelling therefore leaves the list untouched. A sample control and a grid-line
// picture preview the font and colours, painted through OnCtlColor.
IMPLEMENT_DYNAMIC(CiMoxelGridDocPropertiesDlg, CDialogEx)

CString CiMoxelGridDocPropertiesDlg::s_strStartAgent;
// Shared by all instances of the dialog and kept after one closes; OnCtlColor replaces it when the
// background colour changes.
HBRUSH CiMoxelGridDocPropertiesDlg::s_hSampleBrush = nullptr;
COLORREF CiMoxelGridDocPropertiesDlg::s_crSampleBrush = 0;

namespace {

using Doc = CiMoxelGridDoc;

// Written back only where the document has the property already or the value is not the one a
// missing property stands for, so that an unchanged grid keeps its short list.
void storeInt(IRb& properties, short code, int value, int reference)
{
    // With reference 75 and no stored width, 75 writes nothing and 120 is written. If a width is
    // stored already, 75 is written too, or the old value would survive a return to the default.
    if (properties.bfind(code) || value != reference)
        properties.set(IRb(code, value, 0));
}

void storeText(IRb& properties, short code, const CString& value, const wchar_t* reference)
{
    // CString's operator compares the characters here, not the pointers.
    if (properties.bfind(code) || value != reference)
        properties.set(IRb(code, value.GetString(), 0));
}

// Null for an empty name or when there is no application object, so callers must check the result.
CiMoxelAgent* loadedAgent(const CString& name)
{
    CiMoxelApp* app = CiMoxelApp::Get();
    return app && !name.IsEmpty() ? app->FindAgent(name, true) : nullptr;
}

// The grid-line picture for the chosen lines.
const wchar_t* linesPicture(bool horizontal, bool vertical)
{
    if (horizontal && vertical)
        return L"|__|__|__|";
    if (vertical)
        return L"__________";
    return horizontal ? L"|  |  |  |" : L"";
}

} // namespace

CiMoxelGridDocPropertiesDlg::CiMoxelGridDocPropertiesDlg(CWnd* pParent)
    : CDialogEx(IDD_GRIDDOC_PROPERTIES, pParent), m_pOwnerWnd(pParent)
{
}

CiMoxelGridDocPropertiesDlg::~CiMoxelGridDocPropertiesDlg() = default;

BEGIN_MESSAGE_MAP(CiMoxelGridDocPropertiesDlg, CDialogEx)
    ON_BN_CLICKED(IDC_GRIDPROP_FONT, &CiMoxelGridDocPropertiesDlg::OnFont)
    ON_BN_CLICKED(IDC_GRIDPROP_TEXT_COLOR, &CiMoxelGridDocPropertiesDlg::OnTextColor)
    ON_BN_CLICKED(IDC_GRIDPROP_BACK_COLOR, &CiMoxelGridDocPropertiesDlg::OnBackColor)
    ON_BN_CLICKED(IDC_GRIDPROP_BORDER_COLOR, &CiMoxelGridDocPropertiesDlg::OnBorderColor)
    ON_BN_CLICKED(IDC_GRIDPROP_HORIZONTAL, &CiMoxelGridDocPropertiesDlg::OnGridLines)
    ON_BN_CLICKED(IDC_GRIDPROP_VERTICAL, &CiMoxelGridDocPropertiesDlg::OnGridLines)
    ON_BN_CLICKED(IDC_GRIDPROP_SOURCE, &CiMoxelGridDocPropertiesDlg::OnSource)
    ON_WM_CTLCOLOR()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CString CiMoxelGridDocPropertiesDlg::CaptionFor(const CString& agentName)
{
    CString caption = L"Grid Settings";
    if (CiMoxelAgent* agent = loadedAgent(agentName))
        caption += L" (" + agent->GetName() + L")";
    return caption;
}

// Runs in both directions. Colours, font height, weight, italics and the data source have no entry
// here: the handlers set those members directly, and UpdateData neither reads nor changes them.
void CiMoxelGridDocPropertiesDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_GRIDPROP_ROWS, m_nRows);
    DDX_Text(pDX, IDC_GRIDPROP_COLUMNS, m_nColumns);
    DDX_Text(pDX, IDC_GRIDPROP_WIDTH, m_nWidth);
    DDX_Text(pDX, IDC_GRIDPROP_FACE, m_strFace);
    DDX_Check(pDX, IDC_GRIDPROP_COMPRESSION, m_bCompression);
    DDX_Check(pDX, IDC_GRIDPROP_WATERMARK, m_bWatermark);
    DDX_Check(pDX, IDC_GRIDPROP_FOCUS, m_bFocus);
    DDX_Check(pDX, IDC_GRIDPROP_HORIZONTAL, m_bHorizontal);
    DDX_Check(pDX, IDC_GRIDPROP_VERTICAL, m_bVertical);
    DDX_Check(pDX, IDC_GRIDPROP_DISPLAY_TEXT, m_bDisplayText);
}

BOOL CiMoxelGridDocPropertiesDlg::OnInitDialog()
{
    // The base call already runs DoDataExchange, before the members are loaded. The controls get
    // their real values only from RefreshControls below, so that must come after LoadMembers, as
    // must MakeSampleFont, which uses the loaded face and height.
    CDialogEx::OnInitDialog();
    LoadMembers();
    MakeSampleFont();
    auto range = [this](int id, int upper) {
        if (CWnd* spin = GetDlgItem(id))
            spin->SendMessage(UDM_SETRANGE32, 0, upper);
    };
    // The ranges bind the spin arrows, not a number typed into the edit box.
    range(IDC_GRIDPROP_ROWS_SPIN, INT_MAX);
    range(IDC_GRIDPROP_COLUMNS_SPIN, 32767);
    range(IDC_GRIDPROP_WIDTH_SPIN, 2048);
    RefreshControls();
    return TRUE;
}

void CiMoxelGridDocPropertiesDlg::LoadMembers()
{
    using moxelgrid::propInt;
    const IRb& p = m_properties;
    m_nColumns = propInt(p, Doc::propNumCols, 10);
    m_nRows = propInt(p, Doc::propNumRows, 10);
    // The script editor's font stands for a grid without a font of its own.
    CString face = L"Consolas";
    int height = -13;
    const CString editorFont = gMoxelFontFH();
    // The text is read as face, comma, height: "Courier New,-16" has its comma at index 11, giving
    // the face "Courier New" and the height -16. With no comma, or nothing before it, Consolas and
    // -13 stay.
    const int comma = editorFont.Find(L',');
    if (comma > 0) {
        face = editorFont.Left(comma);
        height = _wtoi(editorFont.Mid(comma + 1));
    }
    // Face and height fall back separately: a grid that stores a face but no height takes the
    // height found above.
    m_strFace = p.bfind(Doc::propFont) ? moxelgrid::propText(p, Doc::propFont) : face;
    m_nFontHeight = propInt(p, Doc::propFontHeight, height);
    m_nFontWeight = propInt(p, Doc::propFontWeight, FW_NORMAL);
    m_bItalic = propInt(p, Doc::propFontItalic, 0) != 0;
    m_crBack = static_cast<COLORREF>(propInt(p, Doc::propBackColor, static_cast<int>(GetSysColor(COLOR_WINDOW))));
    m_crText = static_cast<COLORREF>(propInt(p, Doc::propTextColor, static_cast<int>(GetSysColor(COLOR_WINDOWTEXT))));
    m_nWidth = propInt(p, Doc::propWidth, 75);
    m_bWatermark = propInt(p, Doc::propWatermark, 1) != 0;
    m_bFocus = propInt(p, Doc::propFocus, 1) != 0;
    // Bit 8 is the horizontal lines and bit 4 the vertical ones, so 12 checks both boxes and 0
    // neither. StoreMembers builds the number with the same bits.
    const int border = propInt(p, Doc::propBorderStyle, 0);
    m_bHorizontal = (border & 8) != 0;
    m_bVertical = (border & 4) != 0;
    m_crBorder = static_cast<COLORREF>(propInt(p, Doc::propBorderColor, 0));
    m_bDisplayText = propInt(p, Doc::propDisplayText, 0) != 0;
    // A source waiting for the next load takes precedence over the current one, so reopening the
    // dialog shows the last choice.
    m_strAgent = moxelgrid::propText(p, Doc::propNewAgent);
    if (m_strAgent.IsEmpty())
        m_strAgent = moxelgrid::propText(p, Doc::propAgent);
    // Remembered so that RefreshControls can tell whether the user has moved to another source
    // since opening.
    s_strStartAgent = m_strAgent;
}

void CiMoxelGridDocPropertiesDlg::StoreMembers()
{
    IRb& p = m_properties;
    // A width of 0 or less becomes 75 before the comparison below, so it adds no entry to a list
    // that has no width.
    if (m_nWidth < 1)
        m_nWidth = 75;
    storeInt(p, Doc::propNumCols, m_nColumns, 10);
    storeInt(p, Doc::propNumRows, m_nRows, 10);
    storeText(p, Doc::propFont, m_strFace, L"Consolas");
    storeInt(p, Doc::propFontHeight, m_nFontHeight, -13);
    storeInt(p, Doc::propFontWeight, m_nFontWeight, FW_NORMAL);
    storeInt(p, Doc::propFontItalic, m_bItalic ? 1 : 0, 0);
    storeInt(p, Doc::propBackColor, static_cast<int>(m_crBack), 0xFFFFFF);
    storeInt(p, Doc::propTextColor, static_cast<int>(m_crText), 0);
    storeInt(p, Doc::propWidth, m_nWidth, 75);
    storeInt(p, Doc::propWatermark, m_bWatermark ? 1 : 0, 1);
    storeInt(p, Doc::propFocus, m_bFocus ? 1 : 0, 1);
    storeInt(p, Doc::propDisplayText, m_bDisplayText ? 1 : 0, 0);
    storeInt(p, Doc::propBorderStyle, (m_bHorizontal ? 8 : 0) + (m_bVertical ? 4 : 0), 0);
    storeInt(p, Doc::propBorderColor, static_cast<int>(m_crBorder), 0);
    // Code 4 is the source to switch to at the next load; none when the document's own is chosen.
    if (m_strAgent == moxelgrid::propText(p, Doc::propAgent))
        p.del(Doc::propNewAgent);
    else
        p.set(IRb(Doc::propNewAgent, m_strAgent.GetString(), 0));
}

void CiMoxelGridDocPropertiesDlg::RefreshControls()
{
    const bool lines = m_bHorizontal || m_bVertical;
    for (int id : {IDC_GRIDPROP_BORDER_COLOR, IDC_GRIDPROP_LINES, IDC_GRIDPROP_BORDER_LABEL})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(lines);
    // A changed data source gives the grid its size.
    const bool sized = m_strAgent.IsEmpty() || m_strAgent == s_strStartAgent;
    for (int id : {IDC_GRIDPROP_ROWS, IDC_GRIDPROP_ROWS_SPIN, IDC_GRIDPROP_COLUMNS, IDC_GRIDPROP_COLUMNS_SPIN})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(sized);
    if (CWnd* sample = GetDlgItem(IDC_GRIDPROP_SAMPLE))
        sample->Invalidate();
    SetDlgItemText(IDC_GRIDPROP_LINES, linesPicture(m_bHorizontal, m_bVertical));
    SetWindowText(CaptionFor(m_strAgent));
    // Writes the members over the controls, so anything typed but not yet read by UpdateData(TRUE)
    // is replaced.
    UpdateData(FALSE);
}

// The control does not take ownership of a font given by SetFont, so the font lives in a member.
// The old one is deleted first because Attach expects an empty object.
void CiMoxelGridDocPropertiesDlg::MakeSampleFont()
{
    m_sampleFont.DeleteObject();
    HFONT font = CreateFontW(m_nFontHeight, 0, 0, 0, m_nFontWeight, m_bItalic, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                             m_strFace);
    if (!font)
        return;
    m_sampleFont.Attach(font);
    if (CWnd* sample = GetDlgItem(IDC_GRIDPROP_SAMPLE))
        sample->SetFont(&m_sampleFont);
}

void CiMoxelGridDocPropertiesDlg::OnFont()
{
    // Takes in typed values before RefreshControls writes the members back. If a field cannot be
    // read, the font picker does not open.
    if (!UpdateData(TRUE))
        return;
    LOGFONTW start{};
    // LF_FACESIZE counts the terminator, so at most 31 characters of the name fit.
    wcsncpy_s(start.lfFaceName, m_strFace.Left(LF_FACESIZE - 1), _TRUNCATE);
    start.lfHeight = m_nFontHeight;
    start.lfWeight = m_nFontWeight;
    start.lfItalic = m_bItalic ? TRUE : FALSE;
    CFontDialog picker(&start, CF_SCREENFONTS, nullptr, this);
    if (picker.DoModal() != IDOK)
        return;
    m_strFace = picker.GetFaceName();
    // m_lf holds the height in the logical units CreateFontW takes, whereas GetSize would give
    // tenths of a point.
    m_nFontHeight = picker.m_lf.lfHeight;
    m_nFontWeight = picker.GetWeight();
    m_bItalic = picker.IsItalic() != FALSE;
    MakeSampleFont();
    RefreshControls();
}

// The colour is a reference to the caller's member and changes only on OK. It must be set before
// RefreshControls, which invalidates the sample so that OnCtlColor repaints it with the new value.
bool CiMoxelGridDocPropertiesDlg::PickColor(COLORREF& color)
{
    CColorDialog picker(color, CC_FULLOPEN, this);
    if (picker.DoModal() != IDOK)
        return false;
    color = picker.GetColor();
    RefreshControls();
    return true;
}

void CiMoxelGridDocPropertiesDlg::OnTextColor()
{
    PickColor(m_crText);
}

void CiMoxelGridDocPropertiesDlg::OnBackColor()
{
    PickColor(m_crBack);
}

void CiMoxelGridDocPropertiesDlg::OnBorderColor()
{
    PickColor(m_crBorder);
}

void CiMoxelGridDocPropertiesDlg::OnGridLines()
{
    // Both line check boxes arrive here; their new state must reach the members first, since the
    // enabling and the picture are worked out from those.
    if (UpdateData(TRUE))
        RefreshControls();
}

void CiMoxelGridDocPropertiesDlg::OnSource()
{
    if (!UpdateData(TRUE))
        return;
    CiMoxelAgentPickDlg picker(this);
    picker.m_pAgent = loadedAgent(m_strAgent);
    picker.m_bHideNote = m_bNewDocument;
    if (picker.DoModal() != IDOK)
        return;
    // The runtime class name is kept, not the display name used in the caption: this is the text
    // StoreMembers writes and loadedAgent looks up. No agent picked gives an empty name.
    m_strAgent = picker.m_pAgent ? CString(picker.m_pAgent->GetRuntimeClass()->m_lpszClassName) : CString();
    RefreshControls();
}

HBRUSH CiMoxelGridDocPropertiesDlg::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    const int id = pWnd ? pWnd->GetDlgCtrlID() : 0;
    const bool sample = id == IDC_GRIDPROP_SAMPLE;
    // With no lines chosen the picture is empty and its control disabled, so it gets the default
    // colours.
    const bool picture = id == IDC_GRIDPROP_LINES && (m_bHorizontal || m_bVertical);
    if (!sample && !picture)
        return CDialogEx::OnCtlColor(pDC, pWnd, nCtlColor);
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(sample ? m_crText : m_crBorder);
    // The null test matters for black: the remembered colour starts at 0, which equals a black
    // background, and the colour test alone would then return no brush on first use.
    if (!s_hSampleBrush || s_crSampleBrush != m_crBack) {
        if (s_hSampleBrush)
            DeleteObject(s_hSampleBrush);
        s_hSampleBrush = CreateSolidBrush(m_crBack);
        s_crSampleBrush = m_crBack;
    }
    // Windows paints with this brush after the handler returns and does not delete it, so it
    // cannot be a local object.
    return s_hSampleBrush;
}

void CiMoxelGridDocPropertiesDlg::OnOK()
{
    // On unreadable input the dialog stays open and the property list is unchanged.
    if (!UpdateData(TRUE))
        return;
    StoreMembers();
    EndDialog(IDOK);
}

void CiMoxelGridDocPropertiesDlg::OnDestroy()
{
    CDialogEx::OnDestroy();
    // The window given at construction comes first, and the dialog's own parent serves when none
    // was given. The handle is checked because that window may be gone by now.
    CWnd* parent = m_pOwnerWnd ? m_pOwnerWnd : GetParent();
    if (parent && ::IsWindow(parent->GetSafeHwnd()))
        parent->SetFocus();
}
