// Data read and written through the agent: grids made new through the agent from every shared
// sample and from drawing versions, reloads (replace, unchanged, joined, refused), writes of every
// kind with the statements they record, the patch text between two versions, a patch merged into a
// "-merged" grid against the engine's own merge, and the audit and id reports.
#include <gtest/gtest.h>

#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "DataTestAgent.h"
#include "EditDoc.h"
#include "FolderNames.h"
#include "GridCells.h"
#include "GridCompare.h"
#include "GridDocFixture.h"
#include "QSAppServices.h"
#include "SwitchAgent.h"
#include "ifu.h"

#include <map>

using griddoc::Grid;

namespace {

std::wstring versions()
{
    return kvtest::binFolder() + L"..\\tests\\griddoc-versions\\plan\\";
}

// Documents the grid finds open by name, and the one it last activated.
struct OpenDocuments : CQSAppServices {
    OpenDocuments() { m_pPrevious = Install(this); }
    ~OpenDocuments() override { Install(m_pPrevious); }
    CiMoxelDoc* FindOpenDocument(const wchar_t* name, int) override
    {
        auto found = m_docs.find(name);
        return found == m_docs.end() ? nullptr : found->second;
    }
    bool ActivateDocument(CiMoxelDoc* doc, bool) override
    {
        m_pActivated = doc;
        return true;
    }
    std::map<std::wstring, CiMoxelDoc*> m_docs;
    CiMoxelDoc* m_pActivated = nullptr;
    CQSAppServices* m_pPrevious;
};

// The test agent loaded as "DataTestAgent", statements recorded and text documents caught.
struct Linked {
    Linked() : site(&agent, L"DataTestAgent")
    {
        agent.m_pDoc = &g.doc;
        texts().clear();
        CiMoxelAgentManager* manager = CiMoxelAgent::GetManager();
        manager->m_pfnNewTextDocument = [](const wchar_t* type, const CStringArray* lines, const wchar_t* title) {
            std::vector<CString> copy;
            for (INT_PTR i = 0; i < lines->GetSize(); ++i)
                copy.push_back(lines->GetAt(i));
            texts().push_back({CString(title) + L"." + type, copy});
            static CDocument made;
            return &made;
        };
        CiMoxelEngine::m_sCommandFile.Empty();
    }
    ~Linked() { CiMoxelEngine::m_sCommandFile.Empty(); }

    // A new grid made through the agent from the drawing, as File New of a linked grid makes it.
    bool open(const std::wstring& path, const wchar_t* title = L"plan.dxg")
    {
        const IRb connector(3, L"DataTestAgent", 0);
        const IRb link = DxfFileAgent::linkFor(path.c_str()).getat(0);
        CQSAppServices::NewRequest& request = CQSAppServices::Get()->Request();
        request.pConnectorProperties = &connector;
        request.pLinkProperties = &link;
        request.strTitle = title;
        const bool made = g.doc.InitNewFromAgent() && static_cast<CDocument&>(g.doc).OnNewDocument();
        CQSAppServices::Get()->ResetNewRequest();
        return made;
    }

    static std::vector<std::wstring>& recorded() { return griddoc::Recorder::lines; }
    static bool& js() { return griddoc::Recorder::js; }
    static std::vector<std::pair<CString, std::vector<CString>>>& texts()
    {
        static std::vector<std::pair<CString, std::vector<CString>>> made;
        return made;
    }

    DataTestAgent agent;
    Grid g; // after the agent: its message capture installs the manager table the test then fills
    OneAgentSite site;
    griddoc::Recorder recorder;
};

} // namespace

// ---- Grids made through the agent -------------------------------------------------------------------

TEST(GridData, EverySampleOpensThroughTheAgentAndSavesAndLoadsBackEqual)
{
    kvtest::TempFolder temp;
    int compared = 0;
    for (const std::wstring& file : griddoc::sampleDrawings()) {
        SCOPED_TRACE(static_cast<const char*>(CW2A(file.c_str(), CP_UTF8)));
        Linked l; // first: what the reader reports is captured
        IRbl rows, columns;
        if (!DxfFileAgent::readDxf(file.c_str(), nullptr, &rows, &columns))
            continue; // the reader's own tests say which samples make no grid
        ASSERT_TRUE(l.open(file)) << l.g.messages.allUtf8();
        EXPECT_EQ(l.agent.m_nLoads, 1);
        EXPECT_TRUE(l.agent.m_bCellsReadable) << "cells were readable while the agent held the lists";
        EXPECT_EQ(kvtest::firstDifference(l.g.doc.m_rows, rows), "");
        ASSERT_TRUE(l.g.doc.OnSaveDocument((temp / L"sample.dxg").c_str()));
        Grid back(L".dxg");
        ASSERT_TRUE(back.doc.OnOpenDocument((temp / L"sample.dxg").c_str()));
        EXPECT_EQ(kvtest::firstDifference(back.doc.m_rows, l.g.doc.m_rows), "");
        EXPECT_EQ(kvtest::firstDifference(back.doc.m_columns, l.g.doc.m_columns), "");
        EXPECT_EQ(kvtest::firstDifference(back.doc.m_links, l.g.doc.m_links), "");
        ++compared;
    }
    EXPECT_GE(compared, 25);
}

TEST(GridData, TheEnginesSwitchMakesALinkedGridWithoutLoading)
{
    Linked l;
    CiMoxelEngine::m_bNoAgentDataLoad = true;
    const bool made = l.open(versions() + L"A.dxf");
    CiMoxelEngine::m_bNoAgentDataLoad = false;
    ASSERT_TRUE(made);
    EXPECT_EQ(l.agent.m_nLoads, 0);
    EXPECT_EQ(l.g.doc.m_pAgent, &l.agent);
}

// ---- Reloads ---------------------------------------------------------------------------------------------

TEST(GridData, AReloadOfTheSameRowsChangesNothing)
{
    Linked l;
    ASSERT_TRUE(l.open(versions() + L"A.dxf"));
    l.g.doc.SetModifiedFlag(FALSE);
    IRbl before;
    before.copy(l.g.doc.m_rows);
    for (const unsigned flags : {0u, 0x10010u, 0x100u}) {
        SCOPED_TRACE(flags);
        bool changed = true;
        EXPECT_TRUE(l.g.doc.DataLoad(flags, &changed)) << l.g.messages.allUtf8();
        EXPECT_FALSE(changed);
        EXPECT_TRUE(l.g.messages.has(L"Grid document unchanged."));
        EXPECT_FALSE(l.g.doc.IsModified());
        EXPECT_EQ(kvtest::firstDifference(l.g.doc.m_rows, before), "");
    }
    VARIANT none;
    VariantInit(&none);
    EXPECT_FALSE(l.g.doc.DataRead(none)); // succeeded, changed nothing
}

TEST(GridData, ReloadBringsTheLinkedDrawingsChanges)
{
    // The link now names the moved version: Reload All takes it whole, Reload joins it by key.
    for (const unsigned flags : {0x20000u, 0u}) {
        SCOPED_TRACE(flags);
        Linked l;
        ASSERT_TRUE(l.open(versions() + L"A.dxf"));
        IRbl expected, expectedColumns;
        ASSERT_TRUE(DxfFileAgent::readDxf((versions() + L"move.dxf").c_str(), nullptr, &expected, &expectedColumns));
        l.g.doc.m_links.copy(DxfFileAgent::linkFor((versions() + L"move.dxf").c_str()));
        l.g.doc.SetModifiedFlag(FALSE);
        bool changed = false;
        ASSERT_TRUE(l.g.doc.DataLoad(flags, &changed)) << l.g.messages.allUtf8();
        EXPECT_TRUE(changed) << l.g.messages.allUtf8();
        EXPECT_TRUE(l.g.doc.IsModified());
        EXPECT_EQ(kvtest::firstDifference(l.g.doc.m_rows, expected), "");
    }
}

// A filter kept the LINE rows only; Reload brings the others back where the drawing has them (the
// HEADER section first), not after the kept rows, so that the grid can be written again.
TEST(GridData, AReloadAfterAFilterPutsTheDrawingsRowsBackInItsOrder)
{
    Linked l;
    ASSERT_TRUE(l.open(versions() + L"A.dxf"));
    IRbl expected;
    expected.copy(l.g.doc.m_rows);
    int type = -1;
    for (int i = 0; i < l.g.doc.m_columns.count() && type < 0; ++i)
        if (rbstring(rbfind(l.g.doc.m_columns.getatk(i).m_rb, 1)) == L"5020")
            type = i;
    ASSERT_GE(type, 0);
    for (int i = l.g.doc.m_rows.count() - 1; i >= 0; --i) {
        if (rbstring(rbfindnth(l.g.doc.m_rows.getatk(i).m_rb, static_cast<unsigned>(type), true)) != L"LINE") {
            ASSERT_TRUE(l.g.doc.m_rows.delat(i));
        }
    }
    ASSERT_GT(l.g.doc.m_rows.count(), 0);
    ASSERT_LT(l.g.doc.m_rows.count(), expected.count());

    bool changed = false;
    ASSERT_TRUE(l.g.doc.DataLoad(0, &changed)) << l.g.messages.allUtf8();
    EXPECT_TRUE(changed);
    EXPECT_EQ(kvtest::firstDifference(l.g.doc.m_rows, expected), "");
    CiMoxelDwgEngine::clearIDs();
    EXPECT_TRUE(CiMoxelDwgEngine::dxg_header(&l.g.doc.m_rows, &l.g.doc.m_columns, &l.g.doc.m_links, true))
        << l.g.messages.allUtf8();
    CiMoxelDwgEngine::clearIDs();
}

TEST(GridData, AGridWithoutColumnsTakesTheIncomingDataWhole)
{
    Linked l;
    ASSERT_TRUE(l.open(versions() + L"A.dxf"));
    IRbl expected;
    expected.copy(l.g.doc.m_rows);
    l.g.doc.m_rows.empty();
    l.g.doc.m_columns.empty();
    bool changed = false;
    EXPECT_TRUE(l.g.doc.DataLoad(0x100, &changed)) << l.g.messages.allUtf8();
    EXPECT_TRUE(changed);
    EXPECT_EQ(kvtest::firstDifference(l.g.doc.m_rows, expected), "");
}

TEST(GridData, RefusedReadsLeaveTheGridAsItWas)
{
    {
        Grid g;
        g.fill({L"A"}, {{L"a"}});
        EXPECT_FALSE(g.doc.DataLoad(0, nullptr));
        EXPECT_TRUE(g.messages.has(L"An Agent is required to Load Data."));
        EXPECT_FALSE(g.doc.ConfirmRead());
    }
    // A drawing that cannot be read: the agent's failure is reported, nothing changes.
    Linked l;
    ASSERT_TRUE(l.open(versions() + L"A.dxf"));
    IRbl before;
    before.copy(l.g.doc.m_rows);
    l.g.doc.m_links.copy(DxfFileAgent::linkFor((versions() + L"missing.dxf").c_str()));
    l.recorded().clear();
    bool changed = true;
    EXPECT_FALSE(l.g.doc.DataLoad(0x20000, &changed));
    EXPECT_FALSE(changed);
    EXPECT_TRUE(l.g.doc.m_bAgentCalls);
    EXPECT_EQ(kvtest::firstDifference(l.g.doc.m_rows, before), "");
    EXPECT_TRUE(l.recorded().empty());
}

TEST(GridData, ReloadCommandsRecordTheirStatements)
{
    struct Case {
        UINT id;
        bool js;
        const wchar_t* statement;
    };
    const Case cases[] = {
        {CiMoxelGridDoc::idReload, false, L"Grid.DataRead"},
        {CiMoxelGridDoc::idReloadAll, false, L"Grid.DataRead &h20000 'All"},
        {CiMoxelGridDoc::idReloadAll, true, L"Grid.DataRead(0x20000); //All"},
        {CiMoxelGridDoc::idReloadRows, false, L"Grid.DataRead &h10010 'Rows"},
        {CiMoxelGridDoc::idReloadUpdate, true, L"Grid.DataRead(0x100); //Update"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Linked l;
        Linked::js() = c.js;
        ASSERT_TRUE(l.open(versions() + L"A.dxf"));
        l.recorded().clear();
        EXPECT_TRUE(l.g.doc.OnReloadCommand(c.id));
        ASSERT_EQ(l.recorded().size(), 1u) << l.g.messages.allUtf8();
        EXPECT_EQ(l.recorded()[0], c.statement);
    }
    Linked::js() = false;
}

TEST(GridData, ReloadAsksBeforeUnsavedChangesAndNeedsAKey)
{
    Linked l;
    ASSERT_TRUE(l.open(versions() + L"A.dxf"));
    // Unsaved changes: the user is asked, and No reads nothing.
    l.g.doc.SetModifiedFlag(TRUE);
    KvModal::ClearRecords();
    KvModal::Push(IDNO);
    EXPECT_TRUE(l.g.doc.OnReloadCommand(CiMoxelGridDoc::idReloadAll));
    ASSERT_EQ(KvModal::GetCount(), 1);
    EXPECT_EQ(KvModal::GetRecord(0).caption, L"Confirm Read");
    EXPECT_EQ(l.agent.m_nLoads, 1);
    // Automation is never asked.
    {
        CQSAutomationCall automation;
        EXPECT_TRUE(l.g.doc.ConfirmRead());
    }
    EXPECT_EQ(KvModal::GetCount(), 1);

    // Without a key column Reload reads nothing; Reload All still works.
    l.g.doc.SetModifiedFlag(FALSE);
    l.g.fill({L"A", L"B"}, {{L"a", L"b"}});
    EXPECT_TRUE(l.g.doc.OnReloadCommand(CiMoxelGridDoc::idReload));
    EXPECT_TRUE(l.g.messages.has(L"No KEYCOLUMN"));
    EXPECT_EQ(l.agent.m_nLoads, 1);
    l.g.doc.SetModifiedFlag(FALSE);
    EXPECT_TRUE(l.g.doc.OnReloadCommand(CiMoxelGridDoc::idReloadAll));
    EXPECT_EQ(l.agent.m_nLoads, 2);
    EXPECT_GT(l.g.doc.m_rows.count(), 1);
}

TEST(GridData, AColumnWithoutIncomingDataIsNamedAndKeepsItsValues)
{
    Linked l;
    ASSERT_TRUE(l.open(versions() + L"A.dxf"));
    ASSERT_TRUE(l.g.doc.InsertColumnAt(-1));
    const int last = l.g.doc.m_columns.count() - 1;
    l.g.doc.m_columns.setat(last, IRb(CiMoxelGridDoc::colIndex, last, CiMoxelGridDoc::colLabel, L"Note",
                                      CiMoxelGridDoc::colName, L"remark", 5, L"remark", 70, 130, 0));
    ASSERT_TRUE(l.g.doc.SendSetCell(IRb(L"kept"), l.g.doc.GetVisibleColumnIndex(last), 0));
    l.g.doc.m_links.copy(DxfFileAgent::linkFor((versions() + L"move.dxf").c_str()));
    bool changed = false;
    ASSERT_TRUE(l.g.doc.DataLoad(0, &changed)) << l.g.messages.allUtf8();
    EXPECT_TRUE(changed);
    EXPECT_TRUE(l.g.messages.has(L"Some existing data columns do not have incoming data: Note (remark).")) << l.g.messages.allUtf8();
    EXPECT_TRUE(l.g.row(0).ends_with(L"|kept")) << static_cast<const char*>(CW2A(l.g.row(0).c_str()));
}

// ---- Writes -------------------------------------------------------------------------------------------------

TEST(GridData, WriteCommandsRecordTheKindThatRan)
{
    // Each recorded statement, run again, must write the same kind as the command did.
    for (const bool js : {false, true}) {
        for (const UINT id : {CiMoxelGridDoc::idWriteOpen, CiMoxelGridDoc::idWrite, CiMoxelGridDoc::idWriteView,
                              CiMoxelGridDoc::idWriteValidate, CiMoxelGridDoc::idWritePreview}) {
            SCOPED_TRACE(id);
            Linked l;
            Linked::js() = js;
            ASSERT_TRUE(l.open(versions() + L"A.dxf"));
            l.recorded().clear();
            EXPECT_TRUE(l.g.doc.OnWriteCommand(id));
            ASSERT_EQ(l.agent.m_kinds.size(), 1u);
            ASSERT_EQ(l.recorded().size(), 1u) << l.g.messages.allUtf8();
            const std::wstring& line = l.recorded()[0];
            const int recordedKind = _wtoi(line.c_str() + line.find_first_of(L"0123456789"));
            EXPECT_EQ(recordedKind, l.agent.m_kinds[0]) << line;
            VARIANT kind;
            kind.vt = VT_I4;
            kind.lVal = recordedKind;
            l.g.doc.DataWrite(kind);
            ASSERT_EQ(l.agent.m_kinds.size(), 2u);
            EXPECT_EQ(l.agent.m_kinds[1], l.agent.m_kinds[0]);
        }
    }
    Linked::js() = false;
}

TEST(GridData, WriteProblemsAreReportedUnderTheirHeading)
{
    struct Case {
        unsigned kind;
        bool ok;
        const wchar_t* heading;
        const wchar_t* title;
    };
    const Case cases[] = {
        {1, true, L"Write completed with issues", L"WriteWarning"},
        {6, false, L"Compare cancelled", L"CompareErrorData"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Linked l;
        ASSERT_TRUE(l.open(versions() + L"A.dxf"));
        l.agent.m_bWriteOk = c.ok;
        l.agent.m_sProblem = L"two layers share a name";
        KvModal::ClearRecords();
        EXPECT_EQ(l.g.doc.DataSave(c.kind), c.ok);
        EXPECT_TRUE(l.g.messages.hasExactly(CString(c.heading) + L": two layers share a name")) << l.g.messages.allUtf8();
        ASSERT_EQ(KvModal::GetCount(), 1);
        EXPECT_EQ(KvModal::GetRecord(0).kind, KvModal::kindTaskDialog);
        EXPECT_EQ(KvModal::GetRecord(0).caption, CString(c.title));
        EXPECT_TRUE(CiMoxelEngine::m_sDelayedErrorMessage.IsEmpty());
        EXPECT_EQ(CiMoxelEngine::m_fUpdateType, CiMoxelAgent::eUpdateNone);
    }
}

// A write run from a script that fails raises the script's error with its reason, as the window
// would have shown it: the problems reported under their heading, then what the agent printed (which
// the script's call keeps from the output pane). A write that succeeds, and a kind that writes
// nothing, raise none.
TEST(GridData, AFailedWriteFromAScriptRaisesItsReason)
{
    const struct {
        unsigned kind;
        bool ok;
        const wchar_t* problem;
        const wchar_t* printed;
        const wchar_t* error; // null: none raised
    } cases[] = {
        {1, false, L"two layers share a name", L"", L"Grid.DataWrite 1 failed: Write cancelled: two layers share a name"},
        {6, false, L"", L"Cannot open plan.dxf (13).", L"Grid.DataWrite 6 failed: Cannot open plan.dxf (13)."},
        {1, false, L"two layers share a name", L"Could not create DXF output.",
         L"Grid.DataWrite 1 failed: Write cancelled: two layers share a name\nCould not create DXF output."},
        {5, false, L"", L"", L"Grid.DataWrite 5 failed: nothing was written."},
        {1, true, L"two layers share a name", L"", nullptr},
        {0, false, L"", L"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Linked l;
        ASSERT_TRUE(l.open(versions() + L"A.dxf"));
        l.agent.m_bWriteOk = c.ok;
        l.agent.m_sProblem = c.problem;
        l.agent.m_sPrinted = c.printed;
        KvModal::ClearRecords();
        VARIANT kind;
        kind.vt = VT_I4;
        kind.lVal = static_cast<LONG>(c.kind);
        CString raised;
        bool thrown = false;
        try {
            l.g.doc.DataWrite(kind);
        } catch (COleDispatchException* e) {
            thrown = true;
            raised = e->m_strDescription;
            e->Delete();
        }
        EXPECT_EQ(thrown, c.error != nullptr) << CStringA(raised).GetString();
        if (c.error) {
            EXPECT_EQ(CStringA(raised), CStringA(c.error));
        }
        EXPECT_EQ(KvModal::GetCount(), 0) << "a script's write shows no dialog";
    }
}

TEST(GridData, ASilencedHeadingShowsNoDialogOthersStillDo)
{
    // The heading's setting off while the test runs.
    struct Silenced {
        Silenced() { AfxGetApp()->WriteProfileInt(L"Confirmation", kEntry, 0); }
        ~Silenced() { AfxGetApp()->WriteProfileInt(L"Confirmation", kEntry, 1); }
        const wchar_t* kEntry = L"ErrorDataWriteWrite completed with issues";
    };
    ASSERT_NE(AfxGetApp(), nullptr);
    Silenced silenced;
    Linked l;
    ASSERT_TRUE(l.open(versions() + L"A.dxf"));
    l.agent.m_sProblem = L"two layers share a name";
    KvModal::ClearRecords();
    EXPECT_TRUE(l.g.doc.DataSave(CiMoxelAgent::eUpdate));
    EXPECT_EQ(KvModal::GetCount(), 0);
    EXPECT_TRUE(l.g.messages.has(L"Write completed with issues: two layers share a name"));
    l.agent.m_bWriteOk = false;
    EXPECT_FALSE(l.g.doc.DataSave(CiMoxelAgent::eUpdate));
    EXPECT_EQ(KvModal::GetCount(), 1); // "Write cancelled" is still shown
}

TEST(GridData, APreviewWithoutDifferencesOpensNoDocument)
{
    Linked l;
    OpenDocuments open;
    ASSERT_TRUE(l.open(versions() + L"A.dxf"));
    EXPECT_TRUE(l.g.doc.DataSave(CiMoxelAgent::ePreview));
    EXPECT_TRUE(l.g.messages.has(L"Preview: 0 Updates, 0 Appends, 0 Deletes."));
    EXPECT_TRUE(l.g.messages.has(L"Write Preview: No differences detected."));
    EXPECT_EQ(open.m_pActivated, nullptr);

    // Only appends: the open "-append" grid takes them and is activated.
    Grid append;
    append.doc.SetTitle(L"plan-append.kvg");
    open.m_docs[L"plan-append.kvg"] = &append.doc;
    l.agent.m_nPreview[1] = 2;
    EXPECT_TRUE(l.g.doc.DataSave(CiMoxelAgent::ePreview));
    EXPECT_EQ(append.doc.m_rows.count(), 2);
    EXPECT_FALSE(append.doc.IsModified());
    EXPECT_EQ(open.m_pActivated, &append.doc);
}

TEST(GridData, ComparingTwoVersionsGivesTheEnginesPatch)
{
    for (const wchar_t* version : {L"move.dxf", L"add.dxf", L"delete.dxf", L"layer.dxf"}) {
        SCOPED_TRACE(static_cast<const char*>(CW2A(version)));
        const std::wstring base = versions() + L"A.dxf", drawing = versions() + version;
        IRbl baseLinks, baseRows, baseColumns, links, rows, columns;
        ASSERT_TRUE(DxfFileAgent::readDxf(base.c_str(), &baseLinks, &baseRows, &baseColumns));
        ASSERT_TRUE(DxfFileAgent::readDxf(drawing.c_str(), &links, &rows, &columns));
        CStringArray expected;
        ASSERT_TRUE(DataTestAgent::MakePatch(base.c_str(), baseRows, baseColumns, baseLinks, rows, columns, links,
                                             drawing.c_str(), &expected));

        Linked l;
        ASSERT_TRUE(l.open(drawing, L"plan.dxg"));
        CiMoxelEngine::m_sCommandFile = base.c_str();
        EXPECT_TRUE(l.g.doc.OnWriteCommand(CiMoxelGridDoc::idCompareFile));
        ASSERT_EQ(l.texts().size(), 1u) << l.g.messages.allUtf8();
        EXPECT_EQ(l.texts()[0].first, L"plan.dwp");
        const std::vector<CString>& lines = l.texts()[0].second;
        ASSERT_EQ(static_cast<INT_PTR>(lines.size()), expected.GetSize());
        for (INT_PTR i = 0; i < expected.GetSize(); ++i) {
            // The creation time may be the next second's.
            if (expected[i].Find(L"; Created with ") != 0) {
                EXPECT_EQ(lines[i], expected[i]) << "line " << i;
            }
        }
    }
    // Another agent's text is a script.
    Linked l;
    l.agent.m_sName = L"Table";
    ASSERT_TRUE(l.open(versions() + L"A.dxf"));
    EXPECT_TRUE(l.g.doc.DataSave(CiMoxelAgent::eChangeScript));
    ASSERT_EQ(l.texts().size(), 1u);
    EXPECT_EQ(l.texts()[0].first, L"plan.scr");
}

TEST(GridData, AModifiedTextDocumentOfThePatchsNameIsNotOverwritten)
{
    // Never saved, its text exists nowhere else: writing the patch over it would lose it.
    struct TestEditDoc : CiMoxelEditDoc {
        void OnFinalRelease() override {}
    };
    Linked l;
    OpenDocuments open;
    ASSERT_TRUE(l.open(versions() + L"A.dxf"));
    TestEditDoc text;
    text.SetModifiedFlag(TRUE);
    open.m_docs[L"plan.dwp"] = &text;
    EXPECT_FALSE(l.g.doc.DataSave(CiMoxelAgent::eChangeScript));
    EXPECT_TRUE(l.g.messages.has(L"plan.dwp already open.")) << l.g.messages.allUtf8();
    EXPECT_TRUE(l.agent.m_kinds.empty());
    EXPECT_TRUE(l.texts().empty());
}

// ---- Patch merge ------------------------------------------------------------------------------------------

namespace {

// The patch from A to a version, written to a file.
std::wstring writePatch(const std::wstring& folder, const wchar_t* version, CStringArray* lines)
{
    const std::wstring base = versions() + L"A.dxf", drawing = versions() + version;
    IRbl baseLinks, baseRows, baseColumns, links, rows, columns;
    if (!DxfFileAgent::readDxf(base.c_str(), &baseLinks, &baseRows, &baseColumns) ||
        !DxfFileAgent::readDxf(drawing.c_str(), &links, &rows, &columns) ||
        !DataTestAgent::MakePatch(base.c_str(), baseRows, baseColumns, baseLinks, rows, columns, links,
                                  drawing.c_str(), lines))
        return std::wstring();
    const std::wstring path = folder + L"patch.dwp";
    return ifuwritefile(path.c_str(), *lines, true) ? path : std::wstring();
}

// The summary line's value of a handseed field ("(bhs=40)") set to another.
void setSummaryValue(CStringArray& lines, const wchar_t* field, const wchar_t* value)
{
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
        const int at = lines[i].Find(L"(" + CString(field) + L"=") + 1;
        if (at <= 0)
            continue;
        int end = at + static_cast<int>(wcslen(field)) + 1;
        while (end < lines[i].GetLength() && iswxdigit(lines[i][end]))
            ++end;
        lines[i] = lines[i].Left(at) + field + L"=" + value + lines[i].Mid(end);
        return;
    }
}

} // namespace

TEST(GridData, APatchMergedIntoAGridGivesTheEnginesMerge)
{
    kvtest::TempFolder temp;
    for (const wchar_t* version : {L"move.dxf", L"add.dxf", L"delete.dxf"}) {
        SCOPED_TRACE(static_cast<const char*>(CW2A(version)));
        CStringArray patch;
        const std::wstring path = writePatch(temp / L"", version, &patch);
        ASSERT_FALSE(path.empty());
        IRbl baseLinks, baseRows, baseColumns, rows, columns, links;
        ASSERT_TRUE(DxfFileAgent::readDxf((versions() + L"A.dxf").c_str(), &baseLinks, &baseRows, &baseColumns));
        CiMoxelDwgEngine::clearData();
        ASSERT_NE(CiMoxelDwgEngine::merge(&rows, &columns, &links, patch, baseRows, baseColumns, baseLinks, nullptr), 0);
        CiMoxelDwgEngine::clearData();

        Linked l;
        OpenDocuments open;
        ASSERT_TRUE(l.open(versions() + L"A.dxf"));
        Grid merged(L".dxg");
        open.m_docs[L"plan-merged"] = &merged.doc;
        IRbl before;
        before.copy(l.g.doc.m_rows);
        CiMoxelEngine::m_sCommandFile = path.c_str();
        ASSERT_TRUE(l.g.doc.ApplyPatch()) << l.g.messages.allUtf8();
        EXPECT_TRUE(l.g.messages.has(L"Merge complete."));
        EXPECT_EQ(kvmain::gridDiff(merged.doc.m_rows, merged.doc.m_columns, rows, columns), std::vector<std::string>());
        EXPECT_EQ(kvtest::firstDifference(l.g.doc.m_rows, before), ""); // the source grid is unchanged
        EXPECT_EQ(open.m_pActivated, &merged.doc);
        EXPECT_TRUE(merged.doc.IsModified()) << "the merge result is saved nowhere yet";

        // Modified, the merged grid is not replaced.
        EXPECT_FALSE(l.g.doc.ApplyPatch());
        EXPECT_TRUE(l.g.messages.has(L"plan-merged already open."));
    }
}

// A patch (A to B) merged into a third version C goes through the conflict listing against C's own
// changes since A: the merge patch opens beside the grid with a record both changed marked, and the
// "-merged" grid is the engine's merge of that merge patch into C.
TEST(GridData, APatchMergedIntoAThirdVersionListsItsConflicts)
{
    const struct Case {
        const wchar_t* set;
        const wchar_t* mark; // a mark the merge patch must hold, or null for none
    } cases[] = {{L"same", L"; (xxx "}, {L"different", nullptr}, {L"property", L"; (^^^ "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<const char*>(CW2A(c.set)));
        kvtest::TempFolder temp;
        CStringArray patch;
        const std::wstring path = writePatch(temp / L"", (std::wstring(c.set) + L"\\B.dxf").c_str(), &patch);
        ASSERT_FALSE(path.empty());
        const std::wstring third = versions() + c.set + L"\\C.dxf";
        Grid merged(L".dxg"); // before the link: its message capture would drop the link's hooks
        Linked l;             // before the engine's calls: their questions are answered by the modal seam

        // What the engine gives for it: C's changes as the merge-base patch, the listing, the merge.
        IRbl baseLinks, baseRows, baseColumns, cLinks, cRows, cColumns, rows, columns, links;
        ASSERT_TRUE(DxfFileAgent::readDxf((versions() + L"A.dxf").c_str(), &baseLinks, &baseRows, &baseColumns));
        ASSERT_TRUE(DxfFileAgent::readDxf(third.c_str(), &cLinks, &cRows, &cColumns));
        CStringArray ours, merge;
        ASSERT_TRUE(DataTestAgent::MakePatch((versions() + L"A.dxf").c_str(), baseRows, baseColumns, baseLinks, cRows,
                                             cColumns, cLinks, third.c_str(), &ours));
        CString summary;
        bool force = false;
        ASSERT_GE(CiMoxelDwgEngine::conflicts(&merge, patch, ours, true, &force, &summary), 1);
        CiMoxelDwgEngine::clearData();
        ASSERT_NE(CiMoxelDwgEngine::merge(&rows, &columns, &links, merge, cRows, cColumns, cLinks, nullptr), 0);
        CiMoxelDwgEngine::clearData();

        OpenDocuments open;
        ASSERT_TRUE(l.open(third));
        open.m_docs[L"plan-merged"] = &merged.doc;
        CiMoxelEngine::m_sCommandFile = path.c_str();
        ASSERT_TRUE(l.g.doc.ApplyPatch()) << l.g.messages.allUtf8();
        ASSERT_EQ(l.texts().size(), 1u) << "the merge patch is shown: " << l.g.messages.allUtf8();
        EXPECT_EQ(l.texts()[0].first, L"plan-merge.dwp");
        bool marked = false, merging = false;
        for (const CString& line : l.texts()[0].second) {
            marked = marked || (c.mark && line.Find(c.mark) == 0);
            merging = merging || line.Find(L"\t(merge)") > 0;
        }
        EXPECT_EQ(marked, c.mark != nullptr);
        EXPECT_TRUE(merging) << "the merge patch names C in the merge role";
        EXPECT_EQ(kvmain::gridDiff(merged.doc.m_rows, merged.doc.m_columns, rows, columns), std::vector<std::string>());
        EXPECT_TRUE(merged.doc.IsModified());
        EXPECT_TRUE(l.g.messages.has(L"Merge complete."));
    }
}

// A patch whose header names its base on another computer: that name is never followed; the base
// beside the patch serves the conflict listing, and without one the patch merges without a listing.
TEST(GridData, APatchsNetworkBaseIsNotFollowed)
{
    for (const bool beside : {true, false}) {
        SCOPED_TRACE(beside ? "base beside the patch" : "no base beside the patch");
        kvtest::TempFolder temp;
        CStringArray patch;
        ASSERT_FALSE(writePatch(temp / L"", L"same\\B.dxf", &patch).empty());
        for (INT_PTR i = 0; i < patch.GetSize(); ++i)
            if (patch[i].Find(L"\t(base)") > 0)
                patch[i] = L"; \\\\nowhere.invalid\\plans\\A.dxf" + patch[i].Mid(patch[i].Find(L'\t'));
        const std::wstring path = temp / L"network.dwp";
        ASSERT_TRUE(ifuwritefile(path.c_str(), patch, true));
        if (beside) {
            ASSERT_TRUE(CopyFileW((versions() + L"A.dxf").c_str(), (temp / L"A.dxf").c_str(), FALSE));
        }
        Grid merged(L".dxg");
        Linked l;
        OpenDocuments open;
        ASSERT_TRUE(l.open(versions() + L"same\\C.dxf"));
        open.m_docs[L"plan-merged"] = &merged.doc;
        CiMoxelEngine::m_sCommandFile = path.c_str();
        l.g.doc.ApplyPatch();
        EXPECT_FALSE(l.g.messages.has(L"nowhere.invalid\\plans\\A.dxf.")) << "read: " << l.g.messages.allUtf8();
        EXPECT_EQ(l.g.messages.has(L"Listing the conflicts of "), beside) << l.g.messages.allUtf8();
        EXPECT_EQ(l.g.messages.has(L"without a conflict listing"), !beside) << l.g.messages.allUtf8();
    }
}

// A drawing that has no working folder yet still asks which patch to merge (beside the drawing);
// cancelling merges nothing.
TEST(GridData, MergeAsksForThePatchOfADrawingWithoutWorkingFolder)
{
    kvtest::TempFolder temp;
    ASSERT_TRUE(CopyFileW((versions() + L"A.dxf").c_str(), (temp / L"A.dxf").c_str(), FALSE));
    Linked l;
    ASSERT_TRUE(l.open(temp / L"A.dxf"));
    KvModal::Push(IDCANCEL);
    EXPECT_FALSE(l.g.doc.ApplyPatch());
    ASSERT_EQ(KvModal::GetCount(), 1) << "no file dialog: " << l.g.messages.allUtf8();
    EXPECT_EQ(KvModal::GetRecord(0).kind, KvModal::kindDialog);
    EXPECT_EQ(KvModal::GetRecord(0).text, L"CFileDialog");
    EXPECT_TRUE(CiMoxelEngine::m_sCommandFile.IsEmpty());
}

// The patch chosen in the dialog is this merge's alone: the next merge asks again.
TEST(GridData, APatchChosenInTheDialogIsAskedForAgainByTheNextMerge)
{
    kvtest::TempFolder temp;
    ASSERT_TRUE(CopyFileW((versions() + L"A.dxf").c_str(), (temp / L"A.dxf").c_str(), FALSE));
    Linked l;
    ASSERT_TRUE(l.open(temp / L"A.dxf"));
    KvModal::ClearRecords();
    KvModal::Push(IDOK);
    EXPECT_FALSE(l.g.doc.ApplyPatch()); // the dialog's "*.dwp" names no file
    EXPECT_TRUE(CiMoxelEngine::m_sCommandFile.IsEmpty());
    KvModal::Push(IDCANCEL);
    EXPECT_FALSE(l.g.doc.ApplyPatch());
    int dialogs = 0;
    for (int i = 0; i < KvModal::GetCount(); ++i)
        dialogs += KvModal::GetRecord(i).text == L"CFileDialog";
    EXPECT_EQ(dialogs, 2) << l.g.messages.allUtf8();
}

TEST(GridData, APatchThatCannotBeCheckedIsNotMerged)
{
    kvtest::TempFolder temp;
    CStringArray patch;
    const std::wstring path = writePatch(temp / L"", L"move.dxf", &patch);
    ASSERT_FALSE(path.empty());
    struct Case {
        const char* name;
        void (*edit)(CStringArray&);
        const wchar_t* message;
    };
    const Case cases[] = {
        // Without a readable header there is no base handseed to check the grid against.
        {"header unreadable", [](CStringArray& lines) { lines[1] = L"; garbled"; },
         L"Cannot apply patch "},
        {"base above the grid", [](CStringArray& lines) { setSummaryValue(lines, L"bhs", L"ffffff"); },
         L"is less than FFFFFF (base)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStringArray edited;
        edited.Copy(patch);
        c.edit(edited);
        const std::wstring file = temp / L"edited.dwp";
        ASSERT_TRUE(ifuwritefile(file.c_str(), edited, true));
        Linked l;
        OpenDocuments open;
        ASSERT_TRUE(l.open(versions() + L"A.dxf"));
        Grid merged(L".dxg");
        open.m_docs[L"plan-merged"] = &merged.doc;
        CiMoxelEngine::m_sCommandFile = file.c_str();
        EXPECT_FALSE(l.g.doc.ApplyPatch());
        EXPECT_TRUE(l.g.messages.has(c.message)) << l.g.messages.allUtf8();
        EXPECT_FALSE(l.g.messages.has(L" lines) to ")) << "the merge went on";
        EXPECT_EQ(merged.doc.m_rows.count(), 0);
        EXPECT_EQ(open.m_pActivated, nullptr);
    }
    Linked l;
    ASSERT_TRUE(l.open(versions() + L"A.dxf"));
    CiMoxelEngine::m_sCommandFile = (temp / L"absent.dwp").c_str();
    EXPECT_FALSE(l.g.doc.ApplyPatch());
    EXPECT_TRUE(l.g.messages.has(L"Cannot read patch file: "));
}

// ---- Audit and ids --------------------------------------------------------------------------------------

TEST(GridData, AuditAndIdReportsSayWhatTheAgentFound)
{
    Linked l;
    ASSERT_TRUE(l.open(versions() + L"A.dxf"));
    KvModal::ClearRecords();
    l.recorded().clear();
    EXPECT_TRUE(l.g.doc.DataAudit(false, false));
    EXPECT_TRUE(l.g.messages.has(L"Audit found no issues."));
    EXPECT_EQ(KvModal::GetCount(), 0); // boxes go through the results callback
    EXPECT_EQ(l.recorded(), std::vector<std::wstring>{L"Grid.DataAudit(0); //Audit"});

    l.agent.m_asMessages.Add(L"Handle 2A repeated.");
    l.agent.m_asMessages.Add(L"Owner 1F missing.");
    EXPECT_TRUE(l.g.doc.DataAudit(true, false));
    EXPECT_TRUE(l.g.messages.has(L"Audit found 2 issues. \n\nSee the Output window for results."));
    EXPECT_EQ(l.recorded().back(), L"Grid.DataAudit 1 'Repair");

    // Thirty ids: eleven shown and "...", all thirty counted.
    l.agent.m_asMessages.RemoveAll();
    for (int i = 0; i < 30; ++i) {
        CString line;
        line.Format(L"id %d", i);
        l.agent.m_asMessages.Add(line);
    }
    kvtest::MessageCapture::messages().clear();
    EXPECT_TRUE(l.g.doc.DataHandles(CiMoxelGridDoc::idListIds));
    EXPECT_TRUE(l.g.messages.hasExactly(L"id 10"));
    EXPECT_FALSE(l.g.messages.hasExactly(L"id 11"));
    EXPECT_TRUE(l.g.messages.hasExactly(L"..."));
    EXPECT_TRUE(l.g.messages.has(L"30 IDs items listed."));
    l.agent.m_bListAll = true;
    EXPECT_TRUE(l.g.doc.DataHandles(CiMoxelGridDoc::idOffsetHandles));
    EXPECT_TRUE(l.g.messages.hasExactly(L"id 29"));
    EXPECT_TRUE(l.g.messages.has(L"30 IDs IDs assigned."));
    l.agent.m_bIdsOk = false;
    EXPECT_FALSE(l.g.doc.DataHandles(CiMoxelGridDoc::idListOwners));
}

// ---- The agent's own commands ----------------------------------------------------------------------------

TEST(GridData, BrowseOpenOutsideAndTheHardPointerSwitchReachTheAgent)
{
    Linked l;
    const std::wstring drawing = versions() + L"A.dxf";
    ASSERT_TRUE(l.open(drawing)) << l.g.messages.allUtf8();
    // Open drawing in AutoCAD: the agent's Command with the link properties.
    l.g.doc.OnOpenExternal();
    ASSERT_EQ(l.agent.m_automation.size(), 3u);
    EXPECT_EQ(l.agent.m_automation[0], CString(L"Command"));
    EXPECT_EQ(l.agent.m_automation[1], CString(L"OnDataOpenExternal"));
    EXPECT_EQ(l.agent.m_automation[2].CompareNoCase(drawing.c_str()), 0);
    // The hard-pointer switch inverts the engine's, each time.
    const bool hard = CiMoxelDwgEngine::bHandlesHard;
    l.g.doc.OnHandlesHard();
    EXPECT_NE(CiMoxelDwgEngine::bHandlesHard, hard);
    l.g.doc.OnHandlesHard();
    EXPECT_EQ(CiMoxelDwgEngine::bHandlesHard, hard);
    // Browse Data: nothing without a data window; with one, the window is told.
    l.g.doc.OnBrowseData();
    HWND window = CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    l.agent.m_hDataWindow = window;
    l.g.doc.OnBrowseData();
    MSG msg{};
    EXPECT_TRUE(PeekMessageW(&msg, window, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(LOWORD(msg.wParam), 41103);
    l.agent.m_hDataWindow = nullptr;
    DestroyWindow(window);
}
