// The Open Package dialog: reads a package's header, checks its checksum, asks for the key when the
// package has one, unpacks the members into an output folder and queues the startup file.
#pragma once

#include <kvafx.h>
#include <cstdint>

class CiMoxelPackageOpenDlg : public CDialogEx {
    DECLARE_DYNAMIC(CiMoxelPackageOpenDlg)
public:
    // What the dialog asks of the program that shows it: whether a file (full path) is open as a
    // document, and a file made the application's pending file, which the idle loop opens. A member
    // left null makes the step that needs it fail with a message.
    struct Host {
        bool (*findOpenDocument)(const wchar_t* path) = nullptr;
        bool (*queueStartupFile)(const wchar_t* path) = nullptr;
    };
    explicit CiMoxelPackageOpenDlg(const Host& host, CWnd* pParent = nullptr);

    Host m_host;
    // The output folder, shared by every Open Package dialog while the program runs.
    static CString s_strOutputFolder;
    // Existing destinations listed by name before the rest are only counted.
    static const int kListedExisting = 32;

    CStringArray m_aFiles;     // member names read from the package
    CString m_strPackage;      // package path, set by the caller
    CStringA m_strPackageKey;  // the package's key (empty: no key)
    CStringA m_strSecond;      // the package's second text
    CStringA m_strStamp;       // the package's creation stamp
    DWORD m_nChecksum = 0;     // checksum stored in the package
    CListBox m_list;           // member names
    CString m_strStartup;      // file to open after unpacking
    bool m_bStartupFixed = false; // the package names its startup file
    CString m_strKey;          // key typed by the user
    BOOL m_bKey = FALSE;       // the package has a key
    BOOL m_bOpen = FALSE;      // open the startup file after unpacking

    // The question listing the destinations that exist: the first kListedExisting by name, then
    // how many more there are.
    static CString ExistingFilesQuestion(const CStringArray& existing);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnSelectMember();
    void OnBrowse();
    void OnControlChange();
    DECLARE_MESSAGE_MAP()

private:
    void UpdateStates();
    uint32_t m_nTotal = 0;
    bool m_bSetting = false; // the controls are being filled from the members
};
