/*
 * Loads a release's library together with the engine it depends on, routes the engine's print
 * output into one string, and keeps the result for the rest of the process. Tests reach it through
 * release(), which calls load() on the first request for a number, and drain the string with
 * takePrinted(). The string is shared by every loaded release, so leftover text from one test
 * shows up in the next unless it is taken. runChild() stands apart: it starts this same executable
 * again and collects its output through a temporary file.
 */
#include "DbxSupport.h"

#include <gtest/gtest.h>
#include <map>
#include "TestSupport.h"

namespace kvdbxtest {
namespace {

std::wstring g_printed;

void capture(const wchar_t* text, void*)
{
    g_printed += text;
}

using SetPrintSink = void (*)(void (*)(const wchar_t*, void*), void*);

std::wstring standinFolder(int number)
{
    return kvtest::binFolder() + L"..\\acad-standin\\R" + std::to_wstring(number) + L"\\";
}

Release load(int number, int flags)
{
    Release r;
    r.number = number;
    std::wstring library = kvtest::binFolder() + L"korvane-lib" + std::to_wstring(number) + L".dll";
    // As the core library does: the AutoCAD folder serves the library's engine.
    SetDllDirectoryW(standinFolder(number).c_str());
    r.library = LoadLibraryExW(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // Read before SetDllDirectoryW is called again, which could overwrite the error of the load.
    DWORD error = GetLastError();
    SetDllDirectoryW(nullptr);
    EXPECT_NE(r.library, nullptr) << "cannot load korvane-lib" << number << ".dll, error " << error;
    if (!r.library)
        return r;
    // Finds only a module already in the process, so for 26 this is the acdb26.dll that loading
    // the library brought in.
    HMODULE engine = GetModuleHandleW((L"acdb" + std::to_wstring(number) + L".dll").c_str());
    EXPECT_NE(engine, nullptr);
    auto get = kvtest::procAddress<KvRx* (*)()>(r.library, "?get_kvrx@@YAPEAUKvRx@@XZ");
    EXPECT_NE(get, nullptr);
    auto sink = kvtest::procAddress<SetPrintSink>(engine, "_ZN9kvstandin12setPrintSinkEPFvPKwPvES2_");
    r.hostServices =
        kvtest::procAddress<AcDbHostApplicationServices* (*)()>(engine, "_Z27acdbHostApplicationServicesv");
    EXPECT_NE(sink, nullptr);
    EXPECT_NE(r.hostServices, nullptr);
    if (!get || !sink || !r.hostServices)
        return r;
    // Installed before init so that anything init prints is captured too.
    sink(capture, nullptr);
    r.rx = get();
    EXPECT_EQ(r.rx, get());
    EXPECT_TRUE(r.rx->init(flags));
    EXPECT_EQ(r.rx, get()); // the same table before and after init
    return r;
}

} // namespace

const Release& release(int number, int flags)
{
    // Failed loads are kept as well and not retried. The flags of later calls for the same number
    // are ignored.
    static std::map<int, Release> loaded;
    auto found = loaded.find(number);
    if (found == loaded.end())
        found = loaded.emplace(number, load(number, flags)).first;
    if (!found->second.rx)
        ADD_FAILURE() << "korvane-lib" << number << ".dll is not usable";
    return found->second;
}

std::wstring takePrinted()
{
    std::wstring text;
    text.swap(g_printed);
    return text;
}

int runChild(const std::wstring& filter, const Environment& environment, DWORD timeoutMs, std::string* output)
{
    kvtest::TempFolder folder;
    std::wstring outPath = folder / L"out.txt";
    // The handle must be inheritable for the child to write to it as its standard output and
    // error.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return -1;
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(exe) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" + filter;
    for (const auto& [name, value] : environment)
        SetEnvironmentVariableW(name.c_str(), value.c_str());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = out;
    PROCESS_INFORMATION pi{};
    bool started = kvtest::startProcess(line, true, si, pi);
    for (const auto& [name, value] : environment)
        SetEnvironmentVariableW(name.c_str(), nullptr);
    CloseHandle(out);
    if (!started)
        return -1;
    int code = -2;
    if (WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0) {
        DWORD exit = 0;
        GetExitCodeProcess(pi.hProcess, &exit);
        code = int(exit);
    } else {
        // The exit code 99 is not passed on: code stays -2. The wait after it lets the process end
        // before its output is read.
        TerminateProcess(pi.hProcess, 99);
        WaitForSingleObject(pi.hProcess, 10000);
    }
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    if (output)
        *output = kvtest::readFileBytes(outPath);
    return code;
}

} // namespace kvdbxtest
