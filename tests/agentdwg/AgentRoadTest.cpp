// The drawing agent's load and write roads on DXF files: links read relative to their document, the
// refusals of each road, template reads from the engine's update, writes in the drawing's own code
// page beside the old file with its first backup kept, and the confirmation.
#include <gtest/gtest.h>

#include "CiCommandTracker.h"
#include "CiDxRepo.h"
#include "CiMoxelAgentDwg.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "MessageCapture.h"
#include "TestSupport.h"
#include "kvmodal.h"

#include <string>

namespace {

using kvtest::MessageCapture;

// Written as escapes so that the values do not depend on the encoding the compiler assumes for
// this source.
const wchar_t kCyrillicLayer[] = L"\u0421\u0442\u0435\u043d\u044b"; // in the fixture's layer table
const wchar_t kCyrillicText[] = L"\u0420\u0430\u0437\u043c\u0435\u0440"; // its TEXT
// Its letters exist in code page 1251, so a drawing in that page can store them as single bytes,
// and the write tests can search the file for exactly those bytes.
const wchar_t kEdited[] = L"\u0414\u043b\u0438\u043d\u0430 2";             // held by code page 1251

std::wstring fixture(const wchar_t* name)
{
    return kvtest::testData(L"tests\\fixtures\\dxfout\\" + std::wstring(name));
}

// Group 4 is set only when a template is given, so tests can tell "no template" from an empty
// name. Group 300 is always set, and an empty text there asks for no particular sections.
IRbl linkTo(const std::wstring& drawing, const std::wstring& templ = L"", const wchar_t* sections = L"")
{
    IRb link;
    link.set(IRb(drawing.c_str()), 2);
    if (!templ.empty())
        link.set(IRb(templ.c_str()), 4);
    link.set(IRb(sections), 300);
    IRbl links;
    links.append(link);
    return links;
}

CString linkText(IRbl& links, int code)
{
    links.top();
    IRb link = links.get();
    return link.bfind(code) ? (CString)link.find(code) : CString(L"<absent>");
}

// A document saved at a path, so that link names without a folder are read against its folder.
struct SavedDoc : CDocument {
    // Sets the path member directly; no file has to exist there, since just the folder part
    // matters to the link.
    explicit SavedDoc(const std::wstring& path) { m_strPathName = path.c_str(); }
};

// The process-wide state a road reads, reset around each test.
struct RoadState {
    // Clears on entry as well as on exit, because these are statics that an earlier test may have
    // left set. The tests declare it first, so it is destroyed last, after the agent and the
    // temporary folder.
    RoadState()
    {
        CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eUpdateNone;
        CiMoxelEngine::m_sCommandFile.Empty();
        CiMoxelEngine::m_iPatchFlag = 0;
        CiMoxelDwgEngine::sAcExe.Empty();
        CiMoxelDwgEngine::sAcViewExe.Empty();
        CiMoxelDwgEngine::sKvCentrals.Empty();
    }
    ~RoadState()
    {
        CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eUpdateNone;
        CiMoxelEngine::m_sCommandFile.Empty();
        CiMoxelEngine::m_iPatchFlag = 0;
        CiMoxelDwgEngine::sKvCentrals.Empty();
        CiMoxelDwgEngine::sDocDefaultPath.Empty();
    }
};

struct RoadGrid {
    IRbl rows, columns;
};

// The position of a group column (".bookmark" is 0).
int columnOf(IRbl& columns, const wchar_t* name)
{
    // The name map is static, so this grid's own columns are handed over before each lookup; a
    // position left from another grid could point at the wrong column.
    EXPECT_TRUE(CiMoxelDwgEngine::dxg_cols(&columns));
    int position = -1;
    // Position 0 is a real column, so a name that is not found has to give -1.
    return CiMoxelDwgEngine::msciCOLUMNS.Lookup(name, position) ? position : -1;
}

// The text (group 1) of the first TEXT object, or with a value sets it.
CString firstText(RoadGrid& g, const wchar_t* value = nullptr)
{
    // Column 5020 holds the object's type name, such as "TEXT", and column 1 its text. The
    // positions are looked up on each call because they depend on the columns this grid was loaded
    // with.
    const int type = columnOf(g.columns, L"5020"), text = columnOf(g.columns, L"1");
    if (type < 0 || text < 0)
        return L"<no columns>";
    g.rows.setvoids(false);
    for (int i = 0; i < g.rows.count(); ++i) {
        IRb row = g.rows.getat(i);
        if ((CString)row.nth(type, true) != L"TEXT")
            continue;
        if (value) {
            // The change is made in the local row, so the row has to be put back with setat or the
            // grid would keep the old text.
            row.setat(IRb(value), text, true);
            g.rows.setat(i, row);
        }
        return (CString)row.nth(text, true);
    }
    // A marker instead of an empty string, so a comparison with an expected text fails visibly
    // when the grid holds no TEXT object.
    return L"<no TEXT>";
}

// Without a document there is no folder to resolve a name against, so the tests that pass none
// give full paths in their links.
bool load(CiMoxelAgentDwg& agent, IRbl& links, RoadGrid* g, CDocument* doc = nullptr)
{
    return agent.DataLoad(doc, &links, &g->rows, &g->columns);
}

// True for a folder as well as a file, since both have attributes.
bool fileExists(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES;
}

// Whether the file's bytes hold the part.
bool contains(const std::string& bytes, const std::string& part)
{
    return bytes.find(part) != std::string::npos;
}

// CW2A's buffer lives only to the end of the expression, so the bytes are copied into a string
// before it goes.
std::string cp1251(const wchar_t* text)
{
    return std::string(CW2A(text, 1251));
}

} // namespace

// The link names the file without a folder, so the load succeeds only if the name is joined to the
// folder of plan.kvg. The joined path shows up in m_sCurrentFile, while the link itself keeps the
// short name.
TEST(AgentRoad, LoadsALinkedDxfRelativeToItsDocument)
{
    RoadState state;
    MessageCapture capture;
    kvtest::TempFolder temp;
    ASSERT_TRUE(CopyFileW(fixture(L"text_ANSI_1251_R2004.dxf").c_str(), (temp / L"plan.dxf").c_str(), FALSE));
    SavedDoc doc(temp / L"plan.kvg");
    CiMoxelAgentDwg agent;
    IRbl links = linkTo(L"plan.dxf");
    RoadGrid g;
    // If the load added to this list instead of replacing it, the positions looked up later would
    // belong to a mixed list.
    g.columns.append(IRb(L"stale column"));
    // A seed left in this static must neither be changed by a plain DXF load nor turn up as group
    // 6 of the link, which is checked at the end.
    CiDxRepo::m_nIDhsdwg = 0x7777; // an earlier drawing export's seed
    ASSERT_TRUE(load(agent, links, &g, &doc)) << capture.allUtf8();
    EXPECT_EQ(CiDxRepo::m_nIDhsdwg, 0x7777u);
    // RoadState does not cover this static, so it is put back by hand.
    CiDxRepo::m_nIDhsdwg = 0;
    EXPECT_EQ(CiMoxelAgentDwg::m_sCurrentFile, CString((temp / L"plan.dxf").c_str()));
    EXPECT_EQ(firstText(g), kCyrillicText);
    EXPECT_GT(columnOf(g.columns, L"5020"), 0) << "the stale column list was emptied first";
    // The link keeps its names (a plain DXF is its own drawing) and takes the drawing's facts.
    EXPECT_EQ(linkText(links, 2), L"plan.dxf");
    EXPECT_EQ(linkText(links, 4), L"<absent>");
    EXPECT_NE(linkText(links, 5), L"<absent>");
    EXPECT_EQ(linkText(links, 6), L"<absent>") << "no other drawing's seed";
}

// Each row sets an update mode and a link that the load must turn down. The snapshot links are
// refused silently, the others with a message, and in each case the link's drawing name must
// survive the refusal.
TEST(AgentRoad, LoadRefusals)
{
    RoadState state;
    kvtest::TempFolder temp;
    const std::wstring partial = temp / L"partial.dxf";
    // The file stops inside ENTITIES: that section has no ENDSEC and the file has no EOF, and
    // there are no tables. It exists and can be read, so the refusal is about its content and not
    // a missing file.
    ASSERT_TRUE(kvtest::writeFileBytes(partial, "0\r\nSECTION\r\n2\r\nHEADER\r\n9\r\n$ACADVER\r\n1\r\nAC1018\r\n0\r\n"
                                                "ENDSEC\r\n0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nLINE\r\n5\r\n2A\r\n8\r\n0\r\n"));
    const std::wstring missing = temp / L"missing.dxf";
    struct Case {
        const char* name;
        // The same link can be fine in one mode and refused in another: eUpdate demands a template
        // for a DXF, which a plain read under eUpdateNone does not.
        CiMoxelAgent::euUpdateType mode;
        std::wstring drawing, templ;
        const wchar_t* message; // null: no message
    } cases[] = {
        {"snapshot link", CiMoxelAgent::eUpdateNone, temp / L"grid.kvg", L"", nullptr},
        {"exchange snapshot link", CiMoxelAgent::eUpdateNone, temp / L"grid.DXG", L"", nullptr},
        {"full write without template", CiMoxelAgent::eUpdate, temp / L"a.dxf", L"",
         L"A template DXF file is required to create a full DXF file."},
        {"template missing", CiMoxelAgent::eView, temp / L"a.dwg", missing,
         L"Template DXF file not found: \n\n "},
        {"template partial", CiMoxelAgent::eUpdate, temp / L"a.dwg", partial,
         L"Template DXF cannot be used (partial found): "},
    };
    CiMoxelAgentDwg agent;
    for (const Case& c : cases) {
        MessageCapture capture;
        CiMoxelEngine::m_fUpdateType = c.mode;
        IRbl links = linkTo(c.drawing, c.templ);
        RoadGrid g;
        EXPECT_FALSE(load(agent, links, &g)) << c.name;
        if (c.message) {
            // Compares just the start, because a path in the temporary folder may follow and
            // differs from run to run.
            EXPECT_TRUE(capture.hasPrefix(c.message)) << c.name << ": " << capture.allUtf8();
        } else {
            EXPECT_TRUE(MessageCapture::messages().empty()) << c.name << ": " << capture.allUtf8();
        }
        EXPECT_EQ(linkText(links, 2), CString(c.drawing.c_str())) << c.name << ": link kept";
    }
    RoadGrid g;
    IRbl links = linkTo(temp / L"a.dxf");
    // A missing column list or link list ends in a plain false, not a crash.
    EXPECT_FALSE(agent.DataLoad(nullptr, &links, &g.rows, nullptr));
    EXPECT_FALSE(agent.DataLoad(nullptr, nullptr, &g.rows, &g.columns));
}

// Goes through one file's life: a declined write, an accepted one, a read back and a second write.
// The original bytes are kept in memory so that both the untouched file and the backup can be
// compared with them.
TEST(AgentRoad, WritesTheDrawingsCodePageBesideTheOldFileAndKeepsTheFirstBackup)
{
    RoadState state;
    MessageCapture capture;
    kvtest::TempFolder temp;
    const std::wstring dxf = temp / L"walls.dxf", backup = temp / L"walls.dx.bak";
    ASSERT_TRUE(CopyFileW(fixture(L"text_ANSI_1251_R2004.dxf").c_str(), dxf.c_str(), FALSE));
    const std::string original = kvtest::readFileBytes(dxf);
    CiMoxelAgentDwg agent;
    IRbl links = linkTo(dxf);
    RoadGrid g;
    ASSERT_TRUE(load(agent, links, &g)) << capture.allUtf8();

    // Declined: nothing is written.
    CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eUpdate;
    // The answer is queued before the call because DataWrite asks its question while it runs.
    KvModal::Push(IDNO);
    EXPECT_FALSE(agent.DataWrite(nullptr, &links, &g.rows, &g.columns));
    // An ASSERT, since the next lines read record 0, which exists only if a question was asked.
    ASSERT_EQ(KvModal::GetCount(), 1);
    EXPECT_EQ(KvModal::GetRecord(0).caption, L"Confirm Write");
    EXPECT_EQ(KvModal::GetRecord(0).text, L"Do you want to create now?\n" + CString(dxf.c_str()));
    EXPECT_EQ(kvtest::readFileBytes(dxf), original);

    // Edits the grid that was just declined, so a refused write must leave the rows usable for
    // another try.
    firstText(g, kEdited);
    KvModal::Push(IDYES);
    ASSERT_TRUE(agent.DataWrite(nullptr, &links, &g.rows, &g.columns)) << capture.allUtf8();
    std::string written = kvtest::readFileBytes(dxf);
    // A release 2004 drawing stays in its code page, every line ended by CR LF.
    EXPECT_TRUE(contains(written, "1\r\n" + cp1251(kEdited) + "\r\n"));
    // The layer name was not edited, so its bytes show that untouched text also goes through the
    // same code page.
    EXPECT_TRUE(contains(written, "2\r\n" + cp1251(kCyrillicLayer) + "\r\n"));
    // Two line feeds in a row can arise only when the second has no CR before it. An empty value
    // line gives CR LF CR LF, which does not match.
    EXPECT_FALSE(contains(written, "\n\n")) << "no bare line feeds";
    EXPECT_EQ(kvtest::readFileBytes(backup), original);
    // The new content is written under this name first and then takes the place of the DXF, so
    // nothing may be left under it after a success.
    EXPECT_FALSE(fileExists(dxf + L".kvnew"));
    CString created;
    created.Format(L"Created %s (", dxf.c_str());
    EXPECT_TRUE(capture.hasPrefix(created)) << capture.allUtf8();

    // Read back through the agent; a second write keeps the first backup.
    RoadGrid back;
    // A fresh link and a fresh grid, so the text found below comes from the file and not from what
    // the first load left in memory.
    IRbl again = linkTo(dxf);
    // Loading while eUpdate is still set would be refused for want of a template, as LoadRefusals
    // shows.
    CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eUpdateNone;
    ASSERT_TRUE(load(agent, again, &back));
    EXPECT_EQ(firstText(back), kEdited);
    firstText(back, L"3");
    CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eUpdate;
    KvModal::Push(IDYES);
    ASSERT_TRUE(agent.DataWrite(nullptr, &again, &back.rows, &back.columns)) << capture.allUtf8();
    // Still the bytes from before the first write. A backup renewed on each write would now hold
    // the first edit, and the user's original would be lost.
    EXPECT_EQ(kvtest::readFileBytes(backup), original);
    // The group 100 line after the value ties the match to a place where a subclass marker
    // follows, because "1" and "3" on their own lines could turn up elsewhere in a DXF.
    EXPECT_TRUE(contains(kvtest::readFileBytes(dxf), "1\r\n3\r\n100\r\n"));
}

// Write and open writes over the linked DXF: it asks first, and No leaves the file as it was.
TEST(AgentRoad, WriteAndOpenAsksBeforeItReplacesTheDxf)
{
    RoadState state;
    MessageCapture capture;
    kvtest::TempFolder temp;
    const std::wstring dxf = temp / L"walls.dxf";
    ASSERT_TRUE(CopyFileW(fixture(L"text_ANSI_1251_R2004.dxf").c_str(), dxf.c_str(), FALSE));
    const std::string original = kvtest::readFileBytes(dxf);
    CiMoxelAgentDwg agent;
    IRbl links = linkTo(dxf);
    RoadGrid g;
    ASSERT_TRUE(load(agent, links, &g)) << capture.allUtf8();
    firstText(g, kEdited);

    CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eWriteDxf;
    KvModal::Push(IDNO);
    EXPECT_FALSE(agent.DataWrite(nullptr, &links, &g.rows, &g.columns));
    ASSERT_EQ(KvModal::GetCount(), 1);
    EXPECT_EQ(KvModal::GetRecord(0).caption, L"Confirm Write");
    // The wording depends on the mode: eWriteDxf speaks of replacing the drawing, while eUpdate on
    // the same kind of link asks whether to create it.
    EXPECT_EQ(KvModal::GetRecord(0).text, L"Do you want to replace the existing drawing now?\n" + CString(dxf.c_str()));
    EXPECT_EQ(kvtest::readFileBytes(dxf), original);

    // The same grid is written again after the No, so declining must not have used up its rows or
    // its link.
    KvModal::Push(IDYES);
    ASSERT_TRUE(agent.DataWrite(nullptr, &links, &g.rows, &g.columns)) << capture.allUtf8();
    EXPECT_TRUE(contains(kvtest::readFileBytes(dxf), "1\r\n" + cp1251(kEdited) + "\r\n"));
}

// Breaks the write at two different points: while the text is being encoded, and when the output
// file is opened. In both cases the old DXF must keep its bytes and no backup may appear, so the
// old file must not be touched before the new one is complete.
TEST(AgentRoad, AWriteThatFailsLeavesTheOldDxf)
{
    const struct {
        const char* name;
        const wchar_t* fixture;
        const wchar_t* text;
        bool blocked; // the new file cannot be made where it is written first
        // Null where the test checks no message, just the refusal and the files.
        const wchar_t* message;
    } cases[] = {
        // Half of a surrogate pair alone: no encoding holds it (the code page's escapes neither).
        {"a text no encoding holds", L"text_ANSI_1251_R2004.dxf", L"\u5bf8\xD800", false, nullptr},
        {"the new file cannot be created", L"text_ANSI_1252_R2000.dxf", L"edited", true, L"Cannot open "},
    };
    for (const auto& c : cases) {
        // State, folder and agent are made anew for each case, so a file left by one failure
        // cannot help or hinder the next.
        RoadState state;
        MessageCapture capture;
        kvtest::TempFolder temp;
        const std::wstring dxf = temp / L"walls.dxf";
        ASSERT_TRUE(CopyFileW(fixture(c.fixture).c_str(), dxf.c_str(), FALSE));
        const std::string original = kvtest::readFileBytes(dxf);
        CiMoxelAgentDwg agent;
        IRbl links = linkTo(dxf);
        RoadGrid g;
        ASSERT_TRUE(load(agent, links, &g)) << c.name;
        firstText(g, c.text);
        if (c.blocked) {
            // A folder that already has the new file's name makes creating that file fail, without
            // any need to change access rights.
            ASSERT_TRUE(CreateDirectoryW((dxf + L".kvnew").c_str(), nullptr));
        }
        CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eUpdate;
        KvModal::Push(IDYES);
        EXPECT_FALSE(agent.DataWrite(nullptr, &links, &g.rows, &g.columns)) << c.name;
        if (c.message) {
            // The prefix ends with the DXF's own name, so it fits whether the message names
            // walls.dxf or walls.dxf.kvnew.
            EXPECT_TRUE(capture.hasPrefix((c.message + dxf).c_str())) << c.name << ": " << capture.allUtf8();
        }
        EXPECT_EQ(kvtest::readFileBytes(dxf), original) << c.name;
        // A backup here would mean that the old file had been handled before the write was known
        // to succeed.
        EXPECT_FALSE(fileExists(temp / L"walls.dx.bak")) << c.name;
    }
}

// The section list limits the load to ENTITIES, so the grid lacks the rest of the drawing. On
// writing, the edited objects have to come from the grid and the other sections from the template.
TEST(AgentRoad, APartialGridIsWrittenIntoItsWholeTemplate)
{
    RoadState state;
    MessageCapture capture;
    kvtest::TempFolder temp;
    const std::wstring dxf = temp / L"walls.dxf", templ = temp / L"walls-template.dxf";
    ASSERT_TRUE(CopyFileW(fixture(L"text_ANSI_1252_R2000.dxf").c_str(), dxf.c_str(), FALSE));
    // Copied before any edit, so the template still holds the old text; "edited" in the result can
    // only have come from the grid.
    ASSERT_TRUE(CopyFileW(dxf.c_str(), templ.c_str(), FALSE));
    CiMoxelAgentDwg agent;
    IRbl links = linkTo(dxf, templ, L"ENTITIES");
    RoadGrid g;
    ASSERT_TRUE(load(agent, links, &g)) << capture.allUtf8();
    firstText(g, L"edited");
    CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eUpdate;
    KvModal::Push(IDYES);
    ASSERT_TRUE(agent.DataWrite(nullptr, &links, &g.rows, &g.columns)) << capture.allUtf8();

    CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eUpdateNone;
    RoadGrid whole;
    // No template and no section list this time, so the written file has to stand on its own as a
    // complete drawing.
    IRbl back = linkTo(dxf);
    ASSERT_TRUE(load(agent, back, &whole)) << capture.allUtf8();
    // A static that describes the latest load, so it is read before another load can change it.
    EXPECT_TRUE(CiMoxelAgentDwg::m_bComplete);
    EXPECT_EQ(firstText(whole), L"edited");
    EXPECT_GT(whole.rows.count(), g.rows.count()) << "the template's other sections are written too";
}

// A view must never write over the linked drawing. Without a name it falls back to kv-view in the
// default folder; with one it takes the link's name. Both get "-v" before the extension.
TEST(AgentRoad, ViewWithoutANameWritesKvViewInTheDocumentsFolder)
{
    RoadState state;
    MessageCapture capture;
    kvtest::TempFolder temp;
    const std::wstring dxf = temp / L"plan.dxf";
    ASSERT_TRUE(CopyFileW(fixture(L"text_utf8_R2018.dxf").c_str(), dxf.c_str(), FALSE));
    CiMoxelAgentDwg agent;
    IRbl links = linkTo(dxf);
    RoadGrid g;
    ASSERT_TRUE(load(agent, links, &g));
    // There is no document here, so this static supplies the folder; RoadState clears it when the
    // test ends.
    CiMoxelDwgEngine::sDocDefaultPath = temp.path().c_str();
    // The name group is present but empty, which differs from a link that has no group 2.
    IRbl unnamed = linkTo(L"");
    CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eView;
    EXPECT_TRUE(agent.DataWrite(nullptr, &unnamed, &g.rows, &g.columns)) << capture.allUtf8();
    EXPECT_TRUE(fileExists(temp / L"kv-view-v.dxf"));
    EXPECT_EQ(KvModal::GetCount(), 0) << "a view asks nothing";

    // A view of a named DXF writes beside it with "-v" and leaves the DXF alone.
    const std::string original = kvtest::readFileBytes(dxf);
    EXPECT_TRUE(agent.DataWrite(nullptr, &links, &g.rows, &g.columns)) << capture.allUtf8();
    EXPECT_TRUE(fileExists(temp / L"plan-v.dxf"));
    EXPECT_EQ(kvtest::readFileBytes(dxf), original);
}

TEST(AgentRoad, WriteRefusals)
{
    RoadState state;
    MessageCapture capture;
    kvtest::TempFolder temp;
    CiMoxelAgentDwg agent;
    // A drawing counts as a cloud drawing when its path contains this text. The folder is never
    // created, so the refusal rests on the path and not on the disk.
    CiMoxelDwgEngine::sKvCentrals = L"\\CloudDrive\\";
    IRbl cloud = linkTo(temp / L"CloudDrive\\plan.dwg");
    RoadGrid g;
    // One row and one column keep the grid from being empty, so the refusal cannot be put down to
    // having nothing to write.
    g.rows.append(IRb(L"row"));
    g.columns.append(IRb(L"column"));
    CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eUpdate;
    EXPECT_FALSE(agent.DataWrite(nullptr, &cloud, &g.rows, &g.columns));
    EXPECT_TRUE(capture.hasExactly((L"DXF template not specified for cloud drawing: " + temp.path() +
                                    L"CloudDrive\\plan.dwg.").c_str()))
        << capture.allUtf8();
    EXPECT_EQ(KvModal::GetCount(), 0) << "refused before any question";

    EXPECT_FALSE(agent.DataWrite(nullptr, nullptr, &g.rows, &g.columns));
    IRbl links = linkTo(temp / L"a.dxf");
    EXPECT_FALSE(agent.DataWrite(nullptr, &links, nullptr, &g.columns));
}

// The running command picks the patch bits, but only while the flag is still 0. The value 0x42
// that is already set must come through command 41003 unchanged.
TEST(AgentRoad, ComparisonCommandsSetThePatchBitsOnce)
{
    RoadState state;
    MessageCapture capture;
    CiMoxelAgentDwg agent;
    CStringArray lines;
    RoadGrid g;
    IRbl links = linkTo(L"");
    CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eChangeScript;
    const struct {
        unsigned command;
        unsigned __int64 before, after;
    } cases[] = {
        {41003, 0, 0x18FFFE}, {40989, 0, 1}, {40988, 0, 0}, {40000, 0, 0}, {41003, 0x42, 0x42},
    };
    for (const auto& c : cases) {
        // Local to the pass, so each case runs under its own command and the tracker of the
        // previous one is gone.
        CiCommandTracker command(c.command);
        CiMoxelEngine::m_iPatchFlag = c.before;
        (void)agent.DataWrite(nullptr, &links, &g.rows, &g.columns, &lines);
        EXPECT_EQ(CiMoxelEngine::m_iPatchFlag, c.after) << c.command;
    }
    // The engine holds a static pointer and the list is a local of this test, so a kept pointer
    // would dangle once the test returns.
    EXPECT_EQ(CiMoxelDwgEngine::m_pasCmd, nullptr) << "the caller's list is not kept";
}

namespace {

// The DWG conversions through the drawing database library over the stand-in engine of release 26,
// with a local repository root of the test's own.
struct StandInDrawings {
    // Needs the temporary folder for its cache root, so tests declare it after the folder; it then
    // goes first and clears the cache path while the folder still exists.
    explicit StandInDrawings(const kvtest::TempFolder& temp)
    {
        CiMoxelDwgEngine::bDbx = 1;
        CiMoxelDwgEngine::sAcCoreExe = (kvtest::binFolder() + L"..\\acad-standin\\R26\\accoreconsole.exe").c_str();
        CiMoxelDwgEngine::sKvLocalCache = (temp / L"KV\\").c_str();
        CreateDirectoryW((temp / L"KV").c_str(), nullptr);
    }
    ~StandInDrawings()
    {
        CiMoxelDwgEngine::bDbx = 0;
        CiMoxelDwgEngine::sKvLocalCache.Empty();
    }
};

// The data is zeroed first, so a file that cannot be read gives a zero time and not leftover stack
// bytes.
FILETIME writeTime(const CString& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExW(path, GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

} // namespace

// Follows a DWG through its whole circle: export to a DXF, reuse of that export, write back, and a
// new read. Group 4 of the link carries the path of the export from one step to the next.
TEST(AgentRoad, ADrawingIsExportedOnceReadAndSavedBack)
{
    RoadState state;
    MessageCapture capture;
    kvtest::TempFolder temp;
    StandInDrawings standIns(temp);
    const std::wstring folder = temp / L"p\\", drawing = folder + L"plan.dwg";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    int status = 0;
    CStringA error;
    // Makes the DWG from a fixture, so the test starts from a drawing whose text is known.
    ASSERT_TRUE(CiMoxelDwgEngine::dxfin(fixture(L"text_ANSI_1252_R2000.dxf").c_str(), drawing.c_str(), &status,
                                        &error, false))
        << status << " " << error.GetString() << " " << capture.allUtf8();

    CiMoxelAgentDwg agent;
    IRbl links = linkTo(drawing);
    RoadGrid g;
    ASSERT_TRUE(load(agent, links, &g)) << capture.allUtf8();
    const CString snapshot = linkText(links, 4);
    EXPECT_EQ(linkText(links, 2), CString(drawing.c_str()));
    EXPECT_GE(snapshot.Find(L"\\.dx\\"), 0) << "the DXF of the drawing's working folder";
    EXPECT_EQ(firstText(g), L"Gr\u00f6\u00dfe \u00d845 \u00b5m");

    // The unchanged drawing is read from its last export.
    const FILETIME exported = writeTime(snapshot);
    // Lets the clock move on, so a second export would get a visibly later write time.
    Sleep(50);
    // This link has no group 4, so the earlier export must be found from the drawing itself and
    // not from what the first link remembers.
    IRbl second = linkTo(drawing);
    RoadGrid again;
    ASSERT_TRUE(load(agent, second, &again)) << capture.allUtf8();
    const FILETIME reused = writeTime(snapshot);
    EXPECT_EQ(CompareFileTime(&exported, &reused), 0) << "exported a second time";
    EXPECT_EQ(linkText(second, 4), snapshot);

    // The export opened by itself: its working folder lies under the DX root, where no drawing is
    // beside it, so the link stays on the DXF and names no drawing that is not there.
    IRbl fromWorkingFolder = linkTo(std::wstring(snapshot.GetString()));
    RoadGrid exportedGrid;
    ASSERT_TRUE(load(agent, fromWorkingFolder, &exportedGrid)) << capture.allUtf8();
    EXPECT_EQ(linkText(fromWorkingFolder, 2), snapshot);
    EXPECT_EQ(linkText(fromWorkingFolder, 4), L"<absent>");

    // Written back: the grid's DXF replaces the export and is saved as the drawing.
    firstText(again, L"edited in the grid");
    CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eUpdate;
    KvModal::Push(IDYES);
    ASSERT_TRUE(agent.DataWrite(nullptr, &second, &again.rows, &again.columns)) << capture.allUtf8();
    // Asks for at least one question, because only the first record is read and its text is what
    // matters here.
    ASSERT_GE(KvModal::GetCount(), 1);
    EXPECT_EQ(KvModal::GetRecord(0).text, L"Do you want to replace the existing drawing now?\n" + CString(drawing.c_str()));
    CString saved;
    saved.Format(L"Existing file sent to recycle bin. Created %s.", drawing.c_str());
    EXPECT_TRUE(capture.hasExactly(saved)) << capture.allUtf8();

    CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eUpdateNone;
    // Starts again from the drawing's name alone, so an export from before the write must not be
    // served in place of the edit.
    IRbl third = linkTo(drawing);
    RoadGrid back;
    ASSERT_TRUE(load(agent, third, &back)) << capture.allUtf8();
    EXPECT_EQ(firstText(back), L"edited in the grid");
}

namespace {

// The patch that turns the base grid into the other, as a file in the form the merge reads.
bool writePatch(const std::wstring& path, const RoadGrid& base, const IRbl& baseLinks, const RoadGrid& other,
                const IRbl& otherLinks)
{
    // patch_dxg takes its grids and links by non-const reference, so it works on these copies and
    // the caller's base can serve for another patch.
    RoadGrid b = base, o = other;
    IRbl bl = baseLinks, ol = otherLinks;
    CStringArray lines;
    // The engine keeps its data in statics, so what an earlier patch left behind is cleared before
    // this one is built.
    CiMoxelDwgEngine::clearData(true);
    CiMoxelDwgEngine::m_pasCmd = &lines;
    const bool ok = CiMoxelDwgEngine::patch_dxg(b.rows, b.columns, bl, o.rows, o.columns, ol);
    // Taken back before the function returns, as the list it points to is a local.
    CiMoxelDwgEngine::m_pasCmd = nullptr;
    // Starts with the UTF-8 byte order mark, and the lines are then encoded as UTF-8 to match.
    std::string bytes = "\xEF\xBB\xBF";
    for (int i = 0; i < lines.GetSize(); ++i)
        bytes += std::string(CW2A(lines[i], CP_UTF8)) + "\r\n";
    return ok && kvtest::writeFileBytes(path, bytes);
}

} // namespace

TEST(AgentRoad, AMergedDrawingIsWrittenThroughTheAgentWithoutAQuestion)
{
    RoadState state;
    MessageCapture capture;
    kvtest::TempFolder temp;
    CiMoxelDwgEngine::sKvLocalCache = (temp / L"KV\\").c_str();
    CreateDirectoryW((temp / L"KV").c_str(), nullptr);
    const std::wstring drawing = temp / L"walls.dxf";
    ASSERT_TRUE(CopyFileW(fixture(L"text_ANSI_1252_R2000.dxf").c_str(), drawing.c_str(), FALSE));
    CiMoxelAgentDwg agent;
    // Both grids are read from the same file, so the one text edited below is the sole difference
    // between them.
    IRbl baseLinks = linkTo(drawing), theirLinks = linkTo(drawing);
    RoadGrid base, theirs;
    ASSERT_TRUE(load(agent, baseLinks, &base));
    ASSERT_TRUE(load(agent, theirLinks, &theirs));
    firstText(theirs, L"merged text");
    const std::wstring patch = temp / L"theirs.dwp", mine = temp / L"mine.dwp";
    ASSERT_TRUE(writePatch(patch, base, baseLinks, theirs, theirLinks)) << capture.allUtf8();
    // Base against base: a patch without changes of its own, so the other side's edit meets
    // nothing it could conflict with.
    ASSERT_TRUE(writePatch(mine, base, baseLinks, base, baseLinks)) << capture.allUtf8();

    const int merged = CiMoxelDwgEngine::merge_dxg(drawing.c_str(), patch.c_str(), mine.c_str(), base.rows,
                                                   base.columns, baseLinks, false, true, nullptr, L"walls");
    // Cleared before the ASSERT, so a failed merge does not leave later tests with a cache path
    // into a deleted folder.
    CiMoxelDwgEngine::sKvLocalCache.Empty();
    ASSERT_EQ(merged, 1) << capture.allUtf8();
    EXPECT_EQ(KvModal::GetCount(), 0) << "a merge asks nothing";
    IRbl back = linkTo(drawing);
    RoadGrid written;
    // Set before the load because a write mode left over from the merge would change what the load
    // demands.
    CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eUpdateNone;
    ASSERT_TRUE(load(agent, back, &written));
    EXPECT_EQ(firstText(written), L"merged text");
}

// Validation writes the grid to a "-v" file beside the DXF and reads that back, so the linked file
// must keep its bytes. No answer is queued, since no question may be asked.
TEST(AgentRoad, ValidationReadsTheWrittenDxfBackWithoutSavingADrawing)
{
    RoadState state;
    MessageCapture capture;
    kvtest::TempFolder temp;
    StandInDrawings standIns(temp);
    const std::wstring dxf = temp / L"plan.dxf";
    ASSERT_TRUE(CopyFileW(fixture(L"text_utf8_R2018.dxf").c_str(), dxf.c_str(), FALSE));
    const std::string original = kvtest::readFileBytes(dxf);
    CiMoxelAgentDwg agent;
    IRbl links = linkTo(dxf);
    RoadGrid g;
    ASSERT_TRUE(load(agent, links, &g));
    CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eValidate;
    EXPECT_TRUE(agent.DataWrite(nullptr, &links, &g.rows, &g.columns)) << capture.allUtf8();
    EXPECT_TRUE(capture.hasExactly(L"Validate succcess.")) << capture.allUtf8();
    EXPECT_TRUE(capture.hasExactly((L"Validated: " + temp.path() + L"plan-v.dxf").c_str())) << capture.allUtf8();
    // The result is also kept in this static, so it has to agree with the message shown to the
    // user.
    EXPECT_EQ(CiResolveEngine::semsg, L"Validate succcess.");
    EXPECT_EQ(kvtest::readFileBytes(dxf), original) << "the linked DXF stays as it was";
    EXPECT_EQ(KvModal::GetCount(), 0) << "a validation asks nothing";
}

// The counterpart of the export opened by itself in the test above: here the drawing lies beside
// its working folder, so loading the exported DXF must turn the link back to the DWG.
TEST(AgentRoad, AWorkingFolderDxfLinksBackToItsDrawing)
{
    RoadState state;
    MessageCapture capture;
    kvtest::TempFolder temp;
    StandInDrawings standIns(temp);
    // A drawing folder under the DX root keeps its working folder beside the drawing.
    const std::wstring folder = temp / L"DX\\p\\", drawing = folder + L"plan.dwg";
    // The parent comes first, because CreateDirectoryW makes only the last folder of a path.
    CreateDirectoryW((temp / L"DX").c_str(), nullptr);
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    int status = 0;
    CStringA error;
    ASSERT_TRUE(CiMoxelDwgEngine::dxfin(fixture(L"text_ANSI_1252_R2000.dxf").c_str(), drawing.c_str(), &status,
                                        &error, false));
    CiMoxelAgentDwg agent;
    IRbl links = linkTo(drawing);
    RoadGrid g;
    ASSERT_TRUE(load(agent, links, &g)) << capture.allUtf8();
    const CString snapshot = linkText(links, 4);
    IRbl fromWorkingFolder = linkTo(std::wstring(snapshot.GetString()));
    // Loads into the grid that is already filled, as happens when a link is read again.
    ASSERT_TRUE(load(agent, fromWorkingFolder, &g)) << capture.allUtf8();
    // Windows paths do not differ by case, and the name worked out from the folder may not have
    // the spelling used here.
    EXPECT_EQ(linkText(fromWorkingFolder, 2).CompareNoCase(drawing.c_str()), 0)
        << CStringA(linkText(fromWorkingFolder, 2)).GetString();
    // Group 4 now holds the DXF that was opened, whereas without a drawing beside it the group
    // stays absent.
    EXPECT_EQ(linkText(fromWorkingFolder, 4), snapshot);
}
