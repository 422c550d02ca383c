// What the hand-over commands need of the open drawing before the drawing-state operations and the
// patch-file prompt of the plug-in's other parts are in this build: the smallest forms, under the
// names those parts give them, to be folded into the full ones.
#pragma once

#include <string>

// A string system variable; empty when it is unset or not a string.
std::wstring GetSysVarText(const wchar_t* name);
// A short system variable, zero-extended; 0 when it cannot be read.
unsigned short GetSysVarShort(const wchar_t* name);

// The current drawing's file as its variables give it (a new drawing in AutoCAD's own folders gets
// the Documents folder). False, with nothing set, when a titled drawing's file is missing (or any
// drawing's when untitled is null).
struct DrawingPath {
    std::wstring folder, name, extension, full;
};
bool GetCurrentDrawingPath(DrawingPath* path, bool nameWithoutExtension, bool* untitled);

// True when the command may go on with a snapshot of the drawing: modified -1 skips the
// modification test, 0 refuses a modified drawing; needsBak asks for the drawing's BAK;
// skipFileCheck lets an untitled drawing through. Every refusal is printed.
bool SaveDrawingSnapshot(int modified, bool needsBak, bool* isDxf, bool skipFileCheck);

// Asks for a CSV file on the command line; false on a cancel or an answer too long to be a path.
bool PromptCsvFile(std::wstring* path);
