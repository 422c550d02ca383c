// The drawing database library korvane-lib<NN>.dll: loaded once per process for the AutoCAD release of
// the console setting, and the two conversions through its operation table.
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgConvert.h"
#include "MoxelDwgAcad.h"
#include "ExportGuard.h"
#include "CiDxRepo.h"
#include "KvRx.h"
#include "getfn.h"
#include "ifu.h"

namespace {
namespace dbxlib {

// Runs conversions between DXF and drawing files through the KvRx table of a library loaded on
// demand. dxfin_dbx and dxfout_dbx each call dbxLoad, work through m_pdx and finish with
// dbxUnload. The globals here describe the loaded library and are cleared together, only once
// term() has answered true. If term() refuses, library and table stay in place, and the next
// dbxLoad for the same sAcCoreExe returns at once.
HMODULE g_module = nullptr;
// Empty while no library is held; while set, dbxLoad refuses a different sAcCoreExe.
CString g_loadedFrom; // sAcCoreExe of the load
bool g_ready = false;  // init answered true

const wchar_t* const kNoArx =
    L"Cannot access ObjectARX. Check that AutoCAD is installed on your device with an active subscription.";

bool exists(const CString& path)
{
    // A folder passes as well, since only a failed attribute query counts as missing.
    return !path.IsEmpty() && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// While the library and the drawing database engine behind it start, AutoCAD's folder is their
// working folder and a folder of their DLL search; both are given back on every way out.
class LoadScope {
public:
    explicit LoadScope(const CString& folder)
    {
        // The call returns 0 on failure and the needed size when the buffer is too small. Both
        // leave m_saved empty, which tells the destructor to restore nothing.
        DWORD n = GetCurrentDirectoryW(MAX_PATH, m_saved);
        if (n == 0 || n >= MAX_PATH)
            m_saved[0] = 0;
        SetCurrentDirectoryW(folder);
        m_cookie = AddDllDirectory(folder);
    }
    ~LoadScope()
    {
        if (m_cookie)
            RemoveDllDirectory(m_cookie);
        if (m_saved[0])
            SetCurrentDirectoryW(m_saved);
    }
    // A copy would remove the same cookie twice and restore the working folder too early.
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;

private:
    wchar_t m_saved[MAX_PATH];
    DLL_DIRECTORY_COOKIE m_cookie = nullptr;
};

void printLog(const CString& log)
{
    CStringArray lines;
    // An empty log name or an unreadable log prints nothing.
    if (!log.IsEmpty() && ifureadfile(&lines, log, true, true))
        for (INT_PTR i = 0; i < lines.GetSize(); i++)
            PrintMessage(lines[i], false, false, true);
}

void printStatus(int status)
{
    CString text;
    text.Format(L"Acad::ErrorStatus = %d", status);
    PrintMessage(text);
}

// A failure the library reports without a status of its own still is one.
int failedStatus(int status)
{
    // For example, 0 becomes -5001, while 3 stays 3.
    return status != 0 ? status : -5001;
}

} // namespace dbxlib
} // namespace

CString kvdwg::Convert::dbxLibrary()
{
    CString release;
    int major = GetAcadVersion(sAcCoreExe);
    if (major > 0) {
        release.Format(L"%d", major);
    } else {
        // Without a version from the executable, the first release whose year occurs in the path
        // decides, and 26 stands when none does.
        release = L"26";
        for (int i = 0; i < kAcadReleaseCount; i++)
            if (sAcCoreExe.Find(kAcadReleases[i].year) >= 0) {
                // Skips the first character and keeps the next two: "R24.3" would give "24".
                release = CString(kAcadReleases[i].release).Mid(1, 2);
                break;
            }
    }
    return fngetpbe(ifnGetAppPath(), FN_FOLDER) + L"korvane-lib" + release + L".dll";
}

int kvdwg::Convert::dbxInitFlags(int kvDev)
{
    // Bit 4 of kvDev switches flag 1 off and bit 8 switches flag 2 on: 0 gives 1, 4 gives 0, 8
    // gives 3 and 12 gives 2.
    return ((kvDev & 4) ? 0 : 1) | ((kvDev & 8) ? 2 : 0);
}

bool CiMoxelDwgEngine::dbxLoad()
{
    return kvguard::guarded(L"dbxLoad", false, [&]() -> bool {
    using namespace dbxlib;
    if (!g_loadedFrom.IsEmpty() && g_loadedFrom == sAcCoreExe && g_ready)
        return true;
    if (!g_loadedFrom.IsEmpty() && g_loadedFrom != sAcCoreExe) {
        AfxMessageBox(L"A restart is required after switching to " + sAcCoreExe + L" from " + g_loadedFrom);
        return false;
    }
    CString folder = fngetpbe(sAcCoreExe, FN_FOLDER);
    if (!g_module) {
        if (!exists(sAcCoreExe)) {
            AfxMessageBox(L"Not found: " + sAcCoreExe +
                          L". \n\nPlease specify the AutoCAD DXF Extract location in the Programs and Folders dialog.");
            return false;
        }
        CString library = kvdwg::Convert::dbxLibrary();
        if (!exists(library)) {
            AfxMessageBox(L"ERROR: Cannot find " + library + L".");
            return false;
        }
        LoadScope scope(folder);
        // The user directories flag is what makes the folder added by LoadScope count in this
        // search.
        g_module = LoadLibraryExW(library, nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_USER_DIRS |
                                      LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!g_module) {
            AfxMessageBox(L"Failed to load ObjectDBX from " + folder);
            return false;
        }
        // Set before init runs, so a library whose init fails is still known as loaded.
        g_loadedFrom = sAcCoreExe;
        using GetKvRx = KvRx* (*)();
        // This is the decorated C++ name of get_kvrx(), which takes nothing and returns KvRx*. A
        // change to that signature changes the name, and m_pdx is then not set here.
        auto get = reinterpret_cast<GetKvRx>(
            reinterpret_cast<void (*)()>(GetProcAddress(g_module, "?get_kvrx@@YAPEAUKvRx@@XZ")));
        if (get)
            m_pdx = get();
    }
    if (!m_pdx)
        return false;
    // A failed init is tried again on the next use: the library stays loaded either way.
    {
        // The scope around the load has ended by now, and init needs the folder too, also when the
        // module was already loaded.
        LoadScope scope(folder);
        g_ready = m_pdx->init(kvdwg::Convert::dbxInitFlags(fKvDev));
    }
    if (g_ready)
        return true;
    dbxUnload();
    return false;
    });
}

bool CiMoxelDwgEngine::dbxUnload()
{
    return kvguard::guarded(L"dbxUnload", false, [&]() -> bool {
    using namespace dbxlib;
    // term() runs inside the library, so it must come before FreeLibrary.
    if (!m_pdx || !m_pdx->term())
        return false;
    // The table came from the library, so the pointer must not outlive it.
    m_pdx = nullptr;
    if (!g_loadedFrom.IsEmpty() && g_module)
        FreeLibrary(g_module);
    g_module = nullptr;
    // Emptying this lets the next dbxLoad accept another sAcCoreExe without the restart message.
    g_loadedFrom.Empty();
    g_ready = false;
    return true;
    });
}

bool CiMoxelDwgEngine::dxfin_dbx(const wchar_t* dxf, const wchar_t* drawing, const wchar_t* backup, int* status,
                                 CStringA* error, bool tempDxf, bool rename)
{
    return kvguard::guarded(L"dxfin_dbx", false, [&]() -> bool {
    using namespace dbxlib;
    // Preset to failure, so that an early return does not leave the caller's old value; 5100
    // reports success.
    if (status)
        *status = -5001;
    if (!dbxLoad()) {
        PrintMessage(kNoArx, false, true, true);
        if (status)
            *status = -5003;
        if (error)
            *error = "RTREJ";
        return false;
    }
    if (!m_pdx)
        return false;
    // Best effort: a log name that cannot be made is reported; the conversion runs without a log.
    CString log;
    (void)CiDxRepo::dxfilename(&log, dxf, CiDxRepo::dxLog, nullptr, nullptr, true, true, true);
    wchar_t temp[MAX_PATH] = {};
    if (tempDxf) {
        wchar_t folder[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, folder);
        iAfxGetTempFileName(folder, L"KV" + fngetpbe(dxf, FN_BASE), temp, MAX_PATH, L".dxf");
    }
    int libraryStatus = 0;
    bool ok = m_pdx->dxfin(dxf, drawing, backup, &libraryStatus, log, temp[0] ? temp : nullptr, m_bproxyGraphics,
                           rename);
    printLog(log);
    int result = ok ? 5100 : failedStatus(libraryStatus);
    if (!ok)
        printStatus(result);
    if (status)
        *status = result;
    // The name is fetched before dbxUnload, which can take the table away. On success it is the
    // library's own status that is named, not 5100.
    if (error)
        *error = m_pdx->errname(ok ? libraryStatus : result);
    dbxUnload();
    return ok;
    });
}

bool CiMoxelDwgEngine::dxfout_dbx(const CString& drawing, const CString& dxf)
{
    return kvguard::guarded(L"dxfout_dbx", false, [&]() -> bool {
    using namespace dbxlib;
    if (!dbxLoad()) {
        PrintMessage(kNoArx, false, !CiDxRepo::m_bRebootPending, true);
        return false;
    }
    if (!m_pdx)
        return false;
    // Best effort: a log name that cannot be made is reported; the conversion runs without a log.
    CString log;
    (void)CiDxRepo::dxfilename(&log, drawing, CiDxRepo::dxLog, nullptr, nullptr, false, true, true);
    // Starts as a failure, in case the library returns false without setting a status.
    int libraryStatus = -5001;
    uint64_t before = 0, after = 0;
    bool ok = m_pdx->dxfout(drawing, dxf, &libraryStatus, log, &before, &after, m_bproxyGraphics);
    // Both values are stored after a failed conversion too, and are 0 if the library set neither.
    CiDxRepo::m_nIDhsdwg = before;
    CiDxRepo::m_nIDhsdxf = after;
    printLog(log);
    if (!ok) {
        int result = failedStatus(libraryStatus);
        printStatus(result);
        if (result != 5100) {
            // Status 1 gets a fixed text; other codes are named by the table, which is why
            // dbxUnload waits until after this message.
            CString name = result == 1 ? CString(L"Drawing was created with a more recent version of AutoCAD")
                                       : CString(m_pdx->errname(result));
            PrintMessage(L"Cannot read drawing: " + name, false, true, true);
        }
    }
    dbxUnload();
    return ok;
    });
}
