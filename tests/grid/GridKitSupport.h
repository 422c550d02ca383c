// The grid kit's test fixture: a frame window holding a grid control over an in-memory table, and
// real input for it (posted mouse messages at cell centres, keys through SendInput).
#pragma once

#include "kvgrid.h"
#include "WindowCapture.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace gridkit {

// Rows and columns of text; a cell never set shows "r<row> c<col>" when `generated`, else nothing.
// Heading row -1 gives the column names "Col<n>". Records what the control asked of it.
class TableSource : public CUGDataSource {
public:
    TableSource(long rows, int cols, bool generated = false) : m_rows(rows), m_cols(cols), m_generated(generated) {}

    long GetNumRows() override { return m_rows; }
    int GetNumCols() override { return m_cols; }
    int GetCell(int col, long row, CUGCell* cell) override
    {
        ++m_gets;
        if (row == -1 && col >= 0 && col < m_cols) {
            CString name;
            name.Format(L"Col%d", col);
            cell->SetText(name);
            return KVG_SUCCESS;
        }
        if (col < 0 || row < 0 || col >= m_cols || row >= m_rows)
            return KVG_ERROR;
        auto it = m_cells.find({row, col});
        if (it != m_cells.end())
            cell->SetText(it->second);
        else if (m_generated) {
            CString text;
            text.Format(L"r%ld c%d", row, col);
            cell->SetText(text);
        }
        if (m_readOnlyCols.count(col))
            cell->SetReadOnly(TRUE);
        if (m_typeOfCol.count(col))
            cell->SetCellType(m_typeOfCol[col]);
        return KVG_SUCCESS;
    }
    int SetCell(int col, long row, CUGCell* cell) override
    {
        if (col < 0 || row < 0 || col >= m_cols || row >= m_rows)
            return KVG_ERROR;
        m_cells[{row, col}] = cell->GetText();
        return KVG_SUCCESS;
    }
    int DeleteCell(int col, long row) override
    {
        m_cells.erase({row, col});
        m_deleted.insert({row, col});
        return KVG_SUCCESS;
    }
    int OnCanMove(int, long, int newCol, long newRow) override
    {
        return !(newCol == m_blockedCell.first && newRow == m_blockedCell.second);
    }

    CString text(int col, long row) const
    {
        auto it = m_cells.find({row, col});
        return it == m_cells.end() ? CString() : it->second;
    }

    long m_rows;
    int m_cols;
    bool m_generated;
    long m_gets = 0;
    std::map<std::pair<long, int>, CString> m_cells;
    std::set<std::pair<long, int>> m_deleted;
    std::set<int> m_readOnlyCols;
    std::map<int, int> m_typeOfCol;
    std::pair<int, long> m_blockedCell = {-1, -1};
};

// The control with its notifications recorded as text lines.
class RecordingGrid : public CUGCtrl {
public:
    std::vector<std::string> m_events;
    bool m_refuseFinish = false;

    int OnEditStart(int col, long row, CWnd**) override { return note("start", col, row), TRUE; }
    int OnEditVerify(int col, long row, CWnd*, UINT* key) override
    {
        // A digit-only column: letters typed into column 3 are dropped.
        if (col == 3 && *key >= L'A' && *key <= L'z' && !(*key >= L'0' && *key <= L'9'))
            return FALSE;
        (void)row;
        return TRUE;
    }
    int OnEditFinish(int col, long row, CWnd*, LPCWSTR text, BOOL cancel) override
    {
        note(cancel ? "cancel" : "finish", col, row, text);
        return !m_refuseFinish;
    }
    int OnCellTypeNotify(long id, int col, long row, long msg, LONG_PTR param) override
    {
        note("notify", col, row, nullptr, static_cast<long>(id * 100 + msg * 10 + param));
        return 1;
    }
    void OnColSized(int col, int* width) override { note("colsized", col, *width); }
    void OnMenuCommand(int col, long row, int, int item) override { note("menu", col, row, nullptr, item); }

private:
    void note(const char* what, int col, long row, LPCWSTR text = nullptr, long extra = -1)
    {
        char head[64];
        snprintf(head, sizeof head, "%s %d,%ld", what, col, row);
        std::string line = head;
        if (text) line.append(" ").append(CW2A(text, CP_UTF8));
        if (extra >= 0) line.append(" #").append(std::to_string(extra));
        m_events.push_back(line);
    }
};

void pump(DWORD ms = 30);
// Keys through the system's input queue (so that the key state follows, as for a user).
void keyDown(WORD vk);
void keyUp(WORD vk);
void pressKey(WORD vk, WORD modifier = 0);
void typeText(const wchar_t* text);

// A top-level window that, as a program's frame or a dialog does, gives the focus back to the child
// that had it when it is activated again (under X the window manager's focus comes back to the top
// window some time after a popup such as a calendar closes).
class HostWnd : public CWnd {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    HWND m_lastFocus = nullptr;
};

class GridFixture : public testing::Test {
protected:
    HostWnd m_frame;
    RecordingGrid m_grid;
    TableSource* m_source = nullptr;
    std::unique_ptr<TableSource> m_owned;

    // A frame of the given client size with the grid filling it, over a table of rows x cols.
    void open(long rows, int cols, bool generated = false, int width = 640, int height = 400);
    void TearDown() override;

    // Centre of a cell in the grid window's client coordinates.
    POINT cellCentre(int col, long row);
    void click(int col, long row, UINT flags = 0);
    void postMouse(HWND wnd, UINT message, UINT flags, POINT at);
    void focusGrid();
    kvtest::WindowCapture capture(const wchar_t* name);
    std::vector<std::pair<int, long>> selectedCells();
};

} // namespace gridkit
