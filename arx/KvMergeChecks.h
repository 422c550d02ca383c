// What the merge looks at before it changes the drawing: whether the patch names this drawing, and
// how the drawing uses the handle of an object the patch appends.
#pragma once

#include <string>
#include "kvafx.h"

struct PATCHINFO;
struct resbuf;

// True when the title of the drawing's file name (without folder and extension) is the title of the
// patch's drawing, patch or base path, or begins such a title followed by a character that is no
// letter or digit: the system's copies of a drawing carry its title with a suffix ("plan-s",
// "plan-bak" of "plan"). Case-blind.
bool PatchNamesDrawing(const PATCHINFO& info, const std::wstring& drawingName);
// The file name of the patch's base path (or of its drawing path when it names no base), for messages.
CString PatchBaseName(const PATCHINFO& info);

// How the drawing uses the handle of an appended record.
enum class HandleUse {
    Free,  // no object holds it
    Same,  // an object of the record's type with every value the record gives: the record was merged before
    Other, // another object: the drawing's own new objects took the patch's handles
};
// True when the object (an entity function's chain) is of the record's type and holds every value the
// record gives at its occurrence; the handle, owner, references, reactors and extended data are not
// compared.
bool SameObject(const resbuf* record, const resbuf* object);
// record: the normalised append record (its type as the 5020 item, references already cleared or
// relinked, which are not compared); heldBy receives the type of the object holding the handle.
HandleUse AppendedHandleUse(const resbuf* record, const wchar_t* handle, CString* heldBy);
