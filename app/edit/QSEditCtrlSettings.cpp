// CQSEditCtrl: the editor options dialog and the "ScriptEditor" settings of the profile.
#include "QSEditCtrl.h"

#include "QSEditOptionsDlg.h"

#include <cwchar>

namespace {

constexpr int classCount = CQSEditCtrl::kColorCount;
// EditOptions runs one index over both the control's colours and the dialog's, so the two counts
// must be equal.
static_assert(classCount == CQSEditOptionsDlg::classCount);

// Reading and writing both build the entry name here, so index 3 is "Color3" in each. The number
// is the class index itself: renumbering the classes would hand saved colours to other classes.
CString colorEntryName(int i)
{
    CString name;
    name.Format(L"Color%d", i);
    return name;
}

// "colour,bold[,italic]" with numbers in any base wcstoul takes (0x... or decimal); false without a
// comma, which leaves the entry as it was.
bool parseColorEntry(const CString& text, COLORREF& color, BOOL& bold, BOOL& italic)
{
    // For "0x00ff0000,1,0" the first comma is at 10: the colour is 0x00ff0000, the rest "1,0"
    // gives bold TRUE and italic FALSE. For "255,1" there is no second comma, so italic is FALSE.
    // Text that is not a number counts as 0.
    const int comma = text.Find(L',');
    if (comma < 0) return false;
    color = (COLORREF)wcstoul(text.Left(comma), nullptr, 0);
    const CString rest = text.Mid(comma + 1);
    const int second = rest.Find(L',');
    bold = wcstoul(second < 0 ? rest : rest.Left(second), nullptr, 0) != 0;
    italic = second >= 0 && wcstoul(rest.Mid(second + 1), nullptr, 0) != 0;
    return true;
}

} // namespace

void CQSEditCtrl::SetDefaults()
{
    SetAutoIndent(TRUE);
    SetKeywordCase(TRUE);
    SetSyntaxColoring(TRUE);
    const QSCOLORENTRY* defaults = GetDefaultColors();
    for (int i = 0; i < classCount; i++) SetColor(i, defaults[i].crColor, defaults[i].bBold, defaults[i].bItalic);
    SetTabSize(4);
    SetEditFont(nullptr, 0);
}

BOOL CQSEditCtrl::ReadSettings(LPCWSTR section)
{
    CWinApp* app = AfxGetApp();
    // The section holds an entry with its own name as a marker, set to "1" by WriteSettings.
    // Without it nothing is applied and the caller gets FALSE.
    if (!app || app->GetProfileString(section, section, L"") != L"1") return FALSE;
    // The current values serve as the defaults, so an absent entry keeps the setting the control
    // already has.
    const int tabSize = (int)app->GetProfileInt(section, L"TabSize", GetTabSize());
    SetAutoIndent(app->GetProfileInt(section, L"Autoindent", GetAutoIndent()));
    SetKeywordCase(app->GetProfileInt(section, L"KeywordCase", GetKeywordCase()));
    SetSyntaxColoring(app->GetProfileInt(section, L"SyntaxColoring", GetSyntaxColoring()));
    for (int i = 0; i < classCount; i++) {
        COLORREF color = 0;
        BOOL bold = FALSE, italic = FALSE;
        if (parseColorEntry(app->GetProfileString(section, colorEntryName(i), L""), color, bold, italic))
            SetColor(i, color, bold, italic);
    }
    const CString font = app->GetProfileString(section, L"Font", L"");
    const int comma = font.Find(L',');
    SetTabSize(tabSize);
    // The comma must be at 1 or later, since at 0 the face name would be empty. Heights are often
    // negative: for "-13" wcstoul returns the value wrapped to unsigned, and the cast to int
    // brings back -13.
    if (comma >= 1) SetEditFont(font.Left(comma), (int)wcstoul(font.Mid(comma + 1), nullptr, 0));
    // A control read from a profile without a usable font would otherwise have none at all.
    else if (!m_font.GetSafeHandle()) SetEditFont(nullptr, 0);
    return TRUE;
}

void CQSEditCtrl::WriteSettings(LPCWSTR section)
{
    CWinApp* app = AfxGetApp();
    if (!app) return;
    app->WriteProfileString(section, section, L"1");
    LOGFONTW lf{};
    m_font.GetLogFont(&lf);
    CString text;
    text.Format(L"%s,%d", lf.lfFaceName, (int)lf.lfHeight);
    app->WriteProfileString(section, L"Font", text);
    app->WriteProfileInt(section, L"TabSize", GetTabSize());
    app->WriteProfileInt(section, L"Autoindent", GetAutoIndent());
    app->WriteProfileInt(section, L"KeywordCase", GetKeywordCase());
    app->WriteProfileInt(section, L"SyntaxColoring", GetSyntaxColoring());
    for (int i = 0; i < classCount; i++) {
        COLORREF color = 0;
        BOOL bold = FALSE, italic = FALSE;
        GetColor(i, color, bold, italic);
        // This is the form parseColorEntry takes apart; the 0x prefix makes wcstoul, called with
        // base 0, read the colour as hexadecimal.
        text.Format(L"0x%08x,%d,%d", (unsigned)color, bold ? 1 : 0, italic ? 1 : 0);
        app->WriteProfileString(section, colorEntryName(i), text);
    }
}

// Works on the dialog's copies, so Cancel leaves the control as it was. TRUE means the settings
// were applied, not that they were stored.
BOOL CQSEditCtrl::EditOptions()
{
    CQSEditOptionsDlg dialog(nullptr);
    dialog.m_nTabWidth = GetTabSize();
    dialog.m_bAutoIndent = GetAutoIndent();
    dialog.m_bKeywordCase = GetKeywordCase();
    dialog.m_bSyntaxColoring = GetSyntaxColoring();
    for (int i = 0; i < classCount; i++)
        GetColor(i, dialog.m_colors[i].color, dialog.m_colors[i].bold, dialog.m_colors[i].italic);
    m_font.GetLogFont(&dialog.m_lf);
    if (dialog.DoModal() != IDOK) return FALSE;
    SetAutoIndent(dialog.m_bAutoIndent);
    SetKeywordCase(dialog.m_bKeywordCase);
    SetSyntaxColoring(dialog.m_bSyntaxColoring);
    for (int i = 0; i < classCount; i++)
        SetColor(i, dialog.m_colors[i].color, dialog.m_colors[i].bold, dialog.m_colors[i].italic);
    // Tab size, font and reformatting are done under one redraw lock, which must be released on
    // every path out.
    LockRedraw(FALSE);
    SetTabSize(dialog.m_nTabWidth);
    SetEditFont(dialog.m_lf.lfFaceName, dialog.m_lf.lfHeight);
    ReformatAll();
    UnlockRedraw();
    return TRUE;
}

void CQSEditCtrl::OnOptions()
{
    if (EditOptions()) WriteSettings(L"ScriptEditor");
}
