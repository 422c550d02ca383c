// CQSScriptApp: the application base of a script-enabled program. It owns the process's one script
// debug application, under which every document's engine registers its script, and handles the two
// debugger commands (break at the next statement, open the debugger). Where no script debugger is
// installed both commands are disabled, and run anyway they say why.
#pragma once

#include "kvafx.h"
#include "kvappex.h"
#include "QSDebugApplication.h"

class CQSScriptApp : public CWinAppEx {
    DECLARE_DYNAMIC(CQSScriptApp)
public:
    CQSScriptApp();
    ~CQSScriptApp() override;

    // Framework and OLE start-up, rich edit 5, then the debug application named after the program
    // (a system without a debugger is no failure of the start-up).
    BOOL InitInstance() override;
    // Nothing here; the program registers its context menus in its own override.
    void PreLoadState() override;

    // The running application's debug application when it is a CQSScriptApp, else null.
    static CQSDebugApplication* GetRunningDebugApplication();

    CQSDebugApplication m_debugApp;

protected:
    afx_msg void OnDebugBreak();
    afx_msg void OnDebugOpen();
    afx_msg void OnUpdateDebugCommand(CCmdUI* pCmdUI);

    DECLARE_MESSAGE_MAP()

private:
    // Says in the status bar and output window why a debugger command cannot run; false then.
    bool CheckDebugger();
};
