// A schema or metadata rowset read whole into rows, its columns found by exact name. Private to the
// data engine's readers.
#pragma once

#include "CiMoxelOleDbEngine.h"
#include "CiOleDbColumnInfo.h"
#include "rb.h"

namespace oledbid {

struct SchemaRows {
    IRbl rows;
    CStringArray names;

    // Reads the rowset with a column information of its own (no session).
    bool read(IUnknown* rowset)
    {
        CiOleDbColumnInfo info(rowset, nullptr, nullptr, nullptr);
        if (info.m_nColumns < 0) return false;
        for (int i = 0; i < info.m_nColumns; ++i) names.Add(info[i].pwszName ? info[i].pwszName : L"");
        return iOleDbGetTableCi(&rows, info, rowset, nullptr, DB_NULL_HCHAPTER, true);
    }
    int column(const wchar_t* name) const
    {
        for (int i = 0; i < names.GetSize(); ++i)
            if (names[i] == name) return i;
        return -1;
    }
    IRb cell(int row, int column) const { return column < 0 ? IRb() : rows.getatk(row).nth(column); }
    // A NULL reads as the empty text.
    static CString text(const IRb& row, int column)
    {
        const IRb value = row.nth(column);
        return value.type() == RBNIL || value.type() == RBVOID ? CString() : static_cast<CString>(value);
    }
    CString text(int row, int column) const { return column < 0 ? CString() : text(rows.getatk(row), column); }
    long number(int row, int column) const { return static_cast<long>(cell(row, column)); }
    bool truth(int row, int column) const { return number(row, column) != 0; }
    bool isValue(int row, int column) const
    {
        const int t = cell(row, column).type();
        return column >= 0 && t != RBNIL && t != RBVOID && t != RTNONE;
    }
};

} // namespace oledbid
