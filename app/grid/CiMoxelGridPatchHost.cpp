#include "CiMoxelGridPatchHost.h"

#include "CiMoxelApp.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelGridDoc.h"
#include "CiMoxelRblUtil.h"
#include "QSAppServices.h"

#include <memory>
#include <unordered_map>

namespace {

// A grid document seen through the patch document's eyes. One per document, kept for the process:
// the patch document holds it only for the length of a command.
class PatchGrid : public CiMoxelPatchGrid {
public:
    explicit PatchGrid(CiMoxelGridDoc* doc) : m_doc(doc) {}

    CDocument* GetDocument() override { return m_doc; }
    bool IsModified() override { return m_doc->IsModified() != FALSE; }

    void ReplaceRows(IRbl* rows, IRbl* columns) override
    {
        CiMoxelRblUtil::IdleDelete(&m_doc->GetRowList());
        CiMoxelRblUtil::IdleDelete(&m_doc->GetColumnList());
        m_doc->GetColumnList().attach(columns);
        m_doc->GetRowList().attach(rows);
        m_doc->RefreshGrid(true, true, true, false);
        // The merged grid is saved nowhere yet: closing it asks first.
        m_doc->SetModifiedFlag(TRUE);
        if (CiMoxelApp* app = CiMoxelApp::Get())
            app->ActivateDocument(m_doc, true);
    }

    int FindVisibleColumn(const wchar_t* name) override
    {
        for (int i = 0, n = m_doc->GetColumnCount(false); i < n; i++)
            if (m_doc->GetColumnLabel(i) == name)
                return i;
        return -1;
    }

    bool FindText(const wchar_t* text, int column, int* row) override
    {
        long found = -1;
        int col = column;
        if (!m_doc->FindText(text, &col, &found, CiMoxelGridDoc::findFromTop, 0) || col != column)
            return false;
        *row = static_cast<int>(found);
        return true;
    }

    void GotoCell(int column, int row) override { m_doc->GotoCell(column, row, true, false); }

private:
    CiMoxelGridDoc* m_doc;
};

// The adapters by document. An adapter holds nothing but its document's address, so an entry left
// by a closed document serves a later document at that address as well.
std::unordered_map<CDocument*, std::unique_ptr<PatchGrid>>& adapters()
{
    static std::unordered_map<CDocument*, std::unique_ptr<PatchGrid>> map;
    return map;
}

CiMoxelPatchGrid* adapterOf(CiMoxelGridDoc* grid)
{
    auto& slot = adapters()[grid];
    if (!slot)
        slot = std::make_unique<PatchGrid>(grid);
    return slot.get();
}

CiMoxelGridPatchHost s_patchHost;

} // namespace

CiMoxelAgent* CiMoxelGridPatchHost::FindAgent(const wchar_t* className)
{
    CiMoxelApp* app = CiMoxelApp::Get();
    return app ? app->FindAgent(className, false) : nullptr;
}

CDocument* CiMoxelGridPatchHost::FindOpenDocument(const wchar_t* name)
{
    CQSAppServices* app = CQSAppServices::Get();
    return app ? app->FindOpenDocument(name, 0) : nullptr;
}

CiMoxelPatchGrid* CiMoxelGridPatchHost::GridOf(CDocument* doc)
{
    auto* grid = dynamic_cast<CiMoxelGridDoc*>(doc);
    return grid ? adapterOf(grid) : nullptr;
}

CiMoxelPatchGrid* CiMoxelGridPatchHost::NewGrid(const wchar_t* title, const IRb& agent, const IRb& link)
{
    CQSAppServices* app = CQSAppServices::Get();
    if (!app)
        return nullptr;
    CQSAppServices::NewRequest& request = app->Request();
    request.strType = L"DXG";
    request.strTitle = title;
    request.pLinkProperties = &link;
    request.pConnectorProperties = &agent;
    CDocument* made = app->RunFileNew();
    app->ResetNewRequest();
    auto* grid = dynamic_cast<CiMoxelGridDoc*>(made);
    return grid ? adapterOf(grid) : nullptr;
}

void CiMoxelGridPatchHost::ActivateDocument(CDocument* doc, bool focus)
{
    if (CiMoxelApp* app = CiMoxelApp::Get())
        app->ActivateDocument(doc, focus);
}

CString CiMoxelGridPatchHost::ProjectFolder()
{
    return CiMoxelDwgEngine::sKvWorkshareDocs;
}

void CiMoxelGridPatchHost::Install()
{
    CiMoxelPatchHost::s_pHost = &s_patchHost;
}
