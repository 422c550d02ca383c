/*
 * Gives worksharing tests the engine's operation table, a way to act as one member or another, and
 * checks that do not go through the engine. actAs and LocalRoot write the same process-wide cache
 * root, so a LocalRoot that outlives actAs calls puts the earlier root back, while the account
 * names stay as last set. DemoRun sends a child's output to a file that output and waitForOutput
 * read again while it runs; wait and kill end the run.
 */
#include "WorkshareSupport.h"
#include "LoopbackHttps.h"
#include "ACCOUNT.h"

#include <gtest/gtest.h>
#include <wincrypt.h>

namespace wstest {

// The statics are set on the first call only, so a failure then is also what later calls return.
KvGit* engine()
{
    // A user git configuration that the engine must not read: libgit2 would find it through HOME.
    static kvtest::TempFolder home;
    // Must come before the library is loaded, so that HOME already points to this folder when
    // libgit2 looks for it.
    static bool homeSet = kvtest::writeFileBytes(home / L".gitconfig", "[core]\n\tautocrlf = true\n") &&
                          SetEnvironmentVariableW(L"HOME", home.path().c_str());
    if (!homeSet)
        return nullptr;
    static HMODULE module = LoadLibraryExW((kvtest::binFolder() + L"korvane-git.dll").c_str(), nullptr,
                                           LOAD_WITH_ALTERED_SEARCH_PATH);
    static auto get = kvtest::procAddress<KvGit* (*)()>(module, "?get_kvgit@@YAPEAUKvGit@@XZ");
    return get ? get() : nullptr;
}

std::string utf8(const std::wstring& text)
{
    return std::string(CW2A(text.c_str(), CP_UTF8));
}

std::string hex(const unsigned char* id)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += std::string{digits[id[i] >> 4], digits[id[i] & 15]};
    return text;
}

std::string blobId(const std::string& bytes)
{
    // The NUL is added as a char, since a literal would end at it: "abc" is hashed as "blob 3",
    // NUL, "abc", 10 bytes.
    std::string data = "blob " + std::to_string(bytes.size()) + '\0' + bytes;
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    unsigned char digest[20] = {};
    DWORD size = sizeof digest;
    bool done = CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
                CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash) &&
                CryptHashData(hash, reinterpret_cast<const BYTE*>(data.data()), DWORD(data.size()), 0) &&
                CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0);
    if (hash)
        CryptDestroyHash(hash);
    if (provider)
        CryptReleaseContext(provider, 0);
    return done ? hex(digest) : std::string();
}

void actAs(const std::wstring& root, const std::wstring& member)
{
    CiMoxelDwgEngine::sKvLocalCache = root.c_str();
    CStringA name(CW2A(member.c_str()));
    CiMoxelDwgEngine::ACCOUNT.adsk_username = name;
    CiMoxelDwgEngine::ACCOUNT.adsk_name = name;
    CiMoxelDwgEngine::ACCOUNT.adsk_email = "noreply@korvane.invalid";
}

void put(const std::wstring& path, const std::string& bytes)
{
    // The search starts after the drive's "C:\": for C:\t\a\b.dwg it creates C:\t, then C:\t\a. A
    // folder that exists already just makes the call fail, which is ignored.
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    // A failed assertion leaves only this function; the calling test goes on.
    ASSERT_TRUE(kvtest::writeFileBytes(path, bytes)) << utf8(path);
}

bool exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string committed(const std::wstring& repository, const std::string& revisionPath)
{
    std::string out;
    // An empty file and a failed command both give an empty string. The path stands in single
    // quotes, so it must not contain one.
    return hostGit(repository, "show '" + revisionPath + "' 2>/dev/null", &out) == 0 ? out : std::string();
}

HeldOpen::HeldOpen(const std::wstring& path)
    : m_file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr))
{
}

void HeldOpen::release()
{
    if (m_file != INVALID_HANDLE_VALUE)
        CloseHandle(m_file);
    // Lets the destructor call release again without closing the handle twice.
    m_file = INVALID_HANDLE_VALUE;
}

DemoRun::DemoRun(const std::wstring& arguments, const std::wstring& program) : m_log(m_folder / L"output.txt")
{
    // The log's handle must be inheritable for the child to write to it.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE log = CreateFileW(m_log.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, 0, nullptr);
    if (log == INVALID_HANDLE_VALUE)
        return;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = log;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::wstring line = L"\"" + kvtest::binFolder() + program + L"\" " + arguments;
    kvtest::startProcess(line, true, si, m_process);
    // The child writes through its own inherited handle.
    CloseHandle(log);
}

DemoRun::~DemoRun()
{
    if (!started())
        return;
    if (WaitForSingleObject(m_process.hProcess, 0) != WAIT_OBJECT_0)
        kill();
    CloseHandle(m_process.hProcess);
    CloseHandle(m_process.hThread);
}

std::string DemoRun::output() const
{
    // The program is still writing its log.
    return kvtest::readFileBytes(m_log, FILE_SHARE_READ | FILE_SHARE_WRITE);
}

bool DemoRun::waitForOutput(const std::string& text, DWORD timeoutMs)
{
    // The whole log is searched again every 20 ms; with a timeout of 0 it is not read at all.
    for (ULONGLONG start = GetTickCount64(); GetTickCount64() - start < timeoutMs; Sleep(20))
        if (output().find(text) != std::string::npos)
            return true;
    return false;
}

int DemoRun::wait(DWORD timeoutMs)
{
    if (!started())
        return -1;
    if (WaitForSingleObject(m_process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        kill();
        return -1;
    }
    DWORD code = DWORD(-1);
    GetExitCodeProcess(m_process.hProcess, &code);
    // A run ended earlier by kill gives 9 here, not -1.
    return int(code);
}

void DemoRun::kill()
{
    TerminateProcess(m_process.hProcess, 9);
    // Termination is only requested above; the wait lets the process really end before its files
    // are used.
    WaitForSingleObject(m_process.hProcess, 30000);
}

LocalRoot::LocalRoot() : m_saved(CiMoxelDwgEngine::sKvLocalCache)
{
    CiMoxelDwgEngine::sKvLocalCache = root().c_str();
    CreateDirectoryW(root().c_str(), nullptr);
}

LocalRoot::~LocalRoot()
{
    CiMoxelDwgEngine::sKvLocalCache = m_saved;
}

} // namespace wstest
