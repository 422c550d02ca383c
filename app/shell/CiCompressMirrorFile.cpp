// The safe-save file: see CiCompressMirrorFile.h.
#include "CiCompressMirrorFile.h"

#include "CiBlockPacker.h"
#include "CiCompress.h"
#include "getfn.h"
#include "ifu.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr UINT kPiece = 4096;
constexpr UINT kWorkSize = 65500;
constexpr UINT kSaveFlags = CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive;

// Reads up to n bytes, as many as the file has.
UINT readSome(CFile& f, uint8_t* p, UINT n)
{
    UINT got = 0;
    while (got < n) {
        const UINT r = f.CFile::Read(p + got, n - got);
        if (r == 0)
            break;
        got += r;
    }
    return got;
}

// The target's creation time and DACL go to the mirror so that the replaced file keeps them.
void copyIdentity(const wchar_t* target, const wchar_t* mirror, HANDLE hMirror)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(target, GetFileExInfoStandard, &data))
        SetFileTime(hMirror, &data.ftCreationTime, nullptr, nullptr);
    DWORD needed = 0;
    GetFileSecurityW(target, DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    if (needed == 0)
        return;
    std::vector<BYTE> descriptor(needed);
    if (GetFileSecurityW(target, DACL_SECURITY_INFORMATION, descriptor.data(), needed, &needed))
        SetFileSecurityW(mirror, DACL_SECURITY_INFORMATION, descriptor.data());
}

} // namespace

CiCompressMirrorFile::CiCompressMirrorFile(uint16_t nBlockSize) : m_nBlockSize(nBlockSize)
{
    memset(m_buf, 0, sizeof m_buf);
    memset(m_packed, 0, sizeof m_packed);
}

CiCompressMirrorFile::~CiCompressMirrorFile()
{
    // Blocks still held were never asked for (no Flush or Close): the threads end without them.
    m_packer.reset();
    m_unpacker.reset();
    // The base closes an open handle; a mirror left by a save that never closed stays on disk and
    // the target keeps its old contents.
    m_strMirror.Empty();
}

void CiCompressMirrorFile::SetFilePath(LPCWSTR lpszNewName)
{
    if (!lpszNewName)
        AfxThrowInvalidArgException();
    CFile::SetFilePath(lpszNewName);
}

BOOL CiCompressMirrorFile::Open(LPCWSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    m_strMirror.Empty();
    m_bSaving = nOpenFlags == kSaveFlags;
    CFileStatus status;
    // A save replaces the whole file, so it goes to a mirror whatever the free space: the old
    // contents must survive a save that fails half-way (a full disk included). Without truncation
    // the caller means to keep the contents, which a mirror would drop.
    const bool replace = (nOpenFlags & modeCreate) && !(nOpenFlags & modeNoTruncate) && lpszFileName &&
                         CFile::GetStatus(lpszFileName, status) && !(status.m_attribute & FILE_ATTRIBUTE_DIRECTORY);
    if (!replace)
        return CFile::Open(lpszFileName, nOpenFlags, pError);

    wchar_t target[MAX_PATH], folder[MAX_PATH], mirror[MAX_PATH];
    const DWORD n = GetFullPathNameW(lpszFileName, MAX_PATH, target, nullptr);
    if (n == 0 || n >= MAX_PATH || !fngetpbecpy(folder, MAX_PATH, target, FN_FOLDER)[0] ||
        !iAfxGetTempFileName(folder, L"MFC", mirror, MAX_PATH, L".tmp")) {
        if (pError) {
            pError->m_cause = CFileException::badPath;
            pError->m_lOsError = ERROR_BAD_PATHNAME;
            pError->m_strFileName = lpszFileName;
        }
        return FALSE;
    }
    if (!CFile::Open(mirror, nOpenFlags, pError))
        return FALSE;
    m_strMirror = mirror;
    CFile::SetFilePath(target);
    copyIdentity(target, mirror, m_hFile);
    return TRUE;
}

void CiCompressMirrorFile::Write(const void* lpBuf, UINT nCount)
{
    if (nCount <= kPiece) {
        WriteBuffered(lpBuf, nCount);
        return;
    }
    const auto* p = static_cast<const uint8_t*>(lpBuf);
    for (UINT done = 0; done < nCount; done += kPiece)
        WriteBuffered(p + done, std::min(kPiece, nCount - done));
}

void CiCompressMirrorFile::WriteBuffered(const void* lpBuf, UINT nCount)
{
    if (lpBuf) {
        const auto* p = static_cast<const uint8_t*>(lpBuf);
        // Pieces of at most 4,096 bytes keep the buffer below a block plus one piece.
        while (nCount > 0) {
            const UINT take = std::min(nCount, kPiece);
            memcpy(m_buf + m_nFill, p, take);
            m_nFill += static_cast<int>(take);
            p += take;
            nCount -= take;
            if (m_nFill < m_nBlockSize)
                continue;
            if (!m_bCompress) {
                CFile::Write(m_buf, static_cast<UINT>(m_nFill));
                m_nFill = 0;
            } else if (m_nBlockSize == 0) {
                writeBlock(static_cast<UINT>(m_nFill));
            } else {
                // Blocks of exactly the block size: the reader takes a shorter one as the last, and
                // no block passes the compressor's limit.
                while (m_nFill >= m_nBlockSize)
                    writeBlock(m_nBlockSize);
            }
        }
        return;
    }
    // No bytes: force out what is buffered (the header, or the last block).
    if (!m_bCompress) {
        CFile::Write(m_buf, static_cast<UINT>(m_nFill));
        m_nFill = 0;
        return;
    }
    while (m_nBlockSize > 0 && m_nFill >= m_nBlockSize)
        writeBlock(m_nBlockSize);
    // A shorter block, or four zero bytes when the data ended on a block, marks the end.
    writeBlock(static_cast<UINT>(m_nFill));
    drainBlocks();
}

void CiCompressMirrorFile::writeBlock(UINT n)
{
    if (!m_packer)
        m_packer = std::make_unique<CiBlockPacker>(kWorkSize);
    if (!m_packer->CanPut())
        writePacked();
    m_packer->Put(m_buf, n);
    m_nFill -= static_cast<int>(n);
    memmove(m_buf, m_buf + n, static_cast<size_t>(m_nFill));
}

// Writes the oldest block given to the packer.
void CiCompressMirrorFile::writePacked()
{
    const CiBlockPacker::Block& block = m_packer->Take();
    const unsigned n = block.n;
    // A block the compressor refuses is stored raw, never dropped.
    const unsigned stored = std::min(block.result, n);
    const uint8_t sizes[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(stored),
                              static_cast<uint8_t>(stored >> 8)};
    CFile::Write(sizes, 4);
    CFile::Write(stored == n ? block.raw.data() : block.packed.data(), stored);
}

// Writes every block given to the packer, in order, and ends its threads.
void CiCompressMirrorFile::drainBlocks()
{
    if (!m_packer)
        return;
    while (!m_packer->Empty())
        writePacked();
    m_packer.reset();
}

void CiCompressMirrorFile::SetCompression(bool bOn, UINT nSizeKB)
{
    // Blocks packed so far belong before whatever comes under the new setting; blocks read ahead
    // were read under the old one.
    drainBlocks();
    dropReadAhead();
    m_bCompress = bOn;
    m_nBlockSize = static_cast<uint16_t>(nSizeKB * 1024);
}

// Reads the next block's sizes and bytes and gives them to the unpacker; a block that cannot be read
// whole goes as a bad one, and nothing is read after it or after the last block.
void CiCompressMirrorFile::readAhead()
{
    uint8_t sizes[4] = {};
    if (readSome(*this, sizes, 2) < 2 || (sizes[0] | sizes[1]) == 0) {
        m_bAheadEnd = true;
        return;
    }
    const UINT raw = sizes[0] | (sizes[1] << 8);
    UINT stored = 0;
    bool ok = readSome(*this, sizes + 2, 2) == 2;
    if (ok) {
        stored = sizes[2] | (sizes[3] << 8);
        ok = readSome(*this, m_packed, stored) == stored;
    }
    m_unpacker->PutPacked(m_packed, ok ? stored : 0, raw, !ok);
    m_aheadBytes.push_back(4 + stored);
    m_bAheadEnd = !ok || raw < m_nBlockSize;
}

// Gives the file bytes of the blocks read ahead and not taken back to the file.
void CiCompressMirrorFile::dropReadAhead()
{
    if (!m_unpacker)
        return;
    m_unpacker.reset();
    UINT ahead = 0;
    for (UINT n : m_aheadBytes)
        ahead += n;
    m_aheadBytes.clear();
    m_bAheadEnd = false;
    if (ahead > 0)
        CFile::Seek(-static_cast<LONGLONG>(ahead), CFile::current);
}

bool CiCompressMirrorFile::readBlock()
{
    // Unread bytes move to the front when the next block would not fit behind them.
    const UINT most = m_bCompress ? 65535u : m_nBlockSize;
    if (static_cast<size_t>(m_nFill) + most > sizeof m_buf && m_nPos > 0) {
        memmove(m_buf, m_buf + m_nPos, static_cast<size_t>(m_nFill - m_nPos));
        m_nFill -= m_nPos;
        m_nPos = 0;
    }
    if (!m_bCompress) {
        const UINT want = std::min<UINT>(m_nBlockSize, static_cast<UINT>(sizeof m_buf - m_nFill));
        const UINT got = readSome(*this, m_buf + m_nFill, want);
        if (got < want)
            m_bEof = true;
        m_nFill += static_cast<int>(got);
        return true;
    }
    if (!m_unpacker) {
        m_unpacker = std::make_unique<CiBlockPacker>(kWorkSize, 0, true);
        m_bAheadEnd = false;
    }
    while (!m_bAheadEnd && m_unpacker->CanPut())
        readAhead();
    if (m_unpacker->Empty()) {
        m_bEof = true;
        return true;
    }
    const CiBlockPacker::Block& block = m_unpacker->Take();
    m_aheadBytes.erase(m_aheadBytes.begin());
    const UINT raw = block.n;
    if (block.result != raw || static_cast<size_t>(m_nFill) + raw > sizeof m_buf) {
        m_bEof = true;
        return false;
    }
    memcpy(m_buf + m_nFill, block.raw.data(), raw);
    m_nFill += static_cast<int>(raw);
    if (raw < m_nBlockSize)
        m_bEof = true;
    // The next blocks unpack while this one is read.
    while (!m_bAheadEnd && m_unpacker->CanPut())
        readAhead();
    return true;
}

UINT CiCompressMirrorFile::Read(void* lpBuf, UINT nCount)
{
    if (!m_bEof && static_cast<uint64_t>(m_nPos) + nCount > static_cast<uint64_t>(m_nFill) && !readBlock())
        return 0;
    const UINT available = static_cast<UINT>(m_nFill - m_nPos);
    if (nCount > available) {
        memcpy(lpBuf, m_buf + m_nPos, available);
        m_nPos += static_cast<int>(available);
        return available;
    }
    memcpy(lpBuf, m_buf + m_nPos, nCount);
    m_nPos += static_cast<int>(nCount);
    if (m_nBlockSize > 0 && m_nPos >= m_nBlockSize) {
        m_nFill -= m_nBlockSize;
        m_nPos -= m_nBlockSize;
        memmove(m_buf, m_buf + m_nBlockSize, static_cast<size_t>(m_nFill));
    }
    return nCount;
}

void CiCompressMirrorFile::Flush()
{
    if (m_bSaving) {
        Write(nullptr, 0);
        CFile::Flush();
        return;
    }
    dropReadAhead();
    const int ahead = m_nFill - m_nPos;
    if (ahead > 0)
        CFile::Seek(-static_cast<LONGLONG>(ahead), CFile::current);
    m_nFill = 0;
    m_nPos = 0;
    m_bEof = false;
}

void CiCompressMirrorFile::removeMirror()
{
    if (!m_strMirror.IsEmpty())
        DeleteFileW(m_strMirror);
    m_strMirror.Empty();
}

void CiCompressMirrorFile::Abort()
{
    m_packer.reset();
    m_unpacker.reset();
    CFile::Abort();
    removeMirror();
}

void CiCompressMirrorFile::Close()
{
    if (m_strMirror.IsEmpty()) {
        drainBlocks();
        m_unpacker.reset();
        m_aheadBytes.clear();
        CFile::Close();
        return;
    }
    try {
        drainBlocks();
        // The new contents reach the disk before they take the target's place.
        if (m_hFile != INVALID_HANDLE_VALUE)
            FlushFileBuffers(m_hFile);
        CFile::Close();
    } catch (CException*) {
        removeMirror();
        throw;
    }
    // One rename within the folder puts the new file in place; the old one stays until then. The
    // mirror already carries the target's creation time and DACL.
    const CString target = m_strFileName;
    if (MoveFileExW(m_strMirror, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        m_strMirror.Empty();
        return;
    }
    const DWORD error = GetLastError();
    removeMirror();
    AfxThrowFileException(CFileException::OsErrorToException(static_cast<LONG>(error)), static_cast<LONG>(error),
        target);
}
