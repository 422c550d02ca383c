// The DXF-CSV export's column titles and per-object rules: default values left blank, bookkeeping
// cells cleared, and the export flags that the metadata lines report. Cells are UTF-8.
#pragma once

#include "kvafx.h"
#include "strmfc.h"
#include <string_view>
#include <vector>

// One row of the export table: one cell per exported column, UTF-8.
typedef std::vector<CStringA> DxfCsvRow;

// Export flags, gathered while the rows pass the rules.
enum eDxfCsvFlag : DWORD {
    eDxfCsvR12 = 0x1,              // release 12 codes ("dxf-r12")
    eDxfCsvBlocks = 0x10,          // BLOCK or ENDBLK rows: blocks written inline
    eDxfCsvPaper = 0x20,           // a 67 value: model and paper space
    eDxfCsvBulge = 0x80,           // VERTEX or LWPOLYLINE bulges in 42
    eDxfCsvMesh = 0x100,           // a POLYLINE mesh (70 bit 16)
    eDxfCsvAttdef = 0x400,         // ATTDEF rows
    eDxfCsvAngle = 0x1000,         // ARC end or TEXT oblique angles in 51
    eDxfCsvSequence = 0x4000,      // POLYLINE rows followed by vertices
    eDxfCsvAttrib = 0x8000,        // ATTRIB rows
    eDxfCsvExtrusion = 0x1000000,  // a 210 value other than the default extrusion
    eDxfCsvCode3 = 0x2000000,      // a 3 value that is no copy of its name: keep the code-3 column
};

// Column positions of the rules and the current section. The title row of each export fills them
// (its type cell reads "type"), so nothing of an earlier export is used.
class DxfCsvRowState {
public:
    DxfCsvRowState();
    // Looks the positions up in the column codes (the first column of each code) and empties the
    // current section.
    void lookup(const std::vector<short>& codes);
    bool ready() const { return m_bReady; }
    // Position of the first column of a group code, -1 when the export has none.
    int at(int code) const;

    CStringA m_sSection; // name of the last HEADER, SECTION or TABLE row

private:
    static constexpr int kCodes = 1072; // DXF group codes 0 to 1071; 5020 kept apart
    std::vector<int> m_pos;
    int m_type = -1;
    bool m_bReady = false;
};

// Title of a column by its group code, or null for a column that is never exported. leftOut (may be
// null) is set for bookkeeping columns (handles, classes, extended data ...) that only the raw mode
// writes.
const char* DxfCsvColumnTitle(short code, bool* leftOut);

// Whether a cell's text (up to a NUL, as a C string reads it) is the ASCII name, ASCII case aside: the
// run-time's case-blind compare looked its locale up for each of the many names a row is compared with.
bool DxfCsvNameIs(std::string_view text, const char* name);

// Applies the rules to one row in place. flags and proxyNames (the DXF class names found behind proxy
// objects, each once) grow; classNames are the drawing's DXF class names (UTF-8). False when the row
// cannot be handled: the table has no type column, a data row meets a table without a name column, or
// the row's width is not that of the column codes.
bool SimplifyDxfCsvRow(DxfCsvRow* row, const std::vector<short>& codes, DWORD* flags, const CStringAArray& classNames,
                       CStringAArray* proxyNames, DxfCsvRowState* state);

// Blanks every cell that release 12 has no use for, and every cell of the further codes (a list
// ended by the first value of 0 or less; null for none).
void ClearNonR12Cells(DxfCsvRow* row, const std::vector<short>& codes, const short* further);
