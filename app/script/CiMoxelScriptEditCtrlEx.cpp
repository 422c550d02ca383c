// The application's script edit control: member lists, quick info, shortcut expansion, insert
// commands, context menu and the commands of a hosting dialog.
#include "CiMoxelScriptEditCtrlEx.h"
#include "CiMoxelScriptEditCtrlIds.h"
#include "CiMoxelScriptEditShell.h"
#include "CiMoxelState.h"
#include "QSEngine.h"
#include "QSJScriptFormater.h"
#include "QSVBScriptFormater.h"
#include "RchTextAttributes.h"
#include "kvappex.h"
#include "kvcommdlg.h"

#include <activscp.h>
#include <cwctype>

namespace {

// The console shortcut words, in the order List Commands shows them. JScript cannot walk an
// automation collection with for...in (that walks an object's own properties), so the "Docs" row
// goes through an Enumerator.
const QSCONSOLESHORTCUT kShortcuts[] = {
    {L"?", L"App.StatusBar =", L"App.StatusBar =", 0},
    {L"Close", L"App.ActiveDocument.Close", L"App.ActiveDocument.Close", 0},
    {L"Copy", L"App.Utility.Clipboard = %s", L"App.Utility.Clipboard = %s", QSCS_FORMAT},
    {L"Cols", L"For nCol=1 to Grid.NumCols: %s: Next", L"for (nCol=1; nCol<=Grid.NumCols; nCol++) %s;", QSCS_FORMAT},
    {L"Cd", L"App.DefaultFilePath =", L"App.DefaultFilePath =", QSCS_FILE},
    {L"Docs", L"For Each doc In App.Documents: %s: Next",
     L"for (var docs = new Enumerator(App.Documents); !docs.atEnd(); docs.moveNext()) { doc = docs.item(); %s; }",
     QSCS_FORMAT},
    {L"Open", L"App.Documents.Open", L"App.Documents.Open", QSCS_FILE},
    {L"Paste", L"%s = App.Utility.Clipboard", L"%s = App.Utility.Clipboard", QSCS_FORMAT},
    {L"New", L"App.Documents.New", L"App.Documents.New", QSCS_FILE},
    {L"Rows", L"For nRow=1 to Grid.NumRows: %s: Next", L"for (nRow=1; nRow<=Grid.NumRows; nRow++) %s;", QSCS_FORMAT},
    {L"Run", L"App.Documents.Open %s, \" Basic \", True, True", L"App.Documents.Open %s, \" JavaScript \", True, True",
     QSCS_FORMAT | QSCS_FILE},
    {L"Select", L"App.Documents(%s).Activate", L"App.Documents(%s).Activate", QSCS_FORMAT | QSCS_FILE},
    {L"Save", L"App.ActiveDocument.Save", L"App.ActiveDocument.Save", 0},
    {L"SaveAs", L"App.ActiveDocument.SaveAs", L"App.ActiveDocument.SaveAs", QSCS_FILE},
    {L"Use", L"App.Documents.Use", L"App.Documents.Use", QSCS_FILE | QSCS_FIRSTARG},
    {L"Quit", L"App.Quit", L"App.Quit(%s)", QSCS_FORMAT},
    {nullptr, nullptr, nullptr, 0},
};

bool isTokenEnd(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

// Gives the index of the first blank, tab or line break at or after from, or the text's length
// when there is none. For "open plan" from 0 it gives 4, so Left(4) is the word and Mid(4) still
// starts with the blank.
int tokenEnd(const CString& text, int from)
{
    int i = from;
    while (i < text.GetLength() && !isTokenEnd(text[i])) i++;
    return i;
}

// A string literal of the control's language: VBScript doubles quotes; JScript escapes what its
// literals cannot hold (a Windows path's backslashes above all).
CString scriptLiteral(const CString& text, bool jscript)
{
    CString out = L"\"";
    // In JScript an unescaped path would change its meaning: the "\n" in C:\new would be read as a
    // line break, so it is written "C:\\new". VBScript knows no backslash escapes, so there only
    // quotes are touched: say "hi" becomes "say ""hi""".
    for (int i = 0; i < text.GetLength(); i++) {
        const wchar_t c = text[i];
        if (!jscript) {
            out += c == L'"' ? CString(L"\"\"") : CString(c);
            continue;
        }
        switch (c) {
        case L'\\': out += L"\\\\"; break;
        case L'"': out += L"\\\""; break;
        case L'\r': out += L"\\r"; break;
        case L'\n': out += L"\\n"; break;
        case L'\t': out += L"\\t"; break;
        default: out += c;
        }
    }
    return out + L"\"";
}

// The first "%s" replaced by the argument (the argument is text, never a format).
CString formatOne(const CString& format, const CString& argument)
{
    // The parts are joined, not passed to a format function, so a percent sign in the argument
    // does no harm. A text without "%s" comes back as it is and the argument is dropped.
    const int at = format.Find(L"%s");
    return at < 0 ? format : format.Left(at) + argument + format.Mid(at + 2);
}

} // namespace

// The serial macro also provides creation by run-time class name, which needs the default
// constructor below.
IMPLEMENT_SERIAL(CiMoxelScriptEditCtrlEx, CQSEditCtrlEx, 1)

BEGIN_MESSAGE_MAP(CiMoxelScriptEditCtrlEx, CQSEditCtrlEx)
    ON_WM_CHAR()
    ON_WM_SIZE()
    ON_WM_SHOWWINDOW()
    ON_WM_RBUTTONDOWN()
    ON_WM_RBUTTONUP()
    ON_WM_CONTEXTMENU()
    ON_COMMAND(ID_SCRIPTEDIT_INIT, &CiMoxelScriptEditCtrlEx::OnInitCommand)
    ON_COMMAND(ID_SCRIPTEDIT_INSERT_FILENAME, &CiMoxelScriptEditCtrlEx::OnInsertFilename)
    ON_COMMAND(ID_SCRIPTEDIT_INSERT_CELL, &CiMoxelScriptEditCtrlEx::OnInsertCurrentCell)
END_MESSAGE_MAP()

CiMoxelScriptEditCtrlEx::CiMoxelScriptEditCtrlEx() : m_bJScript(CiMoxelScriptEditShell::m_bJavaScript)
{
    SetMenuToParent(TRUE);
    SetAccelerators(IDR_SCRIPTEDIT_CONTEXT);
}

// The window is destroyed here and not left to a base destructor, because by then this class's
// handlers and members would be gone.
CiMoxelScriptEditCtrlEx::~CiMoxelScriptEditCtrlEx()
{
    // The formatter goes after the window so that no paint uses it; the cached objects go in any case.
    if (GetSafeHwnd()) DestroyWindow();
    // The base must let go of the formatter before it is deleted, or it would keep a pointer to
    // freed memory.
    SetFormatter(nullptr);
    delete m_pOwnFormatter;
    m_pOwnFormatter = nullptr;
    m_mapObjectInfo.RemoveAll();
}

// The base is initialised first and the language's formatter installed afterwards. The explicit
// SetFormatter is needed because CreateFormatter leaves a formatter alone that is not the
// control's own. A second call is fine: the previous own formatter is replaced and deleted.
BOOL CiMoxelScriptEditCtrlEx::InitControl(BOOL readProfile)
{
    const BOOL result = CQSEditCtrlEx::InitControl(readProfile);
    CreateFormatter();
    SetFormatter(m_pOwnFormatter);
    EnableBreakpoints(TRUE);
    return result;
}

// Makes a new formatter for the control's language. The control owns the one in m_pOwnFormatter
// and deletes it here or in the destructor.
void CiMoxelScriptEditCtrlEx::CreateFormatter()
{
    CQSFormater* made = m_bJScript ? static_cast<CQSFormater*>(new CQSJScriptFormater)
                                   : static_cast<CQSFormater*>(new CQSVBScriptFormater);
    // The new formatter is installed before the old one is deleted, so the control does not point
    // to a deleted one in between. If some other formatter is in use it stays, and the new one
    // only waits in m_pOwnFormatter.
    if (GetFormatter() == m_pOwnFormatter) SetFormatter(made);
    delete m_pOwnFormatter;
    m_pOwnFormatter = made;
}

const QSCONSOLESHORTCUT* CiMoxelScriptEditCtrlEx::GetShortcutTable()
{
    return kShortcuts;
}

// The object cache

void CiMoxelScriptEditCtrlEx::FillObjectCache()
{
    // Without an engine the cache stays empty, and since FillMemberList fills it whenever it is
    // empty, the next member list tries again.
    CQSEngine* engine = CiMoxelScriptEditShell::GetAppEngine();
    if (!engine) return;
    CQSNAMEDITEMINFOArray items;
    engine->GetNamedItems(items);
    for (int i = 0; i < (int)items.GetSize(); i++) {
        const QSNAMEDITEMINFO& item = items[i];
        if (!item.pUnknown) continue;
        CString name = item.sName;
        // Both names of the host object are stored under the one that suits the language, so an
        // engine that has both items yields a single entry.
        if (name.CompareNoCase(L"WSH") == 0 || name.CompareNoCase(L"WScript") == 0)
            name = m_bJScript ? L"WSH" : L"WScript";
        // An item that is no event source is marked as having no events. For example, an item with
        // only SCRIPTITEM_GLOBALMEMBERS set gets QSOF_NOEVENTS and QSOF_GLOBAL, and the second
        // makes its members available without a qualifier.
        DWORD flags = (item.dwFlags & SCRIPTITEM_ISSOURCE) ? 0 : QSOF_NOEVENTS;
        if (item.dwFlags & SCRIPTITEM_GLOBALMEMBERS) flags |= QSOF_GLOBAL;
        IDispatch* dispatch = nullptr;
        if (FAILED(item.pUnknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || !dispatch)
            continue;
        AddObjectEx(name, QSOK_OBJECT, dispatch, 0, flags);
        // Gives back the reference that QueryInterface added, once the record has been made.
        dispatch->Release();
    }
}

void CiMoxelScriptEditCtrlEx::ResetNamedItemCache()
{
    // Always: a cache kept past the engine's close would hold its objects after the engine is gone.
    m_mapObjectInfo.RemoveAll();
}

// Keys are in upper case here and in AddObjectInfo, so "app" and "App" both find "APP", in JScript
// too. A null name is looked up as the empty one.
BOOL CiMoxelScriptEditCtrlEx::FindObjectInfo(LPCWSTR name, QSOBJECTINFO& out) const
{
    CString key(name ? name : L"");
    key.MakeUpper();
    return m_mapObjectInfo.Lookup(key, out);
}

// An entry whose name differs only in case is replaced. The record's sName keeps its spelling, and
// the lists show that, not the key.
BOOL CiMoxelScriptEditCtrlEx::AddObjectInfo(const QSOBJECTINFO& info)
{
    CString key = info.sName;
    key.MakeUpper();
    m_mapObjectInfo.SetAt(key, info);
    return TRUE;
}

BOOL CiMoxelScriptEditCtrlEx::AddObjectDispatch(LPCWSTR name, IDispatch* dispatch, DWORD flags)
{
    return AddObjectEx(name, QSOK_OBJECT, dispatch, 0, flags);
}

// The payload comes untyped, so kind must tell the truth about it: QSOK_OBJECT for an object's
// interface, the other kinds for an ITypeInfo. AddMembers and MemberTip choose their readers by
// kind alone, and a wrong kind would make them call through the wrong interface.
BOOL CiMoxelScriptEditCtrlEx::AddObjectEx(LPCWSTR name, int kind, void* payload, DWORD user, DWORD flags)
{
    QSOBJECTINFO info;
    info.sName = name ? name : L"";
    info.dwFlags = flags;
    info.dwUser = user;
    info.SetPayload(kind, payload);
    return AddObjectInfo(info);
}

// Member lists

void CiMoxelScriptEditCtrlEx::AddMembers(const QSOBJECTINFO& object, CQSINLINEITEMINFOArray& items,
                                         BOOL properties) const
{
    IUnknown* unknown = object.GetUnknown();
    if (!unknown) return;
    // This cast only holds for the type kinds. It is made for a live object too, but the
    // QSOK_OBJECT branches use unknown and leave typeInfo alone.
    auto* typeInfo = static_cast<ITypeInfo*>(static_cast<void*>(unknown));
    if (properties) {
        CQSPROPERTYINFOArray found;
        if (object.nKind == QSOK_OBJECT) GetObjectProperties(unknown, found);
        else if (object.nKind == QSOK_COCLASS) GetCoclassProperties(typeInfo, found);
        else GetTypeInfoProperties(typeInfo, found);
        for (int i = 0; i < (int)found.GetSize(); i++) items.Add(QSMakeInlineItem(found[i].sName, QSIK_PROPERTY));
    }
    CQSMETHODINFOArray methods;
    if (object.nKind == QSOK_OBJECT) GetObjectMethods(unknown, methods);
    else if (object.nKind == QSOK_COCLASS) GetCoclassMethods(typeInfo, methods);
    else GetTypeInfoMethods(typeInfo, methods);
    for (int i = 0; i < (int)methods.GetSize(); i++) items.Add(QSMakeInlineItem(methods[i].sName, QSIK_METHOD));
}

// "App.ActiveDocument.Name" is split into the cached object "App" and the path
// "ActiveDocument.Name", which is then walked through the type information. If the object is not
// in the cache, no walk is made and out is left as it was.
BOOL CiMoxelScriptEditCtrlEx::ResolveContext(const CString& context, QSOBJECTINFO& out) const
{
    CString object, path;
    QSSplitObjectPath(context, object, path, 1);
    QSOBJECTINFO start;
    return FindObjectInfo(object, start) && ResolveMemberPath(start, path, out);
}

// Adds to items without emptying it. With a context the list type is ignored, and a context that
// cannot be resolved adds nothing; there is no fallback to the general words.
void CiMoxelScriptEditCtrlEx::FillMemberList(const CString& context, CQSINLINEITEMINFOArray& items, int listType)
{
    // The cache is filled on first need, and again after ResetNamedItemCache has emptied it.
    if (m_mapObjectInfo.IsEmpty()) FillObjectCache();
    CQSFormater* formatter = GetFormatter();
    if (!context.IsEmpty()) {
        QSOBJECTINFO object;
        if (ResolveContext(context, object)) AddMembers(object, items, TRUE);
        return;
    }
    POSITION pos;
    CString key;
    QSOBJECTINFO object;
    switch (listType) {
    case 0:
        for (pos = m_mapObjectInfo.GetStartPosition(); pos;) {
            m_mapObjectInfo.GetNextAssoc(pos, key, object);
            if ((object.dwFlags & QSOF_CODEONLY) || object.nKind < QSOK_OBJECT) continue;
            // The style bits lie above the low byte, so the kind survives them: 0x4001 & 0xFF is
            // 1, which is QSIK_OBJECT, and the same holds after 0x8000 is added. OnChar relies on
            // this when it masks the data.
            int data = (object.dwFlags & QSOF_STYLE1) ? 0x4001 : QSIK_OBJECT;
            if (object.dwFlags & QSOF_STYLE2) data |= 0x8000;
            items.Add(QSMakeInlineItem(object.sName, data));
        }
        break;
    case 3:
        // The language's functions are listed as methods, so OnChar treats a chosen one as it does
        // a method of an object.
        if (formatter) {
            CStringArray names;
            formatter->GetNames(names);
            for (int i = 0; i < (int)names.GetSize(); i++) items.Add(QSMakeInlineItem(names[i], QSIK_METHOD));
        }
        // The global objects' methods are called without the object's name.
        for (pos = m_mapObjectInfo.GetStartPosition(); pos;) {
            m_mapObjectInfo.GetNextAssoc(pos, key, object);
            if (object.dwFlags & QSOF_GLOBAL) AddMembers(object, items, FALSE);
        }
        break;
    case 4:
    case 5:
    case 6:
        if (formatter) {
            const WORD mask = listType == 4 ? QSTC_CONSTANT : listType == 5 ? QSTC_KEYWORD : QSTC_OPERATOR;
            CStringArray words;
            formatter->GetWords(mask, words);
            for (int i = 0; i < (int)words.GetSize(); i++) items.Add(QSMakeInlineItem(words[i], QSIK_WORD));
        }
        break;
    case 7:
        // The table ends at the row whose word is null. Each loop over it needs that row to stay
        // last.
        for (const QSCONSOLESHORTCUT* row = kShortcuts; row->pszWord; row++) items.Add(QSMakeInlineItem(row->pszWord, QSIK_WORD));
        break;
    default: break;
    }
}

// The base control's request for members ends here: the expression's object part becomes the
// context and kind the list type.
void CiMoxelScriptEditCtrlEx::GetMemberNames(QSEXPRINFO& expr, CQSINLINEITEMINFOArray& items, int kind)
{
    FillMemberList(expr.sObject, items, kind);
}

// Each round looks up one segment in out and puts the type found in its place. For
// "ActiveDocument.Name" the first round leaves the type of ActiveDocument in out, and the second
// looks up Name in that. An empty path answers with the start object itself, and a dot at the end
// is ignored. On FALSE the contents of out are not to be used.
BOOL CiMoxelScriptEditCtrlEx::ResolveMemberPath(const QSOBJECTINFO& start, CString path, QSOBJECTINFO& out) const
{
    out = start;
    if (path.IsEmpty()) return out.pPayload != nullptr;
    while (true) {
        const int dot = path.Find(L'.');
        const CString segment = dot >= 0 ? path.Left(dot) : path;
        path = dot >= 0 ? path.Mid(dot + 1) : CString();
        ITypeInfo* type = nullptr;
        if (IUnknown* unknown = out.GetUnknown()) {
            if (out.nKind == QSOK_OBJECT) GetObjectMemberType(unknown, segment, &type);
            else if (out.nKind == QSOK_COCLASS) GetCoclassMemberType(out.GetTypeInfo(), segment, &type);
            else GetTypeInfoMemberType(out.GetTypeInfo(), segment, &type);
        }
        // The old payload is released only now because the lookup above still reads from it.
        out.ReleasePayload();
        const int kind = QSPayloadKindOfType(type);
        if (kind != QSOK_NONE) out.SetPayload(kind, type);
        // The lookup's own reference to the type is given back after the payload was set, and also
        // when the type was of no usable kind.
        if (type) type->Release();
        if (kind == QSOK_NONE) return FALSE;
        if (path.IsEmpty()) return TRUE;
    }
}

// Quick info

CString CiMoxelScriptEditCtrlEx::BuildParamList(CQSFormater* formatter, const CQSARGINFOArray& args, BOOL withTypes)
{
    // No arguments give an empty text. Without a formatter only the names are joined, as in "a,
    // b".
    CString list;
    for (int i = 0; i < (int)args.GetSize(); i++) {
        const QSARGINFO& arg = args[i];
        if (i) list += L", ";
        list += formatter ? formatter->FormatArgument(arg.sName, arg.vt, arg.bByVal, arg.bOptional, withTypes, &arg.guidType)
                          : arg.sName;
    }
    return list;
}

// A method's tip: its description, then its call as the language writes it.
CString CiMoxelScriptEditCtrlEx::MethodTip(CQSFormater* formatter, const QSMETHODINFO& method)
{
    // The description, when there is one, is set off from the call by an empty line. Without a
    // formatter the call falls back to the plain form Name(a, b).
    CString tip;
    if (!method.sDescription.IsEmpty()) tip = method.sDescription + L"\n\n";
    const CString params = BuildParamList(formatter, method.aArgs, TRUE);
    tip += formatter ? formatter->FormatProcedure(method.sName, params, method.vtReturn, &method.guidReturn)
                     : method.sName + L"(" + params + L")";
    return tip;
}

// Asks for the methods of that name first and for properties only if there are none. The first
// match alone makes the tip. No payload, no name or no match gives an empty text, which
// GetQuickInfo takes as a sign to try its next source.
CString CiMoxelScriptEditCtrlEx::MemberTip(const QSOBJECTINFO& object, LPCWSTR name) const
{
    IUnknown* unknown = object.GetUnknown();
    if (!unknown || !name || !*name) return CString();
    CQSFormater* formatter = GetFormatter();
    CQSMETHODINFOArray methods;
    if (object.nKind == QSOK_OBJECT) GetObjectMethods(unknown, methods, name);
    else if (object.nKind == QSOK_COCLASS) GetCoclassMethods(object.GetTypeInfo(), methods, name);
    else GetTypeInfoMethods(object.GetTypeInfo(), methods, name);
    CString tip;
    if (!methods.IsEmpty()) {
        return MethodTip(formatter, methods[0]);
    }
    CQSPROPERTYINFOArray properties;
    if (object.nKind == QSOK_OBJECT) GetObjectProperties(unknown, properties, name);
    else if (object.nKind == QSOK_COCLASS) GetCoclassProperties(object.GetTypeInfo(), properties, name);
    else GetTypeInfoProperties(object.GetTypeInfo(), properties, name);
    if (properties.IsEmpty()) return CString();
    const QSPROPERTYINFO& property = properties[0];
    if (!property.sDescription.IsEmpty()) tip = property.sDescription + L"\n\n";
    const CString params = BuildParamList(formatter, property.aArgs, TRUE);
    tip += formatter ? formatter->FormatParameter(property.sName, params, property.vt, &property.guidType)
                     : property.sName;
    return tip;
}

// Tries the sources in turn until one gives a text: the cached objects, the formatter's
// description of the word, the shortcut table. It does not fill the cache, so before the first
// member list only the last two can answer.
void CiMoxelScriptEditCtrlEx::GetQuickInfo(CString& out, const CString& qualifier, const CString& word)
{
    out.Empty();
    CQSFormater* formatter = GetFormatter();
    if (qualifier.IsEmpty()) {
        CString key;
        QSOBJECTINFO object;
        // The map is walked in no fixed order. For each entry the members of a global object are
        // tried before the object's own name, and the first hit ends the walk so that later
        // entries cannot overwrite it.
        for (POSITION pos = m_mapObjectInfo.GetStartPosition(); pos;) {
            m_mapObjectInfo.GetNextAssoc(pos, key, object);
            if (object.dwFlags & QSOF_GLOBAL) {
                out = MemberTip(object, word);
                if (!out.IsEmpty()) break;
            }
            if (!(object.dwFlags & QSOF_CODEONLY) && object.sName.CompareNoCase(word) == 0) {
                out = formatter ? formatter->FormatParameter(object.sName, nullptr, VT_UNKNOWN, nullptr) : object.sName;
                if (object.dwFlags & QSOF_GLOBAL) out += L" (Global Members)";
                break;
            }
        }
    } else {
        QSOBJECTINFO object;
        if (ResolveContext(qualifier, object)) out = MemberTip(object, word);
    }
    if (out.IsEmpty() && formatter) out = formatter->GetNameDescription(word, qualifier);
    if (out.IsEmpty()) {
        // Shows the statement as it stands in the table, with its "%s" still in place: in VBScript
        // "cols" gives "For nCol=1 to Grid.NumCols: %s: Next".
        for (const QSCONSOLESHORTCUT* row = kShortcuts; row->pszWord; row++)
            if (word.CompareNoCase(row->pszWord) == 0) out = m_bJScript ? row->pszJScript : row->pszVBScript;
    }
}

CString CiMoxelScriptEditCtrlEx::GetMemberTip(QSEXPRINFO& expr)
{
    CString tip;
    GetQuickInfo(tip, expr.sObject, expr.sMember);
    return tip;
}

// Shortcuts and insertion

bool CiMoxelScriptEditCtrlEx::ExpandConsoleShortcut(CString& line, bool* cancelled)
{
    // In VBScript the line "saveas C:\a.kvg" runs as follows: the word is "saveas", args is "
    // C:\a.kvg", the first argument without its blank is made a literal, and the line becomes
    // App.ActiveDocument.SaveAs "C:\a.kvg".
    if (cancelled) *cancelled = false;
    // The word must start the line and be followed by white space or the line's end. A line that
    // begins with a blank has an empty word and is never a shortcut, and "?x" is not the "?"
    // shortcut.
    const CString word = line.Left(tokenEnd(line, 0));
    const QSCONSOLESHORTCUT* found = nullptr;
    for (const QSCONSOLESHORTCUT* row = kShortcuts; row->pszWord; row++)
        if (!word.IsEmpty() && word.CompareNoCase(row->pszWord) == 0) found = row;
    if (!found) return false;

    // The rest still begins with the separator, which is why the argument is taken from position 1
    // below.
    CString args = line.Mid(word.GetLength());
    CString firstArg, rest;
    if (!args.IsEmpty()) {
        if (found->nFlags & QSCS_FIRSTARG) {
            // For "use a.kvg b" args is " a.kvg b" and end is 6, so the first argument is "a.kvg"
            // and " b" goes back behind the literal unchanged.
            const int end = tokenEnd(args, 1);
            firstArg = args.Mid(1, end - 1);
            rest = args.Mid(end);
        } else {
            firstArg = args.Mid(1);
        }
    }
    if ((found->nFlags & QSCS_FILE) && !firstArg.IsEmpty()) {
        // After a cancelled dialog the "?" stays as the argument and the function still returns
        // true with an expanded line, so a caller that runs the line must look at *cancelled
        // first.
        if (firstArg == L"?") {
            CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                            CiMoxelScriptEditShell::FileDialogFilter(FALSE), this);
            const CString chosen = dlg.DoModal() == IDOK ? dlg.GetPathName() : CString();
            if (!chosen.IsEmpty())
                firstArg = chosen;
            else if (cancelled)
                *cancelled = true;
        }
        // An argument that starts with a quote counts as a finished literal and is left as typed.
        // The index is valid because the argument is not empty here.
        if (firstArg[0] != L'"') {
            if (word.CompareNoCase(L"open") == 0) firstArg += L".kvg";
            else if (word.CompareNoCase(L"run") == 0)
                firstArg += CiMoxelScriptEditShell::m_bJavaScript ? L".qvj" : L".qvb";
            firstArg = scriptLiteral(firstArg, m_bJScript);
        }
        args = L" " + firstArg + rest;
    }
    const CString text = m_bJScript ? found->pszJScript : found->pszVBScript;
    // With QSCS_FORMAT the argument goes into the text, so "cols x=1" gives "For nCol=1 to
    // Grid.NumCols: x=1: Next" in VBScript. Otherwise args is appended, and its leading blank
    // separates it from the statement.
    line = (found->nFlags & QSCS_FORMAT) ? formatOne(text, firstArg) : text + args;
    return true;
}

void CiMoxelScriptEditCtrlEx::InsertTextSteps(LPCWSTR text)
{
    // A refused change leaves both text and selection as they were.
    if (!IsChangeAllowed(WM_PASTE, 0, 0)) return;
    CRchChange change(*this);
    int start, end;
    m_block.GetSel(start, end);
    const int before = m_block.GetTextLength();
    m_block.ReplaceText(start, end, text ? text : L"");
    // The inserted length is measured on the block, not taken from the argument, so the caret fits
    // what was really stored. With 10 characters before, 3 of them selected and 11 afterwards, it
    // is 11 - 10 + 3 = 4.
    const int inserted = m_block.GetTextLength() - before + (end - start);
    if (inserted > 0) m_block.SetSel(start + inserted, start + inserted);
}

void CiMoxelScriptEditCtrlEx::ReplaceLine(LPCWSTR text, int line)
{
    // The old event mask is kept and must be put back on every way out, or the control would stay
    // silent towards its parent.
    const DWORD mask = SetEventMask(0);
    // A line that does not exist gives a negative index, and nothing is changed. LineLength takes
    // a character position, not a line number, so it is handed start.
    const int start = LineIndex(line);
    if (start >= 0) {
        SetSel(start, start + LineLength(start));
        if (text && *text) InsertTextSteps(text);
    }
    SetEventMask(mask);
}

void CiMoxelScriptEditCtrlEx::InsertFormattedText(LPCWSTR text, const CString* clipText, CRchTextAttributes* attributes)
{
    if (!text || !*text) return;
    // The attributes describe runs of characters of the clipboard text, so they fit only if the
    // text is exactly that one. In every other case the text goes in plain, and InsertTextSteps
    // makes its own check and change.
    if (!attributes || attributes->m_charRunLengths.GetSize() < 1 || !clipText || *clipText != text) {
        InsertTextSteps(text);
        return;
    }
    if (!IsChangeAllowed(WM_PASTE, 0, 0)) return;
    CRchChange change(*this);
    int start, end;
    m_block.GetSel(start, end);
    // The formatted insertion takes a position and not a range, so the selection has to be removed
    // first.
    if (start != end) m_block.ReplaceText(start, end, L"");
    const int inserted = m_block.InsertFormattedText(start, text, *attributes);
    if (inserted > 0) m_block.SetSel(start + inserted, start + inserted);
}

// Typing

void CiMoxelScriptEditCtrlEx::OnChar(UINT ch, UINT repeat, UINT flags)
{
    OnEditEvent(1);
    // The list's state is read before anything else, because CompleteWord may change the list
    // while the branches below still need to know which kind of entry was selected.
    const int current = IsListVisible() ? m_memberList.GetCurSel() : -1;
    const bool listIdle = IsListVisible() && current < 0;
    const int data = GetListItemData(current);
    const int kind = data < 0 ? -1 : (data & 0xFF);
    // In JScript a period is no delimiter for a selected method; the method branch further down
    // completes it instead.
    const wchar_t* delimiters = (m_bJScript && kind == QSIK_METHOD) ? L"\r\t (),;+-*/<>=!?'" : L"\r\t ().,;+-*/<>=!?'";
    bool consumed = false;
    // The test of ch is needed because wcschr also finds the terminating zero, so a zero character
    // would count as a delimiter.
    if (IsListVisible() && ch && wcschr(delimiters, (wchar_t)ch)) {
        CompleteWord(TRUE);
        // An Enter that went to the open list must not also break the line. The other delimiters
        // complete the word and are then typed as usual.
        consumed = ch == L'\r';
    }
    const BOOL tipTyped = ch == L' ' || ch == L'(';
    if (ch != L'.') {
        // The tip is asked for before the character is handled, while the caret still stands
        // directly behind the word.
        if (ch == VK_ESCAPE) HideLists();
        else if (tipTyped) ShowQuickInfo(TRUE);
        if (!consumed) HandleChar(ch, repeat, flags);
    } else if (listIdle) {
        HandleChar(ch, repeat, flags);
    } else if (kind == QSIK_METHOD) {
        CompleteWord(FALSE);
        HandleChar(ch, repeat, flags);
    } else if (ShowMemberList(TRUE, 0) == 0) {
        HandleChar(ch, repeat, flags);
    }
    // Once the character is in the text, the list's selection follows the word now at the caret,
    // also when Backspace has shortened it.
    if (IsListVisible() && (ch == L'.' || std::iswalnum((wint_t)ch) || ch == VK_BACK)) {
        m_memberList.SetCurSel(FindListItem(GetCurrentWord()));
        OnListSelChange();
    }
    m_closeTipOnCaretMove = tipTyped;
}

// Margin

void CiMoxelScriptEditCtrlEx::OnSize(UINT type, int cx, int cy)
{
    CQSEditCtrlEx::OnSize(type, cx, cy);
    // Hiding and showing the margin moves this window, which sizes it again: one round only.
    if (m_bRefreshingMargin || !m_indicatorBar.GetSafeHwnd() || !IsIndicatorBarVisible()) return;
    m_bRefreshingMargin = true;
    ShowIndicatorBar(FALSE);
    ShowIndicatorBar(TRUE);
    m_bRefreshingMargin = false;
    // From now on OnShowWindow shows and hides the margin together with the control. Until a
    // visible margin has been seen here, it leaves the margin alone.
    m_bMarginShown = TRUE;
}

void CiMoxelScriptEditCtrlEx::OnShowWindow(BOOL show, UINT status)
{
    CWnd::OnShowWindow(show, status);
    if (m_bMarginShown) ShowIndicatorBar(show);
}

// Context menu

void CiMoxelScriptEditCtrlEx::ShowContextMenuAt(CPoint screen)
{
    auto* app = DYNAMIC_DOWNCAST(CWinAppEx, AfxGetApp());
    // An application that is no CWinAppEx, or has no menu manager, is served by the local one.
    CContextMenuManager* manager = app ? app->GetContextMenuManager() : nullptr;
    CContextMenuManager own;
    (manager ? manager : &own)->ShowPopupMenu(IDR_SCRIPTEDIT_CONTEXT, screen.x, screen.y, this, TRUE);
}

void CiMoxelScriptEditCtrlEx::OnRButtonDown(UINT flags, CPoint point)
{
    // A control without the focus that has a selection only takes the focus, so the selection
    // survives for the menu's commands. Without a selection a left click is played at the point
    // first, button up included so that the click is ended before the menu opens.
    if (GetFocus() != this) {
        if (m_block.HasSelection()) {
            SetFocus();
        } else {
            SendMessage(WM_LBUTTONDOWN, flags | MK_LBUTTON, MAKELPARAM(point.x, point.y));
            SendMessage(WM_LBUTTONUP, flags, MAKELPARAM(point.x, point.y));
        }
    }
    CPoint screen = point;
    ClientToScreen(&screen);
    ShowContextMenuAt(screen);
}

// Left empty because the menu was already shown on button down. Default handling would turn the
// button's release into WM_CONTEXTMENU and bring up a second menu.
void CiMoxelScriptEditCtrlEx::OnRButtonUp(UINT, CPoint)
{
}

void CiMoxelScriptEditCtrlEx::OnContextMenu(CWnd*, CPoint point)
{
    if (CiMoxelState::m_fState & CiMoxelState::eStateStartup) return;
    // The message's point is already on the screen; the keyboard's (-1, -1) means at the caret.
    if (point.x == -1 && point.y == -1) {
        CHARRANGE sel;
        GetSelRange(sel);
        // The menu opens one line below the end of the selection so that it does not cover it.
        // With the caret at (40, 60) and a character height of 16 the point is (40, 76), and only
        // then is it turned into screen coordinates.
        point = PosFromChar(sel.cpMax);
        point.y += GetCharHeight();
        ClientToScreen(&point);
    }
    ShowContextMenuAt(point);
}

// Commands of a hosting dialog

void CiMoxelScriptEditCtrlEx::OnInitCommand()
{
    InitControl(TRUE);
}

void CiMoxelScriptEditCtrlEx::SetDialogReadOnlyMargins(int head, int tail)
{
    SetReadOnlyMargins(head, tail);
}

// Turns breakpoints on itself, so the marks do not depend on InitControl having run before.
void CiMoxelScriptEditCtrlEx::SetDialogLineFlags(const CQSLINEFLAGSArray& flags)
{
    SetLineFlags(flags);
    EnableBreakpoints(TRUE);
}

void CiMoxelScriptEditCtrlEx::GetDialogLineFlags(CQSLINEFLAGSArray* flags)
{
    // A null array is accepted, and nothing is copied.
    if (flags) GetLineFlags(*flags);
}

// Insert commands

void CiMoxelScriptEditCtrlEx::OnInsertFilename()
{
    // The lists are closed before the modal dialog takes the focus. Cancelling it leaves the text
    // unchanged.
    HideLists();
    CFileDialog dlg(TRUE, nullptr, L"*.*", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                    CiMoxelScriptEditShell::FileDialogFilter(TRUE), this);
    if (dlg.DoModal() != IDOK) return;
    const CString path = dlg.GetPathName();
    if (path.IsEmpty()) return;
    InsertTextSteps(scriptLiteral(path, m_bJScript));
}

void CiMoxelScriptEditCtrlEx::OnInsertCurrentCell()
{
    HideLists();
    CString label;
    int row = -1;
    // This reference is inserted when no cell hook is set or the hook reports no current cell.
    CString text = L"Grid.Cell(-1, -1)";
    // The hook's row is raised by one for the script: label A and row 4 give Grid.Cell("A", 5).
    // The temporary literal lives until the end of the Format call, so the pointer passed to it
    // stays valid.
    if (CiMoxelScriptEditShell::m_pfnGetCurrentCell && CiMoxelScriptEditShell::m_pfnGetCurrentCell(label, row))
        text.Format(L"Grid.Cell(%s, %d)", (LPCWSTR)scriptLiteral(label, m_bJScript), row + 1);
    InsertTextSteps(text);
}
