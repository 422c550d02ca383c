// What the application object's start-up and idle work need of the classes around it (document
// manager, templates, main frame, About box, the engine's chores), in one place. The two chores
// of the quiet idle calls are replaceable, so that their timing can be observed.
#pragma once

#include "kvafx.h"

class CiMoxelApp;
class CiMoxelDoc;
class CiMoxelMacroList;

struct CiMoxelAppHooks {
    static CiMoxelMacroList* NewMacroList();
    static void DeleteMacroList(CiMoxelMacroList* pList);
    // The program's document manager becomes the application's.
    static void InstallDocManager(CiMoxelApp* pApp);
    // The document templates, in the order of the file dialogs' type lists.
    static void AddDocumentTemplates(CiMoxelApp* pApp);
    // Creates the main frame and makes it the main window; null when it cannot be made.
    static CFrameWnd* CreateMainFrame(CiMoxelApp* pApp);
    // Whether a document template accepts the file.
    static bool TemplateAcceptsFile(CiMoxelApp* pApp, const CString& path);
    static void ShowAbout();
    // The document manager's request: run mode (hidden), reset.
    static void SetRequestRun(int nRunMode, bool bHidden);
    static void ResetRequest();
    // Opens a file invisibly through the document manager; the document or null.
    static CDocument* OpenHidden(CiMoxelApp* pApp, const CString& path);
    static void PrintLoaded(const wchar_t* text);
    static CView* ActiveChildView(CiMoxelApp* pApp);
    static void RefreshActiveTitle(CiMoxelApp* pApp);
    static CiMoxelDoc* ActiveDocument(CiMoxelApp* pApp);
    // Saves the active document for a batch run: to the hand-over output, its path or its name.
    static bool SaveForBatch(CiMoxelDoc* pDoc);

    // The quiet idle calls' chores: the sign-in refresh and the cache-folder cleanup (false: the
    // cleanup is switched off or has nothing left).
    static void SignInRefresh();
    static bool CacheCleanup();
};
