// Engine settings: defaults on seeded machines, save and reload, and the enciphered account record.
#include "EngineSupport.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

// The folder the settings fall back on when no program is found. The tests compare only the text
// of the paths.
const wchar_t* const kAcad2027 = L"C:\\Program Files\\Autodesk\\AutoCAD 2027\\";
const wchar_t* const kOda = L"C:\\Program Files\\ODA\\ODAFileConverter 24.2.0\\ODAFileConverter.exe";
const wchar_t* const kIcad = L"C:\\Program Files\\CMS\\CMS IntelliCAD 11.1 Premium Edition\\CmsIcad.exe";

// Fixture that starts and ends each test with a fresh profile and an empty account. The settings
// are statics of the engine, so values from one test would otherwise show up in the next.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        freshProfile();
        CiMoxelDwgEngine::fKvDev = 0;
        // A refused record leaves the account id in place, so loading alone would not clear an id
        // from an earlier test.
        CiMoxelDwgEngine::ACCOUNT = ACCOUNT();
    }
    void TearDown() override
    {
        freshProfile();
        CiMoxelDwgEngine::ACCOUNT = ACCOUNT();
    }
    Seeded seed;
};

// Writes a record of the given tab-separated text as the stored account.
void storeRecord(const CStringA& line)
{
    CGarble g;
    // The key has to be the one the engine deciphers with, or every record would be refused for
    // the wrong reason.
    g.SetKey(CGarble::SystemKey());
    g.SetMode(CGarbleEncipher);
    g.SetInput(line);
    // A fatal assertion needs a function returning void and leaves only this helper; the calling
    // test runs on.
    ASSERT_EQ(1, g.Garble());
    CStringA out;
    g.GetOutput(&out);
    // The length is passed explicitly because enciphered bytes may contain zeros.
    AfxGetApp()->WriteProfileBinary(L"DxSettings", L"KvProfile", (LPBYTE)out.GetString(), (UINT)out.GetLength());
}

// Builds a record of the given number of fields: 2 is the account id, 3 and 4 are times, 12 the
// user id and 13 the name; the rest stay empty. A count of 22 is what the loader accepts.
CStringA fields(int count, const char* aid, const char* user)
{
    CStringA line;
    for (int i = 0; i < count; i++) {
        // The tab goes before every field but the first, so 22 fields have 21 tabs.
        if (i)
            line += "\t";
        if (i == 2)
            line += aid;
        else if (i == 12)
            line += user;
        else if (i == 13)
            line += "Name";
        else if (i == 3 || i == 4)
            line += "5";
    }
    return line;
}

} // namespace

TEST_F(SettingsTest, MachineWithOnlyAutoCad)
{
    // The folder is given without its final backslash here, and the expected paths show that the
    // load supplies it.
    seed.acad(L"R24.3", L"ACAD-7101:409", L"C:\\KvTest\\AutoCAD 2024");
    CiMoxelDwgEngine::LoadStdProfileSettings(0);
    EXPECT_EQ(CString(L"C:\\KvTest\\AutoCAD 2024\\acad.exe"), CiMoxelDwgEngine::sAcExe);
    EXPECT_EQ(CString(L"C:\\KvTest\\AutoCAD 2024\\accoreconsole.exe"), CiMoxelDwgEngine::sAcCoreExe);
    // The row number fits a count back from 2027 at 0: 2027 - 2024 = 3, and 14 for 2013 below.
    EXPECT_EQ(3, CiMoxelDwgEngine::iAcCoreVer);
    // Without DWG TrueView the viewer stays the AutoCAD 2027 default, whatever AutoCAD was found.
    EXPECT_EQ(CString(kAcad2027) + L"acad.exe", CiMoxelDwgEngine::sAcViewExe);

    EXPECT_EQ(CString(L"ACAD"), CiMoxelDwgEngine::sAcProd);
    EXPECT_EQ(CString(L"KORVANE"), CiMoxelDwgEngine::sAcProfile);
    EXPECT_EQ(CString(L"0 - Disabled (ObjectDBX)"), CiMoxelDwgEngine::sAcDemandload);
    EXPECT_EQ(1, CiMoxelDwgEngine::bDbx);
    EXPECT_EQ(14, CiMoxelDwgEngine::nKvDotDxDays);
    EXPECT_EQ(0, CiMoxelDwgEngine::fKvDev);
    EXPECT_EQ(0, CiMoxelDwgEngine::fSyncFlag);
    EXPECT_EQ(CString(L"\\DC\\ACCDocs\\;\\DC\\ADrive\\;\\DC\\Fusion\\;\\OneDrive\\"), CiMoxelDwgEngine::sKvCentrals);
    CString local = ifnGetAppDataLocal();
    // The last character of the folder, its separator, is cut off because the literal brings its
    // own.
    EXPECT_EQ(local.Left(local.GetLength() - 1) + L"\\KV\\", CiMoxelDwgEngine::sKvLocalCache);
    CString docs = ifnGetDocDefaultPath();
    EXPECT_EQ(docs.Left(docs.GetLength() - 1) + L"\\history\\", CiMoxelDwgEngine::sKvHistoryDocs);
    EXPECT_EQ(docs.Left(docs.GetLength() - 1) + L"\\drawings\\", CiMoxelDwgEngine::sKvWorkshareDocs);

    // A console set to another release's folder takes that release's row.
    seed.acad(L"R19.0", L"ACAD-C001:409", L"C:\\KvTest\\AutoCAD 2013\\");
    // The stored path is in lower case while the folder was seeded in mixed case, so the release
    // has to be matched without regard to case.
    AfxGetApp()->WriteProfileString(L"DxSettings", L"AcCoreExe", L"c:\\kvtest\\autocad 2013\\accoreconsole.exe");
    CiMoxelDwgEngine::LoadStdProfileSettings(0);
    EXPECT_EQ(14, CiMoxelDwgEngine::iAcCoreVer);
}

TEST_F(SettingsTest, MachineWithOnlyOdaOrNothing)
{
    // With nothing installed the load still answers full paths, those of the 2027 release, and row
    // 0.
    CiMoxelDwgEngine::LoadStdProfileSettings(0);
    EXPECT_EQ(CString(kAcad2027) + L"acad.exe", CiMoxelDwgEngine::sAcExe);
    EXPECT_EQ(CString(kAcad2027) + L"accoreconsole.exe", CiMoxelDwgEngine::sAcCoreExe);
    EXPECT_EQ(CString(kAcad2027) + L"acad.exe", CiMoxelDwgEngine::sAcViewExe);
    EXPECT_EQ(0, CiMoxelDwgEngine::iAcCoreVer);

    seed.program(kOda);
    CiMoxelDwgEngine::LoadStdProfileSettings(0);
    // The converter replaces only the console; the drawing program stays at its default. The first
    // load did not pin that default, or the converter seeded afterwards would not be found.
    EXPECT_EQ(CString(kOda), CiMoxelDwgEngine::sAcCoreExe);
    EXPECT_EQ(CString(kAcad2027) + L"acad.exe", CiMoxelDwgEngine::sAcExe);

    seed.program(kIcad);
    seed.trueview(L"R22", L"dwgviewr-7128:409", L"C:\\KvTest\\TrueView 2024");
    CiMoxelDwgEngine::LoadStdProfileSettings(0);
    // Each program fills its own role: IntelliCAD opens drawings, ODA converts them and TrueView
    // shows them.
    EXPECT_EQ(CString(kIcad), CiMoxelDwgEngine::sAcExe);
    EXPECT_EQ(CString(kOda), CiMoxelDwgEngine::sAcCoreExe);
    EXPECT_EQ(CString(L"C:\\KvTest\\TrueView 2024\\dwgviewr.exe"), CiMoxelDwgEngine::sAcViewExe);
}

TEST_F(SettingsTest, FlagPrefersOutsideConvertersOverAutoCad)
{
    seed.acad(L"R25.0", L"ACAD-8101:409", L"C:\\KvTest\\AutoCAD 2025\\");
    seed.program(kOda);
    CiMoxelDwgEngine::LoadStdProfileSettings(0);
    EXPECT_EQ(CString(L"C:\\KvTest\\AutoCAD 2025\\accoreconsole.exe"), CiMoxelDwgEngine::sAcCoreExe);
    // The flag changes only the order of the search for the console; AutoCAD remains the program
    // that opens drawings.
    CiMoxelDwgEngine::LoadStdProfileSettings(1);
    EXPECT_EQ(CString(kOda), CiMoxelDwgEngine::sAcCoreExe);
    EXPECT_EQ(CString(L"C:\\KvTest\\AutoCAD 2025\\acad.exe"), CiMoxelDwgEngine::sAcExe);
    EXPECT_EQ(0, CiMoxelDwgEngine::fKvDev); // the stored value replaces the search flag
}

TEST_F(SettingsTest, SavedSettingsReloadEqual)
{
    CiMoxelDwgEngine::LoadStdProfileSettings(0);
    CiMoxelDwgEngine::sAcExe = L"C:\\A\\acad.exe";
    CiMoxelDwgEngine::sAcCoreExe = L"C:\\A\\accoreconsole.exe";
    CiMoxelDwgEngine::sAcViewExe = L"C:\\V\\dwgviewr.exe";
    CiMoxelDwgEngine::sAcProd = L"C3D";
    CiMoxelDwgEngine::sAcProfile = L"Scripting";
    CiMoxelDwgEngine::sAcDemandload = L"3 - Enabled";
    CiMoxelDwgEngine::nKvDotDxDays = 30;
    CiMoxelDwgEngine::fKvDev = 5;
    CiMoxelDwgEngine::fSyncFlag = 1;
    CiMoxelDwgEngine::sKvHistoryDocs = L"C:\\H";
    CiMoxelDwgEngine::sKvWorkshareDocs = L"C:\\W\\";
    CiMoxelDwgEngine::sKvLocalCache = L"C:\\Data\\KV";
    CiMoxelDwgEngine::sKvCentrals = L"/DC/ACCDocs/;\\Box\\";
    // Saves and then loads again, so the checks below read what went through the profile. Folders
    // come back with one final backslash, whether given with it or not, and slashes in the list of
    // centrals become backslashes.
    CiMoxelDwgEngine::settingsChanged(true, false);

    EXPECT_EQ(CString(L"C:\\A\\acad.exe"), CiMoxelDwgEngine::sAcExe);
    EXPECT_EQ(CString(L"C:\\A\\accoreconsole.exe"), CiMoxelDwgEngine::sAcCoreExe);
    EXPECT_EQ(CString(L"C:\\V\\dwgviewr.exe"), CiMoxelDwgEngine::sAcViewExe);
    EXPECT_EQ(CString(L"C3D"), CiMoxelDwgEngine::sAcProd);
    EXPECT_EQ(CString(L"Scripting"), CiMoxelDwgEngine::sAcProfile);
    EXPECT_EQ(CString(L"3 - Enabled"), CiMoxelDwgEngine::sAcDemandload);
    // Not set by the test: it is derived from the demand-load text, which holds no "DBX" here.
    EXPECT_EQ(0, CiMoxelDwgEngine::bDbx);
    EXPECT_EQ(30, CiMoxelDwgEngine::nKvDotDxDays);
    EXPECT_EQ(5, CiMoxelDwgEngine::fKvDev);
    EXPECT_EQ(1, CiMoxelDwgEngine::fSyncFlag);
    EXPECT_EQ(CString(L"C:\\H\\"), CiMoxelDwgEngine::sKvHistoryDocs);
    EXPECT_EQ(CString(L"C:\\W\\"), CiMoxelDwgEngine::sKvWorkshareDocs);
    EXPECT_EQ(CString(L"C:\\Data\\KV\\"), CiMoxelDwgEngine::sKvLocalCache);
    EXPECT_EQ(CString(L"\\DC\\ACCDocs\\;\\Box\\"), CiMoxelDwgEngine::sKvCentrals);
    LPBYTE none = nullptr;
    UINT noneSize = 0;
    // Nobody is signed in, so no account record may have been written.
    EXPECT_FALSE(AfxGetApp()->GetProfileBinary(L"DxSettings", L"KvProfile", &none, &noneSize));
    delete[] none;

    // A saved demand-load text containing "DBX" selects the drawing database library.
    CiMoxelDwgEngine::sAcDemandload = L"2 - DBX only";
    CiMoxelDwgEngine::settingsChanged(true, false);
    EXPECT_EQ(1, CiMoxelDwgEngine::bDbx);
}

TEST_F(SettingsTest, AccountRecordRoundTrip)
{
    // A reference to the engine's static, so after the reload it shows the values read back; the
    // originals are kept in a copy for the comparison.
    ACCOUNT& a = CiMoxelDwgEngine::ACCOUNT;
    a.aid = "U123";
    // Must equal the account id: a record whose user belongs to another account is refused on
    // loading.
    a.adsk_userid = "U123";
    a.server_ver = "7.1";
    a.refresh = 4102444800LL;   // 2100-01-01, beyond 32 bits
    // Above 2,147,483,647, so it would turn negative in a signed 32-bit integer.
    a.failfirst = 3000000000LL;
    a.http_status = 200;
    // The texts are UTF-8 and come back byte for byte, whatever the code page: names and folders in
    // three scripts.
    a.projects = "\\Firm\\;\\Проекты\\;\\図面\\";
    a.workshare = "\\\\server\\Zeichnungen Ößwald\\";
    a.adsk_email = "me@example.org";
    a.adsk_name = "Jürgen Ößwald";
    a.adsk_username = "Нина Соколова";
    a.adsk_email_verified = "true";
    a.adsk_phone_number_verified = "false";
    a.adsk_is_2fa_enabled = "true";
    a.adsk_ldap_enabled = "false";
    a.adsk_company = "王小明建筑";
    a.adsk_ldap_domain = "firm.example";
    ACCOUNT before = a;
    CiMoxelDwgEngine::settingsChanged(true, false);

    EXPECT_EQ(before.refresh, a.refresh);
    EXPECT_EQ(before.failfirst, a.failfirst);
    const CStringA ACCOUNT::*texts[] = {&ACCOUNT::aid, &ACCOUNT::server_ver, &ACCOUNT::projects, &ACCOUNT::workshare,
                                        &ACCOUNT::adsk_userid, &ACCOUNT::adsk_email, &ACCOUNT::adsk_name,
                                        &ACCOUNT::adsk_username, &ACCOUNT::adsk_email_verified,
                                        &ACCOUNT::adsk_phone_number_verified, &ACCOUNT::adsk_is_2fa_enabled,
                                        &ACCOUNT::adsk_ldap_enabled, &ACCOUNT::adsk_company,
                                        &ACCOUNT::adsk_ldap_domain};
    for (auto field : texts)
        EXPECT_STREQ((before.*field).GetString(), (a.*field).GetString());

    // The stored bytes are enciphered: no field is readable in them.
    LPBYTE data = nullptr;
    UINT size = 0;
    ASSERT_TRUE(AfxGetApp()->GetProfileBinary(L"DxSettings", L"KvProfile", &data, &size));
    // Built with the explicit size, since a zero among the enciphered bytes would otherwise end
    // the search early.
    std::string stored((const char*)data, size);
    delete[] data;
    EXPECT_EQ(std::string::npos, stored.find("me@example.org"));

    // Signed out without the account flag: the stored record stays and the next load restores it.
    a.adsk_userid.Empty();
    a.adsk_email.Empty();
    // The second argument is the account flag. Without it the emptied user and address are not
    // stored, and the reload brings the old ones back.
    CiMoxelDwgEngine::settingsChanged(true, false);
    EXPECT_STREQ("U123", a.adsk_userid.GetString());
    EXPECT_STREQ("me@example.org", a.adsk_email.GetString());
}

// A run under a chosen ANSI code page (KV_TEST_ACP) checks that it got it.
TEST_F(SettingsTest, CodePageOfTheRun)
{
    const char* wanted = getenv("KV_TEST_ACP");
    // Without the variable there is nothing to compare, so an ordinary run skips instead of
    // failing.
    if (!wanted)
        GTEST_SKIP() << "no code page asked for";
    EXPECT_EQ(GetACP(), static_cast<UINT>(atoi(wanted)));
}

TEST_F(SettingsTest, MalformedOrForeignRecordSignsOut)
{
    // The first case is the sound record, and each of the others damages it in one way. The time
    // cases replace the adjacent fields 3 and 4, both "5": a trailing letter, a number too large
    // for 64 bits and an empty field.
    struct Case {
        CStringA line;
        const char* userAfter;
    } cases[] = {
        {fields(22, "U1", "U1"), "U1"},
        {fields(21, "U1", "U1"), ""},
        {fields(23, "U1", "U1"), ""},
        {fields(22, "U1", "U2"), ""},   // a user of another account
        // Times that are no whole numbers: a damaged record, not a time read as far as it goes.
        {[] { CStringA l = fields(22, "U1", "U1"); l.Replace("\t5\t5\t", "\t5x\t5\t"); return l; }(), ""},
        {[] { CStringA l = fields(22, "U1", "U1"); l.Replace("\t5\t5\t", "\t5\t99999999999999999999\t"); return l; }(), ""},
        {[] { CStringA l = fields(22, "U1", "U1"); l.Replace("\t5\t5\t", "\t\t5\t"); return l; }(), ""},
        // A zero byte inside a field: the field could not be stored back whole.
        {[] { CStringA l = fields(22, "U1", "U1"); int at = l.Find("Name") + 2; return l.Left(at) + CStringA("\0", 1) + l.Mid(at); }(), ""},
    };
    for (const Case& c : cases) {
        CiMoxelDwgEngine::ACCOUNT = ACCOUNT();
        // Set so that a refused record can be seen to leave an account id behind.
        CiMoxelDwgEngine::ACCOUNT.aid = "keep";
        storeRecord(c.line);
        CiMoxelDwgEngine::LoadStdProfileSettings(0);
        const ACCOUNT& a = CiMoxelDwgEngine::ACCOUNT;
        EXPECT_STREQ(c.userAfter, a.adsk_userid.GetString()) << c.line.GetString();
        if (*c.userAfter) {
            EXPECT_STREQ("Name", a.adsk_name.GetString());
            EXPECT_EQ(5, a.refresh);
        } else {
            // A refusal is complete: no name or time of the damaged record may remain beside the
            // emptied user.
            EXPECT_TRUE(a.adsk_name.IsEmpty());
            EXPECT_EQ(0, a.refresh);
            EXPECT_FALSE(a.aid.IsEmpty()); // the account id stays
        }
    }
}

TEST(AccountTest, ClearKeepsWhatItIsAskedTo)
{
    ACCOUNT a;
    a.aid = "A";
    a.adsk_userid = "A";
    a.adsk_ldap_domain = "d";
    a.refresh = 10;
    a.failfirst = 11;
    a.http_status = 401;
    a.last_error = 12002;
    ACCOUNT copy(a);
    // With both flags set, the account id, the two times and the last HTTP and error codes
    // survive, while the user's own fields go. With neither set, below, those go too.
    copy.clear(true, true);
    EXPECT_STREQ("A", copy.aid.GetString());
    EXPECT_EQ(10, copy.refresh);
    EXPECT_EQ(11, copy.failfirst);
    EXPECT_EQ(401, copy.http_status);
    EXPECT_EQ(12002, copy.last_error);
    EXPECT_TRUE(copy.adsk_userid.IsEmpty());
    EXPECT_TRUE(copy.adsk_ldap_domain.IsEmpty());

    a.clear(false, false);
    EXPECT_TRUE(a.aid.IsEmpty());
    EXPECT_EQ(0, a.refresh);
    EXPECT_EQ(0, a.failfirst);
    EXPECT_EQ(0, a.http_status);
    EXPECT_EQ(0, a.last_error);
}
