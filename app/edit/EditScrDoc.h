// The AutoCAD command script document (".scr"): a text document whose header lines name the AutoCAD
// program and the drawing a script is meant for.
#pragma once

#include "EditDoc.h"

class CiMoxelEditScrDoc : public CiMoxelEditDoc {
    DECLARE_DYNCREATE(CiMoxelEditScrDoc)
public:
    BOOL OnNewDocument() override;
    // Reads ";Program: " and ";Drawing: " lines (the last of each wins; a program beginning with "<"
    // is none); true when both are given.
    bool ReadHeader();

    CString m_sProgram;
    CString m_sDrawing;

protected:
    // Run stays disabled: a script is to run only through the configured AutoCAD, never through a
    // program that the script names, and that run is not built.
    afx_msg void OnUpdateRun(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()
};
