// The snapshot archive: a small grid byte for byte against golden files (plain and packed), every
// shared sample's snapshot stored and loaded back, and files that are refused, each named with what
// is wrong and nothing of it loaded.
#include <gtest/gtest.h>

#include "CiCompressMirrorFile.h"
#include "CiMoxelGridConnection.h"
#include "CiMoxelEngine.h"
#include "SwitchAgent.h"
#include "FolderNames.h"
#include "GridCells.h"
#include "GridDocFixture.h"
#include "MoxelDxfReader.h"
#include "iOleDbProvider.h"

#include <functional>

using griddoc::Grid;

namespace {

// Columns Name, Count (a long column), Note; a row with a number and an empty note, a row of three
// empty cells (a void run), a row with a null and a text that needs the escaped form.
void fillSmall(Grid& g)
{
    // The four rows are laid out for the damage cases further down: those edits search for byte
    // sequences that these exact cells produce, so a change here calls for new golden files and a
    // check of every edit in RefusalCase.
    g.fill({L"Name", L"Count", L"Note"}, {{L"door", L"", L""}, {L"", L"", L""}, {L"", L"", L"y"}, {L"a\nb", L"", L"x"}});
    // The column definition is replaced whole: 96 is the column's position, 6 its label, and 70
    // with 3 makes it a long column. The position must stay 1, the index the definition is set at.
    g.doc.m_columns.setat(1, IRb(96, 1, 6, L"Count", 70, 3, 0));
    // fill takes only texts, so the number is put into the cell by hand. Type and value are set
    // together, because the type says which member of the union is read.
    resbuf* count = rblat(g.doc.m_rows.m_rbl, 0)->rb->next;
    count->type = RTLONG;
    count->value.i32 = 2;
    // The three empty cells become one run that stands for three columns. In the plain file it
    // reads as 5058 followed by 3, which the case of a void run a column too long turns into 4.
    rbvoids(rblat(g.doc.m_rows.m_rbl, 1)->rb, true);
    // The null is the row's first cell, followed by an empty one and then "y", so the plain file
    // holds 5000, 5019, 5014 at the start of this row. The case of a row a cell short removes the
    // 5019.
    rblat(g.doc.m_rows.m_rbl, 2)->rb->type = RBNIL;
}

// Saves; a failure shows what the grid printed.
bool save(Grid& g, const std::wstring& path)
{
    // Callers wrap this in ASSERT_TRUE, which can say only that the save failed; the captured
    // messages printed below give the reason. Tests that expect a failed save call OnSaveDocument
    // directly and so print nothing.
    if (g.doc.OnSaveDocument(path.c_str()))
        return true;
    for (const CString& m : kvtest::MessageCapture::messages())
        printf("  printed: %ls\n", m.GetString());
    return false;
}

std::string golden(const wchar_t* name)
{
    return kvtest::readFileBytes(kvtest::testData(std::wstring(L"tests\\fixtures\\griddoc\\") + name));
}

// A difference against a golden file leaves the bytes written beside the test program.
void expectGolden(const std::string& bytes, const wchar_t* name)
{
    // The comparison is of whole files, so one differing byte fails it. ADD_FAILURE does not end
    // the test: the checks after it still run and show whether the changed bytes load back.
    if (bytes == golden(name))
        return;
    kvtest::writeFileBytes(kvtest::binFolder() + L"..\\tests\\griddoc-actual-" + name, bytes);
    ADD_FAILURE() << "differs from the golden file; written as build\\tests\\griddoc-actual-" << static_cast<const char*>(CW2A(name));
}

// Replaces each occurrence, and does nothing when the text is not there. The text looked for must
// not be empty, since an empty one would be found at every step and the loop would not end.
void replaceAll(std::string& s, const std::string& from, const std::string& to)
{
    // The search goes on behind the text just put in, so a replacement that contains the searched
    // text is not replaced again.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

} // namespace

// Saves the same grid once plain (0) and once packed (60), holds each file against its golden
// copy, then loads it and compares rows, columns, properties and the compression word with the
// grid that was saved.
TEST(GridArchive, SmallGridMatchesItsGoldenFiles)
{
    kvtest::TempFolder temp;
    for (const WORD word : {WORD(0), WORD(60)}) {
        SCOPED_TRACE(word);
        const wchar_t* name = word ? L"small-packed.kvg" : L"small-plain.kvg";
        Grid g;
        fillSmall(g);
        // Set after the grid is filled and before the save. The word goes into the file under code
        // 60, and the loaded document must report the same one at the end of the pass.
        g.doc.m_wCompression = word;
        ASSERT_TRUE(save(g, temp / name));
        const std::string bytes = kvtest::readFileBytes(temp / name);
        expectGolden(bytes, name);
        // Packed: only the header reads as text.
        const std::string header = "1\r\n3.2\r\n70\r\n800\r\n2\r\nKVG\r\n71\r\n263\r\n60\r\n";
        // The expected header stops right after the code 60 and before its value, so one text
        // serves both files: the plain one goes on with 0 and the packed one with 60.
        EXPECT_EQ(bytes.compare(0, header.size(), header), 0);
        // "door" is a cell of the first row. It must be found in the plain file and must not be
        // found in the packed one, which shows that the rows really went through the packing.
        EXPECT_EQ(bytes.find("door") != std::string::npos, word == 0);

        Grid back;
        ASSERT_TRUE(back.doc.OnOpenDocument((temp / name).c_str()));
        EXPECT_EQ(kvtest::firstDifference(back.doc.m_rows, g.doc.m_rows), "");
        EXPECT_EQ(kvtest::firstDifference(back.doc.m_columns, g.doc.m_columns), "");
        EXPECT_TRUE(back.doc.m_properties == g.doc.m_properties);
        EXPECT_EQ(back.doc.m_wCompression, word);
    }
}

TEST(GridArchive, EverySampleSnapshotRoundTrips)
{
    kvtest::TempFolder temp;
    const std::vector<std::wstring> files = griddoc::sampleDrawings();
    int compared = 0;
    for (const std::wstring& file : files) {
        SCOPED_TRACE(static_cast<const char*>(CW2A(file.c_str(), CP_UTF8)));
        Grid g;
        // The reader keeps its settings and the current file in statics, so both are set anew for
        // each sample; otherwise settings changed for one drawing would carry over to the next.
        // DataLoadDxf takes no path and gets it from m_sCurrentFile.
        CiMoxelDxfReader::resetSettings();
        CiMoxelDxfReader::m_sCurrentFile = file.c_str();
        IRb link;
        if (!CiMoxelDxfReader::DataLoadDxf(&g.doc.m_rows, &g.doc.m_columns, &link))
            continue; // the reader's own tests say which samples make no grid
        g.doc.m_links.append(link);
        // The reader filled the document's lists directly, so the grid is refreshed before it is
        // saved. The comparisons below use the lists as they stand after this call.
        g.doc.RefreshGrid(false, true, false, false);
        ASSERT_TRUE(save(g, temp / L"sample.dxg"));
        Grid back(L".dxg");
        ASSERT_TRUE(back.doc.OnOpenDocument((temp / L"sample.dxg").c_str()));
        EXPECT_EQ(kvtest::firstDifference(back.doc.m_rows, g.doc.m_rows), "");
        EXPECT_EQ(kvtest::firstDifference(back.doc.m_columns, g.doc.m_columns), "");
        EXPECT_EQ(kvtest::firstDifference(back.doc.m_links, g.doc.m_links), "");
        EXPECT_TRUE(back.doc.m_properties == g.doc.m_properties);
        ++compared;
    }
    // Samples that give no grid are skipped above, so without a lower bound a reader that failed
    // on all of them would let this test pass with nothing compared.
    EXPECT_GE(compared, 25);
}

namespace {

// One damaged or altered file and what opening it must give. The edit works on the bytes of a
// golden file in memory, so the fixture on disk is not touched.
struct RefusalCase {
    const char* name;
    WORD word;                              // the golden file it starts from (0 plain, 60 packed)
    std::function<void(std::string&)> edit; // what is done to its bytes
    const wchar_t* extension;               // the template of the document that opens it
    bool loads;
    // Null for files that load, where no message is looked for. It is matched as a part of what
    // was printed, not as the whole text.
    const wchar_t* message;                 // printed; also the file's name in the refusal
};

} // namespace

TEST(GridArchive, DamagedNewerAndForeignFilesAreRefusedWhole)
{
    // Edits that search for text start from the plain file, as the packed one is readable only in
    // its header. An edit that finds nothing leaves the file sound, and a case that expects a
    // refusal then fails because the file loads.
    const RefusalCase cases[] = {
        {"sound", 0, [](std::string&) {}, L".kvg", true, nullptr},
        {"sound, opened as a .dxg", 60, [](std::string&) {}, L".dxg", true, nullptr},
        {"opened through another template", 0, [](std::string&) {}, L".txt", false,
         L"File not recognized as a TXT file."},
        {"truncated in the rows", 0, [](std::string& s) { s.resize(s.size() - 12); }, L".kvg", false,
         L"the file ends early"},
        {"packed and truncated", 60, [](std::string& s) { s.resize(s.size() - 20); }, L".kvg", false, L"small.kvg"},
        {"a code line edited", 0, [](std::string& s) { replaceAll(s, "\r\n96\r\n2\r\n", "\r\n9x\r\n2\r\n"); }, L".kvg",
         false, L"damaged or was edited by hand"},
        {"a record after the rows that does not end", 0, [](std::string& s) { s += "1\r\nmore\r\n5000\r\n"; },
         L".kvg", false, L"the file ends early"},
        {"something after the record after the rows", 0, [](std::string& s) { s += "1\r\nmore\r\n5000\r\n5000\r\nx"; },
         L".kvg", false, L"damaged or was edited by hand"},
        {"a row a cell short", 0, [](std::string& s) { replaceAll(s, "5000\r\n5019\r\n5014\r\n", "5000\r\n5014\r\n"); },
         L".kvg", false, L"damaged or was edited by hand"},
        {"a void run a column too long", 0, [](std::string& s) { replaceAll(s, "5058\r\n3\r\n", "5058\r\n4\r\n"); },
         L".kvg", false, L"damaged or was edited by hand"},
        {"the row count edited", 0, [](std::string& s) { replaceAll(s, "\r\n91\r\n4\r\n", "\r\n91\r\n7\r\n"); },
         L".kvg", false, L"Expected 7 Rows (4 found)."},
        {"a HEADER file", 0, [](std::string& s) { replaceAll(s, "2\r\nKVG\r\n", "2\r\nHeader\r\n"); }, L".kvg", false,
         L"File not recognized as a KVG file."},
        {"empty", 0, [](std::string& s) { s.clear(); }, L".kvg", false, L"File not recognized as a KVG file."},
        {"version 1.8 loads", 0, [](std::string& s) { replaceAll(s, "71\r\n263\r\n", "71\r\n264\r\n"); }, L".kvg", true,
         nullptr},
        {"version 2.7 loads", 0, [](std::string& s) { replaceAll(s, "71\r\n263\r\n", "71\r\n519\r\n"); }, L".kvg", true,
         nullptr},
        {"version 2.8 is newer", 0,
         [](std::string& s) {
             // The value of 71 is the major version times 256 plus the minor one: 263 is 1.7, 519
             // is 2.7 and 520 is 2.8. 2.7 still loads, so the border lies between 519 and 520.
             replaceAll(s, "71\r\n263\r\n", "71\r\n520\r\n");
             // The value of 70 is what the refusal names: 1056 is 4 times 256 plus 32, hex 420,
             // printed as 4.20. Without this edit the message would not carry the number expected
             // below.
             replaceAll(s, "70\r\n800\r\n", "70\r\n1056\r\n");
         },
         L".kvg", false, L"File is from a newer version (4.20) of Korvane and cannot be read."},
        {"no version is a beta", 0, [](std::string& s) { replaceAll(s, "71\r\n263\r\n", ""); }, L".kvg", false,
         L"File is from a BETA version of Korvane and cannot be read."},
        {"a compression word no file object takes", 0, [](std::string& s) { replaceAll(s, "60\r\n0\r\n", "60\r\n64\r\n"); },
         L".kvg", false, L"damaged or was edited by hand"},
    };
    kvtest::TempFolder temp;
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = golden(c.word ? L"small-packed.kvg" : L"small-plain.kvg");
        ASSERT_FALSE(bytes.empty());
        c.edit(bytes);
        // The file has this name in every case, also where the document is a .dxg or .txt one. The
        // template comes from the extension given to Grid, not from the path.
        const std::wstring path = temp / L"small.kvg";
        ASSERT_TRUE(kvtest::writeFileBytes(path, bytes));
        Grid g(c.extension);
        // A marker for the refusals: rows and columns are empty before the load, so only a
        // property that was already there can show that a refused file did not clear or replace
        // what the document held.
        g.doc.m_properties = IRb(1000, L"kept", 0);
        const bool loaded = g.doc.OnOpenDocument(path.c_str()) != FALSE;
        EXPECT_EQ(loaded, c.loads);
        if (c.message) {
            EXPECT_TRUE(g.messages.has(c.message));
        }
        if (!c.loads) {
            // A refusal prints two things: what is wrong, checked above, and that this file could
            // not be opened. The packed and truncated case checks only the file's name, so its
            // reason is left open.
            EXPECT_TRUE(g.messages.has(L"Could not open ") && g.messages.has(L"small.kvg"));
            EXPECT_EQ(g.doc.m_rows.count(), 0);
            EXPECT_EQ(g.doc.m_columns.count(), 0);
            EXPECT_TRUE(g.doc.m_properties == IRb(1000, L"kept", 0));
        } else {
            EXPECT_EQ(g.doc.m_rows.count(), 4);
        }
    }
}

// The rows are measured as they are written: a row that does not span the columns, or a row count
// other than the grid's, fails the save, plain or packed.
TEST(GridArchive, AGridThatDoesNotHoldTogetherIsNotSaved)
{
    // Each damage is done to a sound grid in memory. With three columns and four rows, the cases
    // give a first row of two cells, a last row of four cells, and a stored row count (91) of 5.
    const struct {
        const char* name;
        std::function<void(Grid&)> damage;
    } cases[] = {
        {"a row a cell short", [](Grid& g) { rbdelat(&rblat(g.doc.m_rows.m_rbl, 0)->rb, 2, false); }},
        {"a row a cell long", [](Grid& g) {
             resbuf* extra = iads_buildlist(1, L"z", 0);
             rbadd(&rblat(g.doc.m_rows.m_rbl, 3)->rb, &extra);
         }},
        {"the row count wrong", [](Grid& g) { g.doc.m_properties.set(IRb(91, 5, 0)); }},
    };
    kvtest::TempFolder temp;
    for (const auto& c : cases)
        for (const WORD word : {WORD(0), WORD(60)}) {
            SCOPED_TRACE(testing::Message() << c.name << ", word " << word);
            Grid g;
            fillSmall(g);
            g.doc.m_wCompression = word;
            c.damage(g);
            EXPECT_FALSE(g.doc.OnSaveDocument((temp / L"damaged.kvg").c_str()));
            EXPECT_TRUE(g.messages.has(L"Could not save "));
        }
}

// Reports fall at 5000, 10000 and the last row. The percentage is cut, not rounded: 5000 of 12000
// is 41.67 and prints as 41, 10000 of 12000 is 83.33 and prints as 83.
TEST(GridArchive, ProgressIsReportedEveryFiveThousandRowsAndAtTheEnd)
{
    kvtest::TempFolder temp;
    Grid g;
    g.doc.m_columns.append(IRb(96, 0, 6, L"A", 0));
    for (int r = 0; r < 12000; ++r)
        g.doc.m_rows.append(IRb(1, L"x", 0));
    g.doc.NormalizeGrid(false);
    ASSERT_TRUE(save(g, temp / L"big.kvg"));
    EXPECT_TRUE(g.messages.hasExactly(L"Saving  41% of 12000 rows."));
    EXPECT_TRUE(g.messages.hasExactly(L"Saving  83% of 12000 rows."));
    EXPECT_TRUE(g.messages.hasExactly(L"Saving 100% of 12000 rows."));
    EXPECT_EQ(kvtest::MessageCapture::messages().size(), 3u);
    // The callback is a static of IRbl, so one left set after a save would be called by later,
    // unrelated reads and writes. It is checked again below, after the cancelled save.
    EXPECT_EQ(IRbl::m_pcbSerializeCancel, nullptr);

    // Escape waiting at a report cancels the save; the file keeps what it held.
    ASSERT_TRUE(kvtest::writeFileBytes(temp / L"big.kvg", "old grid"));
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue
    // The key is posted to the thread and not to a window. It waits in the queue until the save
    // looks for it at a progress report, so the save starts normally and is stopped on its way.
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0));
    EXPECT_FALSE(g.doc.OnSaveDocument((temp / L"big.kvg").c_str()));
    // Takes out key messages still waiting, so that a leftover Escape cannot cancel a save in a
    // later test.
    while (PeekMessageW(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {
    }
    EXPECT_TRUE(CiMoxelEngine::m_bCancelled);
    // The flag is static and outlives this document, so it is cleared by hand for the tests that
    // follow.
    CiMoxelEngine::m_bCancelled = false;
    EXPECT_EQ(kvtest::readFileBytes(temp / L"big.kvg"), "old grid");
    // The old file must be the only one left: a cancelled save may leave no partly written file
    // beside it.
    EXPECT_EQ(kvtest::namesInFolder(temp.path(), false), std::vector<std::wstring>{L"big.kvg"});
    EXPECT_EQ(IRbl::m_pcbSerializeCancel, nullptr);
}

// Property 3 names the grid's present connector and 4 the one it is to change to. The link list
// belongs to the old connector, so a link is added here to show that it does not come through.
TEST(GridArchive, ANewConnectorIsNamedAndItsLinkListLeftOut)
{
    kvtest::TempFolder temp;
    Grid g;
    fillSmall(g);
    g.doc.m_links.append(IRb(1, L"link", 0));
    g.doc.m_properties.set(IRb(3, L"CiMoxelAgentOld", 0));
    g.doc.m_properties.set(IRb(4, L"CiMoxelAgentNotLoaded", 0));
    ASSERT_TRUE(save(g, temp / L"switch.kvg"));
    EXPECT_TRUE(g.messages.has(L"Data connector changed from CiMoxelAgentOld to CiMoxelAgentNotLoaded."));
    // Without that agent the load drops both names and the link list.
    Grid back;
    ASSERT_TRUE(back.doc.OnOpenDocument((temp / L"switch.kvg").c_str()));
    EXPECT_FALSE(back.doc.m_properties.bfind(3));
    EXPECT_FALSE(back.doc.m_properties.bfind(4));
    EXPECT_EQ(back.doc.m_links.count(), 0);
    EXPECT_EQ(back.doc.m_pAgent, nullptr);
}

// A linked grid's connection reaches its file with the password only where the password policy
// allows it; the open grid keeps its link whole. The file is searched for the password itself.
TEST(GridArchive, ALinksPasswordIsSavedOnlyWhereThePolicyAllows)
{
    const wchar_t* const pg = L"Provider=MSDASQL;Extended Properties=\"Driver={PostgreSQL Unicode};Server=127.0.0.1;Uid=kv;Pwd=Kv7pw\"";
    // The spelling differs from the other connections on purpose: a lower-case keyword and a
    // quoted value. The whole pair must go, quotes and semicolon included, as the expected text
    // shows.
    const wchar_t* const sqlServer = L"Provider=SQLOLEDB;User ID=ann;password='Kv7pw';Data Source=srv";
    const wchar_t* const persisted = L"Provider=SQLOLEDB;Persist Security Info=True;Password=Kv7pw;Data Source=srv";
    // Policy 0 drops the password from both kinds of connection, 1 keeps it only where the
    // connection itself says Persist Security Info=True, and 2 keeps it as it is.
    struct Case {
        int policy;
        const wchar_t* connection;
        const wchar_t* saved;
    };
    const Case cases[] = {
        {0, pg, L"Provider=MSDASQL;Extended Properties=\"Driver={PostgreSQL Unicode};Server=127.0.0.1;Uid=kv\""},
        {0, sqlServer, L"Provider=SQLOLEDB;User ID=ann;Data Source=srv"},
        {1, sqlServer, L"Provider=SQLOLEDB;User ID=ann;Data Source=srv"},
        {1, persisted, persisted},
        {2, pg, pg},
        {2, sqlServer, sqlServer},
    };
    const int policy = iOleDbProvider::m_fSavePasswords;
    kvtest::TempFolder temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.policy) + ": " + std::string(CW2A(c.connection)));
        iOleDbProvider::m_fSavePasswords = c.policy;
        Grid g;
        fillSmall(g);
        g.doc.m_wCompression = 0; // plain, so that the file's bytes can be searched
        g.doc.m_links.append(IRb(5, c.connection, 0));
        g.doc.m_links.append(IRb(1, L"Orders", 0));
        ASSERT_TRUE(save(g, temp / L"linked.kvg"));
        const std::string bytes = kvtest::readFileBytes(temp / L"linked.kvg");
        // Guards the next check: if the link were missing from the file or not stored as plain
        // text, the password would not be found either, and its absence would prove nothing.
        EXPECT_TRUE(bytes.find("Server=127.0.0.1") != std::string::npos || bytes.find("Data Source=srv") != std::string::npos)
            << "the link is not readable in the file";
        // This compares pointers, not texts. A case that expects the password to be kept must name
        // the same constant in both fields; an equal text written out again could count as a
        // different one.
        EXPECT_EQ(bytes.find("Kv7pw") != std::string::npos, c.saved == c.connection);
        EXPECT_EQ(CString(c.connection), (CString)g.doc.m_links.getat(0).find(5));

        Grid back;
        ASSERT_TRUE(back.doc.OnOpenDocument((temp / L"linked.kvg").c_str()));
        ASSERT_EQ(back.doc.m_links.count(), 2);
        EXPECT_EQ(CString(c.saved), (CString)back.doc.m_links.getat(0).find(5));
        EXPECT_EQ(CString(L"Orders"), (CString)back.doc.m_links.getat(1).find(1));
    }
    iOleDbProvider::m_fSavePasswords = policy;
}

TEST(GridArchive, AgentsWriteAndReadSnapshotsThroughTheShellConnection)
{
    kvtest::TempFolder temp;
    const CiMoxelGridConnection grids = CiMoxelGridDoc::ShellConnection();
    Grid g;
    fillSmall(g);
    IRbl links;
    links.append(IRb(1, L"link", 0));
    // Copies, because writeSnapshot takes the tables by pointer and may work on them during the
    // write. The document's own lists stay as the measure for the comparisons after it.
    IRbl rows(g.doc.m_rows), columns(g.doc.m_columns);
    const std::wstring path = temp / L"agent.kvg";
    {
        CiCompressMirrorFile file(60 * 1024);
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive));
        ASSERT_TRUE(grids.writeSnapshot(file, IRb(60, 60, 0), links, &rows, &columns));
        // The file was opened with shareExclusive, so it has to be closed before readSnapshot can
        // open it by its path.
        file.Close();
    }
    // The lent tables came back.
    EXPECT_EQ(kvtest::firstDifference(rows, g.doc.m_rows), "");
    EXPECT_EQ(columns.count(), 3);
    IRbl readLinks, readRows, readColumns;
    IRb properties;
    ASSERT_TRUE(grids.readSnapshot(path.c_str(), &readLinks, &readRows, &readColumns, &properties));
    EXPECT_EQ(kvtest::firstDifference(readRows, g.doc.m_rows), "");
    EXPECT_EQ(kvtest::firstDifference(readColumns, g.doc.m_columns), "");
    EXPECT_EQ(kvtest::firstDifference(readLinks, links), "");
    // The caller passed only the compression word as a property. The row count under 91 was added
    // by the write, and this shows it reached the file.
    EXPECT_EQ(static_cast<int>(properties.find(91)), 4);
    EXPECT_FALSE(grids.readSnapshot((temp / L"missing.kvg").c_str(), &readLinks, &readRows,
                                                         &readColumns, nullptr));
    CiMoxelAgent* agent = nullptr;
    IRbl* docRows = nullptr;
    EXPECT_TRUE(grids.documentData(&g.doc, &agent, nullptr, nullptr, &docRows));
    EXPECT_EQ(docRows, &g.doc.m_rows);
    // A plain MFC document that is no grid: documentData must answer false for it rather than
    // treat it as one.
    CDocument other;
    EXPECT_FALSE(grids.documentData(&other, &agent, nullptr, nullptr, &docRows));
}

// An agent's columns carry no positions (the drawing agent's snapshot cache): they are saved in their
// list's order, and the caller's columns stay as they were given.
TEST(GridArchive, AgentColumnsWithoutPositionsAreSavedInTheirOrder)
{
    kvtest::TempFolder temp;
    const CiMoxelGridConnection grids = CiMoxelGridDoc::ShellConnection();
    IRbl columns, rows, links;
    columns.append(IRb(6, L"1", 1, L"1", 0));
    columns.append(IRb(6, L"8", 1, L"8", 0));
    rows.append(IRb(1, L"Room 1", 8, L"WALLS", 0));
    rows.append(IRb(1, L"Room 2", 8, L"NOTES", 0));
    // Taken before the tables are lent to writeSnapshot, so a position written into the caller's
    // columns would show as a difference afterwards.
    IRbl given(columns), givenRows(rows);
    const std::wstring path = temp / L"agent.dxg";
    {
        CiCompressMirrorFile file(60 * 1024);
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive));
        ASSERT_TRUE(grids.writeSnapshot(file, IRb(60, 60, 0), links, &rows, &columns));
        file.Close();
    }
    EXPECT_EQ(kvtest::firstDifference(columns, given), "");
    IRbl readLinks, readRows, readColumns;
    ASSERT_TRUE(grids.readSnapshot(path.c_str(), &readLinks, &readRows, &readColumns, nullptr));
    ASSERT_EQ(readColumns.count(), 2);
    // The second column must come back with position 1, counted from 0. The fallback of -1 makes a
    // missing 96 fail here instead of passing for a position.
    EXPECT_EQ(rbint(rbfind(rblat(readColumns.m_rbl, 1)->rb, 96), -1), 1);
    EXPECT_EQ(kvtest::firstDifference(readRows, givenRows), "");
}

// Calls Serialize directly, without OnOpenDocument around it, so it shows that Serialize itself
// keeps the document's contents when it throws. The count is edited to 9 while the file holds four
// rows.
TEST(GridArchive, AGridThatDoesNotHoldTogetherLeavesTheDocumentAsItWas)
{
    kvtest::TempFolder temp;
    std::string bytes = golden(L"small-plain.kvg");
    replaceAll(bytes, "\r\n91\r\n4\r\n", "\r\n91\r\n9\r\n");
    const std::wstring path = temp / L"edited.kvg";
    ASSERT_TRUE(kvtest::writeFileBytes(path, bytes));
    Grid g;
    g.fill({L"Mine"}, {{L"kept"}});
    g.doc.m_links.append(IRb(1, L"my link", 0));
    CiCompressMirrorFile file(60 * 1024);
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite));
    bool thrown = false;
    try {
        // The archive lives inside the try block, so it is destroyed before file.Close below, also
        // when Serialize throws. It must not outlive the open file it refers to.
        CArchive ar(&file, CArchive::load);
        g.doc.Serialize(ar);
    } catch (CArchiveException* e) {
        thrown = true;
        // MFC throws its exceptions as pointers, and whoever catches one without passing it on
        // must release it with Delete.
        e->Delete();
    }
    file.Close();
    EXPECT_TRUE(thrown);
    EXPECT_TRUE(g.messages.has(L"Expected 9 Rows (4 found)."));
    EXPECT_EQ(g.labels(), L"Mine");
    EXPECT_EQ(g.row(0), L"kept");
    EXPECT_EQ(rbstring(rblat(g.doc.m_links.m_rbl, 0)->rb), L"my link");
    // The grid filled above has one row, so 91 must still be 1, not the 9 read from the file.
    EXPECT_EQ(static_cast<int>(g.doc.m_properties.find(91)), 1);
}

TEST(GridArchive, TheNewConnectorTakesOrRefusesTheGridAtTheNextLoad)
{
    kvtest::TempFolder temp;
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept);
        SwitchAgent agent;
        agent.m_bAccept = accept;
        // Makes the agent the one that a load can find by name. It refers to the agent and is
        // declared after it, so it is destroyed first.
        OneAgentSite site(&agent);
        Grid g;
        fillSmall(g);
        g.doc.m_properties.set(IRb(4, L"SwitchAgent", 0));
        ASSERT_TRUE(save(g, temp / L"switch.kvg"));
        Grid back;
        ASSERT_TRUE(back.doc.OnOpenDocument((temp / L"switch.kvg").c_str()));
        EXPECT_FALSE(back.doc.m_properties.bfind(4));
        EXPECT_EQ(back.doc.m_pAgent, accept ? &agent : nullptr);
        EXPECT_EQ(back.labels(), accept ? L"Renamed,Count,Note" : L"Name,Count,Note");
        // The saved grid had no links, so the one found after an accepted switch came from the
        // load. After a refusal there is no link, no agent and no connector name, but the grid
        // itself is loaded.
        EXPECT_EQ(back.doc.m_links.count(), accept ? 1 : 0);
        EXPECT_EQ(rbstring(rbfind(back.doc.m_properties.m_rb, 3)), accept ? L"SwitchAgent" : L"");
        EXPECT_EQ(back.messages.has(L"Connector SwitchAgent refused document.  Loading without data source support."),
                  !accept);
    }
}

// A file may hold the switch and the old connector's name more than once (the first of each counts):
// the load carries the switch out whole, so that the grid stores and loads back as it loaded, its
// link list kept and no second switch made.
TEST(GridArchive, ASwitchNamedTwiceIsCarriedOutWholeAtTheLoad)
{
    // In the third case the first name counts although only the second agent is present: the load
    // must not fall back to SwitchAgent, so the grid ends with no connector and the agent is not
    // asked.
    const struct {
        const char* name;
        const wchar_t* first;  // the connector switched to
        const wchar_t* second; // the switch named again
        bool accept;           // what SwitchAgent answers
        const wchar_t* agent;  // the connector named after the load
        int links;
    } cases[] = {
        {"taken", L"SwitchAgent", L"CiMoxelAgentNotLoaded", true, L"SwitchAgent", 1},
        {"refused", L"SwitchAgent", L"CiMoxelAgentNotLoaded", false, L"CiMoxelAgentOld", 0},
        {"not loaded, then one that is", L"CiMoxelAgentNotLoaded", L"SwitchAgent", true, L"", 0},
    };
    kvtest::TempFolder temp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SwitchAgent agent;
        agent.m_bAccept = c.accept;
        OneAgentSite site(&agent);
        Grid g;
        fillSmall(g);
        // All four pairs are appended in one list, so that 3 and 4 each occur twice. Setting them
        // one by one would be meant to leave a single value for each.
        g.doc.m_properties.append(IRb(3, L"CiMoxelAgentOld", 4, c.first, 3, L"CiMoxelAgentOld", 4, c.second, 0));
        ASSERT_TRUE(save(g, temp / L"switch.kvg"));
        Grid back;
        ASSERT_TRUE(back.doc.OnOpenDocument((temp / L"switch.kvg").c_str()));
        EXPECT_FALSE(back.doc.m_properties.bfind(4));
        EXPECT_EQ(std::wstring(rbstring(rbfind(back.doc.m_properties.m_rb, 3)).GetString()), c.agent);
        EXPECT_EQ(back.doc.m_pAgent, c.agent == CString(L"SwitchAgent") ? &agent : nullptr);
        EXPECT_EQ(back.doc.m_links.count(), c.links);
        // The agent is asked once where it is named first and not at all otherwise. The same count
        // is expected after the second load, which shows that the switch was not made again.
        EXPECT_EQ(agent.m_nNewDocuments, c.first == CString(L"SwitchAgent") ? 1 : 0);

        ASSERT_TRUE(save(back, temp / L"again.kvg"));
        EXPECT_FALSE(back.messages.has(L"Data connector changed"));
        Grid again;
        ASSERT_TRUE(again.doc.OnOpenDocument((temp / L"again.kvg").c_str()));
        EXPECT_TRUE(again.doc.m_properties == back.doc.m_properties);
        EXPECT_EQ(kvtest::firstDifference(again.doc.m_links, back.doc.m_links), "");
        EXPECT_EQ(kvtest::firstDifference(again.doc.m_columns, back.doc.m_columns), "");
        EXPECT_EQ(again.doc.m_pAgent, back.doc.m_pAgent);
        EXPECT_EQ(agent.m_nNewDocuments, c.first == CString(L"SwitchAgent") ? 1 : 0);
    }
}

namespace {

// The record a reader keeps of how the rows were read (the data engine's read of a linked table).
class ReadRecord final : public IRblOrigin {
public:
    // Keeps its own copy, so the record stays whole whatever becomes of the list it was made from.
    explicit ReadRecord(const IRbl& record) { m_record.copy(record); }
    bool store(IRbl* record) const override
    {
        record->copy(m_record);
        return true;
    }

private:
    IRbl m_record;
};

} // namespace

// What the rows' reader kept of how they were read is saved after the rows, plain and packed, and
// comes back with the loaded rows, unread until the reader takes it up; saved again it gives the same
// file. A file of the earlier form (the golden files: nothing after the rows) loads without it.
TEST(GridArchive, TheRecordOfARowsReadIsSavedWithThem)
{
    kvtest::TempFolder temp;
    IRbl record;
    record.append(IRb(1, L"kv_table", 2, L"ReadBase", 70, 1, 3, L"Name", 0));
    // The cast makes the argument 64 bits wide, as this value is meant to be. A negative number
    // shows that the sign survives the file as well.
    record.append(IRb(160, static_cast<__int64>(-7), 0));
    for (const WORD word : {WORD(0), WORD(60)}) {
        SCOPED_TRACE(word);
        Grid g;
        fillSmall(g);
        g.doc.m_wCompression = word;
        g.doc.m_rows.setorigin(std::make_shared<ReadRecord>(record));
        ASSERT_TRUE(save(g, temp / L"read.kvg"));
        Grid back;
        ASSERT_TRUE(back.doc.OnOpenDocument((temp / L"read.kvg").c_str()));
        EXPECT_EQ(kvtest::firstDifference(back.doc.m_rows, g.doc.m_rows), "");
        ASSERT_TRUE(back.doc.m_rows.origin() && back.doc.m_rows.origin()->storedRecord());
        IRbl carried(*back.doc.m_rows.origin()->storedRecord());
        EXPECT_EQ(kvtest::firstDifference(carried, record), "");
        // Nothing has taken the record up since the load, so this save must write it from its
        // stored form. Equal files below prove that nothing was lost or reordered on the way.
        ASSERT_TRUE(save(back, temp / L"again.kvg"));
        EXPECT_EQ(kvtest::readFileBytes(temp / L"read.kvg"), kvtest::readFileBytes(temp / L"again.kvg"));

        Grid older;
        const std::wstring golden = kvtest::testData(word ? L"tests\\fixtures\\griddoc\\small-packed.kvg"
                                                          : L"tests\\fixtures\\griddoc\\small-plain.kvg");
        ASSERT_TRUE(older.doc.OnOpenDocument(golden.c_str()));
        EXPECT_FALSE(older.doc.m_rows.origin());
    }
}
