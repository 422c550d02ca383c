// The drawing write road: a grid becomes a DXF through the drawing engine, is written beside the old
// DXF and put in its place, and then, by the kind of write, is validated, saved as the linked drawing
// or opened for viewing.
#include "CiMoxelAgentDwg.h"

#include <string>

#include "CiAutomationTracker.h"
#include "CiCommandTracker.h"
#include "CiDxRepo.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "CiMoxelState.h"
#include "CiMoxelTaskDialog.h"
#include "MoxelAgentDwgRoad.h"
#include "PrintMessage.h"
#include "getfn.h"

namespace {

using kvroad::fileExists;
using kvroad::hasExtension;

// The confirmation's "Open drawing in AutoCAD." choice, kept while the program runs.
bool g_openInAcad = true;

bool keyHeld(int key)
{
    return GetAsyncKeyState(key) < 0;
}

// The patch writer's option bits of a comparison command, by the keys held now; 0 for other commands.
unsigned __int64 patchBits(unsigned command)
{
    const bool leftCtrl = keyHeld(VK_LCONTROL), leftShift = keyHeld(VK_LSHIFT);
    const bool rightCtrl = keyHeld(VK_RCONTROL), rightShift = keyHeld(VK_RSHIFT);
    unsigned __int64 bits;
    switch (command) {
    case 41003: // Create DWP drawing patch
        bits = leftCtrl ? 0xFFFFFE : 0x18FFFE;
        break;
    case 40989: // Compare differences
        bits = rightCtrl || rightShift ? 0xFFFFFE : (leftShift ? 0 : 1);
        break;
    case 40988: // Patch differences
        bits = rightCtrl || rightShift ? 0xFFFFFE : 0;
        break;
    default:
        return 0;
    }
    if (rightCtrl)
        return rightShift ? 0xFFFF0001 : 0xFF0001;
    if (rightShift)
        bits &= ~0x8000ull;
    return bits;
}

bool isComparison(unsigned command)
{
    return command == 41003 || command == 40989 || command == 40988;
}

// A drawing handed over on the command line is compared through its DXF export.
bool exportCommandFile()
{
    CString& file = CiMoxelEngine::m_sCommandFile;
    if (file.IsEmpty() || hasExtension(file, L".dxf") || hasExtension(file, L".kvg") || hasExtension(file, L".dxg"))
        return true;
    CString dxf;
    if (!CiDxRepo::dxout(file, &dxf) || dxf.IsEmpty())
        return false;
    file = dxf;
    CiMoxelEngine::m_idHD = CiDxRepo::m_nIDhsdwg;
    return true;
}

// A name without a folder goes into the engine's default documents folder.
CString outputPath(const CString& path)
{
    if (path.IsEmpty() || !fngetpbe(path, FN_FOLDER).IsEmpty())
        return path;
    return fnpathset(CiMoxelDwgEngine::sDocDefaultPath, true) + path;
}

// Where view, write-and-open and validate write their DXF.
CString viewDxf(CString dxf, const CString& drawing, int mode)
{
    if (dxf.IsEmpty())
        dxf = L"kv-view.dxf";
    const bool cloud = !drawing.IsEmpty() && CiDxRepo::dxisdc(drawing);
    CString folder = fngetpbe(dxf, FN_FOLDER);
    CString base = fngetpbe(dxf, FN_BASE);
    if (mode == CiMoxelAgent::eView || mode == CiMoxelAgent::eValidate || cloud)
        base += L"-v";
    if (mode == CiMoxelAgent::eWriteDxf && !cloud && !drawing.IsEmpty())
        folder = fngetpbe(drawing, FN_FOLDER);
    return outputPath(folder + base + L".dxf");
}

// Puts the freshly written file in the DXF's place. The previous DXF becomes the backup when there
// is none yet (the backup keeps the oldest version), else it is replaced.
bool replaceDxf(const CString& written, const CString& dxf, const CString& backup)
{
    if (fileExists(dxf) && !fileExists(backup) && !MoveFileExW(dxf, backup, 0)) {
        PrintMessage(L"ERROR: cannot backup existing DXF file: " + dxf + L" to " + backup + L".", true, false, true);
        return false;
    }
    if (!MoveFileExW(written, dxf, MOVEFILE_REPLACE_EXISTING)) {
        PrintMessage(L"ERROR: Cannot remove existing DXF file: " + dxf, true, false, true);
        return false;
    }
    return true;
}

CString validateFailure(int status, const CStringA& error, const CString& dxf)
{
    CString text;
    switch (status) {
    case -5002:
        return L"Cancelled.";
    case -5003:
        text.Format(L"Could not validate. %hs", error.GetString());
        return text;
    case 62:
        text.Format(L"Warnings: %hs \n\nSee the output window for details.", error.GetString());
        return text;
    case 369:
        return L"DXF file was created with a more recent version of AutoCAD ($ACADVER).";
    case 206:
        if (CiMoxelDwgEngine::bDbx)
            return L"Unexpected subclass data marker (group 100)\n\nTo work around a known issue which causes "
                   L"this error, set demandload to Disable Demand-Loading.";
        break;
    default:
        break;
    }
    text.Format(L"The drawing is not valid: %s \n\n%hs (%d). \n\nSee the output window for details.", dxf.GetString(),
                error.GetString(), status);
    return text;
}

// Reads the DXF back through the converter without saving a drawing.
bool validateDxf(const CString& dxf, const CString& drawing)
{
    if (CiMoxelDwgEngine::bDbx)
        PrintMessage(L"Validating (ObjectDBX)", true, false, true);
    int status = 0;
    CStringA error;
    const bool resolving = CiResolveEngine::m_bResolving;
    if (!CiMoxelDwgEngine::dxfin(dxf, nullptr, &status, &error, false)) {
        CString text = validateFailure(status, error, dxf);
        CiResolveEngine::semsg = text;
        const bool cancelled = status == -5002;
        PrintMessage(text, false, !cancelled && !resolving, cancelled);
        return false;
    }
    CString text = L"Validate succcess.";
    if (!drawing.IsEmpty())
        text.Format(L"Validate success: %s.", fngetpbe(drawing, FN_BASE).GetString());
    CiResolveEngine::semsg = text;
    PrintMessage(text, false, !resolving, true);
    PrintMessage(L"Validated: " + dxf, false, false, true);
    return true;
}

// Converts the DXF into the drawing; opens it in AutoCAD when asked.
bool saveDrawing(const CString& dxf, const CString& drawing, bool openInAcad)
{
    const bool existed = fileExists(drawing);
    int status = 0;
    CStringA error;
    if (!CiMoxelDwgEngine::dxfin(dxf, drawing, &status, &error, false)) {
        CString text = error.IsEmpty() ? CString(L"Could not create drawing.") : CString(error);
        PrintMessage(text, false, true, true);
        return false;
    }
    CString text;
    text.Format(L"%sCreated %s.", existed ? L"Existing file sent to recycle bin. " : L"", drawing.GetString());
    PrintMessage(text, true, false, true);
    if (openInAcad && !CiMoxelDwgEngine::viewdrawing(drawing, true))
        PrintMessage(L"Cannot open " + drawing + L" in AutoCAD.", true, false, true);
    return true;
}

} // namespace

bool CiMoxelAgentDwg::DataWrite(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns, IRbl* previewColumns,
                                IRbl* updates, IRbl* appends, IRbl* deletes)
{
    CiMoxelDwgEngine::clearData(true);
    CiMoxelDwgEngine::m_prblPreviewCols = previewColumns;
    CiMoxelDwgEngine::m_prblPreviewUpdate = updates;
    CiMoxelDwgEngine::m_prblPreviewAppend = appends;
    CiMoxelDwgEngine::m_prblPreviewDelete = deletes;
    CiMoxelDwgEngine::m_pDoc = doc;
    const bool ok = dataWrite(doc, links, rows, columns);
    CiMoxelDwgEngine::clearData(false);
    return ok;
}

bool CiMoxelAgentDwg::DataWrite(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns)
{
    CiMoxelDwgEngine::clearData(true);
    CiMoxelDwgEngine::m_pDoc = doc;
    const bool ok = dataWrite(doc, links, rows, columns);
    CiMoxelDwgEngine::clearData(false);
    return ok;
}

bool CiMoxelAgentDwg::DataWrite(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns, CStringArray* lines)
{
    CiMoxelDwgEngine::m_pasCmd = lines;
    CiMoxelDwgEngine::m_pDoc = doc;
    const unsigned command = CiCommandTracker::m_nCmdID;
    if (CiMoxelEngine::m_iPatchFlag == 0)
        CiMoxelEngine::m_iPatchFlag = patchBits(command);
    if (isComparison(command) && !exportCommandFile())
        return false;
    const bool ok = dataWrite(doc, links, rows, columns);
    CiMoxelDwgEngine::m_pasCmd = nullptr; // the caller's list: nothing may keep it
    return ok;
}

bool CiMoxelAgentDwg::dataWrite(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns)
{
    if (!links || !rows || !columns)
        return false;
    const int mode = CiMoxelEngine::m_fUpdateType;
    const IRb record = kvroad::linkRecord(links);
    CString drawing = kvroad::linkText(record, 2);
    CString dxf = kvroad::linkText(record, 4);

    if (!drawing.IsEmpty() && !hasExtension(drawing, L".dxf") && CiDxRepo::dxisdc(drawing) && dxf.IsEmpty()) {
        PrintMessage(L"DXF template not specified for cloud drawing: " + drawing + L".", false, true, true);
        return false;
    }
    if (dxf.CompareNoCase(drawing) == 0)
        dxf.Empty();
    drawing = kvroad::absolute(doc, drawing);
    dxf = kvroad::absolute(doc, dxf);
    const CString linked = drawing;
    if (hasExtension(drawing, L".dxf")) {
        dxf = drawing;
        drawing.Empty();
    } else if (!drawing.IsEmpty() && dxf.IsEmpty()) {
        dxf = CiDxRepo::dxfilename(drawing, CiDxRepo::dxDxf, true);
        if (dxf.IsEmpty())
            return false;
    }
    const bool fullWrite = mode == CiMoxelAgent::eUpdate || mode == CiMoxelAgent::eView ||
                           mode == CiMoxelAgent::eWriteDxf || mode == CiMoxelAgent::eValidate;
    if (mode == CiMoxelAgent::eUpdate && dxf.IsEmpty()) {
        PrintMessage(L"The drawing link names no drawing or DXF file to write.", true, true, true);
        return false;
    }

    bool openInAcad = false;
    if (mode == CiMoxelAgent::eUpdate) {
        bool exists = false;
        if (!taskConfirmWrite(drawing, dxf, &openInAcad, &exists))
            return false;
    } else {
        drawing.Empty(); // only a write saves the drawing
    }
    // Write and open puts its DXF beside the drawing, over a file of that name (the linked DXF
    // itself when the link names one): it asks as a write does, and opens AutoCAD only when ticked.
    if (mode == CiMoxelAgent::eWriteDxf && !taskConfirmWrite(viewDxf(dxf, linked, mode), CString(), &openInAcad, nullptr))
        return false;

    // A write's file comes from the engine as its bytes, encoded and with CR LF, ready to be written.
    std::string bytes;
    int lines = 0;
    if (!CiMoxelDwgEngine::prepareGridForWrite(rows, columns, mode == CiMoxelAgent::eChangeScript) ||
        !CiMoxelDwgEngine::update(rows, *columns, *links, &bytes, &lines))
        return false;
    // Previews and patch texts leave their results in the engine's lists, not in a file.
    if (!fullWrite)
        return true;

    if (mode != CiMoxelAgent::eUpdate)
        dxf = viewDxf(dxf, linked, mode);
    else
        dxf = outputPath(dxf);
    if (bytes.empty()) {
        PrintMessage(L"No DXF lines were produced for " + dxf + L".", true, true, true);
        return false;
    }
    const CString written = dxf + L".kvnew";
    {
        CStdioFile file;
        if (!createDxf(&file, written))
            return false;
        try {
            file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
            file.Close();
        } catch (CException* e) {
            e->Delete();
            file.Abort();
            DeleteFileW(written);
            PrintMessage(L"Cannot write " + dxf + L".", true, true, true);
            return false;
        }
    }
    const CString backup = fngetpbe(dxf, FN_FOLDER) + fngetpbe(dxf, FN_BASE) + L".dx.bak";
    if (!replaceDxf(written, dxf, backup)) {
        DeleteFileW(written);
        return false;
    }
    CString created;
    created.Format(L"%s %s (%d lines).", drawing.IsEmpty() ? L"Created" : L"Validating", dxf.GetString(),
                   lines);
    PrintMessage(created, true, false, true);

    if (mode == CiMoxelAgent::eValidate)
        return validateDxf(dxf, hasExtension(linked, L".dxf") ? CString() : linked);
    if (!drawing.IsEmpty())
        return saveDrawing(dxf, drawing, openInAcad);
    if (mode == CiMoxelAgent::eView || openInAcad) {
        const bool inAcad = mode != CiMoxelAgent::eView;
        if (!CiMoxelDwgEngine::viewdrawing(dxf, inAcad))
            PrintMessage(L"Cannot open " + dxf + (inAcad ? L" in AutoCAD." : L" in the DWG viewer."), true, false,
                         true);
    }
    return true;
}

bool CiMoxelAgentDwg::createDxf(CStdioFile* file, const wchar_t* path)
{
    const CString target = outputPath(path ? path : L"");
    CFileException failure;
    // Bytes as they are: the engine has encoded every line for the drawing's release.
    if (!target.IsEmpty() && file &&
        file->Open(target, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary | CFile::shareDenyWrite,
                   &failure)) {
        file->SeekToBegin();
        return true;
    }
    CString text;
    text.Format(L"Cannot open %s (%d).", target.GetString(), static_cast<int>(failure.m_lOsError));
    PrintMessage(text, true, false, true);
    return false;
}

bool CiMoxelAgentDwg::taskConfirmWrite(CString drawing, CString dxf, bool* openInAcad, bool* drawingExists)
{
    const bool exists = !drawing.IsEmpty() && fileExists(drawing);
    if (drawingExists)
        *drawingExists = exists;
    // A file-level merge writes many drawings unattended: no question and no AutoCAD per drawing.
    if (CiMoxelState::m_fState & CiMoxelState::eStateMerge) {
        if (openInAcad)
            *openInAcad = false;
        return true;
    }
    CWinApp* app = AfxGetApp();
    const bool ask = (app ? app->GetProfileInt(L"Confirmation", L"AlwaysWriteDataNow", 1) : 1) != 0;
    if (ask && CiAutomationTracker::m_nAutomationCalls < 1) {
        CString instruction;
        instruction.Format(L"Do you want to %s now?", exists ? L"replace the existing drawing" : L"create");
        CiMoxelTaskDialog dialog(drawing.IsEmpty() ? dxf : drawing, instruction, L"Confirm Write",
                                 TDCBF_YES_BUTTON | TDCBF_NO_BUTTON, 0);
        dialog.SetMainIcon(TD_SHIELD_ICON);
        dialog.SetVerificationCheckboxText(L"Open drawing in AutoCAD.");
        dialog.SetVerificationCheckbox(g_openInAcad);
        if (!dxf.IsEmpty()) {
            CString details = L"Drawing: " + drawing + L"\nDXF file: " + dxf;
            if (!drawing.IsEmpty())
                details += L"\n\nA DXF file is created and validated. If successful, the drawing is saved.";
            dialog.SetExpansionArea(details);
        }
        if (dialog.DoModal() != IDYES)
            return false;
        g_openInAcad = dialog.GetVerificationCheckboxState() != FALSE;
    }
    if (openInAcad)
        *openInAcad = g_openInAcad;
    return true;
}
