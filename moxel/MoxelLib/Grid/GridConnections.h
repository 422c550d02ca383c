// Private to the library: what the grid layer hands to the folders below it. The library's start
// (MoxelLib.cpp at the library's root) takes each one and hands it to the folder that calls it.
#pragma once

#include "DrawingConnections.h"

namespace kvgrid {

// The drawing engine's patch, merge and update: the row operations of CiMoxelRblUtil.
const kvdwg::GridLayer& drawingConnection();

} // namespace kvgrid
