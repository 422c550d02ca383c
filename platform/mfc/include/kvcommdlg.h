// The common dialogs of COMDLG32 and the shell as dialog objects: CFileDialog (explorer style, with
// OnFileNameOK, OnTypeChange and kin through its hook), CFolderPickerDialog, CFontDialog,
// CColorDialog, CPageSetupDialog, CPrintDialog and the modeless CFindReplaceDialog. While a dialog
// runs, its object is attached to the dialog's window (for the file dialog: to the hook's child of
// it). DoModal asks the modal seam first, as CDialog's does (the record's text is the run-time class
// name); a scripted IDOK leaves the structures as the caller set them.
#pragma once

#include "kvdialog.h"
#include <commdlg.h>
#include <vector>

class CDC;

class KVMFC_API CCommonDialog : public CDialog {
    DECLARE_DYNAMIC(CCommonDialog)
public:
    explicit CCommonDialog(CWnd* pParentWnd);
    // OK and Cancel belong to the platform's dialog procedure.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Called by the platform hooks as the dialog starts: attaches the object to hWnd.
    void HookAttach(HWND hWnd);

protected:
    // Runs the platform call after the seam: IDOK, IDCANCEL, or -1 when the platform call failed.
    INT_PTR RunCommon(UINT flagsForRecord, BOOL (*run)(CCommonDialog*, HWND owner));
    HWND m_hWndOwnerRun;
};

class KVMFC_API CFileDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CFileDialog)
public:
    // lpszFilter: "Text (*.txt)|*.txt|All Files (*.*)|*.*||". bVistaStyle is accepted; the explorer
    // dialog serves both.
    explicit CFileDialog(BOOL bOpenFileDialog, LPCWSTR lpszDefExt = nullptr, LPCWSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCWSTR lpszFilter = nullptr,
                         CWnd* pParentWnd = nullptr, DWORD dwSize = 0, BOOL bVistaStyle = TRUE);
    INT_PTR DoModal() override;

    OPENFILENAMEW m_ofn;
    BOOL m_bOpenFileDialog;
    // The file buffer m_ofn.lpstrFile points at (a caller may point it at a larger one).
    wchar_t m_szFileName[MAX_PATH];
    wchar_t m_szFileTitle[MAX_PATH];

    // After OK: the chosen file; while the dialog runs: the current selection.
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    // The folder shown while the dialog runs; after OK the chosen file's folder.
    CString GetFolderPath() const;
    // Multiple selection (OFN_ALLOWMULTISELECT): walk the chosen files.
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION& pos) const;

protected:
    // The user pressed OK: TRUE keeps the dialog open (the name is refused).
    virtual BOOL OnFileNameOK();
    virtual void OnTypeChange();
    virtual void OnFileNameChange();
    virtual void OnFolderChange();
    virtual void OnInitDone();

private:
    friend UINT_PTR CALLBACK kvFileDialogHook(HWND, UINT, WPARAM, LPARAM);
    HWND ExplorerWindow() const;
    CString m_strFilter;
    CString m_strDefExt;
    CString m_strTitleBuffer;
};

// A folder chooser (the shell's folder browser, new style, file-system folders only).
class KVMFC_API CFolderPickerDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CFolderPickerDialog)
public:
    explicit CFolderPickerDialog(LPCWSTR lpszFolder = nullptr, DWORD dwFlags = 0, CWnd* pParentWnd = nullptr,
                                 DWORD dwSize = 0, BOOL fNonFileSystemFolders = FALSE);
    INT_PTR DoModal() override;
    CString GetPathName() const { return m_strFolder; }
    CString GetFolderPath() const { return m_strFolder; }
    CString m_strTitle; // the text above the tree
    UINT m_ulFlags;     // BIF_ flags

private:
    CString m_strFolder;
};


class KVMFC_API CFontDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CFontDialog)
public:
    // Printer fonts (pdcPrinter) are not offered: such a dialog fails with -1.
    explicit CFontDialog(LPLOGFONTW lplfInitial = nullptr, DWORD dwFlags = CF_EFFECTS | CF_SCREENFONTS,
                         CDC* pdcPrinter = nullptr, CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;

    CHOOSEFONTW m_cf;
    LOGFONTW m_lf;

    void GetCurrentFont(LPLOGFONTW lplf);
    CString GetFaceName() const;
    // In tenths of a point.
    int GetSize() const;
    int GetWeight() const;
    BOOL IsItalic() const;

private:
    wchar_t m_szStyleName[64];
    bool m_bPrinter;
};

class KVMFC_API CColorDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CColorDialog)
public:
    explicit CColorDialog(COLORREF clrInit = 0, DWORD dwFlags = 0, CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;

    CHOOSECOLORW m_cc;
    COLORREF GetColor() const { return m_cc.rgbResult; }
    // The sixteen custom colours, shared by every colour dialog of the process.
    static COLORREF* PASCAL GetSavedCustomColors();
};

class KVMFC_API CPageSetupDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CPageSetupDialog)
public:
    explicit CPageSetupDialog(DWORD dwFlags = PSD_MARGINS | PSD_INWININIINTLMEASURE, CWnd* pParentWnd = nullptr);
    ~CPageSetupDialog() override;
    INT_PTR DoModal() override;

    PAGESETUPDLGW m_psd;
};

class KVMFC_API CPrintDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CPrintDialog)
public:
    explicit CPrintDialog(BOOL bPrintSetupOnly,
                          DWORD dwFlags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE |
                                          PD_NOSELECTION,
                          CWnd* pParentWnd = nullptr);
    ~CPrintDialog() override;
    INT_PTR DoModal() override;
    // The default printer without a window; false when there is none.
    BOOL GetDefaults();

    PRINTDLGW m_pd;
};

// The modeless find and replace dialog. Make it with new and Create; it deletes itself when its
// window goes. The owner receives the registered message FINDMSGSTRINGW ("commdlg_FindReplace",
// see the member) with lParam the dialog's FINDREPLACE; GetNotifier gives the dialog back.
class KVMFC_API CFindReplaceDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CFindReplaceDialog)
public:
    CFindReplaceDialog();
    BOOL Create(BOOL bFindDialogOnly, LPCWSTR lpszFindWhat, LPCWSTR lpszReplaceWith = nullptr, DWORD dwFlags = FR_DOWN,
                CWnd* pParentWnd = nullptr);
    // The message number the owner's map registers (ON_REGISTERED_MESSAGE).
    static UINT PASCAL GetFindReplaceMsg();
    static CFindReplaceDialog* PASCAL GetNotifier(LPARAM lParam);

    FINDREPLACEW m_fr;
    CString GetFindString() const;
    CString GetReplaceString() const;
    BOOL SearchDown() const;
    BOOL FindNext() const;
    BOOL MatchCase() const;
    BOOL MatchWholeWord() const;
    BOOL ReplaceCurrent() const;
    BOOL ReplaceAll() const;
    BOOL IsTerminating() const;

protected:
    void PostNcDestroy() override;

private:
    friend UINT_PTR CALLBACK kvFindReplaceHook(HWND, UINT, WPARAM, LPARAM);
    wchar_t m_szFindWhat[128];
    wchar_t m_szReplaceWith[128];
};
