// The string-class forms: paths, text files, sizes, encodings and the string library.
#include <gtest/gtest.h>
#include "TestSupport.h"
#include "getfn.h"
#include "ifu.h"
#include "strmfc.h"
#include "uni.h"

#include <string>

using kvtest::readFileBytes;
using kvtest::TempFolder;
using kvtest::writeFileBytes;

namespace {

TEST(MfcForms, Paths)
{
    // The value 3 asks for folder and name without the extension, and forward slashes come back as
    // backslashes.
    EXPECT_EQ(fngetpbe(L"dir/sub/x.dwg", 3), CString(L"dir\\sub\\x"));
    EXPECT_EQ(fngetpbe(nullptr, 7), CString());
    CString name(L"C:\\p\\d.dwg");
    // A null folder and a null name leave those parts as they are. The first flag decides about an
    // extension already present: true replaces dwg by dxf here, while false in the next call keeps
    // dxf.
    fnsetpbe(&name, nullptr, nullptr, L"dxf", true, true);
    EXPECT_EQ(name, CString(L"C:\\p\\d.dxf"));
    fnsetpbe(&name, nullptr, nullptr, L"dwg", false, true);
    EXPECT_EQ(name, CString(L"C:\\p\\d.dxf"));
    // The string form has no 260-character limit.
    CString longName = CString(L"C:\\") + CString(L'x', 300) + L".dwg";
    fnsetpbe(&longName, nullptr, nullptr, L"dxf", true, true);
    EXPECT_EQ(longName.Right(4), CString(L".dxf"));
    // A bare drive gets no backslash, because "C:" means the current folder of the drive and "C:\"
    // its root. An empty path stays empty for the same reason: a backslash would turn it into a
    // root.
    EXPECT_EQ(fnpathset(L"C:", true), CString(L"C:"));
    EXPECT_EQ(fnpathset(L"C:\\p\\", false), CString(L"C:\\p"));
    EXPECT_EQ(fnpathset(L"C:/p", true), CString(L"C:\\p\\"));
    EXPECT_EQ(fnpathset(L"", true), CString());
    EXPECT_EQ(fnsc(L"a\\b/c", true), CString(L"a/b/c"));
    EXPECT_EQ(fnsc(L"a\\b/c", false), CString(L"a\\b\\c"));
}

TEST(MfcForms, TextFiles)
{
    TempFolder dir;
    CString path = (dir / L"t.txt").c_str();
    CStringArray lines;
    lines.Add(L"caf\xE9");
    lines.Add(L"");
    lines.Add(L"\x20AC x");
    ASSERT_TRUE(ifuwritefile(path, lines, true));
    // The bytes are a UTF-8 mark and then the lines, each closed by a carriage return and line
    // feed, the last one included. The accented letter takes two bytes, C3 A9, and the euro sign
    // three, E2 82 AC.
    EXPECT_EQ(readFileBytes((const wchar_t*)path), "\xEF\xBB\xBF" "caf\xC3\xA9\r\n\r\n\xE2\x82\xAC x\r\n");
    CStringArray read;
    ASSERT_TRUE(ifureadfile(&read, path, true, false));
    ASSERT_EQ(read.GetSize(), 3);
    EXPECT_EQ(read[0], CString(L"caf\xE9"));
    EXPECT_EQ(read[2], CString(L"\x20AC x"));
    // The fourth argument drops empty lines, 3 become 2; the optional fifth one limits the number
    // of lines read.
    ASSERT_TRUE(ifureadfile(&read, path, true, true));
    EXPECT_EQ(read.GetSize(), 2);
    ASSERT_TRUE(ifureadfile(&read, path, true, false, 1));
    EXPECT_EQ(read.GetSize(), 1);

    ASSERT_TRUE(writeFileBytes((const wchar_t*)path, "\r\n\n  \r\n"));
    ASSERT_TRUE(ifureadfile(&read, path, false, true));
    EXPECT_EQ(read.GetSize(), 1); // the line of blanks is not empty
    // A file with nothing but empty lines still reads successfully. The array held one line from
    // the read before, so the 0 also shows that it is emptied first.
    ASSERT_TRUE(writeFileBytes((const wchar_t*)path, "\r\n\n\r\n"));
    ASSERT_TRUE(ifureadfile(&read, path, false, true));
    EXPECT_EQ(read.GetSize(), 0);

    // The single-text form widens a lone line feed, leaves an existing pair as it is and adds no
    // line end after the last line.
    ASSERT_TRUE(ifuwritefile(path, CString(L"a\nb\r\nc"), false));
    EXPECT_EQ(readFileBytes((const wchar_t*)path), "a\r\nb\r\nc");
    EXPECT_FALSE(ifureadfile(&read, (dir / L"none.txt").c_str(), false, false));
    EXPECT_FALSE(ifuwritefile((dir / L"no\\such\\x.txt").c_str(), CString(L"x"), false));
}

TEST(MfcForms, DrawingProbe)
{
    TempFolder dir;
    std::wstring dwg = dir / L"d.dwg";
    // Starts as true so that the false expected for the writable drawing must have been written by
    // the call.
    bool ro = true;
    CString reason;
    EXPECT_FALSE(dwgreadonly(L"", &ro, &reason));
    EXPECT_EQ(reason, CString(L"Empty filename"));
    // The return value says whether the file could be probed at all, and ro is the answer to the
    // question. A missing file in an existing folder gets a different reason from a path whose
    // folder is missing.
    EXPECT_FALSE(dwgreadonly(dwg.c_str(), &ro, &reason));
    EXPECT_EQ(reason, CString(L"File not found: ") + dwg.c_str());
    EXPECT_FALSE(dwgreadonly((dir / L"no\\d.dwg").c_str(), &ro, &reason));
    EXPECT_EQ(reason.Left(18), CString(L"Invalid filename: "));
    ASSERT_TRUE(writeFileBytes(dwg, "AC1032"));
    EXPECT_TRUE(dwgreadonly(dwg.c_str(), &ro, &reason));
    EXPECT_FALSE(ro);
    // A lock file with the drawing's base name beside it is enough to report read-only, though the
    // drawing itself has not changed.
    ASSERT_TRUE(writeFileBytes(dir / L"d.dwl", "lock"));
    EXPECT_TRUE(dwgreadonly(dwg.c_str(), &ro, &reason));
    EXPECT_TRUE(ro);
}

TEST(MfcForms, SizesAndFolders)
{
    // A unit is kept up to 8192 of it and changes one byte later: 8192 stays in bytes, while 8193
    // / 1024 gives 8 KB, and 8388609 likewise gives 8 MB. The largest case, 5 * 4 GB, needs more
    // than 32 bits and still prints in megabytes, 20 * 1024 = 20480. The flag matters for size 0,
    // where it chooses between no text and "0 bytes".
    struct Case {
        unsigned __int64 size;
        bool empty;
        const wchar_t* text;
    } cases[] = {
        {8192, false, L"8192 bytes"}, {8193, false, L"8 KB"}, {0, true, L""}, {0, false, L"0 bytes"},
        {8388608, false, L"8192 KB"}, {8388609, false, L"8 MB"}, {5ULL << 32, false, L"20480 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(uFileSizeStr(c.size, c.empty), CString(c.text));
    EXPECT_EQ(ifnGetAppDataLocal().Right(1), CString(L"\\"));
    EXPECT_FALSE(ifnGetProfile().IsEmpty());
    EXPECT_EQ(ifnGetAppPath().Right(4).MakeLower(), CString(L".exe"));
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    EXPECT_FALSE(uFileDateStr(now).IsEmpty());
}

TEST(MfcForms, Encodings)
{
    CStringA bytes("A[\n", 3);
    CString escaped = atosbin(bytes);
    // The opening bracket is escaped too, as 5B, so a bracket in the result can be read back as
    // the start of an escape and nothing else.
    EXPECT_EQ(escaped, CString(L"A[5B][0A]"));
    bool failed = true;
    int widest = 0;
    EXPECT_TRUE(streqbin(sbintoa(escaped, eUniNone, &failed, &widest), bytes));
    EXPECT_FALSE(failed);
    EXPECT_EQ(widest, 1);
    // G is no hex digit. The whole result is then empty, and the flag is what tells this from an
    // empty input.
    EXPECT_TRUE(sbintoa(L"[1G]", eUniNone, &failed).IsEmpty());
    EXPECT_TRUE(failed);
    CString wide;
    EXPECT_TRUE(sbintow(&wide, L"caf[E9]"));
    EXPECT_EQ(wide, CString(L"caf\xE9"));

    EXPECT_EQ(UniToUtf8(L"\x20AC"), CStringA("\xE2\x82\xAC"));
    EXPECT_EQ(Utf8ToUni("\xE2\x82\xAC"), CString(L"\x20AC"));
    // The length counts input bytes, so three of the five letters are converted.
    EXPECT_TRUE(Utf8ToUni(&wide, "plain", 3));
    EXPECT_EQ(wide, CString(L"pla"));
    CStringA le = UniToUni(CString(L"A\x20AC"), eUniUtf16BE);
    // High byte first: A is 00 41 and the euro sign 20 AC. The text begins with a zero byte, so
    // the expected value needs its length of 4 spelled out.
    EXPECT_TRUE(streqbin(le, CStringA("\0A\x20\xAC", 4)));
    // Three bytes cannot be whole UTF-16 units, and the conversion gives an empty text rather than
    // a part of it.
    EXPECT_TRUE(UniToUni(CStringA("abc"), eUniUtf16, eUniUtf8).IsEmpty());
    CStringA wide16 = UniToUni(CStringA("\xE2\x82\xAC" "ab"), eUniUtf8, eUniUtf16);
    // Three characters of two bytes each. The closing zero unit lies beyond this length, yet the
    // cast below relies on both of its bytes, where a narrow string by itself promises one.
    EXPECT_EQ(wide16.GetLength(), 6);
    EXPECT_STREQ(reinterpret_cast<const wchar_t*>(wide16.GetString()), L"\x20AC" L"ab"); // ends with a zero unit
    EXPECT_TRUE(streqbin(AnsiToUni(CStringA("\xE9"), eUniUtf16, false), CStringA("\xE9\0", 2)));
    // FF FE alone is also the UTF-16 mark, so the search must try the longer UTF-32 mark, FF FE 00
    // 00, first.
    CByteArray data;
    for (BYTE b : {0xFF, 0xFE, 0x00, 0x00, 0x41, 0x00})
        data.Add(b);
    int mark = 0;
    EXPECT_EQ(UniFindSig(data, &mark), eUniUtf32);
    EXPECT_EQ(mark, 4);
    BYTE id[20];
    // Gives 00, 11, 22 up to FF at index 15. After that the cast wraps: 16 * 17 = 272 becomes 10
    // in hex, which is why the expected text ends in 10213243.
    for (int i = 0; i < 20; ++i)
        id[i] = static_cast<BYTE>(i * 17);
    EXPECT_EQ(id_str(id, 0, 40), CString(L"00112233445566778899aabbccddeeff10213243"));
    // Start and count are in hex digits, not bytes: three digits from position 1 of "0011" are
    // "011".
    EXPECT_EQ(id_str(id, 1, 3), CString(L"011"));
}

TEST(MfcForms, FieldsLinesAndSearch)
{
    CStringA a;
    // A separator behind a backslash does not split, so field 1 is a\;b, and the backslash stays
    // in the result.
    EXPECT_TRUE(strfld(&a, "x;a\\;b;c", ";", 1));
    EXPECT_EQ(a, CStringA("a\\;b"));
    CString w;
    // An empty field that exists returns true with an empty text, while an index past the last
    // field returns false, so callers must look at the result to tell them apart.
    EXPECT_TRUE(strfld(&w, L"a,,b", L",", 1));
    EXPECT_EQ(w, CString());
    EXPECT_FALSE(strfld(&w, L"a,,b", L",", 3));
    CString text(L"a,b");
    // Field 3 does not exist yet in "a,b", so the missing separators are added and field 2 comes
    // out empty.
    EXPECT_TRUE(strfldset(&text, 3, L",", L"v"));
    EXPECT_EQ(text, CString(L"a,b,,v"));
    EXPECT_TRUE(strfldset(&text, 1, L",", L"B"));
    EXPECT_EQ(text, CString(L"a,B,,v"));

    CStringArray lines;
    EXPECT_TRUE(strparseline(&lines, L"x\r\n\r\ny\r\n"));
    ASSERT_EQ(lines.GetSize(), 3);
    EXPECT_EQ(lines[1], CString());
    EXPECT_EQ(lines[2], CString(L"y"));
    // A line counts once its line end is there: y has none and is left out, so one line remains.
    EXPECT_TRUE(strparseline(&lines, L"x\r\ny"));
    EXPECT_EQ(lines.GetSize(), 1);
    EXPECT_FALSE(strparseline(&lines, L"\r\n\r\n"));

    CStringArray fields;
    EXPECT_TRUE(strparsefld(&fields, L"a,,b,", L","));
    // The separator at the end opens one more, empty field. For an empty text this wide form
    // returns true with no fields, while the narrow form further down returns false.
    EXPECT_EQ(fields.GetSize(), 4);
    EXPECT_TRUE(strparsefld(&fields, L"", L","));
    EXPECT_EQ(fields.GetSize(), 0);
    CStringAArray narrow;
    EXPECT_TRUE(strparsefld(&narrow, "a\\,b,c,", ","));
    ASSERT_EQ(narrow.GetSize(), 3);
    EXPECT_EQ(narrow[0], CStringA("a\\,b"));
    EXPECT_EQ(narrow[2], CStringA());
    EXPECT_FALSE(strparsefld(&narrow, "", ","));
    // A null separator list splits at blanks. Runs of them count as one and those at either end
    // give no token.
    EXPECT_TRUE(strparsespn(&fields, L"  a b  c ", nullptr));
    EXPECT_EQ(fields.GetSize(), 3);

    // The last argument is the width of an element, and a match must start at a multiple of it: BA
    // sits at offset 1 and is not found with width 2.
    EXPECT_EQ(strfind(CString(L"ABAB"), CString(L"AB"), 2), 0);
    EXPECT_EQ(strfind(CString(L"ABAB"), CString(L"BA"), 2), -1);
    // Here too a match has to start at an even offset, so AB at 1 and 3 is passed over. In the
    // next text it stands at 2, and the result is that offset in characters.
    EXPECT_EQ(strfindc(CStringA("xABAB"), CStringA("AB")), -1);
    EXPECT_EQ(strfindc(CStringA("xyAB"), CStringA("AB")), 2);
    // The second text is cut into the pieces aa and bb. The result counts pieces as well: aa is at
    // offset 6, and 6 / 2 = 3.
    EXPECT_EQ(strfindoneof(CStringA("..bb..aa"), CStringA("aabb"), 2), 3); // the first piece wins
    EXPECT_EQ(FindNoCase(L"Drawing", L"WING"), 3);
    // The tag is matched without regard to case, and the quotes around the value are removed. In
    // the call below no end mark is given and the value ends at the blank or at the end of the
    // text.
    EXPECT_EQ(strtagvalue(L"Provider=SQLOLEDB;Data Source=\"x y\"", L"data source", L"=", L";"), CString(L"x y"));
    EXPECT_EQ(strtagvalue(L"a=1 b=2", L"B", L"="), CString(L"2"));
    EXPECT_EQ(strtagvalue(L"a=1", L"c", L"="), CString());
    // The replacement comes before the text to be replaced. This form respects case, and the one
    // below does not.
    EXPECT_EQ(strtrans(CString(L"aXbX"), L"--", L"X"), CString(L"a--b--"));
    EXPECT_EQ(stritrans(CString(L"aXbx"), L"-", L"x"), CString(L"a-b-"));
}

// A text laid over guarded pages, watched by one instance at a time: a read of a guarded page traps
// once, and pages are guarded again as the reads move on, so every read that goes back behind the
// last two pages read is counted. The two stay open because one load may span both.
class BackReads {
public:
    // Copies the text into pages of its own and arms the guards. The copy comes first, because it
    // would trip over guarded, read-only pages. The watch pointer is set before the handler is
    // registered, since the handler finds its object through it.
    template <typename C>
    explicit BackReads(const std::basic_string<C>& text)
    {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        m_page = info.dwPageSize;
        const size_t bytes = (text.size() + 1) * sizeof(C);
        // Rounds up to whole pages: with pages of 4096 bytes, 10000 bytes take (10000 + 4095) /
        // 4096 = 3. The closing zero is included, as a splitter reads up to it.
        m_pages = static_cast<int>((bytes + m_page - 1) / m_page);
        m_base = static_cast<char*>(VirtualAlloc(nullptr, m_pages * m_page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        memcpy(m_base, text.c_str(), bytes);
        DWORD old;
        VirtualProtect(m_base, m_pages * m_page, PAGE_READONLY | PAGE_GUARD, &old);
        s_watch = this;
        // The 1 puts this handler in front of those already registered, so it sees the guard
        // exception before they do.
        m_handler = AddVectoredExceptionHandler(1, onGuard);
    }
    // The handler goes first, so it can no longer be called once the pointer is cleared and the
    // pages are freed.
    ~BackReads()
    {
        RemoveVectoredExceptionHandler(m_handler);
        s_watch = nullptr;
        VirtualFree(m_base, 0, MEM_RELEASE);
    }
    // Points into the guarded pages, so it must not be used after this object is gone, and C must
    // be the character type given to the constructor.
    template <typename C>
    const C* text() const { return reinterpret_cast<const C*>(m_base); }
    int count() const { return m_backReads; }
    int pages() const { return m_pages; }

private:
    // Runs in the middle of the read that touched a guarded page. For this exception the second
    // information value is the address touched; anything outside the watched pages is passed on to
    // other handlers.
    static LONG CALLBACK onGuard(EXCEPTION_POINTERS* e)
    {
        BackReads* w = s_watch;
        const char* at = reinterpret_cast<const char*>(e->ExceptionRecord->ExceptionInformation[1]);
        if (!w || e->ExceptionRecord->ExceptionCode != STATUS_GUARD_PAGE_VIOLATION || at < w->m_base ||
            at >= w->m_base + w->m_pages * w->m_page)
            return EXCEPTION_CONTINUE_SEARCH;
        const int page = static_cast<int>((at - w->m_base) / w->m_page);
        // With page 5 the furthest so far, a trap on page 4 is not counted and one on page 3 is,
        // as 3 < 5 - 1. The test uses the old furthest page, so it has to come before the update
        // below.
        w->m_backReads += page < w->m_furthest - 1;
        w->m_furthest = page > w->m_furthest ? page : w->m_furthest;
        // The system lifted this page's guard; the older of the two open before is guarded again
        // (unless the reads went back so often that the verdict is clear).
        DWORD old;
        if (w->m_older >= 0 && w->m_backReads <= w->m_pages)
            VirtualProtect(w->m_base + w->m_older * w->m_page, w->m_page, PAGE_READONLY | PAGE_GUARD, &old);
        // For reads of pages 0, 1 and 2 in turn, the trap on 2 guards page 0 again and leaves 1
        // and 2 open. A later return to page 0 traps once more and is counted.
        w->m_older = w->m_newer;
        w->m_newer = page;
        // Repeats the interrupted read, which succeeds now that the guard of this page is gone.
        return EXCEPTION_CONTINUE_EXECUTION;
    }

    static inline BackReads* s_watch = nullptr;
    char* m_base = nullptr;
    size_t m_page = 0;
    // The value -1 stands for no page yet, so the first two traps find no older page to guard.
    int m_pages = 0, m_older = -1, m_newer = -1, m_furthest = -1, m_backReads = 0;
    void* m_handler = nullptr;
};

// A record's text may hold tens of thousands of tokens: the splitters read it once, front to back,
// where splitting token n by counting n tokens from the start would read the start again each time.
TEST(MfcForms, TokensAreSplitInOnePass)
{
    std::wstring wide;
    // Every third token follows a mixed run of blanks, the others a blank and a letter t. The text
    // therefore starts with separators, which must not give an empty token, and the last token is
    // t29999, since 29999 % 3 is 2.
    for (int i = 0; i < 30000; ++i)
        wide += (i % 3 ? L" t" : L" \t\r\n") + std::to_wstring(i);
    {
        BackReads watch(wide);
        CStringArray tokens;
        EXPECT_TRUE(strparsespn(&tokens, watch.text<wchar_t>(), nullptr));
        ASSERT_EQ(tokens.GetSize(), 30000);
        EXPECT_EQ(tokens[29999], CString(L"t29999"));
        // Even a separate pass to measure the length would show, because the split after it would
        // return to the first page.
        EXPECT_EQ(watch.count(), 0) << "the wide text was read again while split";
    }
    {
        // The watch of the wide text ended with its block. The two may not overlap, because the
        // handler knows a single object.
        BackReads watch(std::string(wide.begin(), wide.end()));
        CStringAArray tokens;
        EXPECT_TRUE(strparsespn(&tokens, watch.text<char>(), " \t\r\n"));
        ASSERT_EQ(tokens.GetSize(), 30000);
        EXPECT_EQ(tokens[0], CStringA("0"));
        EXPECT_EQ(watch.count(), 0) << "the narrow text was read again while split";
    }
}

TEST(MfcForms, FieldCacheFollowsTheText)
{
    // Both texts pass through this one buffer, so their address is the same, and a cache that
    // compared just the pointer would still answer for a,b,c.
    wchar_t buffer[32] = L"a,b,c";
    CString out;
    EXPECT_TRUE(strfldx_ufq(&out, buffer, L',', 1));
    EXPECT_EQ(out, CString(L"b"));
    EXPECT_FALSE(strfldx_ufq(&out, buffer, L',', 3));
    wcscpy(buffer, L"x;y");
    EXPECT_TRUE(strfldx_ufq(&out, buffer, L';', 1)); // the same buffer with new contents
    EXPECT_EQ(out, CString(L"y"));
    EXPECT_FALSE(strfldx_ufq(&out, buffer, L';', -1));
    // No result is checked: the call has to cope with neither a text nor a place for the result.
    strfldx_ufq(nullptr, nullptr, 0, 0);
}

TEST(MfcForms, SortingAndArrays)
{
    CStringArray items;
    for (const wchar_t* s : {L"b", L"A", L"a", L"B"})
        items.Add(s);
    // Case is ignored here, so b and B are duplicates, as are A and a. The one added first stays,
    // which leaves A and b.
    EXPECT_TRUE(sort(&items, true, true, false));
    ASSERT_EQ(items.GetSize(), 2);
    EXPECT_EQ(items[0], CString(L"A"));
    EXPECT_EQ(items[1], CString(L"b"));
    items.RemoveAll();
    for (const wchar_t* s : {L"b", L"", L"a", L"b"})
        items.Add(s);
    // The empty text and the second b are dropped, leaving a and b. The array form of strfind then
    // returns the index, and it respects case where strifind does not.
    sort(&items, true, false, true);
    ASSERT_EQ(items.GetSize(), 2);
    EXPECT_EQ(strfind(L"b", items), 1);
    EXPECT_EQ(strifind(L"B", items), 1);
    EXPECT_EQ(strfind(L"B", items), -1);

    CStringAArray narrow;
    for (const char* s : {"b", "a", "b"})
        narrow.Add(CStringA(s));
    EXPECT_TRUE(strsort(&narrow, true));
    EXPECT_EQ(narrow.GetSize(), 2);
    EXPECT_FALSE(strsort(nullptr, true));

    CString t(L"name.ext");
    // The suffix is removed as a whole. Trimming any of its characters would also take the last e
    // and leave "nam".
    strtrimright(&t, L".ext");
    EXPECT_EQ(t, CString(L"name"));
    // With true the character is added at the end, with false it is taken off again.
    strdterm(&t, L'\\', true);
    EXPECT_EQ(t, CString(L"name\\"));
    strdterm(&t, L'\\', false);
    EXPECT_EQ(t, CString(L"name"));
    strpadc(&t, L"ab", 3);
    EXPECT_EQ(t, CString(L"nameab"));
    // Zeros inside the data count: 3 + 2 = 5 bytes. The comparison below differs after the zero,
    // where a C string comparison would already have stopped.
    CStringA bin("a\0b", 3);
    strappend(&bin, CStringA("\0c", 2));
    EXPECT_EQ(bin.GetLength(), 5);
    EXPECT_FALSE(streqbin(CStringA("a\0b", 3), CStringA("a\0c", 3)));
    EXPECT_EQ(stime().GetLength(), 24);
    EXPECT_EQ(strfromclsid(GUID_NULL), CString(L"{00000000-0000-0000-0000-000000000000}"));
}

TEST(MfcForms, ObjectsAsBytes)
{
    CStringArray lines;
    lines.Add(L"one");
    lines.Add(L"two \x20AC");
    CStringA bytes = sserialize(lines);
    EXPECT_FALSE(bytes.IsEmpty());
    CStringArray back;
    ASSERT_TRUE(sserialize(&back, bytes));
    ASSERT_EQ(back.GetSize(), 2);
    EXPECT_EQ(back[1], CString(L"two \x20AC"));
    CStringArray broken;
    // Three bytes cannot hold the array. The failure must come back as false, because an exception
    // leaving the call would fail the test as well.
    EXPECT_FALSE(sserialize(&broken, bytes.Left(3)));
}

TEST(MfcForms, Clipboard)
{
    // Uses the real clipboard of the system, so the test replaces what was there and depends on no
    // other program changing it before the paste.
    ASSERT_TRUE(sclipcopy(L"clip \x20AC"));
    CString text;
    ASSERT_TRUE(sclippaste(&text));
    EXPECT_EQ(text, CString(L"clip \x20AC"));
}

} // namespace

#include "CiScreenDWord.h"

namespace {

TEST(CellStates, SparseTable)
{
    CiScreenDWord t;
    EXPECT_EQ(t.NumRows(), 0);
    EXPECT_EQ(t.NumCols(), 0);
    // A row of -1 asks about the whole table.
    EXPECT_TRUE(t.IsEmpty(-1));
    EXPECT_EQ(t.Get(5, 5), 0u);
    // The table grows to the highest index plus one, 4 rows and 3 columns. The rows skipped on the
    // way hold nothing and still count as empty, and so does a row past the end.
    t.Set(3, 2, 7);
    EXPECT_EQ(t.NumRows(), 4);
    EXPECT_EQ(t.NumCols(), 3);
    EXPECT_TRUE(t.IsEmpty(0));
    EXPECT_FALSE(t.IsEmpty(3));
    EXPECT_FALSE(t.IsEmpty(-1));
    EXPECT_TRUE(t.IsEmpty(9));
    EXPECT_EQ(t.Get(3, 2), 7u);
    EXPECT_EQ(t.Get(3, 1), 0u);
    EXPECT_EQ(t.Get(3, 9), 0u);
    // The default is looked up when a cell is read, not stored when the table grows, so changing
    // it now alters the answer for the empty row 1.
    t.m_dwDefault = 15;
    EXPECT_EQ(t.Get(1, 0), 15u);
    EXPECT_EQ(t.Get(3, 1), 0u); // an entry between set ones is 0, not the default
    // The number of columns follows the longest row, 10 + 1 = 11. The other rows are not
    // lengthened, so column 10 of row 3 still gives the default.
    t.Set(0, 10, 1);
    EXPECT_EQ(t.NumCols(), 11);
    EXPECT_EQ(t.Get(3, 10), 15u); // row 3 stays at three entries
    EXPECT_THROW(
        try { t.Set(-1, 0, 1); } catch (CException* e) {
            // MFC throws a pointer to the exception, and whoever catches it must delete it. The
            // int thrown afterwards gives the surrounding check a plain type to expect.
            e->Delete();
            throw 1;
        },
        int);
    EXPECT_STREQ(t.GetRuntimeClass()->m_lpszClassName, "CiScreenDWord");
}

} // namespace
