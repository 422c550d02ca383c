// The plug-in's shared helpers: messages to the command line, system variables and the text helpers
// that write into a caller's buffer.
#include <gtest/gtest.h>
#include <fstream>
#include <string>
#include <vector>
#include <cmath>
#include "KvFileUtil.h"
#include "KvPrint.h"
#include "KvRbUtil.h"
#include "KvSettings.h"
#include "KvStrUtil.h"
#include "KvWndUtil.h"
#include "imathx.h"
#include "acstandin.h"
#include "acutil.h"
#include "imsg.h"
#include "rb.h"
#include "irb.h"
#include "rbprivate.h"
#include "rbutil.h"

namespace {

// Computed from acos rather than typed as digits, so it is the value the math library itself works
// with.
const double kPi = acos(-1.0);

// Whether p is tolerantly (x, y, z).
bool isAt(const ipoint p, double x, double y, double z)
{
    // An ipoint is an array, so p arrives as a pointer. The three coordinates are gathered into an
    // array of the same type because pointeq compares two points.
    const ipoint q = {x, y, z};
    return pointeq(p, q);
}

// What the stand-in's command line printed while one test ran.
class CommandLine {
public:
    // The object's own address is registered as the sink's context, so it has to stay in place
    // while anything prints. The destructor sets the sink to null and does not bring back an
    // earlier one, so a test should hold one CommandLine at a time.
    CommandLine() { kvstandin::setPrintSink(&CommandLine::sink, this); }
    ~CommandLine() { kvstandin::setPrintSink(nullptr, nullptr); }
    // A copy would not be the registered object and would collect nothing, yet its destructor
    // would still switch the sink off for the original.
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;
    std::wstring printed;

private:
    // Static because the sink is a plain function pointer. The object comes back through context,
    // and texts are appended, so several prints in a row add up until printed is cleared.
    static void sink(const wchar_t* text, void* context) { static_cast<CommandLine*>(context)->printed += text; }
};

TEST(ArxPrint, TextsHoldingPercentArePrintedAsTheyAre)
{
    CommandLine line;
    // If acprint used its text as a format, %s and %d would read arguments that were never passed.
    // The expected output equals the input character for character.
    acprint(L"\n100% done in C:\\%s\\%d\\");
    EXPECT_EQ(line.printed, L"\n100% done in C:\\%s\\%d\\");
    line.printed.clear();
    // Only the format is interpreted: its %% becomes one percent sign, while the %n inside the
    // argument comes out untouched.
    iprintf(L"\n%s: %d%%", L"50% of C:\\%n", 7);
    EXPECT_EQ(line.printed, L"\n50% of C:\\%n: 7%");
    EXPECT_EQ(iprintfBoxCount(), 0); // the plug-in never shows a box
}

TEST(ArxPrint, LongMessagesAreCutAtTheBuffer)
{
    CommandLine line;
    std::wstring long_(3000, L'x');
    // The return value is the full formatted length, 3000, although only 2047 characters reach the
    // command line, so it cannot be used to tell how much was printed.
    EXPECT_EQ(iprintf(L"%s", long_.c_str()), 3000);
    EXPECT_EQ(line.printed, std::wstring(2047, L'x'));
}

// The helpers that write into a buffer: each refuses a result longer than the buffer, and writes no
// byte past it. A canary after the buffer shows an overrun.
struct Guarded {
    // Both members are char arrays, so no padding lies between them: a write to buffer[8] lands on
    // canary[0]. Their order must stay as it is for the check to work.
    char buffer[8];
    char canary[8];
    // Fills the buffer as well, so it holds no terminator until a helper or strcpy writes one.
    Guarded() { memset(this, '#', sizeof *this); }
    // The canary has no terminator, hence the explicit length of 8.
    bool intact() const { return std::string(canary, 8) == "########"; }
};

TEST(ArxStrings, BufferWritersRefuseWhatDoesNotFit)
{
    // One object serves all the checks below, so the later ones start from whatever the earlier
    // ones left in the buffer.
    Guarded g;
    // Field n of a text split at runs of delimiters.
    EXPECT_STREQ(strspncpy(g.buffer, 8, "  alpha \t beta", nullptr, 1), "beta");
    // A field index past the last field gives an empty string, whereas null is kept for a field
    // that does not fit.
    EXPECT_STREQ(strspncpy(g.buffer, 8, "alpha beta", nullptr, 2), "");
    // The field has 13 characters for a buffer of 8. The refusal also empties the buffer, so no
    // cut-off field can be mistaken for a result.
    EXPECT_EQ(strspncpy(g.buffer, 8, "a verylongfield", nullptr, 1), nullptr);
    EXPECT_STREQ(g.buffer, "");
    EXPECT_TRUE(g.intact());

    // Appending the leading part of a text.
    strcpy(g.buffer, "ab");
    // Copying stops at the first delimiter, and a null set stands for white space here: "ab" plus
    // "cde" gives five characters, and "fgh" is left out.
    EXPECT_STREQ(strdcat(g.buffer, 8, "cde fgh", nullptr), "abcde");
    EXPECT_EQ(strdcat(g.buffer, 8, "xyz", nullptr), nullptr); // 8 characters need 9
    // Unlike strspncpy, a refused strdcat leaves the earlier text in place.
    EXPECT_STREQ(g.buffer, "abcde");
    // An exact fit: five characters plus "xy" make seven, and the terminator takes the eighth
    // place.
    EXPECT_STREQ(strdcat(g.buffer, 8, "xy;z", ";"), "abcdexy");
    EXPECT_TRUE(g.intact());

    // Padding.
    strcpy(g.buffer, "ab");
    // The length asked for excludes the terminator, so 7 is the most that a buffer of 8 can take.
    // Asking for 8 below is refused and leaves the text unpadded.
    EXPECT_STREQ(strpad(g.buffer, 8, '.', 7), "ab.....");
    strcpy(g.buffer, "ab");
    EXPECT_EQ(strpad(g.buffer, 8, '.', 8), nullptr);
    EXPECT_STREQ(g.buffer, "ab");
    EXPECT_TRUE(g.intact());
}

TEST(ArxStrings, NextTokenWalksTheFieldsAndRefusesALongOne)
{
    char buffer[6];
    const char* cursor = "one  two\tthree ";
    EXPECT_STREQ(strnexttok(buffer, 6, &cursor, nullptr), "one");
    // The cursor skips the whole run of delimiters, here two spaces, and rests on the next field.
    EXPECT_STREQ(cursor, "two\tthree ");
    EXPECT_STREQ(strnexttok(buffer, 6, &cursor, nullptr), "two");
    const char* before = cursor;
    // Null is returned both for a field that is too long and at the end of the text. The cursor
    // tells them apart: after a refusal it has not moved, so the call can be repeated with a
    // larger buffer, as happens two lines further on.
    EXPECT_EQ(strnexttok(buffer, 5, &cursor, nullptr), nullptr); // "three" needs 6
    EXPECT_EQ(cursor, before);
    EXPECT_STREQ(strnexttok(buffer, 6, &cursor, nullptr), "three");
    // The blank after "three" does not count as another, empty field: the cursor turns null with
    // the last real one. Passing that null cursor again is allowed and gives null.
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(strnexttok(buffer, 6, &cursor, nullptr), nullptr);
}

TEST(ArxStrings, SmallHelpersOnTheirEdges)
{
    char text[16] = "abcdefgh";
    // The limit counts characters without the terminator, so eight characters pass a limit of 8
    // unchanged. At 6 the dots count too, which leaves three letters and three dots.
    EXPECT_FALSE(strellipsis(text, 8));
    EXPECT_STREQ(text, "abcdefgh");
    EXPECT_TRUE(strellipsis(text, 6));
    EXPECT_STREQ(text, "abc...");

    // Fields count from 0 and leading blanks do not open an empty one: one is 0, two is 1, three
    // is 2. The whole field has to match, so "tw" is not found in the next check.
    EXPECT_EQ(strfldindex("  one two\tthree", nullptr, "three"), 2);
    EXPECT_EQ(strfldindex("one two", nullptr, "tw"), -1);
    char trimmed[] = "value \t\r\n";
    EXPECT_STREQ(strrtrim(trimmed), "value");
    EXPECT_EQ(strpbrkcount("a,b;c", ",;"), 2);
    // Null and empty texts are both passed over. With nothing else to choose from, the result is
    // null and not the empty text.
    EXPECT_STREQ(strcoalesce(nullptr, "", "x"), "x");
    EXPECT_EQ(strcoalesce(nullptr, ""), nullptr);
    EXPECT_TRUE(chrieq('q', 'Q'));
    EXPECT_FALSE(chrieq('[', '{')); // only letters fold

    // The H class takes capital hexadecimal letters only, as the lower-case text below shows. An
    // empty text satisfies its class because no character breaks it.
    EXPECT_TRUE(wcsisclass(L"1F0A", L"H"));
    EXPECT_FALSE(wcsisclass(L"1f0a", L"H"));
    EXPECT_TRUE(wcsisclass(L"", L"#"));
    EXPECT_FALSE(wcsischar(L'1', L"?"));
    // The result points at the first character outside the set, and is null when the text consists
    // of nothing else.
    EXPECT_STREQ(wcsspnp(L"  x", L" "), L"x");
    EXPECT_EQ(wcsspnp(L"   ", L" "), nullptr);
    // With step 2 only the offsets 0, 2, 4 are tried, which finds "ab" at 2. In the next text the
    // matches lie at 1 and 3, so the same step misses both.
    EXPECT_EQ(strfindstep("xxabab", "ab", 2), 2);
    EXPECT_EQ(wcsfindstep(L"xabab", L"ab", 2), -1);

    char narrow[4];
    // The size includes the terminator: three characters fill the four places, and a fourth
    // character is refused with null.
    EXPECT_STREQ(wcstombsz(narrow, L"abc", 4), "abc");
    EXPECT_EQ(wcstombsz(narrow, L"abcd", 4), nullptr);
    EXPECT_EQ(wcstombsz(narrow, nullptr, 4), nullptr);

    char cut[4] = "";
    // Here the length excludes the terminator, which is why cut has four places for a length of 3.
    // For strncatz the 3 limits the whole text, so nothing can be added to a full one.
    EXPECT_STREQ(strncpytz(cut, "abcdef", 3), "abc");
    EXPECT_STREQ(strncatz(cut, "zz", 3), "abc");
    // Must start as null, since strrepl looks at the pointer it is about to replace. The text it
    // stores is heap memory that the caller ends up owning and releases with free.
    char* held = nullptr;
    EXPECT_STREQ(strrepl(&held, "one"), "one");
    EXPECT_STREQ(strrepl(&held, "two"), "two");
    free(held);
}

TEST(ArxPaths, QuoteAndTrailingSeparators)
{
    wchar_t path[10] = L"C:\\a b";
    EXPECT_FALSE(fnquote(path, 8)); // eight characters quoted need nine
    EXPECT_STREQ(path, L"C:\\a b");
    EXPECT_TRUE(fnquote(path, 9));
    EXPECT_STREQ(path, L"\"C:\\a b\"");

    // Each text is copied to an array first because fnslashdel edits in place and a literal must
    // not be written to.
    for (const wchar_t* trailing : {L"C:\\a\\", L"C:\\a/"}) {
        wchar_t p[8];
        wcscpy(p, trailing);
        EXPECT_STREQ(fnslashdel(p), L"C:\\a");
    }
    wchar_t plain[8] = L"C:\\a";
    EXPECT_STREQ(fnslashdel(plain), L"C:\\a");
}

// A folder of its own under the test's temporary folder, with a file in a sub-folder, and a file
// in the program's folder, which is AutoCAD's support path (ACADPREFIX) in the stand-in.
class ArxFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id goes into the names of the folder and the support file, so test programs
        // running at the same time do not delete each other's files.
        std::wstring id = std::to_wstring(GetCurrentProcessId());
        m_root = std::wstring(temp) + L"kvarxutil" + id;
        // CreateDirectoryW makes just the last level of a path, so the parent has to come first.
        // GetTempPathW ends its result with a backslash, so none is added above.
        CreateDirectoryW(m_root.c_str(), nullptr);
        CreateDirectoryW((m_root + L"\\support").c_str(), nullptr);
        m_file = m_root + L"\\support\\frame.dwg";
        // The unnamed stream is destroyed at the end of the statement, which writes and closes the
        // file before any test looks for it.
        std::ofstream(m_file.c_str()) << "x";
        wchar_t program[MAX_PATH];
        GetModuleFileNameW(nullptr, program, MAX_PATH);
        m_supportName = L"kvarxutil" + id;
        m_supportFile = std::wstring(program);
        // The +1 keeps the backslash, so the name can be appended directly to the folder.
        m_supportFile = m_supportFile.substr(0, m_supportFile.find_last_of(L'\\') + 1) + m_supportName + L".dwg";
        std::ofstream(m_supportFile.c_str()) << "x";
    }
    void TearDown() override
    {
        // RemoveDirectoryW takes only an empty folder, so files go before folders and the inner
        // folder before the outer.
        DeleteFileW(m_supportFile.c_str());
        DeleteFileW(m_file.c_str());
        RemoveDirectoryW((m_root + L"\\support").c_str());
        RemoveDirectoryW(m_root.c_str());
    }
    std::wstring m_root, m_file, m_supportName, m_supportFile;
};

TEST_F(ArxFiles, FindAlongTheSupportPath)
{
    wchar_t found[KV_MAX_PATH];
    EXPECT_EQ(ifnFindFile((m_supportName + L".dwg").c_str(), found), RTNORM);
    // Compared without case, since Windows file names ignore it and the search may return a
    // different spelling.
    EXPECT_TRUE(_wcsicmp(found, m_supportFile.c_str()) == 0) << found;
    EXPECT_EQ(ifnFindFile(L"missing.dwg", found), RTERROR);
    EXPECT_TRUE(ifnFindFileExt(found, m_supportName.c_str(), L".dwg"));
    EXPECT_FALSE(ifnFindFileExt(found, L"other", L".dwg"));
    // After a miss the buffer is not empty: it holds the name that was looked for, with its
    // extension. Callers must go by the return value.
    EXPECT_STREQ(found, L"other.dwg");

    // The expected return value is the length of the path without its terminator. Passed as the
    // room further down, the same number is one place short, which is the smallest case of not
    // fitting.
    int length = static_cast<int>(m_supportFile.size());
    EXPECT_EQ(uFindFileAcad(found, m_supportName.c_str(), L"dwg", -1), length);
    EXPECT_TRUE(_wcsicmp(found, m_supportFile.c_str()) == 0) << found;
    // A hit longer than the caller's room is refused, not cut.
    EXPECT_EQ(uFindFileAcad(found, (m_supportName + L".dwg").c_str(), nullptr, length), 0);
    EXPECT_STREQ(found, L"");
}

TEST_F(ArxFiles, FindAlongAGivenPath)
{
    wchar_t found[KV_MAX_PATH];
    // The first folder does not exist, so the search has to go on past the semicolon to the
    // second.
    std::wstring path = m_root + L"\\nothere\\;" + m_root + L"\\support\\";
    EXPECT_EQ(uFindFileInPath(found, path.c_str(), L"frame", L".dwg", -1), static_cast<int>(m_file.size()));
    EXPECT_TRUE(_wcsicmp(found, m_file.c_str()) == 0) << found;
    // A name with a full path is found even though the search list is empty. The bare name below
    // has no folder to be looked for in and gives 0.
    EXPECT_EQ(uFindFileInPath(found, L"", (m_root + L"\\support\\frame").c_str(), L".dwg", -1),
              static_cast<int>(m_file.size()));
    EXPECT_EQ(uFindFileInPath(found, L"", L"frame.dwg", nullptr, -1), 0);
}

TEST_F(ArxFiles, AnOverlongFoundPathIsRefused)
{
    // A path of more than 259 characters through nested folders.
    std::wstring deep = m_root;
    std::vector<std::wstring> made;
    // Each pass adds 41 characters, a backslash and 40 letters, until the folder alone is well
    // past MAX_PATH.
    while (deep.size() < 300) {
        deep += L"\\" + std::wstring(40, L'd');
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr));
        made.push_back(deep);
    }
    std::wstring file = deep + L"\\long.dwg";
    HANDLE h = CreateFileW((L"\\\\?\\" + file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    wchar_t found[KV_MAX_PATH];
    // The path is passed without the prefix. The code differs from the RTERROR of a missing file,
    // so a caller can tell a path that is too long from one that is not there.
    EXPECT_EQ(ifnFindFile(file.c_str(), found), RTINPUTTRUNCATED);
    EXPECT_STREQ(found, L"");
    DeleteFileW((L"\\\\?\\" + file).c_str());
    // Deepest folder first, since each one holds the next. Any left behind would also stop
    // TearDown from removing m_root.
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        RemoveDirectoryW((L"\\\\?\\" + *it).c_str());
}

TEST(ArxFileLists, PositionsCountAndSortKeepEntriesWhole)
{
    UFILES* list = nullptr;
    // tail points at the link to fill next, first list itself and then the next member of the last
    // entry, so the first append needs no special case.
    UFILES** tail = &list;
    for (const wchar_t* name : {L"c.dwg", L"a.dwg", L"B.dwg"}) {
        // calloc leaves next null, so the list is properly ended after every append.
        auto* entry = static_cast<UFILES*>(calloc(1, sizeof(UFILES)));
        entry->name = _wcsdup(name);
        entry->sizeLow = static_cast<DWORD>(name[0]); // each entry's own size travels with it
        *tail = entry;
        tail = &entry->next;
    }
    EXPECT_EQ(uCountFileNames(list), 3);
    EXPECT_STREQ(uLastFileName(list)->name, L"B.dwg");
    // Positions count from 0, so 3 is the first one past the end.
    EXPECT_EQ(uFileNameAt(list, 3), nullptr);
    uSortFileNames(list);
    // The order goes by character code, B (66) before a (97) before c (99), so capitals come first
    // and not beside their small letters.
    const wchar_t* order[] = {L"B.dwg", L"a.dwg", L"c.dwg"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(uFileNameAt(list, i)->name, order[i]);
        EXPECT_EQ(uFileNameAt(list, i)->sizeLow, static_cast<DWORD>(order[i][0]));
    }
    uReleaseFileNames(list);
}

TEST(ArxChains, TypeCodesAndAppends)
{
    // The two lists test both sides of each boundary: 4999 and 5000, 5021 and 5022, 5030 and 5031,
    // 5049 and 5050, 6002 and 6003.
    for (short code : {5000, 5020, 5021, 5031, 5050, 6002})
        EXPECT_TRUE(dxfisrt(code)) << code;
    for (short code : {4999, 5022, 5030, 5049, 6003})
        EXPECT_FALSE(dxfisrt(code)) << code;
    EXPECT_FALSE(dxfisxrt(5031));

    resbuf* chain = nullptr;
    const double p[3] = {1, 2, 3};
    // The append helpers take the address of the head, because the first one has to replace the
    // null.
    rbaddstr(&chain, L"LINE", 0);
    rbaddreal(&chain, 2.5, 40);
    rbaddpoint(&chain, p, 10);
    rbaddstr(&chain, L"0", 8);
    ASSERT_EQ(rblen(chain), 4);
    EXPECT_EQ(rbfind(chain, 40)->value.real, 2.5);
    EXPECT_EQ(rbfind(chain, 10)->value.point[2], 3);

    resbuf* layer = rbfindstr(chain, L"0", 8);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(rbfoundprev(), rbfind(chain, 10)); // its predecessor, to unlink it
    EXPECT_EQ(rbfindstr(chain, L"line", 0), nullptr); // case-sensitive
    // A failed search also clears the remembered predecessor, so an old one cannot be used to
    // unlink the wrong element.
    EXPECT_EQ(rbfoundprev(), nullptr);
    // The probe is a separate element that never joins the chain. The search compares type and
    // value, not addresses, and the probe is released on its own.
    resbuf* probe = rbnewstr(L"LINE", 0);
    EXPECT_EQ(rbfindrb(chain, probe), chain);
    probe->type = 1; // another type code with the same text is another element
    EXPECT_EQ(rbfindrb(chain, probe), nullptr);
    iads_relrb(probe);
    EXPECT_EQ(rblastp(chain), layer);

    // Takes the address of the head because the head itself goes away, leaving the real with code
    // 40 in front.
    rbdelfirst(&chain);
    EXPECT_EQ(chain->type, 40);
    iads_relrb(chain);
}

TEST(ArxChains, FastAppendsFollowTheSameChainOnly)
{
    resbuf* chain = nullptr;
    for (int i = 0; i < 3; ++i) {
        resbuf* one = rbnewstr(std::to_wstring(i).c_str(), 1);
        // The element now belongs to the chain, and the caller's pointer is set to null so that it
        // cannot be released or appended twice.
        rbaddfast(&chain, &one);
        EXPECT_EQ(one, nullptr);
    }
    // Another chain in between, then the first again after an append that bypassed the fast path.
    resbuf* other = nullptr;
    resbuf* x = rbnewstr(L"x", 1);
    rbaddfast(&other, &x);
    rbaddstr(&chain, L"3", 1);
    resbuf* four = rbnewstr(L"4", 1);
    // The last fast append went to the other chain, and "3" was added without it. Linking "4"
    // behind a remembered "2" would lose "3", so the true end has to be found again; the text
    // 01234 proves it.
    rbaddfast(&chain, &four);
    std::wstring texts;
    for (resbuf* rb = chain; rb; rb = rb->next)
        texts += rb->value.text;
    EXPECT_EQ(texts, L"01234");
    EXPECT_EQ(rblen(other), 1);
    iads_relrb(chain);
    iads_relrb(other);
}

TEST(ArxChains, SortTextsBothWays)
{
    // Both sort functions must give the same result, so they run through the same checks.
    for (auto sortFn : {&rbsortstr, &rbsortstrx}) {
        resbuf* chain = nullptr;
        for (const wchar_t* t : {L"b", L"C", L"a"})
            rbaddstr(&chain, t, 1);
        // The real sits in the fourth of five places. The four texts A, C, a, b are spread over
        // places one, two, three and five.
        rbaddreal(&chain, 1, 40);
        rbaddstr(&chain, L"A", 1);
        sortFn(chain);
        std::wstring texts;
        for (resbuf* rb = chain; rb; rb = rb->next)
            texts += rb->type == 40 ? L"#" : rb->value.text;
        EXPECT_EQ(texts, L"ACa#b"); // texts sorted around the real, which keeps its place
        iads_relrb(chain);
    }
}

TEST(ArxChains, PrincStopsAtTheLimitOrABreak)
{
    resbuf* chain = nullptr;
    for (int i = 0; i < 70; ++i)
        rbaddi(&chain, static_cast<short>(i), 70);
    CommandLine line;
    rbprinc(chain, 0);
    // The values run from 0 to 69. Finding 64 but not 65 puts the limit at 65 elements.
    EXPECT_NE(line.printed.find(L"(70.64)"), std::wstring::npos);
    EXPECT_EQ(line.printed.find(L"(70.65)"), std::wstring::npos);
    line.printed.clear();
    // The break is set before the call, and not even the first element may be printed, so it has
    // to be tested ahead of the printing.
    kvstandin::setUserBreak();
    rbprinc(chain, 0);
    EXPECT_EQ(line.printed, L"");
    iads_relrb(chain);
}

TEST(ArxChains, ConversionsOfThePluginBuild)
{
    resbuf* handle = iads_newrb(5);
    handle->type = RTENAME;
    handle->value.i64 = 0x2A;
    int n = 0;
    // Even with all three options on, an entity handle is not accepted as a number. Only rbentconv
    // reads it, from the 64-bit member.
    EXPECT_FALSE(rbtoint(&n, handle, true, true, true));
    unsigned __int64 id = 0;
    EXPECT_TRUE(rbentconv(&id, handle));
    EXPECT_EQ(id, 0x2Au);
    // The same element is given another type, and type and value member have to change together. A
    // float is refused by both conversions, although 3.0 is a whole number.
    handle->type = RTFLOAT;
    handle->value.f32 = 3.0f;
    EXPECT_FALSE(rbentconv(&id, handle));
    EXPECT_FALSE(rbtoint(&n, handle, true, true, true));
    iads_relrb(handle);

    resbuf* a = rbnewstr(L"a", 1);
    resbuf* b = rbnewstr(L"b", 2);
    // This object lives until the end of the test, after a and b have been released, so it must
    // not refer to their elements.
    IRb both(a, b);
    EXPECT_EQ(rblen(both.m_rb), 2);
    EXPECT_EQ(rblen(a), 1); // copies: the sources stay as they were
    iads_relrb(a);
    iads_relrb(b);
}

TEST(ArxSettings, TheKeyIsNeverCreated)
{
    // The process's HKEY_CURRENT_USER redirected to a scratch key, so that the user's settings stay.
    HKEY scratch = nullptr;
    std::wstring name = L"Software\\KvArxUtilTest" + std::to_wstring(GetCurrentProcessId());
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &scratch,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, scratch), ERROR_SUCCESS);

    // Writing fails while the settings key is missing. The probe after it makes sure that the
    // failed call did not create the key on the way.
    EXPECT_FALSE(WriteSettingDword(L"KvProfileUser", 7));
    HKEY probe = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, KV_DXSETTINGS_KEY, 0, KEY_READ, &probe), ERROR_SUCCESS);
    EXPECT_EQ(ReadSettingDword(L"KvDev", 9), 9u);
    // Starts with a text so that the check can see a failed read empty it.
    CString text = L"stale";
    EXPECT_FALSE(ReadSettingString(L"KvWorkshareProjects", &text));
    EXPECT_TRUE(text.IsEmpty());

    HKEY settings = nullptr;
    // From here the key exists, made by the test itself, and the write that failed above has to
    // succeed.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, KV_DXSETTINGS_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &settings, nullptr),
              ERROR_SUCCESS);
    EXPECT_TRUE(WriteSettingDword(L"KvProfileUser", 7));
    EXPECT_EQ(ReadSettingDword(L"KvProfileUser"), 7u);
    const wchar_t projects[] = L"C:\\Projects\\";
    // sizeof includes the terminating null, which a REG_SZ value is expected to store.
    RegSetValueExW(settings, L"KvWorkshareProjects", 0, REG_SZ, reinterpret_cast<const BYTE*>(projects),
                   sizeof projects);
    EXPECT_TRUE(ReadSettingString(L"KvWorkshareProjects", &text));
    EXPECT_EQ(text, CString(L"C:\\Projects\\"));
    EXPECT_FALSE(ReadSettingString(L"KvWorkshareProjects", &text, 5)); // refused, not cut
    EXPECT_EQ(ReadSettingDword(L"KvWorkshareProjects", 3), 3u);      // a string is not a number
    RegCloseKey(settings);

    // The redirection has to end before the deletion: name is relative to the real
    // HKEY_CURRENT_USER and would otherwise be looked up inside the scratch key.
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegCloseKey(scratch);
    RegDeleteTreeW(HKEY_CURRENT_USER, name.c_str());
}

TEST(ArxMath, AnglesAndRounding)
{
    struct Case {
        double in, out;
    };
    for (Case c : {Case{359.5, 359.5}, Case{720, 0}, Case{-30, 330}, Case{10, 10}})
        EXPECT_DOUBLE_EQ(degnorm(c.in), c.out) << c.in;
    EXPECT_EQ(idegnorm(-30), 330.0);
    EXPECT_EQ(idegnorm(725), 5.0);
    // The shorter way round is measured: from 350 to 10 is 20 across zero, not 340. Likewise -170
    // is the same direction as 190, which is 20 from 170.
    EXPECT_EQ(idegdiff(10, 350), 20);
    EXPECT_EQ(idegdiff(0, 180), 180);
    EXPECT_EQ(idegdiff(-170, 170), 20);
    EXPECT_DOUBLE_EQ(radnorm(-kPi / 2), 1.5 * kPi);
    // The argument falls short of a full turn by about 3e-7 and is replaced by the exact value,
    // hence the comparison without a tolerance.
    EXPECT_EQ(angsnap2pi(6.283185), 2 * acos(-1.0));
    // Halves go towards positive infinity, so 2.5 gives 3 but -2.5 gives -2 and not -3.
    EXPECT_EQ(realround(2.5), 3);
    EXPECT_EQ(realround(-2.5), -2);
    const ipoint left = {-1, 0, 0};
    // The angle is counted from the given direction: left lies at 180 degrees, and 180 + 30 is
    // 210.
    EXPECT_DOUBLE_EQ(angdirdeg(30, left), 210);
    // 1e-17 is less than half the step between 1 and the next double, so both arguments are the
    // same number. This checks equality: allowed by realle, refused by reallt.
    EXPECT_TRUE(realle(1, 1 + 1e-17));
    EXPECT_FALSE(reallt(1, 1 + 1e-17));
    // realeps returns the old tolerance, which must be put back because the setting outlasts this
    // test and would loosen later comparisons.
    double previous = realeps(1e-3);
    EXPECT_TRUE(realzero(5e-4));
    EXPECT_TRUE(realeq(1, 1.0004)); // realeq follows the tolerance
    realeps(previous);
    EXPECT_FALSE(realzero(5e-4));
}

TEST(ArxMath, PointsAndLines)
{
    ipoint v = {0, 0, 0};
    // A zero vector has no direction to keep. The result is the unit vector along y, and the
    // requested length of 5 is not applied.
    pointunit(v, 5);
    EXPECT_TRUE(isAt(v, 0, 1, 0));
    ipoint w = {3, 4, 0};
    pointunit(w, 10);
    EXPECT_TRUE(isAt(w, 6, 8, 0));
    ipoint r = {1, 0, 7};
    // The turn is about the z axis, so the 7 stays. The cosine of kPi / 2 is not exactly 0 in
    // doubles, so without snapping r[0] would keep a tiny remainder.
    pointrotate(r, kPi / 2);
    EXPECT_EQ(r[0], 0); // snapped to an exact zero
    EXPECT_DOUBLE_EQ(r[1], 1);
    EXPECT_EQ(r[2], 7);
    ipoint c;
    const ipoint x = {1, 0, 0}, y = {0, 1, 0};
    pointcross(c, x, y);
    EXPECT_TRUE(isAt(c, 0, 0, 1));
    ipoint n = {0, 0, 2}, perp = {1, 1, 1};
    pointperp(perp, n);
    EXPECT_EQ(pointdot(perp, n), 0);
    const ipoint p123 = {1, 2, 3}, p124 = {1, 2, 4};
    EXPECT_EQ(pointcmp(p123, p124), -1);
    EXPECT_EQ(pointcmp(p124, p123), 1);
    EXPECT_EQ(pointcmp(p123, p123), 0);

    iline line;
    iseg vertical = {{2, 0, 0}, {2, 5, 0}};
    // The x difference is 0, so the slope would be infinite. The largest finite double is returned
    // in its place.
    EXPECT_EQ(linecoef(&line, &vertical), 1.7976931348623157e308);
    // The first two lie on y = x and y = 4 - x and cross at (2, 2). The line of the third meets y
    // = x at x = -5/3, before the start of both segments.
    iseg diagonal = {{0, 0, 0}, {4, 4, 0}}, cross = {{0, 4, 0}, {4, 0, 0}}, away = {{5, 0, 0}, {9, 1, 0}};
    ipoint at;
    ASSERT_TRUE(segintersect(at, &diagonal, &cross));
    EXPECT_TRUE(isAt(at, 2, 2, 0));
    EXPECT_FALSE(segintersect(at, &diagonal, &away)); // the lines meet outside the segments
    iseg parallel = {{0, 1, 0}, {4, 5, 0}};
    EXPECT_FALSE(segintersect(at, &diagonal, &parallel));
    iseg edges[4];
    // The segment is taken as the diagonal of a rectangle. It runs from (0, 4) to (4, 0), so the
    // corners (0, 0) and (4, 4) have to be put together from both ends.
    segrect(edges, &cross);
    EXPECT_TRUE(isAt(edges[0].start, 0, 0, 0));
    EXPECT_TRUE(isAt(edges[1].end, 4, 4, 0));
    EXPECT_TRUE(pointeq(edges[3].end, edges[0].start));
}

TEST(ArxMath, SolverInvertsAndReportsASingularMatrix)
{
    // The arguments are the first and last row, then the first and last column, so indices start
    // at 1 here.
    double** a = newdmat(1, 2, 1, 2);
    double** b = newdmat(1, 2, 1, 1);
    // 2x + y = 5, x + 3y = 10: x = 1, y = 3.
    a[1][1] = 2, a[1][2] = 1, a[2][1] = 1, a[2][2] = 3;
    b[1][1] = 5, b[2][1] = 10;
    // Works in place: b is overwritten with the solution and a with its inverse. The determinant
    // is 2 * 3 - 1 * 1 = 5, which gives 3 / 5 = 0.6 and -1 / 5 = -0.2 below.
    EXPECT_EQ(gjsolve(a, 2, b, 1), GJ_SOLVED);
    EXPECT_NEAR(b[1][1], 1, 1e-12);
    EXPECT_NEAR(b[2][1], 3, 1e-12);
    EXPECT_NEAR(a[1][1], 0.6, 1e-12); // the inverse: (3 -1; -1 2) / 5
    EXPECT_NEAR(a[1][2], -0.2, 1e-12);

    // The matrix is filled again because solving has replaced it.
    a[1][1] = 1, a[1][2] = 2, a[2][1] = 1, a[2][2] = 2; // two equal rows
    CommandLine line;
    EXPECT_EQ(gjsolve(a, 2, b, 1), GJ_SINGULAR);
    EXPECT_EQ(line.printed, L"\nERROR: Singular Matrix.");
    // The bounds have to be those of the allocation, since the pointers were shifted by them.
    freedmat(a, 1, 2, 1);
    freedmat(b, 1, 2, 1);

    // 1-based storage over other ranges and over a block of the caller's.
    double* v = newdvec(3, 5);
    v[3] = 1, v[5] = 2;
    freedvec(v, 3);
    double data[6] = {1, 2, 3, 4, 5, 6};
    // Rows run from 0 to 1 and columns from 1 to 3 over the same memory, so m[0][1] is data[0] and
    // m[1][3] is data[5].
    double** m = wrapdmat(data, 0, 1, 1, 3);
    EXPECT_EQ(m[0][1], 1);
    EXPECT_EQ(m[1][3], 6);
    // Releases the row pointers only; the numbers are a local array.
    freewrapdmat(m, 0);
}

// The text form of one element into an archive, with a text longer than the stack buffer.
TEST(ArxChains, ElementTextIntoAnArchive)
{
    auto archived = [](const resbuf* rb) {
        CMemFile file;
        bool ok;
        {
            CArchive ar(&file, CArchive::store);
            ok = arprintrb1(ar, rb, 3, -1, "\r\n");
            // The archive buffers its output, so it is closed before the length of the file is
            // read.
            ar.Close();
        }
        // Has to be read before Detach, which hands the memory block to the caller and leaves the
        // file empty. The block is then released with free.
        ULONGLONG length = file.GetLength();
        BYTE* data = file.Detach();
        std::string bytes(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        free(data);
        return ok ? bytes : std::string("<refused>");
    };
    resbuf* real = nullptr;
    rbaddreal(&real, 0.5, 40);
    EXPECT_EQ(archived(real), "40\r\n0.5\r\n");
    resbuf* text = rbnewstr(std::wstring(3000, L'w').c_str(), 1);
    EXPECT_EQ(archived(text), "1\r\n" + std::string(3000, 'w') + "\r\n");
    EXPECT_EQ(archived(nullptr), "<refused>");
    iads_relrb(real);
    iads_relrb(text);

    // Each row links to the following and the preceding one modulo 3: row 0 has 1 as next and 2 as
    // previous.
    rblist rows[3];
    for (int i = 0; i < 3; ++i)
        rows[i] = {nullptr, &rows[(i + 1) % 3], &rows[(i + 2) % 3]};
    EXPECT_EQ(rblcount(rows), 3);
    rows[1].next = nullptr; // a broken ring stops at the null link
    EXPECT_EQ(rblcount(rows), 2);
    EXPECT_EQ(rblcount(nullptr), 0);
}

// A window that records what reaches it.
struct Recorder {
    std::vector<UINT> commands;
    std::wstring copied;
    ULONG_PTR copyId = 0;
    DWORD copyBytes = 0;
};
// A window procedure gets no pointer of the test's own, so the recorder is reached through this
// global. It must be set before the window receives any of the recorded messages.
Recorder* g_recorder = nullptr;

LRESULT CALLBACK recordingProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_COMMAND)
        g_recorder->commands.push_back(LOWORD(w));
    if (message == WM_COPYDATA) {
        auto* data = reinterpret_cast<COPYDATASTRUCT*>(l);
        g_recorder->copyId = data->dwData;
        g_recorder->copyBytes = data->cbData;
        // The data is valid only during the message, so it is copied. The length comes from cbData
        // and not from a terminator, which keeps a terminator that was sent along.
        g_recorder->copied.assign(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t));
        // An arbitrary answer that the test expects back as the result of iwndsendtext.
        return 7;
    }
    return DefWindowProcW(window, message, w, l);
}

TEST(ArxWindows, FindPostSendAndCopyText)
{
    Recorder recorder;
    g_recorder = &recorder;
    WNDCLASSW cls = {};
    cls.lpfnWndProc = recordingProc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"KvArxUtilRecorder";
    RegisterClassW(&cls);
    // Windows are looked up by title across the desktop, so the process id keeps another run's
    // window from being hit.
    std::wstring title = L"KvArxUtil window " + std::to_wstring(GetCurrentProcessId());
    // Created without WS_VISIBLE, so that the later visibility check shows the effect of iwndshow.
    HWND top = CreateWindowExW(0, cls.lpszClassName, title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                               nullptr, cls.hInstance, nullptr);
    ASSERT_NE(top, nullptr);
    HWND child = CreateWindowExW(0, L"STATIC", L"Drawing Sheet A1", WS_CHILD, 0, 0, 50, 20, top, nullptr,
                                 cls.hInstance, nullptr);
    ASSERT_NE(child, nullptr);

    // With 1 the title has to begin with the text, so "sheet" is not found below although the
    // title contains it.
    EXPECT_EQ(iwndfindchild(L"Drawing", 1, top), child);
    EXPECT_EQ(iwndfindchild(L"sheet a1", 0, top), child); // contained, any case
    EXPECT_EQ(iwndfindchild(L"sheet", 1, top), nullptr);
    EXPECT_EQ(iwndfindchild(L"Drawing", 1, top, true), nullptr);

    EXPECT_TRUE(iwndsendcmd(title.c_str(), 41));
    EXPECT_TRUE(iwndpostcmd(title.c_str(), 42));
    MSG msg;
    // The sent command has already reached the procedure during its call, while the posted one
    // waits in the queue until this loop dispatches it. That gives the order 41, 42.
    while (PeekMessageW(&msg, top, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    EXPECT_EQ(recorder.commands, (std::vector<UINT>{41, 42}));
    EXPECT_FALSE(iwndsendcmd(L"KvArxUtil no such window", 1));
    EXPECT_FALSE(iwndpost(L"KvArxUtil no such window", WM_NULL, 0, 0));

    EXPECT_EQ(iwndsendtext(top, L"C:\\plan.dwg"), 7);
    EXPECT_EQ(recorder.copyId, 1u);
    EXPECT_EQ(recorder.copyBytes, 12u * sizeof(wchar_t)); // the terminator travels too
    EXPECT_EQ(recorder.copied, std::wstring(L"C:\\plan.dwg", 12));

    // Shows the window without taking the focus from whoever is working on the machine.
    EXPECT_TRUE(iwndshow(title.c_str(), SW_SHOWNOACTIVATE));
    EXPECT_TRUE(IsWindowVisible(top));
    // A class cannot be unregistered while one of its windows exists. Destroying the parent
    // destroys the child as well.
    DestroyWindow(top);
    UnregisterClassW(cls.lpszClassName, cls.hInstance);
    g_recorder = nullptr;

    STARTUPINFOW info;
    // Filled with a pattern so that a member the function forgets to set does not pass as zero by
    // luck.
    memset(&info, 0xCD, sizeof info);
    EXPECT_TRUE(InitStartupInfo(&info));
    EXPECT_EQ(info.cb, sizeof info);
    EXPECT_EQ(info.dwFlags, static_cast<DWORD>(STARTF_USESHOWWINDOW));
    EXPECT_EQ(info.wShowWindow, SW_SHOWNORMAL);
    EXPECT_EQ(info.lpTitle, nullptr);
    // The answer depends on how the tests are started, so only the absence of an exception is
    // checked.
    EXPECT_NO_THROW(IsProcessElevated());
}

} // namespace
