// CiMoxelShellSite: the program's answers to the script objects' shell site: the output pane's
// pages (found in the main frame), the loaded agents, grid documents, new Properties objects
// and whether the main frame flashes.
#pragma once

#include "CiXShellSite.h"

class CiMoxelHistoryCtrl;
class CiMoxelHistoryPane;

class CiMoxelShellSite : public CiXShellSite {
public:
    CWnd* GetHistoryPane() override;
    int GetLineCount(int page) override;
    CString GetLine(int page, int index) override;
    // The colours are the script's own; a page draws every line alike.
    void AddLine(int page, const CString& text, COLORREF rgbText, COLORREF rgbBack) override;
    void DeleteLastLine(int page) override;
    void ClearPage(int page) override;
    void ActivatePage(int page) override;
    bool IsFlashing() override;
    CiMoxelAgent* FindAgent(const CString& name) override;
    bool IsGridDocument(CDocument* doc) override;
    LPDISPATCH NewProperties() override;

    // The program's one site, installed by the application at start-up (tests install it too).
    static CiMoxelShellSite& Instance();

private:
    CiMoxelHistoryPane* pane();
    // The page behind a site page number; null without the pane. Raises the "not available"
    // dispatch exception when there is no output pane.
    CiMoxelHistoryCtrl* page(int sitePage);
};
