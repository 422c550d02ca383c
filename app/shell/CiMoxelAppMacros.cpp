// The macro commands: carried out by the application's macro list.
#include "CiMoxelApp.h"
#include "CiMoxelMacroList.h"

void CiMoxelApp::OnMacros()
{
    if (m_pMacros) m_pMacros->OnMacros();
}

void CiMoxelApp::OnNewMacro()
{
    if (m_pMacros) m_pMacros->OnNewMacro();
}

void CiMoxelApp::OnMacro(UINT nID)
{
    if (m_pMacros) m_pMacros->OnMacro(nID);
}

void CiMoxelApp::OnUpdateMacros(CCmdUI* pCmdUI)
{
    if (m_pMacros) m_pMacros->OnUpdateMacros(pCmdUI);
    else pCmdUI->Enable(FALSE);
}

void CiMoxelApp::OnUpdateNewMacro(CCmdUI* pCmdUI)
{
    if (m_pMacros) m_pMacros->OnUpdateNewMacro(pCmdUI);
    else pCmdUI->Enable(FALSE);
}

void CiMoxelApp::OnUpdateMacro(CCmdUI* pCmdUI)
{
    // The first item's update rebuilds them all; the others were skipped by it.
    if (m_pMacros) m_pMacros->UpdateMenu(pCmdUI);
    else pCmdUI->Enable(FALSE);
}

void CiMoxelApp::RunMacroEntry(const CString& entry)
{
    if (m_pMacros) m_pMacros->RunMacroEntry(entry);
}
