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

// Writes a file, creating its folders.
void put(const std::wstring& path, const std::string& bytes);
bool exists(const std::wstring& path);

using kvtest::hostGit;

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
