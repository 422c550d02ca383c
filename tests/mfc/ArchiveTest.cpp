// CArchive: the byte format of numbers, counts, strings, classes and objects, and its errors.
#include "kvafx.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>

namespace {

class KvArchPoint : public CObject {
    DECLARE_SERIAL(KvArchPoint)
public:
    // Loading needs this constructor: the archive creates the object through its runtime class,
    // then calls Serialize to fill m_x.
    KvArchPoint() = default;
    explicit KvArchPoint(LONG x) : m_x(x) {}
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) ar << m_x;
        else ar >> m_x;
    }
    LONG m_x = 0;
};
// Schema 2 is stored in the class tag and checked on loading, so changing it alters the expected
// bytes in ExactBytes and the schema damage in TruncatedAndDamagedData.
IMPLEMENT_SERIAL(KvArchPoint, CObject, 2)

std::string hexOf(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Runs write on a storing archive over a memory file and returns all the bytes it produced. The
// tests below use it both to check the format and to make input for loading.
std::string stored(const std::function<void(CArchive&)>& write)
{
    CMemFile file;
    {
        // The archive buffers its output, so it must be destroyed, and thereby flushed, before the
        // length is taken; without the inner scope the last bytes could be missing.
        CArchive ar(&file, CArchive::store);
        write(ar);
    }
    ULONGLONG n = file.GetLength();
    std::string bytes((size_t)n, '\0');
    // Writing left the file position at the end, so a read without this seek would return nothing.
    file.SeekToBegin();
    file.Read(bytes.data(), (UINT)n);
    return bytes;
}

struct ByteCase {
    const char* name;
    std::function<void(CArchive&)> write;
    // Only as many characters as this text has are compared. A long string therefore needs just
    // its length prefix and first character, while output shorter than the text fails.
    std::string hex; // the first bytes, or all of them
};

TEST(ArchiveFormat, ExactBytes)
{
    // String lengths take the smallest form that fits: one byte up to 254, then FF and a WORD,
    // then FF FF FF and a DWORD. So 300 = 0x012C gives FF 2C 01. 0xFFFE already needs the DWORD
    // form, because FF FE FF is the mark that precedes the length of a wide string. Counts use a
    // WORD, or FF FF and a DWORD: 70000 = 0x00011170 gives 70 11 01 00. Numbers are little-endian.
    const ByteCase cases[] = {
        {"narrow string", [](CArchive& ar) { ar << CStringA("ab"); }, "02 61 62"},
        {"empty narrow", [](CArchive& ar) { ar << CStringA(); }, "00"},
        {"wide string", [](CArchive& ar) { ar << CString(L"ab"); }, "FF FE FF 02 61 00 62 00"},
        {"empty wide", [](CArchive& ar) { ar << CString(); }, "FF FE FF 00"},
        {"narrow 300", [](CArchive& ar) { ar << CStringA('x', 300); }, "FF 2C 01 78"},
        {"wide 254", [](CArchive& ar) { ar << CString(L'y', 254); }, "FF FE FF FE 79 00"},
        {"wide 255", [](CArchive& ar) { ar << CString(L'y', 255); }, "FF FE FF FF FF 00 79 00"},
        {"narrow 0xFFFE", [](CArchive& ar) { ar << CStringA('z', 0xFFFE); }, "FF FF FF FE FF 00 00 7A"},
        {"numbers", [](CArchive& ar) { ar << (BYTE)1 << (WORD)0x0203 << (LONG)-1 << (DWORD)5 << 1.5 << (LONGLONG)7; },
         "01 03 02 FF FF FF FF 05 00 00 00 00 00 00 00 00 00 F8 3F 07 00 00 00 00 00 00 00"},
        {"small numbers", [](CArchive& ar) { ar << true << 'c' << (short)-2 << L'w' << 3 << 4u; },
         "01 63 FE FF 77 00 03 00 00 00 04 00 00 00"},
        {"count small", [](CArchive& ar) { ar.WriteCount(5); }, "05 00"},
        {"count large", [](CArchive& ar) { ar.WriteCount(70000); }, "FF FF 70 11 01 00"},
        {"null object", [](CArchive& ar) { ar << (CObject*)nullptr; }, "00 00"},
        {"objects",
         [](CArchive& ar) {
             KvArchPoint a(1), b(2);
             // Classes and objects share one numbering that starts at 1, with 0 for null: the
             // class gets 1 and a gets 2. The bit 0x8000 marks a class reference, hence 01 80
             // before b's data.
             ar << &a << &a << &b << (CObject*)nullptr;
         },
         // new class (schema 2, name), a's data; a again (index 2); class 1 again + b's data; null
         "FF FF 02 00 0B 00 4B 76 41 72 63 68 50 6F 69 6E 74 01 00 00 00 02 00 01 80 02 00 00 00 00 00"},
        {"string array", [](CArchive& ar) {
             CStringArray as;
             as.Add(L"a");
             as.Add(L"");
             as.Serialize(ar);
         },
         "02 00 FF FE FF 01 61 00 FF FE FF 00"},
        {"byte array", [](CArchive& ar) {
             CByteArray b;
             b.Add(1);
             b.Add(0xFF);
             b.Serialize(ar);
         },
         "02 00 01 FF"},
        {"text lines", [](CArchive& ar) { ar.WriteString(L"5000\r\n"); }, "35 00 30 00 30 00 30 00 0D 00 0A 00"},
    };
    for (const auto& c : cases) {
        std::string hex = hexOf(stored(c.write));
        EXPECT_EQ(c.hex, hex.substr(0, c.hex.size())) << c.name;
    }
}

TEST(ArchiveFormat, StringsRoundTrip)
{
    // 70000 characters exceed the WORD length form, so both long strings pass through the DWORD
    // form on storing and on loading.
    CStringA longNarrow('n', 70000);
    CString longWide(L'w', 70000);
    CString mixed(L"caf\u00E9 \u4E2D");
    std::string bytes = stored([&](CArchive& ar) { ar << longNarrow << longWide << mixed << CStringA("caf\xE9") << CString(L"caf\u00E9"); });
    // The file works directly on the memory of bytes and does not own it, so bytes must stay alive
    // and unchanged in size while the file and archive are in use.
    CMemFile file(reinterpret_cast<BYTE*>(bytes.data()), (UINT)bytes.size());
    CArchive ar(&file, CArchive::load);
    CStringA a1, a3;
    CString w1, w2, w3;
    ar >> a1 >> w1 >> w2 >> w3 >> a3;
    EXPECT_EQ(longNarrow, a1);
    EXPECT_EQ(longWide, w1);
    EXPECT_EQ(mixed, w2);
    // The expected value goes through the same conversion as the loaded one, so the check does not
    // depend on which ANSI code page is active.
    EXPECT_EQ(CString(CStringA("caf\xE9")), w3);  // narrow stored, loaded wide through the ANSI code page
    EXPECT_EQ(CStringA(CString(L"caf\u00E9")), a3); // wide stored, loaded narrow
}

TEST(ArchiveFormat, ObjectsRoundTripWithSharing)
{
    KvArchPoint a(10), b(20);
    CObArray arr;
    arr.Add(&a);
    arr.Add(&b);
    arr.Add(&a);
    arr.Add(nullptr);
    std::string bytes = stored([&](CArchive& ar) { arr.Serialize(ar); });
    CMemFile file(reinterpret_cast<BYTE*>(bytes.data()), (UINT)bytes.size());
    CArchive ar(&file, CArchive::load);
    CObArray back;
    back.Serialize(ar);
    ASSERT_EQ(4, back.GetSize());
    auto* p0 = DYNAMIC_DOWNCAST(KvArchPoint, back[0]);
    auto* p1 = DYNAMIC_DOWNCAST(KvArchPoint, back[1]);
    ASSERT_TRUE(p0 && p1);
    EXPECT_EQ(10, p0->m_x);
    EXPECT_EQ(20, p1->m_x);
    EXPECT_EQ(back[0], back[2]); // one object, referenced twice
    EXPECT_EQ(nullptr, back[3]);
    // Loading created these objects on the heap and CObArray does not delete its elements. back[2]
    // is the same pointer as back[0], so two deletes free everything.
    delete p0;
    delete p1;
}

TEST(ArchiveErrors, TruncatedAndDamagedData)
{
    KvArchPoint a(7);
    // The object takes 21 bytes: new-class mark 2, schema 2, name length 2, name 11, m_x 4. The
    // wide string follows with 4 bytes of prefix and 18 of text. Thus offset 2 is the schema,
    // offset 6 the first letter of the name, and a cut at 19 leaves half of m_x. A change to the
    // class name or data moves these offsets.
    std::string full = stored([&](CArchive& ar) { ar << &a << CString(L"tail text"); });
    struct Case {
        const char* name;
        std::string bytes;
        int cause;
    };
    std::string unknown = full;
    unknown[6] = 'X'; // the class name no longer names a registered class
    std::string schema = full;
    schema[2] = 3; // stored schema 3, class has 2
    const Case cases[] = {
        {"cut in the class tag", full.substr(0, 1), CArchiveException::endOfFile},
        {"cut in the class name", full.substr(0, 10), CArchiveException::endOfFile},
        {"cut in the object data", full.substr(0, 19), CArchiveException::endOfFile},
        {"cut in the string", full.substr(0, full.size() - 3), CArchiveException::endOfFile},
        {"unknown class", unknown, CArchiveException::badClass},
        {"other schema", schema, CArchiveException::badSchema},
        {"reference to nothing", std::string("\x05\x00", 2), CArchiveException::badIndex},
        {"class index never stored", std::string("\x03\x80", 2), CArchiveException::badIndex},
    };
    for (const auto& c : cases) {
        // CMemFile takes a non-const buffer, and the case is const, so each run reads from its own
        // copy.
        std::string bytes = c.bytes;
        CMemFile file(reinterpret_cast<BYTE*>(bytes.data()), (UINT)bytes.size());
        CArchive ar(&file, CArchive::load);
        // No archive cause has the value -1, so a case that loads without an exception fails the
        // comparison below.
        int cause = -1;
        try {
            CObject* o;
            CString s;
            ar >> o;
            // Freed before the string is read, because the case cut in the string throws there and
            // would skip a later delete.
            delete o;
            ar >> s;
        } catch (CArchiveException* e) {
            cause = e->m_cause;
            // MFC exceptions are thrown as pointers, and the handler that ends them must release
            // them with Delete.
            e->Delete();
        }
        EXPECT_EQ(c.cause, cause) << c.name;
    }
}

TEST(ArchiveErrors, WrongDirectionAndRequestedClass)
{
    CMemFile file;
    CArchive store(&file, CArchive::store);
    int cause = -1;
    try {
        LONG l;
        store >> l;
    } catch (CArchiveException* e) {
        cause = e->m_cause;
        e->Delete();
    }
    // The cause names the mode of the archive, not the attempted operation: reading from a storing
    // archive reports writeOnly.
    EXPECT_EQ(CArchiveException::writeOnly, cause);

    KvArchPoint p(1);
    std::string bytes = stored([&](CArchive& ar) { ar << &p; });
    CMemFile in(reinterpret_cast<BYTE*>(bytes.data()), (UINT)bytes.size());
    CArchive load(&in, CArchive::load);
    cause = -1;
    try {
        // The data itself is intact and its class is registered; the exception comes only from the
        // stored KvArchPoint not being a CStringArray.
        load.ReadObject(RUNTIME_CLASS(CStringArray));
    } catch (CArchiveException* e) {
        cause = e->m_cause;
        e->Delete();
    }
    EXPECT_EQ(CArchiveException::badClass, cause);
}

TEST(ArchiveText, ByteWiseReadingAndLines)
{
    // The value model reads its text form one byte at a time until the data ends.
    std::string text = "5005\r\nA\r\n5000\r\n";
    CMemFile file(reinterpret_cast<BYTE*>(text.data()), (UINT)text.size());
    // Asks for a buffer of 4 bytes against 15 bytes of text; the result must not depend on where
    // the buffer is refilled.
    CArchive ar(&file, CArchive::load, 4);
    std::string got;
    char c;
    while (ar.Read(&c, 1) == 1) got += c;
    EXPECT_EQ(text, got);
    // At the end of the data Read returns a short count, here 0, whereas the >> operators throw
    // endOfFile.
    EXPECT_EQ(0u, ar.Read(&c, 1));

    std::string lines = stored([](CArchive& a) { a.WriteString(L"one\r\ntwo\nthree"); });
    CMemFile lf(reinterpret_cast<BYTE*>(lines.data()), (UINT)lines.size());
    CArchive la(&lf, CArchive::load);
    CString l1, l2, l3, l4;
    EXPECT_TRUE(la.ReadString(l1));
    EXPECT_TRUE(la.ReadString(l2));
    // The last line has no line end but still counts as a line; only the next call, with nothing
    // left, returns FALSE. The line ends, \r\n or \n, are not part of the strings.
    EXPECT_TRUE(la.ReadString(l3));
    EXPECT_FALSE(la.ReadString(l4));
    EXPECT_STREQ(L"one", l1);
    EXPECT_STREQ(L"two", l2);
    EXPECT_STREQ(L"three", l3);
}

TEST(ArchiveText, LargeWritesAndSmallBuffers)
{
    std::string big(100000, 'q');
    // The repeating alphabet makes misplaced data visible: a lost or doubled block of 128 bytes
    // would shift the letters by 128 % 26 = 24.
    for (size_t i = 0; i < big.size(); i++) big[i] = (char)('a' + i % 26);
    std::string bytes = stored([&](CArchive& ar) {
        // The numbers around the block check the order: this one is still in the buffer when the
        // large write arrives, and the one after it is found only if the block moved the position
        // by exactly its size.
        ar << (WORD)1;
        ar.Write(big.data(), (UINT)big.size());
        ar << (WORD)2;
    });
    ASSERT_EQ(big.size() + 4, bytes.size());
    CMemFile file(reinterpret_cast<BYTE*>(bytes.data()), (UINT)bytes.size());
    CArchive ar(&file, CArchive::load, 128);
    WORD w1, w2;
    std::string back(big.size(), '\0');
    ar >> w1;
    EXPECT_EQ(big.size(), ar.Read(back.data(), (UINT)back.size()));
    ar >> w2;
    EXPECT_EQ(1, w1);
    EXPECT_EQ(2, w2);
    EXPECT_EQ(big, back);
}

} // namespace
