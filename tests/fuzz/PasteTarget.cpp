// The grid's paste of clipboard text into cells (CiMoxelGridDoc::PasteRowsNewText and PasteRowsText),
// in a grid document without a window; the input is the clipboard's text as UTF-8. A paste must leave
// a valid grid; rows pasted as new rows, copied again and pasted into a grid of the same columns must
// come out the same; a paste over rows that made no column must undo to the grid it started from.
#include "Targets.h"

#include "FuzzGridDoc.h"

#include <GridCells.h>

namespace kvfuzz {

namespace {

// Columns named as given (data name and label), no rows.
void setColumns(CiMoxelGridDoc& doc, IRbl& from)
{
    doc.m_columns.empty();
    doc.m_rows.empty();
    for (int i = 0; i < from.count(); ++i)
        doc.m_columns.append(IRb(rblat(from.m_rbl, i)->rb));
    doc.NormalizeGrid(false);
}

// A snapshot's columns (layer, a text column by name, handle, a real) and three rows, one of empty texts.
void fillSnapshot(CiMoxelGridDoc& doc)
{
    const wchar_t* names[] = {L"8", L"NOTE", L"5", L"40"};
    doc.m_columns.empty();
    doc.m_rows.empty();
    for (int i = 0; i < 4; ++i)
        doc.m_columns.append(IRb(CiMoxelGridDoc::colIndex, i, CiMoxelGridDoc::colName, names[i],
                                 CiMoxelGridDoc::colLabel, names[i], 0));
    doc.m_rows.append(IRb(8, L"W\u00e4nd", RTSTR, L"n1", 5, L"1A", 40, 2.5, 0));
    IRb second(8, L"T\u00fcr", 0);
    second.appendvoid(false);
    second += IRb(5, L"2B", 40, -1.0, 0);
    doc.m_rows.append(second);
    doc.m_rows.append(IRb(8, L"", RTSTR, L"", 5, L"3C", 40, 0.0, 0));
    doc.NormalizeGrid(false);
}

// The rows from first on, as a table of their own.
IRbl rowsFrom(CiMoxelGridDoc& doc, int first)
{
    IRbl out;
    for (int r = first; r < doc.m_rows.count(); ++r)
        out.append(IRb(rblat(doc.m_rows.m_rbl, r)->rb));
    return out;
}

class PasteTarget : public Target {
public:
    const char* name() const override { return "paste"; }
    const wchar_t* extension() const override { return L".txt"; }
    bool prepare(const Folders&) override
    {
        // Copied by the grid itself: the rows with their ids, one row without, and the rows of a grid
        // whose columns the target grid lacks (so that the paste makes them).
        GridFile g;
        fillSnapshot(g.doc);
        seeds.push_back({"rows with ids", utf8(g.doc.CopyRowsText({0, 1, 2}, true, false, nullptr)), true, std::wstring()});
        seeds.push_back({"row without ids", utf8(g.doc.CopyRowsText({1}, false, false, nullptr)), true, std::wstring()});
        GridFile other;
        other.doc.m_columns.append(IRb(CiMoxelGridDoc::colIndex, 0, CiMoxelGridDoc::colName, L"62",
                                       CiMoxelGridDoc::colLabel, L"62", 0));
        other.doc.m_columns.append(IRb(CiMoxelGridDoc::colIndex, 1, CiMoxelGridDoc::colName, L"10",
                                       CiMoxelGridDoc::colLabel, L"10", 0));
        const double point[3] = {1.5, -2.0, 0.25};
        IRb row(62, 3, 0);
        row.append(IRb(const_cast<double*>(point)));
        other.doc.m_rows.append(row);
        other.doc.NormalizeGrid(false);
        seeds.push_back({"new columns", utf8(other.doc.CopyRowsText({0, 0}, true, false, nullptr)), true, std::wstring()});
        return true;
    }
    std::string run(const std::string& input, const Seed&) override
    {
        const CString text(CA2W(CStringA(input.data(), static_cast<int>(input.size())), CP_UTF8));
        std::string why = pasteNew(text);
        return why.empty() ? pasteOver(text) : why;
    }

private:
    static std::string utf8(const CString& text) { return std::string(CW2A(text, CP_UTF8)); }

    // As new rows after the last: copied again into a grid of the same columns, the same rows.
    static std::string pasteNew(const CString& text)
    {
        GridFile g;
        fillSnapshot(g.doc);
        const int first = g.doc.m_rows.count();
        if (!g.doc.PasteRowsNewText(text, -1))
            return std::string();
        if (!g.doc.ValidateGrid(true))
            return "a paste of new rows left no valid grid";
        std::vector<int> rows;
        for (int r = first; r < g.doc.m_rows.count(); ++r)
            rows.push_back(r);
        if (rows.empty())
            return std::string();
        const CString copied = g.doc.CopyRowsText(rows, true, false, nullptr);
        GridFile again;
        setColumns(again.doc, g.doc.m_columns);
        if (!again.doc.PasteRowsNewText(copied, -1))
            return "pasted rows, copied again, do not paste";
        IRbl pasted = rowsFrom(g.doc, first), back = rowsFrom(again.doc, 0);
        std::string diff = kvtest::firstDifference(pasted, back);
        return diff.empty() ? diff : "pasted rows, copied and pasted again: " + diff;
    }

    // Over the first row: undone, the grid it started from (when the paste made no column).
    static std::string pasteOver(const CString& text)
    {
        GridFile g;
        fillSnapshot(g.doc);
        IRbl before(g.doc.m_rows);
        const int columns = g.doc.m_columns.count();
        const bool pasted = g.doc.PasteRowsText(text, 0);
        if (!g.doc.ValidateGrid(true))
            return "a paste over rows left no valid grid";
        if (!pasted || g.doc.m_columns.count() != columns)
            return std::string();
        while (g.doc.CanUndo())
            if (!g.doc.Undo())
                return "a paste over rows does not undo";
        std::string diff = kvtest::firstDifference(before, g.doc.m_rows);
        return diff.empty() ? diff : "a paste over rows, undone: " + diff;
    }
};

} // namespace

std::unique_ptr<Target> makePasteTarget()
{
    return std::make_unique<PasteTarget>();
}

} // namespace kvfuzz
