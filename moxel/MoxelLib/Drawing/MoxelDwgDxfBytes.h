// A DXF file's bytes: one line, shared by the writers of the line form and of a grid's file, and a
// grid's whole file in a known encoding.
#pragma once

#include <string>

#include "kvafx.h"
#include "irbl.h"

namespace kvdwg {

// Appends the line in the encoding, then CR LF; false, with bytes as they were, when the encoding
// cannot hold one of its characters.
bool appendDxfLine(std::string* bytes, const wchar_t* text, int length, UINT encoding);

// dxfGridBytes in the given encoding, with the number of lines in *lines (when not null).
bool gridFileBytes(std::string* bytes, int* lines, const IRbl* rows, const IRbl* cols, UINT encoding);

} // namespace kvdwg
