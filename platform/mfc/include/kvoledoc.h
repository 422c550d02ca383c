// OLE documents. COleDocument is a CDocument that automation clients may hold. COleLinkingDoc
// can be found and bound by its file name from outside: while it has a path it is in the
// running-object table under the file moniker of that path (weakly: the table does not keep it
// alive), so that GetObject("path") of a script finds the open document; and it answers
// IPersistFile, whose Load opens a file into the document and whose Save writes it.
// The entry follows the path: it is made when the document takes a path (open, save as), moved
// when the path changes, and revoked when the path is cleared or the document closes.
#pragma once

#include "kvdoc.h"
#include "kvolerot.h"

class COleObjectFactory;

class KVMFC_API COleDocument : public CDocument {
    DECLARE_DYNAMIC(COleDocument)
public:
    COleDocument();
    ~COleDocument() override;

    void DeleteContents() override;
};

class KVMFC_API COleLinkingDoc : public COleDocument {
    DECLARE_DYNAMIC(COleLinkingDoc)
public:
    COleLinkingDoc();
    ~COleLinkingDoc() override;

    // The running-object entry under lpszPathName (the document's path when null); false when the
    // document has no path or the table refuses it. The factory is not needed here: the class of
    // the document comes from its template's server (GetClassID).
    BOOL Register(COleObjectFactory* pFactory, LPCWSTR lpszPathName);
    void Revoke();
    BOOL IsRegistered() const { return m_runningEntry.IsRegistered(); }

    void SetPathName(LPCWSTR lpszPathName, BOOL bAddToMRU = TRUE) override;
    void ClearPathName() override;
    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCWSTR lpszPathName) override;
    void OnCloseDocument() override;

    // IPersistFile over the document. Exported, so that derived documents in other modules can
    // forward to it (their own IPersistFile calls these members).
    class KVMFC_API XPersistFile : public IPersistFile {
    public:
        STDMETHOD_(ULONG, AddRef)() override;
        STDMETHOD_(ULONG, Release)() override;
        STDMETHOD(QueryInterface)(REFIID iid, LPVOID* ppvObj) override;
        STDMETHOD(GetClassID)(CLSID* pClassID) override;
        STDMETHOD(IsDirty)() override;
        STDMETHOD(Load)(LPCOLESTR pszFileName, DWORD dwMode) override;
        STDMETHOD(Save)(LPCOLESTR pszFileName, BOOL fRemember) override;
        STDMETHOD(SaveCompleted)(LPCOLESTR pszFileName) override;
        STDMETHOD(GetCurFile)(LPOLESTR* ppszFileName) override;
    } m_xPersistFile;
    friend class XPersistFile;

    DECLARE_INTERFACE_MAP()

protected:
    KvRunningObject m_runningEntry;
    CString m_strRegistered; // the path of the entry
};
