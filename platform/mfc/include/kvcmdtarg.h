// CCmdTarget: the root of the classes that receive commands. A class declares a message map of
// command handlers (DECLARE_MESSAGE_MAP, BEGIN_MESSAGE_MAP ... END_MESSAGE_MAP); OnCmdMsg looks a
// command id up in the class's map and then in its bases' maps, so that a derived class overrides
// the handlers of its base. Classes that pass commands on (views to documents ...) override OnCmdMsg.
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

// Signature kinds of the handlers in a message map.
enum AfxSig : UINT_PTR {
    AfxSig_end = 0,
    AfxSigCmd_v = 1,  // void Handler()
    AfxSigCmdUI = 2,  // void Handler(CCmdUI*)
};

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // WM_COMMAND for command entries; 0 ends the map
    UINT nCode;     // CN_COMMAND or CN_UPDATE_COMMAND_UI
    UINT nID;       // first command id of the entry
    UINT nLastID;   // last command id (the same for single commands)
    UINT_PTR nSig;  // AfxSig
    AFX_PMSG pfn;   // the handler, cast back to its own type by nSig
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
            {0, 0, 0, 0, AfxSig_end, nullptr}};                                                          \
        static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]};   \
        return &messageMap;                                                                             \
    }

// Handler entries; memberFxn is written &Class::Handler.
#define ON_COMMAND(id, memberFxn)                                                                   \
    {WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(id), AfxSigCmd_v,                                  \
     static_cast<AFX_PMSG>(static_cast<void (ThisClass::*)()>(memberFxn))},
#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                                         \
    {WM_COMMAND, CN_UPDATE_COMMAND_UI, (UINT)(id), (UINT)(id), AfxSigCmdUI,                        \
     std::bit_cast<AFX_PMSG>(static_cast<void (CCmdTarget::*)(CCmdUI*)>(                            \
         static_cast<void (ThisClass::*)(CCmdUI*)>(memberFxn)))},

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
