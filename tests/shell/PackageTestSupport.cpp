/*
 * Builds package parts in memory for tests, so that a test can set each stored value itself, right
 * or wrong. A test fills a Header, may put the result of checksumOf into its checksum field, and
 * headerBytes then serializes the items through a memory file. Member streams are made separately,
 * either by the real block compressor or by hand as raw blocks, from repeatable text or noise.
 */
#include "PackageTestSupport.h"

#include <CiCompress.h>
#include <FolderNames.h>
#include <algorithm>

namespace pkgtest {

namespace {

std::string fromMemFile(CMemFile& file)
{
    ULONGLONG n = file.GetLength();
    std::string bytes(static_cast<size_t>(n), '\0');
    // Writing left the position at the end, so without this the read would start past the data.
    file.SeekToBegin();
    if (n)
        file.Read(bytes.data(), static_cast<UINT>(n));
    return bytes;
}

void appendBinary(IRb& header, int code, const std::string& bytes)
{
    // Gives append a valid pointer for an empty item, whose length is still passed as 0.
    static const char none = 0;
    header.append(code, static_cast<int>(bytes.size()), bytes.empty() ? &none : bytes.data(), 0);
}

} // namespace

DWORD checksumOf(const Header& h, uint32_t total)
{
    CiMoxelPackageChecksum sum;
    for (const std::wstring& n : h.names)
        sum.AddText(n.c_str());
    sum.AddText(CStringA(h.key.c_str()));
    // The empty text takes the place of item 311, which headerBytes also writes empty.
    sum.AddText(CStringA());
    sum.AddText(CStringA(h.stamp.c_str()));
    sum.AddTotal(total);
    return sum.Value();
}

std::string headerBytes(const Header& h)
{
    IRb header;
    header.append(1, L"3.2", 0);
    header.append(70, 0x320, 0);
    header.append(3, L"Korvane", 0);
    header.append(2, L"qvz", 0);
    header.append(71, static_cast<int>(h.format), 0);
    header.append(4, h.startup.c_str(), 0);
    header.append(5, std::wstring(h.stamp.begin(), h.stamp.end()).c_str(), 0);
    CStringA sum;
    // Stored as lower-case hex digits without padding, so 255 becomes "ff" before enciphering.
    sum.Format("%x", static_cast<unsigned>(h.checksum));
    CStringA key = PackageEncipher(CStringA(h.key.c_str()));
    CStringA check = PackageEncipher(sum);
    // The explicit length keeps any zero byte in the enciphered text from cutting it short.
    appendBinary(header, 310, std::string(key.GetString(), key.GetLength()));
    appendBinary(header, 311, std::string());
    appendBinary(header, 313, std::string(check.GetString(), check.GetLength()));
    for (const std::string& d : h.digests)
        appendBinary(header, 314, d);
    for (const std::wstring& n : h.names)
        header.append(5005, n.c_str(), 0);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        header.Serialize(ar);
        // Closing flushes the archive's buffer, so the file is complete before it is read back.
        ar.Close();
    }
    return fromMemFile(file);
}

std::string packedStream(const std::string& content)
{
    CMemFile in, out;
    if (!content.empty())
        in.Write(content.data(), static_cast<UINT>(content.size()));
    in.SeekToBegin();
    if (CompressBlocks(&out, &in, 1, static_cast<uint32_t>(content.size()), true) < 0)
        return std::string();
    return fromMemFile(out);
}

std::string rawStream(const std::vector<std::string>& blocks)
{
    std::string body;
    for (const std::string& b : blocks) {
        // Both sizes are equal because the block is stored unpacked; 16 bits limit a block to
        // 65535 bytes.
        uint16_t sizes[2] = {static_cast<uint16_t>(b.size()), static_cast<uint16_t>(b.size())};
        body.append(reinterpret_cast<const char*>(sizes), 4);
        body += b;
    }
    // The count includes the 4-byte block heads but not itself: blocks of 3 and 0 bytes give 7 + 4
    // = 11.
    uint32_t count = static_cast<uint32_t>(body.size());
    return std::string(reinterpret_cast<const char*>(&count), 4) + body;
}

std::string sha256(const std::string& bytes)
{
    CiMoxelSha256 sha;
    sha.Add(bytes.data(), bytes.size());
    BYTE digest[32] = {};
    sha.Finish(digest);
    return std::string(reinterpret_cast<const char*>(digest), 32);
}

std::string textBytes(size_t n)
{
    static const char words[] = "LINE\r\n  8\r\nWalls\r\n 10\r\n12.5\r\n 20\r\n-3.25\r\n";
    std::string s;
    while (s.size() < n)
        s += words;
    s.resize(n);
    return s;
}

std::string noiseBytes(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    // Adding 1 lets seed 0 start at 1, since a zero state would stay zero through every shift and
    // xor.
    unsigned x = seed * 2654435761u + 1;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 7);
    }
    return s;
}

std::wstring outFolder(const kvtest::TempFolder& dir)
{
    std::wstring out = dir / L"out\\";
    CreateDirectoryW(out.c_str(), nullptr);
    return out;
}

std::vector<std::wstring> filesIn(const std::wstring& folder)
{
    return kvtest::namesInFolder(folder, false);
}

} // namespace pkgtest
