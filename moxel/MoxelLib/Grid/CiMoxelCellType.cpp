/*
 * Defines a constructor that adds nothing to the base cell type's.
 */
#include "CiMoxelCellType.h"

CiMoxelCellType::CiMoxelCellType() = default;
