// CTime/COleDateTime, profile settings in the registry and the modal seam.
#include "kvafx.h"
#include <gtest/gtest.h>
#include <math.h>
#include <thread>

namespace {

TEST(Time, CTimeFieldsAndFormat)
{
    CTime t(2024, 2, 29, 13, 45, 30);
    EXPECT_EQ(2024, t.GetYear());
    EXPECT_EQ(2, t.GetMonth());
    EXPECT_EQ(29, t.GetDay());
    EXPECT_EQ(13, t.GetHour());
    // Days of the week count from 1 for Sunday, so Thursday is 5.
    EXPECT_EQ(5, t.GetDayOfWeek()); // Thursday
    EXPECT_STREQ(L"2024-02-29 13:45:30", t.Format(L"%Y-%m-%d %H:%M:%S"));
    // The span is 1 day, 2 hours, 3 minutes and 4 seconds: 29 February rolls over to 1 March and
    // 13:45:30 becomes 15:48:34.
    CTime later = t + CTimeSpan(1, 2, 3, 4);
    EXPECT_STREQ(L"2024-03-01 15:48:34", later.Format(L"%Y-%m-%d %H:%M:%S"));
    CTimeSpan span = later - t;
    // 86400 + 2 * 3600 + 3 * 60 + 4 = 93784.
    EXPECT_EQ(93784, span.GetTotalSeconds());
    EXPECT_STREQ(L"1 02:03:04", span.Format(L"%D %H:%M:%S"));
    SYSTEMTIME st;
    ASSERT_TRUE(t.GetAsSystemTime(st));
    EXPECT_EQ(CTime(st), t);
    // MFC throws its exceptions as pointers, so the expected type is a pointer too.
    EXPECT_THROW(CTime(2024, 13, 1, 0, 0, 0), CInvalidArgException*);
    EXPECT_GT(CTime::GetCurrentTime().GetYear(), 2020);
}

TEST(Time, OleDateTimeValuesAndText)
{
    COleDateTime d(2024, 2, 29, 13, 45, 30);
    ASSERT_EQ(COleDateTime::valid, d.GetStatus());
    // The whole part counts days from 30 December 1899 and the fraction is the time of day:
    // 13:45:30 is 49530 seconds, and 49530 / 86400 = 0.57326. The tolerance is about a tenth of a
    // millisecond.
    EXPECT_NEAR(45351.5732638889, d.m_dt, 1e-9);
    EXPECT_EQ(2024, d.GetYear());
    EXPECT_EQ(30, d.GetSecond());
    EXPECT_EQ(5, d.GetDayOfWeek());
    // 31 days of January plus 29 of February.
    EXPECT_EQ(60, d.GetDayOfYear());
    EXPECT_STREQ(L"2024-02-29 13:45:30", d.Format(L"%Y-%m-%d %H:%M:%S"));

    COleDateTime parsed;
    EXPECT_TRUE(parsed.ParseDateTime(L"2024-02-29 13:45:30"));
    EXPECT_EQ(d, parsed);
    // The object held a valid date until now; a failed parse must mark it invalid rather than
    // leave the old status.
    EXPECT_FALSE(parsed.ParseDateTime(L"not a date"));
    EXPECT_EQ(COleDateTime::invalid, parsed.GetStatus());
    COleDateTime bad;
    // 2023 is no leap year. The nonzero result is the invalid status, and formatting such a value
    // gives empty text.
    EXPECT_EQ(1, bad.SetDateTime(2023, 2, 29, 0, 0, 0));
    EXPECT_EQ(COleDateTime::invalid, bad.GetStatus());
    EXPECT_STREQ(L"", bad.Format(L"%Y"));

    // Before 30 December 1899 the day counts down while the time of day counts up.
    COleDateTime early(1899, 12, 29, 6, 0, 0);
    // 29 December is day -1 and 06:00 is a quarter of a day, which is taken away from it: -1 -
    // 0.25.
    EXPECT_DOUBLE_EQ(-1.25, early.m_dt);
    EXPECT_EQ(6, early.GetHour());
    COleDateTime evening(1899, 12, 29, 18, 0, 0);
    COleDateTime morning(1899, 12, 30, 6, 0, 0);
    EXPECT_TRUE(evening < morning);
}

// Reads a value straight from the registry, bypassing the framework.
bool rawValue(const wchar_t* key, const wchar_t* name, DWORD* type, std::wstring* text, DWORD* number)
{
    BYTE buffer[512] = {};
    DWORD size = sizeof(buffer);
    // Takes a value of whatever type and reports that type, so type must not be null. A value
    // larger than the buffer counts as a failure.
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY, type, buffer, &size) != ERROR_SUCCESS) return false;
    // An output is written only when the stored type matches it; otherwise the caller's variable
    // keeps what it had.
    if (*type == REG_SZ && text) *text = reinterpret_cast<wchar_t*>(buffer);
    if (*type == REG_DWORD && number) *number = *reinterpret_cast<DWORD*>(buffer);
    return true;
}

TEST(Profile, DefaultApplicationUsesTheProductKey)
{
    CWinApp* app = AfxGetApp();
    ASSERT_NE(nullptr, app);
    const wchar_t* section = L"KvMfcTest";
    const wchar_t* key = KV_PRODUCT_PROFILE_PATH L"\\KvMfcTest";
    ASSERT_TRUE(app->WriteProfileString(section, L"Text", L"caf\u00E9"));
    ASSERT_TRUE(app->WriteProfileInt(section, L"Number", -7));
    BYTE bytes[] = {0, 1, 0xFE, 0xFF};
    ASSERT_TRUE(app->WriteProfileBinary(section, L"Blob", bytes, sizeof(bytes)));

    DWORD type = 0, number = 0;
    std::wstring text;
    ASSERT_TRUE(rawValue(key, L"Text", &type, &text, nullptr));
    EXPECT_EQ((DWORD)REG_SZ, type);
    EXPECT_EQ(L"caf\u00E9", text);
    ASSERT_TRUE(rawValue(key, L"Number", &type, nullptr, &number));
    EXPECT_EQ((DWORD)REG_DWORD, type);
    // The registry has no signed type here, so -7 is stored as its 32-bit pattern, 2^32 - 7.
    EXPECT_EQ(0xFFFFFFF9u, number);

    EXPECT_STREQ(L"caf\u00E9", app->GetProfileString(section, L"Text"));
    EXPECT_EQ((UINT)-7, app->GetProfileInt(section, L"Number", 0));
    LPBYTE data = nullptr;
    UINT size = 0;
    ASSERT_TRUE(app->GetProfileBinary(section, L"Blob", &data, &size));
    ASSERT_EQ(4u, size);
    EXPECT_EQ(0, memcmp(bytes, data, 4));
    // The framework allocated the block with new[], and the caller owns it.
    delete[] data;

    // Missing or mistyped values give the default.
    EXPECT_STREQ(L"dflt", app->GetProfileString(section, L"Missing", L"dflt"));
    EXPECT_STREQ(L"", app->GetProfileString(section, L"Number"));
    EXPECT_EQ(5u, app->GetProfileInt(section, L"Text", 5));
    // data still holds the address freed above, so the null check after this call shows that a
    // failed read resets the pointer.
    EXPECT_FALSE(app->GetProfileBinary(section, L"Text", &data, &size));
    EXPECT_EQ(nullptr, data);

    // A null value deletes the entry; a null entry name, as below, deletes the whole section with
    // its key.
    ASSERT_TRUE(app->WriteProfileString(section, L"Text", nullptr));
    EXPECT_FALSE(rawValue(key, L"Text", &type, &text, nullptr));
    ASSERT_TRUE(app->WriteProfileString(section, nullptr, nullptr));
    HKEY h;
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &h));
}

TEST(Profile, ProgramApplicationReplacesTheDefault)
{
    CWinApp* before = AfxGetApp();
    {
        // Constructing an application object makes it the current one, and its destruction at the
        // end of this block brings the former one back.
        CWinApp mine(L"KvMfcTestApp");
        EXPECT_EQ(&mine, AfxGetApp());
        mine.SetRegistryKey(L"KvMfcTestVendor");
        ASSERT_TRUE(mine.WriteProfileInt(L"S", L"V", 3));
        DWORD type = 0, number = 0;
        EXPECT_TRUE(rawValue(L"Software\\KvMfcTestVendor\\KvMfcTestApp\\S", L"V", &type, nullptr, &number));
        EXPECT_EQ(3u, number);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\KvMfcTestVendor");
    }
    EXPECT_EQ(before, AfxGetApp());
}

TEST(Modal, ScriptedAnswersAndRecords)
{
    KvModal::Install();
    // Queued answers are used up one per box, so this one serves only the first call.
    KvModal::Push(IDNO);
    EXPECT_EQ(IDNO, AfxMessageBox(L"Overwrite?", MB_YESNO | MB_ICONQUESTION));
    // An empty queue answers the default button, and never blocks.
    EXPECT_EQ(IDNO, AfxMessageBox(L"Second?", MB_YESNO | MB_DEFBUTTON2));
    EXPECT_EQ(IDCANCEL, AfxMessageBox(L"Retry?", MB_RETRYCANCEL | MB_DEFBUTTON2));
    EXPECT_EQ(IDOK, AfxMessageBox(L"Done."));
    // The number is a string resource; the record must hold the loaded text, not the number.
    EXPECT_EQ(IDOK, AfxMessageBox(102, MB_OKCANCEL));
    ASSERT_EQ(5, KvModal::GetCount());
    EXPECT_STREQ(L"Question from the string table", KvModal::GetRecord(4).text);
    KvModalRecord r = KvModal::GetRecord(0);
    EXPECT_EQ(KvModal::kindMessageBox, r.kind);
    EXPECT_STREQ(L"Overwrite?", r.text);
    EXPECT_EQ((UINT)(MB_YESNO | MB_ICONQUESTION), r.flags);
    EXPECT_EQ(IDNO, r.answer);
    EXPECT_STREQ(AfxGetAppName(), r.caption);
    EXPECT_EQ((UINT)MB_OK, KvModal::GetRecord(3).flags);
    KvModal::Remove();

    KvModal::SetBatch(true);
    KvModal::ClearRecords();
    EXPECT_EQ(IDYES, AfxMessageBox(L"Batch question", MB_YESNO));
    EXPECT_EQ(1, KvModal::GetCount());
    KvModal::SetBatch(false);
    // Batch boxes are recorded as well, so the records are emptied for the tests that count them
    // later.
    KvModal::ClearRecords();
}

// The program's answerer decides a batch answer from what was asked; the record keeps the answer
// given, and the test hook's queue is not overruled by it.
int s_nAsked = 0;
// The record arrives with the default button already in its answer. The mask strips icon and
// default-button bits, so a yes/no box is recognised whatever its other flags; other boxes keep
// their default.
int answerNoToQuestions(const KvModalRecord& asked)
{
    s_nAsked++;
    return (asked.flags & MB_TYPEMASK) == MB_YESNO ? IDNO : asked.answer;
}

TEST(Modal, BatchAnswererChoosesTheAnswer)
{
    s_nAsked = 0;
    KvModal::SetBatch(true);
    KvModal::SetBatchAnswerer(answerNoToQuestions);
    KvModal::ClearRecords();
    EXPECT_EQ(IDNO, AfxMessageBox(L"Batch question", MB_YESNO));
    EXPECT_EQ(IDOK, AfxMessageBox(L"Batch note", MB_OKCANCEL));
    ASSERT_EQ(2, KvModal::GetCount());
    EXPECT_EQ(IDNO, KvModal::GetRecord(0).answer);
    EXPECT_EQ(2, s_nAsked);

    // Batch mode and the answerer are still on here: the queued IDYES must win, and the count of 2
    // shows that the answerer was not even asked.
    KvModal::Install();
    KvModal::Push(IDYES);
    EXPECT_EQ(IDYES, AfxMessageBox(L"Scripted question", MB_YESNO));
    EXPECT_EQ(2, s_nAsked);
    KvModal::Remove();

    // Without an answerer, batch mode falls back to the default button, here Yes.
    KvModal::SetBatchAnswerer(nullptr);
    EXPECT_EQ(IDYES, AfxMessageBox(L"Batch question", MB_YESNO));
    KvModal::SetBatch(false);
    KvModal::ClearRecords();
}

TEST(Modal, WithoutTheHookTheRealBoxShows)
{
    ASSERT_FALSE(KvModal::IsInstalled());
    int answer = 0;
    // The real box blocks its caller until it is closed, so it runs on a second thread while this
    // one looks for it.
    std::thread shower([&] { answer = AfxMessageBox(L"A real box", MB_OKCANCEL); });
    HWND box = nullptr;
    // Waits up to 200 * 25 ms, five seconds, for the box to appear.
    for (int i = 0; i < 200 && !box; i++) {
        Sleep(25);
        // #32770 is the window class of system dialogs, and the box's title is the application
        // name.
        box = FindWindowW(L"#32770", AfxGetAppName());
    }
    if (box) PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    // Joining comes before the assertion, because a failed ASSERT leaves the function and
    // destroying a joinable thread ends the process. It also makes answer ready to read.
    shower.join();
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(IDCANCEL, answer);
    EXPECT_EQ(0, KvModal::GetCount());
}

} // namespace
