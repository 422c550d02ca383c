// The drawing agent's DXF reader: scan failures, point and repeated-code combining, the section
// selector, column order, incomplete files, text encodings, and every shared sample file.
#include <gtest/gtest.h>
#include "CiMoxelAgent.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "MoxelDxfReader.h"
#include "StandInReader.h"
#include "TestSupport.h"
#include "kvmodal.h"
#include "strmfc.h"
#include <malloc.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Test messages show framework strings as UTF-8.
std::ostream& operator<<(std::ostream& out, const CString& s)
{
    CW2A utf8(s, CP_UTF8);
    return out << static_cast<const char*>(utf8);
}

namespace {

struct Line {
    CString text;
    bool status, box, pane;
};
std::vector<Line> g_lines;

// Captures every message of the reader; modal boxes are answered by the framework's seam.
struct Capture {
    Capture()
    {
        g_lines.clear();
        *CiMoxelAgent::GetManager() = CiMoxelAgentManager();
        CiMoxelAgent::GetManager()->m_pfnResults = [](const wchar_t* t, bool s, bool b, bool p, bool, bool) {
            g_lines.push_back({t, s, b, p});
        };
        KvModal::Install();
    }
    ~Capture()
    {
        KvModal::Remove();
        *CiMoxelAgent::GetManager() = CiMoxelAgentManager();
    }
    // The first message that contains the part; null when none does.
    const Line* find(const wchar_t* part) const
    {
        for (const Line& l : g_lines)
            if (l.text.Find(part) >= 0)
                return &l;
        return nullptr;
    }
    CString all() const
    {
        CString s;
        for (const Line& l : g_lines)
            s += l.text + L" | ";
        return s;
    }
};

// A DXF text from lines joined by line feeds.
std::string dxf(std::initializer_list<const char*> lines)
{
    std::string s;
    for (const char* l : lines) {
        s += l;
        s += "\n";
    }
    return s;
}

const std::string kHead = dxf({"0", "SECTION", "2", "ENTITIES"});
const std::string kTail = dxf({"0", "ENDSEC", "0", "EOF"});

struct Grid {
    IRbl rows, columns;
    IRb link;
    bool ok = false;

    // Indexed once the read is done.
    mutable std::vector<CString> m_names;
    mutable std::vector<resbuf*> m_rows;

    const std::vector<CString>& names() const
    {
        if (m_names.empty())
            for (const rblist* n = columns.getrbl(); n && static_cast<int>(m_names.size()) < columns.count(); n = n->next) {
                IRb d(n->rb);
                m_names.push_back(d.bfind(1) ? static_cast<CString>(d.find(1)) : CString());
            }
        return m_names;
    }
    int column(const wchar_t* name) const
    {
        const std::vector<CString>& n = names();
        for (size_t i = 0; i < n.size(); ++i)
            if (n[i] == name)
                return static_cast<int>(i);
        return -1;
    }
    resbuf* row(int i) const
    {
        if (m_rows.empty())
            for (const rblist* n = rows.getrbl(); n && static_cast<int>(m_rows.size()) < rows.count(); n = n->next)
                m_rows.push_back(n->rb);
        return i >= 0 && i < static_cast<int>(m_rows.size()) ? m_rows[static_cast<size_t>(i)] : nullptr;
    }
    // The cell of a row under a column name; null when the column is missing.
    const resbuf* cell(int r, const wchar_t* name) const
    {
        int c = column(name);
        resbuf* chain = row(r);
        return c < 0 || !chain ? nullptr : rbfindnth(chain, static_cast<unsigned>(c), true);
    }
    CString text(int row, const wchar_t* name) const
    {
        const resbuf* c = cell(row, name);
        return c && c->type != RBVOIDRUN ? rbstring(c) : CString();
    }
    // Row indices of the objects of a type.
    std::vector<int> rowsOf(const wchar_t* type) const
    {
        std::vector<int> v;
        for (int i = 0; i < rows.count(); ++i)
            if (text(i, L"5020") == type)
                v.push_back(i);
        return v;
    }
};

// Options of one read; the defaults are those of a new link.
struct Options {
    const wchar_t* sections = L"";
    bool points = true, all = true, c310 = true, c320 = true, ordinals = true, verbatim = false;
};

void setOptions(const Options& o)
{
    CiMoxelDxfReader::resetSettings();
    CiMoxelDxfReader::m_sDxfSections = o.sections;
    CiMoxelDxfReader::m_bCombinePoints = o.points;
    CiMoxelDxfReader::m_bCombineAll = o.all;
    CiMoxelDxfReader::m_bCombine310 = o.c310;
    CiMoxelDxfReader::m_bCombine320 = o.c320;
    CiMoxelDxfReader::m_bDxfOrdinals = o.ordinals;
    CiMoxelDxfReader::m_bVerbatim = o.verbatim;
}

void readFile(Grid& g, const std::wstring& path, const Options& o = Options())
{
    setOptions(o);
    CiMoxelDxfReader::m_sCurrentFile = path.c_str();
    g.ok = CiMoxelDxfReader::DataLoadDxf(&g.rows, &g.columns, &g.link);
}

void readText(Grid& g, const std::string& text, const Options& o = Options())
{
    kvtest::TempFolder temp;
    ASSERT_TRUE(kvtest::writeFileBytes(temp / L"t.dxf", text));
    readFile(g, temp / L"t.dxf", o);
}

std::wstring fixture(const wchar_t* name)
{
    return kvtest::testData(L"tests\\fixtures\\dxfreader\\" + std::wstring(name));
}

CString wide(const std::string& utf8)
{
    return CString(CA2W(utf8.c_str(), CP_UTF8));
}

// Every cell's text, row by row: two reads of one file give the same.
std::vector<std::vector<CString>> cellTexts(const Grid& g)
{
    std::vector<std::vector<CString>> rows;
    for (int r = 0; r < g.rows.count(); ++r) {
        rows.emplace_back();
        for (const resbuf* c = g.row(r); c; c = c->next)
            rows.back().push_back(c->type == RBVOIDRUN ? strformat(L"(%d voids)", c->value.i32) : rbstring(c));
    }
    return rows;
}

// The fields of a joined cell's text.
std::vector<CString> fields(const CString& text, wchar_t delim)
{
    std::vector<CString> out;
    int start = 0;
    for (int i = 0;; ++i)
        if (i == text.GetLength() || text[i] == delim) {
            out.push_back(text.Mid(start, i - start));
            if (i == text.GetLength())
                return out;
            start = i + 1;
        }
}

// The (group code, value) pairs of a DXF text, values as UTF-8.
using Pairs = std::vector<std::pair<int, std::string>>;
Pairs dxfPairs(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    Pairs pairs;
    for (size_t i = 0; i + 1 < lines.size(); i += 2)
        pairs.emplace_back(atoi(lines[i].c_str()), lines[i + 1]);
    return pairs;
}

// The pairs of the objects of a type (from each group 0 of that type to the next group 0).
Pairs objectsOf(const Pairs& all, const char* type)
{
    Pairs out;
    bool in = false;
    for (const auto& p : all) {
        if (p.first == 0)
            in = p.second == type;
        if (in)
            out.push_back(p);
    }
    return out;
}

// The DXF output of a snapshot as (code, value) pairs.
Pairs written(const Grid& g)
{
    CStringArray lines;
    if (!CiMoxelDwgEngine::dataDxfLines(&lines, &g.rows, &g.columns))
        return {};
    std::string text;
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
        CW2A utf8(lines[i], CP_UTF8);
        text += static_cast<const char*>(utf8);
        text += "\n";
    }
    return dxfPairs(text);
}

// Pairs that stand for the same drawing: text values byte for byte, numbers and handles by value.
void expectSamePairs(const Pairs& read, const Pairs& out, const char* what)
{
    ASSERT_EQ(read.size(), out.size()) << what;
    for (size_t i = 0; i < read.size(); ++i) {
        const auto& a = read[i];
        const auto& b = out[i];
        ASSERT_EQ(a.first, b.first) << what << " pair " << i;
        short basic = dxftypebasic(a.first == 0 ? static_cast<short>(RTDXF0) : static_cast<short>(a.first));
        if (basic == RTSTR || a.first == 0)
            EXPECT_EQ(a.second, b.second) << what << " group " << a.first;
        else if (basic == RTBINARY)
            EXPECT_EQ(_stricmp(a.second.c_str(), b.second.c_str()), 0) << what << " group " << a.first;
        else if (basic == RTENAME)
            EXPECT_EQ(strtoull(a.second.c_str(), nullptr, 16), strtoull(b.second.c_str(), nullptr, 16)) << what;
        else
            EXPECT_EQ(strtod(a.second.c_str(), nullptr), strtod(b.second.c_str(), nullptr)) << what << " group " << a.first;
    }
}

// ---- Scan ---------------------------------------------------------------------------------------

TEST(DxfReader, ScanFailuresReportTheLineAndLeaveTheGridAlone)
{
    std::string zero = kHead + dxf({"0", "LINE", "8", "0"});
    zero += std::string("1\nab\0cd\n", 8) + kTail;
    struct Case {
        std::string text;
        const wchar_t* message;
        bool points;
    } cases[] = {
        {dxf({"abc", "SECTION"}), L"ERROR: Reading DXF file at line 1. \n\nGroup code expected: abc", true},
        {"", L"Unrecognized DXF file format.", true},
        {dxf({"5000", "x", "0", "EOF"}), L"ERROR: Reading DXF file at line 1. \n\n0 SECTION expected.", true},
        {kHead + dxf({"0", "LINE", "1080", "x"}) + kTail, L"at line 7. \n\nUnrecognized group code 1080 (type=5000).", true},
        // A code is one 16-bit number as a whole: 65544 would wrap onto group 8.
        {kHead + dxf({"0", "LINE", "65544", "x"}) + kTail, L"at line 7. \n\nGroup code expected: 65544", true},
        {kHead + dxf({"0", "LINE", "8x", "0"}) + kTail, L"at line 7. \n\nGroup code expected: 8x", true},
        {kHead + dxf({"0", "LINE", "8 8", "0"}) + kTail, L"at line 7. \n\nGroup code expected: 8 8", true},
        {kHead + dxf({"0", "LINE", "20", "2.0"}) + kTail,
         L"Unexpected Y or Z group code 20 (value=2.0). Cannot combine point codes.", true},
        {kHead + dxf({"0", "LINE", "10", "1.0", "8", "0", "20", "2.0"}) + kTail,
         L"Unexpected Y or Z group code 20 (value=2.0). Cannot combine point codes.", true},
        {kHead + dxf({"0", "LINE", "10", "1.0", "30", "3.0"}) + kTail,
         L"Cannot group point codes. Unexpected Y or Z coordinate before X (group code = 30): 3.0.", true},
        {kHead + dxf({"0", "LINE", "10", "1.0", "20", "x"}) + kTail, L"Unexpected (group code = 20): x.", false},
        // A zero byte is no end of file: the rest of the drawing would be lost without a word.
        {zero, L"ERROR: Reading DXF file at line 9. \n\nUnexpected zero byte", true},
    };
    for (const Case& c : cases) {
        Capture capture;
        Grid g;
        g.rows.append(IRb(L"untouched"));
        Options o;
        o.points = c.points;
        readText(g, c.text, o);
        EXPECT_FALSE(g.ok) << CString(c.message);
        const Line* l = capture.find(c.message);
        ASSERT_TRUE(l) << CString(c.message) << " got: " << capture.all();
        EXPECT_TRUE(l->status && l->box && l->pane);
        EXPECT_EQ(g.rows.count(), 1);
        EXPECT_EQ(g.columns.count(), 0);
    }
}

TEST(DxfReader, BinaryDxfFailsLoudly)
{
    Capture capture;
    Grid g;
    readFile(g, kvtest::samplesFolder() + L"ezdxf\\integration_tests\\data\\bin_dxf_r14.dxf");
    EXPECT_FALSE(g.ok);
    EXPECT_TRUE(capture.find(L"ERROR: Reading DXF file at line 1. \n\nGroup code expected: AutoCAD Binary DXF"))
        << capture.all();
}

// An exception inside the read (here thrown by the host's output callback, as a memory shortage in a
// framework string would be) ends it as a failure with the exception's text printed; none leaves the
// module.
int g_throwKind = 0;

TEST(DxfReader, ExceptionsBecomeAFailureWithTheirMessage)
{
    const std::pair<int, const wchar_t*> cases[] = {
        {1, L"ERROR: DataLoadDxf: Out of memory."},
        {2, L"ERROR: DataLoadDxf: Out of memory."},
        {3, L"ERROR: DataLoadDxf: gone wrong"},
        {4, L"ERROR: DataLoadDxf: An attempt was made to access x.dxf past its end."},
    };
    for (const auto& [kind, message] : cases) {
        Capture capture;
        g_throwKind = kind;
        CiMoxelAgent::GetManager()->m_pfnResults = [](const wchar_t* t, bool s, bool b, bool p, bool, bool) {
            const int throwing = g_throwKind;
            g_throwKind = 0;
            switch (throwing) {
            case 1: throw new CMemoryException;
            case 2: throw std::bad_alloc();
            case 3: throw std::runtime_error("gone wrong");
            case 4: AfxThrowArchiveException(CArchiveException::endOfFile, L"x.dxf");
            default: g_lines.push_back({t, s, b, p});
            }
        };
        Grid g;
        g.rows.append(IRb(L"untouched"));
        bool threw = false;
        try {
            readFile(g, L"C:\\no\\such\\folder\\x.dxf");
        } catch (...) {
            threw = true;
        }
        EXPECT_FALSE(threw) << kind;
        EXPECT_FALSE(g.ok) << kind;
        EXPECT_EQ(g.rows.count(), 1) << kind;
        EXPECT_TRUE(capture.find(message)) << kind << " got: " << capture.all();
    }
}

TEST(DxfReader, FileIsClosedAfterTheRead)
{
    kvtest::TempFolder temp;
    std::wstring path = temp / L"closed.dxf";
    ASSERT_TRUE(kvtest::writeFileBytes(path, kHead + dxf({"0", "LINE", "5", "2A"}) + kTail));
    Grid g;
    readFile(g, path);
    ASSERT_TRUE(g.ok);
    EXPECT_TRUE(DeleteFileW(path.c_str())) << GetLastError();
}

TEST(DxfReader, MissingFileIsReportedAndStoredAsDelayedError)
{
    Capture capture;
    Grid g;
    CiMoxelEngine::m_sDelayedErrorMessage.Empty();
    readFile(g, L"C:\\no\\such\\folder\\x.dxf");
    EXPECT_FALSE(g.ok);
    EXPECT_EQ(CiMoxelEngine::m_sDelayedErrorMessage, CString(L"Cannot open C:\\no\\such\\folder\\x.dxf."));
    EXPECT_TRUE(capture.find(L"Cannot open C:\\no\\such\\folder\\x.dxf."));
}

// ---- Points, repeated codes, reals ----------------------------------------------------------------

// Coordinates and reals come out exactly as the run-time's parser reads them, whether the text takes
// the short path (plain decimals) or not (long mantissas, large exponents, blanks, signs).
TEST(DxfReader, RealsReadAsTheRunTimeReadsThem)
{
    const char* texts[] = {"1.5", "-0.0", "0.1", "3.", ".5", "  2.25  ", "+4.5", "1e3", "1E-3", "-7.25e+2",
                           "0.30000000000000004", "9007199254740992", "9007199254740993", "123456789012345678",
                           "12345678901234567890123", "1e22", "1e23", "1.7976931348623157e308", "4.9e-324",
                           "0.000001", "0.1234567890123456789", "1234.5678e-30"};
    std::string text = kHead;
    for (const char* t : texts)
        text += dxf({"0", "CIRCLE", "10", t, "20", "0", "40", t});
    text += kTail;
    Capture capture;
    Grid g;
    readText(g, text);
    ASSERT_TRUE(g.ok) << capture.all();
    int row = 1;
    for (const char* t : texts) {
        double expected = strtod(t, nullptr);
        const resbuf* point = g.cell(row, L"10");
        const resbuf* radius = g.cell(row, L"40");
        ASSERT_TRUE(point && radius) << t;
        EXPECT_EQ(memcmp(&point->value.point[0], &expected, sizeof expected), 0) << t << " " << point->value.point[0];
        EXPECT_EQ(memcmp(&radius->value.real, &expected, sizeof expected), 0) << t << " " << radius->value.real;
        ++row;
    }
}

// Handles and integers likewise, the short path and the run-time's own readers giving one value.
TEST(DxfReader, HandlesAndIntegersReadAsTheRunTimeReadsThem)
{
    const char* handles[] = {"1F", "  2a", "0x1F", "-5", "FFFFFFFFFFFFFFFF", "1FFFFFFFFFFFFFFFF", "7 x", "00000000000000001A"};
    const char* integers[] = {"7", "-12", "+3", "  42", "123456789", "1234567890", "99999999999", "5x", "\t-8"};
    std::string text = kHead;
    for (const char* h : handles)
        text += dxf({"0", "LINE", "330", h});
    for (const char* i : integers)
        text += dxf({"0", "LINE", "90", i});
    text += kTail;
    Capture capture;
    Grid g;
    readText(g, text);
    ASSERT_TRUE(g.ok) << capture.all();
    int row = 1;
    for (const char* h : handles) {
        const resbuf* cell = g.cell(row++, L"330");
        ASSERT_TRUE(cell) << h;
        EXPECT_EQ(static_cast<unsigned long long>(cell->value.i64), strtoull(h, nullptr, 16)) << h;
    }
    for (const char* i : integers) {
        const resbuf* cell = g.cell(row++, L"90");
        ASSERT_TRUE(cell) << i;
        EXPECT_EQ(cell->value.i32, atoi(i)) << i;
    }
}

// Groups 480 and 481 are hard pointers: read as handles (as AutoCAD reads them), joined when one
// object holds several, and written back as read.
TEST(DxfReader, HardPointers480And481ReadAsHandles)
{
    const std::string text = kHead +
                             dxf({"0", "LINE", "5", "2A", "8", "0", "480", "1F", "481", "2B", "0", "LINE", "5", "2B",
                                  "8", "0", "480", "20", "480", "21"}) +
                             kTail;
    Capture capture;
    Grid g;
    readText(g, text);
    ASSERT_TRUE(g.ok) << capture.all();
    const resbuf* one = g.cell(1, L"480");
    ASSERT_TRUE(one);
    EXPECT_EQ(RTENAME, dxftypebasic(one->type));
    EXPECT_EQ(0x1Fu, static_cast<unsigned long long>(one->value.i64));
    EXPECT_EQ(g.text(1, L"481"), CString(L"2B"));
    EXPECT_EQ(g.text(2, L"480"), CString(L"20,21"));
    expectSamePairs(dxfPairs(text), written(g), "480 and 481");
}

// The engine types group codes by one table; every code that AutoCAD (its stand-in) reads, the reader
// reads too. "10" fits each value class: a number, a handle, two hexadecimal digits, a text.
TEST(DxfReader, EveryGroupCodeAutoCADReadsIsRead)
{
    kvtest::TempFolder temp;
    const std::wstring probe = temp / L"probe.dxf";
    std::string drawing = kHead;
    std::vector<int> codes;
    for (int code = 1; code <= 1071; ++code) {
        const std::string object = dxf({"0", "LINE", std::to_string(code).c_str(), "10"});
        ASSERT_TRUE(kvtest::writeFileBytes(probe, kHead + object + kTail));
        if (!standInReadsDxf(probe.c_str()))
            continue;
        codes.push_back(code);
        drawing += object;
    }
    for (int known : {8, 10, 70, 330, 480, 481, 1000, 1071})
        ASSERT_NE(std::find(codes.begin(), codes.end(), known), codes.end()) << known;
    Capture capture;
    Grid g;
    Options o;
    o.points = false; // a Y or Z coordinate alone is a real of its own
    readText(g, drawing + kTail, o);
    ASSERT_TRUE(g.ok) << capture.all();
    for (size_t i = 0; i < codes.size(); ++i)
        EXPECT_NE(RTNONE, dxftypebasic(static_cast<short>(codes[i]))) << codes[i];
}

TEST(DxfReader, PointsCombineIntoOneCellOrStaySeparateReals)
{
    std::string text = kHead + dxf({"0", "LINE", "5", "2A", "10", "1.0", "20", "2.0", "0", "LINE", "5", "2B", "10", "1.0",
                                    "20", "2.0", "30", "3.0"}) +
                       kTail;
    {
        Capture capture;
        Grid g;
        readText(g, text);
        ASSERT_TRUE(g.ok) << capture.all();
        EXPECT_EQ(g.column(L"20"), -1);
        const resbuf* p2 = g.cell(1, L"10");
        const resbuf* p3 = g.cell(2, L"10");
        ASSERT_TRUE(p2 && p3);
        EXPECT_EQ(p2->type, RTPOINT);
        EXPECT_EQ(p2->value.point[0], 1.0);
        EXPECT_EQ(p2->value.point[1], 2.0);
        EXPECT_EQ(p3->type, 10);
        EXPECT_EQ(p3->value.point[2], 3.0);
        // The column pass reports the file's last line, not 0.
        const Line* progress = capture.find(L"Reading DXF file: ");
        ASSERT_TRUE(progress) << capture.all();
        EXPECT_EQ(progress->text.Find(L": 0 lines"), -1) << capture.all();
    }
    {
        Capture capture;
        Grid g;
        Options o;
        o.points = false;
        readText(g, text, o);
        ASSERT_TRUE(g.ok) << capture.all();
        for (const wchar_t* name : {L"10", L"20", L"30"}) {
            const resbuf* c = g.cell(2, name);
            ASSERT_TRUE(c) << CString(name);
            EXPECT_EQ(c->type, RTREAL);
        }
        EXPECT_EQ(g.cell(2, L"30")->value.real, 3.0);
    }
}

// An Escape waiting in the queue cancels a read: its polls are spaced in time, but the one at the
// column pass's total always asks, however soon after another read it comes.
TEST(DxfReader, EscapeWaitingCancelsTheRead)
{
    std::string body;
    for (int i = 0; i < 5000; ++i)
        body += dxf({"0", "LINE", "8", "0", "10", "1.0", "20", "2.0"});
    Grid before;
    readText(before, kHead + body + kTail);
    ASSERT_TRUE(before.ok);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0));
    Capture capture;
    Grid g;
    readText(g, kHead + body + kTail);
    while (PeekMessageW(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {
    }
    EXPECT_FALSE(g.ok);
    EXPECT_TRUE(capture.find(L"Cancelled")) << capture.all();
    EXPECT_TRUE(CiMoxelEngine::m_bCancelled);
    CiMoxelEngine::m_bCancelled = CiMoxelEngine::m_bTaskCancelled = false;
    CiMoxelEngine::m_sDelayedErrorMessage.Empty();
}

TEST(DxfReader, RepeatedHandlesJoinOrTakeAColumnEach)
{
    std::string text =
        kHead + dxf({"0", "LINE", "5", "2A", "330", "1F", "330", "20", "330", "21", "8", "0"}) + kTail;
    {
        Grid g;
        Options o;
        o.all = false;
        readText(g, text, o);
        ASSERT_TRUE(g.ok);
        EXPECT_EQ(g.text(1, L"330"), CString(L"1F,20,21"));
        EXPECT_EQ(g.column(L"330-2"), -1);
        EXPECT_EQ(g.text(1, L".ordinals"), CString(L"0,5,330,330,330,8"));
    }
    {
        Grid g;
        Options o;
        o.all = o.c320 = false;
        readText(g, text, o);
        ASSERT_TRUE(g.ok);
        EXPECT_EQ(g.text(1, L"330"), CString(L"1F"));
        EXPECT_EQ(g.text(1, L"330-2"), CString(L"20"));
        EXPECT_EQ(g.text(1, L"330-3"), CString(L"21"));
    }
}

// A value that holds its group's delimiter (a comma in group 100, a tab in a text) reads whole: in the
// cell it stands escaped, so that the cell splits only between values, and the DXF output writes it
// back byte for byte.
TEST(DxfReader, ValuesHoldingTheirDelimiterStayWhole)
{
    const CString mark(kDxfcDelimMark), esc(kDxfcEscape);
    struct Case {
        std::vector<const char*> groups; // code and value lines of one object after its type
        const wchar_t* column;
        CString cell;
        bool verbatim;
    } cases[] = {
        {{"3", "first", "3", "a\tb", "1", "end"}, L"3", L"first\ta" + mark + L"b", false},
        {{"100", "AcDbEntity", "100", "INSERT,STDPART2D"}, L"100", L"AcDbEntity,INSERT" + mark + L"STDPART2D", false},
        {{"100", "INSERT,STDPART2D", "100", "AcDbEntity"}, L"100", L"INSERT" + mark + L"STDPART2D,AcDbEntity", false},
        // A single value holds its delimiter as well: it would split once a second value joins it.
        {{"1", "a\tb"}, L"1", L"a" + mark + L"b", false},
        {{"1001", "APP", "1000", "", "1000", "a\tb", "1000", ""}, L"1000", L"\n\ta" + mark + L"b\t\n", false},
        // The marks themselves, should a drawing hold them, are escaped too.
        {{"1000", "m\xEF\xB7\x90n", "1000", "\xEF\xB7\x91"}, L"1000", L"m" + esc + mark + L"n\t" + esc + esc, false},
        {{"40", "1,5"}, L"40", L"1" + mark + L"5", true},
        // Numbers joined in their printed form, or as written where the drawing's text is kept.
        {{"40", "1.5", "40", "-2.25", "40", "1000.0", "40", "0.1"}, L"40", L"1.5,-2.25,1000.0,0.1", false},
        {{"40", "1.50", "40", "2", "40", "1e3"}, L"40", L"1.50,2,1e3", true},
        {{"71", "3", "71", "-4", "71", "32767"}, L"71", L"3,-4,32767", false},
        {{"90", "-70000", "90", "7"}, L"90", L"-70000,7", false},
    };
    for (const Case& c : cases) {
        std::string object = dxf({"0", "XRECORD", "5", "2A"});
        for (const char* line : c.groups)
            object += std::string(line) + "\n";
        std::string text = kHead + object + kTail;
        Capture capture;
        Grid g;
        Options o;
        o.verbatim = c.verbatim;
        readText(g, text, o);
        ASSERT_TRUE(g.ok) << c.cell << capture.all();
        EXPECT_EQ(g.text(1, c.column), c.cell);
        EXPECT_EQ(objectsOf(written(g), "XRECORD"), objectsOf(dxfPairs(text), "XRECORD")) << object;
    }
}

// The same through the row form's group operations: each value is one field, whole.
TEST(DxfReader, DelimiterHoldingValuesAreOneFieldEach)
{
    Capture capture;
    Grid g;
    readFile(g, fixture(L"delimiter_values_A.dxf"));
    ASSERT_TRUE(g.ok) << capture.all();
    std::vector<int> parts = g.rowsOf(L"KVSTDPART");
    ASSERT_EQ(parts.size(), 1u);
    ASSERT_TRUE(CiMoxelDwgEngine::dxg_cols(&g.columns));
    CString value;
    EXPECT_TRUE(CiMoxelDwgEngine::dxg_getat(&value, g.row(parts[0]), 100, 2));
    EXPECT_EQ(value, L"INSERT" + CString(kDxfcDelimMark) + L"STDPART2D");
    EXPECT_FALSE(CiMoxelDwgEngine::dxg_getat(&value, g.row(parts[0]), 100, 3));
    dxg_resbufs* list = CiMoxelDwgEngine::dxg_entget(g.row(parts[0]), nullptr);
    ASSERT_TRUE(list);
    std::vector<CString> subclasses;
    for (INT_PTR i = 0; i < list->GetSize(); ++i)
        if ((*list)[i].code == 100) {
            resbuf* rb = CiMoxelDwgEngine::dxg_dxnget(list, static_cast<int>(i));
            subclasses.push_back(rbstring(rb));
            iads_relrb(rb);
        }
    CiMoxelDwgEngine::dxg_entfree(list);
    EXPECT_TRUE(CiMoxelDwgEngine::dxg_cols(nullptr));
    EXPECT_EQ(subclasses, (std::vector<CString>{L"AcDbEntity", L"INSERT" + CString(kDxfcDelimMark) + L"STDPART2D"}));
}

// A drawing made as a drawing program writes it, with such values in several kinds of objects,
// written back from its snapshot: every group of every object as read.
TEST(DxfReader, DelimiterHoldingDrawingWritesBackAsRead)
{
    Capture capture;
    Grid g;
    readFile(g, fixture(L"delimiter_values_A.dxf"));
    ASSERT_TRUE(g.ok) << capture.all();
    Pairs read = dxfPairs(kvtest::readFileBytes(fixture(L"delimiter_values_A.dxf")));
    for (const char* type : {"KVSTDPART", "TEXT", "LINE", "XRECORD"})
        ASSERT_FALSE(objectsOf(read, type).empty()) << type;
    expectSamePairs(read, written(g), "delimiter_values_A.dxf");
}

// ---- Long records -------------------------------------------------------------------------------

// Joined cells past the exact-size limit (1,024 characters) and the 10,240-byte steps beyond it: the
// joined text is whole, a second read gives the same, and the heap stays sound.
TEST(DxfReader, LongJoinedValuesReadWholeAndAlike)
{
    struct Case {
        size_t length; // of each long value
        int count;     // long values in the object
    } cases[] = {{1, 1}, {1012, 1}, {1013, 1}, {1014, 1}, {1024, 1}, {1025, 1}, {1100, 1}, {1100, 20},
                 {5109, 1}, {5120, 1}, {5120, 3}, {10240, 2}, {30000, 1}};
    for (const Case& c : cases) {
        std::string text = kHead + dxf({"0", "TEXT", "5", "2A", "100", "AcDbEntity"});
        CString expected = L"AcDbEntity";
        const std::string value(c.length, 'A');
        for (int k = 0; k < c.count; ++k) {
            text += "100\n" + value + "\n";
            expected += L"," + CString(value.c_str());
        }
        text += dxf({"100", "AcDbText"}) + kTail;
        expected += L",AcDbText";
        Grid first, second;
        readText(first, text);
        readText(second, text);
        ASSERT_TRUE(first.ok && second.ok) << c.length;
        EXPECT_EQ(first.text(1, L"100"), expected) << c.length << " x" << c.count;
        EXPECT_EQ(second.text(1, L"100"), expected) << c.length << " x" << c.count;
        EXPECT_EQ(_heapchk(), _HEAPOK) << c.length << " x" << c.count;
    }
    for (const wchar_t* name : {L"dxf-join-overflow-min.dxf", L"dxf-join-overflow-50.dxf"}) {
        Grid first, second;
        readFile(first, fixture(name));
        readFile(second, fixture(name));
        ASSERT_TRUE(first.ok && second.ok) << CString(name);
        EXPECT_EQ(_heapchk(), _HEAPOK) << CString(name);
        EXPECT_EQ(cellTexts(first), cellTexts(second)) << CString(name);
        std::vector<int> texts = first.rowsOf(L"TEXT");
        EXPECT_FALSE(texts.empty());
        for (int r : texts)
            EXPECT_EQ(first.text(r, L"100"), L"AcDbEntity," + CString(L'A', 1100) + L",AcDbText") << CString(name);
    }
}

// Objects of tens of thousands of groups: every value in its place.
TEST(DxfReader, LongRecordsReadWhole)
{
    {
        Grid g;
        readFile(g, fixture(L"dxf-lwpolyline-40000.dxf"));
        ASSERT_TRUE(g.ok);
        Pairs read = objectsOf(dxfPairs(kvtest::readFileBytes(fixture(L"dxf-lwpolyline-40000.dxf"))), "LWPOLYLINE");
        std::vector<std::pair<double, double>> expected, got;
        for (size_t i = 0; i + 1 < read.size(); ++i)
            if (read[i].first == 10 && read[i + 1].first == 20)
                expected.emplace_back(strtod(read[i].second.c_str(), nullptr), strtod(read[i + 1].second.c_str(), nullptr));
        ASSERT_EQ(expected.size(), 40000u);
        std::vector<int> rows = g.rowsOf(L"LWPOLYLINE");
        ASSERT_EQ(rows.size(), 1u);
        for (const CString& vertex : fields(g.text(rows[0], L"10"), L' ')) {
            std::vector<CString> xy = fields(vertex, L',');
            got.emplace_back(wcstod(xy[0], nullptr), xy.size() > 1 ? wcstod(xy[1], nullptr) : NAN);
        }
        EXPECT_TRUE(got == expected);
    }
    {
        Grid g;
        readFile(g, fixture(L"dxf-write-repeated-90-fuzzed.dxf"));
        ASSERT_TRUE(g.ok);
        Pairs read =
            objectsOf(dxfPairs(kvtest::readFileBytes(fixture(L"dxf-write-repeated-90-fuzzed.dxf"))), "ACDBDETAILVIEWSTYLE");
        std::vector<CString> numbers, names;
        for (const auto& p : read)
            if (p.first == 90)
                numbers.push_back(strformat(L"%d", atoi(p.second.c_str())));
            else if (p.first == 2)
                names.push_back(p.second.empty() ? CString(L"\n") : wide(p.second));
        ASSERT_EQ(numbers.size(), 35021u);
        ASSERT_EQ(names.size(), 30012u);
        std::vector<int> rows = g.rowsOf(L"ACDBDETAILVIEWSTYLE");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_TRUE(fields(g.text(rows[0], L"90"), L',') == numbers);
        EXPECT_TRUE(fields(g.text(rows[0], L"2"), L'\t') == names);
    }
}

TEST(DxfReader, RetainedRealFormat)
{
    Capture capture;
    Grid g;
    Options o;
    o.verbatim = true;
    readText(g, kHead + dxf({"0", "CIRCLE", "5", "2A", "40", "1.50", "0", "CIRCLE", "5", "2B", "40", "1.5"}) + kTail, o);
    ASSERT_TRUE(g.ok) << capture.all();
    const resbuf* kept = g.cell(1, L"40");
    const resbuf* real = g.cell(2, L"40");
    ASSERT_TRUE(kept && real);
    EXPECT_EQ(kept->type, RTSTR);
    EXPECT_EQ(CString(kept->value.text), CString(L"1.50"));
    EXPECT_EQ(real->type, 40);
    EXPECT_EQ(real->value.real, 1.5);
    EXPECT_TRUE(capture.find(L"Floating-point format retained for 1 values."));
    EXPECT_EQ(CiMoxelDxfReader::dxVerbatimCount(), 0);
}

TEST(DxfReader, ProxyGraphicsKeepOnlyTheirBits)
{
    auto proxy = [](const char* bytes) {
        return kHead + dxf({"0", "ACAD_PROXY_ENTITY", "5", "2A", "161", "17", "310", bytes, "8", "0"}) + kTail;
    };
    {
        Capture capture;
        Grid g;
        readText(g, proxy("FFFFFF"));
        ASSERT_TRUE(g.ok) << capture.all();
        const resbuf* bin = g.cell(1, L"310");
        ASSERT_TRUE(bin);
        ASSERT_EQ(bin->value.bin.len, 3);
        EXPECT_EQ(static_cast<unsigned char>(bin->value.bin.data[2]), 0x80);
    }
    {
        Capture capture;
        Grid g;
        readText(g, proxy("FFFF"));
        EXPECT_FALSE(g.ok);
        EXPECT_TRUE(capture.find(L"PROXY 161 (17 bits) does not match binary 310 (2 bytes)")) << capture.all();
        EXPECT_TRUE(capture.find(L"ERROR: Cannot clean proxy object on line 5."));
        EXPECT_EQ(g.names(), (std::vector<CString>{L"DXF_GC", L"DXF_VAL"}));
        // The fallback form holds every item, those the row pass had already taken included.
        ASSERT_EQ(g.rows.count(), 9);
        EXPECT_EQ(rbstring(g.row(3)->next), CString(L"2A"));
        EXPECT_EQ(g.row(5)->value.i16, 310);
        EXPECT_EQ(rbstring(g.row(6)->next), CString(L"0"));
    }
}

// ---- Selector --------------------------------------------------------------------------------------

TEST(DxfReader, SectionSelector)
{
    struct Case {
        const wchar_t* selector;
        std::set<CString> types;      // object types read
        std::set<CString> names;      // group 2 of the LAYER, LTYPE and BLOCK rows
    } cases[] = {
        {L"TABLES(LAYER)", {L"SECTION", L"TABLE", L"LAYER", L"ENDTAB", L"ENDSEC"}, {L"0", L"WALLS", L"DOORS", L"Defpoints"}},
        // Every parenthesised group selects its tables, not only the first.
        {L"TABLES(LAYER),BLOCKS(\"door\"),TABLES(LTYPE)",
         {L"SECTION", L"TABLE", L"LAYER", L"LTYPE", L"ENDTAB", L"ENDSEC", L"BLOCK", L"LINE", L"ENDBLK"},
         {L"0", L"WALLS", L"DOORS", L"Defpoints", L"ByBlock", L"ByLayer", L"Continuous", L"door"}},
        // Block names match whole: "title" is not "title block".
        {L"BLOCKS(\"title\")", {L"BLOCK", L"LINE", L"ENDBLK"}, {L"title"}},
        {L"BLOCKS(\"title block\")", {L"BLOCK", L"LINE", L"ENDBLK"}, {L"title block"}},
        // Single quotes, as a command line carries names inside a quoted switch.
        {L"BLOCKS('title block')", {L"BLOCK", L"LINE", L"ENDBLK"}, {L"title block"}},
        {L"TABLES(LAYER),BLOCKS( 'door' ),TABLES(LTYPE)",
         {L"SECTION", L"TABLE", L"LAYER", L"LTYPE", L"ENDTAB", L"ENDSEC", L"BLOCK", L"LINE", L"ENDBLK"},
         {L"0", L"WALLS", L"DOORS", L"Defpoints", L"ByBlock", L"ByLayer", L"Continuous", L"door"}},
        {L"blocks(TITLE)", {L"BLOCK", L"LINE", L"ENDBLK"}, {L"title"}},
        {L"ENTITIES", {L"SECTION", L"LINE", L"INSERT", L"ENDSEC"}, {}},
    };
    for (const Case& c : cases) {
        Capture capture;
        Grid g;
        Options o;
        o.sections = c.selector;
        readFile(g, fixture(L"blocks_tables_R2000.dxf"), o);
        ASSERT_TRUE(g.ok) << CString(c.selector) << capture.all();
        std::set<CString> types, names;
        for (int i = 0; i < g.rows.count(); ++i) {
            CString t = g.text(i, L"5020");
            types.insert(t);
            if (t == L"LAYER" || t == L"LTYPE" || t == L"BLOCK")
                names.insert(g.text(i, L"2"));
        }
        EXPECT_EQ(types, c.types) << CString(c.selector);
        EXPECT_EQ(names, c.names) << CString(c.selector);
        EXPECT_TRUE(capture.find(L"Loaded ")) << capture.all();
    }
}

TEST(DxfReader, SelectorThatSelectsNothing)
{
    for (const wchar_t* selector : {L"ENTITIES(LINE)", L"NOSUCHSECTION"}) {
        Capture capture;
        Grid g;
        Options o;
        o.sections = selector;
        readFile(g, fixture(L"blocks_tables_R2000.dxf"), o);
        EXPECT_FALSE(g.ok);
        EXPECT_EQ(CiMoxelEngine::m_sDelayedErrorMessage, L"No objects selected: DXS=" + CString(selector));
        EXPECT_TRUE(capture.find(L"Could not read drawing as DXF."));
        EXPECT_EQ(g.names(), (std::vector<CString>{L"DXF_GC", L"DXF_VAL"}));
    }
}

// ---- Columns and completeness ----------------------------------------------------------------------

TEST(DxfReader, ColumnOrderFollowsTheOrdinalsOption)
{
    std::string text = kHead + dxf({"0", "LINE", "8", "0", "5", "2A", "10", "1", "20", "2", "100", "AcDbLine"}) + kTail;
    {
        Grid g;
        readText(g, text);
        ASSERT_TRUE(g.ok);
        EXPECT_EQ(g.names(), (std::vector<CString>{L".bookmark", L".key", L".ordinals", L"5020", L"2", L"5", L"8", L"10",
                                                   L"100"}));
        EXPECT_EQ(g.text(1, L".key"), CString(L"2A"));
        EXPECT_EQ(g.text(1, L".bookmark"), CString(L"5"));
    }
    {
        Grid g;
        Options o;
        o.ordinals = false;
        readText(g, text, o);
        ASSERT_TRUE(g.ok);
        EXPECT_EQ(g.names(), (std::vector<CString>{L".bookmark", L".key", L"5020", L"2", L"8", L"5", L"10", L"100"}));
    }
}

TEST(DxfReader, EndsWithoutEofOrCutInsideASection)
{
    {
        Capture capture;
        Grid g;
        readText(g, kHead + dxf({"0", "LINE", "5", "2A", "0", "ENDSEC"}));
        ASSERT_TRUE(g.ok) << capture.all();
        EXPECT_TRUE(CiMoxelDxfReader::m_bComplete);
        EXPECT_EQ(g.rowsOf(L"EOF").size(), 1u);
        EXPECT_FALSE(capture.find(L"Incomplete DXF file"));
    }
    {
        Capture capture;
        Grid g;
        readText(g, kHead + dxf({"0", "LINE", "5", "2A", "0", "LINE", "5", "2B", "8", "0"}));
        ASSERT_TRUE(g.ok) << capture.all();
        EXPECT_FALSE(CiMoxelDxfReader::m_bComplete);
        const Line* l = capture.find(L"Incomplete DXF file");
        ASSERT_TRUE(l);
        EXPECT_TRUE(l->box);
        // The last object is kept, keyed as part of its section.
        ASSERT_EQ(g.rowsOf(L"LINE").size(), 2u);
        EXPECT_EQ(g.text(2, L"8"), CString(L"0"));
    }
}

// ---- Encodings -------------------------------------------------------------------------------------

TEST(DxfReader, TextIsDecodedByTheDrawingsEncoding)
{
    const CString expected(L"Gr\u00f6\u00dfe \u00d845 \u00b5m");
    for (const wchar_t* name : {L"text_cp1252_R2000.dxf", L"text_utf8_R2018.dxf"}) {
        Capture capture;
        Grid g;
        readFile(g, fixture(name));
        ASSERT_TRUE(g.ok) << CString(name) << capture.all();
        std::vector<int> texts = g.rowsOf(L"TEXT");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(g.text(texts[0], L"1"), expected) << CString(name);
    }
    // A release 12 file without $DWGCODEPAGE is read as ANSI_1252.
    Grid g;
    readFile(g, kvtest::samplesFolder() + L"ACadSharp\\samples\\sample_AC1009_ascii.dxf");
    ASSERT_TRUE(g.ok);
    bool found = false;
    for (int i = 0; i < g.rows.count() && !found; ++i)
        found = g.text(i, L"1").Find(L"\u00d845,6") >= 0 || g.text(i, L"3").Find(L"\u00d845,6") >= 0;
    EXPECT_TRUE(found);
}

// ---- Samples -----------------------------------------------------------------------------------------

TEST(DxfReader, DamagedSampleFailsWithItsReason)
{
    Capture capture;
    Grid g;
    CiMoxelEngine::m_sDelayedErrorMessage.Empty();
    readFile(g, kvtest::samplesFolder() + L"ezdxf\\integration_tests\\data\\recover01.dxf");
    EXPECT_FALSE(g.ok);
    EXPECT_TRUE(capture.find(L"Could not read drawing as DXF."));
    EXPECT_EQ(CiMoxelEngine::m_sDelayedErrorMessage, CString(L"SECTION expected at line: 1157"));
    EXPECT_EQ(g.names(), (std::vector<CString>{L"DXF_GC", L"DXF_VAL"}));
}

// The reader keeps both objects of a duplicated handle; the engine's id scan of the snapshot names them.
TEST(DxfReader, DuplicateHandlesReachTheIdScan)
{
    Capture capture;
    Grid g;
    readFile(g, kvtest::samplesFolder() + L"ezdxf\\integration_tests\\data\\duplicate_handles.dxf");
    ASSERT_TRUE(g.ok) << capture.all();
    ASSERT_TRUE(CiMoxelDwgEngine::dxg_cols(&g.columns));
    CStringArray msgs;
    EXPECT_TRUE(CiMoxelDwgEngine::dxg_IDs(&g.rows, 0x7, 0, &msgs));
    EXPECT_TRUE(CiMoxelDwgEngine::dxg_IDs(nullptr, 0, 0));
    EXPECT_TRUE(CiMoxelDwgEngine::dxg_cols(nullptr));
    int duplicates = 0;
    for (INT_PTR i = 0; i < msgs.GetSize(); ++i)
        duplicates += msgs[i].Find(L" duplicate handles ") >= 0;
    EXPECT_GE(duplicates, 2);
}

TEST(DxfReader, EverySampleReadsOrFailsLoudly)
{
    const wchar_t* samples[] = {
        L"ACadSharp\\samples\\dynamic-blocks\\BLOCKVISIBILITYPARAMETER.dxf",
        L"ACadSharp\\samples\\geolocation\\geoloc_AC1021.dxf",
        L"ACadSharp\\samples\\sample_AC1009_ascii.dxf",
        L"ACadSharp\\samples\\sample_AC1015_ascii.dxf",
        L"ACadSharp\\samples\\sample_AC1032_ascii.dxf",
        L"dxf\\test\\resources\\dimension-vertical.dxf",
        L"dxf\\test\\resources\\issue53.dxf",
        L"ezdxf\\docs\\source\\tutorials\\src\\geo\\Graz_10km_3m.dxf",
        L"ezdxf\\examples\\edgeminer\\3_us_main.dxf",
        L"ezdxf\\examples_dxf\\acad_table_with_blk_ref.dxf",
        L"ezdxf\\examples_dxf\\columns_R2007.dxf",
        L"ezdxf\\examples_dxf\\hatches_2.dxf",
        L"ezdxf\\examples_dxf\\image\\images.dxf",
        L"ezdxf\\examples_dxf\\text.dxf",
        L"ezdxf\\examples_dxf\\uncommon.dxf",
        L"ezdxf\\integration_tests\\data\\AC1003_LINE_Example.dxf",
        L"ezdxf\\integration_tests\\data\\POLI-ALL210_12.DXF",
        L"ezdxf\\integration_tests\\data\\duplicate_handles.dxf",
        L"ezdxf\\integration_tests\\data\\small_r13.dxf",
        L"ezdxf\\integration_tests\\data\\small_r14.dxf",
        L"netDxf\\TestDxfDocument\\sample.dxf",
        L"sample-files\\dxf\\autocad2017\\2Dhatch.dxf",
        L"sample-files\\dxf\\autocad2017\\2Dmlines.dxf",
        L"sample-files\\dxf\\autocad2017\\empty2004.dxf",
        L"sample-files\\dxf\\others\\heart.dxf",
    };
    for (const wchar_t* name : samples) {
        Capture capture;
        Grid g;
        readFile(g, kvtest::samplesFolder() + name);
        ASSERT_TRUE(g.ok) << CString(name) << " " << capture.all();
        ASSERT_TRUE(capture.find(L"Drawing contains ")) << CString(name);
        int ncols = g.columns.count();
        std::set<CString> keys;
        for (int i = 0; i < g.rows.count(); ++i) {
            ASSERT_EQ(rblen(g.row(i), true), ncols) << CString(name) << " row " << i;
            keys.insert(g.text(i, L".key"));
        }
        EXPECT_EQ(g.rowsOf(L"EOF").size(), 1u) << CString(name);
        EXPECT_GT(g.rows.count(), 10) << CString(name);
        EXPECT_FALSE(keys.count(CString())) << CString(name) << ": a row without a key";
    }
}

// ---- Reads on threads ----------------------------------------------------------------------------------

// One read with options of its own: every cell's text and the link record it leaves, as one text each.
struct OwnRead {
    bool ok = false;
    std::vector<std::vector<CString>> cells;
    CString link;
};

OwnRead readOwn(const std::wstring& path, bool verbatim)
{
    Grid g;
    g.link = IRb(2, path.c_str(), 4, path.c_str(), RTNONE);
    if (verbatim)
        g.link.set(IRb(short(1)), 298);
    OwnRead r;
    r.ok = CiMoxelDxfReader::DataLoadDxfFile(path.c_str(), &g.rows, &g.columns, &g.link);
    r.cells = cellTexts(g);
    for (const resbuf* c = static_cast<resbuf*>(g.link); c; c = c->next)
        r.link += strformat(L"%d:", static_cast<int>(c->type)) + rbstring(c) + L";";
    return r;
}

// Drawings whose reads lean on each part of the reader's state: a code page and release read from the
// header, keys counted for objects without handles, retained real texts, and a proxy whose clean-up
// borrows the engine's column lookup. Read on two threads at once, each in another order, each gives
// what it gives alone, and the module's options and facts are afterwards those of a read of its own.
TEST(DxfReader, ReadsOnTwoThreadsGiveWhatEachGivesAlone)
{
    kvtest::TempFolder temp;
    const std::wstring proxy = temp / L"proxy.dxf", reals = temp / L"reals.dxf";
    ASSERT_TRUE(kvtest::writeFileBytes(
        proxy, kHead + dxf({"0", "ACAD_PROXY_ENTITY", "5", "2A", "161", "17", "310", "FFFFFF", "8", "0"}) + kTail));
    ASSERT_TRUE(kvtest::writeFileBytes(
        reals, kHead + dxf({"0", "CIRCLE", "5", "2A", "40", "1.50", "10", "2.0", "20", "3.25", "30", "0"}) + kTail));
    struct Case {
        std::wstring path;
        bool verbatim;
    };
    const std::vector<Case> cases = {
        {fixture(L"text_cp1252_R2000.dxf"), false},
        {fixture(L"text_utf8_R2018.dxf"), false},
        {kvtest::testData(L"tests\\fixtures\\dxfout\\text_ANSI_1251_R2004.dxf"), false},
        {kvtest::samplesFolder() + L"ACadSharp\\samples\\sample_AC1009_ascii.dxf", false},
        {kvtest::samplesFolder() + L"ezdxf\\integration_tests\\data\\AC1003_LINE_Example.dxf", false},
        {proxy, false},
        {reals, true},
    };
    *CiMoxelAgent::GetManager() = CiMoxelAgentManager();
    static std::mutex said;
    static int messages = 0;
    CiMoxelAgent::GetManager()->m_pfnResults = [](const wchar_t*, bool, bool, bool, bool, bool) {
        std::lock_guard<std::mutex> hold(said);
        ++messages;
    };
    std::vector<OwnRead> alone;
    for (const Case& c : cases) {
        alone.push_back(readOwn(c.path, c.verbatim));
        ASSERT_TRUE(alone.back().ok) << CString(c.path.c_str());
    }
    EXPECT_EQ(CiMoxelDxfReader::m_sCurrentFile, CString(cases.back().path.c_str()));
    EXPECT_TRUE(CiMoxelDxfReader::m_bVerbatim);
    EXPECT_EQ(CiMoxelDxfReader::dxVerbatimCount(), 0);
    const size_t rounds = 3 * cases.size();
    auto readInTurn = [&](size_t offset, std::vector<OwnRead>* made) {
        for (size_t k = 0; k < rounds; ++k) {
            const Case& c = cases[(k + offset) % cases.size()];
            made->push_back(readOwn(c.path, c.verbatim));
        }
    };
    std::vector<OwnRead> first, second;
    std::thread other([&] { readInTurn(cases.size() / 2, &second); });
    readInTurn(0, &first);
    other.join();
    for (size_t k = 0; k < rounds; ++k)
        for (auto [made, offset] : {std::make_pair(&first, size_t(0)), std::make_pair(&second, cases.size() / 2)}) {
            const size_t i = (k + offset) % cases.size();
            const OwnRead& r = (*made)[k];
            EXPECT_TRUE(r.ok && r.cells == alone[i].cells && r.link == alone[i].link) << CString(cases[i].path.c_str());
        }
    // A read of its own leaves the module as a read through the module's options does.
    readOwn(cases[0].path, false);
    EXPECT_EQ(CiMoxelDxfReader::m_sAcadVer, CString(L"AC1015"));
    EXPECT_EQ(CiMoxelDxfReader::m_nCodePage, 1252u);
    EXPECT_FALSE(CiMoxelDxfReader::m_bVerbatim);
    EXPECT_EQ(CiMoxelDxfReader::m_sCurrentFile, CString(cases[0].path.c_str()));
    *CiMoxelAgent::GetManager() = CiMoxelAgentManager();
}

} // namespace
