// The script view with type information: events, member lists, quick info and context help read
// from the objects' type information.
#include "QSScriptView.h"

#include "CiMoxelScriptEditCtrlEx.h"
#include "QSFormater.h"

namespace {

// Holds one reference of type information asked for, released at the end of the scope.
struct ViewTypeInfoRef {
    // Filled through &p by calls that hand over a reference. Null means nothing was handed over,
    // so the destructor has nothing to give back.
    ITypeInfo* p = nullptr;
    ViewTypeInfoRef() = default;
    // Two holders of one pointer would release the same reference twice, so copying is ruled out.
    ViewTypeInfoRef(const ViewTypeInfoRef&) = delete;
    ViewTypeInfoRef& operator=(const ViewTypeInfoRef&) = delete;
    ~ViewTypeInfoRef()
    {
        if (p) p->Release();
    }
};

} // namespace

IMPLEMENT_DYNCREATE(CQSScriptView, CQSScriptViewBase)

BEGIN_MESSAGE_MAP(CQSScriptView, CQSScriptViewBase)
END_MESSAGE_MAP()

CQSScriptView::CQSScriptView() = default;

CQSScriptView::~CQSScriptView() = default;

// The pointer is set to null before FALSE is returned, so a caller that tests both goes on to ask
// the object itself.
BOOL CQSScriptView::GetObjectTypeInfo(const QSOBJECTINFO&, ITypeInfo** ppTypeInfo, BOOL)
{
    if (ppTypeInfo) *ppTypeInfo = nullptr;
    return FALSE;
}

// FALSE here, and from the two hooks below, makes the reader that asked go on to the object's own
// type information.
BOOL CQSScriptView::GetPropertiesHook(const QSOBJECTINFO&, CQSPROPERTYINFOArray&, LPCWSTR)
{
    return FALSE;
}

BOOL CQSScriptView::GetMethodsHook(const QSOBJECTINFO&, CQSMETHODINFOArray&, LPCWSTR)
{
    return FALSE;
}

BOOL CQSScriptView::GetHelpHook(const QSOBJECTINFO&, CString&, DWORD&)
{
    return FALSE;
}

// Reading by kind

BOOL CQSScriptView::ReadEvents(const QSOBJECTINFO& object, CQSEVENTINFOArray& events, LPCWSTR filter)
{
    const BOOL caseSensitive = IsCaseSensitive();
    // A live object is asked for its events only when no derived view supplies a coclass for it.
    // Once a coclass is supplied its result is final: a failure there does not lead back to the
    // object.
    if (object.nKind == QSOK_OBJECT && object.GetUnknown()) {
        ViewTypeInfoRef coclass;
        if (GetObjectTypeInfo(object, &coclass.p, FALSE) && coclass.p)
            return SUCCEEDED(GetCoclassEvents(coclass.p, events, filter, caseSensitive));
        return SUCCEEDED(GetObjectEvents(object.GetUnknown(), events, filter, caseSensitive));
    }
    if (object.nKind == QSOK_COCLASS && object.GetTypeInfo())
        return SUCCEEDED(GetCoclassEvents(object.GetTypeInfo(), events, filter, caseSensitive));
    // Interfaces and plain event-name lists end here, as does an object without a payload.
    return FALSE;
}

// A null filter asks for all methods, a name for that one alone.
void CQSScriptView::ReadMethods(const QSOBJECTINFO& object, CQSMETHODINFOArray& methods, LPCWSTR filter)
{
    const BOOL caseSensitive = IsCaseSensitive();
    switch (object.nKind) {
    case QSOK_OBJECT: {
        if (!object.GetUnknown()) return;
        ViewTypeInfoRef type;
        // Three sources in a fixed order: type information from a derived view, then the hook,
        // then the object. The first source's result is not looked at, so an interface that yields
        // no methods still keeps the other two from being asked.
        if (GetObjectTypeInfo(object, &type.p, TRUE) && type.p)
            GetTypeInfoMethods(type.p, methods, filter, caseSensitive);
        else if (!GetMethodsHook(object, methods, filter))
            GetObjectMethods(object.GetUnknown(), methods, filter, caseSensitive);
        break;
    }
    case QSOK_COCLASS:
        if (object.GetTypeInfo()) GetCoclassMethods(object.GetTypeInfo(), methods, filter, caseSensitive);
        break;
    case QSOK_TYPEINFO:
        if (object.GetTypeInfo()) GetTypeInfoMethods(object.GetTypeInfo(), methods, filter, caseSensitive);
        break;
    default: break;
    }
}

// Works like ReadMethods, with the same order of sources for a live object and the same meaning of
// the filter.
void CQSScriptView::ReadProperties(const QSOBJECTINFO& object, CQSPROPERTYINFOArray& properties, LPCWSTR filter)
{
    const BOOL caseSensitive = IsCaseSensitive();
    switch (object.nKind) {
    case QSOK_OBJECT: {
        if (!object.GetUnknown()) return;
        ViewTypeInfoRef type;
        if (GetObjectTypeInfo(object, &type.p, TRUE) && type.p)
            GetTypeInfoProperties(type.p, properties, filter, caseSensitive);
        else if (!GetPropertiesHook(object, properties, filter))
            GetObjectProperties(object.GetUnknown(), properties, filter, caseSensitive);
        break;
    }
    case QSOK_COCLASS:
        if (object.GetTypeInfo()) GetCoclassProperties(object.GetTypeInfo(), properties, filter, caseSensitive);
        break;
    case QSOK_TYPEINFO:
        if (object.GetTypeInfo()) GetTypeInfoProperties(object.GetTypeInfo(), properties, filter, caseSensitive);
        break;
    default: break;
    }
}

// The outputs are cleared first and the answer rests on the file name alone: a help context found
// without a file still gives FALSE.
BOOL CQSScriptView::ReadHelpFile(const QSOBJECTINFO& object, CString& helpFile, DWORD& helpContext)
{
    helpFile.Empty();
    helpContext = 0;
    switch (object.nKind) {
    case QSOK_OBJECT: {
        if (!object.GetUnknown()) return FALSE;
        ViewTypeInfoRef type;
        if (GetObjectTypeInfo(object, &type.p, TRUE) && type.p)
            GetTypeInfoHelpFile(type.p, helpFile, helpContext);
        else if (!GetHelpHook(object, helpFile, helpContext))
            GetObjectHelpFile(object.GetUnknown(), helpFile, helpContext);
        break;
    }
    case QSOK_COCLASS:
        if (object.GetTypeInfo()) GetCoclassHelpFile(object.GetTypeInfo(), helpFile, helpContext);
        break;
    case QSOK_TYPEINFO:
        if (object.GetTypeInfo()) GetTypeInfoHelpFile(object.GetTypeInfo(), helpFile, helpContext);
        break;
    default: break;
    }
    return !helpFile.IsEmpty();
}

// Events and procedure headers

void CQSScriptView::GetDeclaredEvents(const QSOBJECTINFO& object, CStringArray& names)
{
    // An object known only from the module's code has no type information to read, so the
    // procedures it already has stand in for its events.
    if (object.bInCode) {
        QSOBJECTCODEINFO* code = nullptr;
        // Only the object is wanted. The empty procedure name is not expected to match, and the
        // call still sets the object pointer when the object exists, so its return value is
        // ignored.
        m_code.FindProcedure(object.sName, L"", FALSE, IsCaseSensitive(), &code);
        if (code)
            for (int i = 0; i < (int)code->aProcedures.GetSize(); i++) names.Add(code->aProcedures[i].sName);
        return;
    }
    if (object.nKind == QSOK_EVENTS) {
        CQSScriptViewBase::GetDeclaredEvents(object, names);
        return;
    }
    CQSEVENTINFOArray events;
    ReadEvents(object, events, nullptr);
    for (int i = 0; i < (int)events.GetSize(); i++) names.Add(events[i].sName);
}

// The event's name serves as the filter for ReadEvents, so the first event returned is the one
// wanted. Without a formatter the parts are joined by hand: object "Pen", event "Move" and
// arguments x and y give "Pen_Move(x, y)".
void CQSScriptView::GetProcedureHeaderFor(CString& out, const QSOBJECTINFO& object, LPCWSTR event)
{
    if (object.nKind != QSOK_OBJECT && object.nKind != QSOK_COCLASS) {
        CQSScriptViewBase::GetProcedureHeaderFor(out, object, event);
        return;
    }
    // An event the object does not describe (or unreadable type information) gets no parameters.
    CQSEVENTINFOArray events;
    CString params;
    if (event && *event && ReadEvents(object, events, event) && !events.IsEmpty())
        params = BuildParamList(GetFormatter(), events[0].aArgs, FALSE);
    CQSFormater* formatter = GetFormatter();
    out = formatter ? formatter->FormatEventHandler(object.sName, event, params, VT_EMPTY)
                    : object.sName + L"_" + CString(event ? event : L"") + L"(" + params + L")";
}

// The same list the script edit control shows in its tips.
CString CQSScriptView::BuildParamList(CQSFormater* formatter, const CQSARGINFOArray& args, BOOL withTypes)
{
    return CiMoxelScriptEditCtrlEx::BuildParamList(formatter, args, withTypes);
}

// The flag is tested here although the base tests it too: a FALSE from the base does not end the
// search, and the checks below would list the object after all.
BOOL CQSScriptView::IsListedObject(const QSOBJECTINFO& object)
{
    if (object.dwFlags & QSOF_NOEVENTS) return FALSE;
    if (CQSScriptViewBase::IsListedObject(object)) return TRUE;
    if (object.nKind == QSOK_OBJECT && object.GetUnknown()) {
        ViewTypeInfoRef coclass;
        // A supplied coclass decides alone; the object is asked only when there is none.
        if (GetObjectTypeInfo(object, &coclass.p, FALSE) && coclass.p) return CoclassHasEvents(coclass.p);
        return ObjectHasEvents(object.GetUnknown());
    }
    if (object.nKind == QSOK_COCLASS && object.GetTypeInfo()) return CoclassHasEvents(object.GetTypeInfo());
    return FALSE;
}

// Members

BOOL CQSScriptView::ResolveMemberPath(const QSOBJECTINFO& start, CString path, QSOBJECTINFO& out)
{
    // The walk starts from a copy of the starting object. With an empty path that copy is the
    // result, and it counts only if it has a payload.
    out = start;
    if (path.IsEmpty()) return out.pPayload != nullptr;
    const BOOL caseSensitive = IsCaseSensitive();
    // Each pass takes one segment off the front. For "Parent.Name" the first pass resolves
    // "Parent" and leaves "Name"; the second resolves "Name" in the type just found and leaves
    // nothing, which ends the loop.
    while (!path.IsEmpty()) {
        const int dot = path.Find(L'.');
        const CString segment = dot >= 0 ? path.Left(dot) : path;
        path = dot >= 0 ? path.Mid(dot + 1) : CString();
        ViewTypeInfoRef type;
        if (out.nKind == QSOK_COCLASS && out.GetTypeInfo()) {
            GetCoclassMemberType(out.GetTypeInfo(), segment, &type.p, caseSensitive);
        } else if (out.nKind == QSOK_TYPEINFO && out.GetTypeInfo()) {
            GetTypeInfoMemberType(out.GetTypeInfo(), segment, &type.p, caseSensitive);
        } else if (out.nKind == QSOK_OBJECT && out.GetUnknown()) {
            // A second holder is needed because this type information is only the place to look
            // the segment up; the type found goes into the other one.
            ViewTypeInfoRef members;
            if (GetObjectTypeInfo(out, &members.p, TRUE) && members.p)
                GetTypeInfoMemberType(members.p, segment, &type.p, caseSensitive);
            else
                GetObjectMemberType(out.GetUnknown(), segment, &type.p, caseSensitive);
        }
        const int kind = QSPayloadKindOfType(type.p);
        // The old payload may go only now, because the lookup above read through it. On failure
        // out is thus left without a payload.
        out.ReleasePayload();
        if (kind == QSOK_NONE) return FALSE;
        // The local holder releases its reference at the end of this pass, so out depends on
        // SetPayload keeping one of its own.
        out.SetPayload(kind, type.p);
    }
    return out.pPayload != nullptr;
}

BOOL CQSScriptView::ResolveQualifier(const CString& qualifier, QSOBJECTINFO& out)
{
    CString object, path;
    QSSplitObjectPath(qualifier, object, path, 0);
    QSOBJECTINFO start;
    // The conditions run from left to right, so out is not touched when the name is empty or
    // belongs to no registered object.
    return !object.IsEmpty() && LookupObject(object, start) && ResolveMemberPath(start, path, out);
}

// The base fills in only the lists for an empty word. With a word, the members of the object it
// leads to are added here, marked 2 for properties and 3 for methods.
void CQSScriptView::FillMemberList(const CString& word, CQSINLINEITEMINFOArray& items, int mode)
{
    CQSScriptViewBase::FillMemberList(word, items, mode);
    if (word.IsEmpty()) {
        if (mode != 3) return;
        // Methods of objects with global members are called without the object's name.
        CString key;
        QSOBJECTINFO object;
        for (POSITION pos = m_mapObjects.GetStartPosition(); pos;) {
            m_mapObjects.GetNextAssoc(pos, key, object);
            if (!(object.dwFlags & QSOF_GLOBAL)) continue;
            CQSMETHODINFOArray methods;
            ReadMethods(object, methods, nullptr);
            for (int i = 0; i < (int)methods.GetSize(); i++) items.Add(QSMakeInlineItem(methods[i].sName, 3));
        }
        return;
    }
    QSOBJECTINFO object;
    // A word that leads to no object leaves the list as the base made it.
    if (!ResolveQualifier(word, object)) return;
    CQSPROPERTYINFOArray properties;
    ReadProperties(object, properties, nullptr);
    for (int i = 0; i < (int)properties.GetSize(); i++) items.Add(QSMakeInlineItem(properties[i].sName, 2));
    CQSMETHODINFOArray methods;
    ReadMethods(object, methods, nullptr);
    for (int i = 0; i < (int)methods.GetSize(); i++) items.Add(QSMakeInlineItem(methods[i].sName, 3));
}

// Quick info and context help

CString CQSScriptView::MemberTip(const QSOBJECTINFO& object, LPCWSTR name)
{
    // An object without an interface pointer has no members that could be read, so it gets no tip.
    if (!name || !*name || !object.GetUnknown()) return CString();
    CQSFormater* formatter = GetFormatter();
    CString tip;
    CQSMETHODINFOArray methods;
    ReadMethods(object, methods, name);
    // Methods are searched first, so a method wins over a property of the same name.
    if (!methods.IsEmpty()) {
        return CiMoxelScriptEditCtrlEx::MethodTip(formatter, methods[0]);
    }
    CQSPROPERTYINFOArray properties;
    ReadProperties(object, properties, name);
    if (properties.IsEmpty()) return CString();
    const QSPROPERTYINFO& property = properties[0];
    if (!property.sDescription.IsEmpty()) tip = property.sDescription + L"\n\n";
    const CString params = BuildParamList(formatter, property.aArgs, TRUE);
    // Without a formatter the signature shrinks to the bare property name, still below the
    // description if there is one.
    tip += formatter ? formatter->FormatParameter(property.sName, params, property.vt, &property.guidType)
                     : property.sName;
    return tip;
}

// An empty tip from MemberTip is the sign that the object has no such member. A qualified word is
// looked up in the qualifier's object only; a bare word is tried against the registered objects.
BOOL CQSScriptView::FindWordOwner(const CString& qualifier, const CString& word, QSOBJECTINFO& owner,
                                  BOOL* pbObjectItself)
{
    *pbObjectItself = FALSE;
    if (word.IsEmpty()) return FALSE;
    if (!qualifier.IsEmpty()) return ResolveQualifier(qualifier, owner) && !MemberTip(owner, word).IsEmpty();
    CString key;
    QSOBJECTINFO object;
    // The first match in the map's order of iteration wins, and that order is not alphabetical.
    // Within one object its global members are tried before its own name.
    for (POSITION pos = m_mapObjects.GetStartPosition(); pos;) {
        m_mapObjects.GetNextAssoc(pos, key, object);
        if ((object.dwFlags & QSOF_GLOBAL) && !MemberTip(object, word).IsEmpty()) {
            owner = object;
            return TRUE;
        }
        // Objects known only from code are passed over, as there is nothing to tell about them.
        if (!(object.dwFlags & QSOF_CODEONLY) && SameName(object.sName, word)) {
            owner = object;
            *pbObjectItself = TRUE;
            return TRUE;
        }
    }
    return FALSE;
}

void CQSScriptView::GetQuickInfo(CString& out, const CString& qualifier, const CString& word)
{
    out.Empty();
    QSOBJECTINFO owner;
    BOOL objectItself = FALSE;
    if (!FindWordOwner(qualifier, word, owner, &objectItself)) return;
    if (!objectItself) {
        out = MemberTip(owner, word);
        return;
    }
    CQSFormater* formatter = GetFormatter();
    // The word is the object's own name here, so the object is described as a variable of dispatch
    // type in place of a member's tip.
    out = formatter ? formatter->FormatParameter(owner.sName, nullptr, VT_DISPATCH, nullptr) : owner.sName;
    if (owner.dwFlags & QSOF_GLOBAL) out += L" (Global Members)";
}

BOOL CQSScriptView::ShowContextHelp(LPCWSTR word)
{
    // "Pen.Parent.Name": the member after the last dot, qualified by what comes before it.
    const CString text(word ? word : L"");
    // Without a dot the whole text is the member and the qualifier stays empty, which makes
    // FindWordOwner search the registered objects.
    const int dot = text.ReverseFind(L'.');
    const CString qualifier = dot >= 0 ? text.Left(dot) : CString();
    const CString member = dot >= 0 ? text.Mid(dot + 1) : text;
    QSOBJECTINFO owner;
    BOOL objectItself = FALSE;
    if (!FindWordOwner(qualifier, member, owner, &objectItself)) return FALSE;
    CString helpFile;
    DWORD helpContext = 0;
    // A topic number is of no use without a file to open, so the search ends here when the type
    // names none.
    if (!ReadHelpFile(owner, helpFile, helpContext)) return FALSE;
    if (!objectItself) {
        // The member's own topic when it names one, else the type's.
        CQSMETHODINFOArray methods;
        ReadMethods(owner, methods, member);
        // Zero means the member has no topic of its own; the type's context read above then stays
        // in force.
        if (!methods.IsEmpty() && methods[0].dwHelpContext) {
            helpContext = methods[0].dwHelpContext;
        } else {
            CQSPROPERTYINFOArray properties;
            ReadProperties(owner, properties, member);
            // Reached for a property, and also for a method without a topic; helpContext changes
            // only when a topic is found.
            if (!properties.IsEmpty() && properties[0].dwHelpContext) helpContext = properties[0].dwHelpContext;
        }
    }
    CWinApp* app = AfxGetApp();
    if (!app) return FALSE;
    // The application's help opens its own file: point it at the type library's for this call.
    const LPCWSTR savedPath = app->m_pszHelpFilePath;
    app->m_pszHelpFilePath = helpFile;
    app->WinHelp(helpContext, HELP_CONTEXT);
    // The application only borrowed the local string's buffer. Its own path has to be back before
    // that string is destroyed at the end of the function.
    app->m_pszHelpFilePath = savedPath;
    return TRUE;
}
