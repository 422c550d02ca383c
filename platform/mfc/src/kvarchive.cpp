// CArchive: buffering, counts, strings, classes and objects (byte format in kvarchive.h).
#include "kvafx.h"
#include <unordered_map>
#include <vector>

namespace {

const WORD wNullTag = 0;            // null object
const WORD wNewClassTag = 0xFFFF;   // a class stored for the first time follows
const WORD wClassTag = 0x8000;      // or'ed into the index of a class stored before
const DWORD dwBigClassTag = 0x80000000; // the same for a large (DWORD) index
const WORD wBigObjectTag = 0x7FFF;  // a DWORD index follows
// Objects and classes draw on one number sequence, and this cap keeps an index well below bit 31,
// which marks a class in a DWORD tag.
const DWORD nMaxMapCount = 0x3FFFFFFE;

} // namespace

// The writer numbers what it stores through "stored" and "next"; the reader rebuilds the same
// numbers from positions in "loaded". Both sides must add entries in exactly the same order: a
// class when it first appears, then the object itself, then whatever its Serialize brings in.
// Storing one object of a new class gives the class index 1 and the object index 2.
struct KvArchiveMaps {
    struct LoadEntry {
        void* p;       // CObject* or CRuntimeClass*
        bool isClass;
        UINT schema;   // for classes: the schema read with them
    };
    std::unordered_map<const void*, DWORD> stored; // objects and classes already stored
    std::vector<LoadEntry> loaded;                  // index 0 is the null object
    // Starts at 1 because index 0 means the null object, which ReadClass puts in slot 0 of
    // "loaded".
    DWORD next = 1;
};

CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void* lpBuf)
    : m_nMode(nMode), m_pFile(pFile)
{
    if (!pFile) AfxThrowInvalidArgException();
    m_strFileName = pFile->GetFilePath();
    if (nBufSize < 128) nBufSize = 128;
    m_nBufSize = (UINT)nBufSize;
    m_bUserBuf = lpBuf != nullptr;
    m_lpBufStart = lpBuf ? static_cast<BYTE*>(lpBuf) : static_cast<BYTE*>(malloc(m_nBufSize));
    if (!m_lpBufStart) AfxThrowMemoryException();
    m_lpBufCur = m_lpBufStart;
    // When loading, current and end coincide, so the buffer counts as empty and the first read has
    // to fill it. When storing, the end is the real end of the buffer and marks the room left.
    m_lpBufMax = IsLoading() ? m_lpBufStart : m_lpBufStart + m_nBufSize;
}

// Close can throw while flushing, so it is tried first and Abort then frees the buffer and the
// maps whatever happened. With bNoFlushOnDelete set, bytes still in the buffer are dropped.
CArchive::~CArchive()
{
    if (m_pFile && !(m_nMode & bNoFlushOnDelete)) {
        try {
            Close();
        } catch (CException* e) {
            e->Delete(); // a destructor cannot report it; callers that care call Close()
        }
    }
    Abort();
}

// Writes nothing, so buffered data is lost unless Close or Flush ran first. A buffer passed in by
// the caller is left for the caller to free. All pointers are cleared, which makes a second call,
// such as the one from the destructor, harmless.
void CArchive::Abort()
{
    if (!m_bUserBuf && m_lpBufStart) free(m_lpBufStart);
    m_lpBufStart = m_lpBufCur = m_lpBufMax = nullptr;
    m_pFile = nullptr;
    delete m_pMaps;
    m_pMaps = nullptr;
}

// Only lets go of the CFile after flushing; the file itself is neither closed nor deleted here.
// The buffer and maps stay until Abort. If Flush throws, m_pFile is still set.
void CArchive::Close()
{
    if (m_pFile) Flush();
    m_pFile = nullptr;
}

// When loading, the file position is ahead of what the caller has consumed, so it is moved back by
// the unread part. With 4096 bytes buffered and 100 consumed, the file seeks back 3996 bytes and
// the buffer becomes empty.
void CArchive::Flush()
{
    if (!m_pFile) return;
    if (IsLoading()) {
        // Give the unread bytes back to the file.
        if (m_lpBufMax != m_lpBufCur) m_pFile->Seek(-(LONGLONG)(m_lpBufMax - m_lpBufCur), CFile::current);
        m_lpBufCur = m_lpBufMax;
    } else {
        if (m_lpBufCur != m_lpBufStart) m_pFile->Write(m_lpBufStart, (UINT)(m_lpBufCur - m_lpBufStart));
        m_pFile->Flush();
        m_lpBufCur = m_lpBufStart;
    }
}

// Tries to make at least nAdditional unread bytes available in one contiguous piece. At the end of
// the file it returns with fewer and does not throw, so callers must check what they got.
void CArchive::FillBuffer(UINT nAdditional)
{
    if (!IsLoading()) AfxThrowArchiveException(CArchiveException::writeOnly, m_strFileName);
    UINT unread = (UINT)(m_lpBufMax - m_lpBufCur);
    if (unread >= nAdditional) return;
    if (nAdditional > m_nBufSize) AfxThrowArchiveException(CArchiveException::bufferFull, m_strFileName);
    // The unread tail moves to the front to make room behind it; source and target may overlap,
    // hence memmove.
    if (unread && m_lpBufCur != m_lpBufStart) memmove(m_lpBufStart, m_lpBufCur, unread);
    m_lpBufCur = m_lpBufStart;
    m_lpBufMax = m_lpBufStart + unread;
    // A file may deliver less than asked for, so only a count of zero is taken as the end. The
    // size check above guarantees that there is still room in the buffer here, so a zero cannot
    // come from asking for zero bytes.
    while ((UINT)(m_lpBufMax - m_lpBufCur) < nAdditional && !m_bEndOfFile) {
        UINT got = m_pFile->Read(m_lpBufMax, (UINT)(m_lpBufStart + m_nBufSize - m_lpBufMax));
        if (got == 0) m_bEndOfFile = TRUE;
        m_lpBufMax += got;
    }
}

// Returns the number of bytes copied, which is below nMax only when the data ran out. No exception
// is raised for that; callers that need everything must compare the count.
UINT CArchive::Read(void* lpBuf, UINT nMax)
{
    if (!IsLoading()) AfxThrowArchiveException(CArchiveException::writeOnly, m_strFileName);
    BYTE* out = static_cast<BYTE*>(lpBuf);
    UINT done = 0;
    while (done < nMax) {
        UINT avail = (UINT)(m_lpBufMax - m_lpBufCur);
        if (avail) {
            UINT n = nMax - done < avail ? nMax - done : avail;
            memcpy(out + done, m_lpBufCur, n);
            m_lpBufCur += n;
            done += n;
            continue;
        }
        if (m_bEndOfFile) break;
        UINT want = nMax - done;
        // The buffer is empty at this point, so a request at least as large as the buffer can go
        // straight into the caller's memory without upsetting the byte order.
        if (want >= m_nBufSize) {
            UINT got = m_pFile->Read(out + done, want);
            if (got == 0) m_bEndOfFile = TRUE;
            done += got;
        } else {
            FillBuffer(1);
            if (m_lpBufMax == m_lpBufCur) break;
        }
    }
    return done;
}

// Data that does not fit first pushes out what is buffered, so bytes reach the file in the order
// they were written. With a 4096 byte buffer holding 4000, writing 200 more sends the 4000 to the
// file and starts the buffer again with the 200.
void CArchive::Write(const void* lpBuf, UINT nMax)
{
    if (IsLoading()) AfxThrowArchiveException(CArchiveException::readOnly, m_strFileName);
    if (nMax == 0) return;
    if (m_lpBufCur + nMax <= m_lpBufMax) {
        memcpy(m_lpBufCur, lpBuf, nMax);
        m_lpBufCur += nMax;
        return;
    }
    if (m_lpBufCur != m_lpBufStart) {
        m_pFile->Write(m_lpBufStart, (UINT)(m_lpBufCur - m_lpBufStart));
        m_lpBufCur = m_lpBufStart;
    }
    if (nMax >= m_nBufSize) m_pFile->Write(lpBuf, nMax);
    else {
        memcpy(m_lpBufCur, lpBuf, nMax);
        m_lpBufCur += nMax;
    }
}

// Stores the bare characters, with no length, terminator or line break. A caller who wants to get
// lines back with ReadString must write the '\n' itself.
void CArchive::WriteString(LPCWSTR lpsz)
{
    if (lpsz) Write(lpsz, (UINT)(wcslen(lpsz) * sizeof(wchar_t)));
}

BOOL CArchive::ReadString(CString& rString)
{
    rString.Empty();
    wchar_t ch;
    // Separates an empty line from the end of the data: a lone '\n' gives an empty string and
    // TRUE, while no character at all gives FALSE.
    bool any = false;
    while (Read(&ch, sizeof(ch)) == sizeof(ch)) {
        any = true;
        if (ch == L'\n') break;
        rString.AppendChar(ch);
    }
    if (!rString.IsEmpty() && rString[rString.GetLength() - 1] == L'\r') rString.Truncate(rString.GetLength() - 1);
    return any;
}

// Undoes WriteCount: an all-ones value at one width means that the next wider value follows.
DWORD_PTR CArchive::ReadCount()
{
    WORD w;
    *this >> w;
    if (w != 0xFFFF) return w;
    DWORD dw;
    *this >> dw;
    if (dw != 0xFFFFFFFF) return dw;
    ULONGLONG q;
    *this >> q;
    return (DWORD_PTR)q;
}

// Uses the narrowest of WORD, DWORD and ULONGLONG, with all ones kept free as the escape. So 65534
// takes one WORD, while 65535 is written as WORD 0xFFFF followed by DWORD 65535.
void CArchive::WriteCount(DWORD_PTR dwCount)
{
    if (dwCount < 0xFFFF) {
        *this << (WORD)dwCount;
        return;
    }
    *this << (WORD)0xFFFF;
    if (dwCount < 0xFFFFFFFF) {
        *this << (DWORD)dwCount;
        return;
    }
    *this << (DWORD)0xFFFFFFFF << (ULONGLONG)dwCount;
}

// The length counts characters, not bytes. A wide string of three characters gets BYTE 0xFF, WORD
// 0xFFFE and then BYTE 3; a narrow one gets only BYTE 3.
void CArchive::WriteStringLength(ULONGLONG nLength, bool bWide)
{
    if (bWide) *this << (BYTE)0xFF << (WORD)0xFFFE;
    if (nLength < 0xFF) {
        *this << (BYTE)nLength;
        return;
    }
    *this << (BYTE)0xFF;
    // The limit is 0xFFFE and not 0xFFFF because that WORD is the wide marker. A length of 65534
    // therefore goes out as a DWORD, or the reader would take it for the marker.
    if (nLength < 0xFFFE) {
        *this << (WORD)nLength;
        return;
    }
    *this << (WORD)0xFFFF;
    if (nLength < 0xFFFFFFFF) {
        *this << (DWORD)nLength;
        return;
    }
    *this << (DWORD)0xFFFFFFFF << (ULONGLONG)nLength;
}

ULONGLONG CArchive::ReadStringLength(bool* pWide)
{
    *pWide = false;
    BYTE b;
    *this >> b;
    if (b < 0xFF) return b;
    WORD w;
    *this >> w;
    // After the marker the length starts over from its BYTE form, so the first byte is read a
    // second time.
    if (w == 0xFFFE) {
        *pWide = true;
        *this >> b;
        if (b < 0xFF) return b;
        *this >> w;
    }
    if (w < 0xFFFF) return w;
    DWORD dw;
    *this >> dw;
    if (dw < 0xFFFFFFFF) return dw;
    ULONGLONG q;
    *this >> q;
    return q;
}

namespace {

// Reads a string body of n units in steps, so that a damaged length cannot ask for a huge block
// before the data runs out.
template <typename U>
void readUnits(CArchive& ar, CStringT<U>& out, ULONGLONG n)
{
    // Keeps the unit count within an int, and the byte count too for two-byte units.
    if (n > 0x3FFFFFFF) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    out.Empty();
    int have = 0;
    while ((ULONGLONG)have < n) {
        // A length of 2500000 is read as 1048576, 1048576 and 402848 units; each growth of the
        // string waits until the step before it was read in full.
        int step = (int)((n - have) < 0x100000 ? (n - have) : 0x100000);
        U* p = out.GetBuffer(have + step);
        UINT got = ar.Read(p + have, (UINT)(step * sizeof(U)));
        if (got != step * sizeof(U)) {
            // The buffer must be released before the throw, so that the caller's string is left
            // valid with the units from the completed steps.
            out.ReleaseBuffer(have);
            AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
        }
        have += step;
        out.ReleaseBuffer(have);
    }
}

} // namespace

CArchive& operator<<(CArchive& ar, const CStringW& s)
{
    ar.WriteStringLength((ULONGLONG)s.GetLength(), true);
    ar.Write(s.GetString(), (UINT)(s.GetLength() * sizeof(wchar_t)));
    return ar;
}

CArchive& operator<<(CArchive& ar, const CStringA& s)
{
    ar.WriteStringLength((ULONGLONG)s.GetLength(), false);
    ar.Write(s.GetString(), (UINT)s.GetLength());
    return ar;
}

// The marker in the data decides how the body is read, not the type of the target, so a string
// stored narrow can be loaded into a wide one and the reverse.
CArchive& operator>>(CArchive& ar, CStringW& s)
{
    bool wide;
    ULONGLONG n = ar.ReadStringLength(&wide);
    if (wide) readUnits(ar, s, n);
    else {
        CStringA narrow;
        readUnits(ar, narrow, n);
        s = narrow;
    }
    return ar;
}

CArchive& operator>>(CArchive& ar, CStringA& s)
{
    bool wide;
    ULONGLONG n = ar.ReadStringLength(&wide);
    if (!wide) readUnits(ar, s, n);
    else {
        CStringW w;
        readUnits(ar, w, n);
        s = w;
    }
    return ar;
}

// ---------------------------------------------------------------------------------------------
// Objects and classes

void CArchive::WriteClass(const CRuntimeClass* pClassRef)
{
    if (IsLoading()) AfxThrowArchiveException(CArchiveException::readOnly, m_strFileName);
    if (!pClassRef) AfxThrowInvalidArgException();
    if (pClassRef->m_wSchema == 0xFFFF) AfxThrowNotSupportedException(); // not a serializable class
    if (!m_pMaps) m_pMaps = new KvArchiveMaps;
    auto it = m_pMaps->stored.find(pClassRef);
    if (it != m_pMaps->stored.end()) {
        DWORD index = it->second;
        // Index 5 becomes WORD 0x8005. The largest short index, 0x7FFE, gives 0xFFFE, so a back
        // reference can never look like wNewClassTag.
        if (index < wBigObjectTag) *this << (WORD)(wClassTag | index);
        else *this << wBigObjectTag << (DWORD)(dwBigClassTag | index);
        return;
    }
    *this << wNewClassTag;
    pClassRef->Store(*this);
    if (m_pMaps->next >= nMaxMapCount) AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
    // The class gets its number only after its description is written, and before the object that
    // needed it, matching the push_back in ReadClass.
    m_pMaps->stored[pClassRef] = m_pMaps->next++;
}

void CArchive::WriteObject(const CObject* pOb)
{
    if (IsLoading()) AfxThrowArchiveException(CArchiveException::readOnly, m_strFileName);
    if (!pOb) {
        *this << wNullTag;
        return;
    }
    if (!m_pMaps) m_pMaps = new KvArchiveMaps;
    auto it = m_pMaps->stored.find(pOb);
    if (it != m_pMaps->stored.end()) {
        DWORD index = it->second;
        if (index < wBigObjectTag) *this << (WORD)index;
        else *this << wBigObjectTag << (DWORD)index;
        return;
    }
    WriteClass(pOb->GetRuntimeClass());
    if (m_pMaps->next >= nMaxMapCount) AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
    // The number must be given before Serialize runs. An object that points back to itself,
    // directly or through others, is then found in the map and stored as an index instead of
    // recursing without end.
    m_pMaps->stored[pOb] = m_pMaps->next++;
    const_cast<CObject*>(pOb)->Serialize(*this);
}

// Reads one tag and returns a class, or null when the tag is an object reference, whose index then
// goes to *pObTag. Passing a null pObTag says that only a class is acceptable, and a reference
// throws.
CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* pClassRefRequested, UINT* pSchema, DWORD* pObTag)
{
    if (!IsLoading()) AfxThrowArchiveException(CArchiveException::writeOnly, m_strFileName);
    if (!m_pMaps) m_pMaps = new KvArchiveMaps;
    if (m_pMaps->loaded.empty()) m_pMaps->loaded.push_back({nullptr, false, 0});
    WORD wTag;
    *this >> wTag;
    DWORD obTag;
    if (wTag == wBigObjectTag) *this >> obTag;
    else obTag = ((DWORD)(wTag & wClassTag) << 16) | (wTag & ~wClassTag);
    if (!(obTag & dwBigClassTag)) {
        // An object reference, not a class.
        if (!pObTag) AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
        *pObTag = obTag;
        return nullptr;
    }
    CRuntimeClass* pClassRef;
    UINT schema;
    if (wTag == wNewClassTag) {
        pClassRef = CRuntimeClass::Load(*this, &schema);
        if (!pClassRef) AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
        // The stored schema has to equal the one of the running class, unless that class is marked
        // VERSIONABLE_SCHEMA; then a different one is accepted and handed out through pSchema.
        if ((pClassRef->m_wSchema & ~VERSIONABLE_SCHEMA) != schema && !(pClassRef->m_wSchema & VERSIONABLE_SCHEMA))
            AfxThrowArchiveException(CArchiveException::badSchema, m_strFileName);
        if (m_pMaps->loaded.size() >= nMaxMapCount) AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
        m_pMaps->loaded.push_back({pClassRef, true, schema});
    } else {
        DWORD index = obTag & ~dwBigClassTag;
        // The index comes from the data, so it must name an existing slot that holds a class
        // before the pointer is cast.
        if (index == 0 || index >= m_pMaps->loaded.size() || !m_pMaps->loaded[index].isClass)
            AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
        pClassRef = static_cast<CRuntimeClass*>(m_pMaps->loaded[index].p);
        schema = m_pMaps->loaded[index].schema;
    }
    if (pClassRefRequested && !pClassRef->IsDerivedFrom(pClassRefRequested))
        AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
    if (pSchema) *pSchema = schema;
    if (pObTag) *pObTag = obTag;
    return pClassRef;
}

// Loads a new object, or returns the pointer loaded earlier when the tag is a reference. Index 0
// leads to slot 0 and so to a null result, which is a valid outcome and not an error.
CObject* CArchive::ReadObject(const CRuntimeClass* pClassRefRequested)
{
    DWORD obTag = 0;
    CRuntimeClass* pClassRef = ReadClass(pClassRefRequested, nullptr, &obTag);
    if (!pClassRef) {
        if (obTag >= m_pMaps->loaded.size() || m_pMaps->loaded[obTag].isClass)
            AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
        CObject* pOb = static_cast<CObject*>(m_pMaps->loaded[obTag].p);
        // ReadClass checks the requested class only when it returns a class, so a reference needs
        // its own check here.
        if (pOb && pClassRefRequested && !pOb->IsKindOf(pClassRefRequested))
            AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
        return pOb;
    }
    CObject* pOb = pClassRef->CreateObject();
    if (!pOb) AfxThrowMemoryException();
    if (m_pMaps->loaded.size() >= nMaxMapCount) {
        delete pOb;
        AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
    }
    // Kept as an index because objects nested in Serialize add entries and may make the vector
    // reallocate, which would break a pointer or reference to the entry.
    size_t slot = m_pMaps->loaded.size();
    // Registered before Serialize, as in WriteObject, so that references back to this object
    // resolve and nested objects get the same numbers as when stored.
    m_pMaps->loaded.push_back({pOb, false, 0});
    try {
        pOb->Serialize(*this);
    } catch (...) {
        // The half-read object is of no use to anyone: free it rather than leak it.
        m_pMaps->loaded[slot].p = nullptr;
        // The slot was cleared first and stays in place, so a later reference to this index yields
        // null rather than the deleted object, and the other indexes do not shift.
        delete pOb;
        throw;
    }
    return pOb;
}
