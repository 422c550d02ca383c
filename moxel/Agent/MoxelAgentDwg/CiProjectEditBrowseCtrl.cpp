/*
 * Raises m_bBrowsing while the base class browses, then clears it.
 */
#include "CiProjectEditBrowseCtrl.h"

void CiProjectEditBrowseCtrl::OnBrowse()
{
    m_bBrowsing = true;
    CMFCEditBrowseCtrl::OnBrowse();
    m_bBrowsing = false;
}
