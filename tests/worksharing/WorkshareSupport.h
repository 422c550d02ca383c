// Helpers of the worksharing tests: the git engine as its callers load it, a local repository root
// in a temporary folder, files with given bytes, and the host's git to check that every repository
// stays readable by any git.
#pragma once

#include "KvGit.h"
#include "LoopbackHttps.h"
#include "MessageCapture.h"
#include "TestSupport.h"
#include "CiDxRepo.h"
#include "CiMoxelDwgEngine.h"

#include <ostream>
#include <string>

inline void PrintTo(const CString& s, std::ostream* os)
{
    *os << '"' << static_cast<const char*>(CW2A(s, CP_UTF8)) << '"';
}

namespace wstest {

// The engine's one operation table (the same object the core library loads).
KvGit* engine();

std::string utf8(const std::wstring& text);
std::string hex(const unsigned char* id);
// The git blob id of bytes, as 40 lower-case hex digits (computed here, independent of the engine).
std::string blobId(const std::string& bytes);

// Makes a member the one at work: their local repository root and their account's names.
void actAs(const std::wstring& root, const std::wstring& member);

// Writes a file, creating its folders.
void put(const std::wstring& path, const std::string& bytes);
bool exists(const std::wstring& path);

using kvtest::hostGit;

// The bytes of a file of a repository's commit ("main:a.dwg"), read by the host's git; empty when
// the file is not there.
std::string committed(const std::wstring& repository, const std::string& revisionPath);

// A file held open with no sharing, as another program holds a drawing, until released.
class HeldOpen {
public:
    explicit HeldOpen(const std::wstring& path);
    ~HeldOpen() { release(); }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    bool held() const { return m_file != INVALID_HANDLE_VALUE; }
    void release();

private:
    HANDLE m_file;
};

// korvane-demo, the unattended driver of the sync, run as a child process ("ws sync ROOT USER"), or
// another built program (korvane.exe with "/kvshare DRAWING /hide"): its questions answer with their
// default button; its output is followed in a file. A run still going when the object goes is killed.
class DemoRun {
public:
    // program: relative to the folder of the built programs (korvane-demo by default).
    explicit DemoRun(const std::wstring& arguments, const std::wstring& program = L"..\\demo\\korvane-demo.exe");
    ~DemoRun();
    DemoRun(const DemoRun&) = delete;
    DemoRun& operator=(const DemoRun&) = delete;
    bool started() const { return m_process.hProcess != nullptr; }
    // True once the output holds the text; false when it did not come within the time.
    bool waitForOutput(const std::string& text, DWORD timeoutMs);
    // The exit code; -1 when the run did not end within the time (it is killed then).
    int wait(DWORD timeoutMs);
    // Ends the run from outside, as a user or the system ends a process.
    void kill();
    std::string output() const;

private:
    kvtest::TempFolder m_folder;
    std::wstring m_log;
    PROCESS_INFORMATION m_process{};
};

// A local repository root <temp>\KV\ for the test's life (the setting restored afterwards), and a
// tracked folder beside it.
class LocalRoot {
public:
    LocalRoot();
    ~LocalRoot();
    std::wstring root() const { return temp.path() + L"KV\\"; }
    std::wstring folder(const std::wstring& name) const { return temp.path() + name + L"\\"; }
    kvtest::TempFolder temp;

private:
    CString m_saved;
};

} // namespace wstest
