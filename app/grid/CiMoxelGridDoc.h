// CiMoxelGridDoc: the desktop program's grid document: rows of values under typed column definitions
// with a property list, optionally linked to a data source through an agent. It keeps its shape
// (column count, row count, column indexes) consistent after every structural change, caches what
// every cell read needs per column, turns stored values into display cells and typed text back into
// values, and stores itself as a snapshot archive (.kvg, .dxg). The grid view, the command channel's
// commands, formulas and agent reads and writes are built on the seams left here.
#pragma once

#include "CiMoxelCmdTarget.h"
#include "CiMoxelCug.h"
#include "CiMoxelDoc.h"
#include "CiMoxelGridCell.h"
#include "CiMoxelGridDocOps.h"
#include "irbl.h"

#include <functional>
#include <unordered_map>
#include <vector>

class CiMoxelAgent;
class CiMoxelCmdPipe;
struct CiMoxelGridConnection;
class CiMoxelCug;
class CiMoxelGridView;

// The command pipe outlives the document's command target: a base built before it.
struct CiMoxelGridDocPipe {
    CiMoxelCmdPipe* m_pPipe = nullptr;
};

class CiMoxelGridDoc : public CiMoxelDoc,
                       private CiMoxelGridDocPipe,
                       public CiMoxelCmdTarget,
                       public CiMoxelGridDocOps,
                       public CiMoxelCugSizing {
    DECLARE_DYNCREATE(CiMoxelGridDoc)
public:
    // Grid property codes (the properties chain).
    enum eGridProperty : short {
        propAppName = 1,       // header only
        propDocType = 2,       // header only
        propAgent = 3,         // the agent that connects the grid
        propNewAgent = 4,      // the agent to switch to at the next load
        propFont = 8,          // default font face
        propAppVer = 70,       // header only
        propDocVer = 71,       // header only
        propRowHeight = 72,    // default row height
        propFocus = 73,        // the grid window draws its focus rectangle
        propBorderStyle = 74,  // border style of the default cell
        propFormulaState = 75, // formula mode
        propWidth = 76,        // default column width
        propFormulaType = 77,  // (a column property, listed with the grid's too)
        propFontHeight = 78,   // default font height
        propFontWeight = 79,   // default font weight
        propNumCols = 90,      // column count, kept equal to the column definitions
        propNumRows = 91,      // row count, kept equal to the rows
        propBorderColor = 95,  // border pen of the default cell
        propTextColor = 97,    // text colour of the default cell
        propBackColor = 98,    // background of the default cell
        propWatermark = 291,   // the grid control's Excel-style borders
        propDisplayText = 292, // every cell shows plain text; empty and null cells are marked
        propUndo = 295,        // command recording for undo and redo
        propFontItalic = 298,  // default font italic
    };
    // Column definition codes the document reads.
    enum eColumnCode : short {
        colName = 1,         // data name (matching incoming data)
        colLabel = 6,        // heading text; the name a column is found by
        colFormula = 7,      // formula text
        colType = 70,        // OLE DB type of the values (0: none)
        colWidth = 76,       // width in the grid window (absent or negative: the default)
        colFormulaType = 77, // kind of formula
        colOrdinal = 90,     // data ordinal; a column with one must have a name
        colParent = 92,      // dropped with code 96 from a column that repeats another's index
        colIndex = 96,       // position of the column's values within each row
        colTextColor = 97,   // text colour of the column's cells
        colColor = 98,       // background of the column's cells
        colHidden = 296,     // the column is not shown
    };
    // Commands of the grid's command channel.
    enum eGridCommand : int {
        cmdSetCell = 0,
        cmdDeleteRow = 1,
        cmdInsertRow = 2,
        cmdExchangeRows = 3,
        cmdDeleteColumn = 4,
        cmdInsertColumn = 5,
        cmdExchangeColumns = 6,
        cmdSetColumn = 7,
        cmdResize = 8,
        cmdSetProperties = 9,
    };
    // Selections of more cells than this are edited with undo switched off.
    enum : long { kMaxUndoCells = 1024 };
    // Formula modes (property 75).
    enum eFormulaMode : int { formulasActive = 0, formulasOff = 1, formulasWaiting = 2, formulasFailed = 3 };
    // The header's format words; a file whose version word is above these is from a newer program.
    enum : short { kAppVer = 0x320, kDocVer = 0x107 };
    // Compression words above this would not fit the file's 16-bit block word.
    enum : WORD { kMaxCompression = 63 };

    CiMoxelGridDoc();
    ~CiMoxelGridDoc() override;

    // ---- Creation ----------------------------------------------------------------------------
    // Fills a new document from the document manager's pending request (its agent, properties,
    // link properties and title) and lets the agent make the grid. Always true; a refusal clears
    // m_bGridCreated, so that OnNewDocument fails.
    bool InitNewFromAgent();

    // ---- Shape ---------------------------------------------------------------------------------
    // Gives the grid its shape from properties 90 and 91 or from the lists; false when existing
    // column definitions do not match the column count.
    bool NormalizeGrid(bool agentBacked);
    // Checks every column index, every row's length and the row count (reported when wrong).
    bool ValidateGrid(bool checkNames);
    // Columns without a position take their place in the list (an agent's columns, before a save).
    void NumberColumns();
    // Replaces the column definitions and moves the row elements with them (a definition without
    // code 96 is a new, empty column); false when the definitions' indexes do not resolve.
    bool ApplyColumns(const IRbl& columns);
    // ApplyColumns with the program's defaults, repeated indexes dropped, the agent told and the
    // grid refreshed.
    bool SetColumns(const IRbl& columns);
    // After a structural change: caches invalidated, with renumber the counts and indexes set again;
    // the command history cleared with resetUndo. (The automation objects' refresh is this one.)
    void RefreshGrid(bool redraw, bool renumber, bool resetUndo, bool markModified) override;
    // The properties brought to the grid window (font, row height, default width, lines, focus
    // rectangle, the default cell, formula mode, undo), a change recorded as statements; nothing
    // without a window or when they are the ones last applied (CiMoxelGridDocFormat.cpp).
    void ApplyGridProperties();
    // Each shown column's width and colours from its definition become its column in the window.
    void ApplyColumnFormats();
    // A script's Properties object replaces the properties (the counts stay the lists'), applied;
    // anything else raises 65209. Nothing while the window is missing or editing a cell.
    void SetProperties(LPDISPATCH properties) override;

    // ---- Column cache and visible columns --------------------------------------------------------
    void UpdateColumnCache();
    int GetColumnCount(bool all);
    int GetRowCount();
    // Visible index of a column (-1 when past the end); *hidden receives the column's flag.
    int GetVisibleColumnIndex(int column, bool* hidden = nullptr);
    int GetColumnFromVisible(int visible);
    int FindVisibleColumn(const wchar_t* label);
    // A label (any case) or a positive number: the 1-based visible column; -1 otherwise.
    int ColumnFromVariant(const VARIANT& column);
    int FindColumnByLabel(const wchar_t* label);
    CString GetColumnLabel(int column);
    CString GetVisibleColumnLabel(int visible, bool asIdentifier);
    static CString ColumnIdentifier(const CString& label, bool strip);
    // "A" to "Z" for the first 26 columns, then the 1-based number.
    static CString DefaultColumnLabel(int index);
    // The cached per-column values; an index outside the cache raises CInvalidArgException.
    bool IsColumnHidden(int column) const;
    short GetColumnResultType(int column) const;
    DWORD GetColumnOleType(int column) const;

    // ---- Formula mode ------------------------------------------------------------------------
    int GetFormulaMode() override { return m_nFormulaMode; }
    void SetFormulaMode(int mode) override;

    // ---- Cells -------------------------------------------------------------------------------
    // Positions the cell cursor on a visible column and row (-1 headings, -2 no cell) and loads the
    // cell into the scratch cell; false outside the grid or while cell access is busy.
    bool SeekCell(int visibleColumn, int row);
    // toCell: the current element into the scratch cell; else the scratch cell's text into the
    // current element, converted to its type (the element is kept when the text does not convert).
    bool TransferCell(bool toCell);
    // A value as a display cell: text, label, cell type, colours and the types it came with.
    bool ValueToCell(CiMoxelGridCell* cell, const resbuf* value, DWORD oleType, const wchar_t* label);
    // Typed text as a value of type (0: the type of the stored cell's column); false (reported)
    // when the text is no value of that type.
    bool CellTextToValue(IRb& out, const CiMoxelGridCell& cell, short type, const CiMoxelGridCell& stored);
    // The scratch cell loaded with a cell, or null; *type the value's result type (5000 without one).
    CiMoxelGridCell* GetCellAt(int visibleColumn, int row, short* type);
    // The stored text a cell shows unchanged, read in place without loading the scratch cell; null
    // when the cell shows anything else or does not exist (GetCellAt then). displayText: the
    // document's display-text option, read once by the caller.
    const wchar_t* StoredCellText(int visibleColumn, int row, bool displayText);
    // The cursor's row with its void runs expanded and the current element found again.
    bool ExpandCurrentRow();

    // Sets a cell (visible column, row) through the command channel, undoable; false when the cell
    // does not exist.
    bool SendSetCell(const IRb& value, int column, int row);

    // The cell cursor: -2 in both indexes is no cell.
    struct CellCursor {
        int row = -2, visibleColumn = -2, element = -1;
        resbuf* chain = nullptr;   // the cursor's row
        resbuf* current = nullptr; // the element under the cursor
        bool busy = false;         // cell access under way (re-entrancy guard)
        bool cellValid = false;    // the scratch cell holds the cell under the cursor
        bool readInPlace = false;  // the cursor's cell was read by StoredCellText: not in the scratch cell
    };
    // What nested cell access saves and restores around itself.
    struct CellState {
        CellCursor cursor;
        CiMoxelGridCell format;
    };
    void SaveCellState(CellState& state);
    void RestoreCellState(const CellState& state);

    // ---- Snapshot archive ----------------------------------------------------------------------
    void Serialize(CArchive& ar) override;
    // The row lists' progress and cancel callback while the records stream; true cancels.
    static bool SerializeProgress(int row, bool loading);

    // The grid documents' answers to the shell, every member set: the snapshot templates, new grids,
    // grid views for the frame, go to a cell and the current cell for the panes and the script
    // editor, and the agents' snapshot files and document tables. The program hands it to the
    // application at its start (KorvaneMain.cpp).
    static CiMoxelGridConnection ShellConnection();
    // The agents' part of it: snapshot files read and written through a temporary grid document,
    // a grid document's tables (CiMoxelGridDocHooks.cpp).
    static void AgentConnection(CiMoxelGridConnection& grids);

    // ---- Document overrides --------------------------------------------------------------------
    void DeleteContents() override;
    CFile* GetFile(LPCWSTR lpszFileName, UINT nOpenFlags, CFileException* pError) override;
    BOOL DoSave(LPCWSTR lpszPathName, BOOL bReplace = TRUE) override;
    // Names the file and what is wrong with it.
    void ReportSaveLoadException(LPCWSTR lpszPathName, CException* e, BOOL bSaving, UINT nIDPDefault) override;

    // ---- New, open and close (CiMoxelGridDocFile.cpp) --------------------------------------------
    // After the base's new document: records the statement that repeats it, renumbers and audits.
    bool FinishNewDocument(const IRb& requested);
    BOOL OnOpenDocument(LPCWSTR lpszPathName) override;
    void OnCloseDocument() override;
    // The App.Documents.New statement of a new grid: the recorded property variables named, a
    // skipped one as Nothing (VBScript) or null (JScript).
    static CString NewDocumentStatement(bool js, const CString& name, bool grid, const CString& linkArg, bool table);
    // The peer formula script beside a grid file (.qvj or .qvb, the first that exists); empty: none.
    static CString PeerScriptPath(const CString& gridPath, bool javaScriptFirst);
    // The temporary, download or browser cache folder a script lies in; empty when none.
    static CString UnsafeScriptFolder(const CString& scriptPath);

    // ---- Data Link (CiMoxelGridDocLink.cpp) -----------------------------------------------------
    enum : UINT { eCmdDataLink = 241 };
    // The agent's data link dialog; what it changed is recorded, the grid refreshed and modified.
    void OnDataLink();
    // Undo and Redo: an in-place cell editor undoes its own typing first.
    void OnEditUndo();
    void OnUpdateEditUndo(CCmdUI* pCmdUI);
    void OnEditRedo();
    void OnUpdateEditRedo(CCmdUI* pCmdUI);
    void OnUpdateDataLink(CCmdUI* pCmdUI);
    // A grid window not editing a cell, and an agent.
    bool DataLinkEnabled();

    // ---- Table operations (CiMoxelGridDocTable.cpp) ---------------------------------------------
    // Each works on the whole row table, or on a working copy of the selection (cells: column index,
    // row) when not every row and column is chosen or the column holds running formulas, writes the
    // result back and refreshes the grid without undo history.
    void SortRows(int column, CArray<CPoint>& cells, bool entireRow, bool entireColumn, bool reverse,
                  bool caseSensitive, bool blankLast);
    void CollateRows(int column, CArray<CPoint>& cells, bool entireRow, bool entireColumn, bool caseSensitive,
                     bool cutToClipboard, bool clear, bool deleteRow);
    void FilterRows(int column, const CString& text, CArray<CPoint>& cells, bool entireRow, bool entireColumn,
                    bool caseSensitive, bool contains, bool cutToClipboard, bool clear, bool deleteRow);
    // Brings other's rows in (key -1: by position or appended); match is other's column.
    void JoinRows(int keyColumn, CArray<CPoint>& cells, CiMoxelGridDoc* other, int matchColumn, bool entireRow,
                  bool entireColumn, bool caseSensitive, bool ignoreBlanks, bool unionRows, bool update,
                  bool outer, bool addColumns);
    // The new grid's tables of a copy: the chosen columns (none: all) with the source rows under
    // them, the properties without agent entries; false when a label names no distinct column.
    bool MakeCopyTables(const CStringArray& labels, IRbl* rows, IRbl* columns, IRb* properties);
    // A copy of the chosen columns into a new grid document named name; true when one was made.
    bool CopyToNewDocument(const CString& name, const CStringArray& labels);
    // Row chain -> computed text of every formula cell of the column while formulas run.
    virtual void CollectFormulaKeyTexts(int column, std::unordered_map<const resbuf*, CString>& texts);
    // Rows separated by "\n", values by "\t", each in its text form.
    static CString RowsToClipboardText(const IRbl& rows);
    // Column definitions (all) or visible columns; the column table's cursor stays where it was.
    int CountColumns(bool all);

    // ---- The grid view (CiMoxelGridDocView.cpp) ------------------------------------------------
    // The grid view (looked up once) and its window; null without them.
    CiMoxelGridView* GetGridView();
    CiMoxelCug* GetGridCtrl();
    // The user sized a column or the rows of the grid window: the size goes into the column record
    // (code 76) or the grid's properties (72).
    void OnGridColumnSized(int column) override;
    void OnGridRowsSized() override;
    // Binds the view's new window to the document through a data source of its own.
    bool AttachGrid();
    // The window's column widths into the column definitions (no command, no undo).
    void StoreColumnWidths();
    // A cell's value (or its display text); a void run reads as one void.
    IRb& GetCellValue(IRb& out, int col, int row, bool asText, unsigned short* type, unsigned int* dataType);
    // asCommand: undoable and recorded; else written in place. False when the cell is missing.
    bool PutCellValue(const IRb& value, int col, int row, bool asCommand, bool redraw);
    // The value into every selected cell; only the first cell's statement is recorded.
    bool PutSelectedCells(const IRb& value, bool asCommand, bool redraw);
    // Formula kind of a cell (0: none).
    long GetFormulaAt(int col, int row);
    // The window's selection in its enumeration order (columns visible, or indexes with asColumnIndex).
    int GetSelectedCells(std::vector<CPoint>& cells, RECT* rect, bool asColumnIndex);
    int GetSelectedColumns(std::vector<int>& columns, bool asColumnIndex);
    int GetSelectedRows(std::vector<int>& rows);

    // ---- Find, replace and select -------------------------------------------------------------
    // Find flags beyond the grid kit's four (1 partial, 2 ignore case, 4 up, 8 all columns).
    enum eFindFlag : int {
        findPartial = 0x1, findNoCase = 0x2, findUp = 0x4, findAllCols = 0x8,
        findAllGrids = 0x100, findFromTop = 0x200, findDifferent = 0x400,
    };
    // The find commands (menu and accelerator ids).
    enum eFindCommand : UINT {
        idFindSingle = 57636, idFindAllCols = 40996, idFindAllGrids = 40997,
        idReplaceSingle = 57641, idReplaceAllCols = 41004, idReplaceAllGrids = 40998,
        idSelectSingle = 41042, idSelectAllCols = 41084,
        idRepeatFind = 28204, idRepeatFindUp = 41000, idFindDifferent = 41005,
    };
    // One search step: from the start cell (row -1: none) to the next match, stored in *column and
    // *row. Wraps once past the end unless flag 0x100 or 0x200 is set.
    bool FindText(const CString& text, int* column, long* row, int flags, short type);
    // Sets the shared find text and type from the cell editor's selection or the current cell.
    void PrepareFindText();
    // Moves the current cell; a move within the selection goes to the last selected cell not past
    // the one asked for; a move that is not plain adds the cell to the selection.
    void GotoCell(int column, long row, bool plain, bool withinSelection);
    // No selection and no current cell.
    void ClearAndDeselect();
    // The find, replace, select and repeat commands (false: not one of them).
    afx_msg BOOL OnFindCommand(UINT id);

    // ---- Data read and written through the agent, audit, ids, patch merge ---------------------
    // (CiMoxelGridDocData.cpp, CiMoxelGridDocWrite.cpp, CiMoxelGridDocAudit.cpp)
    // Read flags: replace all, update only, no key columns, remove rows without a partner.
    enum eReadFlag : unsigned {
        readReplace = 0x20000, readUpdateOnly = 0x100, readNoKeys = 0x10, readRemoveUnmatched = 0x10000,
    };
    enum eDataCommand : UINT {
        idReload = 41083, idReloadAll = 41091, idReloadRows = 41090, idReloadUpdate = 41092,
        idWriteOpen = 40976, idWrite = 41352, idWriteView = 41353, idWriteValidate = 41354,
        idWritePreview = 40999, idWritePatch = 41003, idCompareFile = 40989, idPatchFile = 40988,
        idAudit = 41404, idAuditRepair = 41405, idListIds = 41420, idListOwners = 41421,
        idListPointers = 41422, idOffsetHandles = 41423, idMergePatch = 41007,
        idUseDefaults = 41407, idEntityType = 41408, idInsertEntity = 41409, idInsertEntityHandles = 41410,
        idBrowseData = 41103, idOpenExternal = 41394, idHandlesHard = 41429,
    };
    // Reloads the rows (and with readReplace the columns) from the agent; a failed or unchanged read
    // leaves the document as it was. *changed: the rows differ afterwards.
    bool DataLoad(unsigned flags, bool* changed);
    // A new linked grid's data from its agent (unless the engine's switch says not to load); false
    // when the loaded columns cannot be completed.
    bool LoadNewFromAgent();
    // Matches and joins incoming data into the document's lists (what is left of them stays with
    // the caller).
    bool ReloadData(IRbl& rows, IRbl& columns, unsigned flags, const wchar_t* keyText);
    // Asks before a read replaces unsaved changes; false: do not read.
    bool ConfirmRead();
    // Writes through the agent by kind (CiMoxelAgent::euUpdateType) and reports what it collected.
    bool DataSave(unsigned kind);
    // The write checks and the agent's plain or line-list write.
    bool DataWriteCheck(CStringArray* lines);
    // The write problems' dialog, unless silenced for this heading or automation runs.
    void ShowWriteIssue(const CString& heading, const CString& text, const CString& title, const CString& details);
    bool DataAudit(bool repair, bool quiet);
    bool DataHandles(UINT command);
    // Merges the drawing patch (the command file, else one asked for) into a "-merged" grid.
    bool ApplyPatch();
    void InsertEntity(bool withHandles);
    afx_msg BOOL OnReloadCommand(UINT id);
    afx_msg BOOL OnWriteCommand(UINT id);
    afx_msg BOOL OnAuditCommand(UINT id);
    afx_msg void OnUseDefaults();
    // The agent's data window shown, the linked data opened outside the program, the id lists'
    // hard-pointer switch.
    afx_msg void OnBrowseData();
    afx_msg void OnUpdateBrowseData(CCmdUI* cmd);
    afx_msg void OnOpenExternal();
    afx_msg void OnHandlesHard();
    afx_msg void OnUpdateUseDefaults(CCmdUI* cmd);
    // The data commands' enable rules: a grid window without a cell edit and an agent, then the
    // agent's own rule for the command's kind.
    afx_msg void OnUpdateDataCommand(CCmdUI* cmd);
    // The "Use defaults" switch of the entity insert, one for the process.
    static inline bool s_bInsertUseDefaults = true;
private:
    // DataLoad after its checks: the agent's load, the merge, the copies restored when it changed nothing.
    bool loadAndMerge(unsigned flags, bool checkOrdinals, bool* changed);
    bool mergePatchLines(const CString& path, CStringArray& lines);
    // A patch of another version of this grid's drawing becomes the merge patch of the conflict
    // listing against this grid's own changes since the patch's base; false when that fails.
    bool listConflicts(const CString& path, const CString& base, CStringArray& lines, bool* listed);
    // The patch lines of this grid against a base file, through the agent.
    bool patchAgainst(const CString& base, CStringArray* lines);
    // The merge patch of the conflict listing as a text document beside the grid.
    void showMergePatch(const CStringArray& merge);
    bool takeMergedGrid(IRbl& rows, IRbl& columns, IRbl& links, const CString& drawing);
    bool writeChecks();
    void afterAgentWrite();
    bool writeText();
    bool writePreview();
    CiMoxelGridDoc* newPreviewDocument();
    // DataSave, giving the problems it reported (heading and text) to issues when not null.
    bool saveData(unsigned kind, CString* issues);
    // Reports the problems the agent collected; gives the heading and problems reported, or nothing.
    CString reportWriteIssues(unsigned kind, bool ok);
    void compareWithFile(UINT id);
public:
    // ---- Menu, ribbon and key commands (CiMoxelGridDocMenu.cpp) -----------------------------------
    enum eMenuCommand : UINT {
        idColumnAdd = 41059, idColumnRemove = 41035, idColumnInsert = 41061, idColumnDelete = 41060,
        idColumnDeleteEmpty = 41089, idColumnMoveRight = 41064, idColumnMoveRightRibbon = 41379,
        idColumnMoveLeft = 41065, idColumnProperties = 40980, idColumnAutoResize = 41030,
        idFormatGrid = 41355, idRowAppend = 41045, idRowTruncate = 41036, idRowInsert = 41063, idRowDelete = 41062,
        idRowMoveUp = 41048, idRowMoveDown = 41047, idRowMoveDownRibbon = 41386, idUndoEnabled = 41012,
        idSelectAll = 57642, idSelectColumn = 41043, idSelectInvert = 41051, idSelectRow = 41070,
        idGoTop = 40990, idGoBottom = 40991, idGoRight = 40992, idGoLeft = 40993, idGoFirst = 40994, idGoLast = 40995,
        idGotoCell = 40968, idDataExport = 40987,
        idGridSort = 41072, idGridGroup = 41073, idGridFilter = 41081, idGridJoin = 41074, idGridCopy = 41071,
    };
    // The properties dialog's result applied: the sizes through the resize command (recording no
    // statement), then the properties; false when nothing changed.
    bool ApplyFormatGrid(const IRb& properties);
    // Go to a cell as the go-to dialog does: Shift extends the selection, Control adds the cell.
    void GotoCellWithKeys(int column, long row, bool shift, bool control);
    // The DXF-CSV export command (ID_DATA_EXPORT): to the command line's CSV file, else to the one
    // the save dialog gives.
    void ExportGridDxfCsv();
    // The export to csvFile without a dialog (empty: the dialog asks, with the keys read now);
    // startedByAutoCAD shows the written file even while the program is starting.
    void ExportGridDxfCsvTo(const CString& csvFile, bool startedByAutoCAD);
    // A new grid document titled so, taking over the tables (the new-grid road); null when the
    // program could not make one.
    static CiMoxelGridDoc* NewGridDocument(const CString& title, IRbl* rows, IRbl* columns, const IRb& properties,
                                           CiMoxelAgent* agent, const IRb* link);
    // The enable rule of the command table that the command's id names.
    afx_msg void OnUpdateRule(CCmdUI* pCmdUI);
    afx_msg void OnUpdateUndoEnabled(CCmdUI* pCmdUI);
    afx_msg void OnUpdateDataExport(CCmdUI* pCmdUI);
    afx_msg void OnUpdateGridJoin(CCmdUI* pCmdUI);
    afx_msg void OnColumnAdd();
    afx_msg void OnColumnRemove();
    afx_msg void OnColumnInsert();
    afx_msg void OnColumnDelete();
    afx_msg void OnColumnDeleteEmpty();
    afx_msg void OnColumnMoveRight();
    afx_msg void OnColumnMoveRightRibbon();
    afx_msg void OnColumnMoveLeft();
    afx_msg void OnColumnProperties();
    afx_msg void OnColumnAutoResize();
    afx_msg void OnFormatGrid();
    afx_msg void OnRowAppend();
    afx_msg void OnRowTruncate();
    afx_msg void OnRowInsert();
    afx_msg void OnRowDelete();
    afx_msg void OnRowMoveUp();
    afx_msg void OnRowMoveDown();
    afx_msg void OnRowMoveDownRibbon();
    afx_msg void OnUndoEnabled();
    afx_msg void OnSelectAll();
    afx_msg void OnSelectColumn();
    afx_msg void OnSelectRow();
    afx_msg void OnSelectInvert();
    afx_msg BOOL OnGoCommand(UINT id);
    afx_msg void OnGotoCell();
    afx_msg void OnGridSort();
    afx_msg void OnGridGroup();
    afx_msg void OnGridFilter();
    afx_msg void OnGridJoin();
    afx_msg void OnGridCopy();

    // ---- Clipboard and cell editing commands (CiMoxelGridDocEditMenu.cpp) -------------------------
    enum eEditCommand : UINT {
        idEditCopy = 57634, idEditCut = 57635, idEditPaste = 57637, idCopyData = 41400, idCopyDataWithIds = 41401,
        idPasteDataNewRows = 41402, idPasteData = 41403, idClearText = 57632, idClearVoid = 41087,
        idClearNull = 41088, idEditCell = 41076, idEditFront = 41077, idEditBack = 41078, idEditMemo = 41080,
        idEditMemoCell = 41079,
    };
    afx_msg void OnEditCopy();
    afx_msg void OnEditCut();
    afx_msg void OnEditPaste();
    afx_msg BOOL OnCopyData(UINT id);
    afx_msg void OnPasteData();
    afx_msg void OnPasteDataNewRows();
    afx_msg BOOL OnClearCells(UINT id);
    afx_msg BOOL OnEditCell(UINT id);
    afx_msg BOOL OnEditMemo(UINT id);

    // ---- CiMoxelCmdTarget ----------------------------------------------------------------------
    // The undo and redo history of the document's commands.
    CiMoxelCmdPipe* GetCmdPipe() const { return m_pPipe; }
    bool RecvMsg(int id, int command, const IRb& argument, bool replay) override;

    // ---- Commands, undo and redo (CiMoxelGridDocCommands.cpp) ----------------------------------
    // The handler of the grid command codes; false for a code it does not know or a missing cell,
    // row or column (the document is then unchanged).
    bool ExecuteCommand(int id, int code, const IRb& argument, bool replay);
    bool Undo();
    bool Redo();
    bool CanUndo();
    bool CanRedo();
    bool IsUndoEnabled() const;
    // Undo Enabled: property 295 switched and the pipe with it (off empties the history).
    void ToggleUndoEnabled();
    // Switches recording off for an edit of more than kMaxUndoCells cells (which empties the
    // history) and on again when it ends.
    class LargeEditGuard {
    public:
        LargeEditGuard(CiMoxelGridDoc& doc, long cells);
        ~LargeEditGuard();
        LargeEditGuard(const LargeEditGuard&) = delete;
        LargeEditGuard& operator=(const LargeEditGuard&) = delete;

    private:
        CiMoxelCmdPipe* m_pPipe;
    };

    // ---- Row and column commands (CiMoxelGridDocCommands.cpp) -----------------------------------
    // The grid window's current cell and selection are the caller's: the grid view passes them.
    bool AppendRow();
    bool TruncateRow();
    // Before the row; no row (-1) or an empty grid appends.
    bool InsertRowAt(int row);
    // The rows listed, from the last entry to the first, one undo step each; cells is the selection's
    // cell count (large edits are not undoable). The number of rows deleted.
    int DeleteRows(const std::vector<int>& rows, long cells);
    // Exchanges the row with its neighbour (delta -1 or +1); false at the edge.
    bool MoveRow(int row, int delta);
    bool AddColumn();
    bool RemoveColumn();
    // An empty column at the definition index; -1 adds a last column.
    bool InsertColumnAt(int column);
    // The definition at the index with its elements; -1 removes the last column.
    bool DeleteColumnAt(int column);
    // Exchanges the visible column with its neighbour (delta -1 or +1); false at the edge.
    bool MoveColumn(int visible, int delta);
    // Removes the columns (never the first) that hold default values in every row, outside the
    // channel: removing any empties the history. The number removed.
    int DeleteEmptyColumns();
    // A sized column border or row height, each one undoable command.
    bool SetColumnWidth(int visible, int width);
    bool SetRowHeight(int height);

    // ---- Rows clipboard form (CiMoxelGridDocClipboard.cpp) ------------------------------------------
    // The rows in the rows form as Unicode text with CR LF line ends; without withIds the id columns
    // are left out (with keepPointers only the handle and owner codes). *fields: the most elements
    // written for one row.
    CString CopyRowsText(const std::vector<int>& rows, bool withIds, bool keepPointers, int* fields);
    // Copy data (with IDs): the text on the clipboard and the count shown; false when the clipboard
    // refused it.
    bool CopyRows(const std::vector<int>& rows, bool withIds, bool keepPointers);
    // Paste data: the rows form over the rows from startRow, rows beyond the last appended, each row
    // one undoable delete and insert (a column it adds empties the history); false (reported) for
    // text that is not the rows form or a column that cannot be made.
    bool PasteRowsText(const CString& text, int startRow);
    // Paste data new rows: as many empty rows as the text holds inserted after currentRow (-1:
    // appended), then pasted into.
    bool PasteRowsNewText(const CString& text, int currentRow);
    bool PasteRows(int startRow);
    bool PasteRowsNew(int currentRow);
    // The rows form's bytes (UTF-8 text values) from clipboard text; also from the earlier form,
    // whose bytes were widened one by one through the ANSI code page.
    static CStringA RowsTextBytes(const CString& clipboard);

    // ---- CiMoxelGridDocOps ---------------------------------------------------------------------
    CiMoxelDoc* GetGridDocument() override { return this; }
    CiMoxelCmdTarget* GetCmdTarget() override { return this; }
    long GetNumRows() override;
    void SetNumRows(long rows) override;
    long GetNumCols() override;
    void SetNumCols(long cols) override;
    BOOL DataRead(const VARIANT& type) override;
    void DataWrite(const VARIANT& type) override;
    VARIANT GetCell(const VARIANT& col, long row) override;
    void SetCell(const VARIANT& col, long row, const VARIANT& value) override;
    CString GetCellText(const VARIANT& col, long row) override;
    LPDISPATCH GetCellProperties(const VARIANT& col, long row) override;
    LPDISPATCH GetColumns() override;
    LPDISPATCH GetRows() override;
    LPDISPATCH GetProperties() override;
    LPDISPATCH GetLinkProperties() override;
    LPDISPATCH GetTableProperties() override;
    void SetLinkProperties(LPDISPATCH properties) override;
    void SetTableProperties(LPDISPATCH properties) override;
    void Refresh() override;
    void RedrawGrid(bool all) override;
    long GetCurrentRow() override;
    void SetCurrentRow(long row) override;
    long GetCurrentCol() override;
    void SetCurrentCol(long col) override;
    void Sort(const VARIANT& col, const VARIANT& reverse, const VARIANT& caseSensitive,
              const VARIANT& blankLast) override;
    void Collate(const VARIANT& col, const VARIANT& caseSensitive, const VARIANT& checkClipboard) override;
    void Join(const wchar_t* gridJoin, const VARIANT& unionRows, const VARIANT& inner, const VARIANT& outer,
              const VARIANT& addCol, const VARIANT& col, const VARIANT& colKey, const VARIANT& caseSensitive,
              const VARIANT& ignoreBlanks) override;
    void Copy(const wchar_t* gridNew, const VARIANT& col1, const VARIANT& col2, const VARIANT& col3,
              const VARIANT& col4, const VARIANT& col5, const VARIANT& col6) override;
    void Filter(const VARIANT& col, const wchar_t* filter, const VARIANT& caseSensitive,
                const VARIANT& matchEntireCell, const VARIANT& checkClipboard) override;
    IRbl& GetColumnList() override { return m_columns; }
    IRbl& GetRowList() override { return m_rows; }
    void SetColumns(IRbl& columns) override;
    void GetRowData(IRb& out, int row) override;
    void EnableFormulas() override { SetFormulaMode(formulasOff); }
    CiMoxelDoc* GetFormulaDocument(bool create) override;
    void DetachFormulaDocument() override;

    // ---- Formulas (CiMoxelGridDocFormula.cpp) ---------------------------------------------------
    enum eFormulaCommand : UINT {
        idFormulaRefresh = 41002, idFormulaRecalc = 41006, idFormulaEdit = 41032, idFormulaRunning = 41034,
        idFormulaType = 41033, idFormulaGlobal = 41037, idFormulaColumn = 41038, idFormulaExpression = 41039, idFormulaCell = 41040,
        idFormulaActivate = 41050, idFormulaPeerScript = 41054, idFormulaEnable = 41337, idFormulaEditCurrent = 43008,
    };
    // The loaded cell's formula kind (0 none, 1 global, 2 column, 3 cell, 4 expression; -1 a group-7
    // element with rawText) and in *name its procedure or expression.
    int GetCellFormula(CString* name, bool rawText);
    // A procedure (column, row: 0-based visible cell) or an expression (-1, -1) through the peer
    // script; "#" when it failed, which also switches formulas off.
    CString EvaluateFormula(CString& out, const CString& name, int column, int row, VARTYPE* vartype);
    // The loaded formula cell's display: its computed text while formulas run, else its name.
    void FormatFormulaCell();
    // Mode 0 and the peer script's engine running.
    bool IsFormulaRunning();
    // Runs the peer script (made first only when visible); true without a peer.
    bool RunFormulaDocument(bool visible);
    // The peer's procedure in the formula editor (or as it is, without the dialog), a new one
    // returning defaultValue; written back into the peer and rerun. False when cancelled or no peer.
    bool EditFormulaFunction(const CString& name, const CString& defaultValue, bool showDialog, bool* option);
    // Every typed formula cell's computed text stored in place; the old values go to out (value or
    // nil, column index, row) for RestoreCellValues.
    bool FreezeFormulaCells(IRbl& out);
    // Every visible formula cell evaluated again; true when there was one.
    bool RecalcAllCells();
    void RestoreCellValues(IRbl& list);
    // The cells (visible column, row) become column formulas; with toColumn the visible column's
    // definition also gets the procedure and Formula type 2 (one undoable command, recorded).
    bool SetColumnFormula(const std::vector<CPoint>& cells, int visibleColumn, const CString& name, bool toColumn);
    // The group-7 element with text into the cells, as undoable commands; one statement recorded.
    bool PutFormulaCells(const std::vector<CPoint>& cells, const CString& text);
    // The formula type dialog's choice applied to the cells (-1 void, 0 the shown texts, 1 to 3 the
    // reserved names, 4 the expression or the word Value); large selections without undo.
    bool ApplyFormulaType(const std::vector<CPoint>& cells, int choice, const CString& expression);
    // The procedure names of a cell's kinds: "fc" or "FormulaCell" with the label as an identifier.
    CString ColumnProcedureName(int visibleColumn);
    CString CellProcedureName(int visibleColumn, int row);
    afx_msg void OnFormulaColumn();
    afx_msg void OnFormulaCell();
    afx_msg void OnFormulaGlobal();
    afx_msg void OnFormulaExpression();
    afx_msg void OnFormulaType();
    afx_msg void OnFormulaEdit();
    afx_msg void OnFormulaEditCurrent();
    afx_msg void OnFormulaRunning();
    afx_msg void OnFormulaActivate();
    afx_msg void OnFormulaEnable();
    afx_msg void OnFormulaRefresh();
    afx_msg void OnFormulaRecalc();
    afx_msg void OnFormulaPeerScript();
    afx_msg void OnUpdateFormulaKind(CCmdUI* pCmdUI);
    afx_msg void OnUpdateFormulaRunning(CCmdUI* pCmdUI);
    afx_msg void OnUpdateFormulaActivate(CCmdUI* pCmdUI);
    afx_msg void OnUpdateFormulaEnable(CCmdUI* pCmdUI);
    afx_msg void OnUpdateFormulaAlways(CCmdUI* pCmdUI);
    afx_msg void OnUpdateFormulaPeerScript(CCmdUI* pCmdUI);
    afx_msg void OnUpdateFormulaCurrent(CCmdUI* pCmdUI);
    // The peer saved beside the grid after the grid's own save (newName: a Save or Save As).
    void SaveFormulaDocument(bool newName);
    // Every visible cell of every row given to visit (visible column, row) with the window quiet, while
    // formulas run; true when visit answered true for any.
    bool eachVisibleCell(const std::function<bool(int, int)>& visit);
    // Each cell's value as undoable commands, one statement recorded.
    bool putCells(const std::vector<CPoint>& cells, const std::function<IRb(const CPoint&)>& valueFor);
    // Printed once per process: a grid and a script of one name, only one saved to a file.
    static inline bool s_bFormulaMismatchShown = false;

    // ---- Data, in declaration order ------------------------------------------------------------
    WORD m_wCompression = 60;          // archive compression word (0: plain text)
    CiMoxelAgent* m_pAgent = nullptr;  // the data source agent, not owned
    IRbl m_rows;                       // one chain per row; element i holds column i's value
    int m_nRowCursor = -1;             // index of the row under m_rows' cursor; -1 unknown
    IRbl m_columns;                    // one definition chain per column, in column order
    IRb m_properties;                  // the grid properties
    IRbl m_links;                      // item 0 link properties, item 1 table properties
    bool m_bAgentCalls = true;         // false while the agent holds the lists: no cache, no cells
    CStringArray m_asAudit;            // lines of the agent's audit and handle operations
    int m_nDataDefaults = 1;           // whether replaced columns also get data defaults

    // The column cache (rebuilt lazily after structural changes) with the cell cursor.
    struct ColumnCache {
        bool valid = false;     // counts and arrays match the lists
        bool paintBit = false;  // the last seen state bit 0x200000
        int columns = 0, rows = 0, visible = 0;
        std::vector<BYTE> hidden;
        std::vector<CString> labels;
        std::vector<short> resultTypes;
        std::vector<DWORD> oleTypes;
        std::vector<long> formulaTypes;
        std::vector<CString> formulas;
        CellCursor cursor;
        CiMoxelGridCell cell;      // the scratch cell
    } m_cache;

    CFont m_font;                      // the grid's default font (made from the properties)
    CPen m_pen;                        // the default cell's border pen
    CView* m_pFirstView = nullptr;     // the grid view, once looked up
    IRb m_lastApplied;                 // the properties as last applied to the grid window
    CiMoxelDoc* m_pFormulaDoc = nullptr; // the peer formula script document, not owned
    int m_nFormulaErrorColumn = -2;    // cell of the last formula evaluation error
    int m_nFormulaErrorRow = -2;
    int m_nFormulaMode = formulasActive;
    bool m_bGridCreated = true;        // false when the agent refused to make the grid

    // The type word a document made without a template writes and accepts ("KVG"); else its
    // template's.
    CString m_strArchiveType;

    // Cell types the grid view registers at set-up (the kit's check box is its own).
    int m_nDateCellType = 2;
    int m_nEllipsisCellType = 3;

    // Process-wide: the row total of the progress messages while an archive streams.
    static inline int s_nProgressTotal = 0;
    // Set while the grid's OnNewDocument runs the base's: DeleteContents keeps the rows then.
    static inline bool s_bInitialisingNew = false;

protected:
    BOOL OnNewDocument() override;

private:
    // Shape helpers.
    static int rowLength(const resbuf* row);
    // ValidateGrid, the rows' count and lengths taken from measured (as their archive streamed them)
    // when it was measured against the grid's column count, instead of a walk over every row.
    bool validateShape(bool checkNames, const IRbl::SerializedShape* measured);
    void removeColumnElement(int k);
    void insertColumnElement(int i);
    void exchangeColumnElements(int i, int j);
    // Cells.
    bool seekRow(int row);
    bool seekColumn(int visibleColumn, bool rowChanged);
    bool headingToCell();
    bool cellToElement();
    bool displayText();
    void invalidateCells();
    // Archive.
    CString archiveType() const;
    void storeArchive(CArchive& ar);
    void loadArchive(CArchive& ar);
    void switchCompression(CArchive& ar, WORD word);
    // Find.
    enum class FindPass { found, exhausted, failed };
    FindPass findPass(const CString& needle, int* column, long* row, int flags, bool fromStart);
    FindPass findInRow(const CString& needle, int* column, long row, int flags);
    void openFindDialog(bool replace, bool select, int columns, const wchar_t* caption);
    void repeatFind(int setFlags, int clearFlags, short type);
    // Automation.
    void resizeFromScript(long rows, long columns);
    int cellColumn(const VARIANT& col, long row);
    // The command codes' work (CiMoxelGridDocCommands.cpp).
    bool execSetCell(const IRb& argument, bool replay, bool record, bool normal);
    bool execDeleteRow(const IRb& argument);
    bool execInsertRow(const IRb& argument);
    bool execExchangeRows(const IRb& argument, bool record);
    bool execDeleteColumn(const IRb& argument);
    bool execInsertColumn(const IRb& argument);
    bool execExchangeColumns(const IRb& argument);
    bool execSetColumn(const IRb& argument);
    bool execResize(const IRb& argument, bool replay);
    bool execSetProperties(const IRb& argument);
    void recordStatement(const CString& statement);
    // The view: the window bound again after the counts changed.
    void rebindGrid();
    // New and open.
    void recordUse();
    void recordNew(const IRb& requested);
    bool autoRunWanted();
    void queuePeerScript(const CString& gridPath);
    CiMoxelCug* idleGridCtrl();
    BSTR DispCellText(const VARIANT& col, long row);

    // Menu commands (CiMoxelGridDocMenu.cpp): the enable rules of the command table and helpers.
    enum class CmdRule { grid, current, cell, left, right, up, down };
    CiMoxelCug* commandGrid(CmdRule rule);
    static CmdRule ruleOf(UINT id);
    void moveCurrentColumn(CmdRule rule, int delta);
    void moveCurrentRow(CmdRule rule, int delta);
    void selectRange(int left, long top, int right, long bottom);
    bool askCsvPath(CString* path);
    struct TableSelection {
        CiMoxelCug* grid = nullptr;
        int visible = -1, column = -1, spanned = 1, hidden = 0;
        CArray<CPoint> cells;
        CString label;
    };
    bool takeTableSelection(TableSelection& s);
    CString filterStartText(CiMoxelCug* grid);
    // Without Entire row a join's selection must hold the key column: its cells are added.
    static void addKeyColumn(CArray<CPoint>& cells, int key);
    std::vector<CiMoxelGridDoc*> otherGridDocuments();
    void takeTables(IRbl* rows, IRbl* columns, const IRb& properties, CiMoxelAgent* agent, const IRb* link);
    long selectedCellCount();

    DECLARE_MESSAGE_MAP()
    DECLARE_DISPATCH_MAP()
};
