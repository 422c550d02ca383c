// The exception family and its throwing helpers.
#include "kvafx.h"
#include "kvinternal.h"

// Gives the exception classes their run-time type records and message texts, and holds the helpers
// that throw them. The helpers throw heap objects by pointer, which a handler ends with Delete.
// ReportError asks the object for its text through GetErrorMessage, and the overrides share
// copyMessage, so truncation and null buffers work alike in them. OsErrorToException turns Win32
// codes into file causes on the way in, while COleException::Process turns a caught exception into
// an SCODE on the way out, relying on the type records.
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CSimpleException, CException)
IMPLEMENT_DYNAMIC(CMemoryException, CSimpleException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CSimpleException)
IMPLEMENT_DYNAMIC(CResourceException, CSimpleException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CSimpleException)
IMPLEMENT_DYNAMIC(CUserException, CSimpleException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(COleException, CException)
IMPLEMENT_DYNAMIC(COleDispatchException, CException)

namespace {

// The help context is cleared before the buffer is checked, so it is set even when FALSE comes
// back. Text that does not fit is cut and still terminated: with nMaxError 5, "Out of memory."
// becomes "Out ".
BOOL copyMessage(const CString& text, LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext)
{
    if (pnHelpContext) *pnHelpContext = 0;
    if (!lpszError || nMaxError == 0) return FALSE;
    lstrcpynW(lpszError, text, (int)nMaxError);
    return TRUE;
}

CString systemText(DWORD code)
{
    LPWSTR buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a pointer,
    // hence the cast, and the block must go back through LocalFree. Inserts are ignored because
    // some system texts contain %1 and no arguments are passed.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    CString text;
    if (buffer) {
        text = CString(buffer, (int)n);
        LocalFree(buffer);
    }
    // System messages end in a line break, which would otherwise show up in the joined text.
    text.TrimRight();
    return text;
}

} // namespace

CException::CException(BOOL bAutoDelete) : m_bAutoDelete(bAutoDelete) {}
CException::~CException() = default;

void CException::Delete()
{
    if (m_bLinked) {
        // A TRY/CATCH block owns it and deletes it at END_CATCH.
        m_bDeleteRequested = TRUE;
        return;
    }
    // The object may be gone after this line, so callers must not touch the exception once they
    // have called Delete.
    if (m_bAutoDelete > 0) delete this;
}

BOOL CException::GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const
{
    if (pnHelpContext) *pnHelpContext = 0;
    if (lpszError && nMaxError) *lpszError = 0;
    return FALSE;
}

int CException::ReportError(UINT nType, UINT nMessageID)
{
    wchar_t text[512];
    // The exception's own text wins, then the caller's string resource, then the fixed sentence.
    // Texts longer than 511 characters are cut.
    if (GetErrorMessage(text, _countof(text))) return AfxMessageBox(text, nType);
    if (nMessageID) return AfxMessageBox(nMessageID, nType);
    return AfxMessageBox(L"An unsupported operation was attempted.", nType);
}

BOOL CMemoryException::GetErrorMessage(LPWSTR e, UINT n, PUINT h) const { return copyMessage(L"Out of memory.", e, n, h); }
BOOL CNotSupportedException::GetErrorMessage(LPWSTR e, UINT n, PUINT h) const
{
    return copyMessage(L"An unsupported operation was attempted.", e, n, h);
}
BOOL CResourceException::GetErrorMessage(LPWSTR e, UINT n, PUINT h) const
{
    return copyMessage(L"A required resource was unavailable.", e, n, h);
}
BOOL CInvalidArgException::GetErrorMessage(LPWSTR e, UINT n, PUINT h) const
{
    return copyMessage(L"Encountered an improper argument.", e, n, h);
}

CArchiveException::CArchiveException(int cause, LPCWSTR lpszArchiveName) : m_cause(cause), m_strFileName(lpszArchiveName) {}

BOOL CArchiveException::GetErrorMessage(LPWSTR e, UINT n, PUINT h) const
{
    static const wchar_t* const texts[] = {
        L"No error occurred.",
        L"An unknown error occurred while accessing %1.",
        L"An attempt was made to write to the archive %1 while it was open for loading.",
        L"An attempt was made to access %1 past its end.",
        L"An attempt was made to read from the archive %1 while it was open for storing.",
        L"%1 has a bad format.",
        L"%1 contained an unexpected object.",
        L"%1 contains an incorrect schema.",
        L"The archive buffer of %1 is full.",
    };
    // The cause is used as an index, so the order of the texts must follow the cause values. The
    // table has nine entries; a cause of -1 or 12 is replaced by genericException instead of
    // reading outside it.
    int cause = m_cause >= 0 && m_cause < (int)_countof(texts) ? m_cause : genericException;
    CString text(texts[cause]);
    text.Replace(L"%1", m_strFileName.IsEmpty() ? L"an unnamed file" : m_strFileName.GetString());
    return copyMessage(text, e, n, h);
}

CFileException::CFileException(int cause, LONG lOsError, LPCWSTR lpszArchiveName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszArchiveName)
{
}

BOOL CFileException::GetErrorMessage(LPWSTR e, UINT n, PUINT h) const
{
    CString name = m_strFileName.IsEmpty() ? CString(L"an unnamed file") : m_strFileName;
    CString text;
    switch (m_cause) {
    case none: text = L"No error occurred."; break;
    case fileNotFound: text = name + L" was not found."; break;
    case badPath: text = name + L" contains an invalid path."; break;
    case tooManyOpenFiles: text = name + L" could not be opened because there are too many open files."; break;
    case accessDenied: text = L"Access to " + name + L" was denied."; break;
    case invalidFile: text = L"An invalid file handle was associated with " + name + L"."; break;
    case removeCurrentDir: text = name + L" could not be removed because it is the current directory."; break;
    case directoryFull: text = name + L" could not be created because the directory is full."; break;
    case badSeek: text = L"Seek failed on " + name + L"."; break;
    case hardIO: text = L"A hardware I/O error was reported while accessing " + name + L"."; break;
    case sharingViolation: text = L"A sharing violation occurred while accessing " + name + L"."; break;
    case lockViolation: text = L"A locking violation occurred while accessing " + name + L"."; break;
    case diskFull: text = L"Disk full while accessing " + name + L"."; break;
    case endOfFile: text = L"An attempt was made to access " + name + L" past its end."; break;
    default: text = L"An unexpected error occurred while accessing " + name + L"."; break;
    }
    // Only positive values are looked up as system codes. CFile::Write passes -1 for a short
    // write, for example, and its message then has no second line.
    if (m_lOsError > 0) {
        CString sys = systemText((DWORD)m_lOsError);
        if (!sys.IsEmpty()) text += L"\n" + sys;
    }
    return copyMessage(text, e, n, h);
}

// Several codes share one cause, so the mapping cannot be reversed: ERROR_FILE_EXISTS and
// ERROR_WRITE_PROTECT both become accessDenied. Throwers therefore pass the original code along
// with the cause. A code not listed here becomes genericException.
int PASCAL CFileException::OsErrorToException(LONG lOsError)
{
    switch (lOsError) {
    case NO_ERROR: return none;
    case ERROR_FILE_NOT_FOUND: return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_BAD_NETPATH:
    case ERROR_FILENAME_EXCED_RANGE: return badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_CANNOT_MAKE: return accessDenied;
    case ERROR_INVALID_HANDLE: return invalidFile;
    case ERROR_CURRENT_DIRECTORY: return removeCurrentDir;
    case ERROR_NEGATIVE_SEEK:
    case ERROR_SEEK_ON_DEVICE:
    case ERROR_SEEK: return badSeek;
    case ERROR_CRC:
    case ERROR_NOT_READY:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE: return hardIO;
    case ERROR_SHARING_VIOLATION:
    case ERROR_SHARING_BUFFER_EXCEEDED: return sharingViolation;
    case ERROR_LOCK_VIOLATION:
    case ERROR_LOCK_FAILED: return lockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return diskFull;
    case ERROR_HANDLE_EOF: return endOfFile;
    default: return genericException;
    }
}

BOOL COleException::GetErrorMessage(LPWSTR e, UINT n, PUINT h) const
{
    CString text = systemText((DWORD)m_sc);
    // Codes for which the system has no text are shown as eight hexadecimal digits, such as "OLE
    // error 0x80040200."
    if (text.IsEmpty()) text.Format(L"OLE error 0x%08X.", (unsigned)m_sc);
    return copyMessage(text, e, n, h);
}

// A COleException hands back the code it carries, while the other known types map to one fixed
// code each. Null and types not tested here, CFileException among them, give E_UNEXPECTED.
SCODE PASCAL COleException::Process(const CException* pAnyException)
{
    if (!pAnyException) return E_UNEXPECTED;
    if (pAnyException->IsKindOf(RUNTIME_CLASS(COleException))) return static_cast<const COleException*>(pAnyException)->m_sc;
    if (pAnyException->IsKindOf(RUNTIME_CLASS(CMemoryException))) return E_OUTOFMEMORY;
    if (pAnyException->IsKindOf(RUNTIME_CLASS(CNotSupportedException))) return E_NOTIMPL;
    if (pAnyException->IsKindOf(RUNTIME_CLASS(CInvalidArgException))) return E_INVALIDARG;
    if (pAnyException->IsKindOf(RUNTIME_CLASS(COleDispatchException))) return DISP_E_EXCEPTION;
    return E_UNEXPECTED;
}

// One of m_wCode and m_scError is nonzero and the other zero: wCode 5 leaves m_scError at 0, while
// wCode 0 sets it to DISP_E_EXCEPTION.
COleDispatchException::COleDispatchException(LPCWSTR lpszDescription, UINT nHelpID, WORD wCode)
    : m_wCode(wCode), m_scError(wCode ? 0 : DISP_E_EXCEPTION), m_strDescription(lpszDescription), m_dwHelpContext(nHelpID)
{
    // The help ID doubles as a string resource ID, but only when no description was given.
    if (m_strDescription.IsEmpty() && nHelpID) m_strDescription.LoadString(nHelpID);
}

BOOL COleDispatchException::GetErrorMessage(LPWSTR e, UINT n, PUINT h) const
{
    BOOL ok = copyMessage(m_strDescription, e, n, h);
    // copyMessage has just cleared the help context, so the real one must be stored after it.
    if (h) *h = m_dwHelpContext;
    // An empty description counts as having no message, which lets ReportError go on to its
    // fallbacks.
    return ok && !m_strDescription.IsEmpty();
}

// These objects come from new, so a handler that keeps the pointer past its catch block must not
// have called Delete on it.
void AFXAPI AfxThrowMemoryException() { throw new CMemoryException(); }
void AFXAPI AfxThrowInvalidArgException() { throw new CInvalidArgException(); }
void AFXAPI AfxThrowNotSupportedException() { throw new CNotSupportedException(); }
void AFXAPI AfxThrowUserException() { throw new CUserException(); }

// Ends the process on the spot: no destructors, exit handlers or DLL detach calls run, so data
// still held in C stream buffers is lost.
void AFXAPI AfxAbort()
{
    TRACE("AfxAbort: the process ends\n");
    ::TerminateProcess(::GetCurrentProcess(), 3);
    for (;;) ::Sleep(INFINITE); // TerminateProcess does not return for the calling process
}

void AFXAPI AfxThrowResourceException() { throw new CResourceException(); }
void AFXAPI AfxThrowArchiveException(int cause, LPCWSTR lpszArchiveName) { throw new CArchiveException(cause, lpszArchiveName); }
void AFXAPI AfxThrowFileException(int cause, LONG lOsError, LPCWSTR lpszFileName)
{
    throw new CFileException(cause, lOsError, lpszFileName);
}
void AFXAPI AfxThrowOleException(SCODE sc) { throw new COleException(sc); }
void AFXAPI AfxThrowOleDispatchException(WORD wCode, LPCWSTR lpszDescription, UINT nHelpID)
{
    // The helper takes the code first and the constructor takes it last, so the arguments change
    // places here.
    throw new COleDispatchException(lpszDescription, nHelpID, wCode);
}
