// Reading DWP patch blocks and record lines: the block markers and the key-length rule, the records
// of each block with their keys, removed groups, codes and notes, the value chain of one record line,
// the messages of every malformed line, and the id offset of the merge's apply pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <utility>

#include "korvane.h"
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgPatchRecords.h"
#include "rbutil.h"

namespace {

using Engine = kvdwg::PatchReader;

CStringArray& lines(std::initializer_list<const wchar_t*> texts)
{
    static CStringArray array;
    array.RemoveAll();
    for (const wchar_t* text : texts) array.Add(text);
    return array;
}

// "type=value" for each item, joined by " | ".
std::wstring describe(const resbuf* chain)
{
    std::wstring out;
    for (const resbuf* rb = chain; rb; rb = rb->next) {
        if (!out.empty()) out += L" | ";
        out += std::to_wstring(rb->type) + L"=" + (LPCWSTR)rbstring(rb);
    }
    return out;
}

// One parsed line with every output given.
struct Parsed {
    bool ok = false;
    resbuf* chain = nullptr;
    CString error, key, removed, codes, note1, note2;
    ~Parsed() { rbrel(&chain); }
};

void parse(Parsed& p, const wchar_t* line, bool append, int lineIndex = 4, unsigned __int64 threshold = 0,
           __int64 offset = 0)
{
    p.ok = Engine::patchParseLine(&p.chain, &p.error, line, lineIndex, &p.key, append, &p.removed, &p.codes, &p.note1,
                                  &p.note2, threshold, offset);
}

// ---- Block markers ----------------------------------------------------------------------------------

struct IndexCase {
    std::vector<const wchar_t*> text;
    bool ok;
    const wchar_t* error;
    int update, del, append, eof;
};

TEST(PatchIndex, MarkersOrderAndKeyLength)
{
    const IndexCase cases[] = {
        {{}, false, L"(0) unexpected patch file. ; delete, append, update, eof expected.", -1, -1, -1, -1},
        // A marker on the first line counts as missing.
        {{L"; update", L"; delete", L"; append", L"; eof"}, false,
         L"(0) unexpected patch file. ; delete, append, update, eof expected.", 0, 1, 2, 3},
        // The number is the handseed record's line.
        {{L";", L"$HANDSEED\t5\t2A0", L"; update", L"; eof", L"; delete", L"; append"}, false,
         L"(2) unexpected patch file. ; delete, append, update, eof expected.", 2, 4, 5, 3},
        // Counted markers match; the last of several wins; update after delete is not refused.
        {{L";", L"; delete (1)", L"; append (0)", L"; update", L"; update (2)", L"; eof"}, true, L"", 4, 1, 2, 5},
        // Sixteen characters pass whatever the letter; longer keys only of the kinds the writer makes
        // them: header variables, classes, other objects without a handle, and the handle-less table
        // records and table ends of an R12 drawing.
        {{L";", L"0123456789ABCDEF\t8\t0", L"$ACADMAINTVERSION_LONG\t70\t1", L"LACDBDICTIONARYWDFLT\t1\tx",
          L"XACAD_LONG_NAME_RECORD", L"SLTYPEACAD_ISO02W100\t3\tISO dash", L"SDIMSTYLESTANDARD\t(DIMSTYLE)",
          L"ZLONG_TABLE_NAME_END", L"; update", L"; delete", L"; append", L"; eof"},
         true, L"", 8, 9, 10, 11},
        {{L";", L"; update", L"0123456789ABCDEFG\t8\t0", L"; delete", L"; append", L"; eof"}, false,
         L"(3) invalid syntax: 0123456789ABCDEFG\t8\t0.", 1, -1, -1, -1},
        // A line without TAB is one field.
        {{L";", L"; update", L"; delete", L"ABCDEFGHIJKLMNOPQ", L"; append", L"; eof"}, false,
         L"(4) invalid syntax: ABCDEFGHIJKLMNOPQ.", 1, 2, -1, -1},
        // Comment lines may be long.
        {{L";", L"; update", L"; (xxx 1a2b3c4) 0123456789ABCDEFGHIJ\t8\t0", L"; delete", L"; append", L"; eof"},
         true, L"", 1, 3, 4, 5},
    };
    for (const IndexCase& c : cases) {
        CStringArray& text = lines({});
        for (const wchar_t* line : c.text) text.Add(line);
        int del = -1, app = -1, upd = -1, eof = -1, hs = -1;
        CString error;
        bool ok = CiMoxelDwgEngine::patchIndex(text, del, app, upd, eof, hs, error);
        SCOPED_TRACE(c.error);
        EXPECT_EQ(c.ok, ok);
        EXPECT_STREQ(c.error, error);
        EXPECT_EQ(c.update, upd);
        EXPECT_EQ(c.del, del);
        EXPECT_EQ(c.append, app);
        EXPECT_EQ(c.eof, eof);
    }
}

// ---- Blocks -------------------------------------------------------------------------------------

struct ReadResult : DWPRECORDS {
    bool ok = false;
    CString error;
};

void readPatch(ReadResult& r, const CStringArray& text)
{
    int del = -1, app = -1, upd = -1, eof = -1, hs = -1;
    ASSERT_TRUE(CiMoxelDwgEngine::patchIndex(text, del, app, upd, eof, hs, r.error)) << (LPCWSTR)r.error;
    r.ok = r.read(text, del, app, upd, eof, r.error);
}

TEST(PatchRead, RecordsOfEachBlock)
{
    ReadResult r;
    readPatch(r, lines({
                     L"; header",
                     L"",
                     L"; update (3)",
                     L"; section=entities",
                     L"2F\t(LINE)\t8\tWalls\t(0)\t62\t1\t\\370\t\\10-2",
                     L"; (xxx 1a2b3c4) 30\t8\tnever",
                     L"$HANDSEED\t5\t2A0\t999\t0:1,5,8\t999\tmoved",
                     L"31\t999\t9later\t999\t0first\t999\tsecond\t10-2\t1,2,3",
                     L"",
                     L"; delete (2)",
                     L"40\tanything\there",
                     L"; (nc) 41",
                     L"42",
                     L"",
                     L"; append (3)",
                     L"$CLAYER\t8\tWalls",
                     L"; section=blocks",
                     L"50\tLINE\t8\t0",
                     L"; filtered comment",
                     L"; section=",
                     L"51\tCIRCLE\t(N=2)\t40\t2.5",
                     L"",
                     L"; eof",
                 }));
    ASSERT_TRUE(r.ok) << (LPCWSTR)r.error;

    ASSERT_EQ(3, r.updateLines.GetSize());
    EXPECT_EQ(4, r.updateLines[0]);
    EXPECT_EQ(6, r.updateLines[1]);
    EXPECT_EQ(7, r.updateLines[2]);
    EXPECT_STREQ(L"2F", r.updateKeys[0]);
    EXPECT_EQ(L"8=Walls | 62=1", describe(r.updateRows[0]));
    EXPECT_STREQ(L"370,10-2", r.updateRemoved[0]);
    EXPECT_STREQ(L"8,62", r.updateCodes[0]);
    EXPECT_STREQ(L"$HANDSEED", r.updateKeys[1]);
    EXPECT_STREQ(L"0:1,5,8", r.updateNote1[1]);
    EXPECT_STREQ(L"moved", r.updateNote2[1]);
    // A comment group is a plain code too; only gc-n codes are left out.
    EXPECT_STREQ(L"5,999,999", r.updateCodes[1]);
    // A later note of the same kind replaces the earlier.
    EXPECT_STREQ(L"0first", r.updateNote1[2]);
    EXPECT_STREQ(L"second", r.updateNote2[2]);
    EXPECT_STREQ(L"999,999,999", r.updateCodes[2]);
    EXPECT_EQ(L"5005=10-2 | 10=1.0,2.0,3.0", describe(r.updateRows[2]));
    EXPECT_STREQ(L"", r.updateRemoved[2]);

    ASSERT_EQ(2, r.deleteLines.GetSize());
    EXPECT_EQ(10, r.deleteLines[0]);
    EXPECT_EQ(12, r.deleteLines[1]);

    ASSERT_EQ(3, r.appendRows.GetSize());
    EXPECT_EQ(L"8=Walls", describe(r.appendRows[0]));
    EXPECT_EQ(L"5020=LINE | 8=0", describe(r.appendRows[1]));
    EXPECT_EQ(L"5020=CIRCLE | 40=2.5", describe(r.appendRows[2]));
    EXPECT_EQ(15, r.appendLines[0]);
    EXPECT_EQ(17, r.appendLines[1]);
    EXPECT_EQ(20, r.appendLines[2]);
    EXPECT_STREQ(L"", r.appendSections[0]);
    EXPECT_STREQ(L"blocks", r.appendSections[1]);
    EXPECT_STREQ(L"", r.appendSections[2]);
}

TEST(PatchRead, UpdateBlockAfterDeleteIsReadFromItsMarker)
{
    ReadResult r;
    readPatch(r, lines({L";", L"; delete", L"A1", L"", L"; update", L"A2\t8\t0", L"", L"; append", L"", L"; eof"}));
    ASSERT_TRUE(r.ok) << (LPCWSTR)r.error;
    ASSERT_EQ(1, r.updateKeys.GetSize());
    EXPECT_STREQ(L"A2", r.updateKeys[0]);
    ASSERT_EQ(1, r.deleteLines.GetSize());
    EXPECT_EQ(2, r.deleteLines[0]);
    EXPECT_EQ(0, r.appendRows.GetSize());
}

TEST(PatchRead, FailuresKeepTheRecordsReadBefore)
{
    struct Case {
        std::vector<const wchar_t*> text;
        const wchar_t* error;
        int updates;
    } cases[] = {
        // An update block not closed by an empty line.
        {{L";", L"; update", L"A1\t8\t0", L"; delete", L"", L"; append", L"", L"; eof"},
         L"(4) Unexpected line in patch file: ; delete", 1},
        // A record that cannot be parsed.
        {{L";", L"; update", L"A1\t8\t0", L"A2\tx", L"", L"; delete", L"", L"; append", L"", L"; eof"},
         L"(4) DXF group code expected: x", 1},
        {{L";", L"; update", L"", L"; delete", L"", L"; append", L"B1\tLINE\t8\t0", L"B2", L"", L"; eof"},
         L"(8) unrecognized line in patch: B2", 0},
    };
    for (const Case& c : cases) {
        CStringArray& text = lines({});
        for (const wchar_t* line : c.text) text.Add(line);
        ReadResult r;
        readPatch(r, text);
        EXPECT_FALSE(r.ok);
        EXPECT_STREQ(c.error, r.error);
        EXPECT_EQ(c.updates, r.updateRows.GetSize());
    }
}

// ---- One record line ------------------------------------------------------------------------------

TEST(PatchParseLine, MessagesOfMalformedLines)
{
    struct Case {
        const wchar_t* line;
        bool append;
        const wchar_t* error;
    } cases[] = {
        {L"\t8\t0", false, L"(5) missing KEY: \t8\t0"},
        {L"", false, L"(5) missing KEY: "},
        {L"2F\t8\t0\tabc\tx", false, L"(5) DXF group code expected: abc\tx"},
        {L"2F\t0\tLINE", false, L"(5) DXF group code expected: 0\tLINE"},
        {L"2F\t1072\t1", false, L"(5) DXF group code expected: 1072\t1"},
        // Without a removed output a removed group is no code.
        {L"2F\tLINE\t\\62", true, L"(5) DXF group code expected: \\62"},
        // The code is read whole and in the 16-bit range: 65547 would wrap onto group 11.
        {L"2F\t65547\t1", false, L"(5) DXF group code expected: 65547\t1"},
        {L"2F\t-65526\t1", false, L"(5) DXF group code expected: -65526\t1"},
        {L"2F\t8a\t0", false, L"(5) DXF group code expected: 8a\t0"},
        {L"2F\t1.0\t0", false, L"(5) DXF group code expected: 1.0\t0"},
        {L"2F\t10a-2\t1", false, L"(5) DXF group code expected: 10a-2\t1"},
        {L"2F\t10-x\t1", false, L"(5) Invalid DXF code: 10-x"},
        {L"2F\t10-\t1", false, L"(5) Invalid DXF code: 10-"},
        {L"2F\t10-2-3\t1", false, L"(5) Invalid DXF code: 10-2-3"},
        {L"2F\t10--2\t1", false, L"(5) Invalid DXF code: 10--2"},
        {L"2F\t10-2147483648\t1", false, L"(5) Invalid DXF code: 10-2147483648"},
        {L"2F\t10-2a\t1\t8\t0", false, L"(5) Invalid DXF code: 10-2a"},
        {L"2F\t310\tABC", false, L"(5) invalid DXF value: 310\tABC"},
        {L"2F\t310\tZZ", false, L"(5) invalid DXF value: 310\tZZ"},
        // A numeric group's value is a number of its class as a whole, never the digits found in it.
        {L"2F\t11\tabc", false, L"(5) invalid DXF value: 11\tabc"},
        {L"2F\t11\t1.0,2.0,z", false, L"(5) invalid DXF value: 11\t1.0,2.0,z"},
        {L"2F\t11\t1.0,2.0,3.0,4.0", false, L"(5) invalid DXF value: 11\t1.0,2.0,3.0,4.0"},
        {L"2F\tCIRCLE\t40\tx1", true, L"(5) invalid DXF value: 40\tx1"},
        {L"2F\t40\t1.5x", false, L"(5) invalid DXF value: 40\t1.5x"},
        {L"2F\t40\t1e", false, L"(5) invalid DXF value: 40\t1e"},
        {L"2F\t62\t3a", false, L"(5) invalid DXF value: 62\t3a"},
        {L"2F\t62\t40000", false, L"(5) invalid DXF value: 62\t40000"},
        {L"2F\t90\t2147483648", false, L"(5) invalid DXF value: 90\t2147483648"},
        {L"2F\t160\t9223372036854775808", false, L"(5) invalid DXF value: 160\t9223372036854775808"},
        {L"2F\t330\tXYZ", false, L"(5) invalid DXF value: 330\tXYZ"},
        {L"2F\t330\t10000000000000000", false, L"(5) invalid DXF value: 330\t10000000000000000"},
        {L"ABC\t5\tABD", false, L"(5) Patch key (ABC) does not match handle: 5\tABD"},
        {L"ABC\tLINE\t5\tabc", true, L"(5) Patch key (ABC) does not match handle: 5\tabc"},
        // A dimension style's handle is its group 105; without its type note group 5 is taken as one.
        {L"3C\tDIMSTYLE\t105\t3D\t5\tDOT", true, L"(5) Patch key (3C) does not match handle: 105\t3D"},
        {L"3C\t(DIMSTYLE)\t105\t3D", false, L"(5) Patch key (3C) does not match handle: 105\t3D"},
        {L"3C\t5\tDOT", false, L"(5) Patch key (3C) does not match handle: 5\tDOT"},
        {L"2F", false, L"(5) unrecognized line in patch: 2F"},
        {L"2F\t999\tonly a comment", false, L"(5) unrecognized line in patch: 2F\t999\tonly a comment"},
        {L"2F\t8", false, L"(5) unrecognized line in patch: 2F\t8"},
    };
    for (const Case& c : cases) {
        resbuf* chain = nullptr;
        CString error;
        bool ok = Engine::patchParseLine(&chain, &error, c.line, 4, nullptr, c.append, nullptr, nullptr, nullptr,
                                         nullptr, 0, 0);
        EXPECT_FALSE(ok) << c.line;
        EXPECT_STREQ(c.error, error);
        rbrel(&chain);
    }
    // A removed group is read as a code field is.
    const std::pair<const wchar_t*, const wchar_t*> removedCases[] = {
        {L"2F\t\\65547\t8\t0", L"(5) DXF group code expected: \\65547\t8\t0"},
        {L"2F\t\\\t8\t0", L"(5) DXF group code expected: \\\t8\t0"},
        {L"2F\t\\10-x", L"(5) Invalid DXF code: 10-x"},
    };
    for (const auto& [line, message] : removedCases) {
        Parsed p;
        parse(p, line, false);
        EXPECT_FALSE(p.ok) << line;
        EXPECT_STREQ(message, p.error);
    }
}

TEST(PatchParseLine, ChainsOfWellFormedLines)
{
    struct Case {
        const wchar_t* line;
        bool append;
        const wchar_t* chain;
        const wchar_t* removed;
        const wchar_t* codes;
    } cases[] = {
        {L"2F\t8\t0\t10-2\t5.0", false, L"8=0 | 5005=10-2 | 10=5.0,0.0", L"", L"8"},
        {L"2F\tLINE\t8\t0", true, L"5020=LINE | 8=0", L"", L"8"},
        {L"$CLAYER\t8\t0", true, L"8=0", L"", L"8"},
        {L"$HANDSEED\t5\t20000", false, L"5=20000", L"", L"5"},
        {L"ABC\t5\tABC\t5-2\tABD", false, L"5=ABC | 5005=5-2 | 5=ABD", L"", L"5"},
        // A dimension style's group 5 is its arrow block (release 12 to 14), its handle group 105.
        {L"3C\tDIMSTYLE\t105\t3C\t2\tStandard\t5\t", true, L"5020=DIMSTYLE | 105=3C | 2=Standard | 5=", L"",
         L"105,2,5"},
        {L"3C\t(DIMSTYLE)\t5\tDOT", false, L"5=DOT", L"", L"5"},
        {L"2F\t\\62", false, L"", L"62", L""},
        {L"2F\t(ACAD_PROXY_ENTITY)\t(unknown)", false, L"", L"", L""},
        // The type and old-value annotations are skipped; a lone "(" ends the line.
        {L"2F\t(LINE)\t62\t3\t(1)\t\\370\t(\tLINE\t8\t0\t)", false, L"62=3", L"370", L"62"},
        // An empty text value is a value.
        {L"2F\t1\t\t8\t0", false, L"1= | 8=0", L"", L"1,8"},
        // A code written 010 is code 10.
        {L"2F\t010\t1,2", false, L"10=1.0,2.0", L"", L"10"},
        // Numbers in every form the text form writes, at the ends of their ranges; an empty number is
        // a group without a value.
        {L"2F\t40\t-1.5E-7\t41\t1.#INF\t42\t-1.#IND\t43\t.5\t62\t-32768\t90\t2147483647\t330\tffFF",
         false, L"40=-0.00000015 | 41=1.#INF | 42=1.#QNAN | 43=0.5 | 62=-32768 | 90=2147483647 | 330=FFFF", L"",
         L"40,41,42,43,62,90,330"},
        {L"2F\t40\t\t62\t", false, L"40=0.0 | 62=0", L"", L"40,62"},
        // Blanks around a code are padding; how many values a row holds is the merge's question.
        {L"2F\t 8 \t0\t\\10-2\t62-2147483647\t3", false, L"8=0 | 5005=62-2147483647 | 62=3", L"10-2", L"8"},
    };
    for (const Case& c : cases) {
        Parsed p;
        parse(p, c.line, c.append);
        ASSERT_TRUE(p.ok) << c.line << L": " << (LPCWSTR)p.error;
        EXPECT_EQ(c.chain, describe(p.chain)) << c.line;
        EXPECT_STREQ(c.removed, p.removed) << c.line;
        EXPECT_STREQ(c.codes, p.codes) << c.line;
    }
}

TEST(PatchParseLine, OutputsAppendExceptNote1AndKey)
{
    Parsed p;
    p.removed = L"6";
    p.codes = L"1";
    p.key = L"old";
    p.note1 = L"9stale";
    p.note2 = L"kept";
    parse(p, L"2F\t8\t0\t\\62", false);
    ASSERT_TRUE(p.ok);
    EXPECT_STREQ(L"6,62", p.removed);
    EXPECT_STREQ(L"1,8", p.codes);
    EXPECT_STREQ(L"2F", p.key);
    EXPECT_STREQ(L"", p.note1);
    EXPECT_STREQ(L"kept", p.note2);
}

TEST(PatchParseLine, IdOffsetMovesIdsFromTheThreshold)
{
    Parsed p;
    parse(p, L"FF\tLINE\t5\tFF\t330\t100\t340\t0\t8\t100\t330-2\t1F0", true, 0, 0x100, 0x10);
    ASSERT_TRUE(p.ok) << (LPCWSTR)p.error;
    // The own handle below the threshold stays, an empty pointer stays 0, a layer name is no id.
    EXPECT_EQ(L"5020=LINE | 5=FF | 330=110 | 340=0 | 8=100 | 5005=330-2 | 330=200", describe(p.chain));

    Parsed q;
    parse(q, L"100\tLINE\t5\t100", true, 0, 0x100, 0x10);
    ASSERT_TRUE(q.ok);
    EXPECT_EQ(L"5020=LINE | 5=110", describe(q.chain));

    // A dimension style moves by its group 105; its group 5 names a block, whatever its letters.
    Parsed d;
    parse(d, L"100\tDIMSTYLE\t105\t100\t5\tADD", true, 0, 0x100, 0x10);
    ASSERT_TRUE(d.ok) << (LPCWSTR)d.error;
    EXPECT_EQ(L"5020=DIMSTYLE | 105=110 | 5=ADD", describe(d.chain));

    // A long record: every one of its references moves, whatever its place.
    CString line = L"FF\tDICTIONARY\t330\t100";
    for (int k = 2; k <= 5000; ++k)
        line.AppendFormat(L"\t330-%d\t%X", k, 0x100 + k);
    Parsed r;
    parse(r, line, true, 0, 0x100, 0x10);
    ASSERT_TRUE(r.ok) << (LPCWSTR)r.error;
    int k = 0;
    for (const resbuf* rb = r.chain; rb; rb = rb->next) {
        if (rb->type != 330)
            continue;
        ++k;
        EXPECT_EQ(rb->value.i64, 0x110 + (k == 1 ? 0 : k)) << k;
    }
    EXPECT_EQ(k, 5000);
}

} // namespace
