// Small drawings for the patch writer's tests: DXF text built from one line per object, read into a
// snapshot grid by the drawing agent's reader, and a key-by-key alignment of two snapshots into the
// tables the writer takes.
#pragma once

#include <string>
#include <vector>

#include "CiMoxelDwgEngine.h"
#include "MoxelDwgPatchRecords.h"
#include "irbl.h"

namespace kvpatch {

// One object: the type and its groups as "code=value" words separated by blanks (values hold no
// blank); an empty value is written as "code=".
struct Obj {
    std::string type;
    std::string groups;
};

// A drawing as lists of objects per section. The HEADER section holds "9=$NAME code=value" items.
struct Drawing {
    std::vector<std::string> header;
    std::vector<Obj> classes, tables, blocks, entities, objects; // no CLASSES section when empty
    std::string dxf() const;
    // Replaces the object with this handle in any section (true when found).
    bool replace(const std::string& handle, const Obj& object);
    bool remove(const std::string& handle);
    // Sets or adds a header variable's item: "9=$NAME ..." replaced whole.
    void variable(const std::string& item);
};

// The small drawing every test starts from: header ($ACADVER, $HANDSEED 40, $TDINDWG, $TDUPDATE), the
// block DOOR with one LINE, two entities (LINE 30, CIRCLE 31) and the root dictionary.
Drawing baseDrawing();

// A snapshot read from DXF text, its link record as a one-row table.
struct Snapshot {
    IRbl rows, cols, props;
    bool ok = false;
};
bool readSnapshot(Snapshot* s, const std::string& dxfText, const std::wstring& folder, const wchar_t* name);

// The writer's inputs made from two snapshots by matching their ".key" cells. The base's columns are
// extended by the drawing's columns it lacks; cells equal to the base's are void in the update rows
// (combined cells keep only their differing fields).
struct Aligned {
    IRbl update, append;
    CArray<int, int> keysDrawing, keysBase;
    CArray<const resbuf*, const resbuf*> matchDrawing, matchAppend;
};
void alignByKey(Aligned* out, Snapshot& base, const Snapshot& drawing);

// The patch between two snapshots through the writer (the engine state cleared first); false when
// the writer refused. The drawing's structure is checked first, as the writer's callers do.
bool writePatch(CStringArray* lines, Snapshot& base, Snapshot& drawing, unsigned __int64 flags);

// The same through the patch entry, which validates and aligns the two snapshots itself.
bool writePatchEntry(CStringArray* lines, Snapshot& base, Snapshot& drawing, unsigned __int64 flags);

// The lines joined by "\n", with the creation time masked as "<time>" after checking its layout.
std::string text(const CStringArray& lines);

} // namespace kvpatch
