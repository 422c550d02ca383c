// Text form of values, value comparison and conversion.
#pragma once

#include "kvafx.h"
#include "rb.h"

// ---- Text form ---------------------------------------------------------------------------------

// The cell positions an element of a row covers: a void run its length, any other element one.
inline int rbcellspan(const resbuf* rb)
{
    return rb->type == RBVOIDRUN && rb->value.i32 > 1 ? rb->value.i32 : 1;
}

// Writes a real: precision -1 gives the shortest text that reads back to the same double; the
// delimiter (none for null) follows. Returns the characters written; the buffer needs 67 bytes.
KVSHARED_API int sprintreal(char* buffer, double value, int precision, const char* delim);
// The largest text one element can need in bytes, for sizing buffers.
KVSHARED_API int sprintrb1sizemax(const resbuf* rb);
// One element parsed from text (null delimiter: "\r\n"), or null; *read receives the characters
// consumed (0 when the value field was missing). The caller owns the record.
KVSHARED_API resbuf* sscanrb1(const char* text, const char* delim, bool unused1 = false, int* read = nullptr,
                              bool unused2 = false, bool nanZ = false);
// The same for wide text; *read counts characters of the wide text.
KVSHARED_API resbuf* sscanrb1(const wchar_t* text, const wchar_t* delim, bool unused1 = false,
                              int* read = nullptr, bool unused2 = false, bool nanZ = false);
// Every element parsed one after another until one fails; the caller owns the chain.
KVSHARED_API resbuf* sscanrb(const char* text, const char* delim, bool unused = false, int* read = nullptr);

// ---- Comparison and conversion -----------------------------------------------------------------

// Converts the record in place to another type code; true on success.
KVSHARED_API bool rbchangetype(resbuf* rb, short type);
// 32-bit integer of the value, or the default when it does not convert.
KVSHARED_API int rbint(const resbuf* rb, int defaultValue);
// Object id of the value; false (out unchanged) when it gives none.
KVSHARED_API bool rbentconv(unsigned __int64* out, const resbuf* rb);
KVSHARED_API unsigned __int64 dxfID(const resbuf* rb);
// Stores an id in a text, handle or 64-bit record; false for other types.
KVSHARED_API bool dxfsetID(resbuf* rb, unsigned __int64 id);
// A new wide string (free with ifree) with the text of the value.
KVSHARED_API bool rbwcsconv(wchar_t** out, const resbuf* rb);

// ---- Texts as framework strings ----------------------------------------------------------------

// Upper-case hexadecimal id without leading zeros; empty for 0 when emptyForZero.
KVSHARED_API CString dxfsID(unsigned __int64 id, bool emptyForZero = false, bool unused = false);
// One element in text form (code line unless valueOnly, value line, delimiter; null: "\n").
KVSHARED_API CStringA sprintrb1(const resbuf* rb, int dims = 3, int precision = -1, const char* delim = nullptr,
                                bool valueOnly = false);
// The same text into *out, whose buffer is kept: for callers that format many values in turn.
KVSHARED_API void sprintrb1into(CStringA* out, const resbuf* rb, int dims = 3, int precision = -1,
                                const char* delim = nullptr, bool valueOnly = false);
// Every element of the chain in text form, without a closing "5000".
KVSHARED_API CStringA sprintrb(const resbuf* chain, int dims = 3, int precision = -1, const char* delim = nullptr);
// The text of a value: a text record's own text, empty for no-value types and void runs, else the
// value's text (aligned integer widths when aligned is non-zero).
KVSHARED_API CString rbstring(const resbuf* rb, int aligned = 0);
// A text record's own pointer, else rbstring placed in *buffer.
KVSHARED_API const wchar_t* rbstring_ufq(CString* buffer, const resbuf* rb);
// The DXF lines of one value (a point one line per coordinate, a long binary cut into lines of
// 254); false when a one-line text is longer than maxLength, or for a null out.
KVSHARED_API bool rbstringa(CStringArray* out, const resbuf* rb, short code, int aligned, int maxLength);
