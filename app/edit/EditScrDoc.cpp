#include "EditScrDoc.h"

#include "EditDocIds.h"

IMPLEMENT_DYNCREATE(CiMoxelEditScrDoc, CiMoxelEditDoc)

BEGIN_MESSAGE_MAP(CiMoxelEditScrDoc, CiMoxelEditDoc)
    ON_UPDATE_COMMAND_UI(ID_SCR_RUN, &CiMoxelEditScrDoc::OnUpdateRun)
END_MESSAGE_MAP()

BOOL CiMoxelEditScrDoc::OnNewDocument()
{
    LoadText(L";****************************************************************************\r\n"
             L"; AutoCAD command script\r\n"
             L"; Program: C:\\Program Files\\Autodesk\\AutoCAD 2023\\acad.exe\r\n"
             L"; Drawing: Drawing1.dwg\r\n"
             L"; ****************************************************************************/\r\n"
             L"\r\nOPEN Drawing1\r\n_.LINE 0,0,0 1,1,0\r\n",
             GetTitle());
    return CiMoxelEditDoc::OnNewDocument();
}

bool CiMoxelEditScrDoc::ReadHeader()
{
    m_sProgram.Empty();
    m_sDrawing.Empty();
    CString line;
    for (int i = 0; GetLine(i, &line); i++) {
        if (line.Left(10) == L";Program: ")
            m_sProgram = line.Mid(10);
        else if (line.Left(10) == L";Drawing: ")
            m_sDrawing = line.Mid(10);
    }
    if (m_sProgram.Left(1) == L"<")
        m_sProgram.Empty();
    return !m_sProgram.IsEmpty() && !m_sDrawing.IsEmpty();
}

void CiMoxelEditScrDoc::OnUpdateRun(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(FALSE);
}
