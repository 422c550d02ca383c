// What the script edit control needs of the application shell, as hooks and a setting the shell
// fills at start-up: the application's script language, its script engine with all named items,
// the file dialog filter of the document templates and agents, and the current cell of the active
// grid. Until the shell sets them: VBScript, no application engine (member lists show only the
// language's words), a filter of all files only, and no active grid.
#pragma once

#include "kvafx.h"

class CQSEngine;

struct CiMoxelScriptEditShell {
    // The application's script language (true JScript); new edit controls take it at construction.
    static inline bool m_bJavaScript = false;
    // Creates the application's script engine with all its named items on first use and answers it;
    // null (after the shell has said why) when none can be made.
    static inline CQSEngine* (*m_pfnGetAppEngine)() = nullptr;
    // The open-file dialog filter ("Name|*.ext|...||") of the agents, with the document templates'
    // when bTemplates is set.
    static inline CString (*m_pfnFileDialogFilter)(BOOL bTemplates) = nullptr;
    // The active grid's current cell: the label of the document column behind the current visible
    // column and the 0-based current row; false without an active grid.
    static inline bool (*m_pfnGetCurrentCell)(CString& sColumnLabel, int& nRow) = nullptr;

    static CQSEngine* GetAppEngine() { return m_pfnGetAppEngine ? m_pfnGetAppEngine() : nullptr; }
    static CString FileDialogFilter(BOOL bTemplates)
    {
        CString filter = m_pfnFileDialogFilter ? m_pfnFileDialogFilter(bTemplates) : CString();
        // Every filter ends with all files.
        if (filter.IsEmpty()) return L"All files (*.*)|*.*||";
        if (filter.Right(2) == L"||") filter.Truncate(filter.GetLength() - 1);
        else if (filter.Right(1) != L"|") filter += L"|";
        return filter + L"All files (*.*)|*.*||";
    }
};
