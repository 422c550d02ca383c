// The DX export: the open drawing written as a snapshot (and, for a comparison, its earlier
// version) into its working folder and handed to the desktop program.
#pragma once

#include <string>
#include "acdb.h"

// Writes the snapshot and starts the program; false when the drawing cannot be handed over (the
// reason is printed). sections and csv may be null.
bool ExportForDesktopApp(bool compare, bool previousSave, unsigned patchFlags, const wchar_t* sections,
                         const wchar_t* csv);

// Writes a database as DXF (16 places, 2018 format, no thumbnail); an exception of the write gives
// eNoInputFiler.
Acad::ErrorStatus DxfOutDatabase(AcDbDatabase* database, const std::wstring& path);

// The body of -DXPATCH: session or previous save, then the patch kind and its details.
void RunPatchCommand();
