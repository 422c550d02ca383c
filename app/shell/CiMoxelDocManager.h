// CiMoxelDocManager: the program's document manager. Besides the platform's template handling it
// carries the new-document request: a caller fills it, asks for a new or an opened document, reads
// m_pNewDocument and calls ResetNewRequest. It builds the file dialogs' filters (templates, the
// package type, the loaded agents' types), opens packages in the Open Package dialog, opens data
// files through their agents, and writes and removes the shell's registration of the file types.
// CNewTypeDlg lets the user choose the type of a new document.
#pragma once

#include "kvafx.h"
#include "QSAppServices.h"
#include "irb.h"

class CiMoxelAgent;

class CiMoxelDocManager : public CDocManager {
    DECLARE_DYNAMIC(CiMoxelDocManager)
public:
    CiMoxelDocManager();
    ~CiMoxelDocManager() override;

    // The application's manager, or null when it is not one of these.
    static CiMoxelDocManager* Get();

    // The request (see ResetNewRequest).
    CDocument* m_pNewDocument;          // made or opened by the last request
    int m_nRunMode;                     // 1 while a run request opens its file
    int m_bHidden;                      // documents open invisible, out of the recent files
    CString m_strNewType;               // a template's document name or extension word; "qvz": package
    CString m_strNewTitle;              // title of the new document (an open one of that name stops it)
    CString m_strRequest1;              // handed to a new grid's agent: the data file ...
    CString m_strRequest2;
    CString m_strRequest3;              // ... and the chosen pattern ("*.dwg")
    const IRb* m_pLinkProperties;       // borrowed: a new grid's link list item 0
    const IRb* m_pTableProperties;      // borrowed: item 1
    const IRb* m_pConnectorProperties;  // borrowed: group 3 names the linking agent's class

    // Clears the request: null pointers, zero words, empty strings.
    void ResetNewRequest();
    // The agent that group 3 of m_pConnectorProperties names (by class name), or null.
    CiMoxelAgent* GetRequestedAgent();
    // The template that suits the path best (quotes stripped, made full, shortcut resolved); the
    // confidence out, and an already open document when a template has it.
    CDocTemplate* FindBestTemplate(LPCWSTR lpszPath, CDocTemplate::Confidence& confidence,
                                   CDocument** ppOpen = nullptr);
    // The first template whose document name or extension word (no dot) equals the type, any
    // case; null for an empty type.
    CDocTemplate* FindTemplateByType(LPCWSTR lpszType);
    // An already open document of the path is brought forward; else the last template with the
    // extension "." + word opens it. Null (with the platform's failure message) when none has it.
    CDocument* OpenAsType(LPCWSTR lpszPath, LPCWSTR lpszExtWord);
    // "Package" on the status bar, then the Open Package dialog for the path.
    void OpenPackage(LPCWSTR lpszPath);

    void OnFileNew() override;
    void OnFileOpen() override;
    CDocument* OpenDocumentFile(LPCWSTR lpszFileName) override;
    using CDocManager::OpenDocumentFile;
    BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                          CDocTemplate* pTemplate) override;
    // "[run(...)]" and "[runq(...)]" open as a run request ("q": hidden) before the platform's
    // handling; the request is reset afterwards.
    BOOL OnDDECommand(LPWSTR lpszCommand) override;
    // Skips the types other programs own ("JSFile", "VBSFile", "SCRFile").
    void RegisterShellFileTypes(BOOL bCompat) override;
    // Only the program's own types ("Korvane" in the type name, "Tarnwick" in the id).
    void UnregisterShellFileTypes() override;

    // The file dialog's entries (description, patterns) in order: the templates (pTemplate only,
    // when given), the save dialog's script types, the open dialog's package and agent types, all
    // files. The default extension is the first template extension's word.
    void BuildFilterEntries(BOOL bOpenFileDialog, CDocTemplate* pTemplate, CStringArray& aDescriptions,
                            CStringArray& aPatterns, CString& strDefaultExt);
    // What choosing an entry in the open dialog asks: an agent's entry links a new grid to that
    // agent (connector, m_strRequest1 the path, m_strRequest3 the pattern); a template's or the
    // package's sets m_strNewType for a file of no extension of the program's (ownsExtension); all
    // files nothing.
    void ApplyChosenFilter(const CString& strDescription, const CString& strPath);
    // Whether the extension (".qvt") is a package's or one of a template of the program's.
    bool ownsExtension(const CString& ext);

    // The request as the script framework's services carry it, both ways.
    void LoadRequest(const CQSAppServices::NewRequest& request);
    void StoreRequest(CQSAppServices::NewRequest& request) const;

    // Connector properties (group 3 = agent class name) that the manager made itself and that
    // m_pConnectorProperties may point to.
    IRb m_connector;

protected:
    // Opens through the agent: a new grid linked to the file.
    CDocument* OpenThroughAgent(LPCWSTR lpszPath, CiMoxelAgent* pAgent);
    // The document after a successful open (peer grid repaint, run document).
    CDocument* OpenSucceeded(CDocument* pDoc);
    CDocument* OpenFailed(LPCWSTR lpszPath);
};

// The new-document type dialog: the templates that have a filter name, each item carrying its
// template. No item ends it with -1, one is chosen at once.
class CNewTypeDlg : public CDialog {
    DECLARE_DYNAMIC(CNewTypeDlg)
public:
    CNewTypeDlg(CPtrList* pList, CWnd* pParent = nullptr);

    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    CPtrList* m_pList;            // the manager's templates (not owned)
    CDocTemplate* m_pSelectedTemplate;
};
