// CGarble: RC4 with an MD5-derived key through CryptoAPI, and the system key text in the profile.
#include <gtest/gtest.h>
#include "CGarble.h"
#include <string>

namespace {

// Runs one full pass on a fresh object and hands back the bytes it made. Key, mode and input go in
// before Garble, and the output is read last, because a later SetKey or SetMode would clear it.
// The round trip test is built on this helper, while the other tests work on CGarble directly, to
// follow the state of one object and the key text stored in the registry. A failed Garble marks
// the test as failed but does not stop it.
CStringA garble(const CStringA& key, CGarbleMode mode, const CStringA& input)
{
    CGarble g;
    g.SetKey(key);
    g.SetMode(mode);
    g.SetInput(input);
    EXPECT_EQ(g.Garble(), 1);
    CStringA out;
    g.GetOutput(&out);
    return out;
}

TEST(Garble, RoundTripsEverySize)
{
    // The sizes cover no bytes, a single byte, both sides of 1000 and a multiple of it, so a slip
    // at a boundary of that length would show.
    for (int size : {0, 1, 999, 1000, 1001, 5000}) {
        std::string bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7 % 256); // zeros included
        // The length has to be passed: bytes 0, 256, 512 and so on are zero, and a plain C string
        // would end at the very first one.
        CStringA input(bytes.data(), size);
        CStringA enciphered = garble("KEY", CGarbleEncipher, input);
        EXPECT_EQ(enciphered.GetLength(), size);
        // A very short text can come out unchanged by chance: one byte stays the same when its
        // keystream byte is 0.
        if (size > 8) {
            EXPECT_NE(memcmp(enciphered.GetString(), input.GetString(), size), 0);
        }
        EXPECT_EQ(garble("KEY", CGarbleEncipher, input), enciphered) << "no salt, no random element";
        CStringA back = garble("KEY", CGarbleDecipher, enciphered);
        ASSERT_EQ(back.GetLength(), size);
        EXPECT_EQ(memcmp(back.GetString(), input.GetString(), size), 0) << size;
        // At size 0 both keys give an empty text, so "x" stands in to keep the two sides unequal.
        EXPECT_NE(garble("KEZ", CGarbleEncipher, input), enciphered.IsEmpty() ? CStringA("x") : enciphered);
    }
}

TEST(Garble, SettersClearTheOutput)
{
    CGarble g;
    g.SetKey("ABC");
    g.SetInput("secret");
    ASSERT_EQ(g.Garble(), 1);
    // The copy takes the finished output along, six bytes for "secret", without a Garble of its
    // own.
    CGarble copy(g);
    CStringA out;
    copy.GetOutput(&out);
    EXPECT_EQ(out.GetLength(), 6);
    g.SetMode(CGarbleDecipher);
    g.GetOutput(&out);
    EXPECT_TRUE(out.IsEmpty());
    // Setting the same key again clears the output as well, so the setter does not depend on a
    // changed value.
    copy.SetKey("ABC");
    copy.GetOutput(&out);
    EXPECT_TRUE(out.IsEmpty());
}

TEST(Garble, SystemKeyComesFromTheProfile)
{
    const wchar_t* key = L"Software\\tarnwick\\korvane\\3.2\\DxSettings";
    // With the value removed, SystemKey has to make a new three-letter text and store it, which
    // the direct registry read below confirms.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"KvGarbleKey");
    CStringA first = CGarble::SystemKey();
    EXPECT_EQ(first.GetLength(), 3);
    wchar_t stored[16] = {};
    DWORD size = sizeof stored;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, key, L"KvGarbleKey", RRF_RT_REG_SZ, nullptr, stored, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(CStringA(stored), first);
    EXPECT_EQ(CGarble::SystemKey(), first);
    // The size is in bytes with the closing zero, 4 * 2 = 8 here. The next call must return the
    // new text, so a key kept in memory from the calls above would fail.
    RegSetKeyValueW(HKEY_CURRENT_USER, key, L"KvGarbleKey", REG_SZ, L"QRS", sizeof(L"QRS"));
    EXPECT_EQ(CGarble::SystemKey(), CStringA("QRS"));
    RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"KvGarbleKey");
}

} // namespace
