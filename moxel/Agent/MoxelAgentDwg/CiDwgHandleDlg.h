// CiDwgHandleDlg: the Object ID Offset dialog. Its texts and boxes are kept for the running program:
// each showing starts from what the last one was left with; only the handseed is refreshed.
#pragma once

#include "kvafx.h"

class CiDwgHandleDlg : public CDialogEx {
public:
    // What the dialog edits; survives between showings.
    struct Values {
        CString threshold = L"1";
        CString offset = L"0";
        CString handseed;
        BOOL handles = TRUE;
        BOOL pointers = TRUE;
        BOOL owners = TRUE;
        BOOL arbitrary = TRUE;
        int hardSoft = 0; // 0 all, 1 hard, 2 soft
        BOOL clear = FALSE;
        BOOL reassign = FALSE;
    };
    static Values s_values;

    explicit CiDwgHandleDlg(CWnd* parent = nullptr);

    // Set after IDOK: the user chose Dry Run rather than Assign.
    bool m_bDryRun;

    // Reads "A" or "A-B" (hexadecimal; A may carry a sign) as A - B. False for anything else, and for
    // a result beyond 63 bits.
    static bool ParseOffset(const CString& text, __int64* offset);
    // Reads a hexadecimal threshold; false for anything but hexadecimal digits.
    static bool ParseThreshold(const CString& text, unsigned __int64* threshold);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnDryRun();
    // Help: the framework's help, with no help record of its own.
    afx_msg void OnHelpButton() { OnHelpInfo(nullptr); }
    DECLARE_MESSAGE_MAP()

private:
    // Reads the controls and checks the numbers; false (after telling the user) keeps the dialog up.
    bool accept(bool dryRun);
};
