// Every menu of korvane.exe: within one popup no two items share an access key, so that a key
// typed after Alt runs the item the user sees underlined. The command tables fix some texts with
// their keys; the pairs among those that meet in one popup are listed and stay as they are.
#include <gtest/gtest.h>
#include "TestSupport.h"
#include <windows.h>
#include <cwctype>
#include <map>
#include <string>
#include <vector>

namespace {

// Each entry must equal, character for character, the text checkPopup builds: the item higher in
// the popup first, then the later one, ampersands kept and anything after a tab cut off. A swapped
// pair does not match. A third item with the same key is paired with the first, not the second, so
// "&Copy", "&Comment" and "&Clear" need two entries, both starting with "&Copy".
const wchar_t* const kFixedPairs[] = {
    L"\"&Nothing (Default)\" and \"&Null\"",   L"\"Undo Ena&bled\" and \"Edit &Back\"",
    L"\"&Expression...\" and \"&Edit Peer Script\"", L"\"Quick &Info\" and \"&Indent\"",
    L"\"List &Objects\" and \"&Outdent\"",       L"\"&Copy\" and \"&Comment\"",
    L"\"&Copy\" and \"&Clear\"",
};

bool fixedPair(const std::wstring& pair)
{
    for (const wchar_t* fixed : kFixedPairs)
        if (pair == fixed)
            return true;
    return false;
}

// The access key of an item's text ("&&" is a literal ampersand), or 0.
wchar_t accessKey(const std::wstring& text)
{
    // Stopping one short of the end keeps text[i + 1] in range; a lone ampersand at the end gives
    // no key.
    for (size_t i = 0; i + 1 < text.size(); i++) {
        if (text[i] != L'&')
            continue;
        // Both characters are stepped over, or the second would count as a marker: "A&&B&C" gives
        // C, not B.
        if (text[i + 1] == L'&') {
            i++;
            continue;
        }
        return (wchar_t)towupper(text[i + 1]);
    }
    return 0;
}

void checkPopup(HMENU menu, const std::wstring& path, std::vector<std::wstring>& clashes)
{
    // Every call has its own map, so a submenu may reuse a letter of its parent.
    std::map<wchar_t, std::wstring> seen;
    for (int i = 0, n = GetMenuItemCount(menu); i < n; i++) {
        wchar_t text[256] = {};
        // Filled anew for every item, since GetMenuItemInfoW overwrites cch with the length of the
        // text it copied.
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_STRING | MIIM_SUBMENU | MIIM_FTYPE;
        info.dwTypeData = text;
        info.cch = 255;
        if (!GetMenuItemInfoW(menu, i, TRUE, &info) || (info.fType & MFT_SEPARATOR))
            continue;
        std::wstring item = text;
        // The shortcut shown after the tab is dropped; without a tab, find gives npos and the
        // whole text stays.
        item = item.substr(0, item.find(L'\t'));
        if (wchar_t key = accessKey(item)) {
            // emplace leaves an existing entry alone, so `at` is the first item with this key. For
            // a fresh key the pair names the item twice and is not used.
            auto [at, fresh] = seen.emplace(key, item);
            std::wstring pair = L"\"" + at->second + L"\" and \"" + item + L"\"";
            if (!fresh && !fixedPair(pair))
                clashes.push_back(path + L": " + pair);
        }
        if (info.hSubMenu)
            checkPopup(info.hSubMenu, path + L" > " + item, clashes);
    }
}

struct Clashes {
    std::vector<std::wstring> lines;
    int menus = 0;
};

// Returns TRUE even when a menu fails to load, because FALSE would end the enumeration; such a
// menu is not counted.
BOOL CALLBACK eachMenu(HMODULE module, LPCWSTR, LPWSTR name, LONG_PTR context)
{
    auto* found = reinterpret_cast<Clashes*>(context);
    HMENU menu = LoadMenuW(module, name);
    if (!menu)
        return TRUE;
    found->menus++;
    // The name is either a number packed into the pointer or a real string; only the latter may be
    // read through.
    std::wstring id = IS_INTRESOURCE(name) ? std::to_wstring((UINT_PTR)name) : std::wstring(name);
    checkPopup(menu, L"menu " + id, found->lines);
    DestroyMenu(menu);
    return TRUE;
}

} // namespace

TEST(MenuKeys, NoPopupOfTheProgramRepeatsAnAccessKey)
{
    std::wstring program = kvtest::binFolder() + L"korvane.exe";
    HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(nullptr, module) << "korvane.exe cannot be read";
    Clashes found;
    EnumResourceNamesW(module, RT_MENU, eachMenu, (LONG_PTR)&found);
    FreeLibrary(module);
    // Without a loaded menu the list of clashes would be empty and the test would pass having
    // checked nothing.
    EXPECT_GT(found.menus, 0);
    std::wstring all;
    for (const std::wstring& c : found.lines)
        all += c + L"\n";
    // A UTF-16 unit takes at most three bytes in UTF-8. With no clashes the conversion returns 0
    // and the text becomes empty.
    std::string text(all.size() * 3 + 1, '\0');
    text.resize(WideCharToMultiByte(CP_UTF8, 0, all.c_str(), (int)all.size(), text.data(), (int)text.size(), nullptr, nullptr));
    EXPECT_TRUE(found.lines.empty()) << text;
}

namespace {

// Searches depth first. An item that opens a submenu has no id of its own (GetMenuItemID gives
// -1), so it is found only through its contents.
bool menuHolds(HMENU menu, UINT id)
{
    for (int i = 0, n = GetMenuItemCount(menu); i < n; i++) {
        if (GetMenuItemID(menu, i) == id)
            return true;
        if (HMENU sub = GetSubMenu(menu, i); sub && menuHolds(sub, id))
            return true;
    }
    return false;
}

} // namespace

// A drawing's grid reaches the write of the drawing itself (41352) from its menu, its keys
// (Ctrl+Alt+W) and the ribbon, as it reaches write and open (40976, Ctrl+W).
TEST(MenuKeys, TheGridsWritesAreOnItsMenuKeysAndRibbon)
{
    std::wstring program = kvtest::binFolder() + L"korvane.exe";
    HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(nullptr, module) << "korvane.exe cannot be read";
    for (UINT templ : {201u, 211u}) {
        SCOPED_TRACE(templ);
        HMENU menu = LoadMenuW(module, MAKEINTRESOURCEW(templ));
        ASSERT_NE(nullptr, menu);
        for (UINT id : {40976u, 41352u, 40989u, 40988u, 41007u})
            EXPECT_TRUE(menuHolds(menu, id)) << id;
        DestroyMenu(menu);
        HACCEL keys = LoadAcceleratorsW(module, MAKEINTRESOURCEW(templ));
        ASSERT_NE(nullptr, keys);
        // With a null buffer the call returns the number of entries, which sizes the table for the
        // second call.
        std::vector<ACCEL> table(size_t(CopyAcceleratorTableW(keys, nullptr, 0)));
        CopyAcceleratorTableW(keys, table.data(), int(table.size()));
        // Modifiers must match exactly, so the Ctrl+Alt+W entry cannot answer for Ctrl+W; other
        // flags such as FVIRTKEY are masked out. The first match wins, and 0 means none.
        auto command = [&](WORD key, BYTE modifiers) {
            for (const ACCEL& a : table)
                if (a.key == key && (a.fVirt & (FCONTROL | FALT | FSHIFT)) == modifiers)
                    return UINT(a.cmd);
            return 0u;
        };
        EXPECT_EQ(command('W', FCONTROL), 40976u);
        EXPECT_EQ(command('W', FCONTROL | FALT), 41352u);
    }
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1288), MAKEINTRESOURCEW(28));
    ASSERT_NE(nullptr, found) << "no ribbon";
    const char* xml = static_cast<const char*>(LockResource(LoadResource(module, found)));
    // The resource carries its length separately and need not end in a zero, so the size is
    // passed.
    const std::string ribbon(xml, SizeofResource(module, found));
    EXPECT_NE(ribbon.find("<button id=\"41352\""), std::string::npos) << "Write drawing is not on the ribbon";
    FreeLibrary(module);
}
