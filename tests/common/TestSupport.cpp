/*
 * Gives tests their paths, temporary folders, whole-file reads and writes, and child processes.
 * Build outputs are found from the running program's own location, test data from KV_SOURCE_DIR.
 * runProgram starts its child through startProcess, which retries some failures, and then collects
 * output and exit code. Failures mostly come back as an empty string, false or -1, while testData
 * records a test failure and carries on.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

namespace kvtest {

std::wstring binFolder()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring exe(path, n);
    // Test programs live in build\tests\, the deliverables in build\bin\.
    std::wstring tests = exe.substr(0, exe.find_last_of(L'\\'));
    // For C:\build\tests\x.exe, tests is C:\build\tests, and cutting after its last backslash
    // gives C:\build\bin\.
    return tests.substr(0, tests.find_last_of(L'\\') + 1) + L"bin\\";
}

std::wstring sourceFolder()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"KV_SOURCE_DIR", path, MAX_PATH);
    // n is 0 when the variable is unset and the needed size when the value does not fit; both give
    // an empty folder, which makes the test data paths relative to the current directory.
    std::wstring folder(path, n < MAX_PATH ? n : 0);
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

std::wstring testData(const std::wstring& relative)
{
    const std::wstring path = sourceFolder() + relative;
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        ADD_FAILURE() << "missing test data: " << path.c_str()
                      << " (KV_SOURCE_DIR names the checkout; the shared samples lie in ..\\shared beside it)";
    return path;
}

std::wstring samplesFolder()
{
    return testData(L"..\\shared\\dxf-samples\\");
}

std::wstring reproFolder()
{
    return testData(L"..\\shared\\fuzz-repro\\");
}

TempFolder::TempFolder()
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // Process id and counter are spelt in letters: code under test reads AutoCAD releases from years
    // in a path, and Wine's process ids (2016, 2020, ...) would read as such.
    auto letters = [](unsigned number) {
        // Base 16 with the digits a to p: 2016 is 7, 14, 0 and becomes "hoa". The do-while gives 0
        // a letter too, "a".
        std::wstring text;
        do {
            text.insert(text.begin(), wchar_t(L'a' + number % 16));
            number /= 16;
        } while (number);
        return text;
    };
    static unsigned counter = 0;
    for (;;) {
        std::wstring candidate = std::wstring(temp) + L"kvtest-" + letters(GetCurrentProcessId()) + L"-" +
                                 letters(++counter);
        // Creating the folder is what claims the name; one left by an earlier process with the
        // same id makes this fail, and the next counter value is tried.
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            m_path = candidate + L"\\";
            return;
        }
    }
}

TempFolder::~TempFolder()
{
    // SHFileOperation wants a double-NUL-terminated list and no trailing backslash.
    std::wstring from = m_path.substr(0, m_path.size() - 1);
    // This adds one NUL; c_str() supplies the second.
    from.push_back(L'\0');
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    // No dialog can hold up an unattended run; the result is ignored, so files that cannot be
    // deleted simply stay.
    op.fFlags = FOF_NO_UI;
    SHFileOperationW(&op);
}

std::string readFileBytes(const std::wstring& path, DWORD share)
{
    std::string bytes;
    // A file that cannot be opened gives the same empty result as an empty one. That includes a
    // writer's open handle that share does not admit.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

bool writeFileBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // A short write counts as a failure too.
    bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(file);
    return ok;
}

// The command line is taken by value because CreateProcessW may write into its buffer. The two
// retried errors get 50 attempts 100 ms apart, about five seconds; any other error ends the loop
// at once.
bool startProcess(std::wstring commandLine, bool inheritHandles, STARTUPINFOW& si, PROCESS_INFORMATION& pi,
                  DWORD* error)
{
    DWORD last = 0;
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, inheritHandles, 0, nullptr, nullptr, &si,
                           &pi))
            return true;
        last = GetLastError();
        if (last != ERROR_SHARING_VIOLATION && last != ERROR_INTERNAL_ERROR)
            break;
        Sleep(100);
    }
    // Cleared so that a caller finds no stale handles after a failure.
    pi = PROCESS_INFORMATION{};
    if (error)
        *error = last;
    return false;
}

int runProgram(const std::wstring& commandLine, std::string* output, bool withErrors)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (output && !CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return -1;
    // The child inherits handles when output is wanted; this leaves it only the write end of the
    // pipe.
    if (readEnd)
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (output) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = writeEnd;
        si.hStdError = withErrors ? writeEnd : GetStdHandle(STD_ERROR_HANDLE);
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION pi{};
    bool started = startProcess(commandLine, output != nullptr, si, pi);
    // Has to precede the read loop: while this process holds a write end, ReadFile would never
    // report the end of the pipe.
    if (writeEnd)
        CloseHandle(writeEnd);
    if (!started) {
        if (readEnd)
            CloseHandle(readEnd);
        return -1;
    }
    if (output) {
        // The pipe is drained before the wait, since a child blocked on a full pipe would never
        // exit. Text is appended to what *output already holds.
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
            output->append(buffer, got);
        CloseHandle(readEnd);
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = DWORD(-1);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return int(code);
}

std::wstring profileFile(const wchar_t* name)
{
    wchar_t profile[MAX_PATH];
    GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH);
    return std::wstring(profile) + L"\\" + name;
}

std::wstring replaced(std::wstring text, const wchar_t* mark, const std::wstring& by)
{
    // The search resumes behind the inserted text, so a mark inside by is not replaced again:
    // "a%b" with "%" replaced by "%%" becomes "a%%b" and the loop ends.
    for (size_t at = text.find(mark); at != std::wstring::npos; at = text.find(mark, at + by.size()))
        text.replace(at, wcslen(mark), by);
    return text;
}

} // namespace kvtest
