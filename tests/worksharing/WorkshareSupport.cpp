#include "WorkshareSupport.h"
#include "LoopbackHttps.h"

#include <gtest/gtest.h>
#include <wincrypt.h>

namespace wstest {

KvGit* engine()
{
    // A user git configuration that the engine must not read: libgit2 would find it through HOME.
    static kvtest::TempFolder home;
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

void put(const std::wstring& path, const std::string& bytes)
{
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    ASSERT_TRUE(kvtest::writeFileBytes(path, bytes)) << utf8(path);
}

bool exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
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
