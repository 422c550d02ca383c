// The AutoCAD stand-in's DXF-in (StandInReader.cpp).
#pragma once

// Whether the stand-in reads the DXF file without an error.
bool standInReadsDxf(const wchar_t* path);
