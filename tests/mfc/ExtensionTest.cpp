// Extension modules: the chain makes a module's string table reachable, and ending the module takes
// its links out again.
#include <gtest/gtest.h>
#include "kvafx.h"
#include "TestSupport.h"

namespace {

TEST(ExtensionModule, ChainServesTheModulesStringsUntilTermination)
{
    HMODULE module = LoadLibraryW((kvtest::binFolder() + L"..\\tests\\kvmfc_testclass.dll").c_str());
    ASSERT_NE(nullptr, module) << GetLastError();
    CString text;
    EXPECT_FALSE(text.LoadString(250)); // not in the program's own table
    EXPECT_TRUE(text.LoadString(101));

    AFX_EXTENSION_MODULE state{};
    EXPECT_FALSE(AfxInitExtensionModule(state, nullptr));
    ASSERT_TRUE(AfxInitExtensionModule(state, module));
    EXPECT_TRUE(AfxInitExtensionModule(state, GetModuleHandleW(nullptr))); // a repeat keeps the first
    EXPECT_EQ(module, state.hModule);
    new CDynLinkLibrary(state);
    ASSERT_TRUE(text.LoadString(250));
    EXPECT_EQ(CString(L"From the extension module"), text);
    EXPECT_EQ(module, AfxFindResourceHandle(MAKEINTRESOURCEW(250 / 16 + 1), RT_STRING));
    // The resource module comes first.
    EXPECT_TRUE(text.LoadString(102));
    EXPECT_EQ(CString(L"Question from the string table"), text);

    AfxTermExtensionModule(state);
    EXPECT_FALSE(state.bInitialized);
    EXPECT_FALSE(text.LoadString(250));
    AfxTermExtensionModule(state); // ended twice: nothing left to do
    FreeLibrary(module);
}

} // namespace
