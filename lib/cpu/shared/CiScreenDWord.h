// CiScreenDWord: a sparse table of 32-bit values by row and column; rows that never got a value take
// no memory. The data engine keeps one status per cell of a read or write in it.
#pragma once

#include "kvshared.h"
#include "kvafx.h"

class KVSHARED_API CiScreenDWord : public CObject {
    DECLARE_DYNAMIC(CiScreenDWord)
public:
    CiScreenDWord();
    ~CiScreenDWord() override;
    CiScreenDWord(const CiScreenDWord&) = delete;
    CiScreenDWord& operator=(const CiScreenDWord&) = delete;

    // Stores a value, creating and growing the row table and the row as needed (new entries 0).
    // Negative indexes raise the framework's invalid-argument exception.
    void Set(int row, int column, DWORD value);
    // The stored value; the default value for a cell that was never set.
    DWORD Get(int row, int column) const;
    // row -1: true when no value was ever set; else true when that row holds no values.
    bool IsEmpty(int row) const;
    // The size of the row table (0 when none) and the highest column ever set plus one.
    int NumRows() const;
    int NumCols() const;

    DWORD m_dwDefault;   // what Get answers for a cell never set
    CObArray* m_pRows;   // entry r: the CDWordArray of row r, or NULL; owned
    int m_nCols;
};
