// Helpers shared by the test executables.
#pragma once

#include <windows.h>
#include <string>

namespace kvtest {

// The folder of the built deliverables (build\bin\), with a trailing backslash.
std::wstring binFolder();

// The source tree (from KV_SOURCE_DIR, set by tools/wine-run), with a trailing backslash.
std::wstring sourceFolder();
// The shared DXF samples beside the source tree (..\shared\dxf-samples\).
std::wstring samplesFolder();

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

// Reads a whole file as bytes; empty when it cannot be read.
std::string readFileBytes(const std::wstring& path);
// Writes bytes to a file, replacing it; false on failure.
bool writeFileBytes(const std::wstring& path, const std::string& bytes);

// Runs a program with a command line, waits for it and answers its exit code (-1 when it could not
// start); its standard output is captured into *output when given.
int runProgram(const std::wstring& commandLine, std::string* output = nullptr);

} // namespace kvtest
