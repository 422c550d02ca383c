// The command line: printing (msvcrt's printf dialect) and answers to prompts.
#include <cstdio>
#include "Runtime.h"

// msvcrt's own printf family: MinGW's C99 printf would read %s in a wide format as narrow.
extern "C" {
_CRTIMP int __cdecl _vsnwprintf(wchar_t*, size_t, const wchar_t*, va_list);
_CRTIMP int __cdecl _vscwprintf(const wchar_t*, va_list);
}

namespace {

kvstandin::PrintSink g_sink = nullptr;
void* g_sinkContext = nullptr;
kvstandin::InputSource g_source = nullptr;
void* g_sourceContext = nullptr;
// The rest of an answer cut at a space (allowSpaces 0): it answers the next prompt, as the rest
// of a typed line would.
std::wstring g_pending;

void writeStdout(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string utf8((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), utf8.data(), n, nullptr, nullptr);
    fwrite(utf8.data(), 1, utf8.size(), stdout);
    fflush(stdout);
}

// Longest answer a source may give; longer ones are cut by the source itself.
constexpr size_t kAnswerRoom = 4096;

// RTNORM with the answer, or what the source answered instead (RTERROR without a source).
int askSource(std::wstring& answer, const wchar_t* prompt, bool spaces)
{
    if (!g_pending.empty()) {
        answer.swap(g_pending);
        g_pending.clear();
        return RTNORM;
    }
    if (!g_source) return RTERROR;
    std::vector<wchar_t> buffer(kAnswerRoom, L'\0');
    int rc = g_source(prompt, spaces, buffer.data(), buffer.size(), g_sourceContext);
    if (rc != RTNORM) return rc == RTCAN ? RTCAN : RTERROR;
    buffer.back() = L'\0';
    answer = buffer.data();
    return RTNORM;
}

} // namespace

namespace kvrt {

std::wstring formatV(const wchar_t* format, va_list args)
{
    if (!format) return {};
    va_list count;
    va_copy(count, args);
    int n = _vscwprintf(format, count);
    va_end(count);
    if (n <= 0) return {};
    std::wstring text((size_t)n + 1, L'\0');
    _vsnwprintf(text.data(), text.size(), format, args);
    text.resize((size_t)n);
    return text;
}

std::wstring format(const wchar_t* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::wstring text = formatV(fmt, args);
    va_end(args);
    return text;
}

void print(const std::wstring& text)
{
    if (text.empty()) return;
    if (g_sink)
        g_sink(text.c_str(), g_sinkContext);
    else
        writeStdout(text);
}

} // namespace kvrt

int acutPrintf(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring text = kvrt::formatV(format, args);
    va_end(args);
    kvrt::print(text);
    return (int)text.size();
}

int acedGetString(int allowSpaces, const wchar_t* prompt, wchar_t* result, size_t length)
{
    if (!result || length == 0) return RTERROR;
    result[0] = L'\0';
    if (prompt) kvrt::print(prompt);
    std::wstring answer;
    int rc = askSource(answer, prompt ? prompt : L"", allowSpaces != 0);
    if (rc != RTNORM) return rc;
    if (!allowSpaces) {
        size_t space = answer.find(L' ');
        if (space != std::wstring::npos) {
            g_pending = answer.substr(space + 1);
            answer.resize(space);
        }
    }
    if (answer.size() >= length) return RTINPUTTRUNCATED;
    wmemcpy(result, answer.c_str(), answer.size() + 1);
    return RTNORM;
}

void kvstandin::setPrintSink(PrintSink sink, void* context)
{
    g_sink = sink;
    g_sinkContext = context;
}

void kvstandin::setInputSource(InputSource source, void* context)
{
    g_source = source;
    g_sourceContext = context;
    g_pending.clear();
}
