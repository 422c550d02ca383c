// CiMoxelMultiSelect: the grid window's selection. A keyboard move with Shift extends the block,
// except while a find moves the current cell: a found cell always starts a selection of its own.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include "kvgrid.h"

class KVLIB_API CiMoxelMultiSelect : public CUGMultiSelect {
public:
    CiMoxelMultiSelect();
    ~CiMoxelMultiSelect() override;
    CiMoxelMultiSelect(const CiMoxelMultiSelect&);
    CiMoxelMultiSelect& operator=(const CiMoxelMultiSelect&);

    void OnKeyMove(int col, long row) override;
};
