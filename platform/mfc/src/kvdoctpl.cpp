// CDocTemplate and CMultiDocTemplate: the describing string's fields, the list of open documents,
// matching files to the template, and making documents with their frames and views.
#include "kvafx.h"
#include "kvdocres.h"

// Binds a document class, a frame class and a view class to one resource id and makes connected
// sets of them on request. OpenDocumentFile creates the document, then its frame, then fills the
// document from a file or as new, and updates the frame last; a failure on the way takes down what
// was built before. The document list and each document's m_pDocTemplate must agree, so both
// change together in AddDocument and RemoveDocument. CMultiDocTemplate adds a shared menu, an
// accelerator table and numbered titles for untitled documents.
IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                           CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass)
{
    if (nIDResource) m_strDocStrings.LoadString(nIDResource);
}

CDocTemplate::~CDocTemplate()
{
    while (!m_docList.IsEmpty()) {
        CDocument* doc = static_cast<CDocument*>(m_docList.GetHead());
        // Removal comes first, so the loop moves on whatever OnCloseDocument does, and the
        // document no longer points to a template that is being destroyed.
        RemoveDocument(doc);
        doc->OnCloseDocument();
    }
}

void CDocTemplate::LoadTemplate()
{
}

// The fields are separated by newlines and counted from 0. In "A\nB\nC" index 1 starts at 2 and
// ends at 3, giving "B". FALSE means the string has too few fields; a field that exists but is
// empty gives TRUE, which is why callers also test IsEmpty.
BOOL CDocTemplate::GetDocString(CString& rString, DocStringIndex index) const
{
    int start = 0;
    for (int i = 0; i < (int)index; i++) {
        int next = m_strDocStrings.Find(L'\n', start);
        if (next < 0) {
            rString.Empty();
            return FALSE;
        }
        start = next + 1;
    }
    int end = m_strDocStrings.Find(L'\n', start);
    rString = m_strDocStrings.Mid(start, (end < 0 ? m_strDocStrings.GetLength() : end) - start);
    return TRUE;
}

void CDocTemplate::AddDocument(CDocument* pDoc)
{
    if (!pDoc || m_docList.Find(pDoc)) return;
    // A document belongs to one template at a time, so it leaves the old list before entering this
    // one.
    if (pDoc->m_pDocTemplate && pDoc->m_pDocTemplate != this) pDoc->m_pDocTemplate->RemoveDocument(pDoc);
    m_docList.AddTail(pDoc);
    pDoc->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* pDoc)
{
    POSITION pos = pDoc ? m_docList.Find(pDoc) : nullptr;
    if (!pos) return;
    m_docList.RemoveAt(pos);
    pDoc->m_pDocTemplate = nullptr;
}

POSITION CDocTemplate::GetFirstDocPosition() const
{
    return m_docList.GetHeadPosition();
}

CDocument* CDocTemplate::GetNextDoc(POSITION& rPos) const
{
    return static_cast<CDocument*>(m_docList.GetNext(rPos));
}

namespace {

// Whether the file's extension is one of the ";"-separated extensions (".kvg;.qv"), ignoring case.
bool kvHasExtension(LPCWSTR lpszPathName, const CString& extensions)
{
    LPCWSTR dot = wcsrchr(lpszPathName, L'.');
    LPCWSTR slash = wcsrchr(lpszPathName, L'\\');
    // A dot before the last backslash belongs to a folder: C:\v1.2\readme has no extension.
    if (!dot || (slash && dot < slash)) return false;
    int start = 0;
    while (start <= extensions.GetLength()) {
        int end = extensions.Find(L';', start);
        if (end < 0) end = extensions.GetLength();
        CString ext = extensions.Mid(start, end - start);
        ext.Trim();
        // Entries written as "*.kvg" are accepted as well as ".kvg", since dot points at the '.'
        // in the file name.
        if (ext.Left(1) == L"*") ext = ext.Mid(1);
        if (!ext.IsEmpty() && ext.CompareNoCase(dot) == 0) return true;
        start = end + 1;
    }
    return false;
}

} // namespace

// An open document outranks the extension test, so a file opened under a foreign extension is
// still found. The path of each document is compared in full form, ignoring case.
CDocTemplate::Confidence CDocTemplate::MatchDocType(LPCWSTR lpszPathName, CDocument*& rpDocMatch)
{
    rpDocMatch = nullptr;
    POSITION pos = GetFirstDocPosition();
    while (pos) {
        CDocument* doc = GetNextDoc(pos);
        if (kvSamePath(doc->GetPathName(), lpszPathName)) {
            rpDocMatch = doc;
            return yesAlreadyOpen;
        }
    }
    CString extensions;
    if (GetDocString(extensions, filterExt) && !extensions.IsEmpty() && kvHasExtension(lpszPathName, extensions))
        return yesAttemptNative;
    // An unknown extension is not refused; it just loses to a template that lists it.
    return yesAttemptForeign;
}

CDocument* CDocTemplate::CreateNewDocument()
{
    if (!m_pDocClass) return nullptr;
    CObject* object = m_pDocClass->CreateObject();
    // The class comes from the program, so its type is checked before the cast; an object of
    // another kind is deleted here because nobody else holds it.
    CDocument* doc = object && object->IsKindOf(RUNTIME_CLASS(CDocument)) ? static_cast<CDocument*>(object) : nullptr;
    if (!doc) {
        delete object;
        return nullptr;
    }
    AddDocument(doc);
    return doc;
}

// The context carries the document and view class to LoadFrame, so that the view can be created
// along with the window. Returns null with no frame left behind for the caller to clean up.
CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther)
{
    if (!m_pFrameClass) return nullptr;
    CCreateContext context;
    context.m_pCurrentFrame = pOther;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    CObject* object = m_pFrameClass->CreateObject();
    CFrameWnd* frame = object && object->IsKindOf(RUNTIME_CLASS(CFrameWnd)) ? static_cast<CFrameWnd*>(object) : nullptr;
    if (!frame) {
        delete object;
        return nullptr;
    }
    // A frame whose window came and went has deleted itself; one that never got a window has not.
    bool deleted = false;
    // The frame reports its own deletion through this pointer to a local variable. It must be
    // checked before frame is touched again, and cleared before returning, or the frame would
    // later write to a stack slot that is gone.
    frame->m_pbDeleted = &deleted;
    BOOL loaded = frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context);
    if (deleted) return nullptr;
    frame->m_pbDeleted = nullptr;
    if (!loaded) {
        // With a window, destroying it also disposes of the frame object; without one, the object
        // must be deleted directly.
        if (frame->GetSafeHwnd()) frame->DestroyWindow();
        else delete frame;
        return nullptr;
    }
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible)
{
    pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

void CDocTemplate::SetDefaultTitle(CDocument* pDocument)
{
    CString title;
    if (!GetDocString(title, docName) || title.IsEmpty()) title = kvFrameworkString(AFX_IDS_UNTITLED);
    pDocument->SetTitle(title);
}

CDocument* CDocTemplate::OpenDocumentFile(LPCWSTR lpszPathName, BOOL bMakeVisible)
{
    return OpenDocumentFile(lpszPathName, bMakeVisible, bMakeVisible);
}

namespace {

// Destroys a frame that a failed open leaves, with its view; the document stays ours to delete.
void kvDiscardFrame(CFrameWnd* frame, CDocument* doc)
{
    BOOL autoDelete = doc->m_bAutoDelete;
    // Destroying the frame takes the last view with it, which could make the document delete
    // itself. Turning auto-delete off keeps doc valid for the restore below and for the caller's
    // delete.
    doc->m_bAutoDelete = FALSE;
    frame->DestroyWindow();
    doc->m_bAutoDelete = autoDelete;
}

} // namespace

// A null or empty path means a new document. The result is null on failure, after the document and
// frame made here are gone.
CDocument* CDocTemplate::OpenDocumentFile(LPCWSTR lpszPathName, BOOL bAddToMRU, BOOL bMakeVisible)
{
    CDocument* doc = CreateNewDocument();
    if (!doc) {
        kvPromptBox(AFX_IDP_FAILED_TO_CREATE_DOC, nullptr, MB_OK);
        return nullptr;
    }
    // The document must outlive a frame that fails on the way.
    BOOL autoDelete = doc->m_bAutoDelete;
    // Switched off just while the frame is being made; the old value is put back before either
    // outcome is handled.
    doc->m_bAutoDelete = FALSE;
    CFrameWnd* frame = CreateNewFrame(doc, nullptr);
    doc->m_bAutoDelete = autoDelete;
    if (!frame) {
        kvPromptBox(AFX_IDP_FAILED_TO_CREATE_DOC, nullptr, MB_OK);
        delete doc;
        return nullptr;
    }
    if (!lpszPathName || !*lpszPathName) {
        // The title is set before OnNewDocument, so that call can still replace it.
        SetDefaultTitle(doc);
        if (!bMakeVisible) doc->m_bEmbedded = TRUE;
        if (!doc->OnNewDocument()) {
            kvDiscardFrame(frame, doc);
            delete doc;
            return nullptr;
        }
    } else {
        if (!doc->OnOpenDocument(lpszPathName)) {
            kvDiscardFrame(frame, doc);
            delete doc;
            return nullptr;
        }
        // The path is set only after reading succeeded, so a file that failed to load is not added
        // to the recent files.
        doc->SetPathName(lpszPathName, bAddToMRU);
    }
    InitialUpdateFrame(frame, doc, bMakeVisible);
    return doc;
}

BOOL CDocTemplate::SaveAllModified()
{
    POSITION pos = GetFirstDocPosition();
    while (pos) {
        CDocument* doc = GetNextDoc(pos);
        // Unmodified documents are passed over without calling SaveModified; the first FALSE ends
        // the walk.
        if (doc->IsModified() && !doc->SaveModified()) return FALSE;
    }
    return TRUE;
}

// Nothing here removes the head itself, so the loop ends only if each OnCloseDocument takes its
// document off the list.
void CDocTemplate::CloseAllDocuments(BOOL)
{
    while (!m_docList.IsEmpty()) static_cast<CDocument*>(m_docList.GetHead())->OnCloseDocument();
}

CMultiDocTemplate::CMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                     CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass), m_hMenuShared(nullptr), m_hAccelTable(nullptr),
      m_nUntitledCount(0)
{
    LoadTemplate();
}

CMultiDocTemplate::~CMultiDocTemplate()
{
    // The documents (and their frames, which may show the shared menu) go first.
    while (!m_docList.IsEmpty()) {
        CDocument* doc = static_cast<CDocument*>(m_docList.GetHead());
        RemoveDocument(doc);
        doc->OnCloseDocument();
    }
    // The base destructor has a loop like the one above but runs after this body, too late to
    // close frames before their menu is destroyed.
    if (m_hMenuShared) DestroyMenu(m_hMenuShared);
}

void CMultiDocTemplate::LoadTemplate()
{
    if (!m_nIDResource) return;
    HINSTANCE module = AfxGetResourceHandle();
    // The handle checks allow repeated calls without loading a second copy, and looking for the
    // resource first makes a missing menu or accelerator table acceptable.
    if (!m_hMenuShared && FindResourceW(module, MAKEINTRESOURCEW(m_nIDResource), RT_MENU))
        m_hMenuShared = LoadMenuW(module, MAKEINTRESOURCEW(m_nIDResource));
    if (!m_hAccelTable && FindResourceW(module, MAKEINTRESOURCEW(m_nIDResource), RT_ACCELERATOR))
        m_hAccelTable = LoadAcceleratorsW(module, MAKEINTRESOURCEW(m_nIDResource));
}

void CMultiDocTemplate::SetDefaultTitle(CDocument* pDocument)
{
    CString title;
    if (!GetDocString(title, docName) || title.IsEmpty()) title = kvFrameworkString(AFX_IDS_UNTITLED);
    CString numbered;
    // The counter rises only after a successful open, so the next number is count + 1: with a doc
    // name of "Text" and a count of 0 the title is "Text1".
    numbered.Format(L"%s%u", title.GetString(), m_nUntitledCount + 1);
    pDocument->SetTitle(numbered);
}

CDocument* CMultiDocTemplate::OpenDocumentFile(LPCWSTR lpszPathName, BOOL bAddToMRU, BOOL bMakeVisible)
{
    CDocument* doc = CDocTemplate::OpenDocumentFile(lpszPathName, bAddToMRU, bMakeVisible);
    // Counting here, after the base call, means a failed new document uses up no number; opened
    // files do not count. Closing a document does not lower the counter.
    if (doc && (!lpszPathName || !*lpszPathName)) m_nUntitledCount++;
    return doc;
}
