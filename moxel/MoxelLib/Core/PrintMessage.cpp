// The core library's message output.
#include "PrintMessage.h"
#include "ProgressPoll.h"
#include "CiAutomationTracker.h"
#include "CiInterfaceTracker.h"
#include "CiMoxelAgent.h"
#include "CiMoxelEngine.h"
#include "LayerHooks.h"
#include "iwnd.h"
#include <stdarg.h>
#include <stdio.h>

namespace {

bool g_cancelled = false; // the last poll of Userbrk
kvcore::ErrorText g_errorText = nullptr;
kvcore::HeldMessages* g_held = nullptr; // the innermost record

// Hands a text to the results callback, or without one to the modal seam and the logs.
void results(const wchar_t* text, bool status, bool box, bool pane, bool error, bool log)
{
    // With a callback installed the flags are passed on and nothing below runs, neither the debug
    // output nor m_asLog. Without one, a box is shown only while no interface call is counted.
    CiMoxelAgentManager* manager = CiMoxelAgent::GetManager();
    if (manager->m_pfnResults) {
        manager->Results(text, status, box, pane, error, log);
        return;
    }
    CString line(text);
    OutputDebugStringW(line + L"\n");
    if (log && CiMoxelEngine::m_bLoggingMessages)
        CiMoxelEngine::m_asLog.Add(line);
    if (box && CiInterfaceTracker::m_nInterfaceCalls <= 0)
        AfxMessageBox(text, error ? MB_ICONERROR : MB_ICONINFORMATION);
}

// Drops one line feed at most and returns a pointer into the same text, so the result lives no
// longer than its argument.
const wchar_t* skipFeed(const wchar_t* text)
{
    return text && *text == L'\n' ? text + 1 : text;
}

} // namespace

void kvcore::setErrorText(ErrorText text)
{
    g_errorText = text;
}

// Records form a stack through m_outer. They must end in the reverse order of their making, as
// local objects do, because the destructor simply puts the outer record back.
kvcore::HeldMessages::HeldMessages() : m_outer(g_held)
{
    g_held = this;
}

kvcore::HeldMessages::~HeldMessages()
{
    g_held = m_outer;
}

void kvcore::HeldMessages::keep(const wchar_t* text)
{
    if (!g_held || !text || !*text)
        return;
    // The line feed goes in before each text but the first, so the joined text has none added at
    // its end.
    if (!g_held->m_text.IsEmpty())
        g_held->m_text += L"\n";
    g_held->m_text += text;
}

void PrintMessage(const wchar_t* text, bool status, bool box, bool pane, bool log)
{
    text = skipFeed(text);
    if (!text || !*text)
        return;
    // A text meant for the status line alone is dropped here; one for a box or the pane is kept
    // for the script.
    if (CiAutomationTracker::m_nAutomationCalls > 0) {
        if (box || pane)
            kvcore::HeldMessages::keep(text);
        return;
    }
    results(text, status, box, pane, false, log);
}

void PrintMessage(const CStringArray& lines, bool status, bool oneBox, bool pane, int last)
{
    if (CiAutomationTracker::m_nAutomationCalls > 0) {
        // The lines are kept one by one up to index last, without the line that gives the total.
        for (INT_PTR i = 0; (oneBox || pane) && i < lines.GetSize() && (last < 0 || i <= last); ++i)
            kvcore::HeldMessages::keep(skipFeed(lines[i]));
        return;
    }
    CString total;
    total.Format(L"%d total items ...", static_cast<int>(lines.GetSize()));
    if (oneBox) {
        CString joined;
        for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
            if (i)
                joined += L"\n";
            joined += lines[i];
            if (i == last) {
                joined += L"\n" + total;
                break;
            }
        }
        PrintMessage(joined, status, true, pane, false);
        return;
    }
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
        if (!lines[i].IsEmpty())
            PrintMessage(lines[i], status, false, pane, false);
        if (i == last) {
            PrintMessage(total, status, false, pane, false);
            break;
        }
    }
}

void PrintError(HRESULT hr, const wchar_t* text)
{
    static CString remembered; // the error printed last, so that a repeated failure shows once
    if (!text && hr == 0) {
        remembered.Empty();
        return;
    }
    CString message(skipFeed(text));
    CString error = hr && g_errorText ? g_errorText(hr) : CString();
    // The message is compared while error still holds its text; emptying error first would let a
    // message equal to it through.
    if (message == error || message == remembered)
        message.Empty();
    if (error == remembered)
        error.Empty();
    if (!error.IsEmpty())
        results(error, true, false, true, false, false);
    if (!message.IsEmpty())
        results(message, true, false, true, hr <= 0, false);
    // Errors are printed and kept whether or not an automation call runs. keep ignores the texts
    // emptied above.
    kvcore::HeldMessages::keep(error);
    kvcore::HeldMessages::keep(message);
    // Only the text of the code is remembered, not the caller's message.
    if (!error.IsEmpty())
        remembered = error;
}

void PrintError(const wchar_t* text)
{
    // An empty text is ignored, but NULL goes on and makes PrintError forget the last error.
    if (text && !*text)
        return;
    PrintError(0, text);
}

void PrintfMessage(const wchar_t* format, ...)
{
    if (!format)
        return;
    // _vsnwprintf writes no terminator when it cuts the text, so the zeroed buffer and the limit
    // of 2047 leave a final zero in place.
    wchar_t buffer[2048] = {};
    va_list args;
    va_start(args, format);
    _vsnwprintf(buffer, 2047, format, args);
    va_end(args);
    if (*buffer)
        PrintMessage(buffer, true, false, true, false);
}

bool kvcore::progressPollDue(ULONGLONG* last, size_t rows, size_t total, size_t every)
{
    // The final row is always due, whatever the clock says. The test of every against 0 also
    // guards the division.
    if (rows == total)
        return true;
    if (every == 0 || rows % every != 0)
        return false;
    const ULONGLONG now = GetTickCount64();
    if (now - *last < 100)
        return false;
    *last = now;
    return true;
}

bool Userbrk(int index, int every, const wchar_t* format, int total, bool percent)
{
    if (index == -1)
        return g_cancelled;
    // Each call but the -1 query resets the result, even one that does not poll, so the query
    // answers for the latest call.
    g_cancelled = false;
    bool poll = (every != 0 && index % every == 0) || index == total;
    if (!poll)
        return false;
    if (format) {
        // The product is taken in 64 bits, as index * 100 overflows an int above 21,474,836:
        // 30,000,000 of 40,000,000 gives 75.
        int value = percent ? (total > 0 ? static_cast<int>(static_cast<__int64>(index) * 100 / total) : 0) : index;
        wchar_t buffer[2048] = {};
        _snwprintf(buffer, 2047, format, value, total);
        if (*buffer)
            PrintMessage(buffer, true, false, false, false);
    }
    if (iwndusercanceled(nullptr)) {
        g_cancelled = true;
        PrintMessage(L"Cancelled", true, false, false, false);
        CiMoxelEngine::Cancel();
        return true;
    }
    return false;
}
