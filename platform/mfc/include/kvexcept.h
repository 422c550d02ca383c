// The exception family. Exceptions are thrown as pointers (throw new CFileException(...)) and
// caught as pointers; the catcher calls Delete(), or the TRY/CATCH macros delete them at END_CATCH.
#pragma once

#include "kvobject.h"
#include <exception>

class KVMFC_API CException : public CObject {
    DECLARE_DYNAMIC(CException)
public:
    explicit CException(BOOL bAutoDelete = TRUE);
    ~CException() override;

    // Frees a heap exception (one thrown with new); does nothing for one that is not auto-delete.
    void Delete();
    // Copies the text of the error into the buffer; false when the exception has none.
    virtual BOOL GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const;
    // Shows the error text in a message box (through the modal seam); answers the box's result.
    virtual int ReportError(UINT nType = MB_OK, UINT nMessageID = 0);

    BOOL m_bAutoDelete;
    // Set while a TRY/CATCH block owns the exception: Delete() then leaves it to END_CATCH.
    BOOL m_bLinked = FALSE;
    BOOL m_bDeleteRequested = FALSE;
};

class KVMFC_API CSimpleException : public CException {
    DECLARE_DYNAMIC(CSimpleException)
public:
    explicit CSimpleException(BOOL bAutoDelete = TRUE) : CException(bAutoDelete) {}
};

class KVMFC_API CMemoryException : public CSimpleException {
    DECLARE_DYNAMIC(CMemoryException)
public:
    CMemoryException() = default;
    BOOL GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const override;
};

class KVMFC_API CNotSupportedException : public CSimpleException {
    DECLARE_DYNAMIC(CNotSupportedException)
public:
    CNotSupportedException() = default;
    BOOL GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const override;
};

class KVMFC_API CInvalidArgException : public CSimpleException {
    DECLARE_DYNAMIC(CInvalidArgException)
public:
    CInvalidArgException() = default;
    BOOL GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const override;
};

// A Windows resource (a device context, a GDI object) could not be had.
class KVMFC_API CResourceException : public CSimpleException {
    DECLARE_DYNAMIC(CResourceException)
public:
    CResourceException() = default;
    BOOL GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const override;
};

class KVMFC_API CUserException : public CSimpleException {
    DECLARE_DYNAMIC(CUserException)
public:
    CUserException() = default;
};

class KVMFC_API CArchiveException : public CException {
    DECLARE_DYNAMIC(CArchiveException)
public:
    enum {
        none,             // no error
        genericException, // unspecified error, also the cancel of a long archive operation
        readOnly,         // storing into an archive opened for loading
        endOfFile,        // the data ended before the value being read
        writeOnly,        // loading from an archive opened for storing
        badIndex,         // an object or class reference that was never stored
        badClass,         // an object of an unexpected or unknown class
        badSchema,        // a class stored with another schema
        bufferFull        // the archive's buffer is full
    };
    explicit CArchiveException(int cause = none, LPCWSTR lpszArchiveName = nullptr);
    BOOL GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const override;

    int m_cause;
    CString m_strFileName;
};

class KVMFC_API CFileException : public CException {
    DECLARE_DYNAMIC(CFileException)
public:
    enum {
        none,              // no error
        genericException,  // unspecified error
        fileNotFound,      // the file does not exist
        badPath,           // part of the path is invalid
        tooManyOpenFiles,  // no handle left
        accessDenied,      // access to the file refused
        invalidFile,       // an invalid handle was used
        removeCurrentDir,  // the current folder cannot be removed
        directoryFull,     // no more folder entries
        badSeek,           // the file pointer could not be set
        hardIO,            // a hardware error
        sharingViolation,  // the file is in use
        lockViolation,     // a locked region was touched
        diskFull,          // the disk is full
        endOfFile          // the end of the file was reached
    };
    explicit CFileException(int cause = none, LONG lOsError = -1, LPCWSTR lpszArchiveName = nullptr);
    BOOL GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const override;

    // The cause that goes with a Windows error code.
    static int PASCAL OsErrorToException(LONG lOsError);

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;
};

class KVMFC_API COleException : public CException {
    DECLARE_DYNAMIC(COleException)
public:
    explicit COleException(SCODE sc = S_OK) : m_sc(sc) {}
    BOOL GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const override;
    static SCODE PASCAL Process(const CException* pAnyException);

    SCODE m_sc;
};

// An automation error raised by an object's method, turned into EXCEPINFO by the dispatcher.
class KVMFC_API COleDispatchException : public CException {
    DECLARE_DYNAMIC(COleDispatchException)
public:
    COleDispatchException(LPCWSTR lpszDescription, UINT nHelpID, WORD wCode);
    BOOL GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const override;

    WORD m_wCode;
    SCODE m_scError;
    CString m_strSource;
    CString m_strDescription;
    CString m_strHelpFile;
    DWORD m_dwHelpContext;
};

[[noreturn]] KVMFC_API void AFXAPI AfxThrowArchiveException(int cause, LPCWSTR lpszArchiveName = nullptr);
[[noreturn]] KVMFC_API void AFXAPI AfxThrowFileException(int cause, LONG lOsError = -1, LPCWSTR lpszFileName = nullptr);
// Ends the process at once, without clean-up (state that cannot be trusted any more).
[[noreturn]] KVMFC_API void AFXAPI AfxAbort();
[[noreturn]] KVMFC_API void AFXAPI AfxThrowOleException(SCODE sc);
[[noreturn]] KVMFC_API void AFXAPI AfxThrowOleDispatchException(WORD wCode, LPCWSTR lpszDescription, UINT nHelpID = 0);

// Owner of the exception caught by a TRY/CATCH block: deletes it when the block ends, unless the
// block is left by an exception (a rethrow, THROW_LAST or not, hands the object on).
struct KvExceptionLink {
    CException* m_pException = nullptr;
    int m_nUncaught = 0;
    void Take(CException* e)
    {
        m_pException = e;
        m_nUncaught = std::uncaught_exceptions();
        if (e) e->m_bLinked = TRUE;
    }
    void Rethrown() { if (m_pException) m_pException->m_bLinked = FALSE; m_pException = nullptr; }
    ~KvExceptionLink()
    {
        if (m_pException) {
            m_pException->m_bLinked = FALSE;
            if (std::uncaught_exceptions() <= m_nUncaught) m_pException->Delete();
        }
    }
};

#define TRY { KvExceptionLink _kvExceptionLink; try {
#define CATCH(class_name, e) } catch (class_name* e) { _kvExceptionLink.Take(e);
#define AND_CATCH(class_name, e) } catch (class_name* e) { _kvExceptionLink.Take(e);
#define END_CATCH } }
#define CATCH_ALL(e) } catch (CException* e) { _kvExceptionLink.Take(e);
#define AND_CATCH_ALL(e) } catch (CException* e) { _kvExceptionLink.Take(e);
#define END_CATCH_ALL } }
#define END_TRY } catch (CException* e) { e->Delete(); } }
#define THROW(e) throw e
#define THROW_LAST() { _kvExceptionLink.Rethrown(); throw; }
