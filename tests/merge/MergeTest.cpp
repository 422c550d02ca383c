// Merging a DWP patch into a snapshot grid: handle seed checks, id translation, updated, deleted,
// appended and moved rows, dictionary entries, order lists, proxy classes, and the file-level merge.
#include <gtest/gtest.h>
#include "CiMoxelAgent.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "DxfFileAgent.h"
#include "GridCompare.h"
#include "MoxelDxfReader.h"
#include "TestSupport.h"
#include "kvmodal.h"
#include "MessageCapture.h"
#include "ifu.h"
#include "rbutil.h"

#include <map>
#include <string>
#include <vector>

std::ostream& operator<<(std::ostream& out, const CString& s)
{
    CW2A utf8(s, CP_UTF8);
    return out << static_cast<const char*>(utf8);
}

namespace {

// Collects every printed message (boxes answer the default button, No for a Yes/No question) and
// starts and ends with the engine's merge state empty.
struct Capture : kvtest::MessageCapture {
    Capture()
    {
        CiMoxelDwgEngine::clearData();
        CiResolveEngine::Clear(false);
    }
    ~Capture()
    {
        CiResolveEngine::Clear(false);
        CiMoxelDwgEngine::clearData();
    }
};

std::string dxf(std::initializer_list<const char*> lines)
{
    std::string s;
    for (const char* l : lines) {
        s += l;
        s += "\n";
    }
    return s;
}

// A small drawing: layer 0, three lines (20 coloured, 21, 22 plain), a root dictionary C whose
// entries B_TWO and C_THREE name the records 31 and 32, a free record 33, and $HANDSEED 40.
std::string smallDrawing(const char* handseed = "40", const std::string& moreEntities = std::string())
{
    std::string s = dxf({"0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1", "AC1018", "9", "$HANDSEED", "5"});
    s += std::string(handseed) + "\n";
    s += dxf({"0", "ENDSEC", "0", "SECTION", "2", "CLASSES",
              "0", "CLASS", "1", "ACDBPLACEHOLDER", "2", "AcDbPlaceHolder", "3", "ObjectDBX Classes", "90", "0",
              "0", "CLASS", "1", "WIPEOUTVARIABLES", "2", "AcDbWipeoutVariables", "3", "WipeOut", "90", "0",
              "0", "CLASS", "1", "MYPROXY", "2", "MyProxyThing", "3", "Other app", "90", "0",
              "0", "ENDSEC",
              "0", "SECTION", "2", "TABLES", "0", "TABLE", "2", "LAYER", "5", "2", "100", "AcDbSymbolTable",
              "70", "1", "0", "LAYER", "5", "10", "100", "AcDbSymbolTableRecord", "100", "AcDbLayerTableRecord",
              "2", "0", "70", "0", "62", "7", "6", "Continuous", "0", "ENDTAB", "0", "ENDSEC",
              "0", "SECTION", "2", "ENTITIES",
              "0", "LINE", "5", "20", "100", "AcDbEntity", "8", "0", "62", "1", "100", "AcDbLine",
              "10", "0.0", "20", "0.0", "30", "0.0", "11", "1.0", "21", "1.0", "31", "0.0",
              "0", "LINE", "5", "21", "100", "AcDbEntity", "8", "0", "100", "AcDbLine",
              "10", "1.0", "20", "0.0", "30", "0.0", "11", "2.0", "21", "1.0", "31", "0.0",
              "0", "LINE", "5", "22", "100", "AcDbEntity", "8", "0", "100", "AcDbLine",
              "10", "2.0", "20", "0.0", "30", "0.0", "11", "3.0", "21", "1.0", "31", "0.0"});
    s += moreEntities;
    s += dxf({"0", "ENDSEC", "0", "SECTION", "2", "OBJECTS",
              "0", "DICTIONARY", "5", "C", "100", "AcDbDictionary", "3", "B_TWO", "350", "31", "3", "C_THREE",
              "350", "32",
              "0", "XRECORD", "5", "31", "100", "AcDbXrecord", "280", "1",
              "0", "XRECORD", "5", "32", "100", "AcDbXrecord", "280", "1",
              "0", "XRECORD", "5", "33", "100", "AcDbXrecord", "280", "1",
              "0", "ENDSEC", "0", "EOF"});
    return s;
}

struct Snapshot {
    IRbl rows, cols, props;
};

bool readDxfText(Snapshot* s, const kvtest::TempFolder& folder, const std::string& text)
{
    std::wstring path = folder / L"base.dxf";
    if (!kvtest::writeFileBytes(path, text))
        return false;
    CiMoxelDxfReader::resetSettings();
    CiMoxelDxfReader::m_sCurrentFile = path.c_str();
    IRb link;
    if (!CiMoxelDxfReader::DataLoadDxf(&s->rows, &s->cols, &link))
        return false;
    s->props.append(link);
    return true;
}

int columnOf(const IRbl& cols, const wchar_t* name)
{
    const rblist* n = cols.getrbl();
    for (int i = 0; i < cols.count(); ++i, n = n->next) {
        const resbuf* item = rbfind(n->rb, 1);
        if (item && rbstring(item) == name)
            return i;
    }
    return -1;
}

CString cellText(const resbuf* row, int pos)
{
    const resbuf* cell = pos < 0 ? nullptr : rbfindnth(row, static_cast<unsigned>(pos), true);
    if (!cell || cell->type == RBVOID || cell->type == RBVOIDRUN)
        return CString();
    return rbstring(cell);
}

// The row keys of a grid in order.
std::vector<CString> keysOf(const Snapshot& s)
{
    std::vector<CString> keys;
    int k = columnOf(s.cols, L".key");
    const rblist* n = s.rows.getrbl();
    for (int i = 0; i < s.rows.count(); ++i, n = n->next)
        keys.push_back(cellText(n->rb, k));
    return keys;
}

const resbuf* rowByKey(const Snapshot& s, const wchar_t* key)
{
    int k = columnOf(s.cols, L".key");
    const rblist* n = s.rows.getrbl();
    for (int i = 0; i < s.rows.count(); ++i, n = n->next)
        if (cellText(n->rb, k) == key)
            return n->rb;
    return nullptr;
}

CString cell(const Snapshot& s, const wchar_t* key, const wchar_t* column)
{
    const resbuf* row = rowByKey(s, key);
    return row ? cellText(row, columnOf(s.cols, column)) : CString(L"<no row>");
}

int indexOf(const std::vector<CString>& keys, const wchar_t* key)
{
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key)
            return static_cast<int>(i);
    return -1;
}

struct Header {
    const wchar_t* summary = L"(bhs=40)\t(phs=42)";
    const wchar_t* status = L"success";
    const wchar_t* role = nullptr; // "(rebase)" or "(merge)" for a third path line
};

CStringArray* patchLines(CStringArray* out, const Header& h, std::initializer_list<const wchar_t*> updates,
                         std::initializer_list<const wchar_t*> deletes, std::initializer_list<const wchar_t*> appends)
{
    CString stars = L"; " + CString(L'*', 76);
    out->Add(stars);
    out->Add(L"; Drawing patch v1.0");
    out->Add(L";");
    out->Add(L"; Created with Korvane 3.2.1.15 on Sun Dec 13 16:00:00 2026");
    out->Add(L"; C:\\work\\a.dwg\t(drawing)");
    if (h.role)
        out->Add(CString(L"; C:\\work\\b.dwg\t") + h.role);
    out->Add(L"; C:\\work\\a-base.dxg\t()\t(base)");
    out->Add(CString(L"; 1 changes\t(dbmod=2101)\t(dxp=0)\t") + h.summary);
    out->Add(CString(L"; status:") + h.status);
    out->Add(stars);
    out->Add(L"");
    out->Add(L"; update");
    for (const wchar_t* l : updates)
        out->Add(l);
    out->Add(L"");
    out->Add(L"; delete");
    for (const wchar_t* l : deletes)
        out->Add(l);
    out->Add(L"");
    out->Add(L"; append");
    for (const wchar_t* l : appends)
        out->Add(l);
    out->Add(L"");
    out->Add(L"; eof");
    return out;
}

struct MergeRun {
    Snapshot out;
    CStringArray msgs;
    int result = -2;
};

void runMerge(MergeRun* run, const Snapshot& base, const CStringArray& patch)
{
    run->result = CiMoxelDwgEngine::merge(&run->out.rows, &run->out.cols, &run->out.props, patch, base.rows, base.cols,
                                         base.props, &run->msgs);
}

// A patch of the small drawing: a value of row 20 and $HANDSEED changed, row 21 deleted, a LINE and a
// CIRCLE (with a column the drawing lacks) appended to the entities.
void changeAddDelete(CStringArray* patch)
{
    patchLines(patch, Header(), {L"20\t10\t5.0,5.0,0.0", L"$HANDSEED\t5\t42"}, {L"21"},
               {L"; section=entities",
                L"40\tLINE\t5\t40\t100\tAcDbEntity\t8\t0\t100\tAcDbLine\t10\t2.0,2.0,0.0\t11\t3.0,3.0,0.0",
                L"41\tCIRCLE\t5\t41\t100\tAcDbEntity\t8\t0\t100\tAcDbCircle\t10\t1.0,1.0\t40\t0.5"});
}

} // namespace

TEST(MergeGrid, UpdatesDeletesAndAppendsIntoTheBase)
{
    Capture capture;
    kvtest::TempFolder folder;
    Snapshot base;
    ASSERT_TRUE(readDxfText(&base, folder, smallDrawing()));
    CStringArray patch;
    changeAddDelete(&patch);
    MergeRun run;
    runMerge(&run, base, patch);
    ASSERT_EQ(run.result, 1) << capture.all();

    std::vector<CString> keys = keysOf(run.out);
    EXPECT_EQ(indexOf(keys, L"21"), -1);
    int end = indexOf(keys, L"ZENTITIES");
    ASSERT_GT(end, 2);
    EXPECT_EQ(keys[end - 2], L"40");
    EXPECT_EQ(keys[end - 1], L"41");
    EXPECT_EQ(indexOf(keys, L"22") + 1, end - 2);
    EXPECT_EQ(cell(run.out, L"20", L"10"), L"5.0,5.0,0.0");
    EXPECT_EQ(cell(run.out, L"41", L"40"), L"0.5"); // a column the base lacked
    EXPECT_TRUE(capture.has(L"Merge added 1 columns."));
    EXPECT_EQ(cell(run.out, L"41", L".ordinals"), L"0,5,100,8,100,10,40");
    EXPECT_EQ(cell(run.out, L"40", L"5020"), L"LINE");
    EXPECT_EQ(cell(run.out, L"$HANDSEED", L"5"), L"42");
    EXPECT_EQ(cellText(run.out.props.getrbl()->rb, -1), CString()); // props row exists
    const resbuf* seed = rbfind(run.out.props.getrbl()->rb, 5);
    ASSERT_TRUE(seed);
    EXPECT_EQ(rbstring(seed), L"42");
    // A 2-D point stays a 2-D point.
    const resbuf* circle = rowByKey(run.out, L"41");
    const resbuf* center = rbfindnth(circle, static_cast<unsigned>(columnOf(run.out.cols, L"10")), true);
    ASSERT_TRUE(center);
    EXPECT_EQ(center->type, RTPOINT);
    // The engine's tables are left empty.
    EXPECT_EQ(CiMoxelDwgEngine::aGOID.GetSize(), 0);
    EXPECT_EQ(CiMoxelDwgEngine::asCOLUMNS.GetSize(), 0);
}

// The same patch, merged into a base with a row one cell wider than the columns: the merge is
// refused and its outputs emptied.
TEST(MergeGrid, RowOfAnotherWidthRefusesTheMerge)
{
    Capture capture;
    kvtest::TempFolder folder;
    Snapshot base;
    ASSERT_TRUE(readDxfText(&base, folder, smallDrawing()));
    resbuf* row = const_cast<resbuf*>(rowByKey(base, L"22"));
    ASSERT_TRUE(row);
    rblast(row)->next = iads_newrb(RBVOID);
    CStringArray patch;
    changeAddDelete(&patch);
    MergeRun run;
    runMerge(&run, base, patch);
    EXPECT_EQ(run.result, 0) << capture.all();
    EXPECT_TRUE(run.out.rows.isempty());
    EXPECT_TRUE(run.out.cols.isempty());
    EXPECT_TRUE(run.out.props.isempty());
}

// A memory exception in the middle of the merge (thrown here by the host's output callback, once the
// grid is being merged) is a failure with its message, and no half-merged grid is handed back.
bool g_throwOnce = false;

TEST(MergeGrid, AnExceptionFailsTheMergeAndLeavesNoGrid)
{
    Capture capture;
    kvtest::TempFolder folder;
    Snapshot base;
    ASSERT_TRUE(readDxfText(&base, folder, smallDrawing()));
    CStringArray patch;
    patchLines(&patch, Header(), {L"20\t10\t5.0,5.0,0.0"}, {},
               {L"; section=entities", L"41\tCIRCLE\t5\t41\t100\tAcDbEntity\t8\t0\t100\tAcDbCircle\t10\t1.0,1.0\t40\t0.5"});
    g_throwOnce = true;
    CiMoxelAgent::GetManager()->m_pfnResults = [](const wchar_t* t, bool, bool, bool, bool, bool) {
        if (g_throwOnce && wcsstr(t, L"Merge added")) {
            g_throwOnce = false;
            AfxThrowMemoryException();
        }
        kvtest::MessageCapture::messages().push_back(t);
    };
    MergeRun run;
    bool threw = false;
    try {
        runMerge(&run, base, patch);
    } catch (...) {
        threw = true;
    }
    EXPECT_FALSE(threw);
    EXPECT_FALSE(g_throwOnce); // the exception was thrown
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(capture.hasExactly(L"ERROR: merge: Out of memory.")) << capture.allUtf8();
    EXPECT_EQ(run.out.rows.count(), 0);
    EXPECT_EQ(run.out.cols.count(), 0);
    EXPECT_EQ(run.out.props.count(), 0);
    EXPECT_EQ(CiMoxelDwgEngine::asCOLUMNS.GetSize(), 0);
}

TEST(MergeGrid, RefusedSeedsLeaveNoGrid)
{
    struct Case {
        const wchar_t* summary;
        const wchar_t* handseedRecord;
        const wchar_t* message; // printed, or (header refusal) handed back in msgs
        bool printed;
    } cases[] = {
        {L"(bhs=41)\t(phs=40)", L"$HANDSEED\t5\t40", L"Invalid patch handseed.", false},
        {L"(bhd=50)\t(bhs=40)\t(phs=42)", L"$HANDSEED\t5\t42", L"Unexpected handseed bhd or phd values.", true},
        {L"(bhd=30)\t(bhs=40)\t(phd=20)\t(phs=42)", L"$HANDSEED\t5\t42",
         L"Handseed 40 (base) must be smaller than 20 (phd).", true},
        {L"(bhs=3F)\t(phs=42)", L"$HANDSEED\t5\t42",
         L"Drawing HANDSEED (40) and patch base HANDSEED (3F) do not match.", true},
        // The record holds the patch's seed: the message names phs, the value it is held to.
        {L"(bhs=40)\t(phs=42)", L"$HANDSEED\t5\t41",
         L"Base drawing HANDSEEDDWG (41) and KVP patch (phs=42) do not match.", true},
    };
    kvtest::TempFolder folder;
    Snapshot base;
    {
        Capture c;
        ASSERT_TRUE(readDxfText(&base, folder, smallDrawing()));
    }
    for (const Case& c : cases) {
        Capture capture;
        Header h;
        h.summary = c.summary;
        CStringArray patch;
        patchLines(&patch, h, {L"20\t8\tX", c.handseedRecord}, {}, {});
        MergeRun run;
        runMerge(&run, base, patch);
        EXPECT_EQ(run.result, 0) << c.message;
        EXPECT_TRUE(run.out.rows.isempty() && run.out.cols.isempty() && run.out.props.isempty()) << c.message;
        if (c.printed) {
            EXPECT_TRUE(capture.has(c.message)) << capture.all();
        } else {
            ASSERT_EQ(run.msgs.GetSize(), 1);
            EXPECT_EQ(run.msgs[0], c.message);
            EXPECT_FALSE(capture.has(c.message));
        }
        EXPECT_EQ(CiMoxelDwgEngine::aGOID.GetSize(), 0);
    }
}

TEST(MergeGrid, StatusIssuesAskToForce)
{
    kvtest::TempFolder folder;
    Snapshot base;
    {
        Capture c;
        ASSERT_TRUE(readDxfText(&base, folder, smallDrawing()));
    }
    Header h;
    h.status = L"conflicts\t1 entity type changes";
    CStringArray patch;
    patchLines(&patch, h, {L"20\t8\tX", L"$HANDSEED\t5\t42"}, {}, {});
    {
        Capture capture;
        KvModal::Push(IDNO);
        MergeRun run;
        runMerge(&run, base, patch);
        EXPECT_EQ(run.result, -1);
        EXPECT_TRUE(Capture::messages().empty()) << capture.all();
        ASSERT_EQ(capture.boxes().size(), 1u);
        EXPECT_EQ(capture.boxes()[0], L"The DWP drawing patch status indicates issues:\n\n"
                                      L"; status:conflicts 1 entity type changes\n\nDo you want to force the merge anyway?");
    }
    {
        Capture capture;
        KvModal::Push(IDYES);
        MergeRun run;
        runMerge(&run, base, patch);
        EXPECT_EQ(run.result, 1) << capture.all();
        EXPECT_EQ(cell(run.out, L"20", L"8"), L"X");
    }
    {
        Capture capture; // an automatic resolution goes on without asking
        CiResolveEngine::m_bResolving = true;
        MergeRun run;
        runMerge(&run, base, patch);
        EXPECT_EQ(run.result, 1) << capture.all();
        EXPECT_TRUE(capture.boxes().empty());
    }
}

TEST(MergeGrid, NothingModifiedAsksUnlessAnsweredOrResolving)
{
    kvtest::TempFolder folder;
    Snapshot base;
    {
        Capture c;
        ASSERT_TRUE(readDxfText(&base, folder, smallDrawing()));
    }
    CStringArray patch;
    patchLines(&patch, Header(), {L"$ACADVER\t1\tAC1032", L"$HANDSEED\t5\t42"}, {}, {});
    const wchar_t* question = L"No entities are modified for this merge\n\nDo you want to merge anyway?";
    struct Case {
        unsigned short fui;
        bool resolving;
        int answer; // 0: none queued
        int result;
        size_t boxes;
    } cases[] = {
        {0, false, IDNO, 0, 1},
        {0, false, IDYES, 1, 1},
        {1, false, 0, 1, 0},
        {0, true, 0, 1, 0},
    };
    for (const Case& c : cases) {
        Capture capture;
        CiMoxelDwgEngine::m_fui = c.fui;
        CiResolveEngine::m_bResolving = c.resolving;
        if (c.answer)
            KvModal::Push(c.answer);
        MergeRun run;
        runMerge(&run, base, patch);
        EXPECT_EQ(run.result, c.result) << capture.all();
        ASSERT_EQ(capture.boxes().size(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(capture.boxes()[0], question);
        }
        if (c.result == 1)
            EXPECT_EQ(cell(run.out, L"$ACADVER", L"1"), L"AC1032");
        else
            EXPECT_TRUE(run.out.rows.isempty());
    }
}

TEST(MergeGrid, DictionaryEntriesAndNewGroupOrder)
{
    Capture capture;
    kvtest::TempFolder folder;
    Snapshot base;
    ASSERT_TRUE(readDxfText(&base, folder, smallDrawing()));
    CStringArray patch;
    patchLines(&patch, Header(),
               {L"C\t(DICTIONARY)\t3-3\t+A_NEW\t350-3\t33\t3\t=B_TWO\t350\t32\t3-2\t-C_THREE", L"20\t440\t33554687",
                L"22\t440\t33554687", L"21\t10\t9.0,9.0,0.0\t\\11", L"33\t280\t2\t999\t0,5,100,340,280",
                L"$HANDSEED\t5\t42"},
               {}, {});
    MergeRun run;
    runMerge(&run, base, patch);
    ASSERT_EQ(run.result, 1) << capture.all();
    EXPECT_EQ(cell(run.out, L"C", L"3"), L"B_TWO\tA_NEW");
    EXPECT_EQ(cell(run.out, L"C", L"350"), L"32,33");
    EXPECT_EQ(cell(run.out, L"C", L".ordinals"), L"0,5,100,3,350,3,350");
    // 440 goes after the colour, else after the layer.
    EXPECT_EQ(cell(run.out, L"20", L".ordinals"), L"0,5,100,8,62,440,100,10,11");
    // A pointer that a new order list names and the row lacks becomes a null id.
    EXPECT_EQ(cell(run.out, L"33", L".ordinals"), L"0,5,100,340,280");
    EXPECT_EQ(cell(run.out, L"33", L"340"), L"0");
    EXPECT_EQ(cell(run.out, L"33", L"280"), L"2");
    EXPECT_EQ(cell(run.out, L"22", L".ordinals"), L"0,5,100,8,440,100,10,11");
    EXPECT_EQ(cell(run.out, L"22", L"440"), L"33554687");
    // A removed group leaves the row and its order list.
    EXPECT_EQ(cell(run.out, L"21", L".ordinals"), L"0,5,100,8,100,10");
    EXPECT_EQ(cell(run.out, L"21", L"11"), CString());
    EXPECT_EQ(cell(run.out, L"21", L"10"), L"9.0,9.0,0.0");
}

// Added entries go in at the occurrence the edited drawing gives them (last where the list is
// shorter); an added name that stands for another object, or a re-pointed name the dictionary lacks,
// stops the merge rather than being passed over.
TEST(MergeGrid, DictionaryEntriesAtTheirOccurrence)
{
    Capture capture;
    kvtest::TempFolder folder;
    Snapshot base;
    ASSERT_TRUE(readDxfText(&base, folder, smallDrawing()));
    struct Case {
        const wchar_t* record;
        const wchar_t* names;    // null: the merge is refused with message
        const wchar_t* handles;
        const wchar_t* message;
    } cases[] = {
        {L"C\t(DICTIONARY)\t3\t+A_NEW\t350\t33", L"A_NEW\tB_TWO\tC_THREE", L"33,31,32", nullptr},
        {L"C\t(DICTIONARY)\t3-2\t+A_NEW\t350-2\t33\t3-4\t+D_NEW\t350-4\t20", L"B_TWO\tA_NEW\tC_THREE\tD_NEW",
         L"31,33,32,20", nullptr},
        {L"C\t(DICTIONARY)\t3\t-B_TWO\t3-2\t+A_NEW\t350-2\t33", L"C_THREE\tA_NEW", L"32,33", nullptr},
        {L"C\t(DICTIONARY)\t3\t+b_two\t350\t31", L"B_TWO\tC_THREE", L"31,32", nullptr},
        {L"C\t(DICTIONARY)\t3\t+B_TWO\t350\t33", nullptr, nullptr,
         L"(12) Cannot merge the entries of dictionary C: +B_TWO: the name stands for 31."},
        {L"C\t(DICTIONARY)\t3\t=X_NONE\t350\t33", nullptr, nullptr,
         L"(12) Cannot merge the entries of dictionary C: =X_NONE: no entry of that name."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CStringA(c.record).GetString());
        Capture::messages().clear();
        CStringArray patch;
        patchLines(&patch, Header(), {c.record, L"$HANDSEED\t5\t42"}, {}, {});
        MergeRun run;
        runMerge(&run, base, patch);
        if (!c.names) {
            EXPECT_EQ(run.result, 0);
            EXPECT_TRUE(capture.has(c.message)) << capture.all();
            continue;
        }
        ASSERT_EQ(run.result, 1) << capture.all();
        EXPECT_EQ(cell(run.out, L"C", L"3"), c.names);
        EXPECT_EQ(cell(run.out, L"C", L"350"), c.handles);
    }
}

TEST(MergeGrid, AppendsWithoutPlaceAreNotPlacedAtRandom)
{
    Capture capture;
    kvtest::TempFolder folder;
    Snapshot base;
    ASSERT_TRUE(readDxfText(&base, folder, smallDrawing()));
    int before = base.rows.count();
    struct Case {
        const wchar_t* section;
        const wchar_t* record;
        const wchar_t* message;
    } cases[] = {
        {L"; section=nowhere", L"40\tLINE\t5\t40\t8\t0", L"(18) Cannot append. Destination unknown: nowhere"},
        {L"; section=objects", L"SOBJECTS\tSECTION\t2\tOBJECTS", L"(18) Cannot append. Section already exists: SECTION"},
    };
    for (const Case& c : cases) {
        CStringArray patch;
        patchLines(&patch, Header(), {L"$HANDSEED\t5\t42"}, {}, {c.section, c.record});
        MergeRun run;
        runMerge(&run, base, patch);
        EXPECT_EQ(run.result, 0);
        EXPECT_TRUE(capture.has(c.message)) << capture.all();
        // The merged grid stays for review, without the stray row.
        EXPECT_EQ(run.out.rows.count(), before);
        EXPECT_EQ(indexOf(keysOf(run.out), L"40"), -1);
    }
}

// A new table goes after the tables that come before it in the DXF layout, not after the row placed
// last (here a new layer, inside the LAYER table); a record whose table the drawing lacks is refused
// by the final audit rather than written into another table.
TEST(MergeGrid, NewTablesTakeTheirPlaceInTheLayout)
{
    Capture capture;
    kvtest::TempFolder folder;
    Snapshot base;
    ASSERT_TRUE(readDxfText(&base, folder, smallDrawing()));
    const wchar_t* const layer = L"41\tLAYER\t5\t41\t100\tAcDbSymbolTableRecord\t100-2\tAcDbLayerTableRecord\t2\tWALLS"
                                 L"\t70\t0\t62\t1\t6\tContinuous";
    const wchar_t* const view = L"42\tVIEW\t5\t42\t100\tAcDbSymbolTableRecord\t100-2\tAcDbViewTableRecord\t2\tFRONT"
                                L"\t70\t0\t40\t10.0\t41\t20.0";
    Header header;
    header.summary = L"(bhs=40)\t(phs=44)";
    {
        CStringArray patch;
        patchLines(&patch, header, {L"$HANDSEED\t5\t44"}, {},
                   {L"; section=tables", layer, L"43\tTABLE\t2\tVIEW\t5\t43\t100\tAcDbSymbolTable\t70\t1", view,
                    L"ZVIEW\tENDTAB"});
        MergeRun run;
        runMerge(&run, base, patch);
        ASSERT_EQ(run.result, 1) << capture.all();
        const std::vector<CString> keys = keysOf(run.out);
        EXPECT_LT(indexOf(keys, L"41"), indexOf(keys, L"ZLAYER"));
        EXPECT_LT(indexOf(keys, L"ZLAYER"), indexOf(keys, L"43"));
        EXPECT_EQ(indexOf(keys, L"43") + 1, indexOf(keys, L"42"));
        EXPECT_EQ(indexOf(keys, L"42") + 1, indexOf(keys, L"ZVIEW"));
        EXPECT_EQ(indexOf(keys, L"ZVIEW") + 1, indexOf(keys, L"ZTABLES"));
    }
    {
        CStringArray patch;
        patchLines(&patch, header, {L"$HANDSEED\t5\t44"}, {}, {L"; section=tables", layer, view});
        MergeRun run;
        runMerge(&run, base, patch);
        EXPECT_EQ(run.result, 0);
        CString msgs;
        for (INT_PTR i = 0; i < run.msgs.GetSize(); i++)
            msgs += run.msgs[i] + L"\n";
        EXPECT_NE(-1, msgs.Find(L"VIEW outside its table (in LAYER).")) << msgs << capture.all();
    }
}

// A drawing with seed 45 whose line 40 (0,5 to 1,5) came after a patch's base (seed 40).
bool readLine40Drawing(Snapshot* base, const kvtest::TempFolder& folder)
{
    return readDxfText(base, folder,
                       smallDrawing("45", dxf({"0", "LINE", "5", "40", "100", "AcDbEntity", "8", "0", "100",
                                               "AcDbLine", "10", "0.0", "20", "5.0", "30", "0.0", "11", "1.0",
                                               "21", "5.0", "31", "0.0"})));
}

TEST(MergeGrid, RebaseMovesTheAppendedIds)
{
    Capture capture;
    kvtest::TempFolder folder;
    Snapshot base;
    ASSERT_TRUE(readLine40Drawing(&base, folder));
    Header h;
    h.role = L"(rebase)";
    CStringArray patch;
    patchLines(&patch, h, {L"$HANDSEED\t5\t42"}, {},
               {L"; section=entities", L"40\tLINE\t5\t40\t100\tAcDbEntity\t8\t0\t100\tAcDbLine\t10\t2.0,2.0,0.0",
                L"41\tXRECORD\t5\t41\t330\t40\t100\tAcDbXrecord\t280\t1"});
    MergeRun run;
    runMerge(&run, base, patch);
    EXPECT_EQ(run.result, 1) << capture.all();
    EXPECT_TRUE(capture.has(L"Translating appended IDs from patch at or above 40 by 0x5 (rebase).")) << capture.all();
    std::vector<CString> keys = keysOf(run.out);
    EXPECT_EQ(cell(run.out, L"40", L"11"), L"1.0,5.0,0.0"); // this side's line kept its id
    EXPECT_EQ(cell(run.out, L"45", L"10"), L"2.0,2.0,0.0");
    EXPECT_EQ(cell(run.out, L"46", L"330"), L"45");          // references follow
    EXPECT_EQ(cell(run.out, L"$HANDSEED", L"5"), L"47");
}

TEST(MergeGrid, MergePatchMovesTheBaseIds)
{
    Capture capture;
    kvtest::TempFolder folder;
    Snapshot base;
    ASSERT_TRUE(readLine40Drawing(&base, folder));
    Header h;
    h.role = L"(merge)";
    CStringArray patch;
    patchLines(&patch, h, {L"$HANDSEED\t5\t42"}, {},
               {L"; section=entities", L"40\tLINE\t5\t40\t100\tAcDbEntity\t8\t0\t100\tAcDbLine\t10\t2.0,2.0,0.0",
                L"41\tLINE\t5\t41\t100\tAcDbEntity\t8\t0\t100\tAcDbLine\t10\t3.0,3.0,0.0"});
    MergeRun run;
    runMerge(&run, base, patch);
    EXPECT_EQ(run.result, 1) << capture.all();
    EXPECT_TRUE(capture.has(L"Translating IDs at or above 40 by 0x2 (merge).")) << capture.all();
    EXPECT_EQ(cell(run.out, L"42", L"11"), L"1.0,5.0,0.0"); // this side's line moved up
    EXPECT_EQ(cell(run.out, L"40", L"10"), L"2.0,2.0,0.0");
    EXPECT_EQ(cell(run.out, L"41", L"10"), L"3.0,3.0,0.0");
    EXPECT_EQ(cell(run.out, L"$HANDSEED", L"5"), L"47");
}

TEST(MergeGrid, ProxyClassNumbersFollowTheClassList)
{
    kvtest::TempFolder folder;
    Snapshot base;
    {
        Capture c;
        ASSERT_TRUE(readDxfText(&base, folder, smallDrawing()));
    }
    {
        Capture capture;
        CStringArray patch;
        patchLines(&patch, Header(), {L"$HANDSEED\t5\t42"}, {},
                   {L"; section=entities",
                    L"40\tACAD_PROXY_ENTITY\t(MyProxyThing)\t5\t40\t100\tAcDbEntity\t8\t0\t100\tAcDbProxyEntity\t90\t"
                    L"498\t91\t507"});
        MergeRun run;
        runMerge(&run, base, patch);
        EXPECT_EQ(run.result, 1) << capture.all();
        EXPECT_EQ(cell(run.out, L"40", L"91"), L"502"); // the third class
    }
    {
        Capture capture; // a class number without its name cannot be given: said, not dropped
        CStringArray patch;
        patchLines(&patch, Header(), {L"$HANDSEED\t5\t42"}, {},
                   {L"; section=entities",
                    L"40\tACAD_PROXY_ENTITY\t5\t40\t100\tAcDbEntity\t8\t0\t100\tAcDbProxyEntity\t90\t498\t91\t510"});
        MergeRun run;
        runMerge(&run, base, patch);
        EXPECT_EQ(run.result, 0);
        EXPECT_TRUE(capture.has(L"Class name not found: ACAD_PROXY_ENTITY (classId=510)")) << capture.all();
        EXPECT_TRUE(capture.has(L"Could not assign class ID (group 91)")) << capture.all();
    }
}

TEST(MergeGrid, MovesAndNewBlocksFindTheirPlace)
{
    Capture capture;
    kvtest::TempFolder folder;
    Snapshot base;
    std::string drawing = smallDrawing();
    // An empty BLOCKS section before ENTITIES.
    size_t at = drawing.find("0\nSECTION\n2\nENTITIES\n");
    drawing.insert(at, dxf({"0", "SECTION", "2", "BLOCKS", "0", "ENDSEC"}));
    ASSERT_TRUE(readDxfText(&base, folder, drawing));
    Header h;
    h.summary = L"(bhs=40)\t(phs=43)";
    CStringArray patch;
    patchLines(&patch, h, {L"20\t999\tOBJECTS\t(ENTITIES)", L"$HANDSEED\t5\t43"}, {},
               {L"; section=blocks", L"40\tBLOCK\t5\t40\t100\tAcDbEntity\t8\t0\t100\tAcDbBlockBegin\t2\tNB\t70\t0",
                L"; section=blocks/nb", L"41\tLINE\t5\t41\t100\tAcDbEntity\t8\t0\t100\tAcDbLine\t10\t0.0,0.0,0.0",
                L"42\tENDBLK\t5\t42\t100\tAcDbEntity\t8\t0\t100\tAcDbBlockEnd"});
    MergeRun run;
    runMerge(&run, base, patch);
    EXPECT_EQ(run.result, 1) << capture.all();
    std::vector<CString> keys = keysOf(run.out);
    int blocks = indexOf(keys, L"SBLOCKS");
    ASSERT_GE(blocks, 0);
    EXPECT_EQ(keys[blocks + 1], L"40");
    EXPECT_EQ(keys[blocks + 2], L"41");
    EXPECT_EQ(keys[blocks + 3], L"42");
    EXPECT_EQ(keys[blocks + 4], L"ZBLOCKS");
    // The moved line now ends the OBJECTS section.
    EXPECT_EQ(indexOf(keys, L"20") + 1, indexOf(keys, L"ZOBJECTS"));
}

// A light-weight polyline's vertices move as 2-D points and are written back without a z.
TEST(MergeGrid, MovedPolylineVerticesStayTwoDimensional)
{
    Capture capture;
    kvtest::TempFolder folder;
    Snapshot base;
    ASSERT_TRUE(readDxfText(&base, folder,
                            smallDrawing("40", dxf({"0", "LWPOLYLINE", "5", "23", "100", "AcDbEntity", "8", "0", "100",
                                                    "AcDbPolyline", "90", "3", "70", "0", "10", "1.0", "20", "0.5",
                                                    "10", "5.0", "20", "0.5", "10", "5.0", "20", "3.5"}))));
    ASSERT_EQ(cell(base, L"23", L"10"), L"1.0,0.5 5.0,0.5 5.0,3.5");
    Header h;
    h.summary = L"(bhs=40)\t(phs=40)";
    CStringArray patch;
    patchLines(&patch, h, {L"23\t(LWPOLYLINE)\t10\t2.0,1.5\t10-2\t6.0,1.5\t10-3\t6.0,4.5"}, {}, {});
    MergeRun run;
    runMerge(&run, base, patch);
    ASSERT_EQ(run.result, 1) << capture.all();
    EXPECT_EQ(cell(run.out, L"23", L"10"), L"2.0,1.5 6.0,1.5 6.0,4.5");

    std::wstring out = folder / L"merged.dxf";
    ASSERT_TRUE(DxfFileAgent::writeDxf(out.c_str(), run.out.rows, run.out.cols)) << capture.all();
    Snapshot back;
    ASSERT_TRUE(DxfFileAgent::readDxf(out.c_str(), &back.props, &back.rows, &back.cols)) << capture.all();
    EXPECT_EQ(cell(back, L"23", L"10"), L"2.0,1.5 6.0,1.5 6.0,4.5");
    EXPECT_EQ(cell(back, L"23", L"30"), L"");
}

TEST(MergeGrid, RealDrawing)
{
    Capture capture;
    kvtest::TempFolder folder;
    std::wstring sample = kvtest::samplesFolder() + L"sample-files\\dxf\\autocad2017\\2Dhatch.dxf";
    Snapshot base;
    ASSERT_TRUE(DxfFileAgent::readDxf(sample.c_str(), &base.props, &base.rows, &base.cols)) << capture.all();
    std::vector<CString> keys = keysOf(base);
    int first = indexOf(keys, L"SENTITIES") + 1;
    ASSERT_GT(first, 0);
    CString k1 = keys[first], k2 = keys[first + 1];
    CString owner = cell(base, k1, L"330");
    // The layer table's handle is the owner of its records (the table row is keyed by that handle).
    CString layerTable;
    for (const CString& key : keys)
        if (layerTable.IsEmpty() && cell(base, key, L"5020") == L"LAYER")
            layerTable = cell(base, key, L"330");
    ASSERT_FALSE(layerTable.IsEmpty());
    unsigned __int64 seed = dxfnID(cell(base, L"$HANDSEED", L"5"));
    ASSERT_NE(seed, 0u);
    CString s0, s1, s2;
    s0.Format(L"%I64X", seed);
    s1.Format(L"%I64X", seed + 1);
    s2.Format(L"%I64X", seed + 2);

    CString summary = L"(bhs=" + s0 + L")\t(phs=" + s2 + L")";
    Header h;
    h.summary = summary;
    CString update1 = k1 + L"\t8\tMERGED";
    CString update2 = L"$HANDSEED\t5\t" + s2;
    CString layer = s0 + L"\tLAYER\t5\t" + s0 + L"\t330\t" + layerTable +
                    L"\t100\tAcDbSymbolTableRecord\t100\tAcDbLayerTableRecord\t2\tMERGED\t70\t0\t62\t3\t6\tContinuous";
    CString line = s1 + L"\tLINE\t5\t" + s1 + L"\t330\t" + owner +
                   L"\t100\tAcDbEntity\t8\tMERGED\t100\tAcDbLine\t10\t0.0,0.0,0.0\t11\t10.0,10.0,0.0";
    CStringArray patch;
    patchLines(&patch, h, {update1, update2}, {k2}, {L"; section=tables", layer, L"; section=entities", line});
    MergeRun run;
    runMerge(&run, base, patch);
    ASSERT_EQ(run.result, 1) << capture.all() << (run.msgs.GetSize() ? run.msgs[0] : CString());

    std::vector<CString> merged = keysOf(run.out);
    EXPECT_EQ(indexOf(merged, k2), -1);
    EXPECT_EQ(indexOf(merged, s0) + 1, indexOf(merged, L"ZLAYER"));
    EXPECT_EQ(indexOf(merged, s1) + 1, indexOf(merged, L"ZENTITIES"));
    EXPECT_EQ(cell(run.out, k1, L"8"), L"MERGED");
    EXPECT_EQ(cell(run.out, L"$HANDSEED", L"5"), s2);

    // The merged grid is a drawing again: written as DXF and read back with one object more.
    std::wstring out = folder / L"merged.dxf";
    ASSERT_TRUE(DxfFileAgent::writeDxf(out.c_str(), run.out.rows, run.out.cols)) << capture.all();
    Snapshot back;
    ASSERT_TRUE(DxfFileAgent::readDxf(out.c_str(), &back.props, &back.rows, &back.cols)) << capture.all();
    EXPECT_EQ(back.rows.count(), base.rows.count() + 1);
    EXPECT_EQ(cell(back, s1, L"8"), L"MERGED");
}

namespace {

// A patch file of the conflict listing's input: plain patch lines with the "(patch)" path line of
// version 12345.
bool writePatchFile(const std::wstring& path, const CStringArray& lines)
{
    std::string bytes = "\xEF\xBB\xBF";
    for (int i = 0; i < lines.GetSize(); ++i) {
        CW2A utf8(lines[i], CP_UTF8);
        bytes += static_cast<const char*>(utf8);
        bytes += "\r\n";
    }
    return kvtest::writeFileBytes(path, bytes);
}

// The local cache setting for one test: a valid root under the test's folder, or an invalid one.
struct LocalCache {
    CString saved = CiMoxelDwgEngine::sKvLocalCache;
    LocalCache(const kvtest::TempFolder& folder, bool valid)
    {
        std::wstring root = folder / L"KV\\";
        CreateDirectoryW(root.c_str(), nullptr);
        CiMoxelDwgEngine::sKvLocalCache = valid ? root.c_str() : L"";
    }
    ~LocalCache() { CiMoxelDwgEngine::sKvLocalCache = saved; }
};

// Their patch (line 20 recoloured, line 40 added) and mine (line 22 recoloured) as files.
void writeTheirsAndMine(const kvtest::TempFolder& folder, std::wstring* patchFile, std::wstring* mergeBaseFile)
{
    Header patchHeader;
    patchHeader.role = L"(patch)";
    CStringArray patch, mergeBase;
    patchLines(&patch, patchHeader, {L"20\t8\tTHEIRS", L"$HANDSEED\t5\t42"}, {},
               {L"; section=entities",
                L"40\tLINE\t5\t40\t100\tAcDbEntity\t8\t0\t100\tAcDbLine\t10\t2.0,2.0,0.0\t11\t3.0,3.0,0.0"});
    Header otherHeader;
    otherHeader.role = L"(patch)";
    otherHeader.summary = L"(bhs=40)\t(phs=40)";
    patchLines(&mergeBase, otherHeader, {L"22\t8\tMINE"}, {}, {});
    *patchFile = folder / L"theirs.dwp";
    *mergeBaseFile = folder / L"mine.dwp";
    ASSERT_TRUE(writePatchFile(*patchFile, patch));
    ASSERT_TRUE(writePatchFile(*mergeBaseFile, mergeBase));
}

} // namespace

TEST(MergeFile, WritesTheMergedDrawingThroughTheAgent)
{
    Capture capture;
    kvtest::TempFolder folder;
    LocalCache cache(folder, true);
    Snapshot base;
    ASSERT_TRUE(readDxfText(&base, folder, smallDrawing()));
    DxfFileAgent agent;
    std::wstring patchFile, mergeBaseFile;
    writeTheirsAndMine(folder, &patchFile, &mergeBaseFile);
    std::wstring drawing = folder / L"drawing.dxf";

    CStringArray mergePatch;
    int r = CiMoxelDwgEngine::merge_dxg(drawing.c_str(), patchFile.c_str(), mergeBaseFile.c_str(), base.rows,
                                        base.cols, base.props, false, true, &mergePatch, L"drawing");
    ASSERT_EQ(r, 1) << capture.all();
    EXPECT_EQ(CiResolveEngine::iconflict_return, 1);
    EXPECT_GT(mergePatch.GetSize(), 0);
    Snapshot written;
    ASSERT_TRUE(DxfFileAgent::readDxf(drawing.c_str(), &written.props, &written.rows, &written.cols)) << capture.all();
    EXPECT_EQ(cell(written, L"20", L"8"), L"THEIRS");
    EXPECT_EQ(cell(written, L"40", L"10"), L"2.0,2.0,0.0");
}

// Without a valid local cache the drawing has no working folder: a clean merge is not written and
// the call fails rather than handing the agent an empty DXF name.
TEST(MergeFile, NoLocalCacheWritesNothing)
{
    Capture capture;
    kvtest::TempFolder folder;
    LocalCache cache(folder, false);
    Snapshot base;
    ASSERT_TRUE(readDxfText(&base, folder, smallDrawing()));
    DxfFileAgent agent;
    std::wstring patchFile, mergeBaseFile;
    writeTheirsAndMine(folder, &patchFile, &mergeBaseFile);
    std::wstring drawing = folder / L"drawing.dxf";

    int r = CiMoxelDwgEngine::merge_dxg(drawing.c_str(), patchFile.c_str(), mergeBaseFile.c_str(), base.rows,
                                        base.cols, base.props, false, true, nullptr, L"drawing");
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(capture.has(L"FATAL ERROR: Local cache folder is not valid")) << capture.all();
    EXPECT_TRUE(capture.has((L"Cannot validate " + patchFile + L" applied to " + drawing).c_str())) << capture.all();
    EXPECT_TRUE(kvtest::readFileBytes(drawing).empty());
}

TEST(MergeFile, UnreadablePatchWritesNothing)
{
    Capture capture;
    kvtest::TempFolder folder;
    Snapshot base;
    ASSERT_TRUE(readDxfText(&base, folder, smallDrawing()));
    DxfFileAgent agent;
    std::wstring missing = folder / L"missing.dwp", drawing = folder / L"drawing.dxf";
    int r = CiMoxelDwgEngine::merge_dxg(drawing.c_str(), missing.c_str(), missing.c_str(), base.rows, base.cols,
                                        base.props, false, true, nullptr, L"drawing");
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(capture.has((CString(L"Cannot read patch file: ") + missing.c_str()).GetString())) << capture.all();
    EXPECT_TRUE(kvtest::readFileBytes(drawing).empty());
}

TEST(MergeGrid, FailedTranslationHandsNothingBack)
{
    Capture capture;
    kvtest::TempFolder folder;
    Snapshot base;
    // Two objects share handle 22: the ids cannot be moved safely.
    ASSERT_TRUE(readDxfText(&base, folder,
                            smallDrawing("45", dxf({"0", "LINE", "5", "22", "100", "AcDbEntity", "8", "0", "100",
                                                    "AcDbLine", "10", "0.0", "20", "5.0", "30", "0.0", "11", "1.0",
                                                    "21", "5.0", "31", "0.0"}))));
    Header h;
    h.role = L"(merge)";
    CStringArray patch;
    patchLines(&patch, h, {L"$HANDSEED\t5\t42"}, {}, {L"; section=entities", L"40\tLINE\t5\t40\t8\t0"});
    MergeRun run;
    runMerge(&run, base, patch);
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(capture.has(L"Could not transform IDs for merge.")) << capture.all();
    EXPECT_TRUE(run.out.rows.isempty() && run.out.cols.isempty() && run.out.props.isempty());
    EXPECT_EQ(CiMoxelDwgEngine::aGOID.GetSize(), 0);
}

TEST(MergeFile, HardConflictsGiveTheMergePatchForReview)
{
    Capture capture;
    kvtest::TempFolder folder;
    Snapshot base;
    ASSERT_TRUE(readDxfText(&base, folder, smallDrawing()));
    DxfFileAgent agent;
    Header patchHeader;
    patchHeader.role = L"(patch)";
    CStringArray patch, mergeBase;
    patchLines(&patch, patchHeader, {L"20\t10\t7.0,7.0,0.0", L"$HANDSEED\t5\t42"}, {}, {});
    Header otherHeader;
    otherHeader.role = L"(patch)";
    otherHeader.summary = L"(bhs=40)\t(phs=40)";
    patchLines(&mergeBase, otherHeader, {L"20\t10\t8.0,8.0,0.0"}, {}, {});
    std::wstring patchFile = folder / L"theirs.dwp", mergeBaseFile = folder / L"mine.dwp";
    ASSERT_TRUE(writePatchFile(patchFile, patch));
    ASSERT_TRUE(writePatchFile(mergeBaseFile, mergeBase));
    std::wstring drawing = folder / L"drawing.dxf";
    CStringArray mergePatch;
    int r = CiMoxelDwgEngine::merge_dxg(drawing.c_str(), patchFile.c_str(), mergeBaseFile.c_str(), base.rows,
                                        base.cols, base.props, false, true, &mergePatch, L"drawing");
    EXPECT_EQ(r, 0);
    EXPECT_EQ(CiResolveEngine::iconflict_return, 2);
    EXPECT_TRUE(capture.has(L"Merge patch drawing.dwp created with conflicts: ")) << capture.all();
    EXPECT_GT(mergePatch.GetSize(), 0);
    EXPECT_TRUE(kvtest::readFileBytes(drawing).empty());
}

namespace {

// An append record of a VERTEX of polyline 50, with the count note of the patch's drawing (null: none).
CString vertexRecord(const wchar_t* key, const wchar_t* count)
{
    const CString note = count ? CString(L"\t(N=") + count + L")" : CString();
    return CString(key) + L"\tVERTEX" + note + L"\t5\t" + key +
           L"\t330\t50\t100\tAcDbEntity\t8\t0\t100\tAcDbVertex\t10\t2.0,0.0,0.0\t70\t32";
}

// The keys of the rows from one key to another, joined by blanks.
CString keysBetween(const std::vector<CString>& keys, const wchar_t* from, const wchar_t* to)
{
    CString joined;
    const int first = indexOf(keys, from), last = indexOf(keys, to);
    for (int i = first; first >= 0 && i <= last; ++i)
        joined += (i > first ? L" " : L"") + keys[static_cast<size_t>(i)];
    return joined;
}

// Merges into base a patch that deletes and appends the given records (its handle seed phs) and
// checks the keys of the rows from first to last and the refusal (message null: merged clean).
void checkSequenceMerge(const Snapshot& base, const wchar_t* phs, const std::vector<const wchar_t*>& deletes,
                        const std::vector<CString>& appends, const wchar_t* first, const wchar_t* last,
                        const wchar_t* rows, const wchar_t* message)
{
    Capture capture;
    const CString summary = CString(L"(bhs=60)\t(phs=") + phs + L")";
    const CString seed = CString(L"$HANDSEED\t5\t") + phs;
    Header h;
    h.summary = summary;
    CStringArray patch;
    patchLines(&patch, h, {seed}, {}, {L"; section=entities"});
    INT_PTR at = 0;
    while (patch[at] != L"; delete")
        ++at;
    for (const wchar_t* key : deletes)
        patch.InsertAt(++at, key);
    for (const CString& record : appends)
        patch.InsertAt(patch.GetSize() - 2, record);
    MergeRun run;
    runMerge(&run, base, patch);
    EXPECT_EQ(keysBetween(keysOf(run.out), first, last), CString(rows));
    if (message) {
        EXPECT_EQ(run.result, 0);
        EXPECT_TRUE(capture.hasExactly(message)) << capture.all();
    } else {
        EXPECT_EQ(run.result, 1) << capture.all();
    }
}

} // namespace

// A VERTEX added to a polyline of the base goes where its count puts it: with as many records after it
// as the patch's drawing has (the rows that the patch deletes do not count); without a count, and a
// new SEQEND, at the end. A place that cannot be known is refused with the record named.
TEST(MergeGrid, AppendedVerticesTakeTheirPlaceInTheSequence)
{
    kvtest::TempFolder folder;
    Snapshot base;
    {
        Capture capture;
        ASSERT_TRUE(readDxfText(
            &base, folder,
            smallDrawing("60", dxf({"0", "POLYLINE", "5", "50", "100", "AcDbEntity", "8", "0", "100",
                                    "AcDb3dPolyline", "66", "1", "70", "8", "0", "VERTEX", "5", "51", "330", "50",
                                    "100", "AcDbEntity", "8", "0", "100", "AcDbVertex", "10", "0.0", "20", "0.0", "30",
                                    "0.0", "70", "32", "0", "VERTEX", "5", "52", "330", "50", "100", "AcDbEntity", "8",
                                    "0", "100", "AcDbVertex", "10", "1.0", "20", "0.0", "30", "0.0", "70", "32", "0",
                                    "SEQEND", "5", "53", "330", "50", "100", "AcDbEntity", "8", "0", "0", "LINE", "5",
                                    "54", "100", "AcDbEntity", "8", "0", "100", "AcDbLine", "10", "0.0", "20", "0.0",
                                    "30", "0.0", "11", "1.0", "21", "1.0", "31", "0.0"}))));
    }
    const CString seqend = L"61\tSEQEND\t5\t61\t330\t50\t100\tAcDbEntity\t8\t0";
    struct Case {
        const char* what;
        std::vector<const wchar_t*> deletes;
        std::vector<CString> appends;
        const wchar_t* rows;    // the rows from 50 to 54
        const wchar_t* message; // null: merged clean
    } cases[] = {
        {"last", {}, {vertexRecord(L"60", L"1")}, L"50 51 52 60 53 54", nullptr},
        {"amid", {}, {vertexRecord(L"60", L"2")}, L"50 51 60 52 53 54", nullptr},
        {"first", {}, {vertexRecord(L"60", L"3")}, L"50 60 51 52 53 54", nullptr},
        {"no count", {}, {vertexRecord(L"60", nullptr)}, L"50 51 52 60 53 54", nullptr},
        {"two", {}, {vertexRecord(L"60", L"3"), vertexRecord(L"61", L"1")}, L"50 51 60 52 61 53 54", nullptr},
        {"two, the later one first", {}, {vertexRecord(L"61", L"1"), vertexRecord(L"60", L"3")},
         L"50 51 60 52 61 53 54", nullptr},
        {"one deleted after it", {L"52"}, {vertexRecord(L"60", L"2")}, L"50 60 51 53 54", nullptr},
        {"a new SEQEND", {L"53"}, {vertexRecord(L"60", L"1"), seqend}, L"50 51 52 60 61 54", nullptr},
        {"more followers than the sequence holds", {}, {vertexRecord(L"60", L"4")}, L"50 51 52 53 54",
         L"(18) Cannot position VERTEX 60: POLYLINE 50 has 2 records to follow it, the patch counts 3."},
        {"a count of 0", {}, {vertexRecord(L"60", L"0")}, L"50 51 52 53 54",
         L"(18) Cannot position VERTEX 60: (N=0) names no place in POLYLINE 50."},
        {"two at one place", {}, {vertexRecord(L"60", L"2"), vertexRecord(L"61", L"2")}, L"50 51 60 52 53 54",
         L"(19) Cannot position VERTEX 61: another new record takes its place in POLYLINE 50 (N=2)."},
        {"a second SEQEND", {}, {seqend}, L"50 51 52 53 54",
         L"(18) Cannot position SEQEND 61: POLYLINE 50 has its SEQEND already."},
        {"the polyline deleted", {L"50"}, {vertexRecord(L"60", L"1")}, L"",
         L"(19) Cannot position VERTEX 60: its POLYLINE 50 is deleted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        checkSequenceMerge(base, L"62", c.deletes, c.appends, L"50", L"54", c.rows, c.message);
    }
}

// An ATTRIB added among the attributes of a block reference of the base goes where its count puts it,
// as a vertex does (the attributes that the patch deletes do not count); one without a count goes
// before the SEQEND.
TEST(MergeGrid, AppendedAttributesTakeTheirPlaceInTheSequence)
{
    kvtest::TempFolder folder;
    Snapshot base;
    {
        Capture capture;
        ASSERT_TRUE(readDxfText(
            &base, folder,
            smallDrawing("60", dxf({"0", "INSERT", "5", "54", "100", "AcDbEntity", "8", "0", "100",
                                    "AcDbBlockReference", "66", "1", "2", "DOOR", "10", "0.0", "20", "0.0", "30", "0.0",
                                    "0", "ATTRIB", "5", "55", "330", "54", "100", "AcDbEntity", "8", "0", "100",
                                    "AcDbText", "10", "0.0", "20", "0.0", "30", "0.0", "40", "1.0", "1", "A", "100",
                                    "AcDbAttribute", "2", "A", "70", "0", "0", "ATTRIB", "5", "56", "330", "54", "100",
                                    "AcDbEntity", "8", "0", "100", "AcDbText", "10", "0.0", "20", "0.0", "30", "0.0",
                                    "40", "1.0", "1", "C", "100", "AcDbAttribute", "2", "C", "70", "0", "0", "SEQEND",
                                    "5", "57", "330", "54", "100", "AcDbEntity", "8", "0"}))));
    }
    const auto attrib = [](const wchar_t* note) {
        return CString(L"60\tATTRIB") + note + L"\t5\t60\t330\t54\t100\tAcDbEntity\t8\t0\t100-2\tAcDbText\t10\t"
                                              L"0.0,0.0,0.0\t40\t1.0\t1\tB\t100-3\tAcDbAttribute\t2\tB\t70\t0";
    };
    struct Case {
        const char* what;
        const wchar_t* deleted; // null: none
        CString record;
        const wchar_t* rows;    // the rows from 54 to 57
        const wchar_t* message; // null: merged clean
    } cases[] = {
        {"between", nullptr, attrib(L"\t(N=2)"), L"54 55 60 56 57", nullptr},
        {"first", nullptr, attrib(L"\t(N=3)"), L"54 60 55 56 57", nullptr},
        {"no count", nullptr, attrib(L""), L"54 55 56 60 57", nullptr},
        {"the first one deleted", L"55", attrib(L"\t(N=2)"), L"54 60 56 57", nullptr},
        {"more followers than the sequence holds", nullptr, attrib(L"\t(N=4)"), L"54 55 56 57",
         L"(18) Cannot position ATTRIB 60: INSERT 54 has 2 records to follow it, the patch counts 3."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<const wchar_t*> deletes;
        if (c.deleted)
            deletes.push_back(c.deleted);
        checkSequenceMerge(base, L"61", deletes, {c.record}, L"54", L"57", c.rows, c.message);
    }
}

// A heavy polyline moved to another section keeps its vertices in order, its SEQEND after them.
TEST(MergeGrid, MovedPolylineKeepsItsSequence)
{
    Capture capture;
    kvtest::TempFolder folder;
    Snapshot base;
    ASSERT_TRUE(readDxfText(
        &base, folder,
        smallDrawing("60", dxf({"0", "POLYLINE", "5", "50", "100", "AcDbEntity", "8", "0", "100", "AcDb2dPolyline",
                                "66", "1", "0", "VERTEX", "5", "51", "330", "50", "100", "AcDbEntity", "8", "0", "100",
                                "AcDbVertex", "10", "0.0", "20", "0.0", "30", "0.0", "0", "VERTEX", "5", "52", "330",
                                "50", "100", "AcDbEntity", "8", "0", "100", "AcDbVertex", "10", "1.0", "20", "0.0",
                                "30", "0.0", "0", "SEQEND", "5", "53", "330", "50", "100", "AcDbEntity", "8", "0"}))));
    Header h;
    h.summary = L"(bhs=60)\t(phs=60)";
    CStringArray patch;
    patchLines(&patch, h,
               {L"50\t999\tOBJECTS\t(ENTITIES)", L"51\t999\tOBJECTS\t(ENTITIES)", L"52\t999\tOBJECTS\t(ENTITIES)",
                L"53\t999\tOBJECTS\t(ENTITIES)"},
               {}, {});
    MergeRun run;
    runMerge(&run, base, patch);
    EXPECT_EQ(run.result, 1) << capture.all();
    EXPECT_EQ(keysBetween(keysOf(run.out), L"50", L"ZOBJECTS"), CString(L"50 51 52 53 ZOBJECTS"));
}

TEST(MergeGrid, PlainPatchAgainstTheDwgSeedRebasesCollidingAppends)
{
    Capture capture;
    kvtest::TempFolder folder;
    Snapshot base;
    ASSERT_TRUE(readDxfText(&base, folder, smallDrawing()));
    // The drawing's own DWG seed was 3E when the patch was made; its snapshot's seed is 40.
    IRb link(base.props.getrbl()->rb);
    link.set(IRb(5, L"40", RTNONE));
    link.set(IRb(6, L"3E", RTNONE));
    base.props.setat(0, link);
    Header h;
    h.summary = L"(bhd=3E)\t(bhs=40)\t(phs=41)";
    CStringArray patch;
    patchLines(&patch, h, {L"$HANDSEED\t5\t41"}, {},
               {L"; section=entities", L"3F\tLINE\t5\t3F\t100\tAcDbEntity\t8\t0\t100\tAcDbLine\t10\t4.0,4.0,0.0"});
    MergeRun run;
    runMerge(&run, base, patch);
    EXPECT_EQ(run.result, 1) << capture.all();
    EXPECT_TRUE(capture.has(L"Translating appended IDs from patch at or above 3E by 0x2 (rebase).")) << capture.all();
    EXPECT_EQ(cell(run.out, L"41", L"10"), L"4.0,4.0,0.0");
    EXPECT_EQ(cell(run.out, L"$HANDSEED", L"5"), L"43");
}

TEST(MergeGrid, RefusedRecordsStopTheMerge)
{
    kvtest::TempFolder folder;
    Snapshot base;
    {
        Capture c;
        ASSERT_TRUE(readDxfText(&base, folder, smallDrawing()));
    }
    struct Case {
        std::initializer_list<const wchar_t*> updates, deletes, appends;
        const wchar_t* message;
    } cases[] = {
        {{L"99\t8\tX"}, {}, {}, L"(12) ID not found to update: 99 8 X"},
        {{L"20\t5020\tBLOCK"}, {}, {}, L"(12) Cannot merge object: 20 5020 BLOCK"},
        {{L"$HANDSEED\t5\t42"}, {L"98"}, {}, L"(15) ID not found to delete: 98"},
        {{L"$HANDSEED\t5\t42"}, {}, {L"40\tLINE\t5\t40"}, L"(17) cannot append. Unknown section: 40 LINE 5 40"},
        // The seed value 40 in the $HANDSEED row is no object's handle, and the seed row stays.
        {{L"40\t8\tX"}, {}, {}, L"(12) ID not found to update: 40 8 X"},
        {{L"$HANDSEED\t5\t42"}, {L"40"}, {}, L"(15) ID not found to delete: 40"},
        {{L"$HANDSEED\t5\t42"}, {L"$HANDSEED"}, {}, L"(15) Cannot delete the handle seed: $HANDSEED"},
        // Occurrences beyond the values a row holds (with the record's earlier values) are refused.
        {{L"20\t62-100000000\t3"}, {}, {}, L"(12) Occurrence 62-100000000 out of range: 20 holds 1 values of group 62."},
        {{L"$HANDSEED\t9-2147483647\t6F"}, {}, {},
         L"(12) Occurrence 9-2147483647 out of range: $HANDSEED holds 1 values of group 9."},
        {{L"20\t62-0\t3"}, {}, {}, L"(12) Occurrence 62-0 out of range: 20 holds 1 values of group 62."},
        {{L"$HANDSEED\t5\t42"}, {}, {L"; section=entities", L"40\tLINE\t5\t40\t10\t0.0,0.0,0.0\t10-3\t1.0,1.0,0.0"},
         L"(18) Occurrence 10-3 out of range: 40 holds 1 values of group 10."},
    };
    for (const Case& c : cases) {
        Capture capture;
        CStringArray patch;
        patchLines(&patch, Header(), c.updates, c.deletes, c.appends);
        MergeRun run;
        runMerge(&run, base, patch);
        EXPECT_EQ(run.result, 0) << c.message;
        EXPECT_TRUE(capture.has(c.message)) << capture.all();
        EXPECT_TRUE(run.out.rows.isempty()) << c.message;
    }
}

TEST(MergeGrid, RenamedBlockTakesNewContentUnderItsNewName)
{
    Capture capture;
    kvtest::TempFolder folder;
    std::string drawing = smallDrawing("60");
    size_t at = drawing.find("0\nSECTION\n2\nENTITIES\n");
    drawing.insert(at, dxf({"0", "SECTION", "2", "BLOCKS", "0", "BLOCK", "5", "50", "100", "AcDbEntity", "8", "0", "100",
                            "AcDbBlockBegin", "2", "OLD", "70", "0", "10", "0.0", "20", "0.0", "30", "0.0", "0", "LINE",
                            "5", "51", "100", "AcDbEntity", "8", "0", "100", "AcDbLine", "10", "0.0", "20", "0.0", "30",
                            "0.0", "11", "1.0", "21", "1.0", "31", "0.0", "0", "ENDBLK", "5", "52", "100",
                            "AcDbEntity", "8", "0", "100", "AcDbBlockEnd", "0", "ENDSEC"}));
    Snapshot base;
    ASSERT_TRUE(readDxfText(&base, folder, drawing));
    Header h;
    h.summary = L"(bhs=60)\t(phs=61)";
    CStringArray patch;
    patchLines(&patch, h, {L"50\t2\tNEW", L"$HANDSEED\t5\t61"}, {},
               {L"; section=blocks/new", L"60\tLINE\t5\t60\t100\tAcDbEntity\t8\t0\t100\tAcDbLine\t10\t5.0,5.0,0.0"});
    MergeRun run;
    runMerge(&run, base, patch);
    EXPECT_EQ(run.result, 1) << capture.all();
    std::vector<CString> keys = keysOf(run.out);
    EXPECT_EQ(cell(run.out, L"50", L"2"), L"NEW");
    EXPECT_EQ(indexOf(keys, L"51") + 1, indexOf(keys, L"60"));
    EXPECT_EQ(indexOf(keys, L"60") + 1, indexOf(keys, L"52"));
}

// A new order list that names more pointers than the row holds gives each missing one a null id.
TEST(MergeGrid, NewOrderGivesMissingPointersNullIds)
{
    kvtest::TempFolder folder;
    Snapshot base;
    {
        Capture c;
        ASSERT_TRUE(readDxfText(&base, folder, smallDrawing()));
    }
    struct Case {
        const wchar_t* update;
        const wchar_t* pointers; // the 340 cell after the merge
    } cases[] = {
        {L"31\t280\t2\t999\t0,5,100,340,280", L"0"},
        {L"31\t280\t2\t999\t0,5,100,340,340,340,280", L"0,0,0"},
        {L"31\t280\t2\t340\t21\t999\t0,5,100,280,340,340", L"21,0"},
    };
    for (const Case& c : cases) {
        Capture capture;
        CStringArray patch;
        patchLines(&patch, Header(), {c.update, L"$HANDSEED\t5\t42"}, {}, {});
        MergeRun run;
        runMerge(&run, base, patch);
        EXPECT_EQ(run.result, 1) << capture.all();
        EXPECT_EQ(cell(run.out, L"31", L"340"), c.pointers) << c.update;
    }
}

TEST(MergeGrid, AttribsAndVerticesStayInTheirOwnersSequence)
{
    kvtest::TempFolder folder;
    Snapshot base;
    {
        Capture c;
        ASSERT_TRUE(readDxfText(&base, folder, smallDrawing()));
    }
    const wchar_t* insert = L"40\tINSERT\t5\t40\t100\tAcDbEntity\t8\t0\t100\tAcDbBlockReference\t10\t0.0,0.0,0.0";
    // Owner 10 is the layer: some writers name a block record, not the INSERT.
    const wchar_t* attrib = L"41\tATTRIB\t5\t41\t330\t10\t100\tAcDbEntity\t8\t0\t100\tAcDbText\t1\tv";
    const wchar_t* vertex = L"41\tVERTEX\t5\t41\t330\t20\t100\tAcDbEntity\t8\t0\t100\tAcDbVertex\t10\t1.0,1.0,0.0";
    struct Case {
        std::initializer_list<const wchar_t*> appends;
        const wchar_t* message; // null: merged, 41 right after 40
    } cases[] = {
        {{L"; section=entities", insert, attrib}, nullptr},
        {{L"; section=entities", attrib}, L"(18) Cannot append ATTRIB 41: it must follow its INSERT."},
        {{L"; section=entities", vertex}, L"(18) Cannot append VERTEX 41: it must follow its POLYLINE."},
    };
    for (const Case& c : cases) {
        Capture capture;
        Header h;
        h.summary = L"(bhs=40)\t(phs=42)";
        CStringArray patch;
        patchLines(&patch, h, {L"$HANDSEED\t5\t42"}, {}, c.appends);
        MergeRun run;
        runMerge(&run, base, patch);
        std::vector<CString> keys = keysOf(run.out);
        if (c.message) {
            EXPECT_EQ(run.result, 0) << c.message;
            EXPECT_TRUE(capture.has(c.message)) << capture.all();
            EXPECT_EQ(indexOf(keys, L"41"), -1) << c.message;
        } else {
            EXPECT_EQ(run.result, 1) << capture.all();
            EXPECT_EQ(indexOf(keys, L"40") + 1, indexOf(keys, L"41"));
            EXPECT_EQ(indexOf(keys, L"41") + 1, indexOf(keys, L"ZENTITIES"));
        }
    }
}

namespace {

std::wstring mergeFixture(const wchar_t* name)
{
    return kvtest::testData(L"tests\\fixtures\\merge\\" + std::wstring(name));
}

bool readDxfFile(Snapshot* s, const std::wstring& path)
{
    return DxfFileAgent::readDxf(path.c_str(), &s->props, &s->rows, &s->cols);
}

// The patch that turns base into drawing, made on copies as the drawing agent hands them over.
bool makePatch(CStringArray* lines, const Snapshot& base, const Snapshot& drawing)
{
    Snapshot b, d;
    b.rows.copy(base.rows);
    b.cols.copy(base.cols);
    b.props.copy(base.props);
    d.rows.copy(drawing.rows);
    d.cols.copy(drawing.cols);
    d.props.copy(drawing.props);
    CiMoxelDwgEngine::clearData();
    CiMoxelDwgEngine::m_pasCmd = lines;
    CiMoxelDwgEngine::m_sBaseFile = L"A.dxf";
    CiMoxelDwgEngine::m_sDrawingFile = CiMoxelDwgEngine::m_sGridFile = L"B.dxf";
    CiMoxelEngine::m_iPatchFlag = 0x18FFFE;
    bool ok = CiMoxelDwgEngine::patch_dxg(b.rows, b.cols, b.props, d.rows, d.cols, d.props);
    CiMoxelDwgEngine::m_pasCmd = nullptr;
    CiMoxelDwgEngine::clearData();
    return ok;
}

} // namespace

// The first object a user creates takes the handle that the base's $HANDSEED holds: a new INSERT
// with its ATTRIBs, a heavy POLYLINE with its VERTEXes, and ATTRIBs that name the block record as
// their owner, each patched and merged, read back as the edited drawing.
TEST(MergeDrawing, FirstNewObjectsWithTheSeedHandleReadBackAsTheEditedDrawing)
{
    kvtest::TempFolder folder;
    Snapshot base;
    {
        Capture c;
        ASSERT_TRUE(readDxfFile(&base, mergeFixture(L"seed-A.dxf")));
    }
    for (const wchar_t* edited : {L"seed-insert-B.dxf", L"seed-polyline-B.dxf", L"attrib-owner-B.dxf"}) {
        Capture capture;
        const CStringA name(edited);
        Snapshot drawing;
        ASSERT_TRUE(readDxfFile(&drawing, mergeFixture(edited))) << name.GetString();
        CStringArray patch;
        ASSERT_TRUE(makePatch(&patch, base, drawing)) << name.GetString() << capture.all();
        // The new sequence has no vertices in the base to step over.
        for (int i = 0; i < patch.GetSize(); ++i)
            EXPECT_EQ(patch[i].Find(L"(N="), -1) << name.GetString() << ": " << patch[i];

        MergeRun run;
        runMerge(&run, base, patch);
        ASSERT_EQ(run.result, 1) << name.GetString() << capture.all();
        std::wstring out = folder / L"merged.dxf";
        ASSERT_TRUE(DxfFileAgent::writeDxf(out.c_str(), run.out.rows, run.out.cols)) << capture.all();
        Snapshot back;
        ASSERT_TRUE(readDxfFile(&back, out)) << name.GetString() << capture.all();
        std::vector<std::string> diffs = kvmain::gridDiff(drawing.rows, drawing.cols, back.rows, back.cols);
        EXPECT_TRUE(diffs.empty()) << name.GetString() << ": " << (diffs.empty() ? "" : diffs[0]);
    }
}

// Records added to objects of the base that carry them, as AutoCAD adds them (handles from the
// $HANDSEED, above the SEQEND's): vertices amid, before the first, two, one removed and one added; an
// attribute synchronised into an INSERT, and into one that had none with its SEQEND. Each patch,
// merged into the base, reads back as the edited drawing.
TEST(MergeDrawing, RecordsAddedToSequencesReadBackAsTheEditedDrawing)
{
    Snapshot base;
    {
        Capture c;
        ASSERT_TRUE(readDxfFile(&base, mergeFixture(L"sequence-A.dxf")));
    }
    for (const wchar_t* edited :
         {L"sequence-vertex-mid-B.dxf", L"sequence-vertex-3d-B.dxf", L"sequence-vertex-two-B.dxf",
          L"sequence-vertex-swap-B.dxf", L"sequence-attrib-sync-B.dxf", L"sequence-attrib-first-B.dxf"}) {
        SCOPED_TRACE(CStringA(edited).GetString());
        kvtest::TempFolder folder;
        Capture capture;
        Snapshot drawing;
        ASSERT_TRUE(readDxfFile(&drawing, mergeFixture(edited)));
        CStringArray patch;
        ASSERT_TRUE(makePatch(&patch, base, drawing)) << capture.all();
        MergeRun run;
        runMerge(&run, base, patch);
        ASSERT_EQ(run.result, 1) << capture.all();
        std::wstring out = folder / L"merged.dxf";
        ASSERT_TRUE(DxfFileAgent::writeDxf(out.c_str(), run.out.rows, run.out.cols)) << capture.all();
        Snapshot back;
        ASSERT_TRUE(readDxfFile(&back, out)) << capture.all();
        std::vector<std::string> diffs = kvmain::gridDiff(drawing.rows, drawing.cols, back.rows, back.cols);
        EXPECT_TRUE(diffs.empty()) << (diffs.empty() ? "" : diffs[0]);
    }
}

// Edits that other programs and old releases make, each patched and merged into its base, read back
// as the edited drawing: 102 brackets written in another order, an extension dictionary given to a
// style that has reactors, a handle-less R12 linetype edited, an R12 drawing re-saved with handles, a
// layout's owner written ahead of its block record's group 330, VIEW and UCS tables and a CLASSES
// section new in B.
TEST(MergeDrawing, OtherProgramsEditsReadBackAsTheEditedDrawing)
{
    const struct {
        const wchar_t* base;
        const wchar_t* edited;
        std::vector<const char*> housekeeping; // differences the patch files away by design, by their beginning
        const wchar_t* newSection = nullptr; // a new section's first row, right after the HEADER
    } cases[] = {
        {L"styles-A.dxf", L"styles-resave-B.dxf", {}},
        {L"styles-A.dxf", L"styles-xdict-B.dxf", {}},
        {L"r12-A.dxf", L"r12-ltype-B.dxf", {}},
        // The owner written as a new first group 330 before the block record's, and the tab order
        // changed: both 330 values and the new order go over.
        {L"layout-A.dxf", L"layout-owner-B.dxf", {}},
        // Re-saved with handles: every table record is deleted and appended under its handle, the
        // DIMSTYLE keyed by its group 105 with DIMBLK in its group 5. The viewport table is filed away
        // as housekeeping: A's handle-less VPORT stays.
        {L"r12-A.dxf", L"r12-handles-B.dxf", {"row 31 ", "row SVPORT*Active "}},
        // The classes that no new object uses are left out.
        {L"tables-A.dxf", L"tables-new-B.dxf", {"row L"}, L"SCLASSES"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CStringA(c.edited).GetString());
        kvtest::TempFolder folder;
        Capture capture;
        Snapshot base, drawing;
        ASSERT_TRUE(readDxfFile(&base, mergeFixture(c.base))) << capture.all();
        ASSERT_TRUE(readDxfFile(&drawing, mergeFixture(c.edited))) << capture.all();
        CStringArray patch;
        ASSERT_TRUE(makePatch(&patch, base, drawing)) << capture.all();
        MergeRun run;
        runMerge(&run, base, patch);
        ASSERT_EQ(run.result, 1) << capture.all();
        if (c.newSection) {
            const std::vector<CString> keys = keysOf(run.out);
            EXPECT_EQ(indexOf(keys, L"ZHEADER") + 1, indexOf(keys, c.newSection));
        }
        std::wstring out = folder / L"merged.dxf";
        ASSERT_TRUE(DxfFileAgent::writeDxf(out.c_str(), run.out.rows, run.out.cols)) << capture.all();
        Snapshot back;
        ASSERT_TRUE(readDxfFile(&back, out)) << capture.all();
        std::vector<std::string> diffs = kvmain::gridDiff(drawing.rows, drawing.cols, back.rows, back.cols);
        for (const char* filed : c.housekeeping)
            std::erase_if(diffs, [&](const std::string& d) { return d.rfind(filed, 0) == 0; });
        EXPECT_TRUE(diffs.empty()) << (diffs.empty() ? "" : diffs[0]) << " (" << diffs.size() << " differences)";
    }
}

// Patches that crashed the merge, grew its memory without bound or freed the $HANDSEED row: each is
// refused with its line's message and hands no grid back.
TEST(MergeFile, MalformedPatchesAreRefusedWithTheirLine)
{
    struct Case {
        const wchar_t* base;
        const wchar_t* patch;
        const wchar_t* message;
    } cases[] = {
        {L"base-demo-A.dxf", L"merge-delete-handseed-row.dwp", L"(17) ID not found to delete: 63"},
        {L"base-hatch2017-A.dxf", L"merge-delete-handseed-row-fuzzed.dwp", L"(18) ID not found to delete: 107 LAYER"},
        {L"base-demo-A.dxf", L"merge-occurrence-int-max.dwp",
         L"(12) Occurrence 7-2147483647 out of range: $HANDSEED holds 0 values of group 7."},
        {L"base-demo-A.dxf", L"merge-occurrence-100M.dwp",
         L"(14) Occurrence 62-100000000 out of range: 45 holds 0 values of group 62."},
    };
    for (const Case& c : cases) {
        Capture capture;
        Snapshot base;
        ASSERT_TRUE(readDxfFile(&base, mergeFixture(c.base))) << capture.all();
        CStringArray patch;
        ASSERT_TRUE(ifureadfile(&patch, mergeFixture(c.patch).c_str(), true, false));
        MergeRun run;
        runMerge(&run, base, patch);
        EXPECT_EQ(run.result, 0) << c.message;
        EXPECT_TRUE(capture.has(c.message)) << capture.all();
        EXPECT_TRUE(run.out.rows.isempty()) << c.message;
    }
}

// A value that is no number of its numeric group refuses the patch, naming its line, in the merge and
// in the file-level merge, which writes nothing: read as the digits found, "abc" would be merged as 0
// and "3.0,x" as a point without its Z.
TEST(MergeFile, ValuesThatAreNoNumbersRefuseThePatchWithTheirLine)
{
    const CString line = L"40\tLINE\t5\t40\t100\tAcDbEntity\t8\t0\t100\tAcDbLine\t10\t2.0,2.0,0.0\t11\t";
    const CString good = line + L"3.0,3.0,0.0";
    struct Case {
        CString update, append;
        const wchar_t* message;
    } cases[] = {
        {L"20\t10\tabc", good, L"invalid DXF value: 10\tabc"},
        {L"20\t62\tx1", good, L"invalid DXF value: 62\tx1"},
        {L"20\t8\tA", line + L"3.0,x", L"invalid DXF value: 11\t3.0,x"},
        {L"20\t8\tA", L"41\tCIRCLE\t5\t41\t100\tAcDbEntity\t8\t0\t100\tAcDbCircle\t10\t1.0,1.0\t40\tx1",
         L"invalid DXF value: 40\tx1"},
    };
    // "(n) message" with the number of the patch's line that holds the value.
    auto numbered = [](const CStringArray& patch, const wchar_t* message) {
        CString pair = CString(message).Mid(CString(message).Find(L": ") + 2), found;
        for (int i = 0; i < patch.GetSize(); ++i)
            if (patch[i].Find(pair) >= 0 && patch[i][0] != L';')
                found.Format(L"(%d) %s", i + 1, message);
        return found;
    };
    for (const Case& c : cases) {
        Capture capture;
        kvtest::TempFolder folder;
        LocalCache cache(folder, true);
        Snapshot base;
        ASSERT_TRUE(readDxfText(&base, folder, smallDrawing()));
        CStringArray patch;
        patchLines(&patch, Header(), {c.update.GetString()}, {}, {L"; section=entities", c.append.GetString()});
        MergeRun run;
        runMerge(&run, base, patch);
        EXPECT_EQ(run.result, 0) << c.message;
        CString said = numbered(patch, c.message);
        said.Replace(L'\t', L' '); // the merge prints its messages with blanks for TABs
        EXPECT_TRUE(capture.has(said)) << said << "\n" << capture.all();
        EXPECT_TRUE(run.out.rows.isempty());

        // The file-level merge of the same records beside a merge base that changes another line.
        Header theirs, other;
        theirs.role = other.role = L"(patch)";
        other.summary = L"(bhs=40)\t(phs=40)";
        CStringArray file, mine;
        patchLines(&file, theirs, {c.update.GetString()}, {}, {L"; section=entities", c.append.GetString()});
        patchLines(&mine, other, {L"22\t8\tMINE"}, {}, {});
        std::wstring patchFile = folder / L"theirs.dwp", mergeBaseFile = folder / L"mine.dwp";
        std::wstring drawing = folder / L"drawing.dxf";
        ASSERT_TRUE(writePatchFile(patchFile, file));
        ASSERT_TRUE(writePatchFile(mergeBaseFile, mine));
        int r = CiMoxelDwgEngine::merge_dxg(drawing.c_str(), patchFile.c_str(), mergeBaseFile.c_str(), base.rows,
                                            base.cols, base.props, false, true, nullptr, L"drawing");
        EXPECT_EQ(r, 0) << c.message;
        EXPECT_TRUE(capture.has(numbered(file, c.message))) << numbered(file, c.message) << "\n" << capture.all();
        EXPECT_TRUE(kvtest::readFileBytes(drawing).empty());
    }
}

namespace {

// The values of a joined cell of points, split at its spaces.
void splitPoints(CStringArray* points, const CString& text)
{
    points->RemoveAll();
    for (int start = 0, end; start <= text.GetLength(); start = end + 1) {
        end = text.Find(L' ', start);
        if (end < 0)
            end = text.GetLength();
        points->Add(text.Mid(start, end - start));
    }
}

// The vertex i of the polyline of merge-lwpolyline-40000.dwp, moved by dx.
CString vertex(int i, double dx = 0)
{
    static const wchar_t* const ys[] = {L"0.0", L"0.25", L"0.5", L"0.75", L"1.0", L"1.25", L"1.5"};
    CString text;
    text.Format(L"%.1f,%s", 0.5 * i + dx, ys[i % 7]);
    return text;
}

} // namespace

// One record of 80,016 fields (a light-weight polyline of 40,000 vertices) keeps every value, when it
// is appended and when every vertex of it is moved and one more added.
TEST(MergeFile, LongRecordKeepsEveryValueInOrder)
{
    Capture capture;
    Snapshot base;
    ASSERT_TRUE(readDxfFile(&base, mergeFixture(L"base-demo-A.dxf")));
    CStringArray patch;
    ASSERT_TRUE(ifureadfile(&patch, mergeFixture(L"merge-lwpolyline-40000.dwp").c_str(), true, false));
    MergeRun run;
    runMerge(&run, base, patch);
    ASSERT_EQ(run.result, 1) << capture.all();

    CStringArray points;
    splitPoints(&points, cell(run.out, L"6D", L"10"));
    ASSERT_EQ(points.GetSize(), 40000);
    for (int i = 0; i < points.GetSize(); ++i)
        ASSERT_EQ(points[i], vertex(i)) << i;
    EXPECT_EQ(cell(run.out, L"6D", L"90"), L"40000");
    CString order = cell(run.out, L"6D", L".ordinals");
    EXPECT_EQ(order.Left(20), L"0,5,330,100,8,100,90");
    int tens = 0;
    for (int at = order.Find(L",10"); at >= 0; at = order.Find(L",10", at + 1))
        tens += at + 3 == order.GetLength() || order[at + 3] == L',';
    EXPECT_EQ(tens, 40000);

    CString moved = L"6D\t(LWPOLYLINE)\t90\t40001\t10\t" + vertex(0, 1);
    for (int i = 1; i <= 40000; ++i)
        moved.AppendFormat(L"\t10-%d\t%s", i + 1, vertex(i, 1).GetString());
    moved += L"\t999\t" + order + L",10"; // the new order list, one vertex longer
    Header h;
    h.summary = L"(bhs=6E)\t(phs=6E)";
    CStringArray update;
    patchLines(&update, h, {moved}, {}, {});
    MergeRun again;
    runMerge(&again, run.out, update);
    ASSERT_EQ(again.result, 1) << capture.all();
    splitPoints(&points, cell(again.out, L"6D", L"10"));
    ASSERT_EQ(points.GetSize(), 40001);
    for (int i = 0; i < points.GetSize(); ++i)
        ASSERT_EQ(points[i], vertex(i, 1)) << i;
    EXPECT_EQ(cell(again.out, L"6D", L".ordinals"), order + L",10");

    // Every other vertex removed, without a new order list: the values and the order list lose them.
    CString halved = L"6D\t90\t20001";
    for (int i = 2; i <= 40001; i += 2)
        halved.AppendFormat(L"\t\\10-%d", i);
    CStringArray removal;
    patchLines(&removal, h, {halved}, {}, {});
    MergeRun third;
    runMerge(&third, again.out, removal);
    ASSERT_EQ(third.result, 1) << capture.all();
    splitPoints(&points, cell(third.out, L"6D", L"10"));
    ASSERT_EQ(points.GetSize(), 20001);
    for (int i = 0; i < points.GetSize(); ++i)
        ASSERT_EQ(points[i], vertex(2 * i, 1)) << i;
    order = cell(third.out, L"6D", L".ordinals");
    tens = 0;
    for (int at = order.Find(L",10"); at >= 0; at = order.Find(L",10", at + 1))
        tens += at + 3 == order.GetLength() || order[at + 3] == L',';
    EXPECT_EQ(tens, 20001);
}

// Removed groups without a new order list are taken in turn from the last one listed, each counted
// as the row stands after the ones before it.
TEST(MergeGrid, RemovedGroupsCountAsTheRowStands)
{
    const std::string polyline = dxf({"0", "LWPOLYLINE", "5", "23", "100", "AcDbEntity", "8", "0", "100",
                                      "AcDbPolyline", "90", "5", "70", "0", "10", "1.0", "20", "0.0", "10", "2.0", "20",
                                      "0.0", "10", "3.0", "20", "0.0", "10", "4.0", "20", "0.0", "10", "5.0", "20",
                                      "0.0"});
    struct Case {
        const wchar_t* removed;
        const wchar_t* points; // the x of the vertices left
    } cases[] = {
        {L"\\10-2\t\\10-4", L"135"},
        {L"\\10-3\t\\10-2", L"135"},
        {L"\\10-2\t\\10-3", L"145"},
        {L"\\10\t\\10", L"345"},
        {L"\\10-9", L"12345"},
        {L"\\10\t\\10-2\t\\10-3\t\\10-4\t\\10-5", L""},
    };
    for (const Case& c : cases) {
        Capture capture;
        kvtest::TempFolder folder;
        Snapshot base;
        ASSERT_TRUE(readDxfText(&base, folder, smallDrawing("40", polyline)));
        CStringArray patch;
        patchLines(&patch, Header(), {CString(L"23\t") + c.removed}, {}, {});
        MergeRun run;
        runMerge(&run, base, patch);
        ASSERT_EQ(run.result, 1) << c.removed << capture.all();
        CString left, order = cell(run.out, L"23", L".ordinals"), expected = L"0,5,100,8,100,90,70";
        CStringArray points;
        const CString text = cell(run.out, L"23", L"10");
        if (!text.IsEmpty())
            splitPoints(&points, text);
        for (int i = 0; i < points.GetSize(); ++i) {
            left += points[i].Left(1);
            expected += L",10";
        }
        EXPECT_EQ(left, c.points) << c.removed;
        EXPECT_EQ(order, expected) << c.removed;
    }
}

namespace {

// The small drawing with its root dictionary C holding n entries E00000... that name the records 31
// and 32 in turn.
std::string drawingWithLongDictionary(int n)
{
    std::string entries;
    char entry[64];
    for (int i = 0; i < n; ++i) {
        snprintf(entry, sizeof entry, "3\nE%05d\n350\n%d\n", i, i % 2 ? 32 : 31);
        entries += entry;
    }
    std::string s = smallDrawing();
    const std::string old = "3\nB_TWO\n350\n31\n3\nC_THREE\n350\n32\n";
    s.replace(s.find(old), old.size(), entries);
    return s;
}

} // namespace

// One record of 20,000 entry operations on a dictionary of 20,000 entries: every third entry removed,
// every third re-pointed, 2,000 added; names, handles and order list come out entry by entry.
TEST(MergeGrid, LongDictionaryTakesEveryEntryOperation)
{
    Capture capture;
    kvtest::TempFolder folder;
    const int n = 20000, added = 2000;
    Snapshot base;
    ASSERT_TRUE(readDxfText(&base, folder, drawingWithLongDictionary(n)));
    CString record = L"C\t(DICTIONARY)", names, handles, order = L"0,5,100";
    for (int i = 0; i < n; ++i) {
        if (i % 3 == 0) {
            record.AppendFormat(L"\t3-%d\t-E%05d", i + 1, i);
            continue;
        }
        if (i % 3 == 1)
            record.AppendFormat(L"\t3-%d\t=E%05d\t350-%d\t33", i + 1, i, i + 1);
        names.AppendFormat(L"%sE%05d", names.IsEmpty() ? L"" : L"\t", i);
        handles.AppendFormat(L"%s%d", handles.IsEmpty() ? L"" : L",", i % 3 == 1 ? 33 : i % 2 ? 32 : 31);
        order += L",3,350";
    }
    for (int k = 0; k < added; ++k) {
        record.AppendFormat(L"\t3-%d\t+N%05d\t350-%d\t31", n + k + 1, k, n + k + 1);
        names.AppendFormat(L"\tN%05d", k);
        handles += L",31";
        order += L",3,350";
    }
    CStringArray patch;
    patchLines(&patch, Header(), {record, L"$HANDSEED\t5\t42"}, {}, {});
    MergeRun run;
    runMerge(&run, base, patch);
    ASSERT_EQ(run.result, 1) << capture.all();
    EXPECT_TRUE(cell(run.out, L"C", L"3") == names);
    EXPECT_TRUE(cell(run.out, L"C", L"350") == handles);
    EXPECT_TRUE(cell(run.out, L"C", L".ordinals") == order);
}

namespace {

// The small drawing with an XRECORD 34 holding the texts of group 1 given ("" an empty one); none:
// no such record.
std::string drawingWithTexts(std::initializer_list<const char*> texts, bool none = false)
{
    std::string s = smallDrawing();
    if (none)
        return s;
    std::string record = "0\nXRECORD\n5\n34\n100\nAcDbXrecord\n280\n1\n";
    for (const char* t : texts)
        record += std::string("1\n") + t + "\n";
    const std::string end = "0\nENDSEC\n0\nEOF\n";
    return s.replace(s.rfind(end), end.size(), record + end);
}

// The values of a group in a row as the engine's group list reads them, "<none>" for one without a value.
std::vector<std::string> groupValues(const Snapshot& s, const wchar_t* key, short code)
{
    std::vector<std::string> values;
    EXPECT_TRUE(CiMoxelDwgEngine::dxg_cols(&s.cols));
    dxg_resbufs* list = CiMoxelDwgEngine::dxg_entget(rowByKey(s, key), nullptr);
    for (int k = 0; list && k < list->GetSize(); ++k) {
        if (list->GetAt(k).code != code)
            continue;
        resbuf* value = CiMoxelDwgEngine::dxg_dxnget(list, k);
        values.push_back(value->type == RBVOID ? "<none>" : std::string(CW2A(rbstring(value))));
        iads_relrb(value);
    }
    CiMoxelDwgEngine::dxg_entfree(list);
    EXPECT_TRUE(CiMoxelDwgEngine::dxg_cols(nullptr));
    return values;
}

} // namespace

// An empty text among several values of a group keeps its place through patch and merge: the merged
// row holds it as the reader does (the line delimiter as placeholder, never an empty field that reads
// as no value), and the merged drawing written as DXF reads back as the edited one.
TEST(MergeDrawing, EmptyTextsOfARepeatedGroupKeepTheirPlace)
{
    struct Case {
        const char* name;
        std::string base, edited;
    } cases[] = {
        {"second emptied", drawingWithTexts({"a", "b", "c"}), drawingWithTexts({"a", "", "c"})},
        {"first emptied", drawingWithTexts({"a", "b"}), drawingWithTexts({"", "b"})},
        {"empty one added", drawingWithTexts({"a"}), drawingWithTexts({"a", ""})},
        {"empty one left", drawingWithTexts({"", "b"}), drawingWithTexts({""})},
        {"new record", drawingWithTexts({}, true), drawingWithTexts({"", "b", ""})},
    };
    for (const Case& c : cases) {
        Capture capture;
        kvtest::TempFolder folder;
        Snapshot base, drawing;
        ASSERT_TRUE(readDxfText(&base, folder, c.base)) << c.name;
        ASSERT_TRUE(readDxfText(&drawing, folder, c.edited)) << c.name;
        CStringArray patch;
        ASSERT_TRUE(makePatch(&patch, base, drawing)) << c.name << capture.all();
        MergeRun run;
        runMerge(&run, base, patch);
        ASSERT_EQ(run.result, 1) << c.name << capture.all();
        EXPECT_EQ(groupValues(run.out, L"34", 1), groupValues(drawing, L"34", 1)) << c.name;
        std::wstring out = folder / L"merged.dxf";
        ASSERT_TRUE(DxfFileAgent::writeDxf(out.c_str(), run.out.rows, run.out.cols)) << c.name << capture.all();
        Snapshot back;
        ASSERT_TRUE(readDxfFile(&back, out)) << c.name << capture.all();
        std::vector<std::string> diffs = kvmain::gridDiff(drawing.rows, drawing.cols, back.rows, back.cols);
        EXPECT_TRUE(diffs.empty()) << c.name << ": " << (diffs.empty() ? "" : diffs[0]);
    }

    // A removal without a new order list that leaves the empty text alone: the row holds that text,
    // not its placeholder, which the DXF output would write as a line break inside the value.
    Capture capture;
    kvtest::TempFolder folder;
    Snapshot base;
    ASSERT_TRUE(readDxfText(&base, folder, drawingWithTexts({"", "b"})));
    CStringArray patch;
    patchLines(&patch, Header(), {L"34\t\\1-2", L"$HANDSEED\t5\t42"}, {}, {});
    MergeRun run;
    runMerge(&run, base, patch);
    ASSERT_EQ(run.result, 1) << capture.all();
    EXPECT_EQ(groupValues(run.out, L"34", 1), std::vector<std::string>{""});
    std::wstring out = folder / L"merged.dxf";
    ASSERT_TRUE(DxfFileAgent::writeDxf(out.c_str(), run.out.rows, run.out.cols)) << capture.all();
    Snapshot back;
    ASSERT_TRUE(readDxfFile(&back, out)) << capture.all();
    EXPECT_EQ(groupValues(back, L"34", 1), std::vector<std::string>{""});
}

namespace {

// The small drawing with an LWPOLYLINE 23 of vertices at x = 1, 2, ... n, y = 0.
std::string drawingWithPolyline(int n)
{
    std::string polyline = dxf({"0", "LWPOLYLINE", "5", "23", "100", "AcDbEntity", "8", "0", "100", "AcDbPolyline", "90"});
    polyline += std::to_string(n) + "\n" + dxf({"70", "0"});
    for (int i = 1; i <= n; ++i)
        polyline += dxf({"10"}) + std::to_string(i) + ".0\n" + dxf({"20", "0.0"});
    return smallDrawing("40", polyline);
}

// The value type of every cell of a row that holds one, by column name.
std::map<CString, short> cellTypes(const Snapshot& s, const wchar_t* key)
{
    std::map<CString, short> types;
    const resbuf* row = rowByKey(s, key);
    const rblist* column = s.cols.getrbl();
    for (int i = 0; row && i < s.cols.count(); ++i, column = column->next) {
        const resbuf* cell = rbfindnth(row, static_cast<unsigned>(i), true);
        if (cell && cell->type != RBVOID && cell->type != RBVOIDRUN)
            types[rbstring(rbfind(column->rb, 1))] = cell->type;
    }
    return types;
}

} // namespace

// Values that the edited drawing no longer holds leave their joined cells when the record also gives
// the new order list: the merged grid equals the edited drawing's, cell by cell, and a cell left
// with one value holds it as the reader does.
TEST(MergeDrawing, RemovedValuesLeaveTheCellBesideANewOrder)
{
    struct Case {
        const char* name;
        std::string base, edited;
        const wchar_t* key; // the row edited
    } cases[] = {
        {"last text removed", drawingWithTexts({"a", "b", "c"}), drawingWithTexts({"a", "b"}), L"34"},
        {"one text left", drawingWithTexts({"a", "b", "c"}), drawingWithTexts({"a"}), L"34"},
        {"changed and removed", drawingWithTexts({"a", "b", "c"}), drawingWithTexts({"x", "c"}), L"34"},
        {"empty text left", drawingWithTexts({"", "b", "c"}), drawingWithTexts({""}), L"34"},
        {"vertices removed", drawingWithPolyline(5), drawingWithPolyline(3), L"23"},
        {"one vertex left", drawingWithPolyline(4), drawingWithPolyline(1), L"23"},
    };
    for (const Case& c : cases) {
        Capture capture;
        kvtest::TempFolder folder;
        Snapshot base, drawing;
        ASSERT_TRUE(readDxfText(&base, folder, c.base)) << c.name;
        ASSERT_TRUE(readDxfText(&drawing, folder, c.edited)) << c.name;
        CStringArray patch;
        ASSERT_TRUE(makePatch(&patch, base, drawing)) << c.name << capture.all();
        bool noted = false;
        for (int i = 0; i < patch.GetSize(); ++i)
            noted |= patch[i].Find(L"\\") >= 0 && patch[i].Find(L"\t999\t0,") >= 0;
        EXPECT_TRUE(noted) << c.name << ": the record gives no removal beside an order list";
        MergeRun run;
        runMerge(&run, base, patch);
        ASSERT_EQ(run.result, 1) << c.name << capture.all();
        std::vector<std::string> diffs = kvmain::gridDiff(drawing.rows, drawing.cols, run.out.rows, run.out.cols);
        EXPECT_TRUE(diffs.empty()) << c.name << ": " << (diffs.empty() ? "" : diffs[0]);
        EXPECT_EQ(cellTypes(run.out, c.key), cellTypes(drawing, c.key)) << c.name;
    }
}

namespace {

// The small drawing with the XRECORD 33 owned by an id that no object holds.
std::string drawingWithLostOwner(const char* owner)
{
    std::string s = smallDrawing();
    const std::string record = "0\nXRECORD\n5\n33\n";
    return s.insert(s.find(record) + record.size(), std::string("330\n") + owner + "\n");
}

} // namespace

// A reference to an id that no object holds is never cleared: the base's own stays as it was, one
// that the patch brings in stays as written (soft) with a printed line naming it, or refuses the
// merge (hard).
TEST(MergeGrid, ReferencesWithoutTheirObjectAreKept)
{
    const wchar_t* seed = L"$HANDSEED\t5\t42";
    struct Case {
        const char* name;
        std::initializer_list<const wchar_t*> updates, deletes;
        int result;
        const wchar_t *key, *column, *value;
        const wchar_t* message; // printed or listed; null: no line about a kept reference
    } cases[] = {
        {"the base's own, untouched", {L"20\t62\t3", seed}, {}, 1, L"33", L"330", L"3F", nullptr},
        {"the base's own, changed", {L"33\t330\t3E", seed}, {}, 1, L"33", L"330", L"3E",
         L"33 (XRECORD) group 330 points to 3E, which no object of the merged drawing has; kept as it is."},
        {"a new soft pointer", {L"31\t330\t3E", seed}, {}, 1, L"31", L"330", L"3E",
         L"31 (XRECORD) group 330 points to 3E"},
        {"its object deleted", {seed}, {L"32"}, 1, L"C", L"350", L"31,32", L"C (DICTIONARY) group 350-2 points to 32"},
        {"a new hard pointer", {L"31\t340\t3E", seed}, {}, 0, L"31", L"340", L"3E", L"XRECORD 340: HARD 3E"},
    };
    kvtest::TempFolder folder;
    Snapshot base;
    {
        Capture c;
        ASSERT_TRUE(readDxfText(&base, folder, drawingWithLostOwner("3F")));
    }
    for (const Case& c : cases) {
        Capture capture;
        CStringArray patch;
        patchLines(&patch, Header(), c.updates, c.deletes, {});
        MergeRun run;
        runMerge(&run, base, patch);
        ASSERT_EQ(run.result, c.result) << c.name << capture.all();
        EXPECT_EQ(cell(run.out, c.key, c.column), CString(c.value)) << c.name;
        if (c.key != CString(L"33")) {
            EXPECT_EQ(cell(run.out, L"33", L"330"), CString(L"3F")) << c.name;
        }
        bool listed = false;
        for (int i = 0; c.message && i < run.msgs.GetSize(); ++i)
            listed |= run.msgs[i].Find(c.message) >= 0;
        if (c.message)
            EXPECT_TRUE(capture.has(c.message) || listed) << c.name << capture.all();
        else
            EXPECT_FALSE(capture.has(L"kept as it is")) << c.name << capture.all();
    }

    // A merge patch moves the base's ids from the patch's base seed on: line 40 becomes 42 and the
    // owner it names, 43, becomes 45, a reference that the base held already.
    Capture capture;
    Snapshot moved;
    ASSERT_TRUE(readDxfText(&moved, folder,
                            smallDrawing("45", dxf({"0", "LINE", "5", "40", "330", "43", "100", "AcDbEntity", "8", "0",
                                                    "100", "AcDbLine", "10", "0.0", "20", "5.0", "30", "0.0", "11",
                                                    "1.0", "21", "5.0", "31", "0.0"}))));
    Header h;
    h.role = L"(merge)";
    CStringArray patch;
    patchLines(&patch, h, {seed}, {},
               {L"; section=entities", L"40\tLINE\t5\t40\t100\tAcDbEntity\t8\t0\t100\tAcDbLine\t10\t2.0,2.0,0.0"});
    MergeRun run;
    runMerge(&run, moved, patch);
    ASSERT_EQ(run.result, 1) << capture.all();
    EXPECT_EQ(cell(run.out, L"42", L"330"), CString(L"45"));
    EXPECT_FALSE(capture.has(L"kept as it is")) << capture.all();
}

// A real drawing whose dictionary 151C names its owner, the linetype 6B2, in group 330: a linetype
// with a text element holds group 9 and must not pass for a header variable, whose handle group is
// no object's handle. With the linetype taken out of the base the reference has no object at all.
// Either way the patch of an unrelated edit merged into it gives the edited drawing, cell by cell,
// with the reference kept.
TEST(MergeDrawing, RealReferenceWithoutItsObjectStays)
{
    for (bool linetypeGone : {false, true}) {
        Capture capture;
        Snapshot base, drawing;
        ASSERT_TRUE(readDxfFile(&base, kvtest::samplesFolder() + L"ACadSharp\\samples\\sample_AC1015_ascii.dxf"));
        if (linetypeGone)
            base.rows.delat(indexOf(keysOf(base), L"6B2"));
        ASSERT_EQ(cell(base, L"151C", L"330"), L"6B2");
        drawing.rows.copy(base.rows);
        drawing.cols.copy(base.cols);
        drawing.props.copy(base.props);
        const int first = indexOf(keysOf(drawing), L"SENTITIES") + 1;
        ASSERT_GT(first, 0);
        ASSERT_TRUE(rbsetats(rblat(drawing.rows.getrbl(), first)->rb, columnOf(drawing.cols, L"8"), L"EDITED", 8, true));

        CStringArray patch;
        ASSERT_TRUE(makePatch(&patch, base, drawing)) << linetypeGone << capture.all();
        MergeRun run;
        runMerge(&run, base, patch);
        ASSERT_EQ(run.result, 1) << linetypeGone << capture.all();
        std::vector<std::string> diffs = kvmain::gridDiff(drawing.rows, drawing.cols, run.out.rows, run.out.cols);
        EXPECT_TRUE(diffs.empty()) << linetypeGone << ": " << (diffs.empty() ? "" : diffs[0]);
        EXPECT_EQ(cell(run.out, L"151C", L"330"), CString(L"6B2")) << linetypeGone;
        EXPECT_EQ(capture.has(L"without a matching handle"), linetypeGone) << capture.all();
        EXPECT_FALSE(capture.has(L"kept as it is")) << capture.all();
    }
}
