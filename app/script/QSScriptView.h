// CQSScriptView: the script view that knows its objects through their type information. The event
// list offers the events an object raises and a new procedure gets the event's parameters; the
// editor's member list after "name." lists the members the object (or the type a member path leads
// to) offers; quick info describes a member or object in one line, and F1 opens the member's help
// topic. Objects of kinds 2 (a live object), 3 (a coclass) and 4 (an interface) are read here; the
// event-name lists of kind 1 stay with the base.
#pragma once

#include "QSScriptViewBase.h"
#include "QSTypeInfo.h"

class CQSFormater;

class CQSScriptView : public CQSScriptViewBase {
    DECLARE_DYNCREATE(CQSScriptView)
public:
    CQSScriptView();
    ~CQSScriptView() override;

    // Overridables, after those of CQSScriptViewBase.
    // The type information to read for a kind-2 object in place of asking the object: a coclass
    // when bForMembers is FALSE (events), an interface when TRUE (members, member types, help).
    // *ppTypeInfo is the caller's to release. The base has none: null and FALSE.
    virtual BOOL GetObjectTypeInfo(const QSOBJECTINFO& object, ITypeInfo** ppTypeInfo, BOOL bForMembers);
    // Walks a dotted member path from an object to the type its last member returns: out becomes
    // kind 4 (interface) or 3 (coclass) with that type information. FALSE when a segment cannot be
    // resolved (out then has kind 0) or the result has no payload.
    virtual BOOL ResolveMemberPath(const QSOBJECTINFO& start, CString path, QSOBJECTINFO& out);
    // A derived view may list a kind-2 object's properties, methods or help itself: TRUE when it
    // did. The base answers FALSE, and the object's type information is read.
    virtual BOOL GetPropertiesHook(const QSOBJECTINFO& object, CQSPROPERTYINFOArray& properties, LPCWSTR filter);
    virtual BOOL GetMethodsHook(const QSOBJECTINFO& object, CQSMETHODINFOArray& methods, LPCWSTR filter);
    virtual BOOL GetHelpHook(const QSOBJECTINFO& object, CString& helpFile, DWORD& helpContext);

    void GetDeclaredEvents(const QSOBJECTINFO& object, CStringArray& names) override;
    void GetProcedureHeaderFor(CString& out, const QSOBJECTINFO& object, LPCWSTR event) override;
    void FillMemberList(const CString& word, CQSINLINEITEMINFOArray& items, int mode) override;
    void GetQuickInfo(CString& out, const CString& qualifier, const CString& word) override;
    // F1 on a word, which may carry its qualifier ("Pen.Move").
    BOOL ShowContextHelp(LPCWSTR word) override;
    BOOL IsListedObject(const QSOBJECTINFO& object) override;

    // The arguments joined by ", ": with a formatter each as its argument text (typed when asked),
    // else the bare name.
    static CString BuildParamList(CQSFormater* formatter, const CQSARGINFOArray& args, BOOL withTypes);
    // The tip of an object's member: its description, a blank line, then its signature; empty when
    // the object has no member of that name.
    CString MemberTip(const QSOBJECTINFO& object, LPCWSTR name);

protected:
    // The object's events (all of them, or those of one name), by its kind; FALSE when it has none
    // that can be read.
    BOOL ReadEvents(const QSOBJECTINFO& object, CQSEVENTINFOArray& events, LPCWSTR filter);
    // The object's methods and properties at the level its kind asks for (hooks first for kind 2).
    void ReadMethods(const QSOBJECTINFO& object, CQSMETHODINFOArray& methods, LPCWSTR filter);
    void ReadProperties(const QSOBJECTINFO& object, CQSPROPERTYINFOArray& properties, LPCWSTR filter);
    // The help file and the type's help context; FALSE when no help file is known.
    BOOL ReadHelpFile(const QSOBJECTINFO& object, CString& helpFile, DWORD& helpContext);
    // The object a qualifier ("obj" or "obj.member.member") leads to.
    BOOL ResolveQualifier(const CString& qualifier, QSOBJECTINFO& out);
    // Quick info's search: the object whose member (or, with *pbObjectItself, the object itself)
    // the word names. FALSE when nothing matches.
    BOOL FindWordOwner(const CString& qualifier, const CString& word, QSOBJECTINFO& owner, BOOL* pbObjectItself);

    DECLARE_MESSAGE_MAP()
};
