// CDocManager: the application's document templates and what acts on all of them: the File New
// and File Open commands, opening a file with the template that suits it best, the file dialog
// of open and save, saving and closing every document, and the shell's DDE open and print
// requests. The application owns one (m_pDocManager) and deletes it, and it its templates.
#pragma once

#include "kvdoctpl.h"

class KVMFC_API CDocManager : public CObject {
    DECLARE_DYNAMIC(CDocManager)
public:
    CDocManager();
    ~CDocManager() override;

    virtual void AddDocTemplate(CDocTemplate* pTemplate);
    virtual POSITION GetFirstDocTemplatePosition() const;
    virtual CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
    virtual int GetOpenDocumentCount();

    // File New: no template shows the failure message; one is taken; several are offered in the
    // new-document type dialog (cancel ends the command).
    virtual void OnFileNew();
    // File Open: the open dialog, then OpenDocumentFile with the chosen file.
    virtual void OnFileOpen();
    // Opens the file with the template that suits it best (MatchDocType); an open document of that
    // path is activated instead of opened again. Null (with the failure shown) when none could.
    virtual CDocument* OpenDocumentFile(LPCWSTR lpszFileName);
    virtual CDocument* OpenDocumentFile(LPCWSTR lpszFileName, BOOL bAddToMRU);
    // The open or save file dialog (through the modal seam) with a filter entry per template
    // (pTemplate: that one only) and all files; fileName is the proposal in and the choice out.
    virtual BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                                  CDocTemplate* pTemplate);
    // Asks every modified document; false when one refused.
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL bEndSession);
    // Shell requests "[open("path")]", "[print("path")]", "[printto("path","printer","driver","port")]";
    // false for a command it does not know.
    virtual BOOL OnDDECommand(LPWSTR lpszCommand);

protected:
    CPtrList m_templateList;
};

// The new-document type dialog (resource AFX_IDD_NEWTYPEDLG of this library, list box
// AFX_IDC_LISTBOX) lists the templates that have a file-new name. Through the modal seam an answer
// IDOK takes the first, KV_NEWTYPE_ITEM(n) the n-th (0-based), IDCANCEL none.
#define AFX_IDD_NEWTYPEDLG 30721
#ifndef AFX_IDC_LISTBOX
#define AFX_IDC_LISTBOX 100
#endif
#define KV_NEWTYPE_ITEM(n) (0x4000 + (n))
