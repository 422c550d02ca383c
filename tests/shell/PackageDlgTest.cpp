// The Create Package and Open Package dialogs shown for real under the modal seam: files listed
// and the package written; header shown, checksum checked, key asked, existing files listed,
// members unpacked and the startup file queued. Each saves a capture.
#include "PackageTestSupport.h"

#include <CiMoxelPackageDlg.h>
#include <CiMoxelPackageDlgIds.h>
#include <CiMoxelPackageOpenDlg.h>
#include <DlgInput.h>
#include <Driver.h>
#include <MessageCapture.h>
#include <TestSupport.h>
#include <WindowCapture.h>
#include <gtest/gtest.h>

using kvtest::Driver;
using kvtest::TempFolder;
using namespace pkgtest;

namespace {

using griddlgtest::enabled;
using griddlgtest::expectCaptured;
using griddlgtest::item;

// LB_GETCOUNT is asked of the control itself, so the tests see what the list shows and not what
// the dialog's arrays hold.
int listCount(HWND dlg)
{
    return static_cast<int>(SendMessageW(item(dlg, IDC_PACKAGE_LIST), LB_GETCOUNT, 0, 0));
}

// With no record yet this returns an empty string, so a comparison fails as an ordinary mismatch
// and index -1 is never asked for.
std::wstring lastRecordText()
{
    int n = KvModal::GetCount();
    return n ? std::wstring(KvModal::GetRecord(n - 1).text.GetString()) : std::wstring();
}

// The callbacks are free functions without state of their own, so what they record lives here and
// outlasts a single test. A test that checks this list clears it first.
std::vector<std::wstring> queued;
bool queueStartup(const wchar_t* path)
{
    queued.push_back(path);
    return true;
}
// Full path of the one document that counts as open; empty means that none is.
std::wstring openDocument;
// Compares without regard to letter case, as Windows does with file names. The check for an empty
// openDocument keeps an empty path from matching "nothing open".
bool findOpen(const wchar_t* path)
{
    return !openDocument.empty() && _wcsicmp(path, openDocument.c_str()) == 0;
}
// The program's answers as this test gives them to the dialog.
CiMoxelPackageOpenDlg::Host testHost()
{
    CiMoxelPackageOpenDlg::Host host;
    host.findOpenDocument = &findOpen;
    host.queueStartupFile = &queueStartup;
    return host;
}

// A package of these members written by the Create Package path itself (through WritePackage with
// the dialog's checksum), with an optional key.
std::wstring makePackage(const TempFolder& dir, const std::vector<std::pair<std::wstring, std::string>>& members,
                         const char* key)
{
    // The members get a folder of their own, which keeps them apart from made.qvz and from the
    // output folder that the tests create beside it. The result is not looked at: if the folder is
    // absent, the writes below fail and say so.
    CreateDirectoryW((dir / L"src").c_str(), nullptr);
    CStringArray paths;
    CiMoxelPackageChecksum sum;
    uint32_t total = 0;
    for (const auto& m : members) {
        std::wstring path = dir / (L"src\\" + m.first);
        // EXPECT and not ASSERT, because a fatal gtest assertion needs a function returning void
        // and this one returns the path.
        EXPECT_TRUE(kvtest::writeFileBytes(path, m.second));
        paths.Add(path.c_str());
        // The names enter the sum without their folder, in list order, followed by the key, the
        // second text, the stamp and the byte total. The Open dialog checks the stored value, so
        // the key and stamp summed here must be the same ones handed to WritePackage below.
        sum.AddText(m.first.c_str());
        total += static_cast<uint32_t>(m.second.size());
    }
    sum.AddText(CStringA(key));
    sum.AddText(CStringA());
    sum.AddText(CStringA("2026-12-14 12:00:00"));
    sum.AddTotal(total);
    std::wstring package = dir / L"made.qvz";
    // The startup argument is empty, so a test that expects a startup file from such a package
    // relies on the Open dialog to pick one out of the member names.
    EXPECT_TRUE(WritePackage(package.c_str(), paths, L"", key, "", "2026-12-14 12:00:00", sum.Value()));
    return package;
}

} // namespace

// DoModal does not return until the dialog closes, so everything done to the dialog happens in the
// driver's steps. A step that returns false is tried again, and one that returns true hands over
// to the next. Values are only noted inside the steps and compared after DoModal.
TEST(PackageDialogs, CreateListsTheFilesAndWritesThePackage)
{
    TempFolder dir;
    std::vector<std::wstring> files = {dir / L"plan.kvg", dir / L"macro.vbs", dir / L"data.csv"};
    std::vector<std::string> contents = {textBytes(70000), "MsgBox 1\r\n", "a,b\r\n1,2\r\n"};
    for (size_t i = 0; i < files.size(); ++i)
        ASSERT_TRUE(kvtest::writeFileBytes(files[i], contents[i]));

    kvtest::MessageCapture capture;
    CiMoxelPackageDlg dlg;
    for (const std::wstring& f : files)
        dlg.m_aFiles.Add(f.c_str());
    // Answers are used up in the order in which windows come up. The first belongs to the dialog
    // itself and lets it really run; those after it answer the message boxes. The records follow
    // the same order, so record 0 is the dialog.
    KvModal::Push(KvModal::answerShow);
    KvModal::Push(IDOK); // " created."
    int count = 0;
    std::wstring packagePath, startupButton;
    // Each flag starts at the opposite of what is expected below, so a step that never reads its
    // button cannot pass unnoticed.
    bool createAtFirst = false, createWithEmptyKey = true, createWithKey = false, removeAtFirst = true;
    Driver driver({
        [&] {
            HWND h = kvtest::findDialog(L"Create Package");
            if (!h) return false;
            count = listCount(h);
            packagePath = kvtest::windowText(item(h, IDC_PACKAGE_PATH));
            createAtFirst = enabled(h, IDC_PACKAGE_CREATE);
            removeAtFirst = enabled(h, IDC_PACKAGE_REMOVE);
            // Select the snapshot and make it the startup file.
            SendMessageW(item(h, IDC_PACKAGE_LIST), LB_SETCURSEL, 0, 0);
            // LB_SETCURSEL sent from code raises no LBN_SELCHANGE, so the notification is posted
            // by hand. Without it the dialog would not learn of the selection. It is posted ahead
            // of the clicks so that the selection is handled before Set Startup acts on it.
            PostMessageW(h, WM_COMMAND, MAKEWPARAM(IDC_PACKAGE_LIST, LBN_SELCHANGE), (LPARAM)item(h, IDC_PACKAGE_LIST));
            kvtest::postClick(item(h, IDC_PACKAGE_SET_STARTUP));
            kvtest::postClick(item(h, IDC_PACKAGE_KEY_CHECK));
            return true;
        },
        [&] {
            HWND h = kvtest::findDialog(L"Create Package");
            // The check box was clicked last in the step before, so once it shows as checked the
            // selection and the startup click have been handled too, and the button text read
            // below is up to date.
            if (!h || IsDlgButtonChecked(h, IDC_PACKAGE_KEY_CHECK) != BST_CHECKED) return false;
            createWithEmptyKey = enabled(h, IDC_PACKAGE_CREATE);
            startupButton = kvtest::windowText(item(h, IDC_PACKAGE_SET_STARTUP));
            kvtest::postTyping(item(h, IDC_PACKAGE_KEY), L"Blue7");
            return true;
        },
        [&] {
            HWND h = kvtest::findDialog(L"Create Package");
            // Typed letters arrive one by one through the message queue. Waiting for the whole
            // text keeps a half-typed key such as "Blu" out of the package.
            if (!h || kvtest::windowText(item(h, IDC_PACKAGE_KEY)) != L"Blue7") return false;
            createWithKey = enabled(h, IDC_PACKAGE_CREATE);
            expectCaptured(h, L"package-create");
            kvtest::postClick(item(h, IDC_PACKAGE_CREATE));
            return true;
        },
    });
    INT_PTR result = dlg.DoModal();
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(3, count);
    // The proposed path is that of plan.kvg with the extension replaced, in the same folder.
    EXPECT_EQ(dir / L"plan.qvz", packagePath);
    EXPECT_TRUE(createAtFirst);
    EXPECT_FALSE(removeAtFirst) << "nothing selected yet";
    EXPECT_FALSE(createWithEmptyKey) << "a checked key must not be empty";
    EXPECT_EQ(L"Clear", startupButton);
    EXPECT_TRUE(createWithKey);
    EXPECT_EQ(dir / L"plan.qvz" + L" created.", lastRecordText());

    PackageRead read;
    ASSERT_TRUE(read.from(dir / L"plan.qvz"));
    EXPECT_EQ(3, read.names.GetSize());
    EXPECT_EQ(L"plan.kvg", std::wstring(read.startup.GetString()));
    EXPECT_EQ("Blue7", std::string(read.key.GetString()));
    // The dialog makes the stamp while it runs, so there is no fixed text to expect; the file has
    // to carry the one the dialog kept.
    EXPECT_EQ(std::string(CW2A(dlg.m_strStamp.GetString())), std::string(read.stamp.GetString()));
    Header h;
    // The names and the key are the expected ones and not those read back, so the checksum is
    // worked out apart from most of the file. No startup file is set here although the package has
    // one: the checksum does not cover it.
    h.names = {L"plan.kvg", L"macro.vbs", L"data.csv"};
    h.key = "Blue7";
    h.stamp = read.stamp.GetString();
    EXPECT_EQ(checksumOf(h, read.total), read.checksum);
}

// The proposed path comes from empty.txt and is empty.qvz, which is also the second file in the
// list. Create would then have to read the file it is writing, so it stays disabled until that
// entry is removed. The empty file is refused only after Create is clicked.
TEST(PackageDialogs, CreateRefusesTheListedPackageAndAnEmptyFile)
{
    TempFolder dir;
    std::wstring empty = dir / L"empty.txt", package = dir / L"empty.qvz";
    ASSERT_TRUE(kvtest::writeFileBytes(empty, ""));
    ASSERT_TRUE(kvtest::writeFileBytes(package, "old"));
    kvtest::MessageCapture capture;
    CiMoxelPackageDlg dlg;
    dlg.m_aFiles.Add(empty.c_str());
    dlg.m_aFiles.Add(package.c_str());
    KvModal::Push(KvModal::answerShow);
    KvModal::Push(IDYES); // "Overwrite ...?"
    KvModal::Push(IDOK);  // the empty file
    bool createWhenListed = true;
    Driver driver({
        [&] {
            HWND h = kvtest::findDialog(L"Create Package");
            if (!h) return false;
            createWhenListed = enabled(h, IDC_PACKAGE_CREATE);
            // The list keeps the order of m_aFiles, so index 1 is the package. As above, the
            // selection made from code needs its notification posted by hand.
            SendMessageW(item(h, IDC_PACKAGE_LIST), LB_SETCURSEL, 1, 0);
            PostMessageW(h, WM_COMMAND, MAKEWPARAM(IDC_PACKAGE_LIST, LBN_SELCHANGE), (LPARAM)item(h, IDC_PACKAGE_LIST));
            kvtest::postClick(item(h, IDC_PACKAGE_REMOVE));
            return true;
        },
        [&] {
            HWND h = kvtest::findDialog(L"Create Package");
            // Both conditions matter: the entry must be gone and Create enabled again, since a
            // click on a disabled button does nothing.
            if (!h || listCount(h) != 1 || !enabled(h, IDC_PACKAGE_CREATE)) return false;
            expectCaptured(h, L"package-create-refused");
            kvtest::postClick(item(h, IDC_PACKAGE_CREATE));
            return true;
        },
        [&] {
            // Record 0 is the dialog and record 1 the overwrite question, so a count of two shows
            // that Create got as far as asking. A refusal leaves the dialog up, and it has to be
            // cancelled for DoModal to return.
            if (KvModal::GetCount() < 2) return false;
            HWND h = kvtest::findDialog(L"Create Package");
            if (h) PostMessageW(h, WM_COMMAND, IDCANCEL, 0);
            return true;
        },
    });
    INT_PTR result = dlg.DoModal();
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_FALSE(createWhenListed) << "the package file itself is listed";
    ASSERT_GE(KvModal::GetCount(), 3);
    EXPECT_EQ(L"Overwrite " + package + L"?", std::wstring(KvModal::GetRecord(1).text.GetString()));
    EXPECT_EQ(L"Cannot create package. A file is empty or cannot be read: " + empty + L".",
              std::wstring(KvModal::GetRecord(2).text.GetString()));
    // Yes was answered to the overwrite question, yet the old bytes are still there: a refused
    // member must leave the earlier package as it was.
    EXPECT_EQ("old", kvtest::readFileBytes(package));
}

TEST(PackageDialogs, OpenChecksTheKeyListsExistingFilesUnpacksAndQueuesTheSnapshot)
{
    TempFolder dir;
    // 40 members, the snapshot among them; all but the last two already exist in the output folder.
    std::vector<std::pair<std::wstring, std::string>> members;
    // Gives part00.txt to part38.txt. With the snapshot put in at index 5 below that makes 40
    // members, and part05.txt moves to index 6.
    for (int i = 0; i < 39; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"part%02d.txt", i);
        members.push_back({name, "member " + std::to_string(i) + "\r\n"});
    }
    // The extension is in capitals and makePackage names no startup file, so the dialog must find
    // the snapshot by itself and without regard to case.
    members.insert(members.begin() + 5, {L"Site.KVG", textBytes(60000)});
    std::wstring package = makePackage(dir, members, "Blue7");
    std::wstring out = dir / L"out";
    CreateDirectoryW(out.c_str(), nullptr);
    // Written as i + 2 < size, the loop covers indexes 0 to 37, which are 38 files including
    // Site.KVG. Only part37.txt and part38.txt are new to the folder.
    for (size_t i = 0; i + 2 < members.size(); ++i)
        ASSERT_TRUE(kvtest::writeFileBytes(out + L"\\" + members[i].first, "stale"));

    kvtest::MessageCapture capture;
    queued.clear();
    openDocument.clear();
    // The output folder is a static member shared by all Open dialogs, so each test sets its own
    // before showing one.
    CiMoxelPackageOpenDlg::s_strOutputFolder = out.c_str();
    CiMoxelPackageOpenDlg dlg(testHost());
    dlg.m_strPackage = package.c_str();
    KvModal::Push(KvModal::answerShow);
    KvModal::Push(IDOK);  // "Key does not match."
    KvModal::Push(IDYES); // "Existing files: ..."
    int count = 0;
    std::wstring startup;
    bool openAtFirst = true, keyEditOn = false, openCheck = false;
    Driver driver({
        [&] {
            HWND h = kvtest::findDialog(L"Open Package");
            if (!h) return false;
            count = listCount(h);
            startup = kvtest::windowText(item(h, IDC_PACKAGE_STARTUP));
            // OK stays disabled while the package has a key and the key field is empty.
            openAtFirst = enabled(h, IDOK);
            keyEditOn = enabled(h, IDC_PACKAGE_KEY);
            openCheck = IsDlgButtonChecked(h, IDC_PACKAGE_OPEN_CHECK) == BST_CHECKED;
            kvtest::postTyping(item(h, IDC_PACKAGE_KEY), L"Red");
            return true;
        },
        [&] {
            HWND h = kvtest::findDialog(L"Open Package");
            // A wrong key is enough to enable OK; whether it matches is found out only at the
            // click.
            if (!h || !enabled(h, IDOK)) return false;
            expectCaptured(h, L"package-open");
            kvtest::postClick(item(h, IDOK));
            return true;
        },
        [&] {
            // Two records are the dialog and "Key does not match.", so the wrong key has been
            // turned down and the dialog is still there for another try.
            if (KvModal::GetCount() < 2) return false;
            HWND h = kvtest::findDialog(L"Open Package");
            if (!h) return false;
            kvtest::postTyping(item(h, IDC_PACKAGE_KEY), L"bLUE7"); // letter case does not count
            return true;
        },
        [&] {
            HWND h = kvtest::findDialog(L"Open Package");
            // The field must hold exactly the new key. Were "Red" still in front of it, the step
            // would wait until the driver gives up.
            if (!h || kvtest::windowText(item(h, IDC_PACKAGE_KEY)) != L"bLUE7") return false;
            kvtest::postClick(item(h, IDOK));
            return true;
        },
    });
    INT_PTR result = dlg.DoModal();
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(40, count);
    EXPECT_EQ(L"Site.KVG", startup) << "the snapshot becomes the startup file";
    EXPECT_FALSE(openAtFirst) << "the key is still missing";
    EXPECT_TRUE(keyEditOn);
    EXPECT_TRUE(openCheck);
    // The records are the dialog, the key message and the question about existing files. Stopping
    // here on another count keeps the reads below in range.
    ASSERT_EQ(3, KvModal::GetCount());
    EXPECT_EQ(L"Key does not match.", std::wstring(KvModal::GetRecord(1).text.GetString()));
    std::wstring question = KvModal::GetRecord(2).text.GetString();
    EXPECT_EQ(0u, question.find(L"Existing files:\n\n" + out + L"\\part00.txt\n"));
    // Of the 38 existing files the question lists 32. These are part00 to part04, Site.KVG and
    // part05 to part30, that is 5 + 1 + 26, which leaves 38 - 32 = 6 to be counted.
    EXPECT_NE(std::wstring::npos, question.find(out + L"\\part30.txt\n... and 6 more\n\nOverwrite?"))
        << CW2A(question.c_str()).operator LPSTR();
    // Comparing inside EXPECT_TRUE makes a failure print the member's name and not up to 60000
    // bytes of content.
    for (const auto& m : members)
        EXPECT_TRUE(kvtest::readFileBytes(out + L"\\" + m.first) == m.second) << CW2A(m.first.c_str()).operator LPSTR();
    EXPECT_EQ(members.size(), filesIn(out + L"\\").size()) << "no replaced file is left beside the members";
    // Exactly one entry, with the full path in the output folder: the startup file is queued once
    // and from where it was unpacked.
    EXPECT_EQ(std::vector<std::wstring>{out + L"\\Site.KVG"}, queued);
}

TEST(PackageDialogs, OpenRefusesACorruptChecksumAndAnOpenDestination)
{
    TempFolder dir;
    std::wstring package = makePackage(dir, {{L"a.txt", "alpha"}, {L"b.txt", "beta"}}, "");
    std::wstring out = dir / L"out";
    CreateDirectoryW(out.c_str(), nullptr);
    CiMoxelPackageOpenDlg::s_strOutputFolder = out.c_str();

    // One changed letter of a member name breaks the checksum: the dialog closes, nothing is written.
    std::string bytes = kvtest::readFileBytes(package);
    size_t at = bytes.find("b.txt");
    ASSERT_NE(std::string::npos, at);
    std::string changed = bytes;
    // The name becomes c.txt, still a plain file name of the same length, so nothing but the
    // checksum can object to it.
    changed[at] = 'c';
    std::wstring corrupt = dir / L"corrupt.qvz";
    ASSERT_TRUE(kvtest::writeFileBytes(corrupt, changed));
    {
        kvtest::MessageCapture capture;
        CiMoxelPackageOpenDlg dlg(testHost());
        dlg.m_strPackage = corrupt.c_str();
        KvModal::Push(KvModal::answerShow);
        // No driver is needed, since the dialog ends by itself with IDCANCEL when the checksum
        // fails.
        EXPECT_EQ(IDCANCEL, dlg.DoModal());
        EXPECT_EQ(L"Cannot open Package: the package file is corrupt (checksum).", lastRecordText());
        EXPECT_TRUE(filesIn(out + L"\\").empty());
    }

    // A destination open as a document keeps the dialog open; without the lookup it cannot go on.
    {
        kvtest::MessageCapture capture;
        // The open document is the second member. The first, a.txt, has a free destination, so the
        // empty folder checked below shows that all destinations are looked at before anything is
        // written.
        openDocument = out + L"\\b.txt";
        CiMoxelPackageOpenDlg dlg(testHost());
        dlg.m_strPackage = package.c_str();
        KvModal::Push(KvModal::answerShow);
        KvModal::Push(IDOK);
        KvModal::Push(IDOK);
        bool keyEditOn = true;
        Driver driver({
            [&] {
                HWND h = kvtest::findDialog(L"Open Package");
                if (!h) return false;
                keyEditOn = enabled(h, IDC_PACKAGE_KEY);
                expectCaptured(h, L"package-open-nokey");
                kvtest::postClick(item(h, IDOK));
                return true;
            },
            [&] {
                if (KvModal::GetCount() < 2) return false;
                // The lookup is taken away while the dialog is running, so the next click on OK
                // meets a host that cannot answer. The dialog must then refuse and not take the
                // silence for "not open".
                dlg.m_host.findOpenDocument = nullptr;
                kvtest::postClick(item(kvtest::findDialog(L"Open Package"), IDOK));
                return true;
            },
            [&] {
                if (KvModal::GetCount() < 3) return false;
                PostMessageW(kvtest::findDialog(L"Open Package"), WM_COMMAND, IDCANCEL, 0);
                return true;
            },
        });
        EXPECT_EQ(IDCANCEL, dlg.DoModal());
        ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
        EXPECT_FALSE(keyEditOn) << "a package without a key asks for none";
        ASSERT_EQ(3, KvModal::GetCount());
        EXPECT_EQ(openDocument + L" is already open.  Please choose another output directory.",
                  std::wstring(KvModal::GetRecord(1).text.GetString()));
        EXPECT_NE(-1, KvModal::GetRecord(2).text.Find(L"open documents"));
        EXPECT_TRUE(filesIn(out + L"\\").empty());
        // Left set, this path would still count as open in tests that run later in the same
        // process.
        openDocument.clear();
    }
}

// Calls the static function that words the question, so no dialog is shown. The counts sit on both
// sides of the limit of 32: at 32 all names are listed with no remainder line, and at 33 the line
// says 33 - 32 = 1 more.
TEST(PackageDialogs, ExistingFilesListShowsThirtyTwoThenCountsTheRest)
{
    const struct {
        int existing;
        const wchar_t* tail;
    } cases[] = {{1, L"f0\n\nOverwrite?"}, {32, L"f31\n\nOverwrite?"}, {33, L"f31\n... and 1 more\n\nOverwrite?"},
                 {40, L"f31\n... and 8 more\n\nOverwrite?"}};
    for (const auto& c : cases) {
        CStringArray names;
        for (int i = 0; i < c.existing; ++i) {
            CString n;
            n.Format(L"f%d", i);
            names.Add(n);
        }
        std::wstring text = CiMoxelPackageOpenDlg::ExistingFilesQuestion(names).GetString();
        EXPECT_EQ(0u, text.find(L"Existing files:\n\nf0\n"));
        // The position found from the end must equal the length less the tail, which means that
        // the text ends with it. A tail that is missing gives npos and fails as well.
        EXPECT_EQ(text.size() - wcslen(c.tail), text.rfind(c.tail)) << c.existing;
    }
}
