// CQSAppServices: what the script framework's documents and automation objects ask of the
// application shell: message output, the script recorder and its language, the idle queue, stopping
// scripts, the automation Application object, finding and activating open documents, and the
// document manager's new-document request. The shell installs its own services (Install) when it
// starts; until then the base answers from the framework (AfxGetApp, its document manager and
// templates, the agent manager's results callback), so the objects work in a plain framework
// program and tests can install services that record what reaches them.
#pragma once

#include "kvafx.h"
#include "CiAutomationTracker.h"
#include "CiInterfaceTracker.h"
#include "irb.h"

class CiMoxelAgent;
class CiMoxelDoc;

class CQSAppServices {
public:
    CQSAppServices();
    virtual ~CQSAppServices();
    CQSAppServices(const CQSAppServices&) = delete;
    CQSAppServices& operator=(const CQSAppServices&) = delete;

    // The installed services, or the base's when none is installed.
    static CQSAppServices* Get();
    // Installs pServices (not owned; null goes back to the base's) and returns the previous one.
    static CQSAppServices* Install(CQSAppServices* pServices);

    // Where a message goes (bits).
    enum eOutput : int {
        outStatus = 0x1, // the status bar
        outPane = 0x2,   // the output window's Results page
        outBox = 0x4,    // a message box (never while automation drives the program)
        outError = 0x8,  // an error (error icon, marked as such)
    };
    // Shows text where flags say. The base hands it to the agent manager's results callback, or
    // without one to the debug output and, for a box, to AfxMessageBox.
    virtual void Output(const wchar_t* text, int flags);

    // Records one user action as a script statement for the command console: ";" is appended
    // when asked and the language is JScript; the line is kept only while recording is on and no
    // automation call, client creation, start-up, deferred shell command, undo/redo or row edit is
    // under way. The base keeps the lines in m_asRecorded until the console takes them.
    virtual void RecordScriptLine(const wchar_t* line, bool appendTerminator);
    // The recording language: true for JScript, false for VBScript.
    virtual bool IsJavaScript();

    // The command line's output path, where a document saved during start-up goes; the base has none.
    virtual CString CommandFileOutput() { return CString(); }

    // Drops the deferred work of the idle loop (a closing document must not meet it later).
    virtual void EmptyIdleQueue();
    // Puts every script engine of the program back to its initialised state, so that the scripts
    // release the objects they hold. The base knows of no engine.
    virtual void StopAllScripts();
    // True while the class factory or the template server creates an object for an outside client.
    virtual bool IsCreatingForClient();
    // The automation Application object with a reference added (the base's: the one CiXApp).
    virtual LPDISPATCH GetAutomationApp();

    // The document of the active view of the active MDI child (a CiMoxelDoc), or null.
    virtual CiMoxelDoc* GetActiveDocument();
    // Brings the frame of the document's first view to the front (with the focus when asked);
    // false when the document has no view or frame.
    virtual bool ActivateDocument(CiMoxelDoc* pDoc, bool bGiveFocus);
    // The main frame's hide-a-document-frame: the frame is deactivated (the next child becomes the
    // active one) and hidden, its title refreshed; false without a frame.
    virtual bool HideDocumentFrame(CFrameWnd* pFrame);
    // The Application object's Flash started the flash timer: the program's main frame starts
    // counting its ticks. The base has no such frame.
    virtual void FlashStarting() {}
    // The open documents: every CiMoxelDoc whose first view has a window, hidden ones included,
    // in template and document order.
    virtual void GetOpenDocuments(CObList* pList);
    // Mode 0: a path match at once, else the last name match, else the first match of name +
    // ".KVG"; mode 1: path only; mode 2: name only (the last one). Null when nothing matches.
    virtual CiMoxelDoc* FindOpenDocument(const wchar_t* name, int mode);
    // FindOpenDocument's matching over a list of documents (CiMoxelDoc objects only).
    static CiMoxelDoc* MatchOpenDocument(const CObList& docs, const wchar_t* name, int mode);
    // Missing, -1 or not a number: the active document; a number: the open document at that
    // 0-based position; text: FindOpenDocument mode 0. Null when nothing is found.
    virtual CiMoxelDoc* DocumentFromVariant(const VARIANT* pIndex);

    // The document manager's new-document request: filled by the caller, read by the document
    // templates and new documents, reset after each request.
    struct NewRequest {
        CString strType;   // a template's document name or extension word ("KVG"); empty: none
        CString strTitle;  // the new document's title; a document of that name already open stops it
        CString strRequest1, strRequest2, strRequest3; // handed to a new grid's agent
        const IRb* pLinkProperties = nullptr;      // borrowed
        const IRb* pTableProperties = nullptr;     // borrowed
        const IRb* pConnectorProperties = nullptr; // borrowed; group 3 names the agent
        int nRunMode = 0;
        BOOL bHidden = FALSE;        // documents open invisible and stay out of the recent files
        BOOL bAutoRunScript = FALSE; // a script document runs its script after loading
        CDocument* pNewDocument = nullptr; // what the last request made or opened
    };
    virtual NewRequest& Request();
    virtual void ResetNewRequest();
    // File New with the pending request: the template the type names (a type that names none is
    // reported, "ERROR: Unknown document type %s."), else the first template while automation
    // drives the program, else the framework's choice. Null when nothing was made.
    virtual CDocument* RunFileNew();
    // Opens the file with the pending request: with a type, by the template whose extension it
    // names; otherwise the template that suits the file best. Null (reported) when it failed.
    virtual CDocument* OpenDocumentFile(const wchar_t* path);
    // The agent that reads the data file, by its extension; null when no agent reads it. The base
    // has no agents: opening data files through agents comes with the shell's agent loading, so
    // the base raises a dispatch exception saying so.
    virtual CiMoxelAgent* PickAgentForFile(const wchar_t* path);
    // A Properties object's list into *pList; missing and empty values give an empty list. False
    // for a value that is an object but not a Properties object. The base knows no Properties
    // object: it accepts missing and empty values only.
    virtual bool VariantToResbuf(const VARIANT& value, IRb* pList);

    // The template a type word names (document name or extension without the dot, any case).
    static CDocTemplate* FindTemplateByType(const wchar_t* type);

    BOOL m_bRecordScript = FALSE; // the "RecordScript" setting
    BOOL m_bJavaScript = FALSE;   // the "JavaScript" setting
    CStringArray m_asRecorded;    // recorded lines not yet taken by a console
    // Set by the class factory and the template server while they create an object for a client.
    static BOOL s_bFactoryCreating;
    static BOOL s_bTemplateServerCreating;

protected:
    NewRequest m_request;
};

// The scope of a call that automation makes (a "tracked" member): the rest of the program shows
// no boxes and records no statements while it runs.
struct CQSAutomationCall {
    CiAutomationTracker automation;
    CiInterfaceTracker interfaceCall;
};
