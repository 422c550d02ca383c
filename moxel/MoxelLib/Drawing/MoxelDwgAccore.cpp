// Running AutoCAD and its core console: the scripting run under the scripting profile with its
// waits, the full AutoCAD program started for the user, and the log put under its expected name.
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgConvert.h"
#include "ExportGuard.h"
#include "CiMoxelEngine.h"
#include "CiDxRepo.h"
#include "getfn.h"
#include "ifu.h"
#include "iwnd.h"

#include <io.h>

using kvdwg::Convert;

namespace {
namespace accorerun {

// Fixed pauses of the runs, scaled like the polls.
void pause(unsigned ms)
{
    Sleep(static_cast<DWORD>(static_cast<unsigned long long>(ms) * Convert::msPoll / 1000));
}

void statusOnly(const CString& text)
{
    PrintMessage(text, true, false, false);
}

void cancelled()
{
    CiMoxelEngine::Cancel();
    PrintMessage(L"Cancelled.");
}

// One poll of a wait: pause, mark, count, show from the 4th (or from) poll; false when Escape is
// waiting or the count passes the limit (the engine is then cancelled).
bool poll(CString& text, wchar_t mark, int& count, int limit, unsigned ms, int from = 4)
{
    pause(ms);
    text += mark;
    if (++count >= from)
        statusOnly(text);
    if (iwndusercanceled() || count > limit) {
        cancelled();
        return false;
    }
    return true;
}

class WaitCursor {
public:
    WaitCursor() : m_old(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(m_old); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR m_old;
};

bool exists(const wchar_t* path)
{
    return path && *path && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// A watched writer that has ended while its file is still missing ends the wait: nothing will
// write it any more.
bool writerEnded(HANDLE writer, const CString& path)
{
    if (!writer || WaitForSingleObject(writer, 0) != WAIT_OBJECT_0 || _waccess(path, 06) == 0)
        return false;
    DWORD code = 0;
    GetExitCodeProcess(writer, &code);
    CString text;
    text.Format(L"ERROR: The program ended (exit code %lu) without writing %s", code, path.GetString());
    PrintMessage(text);
    return true;
}

bool openedAlone(const CString& path)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

// The first run of the process that is no console run, and the first start for the user.
bool g_accoreFirst = true;
bool g_acuserFirst = true;

// The scripting profile exists once SetDemandload finds it; AutoCAD makes it on a run with "/p".
bool createProfile()
{
    PrintMessage(L"Creating profile " + CiMoxelDwgEngine::sAcProfile + L" for " + CiMoxelDwgEngine::sAcProd + L".");
    const CString& creator = CiMoxelDwgEngine::GetAcadVersion(CiMoxelDwgEngine::sAcCoreExe) < 20
                                 ? CiMoxelDwgEngine::sAcExe
                                 : CiMoxelDwgEngine::sAcCoreExe;
    if (Convert::unsafe(L"Program", creator))
        return false;
    CString args = Convert::productOption() + Convert::profileOption() + L" /s " + L"nul" + L".scr";
    if (!Convert::start(creator, args, 0, true))
        return false;
    if (creator == CiMoxelDwgEngine::sAcExe) {
        pause(4000);
        if (AfxMessageBox(L"Running AutoCAD once to create a KORVYNE profile. In the AutoCAD Alert dialog, click OK "
                          L"and then exit AutoCAD. \n\nAfter AutoCAD is closed, click OK here.",
                          MB_OKCANCEL) == IDCANCEL)
            return false;
    }
    CString text = L"Creating profile " + CiMoxelDwgEngine::sAcProfile + L". Press ESC or wait 30s to cancel";
    int count = 0;
    do {
        if (!poll(text, L'.', count, 30, 2000, 6))
            return false;
    } while (Convert::SetDemandload(true) == -1);
    return true;
}

// Waits for the console to end: for its process where it is known (its files are closed then), else
// for its window to go and a while after; a console that never showed a window is not waited for.
bool waitConsole(HANDLE process)
{
    CString text = L"Waiting for accoreconsole. Press ESC or wait 30s to cancel";
    for (int count = 0;;) {
        bool running = process ? WaitForSingleObject(process, 0) == WAIT_TIMEOUT
                               : iwndfindtitle(L"accoreconsole", false) != nullptr;
        if (!running)
            break;
        if (!poll(text, L'.', count, 30, 1000))
            return false;
    }
    if (!process)
        pause(3000);
    return true;
}

bool confirmScriptDone()
{
    pause(7500);
    return AfxMessageBox(L"Running AutoCAD script \n\nWhen the script is done and AutoCAD is closed, click OK to "
                         L"continue.",
                         MB_OKCANCEL) != IDCANCEL;
}

// After the word that the script is done: the full program's own process, where it is known, is
// waited for until it has ended (its log and drawings are complete only then), at most 30 seconds;
// Escape ends the wait. A program that handed the script over to another one has ended at once.
void waitProgramEnd(HANDLE process)
{
    if (!process)
        return;
    CString text = L"Waiting for AutoCAD to close. Press ESC or wait 30s to go on";
    const ULONGLONG start = GetTickCount64();
    for (int count = 0; WaitForSingleObject(process, 250) == WAIT_TIMEOUT;) {
        if (GetTickCount64() - start >= 30000 || iwndusercanceled())
            return;
        if (++count % 4 == 0) {
            text += L'.';
            if (count >= 16)
                statusOnly(text);
        }
    }
}

} // namespace accorerun
} // namespace

unsigned Convert::msPoll = 1000;

bool Convert::start(const CString& program, const CString& args, unsigned flags, bool quoted, ChildProcess* child)
{
    PrintMessage((quoted ? L"\"" + program + L"\"" : program) + (args.IsEmpty() || args[0] == L' ' ? L"" : L" ") +
                 args);
    accorerun::WaitCursor cursor;
    if (accorerun::exists(program) &&
        iWinExec(program, args, fngetpbe(program, FN_FOLDER), flags, child ? child->receive() : nullptr))
        return true;
    PrintMessage(L"ERROR: Cannot start " + program, true, true, true);
    return false;
}

bool Convert::unsafe(const wchar_t* what, const wchar_t* text)
{
    if (!text || !wcspbrk(text, L"\"\r\n"))
        return false;
    PrintMessage(CString(L"ERROR: ") + what + L" holds a double quote or a line break, which AutoCAD would read as "
                 L"the end of a name: " + text, true, true, true);
    return true;
}

CString Convert::argQuote(const CString& text, bool always)
{
    if (!always && !text.IsEmpty() && text.FindOneOf(L" \t\"") < 0)
        return text;
    CString out = L"\"";
    int backslashes = 0;
    for (int i = 0; i < text.GetLength(); i++) {
        wchar_t c = text[i];
        if (c == L'\\') {
            backslashes++;
            continue;
        }
        // Backslashes count only before a quote: there they are doubled and the quote escaped.
        out += CString(L'\\', c == L'"' ? backslashes * 2 + 1 : backslashes);
        out += c;
        backslashes = 0;
    }
    out += CString(L'\\', backslashes * 2);
    return out + L"\"";
}

CString Convert::profileOption()
{
    return sAcProfile.IsEmpty() ? CString() : L" /p " + argQuote(sAcProfile, false);
}

CString Convert::productOption()
{
    return sAcProd.IsEmpty() ? CString() : L" /product " + argQuote(sAcProd, false);
}

CString Convert::accoreArgs(const CString& drawing, const CString& script, bool open, bool console, bool firstRun)
{
    CString slashed = drawing;
    slashed.Replace(L'\\', L'/');
    if (console)
        return (open ? L" /i " + argQuote(slashed, true) + L" /readonly" : CString()) + L" /s " +
               argQuote(script, true) + productOption() + profileOption();
    CString args = (open ? L" " + argQuote(slashed, true) : CString()) + L" /b " + argQuote(script, true) +
                   profileOption() + productOption();
    if (firstRun)
        args += L" /nologo";
    if (_wtoi(sAcDemandload) == 0)
        args += L" /nossm";
    return args;
}

CString Convert::acuserArgs(const CString& drawing, const CString& script, bool onCommandLine, bool firstRun)
{
    return (onCommandLine ? L" " + argQuote(drawing, true) : CString()) + L" /b " + argQuote(script, true) +
           productOption() + (firstRun ? L" /nologo" : L"");
}

bool Convert::waitForFile(const CString& path, int firstLimit, int totalLimit, HANDLE writer)
{
    CString text = L"Waiting for " + path + L". Press ESC or wait 30s to cancel";
    int count = 0;
    do {
        if (!accorerun::poll(text, L'.', count, firstLimit, 1000) || accorerun::writerEnded(writer, path))
            return false;
    } while (_waccess(path, 06) != 0);
    do {
        if (!accorerun::poll(text, L'_', count, totalLimit, 1000))
            return false;
    } while (!accorerun::openedAlone(path));
    return true;
}

bool CiMoxelDwgEngine::accore(const wchar_t* drawing, const wchar_t* script, const wchar_t* waitFile,
                              const wchar_t* logFile, bool open)
{
    return kvguard::guarded(L"accore", false, [&]() -> bool {
    using namespace accorerun;
    if (Convert::unsafe(L"AcCoreExe", sAcCoreExe) || Convert::unsafe(L"AcProd", sAcProd) ||
        Convert::unsafe(L"AcProfile", sAcProfile) || Convert::unsafe(L"Drawing path", drawing) ||
        Convert::unsafe(L"Script path", script))
        return false;
    const bool console = isacc();
    CString args = Convert::accoreArgs(drawing, script, open, console, !console && g_accoreFirst);
    if (!console)
        g_accoreFirst = false;

    // The scripting profile: made current by "/p"; the user's current one is put back afterwards.
    CString current;
    if (!sAcProfile.IsEmpty()) {
        current = GetProfileCurrent();
        if (current.IsEmpty()) {
            CString message;
            if (sAcExe.Find(L" LT ") >= 0)
                message = L"AutoCAD LT does not support profiles, which is required for this feature.";
            else
                message.Format(L"Cannot get current AutoCAD %s profile. \n\nCheck that AutoCAD (%s%s) has been "
                               L"installed and initialized.",
                               sAcProd.GetString(), sAcExe.GetString(), Convert::productOption().GetString());
            PrintMessage(message, true, true, true);
            return false;
        }
        if (current.CompareNoCase(sAcProfile) == 0)
            current.Empty();
    }

    bool ran = false;
    bool hasLog = logFile != nullptr;
    CString previousLog;
    [&] {
        if (!sAcProfile.IsEmpty() && SetDemandload(true) == -1 && !createProfile())
            return;
        if (hasLog) {
            // Best effort: a folder that cannot be made is reported, and the log keeps its old place.
            (void)CiDxRepo::dxfolder(&previousLog, drawing, CiDxRepo::dxLog, true, true);
            SetLogFileMode(1, &previousLog);
        }
        // The console ends when it cannot open the drawing, its reason in the log: no file will
        // come. (The full program's end is no sign while a file is awaited: its process may hand
        // over to another.)
        kvdwg::ChildProcess child;
        if (!Convert::start(sAcCoreExe, args, IWE_WAIT, true, &child))
            return;
        if (waitFile && *waitFile) {
            if (!Convert::waitForFile(waitFile, 30, 90, console ? child.handle() : nullptr))
                return;
        } else if (console) {
            if (!waitConsole(child.handle()))
                return;
        } else {
            if (!confirmScriptDone())
                return;
            waitProgramEnd(child.handle());
        }
        if (hasLog)
            logwrangler(logFile);
        ran = true;
    }();

    if (hasLog && sAcProfile.CompareNoCase(L"KORVANE") != 0)
        SetLogFileMode(0, &previousLog);
    if (console)
        SetFiledia();
    if (current.IsEmpty() && sAcProfile.CompareNoCase(L"KORVANE") == 0) {
        PrintMessage(L"The KORVANE profile is used only for scripting to extract and validate drawings.", true,
                     !console, true);
        current = sAcProd.CompareNoCase(L"C3D") == 0 ? L"AutoCAD" : L"<<Unnamed Profile>>";
    }
    if (!current.IsEmpty()) {
        if (SetProfile(current))
            PrintMessage(L"Restoring profile: " + current);
        else
            PrintMessage(L"Could not restore profile: " + current);
    }
    return ran;
    });
}

bool CiMoxelDwgEngine::acad(const wchar_t* drawing, const wchar_t* body, const wchar_t* baseName, bool onCommandLine)
{
    return kvguard::guarded(L"acad", false, [&]() -> bool {
    if (Convert::unsafe(L"AcExe", sAcExe) || Convert::unsafe(L"AcProd", sAcProd) ||
        Convert::unsafe(L"Drawing path", drawing))
        return false;
    CString script;
    if (!CiDxRepo::dxfilename(&script, drawing, CiDxRepo::dxScr, nullptr, baseName, true, true, true))
        return false;
    bool readOnly = false;
    dwgreadonly(drawing, &readOnly);
    CString text = onCommandLine ? CString() : L"_.OPEN \"" + CString(drawing) + L"\"\n";
    if (readOnly && !onCommandLine)
        text += L"_YES ";
    text += L"_.DELAY 1000 " + CString(body ? body : L"");
    if (!ifuwritefile(script, text, true)) {
        PrintMessage(L"ERROR: Cannot create script file: " + script);
        return false;
    }
    return acuser(drawing, script, onCommandLine);
    });
}

bool CiMoxelDwgEngine::acuser(const wchar_t* drawing, const wchar_t* script, bool onCommandLine)
{
    return kvguard::guarded(L"acuser", false, [&]() -> bool {
    if (Convert::unsafe(L"AcExe", sAcExe) || Convert::unsafe(L"AcProd", sAcProd) ||
        Convert::unsafe(L"Drawing path", drawing) || Convert::unsafe(L"Script path", script))
        return false;
    CString args = Convert::acuserArgs(drawing, script, onCommandLine, accorerun::g_acuserFirst);
    accorerun::g_acuserFirst = false;
    return Convert::start(sAcExe, args, 0, true);
    });
}

bool CiMoxelDwgEngine::logwrangler(const wchar_t* log)
{
    return kvguard::guarded(L"logwrangler", false, [&]() -> bool {
    if (accorerun::exists(log))
        return true;
    if (!log || !*log)
        return false;
    // AutoCAD names each log after the drawing with a suffix: "<base>_<suffix><ext>".
    CString folder = fngetpbe(log, FN_FOLDER);
    UFILES* list = uGetFileNamesDir(folder, fngetpbe(log, FN_BASE) + L"_*" + fngetpbe(log, FN_EXT),
                                    FILE_ATTRIBUTE_DIRECTORY);
    if (!list)
        return false;
    const UFILES* newest = list;
    for (const UFILES* f = list->next; f; f = f->next)
        if (CompareFileTime(&f->lastWriteTime, &newest->lastWriteTime) > 0)
            newest = f;
    bool moved = MoveFileW(newest->name, log) != FALSE;
    for (int retry = 0; !moved && retry < 20; retry++) {
        accorerun::pause(1000);
        moved = MoveFileW(newest->name, log) != FALSE;
    }
    for (const UFILES* f = list; f; f = f->next)
        if (f != newest)
            ifurecycle(f->name);
    uReleaseFileNames(list);
    return moved;
    });
}
