// CiMoxelDwgCug: the grid window of documents linked through the drawing agent; the core grid with
// the agent's bitmap in its corner cell.
#pragma once

#include "CiMoxelCug.h"

class CiMoxelDwgCug : public CiMoxelCug {
    DECLARE_DYNCREATE(CiMoxelDwgCug)
public:
    CiMoxelDwgCug();
    ~CiMoxelDwgCug() override;
    CiMoxelDwgCug(const CiMoxelDwgCug&) = delete;
    CiMoxelDwgCug& operator=(const CiMoxelDwgCug&) = delete;

    void OnGetCell(int col, long row, CUGCell* cell) override;

    CBitmap* m_pCornerBitmap; // NULL when the bitmap could not be loaded
};
