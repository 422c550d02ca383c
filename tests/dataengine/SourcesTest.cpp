// Data sources through the data-initialisation service and the provider over ODBC: opening by
// string and by data link file, refused strings and files, properties and sessions, root databases,
// creating and dropping databases, and the sources an enumerator lists, against SQLite and the test
// servers.
#include <gtest/gtest.h>

#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelOleDbEngine.h"
#include "DbServers.h"
#include "iOleDbDataSource.h"
#include "iOleDbError.h"
#include "iOleDbProvider.h"
#include "imsg.h"
#include "kvmodal.h"
#include "PrintMessage.h"

#include <msdasc.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "RegisterProvider.h"

// The property-set ids OLE DB publishes; the import libraries carry none.
__declspec(selectany) extern const GUID DBPROPSET_DBINIT = {
    0xc8b522bc, 0x5cf3, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};
// The initialisation set above is written before a source is opened; this one describes the
// product behind an open source, and the first test reads the DBMS name from it. With selectany
// the linker keeps one definition when another object file carries the same symbol, so defining
// these ids here cannot clash.
__declspec(selectany) extern const GUID DBPROPSET_DATASOURCEINFO = {
    0xc8b522bb, 0x5cf3, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};
// The class id under which the dialog test registers its own class object, so that a request for
// the data-link dialog in this process reaches AnsweringDataLinks.
__declspec(selectany) extern const CLSID CLSID_DataLinks = {
    0x2206cdb2, 0x19c1, 0x11d1, {0x89, 0xe0, 0x00, 0xc0, 0x4f, 0xd7, 0xa8, 0x29}};
// AnsweringDataLinks compares the requested interface with this id; a wrong digit would make its
// QueryInterface answer E_NOINTERFACE and the prompt would not be counted.
__declspec(selectany) extern const IID IID_IDBPromptInitialize = {
    0x2206ccb0, 0x19c1, 0x11d1, {0x89, 0xe0, 0x00, 0xc0, 0x4f, 0xd7, 0xa8, 0x29}};
// QueryEnumerator passes this as the dialect of its command text, which leaves the reading of the
// SQL to the provider's default.
__declspec(selectany) extern const GUID DBGUID_DEFAULT = {
    0xc8b521fb, 0x5cf3, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};

namespace {

using kvtest::DbSource;

// Everything the engine printed (status bar, pane, boxes) during a test.
std::vector<std::wstring> s_printed;

// Installed by SetUp as the agent's output hook. The five flags are dropped because the tests
// compare text alone. A null text is stored as an empty string, so it still makes s_printed
// non-empty and a test that expects silence notices it.
void capture(const wchar_t* text, bool, bool, bool, bool, bool)
{
    s_printed.push_back(text ? text : L"");
}

// Looks in the printed lines and in the recorded boxes, so a password shown in either place is
// found. The match is case-sensitive and within one entry. Boxes stay recorded until
// KvModal::ClearRecords, so clearing s_printed alone does not reset what this function sees.
bool printedContains(const std::wstring& part)
{
    for (const std::wstring& line : s_printed)
        if (line.find(part) != std::wstring::npos) return true;
    for (int i = 0; i < KvModal::GetCount(); i++)
        if (std::wstring(KvModal::GetRecord(i).text.GetString()).find(part) != std::wstring::npos) return true;
    return false;
}

// Wide text goes into gtest messages as UTF-8. The converter is a temporary that owns the buffer,
// so the result is copied into a std::string before the statement ends.
std::string narrow(const std::wstring& s)
{
    return std::string(CW2A(s.c_str(), CP_UTF8));
}

// What was printed, for failure messages.
std::string printed()
{
    // Joins the hook's lines alone, each followed by a bar: "a" and "b" give "a | b | ". Recorded
    // boxes are not part of it, although printedContains searches them.
    std::wstring all;
    for (const std::wstring& line : s_printed) all += line + L" | ";
    return narrow(all);
}

// Wraps an ODBC connection string for the provider over ODBC. The quotes keep its semicolons
// inside the one Extended Properties value; without them each ODBC keyword would be read as a
// property of its own. The connection string must therefore hold no double quote.
std::wstring initString(const DbSource& source)
{
    return L"Provider=MSDASQL;Extended Properties=\"" + source.connectString() + L"\"";
}

// Binary mode keeps CR LF pairs and the byte-order mark as they are on disk. A file that cannot be
// opened reads as an empty string, so a caller that must tell missing from empty asks fileExists
// as well.
std::string fileBytes(const std::wstring& path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole content. The stream is a temporary, closed at the end of the statement, so
// the bytes are in the file before the engine opens it. A failed open is not reported, which
// matters for files left read-only.
void writeBytes(const std::wstring& path, const std::string& bytes)
{
    std::ofstream(std::filesystem::path(path), std::ios::binary | std::ios::trunc) << bytes;
}

// A data link file's bytes: UTF-16 with its mark.
std::string udlBytes(const std::wstring& text, bool mark = true)
{
    // The mark is the little-endian one, matching how Windows lays out wchar_t. With it, the text
    // "ab" becomes 2 + 2 * 2 = 6 bytes. The length is passed in bytes, and no terminating zero is
    // written.
    std::string bytes = mark ? std::string("\xFF\xFE", 2) : std::string();
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return bytes;
}

// Asks for attributes instead of opening the file, so a file locked by another handle still counts
// as existing. A directory of that name would count too.
bool fileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Gives an empty string when the property cannot be read and also when it is not a string, so
// callers cannot tell these from a value that is really empty. VariantInit has to come first
// because VariantClear runs even when GetProperty fails and writes nothing.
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

// Shared ground of the tests. The engine keeps its output hook, its last error, the product it
// recognised and the password policy in globals, so the fixture resets them before a test and puts
// back what tests change; without that, a result would depend on the test run before.
class Sources : public ::testing::Test {
protected:
    // Runs once, before the first test. COM is initialised on the thread the tests run on, which
    // creating a data source and registering a class object both require.
    static void SetUpTestSuite()
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        kvtest::registerProvider();
    }
    void SetUp() override
    {
        s_printed.clear();
        CiMoxelAgent::GetManager()->m_pfnResults = capture;
        KvModal::Install();
        PrintError(0, nullptr);
        iOleDbClearError();
        iOleDbProvider::Clear();
        // Taken before the test body runs, because several tests overwrite the policy.
        savedPolicy = iOleDbProvider::m_fSavePasswords;
    }
    // Runs even after a failed ASSERT has left the test body early. That is why m_pasSql is reset
    // here too: it may still point at a CStringArray on the stack of the test that ended.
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
        // Each call for "sqlite" truncates sources.db again, so tables made through an earlier
        // source are gone and a test starts from an empty database. The result may be empty, so
        // callers check it before they dereference it.
        auto s = kvtest::dbSource(kind, L"sources.db");
        if (s && kind == "sqlite") writeBytes(s->database, "");
        return s;
    }
    // Ends in a backslash, so callers append a bare file name.
    std::wstring folder() { return kvtest::dbServersFolder() + L"sqlite\\"; }
    // No password of a server may be in anything printed or shown.
    void expectNoPassword(const DbSource& s)
    {
        // An empty password is contained in every line, so without this return a source that has
        // none would fail as soon as anything was printed.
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
        // Both outputs start with the opposite of what is expected: a call that succeeded without
        // setting them would leave 1 and true, and the checks below would fail.
        long result = 1;
        bool prompted = true;
        ASSERT_TRUE(CiMoxelOleDbEngine::InitDataSource(&ds, initString(*s).c_str(), nullptr,
                                                       CiMoxelOleDbEngine::showNever, &result, &prompted))
            << narrow(gsiOleDbErrorMessage.GetString());
        EXPECT_EQ(0, result);
        EXPECT_FALSE(prompted);
        EXPECT_TRUE(CiMoxelOleDbEngine::IsInitialized(ds));
        // Seven characters is the length of MSDASQL, so a program id with a version suffix such as
        // "MSDASQL.1" passes as well.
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
        // The session goes before the source is uninitialised: OLE DB refuses to uninitialise a
        // source that still has open sessions.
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
    // The string is passed by address and the engine may rewrite it, so a copy is kept to show
    // that an open without initialisation leaves it as it was.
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
    // Type and number are all that a VT_I4 variant needs. It owns no memory, so there is no
    // VariantClear for it. The value 17 is arbitrary, chosen to be recognisable when read back.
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
    // Same property and value as the write accepted above; the kind alone differs, so the refusal
    // must come from asking for a rowset property.
    EXPECT_FALSE(iOleDbSetProp(ds, iptRowset, DBPROPSET_DBINIT, DBPROP_INIT_TIMEOUT, timeout, nullptr));

    // Opened twice: the provider's "already initialised" is success.
    ASSERT_TRUE(iOleDbOpenDataSource(&ds, nullptr, true, nullptr, &result, DBPROMPT_NOPROMPT));
    // With no string given, the call works on the source already held in ds. Its state is the one
    // thing that changed since the line before: it is now open, and the result must still be 0 and
    // not the provider's error.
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
    // With no object to set the property on but a place for the sets, the call hands the built
    // property set to the caller, who then has to free it with iOleDbFreeProp.
    EXPECT_TRUE(iOleDbSetProp(nullptr, iptDataSource, DBPROPSET_DBINIT, DBPROP_INIT_CATALOG, value, &sets));
    ASSERT_NE(nullptr, sets);
    EXPECT_EQ(1u, sets[0].cProperties);
    EXPECT_EQ(DBPROP_INIT_CATALOG, sets[0].rgProperties[0].dwPropertyID);
    EXPECT_EQ(DBPROPOPTIONS_REQUIRED, sets[0].rgProperties[0].dwOptions);
    EXPECT_STREQ(L"x", sets[0].rgProperties[0].vValue.bstrVal);
    // The count is the number of sets, here one. The pointer goes in by address and is null
    // afterwards, so it cannot be used by mistake. The variant made by this test is not covered by
    // this and is cleared separately.
    iOleDbFreeProp(1, &sets);
    EXPECT_EQ(nullptr, sets);
    VariantClear(&value);
}

TEST_F(Sources, BadStringsAreRefusedWithoutShowingThePassword)
{
    iOleDbProvider::m_fSavePasswords = 0;
    // Each text leaves a delimiter open: a double quote, a brace, a single quote. The end of the
    // password therefore cannot be found, which is where a message that quotes the text could let
    // it through. The message must still name the failure while leaving hush1 out.
    const wchar_t* cases[] = {
        L"Provider=MSDASQL;Extended Properties=\"DRIVER={SQLite3};PWD=hush1",
        L"Provider=MSDASQL;Password={hush1;User ID=a",
        L"Provider=MSDASQL;Password='hush1;Data Source=x",
    };
    for (const wchar_t* text : cases) {
        SCOPED_TRACE(narrow(text));
        s_printed.clear();
        KvModal::ClearRecords();
        // A value that is not null and is not dereferenced here. It shows that a refused call
        // clears the output itself; starting from nullptr would prove nothing.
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
    // Removes what an earlier run may have left, since the test depends on the file being absent.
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
    // SQLite creates a missing database file when it opens one, so a failed result is not enough:
    // the check on disk shows that the open stopped before the driver could do so.
    EXPECT_FALSE(fileExists(missing));
}

TEST_F(Sources, DataLinkFilesRoundTripAndKeepPasswordsAsThePolicySays)
{
    for (const std::string& kind : kvtest::dbKinds()) {
        SCOPED_TRACE(kind);
        auto s = source(kind);
        ASSERT_TRUE(s);
        const std::wstring udl = folder() + L"link.udl";
        // The order matters. Policy 0 writes the file without the password, policy 2 writes it
        // with the password, and the file from the last round is the one opened below. Reversed,
        // the servers would be asked to connect without a password.
        for (int policy : {0, 2}) {
            iOleDbProvider::m_fSavePasswords = policy;
            // Each round starts without a file, so the content checked below comes from this write
            // and not from the round before.
            DeleteFileW(udl.c_str());
            CString written = initString(*s).c_str();
            ASSERT_TRUE(CiMoxelOleDbEngine::UdlWrite(nullptr, udl.c_str(), &written)) << printed();
            const std::string bytes = fileBytes(udl);
            // Two bytes make one character. The byte-order mark stays in as the first character,
            // so the header is searched for and not compared at position 0.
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
        // This overload takes no connection string: it initialises the source that UdlOpen placed
        // in ds.
        EXPECT_TRUE(CiMoxelOleDbEngine::InitDataSource(&ds, nullptr, CiMoxelOleDbEngine::showNever, &result, nullptr));
        ds->Release();
    }
}

TEST_F(Sources, DamagedDataLinkFilesAreRefusedAndLeftAlone)
{
    const std::wstring udl = folder() + L"damaged.udl";
    const std::wstring good = L"Provider=MSDASQL;Extended Properties=\"DRIVER={SQLite3};DATABASE=x.db\"";
    // Each case breaks one thing in an otherwise plausible file. "odd length" adds a single byte
    // to text made of two-byte characters. In "control character" the literal is split after \x01
    // because D is a hexadecimal digit: unsplit, \x01D would be read as the one character 0x1D.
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
        // Compared byte for byte, so a refusal that also repaired, trimmed or rewrote the file
        // would be caught.
        EXPECT_EQ(c.bytes, fileBytes(udl));
    }
    s_printed.clear();
    // An absent file is refused both without a place for the source and with one. Neither call may
    // create the file, which the last check confirms.
    EXPECT_FALSE(CiMoxelOleDbEngine::UdlOpen((folder() + L"absent.udl").c_str(), nullptr));
    IUnknown* ds = nullptr;
    EXPECT_FALSE(CiMoxelOleDbEngine::UdlOpen((folder() + L"absent.udl").c_str(), &ds));
    EXPECT_TRUE(printedContains(L"Could not read the data link file"));
    EXPECT_FALSE(fileExists(folder() + L"absent.udl"));
}

TEST_F(Sources, AReadOnlyDataLinkFileIsNotWritten)
{
    const std::wstring udl = folder() + L"readonly.udl";
    // A run that stopped halfway may have left the file read-only. writeBytes would then fail
    // without a word and the file would not hold "keep", so the attribute is lifted first.
    SetFileAttributesW(udl.c_str(), FILE_ATTRIBUTE_NORMAL);
    writeBytes(udl, "keep");
    SetFileAttributesW(udl.c_str(), FILE_ATTRIBUTE_READONLY);
    CString text = L"Provider=MSDASQL;Data Source=x";
    EXPECT_FALSE(CiMoxelOleDbEngine::UdlWrite(nullptr, udl.c_str(), &text));
    EXPECT_TRUE(printedContains(L"File is Read-only"));
    EXPECT_EQ("keep", fileBytes(udl));
    // Lifted again so that the folder can be cleaned and the file rewritten later.
    SetFileAttributesW(udl.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Sources, TheDataLinkDialogsSayWhatIsMissingWhenThePlatformLacksThem)
{
    // Under a platform without the dialogs the call fails and says so; where they exist a test
    // cannot drive them, so only the failure form is checked.
    CString path;
    IUnknown* ds = nullptr;
    // Queues an answer, so that a box raised on the way is answered with Cancel and does not wait
    // for a user.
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
    // The two servers stand for the two forms a root can take, told apart below. SQLite is left
    // out: its database is a file, with no server database above it.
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
        // For PostgreSQL the root is a real database, postgres, named in the catalog property. For
        // MariaDB the root is a connection with no database: the catalog is empty and the provider
        // string carries "DATABASE=;", while the user name has to survive the rewriting.
        if (kind == "pg") {
            EXPECT_EQ(CString(L"postgres"), catalog);
        } else {
            EXPECT_TRUE(catalog.IsEmpty());
            EXPECT_GE(providerString.Find(L"DATABASE=;"), 0) << narrow(providerString.GetString());
            EXPECT_GE(providerString.Find((L"UID=" + s->user).c_str()), 0);
        }
        // The root opens with root access.
        long result = 0;
        // The root comes back uninitialised, so it is opened here through its own address. This
        // shows that the rewritten string still holds all that is needed to connect.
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
    // Asked for, the file is made without a question whether it is wanted.
    EXPECT_TRUE(CiMoxelOleDbEngine::CreateDatabase(ds, nullptr, nullptr, nullptr, file.c_str(), true, ufWrite,
                                                   nullptr))
        << narrow(gsiOleDbErrorMessage.GetString());
    // No answer was queued and no box may have been raised. The prompting open in a later test
    // asks about a missing file; an explicit creation must not.
    EXPECT_EQ(0, KvModal::GetCount());
    EXPECT_TRUE(fileExists(file));
    EXPECT_FALSE(CiMoxelOleDbEngine::IsInitialized(ds) && iOleDbProvider::m_bOracle);
    ds->Release();

    // Replacing a file that cannot be deleted ends before anything is made.
    HANDLE locked = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // The handle above was opened with share mode 0, so Windows refuses to delete the file while
    // it is open. Creation with replacement has to delete it first and therefore fails.
    ds = CiMoxelOleDbEngine::GetDataSource(text.c_str());
    ASSERT_NE(nullptr, ds);
    EXPECT_FALSE(CiMoxelOleDbEngine::CreateDatabase(ds, nullptr, nullptr, nullptr, file.c_str(), true, ufWrite,
                                                    nullptr));
    // Held until after the call: closed any earlier, the file could be deleted and the creation
    // would succeed.
    CloseHandle(locked);
    ds->Release();
}

TEST_F(Sources, ServerDatabasesAreRecordedOrCreatedAndDropped)
{
    for (const std::string& kind : {std::string("pg"), std::string("mariadb")}) {
        SCOPED_TRACE(kind);
        auto s = source(kind);
        ASSERT_TRUE(s);
        // A copy that differs in the database name alone, so it reaches the same server with the
        // same user and password.
        DbSource fresh = *s;
        fresh.database = L"kvmade_db";
        IUnknown* ds = CiMoxelOleDbEngine::GetDataSource(initString(fresh).c_str());
        ASSERT_NE(nullptr, ds);

        // Without the write bit: one recorded line and the root's string; nothing opened.
        CStringArray lines;
        // From here the engine records its SQL in an array that lives in this loop body. The
        // pointer is taken back below, and TearDown does so again should an ASSERT leave early.
        CiMoxelOleDbEngine::m_pasSql = &lines;
        CString rootString;
        EXPECT_TRUE(CiMoxelOleDbEngine::CreateDatabase(ds, nullptr, nullptr, nullptr, nullptr, false,
                                                       static_cast<eUpdateFlag>(0), &rootString));
        // An ASSERT, because lines[0] is read next. The following check wants position 0, so the
        // recorded text must start with the statement.
        ASSERT_EQ(1, lines.GetSize());
        EXPECT_EQ(0, lines[0].Find(L"CREATE DATABASE "));
        EXPECT_GE(lines[0].Find(L"kvmade_db"), 0);
        EXPECT_FALSE(rootString.IsEmpty());
        CiMoxelOleDbEngine::m_pasSql = nullptr;

        // With it, answered Yes: made, then dropped.
        KvModal::Push(IDYES);
        // The string for the root is not asked for here (nullptr). ufWrite is what turns the
        // recording above into a real creation, and the queued Yes answers the question that comes
        // with it.
        EXPECT_TRUE(CiMoxelOleDbEngine::CreateDatabase(ds, nullptr, nullptr, nullptr, nullptr, false, ufWrite, nullptr))
            << printed();
        EXPECT_TRUE(printedContains(L"kvmade_db created."));
        IUnknown* made = nullptr;
        EXPECT_TRUE(CiMoxelOleDbEngine::InitDataSource(&made, initString(fresh).c_str(), nullptr,
                                                       CiMoxelOleDbEngine::showNever, nullptr, nullptr));
        // The connection must be closed before the drop: PostgreSQL refuses to drop a database
        // that someone is connected to. After a failed open there is nothing to release.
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
    // The catalog carries the same name as the data source. Such a string must be refused with a
    // message, although a catalog is present.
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
    // With an empty password the search in the stored string would match at position 0 under
    // either policy, and the test would say nothing.
    ASSERT_FALSE(s->password.empty());
    DbSource wrong = *s;
    // The server and the password stay right, so the refusal comes from the server after a real
    // attempt to connect, and its message takes the path on which a password could be printed.
    wrong.database = L"no_such_database";
    // Two policies and two databases give four rounds. The open must succeed exactly for the
    // database that exists, whatever the policy; the password must be in the stored string exactly
    // for policy 2, whether or not the open succeeded.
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
            // Works on the text after the open, which received it by address and may have
            // completed it. This is the form meant for storing, so the policy has to be applied
            // here even if the working string still has the password.
            const CString stored = iOleDbProvider::SettingConnectString(text);
            EXPECT_EQ(policy == 2, stored.Find(one.password.c_str()) >= 0) << narrow(stored.GetString());
            if (policy == 0) expectNoPassword(one);
        }
    }
}

namespace {

// An enumerator whose sources list is a query's rowset on a session (so the rows are whatever the
// query selects), and which parses the name "child" to a second such enumerator.
class QueryEnumerator final : public ISourcesRowset, public IParseDisplayName {
public:
    // The count starts at 1 and that reference belongs to whoever called new. The object takes its
    // own references on the session and the child, so the creator may release them at once; the
    // destructor gives both back.
    QueryEnumerator(IUnknown* session, const wchar_t* query, QueryEnumerator* child = nullptr)
        : m_session(session), m_query(query), m_child(child)
    {
        m_session->AddRef();
        if (m_child) m_child->AddRef();
    }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        // The class has two bases that each contain an IUnknown. COM compares objects by that
        // pointer, so a request for IUnknown goes through the same base each time, the one
        // unknown() uses too.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISourcesRowset))
            *out = static_cast<ISourcesRowset*>(this);
        else if (IsEqualIID(iid, IID_IParseDisplayName))
            *out = static_cast<IParseDisplayName*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The new count is kept in a local variable because m_refs no longer exists once the
        // object has deleted itself.
        const ULONG left = --m_refs;
        if (!left) delete this;
        return left;
    }
    // Turns the query into the sources rowset: the session makes a command, the command gets the
    // text, and its execution delivers the rowset in the interface the caller asked for. The outer
    // object and the properties are ignored. The first failure is returned as it is, and what was
    // created up to then is released.
    STDMETHODIMP GetSourcesRowset(IUnknown*, REFIID iid, ULONG, DBPROPSET*, IUnknown** rowset) override
    {
        IDBCreateCommand* create = nullptr;
        HRESULT hr = m_session->QueryInterface(IID_IDBCreateCommand, reinterpret_cast<void**>(&create));
        if (FAILED(hr)) return hr;
        ICommandText* command = nullptr;
        hr = create->CreateCommand(nullptr, IID_ICommandText, reinterpret_cast<IUnknown**>(&command));
        create->Release();
        if (FAILED(hr)) return hr;
        hr = command->SetCommandText(DBGUID_DEFAULT, m_query.c_str());
        if (SUCCEEDED(hr)) hr = command->Execute(nullptr, iid, nullptr, nullptr, rowset);
        command->Release();
        return hr;
    }
    STDMETHODIMP ParseDisplayName(IBindCtx*, LPOLESTR name, ULONG* eaten, IMoniker** moniker) override
    {
        *moniker = nullptr;
        // A name other than "child", or an enumerator without a child, gives the standard syntax
        // error. The last part of the listing test relies on exactly this code. The 5 reported as
        // consumed below is the length of "child".
        if (!m_child || wcscmp(name, L"child") != 0) return MK_E_SYNTAX;
        *eaten = 5;
        // The moniker wraps the pointer itself, so binding it yields this very child and needs no
        // registration.
        return CreatePointerMoniker(static_cast<ISourcesRowset*>(m_child), moniker);
    }

    IUnknown* unknown() { return static_cast<ISourcesRowset*>(this); }

private:
    // Private, so the object cannot be put on the stack or deleted from outside; Release is the
    // way it ends.
    virtual ~QueryEnumerator()
    {
        m_session->Release();
        if (m_child) m_child->Release();
    }
    ULONG m_refs = 1;
    IUnknown* m_session;
    std::wstring m_query;
    QueryEnumerator* m_child;
};

std::wstring cellText(const IRb& row, int code)
{
    return row.bfind(code) ? std::wstring(static_cast<CString>(row.find(code)).GetString()) : std::wstring(L"<none>");
}

} // namespace

// The rows an enumerator gives: parents and nameless entries left out; in the order given, or by
// description without regard to case.
TEST_F(Sources, AnEnumeratorsSourcesAreListedWithoutParentsOrNamelessEntries)
{
    auto s = source("sqlite");
    ASSERT_TRUE(s);
    IUnknown* ds = nullptr;
    ASSERT_TRUE(CiMoxelOleDbEngine::InitDataSource(&ds, initString(*s).c_str(), nullptr, CiMoxelOleDbEngine::showNever,
                                                   nullptr, nullptr))
        << printed();
    // Six rows, numbered by k. Row 2 is a parent, row 4 has an empty name and row 5 a NULL name,
    // so the names left are First, second and Third. The mixed case of names and descriptions is
    // there for the sorting case.
    for (const wchar_t* sql : {
             L"DROP TABLE IF EXISTS kvsources",
             L"CREATE TABLE kvsources (n TEXT, p TEXT, d TEXT, t INTEGER, par INTEGER, k INTEGER)",
             L"INSERT INTO kvsources VALUES ('First', '{1}', 'Zeta provider', 1, 0, 1), "
             L"('parent', '{p}', 'A parent', 2, 1, 2), ('second', '{2}', 'Alpha provider', 1, 0, 3), "
             L"('', '{e}', 'Empty name', 1, 0, 4), (NULL, '{n}', 'No name', 1, 0, 5), "
             L"('Third', '{3}', 'beta enumerator', 2, 0, 6)"})
        ASSERT_TRUE(CiMoxelOleDbEngine::Execute(ds, sql, nullptr, false, false, eUpdateFlag(0))) << printed();
    IUnknown* session = nullptr;
    ASSERT_TRUE(CiMoxelOleDbEngine::CreateSession(ds, &session, false));
    // The aliases are the column names that OLE DB fixes for a sources rowset. ORDER BY k makes
    // "the order given" definite, since SQL promises none without it.
    const wchar_t* columns = L"SELECT n AS SOURCES_NAME, p AS SOURCES_PARSENAME, d AS SOURCES_DESCRIPTION, "
                             L"t AS SOURCES_TYPE, par AS SOURCES_ISPARENT FROM kvsources ORDER BY k";
    auto* child = new QueryEnumerator(session, L"SELECT 'Child' AS SOURCES_NAME, '{c}' AS SOURCES_PARSENAME, "
                                               L"'In the child' AS SOURCES_DESCRIPTION, 1 AS SOURCES_TYPE, "
                                               L"0 AS SOURCES_ISPARENT");
    auto* enumerator = new QueryEnumerator(session, columns, child);
    // The enumerator holds its own reference by now, so the child lives on and ends together with
    // it.
    child->Release();
    // No SOURCES_ISPARENT: said, and every named row is listed.
    auto* partial = new QueryEnumerator(session, L"SELECT n AS SOURCES_NAME, d AS SOURCES_DESCRIPTION, "
                                                 L"t AS SOURCES_TYPE FROM kvsources ORDER BY k");

    // Sorted by description the order is Alpha provider, beta enumerator, Zeta provider, hence
    // second, Third, First. A comparison by character code would put Zeta before beta, because
    // capitals come first. An empty parse name stands for none. Without the parent column nothing
    // marks row 2 as a parent, so it is listed too; the nameless rows still are not.
    struct Case {
        const char* name;
        QueryEnumerator* enumerator;
        const wchar_t* parseName;
        bool sort;
        std::vector<std::wstring> names;
    } cases[] = {
        {"as given", enumerator, nullptr, false, {L"First", L"second", L"Third"}},
        {"sorted by description, case-blind", enumerator, L"", true, {L"second", L"Third", L"First"}},
        {"through a parsed name", enumerator, L"child", true, {L"Child"}},
        {"a missing column reads as empty", partial, nullptr, false, {L"First", L"parent", L"second", L"Third"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_printed.clear();
        IRbl rows;
        // A row from before the call. The counts below have no room for it, so GetSources must
        // empty the list before it fills it.
        rows.append(IRb(1, L"old", RTNONE));
        ASSERT_TRUE(CiMoxelOleDbEngine::GetSources(&rows, c.enumerator->unknown(), c.parseName, c.sort)) << printed();
        ASSERT_EQ(c.names.size(), static_cast<size_t>(rows.count()));
        for (int r = 0; r < rows.count(); ++r) EXPECT_EQ(c.names[r], cellText(rows.getatk(r), 1)) << r;
        // The notice about columns must appear for the partial enumerator and be absent for the
        // complete ones, hence a comparison and not a plain check.
        EXPECT_EQ(c.enumerator == partial, printedContains(L"Invalid SourcesRowset column information."));
    }
    // Each row carries parse name, description and type (a 16-bit integer).
    IRbl rows;
    ASSERT_TRUE(CiMoxelOleDbEngine::GetSources(&rows, enumerator->unknown(), nullptr, true));
    // Rows count from 0, and in the sorted list index 0 is second and index 1 is Third, whose type
    // is 2.
    const IRb third = rows.getatk(1);
    EXPECT_EQ(L"{3}", cellText(third, 2));
    EXPECT_EQ(L"beta enumerator", cellText(third, 3));
    ASSERT_TRUE(third.bfind(70));
    EXPECT_EQ(2, static_cast<short>(third.find(70)));

    // A name the enumerator cannot parse: the system's text of the failure, nothing listed.
    s_printed.clear();
    KvModal::ClearRecords();
    // The list still holds the three rows of the call before, plus this one. After the failure it
    // must be empty, so that a caller cannot take old rows for an answer.
    rows.append(IRb(1, L"old", RTNONE));
    EXPECT_FALSE(CiMoxelOleDbEngine::GetSources(&rows, enumerator->unknown(), L"no such name", false));
    EXPECT_EQ(0, rows.count());
    // (Wine has no text for this result: then the code alone.)
    wchar_t* system = iSysErrorText(static_cast<DWORD>(MK_E_SYNTAX));
    // 800401e4 is MK_E_SYNTAX in hexadecimal, the result QueryEnumerator gives for an unknown
    // name. The system text may be null, in which case the prefix alone is expected; free accepts
    // null as well.
    EXPECT_TRUE(printedContains(std::wstring(L"ERROR (800401e4): ") + (system ? system : L""))) << printed();
    free(system);

    partial->Release();
    enumerator->Release();
    session->Release();
    ds->Release();
}

// The platform's root enumerator: where it exists it lists this provider; where it does not (Wine
// serves no such class), the engine says what is missing and lists nothing.
TEST_F(Sources, TheRootEnumeratorListsThisProviderOrIsSaidToBeMissing)
{
    const CLSID rootEnumerator = {0xc8b522d0, 0x5cf3, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};
    IUnknown* probe = nullptr;
    // Created once directly, without the engine, to learn which of the two outcomes is right on
    // this platform. The result is kept and the object itself is released at once.
    const HRESULT created =
        CoCreateInstance(rootEnumerator, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&probe));
    if (probe) probe->Release();
    IRbl rows;
    rows.append(IRb(1, L"old", RTNONE));
    // No enumerator is passed, which asks the engine for the platform's root enumerator.
    const bool listed = CiMoxelOleDbEngine::GetSources(&rows, nullptr, nullptr, true);
    if (FAILED(created)) {
        EXPECT_FALSE(listed);
        EXPECT_EQ(0, rows.count());
        EXPECT_TRUE(printedContains(L"This action requires \"")) << printed();
        EXPECT_TRUE(printedContains(L"\", which is part of MDAC.")) << printed();
        return;
    }
    ASSERT_TRUE(listed) << printed();
    bool found = false;
    for (int r = 0; r < rows.count(); ++r) {
        const IRb row = rows.getatk(r);
        // Which other providers are installed depends on the machine, so their rows are skipped.
        if (cellText(row, 1) != L"MSDASQL") continue;
        found = true;
        EXPECT_EQ(L"{C8B522CB-5CF3-11CE-ADE5-00AA0044773D}", cellText(row, 2));
        EXPECT_EQ(L"OLE DB Provider for ODBC Drivers", cellText(row, 3));
        EXPECT_EQ(DBSOURCETYPE_DATASOURCE_TDP, static_cast<short>(row.find(70)));
    }
    // Needed because the checks in the loop run for a matching row alone: with no such row the
    // loop would pass without having checked anything.
    EXPECT_TRUE(found);
}

// A missing SQLite file under a prompting open: the question goes through the modal seam (No is its
// default); No leaves nothing behind and says nothing more, Yes makes the file and opens it.
TEST_F(Sources, AMissingFileIsMadeOnlyWhenTheUserSaysYes)
{
    const std::wstring file = folder() + L"asked.db";
    const std::wstring text = L"Provider=MSDASQL;Extended Properties=\"DRIVER={SQLite3};DATABASE=" + file + L"\"";
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        // Both rounds need the file to be absent, or there would be no question to answer.
        DeleteFileW(file.c_str());
        s_printed.clear();
        KvModal::ClearRecords();
        KvModal::Push(answer);
        IUnknown* ds = nullptr;
        long result = 1;
        const bool opened = CiMoxelOleDbEngine::InitDataSource(&ds, text.c_str(), nullptr,
                                                               CiMoxelOleDbEngine::showComplete, &result, nullptr);
        // An ASSERT, since the first record is read next. Exactly one box: a second question after
        // No would count as a failure.
        ASSERT_EQ(1, KvModal::GetCount());
        const KvModalRecord asked = KvModal::GetRecord(0);
        EXPECT_NE(-1, asked.text.Find(L"does not exist.\n\nCreate it?")) << narrow(asked.text.GetString());
        EXPECT_NE(-1, asked.text.Find(file.c_str()));
        // The masks cut the kind of buttons and the default button out of the flags, so an icon or
        // another style bit in the box does not disturb the comparison.
        EXPECT_EQ(static_cast<UINT>(MB_YESNO), asked.flags & MB_TYPEMASK);
        EXPECT_EQ(static_cast<UINT>(MB_DEFBUTTON2), asked.flags & MB_DEFMASK);
        EXPECT_EQ(answer == IDYES, opened) << printed();
        EXPECT_EQ(answer == IDYES, fileExists(file));
        if (answer == IDNO) {
            // A No is reported as a cancel and not as an ordinary failure, so a caller can stay
            // silent about it. The source is gone as well, which differs from the cancelled
            // data-link dialog further down.
            EXPECT_EQ(DB_E_CANCELED, result);
            EXPECT_EQ(nullptr, ds);
            EXPECT_TRUE(s_printed.empty()) << printed();
        } else {
            EXPECT_EQ(0, result);
            EXPECT_TRUE(CiMoxelOleDbEngine::IsInitialized(ds));
        }
        if (ds) ds->Release();
    }
    DeleteFileW(file.c_str());
}

// Never prompting: a server refusing a missing password fails at once, with no box of any kind, the
// user not counted as prompted, and the failure printed.
TEST_F(Sources, WithoutPromptsAMissingPasswordFailsWithoutAnyBox)
{
    for (const std::string& kind : {std::string("pg"), std::string("mariadb")}) {
        SCOPED_TRACE(kind);
        auto s = source(kind);
        ASSERT_TRUE(s);
        DbSource without = *s;
        // User, server and database stay right; the password alone is taken away before the string
        // is built, so it is the server that refuses.
        without.password.clear();
        s_printed.clear();
        KvModal::ClearRecords();
        IUnknown* ds = nullptr;
        long result = 0;
        bool prompted = true;
        EXPECT_FALSE(CiMoxelOleDbEngine::InitDataSource(&ds, initString(without).c_str(), nullptr,
                                                        CiMoxelOleDbEngine::showNever, &result, &prompted));
        EXPECT_EQ(nullptr, ds);
        EXPECT_FALSE(prompted);
        EXPECT_TRUE(FAILED(result));
        // No answer was queued either. Together with prompted being false, this shows that the
        // failure went straight back to the caller.
        EXPECT_EQ(0, KvModal::GetCount());
        EXPECT_FALSE(s_printed.empty());
        EXPECT_FALSE(gsiOleDbErrorMessage.IsEmpty());
    }
}

namespace {

// The platform's data-link dialog in this process: answers every prompt with one result, leaving the
// data source as it was.
class AnsweringDataLinks : public IClassFactory, public IDBPromptInitialize {
public:
    explicit AnsweringDataLinks(HRESULT answer) : m_answer(answer) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory))
            *out = static_cast<IClassFactory*>(this);
        else if (IsEqualIID(iid, IID_IDBPromptInitialize))
            *out = static_cast<IDBPromptInitialize*>(this);
        else
            return E_NOINTERFACE;
        // No reference is counted here, because the object belongs to the test's stack frame and
        // the counts below are constants.
        return S_OK;
    }
    // Lives on the test's stack.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    // The constant is not zero, so a caller that looks at the result does not take the object for
    // destroyed. The price is that the object must outlive its registration and every pointer
    // handed out.
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // Hands out this same object and not a new one, so the prompts are counted in the instance the
    // test holds.
    STDMETHODIMP CreateInstance(IUnknown*, REFIID iid, void** out) override { return QueryInterface(iid, out); }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
    STDMETHODIMP PromptDataSource(IUnknown*, HWND, DBPROMPTOPTIONS, ULONG, DBSOURCETYPE*, LPCOLESTR, REFIID,
                                  IUnknown**) override
    {
        // Counted before answering, so the test can tell a cancelled prompt from one that was not
        // shown at all. The data source passed in is not touched.
        ++prompts;
        return m_answer;
    }
    STDMETHODIMP PromptFileName(HWND, DBPROMPTOPTIONS, LPCOLESTR, LPCOLESTR, LPOLESTR*) override { return E_NOTIMPL; }
    int prompts = 0;

private:
    HRESULT m_answer;
};

} // namespace

// The data-link dialog first: cancelled, the call ends quietly with the cancel and the source left
// uninitialised; accepted, the source is opened and the dialog's result reported.
TEST_F(Sources, TheDataLinkDialogFirstEndsQuietlyWhenCancelled)
{
    auto s = source("sqlite");
    ASSERT_TRUE(s);
    struct Case {
        const char* name;
        HRESULT answer;
        bool opened;
    } cases[] = {{"cancelled", DB_E_CANCELED, false}, {"accepted", S_OK, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so its count starts at 0 and the check for one prompt holds
        // in both rounds.
        AnsweringDataLinks links(c.answer);
        DWORD cookie = 0;
        // A class object registered in this process is found before the one the registry names, so
        // the engine gets this dialog even where the platform has a real one. REGCLS_MULTIPLEUSE
        // lets it serve more than one request.
        ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_DataLinks, static_cast<IClassFactory*>(&links),
                                              CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
        s_printed.clear();
        KvModal::ClearRecords();
        // The source is made from its string but not opened, so the dialog has an existing source
        // to work on and the call gets no string.
        IUnknown* ds = CiMoxelOleDbEngine::GetDataSource(initString(*s).c_str());
        ASSERT_NE(nullptr, ds);
        long result = 1;
        bool prompted = false;
        EXPECT_EQ(c.opened, CiMoxelOleDbEngine::InitDataSource(&ds, nullptr, CiMoxelOleDbEngine::showDialog, &result,
                                                               &prompted))
            << printed();
        // Revoked straight after the call, before the checks and before links leaves its scope;
        // COM would otherwise keep a pointer to an object that is gone.
        CoRevokeClassObject(cookie);
        EXPECT_EQ(1, links.prompts);
        EXPECT_EQ(c.answer, result);
        EXPECT_TRUE(prompted);
        // After a cancel ds still holds the caller's source, uninitialised, so it can be asked
        // here and released below in both cases.
        EXPECT_EQ(c.opened, CiMoxelOleDbEngine::IsInitialized(ds));
        EXPECT_TRUE(s_printed.empty()) << printed();
        EXPECT_EQ(0, KvModal::GetCount());
        ds->Release();
    }
}

// A failed open says its own failure and names its own product, however many opens of another
// product (or with another failure) came before; and an ODBC connection string given as it stands
// (DRIVER=...) opens through the provider over ODBC.
TEST_F(Sources, AFailedOpenSaysItsOwnFailureAndAPlainOdbcStringOpens)
{
    auto pg = source("pg");
    auto lite = source("sqlite");
    ASSERT_TRUE(pg && lite);
    // A good PostgreSQL source first, then another failure, then a SQLite file that is not there.
    IUnknown* ds = nullptr;
    ASSERT_TRUE(CiMoxelOleDbEngine::InitDataSource(&ds, initString(*pg).c_str(), nullptr,
                                                   CiMoxelOleDbEngine::showNever, nullptr, nullptr));
    ds->Release();
    ds = nullptr;
    DbSource down = *pg;
    // Same server, user and password with another port, so the attempt fails while connecting and
    // leaves an error text of its own in the global message.
    down.port = L"1";
    EXPECT_FALSE(CiMoxelOleDbEngine::InitDataSource(&ds, initString(down).c_str(), nullptr,
                                                    CiMoxelOleDbEngine::showNever, nullptr, nullptr));
    // Copied now, because the next open replaces the global message and the two texts are compared
    // below.
    const std::wstring downError = gsiOleDbErrorMessage.GetString();
    s_printed.clear();
    const std::wstring missing = folder() + L"not there.db";
    const std::wstring missingString = L"Provider=MSDASQL;Extended Properties=\"DRIVER={SQLite3};Database=" + missing + L"\"";
    EXPECT_FALSE(CiMoxelOleDbEngine::InitDataSource(&ds, missingString.c_str(), nullptr,
                                                    CiMoxelOleDbEngine::showNever, nullptr, nullptr));
    const std::wstring error = gsiOleDbErrorMessage.GetString();
    EXPECT_NE(std::wstring::npos, error.find(L"does not exist")) << narrow(error);
    EXPECT_NE(downError, error);
    EXPECT_TRUE(printedContains(L"does not exist")) << printed();
    EXPECT_FALSE(printedContains(L"PostgreSQL")) << printed();
    // The product flags are global as well. After two PostgreSQL attempts they must follow the
    // SQLite source, even though its open failed.
    EXPECT_TRUE(iOleDbProvider::m_bSQLite) << "the product of the source touched last";
    // A string that cannot be read (a quote never closed), after the good PostgreSQL source again.
    ASSERT_TRUE(CiMoxelOleDbEngine::InitDataSource(&ds, initString(*pg).c_str(), nullptr,
                                                   CiMoxelOleDbEngine::showNever, nullptr, nullptr));
    ds->Release();
    ds = nullptr;
    s_printed.clear();
    // The quote after Extended Properties is opened and not closed. The missing file is named
    // again on purpose: were the string read after all, the error would be "does not exist" and
    // the check below would catch it.
    const std::wstring unclosed = L"Provider=MSDASQL;Extended Properties=\"DRIVER={SQLite3};Database=" + missing;
    EXPECT_FALSE(CiMoxelOleDbEngine::InitDataSource(&ds, unclosed.c_str(), nullptr, CiMoxelOleDbEngine::showNever,
                                                    nullptr, nullptr));
    EXPECT_FALSE(printedContains(L"PostgreSQL")) << printed();
    EXPECT_EQ(std::wstring::npos, std::wstring(gsiOleDbErrorMessage.GetString()).find(L"does not exist"))
        << "not the error of the open before: " << narrow(gsiOleDbErrorMessage.GetString());
    EXPECT_NE(std::wstring::npos, std::wstring(gsiOleDbErrorMessage.GetString()).find(L"unclosed"))
        << narrow(gsiOleDbErrorMessage.GetString());

    // The bare ODBC string of each product opens.
    for (const std::string& kind : kvtest::dbKinds()) {
        SCOPED_TRACE(kind);
        auto s = source(kind);
        ASSERT_TRUE(s);
        // Reset before each open, as the call takes its address and a pointer from the round
        // before has already been released.
        ds = nullptr;
        // The string is passed without initString, so it has no Provider part and the engine
        // itself has to choose the provider over ODBC.
        EXPECT_TRUE(CiMoxelOleDbEngine::InitDataSource(&ds, s->connectString().c_str(), nullptr,
                                                       CiMoxelOleDbEngine::showNever, nullptr, nullptr))
            << narrow(gsiOleDbErrorMessage.GetString());
        if (ds)
            ds->Release();
        expectNoPassword(*s);
    }
}
