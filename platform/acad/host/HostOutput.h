// The command line's output: to the program's own standard output and, while the profile's log is
// on, to the log of the open drawing (<drawing base>_<suffix>.log in the profile's log folder), one
// line at a time, UTF-8, so that a reader sees every finished line while the program still runs.
#pragma once

#include <windows.h>
#include <string>

namespace kvhost {

// The window of a stand-in program (not shown yet): painted in the window colour, in the screen's
// lower right corner, out of the way of the windows that the desktop tests show and take pictures of
// at the upper left while these programs run beside them.
HWND makeProgramWindow(const wchar_t* className, WNDPROC proc, const std::wstring& title);

class HostOutput {
public:
    HostOutput();
    ~HostOutput();
    HostOutput(const HostOutput&) = delete;
    HostOutput& operator=(const HostOutput&) = delete;

    // Echo to standard output (the console program) or not (the full program).
    void setEcho(bool echo) { m_echo = echo; }
    // Starts the log of a drawing in the folder; the previous log is finished. False when the file
    // cannot be made (the output then goes on without a log).
    bool startLog(const std::wstring& folder, const std::wstring& drawingBase);
    // Finishes the log (its last, unfinished line included).
    void endLog();
    const std::wstring& logPath() const { return m_logPath; }

    void write(const std::wstring& text);
    // Ends the line being written, if any: what modules print begins with its own line end and
    // leaves the line open.
    void startLine();
    // The text of the line being written (what a prompt has put so far).
    const std::wstring& pendingLine() const { return m_line; }

private:
    void writeLine(const std::wstring& line, bool lineEnd);

    HANDLE m_log = INVALID_HANDLE_VALUE;
    std::wstring m_logPath;
    std::wstring m_line;
    bool m_echo = true;
};

} // namespace kvhost
