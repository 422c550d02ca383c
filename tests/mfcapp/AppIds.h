// Resource and command ids of the MDI test program (shared by its resource script and its code).
#pragma once

#define IDR_MAINFRAME 128
#define IDR_DRAWTYPE 129
#define IDR_PATCHTYPE 130
#define IDR_RIBBON 131
#define IDR_STAMP_MENU 132

// Commands, each handled at a different stop of the route.
#define ID_NEW_DRAWING 32771   // application
#define ID_NEW_PATCH 32772     // application
#define ID_EDIT_STAMP 32773    // drawing view (a patch view has no handler: disabled there)
#define ID_DOC_TOUCH 32774     // document
#define ID_VIEW_OUTPUT 32775   // main frame
#define ID_VIEW_COMMAND 32776  // main frame
#define ID_VIEW_SOURCE 32777   // main frame
#define ID_CHILD_NOTE 32778    // child frame
#define ID_DRAW_CLEAR 32779    // drawing document, from the context category
#define ID_STAMP_BIG 32782     // drawing view, from the stamp button's drop-down
#define ID_APP_NOTE 32783      // application

// Status bar indicators, set by update handlers.
#define ID_INDICATOR_STAMPS 32780
#define ID_INDICATOR_DOCS 32781

// Docking panes.
#define ID_PANE_SOURCE 32790
#define ID_PANE_OUTPUT 32791
#define ID_PANE_COMMAND 32792

// The context category shown while a drawing is active.
#define ID_CONTEXT_DRAWING 300
