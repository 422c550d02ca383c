// CiXShellSite: what the App, History, Log, Host and Utility objects ask of the application shell
// beyond the document services (CQSAppServices: message output, documents): the output pane with
// its Results, Log and Debug pages, the main frame's flashing, the loaded agents, the kinds of
// documents, and a new Properties object. The shell installs its site at start-up (tests install
// their own); while none is installed, a member that needs one raises a dispatch exception saying
// that this part of the program is not available.
#pragma once

#include "kvafx.h"

class CiMoxelAgent;

class CiXShellSite {
public:
    // The output pane's pages; a page's number is its tab index and its list control's id.
    enum ePage : int {
        ePageResults = 0, // messages of the program and of scripts
        ePageLog = 1,     // the engine's message log
        ePageDebug = 2,   // debugging output
        ePageCount = 3
    };

    virtual ~CiXShellSite() = default;

    // The output pane window (its visibility is the History object's Visible); NULL while there is none.
    virtual CWnd* GetHistoryPane() = 0;
    // Lines of a page, 0-based.
    virtual int GetLineCount(int page) = 0;
    virtual CString GetLine(int page, int index) = 0;
    // Adds a line at the end of the page, drawn in those colours.
    virtual void AddLine(int page, const CString& text, COLORREF rgbText, COLORREF rgbBack) = 0;
    // Removes the page's last line (nothing on an empty page).
    virtual void DeleteLastLine(int page) = 0;
    virtual void ClearPage(int page) = 0;
    // Makes the page the pane's selected tab.
    virtual void ActivatePage(int page) = 0;

    // Whether the main frame is flashing its caption now (it flashes on its timer 3302).
    virtual bool IsFlashing() = 0;
    // The loaded agent whose runtime-class name or display name is name (any case); NULL when none.
    virtual CiMoxelAgent* FindAgent(const CString& name) = 0;
    // Whether the document is a grid document.
    virtual bool IsGridDocument(CDocument* doc) = 0;
    // A new, empty Properties object with one reference for the caller.
    virtual LPDISPATCH NewProperties() = 0;

    // The installed site, or NULL.
    static CiXShellSite* Get();
    // Installs site (NULL: none); the caller keeps it alive while installed.
    static void Install(CiXShellSite* site);
    // The installed site; raises the "not available" dispatch exception naming what when there is none.
    static CiXShellSite* Require(const wchar_t* what);
};
