// The exported task dialog: the framework's class with the hook words.
#include "CiMoxelTaskDialog.h"

// Lets plain function pointers answer three task dialog notifications, with the framework's
// handler as the fallback while a pointer is null. Each handler reads its pointer anew, so a hook
// can be set or replaced while the dialog is open.
IMPLEMENT_DYNAMIC(CiMoxelTaskDialog, CTaskDialog)

CiMoxelTaskDialog::CiMoxelTaskDialog(const CString& strContent, const CString& strMainInstruction,
                                     const CString& strTitle, int nCommonButtons, int nTaskDialogOptions,
                                     const CString& strFooter)
    : CTaskDialog(strContent, strMainInstruction, strTitle, nCommonButtons, nTaskDialogOptions, strFooter)
{
}

CiMoxelTaskDialog::~CiMoxelTaskDialog() = default;

INT_PTR CiMoxelTaskDialog::DoModal(HWND hParent)
{
    // Tested before the window exists: without this flag the platform sends no timer
    // notifications. Or-ing it in keeps the options the caller chose.
    if (m_pfnTimer)
        SetOptions(GetOptions() | TDF_CALLBACK_TIMER);
    return CTaskDialog::DoModal(hParent);
}

HRESULT CiMoxelTaskDialog::OnCommandControlClick(int nCommandControlID)
{
    return m_pfnCommandControlClick ? m_pfnCommandControlClick(nCommandControlID, this)
                                    : CTaskDialog::OnCommandControlClick(nCommandControlID);
}

HRESULT CiMoxelTaskDialog::OnTimer(long lTime)
{
    return m_pfnTimer ? m_pfnTimer(lTime, this) : CTaskDialog::OnTimer(lTime);
}

HRESULT CiMoxelTaskDialog::OnCreate()
{
    return m_pfnCreated ? m_pfnCreated(this) : CTaskDialog::OnCreate();
}
