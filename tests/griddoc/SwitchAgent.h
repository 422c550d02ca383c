// An agent for the grid document tests: it takes or refuses the grids it is asked to make or
// connect, and a shell site whose one loaded agent it is while the site lives.
#pragma once

#include "CiMoxelAgent.h"
#include "CiXShellSite.h"

class SwitchAgent : public CiMoxelAgent {
    DECLARE_DYNAMIC(SwitchAgent)
public:
    using CiMoxelAgent::DataWrite;
    CString GetFileFilter(const wchar_t*, CString*, CString*) override { return L"Test (*.tst)|*.tst"; }
    // Accepting: a link record "new link" is appended and the first column relabelled "Renamed".
    bool NewDocument(CDocument*, IRbl* links, IRbl* columns, CString*, CString*, CString*) override;
    bool DataWrite(CDocument*, IRbl*, IRbl*, IRbl*) override { return false; }
    bool m_bAccept = true;
    int m_nNewDocuments = 0;
};

struct OneAgentSite : CiXShellSite {
    explicit OneAgentSite(CiMoxelAgent* agent, const wchar_t* name = L"SwitchAgent") : m_pAgent(agent), m_sName(name)
    {
        Install(this);
    }
    ~OneAgentSite() override { Install(nullptr); }
    CWnd* GetHistoryPane() override { return nullptr; }
    int GetLineCount(int) override { return 0; }
    CString GetLine(int, int) override { return CString(); }
    void AddLine(int, const CString&, COLORREF, COLORREF) override {}
    void DeleteLastLine(int) override {}
    void ClearPage(int) override {}
    void ActivatePage(int) override {}
    bool IsFlashing() override { return false; }
    CiMoxelAgent* FindAgent(const CString& name) override
    {
        return name.CompareNoCase(m_sName) == 0 ? m_pAgent : nullptr;
    }
    bool IsGridDocument(CDocument*) override { return false; }
    LPDISPATCH NewProperties() override { return nullptr; }
    CiMoxelAgent* m_pAgent;
    CString m_sName;
};
