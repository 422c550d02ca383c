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
    // Runs the saved script on its drawing in the configured AutoCAD: its core console when the
    // header names a console, else AutoCAD itself. False, after a message, when nothing ran.
    bool Run();

    CString m_sProgram;
    CString m_sDrawing;

protected:
    afx_msg void OnRun();
    afx_msg void OnUpdateRun(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()
};
