// The git engine korvane-git.dll: loaded on first use and kept for the life of the process, its
// failures printed in one form.
#include "CiMoxelDwgEngine.h"
#include "ExportGuard.h"
#include "KvGit.h"
#include "PrintMessage.h"
#include "RepoUrl.h"
#include "getfn.h"

namespace {

const char g_moduleMarker = 0; // an address inside this module

// The folder of the core library, where the engine DLL is installed beside it (in the desktop
// program's folder, and also when a test or tool runs from another folder).
CString libraryFolder()
{
    HMODULE self = nullptr;
    wchar_t path[MAX_PATH] = {0};
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&g_moduleMarker), &self) ||
        !GetModuleFileNameW(self, path, MAX_PATH))
        return CString();
    return fngetpbe(path, FN_FOLDER);
}

} // namespace

bool CiMoxelDwgEngine::LoadGitEngine(KvGit** slot)
{
    return kvguard::guarded(L"LoadGitEngine", false, [&]() -> bool {
        if (!slot)
            return false;
        if (*slot)
            return true;
        CString path = libraryFolder() + L"korvane-git.dll";
        if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
            AfxMessageBox(L"ERROR: Cannot find " + path + L".", MB_OK | MB_ICONSTOP);
            return false;
        }
        HMODULE module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!module) {
            AfxMessageBox(L"ERROR: Failed to load " + path + L".", MB_OK | MB_ICONSTOP);
            return false;
        }
        // Never freed: the engine's table and the callbacks it holds live as long as the process.
        auto get = reinterpret_cast<KvGit* (*)()>(
            reinterpret_cast<void (*)()>(GetProcAddress(module, "?get_kvgit@@YAPEAUKvGit@@XZ")));
        if (!get)
            return false;
        *slot = get();
        return *slot != nullptr;
    });
}

bool CiMoxelDwgEngine::PrintGitError(KvGit* git)
{
    return kvguard::guarded(L"PrintGitError", false, [&]() -> bool {
        const char* message = nullptr;
        int kind = git ? git->LastError(&message) : 0;
        if (!kind)
            return false;
        CString text;
        text.Format(L"%s (error=%d)", (LPCWSTR)kvurl::redact(CString(CA2W(message ? message : "", CP_UTF8))), kind);
        PrintMessage(text, false, true, true, true);
        return true;
    });
}

int CiMoxelDwgEngine::GitProgressCallback(const char*, int)
{
    return 0;
}
