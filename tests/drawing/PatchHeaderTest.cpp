// DWP patch headers: the lines as written, byte for byte, and read back into PATCHINFO; the header
// variants the readers meet and their refusals.
#include <gtest/gtest.h>

#include "korvane.h"
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgPatchFormat.h"
#include "PATCHINFO.h"

namespace {

// Spelled out here rather than taken from kDwpStarLine, so that a change to the constant shows up
// as a failure. It is a semicolon, a blank and 76 stars, which makes 78 characters.
const wchar_t kStar[] = L"; ****************************************************************************";

// A fixed time, so that expected lines can be written as literals. Day, hour, minute and second
// are all below ten to bring out the padding, and the milliseconds stay zero from the initializer.
// 6 December 2026 is a Sunday, so wDayOfWeek 0 agrees with the date.
SYSTEMTIME sundayMorning()
{
    SYSTEMTIME t = {};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = 6;
    t.wDayOfWeek = 0;
    t.wHour = 9;
    t.wMinute = 5;
    t.wSecond = 7;
    return t;
}

// Every call empties and refills the same static array and returns its address, so a result is
// good only until the next call. Read one patch before building the next. The caller must not
// delete the pointer.
CStringArray* lines(std::initializer_list<const wchar_t*> texts)
{
    static CStringArray array;
    array.RemoveAll();
    for (const wchar_t* text : texts) array.Add(text);
    return &array;
}

// Copies the lines into a type that EXPECT_EQ can compare and print whole, so one check covers
// number, order and text of the lines.
std::vector<std::wstring> toVector(const CStringArray& array)
{
    std::vector<std::wstring> out;
    for (INT_PTR i = 0; i < array.GetSize(); i++) out.push_back((LPCWSTR)array[i]);
    return out;
}

TEST(PatchFormat, StarLineIsSeventyEightCharacters)
{
    EXPECT_EQ(78u, wcslen(kDwpStarLine));
    EXPECT_STREQ(kStar, kDwpStarLine);
}

TEST(PatchFormat, CtimeLayoutPadsTheDay)
{
    // The day is padded with a blank to two places, which gives two blanks after "Dec", while the
    // time fields are padded with zeros.
    EXPECT_STREQ(L"Sun Dec  6 09:05:07 2026", (LPCWSTR)dwpctime(sundayMorning()));
    SYSTEMTIME t = sundayMorning();
    t.wDay = 23;
    t.wMonth = 1;
    // 23 January 2026 is a Friday, so the weekday is kept in step with the changed date. A day of
    // two digits leaves a single blank after the month.
    t.wDayOfWeek = 5;
    EXPECT_STREQ(L"Fri Jan 23 09:05:07 2026", (LPCWSTR)dwpctime(t));
}

TEST(PatchFormat, HeaderGoldenWithPatchLineAndSections)
{
    CStringArray out;
    int summary = -1, status = -1;
    // The 16-digit hashes come out cut to their first seven digits, 0123456 and fedcba9. The base
    // has an empty hash and still gets a hash field, written as (). The section list adds a line
    // of its own below the status placeholder.
    dwpheader(&out, &summary, &status, sundayMorning(), L"C:\\w\\plan.dwg", L"0123456789abcdef", L"C:\\w\\plan.dxf",
              L"fedcba9876543210", L"C:\\w\\plan-bak.dxs", L"", L"HEADER,ENTITIES");
    const std::vector<std::wstring> expected = {
        kStar,
        L"; Drawing patch v1.0",
        L";",
        L"; Created with Korvane 3.2.1.15 on Sun Dec  6 09:05:07 2026",
        L"; C:\\w\\plan.dwg\t(0123456)\t(drawing)",
        L"; C:\\w\\plan.dxf\t(fedcba9)\t(patch)",
        L"; C:\\w\\plan-bak.dxs\t()\t(previous)",
        L";",
        L"; incomplete patch",
        L"; sections: HEADER,ENTITIES",
        kStar,
    };
    EXPECT_EQ(expected, toVector(out));
    // Index 7 is the bare semicolon after the paths and 8 is "; incomplete patch". Both are
    // placeholders: the caller overwrites them by these indexes once the counts are known, so no
    // line may be inserted above them in the meantime.
    EXPECT_EQ(7, summary);
    EXPECT_EQ(8, status);
}

TEST(PatchFormat, HeaderGoldenWithoutPatchLineOrSections)
{
    CStringArray out;
    out.Add(L"kept");
    int summary = -1, status = -1;
    // The drawing and patch paths differ only in case, so they count as the same file: no patch
    // line is written and the hash 1234567 appears nowhere. The empty drawing hash leaves its
    // field out altogether, unlike the empty base hash in the test above.
    dwpheader(&out, &summary, &status, sundayMorning(), L"C:\\w\\Plan.dwg", L"", L"c:\\W\\plan.DWG", L"1234567",
              L"C:\\w\\PLAN-BAK.dxs", L"abcdef0", L"");
    const std::vector<std::wstring> expected = {
        L"kept",
        kStar,
        L"; Drawing patch v1.0",
        L";",
        L"; Created with Korvane 3.2.1.15 on Sun Dec  6 09:05:07 2026",
        L"; C:\\w\\Plan.dwg\t(drawing)",
        L"; C:\\w\\PLAN-BAK.dxs\t(abcdef0)\t(base)",
        L";",
        L"; incomplete patch",
        kStar,
    };
    EXPECT_EQ(expected, toVector(out));
    // The indexes count from the start of the array, not of the header. The line already there
    // adds one and the absent patch line takes one away, so they are 7 and 8 again.
    EXPECT_EQ(7, summary);
    EXPECT_EQ(8, status);
}

TEST(PatchFormat, SummaryForms)
{
    // A filtered count of -1 leaves out its field, and so do an empty bhd and phd, but an empty
    // phs is still written as (phs=). The dxp value is in lower-case hex and the handseeds are in
    // upper case.
    EXPECT_STREQ(L"; 0 changes\t(dbmod=0)\t(dxp=18fffe)\t(bhs=1F4)\t(phs=)",
                 (LPCWSTR)dwpsummary(0, 0, -1, 0x18FFFE, L"", 0x1F4, L"", L""));
    EXPECT_STREQ(L"; 3 changes\t(dbmod=6103)\t(dxp=188bb0)\t(bhd=2A0)\t(bhs=1F4)\t(phd=2B0)\t(phs=20A)",
                 (LPCWSTR)dwpsummary(3, 0x6103, -1, 0x188BB0, L"2A0", 0x1F4, L"2B0", L"20A"));
    // A null bhd is left out just as an empty one is, and a bhs of zero is written as 0. The noun
    // stays plural for a count of one.
    EXPECT_STREQ(L"; 1 changes\t(dbmod=4)\t(2 filtered)\t(dxp=fffffe)\t(bhs=0)\t(phd=2B0)\t(phs=20A)",
                 (LPCWSTR)dwpsummary(1, 4, 2, 0xFFFFFE, nullptr, 0, L"2B0", L"20A"));
}

TEST(PatchFormat, StatusWordsInTableOrder)
{
    struct Case {
        int types, sections, incompatible;
        unsigned __int64 bhs, phs;
        const wchar_t* expected;
        // The last three members have defaults, so rows that are not about them can end after the
        // expected text.
        int dangling = 0;
        int brackets = 0;
        const wchar_t* unreadable = nullptr;
    };
    // The gravest finding picks the word: incompatible before inconsistent before conflicts. With
    // one of each, only the incompatible count is listed. A base handseed above the patch's
    // replaces even that: 2000 against 1FFF is reported alone, while equal seeds of 100 give
    // success. The later findings are appended instead, so the type changes stay listed. Tabs
    // separate the parts of the line, which is why a tab inside a reader's message must become a
    // blank. An empty message counts as none.
    const Case cases[] = {
        {0, 0, 0, 0x100, 0x100, L"; status:success"},
        {2, 0, 0, 0x100, 0x200, L"; status:conflicts\t2 entity type changes"},
        {0, 3, 0, 0x100, 0x200, L"; status:inconsistent\t3 section changes"},
        {2, 3, 0, 0x100, 0x200, L"; status:inconsistent\t2 entity type changes\t3 section changes"},
        {1, 1, 1, 0x100, 0x200, L"; status:incompatible\t1 incompatible updates"},
        {1, 1, 1, 0x2000, 0x1FFF, L"; status:incompatible\thandseed 2000 (base) greater than 1FFF (patch)"},
        {0, 0, 0, 0x2000, 0x1FFF, L"; status:incompatible\thandseed 2000 (base) greater than 1FFF (patch)"},
        // References the merge would leave without their object stand beside what was found before.
        {0, 0, 0, 0x100, 0x200, L"; status:incompatible\t2 references to objects the merge would not have", 2},
        {2, 0, 0, 0x100, 0x200,
         L"; status:incompatible\t2 entity type changes\t1 references to objects the merge would not have", 1},
        // So do records the merge would write with their 102 brackets out of step.
        {0, 0, 0, 0x100, 0x200, L"; status:incompatible\t1 records with their 102 groups out of step", 0, 1},
        // And a line its readers refuse, named by their message with its fields' tabs as blanks.
        {2, 0, 0, 0x100, 0x200,
         L"; status:incompatible\t2 entity type changes\tunreadable (13) Patch key (31) does not match handle: 5 35", 0,
         0, L"(13) Patch key (31) does not match handle: 5\t35"},
        {0, 0, 0, 0x100, 0x200, L"; status:success", 0, 0, L""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.expected, (LPCWSTR)dwpstatus(c.types, c.sections, c.incompatible, c.bhs, c.phs, c.dangling,
                                                     c.brackets, c.unreadable));
}

TEST(PatchFormat, MarkersSectionsFilteredAndMarks)
{
    EXPECT_STREQ(L"; update (0)", (LPCWSTR)dwpmarker(kDwpUpdate, 0));
    EXPECT_STREQ(L"; append (12)", (LPCWSTR)dwpmarker(kDwpAppend, 12));
    // The section name is lowered as a whole. A filtered line, by contrast, keeps its record
    // unchanged behind the tag.
    EXPECT_STREQ(L"; section=blocks/*model_space", (LPCWSTR)dwpsectionline(L"BLOCKS/*Model_Space"));
    EXPECT_STREQ(L"; (time)\t$TDUPDATE\t40\t2461000.5", (LPCWSTR)dwpfiltered(kDwpTagTime, L"$TDUPDATE\t40\t2461000.5"));
    // The table is indexed by the mark constants, so its rows and the constants have to be
    // reordered together.
    EXPECT_STREQ(L"xxx", aDwpMarks[kDwpMarkHard].mark);
    EXPECT_STREQ(L"field", aDwpMarks[kDwpMarkField].note);
}

// A complete header as the writer leaves it: written, filled in and read back.
TEST(PatchHeader, WrittenHeaderReadsBack)
{
    CStringArray out;
    int summary = -1, status = -1;
    dwpheader(&out, &summary, &status, sundayMorning(), L"C:\\w\\plan.dwg", L"ABCDEF0123", L"C:\\w\\plan.dxf",
              L"1234567", L"C:\\w\\plan-bak.dxs", L"", L"HEADER");
    // Overwrites the two placeholders by the indexes dwpheader returned. The handseeds go in as
    // lower-case text and are expected back in upper case below.
    out[summary] = dwpsummary(4, 0x6105, -1, 0x18FFFE, L"2a0", 0x1F4, L"2b0", L"20a");
    out[status] = dwpstatus(0, 0, 0, 0x1F4, 0x20A);
    // The start of a patch body follows the closing star line, to show that the header is read
    // correctly with more lines behind it.
    out.Add(L"");
    out.Add(L"; update (0)");

    PATCHINFO info;
    // Asserted, not merely expected, because the checks below mean nothing after a refusal. The
    // reader's own message is printed on failure.
    ASSERT_TRUE(CiMoxelDwgEngine::patchProperties(out, &info, true, true, true)) << (LPCWSTR)info.sError;
    EXPECT_EQ(1, info.nMajor);
    EXPECT_EQ(0, info.nMinor);
    EXPECT_FALSE(info.bError);
    EXPECT_EQ(0, info.iDrawing);
    EXPECT_EQ(1, info.iPatch);
    EXPECT_EQ(2, info.iBase);
    EXPECT_EQ(-1, info.iMerge);
    EXPECT_EQ(-1, info.iRebase);
    EXPECT_EQ(-1, info.iOther);
    EXPECT_EQ(7, info.iSummary);
    EXPECT_EQ(8, info.iStatus);
    EXPECT_STREQ(L"success", (LPCWSTR)info.sStatus);
    ASSERT_EQ(3, info.asPath.GetSize());
    EXPECT_STREQ(L"C:\\w\\plan.dwg", (LPCWSTR)info.asPath[0]);
    EXPECT_STREQ(L"C:\\w\\plan-bak.dxs", (LPCWSTR)info.asPath[2]);
    // ABCDEF0123 returns as abcdef0, cut to seven digits and lowered. The base's empty () still
    // takes an entry, so asHash stays parallel to asPath.
    EXPECT_STREQ(L"abcdef0", (LPCWSTR)info.asHash[0]);
    EXPECT_STREQ(L"1234567", (LPCWSTR)info.asHash[1]);
    EXPECT_STREQ(L"", (LPCWSTR)info.asHash[2]);
    EXPECT_EQ(4, info.aiPathLine[0]);
    EXPECT_EQ(6, info.aiPathLine[2]);
    // Each handseed is kept both as text and as a number. The text can tell an absent seed from a
    // written zero, which the number cannot.
    EXPECT_STREQ(L"2A0", (LPCWSTR)info.sBHD);
    EXPECT_STREQ(L"1F4", (LPCWSTR)info.sBHS);
    EXPECT_STREQ(L"2B0", (LPCWSTR)info.sPHD);
    EXPECT_STREQ(L"20A", (LPCWSTR)info.sPHS);
    EXPECT_EQ(0x2A0u, info.nBHD);
    EXPECT_EQ(0x1F4u, info.nBHS);
    EXPECT_EQ(0x2B0u, info.nPHD);
    EXPECT_EQ(0x20Au, info.nPHS);
    EXPECT_EQ(0x6105u, info.nDBMOD);
}

// Real header shapes: the handseed checks, the version, the status words and the refusals.
TEST(PatchHeader, HeaderVariants)
{
    struct Case {
        const char* name;
        std::vector<const wchar_t*> text;
        bool check, requireStatus;
        // The return value and bError are independent. A conflicts status is accepted with bError
        // set, while a missing summary is refused with bError clear and no message, so callers
        // have to look at both.
        bool result, error;
        const wchar_t* message;
    };
    // Parts shared by the rows, so that a row spells out mainly what it is about. The sum line has
    // equal handseeds and therefore passes the check.
    const wchar_t* const v10 = L"; Drawing patch v1.0";
    const wchar_t* const created = L"; Created with Korvane 3.2.1.15 on Sun Dec  6 09:05:07 2026";
    const wchar_t* const drawing = L"; C:\\w\\a.dwg\t(1234567)\t(drawing)";
    const wchar_t* const base = L"; C:\\w\\a-bak.dxs\t(abcdef0)\t(previous)";
    const wchar_t* const sum = L"; 2 changes\t(dbmod=2101)\t(dxp=18fffe)\t(bhs=1F4)\t(phs=1F4)";
    const wchar_t* const ok = L"; status:success";
    // Versions 1.0 and 1.1 are read, and 1.2 is refused just like 2.0. With check on, the base
    // handseed may equal the patch's but not exceed it: 20000 against 20000 passes, 20001 against
    // 20000 is an error. An incompatible status sets bError either way, but refuses the patch only
    // with check on. The closing star line is not itself required, as the conflicts row shows;
    // without it, reading can run on into the body, where a filtered line is refused as
    // unrecognized.
    const Case cases[] = {
        {"plain", {kStar, v10, L";", created, drawing, base, sum, ok, kStar}, true, true, true, false, L""},
        {"version 1.1", {kStar, L"; Drawing patch v1.1", created, drawing, base, sum, ok, kStar}, false, false, true,
         false, L""},
        {"version 2.0", {kStar, L"; Drawing patch v2.0", created, drawing, base, sum, ok, kStar}, false, false, false,
         true,
         L"The DWP drawing patch could not be opened because it was created with a more recent version of Korvane"},
        {"version 1.2", {kStar, L"; Drawing patch v1.2", created, drawing, base, sum, ok, kStar}, false, false, false,
         true,
         L"The DWP drawing patch could not be opened because it was created with a more recent version of Korvane"},
        {"no created line", {v10, drawing, base, sum, ok, kStar}, false, false, false, false, L""},
        {"base before drawing", {kStar, v10, created, base, drawing, sum, ok, kStar}, false, false, false, false, L""},
        {"no closing star, record within 12 lines",
         {kStar, v10, created, drawing, base, sum, ok, L"", L"; update (1)", L"2F\t8\tWALLS",
          L"; (time)\t$TDUPDATE\t40\t2461000.5"},
         false, false, false, false, L"Unrecognized: ; (time)\t$TDUPDATE\t40\t2461000.5"},
        {"conflicts status", {kStar, v10, created, drawing, base, sum, L"; status:conflicts\t1 entity type changes"},
         false, false, true, true, L"; status:conflicts\t1 entity type changes"},
        {"incompatible status with check",
         {kStar, v10, created, drawing, base, sum, L"; status:incompatible\t1 incompatible updates", kStar}, true,
         false, false, true, L"; status:incompatible\t1 incompatible updates"},
        {"incompatible status without check",
         {kStar, v10, created, drawing, base, sum, L"; status:incompatible\t1 incompatible updates", kStar}, false,
         false, true, true, L"; status:incompatible\t1 incompatible updates"},
        {"equal handseeds pass",
         {kStar, v10, created, drawing, base, L"; 0 changes\t(dbmod=0)\t(bhs=20000)\t(phs=20000)", ok, kStar}, true,
         true, true, false, L""},
        {"base handseed one above",
         {kStar, v10, created, drawing, base, L"; 0 changes\t(dbmod=0)\t(bhs=20001)\t(phs=20000)", ok, kStar}, true,
         false, false, true, L"Invalid patch handseed."},
        {"no base handseed", {kStar, v10, created, drawing, base, L"; 0 changes\t(dbmod=0)\t(phs=20000)", ok, kStar},
         true, false, false, true, L"Invalid base handseed."},
        {"no patch handseed", {kStar, v10, created, drawing, base, L"; 0 changes\t(dbmod=0)\t(phs=)", ok, kStar}, true,
         false, false, false, L""},
        {"no patch handseed unchecked",
         {kStar, v10, created, drawing, base, L"; 0 changes\t(dbmod=0)\t(phs=)", ok, kStar}, false, false, true, false,
         L""},
        {"status required but absent", {kStar, v10, created, drawing, base, sum, kStar}, false, true, false, false,
         L""},
        {"no summary", {kStar, v10, created, drawing, base, ok, kStar}, false, false, false, false, L""},
        {"unhashed base", {kStar, v10, created, drawing, L"; C:\\w\\a.dxs\t()\t(base)", sum, ok, kStar}, true, true,
         true, false, L""},
        {"unknown field on a path line",
         {kStar, v10, created, drawing, L"; C:\\w\\a.dxs\tnot-a-tag\t(base)", sum, ok, kStar}, false, false, false,
         false, L"Unrecognized: ; C:\\w\\a.dxs\tnot-a-tag\t(base)"},
    };
    for (const Case& c : cases) {
        CStringArray text;
        for (const wchar_t* line : c.text) text.Add(line);
        PATCHINFO info;
        // The row's name goes into each message, since all rows fail on the same source line.
        // Expectations, not assertions, let the remaining rows run.
        EXPECT_EQ(c.result, CiMoxelDwgEngine::patchProperties(text, &info, c.check, true, c.requireStatus)) << c.name;
        EXPECT_EQ(c.error, info.bError) << c.name;
        EXPECT_STREQ(c.message, (LPCWSTR)info.sError) << c.name;
    }
}

TEST(PatchHeader, RolesHashesAndLineIndexes)
{
    CStringArray& text = *lines({kStar, L"; Drawing Patch V1.1", L"; created with korvane", L"; C:\\d.dwg\t(DRAWING)",
                                 L"; C:\\b.dxs\t(ABCDEF0)\t(Base)", L"; C:\\r.dxs\t(rebase)", L"; C:\\m.dxs\t(MERGE)",
                                 L"; C:\\o.dxs\t(0000000)", L"; plain comment", L"; 1 changes\t(phs=10)\t(bhs=F)",
                                 kStar});
    PATCHINFO info;
    EXPECT_TRUE(CiMoxelDwgEngine::patchProperties(text, &info, false, true, false));
    EXPECT_EQ(1, info.nMinor);
    EXPECT_EQ(0, info.iDrawing);
    EXPECT_EQ(1, info.iBase);
    EXPECT_EQ(2, info.iRebase);
    EXPECT_EQ(3, info.iMerge);
    EXPECT_EQ(4, info.iOther);
    EXPECT_EQ(-1, info.iPatch);
    ASSERT_EQ(5, info.asHash.GetSize());
    EXPECT_STREQ(L"abcdef0", (LPCWSTR)info.asHash[1]);
    EXPECT_STREQ(L"", (LPCWSTR)info.asHash[2]);
    EXPECT_EQ(7, info.aiPathLine[4]);
    EXPECT_EQ(9, info.iSummary);
    EXPECT_EQ(-1, info.iStatus);
    EXPECT_EQ(0u, info.nDBMOD);
}

// A record reused for a second patch keeps nothing of the first, also when the second is refused.
TEST(PatchHeader, SecondReadLeavesNothingOfTheFirst)
{
    PATCHINFO info;
    // This reference and the one named second below are the same static array, so the first patch
    // must be read before the second is built.
    CStringArray& first = *lines({kStar, L"; Drawing patch v1.0", L"; Created with Korvane", L"; C:\\a.dwg\t(drawing)",
                                  L"; C:\\c.dxf\t(1234567)\t(patch)", L"; C:\\b.dxs\t(base)",
                                  L"; 1 changes\t(dbmod=4)\t(bhs=5)\t(phs=6)", L"; status:success", kStar});
    ASSERT_TRUE(CiMoxelDwgEngine::patchProperties(first, &info, true, true, true));
    ASSERT_EQ(3, info.asPath.GetSize());

    // Lacks the patch path, the status and the bhs that the first patch had, so any value
    // surviving in those members could only be left over.
    CStringArray& second = *lines({kStar, L"; Drawing patch v1.0", L"; Created with Korvane", L"; C:\\x.dwg\t(drawing)",
                                   L"; C:\\y.dxs\t(previous)", L"; 0 changes\t(dbmod=0)\t(phs=7)", kStar});
    EXPECT_TRUE(CiMoxelDwgEngine::patchProperties(second, &info, false, true, false));
    ASSERT_EQ(2, info.asPath.GetSize());
    // The three arrays must shrink together from three entries to two, because they are read with
    // the same index.
    EXPECT_EQ(2, info.aiPathLine.GetSize());
    EXPECT_EQ(2, info.asHash.GetSize());
    EXPECT_EQ(-1, info.iPatch);
    EXPECT_EQ(1, info.iBase);
    EXPECT_EQ(-1, info.iStatus);
    EXPECT_STREQ(L"", (LPCWSTR)info.sBHS);
    EXPECT_EQ(0u, info.nBHS);
    EXPECT_EQ(0u, info.nDBMOD);

    // With no lines at all the reader refuses with a message, but only after clearing the record:
    // the paths are gone, iDrawing is back to -1 and nMajor, 1 until now, is 0.
    CStringArray empty;
    EXPECT_FALSE(CiMoxelDwgEngine::patchProperties(empty, &info, false, true, false));
    EXPECT_TRUE(info.bError);
    EXPECT_STREQ(L"Not a DWP drawing patch", (LPCWSTR)info.sError);
    EXPECT_EQ(0, info.asPath.GetSize());
    EXPECT_EQ(-1, info.iDrawing);
    EXPECT_EQ(0, info.nMajor);
}

} // namespace
