// The DXF-CSV export of a drawing snapshot: one title row and one line per drawing object, default
// values left blank, bookkeeping columns left out, and, in the filtered mode, metadata lines that
// say how to read the table. UTF-8 without a byte-order mark, lines ending in CR LF.
//
// The grid document's ID_DATA_EXPORT handler (ExportGridDxfCsv) does nothing without a grid control,
// then passes in its lists (rows, column definitions, link list), the CSV path (the command line's
// CSV file, or the one its save dialog gave; a cancelled dialog ends the
// command silently) and, when the user started the command, the keys read with GetAsyncKeyState as
// it started. After ExportDxfCsv it redraws the grid (RefreshGrid, all options false); in a batch run
// a false result becomes the program's exit code.
#pragma once

#include "MoxelDxfCsvRules.h"
#include "irbl.h"
#include <string>

struct DxfCsvExportOptions {
    CString path;            // the CSV file to write
    bool interactive = false; // the user started the command: keys below read, a failed write offers Try again
    bool ctrl = false;       // Ctrl down (with E up, not the accelerator Ctrl+E): raw mode with all columns
    bool eKey = false;       // E down
    bool shift = false;      // Shift down: "dxf-r12" codes
    bool startedByAutoCAD = false; // the file is shown even while the program is still starting
};

// The drawing link facts of item 0 of a link list; an absent group gives 0 or an empty text.
struct DxfCsvLinkInfo {
    bool r12 = false;          // group 296: release 12 compatible
    short units = 0;           // group 70: the drawing's INSUNITS value
    CStringAArray classNames;  // group 301: the drawing's DXF class names (UTF-8)
    CString drawing;           // group 2: the linked drawing or DXF
    CString sections;          // group 300: the DXF sections selector
};

// How one export runs, from the link and the keys.
struct DxfCsvMode {
    bool raw = false;        // every titled column and every row, no metadata lines
    bool allColumns = false; // columns whose name is no group code too
    DWORD flags = 0;         // eDxfCsvR12 from the link or Shift
};

void GetDxfCsvLinkInfo(const IRbl& links, DxfCsvLinkInfo* info);
DxfCsvMode GetDxfCsvMode(const DxfCsvLinkInfo& link, const DxfCsvExportOptions& options);
// The units name of an INSUNITS value; "drawing" outside 0 to 24.
const char* DxfCsvUnitsName(int units);
// The first metadata line and the condition line.
void MakeDxfCsvHeaderLines(DWORD flags, const char* units, const wchar_t* drawing, CStringA* first, CStringA* condition);

// The file's bytes for the grid's lists; *gridRows receives the number of data rows of the grid.
std::string MakeDxfCsvText(const IRbl& rows, const IRbl& columns, const DxfCsvLinkInfo& link, const DxfCsvMode& mode,
                           int* gridRows);

// Writes the bytes; a failure is reported with the path. Interactive, a failure asks whether to try
// again; otherwise (and in batch runs) it answers false at once.
[[nodiscard]] bool WriteDxfCsvFile(const wchar_t* path, const std::string& bytes, bool interactive);
// The file of MakeDxfCsvText's bytes, its lines written as they are made (the text is never held
// whole); failures as WriteDxfCsvFile's, a try again makes the lines anew.
[[nodiscard]] bool WriteDxfCsv(const wchar_t* path, const IRbl& rows, const IRbl& columns, const DxfCsvLinkInfo& link,
                               const DxfCsvMode& mode, int* gridRows, bool interactive);

// Brings the CSV file's folder window forward, or shows the file in Explorer. False when the path has
// no folder or nothing could be shown.
bool ShowDxfCsvFile(const wchar_t* path);

// The whole export: table, file, "Exported to CSV: %d rows." after the write, and the file shown
// unless the program is still starting (and not started by AutoCAD). False when nothing was written;
// the failure has been reported.
[[nodiscard]] bool ExportDxfCsv(const IRbl& rows, const IRbl& columns, const IRbl& links,
                                const DxfCsvExportOptions& options);
