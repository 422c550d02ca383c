// Agent module loading.
#include "CiMoxelAgentLoader.h"
#include "CiMoxelAgent.h"
#include <vector>

namespace {

// Turns the module files of a folder into agent objects in two stages. LoadModules lists the
// files, checks each one's real folder and version resource, loads those that pass and collects
// their handles. CreateAgents then walks the registered runtime classes and keeps objects only of
// agent classes whose module is among those handles, so it must run after LoadModules. Folder
// checks compare paths resolved by RealPath on both sides.
const wchar_t* const versionKey = L"\\StringFileInfo\\040904b0\\";
const wchar_t* const apiVersionName = L"AgentApiVersion";

CString withoutSlash(CString folder)
{
    while (folder.GetLength() > 3 && folder.Right(1) == L"\\")
        folder.Truncate(folder.GetLength() - 1);
    return folder;
}

CString folderOf(const CString& path)
{
    int slash = path.ReverseFind(L'\\');
    return slash > 0 ? path.Left(slash) : CString();
}

void report(const CString& text)
{
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

// True means only that a version resource was read. A resource without the API version string
// still gives true with an empty text, which LoadModules rejects as "<unknown>".
bool CiMoxelAgentLoader::ReadVersion(const CString& path, CString* apiVersionText, bool* debug)
{
    if (apiVersionText)
        apiVersionText->Empty();
    if (debug)
        *debug = false;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (!size)
        return false;
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoW(path, 0, size, data.data()))
        return false;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT n = 0;
    if (debug && VerQueryValueW(data.data(), L"\\", (void**)&fixed, &n) && fixed && n >= sizeof(VS_FIXEDFILEINFO))
        *debug = (fixed->dwFileFlags & VS_FF_DEBUG) != 0;
    wchar_t* value = nullptr;
    n = 0;
    if (apiVersionText && VerQueryValueW(data.data(), CString(versionKey) + apiVersionName, (void**)&value, &n) &&
        value && n)
        *apiVersionText = value;
    return true;
}

CString CiMoxelAgentLoader::RealPath(const CString& path)
{
    wchar_t full[MAX_PATH] = {};
    CString result = GetFullPathNameW(path, MAX_PATH, full, nullptr) ? CString(full) : path;
    // No access rights are requested, since only the name is queried, and backup semantics are
    // required to open a folder at all.
    HANDLE h = CreateFileW(result, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return withoutSlash(result);
    wchar_t final[MAX_PATH + 8] = {};
    DWORD n = GetFinalPathNameByHandleW(h, final, MAX_PATH + 8, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(h);
    // A result of the buffer size or more means the name did not fit; the full path from
    // GetFullPathName is then kept.
    if (n && n < MAX_PATH + 8) {
        result = final;
        // The UNC form must be tested first, because it also starts with the shorter prefix:
        // \\?\UNC\server\share becomes \\server\share, and \\?\C:\App becomes C:\App.
        if (result.Left(8) == L"\\\\?\\UNC\\")
            result = L"\\\\" + result.Mid(8);
        else if (result.Left(4) == L"\\\\?\\")
            result = result.Mid(4);
    }
    return withoutSlash(result);
}

CString CiMoxelAgentLoader::InstallAgentFolder()
{
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    return folderOf(program) + L"\\Agent";
}

bool CiMoxelAgentLoader::IsFolderTrusted(const CString& folder)
{
    CString real = RealPath(folder);
    if (real.CompareNoCase(RealPath(InstallAgentFolder())) == 0)
        return true;
    CWinApp* app = AfxGetApp();
    if (!app)
        return false;
    CString approved = app->GetProfileString(approvalSection, approvalEntry, L"");
    int start = 0;
    // For "A;B" the pieces are A, then B with the end of the text as its end; start then becomes
    // 4, past the length of 3, and the loop stops. Blank pieces are skipped, so a doubled or
    // trailing ";" does no harm.
    while (start <= approved.GetLength()) {
        int end = approved.Find(L';', start);
        if (end < 0)
            end = approved.GetLength();
        CString piece = approved.Mid(start, end - start);
        piece.Trim();
        if (!piece.IsEmpty() && RealPath(piece).CompareNoCase(real) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

void CiMoxelAgentLoader::LoadModules(const CString& folder, CArray<HINSTANCE, HINSTANCE>& modules)
{
    CString base = folder;
    if (base.Right(1) != L"\\")
        base += L"\\";
    WIN32_FIND_DATAW found = {};
    HANDLE find = FindFirstFileW(base + L"*.ULK", &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    CStringArray paths;
    // All paths are gathered and the search closed before the first message box or module load.
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            paths.Add(base + found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);

    for (INT_PTR i = 0; i < paths.GetSize(); i++) {
        const CString& path = paths[i];
        // A module runs code the moment it loads: only from the install folder or an approved one.
        CString moduleFolder = folderOf(RealPath(path));
        if (!IsFolderTrusted(moduleFolder)) {
            report(L"Cannot load " + path + L".\nThe agent folder " + moduleFolder +
                   L" is not the program's install folder and has not been approved in the settings.\n\n"
                   L"The agent will not be loaded.");
            continue;
        }
        CString version;
        bool debug = false;
        // This reads the file's resource without running its code, so it has to come before
        // AfxLoadLibrary.
        if (!ReadVersion(path, &version, &debug)) {
            report(L"Cannot load " + path +
                   L".\nThe file may be locked, corrupted, or is missing the required resource:\n\n\tVERSIONINFO: \""
                   L"StringFileInfo\\040904b0\\" + apiVersionName + L"\"\n\nThe agent will not be loaded.");
            continue;
        }
        // Only the leading number counts: "3.0" and "3.7" read as 3 and pass, "2.9" reads as 2,
        // and an empty text as 0.
        bool versionOk = _wtoi(version) == 3;
        if (!versionOk) {
            CString text;
            text.Format(L"Incompatible API version.\n%s is version %s.\nThe current Agent API version is %s.",
                        path.GetString(), version.IsEmpty() ? L"<unknown>" : version.GetString(), apiVersion);
            report(text);
        }
        if (debug) {
            CString text;
            text.Format(L"Incompatible debug CRT usage.\n%s is a %s version.\nMoxel is currently running in %s mode.",
                        path.GetString(), L"DEBUG", L"RELEASE");
            report(text);
        }
        // The skip waits until here so that a module with both problems gets both messages.
        if (!versionOk || debug)
            continue;
        HINSTANCE module = AfxLoadLibrary(path);
        if (!module)
            report(L"ERROR: Failed to load " + path + L".");
        else
            modules.Add(module);
        // Two classes are looked up by name after each load attempt, even a failed one; if either
        // can no longer be found, the program is aborted.
        if (!CRuntimeClass::FromName("IRb") || !CRuntimeClass::FromName("CiMoxelScriptEditCtrlEx")) {
            AfxMessageBox(L"FATAL ERROR: " + path + L" corrupted the class list.\nPlease remove the agent and reload korvane.",
                          MB_OK | MB_ICONSTOP);
            AfxAbort();
        }
    }
}

namespace {

struct Collected {
    CRuntimeClass* cls;
    HMODULE module;
};

struct Collection {
    std::vector<Collected> program; // the program's own classes
    std::vector<Collected> modules; // then every module's, in registration order
};

// Called once per registered class, with the Collection as context. A null module marks a class of
// the program itself; both groups keep the order in which classes arrive.
void collectAgentClass(CRuntimeClass* cls, HMODULE module, void* context)
{
    CRuntimeClass* base = RUNTIME_CLASS(CiMoxelAgent);
    // Abstract bases (not creatable) are not agents of their own.
    if (cls == base || !cls->m_pfnCreateObject || !cls->IsDerivedFrom(base))
        return;
    auto* c = static_cast<Collection*>(context);
    (module ? c->modules : c->program).push_back({cls, module});
}

} // namespace

void CiMoxelAgentLoader::CreateAgents(const CArray<HINSTANCE, HINSTANCE>& modules, CObList& agents)
{
    Collection found;
    CRuntimeClass::ForEachClass(collectAgentClass, &found);
    std::vector<Collected> all = found.program;
    all.insert(all.end(), found.modules.begin(), found.modules.end());

    for (const Collected& c : all) {
        bool fromAgentModule = false;
        for (INT_PTR i = 0; i < modules.GetSize(); i++)
            if (modules[i] == c.module)
                fromAgentModule = true;
        // The object is created before its origin is judged, because the refusal message needs its
        // GetName. Refused objects are deleted here; accepted ones pass to the caller through the
        // list.
        CObject* object = c.cls->CreateObject();
        auto* agent = dynamic_cast<CiMoxelAgent*>(object);
        if (!agent) {
            delete object;
            report(L"CANNOT LOAD: " + CString(c.cls->m_lpszClassName));
            continue;
        }
        if (!fromAgentModule) {
            // Not from a checked agent module (built into the program or brought by another module).
            report(L"CANNOT LOAD: " + agent->GetName());
            delete agent;
            continue;
        }
        agent->m_hModule = c.module;
        // Adding at the head reverses the order: classes collected as A, B, C end up in the list
        // as C, B, A.
        agents.AddHead(agent);
    }
}
