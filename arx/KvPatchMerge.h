// Merging a DWP drawing patch into the drawing open in AutoCAD, through the entity functions and
// inside one UNDO group.
#pragma once

// Options word of a merge.
enum : unsigned {
    kMergeAppend = 0x1,
    kMergeUpdate = 0x2,
    kMergeDelete = 0x4,
    kMergeAll = 0xF,
    kMergeDryRun = 0x100,
    kMergeEntitiesOnly = 0x200,
    kMergeSelect = 0x400,
};

// Applies the patch at path to the working database with the passes and options of the word. True
// when the chosen passes ran to their end.
bool MergeDrawingPatch(unsigned options, const wchar_t* path);
