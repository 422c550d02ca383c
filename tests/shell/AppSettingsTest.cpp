// The application object's settings, registration and recent files, run against the registry of
// the test prefix (HKCU and HKCR): defaults and the build-number reset, the recent-file list and
// the data kept beside its entries (never a password in clear), registering and unregistering
// without leaving anything of ours behind, and a registration refresh that cannot write.
#include <gtest/gtest.h>

#include <vector>

#include "AppSettingsTestApp.h"
#include "CiMoxelAppServices.h"
#include "CiMoxelConnectionSecret.h"
#include "CiMoxelOleDbEngine.h"
#include "CiMoxelRecentFileList.h"
#include "MessageCapture.h"
#include "iOleDbProvider.h"
#include "strmfc.h"

using kvtest::AppSettingsTestApp;
using kvtest::theTestApp;

namespace {

const wchar_t* const kThisVersion = L"Software\\tarnwick\\korvane\\3.2";
const wchar_t* const kOtherVersion = L"Software\\tarnwick\\korvane\\3.1";

bool keyExists(HKEY root, const CString& subkey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Every value of a key below HKCU, as one text (names and string data).
CString allValues(const CString& subkey)
{
    CString text;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return text;
    for (DWORD i = 0;; i++) {
        wchar_t name[2048];
        BYTE data[16384];
        DWORD nameSize = 2048, size = sizeof(data), type = 0;
        if (RegEnumValueW(key, i, name, &nameSize, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
        text += name;
        text += L"=";
        if (type == REG_SZ) text += reinterpret_cast<const wchar_t*>(data);
        else text += CString(CA2W(CStringA(reinterpret_cast<const char*>(data), (int)size)));
        text += L"\n";
    }
    RegCloseKey(key);
    return text;
}

// The same for a key and all its subkeys.
CString treeValues(const CString& subkey)
{
    CString text = allValues(subkey);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return text;
    std::vector<CString> children;
    for (DWORD i = 0;; i++) {
        wchar_t name[256];
        DWORD size = 256;
        if (RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        children.push_back(name);
    }
    RegCloseKey(key);
    for (const CString& child : children) text += treeValues(subkey + L"\\" + child);
    return text;
}

class AppSettings : public testing::Test {
protected:
    void SetUp() override
    {
        CiMoxelApp::DeleteRegistryKey(HKEY_CURRENT_USER, kThisVersion);
        CiMoxelApp::DeleteRegistryKey(HKEY_CURRENT_USER, kOtherVersion);
        theTestApp().boxes.clear();
        theTestApp().m_bResetOnExit = false;
    }
    void TearDown() override
    {
        CiMoxelApp::DeleteRegistryKey(HKEY_CURRENT_USER, kThisVersion);
        CiMoxelApp::DeleteRegistryKey(HKEY_CURRENT_USER, kOtherVersion);
    }
    AppSettingsTestApp& app = theTestApp();
};

} // namespace

// Defaults with no profile; saved values read back; a stale build drops this version's settings
// only (another version keeps its own), an absent build leaves the settings alone.
TEST_F(AppSettings, LoadSaveDefaultsAndTheBuildReset)
{
    app.LoadStdProfileSettings(16);
    EXPECT_FALSE(app.m_bAutoRunGridScript);
    EXPECT_FALSE(app.m_bRecordScript);
    EXPECT_TRUE(app.m_bFormulaExpression);
    EXPECT_TRUE(app.m_bJavaScript);
    ASSERT_NE(nullptr, dynamic_cast<CiMoxelRecentFileList*>(app.m_pRecentFileList));
    EXPECT_EQ(16, app.m_pRecentFileList->GetSize());
    EXPECT_EQ(30, app.m_pRecentFileList->m_nMaxDisplayLength);

    app.m_bAutoRunGridScript = true;
    app.m_bRecordScript = true;
    app.m_bJavaScript = false;
    app.SaveStdProfileSettings();
    EXPECT_EQ(0u, app.GetProfileInt(L"Settings", L"JavaScript", 7));
    EXPECT_EQ(7u, app.GetProfileInt(L"Settings", L"FormulaExpression", 7)) << "never written by the program";

    // The data engine's settings go along; "AssumeWritableColumns" is on only as 1.
    const bool listTablesOnly = CiMoxelOleDbEngine::m_bListTablesOnly;
    const int writable = iOleDbProvider::m_fIgnoreColReadOnly;
    CiMoxelOleDbEngine::m_bListTablesOnly = true;
    for (int value : {2, 1, -1}) {
        iOleDbProvider::m_fIgnoreColReadOnly = value;
        app.SaveStdProfileSettings();
        EXPECT_EQ(value == 1 ? 1u : 0u, app.GetProfileInt(L"Settings", L"AssumeWritableColumns", 7)) << value;
        EXPECT_EQ(value == 1 ? 1 : 0, iOleDbProvider::m_fIgnoreColReadOnly) << value;
    }
    EXPECT_EQ(1u, app.GetProfileInt(L"Settings", L"ListTablesOnly", 7));
    CiMoxelOleDbEngine::m_bListTablesOnly = false;
    app.LoadStdProfileSettings(16);
    EXPECT_TRUE(CiMoxelOleDbEngine::m_bListTablesOnly);
    CiMoxelOleDbEngine::m_bListTablesOnly = listTablesOnly;
    iOleDbProvider::m_fIgnoreColReadOnly = writable;

    // Build absent (0): kept.
    app.m_bAutoRunGridScript = app.m_bRecordScript = false;
    app.LoadStdProfileSettings(16);
    EXPECT_TRUE(app.m_bAutoRunGridScript);
    EXPECT_TRUE(app.m_bRecordScript);
    EXPECT_FALSE(app.m_bJavaScript);

    // Build 14: this version's key is wiped, Build becomes 15; version 3.1 is untouched.
    HKEY other = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, CString(kOtherVersion) + L"\\Settings", 0, nullptr, 0,
                                             KEY_WRITE, nullptr, &other, nullptr));
    DWORD one = 1;
    RegSetValueExW(other, L"RecordScript", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
    RegCloseKey(other);
    app.WriteProfileInt(L"Version", L"Build", 14);
    app.LoadStdProfileSettings(16);
    EXPECT_FALSE(app.m_bAutoRunGridScript);
    EXPECT_FALSE(app.m_bRecordScript);
    EXPECT_TRUE(app.m_bJavaScript);
    EXPECT_EQ(15u, app.GetProfileInt(L"Version", L"Build", 0));
    EXPECT_EQ(7u, app.GetProfileInt(L"Settings", L"RecordScript", 7));
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, CString(kOtherVersion) + L"\\Settings"));
}

// Entries that are not paths are kept as given and match without regard to case; paths are made
// full and a path differing only in case moves up instead of being added twice.
TEST_F(AppSettings, RecentFileListEntries)
{
    CiMoxelRecentFileList list(0, L"Recent File List", L"File%d", 4, 30);
    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    const CString full = CString(cwd) + (CString(cwd).Right(1) == L"\\" ? L"" : L"\\") + L"plan.kvg";

    list.Add(L"Northwind");
    list.Add(L"https://server//data");
    list.Add(L"plan.kvg"); // a bare name: kept as it is
    list.Add(full);        // a path: made full
    EXPECT_EQ(full, list[0]);
    EXPECT_EQ(L"plan.kvg", list[1]);
    EXPECT_EQ(L"https://server//data", list[2]);
    EXPECT_EQ(L"Northwind", list[3]);

    list.Add(L"NORTHWIND"); // the bare entry again, other case: moves up, stored as now given
    EXPECT_EQ(L"NORTHWIND", list[0]);
    EXPECT_EQ(full, list[1]);
    CString upper = full;
    upper.MakeUpper();
    list.Add(upper);
    EXPECT_EQ(upper, list[0]);
    EXPECT_EQ(L"NORTHWIND", list[1]);
    EXPECT_EQ(L"plan.kvg", list[2]);
    EXPECT_EQ(L"https://server//data", list[3]);

    bool thrown = false;
    try {
        list.Add(CString(L"C:\\") + CString(L'a', 300));
    } catch (CFileException* e) {
        thrown = e->m_cause == CFileException::badPath;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
}

// The data stored beside a recent file never holds a password: it goes to the protected store,
// from which the connection is whole again; a pending reset with the flag writes nothing.
TEST_F(AppSettings, RecentFileSideValuesKeepNoPassword)
{
    kvtest::MessageCapture capture;
    app.LoadStdProfileSettings(16);
    const wchar_t* const path = L"C:\\data\\orders.kvg";
    const CString gridConnection = L"Provider=SQLOLEDB;User ID=ann;Password=s3cret;Data Source=srv";
    const CString linkConnection = L"Driver={SQLite3};Database=c:\\a.db;PWD={p;w}}d};Timeout=5";
    IRb grid(3, L"CiMoxelAgentOleDb", 5, gridConnection.GetString(), 0);
    IRbl agent;
    agent.append(IRb(5, linkConnection.GetString(), 0));
    agent.append(IRb(1, L"Orders", 0));

    app.AddToRecentFileList(path, true, &grid, &agent);
    const CString stored = allValues(CString(kThisVersion) + L"\\Recent File List Grid") +
                           allValues(CString(kThisVersion) + L"\\Recent File List Agent") +
                           allValues(CString(kThisVersion) + L"\\Recent File List") +
                           allValues(CString(kThisVersion) + L"\\" + CiMoxelConnectionSecret::kSection);
    EXPECT_EQ(-1, stored.Find(L"s3cret")) << CStringA(stored).GetString();
    EXPECT_EQ(-1, stored.Find(L"p;w")) << CStringA(stored).GetString();
    EXPECT_EQ(0, app.m_pRecentFileList->operator[](0).CompareNoCase(path));

    // The stored lists read back: the connection without its password, which the store gives back whole.
    IRbl agentBack;
    ASSERT_TRUE(sserialize(&agentBack, CStringA(app.GetProfileString(L"Recent File List Agent", path))));
    const CString linkBack = (CString)agentBack.getat(0).find(5);
    EXPECT_EQ(L"Driver={SQLite3};Database=c:\\a.db;Timeout=5", linkBack);
    EXPECT_EQ(L"Orders", (CString)agentBack.getat(1).find(1));
    EXPECT_EQ(linkConnection, CiMoxelConnectionSecret::Restore(linkBack));
    IRb gridBack;
    ASSERT_TRUE(sserialize(&gridBack, CStringA(app.GetProfileString(L"Recent File List Grid", path))));
    EXPECT_EQ(gridConnection, CiMoxelConnectionSecret::Restore((CString)gridBack.find(5)));

    // Paths with "\." and null entries are left out; so is everything while a reset is pending.
    app.AddToRecentFileList(L"C:\\data\\.dx\\x.kvg", false, &grid, nullptr);
    app.AddToRecentFileList(L"", false, &grid, nullptr);
    app.m_bResetOnExit = true;
    app.AddToRecentFileList(L"C:\\data\\later.kvg", true, &grid, &agent);
    EXPECT_EQ(0, app.m_pRecentFileList->operator[](0).CompareNoCase(path));
    EXPECT_TRUE(app.GetProfileString(L"Recent File List Grid", L"C:\\data\\later.kvg").IsEmpty());
    EXPECT_TRUE(app.GetProfileString(L"Recent File List Grid", L"C:\\data\\.dx\\x.kvg").IsEmpty());
}

// A data link's password under each policy: the stored settings (the program's whole profile after
// the recent list took a linked grid and the settings were saved) and the recorded lines (on the
// console, or kept for it) never hold it; the protected store gives it back where the policy lets a
// password be kept.
TEST_F(AppSettings, NoDataLinkPasswordInStoredSettingsOrRecordedLines)
{
    const CString connection = L"Provider=MSDASQL;Extended Properties=\"Driver={PostgreSQL Unicode};Uid=kv;Pwd=Kv7pw\"";
    const CString stripped = L"Provider=MSDASQL;Extended Properties=\"Driver={PostgreSQL Unicode};Uid=kv\"";
    const wchar_t* const recorded[] = {
        L"App.Agent \"OleDb\", \"Open\", \"Driver={PostgreSQL Unicode};Uid=kv;Pwd=Kv7pw\", \"orders\"",
        L"App.Documents.New \"KVG\", \"Provider=SQLOLEDB;Password='Kv7pw';Data Source=srv\"",
        L"App.Agent \"OleDb\", \"Open\", \"Provider=MSDASQL;Extended Properties=\"\"DSN=x;PWD={Kv7pw}\"\"\", \"t\"",
    };
    const int policy = iOleDbProvider::m_fSavePasswords;
    app.LoadStdProfileSettings(16);
    for (const int savePasswords : {0, 1, 2}) {
        SCOPED_TRACE(savePasswords);
        iOleDbProvider::m_fSavePasswords = savePasswords;
        app.m_bRecordScript = true;
        app.m_bJavaScript = false;
        CQSAppServices::Get()->m_asRecorded.RemoveAll();
        for (const wchar_t* line : recorded) app.RecordScriptLine(line, true);
        app.m_bRecordScript = false;
        const CStringArray& kept = CQSAppServices::Get()->m_asRecorded;
        ASSERT_EQ(static_cast<INT_PTR>(std::size(recorded)), kept.GetSize());
        for (INT_PTR i = 0; i < kept.GetSize(); i++) {
            EXPECT_EQ(-1, kept[i].Find(L"Kv7pw")) << CStringA(kept[i]).GetString();
            EXPECT_NE(-1, kept[i].Find(L"*****")) << CStringA(kept[i]).GetString();
        }

        IRb grid(3, L"CiMoxelAgentOleDb", 5, connection.GetString(), 0);
        IRbl links;
        links.append(IRb(5, connection.GetString(), 0));
        links.append(IRb(1, L"orders", 0));
        app.AddToRecentFileList(L"C:\\data\\orders.kvg", false, &grid, &links);
        app.SaveStdProfileSettings();
        const CString stored = treeValues(L"Software\\tarnwick");
        EXPECT_NE(-1, stored.Find(L"Uid=kv")) << "the link is not in the settings";
        EXPECT_EQ(-1, stored.Find(L"Kv7pw")) << CStringA(stored).GetString();
        EXPECT_EQ(connection, CiMoxelConnectionSecret::Restore(stripped));
    }
    CQSAppServices::Get()->m_asRecorded.RemoveAll();
    CiMoxelConnectionSecret::Forget(stripped);
    iOleDbProvider::m_fSavePasswords = policy;
}

// Password pairs found, masked and taken out, whatever their spelling and quoting.
TEST(ConnectionSecret, MaskAndStrip)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* masked;
        const wchar_t* stripped;
    };
    const Case cases[] = {
        {L"Provider=X;Password=abc;User ID=u", L"Provider=X;Password=*****;User ID=u", L"Provider=X;User ID=u"},
        {L"DSN=a;pwd=\"x;y\";UID=b;", L"DSN=a;pwd=*****;UID=b;", L"DSN=a;UID=b;"},
        {L"Jet OLEDB:Database Password='q''r';Data Source=c:\\f.mdb", L"Jet OLEDB:Database Password=*****;Data Source=c:\\f.mdb",
         L"Data Source=c:\\f.mdb"},
        {L"Driver={SQLite3};Database=a.db", L"Driver={SQLite3};Database=a.db", L"Driver={SQLite3};Database=a.db"},
        {L"Could not open Server=s; PWD = top secret", L"Could not open Server=s; PWD = *****", L"Could not open Server=s"},
        {L"PasswordHint=x;Pwdx=y", L"PasswordHint=x;Pwdx=y", L"PasswordHint=x;Pwdx=y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.masked, CiMoxelConnectionSecret::Mask(c.text)) << CStringA(c.text).GetString();
        bool stored = false;
        const CString stripped = CiMoxelConnectionSecret::Protect(c.text, &stored);
        EXPECT_EQ(c.stripped, stripped) << CStringA(c.text).GetString();
        EXPECT_EQ(CiMoxelConnectionSecret::HasPassword(c.text), stored);
        CiMoxelConnectionSecret::Forget(stripped);
    }
    // Shown inside a script's string literal, the literal's quote ends a plain value.
    EXPECT_EQ(L"App.Open \"Provider=X;PWD=*****\", 1", CiMoxelConnectionSecret::Mask(L"App.Open \"Provider=X;PWD=abc\", 1"));
}
