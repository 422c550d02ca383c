// The drawing load road: a link's drawing or DXF becomes snapshot rows through the DXF reader; a DWG
// is exported to its working folder first (an unchanged drawing reuses its last export).
#include "CiMoxelAgentDwg.h"

#include "CiDxRepo.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "CiMoxelState.h"
#include "MoxelAgentDwgRoad.h"
#include "PrintMessage.h"
#include "getfn.h"

namespace kvroad {

IRb linkRecord(IRbl* links)
{
    IRb record;
    if (links && !links->isempty()) {
        links->top();
        record = links->get();
    }
    return record;
}

void storeRecord(IRbl* links, const IRb& record)
{
    if (links->isempty())
        links->append(record);
    else
        links->setat(0, record);
}

CString linkText(const IRb& record, int code)
{
    if (!record.bfind(code))
        return CString();
    IRb value = record.find(code);
    const wchar_t* text = static_cast<const wchar_t*>(value);
    return text ? CString(text) : CString();
}

bool hasExtension(const CString& name, const wchar_t* extension)
{
    return fngetpbe(name, FN_EXT).CompareNoCase(extension) == 0;
}

CString absolute(CDocument* doc, const CString& name)
{
    if (name.IsEmpty() || !fngetpbe(name, FN_FOLDER).IsEmpty())
        return name;
    CString folder = doc ? fngetpbe(doc->GetPathName(), FN_FOLDER) : CString();
    if (folder.IsEmpty()) {
        wchar_t current[MAX_PATH] = {};
        DWORD n = GetCurrentDirectoryW(MAX_PATH, current);
        folder = fnpathset(n && n < MAX_PATH ? current : L".", true);
    }
    return folder + name;
}

bool fileExists(const CString& path)
{
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace kvroad

namespace {

using kvroad::hasExtension;

// Failures of the road go to the status bar, a message box and the output pane.
bool refuse(const CString& text)
{
    PrintMessage(text, true, true, true);
    return false;
}

bool isFullWrite(int mode)
{
    return mode == CiMoxelAgent::eUpdate || mode == CiMoxelAgent::eView || mode == CiMoxelAgent::eWriteDxf ||
           mode == CiMoxelAgent::eValidate;
}

// A DXF that lies in a drawing's working folder ("\.dx\" in its path).
bool inWorkingFolder(const CString& dxf)
{
    CString marker = CString(L"\\") + CiDxRepo::dxdir + L"\\";
    CString lower = dxf;
    return lower.MakeLower().Find(marker) >= 0;
}

// The DXF that stands for a drawing: its working folder's export (made or reused).
bool exportDrawing(const CString& drawing, CString* dxf)
{
    if (!CiDxRepo::dxisdc(drawing) && !CiDxRepo::init(drawing, nullptr, nullptr, true))
        return refuse(L"Cannot create a drawing snapshot. \n\nDrawing is unavailable or in a read-only folder.");
    if (!CiDxRepo::dxout(drawing, dxf) || dxf->IsEmpty())
        return refuse(L"Cannot create a drawing snapshot.");
    return true;
}

// A DXF read from a working folder links the document back to its drawing.
void linkBackToDrawing(const CString& dxf, IRb* record)
{
    CString drawing, name;
    const bool starting = (CiMoxelState::m_fState & CiMoxelState::eStateStartup) != 0;
    if (starting && !CiMoxelEngine::m_sCommandCentral.IsEmpty()) {
        drawing = CiMoxelEngine::m_sCommandCentral;
        if (!CiDxRepo::init(drawing, &name, nullptr, true))
            return;
    } else if (!CiDxRepo::initdxf(dxf, &drawing, &name) || !kvroad::fileExists(drawing)) {
        // A working folder under the DX root names no drawing beside it: the link stays on the DXF
        // rather than on a drawing that is not there.
        return;
    }
    record->set(IRb(drawing), 2);
    record->set(IRb(name), 4);
}

// The reader stamps the handle seed of the drawing whose snapshot was just made into the link; a
// DXF read on its own is no such snapshot and must not take a seed an earlier export left.
class ExportSeedScope {
public:
    explicit ExportSeedScope(bool exported) : m_saved(CiDxRepo::m_nIDhsdwg)
    {
        if (!exported)
            CiDxRepo::m_nIDhsdwg = 0;
    }
    ~ExportSeedScope() { CiDxRepo::m_nIDhsdwg = m_saved; }
    ExportSeedScope(const ExportSeedScope&) = delete;
    ExportSeedScope& operator=(const ExportSeedScope&) = delete;

private:
    unsigned __int64 m_saved;
};

} // namespace

bool CiMoxelAgentDwg::DataLoad(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns)
{
    if (!links || !rows || !columns)
        return false;
    columns->empty();
    IRb record = kvroad::linkRecord(links);
    linkGetSettings(&record);

    CString file = kvroad::absolute(doc, kvroad::linkText(record, 2));
    const CString templ = kvroad::absolute(doc, kvroad::linkText(record, 4));
    m_sCurrentFile = file;
    // Snapshot files are read by the core library, not by the agent.
    if (hasExtension(file, L".kvg") || hasExtension(file, L".dxg"))
        return false;
    const bool drawingToExport = !hasExtension(file, L".dxf") && file != templ;

    const int mode = CiMoxelEngine::m_fUpdateType;
    const bool templateRead = mode != CiMoxelAgent::eUpdateNone;
    bool exported = false;
    if (templateRead) {
        // Only the link's template or the command line's file stands for the drawing.
        file = templ;
        if (!CiMoxelEngine::m_sCommandFile.IsEmpty())
            file = CiMoxelEngine::m_sCommandFile;
        // A full write rewrites the whole drawing: the whole template is read.
        if (isFullWrite(mode))
            m_sDxfSections.Empty();
        if (file.IsEmpty())
            return refuse(L"A template DXF file is required to create a full DXF file.");
        if (!kvroad::fileExists(file))
            return refuse(L"Template DXF file not found: \n\n " + file);
        m_sCurrentFile = file;
        if (m_sDxfSections.IsEmpty()) {
            IRbl header;
            if (CiDxRepo::dxdxgl(file, &header, columns, rows))
                return true;
            columns->empty();
        }
    } else if (drawingToExport) {
        CiMoxelDwgEngine::m_bR12 = m_bCombineR12;
        CiMoxelDwgEngine::m_bproxyGraphics = m_bProxyGraphics;
        CString dxf;
        if (!exportDrawing(file, &dxf))
            return false;
        file = dxf;
        m_sCurrentFile = file;
        exported = true;
    }

    {
        ExportSeedScope seed(exported);
        if (!DataLoadDxf(rows, columns, &record))
            return false;
    }

    if (templateRead) {
        if (!m_bComplete)
            return refuse(L"Template DXF cannot be used (partial found): " + file);
        if (mode == CiMoxelAgent::eValidate) {
            IRbl header;
            (void)CiDxRepo::dxdxgs(file, header, *columns, *rows);
        }
    } else if (exported) {
        record.set(IRb(file), 4);
    } else if (inWorkingFolder(file)) {
        linkBackToDrawing(file, &record);
    }
    kvroad::storeRecord(links, record);
    return true;
}
