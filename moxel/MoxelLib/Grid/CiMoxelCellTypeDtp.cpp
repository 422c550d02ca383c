/*
 * Supplies the constructor, with no set-up of its own.
 */
#include "CiMoxelCellTypeDtp.h"

CiMoxelCellTypeDtp::CiMoxelCellTypeDtp() = default;
