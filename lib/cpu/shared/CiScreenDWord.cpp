// CiScreenDWord.
#include "CiScreenDWord.h"

IMPLEMENT_DYNAMIC(CiScreenDWord, CObject)

CiScreenDWord::CiScreenDWord() : m_dwDefault(0), m_pRows(nullptr), m_nCols(0)
{
}

// CObArray does not delete the objects it points to, so each row is deleted before the table. Rows
// that never got a value are null, which delete accepts.
CiScreenDWord::~CiScreenDWord()
{
    if (!m_pRows)
        return;
    for (INT_PTR i = 0; i < m_pRows->GetSize(); ++i)
        delete static_cast<CDWordArray*>(m_pRows->GetAt(i));
    delete m_pRows;
}

// Set(2, 3, v) on an empty table makes three row entries, leaves rows 0 and 1 null, and gives row
// 2 four cells, the first three 0; m_nCols becomes 4.
void CiScreenDWord::Set(int row, int column, DWORD value)
{
    if (row < 0 || column < 0)
        AfxThrowInvalidArgException();
    if (!m_pRows)
        m_pRows = new CObArray;
    if (row >= m_pRows->GetSize())
        m_pRows->SetSize(row + 1);
    CDWordArray* cells = static_cast<CDWordArray*>(m_pRows->GetAt(row));
    if (!cells) {
        cells = new CDWordArray;
        m_pRows->SetAt(row, cells);
    }
    // Rows keep their own lengths, so this holds the widest column count seen so far.
    if (column + 1 > m_nCols)
        m_nCols = column + 1;
    if (column >= cells->GetSize())
        cells->SetSize(column + 1);
    cells->SetAt(column, value);
}

// The default answers for negative indexes, rows without an array and columns past that row's own
// length.
DWORD CiScreenDWord::Get(int row, int column) const
{
    if (!m_pRows || row < 0 || column < 0 || row >= m_pRows->GetSize())
        return m_dwDefault;
    const CDWordArray* cells = static_cast<const CDWordArray*>(m_pRows->GetAt(row));
    if (!cells || column >= cells->GetSize())
        return m_dwDefault;
    return cells->GetAt(column);
}

bool CiScreenDWord::IsEmpty(int row) const
{
    if (!m_pRows)
        return true;
    // Null rows left by growth do not count as values, so the whole table is scanned until a row
    // with cells turns up.
    if (row == -1) {
        for (INT_PTR i = 0; i < m_pRows->GetSize(); ++i) {
            const CDWordArray* cells = static_cast<const CDWordArray*>(m_pRows->GetAt(i));
            if (cells && cells->GetSize())
                return false;
        }
        return true;
    }
    if (row < 0 || row >= m_pRows->GetSize())
        return true;
    const CDWordArray* cells = static_cast<const CDWordArray*>(m_pRows->GetAt(row));
    return !cells || cells->GetSize() == 0;
}

int CiScreenDWord::NumRows() const
{
    return m_pRows ? static_cast<int>(m_pRows->GetSize()) : 0;
}

int CiScreenDWord::NumCols() const
{
    return m_nCols;
}
