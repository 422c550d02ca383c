// Paths and file names: splitting, rebuilding and separators.
#include <gtest/gtest.h>
#include "HelpersSupport.h"
#include "getfn.h"
#include <string>

namespace {

// A null part means that fnsplit must report it as absent. The folder keeps its closing backslash
// or drive colon, and the extension comes without its dot.
struct SplitCase {
    const wchar_t* name;
    const wchar_t* folder;
    const wchar_t* base;
    const wchar_t* ext;
};

TEST(Paths, SplitsIntoFolderBaseAndExtension)
{
    // Only a dot after the last separator starts an extension, so "C:\a.b\c" has none, and with
    // several dots the last one counts. A name that begins with its only dot, such as ".git", is
    // all extension and has no base.
    const SplitCase cases[] = {
        {L"C:\\a.b\\c", L"C:\\a.b\\", L"c", nullptr},
        {L"C:file.txt", L"C:", L"file", L"txt"},
        {L"file", nullptr, L"file", nullptr},
        {L".git", nullptr, nullptr, L"git"},
        {L"dir/sub/x.dwg", L"dir\\sub\\", L"x", L"dwg"},
        {L"C:\\p\\", L"C:\\p\\", nullptr, nullptr},
        {L"a.b.c", nullptr, L"a.b", L"c"},
    };
    for (const auto& c : cases) {
        wchar_t *folder, *base, *ext;
        EXPECT_EQ(fnsplit(c.name, &folder, &base, &ext), 1) << c.name;
        EXPECT_EQ(str(folder), str(c.folder)) << c.name;
        EXPECT_EQ(str(base), str(c.base)) << c.name;
        EXPECT_EQ(str(ext), str(c.ext)) << c.name;
    }
    // The pointers start as non-null junk, so the checks for null prove that a failed split clears
    // all three outputs.
    wchar_t *folder = (wchar_t*)1, *base = (wchar_t*)1, *ext = (wchar_t*)1;
    EXPECT_EQ(fnsplit(nullptr, &folder, &base, &ext), 0);
    EXPECT_EQ(folder, nullptr);
    EXPECT_EQ(base, nullptr);
    EXPECT_EQ(ext, nullptr);
}

TEST(Paths, LongExtensionIsCutTo256)
{
    std::wstring name = L"x." + std::wstring(300, L'e');
    wchar_t* ext;
    fnsplit(name.c_str(), nullptr, nullptr, &ext);
    EXPECT_EQ(wcslen(ext), 256u);
}

TEST(Paths, SelectsParts)
{
    // The parts value is a sum of bits: 1 for the folder, 2 for the base and 4 for the extension
    // with its dot. So 3 gives folder and base, and 6 gives "d.dwg".
    struct Case {
        const wchar_t* name;
        int parts;
        const wchar_t* expected;
    } cases[] = {
        {L"dir/sub/x.dwg", 3, L"dir\\sub\\x"},
        {L"C:\\p\\d.dwg", 6, L"d.dwg"},
        {L"C:\\p\\d.dwg", 4, L".dwg"},
        {L"C:\\p\\d.dwg", 1, L"C:\\p\\"},
        {L"C:\\p\\d.dwg", 7, L"C:\\p\\d.dwg"},
        {L"", 7, L""},
    };
    for (const auto& c : cases) {
        wchar_t out[KV_MAX_PATH];
        EXPECT_EQ(std::wstring(fngetpbecpy(out, KV_MAX_PATH, c.name, c.parts)), c.expected) << c.name;
    }
    EXPECT_EQ(fngetpbecpy(nullptr, 10, L"x", 7), nullptr);
}

TEST(Paths, BufferFormsHonourTheirSize)
{
    wchar_t out[8];
    // The fill makes sure that an empty result was really written. The full path has 18 characters
    // and cannot fit into 8, so the buffer comes back empty and not cut short, while the base
    // "name" alone fits.
    wmemset(out, L'#', 8);
    fngetpbecpy(out, 8, L"C:\\folder\\name.dwg", 7);
    EXPECT_EQ(std::wstring(out), L"");
    fngetpbecpy(out, 8, L"C:\\folder\\name.dwg", 2);
    EXPECT_EQ(std::wstring(out), L"name");

    wchar_t name[12] = L"C:\\p\\d.dwg";
    fnsetpbecpy(name, L"C:\\a\\much\\longer\\folder", nullptr, nullptr, true, true, 12);
    EXPECT_EQ(std::wstring(name), L"");

    // The array is full with three letters and the terminator. Unlike the rebuild above, which
    // empties a name that does not fit, adding the backslash leaves the text unchanged.
    wchar_t full[4] = L"abc";
    fnslashadd(full, 4);
    EXPECT_EQ(std::wstring(full), L"abc");
}

TEST(Paths, ReplacesParts)
{
    // A null part keeps what the name has. Without replace, a given part only fills a gap: "x.tmp"
    // gains the folder "C:\t", but "C:\p\x.tmp" keeps its own. Without keepDots the base is cut at
    // its first dot, so "a.b.c" becomes "a.c". The extension may be given with or without its dot.
    struct Case {
        const wchar_t* name;
        const wchar_t* folder;
        const wchar_t* base;
        const wchar_t* ext;
        bool replace;
        bool keepDots;
        const wchar_t* expected;
    } cases[] = {
        {L"C:\\p\\d.dwg", nullptr, nullptr, L".~kv", true, true, L"C:\\p\\d.~kv"},
        {L"C:\\p\\d.dwg", nullptr, nullptr, L"dxf", true, true, L"C:\\p\\d.dxf"},
        {L"C:\\p\\d.dwg", nullptr, nullptr, L"dxf", false, true, L"C:\\p\\d.dwg"},
        {L"x.tmp", L"C:\\t", nullptr, nullptr, false, true, L"C:\\t\\x.tmp"},
        {L"C:\\p\\x.tmp", L"D:\\q\\", nullptr, nullptr, false, true, L"C:\\p\\x.tmp"},
        {L"C:\\p\\x.tmp", L"D:/q/", nullptr, nullptr, true, true, L"D:\\q\\x.tmp"},
        {L"C:\\p\\a.b.c", nullptr, nullptr, nullptr, false, false, L"C:\\p\\a.c"},
        {L"C:\\p\\", nullptr, L"new", L"txt", false, true, L"C:\\p\\new.txt"},
        {L"C:\\p\\old.txt", nullptr, L"new", nullptr, true, true, L"C:\\p\\new.txt"},
    };
    for (const auto& c : cases) {
        wchar_t buffer[KV_MAX_PATH];
        wcscpy(buffer, c.name);
        fnsetpbecpy(buffer, c.folder, c.base, c.ext, c.replace, c.keepDots);
        EXPECT_EQ(std::wstring(buffer), c.expected) << c.name;
    }
}

TEST(Paths, AddsOneTrailingBackslash)
{
    // "C:" must stay bare, because "C:\" names the root and not the drive's current folder. A
    // closing forward slash already counts as a separator and is not converted, and an empty name
    // does not turn into a root.
    const wchar_t* cases[][2] = {
        {L"C:\\p", L"C:\\p\\"}, {L"C:\\p\\", L"C:\\p\\"}, {L"C:", L"C:"}, {L"a/", L"a/"}, {L"", L""}};
    for (auto& c : cases) {
        wchar_t buffer[KV_MAX_PATH];
        wcscpy(buffer, c[0]);
        EXPECT_EQ(std::wstring(fnslashadd(buffer)), c[1]);
    }
    EXPECT_EQ(fnslashadd(nullptr), nullptr);
}

} // namespace
