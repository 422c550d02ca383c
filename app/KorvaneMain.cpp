// Entry of the desktop program. The application object, its frames and documents are built on the
// application framework as the program grows; for now the program tells what it is and which of
// its modules load beside it, and ends.
#include <windows.h>
#include <string>

namespace {

std::wstring programFolder()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// A module loads when its file exists and the loader accepts it with every import it needs.
bool moduleLoads(const std::wstring& path)
{
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return false;
    FreeLibrary(module);
    return true;
}

void writeOut(const std::wstring& text)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(bytes, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), utf8.data(), bytes, nullptr, nullptr);
    DWORD written = 0;
    if (out == nullptr || out == INVALID_HANDLE_VALUE || !WriteFile(out, utf8.data(), DWORD(utf8.size()), &written, nullptr))
        MessageBoxW(nullptr, text.c_str(), L"Korvane", MB_OK | MB_ICONINFORMATION);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    const std::wstring folder = programFolder();
    std::wstring text = L"Korvane 3.2.1.15: version control and worksharing for AutoCAD drawings.\r\n"
                        L"Modules in " + folder + L":\r\n";
    const wchar_t* modules[] = {L"korvane.dll", L"korvane-mfc.dll", L"korvane-grid.dll", L"korvane-git.dll",
                                L"Agent\\korvane-dwg.ulk"};
    bool allLoad = true;
    for (const wchar_t* name : modules) {
        bool loads = moduleLoads(folder + name);
        allLoad = allLoad && loads;
        text += std::wstring(L"  ") + name + (loads ? L"  loads\r\n" : L"  DOES NOT LOAD\r\n");
    }
    text += L"The desktop program's windows and documents are not built yet.\r\n";
    writeOut(text);
    return allLoad ? 0 : 1;
}
