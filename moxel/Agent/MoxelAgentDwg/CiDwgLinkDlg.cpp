// The Drawing Link dialog: values, the control state rule and the handlers of presets, file, Patch
// Defaults and OK.
#include "CiDwgLinkDlg.h"

#include "CiDxRepo.h"
#include "CiMoxelDwgEngine.h"
#include "MoxelAgentDwgDialogsRes.h"
#include "PrintMessage.h"
#include "iwnd.h"

#include <cerrno>
#include <cwchar>

// Edits the settings of one drawing link, or the defaults for new links, as plain member values
// mirrored in the controls. Opening fills the lists, matches the stored selector and flags to list
// entries and sets which controls are enabled. After that each change notice reads the controls,
// adjusts dependent values and runs applyState again. While the code itself writes to controls,
// m_bShowing makes the handlers ignore the notices this causes. OnOK turns the flag texts into
// numbers and cuts the selector to its short form, so callers should read the values after it.
IMPLEMENT_DYNAMIC(CiDwgLinkDlg, CDialogEx)

BEGIN_MESSAGE_MAP(CiDwgLinkDlg, CDialogEx)
    ON_BN_CLICKED(IDHELP, &CiDwgLinkDlg::OnHelpButton)
    ON_BN_CLICKED(IDC_LINK_COMBINE310, &CiDwgLinkDlg::OnStateChange)
    ON_BN_CLICKED(IDC_LINK_COMBINE320, &CiDwgLinkDlg::OnStateChange)
    ON_BN_CLICKED(IDC_LINK_COMBINE_ALL, &CiDwgLinkDlg::OnStateChange)
    ON_BN_CLICKED(IDC_LINK_POINTS, &CiDwgLinkDlg::OnStateChange)
    ON_BN_CLICKED(IDC_LINK_R12, &CiDwgLinkDlg::OnStateChange)
    ON_BN_CLICKED(IDC_LINK_PROXY, &CiDwgLinkDlg::OnStateChange)
    ON_BN_CLICKED(IDC_LINK_VERBATIM, &CiDwgLinkDlg::OnStateChange)
    ON_EN_CHANGE(IDC_LINK_CLEANUP, &CiDwgLinkDlg::OnStateChange)
    ON_CBN_SELCHANGE(IDC_LINK_DWP, &CiDwgLinkDlg::OnStateChange)
    ON_CBN_SELCHANGE(IDC_LINK_SECTIONS, &CiDwgLinkDlg::OnPresetPicked)
    ON_CBN_EDITCHANGE(IDC_LINK_SECTIONS, &CiDwgLinkDlg::OnSelectorTyped)
    ON_EN_CHANGE(IDC_LINK_FILE, &CiDwgLinkDlg::OnFileChanged)
    ON_BN_CLICKED(IDC_LINK_PATCH_DEFAULTS, &CiDwgLinkDlg::OnPatchDefaults)
END_MESSAGE_MAP()

const wchar_t* const CiDwgLinkDlg::kSections[] = {
    L"* - All",
    L"* - All r12",
    L"* - All dxf-csv",
    L"* - All dxf-csv r12",
    L"TABLES(LAYER),TABLES(LTYPE),TABLES(STYLE),TABLES(DIMSTYLE),BLOCKS,ENTITIES",
    L"TABLES(LAYER),TABLES(LTYPE),TABLES(STYLE),TABLES(DIMSTYLE),BLOCKS,ENTITIES - r12",
    L"TABLES(LAYER),TABLES(LTYPE),TABLES(STYLE),TABLES(DIMSTYLE),BLOCKS,ENTITIES - dxf-csv",
    L"TABLES(LAYER),TABLES(LTYPE),TABLES(STYLE),TABLES(DIMSTYLE),BLOCKS,ENTITIES - dxf-csv r12",
    L"ENTITIES - entities",
    L"BLOCKS,ENTITIES - entities and blocks",
    L"TABLES(LAYER),BLOCKS,ENTITIES - layers, blocks, entities",
    L"TABLES,ENTITIES,OBJECTS - database objects",
    L"HEADER - sysvars",
    L"CLASSES - class records",
    L"OBJECTS - objects",
    L"BLOCKS - blocks",
    L"BLOCKS(\"title block\") - block name",
    L"TABLES - tables",
    L"TABLES(APPID) - application identification table",
    L"TABLES(BLOCK_RECORD) - block reference table",
    L"TABLES(LAYER) - layer table",
    L"TABLES(LTYPE) - linetype table",
    L"TABLES(STYLE) - text style table",
    L"TABLES(DIMSTYLE) - dimension style table",
};
const int CiDwgLinkDlg::kSectionCount = sizeof(kSections) / sizeof(kSections[0]);

// showDwp uses the index in this table as the index in the list, so the combo box must keep the
// order in which the entries were added. Values should be unique, since the first match is
// selected, and must fit 32 bits to pass ParseFlags.
const CiDwgLinkDlg::DwpEntry CiDwgLinkDlg::kDwp[] = {
    {0x0, L"default (patch)"},  {0x187ffe, L"patch - verbose"}, {0x1, L"compare"},
    {0xff7ffe, L"compare - verbose"}, {0xff8001, L"full"},     {0xff0001, L"full - verbose"},
    {0xff8003, L"jetsam"},      {0xff0003, L"jetsam - verbose"}, {0xff8a5b, L"flotsam"},
    {0xff0a5b, L"flotsam - verbose"}, {0xffff0001, L"verbatim"}, {0xfffe, L"raw"},
};
const int CiDwgLinkDlg::kDwpCount = sizeof(kDwp) / sizeof(kDwp[0]);

namespace {

// The blanks belong to the separator: a bare hyphen, as in "dxf-csv", does not split an entry.
const wchar_t kDash[] = L" - ";

// Builds text that ParseFlags can read back: "0x1 - compare" is cut at the separator and yields 1.
CString dwpEntryText(const CiDwgLinkDlg::DwpEntry& e)
{
    CString text;
    text.Format(L"0x%I64x - %s", e.value, e.name);
    return text;
}

CString comboText(const CComboBox& combo)
{
    CString text;
    combo.GetWindowText(text);
    return text;
}

} // namespace

CiDwgLinkDlg::CiDwgLinkDlg(CWnd* parent)
    : CDialogEx(IDD_DWG_LINK, parent), m_bProxyGraphics(TRUE), m_bCombine310(TRUE), m_bCombine320(TRUE),
      m_bCombineAll(TRUE), m_bR12(FALSE), m_bCombinePoints(TRUE), m_bSaveDefault(FALSE), m_bVerbatim(FALSE),
      m_sDwp(L"default"), m_bDefaults(false), m_bAdvanced(false), m_nPatchFlags(0), m_nCleanupFlags(0),
      m_bKeepTemplate(false), m_bOpenCombineAll(TRUE), m_bOpenCombinePoints(TRUE), m_bShowing(false)
{
    m_sCleanup = L"default";
}

// The reverse of ParseFlags: 0 becomes "default" and 1792 becomes "0x700", and both read back to
// the same value.
CString CiDwgLinkDlg::FlagText(unsigned long value)
{
    if (value == 0)
        return L"default";
    CString text;
    text.Format(L"0x%lx", value);
    return text;
}

bool CiDwgLinkDlg::ParseFlags(const CString& text, unsigned long* value)
{
    CString number = text;
    const int dash = number.Find(kDash);
    if (dash >= 0)
        number = number.Left(dash);
    number.Trim();
    if (number.IsEmpty() || number.CompareNoCase(L"default") == 0) {
        *value = 0;
        return true;
    }
    // wcstoull accepts a sign and wraps a negative number into the unsigned range, so signs are
    // refused beforehand.
    if (number[0] == L'-' || number[0] == L'+')
        return false;
    wchar_t* end = nullptr;
    // wcstoull sets errno on overflow but does not clear it on success; an old ERANGE would make a
    // good number fail.
    errno = 0;
    // Base 0 follows the prefix: "0x700" is 1792, "010" is 8 and "10" is 10.
    const unsigned long long read = wcstoull(number.GetString(), &end, 0);
    // Reading 64 bits lets a too large number be noticed: 0x100000000 is refused instead of being
    // cut to 0. The test on end refuses trailing characters, as in "12abc".
    if (errno == ERANGE || !end || *end != L'\0' || end == number.GetString() || read > 0xFFFFFFFFull)
        return false;
    *value = static_cast<unsigned long>(read);
    return true;
}

CString CiDwgLinkDlg::SelectorOf(const CString& entry)
{
    // Searching from the last quote keeps a separator inside a quoted block name: BLOCKS("a - b")
    // - block name gives BLOCKS("a - b").
    const int quote = entry.ReverseFind(L'"');
    const int dash = entry.Find(kDash, quote < 0 ? 0 : quote);
    CString selector = entry;
    if (dash >= 0)
        selector = entry.Left(dash);
    else if (selector.Left(1) == L"*")
        selector.Empty();
    // "* - All" has been cut to "*" by now. The star forms all end as an empty selector, which
    // OnInitDialog shows as the first preset again.
    if (selector == L"*")
        selector.Empty();
    return selector;
}

// Works on the text as shown in the combo box, before SelectorOf cuts it, hence the test for a
// leading star as well as for an empty text.
bool CiDwgLinkDlg::isSectionSelection() const
{
    return !m_sSelector.IsEmpty() && m_sSelector[0] != L'*';
}

void CiDwgLinkDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LINK_FILE, m_file);
    DDX_Control(pDX, IDC_LINK_TEMPLATE, m_template);
    DDX_Control(pDX, IDC_LINK_CLOUD, m_cloud);
    DDX_Control(pDX, IDC_LINK_SECTIONS, m_sections);
    DDX_Control(pDX, IDC_LINK_DWP, m_dwpList);
    DDX_Text(pDX, IDC_LINK_FILE, m_sFile);
    DDX_Text(pDX, IDC_LINK_TEMPLATE, m_sTemplate);
    DDX_Text(pDX, IDC_LINK_CLEANUP, m_sCleanup);
    DDX_Check(pDX, IDC_LINK_PROXY, m_bProxyGraphics);
    DDX_Check(pDX, IDC_LINK_COMBINE310, m_bCombine310);
    DDX_Check(pDX, IDC_LINK_COMBINE320, m_bCombine320);
    DDX_Check(pDX, IDC_LINK_COMBINE_ALL, m_bCombineAll);
    DDX_Check(pDX, IDC_LINK_R12, m_bR12);
    DDX_Check(pDX, IDC_LINK_POINTS, m_bCombinePoints);
    DDX_Check(pDX, IDC_LINK_SAVE_DEFAULT, m_bSaveDefault);
    DDX_Check(pDX, IDC_LINK_VERBATIM, m_bVerbatim);
    DDX_Text(pDX, IDC_LINK_HANDSEED, m_sHandseed);
    DDX_Text(pDX, IDC_LINK_DWG_HANDSEED, m_sDwgHandseed);
    DDX_Text(pDX, IDC_LINK_CLOUD, m_sCloud);
    // The two combo boxes are exchanged by hand: the DWP entry is found by its exact value, not by
    // the first entry whose text begins like it.
    if (!m_sections.m_hWnd || !m_dwpList.m_hWnd)
        return;
    if (pDX->m_bSaveAndValidate) {
        // The window text covers both a picked entry and one typed by hand.
        m_sSelector = comboText(m_sections);
        m_sDwp = comboText(m_dwpList);
    } else {
        showSelector();
        showDwp();
    }
}

// A selector that equals no list entry is put into the edit field as it is, so typed text survives
// being shown again.
void CiDwgLinkDlg::showSelector()
{
    const int at = m_sections.FindStringExact(-1, m_sSelector);
    if (at >= 0)
        m_sections.SetCurSel(at);
    else
        m_sections.SetWindowText(m_sSelector);
}

void CiDwgLinkDlg::showDwp()
{
    unsigned long value = 0;
    // Compares numbers, not texts: "1", "0x1" and "0x1 - compare" all select the same entry, and
    // "default" selects the one with value 0.
    if (ParseFlags(m_sDwp, &value)) {
        for (int i = 0; i < kDwpCount; ++i)
            if (kDwp[i].value == value) {
                m_dwpList.SetCurSel(i);
                return;
            }
    }
    // No entry has this value, or the text is not a number. The text is still shown, so that the
    // user can correct it; OnOK refuses it if it does not parse.
    m_dwpList.SetCurSel(-1);
    m_dwpList.SetWindowText(m_sDwp);
}

BOOL CiDwgLinkDlg::OnInitDialog()
{
    m_bShowing = true;
    // The base call runs DoDataExchange for the first time and attaches the control members;
    // nothing below may use them earlier. The lists are still empty then, which is why
    // UpdateData(FALSE) follows once they are filled.
    CDialogEx::OnInitDialog();
    // Must come before the preset search below, which replaces an empty selector with the text of
    // the first preset.
    m_bKeepTemplate = GetKeyState(VK_CONTROL) < 0 || !m_sSelector.IsEmpty();
    m_bSaveDefault = m_bDefaults;
    m_file.EnableFileBrowseButton(L".dwg", L"Drawing (*.dwg)|*.dwg|DXF (*.dxf)|*.dxf|All (*.*)|*.*||");
    m_template.EnableFileBrowseButton();
    m_cloud.EnableFolderBrowseButton(L"Drawing version history folder");
    m_cloud.EnableWindow(IsRunAsAdmin() && GetKeyState(VK_CONTROL) < 0);

    for (int i = 0; i < kSectionCount; ++i)
        m_sections.AddString(kSections[i]);
    // With the separator appended, "BLOCKS" finds "BLOCKS - blocks" but not "BLOCKS,ENTITIES -
    // entities and blocks". A selector without a match stays as it is.
    const CString wanted = m_sSelector + kDash;
    for (int i = 0; i < kSectionCount; ++i) {
        const CString entry = kSections[i];
        if (entry.IsEmpty())
            continue;
        if (m_sSelector.IsEmpty() || entry.Left(wanted.GetLength()).CompareNoCase(wanted) == 0) {
            m_sSelector = entry;
            break;
        }
    }
    for (int i = 0; i < kDwpCount; ++i)
        m_dwpList.AddString(dwpEntryText(kDwp[i]));
    UpdateData(FALSE);
    // The state at opening, which OnOK compares with to decide whether the message about confined
    // settings is due.
    m_bOpenCombineAll = m_bCombineAll;
    m_bOpenCombinePoints = m_bCombinePoints;
    applyState(true);
    m_bShowing = false;
    return TRUE;
}

// The first part depends on values the user can change and runs after each change. The part after
// the early return depends on modes that stay fixed while the dialog is up, so it runs once, at
// opening.
void CiDwgLinkDlg::applyState(bool opening)
{
    auto enable = [this](int id, bool on) {
        if (CWnd* w = GetDlgItem(id))
            w->EnableWindow(on);
    };
    // The two partial combine boxes mean nothing while every duplicate is combined.
    enable(IDC_LINK_COMBINE310, m_bAdvanced && !m_bCombineAll);
    enable(IDC_LINK_COMBINE320, m_bAdvanced && !m_bCombineAll);
    enable(IDC_LINK_PATCH_DEFAULTS, isSectionSelection() || m_bAdvanced);
    // A link needs a drawing; defaults mode edits no particular link and can be accepted without
    // one.
    enable(IDOK, m_bDefaults || !m_sFile.IsEmpty());
    if (!opening)
        return;
    enable(IDC_LINK_TEMPLATE, m_bKeepTemplate && !m_bDefaults);
    for (int id : {IDC_LINK_FILE, IDC_LINK_FILE_LABEL, IDC_LINK_TEMPLATE_LABEL, IDC_LINK_CLOUD_LABEL})
        enable(id, !m_bDefaults);
    if (CWnd* hint = GetDlgItem(IDC_LINK_RELOAD_HINT))
        hint->ShowWindow(m_bDefaults ? SW_HIDE : SW_SHOW);
    for (int id : {IDC_LINK_VERBATIM, IDC_LINK_R12, IDC_LINK_HANDSEED, IDC_LINK_DWG_HANDSEED, IDC_LINK_CLEANUP,
                   IDC_LINK_POINTS, IDC_LINK_COMBINE_ALL})
        enable(id, m_bAdvanced);
    // Takes both the advanced mode and the lowest bit of fKvDev.
    enable(IDC_LINK_DWP, m_bAdvanced && (CiMoxelDwgEngine::fKvDev & 1));
}

void CiDwgLinkDlg::showValues()
{
    m_bShowing = true;
    UpdateData(FALSE);
    m_bShowing = false;
    applyState(false);
}

void CiDwgLinkDlg::OnStateChange()
{
    if (m_bShowing)
        return;
    UpdateData(TRUE);
    applyState(false);
}

void CiDwgLinkDlg::OnPresetPicked()
{
    if (m_bShowing)
        return;
    UpdateData(TRUE);
    const int at = m_sections.GetCurSel();
    if (at < 0)
        return;
    // When the selection notice arrives, the edit field still holds the former text, so what
    // UpdateData read is out of date and the entry is taken from the list.
    m_sections.GetLBText(at, m_sSelector);
    if (isSectionSelection())
        m_bCombineAll = TRUE;
    // The words in a preset's label set options: "* - All dxf-csv r12" gives cleanup 0x700 and
    // turns release 12 on, while "* - All" sets both back.
    m_sCleanup = m_sSelector.Find(L" dxf-csv") >= 0 ? L"0x700" : L"default";
    m_bR12 = m_sSelector.Find(L" r12") >= 0;
    showValues();
}

void CiDwgLinkDlg::OnSelectorTyped()
{
    if (m_bShowing)
        return;
    UpdateData(TRUE);
    if (isSectionSelection())
        m_bCombineAll = TRUE;
    applyState(false);
}

namespace {

// A drive or network path: only such a name has a working folder (a name still being typed has none).
bool fullyQualified(const CString& path)
{
    // A drive letter alone is not enough: "C:/a.dwg" passes, but "C:a.dwg" and "a.dwg" depend on a
    // current folder and do not.
    return (path.GetLength() > 2 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
           path.Left(2) == L"\\\\";
}

} // namespace

void CiDwgLinkDlg::OnFileChanged()
{
    if (m_bShowing)
        return;
    UpdateData(TRUE);
    if (!m_bKeepTemplate) {
        const bool all = m_sSelector.Left(1) == L"*";
        // A template the dialog made from the file follows the file as it changes.
        if (all || (!m_sMadeTemplate.IsEmpty() && m_sTemplate == m_sMadeTemplate))
            m_sTemplate.Empty();
        // The made name is remembered, so the next change can tell it from a template the user
        // chose. A chosen one is not replaced here, except that a star selection has already
        // emptied it above.
        if (m_sTemplate.IsEmpty() && fullyQualified(m_sFile))
            m_sTemplate = m_sMadeTemplate = CiDxRepo::dxfilename(m_sFile, CiDxRepo::dxDxf, false);
        // With a star selection, a file that is itself a DXF gets no template.
        const int dot = m_sFile.ReverseFind(L'.');
        if (all && dot >= 0 && m_sFile.Mid(dot).CompareNoCase(L".dxf") == 0)
            m_sTemplate.Empty();
    }
    CString cloud;
    // When dxisdc answers false, the former folder text stays.
    if (!m_sFile.IsEmpty() && CiDxRepo::dxisdc(m_sFile, &cloud))
        m_sCloud = cloud;
    // Only what follows the file is shown again: the box being typed in keeps its text and caret.
    m_bShowing = true;
    m_template.SetWindowText(m_sTemplate);
    m_cloud.SetWindowText(m_sCloud);
    m_bShowing = false;
    applyState(false);
}

void CiDwgLinkDlg::OnPatchDefaults()
{
    // Reads the controls first, because showValues writes all values back: a file name or handseed
    // just typed would otherwise be lost.
    UpdateData(TRUE);
    m_bCombine310 = m_bCombine320 = m_bCombineAll = m_bCombinePoints = m_bProxyGraphics = TRUE;
    m_bR12 = m_bVerbatim = FALSE;
    m_sSelector = kSections[0];
    m_sDwp = m_sCleanup = L"default"; // shown as the first DWP entry, whose value is 0
    showValues();
}

void CiDwgLinkDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    CString problem;
    // Both texts must parse before anything is changed for the caller. On failure the dialog stays
    // open with the selector still in its long, shown form.
    if (!ParseFlags(m_sDwp, &m_nPatchFlags))
        problem.Format(L"DWP settings: not a number of 32 bits: %s", m_sDwp.GetString());
    else if (!ParseFlags(m_sCleanup, &m_nCleanupFlags))
        problem.Format(L"Cleanup settings: not a number of 32 bits: %s", m_sCleanup.GetString());
    if (!problem.IsEmpty()) {
        AfxMessageBox(problem, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Quotes come along when a path is pasted in quoted form; they cannot be part of a Windows
    // file name.
    m_sFile.Remove(L'"');
    m_sSelector = SelectorOf(m_sSelector);
    // A section selection implies combining all duplicates, whatever the box says.
    if (!m_sSelector.IsEmpty())
        m_bCombineAll = TRUE;
    // No message appears when everything including points is combined, nor when points are off but
    // were already off at opening with combine all on. With combine all off the message always
    // appears.
    const bool confined = !(m_bCombineAll && (m_bCombinePoints || (m_bOpenCombineAll && !m_bOpenCombinePoints)));
    if (confined)
        PrintMessage(L"Confined settings \n\nTo compare with other drawings, you must combine point codes (10, 20, 30), "
                     L"duplicate group codes, and include group code ordinals. \n\nYou can Set Defaults to restore "
                     L"DWP compatible settings.",
                     false, true, true);
    // Ends the dialog directly: the base class's OnOK would read the controls again and overwrite
    // the cut selector and cleaned file name.
    EndDialog(IDOK);
}
