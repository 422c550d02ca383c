// CiMoxelGridDoc: life, creation from the pending request, the formula mode and the document
// overrides. Shape, column cache, cells, archive and automation live in CiMoxelGridDoc*.cpp.
#include "CiMoxelGridDoc.h"

#include "CiCompressMirrorFile.h"
#include "CiMoxelAgent.h"
#include "CiMoxelApp.h"
#include "CiMoxelCmdPipe.h"
#include "CiMoxelDocHost.h"
#include "CiMoxelRblUtil.h"
#include "CiMoxelState.h"
#include "CiXGridMembers.h"
#include "MoxelGridPrivate.h"
#include "QSAppServices.h"

// Routes the grid's commands to their handlers, builds a new grid from the pending request, and
// adapts the base document's clearing, file opening and saving. A new grid takes two stages:
// InitNewFromAgent fills the members and notes a refusal in m_bGridCreated, then OnNewDocument
// tests that flag, runs the base, loads the agent's data and finishes the shape.
// s_bInitialisingNew links the second stage to DeleteContents, so that the lists filled in the
// first stage survive the base call. The formula mode is held twice, in m_nFormulaMode and in
// property 75, and SetFormulaMode changes both.
IMPLEMENT_DYNCREATE(CiMoxelGridDoc, CiMoxelDoc)

BEGIN_MESSAGE_MAP(CiMoxelGridDoc, CiMoxelDoc)
    ON_COMMAND(eCmdDataLink, &CiMoxelGridDoc::OnDataLink)
    ON_UPDATE_COMMAND_UI(eCmdDataLink, &CiMoxelGridDoc::OnUpdateDataLink)
    ON_COMMAND(ID_EDIT_UNDO, &CiMoxelGridDoc::OnEditUndo)
    ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, &CiMoxelGridDoc::OnUpdateEditUndo)
    ON_COMMAND(ID_EDIT_REDO, &CiMoxelGridDoc::OnEditRedo)
    ON_UPDATE_COMMAND_UI(ID_EDIT_REDO, &CiMoxelGridDoc::OnUpdateEditRedo)
    // Find, replace and select (CiMoxelGridDocFind.cpp).
    ON_COMMAND_EX(idFindSingle, OnFindCommand)
    ON_COMMAND_EX(idFindAllCols, OnFindCommand)
    ON_COMMAND_EX(idFindAllGrids, OnFindCommand)
    ON_COMMAND_EX(idReplaceSingle, OnFindCommand)
    ON_COMMAND_EX(idReplaceAllCols, OnFindCommand)
    ON_COMMAND_EX(idReplaceAllGrids, OnFindCommand)
    ON_COMMAND_EX(idSelectSingle, OnFindCommand)
    ON_COMMAND_EX(idSelectAllCols, OnFindCommand)
    ON_COMMAND_EX(idRepeatFind, OnFindCommand)
    ON_COMMAND_EX(idRepeatFindUp, OnFindCommand)
    ON_COMMAND_EX(idFindDifferent, OnFindCommand)
    // Data read and written through the agent, audit, ids, patch merge (CiMoxelGridDocData.cpp,
    // CiMoxelGridDocWrite.cpp, CiMoxelGridDocAudit.cpp).
    ON_COMMAND_EX(idReload, OnReloadCommand)
    ON_COMMAND_EX(idReloadAll, OnReloadCommand)
    ON_COMMAND_EX(idReloadRows, OnReloadCommand)
    ON_COMMAND_EX(idReloadUpdate, OnReloadCommand)
    ON_COMMAND_EX(idWriteOpen, OnWriteCommand)
    ON_COMMAND_EX(idWrite, OnWriteCommand)
    ON_COMMAND_EX(idWriteView, OnWriteCommand)
    ON_COMMAND_EX(idWriteValidate, OnWriteCommand)
    ON_COMMAND_EX(idWritePreview, OnWriteCommand)
    ON_COMMAND_EX(idWritePatch, OnWriteCommand)
    ON_COMMAND_EX(idCompareFile, OnWriteCommand)
    ON_COMMAND_EX(idPatchFile, OnWriteCommand)
    ON_COMMAND_EX(idAudit, OnAuditCommand)
    ON_COMMAND_EX(idAuditRepair, OnAuditCommand)
    ON_COMMAND_EX(idListIds, OnAuditCommand)
    ON_COMMAND_EX(idListOwners, OnAuditCommand)
    ON_COMMAND_EX(idListPointers, OnAuditCommand)
    ON_COMMAND_EX(idOffsetHandles, OnAuditCommand)
    ON_COMMAND_EX(idMergePatch, OnAuditCommand)
    ON_COMMAND_EX(idInsertEntity, OnAuditCommand)
    ON_COMMAND_EX(idInsertEntityHandles, OnAuditCommand)
    ON_COMMAND(idUseDefaults, &CiMoxelGridDoc::OnUseDefaults)
    ON_UPDATE_COMMAND_UI(idUseDefaults, &CiMoxelGridDoc::OnUpdateUseDefaults)
    ON_UPDATE_COMMAND_UI(idWriteOpen, &CiMoxelGridDoc::OnUpdateDataCommand)
    ON_UPDATE_COMMAND_UI_RANGE(idPatchFile, idCompareFile, &CiMoxelGridDoc::OnUpdateDataCommand)
    ON_UPDATE_COMMAND_UI(idWritePreview, &CiMoxelGridDoc::OnUpdateDataCommand)
    ON_UPDATE_COMMAND_UI(idWritePatch, &CiMoxelGridDoc::OnUpdateDataCommand)
    ON_UPDATE_COMMAND_UI(idMergePatch, &CiMoxelGridDoc::OnUpdateDataCommand)
    ON_UPDATE_COMMAND_UI(idReload, &CiMoxelGridDoc::OnUpdateDataCommand)
    ON_UPDATE_COMMAND_UI_RANGE(idReloadRows, idReloadUpdate, &CiMoxelGridDoc::OnUpdateDataCommand)
    ON_UPDATE_COMMAND_UI_RANGE(idWrite, idWriteValidate, &CiMoxelGridDoc::OnUpdateDataCommand)
    ON_UPDATE_COMMAND_UI_RANGE(idAudit, idAuditRepair, &CiMoxelGridDoc::OnUpdateDataCommand)
    ON_UPDATE_COMMAND_UI(idInsertEntity, &CiMoxelGridDoc::OnUpdateDataCommand)
    ON_UPDATE_COMMAND_UI_RANGE(idListIds, idOffsetHandles, &CiMoxelGridDoc::OnUpdateDataCommand)
    ON_COMMAND(idBrowseData, &CiMoxelGridDoc::OnBrowseData)
    ON_UPDATE_COMMAND_UI(idBrowseData, &CiMoxelGridDoc::OnUpdateBrowseData)
    ON_COMMAND(idOpenExternal, &CiMoxelGridDoc::OnOpenExternal)
    ON_UPDATE_COMMAND_UI(idOpenExternal, &CiMoxelGridDoc::OnUpdateDataCommand)
    ON_COMMAND(idHandlesHard, &CiMoxelGridDoc::OnHandlesHard)
    ON_UPDATE_COMMAND_UI(idHandlesHard, &CiMoxelGridDoc::OnUpdateDataCommand)
    // Row, column, selection, go-to, table and export commands (CiMoxelGridDocMenu.cpp).
    ON_COMMAND(idColumnAdd, &CiMoxelGridDoc::OnColumnAdd)
    ON_UPDATE_COMMAND_UI(idColumnAdd, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND(idColumnRemove, &CiMoxelGridDoc::OnColumnRemove)
    ON_UPDATE_COMMAND_UI(idColumnRemove, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND(idColumnInsert, &CiMoxelGridDoc::OnColumnInsert)
    ON_UPDATE_COMMAND_UI(idColumnInsert, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND(idColumnDelete, &CiMoxelGridDoc::OnColumnDelete)
    ON_UPDATE_COMMAND_UI(idColumnDelete, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND(idColumnDeleteEmpty, &CiMoxelGridDoc::OnColumnDeleteEmpty)
    ON_UPDATE_COMMAND_UI(idColumnDeleteEmpty, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND(idColumnMoveRight, &CiMoxelGridDoc::OnColumnMoveRight)
    ON_UPDATE_COMMAND_UI(idColumnMoveRight, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND(idColumnMoveRightRibbon, &CiMoxelGridDoc::OnColumnMoveRightRibbon)
    ON_UPDATE_COMMAND_UI(idColumnMoveRightRibbon, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND(idColumnMoveLeft, &CiMoxelGridDoc::OnColumnMoveLeft)
    ON_UPDATE_COMMAND_UI(idColumnMoveLeft, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND(idColumnProperties, &CiMoxelGridDoc::OnColumnProperties)
    ON_UPDATE_COMMAND_UI(idColumnProperties, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND(idColumnAutoResize, &CiMoxelGridDoc::OnColumnAutoResize)
    ON_UPDATE_COMMAND_UI(idColumnAutoResize, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND(idFormatGrid, &CiMoxelGridDoc::OnFormatGrid)
    ON_UPDATE_COMMAND_UI(idFormatGrid, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND(idRowAppend, &CiMoxelGridDoc::OnRowAppend)
    ON_UPDATE_COMMAND_UI(idRowAppend, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND(idRowTruncate, &CiMoxelGridDoc::OnRowTruncate)
    ON_UPDATE_COMMAND_UI(idRowTruncate, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND(idRowInsert, &CiMoxelGridDoc::OnRowInsert)
    ON_UPDATE_COMMAND_UI(idRowInsert, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND(idRowDelete, &CiMoxelGridDoc::OnRowDelete)
    ON_UPDATE_COMMAND_UI(idRowDelete, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND(idRowMoveUp, &CiMoxelGridDoc::OnRowMoveUp)
    ON_UPDATE_COMMAND_UI(idRowMoveUp, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND(idRowMoveDown, &CiMoxelGridDoc::OnRowMoveDown)
    ON_UPDATE_COMMAND_UI(idRowMoveDown, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND(idRowMoveDownRibbon, &CiMoxelGridDoc::OnRowMoveDownRibbon)
    ON_UPDATE_COMMAND_UI(idRowMoveDownRibbon, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND(idUndoEnabled, &CiMoxelGridDoc::OnUndoEnabled)
    ON_UPDATE_COMMAND_UI(idUndoEnabled, &CiMoxelGridDoc::OnUpdateUndoEnabled)
    ON_COMMAND(idSelectAll, &CiMoxelGridDoc::OnSelectAll)
    ON_COMMAND(idSelectColumn, &CiMoxelGridDoc::OnSelectColumn)
    ON_UPDATE_COMMAND_UI(idSelectColumn, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND(idSelectInvert, &CiMoxelGridDoc::OnSelectInvert)
    ON_UPDATE_COMMAND_UI(idSelectInvert, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND(idSelectRow, &CiMoxelGridDoc::OnSelectRow)
    ON_UPDATE_COMMAND_UI(idSelectRow, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND_EX_RANGE(idGoTop, idGoLast, OnGoCommand)
    ON_COMMAND(idGotoCell, &CiMoxelGridDoc::OnGotoCell)
    ON_UPDATE_COMMAND_UI(idGotoCell, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND(idDataExport, &CiMoxelGridDoc::ExportGridDxfCsv)
    ON_UPDATE_COMMAND_UI(idDataExport, &CiMoxelGridDoc::OnUpdateDataExport)
    ON_COMMAND(idGridSort, &CiMoxelGridDoc::OnGridSort)
    ON_UPDATE_COMMAND_UI(idGridSort, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND(idGridGroup, &CiMoxelGridDoc::OnGridGroup)
    ON_UPDATE_COMMAND_UI(idGridGroup, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND(idGridFilter, &CiMoxelGridDoc::OnGridFilter)
    ON_UPDATE_COMMAND_UI(idGridFilter, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND(idGridJoin, &CiMoxelGridDoc::OnGridJoin)
    ON_UPDATE_COMMAND_UI(idGridJoin, &CiMoxelGridDoc::OnUpdateGridJoin)
    ON_COMMAND(idGridCopy, &CiMoxelGridDoc::OnGridCopy)
    ON_UPDATE_COMMAND_UI(idGridCopy, &CiMoxelGridDoc::OnUpdateRule)
    // Clipboard and cell editing commands (CiMoxelGridDocEditMenu.cpp).
    ON_COMMAND(idEditCopy, &CiMoxelGridDoc::OnEditCopy)
    ON_COMMAND(idEditCut, &CiMoxelGridDoc::OnEditCut)
    ON_COMMAND(idEditPaste, &CiMoxelGridDoc::OnEditPaste)
    ON_UPDATE_COMMAND_UI(idEditPaste, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND_EX(idCopyData, OnCopyData)
    ON_UPDATE_COMMAND_UI(idCopyData, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND_EX(idCopyDataWithIds, OnCopyData)
    ON_UPDATE_COMMAND_UI(idCopyDataWithIds, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND(idPasteDataNewRows, &CiMoxelGridDoc::OnPasteDataNewRows)
    ON_UPDATE_COMMAND_UI(idPasteDataNewRows, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND(idPasteData, &CiMoxelGridDoc::OnPasteData)
    ON_UPDATE_COMMAND_UI(idPasteData, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND_EX(idClearText, OnClearCells)
    ON_UPDATE_COMMAND_UI(idClearText, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND_EX(idClearVoid, OnClearCells)
    ON_UPDATE_COMMAND_UI(idClearVoid, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND_EX(idClearNull, OnClearCells)
    ON_UPDATE_COMMAND_UI(idClearNull, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND_EX_RANGE(idEditCell, idEditBack, OnEditCell)
    ON_UPDATE_COMMAND_UI_RANGE(idEditCell, idEditBack, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND_EX(idEditMemo, OnEditMemo)
    ON_UPDATE_COMMAND_UI(idEditMemo, &CiMoxelGridDoc::OnUpdateRule)
    ON_COMMAND_EX(idEditMemoCell, OnEditMemo)
    // Formulas (CiMoxelGridDocFormula.cpp).
    ON_COMMAND(idFormulaColumn, &CiMoxelGridDoc::OnFormulaColumn)
    ON_COMMAND(idFormulaCell, &CiMoxelGridDoc::OnFormulaCell)
    ON_COMMAND(idFormulaGlobal, &CiMoxelGridDoc::OnFormulaGlobal)
    ON_COMMAND(idFormulaExpression, &CiMoxelGridDoc::OnFormulaExpression)
    ON_COMMAND(idFormulaType, &CiMoxelGridDoc::OnFormulaType)
    ON_COMMAND(idFormulaEdit, &CiMoxelGridDoc::OnFormulaEdit)
    ON_COMMAND(idFormulaEditCurrent, &CiMoxelGridDoc::OnFormulaEditCurrent)
    ON_COMMAND(idFormulaRunning, &CiMoxelGridDoc::OnFormulaRunning)
    ON_COMMAND(idFormulaActivate, &CiMoxelGridDoc::OnFormulaActivate)
    ON_COMMAND(idFormulaEnable, &CiMoxelGridDoc::OnFormulaEnable)
    ON_COMMAND(idFormulaRefresh, &CiMoxelGridDoc::OnFormulaRefresh)
    ON_COMMAND(idFormulaRecalc, &CiMoxelGridDoc::OnFormulaRecalc)
    ON_COMMAND(idFormulaPeerScript, &CiMoxelGridDoc::OnFormulaPeerScript)
    ON_UPDATE_COMMAND_UI(idFormulaColumn, &CiMoxelGridDoc::OnUpdateFormulaKind)
    ON_UPDATE_COMMAND_UI(idFormulaCell, &CiMoxelGridDoc::OnUpdateFormulaKind)
    ON_UPDATE_COMMAND_UI(idFormulaGlobal, &CiMoxelGridDoc::OnUpdateFormulaKind)
    ON_UPDATE_COMMAND_UI(idFormulaExpression, &CiMoxelGridDoc::OnUpdateFormulaKind)
    ON_UPDATE_COMMAND_UI(idFormulaEdit, &CiMoxelGridDoc::OnUpdateFormulaKind)
    ON_UPDATE_COMMAND_UI(idFormulaType, &CiMoxelGridDoc::OnUpdateFormulaCurrent)
    ON_UPDATE_COMMAND_UI(idFormulaRunning, &CiMoxelGridDoc::OnUpdateFormulaRunning)
    ON_UPDATE_COMMAND_UI(idFormulaActivate, &CiMoxelGridDoc::OnUpdateFormulaActivate)
    ON_UPDATE_COMMAND_UI(idFormulaEnable, &CiMoxelGridDoc::OnUpdateFormulaEnable)
    ON_UPDATE_COMMAND_UI(idFormulaRefresh, &CiMoxelGridDoc::OnUpdateFormulaAlways)
    ON_UPDATE_COMMAND_UI(idFormulaRecalc, &CiMoxelGridDoc::OnUpdateFormulaAlways)
    ON_UPDATE_COMMAND_UI(idFormulaPeerScript, &CiMoxelGridDoc::OnUpdateFormulaPeerScript)
END_MESSAGE_MAP()

// The grid document's own members after the document's: those of the Grid object (ids 1 to 20,
// CiXGridMembers.h).
BEGIN_DISPATCH_MAP(CiMoxelGridDoc, CiMoxelDoc)
    KV_GRID_DOCUMENT_DISPATCH_MEMBERS(CiMoxelGridDoc)
END_DISPATCH_MAP()

CiMoxelGridDoc::CiMoxelGridDoc()
{
    // Takes the address of the pointer, not its value. The pointer sits in a base declared before
    // CiMoxelCmdTarget, so it still exists while that base is being destroyed.
    init(&m_pPipe);
}

// The raw pointers m_pAgent and m_pFormulaDoc are left alone: a default destructor deletes nothing
// behind them.
CiMoxelGridDoc::~CiMoxelGridDoc() = default;

// ---- Creation ------------------------------------------------------------------------------------

namespace {

// The agent a connector chain names (group 3), by run-time class name or display name.
CiMoxelAgent* agentNamed(const CString& name)
{
    if (name.IsEmpty())
        return nullptr;
    CiMoxelAgent* agent = CiMoxelDocHost::FindAgentByClass(name);
    // The class name wins: the display name is tried only when no agent has that class, so a name
    // that fits one agent's class and another's display name gives the first.
    return agent ? agent : CiMoxelDocHost::FindAgentByDisplayName(name);
}

} // namespace

// Works in a fixed order: properties, links, title, then the agent's own NewDocument, which
// therefore finds the document already filled. Without an agent it stops after the properties, and
// the links and title of the request are not taken over.
bool CiMoxelGridDoc::InitNewFromAgent()
{
    CQSAppServices::NewRequest& request = CQSAppServices::Get()->Request();
    const IRb* connector = request.pConnectorProperties;
    m_pAgent = connector ? agentNamed(CString(connector->find(propAgent))) : nullptr;
    // Done before the agent test below, so the properties reach the grid even when the name in
    // propAgent matches no agent. An empty chain leaves m_properties as it was.
    if (connector && !connector->isempty())
        m_properties = *connector;
    if (!m_pAgent)
        return true;
    // Position carries the meaning in m_links: item 0 is the link, item 1 the table. Table
    // properties are therefore taken only together with link properties; appended alone to an
    // empty list they would land at item 0 and be read as the link.
    if (request.pLinkProperties) {
        m_links.append(*request.pLinkProperties);
        if (request.pTableProperties)
            m_links.append(*request.pTableProperties);
    }
    // Set before the agent is called, so that a title the agent gives the document replaces this
    // one and is picked up further down.
    SetTitle(request.strTitle);
    // The agent gets the document's own link and column lists by address, not copies, so what it
    // writes there is already in the grid when the call returns. The three request strings are
    // passed by address as well.
    if (!m_pAgent->NewDocument(this, &m_links, &m_columns, &request.strRequest1, &request.strRequest2,
                               &request.strRequest3)) {
        CString line;
        // GetString hands Format a plain pointer, as its variable arguments need; a temporary name
        // would live until the call has returned.
        line.Format(L"Grid not created. Agent (%s) NewDocument is false.", m_pAgent->GetName().GetString());
        OutputDebugStringW(line);
        // A refusal is only noted here. The function still runs to its end and returns true, and
        // OnNewDocument is where creation fails.
        m_bGridCreated = false;
    }
    // Gives the document's title back to the request, since the agent may have changed it. An
    // empty title, or one that FindOpenDocument already finds in use, is not passed on, and the
    // request keeps the title it came with.
    if (!GetTitle().IsEmpty() && !CQSAppServices::Get()->FindOpenDocument(GetTitle(), 0))
        request.strTitle = GetTitle();
    return true;
}

// Overrides the base to keep what InitNewFromAgent prepared and to add the agent's data. A FALSE
// from any step makes the whole creation fail.
BOOL CiMoxelGridDoc::OnNewDocument()
{
    // Tested before the base call, so a refused grid goes through none of the steps below.
    if (!m_bGridCreated)
        return FALSE;
    // A copy taken now, because the later steps work on m_properties itself; FinishNewDocument
    // needs the properties as they were requested.
    const IRb requested(m_properties);
    // MFC's OnNewDocument calls DeleteContents, which would empty the rows, columns and links just
    // prepared. The flag is static and so shared by all grid documents, which is why it is set for
    // this one call and cleared directly after it.
    s_bInitialisingNew = true;
    BOOL made = CiMoxelDoc::OnNewDocument();
    s_bInitialisingNew = false;
    // The order matters, and && stops at the first failure: the data must be loaded before the
    // shape can be brought into line with it, and FinishNewDocument expects a complete grid.
    // NormalizeGrid is told whether an agent stands behind the grid.
    return made && LoadNewFromAgent() && NormalizeGrid(m_pAgent != nullptr) && FinishNewDocument(requested);
}

// ---- Formula mode --------------------------------------------------------------------------------

void CiMoxelGridDoc::SetFormulaMode(int mode)
{
    CiMoxelApp* app = CiMoxelApp::Get();
    // Compared before m_nFormulaMode is overwritten, or a change could not be seen. Setting the
    // same mode again does not mark the document, nor does a change while m_bAutoRunGridScript is
    // off or there is no application object.
    if (mode != m_nFormulaMode && app && app->m_bAutoRunGridScript)
        SetModifiedFlag(TRUE);
    m_nFormulaMode = mode;
    // The active mode is stored as the absence of property 75, not as a 0. Going to formulasOff
    // writes 75 = 1; going back to formulasActive deletes the entry, so a grid with running
    // formulas carries no trace of it.
    if (mode == formulasActive)
        m_properties.del(propFormulaState);
    else
        m_properties.set(IRb(propFormulaState, mode, 0));
}

// ---- Document overrides --------------------------------------------------------------------------

void CiMoxelGridDoc::DeleteContents()
{
    // While a new grid is being made the lists already hold its content and are kept. The cell and
    // cache resets below run in both cases.
    if (!s_bInitialisingNew) {
        // A large row list is freed at idle time rather than under the user's hand.
        CiMoxelRblUtil::IdleDelete(&m_rows);
        m_columns.empty();
        m_links.empty();
    }
    // The cell cursor holds raw pointers into a row chain (chain and current), which must not be
    // used once the rows are gone.
    invalidateCells();
    // Makes the next user of the cache rebuild its counts and per-column arrays from the lists
    // instead of relying on those of the old content.
    m_cache.valid = false;
    m_nRowCursor = -1;
    CiMoxelDoc::DeleteContents();
}

// Opens the file through the compressing file class in place of MFC's mirror file. On success the
// caller owns the returned object; on failure it is deleted here, null is returned, and the reason
// is in pError if Open was given one.
CFile* CiMoxelGridDoc::GetFile(LPCWSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    // The compression word counts units of 1024 and the product must fit 16 bits: the default 60
    // gives 61440 and the limit 63 gives 64512, but 64 would give 65536, which the cast turns into
    // 0.
    auto* file = new CiCompressMirrorFile(static_cast<uint16_t>(m_wCompression * 1024u));
    if (file->Open(lpszFileName, nOpenFlags, pError))
        return file;
    delete file;
    return nullptr;
}

// Saves in three steps: the shape is settled, the base writes the grid file, and then the peer
// formula script follows it.
BOOL CiMoxelGridDoc::DoSave(LPCWSTR lpszPathName, BOOL bReplace)
{
    {
        // The inner block bounds the life of this state object: it covers NormalizeGrid and is
        // gone before the base starts to write the file.
        CiMoxelState saving(CiMoxelState::eStateSaveWithFormulas);
        NormalizeGrid(false);
    }
    // When the grid's own save fails or is cancelled, the peer script is not saved either, so the
    // script does not get ahead of its grid.
    if (!CiMoxelDoc::DoSave(lpszPathName, bReplace))
        return FALSE;
    // The peer formula script goes with the grid; a saved copy (bReplace false) leaves its name.
    SaveFormulaDocument(bReplace != FALSE);
    // SaveFormulaDocument returns nothing, so this result speaks for the grid file alone.
    return TRUE;
}
