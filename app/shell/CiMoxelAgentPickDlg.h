// CiMoxelAgentPickDlg: "Data Source" (dialog 236), the choice of the agent that links a document.
// The caller fills m_candidates (the agents that read a file) or leaves it empty for every loaded
// agent, in which case a last line "<No Connector>" stands for no agent. m_pAgent preselects a line;
// after IDOK it is the chosen agent (null for "<No Connector>"); Cancel leaves it unchanged.
#pragma once

#include "kvafx.h"

class CiMoxelAgent;

class CiMoxelAgentPickDlg : public CDialogEx {
    DECLARE_DYNAMIC(CiMoxelAgentPickDlg)
public:
    explicit CiMoxelAgentPickDlg(CWnd* pParent = nullptr);
    ~CiMoxelAgentPickDlg() override;

    CObArray m_candidates;  // CiMoxelAgent pointers; empty: every loaded agent
    CiMoxelAgent* m_pAgent; // in: the line to preselect; out: the choice
    bool m_bHideNote;       // hides the note about re-opening the document
    CListBox m_list;        // one line per candidate

    // Every loaded agent in the application's list order (what an empty candidate list becomes).
    static void GetLoadedAgents(CObArray& agents);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnListDblClk();
    afx_msg void OnDestroy();

    DECLARE_MESSAGE_MAP()

private:
    bool m_bAllAgents = false; // the list ends with "<No Connector>"
    CWnd* m_pOwnerWnd = nullptr;
};
