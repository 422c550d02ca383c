// Archive form of IRb and IRbl: byte-exact storing, loading, cancel and truncated input.
#include <gtest/gtest.h>
#include "ValuesSupport.h"
#include "ArchiveSupport.h"
#include <cmath>

namespace {

// bytes is both what storing value must give and what is loaded back; name labels a failure.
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
    // A bar in the expected text stands for a line end. The code 5000 closes a chain, so an empty
    // chain is that line alone.
    cases.push_back({"empty", IRb(), crlf("5000")});
    cases.push_back({"real", IRb(40, 2.5, 0), crlf("40|2.5|5000")});
    cases.push_back({"entity", IRb(RTDXF0, L"LINE", 0), crlf("0|LINE|5000")});
    cases.push_back({"point", IRb(10, pt, 0), crlf("10|1.0,2.0,3.0|5000")});
    cases.push_back({"handle", IRb(5, L"2A", RTENAME, 0x2ALL, 0), crlf("5|2A|5006|2A|5000")});
    // Voids are markers without a value line, but a run has one, its length. A chain stored alone
    // keeps neighbouring voids as they are; folding them into runs is seen in the tables below.
    cases.push_back({"voids", IRb(RBVOID, RBVOID, RBVOIDRUN, 7, 0), crlf("5014|5014|5058|7|5000")});
    // Binary data go as two hex digits a byte, so three bytes give 01ABFF, and their length is not
    // stored.
    cases.push_back({"binary", IRb(310, 3, "\x01\xAB\xFF", 0), crlf("310|01ABFF|5000")});
    cases.push_back({"integers", IRb(160, 5000000000LL, 70, -3, 90, 12, 0), crlf("160|5000000000|70|-3|90|12|5000")});
    cases.push_back({"text", IRb(RTSTR, L"A", RTSTR, L"", 1, L"\u00e9", 0), crlf("5005|A|5005||1|\xC3\xA9|5000")});
    cases.push_back({"markers", IRb(RBNIL, RBTRUE, 250, 0), crlf("5019|5021|250|5000")});
    // Longer than the buffer a chain's text is gathered in.
    const std::wstring longText(20000, L'x');
    cases.push_back({"long text", IRb(1, longText.c_str(), 2, L"B", 0),
                     crlf("1|" + std::string(20000, 'x') + "|2|B|5000")});
    // Code 250 has no value line, so the line after it is already the next code. Reading a value
    // there would shift everything that follows.
    cases.push_back({"no value class", IRb(250, RTLONG, 4, 0), crlf("250|5010|4|5000")});
    for (ChainCase& c : cases) {
        EXPECT_EQ(storeBytes(c.value), c.bytes) << c.name;
        // Starts with content so that a load which adds to the chain instead of replacing it would
        // show. The -1 on the next line is the result when no archive exception was raised.
        IRb back(L"stale");
        EXPECT_EQ(loadBytes(back, c.bytes), -1) << c.name;
        // The entity case is not symmetric: it is stored under code 0, but the loaded chain stores
        // under 5020. Its types therefore differ from the original, and the element comparison
        // below leaves it out.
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
    // Each row ends with 5000 and one more 5000 ends the table. The empty row is written as 5019,
    // since a bare 5000 would read as the end of the table, and the three voids fold into 5058
    // with length 3.
    const std::string bytes = crlf("5005|A|5010|1|5000|5019|5000|5058|3|5010|7|5000|5000");
    EXPECT_EQ(storeBytes(t), bytes);

    IRbl back;
    back.append(IRb(L"stale"));
    // Sets a current row before the load; afterwards there must be none, because the rows it could
    // point to are gone.
    back.top();
    EXPECT_EQ(loadBytes(back, bytes), -1);
    EXPECT_EQ(back.getpos(), nullptr);
    ASSERT_EQ(back.count(), 3);
    EXPECT_EQ(types(back.getatk(0).m_rb), (std::vector<int>{RTSTR, RTLONG}));
    EXPECT_EQ(types(back.getatk(1).m_rb), (std::vector<int>{RBNIL}));
    IRb third = back.getatk(2);
    EXPECT_EQ(types(third.m_rb), (std::vector<int>{RBVOIDRUN, RTLONG}));
    EXPECT_EQ(third.m_rb->value.i32, 3);
    // Expands the run again: one element of length 3 becomes three voids.
    back.setvoids(false);
    EXPECT_EQ(types(back.getatk(2).m_rb), (std::vector<int>{RBVOID, RBVOID, RBVOID, RTLONG}));

    // Line feeds alone read the same.
    std::string lf = bytes;
    for (size_t p; (p = lf.find("\r\n")) != std::string::npos;)
        lf.erase(p, 1);
    IRbl fromLf;
    EXPECT_EQ(loadBytes(fromLf, lf), -1);
    // The runs in back were expanded above while those in fromLf were not, so the row count is
    // accepted as well; the stored bytes on the next line settle the content.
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
    // One void keeps its own code 5014. In a table a run is written from two voids on, as
    // EscapedCellsInATable shows.
    EXPECT_EQ(storeBytes(single), crlf("5014|5010|1|5000|5000"));

    // A point without z (NaN) stores two coordinates and loads without z again; a 2-D point keeps z 0.
    double pt[3] = {1, 2, std::nan("")};
    IRb p(10, pt, 5002, pt, 0);
    EXPECT_EQ(storeBytes(p), crlf("10|1.0,2.0|5002|1.0,2.0|5000"));
    IRb back;
    EXPECT_EQ(loadBytes(back, storeBytes(p)), -1);
    // Both points are stored as 1.0,2.0, so the code alone tells the loader what the absent z
    // means: NaN under group 10 and 0 under 5002.
    EXPECT_TRUE(std::isnan(back.m_rb->value.point[2]));
    EXPECT_EQ(back.m_rb->next->value.point[2], 0.0);
    EXPECT_EQ(storeBytes(back), storeBytes(p));
}

TEST(Archive, CancelHook)
{
    IRbl t;
    for (long i = 0; i < 5; ++i)
        t.append(IRb(i));
    // The hook is a plain function pointer, so its lambda cannot capture; statics carry the
    // results out.
    static int calls;
    static bool sawLoading;
    calls = 0;
    // The hook is asked before a row is handled. With true at row 3, rows 0 to 2 are already in
    // the file and the table's closing 5000 is not.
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
            // MFC exceptions caught by pointer belong to the catcher and are freed with Delete.
            e->Delete();
        }
        EXPECT_EQ(cause, CArchiveException::genericException);
        // Closing flushes the archive's buffer into the file, so it has to come before the length
        // is taken. Detach then hands the memory over, which is why it is freed here.
        ar.Close();
        ULONGLONG len = file.GetLength();
        BYTE* data = file.Detach();
        stored.assign(reinterpret_cast<char*>(data), static_cast<size_t>(len));
        free(data);
    }
    EXPECT_EQ(stored, crlf("5010|0|5000|5010|1|5000|5010|2|5000"));
    EXPECT_FALSE(sawLoading);

    // Taken out so that the full table can be stored; the hook would stop that too.
    IRbl::m_pcbSerializeCancel = nullptr;
    std::string full = storeBytes(t);
    IRbl loaded;
    IRbl::m_pcbSerializeCancel = [](int row, bool loading) {
        sawLoading = loading;
        return row == 3;
    };
    EXPECT_EQ(loadBytes(loaded, full), CArchiveException::genericException);
    EXPECT_TRUE(sawLoading);
    // A cancelled load keeps the rows read before the stop.
    EXPECT_EQ(loaded.count(), 3);
    // The hook is static and would otherwise cancel tables in later tests.
    IRbl::m_pcbSerializeCancel = nullptr;
}

// Data that ends inside a table is reported, never taken for a complete table.
TEST(Archive, TruncatedInputIsReported)
{
    IRbl t;
    // The second row breaks off after its code, so only the first is kept.
    EXPECT_EQ(loadBytes(t, crlf("5005|A|5000|5010")), CArchiveException::endOfFile);
    EXPECT_EQ(t.count(), 1);
    IRbl u;
    // The row is complete, but the 5000 that closes the table is absent, and that alone makes the
    // input truncated.
    EXPECT_EQ(loadBytes(u, crlf("5005|A|5000")), CArchiveException::endOfFile);
    EXPECT_EQ(u.count(), 1);
    IRbl v;
    EXPECT_EQ(loadBytes(v, ""), CArchiveException::endOfFile);
    IRb r(L"stale");
    // Unlike a table, which keeps its finished rows, a single chain that breaks off is left empty.
    EXPECT_EQ(loadBytes(r, crlf("5010|1")), CArchiveException::endOfFile);
    EXPECT_TRUE(r.isempty());
    IRb z;
    EXPECT_EQ(loadBytes(z, std::string("5010\r\n1\r\n\0", 9)), CArchiveException::endOfFile);
}

TEST(Archive, MalformedElements)
{
    // A code line is one number in the 16-bit range: 65606 would wrap onto 70, "70x" is no code.
    for (const char* lines : {"310|0A1|5000", "abc|5000", "70||5000", "515|5000", "65606|1|5000", "70x|1|5000",
                              "|1|5000", "5000x"}) {
        IRb r;
        // Malformed content gives genericException, while content that merely stops gives
        // endOfFile. Among the inputs are an odd number of hex digits (0A1) and an empty number
        // after 70.
        EXPECT_EQ(loadBytes(r, crlf(lines)), CArchiveException::genericException) << lines;
        EXPECT_TRUE(r.isempty()) << lines;
    }
}

TEST(Archive, LargeBinaryGrowsTheBuffer)
{
    // 300,000 bytes become one line of 600,000 hex digits. As 7 is odd, i * 7 runs through all 256
    // byte values, zeros and line feeds included, and the number after the data shows that reading
    // goes on at the right place.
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
    // Storing leaves the file position at the end, so it must go back before loading.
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
    // The file works directly on the string's memory, so bytes must outlive it.
    CMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    int cause = -1;
    try {
        // The limit is 2000, so after one step of 102,400 bytes the buffer is above it and may not
        // grow again; 150,000 characters do not fit. If a chain were returned after all,
        // iads_relrb would release it.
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
        // The casts select MFC's operator for object pointers, which also stores the class,
        // instead of the one for the chain itself. Loading can then create the objects without
        // knowing their types beforehand.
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
    // The archive created these on the heap and the caller owns them.
    delete a;
    delete b;
}

namespace {

// code and text build the chain; bytes is its stored form.
struct TextCase {
    const char* name;
    short code;
    const wchar_t* text;
    std::string bytes; // the stored chain
};

// The text of a loaded single-element chain, checked for its type.
void expectText(const IRb& back, short type, const wchar_t* text, const char* name)
{
    ASSERT_TRUE(back.m_rb) << name;
    EXPECT_EQ(back.m_rb->type, type) << name;
    // A second element would mean that a break inside the text had been taken for the end of its
    // line.
    EXPECT_EQ(back.m_rb->next, nullptr) << name;
    ASSERT_TRUE(back.m_rb->value.text) << name;
    EXPECT_EQ(std::wstring(back.m_rb->value.text), std::wstring(text)) << name;
}

} // namespace

// A text holding a line break (or a unit UTF-8 cannot carry) is stored escaped and marked on its code
// line; any other text keeps its plain line, brackets and backslashes included. Each loads back exact.
TEST(Archive, TextValuesRoundTripExactly)
{
    // A tilde before the code marks an escaped text. In it, brackets, control characters and
    // anything outside ASCII become four hex digits in brackets: [000A], a line feed and ] turn
    // into [005B]000A[005D][000A][005D]. A tab or an accented letter alone does not cause
    // escaping, but is escaped once something else does. A full surrogate pair has a UTF-8 form
    // and stays plain; half of one does not.
    const TextCase cases[] = {
        {"joined empty first value", 1, L"\n\tModel", crlf("~1|[000A][0009]Model|5000")},
        {"lone line feed", RTSTR, L"\n", crlf("~5005|[000A]|5000")},
        {"CR LF inside", RTSTR, L"a\r\nb", crlf("~5005|a[000D][000A]b|5000")},
        {"lone CR", RTSTR, L"\r", crlf("~5005|[000D]|5000")},
        {"leading breaks", RTSTR, L"\n\r\nx", crlf("~5005|[000A][000D][000A]x|5000")},
        {"trailing breaks", RTSTR, L"x\r\n\n", crlf("~5005|x[000D][000A][000A]|5000")},
        {"brackets beside a break", 1, L"[000A]\n]", crlf("~1|[005B]000A[005D][000A][005D]|5000")},
        {"combined text cell", RTSTR, L"A\t\n\tB\t\n", crlf("~5005|A[0009][000A][0009]B[0009][000A]|5000")},
        {"foreign text with a break", RTSTR, L"\u00e9\n\u4e2d", crlf("~5005|[00E9][000A][4E2D]|5000")},
        {"unpaired surrogate", RTSTR, L"\xD800x", crlf("~5005|[D800]x|5000")},
        {"unpaired low surrogate", 1, L"x\xDC00", crlf("~1|x[DC00]|5000")},
        {"extended data text", 1000, L"a\nb", crlf("~1000|a[000A]b|5000")},
        {"looks escaped", 1, L"[000A] \\n \\P ~1", crlf("1|[000A] \\n \\P ~1|5000")},
        {"mark on the value line", RTSTR, L"~5005", crlf("5005|~5005|5000")},
        {"surrogate pair", RTSTR, L"\U0001F600", crlf("5005|\xF0\x9F\x98\x80|5000")},
        {"tab only", 1, L"\tModel", crlf("1|\tModel|5000")},
    };
    for (const TextCase& c : cases) {
        IRb value(c.code, c.text, 0);
        EXPECT_EQ(storeBytes(value), c.bytes) << c.name;
        IRb back(L"stale");
        EXPECT_EQ(loadBytes(back, c.bytes), -1) << c.name;
        expectText(back, c.code, c.text, c.name);
    }
    // A group 0 loads as the entity type, as its plain form does.
    IRb entity(RTDXF0, L"LINE\n", 0);
    // Set by hand so that the chain to store really holds group 0; the loaded one comes back as
    // RTDXF0.
    entity.m_rb->type = 0;
    IRb back;
    EXPECT_EQ(loadBytes(back, storeBytes(entity)), -1);
    expectText(back, RTDXF0, L"LINE\n", "group 0");
}

// Escaped cells inside a table, beside void runs and empty rows; line feeds alone read the same.
TEST(Archive, EscapedCellsInATable)
{
    IRbl t;
    t.append(IRb(2, L"LAYOUT", RBVOID, RBVOID, 1, L"\n\tModel", RTLONG, 1, 0));
    t.append(IRb(RBNIL, 0)); // an empty row, as it loads
    t.append(IRb(RTSTR, L"a\r\n", RBVOID, RTSTR, L"plain", 0));
    // Two neighbouring voids become a run of 2 and the single one stays 5014. The mark belongs to
    // one cell: plain in the last row has none, although the cell before it is escaped.
    const std::string bytes =
        crlf("2|LAYOUT|5058|2|~1|[000A][0009]Model|5010|1|5000|5019|5000|~5005|a[000D][000A]|5014|5005|plain|5000|5000");
    EXPECT_EQ(storeBytes(t), bytes);
    std::string lf = bytes;
    for (size_t p; (p = lf.find("\r\n")) != std::string::npos;)
        lf.erase(p, 1);
    for (const std::string& form : {bytes, lf}) {
        IRbl back;
        EXPECT_EQ(loadBytes(back, form), -1);
        // The loaded table holds a run where t was built with separate voids, so it is expanded
        // before comparing. Storing it folds the voids again and gives the same bytes.
        back.setvoids(false);
        EXPECT_TRUE(back == t);
        EXPECT_EQ(storeBytes(back), bytes);
    }
}

// Archives of the form before escaping load exactly as before, whatever their value lines hold.
TEST(Archive, OldFormLoadsAsBefore)
{
    // Only loading is tested, since storing would now escape the texts with a CR. Without a mark
    // on the code line the value is taken as it stands, and just the last CR before the line feed
    // belongs to the line end: a, CR, CR, LF gives a and one CR.
    const TextCase cases[] = {
        {"mark on the value line", RTSTR, L"~1", crlf("5005|~1|5000")},
        {"escape-like text", 1, L"[000A]\\n", crlf("1|[000A]\\n|5000")},
        {"trailing CR", 1, L"a\r", "1\r\na\r\r\n5000\r\n"},
        {"inner CR", 1, L"a\rb", "1\r\na\rb\r\n5000\r\n"},
        {"UTF-8", 1, L"\u00e9", crlf("1|\xC3\xA9|5000")},
    };
    for (const TextCase& c : cases) {
        IRb back;
        EXPECT_EQ(loadBytes(back, c.bytes), -1) << c.name;
        expectText(back, c.code, c.text, c.name);
    }
}

TEST(Archive, MalformedEscapedElements)
{
    // The first seven break the rules of the value: too few digits, a digit that is not hex, a
    // zero unit, a bracket left open or never opened, and a tab or UTF-8 bytes that should have
    // been escaped. The others misuse the mark: on a code that holds no text, or before something
    // that is not a plain number in range.
    for (const char* lines : {"~1|[0A]|5000", "~1|[000G]|5000", "~1|[0000]|5000", "~1|[000A|5000", "~1|a\tb|5000",
                              "~1|a]|5000", "~1|\xC3\xA9|5000", "~70|1|5000", "~|a|5000", "~1x|a|5000",
                              "~ 1|a|5000", "~99999|a|5000", "~-1|a|5000", "~5000|5000"}) {
        IRb r;
        EXPECT_EQ(loadBytes(r, crlf(lines)), CArchiveException::genericException) << lines;
        EXPECT_TRUE(r.isempty()) << lines;
    }
    // A marked code with no value line is a cut-off input, not a malformed one, and is reported as
    // such.
    IRb cut;
    EXPECT_EQ(loadBytes(cut, crlf("~1")), CArchiveException::endOfFile);
}

// A stored void run is refused when it spans more positions than any row holds (expanding it would
// ask for gigabytes); runs up to the bound load and expand to their full length.
TEST(Archive, VoidRunsAreBounded)
{
    // The bound is 1,048,576 positions for the whole row, not for one run: a full run and one more
    // void is too much, and so are two runs of 600,000. A run of 1 is refused as well, since a
    // single void has its own code.
    for (const char* lines : {"5058|2147483647|5000", "5058|-3|5000", "5058|1|5000", "5058|1048576|5014|5000",
                              "5058|600000|5058|600000|5000"}) {
        IRb r;
        EXPECT_EQ(loadBytes(r, crlf(lines)), CArchiveException::genericException) << lines;
        EXPECT_TRUE(r.isempty()) << lines;
    }
    IRbl t;
    // 1,048,575 voids and one number fill the row exactly to the bound, so this is the longest run
    // that can stand beside a value.
    EXPECT_EQ(loadBytes(t, crlf("5058|1048575|5010|7|5000|5000")), -1);
    t.setvoids(false);
    t.top();
    IRb row = t.get();
    EXPECT_EQ(row.length(), 1048576);
}
