// The drawing database library's operation table: conversions between DXF and DWG through the
// drawing database engine of the release this build links.
#include <windows.h>
#include <cwchar>
#include <memory>
#include <string>
#include "DrawingWrite.h"
#include "KvHostApp.h"
#include "KvRx.h"
#include "aced.h"
#include "getfn.h"
#include "ifu.h"

namespace {

bool g_initialised = false;
bool g_initAsked = false; // a caller started to use the library

struct ErrorName {
    int status;
    const char* name;
};

#define KV_DBX_ERROR_NAME(name, code) {code, #name},
constexpr ErrorName kErrorNames[] = {KV_ACAD_ERROR_STATUSES(KV_DBX_ERROR_NAME)};
#undef KV_DBX_ERROR_NAME

// The format drawings are written in: 2018's, or for a release before 2018 its own newest (2013's).
constexpr AcDb::AcDbDwgVersion kWriteFormat = KV_ACAD_RELEASE >= 22 ? AcDb::kDHL_1032 : AcDb::kDHL_1027;

bool given(const wchar_t* path)
{
    return path && *path;
}

void store(int* status, int value)
{
    if (status)
        *status = value;
}

void storeSeeds(uint64_t* before, uint64_t* after, uint64_t beforeValue, uint64_t afterValue)
{
    if (before)
        *before = beforeValue;
    if (after)
        *after = afterValue;
}

// Reads a DXF file; a reader that throws gives eInvalidInput and a message naming the drawing.
int readDxf(AcDbDatabase& db, const wchar_t* dxfPath, const wchar_t* logPath, const wchar_t* named)
{
    try {
        return db.readDxfFile(dxfPath, logPath);
    } catch (...) {
        acutPrintf(L"\nCannot validate %s", named);
        return Acad::eInvalidInput;
    }
}

// Reads a DWG file that others may be writing; a reader that throws gives eNoInputFiler.
int readDwgShared(AcDbDatabase& db, const wchar_t* dwgPath)
{
    try {
        return db.readDwgFile(dwgPath, AcDb::kTryForReadShare, false, nullptr);
    } catch (...) {
        return Acad::eNoInputFiler;
    }
}

// A fresh database without default content and without a document; null when it cannot be made.
std::unique_ptr<AcDbDatabase> newDatabase()
{
    try {
        return std::make_unique<AcDbDatabase>(false, true);
    } catch (...) {
        return nullptr;
    }
}

Acad::ErrorStatus writeDxf(AcDbDatabase& db, const wchar_t* path, bool keepSettings)
{
    return kvdbx::writeDrawing(db, keepSettings, [path](AcDbDatabase& d) {
        return d.dxfOut(path, 16, kWriteFormat, false);
    });
}

Acad::ErrorStatus writeDwg(AcDbDatabase& db, const wchar_t* path, bool keepSettings)
{
    return kvdbx::writeDrawing(db, keepSettings, [path](AcDbDatabase& d) {
        return d.saveAs(path, true, kWriteFormat, nullptr);
    });
}

bool recycle(const wchar_t* path)
{
    return ifurecycle(path, false);
}

// Moves an existing DWG out of the way of the new one: to the recycle bin, or with a backup path
// (always, or when the recycle bin refuses) onto the backup, which it replaces in one step so that
// a failed move keeps the old backup.
bool moveAside(const wchar_t* dwgPath, const wchar_t* backupPath, bool alwaysBackUp)
{
    if (!given(backupPath)) {
        if (recycle(dwgPath))
            return true;
        acutPrintf(L"\nCannot move existing DWG file to recycle bin: %s.", dwgPath);
        return false;
    }
    if (!alwaysBackUp && recycle(dwgPath))
        return true;
    if (MoveFileExW(dwgPath, backupPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
        return true;
    acutPrintf(L"\nCannot backup existing DWG file: %s to %s.", dwgPath, backupPath);
    return false;
}

// The message at process end when a caller began to use the library and never ended its use. It goes to the standard
// error stream: a box would wait for a click that a batch run never gives, and the host's print
// sink may belong to a module already gone at this point.
void reportUncleanEnd()
{
    static const char kText[] =
        "\nObjectDBX: Unrecoverable error attempting to open or validate drawing.\n\nTo avoid this issue, select "
        "\"0 - Disable demand-loading\" for Demandload in AutoCAD program settings.\n";
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (err && err != INVALID_HANDLE_VALUE)
        WriteFile(err, kText, DWORD(sizeof kText - 1), &written, nullptr);
}

struct KvRxLib final : KvRx {
    constexpr KvRxLib() = default;
    ~KvRxLib() override
    {
        if (g_initAsked && !kvdbx::cleanEnd())
            reportUncleanEnd();
    }

    bool init(int flags) override
    {
        g_initAsked = true;
        if (!g_initialised)
            g_initialised = kvdbx::hostStart(flags);
        return g_initialised;
    }

    // The host end answers false: the library stays initialised for the caller's later conversions.
    bool term() override { return kvdbx::hostEnd(); }

    bool dxfin(const wchar_t* dxfPath, const wchar_t* dwgPath, const wchar_t* backupPath, int* status,
               const wchar_t* logPath, const wchar_t* reexportDxfPath, bool keepSettings, bool alwaysBackUp) override
    {
        std::unique_ptr<AcDbDatabase> db = newDatabase();
        if (!db) {
            store(status, Acad::eOutOfMemory);
            return false;
        }
        int result = readDxf(*db, dxfPath, logPath, given(dwgPath) ? dwgPath : dxfPath);
        if (result == Acad::eOk && given(dwgPath))
            result = writeConverted(*db, dwgPath, backupPath, reexportDxfPath, keepSettings, alwaysBackUp);
        store(status, result);
        return result == Acad::eOk;
    }

    bool saveas(const wchar_t* sourceDwg, const wchar_t* targetDwg) override
    {
        std::unique_ptr<AcDbDatabase> db = newDatabase();
        if (!db)
            return false;
        Acad::ErrorStatus result = db->readDwgFile(sourceDwg, AcDb::kForReadAndReadShare, false, nullptr);
        if (result != Acad::eOk) {
            acutPrintf(L"\nCould not read %s.", sourceDwg);
            acutPrintf(L"\nCould not SAVEAS to %s.", targetDwg);
            return false;
        }
        result = db->saveAs(targetDwg, true, kWriteFormat, nullptr);
        if (result != Acad::eOk)
            acutPrintf(L"\nCould not SAVEAS to %s.", targetDwg);
        return result == Acad::eOk;
    }

    bool dxfout(const wchar_t* dwgPath, const wchar_t* dxfPath, int* status, const wchar_t*, uint64_t* seedBefore,
                uint64_t* seedAfter, bool keepSettings) override
    {
        storeSeeds(seedBefore, seedAfter, 0, 0);
        std::unique_ptr<AcDbDatabase> db = newDatabase();
        if (!db) {
            store(status, Acad::eOutOfMemory);
            return false;
        }
        int result = readDwgShared(*db, dwgPath);
        if (result != Acad::eOk) {
            store(status, result);
            acutPrintf(L"\nCould not read %s.", dwgPath);
            acutPrintf(L"\nCould not saveas DXFOUT to %s.", dxfPath);
            return false;
        }
        uint64_t before = db->handseed();
        result = writeDxf(*db, dxfPath, keepSettings);
        storeSeeds(seedBefore, seedAfter, before, db->handseed());
        if (result != Acad::eOk)
            acutPrintf(L"\nCould not saveas DXFOUT to %s.", dxfPath);
        store(status, result);
        return result == Acad::eOk;
    }

    const char* errname(int status) override
    {
        for (const ErrorName& e : kErrorNames)
            if (e.status == status)
                return e.name;
        return "eUnknown";
    }

    int release() override { return KV_ACAD_RELEASE; }

private:
    // The drawing is written beside the old one, which is moved aside only once the write worked: a
    // failed write leaves the old drawing and its backup as they were.
    static int writeConverted(AcDbDatabase& db, const wchar_t* dwgPath, const wchar_t* backupPath,
                              const wchar_t* reexportDxfPath, bool keepSettings, bool alwaysBackUp)
    {
        const std::wstring beside = besidePath(dwgPath);
        DeleteFileW(beside.c_str()); // left by a run that was stopped
        // The DWG is what the caller asked for; a failed copy beside it is said but does not fail it.
        if (given(reexportDxfPath) && writeDxf(db, reexportDxfPath, keepSettings) != Acad::eOk)
            acutPrintf(L"\nCould not saveas DXFOUT to %s.", reexportDxfPath);
        Acad::ErrorStatus written = writeDwg(db, beside.c_str(), keepSettings);
        if (written != Acad::eOk) {
            DeleteFileW(beside.c_str());
            acutPrintf(L"\nCould not write %s.", dwgPath);
            return written;
        }
        if (kvdbx::isExistingFile(dwgPath) && !moveAside(dwgPath, backupPath, alwaysBackUp)) {
            DeleteFileW(beside.c_str());
            return Acad::eFileAccessErr;
        }
        if (!MoveFileW(beside.c_str(), dwgPath)) {
            acutPrintf(L"\nCould not write %s; the drawing is in %s.", dwgPath, beside.c_str());
            return Acad::eFileAccessErr;
        }
        return Acad::eOk;
    }

    // Hidden by its leading dot from folder scans and repositories.
    static std::wstring besidePath(const wchar_t* dwgPath)
    {
        return std::wstring(fngetpbe(dwgPath, FN_FOLDER) + L"." + fngetpbe(dwgPath, FN_BASE) + L".kvsave.dwg");
    }
};

KvRxLib g_kvrx;

} // namespace

KvRx* get_kvrx()
{
    return &g_kvrx;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(instance);
    return TRUE;
}
