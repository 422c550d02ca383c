/*
 * Runs a saved AutoCAD command script from the text editor. Header lines in the text give a
 * program and a drawing, and Run combines them with the configured executables. ReadHeader refills
 * m_sProgram and m_sDrawing from the current text at each call, so the command and its enabling
 * both follow the latest edits. Run makes its checks in order and starts AutoCAD only after the
 * last one has passed.
 */
#include "EditScrDoc.h"

#include "CiMoxelDwgEngine.h"
#include "EditDocIds.h"
#include "PrintMessage.h"
#include "getfn.h"

IMPLEMENT_DYNCREATE(CiMoxelEditScrDoc, CiMoxelEditDoc)

namespace {

// The engine's two ways of running AutoCAD on a script.
struct AutoCadRoutes : CiMoxelDwgEngine {
    using CiMoxelDwgEngine::accore;
    using CiMoxelDwgEngine::acuser;
};

} // namespace

BEGIN_MESSAGE_MAP(CiMoxelEditScrDoc, CiMoxelEditDoc)
    ON_COMMAND(ID_SCR_RUN, &CiMoxelEditScrDoc::OnRun)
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
    // The scan goes through the whole text, not only its top. Both prefixes are ten characters
    // long, so Mid(10) leaves the bare value: ";Drawing: Plan.dwg" gives "Plan.dwg".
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

bool CiMoxelEditScrDoc::Run()
{
    if (!ReadHeader())
        return false;
    // AutoCAD reads the script from its file: what it runs is what the user saved.
    if (IsModified() || GetPathName().IsEmpty()) {
        PrintMessage(L"Please save the script and try again.", true, true, true);
        return false;
    }
    CString drawing = m_sDrawing;
    if (fngetpbe(drawing, FN_FOLDER).IsEmpty())
        drawing = fngetpbe(GetPathName(), FN_FOLDER) + drawing;
    // The header only chooses between the console and AutoCAD: a script file must never decide
    // which program starts, so the configured ones run.
    const bool console = fngetpbe(m_sProgram, FN_BASE | FN_EXT).CompareNoCase(L"accoreconsole.exe") == 0;
    const CString& program = console ? CiMoxelDwgEngine::sAcCoreExe : CiMoxelDwgEngine::sAcExe;
    if (program.IsEmpty()) {
        PrintMessage(console ? L"The AutoCAD core console is not configured (Settings)."
                             : L"AutoCAD is not configured (Settings).",
                     true, true, true);
        return false;
    }
    // A program that differs from the configured one is only reported; the run goes on.
    if (program.CompareNoCase(m_sProgram) != 0)
        PrintMessage(L"The script names " + m_sProgram + L"; it runs in the configured " + program + L".", false,
                     false, true);
    PrintMessage(L"Running " + GetPathName() + L" on " + drawing, true, false, true);
    const bool ran = console ? AutoCadRoutes::accore(drawing, GetPathName(), nullptr, nullptr, true)
                             : AutoCadRoutes::acuser(drawing, GetPathName(), true);
    if (!ran)
        PrintError(L"Could not run " + GetPathName() + L" in " + program + L".");
    return ran;
}

void CiMoxelEditScrDoc::OnRun()
{
    Run();
}

void CiMoxelEditScrDoc::OnUpdateRun(CCmdUI* pCmdUI)
{
    // Menu updates come often, and each one reads all lines again and overwrites both header
    // fields.
    pCmdUI->Enable(ReadHeader());
}
