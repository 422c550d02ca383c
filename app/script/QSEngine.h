// CQSEngine: the script host that documents and the application use. On top of CQSEngineRaw it
// keeps the named items (which survive a re-created engine instance and answer the engine's item
// look-ups), runs, pauses, resumes and stops the script, reports each error once per entry into
// the script through the error dialog (Continue, End, Debug) or the owner's callback, and holds
// the language's formatter and text parser (borrowed: the language classes own them).
#pragma once

#include "QSEngineRaw.h"

class CQSFormater;
class CQSTextParser;

// One named item of the script.
struct QSNAMEDITEMINFO {
    QSNAMEDITEMINFO() = default;
    QSNAMEDITEMINFO(const QSNAMEDITEMINFO& other);
    QSNAMEDITEMINFO& operator=(const QSNAMEDITEMINFO& other);
    ~QSNAMEDITEMINFO();

    CString sName;            // the name as passed
    CString sReserved;        // stays empty
    DWORD dwFlags = 0;        // SCRIPTITEM_ flags (2 visible, 6 visible and event source)
    IUnknown* pUnknown = nullptr;
    BOOL bOwnsRef = FALSE;    // a reference was added for the record; released with it
};

// Named items hold live objects: they have no archive form.
template <>
inline void AFXAPI SerializeElements<QSNAMEDITEMINFO>(CArchive&, QSNAMEDITEMINFO*, INT_PTR)
{
    AfxThrowNotSupportedException();
}

class CQSNAMEDITEMINFOArray : public CArray<QSNAMEDITEMINFO, const QSNAMEDITEMINFO&> {
};

// Named items by key: the name, in upper case unless names are compared with case.
class CQSNAMEDITEMINFOMap : public CMap<CString, LPCWSTR, QSNAMEDITEMINFO, const QSNAMEDITEMINFO&> {
public:
    CQSNAMEDITEMINFOMap() : CMap(10) { InitHashTable(17); }
};

// Codes of the owner's notification callback.
enum QSENGINENOTIFY {
    QSEN_STATECHANGE = 1, // the engine reported a state change; data: the new SCRIPTSTATE
    QSEN_SCRIPTERROR = 2, // an error is about to be shown; data: QSERRORINFO*; non-zero answer replaces the dialog
    QSEN_ENDSCRIPT = 3,   // the user chose End; data: QSERRORINFO*
};

// The owner's callback: (code, the context given with it, data); the answer counts for QSEN_SCRIPTERROR.
typedef int (*QSENGINENOTIFYPROC)(int nCode, INT_PTR pContext, INT_PTR pData);

class CQSEngine : public CQSEngineRaw {
    DECLARE_DYNCREATE(CQSEngine)
public:
    CQSEngine();
    ~CQSEngine() override;

    // Named items. The object of a command target is the hosted control's IUnknown for a window
    // that hosts one, else its IDispatch; FALSE (nothing stored) when it offers neither. With
    // bAddToEngine the item also goes to the engine now; with bAddRef the record holds a reference.
    BOOL AddNamedItem(LPCWSTR pszName, CCmdTarget* pTarget, DWORD dwFlags, BOOL bAddToEngine, BOOL bAddRef);
    BOOL AddNamedItem(LPCWSTR pszName, IUnknown* pUnknown, DWORD dwFlags, BOOL bAddToEngine, BOOL bAddRef);
    void RemoveAllNamedItems();
    HRESULT AddNamedItemsToEngine();
    void GetNamedItems(CQSNAMEDITEMINFOArray& items) const;
    // The record of a name under the map's key rule; null when there is none.
    const QSNAMEDITEMINFO* FindNamedItem(LPCWSTR pszName) const;

    // Parses code (added to the debug document as a block of its own when there is one); the
    // block's source context goes to *pdwSourceContext.
    HRESULT AddScriptText(LPCWSTR pszCode, LPCWSTR pszItemName, DWORDLONG* pdwSourceContext, BOOL bAddNamedItems);
    HRESULT Run(BOOL bAddNamedItems);
    // Pause: connected -> disconnected (events stop, the script keeps its state); Resume back.
    // Both go by the state the engine last reported and answer E_UNEXPECTED from any other.
    HRESULT Pause();
    HRESULT Resume();
    HRESULT Stop();

    HRESULT SetBreakpoint(ULONG nOffset, BOOL bSet, DWORDLONG dwSourceContext);
    HRESULT SetBreakpoints(const DWORD* pOffsets, int nCount, BOOL bSet, DWORDLONG dwSourceContext);
    HRESULT SetBreakpointAtLine(int nLine, BOOL bSet, DWORDLONG dwSourceContext);

    // Adds the type libraries that the text names after each marker ("$$TypeLib: VBScript.RegExp"
    // or "$$TypeLib: {library id}:1.0"); the first that is added ends the search. Only the
    // program's own library and those of the named items' objects are loaded; any other reference,
    // and one that cannot be resolved or added, is reported by message box and skipped. S_OK when
    // a library was added, S_FALSE when none.
    HRESULT AddTypeLibsFromText(LPCWSTR pszText, LPCWSTR pszMarker);
    // The program's own type library, which scripts may always name (GUID_NULL: none).
    static void SetProgramTypeLib(REFGUID libid);
    static GUID GetProgramTypeLib();

    void SetNotifyCallback(QSENGINENOTIFYPROC pfnNotify, INT_PTR pContext);
    void SetFormatter(CQSFormater* pFormatter);
    CQSFormater* GetFormatter() const { return m_pFormatter; }
    void SetTextParser(CQSTextParser* pParser) { m_pTextParser = pParser; }
    CQSTextParser* GetTextParser() const { return m_pTextParser; }
    void SetCaseSensitive(BOOL bCaseSensitive) { m_bCaseSensitive = bCaseSensitive; }
    BOOL IsCaseSensitive() const { return m_bCaseSensitive; }
    BOOL IsStopPending() const { return m_bStopPending; }

    // Overridables, after those of CQSEngineRaw.
    // Creates the engine of the class's language; the base has none (E_FAIL).
    virtual HRESULT Create(CQSDebugApplication* pDebugApp, LPCWSTR pszShortName, LPCWSTR pszLongName, BOOL bDebug);
    // Colour attributes of code from the engine; FALSE for no code or a failure.
    virtual BOOL GetTextAttributes(LPCWSTR pszCode, int nChars, SOURCE_TEXT_ATTR* pAttr);
    // Shows the error dialog; the id that closed it.
    virtual int ShowErrorDialog(const QSERRORINFO& info, BOOL bNoDebugger, CWnd* pParent);
    // Acts on End and Debug.
    virtual void OnErrorDialogResult(int nResult, const QSERRORINFO& info);

    HRESULT GetItemInfo(LPCOLESTR pstrName, DWORD dwReturnMask, IUnknown** ppUnk, ITypeInfo** ppTypeInfo) override;
    void OnStateChange(SCRIPTSTATE state) override;
    HRESULT OnScriptError(IActiveScriptError* pError) override;
    void OnLeaveScript() override;
    HRESULT OnScriptErrorDebug(IActiveScriptErrorDebug* pError, BOOL* pfEnterDebugger,
                               BOOL* pfCallOnScriptErrorWhenContinuing) override;

protected:
    CString MakeKey(LPCWSTR pszName) const;
    // Steps shared by both error reports: the record, the engine disconnected while it is shown,
    // and the answer of the callback or the dialog (-1 when the record could not be shown).
    int ReportError(IActiveScriptError* pError, QSERRORINFO& info, BOOL& bDisconnected);
    // Connects the Sub item_Event procedures of the event-source items that the engine has not
    // bound itself (pCounts: each item's connections before the engine ran, from CountSinks).
    void ConnectEventProcedures(const CMap<CString, LPCWSTR, int, int>* pCounts);
    void CountSinks(CMap<CString, LPCWSTR, int, int>& counts) const;
    // Connects again, once the engine is connected again, what the host connected before.
    void ReconnectEventProcedures();
    // Whether a type library may be loaded by a script of this engine.
    BOOL IsTypeLibAllowed(REFGUID libid) const;

    CQSFormater* m_pFormatter = nullptr;
    CQSTextParser* m_pTextParser = nullptr;
    BOOL m_bCaseSensitive = FALSE;
    CQSNAMEDITEMINFOMap m_mapNamedItems;
    QSENGINENOTIFYPROC m_pfnNotify = nullptr;
    INT_PTR m_pNotifyContext = 0;
    BOOL m_bStopPending = FALSE;
    // Inside Run: an End chosen meanwhile, to be applied again once the engine has finished
    // connecting (engines may run the pending code before they report the new state).
    BOOL m_bInRun = FALSE;
    BOOL m_bEndDuringRun = FALSE;
    int m_nEndState = 0; // the state the last End left the engine in
};
