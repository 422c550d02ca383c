// The exception boundary of the operations that callers outside a module reach (the drawing agent,
// the demonstration, the desktop program, the plug-ins). The framework's strings and arrays throw a
// memory exception, the archive and file classes their own, the standard library bad_alloc: none of
// them may cross into a caller built with another compiler or run-time. An operation runs its work
// through guarded(), which turns any exception into the operation's failure value with the exception's
// text printed as an error (or stored in the operation's error text). Private to the modules that
// include it; nothing here is exported.
#pragma once

#include "PrintMessage.h"
#include "kvafx.h"

#include <cwchar>
#include <exception>
#include <new>

namespace kvguard {

// The text of the exception being handled; call only inside a catch block. A framework exception is
// deleted here, as its catcher must.
inline void currentText(wchar_t* out, size_t size) noexcept
{
    out[0] = 0;
    try {
        throw;
    } catch (CException* e) {
        if (!e->GetErrorMessage(out, static_cast<UINT>(size)) || !out[0]) {
            const CRuntimeClass* kind = e->GetRuntimeClass();
            _snwprintf(out, size - 1, L"%hs.", kind && kind->m_lpszClassName ? kind->m_lpszClassName : "CException");
            out[size - 1] = 0;
        }
        e->Delete();
    } catch (const std::bad_alloc&) {
        wcsncpy(out, L"Out of memory.", size - 1);
        out[size - 1] = 0;
    } catch (const std::exception& e) {
        if (!MultiByteToWideChar(CP_ACP, 0, e.what(), -1, out, static_cast<int>(size)))
            out[0] = 0;
        out[size - 1] = 0;
    } catch (...) {
    }
    if (!out[0]) {
        wcsncpy(out, L"Unexpected exception.", size - 1);
        out[size - 1] = 0;
    }
}

// "ERROR: operation: text" of the exception being handled, in out (fixed room: memory may be short).
inline void currentMessage(const wchar_t* operation, wchar_t* out, size_t size) noexcept
{
    wchar_t text[768];
    currentText(text, sizeof text / sizeof text[0]);
    _snwprintf(out, size - 1, L"ERROR: %s: %s", operation, text);
    out[size - 1] = 0;
}

// Prints a message as an error; printing that fails in turn (memory) goes to the debugger only.
inline void printSafely(const wchar_t* message) noexcept
{
    try {
        PrintError(message);
    } catch (...) {
        OutputDebugStringW(message);
    }
}

// Prints the exception being handled as an error.
inline void reportCurrent(const wchar_t* operation) noexcept
{
    wchar_t message[1024];
    currentMessage(operation, message, sizeof message / sizeof message[0]);
    printSafely(message);
}

// Runs undo when the scope is left by an exception: an operation that fills its outputs as it goes
// empties them, so that a failure leaves no half-made result that could pass for one.
template <typename Undo>
class OnException {
public:
    explicit OnException(Undo undo) : m_undo(undo), m_uncaught(std::uncaught_exceptions()) {}
    OnException(const OnException&) = delete;
    OnException& operator=(const OnException&) = delete;
    ~OnException()
    {
        if (std::uncaught_exceptions() <= m_uncaught)
            return;
        try {
            m_undo();
        } catch (...) {
        }
    }

private:
    Undo m_undo;
    int m_uncaught;
};

// Runs work(); an exception makes it failure, printed through PrintError.
template <typename Result, typename Work>
Result guarded(const wchar_t* operation, Result failure, Work&& work) noexcept
{
    try {
        return work();
    } catch (...) {
        reportCurrent(operation);
        return failure;
    }
}

// The same for an operation without a result.
template <typename Work>
void guardedVoid(const wchar_t* operation, Work&& work) noexcept
{
    try {
        work();
    } catch (...) {
        reportCurrent(operation);
    }
}

// The same for an operation that hands its failures back as text: the message goes to *error (and is
// printed when *error cannot take it).
template <typename Result, typename Work>
Result guarded(const wchar_t* operation, Result failure, CString* error, Work&& work) noexcept
{
    try {
        return work();
    } catch (...) {
        wchar_t message[1024];
        currentMessage(operation, message, sizeof message / sizeof message[0]);
        bool stored = false;
        if (error) {
            try {
                *error = message;
                stored = true;
            } catch (...) {
            }
        }
        if (!stored)
            printSafely(message);
        return failure;
    }
}

} // namespace kvguard
