// OLE data transfer: COleDataObject reads an IDataObject (what a drop brings), COleDataSource
// offers data (cached global memory blocks) and starts a drag with DoDragDrop, COleDropTarget
// receives drops on a window. AfxOleInit starts OLE on the
// calling thread (drag and drop and the OLE clipboard need it); AfxOleTerm ends it again.
#pragma once

#include "kvcmdtarg.h"
#include "kvtypes.h"

class CWnd;

typedef DWORD DROPEFFECT;

// True when OLE runs on the calling thread (started now or before).
KVMFC_API BOOL AFXAPI AfxOleInit();
// Ends what a successful AfxOleInit of the calling thread started.
KVMFC_API void AFXAPI AfxOleTerm();

class KVMFC_API COleDataObject {
public:
    COleDataObject() = default;
    ~COleDataObject();

    LPDATAOBJECT m_lpDataObject = nullptr;

    // Takes the data object; with bAutoRelease it is released at Release or the end.
    void Attach(LPDATAOBJECT lpDataObject, BOOL bAutoRelease = TRUE);
    LPDATAOBJECT Detach();
    void Release();

    BOOL IsDataAvailable(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
    // A copy of the data as a global memory block, which the caller frees (GlobalFree); null when
    // the format is not there.
    HGLOBAL GetGlobalData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);

    // The formats offered: BeginEnumFormats, then GetNextFormat until it is false.
    void BeginEnumFormats();
    BOOL GetNextFormat(LPFORMATETC lpFormatEtc);

private:
    COleDataObject(const COleDataObject&) = delete;
    COleDataObject& operator=(const COleDataObject&) = delete;
    BOOL m_bAutoRelease = TRUE;
    LPENUMFORMATETC m_lpEnumerator = nullptr;
};

class KVMFC_API COleDataSource : public CCmdTarget {
    DECLARE_DYNAMIC(COleDataSource)
public:
    COleDataSource();
    ~COleDataSource() override;

    // Offers the block in the format (TYMED_HGLOBAL unless lpFormatEtc says otherwise); the data
    // source owns the block from now on. A format offered again replaces the earlier block.
    void CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal, LPFORMATETC lpFormatEtc = nullptr);
    // Forgets every offered format.
    void Empty();

    // Runs an OLE drag of the offered data until it ends: the effect of the drop (one of
    // dwEffects), or DROPEFFECT_NONE when it was cancelled or nothing took it. With a start
    // rectangle (screen coordinates) the drag begins only when the cursor leaves it. The drag drops
    // when the mouse button that started it is released and cancels on Escape or when the other
    // button is pressed.
    DROPEFFECT DoDragDrop(DWORD dwEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                          LPCRECT lpRectStartDrag = nullptr);

    // The COM face of the offered data (no reference added).
    LPDATAOBJECT GetDataObject() const { return m_pInterface; }

private:
    LPDATAOBJECT m_pInterface;
};

// A window's drop target. The registration ends with Revoke, the object's end or the window's end,
// whichever comes first. Points are in the window's client coordinates; key states are MK_* bits.
class KVMFC_API COleDropTarget : public CCmdTarget {
    DECLARE_DYNAMIC(COleDropTarget)
public:
    COleDropTarget();
    ~COleDropTarget() override;

    // False when OLE is not running (AfxOleInit) or the window has a target already.
    BOOL Register(CWnd* pWnd);
    virtual void Revoke();

    // The base of OnDragEnter treats the entry as the first move (OnDragOver); the base of
    // OnDragOver accepts nothing.
    virtual DROPEFFECT OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point);
    virtual DROPEFFECT OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point);
    virtual void OnDragLeave(CWnd* pWnd);
    // Asked first at a drop; the base returns (DROPEFFECT)-1, which passes the drop to OnDrop with
    // the effect the last OnDragOver chose.
    virtual DROPEFFECT OnDropEx(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropDefault,
                                DROPEFFECT dropList, CPoint point);
    // True when the data were taken; the base takes nothing.
    virtual BOOL OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point);
    // Asked before every OnDragOver: an answer with DROPEFFECT_SCROLL means the target scrolled and
    // OnDragOver is not asked this time. The base does not scroll.
    virtual DROPEFFECT OnDragScroll(CWnd* pWnd, DWORD dwKeyState, CPoint point);

    HWND m_hWnd = nullptr; // the registered window

private:
    IDropTarget* m_pInterface;
};
