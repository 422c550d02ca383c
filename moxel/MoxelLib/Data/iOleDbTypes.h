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

// The object a property belongs to.
enum IOLEDBPROPTYPE : int {
    iptDataSource = 1, // IDBProperties
    iptRowset = 2,     // IRowsetInfo
    iptSession = 3,    // ISessionProperties
    iptCommand = 4,    // ICommandProperties
};

// ---- Names of OLE DB numbers, for messages, dialogs and listings ----------------------------------
// The names of the set column flag bits joined by commas ("ISBOOKMARK,KEYCOLUMN"); unnamed bits are
// left out, no bits give the empty text.
KVLIB_API CString idbuNameOfDbColumnflag(DWORD flags);
// flags reduced to the bits the flag dialog lists as the column's main properties.
KVLIB_API DWORD idbuPriorityOfDbColumnflag(DWORD flags);
// "DBSTATUS_S_OK" ...; above 26 "<unknown>", or null with nullIfUnknown.
KVLIB_API const wchar_t* idbuNameOfDbStatus(DBSTATUSENUM status, bool nullIfUnknown);
// Whether a column status reports success (OK, null, truncated, default, ignored ...).
KVLIB_API bool idbuSuccessOfDbStatus(DBSTATUSENUM status);
// "DBBINDSTATUS_OK" ...; otherwise "<unknown>", or null with nullIfUnknown.
KVLIB_API const wchar_t* idbuNameOfDbBindStatus(DBBINDSTATUSENUM status, bool nullIfUnknown);
// The headers' name of a property id ("DBPROP_ABORTPRESERVE"); "<unknown>" for any other id.
KVLIB_API const wchar_t* idbuNameOfOleDbDbpropenum(int id, bool nullIfUnknown);
// The name of a schema, property set, command dialect or object GUID; the last of two names sharing
// a GUID wins. No match: "<unknown>", or null with nullIfUnknown.
KVLIB_API const wchar_t* idbuNameOfGuid(const GUID& guid, bool nullIfUnknown);

// ---- Property listings (diagnostics) ---------------------------------------------------------------
// One property set as text: a heading (unless oneLine) and per property its name, id, description
// (from object's property information when it has any), value and status. anyFailed (may be null) is
// set when a property's status is not OK.
KVLIB_API CString idbuSprintProperties(IUnknown* object, const DBPROPSET& set, bool oneLine, bool* anyFailed);
// Every property set the object reports for set (all of them for GUID_NULL), in full form.
KVLIB_API CString idbuSprintProperties(IUnknown* object, IOLEDBPROPTYPE kind, const GUID& set);
// The full form of the one-set listing on the process's standard output.
KVLIB_API void idbuPrintProperties(IUnknown* object, const DBPROPSET& set);

// ---- Ids -------------------------------------------------------------------------------------------
// -1, 0 or 1: Data1, Data2, Data3 unsigned, then Data4 as one signed little-endian 64-bit number.
KVLIB_API int guidcmp(const GUID& a, const GUID& b);
// The parts an id's kind carries, null otherwise (the GUID of the name kinds is not taken).
KVLIB_API void iOleDbDBIDGetParts(const DBID& id, const GUID*& guid, const ULONG*& propid,
                                  const wchar_t* const*& name);
// 0 when the ids are equal, nonzero otherwise.
KVLIB_API int iOleDbDBIDCmp(const DBID& a, const DBID& b);
// The name, the property id and the braced GUID of an id, joined by "," where both sides have text.
KVLIB_API CString iOleDbDBIDStr(const DBID& id);
