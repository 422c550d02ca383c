#include "CiMoxelCommandLineInfo.h"

#include "kvoledisp.h"
#include "rb.h"

#include <cwchar>

namespace {

bool startsWithNoCase(const CString& text, const wchar_t* prefix)
{
    return _wcsnicmp(text, prefix, wcslen(prefix)) == 0;
}

bool startsWith(const CString& text, const wchar_t* prefix)
{
    return text.Left(int(wcslen(prefix))) == prefix;
}

// Words that carry their value after "=" take no file; every other switch word may be followed by one.
bool takesFile(const CString& word)
{
    return !startsWith(word, L"DXS=") && !startsWith(word, L"DXBHD=") && !startsWith(word, L"DXPHD=");
}

} // namespace

CiMoxelCommandLineInfo::CiMoxelCommandLineInfo() = default;
CiMoxelCommandLineInfo::~CiMoxelCommandLineInfo() = default;

void CiMoxelCommandLineInfo::ParseParam(const wchar_t* pszParam, BOOL bFlag, BOOL bLast)
{
    CString param(pszParam ? pszParam : L"");
    if (bFlag) {
        ParseFlag(param);
        ParseLast(bLast);
        return;
    }
    // A folder quoted by the shell ("C:\Folder\") reaches us with its closing quote taken for an
    // escaped one: the lone quote at the end stands for the backslash.
    if (!param.IsEmpty() && param.Find(L'"') == param.GetLength() - 1)
        param.SetAt(param.GetLength() - 1, L'\\');
    // The plug-in puts value switches between a switch and its file ("-dxp=0x1F -dxbhd=A "prev"",
    // "-dxd "drawing" -dxc "csv""): a file goes to its own switch, not to the next by position.
    if (INT_PTR word = WordAwaitingFile(); word >= 0)
        m_astrWordArgs[word] = param;
    else if (m_strFileName.IsEmpty())
        m_strFileName = param;
    else
        m_astrDropped.Add(param); // reported at start-up: a second file name has no place
    ParseLast(bLast);
}

INT_PTR CiMoxelCommandLineInfo::WordAwaitingFile() const
{
    for (INT_PTR i = m_astrWords.GetSize() - 1; i >= 0; i--)
        if (takesFile(m_astrWords[i]))
            return i < m_astrWordArgs.GetSize() && m_astrWordArgs[i].IsEmpty() ? i : -1;
    return -1;
}

void CiMoxelCommandLineInfo::ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast)
{
    ParseParam(CString(CA2W(pszParam ? pszParam : "", CP_UTF8)).GetString(), bFlag, bLast);
}

void CiMoxelCommandLineInfo::ParseFlag(const CString& p)
{
    // The framework's own flags are ASCII words; the text of ours stays wide.
    ParseParamFlag(CStringA(CW2A(p, CP_UTF8)));
    if (!p.CompareNoCase(L"REGISTER") || !p.CompareNoCase(L"REGSERVER")) {
        m_nMode = eModeRegister;
        m_bRegister = true;
    } else if (!p.CompareNoCase(L"Q") || !p.CompareNoCase(L"NOLOGO")) {
        m_bBatch = true;
    } else if (!p.CompareNoCase(L"DDE")) {
        AfxOleSetUserCtrl(TRUE);
        m_nShellCommand = FileDDE;
    } else if (!p.CompareNoCase(L"NOD")) {
        m_bDebugger = false;
    } else if (p == L"?") {
        m_nMode = eModeUsage;
    } else if (!p.CompareNoCase(L"RUN")) {
        m_nMode = eModeRun;
        m_nShellCommand = FileOpen;
    } else if (!p.CompareNoCase(L"RUNQ")) {
        m_nMode = eModeRunHidden;
        m_nShellCommand = FileOpen;
        m_bHidden = true;
    } else if (!p.CompareNoCase(L"HIDE")) {
        m_bHidden = true;
    } else if (!p.CompareNoCase(L"UNREGISTER")) {
        // the framework's flag handling made it AppUnregister
    } else if (!p.CompareNoCase(L"ODA")) {
        m_bODA = true;
    } else if (startsWithNoCase(p, L"ACS")) {
        m_options.m_fAC = startsWithNoCase(p, L"ACS=") ? -1 : 1;
    } else if (!p.CompareNoCase(L"ABOUT")) {
        m_nMode = eModeAbout;
    } else if (startsWithNoCase(p, L"DXID=")) {
        // Only the plug-in's hand-over may switch the signed-in account; held until the whole
        // line is known.
        CString aid = p.Mid(5);
        aid.MakeUpper();
        m_strPendingAID = CStringA(CW2A(aid, CP_UTF8));
        m_bHasAID = true;
    } else if (startsWithNoCase(p, L"DX") || startsWithNoCase(p, L"KV")) {
        CString word = p;
        word.MakeUpper();
        m_astrWords.Add(word);
        m_astrWordArgs.Add(CString());
    } else if (!p.CompareNoCase(L"PLUGIN")) {
        m_options.m_bPlugin = true;
    }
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
        if (m_options.m_bPlugin) {
            m_options.m_sAID = m_strPendingAID;
            m_options.m_bAID = true;
        }
        m_bHasAID = false;
    }
    ParseWords();
}

void CiMoxelCommandLineInfo::ParseWords()
{
    for (INT_PTR i = 0; i < m_astrWords.GetSize(); i++) {
        CString word = m_astrWords[i];
        CString arg = i < m_astrWordArgs.GetSize() ? m_astrWordArgs[i] : CString();
        m_strAgentName = L"Drawing";
        if (word == L"DXD") {
            m_options.m_sCommandCentral = arg;
            continue;
        }
        if (startsWith(word, L"DXS=")) {
            m_options.m_sCommandSections = word.Mid(4);
            continue;
        }
        if (startsWith(word, L"DXBHD=")) {
            m_options.m_idHD = dxfnID(word.Mid(6).GetString());
            continue;
        }
        if (startsWith(word, L"DXPHD=")) {
            m_options.m_idPHD = dxfnID(word.Mid(6).GetString());
            continue;
        }
        if (startsWith(word, L"DXP")) {
            m_options.m_iPatchFlag = 0;
            if (word.GetLength() > 3) {
                CString number = word.Mid(4); // the fourth character separates ("=")
                if (startsWith(number, L"0X"))
                    number = number.Mid(2);
                m_options.m_iPatchFlag = _wcstoui64(number.GetString(), nullptr, 16);
            }
            word = L"DXP";
        }
        if (startsWith(word, L"DXC"))
            m_options.m_iCleanupFlag = 0x700;
        if (word == L"KVSEC" || word == L"KVSET" || word == L"KVSHARE" || word == L"KVPUB")
            m_nMode = eModeAgent;
        m_options.m_sCommandSwitch = word;
        m_options.m_sCommandFile = arg;
    }
}
