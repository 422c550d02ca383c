// What the document manager and the macro list ask of the application object: agents (in load order), the
// status and Results output, the run document, the pending procedure, the open documents and the file
// to open next. Kept in one place so the document classes do not each reach into the application.
#pragma once

#include "kvafx.h"

class CiMoxelAgent;

struct CiMoxelDocHost {
    // The loaded agent whose run-time class name is name (exact), or null.
    static CiMoxelAgent* FindAgentByClass(const CString& name);
    // The agent whose display name is name, or null.
    static CiMoxelAgent* FindAgentByDisplayName(const CString& name);
    // The agent that reads the file (several: the user picks), or null.
    static CiMoxelAgent* PickAgentForFile(const CString& path);
    // The loaded agents in load order.
    static void GetAgents(CPtrArray& agents);
    // The application's message output (status bar, box, Results page, marked as error).
    static void PrintStatus(const CString& text, bool status, bool box, bool history, bool error);
    // The document the idle loop runs next; false without the application object.
    static bool SetRunDocument(CDocument* pDoc);
    // The procedure to run when the next script is ready; false without the application object.
    static bool SetPendingProcedure(const CString& name);
    // Whether a file (full path) is open as a document.
    static bool IsOpenAsDocument(const wchar_t* path);
    // The file the idle loop opens next, shown; false without the application object.
    static bool SetOpenPath(const wchar_t* path);
};
