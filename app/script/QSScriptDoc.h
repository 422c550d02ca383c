// CQSScriptDoc: the base of every script document. It owns one script engine, ties it to the
// document's script view (formatter, text parser, named items as objects of the view's object
// list, breakpoints), runs and stops the script and, when the user ends a run-time error, shows the
// failing line in the view. Derived documents decide the language (CreateEngine), what a script
// may reach (AddNamedItems) and how the text is stored (m_bPlainText around Serialize).
#pragma once

#include "CiMoxelDoc.h"
#include "QSEngine.h"

class CQSScriptViewBase;
class CQSDebugApplication;

class CQSScriptDoc : public CiMoxelDoc {
    DECLARE_DYNCREATE(CQSScriptDoc)
public:
    CQSScriptDoc();
    ~CQSScriptDoc() override;

    // The first view of the document that is a script view, or null.
    virtual CQSScriptViewBase* GetScriptView();
    // The running application's debug application when it is a script application, else null.
    virtual CQSDebugApplication* GetDebugApplication();
    // Makes the document's engine into m_pEngine (the base: VBScript); null when it cannot be made.
    virtual CQSEngine* CreateEngine();
    // The engine once per document: made, created for the debugger under the title, and its
    // notifications routed to this document. FALSE when it cannot be created.
    virtual BOOL InitEngine();
    // The base removes every named item; derived documents add theirs after calling it.
    virtual void AddNamedItems();
    // Adds the type library that the text names after the marker (null: nothing).
    virtual void AddTypeLibs(const wchar_t* pszText);
    // Gives the view the engine's formatter and parser (or the syntax view the engine itself), the
    // breakpoint callback, and the named items that carry objects as its objects.
    virtual void ConnectView();
    // Full-module view with the caret on the error's line and column.
    virtual void ShowErrorPosition(const QSERRORINFO* pError);
    // Sets or clears a breakpoint in the engine at procedure start + character in line of the
    // current script block.
    virtual void SetBreakpoint(LPCWSTR pszObject, LPCWSTR pszEvent, int nLine, int nChar, int nProcStart, BOOL bSet);

    // Loads the view's text into the engine with its breakpoints and connects it (no Main).
    void StartScript();
    // Back to the initialised state: events off, the script's run-time state dropped, code kept.
    void StopScript();
    CString GetTypeLibMarker() const { return m_sTypeLibMarker; }
    CQSEngine* GetEngine() const { return m_pEngine; }
    DWORD GetSourceContext() const { return m_dwSourceContext; }

    void Serialize(CArchive& ar) override;
    void SetTitle(LPCWSTR lpszTitle) override;
    void DeleteContents() override;
    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCWSTR lpszPathName) override;
    void OnCloseDocument() override;

    CQSEngine* m_pEngine = nullptr;
    DWORD m_dwSourceContext = 0;
    CString m_sTypeLibMarker = L"$$TypeLib:";
    BOOL m_bPlainText = FALSE;

protected:
    afx_msg void OnScriptRun();
    afx_msg void OnUpdateScriptRun(CCmdUI* pCmdUI);
    afx_msg void OnScriptStop();
    afx_msg void OnUpdateScriptStop(CCmdUI* pCmdUI);

    // The engine's notification: End in the run-time error dialog shows the error's position.
    static int EngineNotify(int nCode, INT_PTR pContext, INT_PTR pData);
    // The view's breakpoint callback, passed on to SetBreakpoint.
    static void BreakpointNotify(INT_PTR pContext, LPCWSTR pszObject, LPCWSTR pszEvent, int nLine, int nChar,
                                 int nProcStart, BOOL bSet);

    DECLARE_MESSAGE_MAP()
    DECLARE_DISPATCH_MAP()
};
