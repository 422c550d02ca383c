// CiMoxelAgent: the base of every agent, the connector between grid documents and an outside data
// source. Agents reach the program only through the process-wide manager (GetManager).
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include "CiMoxelAgentManager.h"

class CDocument;
class CiMoxelPropDesc;
// The update mode of a data link (defined with the data engine).
enum eUpdateFlag : int;

class KVLIB_API CiMoxelAgent : public CCmdTarget {
    DECLARE_DYNAMIC(CiMoxelAgent)
public:
    // The kind of an update command (held in CiMoxelEngine::m_fUpdateType); 1, 4, 5 and 6 write DXF.
    enum euUpdateType : int {
        eUpdateNone = 0,
        eUpdate = 1,       // update
        ePreview = 2,      // preview
        eChangeScript = 3, // change script (for a drawing, the DWP patch)
        eView = 4,         // view
        eWriteDxf = 5,     // writes DXF lines; no command of its own
        eValidate = 6,     // validate
    };

    CiMoxelAgent();
    ~CiMoxelAgent() override;

    // The agent's operations, in slot order (agent modules and the program depend on it).
    virtual CString GetName();
    virtual CString GetDescription();
    virtual void GetPropDesc(const CiMoxelPropDesc** link, const CiMoxelPropDesc** table);
    virtual CString GetFileFilter(const wchar_t* extension, CString* typeName, CString* defaultType) = 0;
    virtual bool OnFileLinkProperties(const wchar_t* file, const wchar_t*, bool*);
    virtual bool DataCreate(const wchar_t* file, const wchar_t*);
    virtual bool NewDocument(CDocument* doc, IRbl* links, IRbl*, CString* request1, CString* request2,
                             CString* request3) = 0;
    virtual bool DataLoad(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns);
    virtual bool DataWrite(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns, CStringArray* messages);
    virtual bool DataWrite(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns, IRbl*, IRbl*, IRbl*, IRbl*);
    virtual bool DataWrite(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns) = 0;
    virtual bool DataAudit(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns, bool, CStringArray* messages);
    virtual bool DataHandles(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns, unsigned command,
                             CStringArray* messages, bool*, const CArray<long, long>&);
    virtual bool DataInsert(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns, const wchar_t*, bool);
    virtual bool OnModifyColumns(CDocument* doc, const IRbl& oldColumns, const IRbl& newColumns);
    virtual bool ApplyColumnsToLink(IRbl* links, const IRbl& columns);
    virtual bool OnDataLinkProperties(IRbl* links, IRbl* rows, IRbl* columns);
    virtual void GetLinkInfo(const IRbl& links, eUpdateFlag* mode, CString* text, IRbl* keys);
    // A script's App.Agent call; a command that failed answers false (a lone boolean) and leaves
    // its reason in CiMoxelEngine::m_sDelayedErrorMessage, which the script then receives as its error.
    virtual IRb Automation(const wchar_t* command, const IRb& a, const IRb& b);
    virtual CWnd* CreateDataWindow(CWnd* parent, UINT id);
    // Interface state of the grid documents' data commands: write commands enabled (kind: the
    // update kind of the command), the others disabled. Derived agents route command ids to them.
    virtual void OnUpdateDataWrite(CCmdUI* cmd, euUpdateType kind);
    virtual void OnUpdateUINEA(CCmdUI* cmd);
    virtual void OnUpdateRowInsertNew(CCmdUI* cmd);
    // Called once, at the program's first idle time.
    virtual void Initialize();

    // The one manager object of the process; never NULL.
    static CiMoxelAgentManager* GetManager();
    // The manager's agents folder + GetName() + "\", without any "\_korvane.Release".
    CString GetSupportPath();

    CRuntimeClass* m_pGridClass; // grid window class of this agent's documents; NULL: the core grid
    HINSTANCE m_hModule;         // the agent module that defines the class; NULL when built in
    HWND m_hDataWindow;          // the agent's window in the source pane; NULL while none

    DECLARE_MESSAGE_MAP()
};
