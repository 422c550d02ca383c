// The base document: automation Document object, persist-file interface, recorded save and close.
#include "CiMoxelDoc.h"

#include "Brevanta_ids.h"
#include "CiAutomationTracker.h"
#include "CiInterfaceTracker.h"
#include "CiLoadingTracker.h"
#include "CiMoxelEngine.h"
#include "CiMoxelState.h"
#include "QSAppServices.h"
#include "getfn.h"

// Gives each document its script-facing object, and keeps the record of saves and closes in step
// with what really happened. Script calls and the program's own commands meet in the same
// overrides: a scripted save goes through DoFileSave or DoSave, where the statement is recorded
// after success. Lifetime is shared between OnCloseDocument and OnFinalRelease through two flags,
// so only one of them deletes the document. Errors reach scripts as dispatch exceptions, raised
// after local resources have been released.
IMPLEMENT_DYNAMIC(CiMoxelDoc, COleLinkingDoc)
IMPLEMENT_OLETYPELIB(CiMoxelDoc, LIBID_Brevanta, 3, 2)

namespace {

// A string literal of the recording language: JScript escapes backslashes and quotes (a path
// such as "C:\x\plan.kvg" would otherwise hold an escape), VBScript doubles quotes.
CString scriptString(const CString& text, bool javaScript)
{
    // In JScript the backslashes must be doubled before the quotes are escaped. For a\b"c the
    // first step gives a\\b"c and the second a\\b\"c; in the other order the backslash added for
    // the quote would itself be doubled and the quote would end the literal early.
    CString s = text;
    if (javaScript) {
        s.Replace(L"\\", L"\\\\");
        s.Replace(L"\"", L"\\\"");
    } else {
        // VBScript has no escape character, so backslashes stay as they are and only quotes
        // change: a\b"c becomes a\b""c.
        s.Replace(L"\"", L"\"\"");
    }
    return L"\"" + s + L"\"";
}

// An empty path counts as a missing file without asking the system. readOnly is written in every
// case and is false when nothing was found, so callers may test it after either result.
bool fileExists(const CString& path, bool* readOnly)
{
    DWORD attributes = path.IsEmpty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path);
    *readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    return attributes != INVALID_FILE_ATTRIBUTES;
}

// A page or copy count argument: missing gives the default, anything else must be a number >= 0.
long countArgument(const VARIANT& v, long missing)
{
    // An optional argument that the script left out arrives as VT_ERROR, so this test must come
    // before the conversion, which would fail on it.
    if (V_VT(&v) == VT_ERROR || V_VT(&v) == VT_EMPTY) return missing;
    VARIANT n;
    VariantInit(&n);
    // Text that reads as a number is accepted: "3" gives 3, while "abc" and -1 both raise 65209.
    // The converted value is a plain integer, so it needs no VariantClear.
    if (FAILED(VariantChangeType(&n, const_cast<VARIANT*>(&v), 0, VT_I4)) || V_I4(&n) < 0)
        AfxThrowOleDispatchException(65209, 65209);
    return V_I4(&n);
}

} // namespace

// Entries without ids take 1 to 19 (0x10001 to 0x10013 below a derived document's table); the two
// last entries make Name the default member under both 0 and 0x10000.
BEGIN_DISPATCH_MAP(CiMoxelDoc, COleLinkingDoc)
    DISP_PROPERTY_EX(CiMoxelDoc, "Name", GetName, SetNotSupported, VT_BSTR)
    DISP_PROPERTY_EX(CiMoxelDoc, "FullName", GetFullName, SetNotSupported, VT_BSTR)
    DISP_PROPERTY_EX(CiMoxelDoc, "Path", GetPath, SetNotSupported, VT_BSTR)
    DISP_PROPERTY_EX(CiMoxelDoc, "DocType", GetDocTypeName, SetNotSupported, VT_BSTR)
    DISP_PROPERTY_EX(CiMoxelDoc, "ReadOnly", GetReadOnly, SetNotSupported, VT_BOOL)
    DISP_PROPERTY_EX(CiMoxelDoc, "Saved", GetSaved, SetNotSupported, VT_BOOL)
    DISP_PROPERTY_EX(CiMoxelDoc, "Visible", GetVisible, SetVisible, VT_BOOL)
    DISP_PROPERTY_EX(CiMoxelDoc, "Left", GetLeft, SetLeft, VT_I4)
    DISP_PROPERTY_EX(CiMoxelDoc, "Width", GetWidth, SetWidth, VT_I4)
    DISP_PROPERTY_EX(CiMoxelDoc, "Top", GetTop, SetTop, VT_I4)
    DISP_PROPERTY_EX(CiMoxelDoc, "Height", GetHeight, SetHeight, VT_I4)
    DISP_FUNCTION(CiMoxelDoc, "Activate", Activate, VT_EMPTY, VTS_VARIANT)
    DISP_FUNCTION(CiMoxelDoc, "Close", Close, VT_EMPTY, VTS_NONE)
    DISP_FUNCTION(CiMoxelDoc, "Print", Print, VT_EMPTY, VTS_VARIANT VTS_VARIANT VTS_VARIANT)
    DISP_FUNCTION(CiMoxelDoc, "PrintPreview", PrintPreview, VT_EMPTY, VTS_NONE)
    DISP_FUNCTION(CiMoxelDoc, "RevertToSaved", RevertToSaved, VT_EMPTY, VTS_NONE)
    DISP_FUNCTION(CiMoxelDoc, "Save", Save, VT_EMPTY, VTS_NONE)
    DISP_FUNCTION(CiMoxelDoc, "SaveAs", SaveAs, VT_EMPTY, VTS_BSTR)
    DISP_PROPERTY_EX(CiMoxelDoc, "Application", GetApplication, SetNotSupported, VT_DISPATCH)
    DISP_PROPERTY_EX_ID(CiMoxelDoc, "_Name", 0x10000, GetName, SetNotSupported, VT_BSTR)
    DISP_DEFVALUE(CiMoxelDoc, "Name")
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CiMoxelDoc, COleLinkingDoc)
    INTERFACE_PART(CiMoxelDoc, DIID_IBrevantaDoc, Dispatch)
    INTERFACE_PART(CiMoxelDoc, IID_IPersistFile, MoxelPersistFile)
END_INTERFACE_MAP()

CiMoxelDoc::CiMoxelDoc()
{
    EnableAutomation();
    EnableTypeLib();
    // The lock keeps the program running while this document exists, even with no client left. The
    // destructor releases it, so the two calls must stay paired.
    AfxOleLockApp();
    // Read once during construction, because OnCloseDocument needs it much later to decide whether
    // the initial reference is the document's own to release.
    m_bCreatedForAutomation = CQSAppServices::Get()->IsCreatingForClient() ? 1 : 0;
}

CiMoxelDoc::~CiMoxelDoc()
{
    AfxOleUnlockApp();
}

BOOL CiMoxelDoc::GetDispatchIID(IID* pIID)
{
    *pIID = DIID_IBrevantaDoc;
    return TRUE;
}

// ---- names and views ------------------------------------------------------------------------

CString CiMoxelDoc::GetDocName(BOOL bWithExtension) const
{
    // The path wins over the title once the document has one. Without a path, a title "Plan" and
    // the template extension ".KVG;.KVX" give "Plan.kvg", since only the part before the semicolon
    // is used.
    if (!m_strPathName.IsEmpty()) return fngetpbe(m_strPathName, bWithExtension ? FN_BASE | FN_EXT : FN_BASE);
    CString name = m_strTitle;
    CString ext;
    if (bWithExtension && m_pDocTemplate && m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt)) {
        int semicolon = ext.Find(L';');
        if (semicolon >= 0) ext = ext.Left(semicolon);
        ext.MakeLower();
        // A title that already ends with the extension keeps it once.
        if (!ext.IsEmpty() && name.Right(ext.GetLength()).CompareNoCase(ext) != 0) name += ext;
    }
    return name;
}

CString CiMoxelDoc::GetDocType() const
{
    CString ext;
    if (!m_pDocTemplate || !m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt) || ext.IsEmpty())
        return L"???";
    // Works for entries with or without a wildcard: "*.kvg;*.kvx" is cut to "*.kvg", loses its
    // star and dot, and ends as "KVG". OnCloseDocument compares this upper-case form.
    int semicolon = ext.Find(L';');
    if (semicolon >= 0) ext = ext.Left(semicolon);
    ext.Remove(L'.');
    ext.Remove(L'*');
    ext.MakeUpper();
    return ext;
}

CView* CiMoxelDoc::GetFirstView() const
{
    POSITION pos = GetFirstViewPosition();
    // GetNextView needs a valid position, so a document without views must be caught before the
    // call.
    return pos ? GetNextView(pos) : nullptr;
}

CFrameWnd* CiMoxelDoc::GetFirstFrame() const
{
    CView* view = GetFirstView();
    // A view object can exist before its window is created or after it is destroyed; such a view
    // counts as having no frame.
    return view && view->GetSafeHwnd() ? view->GetParentFrame() : nullptr;
}

// ---- document operations --------------------------------------------------------------------

BOOL CiMoxelDoc::IsModified()
{
    return m_bModified;
}

void CiMoxelDoc::SetModifiedFlag(BOOL bModified)
{
    COleLinkingDoc::SetModifiedFlag(bModified);
    CiMoxelEngine::m_nDocsModified++;
    // Any nonzero BOOL becomes 1, so a change from one true value to another is not taken for a
    // new state. The counter above has already gone up by then, as it counts calls and not
    // changes.
    const int state = bModified ? 1 : 0;
    if (state == m_nLastShownModified) return;
    m_nLastShownModified = state;
    if ((CiMoxelState::m_fState & CiMoxelState::eStateIdle) || CiLoadingTracker::m_nLoadingCalls > 0) return;
    if (CFrameWnd* frame = GetFirstFrame()) frame->OnUpdateFrameTitle(TRUE);
}

BOOL CiMoxelDoc::OnNewDocument()
{
    const CString title = CQSAppServices::Get()->Request().strTitle;
    // The requested title may be a full path; only its file name and extension become the document
    // title.
    if (!title.IsEmpty()) SetTitle(fngetpbe(title, FN_BASE | FN_EXT));
    return COleLinkingDoc::OnNewDocument();
}

// Left empty on purpose: the MFC version would show its own message box.
void CiMoxelDoc::ReportSaveLoadException(LPCWSTR, CException*, BOOL, UINT)
{
}

BOOL CiMoxelDoc::SaveModified()
{
    CView* view = GetFirstView();
    // TRUE tells the caller to go on closing, so in these cases unsaved changes are dropped
    // without a question.
    if (!view || !view->GetSafeHwnd() || !view->IsWindowVisible() ||
        (CiMoxelState::m_fState & CiMoxelState::eStateMainFrameClosing))
        return TRUE;
    return COleLinkingDoc::SaveModified();
}

BOOL CiMoxelDoc::DoSave(LPCWSTR lpszPathName, BOOL bReplace)
{
    CQSAppServices* services = CQSAppServices::Get();
    BOOL saved = COleLinkingDoc::DoSave(lpszPathName, bReplace);
    if (saved) {
        CString line = L"App.ActiveDocument.Save";
        if (m_bRecordSaveAs) {
            const bool js = services->IsJavaScript();
            // The path is read after the save, when the base class has settled the final name,
            // including one picked in a dialog. JScript gets parentheses, as in
            // SaveAs("C:\\x\\plan.kvg"); VBScript gets SaveAs "C:\x\plan.kvg".
            const CString path = scriptString(m_strPathName, js);
            line = js ? L"App.ActiveDocument.SaveAs(" + path + L")" : L"App.ActiveDocument.SaveAs " + path;
        }
        services->RecordScriptLine(line, false);
    }
    // The pending request is cleared after a failed or cancelled save too, so it cannot affect a
    // later command.
    services->ResetNewRequest();
    return saved;
}

BOOL CiMoxelDoc::DoFileSave()
{
    // A batch run saves to the output path it was given; without one the document's own path stays.
    const CString output = CiMoxelEngine::bStateStartupPost ? CString() : CQSAppServices::Get()->CommandFileOutput();
    if (!output.IsEmpty())
        SetPathName(output, FALSE);
    bool readOnly = false;
    const bool exists = fileExists(m_strPathName, &readOnly);
    // The base class would answer a read-only file with a Save As dialog; returning here keeps the
    // save from turning into a question.
    if (exists && readOnly) {
        CString text;
        text.Format(L"\nWARNING: Did not save %s because existing file is read-only.", m_strPathName.GetString());
        CQSAppServices::Get()->Output(text, CQSAppServices::outBox | CQSAppServices::outPane);
        return FALSE;
    }
    // Tells DoSave, which the base call reaches, to record a plain Save. The flag goes back to 1
    // afterwards so that a direct DoSave, as from SaveAs, records its path again.
    if (exists) m_bRecordSaveAs = 0;
    BOOL saved = COleLinkingDoc::DoFileSave();
    m_bRecordSaveAs = 1;
    return saved;
}

void CiMoxelDoc::OnCloseDocument()
{
    // Closing the frame or releasing references can lead back here; a second pass must do nothing.
    if (m_bClosing || m_bClosedAndHeld) return;
    CQSAppServices* services = CQSAppServices::Get();
    m_bClosing = TRUE;
    const BOOL autoDelete = m_bAutoDelete;
    // With auto-delete on, the base close would delete the document, and the lines below still use
    // its members. The earlier value is kept to decide at the end whether to delete.
    m_bAutoDelete = FALSE;
    services->EmptyIdleQueue();
    COleLinkingDoc::OnCloseDocument();

    const CString type = GetDocType();
    // Closes during loading or while a new document is being made are not recorded, and neither
    // are closes of script documents (QVB and QVJ).
    if (CiLoadingTracker::m_nLoadingCalls <= 0 && !(CiMoxelState::m_fState & CiMoxelState::eStateNewDocument) &&
        type != L"QVB" && type != L"QVJ") {
        const bool js = services->IsJavaScript();
        const CString name = scriptString(GetDocName(TRUE), js);
        services->RecordScriptLine(js ? L"App.Documents.Close(" + name + L")" : L"App.Documents.Close " + name,
                                   false);
    }
    // Without auto-delete the document belongs to its caller and stays alive for reuse, so its
    // references are left alone.
    if (!autoDelete) {
        m_bClosing = FALSE;
        return;
    }
    m_bAutoDelete = TRUE;
    // A new document starts with one reference of its own, given up here. One made for a client
    // leaves that reference to the client. If the count reaches zero, OnFinalRelease runs, but
    // m_bClosing makes it return at once. Example: own reference plus one script reference is 2,
    // becomes 1 here, and 0 once the scripts are stopped.
    if (!m_bCreatedForAutomation) InternalRelease();
    if (m_dwRef > 0) {
        services->Output(L"Warning: Scripts have been reset to release an Active reference to " + GetDocName(TRUE) + L".",
                         CQSAppServices::outStatus | CQSAppServices::outPane);
        services->StopAllScripts();
    }
    // Must be cleared before the document is left to its holders, or their last release would
    // return early from OnFinalRelease and the document would never be deleted.
    m_bClosing = FALSE;
    if (m_dwRef > 0) {
        // Something still holds the Document object: deleting it now would leave that holder a
        // dangling pointer. It is closed (no views, out of its template) and goes with the last
        // release.
        m_bClosedAndHeld = TRUE;
        if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
        return;
    }
    delete this;
}

void CiMoxelDoc::OnFinalRelease()
{
    if (m_bClosing) return; // OnCloseDocument deletes the document itself
    if (m_bClosedAndHeld) {
        delete this;
        return;
    }
    // The base call ends in OnCloseDocument, which may delete this object. The scope is a local
    // that outlives it, so nothing after the call may touch a member.
    CQSAutomationCall scope;
    COleLinkingDoc::OnFinalRelease();
}

HDC CiMoxelDoc::CreatePrinterDC()
{
    DWORD size = 0;
    // The first call only asks for the buffer size, which includes the terminator; zero means
    // there is no default printer.
    GetDefaultPrinterW(nullptr, &size);
    if (size == 0) return nullptr;
    CString name;
    if (!GetDefaultPrinterW(name.GetBuffer((int)size), &size)) return nullptr;
    name.ReleaseBuffer();
    // The caller owns the device context and must end it with DeleteDC, as Print does.
    return name.IsEmpty() ? nullptr : CreateDCW(L"WINSPOOL", name, nullptr, nullptr);
}

// ---- IBrevantaDoc ---------------------------------------------------------------------------

BSTR CiMoxelDoc::GetName()
{
    return GetDocName(TRUE).AllocSysString();
}

BSTR CiMoxelDoc::GetFullName()
{
    // Empty for a document that was never saved. The caller frees the returned string.
    return m_strPathName.AllocSysString();
}

BSTR CiMoxelDoc::GetPath()
{
    // The folder is cut to at most MAX_PATH (260) characters.
    CString folder = fngetpbe(m_strPathName, FN_FOLDER).Left(MAX_PATH);
    return folder.AllocSysString();
}

BSTR CiMoxelDoc::GetDocTypeName()
{
    return GetDocType().AllocSysString();
}

BOOL CiMoxelDoc::GetReadOnly()
{
    return m_bReadOnly;
}

BOOL CiMoxelDoc::GetSaved()
{
    return !IsModified();
}

BOOL CiMoxelDoc::GetVisible()
{
    CView* view = GetFirstView();
    return view && view->GetSafeHwnd() && view->IsWindowVisible();
}

void CiMoxelDoc::SetVisible(BOOL bVisible)
{
    CFrameWnd* frame = GetFirstFrame();
    // Both sides are reduced to true or false because any nonzero BOOL means true. An unchanged
    // state does nothing, so setting Visible on a shown frame does not maximize it again.
    if (!frame || (frame->IsWindowVisible() != FALSE) == (bVisible != FALSE)) return;
    frame->ShowWindow(bVisible ? SW_SHOWMAXIMIZED : SW_HIDE);
}

// The edit gets the frame's screen rectangle and changes it in place; without a frame nothing
// happens. For a child frame whose parent's client area starts at screen (100, 50), an edited left
// of 300 is passed to MoveWindow as 200.
template <class Edit>
void CiMoxelDoc::MoveFrame(Edit edit)
{
    CFrameWnd* frame = GetFirstFrame();
    if (!frame) return;
    RECT rc;
    frame->GetWindowRect(&rc);
    edit(rc);
    // A child frame is placed in its parent's client coordinates; the values are screen ones.
    if ((frame->GetStyle() & WS_CHILD) && ::GetParent(frame->m_hWnd))
        ::MapWindowPoints(nullptr, ::GetParent(frame->m_hWnd), reinterpret_cast<POINT*>(&rc), 2);
    frame->MoveWindow(&rc, TRUE);
}

namespace {

// A missing frame gives an empty rectangle, so Left, Top, Width and Height read 0 instead of
// raising an error.
RECT frameRect(CFrameWnd* frame)
{
    RECT rc = {0, 0, 0, 0};
    if (frame) frame->GetWindowRect(&rc);
    return rc;
}

} // namespace

long CiMoxelDoc::GetLeft()
{
    return frameRect(GetFirstFrame()).left;
}

void CiMoxelDoc::SetLeft(long n)
{
    // Both side edges shift together, so the width stays: with left 100, right 500 and n 250 the
    // frame moves by 150 to 250 and 650.
    MoveFrame([n](RECT& rc) { OffsetRect(&rc, n - rc.left, 0); });
}

long CiMoxelDoc::GetWidth()
{
    RECT rc = frameRect(GetFirstFrame());
    return rc.right - rc.left;
}

void CiMoxelDoc::SetWidth(long n)
{
    // The left edge stays fixed and only the right one moves, so setting Width never changes Left.
    MoveFrame([n](RECT& rc) { rc.right = rc.left + n; });
}

long CiMoxelDoc::GetTop()
{
    return frameRect(GetFirstFrame()).top;
}

void CiMoxelDoc::SetTop(long n)
{
    // Top and bottom shift by the same amount, which keeps the height.
    MoveFrame([n](RECT& rc) { OffsetRect(&rc, 0, n - rc.top); });
}

long CiMoxelDoc::GetHeight()
{
    RECT rc = frameRect(GetFirstFrame());
    return rc.bottom - rc.top;
}

void CiMoxelDoc::SetHeight(long n)
{
    MoveFrame([n](RECT& rc) { rc.bottom = rc.top + n; });
}

void CiMoxelDoc::Activate(const VARIANT& bSetFocus)
{
    bool focus = false;
    if (V_VT(&bSetFocus) != VT_ERROR && V_VT(&bSetFocus) != VT_EMPTY) {
        VARIANT b;
        VariantInit(&b);
        // A value that cannot be read as a Boolean counts as false and raises no error, unlike the
        // counts that Print takes.
        focus = SUCCEEDED(VariantChangeType(&b, const_cast<VARIANT*>(&bSetFocus), 0, VT_BOOL)) &&
                V_BOOL(&b) != VARIANT_FALSE;
    }
    CQSAppServices::Get()->ActivateDocument(this, focus);
}

void CiMoxelDoc::Close()
{
    CQSAutomationCall scope;
    // Closing here would delete the document inside its own call; the frame closes it next.
    if (CFrameWnd* frame = GetFirstFrame()) {
        // Clearing the flag first keeps SaveModified from asking when the posted close arrives; a
        // script that wants its changes kept must call Save before Close.
        SetModifiedFlag(FALSE);
        frame->PostMessage(WM_CLOSE);
        return;
    }
    AfxThrowOleDispatchException(0, L"The document has no window to close.");
}

void CiMoxelDoc::Print(const VARIANT& nFromPage, const VARIANT& nToPage, const VARIANT& nCopies)
{
    const long from = countArgument(nFromPage, 0);
    const long to = countArgument(nToPage, 0);
    const long copies = countArgument(nCopies, 1);
    // A last page of 0 means none was given, so Print 3 passes while Print 5, 2 raises 65209. The
    // arguments and the view are checked before the printer is opened, so these errors leave no
    // device context behind.
    if (to && from > to) AfxThrowOleDispatchException(65209, 65209);
    CView* view = GetFirstView();
    if (!view || !view->GetSafeHwnd()) AfxThrowOleDispatchException(0, L"The document has no view to print.");
    HDC dc = CreatePrinterDC();
    if (!dc) AfxThrowOleDispatchException(0, L"No printer is installed, or the printer could not be opened.");
    BOOL printed = TRUE;
    // Each copy is a print job of its own with a fresh CPrintInfo, on the one shared device
    // context. The first failure stops the rest, and zero copies print nothing and count as
    // success.
    for (long copy = 0; printed && copy < copies; copy++) {
        CPrintInfo info;
        info.m_bDirect = TRUE; // automation prints without the print dialog
        info.m_hPrinterDC = dc;
        info.m_nFromPage = (UINT)from;
        info.m_nToPage = (UINT)to;
        printed = view->PrintJob(&info);
    }
    // Released before the error is raised, because the exception would skip anything after it.
    DeleteDC(dc);
    if (!printed) AfxThrowOleDispatchException(0, L"Printing failed.");
}

void CiMoxelDoc::PrintPreview()
{
    AfxThrowOleDispatchException(0, L"Print preview is not implemented; print the document instead.");
}

void CiMoxelDoc::RevertToSaved()
{
    CQSAutomationCall scope;
    if (m_strPathName.IsEmpty()) AfxThrowOleDispatchException(0, L"The document has not been saved: there is nothing to revert to.");
    bool readOnly = false;
    // A copy, because opening may change the document's own path and the name is set again from
    // this value.
    const CString path = m_strPathName;
    if (!fileExists(path, &readOnly)) AfxThrowOleDispatchException(0, L"The saved file no longer exists: " + path);
    BOOL loaded;
    {
        CiLoadingTracker loading;
        loaded = OnOpenDocument(path);
    }
    // Opening leaves the running-object table until the document is named again.
    SetPathName(path, FALSE);
    if (!loaded) {
        // After a failed load the content in memory can no longer be taken to match the file, so
        // Saved must read false. The path was restored just before, so the document still keeps
        // its name.
        SetModifiedFlag(TRUE);
        AfxThrowOleDispatchException(0, L"Could not read the saved file: " + path);
    }
    SetModifiedFlag(FALSE);
    UpdateAllViews(nullptr);
}

void CiMoxelDoc::Save()
{
    CQSAutomationCall scope;
    BOOL saved;
    {
        // The inner block ends the automation-save state before a failure is raised.
        CiMoxelState automationSave(CiMoxelState::eStateAutomationSave);
        saved = DoFileSave();
    }
    if (!saved) AfxThrowOleDispatchException(0, L"Could not save " + GetDocName(TRUE) + L".");
}

void CiMoxelDoc::SaveAs(LPCTSTR sFileName)
{
    CQSAutomationCall scope;
    CString path = sFileName;
    CString ext;
    // Only a name without an extension gets the template's first one: "plan" with ".kvg;.kvx"
    // becomes "plan.kvg", while "plan.txt" stays as given.
    if (fngetpbe(path, FN_EXT).IsEmpty() && m_pDocTemplate && m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt)) {
        int semicolon = ext.Find(L';');
        if (semicolon >= 0) ext = ext.Left(semicolon);
        path += ext;
    }
    // The document takes the new path only when the save succeeded (DoSave names it then).
    bool readOnly = false;
    // The tests run from left to right, so DoSave is not reached for a read-only target. An
    // existing writable file is replaced, and the statement is recorded as SaveAs with its path.
    if (path.IsEmpty() || (fileExists(path, &readOnly) && readOnly) || !DoSave(path, TRUE)) {
        CString text;
        text.Format(L"Save to %s failed.  File may be read-only.", path.GetString());
        CQSAppServices::Get()->Output(text, CQSAppServices::outStatus | CQSAppServices::outPane);
        AfxThrowOleDispatchException(0, text);
    }
}

LPDISPATCH CiMoxelDoc::GetApplication()
{
    LPDISPATCH app = CQSAppServices::Get()->GetAutomationApp();
    // Raises an error so that a script does not receive an empty object and fail later at some
    // unrelated member.
    if (!app) AfxThrowOleDispatchException(0, L"The Application object is not available yet.");
    return app;
}

// ---- IPersistFile ---------------------------------------------------------------------------

KV_PART_IUNKNOWN(CiMoxelDoc, MoxelPersistFile)

STDMETHODIMP CiMoxelDoc::XMoxelPersistFile::GetClassID(CLSID* pClassID)
{
    // The macro works out pThis from the address of this nested part, so it must come before any
    // use of pThis. The call then goes on to the linking document's own persist-file part, which
    // this one stands in front of in the interface map.
    METHOD_PROLOGUE(CiMoxelDoc, MoxelPersistFile)
    return pThis->m_xPersistFile.GetClassID(pClassID);
}

STDMETHODIMP CiMoxelDoc::XMoxelPersistFile::IsDirty()
{
    METHOD_PROLOGUE(CiMoxelDoc, MoxelPersistFile)
    return pThis->m_xPersistFile.IsDirty();
}

STDMETHODIMP CiMoxelDoc::XMoxelPersistFile::Load(LPCOLESTR pszFileName, DWORD dwMode)
{
    METHOD_PROLOGUE(CiMoxelDoc, MoxelPersistFile)
    CiInterfaceTracker interfaceCall; // loaded from outside: as if opened by automation
    // The tracker above is a local, so it covers the whole load and ends when the call returns,
    // also on failure.
    return pThis->m_xPersistFile.Load(pszFileName, dwMode);
}

STDMETHODIMP CiMoxelDoc::XMoxelPersistFile::Save(LPCOLESTR pszFileName, BOOL fRemember)
{
    METHOD_PROLOGUE(CiMoxelDoc, MoxelPersistFile)
    return pThis->m_xPersistFile.Save(pszFileName, fRemember);
}

STDMETHODIMP CiMoxelDoc::XMoxelPersistFile::SaveCompleted(LPCOLESTR pszFileName)
{
    METHOD_PROLOGUE(CiMoxelDoc, MoxelPersistFile)
    return pThis->m_xPersistFile.SaveCompleted(pszFileName);
}

STDMETHODIMP CiMoxelDoc::XMoxelPersistFile::GetCurFile(LPOLESTR* ppszFileName)
{
    METHOD_PROLOGUE(CiMoxelDoc, MoxelPersistFile)
    return pThis->m_xPersistFile.GetCurFile(ppszFileName);
}
