// Every deliverable is present, loads, and answers through the entries its callers look up.
#include <gtest/gtest.h>
#include <windows.h>

#include "../../moxel/MoxelLib/Drawing/KvRx.h"
#include "TestSupport.h"

namespace {

using kvtest::binFolder;

// The AutoCAD folder of a release, where the per-release modules find its run-time library (the
// stand-in's in the tests).
std::wstring acadFolder(int release)
{
    return binFolder() + L"..\\acad-standin\\R" + std::to_wstring(release) + L"\\";
}

// The release a per-release module is built for ("korvane-lib26.dll", "korvane20.crx"), 0 for others.
int releaseOf(const std::wstring& name)
{
    // A name with a folder in it, or one that doesn't begin with "korvane", belongs to no release.
    // Without this test the digit search below would read "libstdc++-6.dll" as release 6.
    if (name.find(L'\\') != std::wstring::npos || name.rfind(L"korvane", 0) != 0)
        return 0;
    size_t digits = name.find_first_of(L"0123456789");
    // _wtoi stops at the first character that is no digit, so "korvane-lib26.dll" gives 26;
    // "korvane.dll" has no digit and gives 0.
    return digits == std::wstring::npos ? 0 : _wtoi(name.c_str() + digits);
}

// Keeps a module loaded for as long as the object lives. Whatever was looked up through the handle
// must not be used after that. A failed load leaves the handle null, which the tests check for.
struct Module {
    HMODULE handle;
    explicit Module(const std::wstring& name)
    {
        int release = releaseOf(name);
        // The DLL directory is a setting of the whole process, so it is set just for this load and
        // put back after it; otherwise the next module could find its run-time library in this
        // release's folder.
        if (release)
            SetDllDirectoryW(acadFolder(release).c_str());
        // With this flag the search for dependencies starts in the module's own folder, which for
        // the .ulk is Agent, and not in the test program's.
        handle = LoadLibraryExW((binFolder() + name).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (release)
            SetDllDirectoryW(nullptr);
    }
    ~Module()
    {
        if (handle)
            FreeLibrary(handle);
    }
};

// A value of the module's version resource, "" when absent.
std::wstring versionValue(const std::wstring& file, const std::wstring& name)
{
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0)
        return L"";
    std::string block(size, '\0');
    if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data()))
        return L"";
    wchar_t* value = nullptr;
    UINT length = 0;
    // Strings are filed by language and code page, here 0409 and 04b0; a value stored under
    // another pair reads as absent.
    std::wstring path = L"\\StringFileInfo\\040904b0\\" + name;
    if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value)
        return L"";
    // The value points into the block, so it is copied into the returned string before the block
    // goes.
    return value;
}

std::vector<std::wstring> perRelease(const wchar_t* pattern, std::initializer_list<int> releases)
{
    std::vector<std::wstring> names;
    for (int r : releases) {
        wchar_t name[64];
        swprintf(name, 64, pattern, r);
        names.push_back(name);
    }
    return names;
}

TEST(Modules, EveryDeliverableLoads)
{
    std::vector<std::wstring> names = {L"korvane.dll", L"korvane-mfc.dll", L"korvane-grid.dll", L"korvane-git.dll",
                                       L"Agent\\korvane-dwg.ulk", L"libstdc++-6.dll", L"libgcc_s_seh-1.dll",
                                       L"libwinpthread-1.dll"};
    for (auto& n : perRelease(L"korvane%d.arx", {19, 20, 21, 22, 23, 24, 25, 26}))
        names.push_back(n);
    for (auto& n : perRelease(L"korvane%d.crx", {20, 25, 26}))
        names.push_back(n);
    for (auto& n : perRelease(L"korvane-lib%d.dll", {19, 20, 21, 22, 23, 24, 25, 26}))
        names.push_back(n);
    // Each module is unloaded before the next one loads, and a failure doesn't end the loop, so
    // one run names every module that can't be loaded.
    for (const std::wstring& name : names) {
        Module m(name);
        EXPECT_NE(m.handle, nullptr) << "cannot load " << std::string(name.begin(), name.end()) << " error "
                                     << GetLastError();
    }
    // For a missing file the attributes are all ones, directory bit included, so this one
    // comparison fails both for no file and for a folder of that name.
    EXPECT_EQ(GetFileAttributesW((binFolder() + L"korvane.exe").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST(Modules, AgentCarriesItsApiVersion)
{
    std::wstring ulk = binFolder() + L"Agent\\korvane-dwg.ulk";
    std::wstring api = versionValue(ulk, L"AgentApiVersion");
    EXPECT_EQ(api, L"3.0");
    EXPECT_EQ(_wtoi(api.c_str()), 3);
    // Another module carries none.
    EXPECT_EQ(versionValue(binFolder() + L"korvane.dll", L"AgentApiVersion"), L"");
}

TEST(Modules, PluginEntriesAnswerOk)
{
    using Entry = int (*)(int, void*);
    using ApiVersion = int (*)();
    struct Case {
        std::wstring file;
        int release;
    };
    std::vector<Case> cases = {{L"korvane19.arx", 19}, {L"korvane26.arx", 26}, {L"korvane20.crx", 20},
                               {L"korvane26.crx", 26}};
    for (const Case& c : cases) {
        Module m(c.file);
        ASSERT_NE(m.handle, nullptr);
        auto entry = kvtest::procAddress<Entry>(m.handle, "acrxEntryPoint");
        auto api = kvtest::procAddress<ApiVersion>(m.handle, "acrxGetApiVersion");
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(api, nullptr);
        EXPECT_EQ(entry(1, nullptr), 0);
        EXPECT_EQ(entry(2, nullptr), 0);
        EXPECT_EQ(api(), c.release);
    }
}

TEST(Modules, DrawingDatabaseLibraryAnswersThroughItsTable)
{
    for (int release : {19, 24, 26}) {
        Module m(L"korvane-lib" + std::to_wstring(release) + L".dll");
        ASSERT_NE(m.handle, nullptr);
        using GetKvRx = KvRx* (*)();
        // The decorated name encodes the signature as well: a change of return type or parameters
        // in the library changes it, and the lookup then gives null.
        auto get = kvtest::procAddress<GetKvRx>(m.handle, "?get_kvrx@@YAPEAUKvRx@@XZ");
        ASSERT_NE(get, nullptr);
        KvRx* rx = get();
        ASSERT_NE(rx, nullptr);
        EXPECT_EQ(rx, get());
        EXPECT_EQ(rx->release(), release);
        EXPECT_FALSE(rx->term());
        EXPECT_STREQ(rx->errname(0), "Ok");
        EXPECT_STREQ(rx->errname(76), "FileNotFound");
    }
}

TEST(Modules, GitEngineEntryIsFoundByItsDecoratedName)
{
    Module m(L"korvane-git.dll");
    ASSERT_NE(m.handle, nullptr);
    EXPECT_NE(GetProcAddress(m.handle, "?get_kvgit@@YAPEAUKvGit@@XZ"), nullptr);
}

// The program tells what it is through its version resource; its starts in every mode are
// korvane_start_test's (a start here would show the main window and wait for its user).
TEST(Modules, ProgramTellsWhatItIs)
{
    const std::wstring exe = binFolder() + L"korvane.exe";
    EXPECT_EQ(versionValue(exe, L"FileDescription"), L"Korvane");
    EXPECT_EQ(versionValue(exe, L"OriginalFilename"), L"korvane.exe");
    // The two values read above show that the resource is readable, so the empty string here means
    // the entry itself is absent.
    EXPECT_EQ(versionValue(exe, L"AgentApiVersion"), L""); // not an agent
}

} // namespace
