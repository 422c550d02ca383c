// COleDocument and COleLinkingDoc: the running-object entry under the document's path and the
// document's IPersistFile.
#include "kvafx.h"
#include "kvdocres.h"
#include "kvolepriv.h"

IMPLEMENT_DYNAMIC(COleDocument, CDocument)

COleDocument::COleDocument() = default;
COleDocument::~COleDocument() = default;

void COleDocument::DeleteContents()
{
    CDocument::DeleteContents();
}

IMPLEMENT_DYNAMIC(COleLinkingDoc, COleDocument)

BEGIN_INTERFACE_MAP(COleLinkingDoc, COleDocument)
    INTERFACE_PART(COleLinkingDoc, IID_IPersist, PersistFile)
    INTERFACE_PART(COleLinkingDoc, IID_IPersistFile, PersistFile)
END_INTERFACE_MAP()

COleLinkingDoc::COleLinkingDoc() = default;

COleLinkingDoc::~COleLinkingDoc()
{
    Revoke();
}

BOOL COleLinkingDoc::Register(COleObjectFactory*, LPCWSTR lpszPathName)
{
    CString path = lpszPathName && *lpszPathName ? kvFullPath(lpszPathName) : m_strPathName;
    if (path.IsEmpty()) {
        Revoke();
        return FALSE;
    }
    if (IsRegistered() && m_strRegistered.CompareNoCase(path) == 0) return TRUE;
    // The table lends the document's own unknown to its clients; it does not hold the document.
    HRESULT hr = m_runningEntry.RegisterPath(GetInterface(&IID_IUnknown), path);
    m_strRegistered = SUCCEEDED(hr) ? path : CString();
    return SUCCEEDED(hr);
}

void COleLinkingDoc::Revoke()
{
    m_runningEntry.Revoke();
    m_strRegistered.Empty();
}

void COleLinkingDoc::SetPathName(LPCWSTR lpszPathName, BOOL bAddToMRU)
{
    COleDocument::SetPathName(lpszPathName, bAddToMRU);
    // A document under another name is found by that name only.
    Register(nullptr, m_strPathName);
}

void COleLinkingDoc::ClearPathName()
{
    Revoke();
    COleDocument::ClearPathName();
}

BOOL COleLinkingDoc::OnNewDocument()
{
    Revoke();
    return COleDocument::OnNewDocument();
}

BOOL COleLinkingDoc::OnOpenDocument(LPCWSTR lpszPathName)
{
    // The old contents go with the old name; the caller names the document once it is read.
    Revoke();
    return COleDocument::OnOpenDocument(lpszPathName);
}

void COleLinkingDoc::OnCloseDocument()
{
    // Nobody may bind the document while it closes, nor after (it may be deleted).
    Revoke();
    COleDocument::OnCloseDocument();
}

KV_PART_IUNKNOWN(COleLinkingDoc, PersistFile)

STDMETHODIMP COleLinkingDoc::XPersistFile::GetClassID(CLSID* pClassID)
{
    METHOD_PROLOGUE(COleLinkingDoc, PersistFile)
    if (!pClassID) return E_POINTER;
    *pClassID = CLSID_NULL;
    // A document's class is that of its template's server; without one it has none to give.
    return kvTemplateClassID(pThis->m_pDocTemplate, pClassID) ? S_OK : E_FAIL;
}

STDMETHODIMP COleLinkingDoc::XPersistFile::IsDirty()
{
    METHOD_PROLOGUE(COleLinkingDoc, PersistFile)
    return pThis->IsModified() ? S_OK : S_FALSE;
}

STDMETHODIMP COleLinkingDoc::XPersistFile::Load(LPCOLESTR pszFileName, DWORD)
{
    METHOD_PROLOGUE(COleLinkingDoc, PersistFile)
    if (!pszFileName || !*pszFileName) return E_INVALIDARG;
    if (GetFileAttributesW(pszFileName) == INVALID_FILE_ATTRIBUTES) return STG_E_FILENOTFOUND;
    // Held while it loads: a failing load may close views, which must not end the document.
    pThis->InternalAddRef();
    HRESULT hr = E_FAIL;
    try {
        if (pThis->OnOpenDocument(pszFileName)) {
            pThis->SetPathName(pszFileName, FALSE);
            hr = S_OK;
        }
    } catch (CException* e) {
        e->Delete();
    }
    pThis->InternalRelease();
    return hr;
}

STDMETHODIMP COleLinkingDoc::XPersistFile::Save(LPCOLESTR pszFileName, BOOL fRemember)
{
    METHOD_PROLOGUE(COleLinkingDoc, PersistFile)
    CString path = pszFileName && *pszFileName ? CString(pszFileName) : pThis->m_strPathName;
    if (path.IsEmpty()) return E_INVALIDARG; // no name given and none to save to
    const bool sameFile = !pThis->m_strPathName.IsEmpty() && kvSamePath(path, pThis->m_strPathName);
    const BOOL wasModified = pThis->IsModified();
    HRESULT hr = E_FAIL;
    pThis->InternalAddRef();
    try {
        if (pThis->OnSaveDocument(path)) {
            hr = S_OK;
            if (fRemember) pThis->SetPathName(path, FALSE);
            // A copy elsewhere leaves the document as far from its own file as it was.
            else if (!sameFile) pThis->SetModifiedFlag(wasModified);
        }
    } catch (CException* e) {
        e->Delete();
    }
    pThis->InternalRelease();
    return hr;
}

STDMETHODIMP COleLinkingDoc::XPersistFile::SaveCompleted(LPCOLESTR)
{
    // Save writes and closes the file before it returns: nothing is held to let go here.
    return S_OK;
}

STDMETHODIMP COleLinkingDoc::XPersistFile::GetCurFile(LPOLESTR* ppszFileName)
{
    METHOD_PROLOGUE(COleLinkingDoc, PersistFile)
    if (!ppszFileName) return E_POINTER;
    // Without a file the answer is the name a save would propose (the title), with S_FALSE.
    const bool hasFile = !pThis->m_strPathName.IsEmpty();
    const CString& name = hasFile ? pThis->m_strPathName : pThis->m_strTitle;
    const size_t bytes = ((size_t)name.GetLength() + 1) * sizeof(wchar_t);
    *ppszFileName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!*ppszFileName) return E_OUTOFMEMORY;
    memcpy(*ppszFileName, name.GetString(), bytes);
    return hasFile ? S_OK : S_FALSE;
}
