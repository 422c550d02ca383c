// The steps of the demonstration, the property checks and the benchmark: drawings read through the
// DXF file agent, patches made and merged by the drawing engine, merged grids written as DXF.
#pragma once

#include "irbl.h"

#include <string>
#include <vector>

namespace kvdemo {

// A drawing's snapshot grid: link table (properties), rows and column descriptions.
struct Grid {
    IRbl props, rows, cols;
};

// Reads a DXF drawing; false after the reader reported.
bool readDrawing(const CString& path, Grid* grid);
// The DWP patch from base to drawing (their files name the header's paths); the grids are copied, so
// they stay as they are. False after the engine reported.
bool makePatch(const Grid& base, const CString& basePath, const Grid& drawing, const CString& drawingPath,
               CStringArray* lines);
// The same on the grids themselves: the alignment widens base, the validation touches drawing.
bool makePatchInPlace(Grid& base, const CString& basePath, Grid& drawing, const CString& drawingPath,
                      CStringArray* lines);
// Writes or reads a patch file (UTF-8).
bool writePatch(const CString& path, const CStringArray& lines);
bool readPatch(const CString& path, CStringArray* lines);
// Merges a patch into a copy of base; the engine's result code (1 clean, 0 failed, -1 declined).
int mergePatch(const Grid& base, const CStringArray& patch, Grid* merged, CStringArray* messages);
// Writes a grid to a DXF drawing through the agent (update mode); false after reporting.
bool writeDrawing(const CString& path, Grid& grid);
// The merge of the patch into the drawing base made by the file-level entry: conflict listing against
// the merge-base patch, merge, and the write of out through the agent. The engine's result code.
int mergeFiles(const CString& out, const CString& patchFile, const CString& mergeBaseFile, const Grid& base,
               CStringArray* mergePatchLines);
// Cell-by-cell differences of two grids (empty when equal), passing over what a patch leaves out by
// design under the default patch flags: the entry counts of tables, block records and classes, a text
// style's last height, the save times, version GUIDs, extents and viewport views.
std::vector<std::string> differences(const Grid& a, const Grid& b, size_t limit = 20);
// The lines of a patch that carry conflict marks.
std::vector<CString> markLines(const CStringArray& patch);

} // namespace kvdemo
