// CCommandLineInfo: the framework's flags and file arguments.
#include "kvafx.h"

// Arguments come in one at a time and are sorted into a shell command, run flags and up to four
// names. The command starts as FileNew, flags may replace it, and after the last argument
// ParseLast turns it into FileOpen if a file was named. Order matters: printer names are taken
// only once the pt flag has been seen.
CCommandLineInfo::CCommandLineInfo()
    : m_nShellCommand(FileNew), m_bShowSplash(TRUE), m_bRunEmbedded(FALSE), m_bRunAutomated(FALSE)
{
}

CCommandLineInfo::~CCommandLineInfo() = default;

void CCommandLineInfo::ParseParam(const wchar_t* pszParam, BOOL bFlag, BOOL bLast)
{
    if (bFlag) {
        CStringA narrow(CW2A(pszParam, CP_ACP));
        ParseParam(narrow.GetString(), bFlag, bLast);
        return; // the narrow form ends with ParseLast
    }
    ParseParamNotFlag(pszParam);
    ParseLast(bLast);
}

void CCommandLineInfo::ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast)
{
    if (bFlag) ParseParamFlag(pszParam);
    else ParseParamNotFlag(CString(CA2W(pszParam, CP_ACP)));
    ParseLast(bLast);
}

void CCommandLineInfo::ParseParamFlag(const char* pszParam)
{
    struct Flag {
        const char* name;
        int command; // -2: leaves the shell command alone
    };
    static const Flag flags[] = {
        {"pt", FilePrintTo},       {"p", FilePrint},
        {"dde", FileDDE},          {"register", AppRegister},
        {"regserver", AppRegister}, {"unregister", AppUnregister},
        {"unregserver", AppUnregister}, {"embedding", -2},
        {"automation", -2},        {"nologo", -2},
    };
    for (const Flag& flag : flags) {
        // Case is ignored. An unknown flag matches no row and changes nothing, so the splash stays
        // on.
        if (_stricmp(pszParam, flag.name) != 0) continue;
        if (flag.command != -2) m_nShellCommand = static_cast<decltype(m_nShellCommand)>(flag.command);
        if (_stricmp(pszParam, "embedding") == 0) m_bRunEmbedded = TRUE;
        if (_stricmp(pszParam, "automation") == 0) m_bRunAutomated = TRUE;
        // Starts that are not a person's show no splash.
        if (flag.command != AppRegister && flag.command != AppUnregister) m_bShowSplash = FALSE;
        return;
    }
}

void CCommandLineInfo::ParseParamNotFlag(const wchar_t* pszParam)
{
    // After pt, the arguments a.txt P D O fill file, printer, driver and port in turn. Without pt,
    // names after the first are dropped.
    if (m_strFileName.IsEmpty()) m_strFileName = pszParam;
    else if (m_nShellCommand == FilePrintTo && m_strPrinterName.IsEmpty()) m_strPrinterName = pszParam;
    else if (m_nShellCommand == FilePrintTo && m_strDriverName.IsEmpty()) m_strDriverName = pszParam;
    else if (m_nShellCommand == FilePrintTo && m_strPortName.IsEmpty()) m_strPortName = pszParam;
}

void CCommandLineInfo::ParseLast(BOOL bLast)
{
    // Only the default command is promoted: p with a file stays FilePrint.
    if (bLast && m_nShellCommand == FileNew && !m_strFileName.IsEmpty()) m_nShellCommand = FileOpen;
}
