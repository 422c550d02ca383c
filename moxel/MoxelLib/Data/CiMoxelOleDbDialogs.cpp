// The connection dialogs: the connection string with its test, and the property dialog of a data
// source (the ODBC driver's own prompt, else the data-link dialog). Every string shown or printed
// goes through the password policy.
#include "CiMoxelOleDbEngine.h"

#include "CiMoxelConnectStrDlg.h"
#include "OleDbServices.h"
#include "PrintMessage.h"
#include "iOleDbDataSource.h"
#include "iOleDbProvider.h"

namespace {

using oledbsvc::FocusKeeper;

// Falls back to the main window when no parent is given. Null means that the dialog gets no owner.
HWND ownerWindow(CWnd* parent)
{
    if (parent) return parent->GetSafeHwnd();
    CWnd* main = AfxGetMainWnd();
    return main ? main->GetSafeHwnd() : nullptr;
}

// GetKeyState sets the high bit of a short while the key is down, which makes the value negative;
// the low toggle bit alone leaves it positive.
bool shiftDown()
{
    return GetKeyState(VK_SHIFT) < 0;
}

// The driver's prompt (ODBC without Shift), else the data-link dialog with the provider settings
// refreshed; the MySQL notice comes first since the dialog's test button may end the program there.
bool showPropertyDialog(IUnknown* dataSource, HWND parent, long* result)
{
    if (iOleDbProvider::m_bOdbc && !shiftDown()) {
        // The address of a local copy is passed, so the caller's own pointer stays as it is
        // whatever the call writes there.
        IUnknown* source = dataSource;
        CString connectString;
        return iOleDbOpenDataSource(&source, &connectString, false, parent, result, DBPROMPT_PROMPT);
    }
    if (iOleDbProvider::m_bMySql && iOleDbProvider::TaskWarnCrashTest() != IDYES) return false;
    IUnknown* source = dataSource;
    if (!iOleDbPromptDataSource(&source, parent, result)) return false;
    // Runs only after the dialog was accepted; a cancelled one leaves before this.
    oledbsvc::refreshProvider(dataSource, true);
    return true;
}

// Whether the second form shows no dialog: sources whose providers edit no existing connection.
bool propertiesNotEditable(IUnknown* dataSource)
{
    if ((iOleDbProvider::m_bVfp || iOleDbProvider::m_bMsSqlCe) && !iOleDbProvider::m_bOdbc) return true;
    // OLE DB initialisation properties cannot be changed while a data source is initialised, so an
    // open connection is only shown.
    return CiMoxelOleDbEngine::IsInitialized(dataSource);
}

} // namespace

bool CiMoxelOleDbEngine::DlgConnectString(CString* connectString, IUnknown* dataSource, bool readOnly)
{
    if (!connectString) return false;
    CiMoxelConnectStrDlg dlg;
    // Judged by the string passed in, before an empty one is filled from the data source below.
    dlg.m_bNew = connectString->IsEmpty();
    dlg.m_bReadOnly = readOnly;
    dlg.m_pDataSource = dataSource;
    CString text = *connectString;
    if (text.IsEmpty() && dataSource) {
        CString full;
        if (iOleDbGetConnectString(&full, dataSource)) text = iOleDbProvider::CleanConnectString(full);
    }
    dlg.m_sConnectString = oledbsvc::shown(text);
    FocusKeeper focus;
    const bool ok = dlg.DoModal() == IDOK;
    focus.restore();
    // The caller's string changes only on OK, and receives the dialog's text.
    if (ok) *connectString = dlg.m_sConnectString;
    return ok;
}

bool CiMoxelOleDbEngine::DlgConnectStringTest(const CString& connectString, CString* result, CWnd* parent)
{
    (void)parent; // message boxes are owned by the active window
    const CString tested = connectString; // result may be the tested string itself
    // Set first, so that after a failure or a refusal the result still holds the tested string.
    if (result) *result = tested;
    const CString shownTested = oledbsvc::shown(tested);
    IUnknown* dataSource = nullptr;
    if (!iOleDbGetDataSource(&dataSource, tested) || !dataSource) {
        AfxMessageBox(L"Could not Connect using:\n\n" + shownTested, MB_OK | MB_ICONERROR);
        return false;
    }
    FocusKeeper focus;
    CString produced;
    long hr = 0;
    const bool initialized = InitDataSourceSmart(&dataSource, shownTested, &produced, &hr);
    focus.restore();
    if (!initialized) {
        // The pointer was passed by address and may have come back null.
        if (dataSource) dataSource->Release();
        AfxMessageBox(L"Could not Initialize using:\n\n" + shownTested, MB_OK | MB_ICONERROR);
        return false;
    }
    // Tells whether the initialisation itself returned a string. If not, it is read from the data
    // source, and the question below then defaults to No instead of Yes.
    const bool supplied = !produced.IsEmpty();
    if (!supplied) iOleDbGetConnectString(&produced, dataSource);
    dataSource->Release();
    // The raw strings are compared, not the shown ones; if they are equal there is nothing to
    // offer.
    if (produced == tested) {
        AfxMessageBox(L"Initialization successful.", MB_OK | MB_ICONINFORMATION);
        return true;
    }
    const CString offered = oledbsvc::shown(produced);
    // With an empty input there is nothing to keep, so the produced string is taken without a
    // question.
    bool take = tested.IsEmpty();
    if (!take) {
        const UINT type = MB_YESNOCANCEL | MB_ICONQUESTION | (supplied ? MB_DEFBUTTON1 : MB_DEFBUTTON2);
        // No and Cancel both keep the tested string, and the function still returns true because
        // the connection worked.
        take = AfxMessageBox(L"Initialization successful.\n\n" + offered +
                                 L"\n\nWould you prefer to use the string produced by OleDb after initializaton?",
                             type) == IDYES;
    }
    if (take && result) *result = offered;
    return true;
}

// Reads the static provider settings without loading them, so iOleDbProvider::Set must have run
// for this data source, as the second form does.
bool CiMoxelOleDbEngine::DlgPropertiesDataSource(IUnknown* dataSource, CWnd* parent, long* result)
{
    long localResult = 0;
    // The functions called below can then always write through the pointer.
    if (!result) result = &localResult;
    if (!dataSource) return false;
    FocusKeeper focus;
    const bool ok = showPropertyDialog(dataSource, ownerWindow(parent), result);
    focus.restore();
    return ok;
}

// Returns true only when there is a new string to take over; false covers cancelled, unchanged and
// not editable alike.
bool CiMoxelOleDbEngine::DlgPropertiesDataSource(IUnknown* dataSource, CString* newConnectString, CWnd* parent)
{
    if (!dataSource || !newConnectString) return false;
    iOleDbProvider::Set(dataSource, nullptr);
    // Read before the dialog, since the provider state may be different afterwards.
    const bool hadPassword = iOleDbProvider::m_bPw;
    CString old;
    iOleDbGetConnectString(&old, dataSource);
    if (propertiesNotEditable(dataSource)) {
        PrintMessage(oledbsvc::shown(old), true, true, true);
        return false;
    }
    // The loop repeats only when the user answers No to the password warning, which opens the
    // dialog again on the same data source.
    for (;;) {
        long result = 0;
        if (!DlgPropertiesDataSource(dataSource, parent, &result)) return false;
        CString now;
        if (!iOleDbGetConnectString(&now, dataSource)) return false;
        const CString cleaned = iOleDbProvider::CleanConnectString(now);
        // The old string may match either the full or the cleaned form; in both cases nothing was
        // changed.
        if (now == old || cleaned == old) return false;
        // Warns only if a password was there before and is gone now, the settings keep passwords,
        // and a user id shows that a login is in use.
        if (hadPassword && !iOleDbProvider::m_bPw && iOleDbProvider::m_fSavePasswords >= 1 &&
            !iOleDbProvider::m_sUserid.IsEmpty()) {
            const int answer = iOleDbProvider::TaskWarnDataLinkPw(oledbsvc::shown(cleaned));
            if (answer == IDNO) continue;
            if (answer == IDCANCEL) return false;
        }
        *newConnectString = cleaned;
        PrintMessage(oledbsvc::shown(cleaned), false, false, true);
        return true;
    }
}
