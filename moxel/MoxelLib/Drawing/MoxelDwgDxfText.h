// The text encoding of DXF files: the rule the DXF reader decodes by and the writer encodes by. Used
// by the drawing agents beside the engine, hence exported.
#pragma once

#include <string>

#include "kvlibapi.h"
#include "kvafx.h"
#include "irbl.h"

namespace kvdwg {

// The code page a $DWGCODEPAGE name stands for (ANSI_1252, dos850, ISO8859-2, BIG5, ...); 1252 for
// an unknown or absent name.
KVLIB_API UINT dxfCodePage(const wchar_t* name);
// True for an $ACADVER up to release 2004 (AC1018), whose files store text in their code page.
KVLIB_API bool dxfLegacyRelease(const wchar_t* acadver);
// The encoding of a drawing's DXF text: the code page of dwgcodepage for a legacy release, else
// UTF-8 (CP_UTF8, also when acadver is absent). The DXF reader decodes by the same rule.
KVLIB_API UINT dxfEncoding(const wchar_t* acadver, const wchar_t* dwgcodepage);
// The same from the grid's header rows ($ACADVER, $DWGCODEPAGE); UTF-8 for a grid without them.
KVLIB_API UINT dxfTextEncoding(const IRbl* rows, const IRbl* cols);
// The bytes of a DXF file: every line in the encoding and ended by CR LF. A character that a code
// page cannot hold is written as \U+XXXX, as DXF readers expect (one beyond the basic plane as the
// escapes of its two halves); what no encoding holds (half of such a pair alone, or any character UTF-8
// is refused) is refused with a message naming its object (handle or header variable): false then,
// with bytes empty, so that nothing is written.
KVLIB_API bool dxfFileBytes(std::string* bytes, const CStringArray& lines, UINT encoding);
// Turns the \U+XXXX escapes of a text read from a file in a code page (UTF-8 text in and out) into
// their characters: those the writer makes, four upper-case hexadecimal digits of a character the code
// page cannot hold, so that a drawing read and written unchanged keeps its bytes; any other escape
// stays as it stands. Nothing for UTF-8 files, which need none. True when the text changed.
KVLIB_API bool dxfUnescape(std::string* utf8, UINT encoding);
// The bytes of the grid's DXF file: the lines CiMoxelDwgEngine::dataDxfLines gives, in the grid's
// encoding (dxfTextEncoding) as dxfFileBytes puts them, written straight into bytes with no string
// per line. False after reporting as those two do, with bytes empty.
KVLIB_API bool dxfGridBytes(std::string* bytes, const IRbl* rows, const IRbl* cols);

// The encoding of the lines update leaves in CiMoxelDwgEngine::m_asDXF (dxfTextEncoding of the rows it
// wrote); reset by clearData.
KVLIB_API extern UINT m_nDXFEncoding;

} // namespace kvdwg
