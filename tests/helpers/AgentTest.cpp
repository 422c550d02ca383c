// The agent base class and the process-wide agent manager: defaults with an empty table, forwarding
// once the program fills it; the engine base state.
#include <gtest/gtest.h>
#include "CiMoxelAgent.h"
#include "CiMoxelEngine.h"
#include "CiDxRepo.h"
#include "CiMoxelState.h"
#include "irb.h"
#include "irbl.h"
#include "getfn.h"
#include "TestSupport.h"
#include <cstring>

namespace {

// A minimal agent that overrides three operations and leaves the rest to the base. The using
// declaration is needed because declaring one DataWrite hides the base overloads of that name, and
// the tests call those with five and eight arguments.
class TestAgent : public CiMoxelAgent {
    DECLARE_DYNAMIC(TestAgent)
public:
    using CiMoxelAgent::DataWrite;
    CString GetFileFilter(const wchar_t*, CString*, CString*) override { return L"Test (*.tst)|*.tst"; }
    bool NewDocument(CDocument*, IRbl*, IRbl*, CString*, CString*, CString*) override { return false; }
    bool DataWrite(CDocument*, IRbl*, IRbl*, IRbl*) override { return false; }
};
// Registers the class name that CRuntimeClass::FromName looks up, the same text that GetName
// answers.
IMPLEMENT_DYNAMIC(TestAgent, CiMoxelAgent)

// Restores an empty table around a test.
struct EmptyTable {
    // The manager is one object for the whole process, so it is reset by assignment and not
    // replaced. The destructor also runs when an ASSERT leaves the test early, so callbacks set by
    // one test do not reach the next.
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
    EXPECT_TRUE(RUNTIME_CLASS(CiMoxelAgent)->IsDerivedFrom(RUNTIME_CLASS(CCmdTarget)));
    // Only derived agents are found by name; the base cannot be created.
    EXPECT_EQ(CRuntimeClass::FromName("TestAgent"), RUNTIME_CLASS(TestAgent));
    EXPECT_EQ(CRuntimeClass::FromName("CiMoxelAgent"), nullptr);
    EXPECT_EQ(RUNTIME_CLASS(CiMoxelAgent)->CreateObject(), nullptr);
    EXPECT_EQ(agent.m_pGridClass, nullptr);
    EXPECT_EQ(agent.m_hModule, nullptr);
    EXPECT_EQ(agent.m_hDataWindow, nullptr);
    IRbl links, rows, columns;
    CStringArray messages;
    CArray<long, long> ids;
    // Operations that a derived agent does not supply answer false, while the two column hooks
    // below answer true, so an agent without its own handling does not hold up a column change.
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
    // An address that is never read, only there to be overwritten: both pointers start non-null,
    // so the null afterwards must come from GetPropDesc.
    const CiMoxelPropDesc* a = reinterpret_cast<const CiMoxelPropDesc*>(1);
    const CiMoxelPropDesc* b = a;
    agent.GetPropDesc(&a, &b);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    agent.GetLinkInfo(links, nullptr, nullptr, nullptr); // nothing to do
    CString text(L"old");
    // Both outputs start with content, so finding them empty shows that the base clears them and
    // does not merely leave them alone.
    rows.append(IRb(L"key"));
    agent.GetLinkInfo(links, nullptr, &text, &rows);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(rows.count(), 0);

    // From here to Remove, message boxes are recorded instead of shown, so the text and flags of
    // the one that OnFileLinkProperties raises can be checked.
    KvModal::Install();
    EXPECT_TRUE(agent.OnFileLinkProperties(L"C:\\d.tst", nullptr, nullptr));
    ASSERT_EQ(KvModal::GetCount(), 1);
    EXPECT_EQ(KvModal::GetRecord(0).text, CString(L"C:\\d.tst\n\nSupported by TestAgent - TestAgent Description agent."));
    // The mask drops the button and other bits of the flags and leaves only the icon.
    EXPECT_EQ(KvModal::GetRecord(0).flags & MB_ICONMASK, (UINT)MB_ICONINFORMATION);
    KvModal::Remove();

    CString ulk = CiMoxelAgent::GetManager()->GetAgentUlkPath();
    EXPECT_EQ(ulk.Right(7), CString(L"\\Agent\\"));
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The folder is derived from the running program's own path and not from the current
    // directory. An agent's support folder is then its name below it, with a closing backslash.
    EXPECT_EQ(ulk, fngetpbe(self, FN_FOLDER) + L"Agent\\");
    EXPECT_EQ(agent.GetSupportPath(), ulk + L"TestAgent\\");
    EXPECT_EQ(CiMoxelAgent::GetManager(), CiMoxelAgent::GetManager());
}

// Records what an update handler sets.
struct RecordedUI : CCmdUI {
    // Starts at -1 so that a handler that never calls Enable cannot be mistaken for one that
    // disables.
    int enabled = -1;
    void Enable(BOOL on) override { enabled = on ? 1 : 0; }
};

TEST(Agent, BaseUpdateHandlersEnableWritesOnly)
{
    TestAgent agent;
    struct Case {
        const char* what;
        // The handlers differ in their parameters, so each is wrapped in a lambda without
        // captures, which converts to this one pointer type.
        void (*update)(CiMoxelAgent&, CCmdUI*);
        int enabled;
    } cases[] = {
        {"write", [](CiMoxelAgent& a, CCmdUI* ui) { a.OnUpdateDataWrite(ui, CiMoxelAgent::eUpdate); }, 1},
        {"preview", [](CiMoxelAgent& a, CCmdUI* ui) { a.OnUpdateDataWrite(ui, CiMoxelAgent::ePreview); }, 1},
        {"patch", [](CiMoxelAgent& a, CCmdUI* ui) { a.OnUpdateDataWrite(ui, CiMoxelAgent::eChangeScript); }, 1},
        {"not editable", [](CiMoxelAgent& a, CCmdUI* ui) { a.OnUpdateUINEA(ui); }, 0},
        {"insert row", [](CiMoxelAgent& a, CCmdUI* ui) { a.OnUpdateRowInsertNew(ui); }, 0},
    };
    for (const Case& c : cases) {
        // A fresh recorder for each case, so no answer carries over from the one before.
        RecordedUI ui;
        c.update(agent, &ui);
        EXPECT_EQ(ui.enabled, c.enabled) << c.what;
    }
}

// The vtable slot of a virtual member function (the ABI stores 1 + its byte offset); -1 otherwise.
template <typename M>
long slotOf(M member)
{
    // Under this ABI a pointer to a member function is two words, the function or slot followed by
    // an adjustment of this. Another representation stops the build here instead of giving wrong
    // slots.
    static_assert(sizeof(M) == 2 * sizeof(void*));
    uintptr_t words[2];
    memcpy(words, &member, sizeof words);
    // An odd first word marks a virtual function: with 8-byte pointers, 17 means byte offset 16
    // and so slot 2. A plain function stores its address there, which is even, and gives -1.
    return (words[0] & 1) ? long((words[0] - 1) / sizeof(void*)) : -1;
}

// The first virtual a class derived from the command target adds.
struct FirstAfterCmdTarget : CCmdTarget {
    // Its slot equals the number of entries the command target's own table takes up, so the
    // agent's slots can be checked without writing that number down.
    virtual void first() {}
};

// Agent modules and the program are built apart from the library: they rely on the slot order of
// the agent's operations and on where the data members and the manager's table lie.
TEST(Agent, LayoutThatModulesRelyOn)
{
    using A = CiMoxelAgent;
    // The order of this list is the contract: entry i must lie at slot first + i. A virtual
    // inserted, removed or moved in the agent shifts the ones after it, and modules built earlier
    // would then call the wrong operation. The casts pick one DataWrite overload each.
    const long slots[] = {
        slotOf(&A::GetName),
        slotOf(&A::GetDescription),
        slotOf(&A::GetPropDesc),
        slotOf(&A::GetFileFilter),
        slotOf(&A::OnFileLinkProperties),
        slotOf(&A::DataCreate),
        slotOf(&A::NewDocument),
        slotOf(&A::DataLoad),
        slotOf(static_cast<bool (A::*)(CDocument*, IRbl*, IRbl*, IRbl*, CStringArray*)>(&A::DataWrite)),
        slotOf(static_cast<bool (A::*)(CDocument*, IRbl*, IRbl*, IRbl*, IRbl*, IRbl*, IRbl*, IRbl*)>(&A::DataWrite)),
        slotOf(static_cast<bool (A::*)(CDocument*, IRbl*, IRbl*, IRbl*)>(&A::DataWrite)),
        slotOf(&A::DataAudit),
        slotOf(&A::DataHandles),
        slotOf(&A::DataInsert),
        slotOf(&A::OnModifyColumns),
        slotOf(&A::ApplyColumnsToLink),
        slotOf(&A::OnDataLinkProperties),
        slotOf(&A::GetLinkInfo),
        slotOf(&A::Automation),
        slotOf(&A::CreateDataWindow),
        slotOf(&A::OnUpdateDataWrite),
        slotOf(&A::OnUpdateUINEA),
        slotOf(&A::OnUpdateRowInsertNew),
        slotOf(&A::Initialize),
    };
    long first = slotOf(&FirstAfterCmdTarget::first);
    // A result of -1 would mean that the probe was not read as virtual, and the comparisons below
    // would start from a wrong base.
    ASSERT_GT(first, 0);
    for (size_t i = 0; i < std::size(slots); ++i)
        EXPECT_EQ(slots[i], first + long(i)) << "operation " << i + 1;

    TestAgent agent;
    // Offsets are measured from the agent part of the object, which is what a module sees through
    // a base pointer.
    const char* base = reinterpret_cast<const char*>(static_cast<A*>(&agent));
    const void* members[] = {&agent.m_pGridClass, &agent.m_hModule, &agent.m_hDataWindow};
    // The three pointers follow the command target without a gap: with 8-byte pointers m_hModule
    // lies 8 bytes after m_pGridClass.
    for (size_t i = 0; i < std::size(members); ++i)
        EXPECT_EQ(static_cast<const char*>(members[i]) - base, ptrdiff_t(sizeof(CCmdTarget) + i * sizeof(void*))) << i;
    // The size leaves no room for a further data member, so adding one fails here even if it is
    // put last.
    EXPECT_EQ(sizeof(A), sizeof(CCmdTarget) + 3 * sizeof(void*));

    // The manager: its vtable pointer, then the default target and the fourteen callbacks.
    CiMoxelAgentManager m;
    const void* table[] = {&m.m_pDefaultCmdTarget, &m.m_pfnResults, &m.m_pfnCommand, &m.m_pfnNewDocumentFile,
                           &m.m_pfnNewDocumentLink, &m.m_pfnNewDocumentGrid, &m.m_pfnNewTextDocument,
                           &m.m_pfnGetDocumentData, &m.m_pfnSaveData, &m.m_pfnReadData, &m.m_pfnGetActiveDocument,
                           &m.m_pfnFindDocument, &m.m_pfnGetGridCtrl, &m.m_pfnReleaseLater,
                           &m.m_pfnAddToRecentFileList};
    // Member i lies i + 1 words in, the first word being the vtable pointer. With 8-byte pointers
    // the default target is at 8 and m_pfnResults at 16.
    for (size_t i = 0; i < std::size(table); ++i) {
        EXPECT_EQ(static_cast<const char*>(table[i]) - reinterpret_cast<const char*>(&m),
                  ptrdiff_t((i + 1) * sizeof(void*))) << "member " << i + 1;
        // Reads the member as a plain pointer whatever its function type is; a new manager must
        // hold null in each one.
        EXPECT_EQ(*static_cast<void* const*>(table[i]), nullptr) << "member " << i + 1;
    }
    // Fifteen members and the vtable pointer make sixteen words, so nothing may be added after the
    // last callback either.
    EXPECT_EQ(sizeof(CiMoxelAgentManager), (std::size(table) + 1) * sizeof(void*));
}

// A program folder ...\bin\_korvane.Release\ (any case) gives the support folder ...\bin\Agent\<name>\.
// The test starts a copy of this program from such a folder; the copy writes its answer to the file
// the variable names.
TEST(Agent, SupportPathLeavesOutTheReleaseFolder)
{
    const wchar_t* variable = L"KVTEST_SUPPORT_PATH_OUT";
    wchar_t out[MAX_PATH] = {};
    DWORD n = GetEnvironmentVariableW(variable, out, MAX_PATH);
    // The variable is set only in the copy that the second half of this test starts. A return of 0
    // means it is unset, and one of MAX_PATH or more means it did not fit the buffer; both take
    // the parent's path.
    if (n > 0 && n < MAX_PATH) {
        TestAgent agent;
        CString path = agent.GetSupportPath();
        // The path is written as raw UTF-16 without a terminator, and the parent divides the byte
        // count by the size of a character to get the length back.
        ASSERT_TRUE(kvtest::writeFileBytes(out, std::string(reinterpret_cast<const char*>(path.GetString()),
                                                            path.GetLength() * sizeof(wchar_t))));
        return;
    }

    kvtest::TempFolder dir;
    std::wstring bin = dir / L"bin\\", release = bin + L"_KORVANE.release\\";
    // CreateDirectoryW makes one level at a time, so bin has to exist before the folder inside it.
    ASSERT_TRUE(CreateDirectoryW(bin.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(release.c_str(), nullptr));
    wchar_t self[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring copy = release + L"helpers_test.exe", answer = dir / L"support.bin";
    ASSERT_TRUE(CopyFileW(self, copy.c_str(), FALSE));
    // The child inherits the environment, so the variable must be set before it starts.
    ASSERT_TRUE(SetEnvironmentVariableW(variable, answer.c_str()));
    std::string log;
    // The filter limits the copy to this very test, where the variable sends it into the branch
    // above. Without the variable it would go on to start copies of itself.
    int code = kvtest::runProgram(L"\"" + copy + L"\" --gtest_filter=Agent.SupportPathLeavesOutTheReleaseFolder", &log,
                                  true);
    // Removed as soon as the child is done, so that another pass of this test in the same process
    // acts as the parent again.
    SetEnvironmentVariableW(variable, nullptr);
    EXPECT_EQ(code, 0) << log;
    std::wstring expected = bin + L"Agent\\TestAgent\\";
    std::string bytes = kvtest::readFileBytes(answer);
    std::wstring got(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    EXPECT_EQ(got, expected) << log;
}

TEST(Agent, EmptyTableAnswersNothing)
{
    EmptyTable table;
    CiMoxelAgentManager* m = CiMoxelAgent::GetManager();
    IRb header;
    IRbl links, rows, columns;
    // Operations without a result simply return when no callback is set; those below answer false
    // or null.
    m->Results(L"x", true, true, true, true, true);
    m->AddToRecentFileList(L"x", false, nullptr, nullptr);
    EXPECT_FALSE(m->Command(nullptr));
    EXPECT_FALSE(m->Command(L"Grid.Cell(1, 1) = 2"));
    EXPECT_EQ(m->NewDocumentFile(nullptr, L"a", L"b", L"c"), nullptr);
    EXPECT_EQ(m->NewDocumentLink(nullptr, header, L"p", L"t"), nullptr);
    EXPECT_EQ(m->NewDocumentGrid(nullptr, &rows, &columns, header, L"t"), nullptr);
    // With a callback set, NewTextDocument raises a state flag for the length of the call. Without
    // one the state has to come out unchanged.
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
    // The target is a local of this test. The reset in EmptyTable's destructor keeps the manager
    // from holding on to it afterwards.
    m->SetDefaultCmdTarget(&target); // no main window yet
    EXPECT_EQ(m->GetDefaultCmdTarget(), nullptr);
}

// The callbacks are plain function pointers, so their lambdas cannot capture and have to record
// what they receive in a global.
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
    // Forgets earlier calls, so the count of 1 below stands for this test alone.
    g_calls = Calls();
    CiMoxelAgentManager* m = CiMoxelAgent::GetManager();
    m->m_pfnResults = [](const wchar_t* text, bool s, bool b, bool p, bool e, bool l) {
        g_calls.text = text;
        ++g_calls.results;
        bool f[5] = {s, b, p, e, l};
        memcpy(g_calls.flags, f, sizeof f);
    };
    // True for a null line only, an answer that an empty table never gives. It also shows that
    // null is passed on to the callback and not stopped by the manager.
    m->m_pfnCommand = [](const wchar_t* line) { return line == nullptr; };
    m->m_pfnNewTextDocument = [](const wchar_t*, const CStringArray*, const wchar_t*) -> CDocument* {
        // Taken inside the callback, the only moment at which the flag for agent documents can be
        // seen set; after the call it must be gone again.
        g_calls.stateDuringText = CiMoxelState::m_fState;
        // A made-up address, only compared and never dereferenced. A different one is used for
        // FindDocument, so the two callbacks cannot be confused.
        return reinterpret_cast<CDocument*>(8);
    };
    m->m_pfnReadData = [](const wchar_t* path, IRbl*, IRbl*, IRbl*, IRb*) {
        g_calls.readPath = path;
        return true;
    };
    m->m_pfnFindDocument = [](const CString& name, int mode) -> CDocument* {
        return name == L"doc" && mode == 2 ? reinterpret_cast<CDocument*>(16) : nullptr;
    };
    // The flags are mixed, so passing them on in a wrong order shows wherever a set and an unset
    // one change places.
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
    // Copying and assigning carry the callbacks over. EmptyTable depends on the assignment to put
    // an empty table in place.
    CiMoxelAgentManager copy(*m);
    EXPECT_EQ(copy.m_pfnResults, m->m_pfnResults);
    CiMoxelAgentManager assigned;
    assigned = *m;
    EXPECT_EQ(assigned.m_pfnFindDocument, m->m_pfnFindDocument);
    EXPECT_EQ(assigned.m_pfnNewTextDocument, m->m_pfnNewTextDocument);
}

TEST(Engine, ClearKeepsWhatItIsAskedTo)
{
    // The engine's state is static and may hold values from earlier tests, so the widest reset
    // comes first.
    CiMoxelEngine::Clear(false, false, true);
    CiMoxelEngine::m_sCommandFile = L"C:\\x.dwg";
    CiMoxelEngine::m_iPatchFlag = 5;
    // Sets two marks, m_bCancelled and m_bTaskCancelled, which the calls below clear at different
    // times.
    CiMoxelEngine::Cancel();
    CiMoxelEngine::m_sDelayedErrorMessage = L"later";
    CiMoxelEngine::m_bLoggingMessages = true;
    CiDxRepo::m_sdxfolder = L"C:\\DX\\plan\\";
    CiDxRepo::m_nIDhsdwg = 7;
    CiDxRepo::m_shdwg = L"0a1b";
    // With the first argument true the command file and the cancelled mark survive, while the
    // delayed message goes.
    CiMoxelEngine::Clear(true, false, false);
    EXPECT_EQ(CiMoxelEngine::m_sCommandFile, CString(L"C:\\x.dwg"));
    // The repository layout forgets its working folder and handle seeds, and keeps its hashes.
    EXPECT_TRUE(CiDxRepo::m_sdxfolder.IsEmpty());
    EXPECT_EQ(CiDxRepo::m_nIDhsdwg, 0u);
    EXPECT_EQ(CiDxRepo::m_shdwg, CString(L"0a1b"));
    CiDxRepo::clear(true);
    EXPECT_TRUE(CiMoxelEngine::m_bCancelled);
    EXPECT_TRUE(CiMoxelEngine::m_sDelayedErrorMessage.IsEmpty());
    // Now the command file, the patch flag and the cancelled mark go too. The task's own cancelled
    // mark and the logging switch last until the third argument is true.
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
    // The form is year-month-day, as in "2001-07-15", where Mid(5, 2) gives "07" and so 7.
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
    // A code that is not in the table gives an empty text, but a missing table gives null, so
    // callers have to tell the two apart.
    EXPECT_STREQ(CiMoxelPropDesc::Desc(Moxel::apdColumn, 1000), L"");
    EXPECT_EQ(CiMoxelPropDesc::Desc(nullptr, 97), nullptr);
    const CiMoxelPropDesc updateKeys[] = {{1, L"PrimaryKey", 0}, {8, L"Bookmark", 0}, {2, L"Unique Column", 0},
                                          {4, L"Unique Index", 0}, {16, L"Row Number", 0}, {0, nullptr, 0}};
    // With the last argument true the number is taken as bits. 6 is 4 + 2: codes 1 and 8 share no
    // bit with it, and 2 is the first in table order that does, so "Unique Column" wins over
    // "Unique Index".
    EXPECT_STREQ(CiMoxelPropDesc::Desc(updateKeys, 6, true), L"Unique Column");
    EXPECT_EQ(CiMoxelPropDesc::Key(Moxel::apdGrid, L"rOW HEIGHT"), 72);
    // Names are found with case ignored. 0 stands for not found, which works because code 0 only
    // ends a table and never names an entry.
    EXPECT_EQ(CiMoxelPropDesc::Key(Moxel::apdGrid, L"none"), 0);
    EXPECT_EQ(CiMoxelPropDesc::Flag(Moxel::apdColumn, 98), 2);
    EXPECT_EQ(CiMoxelPropDesc::Flag(Moxel::apdColumn, 415), 8);
    EXPECT_EQ(CiMoxelPropDesc::Flag(Moxel::apdColumn, 6), 0);
    int n = 0;
    // A table carries no length; its end is the entry with code 0.
    while (Moxel::apdColumn[n].m_nCode)
        ++n;
    EXPECT_EQ(n, 38);

    EXPECT_EQ(gMoxelFormulaInfoType(L"Cell"), 3);
    // Unlike the property names above, formula names are case-sensitive. An unknown name gives -1,
    // an unknown number null.
    EXPECT_EQ(gMoxelFormulaInfoType(L"cell"), -1);
    EXPECT_STREQ(gMoxelFormulaInfoType(3), L"Cell");
    EXPECT_EQ(gMoxelFormulaInfoType(7), nullptr);
    EXPECT_EQ(gMoxelFormulaInfoReservedType(L"'$Column"), 2);
    // Text that matches none of the reserved names gives 4, a number that has no name of its own,
    // so the way back from 4 is null.
    EXPECT_EQ(gMoxelFormulaInfoReservedType(L"x = 1"), 4);
    EXPECT_STREQ(gMoxelFormulaInfoReservedType(1), L"'$Global");
    EXPECT_EQ(gMoxelFormulaInfoReservedType(4), nullptr);
    CString font = gMoxelFontFH();
    EXPECT_EQ(font.Left(9), CString(L"Consolas,"));
}

} // namespace
