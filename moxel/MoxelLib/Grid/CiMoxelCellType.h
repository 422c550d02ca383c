// CiMoxelCellType: a cell type of the grid window (placeholder until the cell type is built).
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include "kvgrid.h"

class KVLIB_API CiMoxelCellType : public CUGCellType {
public:
    CiMoxelCellType();
};
