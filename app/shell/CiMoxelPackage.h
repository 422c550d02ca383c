// Package files (".qvz"): a header chain in the value text form naming the members, then each member
// as one counted stream of the block compressor. WritePackage, ReadPackage (header and sizes) and
// UnpackPackage serve the package dialogs; the caller computes and compares the checksum.
#pragma once

#include <kvafx.h>
#include <COXCRC32.h>
#include <cstdint>

// Header items, in the order they are written.
enum CiMoxelPackageItem : short {
    kvpkgVersionText = 1,     // program version text "3.2"
    kvpkgVersion = 70,        // program version number, major in the high byte
    kvpkgProduct = 3,         // product name
    kvpkgType = 2,            // document type word "qvz"
    kvpkgFormat = 71,         // package format version, major in the high byte
    kvpkgStartup = 4,         // name of the member to open after unpacking (empty for none)
    kvpkgStamp = 5,           // creation stamp
    kvpkgKey = 310,           // key text, enciphered
    kvpkgSecond = 311,        // second text, enciphered
    kvpkgChecksum = 313,      // checksum as "%x" text, enciphered
    kvpkgDigest = 314,        // SHA-256 of a member's bytes, one per member in member order (older readers skip it)
    kvpkgMember = 5005,       // member file name, one per member in member order
};

// Format version written and the newest one read.
constexpr WORD kvPackageFormat = 0x0101;

// The checksum register of a package (CRC-32 with the reflected polynomial 0xEDB88320, started at
// 0xFFFFFFFF, no final inversion), run over the member names, the key, the second text, the stamp
// and the total size.
class CiMoxelPackageChecksum {
public:
    CiMoxelPackageChecksum();
    // Adds the narrow (ANSI code page) form of a text.
    void AddText(const CStringA& text);
    void AddText(const wchar_t* text);
    // Adds the total size of all members as a 32-bit little-endian value.
    void AddTotal(uint32_t total);
    DWORD Value() const { return m_crc.GetCRC(); }

private:
    COXCRC32 m_crc;
};

// What the format version of a package allows.
enum class CiMoxelPackageVersion {
    readable, // this reader's version or an older one
    beta,     // major version 0
    newer,    // a later major version, or a later minor version of this one
};
CiMoxelPackageVersion PackageVersionCheck(WORD format);

// True for a member name that names a file in the output folder itself: not empty, no folder
// separator, drive or stream colon, not "." or "..", no control character, no device name.
bool IsPlainMemberName(const wchar_t* name);

// Writes the package: the header, then each member file packed. The checksum is the caller's (see
// CiMoxelPackageChecksum). On failure a message box says why, the partial package is deleted and
// the result is false.
bool WritePackage(const wchar_t* package, const CStringArray& members, const wchar_t* startup, const CStringA& key,
                  const CStringA& second, const CStringA& stamp, DWORD checksum);

// Reads the header and the members' sizes, not their contents. False after printing why (a
// package without members gives false without a message); the outputs are cleared first.
bool ReadPackage(const wchar_t* package, CStringArray& members, CString& startup, CStringA& key, CStringA& second,
                 CStringA& stamp, DWORD& checksum, uint32_t& total);

// Unpacks every member into the folder. Members are unpacked beside their destinations first and
// checked against their SHA-256 items; only when all of them are whole do they replace the
// destinations, so a damaged package writes nothing, and a member that cannot take its place takes
// out those placed before it and puts back the files they replaced. False after a message box says why.
bool UnpackPackage(const wchar_t* package, const wchar_t* folder);

// The text enciphered and deciphered with the built-in package key (empty stays empty).
CStringA PackageEncipher(const CStringA& text);
CStringA PackageDecipher(const CStringA& bytes);

// SHA-256 of bytes fed in pieces, through the system's cryptographic primitives.
class CiMoxelSha256 {
public:
    CiMoxelSha256();
    ~CiMoxelSha256();
    CiMoxelSha256(const CiMoxelSha256&) = delete;
    CiMoxelSha256& operator=(const CiMoxelSha256&) = delete;
    // False when the system has no SHA-256 provider.
    bool IsValid() const { return m_hHash != nullptr; }
    void Add(const void* data, size_t size);
    // The 32-byte digest; the object can take no more bytes afterwards.
    bool Finish(BYTE digest[32]);

private:
    void* m_hAlg = nullptr;
    void* m_hHash = nullptr;
    bool m_bFailed = false;
};
