// CiMoxelGridCell: the grid document's scratch cell. Beside the kit's own cell data it carries what a
// loaded value needs to become a value again (its column's OLE DB type, the effective result type and
// the value's own type) and what the grid view draws over the text: a label in place of the text
// ("(Nothing)", "<binary> (5 bytes)") for cells that show one.
#pragma once

#include "kvafx.h"
#include "kvgridcell.h"

class CiMoxelGridCell : public CUGCell {
public:
    // Forgets the kit's settings and the values below.
    void Clear();
    // A check box's state as its text ("1" checked).
    void SetBool(bool checked);

    DWORD m_nOleType = 0;      // the column's OLE DB type (0: none)
    short m_nEffectiveType = 0; // the result type the value is shown as (0: none loaded)
    short m_nValueType = 0;    // the value's own result type
    CString m_strLabel;        // shown instead of the text when not empty
};
