// CiMoxelApp: the desktop program's application object (one global instance, in KorvaneMain.cpp).
// It owns the document manager and templates, the OLE template server, the application's script
// engine, the loaded agents, the parsed command line, the idle-time work queues and the automation
// Application object. Its members are spread over files by subject:
//   CiMoxelApp.cpp          construction, start-up, shut-down, framework overrides, shell command,
//                           idle work
//   CiMoxelAppAgents.cpp    agent loading, host callbacks, opening files through agents
//   CiMoxelAppSettings.cpp  profile settings, registration, recent files
//   CiMoxelAppScript.cpp    script services, automation object access, new linked grid, SQL script
//   CiMoxelAppLookup.cpp    document lookups, file-dialog filters, value conversions, registry
//   CiMoxelAppCommands.cpp  the application's commands and its message map
//   CiMoxelAppOutput.cpp    message output (status bar, Results page, log, box)
//   CiMoxelAppMacros.cpp    the macro commands
#pragma once

#include "kvafx.h"
#include "QSScriptApp.h"
#include "CiMoxelCommandLineInfo.h"
#include "CiMoxelGridConnection.h"
#include "irb.h"
#include "irbl.h"

class CiMoxelAgent;
class CiMoxelCug;
class CiMoxelDoc;
class CiMoxelDocManager;
class CiMoxelMacroList;
class CiMoxelOleTemplateServer;
class CiMoxelScriptEngine;
class CiXApp;
class CQSEngine;
class CMDIFrameWnd;
class CRuntimeClass;
class COleObjectFactory;
class CDocTemplate;
class CView;
struct tagOFNW;

class CiMoxelScriptEditorDoc;

class CiMoxelApp : public CQSScriptApp {
    DECLARE_DYNAMIC(CiMoxelApp)
public:
    CiMoxelApp();
    ~CiMoxelApp() override;
    CiMoxelApp(const CiMoxelApp&) = delete;
    CiMoxelApp& operator=(const CiMoxelApp&) = delete;

    // The running program's application object (null in a process without one).
    static CiMoxelApp* Get();

    // ---- The layers above the shell ----
    // The grid documents' answers to the shell, handed in by the program before the framework
    // starts it; GridDocuments gives them (an empty connection in a process without the application).
    void ConnectGridDocuments(const CiMoxelGridConnection& grids) { m_grids = grids; }
    static const CiMoxelGridConnection& GridDocuments();
    // The connections the program's roads take (the grid documents', the agents' host calls, the
    // script framework's), each missing one said on the Results page; the names of those missing.
    CStringArray& CheckConnections(CStringArray& missing);
    // The template server's request hook: the document manager's pending request hidden while a
    // client's document is made, reset afterwards.
    static void TemplateServerRequest(BOOL bBegin, LPARAM lContext);

    // ---- Start-up, shut-down and framework overrides ----
    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL OnIdle(LONG lCount) override;
    int DoMessageBox(LPCWSTR lpszPrompt, UINT nType, UINT nIDPrompt) override;
    void DoWaitCursor(int nCode) override;
    BOOL OnDDECommand(LPWSTR lpszCommand) override;
    void WinHelpInternal(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT) override;
    void PreLoadState() override;
    BOOL ReloadWindowPlacement(CFrameWnd* pFrame) override;

    // ---- Command line and shell command ----
    // Hands what the parsed command line says to the engine and the plug-in's account id to the
    // settings code; once, before the program acts on the command line.
    void HandOverCommandLine();
    // How AutoCAD started the program: the command line's "ACS" switches (1, -1 the relaunch), then
    // the start-up's check of an AutoCAD shell (-2, 2); 0 when it did not, or without the program.
    static int StartedByAutoCAD();
    // The command line's output file ("DXG": a document saved during start-up goes there) and CSV
    // file ("DXC": the export writes it without asking); empty when none, or without the program.
    static CString CommandFileOutput();
    static CString CommandFileExport();
    // The record's mode decides: normal start (opening deferred to the idle loop), usage, About,
    // registration, run / run hidden, or a hand-over to an agent. False ends the program.
    BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo) override;
    // The command line that starts this program again for the AutoCAD-shell relaunch: the
    // arguments (without the ACS switch words) each quoted by the Windows command-line rules.
    static CString BuildRelaunchCommandLine(int argc, const wchar_t* const* argv);
    // One argument quoted so that the Windows command-line parser gives it back unchanged.
    static CString QuoteArgument(const CString& arg);

    // ---- Idle-time work ----
    // True while start-up work waits (with all: also the start-up bit, objects to release, a
    // pending script error, a timer event).
    bool IsStartupPending(bool all);
    // Forgets the queued files, the opened document, the procedure and the posted command.
    void ClearIdleQueue();
    // Takes ownership of the object (the caller's pointer becomes null); the idle loop deletes it.
    void QueueForRelease(CObject*& pObject);
    // The agent manager's ReleaseLater callback: a new table takes the rows; the idle loop frees it.
    static void QueueResbufForRelease(IRbl* rows);
    // Whether a script file from outside the user's own folders may run: asks once per file
    // content (remembered by its hash in the per-user settings).
    // bAsk false (no one to answer): such a file runs only when already trusted.
    bool ConfirmOutsideScript(const CString& path, bool bAsk = true);
    // Whether a script file may run: asks the question once per file content and remembers a yes
    // by the content's hash. bAsk false: only an already trusted file runs (the refusal reported).
    bool ConfirmScriptOnce(const CString& path, const CString& question, const CString& refusal, bool bAsk = true);
    // Runs a script document opened in run mode; a hidden run's failure becomes the exit code.
    void RunOpenedScript(CiMoxelScriptEditorDoc* pScript);

    // ---- Agents (loading, lookups, opening files through agents) ----
    void LoadAgentModules();
    CiMoxelAgent* FindAgent(const wchar_t* name, bool bAlsoDisplayName);
    CiMoxelAgent* FindAgentForExtension(const wchar_t* extension);
    CiMoxelAgent* PickAgentForFile(const wchar_t* path);
    BOOL OpenDataFileWithAgent(bool bForceNewFile, const wchar_t* type, const wchar_t* path, CiMoxelAgent* pAgent);
    CDocument* OpenDocumentFile(LPCWSTR lpszFileName) override;
    using CQSScriptApp::OpenDocumentFile;

    // Host callbacks handed to the agent manager.
    static void HostResults(const wchar_t* text, bool status, bool box, bool pane, bool error, bool log);
    static bool HostCommand(const wchar_t* line);
    static CDocument* HostNewDocumentFile(CiMoxelAgent* agent, const wchar_t* a, const wchar_t* b, const wchar_t* c);
    static CDocument* HostNewDocumentLink(CiMoxelAgent* agent, const IRb& link, const wchar_t* path,
                                          const wchar_t* title);
    static CDocument* HostNewDocumentGrid(CiMoxelAgent* agent, IRbl* rows, IRbl* columns, const IRb& properties,
                                          const wchar_t* title);
    static CDocument* HostNewTextDocument(const wchar_t* type, const CStringArray* lines, const wchar_t* title);
    static CDocument* HostGetActiveDocument();
    static CDocument* HostFindDocument(const CString& name, int mode);
    static bool HostGetDocumentData(CDocument* doc, CiMoxelAgent** agent, IRbl** links, IRbl** columns, IRbl** rows);
    static bool HostSaveData(const wchar_t* path, const IRb& properties, const IRbl& links, IRbl* rows,
                             IRbl* columns);
    static bool HostReadData(const wchar_t* path, IRbl* links, IRbl* rows, IRbl* columns, IRb* properties);
    static CiMoxelCug* HostGetGridCtrl(CDocument* doc);
    static void HostAddToRecentFileList(const wchar_t* path, bool flag, const IRb* grid, const IRbl* agent);

    // ---- Settings, registration, recent files ----
    void LoadStdProfileSettings(UINT nMaxMRU);
    void SaveStdProfileSettings();
    void AddToRecentFileList(const wchar_t* path, bool flag, const IRb* pGrid, const IRbl* pAgent);
    using CQSScriptApp::AddToRecentFileList;
    // A recent file's grid or agent record (its archive text, UTF-8) as the settings keep it, and
    // back: the bytes as UTF-8 under every code page. A value an earlier version stored through the
    // ANSI code page still reads back.
    static CString RecentRecordText(const CStringA& bytes);
    static CStringA RecentRecordBytes(const CString& text);
    BOOL RegisterServerAndFileTypes(bool bRegister, bool bRefresh, bool bReset);
    BOOL Register() override;
    BOOL Unregister() override;

    // ---- Script services and automation access ----
    BOOL AddScriptNamedItems(CQSEngine* pEngine, int nFlags, CDocument* pDoc);
    bool RunCommandScript(const wchar_t* line, int* pErrorColumn, int nNamedItemFlags);
    void RecordScriptLine(const wchar_t* line, bool bAppendTerminator);
    void StopAllScripts();
    BOOL CloseAppScriptEngine();
    HRESULT InitScriptDebugging();
    CiXApp* GetAutomationApp(bool bAddRef);
    void ReleaseAutomationApp();
    void SetAutomationApp(CiXApp* pApp);
    void LockAutomationApp();
    void UnlockAutomationApp();
    void NewLinkedGrid(bool bShowProperties, bool bLinkNow);
    void NewSqlScript(bool bIgnored, bool bLinkNow);
    // Whether an open-data command's kind of data source can be served (or the drivers are not asked).
    static bool DataKindServed(UINT nID);

    // ---- Message output ----
    // Spreads a message over the status bar, the Results page, the engine's log and a box.
    static void PrintStatus(const wchar_t* text, bool status, bool box, bool history, bool error, bool log);
    // Hidden and batch runs answer every box with its default button and say so on the Results page.
    void UseBatchAnswers();

    // ---- Document lookups, filters, registry and framework walks ----
    CiMoxelDoc* FindOpenDocument(const wchar_t* name, int mode, CDocTemplate* pTemplate);
    CiMoxelDoc* DocumentFromVariant(const VARIANT* pIndex);
    CiMoxelDoc* GetActiveDocument();
    CView* GetActiveView();
    CMDIFrameWnd* GetMainFrame();
    static CiMoxelDocManager* ExAfxGetDocManager();
    // The one way to bring a document's frame forward: its first view's frame activated unless it is
    // the active one already, the focus given to it on request, the main window brought forward too
    // on request (a document opened again from outside). False without a framed view.
    bool ActivateDocument(CDocument* pDoc, bool bGiveFocus, bool bMainForward = false);
    bool IsAnyDocumentModified();
    void SetAllDocumentsModified(BOOL bModified);
    LRESULT ForwardFindToGrid(CView* pGridView, WPARAM wParam, LPARAM lParam);
    CString BuildFileDialogFilter(bool bWithTemplates, CStringArray* pExtensions, CStringArray* pAgentNames,
                                  CiMoxelAgent* pAgent, const wchar_t* extension, CString* pOut1, CString* pOut2);
    void AppendTemplateFilter(CString& filter, tagOFNW* pOfn, CDocTemplate* pTemplate, CString* pDefaultExt);
    static bool DeleteRegistryKey(HKEY hRoot, const wchar_t* subkey);
    static bool DeleteClassIdKey(REFCLSID clsid);
    static bool DeleteInterfaceKey(REFIID iid);
    CString ResolveShortcut(const wchar_t* path);
    typedef void (*PFNRUNTIMECLASS)(CRuntimeClass* pClass, HMODULE hModule, void* context);
    typedef void (*PFNDOCTEMPLATE)(CDocTemplate* pTemplate, void* context);
    typedef void (*PFNCLASSFACTORY)(COleObjectFactory* pFactory, void* context);
    static void ForEachRuntimeClass(PFNRUNTIMECLASS pfn, void* context);
    void ForEachDocTemplate(PFNDOCTEMPLATE pfn, void* context);
    static void ForEachClassFactory(PFNCLASSFACTORY pfn, void* context);

    // ---- Document-creating operations for the agents' callbacks ----
    BOOL NewDataFile(const wchar_t* type, CString* pPath);
    BOOL NewDocumentByAgent(const IRb& connector, IRbl* rows, const wchar_t* title, const wchar_t* text1,
                            const wchar_t* text2);
    CDocument* NewGridDocument(const IRb* connector, const wchar_t* request1, const wchar_t* request2,
                               const wchar_t* request3);
    CDocument* NewGridFromRows(CiMoxelAgent* pAgent, IRbl* rows, IRbl* columns, const IRb& link, const wchar_t* title);
    CDocument* NewTextDocument(const wchar_t* type, const CStringArray* lines, const wchar_t* title);

    // ---- Macros ----
    void RunMacroEntry(const CString& entry);

    // ---- Members, in declaration order ----
    bool m_bAutoRunGridScript = false;
    bool m_bRecordScript = true;
    bool m_bFormulaExpression = true;
    bool m_bJavaScript = false;
    bool m_bResetOnExit = false;
    CiMoxelMacroList* m_pMacros = nullptr;
    int m_bRegistered = 0;
    CString m_strRegistryBase;
    CiMoxelCommandLineInfo m_cmdInfo;
    CiMoxelScriptEngine* m_pScriptEngine = nullptr;
    bool m_bRefreshTitle = false;
    CStringArray m_astrOpenQueue;
    CDocument* m_pOpenedDoc = nullptr;
    CString m_strRunProcedure;
    CString m_strOpenPath;
    UINT m_nPostCommand = 0;
    HWND m_hFocusWnd = nullptr;
    CiXApp* m_pAutomationApp = nullptr;
    int m_nExitCode = 0;
    CObList m_agents;
    bool m_bFirstIdleDone = false;
    CiMoxelOleTemplateServer* m_pTemplateServer = nullptr;
    CObList m_releaseQueue;
    bool m_bWaitCursorShown = false;
    int m_nIdleTicks = 0;
    bool m_bTimerRequested = false;
    int m_nSuppressBoxes = 0;
    CiMoxelGridConnection m_grids; // the grid documents' answers, handed in at the start

    // Process-wide: locks taken on the automation Application object by start-up.
    static int s_nUserLocks;
    // Process-wide one-shot flags of the idle loop's quiet chores.
    static bool s_bSignInRefreshed;
    static bool s_bCleanupDone;

protected:
    // ---- Application commands ----
    afx_msg void OnAppFileNew();
    afx_msg void OnAppFileOpen();
    afx_msg void OnFileNewGrid();
    afx_msg void OnFileNewGridRibbon();
    afx_msg void OnFileNewGridLinked();
    afx_msg void OnFileNewSqlScript();
    afx_msg void OnFileNewSqlScriptRibbon();
    afx_msg void OnFileNewSqlScriptLinked();
    afx_msg void OnFileNewScript(UINT nID);
    afx_msg void OnFileNewPatch();
    afx_msg void OnFileNewPatchLinked();
    afx_msg void OnFileOpenPatch();
    afx_msg void OnFileOpenSqlScript();
    afx_msg void OnDataFileUse();
    afx_msg void OnDataOpenDatabaseFile();
    afx_msg void OnDataUseProperties();
    afx_msg void OnDataFileTable();
    afx_msg void OnDataServerTable();
    afx_msg void OnDataFileUseType(UINT nID);
    afx_msg void OnUpdateDataFileUseType(CCmdUI* pCmdUI);
    afx_msg BOOL OnDataFileNew(UINT nID);
    afx_msg BOOL OnRecentFile(UINT nID);
    afx_msg void OnFileSaveAll();
    afx_msg void OnUpdateFileSaveAll(CCmdUI* pCmdUI);
    afx_msg void OnCreatePackage();
    afx_msg void OnOpenPackage();
    afx_msg void OnQuickExit();
    // The framework's exit command (also what a script's Quit posts): the main window closes the
    // way the user closes it, asking about each changed document.
    afx_msg void OnAppExit();
    afx_msg void OnAppReset();
    afx_msg void OnUpdateAppReset(CCmdUI* pCmdUI);
    afx_msg void OnAppRestore();
    afx_msg void OnTextOptions();
    afx_msg void OnSavePasswords();
    afx_msg void OnUpdateSavePasswords(CCmdUI* pCmdUI);
    afx_msg void OnAppAbout();
    afx_msg void OnFilePrintSetup();
    afx_msg void OnInvokeDebugger();
    // Enabled only once start-up work is done.
    afx_msg void OnUpdateReady(CCmdUI* pCmdUI);
    // Enabled while the source pane is visible.
    afx_msg void OnUpdateSourcePaneVisible(CCmdUI* pCmdUI);
    // Macros.
    afx_msg void OnMacros();
    afx_msg void OnNewMacro();
    afx_msg void OnMacro(UINT nID);
    afx_msg void OnUpdateMacros(CCmdUI* pCmdUI);
    afx_msg void OnUpdateNewMacro(CCmdUI* pCmdUI);
    afx_msg void OnUpdateMacro(CCmdUI* pCmdUI);

    DECLARE_MESSAGE_MAP()

private:
    // Start-up steps of InitInstance.
    bool RelaunchForAutoCADShell();
    void AddDocumentTemplates();
    // The first ReloadWindowPlacement call of the process takes the stored show state.
    bool m_bFirstPlacement = true;
    bool m_bLoadPlacement = false;
};

// Conversions of automation arguments with defaults ("missing" is VT_ERROR, VT_NULL or a null
// dispatch pointer).
bool IsVariantMissing(const VARIANT* v);
bool VariantToBool(const VARIANT* v, bool bDefault);
int VariantToInt(const VARIANT* v, int nDefault);
CString VariantToString(const VARIANT* v, const wchar_t* pszDefault = nullptr);
CStringA VariantToAnsiString(const VARIANT* v, const char* pszDefault = nullptr);
IRb VariantToResbuf(const VARIANT* v);
