// Helpers shared by the test executables.
#pragma once

#include <windows.h>
#include <string>

namespace kvtest {

// The folder of the built deliverables (build\bin\), with a trailing backslash.
std::wstring binFolder();

// The source tree (from KV_SOURCE_DIR, set by tools/wine-run), with a trailing backslash.
std::wstring sourceFolder();
// A file or folder of test data named relative to the source tree (a folder's name and answer end in
// a backslash): L"tests\\patch\\golden\\", L"..\\shared\\fuzz-repro\\". When it is missing the
// running test fails, and never skips, so that a wrong source or samples folder cannot pass green.
std::wstring testData(const std::wstring& relative);
// The shared DXF samples beside the source tree (..\shared\dxf-samples\), through testData.
std::wstring samplesFolder();
// The shared reproducers of malformed input (..\shared\fuzz-repro\), through testData.
std::wstring reproFolder();

// An export of a loaded module as a typed function pointer; null when missing.
template <typename Fn>
Fn procAddress(HMODULE module, const char* name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// A fresh folder under the Windows temp folder, removed with everything in it when destroyed.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // The folder's path with a trailing backslash.
    const std::wstring& path() const { return m_path; }
    std::wstring operator/(const std::wstring& name) const { return m_path + name; }

private:
    std::wstring m_path;
};

// A file in the user's profile folder (%USERPROFILE%\name), where tests leave scripts for a program.
std::wstring profileFile(const wchar_t* name);
// The text with every mark replaced by by (a template's place-holders filled in).
std::wstring replaced(std::wstring text, const wchar_t* mark, const std::wstring& by);

// Reads a whole file as bytes; empty when it cannot be read. share: what others may do with the file
// meanwhile (a log a program is still writing needs FILE_SHARE_WRITE).
std::string readFileBytes(const std::wstring& path, DWORD share = FILE_SHARE_READ);
// Writes bytes to a file, replacing it; false on failure.
bool writeFileBytes(const std::wstring& path, const std::string& bytes);

// CreateProcessW with the same arguments (no creation flags, no environment or folder of its own), tried
// again for a few seconds where Wine meets a passing fault: the program file still shared out by a
// previous start (ERROR_SHARING_VIOLATION) or its internal error (ERROR_INTERNAL_ERROR) under load.
// False with the last error in *error (when given) once it gives up.
bool startProcess(std::wstring commandLine, bool inheritHandles, STARTUPINFOW& si, PROCESS_INFORMATION& pi,
                  DWORD* error = nullptr);

// Runs a program with a command line, waits for it and answers its exit code (-1 when it could not
// start); its standard output is captured into *output when given, with its standard error too when
// withErrors is set.
int runProgram(const std::wstring& commandLine, std::string* output = nullptr, bool withErrors = false);

} // namespace kvtest
