// The stand-in DWG container: a fixed header naming the format and the writer, then the DXF text
// compressed with zlib (layout in ../README.md).
#pragma once

#include <cstdint>
#include <string>
#include "acstatus.h"

namespace kvrt {

constexpr size_t kContainerHeaderSize = 40;

struct ContainerHeader {
    std::string format;       // "AC1032", "AC1027", "AC1009"
    uint16_t writerRelease = 0;
    uint8_t thumbnail = 0;    // the update-thumbnail setting, which DXF does not carry
    uint64_t textLength = 0;
    uint32_t crc = 0;
    uint64_t packedLength = 0;
};

std::string packContainer(const ContainerHeader& header, const std::string& dxf);

enum class Unpack {
    Ok,
    NotContainer, // no container magic
    Truncated,    // shorter than its header says, or the compressed data does not inflate
    BadCrc        // the text inflated but its CRC differs (text is filled)
};
// Reads the header and inflates the text.
Unpack unpackContainer(const std::string& bytes, ContainerHeader& header, std::string& dxf);

} // namespace kvrt
