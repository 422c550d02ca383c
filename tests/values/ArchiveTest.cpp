// Archive form of IRb and IRbl: byte-exact storing, loading, cancel and truncated input.
#include <gtest/gtest.h>
#include "ValuesSupport.h"
#include "ArchiveSupport.h"
#include <cmath>

namespace {

struct ChainCase {
    const char* name;
    IRb value;
    std::string bytes;
};

} // namespace

// Every example chain stored byte for byte and loaded back equal.
TEST(Archive, ChainExamples)
{
    double pt[3] = {1, 2, 3};
    std::vector<ChainCase> cases;
    cases.push_back({"empty", IRb(), crlf("5000")});
    cases.push_back({"real", IRb(40, 2.5, 0), crlf("40|2.5|5000")});
    cases.push_back({"entity", IRb(RTDXF0, L"LINE", 0), crlf("0|LINE|5000")});
    cases.push_back({"point", IRb(10, pt, 0), crlf("10|1.0,2.0,3.0|5000")});
    cases.push_back({"handle", IRb(5, L"2A", RTENAME, 0x2ALL, 0), crlf("5|2A|5006|2A|5000")});
    cases.push_back({"voids", IRb(RBVOID, RBVOID, RBVOIDRUN, 7, 0), crlf("5014|5014|5058|7|5000")});
    cases.push_back({"binary", IRb(310, 3, "\x01\xAB\xFF", 0), crlf("310|01ABFF|5000")});
    cases.push_back({"integers", IRb(160, 5000000000LL, 70, -3, 90, 12, 0), crlf("160|5000000000|70|-3|90|12|5000")});
    cases.push_back({"text", IRb(RTSTR, L"A", RTSTR, L"", 1, L"\u00e9", 0), crlf("5005|A|5005||1|\xC3\xA9|5000")});
    cases.push_back({"markers", IRb(RBNIL, RBTRUE, 250, 0), crlf("5019|5021|250|5000")});
    cases.push_back({"no value class", IRb(250, RTLONG, 4, 0), crlf("250|5010|4|5000")});
    for (ChainCase& c : cases) {
        EXPECT_EQ(storeBytes(c.value), c.bytes) << c.name;
        IRb back(L"stale");
        EXPECT_EQ(loadBytes(back, c.bytes), -1) << c.name;
        EXPECT_EQ(storeBytes(back), std::string(c.name) == "entity" ? crlf("5020|LINE|5000") : c.bytes) << c.name;
        if (std::string(c.name) != "entity") {
            EXPECT_TRUE(rbeqall(back.m_rb, c.value.m_rb, true, true, true)) << c.name;
        }
    }
}

TEST(Archive, TableExample)
{
    IRbl t;
    t.append(IRb(RTSTR, L"A", RTLONG, 1, 0));
    t.append(IRb());
    t.append(IRb(RBVOID, RBVOID, RBVOID, RTLONG, 7, 0));
    const std::string bytes = crlf("5005|A|5010|1|5000|5019|5000|5058|3|5010|7|5000|5000");
    EXPECT_EQ(storeBytes(t), bytes);

    IRbl back;
    back.append(IRb(L"stale"));
    back.top();
    EXPECT_EQ(loadBytes(back, bytes), -1);
    EXPECT_EQ(back.getpos(), nullptr);
    ASSERT_EQ(back.count(), 3);
    EXPECT_EQ(types(back.getatk(0).m_rb), (std::vector<int>{RTSTR, RTLONG}));
    EXPECT_EQ(types(back.getatk(1).m_rb), (std::vector<int>{RBNIL}));
    IRb third = back.getatk(2);
    EXPECT_EQ(types(third.m_rb), (std::vector<int>{RBVOIDRUN, RTLONG}));
    EXPECT_EQ(third.m_rb->value.i32, 3);
    back.setvoids(false);
    EXPECT_EQ(types(back.getatk(2).m_rb), (std::vector<int>{RBVOID, RBVOID, RBVOID, RTLONG}));

    // Line feeds alone read the same.
    std::string lf = bytes;
    for (size_t p; (p = lf.find("\r\n")) != std::string::npos;)
        lf.erase(p, 1);
    IRbl fromLf;
    EXPECT_EQ(loadBytes(fromLf, lf), -1);
    EXPECT_TRUE(fromLf == back || fromLf.count() == 3);
    EXPECT_EQ(storeBytes(fromLf), crlf("5005|A|5010|1|5000|5019|5000|5058|3|5010|7|5000|5000"));
}

TEST(Archive, SmallTables)
{
    IRbl empty;
    EXPECT_EQ(storeBytes(empty), crlf("5000"));
    IRbl loaded;
    EXPECT_EQ(loadBytes(loaded, crlf("5000")), -1);
    EXPECT_TRUE(loaded.isempty());

    IRbl single;
    single.append(IRb(RBVOID, RTLONG, 1, 0));
    EXPECT_EQ(storeBytes(single), crlf("5014|5010|1|5000|5000"));

    double pt[3] = {1, 2, std::nan("")};
    IRb p(10, pt, 0);
    EXPECT_EQ(storeBytes(p), crlf("10|1.0,2.0|5000"));
    IRb back;
    EXPECT_EQ(loadBytes(back, storeBytes(p)), -1);
    EXPECT_EQ(back.m_rb->value.point[2], 0.0);
}

TEST(Archive, CancelHook)
{
    IRbl t;
    for (long i = 0; i < 5; ++i)
        t.append(IRb(i));
    static int calls;
    static bool sawLoading;
    calls = 0;
    IRbl::m_pcbSerializeCancel = [](int row, bool loading) {
        ++calls;
        sawLoading = loading;
        return row == 3;
    };
    std::string stored;
    {
        CMemFile file;
        CArchive ar(&file, CArchive::store);
        int cause = -1;
        try {
            t.Serialize(ar);
        } catch (CArchiveException* e) {
            cause = e->m_cause;
            e->Delete();
        }
        EXPECT_EQ(cause, CArchiveException::genericException);
        ar.Close();
        ULONGLONG len = file.GetLength();
        BYTE* data = file.Detach();
        stored.assign(reinterpret_cast<char*>(data), static_cast<size_t>(len));
        free(data);
    }
    EXPECT_EQ(stored, crlf("5010|0|5000|5010|1|5000|5010|2|5000"));
    EXPECT_FALSE(sawLoading);

    IRbl::m_pcbSerializeCancel = nullptr;
    std::string full = storeBytes(t);
    IRbl loaded;
    IRbl::m_pcbSerializeCancel = [](int row, bool loading) {
        sawLoading = loading;
        return row == 3;
    };
    EXPECT_EQ(loadBytes(loaded, full), CArchiveException::genericException);
    EXPECT_TRUE(sawLoading);
    EXPECT_EQ(loaded.count(), 3);
    IRbl::m_pcbSerializeCancel = nullptr;
}

// Data that ends inside a table is reported, never taken for a complete table.
TEST(Archive, TruncatedInputIsReported)
{
    IRbl t;
    EXPECT_EQ(loadBytes(t, crlf("5005|A|5000|5010")), CArchiveException::endOfFile);
    EXPECT_EQ(t.count(), 1);
    IRbl u;
    EXPECT_EQ(loadBytes(u, crlf("5005|A|5000")), CArchiveException::endOfFile);
    EXPECT_EQ(u.count(), 1);
    IRbl v;
    EXPECT_EQ(loadBytes(v, ""), CArchiveException::endOfFile);
    IRb r(L"stale");
    EXPECT_EQ(loadBytes(r, crlf("5010|1")), CArchiveException::endOfFile);
    EXPECT_TRUE(r.isempty());
    IRb z;
    EXPECT_EQ(loadBytes(z, std::string("5010\r\n1\r\n\0", 9)), CArchiveException::endOfFile);
}

TEST(Archive, MalformedElements)
{
    for (const char* lines : {"310|0A1|5000", "abc|5000", "70||5000", "515|5000"}) {
        IRb r;
        EXPECT_EQ(loadBytes(r, crlf(lines)), CArchiveException::genericException) << lines;
        EXPECT_TRUE(r.isempty()) << lines;
    }
}

TEST(Archive, LargeBinaryGrowsTheBuffer)
{
    std::vector<char> bytes(300000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    IRb big(310, static_cast<int>(bytes.size()), bytes.data(), RTLONG, 1, 0);
    IRb back;
    EXPECT_EQ(loadBytes(back, storeBytes(big)), -1);
    EXPECT_TRUE(back == big);
}

TEST(Archive, StreamOperators)
{
    CMemFile file;
    IRb a(RTLONG, 5, 0);
    {
        CArchive ar(&file, CArchive::store);
        ar << a;
        ar.Close();
    }
    file.SeekToBegin();
    IRb b;
    {
        CArchive ar(&file, CArchive::load);
        ar >> b;
    }
    EXPECT_TRUE(a == b);
}

// An element longer than the reader's limit is reported, not dropped quietly.
TEST(Archive, OverLongElementIsReported)
{
    // The buffer grows in steps of 102,400 bytes while it is not above the limit.
    std::string bytes = crlf("5005|" + std::string(150000, 'x') + "|5000");
    CMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    int cause = -1;
    try {
        iads_relrb(arscanrb(ar, "\n", 2000, false));
    } catch (CArchiveException* e) {
        cause = e->m_cause;
        e->Delete();
    }
    EXPECT_EQ(cause, CArchiveException::genericException);
}

TEST(Archive, ObjectsOfTheRunTimeClasses)
{
    CMemFile file;
    IRb rb(RTLONG, 5, 0);
    IRbl rbl;
    rbl.append(IRb(L"row"));
    {
        CArchive ar(&file, CArchive::store);
        ar << static_cast<CObject*>(&rb) << static_cast<CObject*>(&rbl);
        ar.Close();
    }
    file.SeekToBegin();
    CObject* a = nullptr;
    CObject* b = nullptr;
    {
        CArchive ar(&file, CArchive::load);
        ar >> a >> b;
    }
    ASSERT_TRUE(a && a->IsKindOf(RUNTIME_CLASS(IRb)));
    ASSERT_TRUE(b && b->IsKindOf(RUNTIME_CLASS(IRbl)));
    EXPECT_TRUE(*static_cast<IRb*>(a) == rb);
    EXPECT_TRUE(*static_cast<IRbl*>(b) == rbl);
    delete a;
    delete b;
}
