// The drawing patch document (".dwp"): a text document whose commands merge the patch into a base
// through the drawing engine, into a grid document or written by the drawing agent, check it against
// a second patch (rebase), and go from a record line to the matching grid row.
//
// The grid documents, the application shell and the drawing agent's loading come with the program;
// the document reaches them through CiMoxelPatchHost, which the program (or a test) installs.
#pragma once

#include "EditDoc.h"
#include "irb.h"
#include "irbl.h"

struct PATCHINFO;
class CiMoxelAgent;

// A grid document as the patch document uses it.
class CiMoxelPatchGrid {
public:
    virtual ~CiMoxelPatchGrid() = default;
    virtual CDocument* GetDocument() = 0;
    virtual bool IsModified() = 0;
    // Takes the rows and columns over (the old ones go to the idle-time release), rebuilds the grid,
    // marks it unmodified and activates it with the focus.
    virtual void ReplaceRows(IRbl* rows, IRbl* columns) = 0;
    virtual int FindVisibleColumn(const wchar_t* name) = 0;
    // Searches a column from row 0 for the text; true with *row set when found.
    virtual bool FindText(const wchar_t* text, int column, int* row) = 0;
    virtual void GotoCell(int column, int row) = 0;
};

// The program's services that the patch document calls.
class CiMoxelPatchHost {
public:
    virtual ~CiMoxelPatchHost() = default;
    // A loaded agent by its run-time class name, or null.
    virtual CiMoxelAgent* FindAgent(const wchar_t* className) = 0;
    // An open document by its name (file name with extension), or null.
    virtual CDocument* FindOpenDocument(const wchar_t* name) = 0;
    // The grid behind a document, or null when it is no grid document.
    virtual CiMoxelPatchGrid* GridOf(CDocument* doc) = 0;
    // A new grid document of type "DXG" with that title, linked by the agent and link records; null
    // when the document made is no grid document.
    virtual CiMoxelPatchGrid* NewGrid(const wchar_t* title, const IRb& agent, const IRb& link) = 0;
    virtual void ActivateDocument(CDocument* doc, bool focus) = 0;
    // The open project's folder, where merged drawings may be written without asking; empty when none.
    virtual CString ProjectFolder() = 0;

    static CiMoxelPatchHost* s_pHost;
};

class CiMoxelEditPatchDoc : public CiMoxelEditDoc {
    DECLARE_DYNCREATE(CiMoxelEditPatchDoc)
public:
    BOOL OnNewDocument() override;

    // The text as lines (the header's first 12 only with headerOnly); false, after reporting, on a
    // record line without a valid key, a short read or a cancel.
    bool ReadLines(CStringArray* lines, bool headerOnly);
    // The key of the caret's line when it is a go-to key.
    bool GetLineKey(CString* key);
    static CString ResolveHeaderPath(const CString& text, const CString& folder);
    bool ApplyPatch(bool toDrawing, const PATCHINFO& header, bool writeForDrawing);
    void GotoMatchingRow();
    void Rebase(const PATCHINFO& header);

protected:
    // Reads the header lines into *header; true when they read as a patch.
    bool ReadHeader(PATCHINFO* header);

    afx_msg void OnMergeGrid();
    afx_msg void OnMergeDrawing();
    afx_msg void OnValidate();
    afx_msg void OnRebase();
    afx_msg void OnGotoKey();
    afx_msg void OnUpdateMergeDrawing(CCmdUI* pCmdUI);
    afx_msg void OnUpdateRebase(CCmdUI* pCmdUI);
    afx_msg void OnUpdateGotoKey(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()
};
