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
    std::string script = "git -C '" + repo + "' " + arguments + " > '" + unixPath(out) + "' 2>&1; echo $? > '" +
                         unixPath(rc) + "'";
    CString command = L"start.exe /wait /unix /bin/sh -c \"" + CString(CA2W(script.c_str(), CP_UTF8)) + L"\"";
    kvtest::runProgram(std::wstring(command));
    // "start /unix" does not wait for the host program: its exit code file ends the wait.
    std::string code;
    for (int i = 0; i < 1200 && (code.empty() || code.back() != '\n'); i++) {
        Sleep(50);
        code = kvtest::readFileBytes(std::wstring(rc));
    }
    if (output)
        *output = kvtest::readFileBytes(std::wstring(out));
    return code.empty() ? -1 : atoi(code.c_str());
}

} // namespace repotest
