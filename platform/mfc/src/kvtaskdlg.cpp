// CTaskDialog over TaskDialogIndirect, looked up at run time so that a program without the
// common-controls 6 manifest still loads (its task dialogs then fail with -1).
#include "kvafx.h"

#include <string>

// Collects a task dialog's texts, buttons and options, runs it through TaskDialogIndirect and
// keeps the user's choices. DoModal first offers the dialog to KvModal through ScriptedAnswer, and
// builds a TASKDIALOGCONFIG for the system only when no answer comes from there. While the dialog
// runs, kvTaskDialogCallback passes its notifications to Notify, which tracks m_hWnd and the
// selections and calls the On handlers. Setters store their value, and several also send it to the
// open dialog while m_hWnd is set. ApplyRunningState sends the state that the config has no field
// for.
IMPLEMENT_DYNAMIC(CTaskDialog, CObject)

namespace {

typedef HRESULT(WINAPI* TaskDialogIndirectFn)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

TaskDialogIndirectFn taskDialogEntry()
{
    HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
    if (!comctl) comctl = LoadLibraryW(L"comctl32.dll");
    // Version 5 of the library has no such export, so the lookup gives null there and the callers
    // see task dialogs as unsupported.
    return comctl ? reinterpret_cast<TaskDialogIndirectFn>(
                        reinterpret_cast<void (*)()>(GetProcAddress(comctl, "TaskDialogIndirect")))
                  : nullptr;
}

// The first common button of the mask in the order the dialog shows them: its default answer.
int firstCommonButton(int mask)
{
    // The table's order decides, not the bit values: Retry with Cancel gives IDRETRY, although
    // Cancel has the lower bit.
    static const struct {
        int flag;
        int id;
    } order[] = {{TDCBF_OK_BUTTON, IDOK},     {TDCBF_YES_BUTTON, IDYES},   {TDCBF_NO_BUTTON, IDNO},
                 {TDCBF_RETRY_BUTTON, IDRETRY}, {TDCBF_CANCEL_BUTTON, IDCANCEL}, {TDCBF_CLOSE_BUTTON, IDCLOSE}};
    for (const auto& b : order)
        if (mask & b.flag) return b.id;
    // A dialog given no buttons at all shows OK.
    return IDOK;
}

} // namespace

// refData is the this pointer that DoModal puts into lpCallbackData.
HRESULT CALLBACK kvTaskDialogCallback(HWND hWnd, UINT uNotification, WPARAM wParam, LPARAM lParam, LONG_PTR refData)
{
    CTaskDialog* dialog = reinterpret_cast<CTaskDialog*>(refData);
    return dialog ? dialog->Notify(hWnd, uNotification, wParam, lParam) : S_OK;
}

// An id of 0 among the defaults and selections means "none". m_hWnd is null until the dialog
// exists, so setters called before DoModal only store their values.
CTaskDialog::CTaskDialog(const CString& strContent, const CString& strMainInstruction, const CString& strTitle,
                         int nCommonButtons, int nTaskDialogOptions, const CString& strFooter)
    : m_hWnd(nullptr), m_strContent(strContent), m_strMainInstruction(strMainInstruction), m_strTitle(strTitle),
      m_strFooter(strFooter), m_nCommonButtons(nCommonButtons), m_nDisabledButtons(0), m_nElevationButtons(0),
      m_nOptions(nTaskDialogOptions), m_nDefaultCommand(0), m_nDefaultRadio(0), m_nDefaultButton(0),
      m_nSelectedCommand(0), m_nSelectedRadio(0), m_bVerificationChecked(FALSE), m_hMainIcon(nullptr),
      m_lpszMainIcon(nullptr), m_lpszFooterIcon(nullptr), m_nWidth(0), m_nProgressMin(0),
      m_nProgressMax(100), m_nProgressPos(0), m_nProgressState(PBST_NORMAL), m_bProgress(false), m_bMarquee(false),
      m_nMarqueeSpeed(0)
{
}

CTaskDialog::~CTaskDialog() = default;

BOOL CTaskDialog::IsSupported()
{
    return taskDialogEntry() != nullptr;
}

void CTaskDialog::AddCommandControl(int nCommandControlID, const CString& strCaption, BOOL bEnabled,
                                    BOOL bRequiresElevation)
{
    m_commands.push_back(Item{nCommandControlID, strCaption, bEnabled, bRequiresElevation});
}

void CTaskDialog::SetCommandControlOptions(int nCommandControlID, BOOL bEnabled, BOOL bRequiresElevation)
{
    for (Item& item : m_commands) {
        // The loop does not stop at a match, so items that share an id all change together.
        if (item.id != nCommandControlID) continue;
        item.enabled = bEnabled;
        item.elevation = bRequiresElevation;
    }
    if (m_hWnd) {
        ::SendMessageW(m_hWnd, TDM_ENABLE_BUTTON, (WPARAM)nCommandControlID, bEnabled);
        ::SendMessageW(m_hWnd, TDM_SET_BUTTON_ELEVATION_REQUIRED_STATE, (WPARAM)nCommandControlID, bRequiresElevation);
    }
}

// Tells command controls from common buttons: a null result means that the id is not one of
// m_commands.
const CTaskDialog::Item* CTaskDialog::FindCommandControl(int id) const
{
    for (const Item& item : m_commands)
        if (item.id == id) return &item;
    return nullptr;
}

void CTaskDialog::SetDefaultCommandControl(int nCommandControlID) { m_nDefaultCommand = nCommandControlID; }
int CTaskDialog::GetSelectedCommandControlID() const { return m_nSelectedCommand; }

void CTaskDialog::ClickCommandControl(int nCommandControlID) const
{
    // The dialog treats this as a user's click, so it comes back through Notify as
    // TDN_BUTTON_CLICKED.
    if (m_hWnd) ::SendMessageW(m_hWnd, TDM_CLICK_BUTTON, (WPARAM)nCommandControlID, 0);
}

void CTaskDialog::SetElementText(UINT element, const CString& text) const
{
    // TDM_SET_ELEMENT_TEXT, unlike TDM_UPDATE_ELEMENT_TEXT, lets the dialog lay itself out again
    // for the new text.
    if (m_hWnd) ::SendMessageW(m_hWnd, TDM_SET_ELEMENT_TEXT, element, (LPARAM)text.GetString());
}

void CTaskDialog::SetContent(const CString& strContent)
{
    m_strContent = strContent;
    SetElementText(TDE_CONTENT, m_strContent);
}

void CTaskDialog::SetFooterText(const CString& strFooterText)
{
    m_strFooter = strFooterText;
    SetElementText(TDE_FOOTER, m_strFooter);
}

void CTaskDialog::SetMainIcon(HICON hMainIcon)
{
    m_hMainIcon = hMainIcon;
    // The config holds the icon handle and the icon name in one union, so setting one clears the
    // other and DoModal can tell which to pass.
    m_lpszMainIcon = nullptr;
    if (m_hWnd) ::SendMessageW(m_hWnd, TDM_UPDATE_ICON, TDIE_ICON_MAIN, (LPARAM)hMainIcon);
}

void CTaskDialog::SetMainIcon(LPCWSTR lpszMainIcon)
{
    m_lpszMainIcon = lpszMainIcon;
    m_hMainIcon = nullptr;
    if (m_hWnd) ::SendMessageW(m_hWnd, TDM_UPDATE_ICON, TDIE_ICON_MAIN, (LPARAM)lpszMainIcon);
}

void CTaskDialog::SetFooterIcon(LPCWSTR lpszFooterIcon)
{
    m_lpszFooterIcon = lpszFooterIcon;
    if (m_hWnd) ::SendMessageW(m_hWnd, TDM_UPDATE_ICON, TDIE_ICON_FOOTER, (LPARAM)lpszFooterIcon);
}

void CTaskDialog::SetExpansionArea(const CString& strExpandedInformation, const CString& strCollapsedLabel,
                                   const CString& strExpandedLabel)
{
    m_strInformation = strExpandedInformation;
    m_strCollapsed = strCollapsedLabel;
    m_strExpanded = strExpandedLabel;
    // Only the information text can change in an open dialog; the two labels are used at the next
    // DoModal.
    SetElementText(TDE_EXPANDED_INFORMATION, m_strInformation);
}

// An open dialog does not get this text; DoModal passes it, and an empty one means no check box.
void CTaskDialog::SetVerificationCheckboxText(const CString& strVerificationText) { m_strVerification = strVerificationText; }

void CTaskDialog::SetVerificationCheckbox(BOOL bChecked)
{
    m_bVerificationChecked = bChecked;
    // The final FALSE leaves the keyboard focus where it is.
    if (m_hWnd) ::SendMessageW(m_hWnd, TDM_CLICK_VERIFICATION, bChecked, FALSE);
}

BOOL CTaskDialog::GetVerificationCheckboxState() const { return m_bVerificationChecked; }

void CTaskDialog::SetOptions(int nOptionFlag) { m_nOptions = nOptionFlag; }
int CTaskDialog::GetOptions() const { return m_nOptions; }

void CTaskDialog::SetProgressBarRange(int nRangeMin, int nRangeMax)
{
    m_nProgressMin = nRangeMin;
    m_nProgressMax = nRangeMax;
    // Setting a range, position or state is what asks for a progress bar: DoModal turns this into
    // TDF_SHOW_PROGRESS_BAR.
    m_bProgress = true;
    // Both ends travel in 16 bits each, so they must lie within 0 to 65535.
    if (m_hWnd) ::SendMessageW(m_hWnd, TDM_SET_PROGRESS_BAR_RANGE, 0, MAKELPARAM(nRangeMin, nRangeMax));
}

void CTaskDialog::SetProgressBarPosition(int nProgressPos)
{
    m_nProgressPos = nProgressPos;
    m_bProgress = true;
    if (m_hWnd) ::SendMessageW(m_hWnd, TDM_SET_PROGRESS_BAR_POS, (WPARAM)nProgressPos, 0);
}

void CTaskDialog::SetProgressBarState(int nState)
{
    m_nProgressState = nState;
    m_bProgress = true;
    if (m_hWnd) ::SendMessageW(m_hWnd, TDM_SET_PROGRESS_BAR_STATE, (WPARAM)nState, 0);
}

int CTaskDialog::DefaultAnswer() const
{
    // The same preference as config.nDefaultButton in DoModal, with the first common button as the
    // last resort.
    if (m_nDefaultCommand) return m_nDefaultCommand;
    if (m_nDefaultButton) return m_nDefaultButton;
    return firstCommonButton(m_nCommonButtons);
}

bool CTaskDialog::ScriptedAnswer(INT_PTR* pResult)
{
    // The text offered to KvModal: "Save?" with content "File changed" becomes the two joined by a
    // newline, and when one is empty the other stands alone.
    CString text = m_strMainInstruction;
    if (!text.IsEmpty() && !m_strContent.IsEmpty()) text += L"\n";
    text += m_strContent;
    int answer = 0;
    // False sends DoModal on to the real dialog; nothing has been changed by then.
    if (!KvModal::Intercept(KvModal::kindTaskDialog, text, m_strTitle, (UINT)m_nCommonButtons, DefaultAnswer(), &answer))
        return false;
    // Nobody picks a radio button here, so the default one counts as chosen, or else the first, as
    // in a dialog just opened.
    m_nSelectedRadio = m_nDefaultRadio ? m_nDefaultRadio : (m_radios.empty() ? 0 : m_radios.front().id);
    // A scripted click on a command control runs its handler, as a real click does.
    while (FindCommandControl(answer) && OnCommandControlClick(answer) != S_OK) {
        // A handler result other than S_OK keeps a real dialog open, so here the next queued
        // answer is tried. With none left, IDCANCEL ends a loop that could otherwise go on for
        // ever.
        if (KvModal::QueuedCount() == 0) {
            answer = IDCANCEL;
            break;
        }
        KvModal::Intercept(KvModal::kindTaskDialog, text, m_strTitle, (UINT)m_nCommonButtons, DefaultAnswer(), &answer);
    }
    // Any other button leaves the previously selected command as it was.
    if (FindCommandControl(answer)) m_nSelectedCommand = answer;
    *pResult = answer;
    return true;
}

INT_PTR CTaskDialog::DoModal(HWND hParent)
{
    INT_PTR scripted = 0;
    if (ScriptedAnswer(&scripted)) return scripted;
    TaskDialogIndirectFn entry = taskDialogEntry();
    if (!entry) {
        TRACE("CTaskDialog: this program has no task dialogs (common-controls 6 manifest missing)\n");
        // The same result as a failed call below, so callers need only one test for "not shown".
        return -1;
    }
    std::vector<TASKDIALOG_BUTTON> buttons, radios;
    // The structure holds a bare pointer into the item's string, not a copy, so the items must
    // outlast the setup of the dialog.
    for (const Item& item : m_commands) buttons.push_back(TASKDIALOG_BUTTON{item.id, item.text.GetString()});
    for (const Item& item : m_radios) radios.push_back(TASKDIALOG_BUTTON{item.id, item.text.GetString()});

    TASKDIALOGCONFIG config = {};
    config.cbSize = sizeof config;
    config.hwndParent = hParent;
    config.hInstance = AfxGetResourceHandle();
    config.dwFlags = (TASKDIALOG_FLAGS)m_nOptions;
    // Flags that follow from other members are added to the config only, so GetOptions still
    // returns what the caller set.
    if (m_bProgress) config.dwFlags |= TDF_SHOW_PROGRESS_BAR;
    if (m_bMarquee) config.dwFlags |= TDF_SHOW_MARQUEE_PROGRESS_BAR;
    if (m_bVerificationChecked) config.dwFlags |= TDF_VERIFICATION_FLAG_CHECKED;
    // Tells the dialog to read hMainIcon and not pszMainIcon; it must agree with the choice of
    // union member below.
    if (m_hMainIcon) config.dwFlags |= TDF_USE_HICON_MAIN;
    config.dwCommonButtons = (TASKDIALOG_COMMON_BUTTON_FLAGS)m_nCommonButtons;
    // Empty texts go as null: the title then falls back to the program's file name, and the other
    // elements are left out.
    config.pszWindowTitle = m_strTitle.IsEmpty() ? nullptr : m_strTitle.GetString();
    if (m_hMainIcon) config.hMainIcon = m_hMainIcon;
    else config.pszMainIcon = m_lpszMainIcon;
    config.pszMainInstruction = m_strMainInstruction.IsEmpty() ? nullptr : m_strMainInstruction.GetString();
    config.pszContent = m_strContent.IsEmpty() ? nullptr : m_strContent.GetString();
    config.cButtons = (UINT)buttons.size();
    config.pButtons = buttons.empty() ? nullptr : buttons.data();
    // 0 leaves the choice of default button to the dialog.
    config.nDefaultButton = m_nDefaultCommand ? m_nDefaultCommand : m_nDefaultButton;
    config.cRadioButtons = (UINT)radios.size();
    config.pRadioButtons = radios.empty() ? nullptr : radios.data();
    config.nDefaultRadioButton = m_nDefaultRadio;
    config.pszVerificationText = m_strVerification.IsEmpty() ? nullptr : m_strVerification.GetString();
    config.pszExpandedInformation = m_strInformation.IsEmpty() ? nullptr : m_strInformation.GetString();
    config.pszExpandedControlText = m_strExpanded.IsEmpty() ? nullptr : m_strExpanded.GetString();
    config.pszCollapsedControlText = m_strCollapsed.IsEmpty() ? nullptr : m_strCollapsed.GetString();
    config.pszFooterIcon = m_lpszFooterIcon;
    config.pszFooter = m_strFooter.IsEmpty() ? nullptr : m_strFooter.GetString();
    config.pfCallback = kvTaskDialogCallback;
    config.lpCallbackData = reinterpret_cast<LONG_PTR>(this);
    // 0 lets the dialog work out its own width.
    config.cxWidth = (UINT)m_nWidth;

    int button = 0, radio = 0;
    BOOL verification = FALSE;
    // Returns only when the dialog has closed, so the calls to Notify happen inside this one.
    HRESULT hr = entry(&config, &button, &radio, &verification);
    // Cleared here too, so that setters send nothing to a dead window even if no TDN_DESTROYED
    // came.
    m_hWnd = nullptr;
    if (FAILED(hr)) return -1;
    m_nSelectedRadio = radio;
    m_bVerificationChecked = verification;
    if (FindCommandControl(button)) m_nSelectedCommand = button;
    return button;
}

// Needs m_hWnd. Buttons start enabled and without a shield, so only the differences from that are
// sent.
void CTaskDialog::ApplyRunningState() const
{
    for (const Item& item : m_commands) {
        if (!item.enabled) ::SendMessageW(m_hWnd, TDM_ENABLE_BUTTON, (WPARAM)item.id, FALSE);
        if (item.elevation) ::SendMessageW(m_hWnd, TDM_SET_BUTTON_ELEVATION_REQUIRED_STATE, (WPARAM)item.id, TRUE);
    }
    for (const Item& item : m_radios)
        if (!item.enabled) ::SendMessageW(m_hWnd, TDM_ENABLE_RADIO_BUTTON, (WPARAM)item.id, FALSE);
    // The masks hold TDCBF flags but the messages take button ids: a disabled TDCBF_YES_BUTTON
    // becomes a message for IDYES.
    static const struct {
        int flag;
        int id;
    } common[] = {{TDCBF_OK_BUTTON, IDOK},     {TDCBF_YES_BUTTON, IDYES},   {TDCBF_NO_BUTTON, IDNO},
                  {TDCBF_RETRY_BUTTON, IDRETRY}, {TDCBF_CANCEL_BUTTON, IDCANCEL}, {TDCBF_CLOSE_BUTTON, IDCLOSE}};
    for (const auto& b : common) {
        if (m_nDisabledButtons & b.flag) ::SendMessageW(m_hWnd, TDM_ENABLE_BUTTON, (WPARAM)b.id, FALSE);
        if (m_nElevationButtons & b.flag) ::SendMessageW(m_hWnd, TDM_SET_BUTTON_ELEVATION_REQUIRED_STATE, (WPARAM)b.id, TRUE);
    }
    // A marquee bar only shows movement, so range, position and state are sent just for an
    // ordinary one.
    if (m_bProgress && !m_bMarquee) {
        ::SendMessageW(m_hWnd, TDM_SET_PROGRESS_BAR_RANGE, 0, MAKELPARAM(m_nProgressMin, m_nProgressMax));
        ::SendMessageW(m_hWnd, TDM_SET_PROGRESS_BAR_POS, (WPARAM)m_nProgressPos, 0);
        ::SendMessageW(m_hWnd, TDM_SET_PROGRESS_BAR_STATE, (WPARAM)m_nProgressState, 0);
    }
    if (m_bMarquee) ::SendMessageW(m_hWnd, TDM_SET_PROGRESS_BAR_MARQUEE, TRUE, (LPARAM)m_nMarqueeSpeed);
}

namespace {

// Wine's task dialog sizes the details button ("See details") for its text without its arrow, so the
// text breaks and its second word is cut off: the button is widened to hold both.
void fitExpandoButton(HWND dialog)
{
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM) -> BOOL {
            wchar_t cls[16] = {};
            GetClassNameW(child, cls, 16);
            // The button type is a number in the low style bits, not a flag, so it is masked out
            // before comparing; owner-drawn buttons are the only ones measured.
            if (_wcsicmp(cls, WC_BUTTONW) != 0 || (GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK) != BS_OWNERDRAW)
                return TRUE;
            const int length = GetWindowTextLengthW(child);
            // The extra character is for the null that GetWindowTextW writes.
            std::wstring text(size_t(length) + 1, L'\0');
            GetWindowTextW(child, text.data(), length + 1);
            HDC dc = GetDC(child);
            // A fresh device context has the system font, so the button's own is selected for
            // measuring and the old one put back before release.
            HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)));
            SIZE size{};
            GetTextExtentPoint32W(dc, text.c_str(), length, &size);
            SelectObject(dc, old);
            ReleaseDC(child, dc);
            RECT r{};
            GetWindowRect(child, &r);
            // The arrow is about as wide as the button is high; a margin on each side of the text.
            const int needed = size.cx + (r.bottom - r.top) + 2 * (r.bottom - r.top) / 4;
            // Text 60 wide on a button 20 high needs 60 + 20 + 2 * 20 / 4 = 90. Buttons are only
            // ever widened, so running this again on a fitting button changes nothing.
            if (r.right - r.left < needed)
                SetWindowPos(child, nullptr, 0, 0, needed, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            // TRUE keeps the enumeration going through the remaining children.
            return TRUE;
        },
        0);
}

} // namespace

HRESULT CTaskDialog::Notify(HWND hWnd, UINT uNotification, WPARAM wParam, LPARAM lParam)
{
    switch (uNotification) {
    case TDN_DIALOG_CONSTRUCTED:
        m_hWnd = hWnd;
        // The stored state goes in before OnInit, so that changes made there come last and hold.
        ApplyRunningState();
        return OnInit();
    case TDN_CREATED:
        m_hWnd = hWnd;
        fitExpandoButton(hWnd);
        return OnCreate();
    case TDN_DESTROYED: {
        // The handler runs while m_hWnd is still set, so it can still reach the dialog.
        HRESULT hr = OnDestroy();
        m_hWnd = nullptr;
        return hr;
    }
    case TDN_BUTTON_CLICKED:
        if (FindCommandControl((int)wParam)) {
            // S_OK lets the dialog close with this button and another value keeps it open, so only
            // an accepted click is recorded as the selection.
            HRESULT hr = OnCommandControlClick((int)wParam);
            if (hr == S_OK) m_nSelectedCommand = (int)wParam;
            return hr;
        }
        return S_OK;
    case TDN_RADIO_BUTTON_CLICKED:
        // Stored before the handler runs, so that it already finds the new choice; the check box
        // below works the same way.
        m_nSelectedRadio = (int)wParam;
        return OnRadioButtonClick((int)wParam);
    case TDN_VERIFICATION_CLICKED:
        m_bVerificationChecked = (BOOL)wParam;
        return OnVerificationCheckboxClick((BOOL)wParam);
    case TDN_EXPANDO_BUTTON_CLICKED:
        // The click switches between the collapsed and expanded labels, which may differ in width.
        fitExpandoButton(hWnd);
        return OnExpandButtonClick((BOOL)wParam);
    case TDN_HYPERLINK_CLICKED: return OnHyperlinkClick(CString(reinterpret_cast<LPCWSTR>(lParam)));
    case TDN_HELP: return OnHelp();
    // Arrives only with TDF_CALLBACK_TIMER among the options; wParam is the time in milliseconds
    // since the dialog appeared or the timer was reset.
    case TDN_TIMER: return OnTimer((long)wParam);
    default: return S_OK;
    }
}

HRESULT CTaskDialog::OnCreate() { return S_OK; }
HRESULT CTaskDialog::OnInit() { return S_OK; }
HRESULT CTaskDialog::OnDestroy() { return S_OK; }
HRESULT CTaskDialog::OnCommandControlClick(int) { return S_OK; }
HRESULT CTaskDialog::OnRadioButtonClick(int) { return S_OK; }
HRESULT CTaskDialog::OnVerificationCheckboxClick(BOOL) { return S_OK; }
HRESULT CTaskDialog::OnExpandButtonClick(BOOL) { return S_OK; }

HRESULT CTaskDialog::OnHyperlinkClick(const CString& strHref)
{
    // A link opens its target, as the platform's own dialogs do.
    ShellExecuteW(m_hWnd, nullptr, strHref, nullptr, nullptr, SW_SHOWNORMAL);
    return S_OK;
}

HRESULT CTaskDialog::OnHelp() { return S_OK; }
// S_OK lets the tick count run on; S_FALSE would start it again from zero.
HRESULT CTaskDialog::OnTimer(long) { return S_OK; }
