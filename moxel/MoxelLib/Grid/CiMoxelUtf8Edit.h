// CiMoxelUtf8Edit: an edit control whose cut, copy and paste carry Unicode text through the
// system's clipboard functions, as the grid's cell editor does.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"

class KVLIB_API CiMoxelUtf8Edit : public CEdit {
    DECLARE_DYNAMIC(CiMoxelUtf8Edit)
public:
    CiMoxelUtf8Edit();
    ~CiMoxelUtf8Edit() override;

protected:
    LRESULT OnCut(WPARAM wParam, LPARAM lParam);
    LRESULT OnCopy(WPARAM wParam, LPARAM lParam);
    LRESULT OnPaste(WPARAM wParam, LPARAM lParam);
    LRESULT OnClear(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};
