// The grid window over a real snapshot of a shared sample drawing: best fit by the snapshot's own
// column definitions, and a block copied and pasted back through the clipboard text form.
#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelCug.h"
#include "GridKitSupport.h"
#include "MoxelDxfReader.h"
#include "TestSupport.h"
#include "irbl.h"
#include "rb.h"
#include "rbutil.h"
#include "strmfc.h"

#include <gtest/gtest.h>
#include <map>
#include <utility>
#include <vector>

namespace {

// Rows of a snapshot as the grid's cells: column n is the row's n-th value; what the grid writes
// is kept beside the snapshot, which stays as read.
class SnapshotSource : public CUGDataSource {
public:
    // Keeps pointers into the row ring and a reference to the columns, so both lists must outlive
    // this source and stay unmodified.
    SnapshotSource(const IRbl& rows, const IRbl& columns) : m_columns(columns)
    {
        const rblist* head = rows.getrbl();
        // The list is a ring, so the walk ends on coming back to the head. An empty list gives a
        // null head and leaves no rows.
        const rblist* n = head;
        if (n)
            do {
                m_rows.push_back(n->rb);
                n = n->next;
            } while (n != head);
    }
    long GetNumRows() override { return static_cast<long>(m_rows.size()); }
    int GetNumCols() override { return m_columns.count(); }
    int GetCell(int col, long row, CUGCell* cell) override
    {
        // Row -1 passes this test because only the upper bound of the row is checked here; it
        // stands for the column headings. Rows below -1 are refused further down.
        if (col < 0 || col >= GetNumCols() || row >= GetNumRows())
            return KVG_ERROR;
        if (row == -1) {
            cell->SetText(CString(m_columns.getatk(col).find(6)));
            return KVG_SUCCESS;
        }
        if (row < 0)
            return KVG_ERROR;
        cell->SetText(text(col, row));
        return KVG_SUCCESS;
    }
    int SetCell(int col, long row, CUGCell* cell) override
    {
        // What is written goes to the map, keyed column first, and text() then prefers it to the
        // snapshot's value.
        m_written[{col, row}] = cell->GetText();
        return KVG_SUCCESS;
    }
    int DeleteCell(int col, long row) override
    {
        // An empty string is stored instead of erasing the entry: without an entry, text() would
        // fall back to the snapshot and the deleted value would reappear.
        m_written[{col, row}] = CString();
        return KVG_SUCCESS;
    }
    CString text(int col, long row) const
    {
        auto it = m_written.find({col, row});
        if (it != m_written.end())
            return it->second;
        // The row indexes m_rows unchecked, so callers must pass an existing one. A missing value
        // and the two void types read as empty text.
        const resbuf* rb = rbfindnth(m_rows[static_cast<size_t>(row)], static_cast<unsigned>(col), true);
        return rb && rb->type != RBVOID && rb->type != RBVOIDRUN ? rbstring(rb) : CString();
    }

    const IRbl& m_columns;
    std::vector<const resbuf*> m_rows;
    std::map<std::pair<int, long>, CString> m_written;
};

// The callback installed below is a plain function pointer and can capture nothing, so it gets the
// columns from here.
const IRbl* g_snapshotColumns = nullptr;

TEST(CugSnapshot, FitsAndCopiesARealDrawingsRows)
{
    IRbl rows, columns;
    const std::wstring path = kvtest::samplesFolder() + L"ezdxf\\examples\\edgeminer\\3_us_main.dxf";
    ASSERT_TRUE(CiMoxelDxfReader::DataLoadDxfFile(path.c_str(), &rows, &columns, nullptr));
    // The test reads and pastes rows 0 to 12 through text(), which does not check its range.
    ASSERT_GT(rows.count(), 100);
    ASSERT_GE(columns.count(), 11);
    SnapshotSource source(rows, columns);

    CWnd frame;
    ASSERT_TRUE(frame.CreateEx(0, nullptr, L"Snapshot grid", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 10, 10,
                               1100, 600, nullptr, nullptr));
    CDocument doc;
    // The document lives on the stack, so it must not delete itself when its last view is removed.
    doc.m_bAutoDelete = FALSE;
    CView view;
    doc.AddView(&view);
    auto grid = std::make_unique<CiMoxelCug>();
    grid->m_pView = &view;
    CRect client;
    frame.GetClientRect(&client);
    ASSERT_TRUE(grid->CreateGrid(WS_VISIBLE, client, &frame, CiMoxelCug::eGridCtrlId));
    ASSERT_EQ(KVG_SUCCESS, grid->SetGridUsingDataSource(grid->AddDataSource(&source)));
    ASSERT_EQ(columns.count(), grid->GetNumberCols());

    // Best fit of every column by the snapshot's rules, over the first 200 rows.
    g_snapshotColumns = &columns;
    CiMoxelAgentManager* manager = CiMoxelAgent::GetManager();
    // The callback belongs to the shared manager, so the old one is kept and put back as soon as
    // BestFit returns. The result is checked after that, since a failing ASSERT leaves the
    // function at once.
    const auto saved = manager->m_pfnGetDocumentData;
    manager->m_pfnGetDocumentData = [](CDocument*, CiMoxelAgent**, IRbl**, IRbl** cols, IRbl**) {
        if (cols)
            *cols = const_cast<IRbl*>(g_snapshotColumns);
        return true;
    };
    const int rc = grid->BestFit(0, grid->GetNumberCols() - 1, 200, 0);
    manager->m_pfnGetDocumentData = saved;
    g_snapshotColumns = nullptr;
    ASSERT_EQ(0, rc);
    for (int col = 0; col < grid->GetNumberCols(); ++col) {
        EXPECT_GE(grid->GetColWidth(col), grid->GetDefColWidth()) << col;
        EXPECT_LE(grid->GetColWidth(col), 1024) << col;
    }

    // A block of three by three copied, then pasted ten rows further down.
    grid->ClearSelections();
    grid->SelectRange(0, 0, 2, 2);
    EXPECT_EQ(0, grid->CopySelected(0));
    CString expected;
    // The text form puts tabs between fields and a CRLF after each row, the last one included.
    for (long row = 0; row <= 2; ++row)
        expected += source.text(0, row) + L"\t" + source.text(1, row) + L"\t" + source.text(2, row) + L"\r\n";
    CString copied;
    ASSERT_TRUE(sclippaste(&copied));
    EXPECT_EQ(std::wstring(expected.GetString()), copied.GetString());

    // Paste starts at the current cell, so copied rows 0 to 2 land in rows 10 to 12.
    grid->GotoCell(0, 10);
    EXPECT_EQ(0, grid->Paste());
    for (long row = 0; row <= 2; ++row)
        for (int col = 0; col <= 2; ++col)
            EXPECT_EQ(std::wstring(source.text(col, row).GetString()), source.text(col, row + 10).GetString())
                << col << "," << row;
    int col = 0;
    long row = 0;
    // The pasted block stays selected, and enumeration starts at its upper left cell.
    ASSERT_EQ(KVG_SUCCESS, grid->EnumFirstSelected(&col, &row));
    EXPECT_EQ(std::make_pair(0, 10L), std::make_pair(col, row));

    gridkit::pump(50);
    const auto picture = kvtest::captureWindow(frame.m_hWnd, L"cug-snapshot");
    EXPECT_FALSE(picture.blank);
    // The grid goes before its parent frame, and while the source and the view it points to still
    // exist.
    grid.reset();
    frame.DestroyWindow();
    doc.RemoveView(&view);
}

} // namespace
