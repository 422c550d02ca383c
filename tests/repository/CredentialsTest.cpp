// Remote credentials: remembered per user with the data protection API, an invitation's password,
// and the sign-in dialog (through its presenter seam).
#include <gtest/gtest.h>

#include <deque>

#include "CGarble.h"
#include "CiMoxelAuthDlg.h"
#include "MessageCapture.h"
#include "RepoSupport.h"

namespace {

using E = CiMoxelDwgEngine;

// What the user does in the dialog, one entry per time it opens.
struct Answer {
    int button;
    // A null user or password keeps the text the dialog was filled with, while an empty one clears
    // it.
    const wchar_t* user;
    const wchar_t* password;
    BOOL remember;
};
std::deque<Answer> g_answers;
// What each dialog was shown with (a dialog object is not copied).
struct Shown {
    CString m_sWorkshare, m_sUserName, m_sPassword;
    BOOL m_bRemember, m_bUserNameFixed;
};
std::vector<Shown> g_shown;

// Plays the user by taking the next answer from the queue. An empty queue means cancel, so a
// dialog that a test does not expect ends in -1 and does not wait for input.
int present(CiMoxelAuthDlg& dlg)
{
    // Recorded before the answer is applied, so the tests see what the dialog was filled with and
    // not what was typed.
    g_shown.push_back({dlg.m_sWorkshare, dlg.m_sUserName, dlg.m_sPassword, dlg.m_bRemember, dlg.m_bUserNameFixed});
    if (g_answers.empty())
        return IDCANCEL;
    Answer a = g_answers.front();
    g_answers.pop_front();
    if (a.user)
        dlg.m_sUserName = a.user;
    if (a.password)
        dlg.m_sPassword = a.password;
    dlg.m_bRemember = a.remember;
    return a.button;
}

class Credentials : public ::testing::Test {
protected:
    void SetUp() override
    {
        repotest::freshProfile();
        g_answers.clear();
        g_shown.clear();
        // The presenter and the two invitation texts are static, so both SetUp and TearDown reset
        // them; otherwise one test's invitation could answer a call in the next.
        CiMoxelAuthDlg::SetPresenter(present);
        E::m_sUrlNext.Empty();
        E::m_sPwNext.Empty();
    }
    void TearDown() override
    {
        CiMoxelAuthDlg::SetPresenter(nullptr);
        E::m_sUrlNext.Empty();
        E::m_sPwNext.Empty();
    }
    // Calls the callback; the answer, and the credentials given as wide texts.
    int ask(int attempt, const char* url, CString* user = nullptr, CString* password = nullptr,
            const char* userFromUrl = nullptr)
    {
        char* u = nullptr;
        char* p = nullptr;
        // The tests expect 0 when credentials are handed over, -1 when the dialog is cancelled and
        // 1 when there are none to give.
        int r = E::RemoteCredentialCallback(attempt, url, userFromUrl, &u, &p);
        if (user)
            *user = u ? CString(CA2W(u, CP_UTF8)) : CString();
        if (password)
            *password = p ? CString(CA2W(p, CP_UTF8)) : CString();
        // The callback allocates the texts and the caller has to release them. free accepts the
        // null that is left when no text was given.
        free(u);
        free(p);
        return r;
    }
    // Every byte of the remembered credentials as the registry holds them.
    std::string storedBytes()
    {
        std::string all;
        HKEY key = AfxGetApp()->GetSectionKey(L"DxSettings\\KvRemoteCredentials");
        for (DWORD i = 0; key; i++) {
            wchar_t name[256];
            BYTE data[4096];
            // RegEnumValueW overwrites both sizes with the lengths it found, so they are set back
            // to the full capacity for each value.
            DWORD n = 256, size = sizeof data, type;
            if (RegEnumValueW(key, i, name, &n, nullptr, &type, data, &size) != ERROR_SUCCESS)
                break;
            all.append(reinterpret_cast<char*>(data), size);
        }
        if (key)
            RegCloseKey(key);
        return all;
    }
};

const char* const kUrl = "https://git.example.com/team/c.git";

TEST_F(Credentials, RememberedCredentialsSurviveAnyCharacterAndAreNotStoredInTheClear)
{
    // Tab, newline and semicolon could pass for separators in a stored record, and the accented
    // letter takes two bytes in UTF-8.
    const wchar_t* secret = L"p\tw\nd;\u00e9";
    g_answers.push_back({IDOK, L"anna", secret, TRUE});
    CString user, password;
    ASSERT_EQ(ask(1, kUrl, &user, &password), 0);
    EXPECT_EQ(password, secret);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].m_sWorkshare, CString(kUrl));

    // Next time: no dialog, the same password whole.
    ASSERT_EQ(ask(1, kUrl, &user, &password), 0);
    EXPECT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(user, L"anna");
    EXPECT_EQ(password, secret);
    std::string bytes = storedBytes();
    // Without this check the searches below would also succeed on an empty store.
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find("anna"), std::string::npos);
    EXPECT_EQ(bytes.find("git.example.com"), std::string::npos);

    // Refused by the server: attempt 2 opens the dialog filled with them; a new password is kept.
    g_answers.push_back({IDOK, nullptr, L"new", TRUE});
    ASSERT_EQ(ask(2, kUrl, &user, &password), 0);
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[1].m_sPassword, secret);
    EXPECT_TRUE(g_shown[1].m_bRemember);
    // No answer is queued here, so a dialog would end in -1; the 0 shows that the new password
    // came from the store.
    ASSERT_EQ(ask(1, kUrl, &user, &password), 0);
    EXPECT_EQ(password, L"new");

    // Another spelling is not looked up, and turning remember off there forgets both spellings.
    g_answers.push_back({IDOK, L"anna", L"x", FALSE});
    ASSERT_EQ(ask(1, "https://GIT.example.com/team/c.git"), 0);
    EXPECT_EQ(g_shown.size(), 3u);
    EXPECT_EQ(ask(1, kUrl), -1) << "nothing remembered any more: the dialog opens, and is cancelled";
}

TEST_F(Credentials, DialogEndsAndTheSampleWorkshare)
{
    EXPECT_EQ(ask(1, kUrl), -1) << "cancelled";
    g_answers.push_back({IDOK, L"anna", L"", TRUE});
    EXPECT_EQ(ask(1, kUrl), 1) << "left without a password";
    // The sample address gets 1 without a dialog, which is why the count below stays at the two
    // openings above.
    EXPECT_EQ(ask(1, "https://sample.korvane.invalid/workshare.git"), 1);
    EXPECT_EQ(g_shown.size(), 2u);
    // The user name of the address fixes the dialog's user name.
    ask(1, kUrl, nullptr, nullptr, "bob");
    ASSERT_EQ(g_shown.size(), 3u);
    EXPECT_EQ(g_shown[2].m_sUserName, L"bob");
    EXPECT_TRUE(g_shown[2].m_bUserNameFixed);
}

TEST_F(Credentials, AnInvitationPasswordGoesOnlyToItsOwnAddress)
{
    // kUrl is the beginning of this address, so a plain search for one in the other would match.
    E::m_sUrlNext = L"https://git.example.com/team/c.git-private";
    E::m_sPwNext = L"invited";
    EXPECT_EQ(ask(1, kUrl), -1) << "an address the invitation's merely contains gets the dialog, not the password";
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_TRUE(g_shown[0].m_sPassword.IsEmpty());

    // The letter case of the host, the default https port 443 and the slash at the end do not make
    // this a different address from kUrl.
    E::m_sUrlNext = L"https://GIT.example.com:443/team/c.git/";
    g_answers.clear();
    CString user, password;
    ASSERT_EQ(ask(1, kUrl, &user, &password, "anna"), 0);
    EXPECT_EQ(password, L"invited");
    EXPECT_EQ(g_shown.size(), 1u) << "no dialog on the first attempt";
    // The first match uses the password up, so the next call can only get it from the store.
    EXPECT_TRUE(E::m_sPwNext.IsEmpty());
    ASSERT_EQ(ask(1, kUrl, &user, &password), 0) << "stored with remember on";
    EXPECT_EQ(password, L"invited");
}

TEST_F(Credentials, AnOldStoreIsReadOnceAndRewritten)
{
    CGarble garble;
    garble.SetKey(CGarble::SystemKey());
    garble.SetMode(CGarbleEncipher);
    // The old form has one record per line, with address, user and password separated by tabs. The
    // middle line has no tabs and must not keep the record after it from being read.
    garble.SetInput(CStringA(kUrl) + "\tben\told-pass\nbroken line\nhttps://other/x.git\tcy\tpw2");
    ASSERT_EQ(garble.Garble(), 1);
    CStringA bytes;
    garble.GetOutput(&bytes);
    AfxGetApp()->WriteProfileBinary(L"DxSettings", L"KvRemote", (LPBYTE)bytes.GetString(), (UINT)bytes.GetLength());

    CString user, password;
    ASSERT_EQ(ask(1, kUrl, &user, &password), 0);
    EXPECT_EQ(user, L"ben");
    EXPECT_EQ(password, L"old-pass");
    // Starts as null because the delete[] below also runs when GetProfileBinary finds nothing and
    // allocates no buffer.
    LPBYTE data = nullptr;
    UINT size = 0;
    EXPECT_FALSE(AfxGetApp()->GetProfileBinary(L"DxSettings", L"KvRemote", &data, &size));
    delete[] data;
    // The old value is gone by now, so this password shows that the first call carried over the
    // other record too, not just the one it was asked for.
    ASSERT_EQ(ask(1, "https://other/x.git", &user, &password), 0);
    EXPECT_EQ(password, L"pw2");
    EXPECT_EQ(storedBytes().find("old-pass"), std::string::npos);
}

} // namespace
