// Low-level message output.
#include "imsg.h"
#include "kvafx.h"
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <string>

#if defined(KV_SHARED_ARX)
#include "aced.h"
#endif

namespace {

// Counts the terminator, so iprintf passes one less as the room for text.
const int kMessageBuffer = 10240;
const int kArxMessageBuffer = 2047; // characters of one command-line message in the plug-in
int g_boxCount = 0;    // messages counted so far, for the process
int g_suppression = 0; // 1: only errors are shown; 2 or more: nothing

std::wstring trimmed(std::wstring text)
{
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    return text;
}

// Formats into *text, cut to room characters; the length the whole text needs, or -1 on a format
// error.
int formatInto(std::wstring* text, size_t room, const wchar_t* format, va_list args)
{
    // Measuring uses up an argument list, so it works on a copy and args stays fresh for the real
    // formatting.
    va_list copy;
    va_copy(copy, args);
    int length = _vscwprintf(format, copy);
    va_end(copy);
    if (length < 0)
        return -1;
    // The extra zero ends the text when the output is cut, because _vsnwprintf writes no
    // terminator then.
    text->assign(room + 1, L'\0');
    _vsnwprintf(text->data(), room, format, args);
    text->resize(wcslen(text->c_str()));
    return length;
}

} // namespace

#if defined(KV_SHARED_ARX)

// The plug-in's build prints to AutoCAD's command line and never shows a box. The formatted text goes
// in as the argument of "%s", so that a '%' in a path or a user's text is printed, not read.
int iprintf(const wchar_t* format, ...)
{
    if (!format)
        return -1;
    va_list args;
    va_start(args, format);
    std::wstring text;
    int length = formatInto(&text, kArxMessageBuffer, format, args);
    va_end(args);
    if (length >= 0)
        acutPrintf(L"%s", text.c_str());
    return length;
}

#else

int iprintf(const wchar_t* format, ...)
{
    if (!format)
        return -1;
    // The format decides, not the finished text: an argument containing "error" does not make the
    // message an error.
    std::wstring upper(format);
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    bool error = upper.find(L"ERROR") != std::wstring::npos;

    va_list args;
    va_start(args, format);
    std::wstring text;
    int length = formatInto(&text, kMessageBuffer - 1, format, args);
    va_end(args);
    if (length < 0)
        return -1;

    OutputDebugStringW((text + L"\n").c_str()); // the debug log keeps every message, shown or not
    // Counted before the suppression test, so suppressed messages add to the count too. The first
    // five boxes have only OK; from the sixth on there is a question to answer.
    ++g_boxCount;
    UINT type = MB_OK;
    if (g_boxCount >= 6) {
        text += L"\n\nDisplay additional messages?";
        type = MB_YESNO;
    }
    if (error ? g_suppression > 1 : g_suppression > 0)
        return length;
    type |= error ? (MB_ICONERROR | MB_SYSTEMMODAL) : (MB_ICONINFORMATION | MB_TASKMODAL);
    int answer = AfxMessageBox(text.c_str(), type);
    // No on an ordinary message raises the level from 0 to 1, so errors still appear. No on an
    // error adds 2, which silences everything until iprintfReset.
    if (answer == IDNO)
        g_suppression += error ? 2 : 1;
    return length;
}

#endif

// The arguments are still evaluated at the call, so side effects in them take place.
int dprintf(const wchar_t*, ...)
{
    return 0;
}

wchar_t* iSysErrorText(DWORD code)
{
    wchar_t* buffer = nullptr;
    // The system allocates the buffer, which must go back through LocalFree. Inserts are ignored
    // because there are no arguments to fill placeholders such as %1 in a system text.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                             reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (!n || !buffer) {
        if (buffer)
            LocalFree(buffer);
        return nullptr;
    }
    std::wstring text = trimmed(buffer);
    LocalFree(buffer);
    // Copied to the C heap so that callers can use free. A text of nothing but blanks and line
    // ends counts as none.
    return text.empty() ? nullptr : _wcsdup(text.c_str());
}

void iGetErrorInfoText(wchar_t** out, IErrorInfo* info)
{
    // Marks that the reference came from GetErrorInfo and must be released here; an info passed in
    // stays with the caller.
    bool taken = false;
    if (!info) {
        if (GetErrorInfo(0, &info) != S_OK || !info)
            return;
        taken = true;
    }
    BSTR description = nullptr, source = nullptr;
    GUID iid = GUID_NULL;
    info->GetDescription(&description);
    info->GetSource(&source);
    info->GetGUID(&iid);
    const wchar_t* src = source && *source ? source : L"<Unknown IErrorInfo source>";
    const wchar_t* desc = description ? description : L"";
    // Zero-filled and written to at most 1023 characters, so a longer text is cut but still
    // terminated.
    wchar_t buffer[1024] = {};
    // With an interface id the text begins with the interface's registered name, or with the id in
    // braces when the registry has no name for it.
    if (iid != GUID_NULL) {
        wchar_t id[64] = {};
        StringFromGUID2(iid, id, 64);
        wchar_t name[256] = {};
        DWORD size = sizeof name;
        std::wstring key = std::wstring(L"Interface\\") + id;
        if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, name, &size) ==
                ERROR_SUCCESS &&
            name[0])
            _snwprintf(buffer, 1023, L"%s: %ls %ls", name, src, desc);
        else
            _snwprintf(buffer, 1023, L"%ls: %ls %ls", id, src, desc);
    } else
        _snwprintf(buffer, 1023, L"%ls %ls", src, desc);
    // Only now, since src and desc may point into these strings until the formatting is done.
    SysFreeString(description);
    SysFreeString(source);
    if (taken)
        info->Release();
    if (out)
        *out = _wcsdup(buffer);
}

DWORD iprintsyserr(DWORD code, bool debug)
{
    // Must come before the other calls, which may change the thread's last error.
    if (!code)
        code = GetLastError();
    wchar_t* system = iSysErrorText(code);
    wchar_t* info = nullptr;
    // Runs even when debug is set, so the thread's COM error information is consumed either way.
    iGetErrorInfoText(&info);
    // The word ERROR in the format makes iprintf treat this as an error. The code appears in
    // hexadecimal: 32 prints as "ERROR (20)".
    if (!debug)
        iprintf(L"\nERROR (%x): %s %s", code, system ? system : L"", info ? info : L"");
    free(system);
    free(info);
    return code;
}

int iprintfBoxCount()
{
    return g_boxCount;
}

int iprintfSuppression()
{
    return g_suppression;
}

void iprintfReset()
{
    g_boxCount = 0;
    g_suppression = 0;
}

CString sComErrorMsg(HRESULT code)
{
    // S_OK is 0 and so also selects the last Windows error, read before later calls can change it.
    DWORD value = code ? static_cast<DWORD>(code) : GetLastError();
    wchar_t* system = iSysErrorText(value);
    wchar_t* info = nullptr;
    iGetErrorInfoText(&info);
    CString text(system ? system : L"");
    // With only one of the two texts present it stands alone without the colon; with neither the
    // result is empty.
    if (info && *info) {
        if (!text.IsEmpty())
            text += L": ";
        text += info;
    }
    free(system);
    free(info);
    return text;
}

// Unlike sComErrorMsg, this leaves the thread's COM error information in place for a later call.
CString sLastErrorMsg()
{
    DWORD code = GetLastError();
    wchar_t* system = iSysErrorText(code);
    CString text;
    if (system)
        text = system;
    else
        text.Format(L"Error: %d", static_cast<int>(code));
    free(system);
    return text;
}
