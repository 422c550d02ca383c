#include "CiMoxelCommandLineInfo.h"

#include "CiMoxelEngine.h"
#include "CiMoxelDwgEngine.h"
#include "ACCOUNT.h"
#include "kvoledisp.h"
#include "rb.h"

#include <cstring>

namespace {

bool startsWithNoCase(const char* text, const char* prefix)
{
    return _strnicmp(text, prefix, std::strlen(prefix)) == 0;
}

bool startsWith(const CString& text, const wchar_t* prefix)
{
    return text.Left(int(wcslen(prefix))) == prefix;
}

} // namespace

CiMoxelCommandLineInfo::CiMoxelCommandLineInfo() = default;
CiMoxelCommandLineInfo::~CiMoxelCommandLineInfo() = default;

void CiMoxelCommandLineInfo::ParseParam(const wchar_t* pszParam, BOOL bFlag, BOOL bLast)
{
    if (bFlag) {
        CStringA narrow(CW2A(pszParam, CP_ACP));
        ParseParam(narrow.GetString(), bFlag, bLast);
        return;
    }
    CString param(pszParam ? pszParam : L"");
    // A folder quoted by the shell ("C:\Folder\") reaches us with its closing quote taken for an
    // escaped one: the lone quote at the end stands for the backslash.
    if (!param.IsEmpty() && param.Find(L'"') == param.GetLength() - 1)
        param.SetAt(param.GetLength() - 1, L'\\');
    if (m_astrWords.GetSize() > m_astrWordArgs.GetSize())
        m_astrWordArgs.Add(param);
    else if (m_strFileName.IsEmpty())
        m_strFileName = param;
    else
        m_astrDropped.Add(param); // reported at start-up: a second file name has no place
    ParseLast(bLast);
}

void CiMoxelCommandLineInfo::ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast)
{
    if (!bFlag) {
        ParseParam(CString(CA2W(pszParam, CP_ACP)).GetString(), FALSE, bLast);
        return;
    }
    ParseParamFlag(pszParam);
    const char* p = pszParam;
    if (!_stricmp(p, "REGISTER") || !_stricmp(p, "REGSERVER")) {
        m_nMode = eModeRegister;
        m_bRegister = true;
    } else if (!_stricmp(p, "Q") || !_stricmp(p, "NOLOGO")) {
        m_bBatch = true;
    } else if (!_stricmp(p, "DDE")) {
        AfxOleSetUserCtrl(TRUE);
        m_nShellCommand = FileDDE;
    } else if (!_stricmp(p, "NOD")) {
        m_bDebugger = false;
    } else if (!_stricmp(p, "?")) {
        m_nMode = eModeUsage;
    } else if (!_stricmp(p, "RUN")) {
        m_nMode = eModeRun;
        m_nShellCommand = FileOpen;
    } else if (!_stricmp(p, "RUNQ")) {
        m_nMode = eModeRunHidden;
        m_nShellCommand = FileOpen;
        m_bHidden = true;
    } else if (!_stricmp(p, "HIDE")) {
        m_bHidden = true;
    } else if (!_stricmp(p, "UNREGISTER")) {
        // the framework's flag handling made it AppUnregister
    } else if (!_stricmp(p, "ODA")) {
        m_bODA = true;
    } else if (startsWithNoCase(p, "ACS")) {
        CiMoxelEngine::m_fAC = startsWithNoCase(p, "ACS=") ? -1 : 1;
    } else if (!_stricmp(p, "ABOUT")) {
        m_nMode = eModeAbout;
    } else if (startsWithNoCase(p, "DXID=")) {
        // Only the plug-in's hand-over may switch the signed-in account; held until the whole
        // line is known.
        m_strPendingAID = p + 5;
        m_strPendingAID.MakeUpper();
        m_bHasAID = true;
    } else if (startsWithNoCase(p, "DX") || startsWithNoCase(p, "KV")) {
        CString word(CA2W(p, CP_ACP));
        word.MakeUpper();
        m_astrWords.Add(word);
    } else if (!_stricmp(p, "PLUGIN")) {
        CiMoxelEngine::m_bPlugin = true;
        m_bPluginSwitch = true;
    }
    ParseLast(bLast);
}

void CiMoxelCommandLineInfo::ParseLast(BOOL bLast)
{
    CCommandLineInfo::ParseLast(bLast);
    if (!bLast)
        return;
    if (m_nMode != eModeNormal || m_nShellCommand != FileNothing || m_bBatch)
        m_bShowSplash = FALSE;
    if (m_bRunAutomated || m_bRunEmbedded || m_nShellCommand == FileDDE)
        m_bRefreshRegistration = false;
    if (!m_strFileName.IsEmpty() && m_nShellCommand == FileNothing)
        m_nShellCommand = FileOpen;

    if (m_bHasAID) {
        if (m_bPluginSwitch) {
            CiMoxelEngine::m_sAID = m_strPendingAID;
            ACCOUNT& account = CiMoxelDwgEngine::ACCOUNT;
            if (account.aid != CiMoxelEngine::m_sAID)
                account.clear(false, false);
            if (account.aid.IsEmpty() && !CiMoxelEngine::m_sAID.IsEmpty()) {
                account.aid = CiMoxelEngine::m_sAID;
                CiMoxelDwgEngine::settingsChanged(true, true);
            } else {
                account.aid = CiMoxelEngine::m_sAID;
            }
        }
        m_bHasAID = false;
    }

    for (INT_PTR i = 0; i < m_astrWords.GetSize(); i++) {
        CString word = m_astrWords[i];
        CString arg = i < m_astrWordArgs.GetSize() ? m_astrWordArgs[i] : CString();
        m_strAgentName = L"Drawing";
        if (word == L"DXD") {
            CiMoxelEngine::m_sCommandCentral = arg;
            continue;
        }
        if (startsWith(word, L"DXS=")) {
            CiMoxelEngine::m_sCommandSections = word.Mid(4);
            continue;
        }
        if (startsWith(word, L"DXBHD=")) {
            CiMoxelEngine::m_idHD = dxfnID(word.Mid(6).GetString());
            continue;
        }
        if (startsWith(word, L"DXPHD=")) {
            CiMoxelEngine::m_idPHD = dxfnID(word.Mid(6).GetString());
            continue;
        }
        if (startsWith(word, L"DXP")) {
            CiMoxelEngine::m_iPatchFlag = 0;
            if (word.GetLength() > 3) {
                CString number = word.Mid(4); // the fourth character separates ("=")
                if (startsWith(number, L"0X"))
                    number = number.Mid(2);
                CiMoxelEngine::m_iPatchFlag = _wcstoui64(number.GetString(), nullptr, 16);
            }
            word = L"DXP";
        }
        if (startsWith(word, L"DXC"))
            CiMoxelEngine::m_iCleanupFlag = 0x700;
        if (word == L"KVSEC" || word == L"KVSET" || word == L"KVSHARE" || word == L"KVPUB")
            m_nMode = eModeAgent;
        CiMoxelEngine::m_sCommandSwitch = word;
        CiMoxelEngine::m_sCommandFile = arg;
    }
}
