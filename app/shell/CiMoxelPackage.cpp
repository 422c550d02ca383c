// Package files: see CiMoxelPackage.h.
#include "CiMoxelPackage.h"

#include "CiCompress.h"

#include <korvane.h>
#include <bcrypt.h>
#include <memory>
#include <vector>

namespace {

// Every writer and reader of packages uses this key text for the enciphered header items; it hides
// them from a casual look, it is no protection.
const char kPackageCipherKey[] = "TKV";
const WORD kProgramVersion = 0x0320;
const UINT kHeaderBufferSize = 4096;
// Blocks of a member stream hold at most this many raw bytes (the packer's block size).
const unsigned kMaxBlockRaw = 48000;

CStringA narrow(const wchar_t* text)
{
    return CStringA(CW2A(text ? text : L""));
}

// The text of a header item (empty when missing).
CString textOf(const IRb& item)
{
    return item.isempty() ? CString() : item.operator CStringW();
}

CString nameAndExtension(const wchar_t* path)
{
    return fngetpbe(path, 6);
}

CString joinPath(const wchar_t* folder, const wchar_t* name)
{
    CString path(folder);
    if (!path.IsEmpty() && path.Right(1) != L"\\" && path.Right(1) != L"/" && path.Right(1) != L":")
        path += L"\\";
    return path + name;
}

void messageBox(const wchar_t* lead, const wchar_t* subject)
{
    AfxMessageBox(CString(lead) + subject + L".", MB_OK | MB_ICONEXCLAMATION);
}

CStringA garble(const CStringA& input, CGarbleMode mode)
{
    if (input.IsEmpty())
        return CStringA();
    CGarble g;
    g.SetKey(kPackageCipherKey);
    g.SetMode(mode);
    g.SetInput(input);
    CStringA out;
    if (!g.Garble())
        return CStringA();
    g.GetOutput(&out);
    return out;
}

// The bytes of a binary item, or empty for a missing item or one of another type.
CStringA binaryItem(const IRb& header, int code, int n = 1)
{
    IRb item = header.find(code, n);
    const resbuf* rb = item.m_rb;
    if (!rb || dxftypebasic(rb->type) != RTBINARY || rb->value.bin.len <= 0 || !rb->value.bin.data)
        return CStringA();
    return CStringA(rb->value.bin.data, rb->value.bin.len);
}

void appendBinary(IRb& header, int code, const CStringA& bytes)
{
    static const char none = 0;
    header.append(code, bytes.GetLength(), bytes.IsEmpty() ? &none : bytes.GetString(), 0);
}

// Reads the header chain at the file's position; the file is left at the first byte after it.
bool readHeader(CFile& file, IRb& header)
{
    bool whole = true;
    CArchive ar(&file, CArchive::load, kHeaderBufferSize);
    TRY {
        header.Serialize(ar);
    }
    CATCH_ALL(e) {
        e->Delete();
        whole = false;
    }
    END_CATCH_ALL
    TRY {
        ar.Close();
    }
    CATCH_ALL(e) {
        e->Delete();
        ar.Abort();
        whole = false;
    }
    END_CATCH_ALL
    return whole;
}

// The member names up to the first missing or empty one.
void memberNames(const IRb& header, CStringArray& names)
{
    names.RemoveAll();
    for (int n = 1;; ++n) {
        CString name = textOf(header.find(kvpkgMember, n));
        if (name.IsEmpty())
            break;
        names.Add(name);
    }
}

// The first member name that is no plain file name, or null when all are.
const wchar_t* unsafeName(const CStringArray& names)
{
    for (INT_PTR i = 0; i < names.GetSize(); ++i)
        if (!IsPlainMemberName(names[i]))
            return names[i];
    return nullptr;
}

bool readFile(const wchar_t* path, CFile& file)
{
    return file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary) != FALSE;
}

// Opens a package and reads its header chain; says so when the file cannot be opened.
bool openPackage(const wchar_t* package, CFile& file, IRb& header)
{
    if (!readFile(package, file)) {
        PrintError(CString(L"Could not open: ") + package + L".");
        return false;
    }
    readHeader(file, header);
    return true;
}

// SHA-256 of a whole file; false when it cannot be read.
bool hashFile(const wchar_t* path, BYTE digest[32])
{
    CFile file;
    if (!readFile(path, file))
        return false;
    CiMoxelSha256 sha;
    bool ok = sha.IsValid();
    std::vector<BYTE> buffer(1 << 16);
    TRY {
        while (ok) {
            UINT n = file.Read(buffer.data(), static_cast<UINT>(buffer.size()));
            if (n == 0)
                break;
            sha.Add(buffer.data(), n);
        }
    }
    CATCH_ALL(e) {
        e->Delete();
        ok = false;
    }
    END_CATCH_ALL
    file.Abort();
    return ok && sha.Finish(digest);
}

// Output file of an unpacked member that hashes every byte written to it.
class HashingFile : public CFile {
public:
    void Write(const void* lpBuf, UINT nCount) override
    {
        CFile::Write(lpBuf, nCount);
        m_sha.Add(lpBuf, nCount);
    }
    bool Finish(BYTE digest[32]) { return m_sha.Finish(digest); }

private:
    CiMoxelSha256 m_sha;
};

// Walks one counted member stream from the file's position without unpacking it: a count that the
// file does not hold, a block larger than the framing allows or than the first block, or a stored
// size above the raw size is damage. The file is put back where it was.
bool streamIsSound(CFile& file)
{
    ULONGLONG start = file.GetPosition();
    ULONGLONG length = file.GetLength();
    bool sound = false;
    TRY {
        uint32_t count = 0;
        if (file.Read(&count, 4) == 4 && start + 4 + count <= length) {
            uint32_t walked = 0;
            unsigned first = 0;
            sound = true;
            while (sound && walked < count) {
                uint16_t sizes[2] = {};
                if (count - walked < 4 || file.Read(sizes, 4) != 4) {
                    sound = false;
                    break;
                }
                unsigned raw = sizes[0], stored = sizes[1];
                if (first == 0)
                    first = raw;
                if (raw == 0 || raw > kMaxBlockRaw || raw > first || stored > raw || stored == 0 ||
                    count - walked - 4 < stored) {
                    sound = false;
                    break;
                }
                walked += 4 + stored;
                file.Seek(static_cast<LONGLONG>(stored), CFile::current);
            }
        }
    }
    CATCH_ALL(e) {
        e->Delete();
        sound = false;
    }
    END_CATCH_ALL
    file.Seek(static_cast<LONGLONG>(start), CFile::begin);
    return sound;
}

struct PendingMember {
    CString temp;        // the member unpacked beside its destination
    CString destination;
    CString displaced;   // the file that was at the destination, moved aside until every member is placed
    bool placed = false; // the member is at its destination
};

// Moves an unpacked member to its destination. A file already there is moved aside, not replaced,
// so that a later member that cannot be placed can still bring it back. A folder or a read-only
// file stays as it is and fails the member, as a replacing move would. Inside is the output folder
// with its trailing separator.
bool placeMember(const wchar_t* inside, PendingMember& p)
{
    DWORD attributes = GetFileAttributesW(p.destination);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
            return false;
        wchar_t aside[MAX_PATH] = {};
        if (!iAfxGetTempFileName(inside, L"~qvz", aside, MAX_PATH, L".tmp") || !MoveFileExW(p.destination, aside, 0))
            return false;
        p.displaced = aside;
    }
    p.placed = MoveFileExW(p.temp, p.destination, 0) != FALSE;
    return p.placed;
}

// Takes out every member, placed or not, last first, and puts back the files they displaced, so that
// the folder is as it was. A displaced file that cannot be put back keeps its temporary name: it is
// the user's, never deleted here.
void undoMembers(const std::vector<PendingMember>& pending)
{
    for (auto p = pending.rbegin(); p != pending.rend(); ++p) {
        DeleteFileW(p->placed ? p->destination : p->temp);
        if (!p->displaced.IsEmpty())
            MoveFileExW(p->displaced, p->destination, 0);
    }
}

} // namespace

// ---- Checksum and version --------------------------------------------------------------------------

CiMoxelPackageChecksum::CiMoxelPackageChecksum() : m_crc(0xEDB88320)
{
    m_crc.Reset(0xFFFFFFFF);
}

void CiMoxelPackageChecksum::AddText(const CStringA& text)
{
    if (!text.IsEmpty())
        m_crc.CalcCRC(text.GetString(), static_cast<DWORD>(text.GetLength()));
}

void CiMoxelPackageChecksum::AddText(const wchar_t* text)
{
    AddText(narrow(text));
}

void CiMoxelPackageChecksum::AddTotal(uint32_t total)
{
    BYTE bytes[4] = {static_cast<BYTE>(total), static_cast<BYTE>(total >> 8), static_cast<BYTE>(total >> 16),
                     static_cast<BYTE>(total >> 24)};
    m_crc.CalcCRC(bytes, 4);
}

CiMoxelPackageVersion PackageVersionCheck(WORD format)
{
    unsigned major = format >> 8, minor = format & 0xFF;
    if (major == 0)
        return CiMoxelPackageVersion::beta;
    unsigned ownMajor = kvPackageFormat >> 8, ownMinor = kvPackageFormat & 0xFF;
    if (major > ownMajor || (major == ownMajor && minor > ownMinor))
        return CiMoxelPackageVersion::newer;
    return CiMoxelPackageVersion::readable;
}

bool IsPlainMemberName(const wchar_t* name)
{
    if (!name || !*name)
        return false;
    CString n(name);
    if (n == L"." || n == L"..")
        return false;
    for (const wchar_t* p = name; *p; ++p)
        if (*p < 32 || wcschr(L"\\/:*?\"<>|", *p))
            return false;
    // Trailing dots and blanks are dropped by the file system, so "x." could name "x".
    wchar_t last = n[n.GetLength() - 1];
    if (last == L'.' || last == L' ')
        return false;
    // Device names stay devices whatever extension follows.
    CString base = n;
    int dot = base.Find(L'.');
    if (dot >= 0)
        base = base.Left(dot);
    base.TrimRight(L' ');
    base.MakeUpper();
    static const wchar_t* const devices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* d : devices)
        if (base == d)
            return false;
    if (base.GetLength() == 4 && (base.Left(3) == L"COM" || base.Left(3) == L"LPT") && base[3] >= L'0' && base[3] <= L'9')
        return false;
    return true;
}

CStringA PackageEncipher(const CStringA& text)
{
    return garble(text, CGarbleEncipher);
}

CStringA PackageDecipher(const CStringA& bytes)
{
    return garble(bytes, CGarbleDecipher);
}

// ---- SHA-256 ---------------------------------------------------------------------------------------

CiMoxelSha256::CiMoxelSha256()
{
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
        return;
    m_hAlg = alg;
    if (BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0) == 0)
        m_hHash = hash;
}

CiMoxelSha256::~CiMoxelSha256()
{
    if (m_hHash)
        BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(m_hHash));
    if (m_hAlg)
        BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(m_hAlg), 0);
}

void CiMoxelSha256::Add(const void* data, size_t size)
{
    const BYTE* p = static_cast<const BYTE*>(data);
    while (m_hHash && !m_bFailed && size > 0) {
        ULONG n = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
        if (BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(m_hHash), const_cast<PUCHAR>(p), n, 0) != 0)
            m_bFailed = true;
        p += n;
        size -= n;
    }
}

bool CiMoxelSha256::Finish(BYTE digest[32])
{
    if (!m_hHash || m_bFailed)
        return false;
    m_bFailed = true; // a finished hash takes nothing more
    return BCryptFinishHash(static_cast<BCRYPT_HASH_HANDLE>(m_hHash), digest, 32, 0) == 0;
}

// ---- Writing ---------------------------------------------------------------------------------------

bool WritePackage(const wchar_t* package, const CStringArray& members, const wchar_t* startup, const CStringA& key,
                  const CStringA& second, const CStringA& stamp, DWORD checksum)
{
    // The digests go into the header, which comes before the members: hash them first.
    std::vector<CStringA> digests;
    for (INT_PTR i = 0; i < members.GetSize(); ++i) {
        BYTE digest[32];
        CFileStatus status;
        if (!CFile::GetStatus(members[i], status) || status.m_size >= 0x80000000ull || !hashFile(members[i], digest)) {
            messageBox(L"Could not open: ", members[i]);
            return false;
        }
        digests.emplace_back(reinterpret_cast<const char*>(digest), 32);
    }

    CFile file;
    if (!file.Open(package, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) {
        messageBox(L"Could not create: ", package);
        return false;
    }

    IRb header;
    header.append(kvpkgVersionText, L"3.2", 0);
    header.append(kvpkgVersion, static_cast<int>(kProgramVersion), 0);
    header.append(kvpkgProduct, L"Korvane", 0);
    header.append(kvpkgType, L"qvz", 0);
    header.append(kvpkgFormat, static_cast<int>(kvPackageFormat), 0);
    CString startupName = startup && *startup ? nameAndExtension(startup) : CString();
    header.append(kvpkgStartup, startupName.GetString(), 0);
    CString stampText(stamp);
    header.append(kvpkgStamp, stampText.GetString(), 0);
    CStringA checksumText;
    checksumText.Format("%x", static_cast<unsigned>(checksum));
    appendBinary(header, kvpkgKey, PackageEncipher(key));
    appendBinary(header, kvpkgSecond, PackageEncipher(second));
    appendBinary(header, kvpkgChecksum, PackageEncipher(checksumText));
    for (const CStringA& d : digests)
        appendBinary(header, kvpkgDigest, d);
    for (INT_PTR i = 0; i < members.GetSize(); ++i) {
        CString name = nameAndExtension(members[i]);
        header.append(kvpkgMember, name.GetString(), 0);
    }

    bool ok = true;
    TRY {
        CArchive ar(&file, CArchive::store, kHeaderBufferSize);
        header.Serialize(ar);
        ar.Close();
    }
    CATCH_ALL(e) {
        e->Delete();
        ok = false;
    }
    END_CATCH_ALL
    if (!ok)
        messageBox(L"Could not compress: ", package);

    for (INT_PTR i = 0; ok && i < members.GetSize(); ++i) {
        PrintMessage(members[i], true, false, true);
        CFile member;
        if (!readFile(members[i], member)) {
            messageBox(L"Could not open: ", members[i]);
            ok = false;
            break;
        }
        int32_t result = -1;
        TRY {
            result = CompressBlocks(&file, &member, 1, static_cast<uint32_t>(member.GetLength()), true);
        }
        CATCH_ALL(e) {
            e->Delete();
            result = -1;
        }
        END_CATCH_ALL
        member.Abort();
        if (result == -1) {
            messageBox(L"Could not compress: ", package);
            ok = false;
        }
    }

    TRY {
        file.Close();
    }
    CATCH_ALL(e) {
        e->Delete();
        file.Abort();
        if (ok)
            messageBox(L"Could not compress: ", package);
        ok = false;
    }
    END_CATCH_ALL
    if (!ok)
        DeleteFileW(package);
    return ok;
}

// ---- Reading ---------------------------------------------------------------------------------------

bool ReadPackage(const wchar_t* package, CStringArray& members, CString& startup, CStringA& key, CStringA& second,
                 CStringA& stamp, DWORD& checksum, uint32_t& total)
{
    members.RemoveAll();
    startup.Empty();
    key.Empty();
    second.Empty();
    stamp.Empty();
    checksum = 0;
    total = 0;

    CFile file;
    IRb header;
    if (!openPackage(package, file, header))
        return false;
    std::vector<uint32_t> sizes;
    TRY {
        ListStreamSizes(&file, sizes);
    }
    CATCH_ALL(e) {
        e->Delete();
    }
    END_CATCH_ALL
    file.Abort();
    for (uint32_t s : sizes)
        total += s;

    if (header.isempty() || textOf(header.find(kvpkgType)).CompareNoCase(L"qvz") != 0) {
        PrintError(L"File not recognized as a Package file.");
        return false;
    }
    IRb format = header.find(kvpkgFormat);
    WORD version = format.isempty() ? 0 : static_cast<WORD>(format.operator int());
    switch (PackageVersionCheck(version)) {
    case CiMoxelPackageVersion::beta:
        PrintError(L"File is from a BETA version of Korvane and cannot be read.");
        return false;
    case CiMoxelPackageVersion::newer: {
        CString text;
        text.Format(L"File is from a newer version (%x.%x) of Korvane and cannot be read.", version >> 8, version & 0xFF);
        PrintError(text);
        return false;
    }
    case CiMoxelPackageVersion::readable:
        break;
    }

    memberNames(header, members);
    if (const wchar_t* bad = unsafeName(members)) {
        PrintError(CString(L"Cannot read package: the member name \"") + bad + L"\" is not a plain file name.");
        members.RemoveAll();
        return false;
    }
    startup = textOf(header.find(kvpkgStartup));
    if (!startup.IsEmpty() && !IsPlainMemberName(startup)) {
        PrintError(CString(L"Cannot read package: the startup name \"") + startup + L"\" is not a plain file name.");
        members.RemoveAll();
        startup.Empty();
        return false;
    }
    stamp = narrow(textOf(header.find(kvpkgStamp)));
    key = PackageDecipher(binaryItem(header, kvpkgKey));
    second = PackageDecipher(binaryItem(header, kvpkgSecond));
    CStringA checksumText = PackageDecipher(binaryItem(header, kvpkgChecksum));
    checksum = static_cast<DWORD>(strtoul(checksumText.GetString(), nullptr, 16));
    return members.GetSize() > 0;
}

// ---- Unpacking -------------------------------------------------------------------------------------

bool UnpackPackage(const wchar_t* package, const wchar_t* folder)
{
    CFile file;
    IRb header;
    if (!openPackage(package, file, header))
        return false;
    CStringArray names;
    memberNames(header, names);
    if (names.IsEmpty()) {
        file.Abort();
        PrintError(L"File not recognized as a Package file.");
        return false;
    }
    if (const wchar_t* bad = unsafeName(names)) {
        file.Abort();
        AfxMessageBox(CString(L"Cannot unpack package: the member name \"") + bad + L"\" is not a plain file name.",
                      MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // Packages from writers without digests are unpacked unchecked; a digest list that does not
    // match the members is damage.
    std::vector<CStringA> digests;
    for (int n = 1; header.bfind(kvpkgDigest, n); ++n)
        digests.push_back(binaryItem(header, kvpkgDigest, n));
    bool checked = !digests.empty();
    if (checked && digests.size() != static_cast<size_t>(names.GetSize())) {
        file.Abort();
        AfxMessageBox(CString(L"Cannot unpack package: the package file is corrupt (member list): ") + package + L".",
                      MB_OK | MB_ICONEXCLAMATION);
        return false;
    }

    // Temporary names are made by appending to this, so it must end in a separator: the dialog's
    // folder has none, and its temporaries would land beside the folder.
    const CString inside = joinPath(folder, L"");
    std::vector<PendingMember> pending;
    bool ok = true;
    for (INT_PTR i = 0; ok && i < names.GetSize(); ++i) {
        CString destination = joinPath(folder, names[i]);
        if (!streamIsSound(file)) {
            AfxMessageBox(CString(L"Cannot unpack package: the package file is corrupt (") + names[i] + L").",
                          MB_OK | MB_ICONEXCLAMATION);
            ok = false;
            break;
        }
        wchar_t temp[MAX_PATH] = {};
        HashingFile out;
        if (!iAfxGetTempFileName(inside, L"~qvz", temp, MAX_PATH, L".tmp") ||
            !out.Open(temp, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) {
            messageBox(L"Could not open: ", destination);
            ok = false;
            break;
        }
        pending.push_back({temp, destination, CString(), false});
        int32_t result = -1;
        TRY {
            result = CompressBlocks(&out, &file, -1, 0xFFFFFFFFu, false);
            out.Close();
        }
        CATCH_ALL(e) {
            e->Delete();
            out.Abort();
            result = -1;
        }
        END_CATCH_ALL
        if (result == -1) {
            messageBox(L"Could not write: ", destination);
            ok = false;
            break;
        }
        BYTE digest[32];
        if (checked && (!out.Finish(digest) || digests[i] != CStringA(reinterpret_cast<const char*>(digest), 32))) {
            AfxMessageBox(CString(L"Cannot unpack package: the package file is corrupt (") + names[i] +
                              L" does not match its checksum).",
                          MB_OK | MB_ICONEXCLAMATION);
            ok = false;
        }
    }
    file.Abort();

    // Every member is whole: only now do they take their destinations' places.
    for (size_t i = 0; ok && i < pending.size(); ++i) {
        if (!placeMember(inside, pending[i])) {
            messageBox(L"Could not open: ", pending[i].destination);
            ok = false;
        }
    }
    if (!ok) {
        undoMembers(pending);
        return false;
    }
    for (const PendingMember& p : pending)
        if (!p.displaced.IsEmpty())
            DeleteFileW(p.displaced);
    return true;
}
