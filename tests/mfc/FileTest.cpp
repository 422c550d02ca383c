// CFile, CStdioFile (text mode, UTF-8) and CMemFile.
#include "kvafx.h"
#include "TestSupport.h"
#include <gtest/gtest.h>

namespace {

TEST(Files, OpenFailuresReportTheCause)
{
    kvtest::TempFolder dir;
    CFile f;
    CFileException e;
    // Given an exception object, Open returns FALSE and fills it in instead of throwing. The next
    // Open reuses e, so its failure has to overwrite this cause.
    EXPECT_FALSE(f.Open((dir / L"missing.bin").c_str(), CFile::modeRead, &e));
    EXPECT_EQ(CFileException::fileNotFound, e.m_cause);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, e.m_lOsError);
    // modeCreate makes the file but not its folders, so the cause is badPath rather than
    // fileNotFound.
    EXPECT_FALSE(f.Open((dir / L"no\\such\\dir\\x.bin").c_str(), CFile::modeCreate | CFile::modeWrite, &e));
    EXPECT_EQ(CFileException::badPath, e.m_cause);
    int cause = -1;
    try {
        // A constructor has no result to return, so it throws a pointer, which the handler must
        // release with Delete.
        CFile thrower((dir / L"missing.bin").c_str(), CFile::modeRead);
    } catch (CFileException* ex) {
        cause = ex->m_cause;
        ex->Delete();
    }
    EXPECT_EQ(CFileException::fileNotFound, cause);
}

TEST(Files, ReadWriteSeekAndArchive)
{
    kvtest::TempFolder dir;
    std::wstring path = dir / L"data.kvg";
    {
        CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
        CArchive ar(&f, CArchive::store);
        ar << CString(L"header") << (LONG)42;
        // Close flushes the archive's buffer into f, so it has to run while f is still open.
        ar.Close();
        EXPECT_EQ(L"data.kvg", std::wstring(f.GetFileName()));
        EXPECT_EQ(L"data", std::wstring(f.GetFileTitle()));
    }
    CFile f(path.c_str(), CFile::modeRead | CFile::shareDenyWrite);
    // 4 bytes of string prefix, 6 UTF-16 characters (12 bytes) and a 4-byte LONG make 20.
    EXPECT_EQ(20u, f.GetLength());
    CArchive ar(&f, CArchive::load);
    CString s;
    LONG n;
    ar >> s >> n;
    EXPECT_STREQ(L"header", s);
    EXPECT_EQ(42, n);
    ar.Close();
    // 20 - 4 = 16 is where the LONG starts. Its low byte comes first, so b[0] holds the 42.
    f.Seek(-4, CFile::end);
    BYTE b[4];
    EXPECT_EQ(4u, f.Read(b, 4));
    EXPECT_EQ(42, b[0]);
    CFileStatus st;
    EXPECT_TRUE(CFile::GetStatus(path.c_str(), st));
    EXPECT_EQ(20u, st.m_size);
    // The open handle would block the rename, so it goes first.
    f.Close();
    CFile::Rename(path.c_str(), (dir / L"renamed.kvg").c_str());
    EXPECT_FALSE(CFile::GetStatus(path.c_str(), st));
    CFile::Remove((dir / L"renamed.kvg").c_str());
    EXPECT_THROW(CFile::Remove((dir / L"renamed.kvg").c_str()), CFileException*);
}

TEST(Files, StdioTextModes)
{
    kvtest::TempFolder dir;
    struct Case {
        UINT flags;
        std::string bytes;
    };
    // Text mode writes "\n" as CR LF. U+00E9 is the single byte E9 in the first mode and C3 A9 in
    // UTF-8, which also starts with a byte order mark. That literal is split because "ab" would
    // otherwise be read as more hex digits.
    const Case cases[] = {
        {CFile::typeText, "ab\r\ncaf\xE9\r\n"},
        {CFile::typeText | CFile::typeUtf8, "\xEF\xBB\xBF" "ab\r\ncaf\xC3\xA9\r\n"},
    };
    for (const auto& c : cases) {
        std::wstring path = dir / L"t.txt";
        {
            CStdioFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite | c.flags);
            f.WriteString(L"ab\n");
            f.WriteString(L"caf\u00E9\n");
        }
        EXPECT_EQ(c.bytes, kvtest::readFileBytes(path)) << c.flags;
        CStdioFile f;
        ASSERT_TRUE(f.Open(path.c_str(), CFile::modeRead | c.flags));
        CString l1, l2, l3;
        EXPECT_TRUE(f.ReadString(l1));
        EXPECT_TRUE(f.ReadString(l2));
        // The final line end closes the second line and does not start an empty third.
        EXPECT_FALSE(f.ReadString(l3));
        EXPECT_STREQ(L"ab", l1);
        EXPECT_STREQ(L"caf\u00E9", l2);
    }
    // A line longer than any internal chunk, and a last line without a line end.
    std::wstring path = dir / L"long.txt";
    kvtest::writeFileBytes(path, std::string(1000, 'x') + "\r\nlast");
    CStdioFile f(path.c_str(), CFile::modeRead | CFile::typeText);
    CString line;
    EXPECT_TRUE(f.ReadString(line));
    EXPECT_EQ(1000, line.GetLength());
    EXPECT_TRUE(f.ReadString(line));
    EXPECT_STREQ(L"last", line);
    // Over a stream opened by the caller.
    FILE* stream = _wfopen(path.c_str(), L"rt, ccs=UTF-8");
    ASSERT_NE(nullptr, stream);
    CStdioFile wrapped(stream);
    EXPECT_TRUE(wrapped.ReadString(line));
    EXPECT_EQ(1000, line.GetLength());
}

TEST(Files, MemoryFileGrowsAndDetaches)
{
    CMemFile m(16);
    const char text[] = "0123456789abcdefghij";
    m.Write(text, 20);
    EXPECT_EQ(20u, m.GetLength());
    // Seeking past the end is allowed. The write at 30 then makes the length 31.
    m.Seek(30, CFile::begin);
    m.Write("z", 1);
    EXPECT_EQ(31u, m.GetLength());
    m.SeekToBegin();
    char back[31];
    // Asks for 40 but gets the 31 that exist, which is just what back can hold.
    EXPECT_EQ(31u, m.Read(back, 40));
    EXPECT_EQ(0, memcmp(back, text, 20));
    EXPECT_EQ('z', back[30]);
    // The position was 31, so cutting the file to 5 must pull it back too.
    m.SetLength(5);
    EXPECT_EQ(5u, m.GetPosition());
    // Detach hands the buffer to the caller, who must free it, and leaves the file empty.
    BYTE* p = m.Detach();
    EXPECT_EQ(0, memcmp(p, "01234", 5));
    free(p);
    EXPECT_EQ(0u, m.GetLength());

    BYTE fixed[4] = {1, 2, 3, 4};
    // Attached memory has no growth step, so a fifth byte throws instead of reallocating the
    // caller's array.
    CMemFile over(fixed, 4);
    EXPECT_EQ(4u, over.GetLength());
    EXPECT_THROW(over.Write("12345", 5), CMemoryException*);
}

} // namespace
