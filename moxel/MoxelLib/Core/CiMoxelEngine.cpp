// CiMoxelEngine and CiResolveEngine.
#include "CiMoxelEngine.h"
#include "CoreConnections.h"
#include "PrintMessage.h"
#include <stdio.h>
#include <string.h>

namespace {
// The build date as "%04d-%02d-%02d", from the compiler's date text.
CStringA buildDate()
{
    // Room for the three letters that "%3s" reads and the ending null.
    char month[4] = {};
    int day = 0, year = 0;
    // The date text pads a day below 10 with a second space; "%d" skips white space, so both
    // widths are read alike.
    sscanf(__DATE__, "%3s %d %d", month, &day, &year);
    const char* months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const char* at = strstr(months, month);
    // Each name takes three letters, so the offset gives the month: "Mar" is found at 6, and 6 / 3
    // + 1 = 3.
    int m = at ? static_cast<int>(at - months) / 3 + 1 : 0;
    CStringA text;
    text.Format("%04d-%02d-%02d", year, m, day);
    return text;
}
} // namespace

CiMoxelEngine::PFNPROGRESS CiMoxelEngine::m_pcbProgress = nullptr;
DWORD CiMoxelEngine::m_tProgressTime = 0;
bool CiMoxelEngine::m_bCancelled = false;
bool CiMoxelEngine::m_bTaskCancelled = false;
bool CiMoxelEngine::m_bLoggingMessages = false;
CStringArray CiMoxelEngine::m_asLog;
int CiMoxelEngine::m_nDocsModified = 0;
bool CiMoxelEngine::m_bNoAgentDataLoad = false;
bool CiMoxelEngine::bAllowBookmarks = false;
bool CiMoxelEngine::bAllowNaturalOrder = false;
CiMoxelAgent::euUpdateType CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eUpdateNone;
eUpdateFlag CiMoxelEngine::m_fReloadFlag = static_cast<eUpdateFlag>(0);
CiMoxelAgent* CiMoxelEngine::m_pAgent = nullptr;
bool CiMoxelEngine::m_bPlugin = false;
bool CiMoxelEngine::bStateStartupPost = false;
unsigned __int64 CiMoxelEngine::m_iPatchFlag = 0;
unsigned __int64 CiMoxelEngine::m_iCleanupFlag = 0;
unsigned __int64 CiMoxelEngine::m_idHD = 0;
unsigned __int64 CiMoxelEngine::m_idPHD = 0;
CString CiMoxelEngine::m_sCommandFile;
CString CiMoxelEngine::m_sCommandSections;
CString CiMoxelEngine::m_sCommandCentral;
CString CiMoxelEngine::m_sCommandSwitch;
CString CiMoxelEngine::m_sDelayedErrorMessage;
CString CiMoxelEngine::m_sDelayedErrorMessageMain;
CString CiMoxelEngine::m_sDelayedErrorMessageRows;
CString CiMoxelEngine::m_sDelayedErrorDetail;
// Filled during static initialization, so other static initializers must not count on it. The date
// is that of compiling this source file.
CStringA CiMoxelEngine::m_sLastUpdated = buildDate();

// Only raises flags; running work has to look at them to stop. There are two because they end at
// different times: Clear drops m_bCancelled when keep is false, but m_bTaskCancelled only when all
// is true, so a task of several operations can still see an earlier cancel.
void CiMoxelEngine::Cancel()
{
    m_bCancelled = true;
    m_bTaskCancelled = true;
}

// The three switches are independent: Clear(true, false, true) leaves m_bCancelled and the
// handed-over work alone, yet drops the log and the task's cancel flag.
void CiMoxelEngine::Clear(bool keep, bool print, bool all)
{
    // Must come before the texts are emptied. Only this one of the four is printed; the other
    // three are discarded unseen.
    if (print && !m_sDelayedErrorMessage.IsEmpty())
        PrintError(m_sDelayedErrorMessage);
    m_sDelayedErrorMessage.Empty();
    m_sDelayedErrorMessageMain.Empty();
    m_sDelayedErrorMessageRows.Empty();
    m_sDelayedErrorDetail.Empty();
    // Only the pointer is dropped; the agent object is not deleted here.
    m_pAgent = nullptr;
    m_fUpdateType = CiMoxelAgent::eUpdateNone;
    m_fReloadFlag = static_cast<eUpdateFlag>(0);
    bAllowBookmarks = false;
    bAllowNaturalOrder = false;
    if (!keep) {
        m_sCommandSwitch.Empty();
        m_sCommandFile.Empty();
        m_sCommandSections.Empty();
        m_iPatchFlag = m_iCleanupFlag = m_idHD = m_idPHD = 0;
        m_bNoAgentDataLoad = false;
        m_bCancelled = false;
    }
    if (all) {
        m_bLoggingMessages = false;
        m_asLog.RemoveAll();
        m_pcbProgress = nullptr;
        m_tProgressTime = 0;
        m_bTaskCancelled = false;
    }
    kvcore::repository().clearLayout();
}

// Overwrites each field it takes, also with empty or zero values. A later Clear with keep false
// wipes the switch, file, sections and numbers, so they must be used before that.
void CiMoxelEngine::TakeCommandOptions(const CiMoxelCommandOptions& options)
{
    m_sCommandSwitch = options.m_sCommandSwitch;
    m_sCommandFile = options.m_sCommandFile;
    m_sCommandCentral = options.m_sCommandCentral;
    m_sCommandSections = options.m_sCommandSections;
    m_iPatchFlag = options.m_iPatchFlag;
    m_iCleanupFlag = options.m_iCleanupFlag;
    m_idHD = options.m_idHD;
    m_idPHD = options.m_idPHD;
    m_bPlugin = options.m_bPlugin;
}

bool CiResolveEngine::m_bResolving = false;
bool CiResolveEngine::m_bNoReview = false;
bool CiResolveEngine::m_bDocCreate = false;
int CiResolveEngine::iconflict_return = 0;
CString CiResolveEngine::semsg;

// Leaves m_bDocCreate and semsg as they were, so a message from an earlier resolution can still be
// there.
void CiResolveEngine::Clear(bool resolving)
{
    m_bResolving = resolving;
    m_bNoReview = false;
    iconflict_return = 0;
}
