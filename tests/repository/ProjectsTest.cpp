// Tracked projects: the scan of the local repository root, the workshared projects and the conflicts
// file.
#include <gtest/gtest.h>

#include "ConflictsFile.h"
#include "MessageCapture.h"
#include "ifu.h"
#include "RepoSupport.h"

namespace {

using repotest::LocalRoot;

// Builds the first line of a project file, in UTF-8 and ended by CR LF. Further fields go in more,
// each with its own leading TAB, such as a central= or disabled= field.
std::string header(const CString& tracked, const wchar_t* more = L"")
{
    return repotest::utf8(L"; Korvane 3.2.1.15\ttracking=" + tracked + more) + "\r\n";
}

// Compares whole entries and their case, so an item has to match with its folder and separators.
bool contains(const CStringArray& list, const CString& value)
{
    for (int i = 0; i < list.GetSize(); i++)
        if (list[i] == value)
            return true;
    return false;
}

TEST(Projects, OneMalformedProjectIsReportedAndTheOthersAreReturned)
{
    kvtest::MessageCapture capture;
    LocalRoot root;
    CString work = root.folder(L"work"), other = root.folder(L"other");
    CString good = root.project(L"good", header(work) + "a.dwg\r\nsub\\b.dwg\r\n");
    CString shortTracking = root.project(L"short", header(L"C:\\a\\") + "x.dwg\r\n");
    // The second item holds a ';', the character that joins an item to its folder in the returned
    // list. It costs the project its valid x.dwg as well, since the project is dropped as a whole.
    CString badItem = root.project(L"baditem", header(other) + "x.dwg\r\ny;z.dwg\r\n");
    // Without lines the folder gets a .git but no project file, which is what the "No project
    // found" box is about.
    root.project(L"stray");

    CStringArray folders, items, tracked;
    // Three of the four folders are unusable, yet the scan returns true with the one good project.
    ASSERT_TRUE(CiDxRepo::kvrepos(&folders, &items, &tracked, true, 1, false, false)) << capture.allUtf8();
    EXPECT_EQ(folders.GetSize(), 1);
    EXPECT_TRUE(contains(folders, good));
    EXPECT_TRUE(contains(tracked, work));
    EXPECT_TRUE(contains(items, L"a.dwg;" + work));
    EXPECT_TRUE(contains(items, L"sub\\b.dwg;" + work));
    EXPECT_FALSE(contains(items, L"x.dwg;" + other)) << "a skipped project leaves no items";
    EXPECT_TRUE(capture.has(L"Unexpected tracking: " + shortTracking + L".git\\project"));
    EXPECT_TRUE(capture.has(L"Unexpected item y;z.dwg in: " + badItem + L".git\\project"));
    // The stray folder: reported once per process, then quiet unless asked.
    std::vector<CString> boxes = capture.boxes();
    // Fatal, because boxes[0] is read next.
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes[0].Find(L"No project found in Local Repository folder"), -1);
    EXPECT_NE(boxes[0].Find(L"Please remove the folder."), -1);
    KvModal::ClearRecords();
    // The fourth argument is false here and was true above: the same stray folder is met again,
    // but no box may open.
    CiDxRepo::kvrepos(&folders, &items, &tracked, false, 1, false, false);
    EXPECT_EQ(KvModal::GetCount(), 0);
}

TEST(Projects, ModesDisabledProjectsCentralsAndNesting)
{
    kvtest::MessageCapture capture;
    LocalRoot root;
    // sub lies inside work, so projects a and b track nested folders, which the scan below has to
    // report.
    CString work = root.folder(L"work"), sub = root.folder(L"work\\sub");
    CString a = root.project(L"a", header(work, L"\tcentral=\\\\server\\c\\") + "plan.dwg\r\n");
    root.project(L"b", header(sub, L"\tdisabled=TRUE\tcentral=\\\\server\\d\\") + "\r\n");
    root.project(L"gone", header(L"C:\\no-such-folder\\") + "x.dwg\r\n");
    root.project(L"h", header(root.folder(L"h"))); // one line: accepted without further checks

    // Four projects exist. Modes 0 and 1 return all of them and mode 2 leaves one out, and asking
    // for the items as well must not change the count.
    struct Case {
        int mode;
        bool items;
        int count;
    } cases[] = {{0, false, 4}, {1, false, 4}, {2, false, 3}, {0, true, 4}, {1, true, 4}, {2, true, 3}};
    for (const Case& c : cases) {
        CStringArray folders, items;
        CiDxRepo::kvrepos(&folders, c.items ? &items : nullptr, nullptr, false, c.mode, false, false);
        EXPECT_EQ(folders.GetSize(), c.count) << "mode " << c.mode << " items " << c.items;
    }

    CStringArray folders, items, tracked;
    KvModal::ClearRecords();
    CiDxRepo::kvrepos(&folders, &items, &tracked, true, 0, false, true);
    // With the last argument true the central follows as a third field: file, tracked folder,
    // central.
    EXPECT_TRUE(contains(items, L"plan.dwg;" + work + L";\\\\server\\c\\")) << "first item only, with the central";
    bool nested = false;
    // Every box is searched, because the scan may show others and their order is not part of the
    // test.
    for (const CString& box : capture.boxes())
        nested = nested || box.Find(L"Tracked projects cannot be nested.") >= 0;
    EXPECT_TRUE(nested);

    CStringArray ws, wsTracked, centrals;
    ASSERT_TRUE(CiDxRepo::kvreposws(&ws, &wsTracked, &centrals));
    // Fatal, because the first elements are read next. Project a is the only one with a central
    // that is not disabled.
    ASSERT_EQ(ws.GetSize(), 1) << "the disabled project and the local-only ones are left out";
    EXPECT_EQ(ws[0], a);
    EXPECT_EQ(centrals[0], L"\\\\server\\c\\");
}

TEST(Conflicts, BadLinesAreSkippedAndEscapedPathsReadBack)
{
    kvtest::MessageCapture capture;
    LocalRoot root;
    CString p = root.project(L"p", header(root.folder(L"w")));
    // A valid line, one of three fields, a dotted one and one whose paths hold an escaped TAB and '%'.
    std::string text = "\xEF\xBB\xBF"
                       "U\tC:\\w\\plan.dwg\tC:\\r\\plan.dwg\tconflict: updated (remote) updated (local) (base=00)\r\n"
                       "U\tC:\\w\\three.dwg\tfields only\r\n"
                       ".\tC:\\w\\done.dwg\tC:\\r\\done.dwg\tresolved\r\n"
                       "A\tC:\\w\\a%09b%25.dwg\tC:\\r\\a%09b%25.dwg\tconflict: added\r\n";
    kvtest::writeFileBytes(std::wstring(p + L".git\\project.conflicts"), text);

    CString file;
    CStringArray lines, codes, targets, sources, texts;
    // With the last argument false the dotted line is left out: of four lines one is malformed and
    // one dotted, which leaves the U and the A line.
    ASSERT_TRUE(CiDxRepo::kvconflicts(p, &file, &lines, &codes, &targets, &sources, &texts, false));
    EXPECT_EQ(file, p + L".git\\project.conflicts");
    ASSERT_EQ(codes.GetSize(), 2);
    EXPECT_EQ(codes[0], L"U");
    // TAB separates the fields, so a TAB inside a path is stored as %09 and the '%' itself as %25.
    // Index 1 is the A line, because the two lines between were skipped.
    EXPECT_EQ(targets[1], L"C:\\w\\a\tb%.dwg");
    EXPECT_EQ(sources[1], L"C:\\r\\a\tb%.dwg");
    EXPECT_TRUE(capture.has(L"Unexpected conflict line 2 in: ")) << capture.allUtf8();

    CStringArray all;
    // Lists the caller does not need may be null. With true the dotted line counts too, so three
    // codes come back.
    ASSERT_TRUE(CiDxRepo::kvconflicts(p, nullptr, nullptr, &all, nullptr, nullptr, nullptr, true));
    EXPECT_EQ(all.GetSize(), 3);
    // A project without a conflicts file gives false, not an empty success.
    EXPECT_FALSE(CiDxRepo::kvconflicts(root.project(L"none", header(root.folder(L"n"))), nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, true));
}

// A description holding a lone CR (a line end the writer never leaves in it) reads without it, so that
// the line written back from what was read reads back the same; a description of nothing else is none.
TEST(Conflicts, ADescriptionReadsAsTheWriterWritesIt)
{
    kvtest::MessageCapture capture;
    LocalRoot root;
    CString p = root.project(L"p", header(root.folder(L"w")));
    const std::wstring file = std::wstring(p + L".git\\project.conflicts");
    // In the first line the CR inside the description goes and "base=aaa" is left. In the second
    // the description is a lone CR, so nothing remains and the line is reported as malformed.
    kvtest::writeFileBytes(file, "U\tC:\\w\\a%25.dwg\tC:\\r\\a%25.dwg\tbase=a\raa\r\n"
                                 "X\tC:\\w\\b.dwg\tC:\\r\\b.dwg\t\r\r\n");
    CStringArray codes, targets, sources, texts;
    ASSERT_TRUE(CiDxRepo::kvconflicts(p, nullptr, nullptr, &codes, &targets, &sources, &texts, true));
    ASSERT_EQ(texts.GetSize(), 1);
    EXPECT_EQ(texts[0], L"base=aaa");
    EXPECT_TRUE(capture.has(L"Unexpected conflict line 2 in: ")) << capture.allUtf8();

    CStringArray written;
    // The values read are unescaped, so formatLine has to escape them again: a%.dwg goes back into
    // the file as a%25.dwg.
    written.Add(kvconflict::formatLine(codes[0][0], targets[0], sources[0], texts[0]));
    ASSERT_TRUE(ifuwritefile(CString(file.c_str()), written, true));
    CStringArray backTargets, back;
    ASSERT_TRUE(CiDxRepo::kvconflicts(p, nullptr, nullptr, nullptr, &backTargets, nullptr, &back, true));
    ASSERT_EQ(back.GetSize(), 1);
    EXPECT_EQ(back[0], texts[0]);
    // Shows that the '%' was escaped exactly once: without escaping, or with two rounds of it, the
    // path would not read back the same.
    EXPECT_EQ(backTargets[0], L"C:\\w\\a%.dwg");
}

} // namespace
