// The data-link notices: task dialogs that explain a choice or warn before a risky step, each with a
// check box that silences it in the profile section "Confirmation".
#include "iOleDbProvider.h"
#include "CiAutomationTracker.h"
#include "CiMoxelTaskDialog.h"

namespace {

// The registry or INI section that holds one integer per notice, stored under the notice's key. A
// missing value or 1 means show it and 0 means silenced, so deleting an entry brings its dialog
// back.
const wchar_t kSection[] = L"Confirmation";

// The four callers fill this with positional braces, so the order of the fields is part of the
// contract: a field added in the middle shifts every later value.
struct Notice {
    CString key;
    CString title;
    CString instruction;
    CString content;
    int buttons;
    LPCWSTR icon;
    CString expansion;     // empty: no expansion area
    // Returned both when the user has silenced the notice and when the dialog could not be shown,
    // so it must be an answer the caller can act on without having asked.
    int notShownAnswer;
    // With true, a ticked box beside No is ignored and the warning returns next time. Only the
    // silencing is stored, not the button, so a later call gets notShownAnswer whatever was
    // chosen.
    bool rememberOnYesOnly; // else any answer but Cancel silences it
};

// The default of 1 makes a notice that has never been answered appear. Without an application
// object there is no profile to read, and the notice counts as not silenced.
bool silenced(const Notice& notice)
{
    CWinApp* app = AfxGetApp();
    return app && app->GetProfileInt(kSection, notice.key, 1) == 0;
}

int show(const Notice& notice)
{
    if (silenced(notice))
        return notice.notShownAnswer;
    CiMoxelTaskDialog dialog(notice.content, notice.instruction, notice.title, notice.buttons,
                             TDF_ENABLE_HYPERLINKS | TDF_USE_COMMAND_LINKS, CString());
    dialog.SetVerificationCheckboxText(L"Do not show this message again.");
    // The box starts cleared, so a notice is silenced only after the user ticks it.
    dialog.SetVerificationCheckbox(FALSE);
    dialog.SetMainIcon(notice.icon);
    if (!notice.expansion.IsEmpty())
        dialog.SetExpansionArea(notice.expansion, CString(), CString());
    const INT_PTR answer = dialog.DoModal(GetActiveWindow());
    // A notice that could not be shown asks nothing and remembers nothing.
    if (answer <= 0)
        return notice.notShownAnswer;
    // Example: No with the box ticked is remembered for InfoConfirmDrivers, where the flag is
    // false, but not for WarnDataLinkPwLost, where it is true. Cancel is remembered in neither
    // case.
    const bool remembers = notice.rememberOnYesOnly ? answer == IDYES : answer != IDCANCEL;
    CWinApp* app = AfxGetApp();
    if (remembers && dialog.GetVerificationCheckboxState() && app)
        app->WriteProfileInt(kSection, notice.key, 0);
    return static_cast<int>(answer);
}

} // namespace

int iOleDbProvider::TaskInfoDataLinkConfirmDrivers()
{
    // Tested before show, so an automation call neither waits on a dialog nor reads or writes the
    // silencing entry.
    if (CiAutomationTracker::m_nAutomationCalls >= 1)
        return IDYES;
    return show({L"InfoConfirmDrivers", L"Enable All Data Source Menus", L"Always enable data source menus?",
                 L"If a compatible data source driver is installed but is not recognized (for example: a newer "
                 L"version of an ODBC driver is installed) you can enable all data source menus.",
                 TDCBF_YES_BUTTON | TDCBF_NO_BUTTON | TDCBF_CANCEL_BUTTON, TD_INFORMATION_ICON,
                 L"If you do not enable all data source menus, menus are disabled if a recognized driver is not "
                 L"installed.\n\nYou can display a list of recognized drivers in the About dialog box under "
                 L"Connector Details.",
                 IDYES, false});
}

int iOleDbProvider::TaskInfoDataLinkPreferOdbc()
{
    return show({L"InfoPreferOdbcDrivers", L"Data Link Options (ODBC)", L"Prefer ODBC",
                 L"ODBC data drivers are now preferred for SQL Server, Oracle, and Office files.",
                 TDCBF_OK_BUTTON | TDCBF_CANCEL_BUTTON, TD_INFORMATION_ICON,
                 L"ODBC drivers are now preferred for Access, Excel, and dBase files. The SQL Server Native Client "
                 L"ODBC driver is now preferred when connecting to SQL Server (Including Windows Azure SQL "
                 L"Database).\n\nMySQL, SQLite, and PostgreSQL always use ODBC drivers.\n\nThis setting only "
                 L"affects new connections.",
                 IDOK, false});
}

int iOleDbProvider::TaskWarnCrashTest()
{
    // The product name is part of the key, so silencing the warning for one product leaves it
    // active for the others. m_sDBMS must therefore be filled by detection before this call. The
    // empty expansion text makes show leave out the expansion area.
    return show({L"WarnCrashTest" + m_sDBMS, L"Data Link Properties Warning (" + m_sDBMS + L")",
                 L"Test Connection warning for " + m_sDBMS,
                 L"Clicking the Test Connection button in the Data Link Properties dialog can cause Korvane to shut "
                 L"down unexpectedly if the Initial Catalog value is set.\n\nIf you intend to modify connection "
                 L"properties, it is recommended that you first save all open documents.\n\nDo you want to display "
                 L"the Data Link Properties dialog now?",
                 TDCBF_YES_BUTTON | TDCBF_NO_BUTTON, TD_WARNING_ICON, CString(), IDYES, true});
}

int iOleDbProvider::TaskWarnDataLinkPw(const wchar_t*)
{
    // Yes means carry on without the authentication properties, and it is also the answer once
    // silenced. No sends the user back to allow saving the password, so it is never remembered.
    return show({L"WarnDataLinkPwLost", L"Data Link Security", L"Authentication properties have been removed",
                 L"Continue without saving authentication information?", TDCBF_YES_BUTTON | TDCBF_NO_BUTTON,
                 TD_SHIELD_ICON,
                 L"Persist Security Info off by default.\n\nTo retain authentication properties click No and select "
                 L"Allow Saving Password. You can also set Persist Security Info to True.",
                 IDYES, true});
}
