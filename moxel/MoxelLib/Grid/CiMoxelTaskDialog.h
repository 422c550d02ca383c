// CiMoxelTaskDialog: the framework's task dialog as the core library exports it, with three hook
// words that modules set in place of deriving a class: a command-control click, the timer and the
// creation of the window. Each hook, when set, is called by the matching notification handler with
// the dialog, and its answer goes back to the dialog (a click hook's S_OK closes it, S_FALSE keeps
// it open while the long work that ran inside the click reports into it).
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"

class KVLIB_API CiMoxelTaskDialog : public CTaskDialog {
    DECLARE_DYNAMIC(CiMoxelTaskDialog)
public:
    typedef HRESULT (*PFNCOMMANDCONTROLCLICK)(int nCommandControlID, CiMoxelTaskDialog* pDialog);
    // lTime: milliseconds since the dialog was created or the last S_FALSE answer.
    typedef HRESULT (*PFNTIMER)(long lTime, CiMoxelTaskDialog* pDialog);
    typedef HRESULT (*PFNCREATED)(CiMoxelTaskDialog* pDialog);

    CiMoxelTaskDialog(const CString& strContent, const CString& strMainInstruction, const CString& strTitle,
                      int nCommonButtons = TDCBF_OK_BUTTON | TDCBF_CANCEL_BUTTON,
                      int nTaskDialogOptions = TDF_ENABLE_HYPERLINKS | TDF_USE_COMMAND_LINKS,
                      const CString& strFooter = CString());
    ~CiMoxelTaskDialog() override;

    // A set timer hook asks the platform for the timer notifications it needs.
    INT_PTR DoModal(HWND hParent = nullptr) override;

    PFNCOMMANDCONTROLCLICK m_pfnCommandControlClick = nullptr;
    PFNTIMER m_pfnTimer = nullptr;
    PFNCREATED m_pfnCreated = nullptr;

protected:
    HRESULT OnCommandControlClick(int nCommandControlID) override;
    HRESULT OnTimer(long lTime) override;
    HRESULT OnCreate() override;
};
