// Row-form helpers of the engine beside its exported operations.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include "rb.h"
#include "MoxelDwgTables.h"

namespace kvdwg {

// Forgets the key state of dxfpkval (counter, property tag, issued class and record keys); a caller
// keying rows that do not begin with a SECTION row (the DXF reader) calls it before the first row.
KVLIB_API void dxfpkvalReset();
// With own, dxfpkval and dxfpkvalReset work on this thread's key state of its own, made empty, until
// it is called without, which makes that state the process's, as keying on the process's leaves it:
// a read on a thread of its own keys its rows apart from every other read. The caller makes sure no
// other thread keys on the process's state meanwhile.
KVLIB_API void dxfpkvalOwn(bool own);
// The text of a value as a field of a joined cell of its group: an empty text stands as the line
// delimiter "\n", as the reader joins it, since an empty field reads as no value.
CString dxg_fieldtext(short code, const resbuf* value);
// Whether element k of a group list holds a value of its group: false, with the text in *text, when
// its cell (or the cell's field of a joined cell) is a text that is no number of a numeric group, which
// the value layer would turn into 0 (valueFitsGroup). Typed cells always fit.
bool dxg_elementfits(const dxg_resbufs* list, int k, CString* text);

} // namespace kvdwg
