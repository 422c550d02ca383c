// CiMoxelAgentManager: the one channel from agents and the core library to the desktop program, a
// table of host callbacks filled by the program at start-up. Every method forwards to its callback
// and answers a fixed "nothing" while the callback is unset, so a process without the program works.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"

class CDocument;
class CiMoxelAgent;
class CiMoxelCug;
class IRb;
class IRbl;

class KVLIB_API CiMoxelAgentManager {
public:
    typedef void (*PFNRESULTS)(const wchar_t* text, bool status, bool box, bool pane, bool error, bool log);
    typedef bool (*PFNCOMMAND)(const wchar_t* line);
    typedef CDocument* (*PFNNEWDOCUMENTFILE)(CiMoxelAgent* agent, const wchar_t*, const wchar_t*, const wchar_t*);
    typedef CDocument* (*PFNNEWDOCUMENTLINK)(CiMoxelAgent* agent, const IRb& link, const wchar_t* path,
                                             const wchar_t* title);
    typedef CDocument* (*PFNNEWDOCUMENTGRID)(CiMoxelAgent* agent, IRbl*, IRbl*, const IRb&, const wchar_t*);
    typedef CDocument* (*PFNNEWTEXTDOCUMENT)(const wchar_t* type, const CStringArray* lines, const wchar_t* title);
    typedef bool (*PFNGETDOCUMENTDATA)(CDocument* doc, CiMoxelAgent** agent, IRbl** links, IRbl** columns,
                                       IRbl** rows);
    typedef bool (*PFNSAVEDATA)(const wchar_t* path, const IRb& properties, const IRbl& links, IRbl* rows,
                                IRbl* columns);
    typedef bool (*PFNREADDATA)(const wchar_t* path, IRbl* links, IRbl* rows, IRbl* columns, IRb* properties);
    typedef CDocument* (*PFNGETACTIVEDOCUMENT)();
    typedef CDocument* (*PFNFINDDOCUMENT)(const CString& name, int mode);
    typedef CiMoxelCug* (*PFNGETGRIDCTRL)(CDocument* doc);
    typedef void (*PFNRELEASELATER)(IRbl* rows);
    typedef void (*PFNADDTORECENTFILELIST)(const wchar_t* path, bool, const IRb* grid, const IRbl* agent);

    CiMoxelAgentManager();
    // Member-wise; defined in the library so that agent modules link to the exported pair.
    CiMoxelAgentManager(const CiMoxelAgentManager& other);
    CiMoxelAgentManager& operator=(const CiMoxelAgentManager& other);
    virtual ~CiMoxelAgentManager();

    void Results(const wchar_t* text, bool status, bool box, bool pane, bool error, bool log);
    // True when JScript is the recording language; records a non-NULL statement.
    bool Command(const wchar_t* line);
    CDocument* NewDocumentFile(CiMoxelAgent* agent, const wchar_t* a, const wchar_t* b, const wchar_t* c);
    CDocument* NewDocumentLink(CiMoxelAgent* agent, const IRb& link, const wchar_t* path, const wchar_t* title);
    CDocument* NewDocumentGrid(CiMoxelAgent* agent, IRbl* rows1, IRbl* rows2, const IRb& properties,
                               const wchar_t* title);
    // Holds the state bit 0x40 around the callback.
    CDocument* NewTextDocument(const wchar_t* type, const CStringArray* lines, const wchar_t* title);
    bool GetDocumentData(CDocument* doc, CiMoxelAgent** agent, IRbl** links, IRbl** columns, IRbl** rows);
    bool SaveData(const wchar_t* path, const IRb& properties, const IRbl& links, IRbl* rows, IRbl* columns);
    bool ReadData(const wchar_t* path, IRbl* links, IRbl* rows, IRbl* columns, IRb* properties);
    CDocument* GetActiveDocument();
    CDocument* FindDocument(const CString& name, int mode);
    CiMoxelCug* GetGridCtrl(CDocument* doc);
    void AddToRecentFileList(const wchar_t* path, bool flag, const IRb* grid, const IRbl* agent);
    // Stored only while the current thread has a main window; otherwise ignored.
    void SetDefaultCmdTarget(CCmdTarget* target);
    CCmdTarget* GetDefaultCmdTarget();
    // The running program's folder followed by "Agent\".
    CString GetAgentUlkPath();

    // The table, in this order; the program fills it before it loads agents.
    CCmdTarget* m_pDefaultCmdTarget;
    PFNRESULTS m_pfnResults;
    PFNCOMMAND m_pfnCommand;
    PFNNEWDOCUMENTFILE m_pfnNewDocumentFile;
    PFNNEWDOCUMENTLINK m_pfnNewDocumentLink;
    PFNNEWDOCUMENTGRID m_pfnNewDocumentGrid;
    PFNNEWTEXTDOCUMENT m_pfnNewTextDocument;
    PFNGETDOCUMENTDATA m_pfnGetDocumentData;
    PFNSAVEDATA m_pfnSaveData;
    PFNREADDATA m_pfnReadData;
    PFNGETACTIVEDOCUMENT m_pfnGetActiveDocument;
    PFNFINDDOCUMENT m_pfnFindDocument;
    PFNGETGRIDCTRL m_pfnGetGridCtrl;
    PFNRELEASELATER m_pfnReleaseLater;
    PFNADDTORECENTFILELIST m_pfnAddToRecentFileList;
};
