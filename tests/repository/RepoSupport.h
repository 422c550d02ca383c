// Helpers of the repository tests: the test's own profile, a local repository root in a temporary
// folder, project folders with their project files, and the host's git run on a repository.
#pragma once

#include "TestSupport.h"
#include "korvane.h"
#include "ACCOUNT.h"
#include "CiDxRepo.h"
#include "CiMoxelDwgEngine.h"

#include <ostream>
#include <string>

inline void PrintTo(const CString& s, std::ostream* os)
{
    *os << '"' << std::string(CW2A(s, CP_UTF8)) << '"';
}

namespace repotest {

// A profile of the test's own, emptied of the sections the tests write.
void freshProfile();

// A local repository root "<temp>KV\" for the life of the object (the setting is restored after).
class LocalRoot {
public:
    LocalRoot();
    ~LocalRoot();
    LocalRoot(const LocalRoot&) = delete;
    LocalRoot& operator=(const LocalRoot&) = delete;
    CString root() const { return m_root; }
    CString temp() const { return m_temp.path().c_str(); }
    // A project folder "<root><name>\" whose ".git\project" holds the lines (none: no project file).
    CString project(const wchar_t* name, const std::string& lines = std::string());
    // A folder "<temp><name>\" that exists.
    CString folder(const wchar_t* name);

private:
    kvtest::TempFolder m_temp;
    CString m_root;
    CString m_saved;
};

std::string utf8(const CString& text);

// Runs the host's git with the arguments on a repository folder (Windows path); its exit code, the
// output in *output.
int hostGit(const CString& repository, const std::string& arguments, std::string* output = nullptr);

} // namespace repotest
