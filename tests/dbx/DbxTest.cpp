// The operation table of the drawing database library, for two releases (release 19's build
// validates its set-up by locale number, the others by language and country).
#include <gtest/gtest.h>
#include "DbxSupport.h"
#include "TestSupport.h"

namespace {

using kvdbxtest::release;
using kvdbxtest::takePrinted;

constexpr int kReleases[] = {19, 26};

std::wstring fixtureDxf()
{
    return kvtest::testData(L"tests\\fixtures\\dxfout\\text_ANSI_1251_R2004.dxf");
}

bool exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool contains(const std::wstring& text, const std::wstring& part)
{
    return text.find(part) != std::wstring::npos;
}

// The value of a header variable of a DXF text ("" when absent).
std::string headerValue(const std::string& dxf, const std::string& name)
{
    size_t at = dxf.find("\n" + name + "\n");
    if (at == std::string::npos)
        at = dxf.find("\n" + name + "\r\n");
    if (at == std::string::npos)
        return "";
    size_t codeEnd = dxf.find('\n', dxf.find('\n', at + 1) + 1);
    size_t valueEnd = dxf.find('\n', codeEnd + 1);
    std::string value = dxf.substr(codeEnd + 1, valueEnd - codeEnd - 1);
    while (!value.empty() && (value.back() == '\r' || value.back() == ' '))
        value.pop_back();
    while (!value.empty() && value.front() == ' ')
        value.erase(0, 1);
    return value;
}

// A DWG made from the fixture by the library itself, with the drawing's own write settings.
std::wstring makeDwg(const KvRx& rx, const kvtest::TempFolder& folder, const wchar_t* name = L"plan.dwg")
{
    std::wstring dwg = folder / name;
    int status = -1;
    EXPECT_TRUE(const_cast<KvRx&>(rx).dxfin(fixtureDxf().c_str(), dwg.c_str(), nullptr, &status,
                                            (folder / L"in.log").c_str(), L"", true, false))
        << status;
    return dwg;
}

TEST(Library, EntryAndLifecycle)
{
    for (int number : kReleases) {
        KvRx* rx = release(number).rx;
        ASSERT_NE(rx, nullptr);
        EXPECT_EQ(rx->release(), number);
        EXPECT_TRUE(rx->init(0)); // again: answers at once
        EXPECT_FALSE(rx->term());
        EXPECT_FALSE(rx->term());
        // Still usable after term, without a new init.
        kvtest::TempFolder folder;
        std::wstring dwg = makeDwg(*rx, folder);
        EXPECT_TRUE(exists(dwg));
        takePrinted();
    }
}

TEST(Library, ErrorNames)
{
    struct {
        int status;
        const char* name;
    } cases[] = {{0, "Ok"},      {1, "NotImplementedYet"}, {3, "InvalidInput"},    {68, "NoInputFiler"},
                 {76, "FileNotFound"}, {1417, "PCInProgress"}, {9999, "eUnknown"}, {-1, "eUnknown"}};
    for (int number : kReleases) {
        KvRx* rx = release(number).rx;
        ASSERT_NE(rx, nullptr);
        for (const auto& c : cases)
            EXPECT_STREQ(rx->errname(c.status), c.name) << c.status;
    }
}

TEST(Dxfin, WritesTheDrawingAndMovesAnOldOneAsAsked)
{
    for (int number : kReleases) {
        KvRx* rx = release(number).rx;
        ASSERT_NE(rx, nullptr);
        kvtest::TempFolder folder;
        const std::wstring dwg = folder / L"plan.dwg", backup = folder / L"plan.bak", log = folder / L"in.log";
        const std::wstring copy = folder / L"copy.dxf";
        int status = -1;

        // No old DWG: nothing is backed up, the backup that exists is left alone; the re-export copy
        // and the DWG are written.
        kvtest::writeFileBytes(backup, "older backup");
        ASSERT_TRUE(rx->dxfin(fixtureDxf().c_str(), dwg.c_str(), backup.c_str(), &status, log.c_str(), copy.c_str(),
                              false, false));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(kvtest::readFileBytes(backup), "older backup");
        EXPECT_TRUE(exists(dwg));
        EXPECT_FALSE(kvtest::readFileBytes(copy).empty());

        // Backup not forced: the old DWG goes to the recycle bin, the backup stays as it was.
        kvtest::writeFileBytes(dwg, "old drawing");
        EXPECT_TRUE(rx->dxfin(fixtureDxf().c_str(), dwg.c_str(), backup.c_str(), &status, log.c_str(), nullptr,
                              false, false));
        EXPECT_EQ(kvtest::readFileBytes(backup), "older backup");
        EXPECT_NE(kvtest::readFileBytes(dwg), "old drawing");

        // Backup forced: the old DWG replaces the backup.
        kvtest::writeFileBytes(dwg, "old drawing");
        EXPECT_TRUE(rx->dxfin(fixtureDxf().c_str(), dwg.c_str(), backup.c_str(), &status, log.c_str(), nullptr,
                              false, true));
        EXPECT_EQ(kvtest::readFileBytes(backup), "old drawing");
        EXPECT_NE(kvtest::readFileBytes(dwg), "old drawing");

        // Without a DWG path the DXF is only read.
        status = -1;
        EXPECT_TRUE(rx->dxfin(fixtureDxf().c_str(), nullptr, nullptr, &status, log.c_str(), nullptr, false, false));
        EXPECT_EQ(status, 0);
        rx->term();
        takePrinted();
    }
}

TEST(Dxfin, FailuresReportTheirStatusAndLeaveTheOldDrawing)
{
    for (int number : kReleases) {
        KvRx* rx = release(number).rx;
        ASSERT_NE(rx, nullptr);
        kvtest::TempFolder folder;
        const std::wstring dwg = folder / L"plan.dwg", log = folder / L"in.log";
        const std::wstring garbled = folder / L"garbled.dxf";
        kvtest::writeFileBytes(garbled, "  0\nSECTION\nnot a group code\nHEADER\n  0\nENDSEC\n  0\nEOF\n");
        kvtest::writeFileBytes(dwg, "old drawing");
        takePrinted();

        // A DXF that cannot be read: the reader's status; one that makes the reader throw: 3,
        // and the message names the DWG.
        int status = 0;
        EXPECT_FALSE(rx->dxfin((folder / L"missing.dxf").c_str(), dwg.c_str(), nullptr, &status, log.c_str(),
                               nullptr, false, false));
        EXPECT_NE(status, 0);
        EXPECT_NE(status, 3);
        status = 0;
        EXPECT_FALSE(rx->dxfin(garbled.c_str(), dwg.c_str(), nullptr, &status, log.c_str(), nullptr, false, false));
        EXPECT_EQ(status, 3);
        EXPECT_TRUE(contains(takePrinted(), L"\nCannot validate " + dwg));
        EXPECT_EQ(kvtest::readFileBytes(dwg), "old drawing");

        // The DWG cannot be written (its folder is missing): the write's status and a message.
        const std::wstring nowhere = folder / L"no folder\\plan.dwg";
        status = 0;
        EXPECT_FALSE(rx->dxfin(fixtureDxf().c_str(), nowhere.c_str(), nullptr, &status, log.c_str(), nullptr, false,
                               false));
        EXPECT_NE(status, 0);
        EXPECT_STRNE(rx->errname(status), "eUnknown");
        EXPECT_TRUE(contains(takePrinted(), L"\nCould not write " + nowhere + L"."));

        // The old DWG cannot be moved aside (the backup path is a folder): a failing status, the
        // old drawing kept.
        const std::wstring backupFolder = folder / L"backup";
        CreateDirectoryW(backupFolder.c_str(), nullptr);
        status = 0;
        EXPECT_FALSE(rx->dxfin(fixtureDxf().c_str(), dwg.c_str(), backupFolder.c_str(), &status, log.c_str(),
                               nullptr, false, true));
        EXPECT_NE(status, 0);
        EXPECT_EQ(kvtest::readFileBytes(dwg), "old drawing");
        EXPECT_TRUE(contains(takePrinted(), L"\nCannot backup existing DWG file: " + dwg));
        rx->term();
    }
}

TEST(Dxfout, WritesTheDrawingAndReportsItsHandleSeeds)
{
    for (int number : kReleases) {
        KvRx* rx = release(number).rx;
        ASSERT_NE(rx, nullptr);
        kvtest::TempFolder folder;
        std::wstring dwg = makeDwg(*rx, folder);
        struct {
            bool keep;
            const char* proxyGraphics;
        } cases[] = {{false, "0"}, {true, "1"}};
        for (const auto& c : cases) {
            const std::wstring dxf = folder / L"out.dxf";
            int status = -1;
            uint64_t before = 0, after = 0;
            ASSERT_TRUE(rx->dxfout(dwg.c_str(), dxf.c_str(), &status, L"ignored.log", &before, &after, c.keep));
            EXPECT_EQ(status, 0);
            EXPECT_GE(before, 0x36u); // the fixture's $HANDSEED
            EXPECT_GE(after, before);
            std::string text = kvtest::readFileBytes(dxf);
            EXPECT_EQ(headerValue(text, "$PROXYGRAPHICS"), c.proxyGraphics) << c.keep;
        }
        rx->term();
        takePrinted();
    }
}

TEST(Dxfout, FailuresReportTheirStatus)
{
    for (int number : kReleases) {
        KvRx* rx = release(number).rx;
        ASSERT_NE(rx, nullptr);
        kvtest::TempFolder folder;
        const std::wstring missing = folder / L"missing.dwg", dxf = folder / L"out.dxf";
        takePrinted();

        // A DWG that is not there: no seeds, the reader's status, two messages.
        int status = 0;
        uint64_t before = 7, after = 7;
        EXPECT_FALSE(rx->dxfout(missing.c_str(), dxf.c_str(), &status, nullptr, &before, &after, false));
        EXPECT_NE(status, 0);
        EXPECT_EQ(before, 0u);
        EXPECT_EQ(after, 0u);
        std::wstring printed = takePrinted();
        EXPECT_TRUE(contains(printed, L"\nCould not read " + missing + L"."));
        EXPECT_TRUE(contains(printed, L"\nCould not saveas DXFOUT to " + dxf + L"."));
        EXPECT_FALSE(exists(dxf));

        // The DXF cannot be written (the target is a folder): the write's status, seeds set.
        std::wstring dwg = makeDwg(*rx, folder);
        takePrinted();
        const std::wstring target = folder / L"a folder.dxf";
        CreateDirectoryW(target.c_str(), nullptr);
        status = 0;
        EXPECT_FALSE(rx->dxfout(dwg.c_str(), target.c_str(), &status, nullptr, &before, &after, false));
        EXPECT_NE(status, 0);
        EXPECT_STRNE(rx->errname(status), "eUnknown");
        EXPECT_NE(before, 0u);
        EXPECT_NE(after, 0u);
        EXPECT_TRUE(contains(takePrinted(), L"\nCould not saveas DXFOUT to " + target + L"."));

        // A drawing whose check sum does not match its content (byte 28 of the container starts
        // the CRC-32) is refused, not converted as if it were sound.
        std::string bytes = kvtest::readFileBytes(dwg);
        ASSERT_GT(bytes.size(), 32u);
        bytes[28] = char(bytes[28] ^ 0x5A);
        ASSERT_TRUE(kvtest::writeFileBytes(dwg, bytes));
        status = 0;
        EXPECT_FALSE(rx->dxfout(dwg.c_str(), dxf.c_str(), &status, nullptr, &before, &after, false));
        EXPECT_STREQ(rx->errname(status), "DwgCRCError");
        EXPECT_TRUE(contains(takePrinted(), L"Corrupt drawing detected!"));
        EXPECT_FALSE(exists(dxf));
        rx->term();
    }
}

TEST(Saveas, CopiesADrawingAndSaysWhatFailed)
{
    KvRx* rx = release(26).rx;
    ASSERT_NE(rx, nullptr);
    kvtest::TempFolder folder;
    std::wstring dwg = makeDwg(*rx, folder);
    const std::wstring copy = folder / L"copy.dwg", missing = folder / L"missing.dwg";
    takePrinted();
    EXPECT_TRUE(rx->saveas(dwg.c_str(), copy.c_str()));
    EXPECT_TRUE(exists(copy));
    EXPECT_FALSE(rx->saveas(missing.c_str(), copy.c_str()));
    std::wstring printed = takePrinted();
    EXPECT_TRUE(contains(printed, L"\nCould not read " + missing + L"."));
    EXPECT_TRUE(contains(printed, L"\nCould not SAVEAS to " + copy + L"."));
    rx->term();
}

} // namespace
