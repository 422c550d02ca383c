// CiMoxelGridDoc: the snapshot archive (.kvg, .dxg): a plain header, then the properties, link list,
// columns and rows, packed after the header unless the compression word is 0. A load reads into
// tables of its own and takes them only when the whole file read and the grid validated.
#include "CiMoxelGridDoc.h"

#include "CiCompressMirrorFile.h"
#include "CiMoxelAgent.h"
#include "CiMoxelConnectionSecret.h"
#include "CiMoxelDocHost.h"
#include "CiMoxelEngine.h"
#include "CiMoxelState.h"
#include "MoxelGridPrivate.h"
#include "PrintMessage.h"
#include "iwnd.h"

namespace {

// The row lists report progress only while a grid's own records stream.
struct ProgressScope {
    ProgressScope()
    {
        CiMoxelGridDoc::s_nProgressTotal = 0;
        IRbl::m_pcbSerializeCancel = &CiMoxelGridDoc::SerializeProgress;
    }
    ~ProgressScope() { IRbl::m_pcbSerializeCancel = nullptr; }
};

bool isGridType(const CString& type)
{
    return type.CompareNoCase(L"kvg") == 0 || type.CompareNoCase(L"dxg") == 0;
}

CString connectorName(const CString& name)
{
    return name.IsEmpty() ? CString(L"<No Connector>") : name;
}

// The agent a grid names, by run-time class name or display name.
CiMoxelAgent* findAgent(const CString& name)
{
    CiMoxelAgent* agent = CiMoxelDocHost::FindAgentByClass(name);
    return agent ? agent : CiMoxelDocHost::FindAgentByDisplayName(name);
}

// Drops every element of the code, in one walk: a property the program keeps once may stand in a
// file any number of times.
void delAll(IRb& properties, short code)
{
    for (resbuf** at = &properties.m_rb; *at;) {
        resbuf* rb = *at;
        if (rb->type != code) {
            at = &rb->next;
            continue;
        }
        *at = rb->next;
        rb->next = nullptr;
        iads_relrb(rb);
    }
}

void swapTables(IRbl& a, IRbl& b)
{
    std::swap(a.m_rbl, b.m_rbl);
    std::swap(a.m_pos, b.m_pos);
}

} // namespace

bool CiMoxelGridDoc::SerializeProgress(int row, bool loading)
{
    if (row % 5000 != 0 && row != s_nProgressTotal)
        return false;
    CString text;
    if (s_nProgressTotal > 0)
        text.Format(L"%s %3d%% of %d rows.", loading ? L"Loading" : L"Saving",
                    static_cast<int>(static_cast<__int64>(row) * 100 / s_nProgressTotal), s_nProgressTotal);
    else
        text.Format(L"%d rows.", row);
    PrintMessage(text, true, false, false);
    if (!iwndusercanceled())
        return false;
    CiMoxelEngine::Cancel();
    return true;
}

void CiMoxelGridDoc::switchCompression(CArchive& ar, WORD word)
{
    auto* file = dynamic_cast<CiCompressMirrorFile*>(ar.GetFile());
    if (file) {
        ar.Flush();
        file->Flush();
        file->SetCompression(true, word);
        return;
    }
    // Only the safe-save file packs: any other would write the records plain under a packed header.
    AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
}

void CiMoxelGridDoc::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        storeArchive(ar);
    else
        loadArchive(ar);
    m_nRowCursor = -1;
    m_cache.valid = false;
    invalidateCells();
}

CString CiMoxelGridDoc::archiveType() const
{
    return m_strArchiveType.IsEmpty() ? GetDocType() : m_strArchiveType;
}

void CiMoxelGridDoc::storeArchive(CArchive& ar)
{
    if (m_wCompression > kMaxCompression)
        AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    UpdateColumnCache();
    IRb header(propAppName, L"3.2", propAppVer, static_cast<int>(kAppVer), propDocType, archiveType().GetString(),
               propDocVer, static_cast<int>(kDocVer), 60, static_cast<int>(m_wCompression), 0);
    ar << header;
    if (m_wCompression)
        switchCompression(ar, m_wCompression);
    // The agent to be connected at the next load makes its own link list then.
    IRbl noLinks;
    IRbl* links = &m_links;
    // A link's connection goes into the file only as the password policy lets it be saved.
    IRbl savedLinks;
    savedLinks.copy(m_links);
    if (CiMoxelConnectionSecret::PolicyRows(&savedLinks)) links = &savedLinks;
    if (m_properties.bfind(propNewAgent)) {
        CString text;
        text.Format(L"Data connector changed from %s to %s.", connectorName(moxelgrid::propText(m_properties, propAgent)).GetString(),
                    connectorName(moxelgrid::propText(m_properties, propNewAgent)).GetString());
        moxelgrid::report(text, false);
        links = &noLinks;
    }
    // The rows are measured as they are written, so the check after the save walks none of them again.
    IRbl::SerializedShape shape;
    {
        ProgressScope progress;
        ar << m_properties;
        s_nProgressTotal = moxelgrid::propInt(m_properties, propNumRows, 0);
        links->Serialize(ar);
        m_columns.Serialize(ar);
        m_rows.Serialize(ar, m_columns.count(), &shape);
    }
    // What the rows' reader keeps of how they were read (a linked table's read), after the rows.
    IRbl origin;
    if (m_rows.origin() && m_rows.origin()->store(&origin))
        origin.Serialize(ar);
    if (!validateShape(true, &shape))
        AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
}

void CiMoxelGridDoc::loadArchive(CArchive& ar)
{
    IRb header;
    try {
        ar >> header;
    } catch (CException* e) {
        e->Delete();
        header.empty();
    }
    const CString type = archiveType();
    if (header.isempty() || moxelgrid::propText(header, propDocType).CompareNoCase(L"HEADER") == 0 || !isGridType(type)) {
        moxelgrid::report(L"File not recognized as a " + type + L" file.", true);
        AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    }
    const int docVer = moxelgrid::propInt(header, propDocVer, 0), appVer = moxelgrid::propInt(header, propAppVer, 0);
    const int high = (docVer >> 8) & 0xFF, low = docVer & 0xFF;
    if ((low > 7 && high > 1) || high == 0) {
        CString text;
        if (high)
            text.Format(L"File is from a newer version (%x.%x) of Korvane and cannot be read.", (appVer >> 8) & 0xFF,
                        appVer & 0xFF);
        else
            text = L"File is from a BETA version of Korvane and cannot be read.";
        moxelgrid::report(text, true);
        if (!(GetKeyState(VK_SHIFT) & 0x8000))
            AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
    }
    const int word = moxelgrid::propInt(header, 60, 0);
    // A word the file object cannot take is no word this program wrote.
    if (word < 0 || word > kMaxCompression)
        AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    if (word)
        switchCompression(ar, static_cast<WORD>(word));

    IRb properties;
    IRbl links, columns, rows;
    // The rows are measured as they are read, so the check of the loaded grid walks none of them again.
    IRbl::SerializedShape shape;
    {
        ProgressScope progress;
        ar >> properties;
        s_nProgressTotal = moxelgrid::propInt(properties, propNumRows, 0);
        links.Serialize(ar);
        columns.Serialize(ar);
        rows.Serialize(ar, columns.count(), &shape);
    }
    // After the rows, what their reader kept of how they were read, when there was any (older files
    // end with the rows); anything after that was not written by the program.
    std::shared_ptr<const IRblOrigin> origin;
    const BYTE* next = nullptr;
    if (ar.GetBuffered(&next) != 0) {
        IRbl record;
        record.Serialize(ar);
        origin = std::make_shared<IRblStoredOrigin>(&record);
    }
    char extra = 0;
    if (ar.Read(&extra, 1) != 0)
        AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);

    // The first code 4 names the connector to switch to; the load carries the switch out whole, so no
    // request is left behind (a second one would drop the link list at the next save and switch again
    // at the next load).
    CiMoxelAgent* agent = nullptr;
    const bool switching = properties.bfind(propNewAgent);
    const CString name = moxelgrid::propText(properties, switching ? propNewAgent : propAgent);
    if (!name.IsEmpty())
        agent = findAgent(name);
    if (switching && agent) {
        CiMoxelState connecting(CiMoxelState::eStateSerialize);
        IRbl newLinks;
        IRbl newColumns(columns);
        if (agent->NewDocument(this, &newLinks, &newColumns, nullptr, nullptr, nullptr)) {
            delAll(properties, propNewAgent);
            properties.set(IRb(propAgent, name.GetString(), 0));
            links.attach(&newLinks);
            columns.attach(&newColumns);
        } else {
            moxelgrid::report(L"Connector " + name + L" refused document.  Loading without data source support.", true);
            delAll(properties, propNewAgent);
            agent = nullptr;
        }
    } else if (switching) {
        delAll(properties, propNewAgent);
        delAll(properties, propAgent);
        links.empty();
    }

    // The loaded tables change places with the document's; they change back when the grid does not
    // hold together, so that the document keeps what it held.
    auto exchange = [&] {
        std::swap(m_properties.m_rb, properties.m_rb);
        swapTables(m_links, links);
        swapTables(m_columns, columns);
        swapTables(m_rows, rows);
        m_cache.valid = false;
        invalidateCells();
        m_nRowCursor = -1;
    };
    exchange();
    if (!validateShape(true, &shape)) {
        exchange();
        AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    }
    m_rows.setorigin(std::move(origin));
    m_pAgent = agent;
    m_wCompression = static_cast<WORD>(word);
}

void CiMoxelGridDoc::ReportSaveLoadException(LPCWSTR lpszPathName, CException* e, BOOL bSaving, UINT)
{
    CString what = L"it could not be read or written";
    if (auto* archive = dynamic_cast<CArchiveException*>(e)) {
        switch (archive->m_cause) {
        case CArchiveException::endOfFile:
            what = L"the file ends early (truncated or damaged)";
            break;
        case CArchiveException::badIndex:
            what = L"it is not a grid file of this kind";
            break;
        case CArchiveException::badSchema:
            what = L"it is from a newer version of Korvane";
            break;
        default:
            what = bSaving ? L"the grid could not be written whole" : L"its content is damaged or was edited by hand";
            break;
        }
    } else if (e) {
        wchar_t message[512] = L"";
        if (e->GetErrorMessage(message, 512) && *message)
            what = message;
    }
    CString text;
    text.Format(bSaving ? L"Could not save %s: %s." : L"Could not open %s: %s.", lpszPathName ? lpszPathName : L"",
                what.GetString());
    moxelgrid::report(text, true);
}
