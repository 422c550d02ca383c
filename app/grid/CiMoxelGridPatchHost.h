// The program's side of the drawing patch document: its grids are the program's grid documents, its
// agents the loaded ones, its documents the open ones. Installed once at the program's start.
#pragma once

#include "EditPatchDoc.h"

class CiMoxelGridPatchHost : public CiMoxelPatchHost {
public:
    CiMoxelAgent* FindAgent(const wchar_t* className) override;
    CDocument* FindOpenDocument(const wchar_t* name) override;
    CiMoxelPatchGrid* GridOf(CDocument* doc) override;
    CiMoxelPatchGrid* NewGrid(const wchar_t* title, const IRb& agent, const IRb& link) override;
    void ActivateDocument(CDocument* doc, bool focus) override;
    // The workshare folder: drawings of tracked projects live below it.
    CString ProjectFolder() override;

    // Makes the process's host the patch documents reach.
    static void Install();
};
