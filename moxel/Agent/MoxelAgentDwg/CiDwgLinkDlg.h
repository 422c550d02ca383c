// CiDwgLinkDlg: the Drawing Link dialog. It edits the link record of a drawing link (the drawing,
// its DXF template, the reader's section selector and options, the patch and cleanup flags) or, in
// defaults mode, the profile defaults that new links take. The dialog keeps its values apart from
// its controls; every handler reads the controls before it acts, so nothing shown goes stale.
#pragma once

#include "kvafx.h"
#include "kveditbrowse.h"

class CiDwgLinkDlg : public CDialogEx {
    DECLARE_DYNAMIC(CiDwgLinkDlg)
public:
    explicit CiDwgLinkDlg(CWnd* parent = nullptr);

    // ---- Values (exchanged with the controls) ----
    CString m_sFile;         // group 2
    CString m_sTemplate;     // group 4
    CString m_sSelector;     // group 300
    CString m_sCleanup;      // group 161 as text
    BOOL m_bProxyGraphics;   // group 299
    BOOL m_bCombine310;      // group 293
    BOOL m_bCombine320;      // group 294
    BOOL m_bCombineAll;      // group 295
    BOOL m_bR12;             // group 296
    BOOL m_bCombinePoints;   // group 297
    BOOL m_bSaveDefault;     // the save decision: set in defaults mode
    BOOL m_bVerbatim;        // group 298
    CString m_sHandseed;     // group 5
    CString m_sDwgHandseed;  // group 6
    CString m_sDwp;          // group 160 as text
    CString m_sCloud;        // shown only

    // ---- Set by the caller before DoModal ----
    bool m_bDefaults;
    bool m_bAdvanced;

    // After IDOK: the two flag texts as numbers.
    unsigned long m_nPatchFlags;
    unsigned long m_nCleanupFlags;

    // The section presets and the DWP entries, in list order.
    static const wchar_t* const kSections[];
    static const int kSectionCount;
    struct DwpEntry {
        unsigned __int64 value;
        const wchar_t* name;
    };
    static const DwpEntry kDwp[];
    static const int kDwpCount;

    // A flag word as the dialog shows it: "default" for 0, else "0x%x".
    static CString FlagText(unsigned long value);
    // Reads a flag text: "default" (or nothing) is 0; a number in C notation (0x hexadecimal, leading
    // 0 octal, else decimal), optionally followed by " - " and a name, must fit 32 bits unsigned.
    static bool ParseFlags(const CString& text, unsigned long* value);
    // The selector of a preset or typed text: cut before the " - " that follows its last quote.
    static CString SelectorOf(const CString& entry);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnStateChange();
    afx_msg void OnPresetPicked();
    afx_msg void OnSelectorTyped();
    afx_msg void OnFileChanged();
    afx_msg void OnPatchDefaults();
    // Help: the framework's help, with no help record of its own.
    afx_msg void OnHelpButton() { OnHelpInfo(nullptr); }
    DECLARE_MESSAGE_MAP()

private:
    // Shows the values again (their change notices ignored) and runs the control state rule.
    void showValues();
    void showDwp();
    void showSelector();
    void applyState(bool opening);
    bool isSectionSelection() const;

    CMFCEditBrowseCtrl m_file;
    CMFCEditBrowseCtrl m_template;
    CMFCEditBrowseCtrl m_cloud;
    CComboBox m_sections;
    CComboBox m_dwpList;
    bool m_bKeepTemplate;
    BOOL m_bOpenCombineAll;
    BOOL m_bOpenCombinePoints;
    bool m_bShowing; // values being shown: the controls' change notices are ours
    // The template the dialog made from the file last: it follows the file while the user types.
    CString m_sMadeTemplate;
};
