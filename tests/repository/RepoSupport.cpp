/*
 * Prepares the registry profile and the folders on disk that the repository tests run against.
 * LocalRoot points the engine's static cache root at its own temp folder while it lives and then
 * restores the old one, so roots that overlap have to be destroyed in reverse order.
 */
#include "RepoSupport.h"

#include "LoopbackHttps.h"

namespace repotest {

void freshProfile()
{
    // Created once and never deleted, because code that calls AfxGetApp() needs it until the
    // process ends.
    static CWinApp* app = [] {
        CWinApp* a = new CWinApp(L"repository_test");
        a->SetRegistryKey(L"KorvaneRepositoryTest");
        return a;
    }();
    // A null key name deletes the whole section; the tree delete below also takes any subkeys.
    app->WriteProfileString(L"DxSettings", nullptr, nullptr);
    HKEY key = app->GetAppRegistryKey();
    if (key) {
        RegDeleteTreeW(key, L"DxSettings");
        RegCloseKey(key);
    }
}

LocalRoot::LocalRoot() : m_saved(CiMoxelDwgEngine::sKvLocalCache)
{
    m_root = (m_temp.path() + L"KV\\").c_str();
    CreateDirectoryW(m_root, nullptr);
    CiMoxelDwgEngine::sKvLocalCache = m_root;
}

LocalRoot::~LocalRoot()
{
    CiMoxelDwgEngine::sKvLocalCache = m_saved;
}

CString LocalRoot::project(const wchar_t* name, const std::string& lines)
{
    CString folder = m_root + name + L"\\";
    CreateDirectoryW(folder, nullptr);
    CreateDirectoryW(folder + L".git", nullptr);
    // Empty text writes no file, which gives a repository folder without a project.
    if (!lines.empty())
        kvtest::writeFileBytes(std::wstring(folder + L".git\\project"), lines);
    return folder;
}

CString LocalRoot::folder(const wchar_t* name)
{
    CString f = temp() + name + L"\\";
    CreateDirectoryW(f, nullptr);
    return f;
}

std::string utf8(const CString& text)
{
    return std::string(CW2A(text, CP_UTF8));
}

int hostGit(const CString& repository, const std::string& arguments, std::string* output)
{
    return kvtest::hostGit(std::wstring(repository), arguments, output);
}

} // namespace repotest
