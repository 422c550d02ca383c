// CDocument: title, path, modified flag, the view list, loading and saving through an archive, the
// save question and closing.
#include "kvafx.h"
#include "kvdocres.h"

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
    ON_COMMAND(ID_FILE_CLOSE, &CDocument::OnFileClose)
    ON_COMMAND(ID_FILE_SAVE, &CDocument::OnFileSave)
    ON_COMMAND(ID_FILE_SAVE_AS, &CDocument::OnFileSaveAs)
END_MESSAGE_MAP()

CDocument::CDocument() : m_pDocTemplate(nullptr), m_bModified(FALSE), m_bAutoDelete(TRUE), m_bEmbedded(FALSE)
{
}

// Detaches the views without deleting them. It does not go through RemoveView, because that ends
// in OnChangedViewList, which on an empty list with m_bAutoDelete set would call OnCloseDocument
// and delete the document a second time.
CDocument::~CDocument()
{
    while (!m_viewList.IsEmpty()) {
        CView* view = static_cast<CView*>(m_viewList.RemoveHead());
        view->m_pDocument = nullptr;
    }
    if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCWSTR lpszTitle)
{
    m_strTitle = lpszTitle;
    UpdateFrameCounts();
}

void CDocument::SetPathName(LPCWSTR lpszPathName, BOOL bAddToMRU)
{
    m_strPathName = kvFullPath(lpszPathName);
    int slash = m_strPathName.ReverseFind(L'\\');
    // For C:\docs\a.txt the title becomes a.txt; without a backslash ReverseFind gives -1 and
    // Mid(0) takes the whole string.
    SetTitle(m_strPathName.Mid(slash + 1));
    if (bAddToMRU && !m_bEmbedded && !m_strPathName.IsEmpty()) AfxGetApp()->AddToRecentFileList(m_strPathName);
}

void CDocument::ClearPathName()
{
    m_strPathName.Empty();
}

BOOL CDocument::IsModified()
{
    return m_bModified;
}

void CDocument::SetModifiedFlag(BOOL bModified)
{
    m_bModified = bModified;
}

void CDocument::AddView(CView* pView)
{
    if (!pView || pView->m_pDocument == this) return;
    // A view belongs to one document at most. If it was the last view of the other one, this can
    // close and delete that document.
    if (pView->m_pDocument) pView->m_pDocument->RemoveView(pView);
    m_viewList.AddTail(pView);
    pView->m_pDocument = this;
    OnChangedViewList();
}

// m_pDocument is cleared before OnChangedViewList, which closes and deletes this document if the
// last view went and m_bAutoDelete is set; a caller must not touch the document after that.
void CDocument::RemoveView(CView* pView)
{
    POSITION pos = pView ? m_viewList.Find(pView) : nullptr;
    if (!pos) return;
    m_viewList.RemoveAt(pos);
    pView->m_pDocument = nullptr;
    OnChangedViewList();
}

POSITION CDocument::GetFirstViewPosition() const
{
    return m_viewList.GetHeadPosition();
}

CView* CDocument::GetNextView(POSITION& rPosition) const
{
    return static_cast<CView*>(m_viewList.GetNext(rPosition));
}

// pSender is skipped, as the view that already shows the change; null updates every view.
void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint)
{
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        CView* view = GetNextView(pos);
        if (view != pSender) view->OnUpdate(pSender, lHint, pHint);
    }
}

void CDocument::OnChangedViewList()
{
    // A document whose last view went by other means than OnCloseDocument has nothing to show.
    if (m_viewList.IsEmpty() && m_bAutoDelete) {
        OnCloseDocument();
        // The document may be deleted by now, so nothing may follow.
        return;
    }
    UpdateFrameCounts();
}

void CDocument::UpdateFrameCounts()
{
    // Frames in view order; a frame with several views of the document counts once.
    CPtrList frames;
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        CView* view = GetNextView(pos);
        CFrameWnd* frame = view->GetSafeHwnd() ? view->GetParentFrame() : nullptr;
        if (frame && !frames.Find(frame)) frames.AddTail(frame);
    }
    int count = (int)frames.GetCount();
    int n = 1;
    for (pos = frames.GetHeadPosition(); pos;) {
        CFrameWnd* frame = static_cast<CFrameWnd*>(frames.GetNext(pos));
        // Two frames get 1 and 2; a lone frame gets 0.
        frame->m_nWindow = count > 1 ? n++ : 0;
        frame->OnUpdateFrameTitle(TRUE);
    }
}

void CDocument::DeleteContents()
{
}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    ClearPathName();
    SetModifiedFlag(FALSE);
    return TRUE;
}

// Returns an open file that the caller owns and hands back to ReleaseFile, or null with the cause
// in pError.
CFile* CDocument::GetFile(LPCWSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    CFile* file = new CFile;
    if (!file->Open(lpszFileName, nOpenFlags, pError)) {
        delete file;
        return nullptr;
    }
    return file;
}

// Close can throw; the delete is then not reached and the caller still owns the file.
// OnOpenDocument and OnSaveDocument rely on that: their catch passes it in again with bAbort TRUE.
void CDocument::ReleaseFile(CFile* pFile, BOOL bAbort)
{
    if (!pFile) return;
    if (bAbort) pFile->Abort();
    else pFile->Close();
    delete pFile;
}

BOOL CDocument::OnOpenDocument(LPCWSTR lpszPathName)
{
    CFileException fe;
    CFile* file = GetFile(lpszPathName, CFile::modeRead | CFile::shareDenyWrite, &fe);
    if (!file) {
        ReportSaveLoadException(lpszPathName, &fe, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    // Done only after the file has opened, so a failed open leaves the current contents alone.
    DeleteContents();
    // Marked modified while loading, so that a half-read document is never taken for saved.
    SetModifiedFlag(TRUE);
    try {
        // Being local to the try block, the archive is gone before the catch releases its file;
        // bNoFlushOnDelete keeps its destructor from flushing after a failure.
        CArchive ar(file, CArchive::load | CArchive::bNoFlushOnDelete);
        ar.m_pDocument = this;
        ar.m_bForceFlat = FALSE;
        Serialize(ar);
        ar.Close();
        ReleaseFile(file, FALSE);
    } catch (CException* e) {
        ReleaseFile(file, TRUE);
        DeleteContents();
        ReportSaveLoadException(lpszPathName, e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        e->Delete();
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

namespace {

// A temporary file beside the target, so that the final move stays on one volume.
CString kvTempSibling(const CString& target)
{
    CString folder = kvFullPath(target);
    int slash = folder.ReverseFind(L'\\');
    folder = slash >= 0 ? folder.Left(slash) : CString(L".");
    wchar_t name[MAX_PATH];
    // With 0 as the number, GetTempFileNameW also creates an empty file under the unique name, so
    // OnSaveDocument has to move or delete it.
    if (!GetTempFileNameW(folder, L"kvs", 0, name)) return CString();
    return CString(name);
}

} // namespace

// Writes to a temporary file and moves it over the target only when complete, so a failure while
// serializing leaves the old file as it was. The modified flag is cleared after the move.
BOOL CDocument::OnSaveDocument(LPCWSTR lpszPathName)
{
    CString temp = kvTempSibling(lpszPathName);
    CFileException fe;
    CFile* file = temp.IsEmpty() ? nullptr
                                 : GetFile(temp, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, &fe);
    if (!file) {
        if (!temp.IsEmpty()) DeleteFileW(temp);
        // If no temporary name could be made, GetFile never ran and fe holds no cause. The report
        // then names the target, the only name the user knows.
        if (fe.m_cause == CFileException::none) fe.m_cause = CFileException::accessDenied;
        fe.m_strFileName = lpszPathName;
        ReportSaveLoadException(lpszPathName, &fe, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    try {
        CArchive ar(file, CArchive::store | CArchive::bNoFlushOnDelete);
        ar.m_pDocument = this;
        ar.m_bForceFlat = FALSE;
        Serialize(ar);
        ar.Close();
        ReleaseFile(file, FALSE);
    } catch (CException* e) {
        ReleaseFile(file, TRUE);
        DeleteFileW(temp);
        ReportSaveLoadException(lpszPathName, e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        e->Delete();
        return FALSE;
    }
    if (!MoveFileExW(temp, lpszPathName, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
        // Built before DeleteFileW, which could change the last error.
        CFileException moveError(CFileException::OsErrorToException((LONG)GetLastError()), (LONG)GetLastError(),
                                 lpszPathName);
        DeleteFileW(temp);
        ReportSaveLoadException(lpszPathName, &moveError, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

// Shows the exception's own text, with the path in front unless it is already there; without text,
// or without an exception, the nIDPDefault prompt is used. A CUserException stays silent.
void CDocument::ReportSaveLoadException(LPCWSTR lpszPathName, CException* e, BOOL bSaving, UINT nIDPDefault)
{
    CString message;
    if (e && !e->IsKindOf(RUNTIME_CLASS(CUserException))) {
        wchar_t text[512] = L"";
        if (e->GetErrorMessage(text, _countof(text)) && text[0]) message = text;
    } else if (e) {
        return; // the user was told already
    }
    if (message.IsEmpty()) message = kvFormatPrompt(nIDPDefault, lpszPathName);
    else if (lpszPathName && *lpszPathName && message.Find(lpszPathName) < 0)
        message = CString(lpszPathName) + L"\n" + message;
    AfxMessageBox(message, MB_ICONEXCLAMATION, nIDPDefault);
    (void)bSaving;
}

// TRUE means the caller may go on and discard the document. Yes passes on the result of the save,
// so a cancelled file dialog or a failed write keeps the document open.
BOOL CDocument::SaveModified()
{
    if (!IsModified()) return TRUE;
    CString name = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
    if (name.IsEmpty()) name = kvFrameworkString(AFX_IDS_UNTITLED);
    switch (kvPromptBox(AFX_IDP_ASK_TO_SAVE, name, MB_YESNOCANCEL)) {
    case IDCANCEL: return FALSE;
    case IDYES: return DoFileSave();
    case IDNO: return TRUE;
    default: return FALSE;
    }
}

BOOL CDocument::DoFileSave()
{
    DWORD attributes = m_strPathName.IsEmpty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(m_strPathName);
    // INVALID_FILE_ATTRIBUTES has all bits set, the read-only one too, so it is ruled out first: a
    // file that no longer exists is saved under its path without a question.
    if (m_strPathName.IsEmpty() || (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)))
        return DoSave(nullptr);
    return DoSave(m_strPathName);
}

// An empty or null path asks the user. With bReplace the file becomes the document's own and gives
// it a new path and title; without it both stay as they are.
BOOL CDocument::DoSave(LPCWSTR lpszPathName, BOOL bReplace)
{
    CString path = lpszPathName;
    if (path.IsEmpty()) {
        // The proposal: the current path, or the title with the template's extension.
        path = m_strPathName;
        if (bReplace && path.IsEmpty()) {
            path = m_strTitle;
            path.Remove(L':'); // a ":n" title or a drive letter is no file name
            CString ext;
            if (m_pDocTemplate && m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt) && !ext.IsEmpty()) {
                int semicolon = ext.Find(L';');
                // A list such as .txt;.text gives .txt, which is added only if the title has no
                // dot yet.
                if (semicolon > 0) ext = ext.Left(semicolon);
                if (path.Find(L'.') < 0) path += ext;
            }
        }
        if (!AfxGetApp()->DoPromptFileName(path, bReplace ? AFX_IDS_SAVEFILE : AFX_IDS_SAVEFILECOPY,
                                           OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, FALSE, m_pDocTemplate))
            return FALSE;
    }
    if (!OnSaveDocument(path)) return FALSE;
    if (bReplace) SetPathName(path);
    return TRUE;
}

BOOL CDocument::CanCloseFrame(CFrameWnd* pFrameArg)
{
    // Another frame of the document keeps it open: no question.
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        CView* view = GetNextView(pos);
        CFrameWnd* frame = view->GetSafeHwnd() ? view->GetParentFrame() : nullptr;
        if (frame && frame != pFrameArg) return TRUE;
    }
    return SaveModified();
}

void CDocument::PreCloseFrame(CFrameWnd*)
{
}

void CDocument::OnCloseDocument()
{
    // Frames and views go first; the flag keeps the last view's removal from closing us again.
    BOOL autoDelete = m_bAutoDelete;
    m_bAutoDelete = FALSE;
    while (!m_viewList.IsEmpty()) {
        // Taken anew each time, as destroying one frame may remove several views. After
        // DestroyWindow, view is first compared with the list head, since it may no longer exist.
        CView* view = static_cast<CView*>(m_viewList.GetHead());
        CFrameWnd* frame = view->GetSafeHwnd() ? view->GetParentFrame() : nullptr;
        if (frame) {
            PreCloseFrame(frame);
            frame->DestroyWindow();
        }
        // A view outside a frame, or one its frame left (the frame's destruction removes it).
        if (!m_viewList.IsEmpty() && m_viewList.GetHead() == view) {
            RemoveView(view);
            if (view->GetSafeHwnd()) view->DestroyWindow();
            else delete view;
        }
    }
    m_bAutoDelete = autoDelete;
    DeleteContents();
    // Comes last, since no member may be used afterwards. With m_bAutoDelete off the object stays
    // alive.
    if (m_bAutoDelete) delete this;
}

void CDocument::OnFinalRelease()
{
    // The last reference closes the document with its frames and views, without the save question.
    OnCloseDocument();
}

// Own handlers come first, then the template's; FALSE tells the sender that neither took the
// command.
BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CDocument::OnFileSave()
{
    DoFileSave();
}

void CDocument::OnFileSaveAs()
{
    // Null makes DoSave ask for a name even if the document has a path.
    DoSave(nullptr);
}

void CDocument::OnFileClose()
{
    if (!SaveModified()) return;
    OnCloseDocument();
}
