/*
 * Reads and verifies object files without libgit2's object store, and keeps a text record of files
 * found whole. readWhole brings a file into memory, looseMatches inflates it and compares the
 * hash, and factsOf gives the size and time by which a later change shows. loadChecked and
 * saveChecked move the record between its file and a map; both simply return when the file cannot
 * be opened.
 */
#include "GitLoose.h"

#include <zlib.h>

#include <cinttypes>
#include <climits>
#include <cstdio>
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
        // A read may return less than asked, so the next one goes on from there; zero bytes before
        // the end counts as a failure.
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
    // If no zero byte was inflated, end is either got itself, from the zero filling, or npos; both
    // fail end < got below.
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
        // At most 19 digits cannot overflow the 64-bit value, and the limit of 2^62 leaves room
        // for adding the header length.
        ok = type != GIT_OBJECT_INVALID && !digits.empty() && digits.size() <= 19 && *stop == '\0' &&
             digits.find_first_not_of("0123456789") == std::string::npos && value < (1ULL << 62);
        size = size_t(value);
    }
    // For "blob 1234" the zero byte is at 9, so the total is 9 + 1 + 1234 = 1244.
    size_t total = end + 1 + size;
    if (ok && got > total)
        ok = false;
    if (ok && zr != Z_STREAM_END) {
        out.resize(total + 1); // one byte more shows content beyond the stated size
        z.next_out = reinterpret_cast<Bytef*>(out.data() + got);
        z.avail_out = uInt(out.size() - got);
        zr = inflate(&z, Z_FINISH);
    }
    // zlib reports the end of the stream only after checking its checksum, so a truncated file
    // fails here; the exact count catches content shorter or longer than stated.
    ok = ok && zr == Z_STREAM_END && z.total_out == total;
    inflateEnd(&z);
    git_oid computed;
    return ok && git_odb_hash(&computed, out.data() + end + 1, size, type) == 0 && git_oid_equal(&computed, &id);
}

bool factsOf(const std::wstring& path, FileFacts* facts)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    facts->size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    facts->time = (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    return true;
}

std::wstring checkedRecord(git_repository* local)
{
    const std::string folder = git_repository_path(local);
    int n = MultiByteToWideChar(CP_UTF8, 0, folder.c_str(), -1, nullptr, 0);
    std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
    // n counts the terminating zero, which lands on the string's own terminator; n is 1 for an
    // empty path.
    if (n > 1)
        MultiByteToWideChar(CP_UTF8, 0, folder.c_str(), -1, wide.data(), n);
    return wide + L"kv-central-checked";
}

void loadChecked(const std::wstring& record, Checked* checked)
{
    FILE* in = _wfopen(record.c_str(), L"rb");
    if (!in)
        return;
    char hex[GIT_OID_HEXSZ + 1];
    FileFacts facts;
    // 40 characters and the terminator fill hex exactly. Reading stops at the first line that does
    // not parse and keeps the entries before it.
    while (fscanf(in, "%40s %" SCNu64 " %" SCNu64, hex, &facts.size, &facts.time) == 3)
        (*checked)[hex] = facts;
    fclose(in);
}

void saveChecked(const std::wstring& record, const Checked& checked)
{
    FILE* out = _wfopen(record.c_str(), L"wb");
    if (!out)
        return;
    for (const auto& [hex, facts] : checked)
        fprintf(out, "%s %" PRIu64 " %" PRIu64 "\n", hex.c_str(), facts.size, facts.time);
    fclose(out);
}

} // namespace gitloose
