// CiMoxelAgentDwg: the drawing agent, the connector that links grid documents to DWG and DXF
// drawings. Grid documents whose connector name is "Drawing" hand it every data operation; the main
// frame routes the drawing commands of the ribbon to its command map; the program hands it work that
// arrived on the command line through Automation ("Command").
//
// The agent exists once per process. Its operations live in one source per road:
//   CiMoxelAgentDwg.cpp        the object, new links, link settings, filters, automation
//   MoxelAgentDwgLoad.cpp      the load road (DataLoad)
//   MoxelAgentDwgWrite.cpp     the write road (DataWrite, dataWrite, createDxf, taskConfirmWrite)
//   MoxelAgentDwgIds.cpp       object id audit, offsets and insert
//   MoxelAgentDwgLink.cpp      the Drawing Link and Settings dialogs' commands (CiDwgLinkDlg,
//                              CiMoxelAgentDwgFoldersDlg); CiDwgHandleDlg is the ids' dialog
//   CiMoxelAgentDwgHistoryDlg.* the version history dialog; MoxelAgentDwgHistoryActions.cpp its
//                              actions (command, OnDataHistory); MoxelAgentDwgResolve.cpp resolve
//   MoxelAgentDwgSync.cpp      Sync Central and the sync commands' update; MoxelAgentDwgPublish.cpp
//                              Publish; MoxelAgentDwgManage.cpp and CiSyncCentralDlg Manage Projects
// The DXF reader's options and operations (CiMoxelDxfReader) are the agent's too.
#pragma once

#include "CiMoxelAgent.h"
#include "CiMoxelEngine.h"
#include "MoxelDxfReader.h"
#include "irb.h"
#include "irbl.h"

class CiMoxelAgentDwgHistoryDlg;
class CStdioFile;

class KVAGENTDWG_API CiMoxelAgentDwg : public CiMoxelAgent, public CiMoxelDxfReader {
    DECLARE_DYNCREATE(CiMoxelAgentDwg)
public:
    CiMoxelAgentDwg();
    ~CiMoxelAgentDwg() override;
    CiMoxelAgentDwg(const CiMoxelAgentDwg&) = delete;
    CiMoxelAgentDwg& operator=(const CiMoxelAgentDwg&) = delete;

    // ---- The agent's operations -------------------------------------------------------------
    CString GetName() override;
    CString GetDescription() override;
    void GetPropDesc(const CiMoxelPropDesc** link, const CiMoxelPropDesc** table) override;
    CString GetFileFilter(const wchar_t* extension, CString* typeName, CString* defaultType) override;
    bool DataCreate(const wchar_t* file, const wchar_t*) override;
    bool NewDocument(CDocument* doc, IRbl* links, IRbl* columns, CString* file, CString*, CString*) override;
    bool DataLoad(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns) override;
    // The patch-text and comparison write.
    bool DataWrite(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns, CStringArray* lines) override;
    // The write preview: columns, updates, appends and deletes.
    bool DataWrite(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns, IRbl* previewColumns, IRbl* updates,
                   IRbl* appends, IRbl* deletes) override;
    // The plain write; the drawing engine calls it after a merge.
    bool DataWrite(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns) override;
    bool DataAudit(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns, bool assign,
                   CStringArray* messages) override;
    bool DataHandles(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns, unsigned command,
                     CStringArray* messages, bool* dryRun, const CArray<long, long>& selected) override;
    bool DataInsert(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns, const wchar_t* type, bool) override;
    bool ApplyColumnsToLink(IRbl* links, const IRbl& columns) override;
    bool OnDataLinkProperties(IRbl* links, IRbl*, IRbl*) override;
    void GetLinkInfo(const IRbl& links, eUpdateFlag* mode, CString* text, IRbl* columnTypes) override;
    IRb Automation(const wchar_t* method, const IRb& first, const IRb& second) override;
    void OnUpdateUINEA(CCmdUI* cmd) override;
    void OnUpdateRowInsertNew(CCmdUI* cmd) override;
    void Initialize() override;

    // ---- Members the agent's other roads call -----------------------------------------------
    // Runs the Drawing Link dialog on row 0 of the list; in defaults mode the profile's
    // "DxSettings" take the result. True when the user pressed OK and the record was written.
    bool DataLinkPropertiesDlg(IRbl* links, bool defaults);
    // The history's drawing actions: 1027 Patch, 1029/1035 Merge, 1034 DX Edit; false for any other id.
    bool command(__int64 id, const CString& file1, const CString& file2, const CString& file3,
                 const CString& file4, unsigned __int64 patchOptions, unsigned __int64 commandOptions);
    // Resolves every unresolved workshare conflict without review; keepMine keeps the user's file
    // where no merge is possible. report (when given) lists what was kept or left.
    bool resolve(bool keepMine, CiMoxelEngine::PFNPROGRESS progress, CString* report);
    // ---- Workshare sync (Sync Central, Manage Projects, Publish) ------------------------------
    // Copies a workshared project's files (entries "path;tracked[;central]") into its publish folder;
    // only files newer than their copy there are copied. True when the copy ran to the end.
    bool publish(const CStringArray& entries, const wchar_t* projectFolder, const wchar_t* publishFolder);
    // The Manage Projects dialog and the sync of its one project.
    int synccentraldlg(bool publishMode);

    // The one agent of the process, or NULL while none exists.
    static CiMoxelAgentDwg* current();
    // The folder of the DXF templates: the agent's support folder, set by Initialize.
    static CString supportFolder();

    // The link record's property table: the ten groups a link names, ended by code 0.
    static const CiMoxelPropDesc m_pdLink[];

    CiMoxelAgentDwgHistoryDlg* m_pHistoryDlg; // the modeless history dialog while one is open

protected:
    // ---- Commands of the ribbon ------------------------------------------------------------
    afx_msg void OnMxdgOpenDrawing();
    afx_msg void OnUpdateMxdgOpenDrawing(CCmdUI* cmd);
    afx_msg void OnMxdgProgramFolders();
    afx_msg void OnMxdgProperties();
    afx_msg void OnSyncCentral();
    afx_msg void OnUpdateSyncCentral(CCmdUI* cmd);
    afx_msg void OnSyncPublish();
    afx_msg void OnSyncManage();
    afx_msg void OnDataHistory();
    DECLARE_MESSAGE_MAP()

private:
    // The write road's one routine under the three DataWrite overloads.
    bool dataWrite(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns);
    // Opens the output DXF file; a path without a folder goes into the default documents folder.
    bool createDxf(CStdioFile* file, const wchar_t* path);
    // Asks before a drawing is created or replaced; false when the user declines.
    bool taskConfirmWrite(CString drawing, CString dxf, bool* openInAcad, bool* drawingExists);
    // ---- Workshare sync ---------------------------------------------------------------------------
    // The entry of Sync Central and of Publish.
    void onsynccentral(bool publishMode);
    // The Sync Central and Resolve Conflicts task dialogs: 0 nothing more, 1 done, -1 Manage Projects,
    // -2 review conflicts in the history (on *firstConflict).
    int synccentral(CString* firstConflict);
};
