// CiMoxelGridDoc: the agents' part of the grid documents' connection to the shell: a grid document's
// tables, and snapshot files read and written through a temporary grid document, so that agents
// store and load snapshots as row lists.
#include "CiMoxelGridDoc.h"

#include "CiCompressMirrorFile.h"
#include "CiMoxelGridConnection.h"
#include "MoxelGridPrivate.h"

namespace {

// A grid document of its own for one read or write; it belongs to no template and no window.
struct SnapshotDoc : CiMoxelGridDoc {
    SnapshotDoc() { m_strArchiveType = L"KVG"; }
    void OnFinalRelease() override {}
};

bool getDocumentData(CDocument* doc, CiMoxelAgent** agent, IRbl** links, IRbl** columns, IRbl** rows)
{
    auto* grid = dynamic_cast<CiMoxelGridDoc*>(doc);
    if (!grid)
        return false;
    if (agent)
        *agent = grid->m_pAgent;
    if (links)
        *links = &grid->m_links;
    if (columns)
        *columns = &grid->m_columns;
    if (rows)
        *rows = &grid->m_rows;
    grid->m_nRowCursor = -1; // the caller may move the rows list's cursor
    return true;
}

// Lends the caller's tables to the document and gives them back however the write ends.
struct Lent {
    Lent(IRbl* mine, IRbl* theirs) : m_mine(mine), m_theirs(theirs) { m_mine->attach(m_theirs); }
    ~Lent() { m_theirs->attach(m_mine); }
    IRbl* m_mine;
    IRbl* m_theirs;
};

bool writeSnapshot(CiCompressMirrorFile& file, const IRb& properties, const IRbl& links, IRbl* rows, IRbl* columns)
{
    SnapshotDoc doc;
    doc.m_properties = properties;
    doc.m_links.copy(links);
    const int word = moxelgrid::propInt(properties, 60, 60);
    if (word < 0 || word > CiMoxelGridDoc::kMaxCompression)
        return false;
    doc.m_wCompression = static_cast<WORD>(word);
    Lent lentRows(&doc.m_rows, rows);
    // A copy: the positions the archive needs are given to it, not to the caller's columns.
    doc.m_columns.copy(*columns);
    doc.NumberColumns();
    doc.m_properties.set(IRb(CiMoxelGridDoc::propNumCols, doc.m_columns.count(), 0));
    doc.m_properties.set(IRb(CiMoxelGridDoc::propNumRows, doc.m_rows.count(), 0));
    try {
        CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
        ar.m_strFileName = file.GetFilePath();
        doc.Serialize(ar);
        ar.Close();
    } catch (CException* e) {
        e->Delete();
        return false;
    }
    return true;
}

bool readSnapshot(const wchar_t* path, IRbl* links, IRbl* rows, IRbl* columns, IRb* properties)
{
    SnapshotDoc doc;
    if (!path || !doc.OnOpenDocument(path))
        return false;
    links->attach(&doc.m_links);
    rows->attach(&doc.m_rows);
    columns->attach(&doc.m_columns);
    if (properties)
        properties->append(doc.m_properties);
    return true;
}

} // namespace

void CiMoxelGridDoc::AgentConnection(CiMoxelGridConnection& grids)
{
    grids.documentData = &getDocumentData;
    grids.writeSnapshot = &writeSnapshot;
    grids.readSnapshot = &readSnapshot;
}
