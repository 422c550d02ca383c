// A drawing agent for DXF files, used by the tests, the demonstration and the benchmark where no
// drawing program exists: it reads a DXF file into a snapshot grid through the drawing agent's DXF
// reader and writes a snapshot grid to a DXF file through the engine's DXF output. A drawing that is
// not DXF (a DWG) travels through the engine's conversion (dxfout to read it, dxfin to write it) by
// the route its settings choose.
//
// While an object exists it is the engine's drawing agent (CiMoxelDwgEngine::m_pAgent), so that the
// merge writes its result through it.
#pragma once

#include "CiMoxelAgent.h"
#include "irb.h"
#include "irbl.h"

#include <string>

class DxfFileAgent : public CiMoxelAgent {
public:
    DxfFileAgent();
    ~DxfFileAgent() override;

    CString GetName() override;
    CString GetFileFilter(const wchar_t* extension, CString* typeName, CString* defaultType) override;
    bool NewDocument(CDocument* doc, IRbl* links, IRbl*, CString* request1, CString* request2,
                     CString* request3) override;

    // Reads the DXF file of the first link row (group 4, else a group 2 that names a ".dxf", else the
    // DXF export of the group 2 drawing) into rows and columns; the link row receives the drawing
    // facts (handle seed, units, classes).
    bool DataLoad(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns) override;
    // Writes the grid as DXF to the link's DXF file (group 4) and, when group 2 names another ".dxf",
    // to that drawing too. Every write goes through a temporary file, so a failure leaves the old file.
    // In the validate mode the written DXF is read back through the reader. A group 2 drawing that is
    // not DXF is written as its DXF (group 4, else the drawing's working-folder DXF) and converted.
    using CiMoxelAgent::DataWrite;
    bool DataWrite(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns) override;

    // The link table of a drawing: group 2 the path, group 4 the path of a DXF file, else empty.
    static IRbl linkFor(const wchar_t* path);
    // Reads one DXF file into a snapshot grid; links (when given) becomes its link table.
    // False after the reader reported.
    static bool readDxf(const wchar_t* path, IRbl* links, IRbl* rows, IRbl* columns);
    // The DXF text of a grid written to a file, and to a second one when copy is given (in the encoding
    // of the grid's release and code page, CR LF), each through a temporary file beside it; false after
    // reporting, and nothing is written when a text cannot be held by the encoding.
    static bool writeDxf(const wchar_t* path, const IRbl& rows, const IRbl& columns, const wchar_t* copy = nullptr);
    // The drawing engine's DWP patch from the DXF file `from` to the DXF file `to`, written to `patch`
    // (UTF-8); *rowsTo and *columnsTo receive `to` as read. False after reporting.
    static bool writePatch(const wchar_t* from, const wchar_t* to, const wchar_t* patch, IRbl* rowsTo,
                           IRbl* columnsTo);

private:
    static IRb linkRowFor(const wchar_t* path);
    static bool loadLink(IRbl* links, IRbl* rows, IRbl* columns);
    static bool hasExtension(const CString& path, const wchar_t* extension);
    static bool writeBytes(const CString& path, const std::string& bytes);
    static bool writeDrawing(const CString& drawing, CString dxf, const IRbl& rows, const IRbl& columns,
                             bool validateOnly);
};
