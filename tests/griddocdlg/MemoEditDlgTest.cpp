// The memo edit dialog: file bytes read as text (mark, UTF-8, ANSI) and as escaped binary text, and
// the dialog shown for real: text saved as UTF-8 and loaded back unchanged, a binary memo loaded,
// saved and pasted from the clipboard, refusals that leave the memo, the name offered after a switch
// of mode. File dialogs are answered by the modal seam with the name they offer.
#include "kvafx.h"
#include "CiMoxelMemoEditDlg.h"
#include "CiMoxelMemoEditDlgIds.h"
#include "ClipboardText.h"
#include "DialogRun.h"
#include "TestSupport.h"

using namespace griddlgtest;
using namespace gridocdlg;

namespace {

using Dlg = CiMoxelMemoEditDlg;

// The ANSI code page differs between systems, so the expected text is worked out at run time and
// not written as a literal. The buffer has one wide character per byte, and the second resize cuts
// it to the count the conversion returns.
std::wstring ansi(const std::string& bytes)
{
    std::wstring wide(bytes.size(), L'\0');
    wide.resize(MultiByteToWideChar(CP_ACP, 0, bytes.data(), (int)bytes.size(), wide.data(), (int)wide.size()));
    return wide;
}

// True for a folder as well as a file, and says nothing about the content. Steps poll it to learn
// that Save has reached the disk; the bytes are compared after the dialog has closed.
bool exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Sets the memo's text as typing would leave it.
void setMemo(const Dlg& dlg, const wchar_t* text)
{
    // Replaces the whole content of the edit control, so nothing of the earlier text is left to be
    // mistaken for a loaded one.
    SetWindowTextW(item(dlg.m_hWnd, IDC_MEMO_TEXT), text);
}

std::wstring memo(const Dlg& dlg)
{
    HWND edit = item(dlg.m_hWnd, IDC_MEMO_TEXT);
    // The reported length leaves out the terminating null, hence the extra character.
    // GetWindowTextW returns the count without it, so "abc" gets a buffer of 4 and is cut back to
    // 3.
    std::wstring text(GetWindowTextLengthW(edit) + 1, L'\0');
    text.resize(GetWindowTextW(edit, text.data(), (int)text.size()));
    return text;
}

// How the dialog opened: its caption and whether Paste Binary is offered.
struct Opening {
    // Copied while the window exists, because the checks run after DoModal has returned and the
    // window is gone by then.
    std::wstring caption;
    bool pasteEnabled = false;
};

// False until the dialog is shown; then fills *opening.
bool opened(const Dlg& dlg, Opening& opening)
{
    // A step that returns false is tried again, so nothing may be read or changed before this test
    // passes.
    if (!shown(dlg))
        return false;
    opening.caption = kvtest::windowText(dlg.m_hWnd);
    opening.pasteEnabled = enabled(dlg.m_hWnd, IDC_MEMO_PASTE_BINARY);
    return true;
}

// The remembered file and mode, as a previous memo dialog left them.
void remember(const std::wstring& path, bool binary)
{
    // Both are static members of the dialog class and outlive any one dialog. Each test here that
    // opens a dialog sets them first, so it does not depend on which test ran before it.
    Dlg::s_strMemoFile = path.c_str();
    Dlg::s_bMemoBinary = binary;
}

// Calls the two static conversions directly, without a window. The order of the cases matters to a
// reader: a mark decides first, then valid UTF-8, and the code page is the last resort.
TEST(MemoEditDlg, FileBytesReadByMarkThenAsUtf8ThenAsAnsi)
{
    // Literals are split before "e" because e is a hex digit and "\x9Fe" would be read as one
    // escape. Byte strings that contain a zero pass their length (3 or 6), since a plain literal
    // would end at the first zero.
    struct Case {
        const char* name;
        std::string bytes;
        bool binary;
        std::wstring text;
    } cases[] = {
        {"plain ASCII", "line 1\r\nline 2", false, L"line 1\r\nline 2"},
        {"UTF-8 after its mark", "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e", false, L"Gr\u00FC\u00DFe"},
        {"UTF-8 without a mark, as Save writes it", "Gr\xC3\xBC\xC3\x9F" "e \xCE\xA9", false, L"Gr\u00FC\u00DFe \u03A9"},
        {"UTF-16 after its mark", std::string("\xFF\xFEG\0\xFC\0", 6), false, L"G\u00FC"},
        {"not UTF-8: the ANSI code page", "Gr\xFC\xDF" "e", false, ansi("Gr\xFC\xDF" "e")},
        {"binary: escaped bytes and brackets", std::string("A\0[", 3), true, L"A[00][5B]"},
    };
    for (const Case& c : cases) {
        // Built with an explicit length so that the zero byte in "A\0[" is kept. In binary mode A
        // stays as it is, the zero becomes [00], and the bracket becomes [5B], because a bare
        // bracket would look like the start of an escape.
        CStringA bytes(c.bytes.data(), (int)c.bytes.size());
        EXPECT_EQ(c.text, Dlg::TextOfBytes(bytes, c.binary).GetString()) << c.name;
    }
    CStringA bytes;
    // The way back from text to bytes. The assertion ends the test on a refusal, as the bytes
    // compared next would then mean nothing.
    ASSERT_TRUE(Dlg::BytesOfText(L"Gr\u00FC\u00DFe", false, bytes));
    EXPECT_EQ(std::string("Gr\xC3\xBC\xC3\x9F" "e"), std::string(bytes.GetString(), bytes.GetLength())) << "no mark";
    ASSERT_TRUE(Dlg::BytesOfText(L"A[00][5B]", true, bytes));
    // The length is passed along here too; without it the comparison would see only "A" and miss
    // the two bytes after it.
    EXPECT_EQ(std::string("A\0[", 3), std::string(bytes.GetString(), bytes.GetLength()));
    // G is not a hex digit, so the escape cannot be turned into a byte and the conversion reports
    // false.
    EXPECT_FALSE(Dlg::BytesOfText(L"[0G]", true, bytes));
}

// Save, overwrite, load, OK: each step waits for the visible result of the step before it, since
// the clicks are posted and take effect later.
TEST(MemoEditDlg, SavedTextLoadsBackAsItWasWritten)
{
    kvtest::TempFolder folder;
    const std::wstring path = folder / L"memo-utf8.txt";
    // The seam accepts the name a file dialog offers, so the remembered path decides where both
    // Save and Load go.
    remember(path, false);
    // Each of these non-ASCII letters takes two bytes in UTF-8. Read back through a single-byte
    // code page they would come out as two characters each, which the comparison would show.
    const wchar_t* original = L"Gr\u00FC\u00DFe \u03A9\r\nzweite Zeile";
    Dlg dlg;
    dlg.m_strText = original;
    Opening opening;
    std::wstring loaded;
    bool editFocused = false;
    // Starts at 1 so that the expected 0 can only come from the edit control's answer.
    DWORD caret = 1;
    // The two further answers accept the file dialogs of Save and Load, in that order.
    INT_PTR result = runShown(
        dlg,
        {
            [&] {
                if (!opened(dlg, opening))
                    return false;
                // GetFocus reports only on the calling thread's windows, so this relies on the
                // step running on the dialog's own thread.
                editFocused = GetFocus() == item(dlg.m_hWnd, IDC_MEMO_TEXT);
                SendMessageW(item(dlg.m_hWnd, IDC_MEMO_TEXT), EM_GETSEL, (WPARAM)&caret, 0);
                expectCaptured(dlg.m_hWnd, L"gridocdlg-memo");
                kvtest::postClick(item(dlg.m_hWnd, IDC_MEMO_SAVE));
                return true;
            },
            [&] {
                if (!exists(path))
                    return false;
                // Without different text in between, the loaded text would equal what is already
                // shown and the next step could not tell that Load had run.
                setMemo(dlg, L"typed over");
                kvtest::postClick(item(dlg.m_hWnd, IDC_MEMO_LOAD));
                return true;
            },
            [&] {
                if (memo(dlg) == L"typed over")
                    return false;
                loaded = memo(dlg);
                kvtest::postClick(item(dlg.m_hWnd, IDOK));
                return true;
            },
        },
        {IDOK, IDOK});
    // Read before Remove, because the texts come from the records the seam keeps.
    std::vector<std::wstring> boxes = boxTexts();
    KvModal::Remove();
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(L"Memo Edit", opening.caption);
    EXPECT_FALSE(opening.pasteEnabled);
    EXPECT_TRUE(editFocused);
    EXPECT_EQ(0u, caret);
    EXPECT_EQ(std::string("Gr\xC3\xBC\xC3\x9F" "e \xCE\xA9\r\nzweite Zeile"), kvtest::readFileBytes(path));
    EXPECT_EQ(original, loaded) << "read back as UTF-8, not as ANSI";
    // OK hands the text in the edit control back to the caller, which here is the loaded one and
    // no longer "typed over".
    EXPECT_EQ(CString(original), dlg.m_strText);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(CString(path.c_str()), Dlg::s_strMemoFile);
    EXPECT_FALSE(Dlg::s_bMemoBinary);
}

TEST(MemoEditDlg, BinaryMemoLoadsSavesAndPastesEscapedBytes)
{
    kvtest::TempFolder folder;
    const std::wstring in = folder / L"in.bin", out = folder / L"out.bin";
    ASSERT_TRUE(kvtest::writeFileBytes(in, std::string("A\0[", 3)));
    // The remembered mode matches the dialog's, so Load is offered in.bin.
    remember(in, true);
    Dlg dlg;
    dlg.m_bBinary = true;
    dlg.m_strCaption = L"Cell B7";
    // Serves twice: it differs from the file's text, so the load can be seen, and it is the
    // caller's value that Cancel must leave alone.
    dlg.m_strText = L"[FF]";
    Opening opening;
    std::wstring loaded, pasted;
    INT_PTR result = runShown(
        dlg,
        {
            [&] {
                if (!opened(dlg, opening))
                    return false;
                kvtest::postClick(item(dlg.m_hWnd, IDC_MEMO_LOAD));
                return true;
            },
            [&] {
                // Load has finished once the starting text is gone.
                if (memo(dlg) == L"[FF]")
                    return false;
                loaded = memo(dlg);
                expectCaptured(dlg.m_hWnd, L"gridocdlg-memo-binary");
                // Changed while the dialog is open, so that Save offers out.bin. The bytes then
                // land in a new file and its existence shows that the save happened.
                Dlg::s_strMemoFile = out.c_str();
                kvtest::postClick(item(dlg.m_hWnd, IDC_MEMO_SAVE));
                return true;
            },
            [&] {
                if (!exists(out))
                    return false;
                // Mixes a lone line feed with a complete pair, so a paste that put a carriage
                // return before every line feed would be caught. The escape [0A] is plain text
                // here and must stay as typed.
                EXPECT_TRUE(kvtest::putClipboardText(L"41[0A]\nB\r\nC"));
                kvtest::postClick(item(dlg.m_hWnd, IDC_MEMO_PASTE_BINARY));
                return true;
            },
            [&] {
                // The paste replaces the whole text, so any difference from the loaded text means
                // it has arrived.
                if (memo(dlg) == loaded)
                    return false;
                pasted = memo(dlg);
                kvtest::postClick(item(dlg.m_hWnd, IDCANCEL));
                return true;
            },
        },
        {IDOK, IDOK});
    KvModal::Remove();
    EXPECT_EQ(IDCANCEL, result);
    // The caller's caption gets a suffix in binary mode. With no caption set, as in the text test,
    // the dialog calls itself "Memo Edit".
    EXPECT_EQ(L"Cell B7 - Binary", opening.caption);
    EXPECT_TRUE(opening.pasteEnabled);
    EXPECT_EQ(L"A[00][5B]", loaded);
    EXPECT_EQ(std::string("A\0[", 3), kvtest::readFileBytes(out));
    // Bare line feeds get their carriage return; a pair already there stays one line break.
    EXPECT_EQ(L"41[0A]\r\nB\r\nC", pasted);
    EXPECT_EQ(CString(L"[FF]"), dlg.m_strText) << "Cancel keeps the caller's text";
    EXPECT_TRUE(Dlg::s_bMemoBinary);
}

// Each case opens its own dialog, presses one button, waits for one message box and then closes
// with OK, which must still work after a refusal.
TEST(MemoEditDlg, RefusalsReportAndLeaveTheMemo)
{
    kvtest::TempFolder folder;
    const std::wstring missing = folder / L"missing.txt", huge = folder / L"huge.txt";
    const std::wstring nowhere = folder / L"no folder\\memo.txt";
    {
        // Sparse: 2 GB that take no room.
        HANDLE file = CreateFileW(huge.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        LARGE_INTEGER size;
        // 0x80000000 is 2147483648, one more than the largest signed 32-bit integer. The expected
        // message shows the same number.
        size.QuadPart = 0x80000000LL;
        ASSERT_TRUE(SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file));
        // The handle was opened without sharing. Left open, it would make the dialog's own attempt
        // to open the file fail, and the case would see the wrong message.
        CloseHandle(file);
    }
    struct Case {
        const char* name;
        bool binary;
        const wchar_t* text;
        int button;
        std::wstring file; // what the file dialog answers
        std::wstring box;
    } cases[] = {
        {"empty text memo", false, L"", IDC_MEMO_SAVE, L"", L"No Data to Write"},
        {"empty binary memo", true, L"", IDC_MEMO_SAVE, L"", L"Could not convert string to binary"},
        {"malformed escape", true, L"A[0G]", IDC_MEMO_SAVE, L"", L"Binary format error."},
        {"save into a missing folder", false, L"kept", IDC_MEMO_SAVE, nowhere,
         L"Could not open " + nowhere + L" (modeWrite)."},
        {"missing file", false, L"kept", IDC_MEMO_LOAD, missing, L"Could not open " + missing + L" (modeRead)."},
        {"2 GB file", false, L"kept", IDC_MEMO_LOAD, huge,
         L"Could not read " + huge + L": the file is too large (2147483648 bytes)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the case's path where the file dialog takes its offered name from, along with the
        // mode of the dialog about to open.
        remember(c.file, c.binary);
        Dlg dlg;
        dlg.m_bBinary = c.binary;
        dlg.m_strText = c.text;
        std::wstring after;
        INT_PTR result = runShown(dlg,
                                  {
                                      [&] {
                                          if (!shown(dlg))
                                              return false;
                                          kvtest::postClick(item(dlg.m_hWnd, c.button));
                                          return true;
                                      },
                                      [&] {
                                          // Counts only boxes since the seam was installed, and
                                          // runShown installs it anew for each case, so an earlier
                                          // case's box does not end the wait.
                                          if (boxTexts().empty())
                                              return false;
                                          after = memo(dlg);
                                          kvtest::postClick(item(dlg.m_hWnd, IDOK));
                                          return true;
                                      },
                                  },
                                  {IDOK});
        std::vector<std::wstring> boxes = boxTexts();
        KvModal::Remove();
        EXPECT_EQ(IDOK, result);
        // Compares the whole list, so a second box would fail the case as surely as a wrong text.
        EXPECT_EQ(std::vector<std::wstring>{c.box}, boxes);
        EXPECT_EQ(c.text, after);
    }
    // A failed load must not leave an empty file behind.
    EXPECT_FALSE(exists(missing));
}

TEST(MemoEditDlg, OtherModeOffersTheDefaultNameEvenAfterASaveUnderAnother)
{
    kvtest::TempFolder folder;
    wchar_t before[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, before);
    // The default name has no folder, so a save under it goes to the current directory. Pointing
    // that at the temporary folder keeps memo.txt out of wherever the tests were started.
    ASSERT_TRUE(SetCurrentDirectoryW(folder.path().c_str()));
    const std::wstring chosen = folder / L"chosen.bin";
    remember(chosen, true);
    // Used once per mode. The only answer besides the dialog itself accepts the file dialog, so
    // the save goes to whichever name is offered.
    auto saveAndClose = [](Dlg& dlg) {
        return runShown(dlg,
                        {
                            [&] {
                                if (!shown(dlg))
                                    return false;
                                kvtest::postClick(item(dlg.m_hWnd, IDC_MEMO_SAVE));
                                return true;
                            },
                            [&] {
                                if (Dlg::s_strMemoFile.IsEmpty() || !exists((LPCWSTR)Dlg::s_strMemoFile))
                                    return false;
                                kvtest::postClick(item(dlg.m_hWnd, IDOK));
                                return true;
                            },
                        },
                        {IDOK});
    };
    // Same mode as remembered, so the offered name is chosen.bin. [41] is one escaped byte, the
    // letter A, which is what the file must hold.
    Dlg binary;
    binary.m_bBinary = true;
    binary.m_strText = L"[41]";
    EXPECT_EQ(IDOK, saveAndClose(binary));
    KvModal::Remove();
    // A text dialog after a binary one: the remembered mode no longer fits, so memo.txt is offered
    // in place of chosen.bin.
    Dlg text;
    text.m_strText = L"abc";
    EXPECT_EQ(IDOK, saveAndClose(text));
    KvModal::Remove();
    // Restored before the temporary folder goes out of scope, because Windows does not remove a
    // directory that is a process's current one.
    SetCurrentDirectoryW(before);
    // Still the first dialog's byte: the text save did not write over it.
    EXPECT_EQ(std::string("A"), kvtest::readFileBytes(chosen));
    EXPECT_EQ(CString(L"memo.txt"), Dlg::s_strMemoFile);
    EXPECT_EQ(std::string("abc"), kvtest::readFileBytes(folder / L"memo.txt"));
}

} // namespace
