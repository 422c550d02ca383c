// CDocTemplate: the describing string's fields and the list of open documents.
#include "kvafx.h"

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)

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
        RemoveDocument(doc);
        doc->OnCloseDocument();
    }
}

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
