// The agent's link dialogs and their commands: the Drawing Link dialog over a link record or the
// profile defaults (open drawing sections, data defaults, link properties) and the Settings dialog
// over the drawing engine's settings (program folders).
#include "CiMoxelAgentDwg.h"

#include "CiDwgLinkDlg.h"
#include "CiDxRepo.h"
#include "CiMoxelAgentDwgFoldersDlg.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelDwgEngine.h"
#include "MoxelAgentDwgModule.h"
#include "ACCOUNT.h"

namespace {

// Record groups and profile entries feed the same dialog fields: a group present in the link
// record wins, and the profile value fills in where it is absent. An accepted link dialog is
// written back to the first record of the caller's list, and to the profile as well when saving as
// default was chosen. The open command passes that record to the agent manager as a new document
// link, while the properties command keeps just its file name. The program folders command copies
// the engine's static settings into a dialog and, after OK, back again before telling the engine.
const wchar_t kLinkDefaultsSection[] = L"DxSettings";

// A flag group of the record, else the profile default.
BOOL flagOf(const IRb& record, int code, const wchar_t* entry, int def)
{
    // Presence decides, not the value: group 299 stored as 0 gives FALSE although its default is
    // 1.
    if (record.bfind(code))
        return (int)record.find(code) != 0;
    CWinApp* app = AfxGetApp();
    return (app ? (int)app->GetProfileInt(kLinkDefaultsSection, entry, def) : def) != 0;
}

CString textOf(const IRb& record, int code)
{
    return record.bfind(code) ? (CString)record.find(code) : CString();
}

unsigned long numberOf(const IRb& record, int code, const wchar_t* entry)
{
    // The casts through long mirror storeRecord, so a mask with its top bit set comes back with
    // the same bits.
    if (record.bfind(code))
        return (unsigned long)(long)record.find(code);
    CWinApp* app = AfxGetApp();
    return app ? (unsigned long)app->GetProfileInt(kLinkDefaultsSection, entry, 0) : 0;
}

// The check boxes of the dialog with their groups and profile entries.
struct FlagField {
    int code;
    const wchar_t* entry;
    int def;
    // The member pointer lets one row serve fillDialog, storeRecord and storeDefaults, so a new
    // check box needs just a new row with an unused group code.
    BOOL CiDwgLinkDlg::*value;
};
const FlagField kFlags[] = {
    {299, L"DxfProxyGraphics", 1, &CiDwgLinkDlg::m_bProxyGraphics},
    {293, L"DxfCombine310", 1, &CiDwgLinkDlg::m_bCombine310},
    {294, L"DxfCombine320", 1, &CiDwgLinkDlg::m_bCombine320},
    {295, L"DxfCombineAll", 1, &CiDwgLinkDlg::m_bCombineAll},
    {296, L"DxfCombineR12", 0, &CiDwgLinkDlg::m_bR12},
    {297, L"DxfCombinePoints", 1, &CiDwgLinkDlg::m_bCombinePoints},
    {298, L"DxfVerbatim", 0, &CiDwgLinkDlg::m_bVerbatim},
};

void fillDialog(CiDwgLinkDlg* dlg, const IRb& record, bool defaults)
{
    dlg->m_sFile = textOf(record, 2);
    dlg->m_sTemplate = textOf(record, 4);
    CString cloud;
    if (!dlg->m_sFile.IsEmpty() && CiDxRepo::dxisdc(dlg->m_sFile, &cloud))
        dlg->m_sCloud = cloud;
    // A negative GetKeyState means the key is down, so Ctrl must be held while the dialog is being
    // filled, and a user id must be known.
    dlg->m_bAdvanced = GetKeyState(VK_CONTROL) < 0 && !CiMoxelDwgEngine::ACCOUNT.adsk_userid.IsEmpty();
    dlg->m_bDefaults = defaults;
    CWinApp* app = AfxGetApp();
    // An empty selector stored in group 300 is kept as it is; the profile is asked when the group
    // is missing.
    dlg->m_sSelector = record.bfind(300) ? textOf(record, 300)
                                         : (app ? app->GetProfileString(kLinkDefaultsSection, L"DxfSections", L"") : CString());
    for (const FlagField& f : kFlags)
        dlg->*f.value = flagOf(record, f.code, f.entry, f.def);
    dlg->m_sHandseed = textOf(record, 5);
    dlg->m_sDwgHandseed = textOf(record, 6);
    dlg->m_sDwp = CiDwgLinkDlg::FlagText(numberOf(record, 160, L"DxfPatch"));
    dlg->m_sCleanup = CiDwgLinkDlg::FlagText(numberOf(record, 161, L"DxfCleanup"));
}

// Writes the check boxes even when they equal the defaults, so a stored link no longer follows
// later profile changes.
void storeRecord(IRb* record, const CiDwgLinkDlg& dlg)
{
    record->set(IRb(dlg.m_sFile), 2);
    record->set(IRb(dlg.m_sTemplate), 4);
    record->set(IRb(dlg.m_sSelector), 300);
    for (const FlagField& f : kFlags)
        record->set(IRb(short(dlg.*f.value ? 1 : 0)), f.code);
    record->set(IRb(dlg.m_sHandseed), 5);
    record->set(IRb(dlg.m_sDwgHandseed), 6);
    record->set(IRb(long(dlg.m_nPatchFlags)), 160);
    record->set(IRb(long(dlg.m_nCleanupFlags)), 161);
}

// File, template and both hand seeds belong to one link and are left out of the profile.
void storeDefaults(const CiDwgLinkDlg& dlg)
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    app->WriteProfileString(kLinkDefaultsSection, L"DxfSections", dlg.m_sSelector);
    app->WriteProfileInt(kLinkDefaultsSection, L"DxfPatch", (int)dlg.m_nPatchFlags);
    app->WriteProfileInt(kLinkDefaultsSection, L"DxfCleanup", (int)dlg.m_nCleanupFlags);
    for (const FlagField& f : kFlags)
        app->WriteProfileInt(kLinkDefaultsSection, f.entry, dlg.*f.value ? 1 : 0);
}

} // namespace

// Works on the first record alone. A null list or a cancelled dialog returns false with the list
// unchanged.
bool CiMoxelAgentDwg::DataLinkPropertiesDlg(IRbl* links, bool defaults)
{
    if (!links)
        return false;
    IRb record;
    if (!links->isempty()) {
        links->top();
        record = links->get();
    }
    CiDwgLinkDlg dlg;
    fillDialog(&dlg, record, defaults);
    {
        AgentDwgResources resources;
        if (dlg.DoModal() != IDOK)
            return false;
    }
    storeRecord(&record, dlg);
    // setat needs an existing element, so an empty list first gets a blank one at index 0.
    if (links->isempty())
        links->append(IRb());
    links->setat(0, record);
    m_sCurrentFile = dlg.m_sFile;
    if (dlg.m_bSaveDefault)
        storeDefaults(dlg);
    return true;
}

void CiMoxelAgentDwg::OnMxdgOpenDrawing()
{
    // An empty list means no groups, so the dialog opens with the profile defaults and no file.
    IRbl links;
    if (!DataLinkPropertiesDlg(&links, false))
        return;
    links.top();
    const IRb record = links.get();
    m_sCurrentFile = textOf(record, 2);
    if (m_sCurrentFile.IsEmpty())
        return;
    if (CiMoxelAgentManager* manager = GetManager())
        manager->NewDocumentLink(this, record, m_sCurrentFile, L"DWG");
}

void CiMoxelAgentDwg::OnUpdateMxdgOpenDrawing(CCmdUI* cmd)
{
    cmd->Enable(TRUE);
}

void CiMoxelAgentDwg::OnMxdgProperties()
{
    // The list is local: apart from the file name, the choices last only if the dialog asked to
    // save them as defaults.
    IRbl links;
    if (DataLinkPropertiesDlg(&links, true)) {
        links.top();
        m_sCurrentFile = textOf(links.get(), 2);
    }
}

void CiMoxelAgentDwg::OnMxdgProgramFolders()
{
    using E = CiMoxelDwgEngine;
    (void)E::Teams(false, true, nullptr);
    CiMoxelAgentDwgFoldersDlg dlg;
    dlg.m_sAcExe = E::sAcExe;
    dlg.m_sAcCoreExe = E::sAcCoreExe;
    dlg.m_sAcViewExe = E::sAcViewExe;
    dlg.m_sAcProd = E::sAcProd;
    dlg.m_sAcProfile = E::sAcProfile;
    dlg.m_sAcDemandload = E::sAcDemandload;
    dlg.m_nKvDotDxDays = E::nKvDotDxDays;
    dlg.m_sKvLocalCache = E::sKvLocalCache;
    dlg.m_sKvHistoryDocs = E::sKvHistoryDocs;
    dlg.m_sKvWorkshareDocs = E::sKvWorkshareDocs;
    dlg.m_sKvCentrals = E::sKvCentrals;
    {
        AgentDwgResources resources;
        if (dlg.DoModal() != IDOK)
            return;
    }
    E::sAcExe = dlg.m_sAcExe;
    E::sAcCoreExe = dlg.m_sAcCoreExe;
    E::sAcViewExe = dlg.m_sAcViewExe;
    // Keeps the text before the first blank: "abc def" is stored as "abc", and a leading blank
    // gives an empty string.
    const int cut = dlg.m_sAcProd.FindOneOf(L" \t\r\n");
    E::sAcProd = cut < 0 ? dlg.m_sAcProd : dlg.m_sAcProd.Left(cut);
    E::sAcProfile = dlg.m_sAcProfile;
    E::sAcDemandload = dlg.m_sAcDemandload;
    // Derived from the demand load text, so both must change together; the search is
    // case-sensitive.
    E::bDbx = dlg.m_sAcDemandload.Find(L"DBX") >= 0;
    E::nKvDotDxDays = dlg.m_nKvDotDxDays;
    E::sKvLocalCache = dlg.m_sKvLocalCache;
    E::sKvHistoryDocs = dlg.m_sKvHistoryDocs;
    E::sKvWorkshareDocs = dlg.m_sKvWorkshareDocs;
    E::sKvCentrals = dlg.m_sKvCentrals;
    // Comes last so that the engine is notified when the new values are all in place.
    E::settingsChanged(true, false);
}
