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

namespace {

// The Unix path of a Windows path (the host's programs see the same files under it).
std::string unixPath(const CString& path)
{
    typedef char* (*ToUnix)(const wchar_t*);
    static ToUnix toUnix = kvtest::procAddress<ToUnix>(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    char* unix = toUnix ? toUnix(path) : nullptr;
    if (!unix)
        return std::string();
    std::string out(unix);
    HeapFree(GetProcessHeap(), 0, unix);
    return out;
}

} // namespace

int hostGit(const CString& repository, const std::string& arguments, std::string* output)
{
    // Wine starts a host program through "start /unix"; its output and exit code come back in files.
    kvtest::TempFolder io;
    CString out = CString(io.path().c_str()) + L"out.txt", rc = CString(io.path().c_str()) + L"rc.txt";
    std::string repo = unixPath(repository);
    if (repo.empty())
        return -1;
    // The exit code is written under another name and renamed, so that its file appears complete.
    std::string code = unixPath(rc);
    std::string script = "git -C '" + repo + "' " + arguments + " > '" + unixPath(out) + "' 2>&1; echo $? > '" +
                         code + ".part'; mv '" + code + ".part' '" + code + "'";
    CString command = L"start.exe /wait /unix /bin/sh -c \"" + CString(CA2W(script.c_str(), CP_UTF8)) + L"\"";
    kvtest::runProgram(std::wstring(command));
    // "start /wait" does not wait for a host program: wait for its exit code (a minute at most).
    for (int i = 0; i < 600 && GetFileAttributesW(rc) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(100);
    if (output)
        *output = kvtest::readFileBytes(std::wstring(out));
    std::string result = kvtest::readFileBytes(std::wstring(rc));
    return result.empty() ? -1 : atoi(result.c_str());
}

} // namespace repotest
