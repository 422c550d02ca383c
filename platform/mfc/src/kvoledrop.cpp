// OLE data objects, data sources, drop sources and drop targets.
#include "kvafx.h"
#include <shlobj.h>
#include <vector>

IMPLEMENT_DYNAMIC(COleDataSource, CCmdTarget)
IMPLEMENT_DYNAMIC(COleDropTarget, CCmdTarget)

namespace {

// AfxOleInit calls on this thread not yet undone by AfxOleTerm; per thread, as OLE itself is
// initialised per thread.
thread_local int t_oleInits = 0;

// Reference counting and QueryInterface for one interface.
template <class Interface>
class KvComObject : public Interface {
public:
    virtual ~KvComObject() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == __uuidof(Interface)) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)InterlockedIncrement(&m_refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        LONG refs = InterlockedDecrement(&m_refs);
        if (!refs) delete this;
        return (ULONG)refs;
    }

private:
    // A new object starts with its creator's reference, so whoever makes one ends it with Release
    // and needs no AddRef first.
    LONG m_refs = 1;
};

// Returns a movable block with the same bytes, which the caller must free, or null when the source
// can't be locked or memory runs out.
HGLOBAL copyGlobal(HGLOBAL source)
{
    SIZE_T size = ::GlobalSize(source);
    const void* from = ::GlobalLock(source);
    if (!from) return nullptr;
    HGLOBAL copy = ::GlobalAlloc(GMEM_MOVEABLE, size);
    void* to = copy ? ::GlobalLock(copy) : nullptr;
    if (to) {
        memcpy(to, from, size);
        ::GlobalUnlock(copy);
    } else if (copy) {
        ::GlobalFree(copy);
        copy = nullptr;
    }
    ::GlobalUnlock(source);
    return copy;
}

// A caller's FORMATETC is taken whole except for cfFormat, so the tymed argument counts only when
// lpFormatEtc is null. Callers that need global memory therefore set tymed again.
FORMATETC formatOf(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc, DWORD tymed)
{
    if (lpFormatEtc) {
        FORMATETC format = *lpFormatEtc;
        format.cfFormat = cfFormat;
        return format;
    }
    return FORMATETC{cfFormat, nullptr, DVASPECT_CONTENT, -1, tymed};
}

// Media are bit sets and one shared bit is enough: TYMED_HGLOBAL (1) offered meets TYMED_HGLOBAL |
// TYMED_ISTREAM (5) asked, as 1 & 5 is 1. An asked lindex of -1 takes any offered one, but an
// offered -1 meets only an asked -1.
bool sameFormat(const FORMATETC& offered, const FORMATETC& asked)
{
    return offered.cfFormat == asked.cfFormat && (offered.tymed & asked.tymed) && offered.dwAspect == asked.dwAspect &&
           (asked.lindex == -1 || offered.lindex == asked.lindex);
}

// The data a COleDataSource offers: its formats with their media, owned here.
class KvDataObjectImpl : public KvComObject<IDataObject> {
public:
    struct Entry {
        FORMATETC format;
        STGMEDIUM medium;
    };
    std::vector<Entry> entries;

    ~KvDataObjectImpl() override { clear(); }
    void clear()
    {
        for (Entry& entry : entries) ::ReleaseStgMedium(&entry.medium);
        entries.clear();
    }
    // Takes ownership of the medium. Format, aspect and index form the key; tymed isn't part of
    // it, so a later medium with the same key frees and replaces the earlier one.
    void put(const FORMATETC& format, const STGMEDIUM& medium)
    {
        for (Entry& entry : entries) {
            if (entry.format.cfFormat == format.cfFormat && entry.format.dwAspect == format.dwAspect &&
                entry.format.lindex == format.lindex) {
                ::ReleaseStgMedium(&entry.medium);
                entry = Entry{format, medium};
                return;
            }
        }
        entries.push_back(Entry{format, medium});
    }
    // The pointer goes into the vector, so it holds only until the next put or clear.
    const Entry* find(const FORMATETC* asked) const
    {
        if (!asked) return nullptr;
        for (const Entry& entry : entries)
            if (sameFormat(entry.format, *asked)) return &entry;
        return nullptr;
    }

    // A global block is copied for the caller; any other medium is lent with this object as the
    // one to release.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* asked, STGMEDIUM* medium) override
    {
        if (!medium) return E_POINTER;
        const Entry* entry = find(asked);
        if (!entry) return DV_E_FORMATETC;
        *medium = entry->medium;
        if (entry->medium.tymed == TYMED_HGLOBAL) {
            medium->hGlobal = copyGlobal(entry->medium.hGlobal);
            medium->pUnkForRelease = nullptr;
            return medium->hGlobal ? S_OK : E_OUTOFMEMORY;
        }
        // ReleaseStgMedium will release both the stream or storage and pUnkForRelease, so each
        // needs a reference of its own.
        if (medium->tymed == TYMED_ISTREAM && medium->pstm) medium->pstm->AddRef();
        if (medium->tymed == TYMED_ISTORAGE && medium->pstg) medium->pstg->AddRef();
        medium->pUnkForRelease = this;
        AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* asked) override { return find(asked) ? S_OK : DV_E_FORMATETC; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        if (out) out->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (direction != DATADIR_GET) return E_NOTIMPL;
        std::vector<FORMATETC> formats;
        for (const Entry& entry : entries) formats.push_back(entry.format);
        return ::SHCreateStdEnumFmtEtc((UINT)formats.size(), formats.data(), out);
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
};

// The drop source of DoDragDrop: the button held at the start drops, the other one cancels.
class KvDropSourceImpl : public KvComObject<IDropSource> {
public:
    CRect rectStartDrag; // empty: the drag begins at once
    DWORD buttonDrop = 0;
    DWORD buttonCancel = 0;

    // With a start rectangle (screen coordinates) the drag begins only when the cursor leaves it;
    // a release inside means no drag (false).
    bool beginDrag() const;
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override
    {
        // Cancel is tested before drop. With buttonDrop 1 and buttonCancel 2, keys of 1 go on with
        // the drag, 0 drops, and 2 or 3 cancels.
        if (escape || (keys & buttonCancel)) return DRAGDROP_S_CANCEL;
        if (!(keys & buttonDrop)) return DRAGDROP_S_DROP;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

// The COM face of a COleDropTarget; the data object of the drag under way is kept from the entry
// to the drop or the leave.
class KvDropTargetImpl : public KvComObject<IDropTarget> {
public:
    // Not owned. The destructor of COleDropTarget sets it to null, because a COM reference can
    // keep this object alive longer; the drag methods test it before they use it.
    COleDropTarget* owner;
    COleDataObject data;
    // The last effect reported to OLE, kept because Drop receives only the offered effects and
    // needs to know which one was chosen.
    DROPEFFECT last = DROPEFFECT_NONE;
    explicit KvDropTargetImpl(COleDropTarget* o) : owner(o) {}

    CWnd* window() const { return CWnd::FromHandle(owner->m_hWnd); }
    CPoint clientPoint(POINTL pt) const
    {
        POINT point = {pt.x, pt.y};
        ::ScreenToClient(owner->m_hWnd, &point);
        return point;
    }
    // Limits a handler's answer to what the source offers, but lets the scroll flag through. COPY
    // (1) against an offer of MOVE (2) gives 0, no drop.
    static DROPEFFECT allowed(DROPEFFECT effect, DWORD offered)
    {
        return effect & (offered | DROPEFFECT_SCROLL);
    }

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* object, DWORD keys, POINTL pt, DWORD* effect) override
    {
        data.Release();
        if (!owner || !owner->m_hWnd) return *effect = DROPEFFECT_NONE, S_OK;
        // The caller keeps its own reference, so this extra one is what data gives back at the
        // leave or the drop.
        object->AddRef();
        data.Attach(object, TRUE);
        last = allowed(owner->OnDragEnter(window(), &data, keys, clientPoint(pt)), *effect);
        *effect = last;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL pt, DWORD* effect) override
    {
        if (!owner || !owner->m_hWnd || !data.m_lpDataObject) return *effect = DROPEFFECT_NONE, S_OK;
        CPoint point = clientPoint(pt);
        // A scroll answer comes first: when OnDragScroll sets the scroll flag, OnDragOver isn't
        // called for this move.
        DROPEFFECT scroll = owner->OnDragScroll(window(), keys, point);
        DROPEFFECT chosen = (scroll & DROPEFFECT_SCROLL) ? scroll : owner->OnDragOver(window(), &data, keys, point);
        last = allowed(chosen, *effect);
        *effect = last;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override
    {
        if (owner && owner->m_hWnd) owner->OnDragLeave(window());
        data.Release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* object, DWORD, POINTL pt, DWORD* effect) override
    {
        DWORD offered = *effect;
        *effect = DROPEFFECT_NONE;
        if (!owner || !owner->m_hWnd) return S_OK;
        if (!data.m_lpDataObject) {
            object->AddRef();
            data.Attach(object, TRUE);
        }
        CPoint point = clientPoint(pt);
        DROPEFFECT chosen = last & ~DROPEFFECT_SCROLL;
        DROPEFFECT done = owner->OnDropEx(window(), &data, chosen, offered, point);
        // -1 means OnDropEx did not handle the drop. A drag whose last effect was NONE then ends
        // as a leave, any other goes to OnDrop. Example: last is COPY (1), the offer is COPY |
        // MOVE (3) and OnDrop returns TRUE, so done is 1 and *effect becomes 1 & 3 = 1.
        if (done == (DROPEFFECT)-1) {
            if (chosen == DROPEFFECT_NONE) owner->OnDragLeave(window());
            else done = owner->OnDrop(window(), &data, chosen, point) ? chosen : DROPEFFECT_NONE;
        }
        if (done != (DROPEFFECT)-1) *effect = done & offered;
        data.Release();
        return S_OK;
    }
};

// Watches a registered window for its end: OLE would keep the target's face (and its reference)
// for a window that is gone, so the registration ends with the window.
LRESULT CALLBACK dropTargetWindowGone(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    // WM_NCDESTROY is the last message a window gets. Revoke takes this procedure off the window
    // while it runs; DefSubclassProc still passes the message down the chain.
    if (message == WM_NCDESTROY) reinterpret_cast<COleDropTarget*>(data)->Revoke();
    return ::DefSubclassProc(hWnd, message, wParam, lParam);
}

} // namespace

// OLE on the thread

BOOL AFXAPI AfxOleInit()
{
    // OleInitialize also succeeds, with S_FALSE, on a thread already initialised. That call needs
    // its own OleUninitialize too, so it is counted like the first.
    if (FAILED(::OleInitialize(nullptr))) return FALSE;
    ++t_oleInits;
    return TRUE;
}

void AFXAPI AfxOleTerm()
{
    if (!t_oleInits) return;
    --t_oleInits;
    ::OleUninitialize();
}

// COleDataObject

COleDataObject::~COleDataObject()
{
    Release();
}

// With bAutoRelease TRUE the wrapper takes over one of the caller's references; with FALSE it only
// borrows the pointer, which must then outlive the attachment. The previous object is let go
// first.
void COleDataObject::Attach(LPDATAOBJECT lpDataObject, BOOL bAutoRelease)
{
    Release();
    m_lpDataObject = lpDataObject;
    m_bAutoRelease = bAutoRelease;
}

// Ends a running enumeration and gives up the pointer without releasing it, so a reference taken
// over by Attach passes to the caller.
LPDATAOBJECT COleDataObject::Detach()
{
    if (m_lpEnumerator) m_lpEnumerator->Release(), m_lpEnumerator = nullptr;
    LPDATAOBJECT object = m_lpDataObject;
    m_lpDataObject = nullptr;
    return object;
}

void COleDataObject::Release()
{
    LPDATAOBJECT object = Detach();
    if (object && m_bAutoRelease) object->Release();
}

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc)
{
    if (!m_lpDataObject) return FALSE;
    FORMATETC format = formatOf(cfFormat, lpFormatEtc, TYMED_HGLOBAL | TYMED_ISTREAM | TYMED_ISTORAGE | TYMED_FILE |
                                                           TYMED_GDI | TYMED_MFPICT | TYMED_ENHMF);
    return m_lpDataObject->QueryGetData(&format) == S_OK;
}

// The block returned belongs to the caller, who must free it. Null means no object, no such
// format, another medium or a failed copy.
HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc)
{
    if (!m_lpDataObject) return nullptr;
    FORMATETC format = formatOf(cfFormat, lpFormatEtc, TYMED_HGLOBAL);
    format.tymed = TYMED_HGLOBAL;
    STGMEDIUM medium = {};
    if (FAILED(m_lpDataObject->GetData(&format, &medium))) return nullptr;
    if (medium.tymed != TYMED_HGLOBAL) {
        ::ReleaseStgMedium(&medium);
        return nullptr;
    }
    // A block lent by its source (pUnkForRelease) is not ours to keep: copy it.
    if (!medium.pUnkForRelease) return medium.hGlobal;
    HGLOBAL copy = copyGlobal(medium.hGlobal);
    ::ReleaseStgMedium(&medium);
    return copy;
}

// Has to come before GetNextFormat, which returns FALSE while there is no enumerator. Attach,
// Detach and Release end the enumeration.
void COleDataObject::BeginEnumFormats()
{
    if (m_lpEnumerator) m_lpEnumerator->Release(), m_lpEnumerator = nullptr;
    if (m_lpDataObject) m_lpDataObject->EnumFormatEtc(DATADIR_GET, &m_lpEnumerator);
}

BOOL COleDataObject::GetNextFormat(LPFORMATETC lpFormatEtc)
{
    if (!m_lpEnumerator || !lpFormatEtc) return FALSE;
    ULONG fetched = 0;
    if (m_lpEnumerator->Next(1, lpFormatEtc, &fetched) != S_OK || fetched != 1) return FALSE;
    if (lpFormatEtc->ptd) {
        ::CoTaskMemFree(lpFormatEtc->ptd); // no target devices are handed on
        lpFormatEtc->ptd = nullptr;
    }
    return TRUE;
}

// Runs its own message loop until the start is decided, so windows keep getting their messages.
// The button and cursor are polled at least about every 20 ms, so a release is noticed even when
// no message arrives. PtInRect leaves out the right and bottom edges: with a rectangle from 10 to
// 14, x = 13 is still inside and x = 14 starts the drag.
bool KvDropSourceImpl::beginDrag() const
{
    if (rectStartDrag.IsRectEmpty()) return true;
    int button = buttonDrop == MK_RBUTTON ? VK_RBUTTON : VK_LBUTTON;
    for (;;) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) return false;
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (!(::GetAsyncKeyState(button) & 0x8000)) return false;
        POINT cursor;
        ::GetCursorPos(&cursor);
        if (!rectStartDrag.PtInRect(cursor)) return true;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// COleDataSource

COleDataSource::COleDataSource() : m_pInterface(new KvDataObjectImpl)
{
}

// Gives up only this reference; another holder of the data object keeps it and its media alive.
COleDataSource::~COleDataSource()
{
    m_pInterface->Release();
}

// On return the data object owns hGlobal and the caller must not free it. A null handle is
// ignored.
void COleDataSource::CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal, LPFORMATETC lpFormatEtc)
{
    if (!hGlobal) return;
    STGMEDIUM medium = {};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = hGlobal;
    FORMATETC format = formatOf(cfFormat, lpFormatEtc, TYMED_HGLOBAL);
    format.tymed = TYMED_HGLOBAL;
    static_cast<KvDataObjectImpl*>(m_pInterface)->put(format, medium);
}

void COleDataSource::Empty()
{
    static_cast<KvDataObjectImpl*>(m_pInterface)->clear();
}

DROPEFFECT COleDataSource::DoDragDrop(DWORD dwEffects, LPCRECT lpRectStartDrag)
{
    auto* source = new KvDropSourceImpl;
    source->rectStartDrag = lpRectStartDrag ? CRect(lpRectStartDrag) : CRect();
    // The button held now ends the drag; the other one cancels it.
    bool right = (::GetAsyncKeyState(VK_RBUTTON) & 0x8000) && !(::GetAsyncKeyState(VK_LBUTTON) & 0x8000);
    // The left button is the default, also when both or neither are down; right needs the right
    // one held alone.
    source->buttonDrop = right ? MK_RBUTTON : MK_LBUTTON;
    source->buttonCancel = right ? MK_LBUTTON : MK_RBUTTON;
    DWORD effect = DROPEFFECT_NONE;
    // S_FALSE stands for a drag that never began. Like a cancel it differs from DRAGDROP_S_DROP,
    // so the result is NONE.
    HRESULT hr = source->beginDrag() ? ::DoDragDrop(m_pInterface, source, dwEffects, &effect) : S_FALSE;
    source->Release();
    return hr == DRAGDROP_S_DROP ? effect : DROPEFFECT_NONE;
}

// COleDropTarget

COleDropTarget::COleDropTarget() : m_pInterface(new KvDropTargetImpl(this))
{
}

COleDropTarget::~COleDropTarget()
{
    COleDropTarget::Revoke(); // this class's: a derived part is gone by now
    static_cast<KvDropTargetImpl*>(m_pInterface)->owner = nullptr;
    m_pInterface->Release();
}

BOOL COleDropTarget::Register(CWnd* pWnd)
{
    if (m_hWnd || !pWnd || !pWnd->m_hWnd) return FALSE;
    if (FAILED(::RegisterDragDrop(pWnd->m_hWnd, m_pInterface))) return FALSE;
    // A non-null m_hWnd marks the target as registered, so it is set only after success. The
    // subclass holds a plain pointer to this object, which is why the destructor must revoke.
    m_hWnd = pWnd->m_hWnd;
    ::SetWindowSubclass(m_hWnd, dropTargetWindowGone, 0, reinterpret_cast<DWORD_PTR>(this));
    return TRUE;
}

void COleDropTarget::Revoke()
{
    if (!m_hWnd) return;
    ::RemoveWindowSubclass(m_hWnd, dropTargetWindowGone, 0);
    ::RevokeDragDrop(m_hWnd);
    m_hWnd = nullptr;
}

DROPEFFECT COleDropTarget::OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point)
{
    // The entry is answered like a move, so a derived class that overrides only OnDragOver covers
    // both.
    return OnDragOver(pWnd, pDataObject, dwKeyState, point);
}

DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint)
{
    return DROPEFFECT_NONE;
}

void COleDropTarget::OnDragLeave(CWnd*)
{
}

DROPEFFECT COleDropTarget::OnDropEx(CWnd*, COleDataObject*, DROPEFFECT, DROPEFFECT, CPoint)
{
    return (DROPEFFECT)-1;
}

BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint)
{
    return FALSE;
}

DROPEFFECT COleDropTarget::OnDragScroll(CWnd*, DWORD, CPoint)
{
    return DROPEFFECT_NONE;
}
