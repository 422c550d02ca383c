#include "RepoSupport.h"

namespace repotest {

void freshProfile()
{
    static CWinApp* app = [] {
        CWinApp* a = new CWinApp(L"repository_test");
        a->SetRegistryKey(L"KorvaneRepositoryTest");
        return a;
    }();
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
    // Wine starts the host's programs by their Unix path; the repository is given as its Unix path too.
    wchar_t unixPath[1024] = {0};
    typedef char* (*ToUnix)(const wchar_t*);
    static ToUnix toUnix = kvtest::procAddress<ToUnix>(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    char* path = toUnix ? toUnix(repository) : nullptr;
    if (!path)
        return -1;
    std::string command = "/usr/bin/git -C \"" + std::string(path) + "\" " + arguments;
    HeapFree(GetProcessHeap(), 0, path);
    MultiByteToWideChar(CP_UTF8, 0, command.c_str(), -1, unixPath, 1024);
    return kvtest::runProgram(unixPath, output, true);
}

} // namespace repotest
