// CiMoxelDropTarget: the drop target the column list registers for itself. Column records dropped
// on a line are pasted before it: moved (Ctrl not held) with their column index and ordinal, copied
// (Ctrl held) without them.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"

class KVLIB_API CiMoxelDropTarget : public COleDropTarget {
    DECLARE_DYNAMIC(CiMoxelDropTarget)
public:
    CiMoxelDropTarget();
    ~CiMoxelDropTarget() override;

    DROPEFFECT OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
    DROPEFFECT OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
    BOOL OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point) override;
    void OnDragLeave(CWnd* pWnd) override;
    DROPEFFECT OnDragScroll(CWnd* pWnd, DWORD dwKeyState, CPoint point) override;
};
