// The Create Package dialog: collects member files, the package path, an optional startup file and
// an optional key, computes the checksum and writes the package.
#pragma once

#include <kvafx.h>

class CiMoxelPackageDlg : public CDialogEx {
    DECLARE_DYNAMIC(CiMoxelPackageDlg)
public:
    explicit CiMoxelPackageDlg(CWnd* pParent = nullptr);

    CStringArray m_aFiles; // member paths given before the dialog opens
    CString m_strPackage;  // package path
    CListBox m_list;       // member paths shown
    CString m_strStartup;  // startup file, one of the listed paths (empty for none)
    CString m_strKey;      // key text
    CString m_strStamp;    // creation stamp: the local time at construction
    BOOL m_bKey = FALSE;   // the key check box

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnAddFile();
    void OnSetStartup();
    void OnRemove();
    void OnBrowse();
    void OnCreatePackage();
    void OnControlChange();
    DECLARE_MESSAGE_MAP()

private:
    // Enables the controls and labels the startup button from the members and the list.
    void UpdateStates();
    bool IsListed(const CString& path) const;
    CString ListedPath(int index) const;
    bool m_bSetting = false; // the controls are being filled from the members
};
