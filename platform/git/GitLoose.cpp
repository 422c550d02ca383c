#include "GitLoose.h"

#include <zlib.h>

#include <climits>
#include <cstdlib>

namespace gitloose {

bool readWhole(const std::wstring& path, std::string& bytes, DWORD& error)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart < LONG_MAX;
    if (ok) {
        bytes.resize(size_t(size.QuadPart));
        DWORD done = 0;
        for (size_t at = 0; ok && at < bytes.size(); at += done)
            ok = ReadFile(file, bytes.data() + at, DWORD(bytes.size() - at), &done, nullptr) && done > 0;
    }
    error = ok ? 0 : GetLastError();
    CloseHandle(file);
    return ok;
}

// Whether the bytes of a loose object file inflate to the object that id names.
bool looseMatches(const std::string& bytes, const git_oid& id)
{
    z_stream z{};
    if (bytes.size() > UINT_MAX || inflateInit(&z) != Z_OK)
        return false;
    // The header ("blob 1234" and a zero byte) comes first; it sizes the rest.
    std::string out(64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    int zr = inflate(&z, Z_NO_FLUSH);
    size_t got = out.size() - z.avail_out;
    size_t end = out.find('\0');
    size_t space = out.find(' ');
    bool ok = (zr == Z_OK || zr == Z_STREAM_END) && end < got && space < end;
    git_object_t type = GIT_OBJECT_INVALID;
    size_t size = 0;
    if (ok) {
        type = git_object_string2type(out.substr(0, space).c_str());
        std::string digits = out.substr(space + 1, end - space - 1);
        char* stop = nullptr;
        unsigned long long value = strtoull(digits.c_str(), &stop, 10);
        ok = type != GIT_OBJECT_INVALID && !digits.empty() && digits.size() <= 19 && *stop == '\0' &&
             digits.find_first_not_of("0123456789") == std::string::npos && value < (1ULL << 62);
        size = size_t(value);
    }
    size_t total = end + 1 + size;
    if (ok && got > total)
        ok = false;
    if (ok && zr != Z_STREAM_END) {
        out.resize(total + 1); // one byte more shows content beyond the stated size
        z.next_out = reinterpret_cast<Bytef*>(out.data() + got);
        z.avail_out = uInt(out.size() - got);
        zr = inflate(&z, Z_FINISH);
    }
    ok = ok && zr == Z_STREAM_END && z.total_out == total;
    inflateEnd(&z);
    git_oid computed;
    return ok && git_odb_hash(&computed, out.data() + end + 1, size, type) == 0 && git_oid_equal(&computed, &id);
}

} // namespace gitloose
