// CiMoxelCellType: the grid's plain text cell. It is the kit's text cell under a run-time class of
// the core library, so that the grid window can register it beside its button cell types.
#pragma once

#include "kvlibapi.h"
#include "kvgrid.h"

class KVLIB_API CiMoxelCellType : public CUGCellType {
    DECLARE_DYNAMIC(CiMoxelCellType)
public:
    CiMoxelCellType();
    ~CiMoxelCellType() override;
};
