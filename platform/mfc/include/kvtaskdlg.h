// CTaskDialog: a task dialog (TaskDialogIndirect of common controls 6; the program needs the
// common-controls 6 manifest) with command controls (links, with "\n" before a link's note), radio
// buttons, a verification box, an expansion area, a footer and a progress bar (0 to 100).
//
// DoModal asks the modal seam first. A scripted answer behaves as a click: a command control's
// answer goes through OnCommandControlClick, and when that keeps the dialog open (S_FALSE) the next
// scripted answer is taken (none left: IDCANCEL). The record's text is the main instruction and the
// content (joined by a line break), its caption the title, its flags the common buttons. Without a
// window the created, timer and other window notifications do not happen.
#pragma once

#include "kvstring.h"
#include "kvobject.h"
#include <commctrl.h>
#include <vector>

class CWnd;

class KVMFC_API CTaskDialog : public CObject {
    DECLARE_DYNAMIC(CTaskDialog)
public:
    CTaskDialog(const CString& strContent, const CString& strMainInstruction, const CString& strTitle,
                int nCommonButtons = TDCBF_OK_BUTTON | TDCBF_CANCEL_BUTTON,
                int nTaskDialogOptions = TDF_ENABLE_HYPERLINKS | TDF_USE_COMMAND_LINKS,
                const CString& strFooter = CString());
    ~CTaskDialog() override;

    // The id of the button or command control that closed the dialog; -1 when the platform call
    // failed (no common-controls 6).
    virtual INT_PTR DoModal(HWND hParent = nullptr);
    // Whether the platform offers task dialogs to this program.
    static BOOL IsSupported();

    void AddCommandControl(int nCommandControlID, const CString& strCaption, BOOL bEnabled = TRUE,
                           BOOL bRequiresElevation = FALSE);
    void SetCommandControlOptions(int nCommandControlID, BOOL bEnabled, BOOL bRequiresElevation = FALSE);
    void SetDefaultCommandControl(int nCommandControlID);
    int GetSelectedCommandControlID() const;
    // Presses a command control or button of the running dialog.
    void ClickCommandControl(int nCommandControlID) const;

    void SetContent(const CString& strContent);
    void SetFooterText(const CString& strFooterText);
    void SetMainIcon(HICON hMainIcon);
    void SetMainIcon(LPCWSTR lpszMainIcon);
    void SetFooterIcon(LPCWSTR lpszFooterIcon);
    void SetExpansionArea(const CString& strExpandedInformation, const CString& strCollapsedLabel = CString(),
                          const CString& strExpandedLabel = CString());
    void SetVerificationCheckboxText(const CString& strVerificationText);
    void SetVerificationCheckbox(BOOL bChecked);
    BOOL GetVerificationCheckboxState() const;
    void SetOptions(int nOptionFlag);
    int GetOptions() const;

    // The progress bar: setting either before the dialog runs shows it.
    void SetProgressBarRange(int nRangeMin, int nRangeMax);
    void SetProgressBarPosition(int nProgressPos);
    void SetProgressBarState(int nState = PBST_NORMAL);

    // The running dialog's window, null otherwise.
    HWND GetSafeHwnd() const { return m_hWnd; }

protected:
    // Notifications of the running dialog. OnCommandControlClick answers S_OK to close the dialog
    // with that id, S_FALSE to keep it open; OnTimer answers S_FALSE to restart the tick count.
    virtual HRESULT OnCreate();
    virtual HRESULT OnInit();
    virtual HRESULT OnDestroy();
    virtual HRESULT OnCommandControlClick(int nCommandControlID);
    virtual HRESULT OnRadioButtonClick(int nRadioButtonID);
    virtual HRESULT OnVerificationCheckboxClick(BOOL bChecked);
    virtual HRESULT OnExpandButtonClick(BOOL bExpanded);
    virtual HRESULT OnHyperlinkClick(const CString& strHref);
    virtual HRESULT OnHelp();
    virtual HRESULT OnTimer(long lTime);

    HWND m_hWnd;

private:
    struct Item {
        int id;
        CString text;
        BOOL enabled;
        BOOL elevation;
    };
    friend HRESULT CALLBACK kvTaskDialogCallback(HWND, UINT, WPARAM, LPARAM, LONG_PTR);
    HRESULT Notify(HWND hWnd, UINT uNotification, WPARAM wParam, LPARAM lParam);
    void ApplyRunningState() const;
    void SetElementText(UINT element, const CString& text) const;
    const Item* FindCommandControl(int id) const;
    int DefaultAnswer() const;
    bool ScriptedAnswer(INT_PTR* pResult);

    CString m_strContent, m_strMainInstruction, m_strTitle, m_strFooter;
    CString m_strInformation, m_strCollapsed, m_strExpanded, m_strVerification;
    int m_nCommonButtons, m_nDisabledButtons, m_nElevationButtons, m_nOptions;
    std::vector<Item> m_commands, m_radios;
    int m_nDefaultCommand, m_nDefaultRadio, m_nDefaultButton;
    int m_nSelectedCommand, m_nSelectedRadio;
    BOOL m_bVerificationChecked;
    HICON m_hMainIcon;
    LPCWSTR m_lpszMainIcon, m_lpszFooterIcon;
    int m_nWidth;
    int m_nProgressMin, m_nProgressMax, m_nProgressPos, m_nProgressState;
    bool m_bProgress, m_bMarquee;
    int m_nMarqueeSpeed;
};
