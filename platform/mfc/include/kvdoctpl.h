// CDocTemplate: a kind of document known to the application, with the documents of that kind that
// are open. Its describing string holds newline-separated fields (GetDocString); the template
// owns its documents and closes those still open when it is destroyed.
#pragma once

#include "kvcmdtarg.h"
#include "kvcoll.h"

class CDocument;

class KVMFC_API CDocTemplate : public CCmdTarget {
    DECLARE_DYNAMIC(CDocTemplate)
public:
    enum DocStringIndex {
        windowTitle,     // the main window's title
        docName,         // the root of new documents' names
        fileNewName,     // the name in the new-file list
        filterName,      // the file dialog's type name
        filterExt,       // the file dialog's extension
        regFileTypeId,   // the registry's file type id
        regFileTypeName, // the registry's file type name
    };

    // nIDResource names a string-table entry with the describing string (0: none; the string can
    // then be set in m_strDocStrings). The classes are those of the documents, frames and views.
    CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass, CRuntimeClass* pViewClass);
    ~CDocTemplate() override;

    // One field of the describing string; false (and empty) when it has no such field.
    virtual BOOL GetDocString(CString& rString, DocStringIndex index) const;

    virtual void AddDocument(CDocument* pDoc);
    virtual void RemoveDocument(CDocument* pDoc);
    virtual POSITION GetFirstDocPosition() const;
    virtual CDocument* GetNextDoc(POSITION& rPos) const;

    UINT m_nIDResource;
    CRuntimeClass* m_pDocClass;
    CRuntimeClass* m_pFrameClass;
    CRuntimeClass* m_pViewClass;
    CString m_strDocStrings;

protected:
    CPtrList m_docList;
};
