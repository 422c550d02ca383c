// The core library's message output through the manager's results callback, its fallback to the
// modal seam and the log without one, the progress poll, and the text of data-access failures.
#include <gtest/gtest.h>
#include "CiAutomationTracker.h"
#include "CiMoxelAgent.h"
#include "CiMoxelEngine.h"
#include "PrintMessage.h"
#include "iOleDbError.h"
#include <oledb.h>
#include <oledberr.h>
#include <vector>

namespace {

// The OLE DB error-records object (missing from the import libraries).
const CLSID kExtendedErrorInfo = {0xc8b522cf, 0x5cf3, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};

// One call of the results callback. The fields stand in the order of the callback's arguments,
// because the lambda below fills them by position; five of them are bool, so a swapped pair would
// compile without complaint.
struct Line {
    CString text;
    bool status, box, pane, error, log;
};
// The callback captures nothing and therefore reaches its lines through this global. Capture
// empties it at the start of a test.
std::vector<Line> g_lines;

// Gives a test a default manager whose callback records lines. The destructor puts a default
// manager back, not the one found before, so no callback stays installed after the test.
struct Capture {
    Capture()
    {
        g_lines.clear();
        *CiMoxelAgent::GetManager() = CiMoxelAgentManager();
        CiMoxelAgent::GetManager()->m_pfnResults = [](const wchar_t* t, bool s, bool b, bool p, bool e, bool l) {
            g_lines.push_back({t, s, b, p, e, l});
        };
        // Comes before the first line of a test and must add none itself, since the tests count
        // from an empty list. The repeat test also needs a start with no earlier failure
        // remembered.
        PrintError(0, nullptr);
    }
    ~Capture() { *CiMoxelAgent::GetManager() = CiMoxelAgentManager(); }
};

TEST(MessageOutput, PrintMessageForms)
{
    Capture capture;
    // The leading line feed is dropped. The four flags are status, box, pane and log in this
    // order; the error flag is no argument here and arrives as false.
    PrintMessage(L"\nhello", true, false, true, true);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0].text, CString(L"hello"));
    EXPECT_TRUE(g_lines[0].status && !g_lines[0].box && g_lines[0].pane && !g_lines[0].error && g_lines[0].log);
    // An empty text, a null one and both messages sent while the tracker object lives must add
    // nothing, so the count further down is still 1.
    PrintMessage(L"");
    PrintMessage(static_cast<const wchar_t*>(nullptr));
    {
        CiAutomationTracker automation;
        PrintMessage(L"quiet");
        PrintfMessage(L"%d", 1);
    }
    EXPECT_EQ(g_lines.size(), 1u);

    CStringArray lines;
    for (int i = 0; i < 10; ++i) {
        CString s;
        s.Format(L"line %d", i);
        lines.Add(s);
    }
    g_lines.clear();
    // The last argument is the highest index shown, not a count: 2 shows items 0, 1 and 2, and the
    // line with the total makes four.
    PrintMessage(lines, true, false, true, 2);
    ASSERT_EQ(g_lines.size(), 4u);
    EXPECT_EQ(g_lines[2].text, CString(L"line 2"));
    EXPECT_EQ(g_lines[3].text, CString(L"10 total items ..."));
    g_lines.clear();
    // With the box flag the items are joined into one text, so a single box appears in place of
    // one for each item. The limit 1 again lets items 0 and 1 through.
    PrintMessage(lines, true, true, true, 1);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0].text, CString(L"line 0\nline 1\n10 total items ..."));
    EXPECT_TRUE(g_lines[0].box);

    g_lines.clear();
    PrintfMessage(L"%s has %d rows", L"grid", 3);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0].text, CString(L"grid has 3 rows"));
}

TEST(MessageOutput, PrintErrorShowsARepeatedFailureOnce)
{
    Capture capture;
    PrintError(E_ACCESSDENIED, nullptr);
    // The same code again, with no text of its own, adds no line.
    PrintError(E_ACCESSDENIED, nullptr);
    ASSERT_EQ(g_lines.size(), 1u);
    // A failure known by its code alone is not flagged as an error and its text closes with a full
    // stop. With a text from the caller, as below, the same code prints again, word for word and
    // flagged.
    EXPECT_FALSE(g_lines[0].error);
    EXPECT_EQ(g_lines[0].text.Right(1), CString(L"."));
    PrintError(E_ACCESSDENIED, L"Could not open the table.");
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[1].text, CString(L"Could not open the table."));
    EXPECT_TRUE(g_lines[1].error);
    PrintError(nullptr); // forget
    PrintError(E_ACCESSDENIED, nullptr);
    EXPECT_EQ(g_lines.size(), 3u);
    PrintError(L"plain failure");
    ASSERT_EQ(g_lines.size(), 4u);
    EXPECT_TRUE(g_lines[3].error);
    {
        CiAutomationTracker automation; // errors print regardless
        PrintError(L"during automation");
    }
    EXPECT_EQ(g_lines.size(), 5u);
}

TEST(MessageOutput, UserbrkPollsAndCancels)
{
    Capture capture;
    MSG msg;
    // Empties the thread's queue first, because Userbrk looks there for a cancel key and a
    // leftover message could change the result.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        ;
    CiMoxelEngine::Clear(false, false, true);
    // Position 50 with a step of 100 reports nothing. Position 200 does, and its percentage is 200
    // * 100 / 200 = 100, followed by the total of 200 in the format.
    EXPECT_FALSE(Userbrk(50, 100, L"%3d%% of %d rows.", 200, true));
    EXPECT_TRUE(g_lines.empty());
    EXPECT_FALSE(Userbrk(200, 100, L"%3d%% of %d rows.", 200, true));
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0].text, CString(L"100% of 200 rows."));
    EXPECT_TRUE(g_lines[0].status && !g_lines[0].pane);

    // Posted to the thread and not to a window, so the poll has to find the key in the thread's
    // own queue.
    PostThreadMessageW(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(Userbrk(100, 100, nullptr, 200, false));
    EXPECT_EQ(g_lines.back().text, CString(L"Cancelled"));
    EXPECT_TRUE(CiMoxelEngine::m_bCancelled);
    // Drains the queue again, so that the next true can come from the remembered cancel alone and
    // not from a key still waiting.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        ;
    EXPECT_TRUE(Userbrk(-1, 0, nullptr, 0, false)); // the last poll, without looking again
    // An ordinary poll looks again, finds no key and replaces the remembered answer, so the -1
    // call after it returns false too.
    EXPECT_FALSE(Userbrk(7, 0, nullptr, 9, false));
    EXPECT_FALSE(Userbrk(-1, 0, nullptr, 0, false));
    CiMoxelEngine::Clear(false, false, true);
}

// A default manager has no callback, so the text flagged for a box reaches KvModal and the one
// flagged for the log is added to m_asLog.
TEST(MessageOutput, WithoutCallbackGoesToTheSeamAndTheLog)
{
    *CiMoxelAgent::GetManager() = CiMoxelAgentManager();
    KvModal::Install();
    CiMoxelEngine::m_bLoggingMessages = true;
    // The log is static and outlives a test; without this the count of 1 and the index 0 below
    // would depend on what ran before.
    CiMoxelEngine::m_asLog.RemoveAll();
    // The first message has the log flag and no box, the second a box and no log, so each must
    // turn up in exactly one of the two places.
    PrintMessage(L"to the log", true, false, true, true);
    PrintMessage(L"in a box", true, true, true, false);
    EXPECT_EQ(KvModal::GetCount(), 1);
    EXPECT_EQ(KvModal::GetRecord(0).text, CString(L"in a box"));
    ASSERT_EQ(CiMoxelEngine::m_asLog.GetSize(), 1);
    EXPECT_EQ(CiMoxelEngine::m_asLog[0], CString(L"to the log"));
    KvModal::Remove();
    CiMoxelEngine::Clear(false, false, true);
}

// Builds a COM error object and returns it with one reference that the caller must release.
// QueryInterface adds that reference, which is why the creating interface can be released here.
// The casts are needed because the setters take pointers to non-const text.
IErrorInfo* errorObject(const wchar_t* source, const wchar_t* description)
{
    ICreateErrorInfo* create = nullptr;
    EXPECT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetSource(const_cast<LPOLESTR>(source));
    create->SetGUID(GUID_NULL);
    create->SetDescription(const_cast<LPOLESTR>(description));
    IErrorInfo* info = nullptr;
    create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
    create->Release();
    return info;
}

TEST(OleDbError, NamesAndTexts)
{
    EXPECT_STREQ(GetErrorName(0x80070057), "E_INVALIDARG");
    EXPECT_STREQ(GetErrorName(E_OUTOFMEMORY), "E_OUTOFMEMORY");
    EXPECT_STREQ(GetErrorName(S_OK), "S_OK");
    EXPECT_STREQ(GetErrorName(DB_E_NOTABLE), "DB_E_NOTABLE");
    EXPECT_STREQ(GetErrorName(DB_SEC_E_PERMISSIONDENIED), "DB_SEC_E_PERMISSIONDENIED");
    // An unknown code gives a null pointer and not an empty name, so a caller must check before
    // using it; iOleDbError turns the same case into an empty text.
    EXPECT_EQ(GetErrorName(0x8ABC1234), nullptr);

    // Removes any error object left on the thread, since its text would be used in place of the
    // code's name.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(iOleDbError(DB_E_NOTABLE), CString(L"DB_E_NOTABLE."));
    EXPECT_EQ(iOleDbError(0x8ABC1234), CString());

    IErrorInfo* info = errorObject(L"Provider", L"Table missing\r\n");
    SetErrorInfo(0, info);
    // SetErrorInfo holds its own reference, so the local one can go before the text is read.
    info->Release();
    CString text = iOleDbError(DB_E_NOTABLE);
    // Source and description are joined by a blank, the trailing line end is cut off and a full
    // stop is added.
    EXPECT_EQ(text, CString(L"Provider Table missing.")) << (const wchar_t*)text;
    EXPECT_EQ(iOleDbError(DB_E_NOTABLE), CString(L"DB_E_NOTABLE.")); // the record was consumed

    info = errorObject(L"Provider", L"Ends with a stop.");
    SetErrorInfo(0, info);
    info->Release();
    EXPECT_EQ(iOleDbError(DB_E_NOTABLE), CString(L"Provider Ends with a stop.")) << "no second full stop";
}

TEST(OleDbError, ErrorRecordsOfTheThread)
{
    IErrorInfo* info = nullptr;
    // The result is kept because CoUninitialize may follow only a successful call. That includes
    // S_FALSE, which means COM was already initialized on this thread.
    HRESULT hr = CoInitialize(nullptr);
    ASSERT_EQ(CoCreateInstance(kExtendedErrorInfo, nullptr, CLSCTX_INPROC_SERVER, IID_IErrorInfo,
                               reinterpret_cast<void**>(&info)),
              S_OK);
    IErrorRecords* records = nullptr;
    ASSERT_EQ(info->QueryInterface(IID_IErrorRecords, reinterpret_cast<void**>(&records)), S_OK);
    // More than one record brings a count in front of the text: three records give "3 errors: ",
    // the ten characters compared below.
    for (HRESULT code : {DB_E_NOTABLE, DB_E_ERRORSINCOMMAND, E_FAIL}) {
        ERRORINFO record = {};
        record.hrError = code;
        record.dwMinor = 1;
        record.clsid = CLSID_NULL;
        record.iid = IID_IRowset;
        EXPECT_EQ(records->AddErrorRecord(&record, IDENTIFIER_SDK_ERROR, nullptr, nullptr, 0), S_OK);
    }
    records->Release();
    // The records were added through another interface of this same object, so handing over info
    // passes all three to the thread.
    SetErrorInfo(0, info);
    info->Release();
    CString text = iOleDbError(DB_E_NOTABLE);
    EXPECT_EQ(text.Left(10), CString(L"3 errors: ")) << (const wchar_t*)text;
    EXPECT_EQ(text.Right(1), CString(L"."));
    if (SUCCEEDED(hr))
        CoUninitialize();
}

} // namespace
