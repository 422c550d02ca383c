// Processes, elevation and windows: starting a program and waiting for it, window search and the
// Escape poll.
#include <gtest/gtest.h>
#include "TestSupport.h"
#include "iwnd.h"
#include <stdio.h>
#include <string>

using kvtest::readFileBytes;
using kvtest::TempFolder;

namespace {

std::wstring childProgram()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path);
    return p.substr(0, p.rfind(L'\\') + 1) + L"helpers_child.exe";
}

std::wstring arguments(const std::wstring& out, const wchar_t* text)
{
    return L"\"" + out + L"\" " + text;
}

TEST(Process, StartsAProgramAndWaits)
{
    TempFolder dir;
    std::wstring folder = dir / L"with space\\";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    std::wstring program = folder + L"child.exe";
    ASSERT_TRUE(CopyFileW(childProgram().c_str(), program.c_str(), FALSE));
    std::wstring out = dir / L"out.txt";

    // A path with a blank is quoted on the command line, so the child sees only its parameters.
    EXPECT_TRUE(iWinExec(program.c_str(), arguments(out, L"hello world").c_str(), dir.path().c_str(),
                         IWE_CREATE | IWE_WAIT));
    EXPECT_EQ(readFileBytes(out), "hello world");

    EXPECT_FALSE(iWinExec((folder + L"missing.exe").c_str(), L"x", nullptr, IWE_CREATE | IWE_WAIT));
    EXPECT_FALSE(iWinExec(nullptr, nullptr, nullptr, IWE_CREATE));
}

TEST(Process, StartsThroughTheShell)
{
    TempFolder dir;
    std::wstring out = dir / L"shell.txt";
    EXPECT_TRUE(iWinExec(childProgram().c_str(), arguments(out, L"shell").c_str(), nullptr, IWE_WAIT));
    for (int i = 0; i < 100 && readFileBytes(out).empty(); ++i)
        Sleep(100);
    EXPECT_EQ(readFileBytes(out), "shell");
}

TEST(Process, UnelevatedStartsThroughTheDesktopShell)
{
    TempFolder dir;
    std::wstring out = dir / L"view.txt";
    EXPECT_TRUE(iWinExec(childProgram().c_str(), arguments(out, L"view").c_str(), nullptr, IWE_SHELLVIEW));
    for (int i = 0; i < 100 && readFileBytes(out).empty(); ++i)
        Sleep(100);
    EXPECT_EQ(readFileBytes(out), "view");

    // The shell's process as parent: a session without a shell window (Wine under a virtual display)
    // fails with "not found" rather than starting the program some other way.
    out = dir / L"parent.txt";
    if (iWinExec(childProgram().c_str(), arguments(out, L"parent").c_str(), nullptr, IWE_SHELLPARENT | IWE_WAIT))
        EXPECT_EQ(readFileBytes(out), "parent");
    else {
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_FOUND);
        EXPECT_EQ(GetShellWindow(), nullptr);
    }
}

TEST(Process, ElevationAndPlatform)
{
    // Wine reports every process as elevated.
    EXPECT_TRUE(IsRunAsAdmin());
    EXPECT_EQ(Is64BitWindows(), 1);
}

TEST(Process, FindsWindowsAndPollsEscape)
{
    HWND window = CreateWindowExW(0, L"STATIC", L"Drawing1 - AutoCAD", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(iwndfindtitle(L"AutoCAD", true), nullptr);
    EXPECT_EQ(iwndfindtitle(L"autocad", false), window);
    EXPECT_EQ(iwndfindtitle(L"Drawing1", true), window);
    EXPECT_EQ(iwndsetfocus(L"No such window title"), 0);

    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        ;
    EXPECT_FALSE(iwndusercanceled());
    PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(iwndusercanceled());
    EXPECT_TRUE(iwndusercanceled(window)); // the message stays in the queue
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        ;
    EXPECT_FALSE(iwndusercanceled());
    DestroyWindow(window);
}

} // namespace
