/*
 * Sends the command line's text to standard output at once and to a log file line by line, and
 * makes the programs' window. write() cuts the text at line feeds and gathers an unfinished line
 * in m_line, which writeLine() puts into the log once the line ends. startLog() closes the log
 * before it and opens a file under a new name; endLog() also runs from the destructor.
 */
#include "HostOutput.h"

#include <algorithm>

#include <shlobj.h>

namespace kvhost {

namespace {

std::string utf8(const std::wstring& text)
{
    // WideCharToMultiByte fails on a zero length, so empty text is answered before the call.
    if (text.empty())
        return {};
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                     nullptr);
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr, nullptr);
    return out;
}

void writeAll(HANDLE handle, const std::string& bytes)
{
    DWORD written = 0;
    // An absent log or standard output is skipped in silence, so callers need not check whether a
    // log is open.
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr && !bytes.empty())
        WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// A suffix that no earlier log of the drawing has: the start time and the process, then a count.
std::wstring logSuffix(int attempt)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t buffer[80];
    swprintf(buffer, 80, L"%04u%02u%02u_%02u%02u%02u_%lu_%d", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond, GetCurrentProcessId(), attempt);
    return buffer;
}

} // namespace

HostOutput::HostOutput() = default;

HostOutput::~HostOutput()
{
    endLog();
}

bool HostOutput::startLog(const std::wstring& folder, const std::wstring& drawingBase)
{
    endLog();
    std::wstring base = folder;
    // The default folder of a new profile is made on its first log.
    if (!base.empty())
        SHCreateDirectoryExW(nullptr, base.c_str(), nullptr);
    if (!base.empty() && base.back() != L'\\' && base.back() != L'/')
        base += L'\\';
    base += drawingBase + L"_";
    // CREATE_NEW refuses a name in use, so no earlier log is overwritten; the next attempt changes
    // the last number of the suffix. Another error, such as a missing folder, would meet the other
    // names alike and ends the loop.
    for (int attempt = 1; attempt <= 100; attempt++) {
        std::wstring path = base + logSuffix(attempt) + L".log";
        m_log = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_log != INVALID_HANDLE_VALUE) {
            m_logPath = path;
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    return false;
}

void HostOutput::endLog()
{
    // Without an open log m_line is kept, so a line begun before startLog() reaches the new log
    // whole.
    if (m_log == INVALID_HANDLE_VALUE)
        return;
    if (!m_line.empty())
        writeAll(m_log, utf8(m_line) + "\r\n");
    m_line.clear();
    CloseHandle(m_log);
    m_log = INVALID_HANDLE_VALUE;
    m_logPath.clear();
}

void HostOutput::writeLine(const std::wstring& line, bool lineEnd)
{
    std::string bytes = utf8(line) + (lineEnd ? "\r\n" : "");
    if (m_echo)
        writeAll(GetStdHandle(STD_OUTPUT_HANDLE), bytes);
    // The echo got the earlier pieces already, but the log gets the whole line: write(L"Command:
    // ") and then write(L"QUIT\n") log "Command: QUIT" in one go. m_line must therefore hold the
    // piece before this call.
    if (lineEnd)
        writeAll(m_log, utf8(m_line) + "\r\n");
}

void HostOutput::startLine()
{
    if (!m_line.empty())
        write(L"\n");
}

// Standard output gets the text as it comes (a prompt shows before its answer); the log gets whole
// lines.
void HostOutput::write(const std::wstring& text)
{
    size_t start = 0;
    for (size_t at; (at = text.find(L'\n', start)) != std::wstring::npos; start = at + 1) {
        std::wstring piece = text.substr(start, at - start);
        // The line end is written as CR LF, so a CR that came with the text is dropped first.
        if (!piece.empty() && piece.back() == L'\r')
            piece.pop_back();
        m_line += piece;
        writeLine(piece, true);
        m_line.clear();
    }
    std::wstring rest = text.substr(start);
    if (!rest.empty()) {
        m_line += rest;
        writeLine(rest, false);
    }
}

HWND makeProgramWindow(const wchar_t* className, WNDPROC proc, const std::wstring& title)
{
    WNDCLASSW type{};
    type.lpfnWndProc = proc;
    type.hInstance = GetModuleHandleW(nullptr);
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.lpszClassName = className;
    RegisterClassW(&type);
    const int width = 640, height = 480;
    // A 1920 by 1080 screen gives x 1280 and y 600; a screen smaller than the window gives 0.
    const int x = std::max(0, GetSystemMetrics(SM_CXSCREEN) - width), y = std::max(0, GetSystemMetrics(SM_CYSCREEN) - height);
    return CreateWindowExW(0, className, title.c_str(), WS_OVERLAPPEDWINDOW, x, y, width, height, nullptr, nullptr,
                           type.hInstance, nullptr);
}

} // namespace kvhost
