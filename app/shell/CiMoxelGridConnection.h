// What the shell needs of the grid documents, which sit above it: the program hands it to the
// application before the framework starts it (CiMoxelApp::ConnectGridDocuments, from KorvaneMain.cpp),
// and every road of the shell that needs a grid document takes it from there
// (CiMoxelApp::GridDocuments). The start-up check names each member the program left null; the road
// that needs one then says that grid documents are not available (or, where a grid is only looked
// for, finds none).
#pragma once

#include "kvafx.h"

class CiCompressMirrorFile;
class CiMoxelAgent;
class CiMoxelCug;
class CiMoxelDocManager;
class IRb;
class IRbl;

struct CiMoxelGridConnection {
    // ---- The application's start, its commands and the document templates
    // Adds the grid documents' templates (they come first in the file dialogs' lists) and connects
    // the snapshot template to the template server (null when the program has none).
    void (*addTemplates)(CWinApp* app, COleTemplateServer* server) = nullptr;
    // A new document just made by a template: a grid reads the document manager's pending request
    // (other documents are left alone); false when the grid's agent refused it.
    bool (*initNewFromRequest)(CDocument* doc, CiMoxelDocManager* manager) = nullptr;
    // A grid made of rows and columns (taken over) for an agent; null when it cannot be made.
    CDocument* (*newGridFromRows)(CiMoxelAgent* agent, IRbl* rows, IRbl* columns, const IRb& link,
                                  const wchar_t* title) = nullptr;
    // The "Grid Document" dialog setting up a new grid's properties; false when cancelled.
    bool (*newGridProperties)(IRb* properties) = nullptr;
    // A grid document's link list; null for another document.
    IRbl* (*linkList)(CDocument* doc) = nullptr;
    // For a grid document: the package name (its path without extension + ".qvz") and its formula
    // document's path added to the package's files. Does nothing for other documents.
    void (*packageFiles)(CDocument* doc, CString* package, CStringArray* files) = nullptr;

    // ---- The main frame
    // Whether a view is a grid view; its document's current row and column (1-based; false when
    // there is none).
    bool (*isGridView)(CView* view) = nullptr;
    bool (*viewCurrentCell)(CView* view, long* row, long* col) = nullptr;
    // Whether the grid of a script document has its formulas off (the status bar's "FX").
    bool (*peerFormulaModeOff)(CDocument* scriptDoc) = nullptr;

    // ---- The panes and the script editor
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

    // ---- The agents' host callbacks
    // A grid document's agent and the addresses of its link list, column definitions and rows
    // (each output optional); resets the document's cached row position. False when the document
    // is not a grid document.
    bool (*documentData)(CDocument* doc, CiMoxelAgent** agent, IRbl** links, IRbl** columns, IRbl** rows) = nullptr;
    // A grid document's grid control, or the one of a script document's peer grid; else null.
    CiMoxelCug* (*gridCtrl)(CDocument* doc) = nullptr;
    // Writes the snapshot of a temporary grid document made of these tables (the rows lent, not
    // copied, and given back) into a file opened for the save; false when the save failed.
    bool (*writeSnapshot)(CiCompressMirrorFile& file, const IRb& properties, const IRbl& links, IRbl* rows,
                          IRbl* columns) = nullptr;
    // Reads a grid document file: its link list, rows and columns move into the caller's tables
    // and its properties are appended (properties optional). False when the file was not read.
    bool (*readSnapshot)(const wchar_t* path, IRbl* links, IRbl* rows, IRbl* columns, IRb* properties) = nullptr;
};
