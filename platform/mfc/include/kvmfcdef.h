// Basic definitions shared by every framework header: export macro, POSITION, helper macros.
#pragma once

#include <windows.h>

#ifdef KVMFC_BUILDING
#define KVMFC_API __declspec(dllexport)
#else
#define KVMFC_API __declspec(dllimport)
#endif

// Opaque iteration position of the lists and maps.
struct __POSITION {};
typedef __POSITION* POSITION;

#ifndef BEFORE_START_POSITION
#define BEFORE_START_POSITION ((POSITION)-1L)
#endif

#ifndef TRACE
#define TRACE(...) ((void)0)
#endif
#ifndef AFXAPI
#define AFXAPI __stdcall
#endif
#ifndef AFX_INLINE
#define AFX_INLINE inline
#endif
#ifndef DEBUG_NEW
#define DEBUG_NEW new
#endif
#ifndef _countof
#define _countof(a) (sizeof(a) / sizeof((a)[0]))
#endif

// A debug build (_DEBUG) stops at a failed assertion and names its place, so that a test run fails
// there; a release build compiles the checks away (VERIFY keeps its expression).
class CObject;
[[noreturn]] KVMFC_API void AFXAPI AfxAssertFailedLine(LPCSTR lpszFileName, int nLine);
KVMFC_API void AFXAPI AfxAssertValidObject(const CObject* pOb, LPCSTR lpszFileName, int nLine);
#ifdef _DEBUG
#ifndef ASSERT
#define ASSERT(f) ((f) ? (void)0 : AfxAssertFailedLine(__FILE__, __LINE__))
#endif
#ifndef VERIFY
#define VERIFY(f) ASSERT(f)
#endif
#ifndef ASSERT_VALID
#define ASSERT_VALID(p) AfxAssertValidObject(p, __FILE__, __LINE__)
#endif
#else
#ifndef ASSERT
#define ASSERT(f) ((void)0)
#endif
#ifndef VERIFY
#define VERIFY(f) ((void)(f))
#endif
#ifndef ASSERT_VALID
#define ASSERT_VALID(p) ((void)0)
#endif
#endif

// Throwing helpers used by the inline templates; defined in the framework DLL.
[[noreturn]] KVMFC_API void AFXAPI AfxThrowMemoryException();
[[noreturn]] KVMFC_API void AFXAPI AfxThrowInvalidArgException();
[[noreturn]] KVMFC_API void AFXAPI AfxThrowNotSupportedException();

// The module whose resources (string tables, dialogs) the framework loads from; the program's
// executable unless a module chose another.
KVMFC_API HINSTANCE AFXAPI AfxGetResourceHandle();
KVMFC_API void AFXAPI AfxSetResourceHandle(HINSTANCE hInstResource);
KVMFC_API HINSTANCE AFXAPI AfxGetInstanceHandle();
