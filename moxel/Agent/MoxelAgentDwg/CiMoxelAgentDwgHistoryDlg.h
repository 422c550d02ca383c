// CiMoxelAgentDwgHistoryDlg: the modeless version history dialog of the drawing agent. The upper group
// shows one sync (commit) of a project with the conflicts its last sync recorded; the lower group the
// distinct versions of one file, which the user downloads, views, restores, compares and marks B, P and
// M to make drawing patches and merges. Close only hides it; the agent destroys it with itself.
#pragma once

#include "kvafx.h"

class CiMoxelAgentDwg;
struct UFILES;

class CiMoxelAgentDwgHistoryDlg : public CDialogEx {
public:
    explicit CiMoxelAgentDwgHistoryDlg(CWnd* parent = nullptr);
    ~CiMoxelAgentDwgHistoryDlg() override;
    CiMoxelAgentDwgHistoryDlg(const CiMoxelAgentDwgHistoryDlg&) = delete;
    CiMoxelAgentDwgHistoryDlg& operator=(const CiMoxelAgentDwgHistoryDlg&) = delete;

    // Closes and deletes the agent's history dialog when one is open.
    static void destroy(CiMoxelAgentDwg* agent);

    bool m_bExitWhenClosed = false;      // Close ends the program (opened for a command-line switch)
    CString m_sActionFile1, m_sActionFile2; // B (or the DX Edit version) and P of the last action
    unsigned __int64 m_nPatchFlags = 0;  // drawing patch options handed to the agent's command
    CString m_sActionFile3, m_sActionFile4; // M and the output drawing of a merge
    CStringArray m_asRepoFolders;        // project repository folders, each ending in "\"
    CStringArray m_asTrackedFolders;     // tracked folder of each project (the Source list)
    CStringArray m_asDates;              // per commit of the selected project, newest first
    CStringArray m_asTexts;              // per commit: its two texts joined by a TAB
    CStringArray m_asConflicts;          // the project's conflict lines
    CArray<__int64, __int64> m_aTimes;   // per commit: seconds since 1970 with the zone offset added
    CArray<UFILES*, UFILES*> m_aFiles;   // per commit: the files it holds (owned)
    CComboBox m_cbDate, m_cbSource, m_cbMark;
    CListBox m_lbSync;
    CString m_sFile;                     // the selected file, relative to the repository, "/" separators
    CListBox m_lbFiles;
    CArray<UFILES*, UFILES*> m_aVersions; // entry behind each File History row (not owned)
    int m_nFileState = 0;                // 1 current, -1 different, -2 missing, -3 locked, -4 not tracked
    int m_bValidate = 1;                 // the Validate check box

    // ---- Members the opener and the actions use ---------------------------------------------
    bool LoadSources(bool first);
    void SelectFile(const CString& path);
    void UpdateControls();
    void FillFileHistory();
    // The marked rows (-1 when absent); pBeforeM is false when an M row has no P row above it.
    void GetMarks(int* b, int* p, int* m, bool* pBeforeM, bool* pNewest) const;
    // The first conflict line for a repository file; false when none, invalid, or resolved and skipped.
    static bool FindConflict(const CStringArray& lines, const CString& repoFile, CString* code, CString* projectFile,
                             CString* sourceFile, CString* description, bool skipResolved, int* index);
    // "%d conflicts (%s resolved)%s"; false without lines, or when all are resolved and allFalse.
    static bool ConflictSummary(const CStringArray& lines, CString* text, bool allFalse);
    // The total size of a commit's files, with their whole 64-bit sizes.
    static unsigned __int64 TotalSize(const UFILES* files);
    // Writes a version out of the repository (row -1: the selection); view 1 AutoCAD, 2 the viewer.
    bool GetVersionFile(int row, int view, CString* path, bool versioned, bool restore, bool temporary);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnDateChange();
    afx_msg void OnSourceChange();
    afx_msg void OnSyncChange();
    afx_msg void OnFileChange();
    afx_msg void OnFileDblClk();
    afx_msg void OnMarkChange();
    afx_msg void OnResolve();
    afx_msg void OnKeepMine();
    afx_msg void OnKeepTheirs();
    afx_msg void OnConflictMerge();
    afx_msg void OnResolveAll();
    afx_msg void OnPatch();
    afx_msg void OnMerge();
    afx_msg void OnThreeWay();
    afx_msg void OnDxEdit();
    afx_msg void OnRestore();
    afx_msg void OnCompare();
    afx_msg void OnView();
    afx_msg void OnOpen();
    afx_msg void OnDownload();
    afx_msg void OnFolder();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

private:
    bool LoadHistory();
    bool FillSyncList();
    void ReleaseFiles();
    int ProjectFileState(const UFILES* entry, CString* status) const;
    void SetMark(int row, wchar_t mark);
    void OnConflictAction(int id);
    void ConflictResolved(int line);
    // The project file of the selected file and its repository path; false without a Source.
    bool SelectedPaths(CString* projectFile, CString* repoFile) const;
    CString ProjectFile() const;
    bool WriteMarkedVersions(int b, int p, int m);
    void MergeVersions(int id);

    CBitmap m_bmFolder;
};
