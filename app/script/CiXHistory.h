// CiXHistory: the History automation object (App.History), standing for the output pane; its
// Results, Log and Debug properties hand out a Log object on that page. Cached by the application
// object until its last release; holds an application lock while it lives.
#pragma once

#include "QSCmdTarget.h"

class CiXHistory : public CQSCmdTarget {
public:
    // The command of the main frame that shows or hides the output pane.
    enum { eCmdToggleOutputPane = 41105 };

    // pane: the output pane window (the shell site's).
    explicit CiXHistory(CWnd* pane);
    ~CiXHistory() override;

    HRESULT GetClassID(LPCLSID pClassID) override;
    void OnFinalRelease() override;

    CWnd* m_pPane; // the output pane

protected:
    LPDISPATCH GetResults();
    LPDISPATCH GetLog();
    LPDISPATCH GetDebug();
    BOOL GetVisible();
    void SetVisible(BOOL visible);

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()
    DECLARE_OLETYPELIB(CiXHistory)
};
