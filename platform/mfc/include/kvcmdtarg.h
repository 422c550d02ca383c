// CCmdTarget: the root of the classes that receive commands. A class declares a message map of
// handlers (DECLARE_MESSAGE_MAP, BEGIN_MESSAGE_MAP ... END_MESSAGE_MAP); OnCmdMsg looks a command,
// control notification or update up in the class's map and then in its bases' maps, so that a
// derived class overrides the handlers of its base. Classes that pass commands on (views to
// documents ...) override OnCmdMsg. Window message entries (ON_WM_*, ON_MESSAGE ...) are in kvwndmsg.h.
// Each entry checks its handler's type where it is written, and calls it through a thunk made there.
#pragma once

#include "kvobject.h"
#include <bit>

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

class KVMFC_API CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;

    // Routes a command (nCode CN_COMMAND) or an interface update (CN_UPDATE_COMMAND_UI, pExtra the
    // CCmdUI) to the handler of this object's message map. With pHandlerInfo the handler is only
    // looked up and reported. True when a handler took it.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

protected:
    static const AFX_MSGMAP* PASCAL GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};
