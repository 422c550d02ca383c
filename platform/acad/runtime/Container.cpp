// Packing and unpacking the stand-in DWG container.
#include "Container.h"
#include <zlib.h>
#include <cstring>

namespace {

// Wraps DXF text in a 40-byte little-endian header and a zlib stream, and takes such a container
// apart again. The writer appends the fields in the order in which the reader finds them at fixed
// offsets, so the two functions must change together. Reading checks the magic first, then the
// lengths and the stream, and the checksum of the text last, so that a mismatch there still leaves
// header and text filled.
constexpr char kMagic[8] = {'K', 'V', 'S', 'T', 'D', 'W', 'G', '1'};
constexpr size_t kFormatSize = 6;

void putLE(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back((char)((value >> (8 * i)) & 0xFF));
}

uint64_t getLE(const std::string& in, size_t at, int bytes)
{
    uint64_t value = 0;
    // Starts at the highest byte: the stored bytes 34 12 give 0x1234.
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | (unsigned char)in[at + i];
    return value;
}

uint32_t crcOf(const std::string& text)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    const unsigned char* data = reinterpret_cast<const unsigned char*>(text.data());
    size_t left = text.size();
    while (left > 0) {
        // zlib counts in 32 bits, so a long text goes through in pieces of at most 1 GiB, with the
        // running checksum carried along.
        uInt chunk = left > (1u << 30) ? (1u << 30) : (uInt)left;
        crc = crc32(crc, data, chunk);
        data += chunk;
        left -= chunk;
    }
    return (uint32_t)crc;
}

// Inflates exactly `length` bytes from the packed data; false when the stream is damaged or short.
bool inflateText(const char* packed, size_t packedLength, uint64_t length, std::string& text)
{
    // Guard against a header that claims more than a compressed stream can hold (zlib's ratio
    // is at most about 1032:1), so that a damaged length cannot ask for gigabytes.
    if (length / 1032 > packedLength + 1) return false;
    text.assign((size_t)length, '\0');
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed));
    z.avail_in = (uInt)packedLength;
    z.next_out = reinterpret_cast<Bytef*>(text.data());
    z.avail_out = (uInt)length;
    int rc = inflate(&z, Z_FINISH);
    // The stream must end, yield exactly the promised length and leave no input over, so trailing
    // bytes are refused too.
    bool ok = rc == Z_STREAM_END && z.total_out == length && z.avail_in == 0;
    inflateEnd(&z);
    return ok;
}

} // namespace

namespace kvrt {

std::string packContainer(const ContainerHeader& header, const std::string& dxf)
{
    // compressBound gives the worst case as room; compress2 then overwrites packedLength with the
    // size really used.
    uLongf packedLength = compressBound((uLong)dxf.size());
    std::string packed(packedLength, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedLength, reinterpret_cast<const Bytef*>(dxf.data()),
              (uLong)dxf.size(), Z_BEST_COMPRESSION);
    packed.resize(packedLength);
    std::string out = header.format.substr(0, kFormatSize);
    // Pads a short format name with blanks, so that the magic starts at offset 6.
    out.resize(kFormatSize, ' ');
    out.append(kMagic, sizeof kMagic);
    putLE(out, header.writerRelease, 2);
    putLE(out, header.thumbnail, 1);
    // Three zero bytes after offset 17 put the text length at offset 20.
    putLE(out, 0, 3);
    putLE(out, dxf.size(), 8);
    putLE(out, crcOf(dxf), 4);
    putLE(out, packed.size(), 8);
    return out + packed;
}

Unpack unpackContainer(const std::string& bytes, ContainerHeader& header, std::string& dxf)
{
    if (bytes.size() < kFormatSize + sizeof kMagic || memcmp(bytes.data() + kFormatSize, kMagic, sizeof kMagic) != 0)
        return Unpack::NotContainer;
    if (bytes.size() < kContainerHeaderSize) return Unpack::Truncated;
    header.format = bytes.substr(0, kFormatSize);
    header.writerRelease = (uint16_t)getLE(bytes, 14, 2);
    header.thumbnail = (uint8_t)getLE(bytes, 16, 1);
    header.textLength = getLE(bytes, 20, 8);
    header.crc = (uint32_t)getLE(bytes, 28, 4);
    header.packedLength = getLE(bytes, 32, 8);
    size_t available = bytes.size() - kContainerHeaderSize;
    // zlib's counters in inflateText are 32 bits wide, hence the upper limit on the text length.
    if (header.packedLength != available || header.textLength > UINT32_MAX) return Unpack::Truncated;
    if (!inflateText(bytes.data() + kContainerHeaderSize, available, header.textLength, dxf)) return Unpack::Truncated;
    return crcOf(dxf) == header.crc ? Unpack::Ok : Unpack::BadCrc;
}

} // namespace kvrt
