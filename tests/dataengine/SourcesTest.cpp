// Data sources through the data-initialisation service and the provider over ODBC: opening by
// string and by data link file, refused strings and files, properties and sessions, root databases,
// and creating and dropping databases, against SQLite and the test servers.
#include <gtest/gtest.h>

#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelOleDbEngine.h"
#include "DbServers.h"
#include "iOleDbDataSource.h"
#include "iOleDbError.h"
#include "iOleDbProvider.h"
#include "kvmodal.h"
#include "PrintMessage.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// The property-set ids OLE DB publishes; the import libraries carry none.
__declspec(selectany) extern const GUID DBPROPSET_DBINIT = {
    0xc8b522bc, 0x5cf3, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};
__declspec(selectany) extern const GUID DBPROPSET_DATASOURCEINFO = {
    0xc8b522bb, 0x5cf3, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};

namespace {

using kvtest::DbSource;

// Everything the engine printed (status bar, pane, boxes) during a test.
std::vector<std::wstring> s_printed;

void capture(const wchar_t* text, bool, bool, bool, bool, bool)
{
    s_printed.push_back(text ? text : L"");
}

bool printedContains(const std::wstring& part)
{
    for (const std::wstring& line : s_printed)
        if (line.find(part) != std::wstring::npos) return true;
    for (int i = 0; i < KvModal::GetCount(); i++)
        if (std::wstring(KvModal::GetRecord(i).text.GetString()).find(part) != std::wstring::npos) return true;
    return false;
}

std::string narrow(const std::wstring& s)
{
    return std::string(CW2A(s.c_str(), CP_UTF8));
}

// What was printed, for failure messages.
std::string printed()
{
    std::wstring all;
    for (const std::wstring& line : s_printed) all += line + L" | ";
    return narrow(all);
}

std::wstring initString(const DbSource& source)
{
    return L"Provider=MSDASQL;Extended Properties=\"" + source.connectString() + L"\"";
}

std::string fileBytes(const std::wstring& path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::wstring& path, const std::string& bytes)
{
    std::ofstream(std::filesystem::path(path), std::ios::binary | std::ios::trunc) << bytes;
}

// A data link file's bytes: UTF-16 with its mark.
std::string udlBytes(const std::wstring& text, bool mark = true)
{
    std::string bytes = mark ? std::string("\xFF\xFE", 2) : std::string();
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return bytes;
}

bool fileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

CString textProperty(IUnknown* object, IOLEDBPROPTYPE kind, const GUID& set, DBPROPID id)
{
    VARIANT value;
    VariantInit(&value);
    CString text;
    if (CiMoxelOleDbEngine::GetProperty(&value, object, kind, set, id, true) && value.vt == VT_BSTR)
        text = value.bstrVal;
    VariantClear(&value);
    return text;
}

// Answers Yes to the provider's own question (a plain message box) while it is alive.
class ProviderQuestionAnswerer {
public:
    ProviderQuestionAnswerer()
        : m_thread([this] {
              while (!m_stop) {
                  if (HWND box = FindWindowW(L"#32770", L"OLE DB Provider for ODBC Drivers"))
                      PostMessageW(box, WM_COMMAND, IDYES, 0);
                  Sleep(50);
              }
          })
    {
    }
    ~ProviderQuestionAnswerer()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class Sources : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // The provider registers itself in the prefix the test runs in.
        if (HMODULE provider = LoadLibraryW(L"korvane-oledb.dll")) {
            using Register = HRESULT(WINAPI*)();
            if (auto reg = reinterpret_cast<Register>(reinterpret_cast<void (*)()>(GetProcAddress(provider, "DllRegisterServer")))) reg();
        }
    }
    void SetUp() override
    {
        s_printed.clear();
        CiMoxelAgent::GetManager()->m_pfnResults = capture;
        KvModal::Install();
        PrintError(0, nullptr);
        iOleDbClearError();
        iOleDbProvider::Clear();
        savedPolicy = iOleDbProvider::m_fSavePasswords;
    }
    void TearDown() override
    {
        iOleDbProvider::m_fSavePasswords = savedPolicy;
        CiMoxelOleDbEngine::m_pasSql = nullptr;
        KvModal::Remove();
        CiMoxelAgent::GetManager()->m_pfnResults = nullptr;
    }
    // The source of a kind; SQLite's file exists (empty) so that opening it needs no question.
    std::optional<DbSource> source(const std::string& kind)
    {
        auto s = kvtest::dbSource(kind, L"sources.db");
        if (s && kind == "sqlite") writeBytes(s->database, "");
        return s;
    }
    std::wstring folder() { return kvtest::dbServersFolder() + L"sqlite\\"; }
    // No password of a server may be in anything printed or shown.
    void expectNoPassword(const DbSource& s)
    {
        if (s.password.empty()) return;
        EXPECT_FALSE(printedContains(s.password)) << "password printed for " << s.kind;
    }
    int savedPolicy = 0;
};

} // namespace

TEST_F(Sources, OpenByStringGivesAnInitialisedSourceWithSessionAndProperties)
{
    for (const std::string& kind : kvtest::dbKinds()) {
        SCOPED_TRACE(kind);
        auto s = source(kind);
        ASSERT_TRUE(s);
        IUnknown* ds = nullptr;
        long result = 1;
        bool prompted = true;
        ASSERT_TRUE(CiMoxelOleDbEngine::InitDataSource(&ds, initString(*s).c_str(), nullptr,
                                                       CiMoxelOleDbEngine::showNever, &result, &prompted))
            << narrow(gsiOleDbErrorMessage.GetString());
        EXPECT_EQ(0, result);
        EXPECT_FALSE(prompted);
        EXPECT_TRUE(CiMoxelOleDbEngine::IsInitialized(ds));
        EXPECT_TRUE(iOleDbGetClassId(ds).Left(7) == L"MSDASQL") << narrow(iOleDbGetClassId(ds).GetString());
        EXPECT_FALSE(textProperty(ds, iptDataSource, DBPROPSET_DATASOURCEINFO, DBPROP_DBMSNAME).IsEmpty());
        // The string read back has the password (for the caller to decide what to keep).
        const CString back = CiMoxelOleDbEngine::GetConnectString(ds);
        if (!s->password.empty()) {
            EXPECT_GE(back.Find(s->password.c_str()), 0) << narrow(back.GetString());
        }

        IUnknown* session = nullptr;
        EXPECT_TRUE(CiMoxelOleDbEngine::CreateSession(ds, &session, false));
        ASSERT_NE(nullptr, session);
        session->Release();
        EXPECT_TRUE(CiMoxelOleDbEngine::UninitDataSource(ds));
        ds->Release();
        expectNoPassword(*s);
    }
}

TEST_F(Sources, OpenWithoutInitialisingKeepsTheStringAndReopeningIsSuccess)
{
    auto s = source("sqlite");
    ASSERT_TRUE(s);
    CString text = initString(*s).c_str();
    const CString given = text;
    IUnknown* ds = nullptr;
    long result = 1;
    ASSERT_TRUE(iOleDbOpenDataSource(&ds, &text, false, nullptr, &result, DBPROMPT_NOPROMPT));
    EXPECT_EQ(given, text);
    EXPECT_EQ(0, result);
    // Uninitialised: no session can be made, and that is no error message.
    IUnknown* session = nullptr;
    EXPECT_FALSE(CiMoxelOleDbEngine::CreateSession(ds, &session, false));
    EXPECT_TRUE(s_printed.empty());

    // A property set before initialisation reads back.
    VARIANT timeout;
    timeout.vt = VT_I4;
    timeout.lVal = 17;
    EXPECT_TRUE(CiMoxelOleDbEngine::SetProperty(ds, timeout, iptDataSource, DBPROPSET_DBINIT, DBPROP_INIT_TIMEOUT));
    VARIANT back;
    VariantInit(&back);
    EXPECT_TRUE(CiMoxelOleDbEngine::GetProperty(&back, ds, iptDataSource, DBPROPSET_DBINIT, DBPROP_INIT_TIMEOUT, false));
    EXPECT_EQ(VT_I4, back.vt);
    EXPECT_EQ(17, back.lVal);
    // Wrong kinds and rowset writes are refused.
    EXPECT_FALSE(iOleDbGetProp(ds, static_cast<IOLEDBPROPTYPE>(9), DBPROPSET_DBINIT, DBPROP_INIT_TIMEOUT, &back,
                               nullptr, true));
    EXPECT_FALSE(iOleDbSetProp(ds, iptRowset, DBPROPSET_DBINIT, DBPROP_INIT_TIMEOUT, timeout, nullptr));

    // Opened twice: the provider's "already initialised" is success.
    ASSERT_TRUE(iOleDbOpenDataSource(&ds, nullptr, true, nullptr, &result, DBPROMPT_NOPROMPT));
    ASSERT_TRUE(iOleDbOpenDataSource(&ds, nullptr, true, nullptr, &result, DBPROMPT_NOPROMPT));
    EXPECT_EQ(0, result);
    ds->Release();
}

TEST_F(Sources, OneSetOfPropertiesIsHandedOutAndFreed)
{
    VARIANT value;
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(L"x");
    DBPROPSET* sets = nullptr;
    EXPECT_TRUE(iOleDbSetProp(nullptr, iptDataSource, DBPROPSET_DBINIT, DBPROP_INIT_CATALOG, value, &sets));
    ASSERT_NE(nullptr, sets);
    EXPECT_EQ(1u, sets[0].cProperties);
    EXPECT_EQ(DBPROP_INIT_CATALOG, sets[0].rgProperties[0].dwPropertyID);
    EXPECT_EQ(DBPROPOPTIONS_REQUIRED, sets[0].rgProperties[0].dwOptions);
    EXPECT_STREQ(L"x", sets[0].rgProperties[0].vValue.bstrVal);
    iOleDbFreeProp(1, &sets);
    EXPECT_EQ(nullptr, sets);
    VariantClear(&value);
}

TEST_F(Sources, BadStringsAreRefusedWithoutShowingThePassword)
{
    iOleDbProvider::m_fSavePasswords = 0;
    const wchar_t* cases[] = {
        L"Provider=MSDASQL;Extended Properties=\"DRIVER={SQLite3};PWD=hush1",
        L"Provider=MSDASQL;Password={hush1;User ID=a",
        L"Provider=MSDASQL;Password='hush1;Data Source=x",
    };
    for (const wchar_t* text : cases) {
        SCOPED_TRACE(narrow(text));
        s_printed.clear();
        KvModal::ClearRecords();
        IUnknown* ds = reinterpret_cast<IUnknown*>(1);
        EXPECT_FALSE(iOleDbGetDataSource(&ds, text));
        EXPECT_EQ(nullptr, ds);
        EXPECT_TRUE(printedContains(L"Data source not available for"));
        EXPECT_FALSE(printedContains(L"hush1"));
    }
}

TEST_F(Sources, AMissingFileSourceFailsAndCreatesNothing)
{
    const std::wstring missing = folder() + L"not-there.db";
    DeleteFileW(missing.c_str());
    const std::wstring text = L"Provider=MSDASQL;Extended Properties=\"DRIVER={SQLite3};DATABASE=" + missing + L"\"";
    IUnknown* ds = nullptr;
    long result = 0;
    bool prompted = true;
    EXPECT_FALSE(CiMoxelOleDbEngine::InitDataSource(&ds, text.c_str(), nullptr, CiMoxelOleDbEngine::showNever,
                                                    &result, &prompted));
    EXPECT_EQ(nullptr, ds);
    EXPECT_FALSE(prompted);
    EXPECT_TRUE(FAILED(result));
    EXPECT_EQ(result, ghriOleDbError);
    EXPECT_NE(-1, gsiOleDbErrorMessage.Find(L"does not exist"));
    EXPECT_FALSE(s_printed.empty());
    EXPECT_FALSE(fileExists(missing));
}

TEST_F(Sources, DataLinkFilesRoundTripAndKeepPasswordsAsThePolicySays)
{
    for (const std::string& kind : kvtest::dbKinds()) {
        SCOPED_TRACE(kind);
        auto s = source(kind);
        ASSERT_TRUE(s);
        const std::wstring udl = folder() + L"link.udl";
        for (int policy : {0, 2}) {
            iOleDbProvider::m_fSavePasswords = policy;
            DeleteFileW(udl.c_str());
            CString written = initString(*s).c_str();
            ASSERT_TRUE(CiMoxelOleDbEngine::UdlWrite(nullptr, udl.c_str(), &written)) << printed();
            const std::string bytes = fileBytes(udl);
            const std::wstring content(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
            EXPECT_NE(std::wstring::npos, content.find(L"[oledb]"));
            if (!s->password.empty()) {
                EXPECT_EQ(policy == 2, content.find(s->password) != std::wstring::npos) << "policy " << policy;
            }
            EXPECT_NE(std::wstring::npos, content.find(L"Provider=MSDASQL"));
        }
        // Opened from the file it connects (the password kept by the last policy).
        IUnknown* ds = nullptr;
        ASSERT_TRUE(CiMoxelOleDbEngine::UdlOpen(udl.c_str(), &ds)) << narrow(s_printed.empty() ? L"" : s_printed.back());
        long result = 0;
        EXPECT_TRUE(CiMoxelOleDbEngine::InitDataSource(&ds, nullptr, CiMoxelOleDbEngine::showNever, &result, nullptr));
        ds->Release();
    }
}

TEST_F(Sources, DamagedDataLinkFilesAreRefusedAndLeftAlone)
{
    const std::wstring udl = folder() + L"damaged.udl";
    const std::wstring good = L"Provider=MSDASQL;Extended Properties=\"DRIVER={SQLite3};DATABASE=x.db\"";
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"no mark", udlBytes(L"[oledb]\r\n" + good + L"\r\n", false)},
        {"not UTF-16", std::string("[oledb]\r\nProvider=MSDASQL\r\n")},
        {"odd length", udlBytes(L"[oledb]\r\n" + good) + "x"},
        {"no header", udlBytes(L"[other]\r\n" + good + L"\r\n")},
        {"no string", udlBytes(L"[oledb]\r\n; comment only\r\n")},
        {"two strings", udlBytes(L"[oledb]\r\n" + good + L"\r\n" + good + L"\r\n")},
        {"unclosed quote", udlBytes(L"[oledb]\r\nProvider=MSDASQL;Extended Properties=\"DRIVER=x\r\n")},
        {"unclosed brace", udlBytes(L"[oledb]\r\nProvider=MSDASQL;Password={abc\r\n")},
        {"control character", udlBytes(L"[oledb]\r\nProvider=MSDASQL;\x01" L"Data Source=x\r\n")},
        {"empty", std::string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_printed.clear();
        writeBytes(udl, c.bytes);
        IUnknown* ds = reinterpret_cast<IUnknown*>(1);
        EXPECT_FALSE(CiMoxelOleDbEngine::UdlOpen(udl.c_str(), &ds));
        EXPECT_EQ(nullptr, ds);
        EXPECT_TRUE(printedContains(L"is damaged")) << (s_printed.empty() ? "" : narrow(s_printed.back()));
        EXPECT_EQ(c.bytes, fileBytes(udl));
    }
    s_printed.clear();
    EXPECT_FALSE(CiMoxelOleDbEngine::UdlOpen((folder() + L"absent.udl").c_str(), nullptr));
    IUnknown* ds = nullptr;
    EXPECT_FALSE(CiMoxelOleDbEngine::UdlOpen((folder() + L"absent.udl").c_str(), &ds));
    EXPECT_TRUE(printedContains(L"Could not read the data link file"));
    EXPECT_FALSE(fileExists(folder() + L"absent.udl"));
}

TEST_F(Sources, AReadOnlyDataLinkFileIsNotWritten)
{
    const std::wstring udl = folder() + L"readonly.udl";
    SetFileAttributesW(udl.c_str(), FILE_ATTRIBUTE_NORMAL);
    writeBytes(udl, "keep");
    SetFileAttributesW(udl.c_str(), FILE_ATTRIBUTE_READONLY);
    CString text = L"Provider=MSDASQL;Data Source=x";
    EXPECT_FALSE(CiMoxelOleDbEngine::UdlWrite(nullptr, udl.c_str(), &text));
    EXPECT_TRUE(printedContains(L"File is Read-only"));
    EXPECT_EQ("keep", fileBytes(udl));
    SetFileAttributesW(udl.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Sources, TheDataLinkDialogsSayWhatIsMissingWhenThePlatformLacksThem)
{
    // Under a platform without the dialogs the call fails and says so; where they exist a test
    // cannot drive them, so only the failure form is checked.
    CString path;
    IUnknown* ds = nullptr;
    KvModal::Push(IDCANCEL);
    const bool ok = CiMoxelOleDbEngine::UdlLoad(&ds, nullptr, &path);
    if (!ok) {
        EXPECT_EQ(nullptr, ds);
        EXPECT_TRUE(s_printed.empty() || printedContains(L"IDBPromptInitialize") || printedContains(L"MDAC"))
            << narrow(s_printed.back());
    } else if (ds) {
        ds->Release();
    }
}

TEST_F(Sources, RootDatabasesOfServers)
{
    for (const std::string& kind : {std::string("pg"), std::string("mariadb")}) {
        SCOPED_TRACE(kind);
        auto s = source(kind);
        ASSERT_TRUE(s);
        IUnknown* ds = nullptr;
        ASSERT_TRUE(CiMoxelOleDbEngine::InitDataSource(&ds, initString(*s).c_str(), nullptr,
                                                       CiMoxelOleDbEngine::showNever, nullptr, nullptr));
        IUnknown* root = nullptr;
        ASSERT_TRUE(CiMoxelOleDbEngine::GetRoot(ds, &root));
        ASSERT_NE(nullptr, root);
        const CString catalog = textProperty(root, iptDataSource, DBPROPSET_DBINIT, DBPROP_INIT_CATALOG);
        const CString providerString = textProperty(root, iptDataSource, DBPROPSET_DBINIT, DBPROP_INIT_PROVIDERSTRING);
        if (kind == "pg") {
            EXPECT_EQ(CString(L"postgres"), catalog);
        } else {
            EXPECT_TRUE(catalog.IsEmpty());
            EXPECT_GE(providerString.Find(L"DATABASE=;"), 0) << narrow(providerString.GetString());
            EXPECT_GE(providerString.Find((L"UID=" + s->user).c_str()), 0);
        }
        // The root opens with root access.
        long result = 0;
        EXPECT_TRUE(CiMoxelOleDbEngine::InitDataSource(&root, nullptr, CiMoxelOleDbEngine::showNever, &result, nullptr))
            << printed() << narrow(providerString.GetString());
        root->Release();
        ds->Release();
    }
}

TEST_F(Sources, CreatingASqliteDatabaseMakesItsFile)
{
    const std::wstring file = folder() + L"created.db";
    DeleteFileW(file.c_str());
    const std::wstring text = L"Provider=MSDASQL;Extended Properties=\"DRIVER={SQLite3};DATABASE=" + file + L"\"";
    IUnknown* ds = CiMoxelOleDbEngine::GetDataSource(text.c_str());
    ASSERT_NE(nullptr, ds);
    {
        ProviderQuestionAnswerer yes;
        EXPECT_TRUE(CiMoxelOleDbEngine::CreateDatabase(ds, nullptr, nullptr, nullptr, file.c_str(), true, ufWrite,
                                                       nullptr))
            << narrow(gsiOleDbErrorMessage.GetString());
    }
    EXPECT_TRUE(fileExists(file));
    EXPECT_FALSE(CiMoxelOleDbEngine::IsInitialized(ds) && iOleDbProvider::m_bOracle);
    ds->Release();

    // Replacing a file that cannot be deleted ends before anything is made.
    HANDLE locked = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ds = CiMoxelOleDbEngine::GetDataSource(text.c_str());
    ASSERT_NE(nullptr, ds);
    EXPECT_FALSE(CiMoxelOleDbEngine::CreateDatabase(ds, nullptr, nullptr, nullptr, file.c_str(), true, ufWrite,
                                                    nullptr));
    CloseHandle(locked);
    ds->Release();
}

TEST_F(Sources, ServerDatabasesAreRecordedOrCreatedAndDropped)
{
    for (const std::string& kind : {std::string("pg"), std::string("mariadb")}) {
        SCOPED_TRACE(kind);
        auto s = source(kind);
        ASSERT_TRUE(s);
        DbSource fresh = *s;
        fresh.database = L"kvmade_db";
        IUnknown* ds = CiMoxelOleDbEngine::GetDataSource(initString(fresh).c_str());
        ASSERT_NE(nullptr, ds);

        // Without the write bit: one recorded line and the root's string; nothing opened.
        CStringArray lines;
        CiMoxelOleDbEngine::m_pasSql = &lines;
        CString rootString;
        EXPECT_TRUE(CiMoxelOleDbEngine::CreateDatabase(ds, nullptr, nullptr, nullptr, nullptr, false,
                                                       static_cast<eUpdateFlag>(0), &rootString));
        ASSERT_EQ(1, lines.GetSize());
        EXPECT_EQ(0, lines[0].Find(L"CREATE DATABASE "));
        EXPECT_GE(lines[0].Find(L"kvmade_db"), 0);
        EXPECT_FALSE(rootString.IsEmpty());
        CiMoxelOleDbEngine::m_pasSql = nullptr;

        // With it, answered Yes: made, then dropped.
        KvModal::Push(IDYES);
        EXPECT_TRUE(CiMoxelOleDbEngine::CreateDatabase(ds, nullptr, nullptr, nullptr, nullptr, false, ufWrite, nullptr))
            << printed();
        EXPECT_TRUE(printedContains(L"kvmade_db created."));
        IUnknown* made = nullptr;
        EXPECT_TRUE(CiMoxelOleDbEngine::InitDataSource(&made, initString(fresh).c_str(), nullptr,
                                                       CiMoxelOleDbEngine::showNever, nullptr, nullptr));
        if (made) made->Release();
        KvModal::Push(IDYES);
        EXPECT_TRUE(CiMoxelOleDbEngine::DestroyDatabase(ds, nullptr, ufWrite, nullptr))
            << narrow(gsiOleDbErrorMessage.GetString());
        EXPECT_TRUE(printedContains(L"kvmade_db dropped from "));
        expectNoPassword(*s);
        ds->Release();
    }
}

TEST_F(Sources, DroppingRefusesAConnectionWithoutADatabaseName)
{
    auto s = source("sqlite");
    ASSERT_TRUE(s);
    IUnknown* ds = CiMoxelOleDbEngine::GetDataSource(L"Provider=MSDASQL;Data Source=same;Initial Catalog=same");
    ASSERT_NE(nullptr, ds);
    EXPECT_FALSE(CiMoxelOleDbEngine::DestroyDatabase(ds, nullptr, ufWrite, nullptr));
    EXPECT_TRUE(printedContains(L"Cannot identify database name"));
    ds->Release();
}

// A server's password reaches what is printed or shown, and the connection string the engine hands
// back for storing, only where the policy keeps passwords: after a good open and after a refused one.
TEST_F(Sources, APasswordIsShownOrStoredOnlyWhereThePolicyKeepsIt)
{
    auto s = source("pg");
    ASSERT_TRUE(s);
    ASSERT_FALSE(s->password.empty());
    DbSource wrong = *s;
    wrong.database = L"no_such_database";
    for (int policy : {0, 2}) {
        for (const DbSource& one : {*s, wrong}) {
            SCOPED_TRACE(testing::Message() << "policy " << policy << ", database " << narrow(one.database));
            iOleDbProvider::m_fSavePasswords = policy;
            iOleDbProvider::Clear();
            s_printed.clear();
            KvModal::ClearRecords();
            IUnknown* ds = nullptr;
            long result = 0;
            CString text = initString(one).c_str();
            const bool opened = iOleDbOpenDataSource(&ds, &text, true, nullptr, &result, DBPROMPT_NOPROMPT);
            EXPECT_EQ(one.database == s->database, opened) << printed();
            if (ds) ds->Release();
            const CString stored = iOleDbProvider::SettingConnectString(text);
            EXPECT_EQ(policy == 2, stored.Find(one.password.c_str()) >= 0) << narrow(stored.GetString());
            if (policy == 0) expectNoPassword(one);
        }
    }
}
