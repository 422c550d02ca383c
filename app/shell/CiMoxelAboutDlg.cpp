// The About box.
#include "CiMoxelAboutDlg.h"
#include "CiMoxelAboutDlgIds.h"
#include "CiMoxelAgentPickDlg.h"
#include "CiMoxelApp.h"
#include "CiMoxelEngine.h"
#include "CiMoxelAgent.h"
#include "CiDxRepo.h"
#include "QSAppServices.h"
#include "iOleDbProvider.h"
#include "iwnd.h"
#include <shlobj.h>
#include <vector>

// Builds the About box from static text helpers and shows details of one agent on request.
// OnInitDialog composes the version and system lines, then adds a list line per loaded agent and
// stores the same agents in the static s_agents. The button and a double-click both reach
// OnTracking, which uses the selected line as an index into s_agents and shows DetailsText for
// that agent. DetailsText chooses its tracking part by the agent's runtime class name.
IMPLEMENT_DYNAMIC(CiMoxelAboutDlg, CDialogEx)

CObArray CiMoxelAboutDlg::s_agents;

CiMoxelAboutDlg::CiMoxelAboutDlg(CWnd* pParent) : CDialogEx(IDD_ABOUT_KORVANE, pParent) {}

CiMoxelAboutDlg::~CiMoxelAboutDlg() = default;

BEGIN_MESSAGE_MAP(CiMoxelAboutDlg, CDialogEx)
    ON_BN_CLICKED(IDC_ABOUT_TRACKING, &CiMoxelAboutDlg::OnTracking)
    ON_LBN_DBLCLK(IDC_ABOUT_AGENTS, &CiMoxelAboutDlg::OnTracking)
    ON_LBN_SELCHANGE(IDC_ABOUT_AGENTS, &CiMoxelAboutDlg::OnListSelChange)
END_MESSAGE_MAP()

CString CiMoxelAboutDlg::VersionLine()
{
    return L"Korvane 3.2.1.15 (" + CString(CiMoxelEngine::m_sLastUpdated) + L")";
}

CString CiMoxelAboutDlg::SystemLine(DWORD major, DWORD minor, DWORD build, bool administrator, bool elevated, int fAC)
{
    CString line;
    line.Format(L"Running on Windows %d.%d.%d %s%s", (int)major, (int)minor, (int)build,
                administrator ? L"" : L" (standard)", elevated ? L" (elevated)" : L"");
    // A nonzero fAC adds " from AutoCAD", and only two values extend it: -1 ends the line with "
    // from AutoCAD (shell)", 2 with " from AutoCAD (acadenv)", while 1 adds nothing more.
    if (fAC != 0)
        line += L" from AutoCAD";
    if (fAC == -1)
        line += L" (shell)";
    else if (fAC == 2)
        line += L" (acadenv)";
    return line;
}

CString CiMoxelAboutDlg::ModuleVersionString(HMODULE module, const wchar_t* name, bool* debug)
{
    if (debug)
        *debug = false;
    if (!module)
        return CString();
    wchar_t file[MAX_PATH] = {};
    if (!GetModuleFileNameW(module, file, MAX_PATH))
        return CString();
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(file, &handle);
    if (!size)
        return CString();
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoW(file, 0, size, data.data()))
        return CString();
    if (debug) {
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT n = 0;
        // The mask tells which flag bits are valid, so the debug bit counts only when it is set in
        // both fields.
        if (VerQueryValueW(data.data(), L"\\", (void**)&fixed, &n) && fixed && n >= sizeof(VS_FIXEDFILEINFO))
            *debug = (fixed->dwFileFlags & fixed->dwFileFlagsMask & VS_FF_DEBUG) != 0;
    }
    wchar_t* value = nullptr;
    UINT n = 0;
    CString query = CString(L"\\StringFileInfo\\040904b0\\") + name;
    if (!VerQueryValueW(data.data(), query, (void**)&value, &n) || !value || !n)
        return CString();
    // value points into data, so the text must be copied before that buffer is freed on return.
    return CString(value);
}

CString CiMoxelAboutDlg::AgentLine(CiMoxelAgent* agent)
{
    CString line = agent->GetName() + L" - " + agent->GetDescription();
    CString copyright = ModuleVersionString(agent->m_hModule, L"LegalCopyright");
    if (!copyright.IsEmpty())
        line += L" - " + copyright;
    return line + L".";
}

CString CiMoxelAboutDlg::TrackingText(const CStringArray& tracked, const CString& profileFolder)
{
    CString text;
    CString cloudPrefix = profileFolder + L"\\DC\\";
    int files = 0;
    // The loop starts at 1: entry 0 is neither listed nor counted, and a list of one entry gives
    // an empty text.
    for (INT_PTR i = 1; i < tracked.GetSize(); i++) {
        CString first, second, third;
        CiDxRepo::kvfn_repos(tracked[i], &first, &second, &third);
        CString last = first.Right(1);
        // An entry whose first part ends in "*" or "\" is a folder and gets its own line; others
        // are only counted for the closing sentence.
        if (last != L"*" && last != L"\\") {
            files++;
            continue;
        }
        CString folder = first;
        // Folders below the profile's DC folder are shown relative to it: with profile
        // C:\Users\me, C:\Users\me\DC\Site\* becomes Site\*. With an empty profile the prefix
        // would be just \DC\, hence the check.
        if (!profileFolder.IsEmpty() && folder.Left(cloudPrefix.GetLength()).CompareNoCase(cloudPrefix) == 0)
            folder = folder.Mid(cloudPrefix.GetLength());
        text += folder;
        if (!second.IsEmpty())
            text += L" (" + second + L")";
        text += L"\n";
    }
    if (files > 0) {
        CString also;
        also.Format(L"Also tracking %d selected files", files);
        text += also;
    }
    return text;
}

CString CiMoxelAboutDlg::DriverLines(CStringArray* results)
{
    CString text;
    results->RemoveAll();
    // The driver table has no count: a row with a null sDBMS ends it, and a null table gives an
    // empty text.
    for (const iOleDbDriver* row = iOleDbProvider::GetDrivers(nullptr); row && row->sDBMS; row++) {
        CString line = row->sTitle;
        if (row->sVersion && *row->sVersion)
            line += CString(L" (") + row->sVersion + L")";
        line += row->bOdbc ? L" (ODBC)" : L" (OLEDB)";
        line += row->bInstalled ? L" (Installed)" : L" (Not Installed)";
        text += L"\n" + line;
        // The results line extends the shown one: "Title (1.0) (ODBC) (Installed)" is followed by
        // " Driver=", the row's name, ";" and its connection part.
        results->Add(line + (row->bOdbc ? L" Driver=" : L" Provider=") + row->sName + L";" + row->sConnect);
    }
    return text;
}

CString CiMoxelAboutDlg::DetailsText(CiMoxelAgent* agent)
{
    bool debug = false;
    CString version = ModuleVersionString(agent->m_hModule, L"FileVersion", &debug);
    if (debug)
        version += L" (DEBUG)";

    CString tracking;
    CString cls(agent->GetRuntimeClass()->m_lpszClassName);
    // Comparing the class name as text needs no declaration of either agent class here; an agent
    // of another class leaves the tracking part empty.
    if (cls == L"CiMoxelAgentOleDb") {
        CStringArray results;
        tracking = DriverLines(&results);
        for (INT_PTR i = 0; i < results.GetSize(); i++)
            CQSAppServices::Get()->Output(results[i], CQSAppServices::outPane);
    } else if (cls == L"CiMoxelAgentDwg") {
        CStringArray projects, items;
        if (!CiDxRepo::kvrepos(&projects, &items, nullptr, false, 0, false, false))
            tracking = L"Not tracking any projects";
        wchar_t profile[MAX_PATH] = {};
        SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, profile);
        tracking += TrackingText(items, profile);
    }
    CString text;
    text.Format(L"%s - %s.\nVersion:\t%s\n\nTracking:\n%s", agent->GetName().GetString(),
                agent->GetDescription().GetString(), version.GetString(), tracking.GetString());
    return text;
}

void CiMoxelAboutDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_ABOUT_VERSION, m_strVersion);
    DDX_Text(pDX, IDC_ABOUT_SYSTEM, m_strSystem);
    DDX_Control(pDX, IDC_ABOUT_AGENTS, m_list);
}

BOOL CiMoxelAboutDlg::OnInitDialog()
{
    // Both strings must be set before the base OnInitDialog, whose data exchange copies them to
    // the controls. The same exchange attaches m_list, so the list can be filled only after it.
    m_strVersion = VersionLine();
    // The real version: GetVersionEx answers what the manifest claims.
    RTL_OSVERSIONINFOW os = {};
    os.dwOSVersionInfoSize = sizeof(os);
    using RtlGetVersionFn = LONG(WINAPI*)(RTL_OSVERSIONINFOW*);
    auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    // RtlGetVersion returns 0 on success; if it is missing or fails, GetVersionEx fills the same
    // structure.
    if (!rtlGetVersion || rtlGetVersion(&os) != 0)
        GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&os));
    bool administrator = false;
    iGetUserName(&administrator);
    m_strSystem = SystemLine(os.dwMajorVersion, os.dwMinorVersion, os.dwBuildNumber, administrator,
                             IsRunAsAdmin() != FALSE, CiMoxelApp::StartedByAutoCAD());

    CDialogEx::OnInitDialog();
    SetWindowText(L"About Korvane");
    // The program's main icon (resource 128) when it has one.
    HICON icon = ::LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(128));
    if (!icon)
        icon = ::LoadIconW(nullptr, IDI_APPLICATION);
    SendDlgItemMessage(IDC_ABOUT_ICON, STM_SETICON, (WPARAM)icon, 0);

    CObArray agents;
    CiMoxelAgentPickDlg::GetLoadedAgents(agents);
    // The array holds plain pointers and deletes nothing, so emptying it leaves the agents alive.
    s_agents.RemoveAll();
    int select = -1;
    for (INT_PTR i = 0; i < agents.GetSize(); i++) {
        auto* agent = static_cast<CiMoxelAgent*>(agents[i]);
        int line = m_list.AddString(AgentLine(agent));
        s_agents.Add(agent);
        if (CString(agent->GetRuntimeClass()->m_lpszClassName) == L"CiMoxelAgentOleDb")
            select = line;
    }
    if (select < 0 && m_list.GetCount() > 0)
        select = 0;
    m_list.SetCurSel(select);
    // SetCurSel sends no LBN_SELCHANGE, so the button state is set by a direct call; with an empty
    // list the selection is -1 and the button is disabled.
    OnListSelChange();
    return TRUE;
}

void CiMoxelAboutDlg::OnListSelChange()
{
    GetDlgItem(IDC_ABOUT_TRACKING)->EnableWindow(m_list.GetCurSel() >= 0);
}

void CiMoxelAboutDlg::OnTracking()
{
    int line = m_list.GetCurSel();
    // A double-click gets here without passing through the button, so its disabled state does not
    // replace this range check.
    if (line < 0 || line >= s_agents.GetSize())
        return;
    AfxMessageBox(DetailsText(static_cast<CiMoxelAgent*>(s_agents[line])), MB_ICONINFORMATION);
}
