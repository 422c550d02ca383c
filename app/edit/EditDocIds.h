// Resource and command ids of the text documents, shared by their sources and the program's resources.
#pragma once

#define IDR_MOXEL_EDIT_POPUP 320 // Cut, Copy, Paste, Select All
#define IDD_MOXEL_GOTO 383
#define IDC_GOTO_COLUMN 1079
#define IDC_GOTO_ROW 1080

#define ID_SCR_RUN 41097
#define ID_PATCH_VALIDATE 41415
#define ID_PATCH_MERGE 41418
#define ID_PATCH_MERGE_GRID 41424
#define ID_PATCH_GOTO_KEY 41431
#define ID_PATCH_REBASE 41438

// The main frame ribbon's context category of the text documents (the PATCH tab).
#define ID_EDIT_RIBBON_CONTEXT 204
