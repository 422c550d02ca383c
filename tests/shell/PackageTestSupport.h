// Packages made by hand for the package tests: a header chain of the items a test chooses and
// member streams packed, raw or damaged, so that each fault can be shown in a small file.
#pragma once

#include <CiMoxelPackage.h>
#include <TestSupport.h>
#include <korvane.h>

#include <string>
#include <vector>

namespace pkgtest {

struct Header {
    std::vector<std::wstring> names;
    WORD format = kvPackageFormat;
    std::wstring startup;
    std::string key;
    std::string stamp = "2026-12-14 10:00:00";
    DWORD checksum = 0;
    std::vector<std::string> digests; // SHA-256 items; none for a package of an older writer
};

// The checksum a correct writer stores for these names, key, stamp and total.
DWORD checksumOf(const Header& h, uint32_t total);
// The header in its stored text form.
std::string headerBytes(const Header& h);
// A member as the packer stores it (32-bit count, then blocks).
std::string packedStream(const std::string& content);
// A member as raw blocks of the given contents, each stored as it is.
std::string rawStream(const std::vector<std::string>& blocks);
std::string sha256(const std::string& bytes);

// Bytes of a given length, compressible or not.
std::string textBytes(size_t n);
std::string noiseBytes(size_t n, unsigned seed);

// What ReadPackage answers, and the call that fills it in.
struct PackageRead {
    CStringArray names;
    CString startup;
    CStringA key, second, stamp;
    DWORD checksum = 0;
    uint32_t total = 0;
    bool from(const std::wstring& package)
    {
        return ReadPackage(package.c_str(), names, startup, key, second, stamp, checksum, total);
    }
};

// An empty folder "out\" made in the test's folder, with its trailing backslash.
std::wstring outFolder(const kvtest::TempFolder& dir);

// Names of the files a folder holds (no subfolders), sorted.
std::vector<std::wstring> filesIn(const std::wstring& folder);

} // namespace pkgtest
