// CiMoxelAboutDlg: the About box (dialog 229): the program's version, the system it runs on and the
// loaded agents; "Project tracking..." or a double-click shows the selected agent's module version
// and what it works on.
#pragma once

#include "kvafx.h"

class CiMoxelAgent;

class CiMoxelAboutDlg : public CDialogEx {
    DECLARE_DYNAMIC(CiMoxelAboutDlg)
public:
    explicit CiMoxelAboutDlg(CWnd* pParent = nullptr);
    ~CiMoxelAboutDlg() override;

    CString m_strVersion; // version line (1260)
    CString m_strSystem;  // system line (1263)
    CListBox m_list;      // one line per loaded agent

    // The agents behind the list lines, rebuilt by each OnInitDialog.
    static CObArray s_agents;

    // "Korvane <version> (<build date>)".
    static CString VersionLine();
    // "Running on Windows M.m.b" with the user's standing and how the program was started.
    static CString SystemLine(DWORD major, DWORD minor, DWORD build, bool administrator, bool elevated, int fAC);
    // The agent's list line: "name - description[ - copyright]." (copyright from its module).
    static CString AgentLine(CiMoxelAgent* agent);
    // A string value of a module's version resource ("\StringFileInfo\040904b0\" + name); empty
    // when there is none. *debug: the fixed file information carries the debug flag.
    static CString ModuleVersionString(HMODULE module, const wchar_t* name, bool* debug = nullptr);
    // The drawing agent's tracking text from the tracked list of the local repositories.
    static CString TrackingText(const CStringArray& tracked, const CString& profileFolder);
    // The data agent's tracking text: a line per recognised provider and driver, each after a line
    // feed, with its kind and installed state; *results gets the same lines with the driver or
    // provider key and connection part, for the Results page.
    static CString DriverLines(CStringArray* results);
    // The details box text of an agent.
    static CString DetailsText(CiMoxelAgent* agent);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnTracking();
    afx_msg void OnListSelChange();

    DECLARE_MESSAGE_MAP()
};
