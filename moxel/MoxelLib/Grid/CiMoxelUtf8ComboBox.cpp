// A combo box whose children are taken over as they first ask for their colours.
#include "CiMoxelUtf8ComboBox.h"

// Attaches the combo's edit and list box to member objects when they send their colour request,
// and detaches them in OnDestroy.
IMPLEMENT_DYNAMIC(CiMoxelUtf8ComboBox, CComboBox)

BEGIN_MESSAGE_MAP(CiMoxelUtf8ComboBox, CComboBox)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CiMoxelUtf8ComboBox::CiMoxelUtf8ComboBox() = default;
CiMoxelUtf8ComboBox::~CiMoxelUtf8ComboBox() = default;

HBRUSH CiMoxelUtf8ComboBox::OnCtlColor(CDC* dc, CWnd* wnd, UINT nCtlColor)
{
    if (wnd && wnd->m_hWnd) {
        // The handle test attaches each member once; a second SubclassWindow on an attached object
        // would assert.
        if (nCtlColor == CTLCOLOR_EDIT && !m_edit.m_hWnd)
            m_edit.SubclassWindow(wnd->m_hWnd);
        else if (nCtlColor == CTLCOLOR_LISTBOX && !m_listbox.m_hWnd)
            m_listbox.SubclassWindow(wnd->m_hWnd);
    }
    return CComboBox::OnCtlColor(dc, wnd, nCtlColor);
}

void CiMoxelUtf8ComboBox::OnDestroy()
{
    // UnsubclassWindow also clears m_hWnd, so a repeated call skips this.
    if (m_edit.m_hWnd)
        m_edit.UnsubclassWindow();
    if (m_listbox.m_hWnd)
        m_listbox.UnsubclassWindow();
    CComboBox::OnDestroy();
}
