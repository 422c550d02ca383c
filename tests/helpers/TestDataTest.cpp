// The tests' own access to their data: a missing file or folder fails the test, never skips it, so a
// wrong source or samples folder cannot pass green.
#include "TestSupport.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

TEST(TestData, MissingDataFailsTheTest)
{
    for (const wchar_t* missing : {L"tests\\no-such-fixture.dxf", L"tests\\no-such-folder\\"})
        EXPECT_NONFATAL_FAILURE(kvtest::testData(missing), "missing test data");
}

TEST(TestData, PresentDataAnswersItsPath)
{
    EXPECT_EQ(kvtest::testData(L"tests\\patch\\golden\\"), kvtest::sourceFolder() + L"tests\\patch\\golden\\");
    const std::wstring samples = kvtest::samplesFolder();
    EXPECT_NE(GetFileAttributesW((samples + L"SOURCES.md").c_str()), INVALID_FILE_ATTRIBUTES);
}

} // namespace
