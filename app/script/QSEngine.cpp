/*
 * Hosts a script engine: it keeps the named objects a script can use, feeds code in, moves the
 * engine between states and handles its errors. AddNamedItem fills m_mapNamedItems, and Run passes
 * the items to the engine, connects it and then binds event procedures for the sources the engine
 * left alone. OnStateChange unbinds and rebinds those procedures as the state changes. An error
 * goes through ReportError to the owner or a dialog; choosing End only sets m_bStopPending, and
 * OnLeaveScript performs the reset once the script has been left.
 */
#include "QSEngine.h"

#include "QSDebugApplication.h"
#include "QSEngineErrorDlg.h"
#include "QSFormater.h"
#include "QSScriptIds.h"

#include <cwchar>

IMPLEMENT_DYNCREATE(CQSEngine, CQSEngineRaw)

// ---- named-item records -----------------------------------------------------------------------

QSNAMEDITEMINFO::QSNAMEDITEMINFO(const QSNAMEDITEMINFO& other)
    : sName(other.sName), sReserved(other.sReserved), dwFlags(other.dwFlags), pUnknown(other.pUnknown),
      bOwnsRef(other.bOwnsRef)
{
    // Each owning copy holds its own reference, so copies made while walking the map can be
    // destroyed freely.
    if (bOwnsRef && pUnknown) pUnknown->AddRef();
}

QSNAMEDITEMINFO& QSNAMEDITEMINFO::operator=(const QSNAMEDITEMINFO& other)
{
    if (this == &other) return *this;
    // The new reference is taken before the old one is given up, so an object named by both
    // records cannot reach a count of zero in between.
    if (other.bOwnsRef && other.pUnknown) other.pUnknown->AddRef();
    if (bOwnsRef && pUnknown) pUnknown->Release();
    sName = other.sName;
    sReserved = other.sReserved;
    dwFlags = other.dwFlags;
    pUnknown = other.pUnknown;
    bOwnsRef = other.bOwnsRef;
    return *this;
}

QSNAMEDITEMINFO::~QSNAMEDITEMINFO()
{
    if (bOwnsRef && pUnknown) pUnknown->Release();
}

// ---- the host ---------------------------------------------------------------------------------

namespace {

GUID s_libidProgram = GUID_NULL;

} // namespace

CQSEngine::CQSEngine() = default;

CQSEngine::~CQSEngine()
{
    // The engine goes first: it may still hold the items' objects and call the site.
    DestroyEngine();
    RemoveAllNamedItems();
}

CString CQSEngine::MakeKey(LPCWSTR pszName) const
{
    // Without case sensitivity "App" and "app" both become "APP" and share one entry. A null name
    // gives the empty key, which AddNamedItem never stores.
    CString key(pszName ? pszName : L"");
    if (!m_bCaseSensitive) key.MakeUpper();
    return key;
}

BOOL CQSEngine::AddNamedItem(LPCWSTR pszName, CCmdTarget* pTarget, DWORD dwFlags, BOOL bAddToEngine, BOOL bAddRef)
{
    // Our windows host no controls, so a target's object is its automation interface.
    IUnknown* pUnknown = pTarget ? pTarget->GetIDispatch(FALSE) : nullptr;
    // GetIDispatch(FALSE) adds no reference; whether the record owns one is decided by bAddRef in
    // the other overload.
    if (!pUnknown) return FALSE;
    return AddNamedItem(pszName, pUnknown, dwFlags, bAddToEngine, bAddRef);
}

BOOL CQSEngine::AddNamedItem(LPCWSTR pszName, IUnknown* pUnknown, DWORD dwFlags, BOOL bAddToEngine, BOOL bAddRef)
{
    if (!pszName || !*pszName || !pUnknown) return FALSE;
    QSNAMEDITEMINFO info;
    info.sName = pszName;
    info.dwFlags = dwFlags;
    info.pUnknown = pUnknown;
    // Without bAddRef the record merely borrows the object, and the caller must keep it alive as
    // long as the item is registered.
    if (bAddRef) {
        pUnknown->AddRef();
        info.bOwnsRef = TRUE;
    }
    // The map stores a copy with its own reference, and the local record drops its own on return.
    // An existing item of the same key is overwritten and its reference released.
    m_mapNamedItems.SetAt(MakeKey(pszName), info);
    // Before Run the engine is not connected and ConnectEventProcedures returns at once; this
    // matters for an item added to a running script.
    if (bAddToEngine && SUCCEEDED(AddItemToEngine(pszName, dwFlags))) ConnectEventProcedures(nullptr);
    return TRUE;
}

void CQSEngine::RemoveAllNamedItems()
{
    m_mapNamedItems.RemoveAll();
}

HRESULT CQSEngine::AddNamedItemsToEngine()
{
    if (!m_pScript) return E_UNEXPECTED;
    HRESULT hrFirst = S_OK;
    POSITION pos = m_mapNamedItems.GetStartPosition();
    while (pos) {
        CString key;
        QSNAMEDITEMINFO info;
        m_mapNamedItems.GetNextAssoc(pos, key, info);
        // The engine gets the name as it was given, not the key, which may be in capitals. A
        // failing item does not keep the later ones out; the first failure is returned.
        HRESULT hr = AddItemToEngine(info.sName, info.dwFlags);
        if (FAILED(hr) && SUCCEEDED(hrFirst)) hrFirst = hr;
    }
    return hrFirst;
}

void CQSEngine::GetNamedItems(CQSNAMEDITEMINFOArray& items) const
{
    // The items are appended, so whatever the array already holds stays.
    POSITION pos = m_mapNamedItems.GetStartPosition();
    while (pos) {
        CString key;
        QSNAMEDITEMINFO info;
        m_mapNamedItems.GetNextAssoc(pos, key, info);
        items.Add(info);
    }
}

const QSNAMEDITEMINFO* CQSEngine::FindNamedItem(LPCWSTR pszName) const
{
    // The result points into the map and is valid only until the item is replaced or removed.
    const CQSNAMEDITEMINFOMap::CPair* pPair = m_mapNamedItems.PLookup(MakeKey(pszName));
    return pPair ? &pPair->value : nullptr;
}

// ---- code and running -------------------------------------------------------------------------

HRESULT CQSEngine::AddScriptText(LPCWSTR pszCode, LPCWSTR pszItemName, DWORDLONG* pdwSourceContext, BOOL bAddNamedItems)
{
    if (!m_pScript) return E_UNEXPECTED;
    // New code counts as a new entry into the script, so its first error may be reported again.
    m_bErrorReported = FALSE;
    if (bAddNamedItems) AddNamedItemsToEngine();
    DWORDLONG dwContext = 0;
    if (m_pDebugDocument && pszCode) {
        // The block starts where the document's text ended before this code was appended.
        ULONG nOffset = GetDebugTextLength();
        // If the document held 120 characters and the code has 30, the block is defined at offset
        // 120 with length 30.
        ULONG nChars = (ULONG)wcslen(pszCode);
        if (SUCCEEDED(m_pDebugDocument->AddUnicodeText(pszCode))) {
            // The copy of the text grows only when the document took the code, which keeps the two
            // in step.
            m_sDebugText += pszCode;
            // A context of 0 lets the code run without a link to the debug document.
            if (FAILED(m_pDebugDocument->DefineScriptBlock(nOffset, nChars, m_pScript, FALSE, &dwContext))) dwContext = 0;
        }
    }
    // This comes before the parse, because ParseScriptText can already call back with an error in
    // this block.
    RememberBlock(dwContext, pszCode);
    HRESULT hr = ParseScriptText(pszCode, pszItemName, nullptr, nullptr, dwContext, 0, SCRIPTTEXT_HOSTMANAGESSOURCE,
                                 nullptr, nullptr);
    // The context is handed out even when the parse failed.
    if (pdwSourceContext) *pdwSourceContext = dwContext;
    return hr;
}

HRESULT CQSEngine::Run(BOOL bAddNamedItems)
{
    if (!m_pScript) return E_UNEXPECTED;
    if (bAddNamedItems) AddNamedItemsToEngine();
    // Leftovers of an earlier End must not stop this run. A zero m_nEndState means that
    // OnLeaveScript has recorded no end yet.
    m_bStopPending = FALSE;
    m_bInRun = TRUE;
    m_bEndDuringRun = FALSE;
    m_nEndState = 0;
    CMap<CString, LPCWSTR, int, int> counts;
    // The sinks have to be counted before the engine connects, since the comparison afterwards
    // shows which items it bound itself.
    CountSinks(counts);
    HRESULT hr = SetScriptState(SCRIPTSTATE_CONNECTED);
    if (SUCCEEDED(hr)) ConnectEventProcedures(&counts);
    m_bInRun = FALSE;
    // End was chosen while the script ran. OnLeaveScript may have reset the engine in the middle
    // of the change to connected, so the recorded end state is applied again if the engine is no
    // longer in it.
    if (m_bEndDuringRun) {
        m_bEndDuringRun = FALSE;
        m_bStopPending = FALSE;
        if (m_pScript && m_nEndState && m_nScriptState != m_nEndState) SetScriptState((SCRIPTSTATE)m_nEndState);
    }
    return hr;
}

HRESULT CQSEngine::Pause()
{
    if (!m_pScript || m_nScriptState != SCRIPTSTATE_CONNECTED) return E_UNEXPECTED;
    // Disconnecting suspends event handling but keeps the script's variables and code, which
    // Resume relies on.
    return SetScriptState(SCRIPTSTATE_DISCONNECTED);
}

HRESULT CQSEngine::Resume()
{
    if (!m_pScript || m_nScriptState != SCRIPTSTATE_DISCONNECTED) return E_UNEXPECTED;
    HRESULT hr = SetScriptState(SCRIPTSTATE_CONNECTED);
    if (SUCCEEDED(hr)) ConnectEventProcedures(nullptr); // items added while it was paused
    return hr;
}

namespace {

// Sinks connected to the object's default source interface now; -1 when it has none.
int sinkCount(IUnknown* pUnknown)
{
    IProvideClassInfo2* pProvide = nullptr;
    IConnectionPointContainer* pContainer = nullptr;
    IConnectionPoint* pPoint = nullptr;
    IEnumConnections* pEnum = nullptr;
    GUID iid = GUID_NULL;
    // This stays -1 if any link of the chain below fails. A CQSCmdTarget without events answers
    // GetGUID with the null id, which its GetConnectionHook refuses, so it ends here as well.
    int n = -1;
    if (pUnknown &&
        SUCCEEDED(pUnknown->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&pProvide))) &&
        SUCCEEDED(pProvide->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &iid)) &&
        SUCCEEDED(pUnknown->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&pContainer))) &&
        SUCCEEDED(pContainer->FindConnectionPoint(iid, &pPoint)) && SUCCEEDED(pPoint->EnumConnections(&pEnum))) {
        n = 0;
        CONNECTDATA cd;
        while (pEnum->Next(1, &cd, nullptr) == S_OK) {
            // Next hands out each sink with a reference that belongs to the caller.
            if (cd.pUnk) cd.pUnk->Release();
            n++;
        }
    }
    if (pEnum) pEnum->Release();
    if (pPoint) pPoint->Release();
    if (pContainer) pContainer->Release();
    if (pProvide) pProvide->Release();
    return n;
}

BOOL containsKey(const CStringArray& keys, const CString& key)
{
    // The comparison is exact; the keys have already been folded by MakeKey.
    for (INT_PTR i = 0; i < keys.GetSize(); i++)
        if (keys[i] == key) return TRUE;
    return FALSE;
}

} // namespace

void CQSEngine::CountSinks(CMap<CString, LPCWSTR, int, int>& counts) const
{
    POSITION pos = m_mapNamedItems.GetStartPosition();
    while (pos) {
        CString key;
        QSNAMEDITEMINFO info;
        m_mapNamedItems.GetNextAssoc(pos, key, info);
        // Items that fire no events, or were settled earlier, need no count.
        if ((info.dwFlags & SCRIPTITEM_ISSOURCE) && !containsKey(m_aEventItems, key))
            counts.SetAt(key, sinkCount(info.pUnknown));
    }
}

// Binds the script's procedures to the event sources not yet settled. With null pCounts nothing is
// known of the engine's own bindings, and the host connects all of those; Run passes the counts
// taken before connecting.
void CQSEngine::ConnectEventProcedures(const CMap<CString, LPCWSTR, int, int>* pCounts)
{
    if (!m_pScript || m_nScriptState != SCRIPTSTATE_CONNECTED) return;
    IDispatch* pScript = nullptr;
    POSITION pos = m_mapNamedItems.GetStartPosition();
    while (pos) {
        CString key;
        QSNAMEDITEMINFO info;
        m_mapNamedItems.GetNextAssoc(pos, key, info);
        if (!(info.dwFlags & SCRIPTITEM_ISSOURCE) || containsKey(m_aEventItems, key)) continue;
        m_aEventItems.Add(key); // settled for this instance, whatever follows
        // A count that went from 0 to 1 during the run means the engine bound its own handler, and
        // a second binding would run the procedure twice. With -1 before and after, the item goes
        // on to ConnectProcedures.
        int nBefore = 0;
        // An engine that connected the item while it ran binds its own handlers (JScript's
        // item::Event, and VBScript engines that connect Sub item_Event themselves).
        if (pCounts && pCounts->Lookup(key, nBefore) && sinkCount(info.pUnknown) > nBefore) continue;
        // The script's dispatch is fetched once, for the first item that needs it, and released
        // after the loop.
        if (!pScript && (FAILED(GetScriptDispatch(nullptr, &pScript)) || !pScript)) return;
        // Procedures are looked up when an event comes: those parsed later count too. An item
        // without events has nothing to connect.
        if (SUCCEEDED(m_procedures.ConnectProcedures(pScript, info.sName, info.pUnknown))) m_aProcedureItems.Add(key);
    }
    if (pScript) pScript->Release();
}

void CQSEngine::ReconnectEventProcedures()
{
    // Procedures that are still bound must not be bound again, or one event would call them twice.
    // During the first connection the list is empty and Run does the binding afterwards.
    if (m_procedures.GetCount() || m_aProcedureItems.IsEmpty()) return;
    IDispatch* pScript = nullptr;
    if (FAILED(GetScriptDispatch(nullptr, &pScript)) || !pScript) return;
    for (INT_PTR i = 0; i < m_aProcedureItems.GetSize(); i++) {
        // The stored key passes through MakeKey again unchanged. An item removed meanwhile is
        // skipped.
        const QSNAMEDITEMINFO* pInfo = FindNamedItem(m_aProcedureItems[i]);
        if (pInfo) m_procedures.ConnectProcedures(pScript, pInfo->sName, pInfo->pUnknown);
    }
    pScript->Release();
}

HRESULT CQSEngine::Stop()
{
    if (!m_pScript) return E_UNEXPECTED;
    // The reset happens right here, so a pending End must not cause another one in OnLeaveScript.
    m_bStopPending = FALSE;
    // Unlike Pause, going back to the initialized state discards what the script has built up
    // while running.
    return SetScriptState(SCRIPTSTATE_INITIALIZED);
}

// ---- breakpoints ------------------------------------------------------------------------------

HRESULT CQSEngine::SetBreakpoint(ULONG nOffset, BOOL bSet, DWORDLONG dwSourceContext)
{
    IEnumDebugCodeContexts* pEnum = nullptr;
    HRESULT hr = EnumCodeContextsOfPosition(dwSourceContext, nOffset, 1, &pEnum);
    if (FAILED(hr)) return hr;
    if (!pEnum) return E_UNEXPECTED;
    IDebugCodeContext* pContext = nullptr;
    ULONG nFetched = 0;
    // One source position can belong to several code contexts, and all of them are switched. A
    // failure does not end the loop; the first one is returned.
    while (pEnum->Next(1, &pContext, &nFetched) == S_OK && pContext) {
        HRESULT hrSet = pContext->SetBreakPoint(bSet ? BREAKPOINT_ENABLED : BREAKPOINT_DELETED);
        if (FAILED(hrSet) && SUCCEEDED(hr)) hr = hrSet;
        pContext->Release();
        pContext = nullptr;
    }
    pEnum->Release();
    return hr;
}

HRESULT CQSEngine::SetBreakpoints(const DWORD* pOffsets, int nCount, BOOL bSet, DWORDLONG dwSourceContext)
{
    // A null array is accepted when the count is 0.
    if (!pOffsets && nCount > 0) return E_POINTER;
    HRESULT hrFirst = S_OK;
    for (int i = 0; i < nCount; i++) {
        HRESULT hr = SetBreakpoint(pOffsets[i], bSet, dwSourceContext);
        if (FAILED(hr) && SUCCEEDED(hrFirst)) hrFirst = hr;
    }
    return hrFirst;
}

HRESULT CQSEngine::SetBreakpointAtLine(int nLine, BOOL bSet, DWORDLONG dwSourceContext)
{
    if (!m_pDebugDocument) return E_UNEXPECTED;
    LONG nPos = GetDebugLinePosition(nLine);
    // A negative position stands for a line the document does not have.
    if (nPos < 0) return E_INVALIDARG;
    return SetBreakpoint((ULONG)nPos, bSet, dwSourceContext);
}

// ---- type libraries named in the text ---------------------------------------------------------

void CQSEngine::SetProgramTypeLib(REFGUID libid)
{
    // The id is shared by all engines of the process.
    s_libidProgram = libid;
}

GUID CQSEngine::GetProgramTypeLib()
{
    return s_libidProgram;
}

namespace {

// The library of a type description, or GUID_NULL.
GUID libraryOf(ITypeInfo* pTypeInfo)
{
    GUID libid = GUID_NULL;
    ITypeLib* pLib = nullptr;
    UINT index = 0;
    if (pTypeInfo && SUCCEEDED(pTypeInfo->GetContainingTypeLib(&pLib, &index)) && pLib) {
        TLIBATTR* pAttr = nullptr;
        if (SUCCEEDED(pLib->GetLibAttr(&pAttr)) && pAttr) {
            // The id is copied out before ReleaseTLibAttr frees the structure it lies in.
            libid = pAttr->guid;
            pLib->ReleaseTLibAttr(pAttr);
        }
        pLib->Release();
    }
    return libid;
}

// Whether the object is described by a type of the library (its class or its dispatch interface).
BOOL objectUsesLibrary(IUnknown* pUnknown, REFGUID libid)
{
    if (!pUnknown) return FALSE;
    BOOL bUses = FALSE;
    IProvideClassInfo* pProvide = nullptr;
    if (SUCCEEDED(pUnknown->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&pProvide))) && pProvide) {
        ITypeInfo* pInfo = nullptr;
        if (SUCCEEDED(pProvide->GetClassInfo(&pInfo)) && pInfo) {
            bUses = IsEqualGUID(libraryOf(pInfo), libid);
            pInfo->Release();
        }
        pProvide->Release();
    }
    IDispatch* pDispatch = nullptr;
    // The dispatch interface is asked second, for objects that give no class information, such as
    // a CQSCmdTarget with the base GetClassID.
    if (!bUses && SUCCEEDED(pUnknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&pDispatch))) && pDispatch) {
        ITypeInfo* pInfo = nullptr;
        if (SUCCEEDED(pDispatch->GetTypeInfo(0, 0, &pInfo)) && pInfo) {
            bUses = IsEqualGUID(libraryOf(pInfo), libid);
            pInfo->Release();
        }
        pDispatch->Release();
    }
    return bUses;
}

// "major.minor" (either may be missing) into both numbers.
void parseVersion(LPCWSTR pszVersion, DWORD& dwMajor, DWORD& dwMinor)
{
    dwMajor = 1;
    dwMinor = 0;
    if (!pszVersion || !*pszVersion) return;
    wchar_t* end = nullptr;
    // "2.5" gives 2 and 5, "3" gives 3 and 0, and ".4" gives 0 and 4, since wcstoul then stops at
    // the point without reading a digit. An empty version counts as 1.0.
    dwMajor = wcstoul(pszVersion, &end, 10);
    dwMinor = (end && *end == L'.') ? wcstoul(end + 1, nullptr, 10) : 0;
}

// The default value of a subkey, empty when there is none.
CString readDefault(HKEY hKey, LPCWSTR pszSubKey)
{
    wchar_t buffer[128] = {};
    // The size is in bytes and leaves out one character, so the zeroed buffer stays terminated. A
    // longer value makes the query fail and reads as empty.
    LONG cb = sizeof(buffer) - sizeof(wchar_t);
    if (RegQueryValueW(hKey, pszSubKey, buffer, &cb) != ERROR_SUCCESS) return CString();
    return CString(buffer);
}

// The type library of a word: the library of a registered class named by ProgID or class id, or
// a library id in braces with an optional ":major.minor".
BOOL resolveTypeLib(const CString& sWord, GUID& libid, DWORD& dwMajor, DWORD& dwMinor)
{
    if (sWord.IsEmpty()) return FALSE;
    CLSID clsid;
    // A braced id followed by ":2.1" does not parse here and is taken apart at the end of the
    // function.
    HRESULT hr = sWord[0] == L'{' ? CLSIDFromString(sWord, &clsid) : CLSIDFromProgID(sWord, &clsid);
    if (SUCCEEDED(hr)) {
        wchar_t szClsid[40] = {};
        StringFromGUID2(clsid, szClsid, 40);
        HKEY hClasses = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ, &hClasses) == ERROR_SUCCESS) {
            HKEY hClass = nullptr;
            BOOL bFound = FALSE;
            if (RegOpenKeyExW(hClasses, szClsid, 0, KEY_READ, &hClass) == ERROR_SUCCESS) {
                CString sLib = readDefault(hClass, L"Typelib");
                bFound = !sLib.IsEmpty() && SUCCEEDED(CLSIDFromString(sLib, &libid));
                // A class without a Version key gets 1.0 from parseVersion.
                if (bFound) parseVersion(readDefault(hClass, L"Version"), dwMajor, dwMinor);
                RegCloseKey(hClass);
            }
            RegCloseKey(hClasses);
            if (bFound) return TRUE;
        }
    }
    // A name that led to no library ends here. A braced id may still be a library id, since
    // CLSIDFromString parses the form without asking what the id belongs to.
    if (sWord[0] != L'{') return FALSE;
    int nClose = sWord.Find(L'}');
    if (nClose < 0 || FAILED(CLSIDFromString(sWord.Left(nClose + 1), &libid))) return FALSE;
    CString sRest = sWord.Mid(nClose + 1);
    if (sRest.IsEmpty()) {
        parseVersion(nullptr, dwMajor, dwMinor);
        return TRUE;
    }
    // Only a colon may follow the closing brace; "{...}2.1" is refused.
    if (sRest[0] != L':') return FALSE;
    parseVersion(sRest.Mid(1), dwMajor, dwMinor);
    return TRUE;
}

} // namespace

BOOL CQSEngine::IsTypeLibAllowed(REFGUID libid) const
{
    // The null id has to be refused first: libraryOf returns it when it finds no library, and
    // s_libidProgram holds it until set, so it would match both.
    if (IsEqualGUID(libid, GUID_NULL)) return FALSE;
    if (IsEqualGUID(libid, s_libidProgram)) return TRUE;
    POSITION pos = m_mapNamedItems.GetStartPosition();
    while (pos) {
        CString key;
        QSNAMEDITEMINFO info;
        m_mapNamedItems.GetNextAssoc(pos, key, info);
        // A library also counts as allowed when it describes an object the host has already given
        // to the script.
        if (objectUsesLibrary(info.pUnknown, libid)) return TRUE;
    }
    return FALSE;
}

HRESULT CQSEngine::AddTypeLibsFromText(LPCWSTR pszText, LPCWSTR pszMarker)
{
    // An empty marker would be found again at the end of the text, and the loop would never
    // finish.
    if (!pszText || !pszMarker || !*pszMarker) return S_FALSE;
    size_t nMarker = wcslen(pszMarker);
    LPCWSTR p = wcsstr(pszText, pszMarker);
    while (p) {
        p += nMarker;
        while (*p == L' ' || *p == L'\t') p++;
        LPCWSTR pEnd = p;
        // A reference may be the very last thing in the text.
        while (*pEnd && *pEnd != L' ' && *pEnd != L'\t' && *pEnd != L'\r' && *pEnd != L'\n') pEnd++;
        // With the marker "@lib", the text "@lib  Foo.Bar x" yields the word "Foo.Bar". At the end
        // of the text the word is empty and resolveTypeLib refuses it.
        CString sWord(p, (int)(pEnd - p));
        GUID libid = GUID_NULL;
        DWORD dwMajor = 1, dwMinor = 0;
        CString sMessage;
        if (!resolveTypeLib(sWord, libid, dwMajor, dwMinor)) {
            sMessage.Format(IDS_QS_CANTADDTYPELIB, sWord);
        } else if (!IsTypeLibAllowed(libid)) {
            sMessage.Format(IDS_QS_TYPELIBREFUSED, sWord);
        } else if (SUCCEEDED(AddTypeLib(libid, dwMajor, dwMinor))) {
            // The first library added ends the search, so later references in the same text are
            // not looked at.
            return S_OK;
        } else {
            sMessage.Format(IDS_QS_CANTADDTYPELIB, sWord);
        }
        AfxMessageBox(sMessage, MB_OK);
        // After a message the search goes on behind the rejected word.
        p = wcsstr(pEnd, pszMarker);
    }
    return S_FALSE;
}

// ---- owner, formatter -------------------------------------------------------------------------

void CQSEngine::SetNotifyCallback(QSENGINENOTIFYPROC pfnNotify, INT_PTR pContext)
{
    m_pfnNotify = pfnNotify;
    // Without a callback no stale context is kept.
    m_pNotifyContext = pfnNotify ? pContext : 0;
}

void CQSEngine::SetFormatter(CQSFormater* pFormatter)
{
    m_pFormatter = pFormatter;
    // Stored keys are not rewritten when this flag changes, so the formatter belongs before the
    // first AddNamedItem. A null formatter leaves the flag as it was.
    if (pFormatter) m_bCaseSensitive = pFormatter->IsCaseSensitive();
}

// ---- overridables -----------------------------------------------------------------------------

HRESULT CQSEngine::Create(CQSDebugApplication*, LPCWSTR, LPCWSTR, BOOL)
{
    return E_FAIL; // the language classes know which engine to make
}

BOOL CQSEngine::GetTextAttributes(LPCWSTR pszCode, int nChars, SOURCE_TEXT_ATTR* pAttr)
{
    // pAttr must have room for nChars entries, one for each character.
    if (nChars <= 0 || !pszCode || !pAttr) return FALSE;
    return SUCCEEDED(GetScriptTextAttributes(pszCode, (ULONG)nChars, nullptr, 0, pAttr));
}

int CQSEngine::ShowErrorDialog(const QSERRORINFO& info, BOOL bNoDebugger, CWnd* pParent)
{
    CQSEngineErrorDlg dlg(info.bCompile ? IDD_QS_SYNTAXERROR : IDD_QS_RUNTIMEERROR, pParent);
    FormatError(dlg.m_sMessage, info);
    dlg.SetNoDebug(bNoDebugger);
    return (int)dlg.DoModal();
}

void CQSEngine::OnErrorDialogResult(int nResult, const QSERRORINFO& info)
{
    if (nResult == IDC_QS_END) {
        // Stopping now would pull the engine from under the running code: OnLeaveScript does it.
        m_bStopPending = TRUE;
        // Run reads this flag once the engine returns and then makes sure that the end state
        // holds.
        if (m_bInRun) m_bEndDuringRun = TRUE;
        if (m_pfnNotify) m_pfnNotify(QSEN_ENDSCRIPT, m_pNotifyContext, (INT_PTR)&info);
    } else if (nResult == IDC_QS_DEBUG) {
        InterruptScriptThread(SCRIPTTHREADID_BASE, nullptr, SCRIPTINTERRUPT_DEBUG);
    }
}

HRESULT CQSEngine::GetItemInfo(LPCOLESTR pstrName, DWORD dwReturnMask, IUnknown** ppUnk, ITypeInfo** ppTypeInfo)
{
    // The results are cleared before any check, so a failing call leaves no stale pointer with the
    // engine.
    if (ppUnk) *ppUnk = nullptr;
    if (ppTypeInfo) *ppTypeInfo = nullptr;
    if (((dwReturnMask & SCRIPTINFO_IUNKNOWN) && !ppUnk) || ((dwReturnMask & SCRIPTINFO_ITYPEINFO) && !ppTypeInfo))
        return E_INVALIDARG;
    // The engine may spell the name in its own case; FindNamedItem folds it by the same rule as
    // the stored key.
    const QSNAMEDITEMINFO* pInfo = FindNamedItem(pstrName);
    if (!pInfo) return E_UNEXPECTED;
    if (!pInfo->pUnknown) return E_FAIL;
    if (dwReturnMask & SCRIPTINFO_IUNKNOWN) {
        *ppUnk = pInfo->pUnknown;
        pInfo->pUnknown->AddRef();
    }
    if (dwReturnMask & SCRIPTINFO_ITYPEINFO) {
        IProvideClassInfo* pProvide = nullptr;
        HRESULT hr = pInfo->pUnknown->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&pProvide));
        if (SUCCEEDED(hr) && pProvide) {
            // If the object cannot supply its class information, the request fails even when the
            // object itself was found.
            hr = pProvide->GetClassInfo(ppTypeInfo);
            pProvide->Release();
        }
        if (FAILED(hr)) {
            // The whole look-up failed: hand nothing back.
            if (ppUnk && *ppUnk) {
                (*ppUnk)->Release();
                *ppUnk = nullptr;
            }
            return hr;
        }
    }
    return S_OK;
}

void CQSEngine::OnStateChange(SCRIPTSTATE state)
{
    // The procedures the host connected follow the engine's state as its own handlers do.
    if (state == SCRIPTSTATE_CONNECTED)
        ReconnectEventProcedures();
    else
        m_procedures.UnbindAll();
    // The owner is told last, when the procedures already match the new state.
    if (m_pfnNotify) m_pfnNotify(QSEN_STATECHANGE, m_pNotifyContext, (INT_PTR)state);
}

int CQSEngine::ReportError(IActiveScriptError* pError, QSERRORINFO& info, BOOL& bDisconnected)
{
    BuildErrorInfo(pError, info);
    bDisconnected = FALSE;
    // bDisconnected is set only if this call made the change, so the callers do not reconnect an
    // engine that was already paused.
    if (m_nScriptState == SCRIPTSTATE_CONNECTED && SUCCEEDED(SetScriptState(SCRIPTSTATE_DISCONNECTED)))
        bDisconnected = TRUE; // no event may run while the dialog is open
    if (m_pfnNotify) {
        int nAnswer = m_pfnNotify(QSEN_SCRIPTERROR, m_pNotifyContext, (INT_PTR)&info);
        // A nonzero answer from the owner replaces the dialog and is treated like its result; 0
        // asks for the dialog.
        if (nAnswer != 0) return nAnswer;
    }
    BOOL bNoDebugger = !(m_pDebugApp && m_pDebugApp->IsAvailable());
    CWinThread* pThread = AfxGetThread();
    CWnd* pParent = pThread ? pThread->GetMainWnd() : nullptr;
    return ShowErrorDialog(info, bNoDebugger, pParent);
}

HRESULT CQSEngine::OnScriptError(IActiveScriptError* pError)
{
    // S_OK tells the engine that the error is dealt with.
    if (m_bErrorReported) return S_OK; // one report per entry into the script
    m_bErrorReported = TRUE;
    QSERRORINFO info;
    BOOL bDisconnected = FALSE;
    int nResult = ReportError(pError, info, bDisconnected);
    // DoModal returns -1 when the dialog could not be shown; no choice was made then, and the
    // engine stays as ReportError left it.
    if (nResult != -1) {
        OnErrorDialogResult(nResult, info);
        // After End the engine must stay disconnected until the reset. The state is checked again
        // because the owner or the dialog may have changed it meanwhile.
        if (nResult != IDC_QS_END && bDisconnected && m_nScriptState == SCRIPTSTATE_DISCONNECTED)
            SetScriptState(SCRIPTSTATE_CONNECTED);
    }
    return S_OK;
}

HRESULT CQSEngine::OnScriptErrorDebug(IActiveScriptErrorDebug* pError, BOOL* pfEnterDebugger,
                                      BOOL* pfCallOnScriptErrorWhenContinuing)
{
    if (m_bErrorReported) return E_FAIL; // the engine then calls OnScriptError, which returns at once
    QSERRORINFO info;
    BOOL bDisconnected = FALSE;
    int nResult = ReportError(pError, info, bDisconnected);
    // The debugger is entered through the out parameter here, so the interrupt in
    // OnErrorDialogResult is not needed.
    if (nResult == IDC_QS_DEBUG) {
        if (pfEnterDebugger) *pfEnterDebugger = TRUE;
        if (pfCallOnScriptErrorWhenContinuing) *pfCallOnScriptErrorWhenContinuing = FALSE;
        return S_OK;
    }
    if (pfEnterDebugger) *pfEnterDebugger = FALSE;
    // The user has seen this error already, so the engine need not report it a second time through
    // OnScriptError.
    if (pfCallOnScriptErrorWhenContinuing) *pfCallOnScriptErrorWhenContinuing = FALSE;
    m_bErrorReported = TRUE;
    if (nResult == IDC_QS_END) {
        OnErrorDialogResult(nResult, info);
    } else if (bDisconnected && m_nScriptState == SCRIPTSTATE_DISCONNECTED) {
        SetScriptState(SCRIPTSTATE_CONNECTED);
    }
    return S_OK;
}

void CQSEngine::OnLeaveScript()
{
    if (!m_bStopPending) return;
    // The flag is cleared first, because the state change can call back into the host and must not
    // start a second reset.
    m_bStopPending = FALSE;
    SetScriptState(SCRIPTSTATE_INITIALIZED);
    // Run compares the engine's state with this value after an End during the run.
    m_nEndState = SCRIPTSTATE_INITIALIZED;
}
