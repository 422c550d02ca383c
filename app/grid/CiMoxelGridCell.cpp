/*
 * Resets the grid's scratch cell and stores a check state as text.
 */
#include "CiMoxelGridCell.h"

void CiMoxelGridCell::Clear()
{
    ClearAll();
    m_nOleType = 0;
    m_nEffectiveType = 0;
    m_nValueType = 0;
    m_strLabel.Empty();
}

void CiMoxelGridCell::SetBool(bool checked)
{
    SetText(checked ? L"1" : L"0");
}
