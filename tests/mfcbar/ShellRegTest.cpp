// The shell's registration of the templates' file types, written to a per-user root that stands in
// for HKEY_CLASSES_ROOT (the machine's classes are never touched): register then unregister leaves
// nothing, and others' keys and values stay.
#include "kvafx.h"
#include "BarIds.h"
#include <gtest/gtest.h>
#include <string>

namespace {

// What value() returns when it cannot read a string, so that absence can be compared like any
// other result.
const wchar_t* const kMissing = L"<missing>";

// Fixture that maps this process's HKEY_CLASSES_ROOT to a fresh key of its own, so whatever the
// document manager registers lands under root. The helpers value, put and entries work on that
// same key, which lets a test prepare foreign entries, run a registration and inspect the result.
// TearDown has to run to lift the mapping again.
class ShellTypes : public ::testing::Test {
protected:
    CString rootPath;
    HKEY root = nullptr;
    CDocManager manager;
    CString program;

    void SetUp() override
    {
        // The process id keeps runs at the same time apart: process 1234 uses the key Classes1234.
        rootPath.Format(L"Software\\KorvaneTests\\Classes%lu", GetCurrentProcessId());
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, rootPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                                 &root, nullptr));
        // Holds for this process only, until TearDown. It has to come before any registration, or
        // the entries would go to the user's real classes.
        ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CLASSES_ROOT, root));
        // The manager takes over the template and deletes it, so nothing here keeps the pointer.
        manager.AddDocTemplate(new CMultiDocTemplate(IDR_NOTE_TYPE, RUNTIME_CLASS(CDocument),
                                                     RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(CView)));
        manager.AddDocTemplate(new CMultiDocTemplate(IDR_SKETCH_TYPE, RUNTIME_CLASS(CDocument),
                                                     RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(CView)));
        // A template without a type id is not registered.
        manager.AddDocTemplate(new CMultiDocTemplate(IDR_PLAIN_TYPE, RUNTIME_CLASS(CDocument),
                                                     RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(CView)));
        wchar_t path[MAX_PATH];
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        // Registration writes the path of the running program into its commands, so the expected
        // texts are built from the same path.
        program = path;
    }
    void TearDown() override
    {
        // The mapping is lifted first, by passing null, so that HKEY_CLASSES_ROOT no longer refers
        // to a key about to be closed and deleted.
        RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
        if (root) RegCloseKey(root);
        RegDeleteTreeW(HKEY_CURRENT_USER, rootPath);
        RegDeleteKeyW(HKEY_CURRENT_USER, rootPath);
        // RegDeleteKeyW refuses a key that still has subkeys, so this parent stays while another
        // running process has its root below it.
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\KorvaneTests");
    }

    // A null name reads the key's default value. Every error gives kMissing, so a key that exists
    // without a default value looks the same as one that does not exist.
    std::wstring value(const wchar_t* key, const wchar_t* name = nullptr)
    {
        wchar_t buffer[512] = L"";
        DWORD size = sizeof buffer;
        if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) return kMissing;
        return buffer;
    }
    void put(const wchar_t* key, const wchar_t* name, const wchar_t* text)
    {
        // The call creates the keys of the path that are not there yet, so nested ones need no
        // preparation. The size is in bytes and includes the closing zero: a one-letter text gives
        // (1 + 1) * 2 = 4.
        ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(root, key, name, REG_SZ, text,
                                                 (DWORD)((wcslen(text) + 1) * sizeof(wchar_t))));
    }
    // Subkeys and values of the stand-in root.
    DWORD entries()
    {
        // Only direct children of the root are counted. That is enough to prove it empty, since a
        // deeper key cannot exist without a parent here.
        DWORD subkeys = 0, values = 0;
        RegQueryInfoKeyW(root, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                         nullptr);
        return subkeys + values;
    }
    // The quotes keep a path with spaces together as one word of the command line.
    std::wstring quoted() { return L"\"" + std::wstring(program) + L"\""; }
};

TEST_F(ShellTypes, RegisterThenUnregisterLeavesNothing)
{
    // Both modes use the same manager and root, so the second round starts from whatever the first
    // one left.
    for (BOOL compat : {FALSE, TRUE}) {
        SCOPED_TRACE(compat ? "compatible" : "plain");
        manager.RegisterShellFileTypes(compat);
        EXPECT_EQ(L"Note file", value(L"korvane.test.note"));
        EXPECT_EQ(L"korvane.test.sketch", value(L"korvane.test.sketch")) << "no type name: the id";
        EXPECT_EQ(L"korvane.test.note", value(L".knt"));
        EXPECT_EQ(L"korvane.test.sketch", value(L".ksk"));
        EXPECT_EQ(L"korvane.test.sketch", value(L".ks2")) << "every extension of the list";
        EXPECT_EQ(kMissing, value(L".kpl")) << "a template without a type id";
        if (!compat) {
            EXPECT_EQ(quoted() + L" \"%1\"", value(L"korvane.test.note\\shell\\open\\command"));
            EXPECT_EQ(kMissing, value(L"korvane.test.note\\shell\\open\\ddeexec"));
            EXPECT_EQ(kMissing, value(L"korvane.test.note\\DefaultIcon"));
        } else {
            // In this mode the program is started with /dde and the document's name travels in the
            // ddeexec text; in the plain mode it stands on the command line as %1.
            EXPECT_EQ(quoted() + L" /dde", value(L"korvane.test.note\\shell\\open\\command"));
            EXPECT_EQ(L"[open(\"%1\")]", value(L"korvane.test.note\\shell\\open\\ddeexec"));
            EXPECT_EQ(L"[print(\"%1\")]", value(L"korvane.test.sketch\\shell\\print\\ddeexec"));
            EXPECT_EQ(L"[printto(\"%1\",\"%2\",\"%3\",\"%4\")]", value(L"korvane.test.sketch\\shell\\printto\\ddeexec"));
            EXPECT_EQ(quoted() + L" /dde", value(L"korvane.test.sketch\\shell\\printto\\command"));
            // The test program has no icon at the templates' places (1 and 2): icon 0.
            EXPECT_EQ(std::wstring(program) + L",0", value(L"korvane.test.sketch\\DefaultIcon"));
            EXPECT_EQ(L"", value(L".ks2\\ShellNew", L"NullFile"));
        }
        manager.UnregisterShellFileTypes();
        // Checked inside the loop, so each mode has to clean up after itself.
        EXPECT_EQ(0u, entries()) << "unregistering left keys behind";
    }
}

TEST_F(ShellTypes, OthersKeysAndValuesStay)
{
    put(L".knt", nullptr, L"someone.else");                          // the extension is another type's
    put(L".ksk", L"Content Type", L"text/plain");                     // a value of someone else
    put(L"korvane.test.sketch\\shell\\edit\\command", nullptr, L"x"); // a verb of someone else
    manager.RegisterShellFileTypes(TRUE);
    EXPECT_EQ(L"someone.else", value(L".knt"));
    // An extension that belongs to another type gets no ShellNew entry either.
    EXPECT_EQ(kMissing, value(L".knt\\ShellNew", L"NullFile"));
    // The key existed, but only with a named value. Its default value was free, so the extension
    // is claimed.
    EXPECT_EQ(L"korvane.test.sketch", value(L".ksk"));

    manager.UnregisterShellFileTypes();
    EXPECT_EQ(L"someone.else", value(L".knt"));
    EXPECT_EQ(L"text/plain", value(L".ksk", L"Content Type"));
    EXPECT_EQ(kMissing, value(L".ksk")) << "the claim on the extension goes";
    EXPECT_EQ(kMissing, value(L".ksk\\ShellNew", L"NullFile"));
    // The foreign verb keeps the type's key and its shell subkey in place, while the verbs that
    // registration wrote are removed from beside it.
    EXPECT_EQ(L"x", value(L"korvane.test.sketch\\shell\\edit\\command"));
    EXPECT_EQ(kMissing, value(L"korvane.test.sketch\\shell\\open\\command"));
    EXPECT_EQ(kMissing, value(L"korvane.test.sketch\\DefaultIcon"));
    EXPECT_EQ(kMissing, value(L"korvane.test.note")) << "the note type was ours alone";
}

TEST_F(ShellTypes, DeleteKeyChainStopsAtAKeyWithSubkeys)
{
    put(L"a\\b\\c", L"v", L"1");
    put(L"a\\d", nullptr, L"2");
    // Removes c, then b, which is empty by now, and stops at a, which still holds d. Stopping at a
    // parent counts as success; only the named key itself has to go.
    EXPECT_TRUE(CDocManager::DeleteKeyChain(L"a\\b\\c")) << "values do not keep a key";
    EXPECT_EQ(kMissing, value(L"a\\b", L"v"));
    HKEY key = nullptr;
    // The check above would also pass for a key that merely lacks the value, so the key itself is
    // opened to prove that it is gone.
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(root, L"a\\b", 0, KEY_READ, &key));
    EXPECT_EQ(L"2", value(L"a\\d"));
    EXPECT_FALSE(CDocManager::DeleteKeyChain(L"a")) << "it still has a subkey";
    EXPECT_FALSE(CDocManager::DeleteKeyChain(L"nowhere\\x"));
    EXPECT_TRUE(CDocManager::DeleteKeyChain(L"a\\d"));
    EXPECT_EQ(0u, entries()) << "the emptied parent goes too";
}

TEST_F(ShellTypes, ApplicationUnregisterRemovesItsTypesAndProfileOnly)
{
    CWinApp app(L"BarTestApp");
    // Must come before WriteProfileInt: without a registry key MFC keeps the profile in an ini
    // file and there would be nothing to remove from the registry.
    app.SetRegistryKey(L"KorvaneTestsCompany");
    HKEY other = nullptr;
    // A neighbour under the same company key, which Unregister has to leave alone when it deletes
    // the application's own profile.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\KorvaneTestsCompany\\OtherProgram", 0,
                                             nullptr, 0, KEY_ALL_ACCESS, nullptr, &other, nullptr));
    RegCloseKey(other);
    app.WriteProfileInt(L"Settings", L"Size", 3);
    // Goes to the application's own document manager. The fixture's manager registers nothing in
    // this test, so entries() counts only what the application wrote.
    app.AddDocTemplate(new CMultiDocTemplate(IDR_NOTE_TYPE, RUNTIME_CLASS(CDocument), RUNTIME_CLASS(CMDIChildWnd),
                                             RUNTIME_CLASS(CView)));
    EXPECT_TRUE(app.Register());
    EXPECT_EQ(L"korvane.test.note", value(L".knt"));
    EXPECT_TRUE(app.Unregister());
    EXPECT_EQ(0u, entries());
    HKEY key = nullptr;
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\KorvaneTestsCompany\\BarTestApp", 0,
                                           KEY_READ, &key));
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\KorvaneTestsCompany\\OtherProgram", 0,
                                           KEY_READ, &key))
        << "another program of the company stays";
    RegCloseKey(key);
    // The company key lies outside the root that TearDown deletes, so the test removes it itself.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\KorvaneTestsCompany");
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\KorvaneTestsCompany");
}

} // namespace
