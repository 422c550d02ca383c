// The drawing agent object: a new link's defaults, the link settings handed to the reader, file
// filters, the column types and the automation command's words.
#include <gtest/gtest.h>
#include "CiMoxelAgentDwg.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "CiMoxelPropDesc.h"
#include "TestSupport.h"

namespace {

// A missing group gives a marker instead of an empty string, so a test can tell group 300 stored
// as an empty text from no group 300 at all.
CString text(const IRb& record, int code)
{
    return record.bfind(code) ? (CString)record.find(code) : CString(L"<absent>");
}

// A missing group gives -1, so a flag stored as 0 is not mistaken for one that was never set.
int number(const IRb& record, int code)
{
    return record.bfind(code) ? (int)record.find(code) : -1;
}

// Rewinds the caller's list before reading, which moves its current position; hence the non-const
// reference.
IRb row0(IRbl& links)
{
    links.top();
    return links.get();
}

// Does its work in the destructor alone, so the static selector and both handseeds are cleared
// even when an ASSERT leaves the test early.
struct CommandLine {
    ~CommandLine()
    {
        CiMoxelEngine::m_sCommandSections.Empty();
        CiMoxelEngine::m_idPHD = CiMoxelEngine::m_idHD = 0;
    }
};

} // namespace

// The inner block ends the agent's life before the last two checks, which need the static pointer
// to be null again.
TEST(AgentObject, IsTheEngineAgentWhileItLives)
{
    {
        CiMoxelAgentDwg agent;
        EXPECT_EQ(CiMoxelDwgEngine::m_pAgent, &agent);
        EXPECT_EQ(CiMoxelAgentDwg::current(), &agent);
        EXPECT_EQ(agent.GetName(), L"Drawing");
        EXPECT_STREQ(agent.m_pGridClass->m_lpszClassName, "CiMoxelDwgCug");
        // The second pointer starts out non-null, so finding it null afterwards proves that the
        // call wrote to it.
        const CiMoxelPropDesc *link = nullptr, *table = &CiMoxelAgentDwg::m_pdLink[0];
        agent.GetPropDesc(&link, &table);
        EXPECT_EQ(link, CiMoxelAgentDwg::m_pdLink);
        EXPECT_EQ(table, nullptr);
        EXPECT_EQ(CiMoxelPropDesc::Key(link, L"combine ALL"), 295);
    }
    EXPECT_EQ(CiMoxelDwgEngine::m_pAgent, nullptr);
    EXPECT_EQ(CiMoxelAgentDwg::current(), nullptr);
}

TEST(AgentObject, NewLinkTakesTheDefaultsAndKeepsAnExistingFile)
{
    CiMoxelAgentDwg agent;
    IRbl links;
    CString file = L"C:\\a\\b.dwg";
    ASSERT_TRUE(agent.NewDocument(nullptr, &links, nullptr, &file, nullptr, nullptr));
    IRb link = row0(links);
    EXPECT_EQ(text(link, 2), file);
    EXPECT_EQ(text(link, 300), L"");
    for (int code : {292, 293, 294, 295, 297, 299})
        EXPECT_EQ(number(link, code), 1) << code;
    // The helper returns -1 for a missing group, so 0 here means the default was really stored.
    for (int code : {296, 298, 160, 161})
        EXPECT_EQ(number(link, code), 0) << code;

    // A link that already names a file keeps it; groups it holds keep their values.
    IRb named;
    named.set(IRb(L"C:\\kept.dxf"), 2);
    // Set to 0, the opposite of the default 1 checked above, so an overwritten value would show.
    // Group 293 is left out and must still be filled in.
    named.set(IRb(short(0)), 292);
    IRbl held;
    held.append(named);
    CString other = L"C:\\other.dwg";
    ASSERT_TRUE(agent.NewDocument(nullptr, &held, nullptr, &other, nullptr, nullptr));
    EXPECT_EQ(held.count(), 1);
    link = row0(held);
    EXPECT_EQ(text(link, 2), L"C:\\kept.dxf");
    EXPECT_EQ(number(link, 292), 0);
    EXPECT_EQ(number(link, 293), 1);
}

TEST(AgentObject, CommandLineSelectorAndHandseedsGoIntoTheLink)
{
    CommandLine reset;
    // With "R12,TABLES" the prefix turns into flag 296 = 1 and "TABLES" is left for group 300. The
    // prefix is matched by case: "r12,TABLES" sets no flag, so the helper gives -1, and the whole
    // text stays as the section list.
    struct Case {
        const wchar_t* selector;
        int r12;
        const wchar_t* sections;
    } cases[] = {{L"R12", 1, L""}, {L"R12,TABLES", 1, L"TABLES"}, {L"r12,TABLES", -1, L"r12,TABLES"}};
    for (const Case& c : cases) {
        CiMoxelEngine::m_sCommandSections = c.selector;
        IRb link;
        ASSERT_TRUE(CiMoxelAgentDwg::linkGetSettings(&link));
        EXPECT_EQ(number(link, 296), c.r12) << c.selector;
        EXPECT_EQ(text(link, 300), c.sections) << c.selector;
    }
    // The last selector would otherwise also be read into the links made below.
    CiMoxelEngine::m_sCommandSections.Empty();

    // A patch handseed serves one read; a drawing handseed every read while it is set.
    CiMoxelEngine::m_idPHD = 0x2AF;
    // Both links start empty, so group 6 can come only from the static seed. The first read writes
    // 0x2AF as the hex text "2AF" and uses the seed up; the second finds none.
    IRb first, second;
    CiMoxelAgentDwg::linkGetSettings(&first);
    CiMoxelAgentDwg::linkGetSettings(&second);
    EXPECT_EQ(text(first, 6), L"2AF");
    EXPECT_EQ(text(second, 6), L"<absent>");
    CiMoxelEngine::m_idHD = 0x1B;
    IRb third, fourth;
    CiMoxelAgentDwg::linkGetSettings(&third);
    CiMoxelAgentDwg::linkGetSettings(&fourth);
    EXPECT_EQ(text(third, 6), L"1B");
    EXPECT_EQ(text(fourth, 6), L"1B");

    // Combine all combines chunks and handles whatever their own flags say.
    IRb all;
    // Flag 295 is on while 293 and 294 are explicitly off, so true in both statics can come only
    // from the combine-all flag.
    all.set(IRb(short(1)), 295);
    all.set(IRb(short(0)), 293);
    all.set(IRb(short(0)), 294);
    CiMoxelAgentDwg::linkGetSettings(&all);
    EXPECT_TRUE(CiMoxelAgentDwg::m_bCombine310);
    EXPECT_TRUE(CiMoxelAgentDwg::m_bCombine320);
}

TEST(AgentObject, FileFiltersAndColumnTypes)
{
    CiMoxelAgentDwg agent;
    struct Case {
        const wchar_t* type;
        const wchar_t* filter;
        const wchar_t* description;
    } cases[] = {
        {nullptr, L"AutoCAD Drawing (*.dwg)|*.dwg|AutoCAD DXF (*.dxf)|*.dxf", L"Drawing File"},
        {L"DWT", L"AutoCAD Drawing (*.dwg)|*.dwg", L"Drawing File"},
        {L"bak", L"AutoCAD Drawing (*.dwg)|*.dwg", L"Drawing File"},
        {L"dxf", L"AutoCAD DXF (*.dxf)|*.dxf", L"Drawing Exchange Format"},
        {L"", L"", L""},
        {L"kvg", L"", L""},
    };
    for (const Case& c : cases) {
        // The description starts as "x", so the types with no filter must clear it and not merely
        // leave it alone.
        CString description = L"x", word;
        EXPECT_EQ(agent.GetFileFilter(c.type, &description, &word), c.filter) << (c.type ? c.type : L"null");
        EXPECT_EQ(description, c.description);
        EXPECT_EQ(word, L"DWG");
    }

    IRbl types;
    // A count of 9 below also shows that this row was removed before the list was filled.
    types.append(IRb(L"stale"));
    agent.GetLinkInfo(IRbl(), nullptr, nullptr, &types);
    ASSERT_EQ(types.count(), 9);
    types.top();
    IRb first = types.get();
    EXPECT_EQ(number(first, 70), 5);
    EXPECT_EQ(text(first, 432), L"RTREAL");
}

TEST(AgentObject, AutomationActsOnlyOnItsWords)
{
    CiMoxelAgentDwg agent;
    // Another method does nothing; an unknown word opens nothing (the path would come from outside).
    EXPECT_TRUE(agent.Automation(L"Other", IRb(L"KVSET"), IRb()).isempty());
    IRb link;
    link.set(IRb(L"C:\\never\\opened.dwg"), 2);
    // With logging on, the message goes to the static list, where the test can read it. The list
    // is emptied first so that its count covers this one call.
    CiMoxelEngine::m_bLoggingMessages = true;
    CiMoxelEngine::m_asLog.RemoveAll();
    EXPECT_TRUE(agent.Automation(L"Command", IRb(L"kvsec"), link).isempty());
    // Switched off before the ASSERT, which would leave the test with logging still on if it
    // failed.
    CiMoxelEngine::m_bLoggingMessages = false;
    ASSERT_EQ(CiMoxelEngine::m_asLog.GetSize(), 1);
    EXPECT_EQ(CiMoxelEngine::m_asLog[0], L"Unknown drawing agent command \"kvsec\".");
    CiMoxelEngine::m_asLog.RemoveAll();
}
