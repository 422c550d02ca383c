/*
 * Forwards a script's grid calls to whichever grid document is current at that moment. The
 * dispatch map leads to a member, which asks GetGridDoc for the target and passes its arguments
 * on, or falls back to a neutral result when there is none. The only state is the bound document
 * and the selected name, so setting Selected redirects the calls that follow. The pointer from
 * GetGridDoc is used within one call and not kept, since the document may be gone by the next.
 */
#include "CiXGrid.h"
#include "CiXGridMembers.h"

#include "CiMoxelGridDocOps.h"
#include "CiXArgs.h"
#include "CiMoxelDoc.h"
#include "QSAppServices.h"
#include "Brevanta_ids.h"


namespace {

// A run-time cast, since not every CiMoxelDoc offers the grid operations. Null in gives null out,
// so GetGridDoc can pass lookup results in without testing them.
CiMoxelGridDocOps* asGridDoc(CiMoxelDoc* doc)
{
    return dynamic_cast<CiMoxelGridDocOps*>(doc);
}

// VT_EMPTY, which a script sees as Empty.
VARIANT emptyGridVariant()
{
    VARIANT v;
    VariantInit(&v);
    return v;
}

} // namespace

IMPLEMENT_OLETYPELIB(CiXGrid, LIBID_Brevanta, 3, 2)

BEGIN_INTERFACE_MAP(CiXGrid, CQSCmdTarget)
    INTERFACE_PART(CiXGrid, DIID_IBrevantaGrid, Dispatch)
END_INTERFACE_MAP()

// The members a grid document shares (ids 1 to 20, CiXGridMembers.h), then the object's own; the
// default member repeats Document.
BEGIN_DISPATCH_MAP(CiXGrid, CQSCmdTarget)
    KV_GRID_OBJECT_DISPATCH_MEMBERS(CiXGrid)
    DISP_PROPERTY_EX_ID(CiXGrid, "Selected", 21, GetSelected, SetSelected, VT_BSTR)
    DISP_PROPERTY_EX_ID(CiXGrid, "Document", 22, GetDocument, SetNotSupported, VT_DISPATCH)
    DISP_DEFVALUE(CiXGrid, "Document")
END_DISPATCH_MAP()

CiXGrid::CiXGrid(CiMoxelDoc* bound) : m_pBoundDoc(bound)
{
    SetInterfaces(&DIID_IBrevantaGrid, &IID_NULL);
    // Keeps the application in use while a script holds this object; the destructor's unlock must
    // match it.
    AfxOleLockApp();
}

CiXGrid::~CiXGrid()
{
    AfxOleUnlockApp();
}

HRESULT CiXGrid::GetClassID(LPCLSID pClassID)
{
    if (!pClassID)
        return E_POINTER;
    *pClassID = CLSID_Grid;
    return S_OK;
}

void CiXGrid::OnFinalRelease()
{
    delete this;
}

// A selected name is final: if that document is not open or is not a grid, the result is null and
// no other document is tried. The fallbacks below apply only while no name is selected.
CiMoxelGridDocOps* CiXGrid::GetGridDoc()
{
    if (!m_sSelected.IsEmpty()) {
        CString name = m_sSelected;
        // A dot counts as an extension only after the last path separator. "parts" gives -1 <= -1
        // and becomes "parts.kvg"; "C:\my.dir\parts" gives 5 <= 9 and is extended too; "parts.csv"
        // gives 5 > -1 and stays.
        if (name.ReverseFind(L'.') <= std::max(name.ReverseFind(L'\\'), name.ReverseFind(L'/')))
            name += L".kvg";
        return asGridDoc(CQSAppServices::Get()->FindOpenDocument(name, 0));
    }
    // The bound document takes precedence over the active one, so a script keeps to its own
    // document when the user switches windows.
    CiMoxelDoc* doc = m_pBoundDoc ? m_pBoundDoc : CQSAppServices::Get()->GetActiveDocument();
    if (!doc)
        return nullptr;
    if (CiMoxelGridDocOps* grid = asGridDoc(doc))
        return grid;
    // A document without grid operations may have a peer grid document, which is preferred to the
    // active one.
    if (CiMoxelGridDocOps* peer = asGridDoc(doc->PeerGridDocument()))
        return peer;
    // Reached when neither the document nor its peer is a grid; the active document may differ
    // from a bound one, so it gets a try.
    return asGridDoc(CQSAppServices::Get()->GetActiveDocument());
}

long CiXGrid::GetNumRows()
{
    CiMoxelGridDocOps* grid = GetGridDoc();
    return grid ? grid->GetNumRows() : 0;
}

void CiXGrid::SetNumRows(long rows)
{
    if (CiMoxelGridDocOps* grid = GetGridDoc())
        grid->SetNumRows(rows);
}

long CiXGrid::GetNumCols()
{
    CiMoxelGridDocOps* grid = GetGridDoc();
    return grid ? grid->GetNumCols() : 0;
}

void CiXGrid::SetNumCols(long cols)
{
    if (CiMoxelGridDocOps* grid = GetGridDoc())
        grid->SetNumCols(cols);
}

// FALSE is also the answer when there is no grid document to read into.
BOOL CiXGrid::DataRead(const VARIANT& type)
{
    CiMoxelGridDocOps* grid = GetGridDoc();
    return grid ? grid->DataRead(type) : FALSE;
}

void CiXGrid::DataWrite(const VARIANT& type)
{
    if (CiMoxelGridDocOps* grid = GetGridDoc())
        grid->DataWrite(type);
}

VARIANT CiXGrid::GetCell(const VARIANT& col, long row)
{
    CiMoxelGridDocOps* grid = GetGridDoc();
    return grid ? grid->GetCell(col, row) : emptyGridVariant();
}

void CiXGrid::SetCell(const VARIANT& col, long row, const VARIANT& value)
{
    CQSAutomationCall scope;
    if (CiMoxelGridDocOps* grid = GetGridDoc())
        grid->SetCell(col, row, value);
}

// AllocSysString makes a new BSTR that the caller frees. Without a grid document it holds an empty
// string.
BSTR CiXGrid::CellText(const VARIANT& col, long row)
{
    CiMoxelGridDocOps* grid = GetGridDoc();
    return (grid ? grid->GetCellText(col, row) : CString()).AllocSysString();
}

// Without a grid document the script receives Nothing, so using the result directly fails there.
LPDISPATCH CiXGrid::CellProperties(const VARIANT& col, long row)
{
    CiMoxelGridDocOps* grid = GetGridDoc();
    return grid ? grid->GetCellProperties(col, row) : nullptr;
}

LPDISPATCH CiXGrid::GetColumns()
{
    CiMoxelGridDocOps* grid = GetGridDoc();
    return grid ? grid->GetColumns() : nullptr;
}

LPDISPATCH CiXGrid::GetRows()
{
    CiMoxelGridDocOps* grid = GetGridDoc();
    return grid ? grid->GetRows() : nullptr;
}

void CiXGrid::Refresh()
{
    if (CiMoxelGridDocOps* grid = GetGridDoc())
        grid->Refresh();
}

LPDISPATCH CiXGrid::GetProperties()
{
    CiMoxelGridDocOps* grid = GetGridDoc();
    return grid ? grid->GetProperties() : nullptr;
}

// The pointer is passed on as received; no reference is taken or released here.
void CiXGrid::SetProperties(LPDISPATCH properties)
{
    if (CiMoxelGridDocOps* grid = GetGridDoc())
        grid->SetProperties(properties);
}

long CiXGrid::GetCurrentRow()
{
    CiMoxelGridDocOps* grid = GetGridDoc();
    return grid ? grid->GetCurrentRow() : 0;
}

void CiXGrid::SetCurrentRow(long row)
{
    if (CiMoxelGridDocOps* grid = GetGridDoc())
        grid->SetCurrentRow(row);
}

long CiXGrid::GetCurrentCol()
{
    CiMoxelGridDocOps* grid = GetGridDoc();
    return grid ? grid->GetCurrentCol() : 0;
}

void CiXGrid::SetCurrentCol(long col)
{
    if (CiMoxelGridDocOps* grid = GetGridDoc())
        grid->SetCurrentCol(col);
}

// Optional arguments are forwarded unread, so the document's operation can still tell a missing
// one from a given one and apply its own default. Group, Join, Copy and Filter do the same.
void CiXGrid::Sort(const VARIANT& col, const VARIANT& reverse, const VARIANT& caseSensitive, const VARIANT& blankLast)
{
    if (CiMoxelGridDocOps* grid = GetGridDoc())
        grid->Sort(col, reverse, caseSensitive, blankLast);
}

// The operation is called Collate on the document's side; only the script sees the name Group.
void CiXGrid::Group(const VARIANT& col, const VARIANT& caseSensitive, const VARIANT& checkClipboard)
{
    if (CiMoxelGridDocOps* grid = GetGridDoc())
        grid->Collate(col, caseSensitive, checkClipboard);
}

void CiXGrid::Join(LPCTSTR gridJoin, const VARIANT& unionRows, const VARIANT& inner, const VARIANT& outer,
                   const VARIANT& addCol, const VARIANT& col, const VARIANT& colKey, const VARIANT& caseSensitive,
                   const VARIANT& ignoreBlanks)
{
    if (CiMoxelGridDocOps* grid = GetGridDoc())
        grid->Join(gridJoin, unionRows, inner, outer, addCol, col, colKey, caseSensitive, ignoreBlanks);
}

LPDISPATCH CiXGrid::GetLinkProperties()
{
    CiMoxelGridDocOps* grid = GetGridDoc();
    return grid ? grid->GetLinkProperties() : nullptr;
}

void CiXGrid::SetLinkProperties(LPDISPATCH properties)
{
    if (CiMoxelGridDocOps* grid = GetGridDoc())
        grid->SetLinkProperties(properties);
}

LPDISPATCH CiXGrid::GetTableProperties()
{
    CiMoxelGridDocOps* grid = GetGridDoc();
    return grid ? grid->GetTableProperties() : nullptr;
}

void CiXGrid::SetTableProperties(LPDISPATCH properties)
{
    if (CiMoxelGridDocOps* grid = GetGridDoc())
        grid->SetTableProperties(properties);
}

void CiXGrid::Copy(LPCTSTR gridNew, const VARIANT& col1, const VARIANT& col2, const VARIANT& col3, const VARIANT& col4,
                   const VARIANT& col5, const VARIANT& col6)
{
    if (CiMoxelGridDocOps* grid = GetGridDoc())
        grid->Copy(gridNew, col1, col2, col3, col4, col5, col6);
}

void CiXGrid::Filter(const VARIANT& col, LPCTSTR filter, const VARIANT& caseSensitive, const VARIANT& matchEntireCell,
                     const VARIANT& checkClipboard)
{
    if (CiMoxelGridDocOps* grid = GetGridDoc())
        grid->Filter(col, filter, caseSensitive, matchEntireCell, checkClipboard);
}

// A leading star marks text that is not a selection: "* (name)" shows the document found without
// one, "* (Nothing)" that none was found. The latter also appears when a selected name cannot be
// resolved, although m_sSelected keeps that name.
BSTR CiXGrid::GetSelected()
{
    CiMoxelGridDocOps* grid = GetGridDoc();
    CString text;
    if (!grid)
        text = L"* (Nothing)";
    else if (m_sSelected.IsEmpty())
        text = L"* (" + grid->GetGridDocument()->GetDocName(TRUE) + L")";
    else
        text = m_sSelected;
    return text.AllocSysString();
}

// Text starting with a star clears the selection, so writing back a "* (...)" value read from
// GetSelected returns to the bound or active document. The name is not checked here; a wrong one
// shows only when the next call finds no grid.
void CiXGrid::SetSelected(LPCTSTR name)
{
    m_sSelected = name && name[0] != L'*' ? name : L"";
}

LPDISPATCH CiXGrid::GetDocument()
{
    CiMoxelGridDocOps* grid = GetGridDoc();
    // TRUE adds the reference that the caller will release.
    return grid ? grid->GetGridDocument()->GetIDispatch(TRUE) : nullptr;
}
