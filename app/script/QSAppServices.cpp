// The script framework's view of the application shell, answered from the framework until the
// shell installs its own services.
#include "QSAppServices.h"

#include "CiXApp.h"

#include "CiAutomationTracker.h"
#include "CiInterfaceTracker.h"
#include "CiLoadingTracker.h"
#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelDoc.h"
#include "CiMoxelState.h"
#include "shelludoc.h"

BOOL CQSAppServices::s_bFactoryCreating = FALSE;
BOOL CQSAppServices::s_bTemplateServerCreating = FALSE;

namespace {

// Not owned. Null means that Get answers with the built-in base object.
CQSAppServices* g_pInstalled = nullptr;

// No box while automation drives the program: a client or a script would wait on it unseen.
bool automationDriving()
{
    // Asks through Get so that an installed service's own IsCreatingForClient counts, not just the
    // base's flags.
    return CiAutomationTracker::m_nAutomationCalls > 0 || CiInterfaceTracker::m_nInterfaceCalls > 0 ||
           CQSAppServices::Get()->IsCreatingForClient();
}

// Null when there is no application object or its main window is not an MDI frame; callers must
// check.
CMDIFrameWnd* mainMdiFrame()
{
    CWinApp* app = AfxGetApp();
    return app ? DYNAMIC_DOWNCAST(CMDIFrameWnd, app->m_pMainWnd) : nullptr;
}

} // namespace

CQSAppServices::CQSAppServices() = default;

CQSAppServices::~CQSAppServices()
{
    // Keeps Get from returning a destroyed object. Services that were already replaced leave the
    // current ones installed.
    if (g_pInstalled == this) g_pInstalled = nullptr;
}

CQSAppServices* CQSAppServices::Get()
{
    // Built on the first call and kept to the end of the program, so Get does not return null. Its
    // request and recorded lines are its own and do not move to services installed later.
    static CQSAppServices base;
    return g_pInstalled ? g_pInstalled : &base;
}

CQSAppServices* CQSAppServices::Install(CQSAppServices* pServices)
{
    CQSAppServices* previous = g_pInstalled;
    g_pInstalled = pServices;
    // Lets a caller put the earlier services back when it is done.
    return previous;
}

void CQSAppServices::Output(const wchar_t* text, int flags)
{
    // One leading line break is dropped; text that is null or empty after that is not shown at
    // all.
    if (text && *text == L'\n') text++;
    if (!text || !*text) return;
    const bool box = (flags & outBox) && !automationDriving();
    CiMoxelAgentManager* manager = CiMoxelAgent::GetManager();
    // With a results callback set, the manager gets every flag and nothing below runs. Without
    // one, the status and pane flags have no effect and the text goes to the debug output.
    if (manager->m_pfnResults) {
        manager->Results(text, (flags & outStatus) != 0, box, (flags & outPane) != 0, (flags & outError) != 0, false);
        return;
    }
    OutputDebugStringW(CString(text) + L"\n");
    if (box) AfxMessageBox(text, (flags & outError) ? MB_ICONERROR : MB_ICONINFORMATION);
}

void CQSAppServices::RecordScriptLine(const wchar_t* line, bool appendTerminator)
{
    CString text = line;
    if (appendTerminator && IsJavaScript()) text += L";";
    // Tests the interface call count but not the automation call count that automationDriving also
    // looks at. A CQSAutomationCall scope holds a tracker of each kind.
    if (!m_bRecordScript || CiInterfaceTracker::m_nInterfaceCalls > 0 || IsCreatingForClient()) return;
    const int quiet = CiMoxelState::eStateInitInstance | CiMoxelState::eStateShellCommand |
                      CiMoxelState::eStateUndoRedo | CiMoxelState::eStateRowColEdit;
    // One of these states is enough to drop the line, even while recording is on.
    if (CiMoxelState::m_fState & quiet) return;
    m_asRecorded.Add(text);
}

bool CQSAppServices::IsJavaScript()
{
    return m_bJavaScript != FALSE;
}

void CQSAppServices::EmptyIdleQueue()
{
    // The framework's idle loop keeps no queue of deferred work.
}

void CQSAppServices::StopAllScripts()
{
    // No script engine runs before the shell's: nothing holds a reference to release.
}

bool CQSAppServices::IsCreatingForClient()
{
    return s_bFactoryCreating || s_bTemplateServerCreating;
}

LPDISPATCH CQSAppServices::GetAutomationApp()
{
    // TRUE adds a reference for the caller, because the application object is shared and not made
    // for this call.
    return CiXApp::GetApp()->GetIDispatch(TRUE);
}

CiMoxelDoc* CQSAppServices::GetActiveDocument()
{
    CMDIFrameWnd* frame = mainMdiFrame();
    CMDIChildWnd* child = frame ? frame->MDIGetActive() : nullptr;
    CView* view = child ? child->GetActiveView() : nullptr;
    // An active view on another class of document gives null, the same as no active view.
    return view ? DYNAMIC_DOWNCAST(CiMoxelDoc, view->GetDocument()) : nullptr;
}

bool CQSAppServices::ActivateDocument(CiMoxelDoc* pDoc, bool bGiveFocus)
{
    CView* view = pDoc ? pDoc->GetFirstView() : nullptr;
    CFrameWnd* frame = view && view->GetSafeHwnd() ? view->GetParentFrame() : nullptr;
    if (!frame) return false;
    // A document that is not the active one is brought forward even when no focus was asked for.
    if (GetActiveDocument() != pDoc) {
        frame->ActivateFrame();
    } else if (bGiveFocus) {
        HWND focus = ::GetFocus();
        // IsChild does not count the frame as its own child, hence the separate comparison. If the
        // focus is already inside the frame, activating it again is skipped.
        if (!focus || (focus != frame->m_hWnd && !::IsChild(frame->m_hWnd, focus))) frame->ActivateFrame();
    }
    if (!bGiveFocus) return true;
    // A hidden frame gets no focus, yet the call still reports success.
    if (frame->IsWindowVisible()) view->SetFocus();
    return true;
}

bool CQSAppServices::HideDocumentFrame(CFrameWnd* pFrame)
{
    if (!pFrame || !pFrame->GetSafeHwnd()) return false;
    CMDIFrameWnd* main = mainMdiFrame();
    // Moves to the next child before hiding, so that the hidden frame does not stay the active
    // one.
    if (main && main->MDIGetActive() == pFrame) main->MDINext();
    pFrame->ShowWindow(SW_HIDE);
    pFrame->OnUpdateFrameTitle(TRUE);
    return true;
}

void CQSAppServices::GetOpenDocuments(CObList* pList)
{
    CObList all;
    ExAfxGetDocumentList(&all, nullptr, true);
    pList->RemoveAll();
    for (POSITION pos = all.GetHeadPosition(); pos;) {
        CObject* doc = all.GetNext(pos);
        // Only CiMoxelDoc objects pass, which is what makes the static casts on this list's
        // entries valid elsewhere. The caller's earlier list contents are lost.
        if (doc && doc->IsKindOf(RUNTIME_CLASS(CiMoxelDoc))) pList->AddTail(doc);
    }
}

CiMoxelDoc* CQSAppServices::FindOpenDocument(const wchar_t* name, int mode)
{
    if (!name || !*name) return nullptr;
    CObList docs;
    GetOpenDocuments(&docs);
    return MatchOpenDocument(docs, name, mode);
}

// Makes one pass over the list and compares without regard to case. In mode 0, "Plan" finds a
// document named "plan" before one named "Plan.KVG", whatever their order, and a full path match
// ends the search even after a name has matched.
CiMoxelDoc* CQSAppServices::MatchOpenDocument(const CObList& docs, const wchar_t* name, int mode)
{
    if (!name || !*name) return nullptr;
    const CString withKvg = CString(name) + L".KVG";
    CiMoxelDoc* byName = nullptr;
    CiMoxelDoc* byKvg = nullptr;
    for (POSITION pos = docs.GetHeadPosition(); pos;) {
        auto* doc = static_cast<CiMoxelDoc*>(docs.GetNext(pos));
        // Documents without a path, such as new ones, can be found only by name.
        if (mode != 2 && !doc->GetPathName().IsEmpty() && doc->GetPathName().CompareNoCase(name) == 0) return doc;
        if (mode == 1) continue;
        const CString docName = doc->GetDocName(TRUE);
        // Overwritten at each match, so the last one wins, whereas byKvg keeps its first.
        if (docName.CompareNoCase(name) == 0) byName = doc;
        else if (mode == 0 && !byKvg && docName.CompareNoCase(withKvg) == 0) byKvg = doc;
    }
    return byName ? byName : byKvg;
}

CiMoxelDoc* CQSAppServices::DocumentFromVariant(const VARIANT* pIndex)
{
    VARIANT value;
    VariantInit(&value);
    // Works on a copy with references resolved, so the conversion below does not alter the
    // caller's variant. A null pIndex leaves the copy empty, which selects the active document.
    if (pIndex && (V_VT(pIndex) & VT_BYREF)) VariantCopyInd(&value, const_cast<VARIANT*>(pIndex));
    else if (pIndex) VariantCopy(&value, const_cast<VARIANT*>(pIndex));
    CiMoxelDoc* found = nullptr;
    const VARTYPE vt = V_VT(&value);
    // Text is a name even if it holds digits: "2" looks for a document called 2, not for the one
    // at position 2.
    if (vt == VT_BSTR) {
        found = FindOpenDocument(V_BSTR(&value), 0);
    } else if (vt == VT_EMPTY || vt == VT_ERROR || vt == VT_NULL ||
               FAILED(VariantChangeType(&value, &value, 0, VT_I4)) || V_I4(&value) == -1) {
        // An omitted optional argument arrives as VT_ERROR. The Boolean True also ends here, as it
        // converts to -1.
        found = GetActiveDocument();
    } else {
        CObList docs;
        GetOpenDocuments(&docs);
        // Position 0 is the first open document. A position past the end, or a negative one other
        // than -1, gives null.
        POSITION pos = V_I4(&value) >= 0 ? docs.FindIndex(V_I4(&value)) : nullptr;
        found = pos ? static_cast<CiMoxelDoc*>(docs.GetAt(pos)) : nullptr;
    }
    VariantClear(&value);
    return found;
}

CQSAppServices::NewRequest& CQSAppServices::Request()
{
    return m_request;
}

void CQSAppServices::ResetNewRequest()
{
    // Clears pNewDocument too, so the result must be read before the reset. The borrowed property
    // lists are dropped, not freed.
    m_request = NewRequest();
}

// Takes the first template, in the application's order, whose document name or one of whose
// extensions equals the word. The word must come without a dot, since the dot is stripped only
// from the template's side.
CDocTemplate* CQSAppServices::FindTemplateByType(const wchar_t* type)
{
    CWinApp* app = AfxGetApp();
    if (!type || !*type || !app) return nullptr;
    for (POSITION pos = app->GetFirstDocTemplatePosition(); pos;) {
        CDocTemplate* tpl = app->GetNextDocTemplate(pos);
        CString name, ext;
        tpl->GetDocString(name, CDocTemplate::docName);
        tpl->GetDocString(ext, CDocTemplate::filterExt);
        if (name.CompareNoCase(type) == 0) return tpl;
        // Each of the template's extensions, without its dot.
        for (int start = 0; start >= 0 && start < ext.GetLength();) {
            // With ".KVG;.TXT" the first round takes 0 to 4 and compares KVG, the second starts at
            // 5, finds no further semicolon and takes the rest; start then becomes -1 and ends the
            // loop.
            int end = ext.Find(L';', start);
            CString one = ext.Mid(start, end < 0 ? ext.GetLength() - start : end - start).Trim();
            if (one.Left(1) == L".") one = one.Mid(1);
            if (!one.IsEmpty() && one.CompareNoCase(type) == 0) return tpl;
            start = end < 0 ? -1 : end + 1;
        }
    }
    return nullptr;
}

CDocument* CQSAppServices::RunFileNew()
{
    CiMoxelState newDocument(CiMoxelState::eStateNewDocument);
    CWinApp* app = AfxGetApp();
    // Clears the last result, so that a failure below cannot be mistaken for a new document.
    m_request.pNewDocument = nullptr;
    CDocTemplate* tpl = nullptr;
    if (!m_request.strType.IsEmpty()) {
        tpl = FindTemplateByType(m_request.strType);
        if (!tpl) {
            CString text;
            text.Format(L"ERROR: Unknown document type %s.", m_request.strType.GetString());
            Output(text, outBox | outPane | outError);
            return nullptr;
        }
    } else if (app) {
        POSITION pos = app->GetFirstDocTemplatePosition();
        CDocTemplate* first = pos ? app->GetNextDocTemplate(pos) : nullptr;
        // GetNextDocTemplate has moved pos on, so a null pos means there is just one template and
        // nothing to choose. While automation drives the program the first is taken as well, since
        // a dialog would wait unseen.
        if (first && (!pos || automationDriving())) {
            tpl = first;
        } else if (first) {
            // The framework's way: the user picks the type; the new document is the one that
            // was not open before.
            CObList known;
            GetOpenDocuments(&known);
            // OnFileNew returns nothing, so the open documents are listed before and after it and
            // compared. If the user cancels, no new one appears and the result is null without a
            // message.
            app->OnFileNew();
            CObList after;
            GetOpenDocuments(&after);
            for (POSITION p = after.GetHeadPosition(); p;) {
                CObject* doc = after.GetNext(p);
                if (!known.Find(doc)) m_request.pNewDocument = static_cast<CDocument*>(doc);
            }
            return m_request.pNewDocument;
        }
    }
    if (!tpl) {
        Output(L"Failed to create empty document.", outBox | outPane | outError);
        return nullptr;
    }
    // Uses mode 0, so an open document whose path, name or name with .KVG equals the title stops
    // the request, and nothing is reported.
    if (!m_request.strTitle.IsEmpty() && FindOpenDocument(m_request.strTitle, 0)) return nullptr;
    // A null path makes the template create an empty document; the second argument says whether it
    // is visible.
    m_request.pNewDocument = tpl->OpenDocumentFile(nullptr, !m_request.bHidden);
    return m_request.pNewDocument;
}

CDocument* CQSAppServices::OpenDocumentFile(const wchar_t* path)
{
    CiLoadingTracker loading;
    CWinApp* app = AfxGetApp();
    m_request.pNewDocument = nullptr;
    CDocTemplate* tpl = m_request.strType.IsEmpty() ? nullptr : FindTemplateByType(m_request.strType);
    if (!m_request.strType.IsEmpty() && !tpl) {
        CString text;
        text.Format(L"ERROR: Unknown document type %s.", m_request.strType.GetString());
        Output(text, outBox | outPane | outError);
        return nullptr;
    }
    // With a type in the request this search is skipped and the named template is used directly.
    if (!tpl && app) {
        // The template that suits the file best; an open document of that path is the answer.
        CDocTemplate::Confidence best = CDocTemplate::noAttempt;
        for (POSITION pos = app->GetFirstDocTemplatePosition(); pos;) {
            CDocTemplate* each = app->GetNextDocTemplate(pos);
            CDocument* open = nullptr;
            CDocTemplate::Confidence match = each->MatchDocType(path, open);
            if (match == CDocTemplate::yesAlreadyOpen) {
                auto* doc = DYNAMIC_DOWNCAST(CiMoxelDoc, open);
                // The open document is returned in either case, but comes forward only if it is a
                // CiMoxelDoc and the request is not hidden.
                if (doc && !m_request.bHidden) ActivateDocument(doc, false);
                return m_request.pNewDocument = open;
            }
            // Only a strictly better match replaces the choice, so the first template wins a tie,
            // and one that answers noAttempt is not chosen.
            if (match > best) best = match, tpl = each;
        }
    }
    const CString full = path;
    // Only a name with a backslash is checked on disk; a bare name goes to the template as it is.
    if (tpl && (full.Find(L'\\') < 0 || GetFileAttributesW(full) != INVALID_FILE_ATTRIBUTES)) {
        const BOOL visible = !m_request.bHidden;
        // The first flag controls the recent-file list, the second visibility, so a hidden request
        // switches off both.
        m_request.pNewDocument = tpl->OpenDocumentFile(full, visible, visible);
    } else if (tpl) {
        Output(L"File not found: " + full, outStatus | outPane);
        // Returns here so that the general message below is not added to this one.
        return nullptr;
    }
    // Also reached when no template took the file.
    if (!m_request.pNewDocument) {
        CString text;
        text.Format(L"Could not open %s.", full.GetString());
        Output(text, outStatus | outPane | outError);
    }
    return m_request.pNewDocument;
}

CiMoxelAgent* CQSAppServices::PickAgentForFile(const wchar_t*)
{
    // The exception leaves the function, so no value is returned.
    AfxThrowOleDispatchException(0, L"Opening data files through agents is not available yet.");
}

bool CQSAppServices::VariantToResbuf(const VARIANT& value, IRb* pList)
{
    *pList = IRb();
    const VARIANT* v = &value;
    // Scripts can pass a variable as a reference to another variant; one such level is followed.
    if (V_VT(v) == (VT_VARIANT | VT_BYREF)) v = V_VARIANTREF(v);
    switch (V_VT(v)) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_ERROR:
        return true;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        // An object variable set to nothing counts as a missing list; a real object is refused.
        // V_UNKNOWN serves both types because an IDispatch pointer is an IUnknown pointer too.
        return V_UNKNOWN(v) == nullptr;
    default:
        return true; // a plain value is no list
    }
}
