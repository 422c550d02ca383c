// Small grids for the update tests: column lists in the snapshot form, rows from cell texts, message
// capture, and a drawing agent that serves a prepared template.
#pragma once

#include <gtest/gtest.h>
#include "CiMoxelAgent.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "CiMoxelOleDbEngine.h"
#include "kvmodal.h"
#include "MessageCapture.h"
#include "rbutil.h"
#include <initializer_list>
#include <string>
#include <vector>

namespace kvupdate {

// The engine's protected update operations, reached by the tests.
struct Dwg : CiMoxelDwgEngine {
    using CiMoxelDwgEngine::addColumns;
    using CiMoxelDwgEngine::alignForUpdate;
    using CiMoxelDwgEngine::chooseKeys;
    using CiMoxelDwgEngine::dxfApplyTemplate;
    using CiMoxelDwgEngine::ghostData;
};

inline std::vector<CString>& messages() { return kvtest::MessageCapture::messages(); }

// Collects every printed text while it lives (compared whole); message boxes are answered without
// a window.
struct Capture : kvtest::MessageCapture {
    Capture() { KvModal::SetBatch(true); }
    bool has(const wchar_t* text) const { return hasExactly(text); }
    std::string all() const { return allUtf8(); }
};

// A drawing agent: DataLoad hands out a copy of a prepared grid; everything else is refused.
class TestAgent : public CiMoxelAgent {
public:
    TestAgent()
    {
        CiMoxelDwgEngine::m_pAgent = this;
        CiMoxelEngine::m_pAgent = this;
    }
    ~TestAgent() override
    {
        CiMoxelDwgEngine::m_pAgent = nullptr;
        CiMoxelEngine::m_pAgent = nullptr;
    }
    CString GetFileFilter(const wchar_t*, CString*, CString*) override { return CString(); }
    bool NewDocument(CDocument*, IRbl*, IRbl*, CString*, CString*, CString*) override { return false; }
    using CiMoxelAgent::DataWrite;
    bool DataWrite(CDocument*, IRbl*, IRbl*, IRbl*) override { return false; }
    bool DataLoad(CDocument*, IRbl* links, IRbl* rows, IRbl* columns) override
    {
        ++loads;
        if (links && links->getrbl())
            lastLink = IRb(links->getrbl()->rb);
        if (!serve)
            return false;
        // The reader writes the drawing's handle seed into the link row.
        if (!serveSeed.IsEmpty() && links && links->getrbl()) {
            IRb row(&links->getrbl()->rb);
            row.set(IRb(serveSeed.GetString()), 5, 1);
            links->getrbl()->rb = row.getrb(true);
        }
        rows->copy(serveRows);
        columns->copy(serveCols);
        return true;
    }
    // Hands out copies of this grid from now on.
    void serveGrid(const IRbl& rows, const IRbl& columns)
    {
        serve = true;
        serveRows.copy(rows);
        serveCols.copy(columns);
    }
    bool serve = false;
    IRbl serveRows, serveCols;
    CString serveSeed;
    IRb lastLink;
    int loads = 0;
};

// Column description of a group column (as the reader makes it), or of a plain named text column.
inline IRb groupColumn(short code, unsigned n, int ordinal)
{
    IRb desc;
    EXPECT_TRUE(CiMoxelDwgEngine::dxfColumn(&desc, code, n, ordinal, false));
    return desc;
}

// Snapshot columns: ".bookmark", ".key", ".ordinals", then the named group columns ("5020", "5",
// "330-2" ...), numbered from 1.
inline IRbl snapshotColumns(std::initializer_list<const wchar_t*> names)
{
    IRbl cols;
    cols.append(IRb(1, L".bookmark", 6, L"line", 90, 0, 70, 20, 91, 1, 0));
    cols.append(IRb(1, L".key", 6, L"key", 5, L".key", 90, -3, 70, 130, 292, 1, 296, 1, 0));
    cols.append(IRb(1, L".ordinals", 6, L"dxf", 5, L".ordinals", 90, -2, 70, 129, 296, 1, 0));
    int ordinal = 0;
    for (const wchar_t* name : names) {
        CString text(name);
        int dash = text.Find(L'-');
        short code = static_cast<short>(_wtoi(text));
        unsigned n = dash < 0 ? 0 : static_cast<unsigned>(_wtoi(text.Mid(dash + 1)) - 1);
        cols.append(groupColumn(code, n, ++ordinal));
    }
    return cols;
}

// A row of text cells; nullptr is a void cell.
inline IRb textRow(std::initializer_list<const wchar_t*> cells)
{
    IRb row;
    for (const wchar_t* cell : cells) {
        if (cell)
            row.append(IRb(RTSTR, cell, 0));
        else
            row.appendvoid(false);
    }
    return row;
}

inline IRbl table(std::initializer_list<IRb> rows)
{
    IRbl t;
    for (const IRb& r : rows)
        t.append(r);
    return t;
}

// The cell texts of a row ("" for a void).
inline std::vector<std::wstring> cells(const resbuf* row)
{
    std::vector<std::wstring> out;
    for (const resbuf* rb = row; rb; rb = rb->next) {
        int n = rb->type == RBVOIDRUN ? rb->value.i32 : 1;
        for (int i = 0; i < n; ++i)
            out.push_back(rb->type == RBVOID || rb->type == RBVOIDRUN ? L"" : std::wstring(rbstring(rb).GetString()));
    }
    return out;
}

inline std::vector<std::vector<std::wstring>> rowsOf(const IRbl& t)
{
    std::vector<std::vector<std::wstring>> out;
    const rblist* n = t.getrbl();
    for (int i = 0; i < t.count(); ++i, n = n->next)
        out.push_back(cells(n->rb));
    return out;
}

// Clears the engines' working state before and after each test.
struct EngineReset {
    EngineReset()
    {
        CiMoxelDwgEngine::clearData();
        CiMoxelEngine::m_iPatchFlag = 0;
        CiMoxelEngine::m_sDelayedErrorMessage.Empty();
        CiMoxelOleDbEngine::m_bcompareCaseSensitive = false;
    }
    ~EngineReset()
    {
        CiMoxelDwgEngine::clearData();
        CiMoxelEngine::m_iPatchFlag = 0;
        CiMoxelEngine::m_sDelayedErrorMessage.Empty();
    }
};

} // namespace kvupdate
