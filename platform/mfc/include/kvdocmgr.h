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
    // The open or save file dialog (CFileDialog, so through the modal seam) with a filter entry per
    // template (pTemplate: that one only) and all files; fileName is the proposal in and the choice
    // out.
    virtual BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                                  CDocTemplate* pTemplate);
    // Asks every modified document; false when one refused.
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL bEndSession);
    // Shell requests "[open("path")]", "[print("path")]", "[printto("path","printer","driver","port")]";
    // false for a command it does not know.
    virtual BOOL OnDDECommand(LPWSTR lpszCommand);

    // The shell's registration, under HKEY_CLASSES_ROOT, of every template that has a file type id:
    // the type id's key (default value: the file type name, or the id), "shell\open\command"
    // ("program" "%1"), and each of its extensions naming the type id (an extension that names
    // another type is left alone). With bCompat also "DefaultIcon" (the program's icon of the
    // template's place, counted from 1, or icon 0), the print and printto verbs, DDE for the three
    // verbs ("ddeexec": [open("%1")], [print("%1")], [printto("%1","%2","%3","%4")], the commands
    // then start the program with /dde) and the extensions' "ShellNew" (value "NullFile").
    // A failed write skips the rest of that template.
    virtual void RegisterShellFileTypes(BOOL bCompat);
    // Removes what RegisterShellFileTypes writes and nothing else: keys that still hold subkeys or
    // named values of others stay, and an extension stays unless it names the template's type id.
    virtual void UnregisterShellFileTypes();
    // Deletes a key of HKEY_CLASSES_ROOT ("a\b\c") when it has no subkey, then its parent the same
    // way, up to the top; stops at the first key that cannot be opened or still has a subkey. True
    // when the key itself was deleted.
    static BOOL PASCAL DeleteKeyChain(LPCWSTR lpszKeyPath);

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
