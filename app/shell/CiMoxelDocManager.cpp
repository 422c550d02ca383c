// The program's document manager and the new-document type dialog.
#include "CiMoxelDocManager.h"
#include "CiMoxelAgent.h"
#include "CiMoxelDoc.h"
#include "CiMoxelFileDialog.h"
#include "CiMoxelGridDocOps.h"
#include "CiMoxelMultiDocTemplate.h"
#include "CiMoxelPackageOpenDlg.h"
#include "CiMoxelScriptEditorDoc.h"
#include "CiMoxelDocHost.h"
#include "CiInterfaceTracker.h"
#include "CiLoadingTracker.h"
#include "CiMoxelState.h"
#include "PrintMessage.h"
#include "shellu.h"
#include <shlwapi.h>
#include <vector>

// Turns a request to create or open a document into a choice of template, package dialog or agent,
// and hands the outcome back through the request. The pending request exists twice: in the
// manager's members and in the script framework's shared services, where documents read it.
// OnFileNew and OpenDocumentFile therefore copy the members to the services first, and
// OpenSucceeded and OpenFailed write the result to both. An open through an agent comes back into
// OnFileNew, and the file prompt leaves the chosen type or agent in the members for the open that
// follows. A request stays in force until ResetNewRequest, which OnDDECommand calls after its
// command.
IMPLEMENT_DYNAMIC(CiMoxelDocManager, CDocManager)
IMPLEMENT_DYNAMIC(CNewTypeDlg, CDialog)

namespace {

CQSAppServices* services()
{
    return CQSAppServices::Get();
}

// The run-time class name is the form in which an agent travels in the connector properties, under
// key 3. GetRequestedAgent turns it back into the agent with FindAgentByClass, which compares it
// exactly.
CString agentClassName(CiMoxelAgent* agent)
{
    return CString(agent->GetRuntimeClass()->m_lpszClassName);
}

// The path a shell or a caller hands over: one leading quote dropped and cut at the last one, made
// full, a shortcut followed to its target.
CString resolvePath(LPCWSTR lpszPath)
{
    CString path = lpszPath ? lpszPath : L"";
    // For example, "C:\a b.qvb" /x with its quotes becomes C:\a b.qvb" /x once the first is
    // dropped, and C:\a b.qvb after the cut at the last one. A path that does not begin with a
    // quote is left as it is.
    if (path.Left(1) == L"\"") {
        path = path.Mid(1);
        int quote = path.ReverseFind(L'"');
        if (quote >= 0) path = path.Left(quote);
    }
    if (path.IsEmpty()) return path;
    wchar_t full[MAX_PATH * 2] = L"";
    DWORD length = GetFullPathNameW(path, MAX_PATH * 2, full, nullptr);
    // GetFullPathNameW returns 0 on failure and the needed size when the buffer is too small. In
    // both cases the path stays as it was given, so a truncated name is never used.
    if (length && length < MAX_PATH * 2) path = full;
    wchar_t target[MAX_PATH] = L"";
    if (ExAfxResolveShortcut(nullptr, path, target, MAX_PATH, nullptr, 0, nullptr, 0) && target[0]) path = target;
    return path;
}

// Brings the document's first frame (and the main window) forward.
void activateDocument(CDocument* doc)
{
    POSITION pos = doc->GetFirstViewPosition();
    CView* view = pos ? doc->GetNextView(pos) : nullptr;
    CFrameWnd* frame = view ? view->GetParentFrame() : nullptr;
    if (!frame) return;
    frame->ActivateFrame();
    if (CWnd* main = AfxGetMainWnd()) {
        if (auto* mainFrame = DYNAMIC_DOWNCAST(CFrameWnd, main)) mainFrame->ActivateFrame();
    }
}

// The extension is compared with its leading dot and without regard to case. A template that is
// not a CiMoxelMultiDocTemplate has no extension list to ask and counts as no match.
bool hasExtension(CDocTemplate* tmpl, const CString& ext)
{
    auto* own = DYNAMIC_DOWNCAST(CiMoxelMultiDocTemplate, tmpl);
    if (!own) return false;
    CStringArray aExt;
    own->GetExtensions(aExt);
    for (INT_PTR i = 0; i < aExt.GetSize(); i++)
        if (aExt[i].CompareNoCase(ext) == 0) return true;
    return false;
}

} // namespace

CiMoxelDocManager::CiMoxelDocManager()
    : m_pNewDocument(nullptr), m_nRunMode(0), m_bHidden(0), m_pLinkProperties(nullptr), m_pTableProperties(nullptr),
      m_pConnectorProperties(nullptr)
{
}

CiMoxelDocManager::~CiMoxelDocManager() = default;

// Null when there is no application object yet, or when its document manager is of another class,
// so callers must test the result.
CiMoxelDocManager* CiMoxelDocManager::Get()
{
    CWinApp* app = AfxGetApp();
    return app ? DYNAMIC_DOWNCAST(CiMoxelDocManager, app->m_pDocManager) : nullptr;
}

// The property pointers are dropped, not deleted: the manager does not own what they point to.
// Both copies of the request have to be cleared together, or a document created later would still
// read the old one from the services.
void CiMoxelDocManager::ResetNewRequest()
{
    m_pNewDocument = nullptr;
    m_nRunMode = 0;
    m_bHidden = 0;
    m_strNewType.Empty();
    m_strNewTitle.Empty();
    m_strRequest1.Empty();
    m_strRequest2.Empty();
    m_strRequest3.Empty();
    m_pLinkProperties = nullptr;
    m_pTableProperties = nullptr;
    m_pConnectorProperties = nullptr;
    m_connector.empty();
    // The documents read the request through the script framework's services: they forget it too.
    services()->Request() = CQSAppServices::NewRequest();
}

// The reverse of StoreRequest, field by field; a field added to the request must go into both and
// into ResetNewRequest. The property chains are taken over as pointers, so they must outlive the
// request.
void CiMoxelDocManager::LoadRequest(const CQSAppServices::NewRequest& request)
{
    m_strNewType = request.strType;
    m_strNewTitle = request.strTitle;
    m_strRequest1 = request.strRequest1;
    m_strRequest2 = request.strRequest2;
    m_strRequest3 = request.strRequest3;
    m_pLinkProperties = request.pLinkProperties;
    m_pTableProperties = request.pTableProperties;
    m_pConnectorProperties = request.pConnectorProperties;
    m_nRunMode = request.nRunMode;
    m_bHidden = request.bHidden;
    m_pNewDocument = request.pNewDocument;
}

void CiMoxelDocManager::StoreRequest(CQSAppServices::NewRequest& request) const
{
    request.strType = m_strNewType;
    request.strTitle = m_strNewTitle;
    request.strRequest1 = m_strRequest1;
    request.strRequest2 = m_strRequest2;
    request.strRequest3 = m_strRequest3;
    request.pLinkProperties = m_pLinkProperties;
    request.pTableProperties = m_pTableProperties;
    request.pConnectorProperties = m_pConnectorProperties;
    request.nRunMode = m_nRunMode;
    request.bHidden = m_bHidden;
    request.pNewDocument = m_pNewDocument;
}

// Null means that no agent was asked for or that the named one is not loaded. OpenDocumentFile
// then goes on with its other ways instead of failing.
CiMoxelAgent* CiMoxelDocManager::GetRequestedAgent()
{
    if (!m_pConnectorProperties) return nullptr;
    CString name = (CStringW)m_pConnectorProperties->find(3);
    return name.IsEmpty() ? nullptr : CiMoxelDocHost::FindAgentByClass(name);
}

CDocTemplate* CiMoxelDocManager::FindBestTemplate(LPCWSTR lpszPath, CDocTemplate::Confidence& confidence,
                                                  CDocument** ppOpen)
{
    CString path = resolvePath(lpszPath);
    confidence = CDocTemplate::noAttempt;
    CDocTemplate* best = nullptr;
    if (ppOpen) *ppOpen = nullptr;
    for (POSITION pos = GetFirstDocTemplatePosition(); pos;) {
        CDocTemplate* tmpl = GetNextDocTemplate(pos);
        CDocument* open = nullptr;
        CDocTemplate::Confidence match = tmpl->MatchDocType(path, open);
        // The comparison is strict, so among templates with equal confidence the first in the list
        // wins. With no match the result is null and confidence stays noAttempt, which
        // OpenDocumentFile tests.
        if (match > confidence) {
            confidence = match;
            best = tmpl;
            if (ppOpen) *ppOpen = open;
        }
        // No later template can beat an open document. Stopping here also keeps *ppOpen paired
        // with the template that reported it.
        if (match == CDocTemplate::yesAlreadyOpen) break;
    }
    return best;
}

// The type may be a template's document name or an extension without its dot: "qvb" is compared
// with the name and then, as ".qvb", with the extensions. Both tests are made on one template
// before the next is tried, so an earlier template's extension wins over a later one's name.
CDocTemplate* CiMoxelDocManager::FindTemplateByType(LPCWSTR lpszType)
{
    CString type = lpszType ? lpszType : L"";
    if (type.IsEmpty()) return nullptr;
    for (POSITION pos = GetFirstDocTemplatePosition(); pos;) {
        CDocTemplate* tmpl = GetNextDocTemplate(pos);
        CString name;
        tmpl->GetDocString(name, CDocTemplate::docName);
        if (!name.IsEmpty() && name.CompareNoCase(type) == 0) return tmpl;
        if (hasExtension(tmpl, L"." + type)) return tmpl;
    }
    return nullptr;
}

CDocument* CiMoxelDocManager::OpenAsType(LPCWSTR lpszPath, LPCWSTR lpszExtWord)
{
    CString path = resolvePath(lpszPath);
    CDocTemplate::Confidence confidence;
    CDocument* open = nullptr;
    FindBestTemplate(path, confidence, &open);
    // A document that is already open is brought forward and returned whatever type was asked for;
    // it is not loaded a second time as another type.
    if (confidence == CDocTemplate::yesAlreadyOpen && open) {
        activateDocument(open);
        return open;
    }
    CString ext = CString(L".") + (lpszExtWord ? lpszExtWord : L"");
    CDocTemplate* last = nullptr;
    for (POSITION pos = GetFirstDocTemplatePosition(); pos;) {
        CDocTemplate* tmpl = GetNextDocTemplate(pos);
        // The search runs to the end, so the last template with the extension wins, whereas
        // FindBestTemplate prefers the first of equals.
        if (hasExtension(tmpl, ext)) last = tmpl;
    }
    if (!last) {
        CString text;
        text.LoadString(AFX_IDP_FAILED_TO_OPEN_DOC);
        AfxMessageBox(text.IsEmpty() ? CString(L"Failed to open document.") : text, MB_ICONEXCLAMATION);
        return nullptr;
    }
    return last->OpenDocumentFile(path, TRUE);
}

void CiMoxelDocManager::OpenPackage(LPCWSTR lpszPath)
{
    PrintMessage(L"Package", true, false, false);
    CiMoxelPackageOpenDlg::Host host;
    // The dialog reaches the application through these two functions. A file queued with
    // SetOpenPath is opened later by the idle loop and not within this call, so there is no
    // document to return here.
    host.findOpenDocument = &CiMoxelDocHost::IsOpenAsDocument;
    host.queueStartupFile = &CiMoxelDocHost::SetOpenPath;
    CiMoxelPackageOpenDlg dlg(host, AfxGetMainWnd());
    dlg.m_strPackage = lpszPath;
    dlg.DoModal();
}

void CiMoxelDocManager::OnFileNew()
{
    CiMoxelState newDocument(CiMoxelState::eStateNewDocument);
    // This must come before a template is asked to create anything, because the new document reads
    // its type, title and properties from the services while it is being made.
    StoreRequest(services()->Request());
    CDocTemplate* tmpl = nullptr;
    if (!m_strNewType.IsEmpty()) {
        tmpl = FindTemplateByType(m_strNewType);
        if (!tmpl) {
            CString text;
            text.Format(L"ERROR: Unknown document type %s.", m_strNewType.GetString());
            CiMoxelDocHost::PrintStatus(text, true, true, true, true);
            return;
        }
    } else if (CiInterfaceTracker::m_nInterfaceCalls > 0 || CQSAppServices::s_bFactoryCreating ||
               CQSAppServices::s_bTemplateServerCreating) {
        // No one is there to choose: the first type.
        if (!m_templateList.IsEmpty()) tmpl = static_cast<CDocTemplate*>(m_templateList.GetHead());
    } else if (m_templateList.IsEmpty()) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        return;
    } else if (m_templateList.GetCount() == 1) {
        tmpl = static_cast<CDocTemplate*>(m_templateList.GetHead());
    } else {
        CNewTypeDlg dlg(&m_templateList, AfxGetMainWnd());
        if (dlg.DoModal() != IDOK) return;
        tmpl = dlg.m_pSelectedTemplate;
    }
    if (!tmpl) return;
    // A title that already belongs to an open document ends the request quietly, before a template
    // is asked for a second one.
    if (!m_strNewTitle.IsEmpty() && services()->FindOpenDocument(m_strNewTitle, 0)) return;
    // A null path tells the template to make a new, empty document. Callers such as
    // OpenThroughAgent read the result from m_pNewDocument, as this method returns nothing; it is
    // null when creation fails.
    m_pNewDocument = tmpl->OpenDocumentFile(nullptr, TRUE);
    services()->Request().pNewDocument = m_pNewDocument;
}

void CiMoxelDocManager::OnFileOpen()
{
    // The platform's handler calls DoPromptFileName and then opens the chosen file through the
    // application. The type or agent picked in the prompt is thus already in the members when the
    // open begins.
    CDocManager::OnFileOpen();
}

CDocument* CiMoxelDocManager::OpenDocumentFile(LPCWSTR lpszFileName)
{
    CiLoadingTracker loading;
    StoreRequest(services()->Request());
    CString path = resolvePath(lpszFileName);
    CString ext = ::PathFindExtensionW(path);
    // An agent named in the request comes before everything else, even for a file that a template
    // would take. This is how a choice of an agent's filter in the file prompt takes effect.
    if (m_pConnectorProperties)
        if (CiMoxelAgent* agent = GetRequestedAgent()) return OpenThroughAgent(path, agent);
    // The extension counts only when no type was asked for: a .qvz file requested as another type
    // is not treated as a package. The null returned below is no failure, so OpenFailed is not
    // called.
    if (m_strNewType.CompareNoCase(L"qvz") == 0 || (m_strNewType.IsEmpty() && ext.CompareNoCase(L".qvz") == 0)) {
        m_pNewDocument = nullptr;
        OpenPackage(path);
        return nullptr;
    }
    if (!m_strNewType.IsEmpty()) {
        if (CDocument* doc = OpenAsType(path, m_strNewType)) return OpenSucceeded(doc);
        // A type that some template knows ends here with the error, so the file is not quietly
        // opened as something else. A type that no template knows goes on to the general search.
        if (FindTemplateByType(m_strNewType)) return OpenFailed(path);
    }
    // The platform's way only for a file some template takes, so that a data file is not refused
    // with a message before its agent is asked.
    CDocTemplate::Confidence confidence;
    if (FindBestTemplate(path, confidence) && confidence > CDocTemplate::noAttempt) {
        if (CDocument* doc = CDocManager::OpenDocumentFile(path)) return OpenSucceeded(doc);
    }
    if (CiMoxelAgent* agent = CiMoxelDocHost::PickAgentForFile(path)) return OpenThroughAgent(path, agent);
    // The last attempt is kept for a file without a requested type that no template recognised. If
    // a template claimed it and could not load it, trying it as a grid would only hide the real
    // failure.
    if (!m_strNewType.IsEmpty() || confidence > CDocTemplate::noAttempt) return OpenFailed(path);
    // No template and no agent claims it: a grid snapshot under another name.
    if (CDocument* doc = OpenAsType(path, L"kvg")) return OpenSucceeded(doc);
    return OpenFailed(path);
}

CDocument* CiMoxelDocManager::OpenThroughAgent(LPCWSTR lpszPath, CiMoxelAgent* pAgent)
{
    // The agent's data is shown in a grid document, so the open becomes a request for a new
    // document of this type, and OnFileNew passes the connector properties on through the
    // services.
    m_strNewType = L"KVG";
    if (!m_pConnectorProperties) {
        // The chain is built only when the request brought none. It lives in a member because
        // m_pConnectorProperties and the services hold just a pointer to it while the document is
        // created.
        m_connector = IRb(3, agentClassName(pAgent).GetString(), 0);
        m_pConnectorProperties = &m_connector;
    }
    if (m_strRequest1.IsEmpty()) m_strRequest1 = lpszPath;
    {
        // The inner block limits this state to the creation itself; it has ended before the result
        // is reported below.
        CiMoxelState opening(CiMoxelState::eStateOpenDocument);
        OnFileNew();
    }
    // Both pointers are cleared whether or not a document came out. Otherwise GetRequestedAgent
    // would send the next open to the same agent.
    m_pConnectorProperties = nullptr;
    services()->Request().pConnectorProperties = nullptr;
    CDocument* doc = m_pNewDocument;
    return doc ? OpenSucceeded(doc) : OpenFailed(lpszPath);
}

CDocument* CiMoxelDocManager::OpenSucceeded(CDocument* pDoc)
{
    m_pNewDocument = pDoc;
    services()->Request().pNewDocument = pDoc;
    if (auto* script = DYNAMIC_DOWNCAST(CiMoxelScriptEditorDoc, pDoc)) {
        // Only script documents get this follow-up. The run mode merely marks the document for the
        // idle loop, so the script has not run yet when the open returns.
        if (CiMoxelGridDocOps* grid = script->GetPeerGridOps()) grid->RedrawGrid(false);
        if (m_nRunMode && !CiMoxelDocHost::SetRunDocument(pDoc)) TRACE("no application object to run the document\n");
    }
    return pDoc;
}

CDocument* CiMoxelDocManager::OpenFailed(LPCWSTR lpszPath)
{
    m_pNewDocument = nullptr;
    services()->Request().pNewDocument = nullptr;
    CString text;
    text.Format(L"Could not open %s.", lpszPath ? lpszPath : L"");
    PrintError(text);
    return nullptr;
}

BOOL CiMoxelDocManager::OnDDECommand(LPWSTR lpszCommand)
{
    if (!lpszCommand) return FALSE;
    CString command = lpszCommand;
    // "[runq" first: it begins with "[run" as well.
    if (command.Left(5).CompareNoCase(L"[runq") == 0) {
        command = L"[open" + command.Mid(5);
        m_nRunMode = 1;
        m_bHidden = 1;
    } else if (command.Left(4).CompareNoCase(L"[run") == 0) {
        command = L"[open" + command.Mid(4);
        m_nRunMode = 1;
    }
    // The platform's handler takes a writable buffer and may cut the text up in place, so
    // ReleaseBuffer must follow before the string is used again.
    BOOL done = CDocManager::OnDDECommand(command.GetBuffer());
    command.ReleaseBuffer();
    // A failed run request must not leave its run mode to the next open.
    ResetNewRequest();
    return done;
}

// ---------------------------------------------------------------------------------------------
// CNewTypeDlg

CNewTypeDlg::CNewTypeDlg(CPtrList* pList, CWnd* pParent)
    : CDialog(AFX_IDD_NEWTYPEDLG, pParent), m_pList(pList), m_pSelectedTemplate(nullptr)
{
}

// Returns -1 when no template has a filter name and IDOK at once when just one has, so the window
// appears only for a real choice. Templates without a filter name are left out here and in
// OnInitDialog, which keeps the two counts equal.
INT_PTR CNewTypeDlg::DoModal()
{
    m_pSelectedTemplate = nullptr;
    // Through the modal seam the answer names the item: IDOK the first, KV_NEWTYPE_ITEM(n) the n-th.
    CPtrArray items;
    CString names;
    for (POSITION pos = m_pList ? m_pList->GetHeadPosition() : nullptr; pos;) {
        auto* tmpl = static_cast<CDocTemplate*>(m_pList->GetNext(pos));
        CString name;
        if (tmpl->GetDocString(name, CDocTemplate::filterName) && !name.IsEmpty()) {
            items.Add(tmpl);
            names += name + L"\n";
        }
    }
    if (items.IsEmpty()) return -1;
    if (items.GetSize() == 1) {
        m_pSelectedTemplate = static_cast<CDocTemplate*>(items[0]);
        return IDOK;
    }
    int answer = IDCANCEL;
    if (KvModal::Intercept(KvModal::kindDialog, names, L"New", AFX_IDD_NEWTYPEDLG, IDOK, &answer)) {
        // The item number counts from 0 over the named templates: IDOK gives 0 and
        // KV_NEWTYPE_ITEM(2) gives 2, the third. An answer below the range or past the end counts
        // as cancel, so items is never read out of bounds.
        int item = answer == IDOK ? 0 : answer - KV_NEWTYPE_ITEM(0);
        if (answer != IDOK && (answer < KV_NEWTYPE_ITEM(0) || item >= (int)items.GetSize())) return IDCANCEL;
        m_pSelectedTemplate = static_cast<CDocTemplate*>(items[item]);
        return IDOK;
    }
    // A test asked for the window: the dialog's own pass through the seam must show it as well.
    if (KvModal::IsInstalled()) KvModal::Push(KvModal::answerShow);
    return CDialog::DoModal();
}

BOOL CNewTypeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    HWND list = ::GetDlgItem(GetSafeHwnd(), AFX_IDC_LISTBOX);
    int count = 0;
    for (POSITION pos = m_pList ? m_pList->GetHeadPosition() : nullptr; pos;) {
        auto* tmpl = static_cast<CDocTemplate*>(m_pList->GetNext(pos));
        CString name;
        if (!tmpl->GetDocString(name, CDocTemplate::filterName) || name.IsEmpty()) continue;
        // The list box may place the text elsewhere than at its end, for instance when it sorts.
        // The template is therefore attached to the index returned, and OnOK reads it from the
        // item instead of counting positions. A negative index means that the text could not be
        // added.
        LRESULT index = ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.GetString()));
        if (index < 0) {
            EndDialog(-1);
            return FALSE;
        }
        ::SendMessageW(list, LB_SETITEMDATA, (WPARAM)index, reinterpret_cast<LPARAM>(tmpl));
        count++;
    }
    if (count == 0) {
        EndDialog(-1);
        return FALSE;
    }
    if (count == 1) {
        ::SendMessageW(list, LB_SETCURSEL, 0, 0);
        OnOK();
        return FALSE;
    }
    ::SendMessageW(list, LB_SETCURSEL, 0, 0);
    return TRUE;
}

void CNewTypeDlg::OnOK()
{
    HWND list = ::GetDlgItem(GetSafeHwnd(), AFX_IDC_LISTBOX);
    LRESULT sel = ::SendMessageW(list, LB_GETCURSEL, 0, 0);
    // With nothing selected the dialog stays open, so an IDOK from the window comes with a
    // template taken from the list.
    if (sel == LB_ERR) return;
    m_pSelectedTemplate = reinterpret_cast<CDocTemplate*>(::SendMessageW(list, LB_GETITEMDATA, (WPARAM)sel, 0));
    CDialog::OnOK();
}

// ---------------------------------------------------------------------------------------------
// File dialogs

void CiMoxelDocManager::BuildFilterEntries(BOOL bOpenFileDialog, CDocTemplate* pTemplate, CStringArray& aDescriptions,
                                           CStringArray& aPatterns, CString& strDefaultExt)
{
    aDescriptions.RemoveAll();
    aPatterns.RemoveAll();
    strDefaultExt.Empty();
    // A pending type narrows the list as if its template had been passed in. An unknown type
    // leaves pTemplate null, and the entries of all templates are offered.
    if (!pTemplate && !m_strNewType.IsEmpty()) pTemplate = FindTemplateByType(m_strNewType);
    auto addTemplate = [&](CDocTemplate* tmpl) {
        CString name;
        auto* own = DYNAMIC_DOWNCAST(CiMoxelMultiDocTemplate, tmpl);
        if (!own || !tmpl->GetDocString(name, CDocTemplate::filterName) || name.IsEmpty()) return;
        CStringArray aExt;
        own->GetExtensions(aExt);
        if (aExt.IsEmpty()) return;
        CString patterns;
        for (INT_PTR i = 0; i < aExt.GetSize(); i++) {
            if (!patterns.IsEmpty()) patterns += L";";
            patterns += L"*" + aExt[i];
        }
        // The first template that adds an entry sets the default extension, without its dot. With
        // extensions ".qvb" and ".abc" the pattern is "*.qvb;*.abc" and the default "qvb"; the
        // save branch below picks its extra entries by that default.
        if (strDefaultExt.IsEmpty()) strDefaultExt = aExt[0].Mid(1);
        aDescriptions.Add(name);
        aPatterns.Add(patterns);
    };
    if (pTemplate) {
        addTemplate(pTemplate);
    } else {
        for (POSITION pos = GetFirstDocTemplatePosition(); pos;) addTemplate(GetNextDocTemplate(pos));
    }
    if (!bOpenFileDialog) {
        // A script or text document may also be saved as the plain file its language uses.
        if (strDefaultExt.CompareNoCase(L"qvb") == 0) {
            aDescriptions.Add(L"VBScript Files (*.vbs)");
            aPatterns.Add(L"*.vbs");
        } else if (strDefaultExt.CompareNoCase(L"qvj") == 0) {
            aDescriptions.Add(L"JScript Files (*.js)");
            aPatterns.Add(L"*.js");
        } else if (strDefaultExt.CompareNoCase(L"qvt") == 0) {
            aDescriptions.Add(L"Script Files (*.scr)");
            aPatterns.Add(L"*.scr");
            aDescriptions.Add(L"Drawing patch Files (*.dwp)");
            aPatterns.Add(L"*.dwp");
        }
    } else {
        aDescriptions.Add(L"Korvane Package Files (*.qvz)");
        aPatterns.Add(L"*.qvz");
        CPtrArray agents;
        CiMoxelDocHost::GetAgents(agents);
        for (INT_PTR a = 0; a < agents.GetSize(); a++) {
            auto* agent = static_cast<CiMoxelAgent*>(agents[a]);
            CString filter = agent->GetFileFilter(nullptr, nullptr, nullptr);
            CString display = agent->GetName();
            int start = 0;
            for (;;) {
                // The filter is read in pairs. "Data|*.dat|" gives "Data" and "*.dat", and the
                // next call sets start to -1, which ends the loop. A description without a pattern
                // is dropped, so the two arrays keep the same length.
                CString description = filter.Tokenize(L"|", start);
                if (start < 0 || description.IsEmpty()) break;
                CString pattern = filter.Tokenize(L"|", start);
                if (start < 0) break;
                // The " - " between agent and description is what ApplyChosenFilter looks for to
                // recognise an agent's entry, so both places must change together.
                aDescriptions.Add(display + L" - " + description);
                aPatterns.Add(pattern);
            }
        }
    }
    CString all;
    all.LoadString(AFX_IDS_ALLFILTER);
    aDescriptions.Add(all.IsEmpty() ? CString(L"All Files (*.*)") : all);
    aPatterns.Add(L"*.*");
}

void CiMoxelDocManager::ApplyChosenFilter(const CString& strDescription, const CString& strPath)
{
    CString all;
    all.LoadString(AFX_IDS_ALLFILTER);
    if (strDescription.IsEmpty() || strDescription == all || strDescription == L"All Files (*.*)") return;
    int dash = strDescription.Find(L" - ");
    if (dash >= 0) {
        // For "Foo - Bar (*.csv)" the agent is the one displayed as "Foo", and m_strRequest3
        // becomes "*.csv", the text between the brackets. If that agent is not loaded, the request
        // stays untouched and the file is opened by its own type.
        CiMoxelAgent* agent = CiMoxelDocHost::FindAgentByDisplayName(strDescription.Left(dash));
        if (!agent) return;
        m_connector = IRb(3, agentClassName(agent).GetString(), 0);
        m_pConnectorProperties = &m_connector;
        m_strRequest1 = strPath;
        int open = strDescription.Find(L" (", dash);
        int close = open < 0 ? -1 : strDescription.Find(L')', open);
        m_strRequest3 = close > open ? strDescription.Mid(open + 2, close - open - 2) : CString();
        return;
    }
    int open = strDescription.Find(L"(*.");
    int close = open < 0 ? -1 : strDescription.Find(L')', open);
    // "Korvane Package Files (*.qvz)" gives "qvz", which OpenDocumentFile recognises as a package.
    // A description without such brackets sets no type, and the choice falls to the file itself.
    if (close > open) m_strNewType = strDescription.Mid(open + 3, close - open - 3);
}

BOOL CiMoxelDocManager::DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                                         CDocTemplate* pTemplate)
{
    CStringArray aDescriptions, aPatterns;
    CString defaultExt;
    BuildFilterEntries(bOpenFileDialog, pTemplate, aDescriptions, aPatterns, defaultExt);
    CString filter;
    for (INT_PTR i = 0; i < aDescriptions.GetSize(); i++) filter += aDescriptions[i] + L"|" + aPatterns[i] + L"|";
    // Each entry ends with a bar, and this extra one closes the whole list, as the platform's
    // filter format requires.
    filter += L"|";
    CiMoxelFileDialog dialog(bOpenFileDialog, defaultExt.IsEmpty() ? nullptr : defaultExt.GetString(), nullptr,
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | lFlags, filter, AfxGetMainWnd());
    CString title;
    title.LoadString(nIDSTitle);
    // The dialog structure holds bare pointers to the title and to the buffer below, so both must
    // live until DoModal has returned.
    dialog.m_ofn.lpstrTitle = title.IsEmpty() ? nullptr : title.GetString();
    dialog.m_ofn.nFilterIndex = 1;
    wchar_t buffer[MAX_PATH] = L"";
    wcsncpy_s(buffer, fileName, _TRUNCATE);
    dialog.m_ofn.lpstrFile = buffer;
    dialog.m_ofn.nMaxFile = MAX_PATH;
    if (dialog.DoModal() != IDOK) return FALSE;
    fileName = buffer;
    DWORD chosen = dialog.m_ofn.nFilterIndex;
    // The filter index counts from 1 and follows the order of aDescriptions, hence the minus one.
    // For saving, the chosen filter does not touch the request.
    if (bOpenFileDialog && chosen >= 1 && chosen <= (DWORD)aDescriptions.GetSize())
        ApplyChosenFilter(aDescriptions[chosen - 1], fileName);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Shell registration

namespace {

// Types another program owns: the platform's registration leaves them alone.
bool foreignType(const CString& typeId)
{
    return typeId.Find(L"JSFile") >= 0 || typeId.Find(L"VBSFile") >= 0 || typeId.Find(L"SCRFile") >= 0;
}

// A type counts as the program's own by its registered name or its id, and one without an id never
// does. UnregisterShellFileTypes uses this stricter test, so a type that was registered but
// carries neither mark stays registered.
bool ownType(CDocTemplate* tmpl)
{
    CString id, name;
    tmpl->GetDocString(id, CDocTemplate::regFileTypeId);
    tmpl->GetDocString(name, CDocTemplate::regFileTypeName);
    return !id.IsEmpty() && (name.Find(L"Korvane") >= 0 || id.Find(L"Tarnwick") >= 0);
}

// Runs the platform's registration over a subset of the templates; the others keep their place
// in the list (the icon index counts every template) but show no file type id meanwhile.
template <class Keep, class Run>
void withTypesOf(CPtrList& templates, Keep keep, Run run)
{
    struct Saved {
        CDocTemplate* tmpl;
        CString strings;
    };
    std::vector<Saved> saved;
    for (POSITION pos = templates.GetHeadPosition(); pos;) {
        auto* tmpl = static_cast<CDocTemplate*>(templates.GetNext(pos));
        if (keep(tmpl)) continue;
        // The complete string is saved before it is changed, so the restore after run() brings
        // back the exact original and not one rebuilt from its fields.
        saved.push_back({tmpl, tmpl->m_strDocStrings});
        CString fields[7];
        for (int i = 0; i < 7; i++) tmpl->GetDocString(fields[i], (CDocTemplate::DocStringIndex)i);
        // The platform's registration passes over a template whose file type id is empty. The
        // other six fields are joined again in the same order, because GetDocString finds a field
        // by its position between the line breaks.
        fields[CDocTemplate::regFileTypeId].Empty();
        CString hidden;
        for (int i = 0; i < 7; i++) hidden += (i ? L"\n" : L"") + fields[i];
        tmpl->m_strDocStrings = hidden;
    }
    run();
    for (const Saved& each : saved) each.tmpl->m_strDocStrings = each.strings;
}

} // namespace

void CiMoxelDocManager::RegisterShellFileTypes(BOOL bCompat)
{
    // Templates without an id are hidden along with the foreign ones; as their id is empty
    // already, this changes nothing for the platform's pass.
    withTypesOf(
        m_templateList,
        [](CDocTemplate* tmpl) {
            CString id;
            tmpl->GetDocString(id, CDocTemplate::regFileTypeId);
            return !id.IsEmpty() && !foreignType(id);
        },
        [&] { CDocManager::RegisterShellFileTypes(bCompat); });
}

void CiMoxelDocManager::UnregisterShellFileTypes()
{
    withTypesOf(m_templateList, ownType, [&] { CDocManager::UnregisterShellFileTypes(); });
}
