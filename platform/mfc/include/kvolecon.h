// Connection points: an object's outgoing interfaces. A class declares one nested part per outgoing
// interface (BEGIN_CONNECTION_PART ... CONNECTION_IID ... END_CONNECTION_PART) and lists the parts in
// its connection map (BEGIN_CONNECTION_MAP ... CONNECTION_PART ... END_CONNECTION_MAP); after
// EnableConnections its IConnectionPointContainer (answered by CCmdTarget itself, no interface map
// entry needed) finds them, then asks GetConnectionHook, and enumerates them with those of
// GetExtraConnectionPoints. The same object answers IBindEventHandler, with which a script engine
// binds one of its functions to an event (JScript's function item::Event).
//
//     class CApp : public CCmdTarget {
//         BEGIN_CONNECTION_PART(CApp, EventConnPt)
//             CONNECTION_IID(DIID_AppEvents)
//         END_CONNECTION_PART(EventConnPt)
//         DECLARE_CONNECTION_MAP()
//     };
//     BEGIN_CONNECTION_MAP(CApp, CCmdTarget)
//         CONNECTION_PART(CApp, DIID_AppEvents, EventConnPt)
//     END_CONNECTION_MAP()
//
// A sink connects with Advise and gets a cookie (its slot number plus one); Unadvise empties the slot,
// so that cookies stay valid while others come and go and a sink may disconnect during an event.
#pragma once

#include "kvcmdtarg.h"
#include "kvcoll.h"
#include <activscp.h>
#include <ocidl.h>
#include <olectl.h>

class CConnectionPoint;

#define DECLARE_CONNECTION_MAP()                                     \
public:                                                              \
    static const AFX_CONNECTIONMAP* PASCAL GetThisConnectionMap();   \
    const AFX_CONNECTIONMAP* GetConnectionMap() const override;

#define BEGIN_CONNECTION_MAP(theClass, theBase)                                                        \
    const AFX_CONNECTIONMAP* theClass::GetConnectionMap() const { return GetThisConnectionMap(); }    \
    const AFX_CONNECTIONMAP* PASCAL theClass::GetThisConnectionMap()                                  \
    {                                                                                                  \
        typedef theBase TheBaseClass;                                                                  \
        static const AFX_CONNECTIONMAP_ENTRY _connectionEntries[] = {

#define CONNECTION_PART(theClass, iid, localClass) {&(iid), KV_OFFSETOF(theClass, m_x##localClass)},

#define END_CONNECTION_MAP()                                                                           \
            {nullptr, (size_t)-1}};                                                                    \
        static const AFX_CONNECTIONMAP connectionMap = {&TheBaseClass::GetThisConnectionMap,           \
                                                        &_connectionEntries[0]};                       \
        return &connectionMap;                                                                         \
    }

// A nested connection point of theClass; the member is m_x<localClass>, built knowing its owner.
#define BEGIN_CONNECTION_PART(theClass, localClass)                                                    \
    class X##localClass : public CConnectionPoint {                                                    \
    public:                                                                                            \
        explicit X##localClass(theClass* kvOwner) : CConnectionPoint(kvOwner) {}

#define CONNECTION_IID(iid)                                                                            \
        REFIID GetIID() override { return iid; }

#define END_CONNECTION_PART(localClass)                                                                \
    } m_x##localClass{this};

class KVMFC_API CConnectionPoint : public CCmdTarget {
    DECLARE_DYNAMIC(CConnectionPoint)
public:
    // pOwner is the object whose outgoing interface this is; references to the connection point
    // are references to it.
    explicit CConnectionPoint(CCmdTarget* pOwner);
    ~CConnectionPoint() override; // releases the sinks still connected

    // The outgoing interface.
    virtual REFIID GetIID() = 0;
    // Called after a sink connected (TRUE) or disconnected (FALSE).
    virtual void OnAdvise(BOOL bAdvise);
    // Most sinks at once; -1 for any number.
    virtual int GetMaxConnections();
    // The interface kept for a sink: the outgoing interface, else IDispatch (events are fired
    // through IDispatch either way). E_NOINTERFACE when it has neither.
    virtual HRESULT QuerySinkInterface(LPUNKNOWN pUnkSink, void** ppInterface);
    // The owner's IConnectionPointContainer, without a reference added.
    virtual LPCONNECTIONPOINTCONTAINER GetContainer();

    // Walks the connected sinks (empty slots are passed over): null when there is none.
    POSITION GetStartPosition() const;
    LPUNKNOWN GetNextConnection(POSITION& pos) const;

    // This connection point's COM face (a reference is one on the owner).
    LPCONNECTIONPOINT GetConnectionPoint() { return &m_xConnPt; }

    // Offset of this part from its owner (the owner's CCmdTarget).
    size_t m_nOffset;

    struct XConnPt : public IConnectionPoint {
        explicit XConnPt(CConnectionPoint* p) : m_pThis(p) {}
        STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
        STDMETHOD_(ULONG, AddRef)() override;
        STDMETHOD_(ULONG, Release)() override;
        STDMETHOD(GetConnectionInterface)(IID* pIID) override;
        STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** ppCPC) override;
        STDMETHOD(Advise)(IUnknown* pUnkSink, DWORD* pdwCookie) override;
        STDMETHOD(Unadvise)(DWORD dwCookie) override;
        STDMETHOD(EnumConnections)(IEnumConnections** ppEnum) override;
        CConnectionPoint* m_pThis;
    } m_xConnPt;

protected:
    CCmdTarget* GetOwner() const { return m_pOwner; }

private:
    CConnectionPoint(const CConnectionPoint&) = delete;
    CConnectionPoint& operator=(const CConnectionPoint&) = delete;
    CCmdTarget* m_pOwner;
    CPtrArray m_connections;
};

// Connects pUnkSink to the iid connection point of pUnkSrc. With bRefCount false the sink's
// reference held by the connection is given back at once (for a sink that is part of the caller,
// which would otherwise never be released); AfxConnectionUnadvise then takes one again first.
KVMFC_API BOOL AFXAPI AfxConnectionAdvise(LPUNKNOWN pUnkSrc, REFIID iid, LPUNKNOWN pUnkSink, BOOL bRefCount,
                                          DWORD* pdwCookie);
KVMFC_API BOOL AFXAPI AfxConnectionUnadvise(LPUNKNOWN pUnkSrc, REFIID iid, LPUNKNOWN pUnkSink, BOOL bRefCount,
                                            DWORD dwCookie);

// Calls dispid on every sink of pConnPt through its IDispatch (a method call; pParams as Invoke
// takes them, the last argument first). A sink without that member (DISP_E_MEMBERNOTFOUND,
// DISP_E_UNKNOWNNAME: a script without that event procedure) is passed over. Any other failure is
// remembered (with its EXCEPINFO in *pExcepInfo, when given) and, with bStopOnError, ends the
// firing; the first such failure is answered, S_OK when there was none.
KVMFC_API HRESULT AFXAPI KvFireEvent(CConnectionPoint* pConnPt, DISPID dispid, DISPPARAMS* pParams, BOOL bStopOnError,
                                     EXCEPINFO* pExcepInfo = nullptr);
// The same with the arguments described by pszParams (VTS_ codes, in the event's order) and given
// as further arguments, as a dispatch map's members receive them: VTS_BSTR an LPCWSTR, VTS_VARIANT
// a const VARIANT*, VTS_BOOL a BOOL, the VTS_P forms a pointer to the caller's variable (a sink's
// change reaches it). Stops at the first failure and gives no EXCEPINFO.
KVMFC_API HRESULT KvFireEventArgs(CConnectionPoint* pConnPt, DISPID dispid, LPCSTR pszParams, ...);

// The event handlers a script engine has bound to source objects, kept for the engine's host.
// JScript binds function item::Event through the item's IBindEventHandler, and nothing unbinds it
// when the engine closes; Wine's VBScript does not connect a source item's Sub item_Event at all, so
// the host connects it (ConnectProcedures). The host opens a Scope around each call into the engine
// (bindings made on this thread meanwhile are kept here) and calls UnbindAll before it closes the
// engine: the engine's functions are then let go at once and no event reaches a closed engine.
// Bindings made outside any scope last as long as the source object.
class KVMFC_API KvScriptBindings {
public:
    KvScriptBindings() = default;
    ~KvScriptBindings(); // unbinds what is left

    // Connects pItem's default source interface to the script procedures named pszItem + "_" + the
    // event's name in the type library (resolved when an event comes, so later procedures count
    // too). pScriptDispatch is the engine's IActiveScript::GetScriptDispatch.
    HRESULT ConnectProcedures(IDispatch* pScriptDispatch, LPCOLESTR pszItem, LPUNKNOWN pItem);
    // Keeps the connection dwCookie of pConnPt, to be unbound with the others.
    void Add(IConnectionPoint* pConnPt, DWORD dwCookie);
    // Disconnects every kept binding; those already gone with their object are passed over.
    void UnbindAll();
    INT_PTR GetCount() const { return m_points.GetSize(); }

    // Bindings made on this thread while a Scope lives go to its KvScriptBindings (the innermost
    // scope's when scopes nest).
    class KVMFC_API Scope {
    public:
        explicit Scope(KvScriptBindings& bindings);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        KvScriptBindings* m_pPrevious;
    };

private:
    KvScriptBindings(const KvScriptBindings&) = delete;
    KvScriptBindings& operator=(const KvScriptBindings&) = delete;
    CPtrArray m_points;  // IConnectionPoint*, a reference each
    CDWordArray m_cookies;
};
