// The pieces of the DWG and DXF conversions that do not need AutoCAD: command lines, scripts, the
// waits for files written by another process, the log scans and the drawing library's choice. For
// the conversions and their tests; never instantiated.
#pragma once

#include "CiMoxelDwgEngine.h"

namespace kvdwg {

// The process of a program a conversion started, watched while the run waits for what it writes;
// closed when it goes.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess()
    {
        if (m_handle)
            CloseHandle(m_handle);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    HANDLE* receive() { return &m_handle; }
    HANDLE handle() const { return m_handle; }

private:
    HANDLE m_handle = nullptr;
};

struct Convert : CiMoxelDwgEngine {
    // The engine's own steps that the conversions' helpers call.
    using CiMoxelDwgEngine::accore;
    using CiMoxelDwgEngine::logwrangler;
    using CiMoxelDwgEngine::SetDemandload;

    // Milliseconds of one poll of the waits (1,000; tests shorten it, the poll counts stay).
    KVLIB_API static unsigned msPoll;

    // One argument by the Windows command-line rules (backslashes before a quote and at the end
    // doubled, quotes escaped): always in quotes with always, else only when it is empty or holds a
    // blank, tab or quote.
    KVLIB_API static CString argQuote(const CString& text, bool always);
    // A double quote, CR or LF would end a quoted script or command-line argument and start a new
    // switch or command: such a text is refused with a message naming what and the text.
    KVLIB_API static bool unsafe(const wchar_t* what, const wchar_t* text);

    // Prints the command line and starts the program from its own folder (iWinExec flags); a
    // program that is missing or does not start is reported. The shell is not asked to start a
    // missing program, as it would answer with a window of its own. With child, the caller watches
    // the program's process.
    KVLIB_API static bool start(const CString& program, const CString& args, unsigned flags, bool quoted,
                                ChildProcess* child = nullptr);

    // " /p <profile>" and " /product <product>", empty without the setting.
    KVLIB_API static CString profileOption();
    KVLIB_API static CString productOption();
    // The arguments of a scripting run of sAcCoreExe (console: console switches).
    KVLIB_API static CString accoreArgs(const CString& drawing, const CString& script, bool open, bool console,
                                        bool firstRun);
    // The arguments of a full AutoCAD start for the user.
    KVLIB_API static CString acuserArgs(const CString& drawing, const CString& script, bool onCommandLine,
                                        bool firstRun);
    // The arguments of an ODA File Converter run: drawing folder, DXF folder, format, "DXF", "0", "0",
    // the drawing's file name.
    KVLIB_API static CString odaArgs(const CString& drawing, const CString& dxf, bool r12);
    // The DXF the converter writes: the DXF's folder + the drawing's base name + ".dxf".
    KVLIB_API static CString odaOutput(const CString& drawing, const CString& dxf);

    // The export script (dxfout) and the import script (dxfin; an empty saveAs only opens the DXF).
    KVLIB_API static CString dxfoutScript(const CString& dxf, const CString& plugin, const CString& format, bool audit,
                                          bool quit);
    KVLIB_API static CString dxfinScript(const CString& dxf, const CString& saveAs, const CString& format,
                                         const CString& yes, bool quit);

    // Scans the import log up to its "_.DELAY" line: false when it reports errors; *warning set for
    // ignored data; *error (may be null, UTF-8) gets the last such line; every such line goes to
    // *printed.
    KVLIB_API static bool scanDxfinLog(const CStringArray& lines, bool* warning, CStringA* error,
                                       CStringArray* printed);
    // The first line that reports an error ("error" in any case, not "errors"); empty when none.
    KVLIB_API static CString errorLine(const CStringArray& lines);
    // Whether the export script ran somewhere else than in the drawing: the start-up drawing's log
    // holds its DXFOUT, or the drawing's log reports an error and holds no DXFOUT (the drawing was
    // not opened). *reason gets the logs' first error line (empty when they name none).
    KVLIB_API static bool exportMissedDrawing(const CStringArray& drawingLog, const CStringArray& startLog,
                                              CString* reason);
    // The handle seed the console's "-HANDSEED" prompt printed; false (seed untouched) without one.
    KVLIB_API static bool logHandseed(const CStringArray& lines, unsigned __int64* seed);

    // Waits for a file another process writes: until it exists with read and write access (at most
    // firstLimit polls), then until it can be opened with no sharing (at most totalLimit polls in
    // all). Escape or a limit cancels the engine with "Cancelled."; false then. A writer (may be
    // null) that ends before the file is there ends the wait at once with a message and false.
    KVLIB_API static bool waitForFile(const CString& path, int firstLimit, int totalLimit, HANDLE writer = nullptr);

    // Where an import saves the new drawing: beside the drawing (so that it replaces it in one move),
    // hidden from folder scans and repositories by its leading dot.
    KVLIB_API static CString importTarget(const CString& drawing);
    // After a save beside the drawing: the drawing becomes the backup (an older backup goes to the
    // recycle bin) and the saved one takes its place. A step that fails puts back what it moved,
    // removes the saved file and answers false after a message.
    KVLIB_API static bool replaceDrawing(const CString& drawing, const CString& backup, const CString& saved);

    // The drawing library for sAcCoreExe: the folder of the running program + "korvane-lib<NN>.dll",
    // NN the major release of the installation, else of the first year text in the path, else 26.
    KVLIB_API static CString dbxLibrary();
    // The library's init flags from the developer flags.
    KVLIB_API static int dbxInitFlags(int kvDev);
};

} // namespace kvdwg
