// CCmdTarget: the root of the classes that receive commands. A class declares a message map of
// handlers (DECLARE_MESSAGE_MAP, BEGIN_MESSAGE_MAP ... END_MESSAGE_MAP); OnCmdMsg looks a command,
// control notification or update up in the class's map and then in its bases' maps, so that a
// derived class overrides the handlers of its base. Classes that pass commands on (views to
// documents ...) override OnCmdMsg. Window message entries (ON_WM_*, ON_MESSAGE ...) are in kvwndmsg.h.
// Each entry checks its handler's type where it is written, and calls it through a thunk made there.
#pragma once

#include "kvobject.h"
#include <bit>
#include <cstddef>
#include <ocidl.h>

class CCmdTarget;
class CCmdUI;

// Notification codes of OnCmdMsg: carry out a command, or update its interface state (pExtra is
// then the CCmdUI).
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI ((UINT)(-1))

typedef void (CCmdTarget::*AFX_PMSG)();

// Signature kinds of the entries in a message map.
enum AfxSig : UINT_PTR {
    AfxSig_end = 0,
    AfxSigCmd_v = 1,      // command: void Handler()
    AfxSigCmdUI = 2,      // update: void Handler(CCmdUI*), also over a range of ids
    AfxSig_cmd = 3,       // other command entries (ranges, _EX, notifications): called through the thunk
    AfxSig_wm = 4,        // window message (reflected ones too), called through the thunk
    AfxSig_registered = 5 // registered window message; the thunk compares the number
};

// One call into an entry's thunk: a window message, or a command routed by OnCmdMsg.
struct AFX_MSGCALL {
    UINT message;   // the window message (WM_COMMAND or WM_NOTIFY for commands)
    WPARAM wParam;
    LPARAM lParam;
    UINT nID;       // the command id (command entries)
    int nCode;      // OnCmdMsg's code (command entries)
    void* pExtra;   // OnCmdMsg's extra argument (AFX_NOTIFY* for notifications)
    LRESULT lResult; // the handler's answer to a window message
};

// Calls an entry's handler. False when the handler declined (the _EX forms) or the entry does not
// apply (a registered message of another number): the look-up then goes on.
typedef BOOL (*AFX_PTHUNK)(CCmdTarget* pTarget, AFX_MSGCALL& call);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // WM_COMMAND/WM_NOTIFY for command entries, the message for window entries; 0 ends
    UINT nCode;     // CN_COMMAND, CN_UPDATE_COMMAND_UI, a control or WM_NOTIFY code; 0 for messages
    UINT nID;       // first command or control id of the entry
    UINT nLastID;   // last id (the same for single commands)
    UINT_PTR nSig;  // AfxSig
    AFX_PMSG pfn;   // the command handler, cast back to its own type by nSig; null for messages
    AFX_PTHUNK pfnThunk; // the call of AfxSig_cmd, AfxSig_wm and AfxSig_registered entries
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (PASCAL* pfnGetBaseMap)(); // null for CCmdTarget's own map
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Filled by OnCmdMsg in place of calling the handler: who would handle the command.
struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget;
    AFX_PMSG pmf;
};

// OnCmdMsg's extra argument for a WM_NOTIFY notification (nCode is MAKELONG(code, WM_NOTIFY)).
struct AFX_NOTIFY {
    LRESULT* pResult;
    NMHDR* pNMHDR;
};

// Handlers are ordinary members; the word only marks them in class declarations.
#ifndef afx_msg
#define afx_msg
#endif

#define DECLARE_MESSAGE_MAP()                             \
protected:                                                \
    static const AFX_MSGMAP* PASCAL GetThisMessageMap();  \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                          \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }                  \
    const AFX_MSGMAP* PASCAL theClass::GetThisMessageMap()                                             \
    {                                                                                                   \
        typedef theClass ThisClass;                                                                     \
        typedef baseClass TheBaseClass;                                                                 \
        [[maybe_unused]] ThisClass* kvThisClassCheck = nullptr;                                         \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                                               \
            {0, 0, 0, 0, AfxSig_end, nullptr, nullptr}};                                                 \
        static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]};   \
        return &messageMap;                                                                             \
    }

// The handler's address as the map keeps it (reported by OnCmdMsg's handler look-up).
#define KV_PMSG(type, memberFxn) std::bit_cast<AFX_PMSG>(static_cast<type>(memberFxn))

// A thunk inside a message map: pThis is the object, kvCall the call (for the handler's arguments).
#define KV_THUNK(...)                                                                                   \
    [](CCmdTarget* kvTarget, AFX_MSGCALL& kvCall) -> BOOL {                                             \
        [[maybe_unused]] ThisClass* pThis = static_cast<ThisClass*>(kvTarget);                          \
        __VA_ARGS__                                                                                     \
    }

// Command entries; memberFxn is written &Class::Handler.
#define ON_COMMAND(id, memberFxn)                                                                   \
    {WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(id), AfxSigCmd_v,                                  \
     static_cast<AFX_PMSG>(static_cast<void (ThisClass::*)()>(memberFxn)), nullptr},
#define ON_UPDATE_COMMAND_UI(id, memberFxn) ON_UPDATE_COMMAND_UI_RANGE(id, id, memberFxn)
#define ON_UPDATE_COMMAND_UI_RANGE(idFirst, idLast, memberFxn)                                      \
    {WM_COMMAND, CN_UPDATE_COMMAND_UI, (UINT)(idFirst), (UINT)(idLast), AfxSigCmdUI,               \
     std::bit_cast<AFX_PMSG>(static_cast<void (CCmdTarget::*)(CCmdUI*)>(                            \
         static_cast<void (ThisClass::*)(CCmdUI*)>(memberFxn))), nullptr},
// void Handler(UINT nID) for every id of the range.
#define ON_COMMAND_RANGE(idFirst, idLast, memberFxn) ON_CONTROL_RANGE(CN_COMMAND, idFirst, idLast, memberFxn)
// BOOL Handler(UINT nID): false lets the command go on to the next handler or target.
#define ON_COMMAND_EX(id, memberFxn) ON_COMMAND_EX_RANGE(id, id, memberFxn)
#define ON_COMMAND_EX_RANGE(idFirst, idLast, memberFxn)                                             \
    {WM_COMMAND, CN_COMMAND, (UINT)(idFirst), (UINT)(idLast), AfxSig_cmd,                          \
     KV_PMSG(BOOL (ThisClass::*)(UINT), memberFxn),                                                 \
     KV_THUNK(return (pThis->*static_cast<BOOL (ThisClass::*)(UINT)>(memberFxn))(kvCall.nID);)},

// Control notifications through WM_COMMAND: void Handler().
#define ON_CONTROL(wNotifyCode, id, memberFxn)                                                      \
    {WM_COMMAND, (UINT)(WORD)(wNotifyCode), (UINT)(id), (UINT)(id), AfxSig_cmd,                    \
     KV_PMSG(void (ThisClass::*)(), memberFxn),                                                     \
     KV_THUNK((pThis->*static_cast<void (ThisClass::*)()>(memberFxn))(); return TRUE;)},
// void Handler(UINT nID) for every control of the range.
#define ON_CONTROL_RANGE(wNotifyCode, idFirst, idLast, memberFxn)                                   \
    {WM_COMMAND, (UINT)(WORD)(wNotifyCode), (UINT)(idFirst), (UINT)(idLast), AfxSig_cmd,           \
     KV_PMSG(void (ThisClass::*)(UINT), memberFxn),                                                 \
     KV_THUNK((pThis->*static_cast<void (ThisClass::*)(UINT)>(memberFxn))(kvCall.nID); return TRUE;)},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_BN_SETFOCUS(id, memberFxn) ON_CONTROL(BN_SETFOCUS, id, memberFxn)
#define ON_BN_KILLFOCUS(id, memberFxn) ON_CONTROL(BN_KILLFOCUS, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_MAXTEXT(id, memberFxn) ON_CONTROL(EN_MAXTEXT, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_LBN_SETFOCUS(id, memberFxn) ON_CONTROL(LBN_SETFOCUS, id, memberFxn)
#define ON_LBN_KILLFOCUS(id, memberFxn) ON_CONTROL(LBN_KILLFOCUS, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
#define ON_CBN_SETFOCUS(id, memberFxn) ON_CONTROL(CBN_SETFOCUS, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)

// WM_NOTIFY from a control: void Handler(NMHDR*, LRESULT*).
#define ON_NOTIFY(wNotifyCode, id, memberFxn)                                                       \
    {WM_NOTIFY, (UINT)(wNotifyCode), (UINT)(id), (UINT)(id), AfxSig_cmd,                           \
     KV_PMSG(void (ThisClass::*)(NMHDR*, LRESULT*), memberFxn),                                     \
     KV_THUNK(AFX_NOTIFY* kvN = static_cast<AFX_NOTIFY*>(kvCall.pExtra);                            \
              (pThis->*static_cast<void (ThisClass::*)(NMHDR*, LRESULT*)>(memberFxn))(kvN->pNMHDR, kvN->pResult); \
              return TRUE;)},
// void Handler(UINT nID, NMHDR*, LRESULT*) for every control of the range.
#define ON_NOTIFY_RANGE(wNotifyCode, idFirst, idLast, memberFxn)                                    \
    {WM_NOTIFY, (UINT)(wNotifyCode), (UINT)(idFirst), (UINT)(idLast), AfxSig_cmd,                  \
     KV_PMSG(void (ThisClass::*)(UINT, NMHDR*, LRESULT*), memberFxn),                               \
     KV_THUNK(AFX_NOTIFY* kvN = static_cast<AFX_NOTIFY*>(kvCall.pExtra);                            \
              (pThis->*static_cast<void (ThisClass::*)(UINT, NMHDR*, LRESULT*)>(memberFxn))(        \
                  kvCall.nID, kvN->pNMHDR, kvN->pResult);                                           \
              return TRUE;)},
// BOOL Handler(UINT nID, NMHDR*, LRESULT*): false lets the notification go on.
#define ON_NOTIFY_EX(wNotifyCode, id, memberFxn) ON_NOTIFY_EX_RANGE(wNotifyCode, id, id, memberFxn)
#define ON_NOTIFY_EX_RANGE(wNotifyCode, idFirst, idLast, memberFxn)                                 \
    {WM_NOTIFY, (UINT)(wNotifyCode), (UINT)(idFirst), (UINT)(idLast), AfxSig_cmd,                  \
     KV_PMSG(BOOL (ThisClass::*)(UINT, NMHDR*, LRESULT*), memberFxn),                               \
     KV_THUNK(AFX_NOTIFY* kvN = static_cast<AFX_NOTIFY*>(kvCall.pExtra);                            \
              return (pThis->*static_cast<BOOL (ThisClass::*)(UINT, NMHDR*, LRESULT*)>(memberFxn))( \
                  kvCall.nID, kvN->pNMHDR, kvN->pResult);)},

// ---- COM: interface maps, dispatch maps, connection maps -------------------------------------
// A class answers QueryInterface from its interface map (BEGIN_INTERFACE_MAP ... END_INTERFACE_MAP),
// then its bases' maps; each entry names an interface id and a nested interface part of the
// object (BEGIN_INTERFACE_PART ... END_INTERFACE_PART, a member m_x<Part>). A part's methods find
// their object with METHOD_PROLOGUE and pass IUnknown on to the object's External* members.

class CTypeLibCache;
class CPtrArray;

struct AFX_INTERFACEMAP_ENTRY {
    const void* piid; // the interface id; null for an aggregate (nOffset is then its LPUNKNOWN member)
    size_t nOffset;   // offset of the part (or aggregate pointer) in the object; (size_t)-1 ends the map
};

struct AFX_INTERFACEMAP {
    const AFX_INTERFACEMAP* (PASCAL* pfnGetBaseMap)(); // null for CCmdTarget's own map
    const AFX_INTERFACEMAP_ENTRY* pEntry;
};

// Offsets of the parts: the classes are not standard layout, which GCC accepts for offsetof (no
// virtual bases here) but warns about.
#define KV_OFFSETOF(theClass, member)                                                               \
    ([]() constexpr {                                                                               \
        _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")     \
        return offsetof(theClass, member);                                                          \
        _Pragma("GCC diagnostic pop")                                                               \
    }())

#define DECLARE_INTERFACE_MAP()                                 \
public:                                                         \
    static const AFX_INTERFACEMAP* PASCAL GetThisInterfaceMap(); \
    const AFX_INTERFACEMAP* GetInterfaceMap() const override;

#define BEGIN_INTERFACE_MAP(theClass, theBase)                                                      \
    const AFX_INTERFACEMAP* theClass::GetInterfaceMap() const { return GetThisInterfaceMap(); }   \
    const AFX_INTERFACEMAP* PASCAL theClass::GetThisInterfaceMap()                                 \
    {                                                                                               \
        typedef theBase TheBaseClass;                                                               \
        static const AFX_INTERFACEMAP_ENTRY _interfaceEntries[] = {

#define INTERFACE_PART(theClass, iid, localClass) {&(iid), KV_OFFSETOF(theClass, m_x##localClass)},
// An aggregated object's inner unknown, held in the LPUNKNOWN member theAggr: asked for any
// interface the maps do not list.
#define INTERFACE_AGGREGATE(theClass, theAggr) {nullptr, KV_OFFSETOF(theClass, theAggr)},

#define END_INTERFACE_MAP()                                                                         \
            {nullptr, (size_t)-1}};                                                                  \
        static const AFX_INTERFACEMAP interfaceMap = {&TheBaseClass::GetThisInterfaceMap, &_interfaceEntries[0]}; \
        return &interfaceMap;                                                                       \
    }

// A nested interface part: class X<localClass> deriving from the interface, member m_x<localClass>.
// The IUnknown methods are declared here and written by the class (usually with KV_PART_IUNKNOWN).
#define BEGIN_INTERFACE_PART(localClass, baseClass)                       \
    class X##localClass : public baseClass {                              \
    public:                                                               \
        STDMETHOD_(ULONG, AddRef)() override;                             \
        STDMETHOD_(ULONG, Release)() override;                            \
        STDMETHOD(QueryInterface)(REFIID iid, LPVOID* ppvObj) override;
#define INIT_INTERFACE_PART(theClass, localClass)
#define END_INTERFACE_PART(localClass) \
    } m_x##localClass;                 \
    friend class X##localClass;

// Inside a part's method: pThis is the object holding the part.
#define METHOD_PROLOGUE(theClass, localClass)                                                       \
    [[maybe_unused]] theClass* pThis =                                                              \
        reinterpret_cast<theClass*>(reinterpret_cast<BYTE*>(this) - KV_OFFSETOF(theClass, m_x##localClass));
#define METHOD_PROLOGUE_EX(theClass, localClass) METHOD_PROLOGUE(theClass, localClass)
#define METHOD_PROLOGUE_EX_(theClass, localClass) METHOD_PROLOGUE(theClass, localClass)

// The three IUnknown methods of a part, passed on to the object's external counting and query.
#define KV_PART_IUNKNOWN(theClass, localClass)                                                       \
    STDMETHODIMP_(ULONG) theClass::X##localClass::AddRef()                                         \
    {                                                                                               \
        METHOD_PROLOGUE(theClass, localClass)                                                       \
        return pThis->ExternalAddRef();                                                             \
    }                                                                                               \
    STDMETHODIMP_(ULONG) theClass::X##localClass::Release()                                        \
    {                                                                                               \
        METHOD_PROLOGUE(theClass, localClass)                                                       \
        return pThis->ExternalRelease();                                                            \
    }                                                                                               \
    STDMETHODIMP theClass::X##localClass::QueryInterface(REFIID iid, LPVOID* ppvObj)               \
    {                                                                                               \
        METHOD_PROLOGUE(theClass, localClass)                                                       \
        return (HRESULT)pThis->ExternalQueryInterface(&iid, ppvObj);                                \
    }

// Dispatch maps. Each entry is a method or a property with its external name, dispatch id, the
// VTS_ string of its arguments and its result or property type (VT_ code; VT_EMPTY: no result).
// An entry without an explicit id gets its 1-based position in its class's map in the low 16 bits
// and the depth of that map (0 for the most derived class) in the high 16 bits. Names match
// without regard to case. A VT_VARIANT argument may be left out (it then arrives as VT_ERROR with
// DISP_E_PARAMNOTFOUND); by-reference arguments (VTS_P...) reach the caller's variable.

// Argument types, one byte each (a VT_ code; 0x40 marks by reference).
#define VTS_NONE ""
#define VTS_I2 "\x02"
#define VTS_I4 "\x03"
#define VTS_R4 "\x04"
#define VTS_R8 "\x05"
#define VTS_CY "\x06"
#define VTS_DATE "\x07"
#define VTS_BSTR "\x08"
#define VTS_WBSTR "\x08"
#define VTS_DISPATCH "\x09"
#define VTS_SCODE "\x0A"
#define VTS_BOOL "\x0B"
#define VTS_VARIANT "\x0C"
#define VTS_UNKNOWN "\x0D"
#define VTS_I1 "\x10"
#define VTS_UI1 "\x11"
#define VTS_UI2 "\x12"
#define VTS_UI4 "\x13"
#define VTS_I8 "\x14"
#define VTS_UI8 "\x15"
#define VTS_PI2 "\x42"
#define VTS_PI4 "\x43"
#define VTS_PR4 "\x44"
#define VTS_PR8 "\x45"
#define VTS_PCY "\x46"
#define VTS_PDATE "\x47"
#define VTS_PBSTR "\x48"
#define VTS_PDISPATCH "\x49"
#define VTS_PSCODE "\x4A"
#define VTS_PBOOL "\x4B"
#define VTS_PVARIANT "\x4C"
#define VTS_PUNKNOWN "\x4D"
#define VTS_PI1 "\x50"
#define VTS_PUI1 "\x51"
#define VTS_PUI2 "\x52"
#define VTS_PUI4 "\x53"
#define VTS_PI8 "\x54"
#define VTS_PUI8 "\x55"
#define VT_MFCBYREF 0x40

// One dispatch call as the entry's thunk sees it: the arguments in declared order, already of
// their VTS_ types (by-reference ones point into the caller's variables), the new value of a
// property put (of the property's type), the result to fill (of the entry's type).
struct AFX_DISPCALL {
    VARIANT* pArgs;
    UINT nArgs;
    VARIANT* pValue;  // property put only
    VARIANT* pResult; // never null; VT_EMPTY on entry
    VARTYPE vt;       // the entry's result or property type
};
typedef void (*AFX_PDISPCALL)(CCmdTarget* pTarget, AFX_DISPCALL& call);

enum AfxDispKind : WORD {
    afxDispEnd = 0,
    afxDispMethod = 1,   // DISP_FUNCTION
    afxDispProperty = 2, // DISP_PROPERTY*, including parameterised ones
    afxDispDefValue = 3  // DISP_DEFVALUE: DISPID_VALUE repeats the member of lpszName
};

struct AFX_DISPMAP_ENTRY {
    LPCWSTR lpszName;   // the external name; null ends the map
    long lDispID;       // explicit id, or DISPID_UNKNOWN for the position rule (DISP_DEFVALUE_ID: the
                        // id of the member repeated)
    LPCSTR lpszParams;  // VTS_ of the arguments (of the index arguments for properties)
    VARTYPE vt;         // result (methods) or property type
    WORD nKind;         // AfxDispKind
    AFX_PDISPCALL pfnGet; // the method, or the property's get
    AFX_PDISPCALL pfnSet; // the property's put; null: read-only
};

struct AFX_DISPMAP {
    const AFX_DISPMAP* (PASCAL* pfnGetBaseMap)(); // null for CCmdTarget's own map
    const AFX_DISPMAP_ENTRY* lpEntries;
};

#define DECLARE_DISPATCH_MAP()                            \
public:                                                   \
    static const AFX_DISPMAP* PASCAL GetThisDispatchMap(); \
    const AFX_DISPMAP* GetDispatchMap() const override;

#define BEGIN_DISPATCH_MAP(theClass, baseClass)                                                     \
    const AFX_DISPMAP* theClass::GetDispatchMap() const { return GetThisDispatchMap(); }           \
    const AFX_DISPMAP* PASCAL theClass::GetThisDispatchMap()                                       \
    {                                                                                               \
        typedef theClass ThisClass;                                                                 \
        typedef baseClass TheBaseClass;                                                             \
        [[maybe_unused]] ThisClass* kvThisClassCheck = nullptr;                                     \
        static const AFX_DISPMAP_ENTRY _dispatchEntries[] = {

#define END_DISPATCH_MAP()                                                                          \
            {nullptr, DISPID_UNKNOWN, nullptr, VT_EMPTY, afxDispEnd, nullptr, nullptr}};             \
        static const AFX_DISPMAP dispatchMap = {&TheBaseClass::GetThisDispatchMap, &_dispatchEntries[0]}; \
        return &dispatchMap;                                                                        \
    }

// Members are written by their bare names (the class is the first argument). The thunks check the
// member's C++ signature against vtRetVal/vtPropType and the VTS_ string where they are written.
#define KV_DISP_NAME(szExternalName) L"" szExternalName

// R Method(args...): a method with result type vtRetVal (VT_EMPTY: none).
#define DISP_FUNCTION_ID(theClass, szExternalName, dispid, pfnMember, vtRetVal, vtsParams)        \
    {KV_DISP_NAME(szExternalName), (long)(dispid), vtsParams, (VARTYPE)(vtRetVal), afxDispMethod,  \
     KvDisp::methodThunk<&theClass::pfnMember, (VARTYPE)(vtRetVal), vtsParams>(), nullptr},
#define DISP_FUNCTION(theClass, szExternalName, pfnMember, vtRetVal, vtsParams) \
    DISP_FUNCTION_ID(theClass, szExternalName, DISPID_UNKNOWN, pfnMember, vtRetVal, vtsParams)

// A property kept in the member variable memberName.
#define DISP_PROPERTY_ID(theClass, szExternalName, dispid, memberName, vtPropType)                 \
    {KV_DISP_NAME(szExternalName), (long)(dispid), VTS_NONE, (VARTYPE)(vtPropType), afxDispProperty, \
     KvDisp::memberGetThunk<&theClass::memberName, (VARTYPE)(vtPropType)>(),                        \
     KvDisp::memberSetThunk<&theClass::memberName, nullptr, (VARTYPE)(vtPropType)>()},
#define DISP_PROPERTY(theClass, szExternalName, memberName, vtPropType) \
    DISP_PROPERTY_ID(theClass, szExternalName, DISPID_UNKNOWN, memberName, vtPropType)
// The same, calling void pfnAfterSet() after each put.
#define DISP_PROPERTY_NOTIFY_ID(theClass, szExternalName, dispid, memberName, pfnAfterSet, vtPropType) \
    {KV_DISP_NAME(szExternalName), (long)(dispid), VTS_NONE, (VARTYPE)(vtPropType), afxDispProperty, \
     KvDisp::memberGetThunk<&theClass::memberName, (VARTYPE)(vtPropType)>(),                        \
     KvDisp::memberSetThunk<&theClass::memberName, &theClass::pfnAfterSet, (VARTYPE)(vtPropType)>()},
#define DISP_PROPERTY_NOTIFY(theClass, szExternalName, memberName, pfnAfterSet, vtPropType) \
    DISP_PROPERTY_NOTIFY_ID(theClass, szExternalName, DISPID_UNKNOWN, memberName, pfnAfterSet, vtPropType)
// A property of T GetX() and void SetX(T); SetNotSupported makes it read-only, a get that is a void
// member without arguments write-only (it raises).
#define DISP_PROPERTY_EX_ID(theClass, szExternalName, dispid, pfnGet, pfnSet, vtPropType) \
    DISP_PROPERTY_PARAM_ID(theClass, szExternalName, dispid, pfnGet, pfnSet, vtPropType, VTS_NONE)
#define DISP_PROPERTY_EX(theClass, szExternalName, pfnGet, pfnSet, vtPropType) \
    DISP_PROPERTY_EX_ID(theClass, szExternalName, DISPID_UNKNOWN, pfnGet, pfnSet, vtPropType)
// A property with index arguments: T GetX(args...) and void SetX(args..., T).
#define DISP_PROPERTY_PARAM_ID(theClass, szExternalName, dispid, pfnGet, pfnSet, vtPropType, vtsParams) \
    {KV_DISP_NAME(szExternalName), (long)(dispid), vtsParams, (VARTYPE)(vtPropType), afxDispProperty,  \
     KvDisp::getThunk<&theClass::pfnGet, (VARTYPE)(vtPropType), vtsParams>(),                            \
     KvDisp::setThunk<&theClass::pfnSet, (VARTYPE)(vtPropType), vtsParams>()},
#define DISP_PROPERTY_PARAM(theClass, szExternalName, pfnGet, pfnSet, vtPropType, vtsParams) \
    DISP_PROPERTY_PARAM_ID(theClass, szExternalName, DISPID_UNKNOWN, pfnGet, pfnSet, vtPropType, vtsParams)
// DISPID_VALUE repeats the member named szExternalName (the object's default member), or the
// member with the id dispid. The entry takes a position of its own.
#define DISP_DEFVALUE(theClass, szExternalName) \
    {KV_DISP_NAME(szExternalName), DISPID_UNKNOWN, VTS_NONE, VT_EMPTY, afxDispDefValue, nullptr, nullptr},
#define DISP_DEFVALUE_ID(theClass, dispid) \
    {L"", (long)(dispid), VTS_NONE, VT_EMPTY, afxDispDefValue, nullptr, nullptr},

// Connection maps (kvolecon.h has the macros): entries of connection points held by the object.
struct AFX_CONNECTIONMAP_ENTRY {
    const void* piid; // the outgoing interface id; null ends the map
    size_t nOffset;   // offset of the CConnectionPoint part in the object
};

struct AFX_CONNECTIONMAP {
    const AFX_CONNECTIONMAP* (PASCAL* pfnGetBaseMap)(); // null for CCmdTarget's own map
    const AFX_CONNECTIONMAP_ENTRY* pEntry;
};

class KVMFC_API CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget();
    ~CCmdTarget() override;

    // Routes a command (nCode CN_COMMAND) or an interface update (CN_UPDATE_COMMAND_UI, pExtra the
    // CCmdUI) to the handler of this object's message map. With pHandlerInfo the handler is only
    // looked up and reported. True when a handler took it.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

    // COM identity (kvoledisp.cpp). The object is born with one reference (m_dwRef 1), which its
    // creator gives to the first client or drops with ExternalRelease. Internal* act on this object
    // alone; External* go to the controlling unknown (the outer object when aggregated).
    DWORD InternalQueryInterface(const void* iid, LPVOID* ppvObj);
    DWORD InternalAddRef();
    DWORD InternalRelease();
    DWORD ExternalQueryInterface(const void* iid, LPVOID* ppvObj);
    DWORD ExternalAddRef();
    DWORD ExternalRelease();
    LPUNKNOWN GetControllingUnknown();
    // The interface of the map (or hook, or aggregate) for iid, with no reference added; null when
    // the object has none. IID_IUnknown gives the object's own (inner) unknown.
    LPUNKNOWN GetInterface(const void* iid);
    LPUNKNOWN QueryAggregates(const void* iid);
    // Called when the last reference goes; the base deletes the object.
    virtual void OnFinalRelease();
    // Called once before the first query of an aggregated object's interfaces; false fails creation.
    virtual BOOL OnCreateAggregates();
    // Asked before the interface maps: an interface the maps do not list (no reference added).
    virtual LPUNKNOWN GetInterfaceHook(const void* iid);

    // Automation. EnableAutomation switches the IDispatch part on (in the constructor of a class
    // with a dispatch map); GetIDispatch gives it, FromIDispatch finds the object behind one of ours.
    void EnableAutomation();
    LPDISPATCH GetIDispatch(BOOL bAddRef);
    static CCmdTarget* PASCAL FromIDispatch(LPDISPATCH lpDispatch);
    // The id of the class's dispatch interface (its type information); false when it has none.
    virtual BOOL GetDispatchIID(IID* pIID);
    // 1 when the object can describe itself (a type library and a dispatch interface id), else 0.
    virtual UINT GetTypeInfoCount();
    // The class's type library cache and library (DECLARE_OLETYPELIB); the base has none.
    virtual CTypeLibCache* GetTypeLibCache();
    virtual HRESULT GetTypeLib(LCID lcid, LPTYPELIB* ppTypeLib);
    HRESULT GetTypeInfoOfGuid(LCID lcid, REFGUID guid, LPTYPEINFO* ppTypeInfo);
    // Keeps the class's type library cache in use while the object lives (the cache lets its
    // library go when no object uses it any more).
    void EnableTypeLib();
    // False refuses a dispatch call (Invoke answers E_UNEXPECTED).
    virtual BOOL IsInvokeAllowed(DISPID dispid);
    // For DISP_PROPERTY_EX entries of read-only or write-only properties: raise the dispatch error.
    void SetNotSupported();

    // Connection points (kvolecon.cpp). EnableConnections makes the container part, which
    // InternalQueryInterface answers IConnectionPointContainer with.
    void EnableConnections();
    virtual LPCONNECTIONPOINT GetConnectionHook(REFIID iid);
    virtual BOOL GetExtraConnectionPoints(CPtrArray* pConnPoints);

    LONG m_dwRef = 1;
    LPUNKNOWN m_pOuterUnknown = nullptr; // the controlling unknown when aggregated
    // The container part made by EnableConnections; deleted with the object.
    class KvConnPtContainerPart* m_pConnPtContainer = nullptr;

    // The IUnknown of the object itself (not forwarded to an outer object).
    BEGIN_INTERFACE_PART(InnerUnknown, IUnknown)
    END_INTERFACE_PART(InnerUnknown)
    // The IDispatch over the dispatch map.
    BEGIN_INTERFACE_PART(Dispatch, IDispatch)
        STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override;
        STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
        STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
        STDMETHOD(Invoke)(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                          VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;
    END_INTERFACE_PART(Dispatch)

protected:
    static const AFX_MSGMAP* PASCAL GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
public:
    static const AFX_INTERFACEMAP* PASCAL GetThisInterfaceMap();
    virtual const AFX_INTERFACEMAP* GetInterfaceMap() const;
    static const AFX_DISPMAP* PASCAL GetThisDispatchMap();
    virtual const AFX_DISPMAP* GetDispatchMap() const;
    static const AFX_CONNECTIONMAP* PASCAL GetThisConnectionMap();
    virtual const AFX_CONNECTIONMAP* GetConnectionMap() const;

    BOOL m_bAutomation = FALSE;
    CTypeLibCache* m_pTypeLibCache = nullptr; // the cache EnableTypeLib locked
    BOOL m_bAggregatesCreated = FALSE;
};

// The container part of connection points: an IConnectionPointContainer whose IUnknown goes to
// the outer object; made by EnableConnections (kvolecon.cpp).
class KvConnPtContainerPart : public IConnectionPointContainer {
public:
    virtual ~KvConnPtContainerPart() = default;
    // The part's interface for iid (IConnectionPointContainer, IBindEventHandler), or null; no
    // reference added.
    virtual LPUNKNOWN GetPartInterface(const void* iid) = 0;
};

#include "kvdispimpl.h"
