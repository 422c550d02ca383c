// The agent base class and the process-wide agent manager: defaults with an empty table, forwarding
// once the program fills it; the engine base state.
#include <gtest/gtest.h>
#include "CiMoxelAgent.h"
#include "CiMoxelEngine.h"
#include "CiMoxelState.h"
#include "irb.h"
#include "irbl.h"

namespace {

class TestAgent : public CiMoxelAgent {
    DECLARE_DYNAMIC(TestAgent)
public:
    using CiMoxelAgent::DataWrite;
    CString GetFileFilter(const wchar_t*, CString*, CString*) override { return L"Test (*.tst)|*.tst"; }
    bool NewDocument(CDocument*, IRbl*, IRbl*, CString*, CString*, CString*) override { return false; }
    bool DataWrite(CDocument*, IRbl*, IRbl*, IRbl*) override { return false; }
};
IMPLEMENT_DYNAMIC(TestAgent, CiMoxelAgent)

// Restores an empty table around a test.
struct EmptyTable {
    EmptyTable() { *CiMoxelAgent::GetManager() = CiMoxelAgentManager(); }
    ~EmptyTable() { *CiMoxelAgent::GetManager() = CiMoxelAgentManager(); }
};

TEST(Agent, BaseDefaults)
{
    TestAgent agent;
    EXPECT_EQ(agent.GetName(), CString(L"TestAgent"));
    EXPECT_EQ(agent.GetDescription(), CString(L"TestAgent Description"));
    EXPECT_TRUE(agent.IsKindOf(RUNTIME_CLASS(CiMoxelAgent)));
    EXPECT_TRUE(RUNTIME_CLASS(TestAgent)->IsDerivedFrom(RUNTIME_CLASS(CiMoxelAgent)));
    EXPECT_EQ(agent.m_pGridClass, nullptr);
    EXPECT_EQ(agent.m_hModule, nullptr);
    EXPECT_EQ(agent.m_hDataWindow, nullptr);
    IRbl links, rows, columns;
    CStringArray messages;
    CArray<long, long> ids;
    EXPECT_FALSE(agent.DataLoad(nullptr, &links, &rows, &columns));
    EXPECT_FALSE(agent.DataWrite(nullptr, &links, &rows, &columns, &messages));
    EXPECT_FALSE(agent.DataWrite(nullptr, &links, &rows, &columns, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(agent.DataAudit(nullptr, &links, &rows, &columns, false, &messages));
    EXPECT_FALSE(agent.DataHandles(nullptr, &links, &rows, &columns, 41420, &messages, nullptr, ids));
    EXPECT_FALSE(agent.DataInsert(nullptr, &links, &rows, &columns, L"x", false));
    EXPECT_FALSE(agent.DataCreate(L"x", nullptr));
    EXPECT_FALSE(agent.OnDataLinkProperties(&links, &rows, &columns));
    EXPECT_TRUE(agent.OnModifyColumns(nullptr, columns, columns));
    EXPECT_TRUE(agent.ApplyColumnsToLink(&links, columns));
    EXPECT_TRUE(agent.Automation(L"cmd", IRb(), IRb()).isempty());
    EXPECT_EQ(agent.CreateDataWindow(nullptr, 1), nullptr);
    const CiMoxelPropDesc* a = reinterpret_cast<const CiMoxelPropDesc*>(1);
    const CiMoxelPropDesc* b = a;
    agent.GetPropDesc(&a, &b);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    agent.GetLinkInfo(links, nullptr, nullptr, nullptr); // nothing to do
    CString text(L"old");
    rows.append(IRb(L"key"));
    agent.GetLinkInfo(links, nullptr, &text, &rows);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(rows.count(), 0);

    KvModal::Install();
    EXPECT_TRUE(agent.OnFileLinkProperties(L"C:\\d.tst", nullptr, nullptr));
    ASSERT_EQ(KvModal::GetCount(), 1);
    EXPECT_EQ(KvModal::GetRecord(0).text, CString(L"C:\\d.tst\n\nSupported by TestAgent - TestAgent Description agent."));
    EXPECT_EQ(KvModal::GetRecord(0).flags & MB_ICONMASK, (UINT)MB_ICONINFORMATION);
    KvModal::Remove();

    CString ulk = CiMoxelAgent::GetManager()->GetAgentUlkPath();
    EXPECT_EQ(ulk.Right(7), CString(L"\\Agent\\"));
    EXPECT_EQ(agent.GetSupportPath(), ulk + L"TestAgent\\");
    EXPECT_EQ(CiMoxelAgent::GetManager(), CiMoxelAgent::GetManager());
}

TEST(Agent, EmptyTableAnswersNothing)
{
    EmptyTable table;
    CiMoxelAgentManager* m = CiMoxelAgent::GetManager();
    IRb header;
    IRbl links, rows, columns;
    m->Results(L"x", true, true, true, true, true);
    m->AddToRecentFileList(L"x", false, nullptr, nullptr);
    EXPECT_FALSE(m->Command(nullptr));
    EXPECT_FALSE(m->Command(L"Grid.Cell(1, 1) = 2"));
    EXPECT_EQ(m->NewDocumentFile(nullptr, L"a", L"b", L"c"), nullptr);
    EXPECT_EQ(m->NewDocumentLink(nullptr, header, L"p", L"t"), nullptr);
    EXPECT_EQ(m->NewDocumentGrid(nullptr, &rows, &columns, header, L"t"), nullptr);
    int before = CiMoxelState::m_fState;
    EXPECT_EQ(m->NewTextDocument(L"txt", nullptr, L"t"), nullptr);
    EXPECT_EQ(CiMoxelState::m_fState, before);
    EXPECT_FALSE(m->GetDocumentData(nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(m->SaveData(L"x.kvg", header, links, &rows, &columns));
    EXPECT_FALSE(m->ReadData(L"x.kvg", &links, &rows, &columns, &header));
    EXPECT_EQ(m->GetActiveDocument(), nullptr);
    EXPECT_EQ(m->FindDocument(L"x", 0), nullptr);
    EXPECT_EQ(m->GetGridCtrl(nullptr), nullptr);
    CCmdTarget target;
    m->SetDefaultCmdTarget(&target); // no main window yet
    EXPECT_EQ(m->GetDefaultCmdTarget(), nullptr);
}

struct Calls {
    CString text;
    int results = 0;
    bool flags[5] = {};
    int stateDuringText = 0;
    CString readPath;
};
Calls g_calls;

TEST(Agent, FilledTableIsReached)
{
    EmptyTable table;
    g_calls = Calls();
    CiMoxelAgentManager* m = CiMoxelAgent::GetManager();
    m->m_pfnResults = [](const wchar_t* text, bool s, bool b, bool p, bool e, bool l) {
        g_calls.text = text;
        ++g_calls.results;
        bool f[5] = {s, b, p, e, l};
        memcpy(g_calls.flags, f, sizeof f);
    };
    m->m_pfnCommand = [](const wchar_t* line) { return line == nullptr; };
    m->m_pfnNewTextDocument = [](const wchar_t*, const CStringArray*, const wchar_t*) -> CDocument* {
        g_calls.stateDuringText = CiMoxelState::m_fState;
        return reinterpret_cast<CDocument*>(8);
    };
    m->m_pfnReadData = [](const wchar_t* path, IRbl*, IRbl*, IRbl*, IRb*) {
        g_calls.readPath = path;
        return true;
    };
    m->m_pfnFindDocument = [](const CString& name, int mode) -> CDocument* {
        return name == L"doc" && mode == 2 ? reinterpret_cast<CDocument*>(16) : nullptr;
    };
    m->Results(L"hello", true, false, true, true, false);
    EXPECT_EQ(g_calls.results, 1);
    EXPECT_EQ(g_calls.text, CString(L"hello"));
    EXPECT_TRUE(g_calls.flags[0] && !g_calls.flags[1] && g_calls.flags[2] && g_calls.flags[3] && !g_calls.flags[4]);
    EXPECT_TRUE(m->Command(nullptr));
    EXPECT_FALSE(m->Command(L"x"));
    EXPECT_EQ(m->NewTextDocument(L"txt", nullptr, L"t"), reinterpret_cast<CDocument*>(8));
    EXPECT_TRUE(g_calls.stateDuringText & CiMoxelState::eStateAgentDocuments);
    EXPECT_FALSE(CiMoxelState::m_fState & CiMoxelState::eStateAgentDocuments);
    IRbl links, rows, columns;
    EXPECT_TRUE(m->ReadData(L"a.kvg", &links, &rows, &columns, nullptr));
    EXPECT_EQ(g_calls.readPath, CString(L"a.kvg"));
    EXPECT_EQ(m->FindDocument(L"doc", 2), reinterpret_cast<CDocument*>(16));
    EXPECT_EQ(m->GetGridCtrl(nullptr), nullptr); // still unset
    CiMoxelAgentManager copy(*m);
    EXPECT_EQ(copy.m_pfnResults, m->m_pfnResults);
}

TEST(Engine, ClearKeepsWhatItIsAskedTo)
{
    CiMoxelEngine::Clear(false, false, true);
    CiMoxelEngine::m_sCommandFile = L"C:\\x.dwg";
    CiMoxelEngine::m_iPatchFlag = 5;
    CiMoxelEngine::Cancel();
    CiMoxelEngine::m_sDelayedErrorMessage = L"later";
    CiMoxelEngine::m_bLoggingMessages = true;
    CiMoxelEngine::Clear(true, false, false);
    EXPECT_EQ(CiMoxelEngine::m_sCommandFile, CString(L"C:\\x.dwg"));
    EXPECT_TRUE(CiMoxelEngine::m_bCancelled);
    EXPECT_TRUE(CiMoxelEngine::m_sDelayedErrorMessage.IsEmpty());
    CiMoxelEngine::Clear(false, false, false);
    EXPECT_TRUE(CiMoxelEngine::m_sCommandFile.IsEmpty());
    EXPECT_EQ(CiMoxelEngine::m_iPatchFlag, 0u);
    EXPECT_FALSE(CiMoxelEngine::m_bCancelled);
    EXPECT_TRUE(CiMoxelEngine::m_bTaskCancelled);
    EXPECT_TRUE(CiMoxelEngine::m_bLoggingMessages);
    CiMoxelEngine::Clear(false, false, true);
    EXPECT_FALSE(CiMoxelEngine::m_bTaskCancelled);
    EXPECT_FALSE(CiMoxelEngine::m_bLoggingMessages);

    CStringA date = CiMoxelEngine::m_sLastUpdated;
    ASSERT_EQ(date.GetLength(), 10);
    EXPECT_EQ(date[4], '-');
    EXPECT_GE(atoi(date.Mid(5, 2)), 1);
    EXPECT_LE(atoi(date.Mid(5, 2)), 12);

    CiResolveEngine::iconflict_return = 2;
    CiResolveEngine::m_bNoReview = true;
    CiResolveEngine::Clear(true);
    EXPECT_TRUE(CiResolveEngine::m_bResolving);
    EXPECT_FALSE(CiResolveEngine::m_bNoReview);
    EXPECT_EQ(CiResolveEngine::iconflict_return, 0);
}

} // namespace

#include "CiMoxelPropDesc.h"

namespace {

TEST(PropDesc, TablesAndFormulaKinds)
{
    EXPECT_STREQ(CiMoxelPropDesc::Desc(Moxel::apdColumn, 97), L"Text color");
    EXPECT_STREQ(CiMoxelPropDesc::Desc(Moxel::apdColumn, 1000), L"");
    EXPECT_EQ(CiMoxelPropDesc::Desc(nullptr, 97), nullptr);
    const CiMoxelPropDesc updateKeys[] = {{1, L"PrimaryKey", 0}, {8, L"Bookmark", 0}, {2, L"Unique Column", 0},
                                          {4, L"Unique Index", 0}, {16, L"Row Number", 0}, {0, nullptr, 0}};
    EXPECT_STREQ(CiMoxelPropDesc::Desc(updateKeys, 6, true), L"Unique Column");
    EXPECT_EQ(CiMoxelPropDesc::Key(Moxel::apdGrid, L"rOW HEIGHT"), 72);
    EXPECT_EQ(CiMoxelPropDesc::Key(Moxel::apdGrid, L"none"), 0);
    EXPECT_EQ(CiMoxelPropDesc::Flag(Moxel::apdColumn, 98), 2);
    EXPECT_EQ(CiMoxelPropDesc::Flag(Moxel::apdColumn, 415), 8);
    EXPECT_EQ(CiMoxelPropDesc::Flag(Moxel::apdColumn, 6), 0);
    int n = 0;
    while (Moxel::apdColumn[n].m_nCode)
        ++n;
    EXPECT_EQ(n, 38);

    EXPECT_EQ(gMoxelFormulaInfoType(L"Cell"), 3);
    EXPECT_EQ(gMoxelFormulaInfoType(L"cell"), -1);
    EXPECT_STREQ(gMoxelFormulaInfoType(3), L"Cell");
    EXPECT_EQ(gMoxelFormulaInfoType(7), nullptr);
    EXPECT_EQ(gMoxelFormulaInfoReservedType(L"'$Column"), 2);
    EXPECT_EQ(gMoxelFormulaInfoReservedType(L"x = 1"), 4);
    EXPECT_STREQ(gMoxelFormulaInfoReservedType(1), L"'$Global");
    EXPECT_EQ(gMoxelFormulaInfoReservedType(4), nullptr);
    CString font = gMoxelFontFH();
    EXPECT_EQ(font.Left(9), CString(L"Consolas,"));
}

} // namespace
