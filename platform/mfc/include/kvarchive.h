// CArchive: buffered binary serialization over a CFile.
//
// Byte format (little endian):
// - numbers: their raw bytes (int and unsigned as LONG, short and wchar_t as WORD, char and bool
//   as BYTE);
// - counts: WORD, or 0xFFFF then DWORD, or 0xFFFF, 0xFFFFFFFF then QWORD;
// - narrow strings: the length as BYTE (< 0xFF), or 0xFF then WORD (< 0xFFFE), or 0xFF, 0xFFFF then
//   DWORD, or 0xFF, 0xFFFF, 0xFFFFFFFF then QWORD, followed by the bytes;
// - wide strings: 0xFF, 0xFFFE (the wide mark), then the length as above, then UTF-16 units;
// - objects: a WORD tag: 0x0000 null; 0xFFFF a new class (WORD schema, WORD name length, name bytes)
//   followed by the object's own data; 0x8000 | n a class stored before; n (< 0x7FFF) an object
//   stored before; 0x7FFF then a DWORD for large indexes (0x80000000 | n for a class). Classes and
//   objects share one index counter that starts at 1.
#pragma once

#include "kvfile.h"
#include <type_traits>

class CDocument;
struct KvArchiveMaps;

class KVMFC_API CArchive {
public:
    enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

    CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = nullptr);
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return (m_nMode & load) == 0; }
    BOOL IsByteSwapping() const { return FALSE; }
    BOOL IsBufferEmpty() const { return m_lpBufCur == m_lpBufMax; }
    CFile* GetFile() const { return m_pFile; }

    // Raw bytes. Read answers how many bytes were read (fewer at the end of the data).
    UINT Read(void* lpBuf, UINT nMax);
    void Write(const void* lpBuf, UINT nMax);
    void Flush();
    void Close();
    // Closes without throwing or writing the buffer.
    void Abort();
    // Loading: makes at least nAdditional more bytes available in the buffer when the file has them.
    void FillBuffer(UINT nAdditional);
    // Loading: the buffered bytes not read yet, [*ppCur, *ppCur + answer), the buffer filled first
    // when none are left; 0 at the end of the data. A scanner reads them in place (a call per byte
    // was most of a text load) and then takes what it used with SkipBuffered.
    UINT GetBuffered(const BYTE** ppCur)
    {
        if (m_lpBufCur == m_lpBufMax && IsLoading()) FillBuffer(1);
        *ppCur = m_lpBufCur;
        return (UINT)(m_lpBufMax - m_lpBufCur);
    }
    // Loading: the next n buffered bytes (at most what GetBuffered answered) count as read.
    void SkipBuffered(UINT n) { m_lpBufCur += n; }

    // Text lines: WriteString writes the characters (UTF-16 units) without terminator;
    // ReadString reads up to "\n" and drops the line end ("\r\n" or "\n").
    void WriteString(LPCWSTR lpsz);
    BOOL ReadString(CString& rString);

    // Objects and classes.
    CObject* ReadObject(const CRuntimeClass* pClass);
    void WriteObject(const CObject* pOb);
    CRuntimeClass* ReadClass(const CRuntimeClass* pClassRefRequested = nullptr, UINT* pSchema = nullptr,
                             DWORD* pObTag = nullptr);
    void WriteClass(const CRuntimeClass* pClassRef);
    // Registers an object (for example the document) so that references to it store as an index.
    void SetStoreParams(UINT nHashSize = 2053, UINT nBlockSize = 128) {}
    void SetLoadParams(UINT nGrowBy = 1024) {}

    DWORD_PTR ReadCount();
    void WriteCount(DWORD_PTR dwCount);

    // Numbers
    CArchive& operator<<(BYTE by) { return writeRaw(by); }
    CArchive& operator<<(WORD w) { return writeRaw(w); }
    CArchive& operator<<(LONG l) { return writeRaw(l); }
    CArchive& operator<<(DWORD dw) { return writeRaw(dw); }
    CArchive& operator<<(float f) { return writeRaw(f); }
    CArchive& operator<<(double d) { return writeRaw(d); }
    CArchive& operator<<(LONGLONG dwdw) { return writeRaw(dwdw); }
    CArchive& operator<<(ULONGLONG dwdw) { return writeRaw(dwdw); }
    CArchive& operator<<(int i) { return writeRaw((LONG)i); }
    CArchive& operator<<(short w) { return writeRaw((WORD)w); }
    CArchive& operator<<(char ch) { return writeRaw((BYTE)ch); }
    CArchive& operator<<(wchar_t ch) { return writeRaw((WORD)ch); }
    CArchive& operator<<(unsigned u) { return writeRaw((LONG)u); }
    CArchive& operator<<(bool b) { return writeRaw((BYTE)(b ? 1 : 0)); }
    CArchive& operator<<(const CObject* pOb) { WriteObject(pOb); return *this; }

    CArchive& operator>>(BYTE& by) { return readRaw(by); }
    CArchive& operator>>(WORD& w) { return readRaw(w); }
    CArchive& operator>>(LONG& l) { return readRaw(l); }
    CArchive& operator>>(DWORD& dw) { return readRaw(dw); }
    CArchive& operator>>(float& f) { return readRaw(f); }
    CArchive& operator>>(double& d) { return readRaw(d); }
    CArchive& operator>>(LONGLONG& dwdw) { return readRaw(dwdw); }
    CArchive& operator>>(ULONGLONG& dwdw) { return readRaw(dwdw); }
    CArchive& operator>>(int& i) { LONG l; readRaw(l); i = (int)l; return *this; }
    CArchive& operator>>(short& w) { WORD v; readRaw(v); w = (short)v; return *this; }
    CArchive& operator>>(char& ch) { BYTE v; readRaw(v); ch = (char)v; return *this; }
    CArchive& operator>>(wchar_t& ch) { WORD v; readRaw(v); ch = (wchar_t)v; return *this; }
    CArchive& operator>>(unsigned& u) { LONG l; readRaw(l); u = (unsigned)l; return *this; }
    CArchive& operator>>(bool& b) { BYTE v; readRaw(v); b = v != 0; return *this; }
    CArchive& operator>>(CObject*& pOb) { pOb = ReadObject(nullptr); return *this; }
    CArchive& operator>>(const CObject*& pOb) { pOb = ReadObject(nullptr); return *this; }

    // Length prefix of a string (see the byte format above); ReadStringLength answers the length
    // and sets *pWide when the wide mark was found.
    void WriteStringLength(ULONGLONG nLength, bool bWide);
    ULONGLONG ReadStringLength(bool* pWide);

    CDocument* m_pDocument = nullptr;
    BOOL m_bForceFlat = TRUE;
    CString m_strFileName;

protected:
    template <typename V>
    CArchive& writeRaw(V v)
    {
        if (IsLoading()) AfxThrowArchiveException(CArchiveException::readOnly, m_strFileName);
        if (m_lpBufCur + sizeof(V) > m_lpBufMax) Flush();
        memcpy(m_lpBufCur, &v, sizeof(V));
        m_lpBufCur += sizeof(V);
        return *this;
    }
    template <typename V>
    CArchive& readRaw(V& v)
    {
        if (!IsLoading()) AfxThrowArchiveException(CArchiveException::writeOnly, m_strFileName);
        if (m_lpBufCur + sizeof(V) > m_lpBufMax) FillBuffer((UINT)(sizeof(V) - (m_lpBufMax - m_lpBufCur)));
        if (m_lpBufCur + sizeof(V) > m_lpBufMax) AfxThrowArchiveException(CArchiveException::endOfFile, m_strFileName);
        memcpy(&v, m_lpBufCur, sizeof(V));
        m_lpBufCur += sizeof(V);
        return *this;
    }

    UINT m_nMode;
    CFile* m_pFile;
    BYTE* m_lpBufStart;
    BYTE* m_lpBufCur;
    BYTE* m_lpBufMax;
    UINT m_nBufSize;
    BOOL m_bUserBuf;
    BOOL m_bEndOfFile = FALSE;
    KvArchiveMaps* m_pMaps = nullptr;
};

// Strings (C strings store as the strings they hold).
KVMFC_API CArchive& operator<<(CArchive& ar, const CStringW& s);
KVMFC_API CArchive& operator<<(CArchive& ar, const CStringA& s);
KVMFC_API CArchive& operator>>(CArchive& ar, CStringW& s);
KVMFC_API CArchive& operator>>(CArchive& ar, CStringA& s);
inline CArchive& operator<<(CArchive& ar, LPCWSTR s) { return ar << CStringW(s); }
inline CArchive& operator<<(CArchive& ar, LPCSTR s) { return ar << CStringA(s); }

// Loads a CObject-derived object pointer of any class (ar << pOb stores, ar >> pOb loads).
template <typename T>
inline CArchive& operator>>(CArchive& ar, T*& pOb)
    requires(std::is_base_of_v<CObject, T> && !std::is_same_v<T, CObject>)
{
    pOb = static_cast<T*>(ar.ReadObject(RUNTIME_CLASS(T)));
    return ar;
}
