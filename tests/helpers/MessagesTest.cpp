// Message boxes of iprintf through the framework's modal seam: counting, the sixth box's question and
// suppression; system error texts; the elevation warning.
#include <gtest/gtest.h>
#include "imsg.h"
#include "iwnd.h"
#include "kvafx.h"

namespace {

// Catches the message boxes of a test so that none waits for a user. KvModal records each box and
// answers it, and an answer for a particular box must be pushed before the call that shows it. The
// count and the suppression of iprintf persist between calls, so they are reset on entry, to let a
// test count from its first box, and again on exit. The tests then read the records for text, icon
// and buttons.
struct ModalHook {
    ModalHook()
    {
        KvModal::Install();
        iprintfReset();
    }
    ~ModalHook()
    {
        KvModal::Remove();
        iprintfReset();
    }
};

TEST(Messages, CountsAndSuppressesBoxes)
{
    ModalHook hook;
    // The return value is the length of the formatted text, and "note 1" has 6 characters. These
    // five boxes use up the ones shown without a question.
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(iprintf(L"note %d", i), 6);
    ASSERT_EQ(KvModal::GetCount(), 5);
    EXPECT_EQ(KvModal::GetRecord(0).text, CString(L"note 1"));
    EXPECT_EQ(KvModal::GetRecord(0).flags & (MB_ICONMASK | MB_TYPEMASK), (UINT)(MB_ICONINFORMATION | MB_OK));

    // Answers the sixth box, the one that carries the added question and Yes and No buttons in
    // place of OK.
    KvModal::Push(IDNO);
    iprintf(L"note %s", L"six");
    ASSERT_EQ(KvModal::GetCount(), 6);
    EXPECT_EQ(KvModal::GetRecord(5).text, CString(L"note six\n\nDisplay additional messages?"));
    EXPECT_EQ(KvModal::GetRecord(5).flags & MB_TYPEMASK, (UINT)MB_YESNO);

    iprintf(L"ordinary");
    EXPECT_EQ(KvModal::GetCount(), 6); // dropped after No
    KvModal::Push(IDNO);
    iprintf(L"an Error: %d", 5);     // errors still show, with the error icon
    ASSERT_EQ(KvModal::GetCount(), 7);
    // No argument marks a message as an error; the icon follows from the word in the text.
    EXPECT_EQ(KvModal::GetRecord(6).flags & MB_ICONMASK, (UINT)MB_ICONERROR);
    iprintf(L"another error");
    EXPECT_EQ(KvModal::GetCount(), 7); // No on an error silences everything
    EXPECT_GE(iprintfSuppression(), 2);
}

TEST(Messages, LongTextsAreCut)
{
    ModalHook hook;
    std::wstring big(20000, L'x');
    // The result counts all 20000 characters although the box shows fewer than 10240, so it does
    // not tell whether a text was cut.
    EXPECT_EQ(iprintf(L"%s", big.c_str()), 20000);
    ASSERT_EQ(KvModal::GetCount(), 1);
    EXPECT_LT(KvModal::GetRecord(0).text.GetLength(), 10240);
    EXPECT_EQ(iprintf(nullptr), -1);
}

TEST(Messages, SystemErrorTexts)
{
    ModalHook hook;
    HANDLE file = CreateFileW(L"C:\\no\\such\\file.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_EQ(file, INVALID_HANDLE_VALUE);
    // Read at once, before another system call can replace it. The iprintsyserr call with code 0
    // must then find this same error by itself.
    DWORD code = GetLastError();
    EXPECT_EQ(iprintsyserr(0, false), code);
    ASSERT_EQ(KvModal::GetCount(), 1);
    CString expected;
    expected.Format(L"\nERROR (%x): ", code);
    EXPECT_EQ(KvModal::GetRecord(0).text.Left(expected.GetLength()), expected);
    // With true as the second argument the code is returned and no box appears, so the count stays
    // at 1.
    EXPECT_EQ(iprintsyserr(ERROR_ACCESS_DENIED, true), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_EQ(KvModal::GetCount(), 1);

    EXPECT_FALSE(sComErrorMsg(E_OUTOFMEMORY).IsEmpty());
    // A code without a system text falls back to its number in decimal: 0x2FFFFFFF is 805306367.
    SetLastError(0x2FFFFFFF);
    EXPECT_EQ(sLastErrorMsg(), CString(L"Error: 805306367"));

    // A COM error object of the thread is read (and consumed) by the formatter.
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetSource(const_cast<LPOLESTR>(L"TestSource"));
    create->SetGUID(GUID_NULL);
    create->SetDescription(const_cast<LPOLESTR>(L"it failed"));
    IErrorInfo* info = nullptr;
    create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
    SetErrorInfo(0, info);
    info->Release();
    create->Release();
    wchar_t* text = nullptr;
    iGetErrorInfoText(&text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, L"TestSource it failed");
    // The text comes from the C heap and belongs to the caller. The pointer is set to null
    // afterwards so that the second call can be seen to leave it alone.
    free(text);
    text = nullptr;
    iGetErrorInfoText(&text); // consumed
    EXPECT_EQ(text, nullptr);
}

TEST(Messages, ElevationWarningIsAskedOnce)
{
    ModalHook hook;
    // The answer is remembered between calls, so the test clears it before it starts and again
    // when it ends; otherwise the false from the Yes answer would reach later tests.
    IsUserElevatedReset();
    ASSERT_TRUE(IsRunAsAdmin()); // Wine runs every process elevated
    EXPECT_TRUE(IsUserElevated(false));
    EXPECT_EQ(KvModal::GetCount(), 0);
    // No lets the work go on and the result stays true, but it is not remembered: the next call
    // with true asks again.
    KvModal::Push(IDNO);
    EXPECT_TRUE(IsUserElevated(true));
    ASSERT_EQ(KvModal::GetCount(), 1);
    EXPECT_EQ(KvModal::GetRecord(0).flags & MB_DEFMASK, (UINT)MB_DEFBUTTON2);
    EXPECT_EQ(KvModal::GetRecord(0).text.Left(32), CString(L"Run as Administrator warning: \n\n"));
    // Yes makes the result false and is remembered, so the calls after it return false with no
    // further box, even the one that passes false. The total stays at 2.
    KvModal::Push(IDYES);
    EXPECT_FALSE(IsUserElevated(true));
    EXPECT_FALSE(IsUserElevated(true));
    EXPECT_FALSE(IsUserElevated(false));
    EXPECT_EQ(KvModal::GetCount(), 2);
    IsUserElevatedReset();

    bool admin = false;
    EXPECT_FALSE(iGetUserName(&admin).IsEmpty());
}

} // namespace
