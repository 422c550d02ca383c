// CiMoxelUtf8ComboBox: a combo box whose edit child is a CiMoxelUtf8Edit. The children are taken
// over the first time they ask for their colours, as they exist only once the combo is shown.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include "CiMoxelUtf8Edit.h"

class KVLIB_API CiMoxelUtf8ComboBox : public CComboBox {
    DECLARE_DYNAMIC(CiMoxelUtf8ComboBox)
public:
    CiMoxelUtf8ComboBox();
    ~CiMoxelUtf8ComboBox() override;

    CiMoxelUtf8Edit m_edit;
    CListBox m_listbox;

    // Gives the children back, then the combo's own destruction. Not in the message map: the owner
    // calls it before the combo goes.
    afx_msg void OnDestroy();

protected:
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT nCtlColor);
    DECLARE_MESSAGE_MAP()
};
