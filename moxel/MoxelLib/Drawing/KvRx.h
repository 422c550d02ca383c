// The operation table of the drawing database library (korvane-lib<NN>.dll). The library's one
// export, get_kvrx (decorated name "?get_kvrx@@YAPEAUKvRx@@XZ"), returns its one static instance.
// Paths are borrowed wide strings; the text of errname is static.
#pragma once

#include <cstdint>

struct KvRx {
    // Installs the host services once; later calls answer true without work.
    virtual bool init(int flags) = 0;
    // Always false: the caller keeps the library loaded for the life of the process.
    virtual bool term() = 0;
    // DXF -> DWG; status receives the drawing database's error status (0 success).
    virtual bool dxfin(const wchar_t* dxfPath, const wchar_t* dwgPath, const wchar_t* backupPath, int* status,
                       const wchar_t* logPath, const wchar_t* reexportDxfPath, bool keepSettings,
                       bool alwaysBackUp) = 0;
    virtual bool saveas(const wchar_t* sourceDwg, const wchar_t* targetDwg) = 0;
    // DWG -> DXF; the seeds receive HANDSEED before and after the write.
    virtual bool dxfout(const wchar_t* dwgPath, const wchar_t* dxfPath, int* status, const wchar_t* ignoredPath,
                        uint64_t* seedBefore, uint64_t* seedAfter, bool keepSettings) = 0;
    // The name of an error status without its leading "e"; "eUnknown" when not in the table.
    virtual const char* errname(int status) = 0;
    // The AutoCAD major release of this build.
    virtual int release() = 0;
    virtual ~KvRx() = default;
};
