// The data engine's dictionary of OLE DB types: one constant table that says how a value of each
// type is sized, bound, carried in a grid row and named, and the lookups over it.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include <oledb.h>

// typeFlags bits of a type row.
enum : unsigned {
    itfFixedLength = 0x001,  // size is the whole value
    itfVariableLength = 0x002, // value length = size x the column's size
    itfBstr = 0x004,
    itfTerminated = 0x010,   // one more element is reserved for the terminator
    itfByReference = 0x020,  // bound with DBTYPE_BYREF
    itfHidden = 0x040,       // left out of the type dialog's list
    itfPrecision = 0x080,    // has precision and scale
    itfAsText = 0x100,       // bound as WSTR of width characters
};

// One row of siOleDbInfo.
struct IOLEDBINFO {
    DBTYPEENUM type;           // -1 in the closing unknown row
    const wchar_t* name;       // the OLE DB name without "DBTYPE_"
    unsigned typeFlags;
    const wchar_t* cName;      // the C type of one value
    unsigned size;             // bytes of a fixed value, or of one element of a variable one
    short rbType;              // the resbuf type a grid row carries the value in
    short width;               // characters of the text form
    const wchar_t* description;
};

// Row 0 is a placeholder no lookup returns; the row before the null-named end is the unknown row.
extern KVLIB_API const IOLEDBINFO siOleDbInfo[];

// The row of a type, read by its low byte (BYREF, ARRAY and VECTOR ignored); type 0 is never found.
// Not found: null with nullIfUnknown, else the unknown row.
KVLIB_API const IOLEDBINFO* iOleDbTypeGetInfo(DBTYPEENUM type, bool nullIfUnknown);
// The type's name ("WSTR"), "<Unknown>" or, with nullIfUnknown, null for a type without a row.
KVLIB_API const wchar_t* idbuNameOfOleDbType(DBTYPEENUM type, bool nullIfUnknown);
// The type of a name without "DBTYPE_" (case ignored); 0 for an unknown name and for "<Unknown>".
KVLIB_API DBTYPEENUM idbuOleDbTypeFromName(const wchar_t* name);
// Whether values of the type compare as numbers (DECIMAL does not).
KVLIB_API bool idbuIsNumeric(DBTYPEENUM type);
