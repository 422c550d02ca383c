// COXRegistryItem on the registry of the test prefix, and COXCRC32.
#include "COXCRC32.h"
#include "COXRegistryItem.h"
#include <gtest/gtest.h>

namespace {

// Exercises registry items through a full round trip and the checksum through its one-shot and
// running forms. An item is one path text: a root, key names ending in a backslash, and an
// optional value name after them. The tests write, read back and delete under their own
// KvToolboxTest keys in the current user and local machine roots. Steps inside a test depend on
// each other, since later counts, sub-key names and deletions rest on what earlier writes created.
TEST(RegistryItem, FullItemNotation)
{
    struct Case {
        const wchar_t* item;
        bool ok;
        const wchar_t* root;
        const wchar_t* keys;
        const wchar_t* value;
    };
    // The last backslash splits keys from value: "General\ARXDemandLoad" gives the value
    // ARXDemandLoad, while a path ending in a backslash gives an empty value name. The root
    // matches in any letter case and comes back in its standard spelling. An unknown root, a
    // missing leading backslash or a leading server name is refused.
    const Case cases[] = {
        {L"\\LocalMachine\\SOFTWARE\\Autodesk\\AutoCAD\\R25.0\\ACAD-8101:409\\", true, L"\\LocalMachine",
         L"\\SOFTWARE\\Autodesk\\AutoCAD\\R25.0\\ACAD-8101:409\\", L""},
        {L"\\CurrentUser\\Software\\K\\Profiles\\KORVANE\\General\\ARXDemandLoad", true, L"\\CurrentUser",
         L"\\Software\\K\\Profiles\\KORVANE\\General\\", L"ARXDemandLoad"},
        {L"\\currentuser\\Software\\", true, L"\\CurrentUser", L"\\Software\\", L""},
        {L"\\ClassesRoot\\Interface\\", true, L"\\ClassesRoot", L"\\Interface\\", L""},
        {L"\\LocalMachine\\", true, L"\\LocalMachine", L"\\", L""},
        {L"\\Nowhere\\Software\\", false, L"", L"", L""},
        {L"LocalMachine\\Software\\", false, L"", L"", L""},
        {L"\\\\server\\LocalMachine\\Software\\", false, L"", L"", L""},
        {L"", false, L"", L"", L""},
    };
    for (const auto& c : cases) {
        COXRegistryItem item;
        EXPECT_EQ(c.ok, item.SetFullRegistryItem(c.item) != FALSE) << c.item;
        if (!c.ok) {
            EXPECT_TRUE(item.IsEmpty());
            continue;
        }
        EXPECT_STREQ(c.root, item.GetRegistryName()) << c.item;
        EXPECT_STREQ(c.keys, item.GetKeyNames()) << c.item;
        EXPECT_STREQ(c.value, item.GetValueName()) << c.item;
        // Joining the three parts must give the normalised path, so "\currentuser\Software\" reads
        // back with CurrentUser.
        EXPECT_STREQ(c.root + CString(c.keys) + c.value, item.GetFullRegistryItem());
    }
}

TEST(RegistryItem, ValuesUnderCurrentUser)
{
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\KvToolboxTest"); // leftovers of an interrupted run
    const CString base = L"\\CurrentUser\\Software\\KvToolboxTest\\";
    COXRegistryItem key(base + L"App\\");
    // Building an item touches nothing in the registry; reads on the absent key give empty text,
    // the caller's default or a zero count.
    EXPECT_FALSE(key.KeyExists());
    EXPECT_STREQ(L"", key.GetStringValue(L"Missing"));
    EXPECT_EQ(77u, key.GetNumberValue(L"Missing", 77));
    EXPECT_EQ(0u, key.GetNumberOfValues());

    ASSERT_TRUE(key.SetStringValue(L"Korvane Command Module", L"DESCRIPTION")); // creates the key
    ASSERT_TRUE(key.SetNumberValue(14, L"LOADCTRLS"));
    CByteArray bytes;
    // The leading zero byte shows that binary data is kept by length and not cut off like text.
    bytes.Add(0);
    bytes.Add(0xAB);
    ASSERT_TRUE(key.SetBinaryValue(bytes, L"Blob"));
    EXPECT_EQ(3u, key.GetNumberOfValues());
    EXPECT_STREQ(L"Korvane Command Module", key.GetStringValue(L"DESCRIPTION"));
    EXPECT_EQ(14u, key.GetNumberValue(L"LOADCTRLS"));
    EXPECT_EQ(5u, key.GetNumberValue(L"DESCRIPTION", 5)); // not a number: the default
    EXPECT_STREQ(L"", key.GetStringValue(L"LOADCTRLS"));  // not text: empty
    CByteArray back;
    ASSERT_TRUE(key.GetBinaryValue(back, L"Blob"));
    // The size is asserted first because the next check indexes the second element.
    ASSERT_EQ(2, back.GetSize());
    EXPECT_EQ(0xAB, back[1]);

    // The raw registry holds REG_SZ and a 32-bit little-endian REG_DWORD.
    DWORD type = 0, number = 0, size = sizeof(number);
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CURRENT_USER, L"Software\\KvToolboxTest\\App", L"LOADCTRLS", RRF_RT_ANY,
                                          &type, &number, &size));
    EXPECT_EQ((DWORD)REG_DWORD, type);
    EXPECT_EQ(14u, number);

    // A value named by the item itself, and the default value of a key.
    COXRegistryItem value(base + L"App\\Groups\\WK_KORVANE");
    ASSERT_TRUE(value.SetStringValue(L"WK_KORVANE"));
    EXPECT_STREQ(L"WK_KORVANE", COXRegistryItem(base + L"App\\Groups\\WK_KORVANE").GetStringValue());
    COXRegistryItem profiles(base + L"App\\Profiles\\");
    ASSERT_TRUE(profiles.SetStringValue(L"<<Unnamed Profile>>"));
    EXPECT_STREQ(L"<<Unnamed Profile>>", profiles.GetStringValue());

    // Groups and Profiles exist only because the two writes above created them below App. Index 5
    // lies past the two sub-keys and gives empty text.
    EXPECT_EQ(2u, key.GetNumberOfSubkeys());
    EXPECT_STREQ(L"Groups", key.EnumerateSubkey(0));
    EXPECT_STREQ(L"", key.EnumerateSubkey(5));
    EXPECT_TRUE(key.DeleteValue(L"Blob"));
    EXPECT_FALSE(key.ValueExists(L"Blob"));

    // A key with sub-keys stays until they are gone.
    EXPECT_FALSE(key.Delete());
    // Leaves go first, then App, then the base key, because a key that still has sub-keys is not
    // deleted.
    EXPECT_TRUE(COXRegistryItem(base + L"App\\Groups\\").Delete());
    EXPECT_TRUE(COXRegistryItem(base + L"App\\Profiles\\").Delete());
    EXPECT_TRUE(key.Delete());
    EXPECT_FALSE(key.KeyExists());
    EXPECT_TRUE(COXRegistryItem(base).Delete());
    // A bare root names no key below it, so deletion must be refused.
    EXPECT_FALSE(COXRegistryItem(L"\\CurrentUser\\").Delete());
}

TEST(RegistryItem, LocalMachineKeys)
{
    const CString key = L"\\LocalMachine\\SOFTWARE\\KvToolboxTest\\AutoCAD\\R25.0\\ACAD-8101:409\\";
    COXRegistryItem item(key);
    ASSERT_TRUE(item.SetStringValue(L"C:\\Program Files\\Autodesk\\AutoCAD 2025\\", L"AcadLocation"));
    COXRegistryItem reader;
    ASSERT_TRUE(reader.SetFullRegistryItem(key + L"AcadLocation"));
    EXPECT_STREQ(L"C:\\Program Files\\Autodesk\\AutoCAD 2025\\", reader.GetStringValue());
    // An open item keeps its key for several operations.
    ASSERT_TRUE(item.Open(FALSE));
    EXPECT_EQ(1u, item.GetNumberOfValues());
    item.Close();
    EXPECT_TRUE(item.Delete());
    // Deleting the item removes only its last key; the parent keys made on the way to it are
    // cleared here.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\KvToolboxTest");
    // This reader found the value earlier, so an empty result shows that it asks the registry
    // again. The error code checked next belongs to this read.
    EXPECT_STREQ(L"", reader.GetStringValue());
    EXPECT_EQ((LONG)ERROR_FILE_NOT_FOUND, reader.GetLastError());
}

TEST(Crc32, StandardAndRegister)
{
    const char* check = "123456789";
    EXPECT_EQ(0xCBF43926u, COXCRC32::CRC32(check, 9));
    EXPECT_EQ(0u, COXCRC32::CRC32("", 0));
    COXCRC32 crc(0xEDB88320);
    crc.Reset();
    crc.CalcCRC("1234", 4);
    DWORD reg = crc.CalcCRC("56789", 5); // running on, without a final inversion
    // The running form returns the raw register, the bitwise complement of the finished checksum:
    // ~0xCBF43926 is 0x340BC6D9.
    EXPECT_EQ(~0xCBF43926u, reg);
    EXPECT_EQ(reg, crc.GetCRC());
    DWORD total = 1234;
    crc.CalcCRC(&total, sizeof(total));
    COXCRC32 once;
    // The number's four bytes include zeros, so the length is given explicitly; the 13 joined
    // bytes in one call must equal the three calls above.
    std::string all = std::string(check) + std::string(reinterpret_cast<const char*>(&total), 4);
    EXPECT_EQ(crc.GetCRC(), once.CalcCRC(all.data(), (DWORD)all.size()));
}

} // namespace
