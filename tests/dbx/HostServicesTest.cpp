// The library's host services as the engine sees them, and what the library does at process end.
// The init flags are kept for the life of the process, so each set of flags runs in a child.
#include <gtest/gtest.h>
#include <cstdlib>
#include "DbxSupport.h"
#include "TestSupport.h"

namespace {

using kvdbxtest::runChild;

constexpr DWORD kChildTimeout = 60000;

// A file-finder request and its answer for each of the flags 0, 1, 2 and 3 (76: not found, 0 with
// the name itself when "echo", 0 with an empty path otherwise; 7: the name does not fit).
struct Request {
    const char* what;
    std::wstring name;
    int status[4];
    bool echo[4];
    int buffer = MAX_PATH;
};

std::vector<Request> requests(const kvtest::TempFolder& folder)
{
    const std::wstring enabler = folder / L"acismobj25.dbx";
    const std::wstring other = folder / L"other.txt";
    kvtest::writeFileBytes(enabler, "module");
    kvtest::writeFileBytes(other, "text");
    return {
        {"bare enabler", L"acismobj25.dbx", {0, 76, 76, 76}, {}},
        {"enabler with its backslash", L"\\AcGeomentObj.dbx", {0, 76, 76, 76}, {}},
        {"enabler in another case", L"ACISMOBJ25.DBX", {0, 76, 76, 76}, {}},
        {"existing enabler by full path", enabler, {0, 76, 0, 76}, {false, false, true, false}},
        {"existing file", other, {0, 0, 0, 0}, {false, false, true, true}},
        {"missing file", folder / L"missing.txt", {0, 0, 76, 76}, {}},
        {"a part of an enabler's name", L"obj25.dbx", {0, 0, 76, 76}, {}},
        {"a folder ending in an enabler's name", folder / L"acismobj25.dbx\\", {0, 0, 76, 76}, {}},
        {"empty name", L"", {0, 0, 76, 76}, {}},
        {"existing file, buffer too small", other, {0, 0, 7, 7}, {}, 8},
    };
}

// Child: init with the flags of KV_DBX_FLAGS, then every request through the engine's services.
TEST(DbxChild, DISABLED_FileFinder)
{
    int flags = _wtoi(_wgetenv(L"KV_DBX_FLAGS"));
    const kvdbxtest::Release& r = kvdbxtest::release(26, flags);
    ASSERT_NE(r.rx, nullptr);
    AcDbHostApplicationServices* services = r.hostServices();
    ASSERT_NE(services, nullptr);
    kvtest::TempFolder folder;
    for (const Request& q : requests(folder)) {
        wchar_t path[MAX_PATH];
        wcscpy(path, L"stale");
        int status = services->findFile(path, q.buffer, q.name.c_str(), nullptr, 0);
        EXPECT_EQ(status, q.status[flags]) << q.what << " with flags " << flags;
        EXPECT_EQ(std::wstring(path), q.echo[flags] ? q.name : L"") << q.what << " with flags " << flags;
    }
    // A later init keeps the first flags.
    EXPECT_TRUE(r.rx->init(flags ^ 3));
    wchar_t path[MAX_PATH];
    EXPECT_EQ(services->findFile(path, MAX_PATH, L"acismobj25.dbx", nullptr, 0), (flags & 3) ? 76 : 0);
    r.rx->term();
}

TEST(HostServices, FileFinderFollowsTheInitFlags)
{
    for (const wchar_t* flags : {L"0", L"1", L"2", L"3"}) {
        std::string output;
        int code = runChild(L"DbxChild.DISABLED_FileFinder", {{L"KV_DBX_FLAGS", flags}}, kChildTimeout, &output);
        EXPECT_EQ(code, 0) << "flags " << char(flags[0]) << ":\n" << output;
    }
}

// Child: loads the library and leaves without ending its use (KV_DBX_TERM=1: ends it first).
TEST(DbxChild, DISABLED_LeaveWithoutTerm)
{
    const kvdbxtest::Release& r = kvdbxtest::release(26);
    ASSERT_NE(r.rx, nullptr);
    if (_wgetenv(L"KV_DBX_TERM")) {
        EXPECT_FALSE(r.rx->term());
    }
}

TEST(Library, AtProcessEndSaysAnUncleanEndWithoutWaitingForAnyone)
{
    const char* message = "Unrecoverable error attempting to open or validate drawing.";
    std::string output;
    int code = runChild(L"DbxChild.DISABLED_LeaveWithoutTerm", {}, kChildTimeout, &output);
    EXPECT_EQ(code, 0) << output; // -2: it waited until it was stopped
    EXPECT_NE(output.find(message), std::string::npos) << output;

    code = runChild(L"DbxChild.DISABLED_LeaveWithoutTerm", {{L"KV_DBX_TERM", L"1"}}, kChildTimeout, &output);
    EXPECT_EQ(code, 0) << output;
    EXPECT_EQ(output.find(message), std::string::npos) << output;
}

} // namespace
