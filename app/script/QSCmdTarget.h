// The base of every automation object of the program's object model. Beyond a plain dispatch
// interface, a script engine and an outside client want the object's class information (to find
// its type and its events) and one connection point for the outgoing event interface; the engine
// connects its event procedures (App_Timer, function App::Timer) there and FireEvent calls them.
#pragma once

#include "kvafx.h"

#include <cstdarg>

// One row of a class's event table. A dispatch id of -1 follows from the row's position (low 16
// bits the 1-based row, high 16 bits the depth of the table in the chain, 0 for the most derived
// class). nFlags and pReserved are 0 and null in every row; a row with a null name ends the table.
struct QSEVENTENTRY {
    UINT nFlags;
    DISPID lDispID;
    LPCWSTR pszName;
    const void* pReserved;
};

// A class's event table and the table of its base class (null for the first class of the chain).
struct QSEVENTMAP {
    const QSEVENTMAP* (PASCAL* pfnGetBaseMap)();
    const QSEVENTENTRY* lpEntries;
};

#define DECLARE_QSEVENT_MAP()                                  \
public:                                                        \
    static const QSEVENTMAP* PASCAL GetThisEventMap();         \
    const QSEVENTMAP* GetEventMap() const override;

#define BEGIN_QSEVENT_MAP(theClass, baseClass)                                                     \
    const QSEVENTMAP* theClass::GetEventMap() const { return GetThisEventMap(); }                 \
    const QSEVENTMAP* PASCAL theClass::GetThisEventMap()                                          \
    {                                                                                              \
        typedef baseClass TheBaseClass;                                                            \
        static const QSEVENTENTRY _eventEntries[] = {

// An event whose dispatch id follows from its position.
#define QSEVENT(name) {0, DISPID(-1), name, nullptr},
// An event with a fixed dispatch id.
#define QSEVENT_ID(name, dispid) {0, DISPID(dispid), name, nullptr},

#define END_QSEVENT_MAP()                                                                          \
            {0, 0, nullptr, nullptr}};                                                              \
        static const QSEVENTMAP eventMap = {&TheBaseClass::GetThisEventMap, &_eventEntries[0]};    \
        return &eventMap;                                                                          \
    }

class CQSCmdTarget : public CCmdTarget {
    DECLARE_DYNAMIC(CQSCmdTarget)
public:
    CQSCmdTarget();
    ~CQSCmdTarget() override;

    // The class's coclass id (for IProvideClassInfo). The base has none: the null id, E_NOTIMPL.
    virtual HRESULT GetClassID(LPCLSID pClassID);
    // A sink connected to (TRUE) or disconnected from (FALSE) the event connection point.
    virtual void OnAdvise(BOOL bAdvise);
    // Command hooks tried by OnCmdMsg before the message map; TRUE ends the routing.
    virtual BOOL OnCommand(UINT nID, int nCode, void* pExtra);
    virtual BOOL OnUpdateCommand(UINT nID, CCmdUI* pCmdUI);
    // The class's event table (the base's is empty).
    static const QSEVENTMAP* PASCAL GetThisEventMap();
    virtual const QSEVENTMAP* GetEventMap() const;

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // Each model class decides whether its last release deletes it.
    void OnFinalRelease() override;
    BOOL GetDispatchIID(IID* pIID) override;
    BOOL GetExtraConnectionPoints(CPtrArray* pConnPoints) override;
    LPCONNECTIONPOINT GetConnectionHook(REFIID iid) override;

    // Fires the event dispid to every connected sink; pszParams describes the arguments in the
    // VTS_ form. A sink without the event is passed over; another failure of a sink is thrown on
    // to the caller (as the dispatch driver raised it) while m_bRethrowEventErrors is set.
    void FireEvent(DISPID dispid, LPCSTR pszParams, ...);
    void FireEventV(DISPID dispid, LPCSTR pszParams, va_list argList, const QSEVENTENTRY* pEntry = nullptr);

    // The dispatch id a sink receives for the event row pEntry of this class's chain: the row's
    // own id, or its position and its table's depth; -1 when the row is not in the chain.
    DISPID GetEventDispID(const QSEVENTENTRY* pEntry) const;

protected:
    // Called by the derived constructor: the dispatch interface and the outgoing interface (the
    // null id for a class without events). Switches the type-library cache on.
    void SetInterfaces(const IID* pDispatchIID, const IID* pEventIID);

    const IID* m_piidEvents = nullptr;
    const IID* m_piidDispatch = nullptr;
    BOOL m_bRethrowEventErrors = TRUE;

public:
    // IProvideClassInfo2 (and IProvideClassInfo) of the object.
    BEGIN_INTERFACE_PART(ProvideClassInfo, IProvideClassInfo2)
        STDMETHOD(GetClassInfo)(LPTYPEINFO* ppTypeInfo) override;
        STDMETHOD(GetGUID)(DWORD dwGuidKind, GUID* pGUID) override;
    END_INTERFACE_PART(ProvideClassInfo)

    // The one connection point: the outgoing interface set by SetInterfaces.
    class XEventConnPt : public CConnectionPoint {
    public:
        explicit XEventConnPt(CQSCmdTarget* pOwner) : CConnectionPoint(pOwner), m_pOwner(pOwner) {}
        REFIID GetIID() override;
        void OnAdvise(BOOL bAdvise) override;

    private:
        CQSCmdTarget* m_pOwner;
    } m_xEventConnPt{this};

    DECLARE_INTERFACE_MAP()
};
