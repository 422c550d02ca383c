// The data engine's names of OLE DB numbers, column ids, settings defaults and error texts, with no
// data source: error records are left by fakes as a provider leaves them.
#include <gtest/gtest.h>

#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelEngine.h"
#include "CiMoxelOleDbEngine.h"
#include "ErrorFakes.h"
#include "ProfileTestApp.h"
#include "iOleDbError.h"
#include "iOleDbProvider.h"
#include "iOleDbTypes.h"
#include "kvmodal.h"

#include <string>
#include <vector>

namespace {

// A namespace-scope object, so it is constructed before any test runs; the settings test writes,
// reads and deletes its saved values through it.
kvtest::ProfileTestApp theApp(L"dataengine-types");

// Wraps a returned name so that it compares by content and not by address. A std::wstring must not
// be built from a null pointer, so null becomes "(null)", which also keeps a null return apart
// from an empty one.
std::wstring text(const wchar_t* s)
{
    return s ? std::wstring(s) : std::wstring(L"(null)");
}

// kDbSql and kTables differ in Data1 alone, so a lookup that skipped that field would mix them up;
// kOther is a GUID without a name.
const GUID kDbSql = {0xc8b521fb, 0x5cf3, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};
const GUID kTables = {0xc8b52229, 0x5cf3, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};
const GUID kOther = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

} // namespace

TEST(OleDbNames, ColumnFlags)
{
    struct {
        DWORD flags;
        const wchar_t* names;
    } cases[] = {
        {0x02000091, L"ISBOOKMARK,ISFIXEDLENGTH,ISLONG,KEYCOLUMN"},
        {0, L""},
        {0x400 | 0x800 | 0x8000 | 0x00800000 | 0x01000000 | 0x08000000, L""}, // unnamed bits
        {0x6000, L"SCALEISNEGATIVE,ISCHAPTER"},                              // table order, not bit order
        {0xF6000020, L"ISNULLABLE,SS_ISVARIABLESCALE,SS_ISCOLUMNSET,ISUNIQUE,ISAUTOINCREMENT,KEYCOLUMN,ISNULLABLESET"},
    };
    // std::hex makes a failing case print its flags in the same form as the table above.
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(c.names), std::wstring(idbuNameOfDbColumnflag(c.flags).GetString())) << std::hex << c.flags;
    // With all bits set the result shows the whole set of bits that count: 0x36000000 and 0xB0. Of
    // 0x25 (0x20, 0x4 and 0x1) only 0x20 belongs to that set, so the other two drop out.
    EXPECT_EQ(0x360000B0u, idbuPriorityOfDbColumnflag(0xFFFFFFFF));
    EXPECT_EQ(0x20u, idbuPriorityOfDbColumnflag(0x25));
}

TEST(OleDbNames, StatusesPropertiesAndGuids)
{
    // The cast lets the tests pass numbers past the last named status. The second argument decides
    // what such a number gives: false the text "<unknown>", true a null pointer.
    auto status = [](int s, bool n) { return text(idbuNameOfDbStatus(static_cast<DBSTATUSENUM>(s), n)); };
    EXPECT_EQ(L"DBSTATUS_S_OK", status(0, false));
    EXPECT_EQ(L"MDSTATUS_S_CELLEMPTY", status(14, false));
    EXPECT_EQ(L"DBSTATUS_S_ALREADYEXISTS", status(26, false));
    EXPECT_EQ(L"<unknown>", status(27, false));
    EXPECT_EQ(L"(null)", status(27, true));
    // The loop runs one past the last named status, 26, so that 27 is also checked not to count as
    // success.
    for (int s = 0; s <= 27; ++s) {
        const bool success = s == 0 || s == 3 || s == 4 || s == 13 || s == 14 || s == 15 || s == 23 || s == 26;
        EXPECT_EQ(success, idbuSuccessOfDbStatus(static_cast<DBSTATUSENUM>(s))) << s;
    }
    EXPECT_EQ(L"DBBINDSTATUS_MULTIPLESTORAGE", text(idbuNameOfDbBindStatus(static_cast<DBBINDSTATUSENUM>(6), false)));
    EXPECT_EQ(L"<unknown>", text(idbuNameOfDbBindStatus(static_cast<DBBINDSTATUSENUM>(7), false)));
    EXPECT_EQ(L"(null)", text(idbuNameOfDbBindStatus(static_cast<DBBINDSTATUSENUM>(7), true)));

    // Counts the ids from 0 to 300 that have a name; adding or removing a name changes the total.
    // The count relies on unnamed ids giving "<unknown>" even with the flag true: were null
    // returned, text() would make it "(null)" and all 301 ids would count as named.
    int named = 0;
    for (int id = 0; id <= 300; ++id)
        named += text(idbuNameOfOleDbDbpropenum(id, true)) != L"<unknown>";
    EXPECT_EQ(251, named);
    EXPECT_EQ(L"DBPROP_ABORTPRESERVE", text(idbuNameOfOleDbDbpropenum(2, false)));
    EXPECT_EQ(L"MDPROP_VISUALMODE", text(idbuNameOfOleDbDbpropenum(293, false)));
    EXPECT_EQ(L"DBPROP_INIT_PROVIDERSTRING", text(idbuNameOfOleDbDbpropenum(DBPROP_INIT_PROVIDERSTRING, false)));
    // Gaps inside the named range as well as 294, just past the last name checked above, must be
    // reported as unknown.
    for (int id : {20, 208, 223, 290, 294, 1})
        EXPECT_EQ(L"<unknown>", text(idbuNameOfOleDbDbpropenum(id, true))) << id; // the flag is not used

    EXPECT_EQ(L"DBGUID_DEFAULT", text(idbuNameOfGuid(kDbSql, false))); // shared with DBGUID_DBSQL: last wins
    EXPECT_EQ(L"DBSCHEMA_TABLES", text(idbuNameOfGuid(kTables, false)));
    EXPECT_EQ(L"<unknown>", text(idbuNameOfGuid(kOther, false)));
    EXPECT_EQ(L"(null)", text(idbuNameOfGuid(kOther, true)));
}

TEST(OleDbIds, GuidOrderReadsData4AsSignedNumber)
{
    GUID a = kOther, b = kOther;
    EXPECT_EQ(0, guidcmp(a, b));
    // Read as signed, 0x80000000 would be negative and sort below 0x12345678, and the result would
    // be 1.
    b.Data1 = 0x80000000; // unsigned: above
    EXPECT_EQ(-1, guidcmp(a, b));
    // Data1 is made equal again, so that Data4 alone decides the next comparisons.
    b = kOther;
    // Data4 goes from 0x0807060504030201 to 0x8007060504030201, which is negative as a signed
    // 64-bit number, so a now sorts below b. Comparing byte by byte or unsigned would give the
    // opposite order.
    a.Data4[7] = 0x80; // the top byte of a negative little-endian number
    EXPECT_EQ(-1, guidcmp(a, b));
    EXPECT_EQ(1, guidcmp(b, a));
}

TEST(OleDbIds, PartsComparisonAndText)
{
    // eKind says which members of the two unions hold a value, so each id here sets its kind
    // together with the parts that kind uses. The text puts the property number before the GUID.
    DBID byProp = {};
    byProp.eKind = DBKIND_GUID_PROPID;
    byProp.uGuid.guid = kTables;
    byProp.uName.ulPropid = 5;
    EXPECT_EQ(L"5,{C8B52229-5CF3-11CE-ADE5-00AA0044773D}", std::wstring(iOleDbDBIDStr(byProp).GetString()));
    // A name kind whose pointer is null must give empty text and not be read through.
    DBID nullName = {};
    nullName.eKind = DBKIND_NAME;
    EXPECT_EQ(L"", std::wstring(iOleDbDBIDStr(nullName).GetString()));

    // Three separate arrays, so that equal ids can only come from comparing the characters, not
    // the pointers.
    wchar_t nameA[] = L"Name", nameB[] = L"Name", nameC[] = L"name";
    DBID a = {}, b = {}, c = {};
    a.eKind = DBKIND_GUID_NAME; // the GUID of a name kind is not taken: names alone decide
    a.uGuid.guid = kTables;
    a.uName.pwszName = nameA;
    b.eKind = DBKIND_NAME;
    b.uName.pwszName = nameB;
    c.eKind = DBKIND_NAME;
    c.uName.pwszName = nameC;
    EXPECT_EQ(0, iOleDbDBIDCmp(a, b));
    EXPECT_NE(0, iOleDbDBIDCmp(b, c)); // case counts
    EXPECT_GT(iOleDbDBIDCmp(byProp, b), 0); // a GUID part ranks above none
    DBID otherProp = byProp;
    otherProp.uName.ulPropid = 6;
    EXPECT_LT(iOleDbDBIDCmp(byProp, otherProp), 0);
    const GUID* guid;
    const ULONG* propid;
    const wchar_t* const* name;
    // A part the id does not have comes back as null. The GUID of a is filled in but still
    // reported as absent, the same rule that makes a equal b above. The name is returned as a
    // pointer to the string pointer, hence the extra dereference below.
    iOleDbDBIDGetParts(a, guid, propid, name);
    EXPECT_EQ(nullptr, guid);
    EXPECT_EQ(nullptr, propid);
    ASSERT_NE(nullptr, name);
    EXPECT_EQ(std::wstring(L"Name"), *name);
}

TEST(OleDbIds, ColumnDescriptionToId)
{
    // A name outside any single code page comes through whole.
    const wchar_t* unicode = L"Gr\u00f6\u00dfe \u540d\u524d \u20ac";
    // Each column is a list of code and value pairs closed by 0. The cases show the order of
    // choice: the text under 5 wins over the one under 1, a GUID under 105 joins a name or a
    // number under 95, and the text under 1 serves only when none of the others is there. With a
    // GUID and a name, the text form is the name alone.
    struct {
        IRb column;
        DBKIND kind;
        const wchar_t* text;
    } cases[] = {
        {IRb(1, unicode, 5, unicode, 0), DBKIND_NAME, unicode},
        {IRb(1, L"label", 5, L"data", 105, L"{C8B52229-5CF3-11CE-ADE5-00AA0044773D}", 0), DBKIND_GUID_NAME, L"data"},
        {IRb(1, L"label", 95, 7L, 105, L"{C8B52229-5CF3-11CE-ADE5-00AA0044773D}", 0), DBKIND_GUID_PROPID,
         L"7,{C8B52229-5CF3-11CE-ADE5-00AA0044773D}"},
        {IRb(1, L"label", 105, L"{C8B52229-5CF3-11CE-ADE5-00AA0044773D}", 0), DBKIND_GUID,
         L"{C8B52229-5CF3-11CE-ADE5-00AA0044773D}"},
        {IRb(1, L"label", 95, 9L, 0), DBKIND_PROPID, L"9"},
        {IRb(1, unicode, 0), DBKIND_NAME, unicode},
    };
    for (const auto& c : cases) {
        // Left uninitialised on purpose of the check: the conversion has to set every member that
        // is read afterwards.
        DBID id;
        iOleDbRbToDBID(&id, c.column);
        EXPECT_EQ(c.kind, static_cast<DBKIND>(id.eKind));
        EXPECT_EQ(std::wstring(c.text), std::wstring(iOleDbDBIDStr(id).GetString()));
        iOleDbFreeDBID(&id);
        // The name pointer shares its union with the property number, so freeing must clear it for
        // kinds without a name too, such as the one holding 7. No stale pointer is then left for a
        // second free.
        EXPECT_EQ(nullptr, id.uName.pwszName);
    }
    DBID none;
    iOleDbRbToDBID(&none, IRb(70, static_cast<short>(3), 0));
    // Zero is also the value of DBKIND_GUID_NAME, so the kind alone does not show that nothing was
    // found; the empty text checked next does.
    EXPECT_EQ(0, none.eKind);
    EXPECT_EQ(L"", std::wstring(iOleDbDBIDStr(none).GetString()));
}

// With no saved settings every member gets the key's own default; a length set before loading stays.
TEST(OleDbSettings, DefaultsWithoutSavedSettings)
{
    // Values other than the defaults are saved and loaded first. This proves that the loader reads
    // these keys, and that the zeros expected later come from the defaults and not from members
    // that were never assigned.
    theApp.WriteProfileInt(L"Settings", L"SavePasswords", 2);
    theApp.WriteProfileInt(L"Settings", L"AssumeWritableColumns", 1);
    CiMoxelOleDbEngine::LoadStdProfileSettings();
    EXPECT_EQ(2, iOleDbProvider::m_fSavePasswords);
    EXPECT_EQ(1, iOleDbProvider::m_fIgnoreColReadOnly);
    HKEY key = theApp.GetAppRegistryKey();
    ASSERT_NE(nullptr, key);
    // Removes the whole section, so the next load finds no saved value for any of the members
    // checked.
    RegDeleteTreeW(key, L"Settings");
    RegCloseKey(key);

    iOleDbProvider::m_nDefaultUnknownLongLen = 32768;
    CiMoxelOleDbEngine::LoadStdProfileSettings();
    EXPECT_FALSE(CiMoxelOleDbEngine::m_bPreferODBCDrivers);
    EXPECT_FALSE(CiMoxelOleDbEngine::m_bConfirmDrivers);
    EXPECT_TRUE(CiMoxelOleDbEngine::m_bNamedConstraints);
    EXPECT_TRUE(CiMoxelOleDbEngine::m_bTableConstraints);
    EXPECT_FALSE(CiMoxelOleDbEngine::m_bListTablesOnly);
    EXPECT_FALSE(iOleDbProvider::m_bDefaultSchemaOnly);
    EXPECT_TRUE(iOleDbProvider::m_bSqlTableIdBracketSettings);
    EXPECT_TRUE(iOleDbProvider::m_bSqlColumnIdBracketSettings);
    EXPECT_TRUE(iOleDbProvider::m_bSqlPreferCaseSettings);
    EXPECT_EQ(0, iOleDbProvider::m_fSavePasswords); // passwords never saved
    EXPECT_EQ(32768, iOleDbProvider::m_nDefaultUnknownLongLen);
    EXPECT_EQ(0, iOleDbProvider::m_fIgnoreColReadOnly);

    // A second length shows that the loader keeps what the member held, rather than 32768 being a
    // default of its own.
    iOleDbProvider::m_nDefaultUnknownLongLen = 4096;
    CiMoxelOleDbEngine::LoadStdProfileSettings();
    EXPECT_EQ(4096, iOleDbProvider::m_nDefaultUnknownLongLen);
    // The member is static, so the value is put back for tests that run later in the same process.
    iOleDbProvider::m_nDefaultUnknownLongLen = 32768;
}

TEST(OleDbErrors, TextsFromErrorRecords)
{
    using detest::FakeErrorInfo;
    // The expected text shows the joining rules: line ends and tabs around a description are
    // trimmed, records are separated by one space, the count comes first, and a period closes the
    // whole text.
    detest::setThreadRecords({new FakeErrorInfo(L"SQLite", L"no such table: t\n"),
                              new FakeErrorInfo(L"SQLite", L"near \"x\": syntax error."),
                              new FakeErrorInfo(L"ODBC", L"\tthird\r\n")});
    EXPECT_EQ(L"3 errors: SQLite no such table: t SQLite near \"x\": syntax error. ODBC third.",
              std::wstring(iOleDbError(DB_E_ERRORSINCOMMAND).GetString()));
    // Nothing left by the provider and no system text: the symbolic name.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(L"DB_E_NOTABLE.", std::wstring(iOleDbError(DB_E_NOTABLE).GetString()));
    EXPECT_STREQ("E_INVALIDARG", GetErrorName(0x80070057));
    EXPECT_EQ(nullptr, GetErrorName(0x8BADF00D));
    EXPECT_EQ(L"DBPROPSTATUS_NOTAVAILABLE", text(GetPropStatusName(9)));
    EXPECT_EQ(L"(null)", text(GetPropStatusName(10)));
}

TEST(OleDbErrors, RecordedAndShownFailures)
{
    detest::setThreadRecords({new detest::FakeErrorInfo(L"Provider", L"bad row")});
    iOleDbSetError(E_FAIL, L"IRowsetChange: ");
    EXPECT_EQ(E_FAIL, ghriOleDbError);
    EXPECT_EQ(L"IRowsetChange: ", std::wstring(gsiOleDbErrorMessage.GetString())); // E_FAIL's text says nothing
    // The records are set again because reading the thread's error object with GetErrorInfo takes
    // it away; the second call must not depend on what the first left.
    detest::setThreadRecords({new detest::FakeErrorInfo(L"Provider", L"bad row")});
    iOleDbSetError(DB_E_NOTABLE, L"IOpenRowset: ");
    EXPECT_EQ(L"IOpenRowset: Provider bad row.", std::wstring(gsiOleDbErrorMessage.GetString()));
    iOleDbClearError();
    EXPECT_EQ(0, ghriOleDbError);
    EXPECT_TRUE(gsiOleDbErrorMessage.IsEmpty());

    // A provider text with printf marks is shown as it is.
    KvModal::Install();
    // Used as a format string, this text would make %s and %d read arguments that were not passed.
    detest::setThreadRecords({new detest::FakeErrorInfo(L"Provider", L"100% of %s %d failed ERROR")});
    iOleDbPrintError(E_UNEXPECTED);
    ASSERT_EQ(1, KvModal::GetCount());
    EXPECT_EQ(L"Provider 100% of %s %d failed ERROR.", std::wstring(KvModal::GetRecord(0).text.GetString()));
    EXPECT_TRUE(KvModal::GetRecord(0).flags & MB_ICONERROR);
    KvModal::Remove();
}

TEST(OleDbErrors, SqlStateOfARecord)
{
    // The first record carries an SQLSTATE and a native number, the second neither.
    auto* records = new detest::FakeErrorRecords(
        {new detest::FakeErrorInfo(L"PostgreSQL", L"relation does not exist", L"42P01", 7),
         new detest::FakeErrorInfo(L"PostgreSQL", L"plain")});
    BSTR state = nullptr;
    // Starts at -1 so that a 0 seen later must have been written by the call.
    long native = -1;
    EXPECT_EQ(S_OK, GetSqlErrorInfo(0, records, &state, &native));
    EXPECT_EQ(L"42P01", text(state));
    EXPECT_EQ(7, native);
    // The caller owns the returned BSTR. The pointer is set to null afterwards, so the next check
    // sees only what the next call stores.
    SysFreeString(state);
    state = nullptr;
    native = -1;
    GetSqlErrorInfo(1, records, &state, &native); // no custom object
    EXPECT_EQ(nullptr, state);
    EXPECT_EQ(0, native);
    // Two records have the indexes 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(DB_E_BADRECORDNUM, GetSqlErrorInfo(2, records, &state, &native));
    records->Release();
    native = -1;
    EXPECT_EQ(S_OK, GetSqlErrorInfo(0, nullptr, &state, &native));
    EXPECT_EQ(0, native);
}

TEST(OleDbErrors, ProviderPrefixesShortenedByProduct)
{
    // The product flags choose which prefixes are cut and which short name replaces them. ODBC
    // alone cuts the provider's name and adds nothing; together with SQL Server the bracketed
    // driver chain goes as well and "SQL Server: " is put in front.
    struct {
        bool msSql, access, odbc, sqlite;
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {true, false, false, false, L"ICommand: Microsoft SQL Server Native Client 11.0Invalid object name 'x'.",
         L"SQL Server: Invalid object name 'x'."},
        {true, false, true, false,
         L"ICommand: Microsoft OLE DB Provider for ODBC Drivers [Microsoft][SQL Server Native Client 11.0][SQL Server]Bad.",
         L"SQL Server: Bad."},
        {false, true, false, false, L"ICommand: Microsoft Access Database Engine Syntax error.", L"Access: Syntax error."},
        {false, false, true, false, L"ICommand: Microsoft OLE DB Provider for ODBC Drivers near x.", L"near x."},
        {false, false, false, true, L"Microsoft Cursor Engine locked.", L"SQLite: locked."},
        {false, false, false, false, L"ICommand: Microsoft Access Database Engine 11.0 x.",
         L"ICommand: Microsoft Access Database Engine 11.0 x."}, // no product: unchanged
    };
    for (const auto& c : cases) {
        // All four flags are assigned for each case, so none carries over from the case before.
        iOleDbProvider::m_bMsSql = c.msSql;
        iOleDbProvider::m_bAccess = c.access;
        iOleDbProvider::m_bOdbc = c.odbc;
        iOleDbProvider::m_bSQLite = c.sqlite;
        EXPECT_EQ(std::wstring(c.out), std::wstring(iOleDbProvider::CleanErrorString(c.in).GetString())) << c.in;
    }
    iOleDbProvider::m_bMsSql = iOleDbProvider::m_bAccess = iOleDbProvider::m_bOdbc = iOleDbProvider::m_bSQLite = false;
}

namespace {

// At namespace scope because the callback below is a lambda without captures and can reach only
// such variables.
std::vector<std::wstring> g_pane;

// Starts from a default manager and an empty list, then collects the lines sent to the pane. The
// destructor puts a default manager back, not the one that was there before, so a callback
// installed earlier does not survive it.
struct PaneCapture {
    PaneCapture()
    {
        g_pane.clear();
        *CiMoxelAgent::GetManager() = CiMoxelAgentManager();
        CiMoxelAgent::GetManager()->m_pfnResults = [](const wchar_t* t, bool, bool, bool pane, bool, bool) {
            if (pane)
                g_pane.push_back(t);
        };
    }
    ~PaneCapture() { *CiMoxelAgent::GetManager() = CiMoxelAgentManager(); }
};

} // namespace

TEST(OleDbErrors, RefusedCellsListedRowByRow)
{
    PaneCapture capture;
    IRbl columns, rows;
    columns.append(IRb(1, L"id", 0));
    columns.append(IRb(1, L"name", 0));
    columns.append(IRb(1, L"size", 0));
    rows.append(IRb(90, 1L, 1, L"a", 40, 2.5, 0));
    rows.append(IRb(90, 2L, 1, L"b", 40, 3.0, 0));
    rows.append(IRb(90, 3L, 1, L"c", 40, 4.5, 0));
    rows.append(IRb(90, 4L, 1, L"d", 40, 5.0, 0));
    // A cell without an entry reads as 0, which is DBSTATUS_S_OK; that is why "name" and "size" of
    // the third row are listed as OK though only its first cell is set.
    CiScreenDWord states;
    states.Set(0, 1, DBSTATUS_E_INTEGRITYVIOLATION);
    states.Set(0, 2, DBSTATUS_E_CANTCONVERTVALUE);
    states.Set(1, 0, 0);                           // only OK cells: no line
    states.Set(2, 0, DBSTATUS_S_IGNORE);           // only ignored and OK cells: all OK cells listed
    // A failed HRESULT in place of a cell status stands for the row as a whole: its line names the
    // error and lists no fields.
    states.Set(3, 0, static_cast<DWORD>(E_INVALIDARG));
    CArray<int> numbers;
    numbers.Add(9);                                // grid row 10; the rows after it have no number
    CiMoxelOleDbEngine::printErrors(states, rows, columns, &numbers);
    // Row numbers are shown from 1 and padded to six characters. The stored 9 becomes 10, while
    // the third and fourth rows lie past the end of the numbers and fall back to their own index
    // plus one, 3 and 4.
    const std::vector<std::wstring> expected = {
        L"Row 10    name: \"a\" (DBSTATUS_E_INTEGRITYVIOLATION), size: \"2.5\" (DBSTATUS_E_CANTCONVERTVALUE)",
        L"Row 3     (no field errors, listing all): name: \"c\" (DBSTATUS_S_OK), size: \"4.5\" (DBSTATUS_S_OK)",
        L"Row 4      (E_INVALIDARG)",
    };
    EXPECT_EQ(expected, g_pane);
    // Only the row with the failed HRESULT is named here, not row 10, whose single cells were
    // refused.
    EXPECT_EQ(L"row 4", std::wstring(CiMoxelEngine::m_sDelayedErrorMessageRows.GetString()));

    g_pane.clear();
    CiScreenDWord none;
    // Without any states nothing is printed although there are rows, and the list of row numbers
    // may be null.
    CiMoxelOleDbEngine::printErrors(none, rows, columns, nullptr);
    EXPECT_TRUE(g_pane.empty());
}
