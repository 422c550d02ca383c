/*
 * Holds the constructor's definition, which runs no statements itself.
 */
#include "CiMoxelCellTypeEllipsis.h"

CiMoxelCellTypeEllipsis::CiMoxelCellTypeEllipsis() = default;
