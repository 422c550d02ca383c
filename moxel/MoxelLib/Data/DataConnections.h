// Private to the library: what the data engine hands to the folders below it. The library's start
// (MoxelLib.cpp at the library's root) takes each one and hands it to the folder that calls it.
#pragma once

#include "CoreConnections.h"
#include "DrawingConnections.h"

namespace kvdata {

// Core's PrintError: the text of a failure code (iOleDbError).
const kvcore::DataConnection& coreConnection();
// The drawing engine's patch and update: the row steps on drawing grids (CiMoxelOleDbAlign.cpp).
const kvdwg::DataEngine& drawingConnection();

} // namespace kvdata
