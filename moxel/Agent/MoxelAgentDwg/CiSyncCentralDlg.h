// CiSyncCentralDlg: Manage Projects (dialog 106). The user picks a project folder, its files and its
// central workshare, joins a workshare from an invitation, switches sync off, resets the project's
// local history, or (publish mode) picks a workshare with a publish folder. The agent's
// synccentraldlg runs it and does the work after it closed with Sync.
#pragma once

#include "kvafx.h"
#include "kvchecklist.h"
#include "kveditbrowse.h"
#include "CiProjectEditBrowseCtrl.h"

class CiSyncCentralDlg : public CDialogEx {
    DECLARE_DYNAMIC(CiSyncCentralDlg)
public:
    explicit CiSyncCentralDlg(CWnd* parent = nullptr);

    CString m_sCentrals;       // cloud roots below the user profile
    CString m_sProjectFolder;  // 1019
    CString m_sCentral;        // 3028
    CString m_sSecret;         // taken from an invitation's address; never stored
    CDWordArray m_aChecks;     // check state per listed file, filled by Sync
    CStringArray m_asFiles;    // the files listed for the project folder
    CString m_sTracking;       // the sync's commit note
    CCheckListBox m_files;
    CString m_sListedFolder;
    CStringArray m_asProjectLines;
    CString m_sInitialFolder, m_sInitialCentral, m_sInvitationCentral;
    int m_bDisableSync = 0;
    int m_bSelect = 0;
    int m_bResetHistory = 0;
    int m_bAccountReady = 0;
    int m_bPublishMode = 0;
    CString m_sPublishFolder;
    int m_bAllFiles = 0;
    CString m_sWarning;
    CString m_sNote;
    CMFCEditBrowseCtrl m_projectBrowse;
    CiProjectEditBrowseCtrl m_centralBrowse;

    // Whether the project folder can be tracked; *trackFolder the folder to track, *error the reason.
    bool updateControls(CString* trackFolder = nullptr, CString* error = nullptr);
    // After the project folder or a check box changed: lists the folder and reads its project file.
    void projectRefresh();
    // After the central changed (fromBrowse: a folder picked with the browse button).
    void centralRefresh(bool fromBrowse);
    // Takes invitation index from the account's list into the dialog; false when refused.
    bool acceptInvitation(int index);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnProjectChange();
    afx_msg void OnCentralChange();
    afx_msg void OnListOptionChange();
    afx_msg void OnExistingProjects();
    afx_msg void OnInvitations();
    afx_msg void OnWarningClick();
    afx_msg void OnSync();
    afx_msg void OnHelpButton();
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    DECLARE_MESSAGE_MAP()

private:
    bool cloudFolder(const CString& folder, CString* root = nullptr) const;
    bool repositoryExists() const;
    bool folderUsable(CString* trackFolder, CString* error);
    void enableControls(bool usable, const CString& trackFolder);
    void readProjectFile(bool listedBefore);
    void listFolder(CString* error);
    void showNote(const CString& error);

    CString m_sLastProjectText; // the folder text at the last refresh
    bool m_bRefreshing = false;
};
