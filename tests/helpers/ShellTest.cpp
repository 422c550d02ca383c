// Shell shortcuts, the targeted Windows version and the number-format record, which must leave the
// run time's "." number texts alone.
#include <gtest/gtest.h>
#include "TestSupport.h"
#include "imath.h"
#include "shellu.h"
#include <stdio.h>
#include <string>

using kvtest::TempFolder;
using kvtest::writeFileBytes;

namespace {

TEST(Shell, CreatesAndResolvesShortcuts)
{
    TempFolder dir;
    std::wstring target = dir / L"target.txt", link = dir / L"target.lnk";
    ASSERT_TRUE(writeFileBytes(target, "x"));
    EXPECT_EQ(ExAfxCreateShortcut(link.c_str(), target.c_str(), L"A target", L"/q"), 1);
    wchar_t path[MAX_PATH], description[256], arguments[256];
    EXPECT_EQ(ExAfxResolveShortcut(nullptr, link.c_str(), path, MAX_PATH, description, 256, arguments, 256), 1);
    // Windows paths ignore case, and the resolved path may differ from the given one in case.
    EXPECT_EQ(_wcsicmp(path, target.c_str()), 0) << path;
    EXPECT_STREQ(description, L"A target");
    EXPECT_STREQ(arguments, L"/q");

    // The target is a text file and no shortcut, so resolving fails. The old text in the buffer
    // must then be cleared, or a caller could take it for a result.
    wcscpy(path, L"stale");
    EXPECT_EQ(ExAfxResolveShortcut(nullptr, target.c_str(), path, MAX_PATH, description, 256, arguments, 256), 0);
    EXPECT_STREQ(path, L"");
    EXPECT_EQ(ExAfxWinver(), 0x0A00);
}

TEST(Shell, LocaleRecordLeavesNumberTextsAlone)
{
    const struct lconv* record = MoxelHelperLocale();
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->currency_symbol, nullptr);
    // A second call must return the same record, not a new one.
    EXPECT_EQ(MoxelHelperLocale(), record);
    char text[32];
    // Under a locale with a decimal comma this would print "1,5", so the text shows that the run
    // time still uses the point after the record was fetched.
    _snprintf(text, sizeof text, "%g", 1.5);
    EXPECT_STREQ(text, "1.5");
    EXPECT_EQ(atofinf("2.25"), 2.25);
    EXPECT_EQ(wtofinf(L"-0.5"), -0.5);
}

} // namespace
