// The grid's plain text cell type.
#include "CiMoxelCellType.h"

IMPLEMENT_DYNAMIC(CiMoxelCellType, CUGCellType)

CiMoxelCellType::CiMoxelCellType() = default;
CiMoxelCellType::~CiMoxelCellType() = default;
