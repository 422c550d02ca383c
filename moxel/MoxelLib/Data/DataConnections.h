// Private to the library: what the data engine hands to the folders below it. The library's start
// (MoxelLib.cpp at the library's root) takes each one and hands it to the folder that calls it.
#pragma once

#include "CoreConnections.h"
#include "DrawingConnections.h"
#include "GridConnections.h"

namespace kvdata {

// Core's PrintError: the text of a failure code (iOleDbError).
const kvcore::DataConnection& coreConnection();
// The drawing engine's patch and update: the row steps on drawing grids (CiMoxelOleDbAlign.cpp).
const kvdwg::DataEngine& drawingConnection();
// The grid layer's row operations and column dialogs: the type table, a column's defaults, the
// product's default texts, the type and flag pickers (CiMoxelOleDbEngine.cpp).
const kvgrid::DataEngine& gridConnection();

} // namespace kvdata
