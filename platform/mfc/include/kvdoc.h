// CDocument: the data of one open document, shown by its views, listed by its template. Commands
// that the document does not handle go on to its template.
//
// Life: a template makes the document (CreateNewDocument), then OnNewDocument or OnOpenDocument
// fills it; closing (OnCloseDocument) destroys its frames and views and, with m_bAutoDelete,
// deletes it. When its last view goes by other means the document closes itself.
//
// Saving writes a sibling temporary file and puts it in place only when the whole document was
// written, so a failed save leaves the file on disk as it was.
#pragma once

#include "kvcmdtarg.h"
#include "kvcoll.h"

class CDocTemplate;
class CView;
class CFrameWnd;
class CFile;
class CFileException;
class CException;

class KVMFC_API CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument();
    // Leaves its template; its views are left without a document.
    ~CDocument() override;

    const CString& GetTitle() const { return m_strTitle; }
    // Sets the title and the titles of the document's frames.
    virtual void SetTitle(LPCWSTR lpszTitle);
    const CString& GetPathName() const { return m_strPathName; }
    // Sets the full path (made absolute), the title from its file name and, with bAddToMRU, adds
    // it to the application's recent-file list.
    virtual void SetPathName(LPCWSTR lpszPathName, BOOL bAddToMRU = TRUE);
    // Forgets the path; the title stays.
    virtual void ClearPathName();
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    virtual BOOL IsModified();
    virtual void SetModifiedFlag(BOOL bModified = TRUE);

    // The views in the order they were added; a view belongs to one document at a time.
    void AddView(CView* pView);
    void RemoveView(CView* pView);
    POSITION GetFirstViewPosition() const;
    CView* GetNextView(POSITION& rPosition) const;
    // Calls OnUpdate of every view but pSender.
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0L, CObject* pHint = nullptr);
    // A view came or went: without views (and with m_bAutoDelete) the document closes; the frames
    // get their ":n" numbers and titles again.
    virtual void OnChangedViewList();
    // Numbers the frames of a document that has several (title ":1", ":2" ...).
    virtual void UpdateFrameCounts();

    // Empties the document's data (the base has none).
    virtual void DeleteContents();
    // A new, empty document: DeleteContents, unmodified. False stops the creation.
    virtual BOOL OnNewDocument();
    // Reads the file through an archive (Serialize); on failure the contents are emptied, the
    // failure reported (ReportSaveLoadException) and the answer is false.
    virtual BOOL OnOpenDocument(LPCWSTR lpszPathName);
    // Writes the document through an archive (Serialize) into a temporary file beside the target,
    // which then replaces the target; on failure the target is untouched, the failure reported
    // and the answer false. Success clears the modified flag.
    virtual BOOL OnSaveDocument(LPCWSTR lpszPathName);
    // Closes the document: destroys its frames (and views) and deletes the document when
    // m_bAutoDelete is set.
    virtual void OnCloseDocument();
    // The last automation reference is gone: the document closes (with its frames) rather than
    // being deleted under them.
    void OnFinalRelease() override;
    // Shows a load or save failure (e the exception, or null) with the framework's message.
    virtual void ReportSaveLoadException(LPCWSTR lpszPathName, CException* e, BOOL bSaving, UINT nIDPDefault);
    // The file a load or save goes through; null (with the cause in *pError) when it cannot open.
    virtual CFile* GetFile(LPCWSTR lpszFileName, UINT nOpenFlags, CFileException* pError);
    virtual void ReleaseFile(CFile* pFile, BOOL bAbort);

    // Asks whether to save a modified document (through AfxMessageBox: Yes saves, No discards,
    // Cancel keeps it open); true when the document may close.
    virtual BOOL SaveModified();
    // Saves to lpszPathName, or asks for a name (null; or bReplace with a new name). With bReplace
    // the document takes the new path. False when cancelled or failed.
    virtual BOOL DoSave(LPCWSTR lpszPathName, BOOL bReplace = TRUE);
    // File Save: to the document's path, asking for one when it has none or it is read-only.
    virtual BOOL DoFileSave();
    // Whether the frame may close: the last frame of the document asks SaveModified.
    virtual BOOL CanCloseFrame(CFrameWnd* pFrame);
    // Called before a frame of the document is destroyed.
    virtual void PreCloseFrame(CFrameWnd* pFrame);

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    // Document commands (File Save, Save As, Close).
    void OnFileSave();
    void OnFileSaveAs();
    void OnFileClose();

    CString m_strTitle;
    CString m_strPathName;
    CDocTemplate* m_pDocTemplate; // set by the template's AddDocument
    BOOL m_bModified;
    BOOL m_bAutoDelete;
    BOOL m_bEmbedded; // made for another program (not titled "Untitled", not in the recent files)

protected:
    CPtrList m_viewList;

    DECLARE_MESSAGE_MAP()
};
