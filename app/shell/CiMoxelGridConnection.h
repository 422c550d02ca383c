// What the shell's panes and the script editor need of the grid documents, which sit above the shell:
// the program hands it to the application before the framework starts it
// (CiMoxelApp::ConnectGridDocuments), and the roads that need it take it from there. A member left
// null makes its road say that grid documents are not available.
#pragma once

#include "kvafx.h"

struct CiMoxelGridConnection {
    // Whether the document is a grid document.
    bool (*isGridDoc)(CDocument* doc) = nullptr;
    // The position among the visible columns of the document column (1-based), -1 past the end;
    // *hidden tells whether the column itself is hidden.
    int (*visibleColumnIndex)(CDocument* doc, int column, bool* hidden) = nullptr;
    // Moves the current cell to the 0-based grid position and row and gives the grid the focus.
    void (*gotoCell)(CDocument* doc, int position, long row) = nullptr;
    // The current cell of the document's grid window (a script's peer grid for a script document):
    // the label of the document column behind the current visible column and the 0-based row;
    // false without a grid window or a current cell.
    bool (*currentCell)(CDocument* doc, CString& label, int& row) = nullptr;
};
