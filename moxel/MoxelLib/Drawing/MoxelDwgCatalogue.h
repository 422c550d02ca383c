// The DXF type catalogue: every object type a drawing snapshot may hold, with its structural kind
// and class bits. The lookups are called for every row by the id scan, the audit and the patch
// writer, so a type is found through a hash table of the names.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include "rb.h"

// Structural kinds of a catalogue row.
enum eEntityKind {
    kEntityUnknown = 0,      // not in the catalogue (the terminating row)
    kEntityGraphical = 1,    // graphical entity
    kEntitySection = 2,      // SECTION
    kEntitySectionEnd = 3,   // ENDSEC
    kEntityTableMarker = 4,  // TABLE, ENDTAB, TABLES
    kEntityTableRecord = 5,  // symbol table record
    kEntityBlock = 7,        // BLOCK
    kEntityBlockEnd = 8,     // ENDBLK
    kEntityClass = 9,        // CLASS
    kEntityObject = 10,      // non-graphical object
    kEntityDataStore = 11,   // ACDSSCHEMA, ACDSRECORD
    kEntityEof = 12          // EOF
};

// Class bits of a catalogue row.
enum eEntityFlag {
    kEntityCommon = 0x01,    // common type; others are rated harder to resolve in a patch
    kEntityField = 0x08,     // FIELD, FIELDLIST: filed apart by the patch writer
    kEntityProxy = 0x10,     // ACAD_PROXY_ENTITY, ACAD_PROXY_OBJECT
    kEntityForeign = 0x40    // another application's class, counted with the proxies
};

// One catalogue row. The terminating row (name and marker null, kind and flags 0) is also the
// answer for a type the catalogue lacks.
struct entity_info {
    const wchar_t* name;   // DXF type name as in group 0, upper case
    const wchar_t* marker; // the type's own subclass marker, "" when none
    int kind;              // eEntityKind
    int flags;             // eEntityFlag bits
};

// The row of a type (compared without regard to case); never null. A null type or a header
// variable name ("$...") gives the terminating row. The section does not change the answer.
KVLIB_API const entity_info* get_entity_info(const wchar_t* type, const wchar_t* section);

// True for a symbol table record, and with tableMarkers also for TABLE, ENDTAB and TABLES.
KVLIB_API bool get_entity_istbl(const wchar_t* type, const wchar_t* section, bool tableMarkers);

// Takes the next handle from a hexadecimal seed: the handle becomes the seed and the seed its
// successor (both "%I64X"); id receives the value when given. False, nothing changed, for a null
// string, an empty or unreadable seed, or a seed of 0.
KVLIB_API bool assign_entity_handle(CString* handle, CString* seed, __int64* id = nullptr);

// A new sample object of a type (the caller frees it with iads_relrb): the common head (type,
// empty handle, layer "0", subclass markers) and the type's short or full template. Samples of
// VERTEX walk round a unit square that a POLYLINE sample starts again.
KVLIB_API resbuf* get_entity_new(const wchar_t* type, bool full);
