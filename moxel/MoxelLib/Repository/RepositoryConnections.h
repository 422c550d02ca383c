// Private to the library: what the repositories hand to the folders below them. The library's start
// (MoxelLib.cpp at the library's root) takes each one and hands it to the folder that calls it.
#pragma once

#include "CoreConnections.h"
#include "DrawingConnections.h"

namespace kvrepo {

// Core's CiMoxelEngine::Clear: the repository layout forgets its working folder and handle seeds.
const kvcore::RepositoryConnection& coreConnection();
// The drawing engine's settings: the account record's load and store (MoxelAccountSettings.cpp).
const kvdwg::AccountStore& drawingConnection();

} // namespace kvrepo
