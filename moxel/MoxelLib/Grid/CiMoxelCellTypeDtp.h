// CiMoxelCellTypeDtp: a cell type of the grid window (placeholder until the cell type is built).
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include "kvgrid.h"

class KVLIB_API CiMoxelCellTypeDtp : public CUGCellType {
public:
    CiMoxelCellTypeDtp();
};
