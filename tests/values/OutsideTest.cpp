// A program that includes only korvane.h and links korvane.dll builds, prints and reads back a chain.
#include <gtest/gtest.h>
#include "TestSupport.h"
#include <windows.h>

TEST(Outside, ChainThroughTheLibraryAlone)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder(self);
    folder.resize(folder.find_last_of(L'\\') + 1);
    std::string output;
    int code = kvtest::runProgram(L"\"" + folder + L"" KV_VALUES_OUTSIDE L"\"", &output);
    const std::string expected = "0\nLINE\n8\nWalls \xC3\xA9\n10\n1.0,2.5,-3.0\n40\n0.1\n70\n3\n90\n-70000\n"
                                 "160\n5000000000\n310\n01ABFF\n5014\nsame\n";
    std::string normalized;
    for (char c : output)
        if (c != '\r')
            normalized += c;
    EXPECT_EQ(code, 0) << output;
    EXPECT_EQ(normalized, expected);
}
