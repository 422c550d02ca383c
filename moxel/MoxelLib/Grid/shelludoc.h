// Document helpers: the open documents of the application's templates, the grid controls of the
// open grid documents and stepping from one grid to the next (the agent manager finds the grids).
#pragma once

#include "kvlibapi.h"

class CObList;
class CiMoxelCug;

// Empties list, then adds every document of the templates whose document name equals docName (NULL:
// every template), in template and document order, whose first view has a window, leaving out
// hidden windows unless includeHidden. True when the list is not empty.
KVLIB_API bool ExAfxGetDocumentList(CObList* list, const wchar_t* docName, bool includeHidden);
// Empties list, then adds the grid control of every grid document (as ExAfxGetDocumentList lists
// them) that has one. True when the list is not empty.
KVLIB_API bool ExAfxGetGridList(CObList* list, bool includeHidden);
// The grid after current among the visible grid documents' grids; NULL after the last one (with
// wrap: the first) and for a current grid that is not among them. Without wrap a NULL current gives
// the first grid.
KVLIB_API CiMoxelCug* ExAfxGetNextGrid(CiMoxelCug* current, bool wrap);
