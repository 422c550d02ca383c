// CFile (a Windows file handle), CMemFile (a growing memory block) and CStdioFile (a C run-time
// stream, text mode with CR LF, optionally UTF-8). Failures throw CFileException, except Open,
// which answers false and fills the optional exception object.
#pragma once

#include "kvexcept.h"
#include "kvtime.h"
#include <stdio.h>

struct CFileStatus {
    CTime m_ctime;          // creation time
    CTime m_mtime;          // last write time
    CTime m_atime;          // last access time
    ULONGLONG m_size;       // size in bytes
    BYTE m_attribute;       // FILE_ATTRIBUTE_* bits (low byte)
    WCHAR m_szFullName[MAX_PATH];
};

class KVMFC_API CFile : public CObject {
    DECLARE_DYNAMIC(CFile)
public:
    enum OpenFlags {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,      // CStdioFile: text mode (CR LF)
        typeBinary = 0x8000,    // CStdioFile: binary mode
        osNoBuffer = 0x10000,
        osWriteThrough = 0x20000,
        osRandomAccess = 0x40000,
        osSequentialScan = 0x80000,
        typeUnicode = 0x100000, // CStdioFile: UTF-16 text (ccs=UNICODE)
        typeUtf8 = 0x200000,    // CStdioFile: UTF-8 text (ccs=UTF-8, byte-order mark honoured/written)
    };
    enum SeekPosition { begin = 0x0, current = 0x1, end = 0x2 };


    CFile();
    explicit CFile(HANDLE hFile);
    // Opens the file; failure throws CFileException.
    CFile(LPCWSTR lpszFileName, UINT nOpenFlags);
    ~CFile() override;

    // Opens the file; false on failure, with the cause in *pError when given.
    virtual BOOL Open(LPCWSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
    virtual void Close();
    // Closes without throwing.
    virtual void Abort();
    virtual UINT Read(void* lpBuf, UINT nCount);
    virtual void Write(const void* lpBuf, UINT nCount);
    virtual void Flush();
    virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
    virtual ULONGLONG GetLength() const;
    virtual void SetLength(ULONGLONG dwNewLen);
    virtual ULONGLONG GetPosition() const;
    virtual CFile* Duplicate() const;
    virtual void LockRange(ULONGLONG dwPos, ULONGLONG dwCount);
    virtual void UnlockRange(ULONGLONG dwPos, ULONGLONG dwCount);
    virtual CString GetFileName() const;
    virtual CString GetFileTitle() const;
    virtual CString GetFilePath() const;
    virtual void SetFilePath(LPCWSTR lpszNewName);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }

    static BOOL PASCAL GetStatus(LPCWSTR lpszFileName, CFileStatus& rStatus);
    static void PASCAL Rename(LPCWSTR lpszOldName, LPCWSTR lpszNewName);
    static void PASCAL Remove(LPCWSTR lpszFileName);

    operator HANDLE() const { return m_hFile; }

    HANDLE m_hFile;

protected:
    BOOL m_bCloseOnDelete;
    CString m_strFileName;
};

class KVMFC_API CMemFile : public CFile {
    DECLARE_DYNAMIC(CMemFile)
public:
    explicit CMemFile(UINT nGrowBytes = 1024);
    // Over a caller's block; it grows (reallocated by the file) only when nGrowBytes is not 0.
    CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
    ~CMemFile() override;

    void Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
    // Hands the block to the caller (who frees it with free()); the file is empty afterwards.
    BYTE* Detach();

    BOOL Open(LPCWSTR, UINT, CFileException* pError = nullptr) override;
    void Close() override;
    void Abort() override;
    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    void Flush() override {}
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
    ULONGLONG GetLength() const override { return m_nFileSize; }
    void SetLength(ULONGLONG dwNewLen) override;
    ULONGLONG GetPosition() const override { return m_nPosition; }
    CFile* Duplicate() const override;
    void LockRange(ULONGLONG, ULONGLONG) override;
    void UnlockRange(ULONGLONG, ULONGLONG) override;

protected:
    void GrowFile(SIZE_T dwNewLen);

    UINT m_nGrowBytes;
    SIZE_T m_nPosition;
    SIZE_T m_nBufferSize;
    SIZE_T m_nFileSize;
    BYTE* m_lpBuffer;
    BOOL m_bAutoDelete;
};

class KVMFC_API CStdioFile : public CFile {
    DECLARE_DYNAMIC(CStdioFile)
public:
    CStdioFile();
    // Over an open stream (for example from _wfopen with "rt, ccs=UTF-8"); the file closes it.
    explicit CStdioFile(FILE* pOpenStream);
    CStdioFile(LPCWSTR lpszFileName, UINT nOpenFlags);
    ~CStdioFile() override;

    BOOL Open(LPCWSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
    // Writes the text; in text mode each "\n" becomes CR LF.
    virtual void WriteString(LPCWSTR lpsz);
    // Reads one line into the buffer, keeping its "\n"; null at the end of the file.
    virtual LPWSTR ReadString(LPWSTR lpsz, UINT nMax);
    // Reads one line without its line end; false at the end of the file.
    virtual BOOL ReadString(CString& rString);

    void Close() override;
    void Abort() override;
    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    void Flush() override;
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
    ULONGLONG GetLength() const override;
    ULONGLONG GetPosition() const override;
    CFile* Duplicate() const override;
    void LockRange(ULONGLONG, ULONGLONG) override;
    void UnlockRange(ULONGLONG, ULONGLONG) override;

    FILE* m_pStream;
};
