// The connection dialogs shown for real and driven by posted input: the connection string dialog
// (new, read-only, from a data source, Reset and Test), the test of a string with its answers, and
// the property dialog of a data source, against SQLite and the test servers. No password appears
// in what they show or print unless the password policy keeps it.
#include "korvane.h"
#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelOleDbEngine.h"
#include "DbServers.h"
#include "MoxelDataRes.h"
#include "PrintMessage.h"
#include "ProfileTestApp.h"
#include "iOleDbDataSource.h"
#include "iOleDbError.h"
#include "iOleDbProvider.h"
#include "kvmodal.h"
#include "DlgInput.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "RegisterProvider.h"

using namespace griddlgtest;
using kvtest::DbSource;
using kvtest::Driver;

namespace {

kvtest::ProfileTestApp theApp(L"dataengine-dialogs");

std::vector<std::wstring> s_printed;

void capture(const wchar_t* text, bool, bool, bool, bool, bool)
{
    s_printed.push_back(text ? text : L"");
}

std::string narrow(const std::wstring& s)
{
    return std::string(CW2A(s.c_str(), CP_UTF8));
}

// Everything printed and every box shown, one text.
std::wstring everythingShown()
{
    std::wstring all;
    for (const std::wstring& line : s_printed) all += line + L"\n";
    for (int i = 0; i < KvModal::GetCount(); i++) all += std::wstring(KvModal::GetRecord(i).text.GetString()) + L"\n";
    return all;
}

std::wstring initString(const DbSource& source)
{
    return L"Provider=MSDASQL;Extended Properties=\"" + source.connectString() + L"\"";
}

// A data source of the string, not initialised.
IUnknown* dataSourceOf(const std::wstring& connectString)
{
    IUnknown* ds = nullptr;
    EXPECT_TRUE(iOleDbGetDataSource(&ds, connectString.c_str())) << narrow(gsiOleDbErrorMessage.GetString());
    return ds;
}

// The texts of the message boxes shown, in order.
std::vector<std::wstring> boxes()
{
    std::vector<std::wstring> texts;
    for (int i = 0; i < KvModal::GetCount(); i++)
        if (KvModal::GetRecord(i).kind == KvModal::kindMessageBox) texts.push_back(KvModal::GetRecord(i).text.GetString());
    return texts;
}

struct Seen {
    std::wstring text;
    bool editReadOnly = false;
    bool reset = false;
    bool test = false;
    bool okFocused = false;
};

Seen look(HWND dlg)
{
    Seen seen;
    seen.text = text(dlg, IDC_MOXEL_CONNECTSTR_EDIT);
    seen.editReadOnly = (GetWindowLongW(item(dlg, IDC_MOXEL_CONNECTSTR_EDIT), GWL_STYLE) & ES_READONLY) != 0;
    seen.reset = enabled(dlg, IDC_MOXEL_CONNECTSTR_RESET);
    seen.test = enabled(dlg, IDC_MOXEL_CONNECTSTR_TEST);
    seen.okFocused = GetFocus() == item(dlg, IDOK);
    return seen;
}

class Dialogs : public ::testing::Test {
protected:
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
        savedPolicy = iOleDbProvider::m_fSavePasswords;
        iOleDbProvider::m_fSavePasswords = 0;
    }
    void TearDown() override
    {
        iOleDbProvider::m_fSavePasswords = savedPolicy;
        KvModal::Remove();
        CiMoxelAgent::GetManager()->m_pfnResults = nullptr;
    }
    std::optional<DbSource> source(const std::string& kind)
    {
        auto s = kvtest::dbSource(kind, L"dialogs.db");
        if (s && kind == "sqlite") std::ofstream(std::filesystem::path(s->database), std::ios::binary | std::ios::trunc);
        return s;
    }
    void expectNoPassword(const DbSource& s, const std::wstring& where)
    {
        if (s.password.empty()) return;
        EXPECT_EQ(std::wstring::npos, where.find(s.password)) << "password shown for " << s.kind << ": "
                                                             << narrow(where);
    }
    int savedPolicy = 0;
};

} // namespace

// Opened without a string or data source, and read-only over a string: what may be done, and OK.
TEST_F(Dialogs, ConnectStringNewAndReadOnly)
{
    struct {
        const wchar_t* given;
        bool readOnly;
        const wchar_t* caption;
        const wchar_t* capture;
        bool editReadOnly, test;
    } cases[] = {
        {L"", false, L"Connection String (new)", L"dataengine-connectstr-new", false, true},
        {L"Provider=MSDASQL;DSN=x", true, L"Connection String", L"dataengine-connectstr-readonly", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.caption));
        KvModal::Install();
        KvModal::Push(KvModal::answerShow);
        Seen seen;
        Driver driver({
            [&] {
                HWND dlg = kvtest::findDialog(c.caption);
                if (!dlg) return false;
                seen = look(dlg);
                expectCaptured(dlg, c.capture);
                if (!c.readOnly) kvtest::postTyping(item(dlg, IDC_MOXEL_CONNECTSTR_EDIT), L"DSN=typed");
                return true;
            },
            [&] {
                HWND dlg = kvtest::findDialog(c.caption);
                if (!c.readOnly && text(dlg, IDC_MOXEL_CONNECTSTR_EDIT) != L"DSN=typed") return false;
                kvtest::postClick(item(dlg, IDOK));
                return true;
            },
        });
        CString value = c.given;
        EXPECT_TRUE(CiMoxelOleDbEngine::DlgConnectString(&value, nullptr, c.readOnly)) << narrow(everythingShown());
        ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
        EXPECT_EQ(std::wstring(c.given), seen.text);
        EXPECT_EQ(c.editReadOnly, seen.editReadOnly);
        EXPECT_FALSE(seen.reset) << "no data source, or read-only";
        EXPECT_EQ(c.test, seen.test);
        EXPECT_TRUE(seen.okFocused);
        EXPECT_EQ(std::wstring(c.readOnly ? c.given : L"DSN=typed"), std::wstring(value.GetString()));
    }
    EXPECT_FALSE(CiMoxelOleDbEngine::DlgConnectString(nullptr, nullptr, false));
}

// From a data source: the cleaned string, Reset to the full one, both without the password that the
// policy does not keep; Cancel leaves the caller's string.
TEST_F(Dialogs, ConnectStringFromDataSourceKeepsPasswordsOut)
{
    for (const std::string& kind : kvtest::dbKinds()) {
        SCOPED_TRACE(kind);
        auto s = source(kind);
        ASSERT_TRUE(s);
        IUnknown* ds = dataSourceOf(initString(*s));
        ASSERT_TRUE(ds);
        iOleDbProvider::Set(ds, nullptr);
        KvModal::Install();
        KvModal::Push(KvModal::answerShow);
        Seen opened;
        std::wstring afterReset;
        Driver driver({
            [&] {
                HWND dlg = kvtest::findDialog(L"Connection String (new)");
                if (!dlg) return false;
                opened = look(dlg);
                if (kind == "pg") expectCaptured(dlg, L"dataengine-connectstr-source");
                SetWindowTextW(item(dlg, IDC_MOXEL_CONNECTSTR_EDIT), L"changed");
                kvtest::postClick(item(dlg, IDC_MOXEL_CONNECTSTR_RESET));
                return true;
            },
            [&] {
                HWND dlg = kvtest::findDialog(L"Connection String (new)");
                afterReset = text(dlg, IDC_MOXEL_CONNECTSTR_EDIT); // the posted click came first
                kvtest::postClick(item(dlg, IDCANCEL));
                return true;
            },
        });
        CString value;
        EXPECT_FALSE(CiMoxelOleDbEngine::DlgConnectString(&value, ds, false));
        ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
        EXPECT_TRUE(value.IsEmpty());
        EXPECT_TRUE(opened.reset);
        EXPECT_NE(std::wstring::npos, opened.text.find(L"MSDASQL")) << narrow(opened.text);
        EXPECT_NE(std::wstring::npos, afterReset.find(L"MSDASQL")) << narrow(afterReset);
        expectNoPassword(*s, opened.text);
        expectNoPassword(*s, afterReset);
        ds->Release();
    }
}

// The policy that keeps passwords shows them (the dialog hides nothing the user chose to keep).
TEST_F(Dialogs, ConnectStringShowsPasswordWhenPolicyKeepsIt)
{
    auto s = source("pg");
    ASSERT_TRUE(s);
    ASSERT_FALSE(s->password.empty());
    iOleDbProvider::m_fSavePasswords = 2;
    IUnknown* ds = dataSourceOf(initString(*s));
    ASSERT_TRUE(ds);
    KvModal::Push(KvModal::answerShow);
    std::wstring shownText;
    Driver driver({
        [&] {
            HWND dlg = kvtest::findDialog(L"Connection String");
            if (!dlg) return false;
            kvtest::postClick(item(dlg, IDC_MOXEL_CONNECTSTR_RESET));
            return true;
        },
        [&] {
            HWND dlg = kvtest::findDialog(L"Connection String");
            shownText = text(dlg, IDC_MOXEL_CONNECTSTR_EDIT);
            if (shownText.find(s->password) == std::wstring::npos) return false;
            kvtest::postClick(item(dlg, IDOK));
            return true;
        },
    });
    CString value = L"Provider=MSDASQL";
    EXPECT_TRUE(CiMoxelOleDbEngine::DlgConnectString(&value, ds, false));
    EXPECT_FALSE(driver.timedOut()) << narrow(shownText);
    ds->Release();
}

// Testing strings: one that cannot make a data source, one that cannot connect, and good ones whose
// completed string is offered (No keeps the tested string, Yes takes the offered one).
TEST_F(Dialogs, ConnectStringTestAnswers)
{
    CString result;
    EXPECT_FALSE(CiMoxelOleDbEngine::DlgConnectStringTest(L"Provider=MSDASQL;Extended Properties=\"DSN=x", &result,
                                                          nullptr));
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(0u, boxes().back().find(L"Could not Connect using:\n\n"));

    for (const std::string& kind : kvtest::dbKinds()) {
        SCOPED_TRACE(kind);
        auto s = source(kind);
        ASSERT_TRUE(s);
        const CString tested = initString(*s).c_str();
        for (int answer : {IDNO, IDYES}) {
            KvModal::Install();
            KvModal::Push(answer);
            CString got;
            EXPECT_TRUE(CiMoxelOleDbEngine::DlgConnectStringTest(tested, &got, nullptr)) << narrow(everythingShown());
            const std::vector<std::wstring> shownBoxes = boxes();
            ASSERT_FALSE(shownBoxes.empty());
            const std::wstring& box = shownBoxes.back();
            EXPECT_EQ(0u, box.find(L"Initialization successful.")) << narrow(box);
            expectNoPassword(*s, everythingShown());
            if (box.find(L"Would you prefer") == std::wstring::npos) {
                EXPECT_EQ(tested, got) << "same string: nothing offered";
                continue;
            }
            if (answer == IDNO) EXPECT_EQ(tested, got);
            else {
                EXPECT_NE(tested, got);
                EXPECT_NE(std::wstring::npos, box.find(got.GetString())) << "the offered string is taken";
            }
        }
    }

    auto pg = source("pg");
    ASSERT_TRUE(pg);
    DbSource stopped = *pg;
    stopped.port = L"1"; // nothing listens there
    KvModal::Install();
    CString got;
    EXPECT_FALSE(CiMoxelOleDbEngine::DlgConnectStringTest(initString(stopped).c_str(), &got, nullptr));
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(0u, boxes().back().find(L"Could not Initialize using:\n\n")) << narrow(boxes().back());
    expectNoPassword(*pg, everythingShown());
}

// Test inside the dialog puts the chosen string back into the edit.
TEST_F(Dialogs, ConnectStringTestButton)
{
    auto s = source("sqlite");
    ASSERT_TRUE(s);
    KvModal::Push(KvModal::answerShow);
    KvModal::Push(IDNO); // a completed string is not taken
    std::wstring afterTest;
    Driver driver({
        [&] {
            HWND dlg = kvtest::findDialog(L"Connection String");
            if (!dlg) return false;
            kvtest::postClick(item(dlg, IDC_MOXEL_CONNECTSTR_TEST));
            return true;
        },
        [&] {
            if (boxes().empty()) return false;
            HWND dlg = kvtest::findDialog(L"Connection String");
            afterTest = text(dlg, IDC_MOXEL_CONNECTSTR_EDIT);
            kvtest::postClick(item(dlg, IDOK));
            return true;
        },
    });
    CString value = initString(*s).c_str();
    const CString tested = value;
    EXPECT_TRUE(CiMoxelOleDbEngine::DlgConnectString(&value, nullptr, false));
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(0u, boxes().back().find(L"Initialization successful.")) << narrow(boxes().back());
    EXPECT_EQ(std::wstring(tested.GetString()), afterTest);
    EXPECT_EQ(tested, value);
}

// The property dialog: an initialised source shows no dialog and prints its string without the
// password; an ODBC source goes to the driver's prompt, which no driver here can show: refused with
// the reason printed, the source left uninitialised.
TEST_F(Dialogs, PropertiesOfDataSource)
{
    for (const std::string& kind : kvtest::dbKinds()) {
        SCOPED_TRACE(kind);
        auto s = source(kind);
        ASSERT_TRUE(s);
        IUnknown* ds = nullptr;
        long result = 0;
        ASSERT_TRUE(CiMoxelOleDbEngine::InitDataSource(&ds, initString(*s).c_str(), nullptr,
                                                       CiMoxelOleDbEngine::showNever, &result, nullptr));
        CString changed = L"unchanged";
        EXPECT_FALSE(CiMoxelOleDbEngine::DlgPropertiesDataSource(ds, &changed, nullptr));
        EXPECT_EQ(CString(L"unchanged"), changed);
        EXPECT_NE(std::wstring::npos, everythingShown().find(L"MSDASQL")) << "the string is printed";
        expectNoPassword(*s, everythingShown());
        ds->Release();

        s_printed.clear();
        KvModal::Install();
        ds = dataSourceOf(initString(*s));
        ASSERT_TRUE(ds);
        // No driver here has a connection dialog: the prompt is refused and the user is told why,
        // rather than the string being taken as if it had been shown.
        EXPECT_FALSE(CiMoxelOleDbEngine::DlgPropertiesDataSource(ds, &changed, nullptr));
        EXPECT_EQ(CString(L"unchanged"), changed);
        EXPECT_NE(std::wstring::npos, everythingShown().find(L"No connection dialog exists for the ODBC driver"))
            << narrow(everythingShown());
        EXPECT_FALSE(CiMoxelOleDbEngine::IsInitialized(ds));
        expectNoPassword(*s, everythingShown());
        ds->Release();
    }
}
