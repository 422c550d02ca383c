// CMFCEditBrowseCtrl: an edit control with a browse button at its right end (drawn in the edit's
// frame). In folder mode the button opens the shell's folder browser, in file mode a file dialog;
// the choice becomes the edit's text (so the parent hears EN_CHANGE) and OnAfterUpdate follows.
// A program that browses its own way overrides OnBrowse (BrowseMode_Default).
#pragma once

#include "kvctrl.h"
#include <commdlg.h>

class KVMFC_API CMFCEditBrowseCtrl : public CEdit {
    DECLARE_DYNAMIC(CMFCEditBrowseCtrl)
public:
    enum BrowseMode { BrowseMode_None, BrowseMode_Default, BrowseMode_File, BrowseMode_Folder };

    CMFCEditBrowseCtrl();

    // The folder browser with its title and BIF_ flags.
    void EnableFolderBrowseButton(LPCWSTR szTitle = nullptr, UINT ulFlags = 0x0001 /* BIF_RETURNONLYFSDIRS */);
    // The open-file dialog with its default extension and filter ("Text|*.txt||").
    void EnableFileBrowseButton(LPCWSTR lpszDefExt = nullptr, LPCWSTR lpszFilter = nullptr,
                                DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    BrowseMode GetMode() const { return m_mode; }

    // The button's action; the base runs the mode's chooser.
    virtual void OnBrowse();
    // After a chooser changed the text.
    virtual void OnAfterUpdate();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ApplyFrame();
    bool ButtonRect(RECT* pWindowRect) const; // in window coordinates
    void DrawButton(bool pressed);

    BrowseMode m_mode;
    CString m_strLabel;
    CString m_strTitle;
    UINT m_ulFlags;
    CString m_strDefExt;
    CString m_strFilter;
    DWORD m_dwFileFlags;
    int m_nButtonWidth;
    bool m_bPressed;
};
