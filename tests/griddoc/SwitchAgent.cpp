/*
 * Counts every new-document request, refused ones too, and edits the links and columns only when
 * m_bAccept is set.
 */
#include "SwitchAgent.h"

IMPLEMENT_DYNAMIC(SwitchAgent, CiMoxelAgent)

bool SwitchAgent::NewDocument(CDocument*, IRbl* links, IRbl* columns, CString*, CString*, CString*)
{
    ++m_nNewDocuments;
    if (!m_bAccept)
        return false;
    links->append(IRb(1, L"new link", 0));
    if (columns->count() > 0)
        columns->setat(0, IRb(96, 0, 6, L"Renamed", 0));
    return true;
}
