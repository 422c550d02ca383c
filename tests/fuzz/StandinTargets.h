// The fuzz targets of the AutoCAD stand-in's drawing database (its DXF reader and its container
// reader), in a source of their own: the stand-in's declarations and the value model's share names.
#pragma once

#include "Targets.h"

namespace kvfuzz {

std::unique_ptr<Target> makeStandinDxfTarget();
std::unique_ptr<Target> makeStandinDwgTarget();

// The small drawings the DXF target seeds with (Targets.cpp).
std::vector<std::wstring> smallSeedDrawings(const Folders& f);

} // namespace kvfuzz
