/*
 * Hosts one Active Scripting engine through COM: CreateEngine makes it, initialises its parser and
 * hands it the site, forwarders then pass calls on and answer E_UNEXPECTED while there is no
 * engine, and DestroyEngine takes it down. The engine calls back into three embedded site parts,
 * which pass control to virtual methods that a derived class can override. m_nScriptState follows
 * the state the engine reports. The parsing marks and the remembered code blocks let
 * BuildErrorInfo tell compile errors apart and find a source line the engine did not give. The
 * debug document is optional, and an engine works without one.
 */
#include "QSEngineRaw.h"

#include "QSDebugApplication.h"
#include "QSScriptIds.h"

IMPLEMENT_DYNAMIC(CQSEngineRaw, CCmdTarget)

namespace {

// An engine shows a script's MsgBox between EnableModeless(FALSE) and (TRUE); a box the script gives
// no title comes without one (Wine's engines leave it empty), so a box of this thread that is activated
// untitled in that span takes the program's name, as the program's own boxes do.
thread_local HHOOK t_titleHook = nullptr;
// Counts the EnableModeless(FALSE) calls of this thread that are still open; the hook is wanted
// while it is above zero.
thread_local int t_modelessDepth = 0;

LRESULT CALLBACK titleUntitledBox(int code, WPARAM wParam, LPARAM lParam)
{
    // For this code wParam is the handle of the window about to be activated, so the title is in
    // place before the box gets the focus.
    if (code == HCBT_ACTIVATE) {
        HWND box = reinterpret_cast<HWND>(wParam);
        wchar_t cls[16] = {};
        // #32770 is the system's dialog class, which message boxes use. A box that already has a
        // title keeps it. A longer class name is cut to 15 characters and cannot match.
        if (::GetClassNameW(box, cls, 16) && wcscmp(cls, L"#32770") == 0 && ::GetWindowTextLengthW(box) == 0 && AfxGetAppName())
            ::SetWindowTextW(box, AfxGetAppName());
    }
    // Passing the call on keeps other hooks of the thread working and lets the activation go
    // ahead.
    return ::CallNextHookEx(t_titleHook, code, wParam, lParam);
}

void titleScriptBoxes(BOOL bEnable)
{
    // Calls may nest. FALSE, FALSE, TRUE, TRUE takes the depth through 1, 2, 1, 0: the hook is set
    // at the first call and removed at the last. A surplus TRUE finds depth 0 and changes nothing,
    // so the count cannot go negative.
    if (!bEnable) {
        if (t_modelessDepth++ == 0)
            t_titleHook = ::SetWindowsHookExW(WH_CBT, titleUntitledBox, nullptr, ::GetCurrentThreadId());
    } else if (t_modelessDepth > 0 && --t_modelessDepth == 0 && t_titleHook) {
        ::UnhookWindowsHookEx(t_titleHook);
        t_titleHook = nullptr;
    }
}

} // namespace

// The engine gets the script site and asks it by QueryInterface for the window and debug
// interfaces; a part that is not listed here would not be found.
BEGIN_INTERFACE_MAP(CQSEngineRaw, CCmdTarget)
    INTERFACE_PART(CQSEngineRaw, IID_IActiveScriptSite, ActiveScriptSite)
    INTERFACE_PART(CQSEngineRaw, IID_IActiveScriptSiteWindow, ActiveScriptSiteWindow)
    INTERFACE_PART(CQSEngineRaw, __uuidof(IActiveScriptSiteDebug64), ActiveScriptSiteDebug)
END_INTERFACE_MAP()

CQSEngineRaw::CQSEngineRaw() : m_clsidEngine(CLSID_NULL)
{
}

CQSEngineRaw::~CQSEngineRaw()
{
    // By now the derived part of the object is gone, so reports the engine makes while closing
    // reach the base versions of the virtual methods. A derived class that needs those reports has
    // to destroy the engine in its own destructor.
    DestroyEngine();
}

// ---- creating and destroying ------------------------------------------------------------------

HRESULT CQSEngineRaw::CreateEngine(REFCLSID clsid, CQSDebugApplication* pDebugApp, LPCWSTR pszShortName,
                                   LPCWSTR pszLongName, BOOL bDebug)
{
    // The names may be our own members (ResetEngine): copy them before anything is cleared.
    CString sShort = pszShortName && *pszShortName ? CString(pszShortName) : CString();
    CString sLong = pszLongName && *pszLongName ? CString(pszLongName) : CString();
    // The old engine must go first: the interface pointers below are overwritten, and its
    // references would be lost.
    DestroyEngine();
    m_nScriptState = 0;
    m_bErrorReported = FALSE;
    m_bParsing = FALSE;
    // Without a short name the document gets the "untitled" resource text, and without a long name
    // it takes the short one, so the debugger has something to show.
    if (sShort.IsEmpty()) sShort.LoadString(IDS_QS_UNTITLED);
    if (sLong.IsEmpty()) sLong = sShort;
    m_clsidEngine = clsid;
    m_sShortName = sShort;
    m_sLongName = sLong;
    m_pDebugApp = pDebugApp;

    IUnknown* pUnknown = nullptr;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&pUnknown));
    // CLSCTX_ALL also admits servers in another process; OleRun brings the object to its running
    // state before its script interfaces are asked for.
    if (SUCCEEDED(hr)) hr = OleRun(pUnknown);
    if (SUCCEEDED(hr)) hr = pUnknown->QueryInterface(IID_IActiveScript, reinterpret_cast<void**>(&m_pScript));
    // Released on success too: m_pScript holds a reference of its own. The pointer is null when
    // creation failed.
    if (pUnknown) pUnknown->Release();
    if (SUCCEEDED(hr))
        hr = m_pScript->QueryInterface(__uuidof(IActiveScriptParse64), reinterpret_cast<void**>(&m_pScriptParse));
    if (SUCCEEDED(hr)) hr = m_pScriptParse->InitNew();
    if (SUCCEEDED(hr)) hr = m_pScript->SetScriptSite(&m_xActiveScriptSite);
    if (FAILED(hr)) {
        // Any step may have failed, so this releases whichever interfaces were obtained. The class
        // id, names and debug application stay set, and ResetEngine can try again with them.
        DestroyEngine();
        return hr;
    }
    // S_FALSE means the engine is ready but has no debug document. It still passes SUCCEEDED, so a
    // caller that needs debugging has to compare with S_OK.
    if (pDebugApp && bDebug && FAILED(createDebugDocument())) return S_FALSE;
    return S_OK;
}

HRESULT CQSEngineRaw::createDebugDocument()
{
    IDebugDocumentHelper64* pDocument = nullptr;
    HRESULT hr = m_pDebugApp->CreateDebugDocument(&pDocument);
    if (SUCCEEDED(hr) && !pDocument) hr = E_UNEXPECTED;
    if (SUCCEEDED(hr)) hr = pDocument->Init(m_pDebugApp->m_pDebugApplication, m_sShortName, m_sLongName, 0);
    // A null parent makes this a top-level document in the debugger's tree.
    if (SUCCEEDED(hr)) hr = pDocument->Attach(nullptr);
    if (FAILED(hr)) {
        if (pDocument) pDocument->Release();
        return hr;
    }
    // The member is set once Init and Attach have both succeeded, so a non-null m_pDebugDocument
    // is ready for use. On failure the local reference was released above.
    m_pDebugDocument = pDocument;
    m_sDebugText.Empty();
    return S_OK;
}

HRESULT CQSEngineRaw::CreateEngine(LPCWSTR pszLanguage, CQSDebugApplication* pDebugApp, LPCWSTR pszShortName,
                                   LPCWSTR pszLongName, BOOL bDebug)
{
    if (!pszLanguage || !*pszLanguage) return E_INVALIDARG;
    CLSID clsid;
    // Text that starts with a brace is read as a class id; anything else, such as "VBScript", is
    // looked up as a program id. A failed look-up returns before CreateEngine, so an existing
    // engine stays untouched.
    HRESULT hr = pszLanguage[0] == L'{' ? CLSIDFromString(pszLanguage, &clsid) : CLSIDFromProgID(pszLanguage, &clsid);
    if (FAILED(hr)) return hr;
    return CreateEngine(clsid, pDebugApp, pszShortName, pszLongName, bDebug);
}

HRESULT CQSEngineRaw::DestroyEngine()
{
    // Connections are cut before the engine closes, so that events arriving meanwhile do not run
    // script in a closing engine. The second pass below is needed because Close itself runs inside
    // a binding scope.
    m_procedures.UnbindAll();
    m_bindings.UnbindAll();
    if (m_pScript) {
        KvScriptBindings::Scope scope(m_bindings);
        m_pScript->Close();
    }
    m_bindings.UnbindAll(); // anything bound while it closed
    m_procedures.UnbindAll();
    m_aEventItems.RemoveAll();
    m_aProcedureItems.RemoveAll();
    m_nScriptState = 0; // after Close, which reports its own state
    if (m_pScriptParse) m_pScriptParse->Release();
    // Cleared pointers make the forwarders answer E_UNEXPECTED and a second DestroyEngine pass
    // over the released parts, as happens when the destructor follows an explicit call.
    m_pScriptParse = nullptr;
    if (m_pScript) m_pScript->Release();
    m_pScript = nullptr;
    if (m_pDebugDocument) {
        m_pDebugDocument->Detach();
        m_pDebugDocument->Release();
        m_pDebugDocument = nullptr;
    }
    m_sDebugText.Empty();
    // The remembered code belongs to the closed engine; kept, it could supply a wrong source line
    // for an error of the next one.
    m_aBlockCode.RemoveAll();
    m_aBlockContext.RemoveAll();
    return S_OK;
}

void CQSEngineRaw::RememberBlock(DWORDLONG dwSourceContext, LPCWSTR pszCode)
{
    // The two arrays run in parallel: entry i of one belongs to entry i of the other, so they must
    // grow and be emptied together. Null code is stored as empty text to keep the indexes in step.
    m_aBlockCode.Add(pszCode ? pszCode : L"");
    m_aBlockContext.Add(dwSourceContext);
}

HRESULT CQSEngineRaw::ResetEngine()
{
    // Read before DestroyEngine clears the pointer. It tells whether a document really existed, so
    // an engine created with S_FALSE is reset without debugging.
    BOOL bDebug = m_pDebugDocument != nullptr;
    CLSID clsid = m_clsidEngine;
    CString sShort = m_sShortName, sLong = m_sLongName;
    DestroyEngine();
    return CreateEngine(clsid, m_pDebugApp, sShort, sLong, bDebug);
}

// ---- forwarders -------------------------------------------------------------------------------

HRESULT CQSEngineRaw::SetScriptState(SCRIPTSTATE state)
{
    if (!m_pScript) return E_UNEXPECTED;
    HRESULT hr;
    {
        // Engines bind their item::Event handlers when they run the code, here or at parsing.
        KvScriptBindings::Scope scope(m_bindings);
        hr = m_pScript->SetScriptState(state);
    }
    if (FAILED(hr)) return hr;
    // Some engines accept a state they do not support and stay where they are, without a report:
    // take the state from the engine and call that a failure rather than success doing nothing.
    SCRIPTSTATE actual = state;
    // Site callbacks can run during the call above, so m_pScript is tested again. If the query
    // fails, actual keeps the requested state and the call counts as done.
    if (m_pScript && SUCCEEDED(m_pScript->GetScriptState(&actual))) {
        // A change the engine made silently is passed through the site part, so m_nScriptState and
        // the override learn of it. Asked for 3 (disconnected) from 2 (connected), an engine that
        // moved unreported gives a report of 3 and success; one that stayed at 2 gives no report
        // and E_NOTIMPL.
        if ((int)actual != m_nScriptState) m_xActiveScriptSite.OnStateChange(actual);
        if (actual != state) return E_NOTIMPL;
    }
    return hr;
}

HRESULT CQSEngineRaw::AddTypeLib(REFGUID libid, DWORD dwMajor, DWORD dwMinor)
{
    if (!m_pScript) return E_UNEXPECTED;
    return m_pScript->AddTypeLib(libid, dwMajor, dwMinor, 0);
}

HRESULT CQSEngineRaw::AddItemToEngine(LPCWSTR pszName, DWORD dwFlags)
{
    if (!m_pScript) return E_UNEXPECTED;
    return m_pScript->AddNamedItem(pszName, dwFlags);
}

HRESULT CQSEngineRaw::ParseScriptText(LPCOLESTR pstrCode, LPCOLESTR pstrItemName, IUnknown* punkContext,
                                      LPCOLESTR pstrDelimiter, DWORDLONG dwSourceContext, ULONG ulStartingLine,
                                      DWORD dwFlags, VARIANT* pvarResult, EXCEPINFO* pExcepInfo)
{
    if (!m_pScriptParse) return E_UNEXPECTED;
    // Starts afresh, so that an error reported for earlier code does not hide one in this block.
    m_bErrorReported = FALSE;
    // Parsing can run code that calls the host and parses again. Saving both marks and putting
    // them back lets an error that follows the inner call still be matched with the outer code.
    BOOL bWasParsing = m_bParsing;
    LPCWSTR pszWasParsing = m_pszParsing;
    m_bParsing = TRUE;
    m_pszParsing = pstrCode;
    // Covers the parse call because an engine may bind its event handlers while it runs the code.
    KvScriptBindings::Scope scope(m_bindings);
    HRESULT hr = m_pScriptParse->ParseScriptText(pstrCode, pstrItemName, punkContext, pstrDelimiter, dwSourceContext,
                                                 ulStartingLine, dwFlags, pvarResult, pExcepInfo);
    m_bParsing = bWasParsing;
    m_pszParsing = pszWasParsing;
    return hr;
}

HRESULT CQSEngineRaw::AddScriptlet(LPCOLESTR pstrDefaultName, LPCOLESTR pstrCode, LPCOLESTR pstrItemName,
                                   LPCOLESTR pstrSubItemName, LPCOLESTR pstrEventName, LPCOLESTR pstrDelimiter,
                                   DWORDLONG dwSourceContext, ULONG ulStartingLine, DWORD dwFlags, BSTR* pbstrName,
                                   EXCEPINFO* pExcepInfo)
{
    if (!m_pScriptParse) return E_UNEXPECTED;
    m_bErrorReported = FALSE;
    // Errors met while the scriptlet is compiled count as compile errors; the earlier value comes
    // back afterwards, so nested calls keep the outer mark.
    BOOL bWasParsing = m_bParsing;
    m_bParsing = TRUE;
    KvScriptBindings::Scope scope(m_bindings);
    HRESULT hr = m_pScriptParse->AddScriptlet(pstrDefaultName, pstrCode, pstrItemName, pstrSubItemName, pstrEventName,
                                              pstrDelimiter, dwSourceContext, ulStartingLine, dwFlags, pbstrName,
                                              pExcepInfo);
    m_bParsing = bWasParsing;
    return hr;
}

HRESULT CQSEngineRaw::GetScriptDispatch(LPCOLESTR pstrItemName, IDispatch** ppDisp)
{
    if (!m_pScript) return E_UNEXPECTED;
    return m_pScript->GetScriptDispatch(pstrItemName, ppDisp);
}

namespace {

// Calls fn with the engine's debugging interface, asked for on each call (engines need not offer
// it) and held for that call only.
template <class Fn>
HRESULT withScriptDebug(IActiveScript* pScript, Fn fn)
{
    if (!pScript) return E_UNEXPECTED;
    IActiveScriptDebug64* pDebug = nullptr;
    HRESULT hr = pScript->QueryInterface(__uuidof(IActiveScriptDebug64), reinterpret_cast<void**>(&pDebug));
    // An engine without debugging support ends here with the failure of QueryInterface, and the
    // caller's output arguments stay untouched.
    if (FAILED(hr)) return hr;
    hr = fn(pDebug);
    pDebug->Release();
    return hr;
}

} // namespace

// The engine writes one attribute for each character, so pAttr needs room for uNumCodeChars
// elements.
HRESULT CQSEngineRaw::GetScriptTextAttributes(LPCOLESTR pstrCode, ULONG uNumCodeChars, LPCOLESTR pstrDelimiter,
                                              DWORD dwFlags, SOURCE_TEXT_ATTR* pAttr)
{
    return withScriptDebug(m_pScript, [&](IActiveScriptDebug64* pDebug) {
        return pDebug->GetScriptTextAttributes(pstrCode, uNumCodeChars, pstrDelimiter, dwFlags, pAttr);
    });
}

HRESULT CQSEngineRaw::GetScriptletTextAttributes(LPCOLESTR pstrCode, ULONG uNumCodeChars, LPCOLESTR pstrDelimiter,
                                                 DWORD dwFlags, SOURCE_TEXT_ATTR* pAttr)
{
    return withScriptDebug(m_pScript, [&](IActiveScriptDebug64* pDebug) {
        return pDebug->GetScriptletTextAttributes(pstrCode, uNumCodeChars, pstrDelimiter, dwFlags, pAttr);
    });
}

// *ppEnum is not cleared here when there is no engine or no debugging interface: set it to null
// beforehand or test the result before using it.
HRESULT CQSEngineRaw::EnumCodeContextsOfPosition(DWORDLONG dwSourceContext, ULONG uCharacterOffset, ULONG uNumChars,
                                                 IEnumDebugCodeContexts** ppEnum)
{
    return withScriptDebug(m_pScript, [&](IActiveScriptDebug64* pDebug) {
        return pDebug->EnumCodeContextsOfPosition(dwSourceContext, uCharacterOffset, uNumChars, ppEnum);
    });
}

HRESULT CQSEngineRaw::InitNew()
{
    if (!m_pScriptParse) return E_UNEXPECTED;
    return m_pScriptParse->InitNew();
}

HRESULT CQSEngineRaw::Clone(IActiveScript** ppScript)
{
    if (!m_pScript) return E_UNEXPECTED;
    return m_pScript->Clone(ppScript);
}

HRESULT CQSEngineRaw::InterruptScriptThread(SCRIPTTHREADID stidThread, const EXCEPINFO* pExcepInfo, DWORD dwFlags)
{
    if (!m_pScript) return E_UNEXPECTED;
    return m_pScript->InterruptScriptThread(stidThread, pExcepInfo, dwFlags);
}

HRESULT CQSEngineRaw::GetCurrentScriptThreadID(SCRIPTTHREADID* pstidThread)
{
    if (!m_pScript) return E_UNEXPECTED;
    return m_pScript->GetCurrentScriptThreadID(pstidThread);
}

HRESULT CQSEngineRaw::GetScriptThreadID(DWORD dwWin32ThreadId, SCRIPTTHREADID* pstidThread)
{
    if (!m_pScript) return E_UNEXPECTED;
    return m_pScript->GetScriptThreadID(dwWin32ThreadId, pstidThread);
}

HRESULT CQSEngineRaw::GetScriptThreadState(SCRIPTTHREADID stidThread, SCRIPTTHREADSTATE* pState)
{
    if (!m_pScript) return E_UNEXPECTED;
    return m_pScript->GetScriptThreadState(stidThread, pState);
}

// ---- debugger ---------------------------------------------------------------------------------

void CQSEngineRaw::SetDocumentName(LPCWSTR pszName)
{
    // The name is kept even without a document, because ResetEngine passes it to the next engine.
    m_sShortName = pszName;
    if (m_pDebugDocument) m_pDebugDocument->SetShortName(m_sShortName);
}

void CQSEngineRaw::SetLongName(LPCWSTR pszName)
{
    m_sLongName = pszName;
    if (m_pDebugDocument) m_pDebugDocument->SetLongName(m_sLongName);
}

LONG CQSEngineRaw::GetDebugLinePosition(int nLine) const
{
    if (nLine < 0) return -1;
    LONG nPos = 0;
    for (int i = 0; i < nLine; i++) {
        int nFeed = m_sDebugText.Find(L'\n', nPos);
        if (nFeed < 0) return -1;
        nPos = nFeed + 1;
    }
    return nPos;
}

HRESULT CQSEngineRaw::bringPositionToTop(LONG nPosition)
{
    IDebugDocumentContext* pContext = nullptr;
    // One character is enough to mark the place. The context is released below whether or not the
    // document could be brought forward.
    HRESULT hr = m_pDebugDocument->CreateDebugDocumentContext((ULONG)nPosition, 1, &pContext);
    if (SUCCEEDED(hr) && !pContext) hr = E_UNEXPECTED;
    if (SUCCEEDED(hr)) hr = m_pDebugDocument->BringDocumentContextToTop(pContext);
    if (pContext) pContext->Release();
    return hr;
}

HRESULT CQSEngineRaw::ShowLineInDebugger(int nLine, int nColumn)
{
    if (m_pDebugDocument) {
        LONG nPos = GetDebugLinePosition(nLine);
        // A negative column counts as 0. When the line does not exist or cannot be shown, the
        // whole document is brought forward instead.
        if (nPos >= 0 && SUCCEEDED(bringPositionToTop(nPos + (nColumn > 0 ? nColumn : 0)))) return S_OK;
        if (SUCCEEDED(m_pDebugDocument->BringDocumentToTop())) return S_OK;
    }
    // Reached without a document, or when neither attempt worked; the result of starting a session
    // then becomes the result of the method.
    HRESULT hr = m_pDebugApp ? m_pDebugApp->StartDebugSession() : E_UNEXPECTED;
    if (FAILED(hr)) {
        // Nothing can show the line: say why rather than doing nothing.
        CQSDebugApplication none;
        // The temporary object supplies the text when the host was given no debug application.
        AfxMessageBox(m_pDebugApp ? m_pDebugApp->GetUnavailableText() : none.GetUnavailableText(),
                      MB_OK | MB_ICONINFORMATION);
    }
    return hr;
}

// ---- overridables -----------------------------------------------------------------------------

void CQSEngineRaw::FormatError(CString& sText, const QSERRORINFO& info)
{
    // Format replaces whatever sText held, and the parts below are appended. An empty source line
    // or description is left out together with its label.
    sText.Format(IDS_QS_ERRORPOSITION, (int)info.nLine, (int)info.nColumn);
    CString sLabel;
    if (!info.sSourceLine.IsEmpty()) {
        sLabel.LoadString(IDS_QS_ERRORSOURCE);
        sText += sLabel + info.sSourceLine;
    }
    if (!info.sDescription.IsEmpty()) {
        sLabel.LoadString(IDS_QS_ERRORDESCRIPTION);
        sText += sLabel + info.sDescription;
    }
}

HRESULT CQSEngineRaw::GetLCID(LCID* plcid)
{
    if (plcid) *plcid = 0;
    return S_OK;
}

HRESULT CQSEngineRaw::GetItemInfo(LPCOLESTR, DWORD, IUnknown**, ITypeInfo**)
{
    // The base keeps no named items; a class that adds some has to override this, or the engine
    // cannot resolve their names.
    return E_NOTIMPL;
}

HRESULT CQSEngineRaw::GetDocVersionString(BSTR*)
{
    return E_NOTIMPL;
}

void CQSEngineRaw::OnScriptTerminate(const VARIANT*, const EXCEPINFO*)
{
}

void CQSEngineRaw::OnStateChange(SCRIPTSTATE)
{
}

namespace {

// The 0-based line of a text, without its line break.
CString lineOf(LPCWSTR pszText, ULONG nLine)
{
    if (!pszText) return CString();
    LPCWSTR p = pszText;
    for (ULONG i = 0; i < nLine; i++) {
        p = wcschr(p, L'\n');
        if (!p) return CString();
        p++;
    }
    LPCWSTR end = p;
    while (*end && *end != L'\r' && *end != L'\n') end++;
    return CString(p, (int)(end - p));
}

CString systemText(HRESULT hr)
{
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in text, hence the cast and the
    // LocalFree below. A code the system does not know gives empty text.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, (DWORD)hr, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    CString s = n && text ? CString(text) : CString();
    if (text) LocalFree(text);
    // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
    // is denied".
    s.TrimRight(L"\r\n. ");
    return s;
}

// A call on no object comes from Wine's VBScript as the bare failure code, whose system text ("Call
// failed.") says nothing of the cause: the usual causes are named instead.
CString failedCallText()
{
    CString text;
    text.LoadString(IDS_QS_CALLFAILEDTEXT);
    return text;
}

} // namespace

void CQSEngineRaw::BuildErrorInfo(IActiveScriptError* pError, QSERRORINFO& info)
{
    // Clears what an earlier error left in the record. The compile mark is taken from the parse
    // call under way, and a null pError leaves the rest at its defaults.
    info = QSERRORINFO();
    info.bCompile = m_bParsing;
    info.pError = pError;
    if (!pError) return;
    DWORD dwContext = 0;
    ULONG nLine = 0;
    LONG nColumn = 0;
    if (SUCCEEDED(pError->GetSourcePosition(&dwContext, &nLine, &nColumn))) {
        info.dwSourceContext = dwContext;
        info.nLine = nLine;
        info.nColumn = nColumn;
    }
    BSTR bstrLine = nullptr;
    if (SUCCEEDED(pError->GetSourceLineText(&bstrLine)) && bstrLine) {
        info.sSourceLine = bstrLine;
        info.sSourceLine.TrimRight(L"\r\n"); // some engines keep the line's break
    }
    SysFreeString(bstrLine);
    EXCEPINFO ei = {};
    if (SUCCEEDED(pError->GetExceptionInfo(&ei))) {
        // An engine may put off filling in the strings until asked, so this has to run before the
        // description is read.
        if (ei.pfnDeferredFillIn) ei.pfnDeferredFillIn(&ei);
        if (ei.bstrDescription) info.sDescription = ei.bstrDescription;
        // Some engines give only the code: the system's text of it says more than nothing, except
        // for the bare failure code some engines give a compile-time error.
        SCODE scode = ei.scode ? ei.scode : (ei.wCode ? MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, ei.wCode) : 0);
        // A code in wCode alone is first turned into an HRESULT: 11 becomes 0x800A000B, which gets
        // the system's text. E_FAIL gives the syntax error text while parsing and the failed call
        // text otherwise. A description from the engine takes precedence over these.
        if (info.sDescription.IsEmpty() && FAILED(scode)) {
            if (info.bCompile && scode == E_FAIL) info.sDescription.LoadString(IDS_QS_SYNTAXERRORTEXT);
            else if (scode == E_FAIL) info.sDescription = failedCallText();
            else info.sDescription = systemText(scode);
        }
        // The receiver of an EXCEPINFO owns its three strings. SysFreeString accepts null, so
        // missing ones need no test.
        SysFreeString(ei.bstrSource);
        SysFreeString(ei.bstrDescription);
        SysFreeString(ei.bstrHelpFile);
    }
    if (info.sSourceLine.IsEmpty()) {
        // The engine gave no line text: take it from the code we handed it, when the block is
        // known for sure (the one being parsed, or the only one of that source context).
        LPCWSTR pszCode = m_pszParsing;
        // Outside a parse call the remembered blocks are searched. With contexts 5, 0, 0 an error
        // in context 5 has one match and uses that block; context 0 matches twice, so no code is
        // chosen.
        if (!pszCode) {
            int nFound = -1, nMatches = 0;
            for (INT_PTR i = 0; i < m_aBlockContext.GetSize(); i++)
                if (m_aBlockContext[i] == (DWORDLONG)info.dwSourceContext) {
                    nFound = (int)i;
                    nMatches++;
                }
            if (nMatches == 1) pszCode = m_aBlockCode[nFound];
        }
        // When no block was chosen pszCode is null and the source line stays empty.
        info.sSourceLine = lineOf(pszCode, info.nLine);
    }
}

// The plain report, used unless a derived class overrides it: one message box with an OK button.
// S_OK tells the engine that the host has dealt with the error.
HRESULT CQSEngineRaw::OnScriptError(IActiveScriptError* pError)
{
    QSERRORINFO info;
    BuildErrorInfo(pError, info);
    CString sText;
    FormatError(sText, info);
    AfxMessageBox(sText, MB_OK | MB_ICONEXCLAMATION);
    return S_OK;
}

void CQSEngineRaw::OnEnterScript()
{
    // A new entry into the script may report its own error, even if the previous one already did.
    m_bErrorReported = FALSE;
}

void CQSEngineRaw::OnLeaveScript()
{
}

HRESULT CQSEngineRaw::GetWindow(HWND* phWnd)
{
    if (!phWnd) return E_POINTER;
    *phWnd = nullptr;
    CWinThread* pThread = AfxGetThread();
    CWnd* pMain = pThread ? pThread->GetMainWnd() : nullptr;
    // A calling thread without a main window gets E_FAIL, with *phWnd already null. Otherwise the
    // last active popup is chosen, so that a script's box is owned by an open dialog rather than
    // the window behind it.
    if (!pMain || !pMain->m_hWnd) return E_FAIL;
    *phWnd = ::GetLastActivePopup(pMain->m_hWnd);
    return S_OK;
}

HRESULT CQSEngineRaw::EnableModeless(BOOL bEnable)
{
    CWinApp* pApp = AfxGetApp();
    if (!pApp) return E_FAIL;
    // The application and the title hook both count these calls, so an engine has to pair each
    // FALSE with a TRUE.
    pApp->EnableModeless(bEnable);
    titleScriptBoxes(bEnable);
    return S_OK;
}

HRESULT CQSEngineRaw::OnScriptErrorDebug(IActiveScriptErrorDebug*, BOOL* pfEnterDebugger,
                                         BOOL* pfCallOnScriptErrorWhenContinuing)
{
    // The default stays out of the debugger and asks for OnScriptError on continuing, so the error
    // is still reported there. Either pointer may be null.
    if (pfEnterDebugger) *pfEnterDebugger = FALSE;
    if (pfCallOnScriptErrorWhenContinuing) *pfCallOnScriptErrorWhenContinuing = TRUE;
    return S_OK;
}

// ---- site interfaces --------------------------------------------------------------------------

KV_PART_IUNKNOWN(CQSEngineRaw, ActiveScriptSite)

STDMETHODIMP CQSEngineRaw::XActiveScriptSite::GetLCID(LCID* plcid)
{
    // METHOD_PROLOGUE finds the outer object from the embedded part and names it pThis. The call
    // after it is virtual, so an override in a derived class is reached; the other site methods
    // work the same way.
    METHOD_PROLOGUE(CQSEngineRaw, ActiveScriptSite)
    return pThis->GetLCID(plcid);
}

STDMETHODIMP CQSEngineRaw::XActiveScriptSite::GetItemInfo(LPCOLESTR pstrName, DWORD dwReturnMask,
                                                          IUnknown** ppiunkItem, ITypeInfo** ppti)
{
    METHOD_PROLOGUE(CQSEngineRaw, ActiveScriptSite)
    return pThis->GetItemInfo(pstrName, dwReturnMask, ppiunkItem, ppti);
}

STDMETHODIMP CQSEngineRaw::XActiveScriptSite::GetDocVersionString(BSTR* pbstrVersion)
{
    METHOD_PROLOGUE(CQSEngineRaw, ActiveScriptSite)
    return pThis->GetDocVersionString(pbstrVersion);
}

STDMETHODIMP CQSEngineRaw::XActiveScriptSite::OnScriptTerminate(const VARIANT* pvarResult, const EXCEPINFO* pexcepinfo)
{
    METHOD_PROLOGUE(CQSEngineRaw, ActiveScriptSite)
    pThis->OnScriptTerminate(pvarResult, pexcepinfo);
    return S_OK;
}

STDMETHODIMP CQSEngineRaw::XActiveScriptSite::OnStateChange(SCRIPTSTATE ssScriptState)
{
    METHOD_PROLOGUE(CQSEngineRaw, ActiveScriptSite)
    pThis->m_nScriptState = (int)ssScriptState;
    // The state is stored before this call, so an override already sees the new value in
    // m_nScriptState. SetScriptState also comes through here for changes the engine did not
    // report.
    pThis->OnStateChange(ssScriptState);
    return S_OK;
}

STDMETHODIMP CQSEngineRaw::XActiveScriptSite::OnScriptError(IActiveScriptError* pscripterror)
{
    METHOD_PROLOGUE(CQSEngineRaw, ActiveScriptSite)
    return pThis->OnScriptError(pscripterror);
}

STDMETHODIMP CQSEngineRaw::XActiveScriptSite::OnEnterScript()
{
    METHOD_PROLOGUE(CQSEngineRaw, ActiveScriptSite)
    pThis->OnEnterScript();
    return S_OK;
}

STDMETHODIMP CQSEngineRaw::XActiveScriptSite::OnLeaveScript()
{
    METHOD_PROLOGUE(CQSEngineRaw, ActiveScriptSite)
    pThis->OnLeaveScript();
    return S_OK;
}

KV_PART_IUNKNOWN(CQSEngineRaw, ActiveScriptSiteWindow)

STDMETHODIMP CQSEngineRaw::XActiveScriptSiteWindow::GetWindow(HWND* phwnd)
{
    METHOD_PROLOGUE(CQSEngineRaw, ActiveScriptSiteWindow)
    return pThis->GetWindow(phwnd);
}

STDMETHODIMP CQSEngineRaw::XActiveScriptSiteWindow::EnableModeless(WINBOOL fEnable)
{
    METHOD_PROLOGUE(CQSEngineRaw, ActiveScriptSiteWindow)
    return pThis->EnableModeless(fEnable);
}

KV_PART_IUNKNOWN(CQSEngineRaw, ActiveScriptSiteDebug)

STDMETHODIMP CQSEngineRaw::XActiveScriptSiteDebug::GetDocumentContextFromPosition(DWORDLONG dwSourceContext,
                                                                                  ULONG uCharacterOffset,
                                                                                  ULONG uNumChars,
                                                                                  IDebugDocumentContext** ppsc)
{
    METHOD_PROLOGUE(CQSEngineRaw, ActiveScriptSiteDebug)
    if (!ppsc) return E_POINTER;
    *ppsc = nullptr;
    if (!pThis->m_pDebugDocument) return E_UNEXPECTED;
    IActiveScript* pBlockScript = nullptr;
    ULONG nBlockPos = 0, nBlockChars = 0;
    HRESULT hr = pThis->m_pDebugDocument->GetScriptBlockInfo(dwSourceContext, &pBlockScript, &nBlockPos, &nBlockChars);
    // The script comes back with a reference that is not needed here, since the block's position
    // is what counts. It is released before the result is tested, so a failure does not leak it.
    if (pBlockScript) pBlockScript->Release();
    if (FAILED(hr)) return hr;
    // The engine counts from the start of its block, the document from the start of its text:
    // offset 15 in a block that begins at 120 is position 135.
    return pThis->m_pDebugDocument->CreateDebugDocumentContext(nBlockPos + uCharacterOffset, uNumChars, ppsc);
}

STDMETHODIMP CQSEngineRaw::XActiveScriptSiteDebug::GetApplication(IDebugApplication64** ppda)
{
    METHOD_PROLOGUE(CQSEngineRaw, ActiveScriptSiteDebug)
    if (!ppda) return E_POINTER;
    *ppda = nullptr;
    // Fails with *ppda already null when no debug application is set up. Otherwise the caller
    // receives its own reference, added below, and has to release it.
    if (!pThis->m_pDebugApp || !pThis->m_pDebugApp->m_pDebugApplication) return E_UNEXPECTED;
    *ppda = pThis->m_pDebugApp->m_pDebugApplication;
    (*ppda)->AddRef();
    return S_OK;
}

STDMETHODIMP CQSEngineRaw::XActiveScriptSiteDebug::GetRootApplicationNode(IDebugApplicationNode** ppdanRoot)
{
    METHOD_PROLOGUE(CQSEngineRaw, ActiveScriptSiteDebug)
    if (!ppdanRoot) return E_POINTER;
    *ppdanRoot = nullptr;
    if (!pThis->m_pDebugApp) return E_UNEXPECTED;
    return pThis->m_pDebugApp->GetRootNode(ppdanRoot);
}

STDMETHODIMP CQSEngineRaw::XActiveScriptSiteDebug::OnScriptErrorDebug(IActiveScriptErrorDebug* pErrorDebug,
                                                                      WINBOOL* pfEnterDebugger,
                                                                      WINBOOL* pfCallOnScriptErrorWhenContinuing)
{
    METHOD_PROLOGUE(CQSEngineRaw, ActiveScriptSiteDebug)
    return pThis->OnScriptErrorDebug(pErrorDebug, pfEnterDebugger, pfCallOnScriptErrorWhenContinuing);
}
