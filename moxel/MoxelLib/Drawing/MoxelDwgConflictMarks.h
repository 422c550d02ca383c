// The conflict listing's record and mark helpers, for the listing and its tests.
#pragma once

#include "CiMoxelDwgEngine.h"

namespace kvdwg {

// The helpers see the engine's state as the engine's own operations do; never instantiated.
struct ConflictMarks : CiMoxelDwgEngine {
    // Turns line lineIndex into the mark line "; (mark who) line" of kind (0 hard ... 6 field; others
    // mark as hard without a note) and prints "(line) word: note" unless the previous mark was of the
    // same kind on the line before. who defaults to "rebase", note to the kind's. Throws the
    // invalid-argument exception for a line index outside the array.
    KVLIB_API static bool patchMark(CStringArray* lines, int lineIndex, const wchar_t* who, int kind,
                                    const wchar_t* note);
    // The mark kind of a record that met a delete on the other side, by the type of its first
    // annotation (view, table, field, else hard); the matching counter goes up by one.
    KVLIB_API static int conflictKind(const CString& line, int* hard, int* view, int* table, int* field);
    // Type and name of an appended named object (table record, CLASS, SECTION: group 2; ENDSEC: the
    // section; ACDSSCHEMA: group 1); false for an unnamed one.
    KVLIB_API static bool appendNamedKey(CString* type, CString* name, const resbuf* chain, const wchar_t* section);
    // The KEY of a record line (not empty, no comment, key-length rule kept); false when it has none.
    KVLIB_API static bool patchLineKey(CString* key, const wchar_t* line);
    // For $TDINDWG (true, never marked): adds the patch's increase of the editing time to the
    // merge-base's value in line lineIndex, with the note "(+++ increase value who)".
    static bool mergeEditTime(const wchar_t* key, CStringArray* lines, int lineIndex, const wchar_t* mergeBaseLine,
                              const CString& who);
};

} // namespace kvdwg
