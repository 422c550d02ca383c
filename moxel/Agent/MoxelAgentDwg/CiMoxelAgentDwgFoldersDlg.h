// CiMoxelAgentDwgFoldersDlg: the Settings dialog over the drawing engine's program and folder
// settings. The caller fills the members, runs it and on IDOK copies them back; OK stays disabled
// while any field breaks a rule, so that invalid input never reaches the engine.
#pragma once

#include "kvafx.h"
#include "kveditbrowse.h"

class CiMoxelAgentDwgFoldersDlg : public CDialogEx {
    DECLARE_DYNAMIC(CiMoxelAgentDwgFoldersDlg)
public:
    explicit CiMoxelAgentDwgFoldersDlg(CWnd* parent = nullptr);

    CString m_sAcExe;         // AutoCAD
    CString m_sAcCoreExe;     // scripting: the core console
    CString m_sAcViewExe;     // viewer
    CString m_sAcProd;        // product (never with " (installed)")
    CString m_sAcProfile;     // extract profile
    CString m_sAcDemandload;  // demand-load text
    int m_nKvDotDxDays;       // cleanup days of ".dx" folders
    CString m_sKvLocalCache;  // local repository
    CString m_sKvHistoryDocs; // history documents
    CString m_sKvWorkshareDocs; // workspace root
    CString m_sKvCentrals;    // shared roots

    struct Product {
        const wchar_t* code;
        const wchar_t* name;
    };
    static const Product kProducts[];
    static const int kProductCount;
    static const wchar_t* const kDemandload[];
    static const int kDemandloadCount;

    // The validation of the fields as they stand: the error line's text, and whether OK may be pressed.
    // Adds the missing trailing "\" of the three folders.
    bool Validate(CString* error);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnProgramChange();
    afx_msg void OnAcadChange();
    afx_msg void OnFolderChange();
    // Help: the framework's help, with no help record of its own.
    afx_msg void OnHelpButton() { OnHelpInfo(nullptr); }
    DECLARE_MESSAGE_MAP()

private:
    void fillProducts();
    void validateShown();
    // The question of a needed restart; false when the dialog must stay open.
    bool confirmRestart(bool acadChanged, bool foldersChanged, bool* restart);

    CMFCEditBrowseCtrl m_acad;
    CMFCEditBrowseCtrl m_scripting;
    CMFCEditBrowseCtrl m_viewer;
    CMFCEditBrowseCtrl m_localRepo;
    CMFCEditBrowseCtrl m_historyDocs;
    CMFCEditBrowseCtrl m_workspace;
    CComboBox m_products;
    CComboBox m_demandload;
    bool m_bShowing;
};
