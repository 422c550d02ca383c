// DXF text as the database holds it: the pairs as read (group code line and value line kept
// byte for byte, so that an unchanged drawing is written back identical), with the reader's
// checks and messages and the writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include "acstatus.h"

namespace kvrt {

struct DxfPair {
    int code = 0;
    std::string codeText; // the group code line as read
    std::string value;    // the value line as read, in the text's encoding
};

struct DxfText {
    std::vector<DxfPair> pairs;
    std::string eol = "\r\n";
    bool bom = false;      // a UTF-8 byte order mark began the file
    bool finalEol = true;  // the EOF line ended with a line end
};

// One DXF-in message; a read that meets an error stops there.
struct DxfMessage {
    std::string text;
    bool error = false;
};

// Reads ASCII DXF text. eOk, or the status of the first error (its message is the last one).
// Throws AcDbStandinFault(eInvalidDxfCode) for a group code line that is not a number.
Acad::ErrorStatus parseDxf(const std::string& bytes, DxfText& text, std::vector<DxfMessage>& messages);
// The text of the pairs, with the held line end.
std::string writeDxf(const DxfText& text);

// The value with surrounding blanks taken off (DXF pads numbers and codes).
std::string trimmed(const std::string& value);
// A group code line as the writer puts it: right-aligned in three columns.
std::string codeLine(int code);
// A hexadecimal handle; false when the text is not one.
bool parseHandle(const std::string& value, uint64_t& handle);
std::string handleText(uint64_t handle);

} // namespace kvrt
