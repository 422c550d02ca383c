// CQSEngineRaw: one instance of a system Active Scripting engine and its site. It creates and
// destroys the engine, adds code and type libraries, changes the engine's state, turns the
// engine's errors into QSERRORINFO records and ties the engine to the script debugger through a
// debug document. Operations that need the engine instance answer E_UNEXPECTED without one.
// CQSEngine adds named items, running and the error dialog on top.
#pragma once

#include "kvafx.h"
#include "kvolecon.h"

#include <activscp.h>
#include <activdbg.h>

class CQSDebugApplication;

// One script error as the host reports it.
struct QSERRORINFO {
    BOOL bCompile = FALSE;       // raised while code was parsed or an expression evaluated
    DWORD dwSourceContext = 0;   // the script block's source context
    ULONG nLine = 0;             // 0-based, as the engine reports it
    LONG nColumn = 0;            // 0-based character position in the line
    CString sSourceLine;         // the failing line's text (may be empty)
    CString sDescription;        // the exception's description (may be empty)
    IActiveScriptError* pError = nullptr; // borrowed for the duration of the report only
};

class CQSEngineRaw : public CCmdTarget {
    DECLARE_DYNAMIC(CQSEngineRaw)
public:
    CQSEngineRaw();
    ~CQSEngineRaw() override;
    CQSEngineRaw(const CQSEngineRaw&) = delete;
    CQSEngineRaw& operator=(const CQSEngineRaw&) = delete;

    // Creates the engine of the class, named for the debugger (pszShortName null: "Untitled";
    // pszLongName null: the short name). With pDebugApp and bDebug the script gets a debug
    // document; when that fails the engine works without it and S_FALSE is answered.
    HRESULT CreateEngine(REFCLSID clsid, CQSDebugApplication* pDebugApp, LPCWSTR pszShortName,
                         LPCWSTR pszLongName, BOOL bDebug);
    // The same with a ProgID ("VBScript", "JScript") or a class id in braces.
    HRESULT CreateEngine(LPCWSTR pszLanguage, CQSDebugApplication* pDebugApp, LPCWSTR pszShortName,
                         LPCWSTR pszLongName, BOOL bDebug);
    // Closes and releases the engine and its debug document.
    HRESULT DestroyEngine();
    // A new engine instance of the same class and names (a debug document again when one existed).
    HRESULT ResetEngine();
    BOOL IsCreated() const { return m_pScript != nullptr; }

    HRESULT SetScriptState(SCRIPTSTATE state);
    HRESULT AddTypeLib(REFGUID libid, DWORD dwMajor, DWORD dwMinor);
    HRESULT AddItemToEngine(LPCWSTR pszName, DWORD dwFlags);
    // The engine's calls with the error-reported flag cleared and the parsing flag set meanwhile.
    HRESULT ParseScriptText(LPCOLESTR pstrCode, LPCOLESTR pstrItemName, IUnknown* punkContext, LPCOLESTR pstrDelimiter,
                            DWORDLONG dwSourceContext, ULONG ulStartingLine, DWORD dwFlags, VARIANT* pvarResult,
                            EXCEPINFO* pExcepInfo);
    HRESULT AddScriptlet(LPCOLESTR pstrDefaultName, LPCOLESTR pstrCode, LPCOLESTR pstrItemName,
                         LPCOLESTR pstrSubItemName, LPCOLESTR pstrEventName, LPCOLESTR pstrDelimiter,
                         DWORDLONG dwSourceContext, ULONG ulStartingLine, DWORD dwFlags, BSTR* pbstrName,
                         EXCEPINFO* pExcepInfo);
    // The dispatch object of an item's code, or of the global code for a null name; the caller's.
    HRESULT GetScriptDispatch(LPCOLESTR pstrItemName, IDispatch** ppDisp);
    HRESULT GetScriptTextAttributes(LPCOLESTR pstrCode, ULONG uNumCodeChars, LPCOLESTR pstrDelimiter, DWORD dwFlags,
                                    SOURCE_TEXT_ATTR* pAttr);
    HRESULT GetScriptletTextAttributes(LPCOLESTR pstrCode, ULONG uNumCodeChars, LPCOLESTR pstrDelimiter,
                                       DWORD dwFlags, SOURCE_TEXT_ATTR* pAttr);
    HRESULT EnumCodeContextsOfPosition(DWORDLONG dwSourceContext, ULONG uCharacterOffset, ULONG uNumChars,
                                       IEnumDebugCodeContexts** ppEnum);
    HRESULT InitNew();
    HRESULT Clone(IActiveScript** ppScript);
    HRESULT InterruptScriptThread(SCRIPTTHREADID stidThread, const EXCEPINFO* pExcepInfo, DWORD dwFlags);
    HRESULT GetCurrentScriptThreadID(SCRIPTTHREADID* pstidThread);
    HRESULT GetScriptThreadID(DWORD dwWin32ThreadId, SCRIPTTHREADID* pstidThread);
    HRESULT GetScriptThreadState(SCRIPTTHREADID stidThread, SCRIPTTHREADSTATE* pState);

    void SetDocumentName(LPCWSTR pszName);
    void SetLongName(LPCWSTR pszName);
    // Shows the 0-based line and column in the debugger; falls back to the document, then to
    // starting the debugger. Without debugging services it says why in a message box and fails.
    HRESULT ShowLineInDebugger(int nLine, int nColumn);

    const CLSID& GetEngineClsid() const { return m_clsidEngine; }
    IActiveScript* GetActiveScript() const { return m_pScript; }
    IDebugDocumentHelper64* GetDebugDocument() const { return m_pDebugDocument; }
    CString GetDocumentName() const { return m_sShortName; }
    CString GetLongName() const { return m_sLongName; }
    // The state the engine last reported (0 after DestroyEngine).
    int GetScriptStateValue() const { return m_nScriptState; }
    // Characters appended to the debug document so far; the next script block starts there.
    ULONG GetDebugTextLength() const { return (ULONG)m_sDebugText.GetLength(); }

    // Overridables, in the order of their slots.
    virtual void FormatError(CString& sText, const QSERRORINFO& info);
    virtual HRESULT GetLCID(LCID* plcid);
    virtual HRESULT GetItemInfo(LPCOLESTR pstrName, DWORD dwReturnMask, IUnknown** ppUnk, ITypeInfo** ppTypeInfo);
    virtual HRESULT GetDocVersionString(BSTR* pbstrVersion);
    virtual void OnScriptTerminate(const VARIANT* pvarResult, const EXCEPINFO* pExcepInfo);
    virtual void OnStateChange(SCRIPTSTATE state);
    virtual HRESULT OnScriptError(IActiveScriptError* pError);
    virtual void OnEnterScript();
    virtual void OnLeaveScript();
    virtual HRESULT GetWindow(HWND* phWnd);
    virtual HRESULT EnableModeless(BOOL bEnable);
    virtual HRESULT OnScriptErrorDebug(IActiveScriptErrorDebug* pError, BOOL* pfEnterDebugger,
                                       BOOL* pfCallOnScriptErrorWhenContinuing);

protected:
    // Fills the record from the engine's error object.
    void BuildErrorInfo(IActiveScriptError* pError, QSERRORINFO& info);
    // Keeps the code of a block, whose lines fill the error records of engines that give none.
    void RememberBlock(DWORDLONG dwSourceContext, LPCWSTR pszCode);
    // Character position of a 0-based line of the debug document's text; -1 past its end.
    LONG GetDebugLinePosition(int nLine) const;

    CLSID m_clsidEngine;
    CString m_sShortName;
    CString m_sLongName;
    int m_nScriptState = 0;
    BOOL m_bErrorReported = FALSE;
    BOOL m_bParsing = FALSE;
    IActiveScript* m_pScript = nullptr;
    IActiveScriptParse64* m_pScriptParse = nullptr;
    CQSDebugApplication* m_pDebugApp = nullptr;
    IDebugDocumentHelper64* m_pDebugDocument = nullptr;
    // What was appended to the debug document, so that each block gets its real offset and
    // lines can be found without asking the debugger.
    CString m_sDebugText;
    LPCWSTR m_pszParsing = nullptr; // the code being parsed now
    CStringArray m_aBlockCode;      // code of the blocks added, with their source contexts
    CArray<DWORDLONG, DWORDLONG> m_aBlockContext;
    // Event handlers the engine bound to the named items while it ran our calls, let go before
    // the engine closes, so that no event reaches a closed engine.
    KvScriptBindings m_bindings;
    // Sub item_Event procedures connected by the host for engines that do not connect them; held
    // only while the engine is connected (events stop while it is paused or stopped).
    KvScriptBindings m_procedures;
    CStringArray m_aEventItems;     // keys of the event-source items settled for this instance
    CStringArray m_aProcedureItems; // those of them whose procedures the host connects

    BEGIN_INTERFACE_PART(ActiveScriptSite, IActiveScriptSite)
        STDMETHOD(GetLCID)(LCID* plcid) override;
        STDMETHOD(GetItemInfo)(LPCOLESTR pstrName, DWORD dwReturnMask, IUnknown** ppiunkItem, ITypeInfo** ppti) override;
        STDMETHOD(GetDocVersionString)(BSTR* pbstrVersion) override;
        STDMETHOD(OnScriptTerminate)(const VARIANT* pvarResult, const EXCEPINFO* pexcepinfo) override;
        STDMETHOD(OnStateChange)(SCRIPTSTATE ssScriptState) override;
        STDMETHOD(OnScriptError)(IActiveScriptError* pscripterror) override;
        STDMETHOD(OnEnterScript)() override;
        STDMETHOD(OnLeaveScript)() override;
    END_INTERFACE_PART(ActiveScriptSite)

    BEGIN_INTERFACE_PART(ActiveScriptSiteWindow, IActiveScriptSiteWindow)
        STDMETHOD(GetWindow)(HWND* phwnd) override;
        STDMETHOD(EnableModeless)(WINBOOL fEnable) override;
    END_INTERFACE_PART(ActiveScriptSiteWindow)

    BEGIN_INTERFACE_PART(ActiveScriptSiteDebug, IActiveScriptSiteDebug64)
        STDMETHOD(GetDocumentContextFromPosition)(DWORDLONG dwSourceContext, ULONG uCharacterOffset, ULONG uNumChars,
                                                  IDebugDocumentContext** ppsc) override;
        STDMETHOD(GetApplication)(IDebugApplication64** ppda) override;
        STDMETHOD(GetRootApplicationNode)(IDebugApplicationNode** ppdanRoot) override;
        STDMETHOD(OnScriptErrorDebug)(IActiveScriptErrorDebug* pErrorDebug, WINBOOL* pfEnterDebugger,
                                      WINBOOL* pfCallOnScriptErrorWhenContinuing) override;
    END_INTERFACE_PART(ActiveScriptSiteDebug)

    DECLARE_INTERFACE_MAP()

private:
    HRESULT createDebugDocument();
    HRESULT bringPositionToTop(LONG nPosition);
};
