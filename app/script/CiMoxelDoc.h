// CiMoxelDoc: the base of every document of the desktop program. Beyond a linking document (found
// by its file name from outside) it gives each document its automation Document object
// (IBrevantaDoc), a persist-file interface whose Load counts as an automation call, records save
// and close as script statements for the command console, and closes documents that scripts
// still reference without leaving those scripts a dangling object.
//
// Every derived document class declares its own dispatch table (empty when it adds no members) in
// front of this one, so the Document members answer 0x10001 to 0x10013 in every document.
#pragma once

#include "kvafx.h"

class CiMoxelDoc : public COleLinkingDoc {
    DECLARE_DYNAMIC(CiMoxelDoc)
public:
    CiMoxelDoc();
    ~CiMoxelDoc() override;

    // The name part of the path, with or without its extension; for a document without a path
    // its title, plus (when asked) the template's default extension in lower case.
    CString GetDocName(BOOL bWithExtension = TRUE) const;
    // The template's first extension without the dot in upper case ("KVG"); "???" without one.
    CString GetDocType() const;
    // The first view, or null.
    CView* GetFirstView() const;
    // The first view's frame, or null.
    CFrameWnd* GetFirstFrame() const;

    BOOL IsModified() override;
    // Counts every call in CiMoxelEngine::m_nDocsModified; the frame title follows a change of
    // state, except during idle work and loading.
    void SetModifiedFlag(BOOL bModified = TRUE) override;
    // Titled from the pending new-document request when it has a title.
    BOOL OnNewDocument() override;
    // Records the close, then deletes the document; when scripts or clients still hold it, they
    // are told, the scripts are stopped, and what still holds it keeps a closed document until
    // its last release.
    void OnCloseDocument() override;
    // A client's last release closes the document (as automation: no boxes, nothing recorded).
    void OnFinalRelease() override;
    // Derived documents report their own load and save failures.
    void ReportSaveLoadException(LPCWSTR lpszPathName, CException* e, BOOL bSaving, UINT nIDPDefault) override;
    // No question for a document without a visible view, or while the main frame closes.
    BOOL SaveModified() override;
    // Saves and records the statement (Save over the same file, else SaveAs with the path).
    BOOL DoSave(LPCWSTR lpszPathName, BOOL bReplace = TRUE) override;
    // File Save: during start-up to the command line's output path when one was given; never over
    // a read-only file.
    BOOL DoFileSave() override;

    // The device that Document.Print prints on: the default printer; null when there is none.
    virtual HDC CreatePrinterDC();
    // The grid a grid's script document works on (the Grid object's target); null for other documents.
    virtual CiMoxelDoc* PeerGridDocument() { return nullptr; }
    // A script ended outside its document's own run: a grid's script document turns its peer grid's
    // formulas on again; other documents do nothing.
    virtual void ScriptEndedOutsideRun() {}

    int m_nLastShownModified = 0;       // the modified state the frame title shows
    BYTE m_bCreatedForAutomation = 0;   // made while a client was creating an object
    BOOL m_bRecordSaveAs = 1;           // 0 only while File Save writes over the existing file
    BOOL m_bReadOnly = 0;               // the automation ReadOnly value (set by derived documents)

protected:
    // IBrevantaDoc.
    BSTR GetName();
    BSTR GetFullName();
    BSTR GetPath();
    BSTR GetDocTypeName();
    BOOL GetReadOnly();
    BOOL GetSaved();
    BOOL GetVisible();
    void SetVisible(BOOL bVisible);
    long GetLeft();
    void SetLeft(long n);
    long GetWidth();
    void SetWidth(long n);
    long GetTop();
    void SetTop(long n);
    long GetHeight();
    void SetHeight(long n);
    void Activate(const VARIANT& bSetFocus);
    void Close();
    void Print(const VARIANT& nFromPage, const VARIANT& nToPage, const VARIANT& nCopies);
    void PrintPreview();
    void RevertToSaved();
    void Save();
    void SaveAs(LPCTSTR sFileName);
    LPDISPATCH GetApplication();

    // Moves the first frame to a screen rectangle changed by edit.
    template <class Edit>
    void MoveFrame(Edit edit);

private:
    BOOL m_bClosing = FALSE;        // inside OnCloseDocument: a release there deletes nothing
    BOOL m_bClosedAndHeld = FALSE;  // closed, kept until the last reference goes

public:
    // IPersistFile over the linking document's; Load runs as an automation call.
    BEGIN_INTERFACE_PART(MoxelPersistFile, IPersistFile)
        STDMETHOD(GetClassID)(CLSID* pClassID) override;
        STDMETHOD(IsDirty)() override;
        STDMETHOD(Load)(LPCOLESTR pszFileName, DWORD dwMode) override;
        STDMETHOD(Save)(LPCOLESTR pszFileName, BOOL fRemember) override;
        STDMETHOD(SaveCompleted)(LPCOLESTR pszFileName) override;
        STDMETHOD(GetCurFile)(LPOLESTR* ppszFileName) override;
    END_INTERFACE_PART(MoxelPersistFile)

    BOOL GetDispatchIID(IID* pIID) override;

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()
    DECLARE_OLETYPELIB(CiMoxelDoc)
};
