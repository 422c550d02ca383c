// What the main frame and the application's commands need of the grid documents, as hooks the grid
// documents fill when they are part of the program. Unset, no view is a grid view and the
// operations that make grids say that grids are not available.
#pragma once

#include "kvafx.h"

class CiMoxelAgent;
class IRb;
class IRbl;

struct CiMoxelGridHooks {
    // Adds the grid documents' templates (they come first in the file dialogs' lists) and connects
    // the snapshot template to the template server (null when the program has none).
    static inline void (*pfnAddTemplates)(CWinApp* pApp, COleTemplateServer* pServer) = nullptr;
    // Whether a view is a grid view; its document's current row and column (1-based; false when
    // there is none).
    static inline bool (*pfnIsGridView)(CView* pView) = nullptr;
    static inline bool (*pfnCurrentCell)(CView* pView, long* pRow, long* pCol) = nullptr;
    // Whether the grid of a script document has its formulas off (the status bar's "FX").
    static inline bool (*pfnPeerFormulaModeOff)(CDocument* pScriptDoc) = nullptr;
    // For a grid document: the package name (its path without extension + ".qvz") and its formula
    // document's path added to the package's files. Does nothing for other documents.
    static inline void (*pfnPackageFiles)(CDocument* pDoc, CString* pPackage, CStringArray* pFiles) = nullptr;
    // A grid made of rows and columns (taken over) for an agent; null when it cannot be made.
    static inline CDocument* (*pfnNewGridFromRows)(CiMoxelAgent* pAgent, IRbl* rows, IRbl* columns, const IRb& link,
                                                    const wchar_t* title) = nullptr;
};
