// What the program script engine needs of the application shell, as hooks the shell sets at
// start-up: the application's count of message boxes to suppress, and the grid document that goes
// with a grid script document. Until the shell sets them, nothing is suppressed and no grid
// document is known.
#pragma once

#include "kvafx.h"

struct CiMoxelScriptShell {
    // Sets the application's count of suppressed message boxes to 1: its next box is answered
    // Cancel without being shown (and a count still set at the program's end makes it exit with -1).
    static inline void (*m_pfnSuppressNextBox)() = nullptr;
    // Sets the formula mode of the grid document of the same name as the grid script document
    // pScriptDoc to 1 (formulas on); does nothing when there is none.
    static inline void (*m_pfnEnablePeerFormulas)(CDocument* pScriptDoc) = nullptr;

    static void SuppressNextBox()
    {
        if (m_pfnSuppressNextBox) m_pfnSuppressNextBox();
    }
    static void EnablePeerFormulas(CDocument* pScriptDoc)
    {
        if (m_pfnEnablePeerFormulas && pScriptDoc) m_pfnEnablePeerFormulas(pScriptDoc);
    }
};
