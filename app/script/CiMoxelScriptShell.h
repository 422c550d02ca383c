// What the program script engine and the grid script documents need of the application shell, as
// hooks the shell sets at start-up: the application's count of message boxes to suppress, the named
// items of the program's scripts, script debugging, and the script functions dialog. Until the shell
// sets them, nothing is suppressed, the named items come from the framework's own objects, debugging
// is the script application's, and the dialog is reported as not available.
#pragma once

#include "kvafx.h"

class CQSEngine;

struct CiMoxelScriptShell {
    // Sets the application's count of suppressed message boxes to 1: its next box is answered
    // Cancel without being shown (and a count still set at the program's end makes it exit with -1).
    static inline void (*m_pfnSuppressNextBox)() = nullptr;

    // Adds the program's named items to a script engine by flag bit: 1 "App" (and the program's type
    // library), 2 "Grid" bound to pDoc, 4 the host object ("WSH" in JScript, "WScript" otherwise),
    // 8 "Fso". Null: the framework's own objects (see CiMoxelScriptEditorDoc).
    static inline BOOL (*m_pfnAddScriptNamedItems)(CQSEngine* pEngine, int nFlags, CDocument* pDoc) = nullptr;
    // Sets up script debugging once per run; null: the script application's debug application,
    // made at its start-up, is all there is.
    static inline HRESULT (*m_pfnInitScriptDebugging)() = nullptr;
    // The script functions dialog: shows the function entries of asIn ("Name" or "Name(params)")
    // for editing and, on OK, puts the entries kept or typed into asOut. Answers IDOK or IDCANCEL.
    static inline INT_PTR (*m_pfnScriptFunctionsDialog)(CWnd* pParent, const CStringArray& asIn,
                                                        CStringArray& asOut) = nullptr;

    static void SuppressNextBox()
    {
        if (m_pfnSuppressNextBox) m_pfnSuppressNextBox();
    }
};
