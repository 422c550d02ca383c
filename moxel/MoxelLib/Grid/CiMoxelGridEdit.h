// CiMoxelGridEdit: the grid window's in-place cell editor. Its clipboard traffic is Unicode text
// through the system's clipboard functions; Home and End move the caret to the ends of the text
// rather than the kit's cell moves. The kit's PreTranslateMessage and WindowProc still end or
// continue the edit on their keys.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include "kvgrid.h"

class KVLIB_API CiMoxelGridEdit : public CUGEdit {
    DECLARE_DYNCREATE(CiMoxelGridEdit)
public:
    CiMoxelGridEdit();
    ~CiMoxelGridEdit() override;

protected:
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    LRESULT OnCut(WPARAM wParam, LPARAM lParam);
    LRESULT OnCopy(WPARAM wParam, LPARAM lParam);
    LRESULT OnPaste(WPARAM wParam, LPARAM lParam);
    LRESULT OnClear(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};
