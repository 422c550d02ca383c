// One DXF line into a file's bytes, shared by the writers of the line form and of a grid's file.
#pragma once

#include <string>

#include "kvafx.h"

namespace kvdwg {

// Appends the line in the encoding, then CR LF; false, with bytes as they were, when the encoding
// cannot hold one of its characters.
bool appendDxfLine(std::string* bytes, const wchar_t* text, int length, UINT encoding);

} // namespace kvdwg
