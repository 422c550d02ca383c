// CFile, CMemFile and CStdioFile.
#include "kvafx.h"
#include <errno.h>
#include <io.h>
#include <share.h>

// Offers one file interface over three stores: a Win32 handle, a growable memory block and a C
// stream. Open reports failure by returning FALSE and filling an optional CFileException, and the
// constructors that take a name turn that into a throw; failed transfers and seeks throw. In CFile
// and CStdioFile, m_bCloseOnDelete tells the destructor whether to close what the object holds,
// while CMemFile uses m_bAutoDelete to record whether it owns its block. CStdioFile also keeps the
// handle beneath its stream in m_hFile, so buffered data has to be flushed before that handle is
// asked for the size.
IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CMemFile, CFile)
IMPLEMENT_DYNAMIC(CStdioFile, CFile)

namespace {

[[noreturn]] void throwLastError(const CString& name)
{
    // The code is fetched before anything else in here, since later calls may overwrite it.
    DWORD e = GetLastError();
    AfxThrowFileException(CFileException::OsErrorToException((LONG)e), (LONG)e, name);
}

CString fullPath(LPCWSTR name)
{
    wchar_t buffer[MAX_PATH * 4];
    DWORD n = GetFullPathNameW(name, _countof(buffer), buffer, nullptr);
    // On success the result is the length without the terminator; when the buffer is too small it
    // is the size needed. Both that case and 0 mean there is no usable path, so the name is kept
    // as given.
    if (n == 0 || n >= _countof(buffer)) return CString(name);
    return CString(buffer, (int)n);
}

} // namespace

CFile::CFile() : m_hFile(INVALID_HANDLE_VALUE), m_bCloseOnDelete(FALSE) {}

// The caller keeps ownership: the destructor leaves this handle open, although an explicit Close
// or Abort still closes it.
CFile::CFile(HANDLE hFile) : m_hFile(hFile), m_bCloseOnDelete(FALSE) {}

CFile::CFile(LPCWSTR lpszFileName, UINT nOpenFlags) : m_hFile(INVALID_HANDLE_VALUE), m_bCloseOnDelete(FALSE)
{
    CFileException e;
    // The local exception only collects the details; the one thrown is a new heap object made from
    // them.
    if (!Open(lpszFileName, nOpenFlags, &e)) AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

CFile::~CFile()
{
    // Abort is used because it ignores a failed close, whereas Close would throw out of a
    // destructor.
    if (m_hFile != INVALID_HANDLE_VALUE && m_bCloseOnDelete) Abort();
}

BOOL CFile::Open(LPCWSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    if (m_hFile != INVALID_HANDLE_VALUE) Abort();
    m_strFileName = lpszFileName ? fullPath(lpszFileName) : CString();
    DWORD access;
    // The access mode is one value held in the low two bits, so it is compared as a whole and not
    // tested flag by flag.
    switch (nOpenFlags & 3) {
    case modeRead: access = GENERIC_READ; break;
    case modeWrite: access = GENERIC_WRITE; break;
    default: access = GENERIC_READ | GENERIC_WRITE; break;
    }
    DWORD share;
    switch (nOpenFlags & 0x70) {
    case shareExclusive: share = 0; break;
    case shareDenyWrite: share = FILE_SHARE_READ; break;
    case shareDenyRead: share = FILE_SHARE_WRITE; break;
    case shareDenyNone: share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE; break;
    default: share = 0; break; // compatibility mode: exclusive
    }
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, (nOpenFlags & modeNoInherit) == 0};
    DWORD create;
    // modeCreate alone empties an existing file, and with modeNoTruncate it keeps the contents.
    // Without modeCreate the file must already exist, and modeNoTruncate has no effect.
    if (nOpenFlags & modeCreate) create = (nOpenFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
    else create = OPEN_EXISTING;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (nOpenFlags & osNoBuffer) attributes |= FILE_FLAG_NO_BUFFERING;
    if (nOpenFlags & osWriteThrough) attributes |= FILE_FLAG_WRITE_THROUGH;
    if (nOpenFlags & osRandomAccess) attributes |= FILE_FLAG_RANDOM_ACCESS;
    if (nOpenFlags & osSequentialScan) attributes |= FILE_FLAG_SEQUENTIAL_SCAN;
    HANDLE h = lpszFileName ? CreateFileW(lpszFileName, access, share, &sa, create, attributes, nullptr) : INVALID_HANDLE_VALUE;
    if (h == INVALID_HANDLE_VALUE) {
        // A null name does not reach CreateFileW, so there is no last error to read; the code
        // chosen here maps to badPath.
        DWORD err = lpszFileName ? GetLastError() : ERROR_INVALID_NAME;
        if (pError) {
            pError->m_lOsError = (LONG)err;
            pError->m_cause = CFileException::OsErrorToException((LONG)err);
            pError->m_strFileName = lpszFileName;
        }
        return FALSE;
    }
    // The handle is stored only on success. After a failure the object stays closed, though
    // m_strFileName already holds the new name.
    m_hFile = h;
    m_bCloseOnDelete = TRUE;
    return TRUE;
}

void CFile::Close()
{
    BOOL ok = TRUE;
    if (m_hFile != INVALID_HANDLE_VALUE) ok = CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
    m_bCloseOnDelete = FALSE;
    // The members are reset before the throw, so the destructor does not close the same handle
    // again.
    if (!ok) throwLastError(m_strFileName);
}

void CFile::Abort()
{
    if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
    m_bCloseOnDelete = FALSE;
}

// Reading at the end of the file is not an error: it returns 0, and a count below nCount is how
// callers notice the end.
UINT CFile::Read(void* lpBuf, UINT nCount)
{
    if (nCount == 0) return 0;
    DWORD got = 0;
    if (!ReadFile(m_hFile, lpBuf, nCount, &got, nullptr)) throwLastError(m_strFileName);
    return got;
}

void CFile::Write(const void* lpBuf, UINT nCount)
{
    if (nCount == 0) return;
    DWORD written = 0;
    if (!WriteFile(m_hFile, lpBuf, nCount, &written, nullptr)) throwLastError(m_strFileName);
    // A short write comes without a system error, so -1 is passed and the message leaves out the
    // system text.
    if (written != nCount) AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
}

void CFile::Flush()
{
    if (m_hFile != INVALID_HANDLE_VALUE && !FlushFileBuffers(m_hFile)) throwLastError(m_strFileName);
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom)
{
    LARGE_INTEGER distance, position;
    distance.QuadPart = lOff;
    // nFrom goes to Windows unchanged, so begin, current and end must keep the values of
    // FILE_BEGIN, FILE_CURRENT and FILE_END.
    if (!SetFilePointerEx(m_hFile, distance, &position, nFrom)) throwLastError(m_strFileName);
    return (ULONGLONG)position.QuadPart;
}

ULONGLONG CFile::GetLength() const
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_hFile, &size)) throwLastError(m_strFileName);
    return (ULONGLONG)size.QuadPart;
}

void CFile::SetLength(ULONGLONG dwNewLen)
{
    ULONGLONG keep = GetPosition();
    Seek((LONGLONG)dwNewLen, begin);
    if (!SetEndOfFile(m_hFile)) throwLastError(m_strFileName);
    // The old position is restored only if it still lies inside the file. From position 100, a new
    // length of 500 returns to 100, while a length of 40 leaves the position at 40.
    if (keep < dwNewLen) Seek((LONGLONG)keep, begin);
}

ULONGLONG CFile::GetPosition() const
{
    LARGE_INTEGER zero = {}, position;
    if (!SetFilePointerEx(m_hFile, zero, &position, FILE_CURRENT)) throwLastError(m_strFileName);
    return (ULONGLONG)position.QuadPart;
}

// The caller owns the returned object, which closes its own handle. Both handles share one file
// pointer, so reading or seeking through one moves the other.
CFile* CFile::Duplicate() const
{
    HANDLE h;
    if (!DuplicateHandle(GetCurrentProcess(), m_hFile, GetCurrentProcess(), &h, 0, FALSE, DUPLICATE_SAME_ACCESS))
        throwLastError(m_strFileName);
    CFile* f = new CFile(h);
    f->m_bCloseOnDelete = TRUE;
    f->m_strFileName = m_strFileName;
    return f;
}

void CFile::LockRange(ULONGLONG dwPos, ULONGLONG dwCount)
{
    // The call takes each 64-bit value as two halves: 0x100000010 is passed as low 0x10 and high
    // 1.
    if (!::LockFile(m_hFile, (DWORD)dwPos, (DWORD)(dwPos >> 32), (DWORD)dwCount, (DWORD)(dwCount >> 32)))
        throwLastError(m_strFileName);
}

void CFile::UnlockRange(ULONGLONG dwPos, ULONGLONG dwCount)
{
    if (!::UnlockFile(m_hFile, (DWORD)dwPos, (DWORD)(dwPos >> 32), (DWORD)dwCount, (DWORD)(dwCount >> 32)))
        throwLastError(m_strFileName);
}

CString CFile::GetFilePath() const { return m_strFileName; }

CString CFile::GetFileName() const
{
    int slash = m_strFileName.ReverseFind(L'\\');
    int slash2 = m_strFileName.ReverseFind(L'/');
    if (slash2 > slash) slash = slash2;
    // A colon counts only when there is no slash, so "C:notes.txt" gives "notes.txt". With no
    // separator at all slash is -1, and Mid(0) returns the whole name.
    if (slash < 0) slash = m_strFileName.ReverseFind(L':');
    return m_strFileName.Mid(slash + 1);
}

CString CFile::GetFileTitle() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind(L'.');
    // Only the last extension goes, so "a.tar.gz" gives "a.tar". A dot in first place is not an
    // extension, and ".profile" stays whole.
    return dot > 0 ? name.Left(dot) : name;
}

void CFile::SetFilePath(LPCWSTR lpszNewName) { m_strFileName = lpszNewName; }

namespace {

void fillStatus(const WIN32_FILE_ATTRIBUTE_DATA& d, const CString& name, CFileStatus& s)
{
    s.m_size = ((ULONGLONG)d.nFileSizeHigh << 32) | d.nFileSizeLow;
    // Only the low eight attribute bits are kept, so higher ones such as FILE_ATTRIBUTE_COMPRESSED
    // are dropped.
    s.m_attribute = (BYTE)d.dwFileAttributes;
    auto toTime = [](const FILETIME& ft) {
        // A zero FILETIME means that the file system recorded no such time.
        if (ft.dwLowDateTime == 0 && ft.dwHighDateTime == 0) return CTime();
        ULONGLONG v = ((ULONGLONG)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
        // FILETIME counts 100-nanosecond ticks from 1601 and __time64_t counts seconds from 1970.
        // The value 116444736010000000 therefore becomes 1.
        return CTime((__time64_t)((v - 116444736000000000ULL) / 10000000ULL));
    };
    s.m_ctime = toTime(d.ftCreationTime);
    s.m_atime = toTime(d.ftLastAccessTime);
    s.m_mtime = toTime(d.ftLastWriteTime);
    lstrcpynW(s.m_szFullName, name, MAX_PATH);
}

} // namespace

BOOL PASCAL CFile::GetStatus(LPCWSTR lpszFileName, CFileStatus& rStatus)
{
    // Clearing first means a failed call leaves a blank record, not the previous file's data.
    rStatus = CFileStatus{};
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!lpszFileName || !GetFileAttributesExW(lpszFileName, GetFileExInfoStandard, &d)) return FALSE;
    fillStatus(d, fullPath(lpszFileName), rStatus);
    return TRUE;
}

void PASCAL CFile::Rename(LPCWSTR lpszOldName, LPCWSTR lpszNewName)
{
    // MoveFileW does not replace an existing file, so a new name already in use ends in a throw.
    if (!MoveFileW(lpszOldName, lpszNewName)) throwLastError(lpszOldName);
}

void PASCAL CFile::Remove(LPCWSTR lpszFileName)
{
    if (!DeleteFileW(lpszFileName)) throwLastError(lpszFileName);
}

// ---------------------------------------------------------------------------------------------

CMemFile::CMemFile(UINT nGrowBytes)
    : m_nGrowBytes(nGrowBytes), m_nPosition(0), m_nBufferSize(0), m_nFileSize(0), m_lpBuffer(nullptr), m_bAutoDelete(TRUE)
{
}

CMemFile::CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes)
    : m_nGrowBytes(0), m_nPosition(0), m_nBufferSize(0), m_nFileSize(0), m_lpBuffer(nullptr), m_bAutoDelete(FALSE)
{
    Attach(lpBuffer, nBufferSize, nGrowBytes);
}

CMemFile::~CMemFile()
{
    if (m_lpBuffer && m_bAutoDelete) free(m_lpBuffer);
}

void CMemFile::Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes)
{
    // A block owned from earlier use is released here; one that was attached is left to its owner.
    if (m_lpBuffer && m_bAutoDelete) free(m_lpBuffer);
    m_lpBuffer = lpBuffer;
    m_nBufferSize = nBufferSize;
    m_nGrowBytes = nGrowBytes;
    m_nPosition = 0;
    // A growable block starts empty (it is a work area); a fixed one holds its data.
    m_nFileSize = nGrowBytes == 0 ? nBufferSize : 0;
    // The new block still belongs to the caller. That changes only when GrowFile replaces it with
    // one of its own.
    m_bAutoDelete = FALSE;
}

// Hands over the block without freeing it. One that GrowFile allocated must be released with free,
// and the length has to be read beforehand because it is reset here.
BYTE* CMemFile::Detach()
{
    BYTE* p = m_lpBuffer;
    m_lpBuffer = nullptr;
    m_nBufferSize = m_nFileSize = m_nPosition = 0;
    return p;
}

BOOL CMemFile::Open(LPCWSTR, UINT, CFileException* pError)
{
    if (pError) pError->m_cause = CFileException::genericException;
    return FALSE; // a memory file has no name to open
}

// An owned block is freed together with its contents, so data that is still needed must be taken
// out with Detach first.
void CMemFile::Close()
{
    if (m_lpBuffer && m_bAutoDelete) free(m_lpBuffer);
    m_lpBuffer = nullptr;
    m_nBufferSize = m_nFileSize = m_nPosition = 0;
}

void CMemFile::Abort() { Close(); }

void CMemFile::GrowFile(SIZE_T dwNewLen)
{
    if (dwNewLen <= m_nBufferSize) return;
    // A grow size of 0 marks a block of fixed size.
    if (m_nGrowBytes == 0) AfxThrowMemoryException();
    // Grow by at least half the buffer (in whole steps), so that long runs of writes stay linear.
    SIZE_T step = m_nBufferSize / 2 > m_nGrowBytes ? m_nBufferSize / 2 / m_nGrowBytes * m_nGrowBytes : m_nGrowBytes;
    // With a buffer of 10000 bytes and a grow size of 1024, half the buffer rounds down to a step
    // of 4096, and a request for 10001 bytes gives 14096.
    SIZE_T size = m_nBufferSize;
    while (size < dwNewLen) size += step;
    // An attached block is not ours to realloc, so its data moves to a new one. The caller still
    // has to release the old block, which later writes no longer reach.
    BYTE* p = static_cast<BYTE*>(m_bAutoDelete ? realloc(m_lpBuffer, size) : malloc(size));
    // m_lpBuffer has not been changed yet, and a failed realloc leaves its block alone, so the
    // contents survive this throw.
    if (!p) AfxThrowMemoryException();
    if (!m_bAutoDelete && m_lpBuffer) memcpy(p, m_lpBuffer, m_nFileSize);
    m_lpBuffer = p;
    m_nBufferSize = size;
    m_bAutoDelete = TRUE;
}

UINT CMemFile::Read(void* lpBuf, UINT nCount)
{
    // Seek may leave the position past the end; without this test the unsigned subtraction below
    // would wrap to a huge count.
    if (m_nPosition >= m_nFileSize || nCount == 0) return 0;
    SIZE_T n = m_nFileSize - m_nPosition;
    if (n > nCount) n = nCount;
    memcpy(lpBuf, m_lpBuffer + m_nPosition, n);
    m_nPosition += n;
    return (UINT)n;
}

void CMemFile::Write(const void* lpBuf, UINT nCount)
{
    if (nCount == 0) return;
    SIZE_T end = m_nPosition + nCount;
    // The sum is smaller than the position only if it has overflowed.
    if (end < m_nPosition) AfxThrowFileException(CFileException::diskFull);
    GrowFile(end);
    memcpy(m_lpBuffer + m_nPosition, lpBuf, nCount);
    m_nPosition = end;
    // Overwriting bytes inside the file leaves its length alone.
    if (end > m_nFileSize) m_nFileSize = end;
}

// With a length of 100, an offset of -30 from the end gives 70. A position past the end is
// accepted, and the buffer grows only when something is written.
ULONGLONG CMemFile::Seek(LONGLONG lOff, UINT nFrom)
{
    LONGLONG base = nFrom == begin ? 0 : nFrom == current ? (LONGLONG)m_nPosition : (LONGLONG)m_nFileSize;
    LONGLONG pos = base + lOff;
    if (pos < 0) AfxThrowFileException(CFileException::badSeek);
    m_nPosition = (SIZE_T)pos;
    return (ULONGLONG)pos;
}

void CMemFile::SetLength(ULONGLONG dwNewLen)
{
    GrowFile((SIZE_T)dwNewLen);
    // New bytes read as zero. Shrinking keeps the buffer at its size, so writing again up to that
    // size needs no allocation.
    if (dwNewLen > m_nFileSize) memset(m_lpBuffer + m_nFileSize, 0, (SIZE_T)dwNewLen - m_nFileSize);
    m_nFileSize = (SIZE_T)dwNewLen;
    if (m_nPosition > m_nFileSize) m_nPosition = m_nFileSize;
}

CFile* CMemFile::Duplicate() const { AfxThrowNotSupportedException(); }
void CMemFile::LockRange(ULONGLONG, ULONGLONG) { AfxThrowNotSupportedException(); }
void CMemFile::UnlockRange(ULONGLONG, ULONGLONG) { AfxThrowNotSupportedException(); }

// ---------------------------------------------------------------------------------------------

CStdioFile::CStdioFile() : m_pStream(nullptr) {}

CStdioFile::CStdioFile(FILE* pOpenStream) : m_pStream(pOpenStream)
{
    m_hFile = pOpenStream ? (HANDLE)_get_osfhandle(_fileno(pOpenStream)) : INVALID_HANDLE_VALUE;
    // The object takes over the caller's stream and closes it on destruction.
    m_bCloseOnDelete = pOpenStream != nullptr;
}

CStdioFile::CStdioFile(LPCWSTR lpszFileName, UINT nOpenFlags) : m_pStream(nullptr)
{
    CFileException e;
    if (!Open(lpszFileName, nOpenFlags, &e)) AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

CStdioFile::~CStdioFile()
{
    // Abort also resets m_hFile; otherwise the CFile destructor would close a handle that fclose
    // has already closed.
    if (m_pStream && m_bCloseOnDelete) Abort();
}

BOOL CStdioFile::Open(LPCWSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    if (m_pStream) Abort();
    m_strFileName = lpszFileName ? fullPath(lpszFileName) : CString();
    CString mode;
    if (nOpenFlags & modeCreate) mode = (nOpenFlags & modeNoTruncate) ? L"a" : L"w";
    else if (nOpenFlags & modeWrite) mode = L"a";
    else mode = L"r";
    // '+' where the C run-time mode and the requested access differ.
    if ((mode[0] == L'r' && (nOpenFlags & modeReadWrite)) || (mode[0] != L'r' && !(nOpenFlags & modeWrite)))
        mode += L"+";
    // Text is the default, so modeCreate with modeWrite gives "wt", and typeUtf8 turns that into
    // "wt, ccs=UTF-8".
    mode += (nOpenFlags & typeBinary) ? L"b" : L"t";
    if (nOpenFlags & typeUtf8) mode += L", ccs=UTF-8";
    else if (nOpenFlags & typeUnicode) mode += L", ccs=UNICODE";
    // Without a share flag others may open the file too, whereas CFile::Open then takes it
    // exclusively.
    int shflag = _SH_DENYNO;
    switch (nOpenFlags & 0x70) {
    case shareExclusive: shflag = _SH_DENYRW; break;
    case shareDenyWrite: shflag = _SH_DENYWR; break;
    case shareDenyRead: shflag = _SH_DENYRD; break;
    default: break;
    }
    FILE* f = lpszFileName ? _wfsopen(lpszFileName, mode, shflag) : nullptr;
    if (!f) {
        int err = errno;
        if (pError) {
            pError->m_lOsError = err;
            // These are C run-time error numbers, not Win32 codes, so OsErrorToException cannot
            // pick the cause.
            pError->m_cause = err == ENOENT ? CFileException::fileNotFound
                              : err == EACCES ? CFileException::accessDenied
                              : err == EMFILE ? CFileException::tooManyOpenFiles
                                              : CFileException::genericException;
            pError->m_strFileName = lpszFileName;
        }
        return FALSE;
    }
    m_pStream = f;
    m_hFile = (HANDLE)_get_osfhandle(_fileno(f));
    m_bCloseOnDelete = TRUE;
    return TRUE;
}

void CStdioFile::WriteString(LPCWSTR lpsz)
{
    if (!lpsz) AfxThrowInvalidArgException();
    if (fputws(lpsz, m_pStream) == WEOF) AfxThrowFileException(CFileException::diskFull, errno, m_strFileName);
}

// Reads at most nMax - 1 characters and keeps the newline, unlike the CString overload. A null
// result means the end of the file.
LPWSTR CStdioFile::ReadString(LPWSTR lpsz, UINT nMax)
{
    if (!lpsz || nMax == 0) AfxThrowInvalidArgException();
    LPWSTR r = fgetws(lpsz, (int)nMax, m_pStream);
    if (!r && ferror(m_pStream)) {
        clearerr(m_pStream);
        AfxThrowFileException(CFileException::genericException, errno, m_strFileName);
    }
    return r;
}

BOOL CStdioFile::ReadString(CString& rString)
{
    rString.Empty();
    wchar_t buffer[256];
    bool any = false;
    for (;;) {
        // Each call brings at most 255 characters, so a line of 600 is put together from pieces of
        // 255, 255 and 90.
        LPWSTR r = fgetws(buffer, _countof(buffer), m_pStream);
        if (!r) {
            if (ferror(m_pStream)) {
                clearerr(m_pStream);
                AfxThrowFileException(CFileException::genericException, errno, m_strFileName);
            }
            break;
        }
        any = true;
        size_t n = wcslen(buffer);
        if (n > 0 && buffer[n - 1] == L'\n') {
            buffer[--n] = 0;
            // Binary mode does not translate line ends, so a carriage return may still stand
            // before the newline.
            if (n > 0 && buffer[n - 1] == L'\r') buffer[--n] = 0;
            rString.Append(buffer, (int)n);
            return TRUE;
        }
        rString.Append(buffer, (int)n);
    }
    // A last line without a newline still counts. FALSE means nothing was left to read, while an
    // empty line gives TRUE and an empty string.
    return any;
}

void CStdioFile::Close()
{
    int r = 0;
    // fclose writes out what is still buffered, so a full disk may show up only here. The throw
    // waits until the members are reset, which stops the destructor from closing the stream twice.
    if (m_pStream) r = fclose(m_pStream);
    m_pStream = nullptr;
    m_hFile = INVALID_HANDLE_VALUE;
    m_bCloseOnDelete = FALSE;
    if (r != 0) AfxThrowFileException(CFileException::diskFull, errno, m_strFileName);
}

void CStdioFile::Abort()
{
    // Buffered data is still written by fclose, but a failure goes unreported.
    if (m_pStream && m_bCloseOnDelete) fclose(m_pStream);
    m_pStream = nullptr;
    m_hFile = INVALID_HANDLE_VALUE;
    m_bCloseOnDelete = FALSE;
}

UINT CStdioFile::Read(void* lpBuf, UINT nCount)
{
    if (nCount == 0) return 0;
    size_t n = fread(lpBuf, 1, nCount, m_pStream);
    // A partial read is returned as a short count, and only a read that brings nothing throws.
    if (n == 0 && ferror(m_pStream)) {
        clearerr(m_pStream);
        AfxThrowFileException(CFileException::genericException, errno, m_strFileName);
    }
    return (UINT)n;
}

void CStdioFile::Write(const void* lpBuf, UINT nCount)
{
    if (nCount && fwrite(lpBuf, 1, nCount, m_pStream) != nCount)
        AfxThrowFileException(CFileException::diskFull, errno, m_strFileName);
}

void CStdioFile::Flush()
{
    // This passes the buffer on to the system but does not force it to the disk, as CFile::Flush
    // does.
    if (m_pStream && fflush(m_pStream) != 0) AfxThrowFileException(CFileException::diskFull, errno, m_strFileName);
}

ULONGLONG CStdioFile::Seek(LONGLONG lOff, UINT nFrom)
{
    int origin = nFrom == begin ? SEEK_SET : nFrom == current ? SEEK_CUR : SEEK_END;
    // Seeking goes through the stream, because moving m_hFile directly would leave the stream's
    // buffer out of step.
    if (_fseeki64(m_pStream, lOff, origin) != 0) AfxThrowFileException(CFileException::badSeek, errno, m_strFileName);
    return (ULONGLONG)_ftelli64(m_pStream);
}

ULONGLONG CStdioFile::GetPosition() const
{
    __int64 pos = _ftelli64(m_pStream);
    if (pos < 0) AfxThrowFileException(CFileException::invalidFile, errno, m_strFileName);
    return (ULONGLONG)pos;
}

ULONGLONG CStdioFile::GetLength() const
{
    // CFile::GetLength asks the handle, which knows nothing of bytes still waiting in the stream's
    // buffer.
    fflush(m_pStream);
    return CFile::GetLength();
}

CFile* CStdioFile::Duplicate() const { AfxThrowNotSupportedException(); }
void CStdioFile::LockRange(ULONGLONG, ULONGLONG) { AfxThrowNotSupportedException(); }
void CStdioFile::UnlockRange(ULONGLONG, ULONGLONG) { AfxThrowNotSupportedException(); }
