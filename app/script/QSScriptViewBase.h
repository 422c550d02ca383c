// CQSScriptViewBase: the view of a script module. Above the code editor sits a row of controls: a
// close button, three view-mode buttons (one procedure, one object's procedures, the whole module)
// and the Object and Event lists. The module is kept as procedures (m_code); the editor shows the
// ones the mode selects, and edits are written back into the records before the module is read.
// The view creates procedures from the language's templates when an event is first chosen and drops
// them again when they are left untouched; a snapshot taken after each navigation allows a revert.
#pragma once

#include "kvafx.h"
#include "QSCheckButton.h"
#include "QSObjectInfo.h"
#include "QSScriptText.h"

class CiMoxelSedEditCtrl;
class CQSFormater;
class CQSTextParser;
class CQSScriptViewBase;

// Codes of the activation callback.
#define QSVA_ACTIVATE 1
#define QSVA_DEACTIVATE 2
#define QSVA_DESTROY 3     // the window is being destroyed
#define QSVA_FINALDESTROY 4 // the view object goes

// Activation callback: (code, context, view).
typedef void (*QSVIEWACTIVATEPROC)(int nCode, INT_PTR pContext, CQSScriptViewBase* pView);
// Breakpoint callback: (context, object, event, line in procedure, character of the line's start in
// the procedure, the procedure's start in the module text, set or cleared).
typedef void (*QSVIEWBREAKPOINTPROC)(INT_PTR pContext, LPCWSTR object, LPCWSTR event, int line, int pos,
                                     int procStart, BOOL set);

// The sent message by which the editor reports a caret move (wParam line, lParam position).
#define WM_QS_CARETMOVED (WM_APP + 0x6F)

// One item of the object or event list, owned by the list (freed on WM_DELETEITEM).
struct QSLISTITEMINFO {
    CString sName;
    DWORD dwFlags = 0; // the object's flags; 0 for events
};

class CQSScriptViewBase : public CView {
    DECLARE_DYNCREATE(CQSScriptViewBase)
public:
    CQSScriptViewBase();
    ~CQSScriptViewBase() override;

    // Virtual operations, in slot order.
    // First-show set-up (once): clip children, the editor's set-up, button images, ResetContents.
    virtual void Initialize();
    // Empties the objects and the lists, then adds the general object with its one event.
    virtual void ClearObjects(LPCWSTR general = nullptr, LPCWSTR declarations = nullptr);
    virtual BOOL CheckSyntax(LPCWSTR object, LPCWSTR event);
    virtual BOOL CheckCurrentSyntax();
    virtual BOOL IsCaseSensitive();
    // Makes the syntax-checking edit control (no window yet) into m_pEdit.
    virtual void CreateEditCtrl();
    virtual BOOL CreateControls();
    virtual void RecalcLayout();
    // Colour classes for a run of code; FALSE lets the editor's formatter colour it.
    virtual BOOL GetTextAttributes(LPCWSTR text, int count, WORD* attributes);
    virtual void OnBreakpointChanged(LPCWSTR object, LPCWSTR event, int line, int pos, int procStart, BOOL set);
    virtual void GetDeclaredEvents(const QSOBJECTINFO& object, CStringArray& names);
    // Declared events, then the events that have procedures but are not declared (those get marked).
    virtual void GetEventList(LPCWSTR object, CStringArray& names);
    virtual void GetProcedureHeaderFor(CString& out, const QSOBJECTINFO& object, LPCWSTR event);
    virtual void GetProcedureHeader(CString& out, LPCWSTR object, LPCWSTR event);
    virtual void GetDefaultBody(CString& out, LPCWSTR object, LPCWSTR event);
    virtual void GetProcedureFooterFor(CString& out, const QSOBJECTINFO& object, LPCWSTR event);
    virtual void GetProcedureFooter(CString& out, LPCWSTR object, LPCWSTR event);
    // Member-list entries {text, kind}: mode 0 objects, mode 3 the language's words.
    virtual void FillMemberList(const CString& word, CQSINLINEITEMINFOArray& items, int mode);
    virtual void GetQuickInfo(CString& out, const CString& qualifier, const CString& word);
    virtual BOOL ShowContextHelp(LPCWSTR word);
    virtual BOOL IsListedObject(const QSOBJECTINFO& object);
    // The close button: the base closes the frame (WM_CLOSE posted to the parent) and answers FALSE.
    virtual BOOL OnShowScriptView(BOOL show);

    // The window and its controls.
    CiMoxelSedEditCtrl* GetEditCtrl();
    CString GetSelectedObject() const;
    CString GetSelectedEvent() const;
    int GetViewMode() const { return m_nViewMode; }
    CQSFormater* GetFormatter() const { return m_pFormatter; }
    CQSTextParser* GetTextParser() const { return m_pTextParser; }
    BOOL HasSnapshot() const { return m_bHasSnapshot; }
    void SetFormatter(CQSFormater* formatter);
    void SetTextParser(CQSTextParser* parser);
    void SetReadOnly(BOOL readOnly);
    BOOL IsReadOnly() const { return m_bReadOnly; }
    void SetDefaultEvent(LPCWSTR name) { m_sDefaultEvent = name; }
    CString GetDefaultEvent() const { return m_sDefaultEvent; }
    void SetActivateOnClick(BOOL on) { m_bActivateOnClick = on; }
    void SetActivationCallback(QSVIEWACTIVATEPROC fn, INT_PTR context);
    void SetNotifyCallback(QSVIEWBREAKPOINTPROC fn, INT_PTR context);
    void EnableBreakpoints(BOOL enable);
    BOOL AreBreakpointsEnabled();
    COLORREF GetListItemColor(int kind);
    void SetListItemColor(int kind, COLORREF colour);
    BOOL GetSortByKind();
    void SetSortByKind(BOOL sort);

    // Object records.
    BOOL AddObject(LPCWSTR name, const CStringArray* events);
    BOOL AddObjectDispatch(LPCWSTR name, IDispatch* dispatch, DWORD flags);
    BOOL AddObjectFromCmdTarget(LPCWSTR name, CCmdTarget* target, DWORD flags);
    BOOL AddObjectTypeInfo(LPCWSTR name, ITypeInfo* typeInfo, DWORD flags, BOOL isInterface);
    BOOL AddObjectEx(LPCWSTR name, int kind, void* payload, DWORD user, DWORD flags);
    BOOL AddObjectInfo(const QSOBJECTINFO& info);
    BOOL RemoveObject(LPCWSTR name);
    BOOL LookupObject(LPCWSTR name, QSOBJECTINFO& out) const;

    // Procedures, view modes and navigation.
    BOOL GotoProcedure(LPCWSTR object, LPCWSTR event, BOOL exact);
    BOOL ShowProcedure(LPCWSTR object, LPCWSTR event, BOOL removeEmpty);
    void SetViewMode(int mode);
    void GoToModuleLineColumn(int line, int column);
    void OnObjectChosen();
    void OnEventChosen();
    void SyncListsWithCaret();
    void FillEventList(LPCWSTR object);
    void UpdateCodeFromEditor();
    void RemoveEmptyProcedures();
    CString GetScriptText();
    CString GetStoredScriptText();
    void GetBreakpointOffsets(CDWordArray& offsets);
    BOOL SetScriptText(LPCWSTR text, CQSTextParser* parser);
    BOOL GetProcedureCode(LPCWSTR object, LPCWSTR event, CString& code, CQSLINEFLAGSArray* flags = nullptr,
                          BOOL relative = FALSE);
    BOOL SetProcedureCode(LPCWSTR object, LPCWSTR event, LPCWSTR code, const CQSLINEFLAGSArray* flags = nullptr,
                          int userValue = 0, BOOL relative = FALSE);
    BOOL GetObjectCode(LPCWSTR object, QSOBJECTCODEINFO& out);
    void GetCode(CQSScriptText& out);
    void SetObjectCode(const QSOBJECTCODEINFO& object);
    void SetObjectCodeAt(INT_PTR index, const QSOBJECTCODEINFO& object);
    void LoadCode(const CQSScriptText& code);
    void TakeSnapshot();
    void RevertToSnapshot();
    void ClearSnapshot();
    void ResetContents();
    // The module as it stands (the editor's changes are not written back): for the editor.
    CQSScriptText& GetCodeRecords() { return m_code; }

    // CView.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;
    void OnInitialUpdate() override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    void OnDraw(CDC* pDC) override;
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override;
    void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void Serialize(CArchive& ar) override;

protected:
    void PostNcDestroy() override;

    // The procedure, made from the view's templates when missing and the view is editable.
    BOOL FindOrAddProcedure(LPCWSTR object, LPCWSTR event, QSOBJECTCODEINFO** ppObject,
                            QSEVENTCODEINFO** ppProcedure, int* pnObjectOffset, int* pnProcedureOffset,
                            BOOL* pbCreated);
    // Map key of a name under the view's case rule.
    CString ObjectKey(LPCWSTR name);
    BOOL SameName(LPCWSTR a, LPCWSTR b);
    // Marks code-only objects (no record in the object map) and gives them a record.
    void MarkCodeOnlyObjects();
    void ClearShownMarks();
    // Position of a list item by name under the case rule; -1 when missing.
    int FindListItem(CComboBox& list, LPCWSTR name);
    void SelectListItem(CComboBox& list, LPCWSTR name);
    // Tells the editor which procedures its text holds, from the shown marks and the mode.
    void SetEditorProcedures();
    // The editor's text offset of a shown procedure; -1 when it is not shown.
    int ShownOffsetOf(const QSOBJECTCODEINFO* object, const QSEVENTCODEINFO* procedure) const;
    void DrawListItem(LPDRAWITEMSTRUCT dis);
    CFont* GetItalicFont();

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
    afx_msg void OnDestroy();
    afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
    afx_msg LRESULT OnCompareItem(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDeleteItem(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCaretMoved(WPARAM wParam, LPARAM lParam);
    afx_msg void OnListSetFocus();
    afx_msg void OnObjectSelEndOk();
    afx_msg void OnEventSelEndOk();
    afx_msg void OnCloseButton();
    afx_msg void OnEventView();
    afx_msg void OnObjectView();
    afx_msg void OnModuleView();
    afx_msg void OnRevert();
    afx_msg void OnUpdateRevert(CCmdUI* pCmdUI);
    afx_msg void OnCheckSyntax();
    afx_msg void OnUpdateCheckSyntax(CCmdUI* pCmdUI);
    afx_msg void OnUpdateNewWindow(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()

    CFont m_font;
    CFont m_fontBold;
    CComboBox m_cbObject;
    CComboBox m_cbEvent;
    int m_nListFieldHeight[2] = {0, 0}; // the selection-field height last set in the two lists
    CQSCheckButton m_btnClose;
    CQSCheckButton m_btnEventView;
    CQSCheckButton m_btnObjectView;
    CQSCheckButton m_btnModuleView;
    CToolTipCtrl m_toolTip;
    CQSFormater* m_pFormatter = nullptr;   // borrowed from the engine
    CQSTextParser* m_pTextParser = nullptr; // borrowed from the engine
    BOOL m_bInitialized = FALSE;
    BOOL m_bReadOnly = FALSE;
    BOOL m_bActive = FALSE;
    BOOL m_bScriptViewShown = TRUE;
    int m_nViewMode = 2;
    CString m_sDefaultEvent;
    CiMoxelSedEditCtrl* m_pEdit = nullptr; // owned
    RECT m_rcMinimum = {0, 0, 257, 89};
    QSOBJECTINFOMap m_mapObjects;
    CQSScriptText m_code;
    CString m_sCurObject;
    CString m_sCurEvent;
    CQSScriptText m_codeSnapshot;
    BOOL m_bHasSnapshot = FALSE;
    CString m_sFocusObject;
    CString m_sFocusEvent;
    BOOL m_bActivateOnClick = TRUE;
    BOOL m_bShowCloseButton = TRUE;
    BOOL m_bShowControls = TRUE;
    QSVIEWACTIVATEPROC m_pfnActivate = nullptr;
    INT_PTR m_pActivateContext = 0;
    QSVIEWBREAKPOINTPROC m_pfnBreakpoint = nullptr;
    INT_PTR m_pBreakpointContext = 0;

private:
    CQSScriptText CodeToStore() const;
    // The editor drops the module's procedures and its text, before another module comes in.
    void ClearEditor();
    // A procedure header or footer built for the named object's record; "???" for an unknown name.
    void BuildForObject(void (CQSScriptViewBase::*build)(CString&, const QSOBJECTINFO&, LPCWSTR), CString& out,
                        LPCWSTR object, LPCWSTR event);

    CFont m_fontItalic; // made on first need for code-only items
    CBitmap m_bmpButtons[4];
};
