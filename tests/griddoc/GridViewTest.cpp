// The grid view under Xvfb: a snapshot made from a shared sample drawing by the drawing agent's DXF
// reader, opened through the program's .dxg template in a real MDI frame; the grid window shows the
// document's cells through its data source, scrolls, and moves its current cell with keys through
// the input queue; an edit typed into a cell lands in the document. Saves build/captures/gridview-*.png.
#include <gtest/gtest.h>

#include "CiMoxelCmdPipe.h"
#include "CiMoxelCug.h"
#include "CiMoxelGridDocIds.h"
#include "CiMoxelGridView.h"
#include "FramePump.h"
#include "GridViewFixture.h"
#include "GridDocFixture.h"
#include "GridKitSupport.h"
#include "MdiGridFixture.h"
#include "MoxelDxfReader.h"
#include "QSScriptApp.h"
#include "WindowCapture.h"

namespace {

// An agent whose data link dialog is a stand-in: it sees which resources are current and whether the
// grid would read cells meanwhile, and changes the link's server when asked to.
class LinkAgent : public CiMoxelAgent {
public:
    CString GetName() override { return L"Link"; }
    CString GetFileFilter(const wchar_t*, CString*, CString*) override { return CString(); }
    bool NewDocument(CDocument*, IRbl*, IRbl*, CString*, CString*, CString*) override { return false; }
    bool DataWrite(CDocument*, IRbl*, IRbl*, IRbl*) override { return false; }
    bool OnDataLinkProperties(IRbl* links, IRbl*, IRbl*) override
    {
        ++m_calls;
        m_resources = AfxGetResourceHandle();
        m_cellsRead = m_doc && m_doc->m_bAgentCalls;
        if (m_accept)
            links->setat(0, IRb(5, L"server=two", 0));
        return m_accept;
    }
    CiMoxelGridDoc* m_doc = nullptr;
    bool m_accept = false;
    int m_calls = 0;
    HINSTANCE m_resources = nullptr;
    bool m_cellsRead = true;
};

} // namespace

TEST_F(GridViewTest, SampleSnapshotShowsScrollsAndMovesWithKeys)
{
    const std::wstring path = m_folder / L"text.dxg";
    ASSERT_TRUE(writeSnapshot(kvtest::samplesFolder() + L"ezdxf\\examples_dxf\\text.dxf", path));
    CiMoxelGridDoc* doc = open(path);
    ASSERT_NE(doc, nullptr);
    CiMoxelCug* grid = doc->GetGridCtrl();
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->IsWindowVisible());
    auto* child = dynamic_cast<CMDIChildWnd*>(doc->GetGridView()->GetParentFrame());
    ASSERT_NE(child, nullptr);
    child->MDIMaximize();
    pump();

    // The window's size and cells are the document's.
    EXPECT_EQ(grid->GetNumberRows(), doc->GetRowCount());
    EXPECT_EQ(grid->GetNumberCols(), doc->GetColumnCount(false));
    ASSERT_GT(doc->GetRowCount(), 60);
    for (int col : {0, 1, 2}) {
        VARIANT column;
        V_VT(&column) = VT_I4;
        V_I4(&column) = col + 1;
        EXPECT_STREQ(grid->QuickGetText(col, 3), doc->GetCellText(column, 4)) << col;
    }
    CRect client, area;
    doc->GetGridView()->GetClientRect(&client);
    grid->GetWindowRect(&area);
    EXPECT_EQ(area.Width(), client.Width());
    EXPECT_EQ(area.Height(), client.Height());
    capture(L"gridview-sample-top");

    // Keys through the input queue move the current cell; the document reads it 1-based.
    ASSERT_TRUE(kvtest::takeForeground(m_main->m_hWnd));
    grid->GotoCell(0, 0);
    grid->m_grid->SetFocus();
    pump();
    gridkit::pressKey(VK_DOWN);
    gridkit::pressKey(VK_DOWN);
    gridkit::pressKey(VK_RIGHT);
    pump();
    EXPECT_EQ(grid->GetCurrentRow(), 2);
    EXPECT_EQ(grid->GetCurrentCol(), 1);
    EXPECT_EQ(doc->GetCurrentRow(), 3);
    EXPECT_EQ(doc->GetCurrentCol(), 2);

    // Page Down scrolls the cells; Control+End reaches the last row.
    const long top = grid->GetTopRow();
    gridkit::pressKey(VK_NEXT);
    pump();
    EXPECT_GT(grid->GetTopRow(), top);
    EXPECT_GT(grid->GetCurrentRow(), 2);
    gridkit::pressKey(VK_END, VK_CONTROL);
    pump();
    EXPECT_EQ(grid->GetCurrentRow(), doc->GetRowCount() - 1);
    EXPECT_EQ(doc->GetCurrentRow(), doc->GetRowCount());
    capture(L"gridview-sample-end");
}

TEST_F(GridViewTest, TypedCellIsStoredInTheDocument)
{
    CiMoxelGridDoc* doc = openSmall({L"A", L"B"}, {{L"one", L"two"}, {L"three", L"four"}}, L"small.dxg");
    ASSERT_NE(doc, nullptr);
    CiMoxelCug* grid = doc->GetGridCtrl();
    ASSERT_TRUE(kvtest::takeForeground(m_main->m_hWnd));
    grid->GotoCell(1, 1);
    grid->m_grid->SetFocus();
    pump();
    gridkit::typeText(L"five");
    gridkit::pressKey(VK_RETURN);
    pump();
    IRb value;
    doc->GetCellValue(value, 1, 1, true, nullptr, nullptr);
    EXPECT_STREQ(static_cast<const wchar_t*>(value), L"five");
    EXPECT_STREQ(grid->QuickGetText(1, 1), L"five");
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(doc->GetCmdPipe()->undoavail());
    capture(L"gridview-typed");
}

TEST_F(GridViewTest, DataLinkRunsTheAgentsDialogWithItsResources)
{
    CiMoxelGridDoc* doc = openSmall({L"A"}, {{L"one"}}, L"link.dxg");
    ASSERT_NE(doc, nullptr);
    // Without an agent the command is off.
    EXPECT_FALSE(doc->DataLinkEnabled());
    LinkAgent agent;
    agent.m_hModule = reinterpret_cast<HINSTANCE>(GetModuleHandleW(L"kernel32.dll"));
    agent.m_doc = doc;
    doc->m_pAgent = &agent;
    doc->m_links.append(IRb(5, L"server=one", 0));
    EXPECT_TRUE(doc->DataLinkEnabled());
    const HINSTANCE program = AfxGetResourceHandle();

    // Cancel: nothing changes.
    doc->SetModifiedFlag(FALSE);
    doc->OnDataLink();
    EXPECT_EQ(agent.m_calls, 1);
    EXPECT_EQ(agent.m_resources, agent.m_hModule);
    EXPECT_FALSE(agent.m_cellsRead);
    EXPECT_EQ(AfxGetResourceHandle(), program);
    EXPECT_TRUE(doc->m_bAgentCalls);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_STREQ(CString(doc->m_links.getat(0).find(5)), L"server=one");

    // OK: the new link is kept, the grid modified.
    agent.m_accept = true;
    doc->OnDataLink();
    EXPECT_EQ(AfxGetResourceHandle(), program);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_STREQ(CString(doc->m_links.getat(0).find(5)), L"server=two");
    doc->m_pAgent = nullptr;
}

TEST_F(GridViewTest, SelectionListsWritesAndWidthsGoThroughTheWindow)
{
    CiMoxelGridDoc* doc = openSmall({L"A", L"B", L"C"},
                                    {{L"a1", L"b1", L"c1"}, {L"a2", L"b2", L"c2"}, {L"a3", L"b3", L"c3"}}, L"select.dxg");
    ASSERT_NE(doc, nullptr);
    CiMoxelCug* grid = doc->GetGridCtrl();

    ASSERT_EQ(grid->SelectRange(1, 0, 2, 1), 0);
    std::vector<CPoint> cells;
    RECT bounds{};
    EXPECT_EQ(doc->GetSelectedCells(cells, &bounds, false), 4);
    EXPECT_EQ(bounds.left, 1);
    EXPECT_EQ(bounds.top, 0);
    EXPECT_EQ(bounds.right, 2);
    EXPECT_EQ(bounds.bottom, 1);
    std::vector<int> columns, rows;
    EXPECT_EQ(doc->GetSelectedColumns(columns, false), 2);
    EXPECT_EQ(columns, (std::vector<int>{2, 1}));
    EXPECT_EQ(doc->GetSelectedRows(rows), 4);
    EXPECT_EQ(rows, (std::vector<int>{0, 1}));

    EXPECT_TRUE(doc->PutSelectedCells(IRb(L"z"), true, true));
    pump();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const bool selected = c > 0 && r < 2;
            CString expected;
            expected.Format(L"%c%d", L'a' + c, r + 1);
            EXPECT_STREQ(grid->QuickGetText(c, r), selected ? L"z" : expected.GetString()) << c << "," << r;
        }

    // A width set in the window goes into its definition; a default width adds nothing.
    grid->SetColWidth(0, grid->GetDefColWidth() + 40);
    doc->StoreColumnWidths();
    EXPECT_EQ(rbint(rbfind(rblat(doc->m_columns.m_rbl, 0)->rb, CiMoxelGridDoc::colWidth), -1),
              grid->GetDefColWidth() + 40);
    EXPECT_EQ(rbfind(rblat(doc->m_columns.m_rbl, 1)->rb, CiMoxelGridDoc::colWidth), nullptr);
    capture(L"gridview-selection");
}
