// CiMoxelScriptEditorDoc: a grid's own script, a VBScript (".qvb") or JScript (".qvj") file with the
// grid's name. Its procedures are the grid's formulas, macros and handlers of the application's
// events, and Main is its entry point. It finds its grid (the peer grid) by file name, loads and
// runs its engine (a CiMoxelScriptEngine of the document's language), switches to the grid, runs
// single procedures, and reads plain .vbs and .js files as text.
#pragma once

#include "QSScriptDoc.h"

class CiMoxelGridDocOps;

class CiMoxelScriptEditorDoc : public CQSScriptDoc {
    DECLARE_DYNCREATE(CiMoxelScriptEditorDoc)
public:
    CiMoxelScriptEditorDoc();
    ~CiMoxelScriptEditorDoc() override;

    enum eLanguage : WORD { eVBScript = 0, eJScript = 1 };

    CQSEngine* CreateEngine() override;
    // Unless the main frame is closing: the base's, then App, Grid, the host object and Fso.
    void AddNamedItems() override;

    // The grid of the same name: the linked one, else the open grid document found by this
    // document's path (or, without one, its name) with the extension ".KVG", which links itself
    // and this document. Null when there is none.
    CiMoxelDoc* GetPeerGridDoc();
    CiMoxelDoc* PeerGridDocument() override { return GetPeerGridDoc(); }
    // Formulas on again (EnableFormulas).
    void ScriptEndedOutsideRun() override { EnableFormulas(); }
    // Called by the grid when it lets go of its script (no other effect).
    void ClearPeerGridDoc() { m_pPeerGridDoc = nullptr; }
    // Called by the grid when it links itself to this document.
    void SetPeerGridDoc(CiMoxelDoc* pGrid) { m_pPeerGridDoc = pGrid; }
    // The peer grid's document operations, or null.
    CiMoxelGridDocOps* GetPeerGridOps();

    // Loads the view's text into the engine when it changed (or bReload), else resumes a paused
    // script (not with bKeepPaused); runs Main when asked or after a load; redraws the grid when
    // asked. TRUE when the script is loaded; a load that ended in an error is reported and FALSE.
    BOOL RunScript(BOOL bReload, BOOL bRunMain, BOOL bKeepPaused, BOOL bRedrawGrid);
    // "Main" runs the script, "(Declarations)" reloads it; any other name runs the script (loading
    // it when changed) and then calls that procedure without arguments.
    BOOL RunMacro(LPCWSTR pszName);
    // Formula mode 1 on the peer grid.
    void EnableFormulas();
    // Whether a "(General)" procedure name is reserved ("(General)", "(Declarations)", "Main",
    // "Formula", any case).
    static BOOL IsReservedName(LPCWSTR pszName);
    // The named items of a program script that belong to its document, by the flag bits of
    // CiMoxelScriptShell::m_pfnAddScriptNamedItems: 2 "Grid" bound to pDoc, 4 the host object
    // ("WSH" in JScript, "WScript" otherwise), 8 "Fso" (left out where the scripting runtime is
    // missing). "App" and the type library (bit 1) are the caller's.
    static void AddDocumentNamedItems(CQSEngine* pEngine, int nFlags, CDocument* pDoc);

    BOOL DoSave(LPCWSTR lpszPathName, BOOL bReplace = TRUE) override;
    void OnCloseDocument() override;
    // Plain text while the pending document request names a type other than "qvb" or "qvj".
    void Serialize(CArchive& ar) override;

    WORD m_nLanguage = eVBScript;
    CString m_sLastRunText;             // the text last loaded into the engine
    CiMoxelDoc* m_pPeerGridDoc = nullptr; // not referenced: the grid clears it when it goes

protected:
    afx_msg void OnScriptRun();
    afx_msg void OnUpdateScriptRun(CCmdUI* pCmdUI);
    afx_msg void OnScriptRunHidden();
    afx_msg void OnUpdateScriptRunHidden(CCmdUI* pCmdUI);
    afx_msg void OnScriptPause();
    afx_msg void OnUpdateScriptPause(CCmdUI* pCmdUI);
    afx_msg void OnScriptStop();
    afx_msg void OnUpdateScriptStop(CCmdUI* pCmdUI);
    afx_msg void OnEditFormula();
    afx_msg void OnUpdateEditFormula(CCmdUI* pCmdUI);
    afx_msg void OnRunFunction();
    afx_msg void OnUpdateRunFunction(CCmdUI* pCmdUI);

    // The peer grid lets go of this document as its formula document; the link is forgotten.
    void DropPeerLink();

    DECLARE_MESSAGE_MAP()
    DECLARE_DISPATCH_MAP()
};
