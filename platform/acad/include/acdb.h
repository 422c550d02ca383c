// The drawing database: a drawing as objects keyed by handle, with its handle seed and the write
// settings, read from and written to DXF and the stand-in DWG container (see ../README.md), and the
// host application services through which the database asks its host for files.
#pragma once

#include <cstdint>
#include <exception>
#include "acrx.h"
#include "acstatus.h"

namespace Adesk {
using Int8 = signed char;
using UInt8 = unsigned char;
using Int16 = short;
using Int32 = int;
using UInt64 = unsigned long long;
} // namespace Adesk

namespace AcDb {

// Drawing formats a write can produce; the numbers are the ones callers pass.
enum AcDbDwgVersion {
    kDHL_1009 = 16, // Release 12
    kDHL_1027 = 31, // 2013
    kDHL_1032 = 33, // 2018
    kDHL_CURRENT = kDHL_1032
};

// Sharing modes of a DWG read.
enum OpenMode {
    // How an object is opened (acdbOpenObject).
    kForRead = 0,
    kForWrite = 1,
    // How a DWG file is shared while it is read.
    kForReadAndReadShare = 1,
    kForReadAndWriteNoShare = 2,
    kForReadAndAllShare = 3,
    kTryForReadShare = 4
};

} // namespace AcDb

// A 64-bit handle.
class AcDbHandle {
public:
    AcDbHandle() = default;
    AcDbHandle(Adesk::UInt64 value) : m_value(value) {}
    operator Adesk::UInt64() const { return m_value; }

private:
    Adesk::UInt64 m_value = 0;
};

// Identifies an object of an open database (the stand-in uses its handle).
struct AcDbObjectId {
    Adesk::UInt64 handle = 0;
};

// Thrown by a read or write that meets a fault it cannot report by status (a DXF whose group code
// line is not a number, a container that is not one, a write target that is a folder).
class KV_ACAPI AcDbStandinFault : public std::exception {
public:
    explicit AcDbStandinFault(Acad::ErrorStatus status) : m_status(status) {}
    const char* what() const noexcept override;
    Acad::ErrorStatus status() const { return m_status; }

private:
    Acad::ErrorStatus m_status;
};

namespace kvrt {
struct DatabaseAccess;
struct DbAccess;
}
class AcDbBlockTable;

class KV_ACAPI AcDbDatabase : public AcRxObject {
    friend struct kvrt::DatabaseAccess;
    friend struct kvrt::DbAccess;

public:
    // buildDefaultDrawing: start with the tables and objects of an empty drawing; else empty.
    explicit AcDbDatabase(bool buildDefaultDrawing = true, bool noDocument = false);
    ~AcDbDatabase() override;
    AcDbDatabase(const AcDbDatabase&) = delete;
    AcDbDatabase& operator=(const AcDbDatabase&) = delete;

    // Reads a DXF file; DXF-in messages (ignored data, errors) go to the log file when one is named.
    Acad::ErrorStatus readDxfFile(const wchar_t* path, const wchar_t* logFilename = nullptr);
    // Writes DXF with the given decimal places in the given format.
    Acad::ErrorStatus dxfOut(const wchar_t* path, int precision = 16,
                             AcDb::AcDbDwgVersion version = AcDb::kDHL_CURRENT, bool saveThumbnail = false);
    // Reads a stand-in DWG container.
    Acad::ErrorStatus readDwgFile(const wchar_t* path, int openMode = AcDb::kForReadAndReadShare,
                                  bool allowCodePageConversion = false, const wchar_t* password = nullptr);
    // Writes a stand-in DWG container; with bakAndRename an existing file becomes its ".bak".
    Acad::ErrorStatus saveAs(const wchar_t* path, bool bakAndRename = true,
                             AcDb::AcDbDwgVersion version = AcDb::kDHL_CURRENT, const void* security = nullptr);
    // Checks handles, owners and the handle seed; with fix, repairs what it can (raises the seed).
    // Answers the number of errors found; each finding is printed through acutPrintf.
    int audit(bool fix);

    // The block table, opened as asked; close it when done (see acdbobj.h).
    Acad::ErrorStatus getSymbolTable(AcDbBlockTable*& table, AcDb::OpenMode mode);

    AcDbHandle handseed() const;
    Acad::ErrorStatus setHandseed(const AcDbHandle& seed);

    Adesk::Int16 saveproxygraphics() const;
    Acad::ErrorStatus setSaveproxygraphics(Adesk::Int16 value);
    Adesk::UInt8 indexctl() const;
    Acad::ErrorStatus setIndexctl(Adesk::UInt8 value);
    Adesk::UInt8 drawOrderCtl() const;
    Acad::ErrorStatus setDrawOrderCtl(Adesk::UInt8 value);
    Adesk::UInt8 updateThumbnail() const;
    Acad::ErrorStatus setUpdateThumbnail(Adesk::UInt8 value);

    // The stand-in's view of the content: number of objects with a handle, and whether one exists.
    int objectCount() const;
    bool hasObject(const AcDbHandle& handle) const;

private:
    struct Impl;
    Impl* m_impl;
};

class KV_ACAPI AcLocale {
public:
    AcLocale(const wchar_t* language, const wchar_t* country);
    const wchar_t* language() const { return m_language; }
    const wchar_t* country() const { return m_country; }

private:
    wchar_t m_language[8];
    wchar_t m_country[8];
};

// What a host gives the database engine. A read asks findFile for the object enabler module of
// each class it meets that needs one (see ../README.md), and calls notifyCorruptDrawingFoundOnOpen
// when a container's check sum does not match.
class KV_ACAPI AcDbHostApplicationServices : public AcRxObject {
public:
    explicit AcDbHostApplicationServices(bool createGlobals = true, void* services = nullptr);
    ~AcDbHostApplicationServices() override;

    // Puts the full path of fileName into fullPathOut; 0 when found, eFileNotFound otherwise.
    // The base looks in the current folder and the folder of the host program.
    virtual Acad::ErrorStatus findFile(wchar_t* fullPathOut, int bufferLength, const wchar_t* fileName,
                                       AcDbDatabase* database = nullptr, int hint = 0);
    virtual AcDbDatabase* workingDatabase() const;
    virtual void setWorkingDatabase(AcDbDatabase* database);
    // True: go on reading.
    virtual bool notifyCorruptDrawingFoundOnOpen(AcDbObjectId id, Acad::ErrorStatus status);

private:
    AcDbDatabase* m_working = nullptr;
};

// Installs the host services the engine calls from then on (eInvalidInput for null).
KV_ACAPI Acad::ErrorStatus acdbSetHostApplicationServices(AcDbHostApplicationServices* services);
// The installed host services, or null.
KV_ACAPI AcDbHostApplicationServices* acdbHostApplicationServices();
// Validates the engine's setup for a locale (the stand-in knows "en"/"us" only).
KV_ACAPI Acad::ErrorStatus acdbValidateSetup(const AcLocale& locale);
KV_ACAPI Acad::ErrorStatus acdbValidateSetup(unsigned long lcid);
