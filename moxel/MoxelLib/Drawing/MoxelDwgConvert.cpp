// DWG to DXF and back through a script run of AutoCAD, its core console, ODA File Converter or CMS
// IntelliCAD (the drawing library's route is MoxelDwgDbx.cpp), and showing a drawing to the user.
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgConvert.h"
#include "ExportGuard.h"
#include "CiDxRepo.h"
#include "getfn.h"
#include "ifu.h"
#include "iwnd.h"
#include "rb.h"

namespace {
namespace convertrun {

enum class Program { oda, intelliCad, acad, console };

Program programKind()
{
    CString base = fngetpbe(CiMoxelDwgEngine::sAcCoreExe, FN_BASE);
    base.MakeLower();
    if (base.Find(L"odafileconverter") >= 0)
        return Program::oda;
    if (base.Find(L"cmsicad") >= 0)
        return Program::intelliCad;
    return base == L"acad" ? Program::acad : Program::console;
}

bool exists(const CString& path)
{
    return !path.IsEmpty() && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

bool fullyQualified(const wchar_t* path)
{
    return path && path[0] && (path[1] == L':' || (path[0] == L'\\' && path[1] == L'\\'));
}

CString withoutExtension(const CString& path)
{
    return fngetpbe(path, FN_FOLDER | FN_BASE);
}

CStringA utf8(const CString& text)
{
    return CStringA(CW2A(text, CP_UTF8));
}

CString slashed(CString path)
{
    path.Replace(L'\\', L'/');
    return path;
}

// Holding Shift while the script is built keeps the full AutoCAD program open for a look.
bool quitAfterScript()
{
    return programKind() == Program::acad && GetKeyState(VK_SHIFT) >= 0;
}

// The caller's DXF, else the drawing's working-folder DXF, else one in the documents folder.
CString dxfOf(const CString& drawing, const CString* given)
{
    if (given && !given->IsEmpty())
        return *given;
    CString dxf;
    if (CiDxRepo::dxfilename(&dxf, drawing, CiDxRepo::dxDxf, nullptr, nullptr, false, true, false))
        return dxf;
    PrintMessage(L"Drawing folder is (Read-only): " + drawing);
    CString folder = CiMoxelDwgEngine::sDocDefaultPath.IsEmpty() ? ifnGetDocDefaultPath()
                                                                 : CiMoxelDwgEngine::sDocDefaultPath;
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != L'\\')
        folder += L'\\';
    CString base = fngetpbe(drawing, FN_BASE);
    if (fngetpbe(drawing, FN_EXT).CompareNoCase(L".bak") == 0)
        base += L"-bak";
    // ".kv" keeps a DXF of the user's own in that folder out of the export's way.
    return folder + base + L".kv.dxf";
}

// The first export's DXF is kept as "<dxf>-bak"; later ones are only removed.
bool setAsideDxf(const CString& dxf)
{
    if (exists(dxf)) {
        CString backup = withoutExtension(dxf) + L"." + L"dxf" + L"-bak";
        if (!exists(backup)) {
            if (!MoveFileW(dxf, backup)) {
                PrintMessage(L"ERROR: cannot backup existing DXF file: " + dxf + L" to " + backup + L".");
                return false;
            }
        } else if (!DeleteFileW(dxf)) {
            PrintMessage(L"ERROR: Cannot remove existing DXF file: " + dxf);
            return false;
        }
    }
    if (exists(dxf)) {
        PrintMessage(L"ERROR: Cannot remove existing DXF file: " + dxf);
        return false;
    }
    return true;
}

bool writeScript(const CString& script, const CString& text)
{
    if (ifuwritefile(script, text, true))
        return true;
    PrintMessage(L"ERROR: Cannot create script file: " + script);
    return false;
}

// The converter writes why a drawing failed into a report of the run beside its output
// ("ODAFileConverter_<time>.err"): what it says is the reason.
void reportConverterFailure(const CString& folder, const FILETIME& started)
{
    UFILES* list = uGetFileNamesDir(folder, L"ODAFileConverter_*.err", FILE_ATTRIBUTE_DIRECTORY);
    CString reason;
    for (const UFILES* f = list; f; f = f->next) {
        CStringArray lines;
        if (CompareFileTime(&f->lastWriteTime, &started) < 0 || !ifureadfile(&lines, f->name, true, true))
            continue;
        for (INT_PTR i = 0; i < lines.GetSize(); i++)
            PrintMessage(lines[i], false, false, true);
        if (reason.IsEmpty() && lines.GetSize())
            reason = lines[0];
    }
    uReleaseFileNames(list);
    if (!reason.IsEmpty())
        PrintMessage(L"Cannot read drawing: " + reason, true, true, true);
}

// ODA File Converter writes the DXF under the drawing's base name; CMS IntelliCAD saves it where
// the script says. Both are waited for by the file, and by their process: one that ends without
// the file has failed.
bool runConverter(const CString& drawing, const CString& dxf, const CString& script)
{
    const bool oda = programKind() == Program::oda;
    CString written = oda ? kvdwg::Convert::odaOutput(drawing, dxf) : dxf;
    if (written.CompareNoCase(dxf) != 0 && exists(written) && !ifurecycle(written) && !DeleteFileW(written)) {
        PrintMessage(L"ERROR: Cannot remove existing DXF file: " + written);
        return false;
    }
    // IntelliCAD gets the drawing the way AutoCAD does: its path before the script switch.
    CString args = oda ? kvdwg::Convert::odaArgs(drawing, dxf, CiMoxelDwgEngine::m_bR12)
                       : kvdwg::Convert::argQuote(drawing, true) + L" /b " + kvdwg::Convert::argQuote(script, true);
    FILETIME started;
    GetSystemTimeAsFileTime(&started);
    kvdwg::ChildProcess child;
    if (!kvdwg::Convert::start(CiMoxelDwgEngine::sAcCoreExe, args, 0, true, &child))
        return false;
    if (!kvdwg::Convert::waitForFile(written, 30, 40, child.handle())) {
        if (oda)
            reportConverterFailure(fngetpbe(written, FN_FOLDER), started);
        return false;
    }
    if (written.CompareNoCase(dxf) != 0 && !MoveFileW(written, dxf)) {
        PrintMessage(L"ERROR: Cannot rename " + written + L" to " + dxf);
        return false;
    }
    return true;
}

// A failed export leaves no DXF behind (a DXF of the start-up drawing would read as a drawing whose
// objects were all deleted) and says why when the program said it.
bool exportFailed(const CString& dxf, const CString& reason)
{
    if (exists(dxf) && !DeleteFileW(dxf))
        PrintMessage(L"ERROR: Cannot remove DXF file: " + dxf, true, true, true);
    if (!reason.IsEmpty())
        PrintMessage(L"Cannot read drawing: " + reason, true, true, true);
    return false;
}

// The export run's logs, put under their names: the drawing's own and the start-up drawing's.
struct ExportLogs {
    CStringArray drawing, startup;
    bool drawingRead = false;
};

void readExportLogs(const CString& log, const CString& startLog, ExportLogs* logs)
{
    kvdwg::Convert::logwrangler(log);
    kvdwg::Convert::logwrangler(startLog);
    ifureadfile(&logs->startup, startLog, true, true);
    logs->drawingRead = ifureadfile(&logs->drawing, log, true, true);
}

// The console's log of the export holds the drawing's handle seed (from AutoCAD 2025 on it must be
// readable); a run that did not export the drawing itself failed, for the reason its logs give.
bool checkExportLogs(const CString& log, const CString& startLog, const CString& dxf, bool ran)
{
    ExportLogs logs;
    readExportLogs(log, startLog, &logs);
    CString reason;
    bool missed = kvdwg::Convert::exportMissedDrawing(logs.drawing, logs.startup, &reason);
    if (!ran)
        return exportFailed(dxf, reason);
    if (missed)
        return exportFailed(dxf, reason.IsEmpty() ? CString(L"the drawing was not opened") : reason);
    if (!logs.drawingRead) {
        PrintMessage(L"Cannot read log file: " + log);
        if (CiMoxelDwgEngine::GetAcadVersion(CiMoxelDwgEngine::sAcCoreExe) > 24)
            return exportFailed(dxf, CString());
        return true;
    }
    kvdwg::Convert::logHandseed(logs.drawing, &CiDxRepo::m_nIDhsdwg);
    return true;
}

bool scriptExport(const CString& drawing, const CString& dxf)
{
    using kvdwg::Convert;
    CString script;
    if (!CiDxRepo::dxfilename(&script, drawing, CiDxRepo::dxScr, nullptr, L"kv-dxfout", true, true, true))
        return false;
    int release = CiMoxelDwgEngine::GetAcadVersion(CiMoxelDwgEngine::sAcCoreExe);
    CString plugin;
    plugin.Format(L"%skorvane%d.crx", fngetpbe(ifnGetAppPath(), FN_FOLDER).GetString(), release);
    CString format = CiMoxelDwgEngine::m_bR12 ? L"R12" : release < 22 ? L"2013" : L"2018";
    if (Convert::unsafe(L"DXF path", dxf) || Convert::unsafe(L"Program folder", plugin) ||
        Convert::unsafe(L"Drawing path", drawing) || Convert::unsafe(L"AcCoreExe", CiMoxelDwgEngine::sAcCoreExe) ||
        !writeScript(script, Convert::dxfoutScript(dxf, plugin, format, CiMoxelDwgEngine::bAcDxAudit,
                                                   quitAfterScript())))
        return false;
    Program kind = programKind();
    if (kind == Program::oda || kind == Program::intelliCad)
        return runConverter(drawing, dxf, script);

    // AutoCAD opens only ".dwg" files: a backup drawing is converted from a copy.
    CString work = drawing;
    if (fngetpbe(drawing, FN_EXT).CompareNoCase(L".bak") == 0) {
        if (!CiDxRepo::dxfilename(&work, drawing, CiDxRepo::dxDxfDwg, L".dwg", nullptr, false, true, true))
            return false;
        if (ifucopyfile(drawing, work, 2) == IFU_COPY_FAILED) {
            PrintMessage(L"ERROR: Cannot copy " + drawing + L" to " + work);
            return false;
        }
    }
    // Logs left by an earlier run would be taken for this one's.
    CString log, startLog;
    if (!CiDxRepo::dxfilename(&log, work, CiDxRepo::dxLog, nullptr, nullptr, true, true, true) ||
        !CiDxRepo::dxfilename(&startLog, work, CiDxRepo::dxLog, nullptr, L"Drawing1", true, true, true))
        return false;
    bool ran = kvdwg::Convert::accore(work, script, dxf, log, true);
    return checkExportLogs(log, startLog, dxf, ran);
}

// Runs the import script and reads its verdict from the log; *lines gets the log.
bool runImport(const wchar_t* dxf, const CString& script, int* status, CStringA* error, CStringArray* lines)
{
    using kvdwg::Convert;
    // A log left by an earlier run would be taken for this one's.
    CString log;
    if (!CiDxRepo::dxfilename(&log, dxf, CiDxRepo::dxLog, nullptr, nullptr, true, true, true))
        return false;
    if (!Convert::accore(dxf, script, nullptr, log, false)) {
        *status = -5002;
        return false;
    }
    Convert::logwrangler(log);
    CString startLog;
    if (CiDxRepo::dxfilename(&startLog, dxf, CiDxRepo::dxLog, nullptr, L"Drawing1", false, true, true))
        Convert::logwrangler(startLog);
    *status = 5100;
    if (!ifureadfile(lines, log, true, true)) {
        CString text = L"Cannot read: " + log;
        if (CiMoxelDwgEngine::GetAcadVersion(CiMoxelDwgEngine::sAcCoreExe) < 24)
            text += L" \n\nVersion 2020 accoreconsole.exe and earlier are not supported for DXF validation. Please "
                    L"specify acad.exe for scripting or use ObjectDBX.";
        if (error)
            *error = utf8(text);
        *status = -5003;
        return false;
    }
    bool warning = false;
    CStringArray printed;
    bool ok = Convert::scanDxfinLog(*lines, &warning, error, &printed);
    for (INT_PTR i = 0; i < printed.GetSize(); i++)
        PrintMessage(printed[i], false, false, true);
    if (warning) {
        ok = false;
        *status = 62;
    } else if (!ok) {
        *status = -5001;
    }
    return ok;
}

// The saved drawing must be there before it replaces the old one: the save comes after the log's
// "_.DELAY" line, where the verdict's scan ends.
bool placeSaved(const CString& drawing, const CString& backup, const CString& saved, const CStringArray& lines,
                int* status, CStringA* error)
{
    CString text;
    if (!exists(saved)) {
        CString reason = kvdwg::Convert::errorLine(lines);
        text = L"The drawing was not saved: " + drawing + (reason.IsEmpty() ? CString() : L" (" + reason + L")");
        PrintMessage(text, true, false, true);
    } else if (!kvdwg::Convert::replaceDrawing(drawing, backup, saved)) {
        text = L"The drawing was not replaced: " + drawing;
    } else {
        return true;
    }
    *status = -5002;
    if (error)
        *error = utf8(text);
    return false;
}

// The new drawing is saved beside the old one and takes its place only once the import succeeded:
// a failed import leaves the drawing and its backup as they were.
bool scriptImport(const wchar_t* dxf, const wchar_t* drawing, const CString& backup, int* status, CStringA* error)
{
    using kvdwg::Convert;
    CString script;
    if (!CiDxRepo::dxfilename(&script, dxf, CiDxRepo::dxScr, nullptr, L"kv-core", true, true, true))
        return false;
    if (Convert::unsafe(L"DXF path", dxf) || Convert::unsafe(L"Drawing path", drawing))
        return false;
    CString saved = drawing ? Convert::importTarget(drawing) : CString();
    // A save left behind by a run that was stopped would be taken for this one's.
    if (exists(saved) && !DeleteFileW(saved)) {
        PrintMessage(L"ERROR: Cannot remove " + saved, true, true, true);
        return false;
    }
    CString format = CiMoxelDwgEngine::GetAcadVersion(CiMoxelDwgEngine::sAcCoreExe) < 22 ? L"2013" : L"2018";
    if (!writeScript(script, Convert::dxfinScript(dxf, saved, format, L"", quitAfterScript())))
        return false;
    CStringArray lines;
    bool ok = runImport(dxf, script, status, error, &lines) &&
              (saved.IsEmpty() || placeSaved(drawing, backup, saved, lines, status, error));
    if (!ok && exists(saved))
        DeleteFileW(saved);
    return ok;
}

bool g_viewFirst = true;

} // namespace convertrun
} // namespace

CString kvdwg::Convert::odaArgs(const CString& drawing, const CString& dxf, bool r12)
{
    const CString parts[] = {fngetpbe(drawing, FN_FOLDER), fngetpbe(dxf, FN_FOLDER), r12 ? L"ACAD12" : L"ACAD2018",
                             L"DXF", L"0", L"0", fngetpbe(drawing, FN_BASE | FN_EXT)};
    CString args;
    for (const CString& part : parts)
        args += (args.IsEmpty() ? L"" : L" ") + argQuote(convertrun::slashed(part), true);
    return args;
}

CString kvdwg::Convert::odaOutput(const CString& drawing, const CString& dxf)
{
    return fngetpbe(dxf, FN_FOLDER) + fngetpbe(drawing, FN_BASE) + L".dxf";
}

CString kvdwg::Convert::dxfoutScript(const CString& dxf, const CString& plugin, const CString& format, bool audit,
                                     bool quit)
{
    CString text = audit ? L"_.AUDIT _YES " : L"";
    text += L"(setq kv_crx (arxload \"" + convertrun::slashed(plugin) + L"\")) ";
    text += L"(if kv_crx (command \"_-HANDSEED\" 0))\n";
    text += L"_.DXFOUT \"" + convertrun::slashed(dxf) + L"\" _V " + format + L" 16\n";
    text += L"_.DELAY 1000 ";
    if (quit)
        text += L"_.QUIT _YES\n";
    return text;
}

CString kvdwg::Convert::dxfinScript(const CString& dxf, const CString& saveAs, const CString& format,
                                    const CString& yes, bool quit)
{
    CString text = L"_.OPEN \"" + convertrun::slashed(dxf) + L"\"\n" + L"_.DELAY 1000 ";
    if (!saveAs.IsEmpty())
        text += L"_.SAVEAS _" + format + L" \"" + saveAs + L"\"\n" + yes;
    if (quit)
        text += L"_.QUIT\n";
    return text;
}

bool kvdwg::Convert::scanDxfinLog(const CStringArray& lines, bool* warning, CStringA* error, CStringArray* printed)
{
    bool ok = true;
    for (INT_PTR i = 0; i < lines.GetSize(); i++) {
        CStringA line = convertrun::utf8(lines[i]);
        if (line == "Command: " || line == "Command: *Cancel*")
            continue;
        if (line.Find("_.DELAY") >= 0) // the DXF has been read
            break;
        if (line.Find("Unknown value \"AC") >= 0) {
            if (error)
                *error = line;
            if (printed)
                printed->Add(lines[i]);
            return false;
        }
        CStringA upper = line;
        upper.MakeUpper();
        bool failed = upper.Find("ERROR") >= 0 || upper.Find("INVALID") >= 0 || upper.Find("GROUP ") >= 0;
        bool ignored = upper.Find("IGNORED") >= 0;
        if (failed)
            ok = false;
        if (ignored && warning)
            *warning = true;
        if ((failed || ignored) && error)
            *error = line;
        if (printed)
            printed->Add(lines[i]);
    }
    return ok;
}

CString kvdwg::Convert::errorLine(const CStringArray& lines)
{
    for (INT_PTR i = 0; i < lines.GetSize(); i++) {
        CString upper = lines[i];
        upper.MakeUpper();
        // "Total errors found 0" is an audit's count, not an error.
        for (int at = upper.Find(L"ERROR"); at >= 0; at = upper.Find(L"ERROR", at + 5))
            if (upper.Mid(at + 5, 1) != L"S")
                return lines[i];
    }
    return CString();
}

bool kvdwg::Convert::exportMissedDrawing(const CStringArray& drawingLog, const CStringArray& startLog, CString* reason)
{
    auto exported = [](const CStringArray& lines) {
        for (INT_PTR i = 0; i < lines.GetSize(); i++)
            if (lines[i].Find(L"_.DXFOUT") >= 0)
                return true;
        return false;
    };
    CString error = errorLine(drawingLog);
    bool missed = exported(startLog) || (!exported(drawingLog) && !error.IsEmpty());
    if (reason)
        *reason = error.IsEmpty() ? errorLine(startLog) : error;
    return missed;
}

bool kvdwg::Convert::logHandseed(const CStringArray& lines, unsigned __int64* seed)
{
    for (INT_PTR i = 0; i < lines.GetSize(); i++)
        if (lines[i].Find(L"Enter a positive decimal offset or zero for none <0>:") >= 0) {
            *seed = dxfnID(lines[i]);
            return true;
        }
    return false;
}

CString kvdwg::Convert::importTarget(const CString& drawing)
{
    return fngetpbe(drawing, FN_FOLDER) + L"." + fngetpbe(drawing, FN_BASE) + L".kvsave.dwg";
}

bool kvdwg::Convert::replaceDrawing(const CString& drawing, const CString& backup, const CString& saved)
{
    using convertrun::exists;
    // The drawing steps aside under a name of its own until the saved one is in place; only then
    // does the older backup go (to the recycle bin, where it can be got back).
    CString aside = fngetpbe(drawing, FN_FOLDER) + L"." + fngetpbe(drawing, FN_BASE) + L".kvold.dwg";
    const bool had = exists(drawing);
    CString message;
    if (had && ((exists(aside) && !ifurecycle(aside)) || !MoveFileW(drawing, aside))) {
        message.Format(L"\nCannot backup existing DWG file: %s to %s.", drawing.GetString(), backup.GetString());
    } else if (!MoveFileW(saved, drawing)) {
        if (had)
            MoveFileW(aside, drawing);
        message = L"\nCannot replace " + drawing + L" with " + saved + L".";
    } else {
        if (!had)
            return true;
        if (exists(backup) && !ifurecycle(backup))
            DeleteFileW(backup);
        if (MoveFileW(aside, backup))
            return true;
        // The new drawing is in place; the one it replaced stays under the name aside.
        message.Format(L"\nCannot backup existing DWG file: %s to %s.", aside.GetString(), backup.GetString());
        PrintMessage(message, true, true, true);
        return true;
    }
    PrintMessage(message, true, true, true);
    DeleteFileW(saved);
    return false;
}

bool CiMoxelDwgEngine::dxfout(const CString& drawing, CString* dxfPath)
{
    return kvguard::guarded(L"dxfout", false, [&]() -> bool {
    using namespace convertrun;
    if (drawing.IsEmpty()) {
        PrintMessage(L"Empty filename");
        return false;
    }
    bool found = false;
    if (!ifuaccess(drawing, &found, nullptr, nullptr)) {
        PrintMessage(L"Invalid filename: " + drawing);
        return false;
    }
    if (!found) {
        PrintMessage(L"File not found: " + drawing);
        return false;
    }
    CString dxf = dxfOf(drawing, dxfPath);
    if (!setAsideDxf(dxf))
        return false;
    if (bDbx && !m_bR12) {
        if (dxfPath)
            *dxfPath = dxf;
        PrintMessage(L"Opening " + drawing + L" (Object DBX).");
        return dxfout_dbx(drawing, dxf);
    }
    if (!scriptExport(drawing, dxf))
        return false;
    if (dxfPath)
        *dxfPath = dxf;
    return true;
    });
}

bool CiMoxelDwgEngine::dxfin(const wchar_t* dxf, const wchar_t* drawing, int* status, CStringA* error, bool bak)
{
    return kvguard::guarded(L"dxfin", false, [&]() -> bool {
    using namespace convertrun;
    if (!fullyQualified(dxf) || (drawing && !fullyQualified(drawing)))
        return false;
    CString backup;
    if (drawing) {
        backup = withoutExtension(drawing) + (bak ? L".bak" : L".kv.bak");
        CString question;
        question.Format(L"Drawing file is write protected. \n\n%s \n\nClose the drawing now and Try Again?", drawing);
        for (bool readOnly = false; dwgreadonly(drawing, &readOnly) && readOnly; readOnly = false)
            if (AfxMessageBox(question, MB_RETRYCANCEL | MB_DEFBUTTON2 | MB_ICONWARNING) != IDRETRY)
                return false;
    }
    if (bDbx)
        return dxfin_dbx(dxf, drawing, backup.IsEmpty() ? nullptr : backup.GetString(), status, error, false, bak);
    int local = -5001;
    return scriptImport(dxf, drawing, backup, status ? status : &local, error);
    });
}

bool CiMoxelDwgEngine::viewdrawing(const CString& drawing, bool inAcad)
{
    return kvguard::guarded(L"viewdrawing", false, [&]() -> bool {
    const CString& program = inAcad ? sAcExe : sAcViewExe;
    if (kvdwg::Convert::unsafe(inAcad ? L"AcExe" : L"AcViewExe", program) ||
        kvdwg::Convert::unsafe(L"AcProd", sAcProd) || kvdwg::Convert::unsafe(L"Drawing path", drawing))
        return false;
    CString args = kvdwg::Convert::argQuote(drawing, true);
    if (!sAcProd.IsEmpty() && fngetpbe(program, FN_BASE).CompareNoCase(L"acad") == 0)
        args += kvdwg::Convert::productOption();
    if (!convertrun::g_viewFirst)
        args += L" /nologo";
    convertrun::g_viewFirst = false;
    return kvdwg::Convert::start(program, args, 0, false);
    });
}
