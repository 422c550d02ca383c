// The drawing agent object: creation, new links, link settings, file filters, the automation command
// and the small interface operations. The roads (load, write, ids, dialogs, history, sync) have
// sources of their own.
#include "CiMoxelAgentDwg.h"

#include "CiMoxelAgentDwgHistoryDlg.h"
#include "MoxelAgentDwgSync.h"
#include "CiMoxelDwgCug.h"
#include "MoxelAgentDwgRoad.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "CiMoxelPropDesc.h"
#include "PrintMessage.h"

// Ties the drawing agent to its host: it registers the newest agent object, fills new link records
// with profile defaults, and sends menu commands and handed-over command words to the same
// handlers. Initialize has to run before DataCreate, because the support folder it stores is where
// the templates are copied from. Link settings travel as records keyed by group code, and the
// property table, the defaults table and NewDocument must agree on those codes. The registration
// pointers are shared by all agent objects, so the destructor clears just those that still point
// to itself.
IMPLEMENT_DYNCREATE(CiMoxelAgentDwg, CiMoxelAgent)

BEGIN_MESSAGE_MAP(CiMoxelAgentDwg, CiMoxelAgent)
    ON_COMMAND(41391, &CiMoxelAgentDwg::OnMxdgOpenDrawing)
    ON_UPDATE_COMMAND_UI(41391, &CiMoxelAgentDwg::OnUpdateMxdgOpenDrawing)
    ON_COMMAND(41390, &CiMoxelAgentDwg::OnMxdgProgramFolders)
    ON_COMMAND(41392, &CiMoxelAgentDwg::OnMxdgProperties)
    ON_COMMAND(41434, &CiMoxelAgentDwg::OnSyncCentral)
    ON_UPDATE_COMMAND_UI(41434, &CiMoxelAgentDwg::OnUpdateSyncCentral)
    // 41436 publishes; it never runs the manage dialog.
    ON_COMMAND(41436, &CiMoxelAgentDwg::OnSyncPublish)
    ON_UPDATE_COMMAND_UI(41436, &CiMoxelAgentDwg::OnUpdateSyncCentral)
    ON_COMMAND(41435, &CiMoxelAgentDwg::OnSyncManage)
    ON_UPDATE_COMMAND_UI(41435, &CiMoxelAgentDwg::OnUpdateSyncCentral)
    ON_COMMAND(41433, &CiMoxelAgentDwg::OnDataHistory)
END_MESSAGE_MAP()

const CiMoxelPropDesc CiMoxelAgentDwg::m_pdLink[] = {
    {2, L"Filename", 0},
    {300, L"DXF Sections", 0},
    {161, L"Cleanup flags", 0},
    {160, L"Patch flags", 0},
    {292, L"Copy DXF ordinals", 0},
    {293, L"Combine binary chunks", 0},
    {294, L"Combine handles", 0},
    {295, L"Combine all", 0},
    {296, L"Release 12 compatible", 0},
    {297, L"Combine points", 0},
    {0, nullptr, 0},
};

namespace {

// Not owned: the constructor sets it and the destructor clears it.
CiMoxelAgentDwg* g_current = nullptr;
// Empty until Initialize has run.
CString g_supportFolder;

const wchar_t kSettings[] = L"DxSettings";

// Without an application object the given default is returned, so callers need no check of their
// own.
int profileInt(const wchar_t* entry, int def)
{
    CWinApp* app = AfxGetApp();
    return app ? (int)app->GetProfileInt(kSettings, entry, def) : def;
}

CString profileString(const wchar_t* entry)
{
    CWinApp* app = AfxGetApp();
    return app ? app->GetProfileString(kSettings, entry, L"") : CString();
}

// The groups a new link takes from the profile when it does not hold them yet, in the order added.
struct LinkDefault {
    int code;
    const wchar_t* entry;
    int value; // -1: a text (the sections selector)
};
// NewDocument picks the stored type from the row: -1 makes a text, codes 160 and 161 a long, the
// others a short of 0 or 1. A further flag word also has to be added to the test there, or it
// would be reduced to 0 or 1.
const LinkDefault kLinkDefaults[] = {
    {300, L"DxfSections", -1},    {292, L"DxfDxfOrdinals", 1}, {293, L"DxfCombine310", 1},
    {294, L"DxfCombine320", 1},   {295, L"DxfCombineAll", 1},  {296, L"DxfCombineR12", 0},
    {297, L"DxfCombinePoints", 1}, {298, L"DxfVerbatim", 0},   {299, L"DxfProxyGraphics", 1},
    {160, L"DxfPatch", 0},        {161, L"DxfCleanup", 0},
};

CString baseName(const CString& path)
{
    // ReverseFind gives -1 when there is no slash, so the name then starts at 0.
    int slash = std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/'));
    CString name = path.Mid(slash + 1);
    int dot = name.ReverseFind(L'.');
    // The last dot counts, and one in first place does not: "plan.v2.dwg" gives "plan.v2", while
    // ".dwg" stays whole.
    return dot > 0 ? name.Left(dot) : name;
}

} // namespace

CiMoxelAgentDwg::CiMoxelAgentDwg() : m_pHistoryDlg(nullptr)
{
    m_pGridClass = RUNTIME_CLASS(CiMoxelDwgCug);
    m_sCurrentFile.Empty();
    // The agent created last becomes the current one.
    g_current = this;
    CiMoxelDwgEngine::m_pAgent = this;
}

CiMoxelAgentDwg::~CiMoxelAgentDwg()
{
    // A later agent may have registered itself in the meantime; clearing without the comparison
    // would cut that one off.
    if (CiMoxelDwgEngine::m_pAgent == this)
        CiMoxelDwgEngine::m_pAgent = nullptr;
    if (CiMoxelEngine::m_pAgent == this)
        CiMoxelEngine::m_pAgent = nullptr;
    if (g_current == this)
        g_current = nullptr;
    CiMoxelAgentDwgHistoryDlg::destroy(this);
    m_sCurrentFile.Empty();
}

// Null before the first agent exists and after the newest one is destroyed; an older agent still
// alive is not put back.
CiMoxelAgentDwg* CiMoxelAgentDwg::current()
{
    return g_current;
}

CString CiMoxelAgentDwg::supportFolder()
{
    return g_supportFolder;
}

CString CiMoxelAgentDwg::GetName()
{
    return L"Drawing";
}

CString CiMoxelAgentDwg::GetDescription()
{
    return L"Drawing agent";
}

// Either pointer may be null. The link table is static, ends with a row of code 0 and must not be
// freed by the caller.
void CiMoxelAgentDwg::GetPropDesc(const CiMoxelPropDesc** link, const CiMoxelPropDesc** table)
{
    if (link)
        *link = m_pdLink;
    if (table)
        *table = nullptr;
}

// An unknown extension gives an empty filter and an empty type name, while the default type is
// still "DWG".
CString CiMoxelAgentDwg::GetFileFilter(const wchar_t* extension, CString* typeName, CString* defaultType)
{
    static const wchar_t kDwg[] = L"AutoCAD Drawing (*.dwg)|*.dwg";
    static const wchar_t kDxf[] = L"AutoCAD DXF (*.dxf)|*.dxf";
    if (typeName)
        typeName->Empty();
    if (defaultType)
        *defaultType = L"DWG";
    CString filter, description;
    if (!extension) {
        // The bar joins the two pairs of description and pattern into one filter list.
        filter = CString(kDwg) + L"|" + kDxf;
        description = L"Drawing File";
    } else if (!_wcsicmp(extension, L"dwg") || !_wcsicmp(extension, L"dwt") || !_wcsicmp(extension, L"BAK")) {
        filter = kDwg;
        description = L"Drawing File";
    } else if (!_wcsicmp(extension, L"dxf")) {
        filter = kDxf;
        description = L"Drawing Exchange Format";
    }
    if (typeName)
        *typeName = description;
    return filter;
}

bool CiMoxelAgentDwg::DataCreate(const wchar_t* file, const wchar_t*)
{
    if (!file || !*file)
        return false;
    // The keys held during the call choose the template: none gives "template.dxf", Shift and Ctrl
    // together give "template-12-tiny.dxf".
    CString name = L"template";
    if (GetKeyState(VK_SHIFT) < 0)
        name += L"-12";
    if (GetKeyState(VK_CONTROL) < 0)
        name += L"-tiny";
    name += L".dxf";
    // The name is appended without a separator, so the support path must end with one. FALSE lets
    // the copy replace an existing file.
    if (!CopyFileW(supportFolder() + name, file, FALSE))
        return false;
    // CopyFile carries attributes over, so a read-only template would give a new drawing that
    // cannot be saved.
    DWORD attributes = GetFileAttributesW(file);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(file, attributes & ~FILE_ATTRIBUTE_READONLY);
    return true;
}

bool CiMoxelAgentDwg::NewDocument(CDocument* doc, IRbl* links, IRbl*, CString* file, CString*, CString*)
{
    IRb record;
    // Just the first record is used; with a null or empty list the work starts from an empty
    // record.
    if (links && !links->isempty()) {
        links->top();
        record = links->get();
    }
    const CString linkFile = kvroad::linkText(record, 2);
    const CString given = file ? *file : CString();
    // A document that already has a title keeps it.
    if (!given.IsEmpty() && doc && doc->GetTitle().IsEmpty())
        doc->SetTitle(baseName(given));

    // An existing file name of the link wins over the one passed.
    record.set(IRb(linkFile.IsEmpty() ? given : linkFile), 2);

    for (const LinkDefault& d : kLinkDefaults) {
        // A value the link already holds wins over the profile, so its stored settings survive.
        if (record.bfind(d.code))
            continue;
        if (d.value < 0) {
            // When agent data loading is off, the selector is left empty instead of taking the one
            // from the profile.
            CString sections = CiMoxelEngine::m_bNoAgentDataLoad ? CString() : profileString(d.entry);
            record.set(IRb(sections), d.code);
        } else if (d.code == 160 || d.code == 161) {
            record.set(IRb(long(profileInt(d.entry, d.value))), d.code);
        } else {
            // Comparing with 0 makes any other profile number a plain 1.
            record.set(IRb(short(profileInt(d.entry, d.value) != 0)), d.code);
        }
    }
    // The record is a working copy and has to be written back. Further records in the list stay as
    // they are; without a list the result is dropped and the call still succeeds.
    if (links) {
        if (links->isempty())
            links->append(record);
        else
            links->setat(0, record);
    }
    return true;
}

// Looks up the column row whose group 90 is 0 and takes its group 292 as the bookmark setting. A
// missing row or group turns bookmarks off. The setting belongs to the engine class, not to this
// link, so the last call decides.
bool CiMoxelAgentDwg::ApplyColumnsToLink(IRbl*, const IRbl& columns)
{
    IRbl& list = const_cast<IRbl&>(columns);
    IRb key;
    key.set(IRb(long(0)), 90);
    IRb row = list.propget(key, 90);
    CiMoxelEngine::bAllowBookmarks = !row.isempty() && row.bfind(292) && (bool)row.find(292);
    return true;
}

bool CiMoxelAgentDwg::OnDataLinkProperties(IRbl* links, IRbl*, IRbl*)
{
    return DataLinkPropertiesDlg(links, false);
}

void CiMoxelAgentDwg::GetLinkInfo(const IRbl&, eUpdateFlag* mode, CString* text, IRbl* columnTypes)
{
    if (mode)
        *mode = (eUpdateFlag)0;
    if (text)
        text->Empty();
    if (!columnTypes)
        return;
    static const struct {
        const wchar_t* name;
        short type;
    } kTypes[] = {{L"RTREAL", 5},    {L"RTPOINT", 130}, {L"RTSHORT", 2},  {L"RTSTR", 130},    {L"RTENAME", 21},
                  {L"RT3DPOINT", 130}, {L"RTLONG", 3},  {L"RTINT64", 20}, {L"RTBINARY", 128}};
    // Emptied first, so that a list used before does not end up with the types twice.
    columnTypes->empty();
    for (const auto& t : kTypes)
    {
        IRb row;
        row.set(IRb(t.type), 70);
        row.set(IRb(t.name), 432);
        columnTypes->append(row);
    }
}

// Answers the method "Command", compared with case, and returns an empty value for other methods.
// The first argument is the command word, the second its operand: a file name for KVSEC, a record
// with the file in group 2 for OnDataOpenExternal.
IRb CiMoxelAgentDwg::Automation(const wchar_t* method, const IRb& first, const IRb& second)
{
    if (!method || wcscmp(method, L"Command") != 0)
        return IRb();
    const CString word = (CString)first;
    // Only the five hand-over words and the grid's own "open outside" act: an unknown word must not
    // open whatever path the command line carried.
    if (word == L"KVSEC") {
        // The dialog expects a list of link records, so one is built that holds just the file
        // name; it lives for this call only.
        IRbl links;
        IRb link;
        link.set(IRb((CString)second), 2);
        links.append(link);
        DataLinkPropertiesDlg(&links, true);
    } else if (word == L"KVSET") {
        OnMxdgProgramFolders();
    } else if (word == L"KVSHARE") {
        // The program that handed the sync over ends with what it came to (SyncExit).
        OnSyncCentral();
        // The one command with a result; the others fall through to the empty value at the end.
        return IRb(static_cast<long>(SyncState::exitCode));
    } else if (word == L"KVPUB") {
        OnSyncPublish();
    } else if (word == L"KVHIST") {
        OnDataHistory();
    } else if (word == L"OnDataOpenExternal") {
        (void)CiMoxelDwgEngine::viewdrawing(kvroad::linkText(second, 2), true);
    } else {
        CString text;
        text.Format(L"Unknown drawing agent command \"%s\".", word.GetString());
        PrintMessage(text, true, false, true, true);
    }
    return IRb();
}

// Command 41429 shows the hard handles flag as a check mark; other commands sent here are simply
// enabled.
void CiMoxelAgentDwg::OnUpdateUINEA(CCmdUI* cmd)
{
    if (cmd->m_nID == 41429)
        cmd->SetCheck(CiMoxelDwgEngine::bHandlesHard ? 1 : 0);
    else
        cmd->Enable(TRUE);
}

void CiMoxelAgentDwg::OnUpdateRowInsertNew(CCmdUI* cmd)
{
    cmd->Enable(TRUE);
}

void CiMoxelAgentDwg::Initialize()
{
    g_supportFolder = GetSupportPath();
    PrintMessage(L"Drawing Agent 3.2.1.15 loaded.", false, false, true);
}
